/*
 * Runs the shop's character carousel: it clones display models from the character definitions,
 * shows one character with its stats, price and upgrade entries, and carries out purchases against
 * the save data. The shared state is selectedIndex, a position in the definitions table;
 * RefreshSelection redraws the panels, the upgrade list and the coins from it, so code that
 * changes the index or the save calls it afterwards. OnShow has to run first, because it stores
 * the stage's rest pose and builds the clones that later lookups search. A drag moves the stage in
 * Update, and its release starts a routine that steps the index or slides the stage back; such a
 * routine gives up at once if dragEnabled is off. Other code reaches the screen through the
 * service record, whose functions look up the registered instance at call time.
 */
#include "GameScripts/UI/Shop/ShopScreen.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/ResourceRegistry.h"
#include "GameScripts/Game/Data/AnalyticsFacade.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/UI/Screens/NamedSprite.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "GameScripts/UI/Shop/ShopCharacterModel.h"
#include "GameScripts/UI/Shop/ShopUpgradeEntry.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using GameData::NewText;
    using GameData::TextOf;

    constexpr int32_t kShopEscapeKey = 27;
    // How long after a step the tutorial's shop step runs (scaled engine seconds).
    constexpr float kShopTutorialStepDelay = 0.5f;

    // An engine object that was destroyed can still have a non-null pointer, and only the engine's
    // own bool test tells it apart. The null test comes first, so that test never receives null.
    bool ShopLive(ve::Object* object) { return object != nullptr && ve::Object_op_Implicit(object); }

    void ShopSetActive(ve::GameObject* object, bool active)
    {
        // A reference that is unset or destroyed is skipped quietly, so callers pass scene fields
        // here without testing them.
        if (ShopLive(object))
            ve::GameObject_SetActive(object, active);
    }

    void ShopSetText(ve::UI::Text* text, const std::string& value)
    {
        // The managed string is made only when there is a live text to take it.
        if (ShopLive(text))
            ve::UI::Text_set_text(text, NewText(value));
    }

    DataStore* ShopStore()
    {
        // A destroyed store comes back as plain null, so the helpers below need no more than a
        // nullptr test.
        DataStore* store = DataStore::GetInstance();
        return ShopLive(store) ? store : nullptr;
    }
    SaveData* ShopSave()
    {
        // The save can be null even when the store is live, so callers test the result before they
        // read it or charge coins.
        DataStore* store = ShopStore();
        return store != nullptr ? store->save : nullptr;
    }
    BalanceTables* ShopTables()
    {
        DataStore* store = ShopStore();
        return store != nullptr ? store->definitions : nullptr;
    }
    int32_t ShopCharacterCount()
    {
        // Without tables the count is 0: loops over the characters do nothing and SetSelectedIndex
        // settles on 0.
        BalanceTables* tables = ShopTables();
        return tables != nullptr ? GameData::ListCount(tables->characterDefs) : 0;
    }
    CharacterDefinition* ShopCharacterAt(int32_t index)
    {
        // The index is checked against both ends of the table. With 5 characters, -1 and 5 both
        // give null, which callers take as "no such character".
        BalanceTables* tables = ShopTables();
        if (tables == nullptr || index < 0 || index >= GameData::ListCount(tables->characterDefs))
            return nullptr;
        return static_cast<CharacterDefinition*>(GameData::ListItem(tables->characterDefs, index));
    }

    bool ShopListHasText(managed::Object* list, managed::String* text)
    {
        // Compares by text and not by reference, so a key held in the save matches the same key
        // held in a definition.
        const int32_t count = GameData::ListCount(list);
        for (int32_t i = 0; i < count; ++i)
            if (GameData::SameText(static_cast<managed::String*>(GameData::ListItem(list, i)), text))
                return true;
        return false;
    }

    ve::RectTransform* ShopRectOf(ve::Component* component)
    {
        // Gives null for a dead component and also for one with a plain Transform; the cast is
        // made only after the runtime type check.
        if (!ShopLive(component))
            return nullptr;
        ve::Transform* transform = ve::Component_get_transform(component);
        return managed::ObjectIsInstanceOf(transform, managed::ClassOf<ve::RectTransform>()) ? static_cast<ve::RectTransform*>(transform) : nullptr;
    }

    ShopCharacterModel* ShopModelComponent(ve::GameObject* model)
    {
        return ShopLive(model) ? ve::GameObject_GetComponent<ShopCharacterModel>(model) : nullptr;
    }
    ShopCharacterModel* ShopSelectedModel(ShopScreen* self)
    {
        // Goes by selectedIndex, so the result changes with the selection. FindCharacterModel also
        // logs when it finds nothing, so a call here can leave a line in the log.
        ShopCharacterModel* model = ShopModelComponent(ShopScreen_FindCharacterModel(self, self->selectedIndex));
        return ShopLive(model) ? model : nullptr;
    }

    void ShopPlace(ve::Transform* target, ve::Vector3 position, ve::Quaternion rotation)
    {
        // Position and rotation are world values, so the target's parent does not matter to
        // callers.
        if (!ShopLive(target))
            return;
        ve::Transform_set_position(target, position);
        ve::Transform_set_rotation(target, rotation);
    }
    void ShopPlaceAt(ve::Transform* target, ve::Transform* pose)
    {
        // Without a live pose marker the target stays where it is instead of jumping to the world
        // origin.
        if (ShopLive(pose))
            ShopPlace(target, ve::Transform_get_position(pose), ve::Transform_get_rotation(pose));
    }
    // Here a missing transform counts as the world origin, because the interpolations that use it
    // need some value for each end.
    ve::Vector3 ShopPosition(ve::Transform* transform) { return ShopLive(transform) ? ve::Transform_get_position(transform) : ve::Vector3{}; }
    ve::Quaternion ShopRotation(ve::Transform* transform)
    {
        return ShopLive(transform) ? ve::Transform_get_rotation(transform) : ve::Quaternion_get_identity();
    }

    // Only the horizontal position counts for the carousel; vertical travel has no effect on a
    // drag.
    float ShopPointerX() { return ve::Input_get_mousePosition().x; }
    float ShopDragAmount(ShopScreen* self, float dx)
    {
        // Turns travel into a share from 0 to 1. With a full distance of 400, dx = -100 gives 0.25
        // and dx = 600 gives 1. The sign is dropped, so callers choose the side from dx
        // themselves. A full distance of zero or less counts as fully dragged, which avoids
        // dividing by it.
        return self->dragFullDistance > 0.0f ? ve::Mathf_Clamp01(std::fabs(dx) / self->dragFullDistance) : 1.0f;
    }

    void ShopLogPurchase(const char* parameter, managed::String* key)
    {
        // Missing analytics costs only the event: a line goes to the log and the purchase carries
        // on.
        AnalyticsFacade* analytics = AnalyticsFacade::GetInstance();
        if (ShopLive(analytics))
            AnalyticsFacade_LogEvent(analytics, NewText(GameNames::kShopPurchaseEvent), NewText(parameter), key);
        else
            LogTool_Log(ShopText::kNoAnalytics, 5, 12);
    }

    void ShopLogShortfall(int32_t price, int32_t coins)
    {
        LogTool_LogPlain(std::string(ShopText::kNotEnoughCoins) + std::to_string(price) + ShopText::kNotEnoughCoinsBalance + std::to_string(coins));
    }

    // The coroutine handle is dropped, so a routine started here cannot be stopped through it and
    // has to reach its own end.
    void ShopStartRoutine(ShopScreen* self, managed::Object* routine) { (void)ve::MonoBehaviour_StartCoroutine(self, routine); }

    // ---- The routines ----
    managed::Iterator ShopRelayoutSteps(ShopScreen* self)
    {
        // ResizeUpgradeList measures the entries that are present, and the engine's Destroy takes
        // effect only later in the frame. After two frame ends the cleared entries are gone and
        // the new ones are in place.
        co_yield ve::NewWaitForEndOfFrame();
        co_yield ve::NewWaitForEndOfFrame();
        LogTool_Log(ShopText::kRelayoutStart, 1, 12);
        // Only y goes back to 0, which returns the list to its scroll start; x is kept as it is.
        if (ve::RectTransform* content = ShopRectOf(self->upgradeListContent))
            ve::RectTransform_set_anchoredPosition(content, ve::Vector2{ve::RectTransform_get_anchoredPosition(content).x, 0.0f});
        ShopScreen_ResizeUpgradeList(self);
        ShopScreen_SyncInfoPanel(self);
        LogTool_Log(ShopText::kRelayoutDone, 1, 12);
    }

    // The snap back toward the rest pose from the side the drag went to: `stagePose` is where the
    // current stage was heading, `neighbourPose` where the neighbour came from.
    managed::Iterator ShopSnapBackSteps(ShopScreen* self, bool fromNext, bool withNeighbour)
    {
        // An earlier slide back still holds the stage. The loop below is the only place that
        // suspends with dragEnabled off.
        if (!self->dragEnabled)
            co_return;
        self->dragEnabled = false;
        // The same pairing as in Update: toward the next character the stage goes left while the
        // neighbour comes from the right, so the slide retraces the drag.
        ve::Transform* stagePose = fromNext ? self->leftPose : self->rightPose;
        ve::Transform* neighbourPose = fromNext ? self->rightPose : self->leftPose;
        // Starts from the amount the drag had reached, so the stage does not jump: 100 of 400
        // gives 0.25. With no travel at all the loop is skipped and the rest pose is set directly.
        float t = ShopDragAmount(self, ShopPointerX() - self->dragStart.x);
        while (t > 0.0f)
        {
            // The slide loses one unit a second: from 0.25 it lasts about a quarter of a second,
            // from a full drag about one second.
            t -= ve::Time_get_deltaTime() * 1.0f;
            ShopPlace(self->modelStage, ve::Vector3_Lerp(self->stageRestPosition, ShopPosition(stagePose), t),
                      ve::Quaternion_Lerp(self->stageRestRotation, ShopRotation(stagePose), t));
            // The ends are swapped compared with the stage: at t = 1 the neighbour sits at the
            // rest position, and as t falls to 0 it returns to its side pose.
            if (withNeighbour && ShopLive(self->neighbourStage))
                ve::Transform_set_position(self->neighbourStage, ve::Vector3_Lerp(ShopPosition(neighbourPose), self->stageRestPosition, t));
            co_yield ve::NewWaitForEndOfFrame();
        }
        // The neighbour stage is parked at the left pose whichever side it came from; Update
        // places it on the right side again when the next drag needs it.
        ShopPlaceAt(self->neighbourStage, self->leftPose);
        // The last step of t rarely lands on exactly 0, so the exact rest pose is set once more.
        ShopPlace(self->modelStage, self->stageRestPosition, self->stageRestRotation);
        ShopScreen_RefreshSelection(self);
        // Drags are accepted again only now, when the stage is at rest and the selection is
        // redrawn; OnDragStart ignores the pointer until then.
        self->dragEnabled = true;
    }

    managed::Iterator ShopStepSteps(ShopScreen* self, int32_t step)
    {
        // Refused while a slide back is under way, since both would place the same stage.
        // ShowPrevious and ShowNext turn the flag on first and so get past this test.
        if (!self->dragEnabled)
            co_return;
        // There is no yield between this and the line that turns the flag back on, so the whole
        // switch happens in one go and only the tutorial call waits.
        self->dragEnabled = false;
        ShopPlaceAt(self->neighbourStage, self->leftPose);
        ShopPlace(self->modelStage, self->stageRestPosition, self->stageRestRotation);
        // The old model has to be hidden before the index changes, because it is looked up by
        // selectedIndex and ShowCharacter only switches the new one on.
        ShopSetActive(ShopScreen_FindCharacterModel(self, self->selectedIndex), false);
        // The setter clamps, so a step past either end stays on the last valid character.
        ShopScreen_SetSelectedIndex(self, self->selectedIndex + step);
        // The selected model is now the new one, so it is told whether the information panel is
        // open; that state belongs to the screen and carries over from character to character.
        ShopScreen_SyncInfoPanel(self);
        ShopScreen_RefreshSelection(self);
        self->dragEnabled = true;
        co_yield ve::NewWaitForSeconds(kShopTutorialStepDelay);
        // The service and the tutorial's state are read after the wait, so a tutorial that ended
        // during that half second gets no call.
        const GameServices& services = GetGameServices();
        if (GameFlow::TutorialRunning() && services.tutorialDirectorOnShopStep != nullptr)
            services.tutorialDirectorOnShopStep();
    }

    // ---- The service record's members ----
    ShopScreen* ShopRegistered()
    {
        // Calls through the service record can arrive while no shop exists; each of the functions
        // below then does nothing or returns null.
        ShopScreen* shop = ShopScreen::GetInstance();
        return ShopLive(shop) ? shop : nullptr;
    }
    void ShopServiceBuySelected()
    {
        if (ShopScreen* shop = ShopRegistered())
            ShopScreen_BuySelected(shop);
    }
    void ShopServiceBuyUpgrade(managed::String* key)
    {
        if (ShopScreen* shop = ShopRegistered())
            ShopScreen_BuyUpgrade(shop, key);
    }
    managed::Array* ShopServiceDetailObjects()
    {
        ShopScreen* shop = ShopRegistered();
        if (shop == nullptr)
            return nullptr;
        managed::Array* objects = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), 3);
        // The order A, B, C is fixed and matches what ShowUpgradeDetails writes: heading, name
        // with description, price. A field that is unset leaves null in its slot, so the array has
        // three elements in any case.
        ve::GameObject* hints[3] = {shop->tutorialHintA, shop->tutorialHintB, shop->tutorialHintC};
        for (int i = 0; i < 3; ++i)
            objects->Elements<managed::Object*>()[i] = hints[i];
        return objects;
    }
    ve::MonoBehaviour* ShopServiceHint()
    {
        ShopScreen* shop = ShopRegistered();
        if (shop == nullptr || !ShopLive(shop->tutorialHintA))
            return nullptr;
        // The argument true includes inactive children, so the text is found while its row is
        // hidden.
        return ve::GameObject_GetComponentInChildren<ve::UI::Text>(shop->tutorialHintA, true);
    }
}

