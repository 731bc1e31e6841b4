#pragma once
// The player's look: switches the hit renderers between their normal and hit materials (a switch
// stops at the shortest of the three arrays), tints the glow material between two colours on the
// controller's request (not while the hit look is on), and hides the streak decorations when the
// save's streak option is off. PlayerGlow is the light-like component whose intensity the moves
// scale.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace VeltoEngine
{
    class AudioClip;
    class Material;
    class Renderer;
    namespace UI
    {
        class ImageGraphic;
        class Text;
    }
}
class PlayerController;

class PlayerGlow : public VeltoEngine::MonoBehaviour
{
public:
    float intensity;
};

// The status display: one frame after it starts it binds the player and the HUD's widgets (the
// bars, counts, action-button icons and continue counter), then keeps them current every frame as
// the HUD binder does, with the weapon icons (set after one frame and again after four), the special
// mode's counter and the continue counter. A skin without a glow renderer still binds.
class PlayerSkin : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::ImageGraphic* gunFillBar;
    VeltoEngine::UI::ImageGraphic* healthBar;
    VeltoEngine::UI::ImageGraphic* chargeBar;
    VeltoEngine::UI::Text* readyCountText;
    VeltoEngine::UI::Text* reserveCountText;
    VeltoEngine::UI::Text* coinsText;
    VeltoEngine::UI::Text* scoreText;
    VeltoEngine::UI::ImageGraphic* gunIcon;
    VeltoEngine::UI::ImageGraphic* specialIcon;
    PlayerController* player;
    managed::Array* spinners;  // Transform[]
    VeltoEngine::UI::Text* continuesText;
    VeltoEngine::GameObject* continuesPanel;
    float spinSpeed;
    float shownGunFill;
    bool bound;
    VeltoEngine::AudioClip* loopClip;
    VeltoEngine::Color glowColourLow;
    VeltoEngine::Color glowColourHigh;
    VeltoEngine::Renderer* glowRenderer;
    VeltoEngine::Material* glowMaterial;
    managed::Array* streakDecorations;  // GameObject[]
    managed::Array* hitRenderers;       // Renderer[]
    managed::Array* normalMaterials;    // Material[]
    managed::Array* hitMaterials;       // Material[]
    bool hitLookOn;
    managed::Array* hurtClips;  // AudioClip[]
};

void PlayerSkin_ctor(PlayerSkin* self);
void PlayerSkin_Awake(PlayerSkin* self);
void PlayerSkin_Start(PlayerSkin* self);
void PlayerSkin_Update(PlayerSkin* self);
void PlayerSkin_ShowWeaponIcons(PlayerSkin* self);
// One frame's status refresh and spin (Update runs both).
void PlayerSkin_RefreshStatus(PlayerSkin* self);
void PlayerSkin_Spin(PlayerSkin* self);
void PlayerSkin_SetGlow(PlayerSkin* self, float intensity);
void PlayerSkin_ApplyHitMaterials(PlayerSkin* self);
void PlayerSkin_RestoreMaterials(PlayerSkin* self);

// The save's streak option (false without a data store or save).
bool PlayerSkinStreakOption();

void DeclarePlayerSkinClasses(managed::Image* image);
