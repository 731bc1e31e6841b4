/*
 * Drives the tutorial as a state machine: Update looks at the current step each frame, waits for
 * that step's timer or flag, hides its panels and markers and moves on in the order 1, 2, 18, 19,
 * 3, 4, 5, 6, 8, 10, 20, 11, 13, 14, 15, 21, 17. Input listeners, buttons and the game services
 * set the flags, and coroutines handle work that spans frames, such as the fade, the lobby load,
 * the completion and the skip. A two-page intro shares the skip's way out to the menu. The last
 * function but one publishes the director to the rest of the game through plain function pointers,
 * and the last registers the classes with the managed runtime, whose method names the input
 * subscriptions depend on.
 */
#include "GameScripts/UI/Tutorial/TutorialDirector.h"

#include <cmath>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Core/WebTransfer.h"
#include "GameScripts/Game/Data/AnalyticsFacade.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Flow/FlowData.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace tut = GameTutorial;

    const GameServices& TdServices() { return GetGameServices(); }

    // ---- Service helpers (an empty member is the absent part) ----
    ve::GameObject* TdHudObject(int32_t index)
    {
        // A missing HUD and a missing service both give null, so callers can address HUD parts by
        // index before the HUD exists or after it has gone.
        if (!GameFlow::HudPresent() || TdServices().getGameHudObject == nullptr)
            return nullptr;
        return TdServices().getGameHudObject(index);
    }

    void TdShowHudObject(int32_t index, bool shown) { GameFlow::SetActive(TdHudObject(index), shown); }

    ve::MonoBehaviour* TdScreenStack() { return GameFlow::ScreenStackPresent() ? TdServices().getUIScreenStack() : nullptr; }

    void TdSwitchScreenNow(const char* name)
    {
        // Unlike the HUD helpers, this raises when the stack or the service is absent, because the
        // steps that switch screens cannot go on without the new screen.
        ve::MonoBehaviour* stack = TdScreenStack();
        if (stack == nullptr || TdServices().uiScreenStackSwitchScreenNow == nullptr)
            managed::RaiseNullReference("no screen stack for the tutorial's screen switch");
        TdServices().uiScreenStackSwitchScreenNow(stack, GameFlow::Text(name));
    }

    void TdLogStatus(const char* value)
    {
        // The status goes to analytics when the facade exists; otherwise a log line records that
        // there was none, and the value itself is not logged.
        if (FlowData::AnalyticsPresent())
            FlowData::LogEvent(tut::kEvent, tut::kStatusParameter, value);
        else
            LogTool_Log(tut::kNoFacadeText, 5, 12);
    }

    void TdLogStepEvent(const std::string& value)
    {
        if (FlowData::AnalyticsPresent())
            FlowData::LogEvent(tut::kEvent, tut::kStepParameter, value.c_str());
        else
            LogTool_Log(tut::kNoFacadeText, 5, 12);
    }

    void TdSaveTutorialDone()
    {
        // Completing, skipping and finishing the intro all come through here. The explicit save
        // writes the flag out at once instead of leaving it to a later save.
        ve::PlayerPrefs_SetInt(GameFlow::Text(GameNames::kTutorialDoneKey), 1);
        ve::PlayerPrefs_Save();
    }

    managed::Array* TdShopDetailObjects()
    {
        return TdServices().getShopScreenDetailObjects != nullptr ? TdServices().getShopScreenDetailObjects() : nullptr;
    }

    void TdShowShopDetails(bool shown)
    {
        managed::Array* details = TdShopDetailObjects();
        // A missing service or array counts as zero entries, so the loop simply does nothing when
        // there is no shop.
        const size_t count = details != nullptr ? details->Length() : 0;
        for (size_t i = 0; i < count; ++i)
            GameFlow::SetActive(static_cast<ve::GameObject*>(details->Elements<managed::Object*>()[i]), shown);
    }

    ve::UI::Text* TdShopHint()
    {
        if (TdServices().getShopScreenHint == nullptr)
            return nullptr;
        auto* hint = static_cast<ve::UI::Text*>(TdServices().getShopScreenHint());
        // The hint may have been destroyed along with its screen, so a dead object is turned into
        // a plain null and callers need just one test.
        return GameFlow::Live(hint) ? hint : nullptr;
    }

    float TdGameTime()
    {
        TimeScaler* clock = TimeScaler::GetInstance();
        if (!GameFlow::Live(clock))
            managed::RaiseNullReference("no time scaler for the tutorial's spawns");
        return TimeScaler_GetGameTime(clock);
    }

    // The pick-up spawn rule of steps 8, 10 and 20.
    void TdSpawnRule(TutorialDirector* self, ve::GameObject* prefab)
    {
        // Spawns when more than kSpawnInterval of game time has passed since the last spawn.
        // Update calls this every frame while the step waits, so a player who misses one pick-up
        // gets another after the interval.
        const float now = TdGameTime();
        if (now <= self->lastSpawnTime + tut::kSpawnInterval)
            return;
        if (TdServices().prefabPoolSpawnAt == nullptr)
            managed::RaiseNullReference("no prefab pool for the tutorial's pick-up");
        // Without a live spawn point the pick-up appears at a default vector instead of failing.
        const ve::Vector3 at = GameFlow::Live(self->spawnPoint) ? ve::Transform_get_position(self->spawnPoint) : ve::Vector3{};
        (void)TdServices().prefabPoolSpawnAt(prefab, at);
        // The time is recorded after the spawn, so a raised error above leaves the old time in
        // place and the next frame tries again.
        self->lastSpawnTime = now;
    }

    void TdSubscribe(managed::Object* event, bool withAxis, TutorialDirector* self, const char* method)
    {
        if (event == nullptr)
            return;
        // The handler is looked up by name and parameter count at run time. The name must match
        // one registered in DeclareTutorialClasses, so renaming a handler means changing both
        // strings; the C++ compiler will not notice a mismatch.
        managed::Class* klass = managed::ClassOf<TutorialDirector>();
        if (withAxis)
        {
            // An axis event passes a float, so its delegate type is the one-argument action closed
            // over System.Single and the handler is looked up with one parameter. Press events use
            // the plain action and a handler with none.
            managed::Class* single = managed::GetCoreClass("System", "Single");
            managed::Class* action = managed::ClassInflate(ve::Events::VeltoAction1Definition(), &single, 1);
            ve::Events::VeltoEvent1_AddListener(static_cast<ve::Events::VeltoEvent1*>(event),
                                                managed::DelegateNew(action, self, managed::ClassGetMethodFromName(klass, method, 1)));
        }
        else
        {
            ve::Events::VeltoEvent_AddListener(static_cast<ve::Events::VeltoEvent*>(event),
                                               managed::DelegateNew(ve::Events::VeltoActionClass(), self, managed::ClassGetMethodFromName(klass, method, 0)));
        }
    }

    // The end-of-frame waits the routines take.
    managed::Object* TdEndOfFrame() { return ve::NewWaitForEndOfFrame(); }

    // The run's panels name the controls of the scheme the input hub runs (once it has chosen one).
    void TdNameSchemeControls(TutorialDirector* self)
    {
        const GameServices& services = TdServices();
        // A kind of -1 stands for no service. It and any value outside 0 to kSchemeKinds - 1 leave
        // the panels' texts as they are, which also keeps the table index below in range.
        const int32_t kind = services.getInputHubSchemeKind != nullptr ? services.getInputHubSchemeKind() : -1;
        if (kind < 0 || kind >= tut::kSchemeKinds)
            return;
        // The order here must match the columns of kSchemePanelWords, since position i picks both
        // the panel and its words. Swapping two entries would put the wrong control names on both
        // panels.
        ve::GameObject* const panels[tut::kSchemePanels] = {self->steerPanel,   self->climbPanel,     self->actionPanelA, self->actionPanelB,
                                                            self->primaryPanel, self->secondaryPanel, self->itemPanel};
        for (int32_t i = 0; i < tut::kSchemePanels; ++i)
            if (GameFlow::Live(panels[i]))
                if (auto* words = ve::GameObject_GetComponentInChildren<ve::UI::Text>(panels[i], true); GameFlow::Live(words))
                    ve::UI::Text_set_text(words, GameFlow::Text(tut::kSchemePanelWords[kind][i]));
    }

    managed::Iterator TdStartSteps(TutorialDirector* self)
    {
        // The HUD starts bare and its parts return as the steps introduce them: kHudF with step 3,
        // kHudA with step 4, kHudG and kHudH with step 5, kHudC with step 8 and kHudB with step
        // 10.
        const int32_t hidden[] = {tut::kHudF, tut::kHudB, tut::kHudC, tut::kHudD, tut::kHudE, tut::kHudA, tut::kHudG, tut::kHudH};
        for (int32_t index : hidden)
            TdShowHudObject(index, false);
        co_yield TdEndOfFrame();
        co_yield TdEndOfFrame();
        const GameServices& services = TdServices();
        TdNameSchemeControls(self);
        // The horizontal axis event decides whether the input hub is usable at all: without it the
        // routine ends here and none of the other listeners is added. The later events are each
        // tested on their own.
        if (services.getInputHubHorizontalAxisEvent == nullptr)
            co_return;
        TdSubscribe(services.getInputHubHorizontalAxisEvent(), true, self, "OnSteer");
        if (services.getInputHubVerticalAxisEvent != nullptr)
            TdSubscribe(services.getInputHubVerticalAxisEvent(), true, self, "OnClimb");
        if (services.getInputHubPrimaryPressEvent != nullptr)
            TdSubscribe(services.getInputHubPrimaryPressEvent(), false, self, "OnPrimaryPress");
        if (services.getInputHubSecondaryPressEvent != nullptr)
            TdSubscribe(services.getInputHubSecondaryPressEvent(), false, self, "OnSecondaryPress");
        // The tertiary press shares the secondary handler, so either button completes step 5.
        if (services.getInputHubTertiaryPressEvent != nullptr)
            TdSubscribe(services.getInputHubTertiaryPressEvent(), false, self, "OnSecondaryPress");
    }

    // The lobby's single instance (the UI root that carries the screens) removed, so that the menu
    // scene's own copy, lobby and all, takes over when it loads.
    void TdRemoveLobbyInstance()
    {
        if (TdServices().getLobbyScreenInstanceObject == nullptr)
            return;
        ve::GameObject* lobby = TdServices().getLobbyScreenInstanceObject();
        if (GameFlow::Live(lobby))
            ve::Object_Destroy(lobby);
    }

    managed::Iterator TdLoadLobbySteps(TutorialDirector* self)
    {
        const GameServices& services = TdServices();
        if (GameFlow::HudPresent())
        {
            ve::MonoBehaviour* shownHud = services.getGameHud();
            GameFlow::SetActive(ve::Component_get_gameObject(shownHud), false);
            // The HUD's object is switched off and then just the HUD component is destroyed, not
            // the object that carries it.
            ve::Object_Destroy(shownHud);
        }
        GameDirector* director = GameDirector_Find();
        // The player belongs to the run that has just ended, so its whole object is destroyed
        // before the menu scene is loaded.
        if (director != nullptr && GameFlow::Live(director->player))
            ve::Object_Destroy(ve::Component_get_gameObject(director->player));
        GameFlow::SetActive(self->loadingPanel, true);
        // The tutorial scene's screens carry no lobby: the menu's take over, as after a skip.
        TdRemoveLobbyInstance();
        co_yield TdEndOfFrame();
        co_yield TdEndOfFrame();
        // Everything below this wait still uses self, so the director has to outlive the change of
        // scene for the markers of step 11 to be shown.
        co_yield ve::SceneManager_LoadSceneAsync(GameFlow::Text(GameNames::kMenuScene));
        GameFlow::SetActive(self->loadingPanel, false);
        // TdFadeSteps set the step to 11 without showing its markers. They are shown here, once
        // the lobby they belong to has been loaded.
        self->ShowStepMarkers();
        co_yield TdEndOfFrame();
    }

    managed::Iterator TdFadeSteps(TutorialDirector* self)
    {
        ve::UI::Graphic* overlay = self->fadeOverlay;
        // The colour is read once before the loop. Each pass writes back the same red, green and
        // blue and changes just the alpha, so the overlay's tint survives the fade.
        const ve::Color colour = GameFlow::Live(overlay) ? ve::UI::Graphic_get_color(overlay) : ve::Color{};
        // The run is marked as not playing for the length of the fade, before the player and the
        // HUD are removed by the routine that follows.
        if (GameDirector* director = GameDirector_Find())
            director->state = GameFlow::kStateNotPlaying;
        GameFlow::SetActive(GameFlow::ObjectOf(overlay), true);
        float t = 0.0f;
        while (t < 1.0f)
        {
            if (GameFlow::Live(overlay))
                ve::UI::Graphic_set_color(overlay, ve::Color{colour.r, colour.g, colour.b, ve::Mathf_Lerp(0.0f, 1.0f, t)});
            // The factor 0.5 makes the fade last about two seconds. At 0.02 seconds a frame, t
            // grows by 0.01 and the loop takes about 100 passes, with alpha climbing from 0
            // towards 1.
            t += ve::Time_get_deltaTime() * 0.5f;
            co_yield TdEndOfFrame();
        }
        GameFlow::SetActive(GameFlow::ObjectOf(overlay), false);
        // Update holds step 20 back while fading is set. Both fields change here without a yield
        // between them, so the next Update sees step 11 and cannot run step 20 again.
        self->fading = false;
        self->step = 11;
        LogTool_Log(tut::kStepText + std::to_string(self->step), 3, 12);
        (void)ve::MonoBehaviour_StartCoroutine(self, self->LoadLobbyRoutine());
    }

    managed::Iterator TdShopHintSteps()
    {
        // Update starts this routine just after moving to step 13. The two waits put the hint text
        // after whatever the newly opened shop screen sets up in those frames.
        co_yield TdEndOfFrame();
        co_yield TdEndOfFrame();
        if (ve::UI::Text* hint = TdShopHint())
        {
            ve::UI::Text_set_text(hint, GameFlow::Text(tut::kFirstHintText));
            LogTool_Log(tut::kShopHintLogText, 3, 12);
        }
    }

    managed::Iterator TdCompleteSteps(TutorialDirector* self)
    {
        // Set before the first yield, so Update stops advancing steps while the closing screens
        // are shown.
        self->finished = true;
        TdLogStatus(tut::kCompleted);
        LogTool_Log(tut::kCompletedText, 3, 18);
        GameFlow::OpenScreen(GameNames::kLoadingScreen);
        co_yield TdEndOfFrame();
        co_yield TdEndOfFrame();
        co_yield TdEndOfFrame();
        TdSaveTutorialDone();
        // There is no yield between this call and the opening of the HUD screen, so the level
        // choice and the screen change still run in the same resume, after the director's object
        // has been given up for destruction.
        ve::Object_Destroy(ve::Component_get_gameObject(self));
        DataStore* store = DataStore::GetInstance();
        // The first real run starts on the first level definition. Each link of the chain is
        // tested, and when one is missing or the list is empty the saved selection stays
        // unchanged.
        if (GameFlow::Live(store) && store->save != nullptr && store->definitions != nullptr && GameData::ListCount(store->definitions->levelDefs) > 0)
        {
            auto* first = static_cast<LevelDefinition*>(GameData::ListItem(store->definitions->levelDefs, 0));
            if (first != nullptr)
                store->save->selectedLevel = first->key;
        }
        GameFlow::OpenScreen(GameNames::kHudScreen);
        co_yield TdEndOfFrame();
        co_yield TdEndOfFrame();
    }

    // Removes the transfer host's root, keeping the analytics facade when asked.
    void TdRemoveHostRoot(bool keepFacade, const char* line)
    {
        // Without a live host there is nothing to remove and the routines carry on. A live host
        // with no parent is an error, because it is the parent's object that gets destroyed.
        TransferHost* host = TransferHost::GetInstance();
        if (!GameFlow::Live(host))
            return;
        LogTool_Log(line, 3, 18);
        ve::Transform* root = ve::Transform_get_parent(ve::Component_get_transform(host));
        if (keepFacade)
        {
            AnalyticsFacade* facade = AnalyticsFacade::GetInstance();
            // Destroying the root takes all its children with it, so the facade is first moved to
            // the top of the hierarchy. A facade that has no parent is already there and needs no
            // move.
            if (GameFlow::Live(facade) && GameFlow::Live(ve::Transform_get_parent(ve::Component_get_transform(facade))))
                ve::Transform_SetParent(ve::Component_get_transform(facade), nullptr);
        }
        if (!GameFlow::Live(root))
            managed::RaiseNullReference("the transfer host has no parent");
        ve::Object_Destroy(ve::Component_get_gameObject(root));
    }

    // The common end of a skip and of the intro: the lobby's single instance removed, the menu
    // loaded, the component's object destroyed.
    managed::Iterator TdLeaveForMenu(ve::MonoBehaviour* self, const char* endText)
    {
        // Takes the base behaviour type so that the director and the intro pages can share it. The
        // pairs of waits give each stage's destruction and screen changes time to take effect
        // before the next stage starts.
        co_yield TdEndOfFrame();
        co_yield TdEndOfFrame();
        LogTool_Log(tut::kSkipLobbyText, 3, 18);
        TdRemoveLobbyInstance();
        co_yield TdEndOfFrame();
        co_yield TdEndOfFrame();
        LogTool_Log(tut::kSkipLoadText, 3, 18);
        co_yield ve::SceneManager_LoadSceneAsync(GameFlow::Text(GameNames::kMenuScene));
        co_yield TdEndOfFrame();
        co_yield TdEndOfFrame();
        LogTool_Log(endText, 3, 18);
        // The scene load may already have destroyed the component, so it is tested again before
        // its object is used.
        if (GameFlow::Live(self))
            ve::Object_Destroy(ve::Component_get_gameObject(self));
    }

    managed::Iterator TdSkipSteps(TutorialDirector* self)
    {
        LogTool_Log(tut::kSkipText, 3, 18);
        // The flag stops Update, and the saved key is written before any scene work, so a skip
        // broken off during the load is still remembered.
        self->finished = true;
        TdLogStatus(tut::kSkipped);
        TdSaveTutorialDone();
        LogTool_Log(tut::kSkipSavedText, 3, 18);
        GameFlow::SetActive(self->loadingPanel, true);
        if (GameFlow::Live(self->shopPanel))
        {
            // Deactivates each child of the shop panel's parent, that is, the shop panel and all
            // its siblings, so no tutorial panel stays up during the load. Without a parent the
            // count is 0.
            ve::Transform* panels = ve::Transform_get_parent(ve::GameObject_get_transform(self->shopPanel));
            const int32_t count = GameFlow::Live(panels) ? ve::Transform_get_childCount(panels) : 0;
            for (int32_t i = 0; i < count; ++i)
                GameFlow::SetActive(ve::Component_get_gameObject(ve::Transform_GetChild(panels, i)), false);
        }
        // The facade is kept here, so analytics remain available after the skip. The intro's
        // finish passes false and lets it go with the root if it sits under it.
        TdRemoveHostRoot(true, tut::kSkipHostText);
        // Held in a named local, the nested iterator lives in this coroutine's frame for as long
        // as the yield below is waiting on it.
        managed::Iterator rest = TdLeaveForMenu(self, tut::kSkipEndText);
        co_yield rest.Get();
    }

    managed::Iterator TdIntroFinishSteps(TutorialIntroPages* self)
    {
        LogTool_Log(tut::kIntroFinishText, 3, 18);
        // The intro reports its end as a skip. The event is sent before the host's root is
        // removed, since the facade may be destroyed with that root.
        TdLogStatus(tut::kSkipped);
        TdSaveTutorialDone();
        GameFlow::SetActive(self->loadingPanel, true);
        TdRemoveHostRoot(false, tut::kIntroHostText);
        managed::Iterator rest = TdLeaveForMenu(self, tut::kIntroEndText);
        co_yield rest.Get();
    }

    void TdAdvance(TutorialDirector* self, int32_t next, bool showMarkers = true)
    {
        // The step must change before the markers are shown, because ShowStepMarkers picks them by
        // comparing with step.
        self->step = next;
        LogTool_Log(tut::kStepText + std::to_string(next), 3, 12);
        if (showMarkers)
            self->ShowStepMarkers();
    }

    // ---- The service record's members ----
    TutorialDirector* TdRegistered()
    {
        TutorialDirector* director = TutorialDirector::GetInstance();
        // A destroyed director counts as absent, so the service functions below need just a null
        // test.
        return GameFlow::Live(director) ? director : nullptr;
    }
    ve::MonoBehaviour* TdServiceFind() { return TdRegistered(); }
    // No director means finished, so outside the tutorial the game does not wait for it. The
    // halted query answers false in the same case.
    bool TdServiceFinished() { return TdRegistered() == nullptr || TdRegistered()->finished; }
    bool TdServiceHalted() { return TdRegistered() != nullptr && TdRegistered()->halted; }
    void TdServiceSetHalted(bool halted)
    {
        if (TutorialDirector* director = TdRegistered())
            director->halted = halted;
    }
    // Turns a member function into a plain function pointer for the service record, one
    // instantiation for each operation. A call made while no director is alive does nothing, so
    // the game can report events without checking for a tutorial.
    template <void (TutorialDirector::*Operation)()>
    void TdServiceCall()
    {
        if (TutorialDirector* director = TdRegistered())
            (director->*Operation)();
    }
}

