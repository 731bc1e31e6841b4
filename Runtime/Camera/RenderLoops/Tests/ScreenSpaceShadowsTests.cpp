// The receivers' shadow values: the keyword rules, the feature checks, the cascade parameters on the
// device and the choices of the screen-space collection (pass, inverse projection, the disabled
// setting), on the recording device of the render loops tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // The tests build real Transform and Camera components, so both transform dispatches are
    // created here along with the classes that cameras render with.
    class ScreenShadowsTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            // Materials and render textures too: the collection on Mesa draws with a material into pooled
            // render textures.
            render_loops_tests::ProvideCameraRenderClasses();
        }
    };

    // The order is tied to kNames in ScreenShadowKeywordNames, which pairs the two lists by index:
    // entry 3 is the soft keyword and prints as SOFT. A keyword added to one list needs its name
    // at the same place in the other, and the loop there runs to 6.
    const int kScreenShadowKeywords[] = {kShaderKeywordShadowsDepth, kShaderKeywordShadowsScreen, kShaderKeywordShadowsCube,
                                   kShaderKeywordShadowsSoft, kShaderKeywordShadowsSplitSpheres, kShaderKeywordShadowsSingleCascade};

    // The shadow keywords that are on, as "DEPTH SOFT ..." in keyword order.
    std::string ScreenShadowKeywordNames(const ShaderKeywordSet& keywords)
    {
        static const char* const kNames[] = {"DEPTH", "SCREEN", "CUBE", "SOFT", "SPLIT", "SINGLE"};
        std::string names;
        for (int i = 0; i < 6; ++i)
            if (keywords.IsEnabled(kScreenShadowKeywords[i]))
                names += std::string(names.empty() ? "" : " ") + kNames[i];
        return names;
    }

    int ScreenShadowBuiltinVector(const char* name)
    {
        // A name that is not found fails the test with the name in the message, so a renamed
        // parameter is reported as such and not just as a wrong value.
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        return index;
    }

    int ScreenShadowBuiltinMatrix(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinMatrixParam(name, &index)) << name;
        return index;
    }

    // Tests start from settings in their reset state and call EnableShadows where shadows must be
    // possible. They build shaders with NewFilterShader and cameras with NewCamera, then check
    // keywords, return values or the builtin parameters recorded by the device. The capabilities,
    // manager slots and camera services are global, so TearDown has to put them back for the next
    // test.
    class ScreenSpaceShadowsTest : public render_loops_tests::RenderLoopsTest
    {
    protected:
        void SetUp() override
        {
            RenderLoopsTest::SetUp();
            InitBuiltinShaderParamNames();
            // The capabilities are kept by value because the tests write straight into the global
            // ones; TearDown copies them back.
            m_SavedCaps = GetGraphicsCaps();
            m_Build = CreateObjectOfType<BuildSettings>();
            m_Quality = CreateObjectOfType<QualitySettings>();
            m_Quality->Reset();
            m_Graphics = CreateObjectOfType<GraphicsSettings>();
            m_Graphics->Reset();
            SetManagerInSlot(kBuildSettingsSlot, m_Build);
            SetManagerInSlot(kQualitySettingsSlot, m_Quality);
            SetManagerInSlot(kGraphicsSettingsSlot, m_Graphics);
            // A 200 x 100 screen for the cameras.
            CameraServices services = GetCameraServices();
            // One callback of the copied services is replaced and the rest stay as they were. The
            // size gives cameras an aspect of 200 / 100 = 2, which the far corner test relies on.
            services.getScreenSize = [](int, int& width, int& height) {
                width = 200;
                height = 100;
            };
            InstallCameraServices(services);
        }

        void TearDown() override
        {
            for (Shader* shader : m_Shaders)
            {
                // The runtime form was allocated by NewFilterShader, so the fixture frees it and
                // empties the slot before the shader object goes. Otherwise the shader would be
                // deleted with a dangling pointer in its slot.
                Prism::RuntimeShader*& slot = render_loops_tests::RuntimeShaderSlot(*shader);
                VELTO_DELETE(slot, kMemShader);
                slot = nullptr;
                DeleteEngineObject(shader);
            }
            // The slots are emptied before the managers are deleted so that no lookup can reach a
            // deleted object.
            SetManagerInSlot(kBuildSettingsSlot, nullptr);
            SetManagerInSlot(kQualitySettingsSlot, nullptr);
            SetManagerInSlot(kGraphicsSettingsSlot, nullptr);
            DeleteEngineObject(m_Build);
            DeleteEngineObject(m_Quality);
            DeleteEngineObject(m_Graphics);
            GetGraphicsCaps() = m_SavedCaps;
            ResetCameraServices();
            RenderLoopsTest::TearDown();
        }

        // Shadows the device can draw, a build with (soft) shadows and a quality level with them.
        void EnableShadows(int qualityShadows, float distance)
        {
            // Every condition is written on each call, including those already met, so a test can
            // switch one off and call this again to return to a state where shadows work.
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.hasShadowSampling = caps.hasShadowSupport2 = true;
            caps.shadowSupportLevel = 1;
            caps.permitsSoftShadowFilter = true;
            caps.isLowestFeatureLevel = false;
            m_Build->SetSwitch(BuildSettings::kHasShadows, true);
            m_Build->SetSwitch(BuildSettings::kHasSoftShadows, true);
            // The shadow type goes into the current quality level alone; the other levels keep
            // their reset values.
            m_Quality->GetLevels()[size_t(m_Quality->GetCurrentIndex())].shadows = qualityShadows;
            m_Quality->SetShadowDistance(distance);
        }

        // A shader of one subshader whose passes carry these "ShadowmapFilter" values ("" none).
        Shader* NewFilterShader(const std::vector<const char*>& filters)
        {
            Shader* shader = CreateObjectOfType<Shader>();
            Prism::RuntimeShader* runtime = VELTO_NEW(Prism::RuntimeShader, kMemShader);
            Prism::SubShader* sub = VELTO_NEW(Prism::SubShader, kMemShader);
            for (const char* filter : filters)
            {
                Prism::Pass* pass = VELTO_NEW(Prism::Pass, kMemShader, Prism::kPassKindNormal);
                // The pass tags map one tag ID to another, so both the key and the value go
                // through the registry. An empty string leaves the pass without the tag, which is
                // how the tests make a plain pass 0.
                if (filter[0] != 0)
                    pass->m_Tags[ShaderTagRegistry::GetID("ShadowmapFilter")] = ShaderTagRegistry::GetID(filter);
                pass->ComputePassInfo();
                sub->AppendPass(pass);
            }
            runtime->m_SubShaders.push_back(sub);
            // The active subshader can be chosen once the list is filled, so this follows the
            // push_back.
            runtime->ChooseActiveSubShader(nullptr);
            Prism::RuntimeShader*& slot = render_loops_tests::RuntimeShaderSlot(*shader);
            // The slot may hold the default runtime shader that is shared between shaders. That
            // one is not this shader's to delete; any other earlier form is replaced and freed.
            if (slot != nullptr && slot != Shader::GetDefaultRuntimeShader())
                VELTO_DELETE(slot, kMemShader);
            slot = runtime;
            m_Shaders.push_back(shader);
            return shader;
        }

        Camera& NewCamera()
        {
            m_CameraObject = CreateObjectOfType<GameObject>();
            // The transform is attached before the camera, and the object becomes active when both
            // are in place.
            Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
            transform->Reset();
            m_CameraObject->AddComponentInternal(static_cast<Component*>(transform));
            Camera* camera = CreateObjectOfType<Camera>();
            camera->Reset();
            m_CameraObject->AddComponentInternal(camera);
            m_CameraObject->SetActive(true);
            return *camera;
        }

        GraphicsCaps m_SavedCaps;
        BuildSettings* m_Build = nullptr;
        QualitySettings* m_Quality = nullptr;
        GraphicsSettings* m_Graphics = nullptr;
        GameObject* m_CameraObject = nullptr;
        std::vector<Shader*> m_Shaders;
    };
}

