// The canvas manager: the drawing order of its list (insertion, re-sort, index), the dirty-renderer
// sets, its life with the hooks it installs, and the VR warning's reset.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/Tests/UITestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/VRDeviceInterface.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

using UI::Canvas;
using UI::CanvasManager;
using UI::CanvasRenderer;

namespace
{
    // Fixture for the tests below. Canvases come from UIFixture's helpers, and most tests then
    // hand them to a CanvasManager on the stack, so the expected list holds exactly what the test
    // added, in a known order of adding.
    class CanvasManagerTest : public UIFixture
    {
    protected:
        // An active root canvas of the render mode and sorting order; camera space in front of the
        // test's camera at the plane distance.
        Canvas* NewSortedCanvas(const char* name, int32_t mode, int16_t order = 0, float planeDistance = 100)
        {
            Canvas* canvas = NewCanvas(name, mode);
            // The camera is set only in this mode, and one camera serves all such canvases of a
            // test, so their plane distances are measured from the same place and can be compared.
            if (mode == UI::kRenderModeCameraSpace)
                canvas->SetCamera(CameraForCanvases());
            canvas->SetPlaneDistance(planeDistance);
            canvas->SetSortingOrder(order);
            return canvas;
        }

        Camera* CameraForCanvases()
        {
            // Made on first use and kept. googletest builds a new fixture object for each test, so
            // the pointer starts null every time and a camera never carries over.
            if (m_Camera == nullptr)
                m_Camera = NewCamera("Camera");
            return m_Camera;
        }

        // Returns a copy, so a list taken here does not change when the manager is sorted or added
        // to later.
        static std::vector<Canvas*> ListOf(const CanvasManager& manager) { return manager.GetCanvasList(); }

        Camera* m_Camera = nullptr;
    };
}

// The insertion rule and the re-sort, each on a manager of the test's own.
TEST_F(CanvasManagerTest, OverlaysAreInsertedByTheirSortingOrderOthersAppendedUntilAReSort)
{
    // Created as 5, 2, 5 on purpose: the expected lists differ from the order of creation, so only
    // the sorting order can explain them. The canvases outlive the inner block, whose manager is
    // gone before the second one is built.
    Canvas* five = NewSortedCanvas("Five", UI::kRenderModeScreenSpaceOverlay, 5);
    Canvas* two = NewSortedCanvas("Two", UI::kRenderModeScreenSpaceOverlay, 2);
    Canvas* alsoFive = NewSortedCanvas("AlsoFive", UI::kRenderModeScreenSpaceOverlay, 5);
    {
        CanvasManager manager;
        manager.AddCanvas(five);
        manager.AddCanvas(two);
        // Two was added last yet stands first, without any call to SortCanvases: adding an overlay
        // already places it by its order, 2 before 5.
        EXPECT_EQ((std::vector<Canvas*>{two, five}), ListOf(manager));
        manager.AddCanvas(alsoFive);  // equal orders go after
        manager.AddCanvas(two);       // listed already: nothing
        EXPECT_EQ((std::vector<Canvas*>{two, five, alsoFive}), ListOf(manager));
        EXPECT_EQ(1, manager.GetCanvasIndex(five));
        manager.RemoveCanvas(five);
        EXPECT_EQ((std::vector<Canvas*>{two, alsoFive}), ListOf(manager));
        // A canvas that is not listed gets the list's size as its index, not -1. Two canvases
        // remain after the removal, so the answer is 2; compare with the size before using an
        // index.
        EXPECT_EQ(2, manager.GetCanvasIndex(five));
    }

    // An overlay after a camera-space canvas of a smaller order stays behind it until a re-sort.
    Canvas* camera = NewSortedCanvas("CameraSpace", UI::kRenderModeCameraSpace, -5);
    Canvas* overlay = NewSortedCanvas("Overlay", UI::kRenderModeScreenSpaceOverlay, 0);
    ASSERT_EQ(UI::kRenderModeCameraSpace, camera->GetRenderMode());
    CanvasManager manager;
    manager.AddCanvas(camera);
    manager.AddCanvas(overlay);
    EXPECT_EQ((std::vector<Canvas*>{camera, overlay}), ListOf(manager));
    manager.SortCanvases();
    // The render mode outranks the sorting order: the overlay with order 0 goes before the
    // camera-space canvas with order -5.
    EXPECT_EQ((std::vector<Canvas*>{overlay, camera}), ListOf(manager));
}