// Sets the starting values that are not zero. The climb timer's value here is replaced when step 1
// ends, where Update sets it to kClimbAfterSteer.
void TutorialDirector_ctor(TutorialDirector* self)
{
    self->step = 1;
    self->steerTimer = tut::kSteerAmount;
    self->climbTimer = tut::kClimbAmount;
    self->stepMarkers = GameData::NewListOf(managed::ClassOf<StepMarker>());
}

StepMarker* NewStepMarker(int32_t stepNumber, ve::GameObject* target)
{
    auto* marker = static_cast<StepMarker*>(managed::ObjectNew(managed::ClassOf<StepMarker>()));
    marker->stepNumber = stepNumber;
    marker->target = target;
    return marker;
}

// Builds the closed type List<StepMarker>, which the registration of the stepMarkers field needs
// because the C++ field alone does not name its element type.
managed::Class* StepMarkerListClass()
{
    managed::Class* element = managed::ClassOf<StepMarker>();
    return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
}

// Reports the start and launches the routine that hides the HUD and adds the input listeners. The
// first panel is not shown here: StartFirstHint does that.
void TutorialDirector::Start()
{
    TdLogStatus(tut::kStarted);
    LogTool_Log(tut::kStepText + std::to_string(step), 3, 12);
    (void)ve::MonoBehaviour_StartCoroutine(this, StartRoutine());
}

