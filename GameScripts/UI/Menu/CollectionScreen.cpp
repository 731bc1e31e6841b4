/*
 * Shows the enemies, items and effects of the game in three tabs, with a card for the selected
 * entry and marks for those not yet seen. The first build with a data store clones one entry per
 * distinct key into three lists; after that, switching tabs only shows and hides these clones.
 * Opening a tab clicks its first entry, and a click runs from CollectionEntry_OnClick through
 * DeselectAll and ShowCard to MarkSeen and the tab badges. The seen flags live in the save's
 * species array, which all three tabs share. They change in memory during browsing and are saved
 * by Close.
 */
#include "GameScripts/UI/Menu/CollectionScreen.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/UI/Menu/ItemInfoCard.h"
#include "GameScripts/UI/Menu/LobbyScreen.h"
#include "GameScripts/UI/Menu/MenuSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/Scrollbar.h"
#include "ManagedApi/UI/Slider.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using namespace GameMenu;

    managed::Class* CollectionEntryListClass()
    {
        managed::Class* element = managed::ClassOf<CollectionEntry>();
        return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
    }
    managed::ListObject* CollectionNewList() { return static_cast<managed::ListObject*>(managed::ObjectNew(CollectionEntryListClass())); }

    CollectionEntry* CollectionEntryAt(managed::ListObject* list, int32_t index) { return static_cast<CollectionEntry*>(ListItem(list, index)); }

    // Fixes the tab numbers used throughout: 0 enemies, 1 items, 2 effects. Another number yields
    // null.
    managed::ListObject* CollectionListOf(CollectionScreen* self, int32_t tab)
    {
        switch (tab)
        {
        case 0: return self->enemyEntries;
        case 1: return self->itemEntries;
        case 2: return self->effectEntries;
        default: return nullptr;
        }
    }

    // The keys of a tab's definitions in definition order: the enemies' species keys, the items'
    // and the effects' keys.
    int32_t CollectionDefinitionCount(int32_t tab)
    {
        BalanceTables* tables = Definitions();
        if (tables == nullptr)
            return 0;
        // Without definitions the count is 0, so loops over a tab do nothing. A tab other than 0
        // or 1 is read as effects.
        return ListCount(tab == 0 ? tables->enemyDefs : tab == 1 ? tables->itemDefs : tables->effectDefs);
    }
    managed::String* CollectionDefinitionKey(int32_t tab, int32_t index)
    {
        // Uses the tables without a null test. Callers ask only for indices below
        // CollectionDefinitionCount, which is 0 when there are no tables.
        BalanceTables* tables = Definitions();
        if (tab == 0)
        {
            auto* enemy = static_cast<EnemyDefinition*>(ListItem(tables->enemyDefs, index));
            return enemy != nullptr ? enemy->speciesKey : nullptr;
        }
        if (tab == 1)
        {
            auto* item = static_cast<ItemDefinition*>(ListItem(tables->itemDefs, index));
            return item != nullptr ? item->key : nullptr;
        }
        auto* effect = static_cast<EffectDefinition*>(ListItem(tables->effectDefs, index));
        return effect != nullptr ? effect->key : nullptr;
    }

    // A linear search by key text that passes over entries no longer alive. CollectionAddEntries
    // relies on it to keep each key at most once per list.
    bool CollectionHas(managed::ListObject* list, managed::String* key)
    {
        for (int32_t i = 0; i < ListCount(list); ++i)
        {
            CollectionEntry* entry = CollectionEntryAt(list, i);
            if (Live(entry) && SameText(entry->key, key))
                return true;
        }
        return false;
    }

    void CollectionAddEntries(CollectionScreen* self, int32_t tab)
    {
        managed::ListObject* list = CollectionListOf(self, tab);
        for (int32_t i = 0; i < CollectionDefinitionCount(tab); ++i)
        {
            managed::String* key = CollectionDefinitionKey(tab, i);
            // Definitions with an empty key or a key already listed get no entry. Keys "a", "",
            // "a", "b" give two entries, "a" and "b", so a list index is not always a definition
            // index.
            if (GameData::IsEmptyText(key) || CollectionHas(list, key))
                continue;
            auto* clone = ve::Object_Instantiate<ve::GameObject>(self->entryPrefab);
            ve::Transform* transform = ve::GameObject_get_transform(clone);
            ve::Transform_SetParent(transform, self->content);
            // Set after SetParent, so the clone ends up at local scale 1 under the content
            // whatever the parenting did to its scale.
            ve::Transform_set_localScale(transform, ve::Vector3{1.0f, 1.0f, 1.0f});
            if (auto* entry = ve::GameObject_GetComponent<CollectionEntry>(clone); Live(entry))
            {
                entry->key = key;
                // Only a starting value: ShowCurrentTab works it out again each time the entry's
                // tab is shown.
                entry->isNew = !CollectionScreen_IsSeen(key);
                managed::ListOf<CollectionEntry*>(list).Add(entry);
            }
            // Clones start hidden, and ShowCurrentTab activates those of the chosen tab. Otherwise
            // the entries of all three tabs would appear together in the one content.
            ve::GameObject_SetActive(clone, false);
        }
    }

    // A tab's unseen test: true at the first definition whose key is set and not seen, which also
    // lights the tab's badge.
    bool CollectionTabUnseen(CollectionScreen* self, int32_t tab)
    {
        if (Definitions() == nullptr)
            return false;
        for (int32_t i = 0; i < CollectionDefinitionCount(tab); ++i)
        {
            managed::String* key = CollectionDefinitionKey(tab, i);
            // A key without a species entry is reported as not seen, so it counts as unseen here
            // too.
            if (GameData::IsEmptyText(key) || CollectionScreen_IsSeen(key))
                continue;
            ve::GameObject* badge = tab == 0 ? self->enemyTabBadge : tab == 1 ? self->itemTabBadge : self->effectTabBadge;
            SetActive(badge, true);
            if (tab == 0)
                LogTool_Log(CollectionText::kUnseenEnemy + ToStd(key), 1, 12);
            return true;
        }
        return false;
    }

    // The one path behind the three tab methods. The tab number has to be stored first, because
    // ShowCurrentTab, DeselectAll and ShowCard all read it from the screen.
    void CollectionShowTab(CollectionScreen* self, int32_t tab)
    {
        self->currentTab = tab;
        CollectionScreen_ShowCurrentTab(self);
        // Selects the first entry as if it had been tapped, which fills the card and also marks
        // that key as seen. An empty tab has no first entry and skips this.
        if (CollectionEntry* first = CollectionEntryAt(CollectionListOf(self, tab), 0); Live(first))
            CollectionEntry_OnClick(first);
        // Puts the content back to vertical position 0 for the new tab and keeps its x.
        ve::Vector2 position = ve::RectTransform_get_anchoredPosition(self->content);
        position.y = 0.0f;
        ve::RectTransform_set_anchoredPosition(self->content, position);
    }

    // Gives null for a card that is not alive, instead of asking a dead component for its object.
    ve::GameObject* CollectionEnemyCardObject(CollectionScreen* self) { return Live(self->enemyCard) ? ve::Component_get_gameObject(self->enemyCard) : nullptr; }
    ve::GameObject* CollectionItemCardObject(CollectionScreen* self) { return Live(self->itemCard) ? ve::Component_get_gameObject(self->itemCard) : nullptr; }

    // The enemy card's key field, set by name ("cardKey", or "key" on a card without it).
    void CollectionSetEnemyCardKey(ve::MonoBehaviour* card, managed::String* key)
    {
        // The card is held only as a MonoBehaviour, so its key field is found through the
        // runtime's class data. The write below goes straight to the field's offset with no type
        // check, so a field with either name must hold a managed string reference. A card with
        // neither field is left unchanged.
        managed::Field* field = managed::ClassGetFieldFromName(managed::ObjectGetClass(card), "cardKey");
        if (field == nullptr)
            field = managed::ClassGetFieldFromName(managed::ObjectGetClass(card), "key");
        if (field == nullptr)
            return;
        *reinterpret_cast<managed::String**>(reinterpret_cast<char*>(card) + managed::FieldGetOffset(field)) = key;
    }

    // Searches the save's species array for the key. Keys of enemies, items and effects all go
    // through this one array, so two definitions of different kinds with the same key share one
    // seen flag. Without a save the length is 0 and the result is null.
    SpeciesEntry* CollectionSpeciesEntry(managed::String* key)
    {
        SaveData* save = Save();
        managed::Array* species = save != nullptr ? save->species : nullptr;
        const size_t count = managed::ArrayGetLengthOrZero(species);
        for (size_t i = 0; i < count; ++i)
        {
            auto* entry = static_cast<SpeciesEntry*>(managed::ArrayGetRef(species, i));
            if (entry != nullptr && SameText(entry->key, key))
                return entry;
        }
        return nullptr;
    }
}

