#pragma once
// What the text module needs from the application shell: the system font catalogue and the font
// names of the system language. The shell fills its members once at start-up (copy the current
// record, set the members, install it). Without a provider the member does what its comment names.
#include <cstdint>

namespace TextRendering
{
    // The shell's answer to a system font lookup.
    struct SystemFontDescriptor
    {
        char fontName[256] = {};
        char familyName[256] = {};
        char styleName[256] = {};
        char path[256] = {};     // the font file; empty when nothing matches
        bool bold = false;
        bool italic = false;
    };
}

struct TextRenderingServices
{
    // The best match of the family with the traits. Null: no file for any family.
    // Filled by VeltoAppShell.
    TextRendering::SystemFontDescriptor (*findSystemFont)(const char* familyName, bool bold, bool italic) = nullptr;
    // The null-terminated list of font names for the system language. Null: no names.
    // Filled by VeltoAppShell.
    const char* const* (*getLanguageStringTable)() = nullptr;
};

const TextRenderingServices& GetTextRenderingServices();
// Replaces the whole record.
void InstallTextRenderingServices(const TextRenderingServices& services);
// Back to the defaults (all null).
void ResetTextRenderingServices();
