// The font asset: its stored form in every version (written with the project's serialized-file
// writer and read back through the engine's reader), the legacy grid fonts, the character cache's
// keys and lookups, and what a font does when it is awakened.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <vector>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/Tests/FontTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Transform/RectfField.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

using TextRendering::CharacterInfo;
using TextRendering::Font;
using TextRendering::FontState;
using TextRendering::CharacterInfoKeyLess;
using TextRendering::SortKeepingFirstOfEachKey;

namespace
{
    // The stored layouts of older fonts. Arrays take their element's layout from a default
    // element, so the record's version and advance name are set for the whole file.
    int s_RecordVersion = 2;
    // Passed as the field's name when a record is transferred, so "width" stores the same float
    // under the earlier name. A test that changes this or the record version sets both back at its
    // end, because later tests in the same process build records with them.
    const char* s_AdvanceName = "advance";

    // One record takes 44 bytes: a 4-byte index, two rectangles of 16, a 4-byte advance, and one
    // flag byte padded to four. Size, style and scale are not stored, so a record read from this
    // form keeps its default size until the fix-up on awakening gives it the font's size.
    struct OldCharacterInfo
    {
        uint32_t index = 0;
        Rectf uv;
        Rectf vert;
        float advance = 0.0f;
        bool flipped = false;
        static const char* GetTypeString() { return "CharacterInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(s_RecordVersion);
            transfer.Transfer(index, "index");
            RectfField uvField{uv};
            transfer.Transfer(uvField, "uv");
            RectfField vertField{vert};
            transfer.Transfer(vertField, "vert");
            transfer.Transfer(advance, s_AdvanceName);
            transfer.Transfer(flipped, "flipped");
            transfer.Align();
        }
    };

    // Despite the field's name in the font, `second` is the advance of one character and not a
    // distance between two. `first` is a code that still includes the start offset: with an offset
    // of 32, {37, 0.5} sets the advance of record 5.
    struct OldKerning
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

    // The defaults describe a usable version 5 font, so each test sets only the fields it is
    // about. One Transfer yields both the type tree and the bytes, so its calls must follow the
    // stored order of the chosen version.
    struct OldFont
    {
        Font* font = nullptr;  // its name is written first
        int version = 5;
        float lineSpacing = 2.0f;
        float fontSize = 16.0f;
        int32_t asciiStartOffset = 0;
        int32_t convertCase = 0;
        std::vector<OldCharacterInfo> records;
        bool gridFont = false;
        int32_t countX = 0;
        int32_t countY = 0;
        std::vector<OldKerning> perCharacterKerning;
        float pixelScale = 0.1f;
        float ascent = 10.0f;
        float descent = -3.0f;

        static const char* GetTypeString() { return "Font"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The qualified call transfers just the NamedObject part and none of the font's own
            // fields, which the lines below lay out by hand. `font` must be set before this runs;
            // ReadOld does that.
            font->NamedObject::Transfer(transfer);
            transfer.SetVersion(version);
            transfer.Transfer(lineSpacing, "m_LineSpacing");
            PPtr<Material> material;
            transfer.Transfer(material, "m_DefaultMaterial");
            transfer.Transfer(fontSize, "m_FontSize");
            PPtr<Texture> texture;
            transfer.Transfer(texture, "m_Texture");
            transfer.Align();
            transfer.Transfer(asciiStartOffset, "m_AsciiStartOffset");
            float tracking = 1.0f;
            transfer.Transfer(tracking, "m_Tracking");
            int32_t spacing = 0, padding = 1;
            transfer.Transfer(spacing, "m_CharacterSpacing");
            transfer.Transfer(padding, "m_CharacterPadding");
            transfer.Transfer(convertCase, "m_ConvertCase");
            transfer.Transfer(records, "m_CharacterRects");
            transfer.Align();
            // The grid fields exist up to version 3 and the descent from version 5 on. Version 4
            // has neither, so for versions 1 to 4 the reader has to work out the descent itself.
            if (version <= 3)
            {
                transfer.Transfer(gridFont, "m_GridFont");
                transfer.Align();
                transfer.Transfer(countX, "m_FontCountX");
                transfer.Transfer(countY, "m_FontCountY");
                transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
            }
            transfer.Transfer(pixelScale, "m_PixelScale");
            transfer.Transfer(ascent, "m_Ascent");
            if (version >= 5)
                transfer.Transfer(descent, "m_Descent");
        }
    };

