#pragma once

#include <juce_core/juce_core.h>

// Readies a bare virtual display (a headless X server with no window manager) for the framework's
// windows. Without a window manager the window-manager atoms the framework only looks up (never
// creates) are missing; it then sets a window property with atom 0 and the X server's error ends
// the process. This interns them, as a window manager would have. The connection stays open: a
// server whose last client leaves resets and forgets them. Call before the framework first talks
// to the display; does nothing without a display. Shared by the tests, the benchmarks and the
// command-line host.
inline void prepareVirtualDisplay()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);

    static juce::DynamicLibrary x11;
    if (! x11.open ("libX11.so.6"))
        return;

    auto open = (OpenDisplay) x11.getFunction ("XOpenDisplay");
    auto intern = (InternAtom) x11.getFunction ("XInternAtom");

    if (open == nullptr || intern == nullptr)
        return;

    static void* display = open (nullptr);

    if (display != nullptr)
    {
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                  "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL" })
            intern (display, name, 0);
    }
}
