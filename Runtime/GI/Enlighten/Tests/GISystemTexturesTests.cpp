// The GI system textures: what each texture type makes, and the debug fill of a system's content
// (sizes, terrain chunks joined, the failure codes).
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/GIKit/KitMaterial.h"
#include "Runtime/GI/Enlighten/GISystemTextures.h"
#include "Runtime/GI/Enlighten/Tests/GIManagerTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Testing/GIWriter/GIWriter.h"

namespace
{
    // The debug size and fill functions take no manager argument and work on the global one, so
    // each test runs with the fixture's manager installed there.
    class GISystemTexturesTest : public GIManagerTest
    {
    protected:
        void SetUp() override
        {
            GIManagerTest::SetUp();
            // Has to be read before the next line overwrites the global.
            previousManager = GetEnlightenRuntimeManager();
            SetEnlightenRuntimeManager(manager.get());
        }
        void TearDown() override
        {
            // Put back before the base TearDown, so that the global no longer points at the
            // fixture's manager while the base takes its state down.
            SetEnlightenRuntimeManager(previousManager);
            GIManagerTest::TearDown();
        }

        // Writes system n with an input workspace of the point count.
        void WriteSystemWithPoints(int n, int points)
        {
            WriteSystem(n);
            giwriter::InputWorkspaceContent workspace = giwriter::SampleInputWorkspace();
            const Hash128 guid = GIGuid(n);
            // The workspace carries the guid of the system it belongs to, so the sample's own
            // identifier is replaced.
            memcpy(workspace.identifier, guid.bytes, 16);
            // The point count is expressed only through the length of this block, one InputPoint
            // each, and every point is zero.
            workspace.main.bytes.assign(size_t(points) * sizeof(Enlighten::InputPoint), 0);
            // A failed assertion here ends only this helper; the calling test carries on to its
            // own checks.
            ASSERT_TRUE(giwriter::WriteFile(folder, GIDataHash(n), giwriter::kInputWorkspaceTag, giwriter::WriteInputWorkspace(workspace)));
        }

        // A 2 × 2 terrain of systems 1 to 4 (each of output size x size) on renderer 50.
        void MapTerrain(int size)
        {
            for (int n = 1; n <= 4; ++n)
            {
                WriteSystem(n, size, size);
                // Chunks are placed size - 1 apart, so neighbours share one row or column of
                // texels. With size 32, system 4 starts at (31, 31) and ends at 62, which makes
                // the whole terrain 63 texels wide. Only system 1 has the renderer; the other
                // chunks are reached through the terrain entry.
                MapSystem(n, 0, ((n - 1) % 2) * (size - 1), ((n - 1) / 2) * (size - 1), n == 1 ? std::vector<int32_t>{50} : std::vector<int32_t>{});
            }
            MapAtlas(1, 64, 0);
            EnlightenTerrainChunksInformation terrain;
            // Counts from zero, so 0 means system 1, the first one mapped.
            terrain.firstSystemId = 0;
            terrain.numChunksInX = 2;
            terrain.numChunksInY = 2;
            Mapping().m_TerrainChunks.push_back(terrain);
            // Comes last, once the files, the mapping and the terrain entry are all in place for
            // the manager to read.
            manager->SyncSceneSystems(0, false, "");
        }

        EnlightenRuntimeManager* previousManager = nullptr;
    };
}

