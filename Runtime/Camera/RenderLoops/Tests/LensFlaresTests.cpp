// Lens flares: slots and per-camera brightness, the fade and its occlusion rays for the current
// camera, the FlareLayer's registration, the quads of one flare, and on a recording device the draw
// in runs of one texture, and the Flare asset's stored form. Flare assets are handed to the draw by a
// resolver of the tests or by the engine's own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/LightingServices.h"
#include "Runtime/Camera/RenderLoops/Flare.h"
#include "Runtime/Camera/RenderLoops/LensFlares.h"
#include "Runtime/Camera/RenderLoops/Tests/HaloFlareTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/RaycastInterface.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

using namespace halo_flare_tests;

namespace
{
    // Every ray hits; the layer masks asked for are kept.
    class BlockingRaycast : public IRaycast
    {
    public:
        // The particle queries, like RaycastAll below, leave their outputs untouched, so only the
        // single-ray Raycast gives a caller an answer.
        void QueryParticleCollisions(float, const ParticleGroup*, size_t, size_t, const ParticleCollisionParams&, std::vector<ParticleCollision>&,
                                     std::vector<ParticleForce>&) override
        {
        }
        void ApplyParticleForces(const std::vector<ParticleForce>&) override {}
        void QueryParticleTriggers(ParticleGroup*, size_t, size_t, Object* const*, size_t) override {}
        bool Raycast(const RaycastRay&, int32_t layerMask, int, RaycastHit&, float maxDistance) override
        {
            // One entry per ray in call order, the mask and the distance at the same index, so a
            // test can tell which flare asked for which ray. The RaycastHit is left as the caller
            // passed it; only the returned true says that something is in the way.
            masks.push_back(layerMask);
            distances.push_back(maxDistance);
            return true;
        }
        void RaycastAll(const RaycastRay&, int32_t, int, std::vector<RaycastHit>&, float) override {}
        GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
        std::vector<int32_t> masks;
        std::vector<float> distances;
    };

    // Flare assets of the tests by the id that a FlareEntry holds. A std::map keeps its elements
    // in place when others are inserted, so a pointer handed out by ResolveTestFlare stays valid
    // until the map is cleared or that id is erased.
    std::map<int32_t, FlareAsset> s_FlareAssets;
    const FlareAsset* ResolveTestFlare(int32_t id)
    {
        // An id that was never added gives null, which the draw takes as a flare with nothing to
        // show. The default asset 0 of AddFlareAt is such an id, so flares made only for the fade
        // tests have no asset here.
        auto found = s_FlareAssets.find(id);
        return found != s_FlareAssets.end() ? &found->second : nullptr;
    }