void CollectionScreen_ctor(CollectionScreen* self)
{
    self->enemyEntries = CollectionNewList();
    self->itemEntries = CollectionNewList();
    self->effectEntries = CollectionNewList();
    // ShowCurrentTab multiplies this by the number of entries to size the content, so it has to
    // match the height an entry takes up in the layout.
    self->entryHeight = 40.0f;
}

void CollectionScreen_OnEnable(CollectionScreen* self) { CollectionScreen_Build(self); }

// Safe to call repeatedly: the clones are made once, while the enemy tab is shown on each call. If
// there is no store yet, built stays false and a later call tries again.
void CollectionScreen_Build(CollectionScreen* self)
{
    if (Store() != nullptr && !self->built)
    {
        SaveData* save = Save();
        // Fills an empty species array before the entries are made, since each new entry reads its
        // seen flag from it.
        if (save != nullptr && managed::ArrayGetLengthOrZero(save->species) == 0)
            DataStore_BuildSpeciesList();
        self->built = true;
        // Entries stay for the screen's lifetime; definitions added later are not picked up.
        for (int32_t tab = 0; tab < 3; ++tab)
            CollectionAddEntries(self, tab);
    }
    CollectionScreen_ShowEnemyTab(self);
}

void CollectionScreen_ShowEnemyTab(CollectionScreen* self) { CollectionShowTab(self, 0); }
void CollectionScreen_ShowItemTab(CollectionScreen* self) { CollectionShowTab(self, 1); }
void CollectionScreen_ShowEffectTab(CollectionScreen* self) { CollectionShowTab(self, 2); }

