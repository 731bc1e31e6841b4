#pragma once
// The tutorial's and the menus' flow components in the game bundle.
// - "Tutorial" (the tutorial scene's root, kept alive by its PersistAcrossScenes) carries the
//   TutorialDirector: its own overlay canvas ("TutorialCanvas") with the nine step panels under
//   "TutorialPanels", the skip button "TutorialSkipButton" (TutorialDirector.Skip), the loading
//   panel, the fade overlay and the coin label; the step markers "TutorialMarker<step>": empty
//   objects for steps 1, 2 and 3, on the canvas a panel with words (and for the lobby's steps a
//   button that does the step) for each of kTutorialMarkerSteps; the spawn point "TutorialSpawn"
//   and the inactive "TutorialEnemy".
// - Every GameUI root's level-end screen carries LevelEndScreen (three badges, three amount labels,
//   the caption, the menu button "LevelEndMenuButton" and the restart button
//   "LevelEndRestartButton"), its options screen the options page (GameContentOptions.h) and its
//   debug screen DebugPanel (its two labels); the countdown screen's ResumeCountdown is the run
//   screens' (GameContentPresent.h).
// - Every gameplay scene's "Director" root carries PauseControl; the launch scene's lasting
//   "Services" root a DebugGesture; "Menu"'s "MenuStage" the intro pages ("TutorialIntro") and
//   the character list ("CharacterList" with four buttons), both inactive; "TransferTest" its TransferTest (the web base's
//   picture and echo addresses) and "SoundTestPanel" its SoundTestPanel.
#include <string>
#include <vector>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameContentUI.h"
#include "Testing/ContentBuilder/Game/GameScene.h"

