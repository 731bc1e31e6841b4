// Camera stacks: how cameras are cut into stacks, which target a stack draws into, the sample
// count of the quality level and the stack's temporaries by built-in type.
#include <gtest/gtest.h>

#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/GameManager.h"

namespace
{
    // Holds one request to the temporary pool. The recording lambda fills it by position, so the
    // member order must match the order used there.
    struct TemporaryRequest
    {
        int width, height, depth, format;
        uint32_t flags;
        int readWrite, samples;
    };
    // These are statics because the service lambdas capture nothing. SetUp resets them, as their
    // values would otherwise carry over from test to test.
    std::vector<TemporaryRequest> s_Requests;
    std::vector<int32_t> s_Released;
    // The ID the pool hands out next. Zero makes the pool fail, and it stays zero until a test or
    // SetUp changes it.
    int32_t s_NextTemporary = 0;
    int32_t s_ActiveTexture = 0;
    // The format and sample count reported for any texture asked about. Tests change these instead
    // of the texture object.
    int s_TargetFormat = 7;
    int s_TargetSamples = 1;

    class CameraStackTest : public CameraFixture
    {
    protected:
        void SetUp() override
        {
            CameraFixture::SetUp();
            s_Requests.clear();
            s_Released.clear();
            // The first temporary of a test is therefore 500 and the second 501, the numbers the
            // tests expect.
            s_NextTemporary = 500;
            s_ActiveTexture = 0;
            s_TargetFormat = 7;
            s_TargetSamples = 1;
            GetCameraServiceLog().screenWidth = 640;
            GetCameraServiceLog().screenHeight = 480;
            CameraServices services = GetCameraServices();
            services.getTemporaryRenderTexture = [](int width, int height, int depth, int format, uint32_t flags, int readWrite, int samples,
                                                    int) -> int32_t {
                s_Requests.push_back({width, height, depth, format, flags, readWrite, samples});
                return s_NextTemporary != 0 ? s_NextTemporary++ : 0;
            };
            services.releaseTemporaryRenderTexture = [](int32_t id) { s_Released.push_back(id); };
            services.getActiveRenderTexture = [] { return s_ActiveTexture; };
            services.getRenderTextureFormat = [](Object&, int& format, int& samples, bool& dynamicScale) {
                format = s_TargetFormat;
                samples = s_TargetSamples;
                dynamicScale = false;
                return true;
            };
            InstallCameraServices(services);

            // The capabilities are global and some tests switch multisampling, so TearDown
            // restores this copy.
            m_SavedCaps = GetGraphicsCaps();
            m_Graphics = CreateObjectOfType<GraphicsSettings>();
            m_Quality = CreateObjectOfType<QualitySettings>();
            m_Quality->Reset();
            // Code that looks up the graphics or quality settings by manager slot now finds these
            // two objects, which the tests can edit.
            SetManagerInSlot(kGraphicsSettingsSlot, m_Graphics);
            SetManagerInSlot(kQualitySettingsSlot, m_Quality);
        }

        void TearDown() override
        {
            // The slots are emptied before the objects are deleted, so that no slot points at a
            // deleted manager.
            SetManagerInSlot(kGraphicsSettingsSlot, nullptr);
            SetManagerInSlot(kQualitySettingsSlot, nullptr);
            DeleteEngineObject(m_Graphics);
            DeleteEngineObject(m_Quality);
            GetGraphicsCaps() = m_SavedCaps;
            CameraFixture::TearDown();
        }

        // Writes to every quality level, so the result doesn't depend on which one is current.
        void SetAntiAliasing(int samples)
        {
            for (QualitySetting& level : m_Quality->GetLevels())
                level.antiAliasing = samples;
        }

        // Returned by reference, so an assignment such as Tier().useHDR = true changes the
        // settings themselves.
        TierGraphicsSettings& Tier() { return m_Graphics->GetTierSettings(GetGraphicsCaps().activeTier); }

        // The target type the stack of these cameras chooses.
        int TargetTypeOf(const std::vector<Camera*>& cameras)
        {
            std::vector<CameraStack> stacks;
            BuildCameraStacks(cameras, stacks);
            EXPECT_EQ(stacks.size(), 1u);
            // EXPECT_EQ doesn't end the function, and ASSERT_EQ can't be used where a value is
            // returned. This check keeps stacks[0] from being read in an empty list.
            if (stacks.empty())
                return -1;
            CameraStackRenderingState state;
            BeginCameraStack(state, stacks[0], false);
            return state.targetType;
        }

        GraphicsCaps m_SavedCaps;
        GraphicsSettings* m_Graphics = nullptr;
        QualitySettings* m_Quality = nullptr;
    };
}