void TutorialDirector::Update()
{
    // Halting freezes the steps without losing anything: flags and timers keep their values and
    // the same step is tested again when halted is cleared.
    if (finished || halted)
        return;
    // Each finished step calls this before TdAdvance, because HideStepMarkers compares with the
    // current step and would otherwise hide the next step's markers. It also has to come before
    // the next panel is shown, since HideAllPanels would switch that panel off again.
    auto complete = [this]() {
        HideAllPanels();
        HideStepMarkers();
    };
    switch (step)
    {
        case 1:
            if (steerTimer > 0.0f)
                return;
            complete();
            climbTimer = tut::kClimbAfterSteer;
            GameFlow::SetActive(steerPanel, false);
            GameFlow::SetActive(climbPanel, true);
            TdAdvance(this, 2);
            return;
        case 2:
            if (climbTimer > 0.0f)
                return;
            complete();
            // The next step's flag is cleared before that step begins, so a value left over from
            // earlier cannot complete it at once. Most of the steps below follow the same pattern.
            step18Done = false;
            GameFlow::SetActive(climbPanel, false);
            GameFlow::SetActive(actionPanelA, true);
            TdAdvance(this, 18);
            return;
        case 18:
            if (!step18Done)
                return;
            complete();
            step19Done = false;
            GameFlow::SetActive(actionPanelA, false);
            GameFlow::SetActive(actionPanelB, true);
            TdAdvance(this, 19);
            return;
        case 19:
            if (!step19Done)
                return;
            complete();
            step3Done = false;
            GameFlow::SetActive(climbPanel, false);
            GameFlow::SetActive(actionPanelB, false);
            TdShowHudObject(tut::kHudF, true);
            GameFlow::SetActive(primaryPanel, true);
            TdAdvance(this, 3);
            return;
        case 3:
            if (!step3Done)
                return;
            complete();
            // Entry is marked here, so the wait in step 4 comes down to the two charge flags. Both
            // are cleared first, since both must be reported during step 4 itself.
            step4Entered = true;
            chargeFull = false;
            chargeSpent = false;
            TdShowHudObject(tut::kHudA, true);
            GameFlow::SetActive(weaponPanel, true);
            TdAdvance(this, 4);
            return;
        case 4:
            // Both charge events have to arrive, but in either order, as each just sets its own
            // flag.
            if (!(step4Entered && chargeSpent && chargeFull))
                return;
            complete();
            step5Done = false;
            TdShowHudObject(tut::kHudG, true);
            TdShowHudObject(tut::kHudH, true);
            GameFlow::SetActive(secondaryPanel, true);
            GameFlow::SetActive(primaryPanel, false);
            GameFlow::SetActive(weaponPanel, false);
            TdAdvance(this, 5);
            return;
        case 5:
            if (!step5Done)
                return;
            complete();
            step6Done = false;
            GameFlow::SetActive(secondaryPanel, false);
            GameFlow::SetActive(tutorialEnemy, true);
            // The enemy's object is made active first, then its actor is looked up from its
            // transform and told to begin. Without the services or the actor the enemy is merely
            // active and the step still moves on.
            if (GameFlow::Live(tutorialEnemy) && TdServices().getActorOf != nullptr && TdServices().enemyBegin != nullptr)
            {
                if (ve::MonoBehaviour* enemy = TdServices().getActorOf(ve::GameObject_get_transform(tutorialEnemy)))
                    TdServices().enemyBegin(enemy);
            }
            TdAdvance(this, 6);
            return;
        case 6:
            if (!step6Done)
                return;
            complete();
            step7Done = false;
            TdShowHudObject(tut::kHudC, true);
            TdAdvance(this, 8);
            return;
        case 8:
            // The pick-up flag is tested before the spawn rule, so once the pick-up is noted no
            // further one is spawned.
            if (!step8Done)
            {
                TdSpawnRule(this, healthPickupPrefab);
                return;
            }
            complete();
            step9Done = false;
            // Resets the spawn clock so that step 10 does not wait out the interval from the last
            // health pick-up. At game time 50, for example, the first charge pick-up appears at
            // once if the interval is shorter than 50. The change from step 10 to 20 has no such
            // reset and keeps the running interval.
            lastSpawnTime = 0.0f;
            TdShowHudObject(tut::kHudB, true);
            TdAdvance(this, 10);
            return;
        case 10:
            if (!step10Done)
            {
                TdSpawnRule(this, chargePickupPrefab);
                return;
            }
            complete();
            GameFlow::SetActive(GameFlow::HudFirstSlotParent(), true);
            GameFlow::SetActive(itemPanel, true);
            TdAdvance(this, 20);
            return;
        case 20:
            // A further item used while the fade runs would start a second fade and load the lobby twice.
            if (fading)
                return;
            if (!step20Done)
            {
                TdSpawnRule(this, chargePickupPrefab);
                return;
            }
            complete();
            step11Done = false;
            step20Done = false;
            // The step stays at 20 until the fade routine ends and sets it to 11, so this flag is
            // what holds the case back in the meantime.
            fading = true;
            (void)ve::MonoBehaviour_StartCoroutine(this, FadeRoutine());
            return;
        case 11:
            if (!step11Done)
                return;
            complete();
            step12Done = false;
            // Raises if the data store is missing, which would leave the step at 11 because the
            // advance comes after it.
            ShowCoinLabel();
            TdAdvance(this, 13);
            (void)ve::MonoBehaviour_StartCoroutine(this, ShopHintRoutine());
            return;
        case 13:
            if (!step13Done)
                return;
            complete();
            step14Done = false;
            ShowCoinLabel();
            if (ve::UI::Text* hint = TdShopHint())
                GameFlow::SetActive(ve::Component_get_gameObject(hint), false);
            TdAdvance(this, 14);
            return;
        case 14:
        {
            if (!step14Done)
                return;
            complete();
            step15Done = false;
            TdShowShopDetails(true);
            GameFlow::SetActive(shopPanel, true);
            // The braces around this case are needed: details and first are initialised here, and
            // C++ does not allow a switch to jump past them to a later label in the same scope.
            managed::Array* details = TdShopDetailObjects();
            ve::GameObject* first = details != nullptr && details->Length() > 0 ? static_cast<ve::GameObject*>(details->Elements<managed::Object*>()[0]) : nullptr;
            // The first detail object's name is sent as the step value, or an empty string when
            // there is no such object.
            TdLogStepEvent(GameFlow::Live(first) ? GameFlow::ToStd(ve::Object_get_name(first)) : std::string());
            ShowCoinLabel();
            TdAdvance(this, 15);
            if (ve::UI::Text* hint = TdShopHint())
            {
                GameFlow::SetActive(ve::Component_get_gameObject(hint), true);
                ve::UI::Text_set_text(hint, GameFlow::Text(tut::kSecondHintText));
            }
            return;
        }
        case 15:
            if (!step15Done)
                return;
            complete();
            // The screen changes before the advance, so if the switch raises, the step remains 15.
            // Step 21 below does it the other way round and is already at 17 when it switches.
            TdSwitchScreenNow(GameNames::kMenuScreen);
            GameFlow::SetActive(shopPanel, false);
            // The balance belongs to the shop's steps: it leaves with the shop.
            if (GameFlow::Live(coinLabel))
                GameFlow::SetActive(ve::Component_get_gameObject(coinLabel), false);
            TdAdvance(this, 21);
            return;
        case 21:
            if (!step21Done)
                return;
            complete();
            TdAdvance(this, 17);
            TdSwitchScreenNow(GameNames::kSecondLobbyScreen);
            return;
        default:
            return;  // 17: Complete ends the tutorial
    }
}

