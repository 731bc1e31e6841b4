// The achievement banner's queue and slide, the badge's marks and pop-in, and the category header's
// two looks, on real game objects stepped with a set engine delta.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/UI/Achievements/AchievementPopup.h"
#include "GameScripts/UI/Achievements/AchievementScreen.h"
#include "GameScripts/UI/Screens/NamedSprite.h"
#include "GameScripts/UI/Tests/ScreensTestSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;

namespace
{
    // Builds banners and badges on inactive objects, so every reference can be wired before the
    // scripts first run. The tests then step the frames themselves.
    class AchievementPopupTest : public ScreensTest
    {
    protected:
        // The banner on an active root (registered by its Awake), started: the panel hidden.
        AchievementPopup* NewPopup()
        {
            // Inactive until all fields are set; the Activate call below is what lets Awake run.
            ve::GameObject* root = NewUIObject("PopupRoot", nullptr, false);
            auto* popup = AddGameScript<AchievementPopup>("AchievementPopup", root);
            ve::GameObject* panel = NewUIObject("Banner", root);
            popup->panel = static_cast<ve::RectTransform*>(ve::GameObject_get_transform(panel));
            // The 55 is the resting height the banner must come back to, and the odd 12 shows up
            // any change to x.
            ve::RectTransform_set_anchoredPosition(popup->panel, ve::Vector2{12.0f, 55.0f});
            popup->titleText = NewText("Title", panel);
            popup->detailText = NewText("Detail", panel);
            popup->iconImage = NewImage("Icon", panel);
            auto* source = AddGameScript<AchievementScreen>("AchievementScreen", NewUIObject("Room", nullptr, false));
            // Two keys get a picture. The popup test uses a third key without one to see the icon
            // cleared.
            managed::ListOf<NamedSprite*>(source->icons).Add(NewNamedSprite(Text("RunCoins"), NewSprite("Coins")));
            managed::ListOf<NamedSprite*>(source->icons).Add(NewNamedSprite(Text("Distance"), NewSprite("Road")));
            popup->iconSource = source;
            Native(root)->Activate();
            // One frame for the popup's start, which hides the panel that was created active.
            Step(0.05f);
            EXPECT_FALSE(Active(popup->panel));
            return popup;
        }
        static float BannerY(AchievementPopup* popup) { return ve::RectTransform_get_anchoredPosition(popup->panel).y; }

        // The badge stays inactive, since showing it is expected to activate it. The parent lets a
        // test place it under a hidden object.
        AchievementBadge* NewBadge(int marks, ve::GameObject* parent = nullptr)
        {
            ve::GameObject* object = NewUIObject("Badge", parent, false);
            auto* badge = AddGameScript<AchievementBadge>("AchievementBadge", object);
            badge->rect = static_cast<ve::RectTransform*>(ve::GameObject_get_transform(object));
            badge->mainGraphic = NewImage("Main", object);
            badge->marks = managed::ArrayNew(managed::ClassOf<ve::UI::Graphic>(), size_t(marks));
            for (int i = 0; i < marks; ++i)
            {
                ve::UI::ImageGraphic* mark = NewImage("Mark", object);
                // Alpha 1 is neither the lit nor the dimmed value, so a mark that was never set
                // cannot pass for either.
                ve::UI::Graphic_set_color(mark, ve::Color{0.2f, 0.4f, 0.8f, 1.0f});
                badge->marks->Elements<ve::UI::Graphic*>()[i] = mark;
            }
            return badge;
        }
        // Returned in array order, so index i is the mark that is compared with a count of i + 1
        // or more.
        static std::vector<float> MarkAlphas(AchievementBadge* badge)
        {
            std::vector<float> alphas;
            for (size_t i = 0; i < managed::ArrayGetLength(badge->marks); ++i)
                alphas.push_back(ve::UI::Graphic_get_color(badge->marks->Elements<ve::UI::Graphic*>()[i]).a);
            return alphas;
        }
        // Reads x alone, which is enough while the scale is uniform.
        static float Scale(AchievementBadge* badge) { return ve::Transform_get_localScale(ve::Component_get_transform(badge)).x; }
    };
}

