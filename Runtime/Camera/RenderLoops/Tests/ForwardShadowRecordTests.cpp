// The forward loop's shadow records: which lights keep one (a map in the frame's cache, or nothing
// to draw it from), and the receiver values a render job binds from a record.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/ShadowMapCache.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderJobs.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class ForwardShadowTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideCameraClassImplementation();
            ProvideTextureClassImplementations();
            ProvideRenderTextureClassImplementation();
        }
    };

    enum
    {
        kForwardShadowsDepth = 5,
        kForwardShadowsScreen = 6,
        kForwardShadowsCube = 7,
        kForwardShadowsSingleCascade = 10,
    };

    class ForwardShadowRecordTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The registry of the first test stays: the forward jobs keep the ids they looked up once.
            InitializeShaderPropertyNames();
            CreateGlobalPassContext();
            SetGfxDeviceForTests(&m_Device);
            GameObject* go = CreateObjectOfType<GameObject>();
            Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
            transform->Reset();
            go->AddComponentInternal(static_cast<Component*>(transform));
            m_Camera = CreateObjectOfType<Camera>();
            m_Camera->Reset();
            go->AddComponentInternal(m_Camera);
            go->SetActive(true);
            m_Loop = CreateRenderLoop(*m_Camera);
            m_Context = CreateRenderLoopContext(*m_Camera, nullptr, *m_Loop);
            m_Context->shadowMaps = &m_Cache;
            m_Texture = CreateObjectOfType<RenderTexture>();
            m_Texture->SetWidth(512);
            m_Texture->SetHeight(256);
        }

        void TearDown() override
        {
            m_Lights.Clear();
            DeleteRenderLoop(m_Loop);
            SetGfxDeviceForTests(nullptr);
            DestroyGlobalPassContext();
        }

        // A shadowed light of the type with its light data (instance id = its index + 100).
        void AddLight(int type, int shadowType, float strength)
        {
            CulledLight& light = AppendCulledLight(m_Lights.lights);
            light.lightData = VELTO_NEW(SharedLightData, kMemTempAlloc, kMemTempAlloc);
            light.lightData->m_Type = type;
            light.lightData->m_OwnerInstanceID = int32_t(m_Lights.lights.size()) + 99;
            light.lightData->m_Shadows.m_Type = shadowType;
            light.lightData->m_Shadows.m_Strength = strength;
            light.lightData->m_Range = 10.0f;
            light.type = type;
            light.castsShadowsHere = true;
        }

        ForwardShaderRenderLoop* NewLoop()
        {
            ForwardShaderRenderLoop* loop = new ForwardShaderRenderLoop(*m_Context);
            loop->lights = &m_Lights;
            return loop;
        }

        // The receiver bounds of a unit box at the origin, for the light.
        static void Receive(ForwardShaderRenderLoop& loop, int lightIndex)
        {
            if (lightIndex == loop.mainShadowLight || loop.mainShadowLight < 0)
                loop.mainShadowLight = lightIndex;
            AddShadowReceiverBounds(loop, lightIndex, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 100.0f);
        }

        Vector4f Builtin(const char* name) const
        {
            int index = 0;
            EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
            return m_Device.GetBuiltinParamValues().GetVector(index);
        }

        render_loops_tests::RecordingDevice m_Device;
        Camera* m_Camera = nullptr;
        RenderLoop* m_Loop = nullptr;
        RenderLoopContext* m_Context = nullptr;
        ShadowMapCache m_Cache;
        ActiveLightList m_Lights;
        RenderTexture* m_Texture = nullptr;
    };
}

VELTO_TEST_ENVIRONMENT(ForwardShadowTestEnvironment);

// A light whose map the frame's cache holds takes it with its matrices and cascades and culls no
// casters; a light with neither a cached map nor culling results to draw one from loses its record,
// and the main shadow light its place.
TEST_F(ForwardShadowRecordTest, ALightKeepsItsRecordOnlyWithACachedMapOrCasterCulling)
{
    AddLight(kLightDirectional, 1, 1.0f);
    AddLight(kLightSpot, 1, 1.0f);
    AddLight(kLightPoint, 1, 1.0f);
    ShadowMapCacheEntry entry;
    entry.shadowMap = m_Texture;
    entry.cascadeCount = 2;
    entry.worldToShadow[1].SetScale(Vector3f(2, 2, 2));
    entry.splitDistances[1] = 7.0f;
    entry.flags = kShadowCacheScreenSpaceTexture;
    m_Cache.Insert(100, entry);
    m_Cache.Insert(101, ShadowMapCacheEntry());  // an entry without a map counts as none

    ForwardShaderRenderLoop* loop = NewLoop();
    for (int light = 0; light < 3; ++light)
        Receive(*loop, light);
    ASSERT_EQ(0, loop->mainShadowLight);
    ASSERT_EQ(2u, loop->shadowRecords.size());
    SetupForwardShadowRecords(*loop, nullptr);
    EXPECT_EQ(0, loop->mainShadowLight);
    EXPECT_EQ(m_Texture, loop->mainShadow.shadowMap);
    EXPECT_TRUE(loop->mainShadow.screenSpace);
    EXPECT_EQ(nullptr, loop->mainShadow.casterCulling);
    EXPECT_EQ(2, loop->mainShadow.cascadeCount);
    EXPECT_EQ(2.0f, loop->mainShadow.worldToShadow[1].Get(1, 1));
    EXPECT_EQ(7.0f, loop->mainShadow.splits[1]);
    EXPECT_TRUE(loop->shadowRecords.empty());
    EXPECT_EQ(&loop->mainShadow, FindForwardShadowRecord(*loop, 0));
    EXPECT_EQ(nullptr, FindForwardShadowRecord(*loop, 1));
    loop->Release();

    // Without its cached map the main light gives up its place too.
    m_Cache.Clear();
    loop = NewLoop();
    Receive(*loop, 0);
    SetupForwardShadowRecords(*loop, nullptr);
    EXPECT_EQ(-1, loop->mainShadowLight);
    EXPECT_EQ(nullptr, FindForwardShadowRecord(*loop, 0));
    loop->Release();
}