void TutorialDirector::OnSteer(float axis)
{
    // Counts movement in either direction, weighted by how far the axis is pushed. An axis of -0.5
    // over a 0.02 second frame takes 0.01 times kAxisFactor off the timer. Letting go does not
    // refill it, so the movement may be spread over several pushes.
    if (step == 1)
        steerTimer -= std::fabs(axis) * GameFlow::GameDelta() * tut::kAxisFactor;
}

void TutorialDirector::OnClimb(float axis)
{
    if (step == 2)
        climbTimer -= std::fabs(axis) * GameFlow::GameDelta() * tut::kAxisFactor;
}

void TutorialDirector::OnPrimaryPress()
{
    // Presses outside step 3 are ignored, so firing early does not complete the step in advance.
    // The handlers and markers below that test step work the same way.
    if (step == 3)
        step3Done = true;
}

void TutorialDirector::OnSecondaryPress()
{
    if (step == 5)
        step5Done = true;
}

void TutorialDirector::MarkStep4EventA()
{
    if (step == 4)
        chargeFull = true;
}

void TutorialDirector::MarkStep4EventB()
{
    if (step == 4)
        chargeSpent = true;
}

void TutorialDirector::MarkStep6Done()
{
    if (step == 6)
        step6Done = true;
}

void TutorialDirector::MarkStep18Done()
{
    if (step == 18)
        step18Done = true;
}

