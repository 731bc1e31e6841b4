#pragma once
// The game's fixed texts, one constant per role: scene and screen names, player-preference keys and
// values, the progress key and the definitions file, the tag and layers, music tracks and sound
// clips, the keys of the definitions document and the prefab names of the registry. The content
// builder writes the game's bundle with them and every game script reads them here, so a name is
// spelled once. The menu scene and the menu screen share one text.
#include <cstdint>

namespace GameNames
{
    // ---- Scenes, in the build's order (the build index is the position) ----
    inline constexpr const char* kLaunchScene = "Launch";
    inline constexpr const char* kMenuScene = "Menu";
    inline constexpr const char* kTutorialScene = "Tutorial";
    inline constexpr const char* kTimedRunScene = "TimedRun";
    inline constexpr const char* kTargetRunScene = "TargetRun";
    inline constexpr const char* kWeaponRunScene = "WeaponRun";
    inline constexpr const char* kTransferTestScene = "TransferTest";
    inline constexpr const char* kSoundTestScene = "SoundTest";
    inline constexpr const char* kLogViewerTestScene = "LogViewerTest";
    inline constexpr const char* kBuildScenes[] = {kLaunchScene,     kMenuScene,       kTutorialScene,      kTimedRunScene,     kTargetRunScene,
                                                   kWeaponRunScene, kTransferTestScene, kSoundTestScene, kLogViewerTestScene};
    inline constexpr int32_t kBuildSceneCount = int32_t(sizeof(kBuildScenes) / sizeof(kBuildScenes[0]));

    // ---- Screens, opened and closed by name ----
    inline constexpr const char* kMenuScreen = kMenuScene;
    inline constexpr const char* kLoadingScreen = "Loading";
    inline constexpr const char* kHudScreen = "Hud";
    inline constexpr const char* kPauseScreen = "Pause";
    inline constexpr const char* kCountdownScreen = "Countdown";
    inline constexpr const char* kContinueScreen = "Continue";
    inline constexpr const char* kDefeatScreen = "Defeat";
    inline constexpr const char* kResultScreen = "Result";
    inline constexpr const char* kLevelEndScreen = "LevelEnd";
    inline constexpr const char* kOptionsScreen = "Options";
    inline constexpr const char* kShopScreen = "Shop";
    inline constexpr const char* kDebugScreen = "Debug";
    // The screen the lobby opens from its own button, where the next run's items are chosen before
    // it starts; the tutorial's last lobby step leads there too.
    inline constexpr const char* kInventoryScreen = "Inventory";
    inline constexpr const char* kSecondLobbyScreen = kInventoryScreen;
    // The screen a run's start closes.
    inline constexpr const char* kRunStartScreen = "RunStart";
    // The achievement room and the overlays of notices (the popup screen, the notice screen).
    inline constexpr const char* kAchievementScreen = "Achievements";
    inline constexpr const char* kPopupScreen = "Popup";
    inline constexpr const char* kNoticeScreen = "Notice";

    // ---- Player preferences ----
    inline constexpr const char* kTutorialDoneKey = "TutorialDone";
    inline constexpr const char* kRunStartedKey = "RunStarted";
    inline constexpr const char* kPromptCounterKey = "PromptCounter";
    // The choice the resume countdown ends with, and its two values.
    inline constexpr const char* kAfterCountdownKey = "AfterCountdown";
    inline constexpr const char* kAfterCountdownResume = "Resume";
    inline constexpr const char* kAfterCountdownPlay = "Play";
    inline constexpr const char* kOptionsVisitedKey = "OptionsVisited";
    inline constexpr const char* kShopStartKey = "ShopStart";
    inline constexpr const char* kDebugFlagAKey = "DebugUnlockAll";
    inline constexpr const char* kDebugFlagBKey = "DebugShowStats";
    // The debug panel's charge cheat: 1 multiplies the player's charge by 100 at its set-up.
    inline constexpr const char* kChargeCheatKey = "DeveloperCharge";
    // The 0/1 flag the menu shortcuts write before loading a scene.
    inline constexpr const char* kMenuFlagKey = "MenuFlag";

