// The HUD and the game-over screen as script components with the UI toolkit, a real screen stack,
// time scaler, director, achievement tracker and data store; the screen's size and orientation, the
// active scene's name and the scene loads are the tests' doubles, as are the play library's members
// of the game's service record.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Flow/OptionsPause.h"
#include "GameScripts/Game/Data/AnalyticsFacade.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/RunModes.h"
#include "GameScripts/Play/Pickups/ActiveItems.h"
#include "GameScripts/UI/Achievements/AchievementPopup.h"
#include "GameScripts/UI/Hud/GameHud.h"
#include "GameScripts/UI/Hud/GameOverScreen.h"
#include "GameScripts/UI/Hud/HudControls.h"
#include "GameScripts/UI/Hud/HudPlayerWidgets.h"
#include "GameScripts/UI/Menu/Tests/MenuTestSupport.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"

namespace
{
    namespace ve = VeltoEngine;

    // ---- The engine's doubles ----
    struct HudEngine
    {
        // The defaults are a 750 by 1334 screen, whose width-to-height ratio is about 0.56. That
        // is far below the ratio of 2 the wide layout has to exceed, so a test that wants that
        // layout must set the size itself.
        int32_t width = 750, height = 1334, orientation = 1;
        // The menu is the default active scene, so a HUD enabled without further setup takes its
        // in-menu path. A test of the in-run path has to name another scene before it activates
        // the HUD.
        std::string sceneName = GameNames::kMenuScene;
        std::vector<std::string> loads;
        // The play library's members: what the restart asked for, in order.
        std::vector<std::string> calls;
        bool trackManager = true;
        // Written from inside the track-reset double, so it keeps the difficulty at that moment
        // and not the one after the restart has finished. It stays at -1 when the reset did not
        // run or found no director.
        float difficultyAtTrackReset = -1.0f;
    };
    // Global because the doubles below are plain functions and lambdas without captures, which
    // have no other way to reach a test's state. SetUp replaces it with a fresh value, so nothing
    // recorded by one test shows up in the next.
    HudEngine g_Hud;

    int32_t HudWidth() { return g_Hud.width; }
    int32_t HudHeight() { return g_Hud.height; }
    int32_t HudOrientation() { return g_Hud.orientation; }
    // Any handle will do here: the name function below ignores its argument and answers with the
    // current sceneName, so changing that one string changes the active scene for the code under
    // test.
    void HudActiveScene(int32_t* handle) { *handle = 1; }
    managed::String* HudSceneName(int32_t) { return managed::StringNew(g_Hud.sceneName.c_str()); }
    // A scene the build has gives a load operation; one whose name starts with "Missing" gives none.
    managed::Object* HudLoad(managed::String* const* name, int32_t, bool, bool)
    {
        const std::string scene = GameMenu::ToStd(*name);
        // Recorded before the refusal below, so a load that fails still appears in the list. A
        // test can thus tell a scene that was asked for and refused from one that was never asked
        // for.
        g_Hud.loads.push_back(scene);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test: "MissingRun" is refused, while a name with "Missing" further in would load.
        if (scene.rfind("Missing", 0) == 0)
            return nullptr;
        return managed::ObjectNew(managed::ClassOf<ve::AsyncOperation>());
    }

    // One engine call that the fixture replaces. SetUp fills `saved` with the function registered
    // before, and TearDown registers it again, so the doubles last for exactly one test.
    struct HudCall
    {
        const char* name;
        const void* function;
        const void* saved = nullptr;
    };
    // The names are lookup keys made of the full signature, parameter types included. A key that
    // differs in one character registers a double under a name nobody calls, and the engine's own
    // function goes on answering.
    HudCall g_HudCalls[] = {
        {"VeltoEngine.Screen::get_width()", reinterpret_cast<const void*>(&HudWidth)},
        {"VeltoEngine.Screen::get_height()", reinterpret_cast<const void*>(&HudHeight)},
        {"VeltoEngine.Screen::GetScreenOrientation()", reinterpret_cast<const void*>(&HudOrientation)},
        {"VeltoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene(VeltoEngine.SceneManagement.Scene&)",
         reinterpret_cast<const void*>(&HudActiveScene)},
        {"VeltoEngine.SceneManagement.Scene::GetNameInternal(System.Int32)", reinterpret_cast<const void*>(&HudSceneName)},
        {"VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,System.Boolean,System.Boolean)",
         reinterpret_cast<const void*>(&HudLoad)},
    };

    // Kept outside the fixture so that the capture-free getTrackManager lambda can return it.
    // TearDown sets it back to null, since the component belongs to the test's scene and must not
    // be handed out after it.
    ve::MonoBehaviour* g_TrackManager = nullptr;

    // Fixture for the HUD tests, and the base of the game-over fixture. It adds to MenuTest the
    // engine doubles, a recording service record, a data store and a time scaler. The stack and
    // the HUD are left to each test, because many tests must set things up before a HUD is
    // enabled.
    class HudTest : public MenuTest
    {
    protected:
        void SetUp() override
        {
            MenuTest::SetUp();
            LogTool::enabled = true;
            // Must come before the doubles are registered and used: it empties the recorded loads
            // and calls and puts size, orientation and scene name back to the defaults above.
            g_Hud = HudEngine{};
            for (HudCall& call : g_HudCalls)
            {
                // The lookup has to precede the registration. Swapped round, `saved` would hold
                // the double itself, and TearDown would leave it in place for whatever runs next.
                call.saved = managed::LookupInternalCall(call.name);
                managed::AddInternalCall(call.name, call.function);
            }
            // These slots are static and outlive a test's scene. Emptied here, they make the
            // components a test adds the ones that are found, and they make "there is no HUD" or
            // "there is no director" a state a test can rely on.
            GameHud::InstanceSlot() = nullptr;
            PauseMenu::InstanceSlot() = nullptr;
            PauseControl::InstanceSlot() = nullptr;
            GameDirector::InstanceSlot() = nullptr;
            ActiveItems::InstanceSlot() = nullptr;
            // The record is copied, changed and installed as a whole, so members that are not
            // named here keep what they had. Tests that need a further member repeat the same
            // copy, change and install.
            GameServices services = GetGameServices();
            services.soundBoardStopAll = [] { g_Hud.calls.push_back("stop sounds"); };
            services.inputHubRefreshControls = [] { g_Hud.calls.push_back("refresh controls"); };
            services.spawnedObjectRemoveLive = [](int32_t kind) { g_Hud.calls.push_back("remove kind " + std::to_string(kind)); };
            services.playerControllerResetForNewGame = [](ve::MonoBehaviour*) { g_Hud.calls.push_back("reset player"); };
            services.activeItemsHideItemButtons = [] { g_Hud.calls.push_back("hide items"); };
            services.prefabPoolDespawnAll = [] { g_Hud.calls.push_back("despawn all"); };
            // The flag is read at call time, not when the record is installed, so a test can
            // switch between having a track manager and having none without installing the record
            // again.
            services.getTrackManager = [] { return g_Hud.trackManager ? g_TrackManager : nullptr; };
            services.trackManagerResetPieces = [] {
                g_Hud.calls.push_back("reset track");
                // The difficulty the new chain is chosen at.
                if (GameDirector* run = GameDirector_Find())
                    g_Hud.difficultyAtTrackReset = run->GetDifficulty();
            };
            services.pickupSpawnerClear = [] { g_Hud.calls.push_back("clear spawner"); };
            InstallGameServices(services);
            store = AddMenuStore();
            clock = AddGame<TimeScaler>("TimeScaler");
            g_TrackManager = AddGame<ve::MonoBehaviour>("LevelViewSpinner");  // any live component stands for the track
        }
        void TearDown() override
        {
            // The slots are emptied before the base fixture tears the scene down, so nothing that
            // runs during that teardown can reach a HUD, menu, director or item set through them.
            GameHud::InstanceSlot() = nullptr;
            PauseMenu::InstanceSlot() = nullptr;
            GameDirector::InstanceSlot() = nullptr;
            ActiveItems::InstanceSlot() = nullptr;
            g_TrackManager = nullptr;
            LogTool::enabled = false;
            for (HudCall& call : g_HudCalls)
                managed::AddInternalCall(call.name, call.saved);
            MenuTest::TearDown();
        }

