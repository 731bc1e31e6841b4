// The colour over lifetime and colour by speed modules: defaults, the stored form with the range
// clamp, the speed mapping, the batched 8-bit lookups and products against the single-particle
// product, the colour pass over whole groups of four, and the animation bindings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/Core/ParticleRecords.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/ParticleModules/ColorModules.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Serialize/SerializationFlags.h"

namespace
{
    // All four bytes are 255, so the word reads as opaque white in whatever order the channels lie
    // in it. As the neutral factor of the colour product, it lets a test read the gradient's own
    // colour straight from the result.
    constexpr uint32_t kColourWhite = 0xFFFFFFFFu;

    ColorRGBA32 ColourOf(uint32_t word)
    {
        // Copies the bytes instead of casting the pointer, which avoids aliasing trouble. Where
        // each channel ends up in the word depends on the layout of ColorRGBA32, so the tests
        // compare channels or build words with ColourWord rather than writing literals.
        ColorRGBA32 c;
        std::memcpy(&c, &word, sizeof(c));
        return c;
    }

    uint32_t ColourWord(const ColorRGBA32& c)
    {
        uint32_t word;
        std::memcpy(&word, &c, sizeof(word));
        return word;
    }

    // Keys from (time, grey level) pairs, alpha 1 throughout.
    void ColourSetGreyKeys(Gradient& gradient, std::initializer_list<std::pair<float, float>> keys, int mode = kGradientModeBlend)
    {
        // Holds as many keys as a gradient can take. The copy loop does not check the count, so
        // the list must not be longer than kMaxNumKeys.
        GradientColorKey colours[Gradient::kMaxNumKeys];
        unsigned n = 0;
        for (const auto& key : keys)
            colours[n++] = GradientColorKey{ColorRGBAf(key.second, key.second, key.second, 1.0f), key.first};
        // These pairs are (alpha, time), the value first, as in the colour keys above: alpha 1 at
        // both ends of the gradient.
        const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
        gradient.SetColorKeys(colours, n);
        gradient.SetAlphaKeys(alphas, 2);
        gradient.SetMode(mode);
    }

    // A store of particles with the given ages (percent) and speeds along x, white, seeds 1, 2, ...
    void ColourFill(ParticleStore& store, std::initializer_list<float> ages, std::initializer_list<float> speeds = {})
    {
        // Sets the particle count from the ages alone. The speeds are written by index afterwards,
        // so there may be fewer of them than ages, which leaves the remaining particles at rest,
        // but never more.
        store.Resize(ages.size());
        size_t i = 0;
        for (float age : ages)
        {
            store.ageFraction[i] = age;
            store.color[i] = kColourWhite;
            store.randomSeed[i] = uint32_t(i + 1);
            // Both velocities are cleared on all three axes, because a leftover component would
            // change the speed that the by-speed module sees.
            for (int axis = 0; axis < 3; ++axis)
            {
                store.velocity[axis][i] = 0.0f;
                store.animatedVelocity[axis][i] = 0.0f;
            }
            ++i;
        }
        i = 0;
        for (float speed : speeds)
        {
            // Half of it in the particle's own velocity, half in the animated one: the sum counts.
            store.velocity[0][i] = 0.5f * speed;
            store.animatedVelocity[0][i] = 0.5f * speed;
            ++i;
        }
    }

    // A seed whose random value for the offset, times 255 and truncated, is the weight.
    uint32_t ColourSeedOfWeight(uint32_t offset, int weight)
    {
        // Searches upwards from 0 with no upper limit, so the weight must be one that truncation
        // can yield, 0 to 255. Weight 255 needs a random value that reaches 1, while 0.998 × 255 =
        // 254.49 already gives 254.
        for (uint32_t seed = 0;; ++seed)
            if (int(ParticleRandom01(seed, offset) * 255.0f) == weight)
                return seed;
    }

