#pragma once
// Keeps the in-game HUD's player widgets current ("Assembly-CSharp.dll", global namespace): the
// health bar, the heat bar of the weapon's first gun with the secondary and special round counts,
// the charge bar with its segment markers, the run's score and coins, and spinning icons. It sits on
// the player's object (or below it) and binds the player controller and the HUD's widgets one frame
// after it starts; without a player it logs and removes itself. While the game clock stands only an
// empty charge is still shown (as an empty bar).
//
// The HUD is the game UI's: its widgets are reached through the game's service record.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace VeltoEngine
{
    namespace UI
    {
        class ImageGraphic;
        class Text;
    }
}
class PlayerController;
struct GameServices;

namespace GamePlayer
{
    inline constexpr const char* kBinderNoPlayerText = "PlayerHudBinder: no player controller on or above ";
}

class PlayerHudBinder : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::ImageGraphic* heatBar;
    VeltoEngine::UI::ImageGraphic* healthBar;
    VeltoEngine::UI::ImageGraphic* chargeBar;
    VeltoEngine::UI::Text* coinsText;
    VeltoEngine::UI::Text* scoreText;
    PlayerController* player;
    managed::Array* spinners;  // Transform[]
    VeltoEngine::UI::Text* secondaryCountText;
    VeltoEngine::UI::Text* specialCountText;
    float spinSpeed;  // [800]
    float shownHeat;
    bool bound;
};

void PlayerHudBinder_ctor(PlayerHudBinder* self);
void PlayerHudBinder_Start(PlayerHudBinder* self);
void PlayerHudBinder_Update(PlayerHudBinder* self);
void PlayerHudBinder_RefreshBars(PlayerHudBinder* self);
void PlayerHudBinder_UpdateChargeSegments(float fraction);
void PlayerHudBinder_ClearEmptyCharge(PlayerHudBinder* self);
void PlayerHudBinder_SpinIcons(PlayerHudBinder* self);
managed::Object* PlayerHudBinder_Bind(PlayerHudBinder* self);

// What the binder and the player's status display share.
namespace PlayerHud
{
    // The HUD's widget of the GameHudPlayerWidget index as its Image or Text (null without it).
    VeltoEngine::UI::ImageGraphic* WidgetImage(int32_t widget);
    VeltoEngine::UI::Text* WidgetText(int32_t widget);
    VeltoEngine::GameObject* WidgetObject(int32_t widget);
    // The Image of the HUD's control of the GameHudInputPart index (the action buttons).
    VeltoEngine::UI::ImageGraphic* ButtonImage(int32_t part);
    // The controller on the component's object, else the nearest above it (null without one).
    PlayerController* FindPlayer(VeltoEngine::Component* component);
    // The game clock's scale (1 without a clock) and its scaled frame delta.
    float TimeScale();
    float ScaledDelta();
    // Sets the fill / text only when it differs.
    void SetFill(VeltoEngine::UI::ImageGraphic* image, float fill);
    void SetNumber(VeltoEngine::UI::Text* text, int32_t value);
    void SetLine(VeltoEngine::UI::Text* text, const char* line);
    void SetShown(VeltoEngine::GameObject* object, bool shown);
    void Spin(managed::Array* spinners, float degrees);
}

// The player's display members of the service record: its status display, and the weapon icons
// shown after the run's guns are mounted.
void FillPlayerDisplayServices(GameServices& services);

void DeclarePlayerHudBinderClasses(managed::Image* image);