TEST_F(CameraStackTest, CamerasWithOneViewportShareAStackAndANewViewportStartsAnother)
{
    Camera* a = NewCamera("A");
    Camera* b = NewCamera("B");
    Camera* c = NewCamera("C");
    Camera* off = NewCamera("Disabled");
    c->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    off->SetEnabled(false);
    std::vector<CameraStack> stacks;
    // The disabled camera sits between A and B on purpose: it is left out and doesn't split them,
    // so they still count as neighbours.
    BuildCameraStacks({a, off, b, c}, stacks);
    ASSERT_EQ(stacks.size(), 2u);
    EXPECT_EQ(stacks[0].cameras, std::vector<int32_t>({a->GetInstanceID(), b->GetInstanceID()}));
    EXPECT_EQ(stacks[1].cameras, std::vector<int32_t>({c->GetInstanceID()}));
    EXPECT_EQ(stacks[1].key.viewport.width, 0.5f);

    // Only consecutive cameras share: a camera with A's key after C starts a third stack.
    BuildCameraStacks({a, c, b}, stacks);
    // The vector is reused, and a count of 3 rather than 5 shows that building replaces the former
    // contents. An input of disabled cameras then leaves it empty.
    EXPECT_EQ(stacks.size(), 3u);
    BuildCameraStacks({off}, stacks);
    EXPECT_TRUE(stacks.empty());
}

TEST_F(CameraStackTest, AForwardStackDrawsToTheBackBufferUnlessTheTierTurnsHDROn)
{
    Camera* camera = NewCamera("Main");
    camera->SetAllowHDR(false);
    EXPECT_EQ(TargetTypeOf({camera}), kStackTargetBackBuffer);

    camera->SetAllowHDR(true);
    Tier().useHDR = false;
    EXPECT_EQ(TargetTypeOf({camera}), kStackTargetBackBuffer) << "the tier keeps HDR off";
    Tier().useHDR = true;
    // HDR needs the consent of both the camera and the tier; the two checks above each withhold
    // one of them.
    EXPECT_EQ(TargetTypeOf({camera}), kStackTargetIntermediate);

    // A target texture that holds HDR itself is drawn into directly; a low-range one is not.
    RenderTextureDouble* texture = CreateObjectOfType<RenderTextureDouble>();
    camera->SetTargetTexture(texture->GetInstanceID());
    // The texture object stays the same. What changes is the format the service reports: 2 counts
    // as holding HDR here and 0 doesn't.
    s_TargetFormat = 2;
    EXPECT_EQ(TargetTypeOf({camera}), kStackTargetOwn);
    s_TargetFormat = 0;
    EXPECT_EQ(TargetTypeOf({camera}), kStackTargetIntermediate);
    camera->SetAllowHDR(false);
    // With HDR off for the camera, the low-range texture is good enough and no intermediate is
    // needed.
    EXPECT_EQ(TargetTypeOf({camera}), kStackTargetOwn);
}

TEST_F(CameraStackTest, TargetTypesFollowTheStackFlags)
{
    struct Case
    {
        int32_t targetTexture;
        int explicitColors, samples;
        bool intermediate, hdr, deferred, dynamicResolution;
        int expected;
    };
    // Explicit colour buffers win over intermediateNeeded in the fifth row, but not over deferred
    // in the sixth. The last three rows show that deferred leaves a target texture only when it is
    // multisampled: 4 samples give an intermediate, 1 sample gives the texture itself.
    const Case cases[] = {
        {0, 0, 1, false, false, false, false, kStackTargetBackBuffer},
        {0, 0, 1, true, false, false, false, kStackTargetIntermediate},
        {0, 0, 1, false, false, true, false, kStackTargetIntermediate},
        {0, 0, 1, false, false, false, true, kStackTargetIntermediate},
        {0, 1, 1, true, false, false, false, kStackTargetOwn},          // explicit buffers of a forward stack
        {0, 1, 1, false, false, true, false, kStackTargetIntermediate},  // ... not of a deferred one
        {77, 0, 4, false, false, true, false, kStackTargetIntermediate}, // deferred into a 4-sample texture
        {77, 0, 4, false, false, false, false, kStackTargetOwn},         // forward into it
        {77, 0, 1, false, false, true, false, kStackTargetOwn},
    };
    RenderTextureDouble* texture = CreateObjectOfType<RenderTextureDouble>();
    for (const Case& c : cases)
    {
        // Made anew for each row so that no flag is carried over from the one before.
        CameraStackRenderingState state;
        // The 77 in the table merely means that there is a target texture; the real object's ID
        // replaces it.
        state.key.targetTexture = c.targetTexture != 0 ? texture->GetInstanceID() : 0;
        state.key.explicitColorCount = c.explicitColors;
        state.intermediateNeeded = c.intermediate;
        state.hdr = c.hdr;
        state.deferred = c.deferred;
        state.dynamicResolution = c.dynamicResolution;
        s_TargetSamples = c.samples;
        EXPECT_EQ(ChooseCameraStackTargetType(state), c.expected)
            << "texture " << c.targetTexture << " colours " << c.explicitColors << " samples " << c.samples << " deferred " << c.deferred;
    }
}

