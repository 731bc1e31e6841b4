/*
 * Drives a run from scene load to written results. Awake claims the singleton and sets up the
 * visuals, then Start calls PrepareScene, whose intro coroutine ends in BeginRun; ResetRunState
 * reaches BeginRun without the intro. Update advances distance, time, progress and the score
 * multiplier from the game clock, while other code reports points, coins, spawns and kills into
 * the director's counters. PlayerDown and OnActorPassed stop the run and ask for the continue
 * screen, and FinishGame sends the report and writes the results to the save once.
 */
#include "GameScripts/Game/Flow/GameDirector.h"

#include <string>
#include <string_view>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/ScreenRequest.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/Game/Flow/FlowData.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/Game/Online/AuthSocial.h"
#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using GameFlow::Live;
    using GameFlow::Services;
    using GameFlow::Text;

    // The world materials' scroll property's name, made once (static data is a root of the
    // collector): the scroll is written every frame.
    managed::String* DirectorScrollProperty()
    {
        static managed::String* s_Property = nullptr;
        if (s_Property == nullptr)
            s_Property = Text(GameFlow::kScrollProperty);
        return s_Property;
    }

    // The cursor lock mode the mouse controls play with.
    constexpr int32_t kDirectorCursorLocked = 1;
    constexpr int32_t kDirectorMouseControlMode = 3;

    // Builds the managed type List<Object> on first use and keeps it. The constructor creates the
    // list from this class and the field is declared with it, so the two agree.
    managed::Class* DirectorObjectListClass()
    {
        static managed::Class* s_List = nullptr;
        if (s_List == nullptr)
        {
            managed::Class* element = managed::GetCoreClass("System", "Object");
            s_List = managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
        }
        return s_List;
    }

    // Used only to declare the introAnimators field. The constructor creates no list for it, so
    // the field can be null and the intro checks for that.
    managed::Class* DirectorAnimatorListClass()
    {
        static managed::Class* s_List = nullptr;
        if (s_List == nullptr)
        {
            managed::Class* element = managed::ClassOf<ve::Animator>();
            s_List = managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
        }
        return s_List;
    }

    // The module is a local value that stands for the particle system's emission, so it is passed
    // by address to the setter.
    void DirectorSetEmission(ve::ParticleSystem* particles, bool on)
    {
        if (!Live(particles))
            return;
        ve::ParticleSystem_EmissionModule emission = ve::ParticleSystem_get_emission(particles);
        ve::EmissionModule_set_enabled(&emission, on);
    }

    // Nothing here cancels an earlier wait: each call of PlayRunMusicLater starts its own
    // coroutine and so its own later start of the track.
    managed::Iterator DirectorMusicLater()
    {
        co_yield ve::NewWaitForSeconds(GameFlow::kMusicDelay);
        GameFlow::PlayMusic(GameNames::kRunMusic);
    }

    // The intro has three stages split by two waits. It first triggers the animators with the
    // spawner switched off, then resets the run's services once the frame has ended, and after
    // kIntroPlayDelay seconds it starts play. The order matters because code that reads the state
    // must see the run as not playing until the last stage.
    managed::Iterator DirectorIntro(GameDirector* self)
    {
        const GameServices& services = Services();
        GameFlow::LockCursorForMouseMode();
        LogTool_LogPlain("GameDirector: run intro");
        self->state = GameFlow::kStateNotPlaying;
        if (self->introAnimators != nullptr)
        {
            managed::ListOf<ve::Animator*> animators(self->introAnimators);
            for (int32_t i = 0; i < animators.Count(); ++i)
            {
                if (Live(animators[i]))
                    ve::Animator_SetTrigger(animators[i], Text(GameFlow::kIntroTrigger));
            }
        }
        // A spawner already set on the director is kept; the service is asked only when there is
        // none or it was destroyed.
        if (!Live(self->spawnerObject) && services.getPickupSpawnerObject != nullptr)
            self->spawnerObject = services.getPickupSpawnerObject();
        // A level without a spawner or an intro particle system plays on without them.
        GameFlow::SetActive(self->spawnerObject, false);
        DirectorSetEmission(self->introParticles, true);
        co_yield ve::NewWaitForEndOfFrame();

        // This comes after the end of the frame, so closing the start screen and clearing the
        // tracker's flags follow the frame's other work.
        self->ResetRunServices();
        LogTool_LogPlain("GameDirector: intro waits for play");
        co_yield ve::NewWaitForSeconds(GameFlow::kIntroPlayDelay);

        // The state changes before the spawner is switched on, so whatever the spawner does on
        // activation already finds the run playing.
        self->state = GameFlow::kStatePlaying;
        GameFlow::SetActive(self->spawnerObject, true);
        DirectorSetEmission(self->introParticles, false);
        // The first hint starts only while a tutorial is present and unfinished. The hint object
        // belongs to the HUD, so it is looked up separately and skipped when the scene has no HUD.
        if (GameFlow::TutorialRunning())
        {
            const GameServices& now = Services();
            if (now.tutorialDirectorStartFirstHint != nullptr)
                now.tutorialDirectorStartFirstHint();
            if (GameFlow::HudPresent() && now.getGameHudHint != nullptr)
                GameFlow::SetActive(now.getGameHudHint(), true);
        }
        self->BeginRun();
    }

    // Counter pairs of the run report, in its order.
    struct DirectorPair
    {
        // Members are named by pointer so that one loop can report all the pairs. The first
        // counter is the divisor and the second the part of it that succeeded, such as shots and
        // hits.
        int32_t GameDirector::*first;
        int32_t GameDirector::*second;
    };
    // The position of a pair is also its index into kPairCountEvents and kPairRatioEvents, so
    // reordering this table alone would send counts under another pair's event. Indexes 6 and 7
    // come after these six pairs and are used for the two pickup reports.
    constexpr DirectorPair kDirectorReportPairs[] = {
        {&GameDirector::primaryShots, &GameDirector::primaryHits},         {&GameDirector::secondaryShots, &GameDirector::secondaryHits},
        {&GameDirector::specialShots, &GameDirector::specialHits},         {&GameDirector::spawnedKinds0To4, &GameDirector::killedKinds0To4},
        {&GameDirector::spawnedKinds9To14, &GameDirector::killedKinds9To14}, {&GameDirector::spawnedKinds5To8, &GameDirector::killedKinds5To8},
    };
}

