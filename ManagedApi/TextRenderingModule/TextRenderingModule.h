#pragma once
// "VeltoEngine.TextRenderingModule.dll": the managed side of fonts and text layout. VeltoEngine.Font
// with its texture-rebuilt notifications, the GUIText component's text, the settings record
// TextGenerationSettings, the layout handle TextGenerator with its cache and result lists, and the
// result records UIVertex, UICharInfo and UILineInfo (and CharacterInfo). Layout, glyphs and the
// font texture are native: every member that reaches the engine forwards to the text module's
// internal call of the same name.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    class Delegate;
    class ListObject;
}

namespace VeltoEngine
{
    class GameObject;
    class Material;

    inline constexpr const char* kTextRenderingModuleImageName = "VeltoEngine.TextRenderingModule.dll";

    class Font : public Object
    {
    public:
        managed::Delegate* m_FontTextureRebuildCallback;  // Font/FontTextureRebuildCallback, or null
    };
    class GUIText : public Behaviour
    {
    };

    enum class FontStyle : int32_t
    {
        Normal = 0,
        Bold = 1,
        Italic = 2,
        BoldAndItalic = 3,
    };
    // Rows upper, middle, lower; within a row left, centre, right.
    enum class TextAnchor : int32_t
    {
        UpperLeft = 0,
        UpperCenter = 1,
        UpperRight = 2,
        MiddleLeft = 3,
        MiddleCenter = 4,
        MiddleRight = 5,
        LowerLeft = 6,
        LowerCenter = 7,
        LowerRight = 8,
    };
    enum class HorizontalWrapMode : int32_t
    {
        Wrap = 0,
        Overflow = 1,
    };
    enum class VerticalWrapMode : int32_t
    {
        Truncate = 0,
        Overflow = 1,
    };
    // Bits of a generation's errors.
    enum class TextGenerationError : int32_t
    {
        None = 0,
        CustomSizeOnNonDynamicFont = 1,
        CustomStyleOnNonDynamicFont = 2,
        NoFont = 4,
    };

    struct TextGenerationSettings
    {
        Font* font;
        Color color;
        int32_t fontSize;
        float lineSpacing;
        bool richText;
        float scaleFactor;
        int32_t fontStyle;
        int32_t textAnchor;
        bool alignByGeometry;
        bool resizeTextForBestFit;
        int32_t resizeTextMinSize;
        int32_t resizeTextMaxSize;
        bool updateBounds;
        int32_t verticalOverflow;
        int32_t horizontalOverflow;
        Vector2 generationExtents;
        Vector2 pivot;
        bool generateOutOfBounds;
    };
    static_assert(sizeof(TextGenerationSettings) == 96 && offsetof(TextGenerationSettings, generateOutOfBounds) == 88);
    // The cache's comparison: colours, scale, spacing, extents and pivot approximately, the rest
    // exactly, the font by engine-object equality; generateOutOfBounds takes no part.
    bool TextGenerationSettings_Equals(const TextGenerationSettings& a, const TextGenerationSettings& b);

    struct UIVertex
    {
        Vector3 position;
        Vector3 normal;
        Vector4 tangent;
        Color32 color;
        Vector2 uv0, uv1, uv2, uv3;
    };
    static_assert(sizeof(UIVertex) == 76);
    struct UICharInfo
    {
        Vector2 cursorPos;
        float charWidth;
    };
    struct UILineInfo
    {
        int32_t startCharIdx;
        int32_t height;
        float topY;
        float leading;
    };
    struct CharacterInfo
    {
        int32_t index;
        Rect uv;
        Rect vert;
        float width;
        int32_t size;
        int32_t style;
        bool flipped;
    };
    // UIVertex.defaultVertex: position 0, normal (0, 0, -1), tangent (1, 0, 0, -1), white, uvs 0.
    UIVertex UIVertex_get_defaultVertex();

    class TextGenerator : public managed::Object
    {
    public:
        void* m_Ptr;  // the native generator (first field), null after Dispose
        managed::String* m_LastString;
        TextGenerationSettings m_LastSettings;
        bool m_HasGenerated;
        int32_t m_LastValid;
        managed::ListObject* m_Verts;
        managed::ListObject* m_Characters;
        managed::ListObject* m_Lines;
        bool m_CachedVerts;
        bool m_CachedCharacters;
        bool m_CachedLines;
    };

    // ---- Font ----
    // new Font(): an empty static native font bound to the object.
    void Font_ctor(Font* self);
    Font* Font_New();
    Material* Font_get_material(Font* self);
    bool Font_HasCharacter(Font* self, char16_t c);
    bool Font_get_dynamic(Font* self);
    int32_t Font_get_fontSize(Font* self);
    // The static event (Action<Font>); lock-free combine and remove.
    void Font_add_textureRebuilt(managed::Delegate* handler);
    void Font_remove_textureRebuilt(managed::Delegate* handler);
    managed::Delegate* Font_get_textureRebuiltHandlers();
    // What the engine calls after a font's texture was rebuilt: the static handlers with the font,
    // then the font's own callback (a null font raises System.NullReferenceException there).
    void Font_InvokeTextureRebuilt_Internal(Font* font);
    managed::Class* Font_FontTextureRebuildCallbackClass();

    // ---- GUIText ----
    void GUIText_set_text(GUIText* self, managed::String* value);

    // ---- TextGenerator ----
    void TextGenerator_ctor(TextGenerator* self);
    // verts (capacity (initialCapacity + 1) × 4), characters (initialCapacity + 1), lines (20), then
    // the native generator.
    void TextGenerator_ctor(TextGenerator* self, int32_t initialCapacity);
    TextGenerator* TextGenerator_New(int32_t initialCapacity = 50);
    void TextGenerator_Dispose(TextGenerator* self);
    bool TextGenerator_Populate(TextGenerator* self, managed::String* str, TextGenerationSettings settings);
    // The error flags; the cache answers the last ones when text and settings are unchanged.
    int32_t TextGenerator_PopulateWithError(TextGenerator* self, managed::String* str, TextGenerationSettings settings);
    // Logs an error for each of the font errors (naming the font); false on any error.
    bool TextGenerator_PopulateWithErrors(TextGenerator* self, managed::String* str, TextGenerationSettings settings, GameObject* context);
    float TextGenerator_GetPreferredWidth(TextGenerator* self, managed::String* str, TextGenerationSettings settings);
    float TextGenerator_GetPreferredHeight(TextGenerator* self, managed::String* str, TextGenerationSettings settings);
    void TextGenerator_Invalidate(TextGenerator* self);
    Rect TextGenerator_get_rectExtents(TextGenerator* self);
    // The cached copies of the last generation (the same list objects every time, refreshed when
    // first read after a generation).
    managed::ListObject* TextGenerator_get_verts(TextGenerator* self);
    managed::ListObject* TextGenerator_get_characters(TextGenerator* self);
    managed::ListObject* TextGenerator_get_lines(TextGenerator* self);
    void TextGenerator_GetVertices(TextGenerator* self, managed::Object* list);
    void TextGenerator_GetCharacters(TextGenerator* self, managed::Object* list);
    void TextGenerator_GetLines(TextGenerator* self, managed::Object* list);
    int32_t TextGenerator_get_characterCount(TextGenerator* self);
    int32_t TextGenerator_get_lineCount(TextGenerator* self);
    int32_t TextGenerator_get_characterCountVisible(TextGenerator* self);
}

// Declares "VeltoEngine.TextRenderingModule.dll" with the managed runtime (once; after the core
// module). The text module registers it when its layer is installed.
void RegisterTextRenderingModuleImage();
