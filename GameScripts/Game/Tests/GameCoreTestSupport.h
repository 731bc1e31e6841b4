#pragma once
// The game's core scripts as script components of the script component's world: the game's image
// registered, the engine's frame and fixed deltas answered by a test clock that applies an engine
// time scale as the engine does, the engine's log handler recording, the managers' slots and the game's service record reset around each
// test.
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameServices.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

// The engine clock as the tests set it: the engine's deltas are the raw ones times its time scale.
struct GameTestClock
{
    float rawDelta = 0.0f;
    float rawFixedDelta = 0.02f;
    float engineTimeScale = 1.0f;
};
GameTestClock& GameClock();

// The engine log's lines while it lives (the engine's log handler is the test's): their texts and
// log types (2 a warning, 3 a plain line).
class GameLogCapture
{
public:
    GameLogCapture();
    int Count(const std::string& message) const;
    bool Contains(const std::string& part) const;
    std::vector<std::string>& messages;
    std::vector<int32_t>& types;
};

class GameCoreTest : public ScriptComponentTest
{
protected:
    GameCoreTest();
    // The fixture's script manager also loads these test assemblies (the UI toolkit's, for one).
    explicit GameCoreTest(std::initializer_list<const char*> testAssemblies);
    void SetUp() override;
    void TearDown() override;

    // One frame with the given raw engine delta.
    void Step(float rawDelta);
    // A script of the game's class on a new (or the given) object; its managed instance.
    template <class T>
    T* AddGame(const char* className, GameObject* object = nullptr)
    {
        return static_cast<T*>(AddScript(object != nullptr ? object : NewGameObject(className), GameClass(className))->GetInstance());
    }
    static managed::Class* GameClass(const char* className);
    static managed::String* Text(const char* text);

private:
    std::vector<const void*> m_Saved;
    MonoServices m_SavedServices;
    ObjectServices m_SavedObjectServices;
};
