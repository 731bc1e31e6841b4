// The shell's font names of the system language: the device's list, with the CJK faces first in the
// language's own order, always ending with the last-resort face.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppShell/FontCatalogue.h"

namespace
{
    // The table carries no length: a null pointer must end it, or the loop runs past its end.
    // Copying into strings makes the later comparisons go by content, not by address.
    std::vector<std::string> Names(const char* const* table)
    {
        std::vector<std::string> names;
        for (; *table != nullptr; ++table)
            names.emplace_back(*table);
        return names;
    }
}

TEST(FontCatalogue, TheLanguagePutsItsOwnFacesFirst)
{
    struct Case
    {
        const char* language;
        std::vector<std::string> first;
    };
    // Korean moves the last of the default four to the front and keeps the others' order;
    // "zh-Hant" moves both Heiti faces ahead of Hiragino. The empty name and the single letter "k"
    // must fall back to the default order.
    const Case cases[] = {
        {"en_US.UTF-8", {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo"}},
        {"", {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo"}},
        {"ko_KR.UTF-8", {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC"}},
        {"zh-Hant", {"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"}},
        {"k", {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo"}},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::string> names = Names(FontNamesForLanguage(c.language));
        // Stops the test on a shorter list, since the checks below read the first four names and
        // index 4. The terminating null isn't counted.
        ASSERT_EQ(18u, names.size()) << c.language;
        EXPECT_EQ(c.first, std::vector<std::string>(names.begin(), names.begin() + 4)) << c.language;
        EXPECT_EQ(".Sukhumvit Set UI", names[4]) << c.language;
        EXPECT_EQ(".LastResort", names.back()) << c.language;
    }
    // Whatever the system's language, two calls in a row must agree.
    EXPECT_EQ(GetLanguageStringTable(), GetLanguageStringTable());
}