    // ---- Stored documents ----
    inline constexpr const char* kProgressKey = "progress";
    inline constexpr const char* kDefinitionsFile = "definitions.json";

    // ---- Tag and layers ----
    inline constexpr const char* kPlayerTag = "Player";
    inline constexpr int32_t kTrackLayer = 8;
    inline constexpr int32_t kObstacleLayer = 9;
    inline constexpr int32_t kEnemyLayer = 10;
    inline constexpr int32_t kPickupLayer = 11;
    inline constexpr int32_t kTriggerLayer = 12;
    // The runner's hit box, which the enemies' bolts look for.
    inline constexpr int32_t kPlayerLayer = 13;
    struct LayerName
    {
        int32_t layer;
        const char* name;
    };
    inline constexpr LayerName kLayers[] = {
        {kTrackLayer, "Track"}, {kObstacleLayer, "Obstacle"}, {kEnemyLayer, "Enemy"}, {kPickupLayer, "Pickup"}, {kTriggerLayer, "Trigger"},
        {kPlayerLayer, "Player"}};
    // The user tags of the play: what blocks the runner and what it crashes into.
    inline constexpr const char* kBlockingTag = "Blocking";
    inline constexpr const char* kCrashTag = "Crash";
    // The tag of the enemies' colliders, which the charge pick-up ignores.
    inline constexpr const char* kEnemyTag = "Enemy";

    // ---- The prefab pool's keys and the play-test scenes ----
    inline constexpr const char* kPoolPopupKey = "popup";
    inline constexpr const char* kPoolGlowKey = "glow";
    inline constexpr const char* kPoolExerciseKey = "exercise";
    inline constexpr const char* kPoolExerciseScene = "PoolExercise";
    // The input hub's play-test scene: a level scene (driven by PlayerTests.InputDriverScript).
    inline constexpr const char* kInputPlayTestScene = "PlayTest";
    // The track's play test: a run on a segment chain from its start to a wall.
    inline constexpr const char* kTrackPlayTestScene = "TrackPlayTest";

    // ---- Music tracks and sound clips ----
    inline constexpr const char* kRunMusic = "RunMusic";
    inline constexpr const char* kWindowMusic = "WindowMusic";
    inline constexpr const char* kMenuMusic = "MenuMusic";
    inline constexpr const char* kShotClip = "Shot";
    inline constexpr const char* kWindowOpenClip = "WindowOpen";
    inline constexpr const char* kBeepClip = "Beep";
    inline constexpr const char* kTestToneClip = "TestTone";
    inline constexpr const char* kSoundNames[] = {kRunMusic,  kWindowMusic,     kMenuMusic, kShotClip,
                                                  kWindowOpenClip, kBeepClip, kTestToneClip};

    // ---- The sound board's pools, by key (the index) ----
    inline constexpr const char* kSoundPoolNames[] = {"Default", "Attached", "Loop", "Positional"};
    inline constexpr int32_t kDefaultSoundPoolKey = 0;  // also the overflow of the others
    inline constexpr int32_t kAttachedSoundPoolKey = 1;
    inline constexpr int32_t kLoopSoundPoolKey = 2;
    inline constexpr int32_t kPositionalSoundPoolKey = 3;
    inline constexpr const char* kPooledSoundPrefab = "PooledSound";

