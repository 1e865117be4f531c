#include "models/StaticCurveTable.h"

// Curve evaluation is not implemented yet: the tables act as a straight wire.

float StaticCurveTable::evaluate (const StaticCurveTable&, float x, float) noexcept
{
    return x;
}

float StaticCurveTable::evaluateAntiderivative (const StaticCurveTable&, float, float) noexcept
{
    return 0.0f;
}

float StaticCurveTable::processAntialiased (const StaticCurveTable& table, float x, float, float gain) noexcept
{
    return evaluate (table, x, gain);
}

float StaticCurveTable::interpolateByGain (const StaticCurveTable&, const std::vector<float>&, float) noexcept
{
    return 1.0f;
}

void StaticCurveTable::computeNormalisation (const StaticCurveTable&, std::vector<float>& values)
{
    values.clear();
}
