/*
 * Implements the managed GUIStyle, GUIStyleState, GUITargetAttribute and GUIControlStateCache
 * classes over the engine's native style records, and registers them with the managed runtime.
 * Most style functions marshal their arguments and pass them to an internal call named by its
 * managed signature; some calls take the managed object, others the native pointer from
 * GUIStyleTarget. Wrappers for states and offsets are built on first access and kept in the style.
 * Drawing with a cursor or a selection also reads the current event and the current skin's
 * settings. The registration at the end repeats names, overloads and parameter types, so a changed
 * signature has to be changed there too.
 */
#include "ManagedApi/IMGUIModule/GUIStyle.h"

#include <cmath>
#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // Members the engine's own managed code uses (internal access).
        constexpr uint32_t kGUIStyleInternal = 0x3;

        // Null until GUIStyle_get_none first runs; from then on callers share one object, so a
        // setting changed through one reference shows up for all of them.
        GUIStyle* s_None = nullptr;             // GUIStyle.none
        // Starts false, but both accessors run GUIStyleEnsureStatics first, so the default they
        // work with is true.
        bool s_DrawKeyboardFocus = false;       // GUIStyle.drawKeyboardFocus
        // Keyed by control id alone, not by id and type, so an id holds at most one state object
        // at a time.
        managed::KeyedStoreObject* s_ControlStates = nullptr;  // GUIControlStateCache's Dictionary<int, object>
        // The closed dictionary class, kept so that the initializer inflates it once.
        managed::Class* g_ControlStatesClass = nullptr;

        // Registered as the managed .cctor and also run by GUIStyleEnsureStatics, so the default
        // is set from either side.
        void GUIStyleStaticInitializer() { s_DrawKeyboardFocus = true; }
        // Gives the C++ accessors the initialized default without relying on the managed .cctor
        // having run.
        void GUIStyleEnsureStatics()
        {
            static bool s_Initialized = false;
            if (!s_Initialized)
            {
                // Set before the initializer is called, so a nested call from inside it would
                // return at once instead of recursing.
                s_Initialized = true;
                GUIStyleStaticInitializer();
            }
        }

        // Native record for the internal calls that take a System.IntPtr instead of the managed
        // style. The receiver is checked here because m_Ptr is read before the engine gets to see
        // the object.
        void* GUIStyleTarget(GUIStyle* self)
        {
            RequireReceiver(self);
            return self->m_Ptr;
        }

        // ---- Internal calls ----
        void GUIStyle_Init(GUIStyle* self)
        {
            // The string names the engine entry by its managed signature, and the template
            // argument spells out the native types that are passed; the two have to agree
            // parameter by parameter.
            static InternalCallSlot slot{"VeltoEngine.GUIStyle::Init()"};
            CallInternal<void(managed::Object*)>(slot, self);
        }
        void GUIStyle_InitCopy(GUIStyle* self, GUIStyle* other)
        {
            static InternalCallSlot slot{"VeltoEngine.GUIStyle::InitCopy(VeltoEngine.GUIStyle)"};
            CallInternal<void(managed::Object*, managed::Object*)>(slot, self, other);
        }
        InternalCallSlot s_GUIStyleCleanupSlot{"VeltoEngine.GUIStyle::Cleanup()"};
        // A managed finalizer can run on the runtime's own finalizer thread, so the native cleanup
        // goes through the main-thread form of the call.
        void GUIStyle_Finalize(GUIStyle* self) { managed::CallInternalOnMainThread<managed::Object*>(s_GUIStyleCleanupSlot, self); }

        // index follows the state getters below: 0 normal, 1 hover, 2 active, 3 focused, then 4 to
        // 7 for the same four in their "on" variants. The pointer comes back through the out
        // parameter and stays null if the engine writes nothing.
        void* GetStyleStatePtr(GUIStyle* self, int32_t index)
        {
            static InternalCallSlot slot{"VeltoEngine.GUIStyle::INTERNAL_CALL_GetStyleStatePtr(VeltoEngine.GUIStyle,System.Int32,System.IntPtr&)"};
            void* pointer = nullptr;
            CallInternal<void(managed::Object*, int32_t, void**)>(slot, self, index, &pointer);
            return pointer;
        }
        // Offsets have a numbering of their own, shared by the getters and setters below: 0
        // border, 1 margin, 2 padding, 3 overflow.
        void* GetRectOffsetPtr(GUIStyle* self, int32_t index)
        {
            static InternalCallSlot slot{"VeltoEngine.GUIStyle::INTERNAL_CALL_GetRectOffsetPtr(VeltoEngine.GUIStyle,System.Int32,System.IntPtr&)"};
            void* pointer = nullptr;
            CallInternal<void(managed::Object*, int32_t, void**)>(slot, self, index, &pointer);
            return pointer;
        }
        // Passes value's native record, which is why value gets the same check as a receiver
        // before m_Ptr is read. The style's cached RectOffset field is left alone, so get_border
        // after set_border returns the style's own wrapper and not the object passed in.
        void AssignRectOffset(GUIStyle* self, int32_t index, RectOffset* value)
        {
            static InternalCallSlot slot{"VeltoEngine.GUIStyle::AssignRectOffset(System.Int32,System.IntPtr)"};
            RequireReceiver(value);
            CallInternal<void(managed::Object*, int32_t, void*)>(slot, self, index, value->m_Ptr);
        }

        // The slot comes from the caller so that each property keeps its own static one. R is the
        // type on the engine's side of the call: a bool property asks for int32_t and compares the
        // result with zero itself.
        template<class R>
        R GetValue(InternalCallSlot& slot, GUIStyle* self)
        {
            return CallInternal<R(managed::Object*)>(slot, self);
        }
        // Call sites name V explicitly, so that enums and bools are converted to int32_t first and
        // don't cross at their own C++ width.
        template<class V>
        void SetValue(InternalCallSlot& slot, GUIStyle* self, V value)
        {
            CallInternal<void(managed::Object*, V)>(slot, self, value);
        }
        // Booleans cross to the engine as 32-bit 0 or 1, both as call arguments and inside the
        // argument structs.
        int32_t Flag(bool value) { return value ? 1 : 0; }

        // GUIStyle_CursorBlinkColor subtracts this from the time since startup to get the phase of
        // the blink.
        float Internal_GetCursorFlashOffset()
        {
            static InternalCallSlot slot{"VeltoEngine.GUIStyle::Internal_GetCursorFlashOffset()"};
            return CallInternal<float()>(slot);
        }
        void Internal_DrawWithTextSelection(GUIContent* content, Internal_DrawWithTextSelectionArguments& arguments)
        {
            static InternalCallSlot slot{
                "VeltoEngine.GUIStyle::Internal_DrawWithTextSelection(VeltoEngine.GUIContent,VeltoEngine.Internal_DrawWithTextSelectionArguments&)"};
            CallInternal<void(managed::Object*, const void*)>(slot, content, &arguments);
        }

        // ---- State wrappers ----
        GUIStyleState* CachedState(GUIStyle* self, GUIStyleState* GUIStyle::*field, int32_t index)
        {
            // The pointer to member lets one function serve all eight state getters. field and
            // index have to name the same state, as m_Hover and 1 do; a mismatch would cache one
            // state's wrapper under another's name.
            RequireReceiver(self);
            // The wrapper is made on the first access and stored, so repeated reads return the
            // same object, including the background it has cached.
            if (self->*field == nullptr)
                self->*field = GUIStyleState_WrapNative(self, GetStyleStatePtr(self, index));
            return self->*field;
        }
        // The same scheme as CachedState, for the four RectOffset wrappers.
        RectOffset* CachedOffset(GUIStyle* self, RectOffset* GUIStyle::*field, int32_t index)
        {
            RequireReceiver(self);
            if (self->*field == nullptr)
            {
                auto* offset = static_cast<RectOffset*>(managed::ObjectNew(managed::ClassOf<RectOffset>()));
                // The wrapper gets the style as its source and the style's own offset record. It
                // is stored after construction, so if this step raises, the field stays null and
                // the next access tries again.
                RectOffset_ctor(offset, self, GetRectOffsetPtr(self, index));
                self->*field = offset;
            }
            return self->*field;
        }

        void GUIStyleState_Init(GUIStyleState* self)
        {
            static InternalCallSlot slot{"VeltoEngine.GUIStyleState::Init()"};
            CallInternal<void(managed::Object*)>(slot, self);
        }
        InternalCallSlot s_GUIStyleStateCleanupSlot{"VeltoEngine.GUIStyleState::Cleanup()"};
        // A style's own state belongs to the style.
        void GUIStyleState_Finalize(GUIStyleState* self)
        {
            // A state from GUIStyleState_New has no source style and has to release the record
            // that Init gave it. Cleaning up a wrapped state as well would release a record its
            // style still uses.
            if (self->m_SourceStyle == nullptr)
                managed::CallInternalOnMainThread<managed::Object*>(s_GUIStyleStateCleanupSlot, self);
        }
        // Asks the engine itself, unlike GUIStyleState_get_background, which answers from the
        // wrapper; GUIStyleState_WrapNative uses this to fill that cached field.
        Texture2D* GUIStyleState_GetBackgroundInternal(GUIStyleState* self)
        {
            static InternalCallSlot slot{"VeltoEngine.GUIStyleState::GetBackgroundInternal()"};
            return static_cast<Texture2D*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
        }

        // ---- Drawing helpers ----
        GUIContent* NoContent() { return GUIContent_get_none(); }
        // Half-open on both axes: with x 10 and width 20, a point at 10 is inside and one at 30 is
        // outside, so two adjacent rectangles never both contain a point on their shared edge. A
        // zero or negative width or height contains nothing.
        bool RectContains(const Rect& r, Vector2 p) { return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height; }

        // End of both Draw overloads that take explicit flags: the caller decides hover, active,
        // on and focus. The overloads with a control id go through Draw2 instead, which passes the
        // id in place of those flags.
        void DrawCore(GUIStyle* self, Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            static InternalCallSlot slot{"VeltoEngine.GUIStyle::Internal_Draw(VeltoEngine.GUIContent,VeltoEngine.Internal_DrawArguments&)"};
            // The braces fill the struct in declaration order. The last four members share a type,
            // so swapping two of them in the struct would compile and draw the wrong look.
            Internal_DrawArguments arguments{GUIStyleTarget(self), position, Flag(isHover), Flag(isActive), Flag(on), Flag(hasKeyboardFocus)};
            CallInternal<void(managed::Object*, const void*)>(slot, content, &arguments);
        }
        // Takes the native record and the address of the rectangle, as the IntPtr and Rect& in the
        // signature require; on travels as a 32-bit flag.
        void Draw2(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, bool on)
        {
            static InternalCallSlot slot{
                "VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2(System.IntPtr,VeltoEngine.Rect&,VeltoEngine.GUIContent,System.Int32,System.Boolean)"};
            CallInternal<void(void*, const void*, managed::Object*, int32_t, int32_t)>(slot, GUIStyleTarget(self), &position, content, controlID, Flag(on));
        }

        // ---- GUIControlStateCache ----
        void GUIControlStateCacheStaticInitializer()
        {
            using namespace managed;
            if (g_ControlStatesClass == nullptr)
            {
                Class* arguments[] = {GetCoreClass("System", "Int32"), GetCoreClass("System", "Object")};
                // Closes the generic definition over Int32 keys and Object values; the `2 in the
                // metadata name is its number of type parameters.
                g_ControlStatesClass = ClassInflate(GetCoreClass("System.Collections.Generic", "Dictionary`2"), arguments, 2);
            }
            s_ControlStates = DictionaryNew(g_ControlStatesClass, 0, nullptr);
        }
    }

    // ---- GUIStyle: construction ----------------------------------------------------------------------
    void GUIStyle_ctor(GUIStyle* self)
    {
        RequireReceiver(self);
        GUIStyle_Init(self);
    }
    // The engine copies the native settings. The cached state and offset wrappers aren't copied,
    // so the new style builds its own on first access and they refer to its own record.
    void GUIStyle_ctor(GUIStyle* self, GUIStyle* other)
    {
        RequireReceiver(self);
        GUIStyle_InitCopy(self, other);
    }
    // Allocation and construction are separate steps: the object is ready for use once
    // GUIStyle_ctor has had the engine run Init on it.
    GUIStyle* GUIStyle_New()
    {
        auto* style = static_cast<GUIStyle*>(managed::ObjectNew(managed::ClassOf<GUIStyle>()));
        GUIStyle_ctor(style);
        return style;
    }
    GUIStyle* GUIStyle_New(GUIStyle* other)
    {
        auto* style = static_cast<GUIStyle*>(managed::ObjectNew(managed::ClassOf<GUIStyle>()));
        GUIStyle_ctor(style, other);
        return style;
    }
    GUIStyle* GUIStyle_get_none()
    {
        if (s_None == nullptr)
            s_None = GUIStyle_New();
        return s_None;
    }
    bool GUIStyle_get_drawKeyboardFocus()
    {
        GUIStyleEnsureStatics();
        return s_DrawKeyboardFocus;
    }
    void GUIStyle_set_drawKeyboardFocus(bool value)
    {
        // Has to come before the store: otherwise the first later read would run the initializer
        // and overwrite value with true.
        GUIStyleEnsureStatics();
        s_DrawKeyboardFocus = value;
    }

    // ---- GUIStyle: states and offsets ----------------------------------------------------------------
    GUIStyleState* GUIStyle_get_normal(GUIStyle* self) { return CachedState(self, &GUIStyle::m_Normal, 0); }
    GUIStyleState* GUIStyle_get_hover(GUIStyle* self) { return CachedState(self, &GUIStyle::m_Hover, 1); }
    GUIStyleState* GUIStyle_get_active(GUIStyle* self) { return CachedState(self, &GUIStyle::m_Active, 2); }
    GUIStyleState* GUIStyle_get_focused(GUIStyle* self) { return CachedState(self, &GUIStyle::m_Focused, 3); }
    GUIStyleState* GUIStyle_get_onNormal(GUIStyle* self) { return CachedState(self, &GUIStyle::m_OnNormal, 4); }
    GUIStyleState* GUIStyle_get_onHover(GUIStyle* self) { return CachedState(self, &GUIStyle::m_OnHover, 5); }
    GUIStyleState* GUIStyle_get_onActive(GUIStyle* self) { return CachedState(self, &GUIStyle::m_OnActive, 6); }
    GUIStyleState* GUIStyle_get_onFocused(GUIStyle* self) { return CachedState(self, &GUIStyle::m_OnFocused, 7); }
    RectOffset* GUIStyle_get_border(GUIStyle* self) { return CachedOffset(self, &GUIStyle::m_Border, 0); }
    RectOffset* GUIStyle_get_margin(GUIStyle* self) { return CachedOffset(self, &GUIStyle::m_Margin, 1); }
    RectOffset* GUIStyle_get_padding(GUIStyle* self) { return CachedOffset(self, &GUIStyle::m_Padding, 2); }
    RectOffset* GUIStyle_get_overflow(GUIStyle* self) { return CachedOffset(self, &GUIStyle::m_Overflow, 3); }
    void GUIStyle_set_border(GUIStyle* self, RectOffset* value) { AssignRectOffset(self, 0, value); }
    void GUIStyle_set_margin(GUIStyle* self, RectOffset* value) { AssignRectOffset(self, 1, value); }
    void GUIStyle_set_padding(GUIStyle* self, RectOffset* value) { AssignRectOffset(self, 2, value); }

    // ---- GUIStyle: settings --------------------------------------------------------------------------
    managed::String* GUIStyle_get_name(GUIStyle* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::get_name()"};
        return GetValue<managed::String*>(slot, self);
    }
    void GUIStyle_set_name(GUIStyle* self, managed::String* value)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::set_name(System.String)"};
        SetValue<managed::String*>(slot, self, value);
    }
    ImagePosition GUIStyle_get_imagePosition(GUIStyle* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::get_imagePosition()"};
        // Enums cross as int32_t and are cast back to the C++ type on this side.
        return ImagePosition(GetValue<int32_t>(slot, self));
    }
    void GUIStyle_set_imagePosition(GUIStyle* self, ImagePosition value)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::set_imagePosition(VeltoEngine.ImagePosition)"};
        SetValue<int32_t>(slot, self, int32_t(value));
    }
    // The anchor is a plain int32_t here because TextAnchor is declared by the text rendering
    // module; the registration attaches that managed type when the module is present.
    void GUIStyle_set_alignment(GUIStyle* self, int32_t anchor)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::set_alignment(VeltoEngine.TextAnchor)"};
        SetValue<int32_t>(slot, self, anchor);
    }
    bool GUIStyle_get_wordWrap(GUIStyle* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::get_wordWrap()"};
        // The engine's answer is a 32-bit integer, and any nonzero value counts as true.
        return GetValue<int32_t>(slot, self) != 0;
    }
    void GUIStyle_set_wordWrap(GUIStyle* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::set_wordWrap(System.Boolean)"};
        SetValue<int32_t>(slot, self, Flag(value));
    }
    void GUIStyle_set_clipping(GUIStyle* self, TextClipping value)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::set_clipping(VeltoEngine.TextClipping)"};
        SetValue<int32_t>(slot, self, int32_t(value));
    }
    // Structs are returned through a pointer instead of by value: the engine fills a local that
    // starts at zero.
    Vector2 GUIStyle_get_contentOffset(GUIStyle* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::INTERNAL_get_contentOffset(VeltoEngine.Vector2&)"};
        Vector2 value{};
        CallInternal<void(managed::Object*, void*)>(slot, self, &value);
        return value;
    }
    // value is this function's own copy, and its address is good for the length of the call.
    void GUIStyle_set_contentOffset(GUIStyle* self, Vector2 value)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::INTERNAL_set_contentOffset(VeltoEngine.Vector2&)"};
        CallInternal<void(managed::Object*, const void*)>(slot, self, &value);
    }
    void GUIStyle_set_Internal_clipOffset(GUIStyle* self, Vector2 value)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::INTERNAL_set_Internal_clipOffset(VeltoEngine.Vector2&)"};
        CallInternal<void(managed::Object*, const void*)>(slot, self, &value);
    }
    float GUIStyle_get_fixedWidth(GUIStyle* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::get_fixedWidth()"};
        return GetValue<float>(slot, self);
    }
    void GUIStyle_set_fixedWidth(GUIStyle* self, float value)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::set_fixedWidth(System.Single)"};
        SetValue<float>(slot, self, value);
    }
    float GUIStyle_get_fixedHeight(GUIStyle* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::get_fixedHeight()"};
        return GetValue<float>(slot, self);
    }
    void GUIStyle_set_fixedHeight(GUIStyle* self, float value)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::set_fixedHeight(System.Single)"};
        SetValue<float>(slot, self, value);
    }
    bool GUIStyle_get_stretchWidth(GUIStyle* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::get_stretchWidth()"};
        return GetValue<int32_t>(slot, self) != 0;
    }
    void GUIStyle_set_stretchWidth(GUIStyle* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::set_stretchWidth(System.Boolean)"};
        SetValue<int32_t>(slot, self, Flag(value));
    }
    bool GUIStyle_get_stretchHeight(GUIStyle* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::get_stretchHeight()"};
        return GetValue<int32_t>(slot, self) != 0;
    }
    void GUIStyle_set_stretchHeight(GUIStyle* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::set_stretchHeight(System.Boolean)"};
        SetValue<int32_t>(slot, self, Flag(value));
    }
    // Typed as a general managed object, since the font class is looked up by name at
    // registration. The property is called get_font in managed code but GetFontInternal on the
    // engine's side.
    managed::Object* GUIStyle_get_font(GUIStyle* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::GetFontInternal()"};
        return GetValue<managed::Object*>(slot, self);
    }
    void GUIStyle_set_fontSize(GUIStyle* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::set_fontSize(System.Int32)"};
        SetValue<int32_t>(slot, self, value);
    }
    // An integer for the same reason as the alignment: the FontStyle enum is attached at
    // registration if it can be found.
    void GUIStyle_set_fontStyle(GUIStyle* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::set_fontStyle(VeltoEngine.FontStyle)"};
        SetValue<int32_t>(slot, self, value);
    }
    // The engine's line height rounded to a whole number: 15.4 gives 15, while 15.5 and 16.5 both
    // give 16. This call takes the native record, so the receiver check is made in GUIStyleTarget.
    float GUIStyle_get_lineHeight(GUIStyle* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::Internal_GetLineHeight(System.IntPtr)"};
        // Halves go to the even neighbour (the default rounding mode).
        return std::nearbyint(CallInternal<float(void*)>(slot, GUIStyleTarget(self)));
    }

    // ---- GUIStyle: drawing ---------------------------------------------------------------------------
    void GUIStyle_Draw(GUIStyle* self, Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
    {
        DrawCore(self, position, content, isHover, isActive, on, hasKeyboardFocus);
    }
    // For drawing the style's own look without text or image: GUIContent.none stands in for the
    // missing content.
    void GUIStyle_Draw(GUIStyle* self, Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
    {
        DrawCore(self, position, NoContent(), isHover, isActive, on, hasKeyboardFocus);
    }
    // Forwards to the next overload with the "on" look off, so its null check covers this one too.
    void GUIStyle_Draw(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID) { GUIStyle_Draw(self, position, content, controlID, false); }
    void GUIStyle_Draw(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, bool on)
    {
        // Null content is logged as an error and nothing is drawn. No exception is raised, so the
        // rest of the caller's OnGUI still runs.
        if (content == nullptr)
        {
            Debug_LogError(managed::StringNew("Style.Draw may not be called with GUIContent that is null."));
            return;
        }
        Draw2(self, position, content, controlID, on);
    }

    // The cursor's color for this moment: the skin's cursor color in the first half of each flash
    // period and fully transparent in the second. With a speed of 2 seconds, 6.5 seconds elapsed
    // leaves 0.5, a quarter of the period, so it is visible; 7.5 leaves 1.5, three quarters, so it
    // is not.
    Color GUIStyle_CursorBlinkColor()
    {
        GUISkin* skin = GUISkin_get_current();
        RequireReceiver(skin);
        GUISettings* settings = GUISkin_get_settings(skin);
        // The settings' getter already answers the platform's speed for a negative one.
        const float speed = GUISettings_get_cursorFlashSpeed(settings);
        // Elapsed time counts from the engine's flash offset and not from startup, so moving the
        // offset restarts the blink at its visible half.
        const float elapsed = Time_get_realtimeSinceStartup() - Internal_GetCursorFlashOffset();
        // The zero test has to come first: a speed of 0 means a steady cursor, while fmod by zero
        // gives NaN, whose comparison is false and would hide the cursor for good.
        const bool visible = speed == 0.0f || std::fmod(elapsed, speed) / speed < 0.5f;
        return visible ? GUISettings_get_cursorColor(settings) : Color{0.0f, 0.0f, 0.0f, 0.0f};
    }

    // controlID is part of the managed signature but has no effect here; the engine is given
    // character, the position in the content.
    void GUIStyle_DrawCursor(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, int32_t character)
    {
        (void)controlID;
        Event* current = Event_get_current();
        RequireReceiver(current);
        // Leaves before the skin is looked up, so layout and input events need no current skin.
        if (Event_get_type(current) != int32_t(EventType::Repaint))
            return;
        static InternalCallSlot slot{
            "VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor(System.IntPtr,VeltoEngine.Rect&,VeltoEngine.GUIContent,System.Int32,VeltoEngine.Color&)"};
        // In the hidden half of the blink the call is still made, with a color of zero alpha.
        Color color = GUIStyle_CursorBlinkColor();
        CallInternal<void(void*, const void*, managed::Object*, int32_t, const void*)>(slot, GUIStyleTarget(self), &position, content, character, &color);
    }

    // Both other overloads end here. It draws whatever the event type is, so keeping it to repaint
    // events is up to the caller. Hover is worked out here from the mouse, while active and focus
    // come from the caller.
    void GUIStyle_DrawWithTextSelection(GUIStyle* self, Rect position, GUIContent* content, bool isActive, bool hasKeyboardFocus, int32_t firstSelectedCharacter,
                                        int32_t lastSelectedCharacter, bool drawSelectionAsComposition)
    {
        Event* current = Event_get_current();
        RequireReceiver(current);
        GUISkin* skin = GUISkin_get_current();
        // The selection and cursor colors come from the skin's settings, so a current skin is
        // required as well as a current event.
        RequireReceiver(skin);
        GUISettings* settings = GUISkin_get_settings(skin);
        Internal_DrawWithTextSelectionArguments arguments{};
        arguments.target = GUIStyleTarget(self);
        arguments.position = position;
        arguments.firstPos = firstSelectedCharacter;
        arguments.lastPos = lastSelectedCharacter;
        // The blink is carried by this color's alpha alone; the selection keeps its color through
        // both halves of the period.
        arguments.cursorColor = GUIStyle_CursorBlinkColor();
        arguments.selectionColor = GUISettings_get_selectionColor(settings);
        // Compares the event's mouse position with position directly, so both have to be in the
        // same coordinates.
        arguments.isHover = Flag(RectContains(position, Event_get_mousePosition(current)));
        arguments.isActive = Flag(isActive);
        // Text drawn with a selection has no "on" variant in this path, so the flag is fixed at 0.
        arguments.on = 0;
        arguments.hasKeyboardFocus = Flag(hasKeyboardFocus);
        arguments.drawSelectionAsComposition = Flag(drawSelectionAsComposition);
        Internal_DrawWithTextSelection(content, arguments);
    }
    // Derives the two flags from the control id: active while the control is the hot one, focused
    // while it holds the keyboard.
    void GUIStyle_DrawWithTextSelection(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, int32_t firstSelectedCharacter,
                                        int32_t lastSelectedCharacter, bool drawSelectionAsComposition)
    {
        const bool isActive = controlID == GUIUtility_get_hotControl();
        // Turning drawKeyboardFocus off hides the focused look without moving the keyboard focus:
        // control 12 may still be the keyboard control, yet be drawn as unfocused.
        const bool hasKeyboardFocus = controlID == GUIUtility_get_keyboardControl() && GUIStyle_get_drawKeyboardFocus();
        GUIStyle_DrawWithTextSelection(self, position, content, isActive, hasKeyboardFocus, firstSelectedCharacter, lastSelectedCharacter,
                                       drawSelectionAsComposition);
    }
    // The form for ordinary selections: the range isn't drawn as an input method's composition.
    void GUIStyle_DrawWithTextSelection(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, int32_t firstSelectedCharacter,
                                        int32_t lastSelectedCharacter)
    {
        GUIStyle_DrawWithTextSelection(self, position, content, controlID, firstSelectedCharacter, lastSelectedCharacter, false);
    }

    // A static member in managed code, as is SetDefaultFont below, so there is no style to check
    // and the arguments go straight to the engine.
    void GUIStyle_SetMouseTooltip(managed::String* tooltip, Rect screenRect)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::INTERNAL_CALL_SetMouseTooltip(System.String,VeltoEngine.Rect&)"};
        CallInternal<void(managed::String*, const void*)>(slot, tooltip, &screenRect);
    }
    void GUIStyle_SetDefaultFont(managed::Object* font)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::SetDefaultFont(VeltoEngine.Font)"};
        CallInternal<void(managed::Object*)>(slot, font);
    }

    // ---- GUIStyle: measuring -------------------------------------------------------------------------
    Vector2 GUIStyle_GetCursorPixelPosition(GUIStyle* self, Rect position, GUIContent* content, int32_t cursorStringIndex)
    {
        // Turns a character index into a pixel position; GUIStyle_GetCursorStringIndex goes the
        // other way. For the two to match, pass both the same style, rectangle and content.
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition(System.IntPtr,VeltoEngine.Rect&,"
                                     "VeltoEngine.GUIContent,System.Int32,VeltoEngine.Vector2&)"};
        Vector2 result{};
        CallInternal<void(void*, const void*, managed::Object*, int32_t, void*)>(slot, GUIStyleTarget(self), &position, content, cursorStringIndex, &result);
        return result;
    }
    // The pixel position goes in by address like the rectangle, while the index is the call's
    // return value.
    int32_t GUIStyle_GetCursorStringIndex(GUIStyle* self, Rect position, GUIContent* content, Vector2 cursorPixelPosition)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex(System.IntPtr,VeltoEngine.Rect&,"
                                     "VeltoEngine.GUIContent,VeltoEngine.Vector2&)"};
        return CallInternal<int32_t(void*, const void*, managed::Object*, const void*)>(slot, GUIStyleTarget(self), &position, content, &cursorPixelPosition);
    }
    // The size is written through the last pointer; it starts as zero, so an engine call that
    // writes nothing yields an empty size.
    Vector2 GUIStyle_CalcSize(GUIStyle* self, GUIContent* content)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::Internal_CalcSize(System.IntPtr,VeltoEngine.GUIContent,VeltoEngine.Vector2&)"};
        Vector2 result{};
        CallInternal<void(void*, managed::Object*, void*)>(slot, GUIStyleTarget(self), content, &result);
        return result;
    }
    Vector2 GUIStyle_CalcSizeWithConstraints(GUIStyle* self, GUIContent* content, Vector2 constraints)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints(System.IntPtr,VeltoEngine.GUIContent,"
                                     "VeltoEngine.Vector2&,VeltoEngine.Vector2&)"};
        Vector2 result{};
        // Two Vector2 pointers stand side by side: the constraints are read and the result is
        // written. Their order is set by the signature string, and the compiler would not catch a
        // swap made in both the template and the arguments.
        CallInternal<void(void*, managed::Object*, const void*, void*)>(slot, GUIStyleTarget(self), content, &constraints, &result);
        return result;
    }
    // The width is an input and the height is the answer, so unlike the size functions this one
    // needs no out parameter.
    float GUIStyle_CalcHeight(GUIStyle* self, GUIContent* content, float width)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyle::Internal_CalcHeight(System.IntPtr,VeltoEngine.GUIContent,System.Single)"};
        return CallInternal<float(void*, managed::Object*, float)>(slot, GUIStyleTarget(self), content, width);
    }
    // The engine writes straight into the caller's two variables; nothing is assigned to them here
    // beforehand.
    void GUIStyle_CalcMinMaxWidth(GUIStyle* self, GUIContent* content, float& minWidth, float& maxWidth)
    {
        static InternalCallSlot slot{
            "VeltoEngine.GUIStyle::Internal_CalcMinMaxWidth(System.IntPtr,VeltoEngine.GUIContent,System.Single&,System.Single&)"};
        CallInternal<void(void*, managed::Object*, float*, float*)>(slot, GUIStyleTarget(self), content, &minWidth, &maxWidth);
    }

    // Lets managed code write a style name where a GUIStyle is expected; the name is looked up in
    // the skin that is current at that moment, so the same string can give different styles under
    // different skins.
    GUIStyle* GUIStyle_op_Implicit(managed::String* name)
    {
        GUISkin* skin = GUISkin_get_current();
        if (skin == nullptr)
        {
            Debug_LogError(managed::StringNew("Unable to use a named GUIStyle without a current skin. Most likely you need to move your GUIStyle "
                                              "initialization code to OnGUI"));
            // Returns the error style instead of raising, so a conversion made too early, such as
            // in a field initializer, is logged and execution goes on.
            return GUISkin_get_error();
        }
        return GUISkin_GetStyle(skin, name);
    }
    // A style named button gives GUIStyle 'button'; if the name converts to no text, the quotes
    // are empty.
    managed::String* GUIStyle_ToString(GUIStyle* self)
    {
        managed::String* name = GUIStyle_get_name(self);
        char* text = managed::StringToUtf8(name);
        const std::string formatted = std::string("GUIStyle '") + (text != nullptr ? text : "") + "'";
        // Safe to free at this point because the formatted string already holds its own copy of
        // the characters.
        managed::FreeText(text);
        return managed::StringNew(formatted.c_str());
    }

    // ---- GUIStyleState -------------------------------------------------------------------------------
    void GUIStyleState_ctor(GUIStyleState* self)
    {
        RequireReceiver(self);
        GUIStyleState_Init(self);
    }
    // Makes a free-standing state: its source style stays null, which tells the finalizer that the
    // record is its own to clean up.
    GUIStyleState* GUIStyleState_New()
    {
        auto* state = static_cast<GUIStyleState*>(managed::ObjectNew(managed::ClassOf<GUIStyleState>()));
        GUIStyleState_ctor(state);
        return state;
    }
    // Deliberately skips GUIStyleState_ctor: Init would give the wrapper a record of its own,
    // whereas it has to refer to the one inside style.
    GUIStyleState* GUIStyleState_WrapNative(GUIStyle* style, void* record)
    {
        auto* state = static_cast<GUIStyleState*>(managed::ObjectNew(managed::ClassOf<GUIStyleState>()));
        state->m_Ptr = record;
        state->m_SourceStyle = style;
        // Comes after m_Ptr is set, because the engine reaches the record through the state object
        // it is passed.
        state->m_Background = GUIStyleState_GetBackgroundInternal(state);
        return state;
    }
    // Answers from the managed field without an engine call. That field is filled by
    // GUIStyleState_WrapNative and the setter below, so a change made to the native record by
    // another route isn't seen here.
    Texture2D* GUIStyleState_get_background(GUIStyleState* self)
    {
        RequireReceiver(self);
        return self->m_Background;
    }
    void GUIStyleState_set_background(GUIStyleState* self, Texture2D* value)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyleState::SetBackgroundInternal(VeltoEngine.Texture2D)"};
        // The engine is told first and the field updated after, so if the call raises, the getter
        // still returns the previous texture.
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, value);
        self->m_Background = value;
    }
    // The text color isn't cached on the managed side; it goes straight into the native record.
    void GUIStyleState_set_textColor(GUIStyleState* self, Color value)
    {
        static InternalCallSlot slot{"VeltoEngine.GUIStyleState::INTERNAL_set_textColor(VeltoEngine.Color&)"};
        CallInternal<void(managed::Object*, const void*)>(slot, self, &value);
    }

    // ---- GUIControlStateCache ------------------------------------------------------------------------
    managed::Object* GUIControlStateCache_GetOrCreate(managed::Object* type, int32_t controlID)
    {
        // Native callers can get here before the managed .cctor has run, so the dictionary is
        // created on demand.
        if (s_ControlStates == nullptr)
            GUIControlStateCacheStaticInitializer();
        managed::Class* klass = managed::ClassFromSystemType(type);
        if (klass == nullptr)
            managed::RaiseException(managed::ExceptionNewArgumentNull("type"));
        // The raw lookup takes the key by address and gives the entry's index, negative when the
        // id is absent.
        const int32_t entry = managed::DictionaryFindRaw(s_ControlStates, &controlID);
        if (entry >= 0)
        {
            managed::Object* found = managed::ArrayGetRef(s_ControlStates->m_Values, size_t(entry));
            // The match is on the exact class: an object of a derived class doesn't count. If
            // control 7 holds a state of one class and another is asked for, the old one is passed
            // over and replaced below.
            if (found != nullptr && managed::ObjectGetClass(found) == klass)
                return found;
        }
        managed::Object* exception = nullptr;
        managed::Object* created = managed::ObjectNewAndConstruct(klass, &exception);
        // Raised before anything is stored, so a failed constructor leaves the dictionary as it
        // was.
        if (exception != nullptr)
            managed::RaiseException(exception);
        // Adds the id or overwrites its entry; overwriting is how a state of another class is
        // dropped. The value is passed by address, so the raw call gets the location of the
        // reference.
        managed::DictionarySetRaw(s_ControlStates, &controlID, &created);
        return created;
    }

    // ---- GUITargetAttribute --------------------------------------------------------------------------
    namespace
    {
        // All bits set, so the mask includes every display.
        void GUITargetAttribute_ctor(GUITargetAttribute* self) { self->displayMask = -1; }
        // One bit per display: index 0 gives 1, 1 gives 2 and 3 gives 8. The index is taken modulo
        // 32 to keep the shift within the width of the type, so 32 gives 1 again; shifting an
        // unsigned 1 lets index 31 use the top bit.
        void GUITargetAttribute_ctor(GUITargetAttribute* self, int32_t displayIndex) { self->displayMask = int32_t(1u << (uint32_t(displayIndex) & 31u)); }

        // Type.GetMethod(name, Instance | Public | NonPublic): the class's own methods, then its
        // bases' (their private ones are not the class's).
        managed::Method* FindInstanceMethod(managed::Class* klass, const char* name)
        {
            using namespace managed;
            // Starts at the class itself, so a method it redeclares is found before the one in its
            // base.
            for (Class* current = klass; current != nullptr; current = ClassGetParent(current))
            {
                const int count = ClassGetMethodCount(current);
                for (int i = 0; i < count; ++i)
                {
                    Method* method = ClassGetMethod(current, i);
                    const uint32_t flags = MethodGetFlags(method);
                    // Matches by name alone; among overloads in one class the first in metadata
                    // order wins.
                    if ((flags & kMethodStatic) != 0 || std::string(MethodGetName(method)) != name)
                        continue;
                    // A private OnGUI declared in a base class is therefore not found when looking
                    // from a derived class.
                    if (current != klass && (flags & kMethodAccessMask) == kMethodPrivate)
                        continue;
                    return method;
                }
            }
            return nullptr;
        }
    }

    // The display mask of the named method, or -1, the mask of all displays, when the type, the
    // name, the method or the attribute is missing.
    int32_t GUITargetAttribute_GetGUITargetAttrValue(managed::Object* type, managed::String* methodName)
    {
        using namespace managed;
        Class* klass = ClassFromSystemType(type);
        if (klass == nullptr || methodName == nullptr)
            return -1;
        char* name = StringToUtf8(methodName);
        Method* method = FindInstanceMethod(klass, name);
        // Released right after the lookup, so neither the early return below nor an exception from
        // the attribute can leak it.
        FreeText(name);
        if (method == nullptr)
            return -1;
        Class* attributeClass = ClassOf<GUITargetAttribute>();
        const int count = MethodGetAttributeCount(method);
        for (int i = 0; i < count; ++i)
        {
            Attribute* attribute = MethodGetAttribute(method, i);
            // Comparing classes for equality is enough, since the attribute class is declared
            // sealed below and can't have subclasses.
            if (AttributeGetClass(attribute) != attributeClass)
                continue;
            managed::Object* exception = nullptr;
            // Runs the attribute's managed constructor, which is what computes displayMask; an
            // exception from it is passed on to the caller.
            auto* object = static_cast<GUITargetAttribute*>(AttributeCreateObject(attribute, &exception));
            if (exception != nullptr)
                RaiseException(exception);
            // The first matching attribute decides; later ones aren't looked at.
            return object != nullptr ? object->displayMask : -1;
        }
        return -1;
    }
}

