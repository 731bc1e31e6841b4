#pragma once
// What the game's lowest library needs from the game's higher libraries (VeltoGame < VeltoGamePlay
// < VeltoGameEffects < VeltoGameUI) and from classes a later game library builds. Engine modules are
// called directly, never through here. Each member is an operation or a field of a higher class in
// lower camel case (a field as get…/set…); a component of a higher library travels as a
// MonoBehaviour. The filler copies the current record, sets its members and installs it. An empty
// member acts as the absent object: the caller treats it as a missing manager (or a null
// reference, where the caller would use the object unguarded).
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedHandles.h"
namespace VeltoEngine
{
    class AudioClip;
    class Component;
    class GameObject;
    class MonoBehaviour;
    class Transform;
    struct Vector2;
    struct Vector3;
    namespace Events
    {
        class VeltoEvent;
        class VeltoEvent1;
    }
}

// The HUD's controls that the input hub wires (getGameHudInputPart), each a game object: the three
// action buttons (a Button and an EventTrigger on each), the stick's knob (EventTrigger and Graphic),
// its base (a RectTransform, an Image on the object), its inner element and the floating-stick area
// (Selectable, Graphic and EventTrigger).
enum GameHudInputPart : int32_t
{
    kHudPrimaryButton = 0,
    kHudSecondaryButton = 1,
    kHudTertiaryButton = 2,
    kHudStickKnob = 3,
    kHudStickBase = 4,
    kHudStickInner = 5,
    kHudFloatingArea = 6,
};

// The HUD's player widgets the status displays bind (getGameHudPlayerWidget), each a game object
// carrying the widget's Image or Text (the continue object is shown and hidden itself).
enum GameHudPlayerWidget : int32_t
{
    kHudHealthBar = 0,
    kHudHeatBar = 1,
    kHudChargeBar = 2,
    kHudCoinsLabel = 3,
    kHudScoreLabel = 4,
    kHudReadyCountLabel = 5,
    kHudReserveCountLabel = 6,
    kHudContinueLabel = 7,
    kHudContinueObject = 8,
};

struct GameServices
{
    // ---- The prefab pool and its actors ----
    // Spawns an instance of the prefab from its pool.
    // Filled by VeltoGamePlay.
    VeltoEngine::GameObject* (*prefabPoolSpawn)(VeltoEngine::GameObject* prefab) = nullptr;
    // Spawns an instance of the prefab from its pool at the position.
    // Filled by VeltoGamePlay.
    VeltoEngine::GameObject* (*prefabPoolSpawnAt)(VeltoEngine::GameObject* prefab, const VeltoEngine::Vector3& position) = nullptr;
    // Returns the instance to its pool.
    // Filled by VeltoGamePlay.
    void (*prefabPoolDespawn)(VeltoEngine::GameObject* instance) = nullptr;
    // Returns every spawned instance to its pool.
    // Filled by VeltoGamePlay.
    void (*prefabPoolDespawnAll)() = nullptr;
    // The removal of every live pooled object of one of the three kinds the in-place restart clears
    // (0, 1 or 2).
    // Filled by VeltoGamePlay.
    void (*spawnedObjectRemoveLive)(int32_t kind) = nullptr;
    // An actor's text key.
    // Filled by VeltoGamePlay.
    managed::String* (*getActorKey)(VeltoEngine::MonoBehaviour* actor) = nullptr;
    // An actor's taken flag.
    // Filled by VeltoGamePlay.
    bool (*getActorTaken)(VeltoEngine::MonoBehaviour* actor) = nullptr;
    // Filled by VeltoGamePlay.
    void (*setActorTaken)(VeltoEngine::MonoBehaviour* actor, bool taken) = nullptr;
    // An actor's marker children (GameObject[]).
    // Filled by VeltoGamePlay.
    managed::Array* (*getActorMarkerChildren)(VeltoEngine::MonoBehaviour* actor) = nullptr;
    // The actor component of the component's object (null without one).
    // Filled by VeltoGamePlay.
    VeltoEngine::MonoBehaviour* (*getActorOf)(VeltoEngine::Component* component) = nullptr;
    // The actor on the collider's object or above it (null without one).
    // Filled by VeltoGamePlay.
    VeltoEngine::MonoBehaviour* (*getParentActorOf)(VeltoEngine::Component* collider) = nullptr;
    // The count of an actor's statistics record: 1 for an actor that keeps one (the player), else 0.
    // Filled by VeltoGamePlay.
    int32_t (*getActorStatsCount)(VeltoEngine::MonoBehaviour* actor) = nullptr;

