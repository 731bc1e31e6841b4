// The GI output snapshots (their keys and textures) and the debug overlay: the renderer list, its
// steps, the automatic step once per period, the texture kept while its key holds, and the
// environment's choice.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/GIKit/KitMaterial.h"
#include "Runtime/GI/Enlighten/GIDebugOverlay.h"
#include "Runtime/GI/Enlighten/GISnapshots.h"
#include "Runtime/GI/Enlighten/GISystemTextures.h"
#include "Runtime/GI/Enlighten/Tests/GIManagerTestSupport.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/FloatToHalf.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Shaders/Material/Material.h"

namespace
{
    // The time that the replaced service returns. It is a static because the lambda in SetUp
    // captures nothing; SetUp sets it to 100 for each test.
    double s_GIOverlayClock = 0.0;

    class GIDebugOverlayTest : public GIManagerTest
    {
    protected:
        // The base set-up comes first because the manager installed here belongs to the base
        // fixture. The former manager is remembered so that TearDown can put it back.
        void SetUp() override
        {
            GIManagerTest::SetUp();
            previousManager = GetEnlightenRuntimeManager();
            SetEnlightenRuntimeManager(manager.get());
            // Starts from the current services and replaces the clock alone, so the others stay as
            // they were.
            PlayerLoopServices services = GetPlayerLoopServices();
            services.getTimeSinceStartup = [] { return s_GIOverlayClock; };
            InstallPlayerLoopServices(services);
            s_GIOverlayClock = 100.0;
        }
        // Destroys the test's objects first, then puts back the services and the manager pointer,
        // and runs the base fixture last, so the global pointer no longer names this fixture's
        // manager when the base takes it down.
        void TearDown() override
        {
            // The overlay knows its texture by instance id, so the id is resolved here; a test may
            // have destroyed the texture already, and then the lookup gives null.
            DeleteEngineObject(FindRegisteredObject(overlay.texture));
            for (Object* object : stand_ins)
                DeleteEngineObject(object);
            ResetPlayerLoopServices();
            SetEnlightenRuntimeManager(previousManager);
            GIManagerTest::TearDown();
        }

        // Stand-ins for renderers: objects the mapping's instance ids resolve to.
        int32_t StandIn()
        {
            Material* object = CreateObjectOfType<Material>();
            stand_ins.push_back(object);
            return object->GetInstanceID();
        }

        // Systems 1 … count, each with one stand-in renderer and its own 16 × 16 place in atlas 1.
        std::vector<int32_t> MapSystems(int count)
        {
            std::vector<int32_t> renderers;
            for (int n = 1; n <= count; ++n)
            {
                // System n lies at x = (n - 1) * 16, so system 2 starts at 16, and an atlas 64
                // wide has room for four in a row.
                WriteSystem(n);
                renderers.push_back(StandIn());
                MapSystem(n, 0, (n - 1) * 16, 0, {renderers.back()});
            }
            MapAtlas(1, 64, 0);
            // The sync comes after the files and the mapping are complete; PaintAtlas and the
            // snapshots then ask the manager for the systems and the atlas.
            manager->SyncSceneSystems(0, false, "");
            return renderers;
        }

        // Fills the atlas irradiance texture with texel (x, y) = (x / 64, y / 64, 0.5).
        Texture2D* PaintAtlas(int n)
        {
            // Null if the manager has no atlas for the system; the tests assert on it. The
            // gradient lets a test tell from a colour which atlas texel it came from: red 0.25 is
            // x = 16.
            Texture2D* atlas = manager->GetAtlasTexture(GIDataHash(n), 0);
            if (atlas == nullptr)
                return nullptr;
            std::vector<ColorRGBAf> colours(64 * 64);
            for (int i = 0; i < 64 * 64; ++i)
                colours[size_t(i)] = ColorRGBAf(float(i % 64) / 64.0f, float(i / 64) / 64.0f, 0.5f, 1.0f);
            atlas->SetPixels(0, 0, 64, 64, int64_t(colours.size()), colours.data(), 0, 0);
            return atlas;
        }

        // Looked up anew on each call; null once the object is gone, even if the overlay still has
        // its id.
        Texture* Held() const { return dynamic_cast<Texture*>(FindRegisteredObject(overlay.texture)); }

        EnlightenRuntimeManager* previousManager = nullptr;
        std::vector<Object*> stand_ins;
        GIDebugOverlay overlay;
    };
}