void ShopScreen_ctor(ShopScreen* self)
{
    // Four zeros are not a valid rotation, so the identity stands here until OnShow stores the
    // real one.
    self->stageRestRotation = ve::Quaternion_get_identity();
    self->characterModels = static_cast<managed::ListObject*>(managed::ObjectNew(ShopListEntryListClass()));
    self->dragEnabled = true;
    // Both distances are in the units of the pointer's x. The stage reaches its side pose at 400,
    // but a release beyond 80 already counts as a step, so a step can begin with the stage only a
    // fifth of the way.
    self->dragFullDistance = 400.0f;
    self->swipeThreshold = 80.0f;
}

// ---- Coming up, the models and the shown character ----
void ShopScreen_OnShow(ShopScreen* self)
{
    ve::RequireReceiver(self);
    // The rest pose is read only on the first showing. Read again later, a stage left in the
    // middle of a drag would become the new rest pose, and the carousel would drift.
    if (!self->restPoseStored)
    {
        self->restPoseStored = true;
        self->stageRestPosition = ShopPosition(self->modelStage);
        self->stageRestRotation = ShopRotation(self->modelStage);
    }
    SaveData* save = ShopSave();
    // A negative shopSelection means that nothing is pending. BuySelected stores the index there
    // when the coins do not suffice, so the next showing returns to that character.
    const int32_t pending = save != nullptr ? save->shopSelection : -1;
    if (pending < 0)
    {
        managed::String* startKey = NewText(GameNames::kShopStartKey);
        if (ve::PlayerPrefs_GetInt(startKey, 0) == 1)
        {
            // The flag works once: it is cleared and written out here, so only this showing is
            // forced to the first character.
            ve::PlayerPrefs_SetInt(startKey, 0);
            ve::PlayerPrefs_Save();
            self->selectedIndex = 0;
        }
        else
        {
            // Otherwise the shop opens on the character in use; a negative result means there is
            // none to open on, and the first is taken.
            self->selectedIndex = DataStore_IndexOfCurrentCharacter();
            if (self->selectedIndex < 0)
                self->selectedIndex = 0;
        }
    }
    else
    {
        // A definitions download may have shortened the table since the index was stored.
        ShopScreen_SetSelectedIndex(self, pending);
        // The save cannot be null in this branch, as a missing one gave -1 above. The pending
        // index is used up at once, so a later showing goes by the current character again.
        save->shopSelection = -1;
        DataStore_Save();
        LogTool_Log(ShopText::kPendingSelected + std::to_string(self->selectedIndex), 6, 18);
    }
    LogTool_Log(ShopText::kBuildingModels, 1, 12);
    // The clones must exist before RefreshSelection, which looks up the selected one to put it on
    // the stage.
    ShopScreen_BuildCharacterModels(self);
    LogTool_Log(ShopText::kModelsBuilt, 1, 12);
    ShopScreen_RefreshSelection(self);
    // The screen may have been closed in the middle of a drag or slide, so the flags and the
    // stage's pose are put back to their resting state.
    self->dragEnabled = true;
    self->dragging = false;
    ShopPlace(self->modelStage, self->stageRestPosition, self->stageRestRotation);
}