    // ---- The input hub ----
    // The control mode (3: keyboard and mouse).
    // Filled by VeltoGamePlay.
    int32_t (*getInputHubControlMode)() = nullptr;
    // The active scheme's kind (GameInput::SchemeKind: 0 stick, 1 tilt, 2 keyboard, 3 mouse), which
    // tells the keyboard from the mouse; -1 without a hub or before its first selection.
    // Filled by VeltoGamePlay.
    int32_t (*getInputHubSchemeKind)() = nullptr;
    // The horizontal and vertical axis events (AxisEvent), made on first read; null without a hub
    // or before its first selection, as are the press events.
    // Filled by VeltoGamePlay.
    VeltoEngine::Events::VeltoEvent1* (*getInputHubHorizontalAxisEvent)() = nullptr;
    // Filled by VeltoGamePlay.
    VeltoEngine::Events::VeltoEvent1* (*getInputHubVerticalAxisEvent)() = nullptr;
    // The primary, secondary and tertiary press events, made on first read.
    // Filled by VeltoGamePlay.
    VeltoEngine::Events::VeltoEvent* (*getInputHubPrimaryPressEvent)() = nullptr;
    // Filled by VeltoGamePlay.
    VeltoEngine::Events::VeltoEvent* (*getInputHubSecondaryPressEvent)() = nullptr;
    // Filled by VeltoGamePlay.
    VeltoEngine::Events::VeltoEvent* (*getInputHubTertiaryPressEvent)() = nullptr;
    // Re-runs the control set-up.
    // Filled by VeltoGamePlay.
    void (*inputHubRefreshControls)() = nullptr;
    // The mobile controls' set-up (the button mode from the save).
    // Filled by VeltoGamePlay.
    void (*mobileControlsSetUp)() = nullptr;

