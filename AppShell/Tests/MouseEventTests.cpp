// Mouse messages to scene objects in the player started as main starts it (headless, on Mesa, on the
// sample without its second scene): each frame the player loop's mouse step hit-tests the mouse
// position across all cameras and sends the press, release, click, drag, enter, over and exit
// messages to the game objects under it. The scenes are built by the tests through the managed API:
// cameras of the tests' own away from the sample (whose camera is switched off), and game objects with
// box colliders and a recording script. The mouse button comes through the shell's input delivery;
// the position, which this platform has only under a finger, is set on the input manager. The engine
// starts once per process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "AppShell/InputDelivery.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/SendMouseEventsApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Misc/Settings/BuildSettings.h"

namespace ve = VeltoEngine;

namespace
{
    WiredPlayer* s_MouseEventPlayer = nullptr;
    ::testing::Environment* const s_MouseEventEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, s_MouseEventPlayer));

    // "<game object> <message>" for every mouse message a recorder received, in order.
    std::vector<std::string> g_Messages;
    using Messages = std::vector<std::string>;

    std::string MouseEventText(managed::String* string)
    {
        char* text = managed::StringToUtf8(string);
        std::string result = text != nullptr ? text : "";
        managed::FreeText(text);
        return result;
    }

    constexpr const char* kMouseMessages[] = {"OnMouseDown", "OnMouseDrag", "OnMouseUp", "OnMouseUpAsButton", "OnMouseEnter", "OnMouseOver", "OnMouseExit"};
    template <int I>
    void Record(ve::MonoBehaviour* self)
    {
        g_Messages.push_back(MouseEventText(ve::Object_get_name(ve::Component_get_gameObject(self))) + " " + kMouseMessages[I]);
    }
    template <int... I>
    void DeclareReceivers(managed::ClassBuilder<void>& recorder, std::integer_sequence<int, I...>)
    {
        (recorder.InstanceMethod<&Record<I>>(kMouseMessages[I], managed::kMethodPrivate), ...);
    }
    managed::Class* g_Recorder = nullptr;
    void DeclareRecorder(managed::Image* image)
    {
        auto recorder = managed::DeclareDerivedClass(image, "MouseTests", "Recorder", managed::ClassOf<ve::MonoBehaviour>());
        DeclareReceivers(recorder, std::make_integer_sequence<int, 7>{});
        g_Recorder = recorder.Get();
    }

    managed::Object* BoxColliderType()
    {
        managed::Class* box = managed::ClassFromName(managed::ImageFromName("VeltoEngine.PhysicsModule.dll"), "VeltoEngine", "BoxCollider");
        return box != nullptr ? managed::ClassGetSystemType(box) : nullptr;
    }

    void RunMouseFrame() { s_MouseEventPlayer->Controller().DisplayLink()->Fire(); }

    // The scene of one test: the tests' cameras and targets, destroyed afterwards; the sample's
    // camera off meanwhile, so that the cameras are the test's own.
    class MouseEventTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            if (g_Recorder == nullptr)
                managed::RegisterImageContents("MouseEventTests.dll", &DeclareRecorder);
        }
        void SetUp() override
        {
            ASSERT_NE(nullptr, s_MouseEventPlayer);
            ASSERT_NE(nullptr, g_Recorder);
            ASSERT_NE(nullptr, BoxColliderType());
            ve::GameObject* sampleCamera = ve::GameObject_Find(managed::StringNew("Main Camera"));
            ASSERT_NE(nullptr, sampleCamera);
            m_SampleCamera = ve::GameObject_GetComponent<ve::Camera>(sampleCamera);
            ASSERT_NE(nullptr, m_SampleCamera);
            ve::Behaviour_set_enabled(m_SampleCamera, false);
            Release(false);
            Hover(ve::Vector3{-1000, -1000, 0});
            RunMouseFrame();
            g_Messages.clear();
        }
        void TearDown() override
        {
            for (ve::Object* object : m_Made)
                if (ve::Object_op_Implicit(object))
                    ve::Object_DestroyImmediate(object);
            m_Made.clear();
            Release(false);
            Hover(ve::Vector3{-1000, -1000, 0});
            RunMouseFrame();
            ve::Behaviour_set_enabled(m_SampleCamera, true);
            g_Messages.clear();
        }

        // A camera at the place looking along +Z, of that depth and clear flags, rendering every layer.
        ve::Camera* MakeCamera(const char* name, ve::Vector3 position, float depth, int32_t clearFlags)
        {
            ve::GameObject* go = Made(ve::GameObject_New(managed::StringNew(name)));
            ve::Transform_set_position(ve::GameObject_get_transform(go), position);
            auto* camera = static_cast<ve::Camera*>(ve::GameObject_AddComponent(go, ve::TypeOf<ve::Camera>()));
            EXPECT_NE(nullptr, camera);
            // The render manager orders its cameras by depth as they are enabled.
            ve::Behaviour_set_enabled(camera, false);
            static_cast<::Camera*>(camera->m_CachedPtr)->SetDepth(depth);
            ve::Behaviour_set_enabled(camera, true);
            ve::Camera_set_clearFlags(camera, clearFlags);
            return camera;
        }
        // A unit box collider with the recording script at the place, on the layer.
        ve::GameObject* MakeTarget(const char* name, ve::Vector3 position, int32_t layer = 0)
        {
            ve::GameObject* go = Made(ve::GameObject_New(managed::StringNew(name)));
            ve::Transform_set_position(ve::GameObject_get_transform(go), position);
            ve::GameObject_set_layer(go, layer);
            EXPECT_NE(nullptr, ve::GameObject_AddComponent(go, BoxColliderType())) << name;
            EXPECT_NE(nullptr, ve::GameObject_AddComponent(go, managed::ClassGetSystemType(g_Recorder))) << name;
            return go;
        }
        ve::GameObject* Made(ve::GameObject* go)
        {
            m_Made.push_back(go);
            return go;
        }

        static void Hover(ve::Vector3 screen) { GetInputManager().SetMousePosition(screen.x, screen.y); }
        static void Press() { GetInputDelivery().OnMouseButton(0, true); }
        static void Release(bool sent = true)
        {
            if (sent || GetInputManager().GetKey(kKeyMouse0))
                GetInputDelivery().OnMouseButton(0, false);
        }
        // The screen point of the game object's place through the camera.
        static ve::Vector3 OnScreen(ve::Camera* camera, ve::GameObject* go)
        {
            ve::Vector3 point = ve::Camera_WorldToScreenPoint(camera, ve::Transform_get_position(ve::GameObject_get_transform(go)));
            point.z = 0;
            return point;
        }
        // The messages of one frame.
        static Messages Frame()
        {
            g_Messages.clear();
            RunMouseFrame();
            return std::move(g_Messages);
        }

        ve::Camera* m_SampleCamera = nullptr;
        std::vector<ve::Object*> m_Made;
    };

    const ve::Vector3 kCameraPlace{100, 0, -10};
    const ve::Vector3 kPlaceA{99, 0, 0};
    const ve::Vector3 kPlaceB{101, 0, 0};
}