void ShopScreen_BuildCharacterModels(ShopScreen* self)
{
    ve::RequireReceiver(self);
    managed::ListOf<ShopListEntry*> models(self->characterModels);
    // The clones are scene objects of their own; clearing the list alone would leave them in the
    // scene, and each showing would add another set.
    for (int32_t i = 0; i < models.Count(); ++i)
        if (models[i] != nullptr && ShopLive(models[i]->model))
            ve::Object_Destroy(models[i]->model);
    managed::ListClearRaw(self->characterModels);

    ResourceRegistry* registry = ResourceRegistry::GetInstance();
    const int32_t count = ShopCharacterCount();
    for (int32_t i = 0; i < count; ++i)
    {
        CharacterDefinition* definition = ShopCharacterAt(i);
        if (definition == nullptr)
            continue;
        // The prefab is found by charA plus a suffix, while the entry below is filed under key;
        // the two need not be the same text.
        const std::string name = TextOf(definition->charA) + GameNames::kDisplayModelSuffix;
        ve::GameObject* prefab = ShopLive(registry) && registry->displayModels != nullptr
                                     ? ResourceRegistry_FindByName(registry->displayModels, NewText(name))
                                     : nullptr;
        // A character without a prefab gets no entry, so the list can be shorter than the
        // definitions table and positions in the two do not match. That is why FindCharacterModel
        // compares keys.
        if (!ShopLive(prefab))
        {
            LogTool_Log(ShopText::kNoModelPrefab + TextOf(definition->key), 5, 12);
            continue;
        }
        ve::GameObject* clone = ve::Object_Instantiate(prefab);
        // Clones start hidden; ShowCharacter and ShowNeighbourModel switch on the one they need.
        ve::GameObject_SetActive(clone, false);
        auto* entry = static_cast<ShopListEntry*>(managed::ObjectNew(managed::ClassOf<ShopListEntry>()));
        entry->key = definition->key;
        entry->model = clone;
        managed::ListOf<ShopListEntry*>(self->characterModels).Add(entry);
    }
}

void ShopScreen_RefreshSelection(ShopScreen* self)
{
    ve::RequireReceiver(self);
    ShopSetActive(self->hintObjectA, false);
    ShopSetActive(self->hintObjectB, false);
    // The entries are made anew, collapsed: the details of one go with it. The tutorial shows and
    // hides its details by its own steps.
    if (!GameFlow::TutorialRunning())
        ShopScreen_HideUpgradeDetails(self);
    // The old entries must go before ShowCharacter appends the new ones, or the list would hold
    // both sets.
    ShopScreen_ClearUpgradeList(self);
    ShopScreen_ResizeUpgradeList(self);
    // The former character's scroll offset is dropped, so the new list begins at its start.
    if (ve::RectTransform* content = ShopRectOf(self->upgradeListContent))
        ve::RectTransform_set_anchoredPosition(content, ve::Vector2{ve::RectTransform_get_anchoredPosition(content).x, 0.0f});
    // An index outside the table gives null here; ShowCharacter then logs it and leaves the panels
    // as they are.
    ShopScreen_ShowCharacter(self, ShopCharacterAt(self->selectedIndex));
    ShopScreen_UpdateCoinsText(self);
}

int32_t ShopScreen_GetSelectedIndex(ShopScreen* self)
{
    ve::RequireReceiver(self);
    return self->selectedIndex;
}

void ShopScreen_SetSelectedIndex(ShopScreen* self, int32_t index)
{
    ve::RequireReceiver(self);
    // Keeps the index inside the table: with 5 characters, -1 becomes 0 and 7 becomes 4. With an
    // empty table, max(-1, 0) gives 0, so the stored index is never negative. Nothing is redrawn
    // here; the caller does that with RefreshSelection.
    const int32_t count = ShopCharacterCount();
    if (index < 0)
        index = 0;
    else if (index >= count)
        index = std::max(count - 1, 0);
    self->selectedIndex = index;
}

ve::GameObject* ShopScreen_FindCharacterModel(ShopScreen* self, int32_t index)
{
    ve::RequireReceiver(self);
    // An index past the end is read as the last character. A negative one is not raised to 0: it
    // finds no definition and ends in the log line and null below.
    const int32_t last = ShopCharacterCount() - 1;
    if (index > last)
        index = last;
    managed::ListOf<ShopListEntry*> models(self->characterModels);
    if (models.Count() == 0)
        LogTool_Log(ShopText::kNoModels, 4, 12);
    CharacterDefinition* definition = ShopCharacterAt(index);
    // Matches on the key, since characters without a prefab are absent from the list. The model
    // returned may have been destroyed meanwhile, so callers test it with ShopLive.
    if (definition != nullptr)
        for (int32_t i = 0; i < models.Count(); ++i)
            if (models[i] != nullptr && GameData::SameText(models[i]->key, definition->key))
                return models[i]->model;
    // Reached only without a match: the keys that are present are joined for the log, so a missing
    // prefab can be told from a wrong index.
    std::string present;
    for (int32_t i = 0; i < models.Count(); ++i)
        present += (i > 0 ? ", " : "") + (models[i] != nullptr ? TextOf(models[i]->key) : std::string());
    LogTool_Log(ShopText::kModelNotFound + (definition != nullptr ? TextOf(definition->key) : std::to_string(index)) + ShopText::kModelsPresent + present,
                5, 12);
    return nullptr;
}