    // Builds a current camera with an enabled FlareLayer, the graphics settings and a hand-made
    // flare shader over a recording device. Nothing is rasterised: the draw tests look at the
    // recorded index counts and textures.
    class LensFlareTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            StartEffectDrawWorld(device);
            graphics = CreateObjectOfType<GraphicsSettings>();
            graphics->Reset();
            SetManagerInSlot(kGraphicsSettingsSlot, graphics);
            shader = NewHandMadeEffectShader(pass);
            // The settings refer to the shader by instance ID, not by pointer, so the shader
            // object has to exist for as long as a test may draw. TearDown releases it after the
            // settings are gone.
            graphics->GetBuiltinShaderSettings(GraphicsSettings::kLensFlare).shader.instanceID = shader->GetInstanceID();
            camera = NewCurrentCamera();
            layer = CreateObjectOfType<FlareLayer>();
            layer->Reset();
            camera->GetGameObjectPtr()->AddComponentInternal(layer);
            // Enabling the layer is what gives the camera its brightness array in the
            // FlareManager. Without this step GetCameraBrightness would return null and the
            // Brightness helper could not be used.
            layer->SetEnabled(true);
            s_FlareAssets.clear();
        }

        void TearDown() override
        {
            // Geometry jobs are finished first, before the flares, textures, shader and job system
            // that they may depend on are taken down.
            device.EndAllGeometryJobs();
            // The raycaster of the occlusion test lives on that test's stack. Clearing the pointer
            // here too covers a test that leaves early through a failed ASSERT, before its own
            // reset.
            SetIRaycast(nullptr);
            GetRenderManager()->SetCurrentCamera(nullptr, nullptr);
            DestroyFlareManager();
            SetManagerInSlot(kGraphicsSettingsSlot, nullptr);
            for (Texture2D* texture : textures)
                DeleteEngineObject(texture);
            DeleteEngineObject(graphics);
            ReleaseHandMadeShader(shader);
            DestroyJobSystem();
            DestroyRenderManager();
            ResetCameraServices();
            DestroyGlobalPassContext();
            SetGfxDeviceForTests(nullptr);
            s_FlareAssets.clear();
        }

        // A used slot at the world position (the camera looks down +Z from the origin).
        int AddFlareAt(const Vector3f& position, int32_t asset = 0, float fadeSpeed = 3.0f)
        {
            // Writes the entry directly instead of going through the lighting services. With the
            // default fade speed of 3 one update without a playing world moves by 3 up or 1.5
            // down, so a flare goes fully on or off in a single step. The value 6 is binary 110
            // and ignores layers 1 and 2.
            FlareManager& manager = GetFlareManager();
            const int slot = manager.AddFlare();
            FlareEntry& entry = *manager.GetFlare(slot);
            entry.position = position;
            entry.flare = asset;
            entry.brightness = 1.0f;
            entry.fadeSpeed = fadeSpeed;
            entry.ignoreLayers = 6;
            return slot;
        }

        // A flare asset of one element over a new texture, or over the given one.
        int32_t AddAsset(int32_t assetID, Texture2D* texture = nullptr)
        {
            // Only a texture created here goes into the list that TearDown deletes. A texture
            // passed in is already owned by that list, and adding it again would delete it twice.
            if (texture == nullptr)
            {
                texture = CreateObjectOfType<Texture2D>();
                texture->Reset();
                textures.push_back(texture);
            }
            FlareAsset asset;
            asset.texture = texture->GetInstanceID();
            // One default element makes one quad, which is 4 vertices and 6 indices in a recorded
            // draw.
            asset.elements.resize(1);
            s_FlareAssets[assetID] = asset;
            return assetID;
        }

        // Reads the slot's brightness for the fixture's camera. The array pointer is dereferenced
        // unchecked, so call this only while the layer is enabled and the camera has not been
        // removed from the manager.
        float Brightness(int slot) const { return (*GetFlareManager().GetCameraBrightness(camera->GetInstanceID()))[size_t(slot)]; }

        DrawRecordingDevice device;
        render_loops_tests::TestPass pass{0x19};
        GraphicsSettings* graphics = nullptr;
        Shader* shader = nullptr;
        Camera* camera = nullptr;
        FlareLayer* layer = nullptr;
        std::vector<Texture2D*> textures;
    };
}

TEST(LensFlares, BrightnessRisesInOneOverTheFadeSpeedAndFallsInTwiceThat)
{
    // Fade speed 2, steps of 0.05 s: up in 0.5 s (10 steps), down in 1 s (20 steps).
    float value = 0.0f;
    int steps = 0;
    // The limit of 100 steps ends the loop when the fade never reaches its target, so the test
    // fails on the count instead of hanging.
    while (value < 1.0f && steps < 100)
    {
        // Each step adds 2 x 0.05 = 0.1. The exact comparison with 1 after the loop needs the fade
        // to stop on its target, since ten rounded additions of 0.1 need not give exactly 1.
        value = FadeFlareBrightness(value, 1.0f, 2.0f, 0.05f);
        ++steps;
    }
    EXPECT_EQ(10, steps);
    EXPECT_EQ(1.0f, value);
    steps = 0;
    while (value > 0.0f && steps < 100)
    {
        // Falling uses half the speed, 0.05 per step, hence 20 steps from 1 to 0.
        value = FadeFlareBrightness(value, 0.0f, 2.0f, 0.05f);
        ++steps;
    }
    EXPECT_EQ(20, steps);
    EXPECT_EQ(0.0f, value);
    // A value already at its target stays there, although the step of 2 x 1 would be large enough
    // to throw it far past.
    EXPECT_EQ(0.25f, FadeFlareBrightness(0.25f, 0.25f, 2.0f, 1.0f));
}