namespace GameFlow
{
    // Without a clock the delta is 0, so distance and run time stand still.
    float GameDelta()
    {
        TimeScaler* clock = TimeScaler::GetInstance();
        return Live(clock) ? TimeScaler_GetDeltaTime(clock) : 0.0f;
    }

    // Without a clock the scale is 1, so code that multiplies by it, such as the world scroll,
    // keeps its normal speed.
    float GameTimeScale()
    {
        TimeScaler* clock = TimeScaler::GetInstance();
        return Live(clock) ? TimeScaler_GetTimeScale(clock) : 1.0f;
    }

    void SetGameTimeScale(float scale)
    {
        TimeScaler* clock = TimeScaler::GetInstance();
        if (Live(clock))
            TimeScaler_SetTimeScale(clock, scale);
    }

    void OpenScreen(const char* name) { UIScreenStack_OpenScreen(Text(name)); }
    // The result is dropped on purpose: the callers do not need to know whether the screen opened
    // at once.
    void OpenScreenWhenFree(const char* name) { (void)UIScreenStack_OpenScreenWhenFree(Text(name)); }

    // True means that the request reached the screen stack, not that the screen was open.
    // ResetRunServices uses false to log a missing stack.
    bool CloseScreen(const char* name)
    {
        if (!ScreenStackPresent() || Services().uiScreenStackCloseScreen == nullptr)
            return false;
        Services().uiScreenStackCloseScreen(Services().getUIScreenStack(), Text(name));
        return true;
    }

    // Locks the cursor in the mouse mode and leaves it alone in the others; it never unlocks it.
    // Every way into play calls it, since the control mode may have changed since the last run.
    void LockCursorForMouseMode()
    {
        const GameServices& services = Services();
        if (services.getInputHubControlMode != nullptr && services.getInputHubControlMode() == kDirectorMouseControlMode)
            ve::Cursor_set_lockState(kDirectorCursorLocked);
    }

    void PlayMusic(const char* track)
    {
        if (Services().soundBoardPlayMusic != nullptr)
            Services().soundBoardPlayMusic(Text(track));
    }

    // Writes the preferences out at once, so the value survives if the application is ended right
    // after.
    void SetPreferenceInt(managed::String* key, int32_t value)
    {
        ve::PlayerPrefs_SetInt(key, value);
        ve::PlayerPrefs_Save();
    }
}

// Sets the defaults of a new director. With a distance scale of 1500, a distance of 750 gives a
// progress of 0.5. The object list is made here because RegisterObject and UnregisterObject use it
// without a null check.
void GameDirector_ctor(GameDirector* self)
{
    self->distanceScale = 1500.0f;
    self->scoreMultiplier = 1.0f;
    self->scrollFactor = 18.0f;
    self->registeredObjects = managed::ObjectNew(DirectorObjectListClass());
    self->runStartedKey = Text(GameNames::kRunStartedKey);
    self->promptCounterKey = Text(GameNames::kPromptCounterKey);
    self->promptThreshold = 3;
}

// Turns a destroyed director into a plain null, so callers can test the result with nullptr alone.
GameDirector* GameDirector_Find()
{
    GameDirector* director = GameDirector::GetInstance();
    return Live(director) ? director : nullptr;
}

// ---- Replaceable operations ----

void GameDirector::ClearSavedRunFlag()
{
    // The same HUD object is hidden by ResetRunServices, which leaves the saved flag as it is.
    GameFlow::SetActive(GameFlow::HudToggledObject(1), false);
    FlowData::ClearRunFlagAndSave();
}

int32_t GameDirector::GetRegisteredCount() { return registeredObjects != nullptr ? managed::ListOf<managed::Object*>(registeredObjects).Count() : 0; }

