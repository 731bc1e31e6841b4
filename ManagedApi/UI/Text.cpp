/*
 * Implements a text graphic for the managed UI: it turns a string and its font settings into quads
 * and reports preferred sizes to the layout system. Setters compare the new value with the old and
 * mark vertices, layout or everything dirty, and a later mesh pass reads the settings again. Two
 * lazily made generators keep drawing and measuring apart, while a flag mutes font texture
 * callbacks during mesh building. The declare functions at the end register the type: the class
 * step has to run before the member step, which also fills the method handles that the text
 * accessors dispatch through.
 */
#include "ManagedApi/UI/Text.h"

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/CanvasUpdateRegistry.h"
#include "ManagedApi/UI/FontData.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/LayoutRebuilder.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "ManagedApi/UI/VertexHelper.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // Null until DeclareUITextClasses stores the class; DeclareUITextMembers then builds on
        // it.
        managed::Class* g_TextClass = nullptr;
        // Handles of the virtual get_text and set_text, filled by DeclareUITextMembers.
        // Text_get_text and Text_set_text need them, so neither can be called before the members
        // are declared.
        managed::Method* g_TextGetText = nullptr;
        managed::Method* g_TextSetText = nullptr;

        // The null test comes first, so the length is read only from a real string.
        bool TextIsNullOrEmpty(managed::String* text) { return text == nullptr || managed::StringGetLength(text) == 0; }
        bool TextSameString(managed::String* a, managed::String* b)
        {
            // The same reference is equal without reading a character, and this also covers two
            // nulls. A single null is then unequal to any string, even an empty one.
            if (a == b)
                return true;
            if (a == nullptr || b == nullptr)
                return false;
            // Equal lengths let one index run over both buffers. The comparison is by UTF-16 code
            // unit, so two spellings of the same accented letter count as different.
            const int32_t length = managed::StringGetLength(a);
            if (length != managed::StringGetLength(b))
                return false;
            const char16_t* x = managed::StringGetChars(a);
            const char16_t* y = managed::StringGetChars(b);
            for (int32_t i = 0; i < length; ++i)
                if (x[i] != y[i])
                    return false;
            return true;
        }

        // Checks both the text and its font data before the dereference. The result refers into
        // the live FontData object, so a write through it changes the setting itself.
        FontData& TextFontData(Text* self)
        {
            RequireReceiver(self);
            RequireReceiver(self->m_FontData);
            return *self->m_FontData;
        }

        // A font-data setting that marks the vertices, then the layout, when it changes.
        template <class M, M FontData::*Member>
        void TextSetLaidOut(Text* self, M value)
        {
            M& field = TextFontData(self).*Member;
            // Assigning the current value leaves the graphic clean, so repeated sets cost no
            // rebuild.
            if (field == value)
                return;
            field = value;
            Graphic_SetVerticesDirty(self);
            Graphic_SetLayoutDirty(self);
        }
        // The member pointer is a template argument, so each pair of accessors below names the
        // same FontData field at compile time.
        template <class M, M FontData::*Member>
        M TextGetSetting(Text* self)
        {
            return TextFontData(self).*Member;
        }

        // The managed overrides' own code.
        Texture* TextMainTextureOwn(Text* self) { return Text_get_mainTexture(self); }
        void TextUpdateGeometryOwn(Text* self) { Text_UpdateGeometry(self); }
        void TextPopulateOwn(Text* self, VertexHelper* toFill) { Text_OnPopulateMesh(self, toFill); }
        void TextOnEnableOwn(Text* self) { Text_OnEnable(self); }
        void TextOnDisableOwn(Text* self) { Text_OnDisable(self); }
        // The generators hold native memory that only their finalizer frees otherwise, and a player
        // that quits collects nothing first: a destroyed text frees them at once.
        void TextOnDestroyOwn(Text* self)
        {
            for (TextGenerator** generator : {&self->m_TextCache, &self->m_TextCacheForLayout})
            {
                // Clearing the field after the dispose matters: the cached getters create a
                // generator only when the field is null, so a later call makes a new one instead
                // of handing out the disposed one.
                if (*generator != nullptr)
                    TextGenerator_Dispose(*generator);
                *generator = nullptr;
            }
        }
        float TextZero(Text*) { return 0.0f; }
        // A negative flexible size tells the layout system that this element sets none.
        float TextUnset(Text*) { return -1.0f; }
        int32_t TextLayoutPriority(Text*) { return 0; }
        void TextNothing(Text*) {}
    }

    managed::Class* TextClass() { return g_TextClass; }

    void Text_ctor(Text* self)
    {
        RequireReceiver(self);
        // The fields are filled before the base constructor runs, the order in which managed field
        // initializers execute.
        self->m_FontData = FontData_get_defaultFontData();
        self->m_Text = managed::StringEmpty();
        self->m_DisableFontTextureRebuiltCallback = false;
        // Scratch space for exactly one quad. Text_OnPopulateMesh refills these four vertices for
        // each quad rather than allocating.
        self->m_TempVerts = managed::ArrayNew(managed::ClassOf<UIVertex>(), 4);
        MaskableGraphic_ctor(self);
        // Selects mesh building through the VertexHelper that Text_OnPopulateMesh fills.
        Graphic_set_useLegacyMeshGeneration(self, false);
    }

    // Creates the drawing generator on first use and keeps it in m_TextCache. Its initial capacity
    // comes from the text at that moment; a null or empty text uses the default constructor.
    TextGenerator* Text_get_cachedTextGenerator(Text* self)
    {
        RequireReceiver(self);
        if (self->m_TextCache == nullptr)
        {
            const int32_t length = self->m_Text != nullptr ? managed::StringGetLength(self->m_Text) : 0;
            self->m_TextCache = length != 0 ? TextGenerator_New(length) : TextGenerator_New();
        }
        return self->m_TextCache;
    }

    // A separate generator for measuring, so that asking for a preferred size does not replace the
    // result held by the drawing generator.
    TextGenerator* Text_get_cachedTextGeneratorForLayout(Text* self)
    {
        RequireReceiver(self);
        if (self->m_TextCacheForLayout == nullptr)
            self->m_TextCacheForLayout = TextGenerator_New();
        return self->m_TextCacheForLayout;
    }

    // Tries the font material's texture first, since the glyphs live there, then the graphic's own
    // material, then the base default. A font with a destroyed material or texture falls through
    // to the next choice.
    Texture* Text_get_mainTexture(Text* self)
    {
        Font* font = Text_get_font(self);
        if (Alive(font))
        {
            Material* material = Font_get_material(font);
            if (Alive(material))
            {
                Texture* texture = Material_get_mainTexture(material);
                if (Alive(texture))
                    return texture;
            }
        }
        if (Alive(self->m_Material))
            return Material_get_mainTexture(self->m_Material);
        return Graphic_get_mainTextureBase(self);
    }

    void Text_FontTextureChanged(Text* self)
    {
        // The flag is set while Text_OnPopulateMesh runs. Generating text can itself rebuild the
        // font texture, and reacting here would invalidate the generator in the middle of its
        // work.
        if (!Alive(self) || self->m_DisableFontTextureRebuiltCallback)
            return;
        // Done before the active test, so an inactive text also drops glyph coordinates that refer
        // to the old texture.
        TextGenerator_Invalidate(Text_get_cachedTextGenerator(self));
        if (!UIBehaviour_IsActive(self))
            return;
        // During a running canvas rebuild the geometry is refreshed at once; otherwise everything
        // is marked dirty for the next rebuild.
        if (CanvasUpdateRegistry_IsRebuildingGraphics() || CanvasUpdateRegistry_IsRebuildingLayout())
            Graphic_UpdateGeometry(self);
        else
            Graphic_SetAllDirty(self);
    }

    Font* Text_get_font(Text* self) { return TextFontData(self).m_Font; }
    void Text_set_font(Text* self, Font* value)
    {
        if (Object_op_Equality(TextFontData(self).m_Font, value))
            return;
        // Untracking comes before the assignment and tracking after it, so the tracker sees the
        // old font in the first call and the new font in the second. Swapping them would leave the
        // old font's entry in place.
        FontUpdateTracker_UntrackText(self);
        self->m_FontData->m_Font = value;
        FontUpdateTracker_TrackText(self);
        Graphic_SetAllDirty(self);
    }

    // Dispatches through the virtual method, so a managed subclass that overrides the property is
    // honoured. Text_get_textBase and Text_set_textBase are the bodies that run without an
    // override.
    managed::String* Text_get_text(Text* self) { return CallVirtual<managed::String*>(g_TextGetText, self); }
    void Text_set_text(Text* self, managed::String* value) { CallVirtual<void>(g_TextSetText, self, value); }
    managed::String* Text_get_textBase(Text* self)
    {
        RequireReceiver(self);
        return self->m_Text;
    }
    void Text_set_textBase(Text* self, managed::String* value)
    {
        RequireReceiver(self);
        // Null and empty are treated alike: going from one to the other changes nothing, and
        // clearing a filled text stores the empty string, never null. Clearing marks only the
        // vertices, not the layout.
        if (TextIsNullOrEmpty(value))
        {
            if (TextIsNullOrEmpty(self->m_Text))
                return;
            self->m_Text = managed::StringEmpty();
            Graphic_SetVerticesDirty(self);
            return;
        }
        // Compares contents, so a new string object with the same characters triggers no rebuild
        // and the old object stays stored.
        if (TextSameString(self->m_Text, value))
            return;
        self->m_Text = value;
        Graphic_SetVerticesDirty(self);
        Graphic_SetLayoutDirty(self);
    }

    bool Text_get_supportRichText(Text* self) { return TextGetSetting<bool, &FontData::m_RichText>(self); }
    void Text_set_supportRichText(Text* self, bool value) { TextSetLaidOut<bool, &FontData::m_RichText>(self, value); }
    bool Text_get_resizeTextForBestFit(Text* self) { return TextGetSetting<bool, &FontData::m_BestFit>(self); }
    void Text_set_resizeTextForBestFit(Text* self, bool value) { TextSetLaidOut<bool, &FontData::m_BestFit>(self, value); }
    int32_t Text_get_resizeTextMinSize(Text* self) { return TextGetSetting<int32_t, &FontData::m_MinSize>(self); }
    void Text_set_resizeTextMinSize(Text* self, int32_t value) { TextSetLaidOut<int32_t, &FontData::m_MinSize>(self, value); }
    int32_t Text_get_resizeTextMaxSize(Text* self) { return TextGetSetting<int32_t, &FontData::m_MaxSize>(self); }
    void Text_set_resizeTextMaxSize(Text* self, int32_t value) { TextSetLaidOut<int32_t, &FontData::m_MaxSize>(self, value); }
    TextAnchor Text_get_alignment(Text* self) { return TextGetSetting<TextAnchor, &FontData::m_Alignment>(self); }
    void Text_set_alignment(Text* self, TextAnchor value) { TextSetLaidOut<TextAnchor, &FontData::m_Alignment>(self, value); }
    bool Text_get_alignByGeometry(Text* self) { return TextGetSetting<bool, &FontData::m_AlignByGeometry>(self); }
    // Written out instead of using TextSetLaidOut because this setting marks only the vertices and
    // leaves the layout alone.
    void Text_set_alignByGeometry(Text* self, bool value)
    {
        bool& field = TextFontData(self).m_AlignByGeometry;
        if (field == value)
            return;
        field = value;
        Graphic_SetVerticesDirty(self);
    }
    int32_t Text_get_fontSize(Text* self) { return TextGetSetting<int32_t, &FontData::m_FontSize>(self); }
    void Text_set_fontSize(Text* self, int32_t value) { TextSetLaidOut<int32_t, &FontData::m_FontSize>(self, value); }
    HorizontalWrapMode Text_get_horizontalOverflow(Text* self) { return TextGetSetting<HorizontalWrapMode, &FontData::m_HorizontalOverflow>(self); }
    void Text_set_horizontalOverflow(Text* self, HorizontalWrapMode value)
    {
        TextSetLaidOut<HorizontalWrapMode, &FontData::m_HorizontalOverflow>(self, value);
    }
    VerticalWrapMode Text_get_verticalOverflow(Text* self) { return TextGetSetting<VerticalWrapMode, &FontData::m_VerticalOverflow>(self); }
    void Text_set_verticalOverflow(Text* self, VerticalWrapMode value) { TextSetLaidOut<VerticalWrapMode, &FontData::m_VerticalOverflow>(self, value); }
    float Text_get_lineSpacing(Text* self) { return TextGetSetting<float, &FontData::m_LineSpacing>(self); }
    void Text_set_lineSpacing(Text* self, float value) { TextSetLaidOut<float, &FontData::m_LineSpacing>(self, value); }
    FontStyle Text_get_fontStyle(Text* self) { return TextGetSetting<FontStyle, &FontData::m_FontStyle>(self); }
    void Text_set_fontStyle(Text* self, FontStyle value) { TextSetLaidOut<FontStyle, &FontData::m_FontStyle>(self, value); }

    // Gives the factor between generator pixels and local units; callers divide by it. A dynamic
    // font, or none, follows the canvas scale. A static font has glyphs of one size, so the ratio
    // does the scaling: a font made at 32 and shown at 16 gives 2, and a glyph 32 pixels high ends
    // up 16 units high.
    float Text_get_pixelsPerUnit(Text* self)
    {
        Canvas* canvas = Graphic_get_canvas(self);
        if (!Alive(canvas))
            return 1.0f;
        Font* font = Text_get_font(self);
        if (!Alive(font) || Font_get_dynamic(font))
            return Canvas_get_scaleFactor(canvas);
        const int32_t size = self->m_FontData->m_FontSize;
        const int32_t fontSize = Font_get_fontSize(font);
        // Keeps the division below away from zero; a nonpositive size on either side means no
        // scaling.
        if (size <= 0 || fontSize <= 0)
            return 1.0f;
        return float(fontSize) / float(size);
    }

    // Goes through the font setter, so the tracker and the dirty marks stay right.
    void Text_AssignDefaultFont(Text* self)
    {
        Text_set_font(self, Resources_GetBuiltinResource<Font>(managed::StringNew(kBuiltinFontName)));
    }

    TextGenerationSettings Text_GetGenerationSettings(Text* self, Vector2 extents)
    {
        const FontData& data = TextFontData(self);
        // Value initialization zeroes the settings. With a static or missing font the three size
        // fields stay 0, and Text_get_pixelsPerUnit carries the scale instead.
        TextGenerationSettings settings{};
        settings.generationExtents = extents;
        if (Alive(data.m_Font) && Font_get_dynamic(data.m_Font))
        {
            settings.fontSize = data.m_FontSize;
            settings.resizeTextMinSize = data.m_MinSize;
            settings.resizeTextMaxSize = data.m_MaxSize;
        }
        settings.textAnchor = int32_t(data.m_Alignment);
        settings.alignByGeometry = data.m_AlignByGeometry;
        settings.scaleFactor = Text_get_pixelsPerUnit(self);
        settings.color = Graphic_get_color(self);
        settings.font = data.m_Font;
        settings.pivot = RectTransform_get_pivot(Graphic_get_rectTransform(self));
        settings.richText = data.m_RichText;
        settings.lineSpacing = data.m_LineSpacing;
        settings.fontStyle = int32_t(data.m_FontStyle);
        settings.resizeTextForBestFit = data.m_BestFit;
        settings.updateBounds = false;
        settings.horizontalOverflow = int32_t(data.m_HorizontalOverflow);
        settings.verticalOverflow = int32_t(data.m_VerticalOverflow);
        settings.generateOutOfBounds = false;
        return settings;
    }

    // Maps the nine anchors, stored row by row from the top left, to a pivot whose y grows
    // upwards. Value 5 has column 5 % 3 = 2 and row 5 / 3 = 1, giving (1, 0.5). Values outside 0
    // to 8 give (0, 0), the same as the lower left anchor 6.
    Vector2 Text_GetTextAnchorPivot(TextAnchor anchor)
    {
        const int32_t value = int32_t(anchor);
        if (value < 0 || value > 8)
            return Vector2{0.0f, 0.0f};
        const float columns[] = {0.0f, 0.5f, 1.0f};
        const float rows[] = {1.0f, 0.5f, 0.0f};
        return Vector2{columns[value % 3], rows[value / 3]};
    }

    // Without a live font there are no glyphs to build, so the present geometry is left untouched.
    void Text_UpdateGeometry(Text* self)
    {
        if (Alive(Text_get_font(self)))
            Graphic_UpdateGeometryBase(self);
    }

    // Generates the text for the current rectangle, then copies it into toFill as quads, scaled to
    // local units and aligned to pixels. Without a live font it returns before touching toFill.
    void Text_OnPopulateMesh(Text* self, VertexHelper* toFill)
    {
        if (!Alive(Text_get_font(self)))
            return;
        // Mutes Text_FontTextureChanged until the mesh is finished; the last line of the method
        // lifts this again.
        self->m_DisableFontTextureRebuiltCallback = true;
        const Rect rect = RectTransform_get_rect(Graphic_get_rectTransform(self));
        const TextGenerationSettings settings = Text_GetGenerationSettings(self, Vector2{rect.width, rect.height});
        // The string to draw comes from the virtual getter, so an overridden text property decides
        // what appears.
        TextGenerator* generator = Text_get_cachedTextGenerator(self);
        (void)TextGenerator_PopulateWithErrors(generator, Text_get_text(self), settings, Component_get_gameObject(self));
        managed::ListObject* verts = TextGenerator_get_verts(generator);
        // Clearing comes before the vertex count is tested, so a result without vertices also
        // removes the previous text.
        VertexHelper_Clear(toFill);
        // A generator that gave no vertices at all draws nothing (there is no first vertex to align).
        if (verts->m_Size > 0)
        {
            const UIVertex* generated = verts->m_Items->Elements<UIVertex>();
            const float unitsPerPixel = 1.0f / Text_get_pixelsPerUnit(self);
            // The last four vertices are left out. With 12 vertices the count is 8, giving two
            // quads; with 4 or fewer the loop does not run.
            const int32_t count = verts->m_Size - 4;
            // The offset is worked out once from the first vertex and applied to all, which keeps
            // the spacing between glyphs intact. If that vertex scales to x = 5.3 and the adjusted
            // point is 5.0, shift.x becomes -0.3 for the whole text.
            Vector2 shift{generated[0].position.x * unitsPerPixel, generated[0].position.y * unitsPerPixel};
            const Vector2 adjusted = Graphic_PixelAdjustPoint(self, shift);
            shift = Vector2{adjusted.x - shift.x, adjusted.y - shift.y};
            const bool shifted = Vector2_op_Inequality(shift, Vector2{0.0f, 0.0f});
            UIVertex* quad = self->m_TempVerts->Elements<UIVertex>();
            for (int32_t i = 0; i < count; ++i)
            {
                // Cycles through 0 to 3, so each quad is handed over once its fourth vertex is
                // written, at i = 3, 7 and so on. A trailing group of fewer than four is not
                // added.
                const int32_t slot = i & 3;
                quad[slot] = generated[i];
                quad[slot].position.x *= unitsPerPixel;
                quad[slot].position.y *= unitsPerPixel;
                quad[slot].position.z *= unitsPerPixel;
                if (shifted)
                {
                    quad[slot].position.x += shift.x;
                    quad[slot].position.y += shift.y;
                }
                if (slot == 3)
                    VertexHelper_AddQuad(toFill, self->m_TempVerts);
            }
        }
        self->m_DisableFontTextureRebuiltCallback = false;
    }

    void Text_OnEnable(Text* self)
    {
        MaskableGraphic_OnEnable(self);
        // While disabled, the text was not tracked and heard of no font texture changes, so any
        // cached result may be out of date.
        TextGenerator_Invalidate(Text_get_cachedTextGenerator(self));
        FontUpdateTracker_TrackText(self);
    }

    void Text_OnDisable(Text* self)
    {
        // Undoes the enable steps in reverse: tracking ends before the base class is disabled.
        FontUpdateTracker_UntrackText(self);
        MaskableGraphic_OnDisable(self);
    }

    float Text_get_preferredWidth(Text* self)
    {
        // Zero extents, because the width wanted by the text must not depend on the width it has
        // now.
        const TextGenerationSettings settings = Text_GetGenerationSettings(self, Vector2{0.0f, 0.0f});
        // Measures the stored m_Text, not the virtual property. The generator answers in pixels,
        // so 120 with a factor of 2 becomes 60 units.
        return TextGenerator_GetPreferredWidth(Text_get_cachedTextGeneratorForLayout(self), self->m_Text, settings) / Text_get_pixelsPerUnit(self);
    }

    float Text_get_preferredHeight(Text* self)
    {
        // The height depends on where lines wrap, so the current width goes in and only the height
        // is left open. The width must therefore be settled before this value means anything.
        const Rect rect = Graphic_GetPixelAdjustedRect(self);
        const TextGenerationSettings settings = Text_GetGenerationSettings(self, Vector2{rect.width, 0.0f});
        return TextGenerator_GetPreferredHeight(Text_get_cachedTextGeneratorForLayout(self), self->m_Text, settings) / Text_get_pixelsPerUnit(self);
    }
}