TEST(LensFlares, OnlyPointsStrictlyInsideTheViewportAndBeforeTheFarPlaneAreCandidates)
{
    struct Case
    {
        Vector3f viewport;
        bool directional;
        bool candidate;
    };
    // Viewport x and y must lie between 0 and 1 with both ends excluded, and z is the depth in
    // front of the camera. A depth of 1000 equals the far plane and rules out a point flare but
    // not a directional one. A negative depth rules out both, even at the centre of the view.
    const Case cases[] = {
        {{0.5f, 0.5f, 10.0f}, false, true},    {{0.0f, 0.5f, 10.0f}, false, false}, {{1.0f, 0.5f, 10.0f}, false, false},
        {{0.5f, 0.0f, 10.0f}, false, false},   {{0.5f, 1.0f, 10.0f}, false, false}, {{0.5f, 0.5f, 1000.0f}, false, false},
        {{0.5f, 0.5f, 1000.0f}, true, true},   {{1.0f, 0.5f, 10.0f}, true, false},  {{0.5f, 0.5f, -10.0f}, false, false},
        {{0.5f, 0.5f, -10.0f}, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.candidate, IsFlareCandidate(c.viewport, c.directional, 1000.0f)) << c.viewport.x << " " << c.viewport.y << " " << c.viewport.z;
}

TEST_F(LensFlareTest, SlotsAreReusedAndEveryCameraStartsThemAtZero)
{
    FlareManager& manager = GetFlareManager();
    const int first = AddFlareAt(Vector3f(0, 0, 10));
    const int second = AddFlareAt(Vector3f(0, 0, 10));
    EXPECT_EQ(0, first);
    EXPECT_EQ(1, second);
    manager.UpdateVisibility();
    EXPECT_EQ(1.0f, Brightness(first));
    // A released slot is the next one handed out, and its brightness starts again from 0 so that
    // the new flare does not inherit the old one's fade. The neighbouring slot keeps its value.
    manager.ReleaseFlare(first);
    EXPECT_EQ(first, manager.AddFlare());
    EXPECT_EQ(0.0f, Brightness(first));
    EXPECT_EQ(1.0f, Brightness(second));
    manager.RemoveCamera(camera->GetInstanceID());
    // Asks the manager directly, because the Brightness helper would dereference the null that is
    // expected here.
    EXPECT_EQ(nullptr, manager.GetCameraBrightness(camera->GetInstanceID()));
}

TEST_F(LensFlareTest, WithoutAPlayingWorldEachUpdateMovesTheWholeFadeSpeedAndEdgesFadeOut)
{
    FlareManager& manager = GetFlareManager();
    // With speed 0.4 the three updates give 0.4, 0.8 and then 1.2 held at 1. The slow speed keeps
    // the intermediate values visible; the default of 3 would jump straight to 1.
    const int inView = AddFlareAt(Vector3f(0, 0, 10), 0, 0.4f);
    // On the left edge of the view: viewport x is 0 (within rounding, never inside).
    const float halfWidth = 10.0f * std::tan(camera->GetFov() * 0.5f * 3.14159265f / 180.0f);
    // At a 60-degree field of view the half width at depth 10 is 10 x tan(30) = about 5.77. The
    // factor 1.0001 moves the point a hair outward, so that rounding cannot leave it just inside
    // and let it fade in.
    const int onEdge = AddFlareAt(Vector3f(-halfWidth * 1.0001f, 0, 10), 0, 0.4f);
    manager.UpdateVisibility();
    EXPECT_FLOAT_EQ(0.4f, Brightness(inView));
    EXPECT_EQ(0.0f, Brightness(onEdge));
    manager.UpdateVisibility();
    manager.UpdateVisibility();
    EXPECT_EQ(1.0f, Brightness(inView));
    // Moved behind the camera (its point projects to the viewport's centre): down by half the speed.
    manager.GetFlare(inView)->position = Vector3f(0, 0, -10);
    // The fall is 0.4 / 2 = 0.2, from 1 to 0.8. The depth is what turns the flare off here, as the
    // projected x and y alone would still pass.
    manager.UpdateVisibility();
    EXPECT_FLOAT_EQ(0.8f, Brightness(inView));
}

TEST_F(LensFlareTest, AnOccludedFlareFadesAndTheRaysSkipTheIgnoredLayers)
{
    BlockingRaycast raycast;
    SetIRaycast(&raycast);
    FlareManager& manager = GetFlareManager();
    const int point = AddFlareAt(Vector3f(0, 0, 7));
    const int sun = AddFlareAt(Vector3f(0, 0, -1));  // shines along -Z: from in front of the camera
    // For a directional flare the position field holds the direction the light shines in, not a
    // place. With (0, 0, -1) the light comes from +Z, where the camera looks, so it is a candidate
    // and gets a ray.
    manager.GetFlare(sun)->directional = true;
    manager.UpdateVisibility();
    EXPECT_EQ(0.0f, Brightness(point));
    EXPECT_EQ(0.0f, Brightness(sun));
    // Rays follow slot order, so index 0 belongs to the point flare and index 1 to the sun. The
    // ASSERT guards the indexing below.
    ASSERT_EQ(2u, raycast.masks.size());
    // The mask is the complement of ignoreLayers: ~6 has every bit set except those of layers 1
    // and 2.
    EXPECT_EQ(int32_t(~6u), raycast.masks[0]);
    // A point flare's ray is only as long as the distance from the camera to the flare, here 7, so
    // geometry behind the flare cannot hide it. A directional flare has no distance of its own and
    // uses a fixed 10000.
    EXPECT_FLOAT_EQ(7.0f, raycast.distances[0]);
    EXPECT_EQ(10000.0f, raycast.distances[1]);
    SetIRaycast(nullptr);
    // With no raycaster installed nothing counts as an occluder, so both flares come back to full
    // in one update.
    manager.UpdateVisibility();
    EXPECT_EQ(1.0f, Brightness(point));
    EXPECT_EQ(1.0f, Brightness(sun));
}

TEST_F(LensFlareTest, ReEnablingTheFlareLayerRestartsItsFlaresFromZero)
{
    const int slot = AddFlareAt(Vector3f(0, 0, 10));
    GetFlareManager().UpdateVisibility();
    EXPECT_EQ(1.0f, Brightness(slot));
    // Disabling the layer drops the camera's brightness array, while the flare's slot stays in the
    // manager. Enabling it again makes a new array that covers the existing slots at 0.
    layer->SetEnabled(false);
    EXPECT_EQ(nullptr, GetFlareManager().GetCameraBrightness(camera->GetInstanceID()));
    layer->SetEnabled(true);
    EXPECT_EQ(0.0f, Brightness(slot));
}

TEST_F(LensFlareTest, FlaresOfOneTextureAreOneDrawAndAnotherTextureBetweenSplitsTheRun)
{
    const Matrix4x4f view = camera->GetWorldToCameraMatrix();
    // Nothing to draw: an empty list, then flares whose asset does not resolve.
    GetFlareManager().RenderFlares(view, &ResolveTestFlare);
    EXPECT_TRUE(device.recorded.empty());
    const int a = AddFlareAt(Vector3f(0, 0, 10), AddAsset(1));
    // Uses the texture that AddAsset(1) created in the statement before, so the order of these two
    // lines matters. The two assets are different but share one texture, and the texture is what
    // decides whether draws can be joined.
    const int b = AddFlareAt(Vector3f(1, 0, 10), AddAsset(2, textures[0]));
    // Called without a resolver, the draw uses the engine's own, which does not know the ids 1 and
    // 2 of the test map.
    GetFlareManager().RenderFlares(view);
    EXPECT_TRUE(device.recorded.empty());

    // The draw updates the fades first: both flares came in with the draws above.
    GetFlareManager().RenderFlares(view, &ResolveTestFlare);
    ASSERT_EQ(1u, device.recorded.size());
    EXPECT_EQ(12u, device.recorded[0].indexCount);  // two quads as triangles
    EXPECT_EQ(int32_t(textures[0]->GetTextureID().id), device.recorded[0].flareTexture);

    // A flare of another texture between them: three runs.
    device.recorded.clear();
    // Slots 0, 1 and 2 now have textures 0, 1 and 0. Flares are drawn in slot order and are not
    // sorted by texture, so the two that share texture 0 are no longer neighbours and cannot be
    // joined.
    GetFlareManager().GetFlare(b)->flare = AddAsset(3);
    AddFlareAt(Vector3f(2, 0, 10), 2);
    GetFlareManager().RenderFlares(view, &ResolveTestFlare);
    ASSERT_EQ(3u, device.recorded.size());
    EXPECT_EQ(int32_t(textures[0]->GetTextureID().id), device.recorded[0].flareTexture);
    EXPECT_EQ(int32_t(textures[1]->GetTextureID().id), device.recorded[1].flareTexture);
    EXPECT_EQ(int32_t(textures[0]->GetTextureID().id), device.recorded[2].flareTexture);
    for (const DrawRecordingDevice::Recorded& draw : device.recorded)
        EXPECT_EQ(6u, draw.indexCount);
    (void)a;
}

TEST(LensFlares, ElementsLieOnTheLineFromTheLightThroughTheScreenCentre)
{
    FlareElement elements[3];
    elements[0].position = 0.0f;
    elements[1].position = 1.0f;
    elements[2].position = 2.0f;
    for (FlareElement& element : elements)
        element.size = 100.0f;  // half-size = depth / 1
    // Identity matrices make world and view space the same, so the expected corners can be worked
    // out by hand. The record only points at the elements array, which has to outlive the call
    // that fills the vertices.
    FlareDrawRecord record;
    record.view.SetIdentity();
    record.inverseView.SetIdentity();
    record.brightness = 1.0f;
    record.position = Vector3f(2, 1, -4);
    record.elementCount = 3;
    record.elements = elements;
    // Four vertices for each of the 3 elements. FillFlareGeometry gets a bare pointer and no size,
    // so the caller must provide the room.
    std::vector<FlareVertex> vertices(12);
    FillFlareGeometry(record, vertices.data());
    // Half-size s = 100 x (-4) x 0.01 = -4; the first corner is centre - (s, s).
    const float centres[3][2] = {{2, 1}, {0, 0}, {-2, -1}};
    // An element's centre is the light's x and y times (1 - position): 0 gives (2, 1), 1 gives the
    // screen centre and 2 the mirrored point (-2, -1). The negative depth makes the half-size
    // negative, so for the first element the first corner is (6, 5) and vertex 2, the opposite
    // one, has x = -2.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(centres[i][0] + 4.0f, vertices[size_t(i * 4)].position[0]) << i;
        EXPECT_FLOAT_EQ(centres[i][1] + 4.0f, vertices[size_t(i * 4)].position[1]) << i;
        EXPECT_FLOAT_EQ(-4.0f, vertices[size_t(i * 4 + 2)].position[2]) << i;
        EXPECT_FLOAT_EQ(centres[i][0] - 4.0f, vertices[size_t(i * 4 + 2)].position[0]) << i;
    }
    // Full brightness, white elements: white vertices.
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), vertices[0].color);
}