void GameDirector::Awake()
{
    SingletonBehaviour_Awake<GameDirector>(this);
    if (GameDirector::GetInstance() != this)
        return;  // a second director in the scene goes away without touching the run
    // PlayerDown and OnActorPassed leave the time scale at 0, and a scene loaded after them would
    // otherwise start frozen.
    GameFlow::SetGameTimeScale(1.0f);
    if (Services().soundBoardStopAll != nullptr)
        Services().soundBoardStopAll();
    // Without a store this stays false: the environments are left as the scene has them and the
    // camera gets profile A. With a store exactly one of the two environments is switched on, and
    // the camera profile follows the same choice.
    bool altVisuals = false;
    if (FlowData::StorePresent())
    {
        altVisuals = FlowData::AltVisuals();
        GameFlow::SetActive(environmentB, altVisuals);
        GameFlow::SetActive(environmentA, !altVisuals);
    }
    // The camera is handled last, so returning here skips none of the other setup.
    if (!Live(cameraFx))
    {
        LogTool_Log("GameDirector: no camera effects control", 5, 12);
        return;
    }
    GameFlow::ApplyCameraProfile(cameraFx, altVisuals ? GameFlow::kProfileB : GameFlow::kProfileA);
}

namespace
{
    // A cause's words: what ended it, then what ran out (charge is the runner's hit points, health
    // its running energy).
    struct RunEnding
    {
        const char* cause;
        const char* words;
    };
    // The first text is the key that SetRunEndCause looks for and the second is what RunEndWords
    // then returns. A cause that is not listed here gives empty words.
    constexpr RunEnding kRunEndings[] = {{"hit", "Shot down: your charge ran out"},
                                         {"exhausted", "Exhausted: your health ran out"},
                                         {"hazard", "Struck by a hazard: your charge ran out"},
                                         {"collision", "Caught by an enemy: your charge ran out"},
                                         {GameFlow::kEndNoKill, "The run reached its end without a kill"},
                                         {GameFlow::kEndActorPassed, "An enemy got past you"}};
    // Points only at string literals, so nothing has to be freed. It is shared by the whole
    // program and not kept per director, which is why BeginRun must clear it.
    const char* g_RunEndWords = "";
}

// The words are emptied first, so a null or unknown cause leaves "" and not the words of an
// earlier run. The text is compared, not the pointer, and only the table's literal is kept, so the
// argument need not outlive the call. For example, "exhausted" selects "Exhausted: your health ran
// out".
void GameFlow::SetRunEndCause(const char* cause)
{
    g_RunEndWords = "";
    for (const RunEnding& ending : kRunEndings)
        if (cause != nullptr && std::string_view(cause) == ending.cause)
            g_RunEndWords = ending.words;
}

// The result is never null: it is either empty or one of the table's texts.
const char* GameFlow::RunEndWords() { return g_RunEndWords; }

// Brings the director back to the start of a run in the scene already loaded, without the intro,
// so the state goes straight to playing. The game time scale is not changed here; StartGame and
// Awake are the ones that set it to 1.
void GameDirector::ResetRunState()
{
    GameFlow::LockCursorForMouseMode();
    // The director only forgets the registered objects; clearing the list does not destroy them.
    if (registeredObjects != nullptr)
        managed::ListClearRaw(static_cast<managed::ListObject*>(registeredObjects));
    // With the key at 0, IsFreshStart answers true until StartGame writes 1.
    GameFlow::SetPreferenceInt(runStartedKey, 0);
    progress = 0.0f;
    score = runCoins = bonusCoins = 0;
    state = GameFlow::kStatePlaying;
    distance = runTime = 0.0f;
    ClearRunCounters();
    bossPhase = true;
    StartNewResult();
    // The services are reset before BeginRun, the same order the intro uses.
    ResetRunServices();
    BeginRun();
    TimeScaler* clock = TimeScaler::GetInstance();
    // Enemies have a time scale of their own, and one changed during the last run would otherwise
    // carry over into this one.
    if (Live(clock))
        TimeScaler_SetEnemyTimeScale(clock, 1.0f);
    GameFlow::HidePanelParent();
    if (Services().bossControllerResetState != nullptr)
        Services().bossControllerResetState();
}

// Shows the HUD's parts, then starts the intro. The rest of the preparation happens inside that
// coroutine over the following frames, so the run is not yet playing when this returns.
void GameDirector::PrepareScene()
{
    GameFlow::SetActive(GameFlow::HudToggledObject(0), true);
    // The item slots' buttons show in every run mode (the tutorial shows them at its item step):
    // on a touch screen they are the only way to use the fitted items, which a key uses whatever
    // the HUD shows.
    if (!GameFlow::TutorialRunning())
        GameFlow::SetActive(GameFlow::HudFirstSlotParent(), true);
    LogTool_Log("GameDirector: scene prepared", 3, 18);
    (void)ve::MonoBehaviour_StartCoroutine(this, RunIntro());
    // The track starts at once for the intro; BeginRun asks for it again after its delay.
    GameFlow::PlayMusic(GameNames::kRunMusic);
}

