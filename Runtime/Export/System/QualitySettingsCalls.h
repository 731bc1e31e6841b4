#pragma once
// The native sides of VeltoEngine.QualitySettings' calls: the level on the quality settings
// manager, the current level's pixel light count and shadow distance, and the player settings'
// colour space.
#include <cstdint>

void RegisterQualitySettingsCalls();

// The current level's index; 0 while no quality settings are loaded.
int32_t QualitySettingsCall_GetQualityLevel();
// Clamps the index to the levels, makes it current, stores it in the player preference
// "VeltoGraphicsQuality" and applies it (the expensive changes only when asked). Nothing while no
// quality settings are loaded.
void QualitySettingsCall_SetQualityLevel(int32_t index, bool applyExpensiveChanges);
// The current level's pixel light count (0 without levels); the setter stores any value in the
// current level only, so other levels keep their own.
int32_t QualitySettingsCall_GetPixelLightCount();
void QualitySettingsCall_SetPixelLightCount(int32_t value);
// Stores the current level's shadow distance, a negative distance as 0.
void QualitySettingsCall_SetShadowDistance(float value);
// The player settings' colour space (0 gamma, 1 linear); 0 without player settings.
int32_t QualitySettingsCall_GetActiveColorSpace();