        // The stack with the screens the HUD and the game-over screen open; Loading and Pause are
        // overlays.
        UIScreenStack* AddStack()
        {
            // The screens are added in the order of the name list and the stack starts on the
            // first, so the HUD screen must stay at the front: tests that expect it open after one
            // frame depend on that.
            auto* stack = AddGame<UIScreenStack>("UIScreenStack");
            for (const char* name : {GameNames::kHudScreen, GameNames::kMenuScreen, GameNames::kLoadingScreen, GameNames::kPauseScreen,
                                     GameNames::kCountdownScreen, GameNames::kDefeatScreen})
            {
                // The root is built inactive and activated only after the screen's fields are set,
                // so the screen component does not wake with an empty name or with default fades.
                GameObject* root = NewRectObject(name, false);
                GameObject* content = NewRectObject("Content", false);
                ve::Transform_SetParent(ve::GameObject_get_transform(Managed(content)), ve::GameObject_get_transform(Managed(root)));
                auto* screen = AddGame<UIScreen>("UIScreen", root);
                screen->screenName = Text(name);
                // With both fades at zero a screen opens or closes without waiting for time to
                // pass, so tests can check what is open right after a call or a frame, even while
                // the game clock is stopped.
                screen->fadeInTime = 0.0f;
                screen->fadeOutTime = 0.0f;
                // The names are compared as strings, because comparing two character pointers
                // would only compare addresses. Loading and Pause get false, which leaves the
                // screen beneath them open.
                screen->isMainScreen = std::string(name) != GameNames::kLoadingScreen && std::string(name) != GameNames::kPauseScreen;
                root->Activate();
                managed::ListOf<UIScreen*>(stack->screens).Add(screen);
            }
            return stack;
        }
        static bool Open(UIScreenStack* stack, const char* name) { return UIScreenStack_IsScreenOpen(stack, GameMenu::Text(name)); }

        // The cast is unchecked. It holds for objects made with NewRectObject, whose transform is
        // a RectTransform, and must not be used on an object with a plain transform.
        ve::RectTransform* RectOf(GameObject* object) { return static_cast<ve::RectTransform*>(ve::GameObject_get_transform(Managed(object))); }
        ve::Transform* TransformOf(GameObject* object) { return ve::GameObject_get_transform(Managed(object)); }
        static float Alpha(ve::UI::Graphic* graphic) { return ve::UI::Graphic_get_color(graphic).a; }
        // The object last parented to the transform.
        static ve::GameObject* LastChild(ve::Transform* transform)
        {
            // The index is the child count less one, so the transform needs at least one child; an
            // empty parent would ask for child -1. The tests call it right after something was
            // parented.
            return ve::Component_get_gameObject(ve::Transform_GetChild(transform, ve::Transform_get_childCount(transform) - 1));
        }
        static int32_t Live(std::initializer_list<ve::GameObject*> objects)
        {
            int32_t live = 0;
            // A destroyed engine object still has a non-null managed pointer, so comparing with
            // null would count it as alive. The implicit conversion asks the engine whether the
            // object behind the pointer still exists.
            for (ve::GameObject* object : objects)
                live += ve::Object_op_Implicit(object) ? 1 : 0;
            return live;
        }
        template <class T>
        static managed::Array* ArrayOf(const std::vector<T*>& items)
        {
            // The array's element class is that of T, and the items keep their order, so index i
            // in the component's field is index i in the test's vector. An empty vector gives an
            // array of length zero, not null.
            managed::Array* array = managed::ArrayNew(managed::ClassOf<T>(), items.size());
            for (size_t i = 0; i < items.size(); ++i)
                array->Elements<managed::Object*>()[i] = items[i];
            return array;
        }

        GameHud* AddHud()
        {
            // The HUD's object is active from the start, so the component wakes and is enabled
            // before the test has filled any field. Tests of what enabling does build an inactive
            // object instead, fill the fields and then activate it.
            hudObject = NewRectObject("Hud");
            hud = AddGame<GameHud>("GameHud", hudObject);
            return hud;
        }

        void SetScale(float scale) { TimeScaler_SetTimeScale(clock, scale); }

        DataStore* store = nullptr;
        TimeScaler* clock = nullptr;
        GameObject* hudObject = nullptr;
        GameHud* hud = nullptr;
    };

    // ---- The HUD ----

    TEST_F(HudTest, HitsPointWithoutSignFadeOnTheGameClockAndRestartOneFlash)
    {
        AddHud();
        GameObject* parent = NewRectObject("Indicators");
        GameObject* prefab = NewRectObject("Indicator", false);
        AddScript(prefab, ve::UI::ImageClass());
        hud->hitIndicatorPrefab = Managed(prefab);
        hud->hitIndicatorParent = TransformOf(parent);
        hud->hitIndicatorTemplate = TransformOf(NewRectObject("Template"));
        hud->hitFlash = NewImage("Flash");
        ve::UI::Graphic_set_color(hud->hitFlash, ve::Color{1.0f, 0.0f, 0.0f, 0.0f});
        ve::GameObject_SetActive(Managed(prefab), true);

        // Two hits in opposite directions are used, (0, -3) here and (0, 2) later. Their lengths
        // differ as well, so neither length nor sign may influence the angle checked below.
        GameHud_ShowHitIndicator(hud, ve::Vector2{0.0f, -3.0f});  // straight down
        // On the stack, where the collector sees them.
        ve::GameObject* clones[2] = {LastChild(hud->hitIndicatorParent), nullptr};
        // The flash starts at alpha 0.8 and loses one unit per second. Two frames of 0.1 s
        // therefore take it to 0.6.
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_NEAR(0.6f, Alpha(hud->hitFlash), 1e-4f);
        EXPECT_TRUE(ve::Behaviour_get_enabled(hud->hitFlash)) << "a flash that shows draws";
        GameHud_ShowHitIndicator(hud, ve::Vector2{0.0f, 2.0f});  // straight up, within 0.8 s
        // The new flash starts from 0.8; its first step runs at once with this frame's delta.
        EXPECT_NEAR(0.7f, Alpha(hud->hitFlash), 1e-4f);
        // The fade may write alpha only; the red set on the image at the start has to survive two
        // flashes.
        EXPECT_EQ(1.0f, ve::UI::Graphic_get_color(hud->hitFlash).r);
        clones[1] = LastChild(hud->hitIndicatorParent);
        // Each hit makes an indicator of its own, whereas the flash is one shared image. If both
        // pointers were the same clone, the separate fade checks further down would prove nothing.
        ASSERT_NE(clones[0], clones[1]);
        // Straight down and straight up both come out at 90 degrees, which is the "without sign"
        // of the test's name: the indicator shows the axis of the hit, not which end it came from.
        for (ve::GameObject* clone : clones)
            EXPECT_NEAR(90.0f, ve::Transform_get_localEulerAngles(ve::GameObject_get_transform(clone)).z, 1e-3f);
        auto cloneAlpha = [&](size_t i) {
            return Alpha(static_cast<ve::UI::Graphic*>(ve::GameObject_GetComponent(clones[i], ve::TypeOf<ve::UI::Graphic>())));
        };

        // The game clock stops: so do both fades and the flash.
        SetScale(0.0f);
        // One frame passes before the values are sampled, since the clock's delta follows a new
        // scale only from its next update. Sampled straight after SetScale, a last step could
        // still move the alphas and break the exact comparisons.
        Frame(0.1f);
        const float firstAlpha = cloneAlpha(0);
        const float flash = Alpha(hud->hitFlash);
        // Half a second of frames at scale zero. The alphas are compared for equality without a
        // tolerance, because a delta of zero must leave them untouched and not merely close.
        for (int i = 0; i < 5; ++i)
            Frame(0.1f);
        EXPECT_EQ(2, Live({clones[0], clones[1]}));
        EXPECT_EQ(flash, Alpha(hud->hitFlash));
        EXPECT_EQ(firstAlpha, cloneAlpha(0));

        // Running again: the first fade ends first, then the second and the one flash.
        // The clock's delta follows its scale from its next update, one frame on.
        SetScale(1.0f);
        for (int i = 0; i < 8; ++i)
            Frame(0.1f);
        // The first hit came two frames before the second, so its fade has a head start of 0.2 s.
        // Only the first clone is checked here; the second gets three more frames to end.
        EXPECT_FALSE(ve::Object_op_Implicit(clones[0]));
        for (int i = 0; i < 3; ++i)
            Frame(0.1f);
        EXPECT_EQ(0, Live({clones[0], clones[1]}));
        // The routine reference has to be empty once the flash is over, since it is what tells a
        // running flash from none. One left behind would make a finished flash look active.
        EXPECT_EQ(nullptr, hud->hitFlashRoutine);
        EXPECT_NEAR(0.0f, Alpha(hud->hitFlash), 1e-4f);
        // Clear again, the full-screen image is off: it would blend over every pixel for nothing.
        EXPECT_FALSE(ve::Behaviour_get_enabled(hud->hitFlash));
    }

