// Language codes and the platform's identity.
#include <gtest/gtest.h>
#include <string>

#include "Runtime/Misc/MiscServices.h"
#include "Runtime/Misc/SystemInfo.h"

TEST(SystemInfo, LanguageValuesGiveTheirCodes)
{
    // 41 is the highest value here with a code. 42, the negatives and 1000 must give an empty
    // string and not null, which EXPECT_STREQ tells apart.
    const struct
    {
        int32_t language;
        const char* code;
    } kCases[] = {
        {0, "af"}, {6, "zh"}, {10, "en"}, {26, "no"}, {31, "hr"}, {39, "vi"},
        // Simplified Chinese is 40 and traditional 41, as the platform layer derives them.
        {40, "zh-hans"}, {41, "zh-hant"},
        {42, ""}, {-1, ""}, {-100, ""}, {1000, ""},
    };
    for (const auto& c : kCases)
        EXPECT_STREQ(SystemLanguageToCode(c.language), c.code) << c.language;
}

TEST(SystemInfo, TheDeviceLanguageCodeComesFromThePlatformLayer)
{
    // Has to come before the install below, since it checks the answer while no language callback
    // is set.
    EXPECT_STREQ(GetSystemLanguageISOCode(), "") << "no platform layer";
    // Static so that the lambda can read it without a capture; each later assignment changes what
    // the installed callback answers.
    static int32_t s_Language = 0;
    MiscServices services;
    services.getSystemLanguage = [] { return s_Language; };
    InstallMiscServices(services);
    s_Language = kSystemLanguageChineseSimplified;
    EXPECT_STREQ(GetSystemLanguageISOCode(), "zh-hans");
    s_Language = kSystemLanguageChineseTraditional;
    EXPECT_STREQ(GetSystemLanguageISOCode(), "zh-hant");
    s_Language = kSystemLanguageUnknown;
    EXPECT_STREQ(GetSystemLanguageISOCode(), "");
    // Takes the callback out again, so that tests run later in this process do not see this
    // language.
    ResetMiscServices();
}

TEST(SystemInfo, PlatformIdentity)
{
    EXPECT_EQ(std::string(GetPlatformName()), "rAziduZarezo");
    EXPECT_EQ(systeminfo::GetOperatingSystemFamily(), 0);
    // Asked a second time to check that the answer stays the same on a repeated call.
    EXPECT_EQ(systeminfo::GetOperatingSystemFamily(), 0);
}