VELTO_TEST_ENVIRONMENT(ScreenShadowsTestEnvironment);

TEST_F(ScreenSpaceShadowsTest, KeywordRulesSelectExactlyOneMapKindAndSoftOrSplitOnlyWhereTheyApply)
{
    struct Case
    {
        int lightType, shadowType, projection;
        bool screenSpace, softAllowed;
        const char* expected;
    };
    const Case cases[] = {
        {1, 1, 1, true, true, "SCREEN SPLIT"},     // directional, sphere fit
        {1, 2, 1, true, true, "SCREEN SOFT SPLIT"},
        {1, 2, 1, true, false, "SCREEN SPLIT"},    // soft wanted but the filter is not allowed
        {1, 2, 0, false, true, "DEPTH SOFT"},      // box fit: no split spheres
        {1, 0, 1, false, true, "DEPTH"},           // no shadows: no split spheres
        {0, 2, 1, false, true, "DEPTH SOFT"},      // spot: split spheres are directional only
        {2, 1, 1, false, true, "CUBE"},
        {2, 2, 1, false, true, "CUBE SOFT"},
        {2, 1, 0, true, true, "SCREEN"},           // screen space wins over the cube
        {3, 1, 1, false, false, "DEPTH"},
    };
    for (const Case& c : cases)
    {
        // Everything on before: the rules clear what does not apply, and the single-cascade keyword
        // stays as it was.
        ShaderPassContext context;
        for (int keyword : kScreenShadowKeywords)
            context.keywords.Enable(keyword);
        SetupShadowKeywordFlags(context, c.lightType, c.shadowType, c.projection, c.screenSpace, c.softAllowed);
        // SINGLE is last in keyword order, so appending it to the expected text is enough. In this
        // first run it was on beforehand and the rules must not touch it.
        EXPECT_EQ(std::string(c.expected) + " SINGLE", ScreenShadowKeywordNames(context.keywords))
            << "light " << c.lightType << " shadows " << c.shadowType << " projection " << c.projection << " screen " << c.screenSpace;

        ShaderPassContext empty;
        // Starting with no keywords shows that the rules also switch on what they need. Light 1
        // with soft shadows, sphere fit and screen space must give SCREEN SOFT SPLIT from nothing,
        // and SINGLE must not appear.
        SetupShadowKeywordFlags(empty, c.lightType, c.shadowType, c.projection, c.screenSpace, c.softAllowed);
        EXPECT_EQ(c.expected, ScreenShadowKeywordNames(empty.keywords));

        // Fog is a bystander. ClearShadowKeywordFlags must remove all six shadow keywords, this
        // time SINGLE as well, and leave fog on.
        context.keywords.Enable(kShaderKeywordFogLinear);
        ClearShadowKeywordFlags(context);
        EXPECT_EQ("", ScreenShadowKeywordNames(context.keywords));
        EXPECT_TRUE(context.keywords.IsEnabled(kShaderKeywordFogLinear)) << "only the shadow keywords are cleared";
    }
}

