/*
 * Tests LstmModel units of 32, 64 and 96 hidden units, loaded from JSON documents with PyTorch's
 * LSTM and linear tensor names. A scalar reference repeats each step in a fixed order of float
 * operations, and the unit's output, hidden state and cell state must match it bit for bit.
 * Smaller tests isolate gate mapping, saturation, unfused rounding, unused lanes, reset and
 * warm-up, and non-finite or overflowing input. Golden files bound the difference from PyTorch's
 * output, and paired or block stepping of two channels must equal stepping each unit alone. Every
 * call passes an aligned 8-float batch whose lane 0 is the sample and lane 1 the conditioning
 * value.
 */
#include "tests/LstmTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

using lstmtest::makeLstmDocument;
using lstmtest::makeUnit;

namespace
{
    using Batch = lstmkernel::Batch;

    // Stores every lane to an aligned 8-float buffer and returns the first. The helpers build each
    // Batch from one scalar, so all lanes hold the same result and lane 0 stands for it.
    float lane0 (const Batch& b)
    {
        alignas (32) float out[8];
        b.store_aligned (out);
        return out[0];
    }

    // The activation functions, computed by the same xsimd kernels the unit uses.
    float sigmoidOf (float v) { return lane0 (Batch (1.0f) / (Batch (1.0f) + xsimd::exp (Batch (0.0f) - Batch (v)))); }
    // Both activations go through the same xsimd calls as the unit, so activation rounding cannot
    // be what separates the reference from the unit.
    float tanhOf (float v) { return lane0 (xsimd::tanh (Batch (v))); }

    // A scalar model of one step, written from the document's tensors as PyTorch stores them
    // (gate blocks input, forget, candidate, output; rows of the input and recurrent weights per
    // gate unit), in the order of operations the unit promises. fuseProducts turns the row
    // products into fused multiply-adds: the result the unit must not give.
    struct ScalarReference
    {
        // H is read from the width of one recurrent weight row. Each row of the input and
        // recurrent tables serves one gate unit, and h and c start at zero.
        explicit ScalarReference (const nlohmann::json& document)
            : H ((int) document["lstm.weight_hh_l0"][0].size()),
              ih (document["lstm.weight_ih_l0"].get<std::vector<std::vector<float>>>()),
              hh (document["lstm.weight_hh_l0"].get<std::vector<std::vector<float>>>()),
              linearWeights (document["linear.weight"][0].get<std::vector<float>>()),
              linearBias (document["linear.bias"][0].get<float>()),
              h ((size_t) H, 0.0f),
              c ((size_t) H, 0.0f)
        {
            // The two bias vectors are added once, element by element, and the sum serves as the
            // single bias of each row.
            const auto bih = document["lstm.bias_ih_l0"].get<std::vector<float>>();
            const auto bhh = document["lstm.bias_hh_l0"].get<std::vector<float>>();
            for (size_t n = 0; n < bih.size(); ++n)
                bias.push_back (bih[n] + bhh[n]);
        }