    TEST_F(HudTest, AHitOnAnInactiveHudLeavesNoIndicatorAndNoFlash)
    {
        AddHud();
        GameObject* parent = NewRectObject("Indicators");
        GameObject* prefab = NewRectObject("Indicator");
        AddScript(prefab, ve::UI::ImageClass());
        hud->hitIndicatorPrefab = Managed(prefab);
        hud->hitIndicatorParent = TransformOf(parent);
        hud->hitFlash = NewImage("Flash");
        ve::UI::Graphic_set_color(hud->hitFlash, ve::Color{1.0f, 1.0f, 1.0f, 0.0f});
        // Deactivated only after all the fields are set, so the call below fails to show anything
        // because of the inactive object and not because of a missing prefab, parent or image.
        ve::GameObject_SetActive(Managed(hudObject), false);
        GameHud_ShowHitIndicator(hud, ve::Vector2{1.0f, 0.0f});
        // The clone does exist right after the call, and is gone one frame later. The pointer has
        // to be taken in between: once the frame has run, the parent has no child left to ask for.
        ASSERT_EQ(1, ve::Transform_get_childCount(hud->hitIndicatorParent));
        ve::GameObject* clone = LastChild(hud->hitIndicatorParent);
        Frame(0.1f);
        EXPECT_FALSE(ve::Object_op_Implicit(clone));
        // An inactive object cannot run a coroutine, so no flash may be recorded as running and
        // the image must keep alpha 0. Had the start value been written first, the flash would
        // hang on screen with nothing to fade it.
        EXPECT_EQ(nullptr, hud->hitFlashRoutine);
        EXPECT_EQ(0.0f, Alpha(hud->hitFlash));
    }

    TEST_F(HudTest, ProgressStepsByTwentiethsAndSwitchesSegmentSprites)
    {
        AddHud();
        hud->progressFill = NewImage("Fill");
        hud->progressFrame = NewImage("Frame");
        std::vector<ve::Sprite*> fills, frames;
        for (int i = 0; i < 3; ++i)
        {
            fills.push_back(static_cast<ve::Sprite*>(managed::ObjectNew(managed::ClassOf<ve::Sprite>())));
            frames.push_back(static_cast<ve::Sprite*>(managed::ObjectNew(managed::ClassOf<ve::Sprite>())));
        }
        // Distinct sprite handles are enough: the HUD only hands them on.
        hud->progressFillSprites = ArrayOf(fills);
        hud->progressFrameSprites = ArrayOf(frames);
        auto fill = [&] { return ve::UI::Image_get_fillAmount(hud->progressFill); };

        // The value is cut down to a twentieth, so 2.37 becomes 2.35. Its whole part picks the
        // segment, counted from 1, and the rest fills the bar: 2.35 gives sprite index 1 and a
        // fill of 0.35.
        GameHud_SetProgress(hud, 2.37f);
        EXPECT_NEAR(2.35f, hud->progressValue, 1e-5f);
        EXPECT_NEAR(0.35f, fill(), 1e-4f);
        EXPECT_EQ(frames[1], ve::UI::Image_get_sprite(hud->progressFrame));
        // The fill is set by hand to a value the HUD would not choose here. If the next call wrote
        // the bar again it would go back to 0.35, so a fill still at 0.9 shows that the unchanged
        // step was skipped.
        ve::UI::Image_set_fillAmount(hud->progressFill, 0.9f);
        GameHud_SetProgress(hud, 2.38f);  // shows 2.35 again: nothing changes
        EXPECT_NEAR(0.9f, fill(), 1e-5f);

        // The boundary is crossed downwards and then upwards. 1.95 still belongs to the first
        // segment, while exactly 2.0 already belongs to the second and starts it with an empty
        // bar.
        GameHud_SetProgress(hud, 1.95f);
        EXPECT_EQ(frames[0], ve::UI::Image_get_sprite(hud->progressFrame));
        GameHud_SetProgress(hud, 2.0f);
        EXPECT_EQ(frames[1], ve::UI::Image_get_sprite(hud->progressFrame));
        EXPECT_EQ(fills[1], ve::UI::Image_get_sprite(hud->progressFill));
        EXPECT_NEAR(0.0f, fill(), 1e-5f);

        GameHud_SetProgress(hud, 3.5f);
        EXPECT_EQ(frames[2], ve::UI::Image_get_sprite(hud->progressFrame));
        EXPECT_NEAR(0.5f, fill(), 1e-5f);
        GameLogCapture log;
        // There are three sprites, so values from 4 up have no segment of their own. At 4.2 the
        // last sprites stay, the bar is shown full instead of at 0.2, and the overflow is logged.
        GameHud_SetProgress(hud, 4.2f);
        EXPECT_EQ(frames[2], ve::UI::Image_get_sprite(hud->progressFrame));
        EXPECT_EQ(fills[2], ve::UI::Image_get_sprite(hud->progressFill));
        EXPECT_EQ(1.0f, fill());
        EXPECT_TRUE(log.Contains(HudText::kProgressOverflowSegment));

        // Below the first segment after a larger one: the first segment's sprites.
        GameHud_SetProgress(hud, 0.5f);
        EXPECT_EQ(frames[0], ve::UI::Image_get_sprite(hud->progressFrame));
        EXPECT_NEAR(0.5f, fill(), 1e-5f);
    }

    TEST_F(HudTest, TheGameLibrariesMembersReachTheHud)
    {
        const GameServices& services = GetGameServices();
        ASSERT_NE(nullptr, services.getGameHud);
        EXPECT_EQ(nullptr, services.getGameHud());
        services.gameHudUpdateMultiplierGauge(2.0f);  // no HUD: nothing happens
        AddHud();
        EXPECT_EQ(hud, services.getGameHud());
        hud->progressFill = NewImage("Fill");
        hud->progressFrame = NewImage("Frame");
        // The gauge member ends in the same rounded progress value as gameHudSetProgress: 2.37 is
        // stored as 2.35 here too. The sprite arrays are left unset, so this also covers a HUD
        // that has the two images but no segment sprites.
        services.gameHudUpdateMultiplierGauge(2.37f);
        EXPECT_NEAR(2.35f, hud->progressValue, 1e-5f);
        services.gameHudSetProgress(1.5f);
        EXPECT_NEAR(1.5f, hud->progressValue, 1e-5f);
        GameObject* panelParent = NewRectObject("ModePanelParent");
        GameObject* panel = NewRectObject("ModePanel");
        ve::Transform_SetParent(TransformOf(panel), TransformOf(panelParent));
        hud->modePanel = TransformOf(panel);
        // The member switches off the panel's parent and leaves the panel's own flag alone, so
        // both are checked: the panel still counts as on although its parent now hides it.
        services.gameHudHidePanelParent();
        EXPECT_FALSE(On(Managed(panelParent)));
        EXPECT_TRUE(On(Managed(panel)));
        hud->hudObjectA = NewFlag("A");
        hud->hudObjectC = NewFlag("C");
        EXPECT_EQ(hud->hudObjectA, services.getGameHudToggledObject(0));
        EXPECT_EQ(hud->hudObjectC, services.getGameHudToggledObject(2));
        // At index 2 both members give the same object. Index 8 has none and must give null.
        EXPECT_EQ(hud->hudObjectC, services.getGameHudObject(2));
        EXPECT_EQ(nullptr, services.getGameHudObject(8));
    }

    TEST_F(HudTest, TheWideLayoutActsOnlyAboveTheThreshold)
    {
        AddHud();
        hud->wideLayoutElementA = RectOf(NewRectObject("A"));
        hud->wideLayoutElementB = RectOf(NewRectObject("B"));
        hud->elementALeftPosition = ve::Vector2{-50.0f, 10.0f};
        hud->elementBLeftPosition = ve::Vector2{60.0f, 20.0f};
        hud->elementARightPosition = ve::Vector2{-70.0f, 30.0f};
        hud->elementBRightPosition = ve::Vector2{80.0f, 40.0f};
        g_Hud.orientation = HudText::kLandscapeLeft;
        // The layout depends on width divided by height. 2000 by 1000 is exactly 2.0, which must
        // not count as wide, so both elements stay at 0.
        g_Hud.width = 2000;
        g_Hud.height = 1000;  // exactly 2.0
        Frame(0.1f);
        EXPECT_EQ(0.0f, ve::RectTransform_get_anchoredPosition(hud->wideLayoutElementA).x);
        EXPECT_EQ(0.0f, ve::RectTransform_get_anchoredPosition(hud->wideLayoutElementB).x);
        // 2200 by 1000 is 2.2 and passes the threshold. Nothing but the size has changed, so the
        // HUD has to notice it in its own per-frame update.
        g_Hud.width = 2200;
        Frame(0.1f);
        EXPECT_EQ(-50.0f, ve::RectTransform_get_anchoredPosition(hud->wideLayoutElementA).x);
        EXPECT_EQ(60.0f, ve::RectTransform_get_anchoredPosition(hud->wideLayoutElementB).x);
        // Turning the screen the other way while it stays wide must swap to the right-hand
        // positions on the next frame; the positions of the first orientation may not stick.
        g_Hud.orientation = HudText::kLandscapeRight;
        Frame(0.1f);
        EXPECT_EQ(-70.0f, ve::RectTransform_get_anchoredPosition(hud->wideLayoutElementA).x);
        EXPECT_EQ(80.0f, ve::RectTransform_get_anchoredPosition(hud->wideLayoutElementB).x);
    }