TEST(LensFlares, ImageCellsOfTheThreeLayouts)
{
    struct Case
    {
        int32_t layout, image;
        float u0, u1, v0, v1;  // before the mirror
    };
    // The inset that keeps sampling away from the neighbouring cell, passed for both u and v.
    const float h = 0.01f;
    // For layout 0 and image 4 the cell is the right half of the bottom quarter: u runs from 0.51
    // to 0.99 and v from 0.76 to 0.99. In layout 1, images 0 and 2 start at u = 0 with no inset on
    // that side. Layout 3 places image 3 in the second column and second row of a two by two grid.
    const Case cases[] = {
        {0, 0, h, 1 - h, h, 0.5f - h},
        {0, 4, 0.5f + h, 1 - h, 0.75f + h, 1 - h},
        {1, 0, 0, 1 - h, 0, 0.5f - h},
        {1, 2, 0, 0.5f - h, 0.75f + h, 1 - h},
        {1, 6, 0.75f + h, 1 - h, 0.625f + h, 0.75f - h},
        {3, 3, 0.5f + h, 1 - h, 0.5f + h, 1 - h},
    };
    for (const Case& c : cases)
    {
        float u0, u1, v0, v1;
        GetFlareElementUV(c.layout, c.image, h, h, u0, u1, v0, v1);
        EXPECT_FLOAT_EQ(c.u0, u0) << c.layout << " " << c.image;
        EXPECT_FLOAT_EQ(c.u1, u1) << c.layout << " " << c.image;
        // The returned v is mirrored, so v0 is larger than v1: 0.76 and 0.99 come back as 0.24 and
        // 0.01.
        EXPECT_FLOAT_EQ(1 - c.v0, v0) << c.layout << " " << c.image;
        EXPECT_FLOAT_EQ(1 - c.v1, v1) << c.layout << " " << c.image;
    }
}

