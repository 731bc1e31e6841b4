/*
 * Drives the in-run display: stick and item buttons, progress gauge, mode panel, hit feedback and
 * the way into and out of the pause. Enabling the HUD clears what the last run left behind and
 * starts the routine that loads the selected level when the menu scene is active; the per-frame
 * update then handles the wide-screen layout and the escape key. Other libraries reach the HUD
 * through small service functions, which look up the live instance at each call and do nothing or
 * return an empty value without one. The pause menu's functions and the class declarations close
 * the file.
 */
#include "GameScripts/UI/Hud/GameHud.h"

#include <cmath>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/OptionsPause.h"
#include "GameScripts/Game/Flow/RunModes.h"
#include "GameScripts/Play/Actors/Follower.h"
#include "GameScripts/Play/Pickups/ActiveItems.h"
#include "GameScripts/UI/Inventory/InventoryPanel.h"
#include "GameScripts/UI/Menu/MenuSupport.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using namespace GameMenu;

    // A null array counts as empty, so loops over arrays that were not assigned run zero times.
    int32_t HudLength(managed::Array* array) { return array != nullptr ? int32_t(managed::ArrayGetLength(array)) : 0; }
    template <class T>
    T* HudAt(managed::Array* array, int32_t index)
    {
        // Both ends are checked, so a table shorter than its neighbour yields null instead of a
        // read past its end. The cast below is unchecked: the caller must name the type the array
        // really holds.
        if (index < 0 || index >= HudLength(array))
            return nullptr;
        return static_cast<T*>(array->Elements<managed::Object*>()[index]);
    }

    // Reads the present colour and writes it back with a new alpha, so the tint set by others
    // stays. HudSetColour, in contrast, replaces all four channels.
    void HudSetAlpha(ve::UI::Graphic* graphic, float alpha)
    {
        if (!Live(graphic))
            return;
        ve::Color colour = ve::UI::Graphic_get_color(graphic);
        colour.a = alpha;
        ve::UI::Graphic_set_color(graphic, colour);
    }
    void HudSetColour(ve::UI::Graphic* graphic, ve::Color colour)
    {
        if (Live(graphic))
            ve::UI::Graphic_set_color(graphic, colour);
    }
    // The full-screen hit flash draws only while it shows: a clear image over the whole screen would
    // still blend every pixel of every frame.
    void HudSetFlashAlpha(GameHud* self, float alpha)
    {
        HudSetAlpha(self->hitFlash, alpha);
        // The alpha alone decides whether the image is enabled: 0 switches it off and a value
        // above 0 switches it on again, so callers need no separate call to show the flash.
        if (Live(self->hitFlash))
            ve::Behaviour_set_enabled(self->hitFlash, alpha > 0.0f);
    }
    // Finds the graphic that shares an object with the given component. The stick handle is held
    // as a transform, so tinting it needs this step; null comes back when either part is not live,
    // and HudSetColour accepts that.
    ve::UI::Graphic* HudGraphicOn(ve::Component* component)
    {
        if (!Live(component))
            return nullptr;
        ve::Component* graphic = ve::Component_GetComponent(component, ve::TypeOf<ve::UI::Graphic>());
        return Live(graphic) ? static_cast<ve::UI::Graphic*>(graphic) : nullptr;
    }
    ve::GameObject* HudObjectOf(ve::Component* component) { return Live(component) ? ve::Component_get_gameObject(component) : nullptr; }
    bool HudObjectActive(GameHud* self) { return ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(self)); }

    // The game clock's frame delta (0 without a time scaler).
    float HudGameDelta() { return GameFlow::GameDelta(); }

    // Both fades: 0.8 to 0 alpha over 0.8 s of game time, keeping the graphic's own colour.
    managed::Iterator HudIndicatorFade(ve::UI::Graphic* graphic)
    {
        if (!Live(graphic))
        {
            LogTool_Log(HudText::kIndicatorGone, 5, 12);
            co_return;
        }
        float elapsed = 0.0f;
        // The colour is taken once at the start and used for every step, so a tint written to the
        // graphic during the fade is overwritten at the next step.
        const ve::Color base = ve::UI::Graphic_get_color(graphic);
        float alpha = HudText::kFadeStartAlpha;
        while (elapsed < 1.0f)
        {
            // This counts the finished share of the fade, not seconds. With the 0.8 s named above,
            // a frame of 0.08 s adds 0.1, and the alpha goes from 0.8 to 0.72. A delta of 0 leaves
            // the fade where it is while the routine keeps yielding.
            elapsed += HudGameDelta() * HudText::kFadeRate;
            alpha = ve::Mathf_Lerp(HudText::kFadeStartAlpha, 0.0f, elapsed);
            // Tested in each pass because the graphic can be destroyed while the routine waits for
            // the frame's end, for instance by OnEnable clearing the indicators.
            if (!Live(graphic))
                co_return;
            HudSetColour(graphic, ve::Color{base.r, base.g, base.b, alpha});
            co_yield ve::NewWaitForEndOfFrame();
        }
        // The wait after the last step is one more chance for the graphic to go, so it is tested
        // again before it is touched and destroyed.
        if (!Live(graphic))
            co_return;
        HudSetColour(graphic, ve::Color{base.r, base.g, base.b, alpha});
        // Destroys the object that carries the graphic; with the graphic on the prefab's root, the
        // whole clone goes.
        ve::Object_Destroy(ve::Component_get_gameObject(graphic));
    }

    // Fades the full-screen flash and gives up its handle at the end. It steps like the indicator
    // fade but destroys nothing, since the same image serves the next hit.
    managed::Iterator HudFlash(GameHud* self)
    {
        float elapsed = 0.0f;
        float alpha = HudText::kFadeStartAlpha;
        while (elapsed < 1.0f)
        {
            elapsed += HudGameDelta() * HudText::kFadeRate;
            alpha = ve::Mathf_Lerp(HudText::kFadeStartAlpha, 0.0f, elapsed);
            HudSetFlashAlpha(self, alpha);
            co_yield ve::NewWaitForEndOfFrame();
        }
        // The loop ends with the share at 1 or more, where the clamped interpolation gives 0, so
        // this leaves the image disabled.
        HudSetFlashAlpha(self, alpha);
        // Marks the flash as finished, so the next hit does not try to stop a routine that has
        // already ended.
        self->hitFlashRoutine = nullptr;
    }

    // Returns null without definition tables, so callers test one pointer for both a missing table
    // and a missing entry.
    LevelDefinition* HudLevelAt(int32_t index)
    {
        BalanceTables* tables = Definitions();
        return tables != nullptr ? static_cast<LevelDefinition*>(ListItem(tables->levelDefs, index)) : nullptr;
    }

    // Loads the scene of the level selected in the save, or of the first level when the selection
    // gives no scene. It acts in the menu scene alone; a HUD enabled in another scene ends the
    // routine at the first test. Failure to find or load a scene leads back to the lobby.
    managed::Iterator HudLoadLevel(GameHud* self)
    {
        LogTool_Log(HudText::kLoadingStarts, 3, 18);
        {
            ve::Scene active = ve::SceneManager_GetActiveScene();
            if (!SameText(ve::Scene_get_name(&active), GameNames::kMenuScene))
                co_return;
        }
        LogTool_Log(HudText::kLoadingInMenu, 3, 18);
        SaveData* save = Save();
        managed::String* selected = save != nullptr ? save->selectedLevel : nullptr;
        managed::String* scene = nullptr;
        const int32_t count = Definitions() != nullptr ? ListCount(Definitions()->levelDefs) : 0;
        // The first level with the selected key wins, should two share it. A match whose scene
        // name is null is treated like no match and falls back to the first level; a match with an
        // empty name skips that fallback and is refused below.
        for (int32_t i = 0; i < count; ++i)
        {
            LevelDefinition* level = HudLevelAt(i);
            if (level != nullptr && SameText(level->key, selected))
            {
                scene = level->sceneName;
                break;
            }
        }
        if (scene != nullptr)
        {
            LogTool_Log(HudText::kLoadingScene + ToStd(scene), 6, 12);
        }
        else
        {
            LogTool_Log(HudText::kLoadingFirstLevel, 3, 18);
            LevelDefinition* first = HudLevelAt(0);
            scene = first != nullptr ? first->sceneName : nullptr;
        }
        // A level that cannot be played is refused where it was chosen: the HUD and the loading
        // overlay go, the lobby shows again.
        auto backToLobby = [] {
            CloseScreen(GameNames::kLoadingScreen);
            CloseScreen(GameNames::kHudScreen);
            OpenScreen(GameNames::kMenuScreen);
        };
        // Covers both an empty definition table and a level without a scene name, before the name
        // reaches the scene manager.
        if (scene == nullptr || ToStd(scene).empty())
        {
            LogTool_Log(HudText::kNoPlayableLevel, 4, 12);
            backToLobby();
            co_return;
        }
        ve::AsyncOperation* loading = ve::SceneManager_LoadSceneAsync(scene);
        // No operation means that the load did not start. Yielding null would merely wait and
        // leave the player behind the loading screen, so the lobby is brought back instead.
        if (loading == nullptr)
        {
            LogTool_Log(HudText::kMissingLevelScene + ToStd(scene), 4, 12);
            backToLobby();
            co_return;
        }
        // The routine resumes here once the load is done. The scene change may have taken the HUD
        // with it, hence the test before the opacity is applied.
        co_yield loading;
        if (Live(self))
            GameHud_ApplyControlOpacity(self);
    }

    // Fills one item button after its fitted item (i below the icons' count).
    void HudShowItem(GameHud* self, int32_t i, FittedItem* item)
    {
        auto* icon = HudAt<ve::UI::ImageGraphic>(self->itemIcons, i);
        auto* count = HudAt<ve::UI::Text>(self->itemCounts, i);
        // An emptied item clears its button here, which is why a refresh can work without a reset
        // before it.
        if (item->count < 1)
        {
            if (Live(icon))
            {
                ve::UI::Image_set_sprite(icon, nullptr);
                // An image without a sprite still draws a plain rectangle in its colour, so
                // dropping the sprite is not enough and the alpha goes to 0 too.
                HudSetColour(icon, ve::Color{1.0f, 1.0f, 1.0f, 0.0f});
            }
            SetText(count, "");
            return;
        }
        if (Live(icon))
        {
            ve::Sprite* sprite = Live(self->inventoryPanel) ? InventoryPanel_GetItemSprite(self->inventoryPanel, item->key) : nullptr;
            ve::UI::Image_set_sprite(icon, sprite);
            // Undoes the transparent colour that an empty button carries; a sprite set without
            // this would stay invisible.
            HudSetColour(icon, ve::Color{1.0f, 1.0f, 1.0f, 1.0f});
        }
        SetText(count, std::to_string(item->count));
    }

    // The item buttons' preconditions; false after the failure log.
    ActiveItems* HudItemsReady(GameHud* self)
    {
        ActiveItems* items = ActiveItems::GetInstance();
        // Icons, counts, save and a live item component must all be there. Callers treat the null
        // result as the end of their work, after the log line written here.
        if (HudLength(self->itemIcons) == 0 || HudLength(self->itemCounts) == 0 || Save() == nullptr || !Live(items))
        {
            LogTool_Log(HudText::kNoItems, 4, 12);
            return nullptr;
        }
        return items;
    }

    // ---- The service record's members ----
    ve::MonoBehaviour* HudServiceGet() { return GameHud_Find(); }
    // The index is a contract with the callers of the service record: 0 to 4 are the plain objects
    // A to E, 5 to 7 the objects carrying the run icon, the run badge and the progress frame.
    // Another index gives null, as does an image that is not live.
    ve::GameObject* HudServiceObject(int32_t index)
    {
        GameHud* hud = GameHud_Find();
        if (hud == nullptr)
            return nullptr;
        switch (index)
        {
        case 0: return hud->hudObjectA;
        case 1: return hud->hudObjectB;
        case 2: return hud->hudObjectC;
        case 3: return hud->hudObjectD;
        case 4: return hud->hudObjectE;
        case 5: return HudObjectOf(hud->runIcon);
        case 6: return HudObjectOf(hud->runBadge);
        case 7: return HudObjectOf(hud->progressFrame);
        default: return nullptr;
        }
    }
    // The toggled objects are the first three.
    ve::GameObject* HudServiceToggled(int32_t index) { return index >= 0 && index <= 2 ? HudServiceObject(index) : nullptr; }
    // Hands out the HUD's own array, not a copy, so a caller that writes to it changes the HUD.
    managed::Array* HudServiceItemButtons()
    {
        GameHud* hud = GameHud_Find();
        return hud != nullptr ? hud->runPanelItems : nullptr;
    }
    // Builds a new array at each call, icon first and badge second. The length is 2 even when one
    // of them is unset, so callers must test the entries.
    managed::Array* HudServicePictures()
    {
        GameHud* hud = GameHud_Find();
        if (hud == nullptr)
            return nullptr;
        managed::Array* pictures = managed::ArrayNew(managed::ClassOf<ve::Component>(), 2);
        pictures->Elements<managed::Object*>()[0] = hud->runIcon;
        pictures->Elements<managed::Object*>()[1] = hud->runBadge;
        return pictures;
    }
    ve::Component* HudServiceGauge()
    {
        GameHud* hud = GameHud_Find();
        return hud != nullptr ? hud->progressFill : nullptr;
    }
    // Swaps the gauge's sprites but leaves progressValue alone. A later SetProgress that stays
    // within the same whole number therefore keeps the sprites chosen here.
    void HudServiceSegment(int32_t level)
    {
        if (GameHud* hud = GameHud_Find())
            GameHud_SetProgressSegment(hud, level);
    }
    void HudServiceProgress(float value)
    {
        if (GameHud* hud = GameHud_Find())
            GameHud_SetProgress(hud, value);
    }
    void HudServiceHideModePanel()
    {
        if (GameHud* hud = GameHud_Find())
            GameHud_HideModePanel(hud);
    }
    // The two numbers travel as one vector, with z in the place of y; the indicator's angle is
    // measured in that plane.
    void HudServiceHit(float x, float z)
    {
        if (GameHud* hud = GameHud_Find())
            GameHud_ShowHitIndicator(hud, ve::Vector2{x, z});
    }
    void HudServiceBuild()
    {
        if (GameHud* hud = GameHud_Find())
            GameHud_BuildItemButtons(hud);
    }
    void HudServiceRefresh()
    {
        if (GameHud* hud = GameHud_Find())
            GameHud_RefreshItemButtons(hud);
    }
    ve::Component* HudServiceChainText()
    {
        GameHud* hud = GameHud_Find();
        return hud != nullptr ? hud->diagnosticText : nullptr;
    }
    managed::Array* HudServiceCooldownFills()
    {
        GameHud* hud = GameHud_Find();
        return hud != nullptr ? hud->itemCooldownFills : nullptr;
    }
    void HudServiceResetStick()
    {
        if (GameHud* hud = GameHud_Find())
            GameHud_ResetStick(hud);
    }
    // The order is overlay, base, handle. The third entry is the graphic on the handle's object
    // and is null when there is none.
    managed::Array* HudServiceStickTints()
    {
        GameHud* hud = GameHud_Find();
        if (hud == nullptr)
            return nullptr;
        managed::Array* tints = managed::ArrayNew(managed::ClassOf<ve::Component>(), 3);
        tints->Elements<managed::Object*>()[0] = hud->stickOverlay;
        tints->Elements<managed::Object*>()[1] = hud->stickBase;
        tints->Elements<managed::Object*>()[2] = HudGraphicOn(hud->stickHandle);
        return tints;
    }
    // Without a HUD the answer is (0, 0), which a caller cannot tell from a rest position that
    // really lies there.
    ve::Vector2 HudServiceRestPosition()
    {
        GameHud* hud = GameHud_Find();
        return hud != nullptr ? hud->stickRestPosition : ve::Vector2{0.0f, 0.0f};
    }
    void HudServiceActive()
    {
        if (GameHud* hud = GameHud_Find())
            GameHud_SetControlsActive(hud);
    }
    void HudServiceIdle()
    {
        if (GameHud* hud = GameHud_Find())
            GameHud_SetControlsIdle(hud);
    }
}

