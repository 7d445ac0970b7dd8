/* Toolkit test API: what a test source defines and calls.
 *
 * A test source defines tet_testlist, tet_startup and tet_cleanup, and reports with
 * tet_infoline, tet_printf and tet_result. Every text goes to the results journal as
 * one or more "520|activity testnum context block sequence|text" lines, written and
 * flushed at once; a text holding newlines becomes one line per newline-separated part. */
#ifndef TET_API_H
#define TET_API_H

#include <signal.h>
#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes and the names the journal gives them. */
#define TET_PASS        0 /* "PASS" */
#define TET_FAIL        1 /* "FAIL" */
#define TET_UNRESOLVED  2 /* "UNRESOLVED" */
#define TET_NOTINUSE    3 /* "NOTINUSE" */
#define TET_UNSUPPORTED 4 /* "UNSUPPORTED" */
#define TET_UNTESTED    5 /* "UNTESTED" */
#define TET_UNINITIATED 6 /* "UNINITIATED" */
#define TET_NORESULT    7 /* "NORESULT" */

/* One row of the test list: a test purpose and its invocable-component number.
 * The list ends at the first row whose function is null. */
struct tet_testlist {
    void (*testfunc)(void);
    int icref;
};

/* Defined by the test source (exported in the program's dynamic symbol table). */
extern struct tet_testlist tet_testlist[];
extern void (*tet_startup)(void);
extern void (*tet_cleanup)(void);

/* Defined by the test case manager. */
extern sigset_t tet_blockable_sigs; /* signals blocked around every journal write */
extern int tet_nosigreset;          /* set in the startup to keep its handlers during the TPs */

/* API library state a test source may read. */
extern int tet_thistest;   /* test number of the running test purpose, 0 outside one */
extern char *tet_pname;    /* the program path as invoked */
extern long tet_activity;  /* activity number (TET_ACTIVITY) */

/* Reporting. */
void tet_infoline(const char *text);
void tet_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void tet_vprintf(const char *format, va_list ap) __attribute__((format(printf, 1, 0)));
void tet_result(int code);

/* Deleting test purposes: tet_delete(testnum, reason) marks a test purpose as deleted
 * (a null reason cancels it); tet_reason returns the reason, or null when not deleted. */
void tet_delete(int testnum, const char *reason);
const char *tet_reason(int testnum);

/* Configuration variable from the NAME=value file named by TET_CONFIG, or null. */
const char *tet_getvar(const char *name);

/* A non-fatal error with an errno value (0 for none). */
void tet_error(int errnum, const char *text);

/* Ends the process with the status. */
void tet_exit(int status) __attribute__((noreturn));

#ifdef __cplusplus
}
#endif

#endif