void ShopScreen_ShowCharacter(ShopScreen* self, CharacterDefinition* definition)
{
    // The definition and selectedIndex must belong to the same character, because the texts come
    // from the first and the model from the second. Upgrade entries are appended, so the list has
    // to be empty on entry, as RefreshSelection leaves it.
    ve::RequireReceiver(self);
    if (definition == nullptr)
    {
        LogTool_Log(ShopText::kNoModelAtIndex + std::to_string(self->selectedIndex), 5, 12);
        return;
    }
    ShopScreen_ShowStats(self, definition);
    ShopSetText(self->characterNameText, GameNames::kShopNamePrefix + TextOf(definition->key));
    // A character without its display model still shows its own price, state and upgrades (the
    // stage keeps what it showed).
    ve::GameObject* model = ShopScreen_FindCharacterModel(self, self->selectedIndex);
    if (!ShopLive(model))
    {
        LogTool_Log(ShopText::kNoModelAtIndex + std::to_string(self->selectedIndex), 5, 12);
        // A destroyed model is turned into plain null, so the null test for its component further
        // down covers both cases.
        model = nullptr;
    }
    else
    {
        ve::Transform* modelTransform = ve::GameObject_get_transform(model);
        if (ShopLive(self->modelStage))
        {
            // After a drag this model can still hang under the neighbour stage. Under modelStage
            // it moves with the stage, and placing it on the stage's own pose removes any offset.
            ve::Transform_SetParent(modelTransform, self->modelStage, false);
            ShopPlaceAt(modelTransform, self->modelStage);
        }
        ve::GameObject_SetActive(model, true);
    }

    ShopCharacterModel* display = model != nullptr ? ShopModelComponent(model) : nullptr;
    // Ownership is decided by a record in the save, not by anything in the definition; null
    // selects the branch with the price.
    CharacterRecord* owned = DataStore_FindOwnedCharacter(definition->key);
    if (owned != nullptr)
    {
        if (ShopLive(display))
            ShopCharacterModel_SetOwned(display, true);
        CharacterRecord* current = DataStore_GetCharacter(DataStore_GetCurrentCharacterIndex());
        ShopSetActive(self->ownedPanel, true);
        ShopSetActive(self->buyPanel, false);
        // Compared by key because the indices differ in kind: selectedIndex counts definitions,
        // while the current character is a position among the owned records.
        if (current != nullptr && GameData::SameText(current->key, definition->key))
        {
            ShopSetText(self->ownedStateText, GameNames::kShopCurrentLabel);
            // The character is already in use, so there is nothing to select.
            ShopSetActive(self->selectButton, false);
        }
        else
        {
            ShopSetText(self->ownedStateText, GameNames::kShopOwnedLabel);
            // An owned character that is not in use can be selected, except during the tutorial.
            ShopSetActive(self->selectButton, !GameFlow::TutorialRunning());
        }
        ShopSetActive(self->pricePanel, false);
    }
    else
    {
        if (ShopLive(display))
            ShopCharacterModel_SetOwned(display, false);
        ShopSetText(self->priceText, ShopText::kPricePrefix + std::to_string(definition->price) + ShopText::kPriceSuffix);
        ShopSetActive(self->ownedPanel, false);
        ShopSetActive(self->buyPanel, true);
        ShopSetActive(self->selectButton, false);
        ShopSetActive(self->pricePanel, true);
    }

    ve::RectTransform* content = ShopRectOf(self->upgradeListContent);
    // Entries appear in the order of keyListC. A key that cannot be turned into an entry is logged
    // and skipped, and the rest of the list still appears.
    const int32_t upgradeCount = GameData::ListCount(definition->keyListC);
    for (int32_t i = 0; i < upgradeCount; ++i)
    {
        auto* key = static_cast<managed::String*>(GameData::ListItem(definition->keyListC, i));
        UpgradeDefinition* upgrade = DataStore_FindUpgradeDefinition(key);
        if (upgrade == nullptr)
        {
            LogTool_Log(ShopText::kNoUpgradeDefinition + TextOf(key), 4, 12);
            continue;
        }
        ve::GameObject* entryObject =
            ShopLive(self->upgradeEntryPrefab) ? ve::Object_Instantiate(self->upgradeEntryPrefab, ve::Vector3{}, ve::Quaternion_get_identity()) : nullptr;
        if (!ShopLive(entryObject))
        {
            LogTool_Log(ShopText::kNoEntryClone, 4, 12);
            continue;
        }
        ve::Transform* entryTransform = ve::GameObject_get_transform(entryObject);
        if (ShopLive(self->upgradeListContent))
            ve::Transform_SetParent(entryTransform, self->upgradeListContent, true);
        if (ve::RectTransform* entryRect = ShopRectOf(entryTransform))
        {
            // The entry takes the width of the list but keeps its own height, because
            // ResizeUpgradeList adds up those heights. Without a content rect it keeps its own
            // width too.
            const float width = content != nullptr ? ve::RectTransform_get_rect(content).width : ve::RectTransform_get_sizeDelta(entryRect).x;
            ve::RectTransform_set_sizeDelta(entryRect, ve::Vector2{width, ve::RectTransform_get_sizeDelta(entryRect).y});
        }
        // Parenting with the world pose kept can change the local scale when the list is scaled,
        // so it is set back to 1.
        ve::Transform_set_localScale(entryTransform, ve::Vector3{1.0f, 1.0f, 1.0f});
        ShopUpgradeEntry* item = ve::GameObject_GetComponent<ShopUpgradeEntry>(entryObject);
        if (!ShopLive(item))
        {
            LogTool_Log(ShopText::kNoEntryComponent, 4, 12);
            continue;
        }
        // Only the owned record can mark an upgrade as bought; for a character that is not owned,
        // each upgrade counts as not bought.
        const bool bought = owned != nullptr && ShopListHasText(owned->upgrades, key);
        ShopUpgradeEntry_Setup(item, upgrade->key, upgrade, bought, owned != nullptr, self);
        // Called with false as well as true, because the clone is reused between refreshes and its
        // parts must match the save both ways.
        if (ShopLive(display))
            ShopCharacterModel_ShowUpgradePart(display, upgrade->upgradeD, bought);
    }
}

void ShopScreen_ShowStats(ShopScreen* self, CharacterDefinition* definition)
{
    ve::RequireReceiver(self);
    if (definition == nullptr)
        return;
    int32_t bonus[8] = {};
    std::vector<UpgradeDefinition*> bought;
    SaveData* save = ShopSave();
    // The bought upgrades come from the save's records, so a character without a record shows its
    // base values alone.
    managed::Object* records = save != nullptr ? SaveData_GetCharacters(save) : nullptr;
    const int32_t recordCount = GameData::ListCount(records);
    for (int32_t r = 0; r < recordCount; ++r)
    {
        auto* record = static_cast<CharacterRecord*>(GameData::ListItem(records, r));
        if (record == nullptr || !GameData::SameText(record->key, definition->key))
            continue;
        const int32_t keyCount = GameData::ListCount(record->upgrades);
        for (int32_t k = 0; k < keyCount; ++k)
        {
            auto* key = static_cast<managed::String*>(GameData::ListItem(record->upgrades, k));
            // A key without a definition, such as one whose upgrade was taken out of the tables,
            // is logged and adds nothing to the totals.
            if (UpgradeDefinition* upgrade = DataStore_FindUpgradeDefinition(key))
                bought.push_back(upgrade);
            else
                LogTool_LogPlain(ShopText::kUnknownBoughtUpgrade + TextOf(key));
        }
    }
    for (UpgradeDefinition* upgrade : bought)
    {
        // An upgrade need not carry a stat block; without one it changes no number.
        if (StatBlock* block = upgrade->statBlock)
        {
            const int32_t values[8] = {block->stat1, block->stat2, block->stat3, block->stat4, block->stat5, block->stat6, block->stat7, block->stat8};
            for (int i = 0; i < 8; ++i)
                bonus[i] += values[i];
        }
    }
    // Without a base block the stats start from zero. The bonuses are then added slot by slot: a
    // base stat1 of 10 with two bought upgrades of 2 and 3 is shown as 15.
    int32_t shown[8] = {};
    if (StatBlock* base = definition->statBlock)
    {
        const int32_t values[8] = {base->stat1, base->stat2, base->stat3, base->stat4, base->stat5, base->stat6, base->stat7, base->stat8};
        std::copy(values, values + 8, shown);
    }
    for (int i = 0; i < 8; ++i)
        shown[i] += bonus[i];
    // The labels do not follow the order of the stats: statText2 shows stat3, statText3 shows
    // stat4 and statText4 shows stat2, while statText5 to statText7 show stat6 to stat8. The sum
    // of stat5 has no label here.
    ShopSetText(self->statText1, std::to_string(shown[0]));
    ShopSetText(self->statText2, std::to_string(shown[2]));
    ShopSetText(self->statText3, std::to_string(shown[3]));
    ShopSetText(self->statText4, std::to_string(shown[1]));
    ShopSetText(self->statText5, std::to_string(shown[5]));
    ShopSetText(self->statText6, std::to_string(shown[6]));
    ShopSetText(self->statText7, std::to_string(shown[7]));

    const int32_t equipmentCount = GameData::ListCount(definition->keyListA);
    // Only the first key of keyListA supplies the equipment value; the others count only toward
    // the number in the text.
    auto* first = equipmentCount > 0 ? static_cast<managed::String*>(GameData::ListItem(definition->keyListA, 0)) : nullptr;
    const std::string line = std::to_string(equipmentCount) + GameNames::kShopEquipmentText;
    BundleDefinition* equipment = first != nullptr ? DataStore_FindBundleDefinition(first) : nullptr;
    // Without a first key or its definition, both equipment texts keep their content.
    if (equipment == nullptr)
        return;
    ShopSetText(self->equipmentValueText, std::to_string(equipment->bundleValue1));
    BundleEntry* entry = DataStore_GetFirstBundleEntry();
    if (entry == nullptr)
        return;
    ShopSetText(self->equipmentCountText, line + std::to_string(entry->entryValue1));
}