    class FontAssetTest : public FontTest
    {
    protected:
        // Stored forms are read back from files.
        void SetUp() override
        {
            FontTest::SetUp();
            CreateFileSystem();
            CreateAsyncReadManager();
        }
        void TearDown() override
        {
            // Taken down in the reverse of the order in SetUp, so the read manager goes before the
            // file system that was there when it was created.
            DestroyAsyncReadManager();
            DestroyFileSystem();
            FontTest::TearDown();
        }
        // Writes the layout into a file and reads it back into a new font.
        Font* ReadOld(OldFont& old)
        {
            // This font only lends its name part to the layout; none of its other fields reach the
            // file.
            Font* scratch = NewStaticFont(0);
            old.font = scratch;
            // The raw object below holds a pointer to this tree, which is shared by all calls.
            // Assigning an empty tree first drops the layout of the previous call, which may have
            // been for another version.
            static TypeTree tree;
            tree = TypeTree();
            GenerateTypeTreeOf(old, tree);
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryStreamWriter stream(bytes);
            StreamWriteTransfer transfer(stream, 0);
            // The tree and the bytes are made from the same object in the same state, so the tree
            // describes exactly the bytes stored beside it. Changing the version or the two
            // file-level variables between the two steps would break that match.
            TransferRoot(transfer, old);
            serializedwriter::RawObject raw;
            raw.localID = 1;
            raw.classID = 128;
            raw.data.assign(bytes.begin(), bytes.end());
            raw.tree = &tree;
            serializedwriter::SerializedFileWriter writer;
            writer.AddRawObject(raw);
            // Created with size 0, so a size of 16 or 12 seen after reading can only have come
            // from the file.
            Font* read = NewStaticFont(0);
            // EXPECT is used because a failing ASSERT returns without a value, which does not
            // compile in a function that returns a pointer. The font is therefore returned even
            // when the read failed, and the caller's own checks go on.
            EXPECT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *read));
            return read;
        }
        // Writes the font with the engine's own transfers and reads it back into a new font.
        Font* RoundTrip(Font& font)
        {
            // A mistake made the same way in writing and in reading cancels out here. The
            // hand-written layout in ReadOld is what pins down the stored form itself.
            serializedwriter::SerializedFileWriter writer;
            writer.AddObject(font, 1);
            Font* read = NewStaticFont(0);
            EXPECT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *read));
            return read;
        }
        // Returns the font's own stream with no file around it, so tests can compare lengths and
        // address fields by their byte offset.
        static std::vector<uint8_t> Streamed(Font& font)
        {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryStreamWriter stream(bytes);
            StreamWriteTransfer transfer(stream, 0);
            font.TransferStreamedWrite(transfer);
            return std::vector<uint8_t>(bytes.begin(), bytes.end());
        }
        // Vert width and advance are separate parameters because one conversion replaces the
        // advance by the vert width. With 7 and 9 the value read shows which of the two was used.
        static OldCharacterInfo Record(uint32_t index, float vertWidth, float advance)
        {
            OldCharacterInfo record;
            record.index = index;
            record.uv = Rectf(0.25f, 0.5f, 0.125f, -0.25f);
            record.vert = Rectf(1.0f, 12.0f, vertWidth, -12.0f);
            record.advance = advance;
            return record;
        }
    };
}

// Each row differs from the current form in at most one of font version, record version and
// advance name, so a failure points at one conversion. For font version 1 the order matters: the
// line spacing goes from 2 to 3 first, and the descent is then 10 - 3 = 7. Taken the other way
// round it would be 8.
TEST_F(FontAssetTest, OlderStoredVersionsReadWithTheirConversions)
{
    struct Case
    {
        int fontVersion;
        int recordVersion;
        const char* advanceName;
        float lineSpacing;     // as read
        float descent;         // as read
        float advance;         // of the one record, as read
    };
    // Stored: line spacing 2, ascent 10, descent -3, a record with vert width 7 and advance 9.
    const Case cases[] = {
        {5, 2, "advance", 2.0f, -3.0f, 9.0f},  // read unchanged
        {4, 2, "advance", 2.0f, 8.0f, 9.0f},   // descent = ascent - line spacing
        {2, 2, "advance", 2.0f, 8.0f, 9.0f},
        {1, 2, "advance", 3.0f, 7.0f, 9.0f},   // exactly 1.0 more line spacing, then the descent
        {5, 1, "advance", 2.0f, -3.0f, 7.0f},  // an old record takes its vert width as advance
        {5, 2, "width", 2.0f, -3.0f, 9.0f},    // the old field name reads as "advance"
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "font v" << c.fontVersion << ", record v" << c.recordVersion << " " << c.advanceName);
        s_RecordVersion = c.recordVersion;
        s_AdvanceName = c.advanceName;
        OldFont old;
        old.version = c.fontVersion;
        old.records.push_back(Record(40, 7.0f, 9.0f));
        Font* read = ReadOld(old);
        const FontState& state = read->GetState();
        EXPECT_FLOAT_EQ(c.lineSpacing, read->GetLineSpacing());
        EXPECT_FLOAT_EQ(c.descent, state.m_Descent);
        EXPECT_FLOAT_EQ(10.0f, state.m_Ascent);
        EXPECT_EQ(16, read->GetFontSize());
        ASSERT_EQ(1u, state.m_CharacterRects.size());
        EXPECT_EQ(40, state.m_CharacterRects[0].index);
        EXPECT_FLOAT_EQ(c.advance, state.m_CharacterRects[0].advance);
        EXPECT_EQ(Rectf(0.25f, 0.5f, 0.125f, -0.25f), state.m_CharacterRects[0].uv);
    }
    s_RecordVersion = 2;
    s_AdvanceName = "advance";
}