    // ---- Keys of the definitions document ----
    inline constexpr const char* kCharacterKeys[] = {"Runner", "Scout", "Heavy"};
    // The upgrade table, by index: single guns at 0, 1, 3, 6, 8, 9, 12; paired guns at 2, 4, 5, 7,
    // 10, 11; 13 the paired cannons.
    inline constexpr const char* kUpgradeKeys[] = {"Pistol",      "Rifle",       "TwinPistols", "Shotgun",    "TwinRifles",
                                                   "TwinShotguns", "Blaster",    "TwinBlasters", "Smg",       "Sniper",
                                                   "TwinSmgs",    "TwinSnipers", "Laser",       "TwinCannons"};
    // The achievement tracker's eight slots, in slot order.
    inline constexpr const char* kAchievementKeys[] = {"KillsKind0", "KillsKind5", "KillsKind1", "KillsKind12",
                                                       "KillsKind2", "KillsKind9", "Distance",   "RunCoins"};
    // Levels, by level index.
    inline constexpr const char* kTimedLevel = "timed";
    inline constexpr const char* kTargetLevel = "target";
    inline constexpr const char* kWeaponLevel = "weapon";
    inline constexpr const char* kLevelKeys[] = {kTimedLevel, kTargetLevel, kWeaponLevel};
    // The enemy kinds, by type 0 to 14.
    inline constexpr const char* kEnemyKeys[] = {"Crawler", "Hopper",  "Roller", "Flyer",  "Spitter", "Brute",  "Shielder", "Bomber",
                                                 "Sentry",  "Charger", "Stalker", "Swarm", "Golem",   "Wraith", "Titan"};
    inline constexpr const char* kItemKeys[] = {"Magnet", "Shield", "Boost"};
    inline constexpr const char* kEffectKeys[] = {"SlowMotion", "DoubleCoins"};
    // The six timed power-ups' effect keys, in the counting order: phase, shield, power shot, effect
    // object, freeze, armor; and the screen that introduces a power-up the first time one shows.
    inline constexpr const char* kPowerUpKeys[] = {"Phase", "Barrier", "PowerShot", "Sidekick", "Freeze", "Armor"};
    inline constexpr const char* kPowerUpCardScreen = "PowerUpCard";
    // The enemy card's screen (the card's own header names it too).
    inline constexpr const char* kEnemyCardScreen = "EnemyCard";
    // The extra life's own effect key: its first showing opens the power-up card on it.
    inline constexpr const char* kExtraLifeEffectKey = "ExtraLife";
    // The in-play items' four kinds: the first effect object, the unavailable kind, the restore kind
    // (charge, health and ammunition by its amount) and the second effect object.
    inline constexpr const char* kEffectItemAKey = kItemKeys[0];
    inline constexpr const char* kUnavailableItemKey = "Locked";
    inline constexpr const char* kRestoreItemKey = kItemKeys[2];
    inline constexpr const char* kEffectItemBKey = kItemKeys[1];
    // The achievement tracker's fixed keys: the mastery level, the bonus level and the character
    // whose purchase grants it.
    inline constexpr const char* kMasteryLevelKey = kTargetLevel;
    inline constexpr const char* kBonusLevelKey = kWeaponLevel;
    inline constexpr const char* kTriggerCharacterKey = "Heavy";

    // ---- Prefab names of the registry's four lists ----
    // Characters and display models go by character key, weapons by upgrade key; attachments by the
    // stat keys of the upgrades' blocks.
    inline constexpr const char* kDisplayModelSuffix = "Display";
    inline constexpr const char* kAttachmentKeys[] = {"MagazineSmall", "MagazineLarge", "MagazineDrum"};