void TutorialDirector::MarkStep19Done()
{
    if (step == 19)
        step19Done = true;
}

void TutorialDirector::MarkStep20Done()
{
    if (step == 20)
        step20Done = true;
}

// These two do not test the step, so a pick-up collected earlier already counts when step 8 or
// step 10 is reached.
void TutorialDirector::NoteHealthPickup() { step8Done = true; }
void TutorialDirector::NoteChargePickup() { step10Done = true; }

void TutorialDirector::RevivePlayer()
{
    const GameServices& services = TdServices();
    ve::MonoBehaviour* player = services.findPlayerController != nullptr ? services.findPlayerController() : nullptr;
    if (!GameFlow::Live(player))
        return;
    ve::Transform* transform = ve::Component_get_transform(player);
    ve::Vector3 position = ve::Transform_get_position(transform);
    // Just the x coordinate is replaced; the player keeps its height and depth.
    position.x = tut::kReviveX;
    ve::Transform_set_position(transform, position);
    if (services.getPlayerStatsChargeCapacity != nullptr && services.setPlayerStatsCharge != nullptr)
        services.setPlayerStatsCharge(player, int32_t(tut::kReviveChargeShare * float(services.getPlayerStatsChargeCapacity(player))));
    if (services.getPlayerStatsHealthMaximum != nullptr && services.playerStatsSetHealth != nullptr)
        services.playerStatsSetHealth(player, services.getPlayerStatsHealthMaximum(player));
    if (services.playerControllerRefreshAfterRevival != nullptr)
        services.playerControllerRefreshAfterRevival(player);
}

