// The post-processing stack over a recording device: the models' defaults and queries, the effects'
// parameters as they reach a material, the material factory, the frame's choice of passes (seen
// through the blit calls), the camera effects control, the colour lookup's strip conversion, the
// retro effect's clamps, and the stage and tone-mapping flag a script's image filter takes from the
// attributes on its OnRenderImage.
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Testing/Harness/FreshProcess.h"
#include "GameScripts/Effects/Camera/CameraImageEffects.h"
#include "GameScripts/Effects/Post/PostProcessingBehaviour.h"
#include "GameScripts/Effects/Post/UberEffects.h"
#include "GameScripts/Effects/Tests/EffectsTestSupport.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/RenderTextureApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"

namespace ve = VeltoEngine;
namespace pp = PostProcessing;

namespace
{
    // ---- Doubles of the shader lookup and the blits -----------------------------------------------
    std::map<std::string, managed::Object*> g_PostShaders;
    // Stands in for the engine's shader lookup and answers from g_PostShaders. A name that was not
    // registered gives null, which is how the tests below make a shader missing.
    managed::Object* PostFindShader(managed::String* name)
    {
        // The UTF-8 text is a separate buffer that must be released with FreeText, so it is copied
        // into the key before it is freed.
        char* text = managed::StringToUtf8(name);
        const std::string key = text;
        managed::FreeText(text);
        auto it = g_PostShaders.find(key);
        return it == g_PostShaders.end() ? nullptr : it->second;
    }

    // One recorded draw. The pointers are kept only to be compared and are not owned; a plain copy
    // has a null material and pass -1.
    struct BlitRecord
    {
        managed::Object* source;
        managed::Object* destination;
        managed::Object* material;  // null: a plain copy
        int32_t pass;
    };
    // Holds the draws in call order. It outlives a single test, so SetUp empties it, and tests
    // that run several frames clear it between them so that each count covers one frame.
    std::vector<BlitRecord> g_Blits;
    void PostBlitCopy(managed::Object* source, managed::Object* destination) { g_Blits.push_back({source, destination, nullptr, -1}); }
    // The unnamed last parameter has to stay although it is not used: this function is called
    // through an untyped pointer, so its parameters must match the five of Internal_BlitMaterial.
    void PostBlitMaterial(managed::Object* source, managed::Object* destination, managed::Object* material, int32_t pass, int32_t)
    {
        g_Blits.push_back({source, destination, material, pass});
    }
    // Answers null for whatever resource is asked for, so a test can put an effect in the state
    // where its built-in textures are missing.
    managed::Object* PostLoadNothing(managed::String*, managed::Object*) { return nullptr; }
    // The quality level the stack reads: the high level, whose look draws at full resolution (the
    // half-resolution look is drawn on the device in PostProcessingPixelTest).
    int32_t PostQualityLevel() { return 2; }
    // Read only while a test has PostSupports3DTextures installed. SetUp does not set it back, so
    // a test that installs that double must first assign the value it needs.
    bool g_Post3DTextures = true;
    bool PostSupports3DTextures() { return g_Post3DTextures; }

    // Gives each test a world with a recording device, engine calls replaced by the doubles above,
    // and five registered shaders. The tests drive effects directly through NewContext and
    // NewComponent, or whole frames through NewStack, and then read the material properties and
    // g_Blits.
    class PostProcessingTest : public EffectsWorldTest
    {
    protected:
        // The base class sets up the world first because the shaders added at the end are engine
        // objects. The map and the blit list are static and are emptied here so that nothing from
        // an earlier test is counted.
        void SetUp() override
        {
            EffectsWorldTest::SetUp();
            SetRealGfxDevice(&device);
            g_PostShaders.clear();
            g_Blits.clear();
            // The text names the engine method with its parameter types, which tells overloads
            // apart. The double is kept in a member vector, so it stays in place until TearDown
            // clears that vector.
            doubles.push_back(std::make_unique<CallDouble>("VeltoEngine.Shader::Find(System.String)", reinterpret_cast<const void*>(&PostFindShader)));
            doubles.push_back(std::make_unique<CallDouble>("VeltoEngine.Graphics::Blit2(VeltoEngine.Texture,VeltoEngine.RenderTexture)",
                                                           reinterpret_cast<const void*>(&PostBlitCopy)));
            doubles.push_back(std::make_unique<CallDouble>(
                "VeltoEngine.Graphics::Internal_BlitMaterial(VeltoEngine.Texture,VeltoEngine.RenderTexture,VeltoEngine.Material,System.Int32,System.Boolean)",
                reinterpret_cast<const void*>(&PostBlitMaterial)));
            doubles.push_back(std::make_unique<CallDouble>("VeltoEngine.QualitySettings::GetQualityLevel()", reinterpret_cast<const void*>(&PostQualityLevel)));
            // Only these five names can be found. An effect that asks for another shader gets null
            // from the lookup unless its test calls AddShader first.
            for (const char* name : {pp::Shaders::kUber, pp::Shaders::kFxaa, pp::Shaders::kBloom, pp::Shaders::kLutGenerator, pp::Shaders::kGrainGenerator})
                AddShader(name);
        }
        // Undoes SetUp from the inside out. The doubles go first, then the map lets go of wrappers
        // that belong to this test's world, and the device is detached while it still exists,
        // since it is a member of the fixture.
        void TearDown() override
        {
            doubles.clear();
            g_PostShaders.clear();
            SetRealGfxDevice(nullptr);
            EffectsWorldTest::TearDown();
        }

        // Makes a shader object with no source and registers its wrapper under the name.
        // Registering the same name again replaces the earlier wrapper in the map. The shader is
        // woken as if loaded from disk before it is wrapped.
        ve::Shader* AddShader(const std::string& name)
        {
            Shader* shader = CreateObjectOfType<Shader>();
            shader->AwakeAfterLoad(kDidLoadFromDisk);
            auto* wrapper = Wrap<ve::Shader>(shader);
            g_PostShaders[name] = wrapper;
            return wrapper;
        }
        // Makes an uber-shader material that bypasses the material factory, so each call gives a
        // separate one with no properties or keywords left from earlier use. The lookup uses at(),
        // which throws if SetUp has not registered the shader.
        ve::Material* NewMaterial()
        {
            auto* material = static_cast<ve::Material*>(managed::ObjectNew(managed::ClassOf<ve::Material>()));
            ve::Material_ctor(material, static_cast<ve::Shader*>(g_PostShaders.at(pp::Shaders::kUber)));
            return material;
        }
        static Material* Native(ve::Material* material) { return static_cast<Material*>(material->m_CachedPtr); }
        // Reads a four-component property through the colour getter, so r, g, b and a stand for x,
        // y, z and w wherever the tests look at a settings vector.
        static ve::Color Vector(ve::Material* material, const char* name) { return ve::Material_GetColor(material, managed::StringNew(name)); }
        static bool Keyword(ve::Material* material, const char* keyword) { return Native(material)->IsKeywordEnabled(keyword); }