    // ---- Online: leaderboards, the social network, notifications ----
    // The board the one-argument score report goes to.
    inline constexpr const char* kDefaultBoardName = "BestScore";
    // The social-network read permissions of the login (the leaderboard's sign-in asks a fourth).
    // The second one is also the profile result's key of the user id.
    inline constexpr const char* kSocialReadPermissions[] = {"profile", "id", "friends"};
    inline constexpr const char* kSocialScoresPermission = "scores";
    // Social-network API paths: the score post, the profile, the name and the picture requests.
    inline constexpr const char* kSocialScoresPath = "me/scores";
    inline constexpr const char* kSocialProfilePath = "me/profile";
    inline constexpr const char* kSocialNamePath = "me/name";
    inline constexpr const char* kSocialPicturePath = "me/picture";
    // The profile result's keys (the id is kSocialReadPermissions[1]), the name result's key, the
    // picture result's two keys and the invitation result's recipients key.
    inline constexpr const char* kSocialNameKey = "name";
    inline constexpr const char* kSocialFirstNameKey = "first_name";
    inline constexpr const char* kSocialLastNameKey = "last_name";
    inline constexpr const char* kSocialPictureDataKey = "data";
    inline constexpr const char* kSocialPictureUrlKey = "url";
    inline constexpr const char* kSocialRecipientsKey = "to";
    // What the invitation result's recipients text is cleaned of, in this order.
    inline constexpr const char* kSocialRecipientsRemoved[] = {"[", "]"};
    inline constexpr const char* kSocialShareLink = "https://velto.example/runner";
    inline constexpr const char* kSocialInviteMessage = "Run with me in Velto Runner!";
    // The user id a social profile starts with, before any login.
    inline constexpr const char* kSocialInitialUserId = "nobody";
    // The screens the social profile checks and opens.
    inline constexpr const char* kLobbyScreen = kMenuScreen;
    inline constexpr const char* kProfileScreen = "Profile";
    // The push service's application id.
    inline constexpr const char* kPushAppId = "velto-runner-push";
    // The notification test panel's two links and texts.
    inline constexpr const char* kNotificationLinkA = "https://velto.example/support";
    inline constexpr const char* kNotificationLinkB = "https://velto.example/news";
    inline constexpr const char* kNotificationTestTitle = "Velto Runner";
    inline constexpr const char* kNotificationTestMessage = "A test notice";
    inline constexpr const char* kNotificationTestTicker = "Test notice";
    inline constexpr const char* kNotificationExtraText = "test-extra";

    // ---- The screens' texts ----
    // The screen stack's log lines (the screen's name follows), and the screen going back opens when
    // the history holds nothing before the current page: the lobby.
    inline constexpr const char* kScreenUnknownText = "Screens: no screen named ";
    inline constexpr const char* kScreenOpenedText = "Screens: opened ";
    // A press on a screen that took its choice already (or is closing); the screen's name follows.
    inline constexpr const char* kScreenChoiceRefusedText = "Screens: the choice is taken already on ";
    inline constexpr const char* kScreenBackEmptyText = "Screens: nothing to go back to, opening ";
    inline constexpr const char* kBackDefaultScreen = kLobbyScreen;
    // The achievement screen's three tabs and the caption of a completed achievement.
    inline constexpr const char* kAchievementTabName = "Achievements";
    inline constexpr const char* kLevelTabName = "Levels";
    inline constexpr const char* kThirdTabName = "Specials";
    inline constexpr const char* kAchievementCompleteCaption = "Complete!";
    // The level that is always open, which gets no card.
    inline constexpr const char* kStartingLevelKey = kTimedLevel;
    // The achievement screen's log lines (a key follows; the missing record's line then the count of keys).
    inline constexpr const char* kAchievementRecordText = "Achievements: record ";
    inline constexpr const char* kAchievementNoRecordText = "Achievements: no record for ";
    inline constexpr const char* kAchievementKeyCountText = " among keys: ";
    inline constexpr const char* kAchievementLevelText = "Achievements: level card ";
    inline constexpr const char* kAchievementCardText = "Achievements: card ";
    inline constexpr const char* kAchievementBusyText = "Achievements: the cards are still moving";
    // The achievement popup's detail line: the prefix, the reward and the suffix.
    inline constexpr const char* kPopupDetailPrefix = "+";
    inline constexpr const char* kPopupDetailSuffix = " coins";
    // ---- The menu's pages: the lobby's badges and the daily reward, collection and statistics ----
    inline constexpr const char* kDailyRewardScreen = "DailyReward";
    inline constexpr const char* kCollectionScreen = "Collection";
    inline constexpr const char* kStatisticsScreen = "Statistics";
    // The statistics panel's visited-once flag (the options screen's is kOptionsVisitedKey).
    inline constexpr const char* kStatisticsVisitedKey = "StatisticsVisited";
    // The lobby's five new-item badges, by name.
    inline constexpr const char* kStatisticsBadge = "StatisticsBadge";
    inline constexpr const char* kOptionsBadge = "OptionsBadge";
    inline constexpr const char* kDailyRewardBadge = "DailyRewardBadge";
    inline constexpr const char* kNewLevelBadge = "NewLevelBadge";
    inline constexpr const char* kCollectionBadge = "CollectionBadge";
    // The daily reward cycle's kinds (the definitions' plain entries' keys) and the slots' suffixes.
    inline constexpr const char* kDailyCoinsKind = "coins";
    inline constexpr const char* kDailyItemsKindA = "items";
    inline constexpr const char* kDailyItemsKindB = "itemsBig";
    inline constexpr const char* kDailyCoinsSuffix = " coins";
    inline constexpr const char* kDailyItemsSuffixA = " item pack";
    inline constexpr const char* kDailyItemsSuffixB = " big item pack";
    inline constexpr const char* kDailyClaimNowText = "Claim your reward!";
    // Hours, minutes and seconds of the countdown.
    inline constexpr const char* kDailyCountdownFormat = "Next reward in {0:00}:{1:00}:{2:00}";
    inline constexpr const char* kDailyReminderKey = "Your daily reward is ready";
    // The item card's two kind labels and the key a card shows before one is set.
    inline constexpr const char* kItemCardEffectLabel = "Effect";
    inline constexpr const char* kItemCardItemLabel = "Item";
    inline constexpr const char* kItemCardDefaultKey = "Magnet";

