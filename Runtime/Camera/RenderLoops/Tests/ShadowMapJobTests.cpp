// Shadow map jobs: the map size rules, cascade splits and the cascade atlas, the lights and receivers
// that get no job, the reset matrix of cascades that cannot be used, point and spot matrices, and the
// job's own reference on the light data. Scenes are caster doubles in one scene group, culled and
// prepared as the forward loop does it, with shaders whose runtime form is built here.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/ShadowMapJobs.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // Used in two ways: as the corner of a box that holds no receivers, and, negated, as the
    // radius entry of split spheres that belong to no cascade.
    const float kInf = std::numeric_limits<float>::infinity();

    // Three classes are enough here. No Camera object is made, since the tests write the camera's
    // culling data by hand in MakeCameraCullData.
    class ShadowMapJobTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ProvideShaderClassImplementation();
            ProvideEngineClassImplementation(ClassID::QualitySettings, ConcreteClassImplementation<QualitySettings>());
            ProvideEngineClassImplementation(ClassID::GraphicsSettings, ConcreteClassImplementation<GraphicsSettings>());
        }
    };

    // A caster whose node draws with one material.
    struct CasterRendererDouble : CullingRendererDouble
    {
        int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context) override
        {
            // The base class makes the node, and the rest is filled in through the index it
            // returns. A double without shared material data leaves the node's material fields as
            // the base class set them.
            const int index = CullingRendererDouble::AddAsRenderNode(queue, context);
            RenderNode& node = queue.GetNode(index);
            node.worldBounds = GetRendererData().worldBounds;
            if (slot.sharedData != nullptr)
            {
                slot.sharedData->AddRef();  // the node's reference
                // The node points at the slot inside this double and does not copy it, so the
                // double has to outlive the queue. The fixture keeps its doubles until the test
                // object is destroyed.
                node.materials = &slot;
                node.materialCount = 1;
            }
            return index;
        }
        RenderNodeMaterial slot{nullptr, -1};
    };

    // Camera at the origin looking along +z: 60 degree perspective, clip 0.3 .. 100.
    ShadowCullingInput MakeCameraCullData(float shadowDistance, uint32_t width = 1334, uint32_t height = 750)
    {
        ShadowCullingInput cull;
        const float aspect = float(width) / float(height);
        cull.projection.SetPerspective(60, aspect, 0.3f, 100);
        // The camera looks along world +z but along -z in view space, so the view matrix is a
        // mirror in z. Such a mirror is its own inverse, which is why the next line can reuse it
        // as cameraToWorld.
        cull.worldToCamera.SetScale(Vector3f(1, 1, -1));
        cull.cameraToWorld = cull.worldToCamera;
        cull.worldToClip = cull.projection * cull.worldToCamera;
        cull.cullingMatrix = cull.worldToClip;
        EXPECT_TRUE(InvertMatrix4x4Full(cull.worldToClip, cull.clipToWorld));
        // Receivers get the same planes as the camera, so nothing is cut from the view before the
        // shadow distance takes effect.
        ExtractProjectionPlanes(cull.worldToClip, cull.cameraPlanes);
        ExtractProjectionPlanes(cull.worldToClip, cull.receiverPlanes);
        cull.cullingLayerMask = ~0u;
        cull.viewportWidth = width;
        cull.viewportHeight = height;
        cull.aspect = aspect;
        cull.fieldOfView = 60;
        cull.projectionNear = cull.nearClip = 0.3f;
        cull.projectionFar = cull.farClip = 100;
        cull.shadowDistance = shadowDistance;
        // The ratio is taken against the far plane of 100 set above: a shadow distance of 50 gives
        // 0.5. A change of the far plane has to be made in both places.
        cull.shadowDistanceRatio = shadowDistance / 100;
        cull.shadowDistancePlane = Plane(Vector3f(0, 0, -1), shadowDistance);
        return cull;
    }

    // The corners are stored as given, without a check that lo lies below hi. Some tests need
    // that, because they build inverted boxes to stand for empty receivers.
    MinMaxAABB Box(const Vector3f& lo, const Vector3f& hi)
    {
        MinMaxAABB box;
        box.m_Min = lo;
        box.m_Max = hi;
        return box;
    }

    // The floor the tests' casters stand over.
    MinMaxAABB FloorReceivers() { return Box(Vector3f(-20, -2.5f, 0), Vector3f(20, -1.5f, 60)); }

    Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
    {
        // The full product with the division by w is needed because spot and cube matrices are
        // perspective ones. The point must not lie where w is 0, such as in the plane of the light
        // itself.
        const Vector4f c(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3), m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                         m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3), m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3));
        return Vector3f(c.x / c.w, c.y / c.w, c.z / c.w);
    }

    bool IsResetMatrix(const Matrix4x4f& m, bool reversedDepth)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
            {
                // A reset matrix is all zero apart from the lower right 1, so any point lands on
                // (0, 0, 0) with w = 1. With reversed depth the z translation is 1 as well and the
                // point lands on (0, 0, 1). Either way that is the near end of the depth range.
                const float expected = (r == 3 && c == 3) || (reversedDepth && r == 2 && c == 3) ? 1.0f : 0.0f;
                if (m.Get(r, c) != expected)
                    return false;
            }
        return true;
    }

    // A test sets the light with SetDirectionalDown or SetLocalLight, adds casters, adjusts Level
    // and Tier and calls Prepare, which culls the casters, builds the job and waits for it. The
    // header it returns belongs to the test, which must Release it. Tests that need to look
    // between those steps call FillResults and the two stages themselves.
    class ShadowMapJobTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_SavedCaps = GetGraphicsCaps();
            GraphicsCaps& caps = GetGraphicsCaps();
            // Large enough that the device limits stay out of the way; the size test lowers them
            // where it needs to.
            caps.maxRenderTextureSize = 16384;
            caps.maxCubeMapSize = 16384;
            caps.videoMemoryMB = 1024;
            caps.activeTier = 1;
            caps.hasShadowSupport2 = true;
            caps.hasNativeShadowMapCubes = true;
            caps.hasShadowComparisonSampling = true;
            caps.usesReverseZ = false;
            // The jobs run on worker threads, so a result may be read only after its fence has
            // been waited for.
            CreateJobQueue("Shadow Job Tests", "Worker Thread", 2);
            // The caster nodes' material references go back through the camera services.
            m_SavedServices = GetCameraServices();
            CameraServices services = m_SavedServices;
            // CasterRendererDouble takes a reference for each node. This callback is the other
            // half: without it those references would not come back and the material would outlive
            // the test.
            services.releaseSharedMaterialData = [](SharedMaterialData* material) { material->Release(); };
            InstallCameraServices(services);

            m_Graphics = CreateObjectOfType<GraphicsSettings>();
            m_Graphics->Reset();
            m_Quality = CreateObjectOfType<QualitySettings>();
            m_Quality->Reset();
            SetManagerInSlot(kGraphicsSettingsSlot, m_Graphics);
            SetManagerInSlot(kQualitySettingsSlot, m_Quality);
            // All levels get the same values, so the tests do not depend on which level the reset
            // made current. Level() changes just the current one afterwards.
            for (QualitySetting& level : m_Quality->GetLevels())
            {
                level.shadows = 1;
                level.shadowResolution = 3;
                level.shadowDistance = 50;
                level.shadowCascades = 1;
            }

            m_Light = VELTO_NEW(SharedLightData, kMemDefault, kMemDefault);
            // Type 1 means hard shadows. A light of type 0 gets no job, which one of the tests
            // below checks.
            m_Light->m_Shadows.m_Type = 1;
            m_Light->m_CullingMask = ~0u;
            SetDirectionalDown();

            m_Shader = NewCasterShader();
            m_Material = CreateSharedMaterialData();
            m_Material->shader = m_Shader;
        }

        void TearDown() override
        {
            // This gives back the fixture's own reference. It goes through m_Light and not a saved
            // pointer because one test puts a copy of the light data in its place.
            m_Light->Release();
            m_Material->Release();
            InstallCameraServices(m_SavedServices);
            for (Shader* shader : m_Shaders)
            {
                // The runtime forms were allocated by NewCasterShader and are freed here; the slot
                // is emptied so that the shader keeps no pointer to freed memory.
                Prism::RuntimeShader*& slot = render_loops_tests::RuntimeShaderSlot(*shader);
                VELTO_DELETE(slot, kMemShader);
                slot = nullptr;
            }
            DestroyJobSystem();
            // Both slots are emptied before the settings are deleted, and the job system is
            // already gone by then, so no job can look them up in between.
            SetManagerInSlot(kGraphicsSettingsSlot, nullptr);
            SetManagerInSlot(kQualitySettingsSlot, nullptr);
            DeleteEngineObject(m_Graphics);
            DeleteEngineObject(m_Quality);
            GetGraphicsCaps() = m_SavedCaps;
        }

        // Subshaders with a shadow caster pass each.
        Shader* NewCasterShader(int subShaders = 1)
        {
            Shader* shader = CreateObjectOfType<Shader>();
            Prism::RuntimeShader* runtime = VELTO_NEW(Prism::RuntimeShader, kMemShader);
            for (int i = 0; i < subShaders; ++i)
            {
                Prism::SubShader* sub = VELTO_NEW(Prism::SubShader, kMemShader);
                Prism::Pass* pass = VELTO_NEW(Prism::Pass, kMemShader, Prism::kPassKindNormal);
                // This tag is what makes the pass a shadow caster pass. It is set before
                // ComputePassInfo so that the computed information can take it into account.
                pass->m_Tags[kShaderTagLightMode] = ShaderTagRegistry::GetID("SHADOWCASTER");
                pass->ComputePassInfo();
                sub->AppendPass(pass);
                runtime->m_SubShaders.push_back(sub);
            }
            runtime->ChooseActiveSubShader(nullptr);
            Prism::RuntimeShader*& slot = render_loops_tests::RuntimeShaderSlot(*shader);
            // The shared default runtime shader may sit in the slot and must survive; anything
            // else there belongs to this shader and is freed before it is replaced.
            if (slot != nullptr && slot != Shader::GetDefaultRuntimeShader())
                VELTO_DELETE(slot, kMemShader);
            slot = runtime;
            m_Shaders.push_back(shader);
            return shader;
        }

        // Shining straight down: right +x, up +z, forward -y.
        void SetDirectionalDown()
        {
            m_Light->m_Type = 1;
            m_Light->m_LocalToWorld.SetPositionAndAxes(Vector3f(0, 20, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
            // The inverse has to follow each change of m_LocalToWorld, as the light data holds the
            // two as separate matrices.
            ASSERT_TRUE(InvertAffineMatrix4x4(m_Light->m_LocalToWorld, m_Light->m_WorldToLocal));
        }

        // A point or spot light at the position; spots shine along +z.
        void SetLocalLight(int type, const Vector3f& position, float range)
        {
            m_Light->m_Type = type;
            m_Light->m_Range = range;
            // The cotangent of half the spot angle: 90 degrees gives cot(45) = 1, so the cone is
            // as wide to each side as it is deep.
            m_Light->m_SpotCotangent = 1;  // 90 degrees
            m_Light->m_LocalToWorld.SetTranslate(position);
            // With a translation and no rotation the inverse is just the opposite translation, so
            // no general inversion is needed.
            m_Light->m_WorldToLocal.SetTranslate(-position);
        }

        CasterRendererDouble& AddCaster(const Vector3f& center)
        {
            // The doubles are held by pointer because the scene nodes keep their addresses: a
            // vector of plain objects would move them as it grew.
            m_Casters.push_back(std::make_unique<CasterRendererDouble>());
            CasterRendererDouble& renderer = *m_Casters.back();
            renderer.buildsNode = true;
            renderer.slot.sharedData = m_Material;
            RendererSceneNode node;
            node.renderer = &renderer;
            node.flags = int32_t(1u << 30);
            m_Nodes.push_back(node);
            // Nodes and bounds are parallel arrays, so each caster adds one entry to both. The 0.5
            // is a half size: a caster at z = 8 reaches from 7.5 to 8.5.
            m_Bounds.push_back(AABB(center, Vector3f(0.5f, 0.5f, 0.5f)));
            renderer.GetRendererData().worldBounds = m_Bounds.back();
            renderer.GetRendererData().localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
            renderer.GetRendererData().worldMatrix.SetTranslate(center);
            return renderer;
        }

        // The culling results of the camera over the casters added so far, and the light's record.
        void FillResults(const ShadowCullingInput& cull)
        {
            m_Results = std::make_unique<CullResults>();
            m_Results->shadowCullData = cull;
            m_Results->sceneCullingParameters = MakeBoxParameters();
            SceneCullingGroup& group = m_Results->groups[1];
            // The group points into the fixture's vectors. Casters have to be added before this
            // call, because a later push_back may move the storage and leave the group with stale
            // pointers and an old count.
            group.nodes = m_Nodes.data();
            group.bounds = m_Bounds.data();
            group.count = int32_t(m_Nodes.size());
            m_CulledLight = CulledLight();
            m_CulledLight.lightData = m_Light;
            m_CulledLight.type = m_Light->m_Type;
            // A quarter of the screen in each direction. Spot and point maps take their size from
            // this rectangle: for the spot test it is 0.25 * 1334, doubled to 667 and rounded up
            // to 1024.
            m_CulledLight.screenRects[0] = LightScreenRect{0, 0, 0.25f, 0.25f};
        }

        // Caster culling and preparation as the forward loop runs them; the job is finished. A
        // shadow distance given here replaces the camera's after caster culling.
        ShadowMapJobHeader* Prepare(const MinMaxAABB& receivers, const ShadowCullingInput& cull, float jobShadowDistance = -1)
        {
            FillResults(cull);
            // Null here means that nothing can receive shadows; there is then no record to release
            // and no job to prepare.
            ShadowCasterCullRecord* casters = CullShadowCasters(*m_Results, m_CulledLight, receivers);
            if (casters == nullptr)
                return nullptr;
            if (jobShadowDistance >= 0)
            {
                // The culling jobs may still be reading the shadow data in the results, so they
                // must be finished before the distance is overwritten.
                SyncFence(casters->fence);
                m_Results->shadowCullData.shadowDistance = jobShadowDistance;
            }
            ShadowMapJobHeader* header = PrepareShadowMapJob(*m_Results, m_CulledLight, *casters, receivers);
            ReleaseShadowCasterCulling(casters);
            // The wait lets the tests read matrices, splits and caster nodes straight away. The
            // caster record has already been released at this point, as the test of shared light
            // data also does while its job may be running.
            if (header != nullptr)
                SyncFence(header->jobFence);
            return header;
        }

        // A reference into the current level, so assignments in the tests take effect directly and
        // stay until the fixture is torn down.
        QualitySetting& Level() { return m_Quality->GetLevels()[size_t(m_Quality->GetCurrentIndex())]; }
        TierGraphicsSettings& Tier() { return m_Graphics->GetTierSettings(GetGraphicsCaps().activeTier); }

        GraphicsCaps m_SavedCaps;
        CameraServices m_SavedServices;
        GraphicsSettings* m_Graphics = nullptr;
        QualitySettings* m_Quality = nullptr;
        SharedLightData* m_Light = nullptr;
        Shader* m_Shader = nullptr;
        std::vector<Shader*> m_Shaders;
        SharedMaterialData* m_Material = nullptr;
        std::vector<std::unique_ptr<CasterRendererDouble>> m_Casters;
        std::vector<RendererSceneNode> m_Nodes;
        std::vector<AABB> m_Bounds;
        std::unique_ptr<CullResults> m_Results;
        CulledLight m_CulledLight;
    };
}

