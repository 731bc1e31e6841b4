// The depth, temporal and debug components over a recording device, with the device's answers
// (motion vectors, render targets, compute, device type) and the scene's fog as doubles: when each
// is active, the camera flags and events it asks for, the temporal state it keeps and drops.
#include <memory>
#include <string>
#include <vector>

#include "GameScripts/Effects/Post/DepthTemporalComponents.h"
#include "GameScripts/Effects/Post/PostProcessingBehaviour.h"
#include "GameScripts/Effects/Tests/EffectsTestSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Objects/GameObject.h"

namespace ve = VeltoEngine;
namespace pp = PostProcessing;

namespace
{
    // What the doubles below answer. They are plain functions without an object to hold state, so
    // the answers are a global that a test changes between checks. The defaults are those of a
    // device that can do everything asked here, in a scene without fog.
    struct DeviceAnswers
    {
        bool motionVectors = true;
        // Only the number matters to the tests: with an open shutter, motion blur runs on 11 and
        // not on 8.
        int32_t deviceType = 11;
        int32_t renderTargets = 4;
        bool compute = true;
        bool fog = false;
    } g_Answers;
    // The yes-or-no answers are given as a 32-bit 1 or 0, not as a C++ bool.
    int32_t AnswerMotionVectors() { return g_Answers.motionVectors ? 1 : 0; }
    int32_t AnswerDeviceType() { return g_Answers.deviceType; }
    int32_t AnswerRenderTargets() { return g_Answers.renderTargets; }
    int32_t AnswerCompute() { return g_Answers.compute ? 1 : 0; }
    int32_t AnswerFog() { return g_Answers.fog ? 1 : 0; }
    // Every format counts as supported, so a component that checks its formats is never turned off
    // by them here.
    int32_t AnswerFormat(int32_t) { return 1; }

    // Gives each test a context with just a profile and a forward camera. Components are built one
    // at a time on it and asked directly, so no frame has to be rendered.
    class PostDepthComponentsTest : public EffectsWorldTest
    {
    protected:
        void SetUp() override
        {
            EffectsWorldTest::SetUp();
            SetRealGfxDevice(&device);
            // The answers are global and would otherwise carry over from the test before.
            g_Answers = DeviceAnswers();
            // Each call is named by its full managed signature, parameter types included.
            const std::pair<const char*, const void*> answers[] = {
                {"VeltoEngine.SystemInfo::SupportsMotionVectors()", reinterpret_cast<const void*>(&AnswerMotionVectors)},
                {"VeltoEngine.SystemInfo::GetGraphicsDeviceType()", reinterpret_cast<const void*>(&AnswerDeviceType)},
                {"VeltoEngine.SystemInfo::SupportedRenderTargetCount()", reinterpret_cast<const void*>(&AnswerRenderTargets)},
                {"VeltoEngine.SystemInfo::SupportsComputeShaders()", reinterpret_cast<const void*>(&AnswerCompute)},
                {"VeltoEngine.SystemInfo::HasRenderTextureNative(VeltoEngine.RenderTextureFormat)", reinterpret_cast<const void*>(&AnswerFormat)},
                {"VeltoEngine.RenderSettings::get_fog()", reinterpret_cast<const void*>(&AnswerFog)},
            };
            // The doubles are held by the fixture, so they stay in place for the whole test and
            // not just for this loop.
            for (const auto& [name, function] : answers)
                doubles.push_back(std::make_unique<CallDouble>(name, function));
            context = pp::NewPostProcessingContext();
            context->profile = pp::NewPostProcessingProfile();
            GameObject* go = NewGameObject("Main Camera");
            camera = CreateObjectOfType<Camera>();
            camera->Reset();
            go->AddComponentInternal(camera);
            context->camera = Wrap<ve::Camera>(camera);
        }
        void TearDown() override
        {
            // The doubles go first. The device is a member of the fixture, so it must be
            // unregistered before the fixture is destroyed, or the engine would keep a dangling
            // pointer.
            doubles.clear();
            SetRealGfxDevice(nullptr);
            EffectsWorldTest::TearDown();
        }

        // Allocates a component and ties it to its model and the shared context. OnEnable is not
        // called; a test that depends on it does so itself. Since the context is shared,
        // interrupting it concerns each component built on it.
        template <class T, class M>
        T* NewComponent(M* model)
        {
            T* component = static_cast<T*>(managed::ObjectNew(managed::ClassOf<T>()));
            component->Init(context, model);
            return component;
        }
        // The models belong to this profile and are the same objects the components hold, so a
        // change to a setting shows in the next call.
        pp::PostProcessingProfile* Profile() { return context->profile; }

