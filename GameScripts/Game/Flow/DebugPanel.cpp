/*
 * Opens a debug screen on a long multi-touch hold and carries out its buttons. DebugGesture times
 * the hold and switches the screen, while the DebugPanel functions act on two stores: flags in the
 * player preferences, and coins and unlocks in the data store's save. Preference changes are
 * written at once; coins and unlocks change the save object without a save call here. The full
 * reset replaces both stores and then loads the launch scene.
 */
#include "GameScripts/Game/Flow/DebugPanel.h"

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/PersistAcrossScenes.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using GameFlow::Live;
    using GameFlow::Text;

    // Raises a null reference instead of returning null, so the callers use the result without a
    // test.
    SaveData* DpDebugSave()
    {
        DataStore* store = DataStore::GetInstance();
        if (!Live(store) || store->save == nullptr)
            managed::RaiseNullReference("no data store or save for the debug panel");
        return store->save;
    }

    // A label that is not live is skipped, so the buttons work without it.
    void DpShowLabel(ve::UI::Text* label, const char* text)
    {
        if (Live(label))
            ve::UI::Text_set_text(label, Text(text));
    }

    // A key never stored reads as 0, so flags start off. Exactly 1 means on; other values count as
    // off.
    bool DpPreferenceOn(const char* key) { return ve::PlayerPrefs_GetInt(Text(key), 0) == 1; }

    void DpSetPreference(const char* key, int32_t value)
    {
        ve::PlayerPrefs_SetInt(Text(key), value);
        ve::PlayerPrefs_Save();
    }

    // Adds a record without searching for one of the same key. The tracker's grant sets all
    // records of a key, so it copes with several.
    void DpUnlockLevel(const char* key)
    {
        SaveData* save = DpDebugSave();
        LevelUnlock* unlock = NewLevelUnlock(Text(key));
        unlock->unlocked = true;
        unlock->seen = false;
        GameData::ListAdd(save->levelUnlocks, unlock);
    }

    // A failed close raises an error, while the result of opening is not tested.
    void DpSwitchDebugScreen(bool open)
    {
        if (open)
            GameFlow::OpenScreen(GameNames::kDebugScreen);
        else if (!GameFlow::CloseScreen(GameNames::kDebugScreen))
            managed::RaiseNullReference("no screen stack for the debug screen");
    }
}

namespace GameFlow
{
    // The slot is static, so all calls share one.
    bool DevelopmentBuild()
    {
        static managed::InternalCallSlot slot{"VeltoEngine.Debug::get_isDebugBuild()"};
        return managed::CallInternal<bool()>(slot);
    }
}

// Timer and hold time start equal, so the first hold takes the full time.
void DebugGesture_ctor(DebugGesture* self)
{
    self->holdTimer = GameFlow::kDebugHoldSeconds;
    self->holdTime = GameFlow::kDebugHoldSeconds;
}

void DebugGesture::Update()
{
    // Only a development build opens the debug screen: its buttons grant coins, unlock levels and
    // wipe the progress without asking.
    if (!GameFlow::DevelopmentBuild())
        return;
    // Strictly more touches than the constant are needed. With fewer, control falls to the last
    // line and the timer starts again, so a hold has to be unbroken.
    if (ve::Input_get_touchCount() > GameFlow::kDebugGestureTouches)
    {
        holdTimer -= ve::Time_get_deltaTime();
        // Closing needs a timer below 0, opening accepts 0 too. With a hold time of 2 and frames
        // of 0.5, the screen opens on the fourth frame and closes on the fifth.
        if (screenShown && holdTimer < 0.0f)
        {
            DpSwitchDebugScreen(false);
            screenShown = false;
        }
        else if (!screenShown && holdTimer <= 0.0f)
        {
            DpSwitchDebugScreen(true);
            screenShown = true;
        }
        else
        {
            // Returns while the hold is still running, because the line at the end would refill
            // the timer.
            return;
        }
    }
    // Reached after a switch or without enough touches. Fingers kept down after a switch must hold
    // for the full time again before the next one.
    holdTimer = holdTime;
}

// Repaints both labels from the stored preferences. SetFlagB and ClearFlags do not touch the
// labels, so this has to run for their changes to show.
void DebugPanel::ShowFlags()
{
    DpShowLabel(chargeCheatLabel, DpPreferenceOn(GameNames::kChargeCheatKey) ? GameFlow::kChargeCheatOnText : GameFlow::kChargeCheatOffText);
    DpShowLabel(flagBLabel, DpPreferenceOn(GameNames::kDebugFlagBKey) ? GameFlow::kFlagBOnText : GameFlow::kFlagBOffText);
}