void ShopScreen_UpdateCoinsText(ShopScreen* self)
{
    ve::RequireReceiver(self);
    SaveData* save = ShopSave();
    // Without a save the balance is shown as 0.
    ShopSetText(self->coinsText, GameNames::kCoinTextPrefix + std::to_string(save != nullptr ? SaveData_GetCoins(save) : 0));
}

// ---- Purchases ----
void ShopScreen_BuySelected(ShopScreen* self)
{
    ve::RequireReceiver(self);
    CharacterDefinition* definition = ShopCharacterAt(self->selectedIndex);
    SaveData* save = ShopSave();
    // An owned character is refused before anything is charged, so a repeated press cannot buy it
    // twice.
    if (definition == nullptr || save == nullptr || DataStore_FindOwnedCharacter(definition->key) != nullptr)
        return;
    const int32_t price = definition->price;
    const int32_t coins = SaveData_GetCoins(save);
    // The exact price is enough: with a price of 100, 100 coins buy and leave 0, while 99 are
    // refused.
    if (coins < price)
    {
        // The wish is remembered, so the next OnShow opens on this character, for instance after
        // the player has earned more coins.
        save->shopSelection = self->selectedIndex;
        DataStore_Save();
        ShopLogShortfall(price, coins);
        return;
    }
    ShopLogPurchase(GameNames::kShopCharacterParameter, definition->key);
    // The coins go down by the price read before the purchase; the test above keeps the result
    // from going below zero.
    SaveData_SetCoins(save, coins - price);
    CharacterRecord* record = NewCharacterRecord(definition->key);
    LogTool_Log(ShopText::kCharacterBought + TextOf(definition->key), 3, 12);
    DataStore_AddCharacter(record);
    // The tracker hears of the purchase once the character is owned: its reward checks look for
    // the owned record.
    AchievementTracker* tracker = AchievementTracker::GetInstance();
    if (ShopLive(tracker))
        tracker->OnCharacterBought(definition->key);
    // The index is a position among the owned records, and the new record is taken to be the last:
    // with three records after the purchase it becomes 2. The bought character is thus in use at
    // once.
    save->currentCharacter = GameData::ListCount(SaveData_GetCharacters(save)) - 1;
    // Written after the coins, the record and the current index are set, so this save holds all
    // three.
    DataStore_Save();
    ShopScreen_RefreshSelection(self);
}

void ShopScreen_BuyUpgrade(ShopScreen* self, managed::String* key)
{
    ve::RequireReceiver(self);
    UpgradeDefinition* upgrade = DataStore_FindUpgradeDefinition(key);
    if (upgrade == nullptr)
    {
        LogTool_Log(ShopText::kNoUpgradeDefinition + TextOf(key), 4, 12);
        return;
    }
    SaveData* save = ShopSave();
    const int32_t coins = save != nullptr ? SaveData_GetCoins(save) : 0;
    if (save == nullptr || coins <= upgrade->price)
    {
        LogTool_LogPlain(std::string(ShopText::kUpgradeRefused) + std::to_string(upgrade->price) + ShopText::kUpgradeRefusedBalance + std::to_string(coins));
        return;
    }
    // The key names only the upgrade; who receives it is decided by the character on show, so
    // selectedIndex must not change between the press and this call.
    CharacterDefinition* definition = ShopCharacterAt(self->selectedIndex);
    managed::String* characterKey = definition != nullptr ? definition->key : nullptr;
    CharacterRecord* record = definition != nullptr ? DataStore_FindOwnedCharacter(characterKey) : nullptr;
    // Upgrades are kept in the character's own record, so a character that is not owned has
    // nowhere to store one.
    if (record == nullptr)
    {
        LogTool_Log(ShopText::kUpgradeWithoutCharacter + TextOf(characterKey), 4, 12);
        return;
    }
    // The last of the refusals. They all come before the first change to the save, so a refused
    // purchase leaves the coins and lists untouched.
    if (ShopListHasText(record->upgrades, key))
    {
        LogTool_Log(ShopText::kUpgradeOwned, 5, 12);
        return;
    }
    AnalyticsFacade* analytics = AnalyticsFacade::GetInstance();
    if (ShopLive(analytics))
        AnalyticsFacade_LogEvent(analytics, NewText(GameNames::kShopPurchaseEvent), NewText(GameNames::kShopUpgradeParameter), characterKey);
    // A record can come without its lists, so each is created when first needed.
    if (record->upgrades == nullptr)
        record->upgrades = managed::ObjectNew(SaveData_StringListClass());
    if (record->upgradeFlags == nullptr)
        record->upgradeFlags = managed::ObjectNew(SaveData_ListClassOf(managed::GetCoreClass("System", "Boolean")));
    // The two lists run in parallel, one flag for each key. Adding to only one of them would put
    // the later flags beside the wrong keys.
    managed::ListOf<managed::String*>(record->upgrades).Add(key);
    managed::ListOf<bool>(record->upgradeFlags).Add(true);
    SaveData_SetCoins(save, coins - upgrade->price);
    LogTool_LogPlain(ShopText::kUpgradeBought + TextOf(key) + ShopText::kUpgradeBoughtFor + TextOf(characterKey));
    DataStore_Save();
    ShopScreen_RefreshSelection(self);
    // This must follow RefreshSelection, which hides the details outside the tutorial; in the
    // other order the message about the purchase would vanish at once.
    ShopScreen_ShowUpgradeDetails(self, upgrade, true, true);
}

void ShopScreen_GrantStarterCharacter(ShopScreen* self)
{
    ve::RequireReceiver(self);
    SaveData* save = ShopSave();
    CharacterDefinition* first = ShopCharacterAt(0);
    if (save == nullptr || first == nullptr)
    {
        LogTool_Log(ShopText::kNoStarterData, 4, 12);
        return;
    }
    // Once the first character is owned, further calls change nothing, so the grant happens at
    // most once for a save that keeps it.
    if (DataStore_FindOwnedCharacter(first->key) != nullptr)
        return;
    LogTool_Log(ShopText::kGrantingStarter, 6, 18);
    const int32_t price = first->price;
    const int32_t coins = SaveData_GetCoins(save);
    // The grant still requires the price to be covered; otherwise it only logs, and the save stays
    // as it was.
    if (coins < price)
    {
        ShopLogShortfall(price, coins);
        return;
    }
    ShopLogPurchase(GameNames::kShopCharacterParameter, first->key);
    // The balance is set to a fixed amount rather than reduced by the price, so what the player
    // had before does not carry over.
    SaveData_SetCoins(save, ShopText::kStarterBalance);
    CharacterRecord* record = NewCharacterRecord(first->key);
    // The starter upgrade is the first character's first upgrade.
    if (GameData::ListCount(first->keyListC) > 0)
    {
        if (record->upgrades == nullptr)
            record->upgrades = managed::ObjectNew(SaveData_StringListClass());
        if (record->upgradeFlags == nullptr)
            record->upgradeFlags = managed::ObjectNew(SaveData_ListClassOf(managed::GetCoreClass("System", "Boolean")));
        // Key and flag go in together, as in BuyUpgrade, so the two lists keep the same length.
        managed::ListOf<managed::String*>(record->upgrades).Add(static_cast<managed::String*>(GameData::ListItem(first->keyListC, 0)));
        managed::ListOf<bool>(record->upgradeFlags).Add(true);
    }
    DataStore_AddCharacter(record);
    save->currentCharacter = 0;
    DataStore_Save();
}