// Turns an instance that is no longer live into a plain null, so the service functions need a
// single pointer test before they use the HUD.
GameHud* GameHud_Find()
{
    GameHud* hud = GameHud::GetInstance();
    return Live(hud) ? hud : nullptr;
}

void GameHud_ctor(GameHud* self) { self->wideAspectThreshold = 2.0f; }

// Brings the HUD to its state for a new run. Disabling the HUD's object stops its routines
// wherever they stand, so half-faded indicators and a half-faded flash can still be there and are
// cleared here.
void GameHud_OnEnable(GameHud* self)
{
    for (int32_t i = 0; i < HudLength(self->runStartHiddenObjects); ++i)
        SetActive(HudAt<ve::GameObject>(self->runStartHiddenObjects, i), false);
    // Counting down from the last child keeps the remaining indices right, however soon a
    // destroyed child leaves its parent.
    if (Live(self->hitIndicatorParent))
    {
        // Leftover indicators of the previous run.
        for (int32_t i = ve::Transform_get_childCount(self->hitIndicatorParent) - 1; i >= 0; --i)
            ve::Object_Destroy(ve::Component_get_gameObject(ve::Transform_GetChild(self->hitIndicatorParent, i)));
    }
    HudSetFlashAlpha(self, 0.0f);
    GameDirector* director = GameDirector_Find();
    // The test also accepts classes derived from TimedRunDirector. With no director at all the
    // other branch runs, so the mode panel and object A show.
    if (director != nullptr && managed::ObjectIsInstanceOf(director, managed::ClassOf<TimedRunDirector>()))
    {
        GameHud_HideModePanel(self);
        SetActive(self->hudObjectA, false);
    }
    else
    {
        GameHud_ShowModePanel(self);
        SetActive(self->hudObjectA, true);
    }
    (void)ve::MonoBehaviour_StartCoroutine(self, GameHud_LoadLevelRoutine(self));
    if (Live(self->diagnosticText))
        SetActive(ve::Component_get_gameObject(self->diagnosticText), false);
}