// Type 3 appears twice because its format depends on the graphics caps: with shared exponent
// sampling it is format 22, without it format 4 with lightmap format 9. Types 8 and 14 have no
// case of their own, yet still return a usable texture, named by its size alone, and log one
// error.
TEST_F(GISystemTexturesTest, EachTypeMakesItsFormatNameAndSampling)
{
    const struct
    {
        int32_t type;
        bool sharedExponent;
        const char* name;
        int32_t format;
        int32_t lightmapFormat;
        int32_t colorSpace;
        int32_t filterMode;
        bool error;
    } cases[] = {
        {0, true, "Velto GI (64x32) Charting", 4, 0, 1, 0, false},
        {1, true, "Velto GI (64x32) Albedo", 4, 0, 1, 0, false},
        {2, true, "Velto GI (64x32) Emissive fp16", 17, 0, 0, 0, false},
        {3, true, "Velto GI (64x32) Irradiance RGB9e5", 22, 0, 0, 1, false},
        {3, false, "Velto GI (64x32) Irradiance RGBM", 4, 9, 0, 1, false},
        {4, true, "Velto GI (64x32) Realtime Directionality", 4, 0, 0, 1, false},
        {5, true, "Velto GI (64x32) Baked", 4, 2, 1, 1, false},
        {7, true, "Velto GI (64x32) Input Workspace", 4, 0, 1, 0, false},
        {9, true, "Velto GI (64x32) Baked Albedo", 5, 0, 1, 0, false},
        {10, true, "Velto GI (64x32) Baked Emissive fp16", 17, 0, 0, 0, false},
        {13, true, "Velto GI (64x32) Baked UV Overlap", 4, 0, 1, 0, false},
        {8, true, "Velto GI (64x32)", 4, 0, 1, 1, true},
        {14, true, "Velto GI (64x32)", 4, 0, 1, 1, true},
    };
    const uint32_t sharedExponent = GetGraphicsFormat(22, false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so the error count below belongs to that row only.
        logged.clear();
        // Set or cleared on every row, because the caps are global and would otherwise carry over
        // from the row before.
        if (c.sharedExponent)
            GetGraphicsCaps().formatCaps[sharedExponent] |= 1u << kFormatSampleBit;
        else
            GetGraphicsCaps().formatCaps[sharedExponent] &= ~(1u << kFormatSampleBit);
        Texture2D* texture = BuildSystemTexture(64, 32, c.type, &kMemGI);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.name, std::string(texture->GetName()));
        EXPECT_EQ(64, texture->GetDataWidth());
        EXPECT_EQ(32, texture->GetDataHeight());
        EXPECT_EQ(c.format, texture->GetTextureFormat());
        EXPECT_EQ(c.lightmapFormat, texture->GetUsageMode());
        EXPECT_EQ(c.colorSpace, texture->GetStoredColorSpace());
        EXPECT_EQ(c.filterMode, texture->GetSettings().m_FilterMode);
        EXPECT_EQ(1, texture->GetSettings().m_WrapU);
        EXPECT_EQ(1, texture->GetSettings().m_WrapV);
        EXPECT_EQ(61, texture->GetHideFlags());
        EXPECT_EQ(1, texture->CountDataMipmaps());
        const SharedTextureData* pixels = texture->GetImageData();
        ASSERT_NE(nullptr, pixels);
        // The label passed to BuildSystemTexture has to reach the pixel data, not just the texture
        // object.
        EXPECT_EQ(kMemGI, pixels->GetLabel());
        const uint8_t* bytes = pixels->GetData();
        // Counts the zero bytes and expects as many as there are bytes, so a new texture shows no
        // leftover memory.
        EXPECT_EQ(pixels->GetDataSize(), uint64_t(std::count(bytes, bytes + pixels->GetDataSize(), 0))) << "all bytes zero";
        EXPECT_EQ(c.error ? 1 : 0, LogCount("Explicitly handle all the GI texture types in BuildSystemTexture."));
        DeleteEngineObject(texture);
    }
}

// The expected sizes fit width = floor(sqrt(points)) and height = points / width + 1 in integer
// division. For 10 points that is 3 and 3 + 1 = 4. A full square still gets a spare row: 16 points
// give 4 × 5, the same as 17.
TEST_F(GISystemTexturesTest, TheInputWorkspaceViewIsANearSquareGridOfItsPoints)
{
    const struct
    {
        int points, width, height;
    } cases[] = {{10, 3, 4}, {1, 1, 2}, {16, 4, 5}, {17, 4, 5}};
    int n = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.points);
        // Each case writes a system of its own number, so no case can be answered from the data of
        // an earlier one.
        WriteSystemWithPoints(n, c.points);
        MapSystem(n, -1);
        manager->SyncSceneSystems(0, false, "");
        int width = 0, height = 0;
        ASSERT_TRUE(GetGIDebugTextureSize(GIGuid(n), kGITextureInputWorkspace, width, height));
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
        ++n;
    }
}

