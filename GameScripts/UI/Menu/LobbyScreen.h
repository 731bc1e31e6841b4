#pragma once
// The menu scene's main page ("Assembly-CSharp.dll", global namespace), a scene singleton on the
// lobby screen's content, so its keys act only while it shows.
//
// LobbyScreen selects the level to play (browsed with two arrows in the order of the level
// definitions; the selection is the save's `selectedLevel`), shows its texts, picture, medals, lock
// and, for levels of a non-zero kind, its goal lines; it marks the menu's buttons with new-item
// badges (found by name), runs the achievement tracker's reward checks on every refresh, repairs the
// save once at start-up (upgrade levels for every upgrade key, the starter character, the first
// level unlocked; PLAY and the other ways into a run wait until it has), opens the other pages by
// name, starts a run, logs in to the social network and quits on Escape (unless the tutorial runs).
//
// Beside it: NamedGameObject (a badge table's entry), LevelViewSpinner (looks at a target and spins
// a part on the game clock), CharacterStage (the stage figure of the save's current character) and
// the lobby's members of the game's service record.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace managed
{
    class ListObject;
}
namespace VeltoEngine
{
    class Sprite;
    namespace UI
    {
        class ImageGraphic;
        class Text;
    }
}
class AchievementTracker;
class CollectionScreen;
class DailyRewardScreen;
class ShopScreen;
struct GameServices;

namespace LobbyText
{
    inline constexpr const char* kShowingLevel = "Lobby: selected level ";
    inline constexpr const char* kLevelName = "Lobby: showing ";
    inline constexpr const char* kMissingBadge = "Lobby: no badge named ";
    inline constexpr const char* kStatisticsBadgeOn = "Lobby: statistics not visited yet";
    inline constexpr const char* kOptionsBadgeOn = "Lobby: options not visited yet";
    inline constexpr const char* kNoDailyRewardScreen = "Lobby: no daily reward screen";
    inline constexpr const char* kDailyRewardBadgeOn = "Lobby: a daily reward is waiting";
    inline constexpr const char* kNoCollectionScreen = "Lobby: no collection screen";
    inline constexpr const char* kCollectionUnseen = "Lobby: the collection has unseen entries";
    inline constexpr const char* kCollectionSeen = "Lobby: the collection is all seen";
    inline constexpr const char* kLevelRecord = "Lobby: level record ";
    inline constexpr const char* kButtonPressed = "Lobby: button pressed";
    inline constexpr const char* kNoSocialProfile = "Lobby: no social profile service";
    inline constexpr const char* kSocialLogin = "Lobby: logged in to the social network";
    inline constexpr const char* kDeveloperCoins = "Lobby: developer coins granted";
    inline constexpr const char* kNoDeveloperCoins = "Lobby: developer coins only in a development bundle";
    inline constexpr const char* kDebugBuildCall = "VeltoEngine.Debug::get_isDebugBuild()";
    inline constexpr const char* kNoticeKey = "Lobby: J pressed, opening the notice and the profile";
    // The developer grant's coins and how often it warns.
    inline constexpr int32_t kDeveloperCoinsAmount = 5000;
    inline constexpr int32_t kDeveloperWarnings = 6;
    // The start-up routine's first wait.
    inline constexpr float kStartUpDelay = 0.1f;
    // A way into a run taken before the start-up routine ended: the run starts when it has.
    inline constexpr const char* kRunWaitsForStartUp = "Lobby: the run waits for the start-up";
}

class NamedGameObject : public managed::Object
{
public:
    managed::String* name;
    VeltoEngine::GameObject* target;
};

class LobbyScreen : public SingletonBehaviour<LobbyScreen>
{
public:
    VeltoEngine::UI::Text* levelNameText;
    VeltoEngine::UI::Text* levelDescriptionText;
    VeltoEngine::UI::Text* levelInfoText;
    VeltoEngine::UI::ImageGraphic* levelImage;
    managed::ListObject* levelSprites;  // List<NamedSprite> [empty]
    int32_t selectedIndex;
    ShopScreen* shopScreen;
    VeltoEngine::GameObject* lockIcon;
    VeltoEngine::UI::ImageGraphic* profileImage;
    VeltoEngine::Sprite* loggedInSprite;
    bool isLocked;
    VeltoEngine::GameObject* hiddenPanel;
    managed::ListObject* medalIcons;  // List<GameObject>, three
    VeltoEngine::UI::Text* unlockHintText;
    VeltoEngine::GameObject* nextArrow;
    VeltoEngine::GameObject* previousArrow;
    managed::ListObject* badges;  // List<NamedGameObject> [empty]
    DailyRewardScreen* dailyRewardScreen;
    CollectionScreen* collectionScreen;
    AchievementTracker* tracker;  // cached on first use
    VeltoEngine::GameObject* levelInfoPanel;
    VeltoEngine::GameObject* goalPanel;
    managed::ListObject* goalTexts;     // List<Text>
    managed::ListObject* medalIconsAlt;  // List<GameObject>, three
    VeltoEngine::GameObject* standardFrame;
    VeltoEngine::GameObject* specialFrame;
    // The start-up routine: begun (Start ran), ended (the save repaired, the starter granted), and the
    // way into a run taken before it ended (LobbyRunAsked), which waits for its end.
    bool startUpBegun;
    bool startedUp;
    int32_t runAsked;
};

