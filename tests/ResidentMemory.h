#pragma once

#include <unistd.h>

#include <cstdio>

// This process's resident memory in MB, as the kernel counts it (/proc/self/statm); 0 when
// unreadable.
inline double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}