    TEST_F(HudTest, EscapeOpensAndClosesThePauseScreenOutsideTheTutorial)
    {
        UIScreenStack* stack = AddStack();
        AddMenu<PauseMenu>("PauseMenu");
        AddHud();
        Frame(0.1f);
        // A press is inserted just before the frame that should read it, and anew for each further
        // press, so one press counts for one frame.
        keysDown.insert(GameMenu::kEscapeKey);
        Frame(0.1f);
        EXPECT_TRUE(Open(stack, GameNames::kPauseScreen));
        // The key is first given the other value. Only then does finding the resume value
        // afterwards prove that closing the pause screen wrote it, and that the countdown will
        // continue the run instead of starting one.
        ve::PlayerPrefs_SetString(Text(GameNames::kAfterCountdownKey), Text(GameNames::kAfterCountdownPlay));
        keysDown.insert(GameMenu::kEscapeKey);
        Frame(0.1f);
        EXPECT_TRUE(Open(stack, GameNames::kCountdownScreen));
        EXPECT_EQ(GameNames::kAfterCountdownResume, GameMenu::ToStd(ve::PlayerPrefs_GetString(Text(GameNames::kAfterCountdownKey), Text(""))));

        // An unfinished tutorial: Escape neither opens nor closes the pause screen.
        ve::MonoBehaviour* tutorial = AddGame<ve::MonoBehaviour>("LevelViewSpinner");
        // Static because the lambda installed below captures nothing and so cannot reach the local
        // variable. It is assigned on a separate line, as a static's initialiser would run only
        // once however often the test is repeated.
        static ve::MonoBehaviour* s_Tutorial = nullptr;
        s_Tutorial = tutorial;
        GameServices services = GetGameServices();
        services.findTutorialDirector = [] { return s_Tutorial; };
        services.getTutorialDirectorFinished = [] { return false; };
        InstallGameServices(services);
        // The first press is checked against whatever state the pause screen is in at this point,
        // so it covers "does not change". The screen is then opened directly to cover "does not
        // close" for certain.
        const bool pauseOpen = Open(stack, GameNames::kPauseScreen);
        keysDown.insert(GameMenu::kEscapeKey);
        Frame(0.1f);
        EXPECT_EQ(pauseOpen, Open(stack, GameNames::kPauseScreen));
        UIScreenStack_OpenScreen(stack, Text(GameNames::kPauseScreen));
        Frame(0.1f);
        ASSERT_TRUE(Open(stack, GameNames::kPauseScreen));
        keysDown.insert(GameMenu::kEscapeKey);
        Frame(0.1f);
        EXPECT_TRUE(Open(stack, GameNames::kPauseScreen));
    }

    TEST_F(HudTest, ItemButtonsTintUnlockedFramesAndClearEmptySlots)
    {
        AddHud();
        std::vector<ve::UI::ImageGraphic*> icons, fills;
        std::vector<ve::UI::Text*> counts;
        std::vector<ve::UI::Graphic*> frames;
        for (int i = 0; i < 3; ++i)
        {
            icons.push_back(NewImage("Icon"));
            counts.push_back(NewText("Count"));
            fills.push_back(NewImage("Cooldown"));
            frames.push_back(NewImage("Frame"));
            // The cooldown fills start at 0.7 so that the reset to 0 can be seen; an image that
            // already stood at 0 would pass without any reset.
            ve::UI::Image_set_fillAmount(fills.back(), 0.7f);
        }
        hud->itemIcons = ArrayOf(icons);
        hud->itemCounts = ArrayOf(counts);
        hud->itemCooldownFills = ArrayOf(fills);
        hud->itemFrames = ArrayOf(frames);
        hud->unlockedSlotTint = ve::Color{0.0f, 1.0f, 0.0f, 1.0f};
        hud->lockedSlotTint = ve::Color{1.0f, 0.0f, 0.0f, 1.0f};
        // With one slot bought, the first frame is unlocked and the other two are locked. The
        // tints differ in one channel each, so green at 1 means unlocked and red at 1 means locked
        // in the checks below.
        GameMenu::Save()->equipSlots = 1;

        // Without in-play items: the reset happens, then the log.
        GameLogCapture log;
        GameHud_BuildItemButtons(hud);
        EXPECT_TRUE(log.Contains(HudText::kNoItems));
        EXPECT_EQ(1.0f, ve::UI::Graphic_get_color(frames[0]).g);
        EXPECT_EQ(1.0f, ve::UI::Graphic_get_color(frames[1]).r);
        EXPECT_EQ(1.0f, ve::UI::Graphic_get_color(frames[2]).r);
        EXPECT_EQ(0.0f, ve::UI::Image_get_fillAmount(fills[0]));

        auto* items = AddGame<ActiveItems>("ActiveItems");
        // Emptied so that the list holds only the items fitted below, and the index of an item is
        // the index of its button: the first goes with icon 0, the second with icon 1.
        managed::ListClearRaw(items->slots);
        auto fitted = [&](const char* key, int32_t count) {
            auto* item = static_cast<FittedItem*>(managed::ObjectNew(managed::ClassOf<FittedItem>()));
            item->key = Text(key);
            item->count = count;
            managed::ListOf<FittedItem*>(items->slots).Add(item);
            return item;
        };
        FittedItem* first = fitted("Magnet", 2);
        fitted("Shield", 0);
        // A stale number is put on the second button, whose item has a count of zero. Both the
        // text and the icon have to be cleared for it, not just left unwritten.
        GameMenu::SetText(counts[1], "9");
        GameHud_BuildItemButtons(hud);
        EXPECT_EQ("2", TextOf(counts[0]));
        EXPECT_EQ(1.0f, Alpha(icons[0]));
        EXPECT_EQ("", TextOf(counts[1]));  // cleared by the reset, kept cleared
        EXPECT_EQ(0.0f, Alpha(icons[1]));

        // The same item object is used up after the buttons were built. Refreshing has to read the
        // count again: with the count at 0, the button loses its number and its icon, as an empty
        // slot does.
        first->count = 0;
        GameHud_RefreshItemButtons(hud);
        EXPECT_EQ("", TextOf(counts[0]));
        EXPECT_EQ(0.0f, Alpha(icons[0]));
    }

    TEST_F(HudTest, EnablingFollowsTheDirectorsKind)
    {
        GameObject* panelParent = NewRectObject("ModePanelParent");
        GameObject* panel = NewRectObject("ModePanel");
        ve::Transform_SetParent(TransformOf(panel), TransformOf(panelParent));
        ve::GameObject* objectA = NewFlag("A", true);
        ve::GameObject* hidden = NewFlag("Hidden", true);
        auto configure = [&](GameHud* h) {
            h->modePanel = ve::GameObject_get_transform(Managed(panel));
            h->hudObjectA = objectA;
            h->runStartHiddenObjects = ArrayOf(std::vector<ve::GameObject*>{hidden});
        };
        struct Case
        {
            const char* director;
            bool shown;
        };
        // A timed run hides the mode panel's parent and the first object, while a plain director,
        // or none at all, shows them. The string names the component's class; the template
        // argument is only the type the test handles it as.
        for (const Case& c : {Case{"TimedRunDirector", false}, Case{"GameDirector", true}, Case{nullptr, true}})
        {
            SCOPED_TRACE(c.director != nullptr ? c.director : "no director");
            // Needed for the last case as well: the director of the case before is still in the
            // scene, and only the emptied slot makes the HUD see none.
            GameDirector::InstanceSlot() = nullptr;
            if (c.director != nullptr)
            {
                auto* director = AddGame<GameDirector>(c.director);
                ve::Behaviour_set_enabled(director, false);
            }
            // Inactive, so that the fields can be filled before the HUD is enabled; the rules
            // under test run on enabling.
            GameObject* object = NewRectObject("Hud", false);
            GameHud::InstanceSlot() = nullptr;
            auto* h = AddGame<GameHud>("GameHud", object);
            configure(h);
            // Both objects start in the opposite of the expected state, so enabling must really
            // switch them. The third object starts shown in each case and has to be hidden
            // whatever the director is.
            ve::GameObject_SetActive(Managed(panelParent), !c.shown);
            ve::GameObject_SetActive(objectA, !c.shown);
            ve::GameObject_SetActive(hidden, true);
            object->Activate();
            EXPECT_EQ(c.shown, On(Managed(panelParent)));
            EXPECT_EQ(c.shown, On(objectA));
            EXPECT_FALSE(On(hidden));
            // A destroyed object goes away with the end of the frame. The frame makes sure this
            // case's HUD is gone before the next one is enabled.
            ve::Object_Destroy(Managed(object));
            Frame(0.1f);
        }
    }