    ParticleRecord ColourRecord(uint32_t color, float speed, float startLifetime, float remaining, uint32_t seed = 1)
    {
        ParticleRecord record;
        // Fields that are not set below stay zero, among them the other velocity components, so
        // the record's speed comes from velocity[0] alone.
        std::memset(&record, 0, sizeof(record));
        record.startColor = color;
        record.velocity[0] = speed;
        record.startLifetime = startLifetime;
        record.remainingLifetime = remaining;
        record.randomSeed = seed;
        return record;
    }
}

TEST(ColorModules, StartOffWithAWhiteGradientAndTheUnitRangeAndStoreTheirFields)
{
    ColorBySpeedModule module(kMemParticles);
    EXPECT_FALSE(module.enabled);
    EXPECT_EQ(kMinMaxGradientGradient, module.gradient.GetMode());
    ASSERT_NE(nullptr, module.gradient.GetMaxGradient());
    EXPECT_EQ(Vector2f(0.0f, 1.0f), module.range);
    ColorModule colour(kMemParticles);
    EXPECT_FALSE(colour.enabled);
    EXPECT_EQ(kMinMaxGradientGradient, colour.gradient.GetMode());
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), colour.gradient.Evaluate(0.5f, 0.0f));

    // The tree is generated while the gradient is still in its default mode, and is used further
    // down to read bytes written in two-colour mode. That works because the stored fields are the
    // same for both.
    TypeTree tree;
    GenerateTypeTreeOf(module, tree);
    const char* const names[] = {"enabled", "gradient", "range"};
    const char* const types[] = {"bool", "MinMaxGradient", "Vector2f"};
    ExpectTreeChildren(tree.Root(), names, types, 3);
    EXPECT_NE(0u, tree.Root().FindChild("range").GetNode().m_MetaFlag & kMetaFlagVectorValue);
    const char* const rangeNames[] = {"x", "y"};
    const char* const rangeTypes[] = {"float", "float"};
    ExpectTreeChildren(tree.Root().FindChild("range"), rangeNames, rangeTypes, 2);
    TypeTree colourTree;
    GenerateTypeTreeOf(colour, colourTree);
    // Reuses the first two names and types: the lifetime module stores the same leading fields and
    // has no range.
    ExpectTreeChildren(colourTree.Root(), names, types, 2);

    // Every kind keeps the fields; a negative stored range component reads as 0, and the writer's
    // own range is clamped after the bytes took it as it was.
    module.enabled = true;
    module.gradient.Reset(kMinMaxGradientTwoColors);
    module.gradient.minColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    // x is negative and y is valid, so one pass shows both that a bad component is clamped and
    // that a good one is kept. The other values differ from the defaults, so a read that did
    // nothing would be noticed.
    module.range = Vector2f(-3.0f, 2.5f);
    const dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(module);
    float storedX = 0.0f;
    // The range is two floats of 4 bytes each, so x begins 8 bytes before the end. Padding after
    // the range would shift it and make this read something else.
    std::memcpy(&storedX, bytes.data() + bytes.size() - 8, 4);
    EXPECT_EQ(-3.0f, storedX) << "the range is last, without padding after it";
    EXPECT_EQ(Vector2f(0.0f, 2.5f), module.range);
    ColorBySpeedModule streamed(kMemParticles);
    // The returned count must equal the whole buffer, which shows that reading consumes exactly
    // what writing produced.
    EXPECT_EQ(int64_t(bytes.size()), gradienttest::ReadStreamed(streamed, bytes));
    ColorBySpeedModule safe(kMemParticles);
    SafeReadStored(safe, tree, bytes);
    for (const ColorBySpeedModule* m : {&streamed, &safe})
    {
        EXPECT_TRUE(m->enabled);
        EXPECT_EQ(kMinMaxGradientTwoColors, m->gradient.GetMode());
        EXPECT_EQ(0.5f, m->gradient.minColor.g);
        EXPECT_EQ(Vector2f(0.0f, 2.5f), m->range);
    }
    // This time y is the negative one. The result (1, 0) also shows that each component is clamped
    // by itself and that a range with y below x is not reordered.
    module.range = Vector2f(1.0f, -0.5f);
    gradienttest::Remap(module);
    EXPECT_EQ(Vector2f(1.0f, 0.0f), module.range) << "the remapping pass clamps too";
}