        // A context whose camera is the given one (or none).
        pp::PostProcessingContext* NewContext(ve::Camera* camera = nullptr)
        {
            pp::PostProcessingContext* context = pp::NewPostProcessingContext();
            context->camera = camera;
            // Each context gets its own profile and factories, so materials cached for one context
            // are not found by another. A test reads an effect's material back through this
            // context's materialFactory.
            context->profile = pp::NewPostProcessingProfile();
            context->materialFactory = pp::NewMaterialFactory();
            context->renderTextureFactory = pp::NewRenderTextureFactory();
            return context;
        }
        template <class T, class M>
        T* NewComponent(pp::PostProcessingContext* context, M* model)
        {
            // Init ties the component to the context and to this very model object. Tests can
            // therefore change model->m_Settings afterwards and see the change in the next call,
            // with no second Init.
            T* component = static_cast<T*>(managed::ObjectNew(managed::ClassOf<T>()));
            component->Init(context, model);
            return component;
        }

        // A camera on an active game object with the stack (its OnEnable has run).
        pp::PostProcessingBehaviour* NewStack(pp::PostProcessingProfile* profile, Camera** cameraOut = nullptr)
        {
            GameObject* go = NewGameObject("Main Camera");
            Camera* camera = CreateObjectOfType<Camera>();
            camera->Reset();
            // The camera is attached before the script because adding the script already runs its
            // OnEnable, which should find the camera on the same object.
            go->AddComponentInternal(camera);
            if (cameraOut != nullptr)
                *cameraOut = camera;
            auto* stack = AddGameScript<pp::PostProcessingBehaviour>("PostProcessingBehaviour", go);
            // The profile arrives after OnEnable has run, so enabling takes place without one. The
            // effects' states are first worked out in the next OnPreCull.
            stack->profile = profile;
            return stack;
        }

        TestGfxDevice device{8};
        std::vector<std::unique_ptr<CallDouble>> doubles;
    };
}

TEST_F(PostProcessingTest, ANewProfileHoldsEveryModelOffWithItsDefaultsAndResetPutsThemBack)
{
    pp::PostProcessingProfile* profile = pp::NewPostProcessingProfile();
    // The models are listed by hand, so a model added to the profile is covered by this check only
    // once it is added here too.
    pp::PostProcessingModel* models[] = {profile->debugViews, profile->fog, profile->antialiasing, profile->ambientOcclusion,
                                         profile->screenSpaceReflection, profile->depthOfField, profile->motionBlur, profile->eyeAdaptation,
                                         profile->bloom, profile->colorGrading, profile->userLut, profile->chromaticAberration,
                                         profile->grain, profile->vignette, profile->dithering};
    for (pp::PostProcessingModel* model : models)
    {
        ASSERT_NE(nullptr, model);
        EXPECT_FALSE(model->m_Enabled);
    }
    const pp::BloomSettings bloom = profile->bloom->m_Settings.bloom;
    EXPECT_EQ((std::vector<float>{0.5f, 1.1f, 0.5f, 4.0f}), (std::vector<float>{bloom.intensity, bloom.threshold, bloom.softKnee, bloom.radius}));
    EXPECT_EQ(3.0f, profile->bloom->m_Settings.lensDirt.intensity);
    EXPECT_EQ(2, profile->antialiasing->m_Settings.fxaaSettings.preset);
    EXPECT_EQ(0.85f, profile->antialiasing->m_Settings.taaSettings.motionBlending);
    EXPECT_EQ(270.0f, profile->motionBlur->m_Settings.shutterAngle);
    EXPECT_EQ(0.1f, profile->chromaticAberration->m_Settings.intensity);
    EXPECT_EQ(2, profile->colorGrading->m_Settings.tonemapping.tonemapper);
    EXPECT_EQ(24, profile->debugViews->m_Settings.motionVectors.arrowDensity);

    // The settings record is a copy. Changing it does not touch the model until SetSettings writes
    // it back, and Reset then replaces the 3 with the default 0.5.
    pp::BloomModelSettings changed = pp::BloomModel_GetSettings(profile->bloom);
    changed.bloom.intensity = 3.0f;
    pp::BloomModel_SetSettings(profile->bloom, changed);
    EXPECT_EQ(3.0f, profile->bloom->m_Settings.bloom.intensity);
    pp::BloomModel_Reset(profile->bloom);
    EXPECT_EQ(0.5f, profile->bloom->m_Settings.bloom.intensity);

    // Grading marks itself dirty on every change: a new record, a reset, switching it on.
    pp::ColorGradingModel* grading = profile->colorGrading;
    // The plus sign turns each captureless lambda into a plain function pointer; the three lambdas
    // have different types and could not share one list otherwise. The first change writes back
    // the same settings, so the flag does not depend on a value being different.
    for (auto change : {+[](pp::ColorGradingModel* m) { pp::ColorGradingModel_SetSettings(m, pp::ColorGradingModel_GetSettings(m)); },
                        +[](pp::ColorGradingModel* m) { pp::ColorGradingModel_Reset(m); },
                        +[](pp::ColorGradingModel* m) { pp::PostProcessingModel_set_enabled(m, true); }})
    {
        grading->isDirty = false;
        change(grading);
        EXPECT_TRUE(grading->isDirty);
    }
}

TEST_F(PostProcessingTest, DebugModesInterruptForTheImageReplacingViewsAndOutsideTheTable)
{
    pp::BuiltinDebugViewsModel* model = pp::NewBuiltinDebugViewsModel();
    // The position in the table is the mode. Modes 0, 5, 7, 8 and 9 let the frame go on; the
    // others interrupt it, and so does -1, checked after the loop. A value the model does not know
    // thus counts as interrupting.
    const bool interrupts[] = {false, true, true, true, true, false, true, false, false, false, true, true};
    for (int32_t mode = 0; mode < int32_t(std::size(interrupts)); ++mode)
    {
        model->m_Settings.mode = mode;
        EXPECT_EQ(interrupts[mode], pp::BuiltinDebugViewsModel_get_willInterrupt(model)) << mode;
        EXPECT_TRUE(pp::BuiltinDebugViewsModel_IsModeActive(model, mode));
        EXPECT_FALSE(pp::BuiltinDebugViewsModel_IsModeActive(model, mode + 1));
    }
    model->m_Settings.mode = -1;
    EXPECT_TRUE(pp::BuiltinDebugViewsModel_get_willInterrupt(model));
}

