#pragma once

// Slow random drift of a short delay line (the amplitude-LFO control), at the host rate.
class RandomDriftDelay
{
public:
    RandomDriftDelay() = default;
};
