/*
 * Finds the Text components of the running scene, drops those that would not be seen, and returns
 * the rest with their words and bounds as fractions of the screen. CollectVisibleUITexts filters
 * step by step: enabled state, cull flag, alpha, words, then rectangle, and a text that fails one
 * step is not looked at further. The words come from VisibleUITextWords, which asks IsRichTextTag
 * about a '<' that has a '>' after it, and the same stripped words are later measured for the cut
 * mark. Nothing is kept from one call to the next.
 */
#include "ManagedApi/UI/VisibleTexts.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;

    // The rich-text tags the text generator reads.
    bool IsRichTextTag(const std::string& text, size_t open, size_t close)
    {
        // The name runs from after '<' (and one '/') to the first '=' or space. "<size=20>" has
        // open 0 and close 8, so start is 1, end is 5 and the name is "size"; "</b>" gives "b".
        // "<3 you>" gives "3" and is no tag. The comparison minds case, so "<B>" is no tag either.
        size_t start = open + 1;
        if (start < close && text[start] == '/')
            ++start;
        size_t end = start;
        while (end < close && text[end] != '=' && text[end] != ' ')
            ++end;
        const std::string name = text.substr(start, end - start);
        for (const char* tag : {"b", "i", "size", "color", "material", "quad"})
            if (name == tag)
                return true;
        return false;
    }

    bool Enabled(Behaviour* behaviour) { return Alive(behaviour) && Behaviour_get_isActiveAndEnabled(behaviour); }

    // Whether a text that wraps at its rect's width has a word wider than that width: the generator
    // breaks such a word inside it and draws only its first letters on the line (the rest goes to the
    // next line, or, in a rect of one line's height, nowhere). Each word is measured alone, in the
    // text's font and size; half a unit of slack.
    bool HasWordWiderThanItsRect(Text* text, const std::string& words, float width)
    {
        // Only a wrapping text breaks words at the rect's edge, and with best fit the set font
        // size need not be the drawn one, so a width measured here would prove nothing.
        if (Text_get_horizontalOverflow(text) != HorizontalWrapMode::Wrap || Text_get_resizeTextForBestFit(text))
            return false;
        TextGenerationSettings settings = Text_GetGenerationSettings(text, Vector2{0.0f, 0.0f});
        // The words have already lost their tags, so a '<' still in them is a drawn character and
        // has to count in the width.
        settings.richText = false;
        // The generator's width is divided by this to compare with the rect's units: 120 at 2
        // pixels per unit is 60 units.
        const float pixelsPerUnit = Text_get_pixelsPerUnit(text);
        size_t start = 0;
        while (start < words.size())
        {
            // Skipping the whole run of blanks first means a measured word is never empty, and
            // trailing blanks end the loop. Line breaks need no mention here, since they are
            // spaces by now.
            const size_t first = words.find_first_not_of(" \t", start);
            if (first == std::string::npos)
                break;
            size_t end = words.find_first_of(" \t", first);
            if (end == std::string::npos)
                end = words.size();
            const float wordWidth =
                TextGenerator_GetPreferredWidth(Text_get_cachedTextGeneratorForLayout(text), managed::StringNew(words.substr(first, end - first).c_str()), settings) /
                pixelsPerUnit;
            if (wordWidth > width + 0.5f)
                return true;
            start = end;
        }
        return false;
    }

    // The product of the canvas groups' alphas from the object up.
    float GroupAlpha(Component* component)
    {
        float alpha = 1.0f;
        for (Transform* at = Component_get_transform(component); Alive(at); at = Transform_get_parent(at))
        {
            CanvasGroup* group = GameObject_GetComponent<CanvasGroup>(Component_get_gameObject(at));
            // A disabled group is passed over whole: neither its alpha nor its ignoreParentGroups
            // flag counts.
            if (!Alive(group) || !Behaviour_get_enabled(group))
                continue;
            alpha *= CanvasGroup_get_alpha(group);
            // Tested after the multiplication, so the group that ignores its parents still adds
            // its own alpha. Groups of 0.5 and, above it, 0.8 give 0.4; if the lower one ignores
            // its parents, the result is 0.5.
            if (CanvasGroup_get_ignoreParentGroups(group))
                break;
        }
        return alpha;
    }
}

std::string VisibleUITextWords(const std::string& text, bool richText)
{
    std::string words;
    words.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (richText && text[i] == '<')
        {
            const size_t close = text.find('>', i);
            // A '<' with no '>' after it, or with a name that is no tag, falls through and is kept
            // as text: "a < b" stays as it is.
            if (close != std::string::npos && IsRichTextTag(text, i, close))
            {
                // The loop's own increment then steps past the '>'.
                i = close;
                continue;
            }
        }
        words += text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
    }
    return words;
}