TEST_F(PostProcessingTest, VignetteWritesItsSettingsVectorByModeAndMaskedWithoutAMaskOnlyTheColour)
{
    pp::PostProcessingContext* context = NewContext();
    pp::VignetteModel* model = context->profile->vignette;
    auto* vignette = NewComponent<pp::VignetteComponent>(context, model);
    // The third component fits 6 * (1 - roundness) + roundness: 1 gives 1, 0 gives 6, and 0.5
    // gives 3 + 0.5 = 3.5. The fourth is the rounded flag as 0 or 1; the first two do not depend
    // on either field.
    const struct
    {
        float roundness;
        bool rounded;
        ve::Color expected;
    } rows[] = {{1.0f, false, {1.35f, 1.0f, 1.0f, 0.0f}}, {0.0f, false, {1.35f, 1.0f, 6.0f, 0.0f}}, {0.5f, true, {1.35f, 1.0f, 3.5f, 1.0f}}};
    for (const auto& row : rows)
    {
        model->m_Settings.roundness = row.roundness;
        model->m_Settings.rounded = row.rounded;
        // A new material for each row keeps a keyword or vector written by the previous row from
        // satisfying this row's checks.
        ve::Material* material = NewMaterial();
        vignette->Prepare(material);
        const ve::Color v = Vector(material, pp::Uniforms::kVignetteSettings);
        EXPECT_NEAR(row.expected.r, v.r, 1e-5f);
        EXPECT_NEAR(row.expected.g, v.g, 1e-5f);
        EXPECT_NEAR(row.expected.b, v.b, 1e-5f);
        EXPECT_EQ(row.expected.a, v.a);
        EXPECT_TRUE(Keyword(material, pp::Keywords::kVignetteClassic));
    }
    // Mode 1 is the masked vignette, and no mask texture is set. Only the colour reaches the
    // material: both keywords stay off and the settings vector still reads 0, where the classic
    // mode would have written 1.35.
    model->m_Settings.mode = 1;
    model->m_Settings.color = ve::Color{0.25f, 0.5f, 0.75f, 1.0f};
    ve::Material* masked = NewMaterial();
    vignette->Prepare(masked);
    EXPECT_EQ(0.5f, Vector(masked, pp::Uniforms::kVignetteColor).g);
    EXPECT_FALSE(Keyword(masked, pp::Keywords::kVignetteMasked));
    EXPECT_FALSE(Keyword(masked, pp::Keywords::kVignetteClassic));
    EXPECT_EQ(0.0f, Vector(masked, pp::Uniforms::kVignetteSettings).r);
}

TEST_F(PostProcessingTest, ActivityFollowsEachEffectsOwnConditionAndTheInterruption)
{
    pp::PostProcessingContext* context = NewContext();
    pp::PostProcessingProfile* profile = context->profile;
    auto* bloom = NewComponent<pp::BloomComponent>(context, profile->bloom);
    auto* chroma = NewComponent<pp::ChromaticAberrationComponent>(context, profile->chromaticAberration);
    auto* grain = NewComponent<pp::GrainComponent>(context, profile->grain);
    auto* fxaa = NewComponent<pp::FxaaComponent>(context, profile->antialiasing);
    auto* userLut = NewComponent<pp::UserLutComponent>(context, profile->userLut);
    for (pp::PostProcessingModel* model : std::initializer_list<pp::PostProcessingModel*>{profile->bloom, profile->chromaticAberration, profile->grain,
                                                                                           profile->antialiasing, profile->userLut})
        pp::PostProcessingModel_set_enabled(model, true);
    EXPECT_TRUE(bloom->active());
    EXPECT_TRUE(chroma->active());
    EXPECT_TRUE(fxaa->active());
    EXPECT_FALSE(userLut->active()) << "no lookup texture";
    // The models stay enabled here, so each effect goes inactive through its own setting: a zero
    // intensity for three of them, and a method other than 0 for FXAA.
    profile->bloom->m_Settings.bloom.intensity = 0.0f;
    profile->chromaticAberration->m_Settings.intensity = 0.0f;
    profile->grain->m_Settings.intensity = 0.0f;
    profile->antialiasing->m_Settings.method = 1;
    EXPECT_FALSE(bloom->active());
    EXPECT_FALSE(chroma->active());
    EXPECT_FALSE(grain->active());
    EXPECT_FALSE(fxaa->active());
    // The method goes back to 0 first, which makes FXAA eligible again and leaves the interruption
    // as the only reason for it to be inactive.
    profile->antialiasing->m_Settings.method = 0;
    pp::PostProcessingContext_Interrupt(context);
    EXPECT_FALSE(fxaa->active());
}

TEST_F(PostProcessingTest, FxaaSendsBothPresetVectorsAndReadsItsSource)
{
    // Preset 2 is the default of the antialiasing model, so these are the rows Render picks up
    // below without the test choosing a preset.
    const pp::FxaaQualitySettings& q = pp::FxaaQualityPreset(2);
    const pp::FxaaConsoleSettings& c = pp::FxaaConsolePreset(2);
    EXPECT_EQ((std::vector<float>{0.75f, 0.166f, 0.0833f}), (std::vector<float>{q.subpixelAliasingRemovalAmount, q.edgeDetectionThreshold, q.minimumRequiredLuminance}));
    EXPECT_EQ((std::vector<float>{0.5f, 8.0f, 0.125f, 0.05f}),
              (std::vector<float>{c.subpixelSpreadAmount, c.edgeSharpnessAmount, c.edgeDetectionThreshold, c.minimumRequiredLuminance}));
    pp::PostProcessingContext* context = NewContext();
    auto* fxaa = NewComponent<pp::FxaaComponent>(context, context->profile->antialiasing);
    // Null textures will do because the blit double only records its arguments and does not draw.
    fxaa->Render(nullptr, nullptr);
    // The factory caches by shader name, so this call returns the material Render has just filled
    // rather than a new one. The blit check below relies on that same identity.
    ve::Material* material = pp::MaterialFactory_Get(context->materialFactory, pp::Shaders::kFxaa);
    // The three quality amounts fill x, y and z in the order of the preset's fields, and w is left
    // at 0. The console vector uses all four components, with the edge sharpness of 8 in y.
    EXPECT_EQ(0.75f, Vector(material, pp::Uniforms::kQualitySettings).r);
    EXPECT_EQ(0.0f, Vector(material, pp::Uniforms::kQualitySettings).a);
    EXPECT_EQ(8.0f, Vector(material, pp::Uniforms::kConsoleSettings).g);
    ASSERT_EQ(1u, g_Blits.size());
    EXPECT_EQ(material, g_Blits[0].material);
    EXPECT_EQ(0, g_Blits[0].pass);
}

