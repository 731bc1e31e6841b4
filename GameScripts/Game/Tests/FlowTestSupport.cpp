/*
 * Runs game-flow scripts against recorded doubles instead of the real engine clock, scene, log and
 * game services. SetUp clears the shared globals and swaps engine calls for functions that read or
 * write those globals; a test then adds the groups of services it needs through the Install and
 * Make helpers. Step moves the clock and runs a frame, the scripts under test call the doubles,
 * and the test reads the outcome through Flow(), ActorOf() and LogLines(). Because all doubles
 * share the same globals, state set by one helper is visible to the others until the next SetUp or
 * TearDown.
 */
#include "GameScripts/Game/Tests/FlowTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/ResumeCountdown.h"
#include "GameScripts/Game/GameScripts.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Events.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/System/ManagedSystemCalls.h"
#include "Runtime/Export/System/SystemCalls.h"
#include "Platform/Preferences/PlayerPreferences.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"

namespace
{
    namespace ve = VeltoEngine;

    class FlowTestEnvironment : public ExportTestEnvironment
    {
    protected:
        // The base step runs first, then the shader and material implementations are added on top.
        // They belong in this hook because it comes before the engine classes are set up.
        void BeforeEngineClasses() override
        {
            ExportTestEnvironment::BeforeEngineClasses();
            ProvideShaderClassImplementation();  // the world's scrolling material
            ProvideMaterialsClassImplementations();
        }
        // Game scripts are registered last, after the engine classes and the system and math calls
        // have been registered.
        void AfterEngineClasses() override
        {
            ExportTestEnvironment::AfterEngineClasses();
            RegisterManagedSystemCalls();
            RegisterRandomMathCurveCalls();  // the curves
            RegisterGameScripts();
        }
    };

    // delta holds the raw frame length and time holds the scaled sum, so the two do not add up
    // directly when scale differs from 1.
    struct FlowClock
    {
        float delta = 0.0f;
        float scale = 1.0f;
        float time = 0.0f;
    };
    FlowClock g_FlowClock;
    FlowRecord g_FlowRecord;
    std::vector<std::string> g_FlowLog;
    // Looked up with operator[] by most of the actor doubles, so asking about a behaviour that was
    // not registered adds a default entry instead of failing.
    std::map<ve::MonoBehaviour*, FlowActor> g_FlowActors;

    struct FlowDoubles
    {
        ve::MonoBehaviour* stack = nullptr;
        ve::MonoBehaviour* hud = nullptr;
        ve::MonoBehaviour* track = nullptr;
        ve::MonoBehaviour* windowSound = nullptr;
        ve::GameObject* toggled[3] = {};
        managed::Array* slots = nullptr;
        ve::Transform* pivot = nullptr;
        ve::Events::VeltoEvent* thirdPress = nullptr;
    };
    FlowDoubles g_FlowDoubles;

    // Scaled on read: a raw delta of 0.1 at scale 0.5 is reported as 0.05, the same amount Step
    // adds to time.
    float FlowDeltaTime() { return g_FlowClock.delta * g_FlowClock.scale; }
    float FlowTimeScale() { return g_FlowClock.scale; }
    // Constant whatever the scale, unlike the frame delta above.
    float FlowFixedDeltaTime() { return 0.02f; }
    float FlowTime() { return g_FlowClock.time; }
    std::string g_FlowSceneName = "TimedRun";
    // Any handle will do, since the name double ignores the one it is given; the scene is chosen
    // by g_FlowSceneName alone.
    void FlowActiveScene(int32_t* handle) { *handle = 1; }
    managed::String* FlowSceneName(int32_t) { return managed::StringNew(g_FlowSceneName.c_str()); }
    // The message arrives as a pointer to a string reference, so it is dereferenced once, with
    // null passed on as null. The text is copied into the log before the converted buffer is
    // freed.
    void FlowLogLine(int32_t, managed::String* const* message, managed::Object*)
    {
        char* utf8 = managed::StringToUtf8(message != nullptr ? *message : nullptr);
        g_FlowLog.emplace_back(utf8);
        managed::FreeText(utf8);
    }

    // Copies the converted text before freeing the buffer, so callers own a plain std::string and
    // have nothing to release.
    std::string FlowStd(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }

    // ---- Screen stack ----
    managed::Iterator FlowOpenRoutine(std::string name)
    {
        g_FlowRecord.opened.push_back(name);
        g_FlowRecord.shown.insert(name);
        co_return;
    }
    ve::MonoBehaviour* FlowGetStack() { return g_FlowDoubles.stack; }
    // Constant false, so scripts that wait for a screen switch to end see none in progress.
    bool FlowGetSwitching(ve::MonoBehaviour*) { return false; }
    managed::Object* FlowOpenScreenRoutine(ve::MonoBehaviour*, managed::String* name) { return FlowOpenRoutine(FlowStd(name)).Get(); }
    void FlowCloseScreen(ve::MonoBehaviour*, managed::String* name)
    {
        // A close is logged even if the screen was not open, as erasing an absent name does
        // nothing.
        g_FlowRecord.closed.push_back(FlowStd(name));
        g_FlowRecord.shown.erase(FlowStd(name));
    }
    bool FlowIsScreenOpen(ve::MonoBehaviour*, managed::String* name) { return g_FlowRecord.shown.count(FlowStd(name)) != 0; }

    // ---- HUD ----
    ve::MonoBehaviour* FlowGetHud() { return g_FlowDoubles.hud; }
    // Indices outside 0 to 2 give null rather than reading past the array.
    ve::GameObject* FlowGetToggled(int32_t index) { return index >= 0 && index < 3 ? g_FlowDoubles.toggled[index] : nullptr; }
    managed::Array* FlowGetSlots() { return g_FlowDoubles.slots; }
    void FlowGauge(float value) { g_FlowRecord.gauge.push_back(value); }
    void FlowHidePanelParent() { ++g_FlowRecord.hidePanelParent; }

    // ---- Sound board ----
    void FlowPlayMusic(managed::String* track) { g_FlowRecord.music.push_back(FlowStd(track)); }
    void FlowPlayOneShot(ve::AudioClip*, float) { ++g_FlowRecord.oneShots; }
    // Hands out the same behaviour for all requests, so plays and stops are counted together
    // whichever sound was asked for.
    ve::MonoBehaviour* FlowAcquireSound(int32_t, managed::String*) { return g_FlowDoubles.windowSound; }
    void FlowPlayVaried(ve::MonoBehaviour*, ve::AudioClip*) { ++g_FlowRecord.windowSoundPlays; }
    void FlowStopSound(ve::MonoBehaviour*) { ++g_FlowRecord.windowSoundStops; }
    void FlowSetEffectsVolume(float volume) { g_FlowRecord.effectsVolume = volume; }

    // ---- Camera effects ----
    void FlowApplyProfile(ve::MonoBehaviour*, managed::String* profile) { g_FlowRecord.profiles.push_back(FlowStd(profile)); }

    // ---- Player ----
    void FlowPlayerCall(const char* call) { g_FlowRecord.playerCalls.emplace_back(call); }
    void FlowResetForNewGame(ve::MonoBehaviour*) { FlowPlayerCall("ResetForNewGame"); }
    void FlowPlayerBeginRun(ve::MonoBehaviour*) { FlowPlayerCall("BeginRun"); }
    void FlowSnapToStart(ve::MonoBehaviour*) { FlowPlayerCall("SnapToStart"); }
    void FlowCelebrate(ve::MonoBehaviour*) { FlowPlayerCall("Celebrate"); }
    void FlowSetGlow(ve::MonoBehaviour*, float amount) { g_FlowRecord.glow.push_back(amount); }
    ve::Transform* FlowGetPivot(ve::MonoBehaviour*) { return g_FlowDoubles.pivot; }
    void FlowClearTargets(ve::MonoBehaviour*) { ++g_FlowRecord.clearTargets; }
    void FlowClearLaterTargets(ve::MonoBehaviour*) { ++g_FlowRecord.clearLaterTargets; }
    // Each call is stored as a member and amount pair in call order. Nothing is summed, and health
    // is not affected.
    void FlowAddInt(ve::MonoBehaviour*, int32_t member, int32_t amount) { g_FlowRecord.statInts.emplace_back(member, amount); }
    void FlowAddFloat(ve::MonoBehaviour*, int32_t member, float amount) { g_FlowRecord.statFloats.emplace_back(member, amount); }
    // Health is a plain value in the record: what a script sets is what it reads back, without
    // clamping.
    float FlowGetHealth(ve::MonoBehaviour*) { return g_FlowRecord.health; }
    void FlowSetHealth(ve::MonoBehaviour*, float health) { g_FlowRecord.health = health; }

    // ---- Track ----
    ve::MonoBehaviour* FlowGetTrack() { return g_FlowDoubles.track; }
    void FlowBuildQueue() { ++g_FlowRecord.buildQueue; }