void GameDirector::EnableBossPhase() { bossPhase = true; }

// Empty here. It is one of the replaceable operations, so a mode's own director can give it a
// body.
void GameDirector::CompleteRun() {}

// The curve is read in minutes: after 90 seconds of run time it is evaluated at 1.5. Without a
// curve the multiplier keeps the value it has, 1 from the constructor, and the gauge is not
// touched. AddPoints and AddCoins use the result.
void GameDirector::UpdateScoreMultiplier()
{
    if (multiplierCurve == nullptr)
        return;
    scoreMultiplier = ve::AnimationCurve_Evaluate(multiplierCurve, runTime / 60.0f);
    if (GameFlow::HudPresent() && Services().gameHudUpdateMultiplierGauge != nullptr)
        Services().gameHudUpdateMultiplierGauge(scoreMultiplier);
}

// The common last step of the intro and of ResetRunState. It clears the end cause, so that the
// words of the previous run cannot show up for this one.
void GameDirector::BeginRun()
{
    LogTool_LogPlain("GameDirector: BeginRun");
    StartNewResult();
    GameFlow::SetRunEndCause(nullptr);
    GameFlow::LockCursorForMouseMode();
    PlayRunMusicLater();
}

// Handles the HUD, analytics, the start screen and the achievement tracker one after another. A
// missing one is logged and passed over, so a scene with only some of them still gets the rest
// reset.
void GameDirector::ResetRunServices()
{
    GameFlow::SetActive(GameFlow::HudToggledObject(1), false);
    if (FlowData::AnalyticsPresent())
        FlowData::LogEvent(GameFlow::kGameStartEvent, GameFlow::kGameStartParameter, GameFlow::kRunPreparedValue);
    else
        LogTool_Log("GameDirector: no analytics facade", 5, 12);
    if (!GameFlow::CloseScreen(GameNames::kRunStartScreen))
        LogTool_Log("GameDirector: no screen stack", 5, 12);
    AchievementTracker* tracker = AchievementTracker_Find();
    if (tracker != nullptr)
        tracker->ClearRunFlags();
    else
        LogTool_Log("GameDirector: no achievement tracker", 5, 12);
}

// Runs every frame without looking at the state; how far the run advances depends only on the
// clock's delta. At a speed of 50, a delta of 0.02 adds 1 to the distance. Distance comes before
// progress, and run time before the multiplier, because each later value is worked out from the
// earlier one.
void GameDirector::Update()
{
    const float delta = GameFlow::GameDelta();
    distance += delta * worldSpeed;
    runTime += delta;
    progress = distance / distanceScale;
    UpdateScoreMultiplier();
    // The material follows the environment that is really active in the scene, not the save's
    // option, so it stays right when the scene decided.
    ve::Material* world = GameFlow::ActiveInHierarchy(environmentB) ? materialB : materialA;
    if (!Live(world))
        return;
    managed::String* property = DirectorScrollProperty();
    // The property is read as a colour and written as a vector, but it is the same four numbers.
    // The first and third are kept as stored, and the second and fourth both receive the scroll
    // speed.
    const ve::Color stored = ve::Material_GetColor(world, property);
    // A world speed of 2 with the factor 18 and a time scale of 1 gives 36. At a time scale of 0
    // the result is 0, so the ground stops with the run.
    const float moving = worldSpeed * scrollFactor * GameFlow::GameTimeScale();
    ve::Material_SetVector(world, property, ve::Vector4{stored.r, moving, stored.b, moving});
}

bool GameDirector::IsBossPhase() { return bossPhase; }

// Sends the score, coins, progress and success ratios of the run, each under the key of the
// current character. Without a facade or a character nothing is sent. FinishGame calls it before
// it writes any results.
void GameDirector::ReportRunAnalytics()
{
    if (!FlowData::AnalyticsPresent())
    {
        LogTool_Log("GameDirector: no analytics facade for the run report", 5, 12);
        return;
    }
    managed::String* character = FlowData::CurrentCharacterKey();
    if (character == nullptr)
    {
        LogTool_Log("GameDirector: no current character for the run report", 5, 12);
        return;
    }
    LogTool_LogPlain("GameDirector: run report for " + GameFlow::ToStd(character));
    FlowData::LogEventValue(GameFlow::kScoreEvent, character, float(score));
    FlowData::LogEventValue(GameFlow::kRunCoinsEvent, character, float(runCoins));
    FlowData::LogEventValue(GameFlow::kProgressEvent, character, progress);
    for (size_t i = 0; i < std::size(kDirectorReportPairs); ++i)
    {
        const int32_t first = this->*kDirectorReportPairs[i].first;
        // A counter at 0 sends no events, which also keeps the division below from dividing by
        // zero. With 20 shots and 5 hits, the count event carries 20 and the ratio event 0.25.
        if (first <= 0)
            continue;
        FlowData::LogEventValue(GameFlow::kPairCountEvents[i], character, float(first));
        FlowData::LogEventValue(GameFlow::kPairRatioEvents[i], character, float(this->*kDirectorReportPairs[i].second) / float(first));
    }
    // Here the count event carries what was collected, while in the loop it carries the first
    // counter of the pair, the divisor. With 8 of 10 pickups collected it sends 8 and 0.8.
    if (pickupsOffered > 0)
    {
        FlowData::LogEventValue(GameFlow::kPairCountEvents[6], character, float(pickupsCollected));
        FlowData::LogEventValue(GameFlow::kPairRatioEvents[6], character, float(pickupsCollected) / float(pickupsOffered));
    }
    // Charge pickups follow the same pattern at index 7, so both event tables need at least eight
    // entries.
    if (chargePickupsOffered >= 1)
    {
        FlowData::LogEventValue(GameFlow::kPairCountEvents[7], character, float(chargePickupsCollected));
        FlowData::LogEventValue(GameFlow::kPairRatioEvents[7], character, float(chargePickupsCollected) / float(chargePickupsOffered));
    }
}