TEST_F(PostProcessingTest, BloomsPyramidDepthFollowsTheHeightAndRadiusWithinOneToSixteen)
{
    // The expected counts fit floor(log2(height / 2) + radius - 8), held within 1 to 16. Height
    // 1334 with radius 4 gives 9.38 + 4 - 8 = 5.38, so 5. Height 64 with radius 1 gives 5 + 1 - 8
    // = -2, raised to 1, and radius 400 is cut to 16.
    const struct
    {
        int32_t height;
        float radius;
        int32_t iterations;
    } rows[] = {{640, 1.0f, 1}, {1334, 4.0f, 5}, {64, 1.0f, 1}, {1334, 400.0f, 16}};
    for (const auto& row : rows)
    {
        float sampleScale = 0.0f;
        EXPECT_EQ(row.iterations, pp::BloomIterations(row.height, row.radius, &sampleScale)) << row.height << " " << row.radius;
        EXPECT_TRUE(std::isfinite(sampleScale));
    }
}

TEST_F(PostProcessingTest, GradingsNeutralParametersWheelsAndCurvesFromTheirSettings)
{
    ve::Vector4 p1, p2;
    pp::ColorGrading_NeutralParams(pp::ColorGradingModel_DefaultSettings().tonemapping, &p1, &p2);
    const float expected1[] = {0.2f, 0.29f, 0.24f, 0.272f};
    const float got1[] = {p1.x, p1.y, p1.z, p1.w};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected1[i], got1[i], 1e-4f) << i;
    EXPECT_EQ((std::vector<float>{0.02f, 0.30f, 5.3f, 1.0f}), (std::vector<float>{p2.x, p2.y, p2.z, p2.w}));

    // Default wheels are neutral; a wheel whose channels average about 0 is white plus its alpha.
    const ve::Color none{0, 0, 0, 0};
    // The neutral value differs between the wheels: 0 for lift, 1 for gamma and gain. One channel
    // of each is sampled, a different one each time.
    const ve::Vector3 lift = pp::ColorGrading_GetLiftValue(none), gamma = pp::ColorGrading_GetGammaValue(none), gain = pp::ColorGrading_GetGainValue(none);
    EXPECT_EQ((std::vector<float>{0, 1, 1}), (std::vector<float>{lift.x, gamma.y, gain.z}));
    // The channels sum to 0, so dividing by their average would not give usable numbers; the
    // colour is replaced by white and only the alpha is kept. For the lift, the channels of white
    // do not differ from their average, which leaves the alpha, 0.5, as the result.
    const ve::Color tiny{1e-9f, -1e-9f, 0.0f, 0.5f};
    const ve::Color normalized = pp::ColorGrading_NormalizeColor(tiny);
    EXPECT_EQ((std::vector<float>{1, 1, 1, 0.5f}), (std::vector<float>{normalized.r, normalized.g, normalized.b, normalized.a}));
    EXPECT_NEAR(0.5f, pp::ColorGrading_GetLiftValue(tiny).x, 1e-6f);
    const ve::Vector3 balance = pp::ColorGrading_CalculateColorBalance(0, 0);
    EXPECT_NEAR(1.0f, balance.x, 0.02f);
    EXPECT_NEAR(1.0f, balance.z, 0.02f);

    // Curves: a keyless one answers its zero value; a looping one with one key is the curve itself;
    // a looping one with two keys wraps around its range once cached.
    const ve::Vector2 bounds{0, 1};
    // The arguments are the curve, its zero value, the loop flag and the bounds. Without keys the
    // zero value 0.5 is the answer at any time, even though looping is on and Cache was not
    // called.
    pp::ColorGradingCurve* keyless = pp::NewColorGradingCurve(ve::NewAnimationCurve(nullptr), 0.5f, true, bounds);
    EXPECT_EQ(0.5f, pp::ColorGradingCurve_Evaluate(keyless, 0.3f));
    ve::Keyframe key{0.5f, 0.8f, 0, 0, 0, 0, 0};
    // With a single key there is no pair to wrap between, so the key's value 0.8 holds at time 0.1
    // as well. The zero value passed here is 0, which would show if it were used by mistake.
    pp::ColorGradingCurve* single = pp::NewColorGradingCurve(ve::NewAnimationCurve(ve::NewKeyframeArray(&key, 1)), 0.0f, true, bounds);
    pp::ColorGradingCurve_Cache(single);
    EXPECT_NEAR(0.8f, pp::ColorGradingCurve_Evaluate(single, 0.1f), 1e-5f);
    ve::Keyframe keys[2] = {{0.25f, 0.0f, 0, 0, 0, 0, 0}, {0.75f, 1.0f, 0, 0, 0, 0, 0}};
    // The range is 1, so the last key at 0.75 also acts as a key at 0.75 - 1 = -0.25 with value 1.
    // Time 0 lies half way from there to the first key at 0.25 with value 0, which gives 0.5.
    pp::ColorGradingCurve* looping = pp::NewColorGradingCurve(ve::NewAnimationCurve(ve::NewKeyframeArray(keys, 2)), 0.0f, true, bounds);
    pp::ColorGradingCurve_Cache(looping);
    EXPECT_NEAR(0.5f, pp::ColorGradingCurve_Evaluate(looping, 0.0f), 0.05f) << "half way from the last key wrapped back";
    EXPECT_EQ(1.0f, looping->m_Range);
}

TEST_F(PostProcessingTest, DitheringCyclesItsTexturesFromOneAndAMissingTextureLeavesItOff)
{
    // With this double in place each noise texture loads as null. It is local to the test and
    // lasts through all the Prepare calls below.
    CallDouble load("VeltoEngine.Resources::Load(System.String,System.Type)", reinterpret_cast<const void*>(&PostLoadNothing));
    pp::PostProcessingContext* context = NewContext();
    auto* dithering = NewComponent<pp::DitheringComponent>(context, context->profile->dithering);
    std::vector<int32_t> indices;
    ve::Material* material = NewMaterial();
    // The index is advanced before it is used and wraps at 64, so frame i uses (i + 1) % 64: frame
    // 0 uses 1, frame 62 uses 63, frame 63 uses 0 and frame 64 uses 1 again. It takes 65 frames to
    // see the wrap and the step after it.
    for (int frame = 0; frame < 65; ++frame)
    {
        dithering->Prepare(material);
        indices.push_back(dithering->textureIndex);
    }
    EXPECT_EQ(1, indices[0]);
    EXPECT_EQ(63, indices[62]);
    EXPECT_EQ(0, indices[63]);
    EXPECT_EQ(1, indices[64]);
    EXPECT_FALSE(Keyword(material, pp::Keywords::kDithering));
    EXPECT_TRUE(dithering->missingLogged);
    // Disabling drops the texture array but not the index. The index was 1 after the loop, so the
    // next Prepare moves it to 2 and also builds the array again.
    dithering->OnDisable();
    EXPECT_EQ(nullptr, dithering->noiseTextures);
    dithering->Prepare(material);
    EXPECT_EQ(2, dithering->textureIndex) << "OnDisable keeps the index";
    EXPECT_NE(nullptr, dithering->noiseTextures);
}