TEST(ColorModules, SpeedRangesMapOntoGradientTimeLikeTheSingleParticleOperation)
{
    ColorBySpeedModule module(kMemParticles);
    ColourSetGreyKeys(module.gradient.GetOrCreateMaxGradient(), {{0.0f, 0.0f}, {1.0f, 1.0f}});
    const struct
    {
        // With x ≠ y, t = (speed − x) / (y − x), held as a scale and an offset. For (4, 2) the
        // scale is 1 / (2 − 4) = −0.5 and the offset 4 × 0.5 = 2, so speed 3 gives 2 − 1.5 = 0.5
        // and grey 127, as 127.5 is truncated.
        Vector2f range;
        float speed;
        int grey;  // 255 × t
    } cases[] = {
        {{0.0f, 1.0f}, 0.5f, 127},  // t 0.5
        {{0.0f, 1.0f}, 0.0f, 0},    // at rest: t = offset = 0
        {{0.0f, 1.0f}, 5.0f, 255},  // beyond the range
        {{2.0f, 2.0f}, 2.25f, 127}, // x = y: scale x, offset −x², t = 2 × (2.25 − 2)
        {{2.0f, 2.0f}, 3.0f, 255},  // t = 2, clamped
        {{0.0f, 0.0f}, 7.0f, 0},    // (0, 0): t = 0 for every speed
        {{4.0f, 2.0f}, 3.0f, 127},  // y < x: faster is earlier, t = 2 − 0.5 × 3
        {{4.0f, 2.0f}, 4.0f, 0},
        {{4.0f, 2.0f}, 0.0f, 255},  // at rest: t = offset = 2, clamped
        {{2.0f, 4.0f}, 0.0f, 0},    // at rest below the range
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "range (" << c.range.x << ", " << c.range.y << ") speed " << c.speed);
        module.range = c.range;
        ParticleStore store(kMemParticles);
        ColourFill(store, {0.0f}, {c.speed});
        // Four entries for a single particle, because the update writes whole groups of four.
        uint32_t colors[4] = {kColourWhite, kColourWhite, kColourWhite, kColourWhite};
        module.Update(store, colors);
        EXPECT_EQ(ColorRGBA32(uint8_t(c.grey), uint8_t(c.grey), uint8_t(c.grey), 255), ColourOf(colors[0]));
        uint32_t single = kColourWhite;
        // Start and remaining lifetime are equal, so the age is 0 and the speed alone decides the
        // result.
        module.UpdateSingle(ColourRecord(kColourWhite, c.speed, 1.0f, 1.0f), single);
        EXPECT_NEAR(c.grey, ColourOf(single).r, 1) << "the single operation may differ by one";
    }
}