    // ---- The shop and the inventory ----
    // The prefix of every coin text of the game's interface.
    inline constexpr const char* kCoinTextPrefix = "Coins: ";
    // The shop: the prefix of the character's name, the owned panel's two labels, the equipment
    // line's text after the number of equipment keys, the analytics purchase event and its two
    // parameters.
    inline constexpr const char* kShopNamePrefix = "";
    inline constexpr const char* kShopCurrentLabel = "Current";
    inline constexpr const char* kShopOwnedLabel = "Owned";
    inline constexpr const char* kShopEquipmentText = " x ";
    inline constexpr const char* kShopPurchaseEvent = "shop_purchase";
    inline constexpr const char* kShopCharacterParameter = "character";
    inline constexpr const char* kShopUpgradeParameter = "upgrade";
    // An upgrade entry: its price prefix, the lead-ins of its improvements text (the first one, the
    // further ones), the separator of its drawbacks text, and the names of the shown stats in the
    // order the texts list them (stats 1, 2, 3, 4, 6, 7, 8; stat 5 is never shown).
    inline constexpr const char* kUpgradePricePrefix = "";
    inline constexpr const char* kUpgradeFirstLeadIn = "+";
    inline constexpr const char* kUpgradeNextLeadIn = ", +";
    inline constexpr const char* kUpgradeDrawbackSeparator = ", ";
    inline constexpr const char* kUpgradeStatLabels[] = {" charge", " minimum speed", " cruise speed", " top speed",
                                                         " health", " armour", " luck"};
    // A model part's name before the scene names it.
    inline constexpr const char* kModelPartDefaultName = "Part";
    // An item slot: its count and price suffixes and the key it starts with.
    inline constexpr const char* kItemCountSuffix = " x";
    inline constexpr const char* kItemPriceSuffix = " coins";
    inline constexpr const char* kItemSlotDefaultKey = "item";
    // The enemies' test content: the atlas keys (and prefab names) of the three test enemies, their
    // definition keys (also their species, whose names the enemy card shows as its title), the
    // atlas root's name and the spinner's object.
    inline constexpr const char* kTestHoverEnemy = "TestHover";
    inline constexpr const char* kTestPathEnemy = "TestPath";
    inline constexpr const char* kTestTurretEnemy = "TestTurret";
    inline constexpr const char* kTestHoverDefinition = "Drone";
    inline constexpr const char* kTestPathDefinition = "Dart";
    inline constexpr const char* kTestTurretDefinition = "Warden";
    inline constexpr const char* kEnemyAtlasObject = "EnemyAtlas";
    inline constexpr const char* kArrowKeySpinnerObject = "ArrowKeySpinner";
}
