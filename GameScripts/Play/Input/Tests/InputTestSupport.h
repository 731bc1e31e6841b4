#pragma once
// The input hub's tests: the play library's scripts as script components of the script component's
// world, with the raw input the schemes read set by the test. Touches come through the input
// layer's touch services, acceleration, orientation and the gyroscope through the system calls'
// services; keys, the mouse axes and position and the screen's size and dpi are answered by stand-ins
// of their engine calls. The hub's slot and the service record are reset around each test, and the
// play layer's installer fills the record again.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GameScripts/Game/Tests/GameCoreTestSupport.h"
#include "GameScripts/Play/Input/InputHub.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Input/InputServices.h"
#include "Runtime/Input/Touch.h"

struct InputTestWorld
{
    std::set<int32_t> held, down, up;
    std::vector<std::pair<std::string, float>> axes;
    float mouseX = 0.0f, mouseY = 0.0f;
    float acceleration[3] = {0.0f, 0.0f, 0.0f};
    int32_t orientation = 3;
    bool gyroscope = false;
    std::vector<::Touch> touches;
    int32_t width = 1334, height = 750;
    float dpi = 326.0f;

    // A key pressed this frame (held from now on), or released this frame.
    void Press(int32_t key) { held.insert(key), down.insert(key); }
    void Release(int32_t key) { held.erase(key), up.insert(key); }
    // Forgets this frame's edges and the ended touches (as the engine's next frame does).
    void NextFrame();
    static ::Touch MakeTouch(int32_t finger, float x, float y, int32_t phase);
};
InputTestWorld& InputWorld();
// The recorder's name of an axis raise ("h:0.5").
std::string InputAxisText(const char* axis, float value);

// Records the raises of a scheme's events as names, in order ("h:0.5", "primary press", …).
class InputEventRecorder
{
public:
    void Attach(ControlScheme* scheme);
    std::vector<std::string> names;
};

class PlayInputTest : public GameCoreTest
{
protected:
    PlayInputTest();
    void SetUp() override;
    void TearDown() override;

    // A hub on a new object (its Awake has run; its Start runs in the next frame).
    InputHub* AddHub();
    // Runs a frame and then drops the frame's key edges and ended touches.
    void Frame(float delta = 0.1f);

private:
    InputServices m_SavedInput;
    ExportSystemServices m_SavedSystem;
    std::vector<const void*> m_SavedCalls;
};
