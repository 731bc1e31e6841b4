#pragma once
// Small pieces the player's test scripts share (PlayerScriptSupport.cpp).
#include <SDL2/SDL_keycode.h>
#include <cstdint>
#include <string>

namespace VeltoEngine
{
    struct Color;
    class Texture2D;
}

namespace managed
{
    struct Class;
}

namespace PlayerTests
{
    // Logs the line as the game's own lines are logged (Debug.Log).
    void ScriptLog(const std::string& line);
    // Logs the line and asks the player to quit.
    void LogAndQuit(const std::string& line);

    // ---- A run its test ends: the test makes a file once it has what it waits for ----
    // The file the environment variable names ("" without it).
    std::string StopFileFromEnvironment(const char* variable);
    // Whether the file is there (never for "").
    bool StopFileExists(const std::string& file);
    // How long the run lasts at the most, in milliseconds: the environment variable's number, or
    // without it `byDefault`, or `withStopFile` where the run has a stop file.
    int RunLimitMs(const char* variable, int byDefault, int withStopFile, const std::string& stopFile);

    // ---- The log as it comes (Application's log callback) ----
    // Hands the script class's static OnLogMessage(string, string, LogType) every line logged from now on.
    void HearLog(managed::Class* script);
    // The line past the colour and size tags a game line may come decorated with.
    const char* PlainLine(const char* text);
    bool StartsWith(const char* text, const char* prefix);

    // ---- The keyboard as a user types on it, through SDL's event queue ----
    // Pushes the key's press or release and logs "<prefix>: <name> down|up" (or why it could not push it).
    void PushKey(const std::string& prefix, SDL_Keycode key, bool down, const char* name);

    // A readable 2 x 2 texture of one colour, applied.
    VeltoEngine::Texture2D* SolidTexture(VeltoEngine::Color colour);

    // ---- The mouse as a user moves it, through SDL's event queue ----
    // The shell takes the events in before the next frame. Points are screen pixels from the bottom
    // left; the events carry window points (the window's content scale, 1 without a window).
    enum class MouseEvent
    {
        Press,
        Motion,  // with the left button held
        Release,
    };
    // Pushes the event of the left button at the point and logs "<prefix>: <press|move|release> at
    // (x, y)" (or why it could not push it).
    void PushMouse(const std::string& prefix, MouseEvent event, float pixelX, float pixelY);
    // The same at a point of the game bundle's layout (a 750 x 1334 reference screen, from the
    // bottom left), scaled to this screen.
    constexpr float kLayoutWidth = 750, kLayoutHeight = 1334;
    void PushLayoutMouse(const std::string& prefix, MouseEvent event, float layoutX, float layoutY);

    // The screen rectangle of the named object's rect transform in pixels from the bottom left (its
    // world corners: the UI sample's canvases are screen-space overlays); false when there is no such
    // object or it has no rect transform.
    struct ScreenRect
    {
        float left = 0, bottom = 0, width = 0, height = 0;
        float CentreX() const { return left + width * 0.5f; }
        float CentreY() const { return bottom + height * 0.5f; }
    };
    bool FindScreenRect(const char* objectName, ScreenRect& out);

    // ---- The tutorial a fresh home's first start opens ----
    // Clicks the tutorial's skip button ("TutorialSkipButton") as a user would once it shows: the
    // press in one call (logging "<prefix>: skipping the tutorial"), the release in the next. `phase`
    // is the caller's, 0 at first: 1 pressed, 2 released. True while the click is under way.
    bool SkipTheTutorial(const std::string& prefix, int32_t& phase);
}