TEST_F(PostProcessingTest, TheMaterialFactoryCachesByShaderNameUntilDisposedAndNamesAnUnknownShader)
{
    pp::MaterialFactory* factory = pp::NewMaterialFactory();
    ve::Material* first = pp::MaterialFactory_Get(factory, pp::Shaders::kBloom);
    // The second request uses a newly made managed string with the same characters, so a hit shows
    // that the cache compares the text of the name and not the string object.
    EXPECT_EQ(first, pp::MaterialFactory_Get(factory, managed::StringNew(pp::Shaders::kBloom)));
    EXPECT_EQ(pp::kHideAndDontSave, Native(first)->GetHideFlags());
    EXPECT_EQ(std::string(pp::kFactoryMaterialPrefix) + "Bloom", NativeText(ve::Object_get_name(first)));
    // CatchManaged runs the call and hands back the managed exception's class and message for
    // checking. The failed request leaves nothing in the cache: the count of 1 is the bloom
    // material alone.
    const RaisedException raised = CatchManaged([&] { (void)pp::MaterialFactory_Get(factory, "Hidden/Nowhere"); });
    EXPECT_EQ("System.ArgumentException", raised.className);
    EXPECT_NE(std::string::npos, raised.message.find("Hidden/Nowhere")) << raised.message;
    EXPECT_EQ(1, pp::MaterialFactory_Count(factory));
    // Dispose empties the factory without ending its use; a later Get builds a new material. The
    // old pointer is only compared after this and must not be used as a material.
    pp::MaterialFactory_Dispose(factory);
    EXPECT_EQ(0, pp::MaterialFactory_Count(factory));
    EXPECT_NE(first, pp::MaterialFactory_Get(factory, pp::Shaders::kBloom));

    pp::RenderTextureFactory* textures = pp::NewRenderTextureFactory();
    // Releasing null is accepted quietly, while a texture that this factory did not hand out
    // raises an ArgumentException. Neither call changes the count of textures it holds.
    pp::RenderTextureFactory_Release(textures, nullptr);
    auto* stranger = static_cast<ve::RenderTexture*>(managed::ObjectNew(managed::ClassOf<ve::RenderTexture>()));
    const RaisedException released = CatchManaged([&] { pp::RenderTextureFactory_Release(textures, stranger); });
    EXPECT_EQ("System.ArgumentException", released.className);
    EXPECT_EQ(0, pp::RenderTextureFactory_Count(textures));
}

TEST_F(PostProcessingTest, TheFrameCopiesWithEveryModelOffOrWithoutAProfileAndFxaaAloneReadsTheSource)
{
    Camera* camera = nullptr;
    pp::PostProcessingBehaviour* stack = NewStack(pp::NewPostProcessingProfile(), &camera);
    ASSERT_EQ(pp::kComponentCount, stack->m_ComponentCount);
    // These wrappers are made without a native texture behind them. That is enough here because
    // they are passed through to the recorded blits and compared by address.
    auto* source = reinterpret_cast<ve::RenderTexture*>(managed::ObjectNew(managed::ClassOf<ve::RenderTexture>()));
    auto* destination = reinterpret_cast<ve::RenderTexture*>(managed::ObjectNew(managed::ClassOf<ve::RenderTexture>()));

    // Every model off: one plain copy, depth mode 0, no command buffer.
    camera->SetDepthTextureMode(1);
    // The callbacks are called by hand in the order a camera frame uses them: OnPreCull works out
    // which effects are active, and the later steps act on that. The depth mode was set to 1
    // beforehand so that reading 0 afterwards proves it was written.
    pp::PostProcessingBehaviour_OnPreCull(stack);
    pp::PostProcessingBehaviour_OnPreRender(stack);
    pp::PostProcessingBehaviour_OnRenderImage(stack, source, destination);
    EXPECT_EQ(0, camera->GetDepthTextureMode());
    ASSERT_EQ(1u, g_Blits.size());
    EXPECT_EQ(nullptr, g_Blits[0].material);
    EXPECT_EQ(source, g_Blits[0].source);
    EXPECT_EQ(destination, g_Blits[0].destination);
    for (int32_t slot = 0; slot < pp::kCommandBufferSlots; ++slot)
        EXPECT_EQ(nullptr, pp::PostProcessingBehaviour_AttachedBuffer(stack, slot, nullptr));

    // FXAA alone: no uber pass; FXAA draws the source into the destination.
    g_Blits.clear();
    // The model is switched on in the profile the stack already holds. No profile change is needed
    // for this to count, since the next OnPreCull reads the model again.
    pp::PostProcessingModel_set_enabled(stack->profile->antialiasing, true);
    pp::PostProcessingBehaviour_OnPreCull(stack);
    pp::PostProcessingBehaviour_OnRenderImage(stack, source, destination);
    ASSERT_EQ(1u, g_Blits.size());
    // The stack's own factory has to be asked: it returns the cached material the frame drew with,
    // so an equal pointer identifies the pass as FXAA.
    EXPECT_EQ(pp::MaterialFactory_Get(stack->m_MaterialFactory, pp::Shaders::kFxaa), g_Blits[0].material);
    EXPECT_EQ(source, g_Blits[0].source);
    EXPECT_EQ(destination, g_Blits[0].destination);

    // No profile: a copy; the depth mode stays as it was.
    g_Blits.clear();
    stack->profile = nullptr;
    camera->SetDepthTextureMode(1);
    pp::PostProcessingBehaviour_OnPreCull(stack);
    pp::PostProcessingBehaviour_OnRenderImage(stack, source, destination);
    EXPECT_EQ(1, camera->GetDepthTextureMode());
    ASSERT_EQ(1u, g_Blits.size());
    EXPECT_EQ(nullptr, g_Blits[0].material);
}

