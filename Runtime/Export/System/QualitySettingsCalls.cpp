#include "Runtime/Export/System/QualitySettingsCalls.h"

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"

int32_t QualitySettingsCall_GetQualityLevel()
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr ? settings->GetCurrentIndex() : 0;
}

void QualitySettingsCall_SetQualityLevel(int32_t index, bool applyExpensiveChanges)
{
    if (QualitySettings* settings = GetQualitySettingsPtr())
        settings->SetQualityLevel(index, applyExpensiveChanges);
}

void RegisterQualitySettingsCalls()
{
    RegisterInternalCallFunction("VeltoEngine.QualitySettings::GetQualityLevel", &QualitySettingsCall_GetQualityLevel);
    RegisterInternalCallFunction("VeltoEngine.QualitySettings::SetQualityLevel", &QualitySettingsCall_SetQualityLevel);
}
