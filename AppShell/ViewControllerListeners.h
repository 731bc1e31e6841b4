#pragma once
// The view controllers' notifications on the shell's notification centre: the root view controller
// posts one after each of its appearance and layout steps and around interface rotations, with
// itself as the sender; listeners (the full-screen movie players) subscribe to those they handle and
// unsubscribe from all at once. Main thread only.
#include <functional>
#include <string>

#include "Platform/Shell/ShellNotificationCenter.h"

inline constexpr const char kVeltoViewWillLayoutSubviews[] = "kVeltoViewWillLayoutSubviews";
inline constexpr const char kVeltoViewDidLayoutSubviews[] = "kVeltoViewDidLayoutSubviews";
inline constexpr const char kVeltoViewWillDisappear[] = "kVeltoViewWillDisappear";
inline constexpr const char kVeltoViewDidDisappear[] = "kVeltoViewDidDisappear";
inline constexpr const char kVeltoViewWillAppear[] = "kVeltoViewWillAppear";
inline constexpr const char kVeltoViewDidAppear[] = "kVeltoViewDidAppear";
inline constexpr const char kVeltoInterfaceWillChangeOrientation[] = "kVeltoInterfaceWillChangeOrientation";
inline constexpr const char kVeltoInterfaceDidChangeOrientation[] = "kVeltoInterfaceDidChangeOrientation";

// What a listener answers: each handler that is set is subscribed to its notification (any sender).
struct ViewControllerListener
{
    using Handler = std::function<void(const ShellNotification&)>;
    Handler viewWillLayoutSubviews;
    Handler viewDidLayoutSubviews;
    Handler viewWillDisappear;
    Handler viewDidDisappear;
    Handler viewWillAppear;
    Handler viewDidAppear;
    Handler interfaceWillChangeOrientation;
    Handler interfaceDidChangeOrientation;
};

// Subscribes the owner's handlers on the default centre; a second call for the same owner adds its
// handlers again, as a second registration of an observer does.
void AddViewControllerListener(const void* owner, const ViewControllerListener& listener);
// Unsubscribes every handler the owner added (nothing when it added none).
void RemoveViewControllerListener(const void* owner);
// Posts the named notification with the root view controller as its sender.
void VeltoPostViewControllerNotification(const std::string& name);
