// The options screen, the pause, the level-end screen, the debug gesture and panel and the test
// panels against a real data store and analytics facade, with the engine's touches, screen width,
// keys, quality level, debug-build switch and scene loads answered by the test.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GamePlatformServices.h"
#include "GameScripts/Game/Core/PersistAcrossScenes.h"
#include "GameScripts/Game/Core/TestPanels.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/AnalyticsFacade.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Flow/DebugPanel.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/LevelEndScreen.h"
#include "GameScripts/Game/Flow/OptionsPause.h"
#include "GameScripts/Game/Flow/ResumeCountdown.h"
#include "GameScripts/Game/Tests/FlowTestSupport.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/UI/Text.h"
#include "Modules/JSONSerialize/JSONScriptFields.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    namespace ve = VeltoEngine;

    // What the engine answers and what the doubles saw.
    struct MenuFlowEngine
    {
        // One record for the engine's answers and for what the doubles heard. The doubles are
        // plain functions without a fixture pointer, so it is kept at file scope and made anew in
        // SetUp.
        int32_t touches = 0;
        ve::Vector2 touch{};
        // With a width of 1000, a touch movement of 10 is one percent of the screen, which keeps
        // the drag sums easy to follow.
        int32_t width = 1000;
        bool escape = false;
        int32_t quality = 2;
        std::vector<int32_t> qualitySets;
        bool debugBuild = true;
        std::vector<std::string> loads;
        std::vector<std::string> events;  // "name key=value"
        std::vector<std::string> calls;   // the service doubles, in order
        // Starts outside the range of a volume, so an unchanged -1 proves that the music volume
        // was not set.
        float musicVolume = -1.0f;
        // Differs from the -1 that FlowRecord starts with: -2 means no scene load happened, -1 a
        // load before any effects volume was set.
        float effectsVolumeAtLoad = -2.0f;
    };
    MenuFlowEngine g_Menu;

    int32_t MfTouchCount() { return g_Menu.touches; }
    // Answers the same position for whichever finger is asked for; the other fields of the touch
    // stay at their defaults.
    void MfGetTouch(int32_t, ve::Touch* touch)
    {
        *touch = ve::Touch{};
        touch->m_Position = g_Menu.touch;
    }
    int32_t MfWidth() { return g_Menu.width; }
    bool MfKeyDown(int32_t key) { return g_Menu.escape && key == GameFlow::kEscapeKey; }
    int32_t MfQuality() { return g_Menu.quality; }
    void MfSetQuality(int32_t level, bool)
    {
        // The set level is also answered from then on, so code comparing the current level with
        // the wanted one sees its own change.
        g_Menu.qualitySets.push_back(level);
        g_Menu.quality = level;
    }
    bool MfDebugBuild() { return g_Menu.debugBuild; }
    managed::Object* MfLoad(managed::String* const* name, int32_t, bool, bool)
    {
        char* utf8 = managed::StringToUtf8(*name);
        g_Menu.loads.emplace_back(utf8);
        managed::FreeText(utf8);
        // Takes the effects volume at the moment of the load, which lets a test check that it was
        // restored before the scene change and not merely by the end.
        g_Menu.effectsVolumeAtLoad = Flow().effectsVolume;
        return nullptr;
    }
    void MfEvent(const std::string& name, const std::map<std::string, std::string>& parameters)
    {
        // Writes one line per parameter, in key order because of the map. An event without
        // parameters leaves no line.
        for (const auto& [key, value] : parameters)
            g_Menu.events.push_back(name + " " + key + "=" + value);
    }
    void MfCall(const char* call) { g_Menu.calls.emplace_back(call); }
    std::string g_MenuDataFolder;
    managed::String* MfDataPath() { return managed::StringNew(g_MenuDataFolder.c_str()); }
    managed::String* MfDeviceId() { return managed::StringNew("device-1"); }

    class MenuFlowTest : public FlowTest
    {
    protected:
        void SetUp() override
        {
            // The flow fixture goes first, since the preferences folder used below as the data
            // path is taken from it.
            FlowTest::SetUp();
            g_Menu = MenuFlowEngine{};
            RegisterJsonUtilityInternalCalls();
            InstallManagedSerializationLayer();
            InitializeManagedSerialization();
            // Removing the builder before adding it keeps a single copy registered, although this
            // runs for every test.
            UnregisterSerializationCommandListBuilder(&AddJSONSerializationCommandLists);
            RegisterSerializationCommandListBuilder(&AddJSONSerializationCommandLists);
            CreateJSONTransferCallbackTables();
            g_MenuDataFolder = PrefsFolder();
            const std::pair<const char*, const void*> calls[] = {
                {"VeltoEngine.Application::get_persistentDataPath()", reinterpret_cast<const void*>(&MfDataPath)},
                {"VeltoEngine.SystemInfo::GetDeviceUniqueIdentifier()", reinterpret_cast<const void*>(&MfDeviceId)},
                {"VeltoEngine.Input::get_touchCount()", reinterpret_cast<const void*>(&MfTouchCount)},
                {"VeltoEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,VeltoEngine.Touch&)", reinterpret_cast<const void*>(&MfGetTouch)},
                {"VeltoEngine.Screen::get_width()", reinterpret_cast<const void*>(&MfWidth)},
                {"VeltoEngine.Input::GetKeyDownInt(System.Int32)", reinterpret_cast<const void*>(&MfKeyDown)},
                {"VeltoEngine.QualitySettings::GetQualityLevel()", reinterpret_cast<const void*>(&MfQuality)},
                {"VeltoEngine.QualitySettings::SetQualityLevel(System.Int32,System.Boolean)", reinterpret_cast<const void*>(&MfSetQuality)},
                {"VeltoEngine.Debug::get_isDebugBuild()", reinterpret_cast<const void*>(&MfDebugBuild)},
                {"VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,System.Boolean,System.Boolean)",
                 reinterpret_cast<const void*>(&MfLoad)},
            };
            // The fixture owns the doubles, so they outlive this function and stay until TearDown
            // clears the list.
            for (const auto& [name, function] : calls)
                m_Doubles.push_back(std::make_unique<CallDouble>(name, function));
            // Starts from an empty platform record and fills in the one member these tests listen
            // to.
            ResetGamePlatformServices();
            GamePlatformServices platform = GetGamePlatformServices();
            platform.analyticsLogEventParameters = &MfEvent;
            InstallGamePlatformServices(platform);

            // The store's object stays inactive and the definitions, save and slot are filled by
            // hand, so each test knows exactly what the save starts from.
            store = AddInactive<DataStore>("DataStore");
            store->definitions = NewBalanceTables();
            // Builds three levels with three goals each. Level i takes scene 3 + i of the build
            // list, and goal g pays 100 * (g + 1), so the goals are worth 100, 200 and 300.
            for (int i = 0; i < 3; ++i)
            {
                LevelDefinition* level = NewLevelDefinition(Text(GameNames::kLevelKeys[i]));
                level->sceneName = Text(GameNames::kBuildScenes[3 + i]);
                for (int g = 0; g < 3; ++g)
                {
                    auto* stage = level->stages->Elements<LevelStage*>()[g];
                    stage->stageA = Text(("Goal" + std::to_string(g)).c_str());
                    stage->stageB = 100 * (g + 1);
                }
                managed::ListOf<LevelDefinition*>(store->definitions->levelDefs).Add(level);
            }
            // The level-end tests rely on this save beginning with 1300 coins.
            store->save = DataStore_CreateNewSave(store);
            DataStore::InstanceSlot() = store;
            AnalyticsFacade::InstanceSlot() = AddInactive<AnalyticsFacade>("AnalyticsFacade");
        }
        void TearDown() override
        {
            // The slots are static, so they are emptied before the base fixture takes the objects
            // down.
            DataStore::InstanceSlot() = nullptr;
            AnalyticsFacade::InstanceSlot() = nullptr;
            PauseControl::InstanceSlot() = nullptr;
            ResetGamePlatformServices();
            FlowTest::TearDown();
            // Cleared after the base teardown, so engine calls made while the world closes are
            // still answered by the doubles.
            m_Doubles.clear();
        }

        // The sound board's members the options and the pause use, recorded.
        void InstallBoard()
        {
            // Installed first, because the lines below copy the record it leaves and add to it;
            // the effects volume keeps being recorded in Flow.
            InstallSoundBoard();
            GameServices services = GetGameServices();
            // The record takes plain function pointers, which a lambda can only become when it
            // captures nothing; hence the global record.
            services.setSoundBoardMusicVolume = [](float volume) { g_Menu.musicVolume = volume; };
            services.soundBoardStopAll = [] { MfCall("StopAll"); };
            InstallGameServices(services);
        }
        std::string Stored() { return Std(ve::PlayerPrefs_GetString(store->progressKey, Text(""))); }
        float ZAngle(ve::Transform* transform)
        {
            // Euler angles come back between 0 and 360, while the tests think in signed turns: 322
            // becomes -38 and 70 stays 70.
            ve::Quaternion rotation = ve::Transform_get_localRotation(transform);
            float z = ve::Quaternion_get_eulerAngles(&rotation).z;
            return z > 180.0f ? z - 360.0f : z;
        }
        ve::Transform* NewHandle(const char* name) { return TransformOf(NewGameObject(name)); }
        OptionsScreen* NewOptions()
        {
            GameObject* holder = nullptr;
            // The screen is made inactive and switched on after all its handles are set, so code
            // that runs on activation already finds them.
            auto* options = AddInactive<OptionsScreen>("OptionsScreen", &holder);
            options->effectsKnob = NewHandle("EffectsKnob");
            options->musicKnob = NewHandle("MusicKnob");
            options->tiltSwitch = NewHandle("Tilt");
            options->buttonModeSwitch = NewHandle("ButtonMode");
            options->extraSwitch = NewHandle("Extra");
            options->environmentSwitch = NewHandle("Environment");
            options->qualitySwitch = NewHandle("Quality");
            holder->SetActive(true);
            return options;
        }
        // An inactive label can be asked for, which the pop-in test uses to see the routine switch
        // it on.
        ve::UI::Text* NewLabel(const char* name, bool active = true)
        {
            GameObject* object = NewGameObject(name, active);
            return static_cast<ve::UI::Text*>(AddScript(object, ve::UI::TextClass())->GetInstance());
        }

        DataStore* store = nullptr;

    private:
        std::vector<std::unique_ptr<CallDouble>> m_Doubles;
    };

    // ---- Options ----

    TEST_F(MenuFlowTest, TheEffectsKnobFollowsTheDragLiveClampsAtOneAndAStoppedTouchEndsTheDrag)
    {
        InstallBoard();
        OptionsScreen* options = NewOptions();
        // The drag starts at half volume with the touch at x 100. Movement is measured from this
        // start, and 30 percent of the width is worth the full range.
        store->save->optionLevel1 = 0.5f;
        g_Menu.touches = 1;
        g_Menu.touch = {100.0f, 40.0f};
        options->BeginEffectsDrag();
        EXPECT_TRUE(options->draggingEffects);
        // 15 % of the width to the right (vertical movement does not count).
        g_Menu.touch = {250.0f, 400.0f};
        Step(0.1f);
        EXPECT_FLOAT_EQ(1.0f, store->save->optionLevel1);
        EXPECT_FLOAT_EQ(1.0f, Flow().effectsVolume);  // heard at once
        // At full volume the knob stands at -290 degrees, which is the same angle as 70.
        EXPECT_NEAR(70.0f, ZAngle(options->effectsKnob), 0.01f);  // -290 degrees
        // A movement of 500 would give far more than 1, so this frame checks the clamp.
        g_Menu.touch = {600.0f, 40.0f};
        Step(0.1f);
        EXPECT_FLOAT_EQ(1.0f, store->save->optionLevel1);
        // Back a little, then the touch goes: the drag ends and the value stays.
        g_Menu.touch = {190.0f, 40.0f};
        Step(0.1f);
        EXPECT_FLOAT_EQ(0.8f, store->save->optionLevel1);
        // The lost touch is noticed in the next frame, which logs one line and leaves the last
        // value standing.
        g_Menu.touches = 0;
        Step(0.1f);
        EXPECT_FALSE(options->draggingEffects);
        EXPECT_FLOAT_EQ(0.8f, store->save->optionLevel1);
        EXPECT_FLOAT_EQ(0.8f, Flow().effectsVolume);
        EXPECT_EQ(1, LogCount(GameFlow::kOptionsNoTouchText));
        // Nothing is written to storage while the screen is open.
        EXPECT_EQ("", Stored());
    }

    TEST_F(MenuFlowTest, BeginningOneKnobsDragEndsTheOtherAndWithoutATouchNoDragStarts)
    {
        OptionsScreen* options = NewOptions();
        g_Menu.touches = 1;
        // The two drag flags exclude each other: starting the effects drag has to clear the music
        // one, as both knobs would otherwise follow the same finger.
        options->BeginMusicDrag();
        EXPECT_TRUE(options->draggingMusic);
        options->BeginEffectsDrag();
        EXPECT_TRUE(options->draggingEffects);
        EXPECT_FALSE(options->draggingMusic);
        // Without a touch the call still ends the effects drag that was running, and then starts
        // none.
        g_Menu.touches = 0;
        options->BeginMusicDrag();
        EXPECT_FALSE(options->draggingMusic);
        EXPECT_FALSE(options->draggingEffects);
    }

    TEST_F(MenuFlowTest, SwitchesShowTheirAnglesAndTogglesKeepTheSignOfTheDividend)
    {
        // stored value, after a toggle
        for (const auto& [before, after] : std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {0, 1}, {2, 1}, {-1, 0}})
            EXPECT_EQ(after, GameFlow::ToggledValue(before)) << before;
        OptionsScreen* options = NewOptions();
        // Starting from 2 shows that a value other than 0 and 1 settles after one toggle: 2
        // becomes 1 at -38 degrees, then 0 at 38.
        store->save->controlToggle = 2;
        // For this switch 0 stands at -38 and 1 at 38, the opposite of the tilt switch.
        store->save->optionToggle2 = 1;
        options->ToggleTilt();
        EXPECT_EQ(1, store->save->controlToggle);
        EXPECT_NEAR(-38.0f, ZAngle(options->tiltSwitch), 0.01f);
        options->ToggleTilt();
        EXPECT_NEAR(38.0f, ZAngle(options->tiltSwitch), 0.01f);
        // The button-mode switch is reversed.
        options->ToggleButtonMode();
        EXPECT_EQ(0, store->save->optionToggle2);
        EXPECT_NEAR(-38.0f, ZAngle(options->buttonModeSwitch), 0.01f);
        options->ToggleButtonMode();
        EXPECT_NEAR(38.0f, ZAngle(options->buttonModeSwitch), 0.01f);
        // The starting value is read instead of assumed; two toggles must bring it back whichever
        // it was.
        const bool quality = store->save->optionFlag2;
        options->ToggleQuality();
        options->ToggleQuality();
        EXPECT_EQ(quality, store->save->optionFlag2);
    }

    TEST_F(MenuFlowTest, ClosingAppliesTheQualityOnlyWhenItDiffersSavesAndOpensTheMenu)
    {
        InstallScreenStack();
        OptionsScreen* options = NewOptions();
        Step(0.1f);  // Start
        const size_t linesBefore = LogLines().size();
        // The flag asks for high quality and the engine already answers level 2, so closing must
        // neither set a level nor log one.
        store->save->optionFlag2 = true;
        g_Menu.quality = 2;
        options->Close();
        EXPECT_TRUE(g_Menu.qualitySets.empty());
        EXPECT_EQ(0, LogCount(GameFlow::kOptionsHighQualityText));
        EXPECT_NE("", Stored());
        EXPECT_EQ(GameNames::kMenuScreen, Flow().opened.back());
        // Now the wanted level is 0 and the engine still answers 2, so exactly one set follows.
        // The menu is opened by both closings, which makes two entries.
        store->save->optionFlag2 = false;
        options->Close();
        EXPECT_EQ(std::vector<int32_t>{0}, g_Menu.qualitySets);
        EXPECT_EQ(1, LogCount(GameFlow::kOptionsLowQualityText));
        EXPECT_EQ(2u, Flow().opened.size());
        (void)linesBefore;
    }

    TEST_F(MenuFlowTest, TheFirstVisitIsMarkedOnceAndEscapeClosesOnlyWithoutARunningTutorial)
    {
        InstallScreenStack();
        OptionsScreen* options = NewOptions();
        // The first frame runs the screen's start, and that alone marks the visit.
        Step(0.1f);
        EXPECT_EQ(1, ve::PlayerPrefs_GetInt(Text(GameNames::kOptionsVisitedKey), 0));
        // A second marking finds the preference set; the line count of 1 covers both attempts.
        options->MarkVisited();
        EXPECT_EQ(1, LogCount(GameFlow::kOptionsVisitedText));

        // Static because the lambdas below capture nothing. Both are assigned again before use, so
        // a repeated run does not inherit their values.
        static bool s_Finished = false;
        static ve::MonoBehaviour* s_Tutorial = nullptr;
        s_Tutorial = MakeBehaviour("Tutorial");
        GameServices services = GetGameServices();
        services.findTutorialDirector = [] { return s_Tutorial; };
        services.getTutorialDirectorFinished = [] { return s_Finished; };
        InstallGameServices(services);
        auto* pause = AddActive<PauseControl>("PauseControl");
        // Escape stays down over both frames. With the tutorial unfinished neither the options
        // screen nor the pause control reacts.
        g_Menu.escape = true;
        s_Finished = false;
        Step(0.1f);
        EXPECT_TRUE(Flow().opened.empty());
        s_Finished = true;
        Step(0.1f);
        // Both scripts hear the key in the same frame: the options screen opens the menu and the
        // pause control the pause, which also stores the choice for after the countdown.
        EXPECT_EQ((std::vector<std::string>{GameNames::kMenuScreen, GameNames::kPauseScreen}), Flow().opened);
        EXPECT_EQ(GameNames::kAfterCountdownResume, Std(ve::PlayerPrefs_GetString(Text(GameNames::kAfterCountdownKey), Text(""))));
        (void)pause;
    }

    TEST_F(MenuFlowTest, EscapeOpensThePauseWhereNoHudHearsTheKeyAndNotOverAnOpenPause)
    {
        InstallScreenStack();
        (void)AddActive<PauseControl>("PauseControl");
        Step(0.1f);
        g_Menu.escape = true;
        // Three frames with the key down count as three presses, since the double answers true
        // each time. The pause opens on the first and is then already shown.
        for (int press = 0; press < 3; ++press)
            Step(0.1f);
        EXPECT_EQ(std::vector<std::string>{GameNames::kPauseScreen}, Flow().opened);
        // A run's HUD hears the key itself: the pause control leaves it.
        Flow().shown.clear();
        Flow().opened.clear();
        InstallHud();
        Step(0.1f);
        EXPECT_TRUE(Flow().opened.empty());
    }

    // Over another screen of the run the pause is held: the screen stays answerable and the choice
    // its countdown will act on (the continue offer's "play", which revives the runner) is kept.
    TEST_F(MenuFlowTest, ThePauseIsHeldWhileAnotherScreenOfTheRunIsOpenAndOpensOnceTheRunPlays)
    {
        InstallScreenStack();
        (void)AddActive<PauseControl>("PauseControl");
        Step(0.1f);
        // Runs the same check for each screen that holds the pause, with that screen as the only
        // one shown.
        for (const char* holding : {GameNames::kContinueScreen, GameNames::kCountdownScreen, GameNames::kEnemyCardScreen,
                                    GameNames::kPowerUpCardScreen, GameNames::kLevelEndScreen, GameNames::kDefeatScreen})
        {
            // Opening the pause would overwrite this preference with the resume choice, so finding
            // it unchanged proves that nothing was opened even in part.
            ve::PlayerPrefs_SetString(Text(GameNames::kAfterCountdownKey), Text(GameNames::kAfterCountdownPlay));
            Flow().opened.clear();
            Flow().shown = {holding};
            g_Menu.escape = true;
            // Two attempts are made, one through the key and one by the direct call below, which
            // is why two log lines are expected for each screen.
            Step(0.1f);
            GameFlow::OpenPause();
            g_Menu.escape = false;
            Step(0.1f);
            EXPECT_TRUE(Flow().opened.empty()) << holding;
            EXPECT_EQ(GameNames::kAfterCountdownPlay, Std(ve::PlayerPrefs_GetString(Text(GameNames::kAfterCountdownKey), Text("")))) << holding;
            EXPECT_EQ(2, LogCount((std::string("Pause: held, the run is not in play: ") + holding).c_str())) << holding;
        }
        // With no screen left the same key press opens the pause, so the earlier attempts were
        // held by the screens and not by the setup.
        Flow().shown.clear();
        g_Menu.escape = true;
        Step(0.1f);
        EXPECT_EQ(std::vector<std::string>{GameNames::kPauseScreen}, Flow().opened);
    }

    TEST_F(MenuFlowTest, ReplayingTheTutorialKeepsTheFacadeRemovesTheRootsAndLoadsTheLaunchScene)
    {
        InstallScreenStack();
        ve::PlayerPrefs_SetInt(Text(GameNames::kTutorialDoneKey), 1);
        // The stack under its kept root, the facade under the services root.
        GameObject* screensRoot = NewGameObject("GameUI");
        ve::MonoBehaviour* stack = GetGameServices().getUIScreenStack();
        ve::Transform_SetParent(ve::Component_get_transform(stack), TransformOf(screensRoot));
        GameObject* servicesRoot = NewGameObject("Services");
        AnalyticsFacade* facade = AnalyticsFacade::GetInstance();
        ve::Transform_SetParent(ve::Component_get_transform(facade), TransformOf(servicesRoot));
        // The wrappers are taken while the objects live; afterwards their conversion to bool tells
        // whether the engine object still exists.
        ve::GameObject* screensObject = Wrap<ve::GameObject>(screensRoot);
        ve::GameObject* servicesObject = Wrap<ve::GameObject>(servicesRoot);
        OptionsScreen* options = NewOptions();
        options->ReplayTutorial();
        // Frames are run so that the destruction and the load asked for by the call have happened
        // before the checks.
        Step(0.1f);
        Step(0.1f);
        // Read with a default of 1, so the 0 must really be stored; a deleted key would fail here.
        EXPECT_EQ(0, ve::PlayerPrefs_GetInt(Text(GameNames::kTutorialDoneKey), 1));
        EXPECT_FALSE(ve::Object_op_Implicit(screensObject));
        EXPECT_FALSE(ve::Object_op_Implicit(servicesObject));
        EXPECT_TRUE(ve::Object_op_Implicit(facade));
        // Without a parent the facade is now a root itself, which shows how it escaped the
        // destruction.
        EXPECT_EQ(nullptr, ve::Transform_get_parent(ve::Component_get_transform(facade)));
        EXPECT_EQ(std::vector<std::string>{GameNames::kLaunchScene}, g_Menu.loads);
    }

    TEST_F(MenuFlowTest, ReplayingTheTutorialWhereTheStackIsItsOwnRootRemovesThatRootAndTheScreensWithIt)
    {
        InstallScreenStack();
        ve::MonoBehaviour* stack = GetGameServices().getUIScreenStack();
        // The case depends on the stack having no parent, so this is asserted before going on.
        ASSERT_EQ(nullptr, ve::Transform_get_parent(ve::Component_get_transform(stack)));
        ve::GameObject* root = ve::Component_get_gameObject(stack);
        // An open screen under the root.
        GameObject* screen = NewGameObject("OptionsScreen");
        ve::GameObject* screenObject = Wrap<ve::GameObject>(screen);
        // The screen hangs under the stack, so removing the stack's object must take it along.
        ve::Transform_SetParent(TransformOf(screen), ve::Component_get_transform(stack));
        OptionsScreen* options = NewOptions();
        options->ReplayTutorial();
        Step(0.1f);
        Step(0.1f);
        EXPECT_FALSE(ve::Object_op_Implicit(root));
        EXPECT_FALSE(ve::Object_op_Implicit(screenObject));
        EXPECT_EQ(std::vector<std::string>{GameNames::kLaunchScene}, g_Menu.loads);
    }

    // ---- Pause ----

    TEST_F(MenuFlowTest, PausingStopsTheClockAndMutesTheEffectsAndQuittingRestoresThemBeforeTheMenuLoads)
    {
        InstallScreenStack();
        InstallBoard();
        // A level other than 0 and 1, so restoring the saved value cannot be confused with muting
        // or with full volume.
        store->save->optionLevel1 = 0.7f;
        auto* pause = AddActive<PauseControl>("PauseControl");
        Step(0.1f);
        pause->Pause();
        // The clock takes a new scale on its next update, so a frame has to pass before the scale
        // and delta read 0.
        Step(0.1f);
        EXPECT_EQ(0.0f, TimeScaler_GetTimeScale(GameClockScaler()));
        EXPECT_EQ(0.0f, TimeScaler_GetDeltaTime(GameClockScaler()));
        EXPECT_FLOAT_EQ(0.0f, Flow().effectsVolume);
        EXPECT_EQ(-1.0f, g_Menu.musicVolume);  // the music is left alone
        pause->QuitToMenu();
        // Stopping the sounds and logging the event happen inside the call itself; the load is
        // checked after further frames.
        EXPECT_EQ(std::vector<std::string>{"StopAll"}, g_Menu.calls);
        EXPECT_EQ("leave_run how=quit", g_Menu.events.back());
        Step(0.1f);
        Step(0.1f);
        EXPECT_EQ(std::vector<std::string>{GameNames::kMenuScene}, g_Menu.loads);
        // The volume recorded at the moment of the load is the saved 0.7, so the mute was lifted
        // before the scene change.
        EXPECT_FLOAT_EQ(0.7f, g_Menu.effectsVolumeAtLoad);
        EXPECT_EQ(1.0f, TimeScaler_GetTimeScale(GameClockScaler()));
        // The loading screen is opened and closed again, and the menu is opened but not closed, so
        // the menu is what remains.
        EXPECT_EQ((std::vector<std::string>{GameNames::kLoadingScreen, GameNames::kMenuScreen}), Flow().opened);
        EXPECT_EQ(std::vector<std::string>{GameNames::kLoadingScreen}, Flow().closed);
    }

    // The pause's resume pressed, then its menu button before the countdown is over: the countdown
    // stops where it was, so its end neither opens the HUD over the lobby nor resumes the run left.
    TEST_F(MenuFlowTest, LeavingForTheMenuWhileTheCountdownCountsStopsTheCountdown)
    {
        InstallScreenStack();
        InstallBoard();
        // Sets resume as the choice for after the countdown, so a countdown that did finish would
        // log the resumed line checked below.
        ve::PlayerPrefs_SetString(Text(GameNames::kAfterCountdownKey), Text(GameNames::kAfterCountdownResume));
        auto* countdown = NewCountdown();
        auto* pause = AddActive<PauseControl>("PauseControl");
        Step(0.1f);
        pause->Pause();
        countdown->StartCountdown();
        // Long enough to be counting, with the run still paused, when the menu button is pressed.
        StepFor(1.5f);
        pause->QuitToMenu();
        // Gives a countdown that was still running time to go on, so the checks below would see
        // it.
        StepFor(3.0f);
        EXPECT_EQ(0, LogCount(GameFlow::kResumedText)) << "the countdown resumed the run that was left";
        // The HUD entry stands before the loading screen, so it was opened before the run was
        // left; no second one follows the menu.
        EXPECT_EQ((std::vector<std::string>{GameNames::kHudScreen, GameNames::kLoadingScreen, GameNames::kMenuScreen}), Flow().opened);
        // None of the three digits may stay visible, whichever one was showing when the countdown
        // stopped.
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(ve::GameObject_get_activeSelf(static_cast<ve::GameObject*>(countdown->digits->Elements<managed::Object*>()[i]))) << i;
        // Left for the menu, the game clock runs again (the menu's load set it), once.
        EXPECT_EQ(1.0f, TimeScaler_GetTimeScale(GameClockScaler()));
    }

    // ---- Level end ----

    struct LevelEndParts
    {
        LevelEndScreen* screen = nullptr;
        GameObject* holder = nullptr;
        ve::GameObject* badges[3] = {};
        ve::UI::Text* labels[3] = {};
    };

    class LevelEndTest : public MenuFlowTest
    {
    protected:
        // Builds an inactive screen for the caller to switch on. With fewer than three labels the
        // screen's label array is shorter than its badge array, and the remaining label pointers
        // of the result stay null.
        LevelEndParts NewLevelEnd(int labels = 3)
        {
            LevelEndParts parts;
            parts.screen = AddInactive<LevelEndScreen>("LevelEndScreen", &parts.holder);
            // The wait between two shown goals; the reveal test steps just short of this second
            // and then past it.
            parts.screen->revealDelay = 1.0f;
            parts.screen->rewardCaption = NewLabel("Caption");
            parts.screen->goalBadges = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), 3);
            parts.screen->rewardLabels = managed::ArrayNew(ve::UI::TextClass(), size_t(labels));
            for (int i = 0; i < 3; ++i)
            {
                parts.badges[i] = Wrap<ve::GameObject>(NewGameObject(("Badge" + std::to_string(i)).c_str()));
                parts.screen->goalBadges->Elements<managed::Object*>()[i] = parts.badges[i];
                if (i < labels)
                {
                    parts.labels[i] = NewLabel(("Label" + std::to_string(i)).c_str());
                    parts.screen->rewardLabels->Elements<managed::Object*>()[i] = parts.labels[i];
                }
            }
            return parts;
        }
        GameDirector* NewDirector(bool goal0, bool goal1, bool goal2)
        {
            GameObject* holder = nullptr;
            auto* director = AddInactive<GameDirector>("GameDirector", &holder);
            // The goals are written after activation, so nothing that runs when the object is
            // switched on can overwrite them.
            holder->SetActive(true);
            director->runCompleted = goal0;
            director->runBonusA = goal1;
            director->runBonusB = goal2;
            return director;
        }
        LevelUnlock* Record()
        {
            // A missing record is reported without stopping, so the caller still receives the
            // null.
            LevelUnlock* record = DataStore_FindLevelUnlock(Text(GameNames::kTimedLevel));
            EXPECT_NE(nullptr, record);
            return record;
        }
        static bool On(ve::GameObject* object) { return ve::GameObject_get_activeSelf(object); }
        static bool On(ve::UI::Text* label) { return ve::GameObject_get_activeSelf(ve::Component_get_gameObject(label)); }
    };

    TEST_F(LevelEndTest, AGoalPaidBeforeShowsNoAmountTheNewOneIsPaidOnceAndTheRevealWaitsOnlyAfterShownGoals)
    {
        InstallScreenStack();
        NewDirector(true, false, true);
        // Goal 0 counts as paid in an earlier run. Goal 2 is reached for the first time and goal 1
        // not at all, which covers the three states in one run.
        Record()->mark1 = true;
        LevelEndParts parts = NewLevelEnd();
        parts.holder->SetActive(true);  // OnEnable starts the routine
        // Payment and saving are finished before the first wait: no frame has run yet, and 1300
        // plus the 300 of goal 2 is already both in the save and in storage.
        EXPECT_EQ(1300 + 300, store->save->coins);
        EXPECT_TRUE(Record()->mark3);
        // The goal paid before keeps its badge but has an empty amount; the newly paid one shows
        // 300.
        EXPECT_EQ("", Std(ve::UI::Text_get_text(parts.labels[0])));
        EXPECT_EQ("300", Std(ve::UI::Text_get_text(parts.labels[2])));
        EXPECT_NE(std::string::npos, Stored().find("\"coins\":1600"));
        // Goal 0 shows at once, goal 2 one reveal delay later (no wait for the unreached goal 1).
        EXPECT_TRUE(On(parts.badges[0]));
        EXPECT_FALSE(On(parts.badges[2]));
        EXPECT_EQ("Goal0", Std(ve::UI::Text_get_text(parts.screen->rewardCaption)));
        // Stops at 0.9 of the one-second delay. The 0.2 that follows brings it to 1.1, so the
        // second badge falls between the two checks without resting on float sums at exactly 1.
        StepFor(0.9f);
        EXPECT_FALSE(On(parts.badges[2]));
        StepFor(0.2f);
        EXPECT_TRUE(On(parts.badges[2]));
        EXPECT_FALSE(On(parts.badges[1]));
        // One caption serves all goals and follows the one revealed last.
        EXPECT_EQ("Goal2", Std(ve::UI::Text_get_text(parts.screen->rewardCaption)));
        // Shown again: nothing more is paid.
        parts.holder->SetActive(false);
        parts.holder->SetActive(true);
        EXPECT_EQ(1600, store->save->coins);
    }

    TEST_F(LevelEndTest, ARunWithoutGoalsStillSavesAndAGoalWithoutItsLabelIsSkippedAfterTheOthersArePaid)
    {
        NewDirector(false, false, false);
        LevelEndParts none = NewLevelEnd();
        none.holder->SetActive(true);
        // With no goal reached there is nothing to pay, yet the run is still saved.
        EXPECT_NE("", Stored());
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(On(none.badges[i]));
        EXPECT_EQ(1300, store->save->coins);

        // Cleared so that the second director can take the slot instead of meeting the first one
        // there.
        GameDirector::InstanceSlot() = nullptr;
        NewDirector(true, true, true);
        // Empties the stored save, so the text found below must come from the second showing.
        ve::PlayerPrefs_SetString(store->progressKey, Text(""));
        LevelEndParts shortLabels = NewLevelEnd(2);
        shortLabels.holder->SetActive(true);
        // Goals 0 and 1 pay 100 and 200. Goal 2 has no label, so it is neither paid nor marked,
        // and one log line names its index; the save after it still happens.
        EXPECT_EQ(1300 + 100 + 200, store->save->coins);
        EXPECT_FALSE(Record()->mark3);
        EXPECT_NE(std::string::npos, Stored().find("\"coins\":1600"));
        EXPECT_EQ(1, LogCount(std::string(GameFlow::kLevelEndNoGoalPartText) + "2"));
    }

    TEST_F(LevelEndTest, TheAmountLabelRisesGrowsAndFades)
    {
        // t, height, scale, alpha
        for (const auto& [t, height, scale, alpha] : std::vector<std::tuple<float, float, float, float>>{
                 {0.25f, 12.5f, 0.45f, 0.5f}, {0.75f, 37.5f, 0.95f, 0.5f}, {0.8f, 40.0f, 1.0f, 0.4f}, {0.5f, 25.0f, 0.7f, 1.0f}})
        {
            // The pose follows from the time alone: height is 50 * t, scale is 0.2 + t, and alpha
            // climbs to 1 at 0.5 and falls again. At 0.8 that is 40, 1.0 and 2 * (1 - 0.8) = 0.4.
            const GameFlow::PopInPose pose = GameFlow::PopInAt(t);
            EXPECT_FLOAT_EQ(height, pose.height) << t;
            EXPECT_FLOAT_EQ(scale, pose.scale) << t;
            EXPECT_NEAR(alpha, pose.alpha, 1e-5f) << t;
        }
        // The routine applies the pose frame by frame on the engine's delta.
        ve::UI::Text* label = NewLabel("Amount", false);
        // The routine runs on a separate behaviour because its label starts inactive, and an
        // inactive object cannot start a coroutine.
        auto* host = MakeBehaviour("Host");
        (void)ve::MonoBehaviour_StartCoroutine(host, LevelEndScreen_PopIn(label));
        // Checked before any frame: the routine's first stretch, run when it is started, already
        // shows the label.
        EXPECT_TRUE(ve::GameObject_get_activeSelf(ve::Component_get_gameObject(label)));
        Step(0.25f);
        // After two frames of 0.25 the label has the pose of 0.25 and not of 0.5, as the pose
        // trails the elapsed time by one frame: 50 * 0.25 = 12.5.
        Step(0.25f);
        const ve::Vector3 position = ve::Transform_get_localPosition(ve::Component_get_transform(label));
        EXPECT_FLOAT_EQ(12.5f, position.y);
        EXPECT_FLOAT_EQ(0.45f, ve::Transform_get_localScale(ve::Component_get_transform(label)).x);
        EXPECT_FLOAT_EQ(0.5f, ve::UI::Graphic_get_color(label).a);
    }

    TEST_F(LevelEndTest, RestartRunsTheRestartStepsInOrderAndResetsTheRun)
    {
        InstallScreenStack();
        GameDirector* director = NewDirector(true, false, false);
        director->player = MakePlayer();
        director->score = 50;
        // Each service writes its name into one list, so the order across the different libraries
        // can be compared as a whole.
        GameServices services = GetGameServices();
        services.inputHubRefreshControls = [] { MfCall("RefreshControls"); };
        services.spawnedObjectRemoveLive = [](int32_t kind) { MfCall(("RemoveLive" + std::to_string(kind)).c_str()); };
        services.activeItemsHideItemButtons = [] { MfCall("HideItemButtons"); };
        services.prefabPoolDespawnAll = [] { MfCall("DespawnAll"); };
        // The track's reset sees the new run's difficulty: its progress back to 0, the bonus kept.
        services.trackManagerResetPieces = [] { MfCall(("ResetPieces at " + std::to_string(GameDirector_Find()->GetDifficulty())).c_str()); };
        InstallGameServices(services);
        director->progress = 0.7f;
        director->distance = 1050.0f;
        director->difficultyOffset = 0.25f;
        // A stopped clock, so the scale of 1 checked at the end must have been set by the restart.
        SetGameScale(0.0f);
        LevelEndParts parts = NewLevelEnd();
        parts.screen->Restart();
        EXPECT_EQ((std::vector<std::string>{"RefreshControls", "RemoveLive0", "RemoveLive1", "RemoveLive2", "HideItemButtons", "DespawnAll",
                                            "ResetPieces at " + std::to_string(0.25f)}),
                  g_Menu.calls);
        EXPECT_EQ(std::vector<std::string>{"ResetForNewGame"}, Flow().playerCalls);
        EXPECT_EQ(std::vector<std::string>{GameNames::kHudScreen}, Flow().opened);
        // Checked access, so a run without any event fails with an exception instead of reading
        // past the end.
        EXPECT_EQ("leave_run how=restart", g_Menu.events.at(0));
        EXPECT_EQ(0, director->score);
        EXPECT_EQ(1.0f, TimeScaler_GetTimeScale(GameClockScaler()));
        EXPECT_EQ(1, store->save->overallStats->gamesPlayed);  // FinishGame ran
    }

    // ---- Debug ----

    TEST_F(MenuFlowTest, TheDebugScreenNeedsAnUnbrokenTwoSecondHoldAndOnlyInADevelopmentBuild)
    {
        InstallScreenStack();
        auto* gesture = AddActive<DebugGesture>("DebugGesture");
        // Three touches held for 1.9 seconds, then one frame with two. If the hold merely added
        // up, the second 1.9 would pass two seconds; the screen staying closed shows that the
        // timer began again.
        g_Menu.touches = 3;
        StepFor(1.9f);
        g_Menu.touches = 2;
        Step(0.1f);
        g_Menu.touches = 3;
        StepFor(1.9f);
        EXPECT_FALSE(gesture->screenShown);
        EXPECT_TRUE(Flow().opened.empty());
        // The last 0.1 completes two seconds without a break.
        Step(0.1f);
        EXPECT_TRUE(gesture->screenShown);
        EXPECT_EQ(std::vector<std::string>{GameNames::kDebugScreen}, Flow().opened);
        // Shown: exactly 2.0 s brings the timer to 0 and closes nothing; the next frame does.
        gesture->holdTimer = 0.5f;
        Step(0.5f);
        EXPECT_TRUE(Flow().closed.empty());
        EXPECT_EQ(0.0f, gesture->holdTimer);
        Step(0.1f);
        EXPECT_EQ(std::vector<std::string>{GameNames::kDebugScreen}, Flow().closed);
        EXPECT_FALSE(gesture->screenShown);

        // More fingers and a longer hold than needed, so the build switch is the one thing that
        // can keep the screen closed. The count of 1 is the opening from before.
        g_Menu.debugBuild = false;
        g_Menu.touches = 5;
        StepFor(3.0f);
        EXPECT_EQ(1u, Flow().opened.size());
    }

    TEST_F(MenuFlowTest, TheDebugButtonsChangeTheSaveAndTheFlags)
    {
        // A negative amount is stored as 0, which also gives the later 5000 a known base.
        SaveData_SetCoins(store->save, -5);
        EXPECT_EQ(0, store->save->coins);
        const int32_t before = GameData::ListCount(store->save->levelUnlocks);
        // Unlocking twice adds two records; the call does not look for one that is already there.
        // The second of them has index before + 1.
        DebugPanel_UnlockBonusLevelA();
        DebugPanel_UnlockBonusLevelA();
        EXPECT_EQ(before + 2, GameData::ListCount(store->save->levelUnlocks));
        auto* added = static_cast<LevelUnlock*>(GameData::ListItem(store->save->levelUnlocks, before + 1));
        EXPECT_EQ(GameNames::kMasteryLevelKey, Std(added->key));
        EXPECT_TRUE(added->unlocked);
        DebugPanel_AddCoins();
        EXPECT_EQ(5000, store->save->coins);

        GameObject* holder = nullptr;
        auto* panel = AddInactive<DebugPanel>("DebugPanel", &holder);
        panel->chargeCheatLabel = NewLabel("Cheat");
        panel->flagBLabel = NewLabel("FlagB");
        panel->ToggleChargeCheat();
        EXPECT_EQ(1, ve::PlayerPrefs_GetInt(Text(GameNames::kChargeCheatKey), 0));
        EXPECT_EQ(GameFlow::kChargeCheatOnText, Std(ve::UI::Text_get_text(panel->chargeCheatLabel)));
        // The flags live in the preferences, and the labels are brought up to date by ShowFlags,
        // so it is called before each text is read.
        DebugPanel_SetFlagB();
        panel->ShowFlags();
        EXPECT_EQ(GameFlow::kFlagBOnText, Std(ve::UI::Text_get_text(panel->flagBLabel)));
        DebugPanel_ClearFlags();
        panel->ShowFlags();
        EXPECT_EQ(GameFlow::kChargeCheatOffText, Std(ve::UI::Text_get_text(panel->chargeCheatLabel)));
        EXPECT_EQ(GameFlow::kFlagBOffText, Std(ve::UI::Text_get_text(panel->flagBLabel)));
    }

    TEST_F(MenuFlowTest, ResettingAllGivesANewSaveDefaultPreferencesNoKeptObjectsAndKeepsTheOldProgressAside)
    {
        // An amount no new save has, so it can be recognised later in the copy that was set aside.
        store->save->coins = 9999;
        ve::PlayerPrefs_SetInt(Text(GameNames::kOptionsVisitedKey), 1);
        ve::PlayerPrefs_SetInt(Text(GameNames::kTutorialDoneKey), 1);
        // An object with the persisting script, which a scene change alone would leave alive; the
        // reset has to remove it.
        GameObject* kept = NewGameObject("Kept");
        AddScript(kept, GameClass("PersistAcrossScenes"));
        ve::GameObject* keptObject = Wrap<ve::GameObject>(kept);
        // The persistent-data folder is the test's preferences folder.
        try
        {
            DebugPanel_ResetAll();
        }
        catch (const managed::Raised& raised)
        {
            // A managed exception would otherwise leave the test without its text; here the
            // message becomes the failure's text.
            FAIL() << Std(managed::ExceptionGetMessage(raised.GetException()));
        }
        Step(0.1f);
        EXPECT_EQ(1300, store->save->coins);
        // Read with a default of 0, so this holds whether the key was deleted or written as 0.
        EXPECT_EQ(0, ve::PlayerPrefs_GetInt(Text(GameNames::kOptionsVisitedKey), 0));
        EXPECT_EQ(0, ve::PlayerPrefs_GetInt(Text(GameNames::kTutorialDoneKey), 0));
        EXPECT_FALSE(ve::Object_op_Implicit(keptObject));
        EXPECT_EQ(std::vector<std::string>{GameNames::kLaunchScene}, g_Menu.loads);
        managed::String* aside = managed::PathCombine(ve::Application_get_persistentDataPath(), Text("progress.damaged"));
        // Asserted, because the next line reads the file.
        ASSERT_TRUE(managed::FileExists(aside));
        EXPECT_NE(std::string::npos, Std(managed::FileReadAllText(aside)).find("\"coins\":9999"));
        managed::FileDelete(aside);
    }

    // ---- Test panels ----

    TEST_F(MenuFlowTest, TheTransferTestsBodyAndHeadersLine)
    {
        EXPECT_EQ("{\"first\":61,\"second\":10}", Std(TransferTest_BodyText()));
        managed::Class* text = managed::GetCoreClass("System", "String");
        managed::Class* arguments[] = {text, text};
        // Closes the generic dictionary over two strings, the type the transfer event carries, so
        // the headers are built as the real call would hand them over.
        managed::Class* dictionaryClass = managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "Dictionary`2"), arguments, 2);
        managed::KeyedStoreObject* headers = managed::DictionaryNew(dictionaryClass, 0, nullptr);
        managed::DictionaryAddRef(headers, Text("Content-Type"), Text("text/plain"));
        managed::DictionaryAddRef(headers, Text("X-Echo"), Text("1"));
        // One line per header under the title, in the order they were added, with no line break at
        // the end.
        EXPECT_EQ("TransferTest: headers\nContent-Type: text/plain\nX-Echo: 1", Std(TransferTest_HeadersLine(headers)));
    }

    TEST_F(MenuFlowTest, NextClipWrapsAroundTheClips)
    {
        auto* panel = AddActive<SoundTestPanel>("SoundTestPanel");
        // The three entries stay empty; the wrap depends on the array's length alone.
        panel->clips = managed::ArrayNew(managed::ClassOf<ve::MonoBehaviour>(), 3);
        std::vector<int32_t> seen;
        for (int i = 0; i < 4; ++i)
        {
            // The index is noted before each step, so four notes cover three steps: 0 to 1, 1 to
            // 2, and 2 back to 0.
            seen.push_back(panel->clipIndex);
            panel->NextClip();
        }
        EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 0}), seen);
    }
}