// The sample's build settings ask for mouse events, and only with them does the loop's step send
// any: with the flag off a press over an object sends nothing.
TEST_F(MouseEventTest, TheLoopSendsMouseMessagesOnlyWhenTheBuildSettingsAskForThem)
{
    BuildSettings* build = GetBuildSettingsPtr();
    ASSERT_NE(nullptr, build);
    EXPECT_TRUE(build->UsesOnMouseEvents());
    ve::Camera* camera = MakeCamera("Camera", kCameraPlace, 0, 2);
    ve::GameObject* a = MakeTarget("A", kPlaceA);
    Hover(OnScreen(camera, a));
    build->SetSwitch(BuildSettings::kUsesOnMouseEvents, false);
    Press();
    EXPECT_EQ(Messages{}, Frame());
    build->SetSwitch(BuildSettings::kUsesOnMouseEvents, true);
    // The press went down while the step was off: held now, it drags nothing and releases nothing.
    EXPECT_EQ((Messages{"A OnMouseEnter", "A OnMouseOver"}), Frame());
    Release();
    EXPECT_EQ((Messages{"A OnMouseOver"}), Frame());
}

// A press and a release over one object in two frames: the press, then the click and the release;
// holding in between drags. A press over A released over B: A is released without a click and B gets
// no release message.
TEST_F(MouseEventTest, AClickNeedsThePressAndTheReleaseOverTheSameObject)
{
    ve::Camera* camera = MakeCamera("Camera", kCameraPlace, 0, 2);
    ve::GameObject* a = MakeTarget("A", kPlaceA);
    ve::GameObject* b = MakeTarget("B", kPlaceB);
    Hover(OnScreen(camera, a));
    Press();
    EXPECT_EQ((Messages{"A OnMouseDown", "A OnMouseEnter", "A OnMouseOver"}), Frame());
    EXPECT_EQ((Messages{"A OnMouseDrag", "A OnMouseOver"}), Frame());
    Release();
    EXPECT_EQ((Messages{"A OnMouseUpAsButton", "A OnMouseUp", "A OnMouseOver"}), Frame());

    Press();
    EXPECT_EQ((Messages{"A OnMouseDown", "A OnMouseOver"}), Frame());
    Hover(OnScreen(camera, b));
    Release();
    EXPECT_EQ((Messages{"A OnMouseUp", "A OnMouseExit", "B OnMouseEnter", "B OnMouseOver"}), Frame());
    EXPECT_EQ((Messages{"B OnMouseOver"}), Frame());
}