// 16 columns by 8 rows give 128 records. After reading, their advances are still in cell units and
// the pixel scale is negative; only awakening with a texture turns both into pixel measures.
TEST_F(FontAssetTest, AVersion3GridFontBecomesRecordsThatAwakeScalesToItsTexture)
{
    OldFont old;
    old.version = 3;
    old.gridFont = true;
    old.countX = 16;
    old.countY = 8;
    old.asciiStartOffset = 32;
    old.lineSpacing = 1.0f;
    // The codes include the start offset: 37 - 32 is record 5, while 232 - 32 = 200 lies past the
    // last record, 127, and must be passed over without a write outside the array.
    old.perCharacterKerning = {{32 + 5, 0.5f}, {32 + 5, 0.75f}, {32 + 200, 2.0f}};  // the last entry of 5 wins; 200 is outside
    Font* font = ReadOld(old);
    FontState& state = font->GetState();
    ASSERT_EQ(128u, state.m_CharacterRects.size());
    EXPECT_FLOAT_EQ(-16.0f, state.m_PixelScale);
    const CharacterInfo& first = state.m_CharacterRects[0];
    EXPECT_EQ(0, first.index);
    EXPECT_FLOAT_EQ(0.0f, first.uv.x);
    // Rows count from the top of the texture while v grows upwards, so row 0 has its lower edge at
    // 1 - 1/8 = 0.875. Record 127 is in column 127 % 16 = 15 and row 127 / 16 = 7, with its lower
    // edge at 1 - 8/8 = 0.
    EXPECT_FLOAT_EQ(1.0f - 1.0f / 8.0f, first.uv.y);
    EXPECT_FLOAT_EQ(1.0f / 16.0f, first.uv.width);
    EXPECT_FLOAT_EQ(1.0f / 8.0f, first.uv.height);
    const CharacterInfo& last = state.m_CharacterRects[127];  // column 15, row 7
    EXPECT_FLOAT_EQ(15.0f / 16.0f, last.uv.x);
    // The float comparison used elsewhere allows only a few representable steps, which are minute
    // around zero, so a tiny rounding remainder would fail it. An absolute tolerance accepts that.
    EXPECT_NEAR(0.0f, last.uv.y, 1e-6f);
    EXPECT_FLOAT_EQ(0.75f, state.m_CharacterRects[5].advance);
    EXPECT_FLOAT_EQ(1.0f, state.m_CharacterRects[6].advance);

    Texture2D* texture = NewTexture();
    // A texture 256 wide over 16 columns makes a cell 16 pixels wide. Awakening multiplies by
    // that: the advance 1.0 becomes 16, 0.75 becomes 12 and the line spacing 1.0 becomes 16, while
    // the pixel scale becomes 1/16 = 0.0625.
    ASSERT_TRUE(texture->InitTexture(256, 64, 1, 0));
    font->SetTexture(PPtr<Texture>(texture->GetInstanceID()));
    font->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_FLOAT_EQ(0.0625f, state.m_PixelScale);
    EXPECT_EQ(Rectf(0.0f, 0.0f, 16.0f, -16.0f), state.m_CharacterRects[0].vert);
    EXPECT_FLOAT_EQ(16.0f, state.m_CharacterRects[6].advance);
    EXPECT_FLOAT_EQ(12.0f, state.m_CharacterRects[5].advance);
    EXPECT_FLOAT_EQ(16.0f, font->GetLineSpacing());
    // Static fonts are looked up at their own size: m_FontSize 16.
    EXPECT_TRUE(font->HasCharacter(32 + 6));
}

TEST_F(FontAssetTest, AGridWhoseCountsCannotBeAGridGetsNoRecordsAndAnError)
{
    // A test of the 32-bit product alone would not do: -4 x -4 gives a harmless-looking 16, and
    // 0x10000 x 0x10000 is 2^32, which wraps to 0. The products 300 x 300 = 90,000 and 65536 x 2 =
    // 131,072 exceed the 65,536 records of the largest grid accepted below.
    const struct
    {
        int32_t countX, countY;
    } cases[] = {{0, 8}, {16, 0}, {-4, -4}, {300, 300}, {0x10000, 0x10000}, {65536, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.countX << " x " << c.countY);
        // A new recorder for each case keeps the counts apart, so one error is expected every time
        // and not a running total.
        FontLogRecorder log;
        OldFont old;
        old.version = 3;
        old.gridFont = true;
        old.countX = c.countX;
        old.countY = c.countY;
        // A refused grid must leave the records that were stored alongside it in place, and this
        // one makes that visible.
        old.records.push_back(Record(3, 1.0f, 1.0f));
        Font* font = ReadOld(old);
        EXPECT_EQ(1u, font->GetState().m_CharacterRects.size()) << "only the stored record";
        EXPECT_EQ(1u, log.Count("character grid of")) << log.Text();
    }
    // The largest grid that is accepted.
    OldFont old;
    old.version = 3;
    old.gridFont = true;
    old.countX = 256;
    old.countY = 256;
    EXPECT_EQ(65536u, ReadOld(old)->GetState().m_CharacterRects.size());
}