// Raises the manager's two counters by hand instead of running a real upload or albedo pass, and
// compares the key after each step with the one before it.
TEST_F(GIDebugOverlayTest, SnapshotKeysFollowOnlyTheCountersOfTheirType)
{
    const struct
    {
        int32_t type;
        bool followsAlbedo, followsUploads;
    } cases[] = {
        {kGITextureCharting, false, false}, {kGITextureAlbedo, true, false},      {kGITextureEmissive, true, false},
        {kGITextureIrradiance, false, true}, {kGITextureDirectionality, false, true}, {kGITextureBaked, false, false},
        {kGITextureInputWorkspace, false, true},
    };
    for (const auto& c : cases)
    {
        // The same inputs must give the same key twice; a key that changed by itself would make
        // the overlay rebuild its texture in each update.
        const Hash128 before = GetSnapshotKey(*manager, GIGuid(1), c.type);
        EXPECT_EQ(before, GetSnapshotKey(*manager, GIGuid(1), c.type)) << c.type;
        ++manager->m_TextureUploadCount;
        // Each comparison spans a single change. For albedo, the upload step must leave the key
        // alone and the albedo step must alter it; for irradiance it is the other way round.
        const Hash128 afterUpload = GetSnapshotKey(*manager, GIGuid(1), c.type);
        ++manager->m_AlbedoApplyCount;
        const Hash128 afterAlbedo = GetSnapshotKey(*manager, GIGuid(1), c.type);
        EXPECT_EQ(c.followsUploads, afterUpload != before) << c.type;
        EXPECT_EQ(c.followsAlbedo, afterAlbedo != afterUpload) << c.type;
        // The system and the type are part of the key.
        EXPECT_NE(afterAlbedo, GetSnapshotKey(*manager, GIGuid(2), c.type)) << c.type;
        // Compares with type 13, or with 12 when the case is 13 itself, so the two types differ in
        // each case.
        EXPECT_NE(afterAlbedo, GetSnapshotKey(*manager, GIGuid(1), c.type == 13 ? 12 : 13)) << c.type;
    }
}

TEST_F(GIDebugOverlayTest, IrradianceSnapshotsCopyTheSystemsPlaceInTheAtlas)
{
    // With two systems, the one copied does not start at the atlas origin; a copy that ignored the
    // offset would begin with red 0 instead of 0.25.
    MapSystems(2);
    ASSERT_NE(nullptr, PaintAtlas(2));
    ASSERT_TRUE(IsIrradianceRGB9e5());
    const int32_t id = BuildSnapshotTexture(*manager, GIGuid(2), kGITextureIrradiance);
    ASSERT_NE(0, id);
    Texture2D* snapshot = dynamic_cast<Texture2D*>(FindRegisteredObject(id));
    ASSERT_NE(nullptr, snapshot);
    // 16 is the width of the system's place, not the 64 of the atlas, and 22 below is the
    // shared-exponent format.
    EXPECT_EQ(16, snapshot->GetDataWidth());
    EXPECT_EQ(22, snapshot->GetTextureFormat());
    std::vector<ColorRGBAf> pixels(16 * 16);
    ASSERT_TRUE(snapshot->GetPixels(0, 0, 16, 16, 0, pixels.data(), 0));
    // System 2 sits at x 16 of the atlas.
    EXPECT_NEAR(pixels[0].r, 16.0f / 64.0f, 0.01f);
    // Pixel 3 * 16 + 5 is x 5, y 3 of the snapshot, and so x 16 + 5 = 21, y 3 of the atlas.
    EXPECT_NEAR(pixels[3 * 16 + 5].r, 21.0f / 64.0f, 0.01f);
    EXPECT_NEAR(pixels[3 * 16 + 5].g, 3.0f / 64.0f, 0.01f);
    EXPECT_NEAR(pixels[3 * 16 + 5].b, 0.5f, 0.01f);
    // A snapshot belongs to whoever asked for it, so the test destroys it.
    DeleteEngineObject(snapshot);

    // Without the shared-exponent output the byte fill of the debug textures copies it.
    SetGIIrradianceTextureFormat(4);
    // This path is checked just for giving a texture, not for its pixels.
    const int32_t rgbm = BuildSnapshotTexture(*manager, GIGuid(1), kGITextureDirectionality);
    EXPECT_NE(0, rgbm);
    DeleteEngineObject(FindRegisteredObject(rgbm));
}

