/*
 * Runs the game's UI scripts in a test with time, key presses, music and log under the test's
 * control. The environment registers the engine modules and script classes; SetUp then routes a
 * few engine calls and game services to plain functions that read or fill shared globals, and
 * TearDown takes this down again. A test builds objects with the New helpers, moves time with
 * Step, which stores the delta before it runs the frame, and reads the outcome from native
 * components, the log or the music list. Objects exist as a managed wrapper and a native object,
 * and two small templates cross between them.
 */
#include "GameScripts/UI/Tests/ScreensTestSupport.h"

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/Play/Input/InputHub.h"
#include "GameScripts/UI/Achievements/AchievementPopup.h"
#include "GameScripts/UI/Achievements/AchievementScreen.h"
#include "GameScripts/UI/GameUIScripts.h"
#include "GameScripts/UI/Tests/UITestObjects.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/UILayer.h"
#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "ManagedApi/UIModule/UIModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/LegacyAnimation.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/DebugCalls.h"
#include "Runtime/Export/System/ManagedSystemCalls.h"
#include "Runtime/Export/System/SystemCalls.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace ve = VeltoEngine;

// Declared up here because the music function in the unnamed namespace needs it before its
// definition.
std::string ScreensTest_Std(managed::String* text);

namespace
{
    // A managed object whose Hit method counts (the target of the event listeners the tests add).
    class ScreensCounter : public managed::Object
    {
    public:
        // Borrowed from the fixture's m_Counters, which has to outlive any event that can still
        // call Hit.
        ScreensCallCount* count;
        // May be null, in which case the calls are only counted.
        ve::GameObject* watched;
    };
    void ScreensCounterHit(ScreensCounter* self)
    {
        // The old value is 0 on the first call only, so the watched state is noted once and later
        // calls do not overwrite it.
        if (self->count->calls++ == 0 && self->watched != nullptr)
            self->count->watchedActiveAtFirst = ve::GameObject_get_activeSelf(self->watched);
    }
    // Filled when the test image's classes are declared; CountCalls needs it to create a counter
    // and find its method.
    managed::Class* g_CounterClass = nullptr;

    void DeclareScreensTestClasses(managed::Image* image)
    {
        auto counter = managed::DeclareClass<ScreensCounter>(image, "ScreensTests", "Counter", nullptr);
        counter.InstanceMethod<&ScreensCounterHit>("Hit");
        g_CounterClass = counter.Get();
    }

    class ScreensTestEnvironment : public ExportTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            // The base goes first in both overrides, and the UI and sprite implementations are
            // added to what it provides.
            ExportTestEnvironment::BeforeEngineClasses();
            ProvideUIClassImplementations();
            ProvideSpriteClassImplementation();
        }
        void AfterEngineClasses() override
        {
            ExportTestEnvironment::AfterEngineClasses();
            RegisterManagedSystemCalls();
            RegisterDebugCalls();
            RegisterRandomMathCurveCalls();
            RegisterAudioModuleImage();
            RegisterUIModuleImage();
            RegisterTextRenderingModuleImage();
            RegisterUIToolkitImage();
            RegisterGameUIScripts();
            // The counter shares the image of the game's scripts but has a namespace of its own,
            // so GameClass, which looks in the empty namespace, does not find it by accident.
            managed::RegisterImageContents("Assembly-CSharp.dll", &DeclareScreensTestClasses);
            // Instantiate copies the scripts' fields.
            InstallManagedSerializationLayer();
            // Without this layer a copied object would lose the values of its script fields.
            InitializeManagedSerialization();
        }
    };

    // Global because the functions that replace engine calls are plain functions without a fixture
    // to reach. SetUp resets it, as it outlives each test.
    ScreensEngine g_ScreensEngine;
    std::vector<std::string> g_ScreensLog;
    ve::MonoBehaviour* g_ScreensTutorial = nullptr;

    float ScreensDelta() { return g_ScreensEngine.delta; }
    float ScreensTimeScale() { return g_ScreensEngine.timeScale; }
    // Constant: Step changes the frame's delta and never this one.
    float ScreensFixedDelta() { return 0.02f; }
    // Answers for key 27 alone; a query about another key is not down, whatever the test has set.
    bool ScreensKeyDown(int32_t key) { return key == 27 && g_ScreensEngine.escapeDown; }
    void ScreensLogLine(int32_t, managed::String* const* message, managed::Object*)
    {
        char* utf8 = managed::StringToUtf8(message != nullptr ? *message : nullptr);
        g_ScreensLog.emplace_back(utf8);
        // The converted text belongs to the caller. The log has made its own copy by now, so it
        // can be freed.
        managed::FreeText(utf8);
    }
    void ScreensPlayMusic(managed::String* name) { g_ScreensEngine.music.push_back(ScreensTest_Std(name)); }
    // Null plays the part of a scene without a tutorial, so a test can switch that with one flag.
    ve::MonoBehaviour* ScreensFindTutorial() { return g_ScreensEngine.tutorialPresent ? g_ScreensTutorial : nullptr; }
    bool ScreensTutorialFinished() { return g_ScreensEngine.tutorialFinished; }

    template <class T>
    T* ScreensWrap(::Object* object)
    {
        // The cast is unchecked: T has to be the managed type that belongs to the native object.
        return reinterpret_cast<T*>(GetOrCreateScriptingWrapper(object));
    }

    template <class T>
    T* ScreensNative(ve::Object* object)
    {
        // The way back from wrapper to native object, just as unchecked; T has to name the native
        // class behind the wrapper.
        return ScriptingObjectGetCachedPtr<T>(reinterpret_cast<ScriptingObjectPtr>(object));
    }

    ::GameObject* ScreensOwner(ve::Component* component) { return ScreensNative<::GameObject>(ve::Component_get_gameObject(component)); }
}

