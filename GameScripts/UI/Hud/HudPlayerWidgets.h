#pragma once
// The HUD's player widgets ("Assembly-CSharp.dll", global namespace), a scene singleton beside the
// HUD on the game screen's content: the health, heat and charge bars, the coin and score labels, the
// ready and reserve count labels, the continue label and object, and the charge segment markers.
// The play library's HUD binder and status display bind them through the game's service record.
#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

struct GameServices;

class HudPlayerWidgets : public SingletonBehaviour<HudPlayerWidgets>
{
public:
    VeltoEngine::GameObject* healthBar;
    VeltoEngine::GameObject* heatBar;
    VeltoEngine::GameObject* chargeBar;
    VeltoEngine::Component* coinsLabel;
    VeltoEngine::Component* scoreLabel;
    VeltoEngine::Component* readyCountLabel;
    VeltoEngine::Component* reserveCountLabel;
    VeltoEngine::Component* continueLabel;
    VeltoEngine::GameObject* continueObject;
    managed::Array* chargeSegments;  // GameObject[]
};

// The registered widgets when they are live, else null.
HudPlayerWidgets* HudPlayerWidgets_Find();
// The widget's object by GameHudPlayerWidget (null when unset).
VeltoEngine::GameObject* HudPlayerWidgets_GetWidget(HudPlayerWidgets* self, int32_t widget);

// The HUD's player-widget members of the service record, and its item pictures and counts.
void FillHudPlayerWidgetServices(GameServices& services);

void DeclareHudPlayerWidgetClasses(managed::Image* image);