// Moving from A to B without a button: A's exit, then B's enter and over in the same frame; staying on
// B sends only over, each frame; leaving every object sends B's exit and then nothing.
TEST_F(MouseEventTest, MovingBetweenObjectsExitsTheOldAndEntersTheNewInOneFrame)
{
    ve::Camera* camera = MakeCamera("Camera", kCameraPlace, 0, 2);
    ve::GameObject* a = MakeTarget("A", kPlaceA);
    ve::GameObject* b = MakeTarget("B", kPlaceB);
    Hover(OnScreen(camera, a));
    EXPECT_EQ((Messages{"A OnMouseEnter", "A OnMouseOver"}), Frame());
    Hover(OnScreen(camera, b));
    EXPECT_EQ((Messages{"A OnMouseExit", "B OnMouseEnter", "B OnMouseOver"}), Frame());
    EXPECT_EQ((Messages{"B OnMouseOver"}), Frame());
    EXPECT_EQ((Messages{"B OnMouseOver"}), Frame());
    Hover(ve::Vector3{-1000, -1000, 0});
    EXPECT_EQ((Messages{"B OnMouseExit"}), Frame());
    EXPECT_EQ(Messages{}, Frame());
}

// A frame after the GUI marked the mouse as used tests nothing: the entered object is exited, the
// flag is clear again at the frame's end, and the next frame enters it anew.
TEST_F(MouseEventTest, AFrameAfterTheMouseWasUsedReportsNoHitAndClearsTheMark)
{
    ve::Camera* camera = MakeCamera("Camera", kCameraPlace, 0, 2);
    ve::GameObject* a = MakeTarget("A", kPlaceA);
    Hover(OnScreen(camera, a));
    EXPECT_EQ((Messages{"A OnMouseEnter", "A OnMouseOver"}), Frame());
    ve::SendMouseEvents_SetMouseMoved();
    EXPECT_TRUE(ve::SendMouseEvents_State().mouseUsed);
    EXPECT_EQ((Messages{"A OnMouseExit"}), Frame());
    EXPECT_FALSE(ve::SendMouseEvents_State().mouseUsed);
    EXPECT_EQ((Messages{"A OnMouseEnter", "A OnMouseOver"}), Frame());
}