std::string ScreensTest_Std(managed::String* text)
{
    // A null string comes back as "", so results cannot tell a missing string from an empty one.
    if (text == nullptr)
        return "";
    char* utf8 = managed::StringToUtf8(text);
    // Copied before the buffer is freed in the next step.
    std::string result = utf8;
    managed::FreeText(utf8);
    return result;
}

VELTO_TEST_ENVIRONMENT(ScreensTestEnvironment);

// Returned by reference, so a field a test writes is seen by the next engine call that reads it.
ScreensEngine& ScreensWorld() { return g_ScreensEngine; }

ScreensTest::ScreensTest()
    : ScriptComponentTest({"VeltoEngine.UIModule.dll", "VeltoEngine.TextRenderingModule.dll", "VeltoEngine.AnimationModule.dll", kUIToolkitImageName})
{
}

void ScreensTest::SetUp()
{
    ScriptComponentTest::SetUp();
    m_Tags = CreateObjectOfType<TagManager>();
    m_Tags->Reset();
    // The manager has to be in its slot before the first game object of the test is made further
    // down.
    SetManagerInSlot(kTagManagerSlot, m_Tags);
    g_ScreensEngine = ScreensEngine{};
    g_ScreensLog.clear();
    // Each double is tied to the full managed signature, so the C++ function must take matching
    // arguments. They are kept in m_Calls so that they last for the whole test and end together.
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.Time::get_deltaTime()", reinterpret_cast<const void*>(&ScreensDelta)));
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.Time::get_timeScale()", reinterpret_cast<const void*>(&ScreensTimeScale)));
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.Time::get_fixedDeltaTime()", reinterpret_cast<const void*>(&ScreensFixedDelta)));
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.Input::GetKeyDownInt(System.Int32)", reinterpret_cast<const void*>(&ScreensKeyDown)));
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.DebugLogHandler::Internal_Log(VeltoEngine.LogType,System.String,VeltoEngine.Object)",
                                                   reinterpret_cast<const void*>(&ScreensLogLine)));
    ResetGameServices();
    InstallGameUILayer();
    // Copied after the UI layer is installed, so putting the struct back keeps its entries. Only
    // the three functions set below change.
    GameServices services = GetGameServices();
    services.soundBoardPlayMusic = &ScreensPlayMusic;
    services.findTutorialDirector = &ScreensFindTutorial;
    services.getTutorialDirectorFinished = &ScreensTutorialFinished;
    InstallGameServices(services);
    // Only its identity as a behaviour matters: it is what the tutorial lookup returns, so any
    // registered script will do.
    g_ScreensTutorial = static_cast<ve::MonoBehaviour*>(AddGameScript<ve::MonoBehaviour>("TargetMarker", NewUIObject("Tutorial")));
    // These slots are static and survive a test. Left filled, they would lead a new test's scripts
    // to objects of the previous one.
    UIScreenStack::InstanceSlot() = nullptr;
    TimeScaler::InstanceSlot() = nullptr;
    LogTool::InstanceSlot() = nullptr;
    DataStore::InstanceSlot() = nullptr;
    AchievementTracker::InstanceSlot() = nullptr;
    AchievementScreen::InstanceSlot() = nullptr;
    AchievementPopup::InstanceSlot() = nullptr;
    InputHub::InstanceSlot() = nullptr;
    LogTool::enabled = true;
    // Stays null until a test calls SetGameScale, and Step leaves the game's clock alone until
    // then.
    clock = nullptr;
}

