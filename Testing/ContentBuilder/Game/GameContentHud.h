#pragma once
// The run's screens on the "Menu" scene's "GameUI" root (GameContentUI.h), the root every run keeps:
// the HUD (GameHud) on the game screen's content, the game-over summary (GameOverScreen) on the
// defeat screen's, and the pause menu's component on the pause screen's. Every object is a rect
// transform anchored at its parent's bottom left, so its place is in pixels of the 750 x 1334
// portrait screen the canvas scales from.
//
// The HUD: the controls root with the stick's base, overlay and handle, the stick's target and
// follower, the hit indicator's prefab (invisible until a clone fades), template, parent and the
// full-screen flash, the progress fill and frame with three segment sprites, objects A to E, the
// mode panel under its parent, the run icon and badge, the tint group, three item slots (a frame
// each on a panel of its own, and over it a clear button with its icon, count and cooldown fill; the
// buttons are the run panel's items, whose panel a run mode may hide), the
// run-start hidden objects, the overlay, the diagnostic text, the two wide-layout elements and a menu
// button. Flat colours mark its top bar and the item frames (the first slot's unlocked tint, the
// others' locked tint, as a new save's one unlocked slot has them).
// The game-over summary: a flat-coloured panel with the score and coin texts, the two filled bars,
// the offer text, the restart and menu buttons (flat colours) in their group, the jingle ("Beep"),
// and a row of eight achievement badges with four marks each, which the root hands to the tracker.
// The screen's show runs Prepare, then ShowSummary.
// The continue offer (ContinueScreen) on the continue screen's content: a flat-coloured panel with its
// caption and the continue (the restart's colour) and decline (the menu's colour) buttons.
#include <cstdint>

#include "Testing/ContentBuilder/Game/GameContentUI.h"