void ShopScreen_SelectCharacter(ShopScreen* self)
{
    ve::RequireReceiver(self);
    CharacterDefinition* definition = ShopCharacterAt(self->selectedIndex);
    SaveData* save = ShopSave();
    if (definition == nullptr || save == nullptr)
        return;
    managed::Object* records = SaveData_GetCharacters(save);
    const int32_t count = GameData::ListCount(records);
    // Searches by key to turn a definition index into a record index: the fourth character in the
    // table may be the second one owned, and then 1 is stored. If the character is not owned,
    // nothing matches and nothing is saved.
    for (int32_t i = 0; i < count; ++i)
    {
        auto* record = static_cast<CharacterRecord*>(GameData::ListItem(records, i));
        if (record == nullptr || !GameData::SameText(record->key, definition->key))
            continue;
        save->currentCharacter = i;
        DataStore_Save();
        ShopScreen_RefreshSelection(self);
    }
}

// ---- The information panel and the upgrade list ----
void ShopScreen_ShowInfo(ShopScreen* self)
{
    ve::RequireReceiver(self);
    // The two panels swap places. The active state of infoPanel also serves as the memory of the
    // choice, which SyncInfoPanel reads after a change of character.
    ShopSetActive(self->infoPanel, true);
    ShopSetActive(self->detailsPanel, false);
    if (ShopCharacterModel* model = ShopSelectedModel(self))
        ShopCharacterModel_PlayInfoIn(model);
}

void ShopScreen_HideInfo(ShopScreen* self)
{
    ve::RequireReceiver(self);
    // The mirror of ShowInfo: the panel goes off before the model's own panel slides out, so a
    // later sync agrees with it.
    ShopSetActive(self->infoPanel, false);
    ShopSetActive(self->detailsPanel, true);
    if (ShopCharacterModel* model = ShopSelectedModel(self))
        ShopCharacterModel_PlayInfoOut(model);
}

void ShopScreen_SyncInfoPanel(ShopScreen* self)
{
    ve::RequireReceiver(self);
    ShopCharacterModel* model = ShopSelectedModel(self);
    if (model == nullptr)
        return;
    // Reads the panel's own switch, which does not depend on whether its parents are active. An
    // unset panel counts as closed.
    if (ShopLive(self->infoPanel) && ve::GameObject_get_activeSelf(self->infoPanel))
        ShopCharacterModel_PlayInfoIn(model);
    else
        ShopCharacterModel_PlayInfoOut(model);
}

void ShopScreen_RelayoutLater(ShopScreen* self)
{
    // Returns at once; the list is measured two frame ends later, so callers can change entries in
    // the same frame and must not rely on the new height yet.
    ve::RequireReceiver(self);
    ShopStartRoutine(self, ShopScreen_RelayoutRoutine(self));
}

void ShopScreen_ClearUpgradeList(ShopScreen* self)
{
    ve::RequireReceiver(self);
    if (!ShopLive(self->upgradeListContent))
        return;
    ve::GameObject* content = ve::Component_get_gameObject(self->upgradeListContent);
    // The search covers the whole subtree, not only direct children, and false leaves out inactive
    // objects.
    managed::Array* transforms = ve::GameObject_GetComponentsInChildren<ve::Transform>(content, false);
    const size_t count = transforms != nullptr ? transforms->Length() : 0;
    for (size_t i = 0; i < count; ++i)
    {
        auto* transform = static_cast<ve::Transform*>(transforms->Elements<managed::Object*>()[i]);
        // The result includes the content's own transform, which has to survive, or there would be
        // nothing left to hold the new entries. Parts nested in an entry are in the array as well,
        // and those already gone are skipped.
        if (ShopLive(transform) && transform != self->upgradeListContent)
            ve::Object_Destroy(ve::Component_get_gameObject(transform));
    }
}

void ShopScreen_ResizeUpgradeList(ShopScreen* self)
{
    ve::RequireReceiver(self);
    ve::RectTransform* content = ShopRectOf(self->upgradeListContent);
    if (content == nullptr)
        return;
    managed::Array* entries = ve::GameObject_GetComponentsInChildren<ShopUpgradeEntry>(ve::Component_get_gameObject(content), false);
    float sum = 0.0f;
    const size_t count = entries != nullptr ? entries->Length() : 0;
    // The content's height becomes the plain sum of the entry heights: three entries of 120 give
    // 360, and none gives 0. No spacing is added, and inactive entries do not count.
    for (size_t i = 0; i < count; ++i)
        if (ve::RectTransform* rect = ShopRectOf(static_cast<ve::Component*>(entries->Elements<managed::Object*>()[i])))
            sum += ve::RectTransform_get_sizeDelta(rect).y;
    ve::RectTransform_set_sizeDelta(content, ve::Vector2{ve::RectTransform_get_sizeDelta(content).x, sum});
}

void ShopScreen_PreviewUpgradeOnModel(ShopScreen* self, managed::String* partKey)
{
    ve::RequireReceiver(self);
    // Only the model on the main stage takes part; without one the request is dropped.
    if (ShopCharacterModel* model = ShopSelectedModel(self))
        ShopCharacterModel_PreviewUpgrade(model, partKey);
}

namespace
{
    // The words of a detail row (the text under its object, active with it).
    void ShopSetDetailRow(ve::GameObject* row, const std::string& words)
    {
        if (!ShopLive(row))
            return;
        ve::GameObject_SetActive(row, true);
        // Inactive children are searched too, since the text's own object may be switched off.
        auto* text = ve::GameObject_GetComponentInChildren<ve::UI::Text>(row, true);
        if (!ShopLive(text))
            return;
        // Activating the row does not switch on a child that is itself off, so the text's object
        // is activated separately.
        ve::GameObject_SetActive(ve::Component_get_gameObject(text), true);
        ve::UI::Text_set_text(text, NewText(words));
    }

    // The description's first letter in lower case, as it reads after the upgrade's name.
    std::string ShopLowerFirst(std::string words)
    {
        // Only A to Z is changed, so "Adds" becomes "adds"; an empty text or one that begins with
        // another character comes back as it was.
        if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
            words[0] = char(words[0] - 'A' + 'a');
        return words;
    }
}

void ShopScreen_ShowUpgradeDetails(ShopScreen* self, UpgradeDefinition* definition, bool owned, bool justBought)
{
    ve::RequireReceiver(self);
    if (definition == nullptr)
        return;
    // A fresh purchase outranks ownership, so a call with both flags set gets the heading for a
    // purchase.
    const std::string heading = justBought ? ShopText::kDetailsBought : owned ? ShopText::kDetailsOwned : ShopText::kDetailsOnSale;
    const std::string gives = ShopLowerFirst(TextOf(ShopUpgradeEntry_DescriptionText(definition)));
    const std::string price = std::to_string(definition->price) + ShopText::kPriceSuffix;
    ShopSetDetailRow(self->tutorialHintA, heading);
    // The separator is written only when there is a description; otherwise the name stands alone.
    ShopSetDetailRow(self->tutorialHintB, TextOf(definition->upgradeA) + (gives.empty() ? "" : ShopText::kDetailsNameSeparator + gives));
    // The price itself is the same in both cases; only the words before it tell whether it was
    // paid or is being asked.
    ShopSetDetailRow(self->tutorialHintC, (owned || justBought ? ShopText::kDetailsBoughtFor : ShopText::kPricePrefix) + price);
}

void ShopScreen_HideUpgradeDetails(ShopScreen* self)
{
    ve::RequireReceiver(self);
    ShopSetActive(self->tutorialHintA, false);
    ShopSetActive(self->tutorialHintB, false);
    ShopSetActive(self->tutorialHintC, false);
}

ve::Sprite* ShopScreen_FindUpgradeIcon(ShopScreen* self, managed::String* key)
{
    ve::RequireReceiver(self);
    return NamedSprite_FindInArray(self->upgradeIcons, key);
}

ve::Object* ShopScreen_FindNamedObject(ShopScreen* self, managed::String* name)
{
    ve::RequireReceiver(self);
    const size_t count = self->namedObjects != nullptr ? self->namedObjects->Length() : 0;
    for (size_t i = 0; i < count; ++i)
    {
        auto* object = static_cast<ve::Object*>(self->namedObjects->Elements<managed::Object*>()[i]);
        // Dead slots are skipped, and when two objects share a name the first in the array wins.
        if (ShopLive(object) && GameData::SameText(ve::Object_get_name(object), name))
            return object;
    }
    LogTool_Log(ShopText::kNoNamedObject + TextOf(name), 5, 12);
    return nullptr;
}

