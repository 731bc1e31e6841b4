// The real player on the UI sample saving frame 3 headless: the three rows of the layout sample, a
// vertical layout group of spacing 10 under a content-size fitter on a canvas whose scaler gives
// factor 1 on the 750 x 1334 frame, are logged stacked from the top 10 units apart; in the saved
// picture each row's rect holds glyph pixels of another colour than the clear colour, and the gaps
// between the rows show the clear colour. The engine started in the test's process (without a
// window) decodes the saved picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/UISampleTitleSupport.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"

using uisample::Colour;

namespace
{
    WiredPlayer* s_UILayoutSamplePlayer = nullptr;

    ::testing::Environment* const s_UILayoutSampleEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_UI_BUNDLE, s_UILayoutSamplePlayer));

    struct Row
    {
        std::string text;
        float left = 0, top = 0, width = 0, height = 0, scale = 0;
    };

    // The "UISample: row ..." lines of the output, in order.
    std::vector<Row> LoggedRows(const std::string& output)
    {
        std::vector<Row> rows;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
        {
            char text[32] = {};
            Row row;
            if (std::sscanf(line.c_str(), "UISample: row %31s left %f top %f width %f height %f scale %f", text, &row.left, &row.top, &row.width, &row.height,
                            &row.scale) == 6)
            {
                row.text = text;
                rows.push_back(row);
            }
        }
        return rows;
    }
}

TEST(UILayoutSampleProcessTest, TheRowsAreStackedFromTheTopTenUnitsApartAndDrawTheirGlyphs)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-ui-layout-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    const std::string file = (folder / "frame.png").string();
    const PlayerRun run = RunPlayer({"--bundle", VELTO_SAMPLE_UI_BUNDLE, "--frames", "3", "--save-frame", "3", file}, (folder / "home").string(),
                                    {"DISPLAY", "WAYLAND_DISPLAY"});
    int width = 0, height = 0;
    std::vector<ColorRGBA32> pixels;
    const bool read = ReadSavedPNG(file, width, height, pixels);
    std::filesystem::remove_all(folder);

    EXPECT_EQ(0, run.exitCode) << run.output;
    const std::vector<Row> rows = LoggedRows(run.output);
    ASSERT_EQ(3u, rows.size()) << run.output;
    const char* texts[] = {"One", "Two", "Three"};
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(texts[i], rows[i].text);
        EXPECT_FLOAT_EQ(1.0f, rows[i].scale) << "the scaler's factor on the 750 x 1334 frame";
        EXPECT_NEAR(460.0f, rows[i].left, 0.01f);
        EXPECT_GT(rows[i].height, 0.0f);
        EXPECT_GT(rows[i].width, 0.0f);
        if (i == 0)
            EXPECT_NEAR(40.0f, rows[i].top, 0.01f) << "the first row at the panel's top";
        else
            EXPECT_NEAR(rows[i - 1].top + rows[i - 1].height + 10.0f, rows[i].top, 0.01f) << "10 units below the row above";
    }

    ASSERT_TRUE(read) << run.output;
    ASSERT_EQ(750, width);
    ASSERT_EQ(1334, height);
    // The picture's rows run from the bottom up.
    auto at = [&](int x, int yFromTop) {
        const ColorRGBA32& c = pixels[size_t(height - 1 - yFromTop) * size_t(width) + size_t(x)];
        return Colour{c.r, c.g, c.b};
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(texts[i]);
        const int left = int(rows[i].left), right = int(rows[i].left + rows[i].width);
        const int top = int(rows[i].top), bottom = int(rows[i].top + rows[i].height);
        int glyphPixels = 0;
        for (int y = top + 1; y < bottom - 1; ++y)
            for (int x = left + 1; x < right - 1; ++x)
                glyphPixels += uisample::Near(at(x, y), uisample::kClear) ? 0 : 1;
        EXPECT_GT(glyphPixels, 20) << "glyph pixels inside the row's rect";
        if (i + 1 < rows.size())
        {
            const int gap = int(rows[i].top + rows[i].height + 5.0f);
            for (int x = left; x < right; ++x)
                EXPECT_TRUE(uisample::Near(at(x, gap), uisample::kClear)) << "the gap below the row at " << x << ", " << gap << ": " << at(x, gap);
        }
    }
}