    TEST_F(HudTest, InTheMenuTheHudLoadsTheSelectedLevelAndThenAppliesTheOpacity)
    {
        AddLevel("timed", "Timed", 0);
        AddLevel("target", "Target", 1);
        GameMenu::Definitions();
        auto* first = static_cast<LevelDefinition*>(GameMenu::ListItem(GameMenu::Definitions()->levelDefs, 0));
        auto* second = static_cast<LevelDefinition*>(GameMenu::ListItem(GameMenu::Definitions()->levelDefs, 1));
        first->sceneName = Text("TimedRun");
        second->sceneName = Text("TargetRun");
        GameMenu::Save()->optionLevel3 = 0.5f;
        struct Case
        {
            const char* scene;
            const char* selected;
            std::vector<std::string> loads;
        };
        // A known selection loads that level's scene, and an unknown one falls back to the first
        // level in the list. Outside the menu nothing is loaded, because the level's scene is
        // already the active one.
        for (const Case& c : {Case{GameNames::kMenuScene, "target", {"TargetRun"}}, Case{GameNames::kMenuScene, "unknown", {"TimedRun"}},
                              Case{"TimedRun", "target", {}}})
        {
            SCOPED_TRACE(std::string(c.scene) + " " + c.selected);
            g_Hud.sceneName = c.scene;
            g_Hud.loads.clear();
            GameMenu::Save()->selectedLevel = Text(c.selected);
            // The HUD's object stays inactive until its controls root and stick images are
            // assigned, as the load and the opacity both start from enabling. The controls are
            // separate objects and not children of it.
            GameObject* object = NewRectObject("Hud", false);
            GameObject* controls = NewRectObject("Controls");
            GameObject* button = NewRectObject("Button");
            ve::Transform_SetParent(TransformOf(button), TransformOf(controls));
            auto* buttonImage = static_cast<ve::UI::Graphic*>(AddScript(button, ve::UI::ImageClass())->GetInstance());
            auto* rootImage = static_cast<ve::UI::Graphic*>(AddScript(controls, ve::UI::ImageClass())->GetInstance());
            GameHud::InstanceSlot() = nullptr;
            auto* h = AddGame<GameHud>("GameHud", object);
            h->controlsRoot = TransformOf(controls);
            h->stickBase = NewImage("Base");
            h->stickOverlay = NewImage("Overlay");
            object->Activate();
            Frame(0.1f);
            Frame(0.1f);
            EXPECT_EQ(c.loads, g_Hud.loads);
            // In these cases the opacity goes with a load: where one was made the button and the
            // stick's base take the saved 0.5, and where none was made the images keep their 1.0.
            const bool applied = !c.loads.empty();
            EXPECT_NEAR(applied ? 0.5f : 1.0f, Alpha(buttonImage), 1e-5f);
            EXPECT_NEAR(1.0f, Alpha(rootImage), 1e-5f);  // the root's own graphic keeps its alpha
            EXPECT_NEAR(applied ? 0.5f : 1.0f, Alpha(h->stickBase), 1e-5f);
            // The overlay is drawn fainter than the base: at a saved opacity of 0.5 it ends at
            // 0.15, so the two cannot share one value.
            EXPECT_NEAR(applied ? 0.15f : 1.0f, Alpha(h->stickOverlay), 1e-5f);
            ve::Object_Destroy(Managed(object));
            Frame(0.1f);
        }
    }

    TEST_F(HudTest, ALevelWithoutASceneOrWhoseSceneTheBuildLacksIsRefusedAndTheLobbyShowsAgain)
    {
        struct Case
        {
            const char* scene;
            std::vector<std::string> loads;
            const char* line;
        };
        // The two refusals come at different points. An empty scene name is turned down before any
        // load is asked for, so the list stays empty. A missing scene is found out only by the
        // load giving no operation, so its name is in the list.
        for (const Case& c : {Case{"", {}, HudText::kNoPlayableLevel}, Case{"MissingRun", {"MissingRun"}, HudText::kMissingLevelScene}})
        {
            SCOPED_TRACE(c.scene);
            // The definitions outlast a pass of the loop, so the level of the case before must go
            // first. Otherwise index 0 would still be that level, with its scene name.
            managed::ListClearRaw(static_cast<managed::ListObject*>(GameMenu::Definitions()->levelDefs));
            AddLevel("timed", "Timed", 0);
            static_cast<LevelDefinition*>(GameMenu::ListItem(GameMenu::Definitions()->levelDefs, 0))->sceneName = Text(c.scene);
            GameMenu::Save()->selectedLevel = Text("timed");
            UIScreenStack* stack = AddStack();
            Frame(0.1f);  // the stack starts on its first screen, the HUD
            ASSERT_TRUE(Open(stack, GameNames::kHudScreen));
            g_Hud.sceneName = GameNames::kMenuScene;
            g_Hud.loads.clear();
            GameHud::InstanceSlot() = nullptr;
            GameObject* object = NewRectObject("Hud", false);
            AddGame<GameHud>("GameHud", object);
            // The capture starts before the object is activated, because enabling the HUD is what
            // leads to the refusal and a line written at that moment would otherwise be missed.
            GameLogCapture log;
            object->Activate();
            Frame(0.1f);
            Frame(0.1f);
            EXPECT_EQ(c.loads, g_Hud.loads);
            EXPECT_TRUE(Open(stack, GameNames::kMenuScreen));
            EXPECT_FALSE(Open(stack, GameNames::kHudScreen));
            size_t lines = 0;
            // The lines are counted and not merely searched for. A HUD that tried again on each
            // frame would also contain the line, but more than once after the two frames above.
            for (const std::string& message : log.messages)
                lines += message.find(c.line) != std::string::npos ? 1 : 0;
            EXPECT_EQ(1u, lines);
            // The HUD and the stack are both removed before the next case adds its own, so that
            // the checks on open screens concern the new stack.
            ve::Object_Destroy(Managed(object));
            ve::Object_Destroy(ve::Component_get_gameObject(stack));
            Frame(0.1f);
        }
    }

    TEST_F(HudTest, ThePauseScreensShowStopsTheGameClockThroughThePauseControlAndItsMenuButtonLeavesThroughIt)
    {
        UIScreenStack* stack = AddStack();
        AddHud();
        auto* control = AddGame<PauseControl>("PauseControl");
        // The pause menu sits on the content object, which starts inactive. Enabling that object
        // is how a screen shows its content, so the test can trigger the pause without going
        // through any button or Escape.
        GameObject* content = NewRectObject("PauseContent", false);
        auto* menu = AddMenu<PauseMenu>("PauseMenu", content);
        Frame(0.1f);
        ASSERT_EQ(1.0f, TimeScaler_GetTimeScale(clock));
        // Whatever opened it, the screen's show (its content enabled) freezes the run.
        GameLogCapture log;
        ve::GameObject_SetActive(Managed(content), true);
        EXPECT_EQ(0.0f, TimeScaler_GetTimeScale(clock));
        EXPECT_TRUE(log.Contains("PauseControl: paused"));
        // The scale is zero at once, but the delta follows only with the clock's next update, so a
        // frame has to pass before it can be checked.
        Frame(0.1f);
        EXPECT_EQ(0.0f, TimeScaler_GetDeltaTime(clock));
        // Its menu button leaves through the pause control: the sounds stopped, the menu loaded
        // behind the loading screen and the clock running again there.
        g_Hud.loads.clear();
        PauseMenu_QuitToMenu(menu);
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_EQ(std::vector<std::string>{GameNames::kMenuScene}, g_Hud.loads);
        EXPECT_EQ(1.0f, TimeScaler_GetTimeScale(clock));
        EXPECT_TRUE(Open(stack, GameNames::kMenuScreen));
        (void)control;
    }

    TEST_F(HudTest, AnApplicationPauseOpensThePauseScreenAndQuitToMenuLoadsTheMenu)
    {
        UIScreenStack* stack = AddStack();
        AddHud();
        Frame(0.1f);
        // The same callback reports both leaving and coming back. Coming back must not open the
        // pause screen, and it is tried first, while the screen is still closed.
        GameHud_OnApplicationPause(hud, false);
        EXPECT_FALSE(Open(stack, GameNames::kPauseScreen));
        GameHud_OnApplicationPause(hud, true);
        EXPECT_TRUE(Open(stack, GameNames::kPauseScreen));
        g_Hud.loads.clear();
        GameHud_QuitToMenu(hud);
        Frame(0.1f);
        // Comparing the whole list also proves what did not happen: quitting stops the sounds but
        // makes none of the restart's calls, such as resetting the player or the track.
        EXPECT_EQ(std::vector<std::string>{"stop sounds"}, g_Hud.calls);
        EXPECT_TRUE(Open(stack, GameNames::kMenuScreen));
        EXPECT_EQ(std::vector<std::string>{GameNames::kMenuScene}, g_Hud.loads);
    }
}

namespace
{
    // ---- The game-over screen ----

