/* Toolkit test API: the services the test case manager uses. */
#ifndef TET_LIB_H
#define TET_LIB_H

#include <stdio.h>
#include <sys/types.h>

#include "tet_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error and fatal hooks: errno value, reporting source file, line, text, optional second text. */
typedef void (*tet_errhook_t)(int errnum, const char *file, int line, const char *text, const char *text2);
typedef void (*tet_fatalhook_t)(int errnum, const char *file, int line, const char *text, const char *text2);

/* Version words of the library, null-ended; in an object of its own so a program can bring another. */
extern const char *tet_apilib_version[];

extern int tet_api_status;        /* status bits */
extern const char *tet_progname;  /* program name used in messages */
extern char tet_root[1024];       /* TET_ROOT, cut to 1023 characters */
extern int tet_myptype;           /* process-type code */
extern int tet_mysysid;           /* system number */
extern FILE *tet_resfp;           /* results file */
extern FILE *tet_tmpresfp;        /* temporary result file of the running test purpose */
extern int tet_combined_ok;       /* 1 while error reports may go to the results file */
extern long tet_block;            /* block number of 520 lines */
extern long tet_sequence;         /* sequence number of the next 520 line */
extern pid_t tet_child;           /* child started for the test, 0 or less for none */
extern tet_errhook_t tet_liberror;
extern tet_fatalhook_t tet_libfatal;

/* Trace levels; a trace point writes when the level is above its threshold. */
extern int tet_Ttcm;
extern int tet_Tbuf;

void tet_init_globals(const char *progname, int ptype, int sysid, tet_errhook_t errhook, tet_fatalhook_t fatalhook);
void tet_genfatal(int errnum, const char *file, int line, const char *text, const char *text2)
    __attribute__((noreturn));
void tet_init_blockable_sigs(void);
void tet_config(void);
void tet_setcontext(void);
void tet_setblock(void);

const char *tet_basename(const char *path);
int tet_getargs(char *text, char **vector, int count);
void tet_tfclear(void);
void tet_traceinit(int argc, char **argv);
void tet_trace(const char *format, ...);
const char *tet_l2a(long number);
const char *tet_l2x(const void *address);

const char *tet_signame(int sig);
int tet_putenv(char *string);
int tet_buftrace(void **buffer, int *allocated, int needed, const char *file, int line);
int tet_killw(pid_t pid, unsigned timeout);

/* Journal: join a header and a text into one line of TET_JNL_LINE bytes; write lines. */
enum { TET_JNL_LINE = 512 };
void tet_msgform(const char *header, const char *text, char *buffer);
void tet_routput(char **lines, int count);
/* Non-zero once a line of the results file or a result code could not be written whole
 * (each such loss is reported on standard error). */
int tet_write_failed(void);

int tet_addresult(int result, int code);
const char *tet_get_code(int code, int *abort_flag);

#ifdef __cplusplus
}
#endif

#endif