VELTO_TEST_ENVIRONMENT(ShadowMapJobTestEnvironment);

TEST_F(ShadowMapJobTest, SizesFollowTheCustomResolutionTheScreenAndTheLimits)
{
    struct Case
    {
        const char* what;
        int lightType;
        uint32_t viewportWidth, viewportHeight;
        Vector2f projected;
        int shift;
        int custom;
        float videoMemory;
        int maxRenderTexture;
        int expected;
    };
    // The projected size is a fraction of the viewport. For 0.25 of 1000 pixels a point light has
    // 250 and rounds up to 256, while a spot doubles that to 500 and gets 512. At 4000 pixels the
    // spot would reach 8192 and is cut to its limit of 2048. The memory boundary lies between 479
    // and 480, and a custom size of 2^30 + 1 checks that rounding up past the int range still ends
    // at the device limit.
    const Case cases[] = {
        {"custom 1000 rounds up", 0, 1334, 750, Vector2f(0.5f, 0.5f), 0, 1000, 1024, 16384, 1024},
        {"custom is capped by the device only", 1, 1334, 750, Vector2f(0, 0), 0, 9000, 1024, 16384, 16384},
        {"custom beyond the device", 0, 1334, 750, Vector2f(0, 0), 0, 1000, 1024, 512, 512},
        {"custom beyond any int power of two", 0, 1334, 750, Vector2f(0, 0), 0, (1 << 30) + 1, 1024, 16384, 16384},
        {"custom 0 uses the screen", 0, 1000, 500, Vector2f(0.25f, 0.1f), 0, 0, 1024, 16384, 512},
        {"directional 1334 x 750, large memory", 1, 1334, 750, Vector2f(0, 0), 0, 0, 480, 16384, 4096},
        {"directional, small memory", 1, 1334, 750, Vector2f(0, 0), 0, 0, 479, 16384, 2048},
        {"directional, shift 1", 1, 1334, 750, Vector2f(0, 0), 1, 0, 1024, 16384, 2048},
        {"directional, shift 3", 1, 400, 300, Vector2f(0, 0), 3, 0, 1024, 16384, 256},
        {"tiny directional", 1, 4, 4, Vector2f(0, 0), 3, 0, 1024, 16384, 32},
        {"spot doubles its screen size", 0, 1000, 500, Vector2f(0.25f, 0.1f), 0, 0, 1024, 16384, 512},
        {"point does not", 2, 1000, 500, Vector2f(0.25f, 0.1f), 0, 0, 1024, 16384, 256},
        {"spot limit, large memory", 0, 4000, 4000, Vector2f(1, 1), 0, 0, 1024, 16384, 2048},
        {"point limit, small memory", 2, 4000, 4000, Vector2f(1, 1), 0, 0, 256, 16384, 512},
        {"tiny spot", 0, 1334, 750, Vector2f(0.001f, 0.001f), 0, 0, 1024, 16384, 16},
        {"tiny point", 2, 1334, 750, Vector2f(0, 0), 0, 0, 1024, 16384, 16},
        {"area", 3, 1334, 750, Vector2f(1, 1), 0, 0, 1024, 16384, 128},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.videoMemoryMB = c.videoMemory;
        caps.maxRenderTextureSize = c.maxRenderTexture;
        // Point lights are limited by the cube map size and the others by the render texture size.
        // Giving both the same value lets one column of the table serve all types.
        caps.maxCubeMapSize = c.maxRenderTexture;
        const ShadowCullingInput cull = MakeCameraCullData(50, c.viewportWidth, c.viewportHeight);
        EXPECT_EQ(ChooseShadowMapSize(cull, c.lightType, c.projected, c.shift, c.custom), c.expected) << c.what;
    }

    // The limits by light type and memory; other types are unlimited.
    GetGraphicsCaps().maxRenderTextureSize = 32768;
    // Not a power of two on purpose: the limit for point lights must come back as 1000, unrounded,
    // and with little memory the smaller 512 wins.
    GetGraphicsCaps().maxCubeMapSize = 1000;
    const int limits[][5] = {
        // type, shift, large, small
        {1, 0, 4096, 2048}, {1, 2, 2048, 1024}, {0, 0, 2048, 1024}, {2, 0, 1000, 512}, {3, 0, 16384, 16384},
    };
    for (const auto& row : limits)
    {
        GetGraphicsCaps().videoMemoryMB = 480;
        // The second argument is the custom resolution. At 0 the limits by type and memory hold;
        // the two checks after the loop pass 100 and get the general limits instead.
        EXPECT_EQ(GetShadowMapSizeLimit(row[0], 0, row[1]), row[2]) << row[0];
        GetGraphicsCaps().videoMemoryMB = 100;
        EXPECT_EQ(GetShadowMapSizeLimit(row[0], 0, row[1]), row[3]) << row[0];
    }
    EXPECT_EQ(GetShadowMapSizeLimit(1, 100, 0), 16384) << "a custom resolution is capped at 16384";
    EXPECT_EQ(GetShadowMapSizeLimit(2, 100, 0), 1000) << "point lights by the cube map size";
}