    // ---- The player ----
    // Filled by VeltoGamePlay.
    void (*playerControllerResetForNewGame)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // Filled by VeltoGamePlay.
    void (*playerControllerBeginRun)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // Filled by VeltoGamePlay.
    void (*playerControllerSnapToStart)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // The glow amount, 0 to 1.
    // Filled by VeltoGamePlay.
    void (*playerControllerSetGlow)(VeltoEngine::MonoBehaviour* player, float amount) = nullptr;
    // Filled by VeltoGamePlay.
    void (*playerControllerCelebrate)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // The refresh after a tutorial revival.
    // Filled by VeltoGamePlay.
    void (*playerControllerRefreshAfterRevival)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // The scene's player controller (null without one).
    // Filled by VeltoGamePlay.
    VeltoEngine::MonoBehaviour* (*findPlayerController)() = nullptr;
    // Filled by VeltoGamePlay.
    VeltoEngine::Transform* (*getPlayerControllerPivot)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // Filled by VeltoGamePlay.
    float (*getPlayerControllerRunSpeed)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // The player's weapon display (its status display, with the player's look).
    // Filled by VeltoGamePlay.
    VeltoEngine::MonoBehaviour* (*getPlayerControllerWeaponDisplay)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // Filled by VeltoGamePlay.
    VeltoEngine::MonoBehaviour* (*getPlayerControllerSkin)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // Shows the selected character's picture and materials (the skin's display side).
    // Filled by VeltoGamePlay.
    void (*playerSkinApplySelectedSkin)(VeltoEngine::MonoBehaviour* skin) = nullptr;
    // The player's statistics: charge, charge capacity, health maximum.
    // Filled by VeltoGamePlay.
    int32_t (*getPlayerStatsCharge)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // Filled by VeltoGamePlay.
    void (*setPlayerStatsCharge)(VeltoEngine::MonoBehaviour* player, int32_t charge) = nullptr;
    // Filled by VeltoGamePlay.
    int32_t (*getPlayerStatsChargeCapacity)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // Filled by VeltoGamePlay.
    float (*getPlayerStatsHealthMaximum)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // Filled by VeltoGamePlay.
    void (*playerStatsSetHealth)(VeltoEngine::MonoBehaviour* player, float health) = nullptr;
    // The player weapon's secondary mounts (an array of transforms).
    // Filled by VeltoGamePlay.
    managed::Array* (*getWeaponMounts)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // The weapon's single mount point.
    // Filled by VeltoGamePlay.
    VeltoEngine::Transform* (*getWeaponMountPoint)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // The gun component of an instantiated weapon prefab (null without one).
    // Filled by VeltoGamePlay.
    VeltoEngine::MonoBehaviour* (*getGunOf)(VeltoEngine::GameObject* instance) = nullptr;
    // Attaches the gun to the player's weapon with the mount mode: 2 makes it the current gun, 1
    // appends it to the gun list.
    // Filled by VeltoGamePlay.
    void (*weaponAttachGun)(VeltoEngine::MonoBehaviour* player, VeltoEngine::MonoBehaviour* gun, int32_t mountMode) = nullptr;
    // Filled by VeltoGamePlay.
    bool (*getWeaponSharedMagazine)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // Fits the magazine attachment (the prefab's transform, the count of stat keys).
    // Filled by VeltoGamePlay.
    void (*weaponSetMagazine)(VeltoEngine::MonoBehaviour* player, VeltoEngine::Transform* attachment, int32_t count) = nullptr;
    // Filled by VeltoGamePlay.
    void (*weaponLoad)(VeltoEngine::MonoBehaviour* player, VeltoEngine::Transform* attachment, int32_t count) = nullptr;
    // Adds to the player statistics' integer members (0 capacity, 1 current amount) and float
    // members (0 to 5, in the upgrade block's order).
    // Filled by VeltoGamePlay.
    void (*playerStatsAddInt)(VeltoEngine::MonoBehaviour* player, int32_t member, int32_t amount) = nullptr;
    // Filled by VeltoGamePlay.
    void (*playerStatsAddFloat)(VeltoEngine::MonoBehaviour* player, int32_t member, float amount) = nullptr;
    // Filled by VeltoGamePlay.
    float (*getPlayerStatsHealth)(VeltoEngine::MonoBehaviour* player) = nullptr;

    // ---- Enemies, track and pick-ups ----
    // Activates a placed enemy.
    // Filled by VeltoGamePlay.
    void (*enemyBegin)(VeltoEngine::MonoBehaviour* enemy) = nullptr;
    // Filled by VeltoGamePlay.
    void (*trackManagerBuildQueue)() = nullptr;
    // Filled by VeltoGamePlay.
    bool (*getTrackManagerScrolling)() = nullptr;
    // Filled by VeltoGamePlay.
    void (*setTrackManagerScrolling)(bool scrolling) = nullptr;
    // The scene's track manager (null without one).
    // Filled by VeltoGamePlay.
    VeltoEngine::MonoBehaviour* (*getTrackManager)() = nullptr;
    // Filled by VeltoGamePlay.
    void (*trackManagerResetPieces)() = nullptr;
    // A level restart's rebuild of the segment chain, when the scene has one (the chain after a
    // track manager's start ground): its segments back to the pool and a new chain from its start.
    // Filled by VeltoGamePlay.
    void (*segmentChainClear)() = nullptr;
    // Filled by VeltoGamePlay.
    void (*activeItemsHideItemButtons)() = nullptr;
    // Filled by VeltoGamePlay.
    void (*effectControllerStopAllEffects)() = nullptr;

    // ---- The HUD's player widgets, the tutorial's late steps ----
    // The HUD's player widget by GameHudPlayerWidget; null without a HUD or that widget.
    // Filled by VeltoGameUI.
    VeltoEngine::GameObject* (*getGameHudPlayerWidget)(int32_t widget) = nullptr;
    // The HUD's charge segment objects (GameObject[]).
    // Filled by VeltoGameUI.
    managed::Array* (*getGameHudChargeSegments)() = nullptr;
    // The HUD's item pictures (Image[]) and item count labels (Text[]), in button order.
    // Filled by VeltoGameUI.
    managed::Array* (*getGameHudItemIcons)() = nullptr;
    // Filled by VeltoGameUI.
    managed::Array* (*getGameHudItemCounts)() = nullptr;
    // The tutorial's steps 18 to 20: recorded by the tutorial player's actions.
    // Filled by VeltoGameUI.
    void (*tutorialDirectorMarkStep18Done)() = nullptr;
    // Filled by VeltoGameUI.
    void (*tutorialDirectorMarkStep19Done)() = nullptr;
    // Filled by VeltoGameUI.
    void (*tutorialDirectorMarkStep20Done)() = nullptr;