// A disabled or destroyed HUD runs no routine: the flash handle goes with it.
void GameHud_OnDisable(GameHud* self) { self->hitFlashRoutine = nullptr; }
// Just the handle is dropped. The image may keep the alpha it had at that moment until OnEnable
// sets it back to 0.
void GameHud_OnDestroy(GameHud* self) { self->hitFlashRoutine = nullptr; }

// Runs each frame. The escape key is left alone while a tutorial runs; otherwise the state of the
// screen stack decides between closing the pause and opening it.
void GameHud_Update(GameHud* self)
{
    GameHud_FitToWideScreen(self);
    // The escape key toggles the pause: it opens it over the run and resumes from it (through the
    // countdown). The run's pause control leaves the key to the HUD.
    if (EscapePressed() && !TutorialRuns())
    {
        UIScreenStack* stack = UIScreenStack::GetInstance();
        if (Live(stack) && UIScreenStack_IsScreenOpen(stack, Text(GameNames::kPauseScreen)))
        {
            // Goes through PauseMenu_Close, the same path as the menu's own button, so the key
            // obeys the same single-choice rule.
            if (PauseMenu* pause = PauseMenu_Find())
                PauseMenu_Close(pause);
        }
        else
        {
            GameFlow::OpenPause();
        }
    }
    // Keeps the text hidden even when other code has switched it on, since the service record
    // hands it out. Testing the active flag first avoids a call in the frames where it is already
    // off.
    if (Live(self->diagnosticText))
    {
        ve::GameObject* text = ve::Component_get_gameObject(self->diagnosticText);
        if (ve::GameObject_get_activeSelf(text))
            ve::GameObject_SetActive(text, false);
    }
}