        float step (float x0, float x1, bool fuseProducts = false)
        {
            // The row is block * H + k; with H 32, the forget block (1) at unit 5 is row 37. The
            // recurrent sum runs from j = 0 upwards, and each product is rounded before it is
            // added unless fuseProducts is set.
            auto preActivation = [&] (int block, int k)
            {
                const auto row = (size_t) (block * H + k);
                float r = 0.0f;
                for (int j = 0; j < H; ++j)
                {
                    if (fuseProducts)
                        r = std::fma (h[(size_t) j], hh[row][(size_t) j], r);
                    else
                    {
                        const float product = h[(size_t) j] * hh[row][(size_t) j];
                        r = r + product;
                    }
                }
                float p;
                if (fuseProducts)
                    p = std::fma (x1, ih[row][1], std::fma (x0, ih[row][0], 0.0f));
                else
                {
                    // The input part is (0 + x0 w0) + x1 w1, with each product rounded. The
                    // pre-activation is then (recurrent + bias) + input, in exactly that order.
                    const float p0 = x0 * ih[row][0];
                    const float p1 = x1 * ih[row][1];
                    p = (0.0f + p0) + p1;
                }
                return (r + bias[row]) + p;
            };

            // The new state goes into separate vectors, so every unit of the step reads the
            // previous h and c.
            std::vector<float> newH ((size_t) H), newC ((size_t) H);
            for (int k = 0; k < H; ++k)
            {
                const float i = sigmoidOf (preActivation (0, k));
                const float f = sigmoidOf (preActivation (1, k));
                const float t = tanhOf (preActivation (2, k));
                const float o = sigmoidOf (preActivation (3, k));
                const float kept = f * c[(size_t) k];
                // The cell update is the one fused operation: f * c is rounded first, then t * i
                // is added to it in a single fma.
                newC[(size_t) k] = std::fma (t, i, kept);
                newH[(size_t) k] = o * tanhOf (newC[(size_t) k]);
            }
            h = newH;
            c = newC;

            // The linear layer keeps 8 lane sums, and lane l collects weights l, 8 + l, 16 + l and
            // so on, so for H 32 each lane adds four products. The lanes then combine pairwise, 0
            // with 4, 1 with 5 and so on, before the bias is added. H must be a multiple of 8.
            float s[8];
            for (int l = 0; l < 8; ++l)
                s[l] = linearWeights[(size_t) l] * h[(size_t) l];
            for (int m = 1; m < H / 8; ++m)
                for (int l = 0; l < 8; ++l)
                {
                    const float product = linearWeights[(size_t) (8 * m + l)] * h[(size_t) (8 * m + l)];
                    s[l] = s[l] + product;
                }
            return (((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]))) + linearBias;
        }

        // h and c carry the state from one step to the next. bias holds one summed bias per row.
        int H;
        std::vector<std::vector<float>> ih, hh;
        std::vector<float> bias, linearWeights;
        float linearBias;
        std::vector<float> h, c;
    };

    template <int H>
    void expectBitIdenticalToReference (unsigned seed)
    {
        lstmtest::DocumentOptions options;
        options.hiddenSize = H;
        options.seed = seed;
        options.scale = 1.5f; // large enough that the gates move over their whole range
        const auto document = makeLstmDocument (options);

        auto unit = makeUnit<H>();
        ASSERT_TRUE (lstmtest::loadUnit (*unit, document));
        // The fused copy must differ from the unit at some step, which proves the bit comparison
        // can tell fused products from unfused ones.
        ScalarReference reference (document), fused (document);

        const auto excitation = lstmtest::chirp (400);
        int stepsWhereFusingShows = 0;
        for (size_t n = 0; n < excitation.input.size(); ++n)
        {
            // Scaling the chirp by 4 drives the gates harder. Lanes 2 to 7 stay zero.
            alignas (32) float batch[8] { excitation.input[n] * 4.0f, excitation.condition[n] };
            const float y = unit->forward (batch);
            const float expected = reference.step (batch[0], batch[1]);
            const float fusedY = fused.step (batch[0], batch[1], true);
            stepsWhereFusingShows += fusedY != expected ? 1 : 0;

            ASSERT_EQ (y, expected) << "H " << H << ", step " << n;
            // memcmp over the whole hidden and cell arrays also tells -0 from +0, which ASSERT_EQ
            // on a float treats as equal.
            ASSERT_EQ (std::memcmp (unit->lstm.hidden, reference.h.data(), sizeof (float) * H), 0) << "step " << n;
            ASSERT_EQ (std::memcmp (unit->lstm.cell, reference.c.data(), sizeof (float) * H), 0) << "step " << n;
        }

        // The comparison would notice products that were fused.
        EXPECT_GT (stepsWhereFusingShows, 0);
    }

    // Every weight zero, one bias per document block (input, forget, candidate, output).
    template <int H>
    nlohmann::json blockBiasDocument (float input, float forget, float candidate, float output)
    {
        // Zeroing every weight and the recurrent bias leaves each unit's gate pre-activation equal
        // to its block's bias. The input bias vector is H copies of input, then of forget,
        // candidate and output. The linear layer is left as generated.
        lstmtest::DocumentOptions options;
        options.hiddenSize = H;
        auto document = makeLstmDocument (options);
        for (const char* key : { "lstm.weight_ih_l0", "lstm.weight_hh_l0" })
            for (auto& row : document[key])
                for (auto& v : row)
                    v = 0.0f;
        std::vector<float> bias;
        for (float v : { input, forget, candidate, output })
            bias.insert (bias.end(), (size_t) H, v);
        document["lstm.bias_ih_l0"] = bias;
        document["lstm.bias_hh_l0"] = std::vector<float> ((size_t) (4 * H), 0.0f);
        return document;
    }
}