    // ---- Sound ----
    // The sound board's operations (empty or doing nothing without a board in the scene). A clip is
    // an AudioClip, a sound a PooledSound, a request a SoundRequest; a key of -1 and an empty name
    // stand for none.
    // Filled by VeltoGameEffects.
    void (*soundBoardStopAll)() = nullptr;
    // Filled by VeltoGameEffects.
    void (*soundBoardPlayMusic)(managed::String* track) = nullptr;
    // Filled by VeltoGameEffects.
    void (*soundBoardPlayOneShot)(VeltoEngine::AudioClip* clip, float volumeScale) = nullptr;
    // One of the clips (AudioClip[]) at random.
    // Filled by VeltoGameEffects.
    void (*soundBoardPlayRandom)(managed::Array* clips) = nullptr;
    // Filled by VeltoGameEffects.
    VeltoEngine::MonoBehaviour* (*soundBoardPlayAttached)(VeltoEngine::AudioClip* clip, VeltoEngine::Transform* parent, int32_t key,
                                                          managed::String* name, float volume, float pitch) = nullptr;
    // Filled by VeltoGameEffects.
    VeltoEngine::MonoBehaviour* (*soundBoardPlayRequest)(managed::Object* request, VeltoEngine::Transform* parent, int32_t key,
                                                         managed::String* name) = nullptr;
    // Filled by VeltoGameEffects.
    void (*soundBoardPlayAtPosition)(VeltoEngine::AudioClip* clip, const VeltoEngine::Vector3& position) = nullptr;
    // An idle pooled sound, taken and active (null when none is idle).
    // Filled by VeltoGameEffects.
    VeltoEngine::MonoBehaviour* (*soundBoardAcquireSound)(int32_t key, managed::String* name) = nullptr;
    // The board's four public volume and pitch fields.
    // Filled by VeltoGameEffects.
    float (*getSoundBoardMusicVolume)() = nullptr;
    // Filled by VeltoGameEffects.
    void (*setSoundBoardMusicVolume)(float volume) = nullptr;
    // Filled by VeltoGameEffects.
    float (*getSoundBoardEffectsVolume)() = nullptr;
    // Filled by VeltoGameEffects.
    void (*setSoundBoardEffectsVolume)(float volume) = nullptr;
    // Filled by VeltoGameEffects.
    float (*getSoundBoardMusicPitch)() = nullptr;
    // Filled by VeltoGameEffects.
    void (*setSoundBoardMusicPitch)(float pitch) = nullptr;
    // Filled by VeltoGameEffects.
    float (*getSoundBoardEffectsPitch)() = nullptr;
    // Filled by VeltoGameEffects.
    void (*setSoundBoardEffectsPitch)(float pitch) = nullptr;
    // A new sound request with its defaults (no clips).
    // Filled by VeltoGameEffects.
    managed::Object* (*newSoundRequest)() = nullptr;
    // Filled by VeltoGameEffects.
    void (*pooledSoundPlay)(VeltoEngine::MonoBehaviour* sound, managed::Object* request) = nullptr;
    // Filled by VeltoGameEffects.
    void (*pooledSoundPlayClip)(VeltoEngine::MonoBehaviour* sound, VeltoEngine::AudioClip* clip, float volumeScale) = nullptr;
    // Filled by VeltoGameEffects.
    void (*pooledSoundPlayVaried)(VeltoEngine::MonoBehaviour* sound, VeltoEngine::AudioClip* clip) = nullptr;
    // Filled by VeltoGameEffects.
    void (*pooledSoundStop)(VeltoEngine::MonoBehaviour* sound) = nullptr;
    // Filled by VeltoGameEffects.
    void (*pooledSoundStopNow)(VeltoEngine::MonoBehaviour* sound) = nullptr;
    // Gives the sound back to its pool (keepInBusy: the board's StopAll form).
    // Filled by VeltoGameEffects.
    void (*pooledSoundRelease)(VeltoEngine::MonoBehaviour* sound, bool keepInBusy) = nullptr;
    // The sound's request (made with its defaults on first read).
    // Filled by VeltoGameEffects.
    managed::Object* (*pooledSoundGetRequest)(VeltoEngine::MonoBehaviour* sound) = nullptr;
    // Filled by VeltoGameEffects.
    void (*blobShadowSetAspectRatio)(VeltoEngine::MonoBehaviour* shadow, float ratio) = nullptr;