void CollectionScreen_ShowCurrentTab(CollectionScreen* self)
{
    // Does the visible part of a tab change but selects nothing; CollectionShowTab adds the
    // selection afterwards.
    const int32_t tab = self->currentTab;
    LogTool_LogPlain(CollectionText::kShowingTab + std::to_string(tab));
    if (tab >= 0 && tab <= 2)
    {
        // Goes through all three lists, not just the chosen one, because the previous tab's
        // entries are still active and have to be hidden.
        for (int32_t other = 0; other < 3; ++other)
        {
            managed::ListObject* list = CollectionListOf(self, other);
            for (int32_t i = 0; i < ListCount(list); ++i)
            {
                CollectionEntry* entry = CollectionEntryAt(list, i);
                if (!Live(entry))
                    continue;
                if (other != tab)
                {
                    ve::GameObject_SetActive(ve::Component_get_gameObject(entry), false);
                    continue;
                }
                // Read again from the save, as the entry may have been seen since it was made. It
                // has to come before Refresh, which copies isNew to the mark.
                entry->isNew = !CollectionScreen_IsSeen(entry->key);
                ve::GameObject_SetActive(ve::Component_get_gameObject(entry), true);
                CollectionEntry_Refresh(entry);
            }
        }
        const int32_t count = ListCount(CollectionListOf(self, tab));
        ve::Vector2 size = ve::RectTransform_get_sizeDelta(self->content);
        // Makes the content just tall enough for the tab's entries: at a height of 40, 12 entries
        // give 480. Hidden entries of other tabs are not counted.
        size.y = self->entryHeight * float(count);
        ve::RectTransform_set_sizeDelta(self->content, size);
        // A tab without entries shows no card.
        SetActive(CollectionEnemyCardObject(self), tab == 0 && count > 0);
        SetActive(CollectionItemCardObject(self), tab != 0 && count > 0);
        // The slider is hidden on the item tab only.
        SetActive(GameMenu::Live(self->scrollSlider) ? ve::Component_get_gameObject(self->scrollSlider) : nullptr, tab != 1);
    }
    // The two controls run in opposite directions, so slider 0 and scrollbar 1 are the same
    // position. The change handlers below use the same relation.
    if (Live(self->scrollSlider))
        ve::UI::Slider_set_value(self->scrollSlider, 0.0f);
    if (Live(self->scrollbar))
        ve::UI::Scrollbar_set_value(self->scrollbar, 1.0f);
}