// Freezes the run and asks for the continue screen. No results are written here, because the run
// may still go on; that is left to FinishGame. The end cause is not set either, so the words shown
// are those of whoever called SetRunEndCause before.
void GameDirector::PlayerDown()
{
    state = GameFlow::kStateStopped;
    GameFlow::SetGameTimeScale(0.0f);
    GameFlow::OpenScreenWhenFree(GameNames::kContinueScreen);
    ve::PlayerPrefs_Save();
}

void GameDirector::ResumeRun() {}

// Stops the run as PlayerDown does, but sets the end cause itself. The key is used only for the
// log.
void GameDirector::OnActorPassed(managed::String* key)
{
    GameFlow::SetRunEndCause(GameFlow::kEndActorPassed);
    LogTool_LogPlain("GameDirector: an actor got past: " + GameFlow::ToStd(key));
    state = GameFlow::kStateStopped;
    GameFlow::SetGameTimeScale(0.0f);
    GameFlow::OpenScreenWhenFree(GameNames::kContinueScreen);
}

// This operation and the three after it do nothing in this class; they exist so that a mode's
// director can replace them.
void GameDirector::SetSecondaryGoal(bool) {}
void GameDirector::StartViewSequence(ve::Transform*, ve::Transform*) {}
void GameDirector::StartClosingCountdown() {}
void GameDirector::Idle() {}

// ---- Other operations ----

bool GameDirector::IsFreshStart() { return ve::PlayerPrefs_GetInt(runStartedKey, 0) == 0; }

// The coroutine runs on the director and is not kept, so the caller cannot stop it.
void GameDirector::PlayRunMusicLater() { (void)ve::MonoBehaviour_StartCoroutine(this, DirectorMusicLater().Get()); }

// Starts play from a screen. It reports the same event as ResetRunServices but with another value,
// which tells a started game from a prepared run.
void GameDirector::StartGame()
{
    if (FlowData::AnalyticsPresent())
        FlowData::LogEvent(GameFlow::kGameStartEvent, GameFlow::kGameStartParameter, GameFlow::kGameStartValue);
    else
        LogTool_Log("GameDirector: no analytics facade", 5, 12);
    GameFlow::LockCursorForMouseMode();
    // From here on IsFreshStart answers false, also after the application restarts, until
    // ResetRunState writes 0 again.
    GameFlow::SetPreferenceInt(runStartedKey, 1);
    state = GameFlow::kStatePlaying;
    // The run may have been left at a time scale of 0 by PlayerDown or OnActorPassed.
    GameFlow::SetGameTimeScale(1.0f);
    GameFlow::OpenScreen(GameNames::kHudScreen);
    PlayRunMusicLater();
}

// Each service is optional and is skipped when absent. The order counts: the player is reset
// before it begins the run, and it is moved to the start last, so no earlier step can shift it
// afterwards.
void GameDirector::ResetPlayerForNewRun()
{
    const GameServices& services = Services();
    if (services.bossControllerResetState != nullptr)
        services.bossControllerResetState();
    if (services.playerControllerResetForNewGame != nullptr)
        services.playerControllerResetForNewGame(player);
    if (services.playerControllerBeginRun != nullptr)
        services.playerControllerBeginRun(player);
    if (services.activeItemsHideItemButtons != nullptr)
        services.activeItemsHideItemButtons();
    if (services.inputHubRefreshControls != nullptr)
        services.inputHubRefreshControls();
    if (services.playerControllerSnapToStart != nullptr)
        services.playerControllerSnapToStart(player);
}