// The values a job binds for a light from its record: the first shadow matrix, the texture as
// "_ShadowMapTexture", the fade vector from the light's strength, the four half-texel offsets of the
// texture, and the light's shadow keywords (screen space for a collected directional light, depth
// for a spot, the cube for a point light); without a texture only the keywords go, off.
TEST_F(ForwardShadowRecordTest, TheJobBindsTheRecordsTextureMatrixOffsetsFadeAndKeywords)
{
    AddLight(kLightDirectional, 1, 0.75f);
    AddLight(kLightSpot, 1, 1.0f);
    AddLight(kLightPoint, 1, 1.0f);
    ForwardShaderRenderLoop* loop = NewLoop();
    loop->shadowFarClip = 1000.0f;
    loop->shadowDistance = 20.0f;
    loop->shadowFadeRadius = 20.0f;
    loop->shadowProjection = 0;
    ForwardShadowRecord record;
    record.shadowMap = m_Texture;
    record.worldToShadow[0].SetScale(Vector3f(3, 3, 3));

    struct Case
    {
        int light;
        bool screenSpace;
        int keyword;
    };
    const Case cases[] = {{0, true, kForwardShadowsScreen}, {1, false, kForwardShadowsDepth}, {2, false, kForwardShadowsCube}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.light);
        ShaderPassContext state;
        state.keywords.Enable(kForwardShadowsSingleCascade);
        record.screenSpace = c.screenSpace;
        EXPECT_TRUE(ApplyForwardShadowMap(state, m_Device.GetBuiltinParamValues(), *loop, m_Lights.lights[size_t(c.light)], &record));
        for (int keyword : {kForwardShadowsDepth, kForwardShadowsScreen, kForwardShadowsCube})
            EXPECT_EQ(keyword == c.keyword, state.keywords.IsEnabled(keyword)) << keyword;
        EXPECT_EQ(3.0f, m_Device.GetBuiltinParamValues().GetMatrix(kShaderMatWorldToShadow).Get(0, 0));
        EXPECT_EQ(Vector4f(-0.5f / 512, -0.5f / 256, 0, 0), Builtin("_ShadowOffsets0"));
        EXPECT_EQ(Vector4f(0.5f / 512, -0.5f / 256, 0, 0), Builtin("_ShadowOffsets1"));
        EXPECT_EQ(Vector4f(-0.5f / 512, 0.5f / 256, 0, 0), Builtin("_ShadowOffsets2"));
        EXPECT_EQ(Vector4f(0.5f / 512, 0.5f / 256, 0, 0), Builtin("_ShadowOffsets3"));
        const float strength = m_Lights.lights[size_t(c.light)].lightData->m_Shadows.m_Strength;
        EXPECT_FLOAT_EQ(1.0f - strength, Builtin("_LightShadowData").x);
        EXPECT_FLOAT_EQ(1000.0f / 20.0f, Builtin("_LightShadowData").y);
        const int bound = state.properties.FindPropertyIndex(ShaderPropertyNameToID("_ShadowMapTexture"), kShaderPropertyTexture);
        ASSERT_GE(bound, 0);
        EXPECT_EQ(int32_t(m_Texture->GetTextureID().id), state.properties.GetTextureValue(bound)->textureID);
    }
    // The point light's projection values: f = 1.01 range, n = min(0.01 range, 0.1) above its near plane.
    const float f = 10.1f, n = std::max(m_Lights.lights[2].lightData->m_Shadows.m_NearPlane, 0.1f);
    EXPECT_FLOAT_EQ(f / (n - f), Builtin("_LightProjectionParams").x);
    EXPECT_FLOAT_EQ(0.1f, Builtin("_LightPositionRange").w);

    // No texture: the keywords go off and nothing is bound.
    ShaderPassContext state;
    state.keywords.Enable(kForwardShadowsDepth);
    state.keywords.Enable(kForwardShadowsSingleCascade);
    record.shadowMap = nullptr;
    EXPECT_FALSE(ApplyForwardShadowMap(state, m_Device.GetBuiltinParamValues(), *loop, m_Lights.lights[1], &record));
    EXPECT_FALSE(ApplyForwardShadowMap(state, m_Device.GetBuiltinParamValues(), *loop, m_Lights.lights[1], nullptr));
    EXPECT_FALSE(state.keywords.IsEnabled(kForwardShadowsDepth));
    EXPECT_FALSE(state.keywords.IsEnabled(kForwardShadowsSingleCascade));
    loop->Release();
}
