// The movie overlay without a player: the aspect-fill rule, where a picture lies under each scaling
// mode, the cancel gesture taking touches from the game, the view controllers' notifications and
// their listeners, the presented controller's dismissal and the main queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppShell/InputDelivery.h"
#include "AppShell/MainQueue.h"
#include "AppShell/MovieOverlay.h"
#include "AppShell/VeltoAppController.h"
#include "AppShell/ViewControllerListeners.h"

TEST(MovieAspectRuleTest, FillingIsChosenOnlyWhenTheAspectsAgree)
{
    const struct
    {
        MovieSize video, screen;
        bool fill;
    } cases[] = {
        {{1920, 1080}, {667, 375}, true},   // nearly the same aspect: nothing visible is lost
        {{1280, 720}, {375, 667}, false},   // landscape on portrait
        {{1280, 720}, {1280, 720}, true},   // equal sizes
        {{667, 375}, {1920, 1080}, false},  // a hair wider than the screen rounds up past itself
        {{640, 480}, {1280, 720}, false},
        {{0, 0}, {375, 667}, false},        // no picture yet
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fill, CheckScalingModeAspectFill(c.video, c.screen))
            << c.video.width << " x " << c.video.height << " on " << c.screen.width << " x " << c.screen.height;
}

TEST(MovieOverlayTest, ThePictureLiesInTheViewByTheScalingModeAndTheGravity)
{
    const MovieRect view{0, 0, 375, 667};
    const MovieSize video{1280, 720};
    const struct
    {
        int mode;
        MovieRect expected;
    } cases[] = {
        {kMovieScalingModeNone, {-452.5, -26.5, 1280, 720}},
        {kMovieScalingModeAspectFit, {0, 228.03125, 375, 210.9375}},
        {kMovieScalingModeAspectFill, {-405.38888888888889, 0, 1185.7777777777778, 667}},
        {kMovieScalingModeFill, {0, 0, 375, 667}},
    };
    for (const auto& c : cases)
    {
        const MovieRect at = MoviePictureRect(video, view, c.mode);
        EXPECT_NEAR(c.expected.x, at.x, 1e-6) << "mode " << c.mode;
        EXPECT_NEAR(c.expected.y, at.y, 1e-6) << "mode " << c.mode;
        EXPECT_NEAR(c.expected.width, at.width, 1e-6) << "mode " << c.mode;
        EXPECT_NEAR(c.expected.height, at.height, 1e-6) << "mode " << c.mode;
    }
    EXPECT_EQ(kMovieScalingModeAspectFit, ScalingModeForVideoGravity(kAVLayerVideoGravityResizeAspect));
    EXPECT_EQ(kMovieScalingModeAspectFill, ScalingModeForVideoGravity(kAVLayerVideoGravityResizeAspectFill));
    EXPECT_EQ(kMovieScalingModeFill, ScalingModeForVideoGravity(kAVLayerVideoGravityResize));
    EXPECT_EQ(kMovieScalingModeAspectFit, ScalingModeForVideoGravity("something else"));
}

// A touch-down on a shown overlay ends its cancel gesture at once (state 3, one action) and never
// reaches the game; the action may release the overlay. Without an overlay the game has the touch.
TEST(MovieOverlayTest, ACancelGestureEndsAtTouchDownAndTheGameGetsNoTouch)
{
    auto overlay = std::make_unique<MovieOverlay>();
    overlay->SetFrame(RootViewBounds());
    std::vector<int> states;
    overlay->AddGestureRecognizer(std::make_shared<UICancelGestureRecognizer>([&](UICancelGestureRecognizer& recognizer) {
        states.push_back(recognizer.State());
        overlay.reset();  // the movie finishes inside its action
    }));
    overlay->Show();
    ASSERT_EQ(overlay.get(), TopMovieOverlay());

    ShellPointerEvent finger;
    finger.id = 7;
    finger.normalized = true;
    finger.x = 0.5f;
    finger.y = 0.5f;
    GetInputDelivery().OnPointer(finger);
    EXPECT_EQ(std::vector<int>{kUIGestureRecognizerStateEnded}, states);
    EXPECT_EQ(0u, GetInputDelivery().LiveTouchCount());
    EXPECT_EQ(nullptr, overlay);
    EXPECT_EQ(nullptr, TopMovieOverlay());
    finger.kind = kShellPointerUp;
    GetInputDelivery().OnPointer(finger);  // the release of a press the game never saw
    EXPECT_EQ(0u, GetInputDelivery().LiveTouchCount());

    finger.kind = kShellPointerDown;
    GetInputDelivery().OnPointer(finger);
    EXPECT_EQ(1u, GetInputDelivery().LiveTouchCount());
    EXPECT_EQ(1u, states.size());
    finger.kind = kShellPointerUp;
    GetInputDelivery().OnPointer(finger);
}

// Every pointer event goes to a shown overlay; only a touch-down inside its frame reaches the gesture.
TEST(MovieOverlayTest, TouchesOutsideTheFrameAreTakenButDoNotCancel)
{
    MovieOverlay overlay;
    overlay.SetFrame(MovieRect{0, 0, 100, 100});
    int actions = 0;
    overlay.AddGestureRecognizer(std::make_shared<UICancelGestureRecognizer>([&](UICancelGestureRecognizer&) { ++actions; }));
    overlay.Show();
    ShellPointerEvent mouse;
    mouse.mouse = true;
    mouse.x = 200;
    mouse.y = 50;
    EXPECT_TRUE(RouteTouchToMovieOverlay(mouse));
    EXPECT_EQ(0, actions);
    mouse.x = 50;
    mouse.kind = kShellPointerMotion;
    EXPECT_TRUE(RouteTouchToMovieOverlay(mouse));
    EXPECT_EQ(0, actions);
    mouse.kind = kShellPointerDown;
    EXPECT_TRUE(RouteTouchToMovieOverlay(mouse));
    EXPECT_EQ(1, actions);
    overlay.Hide();
    EXPECT_FALSE(RouteTouchToMovieOverlay(mouse));
}

