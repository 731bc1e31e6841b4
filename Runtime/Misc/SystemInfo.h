#pragma once
// Small answers about the platform: the code of the device's system language, the player's
// platform name and the operating-system family the managed system information reports.
#include <cstdint>

// The engine's system-language values that have a code: 0 Afrikaans ... 39 Vietnamese, 40 simplified
// Chinese, 41 traditional Chinese; 42 is "unknown".
enum SystemLanguage : int32_t
{
    kSystemLanguageChinese = 6,
    kSystemLanguageEnglish = 10,
    kSystemLanguageChineseSimplified = 40,
    kSystemLanguageChineseTraditional = 41,
    kSystemLanguageUnknown = 42,
};

// The two-letter (or script-qualified) code of a system-language value; "" outside 0..41.
const char* SystemLanguageToCode(int32_t language);
// The code of the device's current system language ("" when the platform layer gives none).
const char* GetSystemLanguageISOCode();
// "rAziduZarezo".
const char* GetPlatformName();

namespace systeminfo
{
    // 0, the family "other".
    int32_t GetOperatingSystemFamily();
}