TEST_F(CameraStackTest, QualityAntiAliasingGivesTheSampleCountAndSwitchesMSAA)
{
    Camera* camera = NewCamera("Main");
    camera->SetAllowMSAA(true);
    GetGraphicsCaps().hasRenderTextureMultisampling = true;
    struct Case
    {
        int antiAliasing, samples;
        bool msaa;
    };
    // A setting of 16 is limited to 8 samples and 0 is raised to 1. The stack is marked as MSAA
    // when more than one sample results.
    for (const Case& c : {Case{16, 8, true}, Case{4, 4, true}, Case{1, 1, false}, Case{0, 1, false}})
    {
        SetAntiAliasing(c.antiAliasing);
        EXPECT_EQ(GetQualityMSAASamples(), c.samples) << c.antiAliasing;
        std::vector<CameraStack> stacks;
        BuildCameraStacks({camera}, stacks);
        ASSERT_EQ(stacks.size(), 1u);
        EXPECT_EQ(stacks[0].msaa, c.msaa) << c.antiAliasing;
    }
    GetGraphicsCaps().hasRenderTextureMultisampling = false;
    SetAntiAliasing(8);
    EXPECT_EQ(GetQualityMSAASamples(), 1) << "without multisampled render textures";
}

TEST_F(CameraStackTest, BuiltinTemporariesComeFromThePoolOncePerTypeAndGoBackTogether)
{
    Camera* camera = NewCamera("Main");
    CameraStackRenderingState state;
    state.currentCamera = camera;

    // Type 1 is the active render texture, nothing is made.
    s_ActiveTexture = 42;
    // The active texture is returned as it is: the size and format arguments have no effect, and
    // the pool is not asked.
    EXPECT_EQ(GetTemporaryBuiltinRenderTexture(state, 1, 64, 64, 2, 7, 0, 1, 0, 4), 42);
    EXPECT_TRUE(s_Requests.empty());

    EXPECT_EQ(GetTemporaryBuiltinRenderTexture(state, 3, 64, 32, 2, 7, 0, 1, 0, 4), 500);
    // A second request of the same type is served from the state's slot, which is why the pool has
    // seen one request.
    EXPECT_EQ(GetTemporaryBuiltinRenderTexture(state, 3, 64, 32, 2, 7, 0, 1, 0, 4), 500) << "the slot keeps it";
    ASSERT_EQ(s_Requests.size(), 1u);
    EXPECT_EQ(s_Requests[0].width, 64);
    EXPECT_EQ(s_Requests[0].height, 32);
    EXPECT_EQ(s_Requests[0].readWrite, 1);
    EXPECT_EQ(s_Requests[0].samples, 4) << "the camera allows MSAA for the type";
    state.dynamicResolution = true;
    // Type 19 still has a slot, whereas 20 and -1 are refused below.
    EXPECT_EQ(GetTemporaryBuiltinRenderTexture(state, 19, 8, 8, 0, 7, 0, 5, 0, 1), 501);
    EXPECT_EQ(s_Requests.back().flags, 0x40u) << "dynamic resolution asks for a scalable texture";
    EXPECT_EQ(s_Requests.back().readWrite, 0) << "any mode but linear is sRGB";

    // Command buffers hand in any type: one outside the slots answers none and says which.
    {
        GfxLogCapture log;
        EXPECT_EQ(GetTemporaryBuiltinRenderTexture(state, 20, 8, 8, 0, 7, 0, 1, 0, 1), 0);
        EXPECT_EQ(GetTemporaryBuiltinRenderTexture(state, -1, 8, 8, 0, 7, 0, 1, 0, 1), 0);
        EXPECT_TRUE(log.Contains("Invalid built-in render texture type 20")) << log.Text();
        EXPECT_TRUE(log.Contains("Invalid built-in render texture type -1")) << log.Text();
    }
    // The two refused types never reached the pool; the requests are still those for types 3 and
    // 19.
    EXPECT_EQ(s_Requests.size(), 2u);

    s_NextTemporary = 0;
    {
        GfxLogCapture log;
        // A failing pool gives 0 to the caller along with an error that names type, size and
        // formats.
        EXPECT_EQ(GetTemporaryBuiltinRenderTexture(state, 5, 16, 8, 2, 9, 0, 1, 0, 1), 0);
        EXPECT_TRUE(log.Contains("Failed to create temporary builtin render texture (type 5 size 16x8 color format 9 depth format 2)")) << log.Text();
    }

    ReleaseCameraStackTemporaries(state);
    // Neither 42, which was borrowed from the active texture, nor the failed type 5, whose slot
    // holds 0, is given back to the pool.
    EXPECT_EQ(s_Released, std::vector<int32_t>({500, 501}));
    // Cleared slots matter because a slot that kept its ID would hand out a texture that had
    // already been returned.
    for (int32_t slot : state.builtinTemporaries)
        EXPECT_EQ(slot, 0);
}

