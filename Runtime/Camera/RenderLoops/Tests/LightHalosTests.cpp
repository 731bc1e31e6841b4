// Light halos: the list's handles and order, which halos a camera sees and how they fade near it,
// the jobs of 64 halos and their strip, and the draw on a recording device: one strip for all jobs,
// nothing with a replacement shader. The lights' service members reach the list.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightingServices.h"
#include "Runtime/Camera/RenderLoops/Flare.h"
#include "Runtime/Camera/RenderLoops/LensFlares.h"
#include "Runtime/Camera/RenderLoops/LightHalos.h"
#include "Runtime/Camera/RenderLoops/Tests/HaloFlareTestSupport.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

using namespace halo_flare_tests;

namespace
{
    // Prepares the object model for these tests. The hook registers transforms, cameras, flares,
    // shader assets, materials, textures and graphics settings before the engine classes are
    // built, so the fixture below can create a camera and settings as real engine objects.
    class HaloFlareTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideCameraClassImplementation();
            ProvideFlareLayerClassImplementation();
            ProvideFlareClassImplementation();
            ProvideShaderAssetClassImplementations();
            ProvideMaterialsClassImplementations();
            ProvideTextureClassImplementations();
            ProvideEngineClassImplementation(ClassID::GraphicsSettings, ConcreteClassImplementation<GraphicsSettings>());
        }
    };


    // An identity view puts the camera at the origin, so a halo's world z is also its view z.
    // Points in front of the camera have negative z: -3 sizes is drawn below, +1 is not.
    Matrix4x4f ViewLookingDownZ()
    {
        Matrix4x4f view;
        view.SetIdentity();
        return view;
    }

    // A halo of the size at view depth z (the view is the identity: world and view agree).
    void PlaceHalo(HaloList& list, float z, float size, ColorRGBA32 color = ColorRGBA32(200, 100, 40, 255), uint32_t layerMask = 1)
    {
        // AddHalo returns a handle and not the entry, so the entry is looked up before its fields
        // are written. The transform stays null, and the position goes straight into
        // worldPosition.
        Halo* halo = list.FindHalo(list.AddHalo());
        halo->worldPosition = Vector3f(0, 0, z);
        halo->size = size;
        halo->color = color;
        halo->layerMask = layerMask;
    }

    // Returns the handles in list order, so one comparison checks both which entries are left and
    // that deletion did not reorder them.
    std::vector<int32_t> Handles(const HaloList& list)
    {
        std::vector<int32_t> handles;
        for (const Halo& halo : list.GetHalos())
            handles.push_back(halo.handle);
        return handles;
    }
}

// The expected handles fit one rule: a new handle is the last entry's handle plus one. After 2 is
// deleted the last entry is 3, so 4 follows. Deleting 4 leaves 3 last and gives 4 again, while
// deleting 1 leaves 4 last and gives 5. A handle kept after its entry was deleted can therefore
// come to name another halo.
TEST(LightHalos, DeletingKeepsTheOthersInOrderAndOnlyTheLastHandleComesBack)
{
    HaloList list;
    EXPECT_EQ(1, list.AddHalo());
    EXPECT_EQ(2, list.AddHalo());
    EXPECT_EQ(3, list.AddHalo());
    list.DeleteHalo(2);
    EXPECT_EQ((std::vector<int32_t>{1, 3}), Handles(list));
    list.DeleteHalo(7);  // no such entry
    EXPECT_EQ((std::vector<int32_t>{1, 3}), Handles(list));
    // After any deletion but the last entry's, handles keep growing; the last one's is given again.
    EXPECT_EQ(4, list.AddHalo());
    list.DeleteHalo(4);
    EXPECT_EQ(4, list.AddHalo());
    list.DeleteHalo(1);
    EXPECT_EQ(5, list.AddHalo());
    EXPECT_EQ((std::vector<int32_t>{3, 4, 5}), Handles(list));

    // An entry just added has no transform, opaque black, size 1 and layer bit 0 until its owner
    // writes it.
    const Halo& fresh = list.GetHalos().back();
    EXPECT_EQ(nullptr, fresh.transform);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 255), fresh.color);
    EXPECT_EQ(1.0f, fresh.size);
    EXPECT_EQ(1u, fresh.layerMask);
}