TEST_F(CanvasManagerTest, CameraSpaceCanvasesDrawFarthestFirstAndTieByInstanceID)
{
    // Near, far and world all have order 0, so mode and distance must separate them. The overlay
    // has the highest order, 9, and is still expected first.
    Canvas* near = NewSortedCanvas("Near", UI::kRenderModeCameraSpace, 0, 50);
    Canvas* far = NewSortedCanvas("Far", UI::kRenderModeCameraSpace, 0, 100);
    Canvas* world = NewSortedCanvas("World", UI::kRenderModeWorldSpace);
    Canvas* overlay = NewSortedCanvas("Overlay", UI::kRenderModeScreenSpaceOverlay, 9);
    CanvasManager manager;
    for (Canvas* canvas : {world, near, far, overlay})
        manager.AddCanvas(canvas);
    manager.SortCanvases();
    EXPECT_EQ((std::vector<Canvas*>{overlay, far, near, world}), ListOf(manager));

    // With both distances at 100 and both orders at 0, only the instance ID is left to decide, the
    // lower one first. The expected order is worked out from the IDs, so the test does not assume
    // that IDs rise with creation.
    near->SetPlaneDistance(100);
    manager.SortCanvases();
    Canvas* first = near->GetInstanceID() < far->GetInstanceID() ? near : far;
    Canvas* second = first == near ? far : near;
    EXPECT_EQ((std::vector<Canvas*>{overlay, first, second, world}), ListOf(manager));
    // Checked in both directions because a sort needs a strict order: if the comparison were true
    // both ways, the result of sorting would be undefined.
    EXPECT_TRUE(UI::CompareCanvasesForDrawing(first, second));
    EXPECT_FALSE(UI::CompareCanvasesForDrawing(second, first));
}

TEST_F(CanvasManagerTest, ANestedCanvasWithoutOverrideSortingIsNotListed)
{
    Canvas* root = NewCanvas("Root", UI::kRenderModeScreenSpaceOverlay);
    Canvas* nested = NewCanvas("Nested", UI::kRenderModeScreenSpaceOverlay, &TransformOf(*root));
    ASSERT_EQ(root, nested->GetParentCanvas());
    // This test asks the global manager, to which it adds nothing itself: the root is listed there
    // just by having been created.
    CanvasManager* manager = UI::GetCanvasManager();
    ASSERT_NE(nullptr, manager);
    // An index equal to the size means not listed. The root's smaller index on the next line shows
    // that the list is not simply empty.
    EXPECT_EQ(int(manager->GetCanvasList().size()), manager->GetCanvasIndex(nested));
    EXPECT_LT(manager->GetCanvasIndex(root), int(manager->GetCanvasList().size()));
}

TEST_F(CanvasManagerTest, ARendererMarkedTwiceIsSynchronisedOnceAndAnInactiveCanvasTakesNone)
{
    Canvas* canvas = NewCanvas("Canvas", UI::kRenderModeWorldSpace);
    GameObject* element = NewUIObject("Element", &TransformOf(*canvas));
    CanvasRenderer* renderer = CreateObjectOfType<CanvasRenderer>();
    renderer->Reset();
    element->AddComponentInternal(renderer);
    renderer->AwakeAfterLoad(kDefaultAwakeFromLoad);
    renderer->AttachToSlot(canvas->GetBatchOutput().jobFence, canvas, false);

    CanvasManager manager;
    manager.MarkRendererDirty(canvas, renderer);
    manager.MarkRendererDirty(canvas, renderer);
    ASSERT_NE(nullptr, manager.GetDirtyRenderers(canvas));
    EXPECT_EQ(1u, manager.GetDirtyRenderers(canvas)->size());
    // Gives the synchronisation something to do. The bits are asserted to be set first, otherwise
    // finding 0 afterwards would prove nothing.
    renderer->SetColor(ColorRGBAf(1, 0, 0, 1));
    ASSERT_NE(0, renderer->GetDirtyBits());
    manager.SyncDirtyRenderers(canvas->GetBatchOutput().jobFence, canvas);
    EXPECT_EQ(0, renderer->GetDirtyBits());
    ASSERT_NE(nullptr, manager.GetDirtyRenderers(canvas));  // the entry stays, empty
    EXPECT_TRUE(manager.GetDirtyRenderers(canvas)->empty());

    // Unmarking keeps an (empty) entry; forgetting the canvas drops it once.
    manager.MarkRendererDirty(canvas, renderer);
    manager.UnmarkRendererDirty(canvas, renderer);
    EXPECT_TRUE(manager.GetDirtyRenderers(canvas)->empty());
    // The result tells whether there was an entry to drop, hence true and then false. Dropping it
    // also matters for the last check, where a leftover empty entry would make the lookup return
    // non-null.
    EXPECT_TRUE(manager.ForgetCanvas(canvas));
    EXPECT_FALSE(manager.ForgetCanvas(canvas));
    // Both calls must accept a null canvas and simply return.
    manager.MarkRendererDirty(nullptr, renderer);
    manager.UnmarkRendererDirty(nullptr, renderer);

    canvas->GetGameObject().Deactivate();
    manager.MarkRendererDirty(canvas, renderer);
    EXPECT_EQ(nullptr, manager.GetDirtyRenderers(canvas));
}