// Two cameras over the same point, the later one (greater depth) seeing nothing there: clearing to the
// skybox (1) or a colour (2) it erases the earlier camera's hit; clearing depth only (3) or nothing
// (4) it leaves the hit to the earlier camera.
TEST_F(MouseEventTest, ALaterCameraThatHitsNothingErasesAnEarlierHitOnlyWhenItClearsTheColour)
{
    ve::Camera* first = MakeCamera("First", kCameraPlace, 0, 2);
    ve::Camera* later = MakeCamera("Later", kCameraPlace, 1, 2);
    ve::GameObject* a = MakeTarget("A", kPlaceA, 8);
    ve::Camera_set_cullingMask(later, ~(1 << 8));
    Hover(OnScreen(first, a));
    const std::pair<int32_t, bool> cases[] = {{1, false}, {2, false}, {3, true}, {4, true}};
    for (const auto& [clearFlags, hitStays] : cases)
    {
        ve::Camera_set_clearFlags(later, clearFlags);
        EXPECT_EQ(hitStays ? (Messages{"A OnMouseEnter", "A OnMouseOver"}) : Messages{}, Frame()) << "clear flags " << clearFlags;
        // Leave the object between the cases.
        Hover(ve::Vector3{-1000, -1000, 0});
        (void)Frame();
        Hover(OnScreen(first, a));
    }
}

// An object on a layer outside the camera's culling mask is never hit, even with the mouse on it; nor
// is one on layer 2, which ray tests ignore.
TEST_F(MouseEventTest, ObjectsOutsideTheCullingMaskOrOnTheIgnoredLayerAreNotHit)
{
    ve::Camera* camera = MakeCamera("Camera", kCameraPlace, 0, 2);
    ve::GameObject* hidden = MakeTarget("Hidden", kPlaceA, 8);
    ve::GameObject* ignored = MakeTarget("Ignored", kPlaceB, 2);
    ve::Camera_set_cullingMask(camera, ~(1 << 8));
    Hover(OnScreen(camera, hidden));
    EXPECT_EQ(Messages{}, Frame());
    Hover(OnScreen(camera, ignored));
    EXPECT_EQ(Messages{}, Frame());
}

// This platform's displays report no relative mouse position, so the camera's pixel rectangle
// decides: a camera on the right half of the screen hits a wall that fills its view only while the
// mouse is inside the rectangle (its left and bottom edges included, its right and top edges not).
TEST_F(MouseEventTest, OnlyACameraWhoseRectangleHoldsTheMouseHitsAnything)
{
    ve::Camera* camera = MakeCamera("Right", kCameraPlace, 0, 2);
    static_cast<::Camera*>(camera->m_CachedPtr)->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    ve::GameObject* wall = MakeTarget("Wall", ve::Vector3{100, 0, 0});
    ve::Transform_set_localScale(ve::GameObject_get_transform(wall), ve::Vector3{100, 100, 1});
    const ve::Rect rect = ve::Camera_get_pixelRect(camera);
    ASSERT_GT(rect.width, 2.0f);
    ASSERT_GT(rect.height, 2.0f);
    const float middle = rect.y + rect.height / 2;
    Hover(ve::Vector3{rect.x + rect.width / 2, middle, 0});
    EXPECT_EQ((Messages{"Wall OnMouseEnter", "Wall OnMouseOver"}), Frame());
    Hover(ve::Vector3{rect.x - 1, middle, 0});
    EXPECT_EQ((Messages{"Wall OnMouseExit"}), Frame());
    Hover(ve::Vector3{rect.x, rect.y, 0});
    EXPECT_EQ((Messages{"Wall OnMouseEnter", "Wall OnMouseOver"}), Frame());
    Hover(ve::Vector3{rect.x + rect.width, middle, 0});
    EXPECT_EQ((Messages{"Wall OnMouseExit"}), Frame());
    Hover(ve::Vector3{rect.x + rect.width / 2, rect.y + rect.height, 0});
    EXPECT_EQ(Messages{}, Frame());
}

