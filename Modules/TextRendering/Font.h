#pragma once
// TextRendering::Font: the font asset. A font is static (a pre-baked glyph texture and a table of
// character rectangles) or dynamic (m_ConvertCase -2: the bytes of a font file, or only family
// names, from which glyphs are rasterised on demand into one alpha texture that grows as needed).
// The run-time state of a font (character records, the character cache, the texture packer, the
// open FreeType faces) lives in its FontState; text layout asks the state for glyph metrics and,
// before it lays anything out, asks it to put the text's characters into the texture.
//
// Style bits throughout: bit 0 bold, bit 1 italic.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Transform/Rectf.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class Material;
class Texture;
class Texture2D;
struct FT_FaceRec_;

namespace TextRendering
{
    class Font;

    // One character of a font: its texture rectangle and quad. Only index, uv, vert, advance and
    // flipped are stored; size, style, scale and the last-used frame are run-time values.
    struct CharacterInfo
    {
        int32_t index = -1;      // character index (code after ApplyConvertCase); -1 before load fix-up
        Rectf uv;                // texture rectangle; negative height when stored top-down
        Rectf vert;              // quad relative to the pen on the baseline, pixels / scale
        float advance = 0.0f;    // pen advance
        int32_t size = 0;        // pixel size it was made for; 0 before load fix-up
        int32_t style = 0;       // style bits
        float scale = 1.0f;      // rendering scale it was made for
        int32_t lastUsedFrame = 0; // frame count when last asked for
        bool flipped = false;    // the bitmap is stored rotated; layout swaps the uv corners