void GameDirector::FinishGame()
{
    // A mode's level end and the result screens' buttons may all finish the same run: its coins
    // and statistics count once.
    if (gameFinished)
    {
        LogTool_LogPlain("GameDirector: the run's results were already written");
        return;
    }
    // Set before the work begins, so a second call made while the results are being written also
    // stops at the check above.
    gameFinished = true;
    ReportRunAnalytics();
    LogTool_Log("GameDirector: bonus coins " + std::to_string(bonusCoins), 6, 12);
    // With 40 run coins and 10 bonus coins the balance grows by 50, while the last-run figure
    // below is set to 40.
    FlowData::AddCoinsToSave(runCoins + bonusCoins);
    // A run without coins leaves the last-run figure of an earlier run in place.
    if (runCoins != 0)
        FlowData::SetLastRunCoins(runCoins);
    // The conversion drops the fraction, so 1234.9 is stored as 1234.
    FlowData::SetLastRunDistance(int32_t(distance));
    // The score is recorded before the best score is reported online, so that a new best is
    // already in the data by then.
    FlowData::RecordScore(this, score);
    AuthSocial_ReportBestScore();
    FlowData::AddRunStatistics(this, int32_t(distance), int32_t(runTime));
    FlowData::AddRunTallies(pickupsCollected, livesCollected, chargePickupsCollected);
    // The reward check comes after the statistics and tallies, so it can count this run, and
    // before the save, so that what it changes is stored too.
    AchievementTracker* tracker = AchievementTracker_Find();
    if (tracker != nullptr)
        tracker->CheckRewardSlot2();
    // Saved last, so the statistics of the run reach storage with it.
    FlowData::Save();
    LogTool_Log("GameDirector: FinishGame done", 3, 12);
}

// The fraction is dropped on each call and not at the end: at a multiplier of 1.5, 5 points add 7,
// and ten calls with 1 point add 10, not 15.
void GameDirector::AddPoints(int32_t points) { score += int32_t(scoreMultiplier * float(points)); }

void GameDirector::AddPointsLogged(int32_t points)
{
    LogTool_LogPlain("GameDirector: points " + std::to_string(points));
    AddPoints(points);
}

// Coins grow with the same multiplier as points and are rounded down in the same way, so 3 coins
// at 1.5 add 4. The log shows the amount before multiplying.
void GameDirector::AddCoins(int32_t amount)
{
    LogTool_LogPlain("GameDirector: coins " + std::to_string(amount));
    runCoins += int32_t(scoreMultiplier * float(amount));
}

// Sorts the type into one of three ranges, 0 to 4, 5 to 8 and 9 to 14; type 7, for example, counts
// in the middle one. Types outside them are not counted.
void GameDirector::CountSpawn(int32_t type)
{
    if (type >= 0 && type <= 4)
        ++spawnedKinds0To4;
    else if (type >= 5 && type <= 8)
        ++spawnedKinds5To8;
    else if (type >= 9 && type <= 14)
        ++spawnedKinds9To14;
}

// The ranges must stay equal to those in CountSpawn, because the run report divides kills by
// spawns range by range.
void GameDirector::CountKill(int32_t type)
{
    if (type >= 0 && type <= 4)
        ++killedKinds0To4;
    else if (type >= 5 && type <= 8)
        ++killedKinds5To8;
    else if (type >= 9 && type <= 14)
        ++killedKinds9To14;
}

// Keeps each object once, compared by identity, so registering it again changes nothing and
// GetRegisteredCount stays right. The search walks the whole list, so its cost grows with the
// number of objects.
void GameDirector::RegisterObject(managed::Object* object)
{
    managed::ListOf<managed::Object*> objects(registeredObjects);
    for (int32_t i = 0; i < objects.Count(); ++i)
    {
        if (objects[i] == object)
            return;
    }
    objects.Add(object);
}

void GameDirector::UnregisterObject(managed::Object* object)
{
    managed::ListOf<managed::Object*> objects(registeredObjects);
    for (int32_t i = 0; i < objects.Count(); ++i)
    {
        if (objects[i] == object)
        {
            // Removing shifts the later elements down, so the loop has to end here. One removal is
            // enough because RegisterObject lets in no duplicates.
            managed::ListRemoveAtRaw(static_cast<managed::ListObject*>(registeredObjects), i);
            return;
        }
    }
}

float GameDirector::GetDistance() { return distance; }
float GameDirector::GetRunTime() { return runTime; }
// The offset shifts the whole run: a progress of 0.5 with an offset of 0.2 gives 0.7. There is no
// upper limit, since progress keeps growing beyond 1 once the distance passes the scale.
float GameDirector::GetDifficulty() { return progress + difficultyOffset; }
// Without a curve the answer is 0, whatever the progress.
float GameDirector::EvaluateDifficultyCurve() { return difficultyCurve != nullptr ? ve::AnimationCurve_Evaluate(difficultyCurve, GetDifficulty()) : 0.0f; }
bool GameDirector::GetBossPhase() { return bossPhase; }
void GameDirector::SetBossPhase(bool value) { bossPhase = value; }

// The receiver is checked here, before the coroutine object is made, and not at the coroutine's
// first step.
managed::Object* GameDirector::RunIntro()
{
    ve::RequireReceiver(this);
    return DirectorIntro(this).Get();
}

// Clears the counters behind the run report and the tallies that FinishGame stores. A counter
// added to the report has to be cleared here too, or ResetRunState would carry its value into the
// next run.
void GameDirector::ClearRunCounters()
{
    primaryShots = primaryHits = secondaryShots = secondaryHits = specialShots = specialHits = 0;
    spawnedKinds9To14 = killedKinds9To14 = spawnedKinds0To4 = killedKinds0To4 = spawnedKinds5To8 = killedKinds5To8 = 0;
    pickupsCollected = pickupsOffered = chargePickupsCollected = chargePickupsOffered = livesCollected = 0;
}

