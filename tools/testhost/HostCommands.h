#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Options shared by the host's commands, filled from the command line.
struct HostOptions
{
    juce::File bundle;
    juce::File pluginCache; // the plug-in's description, kept between runs as a DAW keeps its plug-in list
    double sampleRate = 48000.0;
    int blockSize = 512;
    int minRandomBlock = 0; // > 0: random block sizes in [minRandomBlock, blockSize]
    juce::int64 seed = 1;
    bool doublePrecision = false;
    bool offline = false;
    int inputChannels = 2;
    int outputChannels = 2;
    bool channelsGiven = false; // --channels named: with an input file, its IN must be the file's channel count
    bool json = false;
    bool printParameters = false;
    int idleAfterMs = 0;    // time the host stays up after rendering, before reading parameters
    bool countAllocations = false; // blocks go straight to the plug-in's process on an audio thread, counted

    // Parameter settings by the plug-in's parameter ID: as text the plug-in parses, or normalised
    // (sent as they are, whatever the number: "nan" and "inf" too, as a host gone wrong would).
    juce::StringPairArray parameterTexts;
    juce::StringPairArray parameterNormalised;

    // Parameter changes while rendering, by text or as a normalised value, at a sample position (in
    // order of position). A host block never spans one: the block before it ends there, as in a
    // host that splits its blocks at automation points.
    struct TimedChange
    {
        juce::int64 at = 0;
        juce::String id, text;
        bool normalised = false;
    };
    std::vector<TimedChange> changes;

    // Input: a WAV file, or a generated signal.
    juce::File inputFile;
    juce::String signal = "sine";
    double frequency = 1000.0;
    double levelDb = -18.0;
    double seconds = 1.0;
    int impulseOffset = 0;

    juce::File outputFile;
    juce::File stateIn, stateOut;

    // editor: the window size a user drags the plug-in's window to (0 by 0: the size it opens at).
    int editorWidth = 0, editorHeight = 0;

    // editor: steps a user takes in the open window, separated by ';': "click X Y" (a left click at
    // X, Y in the window's own pixels), "key NAME" (an X key name: Return, Escape) and "wait MS".
    // Each goes through the X server as real input; the state after each is printed. Four more
    // steps only look: "watch X Y W H" names an area of the window whose picture each later step
    // reports (and waits to settle, instead of the whole window's), "await MS" waits up to MS for
    // that area to show something else than at the step before, "until MS" than when the watch
    // began, "shot FILE.png" saves the window's picture (as a binary PPM where the name ends in
    // ".ppm"). "set ID=TEXT" moves a
    // parameter as a DAW does (its automation, its own controls), not through the window. "close"
    // closes the window as a DAW does, the plug-in staying loaded; "release" closes it and removes
    // the plug-in. After them the instance takes only "wait MS", and "release" after "close". With
    // several instances a step starting "@N" goes to the Nth (from 1) instance and reports it; a
    // step without one goes to the first. Each step reports how many descriptors the plug-in holds
    // on the host's run loop. views: its own steps (runViews).
    juce::String editorScript;

    // editor: how many instances of the plug-in the host opens, each with its editor in a window
    // of its own, side by side, in the one process (as a DAW with the plug-in on two tracks).
    int editorInstances = 1;

    // editor: how many times the window is closed and opened again after its first time open.
    int editorReopens = 0;

    // editor: the generated signal plays through the plug-in while the window is open, in real
    // time and looped, as a host plays a session.
    bool editorPlays = false;

    // The plug-in's own state block (as raw bytes, or as XML text that the host wraps the way the
    // framework does), handed to it as a host restores a project; and its saved document, printed.
    juce::Array<juce::File> pluginStateIn; // handed over in turn, as projects opened one after another
    juce::File pluginStateXml;
    bool printPluginState = false;

    // restore-check: how many rounds, and the switches that stay on (or off) through every round
    // while everything else takes random values.
    int seeds = 8;
    juce::StringArray keepOn, keepOff;
};

// Each command prints its result to standard output and returns the process exit code.
int runInfo (const HostOptions& options);
int runRender (const HostOptions& options);
int runDemo (const HostOptions& options);
// Opens the plug-in's editor in a window for options.seconds, resized to options.editorWidth by
// options.editorHeight when given (the plug-in may hold it to sizes of its own); with
// options.outputFile, writes what the screen shows of it as a PNG. With options.editorInstances
// above one, as many instances each open their editor; what is printed after the script is the
// first one's.
int runEditor (const HostOptions& options);
// True where the framework has a connection to the X display; where not, says so on the error
// stream (the framework would carry on without one and crash at the first window).
bool connectedToDisplay();
// A prepared instance left alone for options.seconds with its editor closed: processor time and
// wake-ups per second of every thread, the plug-in's marked; then how long releasing the instance
// and unloading the module take.
int runIdle (const HostOptions& options);
// Drives the plug-in's editor views itself, through the module's factory, one instance of the
// plug-in for each view, with options.editorScript's steps: "attach N" (view N in a window of the
// host's), "attach N none" (with no parent window), "attach N TYPE" (with another platform type
// than X11's), "removed N", "wait MS". Every view's frame hands the plug-in the same run loop of
// the host's, which serves the descriptors the plug-in registers with it and counts them; each
// step reports whether the view accepted the call and the registrations the plug-in then holds.
int runViews (const HostOptions& options);
// Does what a validator's state-restoration test does, options.seeds times: every parameter to a
// random normalised value (between the steps of switches and choices), save, other random values,
// restore; then compares every parameter with what a fresh instance shows after restoring the same
// state (switches and choices exactly, the others within 1e-6).
int runRestoreCheck (const HostOptions& options);

// The VST3 parameter ID that the framework's wrapper derives from a parameter ID string.
juce::String vst3ParameterIdFor (const juce::String& parameterId);

// A normalised value from the command line, taken as it is written: any number, "nan" and "inf"
// included; nullopt for text that is no number.
std::optional<float> parseNormalisedValue (const juce::String& text);