// Units that were never loaded give exactly 0 for every listed input, including 1e6 and -3e38,
// with either conditioning value.
TEST (LstmModel, FreshUnitReturnsZeroForAnyFiniteInput)
{
    auto unit32 = makeUnit<32>();
    auto unit64 = makeUnit<64>();
    auto unit96 = makeUnit<96>();
    for (float x : { 0.0f, 0.5f, -1.0f, 1.0e6f, -3.0e38f })
        for (float c : { 0.0f, 1.0f })
        {
            alignas (32) float batch[8] { x, c };
            EXPECT_EQ (unit32->forward (batch), 0.0f);
            EXPECT_EQ (unit64->forward (batch), 0.0f);
            EXPECT_EQ (unit96->forward (batch), 0.0f);
        }
}

TEST (LstmModel, StepMatchesTheDocumentsNetworkBitForBit)
{
    // Gate mapping, transposition, bias sum, row order, unfused products, the fused cell update
    // and the linear sum order, checked together against an independent scalar model.
    expectBitIdenticalToReference<32> (11);
    expectBitIdenticalToReference<64> (12);
    expectBitIdenticalToReference<96> (13);
}

TEST (LstmModel, GateBlocksReachTheirGates)
{
    // Saturated gates: input and output open, forget closed, candidate at 1.
    auto unit = makeUnit<32>();
    // Bias 100 gives input and output gates of 1, forget 0 and candidate tanh(100) = 1. So cell =
    // 1 * 1 + 0 * 0 = 1 and hidden = tanh(1), about 0.7615942, and the output is tanh(1) times the
    // weight sum plus the bias.
    auto document = blockBiasDocument<32> (100.0f, -100.0f, 100.0f, 100.0f);
    ASSERT_TRUE (lstmtest::loadUnit (*unit, document));

    alignas (32) float batch[8] {};
    const float y = unit->forward (batch);
    float weightSum = 0.0f;
    for (int k = 0; k < 32; ++k)
    {
        EXPECT_EQ (unit->lstm.cell[k], 1.0f);
        EXPECT_NEAR (unit->lstm.hidden[k], 0.7615942f, 1.2e-7f);
        weightSum += unit->linear.weights[k];
    }
    EXPECT_NEAR (y, std::tanh (1.0f) * weightSum + unit->linear.bias, 1e-6f);
    EXPECT_EQ (unit->lstm.gateValues[lstmkernel::forgetGate][0], 0.0f);
    EXPECT_EQ (unit->lstm.gateValues[lstmkernel::inputGate][0], 1.0f);
    EXPECT_EQ (unit->lstm.gateValues[lstmkernel::outputGate][0], 1.0f);

    // Input and output gate are told apart only by distinct values: with input 0.5 and output
    // -0.25 a swap would give sigmoid(-0.25) * tanh(sigmoid(0.5)) instead.
    auto distinct = makeUnit<64>();
    // Forget at -100 clears the old cell and candidate at 100 gives 1, so the cell is sigmoid(0.5)
    // from the input gate. The hidden value is sigmoid(-0.25) times the tanh of that cell, checked
    // at unit 63, the last of 64.
    ASSERT_TRUE (lstmtest::loadUnit (*distinct, blockBiasDocument<64> (0.5f, -100.0f, 100.0f, -0.25f)));
    distinct->forward (batch);
    const float cell = sigmoidOf (0.5f);
    EXPECT_EQ (distinct->lstm.cell[63], cell);
    EXPECT_EQ (distinct->lstm.hidden[63], sigmoidOf (-0.25f) * tanhOf (cell));
}