        TestGfxDevice device{8};
        std::vector<std::unique_ptr<CallDouble>> doubles;
        pp::PostProcessingContext* context = nullptr;
        Camera* camera = nullptr;
    };
}

// The camera renders depth and motion vectors (flags 5) only for the shutter's reconstruction: frame
// blending alone reads neither, and a depth pass of the whole scene each frame for it would be drawn
// for nothing.
TEST_F(PostDepthComponentsTest, MotionBlurRunsForFrameBlendingAloneButNeedsMotionVectorsForItsShutter)
{
    auto* blur = NewComponent<pp::MotionBlurComponent>(Profile()->motionBlur);
    pp::MotionBlurModel* model = Profile()->motionBlur;
    model->m_Enabled = true;
    struct Case { float shutter, blending; bool vectors; int32_t device; bool active; int32_t flags; };
    // An open shutter (270) needs motion vectors and a device other than 8, and blending does not
    // make up for a missing one: the last case has both effects on and is still off. With the
    // shutter at 0, blending runs without vectors. The flags follow the shutter alone, so the
    // first case asks for 5 (depth 1 plus motion vectors 4) although it is inactive.
    for (const Case& c : {Case{270, 0, false, 11, false, 5}, Case{270, 0, true, 11, true, 5}, Case{0, 0.5f, false, 11, true, 0},
                          Case{0, 0.5f, true, 11, true, 0}, Case{270, 0.5f, true, 11, true, 5}, Case{270, 0.5f, true, 8, false, 5}})
    {
        model->m_Settings.shutterAngle = c.shutter;
        model->m_Settings.frameBlending = c.blending;
        g_Answers.motionVectors = c.vectors;
        g_Answers.deviceType = c.device;
        EXPECT_EQ(c.active, blur->active()) << c.shutter << " " << c.blending << " " << c.vectors << " " << c.device;
        EXPECT_EQ(c.flags, blur->GetCameraFlags()) << c.shutter << " " << c.blending;
    }
    EXPECT_EQ(18, blur->GetCameraEvent());
    pp::PostProcessingContext_Interrupt(context);
    EXPECT_FALSE(blur->active());
}

// Three steps of losing state: the first frame only clears its flag, OnDisable empties the
// filter's frames but keeps the filter, and ResetHistory drops the filter too.
TEST_F(PostDepthComponentsTest, MotionBlurRecordsNothingInItsFirstFrameAndResetDropsTheRecordedFrames)
{
    auto* blur = NewComponent<pp::MotionBlurComponent>(Profile()->motionBlur);
    Profile()->motionBlur->m_Settings.frameBlending = 0.5f;
    // Puts the component at its first frame, the state the recording below starts from.
    blur->OnEnable();
    auto* buffer = static_cast<ve::Rendering::CommandBuffer*>(managed::ObjectNew(managed::ClassOf<ve::Rendering::CommandBuffer>()));
    // The allocation alone runs no constructor, so it is called here; Dispose further down is its
    // counterpart.
    ve::Rendering::CommandBuffer_ctor(buffer);
    blur->PopulateCommandBuffer(buffer);  // no material is asked for: the shaders are not even findable here
    EXPECT_FALSE(blur->m_FirstFrame);
    EXPECT_EQ(nullptr, blur->m_FrameBlendingFilter);
    ve::Rendering::CommandBuffer_Dispose(buffer);

    // The first frame made no filter, so one is put in by hand for OnDisable to work on.
    blur->m_FrameBlendingFilter = pp::NewFrameBlendingFilter();
    // A mark in one recorded frame: it reads 0 again once the frames are released.
    blur->m_FrameBlendingFilter->m_Times[1] = 0.5f;
    blur->OnDisable();  // releases the frames, keeps the filter
    ASSERT_NE(nullptr, blur->m_FrameBlendingFilter);
    EXPECT_EQ(0.0f, blur->m_FrameBlendingFilter->m_Times[1]);
    blur->ResetHistory();
    EXPECT_EQ(nullptr, blur->m_FrameBlendingFilter);
}

