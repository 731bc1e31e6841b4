#pragma once
// The UI text's font settings and its link to the font textures, in "VeltoEngine.UI.dll":
// - FontData: the serializable record of a text's typographic settings (font, size, style, best fit
//   with its size range, alignment, align by geometry, rich text, both overflow modes, line
//   spacing). The plain constructor leaves every field zero, false or null; defaultFontData gives
//   the defaults (size 14, best fit 10 to 40, rich text on, line spacing 1). After loading, the size
//   is clamped to 0..300, then the best-fit minimum to 0..size and the maximum to size..300. Data
//   stored under the fields' earlier names ("font", "fontSize", "fontStyle", "alignment",
//   "richText") still loads.
// - FontUpdateTracker: the texts to redraw when a font's glyph texture is rebuilt, one set per font
//   (by identity). Enabled texts register under their font; the tracker is subscribed to the font
//   class's texture-rebuilt event exactly while at least one text is registered, and hands each
//   rebuild to the texts of the rebuilt font (Text::FontTextureChanged). A text must leave before
//   its font changes, or it stays under the old font.
#include <cstdint>

#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine::UI
{
    class Text;

    class FontData : public managed::Object
    {
    public:
        Font* m_Font;
        int32_t m_FontSize;
        FontStyle m_FontStyle;
        bool m_BestFit;
        int32_t m_MinSize;
        int32_t m_MaxSize;
        TextAnchor m_Alignment;
        bool m_AlignByGeometry;
        bool m_RichText;
        HorizontalWrapMode m_HorizontalOverflow;
        VerticalWrapMode m_VerticalOverflow;
        float m_LineSpacing;
    };

    // The largest font size loaded data keeps.
    inline constexpr int32_t kFontDataMaxSize = 300;

    managed::Class* FontDataClass();
    managed::Class* FontUpdateTrackerClass();

    // ---- FontData ----
    // A new record with every field zero, false or null.
    FontData* FontData_New();
    // A new record with the defaults, on every call.
    FontData* FontData_get_defaultFontData();
    void FontData_OnBeforeSerialize(FontData* self);
    // The size to 0..300, the minimum to 0..size, the maximum to size..300, in that order.
    void FontData_OnAfterDeserialize(FontData* self);

    // ---- FontUpdateTracker ----
    // Nothing for a null or destroyed text or one without a font; the first font subscribes.
    void FontUpdateTracker_TrackText(Text* text);
    // Nothing for a null text or font or a text never tracked; the last text of the last font
    // unsubscribes.
    void FontUpdateTracker_UntrackText(Text* text);
    // The rebuilt-event handler: FontTextureChanged on every text tracked under the font.
    void FontUpdateTracker_RebuildForFont(Font* font);
    // The texts tracked under the font (0 when it has no set), and the number of fonts with a set.
    int32_t FontUpdateTracker_TrackedCount(Font* font);
    int32_t FontUpdateTracker_TrackedFontCount();
}

// Declares the record's and the tracker's classes, then (once the text's class exists) their members.
void DeclareUIFontDataClasses(managed::Image* image);
void DeclareUIFontDataMembers(managed::Image* image);