// Going to the background opens the pause unless it is open already, which avoids asking for it
// twice. Coming back does nothing, so the player resumes by hand. Without a live screen stack the
// pause is still requested.
void GameHud_OnApplicationPause(GameHud*, bool paused)
{
    UIScreenStack* stack = UIScreenStack::GetInstance();
    if (paused && !(Live(stack) && UIScreenStack_IsScreenOpen(stack, Text(GameNames::kPauseScreen))))
        GameFlow::OpenPause();
}

// The run's pause control takes precedence; the general pause request serves when no live control
// exists.
void GameHud_OpenPauseScreen(GameHud*)
{
    if (PauseControl* control = PauseControl::GetInstance(); Live(control))
        control->OpenPauseScreen();
    else
        GameFlow::OpenPause();
}

// Does not use its HUD argument, so PauseMenu_QuitToMenu may pass the null that GameHud_Find
// returns when the HUD is gone.
void GameHud_QuitToMenu(GameHud*)
{
    // The sound member of the service record can be unfilled; the sounds are then simply not
    // stopped and the way to the menu goes on.
    if (GetGameServices().soundBoardStopAll != nullptr)
        GetGameServices().soundBoardStopAll();
    OpenScreen(GameNames::kMenuScreen);
    ve::SceneManager_LoadScene(Text(GameNames::kMenuScene));
}

// Puts the handle back at its rest position and moves the target and its follower to the world
// origin. Both must move together: a follower left behind would still lie away from its target.
void GameHud_ResetStick(GameHud* self)
{
    if (Live(self->stickHandle))
        ve::RectTransform_set_anchoredPosition(self->stickHandle, self->stickRestPosition);
    if (Live(self->stickTarget))
        ve::Transform_set_position(self->stickTarget, ve::Vector3{0.0f, 0.0f, 0.0f});
    if (Live(self->stickFollower))
    {
        ve::Transform_set_position(self->stickFollower, ve::Vector3{0.0f, 0.0f, 0.0f});
        ve::Component* follower = ve::Component_GetComponent(self->stickFollower, ve::TypeOf<Follower>());
        // The follower is tied to the target again after both have been moved, so it starts from
        // the same point as its target.
        if (Live(follower))
            Follower_SetTarget(static_cast<Follower*>(follower), self->stickTarget, false);
    }
}

// The tint replaces the whole colour, alpha included, so on these three graphics it also overrides
// the opacity that ApplyControlOpacity gave them.
void GameHud_SetControlsIdle(GameHud* self)
{
    HudSetColour(self->stickOverlay, self->idleTint);
    HudSetColour(self->stickBase, self->idleTint);
    HudSetColour(HudGraphicOn(self->stickHandle), self->idleTint);
}

void GameHud_SetControlsActive(GameHud* self)
{
    HudSetColour(self->stickOverlay, self->activeTint);
    HudSetColour(self->stickBase, self->activeTint);
    HudSetColour(HudGraphicOn(self->stickHandle), self->activeTint);
}

// Applies the player's opacity setting to the controls, or 0.3 when there is no save. The level
// loader calls it after the scene has loaded.
void GameHud_ApplyControlOpacity(GameHud* self)
{
    SaveData* save = Save();
    const float opacity = save != nullptr ? save->optionLevel3 : 0.3f;
    if (Live(self->controlsRoot))
    {
        // The false argument leaves out graphics on inactive objects, so those keep their alpha
        // until this runs again with them active.
        managed::Array* graphics = ve::Component_GetComponentsInChildren<ve::UI::Graphic>(self->controlsRoot, false);
        ve::GameObject* rootObject = ve::Component_get_gameObject(self->controlsRoot);
        for (int32_t i = 0; i < HudLength(graphics); ++i)
        {
            auto* graphic = HudAt<ve::UI::Graphic>(graphics, i);
            // A graphic on the root object itself is skipped; the opacity is meant for what lies
            // below it.
            if (Live(graphic) && ve::Component_get_gameObject(graphic) != rootObject)
                HudSetAlpha(graphic, opacity);
        }
    }
    // These two come after the loop on purpose: if they lie below the root, the loop has just
    // given them the plain opacity, and the overlay must end with its smaller or larger share of
    // it.
    HudSetAlpha(self->stickBase, opacity);
    HudSetAlpha(self->stickOverlay, opacity * HudText::kOverlayOpacityShare);
}

