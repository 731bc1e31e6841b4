/*
 * Pauses the player while a page is on show and resumes it afterwards, reaching the browser and
 * the player through two replaceable hooks. Load marks the viewer shown and opens the URL. A
 * failed load leaves the viewer shown with its error page, so the player stays paused until Action
 * or the destructor runs.
 */
#include "AppShell/WebViewController.h"

#include "Platform/Shell/ShellDesktop.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player/PlayerLifecycle.h"

namespace
{
    void WebViewSetPlayerPaused(bool paused) { SetPlayerPauseState(paused ? kPlayerPaused : kPlayerRunning, true); }

    WebViewHooks WebViewSystemHooks(const WebViewHooks& given)
    {
        // Each null hook is filled in on its own, so the methods below call both without a check.
        WebViewHooks hooks = given;
        if (hooks.open == nullptr)
            hooks.open = &ShellOpenURL;
        if (hooks.setPlayerPaused == nullptr)
            hooks.setPlayerPaused = &WebViewSetPlayerPaused;
        return hooks;
    }
}

WebViewController::WebViewController() : m_Hooks(WebViewSystemHooks(WebViewHooks())) {}
WebViewController::WebViewController(const WebViewHooks& hooks) : m_Hooks(WebViewSystemHooks(hooks)) {}

WebViewController::~WebViewController()
{
    // The views go with the controller; a player paused for them runs again.
    Action();
}

std::string WebViewController::MakeErrorPage(const char* description)
{
    return std::string("<html><center><font size=+5 color='red'>An error occurred:<br>") + (description != nullptr ? description : "") +
           "</font></center></html>";
}

void WebViewController::Load(const char* url)
{
    m_ErrorPage.clear();
    // A second Load while shown does not pause again: one pause pairs with one resume in Action.
    if (!m_Shown)
    {
        m_Shown = true;
        m_Hooks.setPlayerPaused(true);
    }
    std::string error;
    if (url == nullptr || !m_Hooks.open(url, error))
        DidFailLoadWithError(url == nullptr ? "no URL" : error.c_str());
}

void WebViewController::Action()
{
    if (!m_Shown)
        return;
    m_Shown = false;
    m_ErrorPage.clear();
    m_Hooks.setPlayerPaused(false);
}

void WebViewController::DidFailLoadWithError(const char* description)
{
    m_ErrorPage = MakeErrorPage(description);
    LogPrintf("%s\n", m_ErrorPage.c_str());
}