    // ---- Actors ----
    ve::MonoBehaviour* FlowActorOf(ve::Component* component)
    {
        if (!ve::Object_op_Implicit(component))
            return nullptr;
        ve::GameObject* object = ve::Component_get_gameObject(component);
        for (auto& [actor, record] : g_FlowActors)
        {
            if (ve::Object_op_Implicit(actor) && ve::Component_get_gameObject(actor) == object)
                return actor;
        }
        return nullptr;
    }
    managed::String* FlowActorKey(ve::MonoBehaviour* actor) { return managed::StringNew(g_FlowActors[actor].key.c_str()); }
    bool FlowActorTaken(ve::MonoBehaviour* actor) { return g_FlowActors[actor].taken; }
    void FlowSetActorTaken(ve::MonoBehaviour* actor, bool taken) { g_FlowActors[actor].taken = taken; }
    int32_t FlowActorStatsCount(ve::MonoBehaviour* actor) { return g_FlowActors[actor].statsCount; }

    // ---- Input hub ----
    ve::Events::VeltoEvent* FlowThirdPress() { return g_FlowDoubles.thirdPress; }
}

VELTO_TEST_ENVIRONMENT(FlowTestEnvironment);

// The reference stays valid across tests, but SetUp assigns a fresh record into it, so values from
// an earlier test are lost.
FlowRecord& Flow() { return g_FlowRecord; }
// Call this after SetUp, which puts the name back to the timed run scene.
void SetActiveSceneName(const std::string& name) { g_FlowSceneName = name; }

// The order matters: globals are cleared first, then the engine calls are replaced, then
// preferences and services are reset, and the TimeScaler is created last so that its startup code
// meets a finished environment. A failed ASSERT returns early and leaves the later steps undone.
void FlowTest::SetUp()
{
    ExportCallTest::SetUp();
    g_FlowClock = FlowClock{};
    g_FlowRecord = FlowRecord{};
    g_FlowLog.clear();
    g_FlowActors.clear();
    g_FlowDoubles = FlowDoubles{};
    // The doubles are held in m_Calls and last until TearDown clears it.
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.Time::get_deltaTime()", reinterpret_cast<const void*>(&FlowDeltaTime)));
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.Time::get_timeScale()", reinterpret_cast<const void*>(&FlowTimeScale)));
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.Time::get_fixedDeltaTime()", reinterpret_cast<const void*>(&FlowFixedDeltaTime)));
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.Time::get_time()", reinterpret_cast<const void*>(&FlowTime)));
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene(VeltoEngine.SceneManagement.Scene&)",
                                                   reinterpret_cast<const void*>(&FlowActiveScene)));
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.SceneManagement.Scene::GetNameInternal(System.Int32)",
                                                   reinterpret_cast<const void*>(&FlowSceneName)));
    g_FlowSceneName = GameNames::kTimedRunScene;
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.DebugLogHandler::Internal_Log(VeltoEngine.LogType,System.String,VeltoEngine.Object)",
                                                   reinterpret_cast<const void*>(&FlowLogLine)));
    // mkdtemp rewrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal. Each test gets its own folder, which keeps saved preferences from
    // leaking between tests.
    char folder[] = "/tmp/velto-flowprefs-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    m_PrefsFolder = folder;
    ASSERT_TRUE(PlayerPrefsOpen(folder, "FlowTests"));
    ResetGameServices();
    // The static slots outlive a test, so they are emptied here to keep scripts from finding an
    // instance that belonged to the previous one.
    GameDirector::InstanceSlot() = nullptr;
    TimeScaler::InstanceSlot() = nullptr;
    AchievementTracker::InstanceSlot() = nullptr;
    LogTool::InstanceSlot() = nullptr;
    LogTool::enabled = true;
    m_Clock = AddActive<TimeScaler>("TimeScaler");
}

// Services and instance slots are dropped before the base class tears down, while the call doubles
// stay in place until it has finished, so code that runs during that teardown still gets the
// doubled clock and log.
void FlowTest::TearDown()
{
    ResetGameServices();
    GameDirector::InstanceSlot() = nullptr;
    TimeScaler::InstanceSlot() = nullptr;
    AchievementTracker::InstanceSlot() = nullptr;
    LogTool::enabled = false;
    g_FlowActors.clear();
    g_FlowDoubles = FlowDoubles{};
    ExportCallTest::TearDown();
    m_Calls.clear();
    // Preferences are closed before their folder is deleted.
    PlayerPrefsClose();
    std::filesystem::remove_all(m_PrefsFolder);
}

