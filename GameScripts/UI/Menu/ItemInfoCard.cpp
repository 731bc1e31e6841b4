/*
 * Fills a card with the effect or item that a key names, and halts the game while it is read. Show
 * pauses first, picks the key, looks it up among the effects and then the items, and writes texts,
 * picture and bar through helpers that skip parts not set. Close and Continue hand control back
 * through GameCards, and Close also takes the card's screen off the stack.
 */
#include "GameScripts/UI/Menu/ItemInfoCard.h"

#include "GameScripts/Effects/Sound/SoundBoard.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Play/Enemies/EnemyCard.h"
#include "GameScripts/UI/Menu/MenuSupport.h"
#include "GameScripts/UI/Screens/NamedSprite.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using namespace GameMenu;

    void ItemCardSetText(ve::UI::Text* text, managed::String* value)
    {
        if (Live(text))
            ve::UI::Text_set_text(text, value);
    }
    void ItemCardSetPicture(ItemInfoCard* self, managed::String* name)
    {
        if (Live(self->picture))
            ve::UI::Image_set_sprite(self->picture, ItemInfoCard_FindPicture(self, name));
    }
    void ItemCardSetBar(ItemInfoCard* self, float value)
    {
        if (Live(self->valueBar))
            ve::UI::Image_set_fillAmount(self->valueBar, value);
    }
}

// This key is used by Show only when pictureSource is live.
void ItemInfoCard_ctor(ItemInfoCard* self) { self->key = Text(GameNames::kItemCardDefaultKey); }

void ItemInfoCard_Show(ItemInfoCard* self)
{
    // Comes before the lookup, so the game is paused even when the key turns out to be unknown.
    ItemInfoCard_PauseGame();
    SaveData* save = Save();
    // pictureSource decides two things: with it, the card shows its own key and borrows the
    // source's pictures; without it, the card shows the save's last discovery. With neither a
    // source nor a save the key is null.
    managed::String* key = Live(self->pictureSource) ? self->key : (save != nullptr ? save->lastDiscoveryKey : nullptr);
    // Effects are tried first, so a key defined as both an effect and an item shows the effect.
    if (EffectDefinition* effect = DataStore_FindEffectDefinition(key))
    {
        ItemCardSetText(self->kindText, Text(GameNames::kItemCardEffectLabel));
        ItemCardSetPicture(self, effect->effectName);
        ItemCardSetText(self->titleText, effect->effectName);
        ItemCardSetBar(self, effect->effectScale);
        ItemCardSetText(self->descriptionText, effect->effectText);
        return;
    }
    ItemDefinition* item = DataStore_FindItemDefinition(key);
    if (item == nullptr)
    {
        // The card keeps whatever it showed before, since no part has been written yet.
        LogTool_Log(ItemCardText::kUnknownKey + ToStd(key), 4, 18);
        return;
    }
    LogTool_LogPlain(ItemCardText::kShowingItem + ToStd(item->itemTextA));
    // The text used as the title is also the name the picture is looked up by, so changing one
    // affects the other.
    ItemCardSetPicture(self, item->itemTextA);
    ItemCardSetBar(self, item->itemScale);
    ItemCardSetText(self->titleText, item->itemTextA);
    ItemCardSetText(self->descriptionText, item->itemTextB);
    ItemCardSetText(self->kindText, Text(GameNames::kItemCardItemLabel));
}

ve::Sprite* ItemInfoCard_FindPicture(ItemInfoCard* self, managed::String* name)
{
    // Goes one step only: the source's own pictureSource is not followed.
    managed::Array* table = Live(self->pictureSource) ? self->pictureSource->pictures : self->pictures;
    return NamedSprite_FindInArray(table, name);
}

void ItemInfoCard_PauseGame()
{
    TimeScaler* clock = TimeScaler::GetInstance();
    // Without a live clock the sound is left alone too, so effects are not muted while the game
    // keeps running.
    if (!Live(clock))
        return;
    TimeScaler_SetTimeScale(clock, 0.0f);
    if (SoundBoard* board = SoundBoard::GetInstance(); Live(board))
        board->effectsVolume = 0.0f;
}

void ItemInfoCard_Close(ItemInfoCard* self)
{
    ve::RequireReceiver(self);
    // When the choice is refused, neither the screen nor the card flow is touched.
    if (!UIScreen_TakeChoice(self))
        return;
    // The power-up card stands over the run's HUD as the enemy card does: it closes its own screen,
    // then the countdown resumes the run under it.
    const GameServices& services = GetGameServices();
    // Both service pointers may be unset. CloseCard below still runs when the stack is missing.
    if (services.getUIScreenStack != nullptr && Live(services.getUIScreenStack()) && services.uiScreenStackCloseScreen != nullptr)
        services.uiScreenStackCloseScreen(services.getUIScreenStack(), Text(GameNames::kPowerUpCardScreen));
    (void)GameCards::CloseCard();
}

// Unlike Close, this neither takes the choice nor closes the screen; it only passes on to
// GameCards.
void ItemInfoCard_Continue(ItemInfoCard* self)
{
    ve::RequireReceiver(self);
    (void)GameCards::ContinueAfterCard();
}

void ItemInfoCard_Noop(ItemInfoCard* self) { ve::RequireReceiver(self); }

void DeclareItemInfoCardClasses(managed::Image* image)
{
    using namespace managed;
    auto card = DeclareClass<ItemInfoCard>(image, "", "ItemInfoCard", ClassOf<ve::MonoBehaviour>());
    card.FieldOf("titleText", &ItemInfoCard::titleText, TypeRef{ClassOf<ve::UI::Text>()});
    card.FieldOf("descriptionText", &ItemInfoCard::descriptionText, TypeRef{ClassOf<ve::UI::Text>()});
    card.FieldOf("picture", &ItemInfoCard::picture, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    card.FieldOf("pictures", &ItemInfoCard::pictures, ArrayOf(ClassOf<NamedSprite>()));
    // The field has the card's own type, so the class being declared is taken from the builder.
    card.FieldOf("pictureSource", &ItemInfoCard::pictureSource, TypeRef{card.Get()});
    card.Field("key", &ItemInfoCard::key);
    card.FieldOf("valueBar", &ItemInfoCard::valueBar, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    card.FieldOf("kindText", &ItemInfoCard::kindText, TypeRef{ClassOf<ve::UI::Text>()});
    card.InstanceMethod<&ItemInfoCard_ctor>(".ctor");
    card.InstanceMethod<&ItemInfoCard_Show>("Show");
    card.InstanceMethod<&ItemInfoCard_FindPicture>("FindPicture");
    // Registered with Method rather than InstanceMethod because it takes no card.
    card.Method<&ItemInfoCard_PauseGame>("PauseGame");
    card.InstanceMethod<&ItemInfoCard_Close>("Close");
    card.InstanceMethod<&ItemInfoCard_Continue>("Continue");
    card.InstanceMethod<&ItemInfoCard_Noop>("Noop");
}
