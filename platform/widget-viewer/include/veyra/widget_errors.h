// Error codes shared by the widget viewer and widget service stand-ins.
//
// Plain int constants: several codes are above 0x7FFFFFFF and are negative ints on the platform.
#pragma once

static const int WIDGET_ERROR_NONE = 0;
static const int WIDGET_ERROR_IO_ERROR = -5;
static const int WIDGET_ERROR_OUT_OF_MEMORY = -12;
static const int WIDGET_ERROR_PERMISSION_DENIED = -13;
static const int WIDGET_ERROR_RESOURCE_BUSY = -16;
static const int WIDGET_ERROR_INVALID_PARAMETER = -22;
static const int WIDGET_ERROR_FILE_NO_SPACE_ON_DEVICE = -28;
static const int WIDGET_ERROR_CANCELED = -125;
static const int WIDGET_ERROR_TIMED_OUT = (int)0xC0000001u;
static const int WIDGET_ERROR_NOT_SUPPORTED = (int)0xC0000002u;
static const int WIDGET_ERROR_FAULT = (int)0xFD0C0001u;
static const int WIDGET_ERROR_ALREADY_EXIST = (int)0xFD0C0002u;
static const int WIDGET_ERROR_ALREADY_STARTED = (int)0xFD0C0004u;
static const int WIDGET_ERROR_NOT_EXIST = (int)0xFD0C0008u;
static const int WIDGET_ERROR_DISABLED = (int)0xFD0C0010u;