TEST (LstmModel, GatesSaturateExactly)
{
    // At and beyond the exp limit, the gates are exactly 0 or 1.
    const float limit = 88.37625885009765625f;
    for (float v : { 100.0f, limit })
    {
        auto unit = makeUnit<32>();
        // Input and output get v and forget gets -v, so both 100 and the limit itself must give
        // exactly 1 and 0, checked at unit 5.
        ASSERT_TRUE (lstmtest::loadUnit (*unit, blockBiasDocument<32> (v, -v, 0.0f, v)));
        alignas (32) float batch[8] {};
        unit->forward (batch);
        EXPECT_EQ (unit->lstm.gateValues[lstmkernel::inputGate][5], 1.0f) << v;
        EXPECT_EQ (unit->lstm.gateValues[lstmkernel::forgetGate][5], 0.0f) << v;
        EXPECT_EQ (unit->lstm.gateValues[lstmkernel::outputGate][5], 1.0f) << v;
    }
}

TEST (LstmModel, RowProductsAreRoundedBeforeTheyAreAdded)
{
    // Values where a fused multiply-add keeps a bit that separate rounding loses: (1 + 2^-12)^2
    // rounds to 1 + 2^-11, so the unfused sum is exactly 0 and a fused one 2^-24.
    const float a = 1.0f + std::ldexp (1.0f, -12);
    const float b = 1.0f + std::ldexp (1.0f, -11);

    {
        // Input product of the candidate: (0 + x0 w0) + x1 w1.
        auto unit = makeUnit<32>();
        auto document = blockBiasDocument<32> (100.0f, -100.0f, 0.0f, 100.0f);
        // Row 2 * 32 + 3 = 67 is candidate unit 3. Its input part is (0 + b * -1) + a * a = -b + b
        // = 0, and with the input gate at 1 and forget at 0 the cell is tanh(0) = 0.
        document["lstm.weight_ih_l0"][2 * 32 + 3] = { -1.0f, a }; // candidate unit 3: sample, conditioning
        ASSERT_TRUE (lstmtest::loadUnit (*unit, document));
        alignas (32) float batch[8] { b, a };
        unit->forward (batch);
        EXPECT_EQ (unit->lstm.inputProduct[3], 0.0f);
        EXPECT_EQ (unit->lstm.cell[3], 0.0f);
        // Fused, a * a - b keeps the 2^-24 that separate rounding dropped.
        EXPECT_EQ (std::fma (a, a, -b), std::ldexp (1.0f, -24)); // the fused result differs
    }
    {
        // Recurrent product of the candidate, left unactivated in its gate values.
        auto unit = makeUnit<32>();
        auto document = blockBiasDocument<32> (0.0f, 0.0f, 0.0f, 0.0f);
        // Row 2 * 32 + 7 = 71 gets b and a for recurrent units 0 and 1. Presetting hidden to -1
        // and a gives -b + a * a = 0 as the candidate's stored value.
        document["lstm.weight_hh_l0"][2 * 32 + 7][0] = b;
        document["lstm.weight_hh_l0"][2 * 32 + 7][1] = a;
        ASSERT_TRUE (lstmtest::loadUnit (*unit, document));
        unit->lstm.hidden[0] = -1.0f;
        unit->lstm.hidden[1] = a;
        alignas (32) float batch[8] {};
        unit->forward (batch);
        EXPECT_EQ (unit->lstm.gateValues[lstmkernel::candidateGate][7], 0.0f);
    }
    {
        // Linear output: lane 0 collects w[0] h[0] and w[8] h[8].
        LinearLayer<32> linear;
        alignas (32) float hidden[32] {};
        // Lane 0 sums b * -1 and a * a, which rounds to b, so the two cancel and only the bias
        // 0.25 remains.
        linear.weights[0] = b;
        linear.weights[8] = a;
        hidden[0] = -1.0f;
        hidden[8] = a;
        linear.bias = 0.25f;
        EXPECT_EQ (linear.forward (hidden), 0.25f);
        EXPECT_EQ (linear.outputBatch[7], 0.25f);
    }
}