void ScreensTest::TearDown()
{
    ResetGameServices();
    UIScreenStack::InstanceSlot() = nullptr;
    TimeScaler::InstanceSlot() = nullptr;
    LogTool::InstanceSlot() = nullptr;
    DataStore::InstanceSlot() = nullptr;
    AchievementTracker::InstanceSlot() = nullptr;
    AchievementScreen::InstanceSlot() = nullptr;
    AchievementPopup::InstanceSlot() = nullptr;
    InputHub::InstanceSlot() = nullptr;
    LogTool::enabled = false;
    g_ScreensTutorial = nullptr;
    // The slot is emptied before the manager is deleted, so nothing can reach it through the slot
    // afterwards.
    SetManagerInSlot(kTagManagerSlot, nullptr);
    DeleteEngineObject(m_Tags);
    ScriptComponentTest::TearDown();
    // Released only after the base has torn down its part: scripts may still ask for the time or
    // log while their objects go, and managed counters still point into m_Counters.
    m_Calls.clear();
    m_Counters.clear();
}

void ScreensTest::Step(float delta)
{
    // Stored before the frame runs because scripts read it during the frame. It is the unscaled
    // delta: the engine's time scale is only reported to scripts and not multiplied in here. With
    // a game scale of 0.5, Step(0.05) gives the game's clock 0.025.
    g_ScreensEngine.delta = delta;
    // The game's clock of this frame, whatever order the frame's scripts run in.
    if (clock != nullptr)
        clock->deltaTime = delta * clock->timeScale;
    RunFrame(double(delta));
}

void ScreensTest::StepFor(float seconds, float delta)
{
    // Rounds to the nearest whole frame, since plain truncation would lose one when the division
    // lands just below a whole number. 0.3 s at 0.05 gives 6 frames; 0.12 s would give 2. The
    // delta must be above zero.
    const int frames = int(seconds / delta + 0.5f);
    for (int i = 0; i < frames; ++i)
        Step(delta);
}

void ScreensTest::SetGameScale(float scale)
{
    // One clock serves the whole test; later calls change only its scale.
    if (clock == nullptr)
    {
        clock = AddGameScript<TimeScaler>("TimeScaler", NewUIObject("Clock"));
        TimeScaler::InstanceSlot() = clock;
    }
    // Takes effect with the next Step, which works out the clock's delta from it.
    clock->timeScale = scale;
}

// ---- Objects ----

::GameObject* ScreensTest::Native(ve::GameObject* object) { return ScreensNative<::GameObject>(object); }

ve::GameObject* ScreensTest::NewUIObject(const char* name, ve::GameObject* parent, bool active) { return NewUITestObject(name, parent, active); }

ve::UI::Text* ScreensTest::NewText(const char* name, ve::GameObject* parent)
{
    // AddScript gives the native behaviour; the managed component the tests use is its instance.
    return static_cast<ve::UI::Text*>(AddScript(Native(NewUIObject(name, parent)), ve::UI::TextClass())->GetInstance());
}

ve::UI::ImageGraphic* ScreensTest::NewImage(const char* name, ve::GameObject* parent)
{
    return static_cast<ve::UI::ImageGraphic*>(AddScript(Native(NewUIObject(name, parent)), ve::UI::ImageClass())->GetInstance());
}

ve::Sprite* ScreensTest::NewSprite(const char* name)
{
    ::Sprite* sprite = CreateObjectOfType<::Sprite>();
    sprite->SetName(name);
    return ScreensWrap<ve::Sprite>(sprite);
}

