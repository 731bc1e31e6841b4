#pragma once
// The menu's pages on the "Menu" scene's "GameUI" screens (GameContentUI.h): the lobby on the menu
// screen's content, the daily reward, collection and statistics pages on their screens' and the
// shop's component (for the starter character) on the shop screen's; an event system with the
// standalone input module under the root, and a LevelViewSpinner ("LevelView") looking at the menu's
// camera. Every page object is a rect transform anchored at its parent's bottom left, so its place
// is in pixels of the 750 x 1334 portrait screen the canvas scales from; the contents stretch over it.
//
// The lobby: the level picture with the lock icon over it between the previous and next arrows, the
// level's name, description, info and unlock hint texts, the two medal rows, the goal panel with
// two goal texts, the info and hidden panels, the two frames, and the play, pre-run, daily reward,
// collection, statistics, options, shop and social buttons (and, in a development bundle, the
// developer's coin button), the five named badges at their buttons' top right corners. Flat colours mark the play button, the lock icon and the badges.
// The daily reward page: seven slots in a row (each a button with its five looks and its amount
// text), the status text and a close button.
// The collection page: three tab buttons with their badges, the entry template the page clones into
// its list's content, the scroll bar and the slider, the item card (its own picture table) and the
// enemy card's place, and a close button.
// The statistics page: three tab buttons, the scrolled page with its three tab panels, the three
// headline texts, three sections (their header buttons, arrows, contents, totals and 5, 4 and 6
// counter texts), the signed-in badge, the leaderboard overlay, a back button and beside it the
// button that opens the trophy room (LeaderboardPanel.OpenLinkedScreen).
#include "Testing/ContentBuilder/Game/GameContentUI.h"

namespace contentbuilder
{
    // Places and colours a process test looks for (pixels from the bottom left; 0..255).
    inline constexpr const char* kLobbyNextArrowObject = "LobbyNextArrow";
    inline constexpr const char* kLobbyPlayButtonObject = "LobbyPlayButton";
    // The coin balance's number, kept by its CoinBalanceLabel (its centre, left of the social button).
    inline constexpr const char* kLobbyCoinBalanceObject = "LobbyCoinBalance";
    inline constexpr float kLobbyCoinBalanceX = 385, kLobbyCoinBalanceY = 1250, kLobbyCoinBalanceWidth = 170;
    inline constexpr const char* kLobbyLockIconObject = "LobbyLockIcon";
    inline constexpr const char* kLobbyDailyRewardButtonObject = "LobbyDailyRewardButton";
    inline constexpr const char* kLobbyStatisticsButtonObject = "LobbyStatisticsButton";
    inline constexpr const char* kDailyRewardSlotObject = "DailyRewardSlot";  // followed by the slot's number from 1
    inline constexpr const char* kDailyRewardCloseObject = "DailyRewardClose";
    // A daily reward slot's size and the size of its words (the HUD's smallest figures' and words'),
    // and the margin at the screen's sides: "Claimed" at 24 points takes about 98 of the layout's
    // units, and a slot's looks are 2 narrower than the slot.
    inline constexpr float kDailySlotWidth = 104, kDailySlotHeight = 240, kDailySlotMargin = 2;
    inline constexpr int32_t kDailyWordsSize = 24;
    inline constexpr float kLobbyPictureX = 375, kLobbyPictureY = 900;  // the lock icon's centre too
    inline constexpr float kLobbyLockIconSize = 120;
    // The lobby's column of the level's words and medals, clear of the stage's figure at the
    // screen's left (from x 45 to 185, y 294 to 604): its left edge and width (to the right
    // arrow's right edge), the info panel's foot and height
    // (the goals in three lines, the unlock hint in two under them), the goal panel's foot, the
    // medals' row (between the name and the picture) and the name's row.
    inline constexpr float kLobbyWordsLeft = 195, kLobbyWordsWidth = 520, kLobbyInfoBottom = 470, kLobbyInfoHeight = 195, kLobbyGoalsBottom = 540;
    inline constexpr float kLobbyMedalsY = 1068, kLobbyNameY = 1118, kLobbyNameHeight = 56;
    inline constexpr float kLobbyPlayY = 400, kLobbyPlayWidth = 300, kLobbyPlayHeight = 110;
    // The veil over a locked level's play button: the page's dark blue, most of the way opaque.
    inline constexpr float kLobbyPlayVeil[4] = {0.1f, 0.1f, 0.15f, 0.7f};
    // The note under the social button, right of the level's name.
    inline constexpr float kLobbySocialNoteX = 587, kLobbySocialNoteY = 1176, kLobbySocialNoteWidth = 316;
    inline constexpr int kLobbyLockColour[3] = {230, 40, 40};
    inline constexpr int kLobbyPlayColour[3] = {40, 200, 80};
    inline constexpr int kLobbyBadgeColour[3] = {250, 220, 0};
    // The grey of the menu pages' plain buttons (Back and the like).
    inline constexpr float kLobbyButtonGrey[4] = {0.3f, 0.35f, 0.45f, 1};
    // The developer's coin button (LobbyScreen.GrantDeveloperCoins, which hands out coins only in a
    // development bundle): right of the pre-run button, in a development bundle's lobby only.
    inline constexpr const char* kLobbyDeveloperCoinsObject = "LobbyDeveloperCoinsButton";

