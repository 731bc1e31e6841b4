// Text layout: a 1,000-character paragraph laid out with wrapping at 400 pixels by the text
// generator (preparation, layout and bounds, in DejaVu Sans at 16 pixels, every character already
// in the font's table with FreeType's advances and kerning pairs), against FreeType's own loop over
// the same text: per character the glyph index, the kerning with the previous glyph, the glyph's
// advance (FT_Get_Advance, unhinted: the face's metrics table) and the same line breaks. The ratio of the best rates is printed; the
// generator is expected within 3 times FreeType's loop.
// The character cache of a static font of 40,000 characters rebuilt as at every load, against one
// std::sort of the same records: the rebuild is expected within 3 times the sort.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>
#include <cmath>
#include <cstdio>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // Two separate comparisons share one process: paragraph layout against a FreeType loop, and a
    // character cache rebuild against a sort. main sets up the object environment, then the
    // paragraph and the small font, then the large font, and only then runs the benchmarks, which
    // use these globals without testing them. BuildFont leaves the FreeType face open because the
    // advance loop measures with the same face the font's records came from. Each benchmark counts
    // one whole pass as an item, so 1e6 divided by a rate is the microseconds of a pass.
    const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    constexpr int kPixelSize = 16;
    constexpr float kWrapWidth = 400.0f;
    constexpr int kCharacters = 1000;

    FT_Library s_Library = nullptr;
    FT_Face s_Face = nullptr;
    TextRendering::Font* s_Font = nullptr;
    std::string s_Paragraph;

    class TextBenchmarkEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        // Runs ahead of the engine classes' setup, so the font class is in place before main
        // creates its Font objects.
        void BeforeEngineClasses() override { ProvideFontClassImplementation(); }
    };

    std::string MakeParagraph()
    {
        static const char* const words[] = {"The", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog,", "while", "AVAST", "Wave",
                                            "typography", "kerning", "To", "Yes.", "layout", "of", "text", "flows"};
        std::string text;
        for (int i = 0; (int)text.size() < kCharacters; ++i)
        {
            if (!text.empty())
                text += ' ';
            // 7 and 20 share no factor, so all twenty words come up before one repeats: "The lazy
            // To quick" and so on.
            text += words[(i * 7) % 20];
        }
        // The loop stops at or past the limit, so the last word may be cut to make the length
        // exact.
        text.resize(kCharacters);
        return text;
    }

    // A static font at 16 pixels whose characters are FreeType's glyph metrics of the face.
    bool BuildFont()
    {
        if (FT_Init_FreeType(&s_Library) != 0 || FT_New_Face(s_Library, kFontPath, 0, &s_Face) != 0)
            return false;
        // A width of 0 makes FreeType use the height for both.
        if (FT_Set_Pixel_Sizes(s_Face, 0, kPixelSize) != 0)
            return false;
        s_Font = CreateObjectOfType<TextRendering::Font>();
        s_Font->Reset();
        s_Font->SetFontSize(kPixelSize);
        // FreeType's scaled metrics are 26.6 fixed point, 64 units to a pixel: a height of 1216 is
        // 19 pixels.
        s_Font->SetLineSpacing((float)s_Face->size->metrics.height / 64.0f);
        TextRendering::FontState& state = s_Font->GetState();
        state.m_Ascent = (float)s_Face->size->metrics.ascender / 64.0f;
        state.m_Descent = (float)s_Face->size->metrics.descender / 64.0f;
        // Printable ASCII, 95 characters, which covers every character MakeParagraph can produce.
        for (uint32_t code = 32; code < 127; ++code)
        {
            if (FT_Load_Char(s_Face, code, FT_LOAD_DEFAULT) != 0)
                return false;
            const FT_Glyph_Metrics& m = s_Face->glyph->metrics;
            TextRendering::CharacterInfo info;
            info.index = (int32_t)code;
            info.size = kPixelSize;
            // The rectangle starts at the glyph's top and has a negative height, so it reaches
            // downwards: a bearing and a height of 768 give y = 12 and height -12, ending on the
            // baseline.
            info.vert = Rectf((float)m.horiBearingX / 64.0f, (float)m.horiBearingY / 64.0f, (float)m.width / 64.0f, -(float)m.height / 64.0f);
            // A cell of a 16 x 8 grid picked by the code: 'A' (65) is column 1, row 4, so its
            // corner is (0.0625, 0.5).
            info.uv = Rectf((float)(code % 16) / 16.0f, (float)(code / 16) / 8.0f, 1.0f / 16.0f, 1.0f / 8.0f);
            // Rounded to the nearest whole pixel: 700 units are 10.94 pixels and become 11.
            info.advance = std::floor((float)s_Face->glyph->advance.x / 64.0f + 0.5f);
            state.m_CharacterRects.push_back(info);
        }
        // The cache is built from m_CharacterRects, so this has to follow the last push_back.
        state.RebuildCharacterCache();
        if (FT_HAS_KERNING(s_Face))
        {
            // Tries all 95 x 95 ordered pairs and stores only those with a horizontal adjustment,
            // converted from 26.6 to pixels.
            for (uint16_t first = 32; first < 127; ++first)
            {
                for (uint16_t second = 32; second < 127; ++second)
                {
                    FT_Vector delta;
                    if (FT_Get_Kerning(s_Face, FT_Get_Char_Index(s_Face, first), FT_Get_Char_Index(s_Face, second), FT_KERNING_DEFAULT, &delta) == 0 &&
                        delta.x != 0)
                        state.m_KerningValues.push_back(TextRendering::KerningValue{first, second, (float)delta.x / 64.0f});
                }
            }
        }
        return true;
    }

    void BM_TextGeneratorLayout(benchmark::State& state)
    {
        const UTF16String text(s_Paragraph.c_str());
        dynamic_array<UIVertex> output(kMemDynamicArray);
        // Four vertices for each character and four more, 4,004 here, sized once so that this
        // allocation stays out of the timing.
        output.resize_initialized((size_t)text.length * 4 + 4, UIVertex());
        int lines = 0;
        for (auto _ : state)
        {
            // A new state is made for each pass, so its construction is timed too. The height is
            // close to the largest float, which leaves the width as the only practical limit.
            TextGenerationState layout(text, s_Font->GetState(), ColorRGBA32(255, 255, 255, 255), 0, Vector2f(kWrapWidth, 3.4e38f), false, 0,
                                       1.0f, 1.0f, 1.0f, 1.0f, 0, 4, true, false, false, output);
            (void)layout.Prepare();
            uint32_t error = 0;
            (void)layout.Layout(error);
            benchmark::DoNotOptimize(layout.GetBounds());
            lines = (int)layout.GetLines().size();
        }
        // Both layout benchmarks report their line count, so a difference in wrapping shows beside
        // the times.
        state.counters["lines"] = lines;
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_TextGeneratorLayout)->Repetitions(9);

    void BM_FreeTypeAdvanceLoop(benchmark::State& state)
    {
        const bool kerning = FT_HAS_KERNING(s_Face);
        int lines = 0;
        for (auto _ : state)
        {
            FT_Pos pen = 0;
            FT_Pos penAtBreak = 0;
            FT_UInt previous = 0;
            lines = 1;
            for (char c : s_Paragraph)
            {
                // Going through unsigned char keeps a negative char from turning into a huge
                // character code.
                const FT_UInt glyph = FT_Get_Char_Index(s_Face, (FT_ULong)(unsigned char)c);
                // Glyph 0 is FreeType's missing glyph and also stands for "no previous glyph" at
                // the start of the text.
                if (kerning && previous != 0 && glyph != 0)
                {
                    FT_Vector delta;
                    if (FT_Get_Kerning(s_Face, previous, glyph, FT_KERNING_DEFAULT, &delta) == 0)
                        pen += delta.x;
                }
                FT_Fixed advance = 0;
                if (FT_Get_Advance(s_Face, glyph, FT_LOAD_NO_HINTING, &advance) != 0)
                    continue;
                // Taken before the space's own advance is added, so it marks the end of the word
                // before the space.
                if (c == ' ')
                    penAtBreak = pen;
                // For example, 10.5 pixels are 688128 in 16.16 and 672 in 26.6.
                pen += advance >> 10;  // 16.16 to 26.6
                // The limit is 400 x 64 = 25600 units. A space never starts a new line, and
                // without a break point on the line a long word runs on past the limit.
                if (c != ' ' && pen > (FT_Pos)(kWrapWidth * 64.0f) && penAtBreak > 0)
                {
                    // What follows the break moves to the new line: a pen at 26000 with the break
                    // at 24000 continues from 2000.
                    pen -= penAtBreak;
                    penAtBreak = 0;
                    ++lines;
                }
                previous = glyph;
            }
            benchmark::DoNotOptimize(pen);
        }
        state.counters["lines"] = lines;
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_FreeTypeAdvanceLoop)->Repetitions(9);

    constexpr uint32_t kCacheCharacters = 40000;
    TextRendering::Font* s_LargeFont = nullptr;

    // 40,000 records of scrambled codes (some repeated, some sizes and styles apart), as a large
    // font's table holds them.
    std::vector<TextRendering::CharacterInfo> LargeFontRecords()
    {
        std::vector<TextRendering::CharacterInfo> records(kCacheCharacters);
        // The fixed seed makes every call return the same records, so the large font and the sort
        // work on equal data.
        uint32_t seed = 7;
        for (TextRendering::CharacterInfo& record : records)
        {
            // Unsigned arithmetic wraps at 32 bits, as this generator needs. The first step gives
            // 1025555898, hence code 46077 and style 1.
            seed = seed * 1664525u + 1013904223u;
            // The shift drops the lowest bits, which repeat after short periods in a generator of
            // this kind.
            record.index = int32_t((seed >> 8) % 60000u);
            record.size = kPixelSize;
            record.style = int32_t((seed >> 4) % 2u);
        }
        return records;
    }

    void BM_CharacterCacheRebuild(benchmark::State& state)
    {
        TextRendering::FontState& font = s_LargeFont->GetState();
        for (auto _ : state)
        {
            // m_CharacterRects is not refilled between passes, so each rebuild starts from the
            // table main assigned.
            font.RebuildCharacterCache();
            benchmark::DoNotOptimize(font.characterCache.data());
        }
        state.counters["cached"] = (double)font.characterCache.size();
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_CharacterCacheRebuild)->Repetitions(9);

    void BM_CharacterRecordsSort(benchmark::State& state)
    {
        const std::vector<TextRendering::CharacterInfo> records = LargeFontRecords();
        std::vector<TextRendering::CharacterInfo> sorted;
        for (auto _ : state)
        {
            // The copy belongs inside the timed loop: without it, every pass after the first would
            // sort records already in order. Its cost therefore counts towards the sort's time.
            sorted = records;
            std::sort(sorted.begin(), sorted.end(), TextRendering::CharacterInfoKeyLess());
            benchmark::DoNotOptimize(sorted.data());
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_CharacterRecordsSort)->Repetitions(9);
}

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    TextBenchmarkEnvironment environment;
    environment.SetUp();
    s_Paragraph = MakeParagraph();
    if (!BuildFont())
    {
        printf("the font %s could not be read\n", kFontPath);
        return 1;
    }

    s_LargeFont = CreateObjectOfType<TextRendering::Font>();
    s_LargeFont->Reset();
    s_LargeFont->SetFontSize(kPixelSize);
    {
        const std::vector<TextRendering::CharacterInfo> records = LargeFontRecords();
        // The cache is not built here; the rebuild benchmark does that in its first pass.
        s_LargeFont->GetState().m_CharacterRects.assign(records.data(), records.data() + records.size());
    }

    BestRateReporter reporter;
    InitializeInterleaved(argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double generator = reporter.BestRate("BM_TextGeneratorLayout");
    const double freetype = reporter.BestRate("BM_FreeTypeAdvanceLoop");
    // The rates are swapped to give a ratio of times: 20,000 passes a second for FreeType against
    // 10,000 for the generator is 2x its time.
    const double ratio = MeasuredRatio(freetype, generator);
    if (std::isfinite(ratio))
    {
        printf("a %d-character paragraph wrapped at %.0f pixels: %.1f us through the text generator, %.1f us through FreeType's advance loop: %.2fx its time\n",
               kCharacters, (double)kWrapWidth, 1e6 / generator, 1e6 / freetype, ratio);
    }
    ReportGoal("TextLayout 1", ratio, 3.0, GoalBound::kAtMost);
    const double rebuild = reporter.BestRate("BM_CharacterCacheRebuild");
    const double sort = reporter.BestRate("BM_CharacterRecordsSort");
    const double ratio2 = MeasuredRatio(sort, rebuild);
    if (std::isfinite(ratio2))
    {
        printf("the character cache of a %u-character font: %.2f ms rebuilt, %.2f ms for one sort of its records: %.2fx its time\n",
               unsigned(kCacheCharacters), 1e3 / rebuild, 1e3 / sort, ratio2);
    }
    ReportGoal("TextLayout 2", ratio2, 3.0, GoalBound::kAtMost);
    // The fonts go while the object environment is still up, before TearDown.
    DeleteEngineObject(s_LargeFont);
    s_LargeFont = nullptr;
    DeleteEngineObject(s_Font);
    s_Font = nullptr;
    // The face goes before its library, because FT_Done_FreeType also destroys the faces still
    // open.
    FT_Done_Face(s_Face);
    FT_Done_FreeType(s_Library);
    environment.TearDown();
    return 0;
}