void TutorialDirector::StartFirstHint()
{
    LogTool_Log(tut::kFirstHintLogText, 3, 12);
    // The controls were already named by the start routine, but the input hub may have chosen its
    // scheme since then, so the texts are brought up to date before the panel appears.
    TdNameSchemeControls(this);
    GameFlow::SetActive(steerPanel, true);
    ShowStepMarkers();
}

void TutorialDirector::OpenShop()
{
    // The shop key is saved before the screen opens, so the shop can already read it as it starts.
    ve::PlayerPrefs_SetInt(GameFlow::Text(GameNames::kShopStartKey), 1);
    ve::PlayerPrefs_Save();
    TdSwitchScreenNow(GameNames::kShopScreen);
    // Set after the switch: if the switch raises, step 11 goes on waiting and the button can be
    // used again.
    step11Done = true;
}

void TutorialDirector::BuyFirstCharacter()
{
    if (TdServices().shopScreenBuySelected != nullptr)
        TdServices().shopScreenBuySelected();
    // Saved right after the purchase. The step then counts as done whether or not the buying
    // service was there, so the tutorial cannot get stuck on it.
    DataStore_Save();
    step13Done = true;
}

void TutorialDirector::BuyUpgrade()
{
    // Here the flag comes before the purchase, so step 14 ends even if the buying call raises.
    step14Done = true;
    if (TdServices().shopScreenBuyUpgrade != nullptr)
        TdServices().shopScreenBuyUpgrade(GameFlow::Text(tut::kTutorialUpgradeKey));
}

void TutorialDirector::CloseShopDetails()
{
    step15Done = true;
    TdShowShopDetails(false);
}

void TutorialDirector::FinishLobbyStep() { step21Done = true; }
// Step 17 has no case of its own in Update, so the tutorial stays there until this is called.
void TutorialDirector::Complete() { (void)ve::MonoBehaviour_StartCoroutine(this, CompleteRoutine()); }
void TutorialDirector::Skip() { (void)ve::MonoBehaviour_StartCoroutine(this, SkipRoutine()); }
void TutorialDirector::MarkStep7Done() { step7Done = true; }
void TutorialDirector::MarkStep9Done() { step9Done = true; }
void TutorialDirector::MarkStep12Done() { step12Done = true; }

void TutorialDirector::MarkStep16Done()
{
    step16Done = true;
    TdSwitchScreenNow(GameNames::kMenuScreen);
}

void TutorialDirector::MarkStep4Entered() { step4Entered = true; }

void TutorialDirector::HideAllPanels()
{
    // The loading panel is left out on purpose of this list's effect: it is shown and hidden by
    // the routines that load scenes, not by the steps.
    ve::GameObject* panels[] = {itemPanel, actionPanelB, primaryPanel, steerPanel, secondaryPanel, weaponPanel, actionPanelA, shopPanel, climbPanel};
    for (ve::GameObject* panel : panels)
        GameFlow::SetActive(panel, false);
}

void TutorialDirector::HideStepMarkers()
{
    const int32_t count = GameData::ListCount(stepMarkers);
    for (int32_t i = 0; i < count; ++i)
    {
        auto* marker = static_cast<StepMarker*>(GameData::ListItem(stepMarkers, i));
        // Several markers may carry the same step number, so the loop does not stop at the first
        // match.
        if (marker != nullptr && marker->stepNumber == step)
            GameFlow::SetActive(marker->target, false);
    }
}

void TutorialDirector::ShowStepMarkers()
{
    const int32_t count = GameData::ListCount(stepMarkers);
    for (int32_t i = 0; i < count; ++i)
    {
        auto* marker = static_cast<StepMarker*>(GameData::ListItem(stepMarkers, i));
        if (marker == nullptr || marker->stepNumber != step || !GameFlow::Live(marker->target))
            continue;
        // The marker object's name doubles as the step value in analytics, so renaming an object
        // in the scene changes the reported data.
        const std::string name = GameFlow::ToStd(ve::Object_get_name(marker->target));
        LogTool_LogPlain(tut::kMarkerText + name);
        if (FlowData::AnalyticsPresent())
            FlowData::LogEvent(tut::kEvent, tut::kStepParameter, name.c_str());
        ve::GameObject_SetActive(marker->target, true);
    }
}

void TutorialDirector::ShowCoinLabel()
{
    DataStore* store = DataStore::GetInstance();
    // Tested before the label, so a missing store or save raises even when there is no label to
    // fill.
    if (!GameFlow::Live(store) || store->save == nullptr)
        managed::RaiseNullReference("no data store for the tutorial's coin label");
    if (GameFlow::Live(coinLabel))
    {
        ve::UI::Text_set_text(coinLabel, GameFlow::Text(tut::kCoinPrefix + std::to_string(SaveData_GetCoins(store->save))));
        GameFlow::SetActive(ve::Component_get_gameObject(coinLabel), true);
    }
}

