// Test case manager: what its units share.
#ifndef TCM_TCM_H
#define TCM_TCM_H

#include "tet_lib.h"

#ifdef __cplusplus
extern "C" {
#endif

// tcm_main
void tet_tcm_main(int argc, char **argv) __attribute__((noreturn));
struct icl_element {
    int start;
    int end;
};
extern struct icl_element *iclist;
extern int liclist;
extern int niclist;
extern long last_icend;
extern pid_t toppid;
extern char *tet_tmpresfile;
void build_iclist(int argc, char **argv, int icmin, int icmax);
void build_icl2(const char *spec, int icmin, int icmax);
void build_icl3(const char *element, int icmin, int icmax);
int tet_iclist_count(void);
void setsigs(void (*handler)(int));
void sigabandon(int sig) __attribute__((noreturn));
void sigskip(int sig) __attribute__((noreturn));
void call_1tp(int icnum, int tpnum, int testnum);
void tet_docleanup(int status) __attribute__((noreturn));

// tcmfuncs
void tet_tcminit(void);
void tet_dtcmerror(int errnum, const char *file, int line, const char *text, const char *text2);

// ictp
void tet_openres(void);
void tet_tcmstart(const char *version, int count);
int tet_icstart(int icno, int tpcount);
void tet_icend(int icno, int tpcount);
void tet_tpstart(int icno, int tpno, int testnum);
int tet_tpend(int icno, int tpno, int testnum);

// ckversion
void tet_check_apilib_version(void);

// tciface
int tet_getmaxic(void);
int tet_getminic(void);
int tet_isdefic(int icnum);
int tet_gettpcount(int icnum);
int tet_gettestnum(int icnum, int tpnum);
int tet_invoketp(int icnum, int tpnum);

#ifdef __cplusplus
}

// The lowest defined IC in [from, to], or none; IC numbers as long so that no bound wraps.
bool tcm_first_defic(long from, long to, int &found);
// The highest defined IC in [from, to], or none.
bool tcm_last_defic(long from, long to, int &found);
#endif

#endif
