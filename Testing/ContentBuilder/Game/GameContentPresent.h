#pragma once
// The game bundle's HUD player widgets, enemy card and presentation scene:
// - On the game screen's content, "PlayerHudWidgets" (HudPlayerWidgets) with its widgets along the top
//   edge: the health bar (a flat "PlayerHudHealth" in kHudHealthBarColour), the heat and charge bars,
//   the health's and the charge's words beside their bars, the score and coin labels, the ready and
//   reserve counts, the continue object with its label and four charge segment markers.
// - The enemy card screen ("EnemyCard", an overlay): its content carries the EnemyCard with its
//   title, two texts, picture and three bars; the screen's show fills it (EnemyCard.Show).
// - The resume countdown on the countdown screen's content (three digits of 0.3 s), started by the
//   screen's show: the screen the cards open after they close.
// - "PresentationTest" (--play-test PresentationTest): a camera and one of each presentation
//   component (height marker, lightmap appender and repeater, the two rotators, aspect scaler, colour
//   pulse, camera facer, quit-after-delay, fill spinner, loading animator).
#include <cstdint>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameContentUI.h"
#include "Testing/ContentBuilder/Game/GameScene.h"
#include "Runtime/Math/Vector3.h"

namespace managed
{
    class Array;
}

namespace contentbuilder
{
    inline constexpr const char* kPresentationTestScene = "PresentationTest";
    inline constexpr const char* kHudWidgetsObject = "PlayerHudWidgets";
    inline constexpr const char* kHudHealthBarObject = "PlayerHudHealth";
    inline constexpr const char* kHudChargeBarObject = "PlayerHudCharge";
    // The bars below the HUD's top bar start right of a column of their words: each bar's name
    // right-aligned on the bar's row (PresentAddBarWord), clear of the lives' panel at the health
    // row's left; the bars end before the score's and the coins' rows. Places in the 750 x 1334
    // frame, each rect's centre from the top left: the bars from 300 to 525, the words from 185 to
    // 295. The rows (health 150, heat 181, charge 215) stand apart by more than a word's height, so
    // no word touches another.
    inline constexpr float kHudBarX = 412.5f, kHudBarWidth = 225;
    inline constexpr float kHudBarWordsX = 240, kHudBarWordsWidth = 110, kHudBarWordsHeight = 30;
    // The health bar's flat colour and its place (24 pixels high); the charge bar's colour and row.
    inline constexpr int kHudHealthBarColour[3] = {230, 40, 60};
    inline constexpr float kHudHealthBarX = kHudBarX, kHudHealthBarY = 150, kHudHealthBarWidth = kHudBarWidth, kHudHealthBarHeight = 24;
    inline constexpr int kHudChargeBarColour[3] = {40, 200, 250};
    inline constexpr float kHudChargeBarY = 215, kHudChargeBarHeight = 16;
    // The heat bar (the gauge of the hottest automatic gun, the tutorial's heating step's): its flat
    // colour and its row between health and charge, its word in the same column.
    inline constexpr const char* kHudHeatBarObject = "PlayerHudHeat";
    inline constexpr int kHudHeatBarColour[3] = {250, 140, 30};
    inline constexpr int kHudHeatTrackColour[3] = {70, 50, 40};
    inline constexpr float kHudHeatBarX = kHudBarX, kHudHeatBarY = 181, kHudHeatBarWidth = kHudBarWidth, kHudHeatBarHeight = 12;
    // The score's and the coins' rows right of the bars (pixels from the top left, each rect's centre):
    // the words right-aligned in theirs, the number left-aligned in its own after them.
    inline constexpr float kHudScoreRowY = 150, kHudCoinsRowY = 195, kHudRowHeight = 40;
    inline constexpr float kHudWordsX = 580, kHudWordsWidth = 90, kHudFigureX = 690, kHudFigureWidth = 110;
    inline constexpr int32_t kHudWordsSize = 24, kHudFigureSize = 28;
    inline constexpr const char* kEnemyCardObject = "EnemyCardPanel";
    inline constexpr const char* kPowerUpCardObject = "PowerUpCardPanel";
    // Both cards' panel (its centre from the top left and its size): below the timed runs' clock (to
    // 284), over the ready and the special counts with their words at either side (from 40 to 160,
    // from 590 to 710, down to 1020), which it covers whole, and above its button.
    inline constexpr float kCardPanelX = 375, kCardPanelY = 685, kCardPanelWidth = 680, kCardPanelHeight = 770;
    inline constexpr int kCardPanelColour[3] = {30, 30, 60};
    // Both cards' button, below the card (layout points from the bottom left).
    inline constexpr float kCardButtonX = 375, kCardButtonY = 215, kCardButtonWidth = 300, kCardButtonHeight = 80;
    inline constexpr const char* kCardButtonCaption = "Continue";
    // The words that name an enemy card's three bars: the species' health, speed and bolts' damage.
    inline constexpr const char* kEnemyCardFigureWords[3] = {"Health", "Speed", "Damage"};

    // The HUD's player widgets on the game screen and the enemy card on its screen (one call line
    // in AddGameUIRoot).
    void AddGamePresentScreens(GameSceneDescription& scene, const GameAssetSet& assets, const GameUIRootParts& parts);

    void DescribePresentationTestScene(GameSceneDescription& scene, const GameAssetSet& assets);

    // "HudCardPlayTest" (--play-test HudCardPlayTest): "PlayTest" with an unseen "TestHover" far
    // ahead on the player's lane at the guns' height (the world brings it within its engage
    // distance once the run plays, and its first sighting opens the enemy card), and further on
    // five contact hazards on the lane, whose touches take the runner's whole charge, each put out
    // by a standing segment as the scene starts. The bundle's main guns fire the laser bolt.
    inline constexpr const char* kHudCardPlayTestScene = "HudCardPlayTest";
    inline constexpr Vector3f kHudCardHoverSpot = Vector3f(0.0f, 1.2f, 150.0f);
    inline constexpr Vector3f kHudCardHazardSpots[] = {Vector3f(0.0f, 1.0f, 180.0f), Vector3f(0.0f, 1.0f, 190.0f), Vector3f(0.0f, 1.0f, 200.0f),
                                                       Vector3f(0.0f, 1.0f, 210.0f), Vector3f(0.0f, 1.0f, 220.0f)};
    void DescribeHudCardPlayTestScene(GameSceneDescription& scene, const GameAssetSet& assets);

    // An enemy card's table of pictures: each species' picture under its key (null when the pictures
    // are not built).
    managed::Array* GameEnemyCardPictures();
    // An item card's table of pictures: the effects' and power-ups' pictures under their names and
    // the items' under their keys.
    managed::Array* GameItemCardPictures();
}