TEST_F(CameraStackTest, AnIntermediateStackMakesItsTextureOnFirstUseAndTheLastCameraWritesTheFinalTarget)
{
    Camera* first = NewCamera("First");
    Camera* last = NewCamera("Last");
    first->SetAllowHDR(true);
    Tier().useHDR = true;
    std::vector<CameraStack> stacks;
    BuildCameraStacks({first, last}, stacks);
    ASSERT_EQ(stacks.size(), 1u);
    CameraStackRenderingState state;
    BeginCameraStack(state, stacks[0], false);
    ASSERT_EQ(state.targetType, kStackTargetIntermediate);
    EXPECT_EQ(state.firstCamera, first);
    EXPECT_EQ(state.lastCamera, last);

    // The target queries answer for the current camera, so it has to be set before each group of
    // checks.
    state.currentCamera = first;
    EXPECT_EQ(GetCurrentStackTarget(state), 500);
    EXPECT_EQ(GetCurrentStackTarget(state), 500);
    ASSERT_EQ(s_Requests.size(), 1u);
    EXPECT_EQ(s_Requests[0].width, -1) << "the camera target's size";
    EXPECT_FALSE(IsLastCameraOfStack(state));
    // The first camera writes into the shared texture, so that the last one can read the picture
    // from it: source 500, destination 0.
    EXPECT_EQ(GetStackDestinationTarget(state), 500);
    state.currentCamera = last;
    EXPECT_TRUE(IsLastCameraOfStack(state));
    EXPECT_EQ(GetStackSourceTarget(state), 500);
    EXPECT_EQ(GetStackDestinationTarget(state), 0) << "the last camera resolves to the screen";
    EXPECT_EQ(GetStackFinalTarget(state), 0);

    {
        GfxLogCapture log;
        // A type outside the known ones is reported and answered with 0.
        state.targetType = 9;
        EXPECT_EQ(GetStackSourceTarget(state), 0);
        EXPECT_TRUE(log.Contains("Unknown camera stack stereo target type: 9.")) << log.Text();
    }
    ReleaseCameraStackTemporaries(state);
    // The texture is returned although targetType now holds 9, so the release doesn't go by the
    // target type.
    EXPECT_EQ(s_Released, std::vector<int32_t>({500}));
}

TEST_F(CameraStackTest, AStandaloneRenderStackRestoresTheRenderManagersCameraAndState)
{
    Camera* outer = NewCamera("Outer");
    Camera* standalone = NewCamera("Standalone");
    CameraStackRenderingState outerState;
    GetRenderManager()->SetCurrentCamera(outer, &outerState);
    {
        // The constructor makes the standalone camera and a stack state of its own current. The
        // end of the block runs the destructor, on which the checks after it depend.
        SingleCameraStackScope scope(*standalone);
        EXPECT_EQ(GetRenderManager()->GetCurrentCamera(), standalone);
        CameraStackRenderingState* inner = GetRenderManager()->GetCurrentStackState();
        ASSERT_NE(inner, nullptr);
        EXPECT_NE(inner, &outerState);
        EXPECT_TRUE(inner->singleCamera);
        EXPECT_EQ(inner->lastCamera, standalone);
        EXPECT_EQ(inner->targetType, kStackTargetBackBuffer);
        EXPECT_EQ(standalone->GetCurrentTargetTexture(), 0);
        // Taken inside the scope and not released by hand, so its return to the pool has to come
        // from the scope's end.
        EXPECT_EQ(GetTemporaryBuiltinRenderTexture(*inner, 4, 8, 8, 2, 7, 0, 1, 0, 1), 500);
    }
    EXPECT_EQ(s_Released, std::vector<int32_t>({500}));
    EXPECT_EQ(GetRenderManager()->GetCurrentCamera(), outer);
    // Compares addresses: the manager must point at the outer state again, not at a copy, or
    // changes made there later would be lost.
    EXPECT_EQ(GetRenderManager()->GetCurrentStackState(), &outerState);
}
