#pragma once

#include <utility>
#include <vector>

// A factory preset: values in the parameters' own units, applied in order on top of the
// parameter defaults.
struct FactoryPreset
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
};

// The factory presets in menu order; every call returns a new vector.
std::vector<FactoryPreset> getFactoryPresets();

// The values of the factory preset file "Vocal/Vocal Chain.tlqp", written over the defaults.
std::vector<std::pair<const char*, float>> getVocalChainValues();
