/*
 * Puts one enemy's definition on the card's widgets and moves the game on once the card is
 * dismissed. Show pauses first, then settles on a key, finds the definition for it and fills
 * whichever widgets are live. Close and Continue both end in GameCards::ContinueAfterCard, but
 * only Close asks TakeChoice first and closes the card screen. Other code can reach Show through
 * the service slot set by FillEnemyCardServices.
 */
#include "GameScripts/Play/Enemies/EnemyCard.h"

#include <string>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/ScreenRequest.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Play/Input/InputHub.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // Uses the engine's own object test instead of a null compare. Null is a normal argument:
    // CardScreenStack passes it when the service is unset.
    bool CardLive(ve::Object* object) { return ve::Object_op_Implicit(object); }
    managed::String* CardText(const char* text) { return managed::StringNew(text); }

    ve::MonoBehaviour* CardScreenStack()
    {
        // Looked up afresh on each call, and a stack that is not live comes back as nullptr, so
        // callers need only a plain null compare.
        const GameServices& services = GetGameServices();
        ve::MonoBehaviour* stack = services.getUIScreenStack != nullptr ? services.getUIScreenStack() : nullptr;
        return CardLive(stack) ? stack : nullptr;
    }

    void CardSetText(ve::UI::Text* text, managed::String* value)
    {
        // A card may leave any text or bar unwired; that one is skipped and the rest are still
        // filled.
        if (CardLive(text))
            ve::UI::Text_set_text(text, value);
    }
    void CardSetFill(ve::UI::ImageGraphic* bar, float value)
    {
        if (CardLive(bar))
            ve::UI::Image_set_fillAmount(bar, value);
    }
}

bool GameCards::CloseCard()
{
    // Tested before anything changes, so a false from here leaves both the screen and the
    // preference as they were.
    ve::MonoBehaviour* stack = CardScreenStack();
    if (stack == nullptr)
    {
        ve::Debug_LogError(CardText(kNoStackText));
        return false;
    }
    // The close service is optional: when it is unset the card screen stays, yet the flow still
    // goes on to the next screen.
    if (const auto close = GetGameServices().uiScreenStackCloseScreen)
        close(stack, CardText(kCardScreen));
    // Looks the stack up a second time, so this call can still return false after the card screen
    // was closed.
    return ContinueAfterCard();
}

bool GameCards::ContinueAfterCard()
{
    // Written and saved ahead of the stack test, so the value is already stored when the next
    // screen opens.
    ve::PlayerPrefs_SetString(CardText(kClosedKey), CardText(kClosedValue));
    ve::PlayerPrefs_Save();
    if (CardScreenStack() == nullptr)
    {
        ve::Debug_LogError(CardText(kNoStackText));
        return false;
    }
    UIScreenStack_OpenScreen(CardText(kNextScreen));
    return true;
}

void GameCards::PauseForCard()
{
    InputHub* hub = InputHub::GetInstance();
    // Done before the clock is looked up, so the cursor is released even in a scene without a time
    // scaler.
    if (CardLive(hub) && hub->mode == 3)
        ve::Cursor_set_lockState(0);
    TimeScaler* clock = TimeScaler::GetInstance();
    // Leaving here skips the mute as well as the stop: without a live clock the effects keep their
    // volume.
    if (!CardLive(clock))
        return;
    TimeScaler_SetTimeScale(clock, 0.0f);
    if (const auto mute = GetGameServices().setSoundBoardEffectsVolume)
        mute(0.0f);
}

void EnemyCard_ctor(EnemyCard* self) { self->cardKey = CardText(GameCards::kDefaultCardKey); }

void EnemyCard_Show(EnemyCard* self)
{
    ve::RequireReceiver(self);
    // The pause comes before the lookup, so a card that finds no definition has still stopped the
    // game.
    EnemyCard_PauseForCard(self);
    managed::String* key = nullptr;
    if (CardLive(self->masterCard))
    {
        key = self->cardKey;
    }
    else
    {
        DataStore* store = DataStore::GetInstance();
        SaveData* save = CardLive(store) ? store->save : nullptr;
        // Without a live store or a save the key stays null and goes into the lookup as it is.
        key = save != nullptr ? save->lastDiscoveryKey : nullptr;
    }
    EnemyDefinition* definition = DataStore_FindEnemyDefinition(key);
    if (definition == nullptr)
    {
        LogTool_Log(GameCards::kNoDefinitionText + GameData::TextOf(key), 4, 18);
        // The widgets keep whatever they showed before; only the log tells that the key was
        // unknown.
        return;
    }
    LogTool_Log(GameCards::kShowingText + GameData::TextOf(key), 3, 12);
    LogTool_Log(GameCards::kShowingText + std::to_string(definition->cardBar1) + " " + std::to_string(definition->cardBar2) + " " +
                    std::to_string(definition->cardBar3),
                1, 12);
    // With no entry for the key FindPicture returns null, and that null is set instead of leaving
    // the previous sprite in place.
    if (CardLive(self->picture))
        ve::UI::Image_set_sprite(self->picture, EnemyCard_FindPicture(self, key));
    CardSetText(self->titleText, definition->speciesKey);
    CardSetText(self->descriptionText, definition->prefabName);
    CardSetText(self->detailText, definition->cardName);
    // The bars take the definition's numbers unscaled, so those must be stored as fill amounts.
    CardSetFill(self->barA, definition->cardBar1);
    CardSetFill(self->barB, definition->cardBar2);
    CardSetFill(self->barC, definition->cardBar3);
}