namespace contentbuilder
{
    inline constexpr const char* kTutorialRootObject = "Tutorial";
    inline constexpr const char* kTutorialSkipButtonObject = "TutorialSkipButton";
    inline constexpr const char* kTutorialSkipCaption = "Skip";
    // The step panels' instructions, in the panels' order: steer, climb, action A (step 18, a side
    // jump), action B (step 19, a jump), primary, weapon (it names where the HUD's heat bar stands
    // among the bars at the top), secondary, shop, item.
    inline constexpr const char* kTutorialPanelTexts[9] = {
        "Steer: hold Left or Right, move the mouse, or drag the stick",
        "Climb and dive: hold Up or Down, move the mouse, or drag the stick",
        "Jump to the side: Z or C, or swipe left or right",
        "Jump: X, or swipe up",
        "Fire: Left Ctrl, the left mouse button, or the Fire button",
        "Hold fire until the Heat gauge is full, then let it cool",
        "Second gun: Shift or Alt, the right or middle mouse button, or Gun or Special",
        "Read the upgrade's details, then close them",
        "Use your item: 1, or tap its slot",
    };
    // The steps whose instruction is a marker of their own on the tutorial's canvas, the lobby's
    // with the button that does the step: "TutorialMarker<step>", its words and its button's
    // caption and TutorialDirector method (none: the player's hands do the step).
    struct TutorialMarkerStep
    {
        int step;
        const char* words;
        const char* caption;
        const char* method;
    };
    inline constexpr TutorialMarkerStep kTutorialMarkerSteps[] = {
        // The tutorial's enemy gives nothing: the words say so, or its kill looks unpaid.
        {6, "Shoot an enemy down. This practice kill scores nothing", nullptr, nullptr},
        {8, "Take the health pick-up ahead: steer into it", nullptr, nullptr},
        {10, "Take the charge pick-up ahead: steer into it", nullptr, nullptr},
        {11, "Open the shop", "Shop", "OpenShop"},
        {13, "Buy your first character", "Buy", "BuyFirstCharacter"},
        {14, "Now buy an upgrade", "Buy upgrade", "BuyUpgrade"},
        {15, "Close the upgrade's details", "Close", "CloseShopDetails"},
        {21, "Back in the lobby", "Next", "FinishLobbyStep"},
        {17, "You are ready: start your first level", "Play", "Complete"},
    };
    // A marker's place (its centre and size) on the reference screen and the size of its words;
    // the markers' canvas draws over the screens and takes the pointer first. Each stands clear of
    // what its step is about:
    // - the run's (the enemy, the health and the charge pick-up) at the bottom right, between the
    //   item slots and the weapon's figures, below the runner: the track ahead, the runner's shots
    //   and what comes down the track to it stay in view;
    // - the lobby's over the level's picture between its arrows, clear of the level's words and
    //   goals under it and of its name and medals over it;
    // - the shop's over the shop's stage, below its figures and clear of its upgrade list's foot,
    //   where the last upgrade's words end; the last step's over the run's setup screen, higher,
    //   clear of its items.
    struct TutorialMarkerPlace
    {
        float x, y, width, height;
        int32_t wordsSize;
    };
    inline constexpr int kTutorialLastStep = 17;
    inline constexpr TutorialMarkerPlace kTutorialRunMarker = {485, 240, 510, 120, 24};
    inline constexpr TutorialMarkerPlace kTutorialLobbyMarker = {375, 900, 450, 300, 30};
    inline constexpr TutorialMarkerPlace kTutorialShopMarker = {375, 745, 700, 230, 30};
    inline constexpr TutorialMarkerPlace kTutorialLastMarker = {375, 1044, 700, 260, 30};
    constexpr TutorialMarkerPlace TutorialMarkerPlaceOf(int step)
    {
        if (step == 6 || step == 8 || step == 10)
            return kTutorialRunMarker;
        if (step == 11 || step == 21)
            return kTutorialLobbyMarker;
        return step == kTutorialLastStep ? kTutorialLastMarker : kTutorialShopMarker;
    }
    // A marker's button: centred across the marker, its centre this far above the marker's foot.
    inline constexpr float kTutorialMarkerButtonY = 70, kTutorialMarkerButtonWidth = 300, kTutorialMarkerButtonHeight = 100;
    // The step panels' place (centre and size): below the HUD's bars and figures, above its buttons.
    inline constexpr float kTutorialPanelX = 375, kTutorialPanelY = 970, kTutorialPanelWidth = 700, kTutorialPanelHeight = 140;
    // The shop step's panel's centre: over the foot of the shop's stage, above the stats' names and
    // below the step's marker, clear of the stats' figures.
    inline constexpr float kTutorialShopPanelY = 560;
    inline constexpr int16_t kTutorialCanvasOrder = 50;
    inline constexpr const char* kLevelEndMenuButtonObject = "LevelEndMenuButton";
    inline constexpr const char* kLevelEndRestartButtonObject = "LevelEndRestartButton";
    // The finished level's screen: its title, the words on each goal's badge (with the goal's
    // number) and the seconds between two goals' reveals.
    inline constexpr const char* kLevelEndTitle = "Level complete";
    // The level end's rows of met goals (their centres from the bottom left; the first at the top),
    // the amounts' places beside them, and the score line (the coins line under it).
    inline constexpr float kLevelEndRowX = 360, kLevelEndRowWidth = 600, kLevelEndRowHeight = 90, kLevelEndFirstRowY = 860, kLevelEndRowStep = 120;
    inline constexpr float kLevelEndAmountX = 705, kLevelEndScoreY = 580;
    inline constexpr float kLevelEndRevealSeconds = 1.0f;
    // The sound test panel's sliders and buttons.
    inline constexpr const char* kSoundTestMusicVolumeObject = "MusicVolumeSlider";
    inline constexpr const char* kSoundTestMusicPitchObject = "MusicPitchSlider";
    inline constexpr const char* kSoundTestEffectsVolumeObject = "EffectsVolumeSlider";
    inline constexpr const char* kSoundTestEffectsPitchObject = "EffectsPitchSlider";
    inline constexpr const char* kSoundTestPlayButtonObject = "PlayTestClip";
    inline constexpr const char* kSoundTestNextButtonObject = "NextClip";
    // The transfer test's paths under the web base.
    inline constexpr const char* kTransferTestPicturePath = "/picture.png";
    inline constexpr const char* kTransferTestUploadPath = "/echo";

    // The log viewer's test scene (the ninth build scene "LogViewerTest"; --play-test LogViewerTest
    // puts it first, with the driver): a
    // camera, a light, "LogViewerTest" with its component (100 triples from its update, 100 from its
    // thread; its buttons load "Menu", "TimedRun" and "SoundTest") and "LogViewer" with the message
    // receiver and the viewer, whose pictures are the twenty 32 x 32 icons and five backgrounds the
    // shared file holds (LogViewerSampleWriter.h's colours; the viewer scrolls with the built-in skin).
    [[nodiscard]] bool MakeGameLogViewerAssets(const MakeBuiltObject& make, GameSharedFile& shared, std::string& error);
    const std::vector<Object*>& GameLogViewerPreloadObjects();
    void DescribeLogViewerTestScene(GameSceneDescription& scene, const GameAssetSet& assets);

    // The level-end, options and debug screens' components on a GameUI root.
    void AddGameMenuFlowScreens(GameSceneDescription& scene, const GameAssetSet& assets, const GameUIRootParts& parts);
    // The tutorial's root, the pause, the debug gesture, the menu's pages and the test panels (after
    // every scene was described).
    // A development bundle's launch scene also carries a log viewer under its lasting "Services" root.
    void AddGameTutorialContent(std::vector<GameSceneDescription>& scenes, const GameAssetSet& assets, bool development);
}