// FXAA with a colour effect at the full level: one uber pass straight to the destination, in the
// variant that antialiases its source; without FXAA the pass's variant has no fold.
TEST_F(PostProcessingTest, FxaaFoldsIntoTheUberPassByAVariantOfItsOwn)
{
    // In a program of its own: the look's shared white texture, cached by an earlier test of this
    // program, is freed by that test world's reset while the cache still holds it.
    RunInRestartedProcess([&] {
        pp::PostProcessingBehaviour* stack = NewStack(pp::NewPostProcessingProfile());
        auto* source = reinterpret_cast<ve::RenderTexture*>(managed::ObjectNew(managed::ClassOf<ve::RenderTexture>()));
        auto* destination = reinterpret_cast<ve::RenderTexture*>(managed::ObjectNew(managed::ClassOf<ve::RenderTexture>()));
        pp::PostProcessingModel_set_enabled(stack->profile->antialiasing, true);
        pp::PostProcessingModel_set_enabled(stack->profile->vignette, true);
        pp::PostProcessingBehaviour_OnPreCull(stack);
        pp::PostProcessingBehaviour_OnRenderImage(stack, source, destination);
        ve::Material* uber = pp::MaterialFactory_Get(stack->m_MaterialFactory, pp::Shaders::kUber);
        // Vignette and FXAA are both on, yet one blit is expected. A separate FXAA pass would show
        // up as a second record and an intermediate texture as its source.
        ASSERT_EQ(1u, g_Blits.size());
        EXPECT_EQ(uber, g_Blits[0].material);
        EXPECT_EQ(source, g_Blits[0].source);
        EXPECT_EQ(destination, g_Blits[0].destination);
        EXPECT_TRUE(Keyword(uber, pp::Keywords::kFxaaFolded));


        // Without FXAA the same pass runs the variant without the fold.
        g_Blits.clear();
        // For the second frame the active colour space is answered as 1. The double is local to
        // this block, so it covers the frame run just below and is removed when the block ends.
        CallDouble linear("VeltoEngine.QualitySettings::get_activeColorSpace()", reinterpret_cast<const void*>(+[]() -> int32_t { return 1; }));
        // Catching a managed exception here lets the assertion below print its class and message,
        // instead of the test failing without saying what was raised.
        const RaisedException second = CatchManaged([&] {
            pp::PostProcessingModel_set_enabled(stack->profile->antialiasing, false);
            pp::PostProcessingBehaviour_OnPreCull(stack);
            pp::PostProcessingBehaviour_OnRenderImage(stack, source, destination);
        });
        ASSERT_FALSE(second.raised) << second.className << ": " << second.message;
        ASSERT_EQ(1u, g_Blits.size());
        EXPECT_EQ(uber, g_Blits[0].material);
        // Both frames use the same cached uber material, so the keyword from the first frame would
        // still be set if the pass only ever switched it on. This checks that the pass also
        // switches it off.
        EXPECT_FALSE(Keyword(uber, pp::Keywords::kFxaaFolded));
    });
}

TEST_F(PostProcessingTest, TheFrameActsOnModelStateChangesAndStartsOverAfterDisableAndEnable)
{
    Camera* camera = nullptr;
    pp::PostProcessingProfile* first = pp::NewPostProcessingProfile();
    pp::PostProcessingModel_set_enabled(first->vignette, true);
    pp::PostProcessingBehaviour* stack = NewStack(first, &camera);
    const int32_t vignette = 13;  // its place in the component list
    // Ties the literal index to the component it stands for. If the order of the component list
    // changes, the test stops here instead of checking some other effect's state.
    ASSERT_EQ(static_cast<pp::PostProcessingComponentBase*>(stack->m_Vignette), stack->m_Components[vignette]);
    // Enabling the model does not touch the component's state by itself; the state changes in
    // OnPreCull.
    EXPECT_FALSE(stack->m_ComponentStates[vignette]);
    pp::PostProcessingBehaviour_OnPreCull(stack);
    EXPECT_TRUE(stack->m_ComponentStates[vignette]);

    // A profile whose vignette is off: the state follows; one whose grading is on: grading's turns on.
    pp::PostProcessingProfile* second = pp::NewPostProcessingProfile();
    pp::PostProcessingModel_set_enabled(second->colorGrading, true);
    stack->profile = second;
    pp::PostProcessingBehaviour_OnPreCull(stack);
    EXPECT_FALSE(stack->m_ComponentStates[vignette]);
    // Index 10 is colour grading's place in the component list.
    EXPECT_TRUE(stack->m_ComponentStates[10]);
    // The stack remembers the profile of the last frame. Comparing it with the current one is how
    // the next OnPreCull notices a switch.
    EXPECT_EQ(second, stack->m_PreviousProfile);

    // A switch to a profile whose models are enabled disables their components first (chromatic
    // aberration's OnDisable drops its built-in spectrum); its state was already on, so no OnEnable.
    pp::PostProcessingModel_set_enabled(second->chromaticAberration, true);
    pp::PostProcessingBehaviour_OnPreCull(stack);
    const int32_t chroma = 9;
    ASSERT_EQ(static_cast<pp::PostProcessingComponentBase*>(stack->m_ChromaticAberration), stack->m_Components[chroma]);
    EXPECT_TRUE(stack->m_ComponentStates[chroma]);
    ve::Material* uber = NewMaterial();
    // The settings name no spectrum texture, so Prepare creates the built-in one and keeps it in
    // m_SpectrumLut. The test needs it to exist here so that its loss after the profile switch can
    // be seen.
    stack->m_ChromaticAberration->Prepare(uber);
    ASSERT_NE(nullptr, stack->m_ChromaticAberration->m_SpectrumLut);
    // The amount sent to the shader is the default intensity 0.1 scaled by 0.03, that is 0.003.
    EXPECT_NEAR(0.1f * 0.03f, ve::Material_GetFloat(uber, managed::StringNew(pp::Uniforms::kChromaticAmount)), 1e-7f);
    EXPECT_TRUE(Keyword(uber, pp::Keywords::kChromaticAberration));
    pp::PostProcessingProfile* third = pp::NewPostProcessingProfile();
    pp::PostProcessingModel_set_enabled(third->chromaticAberration, true);
    stack->profile = third;
    pp::PostProcessingBehaviour_OnPreCull(stack);
    EXPECT_EQ(nullptr, stack->m_ChromaticAberration->m_SpectrumLut);
    EXPECT_TRUE(stack->m_ComponentStates[chroma]);

    // A non-zero depth mode is set first so that the 0 after OnDisable shows a real reset.
    camera->SetDepthTextureMode(5);
    pp::PostProcessingBehaviour_OnDisable(stack);
    EXPECT_EQ(0, camera->GetDepthTextureMode());
    // Enabling starts with all states off although the current profile still has chromatic
    // aberration enabled. The next OnPreCull would turn that state on again.
    pp::PostProcessingBehaviour_OnEnable(stack);
    for (int32_t i = 0; i < pp::kComponentCount; ++i)
        EXPECT_FALSE(stack->m_ComponentStates[i]) << i;
    for (int32_t slot = 0; slot < pp::kCommandBufferSlots; ++slot)
        EXPECT_EQ(nullptr, pp::PostProcessingBehaviour_AttachedBuffer(stack, slot, nullptr));
}