TEST_F(ScreenSpaceShadowsTest, ShadowsAreEnabledOnlyWithTheBuildTheDeviceAndTheQualityLevel)
{
    EXPECT_FALSE(CheckShadowsEnabled(false)) << "nothing set";
    EnableShadows(1, 20.0f);
    EXPECT_TRUE(GraphicsCapsSupportShadows());
    EXPECT_TRUE(CheckShadowsEnabled(true));

    // Each of the device's three support values is needed.
    for (int missing = 0; missing < 3; ++missing)
    {
        EnableShadows(1, 20.0f);
        // Round 0 clears hasShadowSampling and round 1 hasShadowSupport2. Round 2 writes true over
        // a value that is already true and then sets the support level to 0 below, so in each
        // round exactly one value is missing.
        GraphicsCaps& caps = GetGraphicsCaps();
        (missing == 0 ? caps.hasShadowSampling : missing == 1 ? caps.hasShadowSupport2 : caps.hasShadowSampling) = missing == 2;
        if (missing == 2)
            caps.shadowSupportLevel = 0;
        EXPECT_FALSE(GraphicsCapsSupportShadows()) << missing;
        EXPECT_FALSE(CheckShadowsEnabled(false)) << missing;
    }

    EnableShadows(1, 0.0f);
    EXPECT_FALSE(CheckShadowsEnabled(true)) << "a camera needs a positive distance";
    // The argument decides whether the distance counts: with the same distance of 0 the answer is
    // no for true and yes for false.
    EXPECT_TRUE(CheckShadowsEnabled(false));
    EnableShadows(0, 20.0f);
    EXPECT_FALSE(CheckShadowsEnabled(false)) << "the quality level has shadows off";
    EnableShadows(1, 20.0f);
    m_Build->SetSwitch(BuildSettings::kHasShadows, false);
    EXPECT_FALSE(CheckShadowsEnabled(false)) << "the build has no shadows";
}