// ---- Popup ----

TEST_F(AchievementPopupTest, ThreeAnnouncementsInOneFrameSlideInOneAfterAnotherAboutThreeSecondsApart)
{
    AchievementPopup* popup = NewPopup();
    // The tracker's way in, then two direct calls, all in one frame.
    ASSERT_NE(nullptr, GetGameServices().achievementPopupShow);
    // This call names no popup, so it must reach the one that registered itself in Awake.
    GetGameServices().achievementPopupShow(Text("First"), Text("50"), Text("RunCoins"));
    AchievementPopup_Show(popup, Text("Second"), Text("100"), Text("Distance"));
    AchievementPopup_Show(popup, Text("Third"), Text("7"), Text("Unknown"));

    EXPECT_TRUE(popup->isShowing);
    EXPECT_TRUE(Active(popup->panel));
    // No frame has been stepped yet: the first announcement is shown within its own call, and the
    // other two wait in the queue.
    EXPECT_EQ("First", TextOf(popup->titleText));
    EXPECT_EQ(std::string(GameNames::kPopupDetailPrefix) + "50" + GameNames::kPopupDetailSuffix, TextOf(popup->detailText));
    EXPECT_EQ(AchievementScreen_GetIcon(popup->iconSource, Text("RunCoins")), ve::UI::Image_get_sprite(popup->iconImage));
    EXPECT_EQ(2, managed::ListOf<PopupEntry*>(popup->queue).Count());

    // Frames of 0.05 s: when each title appears, the lowest banner place and when the panel last hides.
    std::vector<std::pair<std::string, float>> shown = {{"First", 0.0f}};
    // Both lists start with the first banner's values, so their indices stay in line with the
    // titles in shown.
    std::vector<std::string> details = {TextOf(popup->detailText)};
    std::vector<ve::Sprite*> icons = {ve::UI::Image_get_sprite(popup->iconImage)};
    float lowest = BannerY(popup);
    // Stays negative if the panel never hides, which fails the check on the hiding time below.
    float lastHidden = -1.0f;
    bool wasActive = true;
    // Twelve seconds leave room for three banners about 3.1 s apart and a few idle seconds after
    // the last one hides.
    for (float now = 0.05f; now < 12.0f; now += 0.05f)
    {
        Step(0.05f);
        // A new banner is recognised by its title, so the three titles have to differ.
        if (TextOf(popup->titleText) != shown.back().first)
        {
            shown.push_back({TextOf(popup->titleText), now});
            details.push_back(TextOf(popup->detailText));
            icons.push_back(ve::UI::Image_get_sprite(popup->iconImage));
            EXPECT_TRUE(Active(popup->panel));
        }
        lowest = std::min(lowest, BannerY(popup));
        // Catches the change from active to inactive. Each later one overwrites the time, so the
        // last banner's remains.
        if (wasActive && !Active(popup->panel))
            lastHidden = now;
        wasActive = Active(popup->panel);
    }
    // Stops the test here on a wrong count, because the lines below index entries 1 and 2. Three
    // also means the title never changed to anything else.
    ASSERT_EQ(3u, shown.size());
    EXPECT_EQ("Second", shown[1].first);
    EXPECT_EQ("Third", shown[2].first);
    // The tolerance is three frames for one interval and six for two, as rounding to whole frames
    // adds up.
    EXPECT_NEAR(3.1f, shown[1].second, 0.15f);
    EXPECT_NEAR(6.2f, shown[2].second, 0.3f);
    EXPECT_EQ(std::string(GameNames::kPopupDetailPrefix) + "100" + GameNames::kPopupDetailSuffix, details[1]);
    EXPECT_EQ(AchievementScreen_GetIcon(popup->iconSource, Text("Distance")), icons[1]);
    EXPECT_EQ(nullptr, icons[2]) << "a key without a picture shows none";
    // From 55 down to -46 is a way of 101, and the exact match means the banner reaches its lowest
    // place instead of stopping a frame short.
    EXPECT_FLOAT_EQ(-46.0f, lowest);
    // The third title appears near 6.2, so its banner is gone about 2.6 s later.
    EXPECT_NEAR(8.8f, lastHidden, 0.3f);
    EXPECT_FALSE(popup->isShowing);
    EXPECT_FLOAT_EQ(55.0f, BannerY(popup));
    EXPECT_FLOAT_EQ(12.0f, ve::RectTransform_get_anchoredPosition(popup->panel).x) << "only y moves";
    EXPECT_EQ(0, managed::ListOf<PopupEntry*>(popup->queue).Count());

    // Idle again: the next announcement shows at once.
    AchievementPopup_Show(popup, Text("Fourth"), Text("1"), Text("RunCoins"));
    // Read without a step in between, so the popup must have returned to its idle state
    // completely.
    EXPECT_EQ("Fourth", TextOf(popup->titleText));
    EXPECT_TRUE(Active(popup->panel));
}