TEST_F(GIDebugOverlayTest, EmissionSnapshotsKeepTheHalfFloatRange)
{
    MapSystems(1);
    auto found = manager->m_GuidToHash.find(GIGuid(1));
    ASSERT_NE(found, manager->m_GuidToHash.end());
    // The lookup goes from the GUID to the hash and from there to the cached data of the system
    // that the snapshot is asked for.
    RadiosityData* data = manager->m_DataCache.FindRadiosityData(found->second);
    ASSERT_NE(nullptr, data);
    uint16_t* halves = static_cast<uint16_t*>(data->GetEmissiveTextureData());
    ASSERT_NE(nullptr, halves);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(data->GetAlbedoTextureSize(width, height));
    // Writes the first texel straight into the system's emissive memory. 3.5 is above 1, so
    // storage in normalised bytes would clip it, and both 3.5 and 1 are exact as half floats,
    // which allows the tight comparison below.
    for (int c = 0; c < 4; ++c)
        halves[c] = FloatToHalf(c == 3 ? 1.0f : 3.5f);
    const int32_t id = BuildSnapshotTexture(*manager, GIGuid(1), kGITextureEmissive);
    ASSERT_NE(0, id);
    Texture2D* snapshot = dynamic_cast<Texture2D*>(FindRegisteredObject(id));
    ASSERT_NE(nullptr, snapshot);
    EXPECT_EQ(width, snapshot->GetDataWidth());
    ColorRGBAf first;
    ASSERT_TRUE(snapshot->GetPixels(0, 0, 1, 1, 0, &first, 0));
    EXPECT_FLOAT_EQ(3.5f, first.r);
    EXPECT_FLOAT_EQ(1.0f, first.a);
    DeleteEngineObject(snapshot);
}

TEST_F(GIDebugOverlayTest, SnapshotsOfWhatIsNotThereAreZeroAndLeaveNoTexture)
{
    MapSystems(1);
    WriteSystem(3);
    MapSystem(3, -1);  // mapped, without an atlas
    manager->SyncSceneSystems(0, false, "");
    // Counted after the sync, so that objects made by it are not taken for leftovers of the failed
    // snapshots.
    const size_t before = GetRegisteredObjectCount();
    EXPECT_EQ(0, BuildSnapshotTexture(*manager, GIGuid(7), kGITextureIrradiance));  // outside the mapping
    EXPECT_EQ(0, BuildSnapshotTexture(*manager, GIGuid(1), kGITextureBaked));       // no such content
    EXPECT_EQ(0, BuildSnapshotTexture(*manager, GIGuid(3), kGITextureIrradiance));  // no atlas to copy
    // The same request once more, because this format is copied by a different path, which also
    // has to leave nothing behind.
    SetGIIrradianceTextureFormat(4);
    EXPECT_EQ(0, BuildSnapshotTexture(*manager, GIGuid(3), kGITextureIrradiance));
    EXPECT_EQ(before, GetRegisteredObjectCount());
}

TEST_F(GIDebugOverlayTest, StepsWrapPastTheEndAndClampIntoAShrunkList)
{
    const std::vector<int32_t> renderers = MapSystems(3);
    // Goes from index 0 to 1, which is system 2, as the GUIDs here count from 1.
    StepGIDebugOverlay(overlay, 1);
    EXPECT_EQ(1, overlay.currentIndex);
    EXPECT_EQ(renderers[1], overlay.rendererInstanceID);
    EXPECT_EQ(GIGuid(2), overlay.systemHash);
    StepGIDebugOverlay(overlay, 2);  // past the end
    EXPECT_EQ(0, overlay.currentIndex);
    EXPECT_EQ(renderers[0], overlay.rendererInstanceID);
    StepGIDebugOverlay(overlay, -1);
    EXPECT_EQ(2, overlay.currentIndex);
    // From index 2 this lands on (2 + 7) mod 3 = 0.
    StepGIDebugOverlay(overlay, 7);  // 7 mod 3
    EXPECT_EQ(0, overlay.currentIndex);

    // An index beyond the list goes to its last entry, 2; wrapping 5 + 1 around 3 would give 0
    // instead.
    overlay.currentIndex = 5;  // the list shrank below it
    StepGIDebugOverlay(overlay, 1);
    EXPECT_EQ(2, overlay.currentIndex);
    EXPECT_EQ(renderers[2], overlay.rendererInstanceID);

    // An entry whose renderer is gone keeps what was shown.
    DeleteEngineObject(stand_ins[0]);
    // Taken out of the list, or TearDown would destroy it a second time.
    stand_ins.erase(stand_ins.begin());
    StepGIDebugOverlay(overlay, 1);
    // The index moves on from 2 to 0 although the renderer there is gone, while the id stays that
    // of the last one shown, so index and id can differ.
    EXPECT_EQ(0, overlay.currentIndex);
    EXPECT_EQ(renderers[2], overlay.rendererInstanceID);

    // An empty list changes nothing.
    Mapping().Clear();
    // With no entries there is no length to wrap around, so the index has to stay as it was.
    StepGIDebugOverlay(overlay, 1);
    EXPECT_EQ(0, overlay.currentIndex);
}

