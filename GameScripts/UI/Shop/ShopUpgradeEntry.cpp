/*
 * Fills, folds and unfolds one row of the upgrade list and registers its class with the managed
 * runtime. Setup stores the definition, the two ownership flags and the shop, writes the texts
 * once and ends in Refresh, which derives what is visible from those stored flags. ToggleExpand
 * and Buy work from the same stored state, so they have little to act on before Setup has run.
 * ToggleExpand also needs the rect that Awake caches, or the row keeps its height.
 */
#include "GameScripts/UI/Shop/ShopUpgradeEntry.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/UI/Shop/ShopScreen.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using GameData::NewText;

    // The pointer test comes first so the engine's test never gets null. The engine's test is
    // still needed because it turns false for a destroyed object whose pointer is still held.
    bool EntryLive(ve::Object* object) { return object != nullptr && ve::Object_op_Implicit(object); }

    // Switches the whole game object of the component, so anything else on that object goes with
    // it. A null or destroyed reference is skipped.
    void EntryShow(ve::Component* component, bool shown)
    {
        if (EntryLive(component))
            ve::GameObject_SetActive(ve::Component_get_gameObject(component), shown);
    }
    void EntryShowObject(ve::GameObject* object, bool shown)
    {
        if (EntryLive(object))
            ve::GameObject_SetActive(object, shown);
    }
    // A null value is written as the empty text, so a row set up without a definition is blanked
    // instead of keeping its former words.
    void EntrySetText(ve::UI::Text* text, managed::String* value)
    {
        if (EntryLive(text))
            ve::UI::Text_set_text(text, value != nullptr ? value : NewText(""));
    }

    // The shown modifiers in the texts' order: stats 1, 2, 3, 4, 6, 7 and 8 (stat 5 is never shown).
    void EntryShownModifiers(StatBlock* block, int32_t (&values)[7])
    {
        // The order has to match kUpgradeStatLabels, because callers use one index for both. With
        // stat 5 left out, index 4 holds stat 6.
        const int32_t shown[7] = {block->stat1, block->stat2, block->stat3, block->stat4, block->stat6, block->stat7, block->stat8};
        for (int i = 0; i < 7; ++i)
            values[i] = shown[i];
    }
    // Guards only the number of labels. A change of order passes this check and would pair values
    // with the wrong words.
    static_assert(std::size(GameNames::kUpgradeStatLabels) == 7);
}

void ShopUpgradeEntry_Awake(ShopUpgradeEntry* self)
{
    ve::RequireReceiver(self);
    ve::Transform* transform = ve::Component_get_transform(self);
    // The static_cast checks nothing itself, so the class is tested first. On a plain transform
    // rect becomes null and ToggleExpand then skips the resize.
    self->rect = managed::ObjectIsInstanceOf(transform, managed::ClassOf<ve::RectTransform>()) ? static_cast<ve::RectTransform*>(transform) : nullptr;
}

// Collects the values of 1 and up. The lead-in depends on whether text has been written yet, not
// on the index: with stat 2 at 3 and stat 4 at 1, "3" and label 1 follow the first lead-in, then
// "1" and label 3 follow the next one.
managed::String* ShopUpgradeEntry_BenefitsText(UpgradeDefinition* definition)
{
    std::string text;
    if (definition != nullptr && definition->statBlock != nullptr)
    {
        int32_t values[7];
        EntryShownModifiers(definition->statBlock, values);
        for (int i = 0; i < 7; ++i)
            if (values[i] >= 1)
                text += (text.empty() ? GameNames::kUpgradeFirstLeadIn : GameNames::kUpgradeNextLeadIn) + std::to_string(values[i]) +
                        GameNames::kUpgradeStatLabels[i];
    }
    return NewText(text);
}

// Mirror of BenefitsText for values below 0. No sign is added, since to_string already writes it:
// -2 comes out as "-2" before its label. The separator goes in from the second drawback on.
managed::String* ShopUpgradeEntry_DrawbacksText(UpgradeDefinition* definition)
{
    std::string text;
    if (definition != nullptr && definition->statBlock != nullptr)
    {
        int32_t values[7];
        EntryShownModifiers(definition->statBlock, values);
        for (int i = 0; i < 7; ++i)
            if (values[i] < 0)
                text += (text.empty() ? "" : GameNames::kUpgradeDrawbackSeparator) + std::to_string(values[i]) + GameNames::kUpgradeStatLabels[i];
    }
    return NewText(text);
}

