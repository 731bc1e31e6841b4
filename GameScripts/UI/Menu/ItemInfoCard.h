#pragma once
// The card that describes one consumable item or one effect ("Assembly-CSharp.dll", global
// namespace): a kind label, a picture, a title, a value bar and a description. Effects are looked up
// first, so a key naming both shows the effect. Showing a card stops the game clock and mutes the
// sound board's effects; whoever closes the card restores both.
//
// A card with a picture source shows its own `key` (set by the caller) with the source's pictures;
// a card without one shows the key the save keeps for it (`lastDiscoveryKey`). Closing is the enemy
// card's (GameCards::CloseCard).
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace VeltoEngine
{
    class Sprite;
    namespace UI
    {
        class ImageGraphic;
        class Text;
    }
}

namespace ItemCardText
{
    inline constexpr const char* kUnknownKey = "Item card: no effect or item named ";
    inline constexpr const char* kShowingItem = "Item card: showing ";
}

class ItemInfoCard : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::Text* titleText;
    VeltoEngine::UI::Text* descriptionText;
    VeltoEngine::UI::ImageGraphic* picture;
    managed::Array* pictures;  // NamedSprite[]
    ItemInfoCard* pictureSource;
    managed::String* key;  // [GameNames::kItemCardDefaultKey]
    VeltoEngine::UI::ImageGraphic* valueBar;
    VeltoEngine::UI::Text* kindText;
};

void ItemInfoCard_ctor(ItemInfoCard* self);
void ItemInfoCard_Show(ItemInfoCard* self);
VeltoEngine::Sprite* ItemInfoCard_FindPicture(ItemInfoCard* self, managed::String* name);
void ItemInfoCard_PauseGame();
// The card's close control: closes the card screen, then continues as the enemy card does (the
// same screen name, preference and next screen; nothing restores the clock, the effects volume or
// the cursor here). Without a screen stack it reports an error and does nothing.
void ItemInfoCard_Close(ItemInfoCard* self);
// Writes and saves the card preference, then opens the next screen (reports an error without a
// screen stack, after the preference is saved).
void ItemInfoCard_Continue(ItemInfoCard* self);
// Declared by the card and called by nothing; it does nothing.
void ItemInfoCard_Noop(ItemInfoCard* self);

void DeclareItemInfoCardClasses(managed::Image* image);