void EnemyCard_PauseForCard(EnemyCard* self)
{
    ve::RequireReceiver(self);
    GameCards::PauseForCard();
}

ve::Sprite* EnemyCard_FindPicture(EnemyCard* self, managed::String* key)
{
    ve::RequireReceiver(self);
    // Only one table is searched: a live master card's pictures replace the card's own even when
    // they lack the key, and the master's own masterCard is not followed.
    managed::Array* table = CardLive(self->masterCard) ? self->masterCard->pictures : self->pictures;
    const size_t count = managed::ArrayGetLengthOrZero(table);
    for (size_t i = 0; i < count; ++i)
    {
        auto* entry = static_cast<EnemyCardPicture*>(managed::ArrayGetRef(table, i));
        // Empty slots are passed over, and of two entries with the same key the first one wins.
        if (entry != nullptr && GameData::SameText(entry->key, key))
            return entry->sprite;
    }
    return nullptr;
}

void EnemyCard_Close(EnemyCard* self)
{
    ve::RequireReceiver(self);
    // The gate for the whole close: when TakeChoice refuses, neither the screen nor the preference
    // is touched.
    if (!GameScreens::TakeChoice(self))
        return;
    (void)GameCards::CloseCard();
}

// Unlike Close, asks for no choice and leaves the card screen as it is.
void EnemyCard_Continue(EnemyCard* self)
{
    ve::RequireReceiver(self);
    (void)GameCards::ContinueAfterCard();
}

void FillEnemyCardServices(GameServices& services)
{
    services.enemyCardShow = [](ve::MonoBehaviour* card) {
        // The slot accepts any behaviour; one that is not an EnemyCard, or is no longer live, is
        // ignored without a log.
        if (EnemyCard* enemyCard = ve::CastAs<EnemyCard>(card); CardLive(enemyCard))
            EnemyCard_Show(enemyCard);
    };
}

void DeclareEnemyCardClasses(managed::Image* image)
{
    using namespace managed;
    // Declared ahead of the card because the type of the card's pictures field is an array built
    // from this class.
    auto picture = DeclareClass<EnemyCardPicture>(image, "", "EnemyCardPicture", nullptr, kClassPublic | kClassSerializable);
    picture.Field("key", &EnemyCardPicture::key);
    picture.Field("sprite", &EnemyCardPicture::sprite);
    auto card = DeclareClass<EnemyCard>(image, "", "EnemyCard", ClassOf<ve::MonoBehaviour>());
    card.FieldOf("titleText", &EnemyCard::titleText, TypeRef{ClassOf<ve::UI::Text>()});
    card.FieldOf("descriptionText", &EnemyCard::descriptionText, TypeRef{ClassOf<ve::UI::Text>()});
    card.FieldOf("detailText", &EnemyCard::detailText, TypeRef{ClassOf<ve::UI::Text>()});
    card.FieldOf("picture", &EnemyCard::picture, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    card.FieldOf("barA", &EnemyCard::barA, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    card.FieldOf("barB", &EnemyCard::barB, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    card.FieldOf("barC", &EnemyCard::barC, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    card.FieldOf("pictures", &EnemyCard::pictures, TypeRef{ArrayClassOf(picture.Get(), 1)});
    // The field refers to the class being declared, which card.Get() can already supply here.
    card.FieldOf("masterCard", &EnemyCard::masterCard, TypeRef{card.Get()});
    card.Field("cardKey", &EnemyCard::cardKey);
    card.InstanceMethod<&EnemyCard_ctor>(".ctor");
    card.InstanceMethod<&EnemyCard_Show>("Show");
    card.InstanceMethod<&EnemyCard_PauseForCard>("PauseForCard");
    card.InstanceMethod<&EnemyCard_FindPicture>("FindPicture");
    card.InstanceMethod<&EnemyCard_Close>("Close");
    card.InstanceMethod<&EnemyCard_Continue>("Continue");
}