    // ---- Post-processing ----
    // Applies the camera effects preset of the index on the last enabled control.
    // Filled by VeltoGameEffects.
    void (*cameraFxControlSelectPreset)(int32_t preset) = nullptr;
    // Drives the last enabled control's chromatic aberration and frame blending by the amount.
    // Filled by VeltoGameEffects.
    void (*cameraFxControlSetEffectAmount)(float amount) = nullptr;
    // Applies the named camera-effect preset to the control.
    // Filled by VeltoGameEffects.
    void (*cameraFxControlApplyProfile)(VeltoEngine::MonoBehaviour* control, managed::String* profile) = nullptr;

    // ---- Screens ----
    // The registered screen stack (a UIScreenStack; null, or a destroyed copy, without one). The
    // screen open request (ScreenRequest.h) reaches the stack through it.
    // Filled by VeltoGameUI.
    VeltoEngine::MonoBehaviour* (*getUIScreenStack)() = nullptr;
    // The stack's switching flag, set while a screen switch runs.
    // Filled by VeltoGameUI.
    bool (*getUIScreenStackSwitching)(VeltoEngine::MonoBehaviour* stack) = nullptr;
    // Filled by VeltoGameUI.
    void (*setUIScreenStackSwitching)(VeltoEngine::MonoBehaviour* stack, bool switching) = nullptr;
    // The animated switch to the named screen (an IEnumerator to run on the stack).
    // Filled by VeltoGameUI.
    managed::Object* (*uiScreenStackOpenScreenRoutine)(VeltoEngine::MonoBehaviour* stack, managed::String* name) = nullptr;
    // Filled by VeltoGameUI.
    void (*uiScreenStackCloseScreen)(VeltoEngine::MonoBehaviour* stack, managed::String* name) = nullptr;
    // Filled by VeltoGameUI.
    void (*uiScreenStackSwitchScreenNow)(VeltoEngine::MonoBehaviour* stack, managed::String* name) = nullptr;
    // Filled by VeltoGameUI.
    void (*uiScreenStackClearHistory)(VeltoEngine::MonoBehaviour* stack) = nullptr;
    // Filled by VeltoGameUI.
    void (*uiScreenStackGoBack)(VeltoEngine::MonoBehaviour* stack) = nullptr;
    // Filled by VeltoGameUI.
    bool (*uiScreenStackIsScreenOpen)(VeltoEngine::MonoBehaviour* stack, managed::String* name) = nullptr;
    // Whether the stack holds a screen of the name (open or not).
    // Filled by VeltoGameUI.
    bool (*uiScreenStackHasScreen)(VeltoEngine::MonoBehaviour* stack, managed::String* name) = nullptr;
    // Takes the choice of the screen the component stands on (UIScreen_TakeChoice): false once the
    // screen took one since it was shown, or while it is not shown.
    // Filled by VeltoGameUI.
    bool (*uiScreenTakeChoice)(VeltoEngine::Component* part) = nullptr;
    // The achievement notice: message, value text, key (the card picture).
    // Filled by VeltoGameUI.
    void (*achievementPopupShow)(managed::String* message, managed::String* value, managed::String* key) = nullptr;
    // Filled by VeltoGameUI.
    void (*shopScreenBuySelected)() = nullptr;
    // Filled by VeltoGameUI.
    void (*shopScreenBuyUpgrade)(managed::String* key) = nullptr;
    // The shop's three detail objects (GameObject[]).
    // Filled by VeltoGameUI.
    managed::Array* (*getShopScreenDetailObjects)() = nullptr;
    // The shop's hint component.
    // Filled by VeltoGameUI.
    VeltoEngine::MonoBehaviour* (*getShopScreenHint)() = nullptr;
    // Filled by VeltoGameUI.
    void (*lobbyScreenOnSocialLogin)(bool signedIn) = nullptr;
    // The lobby's single-instance object.
    // Filled by VeltoGameUI.
    VeltoEngine::GameObject* (*getLobbyScreenInstanceObject)() = nullptr;
    // Filled by VeltoGameUI.
    void (*leaderboardPanelShowSignedIn)(bool signedIn) = nullptr;