TEST_F(GIDebugOverlayTest, ATerrainSplitIntoChunksIsListedOnce)
{
    const std::vector<int32_t> renderers = MapSystems(1);
    const int32_t terrain = StandIn();
    for (int n = 2; n <= 5; ++n)
    {
        // Four systems share the terrain's instance id, one for each of the 2 × 2 chunks below.
        WriteSystem(n);
        MapSystem(n, 0, 0, 16, {terrain});
    }
    EnlightenTerrainChunksInformation chunks;
    // Counts from 0: system 1 is entry 0, so the chunks begin with system 2 at entry 1 and take
    // entries 1 to 4.
    chunks.firstSystemId = 1;
    chunks.numChunksInX = 2;
    chunks.numChunksInY = 2;
    Mapping().m_TerrainChunks.push_back(chunks);
    const std::vector<GIDebugOverlayEntry> list = BuildGIDebugOverlayList();
    // Five systems give two entries: the plain renderer, and the terrain under the GUID of its
    // first chunk.
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(renderers[0], list[0].renderer->GetInstanceID());
    EXPECT_EQ(terrain, list[1].renderer->GetInstanceID());
    EXPECT_EQ(GIGuid(2), list[1].systemHash);
}

TEST_F(GIDebugOverlayTest, AutoCycleStepsAtMostOncePerPeriodHoweverManyCamerasRender)
{
    const std::vector<int32_t> renderers = MapSystems(3);
    overlay.autoCycle = 1;
    overlay.cyclePeriod = 2.0f;
    std::vector<int32_t> shown;
    // Three cameras a frame, a frame every half second, for six seconds.
    for (int frame = 0; frame < 12; ++frame, s_GIOverlayClock += 0.5)
        for (int camera = 0; camera < 3; ++camera)
        {
            // The first camera past the end of the period makes the step and sets the next time to
            // the clock plus 2, so the other two cameras of that frame find nothing due.
            UpdateGIDebugOverlay(overlay);
            if (shown.empty() || shown.back() != overlay.rendererInstanceID)
                shown.push_back(overlay.rendererInstanceID);
        }
    // Steps at 100, 102.5 and 105 (the first frames past each period's end).
    EXPECT_EQ((std::vector<int32_t>{renderers[1], renderers[2], renderers[0]}), shown);
    // The clock has to be past the mark, not just on it: the step at 100 sets the mark to 102, the
    // frame at 102.0 does nothing and the one at 102.5 steps and sets 104.5; the step at 105 then
    // sets 107.
    EXPECT_DOUBLE_EQ(107.0, overlay.nextCycleTime);

    // Paused, or without auto-cycle, it holds.
    s_GIOverlayClock = 1000.0;
    // At 1000 a step is long overdue, so it is the pause, and after it the missing auto-cycle,
    // that holds the overlay. Each switch is tried with the other one set to let the step through.
    overlay.cyclePaused = 1;
    UpdateGIDebugOverlay(overlay);
    overlay.cyclePaused = 0;
    overlay.autoCycle = 0;
    UpdateGIDebugOverlay(overlay);
    EXPECT_EQ(renderers[0], overlay.rendererInstanceID);
}