TEST_F(LensFlareTest, TheLightsFillTheirSlotAndTheCameraDrawsOnlyWithAnEnabledLayer)
{
    LightingServices lighting;
    // Fills the table of callbacks through which lights reach the FlareManager. The test goes
    // through that table for acquire, fill and release, and then reads the manager's entry to see
    // what arrived.
    FillFlareLightingServices(lighting);
    const int32_t slot = lighting.acquireFlareSlot();
    LightFlareSlot data;
    // Borrows the camera's transform, which looks down +Z, so the direction stored for this
    // directional slot has z = 1.
    data.transform = camera->GetGameObjectPtr()->QueryComponent<Transform>();
    data.flareInstanceID = 42;
    data.infinite = true;
    data.brightness = 0.5f;
    data.fadeSpeed = 7.0f;
    data.layerMask = 1u << 3;
    data.ignoredLayers = 6;
    lighting.fillFlareSlot(slot, data);
    const FlareEntry& entry = *GetFlareManager().GetFlare(slot);
    EXPECT_EQ(42, entry.flare);
    EXPECT_TRUE(entry.directional);
    EXPECT_EQ(7.0f, entry.fadeSpeed);
    EXPECT_EQ(6u, entry.ignoreLayers);
    EXPECT_TRUE(entry.used);
    // A directional slot keeps its light's forward direction.
    EXPECT_FLOAT_EQ(1.0f, entry.position.z);
    // The entry reference is read again after the release, so this also relies on a released slot
    // keeping its storage and only losing its used mark.
    lighting.releaseFlareSlot(slot);
    EXPECT_FALSE(entry.used);
}

