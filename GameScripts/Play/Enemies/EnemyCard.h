#pragma once
// The information card of one enemy species ("Assembly-CSharp.dll", global namespace): a picture,
// the species title, two texts and three value bars from the enemy definition. A run's card (no
// master card) shows the species the save saw last; a gallery card (with a master card) shows its
// own cardKey with the master card's pictures. Showing stops the game clock and mutes the sound
// board's effects (under the mouse scheme it also unlocks the cursor); nothing here restores them:
// the screen opened after the card does.
//
// Both information cards close the same way: the card screen closes, a fixed preference is written
// and saved, and the next screen (the resume countdown) opens.
#include "GameScripts/Game/Core/GameNames.h"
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

namespace GameCards
{
    inline constexpr const char* kCardScreen = "EnemyCard";
    inline constexpr const char* kNextScreen = GameNames::kCountdownScreen;
    inline constexpr const char* kClosedKey = GameNames::kAfterCountdownKey;
    inline constexpr const char* kClosedValue = GameNames::kAfterCountdownResume;
    inline constexpr const char* kDefaultCardKey = "unknown";
    inline constexpr const char* kNoDefinitionText = "Enemy card: no definition for ";
    inline constexpr const char* kShowingText = "Enemy card: ";
    inline constexpr const char* kNoStackText = "Card: no screen stack in the scene";

    // The close action both cards share: closes the card screen, then continues (false without a
    // screen stack, when nothing happens).
    bool CloseCard();
    // Writes and saves the preference, then opens the next screen (false without a screen stack,
    // after the preference was saved).
    bool ContinueAfterCard();
    // The pause of a shown card: the cursor unlocked under the mouse scheme, the game clock stopped
    // and the sound board's effects muted.
    void PauseForCard();
}

class EnemyCardPicture : public managed::Object
{
public:
    managed::String* key;
    VeltoEngine::Sprite* sprite;
};

class EnemyCard : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::Text* titleText;
    VeltoEngine::UI::Text* descriptionText;
    VeltoEngine::UI::Text* detailText;
    VeltoEngine::UI::ImageGraphic* picture;
    VeltoEngine::UI::ImageGraphic* barA;
    VeltoEngine::UI::ImageGraphic* barB;
    VeltoEngine::UI::ImageGraphic* barC;
    managed::Array* pictures;  // EnemyCardPicture[]
    EnemyCard* masterCard;
    managed::String* cardKey;  // [GameCards::kDefaultCardKey]
};

void EnemyCard_ctor(EnemyCard* self);
void EnemyCard_Show(EnemyCard* self);
void EnemyCard_PauseForCard(EnemyCard* self);
VeltoEngine::Sprite* EnemyCard_FindPicture(EnemyCard* self, managed::String* key);
void EnemyCard_Close(EnemyCard* self);
void EnemyCard_Continue(EnemyCard* self);

struct GameServices;
void FillEnemyCardServices(GameServices& services);

void DeclareEnemyCardClasses(managed::Image* image);