TEST_F(ScreenSpaceShadowsTest, TheSoftFilterNeedsBothBuildFlagsSoftQualityAPositiveDistanceAndMoreThanTheLowestLevel)
{
    struct Case
    {
        bool hasShadows, hasSoft;
        int quality;
        float distance;
        bool lowest;
        bool expected;
    };
    // The first row meets every condition. Each later row changes a single value of it, so a
    // failing row names the condition that was not respected.
    const Case cases[] = {
        {true, true, 2, 10.0f, false, true},
        {true, false, 2, 10.0f, false, false},
        {false, true, 2, 10.0f, false, false},
        {true, true, 1, 10.0f, false, false},  // hard shadows only
        {true, true, 2, 0.0f, false, false},
        {true, true, 2, 10.0f, true, false},
    };
    for (const Case& c : cases)
    {
        // The feature level is read from the global capabilities and not passed in, so it has to
        // be set before each call.
        GetGraphicsCaps().isLowestFeatureLevel = c.lowest;
        EXPECT_EQ(c.expected, IsSoftShadowFilterAllowed(c.hasShadows, c.hasSoft, c.quality, c.distance))
            << c.hasShadows << c.hasSoft << " quality " << c.quality << " distance " << c.distance << " lowest " << c.lowest;
    }

    // The collection's own soft choice: a soft light, and a device that permits the filter.
    EnableShadows(2, 10.0f);
    // The argument is the light's shadow type, 2 for soft and 1 for hard. EnableShadows has also
    // put the lowest-level flag back to false, which the last table row had left on.
    EXPECT_TRUE(IsScreenSpaceSoftFilterWanted(2));
    EXPECT_FALSE(IsScreenSpaceSoftFilterWanted(1));
    GetGraphicsCaps().permitsSoftShadowFilter = false;
    EXPECT_FALSE(IsScreenSpaceSoftFilterWanted(2));
}

