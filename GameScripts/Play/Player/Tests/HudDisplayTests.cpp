// The HUD binder and the player's status display: binding one frame after the start, the charge
// segments, the frozen bars while the clock stands, the smoothed heat, the counts, the weapon icons
// and the continue counter, with the HUD's widgets answered by the tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Flow/RunModes.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/PlayerHudBinder.h"
#include "GameScripts/Play/Player/PlayerSkin.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Player/Tests/PlayerTestSupport.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // The HUD double: its player widgets by index, its charge segments and its action buttons.
    struct HudDouble
    {
        ve::MonoBehaviour* hud = nullptr;
        std::vector<ve::GameObject*> widgets;
        managed::Array* segments = nullptr;
        ve::GameObject* secondaryButton = nullptr;
        ve::GameObject* tertiaryButton = nullptr;
    };
    // Global because the service callbacks installed in SetUp capture nothing and can reach the
    // double only this way. SetUp and TearDown both reset it, so no pointer into one test's
    // objects is left for the next.
    HudDouble g_HudDouble;

    std::string HudStd(managed::String* text)
    {
        // A null string reads as empty text. The converted buffer belongs to the caller and is
        // copied into the result before it is freed.
        if (text == nullptr)
            return "";
        char* utf8 = managed::StringToUtf8(text);
        std::string result(utf8 != nullptr ? utf8 : "");
        managed::FreeText(utf8);
        return result;
    }

    class HudDisplayTest : public PlayerPlayTest
    {
    protected:
        void SetUp() override
        {
            PlayerPlayTest::SetUp();
            // Some tests check for log lines through GameLogCapture, so logging has to be on
            // before they run.
            LogTool::enabled = true;
            g_HudDouble = HudDouble{};
            g_HudDouble.hud = AddGame<AmmoLoader>("AmmoLoader", NewGameObject("Hud"));
            // Widgets are pushed in the order of their ids, because the callback below and the
            // helpers Image and Label use the id itself as the index into the vector. A gap or a
            // different order here would hand the binder the wrong widget.
            for (int32_t widget = kHudHealthBar; widget <= kHudContinueObject; ++widget)
            {
                const bool text = widget == kHudCoinsLabel || widget == kHudScoreLabel || widget == kHudReadyCountLabel ||
                                  widget == kHudReserveCountLabel || widget == kHudContinueLabel;
                // The continue object is a panel that is only shown or hidden, so it carries
                // neither a text nor an image.
                if (widget == kHudContinueObject)
                    g_HudDouble.widgets.push_back(Plain("Continue"));
                else
                    g_HudDouble.widgets.push_back(ve::Component_get_gameObject(static_cast<ve::Component*>(AddScript(NewGameObject("Widget"), text ? ve::UI::TextClass() : ve::UI::ImageClass())->GetInstance())));
            }
            g_HudDouble.segments = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), 4);
            for (size_t i = 0; i < 4; ++i)
                managed::ArraySetRef(g_HudDouble.segments, i, Plain("Segment"));
            for (ve::GameObject** button : {&g_HudDouble.secondaryButton, &g_HudDouble.tertiaryButton})
                *button = ve::Component_get_gameObject(static_cast<ve::Component*>(AddScript(NewGameObject("Button"), ve::UI::ImageClass())->GetInstance()));
            // Starts from the services already installed and replaces just the HUD entries, which
            // keeps the rest of the base set-up working.
            GameServices services = GetGameServices();
            services.getGameHud = []() { return g_HudDouble.hud; };
            services.getGameHudPlayerWidget = [](int32_t widget) -> ve::GameObject* {
                // An id outside the vector gives null instead of reading past its end.
                return widget >= 0 && size_t(widget) < g_HudDouble.widgets.size() ? g_HudDouble.widgets[size_t(widget)] : nullptr;
            };
            services.getGameHudChargeSegments = []() { return g_HudDouble.segments; };
            services.getGameHudInputPart = [](int32_t part) -> ve::GameObject* {
                return part == kHudSecondaryButton ? g_HudDouble.secondaryButton : (part == kHudTertiaryButton ? g_HudDouble.tertiaryButton : nullptr);
            };
            InstallGameServices(services);
        }

        void TearDown() override
        {
            g_HudDouble = HudDouble{};
            PlayerPlayTest::TearDown();
        }

        // A managed game object that carries no widget.
        ve::GameObject* Plain(const char* name) { return ve::Component_get_gameObject(AddGame<AmmoLoader>("AmmoLoader", NewGameObject(name))); }

        ve::UI::ImageGraphic* Image(int32_t widget) { return ve::GameObject_GetComponent<ve::UI::ImageGraphic>(g_HudDouble.widgets[size_t(widget)]); }
        ve::UI::Text* Label(int32_t widget) { return ve::GameObject_GetComponent<ve::UI::Text>(g_HudDouble.widgets[size_t(widget)]); }
        float Fill(int32_t widget) { return ve::UI::Image_get_fillAmount(Image(widget)); }
        std::string Shown(int32_t widget) { return HudStd(ve::UI::Text_get_text(Label(widget))); }
        static bool Active(ve::GameObject* object) { return ve::GameObject_get_activeSelf(object); }
        static bool Segment(size_t i) { return Active(static_cast<ve::GameObject*>(managed::ArrayGetRef(g_HudDouble.segments, i))); }

        // A player (its set-up has run) with a weapon of one automatic main gun (the gauge's); a director.
        void NewRun()
        {
            Clock();
            player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
            weapon = NewWeapon();
            ve::Transform_SetParent(ve::Component_get_transform(weapon), ve::Component_get_transform(player));
            // This frame runs the player's set-up, which derives its charge and health; the tests
            // then change those derived values.
            Step(0.0f);
            player->weapon = weapon;
            mainGun = AddGun(weapon, 0, true);
            // With a capacity of 10, a heat of 10 stands for a full gauge, which makes the
            // expected fill 1.
            mainGun->heatCapacity = 10.0f;
            director = NewDirector();
            Step(0.0f);
            // Stops the routines the director started in its first frame, so they cannot change
            // the run's state in the middle of a test.
            ve::MonoBehaviour_StopAllCoroutines(director);
            director->player = player;
        }

        void Frames(int count, float delta)
        {
            for (int i = 0; i < count; ++i)
                Step(delta);
        }

        PlayerController* player = nullptr;
        Weapon* weapon = nullptr;
        WeaponGun* mainGun = nullptr;
        GameDirector* director = nullptr;
    };

    TEST_F(HudDisplayTest, ChargeSegmentsShowFromTheFractionUp)
    {
        struct Case
        {
            float fraction;
            bool shown[4];
        };
        // The cut lies at fraction x 4 rounded down: 0.6 x 4 = 2.4 gives 2, so segments 2 and 3
        // show, just as for 0.5. The order matters too: 1.0 hides what 0.5 left showing and 0.0
        // brings it back, so both directions of the switch are exercised.
        for (const Case& c : {Case{0.5f, {false, false, true, true}}, Case{1.0f, {false, false, false, false}}, Case{0.0f, {true, true, true, true}},
                              Case{0.6f, {false, false, true, true}}})
        {
            PlayerHudBinder_UpdateChargeSegments(c.fraction);
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ(c.shown[i], Segment(i)) << c.fraction << " segment " << i;
        }
        // Without a HUD the segments stay as they are.
        g_HudDouble.hud = nullptr;
        PlayerHudBinder_UpdateChargeSegments(1.0f);
        // The 0.6 case left segment 3 showing and a fraction of 1.0 would hide it, so finding it
        // active proves that the call changed nothing.
        EXPECT_TRUE(Segment(3));
    }

    TEST_F(HudDisplayTest, TheBinderBindsAfterOneFrameAndFollowsTheRun)
    {
        NewRun();
        auto* binder = AddGame<PlayerHudBinder>("PlayerHudBinder", NewGameObject("Binder"));
        // The binder is given no player directly. Its place below the player lets it find one; the
        // binder in the next test has no such parent and gives up.
        ve::Transform_SetParent(ve::Component_get_transform(binder), ve::Component_get_transform(player));
        Step(0.0f);
        EXPECT_TRUE(binder->bound);
        EXPECT_EQ(player, binder->player);
        EXPECT_EQ(Image(kHudChargeBar), binder->chargeBar);
        EXPECT_EQ(Label(kHudScoreLabel), binder->scoreText);

        director->score = 120;
        director->runCoins = 7;
        // Half the charge puts the segment cut at 0.5 x 4 = 2, so segment 1 is hidden and segment
        // 2 shown, while the bar itself fills to 0.5.
        player->stats->charge = player->stats->maxCharge / 2;
        PlayerStats_SetHealth(player->stats, player->stats->maxHealth / 4.0f);
        mainGun->heat = 10.0f;
        Step(0.1f);
        EXPECT_EQ("120", Shown(kHudScoreLabel));
        EXPECT_EQ("7", Shown(kHudCoinsLabel));
        EXPECT_FLOAT_EQ(0.25f, Fill(kHudHealthBar));
        EXPECT_FLOAT_EQ(0.5f, Fill(kHudChargeBar));
        EXPECT_FALSE(Segment(1));
        EXPECT_TRUE(Segment(2));
        // The heat bar closes half the gap per frame at 5 x 0.1.
        EXPECT_NEAR(0.5f, Fill(kHudHeatBar), 1e-5f);
        Step(0.1f);
        // Half of the remaining gap closes again: 0.5 + (1 - 0.5) x 0.5 = 0.75.
        EXPECT_NEAR(0.75f, Fill(kHudHeatBar), 1e-5f);

        // With the game clock stopped the figures and the heat stay; an empty charge empties its
        // bar, and a runner revived under the countdown (its stats full again) shows full bars.
        Clock()->timeScale = 0.0f;
        director->score = 500;
        player->stats->charge = 0;
        // If the smoothing still ran with the clock stopped, this would pull the bar from 0.75
        // down to 0.375 in the next frame.
        mainGun->heat = 0.0f;
        Step(0.1f);
        EXPECT_EQ("120", Shown(kHudScoreLabel));
        EXPECT_EQ(0.0f, Fill(kHudChargeBar));
        EXPECT_NEAR(0.75f, Fill(kHudHeatBar), 1e-5f);
        PlayerStats_SetHealth(player->stats, player->stats->maxHealth);
        player->stats->charge = player->stats->maxCharge;
        Step(0.1f);
        EXPECT_FLOAT_EQ(1.0f, Fill(kHudHealthBar));
        EXPECT_FLOAT_EQ(1.0f, Fill(kHudChargeBar));
        // The director has held 500 since the clock stopped, yet the label keeps the last figure
        // written while it ran.
        EXPECT_EQ("120", Shown(kHudScoreLabel));
    }

    TEST_F(HudDisplayTest, ABinderWithoutAPlayerLogsAndRemovesItself)
    {
        Clock();
        GameLogCapture log;
        auto* binder = AddGame<PlayerHudBinder>("PlayerHudBinder", NewGameObject("Lonely"));
        // Fetched before the frames run, because the binder is destroyed in them and can no longer
        // be asked for its object afterwards.
        ve::GameObject* object = ve::Component_get_gameObject(binder);
        Step(0.0f);
        Step(0.0f);
        EXPECT_TRUE(log.Contains(std::string(GamePlayer::kBinderNoPlayerText) + "Lonely"));
        EXPECT_EQ(nullptr, ve::GameObject_GetComponent<PlayerHudBinder>(object));
    }

    TEST_F(HudDisplayTest, TheStatusDisplayShowsCountsIconsAndContinues)
    {
        NewRun();
        // A skin without a glow renderer: it binds all the same.
        auto* skin = AddGame<PlayerSkin>("PlayerSkin", NewGameObject("Skin"));
        ve::Transform_SetParent(ve::Component_get_transform(skin), ve::Component_get_transform(player));
        // With the shared reserve off, the icon and the count follow the secondary gun's own
        // rounds. The gun starts empty, and its maximum of 5 leaves room for the 3 rounds set
        // later.
        weapon->sharedReserve = false;
        WeaponGun* secondary = AddGun(weapon, 1);
        secondary->maxRounds = 5;
        WeaponGun_SetRounds(secondary, 0);
        Step(0.0f);
        EXPECT_TRUE(skin->bound);
        EXPECT_EQ(player, skin->player);
        ve::UI::ImageGraphic* gunIcon = ve::GameObject_GetComponent<ve::UI::ImageGraphic>(g_HudDouble.secondaryButton);
        EXPECT_EQ(gunIcon, skin->gunIcon);
        // An assertion that stops the test, since the checks below read this label and would say
        // little if the skin had bound another one.
        ASSERT_EQ(Label(kHudReadyCountLabel), skin->readyCountText);

        // Own magazines: gun 0 at level 0 hides the gun icon; with rounds it shows with their count.
        Step(0.1f);
        EXPECT_FALSE(Active(g_HudDouble.secondaryButton));
        EXPECT_EQ("0", Shown(kHudReadyCountLabel));
        WeaponGun_SetRounds(secondary, 3);
        Step(0.1f);
        EXPECT_TRUE(Active(g_HudDouble.secondaryButton));
        EXPECT_EQ("3", Shown(kHudReadyCountLabel));
        // A shared reserve that is empty hides it.
        weapon->sharedReserve = true;
        Step(0.1f);
        EXPECT_FALSE(Active(g_HudDouble.secondaryButton));
        // No special gun: the reserve count is 0 and its icon hidden.
        EXPECT_EQ("0", Shown(kHudReserveCountLabel));
        EXPECT_FALSE(Active(g_HudDouble.tertiaryButton));

        // Continues: shown with their count while any are left.
        director->livesLeft = 2;
        Step(0.1f);
        EXPECT_TRUE(Active(g_HudDouble.widgets[kHudContinueObject]));
        // Looks for the digit alone, so the label may have other text around the count.
        EXPECT_NE(std::string::npos, Shown(kHudContinueLabel).find('2'));
        director->livesLeft = 0;
        Step(0.1f);
        EXPECT_FALSE(Active(g_HudDouble.widgets[kHudContinueObject]));
    }

    TEST_F(HudDisplayTest, TheSpecialModesCounterReplacesTheReserveCount)
    {
        Clock();
        player = AddGame<PlayerController>("PlayerController", NewGameObject("Player"));
        weapon = NewWeapon();
        Step(0.0f);
        player->weapon = weapon;
        // The target run's director takes the place of the ordinary one here, and its mode and
        // shotsLeft drive the display instead of a special gun.
        auto* target = AddGame<TargetRunDirector>("TargetRunDirector");
        Step(0.0f);
        ve::MonoBehaviour_StopAllCoroutines(target);
        target->player = player;
        target->mode = 1;
        target->shotsLeft = 4;
        auto* skin = AddGame<PlayerSkin>("PlayerSkin", NewGameObject("Skin"));
        // This skin is not placed below the player, so the player is assigned by hand.
        skin->player = player;
        Step(0.0f);
        // The figures are refreshed only while the game clock runs, so its scale is set before the
        // frame that is checked.
        Clock()->timeScale = 1.0f;
        Step(0.1f);
        EXPECT_EQ("4", Shown(kHudReserveCountLabel));
        EXPECT_TRUE(Active(g_HudDouble.tertiaryButton));
        target->shotsLeft = 0;
        Step(0.1f);
        EXPECT_FALSE(Active(g_HudDouble.tertiaryButton));
        EXPECT_EQ("4", Shown(kHudReserveCountLabel)) << "an empty counter leaves the text";
    }

    TEST_F(HudDisplayTest, TheWeaponIconsAreSetAfterOneFrameAndAgainAfterFour)
    {
        NewRun();
        (void)AddGun(weapon, 1);
        auto* skin = AddGame<PlayerSkin>("PlayerSkin", NewGameObject("Skin"));
        ve::Transform_SetParent(ve::Component_get_transform(skin), ve::Component_get_transform(player));
        ve::UI::ImageGraphic* gunIcon = ve::GameObject_GetComponent<ve::UI::ImageGraphic>(g_HudDouble.secondaryButton);
        // Assigned by hand so that the icon is there from the start and not only once the skin has
        // bound its widgets.
        skin->gunIcon = gunIcon;
        // The icon routine sets the icons after the first frame and shows them (with its log line)
        // three frames later.
        GameLogCapture log;
        // Three frames pass with no line in the log, and the fourth writes it. Adding or dropping
        // a frame here would move the check off the boundary it tests.
        Step(0.0f);
        Step(0.0f);
        Step(0.0f);
        EXPECT_FALSE(log.Contains("PlayerSkin: gun icon")) << "the first setting logs nothing";
        Step(0.0f);
        EXPECT_TRUE(log.Contains("PlayerSkin: gun icon")) << "the fourth frame runs ShowWeaponIcons";
    }
}