// The ways into a run (PLAY, the unconditional play and the pre-run page), each of which waits for
// the start-up routine: a run that started before it would have no character (the starter is
// granted there) and so no guns.
enum LobbyRunAsked : int32_t
{
    kLobbyNoRunAsked = 0,
    kLobbyPlaySelectedAsked,
    kLobbyPlayAsked,
    kLobbyPreRunAsked,
};

void LobbyScreen_ctor(LobbyScreen* self);
void LobbyScreen_Start(LobbyScreen* self);  // the start-up (StartUp)
void LobbyScreen_OnEnable(LobbyScreen* self);  // each show refreshes
void LobbyScreen_StartUp(LobbyScreen* self);
managed::Object* LobbyScreen_StartUpRoutine(LobbyScreen* self);    // IEnumerator
managed::Object* LobbyScreen_WaitForDataRoutine(LobbyScreen* self);  // IEnumerator
void LobbyScreen_Refresh(LobbyScreen* self);
void LobbyScreen_RunRewardChecks(LobbyScreen* self);
void LobbyScreen_ShowSelectedLevel(LobbyScreen* self);
VeltoEngine::Sprite* LobbyScreen_FindLevelSprite(LobbyScreen* self, managed::String* key);
void LobbyScreen_RefreshArrows(LobbyScreen* self);
void LobbyScreen_NextLevel(LobbyScreen* self);
void LobbyScreen_PreviousLevel(LobbyScreen* self);
VeltoEngine::GameObject* LobbyScreen_FindBadge(LobbyScreen* self, managed::String* name);
void LobbyScreen_RefreshStatisticsBadge(LobbyScreen* self);
void LobbyScreen_RefreshOptionsBadge(LobbyScreen* self);
void LobbyScreen_RefreshDailyRewardBadge(LobbyScreen* self);
void LobbyScreen_RefreshNewLevelBadge(LobbyScreen* self);
void LobbyScreen_RefreshCollectionBadge(LobbyScreen* self);
void LobbyScreen_PlaySelectedLevel(LobbyScreen* self);
void LobbyScreen_Play(LobbyScreen* self);
void LobbyScreen_OpenPreRunScreen(LobbyScreen* self);
void LobbyScreen_OpenDailyReward(LobbyScreen* self);
void LobbyScreen_OpenCollection(LobbyScreen* self);
void LobbyScreen_OpenMenuScreenA(LobbyScreen* self);  // options
void LobbyScreen_OpenMenuScreenB(LobbyScreen* self);  // shop
void LobbyScreen_OpenMenuScreenC(LobbyScreen* self);  // statistics
void LobbyScreen_LogButtonPress(LobbyScreen* self);
void LobbyScreen_OnSocialButton(LobbyScreen* self);
void LobbyScreen_OnSocialLogin(LobbyScreen* self);
void LobbyScreen_GrantDeveloperCoins(LobbyScreen* self);
void LobbyScreen_Update(LobbyScreen* self);
// The registered lobby when it is live, else null.
LobbyScreen* LobbyScreen_Find();

class LevelViewSpinner : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Transform* lookTarget;
    VeltoEngine::Transform* spinner;
    float spinSpeed;  // [60] degrees per second of the game clock
};
void LevelViewSpinner_ctor(LevelViewSpinner* self);
void LevelViewSpinner_Update(LevelViewSpinner* self);

// The menu stage's figures, one per character key: each frame the figure named after the save's
// current character shows and the others are hidden (the first when the save has no character or
// none is named after it), so a character chosen in the shop stands on the stage once the lobby
// shows again. A switch logs kStageShowingText and the key.
// The stage belongs to the lobby: while the screen stack has the lobby's page closed (the shop, the
// run's setup or any other page shows), every figure is hidden, and the current one comes back when
// the lobby opens again (logged with kStageHiddenText once per hiding). The stage asks the stack
// each frame rather than being switched by the lobby's show and hide, because the stack and its
// pages outlive the menu scene, and with it the stage, that a run unloads and loads again.
// Without a screen stack the figure simply shows.
namespace GameMenu
{
    inline constexpr const char* kStageShowingText = "CharacterStage: showing ";
    inline constexpr const char* kStageHiddenText = "CharacterStage: hidden, the lobby is closed";
}
class CharacterStage : public VeltoEngine::MonoBehaviour
{
public:
    managed::ListObject* figures;  // List<NamedGameObject> [empty]
    managed::String* shownKey;     // the key last shown [null]
    bool hidden;                   // every figure hidden while the lobby is closed [false]
};
void CharacterStage_ctor(CharacterStage* self);
void CharacterStage_Update(CharacterStage* self);

// The lobby's and the statistics panel's members of the game's service record.
void FillMenuServices(GameServices& services);

managed::Class* NamedGameObjectListClass();
void DeclareLobbyScreenClasses(managed::Image* image);