TEST_F(ShadowMapJobTest, TwoCascadesShareOneMapOfSquareCellsSideBySide)
{
    // The tier must allow cascades and the quality level must ask for them; with either one
    // missing the job has a single cascade.
    Tier().useCascadedShadowMaps = true;
    Level().shadowCascades = 2;
    // The first cascade ends at 0.3 + 49.7 * 0.25 = 12.725, so the casters at z = 5 and z = 40
    // stand on different sides of the split.
    Level().shadowCascade2Split = 0.25f;
    AddCaster(Vector3f(0, -1, 5));
    AddCaster(Vector3f(2, -1, 40));
    for (int projection : {0, 1})
    {
        SCOPED_TRACE(projection == 0 ? "box fit" : "sphere fit");
        Level().shadowProjection = projection;
        ShadowMapJobHeader* header = Prepare(FloorReceivers(), MakeCameraCullData(50));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->cascadeCount, 2);
        // The map is 4096 x 2048 and each cell 2048 x 2048. Two cascades in a square map would
        // leave half of it unused.
        EXPECT_EQ(header->width, 4096);
        EXPECT_EQ(header->width, 2 * header->height);
        EXPECT_EQ(header->columns, 2);
        EXPECT_EQ(header->rows, 1);
        EXPECT_EQ(header->cellWidth, header->height);
        EXPECT_EQ(header->cellHeight, header->height);
        EXPECT_FLOAT_EQ(header->splits[1], 0.3f + 49.7f * 0.25f);
        EXPECT_FLOAT_EQ(header->splits[2], 50);
        ASSERT_EQ(header->casterNodes.size(), 2u);
        EXPECT_EQ(header->casterMaterials.size(), 2u);
        EXPECT_EQ(header->casterMaterials[0].shader, m_Shader);
        ASSERT_TRUE(header->cascades[0].valid);
        ASSERT_TRUE(header->cascades[1].valid);

        // A floor point near the camera lands in the left cell, a far one in the right cell.
        const Vector3f nearPoint = Project(header->worldToShadow[0], Vector3f(0, -2, 4));
        const Vector3f farPoint = Project(header->worldToShadow[1], Vector3f(2, -2, 40));
        for (const Vector3f& p : {nearPoint, farPoint})
        {
            EXPECT_GE(p.y, 0.0f);
            EXPECT_LE(p.y, 1.0f);
            EXPECT_GE(p.z, 0.0f);
            EXPECT_LE(p.z, 1.0f);
        }
        EXPECT_GE(nearPoint.x, 0.0f);
        EXPECT_LE(nearPoint.x, 0.5f);
        EXPECT_GE(farPoint.x, 0.5f);
        EXPECT_LE(farPoint.x, 1.0f);
        // Casters are drawn in the cascades they shadow: the near one at least in the first.
        EXPECT_NE(header->casterNodes[0].passMask & 1u, 0u);
        // Bit i of the mask stands for cascade i, so 2u is the second one. Just the needed bit is
        // tested, since a caster may be drawn into both cascades.
        EXPECT_NE(header->casterNodes[1].passMask & 2u, 0u);
        // Split spheres: real ones with sphere fit, the unbounded marker with box fit.
        if (projection == 1)
            EXPECT_GT(header->splitSpheres[0].w, 0.0f);
        else
            EXPECT_FLOAT_EQ(header->splitSpheres[0].w, 1e18f);
        // Entries past the last cascade carry minus infinity and so contain no point, unlike the
        // 1e18 of a real cascade without a sphere, which contains them all.
        EXPECT_EQ(header->splitSpheres[3].w, -kInf) << "beyond the records";
        header->Release();
    }
}

