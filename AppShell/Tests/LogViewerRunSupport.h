#pragma once
// The log viewer's process tests: a 40-frame run of a bundle whose driver floods the viewer and opens
// it with four fingers, saving frame 40, with the home's stored preferences; the driver's counter and
// open lines; the toolbar's bar colour in the saved picture.
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Testing/ContentBuilder/LogViewerSampleWriter.h"

// The unit the viewer lays out with on the 750-wide headless screen (the receiver's 32, and 32 is
// the stored default).
inline constexpr int kLogViewerRunUnit = 32;

struct LogViewerRun
{
    SavedFrame frame;  // the run and frame 40
    std::string preferences;
};

inline LogViewerRun RunLogViewerBundle(const std::string& bundle, const std::string& tag)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-" + tag + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "home");
    const std::string file = (folder / "frame.png").string();
    LogViewerRun result;
    result.frame.run = RunPlayer({"--bundle", bundle, "--frames", "40", "--save-frame", "40", file}, (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    result.frame.read = ReadSavedPNG(file, result.frame.width, result.frame.height, result.frame.pixels);
    result.preferences = StoredPreferences(folder / "home");
    std::filesystem::remove_all(folder);
    return result;
}

// The driver's "<driver>: counters logs L warnings W errors E" and "<driver>: open at frame F"
// lines; false when either is missing.
struct LogViewerCounts
{
    int logs = 0, warnings = 0, errors = 0, openFrame = 0;
};
inline bool ReadLogViewerCounts(const std::string& output, const std::string& driver, LogViewerCounts& counts)
{
    const size_t counters = output.find(driver + ": counters logs ");
    const size_t open = output.find(driver + ": open at frame ");
    if (counters == std::string::npos || open == std::string::npos)
        return false;
    return std::sscanf(output.c_str() + counters + driver.size(), ": counters logs %d warnings %d errors %d", &counts.logs, &counts.warnings,
                       &counts.errors) == 3 &&
           std::sscanf(output.c_str() + open + driver.size(), ": open at frame %d", &counts.openFrame) == 1;
}

// The share of a picture row (counted from the top) in the toolbar's bar colour.
inline double LogViewerBarShare(const SavedFrame& frame, int rowFromTop)
{
    uint8_t bar[3];
    contentbuilder::LogViewerImageColour(contentbuilder::kLogViewerBarImageIndex, bar);
    const size_t row = size_t(frame.height - 1 - rowFromTop);
    int inBar = 0;
    for (int x = 0; x < frame.width; ++x)
        inBar += NearColour(frame.pixels[row * size_t(frame.width) + size_t(x)], bar[0], bar[1], bar[2]) ? 1 : 0;
    return double(inBar) / double(frame.width);
}

// How many of the top two units' rows are mostly (over a quarter) in the bar colour.
inline int LogViewerBarRows(const SavedFrame& frame)
{
    int rows = 0;
    for (int y = 0; y < 2 * kLogViewerRunUnit; ++y)
        rows += LogViewerBarShare(frame, y) > 0.25 ? 1 : 0;
    return rows;
}
