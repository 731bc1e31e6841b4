#pragma once
// The UI texts a person sees on the screen now, as a driver of the player reads them: every text
// component that is active and enabled, whose canvas (and its root canvas) is active and enabled,
// that its canvas renderer does not cull, with words that are not blank and an alpha above 0 (its
// colour's times its canvas renderer's times the canvas groups' above it, up to one that ignores its
// parents), and whose rectangle reaches into the screen (a text wholly beyond an edge is not seen). Its words are the text's string with rich-text tags taken out (when the text supports
// rich text) and line breaks as spaces; its rectangle the bounds of its rect transform's world
// corners on the screen (a screen-space overlay's world units are pixels; other canvases through
// their camera, a world-space canvas without one through the main camera), as fractions of the
// screen with the origin at the top left. In the order of the screen, top to bottom, then left to
// right. Its size is the height of its font's size on the screen, as a fraction of the screen's
// height (the font size times the rect's scale from its own units to the screen's; 0 for a rect
// of no height). With measureCut it is marked cut when its words do not all show: a text that
// truncates at its rect's height (and does not shrink its font to fit) whose words, wrapped at the
// rect's width as it wraps them, need more height than the rect has (the text then draws only the
// lines that fit, or none), or a text that wraps at its rect's width with a word wider than that
// width (the word is broken inside it, and its letters past the first line's end are lost). The mark lays each text out again, so a reader that only looks for words
// (once a frame, while it waits) goes without it. Main thread only, with the managed runtime up.
#include <string>
#include <vector>

struct VisibleUIText
{
    std::string words;
    float x = 0, y = 0, width = 0, height = 0;
    float size = 0;
    bool cut = false;
};

[[nodiscard]] std::vector<VisibleUIText> CollectVisibleUITexts(bool measureCut = false);

// The words of a text's string: rich-text tags (b, i, size, color, material, quad, with their
// values) taken out when richText is on, and line breaks (\n, \r) as spaces.
[[nodiscard]] std::string VisibleUITextWords(const std::string& text, bool richText);
