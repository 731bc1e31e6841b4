/*
 * Loads and stores a font's settings and answers lookups of its character metrics. Transfer moves
 * the stored fields, then AwakeAfterLoad makes them usable: it converts grid records to pixels,
 * rebuilds the sorted cache and prepares a dynamic font's faces and texture. Each character lookup
 * turns its request into a key with MakeKey and searches the cache with FindCharacter. The cache
 * holds copies of m_CharacterRects, so a change to those records shows in lookups only after
 * RebuildCharacterCache. Font owns its FontState, which points back to it for the size, texture
 * and material.
 */
#include "Modules/TextRendering/Font.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Modules/TextRendering/FontEngine.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Transform/RectfField.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace TextRendering
{
    int32_t CurrentTextFrame()
    {
        TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetFrameCount() : 0;
    }

    namespace
    {
        // Legacy grid fonts may hold at most this many cells.
        constexpr int64_t kMaxGridCells = 65536;

        // A stored font size, truncated toward zero; values an int cannot hold read as 0.
        int32_t FontSizeFromStored(float stored)
        {
            // Written as a negated range test so that NaN, which fails both comparisons, also
            // returns 0 and never reaches the cast, where it would be undefined behaviour. 12.9
            // gives 12 and 3e9 gives 0.
            if (!(stored > -2147483648.0f && stored < 2147483648.0f))
                return 0;
            return int32_t(stored);
        }

        struct UInt16PairField
        {
            uint16_t first = 0;
            uint16_t second = 0;
            static const char* GetTypeString() { return "pair"; }
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(first, "first");
                transfer.Transfer(second, "second");
            }
        };
        struct KerningEntryField
        {
            UInt16PairField first;
            float second = 0.0f;
            static const char* GetTypeString() { return "pair"; }
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(first, "first");
                transfer.Transfer(second, "second");
            }
        };
        // The kerning pairs' stored form: a "map" of ((UInt16, UInt16), float).
        struct KerningMapField
        {
            // A reference to the font's own vector, so reading replaces the font's pairs in place.
            std::vector<KerningValue>& values;
            static const char* GetTypeString() { return "map"; }
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                std::vector<KerningEntryField> entries;
                // Only writing fills the entries beforehand; when reading they start empty and the
                // transfer supplies them.
                if (!transfer.IsReading())
                {
                    entries.resize(values.size());
                    for (size_t i = 0; i < values.size(); ++i)
                    {
                        entries[i].first.first = values[i].first;
                        entries[i].first.second = values[i].second;
                        entries[i].second = values[i].value;
                    }
                }
                transfer.TransferSTLStyleArray(entries, kNoTransferMetaFlags);
                if (transfer.IsReading())
                {
                    values.clear();
                    values.reserve(entries.size());
                    for (const KerningEntryField& e : entries)
                        values.push_back(KerningValue{e.first.first, e.first.second, e.second});
                    // A map: ordered by the pair, one value per pair (the first one read).
                    std::stable_sort(values.begin(), values.end(), [](const KerningValue& a, const KerningValue& b) {
                        return a.first != b.first ? a.first < b.first : a.second < b.second;
                    });
                    // The stable sort left equal pairs in the order they were read, so unique
                    // keeps the earliest: (65, 86) with -1 and then -2 ends as -1. FindKerning's
                    // binary search relies on this order.
                    values.erase(std::unique(values.begin(), values.end(),
                                             [](const KerningValue& a, const KerningValue& b) { return a.first == b.first && a.second == b.second; }),
                                 values.end());
                }
            }
        };
        // One entry of a legacy grid font's per-character advances.
        struct PerCharacterKerningField
        {
            int32_t first = 0;
            float second = 0.0f;
            static const char* GetTypeString() { return "pair"; }
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(first, "first");
                transfer.Transfer(second, "second");
            }
        };

        // The name is registered at the first call and the id kept for later ones, so nothing
        // depends on the order in which static objects are constructed.
        FastPropertyName MainTexName()
        {
            static FastPropertyName name;
            if (!name.IsValid())
                name.Init("_MainTex");
            return name;
        }
    }

    // ---- CharacterInfo ------------------------------------------------------------------------

    template<class TransferFunction>
    void CharacterInfo::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // The index is stored unsigned: -1 is written as 4294967295 and comes back as -1, the
        // value that makes the cache build assign the record's position.
        uint32_t storedIndex = uint32_t(index);
        transfer.Transfer(storedIndex, "index");
        index = int32_t(storedIndex);
        RectfField uvField{uv};
        transfer.Transfer(uvField, "uv");
        RectfField vertField{vert};
        transfer.Transfer(vertField, "vert");
        transfer.Transfer(advance, "advance");
        transfer.Transfer(flipped, "flipped");
        transfer.Align();
        // Version 1 records take their advance from the quad's width, so the quad must have been
        // read before this point.
        if (transfer.IsReading() && transfer.IsOldVersion(1))
            advance = vert.width;
    }

    bool CharacterInfoKeyLess::operator()(const CharacterInfo& a, const CharacterInfo& b) const
    {
        // Compared unsigned, so negative indices, which ApplyConvertCase can produce, sort after
        // all the non-negative ones.
        if (a.index != b.index)
            return uint32_t(a.index) < uint32_t(b.index);
        if (a.size != b.size)
            return a.size < b.size;
        // Bold (1) therefore comes before plain (0). The cache build and FindCharacter must share
        // this exact order, or the binary search misses records that are present.
        if (a.style != b.style)
            return a.style > b.style;
        // Scales are compared exactly: a record made for 1.0 does not answer a request at 1.25.
        return a.scale < b.scale;
    }

    // ---- FontState ----------------------------------------------------------------------------

    FontState::FontState(Font& font, MemLabelId label)
        : m_CharacterRects(label), owner(&font), m_FontData(label), m_FontNames(label), m_FallbackFonts(label)
    {
        // The packer starts with the corner as its one free point. The iterator is taken after the
        // insertion, since begin() of the empty set would be its end.
        freePoints.insert(PackerPoint{0, 0});
        nextFreePoint = freePoints.begin();
    }

    FontState::~FontState()
    {
        // The map holds plain pointers, so destroying it would not close the faces.
        ReleaseFaceMap(faceMap);
    }

    int32_t FontState::ApplyConvertCase(int32_t code) const
    {
        if (m_ConvertCase == 1 || m_ConvertCase == 2)
        {
            // In the two case modes only the low byte counts. With mode 1 and offset 32, 'a' (97)
            // becomes 65 and then index 33; code 0x0141 is treated as 0x41.
            int32_t c = code & 0xFF;
            if (m_ConvertCase == 1 && c >= 'a' && c <= 'z')
                c -= 'a' - 'A';
            else if (m_ConvertCase == 2 && c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
            // Bytes from 128 up turn negative here: 0xE9 gives -23 before the offset is
            // subtracted.
            return int32_t(int8_t(uint8_t(c))) - m_AsciiStartOffset;
        }
        // The other modes, dynamic fonts included, keep the full code. Subtracting unsigned avoids
        // signed overflow; a code below the offset gives a negative index, such as 10 - 32 = -22.
        return int32_t(uint32_t(code) - uint32_t(m_AsciiStartOffset));
    }

    // Flag bits are added and never cleared, so the caller must start them at 0; null flags are
    // accepted. On a static font of size 16, a bold request at 16 keeps its size, loses its style
    // and sets only the style bit.
    void FontState::RestrictStaticFontRequest(int32_t& size, uint32_t& style, uint32_t* flags) const
    {
        if (IsDynamic())
            return;
        if (size != owner->GetFontSize())
        {
            size = 0;
            if (flags != nullptr)
                *flags |= kFontRequestSizeUnavailable;
        }
        if (style != 0)
        {
            style = 0;
            if (flags != nullptr)
                *flags |= kFontRequestStyleUnavailable;
        }
    }

    // The default size is filled in before the static restriction. Thus size 0 on a static font of
    // size 16 becomes 16 and raises no flag, where the reverse order would report it as
    // unavailable. On a dynamic font a request for 900 becomes 500. Fields outside the key keep
    // their defaults.
    CharacterInfo FontState::MakeKey(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale) const
    {
        CharacterInfo key;
        key.index = ApplyConvertCase(int32_t(code));
        if (size == 0)
            size = owner->GetFontSize();
        size = std::min(size, kMaxFontPixelSize);
        RestrictStaticFontRequest(size, style, flags);
        key.size = size;
        key.style = int32_t(style);
        key.scale = scale;
        return key;
    }

    // lower_bound finds the first record that does not order before the key; it matches only if
    // the key does not order before it either. The pointer refers into the cache vector, so it
    // must not be kept across a rebuild or an insertion.
    const CharacterInfo* FontState::FindCharacter(const CharacterInfo& key) const
    {
        auto it = std::lower_bound(characterCache.begin(), characterCache.end(), key, CharacterInfoKeyLess());
        if (it == characterCache.end() || CharacterInfoKeyLess()(key, *it))
            return nullptr;
        return &*it;
    }

    CharacterInfo* FontState::FindCharacter(const CharacterInfo& key)
    {
        // Casting const away is valid because this overload runs on a non-const state; it lets
        // HasCharacterInTexture stamp the record.
        return const_cast<CharacterInfo*>(static_cast<const FontState*>(this)->FindCharacter(key));
    }

    void FontState::GetCharacterRenderInfo(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale, Rectf& vert, Rectf& uv,
                                           bool& flipped) const
    {
        const CharacterInfo* found = FindCharacter(MakeKey(code, size, style, flags, scale));
        if (found == nullptr)
        {
            // The outputs are written on a miss too, so a caller never sees values left from the
            // previous character.
            vert = Rectf();
            uv = Rectf();
            flipped = false;
            return;
        }
        vert = found->vert;
        uv = found->uv;
        flipped = found->flipped;
    }

    bool FontState::HasCharacterInTexture(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale)
    {
        CharacterInfo* found = FindCharacter(MakeKey(code, size, style, flags, scale));
        if (found == nullptr)
            return false;
        // The stamp goes into the cache's copy, not into m_CharacterRects. The render-info and
        // advance lookups do not stamp, so asking for metrics alone does not mark a character as
        // used.
        found->lastUsedFrame = CurrentTextFrame();
        return true;
    }

    float FontState::GetCharacterAdvance(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale) const
    {
        const CharacterInfo* found = FindCharacter(MakeKey(code, size, style, flags, scale));
        // A missing character and one with a zero advance both give 0; a caller that must tell
        // them apart needs HasCharacterInTexture.
        return found != nullptr ? found->advance * m_Tracking : 0.0f;
    }

    bool FontState::FindKerning(uint16_t first, uint16_t second, float& value) const
    {
        // The search needs the pairs ordered by first, then second, as KerningMapField leaves them
        // after reading. The key's 0.0f takes no part in the comparison, and value stays untouched
        // when the pair is absent.
        auto it = std::lower_bound(m_KerningValues.begin(), m_KerningValues.end(), KerningValue{first, second, 0.0f},
                                   [](const KerningValue& a, const KerningValue& b) {
                                       return a.first != b.first ? a.first < b.first : a.second < b.second;
                                   });
        if (it == m_KerningValues.end() || it->first != first || it->second != second)
            return false;
        value = it->value;
        return true;
    }

    int32_t FontState::GetFontTexture() const
    {
        if (Texture* texture = owner->GetTexture().Resolve())
            return texture->GetInstanceID();
        if (Material* material = owner->GetMaterial().Resolve())
        {
            // A material that lacks the property ends the search with 0 and is not asked for a
            // texture.
            if (!material->HasPropertyFromScript(MainTexName().index))
                return 0;
            Texture* texture = material->GetTextureFromScript(MainTexName().index);
            return texture != nullptr ? texture->GetInstanceID() : 0;
        }
        return 0;
    }

    // The build also writes the completed index and size back into m_CharacterRects. A non-zero
    // size filled in this way stays, so changing the font size and rebuilding does not move those
    // records to the new size.
    void FontState::RebuildCharacterCache() { BuildCharacterCache(m_CharacterRects, owner->GetFontSize(), characterCache, CharacterInfoKeyLess()); }

    Texture2D* GetFontTexture2D(const FontState& state)
    {
        Object* object = PPtrResolveInstanceID(state.GetFontTexture(), TYPEOF(Texture2D));
        return static_cast<Texture2D*>(object);
    }

    // ---- Font ---------------------------------------------------------------------------------

    Font::Font(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
    {
        // The state's constructor only stores the font's address, so it may receive *this while
        // the font is still being constructed.
        m_State = VELTO_NEW(FontState, label, *this, label);
    }

    Font::~Font()
    {
        // The label must be the one the constructor allocated the state with.
        VELTO_DELETE(m_State, GetMemoryLabel());
    }

    void Font::Reset()
    {
        // Only the four values below are set here; the font size, character records, names and
        // pixel scale keep what they had.
        NamedObject::Reset();
        m_State->m_Tracking = 1.0f;
        m_State->m_AsciiStartOffset = 0;
        m_State->m_ConvertCase = 0;
        m_LineSpacing = 0.1f;
    }

    bool Font::HasCharacter(uint32_t code)
    {
        // No face is consulted for a dynamic font, so true does not prove that a glyph exists.
        if (m_State->IsDynamic())
            return code > 31;
        // Size 0 stands for the font's own size. A hit also stamps the record as used, which is
        // why this method is not const.
        return m_State->HasCharacterInTexture(code, 0, 0, nullptr, 1.0f);
    }

    void Font::AwakeAfterLoad(AwakeFromLoadMode mode)
    {
        NamedObject::AwakeAfterLoad(mode);
        FontState& state = *m_State;
        // A negative scale is the mark Transfer leaves on a grid font: minus the column count.
        // With 16 columns and a texture 256 wide, the scale becomes 16 / 256 = 0.0625. The result
        // is positive, so a second awake does not convert again.
        if (state.m_PixelScale < 0.0f)
        {
            Texture* texture = static_cast<Texture*>(PPtrResolveInstanceID(state.GetFontTexture(), TYPEOF(Texture)));
            if (texture != nullptr && texture->GetDataWidth() > 0)
                state.m_PixelScale = -state.m_PixelScale / float(texture->GetDataWidth());
            else
                state.m_PixelScale = 1.0f;
            // Grid records are still measured in cells. At scale 0.0625 a cell is 16 pixels, so
            // each quad becomes 16 by -16, and an advance or line spacing of 1 becomes 16.
            const float pixels = 1.0f / state.m_PixelScale;
            for (CharacterInfo& record : state.m_CharacterRects)
            {
                record.vert = Rectf(0.0f, 0.0f, pixels, -pixels);
                record.advance /= state.m_PixelScale;
            }
            m_LineSpacing /= state.m_PixelScale;
        }
        // This must follow the conversion above, because the cache copies the records and would
        // otherwise keep measures in cells.
        state.RebuildCharacterCache();
        if (state.IsDynamic())
        {
            // A dynamic font is left with at least one family name before its faces are loaded.
            if (state.m_FontNames.empty())
            {
                ErrorStringObject("Font does not contain font names!", GetInstanceID());
                state.m_FontNames.push_back(core::string("Arial"));
            }
            LoadFontFacesFromData(state);
            (void)ResetDynamicFontTexture(state);
            // Mode 0 both notifies here and refreshes the meshes below; an odd mode only notifies,
            // and an even non-zero mode only refreshes. Static fonts never notify from here.
            if (mode == 0 || (mode & 1) != 0)
                InvokeTextureRebuilt(state);
        }
        if ((mode & 1) == 0)
            RefreshAllTextMeshes();
    }

    // Reading and writing run through the same calls, so their order and the Align calls define
    // the stored layout. Several steps also use fields transferred earlier, so moving a call can
    // change what a later one decides.
    template<class TransferFunction>
    void Font::Transfer(TransferFunction& transfer)
    {
        FontState& state = *m_State;
        if (transfer.IsReading())
            ReleaseFaceMap(state.faceMap);  // the faces read from the font data that is about to change
        NamedObject::Transfer(transfer);
        transfer.SetVersion(5);

        transfer.Transfer(m_LineSpacing, "m_LineSpacing");
        // Version 1 spacing lacks a whole line: 0.1 becomes 1.1. The check that the property was
        // read keeps the correction off a value that did not come from the data.
        if (transfer.IsReading() && transfer.IsOldVersion(1) && transfer.DidReadLastProperty())
            m_LineSpacing += 1.0f;
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        // The size is stored as a float but kept as an int; the member changes only when the
        // property was present.
        float storedSize = float(m_FontSize);
        transfer.Transfer(storedSize, "m_FontSize", kMetaFlagHidden);
        if (transfer.IsReading() && transfer.DidReadLastProperty())
            m_FontSize = FontSizeFromStored(storedSize);
        transfer.Transfer(m_Texture, "m_Texture", kMetaFlagHidden);
        transfer.Align();
        transfer.Transfer(state.m_AsciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(state.m_Tracking, "m_Tracking");
        transfer.Transfer(state.m_CharacterSpacing, "m_CharacterSpacing");
        transfer.Transfer(state.m_CharacterPadding, "m_CharacterPadding");
        transfer.Transfer(state.m_ConvertCase, "m_ConvertCase");

        // A dynamic font's characters exist only in its run-time texture: it writes none and drops
        // what it reads.
        if (transfer.IsReading())
        {
            // Reading into a temporary leaves the current records alone when the property is
            // missing.
            dynamic_array<CharacterInfo> records(GetMemoryLabel());
            transfer.Transfer(records, "m_CharacterRects");
            if (transfer.DidReadLastProperty())
            {
                // IsDynamic looks at m_ConvertCase, which was transferred just above; testing it
                // earlier would judge by the value from before the read.
                if (state.IsDynamic())
                    state.m_CharacterRects.clear_dealloc();
                else
                    state.m_CharacterRects = std::move(records);
            }
        }
        else if (state.IsDynamic())
        {
            // An empty array is written instead of nothing, so the property keeps its place in the
            // layout.
            dynamic_array<CharacterInfo> none(kMemTempAlloc);
            transfer.Transfer(none, "m_CharacterRects");
        }
        else
            transfer.Transfer(state.m_CharacterRects, "m_CharacterRects");
        transfer.Align();

        // Fonts of version 3 and older may be grid fonts: their records are made from the grid.
        bool gridFont = false;
        int32_t countX = 0, countY = 0;
        std::vector<PerCharacterKerningField> perCharacterKerning;
        if (transfer.IsSafeRead() && transfer.IsOldVersion(3))
        {
            transfer.Transfer(gridFont, "m_GridFont");
            if (gridFont)
            {
                transfer.Transfer(countX, "m_FontCountX");
                transfer.Transfer(countY, "m_FontCountY");
                transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
            }
        }

        KerningMapField kerning{state.m_KerningValues};
        transfer.Transfer(kerning, "m_KerningValues", kMetaFlagHidden);
        transfer.Transfer(state.m_PixelScale, "m_PixelScale", kMetaFlagHidden);
        transfer.Align();
        transfer.Transfer(state.m_FontData, "m_FontData", kMetaFlagHidden);
        transfer.Align();
        transfer.Align();
        transfer.Transfer(state.m_Ascent, "m_Ascent", kMetaFlagHidden);
        // Up to version 4 the descent is derived, which needs both the ascent and the line spacing
        // read already: 12 - 15 gives -3.
        if (transfer.IsSafeRead() && transfer.IsOldVersion(4))
            state.m_Descent = state.m_Ascent - m_LineSpacing;
        else
            transfer.Transfer(state.m_Descent, "m_Descent", kMetaFlagHidden);
        transfer.Transfer(state.m_DefaultStyle, "m_DefaultStyle", kMetaFlagHidden);
        transfer.Transfer(state.m_FontNames, "m_FontNames", kMetaFlagHidden);
        transfer.Align();
        transfer.Transfer(state.m_FallbackFonts, "m_FallbackFonts", kMetaFlagHidden);
        transfer.Align();
        transfer.Align();
        transfer.Transfer(state.m_FontRenderingMode, "m_FontRenderingMode");
        transfer.Transfer(state.m_UseLegacyBoundsCalculation, "m_UseLegacyBoundsCalculation", kMetaFlagHidden);
        transfer.Transfer(state.m_ShouldRoundAdvanceValue, "m_ShouldRoundAdvanceValue", kMetaFlagHidden);

        // The grid is expanded only after all fields are read, because reading m_PixelScale would
        // otherwise overwrite the mark set below.
        if (gridFont)
        {
            // The counts come from the file: a grid that is empty or larger than any font texture
            // holds gets no records.
            const int64_t cells = int64_t(countX) * int64_t(countY);
            // The 64-bit product cannot overflow: 70000 x 70000 is 4.9 billion and is refused,
            // while 256 x 256 is exactly the limit and passes.
            if (countX < 1 || countY < 1 || cells > kMaxGridCells)
            {
                PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(),
                                     "Font '%s' has a character grid of %d x %d cells; it gets no characters.", GetName(), countX,
                                     countY);
                return;
            }
            // The texture may not be resolved here, so the column count is parked as a negative
            // scale for AwakeAfterLoad to divide by the texture width.
            state.m_PixelScale = -float(countX);
            // Grid records go after those already read; when two share a key, the cache keeps the
            // earlier one.
            const size_t first = state.m_CharacterRects.size();
            state.m_CharacterRects.resize_initialized(first + size_t(cells), CharacterInfo());
            for (int32_t i = 0; i < int32_t(cells); ++i)
            {
                CharacterInfo& record = state.m_CharacterRects[first + size_t(i)];
                const int16_t column = int16_t(i % countX);
                const int16_t row = int16_t(i / countX);
                // The cell number is the index after m_AsciiStartOffset is subtracted, the same
                // form ApplyConvertCase returns.
                record.index = i;
                // Row 0 gets the highest v. In a 16 x 8 grid, cell 17 is column 1, row 1: x =
                // 0.0625, y = 1 - 0.125 - 0.125 = 0.75, width 0.0625, height 0.125.
                record.uv = Rectf(float(column) / float(countX), 1.0f - float(row) / float(countY) - 1.0f / float(countY), 1.0f / float(countX),
                                  1.0f / float(countY));
                // Quad and advance are one cell for now; AwakeAfterLoad turns them into pixels.
                record.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
                record.advance = 1.0f;
                record.scale = 1.0f;
            }
            // The last entry of a character gives its advance.
            for (const PerCharacterKerningField& entry : perCharacterKerning)
            {
                // With offset 32, an entry for code 65 sets cell 33. The 64-bit difference cannot
                // overflow, and entries outside the grid are ignored. These advances are in cells
                // too.
                const int64_t i = int64_t(entry.first) - int64_t(state.m_AsciiStartOffset);
                if (i >= 0 && i < cells)
                    state.m_CharacterRects[first + size_t(i)].advance = entry.second;
            }
        }
    }

    // The template's body is in this source file, so the versions used elsewhere must be
    // instantiated here.
    VELTO_INSTANTIATE_TRANSFER_FUNCTION(CharacterInfo)
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(TextRendering::Font)

void ProvideFontClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::Font, ConcreteClassImplementation<TextRendering::Font>(&TextRendering::InitializeFontEngine,
                                                                                                       &TextRendering::CleanupFontEngine));
}

namespace
{
    void ProvideFontClass(void*) { ProvideFontClassImplementation(); }
    // Constructing this static object registers the hook; the class is handed over later, when the
    // runtime initialisations run.
    RegisterRuntimeInitializeAndCleanup s_FontClassRegistration(&ProvideFontClass, nullptr);
}