// The clock is updated before the frame runs, so scripts see this frame's values. With rawDelta
// 0.1 and engineScale 0.5, time grows by 0.05 and RunFrame also receives 0.05.
void FlowTest::Step(float rawDelta, float engineScale)
{
    g_FlowClock.delta = rawDelta;
    g_FlowClock.scale = engineScale;
    g_FlowClock.time += rawDelta * engineScale;
    RunFrame(double(rawDelta * engineScale));
}

// seconds is scaled time, not raw time. Both rawDelta and engineScale must be above zero, as their
// product is the divisor.
void FlowTest::StepFor(float seconds, float rawDelta, float engineScale)
{
    // Rounds to the nearest whole frame: 1 second at 0.1 and scale 0.5 gives 20 frames, while 1
    // second at 0.3 and scale 1 gives 3 frames, or 0.9 seconds.
    const int frames = int(seconds / (rawDelta * engineScale) + 0.5f);
    for (int i = 0; i < frames; ++i)
        Step(rawDelta, engineScale);
}

// Goes through the TimeScaler made in SetUp and leaves g_FlowClock alone; the engine scale is set
// by the argument to Step.
void FlowTest::SetGameScale(float scale) { TimeScaler_SetTimeScale(m_Clock, scale); }

managed::Class* FlowTest::GameClass(const char* className)
{
    managed::Class* klass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", className);
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. A missing
    // class is reported by name, and null is still returned.
    EXPECT_NE(nullptr, klass) << className;
    return klass;
}

managed::String* FlowTest::Text(const char* text) { return managed::StringNew(text); }
std::string FlowTest::Std(managed::String* text) { return FlowStd(text); }

ve::MonoBehaviour* FlowTest::MakeBehaviour(const char* name)
{
    return static_cast<ve::MonoBehaviour*>(AddScript(NewGameObject(name), GameClass("TargetMarker"))->GetInstance());
}

void FlowTest::InstallScreenStack()
{
    g_FlowDoubles.stack = MakeBehaviour("ScreenStack");
    // Each installer edits a copy of the current services and puts it back, so groups installed
    // earlier stay in place and the installers can be called in any order.
    GameServices services = GetGameServices();
    services.getUIScreenStack = &FlowGetStack;
    services.getUIScreenStackSwitching = &FlowGetSwitching;
    services.uiScreenStackOpenScreenRoutine = &FlowOpenScreenRoutine;
    services.uiScreenStackCloseScreen = &FlowCloseScreen;
    services.uiScreenStackIsScreenOpen = &FlowIsScreenOpen;
    InstallGameServices(services);
}

// Calling it again replaces the HUD objects in both the fixture and the doubles.
void FlowTest::InstallHud(int itemSlots)
{
    g_FlowDoubles.hud = MakeBehaviour("Hud");
    for (int i = 0; i < 3; ++i)
    {
        hudToggled[i] = Wrap<ve::GameObject>(NewGameObject(("HudToggled" + std::to_string(i)).c_str()));
        g_FlowDoubles.toggled[i] = hudToggled[i];
    }
    // Only element 0 is filled, and only when itemSlots is above zero. With itemSlots 3 the array
    // is one transform followed by two nulls, so scripts that walk it meet empty slots.
    g_FlowDoubles.slots = managed::ArrayNew(managed::ClassOf<ve::Component>(), size_t(itemSlots));
    if (itemSlots > 0)
    {
        GameObject* parent = NewGameObject("SlotParent", false);
        GameObject* slot = NewChild("Slot", parent);
        hudSlotParent = Wrap<ve::GameObject>(parent);
        g_FlowDoubles.slots->Elements<managed::Object*>()[0] = TransformOf(slot);
    }
    GameServices services = GetGameServices();
    services.getGameHud = &FlowGetHud;
    services.getGameHudToggledObject = &FlowGetToggled;
    services.getGameHudItemButtons = &FlowGetSlots;
    services.gameHudUpdateMultiplierGauge = &FlowGauge;
    services.gameHudHidePanelParent = &FlowHidePanelParent;
    InstallGameServices(services);
}

void FlowTest::InstallSoundBoard()
{
    g_FlowDoubles.windowSound = MakeBehaviour("WindowSound");
    GameServices services = GetGameServices();
    services.soundBoardPlayMusic = &FlowPlayMusic;
    services.soundBoardPlayOneShot = &FlowPlayOneShot;
    services.soundBoardAcquireSound = &FlowAcquireSound;
    services.pooledSoundPlayVaried = &FlowPlayVaried;
    services.pooledSoundStop = &FlowStopSound;
    services.setSoundBoardEffectsVolume = &FlowSetEffectsVolume;
    // The camera profile double is installed along with the sound ones, so a test that checks
    // profiles needs this call too.
    services.cameraFxControlApplyProfile = &FlowApplyProfile;
    InstallGameServices(services);
}

