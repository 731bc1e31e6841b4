#pragma once
// Small helpers the run's flow shares: managed texts, liveness, the service record's HUD and
// player members with their absent cases, and the player preferences.
#include <cstdint>
#include <string>

#include "GameScripts/Game/Core/GameServices.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace GameFlow
{
    inline const GameServices& Services() { return GetGameServices(); }

    // A managed string of the text.
    managed::String* Text(const char* text);
    managed::String* Text(const std::string& text);
    // The managed string's text ("" for null).
    std::string ToStd(managed::String* text);
    bool SameText(managed::String* a, managed::String* b);

    // The engine's test for a live object (false for null and destroyed objects).
    bool Live(VeltoEngine::Object* object);
    void SetActive(VeltoEngine::GameObject* object, bool active);  // nothing for a dead object
    bool ActiveInHierarchy(VeltoEngine::GameObject* object);        // false for a dead object
    VeltoEngine::GameObject* ObjectOf(VeltoEngine::Component* component);  // null for a dead one

    // The HUD, when the scene has one.
    bool HudPresent();
    VeltoEngine::GameObject* HudToggledObject(int32_t index);  // null without a HUD
    // The HUD's item, mode and level pictures (0 the item picture, 1 the mode picture).
    VeltoEngine::Component* HudPicture(int32_t index);
    // The parent object of the HUD's first item slot (null when the list is empty or missing).
    VeltoEngine::GameObject* HudFirstSlotParent();
    // Clears the HUD's item picture.
    void ClearHudItemPicture();
    void HidePanelParent();

    // The scene's tutorial: present and not finished.
    bool TutorialRunning();
    // The track manager, when the scene has one.
    bool TrackManagerPresent();
    // The registered screen stack is live.
    bool ScreenStackPresent();
    // Applies a camera-effect profile to the control (nothing without one).
    void ApplyCameraProfile(VeltoEngine::MonoBehaviour* control, const char* profile);
}