managed::String* ShopUpgradeEntry_DescriptionText(UpgradeDefinition* definition)
{
    // The improvements follow the upgrade's own description: stat changes alone read the same
    // on every entry whose upgrades change the same stat, the description says what each one is.
    managed::String* benefits = ShopUpgradeEntry_BenefitsText(definition);
    // The null test must stay ahead of the read of upgradeC. Without a definition the benefits are
    // already the empty text, so the result is still a string.
    if (definition == nullptr || GameData::IsEmptyText(definition->upgradeC))
        return benefits;
    // The separator is written only when both parts have text, so a description without
    // improvements gets no trailing comma.
    return GameData::IsEmptyText(benefits)
               ? definition->upgradeC
               : NewText(GameData::TextOf(definition->upgradeC) + ShopUpgradeEntryText::kDescriptionSeparator + GameData::TextOf(benefits));
}

// The key argument is ignored: Buy later takes the key from the definition. isExpanded and the
// row's height are left as they are, so a row that is set up again while open stays open.
void ShopUpgradeEntry_Setup(ShopUpgradeEntry* self, managed::String*, UpgradeDefinition* definition, bool owned, bool characterOwned, ShopScreen* shop)
{
    ve::RequireReceiver(self);
    self->isOwned = owned;
    self->isCharacterOwned = characterOwned;
    self->definition = definition;
    EntrySetText(self->benefitsText, ShopUpgradeEntry_DescriptionText(definition));
    EntrySetText(self->drawbacksText, ShopUpgradeEntry_DrawbacksText(definition));
    // Provisional: the Refresh at the end replaces it with upgradeB when the character is not
    // owned.
    EntrySetText(self->statusText, definition != nullptr ? definition->upgradeA : nullptr);
    // Without a live shop or a definition the sprite is set to null, so no picture from an earlier
    // setup remains.
    if (EntryLive(self->iconImage))
        ve::UI::Image_set_sprite(self->iconImage, EntryLive(shop) && definition != nullptr ? ShopScreen_FindUpgradeIcon(shop, definition->upgradeD) : nullptr);
    else
        LogTool_Log(ShopUpgradeEntryText::kNoIconImage, 5, 12);
    EntrySetText(self->priceText, NewText(GameNames::kUpgradePricePrefix + std::to_string(definition != nullptr ? definition->price : 0)));
    self->shop = shop;
    // Has to come after the flags and the definition are stored, as it reads nothing else.
    ShopUpgradeEntry_Refresh(self);
}

void ShopUpgradeEntry_Refresh(ShopUpgradeEntry* self)
{
    ve::RequireReceiver(self);
    // This test wins over isOwned: while the character is not owned, the buy button is hidden
    // whatever the upgrade's own state.
    if (!self->isCharacterOwned)
    {
        EntryShowObject(self->buyButton, false);
        EntryShow(self->statusText, true);
        EntrySetText(self->statusText, self->definition != nullptr ? self->definition->upgradeB : nullptr);
        return;
    }
    // The title names the upgrade on every entry, on sale or owned; the price and the buy button
    // show while it is on sale.
    EntryShow(self->statusText, true);
    EntrySetText(self->statusText, self->definition != nullptr ? self->definition->upgradeA : nullptr);
    EntryShowObject(self->buyButton, !self->isOwned);
    EntryShow(self->priceText, !self->isOwned);
}

void ShopUpgradeEntry_ToggleExpand(ShopUpgradeEntry* self)
{
    ve::RequireReceiver(self);
    // Flipped first, so the branches below test the state the row is going into.
    self->isExpanded = !self->isExpanded;
    // The collapsed height is the default; the expanding branch alone replaces it.
    float height = self->collapsedHeight;
    if (!self->isExpanded)
    {
        ShopUpgradeEntry_Refresh(self);
        EntryShow(self->benefitsText, false);
        EntryShow(self->drawbacksText, false);
        if (EntryLive(self->shop))
            ShopScreen_HideUpgradeDetails(self->shop);
    }
    else
    {
        if (self->definition != nullptr)
            EntrySetText(self->statusText, self->isCharacterOwned ? self->definition->upgradeA : self->definition->upgradeB);
        EntryShow(self->benefitsText, true);
        EntryShow(self->drawbacksText, true);
        // Judged by what the label holds now, not by the definition, so it relies on the text
        // Setup wrote. A missing label counts as no drawbacks and gives expandedHeight.
        const bool noDrawbacks = !EntryLive(self->drawbacksText) || GameData::IsEmptyText(ve::UI::Text_get_text(self->drawbacksText));
        height = noDrawbacks ? self->expandedHeight : self->expandedHeightWithDrawbacks;
        if (EntryLive(self->shop) && self->definition != nullptr)
        {
            ShopScreen_PreviewUpgradeOnModel(self->shop, self->definition->upgradeD);
            ShopScreen_ShowUpgradeDetails(self->shop, self->definition, self->isOwned, false);
        }
    }
    // The width is read back and written unchanged; only the height differs.
    if (EntryLive(self->rect))
        ve::RectTransform_set_sizeDelta(self->rect, ve::Vector2{ve::RectTransform_get_sizeDelta(self->rect).x, height});
    // Runs last in both directions, when the row already has its new height.
    if (EntryLive(self->shop))
        ShopScreen_ResizeUpgradeList(self->shop);
}