void FlowTest::InstallTrackManager()
{
    g_FlowDoubles.track = MakeBehaviour("TrackManager");
    GameServices services = GetGameServices();
    services.getTrackManager = &FlowGetTrack;
    services.trackManagerBuildQueue = &FlowBuildQueue;
    InstallGameServices(services);
}

void FlowTest::InstallActors()
{
    // Allocation and construction are separate steps here, so the constructor is called by hand
    // before the event is handed out.
    g_FlowDoubles.thirdPress = static_cast<ve::Events::VeltoEvent*>(managed::ObjectNew(ve::Events::VeltoEventClass()));
    ve::Events::VeltoEventBase_ctor(g_FlowDoubles.thirdPress);
    GameServices services = GetGameServices();
    services.getActorOf = &FlowActorOf;
    // The parent lookup shares the same double, so it too matches the component's own object and
    // does not climb the hierarchy.
    services.getParentActorOf = &FlowActorOf;
    services.getActorKey = &FlowActorKey;
    services.getActorTaken = &FlowActorTaken;
    services.setActorTaken = &FlowSetActorTaken;
    services.getActorStatsCount = &FlowActorStatsCount;
    services.getInputHubTertiaryPressEvent = &FlowThirdPress;
    InstallGameServices(services);
}

// The object is positioned before its script is added, so startup code sees the final position.
// There is one shared pivot: a second player takes it over, and the pivot double then returns the
// new one for both.
ve::MonoBehaviour* FlowTest::MakePlayer(ve::Vector3 position)
{
    GameObject* object = NewGameObject("Player");
    ve::Transform_set_position(TransformOf(object), position);
    GameObject* pivot = NewChild("Pivot", object);
    playerPivot = TransformOf(pivot);
    g_FlowDoubles.pivot = playerPivot;
    auto* controller = static_cast<ve::MonoBehaviour*>(AddScript(object, GameClass("TargetMarker"))->GetInstance());
    GameServices services = GetGameServices();
    services.playerControllerResetForNewGame = &FlowResetForNewGame;
    services.playerControllerBeginRun = &FlowPlayerBeginRun;
    services.playerControllerSnapToStart = &FlowSnapToStart;
    services.playerControllerCelebrate = &FlowCelebrate;
    services.playerControllerSetGlow = &FlowSetGlow;
    services.getPlayerControllerPivot = &FlowGetPivot;
    services.weaponClearTargets = &FlowClearTargets;
    services.weaponClearLaterTargets = &FlowClearLaterTargets;
    services.playerStatsAddInt = &FlowAddInt;
    services.playerStatsAddFloat = &FlowAddFloat;
    services.getPlayerStatsHealth = &FlowGetHealth;
    services.playerStatsSetHealth = &FlowSetHealth;
    InstallGameServices(services);
    return controller;
}

// Registers the actor under its key, with the other fields at their defaults; a test changes them
// through ActorOf.
ve::MonoBehaviour* FlowTest::MakeActor(const char* name, const char* key, ve::Vector3 position)
{
    GameObject* object = NewGameObject(name);
    ve::Transform_set_position(TransformOf(object), position);
    auto* actor = static_cast<ve::MonoBehaviour*>(AddScript(object, GameClass("TargetMarker"))->GetInstance());
    g_FlowActors[actor] = FlowActor{key};
    return actor;
}

FlowActor& FlowTest::ActorOf(ve::MonoBehaviour* actor) { return g_FlowActors[actor]; }

std::vector<std::string>& FlowTest::LogLines() { return g_FlowLog; }

// Counts lines, not occurrences: a line holding the text twice adds 1, and an empty part matches
// every line.
int FlowTest::LogCount(const std::string& part) const
{
    int count = 0;
    for (const std::string& line : g_FlowLog)
        count += line.find(part) != std::string::npos;
    return count;
}

// The component is added while its holder is inactive, so digits can be filled before activation;
// activating first would let startup code run with the array unset.
ResumeCountdown* FlowTest::NewCountdown()
{
    GameObject* holder = nullptr;
    auto* countdown = AddInactive<ResumeCountdown>("ResumeCountdown", &holder);
    countdown->digits = managed::ArrayNew(managed::ClassOf<VeltoEngine::GameObject>(), 3);
    for (int i = 0; i < 3; ++i)
        countdown->digits->Elements<managed::Object*>()[i] = Wrap<VeltoEngine::GameObject>(NewGameObject(("Digit" + std::to_string(i)).c_str()));
    holder->SetActive(true);
    return countdown;
}
