// The font engine on the DejaVu files: faces from embedded font data and from the system font
// catalogue (a double answering the DejaVu files), style-suffixed names, remembered lookups and
// aliases, rendering modes, synthetic bold, sizes and scales, and a damaged font file.
#include <set>
#include <string>
#include <vector>

#include "Modules/TextRendering/FontEngine.h"
#include "Modules/TextRendering/Tests/FontTestSupport.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/Assets/BuiltinResourceManager.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Testing/Harness/Objects/NullPersistence.h"

using namespace TextRendering;

namespace
{
    struct Glyph
    {
        bool found = false;
        int32_t width = -1, rows = -1, pitch = -1;
        Rectf vert{-1, -1, -1, -1};
        float advance = -1.0f;
        std::vector<uint8_t> pixels;
    };

    Glyph Rasterize(Font& font, uint32_t code, int32_t size, float scale = 1.0f, uint32_t style = 0)
    {
        Glyph glyph;
        const uint8_t* bits = RasterizeGlyph(font.GetState(), glyph.width, glyph.rows, glyph.pitch, glyph.vert, glyph.advance, code, size, scale, style);
        glyph.found = bits != nullptr;
        if (bits != nullptr)
            for (int32_t y = 0; y < glyph.rows; ++y)
                glyph.pixels.insert(glyph.pixels.end(), bits + size_t(y) * size_t(glyph.pitch), bits + size_t(y) * size_t(glyph.pitch) + size_t(glyph.width));
        return glyph;
    }

    bool Has(const std::vector<SystemFontDouble::Query>& queries, const std::string& family, bool bold, bool italic)
    {
        for (const auto& query : queries)
            if (query.family == family && query.bold == bold && query.italic == italic)
                return true;
        return false;
    }

    // The default-resources file holding only the font "Arial.ttf" (local id 10102).
    class DefaultFontPersistence : public NullPersistence
    {
    public:
        int32_t GetInstanceIDFromPathAndLocalID(const char*, int64_t localID) override { return localID == 10102 ? fontID : 0; }
        int32_t fontID = 0;
    };

    class FontEngineTest : public FontTest
    {
    protected:
        // The system lookups are remembered for the engine's run: each test starts a fresh run.
        void SetUp() override
        {
            CleanupFontEngine();
            InitializeFontEngine();
            FontTest::SetUp();
        }
    };
}