// Only passes the request on. isOwned is not touched here, so the row goes on looking unsold until
// the flag is set anew and Refresh runs.
void ShopUpgradeEntry_Buy(ShopUpgradeEntry* self)
{
    ve::RequireReceiver(self);
    if (EntryLive(self->shop) && self->definition != nullptr)
        ShopScreen_BuyUpgrade(self->shop, self->definition->key);
}

// The fields that Awake, Setup and ToggleExpand fill at run time are declared private and not
// serialized; the others keep the default flags.
void DeclareShopUpgradeEntryClasses(managed::Image* image)
{
    using namespace managed;
    const TypeRef texts{ClassOf<ve::UI::Text>()};
    auto entry = DeclareClass<ShopUpgradeEntry>(image, "", "ShopUpgradeEntry", ClassOf<ve::MonoBehaviour>());
    entry.FieldOf("iconImage", &ShopUpgradeEntry::iconImage, TypeRef{ve::UI::ImageClass()});
    entry.Field("collapsedHeight", &ShopUpgradeEntry::collapsedHeight);
    entry.Field("expandedHeightWithDrawbacks", &ShopUpgradeEntry::expandedHeightWithDrawbacks);
    entry.Field("expandedHeight", &ShopUpgradeEntry::expandedHeight);
    entry.Field("rect", &ShopUpgradeEntry::rect, kFieldPrivate | kFieldNotSerialized);
    entry.Field("buyButton", &ShopUpgradeEntry::buyButton);
    entry.FieldOf("priceText", &ShopUpgradeEntry::priceText, texts);
    entry.FieldOf("statusText", &ShopUpgradeEntry::statusText, texts);
    entry.FieldOf("benefitsText", &ShopUpgradeEntry::benefitsText, texts);
    entry.FieldOf("drawbacksText", &ShopUpgradeEntry::drawbacksText, texts);
    entry.FieldOf("shop", &ShopUpgradeEntry::shop, TypeRef{ClassOf<ShopScreen>()}, kFieldPrivate | kFieldNotSerialized);
    entry.Field("definition", &ShopUpgradeEntry::definition, kFieldPrivate | kFieldNotSerialized);
    entry.Field("isExpanded", &ShopUpgradeEntry::isExpanded, kFieldPrivate | kFieldNotSerialized);
    entry.Field("isOwned", &ShopUpgradeEntry::isOwned, kFieldPrivate | kFieldNotSerialized);
    entry.Field("isCharacterOwned", &ShopUpgradeEntry::isCharacterOwned, kFieldPrivate | kFieldNotSerialized);
    entry.InstanceMethod<&ShopUpgradeEntry_Awake>("Awake", kMethodPrivate);
    entry.InstanceMethod<&ShopUpgradeEntry_Setup>("Setup");
    entry.InstanceMethod<&ShopUpgradeEntry_ToggleExpand>("ToggleExpand");
    entry.InstanceMethod<&ShopUpgradeEntry_Refresh>("Refresh");
    entry.InstanceMethod<&ShopUpgradeEntry_Buy>("Buy");
    // The three text builders take a definition and no entry, hence Method instead of
    // InstanceMethod.
    entry.Method<&ShopUpgradeEntry_BenefitsText>("BenefitsText");
    entry.Method<&ShopUpgradeEntry_DrawbacksText>("DrawbacksText");
    entry.Method<&ShopUpgradeEntry_DescriptionText>("DescriptionText");
}