TEST_F(ShadowMapJobTest, CascadeCountsAndSplitsContinueByOnePercent)
{
    AddCaster(Vector3f(0, -1, 5));
    struct Case
    {
        const char* what;
        bool tierCascades;
        int qualityCascades;
        bool orthographic;
        int expected;
    };
    const Case cases[] = {
        {"tier without cascades", false, 4, false, 1},
        {"one cascade", true, 1, false, 1},
        {"orthographic camera", true, 4, true, 1},
        {"four cascades", true, 4, false, 4},
        {"three cascades have no splits", true, 3, false, 1},
    };
    // With four cascades the inner boundaries fall at 0.3 + 49.7 * 0.1 = 5.27, then 10.24 and
    // 25.15, and the last one is the shadow distance of 50.
    Level().shadowCascade4Split = Vector3f(0.1f, 0.2f, 0.5f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Tier().useCascadedShadowMaps = c.tierCascades;
        Level().shadowCascades = c.qualityCascades;
        ShadowCullingInput cull = MakeCameraCullData(50);
        // The projection matrix stays a perspective one, so it is this flag alone that brings the
        // count down to one.
        cull.orthographic = c.orthographic ? 1 : 0;
        ShadowMapJobHeader* header = Prepare(FloorReceivers(), cull);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->cascadeCount, c.expected);
        EXPECT_EQ(header->width, header->height * (c.expected == 2 ? 2 : 1));
        const int n = c.expected;
        EXPECT_FLOAT_EQ(header->splits[0], 0.3f);
        EXPECT_FLOAT_EQ(header->splits[n], 50);
        EXPECT_FLOAT_EQ(header->splitFractions[n], 1);
        // Entries past the last cascade go on from the shadow distance. With one cascade they are
        // 50.5, 51.005 and about 51.515, and the fractions 1.01, 1.0201 and about 1.0303. With
        // four cascades the loop has nothing left to check.
        float split = 50, fraction = 1;
        for (int k = n + 1; k <= 4; ++k)
        {
            split *= 1.01f;
            fraction *= 1.01f;
            EXPECT_FLOAT_EQ(header->splits[k], split) << k;
            EXPECT_FLOAT_EQ(header->splitFractions[k], fraction) << k;
        }
        if (n == 4)
        {
            EXPECT_FLOAT_EQ(header->splits[1], 0.3f + 49.7f * 0.1f);
            EXPECT_FLOAT_EQ(header->splits[3], 0.3f + 49.7f * 0.5f);
            // Four cascades lie in two columns and two rows, so the map is square and each cell
            // has half its width and height.
            EXPECT_EQ(header->cellWidth, header->width / 2);
            EXPECT_EQ(header->cellHeight, header->height / 2);
            EXPECT_EQ(header->cascadeRecordCount, 4);
        }
        header->Release();
    }
}

