/*
 * Connects handlers to the shell's notification centre and remembers, under the owner's address,
 * the tokens the centre hands back. Adding stores one token per handler that is set; an empty
 * handler leaves no trace. Removing takes the owner's tokens out of the shared map and then gives
 * them back to the centre. The owner serves only as a key and is never dereferenced.
 */
#include "AppShell/ViewControllerListeners.h"

#include <map>
#include <vector>

#include "AppShell/VeltoAppController.h"

namespace
{
    // The centre's tokens of each owner's subscriptions.
    std::multimap<const void*, int>& ViewControllerListenerTokens()
    {
        static std::multimap<const void*, int> s_Tokens;
        return s_Tokens;
    }
}

void AddViewControllerListener(const void* owner, const ViewControllerListener& listener)
{
    const std::pair<const char*, const ViewControllerListener::Handler*> rows[] = {
        {kVeltoViewWillLayoutSubviews, &listener.viewWillLayoutSubviews},
        {kVeltoViewDidLayoutSubviews, &listener.viewDidLayoutSubviews},
        {kVeltoViewWillDisappear, &listener.viewWillDisappear},
        {kVeltoViewDidDisappear, &listener.viewDidDisappear},
        {kVeltoViewWillAppear, &listener.viewWillAppear},
        {kVeltoViewDidAppear, &listener.viewDidAppear},
        {kVeltoInterfaceWillChangeOrientation, &listener.interfaceWillChangeOrientation},
        {kVeltoInterfaceDidChangeOrientation, &listener.interfaceDidChangeOrientation},
    };
    for (const auto& [name, handler] : rows)
        if (*handler)
            ViewControllerListenerTokens().emplace(owner, ShellNotificationCenter::Default().AddObserver(name, *handler));
}

void RemoveViewControllerListener(const void* owner)
{
    auto& tokens = ViewControllerListenerTokens();
    const auto [first, last] = tokens.equal_range(owner);
    // Copied before the erase, which invalidates the range; the map has forgotten the owner by the
    // time the centre is called.
    std::vector<int> removed;
    for (auto at = first; at != last; ++at)
        removed.push_back(at->second);
    tokens.erase(first, last);
    for (int token : removed)
        ShellNotificationCenter::Default().RemoveObserver(token);
}

void VeltoPostViewControllerNotification(const std::string& name)
{
    // Without an app controller the notification still goes out, with a null sender.
    const VeltoAppController* controller = VeltoAppController::Get();
    ShellNotificationCenter::Default().Post(name, controller != nullptr ? static_cast<const void*>(controller->RootController()) : nullptr);
}
