#pragma once
// The native sides of VeltoEngine.QualitySettings' level calls, on the quality settings manager.
#include <cstdint>

void RegisterQualitySettingsCalls();

// The current level's index; 0 while no quality settings are loaded.
int32_t QualitySettingsCall_GetQualityLevel();
// Clamps the index to the levels, makes it current, stores it in the player preference
// "VeltoGraphicsQuality" and applies it (the expensive changes only when asked). Nothing while no
// quality settings are loaded.
void QualitySettingsCall_SetQualityLevel(int32_t index, bool applyExpensiveChanges);