TEST_F(FontAssetTest, TheCurrentFormRoundTripsAndAFractionalSizeIsTruncated)
{
    Font* font = NewStaticFont(16);
    FontState& state = font->GetState();
    font->SetName("Round");
    font->SetLineSpacing(18.5f);
    state.m_AsciiStartOffset = 32;
    state.m_Tracking = 1.25f;
    state.m_CharacterSpacing = 2;
    state.m_CharacterPadding = 3;
    state.m_ConvertCase = 1;
    CharacterInfo record;
    record.index = 33;
    record.uv = Rectf(0.1f, 0.2f, 0.3f, -0.4f);
    record.vert = Rectf(1, 2, 3, -4);
    record.advance = 5.0f;
    record.flipped = true;
    state.m_CharacterRects.push_back(record);
    // Entered with 86 before 84 and read back sorted by pair, so 84 comes first. The order within
    // a pair counts as well: 65 followed by 86 has a value, 86 followed by 65 has none.
    state.m_KerningValues = {{65, 86, -1.5f}, {65, 84, -1.0f}};
    state.m_PixelScale = 0.05f;
    state.m_FontData.push_back(7);
    state.m_Ascent = 12.0f;
    state.m_Descent = -4.0f;
    state.m_DefaultStyle = 2;
    state.m_FontNames.push_back(core::string("First"));
    state.m_FontNames.push_back(core::string("Second"));
    // The font lists itself as its fallback. Afterwards only the number of fallbacks is compared,
    // not which font the pointer leads to.
    state.m_FallbackFonts.push_back(PPtr<Font>(font->GetInstanceID()));
    state.m_FontRenderingMode = 2;
    state.m_UseLegacyBoundsCalculation = true;
    state.m_ShouldRoundAdvanceValue = false;

    Font* read = RoundTrip(*font);
    const FontState& r = read->GetState();
    EXPECT_STREQ("Round", read->GetName());
    EXPECT_FLOAT_EQ(18.5f, read->GetLineSpacing());
    EXPECT_EQ(16, read->GetFontSize());
    EXPECT_EQ(32, r.m_AsciiStartOffset);
    EXPECT_FLOAT_EQ(1.25f, r.m_Tracking);
    EXPECT_EQ(2, r.m_CharacterSpacing);
    EXPECT_EQ(3, r.m_CharacterPadding);
    EXPECT_EQ(1, r.m_ConvertCase);
    ASSERT_EQ(1u, r.m_CharacterRects.size());
    EXPECT_EQ(33, r.m_CharacterRects[0].index);
    EXPECT_EQ(record.uv, r.m_CharacterRects[0].uv);
    EXPECT_EQ(record.vert, r.m_CharacterRects[0].vert);
    EXPECT_FLOAT_EQ(5.0f, r.m_CharacterRects[0].advance);
    EXPECT_TRUE(r.m_CharacterRects[0].flipped);
    ASSERT_EQ(2u, r.m_KerningValues.size());
    EXPECT_EQ(84, r.m_KerningValues[0].second) << "kept in pair order";
    float kerning = 0.0f;
    EXPECT_TRUE(r.FindKerning(65, 86, kerning));
    EXPECT_FLOAT_EQ(-1.5f, kerning);
    EXPECT_FALSE(r.FindKerning(86, 65, kerning));
    EXPECT_FLOAT_EQ(0.05f, r.m_PixelScale);
    ASSERT_EQ(1u, r.m_FontData.size());
    EXPECT_EQ(7, r.m_FontData[0]);
    EXPECT_FLOAT_EQ(12.0f, r.m_Ascent);
    EXPECT_FLOAT_EQ(-4.0f, r.m_Descent);
    EXPECT_EQ(2u, r.m_DefaultStyle);
    ASSERT_EQ(2u, r.m_FontNames.size());
    EXPECT_STREQ("Second", r.m_FontNames[1].c_str());
    ASSERT_EQ(1u, r.m_FallbackFonts.size());
    EXPECT_EQ(2, r.m_FontRenderingMode);
    EXPECT_TRUE(r.m_UseLegacyBoundsCalculation);
    EXPECT_FALSE(r.m_ShouldRoundAdvanceValue);

    // A stored 12.9 reads as 12 and is written back as 12.0.
    OldFont old;
    old.fontSize = 12.9f;
    Font* fractional = ReadOld(old);
    EXPECT_EQ(12, fractional->GetFontSize());
    // An empty name takes up just its 4-byte length, which fixes the offsets of the fields after
    // it. Any other name would shift them.
    fractional->SetName("");
    const std::vector<uint8_t> bytes = Streamed(*fractional);
    // Name (length 0), line spacing, material pointer (file id 4 + path id 8), then the size.
    ASSERT_GE(bytes.size(), 24u);
    float stored = 0.0f;
    // The font keeps its size as an integer but stores it as a float, so these four bytes are read
    // as a float. Copying them avoids reading a byte buffer through a float pointer.
    std::memcpy(&stored, bytes.data() + 20, 4);
    EXPECT_EQ(12.0f, stored);
}

