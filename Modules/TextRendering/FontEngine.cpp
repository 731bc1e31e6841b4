/*
 * Finds FreeType faces for the characters of a font and turns their glyphs into 8-bit gray
 * bitmaps. A glyph request goes through the font's own names, then the fallback family names, then
 * the default font; a face not yet open is located through the shell's answer and a process-wide
 * map from name and style to font file. Opened faces, and remembered failures, live in the
 * FontFaceMap of the font that asked. The FreeType library, the system font map and the conversion
 * bitmap are shared by all fonts, so InitializeFontEngine has to run before faces can open.
 */
#include "Modules/TextRendering/FontEngine.h"

#include <map>
#include <set>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H

#include "Modules/TextRendering/TextRenderingServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Assets/BuiltinResourceManager.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace TextRendering
{
    namespace
    {
        FT_Library s_Library = nullptr;
        FT_Memory s_Memory = nullptr;
        bool s_LibraryInitialized = false;
        // One bitmap serves every conversion in RasterizeGlyph, and its buffer is reused, so
        // pixels returned from it last only until the next converted glyph.
        FT_Bitmap s_ConversionBitmap;
        bool s_ConversionBitmapInitialized = false;

        // Both containers outlive single fonts: a name resolved for one font is a plain map hit
        // for the next, and a file already scanned is not opened again just to list its faces.
        typedef std::map<FontFaceKey, FontFileLocation> SystemFontMap;
        typedef std::set<core::string> ScannedFontFiles;
        SystemFontMap* s_SystemFontMap = nullptr;
        ScannedFontFiles* s_ScannedFontFiles = nullptr;
        uint64_t s_SystemFontLookups = 0;
        uint64_t s_FontNamesTried = 0;
        // Advances whenever a face opens into a font's map or a map is closed: what a name without
        // a face was found to have may have changed.
        uint64_t s_FaceGeneration = 1;

        void* FontAlloc(FT_Memory, long size) { return VELTO_MALLOC_ALIGNED(kMemFont, size_t(size), 16); }
        void FontFree(FT_Memory, void* block) { VELTO_FREE(kMemFont, block); }
        // FreeType passes the old size before the new one; only the new one matters here. The
        // alignment is the same 16 that FontAlloc uses.
        void* FontRealloc(FT_Memory, long, long newSize, void* block)
        {
            return VELTO_REALLOC_ALIGNED(kMemFont, block, size_t(newSize), 16);
        }

        // Builds the library by hand rather than with FT_Init_FreeType so that FreeType's
        // allocations go through kMemFont. On failure both s_Memory and library are null again and
        // a nonzero error is returned.
        FT_Error CreateFreeTypeLibrary(FT_Library& library)
        {
            s_Memory = static_cast<FT_Memory>(VELTO_MALLOC_NULL(kMemFont, sizeof(*s_Memory)));
            if (s_Memory == nullptr)
            {
                ErrorString("FT_Init_FreeType: cannot allocate memory manager");
                return 7;
            }
            // FreeType keeps the pointer to this record and calls through it until the library is
            // closed, so s_Memory must live longer than the library.
            s_Memory->user = nullptr;
            s_Memory->alloc = &FontAlloc;
            s_Memory->free = &FontFree;
            s_Memory->realloc = &FontRealloc;
            FT_Error error = FT_New_Library(s_Memory, &library);
            if (error != 0)
            {
                VELTO_FREE(kMemFont, s_Memory);
                s_Memory = nullptr;
                library = nullptr;
                return error;
            }
            // FT_New_Library registers no modules; without this call no font driver or rasterizer
            // would exist and no face could open.
            FT_Add_Default_Modules(library);
            return 0;
        }

        void EnsureSystemFontContainers()
        {
            if (s_SystemFontMap == nullptr)
                s_SystemFontMap = VELTO_NEW(SystemFontMap, kMemFont);
            if (s_ScannedFontFiles == nullptr)
                s_ScannedFontFiles = VELTO_NEW(ScannedFontFiles, kMemFont);
        }

        SystemFontDescriptor FindSystemFont(const core::string& family, bool bold, bool italic)
        {
            const TextRenderingServices& services = GetTextRenderingServices();
            if (services.findSystemFont == nullptr)
                return SystemFontDescriptor();
            // The request holds the family and two style flags; the answer may name another family
            // than the one asked for, which LoadSystemFontFace handles as an alias.
            SystemFontDescriptor descriptor = services.findSystemFont(family.c_str(), bold, italic);
            // The shell's texts are fixed-size records; they are read as terminated texts.
            descriptor.fontName[sizeof(descriptor.fontName) - 1] = 0;
            descriptor.familyName[sizeof(descriptor.familyName) - 1] = 0;
            descriptor.styleName[sizeof(descriptor.styleName) - 1] = 0;
            descriptor.path[sizeof(descriptor.path) - 1] = 0;
            return descriptor;
        }

        // Converts to the style bits used in FontFaceKey: 1 for bold, 2 for italic, 3 for both.
        // FreeType numbers its flags the other way round, italic 1 and bold 2, so style_flags
        // can't be copied into a key.
        int32_t StyleOfFace(FT_Face face)
        {
            int32_t style = 0;
            if ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0)
                style |= 1;
            if ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0)
                style |= 2;
            return style;
        }
    }

    void CleanupFallbackFontNames();
    void CreateFallbackFontNames();

    void InitializeFontEngine()
    {
        CreateFallbackFontNames();
        if (!s_LibraryInitialized && CreateFreeTypeLibrary(s_Library) != 0)
            ErrorString("Could not initialize FreeType");
        // Set after a failed creation too, so a later call does not try again. That is why
        // IsFontEngineInitialized also checks s_Library.
        s_LibraryInitialized = true;
        RegisterAllowNameConversion("CharacterInfo", "width", "advance");
    }

    void CleanupFontEngine()
    {
        // The bitmap's buffer was allocated through the library, so it has to go before the
        // library does.
        if (s_ConversionBitmapInitialized)
        {
            FT_Bitmap_Done(s_Library, &s_ConversionBitmap);
            s_ConversionBitmapInitialized = false;
        }
        if (s_LibraryInitialized)
        {
            // FT_Done_Library releases its blocks through s_Memory, so the memory record is freed
            // only afterwards. It also closes faces that are still open; any FontFaceMap still
            // holding them is left with dead pointers, which ReleaseFaceMap drops without closing
            // because s_Library is null by then.
            if (s_Library != nullptr)
                FT_Done_Library(s_Library);
            s_Library = nullptr;
            if (s_Memory != nullptr)
                VELTO_FREE(kMemFont, s_Memory);
            s_Memory = nullptr;
            s_LibraryInitialized = false;
        }
        VELTO_DELETE(s_SystemFontMap, kMemFont);
        s_SystemFontMap = nullptr;
        VELTO_DELETE(s_ScannedFontFiles, kMemFont);
        s_ScannedFontFiles = nullptr;
        CleanupFallbackFontNames();
    }

    bool IsFontEngineInitialized() { return s_LibraryInitialized && s_Library != nullptr; }

    Font* GetDefaultFont()
    {
        const int32_t id = GetBuiltinResourceManager().FindResourceInstanceID(TYPEOF(Font), "Arial.ttf");
        return id != 0 ? static_cast<Font*>(PPtrResolveInstanceID(id, TYPEOF(Font))) : nullptr;
    }

    // Opens a face just long enough to read its description. A file that does not open leaves info
    // untouched; a face without a family name returns false but still reports faceCount, which
    // lets ScanSystemFontFile go on to the other faces of the file.
    bool FontFaceInfo(const core::string& path, int32_t faceIndex, FontFaceInformation& info)
    {
        if (s_Library == nullptr)
            return false;
        FT_Face face = nullptr;
        if (FT_New_Face(s_Library, path.c_str(), faceIndex, &face) != 0 || face == nullptr)
            return false;
        info.faceCount = int32_t(face->num_faces);
        bool found = face->family_name != nullptr;
        if (found)
        {
            // The names belong to the face, so they are taken before FT_Done_Face.
            info.familyName = core::string(face->family_name);
            info.styleName = core::string(face->style_name != nullptr ? face->style_name : "");
            info.styleFlags = int32_t(face->style_flags);
            info.faceFlags = int64_t(face->face_flags);
        }
        FT_Done_Face(face);
        return found;
    }

    // Closes the faces a font owns. Null entries are remembered failures and have nothing to
    // close. The generation advances only if the map had entries, since emptying it can change
    // what other fonts find through their fallback list.
    void ReleaseFaceMap(FontFaceMap& faceMap)
    {
        for (auto& entry : faceMap)
            if (entry.second != nullptr && s_Library != nullptr)
                FT_Done_Face(entry.second);
        if (!faceMap.empty())
            ++s_FaceGeneration;
        faceMap.clear();
    }

    void LoadFontFacesFromData(FontState& state)
    {
        // The cache stores indices into m_FontNames, and the insertion below can shift every name
        // by one, so it is dropped first.
        state.facelessNames = FacelessNameCache();
        ++s_FaceGeneration;
        // With faces already in the map the data is not opened again, so a repeated call does not
        // replace faces that are in use.
        if (!state.m_FontData.empty() && state.faceMap.empty())
        {
            FT_Face face = nullptr;
            // FreeType reads a memory face straight from m_FontData without copying it. The array
            // must not be changed, moved or freed while a face made from it is open.
            if (s_Library == nullptr ||
                FT_New_Memory_Face(s_Library, state.m_FontData.data(), FT_Long(state.m_FontData.size()), 0, &face) != 0 || face == nullptr)
            {
                ErrorStringObject("Failed to load font from memory", state.owner->GetInstanceID());
            }
            else
            {
                core::string family(face->family_name != nullptr ? face->family_name : "Unreadeable font name.");
                // The file's own family goes to the front so that it is tried before the other
                // names. If it is already first, nothing is inserted, and loading twice does not
                // pile up duplicates.
                if (state.m_FontNames.empty() || !(state.m_FontNames[0] == family))
                    state.m_FontNames.insert(state.m_FontNames.begin(), &family, &family + 1);
                const int32_t style = StyleOfFace(face);
                state.faceMap[FontFaceKey{family, style}] = face;
                // A bold-only file is stored under style 1, so a request for style 0 would miss it
                // and go on to the system fonts. A second face is opened instead of storing the
                // same pointer twice, because ReleaseFaceMap closes each entry and would otherwise
                // close one face two times.
                if (style != 0)
                {
                    // Requests of the regular style find this file too.
                    FT_Face regular = nullptr;
                    if (FT_New_Memory_Face(s_Library, state.m_FontData.data(), FT_Long(state.m_FontData.size()), 0, &regular) == 0 &&
                        regular != nullptr)
                    {
                        FT_Face& slot = state.faceMap[FontFaceKey{family, 0}];
                        if (slot != nullptr)
                            FT_Done_Face(slot);
                        slot = regular;
                    }
                }
            }
        }
        // An ascent of 0 stands for not measured yet. The font's own names are measured first,
        // then the fallback families; if neither has a face, the default font's values are taken
        // over.
        if (state.m_Ascent == 0.0f)
        {
            float ascent = 0.0f, lineSpacing = 0.0f;
            const int32_t size = state.owner->GetFontSize();
            if (MeasureFontMetrics(state.faceMap, state.m_FontNames, size, state.m_FallbackFonts, ascent, lineSpacing) ||
                MeasureFontMetrics(state.faceMap, GetFallbackFontNames(), size, state.m_FallbackFonts, ascent, lineSpacing))
            {
                state.m_Ascent = ascent;
                state.owner->SetLineSpacing(lineSpacing);
            }
            else if (Font* defaultFont = GetDefaultFont())
            {
                state.m_Ascent = defaultFont->GetState().m_Ascent;
                state.owner->SetLineSpacing(defaultFont->GetLineSpacing());
            }
        }
    }

    // Takes the metrics from the first name that has a regular face, opening a system font if
    // needed. The outputs are written only when it returns true.
    bool MeasureFontMetrics(FontFaceMap& faceMap, const dynamic_array<core::string>& names, int32_t pixelSize,
                            const dynamic_array<PPtr<Font>>& fallbackFonts, float& ascent, float& lineSpacing)
    {
        for (const core::string& name : names)
        {
            FT_Face face = GetFontFace(faceMap, FontFaceKey{name, 0}, fallbackFonts);
            if (face == nullptr)
                continue;
            FT_Set_Pixel_Sizes(face, FT_UInt(pixelSize < 0 ? 0 : pixelSize), 0);
            // Ascender and height are in font units. With 2000 units per em, an ascender of 1600
            // and 20 pixels per em, the ascent is 1600 * 20 / 2000 = 16. A face that gives 0 units
            // per em is divided by 1 instead.
            const double unitsPerEm = face->units_per_EM != 0 ? double(face->units_per_EM) : 1.0;
            const double pixelsPerEm = face->size != nullptr ? double(face->size->metrics.y_ppem) : 0.0;
            ascent = float(double(face->ascender) * pixelsPerEm / unitsPerEm);
            lineSpacing = float(double(face->height) * pixelsPerEm / unitsPerEm);
            return true;
        }
        return false;
    }

    // The result stays owned by the map it was found in, which may be that of a fallback font, so
    // callers must not close it.
    FT_Face GetFontFace(FontFaceMap& faceMap, const FontFaceKey& key, const dynamic_array<PPtr<Font>>& fallbackFonts)
    {
        auto own = faceMap.find(key);
        if (own != faceMap.end() && own->second != nullptr)
            return own->second;
        // Only faces the fallback fonts have already opened are considered; nothing is loaded into
        // their maps. This comes before the check for a remembered failure, so a face opened later
        // in a fallback font is still found.
        for (const PPtr<Font>& fallback : fallbackFonts)
        {
            Font* font = fallback.Resolve();
            if (font == nullptr)
                continue;
            auto it = font->GetState().faceMap.find(key);
            if (it != font->GetState().faceMap.end() && it->second != nullptr)
                return it->second;
        }
        // A face that failed to open stays failed.
        if (own != faceMap.end())
            return nullptr;
        return LoadSystemFontFace(faceMap, key);
    }

    // Resolves a key to a file and face index, opens it and stores the result in faceMap, null
    // included. GetFontFace calls it only for keys the map does not have yet, so a font asks once
    // per name and style until its map is cleared.
    FT_Face LoadSystemFontFace(FontFaceMap& faceMap, const FontFaceKey& key)
    {
        ++s_SystemFontLookups;
        EnsureSystemFontContainers();
        SystemFontMap& systemFonts = *s_SystemFontMap;
        const FontFileLocation empty;
        FontFileLocation location;
        auto found = systemFonts.find(key);
        // An entry with faceIndex -1 does not settle the question: the shell is asked again when
        // another font wants the same key.
        if (found != systemFonts.end() && found->second.faceIndex != -1)
            location = found->second;
        else
        {
            const SystemFontDescriptor descriptor = FindSystemFont(key.name, (key.style & 1) != 0, (key.style & 2) != 0);
            const core::string path(descriptor.path);
            const core::string family(descriptor.familyName);
            bool alias = false;
            if (path.empty())
                systemFonts[key] = empty;
            else if (s_ScannedFontFiles->find(path) == s_ScannedFontFiles->end())
            {
                // The scan registers every scalable face of the file, so the key asked for may be
                // in the map right afterwards. The path is recorded even if the file did not open,
                // so it is not scanned twice.
                ScanSystemFontFile(path);
                s_ScannedFontFiles->insert(path);
                if (key.name == family)
                {
                    auto scanned = systemFonts.find(key);
                    if (scanned != systemFonts.end() && scanned->second.faceIndex != -1)
                        location = scanned->second;
                    else
                        systemFonts[key] = empty;
                }
                else
                    alias = true;
            }
            else if (key.name == family)
                systemFonts[key] = empty;
            else
                alias = true;
            // The shell answered with another family. If "Foo" is asked for and the answer is
            // family "Bar" in bold, the location is looked up under {"Bar", 1} and copied to the
            // "Foo" key, so the next request for "Foo" is a direct hit. If "Bar" is not there
            // either, both keys are noted as empty.
            if (alias)
            {
                const FontFaceKey answered{family, (descriptor.bold ? 1 : 0) | (descriptor.italic ? 2 : 0)};
                auto other = systemFonts.find(answered);
                if (other != systemFonts.end() && other->second.faceIndex != -1)
                {
                    location = other->second;
                    systemFonts[key] = location;
                }
                else
                {
                    systemFonts[answered] = empty;
                    systemFonts[key] = empty;
                }
            }
        }
        if (location.path.empty())
        {
            // The font remembers the name as one without a face: no later glyph of its life looks it
            // up again (GetFontFace answers a remembered failure from the font's own map).
            faceMap.emplace(key, nullptr);
            return nullptr;
        }
        FT_Face face = nullptr;
        if (s_Library == nullptr || FT_New_Face(s_Library, location.path.c_str(), location.faceIndex, &face) != 0)
            face = nullptr;
        FT_Face& slot = faceMap[key];
        if (slot != nullptr && slot != face)
            FT_Done_Face(slot);
        slot = face;
        // Only an opened face advances the generation. A failure can't give any name a face, so
        // the caches of the fonts stay valid.
        if (face != nullptr)
            ++s_FaceGeneration;
        return face;
    }

    void ScanSystemFontFile(const core::string& path)
    {
        // The real count is known only once face 0 has been opened, so the loop starts with one
        // pass and is extended then. A collection with 4 faces is opened at indices 0 to 3.
        int32_t faceCount = 1;
        for (int32_t i = 0; i < faceCount; ++i)
        {
            FontFaceInformation info;
            const bool ok = FontFaceInfo(path, i, info);
            if (i == 0)
            {
                if (info.faceCount <= 0)
                    return;  // the file does not open
                faceCount = info.faceCount;
            }
            if (ok && (info.faceFlags & FT_FACE_FLAG_SCALABLE) != 0)
            {
                const int32_t style = ((info.styleFlags & FT_STYLE_FLAG_BOLD) != 0 ? 1 : 0) | ((info.styleFlags & FT_STYLE_FLAG_ITALIC) != 0 ? 2 : 0);
                RegisterSystemFontFace(FontFaceKey{info.familyName, style}, FontFileLocation{path, i});
            }
        }
    }

    // The first usable location for a key wins: a second file with the same family and style does
    // not replace it. An entry with faceIndex -1 is only a placeholder and gives way to a location
    // found later.
    void RegisterSystemFontFace(const FontFaceKey& key, const FontFileLocation& location)
    {
        EnsureSystemFontContainers();
        auto it = s_SystemFontMap->find(key);
        if (it == s_SystemFontMap->end())
        {
            s_SystemFontMap->emplace(key, location);
            return;
        }
        if (it->second.faceIndex != -1)
            return;
        if (location.faceIndex == -1 && it->second.path == location.path)
            return;
        it->second = location;
    }

    namespace
    {
        // GetFontFaceWithCharacter; anyFace is set when one of the keys tried has a face at all.
        FT_Face FaceWithCharacter(FontFaceMap& faceMap, const FontFaceKey& key, const dynamic_array<PPtr<Font>>& fallbackFonts, uint32_t code,
                                  bool& anyFace)
        {
            FT_Face face = GetFontFace(faceMap, key, fallbackFonts);
            anyFace = anyFace || face != nullptr;
            if (face != nullptr && FT_Get_Char_Index(face, code) != 0)
                return face;
            // A styled face may lack the character or not exist at all. The regular face is then
            // accepted, and RasterizeGlyph widens or slants it to imitate the style.
            if (key.style != 0)
            {
                face = GetFontFace(faceMap, FontFaceKey{key.name, 0}, fallbackFonts);
                anyFace = anyFace || face != nullptr;
                if (face != nullptr && FT_Get_Char_Index(face, code) != 0)
                    return face;
            }
            return nullptr;
        }

        // One of the font's names: (name, style), then the family in the style the name's words give
        // ("Family Bold Italic"; a name without either word is not copied). anyFace as above.
        FT_Face NameFaceWithCharacter(FontFaceMap& faceMap, const core::string& name, const dynamic_array<PPtr<Font>>& fallbackFonts,
                                      int32_t style, uint32_t code, bool& anyFace)
        {
            ++s_FontNamesTried;
            if (FT_Face face = FaceWithCharacter(faceMap, FontFaceKey{name, style}, fallbackFonts, code, anyFace))
                return face;
            if (name.find(" Bold") == core::string::npos && name.find(" Italic") == core::string::npos)
                return nullptr;
            // "Foo Bold Italic" in style 0 becomes "Foo" in style 3: erasing the 5 characters of "
            // Bold" leaves "Foo Italic", erasing the 7 of " Italic" leaves "Foo", and bits 1 and 2
            // are set. Bits already requested are kept.
            FontFaceKey styled{name, style};
            const size_t bold = styled.name.find(" Bold");
            if (bold != core::string::npos)
            {
                styled.name.erase(bold, 5);
                styled.style |= 1;
            }
            const size_t italic = styled.name.find(" Italic");
            if (italic != core::string::npos)
            {
                styled.name.erase(italic, 7);
                styled.style |= 2;
            }
            return FaceWithCharacter(faceMap, styled, fallbackFonts, code, anyFace);
        }

        FT_Face FallbackFamilyFaceWithCharacter(FontFaceMap& faceMap, const dynamic_array<PPtr<Font>>& fallbackFonts, int32_t style, uint32_t code)
        {
            for (const core::string& name : GetFallbackFontNames())
                if (FT_Face face = GetFontFaceWithCharacter(faceMap, FontFaceKey{name, style}, fallbackFonts, code))
                    return face;
            return nullptr;
        }
    }

    FT_Face GetFontFaceWithCharacter(FontFaceMap& faceMap, const FontFaceKey& key, const dynamic_array<PPtr<Font>>& fallbackFonts,
                                     uint32_t code)
    {
        bool anyFace = false;
        return FaceWithCharacter(faceMap, key, fallbackFonts, code, anyFace);
    }

    FT_Face FindFaceForCharacter(FontFaceMap& faceMap, const dynamic_array<core::string>& names, const dynamic_array<PPtr<Font>>& fallbackFonts,
                                 int32_t style, uint32_t code)
    {
        for (const core::string& name : names)
        {
            bool anyFace = false;
            if (FT_Face face = NameFaceWithCharacter(faceMap, name, fallbackFonts, style, code, anyFace))
                return face;
        }
        return FallbackFamilyFaceWithCharacter(faceMap, fallbackFonts, style, code);
    }

    FT_Face FindFaceForCharacter(FontState& state, int32_t style, uint32_t code)
    {
        // The cache has a slot per style 0 to 3. Other values, including large unsigned ones that
        // turn negative in RasterizeGlyph's cast, take the uncached search instead of indexing
        // outside it.
        if (style < 0 || style > 3)
            return FindFaceForCharacter(state.faceMap, state.m_FontNames, state.m_FallbackFonts, style, code);
        FacelessNameCache& cache = state.facelessNames;
        // The name list is recognised by its address and length, not by its texts. Faces opened
        // during a search advance the generation as well, so the next call starts sorting afresh.
        if (cache.generation != s_FaceGeneration || cache.names != state.m_FontNames.data() || cache.nameCount != state.m_FontNames.size())
        {
            cache = FacelessNameCache();
            cache.generation = s_FaceGeneration;
            cache.names = state.m_FontNames.data();
            cache.nameCount = state.m_FontNames.size();
        }
        // A name without a face in a style answers none for every character until a face opens or
        // closes somewhere (which starts the sorting again): the names with a face are tried in
        // order, then the names not sorted yet, each sorted as it is tried.
        FacelessNameCache::Style& sorted = cache.styles[style];
        for (uint32_t index : sorted.namesWithFace)
        {
            bool anyFace = false;
            if (FT_Face face = NameFaceWithCharacter(state.faceMap, state.m_FontNames[index], state.m_FallbackFonts, style, code, anyFace))
                return face;
        }
        while (sorted.sorted < state.m_FontNames.size())
        {
            // The counter moves on before the name is tried, and the name is filed before a hit
            // returns. The next character therefore meets it in namesWithFace, and sorting resumes
            // behind it. Filed indices are below the counter, so the order of m_FontNames is kept.
            const size_t index = sorted.sorted++;
            bool anyFace = false;
            FT_Face face = NameFaceWithCharacter(state.faceMap, state.m_FontNames[index], state.m_FallbackFonts, style, code, anyFace);
            if (anyFace)
                sorted.namesWithFace.push_back(uint32_t(index));
            if (face != nullptr)
                return face;
        }
        return FallbackFamilyFaceWithCharacter(state.faceMap, state.m_FallbackFonts, style, code);
    }

    // The result also carries the render mode in bits 16 to 19, which RasterizeGlyph extracts.
    // Those bits are 0, normal antialiasing, for the unhinted and default flags; mode 2 asks for
    // 1-bit output, which is converted to gray later.
    int32_t GetLoadFlagsForRenderingMode(int32_t mode)
    {
        switch (mode)
        {
            case 0:
            case 3:
                return FT_LOAD_NO_HINTING;
            case 1:
                return FT_LOAD_DEFAULT;
            case 2:
                return int32_t(FT_LOAD_TARGET_MONO);
            default:
                ErrorString("Unknown font rendering mode.");
                return FT_LOAD_NO_HINTING;
        }
    }

    // The returned pixels belong to the face's glyph slot or to s_ConversionBitmap, so they must
    // be copied before the next glyph is rasterized. Null with width, rows and advance filled in
    // means an empty glyph such as a space; the earlier null returns leave the outputs unset.
    const uint8_t* RasterizeGlyph(FontState& state, int32_t& width, int32_t& rows, int32_t& pitch, Rectf& vert, float& advance, uint32_t code,
                                  int32_t pixelSize, float scale, uint32_t style)
    {
        if (s_Library == nullptr)
            return nullptr;
        if (pixelSize == 0)
            pixelSize = state.owner->GetFontSize();
        FT_Face face = FindFaceForCharacter(state, int32_t(style), code);
        if (face == nullptr)
        {
            Font* defaultFont = GetDefaultFont();
            if (defaultFont == nullptr)
                return nullptr;
            // The search runs on the default font's own state, so faces it opens belong to that
            // font's map. The rendering mode further down still comes from the requesting font.
            FontState& fallback = defaultFont->GetState();
            face = FindFaceForCharacter(fallback, int32_t(style), code);
            if (face == nullptr)
                return nullptr;
        }

        // Imitates a style the face lacks, in 16.16 fixed point: 0x14000 stretches x by 1.25 for
        // bold, 0x4000 shifts x by a quarter of the height for italic. The transform stays on the
        // face and faces are shared between requests, so it is set for every glyph, and before
        // FT_Load_Glyph, which applies it.
        FT_Matrix matrix;
        matrix.xx = (style & 1) != 0 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0 ? 0x14000 : 0x10000;
        matrix.xy = (style & 2) != 0 && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0 ? 0x4000 : 0;
        matrix.yx = 0;
        matrix.yy = 0x10000;
        FT_Set_Transform(face, &matrix, nullptr);
        // Sizes are in 1/64 points, and at 72 dpi a point is a pixel: size 16 at scale 2 gives
        // 2048. Negative, too large and NaN heights fail the comparisons and are passed as 0.
        const double height = double(pixelSize) * double(scale) * 64.0;
        FT_Set_Char_Size(face, 0, height > 0.0 && height < 2147483647.0 ? FT_F26Dot6(height) : 0, 72, 72);

        const FT_UInt glyphIndex = FT_Get_Char_Index(face, code);
        if (glyphIndex == 0)
            return nullptr;
        const int32_t loadFlags = GetLoadFlagsForRenderingMode(state.m_FontRenderingMode);
        if (FT_Load_Glyph(face, glyphIndex, loadFlags) != 0)
            return nullptr;
        FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_Render_Mode((loadFlags >> 16) & 15)) != 0)
            return nullptr;

        const FT_Bitmap* bitmap = &slot->bitmap;
        if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
        {
            if (!s_ConversionBitmapInitialized)
            {
                FT_Bitmap_Init(&s_ConversionBitmap);
                s_ConversionBitmapInitialized = true;
            }
            // Gives one byte per pixel with rows padded to a multiple of 4, so a glyph 10 pixels
            // wide has a pitch of 12. Readers must step by pitch, not by width.
            if (FT_Bitmap_Convert(s_Library, bitmap, &s_ConversionBitmap, 4) != 0)
                return nullptr;
            // Converted pixels run from 0 to num_grays - 1 and are stretched to 0 to 255. A 1-bit
            // glyph has 2 grays, so 1 becomes 255; with 4 grays, 2 becomes 2 * 255 / 3 = 170.
            // Requiring more than one gray keeps the divisor above 0.
            if (s_ConversionBitmap.num_grays != 256 && s_ConversionBitmap.num_grays > 1)
            {
                const uint32_t levels = uint32_t(s_ConversionBitmap.num_grays) - 1;
                const size_t bytes = size_t(s_ConversionBitmap.rows) * size_t(s_ConversionBitmap.pitch < 0 ? -s_ConversionBitmap.pitch : s_ConversionBitmap.pitch);
                for (size_t i = 0; i < bytes; ++i)
                    s_ConversionBitmap.buffer[i] = uint8_t(uint32_t(s_ConversionBitmap.buffer[i]) * 255u / levels);
            }
            bitmap = &s_ConversionBitmap;
        }

        width = int32_t(bitmap->width);
        rows = int32_t(bitmap->rows);
        pitch = int32_t(bitmap->pitch);
        // Dividing by scale brings the glyph back to unscaled units. The rectangle starts at the
        // top edge and its height is negative: at scale 2, a top of 18 and 20 rows give y 9 and
        // height -10.
        vert = Rectf(float(slot->bitmap_left) / scale, float(slot->bitmap_top) / scale, float(width) / scale, -(float(rows) / scale));
        // The advance is in 1/64 pixels: 640 at scale 2 is 640 / 64 / 2 = 5.
        advance = float(slot->advance.x) / 64.0f / scale;
        return rows * width != 0 ? bitmap->buffer : nullptr;
    }

    // Looks only at what is already known and never asks the shell. True can also mean a name
    // remembered as having no file, so callers need to check the location itself.
    bool FindSystemFontEntry(const FontFaceKey& key, FontFileLocation& location)
    {
        if (s_SystemFontMap == nullptr)
            return false;
        auto it = s_SystemFontMap->find(key);
        if (it == s_SystemFontMap->end())
            return false;
        location = it->second;
        return true;
    }

    // Counts the calls to LoadSystemFontFace, including those answered from the system font map
    // without asking the shell.
    uint64_t CountSystemFontLookups() { return s_SystemFontLookups; }
    uint64_t CountFontNamesTried() { return s_FontNamesTried; }

    // True says that a scan was attempted, not that the file opened or gave any faces.
    bool IsSystemFontFileScanned(const core::string& path)
    {
        return s_ScannedFontFiles != nullptr && s_ScannedFontFiles->find(path) != s_ScannedFontFiles->end();
    }
}