    class GameOverTest : public HudTest
    {
    protected:
        void SetUp() override
        {
            HudTest::SetUp();
            AchievementTracker::InstanceSlot() = nullptr;
            stack = AddStack();
            director = AddGame<GameDirector>("GameDirector");
            ve::Behaviour_set_enabled(director, false);  // no intro: the run stands where the test puts it
            // The numbers the tests below build on: 50 run coins and 30 bonus coins make 80
            // earned. On the saved 100 the count-up therefore passes 150 after the first phase and
            // ends at 180.
            director->score = 1234;
            director->runCoins = 50;
            director->bonusCoins = 30;
            director->state = GameFlow::kStateStopped;
            director->player = AddGame<ve::MonoBehaviour>("LevelViewSpinner");
            tracker = AddGame<AchievementTracker>("AchievementTracker");
            // Badges and slots run in parallel. Slot i shows badge i, and the tests speak of
            // positions counted from 1, so position 3 is index 2 in both. The levels repeat 0 to 3
            // over the slots.
            for (int32_t i = 0; i < GameFlow::kAchievementSlotCount; ++i)
            {
                GameObject* object = NewRectObject("Badge");
                auto* badge = AddGame<AchievementBadge>("AchievementBadge", object);
                badge->rect = RectOf(object);
                tracker->slots[i]->displayRef = Managed(object);
                tracker->slots[i]->level = i % 4;
                badges.push_back(badge);
            }
            SaveData_SetCoins(GameMenu::Save(), 100);
            screen = AddGame<GameOverScreen>("GameOverScreen", NewRectObject("GameOver"));
            screen->scoreText = NewText("Score");
            screen->totalCoinsText = NewText("Total");
            screen->runCoinsText = NewText("Run");
            screen->runCoinsBar = NewImage("RunBar");
            screen->bonusBar = NewImage("BonusBar");
            // The button group starts hidden, so that finding it shown after the summary proves
            // the summary switched it on.
            screen->buttonGroup = NewFlag("Buttons", false);
            Frame(0.1f);
        }
        void TearDown() override
        {
            AchievementTracker::InstanceSlot() = nullptr;
            HudTest::TearDown();
        }

        // Takes positions counted from 1. It only sets flags and clears none, so a second call
        // adds to the first; a test that wants a new set clears the slots' flags itself.
        void Unlock(std::initializer_list<int32_t> positions)
        {
            for (int32_t position : positions)
                tracker->slots[position - 1]->runFlag = true;
        }
        // May be called again within one test, after changing the director's coins or the
        // achievements' flags. The count-up then starts anew from the balance before the run.
        void Show()
        {
            GameOverScreen_Prepare(screen);
            GameOverScreen_ShowSummary(screen);
        }
        // Frames of 0.1 s until the seconds have passed.
        void Run(float seconds)
        {
            // Rounded and not cut off, because a float quotient can land just below the whole
            // number: 2.9999 frames would become 2 and the test would stop a frame short.
            for (int i = 0; i < int(std::lround(seconds / 0.1f)); ++i)
                Frame(0.1f);
        }
        ve::GameObject* BadgeObject(int32_t position) { return ve::Component_get_gameObject(badges[size_t(position - 1)]); }
        // std::stoi throws when the text does not start with a number, so this is for use after a
        // summary has written the label.
        int32_t Total() { return std::stoi(TextOf(screen->totalCoinsText)); }

        UIScreenStack* stack = nullptr;
        GameDirector* director = nullptr;
        AchievementTracker* tracker = nullptr;
        GameOverScreen* screen = nullptr;
        std::vector<AchievementBadge*> badges;
    };

    TEST_F(GameOverTest, TheCountUpAddsTheRunCoinsThenTheBonusWhileTheBadgesPopInInOrder)
    {
        // The unlocks are given in a different order from the one in which the badges appear, so
        // the row's order must come from the screen and not from the order of unlocking.
        Unlock({3, 7, 1});
        Show();
        EXPECT_EQ("Score 1234", TextOf(screen->scoreText));
        EXPECT_TRUE(On(screen->buttonGroup));
        for (int32_t position = 1; position <= 8; ++position)
            EXPECT_FALSE(On(BadgeObject(position)));
        Run(0.5f);
        EXPECT_GT(Total(), 100);
        EXPECT_LT(Total(), 150);
        Run(0.6f);
        EXPECT_EQ(150, Total());
        EXPECT_EQ("50", TextOf(screen->runCoinsText));
        // The bars share one scale, the 80 coins earned in all. The run's 50 therefore stop at 50
        // / 80 = 0.625 and leave the rest to the bonus.
        EXPECT_NEAR(50.0f / 80.0f, ve::UI::Image_get_fillAmount(screen->runCoinsBar), 1e-5f);

        // The bonus phase: 0.4 s after the first, then 0.4 s per unlocked achievement; one badge
        // every 0.4 s in the order 1, 2, 7, 5, 6, 8, 4, 3.
        std::vector<int32_t> shownAt(9, -1);
        for (int frame = 0; frame < 25; ++frame)
        {
            Frame(0.1f);
            // Keeps only the first frame on which a badge is on: the entry starts at -1 and is not
            // written again once set. Index 0 is unused, because positions count from 1.
            for (int32_t position = 1; position <= 8; ++position)
                if (shownAt[size_t(position)] < 0 && On(BadgeObject(position)))
                    shownAt[size_t(position)] = frame;
            // Nine frames have passed, 0.9 s. Less the 0.4 s pause, that is about 0.5 s into a
            // bonus phase of 3 times 0.4 s, so the total must be somewhere between 150 and 180.
            if (frame == 8)
            {
                EXPECT_GT(Total(), 150);
                EXPECT_LT(Total(), 180);
            }
        }
        ASSERT_GE(shownAt[1], 0);
        // Four frames are 0.4 s. Badge 7 follows badge 1 directly, and badge 3 follows badge 7:
        // locked achievements in between take up no time.
        EXPECT_EQ(shownAt[1] + 4, shownAt[7]);
        EXPECT_EQ(shownAt[7] + 4, shownAt[3]);
        for (int32_t position : {2, 4, 5, 6, 8})
            EXPECT_EQ(-1, shownAt[size_t(position)]);
        // The row is centred on the badges that are shown, 170 apart: three of them stand at -170,
        // 0 and 170. The locked ones leave no gap.
        const float xs[] = {-170.0f, 0.0f, 170.0f};
        const int32_t order[] = {1, 7, 3};
        for (int i = 0; i < 3; ++i)
        {
            const ve::Vector2 at = ve::RectTransform_get_anchoredPosition(badges[size_t(order[i] - 1)]->rect);
            EXPECT_NEAR(xs[i], at.x, 1e-3f);
            EXPECT_NEAR(-77.0f, at.y, 1e-3f);
        }
        EXPECT_EQ(180, Total());
        EXPECT_EQ("80", TextOf(screen->runCoinsText));
        EXPECT_EQ(1.0f, ve::UI::Image_get_fillAmount(screen->bonusBar));
    }

    // The badges' names stand on two lines: below the badge on the row's odd places, as far above
    // it on the even ones, whichever achievements fill the row; a name keeps no place of the show
    // before.
    TEST_F(GameOverTest, EveryOtherBadgesNameStandsAboveItsBadge)
    {
        std::vector<ve::RectTransform*> names;
        for (AchievementBadge* badge : badges)
        {
            ve::UI::Text* name = NewText("Name");
            // As a child of the badge, a name has a position relative to it. That is why the
            // checks expect x at 0 and only the sign of y changing, wherever the badge itself
            // stands in the row.
            ve::Transform_SetParent(ve::Component_get_transform(name), ve::Component_get_transform(badge));
            names.push_back(ve::UI::Graphic_get_rectTransform(name));
            ve::RectTransform_set_anchoredPosition(names.back(), ve::Vector2{0.0f, -52.0f});
        }
        const struct
        {
            std::vector<int32_t> unlocked;  // in the row's order
        } rows[] = {{{1, 2, 7, 5, 6, 8, 4, 3}}, {{2, 4}}};
        for (const auto& row : rows)
        {
            // Unlock only adds, so the eight flags of the first row must be cleared before the
            // second row of two.
            for (AchievementSlot* slot : tracker->slots)
                slot->runFlag = false;
            for (int32_t position : row.unlocked)
                Unlock({position});
            Show();
            // Long enough for the whole show: 1.1 s for the coins, the 0.4 s pause, 0.4 s per
            // badge and 0.5 s to spare. For eight badges that is 5.2 s.
            Run(1.1f + 0.4f + 0.4f * float(row.unlocked.size()) + 0.5f);
            for (size_t place = 0; place < row.unlocked.size(); ++place)
            {
                ASSERT_TRUE(On(BadgeObject(row.unlocked[place]))) << "place " << place + 1;
                const ve::Vector2 at = ve::RectTransform_get_anchoredPosition(names[size_t(row.unlocked[place] - 1)]);
                // Places count from 0 here, so an even index is an odd place and its name stands
                // below. Badge 2 is second in the first row and first in the second, and badge 4
                // goes from seventh to second. Both must change sides, which a position kept from
                // the show before would prevent.
                EXPECT_NEAR(place % 2 == 0 ? -52.0f : 52.0f, at.y, 1e-3f) << row.unlocked.size() << " badges, place " << place + 1;
                EXPECT_NEAR(0.0f, at.x, 1e-3f);
            }
        }
    }

