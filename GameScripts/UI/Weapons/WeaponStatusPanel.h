#pragma once
// A small panel that watches one weapon ("Assembly-CSharp.dll", global namespace): a graphic tinted
// between two colours by the first gun's heat share, and two numbers, the rounds ready in the
// secondary guns and the special gun's reserve. One frame after it starts (so the scene's input
// hub exists) it connects the hub's primary press, primary release, secondary press and tertiary
// press to the weapon's own handlers: all triggers, the guns' reset, the secondary fire and the
// special shot. Its two loading operations, reached through serialized UI events (a button's
// click), put ten rounds of a chosen prefab into the weapon.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace VeltoEngine::UI
{
    class Graphic;
    class Text;
}
class Weapon;

namespace WeaponStatus
{
    inline constexpr int32_t kLoadRounds = 10;
    // The weapon's handlers, in the order the hub's events are connected.
    inline constexpr const char* kHandlers[] = {"PullAllTriggers", "ResetGuns", "UpdateSecondary", "FireSpecial"};
}

class WeaponStatusPanel : public VeltoEngine::MonoBehaviour
{
public:
    Weapon* weapon;
    VeltoEngine::GameObject* primaryPrefab;
    VeltoEngine::GameObject* reservePrefab;
    VeltoEngine::UI::Graphic* fillGraphic;
    VeltoEngine::Color emptyColor;
    VeltoEngine::Color fullColor;
    VeltoEngine::UI::Text* readyText;
    VeltoEngine::UI::Text* reserveText;
};

void WeaponStatusPanel_Start(WeaponStatusPanel* self);
void WeaponStatusPanel_Update(WeaponStatusPanel* self);
void WeaponStatusPanel_LoadPrimary(WeaponStatusPanel* self);
void WeaponStatusPanel_LoadReserve(WeaponStatusPanel* self);
managed::Object* WeaponStatusPanel_BindRoutine(WeaponStatusPanel* self);  // IEnumerator

void DeclareWeaponStatusPanelClasses(managed::Image* image);