namespace
{
    struct MovieNotificationLog
    {
        std::vector<std::string> names;
        std::vector<const void*> senders;
        ViewControllerListener::Handler Record()
        {
            return [this](const ShellNotification& n) {
                names.push_back(n.name);
                senders.push_back(n.object);
            };
        }
    };
}

// A listener is subscribed to the notifications it answers and no others; removing it stops all of
// them. The root view controller posts the appearance and layout steps when it takes the root view,
// and the rotation steps around an interface turn, each with itself as the sender.
TEST(ViewControllerListenerTest, TheRootControllerPostsItsStepsToTheListenersThatAnswerThem)
{
    VeltoAppController controller("", 0);
    MovieNotificationLog all;
    ViewControllerListener everything;
    everything.viewWillLayoutSubviews = everything.viewDidLayoutSubviews = everything.viewWillDisappear = everything.viewDidDisappear =
        everything.viewWillAppear = everything.viewDidAppear = everything.interfaceWillChangeOrientation =
            everything.interfaceDidChangeOrientation = all.Record();
    MovieNotificationLog layoutOnly;
    ViewControllerListener layout;
    layout.viewDidLayoutSubviews = layoutOnly.Record();
    int owners[2];
    AddViewControllerListener(&owners[0], everything);
    AddViewControllerListener(&owners[1], layout);

    VeltoViewController* portrait = controller.CreateRootViewControllerForOrientation(1);
    controller.TransitionToViewController(portrait);
    EXPECT_EQ((std::vector<std::string>{kVeltoViewWillAppear, kVeltoViewWillLayoutSubviews, kVeltoViewDidLayoutSubviews, kVeltoViewDidAppear}),
              all.names);
    for (const void* sender : all.senders)
        EXPECT_EQ(portrait, sender);
    all.names.clear();
    controller.TransitionToViewController(portrait);  // already the root: nothing changes hands
    EXPECT_TRUE(all.names.empty());

    controller.OrientInterface(3);
    EXPECT_EQ((std::vector<std::string>{kVeltoInterfaceWillChangeOrientation, kVeltoViewWillDisappear, kVeltoViewWillAppear,
                                        kVeltoViewWillLayoutSubviews, kVeltoViewDidLayoutSubviews, kVeltoViewDidDisappear, kVeltoViewDidAppear,
                                        kVeltoViewWillLayoutSubviews, kVeltoViewDidLayoutSubviews, kVeltoInterfaceDidChangeOrientation}),
              all.names);
    EXPECT_EQ(controller.RootController(), all.senders.back());
    EXPECT_EQ((std::vector<std::string>(3, kVeltoViewDidLayoutSubviews)), layoutOnly.names);

    RemoveViewControllerListener(&owners[0]);
    all.names.clear();
    VeltoPostViewControllerNotification(kVeltoViewDidLayoutSubviews);
    EXPECT_TRUE(all.names.empty());
    EXPECT_EQ(4u, layoutOnly.names.size());
    RemoveViewControllerListener(&owners[1]);
    RemoveViewControllerListener(&owners[1]);  // nothing left to remove
    VeltoPostViewControllerNotification(kVeltoViewDidLayoutSubviews);
    EXPECT_EQ(4u, layoutOnly.names.size());
}

// A dismissal tells the controller's transitioning delegate while the dismissal is under way; the
// delegate may release its own reference to the controller.
TEST(PresentedControllerTest, DismissalReachesTheDelegateOnceWhileDismissing)
{
    VeltoAppController controller("", 0);
    auto presented = std::make_shared<ShellPresentedController>();
    std::vector<bool> dismissing;
    presented->dismissalDelegate = [&](ShellPresentedController& c) {
        dismissing.push_back(c.IsBeingDismissed());
        presented.reset();
        controller.DismissPresentedViewController();  // already on its way: nothing more
    };
    controller.PresentViewController(presented);
    EXPECT_EQ(presented.get(), controller.PresentedViewController());
    controller.DismissPresentedViewController();
    EXPECT_EQ(std::vector<bool>{true}, dismissing);
    EXPECT_EQ(nullptr, controller.PresentedViewController());
    controller.DismissPresentedViewController();
    EXPECT_EQ(1u, dismissing.size());
}

TEST(MainQueueTest, FunctionsRunInOrderAndThoseQueuedWhileRunningWaitForTheNextRun)
{
    std::vector<int> ran;
    DispatchToMainQueue([&] { ran.push_back(1); });
    DispatchToMainQueue([&] {
        ran.push_back(2);
        DispatchToMainQueue([&] { ran.push_back(3); });
    });
    EXPECT_EQ(2, RunMainQueue());
    EXPECT_EQ((std::vector<int>{1, 2}), ran);
    EXPECT_EQ(1, RunMainQueue());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), ran);
    EXPECT_EQ(0, RunMainQueue());
}

// The input's route change becomes the shell's route-change notification.
TEST(MovieOverlayTest, AnAudioRouteChangeIsPostedOnTheShellsCentre)
{
    int posted = 0;
    const int token = ShellNotificationCenter::Default().AddObserver(kAVAudioSessionRouteChangeNotification, [&](const ShellNotification&) { ++posted; });
    GetInputDelivery().OnAudioRouteChanged();
    ShellNotificationCenter::Default().RemoveObserver(token);
    EXPECT_EQ(1, posted);
}