ve::AnimationClip* ScreensTest::NewClip(const char* name, float length)
{
    auto* clip = CreateObjectOfType<jorvane::AnimationClip>();
    clip->SetName(name);
    // The Animation component that NewScreen adds plays clips of the legacy kind.
    clip->SetLegacy(true);
    // The curve names no target, so it moves nothing. It is there for its last key, which gives
    // the clip its length.
    jorvane::FloatCurve curve;
    (void)curve.curve.AddKey(::AnimationCurve::Keyframe(0.0f, 0.0f));
    (void)curve.curve.AddKey(::AnimationCurve::Keyframe(length, 1.0f));
    clip->GetFloatCurves().push_back(curve);
    // Comes after the curve is added, so the clip is woken with its data complete, as if loaded
    // from disk.
    clip->AwakeAfterLoad(kDidLoadFromDisk);
    return ScreensWrap<ve::AnimationClip>(clip);
}

UIScreen* ScreensTest::NewScreen(const ScreenOptions& options)
{
    // Made inactive, so the components can be gathered before anything on the object wakes up.
    ve::GameObject* root = NewUIObject((std::string(options.name) + "Screen").c_str(), nullptr, false);
    ::GameObject* native = Native(root);
    // Has to be there before the script is added, as the screen looks for its group when it
    // awakes.
    native->AddComponentInternal(CreateObjectOfType<UI::CanvasGroup>());
    // A screen without clips gets no Animation at all, so tests also cover that kind of object.
    if (options.showClip > 0.0f || options.hideClip > 0.0f)
    {
        ::Animation* animation = CreateObjectOfType<::Animation>();
        // Otherwise a clip could start by itself when the object is activated, without any show.
        animation->SetPlayAutomatically(false);
        native->AddComponentInternal(animation);
    }
    if (options.withContent)
        NewUIObject("Content", root, false);
    // Activated before the script is added, so that Awake runs at once, while the fields below
    // still have their defaults.
    native->Activate();
    auto* screen = AddGameScript<UIScreen>("UIScreen", root);
    screen->screenName = Text(options.name);
    screen->isMainScreen = options.main;
    screen->useFade = options.useFade;
    screen->useEngineTime = options.useEngineTime;
    screen->fadeInTime = options.fadeIn;
    screen->fadeOutTime = options.fadeOut;
    screen->musicTrack = Text(options.music);
    // Both events need an object with its constructor run, because CountCalls adds listeners to
    // them directly.
    screen->onShow = static_cast<ve::Events::VeltoEvent*>(managed::ObjectNew(ve::Events::VeltoEventClass()));
    ve::Events::VeltoEventBase_ctor(screen->onShow);
    screen->onHide = static_cast<ve::Events::VeltoEvent*>(managed::ObjectNew(ve::Events::VeltoEventClass()));
    ve::Events::VeltoEventBase_ctor(screen->onHide);
    ::Animation* animation = native->QueryComponent<::Animation>();
    if (animation != nullptr)
    {
        dynamic_array<PPtr<jorvane::AnimationClip>> clips;
        // A length of 0 leaves the screen's clip field unset, which is how a test asks for a show
        // or hide without a clip.
        if (options.showClip > 0.0f)
        {
            screen->showClip = NewClip((std::string(options.name) + "Show").c_str(), options.showClip);
            clips.push_back(PPtr<jorvane::AnimationClip>(ScreensNative<jorvane::AnimationClip>(screen->showClip)));
        }
        if (options.hideClip > 0.0f)
        {
            screen->hideClip = NewClip((std::string(options.name) + "Hide").c_str(), options.hideClip);
            clips.push_back(PPtr<jorvane::AnimationClip>(ScreensNative<jorvane::AnimationClip>(screen->hideClip)));
        }
        animation->SetClips(clips);
    }
    // Awake ran when the script was added, before the Animation had its clips; it looks again.
    UIScreen_FindComponents(screen);
    // Fails here, at the source, rather than in Alpha or Interactive, which use the group without
    // a check.
    EXPECT_NE(nullptr, screen->canvasGroup);
    // Leaves the screen hidden, the state the tests start from before they show it or hand it to a
    // stack.
    UIScreen_Deactivate(screen);
    return screen;
}