TEST(ColorModules, BlendedAndFixedLookupsTakeTheKeysExactlyAndInterpolateInEightBitSteps)
{
    ColorModule module(kMemParticles);
    Gradient& gradient = module.gradient.GetOrCreateMaxGradient();
    const struct
    {
        // The age is a percentage, so 50 means gradient time 0.5. The literal 100.00001f rounds to
        // the next float above 100, the smallest possible overshoot.
        int mode;
        float age;
        int grey;
    } cases[] = {
        // Black to white: halfway gives 127; the last key at 1.0 is taken exactly, and so is a
        // particle a little past the end of its life.
        {kGradientModeBlend, 50.0f, 127},
        {kGradientModeBlend, 100.0f, 255},
        {kGradientModeBlend, 100.00001f, 255},
        {kGradientModeBlend, 0.0f, 0},
        // Stepped: the colour of the next key, the key time itself already the next one.
        {kGradientModeFixed, 10.0f, 255},
        {kGradientModeFixed, 0.0f, 255},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " age " << c.age);
        // Set again for each case, since the gradient is shared by all of them and the mode
        // changes.
        ColourSetGreyKeys(gradient, {{0.0f, 0.0f}, {1.0f, 1.0f}}, c.mode);
        ParticleStore store(kMemParticles);
        ColourFill(store, {c.age});
        uint32_t colors[4] = {kColourWhite, kColourWhite, kColourWhite, kColourWhite};
        module.Update(store, colors);
        EXPECT_EQ(c.grey, ColourOf(colors[0]).r);
        EXPECT_EQ(255, ColourOf(colors[0]).a);
    }

    // An inner key: a time on it takes its colour exactly; the fixed form steps between keys.
    ColourSetGreyKeys(gradient, {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}});
    // The age whose time is the inner key's stored (16-bit) time.
    const float keyTime = gradient.GetColorKeyTime(1) / Gradient::kTimeScale;
    // Multiplying by 100 and then by 0.01 need not give the same float back. The two loops
    // therefore move the age one float at a time, first up until its time is no longer below the
    // key, then down until it is no longer above it.
    float onKey = keyTime * 100.0f;
    while (onKey * 0.01f < keyTime)
        onKey = std::nextafter(onKey, 200.0f);
    while (onKey * 0.01f > keyTime)
        onKey = std::nextafter(onKey, 0.0f);
    // Neighbouring ages can step over the key time without hitting it. The test stops here in that
    // case, because the exact comparison below means nothing for a time merely close to the key.
    ASSERT_EQ(keyTime, onKey * 0.01f);
    ParticleStore store(kMemParticles);
    ColourFill(store, {onKey, 25.0f, 75.0f});
    uint32_t colors[4] = {kColourWhite, kColourWhite, kColourWhite, kColourWhite};
    module.Update(store, colors);
    EXPECT_EQ(255, ColourOf(colors[0]).r);
    // 25% is halfway up to the inner key and 75% halfway down from it, both 127.5 before rounding.
    // The tolerance of one covers the stored key time, which need not be exactly 0.5, and the
    // 8-bit interpolation.
    EXPECT_NEAR(127, ColourOf(colors[1]).r, 1);
    EXPECT_NEAR(128, ColourOf(colors[2]).r, 1);
    ColourSetGreyKeys(gradient, {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}}, kGradientModeFixed);
    // The update multiplies into the array, so the results of the blended run have to be cleared
    // to white first. Otherwise entry 1 would stay near 127 instead of reaching 255.
    std::fill(colors, colors + 4, kColourWhite);
    module.Update(store, colors);
    EXPECT_EQ(255, ColourOf(colors[1]).r) << "before the inner key: its colour";
    EXPECT_EQ(0, ColourOf(colors[2]).r) << "after it: the last key's";
}