// ---- The carousel ----
void ShopScreen_Update(ShopScreen* self)
{
    ve::RequireReceiver(self);
    // Tested before the drag check, so Escape works whether or not a drag is under way.
    if (ve::Input_GetKeyDown(kShopEscapeKey))
        ShopScreen_GoBack(self);
    if (!self->dragging)
        return;
    const float dx = ShopPointerX() - self->dragStart.x;
    const float t = ShopDragAmount(self, dx);
    const int32_t count = ShopCharacterCount();
    // Dragging left means the next character. At dx = -100 with a full distance of 400, the stage
    // is a quarter of the way to leftPose and the neighbour a quarter of the way in from
    // rightPose.
    const bool towardNext = dx < 0.0f;
    ve::Transform* stagePose = towardNext ? self->leftPose : self->rightPose;
    ve::Transform* neighbourPose = towardNext ? self->rightPose : self->leftPose;
    ShopPlace(self->modelStage, ve::Vector3_Lerp(self->stageRestPosition, ShopPosition(stagePose), t),
              ve::Quaternion_Lerp(self->stageRestRotation, ShopRotation(stagePose), t));
    // At either end of the table the stage still follows the pointer, but no neighbour comes in.
    const bool hasNeighbour = towardNext ? self->selectedIndex < count - 1 : self->selectedIndex > 0;
    if (!hasNeighbour)
        return;
    ShopPlace(self->neighbourStage, ve::Vector3_Lerp(ShopPosition(neighbourPose), self->stageRestPosition, t),
              ve::Quaternion_Lerp(ShopRotation(neighbourPose), self->stageRestRotation, t));
    // Repeated in each frame of the drag, because the player can change direction without letting
    // go and the other neighbour must then replace this one.
    ShopScreen_ShowNeighbourModel(self, self->selectedIndex + (towardNext ? 1 : -1));
}

void ShopScreen_OnDragStart(ShopScreen* self)
{
    ve::RequireReceiver(self);
    // Refused while a slide back is running, as that routine is still placing the stage.
    if (!self->dragEnabled)
        return;
    // Only the start is recorded here; the movement itself happens in Update while this flag is
    // on.
    self->dragging = true;
    const ve::Vector3 pointer = ve::Input_get_mousePosition();
    self->dragStart = ve::Vector2{pointer.x, pointer.y};
}

void ShopScreen_OnDragEnd(ShopScreen* self)
{
    ve::RequireReceiver(self);
    // Turned off before a routine starts, or Update would go on placing the stage against it.
    self->dragging = false;
    const float dx = ShopPointerX() - self->dragStart.x;
    const int32_t count = ShopCharacterCount();
    const bool hasPrevious = self->selectedIndex != 0;
    const bool hasNext = self->selectedIndex < count - 1;
    // The threshold itself does not count: with 80, a drag of 80 slides back and one of 81 steps.
    // So dx = -120 goes to the next character, while dx = -60 returns to the current one.
    if (std::fabs(dx) > self->swipeThreshold)
    {
        // A wide swipe at the end of the table has nowhere to step, so the stage slides back
        // alone; the false says that no neighbour came in.
        if (dx > 0.0f)
            ShopStartRoutine(self, hasPrevious ? ShopScreen_StepToPreviousRoutine(self) : ShopScreen_SnapBackFromPreviousRoutine(self, false));
        else
            ShopStartRoutine(self, hasNext ? ShopScreen_StepToNextRoutine(self) : ShopScreen_SnapBackFromNextRoutine(self, false));
    }
    else if (dx > 0.0f)
    {
        // On a short drag the neighbour, where there is one, is already partly in view and has to
        // slide out together with the stage.
        ShopStartRoutine(self, ShopScreen_SnapBackFromPreviousRoutine(self, hasPrevious));
    }
    else
    {
        // A release without any travel also comes here; its amount is 0, so the stage is put to
        // rest without a slide.
        ShopStartRoutine(self, ShopScreen_SnapBackFromNextRoutine(self, hasNext));
    }
}

void ShopScreen_ShowPrevious(ShopScreen* self)
{
    ve::RequireReceiver(self);
    if (self->selectedIndex == 0)
        return;
    // The button outranks a drag or slide under way: the step routine would give up with
    // dragEnabled off, and Update would keep moving the stage while dragging is on.
    self->dragEnabled = true;
    self->dragging = false;
    ShopStartRoutine(self, ShopScreen_StepToPreviousRoutine(self));
}

void ShopScreen_ShowNext(ShopScreen* self)
{
    ve::RequireReceiver(self);
    // On the last character there is nothing further; with 5 characters, index 4 stops here.
    if (self->selectedIndex + 1 == ShopCharacterCount())
        return;
    self->dragEnabled = true;
    self->dragging = false;
    ShopStartRoutine(self, ShopScreen_StepToNextRoutine(self));
}

void ShopScreen_ShowNeighbourModel(ShopScreen* self, int32_t index)
{
    ve::RequireReceiver(self);
    if (ShopLive(self->neighbourStage))
    {
        const int32_t children = ve::Transform_get_childCount(self->neighbourStage);
        // Neighbours shown earlier stay attached to this stage, so all of its children are hidden
        // first and just one appears.
        for (int32_t i = 0; i < children; ++i)
            ShopSetActive(ve::Component_get_gameObject(ve::Transform_GetChild(self->neighbourStage, i)), false);
    }
    ve::GameObject* model = ShopScreen_FindCharacterModel(self, index);
    if (!ShopLive(model))
    {
        LogTool_Log(ShopText::kNoNeighbourModel + std::to_string(index), 5, 12);
        return;
    }
    ve::Transform* modelTransform = ve::GameObject_get_transform(model);
    if (ShopLive(self->neighbourStage))
    {
        // The model stays under this stage until ShowCharacter takes it over to the main one.
        ve::Transform_SetParent(modelTransform, self->neighbourStage, false);
        ShopPlaceAt(modelTransform, self->neighbourStage);
    }
    ve::GameObject_SetActive(model, true);
}

void ShopScreen_GoBack(ShopScreen* self)
{
    ve::RequireReceiver(self);
    // The tutorial leads out of the shop itself: its back button, like Escape, waits until it ends.
    if (GameFlow::TutorialRunning())
        return;
    UIScreenStack* stack = UIScreenStack::GetInstance();
    if (ShopLive(stack))
        UIScreenStack_GoBack(stack);
}

// Each call makes a new iterator object; the steps run when the engine advances it as a coroutine.
managed::Object* ShopScreen_RelayoutRoutine(ShopScreen* self) { return ShopRelayoutSteps(self).Get(); }
managed::Object* ShopScreen_SnapBackFromNextRoutine(ShopScreen* self, bool withNeighbour) { return ShopSnapBackSteps(self, true, withNeighbour).Get(); }
managed::Object* ShopScreen_SnapBackFromPreviousRoutine(ShopScreen* self, bool withNeighbour)
{
    return ShopSnapBackSteps(self, false, withNeighbour).Get();
}
// Both directions share the same steps and differ only in the sign of the index change.
managed::Object* ShopScreen_StepToNextRoutine(ShopScreen* self) { return ShopStepSteps(self, 1).Get(); }
managed::Object* ShopScreen_StepToPreviousRoutine(ShopScreen* self) { return ShopStepSteps(self, -1).Get(); }

// The constructor and the field declaration both take the list type from here, so the object
// created matches the type declared for characterModels.
managed::Class* ShopListEntryListClass() { return SaveData_ListClassOf(managed::ClassOf<ShopListEntry>()); }

void FillShopServices(GameServices& services)
{
    // These functions look the screen up on each call and keep no pointer to it, so the record can
    // be filled before a shop exists and stays usable after one is destroyed.
    services.shopScreenBuySelected = &ShopServiceBuySelected;
    services.shopScreenBuyUpgrade = &ShopServiceBuyUpgrade;
    services.getShopScreenDetailObjects = &ShopServiceDetailObjects;
    services.getShopScreenHint = &ShopServiceHint;
}