TEST_F(GISystemTexturesTest, TenLitInputPointsFillAThreeByFourViewWhoseLastTwoColoursStayZero)
{
    WriteSystemWithPoints(1, 10);
    MapSystem(1, -1);
    manager->SyncSceneSystems(0, false, "");
    GIDebugSnapshotRequest request;
    request.type = kGITextureInputWorkspace;
    request.systemHash = GIGuid(1);
    // The output has the 3 × 4 size that the view of ten points needs, 12 texels in all.
    request.output = BuildSystemTexture(3, 4, kGITextureInputWorkspace, nullptr);
    // Drops the calls made by the sync, leaving only those of the fill: it queues one command and
    // flushes, so the pixels are ready when it returns.
    kit.calls.clear();
    ASSERT_EQ(kGIDebugFillDone, FillGIDebugTexture(request, GIGuid(1), kGITextureInputWorkspace));
    EXPECT_EQ((std::vector<std::string>{"EnqueueCommand", "FlushCommands"}), kit.calls);
    std::vector<ColorRGBA32> filled(12);
    ASSERT_TRUE(request.output->GetPixels32(0, filled.data(), int64_t(filled.size())));
    EXPECT_EQ(ColorRGBA32(0, 128, 255, 255), filled[0]);
    // Texel 9 is the tenth and last point; the two texels after it have no point and keep their
    // zeros.
    EXPECT_EQ(ColorRGBA32(230, 128, 255, 255), filled[9]);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 0), filled[10]);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 0), filled[11]);
}

TEST_F(GISystemTexturesTest, ATerrainsChunksJoinIntoOneAlbedoViewAndShareEdgesInIrradiance)
{
    MapTerrain(32);
    // Each chunk's albedo (16 × 16, half the output) in a colour of its own.
    for (int n = 1; n <= 4; ++n)
    {
        RadiosityData* data = manager->m_DataCache.FindRadiosityData(GIDataHash(n));
        ASSERT_NE(nullptr, data);
        uint8_t* albedo = static_cast<uint8_t*>(data->GetAlbedoTextureData());
        ASSERT_NE(nullptr, albedo);
        for (int i = 0; i < 16 * 16; ++i)
        {
            // Red tells the chunk (40, 80, 120 or 160), green the column and blue the row, so each
            // texel read back names the place it came from.
            albedo[i * 4 + 0] = uint8_t(n * 40);
            albedo[i * 4 + 1] = uint8_t(i % 16);
            albedo[i * 4 + 2] = uint8_t(i / 16);
            albedo[i * 4 + 3] = 255;
        }
    }
    int width = 0, height = 0;
    // The size query answers for the one chunk, 16, although the fill below covers the joined
    // terrain.
    ASSERT_TRUE(GetGIDebugTextureSize(GIGuid(1), kGITextureAlbedo, width, height));
    EXPECT_EQ(16, width);

    GIDebugSnapshotRequest request;
    request.type = kGITextureAlbedo;
    request.systemHash = GIGuid(1);
    // Albedo chunks sit side by side without overlap, so two of 16 make 32, unlike the irradiance
    // further down.
    request.output = BuildSystemTexture(32, 32, kGITextureAlbedo, nullptr);
    ASSERT_EQ(kGIDebugFillDone, FillGIDebugTexture(request, GIGuid(1), kGITextureAlbedo));
    std::vector<ColorRGBA32> filled(32 * 32);
    ASSERT_TRUE(request.output->GetPixels32(0, filled.data(), int64_t(filled.size())));
    // Chunk 2 (column 1, row 0) lands at x 16 … 31 of rows 0 … 15, chunk 3 at rows 16 … 31.
    EXPECT_EQ(ColorRGBA32(40, 0, 0, 255), filled[0]);
    // Row 7, column 21 of the joined view: column 21 - 16 = 5 of chunk 2, which reads back as (80,
    // 5, 7).
    EXPECT_EQ(ColorRGBA32(80, 5, 7, 255), filled[7 * 32 + 16 + 5]);
    EXPECT_EQ(ColorRGBA32(120, 15, 0, 255), filled[16 * 32 + 15]);
    // The last texel of the view is the last of chunk 4, at (15, 15).
    EXPECT_EQ(ColorRGBA32(160, 15, 15, 255), filled[31 * 32 + 31]);

    // Irradiance: the 2 × 2 outputs of 32 texels overlap by one, 63 × 63 from the atlas.
    Texture2D* atlas = BuildSystemTexture(64, 64, kGITextureDirectionality, nullptr);
    std::vector<ColorRGBA32> source(64 * 64);
    for (int i = 0; i < 64 * 64; ++i)
        source[i] = ColorRGBA32(uint8_t(i % 64), uint8_t(i / 64), 9, 255);
    atlas->SetPixels32(0, source.data(), int64_t(source.size()));
    // The request is reused: type, source and output change, while the system hash stays on chunk
    // 1.
    request.type = kGITextureIrradiance;
    request.source = atlas;
    // The texture type here only settles how the output is stored; what gets filled in is decided
    // by the type passed to FillGIDebugTexture.
    request.output = BuildSystemTexture(63, 63, kGITextureDirectionality, nullptr);
    ASSERT_EQ(kGIDebugFillDone, FillGIDebugTexture(request, GIGuid(1), kGITextureIrradiance));
    std::vector<ColorRGBA32> irradiance(63 * 63);
    ASSERT_TRUE(request.output->GetPixels32(0, irradiance.data(), int64_t(irradiance.size())));
    // The far corner belongs to chunk 4: offset 31 plus its last texel 31 is 62.
    EXPECT_EQ(ColorRGBA32(62, 62, 9, 255), irradiance[62 * 63 + 62]);
    EXPECT_EQ(ColorRGBA32(3, 40, 9, 255), irradiance[40 * 63 + 3]);
}