    TEST_F(GameOverTest, ABonusWithoutUnlocksEndsInOneFrameAndNoBonusStopsAfterTheCoins)
    {
        Show();
        Run(1.1f);
        ASSERT_EQ(150, Total());
        Run(0.4f);  // the fixed pause
        // Without unlocks the bonus phase has a length of zero. It still has to credit the whole
        // bonus and fill its bar, so 150 becomes 180 within these two frames.
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_EQ(180, Total());
        EXPECT_EQ(1.0f, ve::UI::Image_get_fillAmount(screen->bonusBar));

        // With no bonus the run's 50 coins are all there is: the run bar fills completely, 50 of
        // 50, the bonus bar stays empty, and the total rests at 150 however long the show runs.
        director->bonusCoins = 0;
        Show();
        Run(3.0f);
        EXPECT_EQ(150, Total());
        EXPECT_EQ("50", TextOf(screen->runCoinsText));
        EXPECT_EQ(0.0f, ve::UI::Image_get_fillAmount(screen->bonusBar));
        EXPECT_EQ(1.0f, ve::UI::Image_get_fillAmount(screen->runCoinsBar));
    }

    TEST_F(GameOverTest, TheOfferIsTypedWhenTheNextCharacterBecomesAffordable)
    {
        for (auto [key, price] : {std::pair{"Runner", 200}, std::pair{"Scout", 500}, std::pair{"Heavy", 900}})
        {
            CharacterDefinition* definition = NewCharacterDefinition(Text(key));
            definition->price = price;
            GameData::ListAdd(GameMenu::Definitions()->characterDefs, definition);
        }
        screen->offerText = NewText("Offer");
        struct Case
        {
            const char* label;
            std::vector<const char*> owned;
            int32_t balance;
            const char* message;
            const char* logged;  // the log line's start
            bool typed;
        };
        // The run's 80 coins are added to each balance. 100 + 80 = 180 is short of Runner's 200,
        // while 420 + 80 = 500 is exactly Scout's price and counts as reached. With Heavy owned
        // there is no next character: Scout, skipped in between, is not offered even though 5000
        // would pay for it.
        const Case cases[] = {
            {"nothing owned: the first is offered", {}, 100, nullptr, GameOverText::kOfferShort, false},
            {"the last owned, with a gap", {"Runner", "Heavy"}, 5000, nullptr, GameOverText::kNoNextCharacter, false},
            {"exactly the price", {"Runner"}, 420, nullptr, GameOverText::kOfferReached, true},
            {"an empty message", {"Runner"}, 420, "", GameOverText::kOfferReached, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.label);
            managed::ListClearRaw(static_cast<managed::ListObject*>(SaveData_GetCharacters(GameMenu::Save())));
            for (const char* key : c.owned)
                GameData::ListAdd(SaveData_GetCharacters(GameMenu::Save()), NewCharacterRecord(Text(key)));
            SaveData_SetCoins(GameMenu::Save(), c.balance);
            screen->offerMessage = Text(c.message != nullptr ? c.message : GameOverText::kOfferMessage);
            // Old text on a hidden label makes both outcomes visible: without an offer the text
            // must be cleared, and with one the label must be switched on as well.
            GameMenu::SetText(screen->offerText, "old");
            ve::GameObject_SetActive(ve::Component_get_gameObject(screen->offerText), false);
            GameLogCapture log;
            GameOverScreen_CheckNextCharacter(screen);
            EXPECT_TRUE(log.Contains(c.logged));
            if (std::string(c.label) == "nothing owned: the first is offered")
                EXPECT_TRUE(log.Contains(" character Runner price 200"));
            if (!c.typed)
            {
                EXPECT_EQ("", TextOf(screen->offerText));
                continue;
            }
            const std::string message = GameMenu::ToStd(screen->offerMessage);
            EXPECT_TRUE(On(ve::Component_get_gameObject(screen->offerText)));
            if (message.empty())
            {
                // An empty message still counts as an offer reached: the label is shown with
                // nothing in it, and there is nothing to type.
                EXPECT_EQ("", TextOf(screen->offerText));
                continue;
            }
            // Two seconds of typing, each character waiting for its frame (frames of 0.01 s).
            for (int i = 0; i < 100; ++i)
                Frame(0.01f);
            // One second into the typing the text must be a true beginning of the message: shorter
            // than the whole, not empty, and equal to its first characters.
            const std::string half = TextOf(screen->offerText);
            EXPECT_LT(half.size(), message.size());
            EXPECT_GT(half.size(), 0u);
            EXPECT_EQ(message.substr(0, half.size()), half);
            // With these 160 frames 2.6 s have passed. The time over two seconds is for characters
            // that wait for the next frame instead of appearing at their exact moment.
            for (int i = 0; i < 160; ++i)
                Frame(0.01f);
            EXPECT_EQ(message, TextOf(screen->offerText));
        }
    }

    TEST_F(GameOverTest, RestartFinishesTheRunAndStartsANewOneInPlace)
    {
        AddGame<AnalyticsFacade>("AnalyticsFacade");
        for (bool track : {true, false})
        {
            SCOPED_TRACE(track ? "with a track manager" : "without one");
            g_Hud.trackManager = track;
            g_Hud.calls.clear();
            // Each pass makes the run look used, with distance, progress and a stopped clock, so
            // that the zeros and the running clock checked afterwards can only come from the
            // restart.
            director->gameFinished = false;
            director->distance = 300.0f;
            director->progress = 0.6f;
            director->difficultyOffset = 2.0f;  // the character's bonus
            g_Hud.difficultyAtTrackReset = -1.0f;
            SetScale(0.0f);
            UIScreenStack_OpenScreen(stack, Text(GameNames::kDefeatScreen));
            Frame(0.1f);
            const int32_t coins = SaveData_GetCoins(GameMenu::Save());
            GameLogCapture log;
            GameOverScreen_Restart(screen);
            EXPECT_TRUE(log.Contains(std::string(GameFlow::kGameStartParameter)));
            EXPECT_TRUE(log.Contains(GameOverText::kRestartValue));
            EXPECT_EQ(coins + 80, SaveData_GetCoins(GameMenu::Save()));  // credited by the director's finish
            // The order is the rule being tested: old objects are removed and the player is reset
            // before the pool is emptied, and the track comes last. Without a track manager the
            // spawner is cleared in its place.
            const std::vector<std::string> expected = {"refresh controls", "remove kind 0", "remove kind 1", "remove kind 2", "reset player",
                                                       "hide items", "despawn all", track ? "reset track" : "clear spawner"};
            // Guards the next line, which copies that many entries and would run past the end of a
            // shorter list. Only the beginning is compared, so calls made after these are allowed.
            ASSERT_LE(expected.size(), g_Hud.calls.size());
            EXPECT_EQ(expected, std::vector<std::string>(g_Hud.calls.begin(), g_Hud.calls.begin() + long(expected.size())));
            EXPECT_EQ(0.0f, director->distance);
            EXPECT_EQ(0.0f, director->progress);
            EXPECT_EQ(2.0f, director->difficultyOffset) << "the character's bonus stays";
            // The reset double read the difficulty while the new track was being chosen. The value
            // 2 is the character's bonus alone, so progress must already have been zeroed by then;
            // the 0.6 of the old run may not count.
            if (track)
                EXPECT_EQ(2.0f, g_Hud.difficultyAtTrackReset) << "the new run's difficulty, not the last one's";
            EXPECT_EQ(GameFlow::kStatePlaying, director->state);
            EXPECT_EQ(0, director->runCoins);
            EXPECT_EQ(1.0f, TimeScaler_GetTimeScale(clock));
            Frame(0.1f);
            EXPECT_TRUE(Open(stack, GameNames::kHudScreen));
            // The restart has emptied the run's coins. They are put back so that the second pass
            // again has 80 to credit.
            director->runCoins = 50;
            director->bonusCoins = 30;
        }
    }

    TEST_F(GameOverTest, TheMenuButtonFinishesTheRunOnceAndReturnsToTheLobby)
    {
        SetScale(0.0f);
        UIScreenStack_OpenScreen(stack, Text(GameNames::kDefeatScreen));
        Frame(0.1f);
        g_Hud.calls.clear();
        GameOverScreen_QuitToMenu(screen);
        // The balance is checked before any frame has run: 100 + 80 is written by the press itself
        // and does not wait for the menu to load.
        EXPECT_EQ(180, SaveData_GetCoins(GameMenu::Save()));
        EXPECT_EQ(std::vector<std::string>{"stop sounds"}, g_Hud.calls);
        EXPECT_TRUE(Open(stack, GameNames::kLoadingScreen));
        EXPECT_EQ(std::vector<std::string>{GameNames::kMenuScene}, g_Hud.loads);
        Frame(0.1f);
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_FALSE(Open(stack, GameNames::kLoadingScreen));
        EXPECT_TRUE(Open(stack, GameNames::kMenuScreen));
        EXPECT_EQ(1.0f, TimeScaler_GetTimeScale(clock));
        // A second press credits nothing more.
        GameOverScreen_QuitToMenu(screen);
        EXPECT_EQ(180, SaveData_GetCoins(GameMenu::Save()));
    }

