// The internal calls of VeltoEngine.GUIStyle and VeltoEngine.GUIStyleState. A managed style or
// state keeps its native record in its first field; an instance call on a null object or record,
// and a call handed a null style pointer, raise System.NullReferenceException "GetRef". Drawing and
// measuring work on the current display's GUI state; every GUIContent argument becomes the shared
// native content first. State indexes (0 to 7) and offset indexes (0 to 3) are checked: managed
// code can reach no memory outside the style record.
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIManagerDrawing.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/TextRendering/Font.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
    // Flags leave for managed code as int32_t, exactly 1 or 0. In the other direction the setters
    // and draw calls take any nonzero value as true, so a 2 handed to GUIStyle_SetWordWrap reads
    // back as 1.
    int32_t GUIStyleCallFlag(bool value) { return value ? 1 : 0; }

    // Declared apart from its body so that the declaration can carry the format check: argument 1
    // is the format string and its values start at argument 2. The [[noreturn]] is a promise the
    // index checks below build on, since they go straight on to return the index after their test.
    [[noreturn]] void GUIStyleCallRaiseOutOfRange(const char* format, ...) VELTO_PRINTF_LIKE(1, 2);
    void GUIStyleCallRaiseOutOfRange(const char* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        RaiseExceptionByName("System", "ArgumentOutOfRangeException", format, arguments);
    }

    // Instance calls come through these two, which look the record up afresh on each call. The
    // reference points into the native record itself, so a write through it changes the style or
    // state at once; do not keep it past the call, because the cleanup calls free the record.
    GUIStyle& StyleSelf(ScriptingObjectPtr self) { return ScriptingObjectGetNativeRecordOrThrow<GUIStyle>(self); }
    GUIStyleState& StateSelf(ScriptingObjectPtr self) { return ScriptingObjectGetNativeRecordOrThrow<GUIStyleState>(self); }
    // For the calls that are handed the native pointer instead of the managed object. Null is the
    // one value caught here; a pointer of any other value is used as a GUIStyle as it stands, so
    // the caller has to keep the record's owner alive during the call.
    GUIStyle& StyleAt(void* pointer)
    {
        if (pointer == nullptr)
            RaiseNullReferenceException("GetRef");
        return *static_cast<GUIStyle*>(pointer);
    }
    // Hands the index back so that the check can sit inside the subscript that uses it. With eight
    // states, 7 passes, while 8 raises "Style state index 8 is outside 0 to 7." and -1 raises as
    // well.
    int CheckedStateIndex(int32_t index)
    {
        if (index < 0 || index >= GUIStyle::kStateCount)
            GUIStyleCallRaiseOutOfRange("Style state index %d is outside 0 to %d.", index, GUIStyle::kStateCount - 1);
        return index;
    }
    // The same check against the four offsets: 3 (kOverflow) passes and 4 raises "Style offset
    // index 4 is outside 0 to 3."
    int CheckedOffsetIndex(int32_t index)
    {
        if (index < 0 || index >= GUIStyle::kOffsetCount)
            GUIStyleCallRaiseOutOfRange("Style offset index %d is outside 0 to %d.", index, GUIStyle::kOffsetCount - 1);
        return index;
    }

    // The records in use. A record belongs to its managed object and goes when the collector
    // finalizes it (on the finalizer thread); the objects the run holds to its end (the skin's
    // styles, GUIStyle.none) are never finalized, and a leak check at exit, which does not scan the
    // collected heap, finds their records through this list.
    class GUIStyleRecordList
    {
    public:
        // Takes void* because GUIStyle and GUIStyleState records share the one list. It notes the
        // address and nothing more: ownership stays with the managed object.
        void Add(void* record)
        {
            // The init calls pass on whatever the allocation gave them, so a null record is
            // dropped here instead of being listed.
            if (record == nullptr)
                return;
            // Records are added by the init calls and removed by cleanup on the finalizer thread,
            // so every access to the set needs the lock.
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Records.insert(record);
        }
        void Remove(void* record)
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            // Erasing an address that is not in the set does nothing, so a record that was never
            // listed is no error.
            m_Records.erase(record);
        }

    private:
        // Guards m_Records; hold it for every access to the set.
        std::mutex m_Lock;
        // Addresses of style and state records mixed together, not owned and with no note of their
        // type, so nothing can be deleted through this set.
        std::unordered_set<void*> m_Records;
    };
    GUIStyleRecordList& LiveGUIStyleRecords()
    {
        // The static pointer is set on the first call, and C++ makes that safe when two threads
        // arrive together. The list is never deleted: a plain static object would be destroyed at
        // exit, while a finalizer could still call Remove on it.
        static GUIStyleRecordList* list = new GUIStyleRecordList();  // outlives every finalizer
        return *list;
    }

    // ---- VeltoEngine.GUIStyleState -----------------------------------------------------------------
    void GUIStyleState_Init(ScriptingObjectPtr self)
    {
        // Checked before the allocation, so that raising leaves no record behind without an owner.
        if (self == nullptr)
            RaiseNullReferenceException("GetRef");
        // The member initializers of GUIStyleState are the whole setup: no background and opaque
        // black text. That is why no call like GUIStyle::InitNative follows.
        GUIStyleState* state = VELTO_NEW(GUIStyleState, kMemEditorGui);
        LiveGUIStyleRecords().Add(state);
        ScriptingObjectSetNativeRecord(self, state);
    }
    // Frees a state made by GUIStyleState_Init. A pointer given out by GUIStyle_GetStyleStatePtr
    // lies in the middle of a GUIStyle and is not an allocation of its own, so it must never be
    // freed through here. If no record is handed back, the call does nothing.
    void GUIStyleState_Cleanup(ScriptingObjectPtr self)
    {
        if (auto* state = static_cast<GUIStyleState*>(ScriptingObjectTakeNativeRecord(self)))
        {
            // Unlisted before it is freed. In the opposite order the main thread could be given
            // the same address for a new record and list it, and this Remove would then strike out
            // the new record while it is in use.
            LiveGUIStyleRecords().Remove(state);
            VELTO_DELETE(state, kMemEditorGui);
        }
    }
    void GUIStyleState_SetBackgroundInternal(ScriptingObjectPtr self, ScriptingObjectPtr texture)
    {
        GUIStyleState& state = StateSelf(self);
        Texture2D* native = ScriptingObjectGetCachedPtr<Texture2D>(texture);
        // The state keeps the texture's instance ID and not its pointer; ID 0 stands for no
        // texture and clears the background.
        state.background = PPtr<Texture2D>(native != nullptr ? native->GetInstanceID() : 0);
    }
    ScriptingObjectPtr GUIStyleState_GetBackgroundInternal(ScriptingObjectPtr self)
    {
        // The ID is resolved on each read, and the managed wrapper is fetched or made for whatever
        // texture it gives.
        return GetOrCreateScriptingWrapper(StateSelf(self).background.Resolve());
    }
    void GUIStyleState_SetTextColor(ScriptingObjectPtr self, const void* color)
    {
        StateSelf(self).textColor = ValueIn<ColorRGBAf>(color);
    }

    // ---- VeltoEngine.GUIStyle: records ----------------------------------------------------------
    void GUIStyle_Init(ScriptingObjectPtr self)
    {
        if (self == nullptr)
            RaiseNullReferenceException("GetRef");
        GUIStyle* style = VELTO_NEW(GUIStyle, kMemEditorGui);
        // InitNative writes through a reference, so a failed allocation must skip it. The null
        // then passes through Add, which ignores it, and is stored as the object's record, after
        // which instance calls on the object raise the null reference exception.
        if (style != nullptr)
            GUIStyle::InitNative(*style);
        LiveGUIStyleRecords().Add(style);
        ScriptingObjectSetNativeRecord(self, style);
    }
    void GUIStyle_InitCopy(ScriptingObjectPtr self, ScriptingObjectPtr other)
    {
        if (self == nullptr)
            RaiseNullReferenceException("GetRef");
        // The source is resolved before the new record is allocated, because StyleSelf raises when
        // the other style is null or has no record, and a record allocated earlier would then be
        // lost.
        const GUIStyle& source = StyleSelf(other);
        GUIStyle* style = VELTO_NEW(GUIStyle, kMemEditorGui);
        // No InitNative is needed first, since AssignNative copies every field. The states and
        // offsets are held by value inside the record, so later changes to one style's colours or
        // padding do not show in the other.
        if (style != nullptr)
            GUIStyle::AssignNative(*style, source);
        LiveGUIStyleRecords().Add(style);
        ScriptingObjectSetNativeRecord(self, style);
    }
    void GUIStyle_Cleanup(ScriptingObjectPtr self)
    {
        // The eight states and four offsets are part of this record, so pointers obtained from
        // GUIStyle_GetStyleStatePtr and GUIStyle_GetRectOffsetPtr end with it. Managed wrappers
        // around them have to keep the style alive.
        if (auto* style = static_cast<GUIStyle*>(ScriptingObjectTakeNativeRecord(self)))
        {
            // Comes before the delete for the same reason as in GUIStyleState_Cleanup: the address
            // may be reused as soon as it is free.
            LiveGUIStyleRecords().Remove(style);
            VELTO_DELETE(style, kMemEditorGui);
        }
    }
    // Builds a new managed string on each call, so reading the name repeatedly allocates each
    // time.
    ScriptingStringPtr GUIStyle_GetName(ScriptingObjectPtr self) { return ScriptingStringNew(StyleSelf(self).m_Name.c_str()); }
    void GUIStyle_SetName(ScriptingObjectPtr self, ScriptingStringPtr name) { StyleSelf(self).m_Name = ScriptingStringToCoreString(name); }

    void GUIStyle_GetStyleStatePtr(ScriptingObjectPtr self, int32_t index, void** result)
    {
        // Answers with a pointer into the style's own array, not a copy, so setting a colour
        // through it changes this style. The index check runs before the store, which leaves the
        // result untouched when it raises.
        GUIStyle& style = StyleSelf(self);
        *result = &style.m_States[CheckedStateIndex(index)];
    }
    void GUIStyle_GetRectOffsetPtr(ScriptingObjectPtr self, int32_t index, void** result)
    {
        // As with the states, the pointer leads into the style: index 2 gives the padding record,
        // and editing that record changes how the style lays out its content.
        GUIStyle& style = StyleSelf(self);
        *result = &style.m_Offsets[CheckedOffsetIndex(index)];
    }
    void GUIStyle_AssignRectOffset(ScriptingObjectPtr self, int32_t index, void* source)
    {
        GUIStyle& style = StyleSelf(self);
        // The index is checked ahead of the source, so a call with both a bad index and a null
        // source reports the index.
        const int checkedIndex = CheckedOffsetIndex(index);
        if (source == nullptr)
            RaiseNullReferenceException("GetRef");
        // Copies the four integers into the style's own record. The source stays with its owner,
        // and later changes to it do not reach this style.
        style.m_Offsets[checkedIndex] = *static_cast<const IMGUI::RectOffset*>(source);
    }

    // ---- VeltoEngine.GUIStyle: settings ---------------------------------------------------------
    int32_t GUIStyle_GetImagePosition(ScriptingObjectPtr self) { return StyleSelf(self).m_ImagePosition; }
    void GUIStyle_SetImagePosition(ScriptingObjectPtr self, int32_t value) { StyleSelf(self).m_ImagePosition = value; }
    void GUIStyle_SetAlignment(ScriptingObjectPtr self, int32_t value) { StyleSelf(self).m_Alignment = value; }
    int32_t GUIStyle_GetWordWrap(ScriptingObjectPtr self) { return GUIStyleCallFlag(StyleSelf(self).m_WordWrap); }
    void GUIStyle_SetWordWrap(ScriptingObjectPtr self, int32_t value) { StyleSelf(self).m_WordWrap = value != 0; }
    void GUIStyle_SetClipping(ScriptingObjectPtr self, int32_t value) { StyleSelf(self).m_Clipping = value; }
    // Vectors, rectangles and colours cross the boundary through pointers: ValueIn reads one from
    // managed memory and ValueOut writes one back. Plain numbers such as the fixed width are
    // passed and returned directly.
    void GUIStyle_GetContentOffset(ScriptingObjectPtr self, void* result) { ValueOut<Vector2f>(result) = StyleSelf(self).m_ContentOffset; }
    void GUIStyle_SetContentOffset(ScriptingObjectPtr self, const void* value) { StyleSelf(self).m_ContentOffset = ValueIn<Vector2f>(value); }
    void GUIStyle_SetClipOffset(ScriptingObjectPtr self, const void* value) { StyleSelf(self).m_ClipOffset = ValueIn<Vector2f>(value); }
    float GUIStyle_GetFixedWidth(ScriptingObjectPtr self) { return StyleSelf(self).m_FixedWidth; }
    void GUIStyle_SetFixedWidth(ScriptingObjectPtr self, float value) { StyleSelf(self).m_FixedWidth = value; }
    float GUIStyle_GetFixedHeight(ScriptingObjectPtr self) { return StyleSelf(self).m_FixedHeight; }
    void GUIStyle_SetFixedHeight(ScriptingObjectPtr self, float value) { StyleSelf(self).m_FixedHeight = value; }
    int32_t GUIStyle_GetStretchWidth(ScriptingObjectPtr self) { return GUIStyleCallFlag(StyleSelf(self).m_StretchWidth); }
    void GUIStyle_SetStretchWidth(ScriptingObjectPtr self, int32_t value) { StyleSelf(self).m_StretchWidth = value != 0; }
    int32_t GUIStyle_GetStretchHeight(ScriptingObjectPtr self) { return GUIStyleCallFlag(StyleSelf(self).m_StretchHeight); }
    void GUIStyle_SetStretchHeight(ScriptingObjectPtr self, int32_t value) { StyleSelf(self).m_StretchHeight = value != 0; }
    float GUIStyle_InternalGetLineHeight(void* target) { return StyleAt(target).GetLineHeight(); }
    // Reports only the font set on the style itself. The fallback to the default style font
    // belongs to GUIStyle::GetCurrentFont and is not applied here, so a style drawn with the
    // default font does not report it.
    ScriptingObjectPtr GUIStyle_GetFontInternal(ScriptingObjectPtr self) { return GetOrCreateScriptingWrapper(StyleSelf(self).m_Font.Resolve()); }
    void GUIStyle_SetFontSize(ScriptingObjectPtr self, int32_t value) { StyleSelf(self).m_FontSize = value; }
    void GUIStyle_SetFontStyle(ScriptingObjectPtr self, int32_t value) { StyleSelf(self).m_FontStyle = value; }
    // Takes no style, as the setting is shared: it changes the font of every style whose own font
    // does not resolve.
    void GUIStyle_SetDefaultFont(ScriptingObjectPtr font) { SetDefaultStyleFont(ScriptingObjectGetCachedPtr<TextRendering::Font>(font)); }

    // ---- VeltoEngine.GUIStyle: drawing ----------------------------------------------------------
    // The layouts of VeltoEngine.Internal_DrawArguments and Internal_DrawWithTextSelectionArguments.
    struct GUIStyleDrawArguments
    {
        // The native record's address, checked by StyleAt when the call unpacks the arguments.
        // Flags in both structures are int32_t, so that each takes four bytes as on the managed
        // side.
        void* target;
        Rectf position;
        int32_t isHover;
        int32_t isActive;
        int32_t on;
        int32_t hasKeyboardFocus;
    };
    // An 8-byte pointer and a 16-byte rectangle put isHover at 24, and four 4-byte flags end the
    // structure at 40. A field added or moved on this side alone stops the build here instead of
    // making the draw call read the wrong values.
    static_assert(sizeof(GUIStyleDrawArguments) == 40 && offsetof(GUIStyleDrawArguments, isHover) == 24);
    struct GUIStyleDrawWithTextSelectionArguments
    {
        void* target;
        Rectf position;
        int32_t firstPos;
        int32_t lastPos;
        ColorRGBAf cursorColor;
        ColorRGBAf selectionColor;
        int32_t isHover;
        int32_t isActive;
        int32_t on;
        int32_t hasKeyboardFocus;
        int32_t drawSelectionAsComposition;
    };
    // The pointer, the rectangle and two integers take 8 + 16 + 8 = 32 bytes, two 16-byte colours
    // reach 64, and four flags reach 80. Offsets are checked instead of the size, because the
    // fields end at 84 and the pointer's alignment pads the structure beyond that.
    static_assert(offsetof(GUIStyleDrawWithTextSelectionArguments, cursorColor) == 32 &&
                  offsetof(GUIStyleDrawWithTextSelectionArguments, isHover) == 64 &&
                  offsetof(GUIStyleDrawWithTextSelectionArguments, drawSelectionAsComposition) == 80);

    void GUIStyle_InternalDraw(ScriptingObjectPtr content, const void* arguments)
    {
        const auto& a = ValueIn<GUIStyleDrawArguments>(arguments);
        // The target is checked before the content is converted, so a null style raises without
        // refilling the shared content.
        const GUIStyle& style = StyleAt(a.target);
        style.Draw(GetCurrentGUIState(), a.position, GetGUIContentFromManaged(content), a.isHover != 0, a.isActive != 0, a.on != 0, a.hasKeyboardFocus != 0);
    }
    void GUIStyle_InternalDraw2(void* target, const void* position, ScriptingObjectPtr content, int32_t controlID, int32_t on)
    {
        const GUIStyle& style = StyleAt(target);
        // Only the on flag comes from the caller. The other three flags that GUIStyle_InternalDraw
        // receives ready-made are worked out from the control ID.
        DrawWithControlID(GetCurrentGUIState(), style, ValueIn<Rectf>(position), GetGUIContentFromManaged(content), controlID, on != 0);
    }
    void GUIStyle_SetMouseTooltip(ScriptingStringPtr tooltip, const void* rect)
    {
        // Must live until SetMouseTooltip returns, since its address is passed below.
        UTF16String text;
        if (tooltip != nullptr)
            text.AssignManaged(reinterpret_cast<const uint16_t*>(ScriptingStringGetChars(tooltip)), ScriptingStringGetLength(tooltip));
        // A null string and an empty one differ: null passes a null pointer, which clears the
        // tooltip, while an empty string passes a text of length zero.
        GUIStyle::SetMouseTooltip(GetCurrentGUIState(), tooltip != nullptr ? &text : nullptr, ValueIn<Rectf>(rect));
    }
    // Hands out the time of the last event on the current display as it is; no offset is computed
    // on this side.
    float GUIStyle_GetCursorFlashOffset() { return GetGUIManagerLastEventTime(CurrentDisplayIndex()); }
    void GUIStyle_InternalDrawCursor(void* target, const void* position, ScriptingObjectPtr content, int32_t index, const void* cursorColor)
    {
        const GUIStyle& style = StyleAt(target);
        style.DrawCursor(GetCurrentGUIState(), ValueIn<Rectf>(position), GetGUIContentFromManaged(content), index, ValueIn<ColorRGBAf>(cursorColor));
    }
    void GUIStyle_InternalDrawWithTextSelection(ScriptingObjectPtr content, const void* arguments)
    {
        const auto& a = ValueIn<GUIStyleDrawWithTextSelectionArguments>(arguments);
        const GUIStyle& style = StyleAt(a.target);
        // The order here is not that of the structure: the composition flag is last there but
        // comes before the character indexes in this call. Flags, integers and the two colours
        // convert or match silently, so a swapped pair would still compile.
        style.DrawWithTextSelection(GetCurrentGUIState(), a.position, GetGUIContentFromManaged(content), a.isHover != 0, a.isActive != 0, a.on != 0,
                                    a.hasKeyboardFocus != 0, a.drawSelectionAsComposition != 0, a.firstPos, a.lastPos, a.cursorColor, a.selectionColor);
    }

    // ---- VeltoEngine.GUIStyle: measuring --------------------------------------------------------
    void GUIStyle_GetCursorPixelPosition(void* target, const void* position, ScriptingObjectPtr content, int32_t index, void* result)
    {
        const GUIStyle& style = StyleAt(target);
        ValueOut<Vector2f>(result) = style.GetCursorPixelPosition(GetCurrentGUIState(), ValueIn<Rectf>(position), GetGUIContentFromManaged(content), index);
    }
    int32_t GUIStyle_GetCursorStringIndex(void* target, const void* position, ScriptingObjectPtr content, const void* point)
    {
        const GUIStyle& style = StyleAt(target);
        // The reverse of GUIStyle_GetCursorPixelPosition: a point goes in and a character index
        // comes out, for the same position and content.
        return style.GetCursorStringIndex(GetCurrentGUIState(), ValueIn<Rectf>(position), GetGUIContentFromManaged(content), ValueIn<Vector2f>(point));
    }
    void GUIStyle_CalcSize(void* target, ScriptingObjectPtr content, void* result)
    {
        const GUIStyle& style = StyleAt(target);
        // Leaves the constraints at their default of (0, 0), which means none.
        // GUIStyle_CalcSizeWithConstraints given (0, 0) therefore measures the same size.
        ValueOut<Vector2f>(result) = style.CalcSize(GetCurrentGUIState(), GetGUIContentFromManaged(content));
    }
    void GUIStyle_CalcSizeWithConstraints(void* target, ScriptingObjectPtr content, const void* constraints, void* result)
    {
        const GUIStyle& style = StyleAt(target);
        ValueOut<Vector2f>(result) = style.CalcSize(GetCurrentGUIState(), GetGUIContentFromManaged(content), ValueIn<Vector2f>(constraints));
    }
    float GUIStyle_CalcHeight(void* target, ScriptingObjectPtr content, float width)
    {
        const GUIStyle& style = StyleAt(target);
        return style.CalcHeight(GetCurrentGUIState(), GetGUIContentFromManaged(content), width);
    }
    void GUIStyle_CalcMinMaxWidth(void* target, ScriptingObjectPtr content, float* minWidth, float* maxWidth)
    {
        const GUIStyle& style = StyleAt(target);
        // Measured into locals, so the caller's two values are written together once the measuring
        // has returned, and are left as they were if it raises.
        float low = 0.0f, high = 0.0f;
        style.CalcMinMaxWidth(GetCurrentGUIState(), GetGUIContentFromManaged(content), low, high);
        *minWidth = low;
        *maxWidth = high;
    }

    // One registration function a call, run from the export layer's list.