// An object destroyed between its press and the release gets nothing more, and nothing is raised;
// the next object pressed is clicked as usual.
TEST_F(MouseEventTest, AnObjectDestroyedWhileHeldGetsNoReleaseMessage)
{
    ve::Camera* camera = MakeCamera("Camera", kCameraPlace, 0, 2);
    ve::GameObject* a = MakeTarget("A", kPlaceA);
    ve::GameObject* b = MakeTarget("B", kPlaceB);
    Hover(OnScreen(camera, a));
    Press();
    EXPECT_EQ((Messages{"A OnMouseDown", "A OnMouseEnter", "A OnMouseOver"}), Frame());
    ve::Object_DestroyImmediate(a);
    EXPECT_EQ(Messages{}, Frame());
    Release();
    EXPECT_EQ(Messages{}, Frame());
    Hover(OnScreen(camera, b));
    Press();
    EXPECT_EQ((Messages{"B OnMouseDown", "B OnMouseEnter", "B OnMouseOver"}), Frame());
    Release();
    EXPECT_EQ((Messages{"B OnMouseUpAsButton", "B OnMouseUp", "B OnMouseOver"}), Frame());
}

// The camera array is made anew only when the number of cameras changes, and filled every frame.
TEST_F(MouseEventTest, TheCameraArrayIsReallocatedOnlyWhenTheCameraCountChanges)
{
    ve::Camera* first = MakeCamera("First", kCameraPlace, 0, 2);
    RunMouseFrame();
    managed::Array* one = ve::SendMouseEvents_State().cameras;
    ASSERT_NE(nullptr, one);
    ASSERT_EQ(1u, managed::ArrayGetLength(one));
    EXPECT_EQ(first, managed::ArrayGetRef(one, 0));
    RunMouseFrame();
    EXPECT_EQ(one, ve::SendMouseEvents_State().cameras);

    ve::Camera* second = MakeCamera("Second", kCameraPlace, 1, 2);
    RunMouseFrame();
    managed::Array* two = ve::SendMouseEvents_State().cameras;
    ASSERT_NE(one, two);
    ASSERT_EQ(2u, managed::ArrayGetLength(two));
    EXPECT_EQ(first, managed::ArrayGetRef(two, 0));
    EXPECT_EQ(second, managed::ArrayGetRef(two, 1));

    // Another camera in place of the second: the same count, the same array, refilled.
    ve::Behaviour_set_enabled(second, false);
    ve::Camera* third = MakeCamera("Third", kCameraPlace, 2, 2);
    RunMouseFrame();
    EXPECT_EQ(two, ve::SendMouseEvents_State().cameras);
    EXPECT_EQ(third, managed::ArrayGetRef(two, 1));
}

// The GUI layer's hit test is the engine's: a managed layer without a native one raises the
// null-reference exception. The cameras carry no GUI layer, so the GUI channel leaves a hit as it is
// and sends nothing (the 3D channel's messages above come once each).
TEST_F(MouseEventTest, WithoutAGUILayerTheGUIChannelLeavesItsHitAlone)
{
    auto* layer = static_cast<ve::GUILayer*>(managed::ObjectNew(managed::ClassOf<ve::GUILayer>()));
    std::string raised;
    try
    {
        (void)ve::GUILayer_HitTest(layer, ve::Vector3{1, 2, 3});
    }
    catch (const managed::Raised& error)
    {
        managed::Object* exception = error.GetException();
        raised = std::string(managed::ClassGetName(exception->GetClass())) + ": " + MouseEventText(managed::ExceptionGetMessage(exception));
    }
    EXPECT_NE(std::string::npos, raised.find("NullReferenceException")) << raised;

    ve::Camera* camera = MakeCamera("Camera", kCameraPlace, 0, 2);
    ve::GameObject* a = MakeTarget("A", kPlaceA);
    EXPECT_EQ(nullptr, ve::Component_GetComponent<ve::GUILayer>(camera));
    ve::SendMouseEvents_HitInfo hit{a, camera};
    ve::SendMouseEvents_HitTestLegacyGUI(camera, OnScreen(camera, a), hit);
    EXPECT_EQ(a, hit.target);
    EXPECT_EQ(camera, hit.camera);
}
