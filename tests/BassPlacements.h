#pragma once

// Where a mix puts a bass: the places in which the stereo sub-octave is checked, in the unit alone
// and through the bundle alike. Left only comes first: the others are measured against it.

#include "tests/SignalAnalysis.h"

struct BassPlacement
{
    const char* name;
    double left, right;  // the tone's gain on each side; negative: inverted
    bool leftPlays, rightPlays;
};

inline const BassPlacement bassPlacements[] = {
    { "left only", 1.0, 0.0, true, false },
    { "right only", 0.0, 1.0, false, true },
    { "right, left 52 dB down", signalanalysis::gainOf (-52.0), 1.0, false, true },
    { "right, left 60 dB down", signalanalysis::gainOf (-60.0), 1.0, false, true },
    { "left, right 52 dB down", 1.0, signalanalysis::gainOf (-52.0), true, false },
    { "centred", 1.0, 1.0, true, true },
    { "anti-phase", 1.0, -1.0, true, true },
};