TEST (LstmModel, LanesBeyondTheTwoInputsTakeNoPart)
{
    lstmtest::DocumentOptions options;
    options.hiddenSize = 64;
    const auto document = makeLstmDocument (options);
    auto clean = makeUnit<64>();
    auto junk = makeUnit<64>();
    ASSERT_TRUE (lstmtest::loadUnit (*clean, document));
    ASSERT_TRUE (lstmtest::loadUnit (*junk, document));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int n = 0; n < 50; ++n)
    {
        const float x = std::sin ((float) n * 0.3f);
        alignas (32) float a[8] { x, 0.4f };
        // Lanes 2 to 7 carry NaN, values near the float limit and other junk. Over 50 steps,
        // neither the output nor the state carried between steps may change because of them.
        alignas (32) float b[8] { x, 0.4f, nan, 1.0e30f, -7.0f, nan, 3.0f, -1.0e30f };
        ASSERT_EQ (clean->forward (a), junk->forward (b));
    }
}

TEST (LstmModel, ResetAndWarmUpRestartFromRest)
{
    lstmtest::DocumentOptions options;
    options.hiddenSize = 32;
    const auto document = makeLstmDocument (options);
    auto used = makeUnit<32>();
    auto fresh = makeUnit<32>();
    ASSERT_TRUE (lstmtest::loadUnit (*used, document));
    ASSERT_TRUE (lstmtest::loadUnit (*fresh, document));

    const auto excitation = lstmtest::chirp (200);
    auto run = [&] (LstmModel<32>& unit, std::vector<float>& out)
    {
        for (size_t n = 0; n < excitation.input.size(); ++n)
        {
            alignas (32) float batch[8] { excitation.input[n], excitation.condition[n] };
            out.push_back (unit.forward (batch));
        }
    };

    // A run after reset must equal a fresh unit's run. So must the first run, since a newly loaded
    // unit starts from the same rest.
    std::vector<float> first, again, reference;
    run (*used, first);
    used->reset();
    run (*used, again);
    run (*fresh, reference);
    EXPECT_EQ (again, reference);
    EXPECT_EQ (first, reference);

    // warmUp with no steps leaves the state alone; n steps are n forward calls on the batch.
    alignas (32) float silence[8] {};
    std::vector<float> hiddenBefore (used->lstm.hidden, used->lstm.hidden + 32);
    std::vector<float> cellBefore (used->lstm.cell, used->lstm.cell + 32);
    // Step counts of zero and below change nothing.
    used->warmUp (0, silence);
    used->warmUp (-1, silence);
    EXPECT_EQ (std::vector<float> (used->lstm.hidden, used->lstm.hidden + 32), hiddenBefore);
    EXPECT_EQ (std::vector<float> (used->lstm.cell, used->lstm.cell + 32), cellBefore);

    // resetAndWarmUp (512) must leave the same hidden and cell bits as reset followed by 512
    // forward calls on silence.
    used->resetAndWarmUp (512, silence);
    fresh->reset();
    for (int n = 0; n < 512; ++n)
        fresh->forward (silence);
    EXPECT_EQ (std::memcmp (used->lstm.hidden, fresh->lstm.hidden, sizeof (float) * 32), 0);
    EXPECT_EQ (std::memcmp (used->lstm.cell, fresh->lstm.cell, sizeof (float) * 32), 0);
}