#define VELTO_GUISTYLE_CALL(name, function) \
    void Register_##function() { RegisterInternalCallFunction(name, &function); } \
    InternalCallRegistration s_Register_##function(&Register_##function);

    // Each line defines a function and a static object named after the native function, here
    // Register_GUIStyleState_Init and s_Register_GUIStyleState_Init, so listing one function twice
    // would not compile. The managed name is only a string: the compiler cannot notice a
    // misspelling or a native signature that differs from the managed declaration, so change both
    // sides together.
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyleState::Init", GUIStyleState_Init)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyleState::Cleanup", GUIStyleState_Cleanup)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyleState::SetBackgroundInternal", GUIStyleState_SetBackgroundInternal)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyleState::GetBackgroundInternal", GUIStyleState_GetBackgroundInternal)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyleState::INTERNAL_set_textColor", GUIStyleState_SetTextColor)

    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::Init", GUIStyle_Init)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::InitCopy", GUIStyle_InitCopy)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::Cleanup", GUIStyle_Cleanup)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::get_name", GUIStyle_GetName)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::set_name", GUIStyle_SetName)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::INTERNAL_CALL_GetStyleStatePtr", GUIStyle_GetStyleStatePtr)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::INTERNAL_CALL_GetRectOffsetPtr", GUIStyle_GetRectOffsetPtr)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::AssignRectOffset", GUIStyle_AssignRectOffset)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::get_imagePosition", GUIStyle_GetImagePosition)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::set_imagePosition", GUIStyle_SetImagePosition)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::set_alignment", GUIStyle_SetAlignment)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::get_wordWrap", GUIStyle_GetWordWrap)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::set_wordWrap", GUIStyle_SetWordWrap)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::set_clipping", GUIStyle_SetClipping)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::INTERNAL_get_contentOffset", GUIStyle_GetContentOffset)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::INTERNAL_set_contentOffset", GUIStyle_SetContentOffset)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::INTERNAL_set_Internal_clipOffset", GUIStyle_SetClipOffset)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::get_fixedWidth", GUIStyle_GetFixedWidth)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::set_fixedWidth", GUIStyle_SetFixedWidth)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::get_fixedHeight", GUIStyle_GetFixedHeight)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::set_fixedHeight", GUIStyle_SetFixedHeight)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::get_stretchWidth", GUIStyle_GetStretchWidth)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::set_stretchWidth", GUIStyle_SetStretchWidth)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::get_stretchHeight", GUIStyle_GetStretchHeight)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::set_stretchHeight", GUIStyle_SetStretchHeight)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::Internal_GetLineHeight", GUIStyle_InternalGetLineHeight)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::GetFontInternal", GUIStyle_GetFontInternal)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::set_fontSize", GUIStyle_SetFontSize)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::set_fontStyle", GUIStyle_SetFontStyle)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::Internal_Draw", GUIStyle_InternalDraw)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2", GUIStyle_InternalDraw2)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::INTERNAL_CALL_SetMouseTooltip", GUIStyle_SetMouseTooltip)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::Internal_GetCursorFlashOffset", GUIStyle_GetCursorFlashOffset)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor", GUIStyle_InternalDrawCursor)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::Internal_DrawWithTextSelection", GUIStyle_InternalDrawWithTextSelection)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::SetDefaultFont", GUIStyle_SetDefaultFont)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition", GUIStyle_GetCursorPixelPosition)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex", GUIStyle_GetCursorStringIndex)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::Internal_CalcSize", GUIStyle_CalcSize)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints", GUIStyle_CalcSizeWithConstraints)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::Internal_CalcHeight", GUIStyle_CalcHeight)
    VELTO_GUISTYLE_CALL("VeltoEngine.GUIStyle::Internal_CalcMinMaxWidth", GUIStyle_CalcMinMaxWidth)
#undef VELTO_GUISTYLE_CALL
}
