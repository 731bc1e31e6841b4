#include "Runtime/Misc/SystemInfo.h"

#include "Runtime/Misc/MiscServices.h"

namespace
{
    // Indexed by the system-language value. 40 is simplified and 41 traditional Chinese, as the
    // platform layer derives them ("zh-Hans" gives 40; "zh-Hant", "zh-HK" and "zh-TW" give 41).
    const char* const kLanguageCodes[] = {
        "af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo", "fi",
        "fr", "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no", "pl",
        "pt", "ro", "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi", "zh-hans", "zh-hant",
    };
    static_assert(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]) == kSystemLanguageUnknown);
}

const char* SystemLanguageToCode(int32_t language)
{
    if (language < 0 || language >= kSystemLanguageUnknown)
        return "";
    return kLanguageCodes[language];
}

const char* GetSystemLanguageISOCode()
{
    const MiscServices& services = GetMiscServices();
    return services.getSystemLanguage != nullptr ? SystemLanguageToCode(services.getSystemLanguage()) : "";
}

const char* GetPlatformName() { return "rAziduZarezo"; }

int32_t systeminfo::GetOperatingSystemFamily() { return 0; }
