// The default fallback families a font searches after its own names: nine common families, the
// names the system language prefers (from the shell), then "LastResort".
#include "Modules/TextRendering/FontEngine.h"
#include "Modules/TextRendering/TextRenderingServices.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace TextRendering
{
    namespace
    {
        dynamic_array<core::string>* s_FallbackFontNames = nullptr;
        // The list is filled on the first request, not at creation; while this is false, the next
        // request builds it from the start.
        bool s_FallbackFontNamesFilled = false;

        const char* const kCommonFallbackFamilies[] = {
            "Arial", "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei",
            "Gulim", "Malgun Gothic", "MS Gothic", "Nirmala UI",
        };
    }

    void CreateFallbackFontNames()
    {
        // A repeated call keeps the existing array, but clearing the flag still makes the next
        // request refill it.
        if (s_FallbackFontNames == nullptr)
            s_FallbackFontNames = VELTO_NEW(dynamic_array<core::string>, kMemFont, kMemFont);
        s_FallbackFontNamesFilled = false;
    }

    void CleanupFallbackFontNames()
    {
        VELTO_DELETE(s_FallbackFontNames, kMemFont);
        s_FallbackFontNames = nullptr;
        s_FallbackFontNamesFilled = false;
    }

    const dynamic_array<core::string>& GetFallbackFontNames()
    {
        // Callers get a reference, so before creation and after clean-up they need a lasting empty
        // list to refer to.
        static const dynamic_array<core::string> s_None(kMemFont);
        if (s_FallbackFontNames == nullptr)
            return s_None;
        if (!s_FallbackFontNamesFilled)
        {
            s_FallbackFontNamesFilled = true;
            dynamic_array<core::string>& names = *s_FallbackFontNames;
            // A refill can meet names from an earlier fill; without this they would appear twice.
            names.clear();
            for (const char* name : kCommonFallbackFamilies)
                names.push_back(core::string(name));
            // Both the service and its table may be null, which leaves ten names; a null entry
            // ends the table.
            if (GetTextRenderingServices().getLanguageStringTable != nullptr)
                if (const char* const* table = GetTextRenderingServices().getLanguageStringTable())
                    for (; *table != nullptr; ++table)
                        names.push_back(core::string(*table));
            names.push_back(core::string("LastResort"));
        }
        return *s_FallbackFontNames;
    }
}