    // ---- The tutorial (absent, it counts as finished) ----
    // The scene's tutorial director.
    // Filled by VeltoGameUI.
    VeltoEngine::MonoBehaviour* (*findTutorialDirector)() = nullptr;
    // Filled by VeltoGameUI.
    bool (*getTutorialDirectorFinished)() = nullptr;
    // Filled by VeltoGameUI.
    bool (*getTutorialDirectorHalted)() = nullptr;
    // Filled by VeltoGameUI.
    void (*setTutorialDirectorHalted)(bool halted) = nullptr;
    // Filled by VeltoGameUI.
    void (*tutorialDirectorMarkStep4EventA)() = nullptr;
    // Filled by VeltoGameUI.
    void (*tutorialDirectorMarkStep4EventB)() = nullptr;
    // Filled by VeltoGameUI.
    void (*tutorialDirectorMarkStep6Done)() = nullptr;
    // Filled by VeltoGameUI.
    void (*tutorialDirectorNoteHealthPickup)() = nullptr;
    // Filled by VeltoGameUI.
    void (*tutorialDirectorNoteChargePickup)() = nullptr;
    // Places the guide (the tutorial's revival of the player).
    // Filled by VeltoGameUI.
    void (*tutorialDirectorPlaceGuide)() = nullptr;
    // Filled by VeltoGameUI.
    void (*tutorialDirectorOnShopStep)() = nullptr;
    // Starts the tutorial's first hint and shows its own panel.
    // Filled by VeltoGameUI.
    void (*tutorialDirectorStartFirstHint)() = nullptr;

