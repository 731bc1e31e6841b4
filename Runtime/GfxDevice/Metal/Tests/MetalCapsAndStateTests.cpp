/*
 * Drives the Metal caps setup, the state caches, the render-pass rules and the scratch buffers on
 * the CPU, with made-up device answers and hand-set frame numbers. The caps tests build a
 * MetalDeviceAnswers, run it through InitializeMetalCaps and compare single bits of the result.
 * The cache and scratch tests call the objects directly, some from several threads, and then check
 * pointers, counts and byte ranges. Log text and end-of-frame work land in globals, which a test
 * clears before it uses them. Services must be swapped in before the code that looks them up runs.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <set>
#include <string>
#include <thread>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/MetalCapsSetup.h"
#include "Runtime/GfxDevice/Metal/MetalStateCaches.h"
#include "Runtime/Logging/LogAssert.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    typedef ScopedServices<GfxDeviceServices, GetGfxDeviceServices, InstallGfxDeviceServices> ScopedFormatServices;

    // Legacy texture format n is graphics format n; legacy render-texture format n is graphics
    // format 100 + n.
    bool IdentityTexturePair(int textureFormat, int* outLinear, int* outSRGB)
    {
        *outLinear = textureFormat;
        *outSRGB = 0;
        // The sRGB output stays 0, so just the linear format of a pair can leave a mark in the
        // mask table.
        return true;
    }
    // The offset of 100 keeps both legacy families apart in one table: render-texture format 40
    // lands on index 140, while texture format 40 stays on 40.
    bool OffsetRenderPair(int renderTextureFormat, int* outLinear, int* outSRGB)
    {
        *outLinear = 100 + renderTextureFormat;
        *outSRGB = 0;
        return true;
    }

    std::string g_Console;
    // Appends instead of assigning, so a message that arrives in several calls stays whole. Each
    // call is cut to 511 characters plus the terminator.
    bool CaptureConsole(int, const char* format, va_list args)
    {
        char text[512];
        vsnprintf(text, sizeof(text), format, args);
        g_Console += text;
        return true;
    }

    // Sets sample counts 2 and 4 but leaves 8 at its default; a test that wants 8 samples turns it
    // on itself.
    MetalDeviceAnswers Answers(const char* name, uint32_t featureSets, int os)
    {
        MetalDeviceAnswers answers;
        answers.name = name;
        answers.featureSets = featureSets;
        answers.osVersion = os;
        answers.sampleCount2 = true;
        answers.sampleCount4 = true;
        return answers;
    }

    // Bits 0 to 7 set, one bit per feature set, so a single set is taken away with kAllSets & ~F1.
    constexpr uint32_t kAllSets = 0xFF;
    constexpr uint32_t F1 = 1u << 1, F4 = 1u << 4, F7 = 1u << 7;

    // Starts from a copy of the table in use and replaces two entries, so the other services,
    // logging among them, keep working during caps setup.
    GfxDeviceServices FormatPairServices()
    {
        GfxDeviceServices services = GetGfxDeviceServices();
        services.getTextureFormatPair = &IdentityTexturePair;
        services.getRenderTextureFormatPair = &OffsetRenderPair;
        return services;
    }

    struct CapsFixture : ::testing::Test
    {
        GraphicsCaps Compute(const MetalDeviceAnswers& answers)
        {
            GraphicsCaps caps;
            InitializeMetalCaps(caps, answers);
            return caps;
        }
        // googletest builds a new fixture for each test, so the format pairs are in place before
        // the test body first calls Compute.
        ScopedFormatServices scoped{FormatPairServices()};
    };
}

TEST_F(CapsFixture, ThirtyTwoBitIndicesFollowTheVendorAndVersion)
{
    struct Case
    {
        const char* name;
        int os;
        bool expected;
    };
    // The first two rows sit on either side of the Intel limit, 101303 and 101304. "INTEL HD"
    // shows that the vendor match ignores case: at 90000 it is refused, while AMD at the same
    // version is accepted.
    const Case cases[] = {
        {"Intel Iris", 101303, false}, {"Intel Iris", 101304, true}, {"INTEL HD", 90000, false},
        {"AMD", 90000, true},          {"AMD", 120000, true},       {"Apple A9", 101303, true},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps caps = Compute(Answers(c.name, kAllSets, c.os));
        EXPECT_EQ(c.expected, caps.features.has32BitIndices) << c.name << " " << c.os;
    }
    GraphicsCaps amd = Compute(Answers("AMD Radeon", kAllSets, 120000));
    EXPECT_TRUE(amd.metal.isAMD);
    EXPECT_FALSE(amd.metal.isIntel);
}

TEST_F(CapsFixture, FeatureSetsDecideTargetsShaderBitsAndPassCapabilities)
{
    // Takes away bit 1 alone, so each difference from the full set below is due to F1.
    GraphicsCaps noF1 = Compute(Answers("Apple", kAllSets & ~F1, 120000));
    EXPECT_EQ(4, noF1.supportedRenderTargetCount);
    EXPECT_EQ(0u, noF1.shaderCaps & 0x10);
    EXPECT_FALSE(noF1.metal.hasGPUFamily2);
    GraphicsCaps all = Compute(Answers("Apple", kAllSets, 120000));
    EXPECT_EQ(8, all.supportedRenderTargetCount);
    EXPECT_EQ(0x10u, all.shaderCaps & 0x10);
    // Formats 48 to 59 carry bit 0x2 only with F1. Both ends of the range matter when the table
    // changes.
    for (int format = 48; format <= 59; ++format)
    {
        EXPECT_EQ(0u, noF1.formatCaps[format] & 0x2) << format;
        EXPECT_EQ(0x2u, all.formatCaps[format] & 0x2) << format;
    }
    // Format 47 lies just below the range and keeps the bit without F1, which pins the lower
    // bound.
    EXPECT_EQ(0x2u, noF1.formatCaps[47] & 0x2);

    struct Case
    {
        uint32_t sets;
        bool highBits, tessellation, deferred, storeAndResolve, depthResolve, unbind;
    };
    // F7 brings the shader bits, tessellation, deferred store actions and store-and-resolve; F4
    // brings depth resolve. Unbind clears the resolve flags when neither is there: F1 alone gives
    // the same row as no sets, and F4 or F7 alone turns it off.
    const Case cases[] = {
        {F7, true, true, true, true, false, false},
        {F4, false, false, false, false, true, false},
        {F4 | F7, true, true, true, true, true, false},
        {F1, false, false, false, false, false, true},
        {0, false, false, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps caps = Compute(Answers("Apple", c.sets, 120000));
        // Compares the two bits of 0x30000 together, so a result with just one of them set fails
        // in either kind of row.
        EXPECT_EQ(c.highBits ? 0x30000u : 0u, caps.shaderCaps & 0x30000) << c.sets;
        EXPECT_EQ(c.tessellation, caps.metal.hasTessellation) << c.sets;
        EXPECT_EQ(c.deferred, caps.metal.hasDeferredStoreActions) << c.sets;
        EXPECT_EQ(c.storeAndResolve, caps.metal.hasStoreAndResolve) << c.sets;
        EXPECT_EQ(c.depthResolve, caps.metal.hasDepthResolve) << c.sets;
        EXPECT_EQ(c.unbind, caps.metal.unbindClearsResolveFlags) << c.sets;
    }
}

TEST_F(CapsFixture, SystemVersionDecidesStencilSwapMemorylessAndRenderTextureResolve)
{
    GraphicsCaps old = Compute(Answers("Apple", kAllSets, 80000));
    EXPECT_TRUE(old.metal.swapsStencilFacesOnFlip);
    EXPECT_FALSE(old.hasMemorylessRenderTargets);
    EXPECT_FALSE(old.metal.renderTexturesStoreAndResolve);
    GraphicsCaps ten = Compute(Answers("Apple", kAllSets, 100000));
    EXPECT_FALSE(ten.metal.swapsStencilFacesOnFlip);
    EXPECT_TRUE(ten.hasMemorylessRenderTargets);
    EXPECT_TRUE(ten.metal.renderTexturesStoreAndResolve);
    // Same version as above without F7: version 100000 is not enough for render-texture resolve,
    // the feature set is needed too.
    GraphicsCaps tenWithoutF7 = Compute(Answers("Apple", kAllSets & ~F7, 100000));
    EXPECT_FALSE(tenWithoutF7.metal.renderTexturesStoreAndResolve);
}

TEST_F(CapsFixture, FormatMasksCarryTheSampleCountsAndTheMetalCorrections)
{
    // Sample counts 1, 2 and 4: U = 0x84 | 0x10 | 0x20.
    const uint32_t U = 0xB4;
    GraphicsCaps caps = Compute(Answers("Apple", kAllSets, 120000));
    // Here 0xB4 | 0x8E gives 0xBE. Index 0 comes from a texture format, and 140 to 143 are
    // render-texture formats 40 to 43 moved up by 100.
    for (int format : {0, 140, 141, 142, 143})
        EXPECT_EQ(U | 0x8E, caps.formatCaps[format]) << format;
    // U contains 0x80, so these five formats must have it removed after the sample bits are
    // written. A correction applied earlier would be overwritten by U.
    for (int format : {32, 41, 42, 44, 52})
        EXPECT_EQ(0u, caps.formatCaps[format] & 0x80) << format;
    // The neighbour of 32 keeps the bit, so the removal goes by single formats and not by a range.
    EXPECT_EQ(0x80u, caps.formatCaps[33] & 0x80);
    for (int format : {90, 91, 92})
        EXPECT_EQ(0xAu, caps.formatCaps[format] & 0xA) << format;
    // A format no legacy format maps to keeps U; render-texture format 7 is not supported, 8 is.
    EXPECT_EQ(U, caps.formatCaps[70]);
    EXPECT_EQ(0u, caps.formatCaps[107] & 0x8);
    EXPECT_EQ(0x8u, caps.formatCaps[108] & 0x8);
    // Render-texture formats 26 and 27 need F7.
    EXPECT_EQ(0x8u, caps.formatCaps[126] & 0x8);
    // Index 127 is render-texture format 27. Bit 0x8 is looked at alone because the sample-count
    // bits remain even when the format is unsupported.
    EXPECT_EQ(0u, Compute(Answers("Apple", kAllSets & ~F7, 120000)).formatCaps[127] & 0x8);

    // The eighth sample count adds 0x40: U grows from 0xB4 to 0xF4, and format 0 from 0xBE to
    // 0xFE.
    MetalDeviceAnswers eight = Answers("Apple", kAllSets, 120000);
    eight.sampleCount8 = true;
    EXPECT_EQ(0xF4u | 0x8E, Compute(eight).formatCaps[0]);
}

TEST_F(CapsFixture, FixedValuesAndTheLogLine)
{
    g_Console.clear();
    // The hook surrounds the one Compute call. It is taken out before the checks, so later log
    // output no longer reaches g_Console.
    SetLogPrintHook(&CaptureConsole);
    MetalDeviceAnswers answers = Answers("Apple A11", kAllSets, 120000);
    answers.encoderHasVertexBufferOffset = true;
    answers.videoMemoryMB = 512.0f;
    GraphicsCaps caps = Compute(answers);
    SetLogPrintHook(nullptr);
    EXPECT_NE(std::string::npos, g_Console.find("Initializing Metal device caps: Apple A11\n")) << g_Console;
    EXPECT_STREQ("Apple", caps.vendorString.c_str());
    EXPECT_STREQ("Metal", caps.fixedVersionString.c_str());
    EXPECT_EQ(1, caps.activeTier);
    EXPECT_EQ(512.0f, caps.videoMemoryMB);
    EXPECT_TRUE(caps.usesReverseZ);
    EXPECT_EQ(65536, caps.maxConstantBufferSize);
    EXPECT_EQ(2048, caps.maxTextureArraySlices);
    EXPECT_EQ(31, caps.features.maxTextureUnits);
    // 15 has the four lowest bits set and 14 lacks the lowest one. Entry 10 has the narrower mask,
    // entry 12 is back to the full one.
    EXPECT_EQ(15, caps.vertexFormatDimensionMasks[0]);
    EXPECT_EQ(14, caps.vertexFormatDimensionMasks[10]);
    EXPECT_EQ(15, caps.vertexFormatDimensionMasks[12]);
    EXPECT_TRUE(caps.metal.hasVertexBufferOffsetRebind);
    EXPECT_FALSE(caps.metal.hasTextureSliceViews);
    // The base value has neither 0x10 nor 0x30000. F1 adds the first and F7 the second, which
    // makes 0x13CEFB with all sets on.
    EXPECT_EQ(0x10CEEBu | 0x10 | 0x30000, caps.shaderCaps);
}

// ---- State descriptions and their caches -----------------------------------------------------------

TEST(MetalStateCaches, EqualDescriptionsShareOneCopyThatSurvivesGrowth)
{
    metal::StateCaches caches(kMemGfxDevice);
    GfxBlendState blend;
    metal::BlendState firstKey = metal::MakeBlendState(blend);
    const void* first = caches.blend.Intern(&firstKey);
    // A second key object with equal contents at another address. Getting the first pointer back
    // shows that lookup goes by contents.
    metal::BlendState again = metal::MakeBlendState(blend);
    EXPECT_EQ(first, caches.blend.Intern(&again));

    std::vector<const void*> rasters;
    // The biases 0 to 15 make sixteen distinct keys, which still fit the 32 buckets. The next new
    // key doubles the table to 64.
    for (int i = 0; i < 16; ++i)
    {
        GfxRasterState raster;
        raster.depthBias = i;
        metal::RasterState key = metal::MakeRasterState(raster);
        rasters.push_back(caches.raster.Intern(&key));
    }
    EXPECT_EQ(32u, caches.raster.GetBucketCount());
    GfxRasterState seventeenth;
    seventeenth.depthBias = 100;
    metal::RasterState key = metal::MakeRasterState(seventeenth);
    (void)caches.raster.Intern(&key);
    EXPECT_EQ(64u, caches.raster.GetBucketCount());
    // Callers hold on to interned pointers, so growth may rearrange the buckets but must not move
    // the stored descriptions. Each key has to find its old address again.
    for (int i = 0; i < 16; ++i)
    {
        GfxRasterState raster;
        raster.depthBias = i;
        metal::RasterState same = metal::MakeRasterState(raster);
        EXPECT_EQ(rasters[i], caches.raster.Intern(&same)) << i;
        // The key that was interned went out of scope in the first loop, so this reads the cache's
        // own copy and shows that its contents outlived both the key and the growth.
        EXPECT_EQ((float)i, static_cast<const metal::RasterState*>(rasters[i])->depthBias);
    }
}

TEST(MetalStateCaches, ThreadsInterningTheSameDescriptionsGetOnePointerEach)
{
    metal::StateCaches caches(kMemGfxDevice);
    constexpr int kThreads = 8, kKeys = 100;
    // Sized in full before the threads start. Each thread writes to its own row, so the vectors
    // need no lock and never reallocate under a writer.
    std::vector<std::vector<const void*>> seen(kThreads, std::vector<const void*>(kKeys));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&caches, &seen, t] {
            for (int i = 0; i < kKeys; ++i)
            {
                // Each thread visits all 100 keys once but starts at a different place: thread 1
                // at 13, thread 7 at 91. First insertions thereby collide with lookups and with
                // table growth.
                const int k = (i + t * 13) % kKeys;
                GfxStencilState stencil;
                // k stays below 100, so it fits in a byte, and the read mask alone already makes
                // the 100 keys distinct.
                stencil.readMask = (uint8_t)k;
                stencil.front.pass = (uint8_t)(k / 7);
                metal::StencilState key = metal::MakeStencilState(stencil);
                seen[t][k] = caches.stencil.Intern(&key);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<const void*> distinct;
    for (int k = 0; k < kKeys; ++k)
    {
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[0][k], seen[t][k]) << k;
        distinct.insert(seen[0][k]);
    }
    // The set shows that no two keys share an entry. The cache count shows that threads racing to
    // insert the same key left no duplicates behind.
    EXPECT_EQ((size_t)kKeys, distinct.size());
    EXPECT_EQ((size_t)kKeys, caches.stencil.GetCount());
}

TEST(MetalStateCaches, CompareTablesReadDepthReversed)
{
    using namespace metal;
    // Both tables are indexed by the engine value 0 to 8, and 0 and 8 both mean always. For depth,
    // less and greater change places, as do their or-equal forms: value 2 is less for stencil but
    // greater for depth. This matches the reversed depth range, where nearer means larger.
    const CompareFunction stencil[9] = {kCompareAlways, kCompareNever, kCompareLess, kCompareEqual, kCompareLessEqual, kCompareGreater, kCompareNotEqual, kCompareGreaterEqual, kCompareAlways};
    const CompareFunction depth[9] = {kCompareAlways, kCompareNever, kCompareGreater, kCompareEqual, kCompareGreaterEqual, kCompareLess, kCompareNotEqual, kCompareLessEqual, kCompareAlways};
    for (int engine = 0; engine < 9; ++engine)
    {
        EXPECT_EQ(stencil[engine], StencilCompareFunction(engine)) << engine;
        EXPECT_EQ(depth[engine], DepthCompareFunction(engine)) << engine;
    }
}

namespace
{
    struct QueuedWork
    {
        void (*run)(void*);
        void* data;
        bool nextFrame;
    };
    std::vector<QueuedWork> g_EndOfFrame;
    // Stores the work instead of running it, so the test decides when retired tables are dealt
    // with.
    void QueueEndOfFrame(void (*run)(void*), void* data, bool nextFrame) { g_EndOfFrame.push_back({run, data, nextFrame}); }
}

TEST(MetalStateCaches, DepthStencilStatesAreMadeOncePerKeyAndGrownTablesRetireAtFrameEnd)
{
    // The recording queue has to be installed before the cache grows, because growing is what
    // queues the old table.
    GfxDeviceServices services = GetGfxDeviceServices();
    services.queueEndOfFrameCallback = &QueueEndOfFrame;
    ScopedFormatServices scoped(services);
    g_EndOfFrame.clear();

    metal::DepthStencilCache<int> cache(kMemGfxDevice);
    // Nothing here gives these states different values, yet each one must yield its own entry
    // below. The key therefore tells depth states apart by address, which suits pointers from an
    // interning cache.
    metal::DepthState depthStates[40];
    metal::StencilState stencil = metal::MakeStencilState(GfxStencilState());
    int made = 0;
    // Returns its own call count, so the value works as both the made object and proof of which
    // call made it: 1 with stencil, 2 without.
    auto factory = [&made](const metal::DepthStencilKey&) { return ++made; };
    const int withStencil = cache.Get(metal::MakeDepthStencilKey(&depthStates[0], &stencil, false, false, true, true), factory);
    const int withoutStencil = cache.Get(metal::MakeDepthStencilKey(&depthStates[0], nullptr, false, false, true, true), factory);
    EXPECT_NE(withStencil, withoutStencil);
    EXPECT_EQ(withStencil, cache.Get(metal::MakeDepthStencilKey(&depthStates[0], &stencil, false, false, true, true), factory));
    EXPECT_EQ(2, made);

    // Adds 39 new keys to the 2 already there, hence 41 factory calls. That is more than 32
    // buckets can hold, so the table has to grow on the way.
    for (int i = 1; i < 40; ++i)
        (void)cache.Get(metal::MakeDepthStencilKey(&depthStates[i], nullptr, false, false, true, true), factory);
    EXPECT_EQ(41, made);
    EXPECT_GT(cache.GetBucketCount(), 32u);
    ASSERT_FALSE(g_EndOfFrame.empty());
    // The old table waits for the second end-of-frame step.
    for (const QueuedWork& work : g_EndOfFrame)
        EXPECT_TRUE(work.nextFrame);
    // Runs the retirements by hand and then looks up the very first key. It must be found in the
    // grown table without another factory call.
    for (const QueuedWork& work : g_EndOfFrame)
        work.run(work.data);
    EXPECT_EQ(withStencil, cache.Get(metal::MakeDepthStencilKey(&depthStates[0], &stencil, false, false, true, true), factory));
    EXPECT_EQ(41, made);
}

// ---- Pass rules ------------------------------------------------------------------------------------

#include "Runtime/GfxDevice/Metal/MetalPassRules.h"

TEST(MetalPassRules, StoreActionsFollowTheResolveTextureAndTheKeepFlag)
{
    using namespace metal;
    struct Case
    {
        int engine, flags;
        bool resolve, storeAndResolve;
        StoreAction expected;
    };
    // Without a resolve texture, engine actions 0 to 2 store and 3 discards. With one, 0 and 2
    // also keep the samples if the device can store and resolve, otherwise they just resolve; 1
    // and 3 resolve. Flag 4 makes a discard keep the samples when the device cannot do both. The
    // unknown value 9 falls back to discard.
    const Case cases[] = {
        {0, 0, false, false, kStoreStore},
        {1, 0, false, false, kStoreStore},
        {2, 0, false, true, kStoreStore},
        {3, 0, false, false, kStoreDontCare},
        {0, 0, true, false, kStoreMultisampleResolve},
        {0, 0, true, true, kStoreStoreAndMultisampleResolve},
        {2, 0, true, true, kStoreStoreAndMultisampleResolve},
        {1, 0, true, true, kStoreMultisampleResolve},
        {3, 0, true, true, kStoreMultisampleResolve},
        {3, 4, true, false, kStoreStore},
        {3, 4, true, true, kStoreMultisampleResolve},
        {9, 0, false, false, kStoreDontCare},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetStoreAction(c.engine, c.flags, c.resolve, c.storeAndResolve)) << c.engine << " " << c.flags << " " << c.resolve << " " << c.storeAndResolve;
    EXPECT_EQ(kLoadLoad, GetLoadAction(0));
    EXPECT_EQ(kLoadClear, GetLoadAction(1));
    EXPECT_EQ(kLoadDontCare, GetLoadAction(2));
}

TEST(MetalPassRules, AttachmentPlacesClampIntoTheTexture)
{
    using metal::GetAttachmentPlace;
    // The arguments are dimension, mip level, face, slice and mip count. Dimension 4 takes its
    // slice from the face, held to 0 to 5, so 7 becomes 5 and -1 becomes 0.
    EXPECT_EQ(5, GetAttachmentPlace(4, 0, 7, 0, 1).slice);
    EXPECT_EQ(0, GetAttachmentPlace(4, 0, -1, 0, 1).slice);
    // Dimension 3 puts the slice argument into the depth plane and leaves the slice at 0,
    // dimension 5 uses it as the slice, and dimension 2 ignores both face and slice.
    EXPECT_EQ(3, GetAttachmentPlace(3, 0, 0, 3, 1).depthPlane);
    EXPECT_EQ(0, GetAttachmentPlace(3, 0, 0, 3, 1).slice);
    EXPECT_EQ(2, GetAttachmentPlace(5, 0, 0, 2, 1).slice);
    EXPECT_EQ(0, GetAttachmentPlace(2, 0, 3, 2, 1).slice);
    // Level 9 of 3 mips is held to the last one, 2. A mip count of 0 must give level 0 and not -1.
    EXPECT_EQ(2, GetAttachmentPlace(2, 9, 0, 0, 3).level);
    EXPECT_EQ(0, GetAttachmentPlace(2, 9, 0, 0, 0).level);
}

TEST(MetalPassRules, SampleCountsFormatsAndFormatSets)
{
    // Captures nothing, so it converts to a plain function pointer; the unused void* is the
    // caller's context, null here. With counts 1 and 4 supported, 0 becomes 1, 8 falls back to 4
    // and 2 moves up to 4.
    auto onlyOneAndFour = [](void*, int count) { return count == 1 || count == 4; };
    EXPECT_EQ(1, metal::ApplySampleCountRule(0, onlyOneAndFour, nullptr));
    EXPECT_EQ(4, metal::ApplySampleCountRule(8, onlyOneAndFour, nullptr));
    EXPECT_EQ(4, metal::ApplySampleCountRule(2, onlyOneAndFour, nullptr));

    EXPECT_EQ(71u, metal::RenderTextureFormatToPixelFormat(7, true));
    EXPECT_EQ(70u, metal::RenderTextureFormatToPixelFormat(7, false));
    // Format 2 gives 115 although sRGB is asked for. Formats 1 and 40 have no colour pixel format
    // and yield 0.
    EXPECT_EQ(115u, metal::RenderTextureFormatToPixelFormat(2, true));
    EXPECT_EQ(0u, metal::RenderTextureFormatToPixelFormat(1, false));
    EXPECT_EQ(0u, metal::RenderTextureFormatToPixelFormat(40, false));

    metal::FormatSetTable table;
    metal::FormatSignature a = {}, b = {};
    a.colorFormats[0] = 80;
    a.sampleCount = 1;
    a.colorCount = 1;
    // Copying first leaves the sample count as the sole difference, so that field must be part of
    // the comparison. Indices follow first sight, 0 then 1, and an equal signature gets its old
    // index back.
    b = a;
    b.sampleCount = 4;
    EXPECT_EQ(0, table.Get(a));
    EXPECT_EQ(1, table.Get(b));
    EXPECT_EQ(0, table.Get(a));
    EXPECT_EQ(4, table.At(1).sampleCount);
    EXPECT_EQ(2u, table.Size());
}

TEST(MetalPassRules, TheFrameLimiterBlocksAtZeroAndKeepsItsMaximum)
{
    metal::FrameLimiter limiter(2);
    limiter.Release(1);
    limiter.Release(1);
    // The count is already at 2 after two single releases, so a release of 5 adds nothing.
    limiter.Release(5);
    EXPECT_EQ(2, limiter.GetCount());
    limiter.Acquire();
    limiter.Acquire();
    EXPECT_EQ(0, limiter.GetCount());
    // Atomic because the waiter writes it while this thread reads it.
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        limiter.Acquire();
        passed = true;
    });
    // Gives the waiter time to reach Acquire. If the thread starts late, the flag is still false,
    // so slow machines do not fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(passed.load());
    // Must come before the join, which would otherwise wait forever on a thread blocked at zero.
    // The waiter uses up this one permit, so the count is 0 again.
    limiter.Release(1);
    waiter.join();
    EXPECT_TRUE(passed.load());
    EXPECT_EQ(0, limiter.GetCount());
    limiter.Release(3);
    EXPECT_EQ(2, limiter.GetCount());
}

// ---- Scratch buffers -------------------------------------------------------------------------------

#include "Runtime/GfxDevice/Metal/MetalScratchBuffer.h"

namespace
{
    // The scratch buffers receive the counters and the retired list from here and are created
    // inside the test bodies, so they are destroyed before these members. Tests move the frame and
    // completed counters themselves to play both CPU and GPU.
    struct ScratchFixture : ::testing::Test
    {
        mtl::DeviceRef device = std::make_shared<mtl::Device>();
        metal::FrameCounters counters;
        metal::RetiredScratchBuffers retired;
        void NextFrame() { counters.frame.fetch_add(1); }
    };
    constexpr uint32_t kMB = 1024 * 1024;
}

TEST_F(ScratchFixture, BuffersAreSizedLabelledAndStartedAnewEachFrame)
{
    counters.frame = 1;
    metal::MetalScratchBuffer scratch(0, 4 * kMB, 16, 4, device, counters, &retired);
    metal::ScratchAllocation big;
    // 5 MB does not fit the usual 4 MB, so this request gets a bigger buffer of 8 MB. The first
    // constructor argument shows up as the 0 in the label.
    ASSERT_NE(nullptr, scratch.Allocate(5 * kMB, &big, 0));
    EXPECT_EQ(8u * kMB, big.buffer->Length());
    EXPECT_EQ(0u, big.buffer->Label().find("ScratchBuffer0_")) << big.buffer->Label();

    NextFrame();
    metal::ScratchAllocation first, second, third;
    ASSERT_NE(nullptr, scratch.Allocate(3 * kMB, &first, 0));
    // After the first 3 MB just 1 MB is left, so the second request has to switch to another
    // buffer within the same frame.
    ASSERT_NE(nullptr, scratch.Allocate(3 * kMB, &second, 0));
    EXPECT_NE(first.buffer, second.buffer);
    EXPECT_EQ(4u * kMB, first.buffer->Length());
    NextFrame();
    ASSERT_NE(nullptr, scratch.Allocate(16, &third, 0));
    // The previous buffer still had 1 MB free, but a new frame begins a new buffer at offset 0.
    // That way a buffer belongs to one frame and can be judged by that frame's completion.
    EXPECT_NE(second.buffer, third.buffer);
    EXPECT_EQ(0u, third.offset);

    metal::ScratchAllocation small, aligned;
    uint8_t* a = scratch.Allocate(100, &small, 0);
    uint8_t* b = scratch.Allocate(8, &aligned, 64);
    EXPECT_EQ(16u, small.offset);
    // The 100 bytes end at 16 + 100 = 116, and rounding up to a multiple of 64 gives 128. The CPU
    // pointers must lie 112 bytes apart, just like the offsets.
    EXPECT_EQ(128u, aligned.offset);
    EXPECT_EQ(a + (128 - 16), b);
    scratch.Commit();
    // The submitted offset is the end of the last allocation, 128 + 8.
    EXPECT_EQ(136u, scratch.Current()->submittedOffset);
}

TEST_F(ScratchFixture, AFullQueueOfBusyBuffersRecyclesTheFrontRecord)
{
    metal::MetalScratchBuffer scratch(0, 4 * kMB, 16, 4, device, counters, &retired);
    // Sixteen records (fifteen queued and the current one), none of them passed by the GPU.
    for (int frame = 1; frame <= 16; ++frame)
    {
        // The completed counter is left alone, so no buffer becomes reusable and each frame has to
        // add a new record.
        counters.frame = (uint32_t)frame;
        ASSERT_NE(nullptr, scratch.Allocate(64, nullptr, 0));
    }
    EXPECT_EQ(15u, scratch.QueuedCount());
    const metal::ScratchBufferRecord* front = scratch.Queue().front();
    // Copied now because the record is about to be reused and its buffer field replaced;
    // afterwards the old buffer could no longer be read from it.
    const mtl::BufferRef frontBuffer = front->buffer;
    // The switch queues the current one (16 queued) and takes the front record with a new buffer.
    counters.frame = 17;
    ASSERT_NE(nullptr, scratch.Allocate(64, nullptr, 0));
    EXPECT_EQ(15u, scratch.QueuedCount());
    // Same record, different buffer: the record can be recycled at once, but the GPU may still be
    // reading the old memory, so that must not be written again.
    EXPECT_EQ(front, scratch.Current());
    EXPECT_NE(frontBuffer, scratch.Current()->buffer);
}

TEST_F(ScratchFixture, IdleBuffersAreTrimmedEverySixtyFramesKeepingFour)
{
    metal::MetalScratchBuffer scratch(0, 4 * kMB, 16, 4, device, counters, &retired);
    // A burst: 13 buffers started in one frame.
    counters.frame = 1;
    // Two 3 MB requests do not fit in one 4 MB buffer, so each starts its own: 12 end up queued
    // and the 13th is current.
    for (int i = 0; i < 13; ++i)
        ASSERT_NE(nullptr, scratch.Allocate(3 * kMB, nullptr, 0));
    EXPECT_EQ(12u, scratch.QueuedCount());
    // The GPU catches up; frames go by with one buffer each.
    std::vector<size_t> queued;
    for (uint32_t frame = 2; frame < 400; ++frame)
    {
        counters.frame = frame;
        // Everything before the current frame counts as finished, so the queued buffers are idle
        // and can be trimmed or reused.
        counters.completed = frame - 1;
        scratch.FrameTick();
        // Samples at frames 61, 121 and so on up to 361, after the tick and before the allocation,
        // which may itself take a buffer from the queue.
        if (frame % 60 == 1)
            queued.push_back(scratch.QueuedCount());
        ASSERT_NE(nullptr, scratch.Allocate(64, nullptr, 0));
    }
    ASSERT_GE(queued.size(), 3u);
    EXPECT_LT(queued[1], queued[0]);
    EXPECT_GE(queued.back(), 4u);
    EXPECT_LE(queued.back(), 6u);
    // One trim may drop at most a third of the queue, rounded up: from 12 it can remove (12 + 2) /
    // 3 = 4, leaving at least 8.
    for (size_t i = 1; i < queued.size(); ++i)
        EXPECT_GE(queued[i], queued[i - 1] - (queued[i - 1] + 2) / 3) << i;
}

TEST_F(ScratchFixture, ThreadsGetDisjointRanges)
{
    counters.frame = 1;
    metal::MetalScratchBuffer scratch(0, 4 * kMB, 16, 4, device, counters, &retired);
    std::vector<std::vector<metal::ScratchAllocation>> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
            {
                metal::ScratchAllocation allocation;
                // Failed allocations are left out here and show up later as a list shorter than
                // 500, which keeps the checks on the main thread.
                if (scratch.Allocate(256, &allocation, 16) != nullptr)
                    got[t].push_back(allocation);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::map<const mtl::Buffer*, std::vector<std::pair<uint32_t, uint32_t>>> ranges;
    for (const auto& list : got)
    {
        EXPECT_EQ(500u, list.size());
        // Offsets have meaning only within one buffer, so the ranges are grouped by buffer before
        // they are compared.
        for (const metal::ScratchAllocation& allocation : list)
            ranges[allocation.buffer.get()].push_back({allocation.offset, allocation.offset + allocation.size});
    }
    for (auto& entry : ranges)
    {
        // Once sorted by start, comparing neighbours is enough to rule out overlap anywhere in the
        // list. Touching ranges such as 0 to 256 and 256 to 512 are allowed.
        std::sort(entry.second.begin(), entry.second.end());
        for (size_t i = 1; i < entry.second.size(); ++i)
            EXPECT_LE(entry.second[i - 1].second, entry.second[i].first);
    }
}

TEST_F(ScratchFixture, ACurrentBufferTheGPUMayReadIsRetiredOnRelease)
{
    counters.frame = 3;
    counters.completed = 1;
    {
        // The inner scope destroys the scratch buffer while the GPU has completed frame 1 and the
        // allocation belongs to frame 3, so its buffer must move to the retired list.
        metal::MetalScratchBuffer scratch(5, 4 * kMB, 1, 4, device, counters, &retired);
        ASSERT_NE(nullptr, scratch.Allocate(64, nullptr, 0));
    }
    EXPECT_EQ(1u, retired.Size());
    // Moving the CPU frame on to 10 frees nothing. The purge goes by the completed counter, and
    // the entry leaves once that has passed frame 3.
    counters.frame = 10;
    retired.Purge(counters, false);
    EXPECT_EQ(1u, retired.Size());
    counters.completed = 4;
    retired.Purge(counters, false);
    EXPECT_EQ(0u, retired.Size());
}