// A convert case of -2 makes the font dynamic. Its three records are still in memory when it is
// written, yet apart from that one field the stream must match, byte for byte, the stream of a
// font without records.
TEST_F(FontAssetTest, ADynamicFontWritesNoCharacterRecordsAndDropsStoredOnes)
{
    Font* font = NewStaticFont(16);
    const std::vector<uint8_t> empty = Streamed(*font);
    FontState& state = font->GetState();
    for (int i = 0; i < 3; ++i)
    {
        CharacterInfo record;
        record.index = 65 + i;
        state.m_CharacterRects.push_back(record);
    }
    EXPECT_EQ(empty.size() + 3 * 44, Streamed(*font).size()) << "44 bytes a static record";
    state.m_ConvertCase = -2;
    std::vector<uint8_t> dynamicBytes = Streamed(*font);
    // The offset assumes an empty name: 4 bytes for its length, 4 for line spacing, 12 for the
    // material, 4 for the size, 12 for the texture, and 4 each for start offset, tracking, spacing
    // and padding add up to 52. A field added before m_ConvertCase would move it.
    dynamicBytes.erase(dynamicBytes.begin() + 52, dynamicBytes.begin() + 56);  // differs only in m_ConvertCase
    std::vector<uint8_t> emptyBytes = empty;
    emptyBytes.erase(emptyBytes.begin() + 52, emptyBytes.begin() + 56);
    EXPECT_EQ(emptyBytes, dynamicBytes);

    // Stored records of a dynamic font are dropped on reading.
    OldFont old;
    old.convertCase = -2;
    old.records.push_back(Record(65, 1.0f, 1.0f));
    EXPECT_EQ(0u, ReadOld(old)->GetState().m_CharacterRects.size());
}

TEST_F(FontAssetTest, ConvertCaseMapsCodesToIndices)
{
    // The case is converted first and the offset is subtracted from the result: 'a' is 97, becomes
    // 'A' at 65, and 65 - 32 = 33. For the code 0x1E9 only 0xE9 = 233 counts, and as a signed byte
    // that is 233 - 256 = -23. With -2 the code keeps its high bits and only the offset comes off.
    const struct
    {
        int32_t convertCase, offset;
        uint32_t code;
        int32_t index;
    } cases[] = {
        {1, 32, 'a', 33},           // upper case, minus the offset
        {1, 0, 'Z', 'Z'},
        {2, 0, 'A', 'a'},           // lower case
        {2, 32, 'z', 'z' - 32},
        {1, 0, 0x1E9, -23},         // the low byte (0xE9) as a signed byte
        {0, 0, 'a', 'a'},           // no conversion
        {-2, 32, 0x4E2D, 0x4E2D - 32},
    };
    Font* font = NewStaticFont(16);
    FontState& state = font->GetState();
    for (const auto& c : cases)
    {
        state.m_ConvertCase = c.convertCase;
        state.m_AsciiStartOffset = c.offset;
        EXPECT_EQ(c.index, state.ApplyConvertCase(int32_t(c.code))) << c.convertCase << " " << c.code;
    }
}

