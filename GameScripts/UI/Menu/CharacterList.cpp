/*
 * Fills the menu's character buttons from the data store and passes a tap on to the shop. When the
 * panel is enabled it matches its buttons to the character definitions, leaves out the current
 * character, and hands each live button its picture, key, ownership and affordability through
 * Setup. Setup also stores the definition index in the button, and that index is what OnClick
 * later writes to the save as the shop selection. Definitions, owned characters and coins are read
 * from the shared store on each call, so the panel keeps no copy that could go stale. The last
 * part registers both classes with the managed runtime.
 */
#include "GameScripts/UI/Menu/CharacterList.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/ScreenRequest.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/UI/Menu/MenuSupport.h"
#include "GameScripts/UI/Screens/NamedSprite.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // Raises a null reference unless both the store and its save exist, so callers can use
    // store->save without a test. The definitions are not covered by this check, which is why the
    // two helpers below test them themselves.
    DataStore* ClStore()
    {
        DataStore* store = GameMenu::Store();
        if (store == nullptr || store->save == nullptr)
            managed::RaiseNullReference("no data store for the character list");
        return store;
    }

    // The index is a position in characterDefs, not a button position. Callers test the result for
    // null before using it.
    CharacterDefinition* ClDefinition(int32_t index)
    {
        DataStore* store = ClStore();
        managed::Object* defs = store->definitions != nullptr ? store->definitions->characterDefs : nullptr;
        return static_cast<CharacterDefinition*>(GameMenu::ListItem(defs, index));
    }

    // A store without definitions counts as zero characters, which ends OnEnable's loop at its
    // first button.
    int32_t ClDefinitionCount()
    {
        DataStore* store = ClStore();
        return store->definitions != nullptr ? GameMenu::ListCount(store->definitions->characterDefs) : 0;
    }

    // A coroutine body: it yields a wait for the end of the frame first, and the shop opens only
    // when the coroutine is resumed after that.
    managed::Iterator ClOpenShop()
    {
        co_yield ve::NewWaitForEndOfFrame();
        UIScreenStack_OpenScreen(GameMenu::Text(GameNames::kShopScreen));
    }
}

void CharacterListItem::Setup(ve::Sprite* sprite, managed::String* key, int32_t index, bool owned, bool affordable)
{
    LogTool_LogPlain(GameMenu::kCharacterItemText + GameMenu::ToStd(key) + GameMenu::kCharacterItemInfix + GameMenu::ToStd(ve::Object_get_name(this)));
    if (GameMenu::Live(picture))
        ve::UI::Image_set_sprite(picture, sprite);
    if (GameMenu::Live(nameLabel))
        ve::UI::Text_set_text(nameLabel, key);
    // Keeps the definition index, not the button's place in the list; the two differ for buttons
    // at or after the current character.
    characterIndex = index;
    if (owned)
    {
        if (GameMenu::Live(picture))
            ve::UI::Graphic_set_color(picture, ownedPictureColour);
        if (GameMenu::Live(nameLabel))
            ve::UI::Graphic_set_color(nameLabel, ownedLabelColour);
        GameMenu::SetActive(lockBadge, false);
    }
    else
    {
        if (GameMenu::Live(picture))
            ve::UI::Graphic_set_color(picture, otherPictureColour);
        if (GameMenu::Live(nameLabel))
            ve::UI::Graphic_set_color(nameLabel, otherLabelColour);
        // The badge marks a character that is neither owned nor affordable. One that could be
        // bought now gets the not-owned colours but no badge.
        GameMenu::SetActive(lockBadge, !affordable);
    }
}

void CharacterListItem::OnClick()
{
    // The selection has to be in the save before DataStore_Save runs, and both come before the
    // coroutine that opens the shop, so the choice is already stored when the shop appears.
    ClStore()->save->shopSelection = characterIndex;
    DataStore_Save();
    (void)ve::MonoBehaviour_StartCoroutine(this, OpenShopRoutine());
}

// Hands the iterator out as a managed object, the form StartCoroutine takes in OnClick.
managed::Object* CharacterListItem::OpenShopRoutine() { return ClOpenShop().Get(); }

// Creates both lists empty, so the panel does not start with null list fields.
void CharacterListPanel_ctor(CharacterListPanel* self)
{
    self->items = managed::ObjectNew(CharacterListItemListClass());
    self->pictures = managed::ObjectNew(NamedSpriteListClass());
}