// Clears the current tab only. A selection left in another tab is cleared when that tab is opened,
// because its first entry is then clicked and calls this again.
void CollectionScreen_DeselectAll(CollectionScreen* self)
{
    managed::ListObject* list = CollectionListOf(self, self->currentTab);
    for (int32_t i = 0; i < ListCount(list); ++i)
        if (CollectionEntry* entry = CollectionEntryAt(list, i); Live(entry))
            CollectionEntry_Deselect(entry);
}

void CollectionScreen_ShowCard(CollectionScreen* self, managed::String* key)
{
    // Enemies use their own card, while items and effects share the item card. Each branch hides
    // the card it does not use.
    if (self->currentTab == 0)
    {
        // Until the enemy card's Show is filled, the enemy tab shows no card.
        const auto show = GetGameServices().enemyCardShow;
        const bool shown = show != nullptr && Live(self->enemyCard);
        if (shown)
        {
            // The key has to be in the card before show runs, since show is given the card alone.
            CollectionSetEnemyCardKey(self->enemyCard, key);
            show(self->enemyCard);
        }
        SetActive(CollectionEnemyCardObject(self), shown);
        SetActive(CollectionItemCardObject(self), false);
    }
    else if (self->currentTab == 1 || self->currentTab == 2)
    {
        if (Live(self->itemCard))
        {
            self->itemCard->key = key;
            ItemInfoCard_Show(self->itemCard);
        }
        SetActive(CollectionItemCardObject(self), true);
        SetActive(CollectionEnemyCardObject(self), false);
    }
    // Marking comes before the badge refresh, so that viewing the last unseen entry of a tab turns
    // its badge off at once.
    CollectionScreen_MarkSeen(key);
    CollectionScreen_RefreshTabBadges(self);
}

void CollectionScreen_RefreshTabBadges(CollectionScreen* self)
{
    SetActive(self->enemyTabBadge, false);
    SetActive(self->itemTabBadge, false);
    SetActive(self->effectTabBadge, false);
    // CollectionTabUnseen can light a badge but never turns one off; passing its result to
    // SetActive is what leaves a fully seen tab dark.
    SetActive(self->enemyTabBadge, CollectionTabUnseen(self, 0));
    SetActive(self->itemTabBadge, CollectionTabUnseen(self, 1));
    SetActive(self->effectTabBadge, CollectionTabUnseen(self, 2));
}

void CollectionScreen_UpdateBadges(CollectionScreen* self) { CollectionScreen_RefreshTabBadges(self); }

// Stops at the first tab with something unseen. As a side effect it lights that tab's badge, but
// it neither checks the later tabs nor turns a badge off, so RefreshTabBadges is the call that
// brings all three up to date.
bool CollectionScreen_HasUnseenEntries(CollectionScreen* self)
{
    return CollectionTabUnseen(self, 0) || CollectionTabUnseen(self, 1) || CollectionTabUnseen(self, 2);
}

bool CollectionScreen_HasEnemyEntry(CollectionScreen* self, managed::String* key) { return CollectionHas(self->enemyEntries, key); }
bool CollectionScreen_HasItemEntry(CollectionScreen* self, managed::String* key) { return CollectionHas(self->itemEntries, key); }
bool CollectionScreen_HasEffectEntry(CollectionScreen* self, managed::String* key) { return CollectionHas(self->effectEntries, key); }

// Not a pure read: an empty species array is built first, so the method also works before the
// screen was ever opened. A key that has no entry after that counts as not seen.
bool CollectionScreen_IsSeen(managed::String* key)
{
    SaveData* save = Save();
    if (save != nullptr && managed::ArrayGetLengthOrZero(save->species) == 0)
        DataStore_BuildSpeciesList();
    SpeciesEntry* entry = CollectionSpeciesEntry(key);
    if (entry == nullptr)
        return false;
    LogTool_Log(CollectionText::kSeenFlag + ToStd(key) + " " + (entry->value ? "true" : "false"), 3, 18);
    return entry->value;
}