TEST_F(FontAssetTest, TheCacheKeepsTheFirstOfEqualKeysAndAStaticFontOnlyAnswersItsOwnSize)
{
    Font* font = NewStaticFont(16);
    FontState& state = font->GetState();
    CharacterInfo first;
    first.index = 65;
    first.advance = 10.0f;
    // The copy has the same index, size, style and scale, so both records share one key and differ
    // only in advance. Three records therefore leave two cache entries.
    CharacterInfo second = first;
    second.advance = 20.0f;
    CharacterInfo unfixed;  // index -1: becomes its position; size 0: the font's size
    unfixed.advance = 3.0f;
    state.m_CharacterRects.push_back(first);
    state.m_CharacterRects.push_back(second);
    state.m_CharacterRects.push_back(unfixed);
    state.m_Tracking = 2.0f;
    font->AwakeAfterLoad(kDidLoadFromDisk);

    EXPECT_EQ(2u, state.characterCache.size());
    // A request for size 0 finds records of the font's own size, 16. The tracking of 2 doubles
    // each advance, so 10 reads as 20 and 3 as 6; had the second record won, this would read 40.
    EXPECT_FLOAT_EQ(20.0f, state.GetCharacterAdvance('A', 0, 0, nullptr, 1.0f)) << "the first record, times the tracking";
    EXPECT_EQ(2, state.m_CharacterRects[2].index);
    EXPECT_EQ(16, state.m_CharacterRects[2].size);
    EXPECT_FLOAT_EQ(6.0f, state.GetCharacterAdvance(2, 16, 0, nullptr, 1.0f));

    uint32_t flags = 0;
    EXPECT_FALSE(state.HasCharacterInTexture('A', 20, 0, &flags, 1.0f));
    EXPECT_EQ(1u, flags) << "another size: size 0, bit 0";
    // Cleared between the calls, so a bit left by the size request cannot be taken for one set by
    // the style request.
    flags = 0;
    Rectf vert(9, 9, 9, 9), uv(9, 9, 9, 9);
    bool flipped = true;
    state.GetCharacterRenderInfo('A', 16, 1, &flags, 1.0f, vert, uv, flipped);
    EXPECT_EQ(2u, flags) << "a style: style 0, bit 1";
    EXPECT_FLOAT_EQ(0.0f, state.GetCharacterAdvance('B', 16, 0, nullptr, 1.0f)) << "absent reads as zero";
    state.GetCharacterRenderInfo('B', 16, 0, nullptr, 1.0f, vert, uv, flipped);
    EXPECT_EQ(Rectf(), vert);
    EXPECT_EQ(Rectf(), uv);
    EXPECT_FALSE(flipped);
    EXPECT_TRUE(font->HasCharacter('A'));
    EXPECT_FALSE(font->HasCharacter('B'));
}

namespace
{
    // The character cache as it was built before: each record inserted at its place in the sorted
    // cache, unless its key is already there.
    std::vector<CharacterInfo> CacheByInsertion(std::vector<CharacterInfo> records, int32_t fontSize)
    {
        // Serves as the expected result for the small font. The records come in by value, so the
        // fix-ups below do not reach the caller's copy.
        std::vector<CharacterInfo> cache;
        for (size_t i = 0; i < records.size(); ++i)
        {
            CharacterInfo& record = records[i];
            // Index and size are parts of the key, so both must be fixed up before the search;
            // otherwise the record would be filed under -1 or 0.
            if (record.index == -1)
                record.index = int32_t(i);
            if (record.size == 0)
                record.size = fontSize;
            auto it = std::lower_bound(cache.begin(), cache.end(), record, CharacterInfoKeyLess());
            // The search gives the first entry that is not below the record. If the record is not
            // below that entry either, the keys are equal and the earlier record stays.
            if (it != cache.end() && !CharacterInfoKeyLess()(record, *it))
                continue;
            cache.insert(it, record);
        }
        return cache;
    }

    // Records with colliding keys in a scrambled order; each record's advance is its position, so
    // the record a key kept shows. `codes` distinct indices, some records left -1 (fixed up to
    // their position), some sizes 0 (the font's size).
    std::vector<CharacterInfo> ScrambledRecords(size_t count, uint32_t codes)
    {
        std::vector<CharacterInfo> records(count);
        // The fixed seed and unsigned arithmetic, which wraps at 2^32, give the same records on
        // every run. The lowest eight bits are shifted out because the low bits of such a
        // generator repeat after short periods.
        uint32_t state = 12345;
        auto next = [&state] { return state = state * 1664525u + 1013904223u, state >> 8; };
        for (size_t i = 0; i < count; ++i)
        {
            CharacterInfo& record = records[i];
            const uint32_t pick = next();
            record.index = pick % 17 == 0 ? -1 : int32_t(pick % codes);
            // As signed values these are negative, but none of them is -1, so the fix-up leaves
            // them as they are.
            if (pick % 29 == 0)
                record.index = int32_t(0x80000000u + pick % 3);  // above every positive index, read unsigned
            // Sizes 0 and 16 turn into the same key part once a font of size 16 fills in its own
            // size, so records that differ here can still collide in the cache.
            record.size = int32_t(next() % 3) * 8;  // 0, 8 or 16
            record.style = int32_t(next() % 4);
            record.scale = next() % 5 == 0 ? 2.0f : 1.0f;
            // A float holds whole numbers exactly up to 2^24, far above 40,000, so positions can
            // be compared without rounding.
            record.advance = float(i);
        }
        return records;
    }
}

