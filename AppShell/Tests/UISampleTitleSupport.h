#pragma once
// The UI sample's title as the tests read it: the two pixel places of the 750 x 1334 frame (rows from
// the bottom up) where the "l" of "Velto 3D" has its stem's centre (white) and the "o" its hole (the
// clear colour), and their colours.
#include <ostream>

namespace uisample
{
    struct Place
    {
        int x, y;
    };
    inline constexpr Place kStemOfL{332, 1008};
    inline constexpr Place kHoleOfO{382, 1002};
    inline constexpr int kFrameWidth = 750;
    inline constexpr int kFrameHeight = 1334;

    struct Colour
    {
        int r, g, b;
    };
    inline std::ostream& operator<<(std::ostream& out, const Colour& c) { return out << c.r << ", " << c.g << ", " << c.b; }
    inline constexpr Colour kWhite{255, 255, 255};
    inline constexpr Colour kClear{64, 128, 191};
    inline constexpr Colour kOrange{255, 128, 0};
    inline constexpr Colour kRed{255, 0, 0};

    // The canvas's controls, in pixels from the bottom left: the image's centre and a place near
    // its bottom-left corner, and the "Velto" label's "l" stem and "o" hole. The canvas works in
    // pixels, so in a frame of another size the image keeps its places and the label keeps its
    // distance from the top.
    inline constexpr Place kImageCentre{140, 140};
    inline constexpr Place kImageCorner{45, 45};
    inline constexpr Place kLabelStemOfL{132, 1259};
    inline constexpr Place kLabelHoleOfO{185, 1252};
    inline Place FromTop(const Place& place, int height) { return Place{place.x, height - (kFrameHeight - place.y)}; }

    // The place in a frame of another size with the same aspect (a window fitted to its screen).
    inline Place Scaled(const Place& place, int width, int height)
    {
        return Place{int(float(place.x) * float(width) / float(kFrameWidth) + 0.5f), int(float(place.y) * float(height) / float(kFrameHeight) + 0.5f)};
    }

    inline bool Near(const Colour& actual, const Colour& expected, int tolerance = 2)
    {
        auto close = [tolerance](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
        return close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b);
    }
}
