#pragma once
// A page viewer with a Close action: loading a URL pauses the player and hands the URL to the
// desktop's browser (the desktop shows the page; this shell draws no view of its own), and the Close
// action resumes the player. A page that cannot be opened shows the error page, whose text goes to
// the log. Nothing in the engine creates one; it is a stand-alone utility. Main thread only.
#include <string>

// What the controller does to the outside, replaceable for tests.
struct WebViewHooks
{
    // Hands the URL over; false with the reason when it could not be. Default: the desktop's opener.
    bool (*open)(const char* url, std::string& error) = nullptr;
    // Pauses (true) or resumes (false) the player with notification. Default: the player's pause state.
    void (*setPlayerPaused)(bool paused) = nullptr;
};

class WebViewController
{
public:
    WebViewController();
    explicit WebViewController(const WebViewHooks& hooks);
    ~WebViewController();
    WebViewController(const WebViewController&) = delete;
    WebViewController& operator=(const WebViewController&) = delete;

    // Shows the viewer (the player pauses while it is shown) and loads the URL; a failed load shows
    // the error page.
    void Load(const char* url);
    // The Close button: hides the viewer and resumes the player. Nothing when it is not shown.
    void Action();
    // A page load failed with the error's description: the error page replaces the page.
    void DidFailLoadWithError(const char* description);

    bool IsShown() const { return m_Shown; }
    // The page on show after a failed load; empty otherwise.
    const std::string& ErrorPage() const { return m_ErrorPage; }
    // The error page's HTML for an error's description.
    static std::string MakeErrorPage(const char* description);

private:
    WebViewHooks m_Hooks;
    bool m_Shown = false;
    std::string m_ErrorPage;
};