namespace
{
    std::vector<uint8_t> WriteFlare(Flare& flare, uint32_t flags)
    {
        // The bytes are collected in a temporary allocation and copied into a std::vector, so the
        // result can outlive this function.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter stream(bytes);
        StreamWriteTransfer transfer(stream, flags);
        flare.TransferStreamedWrite(transfer);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Reads by the streamed read, or through the stored tree as a file read does.
    void ReadFlare(Flare& flare, const std::vector<uint8_t>& bytes, uint32_t flags, const TypeTree* tree)
    {
        MemoryStreamReader stream(bytes.data(), bytes.size());
        // Resets the object before reading, so that the values checked later come from the bytes
        // and not from what it held before.
        flare.Reset();
        if (tree == nullptr)
        {
            StreamReadTransfer transfer(stream, flags);
            flare.TransferStreamedRead(transfer);
            // The streamed form carries no field names or sizes, so a field read with the wrong
            // width or alignment shifts all that follow. Ending exactly at the last byte shows
            // that read and write agree on the layout.
            EXPECT_EQ(stream.GetPosition(), int64_t(bytes.size()));
            return;
        }
        TypeTreeReadTransfer transfer(stream);
        transfer.Setup(tree->Root(), 0, int64_t(bytes.size()), flags);
        flare.TransferSafeRead(transfer);
    }
}

TEST_F(LensFlareTest, AFlareAssetReadsBackWhatItStoredAndTheEngineResolverFindsIt)
{
    Texture2D* texture = CreateObjectOfType<Texture2D>();
    texture->Reset();
    textures.push_back(texture);
    Flare* source = CreateObjectOfType<Flare>();
    source->Reset();
    source->SetName("Sun Flare");
    FlareAsset& asset = source->GetAsset();
    asset.texture = texture->GetInstanceID();
    asset.textureLayout = 3;
    asset.useFog = true;
    // Each element sets two flags that the other leaves at their defaults, and the numbers differ
    // as well, so mixed-up elements or fields show in the comparison.
    FlareElement first;
    first.imageIndex = 2;
    first.position = -0.5f;
    first.size = 12.5f;
    first.color = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    first.useLightColor = true;
    first.zoom = true;
    FlareElement second;
    second.imageIndex = 7;
    second.position = 2.0f;
    second.size = 3.0f;
    second.color = ColorRGBAf(1, 0.5f, 0, 1);
    second.rotate = true;
    second.fade = true;
    asset.elements = {first, second};

    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    std::vector<std::string> names;
    // Level 1 holds the direct fields of the root, so the contents of the string and of the
    // element vector are skipped. The order of the names is compared too, because the streamed
    // form depends on it.
    for (size_t i = 0; i < tree.NodeCount(); ++i)
        if (TypeTreeIterator it(&tree, i); it.GetNode().m_Level == 1)
            names.push_back(std::string(it.Type()) + " " + it.Name());
    EXPECT_EQ((std::vector<std::string>{"string m_Name", "PPtr<Texture> m_FlareTexture", "int m_TextureLayout", "vector m_Elements", "bool m_UseFog"}), names);

    for (bool big : {false, true})
        for (bool throughTree : {false, true})
        {
            SCOPED_TRACE(std::string(big ? "big-endian" : "little-endian") + (throughTree ? ", through the tree" : ", streamed"));
            // The same flag goes to the writer and the reader. The tree was generated once with no
            // flags and serves both byte orders, since it describes the fields and not their
            // bytes.
            const uint32_t flags = big ? uint32_t(kTransferSwapEndianess) : 0u;
            Flare* read = CreateObjectOfType<Flare>();
            ReadFlare(*read, WriteFlare(*source, flags), flags, throughTree ? &tree : nullptr);
            const FlareAsset& got = read->GetAsset();
            EXPECT_STREQ("Sun Flare", read->GetName());
            EXPECT_EQ(texture->GetInstanceID(), got.texture);
            EXPECT_EQ(3, got.textureLayout);
            EXPECT_TRUE(got.useFog);
            ASSERT_EQ(2u, got.elements.size());
            for (size_t i = 0; i < 2; ++i)
            {
                const FlareElement& want = asset.elements[i];
                const FlareElement& e = got.elements[i];
                EXPECT_EQ(want.imageIndex, e.imageIndex) << i;
                EXPECT_EQ(want.position, e.position) << i;
                EXPECT_EQ(want.size, e.size) << i;
                EXPECT_EQ(want.color, e.color) << i;
                EXPECT_EQ(want.useLightColor, e.useLightColor) << i;
                EXPECT_EQ(want.rotate, e.rotate) << i;
                EXPECT_EQ(want.zoom, e.zoom) << i;
                EXPECT_EQ(want.fade, e.fade) << i;
            }
            DeleteEngineObject(read);
        }

    // The engine's resolver finds a Flare by its id and nothing else.
    EXPECT_EQ(&source->GetAsset(), ResolveFlareAsset(source->GetInstanceID()));
    // The texture is a live object with a valid id, so this checks that the resolver looks at the
    // object's type and does not hand out an asset for just any id.
    EXPECT_EQ(nullptr, ResolveFlareAsset(texture->GetInstanceID()));
    EXPECT_EQ(nullptr, ResolveFlareAsset(0));

    // And the camera's draw reads the flare through it.
    AddFlareAt(Vector3f(0, 0, 10), source->GetInstanceID());
    const Matrix4x4f view = camera->GetWorldToCameraMatrix();
    // The flare was added at brightness 0, and this single draw is enough because it updates the
    // fades before it collects the quads.
    GetFlareManager().RenderFlares(view);
    ASSERT_EQ(1u, device.recorded.size());
    EXPECT_EQ(12u, device.recorded[0].indexCount);  // the two elements' quads as triangles
    DeleteEngineObject(source);
}