        static const char* GetTypeString() { return "CharacterInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    // The character cache's order: index (unsigned), size ascending, style descending, scale
    // ascending. A lookup key is a CharacterInfo with only those four filled in.
    struct CharacterInfoKeyLess
    {
        bool operator()(const CharacterInfo& a, const CharacterInfo& b) const;
    };

    // Sorts the records by `less` and keeps, of each run of equal keys, the one that came first:
    // O(n log n) comparisons and moves, where inserting one record at a time into the sorted
    // vector moves O(n^2) records.
    template<class T, class Less>
    void SortKeepingFirstOfEachKey(std::vector<T>& records, Less less)
    {
        std::stable_sort(records.begin(), records.end(), less);
        // Sorted: a record equals the last one kept unless it orders after it.
        records.erase(std::unique(records.begin(), records.end(), [&less](const T& kept, const T& next) { return !less(kept, next); }),
                      records.end());
    }

    // Fills the cache from the font's records, which it completes as it goes: a record without an
    // index (-1) takes its position, one without a size (0) the font's. The cache holds the records
    // ordered by `less`, and of the records of one key the first. The font builds it from its
    // CharacterInfo records; the work it takes shows on records that count their copies and moves.
    template<class Records, class Record, class Less>
    void BuildCharacterCache(Records& records, int32_t fontSize, std::vector<Record>& cache, Less less)
    {
        cache.clear();
        cache.reserve(records.size());
        for (size_t i = 0; i < records.size(); ++i)
        {
            Record& record = records[i];
            if (record.index == -1)
                record.index = int32_t(i);
            if (record.size == 0)
                record.size = fontSize;
            cache.push_back(record);
        }
        SortKeepingFirstOfEachKey(cache, less);  // the first record of a key wins
    }

    // A kerning pair; the font keeps them ordered by first, then second.
    struct KerningValue
    {
        uint16_t first = 0;
        uint16_t second = 0;
        float value = 0.0f;
    };

    // A point of the texture packer; ordered by x + y, then x.
    struct PackerPoint
    {
        int32_t x = 0;
        int32_t y = 0;
    };
    struct PackerPointLess
    {
        bool operator()(const PackerPoint& a, const PackerPoint& b) const
        {
            int32_t sa = a.x + a.y, sb = b.x + b.y;
            return sa != sb ? sa < sb : a.x < b.x;
        }
    };
    struct PackerRect
    {
        int32_t x = 0, y = 0, width = 0, height = 0;
    };

    // A face of a family in a style (bit 0 bold, bit 1 italic); ordered by name (bytes), then style.
    struct FontFaceKey
    {
        core::string name;
        int32_t style = 0;
        bool operator<(const FontFaceKey& o) const
        {
            int c = name.compare(o.name);
            return c != 0 ? c < 0 : style < o.style;
        }
    };
    // The open FreeType faces of one font; a key may map to no face when opening failed.
    // ReleaseFaceMap (FontEngine.h) closes them.
    typedef std::map<FontFaceKey, FT_FaceRec_*> FontFaceMap;

    // A rich-text change of format met while a font is asked for a text's characters: the tag's
    // first code unit and its length ('<' through '>'); flags 1 bold, 2 italic, 8 size (the size
    // below), 0x8000 a closing tag (pops the format that the matching opening tag pushed). Other
    // flag bits (colour, material, quad) do not change which glyphs are needed.
    struct FontFormatChange
    {
        int32_t start = 0;
        int32_t length = 0;
        uint32_t flags = 0;
        int32_t size = 0;
    };
    enum : uint32_t
    {
        kFontFormatBold = 1,
        kFontFormatItalic = 2,
        kFontFormatSize = 8,
        kFontFormatQuad = 32,        // an inline image, opening or closing: changes no glyph format
        kFontFormatClosing = 0x8000,
    };

    // Flag bits a static font's lookup sets when it cannot provide what was asked.
    enum : uint32_t
    {
        kFontRequestSizeUnavailable = 1,
        kFontRequestStyleUnavailable = 2,
    };

    // Requested pixel sizes are capped at this.
    constexpr int32_t kMaxFontPixelSize = 500;

    // Which of a font's names the search for a character's face may skip (FindFaceForCharacter of a
    // font state, FontEngine.h): per style, the names sorted so far, and those of them that have a
    // face at all, in the names' order. Valid for the names and the face generation it was made for.
    struct FacelessNameCache
    {
        struct Style
        {
            std::vector<uint32_t> namesWithFace;
            size_t sorted = 0;
        };
        uint64_t generation = 0;
        const core::string* names = nullptr;
        size_t nameCount = 0;
        Style styles[4];
    };

    // The run-time state of a font.
    struct FontState
    {
        explicit FontState(Font& owner, MemLabelId label);
        ~FontState();
        FontState(const FontState&) = delete;
        FontState& operator=(const FontState&) = delete;

        std::vector<KerningValue> m_KerningValues;
        float m_Tracking = 1.0f;
        int32_t m_CharacterSpacing = 0;
        int32_t m_CharacterPadding = 1;
        int32_t m_AsciiStartOffset = 0;
        bool m_UseLegacyBoundsCalculation = false;
        bool m_ShouldRoundAdvanceValue = true;
        int32_t m_ConvertCase = 0;   // -2 dynamic; 1 upper case, 2 lower case
        float m_PixelScale = 0.1f;   // world units per pixel for 3D text
        dynamic_array<CharacterInfo> m_CharacterRects;
        std::vector<CharacterInfo> characterCache; // sorted by CharacterInfoKeyLess
        Font* owner;
        dynamic_array<uint8_t> m_FontData;
        dynamic_array<core::string> m_FontNames;
        dynamic_array<PPtr<Font>> m_FallbackFonts;
        std::vector<PackerRect> usedRects;
        std::set<PackerPoint, PackerPointLess> freePoints;
        std::set<PackerPoint, PackerPointLess>::iterator nextFreePoint;
        int32_t textureWidth = 256;
        int32_t textureHeight = 256;
        int32_t tileIndex = 0;
        int32_t tileSize = 1;
        uint32_t m_DefaultStyle = 0;
        float m_Ascent = 0.0f;
        float m_Descent = 0.0f;
        int32_t m_FontRenderingMode = 0;
        int32_t rebuildDepth = 0;
        FontFaceMap faceMap;
        FacelessNameCache facelessNames;

        bool IsDynamic() const { return m_ConvertCase == -2; }

        // The character index of a code: with m_ConvertCase 1 or 2 the low byte is upper- or
        // lower-cased and taken as a signed byte; then minus m_AsciiStartOffset.
        int32_t ApplyConvertCase(int32_t code) const;
        // A static font cannot change size or style: a size other than m_FontSize becomes 0 (flag
        // bit 0), a style other than 0 becomes 0 (flag bit 1). Nothing for a dynamic font.
        void RestrictStaticFontRequest(int32_t& size, uint32_t& style, uint32_t* flags) const;
        // The character's quad, texture rectangle and flipped flag; zeros and false when absent.
        // Size 0 means m_FontSize; sizes are capped at 500.
        void GetCharacterRenderInfo(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale, Rectf& vert, Rectf& uv,
                                    bool& flipped) const;
        // Whether the character is in the cache; a found record becomes used this frame.
        bool HasCharacterInTexture(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale);
        // The character's advance times m_Tracking; 0 when absent.
        float GetCharacterAdvance(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale) const;
        // The kerning of the pair, when m_KerningValues has it.
        bool FindKerning(uint16_t first, uint16_t second, float& value) const;
        // The instance id of the glyph texture: m_Texture, else "_MainTex" of m_DefaultMaterial, else 0.
        int32_t GetFontTexture() const;

        // Empties the cache and refills it from m_CharacterRects (fixing index -1 and size 0 there);
        // the first record of a key wins.
        void RebuildCharacterCache();
        // The cache position of the key, or null.
        const CharacterInfo* FindCharacter(const CharacterInfo& key) const;
        CharacterInfo* FindCharacter(const CharacterInfo& key);
        // The lookup key for a code at a size, style and scale (size 0 = m_FontSize, capped at 500,
        // restricted for static fonts).
        CharacterInfo MakeKey(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale) const;
    };

    class Font : public NamedObject
    {
    public:
        Font(MemLabelId label, ObjectCreationMode mode);
        ~Font() override;

        const TypeRecord* GetType() const override { return TYPEOF(Font); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Font); }

        // m_Tracking 1.0, m_AsciiStartOffset 0, m_ConvertCase 0, m_LineSpacing 0.1.
        void Reset() override;
        void AwakeAfterLoad(AwakeFromLoadMode mode) override;

        VELTO_DECLARE_OBJECT_TRANSFERS()
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);