// The colour factor runs from 1 to 256 over one halo size of distance, and the product is divided
// by 256 and truncated. At 1.5 sizes red is 200 x 129 / 256 = 100.8, stored as 100; at exactly one
// size it is 200 / 256, stored as 0. That halo is still drawn, though black, because the skip
// starts just below one size.
TEST(LightHalos, HalosFadeOutBetweenTwoSizesAndOneSizeInFrontAndCloserOnesAreSkipped)
{
    struct Case
    {
        float z;  // in sizes in front of the camera
        bool drawn;
        uint8_t red;  // of 200
    };
    const Case cases[] = {
        {-3.0f, true, 200},     // far enough: full colour
        {-2.0f, true, 200},     // f = 256
        {-1.5f, true, 100},     // f = 128 + 1: 200 x 129 / 256
        {-1.0f, true, 0},       // f = 1: 200 / 256
        {-0.999f, false, 0},    // closer than its size
        {1.0f, false, 0},       // behind the camera
    };
    for (const Case& c : cases)
    {
        HaloList list;
        // Size 2 and a depth scaled by it show that the distance counts in sizes and not in units:
        // the -1.5 case lies at z = -3.
        PlaceHalo(list, c.z * 2.0f, 2.0f);
        HaloJobTable table = list.PrepareJobs(ViewLookingDownZ(), Vector3f(0, 0, 0), 0xFFFFFFFFu, false, false);
        ASSERT_EQ(c.drawn ? 1 : 0, table.jobCount) << c.z;
        if (!c.drawn)
        {
            // With no visible halo there are no jobs and no record array, so this path has nothing
            // to free. A table with jobs must go back through FreeHaloJobTable, as below.
            EXPECT_EQ(nullptr, table.records);
            continue;
        }
        std::vector<HaloVertex> vertices(kHaloVertexCount);
        FillHaloJob(table.jobs[0], vertices.data());
        // Vertices 0 and 20 are the first and last of the halo's 21, so the faded colour is
        // checked at both ends of its strip.
        EXPECT_EQ(c.red, vertices[0].color.r) << c.z;
        EXPECT_EQ(c.red, vertices[20].color.r) << c.z;
        FreeHaloJobTable(table);
    }
    // The exact scale at one size: every channel times 1/256, alpha too.
    Halo halo;
    halo.size = 1.0f;
    halo.color = ColorRGBA32(255, 255, 255, 255);
    // 255 x 1 / 256 is just under 1 and truncates to 0, in alpha as well.
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 0), HaloDrawColor(halo, -1.0f, false));
    halo.color = ColorRGBA32(255, 128, 0, 255);
    // The factor is 129 at 1.5 sizes: 255 x 129 / 256 = 128.5 gives 128, and 128 x 129 / 256 =
    // 64.5 gives 64.
    EXPECT_EQ(ColorRGBA32(128, 64, 0, 128), HaloDrawColor(halo, -1.5f, false));
    // In the linear colour space red, green and blue become linear; alpha stays.
    EXPECT_EQ(ColorRGBA32(255, 55, 0, 255), HaloDrawColor(halo, -2.0f, true));
}

TEST(LightHalos, LayersTheCameraSkipsAreNotDrawn)
{
    HaloList list;
    PlaceHalo(list, -5.0f, 1.0f, ColorRGBA32(1, 1, 1, 1), 1u << 3);
    PlaceHalo(list, -5.0f, 1.0f, ColorRGBA32(2, 2, 2, 2), 1u << 4);
    // The mask has bit 4 set and not bit 3. Both halos are five sizes away and keep their full
    // colour, so red 2 identifies the one that passed.
    HaloJobTable table = list.PrepareJobs(ViewLookingDownZ(), Vector3f(0, 0, 0), 1u << 4, false, false);
    ASSERT_EQ(1, table.jobCount);
    // The skipped halo leaves no gap: the job holds one entry, and the second halo of the list is
    // at index 0.
    ASSERT_EQ(1, table.jobs[0].count);
    EXPECT_EQ(2, table.jobs[0].halos[0].color.r);
    FreeHaloJobTable(table);
}