// Each requirement is taken away alone while the others hold, so each refusal has one cause.
TEST_F(PostDepthComponentsTest, TemporalAntialiasingNeedsItsMethodAndTwoTargetsAndRestartsItsSequenceOnDisable)
{
    auto* taa = NewComponent<pp::TaaComponent>(Profile()->antialiasing);
    pp::AntialiasingModel* model = Profile()->antialiasing;
    model->m_Enabled = true;
    EXPECT_FALSE(taa->active());  // method 0 is FXAA
    model->m_Settings.method = 1;
    EXPECT_TRUE(taa->active());
    g_Answers.renderTargets = 1;
    EXPECT_FALSE(taa->active());
    // The target count is restored first, which leaves the motion vectors as the only thing
    // missing.
    g_Answers.renderTargets = 4;
    g_Answers.motionVectors = false;
    EXPECT_FALSE(taa->active());
    // The flags are the same while the component is inactive: depth and motion vectors, 1 + 4.
    EXPECT_EQ(5, taa->GetCameraFlags());

    // The sequence starts at (0, 0), advances by one per frame and starts over after OnDisable.
    const ve::Vector2 first = taa->GenerateRandomOffset();
    EXPECT_EQ(0.0f, first.x);
    EXPECT_EQ(0.0f, first.y);
    // The second draw is for index 1, whose digits mirrored behind the point give 1/2 in base 2
    // and 1/3 in base 3. The thirds are not exact in binary, hence the tolerant comparison.
    const ve::Vector2 second = taa->GenerateRandomOffset();
    EXPECT_FLOAT_EQ(0.5f, second.x);
    EXPECT_FLOAT_EQ(1.0f / 3.0f, second.y);
    // Set to the opposite first, so the true read below can only come from OnDisable.
    taa->resetHistory = false;
    taa->OnDisable();
    // Two draws had moved the index on; at 0 the next one would be (0, 0) again.
    EXPECT_EQ(0, taa->m_SampleIndex);
    EXPECT_TRUE(taa->resetHistory);
    EXPECT_EQ(nullptr, taa->m_HistoryTexture);
}

TEST_F(PostDepthComponentsTest, AmbientOcclusionAsksForTheTexturesOfItsSourceAndRecordsAtTwelveOnAForwardCamera)
{
    auto* occlusion = NewComponent<pp::AmbientOcclusionComponent>(Profile()->ambientOcclusion);
    pp::AmbientOcclusionModel* model = Profile()->ambientOcclusion;
    model->m_Enabled = true;
    EXPECT_TRUE(occlusion->active());
    // Zero intensity turns the effect off although the model is enabled. It stays 0 for the rest
    // of the test, as the flags and the event are answered whether or not the component is active.
    model->m_Settings.intensity = 0.0f;
    EXPECT_FALSE(occlusion->active());
    // A forward camera: depth and normals, or depth as well in high precision.
    EXPECT_EQ(2, occlusion->GetCameraFlags());
    // High precision adds the depth texture (1) to depth with normals (2), which makes 3.
    model->m_Settings.highPrecision = true;
    EXPECT_EQ(3, occlusion->GetCameraFlags());
    // Ambient-only needs the G-buffer: a forward camera stays at event 12, so does debug mode 4.
    model->m_Settings.ambientOnly = true;
    // The setting alone is not enough: support also depends on the camera, so the event does not
    // move.
    EXPECT_FALSE(occlusion->ambientOnlySupported());
    EXPECT_EQ(12, occlusion->GetCameraEvent());
    Profile()->debugViews->m_Settings.mode = pp::DebugMode::kAmbientOcclusion;
    EXPECT_EQ(12, occlusion->GetCameraEvent());
}

// Both models are enabled, so that flag is not what keeps the effects off.
TEST_F(PostDepthComponentsTest, TheGBufferEffectsStayOffOnAForwardCameraAndFogAlsoWithoutSceneFog)
{
    auto* reflections = NewComponent<pp::ScreenSpaceReflectionComponent>(Profile()->screenSpaceReflection);
    auto* fog = NewComponent<pp::FogComponent>(Profile()->fog);
    Profile()->screenSpaceReflection->m_Enabled = true;
    Profile()->fog->m_Enabled = true;
    // Scene fog is reported as on, so the missing G-buffer is the one reason left for the fog
    // component to be inactive.
    g_Answers.fog = true;
    // The checks below mean something only on a camera without a G-buffer, so the test ends here
    // if it has one.
    ASSERT_FALSE(pp::PostProcessingContext_get_isGBufferAvailable(context));
    EXPECT_FALSE(reflections->active());
    EXPECT_FALSE(fog->active());
    // Inactive components still answer what they would ask for: both want depth alone, at
    // different events.
    EXPECT_EQ(1, reflections->GetCameraFlags());
    EXPECT_EQ(9, reflections->GetCameraEvent());
    EXPECT_EQ(1, fog->GetCameraFlags());
    EXPECT_EQ(13, fog->GetCameraEvent());
}

