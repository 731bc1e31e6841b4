// Particle colour values: the modes and their 8-bit mixes, the four-lane gradient evaluation against
// the math library's own, the fast lookup forms, and the stored form through every transfer kind,
// including the older 32-bit colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Modules/ParticleSystem/Curves/GradientEvaluation.h"
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/MathServices.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Utilities/LayerRegistry.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    // Lanes whose colour must be opaque white in all four channels are compared against this,
    // whether they come from the default value, from a fixed key or from a default gradient.
    const ColorRGBA32 kGradientTestWhite(255, 255, 255, 255);

    // Replaces both key sets and the mode together, so a test never mixes its own keys with the
    // mode the gradient had before. Leaving out the mode argument gives a blend gradient.
    void GradientTestSetKeys(Gradient& gradient, std::initializer_list<GradientColorKey> colors,
                             std::initializer_list<GradientAlphaKey> alphas, int mode = kGradientModeBlend)
    {
        gradient.SetColorKeys(colors.begin(), unsigned(colors.size()));
        gradient.SetAlphaKeys(alphas.begin(), unsigned(alphas.size()));
        gradient.SetMode(mode);
    }

    // Compares channel by channel instead of whole colours, so a failure names the channel, the
    // lane and the case given in `what`.
    void GradientTestExpectLanes(const ColorRGBA32 expected[4], const ColorRGBA32 actual[4], const char* what)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_EQ(expected[lane].r, actual[lane].r) << what << " lane " << lane;
            EXPECT_EQ(expected[lane].g, actual[lane].g) << what << " lane " << lane;
            EXPECT_EQ(expected[lane].b, actual[lane].b) << what << " lane " << lane;
            EXPECT_EQ(expected[lane].a, actual[lane].a) << what << " lane " << lane;
        }
    }

    void GradientTestExpectSame(const Gradient& e, const Gradient& a)
    {
        EXPECT_EQ(e.GetMode(), a.GetMode());
        // These asserts leave only this helper, not the calling test. When the key counts differ,
        // the slot loop is skipped and the caller continues with its next check.
        ASSERT_EQ(e.GetNumColorKeys(), a.GetNumColorKeys());
        ASSERT_EQ(e.GetNumAlphaKeys(), a.GetNumAlphaKeys());
        // Runs over all kMaxNumKeys slots and not just the used ones, so a copy or a transfer must
        // also preserve the contents of slots beyond the key counts.
        for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
        {
            EXPECT_TRUE(e.GetKey(i) == a.GetKey(i)) << i;
            EXPECT_EQ(e.GetColorKeyTime(i), a.GetColorKeyTime(i)) << i;
            EXPECT_EQ(e.GetAlphaKeyTime(i), a.GetAlphaKeyTime(i)) << i;
        }
    }

    // Takes its reference from a freshly constructed Gradient, so the check follows the
    // constructor's key values and times. Only the count of two colour and two alpha keys is fixed
    // here, and slots past those two are not looked at.
    bool GradientTestIsDefault(const Gradient& g)
    {
        const Gradient fresh;
        if (g.GetMode() != fresh.GetMode() || g.GetNumColorKeys() != 2 || g.GetNumAlphaKeys() != 2)
            return false;
        for (int i = 0; i < 2; ++i)
            if (!(g.GetKey(i) == fresh.GetKey(i)) || g.GetColorKeyTime(i) != fresh.GetColorKeyTime(i) ||
                g.GetAlphaKeyTime(i) != fresh.GetAlphaKeyTime(i))
                return false;
        return true;
    }

    // A gradient of random keys (times may repeat), in a random mode.
    Gradient GradientTestRandom(std::mt19937& rng)
    {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // The upper bound is included, so counts run from 2 to 8 and can fill the two arrays of
        // eight exactly. Colour and alpha counts are drawn separately and usually differ.
        std::uniform_int_distribution<int> keyCount(2, 8);
        GradientColorKey colors[8];
        GradientAlphaKey alphas[8];
        const int colorCount = keyCount(rng);
        const int alphaCount = keyCount(rng);
        // About 15 percent of the keys after the first repeat the time of the key before them,
        // which gives zero-length spans. The `i > 0` test keeps the first key from reading slot
        // -1. Times are drawn in no order, and nothing forces a key at 0 or 1.
        for (int i = 0; i < colorCount; ++i)
            colors[i] = { ColorRGBAf(unit(rng), unit(rng), unit(rng), 1.0f), unit(rng) < 0.15f && i > 0 ? colors[i - 1].time : unit(rng) };
        for (int i = 0; i < alphaCount; ++i)
            alphas[i] = { unit(rng), unit(rng) < 0.15f && i > 0 ? alphas[i - 1].time : unit(rng) };
        Gradient gradient;
        gradient.SetColorKeys(colors, unsigned(colorCount));
        gradient.SetAlphaKeys(alphas, unsigned(alphaCount));
        gradient.SetMode(unit(rng) < 0.5f ? kGradientModeBlend : kGradientModeFixed);
        return gradient;
    }

    // Lane i's expected colour of mode 2 or 3 from the two ends and the random value.
    ColorRGBA32 GradientTestMix(const ColorRGBA32& lo, const ColorRGBA32& hi, float r)
    {
        // The random value becomes a whole weight by truncation, so r must lie in 0..1 to give
        // 0..255. For example 0.5 gives 127, and 0.0039 gives 0 because 0.9945 is cut off.
        const int w = int(r * 255.0f);
        // The weight runs to 255 but the divisor is 256, so r = 1 stops just short of the far end:
        // from 0 to 255 it gives floor(65153 / 256) = 254. Dividing as double and then flooring
        // matters for falling channels: from 255 to 0 the step is floor(-253.5) = -254, leaving 1,
        // where integer division would cut to -253 and leave 2.
        auto mix = [w](int a, int b) { return uint8_t((a + int(std::floor(((b - a) * w + 128) / 256.0))) & 0xFF); };
        return ColorRGBA32(mix(lo.r, hi.r), mix(lo.g, hi.g), mix(lo.b, hi.b), mix(lo.a, hi.a));
    }

    // Times and random values, including the time 2.0 outside the range, must have no effect in
    // colour mode. The null gradient pointers show that a fresh value in this mode carries no
    // gradient blocks.
    TEST(MinMaxGradient, TheDefaultIsOpaqueWhiteWithoutGradients)
    {
        MinMaxGradient value(kMemParticles);
        EXPECT_EQ(kMinMaxGradientColor, value.GetMode());
        EXPECT_EQ(nullptr, value.GetMaxGradient());
        EXPECT_EQ(nullptr, value.GetMinGradient());
        const float t[4] = { 0.0f, 0.3f, 1.0f, 2.0f };
        const float r[4] = { 0.0f, 0.5f, 1.0f, 0.25f };
        ColorRGBA32 out[4];
        value.Evaluate4(t, r, out);
        const ColorRGBA32 white[4] = { kGradientTestWhite, kGradientTestWhite, kGradientTestWhite, kGradientTestWhite };
        GradientTestExpectLanes(white, out, "default");
    }

    TEST(MinMaxGradient, ModesGiveTheirColours)
    {
        // One table row: a mode, four times, four random values and the colour each lane must
        // give. Every row is evaluated on a newly built value, so no state passes from row to row.
        struct Case
        {
            const char* what;
            int mode;
            float t[4];
            float r[4];
            ColorRGBA32 expected[4];
        };
        // Max gradient: red at 0 to blue at 1 (blend); min gradient: fixed keys black at 0, grey at
        // 32767, white at 65535.
        const ColorRGBA32 red(255, 0, 0), blue(0, 0, 255), black(0, 0, 0);
        // Halfway between red and blue each channel is 127.5, which rounds up to 128.
        const ColorRGBA32 purple(128, 0, 128);
        // In the two-gradients row, time 0.5 is 32767.5 on the key scale, just past the grey key
        // at 32767, so the fixed min gradient already gives white. Lane 1 then mixes white towards
        // purple with weight 255 and gets (128, 1, 128). In the last row r takes the place of the
        // time and is clamped like one, so -3 gives the first key, red.
        const Case cases[] = {
            { "colour", 0, { 0, 0.5f, 1, 3 }, { 0, 0.5f, 1, 0 }, { blue, blue, blue, blue } },
            { "gradient blend, times outside 0..1 clamp", 1, { 0.5f, -1.0f, 2.0f, 1.0f }, { 0, 0, 0, 0 }, { purple, red, blue, blue } },
            { "two colours: r 0, 0.5, 1 and one just below 1/255", 2, { 0, 0, 0, 0 }, { 0.0f, 0.5f, 1.0f, 0.0039f },
              { ColorRGBA32(0, 0, 0, 255), ColorRGBA32(0, 0, 127, 255), ColorRGBA32(0, 0, 254, 255), ColorRGBA32(0, 0, 0, 255) } },
            { "two gradients", 3, { 0.5f, 0.5f, 0.0f, 1.0f }, { 0.0f, 1.0f, 0.5f, 0.5f },
              { kGradientTestWhite, GradientTestMix(kGradientTestWhite, purple, 1.0f), GradientTestMix(black, red, 0.5f),
                GradientTestMix(kGradientTestWhite, blue, 0.5f) } },
            { "random colour from the max gradient at r", 4, { 0.5f, 0.5f, 0.5f, 0.5f }, { 0.0f, 0.5f, 1.0f, -3.0f }, { red, purple, blue, red } },
        };
        for (const Case& c : cases)
        {
            MinMaxGradient value(kMemParticles);
            value.SetMode(c.mode);
            // Black and blue differ from each other, so the colour row's all-blue result proves
            // that mode 0 returns maxColor and ignores minColor.
            value.minColor = ColorRGBAf(0, 0, 0, 1);
            value.maxColor = ColorRGBAf(0, 0, 1, 1);
            // Holds for modes 1, 3 and 4, the ones that read the max gradient. The colour modes
            // are left without keys, since their result must come from the two colours alone.
            if (c.mode != kMinMaxGradientColor && c.mode != kMinMaxGradientTwoColors)
                GradientTestSetKeys(value.GetOrCreateMaxGradient(), { { ColorRGBAf(1, 0, 0), 0 }, { ColorRGBAf(0, 0, 1), 1 } }, { { 1, 0 }, { 1, 1 } });
            if (c.mode == kMinMaxGradientTwoGradients)
                GradientTestSetKeys(value.GetOrCreateMinGradient(),
                                    { { ColorRGBAf(0, 0, 0), 0 }, { ColorRGBAf(0.5f, 0.5f, 0.5f), 32767 / 65535.0f }, { ColorRGBAf(1, 1, 1), 1 } },
                                    { { 1, 0 }, { 1, 1 } }, kGradientModeFixed);
            ColorRGBA32 out[4];
            value.Evaluate4(c.t, c.r, out);
            GradientTestExpectLanes(c.expected, out, c.what);
            // The one-particle form agrees with lane 0.
            const ColorRGBA32 single = value.Evaluate(c.t[0], c.r[0]);
            EXPECT_TRUE(single == out[0]) << c.what;
        }
    }

    TEST(GradientEvaluation, BlendAndFixedFormsWalkTheKeysForFourLanes)
    {
        Gradient blend;
        // Colour keys span the whole range while alpha already reaches 1 at 0.5. The two key sets
        // therefore need separate walks: at 0.25 the colour is a quarter of the way along, but
        // alpha is halfway.
        GradientTestSetKeys(blend, { { ColorRGBAf(1, 0, 0), 0 }, { ColorRGBAf(0, 0, 1), 1 } }, { { 0.0f, 0 }, { 1.0f, 0.5f } });
        const float t[4] = { 0.5f, 0.25f, -2.0f, 7.0f };
        // The same lanes object is filled again by the fixed form further down, so the blend
        // checks must all come before that call.
        GradientLanes lanes;
        GradientEvaluate4Blend(blend, t, lanes);
        EXPECT_FLOAT_EQ(0.5f, lanes.r[0]);
        EXPECT_FLOAT_EQ(0.5f, lanes.b[0]);
        EXPECT_FLOAT_EQ(0.75f, lanes.r[1]);
        EXPECT_FLOAT_EQ(1.0f, lanes.r[2]);  // before the first key: the first key
        EXPECT_FLOAT_EQ(1.0f, lanes.b[3]);  // after the last key: the last key
        // Key times sit on a 0..65535 scale, where 0.5 falls between two whole steps at 32767.5.
        // The alpha ramp therefore ends a hair away from 0.5, and the alpha checks at 0.5 and 0.25
        // need a small tolerance. The colour keys at 0 and 1 have no such error.
        EXPECT_NEAR(1.0f, lanes.a[0], 1e-4f);  // alpha keys end at 0.5
        EXPECT_NEAR(0.5f, lanes.a[1], 1e-4f);
        EXPECT_FLOAT_EQ(0.0f, lanes.a[2]);
        ColorRGBA32 out[4];
        GradientEvaluate4BlendRGBA32(blend, t, out);
        EXPECT_TRUE(ColorRGBA32(128, 0, 128, 255) == out[0]);

        // Fixed: a time up to a key's time takes that key; 0.5 lies just after the key at 32767.
        Gradient fixed;
        GradientTestSetKeys(fixed, { { ColorRGBAf(1, 0, 0), 0 }, { ColorRGBAf(0, 1, 0), 32767 / 65535.0f }, { ColorRGBAf(0, 0, 1), 1 } },
                            { { 0.2f, 0 }, { 0.6f, 1 } }, kGradientModeFixed);
        // The four times cover a step just past a key, a point inside a span, a time exactly on
        // the first key and a time before it. The last two must both give the first key.
        const float ft[4] = { 0.5f, 0.25f, 0.0f, -1.0f };
        GradientEvaluate4Fixed(fixed, ft, lanes);
        // A fixed gradient returns stored key values without interpolating, so these comparisons
        // are exact. Alpha follows the same rule: 0.5 lies beyond the alpha key at 0 and takes the
        // one at 1, which is 0.6.
        EXPECT_EQ(1.0f, lanes.b[0]);
        EXPECT_EQ(1.0f, lanes.g[1]);
        EXPECT_EQ(1.0f, lanes.r[2]);
        EXPECT_EQ(1.0f, lanes.r[3]);
        EXPECT_EQ(0.6f, lanes.a[0]);
        EXPECT_EQ(0.2f, lanes.a[2]);

        // The installed form looks at the gradient's mode.
        ParticleGradientEvaluate4(fixed, ft, out);
        // The alpha of 0.6 becomes 0.6 * 255 = 153. Calling one function with the fixed gradient
        // and then with the blend one shows that the mode is read from the gradient on each call.
        EXPECT_TRUE(ColorRGBA32(0, 0, 255, 153) == out[0]);
        ParticleGradientEvaluate4(blend, t, out);
        EXPECT_TRUE(ColorRGBA32(128, 0, 128, 255) == out[0]);

        // Values outside 0..1 clamp to 0 and 255, and 0.5 rounds up to 128. NaN has to be turned
        // into 0 before the integer conversion, because converting NaN to an integer is undefined
        // in C++.
        EXPECT_TRUE(ColorRGBA32(0, 255, 128, 0) == ColorToRGBA32(ColorRGBAf(-1.0f, 2.0f, 0.5f, std::nanf(""))));
    }

    TEST(GradientEvaluation, TheInstalledEvaluationAgreesWithTheBuiltInOneWithinOnePerChannel)
    {
        // The module's layer installer puts it into the math service record.
        ScopedServices<MathServices, GetMathServices, InstallMathServices> scope{ MathServices() };
        // Records which match the library name but have no install function are passed over. The
        // flag separates a layer that was never registered from one that installed the wrong
        // function, which the pointer comparison below catches.
        bool installed = false;
        for (size_t i = 0; i < GetRegisteredLayerCount(); ++i)
        {
            const LayerRecord& record = GetRegisteredLayer(i);
            if (std::strcmp(record.library, "VeltoParticleSystem") == 0 && record.install != nullptr)
            {
                record.install();
                installed = true;
            }
        }
        EXPECT_TRUE(installed);
        // The function is fetched only after the installers ran, as the comparison is about what
        // they put into the service record.
        const GradientEvaluate4Function evaluate = GetGradientEvaluate4Function();
        EXPECT_EQ(&ParticleGradientEvaluate4, evaluate);

        // The fixed seed makes a failing gradient number reproducible with the same standard
        // library.
        std::mt19937 rng(102);
        // Reaches a quarter beyond both ends, so clamping before the first key and after the last
        // is compared as well.
        std::uniform_real_distribution<float> time(-0.25f, 1.25f);
        int worst = 0;
        for (int g = 0; g < 2000; ++g)
        {
            const Gradient gradient = GradientTestRandom(rng);
            // The round number picks both the lane that lands on a key and the key itself, so each
            // lane gets an exact key time once per gradient. The modulo keeps the index valid for
            // short gradients: with two colour keys, round 2 uses key 0 again.
            for (int round = 0; round < 4; ++round)
            {
                float t[4];
                for (int lane = 0; lane < 4; ++lane)
                {
                    // Some lanes exactly on a key time.
                    t[lane] = (lane == round) ? gradient.GetColorKeyTime(round % gradient.GetNumColorKeys()) / 65535.0f : time(rng);
                }
                ColorRGBA32 ours[4], builtIn[4];
                ParticleGradientEvaluate4(gradient, t, ours);
                GradientEvaluate4(gradient, t, builtIn);
                for (int lane = 0; lane < 4; ++lane)
                {
                    // Walks the four channels through a pointer to r, which relies on r, g, b and
                    // a being consecutive bytes in ColorRGBA32.
                    const uint8_t* a = &ours[lane].r;
                    const uint8_t* b = &builtIn[lane].r;
                    for (int c = 0; c < 4; ++c)
                    {
                        const int d = std::abs(int(a[c]) - int(b[c]));
                        worst = d > worst ? d : worst;
                        // A difference of one step is allowed, since the two evaluations may round
                        // differently. The first larger one ends the test, with the gradient,
                        // lane, channel and time needed to repeat it.
                        ASSERT_LE(d, 1) << "gradient " << g << " lane " << lane << " channel " << c << " time " << t[lane];
                    }
                }
            }
        }
        EXPECT_LE(worst, 1);
    }

    TEST(MinMaxGradient, EvaluatePicksTheFormByTheGradientsModes)
    {
        // Every combination of gradient modes in modes 1, 3 and 4 gives the mix of the gradients'
        // own evaluations.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int mode : { 1, 3, 4 })
        {
            for (int maxMode : { kGradientModeBlend, kGradientModeFixed })
            {
                for (int minMode : { kGradientModeBlend, kGradientModeFixed })
                {
                    MinMaxGradient value(kMemParticles);
                    value.SetMode(mode);
                    Gradient& maxGradient = value.GetOrCreateMaxGradient();
                    // The assignment brings along the random gradient's own mode, so the mode
                    // under test has to be set after it. In the opposite order the loop would no
                    // longer control which form is used.
                    maxGradient = GradientTestRandom(rng);
                    maxGradient.SetMode(maxMode);
                    // Creates the min block even in modes 1 and 4, which do not use it. Such a
                    // block may be fixed, yet IsMinGradientFixed must still answer false outside
                    // mode 3.
                    Gradient& minGradient = value.GetOrCreateMinGradient();
                    minGradient = GradientTestRandom(rng);
                    minGradient.SetMode(minMode);
                    // The gradients were changed through references after the value's mode was
                    // set, so these answers must reflect the gradients as they are now and not as
                    // they were at SetMode.
                    EXPECT_EQ(mode != 0 && maxMode == kGradientModeFixed, value.IsMaxGradientFixed());
                    EXPECT_EQ(mode == 3 && minMode == kGradientModeFixed, value.IsMinGradientFixed());

                    const float t[4] = { unit(rng), unit(rng), unit(rng), unit(rng) };
                    // The last two lanes pin r to 1 and 0: full weight and none for the mix of
                    // mode 3, and the two ends of the gradient when mode 4 uses r as the time.
                    const float r[4] = { unit(rng), unit(rng), 1.0f, 0.0f };
                    ColorRGBA32 out[4], lo[4], hi[4], expected[4];
                    value.Evaluate4(t, r, out);
                    ParticleGradientEvaluate4(minGradient, t, lo);
                    // Mode 4 looks the max gradient up at r, the others at t. The expected mix is
                    // then made from the rounded 8-bit results, so Evaluate4 must also mix after
                    // the conversion to bytes; mixing floats first could differ by a step.
                    ParticleGradientEvaluate4(maxGradient, mode == 4 ? r : t, hi);
                    for (int lane = 0; lane < 4; ++lane)
                        expected[lane] = mode == 3 ? GradientTestMix(lo[lane], hi[lane], r[lane]) : hi[lane];
                    GradientTestExpectLanes(expected, out, "mode");
                }
            }
        }
    }

    TEST(MinMaxGradient, GradientBlocksAppearWithTheirModesAndStay)
    {
        MinMaxGradient value(kMemParticles);
        // SetMode alone must create the max block here, and the min block appears only with the
        // two-gradients mode. Evaluation and the callers of the pointer getters depend on a block
        // being there for each gradient its mode needs.
        value.SetMode(kMinMaxGradientGradient);
        ASSERT_NE(nullptr, value.GetMaxGradient());
        EXPECT_EQ(nullptr, value.GetMinGradient());
        value.SetMode(kMinMaxGradientTwoGradients);
        ASSERT_NE(nullptr, value.GetMinGradient());
        GradientTestSetKeys(value.GetOrCreateMaxGradient(), { { ColorRGBAf(1, 0, 0), 0 }, { ColorRGBAf(0, 1, 0), 1 } }, { { 0.5f, 0 } });
        value.minColor = ColorRGBAf(0, 0, 0, 0);

        // A deep copy: changing the copy leaves the original alone.
        MinMaxGradient copy(value);
        ASSERT_NE(value.GetMaxGradient(), copy.GetMaxGradient());
        GradientTestExpectSame(*value.GetMaxGradient(), *copy.GetMaxGradient());
        copy.GetOrCreateMaxGradient().SetMode(kGradientModeFixed);
        EXPECT_EQ(kGradientModeBlend, value.GetMaxGradient()->GetMode());
        // The target starts in the default state without blocks, so assignment has to create them
        // as well as copy the mode, colours and keys.
        MinMaxGradient assigned(kMemParticles);
        assigned = value;
        EXPECT_EQ(kMinMaxGradientTwoGradients, assigned.GetMode());
        GradientTestExpectSame(*value.GetMaxGradient(), *assigned.GetMaxGradient());
        EXPECT_TRUE(assigned.minColor == ColorRGBAf(0, 0, 0, 0));

        // A colour mode keeps the blocks; Reset gives them the default gradient and white colours.
        const Gradient* block = value.GetMaxGradient();
        value.Reset(kMinMaxGradientColor);
        EXPECT_EQ(block, value.GetMaxGradient());
        EXPECT_TRUE(GradientTestIsDefault(*value.GetMaxGradient()));
        EXPECT_TRUE(GradientTestIsDefault(*value.GetMinGradient()));
        EXPECT_TRUE(value.minColor == ColorRGBAf(1, 1, 1, 1));

        // A mode beyond the table evaluates as the random colour and has its gradient.
        MinMaxGradient odd(kMemParticles);
        odd.SetMode(9);
        ASSERT_NE(nullptr, odd.GetMaxGradient());
        // White is what the default gradient gives at r = 0.5, so the result shows that the block
        // created for mode 9 holds default keys.
        EXPECT_TRUE(kGradientTestWhite == odd.Evaluate(0.5f, 0.5f));
    }

    TEST(MinMaxGradient, FastFormsAreBuiltForTheGradientsTheModeUses)
    {
        struct Case
        {
            int mode;
            bool first;
            bool second;
        };
        // The flags say whether the max gradient (entry 0) and the min gradient (entry 1) must be
        // packed for that mode. Mode 4 needs just the max gradient, like mode 1.
        const Case cases[] = { { 0, false, false }, { 1, true, false }, { 2, false, false }, { 3, true, true }, { 4, true, false } };
        for (const Case& c : cases)
        {
            MinMaxGradient value(kMemParticles);
            value.SetMode(3);  // both blocks exist in every case
            GradientTestSetKeys(value.GetOrCreateMaxGradient(), { { ColorRGBAf(1, 0, 0), 0 }, { ColorRGBAf(0, 0, 1), 0.5f } }, { { 1, 0 } });
            // Switching down from mode 3 keeps both blocks, so an empty entry shows that the mode
            // decides what is packed and not the mere presence of a block.
            value.SetMode(c.mode);
            PackedGradient buffer[2];
            value.BuildFastGradients(buffer);
            // Both counts are read whatever the mode, so an entry the mode does not use must end
            // up with count 0.
            EXPECT_EQ(c.first, buffer[0].count > 0) << c.mode;
            EXPECT_EQ(c.second, buffer[1].count > 0) << c.mode;
            if (c.first)
            {
                // Entries at 0, 0.5 and the end.
                ASSERT_GE(buffer[0].count, 3);
                EXPECT_NEAR(0.5f, buffer[0].times[1], 1e-4f);
                EXPECT_TRUE(ColorRGBA32(0, 0, 255, 255) == buffer[0].colors[1]);
            }
        }
    }

    // Gives every member a value unlike its default and creates both blocks whatever the mode. The
    // two gradients differ in mode, key count and times, so a transfer that swapped or dropped one
    // would show up.
    void GradientTestFill(MinMaxGradient& value, int mode)
    {
        value.SetMode(mode);
        value.minColor = ColorRGBAf(0.125f, 0.25f, 0.5f, 0.75f);
        value.maxColor = ColorRGBAf(0.9f, 0.1f, 0.2f, 0.3f);
        GradientTestSetKeys(value.GetOrCreateMaxGradient(),
                            { { ColorRGBAf(1, 0, 0), 0 }, { ColorRGBAf(0, 0.5f, 0), 0.25f }, { ColorRGBAf(0, 0, 1), 1 } },
                            { { 0.0f, 0 }, { 1.0f, 0.9f } }, kGradientModeFixed);
        GradientTestSetKeys(value.GetOrCreateMinGradient(), { { ColorRGBAf(0, 1, 1), 0.1f }, { ColorRGBAf(1, 1, 0), 0.8f } },
                            { { 0.3f, 0.2f }, { 0.7f, 0.6f } });
    }

    // Gradients are compared only where the mode uses them, because a read leaves the others out.
    // The asserts guard the actual value's pointers against null; the expected value must already
    // own the blocks its mode needs.
    void GradientTestExpectValues(const MinMaxGradient& e, const MinMaxGradient& a)
    {
        EXPECT_EQ(e.GetMode(), a.GetMode());
        EXPECT_TRUE(e.minColor == a.minColor);
        EXPECT_TRUE(e.maxColor == a.maxColor);
        const int mode = e.GetMode();
        if (mode == 1 || mode == 3 || mode == 4)
        {
            ASSERT_NE(nullptr, a.GetMaxGradient());
            GradientTestExpectSame(*e.GetMaxGradient(), *a.GetMaxGradient());
        }
        if (mode == 3)
        {
            ASSERT_NE(nullptr, a.GetMinGradient());
            GradientTestExpectSame(*e.GetMinGradient(), *a.GetMinGradient());
        }
    }

    TEST(MinMaxGradientTransfer, EveryModeRoundTripsThroughEveryKind)
    {
        for (int mode = 0; mode <= 4; ++mode)
        {
            MinMaxGradient value(kMemParticles);
            GradientTestFill(value, mode);

            // The tree is built anew for each mode and must come out the same, so the stored
            // layout cannot depend on the mode. The names are listed in stream order.
            TypeTree tree;
            GenerateTypeTreeOf(value, tree);
            EXPECT_STREQ("MinMaxGradient", tree.Root().Type());
            EXPECT_EQ(2, tree.Root().GetNode().m_Version);
            const char* const names[] = { "minMaxState", "minColor", "maxColor", "maxGradient", "minGradient" };
            const char* const types[] = { "UInt16", "ColorRGBA", "ColorRGBA", "Gradient", "Gradient" };
            ExpectTreeChildren(tree.Root(), names, types, 5);
            TypeTreeIterator state = tree.Root().FindChild("minMaxState");
            EXPECT_EQ(2, state.GetNode().m_ByteSize);
            // The align flag on the two-byte state stands for the two padding bytes that put the
            // first colour at offset 4.
            EXPECT_NE(0u, state.GetNode().m_MetaFlag & kMetaFlagAlignBytes);

            for (uint32_t flags : { 0u, uint32_t(kTransferSwapEndianess) })
            {
                // Every mode writes both gradients (the unused ones as placeholders): the state padded
                // to 4, two colours, two gradients.
                dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(value, flags);
                // Each colour takes 16 bytes and each gradient 168, so the total is 4 + 32 + 336 =
                // 372 bytes in either byte order.
                EXPECT_EQ(4 + 32 + 2 * 168u, bytes.size());
                MinMaxGradient streamed(kMemParticles);
                // The read must report every written byte as consumed, otherwise whatever follows
                // in a stream would be read from the wrong offset.
                EXPECT_EQ(int64_t(bytes.size()), gradienttest::ReadStreamed(streamed, bytes, flags));
                GradientTestExpectValues(value, streamed);

                MinMaxGradient safe(kMemParticles);
                gradienttest::SafeReadFrom(value, safe, flags);
                GradientTestExpectValues(value, safe);
                // A read creates exactly the blocks the mode uses.
                EXPECT_EQ(mode == 1 || mode == 3 || mode == 4, safe.GetMaxGradient() != nullptr) << mode;
                EXPECT_EQ(mode == 3, safe.GetMinGradient() != nullptr) << mode;
            }

            // The remapping pass holds no references and changes nothing.
            MinMaxGradient remapped(value);
            gradienttest::Remap(remapped);
            GradientTestExpectValues(value, remapped);
        }
    }

    TEST(MinMaxGradientTransfer, AColourModeWritesDefaultGradients)
    {
        MinMaxGradient value(kMemParticles);
        // Filling in mode 3 first leaves keys in both blocks that are clearly not the default. Had
        // the writer stored the blocks as they are, the checks at the end would find those keys.
        GradientTestFill(value, kMinMaxGradientTwoGradients);
        value.SetMode(kMinMaxGradientColor);  // the blocks stay, but mode 0 stores placeholders
        dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(value);
        // Read as mode 3, the written placeholders give default gradients.
        MinMaxGradient placeholderCheck(kMemParticles);
        placeholderCheck.SetMode(kMinMaxGradientTwoGradients);
        dynamic_array<uint8_t> threeBytes = bytes;
        // The state comes first in the stream with its low byte at offset 0 on a little-endian
        // platform, so changing that one byte turns mode 0 into mode 3. The assert confirms the
        // byte held the old mode before it is overwritten.
        ASSERT_EQ(kMinMaxGradientColor, threeBytes[0]);
        threeBytes[0] = kMinMaxGradientTwoGradients;
        gradienttest::ReadStreamed(placeholderCheck, threeBytes);
        EXPECT_TRUE(GradientTestIsDefault(*placeholderCheck.GetMaxGradient()));
        EXPECT_TRUE(GradientTestIsDefault(*placeholderCheck.GetMinGradient()));
    }

    // The older stored form: the colours as 32-bit colours.
    struct GradientTestVersion1
    {
        // State 2 is the two-colours mode, which uses both colours, so each converted colour
        // matters to the value that is read.
        uint16_t minMaxState = 2;
        ColorRGBA32 minColor = ColorRGBA32(255, 0, 0, 255);
        Gradient maxGradient;
        Gradient minGradient;
        // Steers the layout and is never transferred itself. When false, maxColor is missing from
        // both the type tree and the data.
        bool withMaxColor = false;
        // Chosen to convert to round fractions: 51 / 255 = 0.2 and 102 / 255 = 0.4. The zero alpha
        // differs from the white used when the colour is missing.
        ColorRGBA32 maxColor = ColorRGBA32(0, 51, 102, 0);

        // Carries the same type name as the current class, so that the data reads as an earlier
        // version of it and not as another type.
        static const char* GetTypeString() { return "MinMaxGradient"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The version number marks this data as older than the current version 2. The order of
            // the calls below is the stored order.
            transfer.SetVersion(1);
            transfer.Transfer(minMaxState, "minMaxState");
            transfer.Align();
            transfer.Transfer(minColor, "minColor");
            if (withMaxColor)
                transfer.Transfer(maxColor, "maxColor");
            transfer.TransferWithTypeString(maxGradient, "maxGradient", "Gradient");
            transfer.TransferWithTypeString(minGradient, "minGradient", "Gradient");
        }
    };

    TEST(MinMaxGradientTransfer, Version1ColoursAreThirtyTwoBitAndAMissingOneIsWhite)
    {
        for (bool withMaxColor : { false, true })
        {
            for (uint32_t flags : { 0u, uint32_t(kTransferSwapEndianess) })
            {
                GradientTestVersion1 old;
                old.withMaxColor = withMaxColor;
                TypeTree tree;
                GenerateTypeTreeOf(old, tree);
                // Makes sure the old colour really is stored as one integer. Without this, the
                // test could pass on colours stored as floats and never reach the conversion.
                ASSERT_STREQ("unsigned int", tree.Root().FindChild("minColor").Children().Type());

                MinMaxGradient value(kMemParticles);
                // A half-grey start value makes the missing case meaningful: finding white
                // afterwards proves that the read sets maxColor itself and does not leave the
                // earlier value in place.
                value.maxColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
                gradienttest::SafeReadFrom(old, value, flags);
                EXPECT_EQ(kMinMaxGradientTwoColors, value.GetMode());
                EXPECT_TRUE(value.minColor == ColorRGBAf(1, 0, 0, 1));
                const ColorRGBAf expectedMax = withMaxColor ? ColorRGBAf(0.0f, 0.2f, 0.4f, 0.0f) : ColorRGBAf(1, 1, 1, 1);
                EXPECT_TRUE(value.maxColor == expectedMax) << value.maxColor.r << " " << value.maxColor.g << " " << value.maxColor.b;
            }
        }
    }
}