void DeclareUITextClasses(managed::Image* image)
{
    using namespace VeltoEngine::UI;
    // The base class must already be declared, as it is passed in as the parent.
    g_TextClass = managed::DeclareClass<Text>(image, "VeltoEngine.UI", "Text", MaskableGraphicClass()).Get();
}

// Adds fields, methods and overrides to the class made above. The name strings are what managed
// code binds to, so renaming a C++ function is harmless while changing a string is not.
void DeclareUITextMembers(managed::Image*)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    managed::Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");

    ClassBuilder<Text> klass(g_TextClass);
    klass.Implements(ILayoutElementClass());
    // Font data and text carry SerializeField because they are not public but have to be saved
    // with the object.
    klass.FieldOf("m_FontData", &Text::m_FontData, TypeRef{FontDataClass()}, kFieldFamily).Attribute(serializeField);
    klass.Field("m_Text", &Text::m_Text, kFieldFamily).Attribute(serializeField);
    // The generators are runtime caches kept out of serialization; the getters recreate them on
    // demand.
    klass.Field("m_TextCache", &Text::m_TextCache, kFieldPrivate | kFieldNotSerialized);
    klass.Field("m_TextCacheForLayout", &Text::m_TextCacheForLayout, kFieldPrivate | kFieldNotSerialized);
    klass.Field("m_DisableFontTextureRebuiltCallback", &Text::m_DisableFontTextureRebuiltCallback, kFieldFamily | kFieldNotSerialized);
    // Marked init-only: the constructor assigns the array once, and afterwards only its elements
    // change.
    klass.FieldOf("m_TempVerts", &Text::m_TempVerts, TypeRef{ArrayClassOf(ClassOf<UIVertex>(), 1)}, kFieldPrivate | kFieldNotSerialized | kFieldInitOnly);

    klass.InstanceMethod<&Text_ctor>(".ctor");
    klass.InstanceMethod<&Text_get_cachedTextGenerator>("get_cachedTextGenerator");
    klass.InstanceMethod<&Text_get_cachedTextGeneratorForLayout>("get_cachedTextGeneratorForLayout");
    klass.InstanceMethod<&Text_FontTextureChanged>("FontTextureChanged");
    klass.InstanceMethod<&Text_get_font>("get_font");
    klass.InstanceMethod<&Text_set_font>("set_font");
    // Registers the base bodies and keeps the handles for dispatch. Registering Text_get_text here
    // instead would make the call dispatch to itself without end.
    g_TextGetText = DeclareVirtual<&Text_get_textBase>(klass, "get_text").Get();
    g_TextSetText = DeclareVirtual<&Text_set_textBase>(klass, "set_text").Get();
    klass.InstanceMethod<&Text_get_supportRichText>("get_supportRichText");
    klass.InstanceMethod<&Text_set_supportRichText>("set_supportRichText");
    klass.InstanceMethod<&Text_get_resizeTextForBestFit>("get_resizeTextForBestFit");
    klass.InstanceMethod<&Text_set_resizeTextForBestFit>("set_resizeTextForBestFit");
    klass.InstanceMethod<&Text_get_resizeTextMinSize>("get_resizeTextMinSize");
    klass.InstanceMethod<&Text_set_resizeTextMinSize>("set_resizeTextMinSize");
    klass.InstanceMethod<&Text_get_resizeTextMaxSize>("get_resizeTextMaxSize");
    klass.InstanceMethod<&Text_set_resizeTextMaxSize>("set_resizeTextMaxSize");
    klass.InstanceMethod<&Text_get_alignment>("get_alignment");
    klass.InstanceMethod<&Text_set_alignment>("set_alignment");
    klass.InstanceMethod<&Text_get_alignByGeometry>("get_alignByGeometry");
    klass.InstanceMethod<&Text_set_alignByGeometry>("set_alignByGeometry");
    klass.InstanceMethod<&Text_get_fontSize>("get_fontSize");
    klass.InstanceMethod<&Text_set_fontSize>("set_fontSize");
    klass.InstanceMethod<&Text_get_horizontalOverflow>("get_horizontalOverflow");
    klass.InstanceMethod<&Text_set_horizontalOverflow>("set_horizontalOverflow");
    klass.InstanceMethod<&Text_get_verticalOverflow>("get_verticalOverflow");
    klass.InstanceMethod<&Text_set_verticalOverflow>("set_verticalOverflow");
    klass.InstanceMethod<&Text_get_lineSpacing>("get_lineSpacing");
    klass.InstanceMethod<&Text_set_lineSpacing>("set_lineSpacing");
    klass.InstanceMethod<&Text_get_fontStyle>("get_fontStyle");
    klass.InstanceMethod<&Text_set_fontStyle>("set_fontStyle");
    klass.InstanceMethod<&Text_get_pixelsPerUnit>("get_pixelsPerUnit");
    klass.InstanceMethod<&Text_AssignDefaultFont>("AssignDefaultFont");
    klass.InstanceMethod<&Text_GetGenerationSettings>("GetGenerationSettings");
    // Registered with Method rather than InstanceMethod because the function takes no receiver.
    klass.Method<&Text_GetTextAnchorPivot>("GetTextAnchorPivot");

    // These slots replace inherited behaviour, so the canvas and lifecycle calls made on the base
    // type reach the text's own code.
    DeclareVirtual<&TextMainTextureOwn>(klass, "get_mainTexture");
    DeclareVirtual<&TextUpdateGeometryOwn>(klass, "UpdateGeometry");
    DeclareVirtual<&TextPopulateOwn>(klass, "OnPopulateMesh");
    DeclareVirtual<&TextOnEnableOwn>(klass, "OnEnable");
    DeclareVirtual<&TextOnDisableOwn>(klass, "OnDisable");
    DeclareVirtual<&TextOnDestroyOwn>(klass, "OnDestroy");

    // The layout element's values.
    DeclareVirtual<&TextNothing>(klass, "CalculateLayoutInputHorizontal");
    // Both calculate steps do nothing, as the preferred sizes are computed afresh each time they
    // are read.
    DeclareVirtual<&TextNothing>(klass, "CalculateLayoutInputVertical");
    DeclareVirtual<&TextZero>(klass, "get_minWidth");
    DeclareVirtual<&Text_get_preferredWidth>(klass, "get_preferredWidth");
    DeclareVirtual<&TextUnset>(klass, "get_flexibleWidth");
    DeclareVirtual<&TextZero>(klass, "get_minHeight");
    DeclareVirtual<&Text_get_preferredHeight>(klass, "get_preferredHeight");
    DeclareVirtual<&TextUnset>(klass, "get_flexibleHeight");
    DeclareVirtual<&TextLayoutPriority>(klass, "get_layoutPriority");
}