// Managed code binds to the strings and signatures given here. Renaming a C++ function therefore
// leaves the managed API as it was, while changing a string changes the API.
void DeclareGUIStyleClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* objectClass = GetCoreClass("System", "Object");
    Class* intPtr = GetCoreClass("System", "IntPtr");
    Class* typeClass = GetCoreClass("System", "Type");
    Class* textureClass = ClassOf<Texture2D>();
    Class* fontClass = nullptr;
    if (Image* text = ImageFromName("VeltoEngine.TextRenderingModule.dll"))
        fontClass = ClassFromName(text, "VeltoEngine", "Font");
    // If the module or its Font class can't be found, fonts are typed as VeltoEngine.Object, so
    // the font members can still be declared.
    if (fontClass == nullptr)
        fontClass = ClassOf<VeltoEngine::Object>();
    // Private in reflection and left out of serialization: these fields hold native pointers and
    // cached wrappers that mean nothing in saved data.
    const uint32_t hidden = kFieldPrivate | kFieldNotSerialized;

    auto imagePosition = DeclareEnum<ImagePosition>(image, "VeltoEngine", "ImagePosition");
    imagePosition.Constant("ImageLeft", ImagePosition::ImageLeft);
    imagePosition.Constant("ImageAbove", ImagePosition::ImageAbove);
    imagePosition.Constant("ImageOnly", ImagePosition::ImageOnly);
    imagePosition.Constant("TextOnly", ImagePosition::TextOnly);
    auto clipping = DeclareEnum<TextClipping>(image, "VeltoEngine", "TextClipping");
    clipping.Constant("Overflow", TextClipping::Overflow);
    clipping.Constant("Clip", TextClipping::Clip);

    // The fields are listed in the order in which DrawCore fills the struct; a member added to one
    // has to be added to the other.
    auto drawArguments = DeclareValueType<Internal_DrawArguments>(image, "VeltoEngine", "Internal_DrawArguments", kClassSealed);
    drawArguments.Field("target", &Internal_DrawArguments::target);
    drawArguments.Field("position", &Internal_DrawArguments::position);
    drawArguments.Field("isHover", &Internal_DrawArguments::isHover);
    drawArguments.Field("isActive", &Internal_DrawArguments::isActive);
    drawArguments.Field("on", &Internal_DrawArguments::on);
    drawArguments.Field("hasKeyboardFocus", &Internal_DrawArguments::hasKeyboardFocus);
    using SelectionArguments = Internal_DrawWithTextSelectionArguments;
    // The struct that GUIStyle_DrawWithTextSelection fills and passes by address; its bool-like
    // members are 32-bit flags.
    auto selectionArguments = DeclareValueType<SelectionArguments>(image, "VeltoEngine", "Internal_DrawWithTextSelectionArguments", kClassSealed);
    selectionArguments.Field("target", &SelectionArguments::target);
    selectionArguments.Field("position", &SelectionArguments::position);
    selectionArguments.Field("firstPos", &SelectionArguments::firstPos);
    selectionArguments.Field("lastPos", &SelectionArguments::lastPos);
    selectionArguments.Field("cursorColor", &SelectionArguments::cursorColor);
    selectionArguments.Field("selectionColor", &SelectionArguments::selectionColor);
    selectionArguments.Field("isHover", &SelectionArguments::isHover);
    selectionArguments.Field("isActive", &SelectionArguments::isActive);
    selectionArguments.Field("on", &SelectionArguments::on);
    selectionArguments.Field("hasKeyboardFocus", &SelectionArguments::hasKeyboardFocus);
    selectionArguments.Field("drawSelectionAsComposition", &SelectionArguments::drawSelectionAsComposition);

    // The classes are all declared before members are added, because they refer to each other: a
    // state has a GUIStyle field and a style has eight GUIStyleState fields.
    auto state = DeclareClass<GUIStyleState>(image, "VeltoEngine", "GUIStyleState", objectClass, kClassPublic | kClassSealed);
    auto style = DeclareClass<GUIStyle>(image, "VeltoEngine", "GUIStyle", objectClass, kClassPublic | kClassSerializable);
    auto target = DeclareClass<GUITargetAttribute>(image, "VeltoEngine", "GUITargetAttribute", GetCoreClass("System", "Attribute"),
                                                   kClassPublic | kClassSealed);
    // Sealed together with abstract is how metadata marks a C# static class.
    auto cache = DeclareDerivedClass(image, "VeltoEngine", "GUIControlStateCache", objectClass, kClassSealed | kClassAbstract);

    // GUIStyleState: the record first, as the engine reads it.
    state.FieldOf("m_Ptr", &GUIStyleState::m_Ptr, TypeRef{intPtr}, hidden);
    // A real reference visible to the collector: while a state is reachable, its style stays
    // alive, and with it the native record the state points to.
    state.Field("m_SourceStyle", &GUIStyleState::m_SourceStyle, hidden);
    state.FieldOf("m_Background", &GUIStyleState::m_Background, TypeRef{textureClass}, hidden);
    state.InstanceMethod<&GUIStyleState_ctor>(".ctor");
    state.InstanceMethod<&GUIStyleState_Finalize>("Finalize", kMethodPrivate);
    // The record is a void* in C++, so its managed type is given by hand. Parameters count from 0,
    // which makes the style 0 and the record 1.
    state.Method<&GUIStyleState_WrapNative>("GetGUIStyleState", kGUIStyleInternal).Param(1, intPtr);
    state.InstanceMethod<&GUIStyleState_get_background>("get_background").Returns(textureClass);
    // For instance methods the receiver isn't counted, so parameter 0 is the new texture.
    state.InstanceMethod<&GUIStyleState_set_background>("set_background").Param(0, textureClass);
    state.InstanceMethod<&GUIStyleState_set_textColor>("set_textColor");

    // GUIStyle.
    style.FieldOf("m_Ptr", &GUIStyle::m_Ptr, TypeRef{intPtr}, hidden);
    style.Field("m_Normal", &GUIStyle::m_Normal, hidden);
    style.Field("m_Hover", &GUIStyle::m_Hover, hidden);
    style.Field("m_Active", &GUIStyle::m_Active, hidden);
    style.Field("m_Focused", &GUIStyle::m_Focused, hidden);
    style.Field("m_OnNormal", &GUIStyle::m_OnNormal, hidden);
    style.Field("m_OnHover", &GUIStyle::m_OnHover, hidden);
    style.Field("m_OnActive", &GUIStyle::m_OnActive, hidden);
    style.Field("m_OnFocused", &GUIStyle::m_OnFocused, hidden);
    style.Field("m_Border", &GUIStyle::m_Border, hidden);
    // Padding comes before margin in the field order, the reverse of their engine indices, where
    // margin is 1 and padding 2; don't derive one order from the other.
    style.Field("m_Padding", &GUIStyle::m_Padding, hidden);
    style.Field("m_Margin", &GUIStyle::m_Margin, hidden);
    style.Field("m_Overflow", &GUIStyle::m_Overflow, hidden);
    style.StaticField("s_None", &s_None, kFieldPrivate);
    style.StaticField("drawKeyboardFocus", &s_DrawKeyboardFocus, kGUIStyleInternal);
    style.Method<&GUIStyleStaticInitializer>(".cctor", kMethodPrivate | kMethodStatic);
    // The cast picks one overload, since the bare name of an overloaded function can't serve as a
    // template argument. The same goes for the Draw and DrawWithTextSelection entries below.
    style.InstanceMethod<static_cast<void (*)(GUIStyle*)>(&GUIStyle_ctor)>(".ctor");
    style.InstanceMethod<static_cast<void (*)(GUIStyle*, GUIStyle*)>(&GUIStyle_ctor)>(".ctor");
    style.InstanceMethod<&GUIStyle_Finalize>("Finalize", kMethodPrivate);
    style.Method<&GUIStyle_get_none>("get_none");
    style.InstanceMethod<&GUIStyle_get_normal>("get_normal");
    style.InstanceMethod<&GUIStyle_get_hover>("get_hover");
    style.InstanceMethod<&GUIStyle_get_active>("get_active");
    style.InstanceMethod<&GUIStyle_get_focused>("get_focused");
    style.InstanceMethod<&GUIStyle_get_onNormal>("get_onNormal");
    style.InstanceMethod<&GUIStyle_get_onHover>("get_onHover");
    style.InstanceMethod<&GUIStyle_get_onActive>("get_onActive");
    style.InstanceMethod<&GUIStyle_get_onFocused>("get_onFocused");
    style.InstanceMethod<&GUIStyle_get_border>("get_border");
    style.InstanceMethod<&GUIStyle_get_margin>("get_margin");
    style.InstanceMethod<&GUIStyle_get_padding>("get_padding");
    style.InstanceMethod<&GUIStyle_get_overflow>("get_overflow");
    style.InstanceMethod<&GUIStyle_set_border>("set_border");
    style.InstanceMethod<&GUIStyle_set_margin>("set_margin");
    style.InstanceMethod<&GUIStyle_set_padding>("set_padding");
    style.InstanceMethod<&GUIStyle_get_name>("get_name");
    style.InstanceMethod<&GUIStyle_set_name>("set_name");
    style.InstanceMethod<&GUIStyle_get_imagePosition>("get_imagePosition");
    style.InstanceMethod<&GUIStyle_set_imagePosition>("set_imagePosition");
    Class* anchorClass = nullptr;
    Class* fontStyleClass = nullptr;
    // Both enums come from a separate module and stay null without it, so the two setters that use
    // them test before naming a parameter type.
    if (Image* text = ImageFromName("VeltoEngine.TextRenderingModule.dll"))
    {
        anchorClass = ClassFromName(text, "VeltoEngine", "TextAnchor");
        fontStyleClass = ClassFromName(text, "VeltoEngine", "FontStyle");
    }
    auto setAlignment = style.InstanceMethod<&GUIStyle_set_alignment>("set_alignment");
    // Without the enum the parameter keeps the type taken from the C++ function, an int32_t.
    if (anchorClass != nullptr)
        setAlignment.Param(0, anchorClass);
    style.InstanceMethod<&GUIStyle_get_wordWrap>("get_wordWrap");
    style.InstanceMethod<&GUIStyle_set_wordWrap>("set_wordWrap");
    style.InstanceMethod<&GUIStyle_set_clipping>("set_clipping");
    style.InstanceMethod<&GUIStyle_get_contentOffset>("get_contentOffset");
    style.InstanceMethod<&GUIStyle_set_contentOffset>("set_contentOffset");
    style.InstanceMethod<&GUIStyle_set_Internal_clipOffset>("set_Internal_clipOffset", kGUIStyleInternal);
    style.InstanceMethod<&GUIStyle_get_fixedWidth>("get_fixedWidth");
    style.InstanceMethod<&GUIStyle_set_fixedWidth>("set_fixedWidth");
    style.InstanceMethod<&GUIStyle_get_fixedHeight>("get_fixedHeight");
    style.InstanceMethod<&GUIStyle_set_fixedHeight>("set_fixedHeight");
    style.InstanceMethod<&GUIStyle_get_stretchWidth>("get_stretchWidth");
    style.InstanceMethod<&GUIStyle_set_stretchWidth>("set_stretchWidth");
    style.InstanceMethod<&GUIStyle_get_stretchHeight>("get_stretchHeight");
    style.InstanceMethod<&GUIStyle_set_stretchHeight>("set_stretchHeight");
    style.InstanceMethod<&GUIStyle_get_font>("get_font").Returns(fontClass);
    style.InstanceMethod<&GUIStyle_set_fontSize>("set_fontSize");
    auto setFontStyle = style.InstanceMethod<&GUIStyle_set_fontStyle>("set_fontStyle");
    if (fontStyleClass != nullptr)
        setFontStyle.Param(0, fontStyleClass);
    style.InstanceMethod<&GUIStyle_get_lineHeight>("get_lineHeight");
    style.InstanceMethod<static_cast<void (*)(GUIStyle*, Rect, GUIContent*, bool, bool, bool, bool)>(&GUIStyle_Draw)>("Draw");
    style.InstanceMethod<static_cast<void (*)(GUIStyle*, Rect, bool, bool, bool, bool)>(&GUIStyle_Draw)>("Draw");
    style.InstanceMethod<static_cast<void (*)(GUIStyle*, Rect, GUIContent*, int32_t)>(&GUIStyle_Draw)>("Draw");
    style.InstanceMethod<static_cast<void (*)(GUIStyle*, Rect, GUIContent*, int32_t, bool)>(&GUIStyle_Draw)>("Draw");
    style.InstanceMethod<&GUIStyle_DrawCursor>("DrawCursor");
    // The overloads that expose the composition flag get internal access; the shorter one, which
    // fixes it to false, does not.
    style.InstanceMethod<static_cast<void (*)(GUIStyle*, Rect, GUIContent*, bool, bool, int32_t, int32_t, bool)>(&GUIStyle_DrawWithTextSelection)>(
        "DrawWithTextSelection", kGUIStyleInternal);
    style.InstanceMethod<static_cast<void (*)(GUIStyle*, Rect, GUIContent*, int32_t, int32_t, int32_t, bool)>(&GUIStyle_DrawWithTextSelection)>(
        "DrawWithTextSelection", kGUIStyleInternal);
    style.InstanceMethod<static_cast<void (*)(GUIStyle*, Rect, GUIContent*, int32_t, int32_t, int32_t)>(&GUIStyle_DrawWithTextSelection)>(
        "DrawWithTextSelection");
    style.Method<&GUIStyle_SetMouseTooltip>("SetMouseTooltip", kGUIStyleInternal);
    style.Method<&GUIStyle_SetDefaultFont>("SetDefaultFont", kGUIStyleInternal).Param(0, fontClass);
    style.InstanceMethod<&GUIStyle_GetCursorPixelPosition>("GetCursorPixelPosition");
    style.InstanceMethod<&GUIStyle_GetCursorStringIndex>("GetCursorStringIndex");
    style.InstanceMethod<&GUIStyle_CalcSize>("CalcSize");
    style.InstanceMethod<&GUIStyle_CalcSizeWithConstraints>("CalcSizeWithConstraints", kGUIStyleInternal);
    style.InstanceMethod<&GUIStyle_CalcHeight>("CalcHeight");
    style.InstanceMethod<&GUIStyle_CalcMinMaxWidth>("CalcMinMaxWidth");
    style.Method<&GUIStyle_op_Implicit>("op_Implicit");
    // Has to be virtual to take the place of System.Object's ToString.
    style.InstanceMethod<&GUIStyle_ToString>("ToString", kMethodPublic | kMethodVirtual);

    // GUITargetAttribute: the mask of the displays the marked OnGUI draws on.
    target.Field("displayMask", &GUITargetAttribute::displayMask, kGUIStyleInternal);
    target.InstanceMethod<static_cast<void (*)(GUITargetAttribute*)>(&GUITargetAttribute_ctor)>(".ctor");
    target.InstanceMethod<static_cast<void (*)(GUITargetAttribute*, int32_t)>(&GUITargetAttribute_ctor)>(".ctor");
    target.Method<&GUITargetAttribute_GetGUITargetAttrValue>("GetGUITargetAttrValue", kMethodPrivate)
        .Param(0, typeClass)
        .Returns(GetCoreClass("System", "Int32"));

    // GUIControlStateCache: static.
    cache.Method<&GUIControlStateCache_GetOrCreate>("GetOrCreate", kGUIStyleInternal).Param(0, typeClass);
    // The same function the lookup runs on demand when the dictionary is still null.
    cache.Method<&GUIControlStateCacheStaticInitializer>(".cctor", kMethodPrivate | kMethodStatic);
    // Typed as a plain Object because the closed dictionary class is inflated by the initializer
    // and may not exist yet at this point.
    cache.StaticFieldOf("s_States", &s_ControlStates, TypeRef{objectClass}, kFieldPrivate);
}
