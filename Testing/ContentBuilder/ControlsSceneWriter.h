#pragma once
// The on-screen controls of --controls-scene, added to the UI sample's "Canvas" (UISampleWriter.h):
// "Controls" (a rect transform at the canvas's bottom left, size 0) carries the standard assets'
// TouchControlsRoot, and under it, each a rect transform, a canvas renderer and a white toolkit
// image pivoted at its centre:
// - "Joystick" (120 x 120 at (200, 650) in pixels from the bottom left): OnScreenJoystick on
//   "Horizontal" and "Vertical", travel 100;
// - "TouchPad" (200 x 200 at (600, 600)): TouchPadControl on "Mouse X" and "Mouse Y", so that it
//   shares no axis with the joystick.
// "Cube", a plain object at the origin, carries PlayerTests.ControlsCubeScript of the player's test
// scripts, which switches the virtual input to the touch backend, shows the controls and moves the
// cube by the virtual axes. The scripts' assets sit in "globalgamemanagers.assets" from
// kControlsFirstScriptLocalID on.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MonoScript;
class Object;
class Transform;
struct TypeRecord;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    inline constexpr const char* kControlsRootName = "Controls";
    inline constexpr const char* kControlsJoystickName = "Joystick";
    inline constexpr const char* kControlsTouchPadName = "TouchPad";
    inline constexpr const char* kControlsCubeName = "Cube";
    inline constexpr const char* kControlsCubeScriptClass = "ControlsCubeScript";
    inline constexpr float kControlsJoystickX = 200, kControlsJoystickY = 650, kControlsJoystickSize = 120;
    inline constexpr float kControlsTouchPadX = 600, kControlsTouchPadY = 600, kControlsTouchPadSize = 200;
    inline constexpr int64_t kControlsFirstScriptLocalID = 70;

    class ControlsScene
    {
    public:
        using Make = std::function<Object*(const TypeRecord*)>;

        // The root's, the joystick's, the touch pad's and the cube's script assets, in that order.
        [[nodiscard]] bool MakeScripts(const Make& make, std::string& error);
        const std::vector<MonoScript*>& GetScripts() const { return m_Scripts; }
        static int64_t LocalIDOf(size_t index) { return kControlsFirstScriptLocalID + int64_t(index); }

        // The controls under the canvas and the cube, into the scene from localID on; the scripts'
        // classes must be loaded (their assets reloaded), since the touch pad's axis names are set
        // on its instance. False with the reason when a class is missing.
        [[nodiscard]] bool AddToScene(const Make& make, serializedwriter::SerializedFileWriter& level, int64_t& localID, Transform& canvas,
                                      MonoScript& imageScript, std::string& error);

    private:
        std::vector<MonoScript*> m_Scripts;
    };
}