TEST_F(FontAssetTest, TheCacheHoldsWhatInsertingEachRecordInTurnHeld)
{
    // A small font against the insertion the cache was built by, and a 40,000-character one
    // against the properties that insertion gives: sorted, one record per key, the first of each.
    for (const size_t count : {size_t(600), size_t(40000)})
    {
        Font* font = NewStaticFont(16);
        FontState& state = font->GetState();
        const std::vector<CharacterInfo> records = ScrambledRecords(count, count == 600 ? 90u : 30000u);
        state.m_CharacterRects.assign(records.data(), records.data() + records.size());
        font->AwakeAfterLoad(kDidLoadFromDisk);
        const std::vector<CharacterInfo>& cache = state.characterCache;
        ASSERT_FALSE(cache.empty());
        for (size_t i = 0; i < records.size(); ++i)
        {
            // `records` still holds the values from before awakening, so the expected ones can be
            // worked out from it. The check also shows that the font's stored records are fixed up
            // in place, not just the cached copies.
            ASSERT_EQ(records[i].index == -1 ? int32_t(i) : records[i].index, state.m_CharacterRects[i].index) << i;
            ASSERT_EQ(records[i].size == 0 ? 16 : records[i].size, state.m_CharacterRects[i].size) << i;
        }
        if (count == 600)
        {
            const std::vector<CharacterInfo> expected = CacheByInsertion(records, 16);
            ASSERT_EQ(expected.size(), cache.size());
            for (size_t i = 0; i < expected.size(); ++i)
            {
                EXPECT_EQ(expected[i].index, cache[i].index) << i;
                EXPECT_EQ(expected[i].size, cache[i].size) << i;
                EXPECT_EQ(expected[i].style, cache[i].style) << i;
                EXPECT_EQ(expected[i].scale, cache[i].scale) << i;
                EXPECT_EQ(expected[i].advance, cache[i].advance) << i << ": the first record of the key";
            }
            continue;
        }
        // Strict order between neighbours proves both properties at once: in a sorted cache equal
        // keys could only stand side by side, and there they would fail this test.
        for (size_t i = 1; i < cache.size(); ++i)
            ASSERT_TRUE(CharacterInfoKeyLess()(cache[i - 1], cache[i])) << "sorted, one record per key, at " << i;
        // Every record is in the cache or comes after the cached record of its key.
        for (size_t i = 0; i < records.size(); ++i)
        {
            // The fixed-up record is the one to search with, since the raw one may still have
            // index -1 or size 0 and miss its key. The advance is the record's position, so if the
            // cached one is never later than any record of its key, it is the first.
            const CharacterInfo& record = state.m_CharacterRects[i];
            auto it = std::lower_bound(cache.begin(), cache.end(), record, CharacterInfoKeyLess());
            ASSERT_TRUE(it != cache.end() && !CharacterInfoKeyLess()(record, *it)) << i;
            ASSERT_LE(it->advance, record.advance) << i;
        }
    }
}

namespace
{
    // A record that counts its copies and moves, and the comparisons made of it.
    struct CountedRecord
    {
        static inline size_t transfers = 0;
        static inline size_t comparisons = 0;
        uint32_t key = 0;
        uint32_t position = 0;
        // Not counted, so filling the input costs nothing. A copy or move, whether by construction
        // or by assignment, adds one.
        CountedRecord(uint32_t k, uint32_t p) : key(k), position(p) {}
        CountedRecord(const CountedRecord& o) : key(o.key), position(o.position) { ++transfers; }
        CountedRecord(CountedRecord&& o) noexcept : key(o.key), position(o.position) { ++transfers; }
        CountedRecord& operator=(const CountedRecord& o)
        {
            key = o.key, position = o.position, ++transfers;
            return *this;
        }
        CountedRecord& operator=(CountedRecord&& o) noexcept
        {
            key = o.key, position = o.position, ++transfers;
            return *this;
        }
    };
}

TEST(FontCharacterCache, SortingKeepsTheFirstOfEachKeyInLinearithmicWork)
{
    // 40,000 records over 30,000 keys in a scrambled order. Inserting them one at a time into a
    // sorted vector moves about n^2 / 4 = 4 x 10^8 records; sorting once stays within a small
    // multiple of n log2 n (about 6 x 10^5).
    const uint32_t n = 40000;
    std::vector<CountedRecord> records;
    records.reserve(n);
    uint32_t state = 99;
    for (uint32_t i = 0; i < n; ++i)
    {
        state = state * 1664525u + 1013904223u;
        records.emplace_back((state >> 8) % 30000u, i);
    }
    // Worked out before the call, because sorting rearranges and shortens `records` in place.
    // UINT32_MAX marks a key that no record drew, and such keys are left out of the expected count
    // below.
    std::vector<uint32_t> firstOfKey(30000, UINT32_MAX);
    for (const CountedRecord& record : records)
        firstOfKey[record.key] = std::min(firstOfKey[record.key], record.position);

    CountedRecord::transfers = CountedRecord::comparisons = 0;
    SortKeepingFirstOfEachKey(records, [](const CountedRecord& a, const CountedRecord& b) {
        ++CountedRecord::comparisons;
        return a.key < b.key;
    });
    // log2(40,000) is about 15.3, so the bound is near 2.4 million. That leaves room for several
    // passes of a sort, yet is more than a hundred times below what insertion one at a time would
    // move.
    const double bound = 4.0 * n * std::log2(double(n));
    EXPECT_LT(double(CountedRecord::transfers), bound);
    EXPECT_LT(double(CountedRecord::comparisons), bound);

    size_t keys = 0;
    for (uint32_t first : firstOfKey)
        keys += first != UINT32_MAX ? 1 : 0;
    ASSERT_EQ(keys, records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        if (i > 0)
            ASSERT_LT(records[i - 1].key, records[i].key) << i;
        // With the matching count and the strict order, this ties each key that occurs to exactly
        // one record, its earliest.
        ASSERT_EQ(firstOfKey[records[i].key], records[i].position) << "the first record of key " << records[i].key;
    }
}