TEST (LstmModel, NonFiniteInputCannotPoisonTheState)
{
    lstmtest::DocumentOptions options;
    options.hiddenSize = 32;
    const auto document = makeLstmDocument (options);
    auto hit = makeUnit<32>();
    auto clean = makeUnit<32>();
    ASSERT_TRUE (lstmtest::loadUnit (*hit, document));
    ASSERT_TRUE (lstmtest::loadUnit (*clean, document));

    // A non-finite sample or conditioning value counts as 0.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto excitation = lstmtest::chirp (300);
    for (size_t n = 0; n < excitation.input.size(); ++n)
    {
        float x = excitation.input[n], c = excitation.condition[n];
        float hx = x, hc = c;
        // In every 50 steps, at offsets 10, 20, 30 and 40, the hit unit gets NaN, +inf or -inf as
        // the sample, or NaN as the conditioning value, while the clean unit gets 0 there. The
        // outputs must stay finite and equal.
        switch (n % 50)
        {
            case 10: hx = nan; x = 0.0f; break;
            case 20: hx = inf; x = 0.0f; break;
            case 30: hx = -inf; x = 0.0f; break;
            case 40: hc = nan; c = 0.0f; break;
            default: break;
        }
        alignas (32) float a[8] { hx, hc };
        alignas (32) float b[8] { x, c };
        const float y = hit->forward (a);
        ASSERT_TRUE (std::isfinite (y)) << n;
        ASSERT_EQ (y, clean->forward (b)) << n;
    }

    // Finite but absurd inputs whose products overflow against each other: the state starts
    // again from rest rather than holding a NaN.
    auto overflow = makeUnit<32>();
    // With every input weight row at {10, -10} and both inputs at 3e38, the products become +inf
    // and -inf and their sum NaN in every gate. The output must then be just the linear bias
    // 0.125, with every cell at 0, and the next normal step must be finite.
    auto document2 = blockBiasDocument<32> (0.0f, 0.0f, 0.0f, 0.0f);
    for (auto& row : document2["lstm.weight_ih_l0"])
        row = { 10.0f, -10.0f };
    document2["linear.bias"] = { 0.125f };
    ASSERT_TRUE (lstmtest::loadUnit (*overflow, document2));
    alignas (32) float normal[8] { 0.5f, 0.5f };
    alignas (32) float huge[8] { 3.0e38f, 3.0e38f };
    overflow->forward (normal);
    EXPECT_EQ (overflow->forward (huge), 0.125f);
    for (int k = 0; k < 32; ++k)
        ASSERT_EQ (overflow->lstm.cell[k], 0.0f);
    EXPECT_TRUE (std::isfinite (overflow->forward (normal)));

    // The same when only the output gate overflows: the cell stays finite, the hidden output not.
    auto gateOnly = makeUnit<32>();
    auto document3 = blockBiasDocument<32> (0.0f, 0.0f, 0.0f, 0.0f);
    // Only rows 96 to 127, the output block, get these weights, so only the output gate overflows.
    // Hidden goes back to 0, and the output is the bias -0.5.
    for (int k = 0; k < 32; ++k)
        document3["lstm.weight_ih_l0"][(size_t) (3 * 32 + k)] = { 10.0f, -10.0f };
    document3["linear.bias"] = { -0.5f };
    ASSERT_TRUE (lstmtest::loadUnit (*gateOnly, document3));
    gateOnly->forward (normal);
    EXPECT_EQ (gateOnly->forward (huge), -0.5f);
    for (int k = 0; k < 32; ++k)
        ASSERT_EQ (gateOnly->lstm.hidden[k], 0.0f);
}