TEST(ColorModules, TheBatchedProductRoundsWhileTheSingleOneTruncates)
{
    ColorModule module(kMemParticles);
    module.gradient.Reset(kMinMaxGradientColor);
    // As bytes the colour is (128, 192, 255, 0). The channels cover a middling factor, one where
    // the rounding shows, the neutral factor and zero.
    module.gradient.maxColor = ColorRGBAf(128.0f / 255.0f, 192.0f / 255.0f, 1.0f, 0.0f);
    const uint32_t particle = ColourWord(ColorRGBA32(255, 2, 77, 200));

    ParticleStore store(kMemParticles);
    ColourFill(store, {30.0f});
    // ColourFill left the stored colour white, so it is brought into line with the array handed to
    // the update.
    store.color[0] = particle;
    uint32_t colors[4] = {particle, particle, particle, particle};
    module.Update(store, colors);
    EXPECT_EQ(ColorRGBA32(128, 2, 77, 0), ColourOf(colors[0]));  // 2 × 192 / 255 = 1.5 → 2

    uint32_t single = particle;
    // Here the product is (a × (b + 1)) >> 8. The added 1 makes 255 an exact one, as 77 × 256 >> 8
    // = 77, while green gives 2 × 193 = 386, and 386 >> 8 = 1. Batched and single results can thus
    // differ by one, which is why other tests compare the single one with a tolerance.
    module.UpdateSingle(ColourRecord(particle, 0.0f, 2.0f, 1.0f), single);
    EXPECT_EQ(ColorRGBA32(128, 1, 77, 0), ColourOf(single));  // (255 × 129) >> 8, (2 × 193) >> 8

    // The single operation takes the record's normalised age, 0 for a start lifetime of 0.
    ColourSetGreyKeys(module.gradient.GetOrCreateMaxGradient(), {{0.0f, 0.0f}, {1.0f, 1.0f}});
    // Filling the max gradient does not select it: until the mode is switched back, the constant
    // colour set above would still be used.
    module.gradient.SetMode(kMinMaxGradientGradient);
    const struct
    {
        float start;
        float remaining;
        // Age is (start − remaining) / start, so 4 and 1 give 0.75 and 255 × 0.75 = 191.25, which
        // becomes 191. The last row has a start lifetime of 0, where that division has no result
        // and the age counts as 0.
        int grey;
    } ages[] = {{2.0f, 1.0f, 127}, {2.0f, 2.0f, 0}, {4.0f, 1.0f, 191}, {0.0f, 0.0f, 0}};
    for (const auto& a : ages)
    {
        uint32_t c = kColourWhite;
        module.UpdateSingle(ColourRecord(kColourWhite, 0.0f, a.start, a.remaining), c);
        EXPECT_NEAR(a.grey, ColourOf(c).r, 1) << a.start << " " << a.remaining;
    }
}

TEST(ColorModules, RandomMixesOfTwoColoursOrTwoGradientsNeverReachTheMaxColour)
{
    ColorModule module(kMemParticles);
    // These seeds give the two highest mix weights for this module's random offset, where a mix is
    // closest to the max colour.
    const uint32_t seedOfOne = ColourSeedOfWeight(ColorModule::kRandomOffset, 255);
    const uint32_t seedBelow = ColourSeedOfWeight(ColorModule::kRandomOffset, 254);
    for (int mode : {int(kMinMaxGradientTwoColors), int(kMinMaxGradientTwoGradients)})
    {
        // The max gradient below is always stepped, so this loop covers a pair of equal kinds and
        // a mixed pair. In two-colour mode the kind has no effect and the same check simply runs
        // twice.
        for (int minKind : {int(kGradientModeBlend), int(kGradientModeFixed)})
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " min gradient kind " << minKind);
            module.gradient.Reset(mode);
            // Only the min colour is set here. The expected values in two-colour mode rely on
            // Reset leaving the max colour white.
            module.gradient.minColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
            if (mode == kMinMaxGradientTwoGradients)
            {
                ColourSetGreyKeys(module.gradient.GetOrCreateMinGradient(), {{0.0f, 0.0f}, {1.0f, 0.0f}}, minKind);
                ColourSetGreyKeys(module.gradient.GetOrCreateMaxGradient(), {{0.0f, 1.0f}, {1.0f, 1.0f}}, kGradientModeFixed);
            }
            ParticleStore store(kMemParticles);
            // Both gradients are flat, so the ages do not influence the result and the weights
            // alone decide it.
            ColourFill(store, {20.0f, 60.0f});
            // Has to follow ColourFill, which numbers the seeds 1, 2 and so on.
            store.randomSeed[0] = seedOfOne;
            store.randomSeed[1] = seedBelow;
            uint32_t colors[4] = {kColourWhite, kColourWhite, kColourWhite, kColourWhite};
            module.Update(store, colors);
            // The expected values are those of a mix that divides the weight by 256: 255 × 255 /
            // 256 = 254.004 gives 254, and 255 × 254 / 256 = 253.008 gives 253. Alpha is 255 on
            // both sides, so there is nothing to mix and it stays 255.
            EXPECT_EQ(254, ColourOf(colors[0]).r);
            EXPECT_EQ(253, ColourOf(colors[1]).r);
            EXPECT_EQ(255, ColourOf(colors[0]).a);
        }
    }
}