// The stored preference decides the direction, not the label's text. The label is updated here, so
// no ShowFlags call is needed.
void DebugPanel::ToggleChargeCheat()
{
    if (DpPreferenceOn(GameNames::kChargeCheatKey))
    {
        DpSetPreference(GameNames::kChargeCheatKey, 0);
        DpShowLabel(chargeCheatLabel, GameFlow::kChargeCheatOffText);
    }
    else
    {
        DpShowLabel(chargeCheatLabel, GameFlow::kChargeCheatOnText);
        DpSetPreference(GameNames::kChargeCheatKey, 1);
    }
}

void DebugPanel_SetFlagB() { DpSetPreference(GameNames::kDebugFlagBKey, 1); }

// Clears both flags with one write at the end, where two DpSetPreference calls would write twice.
void DebugPanel_ClearFlags()
{
    ve::PlayerPrefs_SetInt(Text(GameNames::kDebugFlagBKey), 0);
    ve::PlayerPrefs_SetInt(Text(GameNames::kChargeCheatKey), 0);
    ve::PlayerPrefs_Save();
}

void DebugPanel_AddCoins()
{
    SaveData* save = DpDebugSave();
    // Goes through the setter, so its lower limit of 0 applies to the sum.
    SaveData_SetCoins(save, SaveData_GetCoins(save) + GameFlow::kDebugCoins);
}

// Gives the level the tracker grants for mastery, without any achievement level.
void DebugPanel_UnlockBonusLevelA() { DpUnlockLevel(GameNames::kMasteryLevelKey); }
void DebugPanel_UnlockBonusLevelB() { DpUnlockLevel(GameNames::kBonusLevelKey); }

void DebugPanel_CloseDebugScreen() { DpSwitchDebugScreen(false); }

void DebugPanel_ResetAll()
{
    (void)DpDebugSave();
    // The replaced progress is kept aside first, so a reset by mistake can be undone by hand.
    DataStore_KeepProgressAside();
    // Must follow the copy above, which would otherwise keep the fresh save.
    DataStore_ResetSave();
    // Removes all preferences, so both debug flags read as off afterwards.
    ve::PlayerPrefs_DeleteAll();
    // Objects with this marker would outlive the scene change and carry old state into the new
    // start, so their game objects are destroyed before the launch scene loads.
    managed::Array* kept = ve::Object_FindObjectsOfType(managed::ClassGetSystemType(managed::ClassOf<PersistAcrossScenes>()));
    const size_t count = kept != nullptr ? kept->Length() : 0;
    for (size_t i = 0; i < count; ++i)
    {
        auto* marker = static_cast<PersistAcrossScenes*>(kept->Elements<managed::Object*>()[i]);
        if (Live(marker))
            ve::Object_Destroy(ve::Component_get_gameObject(marker));
    }
    LogTool_Log(GameFlow::kResetAllText, 3, 20);
    ve::SceneManager_LoadScene(Text(GameNames::kLaunchScene));
}

void DeclareDebugPanelClasses(managed::Image* image)
{
    using namespace managed;
    Class* behaviour = ClassOf<ve::MonoBehaviour>();

    auto gesture = DeclareClass<DebugGesture>(image, "", "DebugGesture", behaviour);
    gesture.Field("screenShown", &DebugGesture::screenShown);
    gesture.Field("holdTimer", &DebugGesture::holdTimer);
    gesture.Field("holdTime", &DebugGesture::holdTime);
    // Registered as an instance method because this free function takes the object as its first
    // parameter.
    gesture.InstanceMethod<&DebugGesture_ctor>(".ctor");
    gesture.Method<&DebugGesture::Update>("Update", kMethodPrivate);

    auto panel = DeclareClass<DebugPanel>(image, "", "DebugPanel", behaviour);
    panel.Field("chargeCheatLabel", &DebugPanel::chargeCheatLabel);
    panel.Field("flagBLabel", &DebugPanel::flagBLabel);
    panel.Method<&DebugPanel::ShowFlags>("ShowFlags");
    panel.Method<&DebugPanel::ToggleChargeCheat>("ToggleChargeCheat");
    // From here on the handlers are free functions without a panel parameter, as they use none of
    // its fields.
    panel.Method<&DebugPanel_SetFlagB>("SetFlagB");
    panel.Method<&DebugPanel_ClearFlags>("ClearFlags");
    panel.Method<&DebugPanel_AddCoins>("AddCoins");
    panel.Method<&DebugPanel_UnlockBonusLevelA>("UnlockBonusLevelA");
    panel.Method<&DebugPanel_UnlockBonusLevelB>("UnlockBonusLevelB");
    panel.Method<&DebugPanel_CloseDebugScreen>("CloseDebugScreen");
    panel.Method<&DebugPanel_ResetAll>("ResetAll");
}