TEST_F(PostProcessingTest, TheCameraEffectsControlDrivesTwoSettingsByOneAmountAndSwitchesLooks)
{
    pp::PostProcessingProfile* profile = pp::NewPostProcessingProfile();
    pp::PostProcessingBehaviour* stack = NewStack(profile);
    GameObject* holder = NewGameObject("Looks");
    auto* control = AddGameScript<CameraFxControl>("CameraFxControl", holder);
    control->postProcessingBehaviour = stack;
    // The amount is clamped to 0..1 first. The intensity equals it, while the frame blending fits
    // 0.6 * amount * amount: 0.5 gives 0.15, 2 is clamped and gives 0.6, and -1 gives 0.
    const struct
    {
        float amount, intensity, blending;
    } rows[] = {{0.5f, 0.5f, 0.15f}, {2.0f, 1.0f, 0.6f}, {-1.0f, 0.0f, 0.0f}};
    for (const auto& row : rows)
    {
        CameraFxControl_SetEffectAmount(control, row.amount);
        EXPECT_NEAR(row.intensity, profile->chromaticAberration->m_Settings.intensity, 1e-6f) << row.amount;
        EXPECT_NEAR(row.blending, profile->motionBlur->m_Settings.frameBlending, 1e-6f) << row.amount;
        // The amount drives the blending only; the shutter angle keeps its default of 270 whatever
        // the amount is.
        EXPECT_EQ(270.0f, profile->motionBlur->m_Settings.shutterAngle);
    }
    // The service call that names no control reaches the last enabled one.
    GetGameServices().cameraFxControlSetEffectAmount(0.5f);
    EXPECT_NEAR(0.5f, profile->chromaticAberration->m_Settings.intensity, 1e-6f);

    // Two looks, the second with an extra component.
    pp::PostProcessingProfile* alt = pp::NewPostProcessingProfile();
    auto* extra = AddGameScript<RetroPixelEffect>("RetroPixelEffect", holder);
    // Appends one look to the control's list. The component may be null for a look that needs no
    // extra effect, as in the first of the two looks added below.
    auto addPreset = [&](const char* name, pp::PostProcessingProfile* look, ve::Behaviour* component) {
        auto* preset = static_cast<CameraFxPreset*>(managed::ObjectNew(managed::ClassOf<CameraFxPreset>()));
        preset->name = managed::StringNew(name);
        preset->profile = look;
        preset->extraComponent = component;
        managed::ListOf<CameraFxPreset*>(control->presets).Add(preset);
    };
    addPreset("GameLook", profile, nullptr);
    addPreset("AltLook", alt, extra);
    // The name is a new managed string, not the one stored in the preset, so a look is found by
    // its text. Choosing it swaps the stack's profile and enables the look's extra component.
    CameraFxControl_SelectPreset(control, managed::StringNew("AltLook"));
    EXPECT_EQ(alt, stack->profile);
    EXPECT_TRUE(ve::Behaviour_get_enabled(extra));
    CameraFxControl_SelectPreset(control, managed::StringNew("GameLook"));
    EXPECT_EQ(profile, stack->profile);
    EXPECT_FALSE(ve::Behaviour_get_enabled(extra));
    // The extra component is switched on by hand so that the effect of an unknown name can be
    // seen: the profile stays as it was, but the extra components of the looks are still turned
    // off.
    ve::Behaviour_set_enabled(extra, true);
    CameraFxControl_SelectPreset(control, managed::StringNew("NoSuchLook"));
    EXPECT_EQ(profile, stack->profile);
    EXPECT_FALSE(ve::Behaviour_get_enabled(extra));
}

TEST_F(PostProcessingTest, TheRetroEffectClampsItsSettingsAndCopiesWithoutItsShaders)
{
    GameObject* go = NewGameObject("Retro");
    auto* retro = AddGameScript<RetroPixelEffect>("RetroPixelEffect", go);
    EXPECT_EQ((std::vector<int32_t>{320, 180, 128}), (std::vector<int32_t>{retro->horizontalResolution, retro->verticalResolution, retro->colorCount}));
    // The width has a lower bound of 1, the height an upper bound of 2048, and the colour count
    // runs from 2 to 128. The second row's 16 by 9 is within bounds and passes unchanged while its
    // 200 colours become 128.
    const struct
    {
        int32_t width, height, colors;
        int32_t clampedWidth, clampedHeight, clampedColors;
    } rows[] = {{0, 5000, 0, 1, 2048, 2}, {16, 9, 200, 16, 9, 128}, {320, 180, 1, 320, 180, 2}};
    for (const auto& row : rows)
    {
        g_Blits.clear();
        retro->horizontalResolution = row.width;
        retro->verticalResolution = row.height;
        retro->colorCount = row.colors;
        // The clamped numbers are written back into the script's own fields, so the fields are
        // what is checked after the call. With no palette shader registered, the frame must still
        // reach the destination, as a plain copy.
        RetroPixelEffect_OnRenderImage(retro, nullptr, nullptr);
        EXPECT_EQ((std::vector<int32_t>{row.clampedWidth, row.clampedHeight, row.clampedColors}),
                  (std::vector<int32_t>{retro->horizontalResolution, retro->verticalResolution, retro->colorCount}));
        ASSERT_EQ(1u, g_Blits.size()) << "no palette shader: a plain copy";
        EXPECT_EQ(nullptr, g_Blits[0].material);
    }
    // With the palette shaders the material starts on the two-colour one.
    ve::Shader* two = AddShader(std::string(CameraEffectNames::kRetroShaderPrefix) + "2");
    ve::Shader* many = AddShader(std::string(CameraEffectNames::kRetroShaderPrefix) + "128");
    // The frames above found no shaders, and that result does not stick: once the shaders are
    // registered, this call finds them and builds the material.
    ve::Material* material = RetroPixelEffect_GetMaterial(retro);
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(two, ve::Material_get_shader(material));
    // The array is indexed by colour count minus one, so the 128-colour shader is at 127. Slot 5
    // belongs to 6 colours, which was not registered, and a missing shader leaves its slot null.
    EXPECT_EQ(many, retro->shaders->Elements<ve::Shader*>()[127]);
    EXPECT_EQ(nullptr, retro->shaders->Elements<ve::Shader*>()[5]);
}