TEST(ColorModules, TheColourPassFillsWholeGroupsAndAParticlesResultDoesNotDependOnItsGroup)
{
    ParticleModuleBlock modules(kMemParticles);
    modules.color.enabled = true;
    ColourSetGreyKeys(modules.color.gradient.GetOrCreateMaxGradient(), {{0.0f, 0.2f}, {0.3f, 1.0f}, {0.6f, 0.4f}, {1.0f, 0.0f}});
    modules.colorBySpeed.enabled = true;
    modules.colorBySpeed.gradient.Reset(kMinMaxGradientTwoGradients);
    ColourSetGreyKeys(modules.colorBySpeed.gradient.GetOrCreateMinGradient(), {{0.0f, 1.0f}, {1.0f, 0.5f}});
    ColourSetGreyKeys(modules.colorBySpeed.gradient.GetOrCreateMaxGradient(), {{0.0f, 0.3f}, {0.5f, 1.0f}, {1.0f, 0.6f}},
                      kGradientModeFixed);
    // With the speeds used below, t = (speed − 1) / 5 gives −0.2, 0.2, 0.7, 1.2 and 0.4, so the
    // group holds particles clamped at either end next to ones inside the range.
    modules.colorBySpeed.range = Vector2f(1.0f, 6.0f);

    const std::initializer_list<float> ages = {5.0f, 95.0f, 33.0f, 61.0f, 12.0f};
    const std::initializer_list<float> speeds = {0.0f, 2.0f, 4.5f, 7.0f, 3.0f};
    ParticleStore store(kMemParticles);
    ColourFill(store, ages, speeds);
    // One particle is tinted and translucent, so the comparison also covers the particle's own
    // colour, not just products with white.
    store.color[2] = ColourWord(ColorRGBA32(200, 100, 50, 128));
    const uint32_t kUnwritten = 0x01020304u;
    // Five particles round up to two groups of four, so the output needs eight entries. The marker
    // value shows which of them were written.
    uint32_t colors[8];
    std::fill(colors, colors + 8, kUnwritten);
    ParticleRenderColorOutput output;
    output.colors = colors;
    ComputeRenderColors(modules, store, output);
    EXPECT_EQ(store.color[4], ColourWord(ColorRGBA32(255, 255, 255, 255))) << "the store keeps its colours";
    for (size_t i = 5; i < 8; ++i)
        EXPECT_NE(kUnwritten, colors[i]) << "entry " << i << " belongs to the last group";

    // Each particle alone, in the first lane of its own group, comes out the same.
    for (size_t i = 0; i < 5; ++i)
    {
        ParticleStore alone(kMemParticles);
        // ColourFill makes this particle white with seed 1, so its real colour and seed are copied
        // in afterwards. Without the seed, the two-gradient module would mix with a different
        // weight.
        ColourFill(alone, {ages.begin()[i]}, {speeds.begin()[i]});
        alone.color[0] = store.color[i];
        alone.randomSeed[0] = store.randomSeed[i];
        // Starts at zero on purpose: the pass has to take its colours from the store, since a
        // product with the array's old contents would stay zero.
        uint32_t one[4] = {0, 0, 0, 0};
        ParticleRenderColorOutput single;
        single.colors = one;
        ComputeRenderColors(modules, alone, single);
        // Compares the whole word without tolerance, as both runs go through the same batched
        // calculation.
        EXPECT_EQ(colors[i], one[0]) << "particle " << i;
    }

    // Off, both leave the copied colours alone.
    modules.color.enabled = false;
    modules.colorBySpeed.enabled = false;
    // The array still holds the earlier products, so equality below means that the pass copies the
    // store's colours afresh on each call.
    ComputeRenderColors(modules, store, output);
    EXPECT_EQ(store.color[2], colors[2]);
    // Entry 7 lies beyond the last particle, yet the plain copy fills it with the same word as
    // particle 4's colour.
    EXPECT_EQ(store.color[4], colors[7]);
}