UIScreenStack* ScreensTest::NewStack(const std::vector<UIScreen*>& screens)
{
    ve::GameObject* root = NewUIObject("Stack", nullptr, false);
    Native(root)->Activate();
    auto* stack = AddGameScript<UIScreenStack>("UIScreenStack", root);
    // A view on the stack's own list, so adding here changes the stack. The order given is kept.
    managed::ListOf<UIScreen*> list(stack->screens);
    for (UIScreen* screen : screens)
        list.Add(screen);
    // The stack has not started yet; its first screen shows in the next Step.
    return stack;
}

void ScreensTest::AddRule(UIScreen* screen, const char* other, int32_t action)
{
    // The rule is stored on the screen that reacts, and `other` names the screen whose opening
    // sets it off.
    managed::ListOf<ScreenRule*>(screen->rules).Add(NewScreenRule(Text(other), action));
}

float ScreensTest::Alpha(UIScreen* screen) { return ScreensNative<UI::CanvasGroup>(screen->canvasGroup)->GetAlpha(); }

bool ScreensTest::Interactive(UIScreen* screen)
{
    UI::CanvasGroup* group = ScreensNative<UI::CanvasGroup>(screen->canvasGroup);
    // Both flags must be set, so a false result means that at least one of them is off, not
    // necessarily both.
    return group->GetInteractable() && group->GetBlocksRaycasts();
}

bool ScreensTest::ContentActive(UIScreen* screen)
{
    ve::GameObject* content = UIScreen_GetContent(screen);
    // Reads the content's own flag and ignores inactive parents. A screen without content counts
    // as not active.
    return content != nullptr && ve::GameObject_get_activeSelf(content);
}

float ScreensTest::ClipSpeed(UIScreen* screen, ve::AnimationClip* clip)
{
    ::Animation* animation = ScreensOwner(screen)->QueryComponent<::Animation>();
    // States are found by the clip's name. The screen must have been made with a clip, as only
    // then does it have an Animation; a clip without a state gives -1, which no real speed in
    // these tests equals.
    jorvane::AnimationState* state = animation->GetState(ScreensNative<jorvane::AnimationClip>(clip)->GetName());
    return state == nullptr ? -1.0f : state->GetSpeed();
}

std::vector<std::string> ScreensTest::History(UIScreenStack* stack)
{
    std::vector<std::string> names;
    managed::ListOf<managed::String*> history(stack->history);
    for (int32_t i = 0; i < history.Count(); ++i)
        names.push_back(Std(history[i]));
    return names;
}

ScreensTest::CallCount* ScreensTest::CountCalls(ve::Events::VeltoEvent* event, ve::GameObject* watched)
{
    // Held by pointer, so the address handed to the managed counter and to the test stays valid
    // when the vector grows.
    m_Counters.push_back(std::make_unique<CallCount>());
    auto* counter = static_cast<ScreensCounter*>(managed::ObjectNew(g_CounterClass));
    counter->count = m_Counters.back().get();
    counter->watched = watched;
    managed::Method* hit = managed::ClassGetMethodFromName(g_CounterClass, "Hit", 0);
    // Binds Hit to this one counter, so two events counted in a test keep separate numbers.
    ve::Events::VeltoEvent_AddListener(event, managed::DelegateNew(ve::Events::VeltoActionClass(), counter, hit));
    return m_Counters.back().get();
}

managed::Class* ScreensTest::GameClass(const char* className)
{
    // Looked up in the empty namespace, where the game's scripts are found by class name alone.
    managed::Class* klass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", className);
    EXPECT_NE(nullptr, klass) << className;
    return klass;
}

managed::String* ScreensTest::Text(const char* text) { return managed::StringNew(text); }
std::string ScreensTest::Std(managed::String* text) { return ScreensTest_Std(text); }
std::string ScreensTest::TextOf(ve::UI::Text* text) { return Std(ve::UI::Text_get_text(text)); }
bool ScreensTest::Active(ve::GameObject* object) { return ve::GameObject_get_activeSelf(object); }
bool ScreensTest::Active(ve::Component* component) { return Active(ve::Component_get_gameObject(component)); }

// A reference to the live log, so a test can clear it between cases or remember its size.
std::vector<std::string>& ScreensTest::LogLines() { return g_ScreensLog; }

int ScreensTest::LogCount(const std::string& part) const
{
    int count = 0;
    // Counts lines, not occurrences: a line holding the text twice adds 1. An empty text would
    // match each line.
    for (const std::string& line : g_ScreensLog)
        count += line.find(part) != std::string::npos;
    return count;
}
