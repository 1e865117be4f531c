/* Loaded into the host (LD_PRELOAD) by the host-level tests: notes every folder and file the
   process tries to create, or to rename or link something to, whether the system lets it or not,
   one line per attempt ("mkdir /path", "create /path", "rename /path", after a line "loaded
   /program" of each process it is loaded into), in the file that
   MERIDANE_CREATE_LOG names. An unprivileged user's attempt to make something at the root fails
   and leaves nothing to see; the attempt itself still shows here. Where MERIDANE_OPEN_LOG names a
   file too, every file the process tries to open, for whatever use, and every folder it tries to
   list go there ("open /path", "list /path"), so that a test can tell that something was never
   read: a file a process never opens it cannot read. Relative paths are written as the folder
   they are relative to, a slash, and the path. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

static void noteIn (const char* logVariable, const char* what, int folderFd, const char* path)
{
    const char* logName = getenv (logVariable);
    if (logName == NULL || path == NULL)
        return;

    const int savedErrno = errno;
    char folder[PATH_MAX] = "";

    if (path[0] != '/')
    {
        if (folderFd == AT_FDCWD)
        {
            if (getcwd (folder, sizeof (folder)) == NULL)
                strcpy (folder, "?");
        }
        else
        {
            char link[64];
            snprintf (link, sizeof (link), "/proc/self/fd/%d", folderFd);
            const ssize_t n = readlink (link, folder, sizeof (folder) - 1);
            folder[n > 0 ? n : 0] = '\0';
        }
    }

    char line[2 * PATH_MAX + 32];
    const int length = snprintf (line, sizeof (line), "%s %s%s%s\n", what, folder, folder[0] != '\0' ? "/" : "", path);

    /* Straight to the kernel: the C library's open is one of the calls watched here. */
    const int fd = (int) syscall (SYS_openat, AT_FDCWD, logName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0)
    {
        if (length > 0)
            (void) ! write (fd, line, (size_t) length < sizeof (line) ? (size_t) length : sizeof (line) - 1);
        close (fd);
    }

    errno = savedErrno;
}

static void note (const char* what, int folderFd, const char* path) { noteIn ("MERIDANE_CREATE_LOG", what, folderFd, path); }
static void noteRead (const char* what, int folderFd, const char* path) { noteIn ("MERIDANE_OPEN_LOG", what, folderFd, path); }

/* A first line per process, so that a test can tell a watch that saw nothing from one never loaded. */
__attribute__ ((constructor)) static void noteLoaded (void)
{
    char program[PATH_MAX];
    const ssize_t n = readlink ("/proc/self/exe", program, sizeof (program) - 1);
    program[n > 0 ? n : 0] = '\0';
    note ("loaded", AT_FDCWD, program[0] == '/' ? program : "/?");
    noteRead ("loaded", AT_FDCWD, program[0] == '/' ? program : "/?");
}

static int creates (int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

#define NEXT(name) static __typeof__ (name)* next = NULL; if (next == NULL) next = (__typeof__ (name)*) dlsym (RTLD_NEXT, #name)

int mkdir (const char* path, mode_t mode)
{
    NEXT (mkdir);
    note ("mkdir", AT_FDCWD, path);
    return next (path, mode);
}

int mkdirat (int folderFd, const char* path, mode_t mode)
{
    NEXT (mkdirat);
    note ("mkdir", folderFd, path);
    return next (folderFd, path, mode);
}

/* The mode argument of an open that creates, read only when there is one. */
#define CREATION_MODE(flags, mode)                  \
    mode_t mode = 0;                                \
    if (creates (flags))                            \
    {                                               \
        va_list arguments;                          \
        va_start (arguments, flags);                \
        mode = (mode_t) va_arg (arguments, int);    \
        va_end (arguments);                         \
    }

#define OPEN_LIKE(name)                                               \
    int name (const char* path, int flags, ...)                       \
    {                                                                 \
        NEXT (name);                                                  \
        CREATION_MODE (flags, mode)                                   \
        if (creates (flags))                                          \
            note ("create", AT_FDCWD, path);                          \
        noteRead ("open", AT_FDCWD, path);                            \
        return next (path, flags, mode);                              \
    }

#define OPENAT_LIKE(name)                                             \
    int name (int folderFd, const char* path, int flags, ...)         \
    {                                                                 \
        NEXT (name);                                                  \
        CREATION_MODE (flags, mode)                                   \
        if (creates (flags))                                          \
            note ("create", folderFd, path);                          \
        noteRead ("open", folderFd, path);                            \
        return next (folderFd, path, flags, mode);                    \
    }

/* The checked forms a program built with _FORTIFY_SOURCE calls; they never create. */
#define OPEN_CHECKED(name)                                            \
    int name (const char* path, int flags)                            \
    {                                                                 \
        NEXT (name);                                                  \
        noteRead ("open", AT_FDCWD, path);                            \
        return next (path, flags);                                    \
    }

#define OPENAT_CHECKED(name)                                          \
    int name (int folderFd, const char* path, int flags)              \
    {                                                                 \
        NEXT (name);                                                  \
        noteRead ("open", folderFd, path);                            \
        return next (folderFd, path, flags);                          \
    }

#define CREAT_LIKE(name)                                              \
    int name (const char* path, mode_t mode)                          \
    {                                                                 \
        NEXT (name);                                                  \
        note ("create", AT_FDCWD, path);                              \
        return next (path, mode);                                     \
    }

#define FOPEN_LIKE(name)                                              \
    FILE* name (const char* path, const char* mode)                   \
    {                                                                 \
        NEXT (name);                                                  \
        if (mode != NULL && strpbrk (mode, "wa+") != NULL)            \
            note ("create", AT_FDCWD, path);                          \
        noteRead ("open", AT_FDCWD, path);                            \
        return next (path, mode);                                     \
    }

OPEN_LIKE (open)
OPEN_LIKE (open64)
OPENAT_LIKE (openat)
OPENAT_LIKE (openat64)
CREAT_LIKE (creat)
CREAT_LIKE (creat64)
FOPEN_LIKE (fopen)
FOPEN_LIKE (fopen64)
OPEN_CHECKED (__open_2)
OPEN_CHECKED (__open64_2)
OPENAT_CHECKED (__openat_2)
OPENAT_CHECKED (__openat64_2)

/* The C library opens a folder to list with its own inner call, which no other watch here sees. */
DIR* opendir (const char* path)
{
    NEXT (opendir);
    noteRead ("list", AT_FDCWD, path);
    return next (path);
}

int rename (const char* from, const char* to)
{
    NEXT (rename);
    note ("rename", AT_FDCWD, to);
    return next (from, to);
}

int renameat (int fromFd, const char* from, int toFd, const char* to)
{
    NEXT (renameat);
    note ("rename", toFd, to);
    return next (fromFd, from, toFd, to);
}

int symlink (const char* target, const char* path)
{
    NEXT (symlink);
    note ("link", AT_FDCWD, path);
    return next (target, path);
}

int link (const char* from, const char* to)
{
    NEXT (link);
    note ("link", AT_FDCWD, to);
    return next (from, to);
}
