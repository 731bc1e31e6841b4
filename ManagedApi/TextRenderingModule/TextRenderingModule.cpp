/*
 * Implements the managed text classes in C++ and declares them to the managed runtime. Most
 * members forward to engine internal calls through named slots, while the text generator adds a
 * cache: populating stores the text, the settings and the error, and the result lists are fetched
 * from the engine only when first read afterwards. The module image has to be registered, and its
 * declaration run, before fonts, generators or delegates are created, because that fills the class
 * pointers kept here. The handlers for rebuilt font textures are shared by all fonts and are
 * changed with atomic exchanges.
 */
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"

#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::Delegate;
    using managed::InternalCallSlot;
    using managed::ListObject;

    namespace
    {
        // These class pointers stay null until DeclareTextRenderingModule fills them; the
        // generator's constructor and the handler updates depend on them.
        managed::Class* g_TextureRebuiltClass = nullptr;        // Action<Font>
        managed::Class* g_RebuildCallbackClass = nullptr;       // Font/FontTextureRebuildCallback
        managed::Class* g_VertexListClass = nullptr;            // List<UIVertex>
        managed::Class* g_CharacterListClass = nullptr;         // List<UICharInfo>
        managed::Class* g_LineListClass = nullptr;              // List<UILineInfo>
        // The static field textureRebuilt (static data is a root of the collector); replaced whole.
        Delegate* s_TextureRebuilt = nullptr;
        // UIVertex's static fields.
        Color32 s_DefaultColor{};
        Vector4 s_DefaultTangent{};
        // Zero until UIVertexStaticInitializer has run; UIVertex_get_defaultVertex relies on that
        // to see whether it must run it.
        UIVertex s_DefaultVertex{};

        // The internal calls take booleans as 32-bit integers, so the value is normalised to
        // exactly 1 or 0.
        int32_t Flag(bool value) { return value ? 1 : 0; }

        // Read, combine or remove, check, exchange; again from the read when another thread changed
        // the field in between.
        template<Delegate* (*Operation)(Delegate*, Delegate*)>
        void UpdateTextureRebuilt(Delegate* handler)
        {
            // The acquire load pairs with the release in the exchange, so a delegate list
            // published by another thread is seen fully built.
            Delegate* seen = __atomic_load_n(&s_TextureRebuilt, __ATOMIC_ACQUIRE);
            for (;;)
            {
                // The result is checked before the exchange, so a delegate of the wrong type does
                // not get into the shared field.
                Delegate* updated = static_cast<Delegate*>(CastStrict(Operation(seen, handler), g_TextureRebuiltClass));
                // On failure the exchange writes the field's current value into seen, so the next
                // round works on fresh data. If one thread adds A while another adds B, the loser
                // of the race combines again with the winner's list and neither handler is lost.
                if (__atomic_compare_exchange_n(&s_TextureRebuilt, &seen, updated, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
                    return;
            }
        }

        // Copies the text into a std::string before the runtime's buffer is released; after
        // FreeText the pointer must not be used.
        std::string NameOf(Font* font)
        {
            char* text = managed::StringToUtf8(Object_get_name(font));
            std::string name = text;
            managed::FreeText(text);
            return name;
        }

        // Runs as the managed static constructor, at the end of the module's declaration, and on
        // demand from UIVertex_get_defaultVertex. Running it again writes the same values.
        void UIVertexStaticInitializer()
        {
            s_DefaultColor = Color32{255, 255, 255, 255};
            s_DefaultTangent = Vector4{1.0f, 0.0f, 0.0f, -1.0f};
            // Must come last, because it copies the default tangent and colour assigned just
            // above.
            s_DefaultVertex = UIVertex{Vector3{0, 0, 0}, Vector3{0, 0, -1}, s_DefaultTangent, s_DefaultColor, Vector2{0, 0}, Vector2{0, 0}, Vector2{0, 0},
                                       Vector2{0, 0}};
        }

        // Builds the list without running its managed constructor: the backing array is attached
        // directly, and its length is the list's capacity. The capacity must not be negative,
        // since the conversion to size_t would turn it into a huge length.
        ListObject* NewList(managed::Class* listClass, managed::Class* elementClass, int32_t capacity)
        {
            auto* list = static_cast<ListObject*>(managed::ObjectNew(listClass));
            list->m_Items = managed::ArrayNew(elementClass, size_t(capacity));
            return list;
        }
    }

    UIVertex UIVertex_get_defaultVertex()
    {
        // The initialised normal is (0, 0, -1), so a z of 0 can only mean that the initializer has
        // not run yet.
        if (s_DefaultVertex.normal.z == 0.0f)
            UIVertexStaticInitializer();
        return s_DefaultVertex;
    }

    // Decides whether a generator can reuse its last layout. Floating-point values are compared
    // with Mathf_Approximately, so rounding noise does not force a new layout; integers and flags
    // must match exactly, and fonts are compared with the engine's object equality instead of by
    // pointer.
    bool TextGenerationSettings_Equals(const TextGenerationSettings& a, const TextGenerationSettings& b)
    {
        return Mathf_Approximately(a.color.r, b.color.r) && Mathf_Approximately(a.color.g, b.color.g) && Mathf_Approximately(a.color.b, b.color.b) &&
               Mathf_Approximately(a.color.a, b.color.a) && a.fontSize == b.fontSize && Mathf_Approximately(a.scaleFactor, b.scaleFactor) &&
               a.resizeTextMinSize == b.resizeTextMinSize && a.resizeTextMaxSize == b.resizeTextMaxSize &&
               Mathf_Approximately(a.lineSpacing, b.lineSpacing) && a.fontStyle == b.fontStyle && a.richText == b.richText &&
               a.textAnchor == b.textAnchor && a.alignByGeometry == b.alignByGeometry && a.resizeTextForBestFit == b.resizeTextForBestFit &&
               a.resizeTextMinSize == b.resizeTextMinSize && a.resizeTextMaxSize == b.resizeTextMaxSize && a.updateBounds == b.updateBounds &&
               a.horizontalOverflow == b.horizontalOverflow && a.verticalOverflow == b.verticalOverflow &&
               Mathf_Approximately(a.generationExtents.x, b.generationExtents.x) && Mathf_Approximately(a.generationExtents.y, b.generationExtents.y) &&
               Mathf_Approximately(a.pivot.x, b.pivot.x) && Mathf_Approximately(a.pivot.y, b.pivot.y) && Object_op_Equality(a.font, b.font);
    }

    // ---- Font ----------------------------------------------------------------------------------------
    void Font_ctor(Font* self)
    {
        // The slot is static so that one slot object serves all calls of this function; the other
        // members with a local slot do the same.
        static InternalCallSlot slot{"VeltoEngine.Font::Internal_CreateFont(VeltoEngine.Font,System.String)"};
        // The second argument is the font's name; null is passed because this constructor takes
        // none.
        CallInternal<void(managed::Object*, managed::String*)>(slot, self, nullptr);
    }
    // ObjectNew only allocates the object, so the constructor has to be called by hand before the
    // font is handed out.
    Font* Font_New()
    {
        auto* font = static_cast<Font*>(managed::ObjectNew(managed::ClassOf<Font>()));
        Font_ctor(font);
        return font;
    }
    Material* Font_get_material(Font* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Font::get_material()"};
        return static_cast<Material*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }
    bool Font_HasCharacter(Font* self, char16_t c)
    {
        static InternalCallSlot slot{"VeltoEngine.Font::HasCharacter(System.Char)"};
        // The character is widened to a 32-bit integer for the call, and any non-zero answer
        // counts as true.
        return CallInternal<int32_t(managed::Object*, int32_t)>(slot, self, int32_t(c)) != 0;
    }
    // ValidatedSettings uses this to decide whether size, style and best fit can be passed to the
    // engine.
    bool Font_get_dynamic(Font* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Font::get_dynamic()"};
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    int32_t Font_get_fontSize(Font* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Font::get_fontSize()"};
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    void Font_add_textureRebuilt(Delegate* handler) { UpdateTextureRebuilt<&managed::DelegateCombine>(handler); }
    void Font_remove_textureRebuilt(Delegate* handler) { UpdateTextureRebuilt<&managed::DelegateRemove>(handler); }
    // Returns a snapshot of the handler list. Adding or removing a handler replaces the field and
    // not the list, so a caller can go on using the snapshot.
    Delegate* Font_get_textureRebuiltHandlers() { return __atomic_load_n(&s_TextureRebuilt, __ATOMIC_ACQUIRE); }
    // The delegate type to use for a font's own rebuild callback; null until the module has been
    // declared.
    managed::Class* Font_FontTextureRebuildCallbackClass() { return g_RebuildCallbackClass; }

    // Runs the handlers shared by all fonts first, then the callback of this font. An exception
    // raised by a shared handler therefore keeps the font's own callback from running.
    void Font_InvokeTextureRebuilt_Internal(Font* font)
    {
        // The list is read once into a local, so another thread that removes the last handler in
        // the meantime cannot turn it into null between the test and the call.
        if (Delegate* handlers = Font_get_textureRebuiltHandlers())
        {
            // One pointer for the single Font argument of the shared handlers; the font's own
            // callback below takes no arguments and so gets no array.
            void* args[] = {font};
            (void)managed::DelegateInvoke(handlers, args, nullptr);
        }
        // The receiver is checked only here, so the shared handlers have already been called when
        // a null font is refused.
        RequireReceiver(font);
        if (font->m_FontTextureRebuildCallback != nullptr)
            (void)managed::DelegateInvoke(font->m_FontTextureRebuildCallback, nullptr, nullptr);
    }

    // ---- GUIText -------------------------------------------------------------------------------------
    void GUIText_set_text(GUIText* self, managed::String* value)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIText::set_text(System.String)"};
        CallInternal<void(managed::Object*, managed::String*)>(slot, self, value);
    }

    // ---- TextGenerator: internal calls ---------------------------------------------------------------
    namespace
    {
        // Lets the engine set up its side of the generator; the constructor calls it once the
        // managed lists exist.
        void Init(TextGenerator* self)
        {
            static InternalCallSlot slot{"VeltoEngine.TextGenerator::Init()"};
            CallInternal<void(managed::Object*)>(slot, self);
        }
        // Kept outside the functions because both Dispose and the finalizer go through it.
        InternalCallSlot s_DisposeSlot{"VeltoEngine.TextGenerator::Dispose_cpp()"};

        // Performs the layout in the engine and returns its error bits, 0 meaning success. The
        // call's own return value is dropped: the error written through the last pointer says more
        // than a yes or no.
        int32_t PopulateInternal(TextGenerator* self, managed::String* str, const TextGenerationSettings& s)
        {
            // The signature here, the function type in the call and the arguments must keep the
            // same order. Vertical overflow comes before horizontal, and since both are plain
            // integers the compiler would not notice a swap.
            static InternalCallSlot slot{
                "VeltoEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp(VeltoEngine.TextGenerator,System.String,VeltoEngine.Font,"
                "VeltoEngine.Color&,System.Int32,System.Single,System.Single,VeltoEngine.FontStyle,System.Boolean,System.Boolean,System.Int32,"
                "System.Int32,System.Int32,System.Int32,System.Boolean,VeltoEngine.TextAnchor,System.Single,System.Single,System.Single,"
                "System.Single,System.Boolean,System.Boolean,System.UInt32&)"};
            // Starts at 0, so a layout in which the engine writes no error counts as successful.
            uint32_t error = 0;
            // The colour is passed by address, so a local copy is handed over and the caller's
            // constant settings stay out of the engine's reach.
            Color color = s.color;
            (void)CallInternal<int32_t(managed::Object*, managed::String*, managed::Object*, const void*, int32_t, float, float, int32_t, int32_t, int32_t,
                                       int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float, float, int32_t, int32_t, uint32_t*)>(
                slot, self, str, s.font, &color, s.fontSize, s.scaleFactor, s.lineSpacing, s.fontStyle, Flag(s.richText), Flag(s.resizeTextForBestFit),
                s.resizeTextMinSize, s.resizeTextMaxSize, s.verticalOverflow, s.horizontalOverflow, Flag(s.updateBounds), s.textAnchor,
                s.generationExtents.x, s.generationExtents.y, s.pivot.x, s.pivot.y, Flag(s.generateOutOfBounds), Flag(s.alignByGeometry), &error);
            return int32_t(error);
        }

        // The three result calls share one signature and differ only in their slot. The list may
        // be the generator's own or one supplied by the caller.
        void FillList(InternalCallSlot& slot, TextGenerator* self, managed::Object* list)
        {
            CallInternal<void(managed::Object*, managed::Object*)>(slot, self, list);
        }
        InternalCallSlot s_VerticesSlot{"VeltoEngine.TextGenerator::GetVerticesInternal(System.Object)"};
        InternalCallSlot s_CharactersSlot{"VeltoEngine.TextGenerator::GetCharactersInternal(System.Object)"};
        InternalCallSlot s_LinesSlot{"VeltoEngine.TextGenerator::GetLinesInternal(System.Object)"};

        // Size and style overrides and best fit need a dynamic font: dropped with a warning.
        TextGenerationSettings ValidatedSettings(TextGenerationSettings settings)
        {
            const bool hasFont = Object_op_Inequality(settings.font, nullptr);
            // Testing hasFont first keeps Font_get_dynamic from being called without a font. For a
            // dynamic font the settings pass through untouched.
            if (hasFont && Font_get_dynamic(settings.font))
                return settings;
            // Size and style are dropped together with a single warning: size 20 with style 0 on a
            // font that is not dynamic becomes size 0 with style 0.
            if (settings.fontSize != 0 || settings.fontStyle != 0)
            {
                // Without a font there is no name to report, so the overrides are cleared
                // silently; PopulateAlways then returns NoFont.
                if (hasFont)
                    Debug_LogWarning(managed::StringNew(("Font '" + NameOf(settings.font) +
                                                         "' is not dynamic: its size and style cannot be overridden, so the text uses its own.")
                                                            .c_str()),
                                     settings.font);
                settings.fontSize = 0;
                settings.fontStyle = 0;
            }
            // Handled apart from size and style, so settings that ask for both an override and
            // best fit produce two warnings.
            if (settings.resizeTextForBestFit)
            {
                if (hasFont)
                    Debug_LogWarning(
                        managed::StringNew(("Font '" + NameOf(settings.font) + "' is not dynamic: best fit needs a dynamic font and is ignored.").c_str()),
                        settings.font);
                settings.resizeTextForBestFit = false;
            }
            return settings;
        }

        // Runs a layout without consulting the cache and records what PopulateWithError needs to
        // recognise the same request later.
        int32_t PopulateAlways(TextGenerator* self, managed::String* str, const TextGenerationSettings& settings)
        {
            self->m_LastString = str;
            self->m_HasGenerated = true;
            // The lists still hold the previous layout, so each must be fetched again when it is
            // next read.
            self->m_CachedVerts = self->m_CachedCharacters = self->m_CachedLines = false;
            // Stores the settings as the caller gave them, before validation. If the validated
            // copy were kept, a request for size 20 on a font that is not dynamic would be
            // compared with a stored size of 0, miss the cache each time, and repeat its layout
            // and warning.
            self->m_LastSettings = settings;
            const TextGenerationSettings valid = ValidatedSettings(settings);
            // Without a font the engine is not called at all. The request still counts as
            // generated, so repeating it returns NoFont from the cache.
            const int32_t error = Object_op_Equality(valid.font, nullptr) ? int32_t(TextGenerationError::NoFont) : PopulateInternal(self, str, valid);
            // Despite its name, this field holds the error code, where 0 means that the layout
            // succeeded.
            self->m_LastValid = error;
            return error;
        }
    }

    // ---- TextGenerator -------------------------------------------------------------------------------
    void TextGenerator_ctor(TextGenerator* self) { TextGenerator_ctor(self, 50); }
    // The capacity counts characters. The lists must be in place before the getters are used,
    // since those pass them to the engine and return them.
    void TextGenerator_ctor(TextGenerator* self, int32_t initialCapacity)
    {
        RequireReceiver(self);
        // Room for four vertices per character, plus one character more than asked for: the
        // default capacity of 50 gives (50 + 1) * 4 = 204 vertices and 51 characters. The line
        // list starts at 20 whatever the capacity.
        self->m_Verts = NewList(g_VertexListClass, managed::ClassOf<UIVertex>(), (initialCapacity + 1) * 4);
        self->m_Characters = NewList(g_CharacterListClass, managed::ClassOf<UICharInfo>(), initialCapacity + 1);
        self->m_Lines = NewList(g_LineListClass, managed::ClassOf<UILineInfo>(), 20);
        Init(self);
    }
    // Allocation and construction are separate steps, as in Font_New; a generator that skipped the
    // constructor would have no result lists.
    TextGenerator* TextGenerator_New(int32_t initialCapacity)
    {
        auto* generator = static_cast<TextGenerator*>(managed::ObjectNew(managed::ClassOf<TextGenerator>()));
        TextGenerator_ctor(generator, initialCapacity);
        return generator;
    }
    // Releases the engine's side right away, on the calling thread, whereas the finalizer has the
    // same call made on the main thread. The managed lists and cache flags are not touched here.
    void TextGenerator_Dispose(TextGenerator* self)
    {
        RequireReceiver(self);
        CallInternal<void(managed::Object*)>(s_DisposeSlot, self);
    }
    namespace
    {
        // The finalizer releases the native generator on the main thread.
        void TextGenerator_Finalize(TextGenerator* self) { managed::CallInternalOnMainThread<managed::Object*>(s_DisposeSlot, self); }
    }

    // The common entry to the layout for the populate and measuring members. Returns the error of
    // the last layout when the request is unchanged, and otherwise runs a new one.
    int32_t TextGenerator_PopulateWithError(TextGenerator* self, managed::String* str, TextGenerationSettings settings)
    {
        RequireReceiver(self);
        // m_HasGenerated is tested first because the stored text and settings mean nothing before
        // the first layout or after Invalidate. Errors are cached as well, so repeating a failed
        // request returns the same code without another engine call or warning.
        if (self->m_HasGenerated && managed::LibraryObjectEquals(str, self->m_LastString) && TextGenerationSettings_Equals(settings, self->m_LastSettings))
            return self->m_LastValid;
        self->m_LastValid = PopulateAlways(self, str, settings);
        return self->m_LastValid;
    }
    bool TextGenerator_Populate(TextGenerator* self, managed::String* str, TextGenerationSettings settings)
    {
        return TextGenerator_PopulateWithError(self, str, settings) == 0;
    }
    // Does the same work as TextGenerator_Populate but also logs why a layout failed, with context
    // as the object the message refers to.
    bool TextGenerator_PopulateWithErrors(TextGenerator* self, managed::String* str, TextGenerationSettings settings, GameObject* context)
    {
        const int32_t error = TextGenerator_PopulateWithError(self, str, settings);
        if (error == 0)
            return true;
        // The font may be null here, since NoFont is one of the errors, so its name is read only
        // after the check.
        const std::string name = Object_op_Inequality(settings.font, nullptr) ? NameOf(settings.font) : std::string("(none)");
        // The error is a set of bits, and each is tested on its own: a layout that fails on both
        // size and style logs two messages. An error with neither bit, as a missing font may give,
        // returns false without a log.
        if ((error & int32_t(TextGenerationError::CustomSizeOnNonDynamicFont)) != 0)
            Debug_LogErrorContext(managed::StringNew(("Font '" + name + "' is not dynamic, so it cannot be laid out at a custom size.").c_str()), context);
        if ((error & int32_t(TextGenerationError::CustomStyleOnNonDynamicFont)) != 0)
            Debug_LogErrorContext(managed::StringNew(("Font '" + name + "' is not dynamic, so it cannot be laid out in a custom style.").c_str()), context);
        return false;
    }
    // Measures by doing a real layout with wrapping and truncation switched off, so the extents
    // show the text's full width. The settings are a copy and the caller's stay unchanged, but the
    // generator's last result is replaced: lists read afterwards belong to this measurement.
    float TextGenerator_GetPreferredWidth(TextGenerator* self, managed::String* str, TextGenerationSettings settings)
    {
        settings.horizontalOverflow = int32_t(HorizontalWrapMode::Overflow);
        settings.verticalOverflow = int32_t(VerticalWrapMode::Overflow);
        // Asks the layout to update its bounds, which are read back as the extents below.
        settings.updateBounds = true;
        (void)TextGenerator_PopulateWithError(self, str, settings);
        return TextGenerator_get_rectExtents(self).width;
    }
    // Unlike the width, this leaves horizontal overflow as given, because the height depends on
    // where the lines wrap. Text that wraps into three lines at the given extents is measured as
    // three lines high.
    float TextGenerator_GetPreferredHeight(TextGenerator* self, managed::String* str, TextGenerationSettings settings)
    {
        settings.verticalOverflow = int32_t(VerticalWrapMode::Overflow);
        settings.updateBounds = true;
        (void)TextGenerator_PopulateWithError(self, str, settings);
        return TextGenerator_get_rectExtents(self).height;
    }
    // Forces the next populate call to run even for the same text and settings. The cached lists
    // are not dropped here; they keep the old layout until that call.
    void TextGenerator_Invalidate(TextGenerator* self)
    {
        RequireReceiver(self);
        self->m_HasGenerated = false;
    }
    Rect TextGenerator_get_rectExtents(TextGenerator* self)
    {
        static InternalCallSlot slot{"VeltoEngine.TextGenerator::INTERNAL_get_rectExtents(VeltoEngine.Rect&)"};
        // The engine writes its answer through the pointer; the rectangle is zeroed so that its
        // content is defined in any case.
        Rect rect{};
        CallInternal<void(managed::Object*, void*)>(slot, self, &rect);
        return rect;
    }
    // Fetches the vertices on the first read after a layout and returns the same list object every
    // time. A caller that keeps the list will see its contents change once a later layout has been
    // read.
    ListObject* TextGenerator_get_verts(TextGenerator* self)
    {
        RequireReceiver(self);
        if (!self->m_CachedVerts)
        {
            FillList(s_VerticesSlot, self, self->m_Verts);
            // Set only after the fill, so if the engine call raises, the next read tries again.
            self->m_CachedVerts = true;
        }
        return self->m_Verts;
    }
    // Has a cache flag of its own, so reading only the vertices does not pay for fetching the
    // characters.
    ListObject* TextGenerator_get_characters(TextGenerator* self)
    {
        RequireReceiver(self);
        if (!self->m_CachedCharacters)
        {
            FillList(s_CharactersSlot, self, self->m_Characters);
            self->m_CachedCharacters = true;
        }
        return self->m_Characters;
    }
    // Works as the vertex and character getters do, with its own flag; the initial 20 entries are
    // only the starting capacity.
    ListObject* TextGenerator_get_lines(TextGenerator* self)
    {
        RequireReceiver(self);
        if (!self->m_CachedLines)
        {
            FillList(s_LinesSlot, self, self->m_Lines);
            self->m_CachedLines = true;
        }
        return self->m_Lines;
    }
    // This and the two functions below fill a list owned by the caller. They ask the engine each
    // time and leave the generator's own lists and cache flags alone.
    void TextGenerator_GetVertices(TextGenerator* self, managed::Object* list) { FillList(s_VerticesSlot, self, list); }
    void TextGenerator_GetCharacters(TextGenerator* self, managed::Object* list) { FillList(s_CharactersSlot, self, list); }
    void TextGenerator_GetLines(TextGenerator* self, managed::Object* list) { FillList(s_LinesSlot, self, list); }
    int32_t TextGenerator_get_characterCount(TextGenerator* self)
    {
        static InternalCallSlot slot{"VeltoEngine.TextGenerator::get_characterCount()"};
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    int32_t TextGenerator_get_lineCount(TextGenerator* self)
    {
        static InternalCallSlot slot{"VeltoEngine.TextGenerator::get_lineCount()"};
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    // One less than the engine's count, so a count of 12 gives 11; the result is not clamped.
    int32_t TextGenerator_get_characterCountVisible(TextGenerator* self) { return TextGenerator_get_characterCount(self) - 1; }
}

namespace
{
    // The result lists as the managed members give them (typed by Returns).
    managed::Object* GetVertsMember(VeltoEngine::TextGenerator* self) { return VeltoEngine::TextGenerator_get_verts(self); }
    managed::Object* GetCharactersMember(VeltoEngine::TextGenerator* self) { return VeltoEngine::TextGenerator_get_characters(self); }
    managed::Object* GetLinesMember(VeltoEngine::TextGenerator* self) { return VeltoEngine::TextGenerator_get_lines(self); }

    // Adds the named constants to an enum. Each constant is typed as the enum's own class, which
    // is why the builder's class is passed along with the value.
    template<class E>
    void DeclareMembers(managed::ClassBuilder<E>& builder, std::initializer_list<std::pair<const char*, E>> members)
    {
        for (const auto& [name, value] : members)
            builder.Constant(name, value, builder.Get());
    }

    // Builds the module's classes inside the given image. The order matters: enums and value types
    // come first, then the generic lists and delegates made from them, and finally the fields and
    // methods that name those types.
    void DeclareTextRenderingModule(managed::Image* image)
    {
        using namespace managed;
        using namespace VeltoEngine;
        if (ImageFromName("VeltoEngine.CoreModule.dll") == nullptr)
            return;  // the engine classes are not there to derive from
        s_TextureRebuilt = nullptr;  // a runtime started again starts without handlers
        Class* objectClass = ClassOf<VeltoEngine::Object>();
        Class* voidClass = GetCoreClass("System", "Void");
        Class* list = GetCoreClass("System.Collections.Generic", "List`1");

        // The builders stay in scope because the fields declared further down take their types
        // from them, such as fontStyle from this one.
        auto style = DeclareEnum<FontStyle>(image, "VeltoEngine", "FontStyle");
        DeclareMembers(style, {{"Normal", FontStyle::Normal}, {"Bold", FontStyle::Bold}, {"Italic", FontStyle::Italic}, {"BoldAndItalic", FontStyle::BoldAndItalic}});
        auto anchor = DeclareEnum<TextAnchor>(image, "VeltoEngine", "TextAnchor");
        DeclareMembers(anchor, {{"UpperLeft", TextAnchor::UpperLeft}, {"UpperCenter", TextAnchor::UpperCenter}, {"UpperRight", TextAnchor::UpperRight},
                                {"MiddleLeft", TextAnchor::MiddleLeft}, {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
                                {"LowerLeft", TextAnchor::LowerLeft}, {"LowerCenter", TextAnchor::LowerCenter}, {"LowerRight", TextAnchor::LowerRight}});
        auto horizontal = DeclareEnum<HorizontalWrapMode>(image, "VeltoEngine", "HorizontalWrapMode");
        DeclareMembers(horizontal, {{"Wrap", HorizontalWrapMode::Wrap}, {"Overflow", HorizontalWrapMode::Overflow}});
        auto vertical = DeclareEnum<VerticalWrapMode>(image, "VeltoEngine", "VerticalWrapMode");
        DeclareMembers(vertical, {{"Truncate", VerticalWrapMode::Truncate}, {"Overflow", VerticalWrapMode::Overflow}});
        auto errors = DeclareEnum<TextGenerationError>(image, "VeltoEngine", "TextGenerationError");
        DeclareMembers(errors, {{"None", TextGenerationError::None}, {"CustomSizeOnNonDynamicFont", TextGenerationError::CustomSizeOnNonDynamicFont},
                                {"CustomStyleOnNonDynamicFont", TextGenerationError::CustomStyleOnNonDynamicFont}, {"NoFont", TextGenerationError::NoFont}});

        auto font = DeclareClass<Font>(image, "VeltoEngine", "Font", objectClass, kClassPublic | kClassSealed);
        auto guiText = DeclareClass<GUIText>(image, "VeltoEngine", "GUIText", ClassOf<Behaviour>(), kClassPublic | kClassSealed);
        auto vertex = DeclareValueType<UIVertex>(image, "VeltoEngine", "UIVertex");
        auto charInfo = DeclareValueType<UICharInfo>(image, "VeltoEngine", "UICharInfo");
        auto lineInfo = DeclareValueType<UILineInfo>(image, "VeltoEngine", "UILineInfo");
        auto characterInfo = DeclareValueType<CharacterInfo>(image, "VeltoEngine", "CharacterInfo");
        auto settings = DeclareValueType<TextGenerationSettings>(image, "VeltoEngine", "TextGenerationSettings");
        auto generator = DeclareClass<TextGenerator>(image, "VeltoEngine", "TextGenerator", GetCoreClass("System", "Object"), kClassPublic | kClassSealed);
        // ClassInflate takes the address of an array of type arguments, so each class needs a
        // variable of its own, even for a single argument.
        Class* vertexClass = vertex.Get();
        Class* charClass = charInfo.Get();
        Class* lineClass = lineInfo.Get();
        g_VertexListClass = ClassInflate(list, &vertexClass, 1);
        g_CharacterListClass = ClassInflate(list, &charClass, 1);
        g_LineListClass = ClassInflate(list, &lineClass, 1);
        Class* fontClass = font.Get();
        g_TextureRebuiltClass = ClassInflate(GetCoreClass("System", "Action`1"), &fontClass, 1);
        // Nested in Font, without parameters and returning void, which matches the call without
        // arguments in Font_InvokeTextureRebuilt_Internal.
        g_RebuildCallbackClass = DeclareDelegateClass(image, "VeltoEngine", "FontTextureRebuildCallback", 0, {}, TypeRef{voidClass}, fontClass);

        // In C++ this is just a Delegate pointer, so the managed type Action<Font> has to be
        // stated explicitly. The same holds for other members declared with FieldOf, Param or
        // Returns.
        font.StaticFieldOf("textureRebuilt", &s_TextureRebuilt, TypeRef{g_TextureRebuiltClass}, kFieldPrivate);
        font.FieldOf("fontTextureRebuildCallback", &Font::m_FontTextureRebuildCallback, TypeRef{g_RebuildCallbackClass}, kFieldPrivate);
        font.InstanceMethod<&Font_ctor>(".ctor");
        font.InstanceMethod<&Font_get_material>("get_material");
        font.InstanceMethod<&Font_HasCharacter>("HasCharacter");
        font.InstanceMethod<&Font_get_dynamic>("get_dynamic");
        font.InstanceMethod<&Font_get_fontSize>("get_fontSize");
        // A static method, so index 0 is the handler itself.
        font.Method<&Font_add_textureRebuilt>("add_textureRebuilt").Param(0, g_TextureRebuiltClass);
        font.Method<&Font_remove_textureRebuilt>("remove_textureRebuilt").Param(0, g_TextureRebuiltClass);
        // Declared static with the font as an ordinary argument, which lets a null font get as far
        // as the shared handlers.
        font.Method<&Font_InvokeTextureRebuilt_Internal>("InvokeTextureRebuilt_Internal", kMethodPrivate);
        guiText.InstanceMethod<&GUIText_set_text>("set_text");

        vertex.Field("position", &UIVertex::position);
        vertex.Field("normal", &UIVertex::normal);
        vertex.Field("tangent", &UIVertex::tangent);
        vertex.Field("color", &UIVertex::color);
        vertex.Field("uv0", &UIVertex::uv0);
        vertex.Field("uv1", &UIVertex::uv1);
        vertex.Field("uv2", &UIVertex::uv2);
        vertex.Field("uv3", &UIVertex::uv3);
        vertex.StaticField("defaultColor", &s_DefaultColor, kFieldPrivate | kFieldInitOnly);
        vertex.StaticField("defaultTangent", &s_DefaultTangent, kFieldPrivate | kFieldInitOnly);
        vertex.StaticField("defaultVertex", &s_DefaultVertex, kFieldPublic | kFieldInitOnly);
        // Lets the runtime run the same initializer as the C++ side, so both see the same default
        // values.
        vertex.Method<&UIVertexStaticInitializer>(".cctor", kMethodPrivate | kMethodStatic);
        charInfo.Field("cursorPos", &UICharInfo::cursorPos);
        charInfo.Field("charWidth", &UICharInfo::charWidth);
        lineInfo.Field("startCharIdx", &UILineInfo::startCharIdx);
        lineInfo.Field("height", &UILineInfo::height);
        lineInfo.Field("topY", &UILineInfo::topY);
        lineInfo.Field("leading", &UILineInfo::leading);
        characterInfo.Field("index", &CharacterInfo::index);
        characterInfo.Field("uv", &CharacterInfo::uv);
        characterInfo.Field("vert", &CharacterInfo::vert);
        characterInfo.Field("width", &CharacterInfo::width);
        characterInfo.Field("size", &CharacterInfo::size);
        characterInfo.FieldOf("style", &CharacterInfo::style, TypeRef{style.Get()});
        characterInfo.Field("flipped", &CharacterInfo::flipped);

        settings.Field("font", &TextGenerationSettings::font);
        settings.Field("color", &TextGenerationSettings::color);
        settings.Field("fontSize", &TextGenerationSettings::fontSize);
        settings.Field("lineSpacing", &TextGenerationSettings::lineSpacing);
        settings.Field("richText", &TextGenerationSettings::richText);
        settings.Field("scaleFactor", &TextGenerationSettings::scaleFactor);
        // The C++ side keeps the enum settings as integers; naming the enum class here gives
        // managed code the proper type.
        settings.FieldOf("fontStyle", &TextGenerationSettings::fontStyle, TypeRef{style.Get()});
        settings.FieldOf("textAnchor", &TextGenerationSettings::textAnchor, TypeRef{anchor.Get()});
        settings.Field("alignByGeometry", &TextGenerationSettings::alignByGeometry);
        settings.Field("resizeTextForBestFit", &TextGenerationSettings::resizeTextForBestFit);
        settings.Field("resizeTextMinSize", &TextGenerationSettings::resizeTextMinSize);
        settings.Field("resizeTextMaxSize", &TextGenerationSettings::resizeTextMaxSize);
        settings.Field("updateBounds", &TextGenerationSettings::updateBounds);
        settings.FieldOf("verticalOverflow", &TextGenerationSettings::verticalOverflow, TypeRef{vertical.Get()});
        settings.FieldOf("horizontalOverflow", &TextGenerationSettings::horizontalOverflow, TypeRef{horizontal.Get()});
        settings.Field("generationExtents", &TextGenerationSettings::generationExtents);
        settings.Field("pivot", &TextGenerationSettings::pivot);
        settings.Field("generateOutOfBounds", &TextGenerationSettings::generateOutOfBounds);

        // The interface is added only if the core library has it, so the generator can still be
        // declared without it.
        if (Class* disposable = GetCoreClass("System", "IDisposable"))
            generator.Implements(disposable);
        generator.Field("m_Ptr", &TextGenerator::m_Ptr, kFieldPrivate);
        generator.Field("m_LastString", &TextGenerator::m_LastString, kFieldPrivate);
        generator.Field("m_LastSettings", &TextGenerator::m_LastSettings, kFieldPrivate);
        generator.Field("m_HasGenerated", &TextGenerator::m_HasGenerated, kFieldPrivate);
        // An integer in C++, shown to managed code as a TextGenerationError.
        generator.FieldOf("m_LastValid", &TextGenerator::m_LastValid, TypeRef{errors.Get()}, kFieldPrivate);
        generator.FieldOf("m_Verts", &TextGenerator::m_Verts, TypeRef{g_VertexListClass}, kFieldPrivate | kFieldInitOnly);
        generator.FieldOf("m_Characters", &TextGenerator::m_Characters, TypeRef{g_CharacterListClass}, kFieldPrivate | kFieldInitOnly);
        generator.FieldOf("m_Lines", &TextGenerator::m_Lines, TypeRef{g_LineListClass}, kFieldPrivate | kFieldInitOnly);
        generator.Field("m_CachedVerts", &TextGenerator::m_CachedVerts, kFieldPrivate);
        generator.Field("m_CachedCharacters", &TextGenerator::m_CachedCharacters, kFieldPrivate);
        generator.Field("m_CachedLines", &TextGenerator::m_CachedLines, kFieldPrivate);
        // The constructor is overloaded, so the cast picks which version each declaration refers
        // to.
        generator.InstanceMethod<static_cast<void (*)(TextGenerator*)>(&TextGenerator_ctor)>(".ctor");
        generator.InstanceMethod<static_cast<void (*)(TextGenerator*, int32_t)>(&TextGenerator_ctor)>(".ctor");
        // Virtual, so that it can fill the interface's Dispose slot.
        generator.InstanceMethod<&TextGenerator_Dispose>("Dispose", kMethodPublic | kMethodVirtual);
        // Covers generators that are collected without having been disposed; the release then goes
        // through the main thread.
        generator.InstanceMethod<&TextGenerator_Finalize>("Finalize", kMethodPrivate);
        generator.InstanceMethod<&TextGenerator_Populate>("Populate");
        generator.InstanceMethod<&TextGenerator_PopulateWithError>("PopulateWithError", kMethodPrivate);
        generator.InstanceMethod<&TextGenerator_PopulateWithErrors>("PopulateWithErrors");
        generator.InstanceMethod<&TextGenerator_GetPreferredWidth>("GetPreferredWidth");
        generator.InstanceMethod<&TextGenerator_GetPreferredHeight>("GetPreferredHeight");
        generator.InstanceMethod<&TextGenerator_Invalidate>("Invalidate");
        generator.InstanceMethod<&TextGenerator_get_rectExtents>("get_rectExtents");
        // The wrapper returns a plain object, and Returns supplies the exact list type that
        // managed callers see.
        generator.InstanceMethod<&GetVertsMember>("get_verts").Returns(g_VertexListClass);
        generator.InstanceMethod<&GetCharactersMember>("get_characters").Returns(g_CharacterListClass);
        generator.InstanceMethod<&GetLinesMember>("get_lines").Returns(g_LineListClass);
        // For instance methods index 0 is the first argument after the receiver, here the list.
        generator.InstanceMethod<&TextGenerator_GetVertices>("GetVertices").Param(0, g_VertexListClass);
        generator.InstanceMethod<&TextGenerator_GetCharacters>("GetCharacters").Param(0, g_CharacterListClass);
        generator.InstanceMethod<&TextGenerator_GetLines>("GetLines").Param(0, g_LineListClass);
        generator.InstanceMethod<&TextGenerator_get_characterCount>("get_characterCount");
        generator.InstanceMethod<&TextGenerator_get_lineCount>("get_lineCount");
        generator.InstanceMethod<&TextGenerator_get_characterCountVisible>("get_characterCountVisible");
        // Fills the defaults right away, so they are valid even if the managed static constructor
        // has not run.
        UIVertexStaticInitializer();
    }
}

// Call this before the runtime starts, as the declaration is only handed over here and runs when
// the image is built.
void RegisterTextRenderingModuleImage()
{
    // Guards the registration, not the declaration: a second call does nothing, while a restarted
    // runtime can run the declaration again, which is why that function resets the handler list.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    managed::RegisterImageContents(VeltoEngine::kTextRenderingModuleImageName, &DeclareTextRenderingModule);
}
