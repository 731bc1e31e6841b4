#pragma once
// The standard assets' tests: the scripts as script components of the script component's world
// with the toolkit's image loaded and the engine's curve calls, the engine's frame count, frame
// delta, input (axes, buttons, mouse, acceleration, touches), screen size and log replaced by a test
// world, and an event system
// on its own object through which the tests send pointer events to the controls.
#include <string>
#include <vector>

#include "GameScripts/StandardAssets/TouchControls.h"
#include "GameScripts/StandardAssets/VirtualInput.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

namespace VeltoEngine::UI
{
    class EventSystem;
}

struct InputTestWorld
{
    int32_t frame = 1;
    float delta = 0.0f;
    // The engine's own axes and buttons (absent names read 0 and false, as the engine's do).
    std::vector<std::pair<std::string, float>> axes, rawAxes;
    std::vector<std::string> heldButtons, downButtons, upButtons;
    VeltoEngine::Vector3 mouse{0.0f, 0.0f, 0.0f};
    VeltoEngine::Vector3 acceleration{0.0f, 0.0f, 0.0f};
    std::vector<VeltoEngine::Touch> touches;
    int32_t screenWidth = 800, screenHeight = 600;
    // What was logged: "<type> <text>".
    std::vector<std::string> logged;
};
InputTestWorld& InputWorld();

class StandardAssetsTest : public ScriptComponentTest
{
protected:
    StandardAssetsTest();
    void SetUp() override;
    void TearDown() override;

    // One frame: the frame count moves on, the delta is the given one, then the script passes run.
    void Step(float delta);
    // A script of the class on a new (or the given) object; its managed instance.
    template <class T>
    T* Add(managed::Class* klass, GameObject* object = nullptr)
    {
        return static_cast<T*>(AddScript(object != nullptr ? object : NewGameObject("Control"), klass)->GetInstance());
    }
    static GameObject* NativeObjectOf(VeltoEngine::Component* component);
    static ::MonoBehaviour* NativeOf(VeltoEngine::MonoBehaviour* behaviour);
    // The scene's event system (made on first use, on its own object "EventSystem").
    VeltoEngine::UI::EventSystem* SceneEventSystem();
    // A pointer event of the kind sent through the event execution to the component's object.
    void SendPointer(VeltoEngine::Component* target, VeltoEngine::UI::EventTriggerType kind, VeltoEngine::Vector2 position, int32_t pointerId = -1);
    int CountLogged(const std::string& part) const;
    static managed::String* Name(const char* text);
    static std::string Text(managed::String* text);

private:
    std::vector<const void*> m_Saved;
    MonoServices m_SavedServices;
    VeltoEngine::UI::EventSystem* m_EventSystem = nullptr;
};