TEST_F(CanvasManagerTest, TheManagerInstallsItsHooksAndTheUISlotAndTakesThemBackWhenDestroyed)
{
    CanvasManager* manager = UI::GetCanvasManager();
    ASSERT_NE(nullptr, manager);
    // Held by reference, so the checks after Destroy and Create read the current hooks without
    // fetching them again.
    const PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    EXPECT_EQ(static_cast<IUISystem*>(manager), GetIUISystem());
    for (PlayerLoopFunction hook : {hooks.steps[24], hooks.steps[81], hooks.beforeCanvasUpdate, hooks.afterCanvasUpdate, hooks.emitCanvasGeometry,
                                    hooks.afterEmitCanvasGeometry})
        EXPECT_NE(nullptr, hook);
    EXPECT_EQ(hooks.steps[24], hooks.steps[81]);
    EXPECT_NE(nullptr, hooks.renderDisplayCanvases);
    // A baseline rather than a fixed number, since others may be registered too. With 3 callbacks
    // here, 2 are expected after Destroy and 3 again after Create.
    const int cameraCallbacks = GetGlobalCallbacks().onCameraRenderRequested.GetCount();

    // The VR warning is given again after the VR device changed.
    manager->SetVRWarningGiven(true);
    GetGlobalCallbacks().onVRDeviceChanged.Invoke();
    EXPECT_FALSE(manager->GetVRWarningGiven());

    // The local manager pointer must not be used from here on; the checks go through the getters
    // and the hooks instead.
    CanvasManager::Destroy();
    EXPECT_EQ(nullptr, UI::GetCanvasManager());
    EXPECT_EQ(nullptr, GetIUISystem());
    EXPECT_EQ(nullptr, hooks.steps[24]);
    EXPECT_EQ(nullptr, hooks.afterCanvasUpdate);
    EXPECT_EQ(nullptr, hooks.renderDisplayCanvases);
    EXPECT_EQ(cameraCallbacks - 1, GetGlobalCallbacks().onCameraRenderRequested.GetCount());
    GetGlobalCallbacks().onVRDeviceChanged.Invoke();  // nothing left to reset

    CanvasManager::Create();
    ASSERT_NE(nullptr, UI::GetCanvasManager());
    EXPECT_FALSE(UI::GetCanvasManager()->GetVRWarningGiven());
    EXPECT_NE(nullptr, hooks.steps[81]);
    EXPECT_EQ(cameraCallbacks, GetGlobalCallbacks().onCameraRenderRequested.GetCount());
}

// An overlay canvas drawn while a VR device is active is worth one warning, naming its object, until
// the VR device changes; an inactive device or none warns nothing.
TEST_F(CanvasManagerTest, OverlaysWhileVRIsActiveWarnOncePerDevice)
{
    struct VRDeviceDouble : IVRDevice
    {
        bool active = false;
        bool GetActive() const override { return active; }
    } device;
    Canvas* overlay = NewSortedCanvas("Hud", UI::kRenderModeScreenSpaceOverlay);
    CanvasManager manager;
    const std::string named = "A Canvas named \" Hud \" with a render mode of ScreenSpaceOverlay enabled is being used while VR is also enabled.";

    UILogCapture log;
    manager.WarnOverlayInVR(*overlay);  // no device
    SetIVRDevice(&device);
    manager.WarnOverlayInVR(*overlay);  // inactive
    EXPECT_EQ("", log.Text());
    // The two earlier calls must not have used up the warning. The first call from here gives it
    // and the second stays silent, so the count is 1.
    device.active = true;
    manager.WarnOverlayInVR(*overlay);
    manager.WarnOverlayInVR(*overlay);
    EXPECT_EQ(1, log.Count(named));
    manager.SetVRWarningGiven(false);  // what the device change's reset does
    overlay->GetGameObject().SetName("");
    manager.WarnOverlayInVR(*overlay);
    EXPECT_EQ(1, log.Count("A Canvas with a render mode of ScreenSpaceOverlay enabled is being used while VR is also enabled. This is not recommended for an optimal VR experiences. Is this intentional? "));
    // The device lives on this function's stack, so it has to be unregistered before the test
    // returns. The checks above are EXPECTs, which carry on after a failure, so this line is still
    // reached.
    SetIVRDevice(nullptr);
}