// Runs through the buttons in list order and stops at whichever ends first, the buttons or the
// characters to show.
void CharacterListPanel::OnEnable()
{
    const int32_t current = DataStore_IndexOfCurrentCharacter();
    LogTool_LogPlain(GameMenu::kCharacterListCurrentText + std::to_string(current));
    const int32_t count = GameMenu::ListCount(items);
    const int32_t definitions = ClDefinitionCount();
    for (int32_t i = 0; i < count; ++i)
    {
        // Skips the current character by moving later buttons up one definition. With current 2
        // and five definitions, buttons 0, 1, 2 and 3 show definitions 0, 1, 3 and 4; a fifth
        // button would get 5 and end the loop.
        const int32_t shown = i < current ? i : i + 1;
        // More buttons than characters to show: the rest stay as they are.
        if (shown >= definitions)
            break;
        auto* item = static_cast<CharacterListItem*>(GameMenu::ListItem(items, i));
        CharacterDefinition* definition = ClDefinition(shown);
        // A dead button or a null definition is passed over without ending the loop, so the
        // buttons after it are still set up.
        if (GameMenu::Live(item) && definition != nullptr)
            item->Setup(FindPicture(definition->key), definition->key, shown, IsOwned(shown), CanAfford(shown));
        CharacterRecord* owned = DataStore_GetCurrentCharacter();
        managed::String* key = owned != nullptr ? owned->key : nullptr;
        if (GameMenu::Live(currentPicture))
            ve::UI::Image_set_sprite(currentPicture, FindPicture(key));
        if (GameMenu::Live(currentLabel))
            ve::UI::Text_set_text(currentLabel, key);
    }
}

ve::Sprite* CharacterListPanel::FindPicture(managed::String* key) { return NamedSprite_FindInList(pictures, key); }

// Ownership is looked up by the definition's key, not by its index. A null definition counts as
// not owned.
bool CharacterListPanel::IsOwned(int32_t index)
{
    CharacterDefinition* definition = ClDefinition(index);
    return definition != nullptr && DataStore_FindOwnedCharacter(definition->key) != nullptr;
}

// The comparison is strict: a price of 100 needs at least 101 coins, and exactly 100 is not
// enough. Changing it also changes which buttons show the lock badge.
bool CharacterListPanel::CanAfford(int32_t index)
{
    CharacterDefinition* definition = ClDefinition(index);
    return definition != nullptr && definition->price < SaveData_GetCoins(ClStore()->save);
}

void CharacterListPanel::OpenShop() { UIScreenStack_OpenScreen(GameMenu::Text(GameNames::kShopScreen)); }

void CharacterListPanel::PlayIntro()
{
    // No screen defines a panel intro; the stack has nothing to play.
}

// Builds the closed type List<CharacterListItem> from the generic List`1. The constructor and the
// field declaration both use it, so the created object and the declared field type agree.
managed::Class* CharacterListItemListClass()
{
    managed::Class* element = managed::ClassOf<CharacterListItem>();
    return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
}

// Registers the names, types and member addresses that the managed side sees. A field or method
// added to either class has to be added here as well to be visible there.
void DeclareCharacterListClasses(managed::Image* image)
{
    using namespace managed;
    Class* behaviour = ClassOf<ve::MonoBehaviour>();
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");

    auto item = DeclareClass<CharacterListItem>(image, "", "CharacterListItem", behaviour);
    item.FieldOf("picture", &CharacterListItem::picture, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    item.FieldOf("nameLabel", &CharacterListItem::nameLabel, TypeRef{ClassOf<ve::UI::Text>()});
    item.Field("characterIndex", &CharacterListItem::characterIndex);
    item.Field("lockBadge", &CharacterListItem::lockBadge);
    item.Field("ownedPictureColour", &CharacterListItem::ownedPictureColour);
    item.Field("otherPictureColour", &CharacterListItem::otherPictureColour);
    item.Field("ownedLabelColour", &CharacterListItem::ownedLabelColour);
    item.Field("otherLabelColour", &CharacterListItem::otherLabelColour);
    item.Method<&CharacterListItem::Setup>("Setup");
    item.Method<&CharacterListItem::OnClick>("OnClick");
    // The C++ return type is only managed::Object*, so the managed return type IEnumerator is
    // stated explicitly.
    item.Method<&CharacterListItem::OpenShopRoutine>("OpenShopRoutine").Returns(enumerator);

    auto panel = DeclareClass<CharacterListPanel>(image, "", "CharacterListPanel", behaviour);
    // Both lists are plain managed::Object* in C++, so the TypeRef supplies the real list type for
    // each.
    panel.FieldOf("items", &CharacterListPanel::items, TypeRef{CharacterListItemListClass()});
    panel.FieldOf("pictures", &CharacterListPanel::pictures, TypeRef{NamedSpriteListClass()});
    panel.FieldOf("currentPicture", &CharacterListPanel::currentPicture, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    panel.FieldOf("currentLabel", &CharacterListPanel::currentLabel, TypeRef{ClassOf<ve::UI::Text>()});
    panel.InstanceMethod<&CharacterListPanel_ctor>(".ctor");
    panel.Method<&CharacterListPanel::OnEnable>("OnEnable", kMethodPrivate);
    panel.Method<&CharacterListPanel::FindPicture>("FindPicture");
    panel.Method<&CharacterListPanel::IsOwned>("IsOwned");
    panel.Method<&CharacterListPanel::CanAfford>("CanAfford");
    panel.Method<&CharacterListPanel::OpenShop>("OpenShop");
    panel.Method<&CharacterListPanel::PlayIntro>("PlayIntro");
}
