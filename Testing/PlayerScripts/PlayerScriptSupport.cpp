/*
 * Gives test scripts a user's hands and eyes: it queues synthetic SDL key and mouse events, finds
 * UI objects on the screen, and reads and writes the log. Mouse input narrows step by step, from
 * layout points to screen pixels to the window points SDL events carry, and ends in PushMouse,
 * which logs each event before queuing it. SkipTheTutorial joins the two sides, taking its click
 * point from FindScreenRect. The stop-file helpers work together too, as the file's name decides
 * which default run limit applies.
 */
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

#include <SDL2/SDL.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    void ScriptLog(const std::string& line) { VeltoEngine::Debug_Log(managed::StringNew(line.c_str())); }

    void LogAndQuit(const std::string& line)
    {
        ScriptLog(line);
        VeltoEngine::Application_Quit();
    }

    // The delegate has no target object, so OnLogMessage must be a static method of the class,
    // declared with three parameters.
    void HearLog(managed::Class* script)
    {
        VeltoEngine::Application_add_logMessageReceived(
            managed::DelegateNew(VeltoEngine::Application_LogCallbackClass(), nullptr, managed::ClassGetMethodFromName(script, "OnLogMessage", 3)));
    }

    // Returns a pointer into `text`, valid as long as that is. Only leading tags go:
    // "<color=red><size=12>Hi</size></color>" gives "Hi</size></color>", so compare the start of
    // the result, not the whole. A '<' that is never closed stays.
    const char* PlainLine(const char* text)
    {
        while (*text == '<')
        {
            const char* close = std::strchr(text, '>');
            if (close == nullptr)
                break;
            text = close + 1;
        }
        return text;
    }

    bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

    std::string StopFileFromEnvironment(const char* variable)
    {
        const char* file = std::getenv(variable);
        // A std::string cannot be built from null, so an unset variable becomes "", the same as
        // one set to nothing.
        return file != nullptr ? file : "";
    }

    bool StopFileExists(const std::string& file)
    {
        // The overload with an error code does not throw; a path that cannot be examined counts as
        // not there.
        std::error_code missing;
        return !file.empty() && std::filesystem::exists(file, missing);
    }

    int RunLimitMs(const char* variable, int byDefault, int withStopFile, const std::string& stopFile)
    {
        const char* ms = std::getenv(variable);
        // The variable wins over both defaults, even with a stop file. Text that does not begin
        // with a number counts as 0.
        return ms != nullptr ? std::atoi(ms) : stopFile.empty() ? byDefault : withStopFile;
    }

    void PushKey(const std::string& prefix, SDL_Keycode key, bool down, const char* name)
    {
        // Only the type, state and keycode are filled in; the scancode, modifiers and window id
        // stay 0.
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        ScriptLog(prefix + ": " + name + (down ? " down" : " up"));
        // SDL returns 1 for a queued event, 0 for one an event filter dropped and a negative
        // number on failure.
        if (SDL_PushEvent(&event) != 1)
            ScriptLog(prefix + ": cannot push an event: " + SDL_GetError());
    }

    VeltoEngine::Texture2D* SolidTexture(VeltoEngine::Color colour)
    {
        VeltoEngine::Texture2D* texture = VeltoEngine::Texture2D_New(2, 2);
        // Four elements for the 2 x 2 texels; the two sizes have to change together.
        managed::Array* pixels = managed::ArrayNew(managed::ClassOf<VeltoEngine::Color>(), 4);
        for (size_t i = 0; i < 4; ++i)
            *static_cast<VeltoEngine::Color*>(managed::ArrayElementAddress(pixels, sizeof(VeltoEngine::Color), i)) = colour;
        VeltoEngine::Texture2D_SetPixels(texture, pixels);
        VeltoEngine::Texture2D_Apply(texture);
        return texture;
    }

    namespace
    {
        // Screen pixels per window point: the window's content scale, 1 without a window.
        float PixelsPerPoint()
        {
            // SDL numbers windows from 1, so this tries ids 1 to 7 and takes the first window with
            // a width. A 750 pixel screen in a 375 point window gives 2.
            for (uint32_t id = 1; id < 8; ++id)
                if (SDL_Window* window = SDL_GetWindowFromID(id))
                {
                    int width = 0, height = 0;
                    SDL_GetWindowSize(window, &width, &height);
                    if (width > 0)
                        return float(VeltoEngine::Screen_get_width()) / float(width);
                }
            return 1.0f;
        }
    }

    void PushMouse(const std::string& prefix, MouseEvent kind, float pixelX, float pixelY)
    {
        const float scale = PixelsPerPoint();
        const int x = int(std::lround(pixelX / scale));
        // SDL counts y down from the top, the caller up from the bottom. On a screen 1334 pixels
        // high with scale 2, pixel (100, 334) becomes point (50, 500).
        const int y = int(std::lround((float(VeltoEngine::Screen_get_height()) - pixelY) / scale));
        SDL_Event event{};
        if (kind == MouseEvent::Motion)
        {
            event.type = SDL_MOUSEMOTION;
            event.motion.x = x;
            event.motion.y = y;
            // The held button in the state makes the motion a drag.
            event.motion.state = SDL_BUTTON_LMASK;
        }
        else
        {
            event.type = kind == MouseEvent::Press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = kind == MouseEvent::Press ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = x;
            event.button.y = y;
        }
        char line[160];
        // The line shows the caller's pixels, not the converted window points; a long prefix is
        // cut to fit the buffer.
        std::snprintf(line, sizeof line, "%s: %s at (%g, %g)", prefix.c_str(),
                      kind == MouseEvent::Press ? "press" : (kind == MouseEvent::Motion ? "move" : "release"), double(pixelX), double(pixelY));
        ScriptLog(line);
        if (SDL_PushEvent(&event) != 1)
            ScriptLog(prefix + ": cannot push an event: " + SDL_GetError());
    }

    void PushLayoutMouse(const std::string& prefix, MouseEvent kind, float layoutX, float layoutY)
    {
        // Each axis scales by itself: on a 1500 x 2000 screen the layout's centre (375, 667) lands
        // at (750, 1000), though the proportions differ.
        PushMouse(prefix, kind, layoutX * float(VeltoEngine::Screen_get_width()) / kLayoutWidth,
                  layoutY * float(VeltoEngine::Screen_get_height()) / kLayoutHeight);
    }

    bool FindScreenRect(const char* objectName, ScreenRect& out)
    {
        using namespace VeltoEngine;
        GameObject* go = GameObject_Find(managed::StringNew(objectName));
        if (go == nullptr)
            return false;
        auto* rect = CastAs<RectTransform>(GameObject_get_transform(go));
        if (rect == nullptr)
            return false;
        // Corners 0 and 2 are opposite, bottom left and top right, and give the whole rectangle:
        // (100, 200) and (300, 260) make it 200 x 60 with its centre at (200, 230).
        managed::Array* corners = managed::ArrayNew(managed::ClassOf<Vector3>(), 4);
        RectTransform_GetWorldCorners(rect, corners);
        const auto* points = static_cast<const Vector3*>(managed::ArrayElementAddress(corners, sizeof(Vector3), 0));
        out.left = points[0].x;
        out.bottom = points[0].y;
        out.width = points[2].x - points[0].x;
        out.height = points[2].y - points[0].y;
        return true;
    }

    bool SkipTheTutorial(const std::string& prefix, int32_t& phase)
    {
        // Kept from the press to the release, so both fall on the same point even if the button
        // has moved or gone by then.
        static ScreenRect s_Button;
        // One call does one step, so a caller that calls once a frame gets press and release in
        // separate frames.
        if (phase == 1)
        {
            PushMouse(prefix, MouseEvent::Release, s_Button.CentreX(), s_Button.CentreY());
            phase = 2;
            return true;
        }
        if (phase != 0)
            return false;
        VeltoEngine::GameObject* button = VeltoEngine::GameObject_Find(managed::StringNew("TutorialSkipButton"));
        // False here leaves `phase` at 0, so the caller can try again until the button shows.
        // After the click it is false too, with `phase` at 2.
        if (button == nullptr || !VeltoEngine::GameObject_get_activeInHierarchy(button) || !FindScreenRect("TutorialSkipButton", s_Button))
            return false;
        ScriptLog(prefix + ": skipping the tutorial");
        PushMouse(prefix, MouseEvent::Press, s_Button.CentreX(), s_Button.CentreY());
        phase = 1;
        return true;
    }
}
