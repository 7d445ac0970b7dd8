/* Platform log: prioritised, tagged log lines. */
#ifndef VEYRA_PLATFORM_LOG_H
#define VEYRA_PLATFORM_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PLATFORM_LOG_DEBUG = 3,
    PLATFORM_LOG_INFO = 4,
    PLATFORM_LOG_WARN = 5,
    PLATFORM_LOG_ERROR = 6
};

enum {
    PLATFORM_LOG_ERROR_INVALID_PARAMETER = -22,
    PLATFORM_LOG_ERROR_IO = -5
};

/* Formats the message with printf rules and logs it under the priority and tag.
 * Returns the message's length in bytes, or a negative PLATFORM_LOG_ERROR_* code. */
int dlog_print(int priority, const char *tag, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#endif
