#pragma once
// VeltoEngine.UI.Text in "VeltoEngine.UI.dll": the maskable graphic that draws a string in a font,
// and a layout element sized by its text. Its settings live in one FontData record; each setter
// changes only a different value and then marks the vertices dirty and, except align by geometry,
// the layout (a string set to null or empty becomes empty and marks the vertices only). The engine's
// text generator lays the string out in pixels; the text scales the quads to canvas units (the
// pixels per unit: the canvas's scale factor for a dynamic font, the font's size over the text's for
// a bitmap one), shifts them so the first vertex sits on the pixel grid, and adds them to the vertex
// helper four at a time; the generator's last quad is never drawn. A second generator answers the
// preferred sizes (the unwrapped width, and the height wrapped at the rect's width) without
// discarding the drawing generator's result. While enabled the text is tracked under its font: a
// rebuild of the font's texture regenerates it at once inside the registry's passes, else marks it
// dirty; a rebuild the text's own generation causes is ignored.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UI/MaskableGraphic.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class Texture;
}

namespace VeltoEngine::UI
{
    class FontData;
    class VertexHelper;

    class Text : public MaskableGraphic
    {
    public:
        FontData* m_FontData;
        managed::String* m_Text;
        TextGenerator* m_TextCache;
        TextGenerator* m_TextCacheForLayout;
        bool m_DisableFontTextureRebuiltCallback;
        managed::Array* m_TempVerts;  // UIVertex[4]
    };

    // The resource name of the engine's built-in font.
    inline constexpr const char* kBuiltinFontName = "Arial.ttf";

    managed::Class* TextClass();

    // Default font data, the empty string, then the maskable graphic's construction; the legacy mesh
    // path off.
    void Text_ctor(Text* self);

    TextGenerator* Text_get_cachedTextGenerator(Text* self);
    TextGenerator* Text_get_cachedTextGeneratorForLayout(Text* self);
    Texture* Text_get_mainTexture(Text* self);
    void Text_FontTextureChanged(Text* self);
    Font* Text_get_font(Text* self);
    void Text_set_font(Text* self, Font* value);
    // The virtual text property, dispatched.
    managed::String* Text_get_text(Text* self);
    void Text_set_text(Text* self, managed::String* value);
    // The text's own code of the two.
    managed::String* Text_get_textBase(Text* self);
    void Text_set_textBase(Text* self, managed::String* value);

    bool Text_get_supportRichText(Text* self);
    void Text_set_supportRichText(Text* self, bool value);
    bool Text_get_resizeTextForBestFit(Text* self);
    void Text_set_resizeTextForBestFit(Text* self, bool value);
    int32_t Text_get_resizeTextMinSize(Text* self);
    void Text_set_resizeTextMinSize(Text* self, int32_t value);
    int32_t Text_get_resizeTextMaxSize(Text* self);
    void Text_set_resizeTextMaxSize(Text* self, int32_t value);
    TextAnchor Text_get_alignment(Text* self);
    void Text_set_alignment(Text* self, TextAnchor value);
    bool Text_get_alignByGeometry(Text* self);
    void Text_set_alignByGeometry(Text* self, bool value);  // marks the vertices only
    int32_t Text_get_fontSize(Text* self);
    void Text_set_fontSize(Text* self, int32_t value);
    HorizontalWrapMode Text_get_horizontalOverflow(Text* self);
    void Text_set_horizontalOverflow(Text* self, HorizontalWrapMode value);
    VerticalWrapMode Text_get_verticalOverflow(Text* self);
    void Text_set_verticalOverflow(Text* self, VerticalWrapMode value);
    float Text_get_lineSpacing(Text* self);
    void Text_set_lineSpacing(Text* self, float value);
    FontStyle Text_get_fontStyle(Text* self);
    void Text_set_fontStyle(Text* self, FontStyle value);

    // 1 without a canvas; the canvas's scale factor without a font or for a dynamic one; for a bitmap
    // font its size over the text's (1 when either is below 1).
    float Text_get_pixelsPerUnit(Text* self);
    // Sets the font to the built-in one.
    void Text_AssignDefaultFont(Text* self);
    TextGenerationSettings Text_GetGenerationSettings(Text* self, Vector2 extents);
    // (0, 0.5, 1) by column, (1, 0.5, 0) by row; (0, 0) outside 0 to 8.
    Vector2 Text_GetTextAnchorPivot(TextAnchor anchor);

    // Overrides of the graphic.
    void Text_UpdateGeometry(Text* self);  // only with a font
    void Text_OnPopulateMesh(Text* self, VertexHelper* toFill);
    void Text_OnEnable(Text* self);
    void Text_OnDisable(Text* self);

    // The layout element's values.
    float Text_get_preferredWidth(Text* self);
    float Text_get_preferredHeight(Text* self);
}

// Declares the text's class once the maskable graphic is declared, and its members.
void DeclareUITextClasses(managed::Image* image);
void DeclareUITextMembers(managed::Image* image);
