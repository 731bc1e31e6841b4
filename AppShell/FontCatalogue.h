#pragma once
// The shell's answers about system fonts. This platform has no system font catalogue: a lookup
// finds no file, so faces come from font data and fallback fonts. The font names of the system
// language follow the device's list, with the CJK faces first in the language's own order.
#include <cstdint>

// The null-terminated list of font names for a language code (as in "ko", "zh-Hant", "en_US.UTF-8"):
// a language starting with "ko" puts the Korean face first, one starting with "zh" the Chinese ones.
const char* const* FontNamesForLanguage(const char* language);
// The list for the system language (LANGUAGE, LC_ALL, LC_MESSAGES, then LANG), computed once.
const char* const* GetLanguageStringTable();