TEST_F(ScreenSpaceShadowsTest, CascadeParametersGoToTheDeviceAndTheCascadeCountSetsTheSingleCascadeKeyword)
{
    Matrix4x4f matrices[4];
    for (int i = 0; i < 4; ++i)
    {
        // Cascade i's texels are i + 1 times as large: its matrix scales by 1 / (i + 1).
        matrices[i].SetScale(Vector3f(0.5f / float(i + 1), 0.5f / float(i + 1), 1.0f));
        // Element 12 is the x translation. It serves as a label here: cascade i carries the value
        // i, so the check further down can tell which matrix arrived in which parameter.
        matrices[i].m_Data[12] = float(i);
    }
    // The w values are squares already. The device must receive them unchanged as 4, 9, 16, 25, so
    // nothing along the way may square them again.
    const Vector4f spheres[4] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 9), Vector4f(8, 9, 10, 16), Vector4f(11, 12, 13, 25)};
    // This is a reference into the device, so it shows the values written by the calls below
    // without being fetched again.
    const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();

    {
        // Four cascades.
        const float splits[5] = {0.3f, 5.0f, 10.0f, 20.0f, 40.0f};
        // Switched on first so that four cascades have something to clear.
        state.keywords.Enable(kShaderKeywordShadowsSingleCascade);
        SetShadowCascadeShaderParams(matrices, 4, splits, spheres, state);
        EXPECT_FALSE(state.keywords.IsEnabled(kShaderKeywordShadowsSingleCascade));
        // Five boundaries make four ranges: the near vector takes entries 0 to 3 and the far
        // vector entries 1 to 4, so each range begins where the one before it ends.
        EXPECT_EQ(Vector4f(0.3f, 5.0f, 10.0f, 20.0f), builtins.GetVector(ScreenShadowBuiltinVector("_LightSplitsNear")));
        EXPECT_EQ(Vector4f(5.0f, 10.0f, 20.0f, 40.0f), builtins.GetVector(ScreenShadowBuiltinVector("_LightSplitsFar")));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(spheres[i], builtins.GetVector(ScreenShadowBuiltinVector(("velto_ShadowSplitSpheres" + std::to_string(i)).c_str())));
        EXPECT_EQ(Vector4f(4, 9, 16, 25), builtins.GetVector(ScreenShadowBuiltinVector("velto_ShadowSplitSqRadii")));
        const Vector4f scales = builtins.GetVector(ScreenShadowBuiltinVector("velto_ShadowCascadeScales"));
        EXPECT_FLOAT_EQ(1.0f, scales.x);
        // A cascade's scale is its texel size relative to the first. The matrices scale by 0.5,
        // 0.25, 0.1667 and 0.125, so the second gives 0.5 / 0.25 = 2 and the fourth 0.5 / 0.125 =
        // 4.
        EXPECT_NEAR(2.0f, scales.y, 1e-4f);
        EXPECT_NEAR(3.0f, scales.z, 1e-4f);
        EXPECT_NEAR(4.0f, scales.w, 1e-4f);
        // The loop starts at 1 because the function does not write the matrix of cascade 0; the
        // one-cascade block below checks that.
        for (int i = 1; i < 4; ++i)
            EXPECT_FLOAT_EQ(float(i), builtins.GetMatrix(ScreenShadowBuiltinMatrix(("velto_WorldToShadow" + std::to_string(i)).c_str())).m_Data[12]);
    }
    {
        // One cascade of 20: the splits go on by 1% steps past the shadow distance, and the far
        // splits' w is the fifth of them. The first cascade's matrix is the render loop's to write.
        Matrix4x4f marker;
        // The labels in the matrices run from 0 to 3, so 77 can still be there afterwards only if
        // nothing wrote to velto_WorldToShadow0.
        marker.SetTranslate(Vector3f(77, 0, 0));
        device.GetBuiltinParamValues().SetMatrix(ScreenShadowBuiltinMatrix("velto_WorldToShadow0"), marker);
        const float splits[5] = {0.3f, 20.0f, 20.2f, 20.402f, 20.60602f};
        SetShadowCascadeShaderParams(matrices, 1, splits, spheres, state);
        EXPECT_TRUE(state.keywords.IsEnabled(kShaderKeywordShadowsSingleCascade));
        const Vector4f far = builtins.GetVector(ScreenShadowBuiltinVector("_LightSplitsFar"));
        EXPECT_FLOAT_EQ(20.0f, far.x);
        // The last entry of the splits: 20 * 1.01 = 20.2, then 20.402, then 20.60602. The entries
        // beyond the one real cascade are passed on and not replaced by zero.
        EXPECT_FLOAT_EQ(20.0f * 1.01f * 1.01f * 1.01f, far.w);
        EXPECT_FLOAT_EQ(77.0f, builtins.GetMatrix(ScreenShadowBuiltinMatrix("velto_WorldToShadow0")).m_Data[12]);
        EXPECT_TRUE(builtins.dirty);
    }
}