namespace
{
    class ColourBindingTest : public ParticleFixture
    {
    };
}

TEST_F(ColourBindingTest, BindingsServeTheSwitchTheChannelsAndTheClampedRange)
{
    const ColorModulePropertyBindings colourBindings;
    const ColorBySpeedModulePropertyBindings speedBindings;
    dynamic_array<PropertyBindingEntry> entries(kMemTempAlloc);
    colourBindings.AddBindings(entries);
    // One switch plus four channels for each of two colours makes 9. The speed module has the same
    // 9 and the two range components, and AddBindings appends to the list, hence 20.
    ASSERT_EQ(9u, entries.size());
    speedBindings.AddBindings(entries);
    ASSERT_EQ(20u, entries.size());
    const struct
    {
        // The speed module's entries begin at 9, so position 14 is its index 5: the switch, four
        // min channels, then the red of the max colour.
        size_t entry;
        const char* path;
    } samples[] = {
        {0, "ColorModule.enabled"},          {4, "ColorModule.gradient.minColor.a"},
        {8, "ColorModule.gradient.maxColor.a"}, {9, "ColorBySpeedModule.enabled"},
        {14, "ColorBySpeedModule.gradient.maxColor.r"}, {18, "ColorBySpeedModule.range.x"},
        {19, "ColorBySpeedModule.range.y"},
    };
    for (const auto& s : samples)
        EXPECT_EQ(ParticlePropertyKey(s.path), entries[s.entry].key) << s.path;
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(i == 0 || i == 9 ? ParticleBoolPropertyType() : ParticleFloatPropertyType(), entries[i].valueType) << i;
    // Indices count within a module and not along the shared list: entry 19 is 19 − 9 = 10.
    EXPECT_EQ(10u, entries[19].index);

    ParticleSystem* system = NewParticleSystem("Colour");
    const struct
    {
        const IParticleSystemModulePropertyBindings* bindings;
        uint32_t index;
        // A value very close to zero turns the switch off, while −0.5 turns it on, so the sign
        // does not matter. Colour channels are kept unclamped, even at 3.5 or −2, but a range
        // component below zero becomes 0. An index one past the end, 9 or 11, reads back 0 after
        // the write.
        float value;
        float readBack;
    } writes[] = {
        {&colourBindings, 0, 0.0005f, 0.0f}, {&colourBindings, 0, -0.5f, 1.0f}, {&colourBindings, 2, 3.5f, 3.5f},
        {&colourBindings, 8, -2.0f, -2.0f},  {&colourBindings, 9, 7.0f, 0.0f},  {&speedBindings, 0, 1.0f, 1.0f},
        {&speedBindings, 9, -3.0f, 0.0f},    {&speedBindings, 10, 4.0f, 4.0f},  {&speedBindings, 5, 1.5f, 1.5f},
        {&speedBindings, 11, 4.0f, 0.0f},
    };
    for (const auto& w : writes)
    {
        SCOPED_TRACE(testing::Message() << "index " << w.index << " value " << w.value);
        // All writes go to the same system and add up, so the order counts: the second row is what
        // leaves the colour module enabled for the checks at the end.
        w.bindings->SetFloatValue(*system, w.index, w.value);
        EXPECT_EQ(w.readBack, w.bindings->GetFloatValue(*system, w.index));
    }
    // Looks at the modules directly, because a write and a read that agreed on the wrong field
    // would pass the loop above.
    const ParticleModuleBlock& modules = system->GetModules();
    EXPECT_TRUE(modules.color.enabled);
    EXPECT_EQ(3.5f, modules.color.gradient.minColor.g);
    EXPECT_EQ(-2.0f, modules.color.gradient.maxColor.a);
    EXPECT_TRUE(modules.colorBySpeed.enabled);
    EXPECT_EQ(Vector2f(0.0f, 4.0f), modules.colorBySpeed.range);
    EXPECT_EQ(1.5f, modules.colorBySpeed.gradient.maxColor.r);
}