namespace
{
    // The engine's Start goes through PrepareScene, so a mode changes its setup by replacing that
    // operation and needs no Start of its own.
    void DirectorStart(GameDirector* self) { self->PrepareScene(); }

    // Declares the counters apart from the other fields to keep the main declaration readable.
    // Each text is the name under which the managed class knows the field.
    template <class T>
    void DirectorDeclareCounters(managed::ClassBuilder<T>& director)
    {
        director.Field("primaryShots", &GameDirector::primaryShots);
        director.Field("primaryHits", &GameDirector::primaryHits);
        director.Field("secondaryShots", &GameDirector::secondaryShots);
        director.Field("secondaryHits", &GameDirector::secondaryHits);
        director.Field("specialShots", &GameDirector::specialShots);
        director.Field("specialHits", &GameDirector::specialHits);
        director.Field("spawnedKinds9To14", &GameDirector::spawnedKinds9To14);
        director.Field("killedKinds9To14", &GameDirector::killedKinds9To14);
        director.Field("spawnedKinds0To4", &GameDirector::spawnedKinds0To4);
        director.Field("killedKinds0To4", &GameDirector::killedKinds0To4);
        director.Field("spawnedKinds5To8", &GameDirector::spawnedKinds5To8);
        director.Field("killedKinds5To8", &GameDirector::killedKinds5To8);
        director.Field("pickupsCollected", &GameDirector::pickupsCollected);
        director.Field("pickupsOffered", &GameDirector::pickupsOffered);
        director.Field("chargePickupsCollected", &GameDirector::chargePickupsCollected);
        director.Field("chargePickupsOffered", &GameDirector::chargePickupsOffered);
        director.Field("livesCollected", &GameDirector::livesCollected);
        director.Field("phaseTaken", &GameDirector::phaseTaken);
        director.Field("phaseRemoved", &GameDirector::phaseRemoved);
        director.Field("shieldTaken", &GameDirector::shieldTaken);
        director.Field("shieldRemoved", &GameDirector::shieldRemoved);
        director.Field("powerShotTaken", &GameDirector::powerShotTaken);
        director.Field("powerShotRemoved", &GameDirector::powerShotRemoved);
        director.Field("effectObjectTaken", &GameDirector::effectObjectTaken);
        director.Field("effectObjectRemoved", &GameDirector::effectObjectRemoved);
        director.Field("freezeTaken", &GameDirector::freezeTaken);
        director.Field("freezeRemoved", &GameDirector::freezeRemoved);
        director.Field("armorTaken", &GameDirector::armorTaken);
        director.Field("armorRemoved", &GameDirector::armorRemoved);
        director.Field("ammoTaken", &GameDirector::ammoTaken);
        director.Field("ammoRemoved", &GameDirector::ammoRemoved);
        director.Field("livesRemoved", &GameDirector::livesRemoved);
        director.Field("healthTaken", &GameDirector::healthTaken);
        director.Field("healthRemoved", &GameDirector::healthRemoved);
    }
}