TEST_F(ScreenSpaceShadowsTest, TheCollectionPassFollowsTheFilterTagsAndFallsBackToPassZero)
{
    // One pass for each combination, in the order plain, soft, inverse, soft and inverse, so the
    // expected index is soft + 2 * inverse.
    Shader* full = NewFilterShader({"", "PCF_SOFT", "HardShadow_FORCE_INV_PROJECTION_IN_PS", "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS"});
    Shader* softOnly = NewFilterShader({"", "HardShadow_FORCE_INV_PROJECTION_IN_PS", "PCF_SOFT"});
    Shader* plain = NewFilterShader({"PCF_SOFT"});  // the tagged pass is pass 0 itself
    struct Case
    {
        Shader* shader;
        bool soft, inverse;
        int expected;
    };
    // When soft and inverse are both wanted but no pass has the combined tag, soft wins: softOnly
    // gives 2, its PCF_SOFT pass, and not the hard inverse pass at 1. With no matching tag at all
    // the answer is 0.
    const Case cases[] = {
        {full, false, false, 0}, {full, true, false, 1}, {full, false, true, 2}, {full, true, true, 3},
        {softOnly, true, true, 2},   // no inverse-projection soft pass: the soft pass
        {softOnly, false, true, 1},  {softOnly, true, false, 2},
        {plain, true, false, 0},     {plain, false, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ChooseScreenSpaceShadowPass(*c.shader, c.soft, c.inverse)) << "soft " << c.soft << " inverse " << c.inverse;
}

TEST_F(ScreenSpaceShadowsTest, OnlyAnExplicitNonAffineProjectionAsksForTheInverseProjectionVariant)
{
    EnableShadows(2, 20.0f);
    Camera& camera = NewCamera();
    Shader* shader = NewFilterShader({"", "PCF_SOFT", "HardShadow_FORCE_INV_PROJECTION_IN_PS"});

    // A hard light seen by an ordinary perspective camera draws with pass 0.
    EXPECT_FALSE(WantsInverseProjectionVariant(camera));
    EXPECT_EQ(0, ChooseScreenSpaceShadowPass(*shader, IsScreenSpaceSoftFilterWanted(1), WantsInverseProjectionVariant(camera)));

    // The last row of an orthographic matrix is 0, 0, 0, 1, so it is affine. This case separates
    // the two conditions: setting a matrix explicitly is not enough by itself.
    Matrix4x4f ortho;
    ortho.SetOrtho(-2, 2, -1, 1, 0.1f, 50.0f);
    camera.SetProjectionMatrix(ortho);
    EXPECT_FALSE(camera.IsImplicitProjectionMatrix());
    EXPECT_FALSE(WantsInverseProjectionVariant(camera)) << "an orthographic matrix is affine";

    Matrix4x4f perspective;
    perspective.SetPerspective(50.0f, 1.5f, 0.1f, 50.0f);
    camera.SetProjectionMatrix(perspective);
    EXPECT_TRUE(WantsInverseProjectionVariant(camera));
    // Shadow type 1 keeps the soft choice false even though EnableShadows permits soft shadows, so
    // the inverse hard tag decides and its pass is number 2 in this shader.
    EXPECT_EQ(2, ChooseScreenSpaceShadowPass(*shader, IsScreenSpaceSoftFilterWanted(1), WantsInverseProjectionVariant(camera)));
}

TEST_F(ScreenSpaceShadowsTest, TheFarCornersLieOnTheFarPlaneInViewSpaceInTheQuadsOrder)
{
    Camera& camera = NewCamera();
    // The angle is the vertical one. The width follows from the 200 x 100 screen of SetUp, which
    // is why the corners lie at 20 in x and 10 in y.
    camera.SetFov(90.0f);
    camera.SetFar(10.0f);
    Vector3f corners[4];
    // The corners go round the quad from the lower left: lower right, upper right, upper left.
    // Each has to match the quad vertex that carries it, or the view rays between them would
    // cross.
    CalculateScreenSpaceShadowFarCorners(camera, corners);
    // Half the far plane is 10 * tan(45 degrees) high and twice that wide; z points away from the eye.
    const Vector3f expected[4] = {Vector3f(-20, -10, 10), Vector3f(20, -10, 10), Vector3f(20, 10, 10), Vector3f(-20, 10, 10)};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i].x, corners[i].x, 1e-3f) << i;
        EXPECT_NEAR(expected[i].y, corners[i].y, 1e-3f) << i;
        EXPECT_NEAR(expected[i].z, corners[i].z, 1e-3f) << i;
    }
}

TEST_F(ScreenSpaceShadowsTest, ADisabledSettingReportsOnceGivesNoTextureAndLeavesTheKeywords)
{
    Camera& camera = NewCamera();
    SharedLightData* light = VELTO_NEW(SharedLightData, kMemDefault, kMemDefault);
    // Mode 0 switches the screen-space collection off in the graphics settings.
    m_Graphics->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows).mode = 0;
    MesaPosted().clear();
    for (int frame = 0; frame < 5; ++frame)
    {
        // The keyword is set again in each round to show that the refused call changes nothing,
        // whereas a successful collection replaces the map keywords with the screen one.
        state.keywords.Enable(kShaderKeywordShadowsCube);
        EXPECT_EQ(nullptr, RenderScreenSpaceShadowMap(camera, *light, nullptr, 1, 1, state, 0)) << frame;
        EXPECT_EQ("CUBE", ScreenShadowKeywordNames(state.keywords));
    }
    // Once in the engine's run: a repeated run of this test in the same process reports nothing more.
    static bool s_ReportedBefore = false;
    const std::string message = "Screenspace cascaded shadow map support is disabled in graphics settings\n";
    // Five calls must leave one message and not five. On a repeated run in the same process the
    // static flag is already set and the expected text is empty.
    EXPECT_EQ(s_ReportedBefore ? std::string() : message, MesaPosted());
    s_ReportedBefore = true;
    light->Release();
}