TEST_F(PostProcessingTest, TheColourLookupAcceptsOnlyStripsWhoseHeightIsTheRootOfTheirWidth)
{
    // Makes a real texture of the given width and height, because the check reads the dimensions
    // from the texture itself.
    auto strip = [&](int width, int height) {
        Texture2D* texture = CreateObjectOfType<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1));
        return Wrap<ve::Texture2D>(texture);
    };
    // A strip holds a cube of n slices side by side, each n by n, so it is n * n wide and n high:
    // 16 * 16 = 256 and 32 * 32 = 1024. A height of 15 breaks this for width 256, and null is
    // refused without an error.
    EXPECT_TRUE(ColorLookupEffect_ValidDimensions(strip(256, 16)));
    EXPECT_TRUE(ColorLookupEffect_ValidDimensions(strip(1024, 32)));
    EXPECT_FALSE(ColorLookupEffect_ValidDimensions(strip(256, 15)));
    EXPECT_FALSE(ColorLookupEffect_ValidDimensions(nullptr));
}

TEST_F(PostProcessingTest, WithoutThreeDimensionalTexturesTheColourLookupCopiesTheImage)
{
    CallDouble caps("VeltoEngine.SystemInfo::Supports3DTextures()", reinterpret_cast<const void*>(&PostSupports3DTextures));
    // Set before the script is added, so that it sees a device without 3D textures from its first
    // callback on.
    g_Post3DTextures = false;
    GameObject* go = NewGameObject("Lookup");
    Camera* camera = CreateObjectOfType<Camera>();
    camera->Reset();
    go->AddComponentInternal(camera);
    auto* lookup = AddGameScript<ColorLookupEffect>("ColorLookupEffect", go);
    EXPECT_EQ(1.0f, lookup->amount);
    lookup->shader = AddShader("Hidden/TestLookup");
    Texture2D* strip = CreateObjectOfType<Texture2D>();
    strip->Reset();
    ASSERT_TRUE(strip->InitTexture(256, 16, kTexFormatRGBA32, 0, 1, 1));
    lookup->lookupTexture = Wrap<ve::Texture2D>(strip);
    // Update creates the material from the shader even without 3D texture support, but does not
    // convert the strip. The material's existence alone is therefore no sign that the lookup can
    // be drawn.
    ColorLookupEffect_Update(lookup);
    ASSERT_NE(nullptr, lookup->material);
    EXPECT_EQ(nullptr, lookup->converted3DLut);
    auto* source = static_cast<ve::RenderTexture*>(managed::ObjectNew(managed::ClassOf<ve::RenderTexture>()));
    // A second frame is drawn to show that the fallback holds from frame to frame: each gives one
    // plain copy from the source.
    for (int frame = 0; frame < 2; ++frame)
        ColorLookupEffect_OnRenderImage(lookup, source, nullptr);
    ASSERT_EQ(2u, g_Blits.size());
    for (const BlitRecord& blit : g_Blits)
    {
        EXPECT_EQ(nullptr, blit.material);
        EXPECT_EQ(source, blit.source);
    }
}

TEST_F(PostProcessingTest, AScriptFiltersStageAndToneMappingFlagComeFromItsOnRenderImageAttributes)
{
    // Each row gives the class, its namespace, the expected stage and the tone-mapping flag. A
    // filter with no attribute has stage 1 and no flag; LdrFilter shows that the flag leaves the
    // stage at 1.
    const struct
    {
        const char* className;
        const char* nameSpace;
        int kind;
        bool toLDR;
    } rows[] = {{"PlainFilter", "EffectsTests", 1, false},
                {"OpaqueFilter", "EffectsTests", 0, false},
                {"AfterScaleFilter", "EffectsTests", 2, false},
                {"LdrFilter", "EffectsTests", 1, true},
                {"PostProcessingBehaviour", "", 1, true}};
    for (const auto& row : rows)
    {
        // An empty namespace marks the game's own script and selects its assembly; the other
        // classes come from the test script assembly.
        managed::Image* image = managed::ImageFromName(std::string(row.nameSpace).empty() ? "Assembly-CSharp.dll" : "EffectsTestScripts.dll");
        managed::Class* klass = managed::ClassFromName(image, row.nameSpace, row.className);
        ASSERT_NE(nullptr, klass) << row.className;
        GameObject* go = NewGameObject(row.className);
        MonoBehaviour* behaviour = AddScript(go, klass);
        EXPECT_TRUE(behaviour->RendersImages()) << row.className;
        EXPECT_EQ(row.kind, behaviour->ImageFilterKind()) << row.className;
        EXPECT_EQ(row.toLDR, behaviour->ImageFilterTransformsToLDR()) << row.className;
    }

    // The camera's call runs the script's Start first (once), then hands it the managed wrappers of
    // its source and destination.
    GameObject* go = NewGameObject("Filtered");
    MonoBehaviour* filter = AddScript(go, managed::ClassFromName(managed::ImageFromName("EffectsTestScripts.dll"), "EffectsTests", "StartingFilter"));
    RenderTexture* source = CreateObjectOfType<RenderTexture>();
    RenderTexture* destination = CreateObjectOfType<RenderTexture>();
    // The call record is shared static state, so it is reset just before the first call to make
    // the count and the order start from nothing.
    effects_tests::FilterCalls() = {};
    filter->RenderImageFilter(source, destination);
    EXPECT_EQ(1, effects_tests::FilterCalls().count);
    EXPECT_EQ(filter->GetInstance(), effects_tests::FilterCalls().self);
    // Asking for the wrapper of the same native texture again returns the existing one, so
    // equality shows that the script got that texture and not a copy.
    EXPECT_EQ(GetOrCreateScriptingWrapper(source), effects_tests::FilterCalls().source);
    EXPECT_EQ(GetOrCreateScriptingWrapper(destination), effects_tests::FilterCalls().destination);
    filter->RenderImageFilter(source, destination);
    // Two filter calls and a single Start in front: Start runs as part of the first call and is
    // not repeated by the second.
    EXPECT_EQ((std::vector<std::string>{"Start", "OnRenderImage", "OnRenderImage"}), effects_tests::FilterCalls().order);
    // The test created these textures itself and deletes them once the last call that uses them is
    // done.
    DeleteEngineObject(source);
    DeleteEngineObject(destination);
}