TEST_F(GISystemTexturesTest, TerrainChunksOfSixteenTexelsGiveThirtyOneForIrradiance)
{
    MapTerrain(16);
    Texture2D* atlas = BuildSystemTexture(64, 64, kGITextureDirectionality, nullptr);
    std::vector<ColorRGBA32> source(64 * 64);
    for (int i = 0; i < 64 * 64; ++i)
        source[i] = ColorRGBA32(uint8_t(i % 64), uint8_t(i / 64), 1, 255);
    atlas->SetPixels32(0, source.data(), int64_t(source.size()));
    GIDebugSnapshotRequest request;
    request.type = kGITextureIrradiance;
    request.systemHash = GIGuid(1);
    request.source = atlas;
    // Two outputs of 16 sharing one texel give 16 + 15 = 31; without the shared edge it would be
    // 32.
    request.output = BuildSystemTexture(31, 31, kGITextureDirectionality, nullptr);
    ASSERT_EQ(kGIDebugFillDone, FillGIDebugTexture(request, GIGuid(1), kGITextureIrradiance));
    std::vector<ColorRGBA32> filled(31 * 31);
    ASSERT_TRUE(request.output->GetPixels32(0, filled.data(), int64_t(filled.size())));
    // The last texel is (30, 30), chunk 4's offset of 15 plus its own texel 15.
    EXPECT_EQ(ColorRGBA32(30, 30, 1, 255), filled.back());
}

TEST_F(GISystemTexturesTest, TheFillNamesWhatIsMissing)
{
    WriteSystem(1);
    MapSystem(1, -1);
    manager->SyncSceneSystems(0, false, "");
    GIDebugSnapshotRequest request;
    request.systemHash = GIGuid(1);
    Texture2D* output = BuildSystemTexture(16, 16, kGITextureDirectionality, nullptr);
    const struct
    {
        const char* name;
        Hash128 system;
        int32_t type;
        // Whether the request gets a source and an output texture. One texture serves as both,
        // which is enough because only the returned code is checked.
        bool source, output;
        int32_t code;
    } cases[] = {
        {"a system without data", GIGuid(9), kGITextureAlbedo, true, true, kGIDebugFillNoSize},
        {"irradiance of a system without data", GIGuid(9), kGITextureIrradiance, true, true, kGIDebugFillNoSize},
        {"irradiance without a source", GIGuid(1), kGITextureIrradiance, false, true, kGIDebugFillNoSource},
        {"charting, which cannot be copied", GIGuid(1), kGITextureCharting, true, true, kGIDebugFillCopyFailed},
        {"no output texture", GIGuid(1), kGITextureDirectionality, true, false, kGIDebugFillNoOutput},
        {"an unknown type", GIGuid(1), 6, true, true, kGIDebugFillNoSize},
        {"directionality", GIGuid(1), kGITextureDirectionality, true, true, kGIDebugFillDone},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both pointers are set on each round, since the request is shared between the cases.
        request.source = c.source ? output : nullptr;
        request.output = c.output ? output : nullptr;
        EXPECT_EQ(c.code, FillGIDebugTexture(request, c.system, c.type));
    }
    // A system the kit knows but the mapping no longer does.
    Mapping().Clear();
    request.source = request.output = output;
    EXPECT_EQ(kGIDebugFillNotMapped, FillGIDebugTexture(request, GIGuid(1), kGITextureDirectionality));
}
