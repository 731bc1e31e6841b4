#pragma once
// The hidden debug screen for testers on the device. Holding three or more fingers on the screen
// for two seconds opens it, the same gesture closes it; the gesture acts only in a development
// build. Its buttons add coins, unlock the two bonus levels, switch two test flags kept in player
// preferences (the charge cheat the player controller reads, and a flag nothing else reads) and
// reset all progress: a fresh save (the replaced progress kept aside first), every player
// preference deleted, every object kept alive across scenes destroyed, and the launch scene loaded.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace VeltoEngine::UI
{
    class Text;
}

namespace GameFlow
{
    // Touches the gesture needs (more than this many).
    inline constexpr int32_t kDebugGestureTouches = 2;
    inline constexpr float kDebugHoldSeconds = 2.0f;
    inline constexpr int32_t kDebugCoins = 5000;
    inline constexpr const char* kChargeCheatOnText = "Charge cheat: on";
    inline constexpr const char* kChargeCheatOffText = "Charge cheat: off";
    inline constexpr const char* kFlagBOnText = "Flag B: on";
    inline constexpr const char* kFlagBOffText = "Flag B: off";
    inline constexpr const char* kResetAllText = "DebugPanel: all progress reset, loading the launch scene";

    // Whether this build is a development build (the engine's debug-build switch).
    bool DevelopmentBuild();
}

class DebugGesture : public VeltoEngine::MonoBehaviour
{
public:
    bool screenShown;  // [false]
    float holdTimer;   // [2] seconds of the hold still needed
    float holdTime;    // [2] what holdTimer returns to

    void Update();
};
void DebugGesture_ctor(DebugGesture* self);

class DebugPanel : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::Text* chargeCheatLabel;
    VeltoEngine::UI::Text* flagBLabel;

    void ShowFlags();
    void ToggleChargeCheat();
};
void DebugPanel_SetFlagB();
void DebugPanel_ClearFlags();
void DebugPanel_AddCoins();
void DebugPanel_UnlockBonusLevelA();
void DebugPanel_UnlockBonusLevelB();
void DebugPanel_CloseDebugScreen();
void DebugPanel_ResetAll();

void DeclareDebugPanelClasses(managed::Image* image);
