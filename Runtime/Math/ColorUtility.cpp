/*
 * Turns a colour temperature or an HTML-style string into a colour, and asks the installed math
 * services for the active colour space. Parsing takes one of two paths by the first character: '#'
 * leads to hex digits only, while other text is looked up in the name table. Both end in a bool,
 * with the result in the out parameter. The functions keep no state of their own.
 */
#include "Runtime/Math/ColorUtility.h"


#include "Runtime/Math/MathServices.h"
#include "Runtime/Math/MathUtility.h"

namespace
{

    struct NamedColor
    {
        const char* name;
        ColorRGBA32 color;
    };

    // In lookup order: the first match wins.
    const NamedColor kNamedColors[] = {
        { "red", ColorRGBA32(255, 0, 0) },
        { "cyan", ColorRGBA32(0, 255, 255) },
        { "blue", ColorRGBA32(0, 0, 255) },
        { "darkblue", ColorRGBA32(0, 0, 160) },
        { "lightblue", ColorRGBA32(173, 216, 230) },
        { "purple", ColorRGBA32(128, 0, 128) },
        { "yellow", ColorRGBA32(255, 255, 0) },
        { "lime", ColorRGBA32(0, 255, 0) },
        { "fuchsia", ColorRGBA32(255, 0, 255) },
        { "white", ColorRGBA32(255, 255, 255) },
        { "silver", ColorRGBA32(192, 192, 192) },
        { "grey", ColorRGBA32(128, 128, 128) },
        { "black", ColorRGBA32(0, 0, 0) },
        { "orange", ColorRGBA32(255, 165, 0) },
        { "brown", ColorRGBA32(165, 42, 42) },
        { "maroon", ColorRGBA32(128, 0, 0) },
        { "green", ColorRGBA32(0, 128, 0) },
        { "olive", ColorRGBA32(128, 128, 0) },
        { "navy", ColorRGBA32(0, 0, 128) },
        { "teal", ColorRGBA32(0, 128, 128) },
        { "aqua", ColorRGBA32(0, 255, 255) },
        { "magenta", ColorRGBA32(255, 0, 255) },
    };

    // The -1 for a non-digit lets the parser use this both to validate and to convert.
    int HexDigitValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    char ToLowerAscii(char c)
    {
        return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }

    // Length comes from the view on one side and the terminator on the other, so a mere prefix
    // fails both ways: "blu" and "blues" both miss "blue".
    bool EqualsIgnoringAsciiCase(std::string_view a, const char* b)
    {
        size_t i = 0;
        for (; i < a.size(); ++i)
        {
            if (b[i] == '\0' || ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
                return false;
        }
        return b[i] == '\0';
    }

    float Clamp01Channel(float value)
    {
        return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    }
}

int32_t GetActiveColorSpace()
{
    const ActiveColorSpaceReader reader = GetMathServices().activeColorSpaceReader;
    int32_t colorSpace = kUninitializedColorSpace;
    // On failure the constant is returned, not colorSpace, which the reader may have changed.
    if (reader == nullptr || !reader(&colorSpace))
        return kUninitializedColorSpace;
    return colorSpace;
}

ColorRGBAf ColorTemperatureToRGB(float kelvin)
{
    // Rational fits in thousands of kelvin.
    const float k = kelvin < 1000.0f ? 1.0f : std::fmin(kelvin, 40000.0f) / 1000.0f;
    const float k2 = k * k;

    float red, green, blue;
    // The upper fits need this split: their denominators cross zero near k = 3.53 (red) and k =
    // 2.72 (green).
    if (k < 6.57f)
    {
        red = 1.0f;
        green = (-399.809f + 414.271f * k + 111.543f * k2) / (2779.24f + 164.143f * k + 84.7356f * k2);
    }
    else
    {
        red = (1.35651f + 0.216422f * k + 0.000633715f * k2) / (-3.24223f + 0.918711f * k);
        green = (1370.38f + 734.616f * k + 0.689955f * k2) / (-4625.69f + 1699.87f * k);
    }

    if (k <= 6.57f)
        blue = (348.963f - 523.53f * k + 183.62f * k2) / (2848.82f - 214.52f * k + 78.8614f * k2);
    else
        blue = 1.0f;

    // The fits overshoot slightly, so clamping is needed: at k = 1.4 the blue numerator is about
    // -24, which becomes 0.
    return ColorRGBAf(Clamp01Channel(red), Clamp01Channel(green), Clamp01Channel(blue), 1.0f);
}

// Writes opaque white to out before any check, so a failed parse still leaves a defined colour
// there.
bool ParseHtmlColor(std::string_view text, ColorRGBA32* out)
{
    *out = ColorRGBA32(255, 255, 255, 255);

    if (!text.empty() && text[0] == '#')
    {
        if (text.size() > 9)
            return false;
        // Checking every digit up front means the conversion below never sees -1.
        for (size_t i = 1; i < text.size(); ++i)
            if (HexDigitValue(text[i]) < 0)
                return false;

        // The short forms double each digit.
        char digits[8];
        size_t digitCount;
        if (text.size() == 4 || text.size() == 5)
        {
            // "#f80" gives six digits, ff8800; "#f80c" gives eight, which just fills the array.
            digitCount = (text.size() - 1) * 2;
            for (size_t i = 1; i < text.size(); ++i)
                digits[(i - 1) * 2] = digits[(i - 1) * 2 + 1] = text[i];
        }
        else if (text.size() == 7 || text.size() == 9)
        {
            digitCount = text.size() - 1;
            for (size_t i = 1; i < text.size(); ++i)
                digits[i - 1] = text[i];
        }
        else
        {
            return false;
        }

        // Alpha starts at 255 and stays so when only six digits exist: ff8800 becomes 255, 136, 0,
        // 255.
        uint8_t bytes[4] = { 0, 0, 0, 255 };
        for (size_t i = 0; i < digitCount / 2; ++i)
            bytes[i] = (uint8_t)(HexDigitValue(digits[i * 2]) * 16 + HexDigitValue(digits[i * 2 + 1]));
        *out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
        return true;
    }

    // Hex digits without '#' end up here and fail, as does empty text.
    for (const NamedColor& named : kNamedColors)
    {
        if (EqualsIgnoringAsciiCase(text, named.name))
        {
            *out = named.color;
            return true;
        }
    }
    return false;
}