namespace
{
    // A character record that counts its copies and moves, and the comparisons made of it.
    struct CountedCharacterInfo : CharacterInfo
    {
        static inline size_t transfers = 0;
        static inline size_t comparisons = 0;
        // Wrapping a plain record is not counted, so the input can be filled without touching the
        // totals. From then on each copy or move adds one, including those made when a vector
        // grows.
        explicit CountedCharacterInfo(const CharacterInfo& record) : CharacterInfo(record) {}
        CountedCharacterInfo(const CountedCharacterInfo& o) : CharacterInfo(o) { ++transfers; }
        CountedCharacterInfo(CountedCharacterInfo&& o) noexcept : CharacterInfo(o) { ++transfers; }
        CountedCharacterInfo& operator=(const CountedCharacterInfo& o)
        {
            CharacterInfo::operator=(o);
            ++transfers;
            return *this;
        }
        CountedCharacterInfo& operator=(CountedCharacterInfo&& o) noexcept
        {
            CharacterInfo::operator=(o);
            ++transfers;
            return *this;
        }
    };
}

TEST_F(FontAssetTest, TheCharacterCacheOfALargeFontIsBuiltInLinearithmicWork)
{
    // 40,000 records over 30,000 codes in a scrambled order, built by the font's own cache builder
    // on records that count their copies, moves and comparisons. Inserting each record in turn into
    // the sorted cache moves about n^2 / 4 = 4 x 10^8 of them; building it in n log n work stays
    // within a small multiple of n log2 n (about 6 x 10^5).
    const size_t n = 40000;
    const std::vector<CharacterInfo> plain = ScrambledRecords(n, 30000u);
    std::vector<CountedCharacterInfo> records;
    records.reserve(n);
    for (const CharacterInfo& record : plain)
        records.emplace_back(record);
    std::vector<CountedCharacterInfo> cache;
    CountedCharacterInfo::transfers = CountedCharacterInfo::comparisons = 0;
    // The comparison takes references to the base type, which bind to counted records without
    // copying them, so comparing adds nothing to the transfers. The size 16 must equal that of the
    // font created below, or size 0 would be fixed up differently and the two caches would not
    // match.
    BuildCharacterCache(records, 16, cache, [](const CharacterInfo& a, const CharacterInfo& b) {
        ++CountedCharacterInfo::comparisons;
        return CharacterInfoKeyLess()(a, b);
    });
    const double bound = 4.0 * double(n) * std::log2(double(n));
    EXPECT_LT(double(CountedCharacterInfo::transfers), bound) << "records copied or moved";
    EXPECT_LT(double(CountedCharacterInfo::comparisons), bound) << "records compared";

    // The font's cache is the one this builds.
    Font* font = NewStaticFont(16);
    FontState& state = font->GetState();
    state.m_CharacterRects.assign(plain.data(), plain.data() + plain.size());
    font->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_EQ(cache.size(), state.characterCache.size());
    for (size_t i = 0; i < cache.size(); ++i)
    {
        const CharacterInfo& built = cache[i];
        const CharacterInfo& held = state.characterCache[i];
        // The advance is the record's position in the input, so equal advances show that both
        // caches kept the same record for a key, not merely records with equal keys.
        ASSERT_TRUE(built.index == held.index && built.size == held.size && built.style == held.style && built.scale == held.scale &&
                    built.advance == held.advance)
            << i;
    }
}

TEST_F(FontAssetTest, ADynamicFontHasEveryPrintableCharacterAndNamesArialWhenItHasNoNames)
{
    // Must exist before the font is made, since the message is expected as soon as NewDynamicFont
    // has returned.
    FontLogRecorder log;
    Font* font = NewDynamicFont("", 16);
    EXPECT_EQ(1u, log.Count("Font does not contain font names!"));
    ASSERT_EQ(1u, font->GetState().m_FontNames.size());
    EXPECT_STREQ("Arial", font->GetState().m_FontNames[0].c_str());
    // The checks sit on both sides of a boundary: space is 32 and counts as present, while 31 and
    // tab, which is 9, do not. A true answer from a dynamic font is thus no promise that a glyph
    // exists for the code.
    EXPECT_TRUE(font->HasCharacter(0x10FFFD)) << "without looking";
    EXPECT_TRUE(font->HasCharacter(' '));
    EXPECT_FALSE(font->HasCharacter('\t'));
    EXPECT_FALSE(font->HasCharacter(31));
}