// Empties all item buttons and colours their frames. Each array is walked by its own length, so
// the tables need not be equally long.
void GameHud_ResetItemButtons(GameHud* self)
{
    for (int32_t i = 0; i < HudLength(self->itemIcons); ++i)
        if (auto* icon = HudAt<ve::UI::ImageGraphic>(self->itemIcons, i); Live(icon))
        {
            ve::UI::Image_set_sprite(icon, nullptr);
            HudSetColour(icon, ve::Color{1.0f, 1.0f, 1.0f, 0.0f});
        }
    for (int32_t i = 0; i < HudLength(self->itemCounts); ++i)
        SetText(HudAt<ve::UI::Text>(self->itemCounts, i), "");
    for (int32_t i = 0; i < HudLength(self->itemCooldownFills); ++i)
        if (auto* fill = HudAt<ve::UI::ImageGraphic>(self->itemCooldownFills, i); Live(fill))
            ve::UI::Image_set_fillAmount(fill, 0.0f);
    SaveData* save = Save();
    // The save's number of slots splits the frames: with 2, frames 0 and 1 get the unlocked tint
    // and the rest the locked one. Without a save the number is 0 and all frames are locked.
    const int32_t unlocked = save != nullptr ? save->equipSlots : 0;
    for (int32_t i = 0; i < HudLength(self->itemFrames); ++i)
        HudSetColour(HudAt<ve::UI::Graphic>(self->itemFrames, i), i < unlocked ? self->unlockedSlotTint : self->lockedSlotTint);
}

// Fills the buttons from scratch. The reset comes before the precondition test, so when items or
// save are missing the buttons end up empty instead of showing an earlier run's items.
void GameHud_BuildItemButtons(GameHud* self)
{
    GameHud_ResetItemButtons(self);
    ActiveItems* items = HudItemsReady(self);
    if (items == nullptr)
        return;
    const int32_t count = ListCount(items->slots);
    for (int32_t i = 0; i < count; ++i)
    {
        auto* item = static_cast<FittedItem*>(ListItem(items->slots, i));
        // A slot's index is also its button's index, so an empty slot leaves a gap and the later
        // items do not move up. Skipping is enough here because the reset has already cleared the
        // button.
        if (item == nullptr || i >= HudLength(self->itemIcons) || item->count < 1)
            continue;
        HudShowItem(self, i, item);
    }
}

// Brings icons and counts up to date without a reset, so frames and cooldown fills keep their
// state. A null slot leaves its button as it was, while an item with count 0 is cleared by
// HudShowItem.
void GameHud_RefreshItemButtons(GameHud* self)
{
    ActiveItems* items = HudItemsReady(self);
    if (items == nullptr)
        return;
    const int32_t count = ListCount(items->slots);
    for (int32_t i = 0; i < count && i < HudLength(self->itemIcons); ++i)
        if (auto* item = static_cast<FittedItem*>(ListItem(items->slots, i)); item != nullptr)
            HudShowItem(self, i, item);
}

// Shows one hit: a new indicator turned towards the direction, and the shared flash started again.
// Several indicators can fade side by side, but there is just one flash. Without a prefab the
// flash still runs.
void GameHud_ShowHitIndicator(GameHud* self, ve::Vector2 direction)
{
    auto* clone = Live(self->hitIndicatorPrefab) ? static_cast<ve::GameObject*>(ve::Object_Instantiate(static_cast<ve::Object*>(self->hitIndicatorPrefab)))
                                                 : nullptr;
    if (Live(clone))
    {
        ve::Transform* transform = ve::GameObject_get_transform(clone);
        if (Live(self->hitIndicatorParent))
            ve::Transform_SetParent(transform, self->hitIndicatorParent, true);
        // The pose is copied after the parenting, because SetParent keeps the world pose and can
        // rewrite the local scale to do so; a scale set earlier could be lost.
        if (Live(self->hitIndicatorTemplate))
        {
            ve::Transform_set_position(transform, ve::Transform_get_position(self->hitIndicatorTemplate));
            ve::Transform_set_rotation(transform, ve::Transform_get_rotation(self->hitIndicatorTemplate));
            ve::Transform_set_localScale(transform, ve::Transform_get_localScale(self->hitIndicatorTemplate));
        }
        // The angle has no sign: a hit from below and one from above point alike.
        const float angle = ve::Vector2_Angle(ve::Vector2{1.0f, 0.0f}, direction);
        // The angle runs from 0 to 180 degrees: (1, 0) gives 0, (0, 1) gives 90 and (-1, 0) gives
        // 180. It replaces the z rotation alone, so the x and y taken from the template stay.
        const ve::Vector3 euler = ve::Transform_get_localEulerAngles(transform);
        ve::Transform_set_localEulerAngles(transform, ve::Vector3{euler.x, euler.y, angle});
        ve::Component* graphic = ve::GameObject_GetComponentInChildren(clone, ve::TypeOf<ve::UI::Graphic>(), false);
        // A routine cannot start on an inactive object. Without the fade nothing would remove the
        // clone, so it is destroyed at once in that case.
        if (Live(graphic) && HudObjectActive(self))
            (void)ve::MonoBehaviour_StartCoroutine(self, GameHud_IndicatorFadeRoutine(static_cast<ve::UI::Graphic*>(graphic)));
        else
            ve::Object_Destroy(clone);
    }
    // The running flash must stop before a new one starts, or two routines would write different
    // alphas to the same image in each frame.
    if (self->hitFlashRoutine != nullptr)
    {
        ve::MonoBehaviour_StopCoroutine(self, self->hitFlashRoutine);
        self->hitFlashRoutine = nullptr;
    }
    if (HudObjectActive(self))
    {
        // A restarted flash starts again from its full alpha.
        HudSetFlashAlpha(self, HudText::kFadeStartAlpha);
        // The flash yields at least once, since its share starts at 0, so its own clearing of the
        // handle comes after this assignment and is not overwritten by it.
        self->hitFlashRoutine = ve::MonoBehaviour_StartCoroutine(self, GameHud_FlashRoutine(self));
    }
}

