#pragma once

// Hysteresis with its bloom amount and switchable sub low-pass, run at the oversampled rate
// after the transformer stage.
class HysteresisBloomUnit
{
public:
    HysteresisBloomUnit() = default;
};
