// The curve tables as the processor holds them after construction.

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // The generator makes every embedded curve unit-gain at -18 dBFS, so the gains that normalise
    // the transformer's neural outputs come out within 10 % of 1, one per curve.
    TEST (StandardModeProcessor, EmbeddedTablesNormaliseNearUnity)
    {
        auto processor = makeProcessor();
        const std::pair<const StaticCurveTable*, const std::vector<float>*> tables[] = {
            { &processor->tubeCurveTable, &processor->tubeCurveNormalisation },
            { &processor->transformerACurveTable, &processor->transformerACurveNormalisation },
            { &processor->transformerBCurveTable, &processor->transformerBCurveNormalisation },
        };

        for (const auto& [table, gains] : tables)
        {
            ASSERT_TRUE (table->valid && table->hasAntiderivative);
            ASSERT_EQ (gains->size(), table->curves.size());
            for (float g : *gains)
            {
                EXPECT_GE (g, 0.9f);
                EXPECT_LE (g, 1.1f);
            }
        }
    }
}