// Changes the flag in memory only and leaves saving to the caller. It adds no entry for a key the
// species array does not hold.
void CollectionScreen_MarkSeen(managed::String* key)
{
    if (SpeciesEntry* entry = CollectionSpeciesEntry(key))
        entry->value = true;
}

// Mirrors the scrollbar onto the slider, reading the control itself rather than the passed value.
// Scrollbar 0.25 gives slider 0.75, and the handler below turns 0.75 back into 0.25, so an echoed
// change arrives at the value already set.
void CollectionScreen_OnScrollbarChanged(CollectionScreen* self, float)
{
    ve::UI::Slider_set_value(self->scrollSlider, 1.0f - ve::UI::Scrollbar_get_value(self->scrollbar));
}

void CollectionScreen_OnSliderChanged(CollectionScreen* self, float)
{
    ve::UI::Scrollbar_set_value(self->scrollbar, 1.0f - ve::UI::Slider_get_value(self->scrollSlider));
}

void CollectionScreen_Close(CollectionScreen*)
{
    // The lobby's badge is refreshed from the flags set while browsing; a lobby that is not found
    // is skipped. The save that follows is what stores those flags.
    if (LobbyScreen* lobby = LobbyScreen_Find())
        LobbyScreen_RefreshCollectionBadge(lobby);
    DataStore_Save();
    CloseScreen(GameNames::kCollectionScreen);
}

// Starts with an empty key rather than null; CollectionAddEntries then sets the real one.
void CollectionEntry_ctor(CollectionEntry* self) { self->key = managed::StringEmpty(); }

// Copies key and isNew to the visible parts. A missing label or mark is only logged with the
// object's name, and the other part is still updated.
void CollectionEntry_Refresh(CollectionEntry* self)
{
    const std::string name = ToStd(ve::Object_get_name(self));
    if (Live(self->label))
        ve::UI::Text_set_text(self->label, self->key);
    else
        LogTool_Log(CollectionText::kNoLabel + name, 4, 12);
    if (Live(self->newMark))
        ve::GameObject_SetActive(self->newMark, self->isNew);
    else
        LogTool_Log(CollectionText::kNoMark + name, 4, 12);
}

// The order matters: DeselectAll also clears this entry, so it has to run before the entry marks
// itself as selected.
void CollectionEntry_OnClick(CollectionEntry* self)
{
    CollectionScreen* screen = CollectionScreen::GetInstance();
    if (Live(screen))
        CollectionScreen_DeselectAll(screen);
    self->isSelected = true;
    SetActive(self->highlight, true);
    // Cleared here directly, because MarkSeen changes only the save and would leave this entry's
    // mark lit until the tab is shown again.
    self->isNew = false;
    SetActive(self->newMark, false);
    if (Live(screen))
        CollectionScreen_ShowCard(screen, self->key);
}

void CollectionEntry_Deselect(CollectionEntry* self)
{
    self->isSelected = false;
    SetActive(self->highlight, false);
}