    // The same summary after the player went down (the run still to be written) and after a mode's
    // level end (the run written before the result screen opened): it counts the 80 the run earned
    // onto the 100 saved before it, its offer check sees that balance, and its buttons leave the
    // run written once with the 180 the summary showed.
    TEST_F(GameOverTest, TheSummaryCountsTheRunOntoTheBalanceBeforeItAndItsButtonsWriteTheRunOnce)
    {
        CharacterDefinition* character = NewCharacterDefinition(Text("Runner"));
        character->price = 500;
        GameData::ListAdd(GameMenu::Definitions()->characterDefs, character);
        screen->offerText = NewText("Offer");
        for (bool finishedAtTheLevelsEnd : {false, true})
        {
            for (bool restart : {false, true})
            {
                SCOPED_TRACE(std::string(finishedAtTheLevelsEnd ? "finished at the level's end" : "player down") +
                             (restart ? ", restart" : ", menu"));
                // Balance, coins and state are all put back for each of the four combinations,
                // because the one before has credited its run and may have started a new one.
                SaveData_SetCoins(GameMenu::Save(), 100);
                director->gameFinished = false;
                director->runCoins = 50;
                director->bonusCoins = 30;
                director->state = GameFlow::kStateStopped;
                SetScale(0.0f);
                GameLogCapture log;
                if (finishedAtTheLevelsEnd)
                {
                    // Writes the run before the summary opens, so the saved balance is already
                    // 180. The summary must still count from 100: starting from the saved balance
                    // would show the 80 coins twice and end at 260.
                    director->FinishGame();
                    ASSERT_EQ(180, SaveData_GetCoins(GameMenu::Save()));
                }
                UIScreenStack_OpenScreen(stack, Text(finishedAtTheLevelsEnd ? GameNames::kResultScreen : GameNames::kDefeatScreen));
                Show();
                EXPECT_TRUE(log.Contains(std::string("balance 100") + GameOverText::kOfferEarned + "80")) << "the offer's check";
                // No achievement is unlocked here, so 2 s cover the 1.1 s of coins, the 0.4 s
                // pause and the bonus phase, which has no length.
                Run(2.0f);
                EXPECT_EQ(180, Total());
                EXPECT_EQ("80", TextOf(screen->runCoinsText));
                if (restart)
                    GameOverScreen_Restart(screen);
                else
                    GameOverScreen_QuitToMenu(screen);
                EXPECT_EQ(180, SaveData_GetCoins(GameMenu::Save()));
                // Exactly one finish over the whole pass, whichever side made it: the level's end,
                // or the button when the player went down. None would lose the coins, and a second
                // could credit them again.
                EXPECT_EQ(1, std::count_if(log.messages.begin(), log.messages.end(),
                                           [](const std::string& line) { return line.find("GameDirector: FinishGame done") != std::string::npos; }));
                EXPECT_FALSE(log.Contains("already written"));
                // Lets the menu load or the new run settle, so that nothing begun by this button
                // reaches into the next combination.
                Run(0.3f);
            }
        }
    }

    TEST_F(GameOverTest, EscapeActsAsTheMenuButtonOnlyAfterTheTutorial)
    {
        static bool s_Finished = false;
        static ve::MonoBehaviour* s_Tutorial = nullptr;
        s_Tutorial = AddGame<ve::MonoBehaviour>("LevelViewSpinner");
        // Set again although the static starts as false: a static keeps its value if the test is
        // repeated in the same process, and the second run would then begin with the tutorial
        // finished.
        s_Finished = false;
        GameServices services = GetGameServices();
        services.findTutorialDirector = [] { return s_Tutorial; };
        services.getTutorialDirectorFinished = [] { return s_Finished; };
        InstallGameServices(services);
        keysDown.insert(GameMenu::kEscapeKey);
        Frame(0.1f);
        // While the tutorial is unfinished the press must do nothing at all: no load is asked for,
        // and the saved coins stay at 100.
        EXPECT_TRUE(g_Hud.loads.empty());
        EXPECT_EQ(100, SaveData_GetCoins(GameMenu::Save()));
        s_Finished = true;
        keysDown.insert(GameMenu::kEscapeKey);
        Frame(0.1f);
        // The same key now does both parts of the menu button's work: it asks for the menu scene
        // and credits the run, 100 + 80.
        EXPECT_EQ(std::vector<std::string>{GameNames::kMenuScene}, g_Hud.loads);
        EXPECT_EQ(180, SaveData_GetCoins(GameMenu::Save()));
    }

    // The touch controls through the service record: each part by its index and all of them in
    // that order, the player widgets the binding step binds in theirs, the hint and the panels;
    // without the component, or for a part it lacks or an index past the seven, nothing.
    TEST_F(HudTest, TheControlsServeTheirPartsTheBoundWidgetsTheHintAndThePanels)
    {
        HudControls::InstanceSlot() = nullptr;
        HudPlayerWidgets::InstanceSlot() = nullptr;
        GameServices services = GetGameServices();
        // Only the control members are filled in, on a copy of the current record. The checks go
        // through the installed record, the way other libraries would call it.
        FillHudControlServices(services);
        InstallGameServices(services);
        const GameServices& record = GetGameServices();
        EXPECT_EQ(nullptr, record.getGameHudInputPart(kHudPrimaryButton));
        EXPECT_EQ(nullptr, record.getGameHudInputParts());
        EXPECT_EQ(nullptr, record.getGameHudBoundParts());
        EXPECT_EQ(nullptr, record.getGameHudHint());
        EXPECT_EQ(nullptr, record.getGameHudPanels());

        auto* controls = AddGame<HudControls>("HudControls");
        // The fields are listed in the order of the part indices, so slots[i] is the field that
        // index i must serve. Changing this order without the indices would pair parts with the
        // wrong controls.
        ve::GameObject** slots[] = {&controls->primaryButton, &controls->secondaryButton, &controls->tertiaryButton, &controls->stickKnob,
                                    &controls->stickBase,     &controls->stickInner,      &controls->floatingArea};
        std::vector<ve::GameObject*> parts;
        for (int32_t i = 0; i < 7; ++i)
        {
            // The floating area is left out: the HUD has none.
            parts.push_back(i == kHudFloatingArea ? nullptr : Managed(NewRectObject(("Part" + std::to_string(i)).c_str())));
            *slots[i] = parts.back();
        }
        controls->hint = Managed(NewRectObject("Hint"));
        controls->panels = ArrayOf(std::vector<ve::Component*>{ve::GameObject_get_transform(controls->hint)});
        auto* widgets = AddGame<HudPlayerWidgets>("HudPlayerWidgets");
        widgets->healthBar = Managed(NewRectObject("Health"));

        managed::Array* all = record.getGameHudInputParts();
        ASSERT_NE(nullptr, all);
        ASSERT_EQ(7u, managed::ArrayGetLength(all));
        for (int32_t i = 0; i < 7; ++i)
        {
            // The single getter and the array must agree for each index. For the floating area
            // both give null: a part the HUD lacks keeps its place in the array, so later indices
            // do not shift.
            EXPECT_EQ(parts[size_t(i)], record.getGameHudInputPart(i)) << i;
            EXPECT_EQ(static_cast<managed::Object*>(parts[size_t(i)]), all->Elements<managed::Object*>()[i]) << i;
        }
        // The valid indices are 0 to 6, so these are the nearest ones outside on either side.
        for (int32_t outside : {-1, 7})
            EXPECT_EQ(nullptr, record.getGameHudInputPart(outside)) << outside;
        managed::Array* bound = record.getGameHudBoundParts();
        ASSERT_NE(nullptr, bound);
        // The array reaches up to the last index, kHudContinueObject, whatever is assigned. Only
        // the health bar is set here, so it is found at its own index and the heat bar's place
        // holds null.
        ASSERT_EQ(size_t(kHudContinueObject + 1), managed::ArrayGetLength(bound));
        EXPECT_EQ(static_cast<managed::Object*>(widgets->healthBar), bound->Elements<managed::Object*>()[kHudHealthBar]);
        EXPECT_EQ(nullptr, bound->Elements<managed::Object*>()[kHudHeatBar]);
        EXPECT_EQ(controls->hint, record.getGameHudHint());
        // The very array assigned to the component is expected, not a copy with the same contents.
        EXPECT_EQ(controls->panels, record.getGameHudPanels());

        // A destroyed part is no part.
        ve::Object_DestroyImmediate(parts[kHudStickKnob]);
        // The component's field still holds a non-null pointer to the destroyed object, so the
        // getter has to ask whether the object is alive and not just whether the field is set.
        EXPECT_EQ(nullptr, record.getGameHudInputPart(kHudStickKnob));
        // HudTest's own SetUp and TearDown do not touch these two slots, so this test empties them
        // itself, both before and after use.
        HudControls::InstanceSlot() = nullptr;
        HudPlayerWidgets::InstanceSlot() = nullptr;
    }
}