void DeclareShopScreenClasses(managed::Image* image)
{
    using namespace managed;
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    const TypeRef texts{ClassOf<ve::UI::Text>()};

    // Declared before the screen, because the type of the characterModels field is built from this
    // class.
    auto entry = DeclareClass<ShopListEntry>(image, "", "ShopListEntry", nullptr, kClassPublic | kClassSerializable);
    entry.Field("key", &ShopListEntry::key);
    entry.Field("model", &ShopListEntry::model);

    auto shop = DeclareClass<ShopScreen>(image, "", "ShopScreen", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(shop);
    // A plain managed::Array pointer does not tell its element class, so the array type is spelled
    // out here; the same goes for namedObjects.
    shop.FieldOf("upgradeIcons", &ShopScreen::upgradeIcons, TypeRef{ArrayClassOf(ClassOf<NamedSprite>(), 1)});
    shop.FieldOf("statText1", &ShopScreen::statText1, texts);
    shop.FieldOf("equipmentCountText", &ShopScreen::equipmentCountText, texts);
    shop.FieldOf("equipmentValueText", &ShopScreen::equipmentValueText, texts);
    shop.FieldOf("statText2", &ShopScreen::statText2, texts);
    shop.FieldOf("statText3", &ShopScreen::statText3, texts);
    shop.FieldOf("statText4", &ShopScreen::statText4, texts);
    shop.FieldOf("statText5", &ShopScreen::statText5, texts);
    shop.FieldOf("statText6", &ShopScreen::statText6, texts);
    shop.FieldOf("statText7", &ShopScreen::statText7, texts);
    shop.Field("modelStage", &ShopScreen::modelStage);
    shop.Field("neighbourStage", &ShopScreen::neighbourStage);
    shop.Field("leftPose", &ShopScreen::leftPose);
    shop.Field("rightPose", &ShopScreen::rightPose);
    shop.Field("stageRestRotation", &ShopScreen::stageRestRotation);
    shop.Field("stageRestPosition", &ShopScreen::stageRestPosition);
    shop.Field("infoPanel", &ShopScreen::infoPanel);
    shop.Field("detailsPanel", &ShopScreen::detailsPanel);
    shop.Field("upgradeListContent", &ShopScreen::upgradeListContent);
    shop.Field("upgradeEntryPrefab", &ShopScreen::upgradeEntryPrefab);
    shop.FieldOf("characterNameText", &ShopScreen::characterNameText, texts);
    shop.FieldOf("coinsText", &ShopScreen::coinsText, texts);
    shop.FieldOf("priceText", &ShopScreen::priceText, texts);
    shop.FieldOf("ownedStateText", &ShopScreen::ownedStateText, texts);
    shop.Field("ownedPanel", &ShopScreen::ownedPanel);
    shop.Field("buyPanel", &ShopScreen::buyPanel);
    shop.Field("pricePanel", &ShopScreen::pricePanel);
    shop.Field("selectButton", &ShopScreen::selectButton);
    shop.Field("selectedIndex", &ShopScreen::selectedIndex);
    shop.FieldOf("namedObjects", &ShopScreen::namedObjects, TypeRef{ArrayClassOf(ClassOf<ve::Object>(), 1)});
    shop.FieldOf("characterModels", &ShopScreen::characterModels, TypeRef{ShopListEntryListClass()});
    shop.Field("dragEnabled", &ShopScreen::dragEnabled);
    shop.Field("dragging", &ShopScreen::dragging);
    shop.Field("dragStart", &ShopScreen::dragStart);
    shop.Field("dragFullDistance", &ShopScreen::dragFullDistance);
    shop.Field("swipeThreshold", &ShopScreen::swipeThreshold);
    shop.Field("restPoseStored", &ShopScreen::restPoseStored);
    shop.Field("tutorialHintA", &ShopScreen::tutorialHintA);
    shop.Field("tutorialHintB", &ShopScreen::tutorialHintB);
    shop.Field("tutorialHintC", &ShopScreen::tutorialHintC);
    shop.Field("hintObjectA", &ShopScreen::hintObjectA);
    shop.Field("hintObjectB", &ShopScreen::hintObjectB);
    shop.InstanceMethod<&ShopScreen_ctor>(".ctor");
    shop.InstanceMethod<&ShopScreen_OnShow>("OnShow");
    shop.InstanceMethod<&ShopScreen_BuildCharacterModels>("BuildCharacterModels");
    shop.InstanceMethod<&ShopScreen_RefreshSelection>("RefreshSelection");
    shop.InstanceMethod<&ShopScreen_GetSelectedIndex>("GetSelectedIndex");
    shop.InstanceMethod<&ShopScreen_SetSelectedIndex>("SetSelectedIndex");
    shop.InstanceMethod<&ShopScreen_FindCharacterModel>("FindCharacterModel");
    shop.InstanceMethod<&ShopScreen_ShowCharacter>("ShowCharacter", kMethodPrivate);
    shop.InstanceMethod<&ShopScreen_ShowStats>("ShowStats", kMethodPrivate);
    shop.InstanceMethod<&ShopScreen_UpdateCoinsText>("UpdateCoinsText");
    shop.InstanceMethod<&ShopScreen_BuySelected>("BuySelected");
    shop.InstanceMethod<&ShopScreen_BuyUpgrade>("BuyUpgrade");
    shop.InstanceMethod<&ShopScreen_GrantStarterCharacter>("GrantStarterCharacter");
    shop.InstanceMethod<&ShopScreen_SelectCharacter>("SelectCharacter");
    shop.InstanceMethod<&ShopScreen_ShowInfo>("ShowInfo");
    shop.InstanceMethod<&ShopScreen_HideInfo>("HideInfo");
    shop.InstanceMethod<&ShopScreen_SyncInfoPanel>("SyncInfoPanel");
    shop.InstanceMethod<&ShopScreen_RelayoutLater>("RelayoutLater");
    shop.InstanceMethod<&ShopScreen_ClearUpgradeList>("ClearUpgradeList", kMethodPrivate);
    shop.InstanceMethod<&ShopScreen_ResizeUpgradeList>("ResizeUpgradeList");
    shop.InstanceMethod<&ShopScreen_PreviewUpgradeOnModel>("PreviewUpgradeOnModel");
    shop.InstanceMethod<&ShopScreen_ShowUpgradeDetails>("ShowUpgradeDetails");
    shop.InstanceMethod<&ShopScreen_HideUpgradeDetails>("HideUpgradeDetails");
    shop.InstanceMethod<&ShopScreen_FindUpgradeIcon>("FindUpgradeIcon");
    shop.InstanceMethod<&ShopScreen_FindNamedObject>("FindNamedObject");
    // The engine finds this method by its name and calls it once a frame, so the string must stay
    // as it is whatever the C++ function is called.
    shop.InstanceMethod<&ShopScreen_Update>("Update", kMethodPrivate);
    shop.InstanceMethod<&ShopScreen_OnDragStart>("OnDragStart");
    shop.InstanceMethod<&ShopScreen_OnDragEnd>("OnDragEnd");
    shop.InstanceMethod<&ShopScreen_ShowPrevious>("ShowPrevious");
    shop.InstanceMethod<&ShopScreen_ShowNext>("ShowNext");
    shop.InstanceMethod<&ShopScreen_ShowNeighbourModel>("ShowNeighbourModel", kMethodPrivate);
    shop.InstanceMethod<&ShopScreen_GoBack>("GoBack");
    // The C++ functions return a plain managed object, so the enumerator type of the managed
    // signature is stated separately for each of the routines.
    shop.InstanceMethod<&ShopScreen_RelayoutRoutine>("RelayoutRoutine", kMethodPrivate).Returns(enumerator);
    shop.InstanceMethod<&ShopScreen_SnapBackFromNextRoutine>("SnapBackFromNextRoutine", kMethodPrivate).Returns(enumerator);
    shop.InstanceMethod<&ShopScreen_SnapBackFromPreviousRoutine>("SnapBackFromPreviousRoutine", kMethodPrivate).Returns(enumerator);
    shop.InstanceMethod<&ShopScreen_StepToNextRoutine>("StepToNextRoutine", kMethodPrivate).Returns(enumerator);
    shop.InstanceMethod<&ShopScreen_StepToPreviousRoutine>("StepToPreviousRoutine", kMethodPrivate).Returns(enumerator);
}
