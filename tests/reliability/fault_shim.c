/* A preloaded library that makes one chosen file call fail, or kills the process there, so
 * that tests can check what every file-writing step leaves behind. Only calls on files below
 * KIRIMO_FAULT_DIR count; everything else passes straight through.
 *
 *   KIRIMO_FAULT_DIR     the directory whose files count
 *   KIRIMO_FAULT_OP      open | write | pwrite | rename | close | fsync (unset: only count)
 *   KIRIMO_FAULT_NTH     which call of that kind (1-based)
 *   KIRIMO_FAULT_ACTION  fail (default: the call fails with an error) | kill (SIGKILL before it)
 *   KIRIMO_FAULT_REPORT  file that receives, at exit, how many calls of each kind were seen and
 *                        whether the fault was injected
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum Kind { kOpen, kWrite, kPwrite, kRename, kClose, kFsync, kKinds };
static const char* const kNames[kKinds] = {"open", "write", "pwrite", "rename", "close", "fsync"};

static char g_dir[PATH_MAX];
static size_t g_dirLength;
static int g_target = -1;
static long g_nth;
static int g_kill;
static const char* g_report;
static atomic_long g_count[kKinds];
static atomic_int g_injected;

static void WriteReport(void) {
  if (!g_report) return;
  char text[512];
  int n = 0;
  for (int k = 0; k < kKinds; ++k)
    n += snprintf(text + n, sizeof text - (size_t)n, "%s %ld\n", kNames[k], atomic_load(&g_count[k]));
  n += snprintf(text + n, sizeof text - (size_t)n, "injected %d\n", atomic_load(&g_injected));
  /* Raw system calls: the report must not count, or fail, itself. */
  int fd = (int)syscall(SYS_openat, AT_FDCWD, g_report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  syscall(SYS_write, fd, text, (size_t)n);
  syscall(SYS_close, fd);
}

__attribute__((constructor)) static void Init(void) {
  const char* dir = getenv("KIRIMO_FAULT_DIR");
  if (dir && realpath(dir, g_dir)) g_dirLength = strlen(g_dir);
  const char* op = getenv("KIRIMO_FAULT_OP");
  for (int k = 0; op && k < kKinds; ++k)
    if (strcmp(op, kNames[k]) == 0) g_target = k;
  const char* nth = getenv("KIRIMO_FAULT_NTH");
  g_nth = nth ? atol(nth) : 0;
  const char* action = getenv("KIRIMO_FAULT_ACTION");
  g_kill = action && strcmp(action, "kill") == 0;
  g_report = getenv("KIRIMO_FAULT_REPORT");
  atexit(WriteReport);
}

static int Below(const char* path) {
  if (!path || g_dirLength == 0) return 0;
  char full[PATH_MAX];
  if (path[0] != '/') {
    /* Relative names are resolved against the working directory. */
    if (!getcwd(full, sizeof full)) return 0;
    size_t n = strlen(full);
    if (snprintf(full + n, sizeof full - n, "/%s", path) >= (int)(sizeof full - n)) return 0;
    path = full;
  }
  return strncmp(path, g_dir, g_dirLength) == 0 && (path[g_dirLength] == '/' || path[g_dirLength] == 0);
}

static int FdBelow(int fd) {
  if (fd < 0 || g_dirLength == 0) return 0;
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = 0;
  return Below(path);
}

/* Counts the call; true when this one is to fail. A kill happens here and does not return. */
static int Strike(enum Kind kind, int counts) {
  if (!counts) return 0;
  long n = atomic_fetch_add(&g_count[kind], 1) + 1;
  if ((int)kind != g_target || n != g_nth) return 0;
  atomic_store(&g_injected, 1);
  if (g_kill) {
    WriteReport();
    kill(getpid(), SIGKILL);
  }
  return 1;
}

#define REAL(name, ret, args) \
  static ret(*real_##name) args; \
  if (!real_##name) real_##name = (ret(*) args)dlsym(RTLD_NEXT, #name)

static mode_t ModeArg(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
  REAL(open, int, (const char*, int, ...));
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  if (Strike(kOpen, Below(path))) return errno = EACCES, -1;
  return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  REAL(open64, int, (const char*, int, ...));
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  if (Strike(kOpen, Below(path))) return errno = EACCES, -1;
  return real_open64(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  REAL(openat, int, (int, const char*, int, ...));
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  if (Strike(kOpen, dirfd == AT_FDCWD && Below(path))) return errno = EACCES, -1;
  return real_openat(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  REAL(openat64, int, (int, const char*, int, ...));
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  if (Strike(kOpen, dirfd == AT_FDCWD && Below(path))) return errno = EACCES, -1;
  return real_openat64(dirfd, path, flags, mode);
}

FILE* fopen(const char* path, const char* mode) {
  REAL(fopen, FILE*, (const char*, const char*));
  if (Strike(kOpen, Below(path))) return errno = EACCES, (FILE*)NULL;
  return real_fopen(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  REAL(fopen64, FILE*, (const char*, const char*));
  if (Strike(kOpen, Below(path))) return errno = EACCES, (FILE*)NULL;
  return real_fopen64(path, mode);
}

ssize_t write(int fd, const void* buf, size_t count) {
  REAL(write, ssize_t, (int, const void*, size_t));
  if (Strike(kWrite, FdBelow(fd))) return errno = ENOSPC, -1;
  return real_write(fd, buf, count);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
  REAL(writev, ssize_t, (int, const struct iovec*, int));
  if (Strike(kWrite, FdBelow(fd))) return errno = ENOSPC, -1;
  return real_writev(fd, iov, count);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  REAL(pwrite, ssize_t, (int, const void*, size_t, off_t));
  if (Strike(kPwrite, FdBelow(fd))) return errno = ENOSPC, -1;
  return real_pwrite(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off64_t offset) {
  REAL(pwrite64, ssize_t, (int, const void*, size_t, off64_t));
  if (Strike(kPwrite, FdBelow(fd))) return errno = ENOSPC, -1;
  return real_pwrite64(fd, buf, count, offset);
}

int rename(const char* from, const char* to) {
  REAL(rename, int, (const char*, const char*));
  if (Strike(kRename, Below(from) || Below(to))) return errno = EACCES, -1;
  return real_rename(from, to);
}

int renameat(int fromdir, const char* from, int todir, const char* to) {
  REAL(renameat, int, (int, const char*, int, const char*));
  if (Strike(kRename, (fromdir == AT_FDCWD && Below(from)) || (todir == AT_FDCWD && Below(to))))
    return errno = EACCES, -1;
  return real_renameat(fromdir, from, todir, to);
}

/* A failing close still releases the descriptor, as the system does. */
int close(int fd) {
  REAL(close, int, (int));
  int fail = Strike(kClose, FdBelow(fd));
  int rc = real_close(fd);
  if (fail) return errno = EIO, -1;
  return rc;
}

int fclose(FILE* stream) {
  REAL(fclose, int, (FILE*));
  int fail = Strike(kClose, stream && FdBelow(fileno(stream)));
  int rc = real_fclose(stream);
  if (fail) return errno = EIO, EOF;
  return rc;
}

int fsync(int fd) {
  REAL(fsync, int, (int));
  if (Strike(kFsync, FdBelow(fd))) return errno = EIO, -1;
  return real_fsync(fd);
}

int fdatasync(int fd) {
  REAL(fdatasync, int, (int));
  if (Strike(kFsync, FdBelow(fd))) return errno = EIO, -1;
  return real_fdatasync(fd);
}
