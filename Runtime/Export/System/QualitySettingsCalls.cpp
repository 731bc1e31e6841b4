/*
 * Lets scripts read and change the quality level, the pixel light count and the shadow distance,
 * and read the active color space. Each call looks up its settings manager anew; without one,
 * getters answer 0 and setters do nothing. Calls that touch a level's values also need at least
 * one level to exist.
 */
#include "Runtime/Export/System/QualitySettingsCalls.h"

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"

namespace
{
    // The manager when it holds a level to read or write, else null.
    QualitySettings* QualitySettingsWithLevels()
    {
        // GetCurrent needs a level to refer to, so a manager with an empty level list is treated
        // like a missing one.
        QualitySettings* settings = GetQualitySettingsPtr();
        return settings != nullptr && settings->GetLevelCount() > 0 ? settings : nullptr;
    }
}

int32_t QualitySettingsCall_GetQualityLevel()
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    // The 0 for a missing manager can't be told apart from a current index of 0.
    return settings != nullptr ? settings->GetCurrentIndex() : 0;
}

void QualitySettingsCall_SetQualityLevel(int32_t index, bool applyExpensiveChanges)
{
    // Uses the plain lookup, so the call goes through even with no levels; the index is passed on
    // without a range check here.
    if (QualitySettings* settings = GetQualitySettingsPtr())
        settings->SetQualityLevel(index, applyExpensiveChanges);
}

int32_t QualitySettingsCall_GetPixelLightCount()
{
    const QualitySettings* settings = QualitySettingsWithLevels();
    return settings != nullptr ? settings->GetCurrent().pixelLightCount : 0;
}

void QualitySettingsCall_SetPixelLightCount(int32_t value)
{
    if (QualitySettings* settings = QualitySettingsWithLevels())
        settings->SetPixelLightCount(value);
}

void QualitySettingsCall_SetShadowDistance(float value)
{
    if (QualitySettings* settings = QualitySettingsWithLevels())
        settings->SetShadowDistance(value);
}

int32_t QualitySettingsCall_GetActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // The color space comes from the player settings, not from the quality levels, so a change of
    // level doesn't matter to this lookup.
    return settings != nullptr ? settings->GetActiveColorSpace() : 0;
}

void RegisterQualitySettingsCalls()
{
    RegisterInternalCallFunction("VeltoEngine.QualitySettings::GetQualityLevel", &QualitySettingsCall_GetQualityLevel);
    RegisterInternalCallFunction("VeltoEngine.QualitySettings::SetQualityLevel", &QualitySettingsCall_SetQualityLevel);
    RegisterInternalCallFunction("VeltoEngine.QualitySettings::get_pixelLightCount", &QualitySettingsCall_GetPixelLightCount);
    RegisterInternalCallFunction("VeltoEngine.QualitySettings::set_pixelLightCount", &QualitySettingsCall_SetPixelLightCount);
    RegisterInternalCallFunction("VeltoEngine.QualitySettings::set_shadowDistance", &QualitySettingsCall_SetShadowDistance);
    RegisterInternalCallFunction("VeltoEngine.QualitySettings::get_activeColorSpace", &QualitySettingsCall_GetActiveColorSpace);
}