TEST_F(FontEngineTest, TheFallbackFamiliesAreNineCommonOnesTheSystemLanguagesNamesAndLastResort)
{
    // The shell's names for a Korean system: its Korean face first.
    static const char* const korean[] = {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", ".LastResort", nullptr};
    TextRenderingServices services = GetTextRenderingServices();
    services.getLanguageStringTable = [] { return static_cast<const char* const*>(korean); };
    InstallTextRenderingServices(services);
    // The font engine's start empties the list; the first request after it fills it.
    InitializeFontEngine();
    const std::vector<std::string> expected = {"Arial", "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim",
                                               "Malgun Gothic", "MS Gothic", "Nirmala UI", "Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN",
                                               "Heiti TC", "Heiti SC", ".LastResort", "LastResort"};
    auto names = [] {
        std::vector<std::string> list;
        for (const core::string& name : GetFallbackFontNames())
            list.emplace_back(name.c_str());
        return list;
    };
    EXPECT_EQ(expected, names());
    services.getLanguageStringTable = nullptr;
    InstallTextRenderingServices(services);
    EXPECT_EQ(expected, names()) << "filled once";

    // Without the shell's names (the state of the other tests).
    InitializeFontEngine();
    std::vector<std::string> plain(expected.begin(), expected.begin() + 9);
    plain.emplace_back("LastResort");
    EXPECT_EQ(plain, names());
}

TEST_F(FontEngineTest, ABoldOnlyFileAnswersTheBoldAndTheRegularStyle)
{
    Font* font = NewDynamicFont(DejaVuSansBoldPath(), 16);
    FontState& state = font->GetState();
    ASSERT_GE(state.m_FontNames.size(), 1u);
    EXPECT_STREQ("DejaVu Sans", state.m_FontNames[0].c_str()) << "the face's family goes first";
    EXPECT_EQ(2u, state.faceMap.size());
    FT_FaceRec_* regular = FindFaceForCharacter(state.faceMap, state.m_FontNames, state.m_FallbackFonts, 0, 'A');
    FT_FaceRec_* bold = FindFaceForCharacter(state.faceMap, state.m_FontNames, state.m_FallbackFonts, 1, 'A');
    ASSERT_NE(nullptr, regular);
    ASSERT_NE(nullptr, bold);
    const FontFaceKey regularKey{"DejaVu Sans", 0}, boldKey{"DejaVu Sans", 1};
    EXPECT_EQ(regular, state.faceMap[regularKey]) << "a second face of the bold file";
    EXPECT_EQ(bold, state.faceMap[boldKey]);
    EXPECT_TRUE(SystemFontDouble::Queries().empty()) << "the embedded file answered both";
    EXPECT_GT(state.m_Ascent, 0.0f) << "measured from the face";
    EXPECT_GT(font->GetLineSpacing(), state.m_Ascent);
}

TEST_F(FontEngineTest, AStyleSuffixedNameIsRetriedAsTheFamilyInThatStyle)
{
    Font* font = NewDynamicFont("", 16, {"DejaVu Sans Bold Italic"});
    FontState& state = font->GetState();
    FT_FaceRec_* face = FindFaceForCharacter(state.faceMap, state.m_FontNames, state.m_FallbackFonts, 0, 'A');
    ASSERT_NE(nullptr, face);
    const auto& queries = SystemFontDouble::Queries();
    EXPECT_TRUE(Has(queries, "DejaVu Sans Bold Italic", false, false));
    EXPECT_TRUE(Has(queries, "DejaVu Sans", true, true)) << "the family alone at style 3";
    const FontFaceKey styled{"DejaVu Sans", 3}, plain{"DejaVu Sans", 0};
    EXPECT_TRUE(state.faceMap.count(styled) != 0 || state.faceMap.count(plain) != 0);
}

TEST_F(FontEngineTest, SystemLookupsAreRememberedWithTheirAliasesAndNegativeAnswers)
{
    Font* font = NewDynamicFont("", 16, {"Nowhere Sans"});
    FontState& state = font->GetState();
    for (int i = 0; i < 3; ++i)
        (void)FindFaceForCharacter(state.faceMap, state.m_FontNames, state.m_FallbackFonts, 0, 'A');
    EXPECT_EQ(1u, SystemFontDouble::CountQueries("Nowhere Sans")) << "an unknown family is asked once";
    FontFileLocation location;
    ASSERT_TRUE(FindSystemFontEntry(FontFaceKey{"Nowhere Sans", 0}, location));
    EXPECT_TRUE(location.path.empty());

    // "DejaVu Alias" is answered with the regular DejaVu file, of the family "DejaVu Sans": once
    // that family is known, the alias shares its entry.
    FT_FaceRec_* regular = LoadSystemFontFace(state.faceMap, FontFaceKey{"DejaVu Sans", 0});
    ASSERT_NE(nullptr, regular);
    EXPECT_TRUE(IsSystemFontFileScanned(core::string(DejaVuSansPath().c_str())));
    FT_FaceRec_* alias = LoadSystemFontFace(state.faceMap, FontFaceKey{"DejaVu Alias", 0});
    ASSERT_NE(nullptr, alias);
    ASSERT_TRUE(FindSystemFontEntry(FontFaceKey{"DejaVu Alias", 0}, location));
    EXPECT_STREQ(DejaVuSansPath().c_str(), location.path.c_str());
    EXPECT_EQ(0, location.faceIndex);

    // Answered with a family the scanned file does not have: both keys become negative answers,
    // and the family is not asked again.
    EXPECT_EQ(nullptr, LoadSystemFontFace(state.faceMap, FontFaceKey{"Ghost Alias", 0}));
    ASSERT_TRUE(FindSystemFontEntry(FontFaceKey{"Ghost Alias", 0}, location));
    EXPECT_TRUE(location.path.empty());
    ASSERT_TRUE(FindSystemFontEntry(FontFaceKey{"Ghost Sans", 0}, location));
    EXPECT_TRUE(location.path.empty());
    EXPECT_EQ(nullptr, LoadSystemFontFace(state.faceMap, FontFaceKey{"Ghost Alias", 0}));
    EXPECT_EQ(1u, SystemFontDouble::CountQueries("Ghost Alias"));

    // Registration keeps a usable entry and fills an unusable one.
    RegisterSystemFontFace(FontFaceKey{"Registered", 0}, FontFileLocation{"a.ttf", -1});
    RegisterSystemFontFace(FontFaceKey{"Registered", 0}, FontFileLocation{"b.ttf", 1});
    RegisterSystemFontFace(FontFaceKey{"Registered", 0}, FontFileLocation{"c.ttf", 2});
    ASSERT_TRUE(FindSystemFontEntry(FontFaceKey{"Registered", 0}, location));
    EXPECT_STREQ("b.ttf", location.path.c_str());
}

TEST_F(FontEngineTest, ANameWithoutASystemFontIsLookedUpOnceInTheFontsLife)
{
    // A font storing as many names as the damaged one found by fuzzing, none of them a face the
    // system has. The system catalogue is consulted once for each name and style; after that a
    // glyph no face has costs one pass over the font's own names and no lookup at all.
    const size_t kNames = 65548;
    std::vector<std::string> names;
    names.reserve(kNames);
    for (size_t i = 0; i < kNames; ++i)
        names.push_back("Missing Face " + std::to_string(i));
    const uint64_t before = CountSystemFontLookups();
    Font* font = NewDynamicFont("", 16, names);
    auto askedForNames = [] {
        size_t count = 0;
        for (const auto& query : SystemFontDouble::Queries())
            count += query.family.rfind("Missing Face ", 0) == 0 ? 1 : 0;
        return count;
    };
    EXPECT_EQ(kNames, askedForNames()) << "measuring the metrics asks for each name once";
    const uint64_t fallbackNames = GetFallbackFontNames().size();
    EXPECT_LE(CountSystemFontLookups() - before, kNames + fallbackNames);

    // Regular and bold glyphs no face has: the bold style looks each name up in bold once, the
    // regular one is known already.
    const uint64_t measured = CountSystemFontLookups();
    for (uint32_t code : {uint32_t('A'), uint32_t('b'), uint32_t(0x4E2D)})
        for (uint32_t style : {0u, 1u})
            (void)Rasterize(*font, code, 16, 1.0f, style);
    EXPECT_LE(CountSystemFontLookups() - measured, kNames + 2 * fallbackNames) << "each name in bold once, not once a glyph";
    EXPECT_EQ(2 * kNames, askedForNames());

    const uint64_t known = CountSystemFontLookups();
    for (uint32_t code : {uint32_t('A'), uint32_t('z'), uint32_t(0x4E2D), uint32_t(0x10FFFD)})
        for (uint32_t style : {0u, 1u})
            (void)Rasterize(*font, code, 16, 1.0f, style);
    EXPECT_EQ(0u, CountSystemFontLookups() - known) << "names known to have no face are not looked up again";
    EXPECT_EQ(2 * kNames, askedForNames());
}

TEST_F(FontEngineTest, AFontOfManyFacelessNamesTriesThemOnceAStyleNotOnceAGlyph)
{
    // The font found by fuzzing: its embedded file and 65,548 names no face has. Glyphs its file
    // has and glyphs no face has, in every style, try each name about once a style (again only after
    // a face opened somewhere), not once a glyph; and each glyph gets the face the walk over every
    // name gives.
    const size_t kNames = 65548;
    std::vector<std::string> names;
    names.reserve(kNames);
    for (size_t i = 0; i < kNames; ++i)
        names.push_back("Missing Face " + std::to_string(i) + (i % 5 == 0 ? " Bold" : i % 7 == 0 ? " Italic" : ""));
    Font* font = NewDynamicFont(DejaVuSansPath(), 16, names);
    FontState& state = font->GetState();
    ASSERT_EQ(kNames + 1, state.m_FontNames.size()) << "the file's family first";
    std::vector<uint32_t> codes;
    for (uint32_t code = 'A'; code <= 'Z'; ++code)
        codes.push_back(code);
    for (uint32_t code = 0x4E00; code < 0x4E40; ++code)  // none of the DejaVu files has these
        codes.push_back(code);
    const uint64_t before = CountFontNamesTried();
    size_t glyphs = 0, found = 0;
    for (uint32_t style = 0; style < 4; ++style)
        for (uint32_t code : codes)
        {
            found += Rasterize(*font, code, 16, 1.0f, style).found ? 1 : 0;
            ++glyphs;
        }
    EXPECT_EQ(4 * 26u, found);
    const uint64_t tried = CountFontNamesTried() - before;
    EXPECT_LE(tried, 3 * 4 * kNames) << glyphs << " glyphs, " << kNames << " names";

    for (uint32_t style = 0; style < 4; ++style)
        for (uint32_t code : {uint32_t('Q'), uint32_t(0x4E2D)})
            EXPECT_EQ(FindFaceForCharacter(state.faceMap, state.m_FontNames, state.m_FallbackFonts, int32_t(style), code),
                      FindFaceForCharacter(state, int32_t(style), code))
                << "style " << style << ", code " << code;
}

TEST_F(FontEngineTest, TheSearchThatSkipsFacelessNamesGivesTheFaceOfTheWalk)
{
    // Names with and without faces, style-suffixed ones among them, asked for glyphs the faces have
    // and glyphs none has, in every style and in both orders: the search that remembers which names
    // have no face gives the face the walk over every name gives, also once faces opened between.
    const std::vector<std::string> names = {"Missing One", "DejaVu Sans Bold", "Missing Two Italic", "Ghost Alias", "DejaVu Alias", "DejaVu Sans"};
    for (bool walkFirst : {false, true})
    {
        SCOPED_TRACE(walkFirst ? "the walk first" : "the search first");
        Font* font = NewDynamicFont("", 16, names);
        FontState& state = font->GetState();
        for (uint32_t code : {uint32_t(0x4E2D), uint32_t('A'), uint32_t(0xE9), uint32_t(0x10FFFD), uint32_t('z')})
            for (int32_t style : {1, 0, 3, 2, 1})
            {
                FT_FaceRec_* walked = nullptr;
                FT_FaceRec_* searched = nullptr;
                if (walkFirst)
                    walked = FindFaceForCharacter(state.faceMap, state.m_FontNames, state.m_FallbackFonts, style, code);
                searched = FindFaceForCharacter(state, style, code);
                if (!walkFirst)
                    walked = FindFaceForCharacter(state.faceMap, state.m_FontNames, state.m_FallbackFonts, style, code);
                EXPECT_EQ(walked, searched) << "style " << style << ", code " << code;
                EXPECT_EQ(code == 'A' || code == 'z' || code == 0xE9, searched != nullptr) << "style " << style << ", code " << code;
            }
    }
}

TEST_F(FontEngineTest, AMissingGlyphAnswersNoneAndLeavesTheOutputs)
{
    Font* font = NewDynamicFont(DejaVuSansPath(), 16);
    const Glyph missing = Rasterize(*font, 0x10FFFD, 16);
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(-1, missing.width);
    EXPECT_EQ(-1, missing.rows);
    EXPECT_FLOAT_EQ(-1.0f, missing.advance);
    EXPECT_EQ(Rectf(-1, -1, -1, -1), missing.vert);
    // A blank glyph has no pixels but its advance.
    const Glyph space = Rasterize(*font, ' ', 16);
    EXPECT_FALSE(space.found);
    EXPECT_GT(space.advance, 0.0f);
}

TEST_F(FontEngineTest, RenderingModesGiveTheirCoverage)
{
    Font* font = NewDynamicFont(DejaVuSansPath(), 32);
    FontState& state = font->GetState();
    const Glyph smooth = Rasterize(*font, 'g', 32);
    ASSERT_TRUE(smooth.found);
    std::set<uint8_t> levels(smooth.pixels.begin(), smooth.pixels.end());
    EXPECT_GT(levels.size(), 2u) << "grey levels";

    state.m_FontRenderingMode = 2;
    const Glyph mono = Rasterize(*font, 'g', 32);
    ASSERT_TRUE(mono.found);
    levels = std::set<uint8_t>(mono.pixels.begin(), mono.pixels.end());
    EXPECT_EQ((std::set<uint8_t>{0, 255}), levels);

    state.m_FontRenderingMode = 7;
    FontLogRecorder log;
    const Glyph unknown = Rasterize(*font, 'g', 32);
    EXPECT_EQ(1u, log.Count("Unknown font rendering mode."));
    EXPECT_EQ(smooth.pixels, unknown.pixels) << "unhinted, as mode 0";
}

TEST_F(FontEngineTest, SyntheticBoldWidensOnlyARegularFace)
{
    Font* regular = NewDynamicFont(DejaVuSansPath(), 64);
    const Glyph plain = Rasterize(*regular, 'H', 64);
    const Glyph widened = Rasterize(*regular, 'H', 64, 1.0f, 1);
    ASSERT_TRUE(plain.found && widened.found);
    EXPECT_NEAR(1.25, double(widened.width) / double(plain.width), 0.06);
    EXPECT_EQ(plain.rows, widened.rows);

    Font* bold = NewDynamicFont(DejaVuSansBoldPath(), 64);
    const Glyph boldPlain = Rasterize(*bold, 'H', 64);
    const Glyph boldAgain = Rasterize(*bold, 'H', 64, 1.0f, 1);
    EXPECT_EQ(boldPlain.width, boldAgain.width);
    EXPECT_EQ(boldPlain.pixels, boldAgain.pixels);
}

TEST_F(FontEngineTest, SizeZeroIsTheFontSizeAndAScaleDoublesPixelsButNotMetrics)
{
    Font* font = NewDynamicFont(DejaVuSansPath(), 24);
    const Glyph atSize = Rasterize(*font, 'W', 24);
    const Glyph atZero = Rasterize(*font, 'W', 0);
    EXPECT_EQ(atSize.pixels, atZero.pixels);
    EXPECT_EQ(atSize.advance, atZero.advance);

    const Glyph doubled = Rasterize(*font, 'W', 24, 2.0f);
    EXPECT_NEAR(2.0 * atSize.width, doubled.width, 2.0);
    EXPECT_NEAR(2.0 * atSize.rows, doubled.rows, 2.0);
    EXPECT_NEAR(atSize.vert.width, doubled.vert.width, 1.0f);
    EXPECT_NEAR(atSize.vert.height, doubled.vert.height, 1.0f);
    EXPECT_NEAR(atSize.advance, doubled.advance, 0.5f);
}

TEST_F(FontEngineTest, ADamagedFileIsReportedAndTakesTheDefaultFontsMetrics)
{
    Font* defaultFont = NewDynamicFont(DejaVuSansPath(), 16);
    DefaultFontPersistence persistence;
    persistence.fontID = defaultFont->GetInstanceID();
    const ObjectServices saved = GetObjectServices();
    ObjectServices objects = saved;
    UsePersistenceDouble(objects, &persistence);
    InstallObjectServices(objects);
    GetBuiltinResourceManager().InitializeResources();
    EXPECT_EQ(defaultFont, GetDefaultFont());

    std::vector<uint8_t> damaged = ReadFileBytes(DejaVuSansPath());
    ASSERT_GT(damaged.size(), 1024u);
    for (size_t i = 0; i < 256; ++i)
        damaged[i] = uint8_t(0xA5 ^ i);  // the table directory
    Texture2D* texture = NewTexture();
    Font* font = CreateObjectOfType<Font>();
    font->Reset();
    m_Objects.push_back(font);
    font->GetState().m_ConvertCase = -2;
    font->SetFontSize(16);
    font->SetTexture(PPtr<Texture>(texture->GetInstanceID()));
    font->GetState().m_FontData.assign(damaged.data(), damaged.data() + damaged.size());
    {
        FontLogRecorder log;
        font->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        EXPECT_EQ(1u, log.Count("Failed to load font from memory"));
    }
    // No face opened: the map holds only the names the font now knows to have none.
    for (const auto& entry : font->GetState().faceMap)
        EXPECT_EQ(nullptr, entry.second) << entry.first.name.c_str();
    EXPECT_FLOAT_EQ(defaultFont->GetState().m_Ascent, font->GetState().m_Ascent);
    EXPECT_FLOAT_EQ(defaultFont->GetLineSpacing(), font->GetLineSpacing());
    // Its glyphs come from the default font.
    EXPECT_TRUE(Rasterize(*font, 'A', 16).found);

    InstallObjectServices(saved);
    GetBuiltinResourceManager().InitializeResources();
}

TEST_F(FontEngineTest, FaceInformationOfAFile)
{
    FontFaceInformation info;
    ASSERT_TRUE(FontFaceInfo(core::string(DejaVuSansBoldPath().c_str()), 0, info));
    EXPECT_STREQ("DejaVu Sans", info.familyName.c_str());
    EXPECT_STREQ("Bold", info.styleName.c_str());
    EXPECT_EQ(2, info.styleFlags & 3) << "bold, not italic";
    EXPECT_EQ(1, info.faceCount);
    EXPECT_FALSE(FontFaceInfo(core::string("/nonexistent/font.ttf"), 0, info));
    EXPECT_FALSE(FontFaceInfo(core::string(DejaVuSansPath().c_str()), 3, info));
}