        // Dynamic fonts answer true for every code above 31; static fonts look in the cache at size
        // 0, style 0, scale 1.
        bool HasCharacter(uint32_t code);

        bool IsDynamic() const { return m_State->IsDynamic(); }
        float GetLineSpacing() const { return m_LineSpacing; }
        void SetLineSpacing(float value) { m_LineSpacing = value; }
        int32_t GetFontSize() const { return m_FontSize; }
        void SetFontSize(int32_t value) { m_FontSize = value; }
        PPtr<Material> GetMaterial() const { return m_DefaultMaterial; }
        void SetMaterial(PPtr<Material> material) { m_DefaultMaterial = material; }
        PPtr<Texture> GetTexture() const { return m_Texture; }
        void SetTexture(PPtr<Texture> texture) { m_Texture = texture; }
        // The glyph texture's instance id (FontState::GetFontTexture).
        int32_t GetFontTexture() const { return m_State->GetFontTexture(); }

        FontState& GetState() { return *m_State; }
        const FontState& GetState() const { return *m_State; }

    private:
        float m_LineSpacing = 0.0f;
        int32_t m_FontSize = 0;
        PPtr<Material> m_DefaultMaterial;
        PPtr<Texture> m_Texture;
        FontState* m_State;
    };

    // ---- The dynamic font texture -------------------------------------------------------------

    // Clears the texture and the characters and restarts the packer; a texture above the maximum
    // side logs, clamps the size and answers false. Static fonts answer true.
    [[nodiscard]] bool ResetDynamicFontTexture(FontState& state);
    void ResetTexturePacker(FontState& state);
    bool PackRectFits(const FontState& state, const PackerRect& rect);
    // Rasterises one character and packs it into the texture; false when the texture is full.
    [[nodiscard]] bool AddCharacterToTexture(FontState& state, uint32_t code, int32_t size, uint32_t style, float scale);
    void AddCharacterInfo(FontState& state, const Rectf& uv, const Rectf& vert, uint32_t code, bool flipped, int32_t size, uint32_t style,
                          float advance, float scale);
    void GrowDynamicFontTexture(FontState& state, int32_t glyphPixelSize);
    // Puts every character of the text (at the size and style, following the format changes) into
    // the texture, clearing, refilling and growing it when they do not fit. False when the texture
    // cannot hold them (the characters already there stay usable). Static fonts answer true.
    [[nodiscard]] bool EnsureCharactersInTexture(FontState& state, const uint16_t* characters, size_t count, int32_t size, uint32_t style,
                                                 const FontFormatChange* changes, size_t changeCount, float scale);
    // The index of the character whose advance takes the running width past the width; the length
    // when none does; -1 when an advance is 0.
    int32_t GetCharacterIndexAtWidth(FontState& state, const uint16_t* characters, size_t count, int32_t size, uint32_t style, float width);
    // The frame the text caches count in: the time manager's frame count (0 without one).
    int32_t CurrentTextFrame();
    // ResetDynamicFontTexture on every loaded font, then RefreshAllTextMeshes.
    void RebuildAllDynamicFontTextures();
    // Runs the text-refresh callbacks: every cache of laid-out text is dropped, then every text mesh
    // regenerated.
    void RefreshAllTextMeshes();
    // The managed "Font.InvokeTextureRebuilt_Internal" for a font with a managed object.
    void InvokeTextureRebuilt(FontState& state);

    // What RefreshAllTextMeshes runs, by stage: first every kTextRefreshClearCaches callback, then
    // every kTextRefreshRegenerateMeshes one, each stage in registration order. The text module
    // registers its generator cache's clear and the text mesh's regeneration at its start.
    enum TextRefreshStage : int32_t
    {
        kTextRefreshClearCaches = 0,
        kTextRefreshRegenerateMeshes = 1,
    };
    typedef void (*TextRefreshCallback)();
    // Adds the callback (once; a second registration of the same stage and function is ignored).
    void RegisterTextRefreshCallback(TextRefreshStage stage, TextRefreshCallback callback);
    void UnregisterTextRefreshCallback(TextRefreshStage stage, TextRefreshCallback callback);

    // Native listeners of a font's texture rebuild, told by InvokeTextureRebuilt before the managed
    // notification (once per outermost request that reset the texture).
    typedef void (*FontTextureRebuiltCallback)(Font& font);
    void RegisterFontTextureRebuiltCallback(FontTextureRebuiltCallback callback);
    void UnregisterFontTextureRebuiltCallback(FontTextureRebuiltCallback callback);

    // The font's texture as a Texture2D, or null.
    Texture2D* GetFontTexture2D(const FontState& state);
}

// Hands the Font class's factory and its class hooks (the font engine's start and clean-up) to the
// object model; call before the engine classes are registered.
void ProvideFontClassImplementation();