// ---- Badge ----

TEST_F(AchievementPopupTest, ABadgeLightsTheMarksBelowItsCountAndDimsTheRest)
{
    struct Case
    {
        int32_t count;
        std::vector<float> alphas;
    };
    // None, some and all of four marks: 0.6 is a lit mark, 0.15 a dimmed one.
    const Case cases[] = {
        {0, {0.15f, 0.15f, 0.15f, 0.15f}},
        {2, {0.6f, 0.6f, 0.15f, 0.15f}},
        {4, {0.6f, 0.6f, 0.6f, 0.6f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        // A new badge for each case, so no alpha carries over from the case before.
        AchievementBadge* badge = NewBadge(4);
        // No frame is stepped afterwards; the marks must be set by the call itself.
        AchievementBadge_Show(badge, c.count, 0.0f, 0.0f, 0.5f);
        std::vector<float> alphas = MarkAlphas(badge);
        ASSERT_EQ(c.alphas.size(), alphas.size());
        for (size_t i = 0; i < alphas.size(); ++i)
            EXPECT_FLOAT_EQ(c.alphas[i], alphas[i]) << i;
        // NewBadge gave the marks a blue of 0.8. The last mark still has it, so dimming changes
        // the alpha and leaves the colour.
        const ve::Color last = ve::UI::Graphic_get_color(badge->marks->Elements<ve::UI::Graphic*>()[3]);
        EXPECT_FLOAT_EQ(0.8f, last.b) << "the first mark's colour";
        EXPECT_TRUE(Active(badge));
    }
}

TEST_F(AchievementPopupTest, ABadgePopsInAtItsPlaceGrowingPastFullSizeAndSettling)
{
    AchievementBadge* badge = NewBadge(3);
    // With a duration of 1 the seconds stepped equal the routine's t. The scale grows from 0.2 to
    // 1.5 up to t 0.4, then falls to 1 at t 1. Halfway up gives 0.2 + 1.3 / 2 = 0.85, halfway down
    // 1.5 - 0.5 / 2 = 1.25.
    AchievementBadge_Show(badge, 1, 30.0f, -20.0f, 1.0f);
    const ve::Vector2 at = ve::RectTransform_get_anchoredPosition(badge->rect);
    EXPECT_FLOAT_EQ(30.0f, at.x);
    EXPECT_FLOAT_EQ(-20.0f, at.y);
    // The routine's first step ran in the call with the delta of the frame before (0 here).
    EXPECT_NEAR(0.2f, Scale(badge), 1e-4f);
    Step(0.2f);  // t 0.2: half of the growing share
    EXPECT_NEAR(0.85f, Scale(badge), 1e-4f);
    EXPECT_NEAR(0.5f, ve::UI::Graphic_get_color(badge->mainGraphic).a, 1e-4f);
    Step(0.2f);  // t 0.4: the peak
    EXPECT_NEAR(1.5f, Scale(badge), 1e-4f);
    Step(0.3f);  // t 0.7: half way down, the colour untouched
    EXPECT_NEAR(1.25f, Scale(badge), 1e-4f);
    EXPECT_NEAR(0.5f, ve::UI::Graphic_get_color(badge->mainGraphic).a, 1e-4f);
    // Takes t to 1.2, beyond the end: the scale must stop at 1 and not go on shrinking.
    Step(0.5f);
    EXPECT_FLOAT_EQ(1.0f, Scale(badge));
    // One more step shows that nothing moves the badge once it has settled.
    Step(0.5f);
    EXPECT_FLOAT_EQ(1.0f, Scale(badge));
}

TEST_F(AchievementPopupTest, ABadgeWithoutDurationStandsAtFullSizeAndOneUnderAnInactiveParentDoesNotAnimate)
{
    AchievementBadge* instant = NewBadge(2);
    // Set away from 1 beforehand, so a full size afterwards can only have been written by Show.
    ve::Transform_set_localScale(ve::Component_get_transform(instant), ve::Vector3{0.5f, 0.5f, 0.5f});
    AchievementBadge_Show(instant, 1, 0.0f, 0.0f, 0.0f);
    Step(0.1f);
    EXPECT_FLOAT_EQ(1.0f, Scale(instant));

    ve::GameObject* hidden = NewUIObject("Results", nullptr, false);
    AchievementBadge* waiting = NewBadge(2, hidden);
    ve::Transform_set_localScale(ve::Component_get_transform(waiting), ve::Vector3{0.5f, 0.5f, 0.5f});
    AchievementBadge_Show(waiting, 2, 40.0f, 0.0f, 0.5f);
    // The badge's own flag is on although its parent is off.
    EXPECT_TRUE(Active(waiting)) << "activated itself";
    // Twice the duration. The scale stays at the 0.5 set above, so not even the pop-in's starting
    // size of 0.2 was written.
    StepFor(1.0f);
    EXPECT_FLOAT_EQ(0.5f, Scale(waiting));
    EXPECT_FLOAT_EQ(0.6f, MarkAlphas(waiting)[1]) << "the marks are set all the same";
}

// ---- Tab button ----

TEST_F(AchievementPopupTest, ATabShowsItsOnOrOffLookAndOpensItsCategory)
{
    ve::GameObject* object = NewUIObject("Header");
    auto* tab = AddGameScript<AchievementTabButton>("AchievementTabButton", object);
    tab->image = NewImage("Image", object);
    tab->label = NewText("Label", object);
    tab->onSprite = NewSprite("On");
    tab->offSprite = NewSprite("Off");
    tab->onColor = ve::Color{1.0f, 0.9f, 0.1f, 1.0f};
    tab->offColor = ve::Color{0.3f, 0.3f, 0.3f, 0.8f};
    // The second "on" shows that the look comes back after an "off", not just that it is there at
    // first.
    for (bool on : {true, false, true})
    {
        AchievementTabButton_SetState(tab, on);
        EXPECT_EQ(on, tab->isOn);
        EXPECT_EQ(on ? tab->onSprite : tab->offSprite, ve::UI::Image_get_sprite(tab->image));
        const ve::Color colour = ve::UI::Graphic_get_color(tab->label);
        const ve::Color wanted = on ? tab->onColor : tab->offColor;
        // Red and alpha both differ between the two colours, so these two channels tell them
        // apart.
        EXPECT_FLOAT_EQ(wanted.r, colour.r);
        EXPECT_FLOAT_EQ(wanted.a, colour.a);
    }

    // A click passes the tab's name to the registered screen.
    auto* room = AddGameScript<AchievementScreen>("AchievementScreen", NewUIObject("Room"));
    // A bare row is enough here: the room has no cards, headers or markers, and opening the
    // category must cope with that.
    room->content = static_cast<ve::RectTransform*>(ve::GameObject_get_transform(NewUIObject("Row")));
    Step();  // the screen's Start
    tab->tabName = Text(GameNames::kLevelTabName);
    AchievementTabButton_OnClick(tab);
    EXPECT_TRUE(room->isAnimating);
    EXPECT_TRUE(room->anyPanelOpen);
    // A second outlasts the opening routine. levelsOpen is checked after it, while isAnimating and
    // anyPanelOpen are already set in the click itself.
    StepFor(1.0f);
    EXPECT_TRUE(room->levelsOpen);
    EXPECT_FALSE(room->achievementsOpen);
}