// Shows a value whose whole part picks the segment and whose fraction fills it. The value is cut
// down to steps of 0.05 first, so small changes cause no work. For example, 2.37 becomes 47
// twentieths, or 2.35: segment 2 with a fill of 0.35.
void GameHud_SetProgress(GameHud* self, float value)
{
    if (!Live(self->progressFill))
        return;
    const float shown = std::trunc(value * 20.0f) / 20.0f;
    // Comparing floats for equality works here because both sides come from the same rounding:
    // 2.37 and 2.39 both end as 47 divided by 20.
    if (shown == self->progressValue)
        return;
    const int32_t segment = int32_t(std::trunc(shown));
    // The sprites change just when the whole part does: going from 1.95 to 2.05 swaps them, going
    // from 2.05 to 2.10 moves the fill alone.
    if (segment != int32_t(std::trunc(self->progressValue)))
        GameHud_SetProgressSegment(self, segment);
    // With four frame sprites, 4.5 is still drawn as segment 4 half full, while 5.2 is past the
    // table and shows a full bar. The equality test above keeps this log line from repeating while
    // the value stands still.
    if (segment > HudLength(self->progressFrameSprites))
    {
        LogTool_Log(HudText::kProgressOverflow + std::to_string(shown) + HudText::kProgressOverflowSegment + std::to_string(segment), 1, 12);
        ve::UI::Image_set_fillAmount(self->progressFill, 1.0f);
    }
    else
    {
        ve::UI::Image_set_fillAmount(self->progressFill, shown - float(segment));
    }
    // Stored in the overflow case as well. It is the cut value, not the one passed in, because the
    // next call compares against the cut value.
    self->progressValue = shown;
}

// Segments count from 1 and table entries from 0. With four sprites, segment 1 gives index 0,
// segment 4 gives index 3, and segment 6 also ends at index 3; segment 0 would give -1 and is
// raised to 0.
void GameHud_SetProgressSegment(GameHud* self, int32_t segment)
{
    if (!Live(self->progressFrame) || !Live(self->progressFill))
        return;
    // The frame table sets the number of segments for both images. A fill table with fewer entries
    // gives a null sprite for the ones it lacks.
    const int32_t segments = HudLength(self->progressFrameSprites);
    if (segments == 0)
        return;
    // Past the table the last segment shows; below the first, the first.
    int32_t index = segment > segments ? segments - 1 : segment - 1;
    if (index < 0)
        index = 0;
    ve::UI::Image_set_sprite(self->progressFrame, HudAt<ve::Sprite>(self->progressFrameSprites, index));
    ve::UI::Image_set_sprite(self->progressFill, HudAt<ve::Sprite>(self->progressFillSprites, index));
}

namespace
{
    void HudSwitchModePanel(GameHud* self, bool show)
    {
        // Logged before the panel is tested, so the line appears even when there is no panel to
        // switch.
        LogTool_Log((show ? HudText::kModePanelShown : HudText::kModePanelHidden) + std::to_string(ve::Time_get_time()) + HudText::kModePanelSuffix, 2, 12);
        if (!Live(self->modePanel))
            return;
        // It is the panel's parent that is switched, so everything beside the panel under that
        // parent appears and disappears with it. A panel without a parent stays as it is.
        ve::Transform* parent = ve::Transform_get_parent(ve::Component_get_transform(self->modePanel));
        if (Live(parent))
            ve::GameObject_SetActive(ve::Component_get_gameObject(parent), show);
    }
}

void GameHud_ShowModePanel(GameHud* self) { HudSwitchModePanel(self, true); }
void GameHud_HideModePanel(GameHud* self) { HudSwitchModePanel(self, false); }

// Moves two elements to the positions stored for the side the device is turned to. It runs every
// frame from Update, so each branch first compares a position and writes just when it differs.
void GameHud_FitToWideScreen(GameHud* self)
{
    const float height = float(ve::Screen_get_height());
    // The height test comes first and guards the division. With the constructor's threshold of 2,
    // a screen of 2400 by 1080 (2.22) is adjusted, while 1920 by 1080 (1.78) and an exact 2 to 1
    // are not.
    if (height <= 0.0f || float(ve::Screen_get_width()) / height <= self->wideAspectThreshold)
        return;
    if (!Live(self->wideLayoutElementA) || !Live(self->wideLayoutElementB))
        return;
    const int32_t orientation = ve::Screen_get_orientation();
    // One element stands for the pair: A is compared here and B in the branch below, and both are
    // then written together. Code that moves just the other element goes unnoticed until the
    // orientation changes. Orientations other than these two keep the last layout.
    if (orientation == HudText::kLandscapeLeft &&
        ve::Vector2_op_Inequality(ve::RectTransform_get_anchoredPosition(self->wideLayoutElementA), self->elementALeftPosition))
    {
        ve::RectTransform_set_anchoredPosition(self->wideLayoutElementA, self->elementALeftPosition);
        ve::RectTransform_set_anchoredPosition(self->wideLayoutElementB, self->elementBLeftPosition);
    }
    if (orientation == HudText::kLandscapeRight &&
        ve::Vector2_op_Inequality(ve::RectTransform_get_anchoredPosition(self->wideLayoutElementB), self->elementBRightPosition))
    {
        ve::RectTransform_set_anchoredPosition(self->wideLayoutElementB, self->elementBRightPosition);
        ve::RectTransform_set_anchoredPosition(self->wideLayoutElementA, self->elementARightPosition);
    }
}

ve::GameObject* GameHud_GetHudObjectA(GameHud* self) { return self->hudObjectA; }
ve::GameObject* GameHud_GetHudObjectB(GameHud* self) { return self->hudObjectB; }
ve::GameObject* GameHud_GetHudObjectC(GameHud* self) { return self->hudObjectC; }
ve::GameObject* GameHud_GetHudObjectD(GameHud* self) { return self->hudObjectD; }
ve::GameObject* GameHud_GetHudObjectE(GameHud* self) { return self->hudObjectE; }

// These three wrap the coroutines above as the managed objects that StartCoroutine takes, and they
// are also what the class declaration exposes. The indicator's routine needs its graphic but no
// HUD.
managed::Object* GameHud_IndicatorFadeRoutine(ve::UI::Graphic* graphic) { return HudIndicatorFade(graphic).Get(); }
managed::Object* GameHud_FlashRoutine(GameHud* self) { return HudFlash(self).Get(); }
managed::Object* GameHud_LoadLevelRoutine(GameHud* self) { return HudLoadLevel(self).Get(); }

// Follows the same rule as GameHud_Find: a menu that is no longer live counts as none.
PauseMenu* PauseMenu_Find()
{
    PauseMenu* pause = PauseMenu::GetInstance();
    return Live(pause) ? pause : nullptr;
}