std::vector<VisibleUIText> CollectVisibleUITexts(bool measureCut)
{
    std::vector<VisibleUIText> texts;
    const float screenWidth = float(Screen_get_width());
    const float screenHeight = float(Screen_get_height());
    managed::Array* found = Object_FindObjectsOfType<Text>();
    // Both screen sizes are divisors further down, so a screen without an area ends here with an
    // empty list.
    if (found == nullptr || screenWidth <= 0 || screenHeight <= 0)
        return texts;
    // One array of four corners serves the whole loop; its content is only good until the next
    // text's corners are written.
    managed::Array* corners = managed::ArrayNew(managed::ClassOf<Vector3>(), 4);
    const size_t count = managed::ArrayGetLength(found);
    for (size_t i = 0; i < count; ++i)
    {
        Text* text = CastAs<Text>(managed::ArrayGetRef(found, i));
        if (!Enabled(text))
            continue;
        Canvas* canvas = Graphic_get_canvas(text);
        if (!Enabled(canvas) || !Enabled(Canvas_get_rootCanvas(canvas)))
            continue;
        CanvasRenderer* renderer = Graphic_get_canvasRenderer(text);
        // A text without a live renderer is not dropped: it skips this test and the renderer's
        // share of the alpha.
        if (Alive(renderer) && CanvasRenderer_get_cull(renderer))
            continue;
        float alpha = Graphic_get_color(text).a * GroupAlpha(text);
        if (Alive(renderer))
            alpha *= CanvasRenderer_GetColor(renderer).a;
        // Written as a negated comparison so that an alpha that is not a number is dropped too.
        if (!(alpha > 0.0f))
            continue;
        char* utf8 = managed::StringToUtf8(Text_get_text(text));
        std::string words = VisibleUITextWords(utf8 != nullptr ? utf8 : "", Text_get_supportRichText(text));
        managed::FreeText(utf8);
        if (words.find_first_not_of(" \t") == std::string::npos)
            continue;
        RectTransform* rect = Graphic_get_rectTransform(text);
        if (!Alive(rect))
            continue;
        RectTransform_GetWorldCorners(rect, corners);
        const auto* points = static_cast<const Vector3*>(managed::ArrayElementAddress(corners, sizeof(Vector3), 0));
        Camera* camera = nullptr;
        // Mode and camera are both read from the root canvas, so a nested canvas is placed as its
        // root is.
        const int32_t mode = Canvas_get_renderMode(Canvas_get_rootCanvas(canvas));
        if (mode != int32_t(RenderMode::ScreenSpaceOverlay))
        {
            camera = Canvas_get_worldCamera(Canvas_get_rootCanvas(canvas));
            if (!Alive(camera))
                camera = mode == int32_t(RenderMode::WorldSpace) ? Camera_get_main() : nullptr;
            // With no live camera the corners are taken as screen pixels as they stand, as for an
            // overlay canvas.
            if (!Alive(camera))
                camera = nullptr;
        }
        float left = 0, right = 0, bottom = 0, top = 0;
        for (int corner = 0; corner < 4; ++corner)
        {
            const Vector3 screen = camera != nullptr ? Camera_WorldToScreenPoint(camera, points[corner]) : points[corner];
            // Corner 0 sets all four bounds and the others widen them, so a rotated rect yields
            // the upright box around it.
            if (corner == 0 || screen.x < left)
                left = screen.x;
            if (corner == 0 || screen.x > right)
                right = screen.x;
            if (corner == 0 || screen.y < bottom)
                bottom = screen.y;
            if (corner == 0 || screen.y > top)
                top = screen.y;
        }
        // A text wholly outside the screen is not seen.
        if (right <= 0 || left >= screenWidth || top <= 0 || bottom >= screenHeight)
            continue;
        VisibleUIText visible;
        visible.x = left / screenWidth;
        // Screen y grows upwards and the result's y downwards: a top of 900 on a screen 1000 high
        // gives 0.1. The fractions are not clamped, so a text that hangs over the left edge has a
        // negative x.
        visible.y = (screenHeight - top) / screenHeight;
        visible.width = (right - left) / screenWidth;
        visible.height = (top - bottom) / screenHeight;
        const float ownHeight = RectTransform_get_rect(rect).height;
        // Example: font size 20 in a rect 50 units high that covers 100 pixels is 40 pixels, or
        // 0.04 of a screen 1000 high.
        if (ownHeight > 0)
            visible.size = float(Text_get_fontSize(text)) * ((top - bottom) / ownHeight) / screenHeight;
        // The text lays its words out in its pixel-adjusted rect, and so does its preferred height;
        // half a unit of slack.
        if (measureCut)
        {
            const Rect drawn = Graphic_GetPixelAdjustedRect(text);
            visible.cut = (Text_get_verticalOverflow(text) == VerticalWrapMode::Truncate && !Text_get_resizeTextForBestFit(text) &&
                           Text_get_preferredHeight(text) > drawn.height + 0.5f) ||
                          HasWordWiderThanItsRect(text, words, drawn.width);
        }
        // Moved only now, because the cut test above still reads the words.
        visible.words = std::move(words);
        texts.push_back(std::move(visible));
    }
    // The comparison of y is exact, so x decides only between texts with equal tops; the stable
    // sort leaves texts equal in both in the order they were found.
    std::stable_sort(texts.begin(), texts.end(), [](const VisibleUIText& a, const VisibleUIText& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return texts;
}