//==================================================================================================
// Equivalence with the networks as PyTorch runs them: golden files hold the excitation and the
// reference output of each network (the raw output, before norm factor and residual).
namespace
{
    std::string goldenDirectory()
    {
        // MERIDANE_GOLDEN_DIR, when set, overrides the built-in test data folder.
        if (const char* dir = std::getenv ("MERIDANE_GOLDEN_DIR"))
            return dir;
        return std::string (MERIDANE_TEST_DATA_DIR) + "/golden";
    }

    bool readLstmGolden (const std::string& name, nlohmann::json& golden)
    {
        std::ifstream file (goldenDirectory() + "/" + name);
        // A missing file returns false. Malformed JSON makes nlohmann::json::parse throw instead
        // of returning.
        if (! file)
            return false;
        golden = nlohmann::json::parse (file);
        return true;
    }

    template <int H>
    void expectMatchesGolden (const nlohmann::json& golden, const nlohmann::json& document)
    {
        // The file must be for this H, and input, condition and output must all share one length.
        ASSERT_EQ (golden.at ("hidden_size").get<int>(), H);
        auto unit = makeUnit<H>();
        ASSERT_TRUE (lstmtest::loadUnit (*unit, document));

        const auto input = golden.at ("input").get<std::vector<float>>();
        const auto condition = golden.at ("condition").get<std::vector<float>>();
        const auto output = golden.at ("output").get<std::vector<float>>();
        ASSERT_EQ (input.size(), output.size());
        ASSERT_EQ (condition.size(), input.size());

        // The largest absolute difference over the sequence must stay within 1e-5. It is recorded
        // as a test property named after H and the step count, in scientific notation.
        float worst = 0.0f;
        for (size_t n = 0; n < input.size(); ++n)
        {
            alignas (32) float batch[8] { input[n], condition[n] };
            worst = std::max (worst, std::abs (unit->forward (batch) - output[n]));
        }
        EXPECT_LE (worst, 1e-5f) << "H " << H << " over " << input.size() << " steps";
        ::testing::Test::RecordProperty ("worst_abs_difference_h" + std::to_string (H) + "_" + std::to_string (input.size()),
                                         (std::ostringstream() << std::scientific << worst).str());
    }

    template <int H>
    void checkGoldenFile (const std::string& name)
    {
        SCOPED_TRACE (name);
        nlohmann::json golden;
        ASSERT_TRUE (readLstmGolden (name, golden)) << "missing golden file in " << goldenDirectory();

        // A file with a weights object carries its own network. Otherwise its "document" field
        // names an embedded resource, which must exist.
        if (golden.contains ("weights") && golden["weights"].is_object())
        {
            expectMatchesGolden<H> (golden, golden["weights"]);
            return;
        }

        const auto resource = golden.at ("document").get<std::string>();
        const auto document = loadJsonResource (resource.c_str());
        ASSERT_FALSE (isAbsentDocument (document)) << resource << " is not embedded";
        expectMatchesGolden<H> (golden, document);
    }
}

// The first three files carry their weights. The last three take them from the embedded resources
// they name.
TEST (LstmModel, MatchesPyTorchOverTheGoldenSequences)
{
    // Small default-initialised networks with their weights in the file, then the embedded
    // trained networks.
    checkGoldenFile<32> ("lstm_h32_init.json");
    checkGoldenFile<64> ("lstm_h64_init.json");
    checkGoldenFile<96> ("lstm_h96_init.json");
    checkGoldenFile<32> ("lstm_h32.json");
    checkGoldenFile<64> ("lstm_h64.json");
    checkGoldenFile<96> ("lstm_h96.json");
}