// A job takes up to 64 halos, so 65 make one full job and one with a single halo. At 21 vertices a
// halo the records ask for 1344 and 21 vertices, 1365 together.
TEST(LightHalos, SixtyFiveHalosMakeTwoJobsOfOneStripAndEachHaloIsADoubledEndFan)
{
    HaloList list;
    for (int i = 0; i < 65; ++i)
        PlaceHalo(list, -10.0f - float(i), 1.0f);
    HaloJobTable table = list.PrepareJobs(ViewLookingDownZ(), Vector3f(0, 0, 0), 0xFFFFFFFFu, false, false);
    ASSERT_EQ(2, table.jobCount);
    EXPECT_EQ(64, table.jobs[0].count);
    EXPECT_EQ(1, table.jobs[1].count);
    EXPECT_EQ(64u * 21u, table.records[0].vertexCount);
    EXPECT_EQ(21u, table.records[1].vertexCount);
    // 24 bytes a vertex: three position floats, four colour bytes and two texture coordinate
    // floats.
    EXPECT_EQ(24u, table.records[1].vertexStride);
    EXPECT_EQ(1365u, table.vertexCount);
    // The last halo sits alone in the second job, in list order.
    EXPECT_EQ(-74.0f, table.jobs[1].halos[0].viewPosition.z);

    // C, C, R0, C, R1, ..., C, R8, C, C around (0, 0, -74), radius 1; the centre a third nearer.
    std::vector<HaloVertex> vertices(kHaloVertexCount);
    // The repeated centres at both ends give triangles without area, which lets one halo follow
    // another in the same strip without a visible join. The rim has eight points, and the ninth
    // repeats the first to close the fan.
    FillHaloJob(table.jobs[1], vertices.data());
    const float rim[9][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    const float rimUV[9][2] = {{0, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0.5f, 1}, {0, 1}, {0, 0.5f}};
    // Centre copies sit at 0, 1, the odd indices and 20. Each lies a third of the radius towards
    // the camera: -74 + 0.333.
    for (int v : {0, 1, 3, 17, 19, 20})
    {
        EXPECT_NEAR(-74.0f + 0.333f, vertices[size_t(v)].position[2], 1e-4f) << v;
        EXPECT_EQ(0.5f, vertices[size_t(v)].uv[0]) << v;
    }
    for (int k = 0; k < 9; ++k)
    {
        // Rim point k is vertex 2 + 2k, and its texture coordinate is (rim + 1) / 2 on each axis:
        // (-1, 0) gives (0, 0.5).
        const HaloVertex& r = vertices[size_t(2 + 2 * k)];
        EXPECT_EQ(rim[k][0], r.position[0]) << k;
        EXPECT_EQ(rim[k][1], r.position[1]) << k;
        EXPECT_EQ(-74.0f, r.position[2]) << k;
        EXPECT_EQ(rimUV[k][0], r.uv[0]) << k;
        EXPECT_EQ(rimUV[k][1], r.uv[1]) << k;
    }
    FreeHaloJobTable(table);
}

// A stereo job builds its halos in world space and turns them towards cameraPosition. The camera
// is at z = 10 and the halo at the origin, so the centre lands at -0.333 x 2 = -0.666, on the far
// side from the camera. In the mono case above the centre moves nearer instead.
TEST(LightHalos, AStereoHaloFacesTheCameraAndItsCentreMovesAway)
{
    HaloJobData job;
    job.count = 1;
    job.stereo = true;
    job.cameraPosition = Vector3f(0, 0, 10);
    job.halos[0].worldPosition = Vector3f(0, 0, 0);
    job.halos[0].size = 2.0f;
    std::vector<HaloVertex> vertices(kHaloVertexCount);
    FillHaloJob(job, vertices.data());
    // Forward is +Z (towards the camera); right = up x forward = +X, up = forward x right = +Y.
    EXPECT_NEAR(-0.666f, vertices[0].position[2], 1e-4f);
    EXPECT_NEAR(-2.0f, vertices[2].position[0], 1e-5f);   // R0: -r along right
    EXPECT_NEAR(2.0f, vertices[12].position[1], 1e-5f);   // R5: +r along up
    EXPECT_NEAR(2.0f, vertices[12].position[0], 1e-5f);
    EXPECT_NEAR(0.0f, vertices[12].position[2], 1e-5f);
}

namespace
{
    // Gives the draw a recording device, a global halo list, graphics settings whose light-halo
    // entry names a hand-made shader, and a current camera.
    class HaloDrawTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            StartEffectDrawWorld(device);
            CreateHaloList();
            graphics = CreateObjectOfType<GraphicsSettings>();
            graphics->Reset();
            SetManagerInSlot(kGraphicsSettingsSlot, graphics);
            shader = NewHandMadeEffectShader(pass);
            graphics->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo).shader.instanceID = shader->GetInstanceID();
            camera = NewCurrentCamera();
        }

        void TearDown() override
        {
            // Geometry jobs are ended first, before the halo list, the shader and the job system
            // go away.
            device.EndAllGeometryJobs();
            GetRenderManager()->SetCurrentCamera(nullptr, nullptr);
            DestroyHaloList();
            // The manager slot is emptied before the settings object is deleted, so it does not
            // keep a pointer to a dead object.
            SetManagerInSlot(kGraphicsSettingsSlot, nullptr);
            DeleteEngineObject(graphics);
            ReleaseHandMadeShader(shader);
            DestroyJobSystem();
            DestroyRenderManager();
            ResetCameraServices();
            DestroyGlobalPassContext();
            // The device is a member of the fixture and dies with it, so the global device pointer
            // is cleared here.
            SetGfxDeviceForTests(nullptr);
        }

        DrawRecordingDevice device;
        render_loops_tests::TestPass pass{0x19};
        GraphicsSettings* graphics = nullptr;
        Shader* shader = nullptr;
        Camera* camera = nullptr;
    };
}

