#pragma once
// The font engine: the process-wide FreeType library (allocating under "Font"), the faces a font
// opens (from its embedded font file, from the system's fonts by family name, from its fallback
// fonts), the choice of the face that supplies a character, font metrics, and the rasterisation of
// one glyph into an 8-bit coverage bitmap with its metrics.
//
// Defined here for the whole text module: GetFallbackFontNames (FallbackFontNames.cpp),
// FontFaceInfo and ReleaseFaceMap (FontEngine.cpp).
#include <cstdint>

#include "Modules/TextRendering/Font.h"
#include "Runtime/Transform/Rectf.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace TextRendering
{
    // Where a system face lives: a file and the face's index in it. Index -1 marks an unusable
    // entry; an empty path records that the system has no such font.
    struct FontFileLocation
    {
        core::string path;
        int32_t faceIndex = 0;
    };

    // What FreeType tells of one face of a font file.
    struct FontFaceInformation
    {
        core::string familyName;
        core::string styleName;
        int32_t styleFlags = 0;
        int64_t faceFlags = 0;
        int32_t faceCount = 0;
    };

    // The class hooks of Font: start and clean-up of the library, the conversion bitmap, the system
    // font containers and the fallback family list.
    void InitializeFontEngine();
    void CleanupFontEngine();
    bool IsFontEngineInitialized();

    // The built-in font "Arial.ttf", or null.
    Font* GetDefaultFont();

    // The default fallback families: nine common names, the system language's names, "LastResort".
    // Built on the first call after the font engine's start.
    const dynamic_array<core::string>& GetFallbackFontNames();

    // Face `faceIndex` of the file: true with its names and flags; false when the file or face does
    // not open or the face has no family name (faceCount is still set then). The face is closed.
    [[nodiscard]] bool FontFaceInfo(const core::string& path, int32_t faceIndex, FontFaceInformation& info);
    // Closes every face of the map and empties it.
    void ReleaseFaceMap(FontFaceMap& faceMap);

    // Opens the font's embedded file and measures ascent and line spacing when they are unknown.
    void LoadFontFacesFromData(FontState& state);
    [[nodiscard]] bool MeasureFontMetrics(FontFaceMap& faceMap, const dynamic_array<core::string>& names, int32_t pixelSize,
                                          const dynamic_array<PPtr<Font>>& fallbackFonts, float& ascent, float& lineSpacing);
    FT_FaceRec_* GetFontFace(FontFaceMap& faceMap, const FontFaceKey& key, const dynamic_array<PPtr<Font>>& fallbackFonts);
    FT_FaceRec_* LoadSystemFontFace(FontFaceMap& faceMap, const FontFaceKey& key);
    void ScanSystemFontFile(const core::string& path);
    void RegisterSystemFontFace(const FontFaceKey& key, const FontFileLocation& location);
    FT_FaceRec_* GetFontFaceWithCharacter(FontFaceMap& faceMap, const FontFaceKey& key, const dynamic_array<PPtr<Font>>& fallbackFonts,
                                          uint32_t code);
    FT_FaceRec_* FindFaceForCharacter(FontFaceMap& faceMap, const dynamic_array<core::string>& names,
                                      const dynamic_array<PPtr<Font>>& fallbackFonts, int32_t style, uint32_t code);
    // The same face for the font's own names, map and fallback fonts, without trying again the names
    // found to have no face in the style: each is tried once until a face opens or closes anywhere.
    FT_FaceRec_* FindFaceForCharacter(FontState& state, int32_t style, uint32_t code);
    // FreeType load flags of a rendering mode (0 and 3 unhinted, 1 hinted, 2 monochrome; other
    // values log "Unknown font rendering mode." and load unhinted).
    int32_t GetLoadFlagsForRenderingMode(int32_t mode);

    // The glyph of the code at the pixel size (0: m_FontSize), scale and style: 8-bit coverage rows
    // (valid until the next call), or null when no face has it or it has no pixels. The outputs are
    // left untouched when no glyph is found.
    const uint8_t* RasterizeGlyph(FontState& state, int32_t& width, int32_t& rows, int32_t& pitch, Rectf& vert, float& advance,
                                  uint32_t code, int32_t pixelSize, float scale, uint32_t style);

    // The system font containers' current content, for tests.
    bool FindSystemFontEntry(const FontFaceKey& key, FontFileLocation& location);
    bool IsSystemFontFileScanned(const core::string& path);
    // How many times this process looked a face up in the system font catalogue (LoadSystemFontFace),
    // whether or not it asked the shell: for tests of what a glyph costs.
    uint64_t CountSystemFontLookups();
    // How many of a font's names the searches for a character's face tried (each name one, whatever
    // keys it took): for tests of what a glyph costs.
    uint64_t CountFontNamesTried();
}
