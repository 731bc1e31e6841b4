#pragma once
// The shipped game's process tests' checks of the texts a "texts" step lists: every text of a
// screen in a font at least as large as the HUD's smallest figures and none over another. A page
// that opens over another screen (the daily reward, the collection over the lobby, the pause over
// the run's HUD) covers that screen, whose texts stay active under it and so stay in the listing:
// PageTexts keeps the page's own. TextContrast reads how a text stands out in a saved frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

// The smallest font a text of the game may have: 24 points at the layout's height of 1334, the
// size of the smallest of the HUD's words over its figures, as a fraction of the screen's height.
inline constexpr float kSmallestTextSize = 24.0f / 1334.0f;

// Whether two texts' rectangles overlap by more than the listing's rounding (four decimals): the
// rows of a list, whose rectangles meet at an edge, stand apart.
inline bool TextsOverlap(const ScriptedText& a, const ScriptedText& b)
{
    constexpr float kEdge = 0.0005f;
    return a.x + kEdge < b.x + b.width && b.x + kEdge < a.x + a.width && a.y + kEdge < b.y + b.height && b.y + kEdge < a.y + a.height;
}

// The texts of a listing whose words are these, in its order.
inline std::vector<const ScriptedText*> TextsOf(const std::vector<ScriptedText>& listing, const std::string& words)
{
    std::vector<const ScriptedText*> found;
    for (const ScriptedText& text : listing)
        if (text.words == words)
            found.push_back(&text);
    return found;
}

// The least of a measure (the height or the font size on the screen) over the figures (texts of
// digits alone) of a listing of the HUD; 0 without one.
inline float SmallestFigure(const std::vector<ScriptedText>& listing, float ScriptedText::*measure)
{
    float smallest = 0;
    for (const ScriptedText& text : listing)
        if (!text.words.empty() && std::all_of(text.words.begin(), text.words.end(), [](char c) { return c >= '0' && c <= '9'; }))
            smallest = smallest == 0 ? text.*measure : std::min(smallest, text.*measure);
    return smallest;
}

// A text of a screen in a font of at least the smallest size, all its words shown (not cut by its
// rect).
inline void ExpectLargeEnoughAndWhole(const ScriptedText& text, const std::string& screen)
{
    EXPECT_GE(text.size, kSmallestTextSize - 0.0002f) << screen << ": " << text.words;
    EXPECT_FALSE(text.cut) << screen << ": the words of \"" << text.words << "\" do not all show in their rect";
}

// Every text of a screen's listing large enough and whole, and none over another.
inline void ExpectLargeEnoughAndApart(const std::vector<ScriptedText>& listing, const std::string& screen)
{
    for (size_t i = 0; i < listing.size(); ++i)
    {
        ExpectLargeEnoughAndWhole(listing[i], screen);
        for (size_t j = i + 1; j < listing.size(); ++j)
            EXPECT_FALSE(TextsOverlap(listing[i], listing[j])) << screen << ": " << listing[i].words << " / " << listing[j].words;
    }
}

// A page's own texts: those of its listing that stand nowhere a text of the screen under it stood
// (that screen's listing, read before the page opened). A text is told by its place, since the
// words of a figure under the page may have changed meanwhile.
inline std::vector<ScriptedText> PageTexts(const std::vector<ScriptedText>& page, const std::vector<ScriptedText>& under)
{
    auto samePlace = [](const ScriptedText& a, const ScriptedText& b) {
        return std::abs(a.x - b.x) < 0.0005f && std::abs(a.y - b.y) < 0.0005f && std::abs(a.width - b.width) < 0.0005f &&
               std::abs(a.height - b.height) < 0.0005f;
    };
    std::vector<ScriptedText> own;
    for (const ScriptedText& text : page)
        if (std::none_of(under.begin(), under.end(), [&](const ScriptedText& below) { return samePlace(text, below); }))
            own.push_back(text);
    return own;
}

// A saved frame read from its file (read false when it cannot be).
inline SavedFrame ReadSavedFrame(const std::string& file)
{
    SavedFrame frame;
    frame.read = ReadSavedPNG(file, frame.width, frame.height, frame.pixels);
    return frame;
}

// The contrast of a text's words against what they stand on in a saved frame: the ratio of the
// relative luminances (plus 0.05 each) of the brightest and the darkest texel inside its rect, as a
// person's reading of text on its ground is measured (4.5 and above reads easily); 0 for a rect
// outside the frame.
inline double TextContrast(const SavedFrame& frame, const ScriptedText& text)
{
    auto linear = [](uint8_t channel) {
        const double c = double(channel) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The frame's rows run from the bottom up; the text's rect is measured from the top.
    const int left = std::max(0, int(text.x * float(frame.width))), right = std::min(frame.width, int((text.x + text.width) * float(frame.width)));
    const int bottom = std::max(0, int((1.0f - text.y - text.height) * float(frame.height)));
    const int top = std::min(frame.height, int((1.0f - text.y) * float(frame.height)));
    double brightest = -1, darkest = 2;
    for (int row = bottom; row < top; ++row)
        for (int column = left; column < right; ++column)
        {
            const ColorRGBA32& p = frame.pixels[size_t(row) * size_t(frame.width) + size_t(column)];
            const double luminance = 0.2126 * linear(p.r) + 0.7152 * linear(p.g) + 0.0722 * linear(p.b);
            brightest = std::max(brightest, luminance);
            darkest = std::min(darkest, luminance);
        }
    return brightest < 0 ? 0 : (brightest + 0.05) / (darkest + 0.05);
}