namespace contentbuilder
{
    // Places and colours a process test looks for (pixels from the bottom left; 0..255).
    inline constexpr const char* kHudTopBarObject = "HudTopBar";
    inline constexpr const char* kHudItemFrameObject = "HudItemFrame";  // followed by the slot's number from 1
    inline constexpr const char* kGameOverRestartObject = "GameOverRestart";
    inline constexpr const char* kGameOverMenuObject = "GameOverMenu";
    inline constexpr float kHudTopBarX = 375, kHudTopBarY = 1284, kHudTopBarWidth = 750, kHudTopBarHeight = 100;
    // The pause button at the top bar's left end (its centre and size).
    inline constexpr float kHudPauseButtonX = 60, kHudPauseButtonWidth = 90, kHudPauseButtonHeight = 80;
    // The run's progress bar in the top bar (its centre and size, on the top bar's row) and the word
    // that names it, left of it between the pause button and the bar.
    inline constexpr float kHudProgressX = 450, kHudProgressWidth = 360, kHudProgressHeight = 40;
    inline constexpr float kHudProgressWordWidth = 150;
    // A point of the top bar that its menu button, its progress bar and the achievement popup's banner
    // (from 165 to 725) leave uncovered.
    inline constexpr float kHudTopBarMarkX = 740;
    inline constexpr float kHudItemFrameX[3] = {150, 375, 600};
    inline constexpr float kHudItemFrameY = 110, kHudItemFrameSize = 130;
    // The target run's row of shot icons (the HUD's object B), centred under the bars at the top, clear
    // of the lives at its left, the score and the mode's picture at its right: one square icon for
    // each of the run's shots.
    inline constexpr const char* kHudShotIconsObject = "HudShotIcons";
    inline constexpr const char* kHudShotIconObject = "HudShotIcon";
    inline constexpr int kHudShotIconCount = 5;
    inline constexpr float kHudShotIconsY = 1084, kHudShotIconStep = 60, kHudShotIconSize = 44;
    // A point inside each frame that its caption, icon, count and cooldown fill leave uncovered: below
    // the icon, in the middle.
    inline constexpr float kHudItemFrameMarkDY = -55;
    inline constexpr int kHudTopBarColour[3] = {30, 60, 200};
    inline constexpr int kHudUnlockedSlotColour[3] = {200, 60, 160};
    inline constexpr int kHudLockedSlotColour[3] = {90, 90, 90};
    inline constexpr float kGameOverPanelX = 375, kGameOverPanelY = 760, kGameOverPanelWidth = 650, kGameOverPanelHeight = 900;
    // A point of the panel that none of its texts, bars or badges covers.
    inline constexpr float kGameOverPanelMarkX = 100, kGameOverPanelMarkY = 1150;
    inline constexpr float kGameOverTitleY = 1255;
    inline constexpr float kGameOverRestartX = 220, kGameOverMenuX = 530, kGameOverButtonY = 420;
    inline constexpr float kGameOverButtonWidth = 240, kGameOverButtonHeight = 100;
    inline constexpr int kGameOverPanelColour[3] = {40, 40, 70};
    // The summary's score line (centred across the panel), and its balance and run coins: each number
    // left-aligned in its rect at kGameOverFigureX, its words right-aligned in theirs, a gap before it.
    // Why the run ended: one line under the panel's top edge, above the score line.
    inline constexpr float kGameOverReasonY = 1186;
    inline constexpr float kGameOverScoreY = 1135, kGameOverTotalY = 1020, kGameOverRunY = 960;
    inline constexpr float kGameOverFigureX = 450, kGameOverFigureWidth = 300, kGameOverWordsWidth = 200, kGameOverWordsGap = 15;
    inline constexpr int32_t kGameOverFigureSize = 32;
    // A badge's name: its width (two of the full row's eight places, as the names stand on two
    // lines) and its centre's distance from its badge's centre.
    inline constexpr float kGameOverBadgeNameWidth = 140, kGameOverBadgeNameOffset = 52;
    inline constexpr int kGameOverRestartColour[3] = {60, 180, 60};
    inline constexpr int kGameOverMenuColour[3] = {200, 70, 50};
    // The continue offer: a panel with its caption, the continue and the decline button.
    // The pause: its panel and its two buttons (pixels from the bottom left).
    inline constexpr const char* kPauseResumeObject = "PauseResume";
    inline constexpr const char* kPauseMenuObject = "PauseMenuButton";
    inline constexpr float kPausePanelX = 375, kPausePanelY = 700, kPausePanelWidth = 600, kPausePanelHeight = 500;
    inline constexpr float kPauseResumeX = 240, kPauseMenuX = 510, kPauseButtonY = 600, kPauseButtonWidth = 220, kPauseButtonHeight = 110;
    // The words on the run screens' buttons and beside their numbers.
    namespace RunCaptions
    {
        inline constexpr const char* kMenu = "Menu";
        inline constexpr const char* kRestart = "Again";
        inline constexpr const char* kCoins = "Coins";
        inline constexpr const char* kRunCoins = "This run";
        // Under the summary's coin bar: its collected share and the bonus after it.
        inline constexpr const char* kCollected = "Collected";
        inline constexpr const char* kBonus = "Bonus";
        inline constexpr const char* kContinue = "Continue";
        inline constexpr const char* kDecline = "No thanks";
        inline constexpr const char* kPaused = "Paused";
        inline constexpr const char* kPause = "Pause";
        inline constexpr const char* kGameOver = "Game over";
        inline constexpr const char* kResume = "Resume";
        inline constexpr const char* kScore = "Score";
        inline constexpr const char* kFire = "Fire";
        inline constexpr const char* kGun = "Gun";
        inline constexpr const char* kSpecial = "Special";
        inline constexpr const char* kTutorialHint = "Tutorial";
        inline constexpr const char* kLives = "Lives";
        // The bars' names: the running energy (its end exhausts the runner), the hottest automatic
        // gun's heat and the hit points.
        inline constexpr const char* kHealth = "Health";
        inline constexpr const char* kCharge = "Charge";
        inline constexpr const char* kHeat = "Heat";
        // The top bar's gauge: the score multiplier, which grows with the run's time (0.2 a minute
        // from 1, each whole step a segment of its own), not how far the run has come.
        inline constexpr const char* kMultiplier = "Multiplier";
        // The item slots' captions, followed by the slot's number (its key).
        inline constexpr const char* kItemSlot = "Item ";
    }
    // The touch controls: the stick's centre at rest (its 180-pixel base clear above the special
    // gun's shots and their word at the right), the floating stick's area (its centre and size) and
    // the primary, secondary and tertiary buttons (centres and sizes).
    inline constexpr const char* kHudStickObject = "HudStick";
    inline constexpr const char* kHudFloatingAreaObject = "HudFloatingStickArea";
    inline constexpr float kHudStickX = 620, kHudStickY = 500;
    inline constexpr float kHudControlsIdleAlpha = 0.3f, kHudControlsActiveAlpha = 0.6f;
    inline constexpr float kHudFloatingAreaX = 562, kHudFloatingAreaY = 480, kHudFloatingAreaWidth = 375, kHudFloatingAreaHeight = 560;
    inline constexpr const char* kHudActionObjects[3] = {"HudFireButton", "HudGunButton", "HudSpecialButton"};
    // The three in a column at the left, over the track's edge: the runner, in the middle above the
    // item slots, stays clear of them (the special's button stood beside it).
    inline constexpr float kHudActionX[3] = {130, 130, 130}, kHudActionY[3] = {340, 510, 660}, kHudActionSize[3] = {150, 110, 110};
    inline constexpr const char* kContinueAcceptObject = "ContinueAccept";
    inline constexpr const char* kContinueDeclineObject = "ContinueDecline";
    inline constexpr float kContinuePanelX = 375, kContinuePanelY = 700, kContinuePanelWidth = 600, kContinuePanelHeight = 500;
    inline constexpr float kContinueAcceptX = 220, kContinueDeclineX = 530, kContinueButtonY = 560;
    inline constexpr float kContinueButtonWidth = 240, kContinueButtonHeight = 100;
    inline constexpr int kContinuePanelColour[3] = {40, 70, 40};

    // Hangs the run's screens on the root's screens (its parts from AddGameUIRoot).
    void AddRunScreens(GameSceneDescription& scene, const GameAssetSet& assets, const GameUIRootParts& parts);
}