TEST_F(ShadowMapJobTest, LightsWithoutAMapFormatAndEmptyReceiversGetNoJob)
{
    AddCaster(Vector3f(0, 0, 5));
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capability table is indexed by graphics format, so the render texture formats are
    // converted first. The last column of the table below holds render texture format numbers
    // again, which is what the header stores.
    const int rFloat = int(GetGraphicsFormatForRenderTexture(14, false));
    const int rgFloat = int(GetGraphicsFormatForRenderTexture(12, false));
    const int rHalf = int(GetGraphicsFormatForRenderTexture(15, false));
    const int argb = int(GetGraphicsFormatForRenderTexture(0, false));
    const uint32_t renderBit = 1u << kFormatRenderBit;
    struct Case
    {
        const char* what;
        bool support2, nativeCubes, eightBit, argbRenders, floatsRender;
        int expectedFormat;  // -1: no job
    };
    // Native depth cubes need none of the colour formats. Without them the job takes the first
    // float format that can be rendered to, or format 0 when distances are stored in 8 bits; that
    // choice does not fall back to floats, as the last row shows.
    const Case cases[] = {
        {"native depth cube", true, true, false, false, false, 3},
        {"without the second shadow support value", false, true, false, true, true, -1},
        {"first renderable float format", true, false, false, false, true, 14},
        {"no renderable float format", true, false, false, true, false, -1},
        {"8-bit distances", true, false, true, true, false, 0},
        {"8-bit distances without RGBA targets", true, false, true, false, true, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetLocalLight(2, Vector3f(0, 0, 5), 10);
        caps.hasShadowSupport2 = c.support2;
        caps.hasNativeShadowMapCubes = c.nativeCubes;
        caps.storesShadowDistancesIn8BitColor = c.eightBit;
        // Just the render bit is set or cleared and the other bits of each format stay. It is
        // written in both directions so that no row inherits the setting of the one before.
        for (int format : {rFloat, rgFloat, rHalf})
            caps.formatCaps[format] = c.floatsRender ? (caps.formatCaps[format] | renderBit) : (caps.formatCaps[format] & ~renderBit);
        caps.formatCaps[argb] = c.argbRenders ? (caps.formatCaps[argb] | renderBit) : (caps.formatCaps[argb] & ~renderBit);
        ShadowMapJobHeader* header = Prepare(Box(Vector3f(-5, -5, 0), Vector3f(5, 5, 10)), MakeCameraCullData(50));
        if (c.expectedFormat < 0)
            EXPECT_EQ(header, nullptr);
        else
        {
            ASSERT_NE(header, nullptr);
            EXPECT_EQ(header->format, c.expectedFormat);
            EXPECT_TRUE(header->isCube);
            header->Release();
        }
        // This holds for granted jobs as well: they take a reference on the light, and the Release
        // above has given it back.
        EXPECT_EQ(m_Light->GetRefCount(), 1) << "a refused job keeps no reference on the light";
    }

    // Receivers empty on one side, and a light that casts no shadows, give no job either.
    SetDirectionalDown();
    // One inverted side is enough to make the box empty, so each of the two calls breaks a
    // different corner.
    EXPECT_EQ(Prepare(Box(Vector3f(kInf, kInf, kInf), Vector3f(1, 1, 1)), MakeCameraCullData(50)), nullptr);
    EXPECT_EQ(Prepare(Box(Vector3f(0, 0, 0), Vector3f(-kInf, -kInf, -kInf)), MakeCameraCullData(50)), nullptr);
    FillResults(MakeCameraCullData(50));
    // A record made by hand, with lists that hold no casters, goes past CullShadowCasters. That
    // way PrepareShadowMapJob has to refuse the empty receivers, and then the missing casters, by
    // its own checks.
    ShadowCasterCullRecord casters;
    AllocateCullingOutputLists(casters.casters, m_Results->groups);
    EXPECT_EQ(PrepareShadowMapJob(*m_Results, m_CulledLight, casters, Box(Vector3f(kInf, kInf, kInf), Vector3f(1, 1, 1))), nullptr);
    EXPECT_EQ(PrepareShadowMapJob(*m_Results, m_CulledLight, casters, FloorReceivers()), nullptr) << "no caster nodes";
    // The record is a local variable, so its lists are freed explicitly; it did not come from
    // CullShadowCasters and is not given back through ReleaseShadowCasterCulling.
    FreeShadowCasterCullRecord(casters);
    m_Light->m_Shadows.m_Type = 0;
    EXPECT_EQ(Prepare(FloorReceivers(), MakeCameraCullData(50)), nullptr);
    EXPECT_EQ(m_Light->GetRefCount(), 1);
}

TEST_F(ShadowMapJobTest, CasterCullingKeepsTheCastersThatShadowTheView)
{
    SetLocalLight(2, Vector3f(0, 0, 10), 5);
    // The light at z = 10 reaches 5 units, so the casters at 12 and 8 are in range and the one at
    // 30 is not. The visible list holds indices in the order the casters were added, hence 0 and
    // 2.
    AddCaster(Vector3f(0, 0, 12));   // within the light's range
    AddCaster(Vector3f(0, 0, 30));   // beyond it
    AddCaster(Vector3f(1, 0, 8));
    FillResults(MakeCameraCullData(50));
    ShadowCasterCullRecord* record = CullShadowCasters(*m_Results, m_CulledLight, FloorReceivers());
    ASSERT_NE(record, nullptr);
    SyncFence(record->fence);
    const IndexList& list = record->casters.visible[1];
    EXPECT_EQ(std::vector<int>(list.items, list.items + list.size), (std::vector<int>{0, 2}));
    // The bounds cover the kept casters and not the light's range: 8 - 0.5 = 7.5 at the lower end
    // and 12 + 0.5 = 12.5 at the upper.
    EXPECT_FLOAT_EQ(record->bounds.m_Min.z, 7.5f);
    EXPECT_FLOAT_EQ(record->bounds.m_Max.z, 12.5f);
    ReleaseShadowCasterCulling(record);
    ReleaseShadowCasterCulling(nullptr);
    // A default box counts as empty, so culling returns no record; releasing a null record, as on
    // the line before, is allowed.
    EXPECT_EQ(CullShadowCasters(*m_Results, m_CulledLight, MinMaxAABB()), nullptr) << "nothing receives";
}

TEST_F(ShadowMapJobTest, InvalidCascadesKeepTheResetMatrix)
{
    Tier().useCascadedShadowMaps = true;
    Level().shadowCascades = 2;
    Level().shadowProjection = 0;
    AddCaster(Vector3f(0, -1, 3));
    struct Case
    {
        const char* what;
        MinMaxAABB receivers;
        float shadowDistance;
        bool reversedDepth;
        bool firstValid, secondValid;
    };
    // In the first two rows the receivers end at z = 6, before the second cascade begins. In the
    // last row the distance of 0.2 lies in front of the near plane at 0.3, so no depth range is
    // left and both cascades are invalid.
    const Case cases[] = {
        {"receivers only near the camera", Box(Vector3f(-5, -2.5f, 0), Vector3f(5, -1.5f, 6)), 50, false, true, false},
        {"the same, reversed depth", Box(Vector3f(-5, -2.5f, 0), Vector3f(5, -1.5f, 6)), 50, true, true, false},
        {"shadow distance inside the near plane", FloorReceivers(), 0.2f, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GetGraphicsCaps().usesReverseZ = c.reversedDepth;
        // The distance is passed separately so that the casters are still culled with 50. Just the
        // job sees the small value, and it must return a header with invalid cascades instead of
        // none.
        ShadowMapJobHeader* header = Prepare(c.receivers, MakeCameraCullData(50), c.shadowDistance);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->reversedDepth, c.reversedDepth);
        EXPECT_EQ(header->cascades[0].valid, c.firstValid);
        EXPECT_EQ(header->cascades[1].valid, c.secondValid);
        EXPECT_EQ(IsResetMatrix(header->worldToShadow[0], c.reversedDepth), !c.firstValid);
        EXPECT_EQ(IsResetMatrix(header->worldToShadow[1], c.reversedDepth), !c.secondValid);
        EXPECT_FLOAT_EQ(header->splitSpheres[1].w, 1e18f) << "an invalid cascade's sphere is unbounded";
        // The caster stays in the list even when its mask is 0. Code that draws from the list has
        // to go by the mask and not by the number of nodes.
        ASSERT_EQ(header->casterNodes.size(), 1u);
        EXPECT_EQ(header->casterNodes[0].passMask, c.firstValid ? 1u : 0u) << "no caster is drawn into an invalid cascade";
        header->Release();
    }
}

TEST_F(ShadowMapJobTest, PointFacesAndTheSpotFrustumLookFromTheLight)
{
    AddCaster(Vector3f(0, 0, 8));
    const MinMaxAABB receivers = Box(Vector3f(-5, -5, 0), Vector3f(5, 5, 20));

    SetLocalLight(2, Vector3f(0, 0, 5), 10);
    m_Light->m_Shadows.m_NearPlane = 0.05f;
    ShadowMapJobHeader* point = Prepare(receivers, MakeCameraCullData(50));
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(point->isCube);
    // The usual order of cube map faces: plus and minus x, then y, then z. The face index in the
    // header's arrays follows it.
    const Vector3f axes[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    for (int face = 0; face < 6; ++face)
    {
        EXPECT_TRUE(CompareApproximately(point->cubeDirections[face], axes[face])) << face;
        // Three units from the light along the face's axis: straight ahead, in the face's view.
        const Vector3f view = point->cubeViews[face].MultiplyPoint3(Vector3f(0, 0, 5) + axes[face] * 3.0f);
        // View space looks along -z, so a point three units ahead of the face has z = -3 and no
        // sideways offset.
        EXPECT_TRUE(CompareApproximately(view, Vector3f(0, 0, -3), 1e-4f)) << face;
        // Near max(0.05, min(0.1, 0.1)) and far 10.1: depth -1 and 1 there.
        EXPECT_NEAR(Project(point->cubeProjections[face], Vector3f(0, 0, -0.1f)).z, -1, 1e-4f);
        // The cube projections give clip depth from -1 to 1, whereas worldToShadow for the spot
        // light below is already mapped to the texture's 0 to 1.
        EXPECT_NEAR(Project(point->cubeProjections[face], Vector3f(0, 0, -10.1f)).z, 1, 1e-4f);
    }
    point->Release();

    SetLocalLight(0, Vector3f(0, 0, 5), 10);
    // With the light at z = 5 this puts the near plane at 5.5, and the range of 10 puts the far
    // end at 15. The depth checks below use exactly these two positions.
    m_Light->m_Shadows.m_NearPlane = 0.5f;
    ShadowMapJobHeader* spot = Prepare(receivers, MakeCameraCullData(50));
    ASSERT_NE(spot, nullptr);
    EXPECT_FALSE(spot->isCube);
    EXPECT_EQ(spot->width, 1024) << "twice 0.25 x 1334, rounded up";
    // On the axis the map's centre; the near plane and the range give depths 0 and 1.
    const Vector3f middle = Project(spot->worldToShadow[0], Vector3f(0, 0, 8));
    // The point is 3 units in front of the light, where the 90 degree cone is 3 units wide to each
    // side. So x = 0 maps to 0.5 and x = 3 to 1.
    EXPECT_NEAR(middle.x, 0.5f, 1e-5f);
    EXPECT_NEAR(middle.y, 0.5f, 1e-5f);
    EXPECT_NEAR(Project(spot->worldToShadow[0], Vector3f(0, 0, 5.5f)).z, 0, 1e-4f);
    EXPECT_NEAR(Project(spot->worldToShadow[0], Vector3f(0, 0, 15)).z, 1, 1e-4f);
    // The 90 degree cone's edge is the map's edge.
    EXPECT_NEAR(Project(spot->worldToShadow[0], Vector3f(3, 0, 8)).x, 1, 1e-4f);
    spot->Release();
}

TEST_F(ShadowMapJobTest, TheJobKeepsItsLightDataWhileTheLightChangesItsOwn)
{
    AddCaster(Vector3f(0, 0, 8));
    SetLocalLight(2, Vector3f(0, 0, 5), 10);
    FillResults(MakeCameraCullData(50));
    const MinMaxAABB receivers = Box(Vector3f(-5, -5, 0), Vector3f(5, 5, 20));
    ShadowCasterCullRecord* casters = CullShadowCasters(*m_Results, m_CulledLight, receivers);
    ASSERT_NE(casters, nullptr);
    // The stages are called directly because Prepare would wait for the job. Here the light must
    // change while the job may still be running.
    ShadowMapJobHeader* header = PrepareShadowMapJob(*m_Results, m_CulledLight, *casters, receivers);
    ReleaseShadowCasterCulling(casters);
    ASSERT_NE(header, nullptr);

    // The light writes while the job may be running: being shared, it copies its record first.
    SharedLightData* original = m_Light;
    // One reference belongs to the fixture and one to the job. A count above 1 tells the light
    // that it may not write into this record.
    ASSERT_EQ(original->GetRefCount(), 2);
    SharedLightData* copy = VELTO_NEW(SharedLightData, kMemDefault, *original);
    original->Release();
    // From here on the fixture owns the copy, so TearDown releases that one. The original lives on
    // through the header alone.
    m_Light = copy;
    m_Light->m_Range = 40;
    m_Light->m_LocalToWorld.SetTranslate(Vector3f(9, 9, 9));

    SyncFence(header->jobFence);
    EXPECT_EQ(header->lightData, original);
    EXPECT_EQ(original->GetRefCount(), 1);
    // The job must have used the old values, range 10 and position (0, 0, 5), and not the 40 and
    // (9, 9, 9) written to the copy. The far plane at 10.1 checked below also follows from the old
    // range.
    EXPECT_FLOAT_EQ(header->lightRange, 10);
    EXPECT_TRUE(CompareApproximately(header->lightPosition, Vector3f(0, 0, 5)));
    EXPECT_NEAR(Project(header->cubeProjections[0], Vector3f(0, 0, -10.1f)).z, 1, 1e-4f);
    header->Release();  // the last reference: the original record goes with it
    // The copy starts with a count of its own, so neither the job's reference nor its release has
    // any effect on it.
    EXPECT_EQ(m_Light->GetRefCount(), 1);
}

TEST_F(ShadowMapJobTest, AReplacementShaderDrawsTheCastersWhoseTagItMatches)
{
    const CameraServices saved = GetCameraServices();
    CameraServices services = saved;
    // Matching a replacement shader needs the caster's active subshader, the number of subshaders
    // in the replacement and their tags. These three callbacks answer from the runtime shaders
    // built here.
    services.getActiveSubShaderIndex = [](const Shader& shader) { return int(shader.GetRuntimeShader()->m_ActiveSubShaderIndex); };
    services.getSubShaderCount = [](const Shader& shader) { return shader.GetRuntimeShader()->GetSubShaderCount(); };
    services.getSubShaderTag = [](const Shader& shader, int sub, int32_t tag) { return shader.GetRuntimeShader()->GetSubShader(sub).GetTag(tag); };
    InstallCameraServices(services);

    const int32_t renderType = ShaderTagRegistry::GetID("RenderType");
    Shader* replacement = NewCasterShader(2);
    // The two subshaders differ in their tag value, so the index in the result tells which value
    // was matched: 0 for Transparent, 1 for Opaque.
    replacement->GetRuntimeShader()->GetSubShader(0).m_Tags[renderType] = ShaderTagRegistry::GetID("Transparent");
    replacement->GetRuntimeShader()->GetSubShader(1).m_Tags[renderType] = ShaderTagRegistry::GetID("Opaque");
    m_Shader->GetRuntimeShader()->GetSubShader(0).m_Tags[renderType] = ShaderTagRegistry::GetID("Opaque");
    AddCaster(Vector3f(0, -1, 5));

    struct Case
    {
        const char* what;
        int32_t tag;
        const char* materialValue;  // null: the shader's own
        int expectedSubShader;      // -1: no caster
    };
    // The caster's shader says Opaque, which matches subshader 1. A value on the material goes
    // first, so Transparent leads to 0. Cutout matches neither subshader, and the caster gets no
    // material to draw with.
    const Case cases[] = {
        {"the shader's own tag value", renderType, nullptr, 1},
        {"the material's value", renderType, "Transparent", 0},
        {"a value the replacement lacks", renderType, "Cutout", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // All rows share one material, so the override of the row before has to go or the shader's
        // own value would not be seen.
        m_Material->tagOverrides.clear();
        if (c.materialValue != nullptr)
            m_Material->SetTagOverride(renderType, ShaderTagRegistry::GetID(c.materialValue));
        ShadowCullingInput cull = MakeCameraCullData(50);
        // The camera data names the replacement by instance ID, and the header holds the shader
        // object found through it.
        cull.replacementShader = replacement->GetInstanceID();
        cull.replacementTag = c.tag;
        ShadowMapJobHeader* header = Prepare(FloorReceivers(), cull);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->replacementShader, replacement);
        if (c.expectedSubShader < 0)
            EXPECT_TRUE(header->casterMaterials.empty());
        else
        {
            ASSERT_EQ(header->casterMaterials.size(), 1u);
            EXPECT_EQ(header->casterMaterials[0].shader, replacement);
            EXPECT_EQ(header->casterMaterials[0].subShaderIndex, c.expectedSubShader);
            // The replacement changes the shader and the subshader but not the material: the
            // caster still draws with its own material's data.
            EXPECT_EQ(header->casterMaterials[0].material, m_Material);
        }
        header->Release();
    }
    InstallCameraServices(saved);
}