TEST_F(PostDepthComponentsTest, DebugViewsDrawOnlyTheCameraTextureModesWhateverTheEnabledFlag)
{
    auto* views = NewComponent<pp::BuiltinDebugViewsComponent>(Profile()->debugViews);
    pp::BuiltinDebugViewsModel* model = Profile()->debugViews;
    // The model is never enabled in this test, so the modes that are active below are so without
    // the flag.
    ASSERT_FALSE(model->m_Enabled);
    struct Case { int32_t mode; bool active; int32_t flags, event; bool interrupts; };
    // Modes 1 to 3 show a camera texture and ask for just that one: depth (1), depth with normals
    // (2), or depth and motion vectors (5), the last at the later event 18. The others ask for no
    // texture and fall back to event 12. Interrupting is separate from drawing: mode 10 draws
    // nothing through this component and still interrupts.
    for (const Case& c : {Case{1, true, 1, 12, true}, Case{2, true, 2, 12, true}, Case{3, true, 5, 18, true}, Case{5, false, 0, 12, false},
                          Case{7, false, 0, 12, false}, Case{8, false, 0, 12, false}, Case{9, false, 0, 12, false}, Case{10, false, 0, 12, true}})
    {
        model->m_Settings.mode = c.mode;
        EXPECT_EQ(c.active, views->active()) << c.mode;
        EXPECT_EQ(c.flags, views->GetCameraFlags()) << c.mode;
        EXPECT_EQ(c.event, views->GetCameraEvent()) << c.mode;
        // This is asked of the model, not of the component, and needs no context.
        EXPECT_EQ(c.interrupts, pp::BuiltinDebugViewsModel_get_willInterrupt(model)) << c.mode;
    }
}

// The format double says yes to every format, so compute support is the only device answer that
// changes here.
TEST_F(PostDepthComponentsTest, EyeAdaptationAndDepthOfFieldNeedComputeAndHalfFloatTargets)
{
    auto* eye = NewComponent<pp::EyeAdaptationComponent>(Profile()->eyeAdaptation);
    auto* dof = NewComponent<pp::DepthOfFieldComponent>(Profile()->depthOfField);
    Profile()->eyeAdaptation->m_Enabled = true;
    Profile()->depthOfField->m_Enabled = true;
    EXPECT_TRUE(eye->active());
    EXPECT_TRUE(dof->active());
    // Eye adaptation reads no camera texture, while depth of field needs depth.
    EXPECT_EQ(0, eye->GetCameraFlags());
    EXPECT_EQ(1, dof->GetCameraFlags());
    // The model stays enabled, so the device's answer alone turns eye adaptation off.
    g_Answers.compute = false;
    EXPECT_FALSE(eye->active());
    // Reset and enable start over from a first frame.
    eye->m_FirstFrame = false;
    // The flag was lowered just before, so the reset is what raises it.
    eye->ResetHistory();
    EXPECT_TRUE(eye->m_FirstFrame);
    pp::PostProcessingContext_Interrupt(context);
    EXPECT_FALSE(dof->active());
}

// One call on the whole behaviour has to reach three components, each of which keeps its history
// in a different form: a flag, a filter object and a first-frame mark.
TEST_F(PostDepthComponentsTest, TheFramesTemporalResetReachesTaaMotionBlurAndEyeAdaptation)
{
    // The behaviour gets an object with a camera of its own, apart from the fixture's camera.
    GameObject* go = NewGameObject("Stack Camera");
    Camera* stackCamera = CreateObjectOfType<Camera>();
    stackCamera->Reset();
    go->AddComponentInternal(stackCamera);
    // The behaviour's components are there as soon as the script is added; no frame is stepped
    // before they are used.
    auto* stack = AddGameScript<pp::PostProcessingBehaviour>("PostProcessingBehaviour", go);
    stack->profile = Profile();
    // All three are first put in the state of a running effect, the opposite of what the reset
    // leaves, so none of the checks can pass without it.
    stack->m_Taa->resetHistory = false;
    stack->m_MotionBlur->m_FrameBlendingFilter = pp::NewFrameBlendingFilter();
    stack->m_EyeAdaptation->m_FirstFrame = false;
    pp::PostProcessingBehaviour_ResetTemporalEffects(stack);
    EXPECT_TRUE(stack->m_Taa->resetHistory);
    EXPECT_EQ(nullptr, stack->m_MotionBlur->m_FrameBlendingFilter);
    EXPECT_TRUE(stack->m_EyeAdaptation->m_FirstFrame);
}