TEST_F(HaloDrawTest, AllVisibleHalosAreOneStripDrawAndAReplacementShaderDrawsNothing)
{
    HaloList& list = *GetHaloList();
    for (int i = 0; i < 65; ++i)
        PlaceHalo(list, -10.0f - float(i), 1.0f);
    PlaceHalo(list, 3.0f, 1.0f);  // behind the camera

    CullResults replaced;
    replaced.replacementShader = shader->GetInstanceID();
    EXPECT_FALSE(list.ShouldRender(&replaced));
    // Render is called even though ShouldRender said no, to show that it refuses a replacement
    // shader by itself.
    list.Render(&replaced, *GetGlobalPassContext(), ViewLookingDownZ());
    EXPECT_TRUE(device.recorded.empty());

    const Matrix4x4f view = camera->GetWorldToCameraMatrix();
    // The device gets the camera's view first, so the check at the end can tell whether Render put
    // it back.
    device.SetViewMatrix(view);
    CullResults results;
    EXPECT_TRUE(list.ShouldRender(&results));
    list.Render(&results, *GetGlobalPassContext(), ViewLookingDownZ());
    ASSERT_EQ(1u, device.recorded.size());
    EXPECT_EQ(kPrimitiveTriangleStrip, device.recorded[0].topology);
    // 65 x 21 vertices in one draw, although the halos fill two jobs; the halo behind the camera
    // adds none.
    EXPECT_EQ(1365u, device.recorded[0].vertexCount);
    // The device's view matrix is given back.
    EXPECT_TRUE(CompareApproximately(view, device.GetViewMatrix()));
}

TEST_F(HaloDrawTest, TheLightsServiceMembersWriteTheirEntry)
{
    LightingServices lighting;
    // Fills the service members that lights call. They work on the global halo list, which is why
    // the entry is then read through GetHaloList.
    FillHaloLightingServices(lighting);
    const int32_t handle = lighting.addHalo();
    EXPECT_EQ(1, handle);
    Transform* transform = camera->GetGameObjectPtr()->QueryComponent<Transform>();
    lighting.setHalo(handle, *transform, ColorRGBA32(9, 8, 7, 6), 2.5f, 1u << 5);
    const Halo* halo = GetHaloList()->FindHalo(handle);
    ASSERT_NE(nullptr, halo);
    EXPECT_EQ(transform, halo->transform);
    EXPECT_EQ(ColorRGBA32(9, 8, 7, 6), halo->color);
    EXPECT_EQ(2.5f, halo->size);
    EXPECT_EQ(1u << 5, halo->layerMask);
    // Handle 2 has no entry. The call must not create one, which the empty list after the removal
    // confirms.
    lighting.setHalo(handle + 1, *transform, ColorRGBA32(1, 1, 1, 1), 1.0f, 1);  // no such entry
    lighting.removeHalo(handle);
    EXPECT_TRUE(GetHaloList()->GetHalos().empty());
}

VELTO_TEST_ENVIRONMENT(HaloFlareTestEnvironment);
