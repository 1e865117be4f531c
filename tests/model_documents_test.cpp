// Every embedded model document, read through the product's own resource lookup, has the shape
// the readers and models rely on: the readers check little themselves, so a document with a wrong
// shape, a non-finite weight or a changed metadata constant would silently disable or detune a
// stage. The fonts are checked for the TrueType signature the editor's typeface loader expects.

#include "BinaryData.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
    using nlohmann::json;

    // Kind selects which check the test runs on a resource. Stage selects the norm factor and gain
    // range that check compares against, with Stage::none marking documents tied to no single
    // stage.
    enum class Kind { lstm, film, curves, expansion, filters, object, font };
    enum class Stage { none, tube, transformerA, transformerB };

    // One row per embedded resource: the name passed to the lookup, its kind and stage, and, for
    // networks, the two sizes that fix every tensor shape checked below.
    struct DocumentCase
    {
        const char* resource;
        Kind kind;
        Stage stage;
        int size = 0;    // LSTM hidden size or FiLM channels
        int second = 0;  // LSTM input count or FiLM layers
    };

    // Lets GoogleTest print a failing parameter as its resource name.
    std::ostream& operator<< (std::ostream& os, const DocumentCase& c) { return os << c.resource; }

    // Each name must be unique and hold only letters, digits and underscores, because the
    // instantiation below uses it verbatim as the test name.
    const DocumentCase documentCases[] = {
        { "default_model_json", Kind::lstm, Stage::none, 32, 1 },
        { "model_tube_R_lstm_sd_json", Kind::lstm, Stage::tube, 32, 2 },
        { "model_trans_A_lstm_sd_json", Kind::lstm, Stage::transformerA, 32, 2 },
        { "model_trans_B_lstm_sd_json", Kind::lstm, Stage::transformerB, 32, 2 },
        { "model_tube_R_lstm_sd_64_json", Kind::lstm, Stage::tube, 64, 2 },
        { "model_trans_A_lstm_sd_64_json", Kind::lstm, Stage::transformerA, 64, 2 },
        { "model_trans_B_lstm_sd_64_json", Kind::lstm, Stage::transformerB, 64, 2 },
        { "model_tube_R_lstm_sd_96_json", Kind::lstm, Stage::tube, 96, 2 },
        { "model_trans_A_lstm_sd_96_json", Kind::lstm, Stage::transformerA, 96, 2 },
        { "model_trans_B_lstm_sd_96_json", Kind::lstm, Stage::transformerB, 96, 2 },
        { "film_tube_R_json", Kind::film, Stage::tube, 16, 10 },
        { "film_trans_A_json", Kind::film, Stage::transformerA, 16, 10 },
        { "film_trans_B_json", Kind::film, Stage::transformerB, 16, 10 },
        { "film_tube_R_plus_json", Kind::film, Stage::tube, 24, 20 },
        { "film_trans_A_plus_json", Kind::film, Stage::transformerA, 24, 20 },
        { "film_trans_B_plus_json", Kind::film, Stage::transformerB, 24, 20 },
        { "film_tube_R_10L8ch_json", Kind::film, Stage::tube, 8, 10 },
        { "film_trans_A_10L8ch_json", Kind::film, Stage::transformerA, 8, 10 },
        { "film_trans_B_10L8ch_json", Kind::film, Stage::transformerB, 8, 10 },
        { "static_curves_tube_R_json", Kind::curves, Stage::tube },
        { "static_curves_trans_A_json", Kind::curves, Stage::transformerA },
        { "static_curves_trans_B_json", Kind::curves, Stage::transformerB },
        { "expansion_diff_hardware_json", Kind::expansion, Stage::none },
        { "filter_coefficients_json", Kind::filters, Stage::none },
        { "clipper_params_json", Kind::object, Stage::none },
        { "PlayRegular_ttf", Kind::font, Stage::none },
        { "PlayBold_ttf", Kind::font, Stage::none },
        { "IBMPlexSansJPRegular_ttf", Kind::font, Stage::none },
        { "IBMPlexSansJPBold_ttf", Kind::font, Stage::none },
    };

    // The exact norm factor each stage's documents must carry. The checks compare with EXPECT_EQ
    // after rounding the document value to float, so any change to a document's constant fails.
    // Stage::none falls through to 1.0.
    float normFactorOf (Stage s)
    {
        switch (s)
        {
            case Stage::tube: return 0.7943282127380371f;
            case Stage::transformerA: return 1.0221350193023682f;
            case Stage::transformerB: return 1.3460643291473389f;
            case Stage::none: break;
        }
        return 1.0f;
    }

    // The dB gains of the stored curves, in the order the curve document must list them. The tube
    // has nine points and each transformer half ten, and the steps are uneven.
    std::vector<double> gainGridOf (Stage s)
    {
        if (s == Stage::tube)
            return { -22, -16, -10, -4, 0, 4, 10, 16, 22 };
        return { -24, -18, -12, -6, 0, 4, 10, 16, 20, 24 };
    }

    // The ends of each stage's gain range match the first and last grid points, so normalised
    // gains run from exactly 0 to exactly 1.
    double gainMinOf (Stage s) { return s == Stage::tube ? -22.0 : -24.0; }
    double gainMaxOf (Stage s) { return s == Stage::tube ? 22.0 : 24.0; }

    // The nested array's dimensions; nothing when it is ragged or holds anything but numbers.
    std::optional<std::vector<size_t>> shapeOf (const json& v)
    {
        if (v.is_number() && ! v.is_boolean())
            return std::vector<size_t> {};
        // An empty array has no front element to recurse into and counts as malformed, as do
        // strings, null, booleans and objects.
        if (! v.is_array() || v.empty())
            return std::nullopt;
        // The first element's shape is the reference, and every element must reproduce it exactly,
        // so [[1,2],[3]] is ragged and gives nothing.
        const auto inner = shapeOf (v.front());
        if (! inner)
            return std::nullopt;
        for (const auto& e : v)
            if (shapeOf (e) != inner)
                return std::nullopt;
        // Prepends this level's length: [[1,2],[3,4],[5,6]] yields {3, 2}, and a bare number
        // yields {}.
        std::vector<size_t> shape { v.size() };
        shape.insert (shape.end(), inner->begin(), inner->end());
        return shape;
    }

    // True only when every leaf is a finite number. A string or null anywhere fails, while an
    // empty array passes and is left for shapeOf to reject.
    bool allFinite (const json& v)
    {
        if (v.is_array())
        {
            for (const auto& e : v)
                if (! allFinite (e))
                    return false;
            return true;
        }
        return v.is_number() && std::isfinite (v.get<double>());
    }

    // SCOPED_TRACE tags failures with the key. The ASSERT returns only from this helper, so a
    // missing key is reported and the caller goes on checking the other tensors.
    void expectTensor (const json& doc, const std::string& key, std::vector<size_t> shape)
    {
        SCOPED_TRACE (key);
        ASSERT_TRUE (doc.contains (key));
        EXPECT_EQ (shapeOf (doc.at (key)), std::optional<std::vector<size_t>> (shape));
        EXPECT_TRUE (allFinite (doc.at (key)));
    }

    // Flattens a one-dimensional numeric array to floats. nlohmann throws on a non-number element,
    // and GoogleTest reports that as a test failure.
    std::vector<float> floats (const json& v)
    {
        std::vector<float> out;
        for (const auto& e : v)
            out.push_back (e.get<float>());
        return out;
    }

    // The value the curve tables give at x, interpolated between grid points as the table does.
    float curveAt (const std::vector<float>& c, float x)
    {
        const auto n = static_cast<int> (c.size());
        // Maps x in [-1, 1] onto table positions 0 to n-1 and clamps values outside to the ends.
        // With n = 2048 and x = 0, p = 0.5 * 2047 = 1023.5, so i0 = 1023, i1 = 1024 and f = 0.5:
        // the mean of the two middle entries.
        const float p = std::fmin (std::fmax ((x + 1.0f) * 0.5f * static_cast<float> (n - 1), 0.0f),
                                   static_cast<float> (n - 1));
        const int i0 = static_cast<int> (p);
        // At x = 1, p is exactly n - 1; clamping i1 keeps the read inside the table.
        const int i1 = std::min (n - 1, i0 + 1);
        const float f = p - static_cast<float> (i0);
        return (1.0f - f) * c[(size_t) i0] + f * c[(size_t) i1];
    }

    void checkLstm (const json& doc, const DocumentCase& c)
    {
        // The four LSTM gates are stacked in the first dimension. A hidden-32, two-input network
        // therefore needs weight_ih of {128, 2}, weight_hh of {128, 32} and both biases of {128}.
        const size_t h = (size_t) c.size, in = (size_t) c.second;
        expectTensor (doc, "lstm.weight_ih_l0", { 4 * h, in });
        expectTensor (doc, "lstm.weight_hh_l0", { 4 * h, h });
        expectTensor (doc, "lstm.bias_ih_l0", { 4 * h });
        expectTensor (doc, "lstm.bias_hh_l0", { 4 * h });
        expectTensor (doc, "linear.weight", { 1, h });
        expectTensor (doc, "linear.bias", { 1 });

        ASSERT_TRUE (doc.contains ("__metadata__") && doc.at ("__metadata__").is_object());
        const auto& meta = doc.at ("__metadata__");
        if (c.stage == Stage::none)
        {
            // the fallback network: no norm factor, no residual flag, so the loader uses 1.0 / false
            EXPECT_FALSE (meta.contains ("norm_factor"));
            EXPECT_FALSE (meta.contains ("residual"));
            // value() gives 0 for a missing key, so an absent input_size or hidden_size also
            // fails.
            EXPECT_EQ (meta.value ("input_size", 0), 1);
            EXPECT_EQ (meta.value ("hidden_size", 0), 32);
            return;
        }
        // Every stage network must carry all four constants; at() throws when one is missing,
        // which fails the test.
        EXPECT_EQ (meta.at ("norm_factor").get<float>(), normFactorOf (c.stage));
        ASSERT_TRUE (meta.at ("residual").is_boolean());  // a number 1 would not count
        EXPECT_TRUE (meta.at ("residual").get<bool>());
        EXPECT_EQ (meta.at ("gain_min_db").get<float>(), (float) gainMinOf (c.stage));
        EXPECT_EQ (meta.at ("gain_max_db").get<float>(), (float) gainMaxOf (c.stage));
    }

    void checkFilm (const json& doc, const DocumentCase& c)
    {
        // Layer 0 reads the two input channels and every later layer the ch channels of the one
        // before, all with kernel width 3. For the 16x10 set, conv0.weight is {16, 2, 3} and
        // conv9.weight {16, 16, 3}.
        const size_t ch = (size_t) c.size, layers = (size_t) c.second;
        for (size_t l = 0; l < layers; ++l)
        {
            expectTensor (doc, "conv" + std::to_string (l) + ".weight", { ch, l == 0 ? 2 : ch, 3 });
            expectTensor (doc, "conv" + std::to_string (l) + ".bias", { ch });
        }
        // A layer beyond the expected count must not exist either.
        EXPECT_FALSE (doc.contains ("conv" + std::to_string (layers) + ".weight"));
        expectTensor (doc, "res_proj.weight", { ch, 2, 1 });
        expectTensor (doc, "res_proj.bias", { ch });
        // Two values per channel per layer: 2 * 10 * 16 = 320 rows for the 16x10 set and 2 * 20 *
        // 24 = 960 for the 24x20.
        expectTensor (doc, "film.weight", { 2 * layers * ch, 1 });
        expectTensor (doc, "film.bias", { 2 * layers * ch });
        expectTensor (doc, "linear.weight", { 1, ch });
        expectTensor (doc, "linear.bias", { 1 });

        ASSERT_TRUE (doc.contains ("__metadata__") && doc.at ("__metadata__").is_object());
        const auto& meta = doc.at ("__metadata__");
        // An integer type is required, so 10.0 in place of 10 fails.
        ASSERT_TRUE (meta.at ("num_layers").is_number_integer());
        EXPECT_EQ (meta.at ("num_layers").get<int>(), c.second);
        EXPECT_EQ (meta.at ("norm_factor").get<float>(), normFactorOf (c.stage));
        EXPECT_EQ (meta.at ("gain_min_db").get<float>(), (float) gainMinOf (c.stage));
        EXPECT_EQ (meta.at ("gain_max_db").get<float>(), (float) gainMaxOf (c.stage));
    }

    void checkCurves (const json& doc, const DocumentCase& c)
    {
        // An ASSERT, because every length check below assumes 2048-entry tables.
        ASSERT_EQ (doc.value ("table_size", 0), 2048);
        EXPECT_EQ (doc.at ("norm_factor").get<float>(), normFactorOf (c.stage));
        const auto& curves = doc.at ("curves");
        const auto grid = gainGridOf (c.stage);
        // The counts must match before curves[k] and grid[k] are paired.
        ASSERT_EQ (curves.size(), grid.size());

        // Starting below zero lets the first gain, which must be 0, pass the strictly increasing
        // check.
        float previousGain = -1.0f;
        for (size_t k = 0; k < curves.size(); ++k)
        {
            SCOPED_TRACE ("curve " + std::to_string (k));
            const auto& e = curves[k];
            const float g = e.at ("gain_norm").get<float>();
            // The grid gain's position within the stage's range. For the tube, 0 dB gives (0 + 22)
            // / 44 = 0.5; for a transformer half, 20 dB gives 44 / 48.
            const double expected = (grid[k] - gainMinOf (c.stage)) / (gainMaxOf (c.stage) - gainMinOf (c.stage));
            EXPECT_EQ (g, (float) expected);
            EXPECT_EQ (e.at ("gain_db").get<float>(), (float) grid[k]);
            EXPECT_GT (g, previousGain);
            previousGain = g;

            expectTensor (e, "curve", { 2048 });
            expectTensor (e, "curve_f1", { 2048 });
            const auto curve = floats (e.at ("curve"));
            const auto f1 = floats (e.at ("curve_f1"));
            ASSERT_EQ (curve.size(), 2048u);
            ASSERT_EQ (f1.size(), 2048u);

            // integral over u = (x + 1) / 2 from 0, trapezoidal, rebuilt from the stored curve
            EXPECT_EQ (f1[0], 0.0f);
            double integral = 0.0;
            double worst = 0.0;
            // Each trapezoid spans du = 1 / 2047. The running sum is compared with every stored
            // entry, and the largest absolute gap must stay within 1e-6.
            for (size_t i = 1; i < curve.size(); ++i)
            {
                integral += 0.5 * ((double) curve[i - 1] + (double) curve[i]) / (double) (curve.size() - 1);
                worst = std::fmax (worst, std::fabs (integral - (double) f1[i]));
            }
            EXPECT_LE (worst, 1e-6);
            EXPECT_NEAR (curveAt (curve, 0.0f), 0.0f, 1e-5f);  // silence stays silent
        }
        // The first and last curves must sit exactly at the ends of the normalised range.
        EXPECT_EQ (curves.front().at ("gain_norm").get<float>(), 0.0f);
        EXPECT_EQ (curves.back().at ("gain_norm").get<float>(), 1.0f);
    }

    void checkFilters (const json& doc)
    {
        // The expected cut-off and Q of each filter. Both sides are float, so the document's
        // doubles must round to these same floats.
        struct Fit { const char* key; float fc, q; };
        const Fit fits[] = { { "tube_lpf", 37951.57223428862f, 1.1986276677578838f },
                             { "xfmr_hpf", 5.0f, 1.2549249999999987f },
                             { "tube_hpf", 5.46875f, 1.222336718749999f } };
        for (const auto& f : fits)
        {
            SCOPED_TRACE (f.key);
            // A missing or non-object entry ends the filter checks, since the ASSERT returns from
            // checkFilters.
            ASSERT_TRUE (doc.contains (f.key) && doc.at (f.key).is_object());
            EXPECT_EQ (doc.at (f.key).at ("fc").get<float>(), f.fc);
            EXPECT_EQ (doc.at (f.key).at ("Q").get<float>(), f.q);
        }
    }

    class EmbeddedDocument : public ::testing::TestWithParam<DocumentCase> {};

    TEST_P (EmbeddedDocument, HasTheShapeAndConstantsItsReaderExpects)
    {
        const auto& c = GetParam();
        int size = 0;
        const char* data = BinaryData::getNamedResource (c.resource, size);
        // Stops on a resource that is missing or too short for the four-byte signature read below.
        ASSERT_NE (data, nullptr);
        ASSERT_GT (size, 4);

        if (c.kind == Kind::font)
        {
            // The sfnt version 0x00010000 that opens a TrueType file.
            const unsigned char trueType[] = { 0x00, 0x01, 0x00, 0x00 };
            EXPECT_EQ (std::memcmp (data, trueType, 4), 0);
            return;
        }

        json doc;
        // The resource is parsed by pointer range rather than as a terminated string. Exceptions
        // are on, so a syntax error fails the ASSERT, and comments are not accepted.
        ASSERT_NO_THROW (doc = json::parse (data, data + size, nullptr, true, false));
        ASSERT_TRUE (doc.is_object());

        switch (c.kind)
        {
            case Kind::lstm: checkLstm (doc, c); break;
            case Kind::film: checkFilm (doc, c); break;
            case Kind::curves: checkCurves (doc, c); break;
            case Kind::expansion:
                // read only when a diff_curve sits beside it
                expectTensor (doc, "diff_curve", { 2048 });
                EXPECT_EQ (doc.at ("norm_factor_R").get<float>(), 0.7251815795898438f);
                break;
            case Kind::filters: checkFilters (doc); break;
            // The clipper document needs no check beyond parsing as an object; fonts have already
            // returned above.
            case Kind::object:
            case Kind::font: break;
        }
    }

    // The name lambda turns each row into its resource name, so a failure reads, for example, as
    // AllResources/EmbeddedDocument.HasTheShapeAndConstantsItsReaderExpects/film_trans_A_json.
    INSTANTIATE_TEST_SUITE_P (AllResources, EmbeddedDocument, ::testing::ValuesIn (documentCases),
                              [] (const auto& instance) { return std::string (instance.param.resource); });
}