managed::Object* TutorialDirector::StartRoutine()
{
    // The receiver is checked in this plain function, at the moment of the call, and not inside
    // the coroutine. The other routine methods that pass this along do the same.
    ve::RequireReceiver(this);
    return TdStartSteps(this).Get();
}

managed::Object* TutorialDirector::FadeRoutine()
{
    ve::RequireReceiver(this);
    return TdFadeSteps(this).Get();
}

managed::Object* TutorialDirector::LoadLobbyRoutine()
{
    ve::RequireReceiver(this);
    return TdLoadLobbySteps(this).Get();
}

// The steps use no member of the director, so there is no receiver to check.
managed::Object* TutorialDirector::ShopHintRoutine() { return TdShopHintSteps().Get(); }

managed::Object* TutorialDirector::CompleteRoutine()
{
    ve::RequireReceiver(this);
    return TdCompleteSteps(this).Get();
}

managed::Object* TutorialDirector::SkipRoutine()
{
    ve::RequireReceiver(this);
    return TdSkipSteps(this).Get();
}

void TutorialIntroPages::Start() { ShowPage(); }

void TutorialIntroPages::Next()
{
    // On page 1, Next starts the finish and page becomes 2, which ShowPage ignores, so page 1
    // stays visible behind the loading panel. Pressing Next again at 2 starts no second finish.
    if (page == 1)
        (void)ve::MonoBehaviour_StartCoroutine(this, IntroFinishRoutine());
    ++page;
    ShowPage();
}

void TutorialIntroPages::Previous()
{
    if (page == 0)
        return;
    --page;
    ShowPage();
}

void TutorialIntroPages::ShowPage()
{
    // Any other page number leaves the objects exactly as they are.
    if (page != 0 && page != 1)
        return;
    GameFlow::SetActive(pageZeroObject, page == 0);
    GameFlow::SetActive(pageOneObjectB, page == 1);
    GameFlow::SetActive(pageOneObjectA, page == 1);
    GameFlow::SetActive(alwaysShown, true);
}

managed::Object* TutorialIntroPages::IntroFinishRoutine()
{
    ve::RequireReceiver(this);
    return TdIntroFinishSteps(this).Get();
}

// Fills the director's entries in the shared service record, through which other code reaches the
// tutorial without needing its class.
void FillTutorialServices(GameServices& services)
{
    services.findTutorialDirector = &TdServiceFind;
    services.getTutorialDirectorFinished = &TdServiceFinished;
    services.getTutorialDirectorHalted = &TdServiceHalted;
    services.setTutorialDirectorHalted = &TdServiceSetHalted;
    services.tutorialDirectorMarkStep4EventA = &TdServiceCall<&TutorialDirector::MarkStep4EventA>;
    services.tutorialDirectorMarkStep4EventB = &TdServiceCall<&TutorialDirector::MarkStep4EventB>;
    services.tutorialDirectorMarkStep6Done = &TdServiceCall<&TutorialDirector::MarkStep6Done>;
    services.tutorialDirectorMarkStep18Done = &TdServiceCall<&TutorialDirector::MarkStep18Done>;
    services.tutorialDirectorMarkStep19Done = &TdServiceCall<&TutorialDirector::MarkStep19Done>;
    services.tutorialDirectorMarkStep20Done = &TdServiceCall<&TutorialDirector::MarkStep20Done>;
    services.tutorialDirectorNoteHealthPickup = &TdServiceCall<&TutorialDirector::NoteHealthPickup>;
    services.tutorialDirectorNoteChargePickup = &TdServiceCall<&TutorialDirector::NoteChargePickup>;
    // The entry's name differs from the method it runs: it revives the player. Likewise the
    // OnShopStep entry below closes the shop details.
    services.tutorialDirectorPlaceGuide = &TdServiceCall<&TutorialDirector::RevivePlayer>;
    services.tutorialDirectorOnShopStep = &TdServiceCall<&TutorialDirector::CloseShopDetails>;
    services.tutorialDirectorStartFirstHint = &TdServiceCall<&TutorialDirector::StartFirstHint>;
}

