#include "dsp/LevelTools.h"

#include <cmath>

void LevelTools::prepare (double hostRate)
{
    // Both sides share the two designs.
    using DoubleCoefficients = juce::dsp::IIR::Coefficients<double>;
    using DoubleArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<double>;
    DoubleCoefficients::Ptr shelf = new DoubleCoefficients (
        DoubleArrayCoefficients::makeHighShelf (hostRate, 1500.0, 0.707107, std::pow (10.0, 0.2)));
    DoubleCoefficients::Ptr highPass = new DoubleCoefficients (DoubleArrayCoefficients::makeHighPass (hostRate, 60.0, 0.5));

    for (int ch = 0; ch < 2; ++ch)
    {
        for (auto* f : { &loudnessShelfIn[ch], &loudnessShelfOut[ch] })
        {
            f->coefficients = shelf;
            f->reset();
        }
        for (auto* f : { &loudnessHighPassIn[ch], &loudnessHighPassOut[ch] })
        {
            f->coefficients = highPass;
            f->reset();
        }
    }

    loudnessSamplesLeft = 0;
    loudnessInputEnergy = loudnessOutputEnergy = 0.0;
    loudnessSampleCount = 0;
    compensateGainState = 0;
    compensateSamplesLeft = 0;
    compensateSum = 0.0;
    compensateChunkCount = 0;
}

void LevelTools::updateStates (const ChainSettings&) noexcept
{
}

template <typename S>
void LevelTools::measureInput (const S* const*, int, int) noexcept
{
}

template <typename S>
void LevelTools::measureOutput (const S* const*, int, int) noexcept
{
}

template void LevelTools::measureInput (const float* const*, int, int) noexcept;
template void LevelTools::measureInput (const double* const*, int, int) noexcept;
template void LevelTools::measureOutput (const float* const*, int, int) noexcept;
template void LevelTools::measureOutput (const double* const*, int, int) noexcept;
