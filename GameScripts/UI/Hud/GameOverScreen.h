#pragma once
// The summary a downed player gets ("Assembly-CSharp.dll", global namespace), a component on the
// game-over screen's content, so its key acts only while the screen shows.
//
// When the player goes down the director stops the game clock and opens this screen without
// finishing the run. The screen shows the score, counts the run's coins and then its achievement
// bonus into the saved balance (two bars), pops in the badges of the achievements unlocked in the
// run one by one (each badge's name below it, every other one above it), says why the run ended
// (shot down, exhausted, ...), and types an offer when
// the balance after the run reaches the price of the next character the player does not own.
// Restart and menu (and Escape, outside the tutorial) finish the run once through the director,
// then start a new run in place or load the menu scene.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace VeltoEngine
{
    class AudioClip;
    namespace UI
    {
        class ImageGraphic;
        class Text;
    }
}

namespace GameOverText
{
    inline constexpr const char* kScorePrefix = "Score ";
    inline constexpr const char* kOfferMessage = "A new character is waiting in the shop!";
    inline constexpr const char* kNoNextCharacter = "GameOver: every character is owned";
    inline constexpr const char* kOfferShort = "GameOver: not enough for the next character, balance ";
    inline constexpr const char* kOfferReached = "GameOver: the next character is affordable, balance ";
    inline constexpr const char* kOfferEarned = " earned ";
    inline constexpr const char* kOfferCharacter = " character ";
    inline constexpr const char* kOfferPrice = " price ";
    inline constexpr const char* kShares = "GameOver: run share ";
    inline constexpr const char* kBonusShare = " bonus share ";
    inline constexpr const char* kBadgeShown = "GameOver: badge of achievement ";
    inline constexpr const char* kNoAnalytics = "GameOver: no analytics facade";
    inline constexpr const char* kMenuLoading = "GameOver: loading the menu";
    inline constexpr const char* kMenuLoaded = "GameOver: the menu is loaded";
    inline constexpr const char* kMenuShown = "GameOver: back in the lobby";
    inline constexpr const char* kMissingService = "GameOver: cannot start a new run without ";
    // The game-start event's values of the two buttons.
    inline constexpr const char* kRestartValue = "restart";
    inline constexpr const char* kMenuValue = "menu";
    // The fixed pause before the bonus phase, and the whole typing time of the offer.
    inline constexpr float kBonusPause = 0.4f;
    inline constexpr float kTypingSeconds = 2.0f;
    // The order the badge routine visits the tracker's records in (declaration positions from 1).
    inline constexpr int32_t kBadgeOrder[] = {1, 2, 7, 5, 6, 8, 4, 3};
}

class GameOverScreen : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::AudioClip* jingle;
    VeltoEngine::UI::Text* scoreText;
    VeltoEngine::UI::Text* totalCoinsText;
    VeltoEngine::UI::Text* runCoinsText;
    VeltoEngine::UI::ImageGraphic* runCoinsBar;
    VeltoEngine::UI::ImageGraphic* bonusBar;
    float countDuration;      // [1]
    float badgeDelay;         // [0.4]
    float badgeRowHalfWidth;  // [340]
    float badgeRowY;          // [-77]
    managed::String* offerMessage;
    VeltoEngine::UI::Text* offerText;
    VeltoEngine::GameObject* buttonGroup;
    VeltoEngine::UI::Text* reasonText;  // why the run ended (the director's ending words)
};

void GameOverScreen_ctor(GameOverScreen* self);
void GameOverScreen_ShowSummary(GameOverScreen* self);
void GameOverScreen_Prepare(GameOverScreen* self);
void GameOverScreen_CheckNextCharacter(GameOverScreen* self);
void GameOverScreen_ResetBadges(GameOverScreen* self);
void GameOverScreen_Restart(GameOverScreen* self);
// Resets the world and starts a new run in place; needs no screen.
void GameOverScreen_StartNewGame();
void GameOverScreen_QuitToMenu(GameOverScreen* self);
void GameOverScreen_Update(GameOverScreen* self);
// The routines (IEnumerator).
managed::Object* GameOverScreen_CountUpRoutine(GameOverScreen* self);
managed::Object* GameOverScreen_BadgeRoutine(GameOverScreen* self);
managed::Object* GameOverScreen_TypeOfferRoutine(GameOverScreen* self);
managed::Object* GameOverScreen_LoadMenuRoutine();

void DeclareGameOverScreenClasses(managed::Image* image);