TEST_F(GIDebugOverlayTest, TheTextureIsRebuiltOnlyWhenItsKeyChangesAndKeepsItsFilterMode)
{
    MapSystems(1);
    ASSERT_NE(nullptr, PaintAtlas(1));
    // A step of 0 selects the current entry without moving, which fills in the renderer and the
    // system before the first update.
    StepGIDebugOverlay(overlay, 0);
    ASSERT_EQ(GIGuid(1), overlay.systemHash);
    overlay.viewMode = kGITextureIrradiance;
    overlay.filterMode = 0;

    UpdateGIDebugOverlay(overlay);
    ASSERT_NE(nullptr, Held());
    const int32_t first = overlay.texture;
    EXPECT_EQ(GetSnapshotKey(*manager, GIGuid(1), kGITextureIrradiance), overlay.textureKey);
    // Irradiance keeps the texture's own filter mode (1) through the overlay's drawing with 0.
    EXPECT_EQ(1, Held()->GetSettings().m_FilterMode);
    // Nothing has changed the key, so the same texture id has to survive repeated updates.
    for (int i = 0; i < 3; ++i)
        UpdateGIDebugOverlay(overlay);
    EXPECT_EQ(first, overlay.texture);

    // A frame that uploaded the outputs makes a new texture and destroys the old one.
    ++manager->m_TextureUploadCount;
    UpdateGIDebugOverlay(overlay);
    ASSERT_NE(nullptr, Held());
    EXPECT_NE(first, overlay.texture);
    EXPECT_EQ(nullptr, FindRegisteredObject(first));
    EXPECT_EQ(1, Held()->GetSettings().m_FilterMode);

    // A texture destroyed behind the overlay's back is neither drawn nor destroyed again.
    DeleteEngineObject(Held());
    // The key still matches, so the update builds nothing although the texture is gone; a new one
    // comes with the next change of the key.
    UpdateGIDebugOverlay(overlay);
    EXPECT_EQ(nullptr, Held());
    ++manager->m_TextureUploadCount;
    UpdateGIDebugOverlay(overlay);
    ASSERT_NE(nullptr, Held());

    // A key whose texture cannot be built is not tried again until it changes.
    overlay.viewMode = kGITextureBaked;
    // The irradiance texture goes even though nothing takes its place, and the key is stored all
    // the same; that stored key is what keeps later updates from trying again.
    UpdateGIDebugOverlay(overlay);
    EXPECT_EQ(nullptr, Held());
    EXPECT_EQ(GetSnapshotKey(*manager, GIGuid(1), kGITextureBaked), overlay.textureKey);

    // Without a manager nothing runs.
    SetEnlightenRuntimeManager(nullptr);
    EXPECT_FALSE(IsGIRunning());
    // This view could be built a moment ago, so an empty result shows that the update stopped for
    // want of a manager.
    overlay.viewMode = kGITextureIrradiance;
    UpdateGIDebugOverlay(overlay);
    EXPECT_EQ(nullptr, Held());
}

TEST(GIDebugOverlayChoice, TheEnvironmentNamesATextureTypeAndSwitchesAutoCycleOn)
{
    // The default view mode is 3, which is what remains where nothing is applied. "3x" would give
    // 3 as well if its leading digit were taken, so there the return value and autoCycle tell the
    // difference.
    const struct
    {
        const char* value;
        bool applied;
        int32_t viewMode;
    } cases[] = {
        {nullptr, false, 3}, {"", false, 3},   {"4", true, 4},      {"0", true, 0},  {"13", true, 13},
        {"8", false, 3},     {"14", false, 3}, {"-1", false, 3},    {"3x", false, 3}, {"../x", false, 3},
    };
    for (const auto& c : cases)
    {
        GIDebugOverlay overlay;
        EXPECT_EQ(c.applied, ApplyGIDebugOverlayChoice(overlay, c.value)) << (c.value ? c.value : "null");
        EXPECT_EQ(c.viewMode, overlay.viewMode);
        // A choice names a texture type but no renderer, as the next check shows; the cycling it
        // switches on is what selects one later.
        EXPECT_EQ(c.applied ? 1 : 0, overlay.autoCycle);
        EXPECT_EQ(0, overlay.rendererInstanceID);
        EXPECT_FLOAT_EQ(2.0f, overlay.cyclePeriod);
    }
}

TEST(GIDebugOverlayRecord, IsMadeOnceAndFreedAtCleanup)
{
    // The record is global and may exist already. It is destroyed for the test and a fresh one is
    // made at the end; the contents of the former one are not kept.
    const bool existed = HasGIDebugOverlay();
    if (existed)
        DestroyGIDebugOverlay();
    CreateGIDebugOverlay();
    GIDebugOverlay* made = GetGIDebugOverlay();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(made) % 16);
    // A second creation must leave the first record in place, or pointers taken from
    // GetGIDebugOverlay before it would dangle.
    CreateGIDebugOverlay();
    EXPECT_EQ(made, GetGIDebugOverlay());
    DestroyGIDebugOverlay();
    EXPECT_FALSE(HasGIDebugOverlay());
    if (existed)
        CreateGIDebugOverlay();
}

TEST_F(GIDebugOverlayTest, RealtimeLightmapsDecodeSharedExponentOutputWithoutTheRGBMRange)
{
    // 22 is the shared-exponent format, whose values need no scaling, so the decode factor is 1;
    // with format 4 the factor is the RGBM range, 5.
    SetGIIrradianceTextureFormat(22);
    EXPECT_TRUE(IsIrradianceRGB9e5());
    EXPECT_EQ(1.0f, LightmapSettings::GetDynamicLightmapDecodeValues().x);
    SetGIIrradianceTextureFormat(4);
    EXPECT_FALSE(IsIrradianceRGB9e5());
    EXPECT_EQ(5.0f, LightmapSettings::GetDynamicLightmapDecodeValues().x);
}