namespace
{
    // The two channel units of a stereo stage stepped together (forwardPair), and in blocks
    // (forwardBlock), against each unit stepped on its own.
    template <int H>
    void expectPairStepsEqualSingleSteps()
    {
        lstmtest::DocumentOptions options;
        options.hiddenSize = H;
        // Seed 40 + H gives each size its own network, and scale 1.5 matches the bit-identity
        // test.
        options.seed = 40 + H;
        options.scale = 1.5f;
        const auto document = makeLstmDocument (options);

        auto single = lstmtest::makePair<H>();
        auto paired = lstmtest::makePair<H>();
        auto blocked = lstmtest::makePair<H>();
        for (auto* pair : { &single, &paired, &blocked })
            for (size_t ch = 0; ch < 2; ++ch)
                ASSERT_TRUE (lstmtest::loadUnit ((*pair)[ch], document));

        const int n = 3000;
        const auto left = lstmtest::chirp (n);
        // Channel 1 gets the chirp reversed, so the two channels differ at almost every step.
        std::vector<float> input[2] = { left.input, std::vector<float> (left.input.rbegin(), left.input.rend()) };
        input[0][700] = 4000.0f;                                   // saturates every gate
        input[1][900] = std::numeric_limits<float>::quiet_NaN();   // counts as 0
        const float conditioning = 0.63f;

        std::vector<float> expected[2], pairedOut[2], blockOut[2] = { std::vector<float> (n), std::vector<float> (n) };
        for (int i = 0; i < n; ++i)
        {
            // The unused lanes hold 7 and -7, which must take no part in either the single or the
            // paired path.
            alignas (32) float b0[8] = { input[0][(size_t) i], conditioning, 7, 7, 7, 7, 7, 7 };
            alignas (32) float b1[8] = { input[1][(size_t) i], conditioning, -7, -7, -7, -7, -7, -7 };
            expected[0].push_back (single[0].forward (b0));
            expected[1].push_back (single[1].forward (b1));
            float y[2];
            LstmModel<H>::forwardPair (paired[0], paired[1], b0, b1, y);
            pairedOut[0].push_back (y[0]);
            pairedOut[1].push_back (y[1]);
        }

        // Twelve blocks of 250 steps cover the 3000, with the conditioning passed once per block
        // as a scalar.
        for (int done = 0; done < n; done += 250)
        {
            const float* in[2] = { input[0].data() + done, input[1].data() + done };
            float* out[2] = { blockOut[0].data() + done, blockOut[1].data() + done };
            LstmModel<H>::forwardBlock (blocked.get(), 2, in, out, 250, conditioning);
        }

        for (size_t ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (pairedOut[ch], expected[ch]) << "H " << H << " channel " << ch;
            EXPECT_EQ (blockOut[ch], expected[ch]) << "H " << H << " channel " << ch;
            // After the run, the paired units' state must match the single units' state bit for
            // bit.
            EXPECT_EQ (0, std::memcmp (paired[ch].lstm.hidden, single[ch].lstm.hidden, sizeof (single[ch].lstm.hidden)));
            EXPECT_EQ (0, std::memcmp (paired[ch].lstm.cell, single[ch].lstm.cell, sizeof (single[ch].lstm.cell)));
        }

        // A mono block steps channel 0 alone.
        auto mono = lstmtest::makePair<H>();
        // Only channel 0 is loaded. A channel count of 1 steps it through all 3000 samples in one
        // block.
        ASSERT_TRUE (lstmtest::loadUnit (mono[0], document));
        std::vector<float> monoOut ((size_t) n);
        const float* in[1] = { input[0].data() };
        float* out[1] = { monoOut.data() };
        LstmModel<H>::forwardBlock (mono.get(), 1, in, out, n, conditioning);
        EXPECT_EQ (monoOut, expected[0]);
    }
}

TEST (LstmModel, StereoPairStepsEqualSingleStepsBitForBit)
{
    expectPairStepsEqualSingleSteps<32>();
    expectPairStepsEqualSingleSteps<64>();
    expectPairStepsEqualSingleSteps<96>();
}
