#pragma once
// The heads-up display of a run ("Assembly-CSharp.dll", global namespace), a scene singleton on the
// game screen's content, so its keys act only while that screen shows.
//
// GameHud shows the on-screen stick and its tints, the controls' opacity, the item buttons with
// their pictures, counts and cooldown fills, a hit indicator pointing toward each hit with a
// full-screen flash, a segmented progress bar and a layout fix for very wide screens; Escape opens
// and closes the pause screen (not while the tutorial runs), and in the menu scene the HUD loads the
// selected level's scene when it comes up. Most of what it shows is pushed into it by the director,
// the tutorial, the input hub and the in-play items through the game's service record.
//
// PauseMenu sits on the pause screen's content: its show freezes the run (the run's PauseControl),
// Close goes back from the pause screen to the game through the resume countdown and QuitToMenu
// leaves through the pause control.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace VeltoEngine
{
    class Coroutine;
    class RectTransform;
    class Sprite;
    namespace UI
    {
        class Graphic;
        class ImageGraphic;
        class Text;
    }
}
class InventoryPanel;
struct GameServices;

namespace HudText
{
    inline constexpr const char* kModePanelShown = "GameHud: mode panel shown at ";
    inline constexpr const char* kModePanelHidden = "GameHud: mode panel hidden at ";
    inline constexpr const char* kModePanelSuffix = " s";
    inline constexpr const char* kNoItems = "GameHud: no item buttons, data store, save or in-play items";
    inline constexpr const char* kIndicatorGone = "GameHud: the hit indicator's graphic is gone";
    inline constexpr const char* kProgressOverflow = "GameHud: progress ";
    inline constexpr const char* kProgressOverflowSegment = " is past the last segment, segment ";
    inline constexpr const char* kLoadingStarts = "GameHud: level loading starts";
    inline constexpr const char* kLoadingInMenu = "GameHud: in the menu, loading the selected level";
    inline constexpr const char* kLoadingScene = "GameHud: loading the level scene ";
    inline constexpr const char* kNoPlayableLevel = "GameHud: the definitions give no playable level, the lobby stays";
    inline constexpr const char* kMissingLevelScene = "GameHud: the build has no level scene ";
    inline constexpr const char* kLoadingFirstLevel = "GameHud: no level has the selected key, loading the first level";
    // The pause menu's analytics-free close: the after-countdown preference's resume value.
    inline constexpr const char* kPauseClosed = "PauseMenu: closed, resuming through the countdown";
    // The fades' start alpha and rate (0.8 s at a normal game speed).
    inline constexpr float kFadeStartAlpha = 0.8f;
    inline constexpr float kFadeRate = 1.25f;
    // The overlay's share of the controls' opacity.
    inline constexpr float kOverlayOpacityShare = 0.3f;
    // Screen orientations: landscape left and right.
    inline constexpr int32_t kLandscapeLeft = 3;
    inline constexpr int32_t kLandscapeRight = 4;
}