// Describes GameDirector to the managed runtime: its fields first, then the constructor and
// singleton members, the replaceable operations and finally the plain methods. A field or method
// left out here is unknown to managed code even though C++ can still use it.
void DeclareGameDirectorClasses(managed::Image* image)
{
    using namespace managed;
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    // Marks fields that hold state of the current run and must not be stored with the scene. It is
    // used for the registered objects and for gameFinished, which would block FinishGame if it
    // were loaded as true.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;

    auto director = DeclareClass<GameDirector>(image, "", "GameDirector", ClassOf<ve::MonoBehaviour>());
    director.Field("worldSpeed", &GameDirector::worldSpeed);
    director.Field("score", &GameDirector::score);
    director.Field("runCoins", &GameDirector::runCoins);
    director.Field("bonusCoins", &GameDirector::bonusCoins);
    director.Field("state", &GameDirector::state);
    director.Field("levelIndex", &GameDirector::levelIndex);
    director.Field("distance", &GameDirector::distance);
    director.Field("runTime", &GameDirector::runTime);
    director.Field("progress", &GameDirector::progress);
    director.Field("difficultyOffset", &GameDirector::difficultyOffset);
    director.Field("distanceScale", &GameDirector::distanceScale);
    director.Field("scoreMultiplier", &GameDirector::scoreMultiplier);
    director.Field("scrollFactor", &GameDirector::scrollFactor);
    director.Field("environmentA", &GameDirector::environmentA);
    director.Field("materialA", &GameDirector::materialA);
    director.Field("environmentB", &GameDirector::environmentB);
    director.Field("materialB", &GameDirector::materialB);
    // The list's class is given explicitly, so that the runtime knows its elements are animators.
    director.FieldOf("introAnimators", &GameDirector::introAnimators, TypeRef{DirectorAnimatorListClass()});
    director.Field("spawnerObject", &GameDirector::spawnerObject);
    director.Field("introParticles", &GameDirector::introParticles);
    director.Field("player", &GameDirector::player);
    director.FieldOf("registeredObjects", &GameDirector::registeredObjects, TypeRef{DirectorObjectListClass()}, kState);
    director.Field("cameraFx", &GameDirector::cameraFx);
    director.Field("multiplierCurve", &GameDirector::multiplierCurve);
    director.Field("difficultyCurve", &GameDirector::difficultyCurve);
    director.Field("livesLeft", &GameDirector::livesLeft);
    director.Field("runStartedKey", &GameDirector::runStartedKey);
    director.Field("promptCounterKey", &GameDirector::promptCounterKey);
    director.Field("promptThreshold", &GameDirector::promptThreshold);
    director.Field("runCompleted", &GameDirector::runCompleted);
    director.Field("runBonusA", &GameDirector::runBonusA);
    director.Field("runBonusB", &GameDirector::runBonusB);
    DirectorDeclareCounters(director);
    director.Field("bossPhase", &GameDirector::bossPhase);
    director.Field("mode", &GameDirector::mode);
    director.Field("gameFinished", &GameDirector::gameFinished, kState);
    director.InstanceMethod<&GameDirector_ctor>(".ctor");
    DeclareSingletonMembers(director, false);

    // From here to Idle the operations are declared virtual, which lets a derived director replace
    // them.
    director.VirtualMethod<&GameDirector::ClearSavedRunFlag>("ClearSavedRunFlag");
    director.VirtualMethod<&GameDirector::GetRegisteredCount>("GetRegisteredCount");
    director.VirtualMethod<&GameDirector::Awake>("Awake");
    director.VirtualMethod<&GameDirector::ResetRunState>("ResetRunState");
    director.VirtualMethod<&GameDirector::PrepareScene>("PrepareScene");
    director.VirtualMethod<&GameDirector::EnableBossPhase>("EnableBossPhase");
    director.VirtualMethod<&GameDirector::CompleteRun>("CompleteRun");
    director.VirtualMethod<&GameDirector::UpdateScoreMultiplier>("UpdateScoreMultiplier");
    director.VirtualMethod<&GameDirector::BeginRun>("BeginRun");
    director.VirtualMethod<&GameDirector::ResetRunServices>("ResetRunServices");
    director.VirtualMethod<&GameDirector::Update>("Update");
    director.VirtualMethod<&GameDirector::IsBossPhase>("IsBossPhase");
    director.VirtualMethod<&GameDirector::ReportRunAnalytics>("ReportRunAnalytics");
    director.VirtualMethod<&GameDirector::PlayerDown>("PlayerDown");
    director.VirtualMethod<&GameDirector::ResumeRun>("ResumeRun");
    director.VirtualMethod<&GameDirector::OnActorPassed>("OnActorPassed");
    director.VirtualMethod<&GameDirector::SetSecondaryGoal>("SetSecondaryGoal");
    director.VirtualMethod<&GameDirector::StartViewSequence>("StartViewSequence");
    director.VirtualMethod<&GameDirector::StartClosingCountdown>("StartClosingCountdown");
    director.VirtualMethod<&GameDirector::Idle>("Idle");

    // The engine finds Start by its name, so it can stay private and lead to the free function
    // above.
    director.InstanceMethod<&DirectorStart>("Start", kMethodPrivate);
    director.Method<&GameDirector::IsFreshStart>("IsFreshStart");
    director.Method<&GameDirector::PlayRunMusicLater>("PlayRunMusicLater");
    director.Method<&GameDirector::StartGame>("StartGame");
    director.Method<&GameDirector::ResetPlayerForNewRun>("ResetPlayerForNewRun");
    director.Method<&GameDirector::FinishGame>("FinishGame");
    director.Method<&GameDirector::AddPoints>("AddPoints");
    director.Method<&GameDirector::AddPointsLogged>("AddPointsLogged");
    director.Method<&GameDirector::AddCoins>("AddCoins");
    director.Method<&GameDirector::CountSpawn>("CountSpawn");
    director.Method<&GameDirector::CountKill>("CountKill");
    director.Method<&GameDirector::RegisterObject>("RegisterObject").Param(0, GetCoreClass("System", "Object"));
    director.Method<&GameDirector::UnregisterObject>("UnregisterObject").Param(0, GetCoreClass("System", "Object"));
    director.Method<&GameDirector::GetDistance>("GetDistance");
    director.Method<&GameDirector::GetRunTime>("GetRunTime");
    director.Method<&GameDirector::GetDifficulty>("GetDifficulty");
    director.Method<&GameDirector::EvaluateDifficultyCurve>("EvaluateDifficultyCurve");
    director.Method<&GameDirector::GetBossPhase>("GetBossPhase");
    director.Method<&GameDirector::SetBossPhase>("SetBossPhase");
    // The C++ function returns a plain object, so the enumerator type is named here to give the
    // managed method its proper signature.
    director.Method<&GameDirector::RunIntro>("RunIntro", kMethodPrivate).Returns(enumerator);
}