    // The words on the menu pages' buttons and beside their numbers.
    namespace LobbyCaptions
    {
        inline constexpr const char* kPlay = "PLAY";
        inline constexpr const char* kLocked = "Locked";
        inline constexpr const char* kPreRun = "Run setup";
        inline constexpr const char* kShop = "Shop";
        inline constexpr const char* kDaily = "Daily";
        inline constexpr const char* kCollection = "Collection";
        inline constexpr const char* kStatistics = "Stats";
        inline constexpr const char* kOptions = "Options";
        inline constexpr const char* kSocial = "Friends";
        inline constexpr const char* kSocialNote = "Friends need a signed-in social platform";
        inline constexpr const char* kCoins = "Coins";
        inline constexpr const char* kDeveloperCoins = "Dev coins";
        // A level's medal says which of its goals was met: "Goal 1 met" ("Goal 1" as the level's end
        // names the goal).
        inline constexpr const char* kMedalWords[3] = {"Goal 1 met", "Goal 2 met", "Goal 3 met"};
        // The daily reward slot's looks in the order upcoming, claimable, claimed, reward, check
        // mark, and the word before a slot's day number.
        inline constexpr const char* kDailyLookWords[5] = {"Later", "Claim", "Claimed", "Reward", "Done"};
        inline constexpr const char* kDailyDay = "Day ";
        inline constexpr const char* kClose = "Close";
        inline constexpr const char* kBack = "Back";
        inline constexpr const char* kCollectionTabs[3] = {"Enemies", "Items", "Effects"};
        // The statistics' tabs (all runs, the first level's, the current character's), the heading
        // each tab shows, the headline figures' words, the kill families (enemy kinds 1 to 5, 6 to 9
        // and 10 to 15; their kinds go by the enemies' names) and the word before a family's total.
        inline constexpr const char* kStatisticsTitle = "Statistics";
        inline constexpr const char* kStatisticsTabs[3] = {"Overall", "Timed Run", "Character"};
        inline constexpr const char* kStatisticsTabHeadings[3] = {"All runs", "Runs of the first level, Timed Run", "Runs of your current character"};
        inline constexpr const char* kStatisticsHeadlines[3] = {"Games played", "Best score", "Last score"};
        inline constexpr const char* kStatisticsFamilies[3] = {"Light enemies", "Heavy enemies", "Elite enemies"};
        inline constexpr const char* kStatisticsTotal = "Total";
        inline constexpr const char* kSignedIn = "Signed in";
        inline constexpr const char* kTrophies = "Trophies";
    }

    // Hangs the pages on the screens of the "Menu" scene's root (its parts from AddGameUIRoot).
    void AddMenuPages(GameSceneDescription& scene, const GameAssetSet& assets, const GameUIRootParts& parts);
    // Whether the lobby carries the developer's coin button (a development bundle's; off by default).
    void SetGameDeveloperCoinsButtonOn(bool on);

    // The lobby's stage: "CharacterStage", a root whose CharacterStage shows the figure of the save's
    // current character, and below it one stage figure per character (GameContentLook.h) at the
    // place, turned by the yaw (degrees), the first one shown until the stage's first frame.
    inline constexpr const char* kCharacterStageObject = "CharacterStage";
    void AddGameCharacterStage(GameSceneDescription& scene, const GameAssetSet& assets, const Vector3f& position, float yawDegrees);
}
