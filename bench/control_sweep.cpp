#include "bench/DeltaSweep.h"
#include "bench/FallSweeps.h"
#include "bench/RampSweep.h"
#include "bench/SwitchSweep.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>


// What a move of a control leaves at worst, wherever a user can set the other controls: the
// figures docs/control-moves.md states. Each figure is the largest peak, after the move, over the
// louder of the settings the move passes through held from the start (in dB, the same samples),
// measured as tests/TrimFall.h measures it, over a space sampled where memory and gain matter:
//
// - the other controls set as a profile: the defaults, the hysteresis and bloom up to their
//   maximum, the tube stage engaged at no and at full drive, the high-pass's resonance and "HPF
//   Tight", the clipper's places and a hard-driven clipper, the transformer's patterns and
//   tolerance, the expansion, both shelves, the low-pass's resonance, the drift, half wet, and all
//   of the heavy ones at once;
// - every model mode, 1x/2x/4x, 44.1/48/96 kHz, tones from 20 Hz to 10 kHz, at -30 to 0 dBFS.
//
// It goes in three rounds: a screen of every profile at several levels and tones, in the Standard
// and the Hybrid- modes at 1x and 48 kHz; then, for each figure, the worst cases of the screen in
// every mode; then the worst case so far at every factor and rate and through its band, with the
// move made at six moments of the tone's period, and a random sample of the whole space (moves
// anywhere in the trim's range, made back and forth, "Unity Gain" switched). It prints every figure
// with the case that made it, then the document's tables.
//
//     meridane_control_sweep falls|netrise|ramps|delta|switches [--jobs N] [--random N] [--thin N]
//
// falls: the input trim falling with "Unity Gain" on, or switched in the same block either way:
// what the stages with memory still hold, by size of fall, by the hysteresis and the bloom (at
// most their defaults, 2.5 and 0, or anything), and by the tone's band; and how long the output
// stays more than 1 dB above the louder setting.
// netrise: the same where "Unity Gain" switched with a fall of the trim raises the net gain.
// ramps: each control that ramps, moved once or back and forth: by tone, below and from 100 Hz,
// and with the high-pass bypassed.
// delta: the delta after a move of either trim, against its own held levels and the tone's.
// switches: how soon the output falls silent after each switch, by factor, and whether the
// fade-in passes the louder setting held.
//
// --jobs: how many processes measure at once (4); --random: how many random cases for each figure's
// part of the space (30); --thin N: only every Nth case of the screen, for a quick look.

using namespace controlsweep;

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s falls|netrise|ramps|delta|switches [--jobs N] [--random N] [--thin N]\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    int processes = 4, randomCount = 30, thin = 1;
    for (int i = 2; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--jobs") == 0)
            processes = std::max (1, std::atoi (argv[i + 1]));
        else if (std::strcmp (argv[i], "--random") == 0)
            randomCount = std::max (0, std::atoi (argv[i + 1]));
        else if (std::strcmp (argv[i], "--thin") == 0)
            thin = std::max (1, std::atoi (argv[i + 1]));
        else
        {
            std::fprintf (stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }

    if (kind == "falls")
        printFalls (sweep (fallSpace (randomCount), processes, thin));
    else if (kind == "ramps")
        printRamps (sweep (rampSpace (randomCount), processes, thin));
    else if (kind == "delta")
        printDelta (sweep (deltaSpace (randomCount), processes, thin));
    else if (kind == "netrise")
        printFound (sweep (netRiseSpace (randomCount * 10), processes, thin));
    else if (kind == "switches")
        printSwitches (sweep (switchSpace (randomCount), processes, thin));
    else
    {
        std::fprintf (stderr, "unknown sweep %s\n", kind.c_str());
        return 2;
    }
    return 0;
}
