// The dynamic font texture: glyphs are rasterised on demand and packed, tile by tile, into the font's
// one Alpha8 texture; when they do not fit the texture is cleared and refilled, first at the same
// size and then grown, and every text made from the font is made again.
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/FontEngine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace TextRendering
{
    namespace
    {
        // Two numberings of the one-byte pixel layout: InitTexture takes this one, while the
        // sub-rectangle upload takes the graphics format below.
        constexpr int kAlpha8TextureFormat = 1;
        constexpr int kAlpha8GraphicsFormat = 58;
        // Size in bytes of the stack buffer that clears small textures. A 32x32 texture (1024
        // bytes) uses it, while a 64x32 one (2048 bytes) takes a temporary heap block.
        constexpr size_t kStackBufferLimit = 1999;

        // Stage and callback together identify a registration, so the same function may be
        // registered once for either stage.
        struct TextRefreshEntry
        {
            TextRefreshStage stage;
            TextRefreshCallback callback;
        };
        std::vector<TextRefreshEntry>& TextRefreshCallbacks()
        {
            // A function-local static is built on first use, so registration works even from
            // another file's static initialiser.
            static std::vector<TextRefreshEntry> callbacks;
            return callbacks;
        }
        std::vector<FontTextureRebuiltCallback>& TextureRebuiltCallbacks()
        {
            static std::vector<FontTextureRebuiltCallback> callbacks;
            return callbacks;
        }

        // A device that reports 16384 is still held to 4096 here.
        int32_t MaxTextureSide() { return std::min(GetGraphicsCaps().maxTextureSize, 4096); }

        bool UpdatesThroughCPUImage() { return GetGraphicsCaps().updatesTexturesThroughCPUImage; }

        // Smallest power of two not below the value: 104 gives 128, and zero or a negative value
        // gives 1. The result stops at 1 << 30. The 64-bit parameter lets callers multiply a size
        // by 8 or 4 without overflowing first.
        int32_t NextPowerOfTwo(int64_t value)
        {
            int32_t result = 1;
            while (result < value && result < (1 << 30))
                result <<= 1;
            return result;
        }

        // floor(value + 0.5) as an int, clamped to what an int holds.
        int32_t RoundToInt(double value)
        {
            const double rounded = std::floor(value + 0.5);
            // The negated comparison also takes NaN into this branch, where the self-comparison
            // turns it into 0; converting NaN to an int would be undefined.
            if (!(rounded > -2147483648.0))
                return rounded != rounded ? 0 : INT32_MIN;
            return rounded < 2147483647.0 ? int32_t(rounded) : INT32_MAX;
        }

        // Writes w x h bytes (rows of w) at (x, y) of the texture: a sub-rectangle upload, or with the
        // CPU image a copy into the texture's image (applied later).
        void WriteTextureRect(Texture2D& texture, const uint8_t* data, int x, int y, int w, int h)
        {
            if (w <= 0 || h <= 0)
                return;
            if (UpdatesThroughCPUImage())
            {
                ImageReference image;
                if (!texture.GetWritableImageReference(image, 0, 0))
                    return;
                for (int row = 0; row < h; ++row)
                {
                    if (y + row < 0 || y + row >= image.GetHeight() || x < 0 || x + w > image.GetWidth())
                        continue;
                    // The source has no pitch of its own: its rows must be packed at exactly w
                    // bytes.
                    std::memcpy(image.GetRowPtr(y + row) + x, data + size_t(row) * size_t(w), size_t(w));
                }
                return;
            }
            // The device gets the rows the CPU path would write: only rows inside the texture, and
            // nothing when the columns leave it.
            const int64_t width = texture.GetDataWidth(), height = texture.GetDataHeight();
            if (x < 0 || int64_t(x) + w > width)
                return;
            // Rows above or below the texture are cut off and the source pointer moves with them.
            // With y = -2, h = 5 and a tall enough texture, first is 0 and last is 3, so three
            // rows are sent starting at source row 2.
            const int64_t first = std::max<int64_t>(y, 0), last = std::min<int64_t>(int64_t(y) + h, height);
            if (first >= last || !IsGfxDeviceCreated())
                return;
            const int rows = int(last - first);
            GetGfxDevice().UploadTextureSubData2D(texture.GetTextureID(), data + size_t(first - y) * size_t(w), w * rows, 0, x, int(first), w, rows,
                                                  kAlpha8GraphicsFormat);
        }

        // The set must be sorted by CharacterInfoKeyLess. Two entries count as equal when neither
        // orders before the other, so fields outside the key, such as the uv, play no part.
        bool CharacterSetContains(const std::vector<CharacterInfo>& set, const CharacterInfo& key)
        {
            auto it = std::lower_bound(set.begin(), set.end(), key, CharacterInfoKeyLess());
            return it != set.end() && !CharacterInfoKeyLess()(key, *it);
        }
        // Inserts the key unless present; true when it was new.
        bool InsertCharacter(std::vector<CharacterInfo>& set, const CharacterInfo& key)
        {
            // The search position is also the insertion position, which keeps the set sorted for
            // the next binary search.
            auto it = std::lower_bound(set.begin(), set.end(), key, CharacterInfoKeyLess());
            if (it != set.end() && !CharacterInfoKeyLess()(key, *it))
                return false;
            set.insert(it, key);
            return true;
        }
    }

    // Starts an empty tile. Free points are candidate corners in tile coordinates, and the origin
    // is the first one. Clearing the set invalidates nextFreePoint, so it has to be set again here
    // before a search uses it.
    void ResetTexturePacker(FontState& state)
    {
        state.freePoints.clear();
        state.nextFreePoint = state.freePoints.insert(PackerPoint{0, 0}).first;
        state.usedRects.clear();
    }

    // Empties the font's texture and character records at the size held in the state. Uvs handed
    // out earlier are stale afterwards, so texts must be made again. A font that is not dynamic
    // has nothing to reset and reports success. False means the size is over the limit or the
    // texture could not be prepared.
    bool ResetDynamicFontTexture(FontState& state)
    {
        if (!state.IsDynamic())
            return true;
        const int32_t maxSide = MaxTextureSide();
        // Growing only changes the numbers in the state, so the limit is enforced here. With a
        // limit of 4096, a state grown to 4096x8192 fails and is set to 4096x4096, and the
        // existing character records stay.
        if (state.textureWidth > maxSide || state.textureHeight > maxSide)
        {
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, state.owner->GetInstanceID(),
                                 "Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a single texture "
                                 "(max size %i). Try using less text or a smaller font size.",
                                 state.owner->GetName(), maxSide);
            state.textureWidth = maxSide;
            state.textureHeight = maxSide;
            return false;
        }
        // The array and the sorted cache describe the same glyphs, so they are emptied together,
        // before the pixels they refer to are cleared.
        state.m_CharacterRects.clear_dealloc();
        state.characterCache.clear();
        state.characterCache.shrink_to_fit();

        Texture2D* texture = GetFontTexture2D(state);
        if (texture == nullptr)
            return false;
        const bool throughImage = UpdatesThroughCPUImage();
        if (throughImage)
            texture->SetIsReadable(true);
        else
            texture->MarkMadeUnreadable();

        const int32_t width = state.textureWidth, height = state.textureHeight;
        const int renderer = IsGfxDeviceCreated() ? int(GetGfxDevice().GetRenderer()) : int(kGfxRendererNull);
        const bool rendererNeedsInit = renderer == 16 || renderer == 8 || renderer == 11 || renderer == 17;
        // The storage is made again when its size differs or it was not uploaded yet, and on the
        // listed renderers at every reset. Otherwise the existing storage is kept and only
        // cleared.
        if (rendererNeedsInit || texture->GetDataWidth() != width || texture->GetDataHeight() != height || !texture->IsUploaded())
        {
            if (!texture->InitTexture(width, height, kAlpha8TextureFormat, 0, 1, 1, 0))
                return false;
            texture->Apply(false, false);
        }

        // Glyph writes cover just the glyph's own pixels, not its padding or spacing, so coverage
        // left from earlier glyphs would show around new ones without this clear.
        const size_t bytes = size_t(width) * size_t(height);
        if (throughImage)
        {
            ImageReference image;
            if (texture->GetWritableImageReference(image, 0, 0))
                for (int row = 0; row < image.GetHeight(); ++row)
                    std::memset(image.GetRowPtr(row), 0, size_t(image.GetWidth()));
            texture->Apply(false, false);
        }
        else if (bytes <= kStackBufferLimit)
        {
            uint8_t zeros[kStackBufferLimit] = {};
            WriteTextureRect(*texture, zeros, 0, 0, width, height);
        }
        else
        {
            uint8_t* zeros = static_cast<uint8_t*>(VELTO_MALLOC(kMemTempAlloc, bytes));
            if (zeros != nullptr)
            {
                std::memset(zeros, 0, bytes);
                WriteTextureRect(*texture, zeros, 0, 0, width, height);
                VELTO_FREE(kMemTempAlloc, zeros);
            }
        }

        ResetTexturePacker(state);
        state.tileIndex = 0;
        // A tile is at least eight font sizes wide, rounded up to a power of two, and no wider
        // than the texture. Font size 16 gives 128, or 64 in a texture 64 wide. A larger tile from
        // an earlier growth is kept as far as the width allows.
        state.tileSize = std::min(width, std::max(state.tileSize, NextPowerOfTwo(int64_t(8) * state.owner->GetFontSize())));
        return true;
    }

    // Doubles the smaller side, or the height when both are equal: 256x256 becomes 256x512, then
    // 512x512. Only the state changes, so ResetDynamicFontTexture must follow before glyphs are
    // placed; tile positions and uvs are computed from these numbers.
    void GrowDynamicFontTexture(FontState& state, int32_t glyphPixelSize)
    {
        if (state.textureWidth < state.textureHeight)
            state.textureWidth *= 2;
        else
            state.textureHeight *= 2;
        // The tile follows the largest requested glyph, scale included, so that a glyph too big
        // for the old tile can fit after growth.
        state.tileSize = std::min(state.textureWidth, std::max(state.tileSize, NextPowerOfTwo(int64_t(4) * glyphPixelSize)));
    }

    // The rectangle must lie inside the tile and overlap no used one. Touching edges are allowed:
    // a rectangle covering x from 0 to 10 does not collide with one that starts at x = 10.
    bool PackRectFits(const FontState& state, const PackerRect& rect)
    {
        if (rect.x < 0 || rect.y < 0 || rect.x + rect.width > state.tileSize || rect.y + rect.height > state.tileSize)
            return false;
        for (const PackerRect& u : state.usedRects)
            if (u.x + u.width > rect.x && u.y + u.height > rect.y && u.x < rect.x + rect.width && u.y < rect.y + rect.height)
                return false;
        return true;
    }

    // Records a placed glyph in the array, in order of arrival, and in the sorted cache used for
    // lookups. A size of 0 is stored as the font size, matching the keys EnsureCharactersInTexture
    // builds.
    void AddCharacterInfo(FontState& state, const Rectf& uv, const Rectf& vert, uint32_t code, bool flipped, int32_t size, uint32_t style,
                          float advance, float scale)
    {
        CharacterInfo info;
        // Indices are stored relative to the ASCII start offset; EnsureCharactersInTexture adds it
        // back to get the character code.
        info.index = int32_t(code) - state.m_AsciiStartOffset;
        info.uv = uv;
        info.vert = vert;
        info.advance = advance;
        info.size = size != 0 ? size : state.owner->GetFontSize();
        info.style = int32_t(style);
        info.scale = scale;
        info.lastUsedFrame = CurrentTextFrame();
        info.flipped = flipped;
        state.m_CharacterRects.push_back(info);
        InsertCharacter(state.characterCache, info);
    }

    // Rasterises one glyph, finds room for it in the current tile or a later one, writes its
    // pixels and records it. False means no remaining tile has room; nothing is recorded then, and
    // the caller has to reset or grow the texture and add its glyphs again.
    bool AddCharacterToTexture(FontState& state, uint32_t code, int32_t size, uint32_t style, float scale)
    {
        int32_t width = 0, rows = 0, pitch = 0;
        Rectf vert;
        float advance = 0.0f;
        // The default style affects only the rasterised shape. The record below keeps the
        // requested style, so a later lookup with the same request finds it.
        const uint8_t* bitmap = RasterizeGlyph(state, width, rows, pitch, vert, advance, code, size, scale, style | state.m_DefaultStyle);
        if (state.m_ShouldRoundAdvanceValue)
            advance = std::floor(advance + 0.5f);
        // Dimensions without pixels are treated as an empty glyph with no advance. A glyph with
        // zero area does not come here and keeps its advance, as a space needs. Either way a
        // record is made, so the character is not rasterised again at the next request.
        if (bitmap == nullptr && width * rows != 0)
        {
            width = rows = 0;
            advance = 0.0f;
        }
        if (width < 0 || rows < 0)
            width = rows = 0;

        // Wide glyphs are stored rotated: pixel (x', y') of the stored bitmap is source pixel
        // (width - 1 - y', rows - 1 - x').
        std::vector<uint8_t> stored;
        bool flipped = false;
        int32_t w = width, h = rows;
        // Rotation makes the stored bitmap at least as tall as it is wide. A glyph 3 wide and 2
        // high is stored as 2x3, and its stored pixel (0, 0) is source pixel (2, 1). Square glyphs
        // stay as they are.
        if (width > rows)
        {
            w = rows;
            h = width;
            flipped = true;
            if (bitmap != nullptr)
            {
                stored.resize(size_t(w) * size_t(h));
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x)
                        stored[size_t(y) * size_t(w) + size_t(x)] = bitmap[size_t(rows - 1 - x) * size_t(pitch) + size_t(width - 1 - y)];
                // The pointer now refers to the vector, which must live until the texture write
                // below.
                bitmap = stored.data();
            }
        }
        else if (bitmap != nullptr && pitch > width)
        {
            // Drops the bytes at the end of the rows, because WriteTextureRect expects rows
            // without gaps.
            stored.resize(size_t(w) * size_t(h));
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(stored.data() + size_t(y) * size_t(w), bitmap + size_t(y) * size_t(pitch), size_t(w));
            bitmap = stored.data();
        }

        // Padding is in texture pixels while vert is in unscaled units, hence the division:
        // padding 1 at scale 2 adds 0.5 on each side. The top moves up and the height, which runs
        // downwards as a negative value, moves further down by twice the padding.
        const int32_t p = state.m_CharacterPadding, s = state.m_CharacterSpacing;
        vert.x -= float(p) / scale;
        vert.y += float(p) / scale;
        vert.width += 2.0f * float(p) / scale;
        vert.height -= 2.0f * float(p) / scale;

        // Padding surrounds the glyph, but spacing is added once per axis. A 10x14 glyph with
        // padding 1 and spacing 1 takes 13x17.
        PackerRect rect{0, 0, s + w + 2 * p, s + h + 2 * p};
        bool placed = false;
        for (;;)
        {
            // The search resumes at the point after the last one used and wraps round to the
            // beginning. The start may be the end iterator, in which case the wrapped pass covers
            // the whole set.
            const auto start = state.nextFreePoint;
            for (auto it = start; it != state.freePoints.end(); ++it)
            {
                rect.x = it->x;
                rect.y = it->y;
                if (PackRectFits(state, rect))
                {
                    state.nextFreePoint = it;
                    placed = true;
                    break;
                }
            }
            if (!placed && start != state.freePoints.begin())
            {
                for (auto it = state.freePoints.begin(); it != start; ++it)
                {
                    rect.x = it->x;
                    rect.y = it->y;
                    if (PackRectFits(state, rect))
                    {
                        state.nextFreePoint = it;
                        placed = true;
                        break;
                    }
                }
            }
            if (placed)
                break;
            // A 512x256 texture with tiles of 128 has 2 * 4 = 8 tiles, indices 0 to 7. Tiles
            // already left are not searched again, and a rectangle larger than a tile runs through
            // the remaining ones and fails.
            if (state.tileSize <= 0 || state.tileIndex + 1 >= (state.textureHeight / state.tileSize) * (state.textureWidth / state.tileSize))
                return false;
            state.tileIndex += 1;
            ResetTexturePacker(state);
        }

        // Slide left, then up, as far as the rectangle still fits.
        const auto used = state.nextFreePoint;
        while (rect.x > 0)
        {
            PackerRect moved = rect;
            moved.x -= 1;
            if (!PackRectFits(state, moved))
                break;
            rect = moved;
        }
        while (rect.y > 0)
        {
            PackerRect moved = rect;
            moved.y -= 1;
            if (!PackRectFits(state, moved))
                break;
            rect = moved;
        }
        state.usedRects.push_back(rect);
        // Erasing yields the next point, or the end, and keeps nextFreePoint valid for the
        // following search.
        state.nextFreePoint = state.freePoints.erase(used);
        // The used corner is replaced by the corners to the right and below. A point on the tile's
        // edge could hold nothing and is left out; one that lies in another used rectangle is
        // rejected by PackRectFits.
        if (rect.x + rect.width < state.tileSize)
            state.freePoints.insert(PackerPoint{rect.x + rect.width, rect.y});
        if (rect.y + rect.height < state.tileSize)
            state.freePoints.insert(PackerPoint{rect.x, rect.y + rect.height});

        // Tiles run left to right, then row by row. With width 256, tile size 128 and index 3,
        // origin is 384: the column offset is 384 % 256 = 128 and the row offset is 128 * (384 /
        // 256) = 128.
        const int32_t origin = state.tileSize * state.tileIndex;
        const int32_t X = rect.x + origin % state.textureWidth;
        const int32_t Y = rect.y + state.tileSize * (origin / state.textureWidth);

        if (bitmap != nullptr)
            if (Texture2D* texture = GetFontTexture2D(state))
                WriteTextureRect(*texture, bitmap, X + p, Y + p, w, h);

        const float texWidth = float(state.textureWidth), texHeight = float(state.textureHeight);
        // The uv covers glyph and padding but not spacing. It starts at the far edge and has a
        // negative height, matching vert: with Y = 0, h = 14, padding 1 and texture height 256, it
        // starts at 0.0625 with height -0.0625.
        const Rectf uv(float(X) / texWidth, float(Y + h + 2 * p) / texHeight, float(w + 2 * p) / texWidth, -(float(h + 2 * p) / texHeight));
        AddCharacterInfo(state, uv, vert, code, flipped, size, style, advance, scale);
        return true;
    }

    // Makes sure the texture holds the text's characters in the formats in force at their
    // positions. It collects the distinct keys, adds the missing ones, and on failure rebuilds the
    // texture and starts over. A rebuild moves existing glyphs, so it ends with a refresh of all
    // texts. False means the glyphs could not be made to fit or the texture could not be prepared.
    bool EnsureCharactersInTexture(FontState& state, const uint16_t* characters, size_t count, int32_t size, uint32_t style,
                                   const FontFormatChange* changes, size_t changeCount, float scale)
    {
        if (!state.IsDynamic())
            return true;
        if (GetFontTexture2D(state) == nullptr && !ResetDynamicFontTexture(state))
            return false;

        // The request set: every (character, size, style, scale) of the text, sorted and unique.
        std::vector<CharacterInfo> request;
        request.reserve(count);
        int32_t maxSize = 0;
        double sumOfSquares = 0.0;
        struct Format
        {
            int32_t size;
            uint32_t style;
        };
        // Nested formats form a stack. The bottom entry is the caller's format and is not popped,
        // so a surplus closing record has no effect.
        std::vector<Format> formats{Format{size, style}};
        size_t nextChange = 0;
        for (size_t i = 0; i < count;)
        {
            bool movedPastTag = false;
            // Records must be ordered by start, since they are read once, moving forward. A
            // negative start stops the reading for the rest of the text.
            while (changes != nullptr && nextChange < changeCount && changes[nextChange].start >= 0 && size_t(changes[nextChange].start) <= i)
            {
                const FontFormatChange& change = changes[nextChange++];
                if ((change.flags & kFontFormatQuad) != 0)
                {
                    // An inline image and its implied closing record: no glyph changes format.
                }
                else if ((change.flags & kFontFormatClosing) != 0)
                {
                    if (formats.size() > 1)
                        formats.pop_back();
                }
                else
                {
                    // A new format begins as a copy of the enclosing one, so bold inside italic
                    // gives both bits.
                    Format format = formats.back();
                    if ((change.flags & kFontFormatBold) != 0)
                        format.style |= 1;
                    if ((change.flags & kFontFormatItalic) != 0)
                        format.style |= 2;
                    if ((change.flags & kFontFormatSize) != 0)
                        format.size = change.size;
                    formats.push_back(format);
                }
                // The tag's own characters are skipped so that they take no room in the texture. A
                // record at 5 with length 3 moves i to 8, and the loop then looks for a record
                // starting there, which handles adjacent tags.
                const int64_t end = int64_t(change.start) + int64_t(std::max(change.length, 0));
                if (end > int64_t(i))
                {
                    i = size_t(end);
                    movedPastTag = true;
                }
            }
            if (i >= count)
                break;
            (void)movedPastTag;
            CharacterInfo key;
            key.index = state.ApplyConvertCase(characters[i]);
            int32_t keySize = formats.back().size != 0 ? formats.back().size : state.owner->GetFontSize();
            key.size = std::min(keySize, kMaxFontPixelSize);
            key.style = int32_t(formats.back().style);
            key.scale = scale;
            // Only new keys count towards the area estimate; a repeated letter takes up space
            // once.
            if (InsertCharacter(request, key))
            {
                maxSize = std::max(maxSize, key.size);
                sumOfSquares += double(key.size) * double(key.size);
            }
            ++i;
        }

        bool wasReset = false;
        bool added = false;
        const int32_t frame = CurrentTextFrame();
        for (size_t k = 0; k < request.size();)
        {
            const CharacterInfo key = request[k];
            const uint32_t code = uint16_t(uint32_t(key.index + state.m_AsciiStartOffset));
            // Control characters get neither a glyph nor a record.
            if (code < 32)
            {
                ++k;
                continue;
            }
            if (CharacterInfo* found = state.FindCharacter(key))
            {
                // The frame mark keeps this glyph in the request set if a rebuild happens later in
                // the same frame.
                found->lastUsedFrame = frame;
                ++k;
                continue;
            }
            if (AddCharacterToTexture(state, code, key.size, uint32_t(key.style), key.scale))
            {
                added = true;
                ++k;
                continue;
            }
            const int32_t glyphSize = RoundToInt(double(maxSize) * double(scale));
            if (!wasReset)
            {
                // The characters in use this frame stay: the texture must hold them and the request.
                for (const CharacterInfo& cached : state.characterCache)
                {
                    if (cached.lastUsedFrame != frame || CharacterSetContains(request, cached))
                        continue;
                    CharacterInfo extra;
                    extra.index = cached.index;
                    extra.size = cached.size;
                    extra.style = cached.style;
                    extra.scale = cached.scale;
                    if (InsertCharacter(request, extra))
                    {
                        maxSize = std::max(maxSize, extra.size);
                        sumOfSquares += double(extra.size) * double(extra.size);
                    }
                }
                // Density is the sum of squared sizes the full texture held per pixel, and it
                // predicts the area needed, with a tenth to spare. A 256x256 texture that held
                // 32768 has density 0.5, so a request of 40000 needs 88000 pixels and grows once
                // to 256x512. If the area is already enough, the texture is only cleared. An empty
                // cache assumes density 2.
                double total = 0.0;
                for (const CharacterInfo& cached : state.characterCache)
                    total += double(cached.size) * double(cached.size);
                const double density = total != 0.0 ? total / (double(state.textureWidth) * double(state.textureHeight)) : 2.0;
                const double needed = std::trunc(sumOfSquares / density * 1.1 + 0.5);
                // Computed again because the characters merged in above may have raised maxSize.
                const int32_t grownSize = RoundToInt(double(maxSize) * double(scale));
                while (double(state.textureWidth) * double(state.textureHeight) < needed && state.textureWidth <= (1 << 20) &&
                       state.textureHeight <= (1 << 20))
                    GrowDynamicFontTexture(state, grownSize);
            }
            else
                GrowDynamicFontTexture(state, glyphSize);
            if (!ResetDynamicFontTexture(state))
                return false;
            wasReset = true;
            // The reset emptied the cache, so the glyphs already added in this call must be added
            // again from the start.
            k = 0;
        }

        // On this path the glyphs were written only to the CPU image; one Apply sends them
        // together after the loop.
        if (added && UpdatesThroughCPUImage())
            if (Texture2D* texture = GetFontTexture2D(state))
                texture->Apply(false, false);

        if (wasReset)
        {
            // A refreshed text may call back into this function and rebuild the same font again.
            // The depth count leaves the notification to the outermost call, so listeners hear
            // once, after the texture has settled.
            state.rebuildDepth += 1;
            RefreshAllTextMeshes();
            state.rebuildDepth -= 1;
            if (state.rebuildDepth == 0)
                InvokeTextureRebuilt(state);
        }
        return true;
    }

    // Index of the first character that passes the width, or count when all fit; a sum equal to
    // the width still fits. Advances 5, 6 and 4 with width 10 give 1, since 5 + 6 exceeds 10. A
    // character with zero advance met before that gives -1.
    int32_t GetCharacterIndexAtWidth(FontState& state, const uint16_t* characters, size_t count, int32_t size, uint32_t style, float width)
    {
        (void)EnsureCharactersInTexture(state, characters, count, 0, 0, nullptr, 0, 1.0f);
        float sum = 0.0f;
        for (size_t i = 0; i < count; ++i)
        {
            const float advance = state.GetCharacterAdvance(characters[i], size, style, nullptr, 1.0f);
            if (advance == 0.0f)
                return -1;
            sum += advance;
            if (sum > width)
                return int32_t(i);
        }
        return int32_t(count);
    }

    // Resets all fonts first and refreshes once at the end, so texts are made again after the old
    // glyph records are gone.
    void RebuildAllDynamicFontTextures()
    {
        std::vector<Object*> fonts;
        Object::CollectObjectsOfType(TYPEOF(Font), fonts, false);
        for (Object* object : fonts)
            (void)ResetDynamicFontTexture(static_cast<Font*>(object)->GetState());
        RefreshAllTextMeshes();
    }

    void RefreshAllTextMeshes()
    {
        // A copy: a callback may register or unregister others.
        const std::vector<TextRefreshEntry> callbacks = TextRefreshCallbacks();
        // Every cache is cleared before any mesh is regenerated; in a single pass, a mesh could be
        // rebuilt from geometry another callback had yet to drop. Within a stage, registration
        // order holds.
        for (TextRefreshStage stage : {kTextRefreshClearCaches, kTextRefreshRegenerateMeshes})
            for (const TextRefreshEntry& entry : callbacks)
                if (entry.stage == stage)
                    entry.callback();
    }

    // Registering the same pair twice has no effect, so a single unregister is enough to remove
    // it.
    void RegisterTextRefreshCallback(TextRefreshStage stage, TextRefreshCallback callback)
    {
        std::vector<TextRefreshEntry>& callbacks = TextRefreshCallbacks();
        for (const TextRefreshEntry& entry : callbacks)
            if (entry.stage == stage && entry.callback == callback)
                return;
        callbacks.push_back(TextRefreshEntry{stage, callback});
    }

    // Removes only the entry with this stage; the same callback under the other stage stays. An
    // unknown pair changes nothing.
    void UnregisterTextRefreshCallback(TextRefreshStage stage, TextRefreshCallback callback)
    {
        std::vector<TextRefreshEntry>& callbacks = TextRefreshCallbacks();
        callbacks.erase(std::remove_if(callbacks.begin(), callbacks.end(),
                                       [&](const TextRefreshEntry& entry) { return entry.stage == stage && entry.callback == callback; }),
                        callbacks.end());
    }

    void RegisterFontTextureRebuiltCallback(FontTextureRebuiltCallback callback)
    {
        std::vector<FontTextureRebuiltCallback>& callbacks = TextureRebuiltCallbacks();
        if (std::find(callbacks.begin(), callbacks.end(), callback) == callbacks.end())
            callbacks.push_back(callback);
    }

    void UnregisterFontTextureRebuiltCallback(FontTextureRebuiltCallback callback)
    {
        std::vector<FontTextureRebuiltCallback>& callbacks = TextureRebuiltCallbacks();
        callbacks.erase(std::remove(callbacks.begin(), callbacks.end(), callback), callbacks.end());
    }

    // Tells the native listeners first, then the managed side. The managed call needs both a
    // cached scripting object for the font and the resolved method; without either, only the
    // native listeners are told.
    void InvokeTextureRebuilt(FontState& state)
    {
        // Iterating over a copy lets a listener register or unregister during the call without
        // invalidating the loop.
        const std::vector<FontTextureRebuiltCallback> callbacks = TextureRebuiltCallbacks();
        for (FontTextureRebuiltCallback callback : callbacks)
            callback(*state.owner);
        ScriptingObjectPtr managed = state.owner->GetCachedScriptingObject();
        if (managed == nullptr)
            return;
        const TextRenderingScriptingClasses* classes = GetTextRenderingScriptingClasses();
        if (classes == nullptr || classes->font_InvokeTextureRebuilt_Internal == nullptr)
            return;
        ScriptingInvocation invocation(classes->font_InvokeTextureRebuilt_Internal);
        invocation.arguments.AddObject(managed);
        ScriptingObjectPtr exception = nullptr;
        (void)invocation.Invoke(&exception);
    }
}
