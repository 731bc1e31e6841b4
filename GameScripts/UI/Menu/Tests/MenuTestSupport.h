#pragma once
// The menu pages' tests: the UI library's scripts as script components of the script component's
// world with the UI toolkit, the real data store on each test's own folders and preferences (its
// definitions the small tables the tests build), the keys that go down in a frame, and the local
// clock the daily reward counts days on set by the test.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "GameScripts/Game/Tests/GameDataTestSupport.h"
#include "GameScripts/UI/Menu/MenuSupport.h"

namespace VeltoEngine
{
    namespace UI
    {
        class ImageGraphic;
        class Text;
    }
}

// The local clock of the tests: a date and a time of day.
void SetMenuClock(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second = 0);

class MenuTest : public GameDataTest
{
protected:
    MenuTest();
    void SetUp() override;
    void TearDown() override;

    // A data store (woken) with a new save and empty definitions, reported loaded.
    DataStore* AddMenuStore();
    // The definitions' lists.
    void AddLevel(const char* key, const char* name, int32_t kind, std::vector<std::string> goals = {});
    void AddDailyReward(const char* kind, int32_t amount);
    void AddItem(const char* key, const char* name, float value, const char* description);
    void AddEffect(const char* key, const char* name, float value, const char* description);
    void AddEnemy(const char* key, const char* species);

    // A game object with a rect transform (active unless said otherwise), and UI components on one.
    GameObject* NewRectObject(const char* name, bool active = true);
    VeltoEngine::UI::Text* NewText(const char* name);
    VeltoEngine::UI::ImageGraphic* NewImage(const char* name);
    VeltoEngine::GameObject* NewFlag(const char* name, bool active = false);  // a plain object
    template <class T>
    T* AddMenu(const char* className, GameObject* object = nullptr)
    {
        return AddGame<T>(className, object != nullptr ? object : NewRectObject(className));
    }
    // The managed game object of an engine object.
    static VeltoEngine::GameObject* Managed(GameObject* object);
    static std::string TextOf(VeltoEngine::UI::Text* text);
    static bool On(VeltoEngine::GameObject* object);

    // Keys that go down in the next frame (Escape 27, J 106).
    std::set<int32_t>& keysDown;
    // One frame of the raw delta, then the frame's key edges are gone.
    void Frame(float rawDelta = 0.1f);
};