// Makes both classes known to the managed runtime under the given member names.
void DeclareCollectionClasses(managed::Image* image)
{
    using namespace managed;
    // For values worked out at run time, such as the entry lists, the built flag and the current
    // tab. They are kept out of serialization, so a stored scene cannot bring in a built flag
    // without its clones.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;

    auto entry = DeclareClass<CollectionEntry>(image, "", "CollectionEntry", ClassOf<ve::MonoBehaviour>());
    entry.Field("key", &CollectionEntry::key);
    entry.Field("newMark", &CollectionEntry::newMark);
    entry.Field("isNew", &CollectionEntry::isNew, kState);
    entry.Field("isSelected", &CollectionEntry::isSelected, kState);
    entry.Field("highlight", &CollectionEntry::highlight);
    entry.FieldOf("label", &CollectionEntry::label, TypeRef{ClassOf<ve::UI::Text>()});
    entry.InstanceMethod<&CollectionEntry_ctor>(".ctor");
    entry.InstanceMethod<&CollectionEntry_Refresh>("Refresh");
    entry.InstanceMethod<&CollectionEntry_OnClick>("OnClick");
    entry.InstanceMethod<&CollectionEntry_Deselect>("Deselect");

    auto screen = DeclareClass<CollectionScreen>(image, "", "CollectionScreen", ClassOf<ve::MonoBehaviour>());
    // Adds the singleton's members; CollectionEntry_OnClick reaches the screen through
    // GetInstance.
    DeclareSingletonMembers(screen);
    screen.Field("enemyTabBadge", &CollectionScreen::enemyTabBadge);
    screen.Field("itemTabBadge", &CollectionScreen::itemTabBadge);
    screen.Field("effectTabBadge", &CollectionScreen::effectTabBadge);
    screen.Field("entryPrefab", &CollectionScreen::entryPrefab);
    screen.Field("content", &CollectionScreen::content);
    // The C++ fields are all plain ListObject pointers, so the element type is given through the
    // inflated list class, the same one the constructor creates.
    screen.FieldOf("enemyEntries", &CollectionScreen::enemyEntries, TypeRef{CollectionEntryListClass()}, kState);
    screen.FieldOf("itemEntries", &CollectionScreen::itemEntries, TypeRef{CollectionEntryListClass()}, kState);
    screen.FieldOf("effectEntries", &CollectionScreen::effectEntries, TypeRef{CollectionEntryListClass()}, kState);
    screen.Field("entryHeight", &CollectionScreen::entryHeight);
    screen.Field("built", &CollectionScreen::built, kState);
    screen.Field("currentTab", &CollectionScreen::currentTab, kState);
    screen.FieldOf("itemCard", &CollectionScreen::itemCard, TypeRef{ClassOf<ItemInfoCard>()});
    screen.Field("enemyCard", &CollectionScreen::enemyCard);
    screen.FieldOf("scrollbar", &CollectionScreen::scrollbar, TypeRef{ClassOf<ve::UI::Scrollbar>()});
    screen.FieldOf("scrollSlider", &CollectionScreen::scrollSlider, TypeRef{ClassOf<ve::UI::Slider>()});
    screen.InstanceMethod<&CollectionScreen_ctor>(".ctor");
    screen.InstanceMethod<&CollectionScreen_OnEnable>("OnEnable", kMethodPrivate);
    screen.InstanceMethod<&CollectionScreen_Build>("Build");
    screen.InstanceMethod<&CollectionScreen_ShowEnemyTab>("ShowEnemyTab");
    screen.InstanceMethod<&CollectionScreen_ShowItemTab>("ShowItemTab");
    screen.InstanceMethod<&CollectionScreen_ShowEffectTab>("ShowEffectTab");
    screen.InstanceMethod<&CollectionScreen_ShowCurrentTab>("ShowCurrentTab");
    screen.InstanceMethod<&CollectionScreen_DeselectAll>("DeselectAll");
    screen.InstanceMethod<&CollectionScreen_ShowCard>("ShowCard");
    screen.InstanceMethod<&CollectionScreen_RefreshTabBadges>("RefreshTabBadges");
    screen.InstanceMethod<&CollectionScreen_UpdateBadges>("UpdateBadges");
    screen.InstanceMethod<&CollectionScreen_HasUnseenEntries>("HasUnseenEntries");
    screen.InstanceMethod<&CollectionScreen_HasEnemyEntry>("HasEnemyEntry");
    screen.InstanceMethod<&CollectionScreen_HasItemEntry>("HasItemEntry");
    screen.InstanceMethod<&CollectionScreen_HasEffectEntry>("HasEffectEntry");
    // These two take only a key and no screen, so they are registered with Method, unlike the
    // functions around them that receive the screen as their first parameter.
    screen.Method<&CollectionScreen_IsSeen>("IsSeen");
    screen.Method<&CollectionScreen_MarkSeen>("MarkSeen");
    screen.InstanceMethod<&CollectionScreen_OnScrollbarChanged>("OnScrollbarChanged");
    screen.InstanceMethod<&CollectionScreen_OnSliderChanged>("OnSliderChanged");
    screen.InstanceMethod<&CollectionScreen_Close>("Close");
}