    // ---- The HUD ----
    // The HUD's objects A to H by index 0 to 7 (A to E its accessors, F to H its components' objects).
    // Filled by VeltoGameUI.
    VeltoEngine::GameObject* (*getGameHudObject)(int32_t index) = nullptr;
    // The item buttons (Component[]).
    // Filled by VeltoGameUI.
    managed::Array* (*getGameHudItemButtons)() = nullptr;
    // The item, mode and level pictures (Component[]).
    // Filled by VeltoGameUI.
    managed::Array* (*getGameHudPictures)() = nullptr;
    // The hint the tutorial shows on the HUD when its run starts.
    // Filled by VeltoGameUI.
    VeltoEngine::GameObject* (*getGameHudHint)() = nullptr;
    // The HUD's panels (Component[]).
    // Filled by VeltoGameUI.
    managed::Array* (*getGameHudPanels)() = nullptr;
    // The gauge image.
    // Filled by VeltoGameUI.
    VeltoEngine::Component* (*getGameHudGauge)() = nullptr;
    // Filled by VeltoGameUI.
    void (*gameHudShowMultiplierLevel)(int32_t level) = nullptr;
    // Filled by VeltoGameUI.
    void (*gameHudSetProgress)(float progress) = nullptr;
    // Filled by VeltoGameUI.
    void (*gameHudHideModePanel)() = nullptr;
    // Points the HUD's hit indicator toward a hit: the projectile's offset from the player in x and z.
    // Filled by VeltoGameUI.
    void (*gameHudShowHitIndicator)(float x, float z) = nullptr;
    // Filled by VeltoGameUI.
    void (*gameHudBuildItemButtons)() = nullptr;
    // Filled by VeltoGameUI.
    void (*gameHudRefreshItemButtons)() = nullptr;
    // The chain text.
    // Filled by VeltoGameUI.
    VeltoEngine::Component* (*getGameHudChainText)() = nullptr;
    // The cooldown fill images (Component[]).
    // Filled by VeltoGameUI.
    managed::Array* (*getGameHudCooldownFills)() = nullptr;
    // Puts the on-screen stick back and its tints to rest.
    // Filled by VeltoGameUI.
    void (*gameHudResetStick)() = nullptr;
    // The stick's tint images (Component[]).
    // Filled by VeltoGameUI.
    managed::Array* (*getGameHudStickTints)() = nullptr;
    // The engine objects the input hub wires (Object[], by GameHudInputPart).
    // Filled by VeltoGameUI.
    managed::Array* (*getGameHudInputParts)() = nullptr;
    // The engine objects the HUD binding step binds (Object[], by GameHudPlayerWidget).
    // Filled by VeltoGameUI.
    managed::Array* (*getGameHudBoundParts)() = nullptr;
    // The HUD's control the input hub wires, by GameHudInputPart; null when the HUD has none.
    // Filled by VeltoGameUI.
    VeltoEngine::GameObject* (*getGameHudInputPart)(int32_t part) = nullptr;
    // The stick base's anchored rest position.
    // Filled by VeltoGameUI.
    VeltoEngine::Vector2 (*getGameHudStickRestPosition)() = nullptr;
    // Tints the stick controls with the pressed colour, and back with the idle colour.
    // Filled by VeltoGameUI.
    void (*gameHudSetControlsActive)() = nullptr;
    // Filled by VeltoGameUI.
    void (*gameHudSetControlsIdle)() = nullptr;
    // Shows an enemy's card.
    // Filled by VeltoGamePlay.
    void (*enemyCardShow)(VeltoEngine::MonoBehaviour* card) = nullptr;
    // The scene's HUD (null without one).
    // Filled by VeltoGameUI.
    VeltoEngine::MonoBehaviour* (*getGameHud)() = nullptr;
    // The HUD's toggled objects: 0 the first, 1 the second (the target mode's icon bar), 2 the
    // further object the timed mode hides.
    // Filled by VeltoGameUI.
    VeltoEngine::GameObject* (*getGameHudToggledObject)(int32_t index) = nullptr;
    // Shows the multiplier on the gauge (quantised to 0.05; the level picture when its integer part
    // changes).
    // Filled by VeltoGameUI.
    void (*gameHudUpdateMultiplierGauge)(float multiplier) = nullptr;
    // Deactivates the parent object of the HUD's panel.
    // Filled by VeltoGameUI.
    void (*gameHudHidePanelParent)() = nullptr;

    // ---- Left empty: nothing of the game builds them ----
    // The player's look key.
    // Empty in the player: no part of the game builds it.
    managed::String* (*getPlayerControllerLookKey)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // The player's view-sequence flag.
    // Empty in the player: no part of the game builds it.
    bool (*getPlayerControllerViewFlag)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // Empty in the player: no part of the game builds it.
    void (*setPlayerControllerViewFlag)(VeltoEngine::MonoBehaviour* player, bool on) = nullptr;
    // Empties the weapon's target lists and clears its current target.
    // Empty in the player: no part of the game builds it.
    void (*weaponClearTargets)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // Empties the weapon's second and third target lists and clears its current target.
    // Empty in the player: no part of the game builds it.
    void (*weaponClearLaterTargets)(VeltoEngine::MonoBehaviour* player) = nullptr;
    // Hands the player controller the look of a mode.
    // Empty in the player: no part of the game builds it.
    void (*setPlayerControllerLookKey)(VeltoEngine::MonoBehaviour* player, managed::String* key) = nullptr;
    // The pick-up spawner's game object.
    // Empty in the player: no part of the game builds it.
    VeltoEngine::GameObject* (*getPickupSpawnerObject)() = nullptr;
    // Empty in the player: no part of the game builds it.
    void (*bossControllerResetState)() = nullptr;
    // Despawns every object the pick-up spawner placed (the in-place restart in a scene without a
    // track manager).
    // Empty in the player: no part of the game builds it.
    void (*pickupSpawnerClear)() = nullptr;
};

const GameServices& GetGameServices();
// Replaces the whole record.
void InstallGameServices(const GameServices& services);
// Back to the defaults (all empty).
void ResetGameServices();