class GameHud : public SingletonBehaviour<GameHud>
{
public:
    VeltoEngine::Component* hudElementA;
    VeltoEngine::Component* hudElementB;
    VeltoEngine::Transform* controlsRoot;
    VeltoEngine::UI::Graphic* stickBase;
    VeltoEngine::UI::Graphic* stickOverlay;
    VeltoEngine::Component* controlsToggle;
    VeltoEngine::Transform* stickTarget;
    VeltoEngine::Transform* stickFollower;
    VeltoEngine::RectTransform* stickHandle;
    VeltoEngine::Vector2 stickRestPosition;
    VeltoEngine::Color idleTint;
    VeltoEngine::Color activeTint;
    VeltoEngine::GameObject* hitIndicatorPrefab;
    VeltoEngine::Transform* hitIndicatorTemplate;
    VeltoEngine::Transform* hitIndicatorParent;
    VeltoEngine::UI::Graphic* hitFlash;
    VeltoEngine::Coroutine* hitFlashRoutine;  // null when no flash runs
    VeltoEngine::GameObject* hudObjectA;
    VeltoEngine::GameObject* hudObjectB;
    VeltoEngine::GameObject* hudObjectC;
    VeltoEngine::GameObject* hudObjectD;
    VeltoEngine::GameObject* hudObjectE;
    VeltoEngine::Component* modePanel;
    VeltoEngine::UI::ImageGraphic* runIcon;
    VeltoEngine::UI::ImageGraphic* runBadge;
    VeltoEngine::UI::ImageGraphic* progressFill;
    VeltoEngine::UI::ImageGraphic* progressFrame;
    managed::Array* progressFillSprites;   // Sprite[], index 0 = segment 1
    managed::Array* progressFrameSprites;  // Sprite[], its length the number of segments
    float progressValue;
    VeltoEngine::GameObject* tintGroup;
    managed::Array* runPanelItems;  // Component[], the item buttons
    managed::Array* itemIcons;      // Image[]
    managed::Array* itemCounts;     // Text[]
    managed::Array* itemCooldownFills;  // Image[]
    managed::Array* itemFrames;         // Graphic[]
    VeltoEngine::Color unlockedSlotTint;
    VeltoEngine::Color lockedSlotTint;
    InventoryPanel* inventoryPanel;
    managed::Array* runStartHiddenObjects;  // GameObject[]
    VeltoEngine::GameObject* runOverlay;
    VeltoEngine::UI::Text* diagnosticText;
    VeltoEngine::RectTransform* wideLayoutElementA;
    VeltoEngine::RectTransform* wideLayoutElementB;
    float wideAspectThreshold;  // [2]
    VeltoEngine::Vector2 elementALeftPosition;
    VeltoEngine::Vector2 elementARightPosition;
    VeltoEngine::Vector2 elementBRightPosition;
    VeltoEngine::Vector2 elementBLeftPosition;
};

void GameHud_ctor(GameHud* self);
void GameHud_OnEnable(GameHud* self);
void GameHud_Update(GameHud* self);
void GameHud_OnApplicationPause(GameHud* self, bool paused);
// The HUD's pause button: the run's pause control opens the pause screen.
void GameHud_OpenPauseScreen(GameHud* self);
void GameHud_QuitToMenu(GameHud* self);
void GameHud_ResetStick(GameHud* self);
void GameHud_SetControlsIdle(GameHud* self);
void GameHud_SetControlsActive(GameHud* self);
void GameHud_ApplyControlOpacity(GameHud* self);
void GameHud_ResetItemButtons(GameHud* self);
void GameHud_BuildItemButtons(GameHud* self);
void GameHud_RefreshItemButtons(GameHud* self);
void GameHud_ShowHitIndicator(GameHud* self, VeltoEngine::Vector2 direction);
void GameHud_SetProgress(GameHud* self, float value);
void GameHud_SetProgressSegment(GameHud* self, int32_t segment);
void GameHud_ShowModePanel(GameHud* self);
void GameHud_HideModePanel(GameHud* self);
void GameHud_FitToWideScreen(GameHud* self);
VeltoEngine::GameObject* GameHud_GetHudObjectA(GameHud* self);
VeltoEngine::GameObject* GameHud_GetHudObjectB(GameHud* self);
VeltoEngine::GameObject* GameHud_GetHudObjectC(GameHud* self);
VeltoEngine::GameObject* GameHud_GetHudObjectD(GameHud* self);
VeltoEngine::GameObject* GameHud_GetHudObjectE(GameHud* self);
// The routines (IEnumerator): the fade of one indicator's graphic, the flash, the level loading.
managed::Object* GameHud_IndicatorFadeRoutine(VeltoEngine::UI::Graphic* graphic);
managed::Object* GameHud_FlashRoutine(GameHud* self);
managed::Object* GameHud_LoadLevelRoutine(GameHud* self);
// The registered HUD when it is live, else null.
GameHud* GameHud_Find();

class PauseMenu : public SingletonBehaviour<PauseMenu>
{
};
// Writes the after-countdown preference's resume value, saves the preferences and opens the
// countdown screen.
void PauseMenu_Close(PauseMenu* self);
// The pause screen's show (its content enabled) freezes the run through the run's pause control.
void PauseMenu_OnEnable(PauseMenu* self);
// The pause screen's menu button: the pause control's way back to the menu.
void PauseMenu_QuitToMenu(PauseMenu* self);
PauseMenu* PauseMenu_Find();

// The HUD's members of the game's service record.
void FillGameHudServices(GameServices& services);

void DeclareGameHudClasses(managed::Image* image);
