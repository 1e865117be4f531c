/* Loaded into the host (LD_PRELOAD) by the host-level tests: the Nth socketpair call of the
   process fails with EMFILE, N counted from 1 and read from MERIDANE_FAILED_SOCKETPAIR (none fails
   without it), and every other call goes through. So one of the framework's message queues (the
   host's or the plug-in's) goes without its descriptors while everything else the process makes
   still works, as where another thread took the last free descriptor just before the queue was
   made. A limit of open files cannot do that: it refuses the other descriptors too.

   Where MERIDANE_SOCKETPAIR_LOG names a file, each call is noted in it, one line each: its number,
   "failed" or "made", and the file of the program or library that made the call, so that a test
   can tell whose queue it failed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

static void note (int number, int failed, const void* caller)
{
    const char* logName = getenv ("MERIDANE_SOCKETPAIR_LOG");
    if (logName == NULL)
        return;

    const int savedErrno = errno;
    Dl_info info;
    const char* object = dladdr (caller, &info) != 0 && info.dli_fname != NULL ? info.dli_fname : "?";

    char line[4096];
    const int length = snprintf (line, sizeof (line), "%d %s %s\n", number, failed ? "failed" : "made", object);

    const int fd = open (logName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0)
    {
        if (length > 0)
            (void) ! write (fd, line, (size_t) length < sizeof (line) ? (size_t) length : sizeof (line) - 1);
        close (fd);
    }

    errno = savedErrno;
}

int socketpair (int domain, int type, int protocol, int fds[2])
{
    static __typeof__ (socketpair)* next = NULL;
    static int calls = 0;

    if (next == NULL)
        next = (__typeof__ (socketpair)*) dlsym (RTLD_NEXT, "socketpair");

    const int number = __atomic_add_fetch (&calls, 1, __ATOMIC_SEQ_CST);
    const char* failing = getenv ("MERIDANE_FAILED_SOCKETPAIR");
    const int fail = failing != NULL && atoi (failing) == number;

    note (number, fail, __builtin_return_address (0));

    if (fail)
    {
        errno = EMFILE;
        return -1;
    }

    return next (domain, type, protocol, fds);
}
