// Compiled into the sanitized test program only (tools/run-sanitized-tests.sh says why).
//
// LeakSanitizer looks for leaks when the process exits. A system library that the editor's probes
// load and unload again (the software OpenGL driver, swrast_dri.so, which glXCreateNewContext loads
// and the context's end unloads) may hold allocations that only its own data points to; once it is
// unmapped they are unreachable, and LeakSanitizer reports them as a leak of an unknown module,
// though none of ours leaks. Whether a driver does so depends on its version and on the machine.
// So this program keeps every library of the system's library folders loaded until it exits: its
// dlclose is not carried out. Every other library (the plug-in's bundle, a test's own) is unloaded
// as before, so what our code leaks is still reported, wherever it was loaded from.

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <initializer_list>

namespace
{
    // A null handle (which the C library declares dlclose never takes, but a caller may pass) is
    // left to the C library, checked here where the compiler does not take it for non-null.
    bool isSystemLibrary (void* handle) noexcept
    {
        link_map* map = nullptr;
        if (handle == nullptr || dlinfo (handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
            return false;

        for (const char* folder : { "/usr/lib/", "/lib/", "/lib64/" })
            if (std::strncmp (map->l_name, folder, std::strlen (folder)) == 0)
                return true;
        return false;
    }
}

// The program exports this definition, so every library's dlclose reaches it before the C
// library's (and the sanitizer's own interceptor, which comes next).
extern "C" int dlclose (void* handle)
{
    if (isSystemLibrary (handle))
        return 0;

    using Close = int (*) (void*);
    static const auto next = reinterpret_cast<Close> (dlsym (RTLD_NEXT, "dlclose"));
    return next != nullptr ? next (handle) : -1;
}
