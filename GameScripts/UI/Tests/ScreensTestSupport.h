#pragma once
// The screens in the export layer's world: real game objects with rect transforms, canvas groups,
// legacy Animation components playing test clips, UI texts and images, clones through the managed
// serialization. The engine's frame delta, time scale, Escape key and log are the test's; the game's
// clock is a real time scaler whose scale the test sets. The game's service record has doubles for
// the sound board's music and the tutorial.
#include <memory>
#include <string>
#include <vector>

#include "GameScripts/UI/Screens/UIScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"

namespace VeltoEngine
{
    class Sprite;
    namespace UI
    {
        class Graphic;
        class ImageGraphic;
        class Text;
    }
}
class TimeScaler;

// The engine and the doubles as the test sets and reads them.
struct ScreensEngine
{
    float delta = 0.0f;
    float timeScale = 1.0f;
    bool escapeDown = false;
    // The music lists the sound board double was asked for, in order.
    std::vector<std::string> music;
    // The tutorial double: present, and finished.
    bool tutorialPresent = false;
    bool tutorialFinished = false;
};
ScreensEngine& ScreensWorld();

struct ScreensCallCount
{
    int calls = 0;
    bool watchedActiveAtFirst = false;
};

class TagManager;

class ScreensTest : public ScriptComponentTest
{
protected:
    ScreensTest();
    void SetUp() override;
    void TearDown() override;

    // One frame of the engine delta; frames of the delta covering the seconds.
    void Step(float delta = 0.1f);
    void StepFor(float seconds, float delta = 0.1f);
    // The game's clock: a time scaler at the scale (made on first use).
    void SetGameScale(float scale);

    // A UI object (a rect transform) under the parent, active or not.
    VeltoEngine::GameObject* NewUIObject(const char* name, VeltoEngine::GameObject* parent = nullptr, bool active = true);
    VeltoEngine::UI::Text* NewText(const char* name, VeltoEngine::GameObject* parent);
    VeltoEngine::UI::ImageGraphic* NewImage(const char* name, VeltoEngine::GameObject* parent);
    VeltoEngine::Sprite* NewSprite(const char* name);
    template <class T>
    T* AddGameScript(const char* className, VeltoEngine::GameObject* object)
    {
        return static_cast<T*>(AddScript(Native(object), GameClass(className))->GetInstance());
    }

    // A legacy clip of the length (a float curve from 0 to the length) with the name.
    VeltoEngine::AnimationClip* NewClip(const char* name, float length);

    struct ScreenOptions
    {
        const char* name = "A";
        bool main = true;
        bool useFade = true;
        bool useEngineTime = true;
        float fadeIn = 0.0f;
        float fadeOut = 0.0f;
        float showClip = 0.0f;  // 0: no clip
        float hideClip = 0.0f;
        bool withContent = true;
        const char* music = "";
    };
    // A screen on its own root (active) with a canvas group, an Animation holding the clips asked
    // for, and an inactive content child; its Awake has run (the scripts start in the next frame).
    UIScreen* NewScreen(const ScreenOptions& options);
    // The stack on its own root, listing the screens (registered when its Awake runs, at once).
    UIScreenStack* NewStack(const std::vector<UIScreen*>& screens);
    static void AddRule(UIScreen* screen, const char* other, int32_t action);

    // What a screen shows.
    static float Alpha(UIScreen* screen);
    static bool Interactive(UIScreen* screen);  // interactable and blocking raycasts
    static bool ContentActive(UIScreen* screen);
    // The speed of the screen's Animation state for the clip.
    static float ClipSpeed(UIScreen* screen, VeltoEngine::AnimationClip* clip);
    static std::vector<std::string> History(UIScreenStack* stack);
    // The event's invocations (a listener added to it), and whether the watched object was active
    // at the first.
    using CallCount = ScreensCallCount;
    CallCount* CountCalls(VeltoEngine::Events::VeltoEvent* event, VeltoEngine::GameObject* watched = nullptr);

    static ::GameObject* Native(VeltoEngine::GameObject* object);
    static managed::Class* GameClass(const char* className);
    static managed::String* Text(const char* text);
    static std::string Std(managed::String* text);
    static std::string TextOf(VeltoEngine::UI::Text* text);
    static bool Active(VeltoEngine::GameObject* object);
    static bool Active(VeltoEngine::Component* component);

    // The engine log's lines (texts) and how many contain the part.
    std::vector<std::string>& LogLines();
    int LogCount(const std::string& part) const;

    TimeScaler* clock = nullptr;

private:
    TagManager* m_Tags = nullptr;
    std::vector<std::unique_ptr<CallDouble>> m_Calls;
    std::vector<std::unique_ptr<CallCount>> m_Counters;
};