// The pause screen's show: the run's pause control freezes the run.
void PauseMenu_OnEnable(PauseMenu*)
{
    // The pause control does the freezing when there is one; otherwise the run is frozen directly,
    // so the pause screen does not show over a running game.
    if (PauseControl* control = PauseControl::GetInstance(); Live(control))
        control->Pause();
    else
        GameFlow::FreezeRun();
}

// The pause screen's menu button: the run's pause control leads back to the menu (the sounds
// stopped, the effects' volume back, the game clock at 1 behind the loading screen).
void PauseMenu_QuitToMenu(PauseMenu* self)
{
    // Leaving and resuming share this gate, so a press that it refuses does neither.
    if (!UIScreen_TakeChoice(self))
        return;
    if (PauseControl* control = PauseControl::GetInstance(); Live(control))
        control->QuitToMenu();
    else
        GameHud_QuitToMenu(GameHud_Find());
}

// Resumes the run by way of the countdown. The menu's button and the escape key in GameHud_Update
// both end here.
void PauseMenu_Close(PauseMenu* self)
{
    if (!UIScreen_TakeChoice(self))
        return;
    // Records what follows the countdown and saves it before that screen opens, so the value is in
    // place by the time the countdown shows.
    ve::PlayerPrefs_SetString(Text(GameNames::kAfterCountdownKey), Text(GameNames::kAfterCountdownResume));
    ve::PlayerPrefs_Save();
    LogTool_LogPlain(HudText::kPauseClosed);
    // The countdown counts over the run, not under the pause.
    if (UIScreenStack* stack = UIScreenStack::GetInstance(); Live(stack))
        UIScreenStack_CloseScreen(stack, Text(GameNames::kPauseScreen));
    OpenScreen(GameNames::kCountdownScreen);
}

// Fills in the HUD's members of the service record. The functions look the HUD up when they are
// called, so the record can be filled before a HUD exists and stays valid when one replaces
// another.
void FillGameHudServices(GameServices& services)
{
    services.getGameHud = &HudServiceGet;
    services.getGameHudObject = &HudServiceObject;
    services.getGameHudToggledObject = &HudServiceToggled;
    services.getGameHudItemButtons = &HudServiceItemButtons;
    services.getGameHudPictures = &HudServicePictures;
    services.getGameHudGauge = &HudServiceGauge;
    services.gameHudShowMultiplierLevel = &HudServiceSegment;
    // Two members share one function here, and so do the two that hide the mode panel below; a
    // change to either function reaches the callers of both names.
    services.gameHudSetProgress = &HudServiceProgress;
    services.gameHudUpdateMultiplierGauge = &HudServiceProgress;
    services.gameHudHideModePanel = &HudServiceHideModePanel;
    services.gameHudHidePanelParent = &HudServiceHideModePanel;
    services.gameHudShowHitIndicator = &HudServiceHit;
    services.gameHudBuildItemButtons = &HudServiceBuild;
    services.gameHudRefreshItemButtons = &HudServiceRefresh;
    services.getGameHudChainText = &HudServiceChainText;
    services.getGameHudCooldownFills = &HudServiceCooldownFills;
    services.gameHudResetStick = &HudServiceResetStick;
    services.getGameHudStickTints = &HudServiceStickTints;
    services.getGameHudStickRestPosition = &HudServiceRestPosition;
    services.gameHudSetControlsActive = &HudServiceActive;
    services.gameHudSetControlsIdle = &HudServiceIdle;
}

