// The input hub's selection and event hand-out, and the keyboard and mouse schemes, on raw input
// set per frame.
#include <cstdlib>
#include <set>

#include "GameScripts/Game/Core/GamePlatformServices.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Play/GamePlayScripts.h"
#include "GameScripts/Play/Input/TouchControls.h"
#include "GameScripts/Play/Input/Tests/InputTestSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // The tutorial as the service record shows it to the hub.
    VeltoEngine::MonoBehaviour* g_HubTestTutorial = nullptr;
    // Read by a lambda at each query, so a test can finish the tutorial later without installing
    // the services again.
    bool g_HubTestTutorialFinished = false;

    // Adds a tutorial, a data store and the control variable to the input fixture. All three live
    // outside the fixture object, in globals, a singleton slot and the process environment, so
    // they are put back around each test.
    class InputHubTest : public PlayInputTest
    {
    protected:
        void SetUp() override
        {
            PlayInputTest::SetUp();
            // A value set in the shell that runs the tests would otherwise override the selection.
            unsetenv(GameInput::kControlsVariable);
            g_HubTestTutorial = nullptr;
            g_HubTestTutorialFinished = false;
        }
        // Has to run before the hub's Start or a refresh, since the hub asks for the tutorial only
        // during a selection.
        void WithTutorial(bool finished)
        {
            g_HubTestTutorial = AddGame<ve::MonoBehaviour>("TransferHost");
            g_HubTestTutorialFinished = finished;
            GameServices services = GetGameServices();
            services.findTutorialDirector = [] { return g_HubTestTutorial; };
            services.getTutorialDirectorFinished = [] { return g_HubTestTutorialFinished; };
            InstallGameServices(services);
        }
        // A registered data store holding the save (alive to the engine's comparisons, never woken).
        static void UseStore(SaveData* save)
        {
            // Static, so that the address put into the store stays valid after this function
            // returns.
            static int s_Native = 0;
            auto* store = static_cast<DataStore*>(managed::ObjectNew(managed::ClassOf<DataStore>()));
            store->m_CachedPtr = &s_Native;
            store->save = save;
            // Written straight into the slot, because no Awake runs that could register the store.
            DataStore::InstanceSlot() = store;
        }
        void TearDown() override
        {
            unsetenv(GameInput::kControlsVariable);
            // Otherwise the slot would carry this test's store and save into the next test.
            DataStore::InstanceSlot() = nullptr;
            PlayInputTest::TearDown();
        }
        // Compares the exact class, so an object of a derived class would not match.
        static bool Is(ControlScheme* scheme, const char* className)
        {
            return scheme != nullptr && managed::ObjectGetClass(scheme) == GameClass(className);
        }
        // A hub whose Start has run.
        InputHub* StartedHub(bool tiltPreferred = false)
        {
            InputHub* hub = AddHub();
            // Set between adding the hub and the first frame, because the selection in Start reads
            // it. With a data store the save's setting then replaces it.
            hub->tiltPreferred = tiltPreferred;
            // One frame gives the hub its scheme; a touch scheme needs a further frame for its
            // set-up.
            Frame();
            return hub;
        }
    };

    TEST_F(InputHubTest, TheSavesControlSettingSetsTheTiltPreference)
    {
        // With a gyroscope and no tutorial, the preference alone decides between stick and tilt.
        InputWorld().gyroscope = true;
        struct Case
        {
            int32_t controlSetting;
            // The hub's own preference before Start. It is the opposite of what the save asks for
            // in each case, so a passing case proves that the save won.
            bool before;
            const char* scheme;
        };
        // A new save holds 0: the stick, whatever the hub preferred before.
        const Case cases[] = {{0, true, "StickControls"}, {1, false, "TiltControls"}, {2, false, "TiltControls"}};
        for (const Case& c : cases)
        {
            // Without this the slot would still hold the previous case's hub when the next one is
            // added.
            InputHub::InstanceSlot() = nullptr;
            SaveData* save = NewSaveData();
            // Checks the new save's own value before the case overwrites it.
            EXPECT_EQ(0, save->controlToggle);
            save->controlToggle = c.controlSetting;
            UseStore(save);
            InputHub* hub = StartedHub(c.before);
            EXPECT_TRUE(Is(hub->scheme, c.scheme)) << c.controlSetting;
            // The setting 2 shows that the preference is "not 0" and not "equal to 1".
            EXPECT_EQ(c.controlSetting != 0, hub->tiltPreferred) << c.controlSetting;
        }
        DataStore::InstanceSlot() = nullptr;
    }

    // Covers the stick setting from the save through to the wired stick scheme: 1 floats, while 0
    // and 2 both give the fixed stick.
    TEST_F(InputHubTest, ANewSaveGivesTheFloatingStickAndAnotherSettingTheFixedOne)
    {
        for (int32_t setting : {1, 0, 2})
        {
            InputHub::InstanceSlot() = nullptr;
            SaveData* save = NewSaveData();
            // For 1 the save is left untouched, so that case tests the value a new save starts
            // with.
            if (setting != 1)
                save->optionToggle2 = setting;
            UseStore(save);
            InputHub* hub = StartedHub();
            // The second frame runs the stick scheme's set-up; the floating flag is checked only
            // once the scheme is ready.
            Frame();
            auto* stick = static_cast<StickControls*>(hub->scheme);
            ASSERT_TRUE(stick->ready);
            EXPECT_EQ(setting == 1, stick->floating) << setting;
        }
        DataStore::InstanceSlot() = nullptr;
    }

    // The machine's input devices as the platform reports them to the hub.
    enum HubTestDevice
    {
        kUnreported,        // the platform reports nothing: a touch device
        kKeyboardOnly,      // a desktop: a keyboard and no touch screen
        kKeyboardAndTouch,  // a keyboard and a touch screen
        kTouchOnly,
    };
    // Starts from a reset record, so the queries of an earlier device do not remain for
    // kUnreported.
    void UseDevice(HubTestDevice device)
    {
        ResetGamePlatformServices();
        if (device == kUnreported)
            return;
        GamePlatformServices platform = GetGamePlatformServices();
        // Static because the two lambdas capture nothing. The values are assigned separately
        // below, since a static's initialiser runs only on the first call.
        static bool s_Keyboard = false, s_Touch = false;
        // Only kTouchOnly lacks a keyboard and only kKeyboardOnly lacks a touch screen, so
        // kKeyboardAndTouch sets both flags.
        s_Keyboard = device != kTouchOnly;
        s_Touch = device != kKeyboardOnly;
        platform.hasKeyboard = [] { return s_Keyboard; };
        platform.hasTouchScreen = [] { return s_Touch; };
        InstallGamePlatformServices(platform);
    }

    // Runs one complete selection for each row and checks the scheme, the mode, both service
    // answers and the hub's preference.
    TEST_F(InputHubTest, SelectionFollowsTheMachineTiltPreferenceGyroscopeTutorialAndEnvironment)
    {
        struct Case
        {
            const char* name;
            HubTestDevice device;
            bool tiltPreferred, gyroscope;
            // Zero installs no tutorial at all, which the hub treats like a finished one.
            int tutorial;  // 0 none, 1 running, 2 finished
            const char* environment;
            const char* scheme;
            ControlMode mode;
        };
        // Take "desktop told touch, tilt": the override switches the desktop rule off, and the
        // preference, the gyroscope and the finished tutorial then give tilt. "Desktop preferring
        // tilt" has no gyroscope and still gets the mouse, because the desktop rule does not ask
        // for one.
        const Case cases[] = {
            {"stick by default", kUnreported, false, true, 0, nullptr, "StickControls", ControlMode::Stick},
            {"tilt without a gyroscope", kUnreported, true, false, 0, nullptr, "StickControls", ControlMode::Stick},
            {"tilt during the tutorial", kUnreported, true, true, 1, nullptr, "StickControls", ControlMode::Stick},
            {"tilt after the tutorial", kUnreported, true, true, 2, nullptr, "TiltControls", ControlMode::Tilt},
            {"tilt kept without a data store", kUnreported, true, true, 0, nullptr, "TiltControls", ControlMode::Tilt},
            {"keyboard", kUnreported, false, false, 0, "keyboard", "KeyboardControls", ControlMode::Mouse},
            {"mouse", kUnreported, true, true, 2, "mouse", "MouseControls", ControlMode::Mouse},
            {"another value", kUnreported, false, false, 0, "joystick", "StickControls", ControlMode::Stick},
            // A desktop: the keyboard, or the mouse where the options prefer tilt, tutorial or not.
            {"desktop", kKeyboardOnly, false, false, 1, nullptr, "KeyboardControls", ControlMode::Mouse},
            {"desktop preferring tilt", kKeyboardOnly, true, false, 0, nullptr, "MouseControls", ControlMode::Mouse},
            {"desktop with a gyroscope", kKeyboardOnly, true, true, 2, nullptr, "MouseControls", ControlMode::Mouse},
            {"desktop, another value", kKeyboardOnly, false, false, 0, "joystick", "KeyboardControls", ControlMode::Mouse},
            {"desktop told touch", kKeyboardOnly, false, false, 0, "touch", "StickControls", ControlMode::Stick},
            {"desktop told touch, tilt", kKeyboardOnly, true, true, 2, "touch", "TiltControls", ControlMode::Tilt},
            {"desktop told mouse", kKeyboardOnly, false, false, 0, "mouse", "MouseControls", ControlMode::Mouse},
            // A touch screen keeps the touch selection, with or without a keyboard.
            {"keyboard and touch screen", kKeyboardAndTouch, false, true, 0, nullptr, "StickControls", ControlMode::Stick},
            {"keyboard and touch screen, tilt", kKeyboardAndTouch, true, true, 2, nullptr, "TiltControls", ControlMode::Tilt},
            {"touch screen only", kTouchOnly, false, false, 0, nullptr, "StickControls", ControlMode::Stick},
            {"touch screen told keyboard", kTouchOnly, false, false, 0, "keyboard", "KeyboardControls", ControlMode::Mouse},
        };
        for (const Case& c : cases)
        {
            InputHub::InstanceSlot() = nullptr;
            InputWorld().gyroscope = c.gyroscope;
            // Set or removed for each row, as the value of the row before would otherwise stay in
            // the environment.
            if (c.environment != nullptr)
                setenv(GameInput::kControlsVariable, c.environment, 1);
            else
                unsetenv(GameInput::kControlsVariable);
            // Drops the tutorial members of the row before. The play layer must then be installed
            // again, and before WithTutorial, which builds on the record current at that time.
            ResetGameServices();
            InstallGamePlayLayer();
            UseDevice(c.device);
            if (c.tutorial != 0)
                WithTutorial(c.tutorial == 2);
            InputHub* hub = StartedHub(c.tiltPreferred);
            EXPECT_TRUE(Is(hub->scheme, c.scheme)) << c.name;
            EXPECT_EQ(int32_t(c.mode), hub->mode) << c.name;
            // The service finds the hub through the singleton, so this also shows that the new hub
            // is the registered one.
            EXPECT_EQ(int32_t(c.mode), GetGameServices().getInputHubControlMode()) << c.name;
            // The scheme's kind, which tells the keyboard from the mouse under their one mode.
            const char* const kindNames[] = {"StickControls", "TiltControls", "KeyboardControls", "MouseControls"};
            // The names stand in the order of SchemeKind (Stick 0, Tilt 1, Keyboard 2, Mouse 3),
            // so the kind can index them.
            const int32_t kind = GetGameServices().getInputHubSchemeKind();
            // Stops the test on -1, which would index outside the names.
            ASSERT_TRUE(kind >= 0 && kind < 4) << c.name;
            EXPECT_STREQ(c.scheme, kindNames[kind]) << c.name;
            // No data store is set here, so the selection must leave the preference alone, even in
            // rows where tilt was refused.
            EXPECT_EQ(c.tiltPreferred, hub->tiltPreferred) << c.name;
        }
        // The last row's device would otherwise still be reported to later tests.
        ResetGamePlatformServices();
    }

    TEST_F(InputHubTest, TheTiltSchemeFollowsOnceTheTutorialIsCompleted)
    {
        InputWorld().gyroscope = true;
        WithTutorial(false);
        // Tilt is preferred and a gyroscope is there, so the running tutorial is the only thing
        // that holds the hub on the stick.
        InputHub* hub = StartedHub(true);
        EXPECT_TRUE(Is(hub->scheme, "StickControls"));
        g_HubTestTutorialFinished = true;
        // Finishing the tutorial changes nothing by itself; the refresh makes the hub ask again.
        GetGameServices().inputHubRefreshControls();
        EXPECT_TRUE(Is(hub->scheme, "TiltControls"));
        EXPECT_EQ(int32_t(ControlMode::Tilt), hub->mode);
    }

    TEST_F(InputHubTest, GettersAnswerNullBeforeTheFirstSelectionAndTheSchemesEventsAfter)
    {
        // Added without running a frame, so Start has not selected a scheme yet.
        InputHub* hub = AddHub();
        EXPECT_EQ(nullptr, InputHub_GetHorizontalAxisEvent(hub));
        EXPECT_EQ(nullptr, InputHub_GetItemEvents(hub));
        // The hub exists at this point, so the null comes from the missing scheme and passes
        // through the service unchanged.
        EXPECT_EQ(nullptr, GetGameServices().getInputHubPrimaryPressEvent());
        InputHub_Update(hub);  // nothing to tick
        Frame();
        ASSERT_NE(nullptr, hub->scheme);
        EXPECT_EQ(ControlScheme_GetPrimaryPressEvent(hub->scheme), InputHub_GetPrimaryPressEvent(hub));
        // The service gives the base type, so the hub's pointer is cast to it before the two are
        // compared.
        EXPECT_EQ(static_cast<ve::Events::VeltoEvent1*>(InputHub_GetHorizontalAxisEvent(hub)), GetGameServices().getInputHubHorizontalAxisEvent());

        managed::Array* items = InputHub_GetItemEvents(hub);
        ASSERT_NE(nullptr, items);
        // The same array comes back on each call and not a fresh copy, so listeners added through
        // one call are seen by the next.
        EXPECT_EQ(items, InputHub_GetItemEvents(hub));
        ASSERT_EQ(3u, items->Length());
        std::set<managed::Object*> distinct;
        for (size_t i = 0; i < 3; ++i)
            distinct.insert(managed::ArrayGetRef(items, i));
        // The set merges equal pointers, so a size of 3 proves that no two items share an event.
        EXPECT_EQ(3u, distinct.size());
        EXPECT_EQ(0u, distinct.count(nullptr));
    }

    TEST_F(InputHubTest, AfterARefreshAListenerOfTheOldSchemeHearsNothing)
    {
        setenv(GameInput::kControlsVariable, "keyboard", 1);
        InputHub* hub = StartedHub();
        InputEventRecorder before;
        before.Attach(hub->scheme);
        ControlScheme* old = hub->scheme;
        InputHub_RefreshControls(hub);
        // The kind is the same as before, yet the refresh has built a new object.
        EXPECT_NE(old, hub->scheme);
        EXPECT_NE(ControlScheme_GetPauseEvent(old), InputHub_GetPauseEvent(hub));
        InputWorld().Press(112);  // P
        Frame();
        // A ticked keyboard scheme raises its axis events even without a key, so an empty list
        // shows that the old scheme is no longer ticked at all.
        EXPECT_TRUE(before.names.empty());
        InputEventRecorder after;
        after.Attach(hub->scheme);
        InputWorld().Press(112);
        Frame();
        EXPECT_EQ((std::vector<std::string>{InputAxisText("v", 0), InputAxisText("h", 0), "pause"}), after.names);
    }

    TEST_F(InputHubTest, TheSchemeTicksWhileTheGameIsPaused)
    {
        TimeScaler* clock = AddGame<TimeScaler>("TimeScaler");
        // A scheme that depended on scaled time would raise nothing or stand still from here on.
        TimeScaler_SetTimeScale(clock, 0.0f);
        setenv(GameInput::kControlsVariable, "keyboard", 1);
        InputHub* hub = StartedHub();
        InputEventRecorder recorder;
        recorder.Attach(hub->scheme);
        InputWorld().Press(275);  // RightArrow
        Frame();
        Frame();
        // Two frames give two pairs, so the axes are raised on each tick and not only when they
        // change.
        EXPECT_EQ((std::vector<std::string>{InputAxisText("v", 0), InputAxisText("h", 1), InputAxisText("v", 0), InputAxisText("h", 1)}),
                  recorder.names);
    }

    TEST_F(InputHubTest, KeyboardPairsAndEdgesRaiseInTheTablesOrder)
    {
        setenv(GameInput::kControlsVariable, "keyboard", 1);
        InputHub* hub = StartedHub();
        InputEventRecorder recorder;
        recorder.Attach(hub->scheme);

        // Both keys of each pair: Up and Left win.
        for (int32_t key : {273, 274, 275, 276})
            InputWorld().Press(key);
        Frame();
        // When both keys of a pair are held they do not cancel out: the vertical axis is 1 and the
        // horizontal one is -1, not 0.
        EXPECT_EQ((std::vector<std::string>{InputAxisText("v", 1), InputAxisText("h", -1)}), recorder.names);
        for (int32_t key : {273, 274, 275, 276})
            InputWorld().Release(key);

        // A press and release of left Control in one frame, and every other key at once.
        recorder.names.clear();
        // The lists are filled directly, so one key can be both pressed and released within a
        // single frame.
        InputWorld().down = {306, 304, 308, 122, 99, 120, 112, 49, 50, 51};
        InputWorld().up = {306, 304};
        Frame();
        // The axes come first and are back at 0 after the releases. For a key with both edges in
        // one frame the press is raised before the release.
        EXPECT_EQ((std::vector<std::string>{InputAxisText("v", 0), InputAxisText("h", 0), "primary press", "primary release", "secondary press",
                                            "secondary release", "tertiary press", "swipe left", "swipe right", "swipe up", "pause", "item 1",
                                            "item 2", "item 3"}),
                  recorder.names);
    }

    TEST_F(InputHubTest, MouseAxisPinsAtOneHoldsAndFreezesWhileThePauseLasts)
    {
        // The mouse scheme scales movement by this clock's delta, and the pause further down goes
        // through it as well.
        TimeScaler* clock = AddGame<TimeScaler>("TimeScaler");
        setenv(GameInput::kControlsVariable, "mouse", 1);
        InputHub* hub = StartedHub();
        auto* mouse = static_cast<MouseControls*>(hub->scheme);
        InputEventRecorder recorder;
        recorder.Attach(hub->scheme);
        // The clock's delta is the last Update's: 0.1 s. Moving by 5 a frame adds 5 × 1.3 × 0.1.
        InputWorld().axes = {{"Mouse X", 5.0f}, {"Mouse Y", -2.0f}};
        Frame();
        EXPECT_FLOAT_EQ(0.65f, mouse->accumulatedAxis.x);
        // The same sum for y: -2 × 1.3 × 0.1 = -0.26.
        EXPECT_FLOAT_EQ(-0.26f, mouse->accumulatedAxis.y);
        Frame();
        // The sum would be 0.65 + 0.65 = 1.3. With y at -0.52 by now, a limit on the vector's
        // length would leave x below 1, so each axis is limited by itself.
        EXPECT_FLOAT_EQ(1.0f, mouse->accumulatedAxis.x);  // pinned
        InputWorld().axes.clear();
        for (int i = 0; i < 3; ++i)
            Frame();
        EXPECT_FLOAT_EQ(1.0f, mouse->accumulatedAxis.x);  // held after the mouse stops
        // Each frame ends with the horizontal and then the vertical event here, so the horizontal
        // one is second from the end.
        EXPECT_EQ(InputAxisText("h", 1), recorder.names[recorder.names.size() - 2]);

        TimeScaler_SetTimeScale(clock, 0.0f);
        Frame();  // the clock takes the scale in its Update
        // Copied after the frame in which the clock took the new scale, so the comparison starts
        // from the paused state.
        const ve::Vector2 paused = mouse->accumulatedAxis;
        // Large and against the current signs, so any movement let through would show at once.
        InputWorld().axes = {{"Mouse X", -50.0f}, {"Mouse Y", 50.0f}};
        Frame();
        Frame();
        EXPECT_FLOAT_EQ(paused.x, mouse->accumulatedAxis.x);
        EXPECT_FLOAT_EQ(paused.y, mouse->accumulatedAxis.y);

        // The mouse buttons are the three actions.
        InputWorld().axes.clear();
        recorder.names.clear();
        InputWorld().down = {323, 324, 325};
        InputWorld().up = {323};
        Frame();
        // The game is still paused, yet the axes are raised with their frozen values and the
        // buttons work. The mouse scheme raises horizontal before vertical, the reverse of the
        // keyboard scheme.
        EXPECT_EQ((std::vector<std::string>{InputAxisText("h", paused.x), InputAxisText("v", paused.y), "primary press", "primary release",
                                            "secondary press", "tertiary press"}),
                  recorder.names);
    }
}
