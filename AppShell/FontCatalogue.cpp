/*
 * Picks one of three constant name lists by language prefix. They hold the same eighteen names and
 * differ only in the order of the first four, the CJK faces, so the choice changes which face is
 * tried first, not which are available.
 */
#include "AppShell/FontCatalogue.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace
{
    // The closing null marks the end for callers, who get no count.
    const char* const kDefaultNames[] = {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo", ".Sukhumvit Set UI",
                                         "AppleGothic", "Noto Sans Yi", "Helvetica", "Helvetica Neue", "Arial Hebrew", "Kohinoor Devanagari",
                                         "Kohinoor Bangla", "Kohinoor Telugu", "Lao Sangam MN", "Geeza Pro", "Kailasa", ".PhoneFallback",
                                         ".LastResort", nullptr};
    const char* const kKoreanNames[] = {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", ".Sukhumvit Set UI",
                                        "AppleGothic", "Noto Sans Yi", "Helvetica", "Helvetica Neue", "Arial Hebrew", "Kohinoor Devanagari",
                                        "Kohinoor Bangla", "Kohinoor Telugu", "Lao Sangam MN", "Geeza Pro", "Kailasa", ".PhoneFallback",
                                        ".LastResort", nullptr};
    const char* const kChineseNames[] = {"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo", ".Sukhumvit Set UI",
                                         "AppleGothic", "Noto Sans Yi", "Helvetica", "Helvetica Neue", "Arial Hebrew", "Kohinoor Devanagari",
                                         "Kohinoor Bangla", "Kohinoor Telugu", "Lao Sangam MN", "Geeza Pro", "Kailasa", ".PhoneFallback",
                                         ".LastResort", nullptr};

    // Returns the first variable that is set and not empty, unparsed. An empty LANGUAGE with LANG
    // "ko_KR.UTF-8" gives the latter, and a list such as "ko:en" still works because only its
    // start is compared.
    const char* SystemLanguage()
    {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        {
            const char* value = std::getenv(name);
            if (value != nullptr && value[0] != '\0')
                return value;
        }
        return "";
    }
}

const char* const* FontNamesForLanguage(const char* language)
{
    // Case-sensitive on two letters; null, an empty string and other languages reach the default
    // list.
    if (language != nullptr && std::strncmp(language, "ko", 2) == 0)
        return kKoreanNames;
    if (language != nullptr && std::strncmp(language, "zh", 2) == 0)
        return kChineseNames;
    return kDefaultNames;
}

const char* const* GetLanguageStringTable()
{
    // Initialised once, so later changes to the environment have no effect. The table points to
    // constant arrays, not into the environment's text.
    static const char* const* const table = FontNamesForLanguage(SystemLanguage());
    return table;
}