void DeclareTutorialClasses(managed::Image* image)
{
    using namespace managed;
    Class* behaviour = ClassOf<ve::MonoBehaviour>();
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");

    // StepMarker is declared before the director because the type of the director's stepMarkers
    // field is built from it.
    auto marker = DeclareClass<StepMarker>(image, "", "StepMarker", nullptr, kClassPublic | kClassSerializable);
    marker.Field("stepNumber", &StepMarker::stepNumber);
    marker.Field("target", &StepMarker::target);

    auto director = DeclareClass<TutorialDirector>(image, "", "TutorialDirector", behaviour);
    DeclareSingletonMembers(director);
    director.Field("step", &TutorialDirector::step);
    director.Field("loadingPanel", &TutorialDirector::loadingPanel);
    director.FieldOf("stepMarkers", &TutorialDirector::stepMarkers, TypeRef{StepMarkerListClass()});
    director.Field("finished", &TutorialDirector::finished);
    director.Field("steerTimer", &TutorialDirector::steerTimer);
    director.Field("climbTimer", &TutorialDirector::climbTimer);
    director.Field("step18Done", &TutorialDirector::step18Done);
    director.Field("step19Done", &TutorialDirector::step19Done);
    director.Field("step3Done", &TutorialDirector::step3Done);
    director.Field("step4Entered", &TutorialDirector::step4Entered);
    director.Field("chargeFull", &TutorialDirector::chargeFull);
    director.Field("chargeSpent", &TutorialDirector::chargeSpent);
    director.Field("step5Done", &TutorialDirector::step5Done);
    director.Field("step6Done", &TutorialDirector::step6Done);
    director.Field("step7Done", &TutorialDirector::step7Done);
    director.Field("step8Done", &TutorialDirector::step8Done);
    director.Field("step9Done", &TutorialDirector::step9Done);
    director.Field("step10Done", &TutorialDirector::step10Done);
    director.Field("step20Done", &TutorialDirector::step20Done);
    director.Field("steerPanel", &TutorialDirector::steerPanel);
    director.Field("climbPanel", &TutorialDirector::climbPanel);
    director.Field("actionPanelA", &TutorialDirector::actionPanelA);
    director.Field("actionPanelB", &TutorialDirector::actionPanelB);
    director.Field("primaryPanel", &TutorialDirector::primaryPanel);
    director.Field("weaponPanel", &TutorialDirector::weaponPanel);
    director.Field("secondaryPanel", &TutorialDirector::secondaryPanel);
    director.Field("shopPanel", &TutorialDirector::shopPanel);
    director.Field("itemPanel", &TutorialDirector::itemPanel);
    director.Field("lastSpawnTime", &TutorialDirector::lastSpawnTime);
    director.Field("spawnPoint", &TutorialDirector::spawnPoint);
    director.Field("healthPickupPrefab", &TutorialDirector::healthPickupPrefab);
    director.Field("chargePickupPrefab", &TutorialDirector::chargePickupPrefab);
    director.Field("step11Done", &TutorialDirector::step11Done);
    director.Field("step12Done", &TutorialDirector::step12Done);
    director.Field("step13Done", &TutorialDirector::step13Done);
    director.Field("step14Done", &TutorialDirector::step14Done);
    director.Field("step15Done", &TutorialDirector::step15Done);
    director.Field("step16Done", &TutorialDirector::step16Done);
    director.Field("step21Done", &TutorialDirector::step21Done);
    director.Field("tutorialEnemy", &TutorialDirector::tutorialEnemy);
    director.Field("hud", &TutorialDirector::hud);
    director.FieldOf("coinLabel", &TutorialDirector::coinLabel, TypeRef{ClassOf<ve::UI::Text>()});
    director.FieldOf("fadeOverlay", &TutorialDirector::fadeOverlay, TypeRef{ClassOf<ve::UI::Graphic>()});
    director.Field("halted", &TutorialDirector::halted);
    // Run-time state that guards the fade, so it is kept private and out of the serialized data.
    director.Field("fading", &TutorialDirector::fading, kFieldPrivate | kFieldNotSerialized);
    director.InstanceMethod<&TutorialDirector_ctor>(".ctor");
    director.Method<&TutorialDirector::Start>("Start", kMethodPrivate);
    director.Method<&TutorialDirector::Update>("Update", kMethodPrivate);
    // The string names of these four handlers are the ones TdStartSteps passes to TdSubscribe, and
    // their parameter counts matter too: one for the axes, none for the presses.
    director.Method<&TutorialDirector::OnSteer>("OnSteer");
    director.Method<&TutorialDirector::OnClimb>("OnClimb");
    director.Method<&TutorialDirector::OnPrimaryPress>("OnPrimaryPress");
    director.Method<&TutorialDirector::OnSecondaryPress>("OnSecondaryPress");
    director.Method<&TutorialDirector::MarkStep4EventA>("MarkStep4EventA");
    director.Method<&TutorialDirector::MarkStep4EventB>("MarkStep4EventB");
    director.Method<&TutorialDirector::MarkStep6Done>("MarkStep6Done");
    director.Method<&TutorialDirector::MarkStep18Done>("MarkStep18Done");
    director.Method<&TutorialDirector::MarkStep19Done>("MarkStep19Done");
    director.Method<&TutorialDirector::MarkStep20Done>("MarkStep20Done");
    director.Method<&TutorialDirector::NoteHealthPickup>("NoteHealthPickup");
    director.Method<&TutorialDirector::NoteChargePickup>("NoteChargePickup");
    director.Method<&TutorialDirector::RevivePlayer>("RevivePlayer");
    director.Method<&TutorialDirector::StartFirstHint>("StartFirstHint");
    director.Method<&TutorialDirector::OpenShop>("OpenShop");
    director.Method<&TutorialDirector::BuyFirstCharacter>("BuyFirstCharacter");
    director.Method<&TutorialDirector::BuyUpgrade>("BuyUpgrade");
    director.Method<&TutorialDirector::CloseShopDetails>("CloseShopDetails");
    director.Method<&TutorialDirector::FinishLobbyStep>("FinishLobbyStep");
    director.Method<&TutorialDirector::Complete>("Complete");
    director.Method<&TutorialDirector::Skip>("Skip");
    director.Method<&TutorialDirector::MarkStep7Done>("MarkStep7Done");
    director.Method<&TutorialDirector::MarkStep9Done>("MarkStep9Done");
    director.Method<&TutorialDirector::MarkStep12Done>("MarkStep12Done");
    director.Method<&TutorialDirector::MarkStep16Done>("MarkStep16Done");
    director.Method<&TutorialDirector::MarkStep4Entered>("MarkStep4Entered");
    director.Method<&TutorialDirector::HideAllPanels>("HideAllPanels");
    director.Method<&TutorialDirector::HideStepMarkers>("HideStepMarkers");
    director.Method<&TutorialDirector::ShowStepMarkers>("ShowStepMarkers");
    director.Method<&TutorialDirector::ShowCoinLabel>("ShowCoinLabel");
    // The C++ routines return a plain managed object, so the enumerator type is stated explicitly
    // to give the managed signature its real return type.
    director.Method<&TutorialDirector::StartRoutine>("StartRoutine").Returns(enumerator);
    director.Method<&TutorialDirector::FadeRoutine>("FadeRoutine").Returns(enumerator);
    director.Method<&TutorialDirector::LoadLobbyRoutine>("LoadLobbyRoutine").Returns(enumerator);
    director.Method<&TutorialDirector::ShopHintRoutine>("ShopHintRoutine").Returns(enumerator);
    director.Method<&TutorialDirector::CompleteRoutine>("CompleteRoutine").Returns(enumerator);
    director.Method<&TutorialDirector::SkipRoutine>("SkipRoutine").Returns(enumerator);

    auto pages = DeclareClass<TutorialIntroPages>(image, "", "TutorialIntroPages", behaviour);
    pages.Field("page", &TutorialIntroPages::page);
    pages.Field("pageOneObjectA", &TutorialIntroPages::pageOneObjectA);
    pages.Field("alwaysShown", &TutorialIntroPages::alwaysShown);
    pages.Field("pageZeroObject", &TutorialIntroPages::pageZeroObject);
    pages.Field("pageOneObjectB", &TutorialIntroPages::pageOneObjectB);
    pages.Field("loadingPanel", &TutorialIntroPages::loadingPanel);
    pages.Method<&TutorialIntroPages::Start>("Start", kMethodPrivate);
    pages.Method<&TutorialIntroPages::Next>("Next");
    pages.Method<&TutorialIntroPages::Previous>("Previous");
    pages.Method<&TutorialIntroPages::ShowPage>("ShowPage");
    pages.Method<&TutorialIntroPages::IntroFinishRoutine>("IntroFinishRoutine").Returns(enumerator);
}
