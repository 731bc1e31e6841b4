#pragma once
// The HUD's touch controls ("Assembly-CSharp.dll", global namespace), a scene singleton beside the
// HUD on the game screen's content: the three action buttons (each with a Button and an
// EventTrigger), the stick's knob (EventTrigger and Graphic), its base (the rect that goes back to
// the HUD's stick rest position, with an Image), its inner element and the floating-stick area
// (Selectable, Graphic and EventTrigger), as the input hub's touch schemes wire them; the hint the
// tutorial shows when its run starts; and the HUD's panels. The play library reaches them through
// the game's service record.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

struct GameServices;

class HudControls : public SingletonBehaviour<HudControls>
{
public:
    VeltoEngine::GameObject* primaryButton;
    VeltoEngine::GameObject* secondaryButton;
    VeltoEngine::GameObject* tertiaryButton;
    VeltoEngine::GameObject* stickKnob;
    VeltoEngine::GameObject* stickBase;
    VeltoEngine::GameObject* stickInner;
    VeltoEngine::GameObject* floatingArea;
    VeltoEngine::GameObject* hint;
    managed::Array* panels;  // Component[]
};

// The registered controls when they are live, else null.
HudControls* HudControls_Find();
// The control's object by GameHudInputPart (null when unset or out of range).
VeltoEngine::GameObject* HudControls_GetPart(HudControls* self, int32_t part);

// The HUD's control members of the service record: the input parts one by one and as an array, the
// player widgets the HUD's binding step binds, the hint and the panels.
void FillHudControlServices(GameServices& services);

void DeclareHudControlClasses(managed::Image* image);
