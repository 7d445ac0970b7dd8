// Names of context-manager and system-information codes, for test logs and assertion texts.
// Every function returns a constant text of static lifetime; values outside a table give its
// default text.
#pragma once

const char* ContextManagerGetActivityError(int error);
const char* ContextManagerGetGestureError(int error);
const char* ContextManagerGetActivityType(int type);
const char* ContextManagerGetActivityAccuracy(int accuracy);
const char* ContextManagerGetGestureType(int type);
const char* ContextManagerGetGestureOption(int option);
const char* ContextManagerGetGestureEvent(int event);
// Names an event by the kind of gesture that reported it.
const char* ContextManagerGetGestureEvent2(int type, int event);
const char* Context_Manager_System_Info_GetError(int error);