void DeclareGameHudClasses(managed::Image* image)
{
    using namespace managed;
    // For state that lives as long as a run of the HUD: a routine handle means nothing after
    // loading, so it is kept private and out of the serialized data.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    // The routines return a plain object pointer in C++, so their managed return type has to be
    // looked up and stated by hand.
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");

    auto hud = DeclareClass<GameHud>(image, "", "GameHud", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(hud);
    // FieldOf states the managed type explicitly. The arrays need it, because the C++ pointer does
    // not tell what kind of element they hold.
    hud.FieldOf("hudElementA", &GameHud::hudElementA, TypeRef{ClassOf<ve::Component>()});
    hud.FieldOf("hudElementB", &GameHud::hudElementB, TypeRef{ClassOf<ve::Component>()});
    hud.Field("controlsRoot", &GameHud::controlsRoot);
    hud.FieldOf("stickBase", &GameHud::stickBase, TypeRef{ClassOf<ve::UI::Graphic>()});
    hud.FieldOf("stickOverlay", &GameHud::stickOverlay, TypeRef{ClassOf<ve::UI::Graphic>()});
    hud.FieldOf("controlsToggle", &GameHud::controlsToggle, TypeRef{ClassOf<ve::Component>()});
    hud.Field("stickTarget", &GameHud::stickTarget);
    hud.Field("stickFollower", &GameHud::stickFollower);
    hud.Field("stickHandle", &GameHud::stickHandle);
    hud.Field("stickRestPosition", &GameHud::stickRestPosition);
    hud.Field("idleTint", &GameHud::idleTint);
    hud.Field("activeTint", &GameHud::activeTint);
    hud.Field("hitIndicatorPrefab", &GameHud::hitIndicatorPrefab);
    hud.Field("hitIndicatorTemplate", &GameHud::hitIndicatorTemplate);
    hud.Field("hitIndicatorParent", &GameHud::hitIndicatorParent);
    hud.FieldOf("hitFlash", &GameHud::hitFlash, TypeRef{ClassOf<ve::UI::Graphic>()});
    hud.Field("hitFlashRoutine", &GameHud::hitFlashRoutine, kState);
    hud.Field("hudObjectA", &GameHud::hudObjectA);
    hud.Field("hudObjectB", &GameHud::hudObjectB);
    hud.Field("hudObjectC", &GameHud::hudObjectC);
    hud.Field("hudObjectD", &GameHud::hudObjectD);
    hud.Field("hudObjectE", &GameHud::hudObjectE);
    hud.FieldOf("modePanel", &GameHud::modePanel, TypeRef{ClassOf<ve::Component>()});
    hud.FieldOf("runIcon", &GameHud::runIcon, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    hud.FieldOf("runBadge", &GameHud::runBadge, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    hud.FieldOf("progressFill", &GameHud::progressFill, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    hud.FieldOf("progressFrame", &GameHud::progressFrame, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    hud.FieldOf("progressFillSprites", &GameHud::progressFillSprites, TypeRef{ArrayOf(ClassOf<ve::Sprite>())});
    hud.FieldOf("progressFrameSprites", &GameHud::progressFrameSprites, TypeRef{ArrayOf(ClassOf<ve::Sprite>())});
    hud.Field("progressValue", &GameHud::progressValue);
    hud.Field("tintGroup", &GameHud::tintGroup);
    hud.FieldOf("runPanelItems", &GameHud::runPanelItems, TypeRef{ArrayOf(ClassOf<ve::Component>())});
    hud.FieldOf("itemIcons", &GameHud::itemIcons, TypeRef{ArrayOf(ClassOf<ve::UI::ImageGraphic>())});
    hud.FieldOf("itemCounts", &GameHud::itemCounts, TypeRef{ArrayOf(ClassOf<ve::UI::Text>())});
    hud.FieldOf("itemCooldownFills", &GameHud::itemCooldownFills, TypeRef{ArrayOf(ClassOf<ve::UI::ImageGraphic>())});
    hud.FieldOf("itemFrames", &GameHud::itemFrames, TypeRef{ArrayOf(ClassOf<ve::UI::Graphic>())});
    hud.Field("unlockedSlotTint", &GameHud::unlockedSlotTint);
    hud.Field("lockedSlotTint", &GameHud::lockedSlotTint);
    hud.FieldOf("inventoryPanel", &GameHud::inventoryPanel, TypeRef{ClassOf<InventoryPanel>()});
    hud.FieldOf("runStartHiddenObjects", &GameHud::runStartHiddenObjects, TypeRef{ArrayOf(ClassOf<ve::GameObject>())});
    hud.Field("runOverlay", &GameHud::runOverlay);
    hud.FieldOf("diagnosticText", &GameHud::diagnosticText, TypeRef{ClassOf<ve::UI::Text>()});
    hud.Field("wideLayoutElementA", &GameHud::wideLayoutElementA);
    hud.Field("wideLayoutElementB", &GameHud::wideLayoutElementB);
    hud.Field("wideAspectThreshold", &GameHud::wideAspectThreshold);
    hud.Field("elementALeftPosition", &GameHud::elementALeftPosition);
    hud.Field("elementARightPosition", &GameHud::elementARightPosition);
    hud.Field("elementBRightPosition", &GameHud::elementBRightPosition);
    hud.Field("elementBLeftPosition", &GameHud::elementBLeftPosition);
    hud.InstanceMethod<&GameHud_ctor>(".ctor");
    hud.InstanceMethod<&GameHud_OnEnable>("OnEnable", kMethodPrivate);
    hud.InstanceMethod<&GameHud_OnDisable>("OnDisable", kMethodPrivate);
    hud.InstanceMethod<&GameHud_OnDestroy>("OnDestroy", kMethodPrivate);
    hud.InstanceMethod<&GameHud_Update>("Update", kMethodPrivate);
    hud.InstanceMethod<&GameHud_OnApplicationPause>("OnApplicationPause", kMethodPrivate);
    hud.InstanceMethod<&GameHud_OpenPauseScreen>("OpenPauseScreen");
    hud.InstanceMethod<&GameHud_QuitToMenu>("QuitToMenu");
    hud.InstanceMethod<&GameHud_ResetStick>("ResetStick");
    hud.InstanceMethod<&GameHud_SetControlsIdle>("SetControlsIdle");
    hud.InstanceMethod<&GameHud_SetControlsActive>("SetControlsActive");
    hud.InstanceMethod<&GameHud_ApplyControlOpacity>("ApplyControlOpacity");
    hud.InstanceMethod<&GameHud_ResetItemButtons>("ResetItemButtons");
    hud.InstanceMethod<&GameHud_BuildItemButtons>("BuildItemButtons");
    hud.InstanceMethod<&GameHud_RefreshItemButtons>("RefreshItemButtons");
    hud.InstanceMethod<&GameHud_ShowHitIndicator>("ShowHitIndicator");
    hud.InstanceMethod<&GameHud_SetProgress>("SetProgress");
    hud.InstanceMethod<&GameHud_SetProgressSegment>("SetProgressSegment");
    hud.InstanceMethod<&GameHud_ShowModePanel>("ShowModePanel");
    hud.InstanceMethod<&GameHud_HideModePanel>("HideModePanel");
    hud.InstanceMethod<&GameHud_FitToWideScreen>("FitToWideScreen");
    hud.InstanceMethod<&GameHud_GetHudObjectA>("GetHudObjectA");
    hud.InstanceMethod<&GameHud_GetHudObjectB>("GetHudObjectB");
    hud.InstanceMethod<&GameHud_GetHudObjectC>("GetHudObjectC");
    hud.InstanceMethod<&GameHud_GetHudObjectD>("GetHudObjectD");
    hud.InstanceMethod<&GameHud_GetHudObjectE>("GetHudObjectE");
    // Declared with Method and not InstanceMethod, since its parameter is the graphic to fade and
    // no HUD is passed as the receiver.
    hud.Method<&GameHud_IndicatorFadeRoutine>("IndicatorFadeRoutine").Returns(enumerator);
    hud.InstanceMethod<&GameHud_FlashRoutine>("FlashRoutine", kMethodPrivate).Returns(enumerator);
    hud.InstanceMethod<&GameHud_LoadLevelRoutine>("LoadLevelRoutine", kMethodPrivate).Returns(enumerator);

    auto pause = DeclareClass<PauseMenu>(image, "", "PauseMenu", ClassOf<ve::MonoBehaviour>());
    // Gives the pause menu its singleton members, as for the HUD above; PauseMenu_Find depends on
    // the instance they provide.
    DeclareSingletonMembers(pause);
    pause.InstanceMethod<&PauseMenu_Close>("Close");
    pause.InstanceMethod<&PauseMenu_OnEnable>("OnEnable", kMethodPrivate);
    pause.InstanceMethod<&PauseMenu_QuitToMenu>("QuitToMenu");
}
