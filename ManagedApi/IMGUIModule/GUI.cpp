/*
 * Runs the basic immediate-mode GUI controls (labels, boxes, buttons, repeat buttons, textures,
 * groups, clips) and declares them to the managed runtime as the GUI and GUIClip classes. A
 * control first checks that it is inside a GUI pass, then either hands the work to the native GUI
 * module through an internal call or takes a control id and acts on the current event's type. The
 * skin, control-id hints and repeat time live in one static record whose fields also serve as the
 * managed static fields. DeclareGUIClasses needs the style and skin classes declared first, and it
 * fills that record before the sibling modules add their members.
 */
#include "ManagedApi/IMGUIModule/GUI.h"

#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUIScrollView.h"
#include "ManagedApi/IMGUIModule/GUISlider.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUITextField.h"
#include "ManagedApi/IMGUIModule/GUIToolbar.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "ManagedApi/IMGUIModule/GUIWindow.h"
#include "ManagedApi/IMGUIModule/IMGUIModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // Single storage for the GUI class's static state. DeclareGUIClasses registers the
        // addresses of its fields, so managed code and the functions here read and write the same
        // memory; it must stay at a fixed address for as long as the classes live.
        GUIStatics s_GUIStatics{};
        // A managed GUI object keeps its native record's address in its first field.
        void* GUIStyleNativePointer(GUIStyle* style)
        {
            // The check stands before the read because style arrives unchecked from the caller of
            // the control.
            RequireReceiver(style);
            return style->m_Ptr;
        }

        // Fetches the current event and checks it in one place, so the controls can use the result
        // without a null test of their own.
        Event* GUICurrentEvent()
        {
            Event* current = Event_get_current();
            RequireReceiver(current);
            return current;
        }

        // Goes through GUI_get_skin, so even the overloads that only look up a default style meet
        // the inside-GUI check first.
        GUIStyle* GUISkinButtonStyle() { return GUISkin_get_button(GUI_get_skin()); }

        // The hint is the runtime's hash of a managed string, so it has to be computed once the
        // runtime can create strings and cannot be a compile-time constant.
        int32_t GUIHint(const char* name) { return managed::LibraryObjectHashCode(managed::StringNew(name)); }

        // DateTime keeps its kind in the top two bits of its data.
        constexpr uint64_t kGUIDateTimeTicksMask = (uint64_t(1) << 62) - 1;
        // Reads the clock by invoking DateTime.Now through the runtime and returns its ticks. The
        // result is 0 when the class, its getter or the returned box is not there.
        int64_t GUIRuntimeNow()
        {
            managed::Class* dateTime = managed::GetCoreClass("System", "DateTime");
            managed::Method* now = dateTime != nullptr ? managed::ClassGetMethodFromName(dateTime, "get_Now", 0) : nullptr;
            if (now == nullptr)
                return 0;
            managed::Object* boxed = managed::RuntimeInvoke(now, nullptr, nullptr, nullptr);
            // The unboxed value is the raw 64-bit data of the DateTime. Masking removes the kind:
            // 0x8000000000000005 (local kind, 5 ticks) becomes 5, where a plain cast to int64_t
            // would give a negative number.
            return boxed != nullptr ? int64_t(*static_cast<uint64_t*>(managed::ObjectUnbox(boxed)) & kGUIDateTimeTicksMask) : 0;
        }
        // Replaces the runtime clock while it is set; null means GUI_Now asks DateTime.
        GUINowSource s_GUINowSource = nullptr;

        // The class constructor.
        void GUIStaticInitializer()
        {
            // Runs from DeclareGUIClasses and is also registered as the managed .cctor. A run sets
            // these fields afresh, new scroll view stack included, but leaves skin, pageStepSide
            // and scrollControlId as they are.
            GUIStatics& s = s_GUIStatics;
            s.scrollStepSize = 10.0f;
            s.hotTextField = -1;
            s.boxHint = GUIHint("Box");
            s.repeatButtonHint = GUIHint("repeatButton");
            s.toggleHint = GUIHint("Toggle");
            s.buttonGridHint = GUIHint("ButtonGrid");
            s.sliderHint = GUIHint("Slider");
            s.groupHint = GUIHint("BeginGroup");
            s.scrollViewHint = GUIHint("scrollView");
            if (managed::Class* stack = managed::GetCoreClass("System.Collections.Generic", "Stack`1"))
            {
                // Stack`1 is a generic definition and must be inflated before it can be
                // constructed; System.Object as the argument lets the stack hold references of any
                // class. Without Stack`1 in the core library the field keeps its earlier value,
                // null on the first run.
                managed::Class* objectClass = managed::GetCoreClass("System", "Object");
                managed::Object* exception = nullptr;
                s.scrollViewStack = managed::ObjectNewAndConstruct(managed::ClassInflate(stack, &objectClass, 1), &exception);
            }
            // Plain ticks with the kind bits clear, which is also a valid DateTime of unspecified
            // kind, so the same eight bytes can back the managed s_NextRepeatTime field.
            s.nextRepeatTime = GUI_Now();
        }

        // Shared tail of the skin setter, without the inside-GUI check that GUI_set_skin makes
        // before calling it.
        void GUIApplySkin(GUISkin* skin)
        {
            // This is the engine's own equality operator, not a pointer test; whatever it counts
            // as equal to null is replaced by the default skin.
            if (Object_op_Equality(skin, nullptr))
                skin = GUIUtility_GetDefaultSkin();
            // Stored before GUISkin_MakeCurrent, so code reached from that call already finds the
            // new skin here. If the default skin is null too, null is stored and no skin is made
            // current.
            s_GUIStatics.skin = skin;
            if (skin != nullptr)
                GUISkin_MakeCurrent(skin);
        }

        // Asks for the filtered type rather than the raw one, so a repaint event that the GUI
        // state filters out does not count as a repaint and the control skips its drawing.
        bool GUIIsRepaint(Event* current) { return Event_get_type(current) == int32_t(EventType::Repaint); }
    }

    // Hands out the record itself, not a copy: a write through the reference changes what the
    // controls here and the managed static fields see.
    GUIStatics& GUI_Statics() { return s_GUIStatics; }

    // Ticks of 100 nanoseconds, the unit of DateTime, when the runtime clock answers; a test
    // source should return the same unit so that comparisons with nextRepeatTime hold.
    int64_t GUI_Now() { return s_GUINowSource != nullptr ? s_GUINowSource() : GUIRuntimeNow(); }
    // Passing null restores the runtime clock.
    void GUI_SetNowSourceForTests(GUINowSource source) { s_GUINowSource = source; }

    // ---- state ------------------------------------------------------------------------------------
    Color GUI_get_color()
    {
        // The string names the managed method with its parameter types, and the CallInternal
        // signature below must agree with it; change the two together. The slot is a
        // function-local static, so it is built on the first call and reused afterwards.
        static InternalCallSlot slot{"VeltoEngine.GUI::INTERNAL_get_color(VeltoEngine.Color&)"};
        // The native side writes the result through the pointer, hence a zeroed local that is
        // returned by value.
        Color color{};
        CallInternal<void(void*)>(slot, &color);
        return color;
    }
    void GUI_set_changed(bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.GUI::set_changed(System.Boolean)"};
        // Booleans cross the internal call as int32_t: 0 or 1 going in, and a test against 0
        // coming back in the getters.
        CallInternal<void(int32_t)>(slot, value ? 1 : 0);
    }
    bool GUI_get_enabled()
    {
        static InternalCallSlot slot{"VeltoEngine.GUI::get_enabled()"};
        return CallInternal<int32_t()>(slot) != 0;
    }
    void GUI_set_enabled(bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.GUI::set_enabled(System.Boolean)"};
        CallInternal<void(int32_t)>(slot, value ? 1 : 0);
    }
    Material* GUI_get_blendMaterial()
    {
        static InternalCallSlot slot{"VeltoEngine.GUI::get_blendMaterial()"};
        return static_cast<Material*>(CallInternal<managed::Object*()>(slot));
    }
    Material* GUI_get_blitMaterial()
    {
        static InternalCallSlot slot{"VeltoEngine.GUI::get_blitMaterial()"};
        return static_cast<Material*>(CallInternal<managed::Object*()>(slot));
    }
    Material* GUI_get_roundedRectMaterial()
    {
        static InternalCallSlot slot{"VeltoEngine.GUI::get_roundedRectMaterial()"};
        return static_cast<Material*>(CallInternal<managed::Object*()>(slot));
    }
    void GUI_SetNextControlName(managed::String* name)
    {
        static InternalCallSlot slot{"VeltoEngine.GUI::SetNextControlName(System.String)"};
        CallInternal<void(managed::String*)>(slot, name);
    }
    bool GUI_get_usePageScrollbars()
    {
        static InternalCallSlot slot{"VeltoEngine.GUI::get_usePageScrollbars()"};
        return CallInternal<int32_t()>(slot) != 0;
    }
    void GUI_InternalRepaintEditorWindow()
    {
        static InternalCallSlot slot{"VeltoEngine.GUI::InternalRepaintEditorWindow()"};
        CallInternal<void()>(slot);
    }
    // The page step side and the repeat time are plain reads and writes of the static record, with
    // no inside-GUI check, so they can be used at any time.
    int32_t GUI_get_pageStepSide() { return s_GUIStatics.pageStepSide; }
    void GUI_set_pageStepSide(int32_t value) { s_GUIStatics.pageStepSide = value; }
    int64_t GUI_get_nextRepeatTime() { return s_GUIStatics.nextRepeatTime; }
    void GUI_set_nextRepeatTime(int64_t ticks) { s_GUIStatics.nextRepeatTime = ticks; }

    GUISkin* GUI_get_skin()
    {
        // The check comes first, so reading the skin outside a GUI pass is caught here. The stored
        // value is returned as it is, null included; the fallback to the default skin happens when
        // a skin is set, not when it is read.
        GUIUtility_RequireInsideGUI();
        return s_GUIStatics.skin;
    }
    void GUI_set_skin(GUISkin* value)
    {
        // Same check as in the getter. Null is a valid argument and selects the default skin.
        GUIUtility_RequireInsideGUI();
        GUIApplySkin(value);
    }

    // ---- labels, boxes, buttons -------------------------------------------------------------------
    void GUI_DoLabel(Rect position, GUIContent* content, void* nativeStyle)
    {
        // The rectangle is passed as the address of this function's own parameter, so it is valid
        // only during the call. The style travels as its native record's address, not as the
        // managed object.
        static InternalCallSlot slot{"VeltoEngine.GUI::INTERNAL_CALL_DoLabel(VeltoEngine.Rect&,VeltoEngine.GUIContent,System.IntPtr)"};
        CallInternal<void(const void*, managed::Object*, void*)>(slot, &position, content, nativeStyle);
    }
    bool GUI_DoButton(Rect position, GUIContent* content, void* nativeStyle)
    {
        static InternalCallSlot slot{"VeltoEngine.GUI::INTERNAL_CALL_DoButton(VeltoEngine.Rect&,VeltoEngine.GUIContent,System.IntPtr)"};
        return CallInternal<int32_t(const void*, managed::Object*, void*)>(slot, &position, content, nativeStyle) != 0;
    }

    // The short overloads fill in what is missing, text wrapped as content and the style taken
    // from the current skin, and end in the overload that takes content and style, where the work
    // is done.
    void GUI_Label(Rect position, managed::String* text) { GUI_Label(position, GUIContent_Temp(text), GUISkin_get_label(GUI_get_skin())); }
    void GUI_Label(Rect position, GUIContent* content) { GUI_Label(position, content, GUISkin_get_label(GUI_get_skin())); }
    void GUI_Label(Rect position, managed::String* text, GUIStyle* style) { GUI_Label(position, GUIContent_Temp(text), style); }
    void GUI_Label(Rect position, GUIContent* content, GUIStyle* style)
    {
        // The native label call is made for every event type; unlike GUI_Box, nothing here looks
        // for a repaint or takes a control id.
        GUIUtility_RequireInsideGUI();
        GUI_DoLabel(position, content, GUIStyleNativePointer(style));
    }

    void GUI_Box(Rect position, managed::String* text) { GUI_Box(position, GUIContent_Temp(text), GUISkin_get_box(GUI_get_skin())); }
    void GUI_Box(Rect position, GUIContent* content) { GUI_Box(position, content, GUISkin_get_box(GUI_get_skin())); }
    void GUI_Box(Rect position, managed::String* text, GUIStyle* style) { GUI_Box(position, GUIContent_Temp(text), style); }
    void GUI_Box(Rect position, GUIContent* content, GUIStyle* style)
    {
        GUIUtility_RequireInsideGUI();
        // The id is taken before the event type is looked at, so the box uses one id in the layout
        // pass as well as in the repaint. Taking it only when drawing would shift the ids of the
        // controls after it from one pass to the next.
        const int32_t id = GUIUtility_GetControlID(s_GUIStatics.boxHint, FocusType::Passive);
        if (GUIIsRepaint(GUICurrentEvent()))
            GUIStyle_Draw(style, position, content, id, false);
    }

    bool GUI_Button(Rect position, managed::String* text) { return GUI_Button(position, GUIContent_Temp(text), GUISkinButtonStyle()); }
    bool GUI_Button(Rect position, GUIContent* content) { return GUI_Button(position, content, GUISkinButtonStyle()); }
    bool GUI_Button(Rect position, managed::String* text, GUIStyle* style) { return GUI_Button(position, GUIContent_Temp(text), style); }
    bool GUI_Button(Rect position, GUIContent* content, GUIStyle* style)
    {
        GUIUtility_RequireInsideGUI();
        // Press, release and drawing are handled by the native call; its nonzero result is the
        // click.
        return GUI_DoButton(position, content, GUIStyleNativePointer(style));
    }

    // A button that reports true while it is held. A press inside makes it the hot control and
    // returns false; the repaints that follow return true as long as the mouse stays over it, and
    // a release inside returns true once more.
    bool GUI_DoRepeatButton(Rect position, GUIContent* content, GUIStyle* style, FocusType focusType)
    {
        GUIUtility_RequireInsideGUI();
        const int32_t id = GUIUtility_GetControlID(s_GUIStatics.repeatButtonHint, focusType, position);
        Event* current = GUICurrentEvent();
        // The event type is asked for this id rather than for the GUI as a whole, so the answer
        // depends on which control is hot.
        switch (EventType(Event_GetTypeForControl(current, id)))
        {
            case EventType::MouseDown:
                if (Rect_Contains(&position, Event_get_mousePosition(current)))
                {
                    // Being hot ties the coming release to this button wherever the mouse is by
                    // then. Using the event afterwards keeps controls that run later from treating
                    // the same press as theirs.
                    GUIUtility_set_hotControl(id);
                    Event_Use(current);
                }
                return false;
            case EventType::MouseUp:
                // A release counts only for the button that took the press; for another control's
                // press the event is left unused.
                if (GUIUtility_get_hotControl() == id)
                {
                    // The hot control is cleared whether or not the mouse is still inside,
                    // otherwise a release outside would leave the button held. Only the return
                    // value depends on the position.
                    GUIUtility_set_hotControl(0);
                    Event_Use(current);
                    return Rect_Contains(&position, Event_get_mousePosition(current));
                }
                return false;
            case EventType::Repaint:
                GUIStyle_Draw(style, position, content, id, false);
                // Dragging off the button pauses the true results without giving up the hot
                // control, and dragging back resumes them.
                return id == GUIUtility_get_hotControl() && Rect_Contains(&position, Event_get_mousePosition(current));
            default:
                return false;
        }
    }

    // ---- textures ---------------------------------------------------------------------------------
    bool GUI_CalcScaledTextureRects(Rect position, ScaleMode scaleMode, float imageAspect, Rect& outScreenRect, Rect& outSourceRect)
    {
        // Example with a 200 by 100 position: destAspect is 2. A square image (aspect 1) gives r1
        // = 0.5 and r2 = 2; an image of aspect 4 gives r1 = 2 and r2 = 0.5. The branches below use
        // whichever ratio is at most 1.
        const float destAspect = position.width / position.height;
        const float r1 = imageAspect / destAspect;
        const float r2 = destAspect / imageAspect;
        switch (scaleMode)
        {
            case ScaleMode::StretchToFill:
                outScreenRect = position;
                outSourceRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
                return true;
            case ScaleMode::ScaleAndCrop:
                outScreenRect = position;
                // The screen rectangle stays whole and the source, in 0 to 1 texture coordinates,
                // is cut around its centre. In the example the square image shows the source {0,
                // 0.25, 1, 0.5}, its middle half in height; the image of aspect 4 shows {0.25, 0,
                // 0.5, 1}.
                if (imageAspect < destAspect)
                    outSourceRect = Rect{0.0f, (1.0f - r1) * 0.5f, 1.0f, r1};
                else
                    outSourceRect = Rect{0.5f - r2 * 0.5f, 0.0f, r2, 1.0f};
                return true;
            case ScaleMode::ScaleToFit:
                // Here the source stays whole and the screen rectangle shrinks around its centre.
                // In the example the square image is drawn 100 wide, 50 in from the left; the
                // image of aspect 4 is drawn 50 high, 25 down. Equal aspects take the second
                // branch with r2 = 1 and fill the position.
                if (imageAspect < destAspect)
                    outScreenRect = Rect{position.x + (1.0f - r1) * position.width * 0.5f, position.y, r1 * position.width, position.height};
                else
                    outScreenRect = Rect{position.x, position.y + (1.0f - r2) * position.height * 0.5f, position.width, r2 * position.height};
                outSourceRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
                return true;
        }
        // Reached for a value outside the enum; neither output rectangle has been written then.
        return false;
    }

    // Aspect 0 stands for the texture's own width to height ratio.
    void GUI_DrawTexture(Rect position, Texture* image) { GUI_DrawTexture(position, image, ScaleMode::StretchToFill, true, 0.0f); }
    void GUI_DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend, float imageAspect)
    {
        // The GUI colour is read only on this path; the overloads that take a color use that color
        // alone. Zero widths and radii select the plain materials instead of the rounded one.
        GUI_DrawTexture(position, image, scaleMode, alphaBlend, imageAspect, GUI_get_color(), Vector4{0, 0, 0, 0}, Vector4{0, 0, 0, 0});
    }
    void GUI_DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend, float imageAspect, Color color, float borderWidth,
                         float cornerRadius)
    {
        GUI_DrawTexture(position, image, scaleMode, alphaBlend, imageAspect, color, Vector4{borderWidth, borderWidth, borderWidth, borderWidth},
                        Vector4{cornerRadius, cornerRadius, cornerRadius, cornerRadius});
    }
    void GUI_DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend, float imageAspect, Color color, Vector4 borderWidths,
                         Vector4 cornerRadiuses)
    {
        GUIUtility_RequireInsideGUI();
        // Drawing belongs to the repaint event, so on other events the call ends here, before the
        // null texture warning can be logged.
        if (!GUIIsRepaint(GUICurrentEvent()))
            return;
        if (Object_op_Equality(image, nullptr))
        {
            Debug_LogWarning(managed::StringNew("null texture passed to GUI.DrawTexture"), nullptr);
            return;
        }
        // An exact 0 is the marker, so any other aspect is used as given. The casts keep the
        // division in floating point: 300 by 200 gives 1.5, where integers would give 1.
        if (imageAspect == 0.0f)
            imageAspect = float(Texture_get_width(image)) / float(Texture_get_height(image));
        const bool rounded = borderWidths.x != 0.0f || borderWidths.y != 0.0f || borderWidths.z != 0.0f || borderWidths.w != 0.0f ||
                             cornerRadiuses.x != 0.0f || cornerRadiuses.y != 0.0f || cornerRadiuses.z != 0.0f || cornerRadiuses.w != 0.0f;
        // Any nonzero border width or corner radius selects the rounded material, and alphaBlend
        // then has no effect; it only chooses between the blend and blit materials.
        Material* material = rounded ? GUI_get_roundedRectMaterial() : alphaBlend ? GUI_get_blendMaterial() : GUI_get_blitMaterial();
        // Zeroed first, so whatever is not assigned below reaches the native side as zero. That
        // includes both rectangles when the scale mode is unknown, since the result of the
        // rectangle calculation is ignored.
        Internal_DrawTextureArguments arguments = {};
        (void)GUI_CalcScaledTextureRects(position, scaleMode, imageAspect, arguments.screenRect, arguments.sourceRect);
        arguments.color = Color32_FromColor(color);
        arguments.borderWidths = borderWidths;
        arguments.cornerRadiuses = cornerRadiuses;
        arguments.pass = 0;
        arguments.texture = image;
        arguments.mat = material;
        static InternalCallSlot slot{"VeltoEngine.Graphics::Internal_DrawTexture(VeltoEngine.Internal_DrawTextureArguments&)"};
        CallInternal<void(const void*)>(slot, &arguments);
    }

    // ---- groups -----------------------------------------------------------------------------------
    void GUI_BeginGroup(Rect position, GUIContent* content, GUIStyle* style) { GUI_BeginGroup(position, content, style, Vector2{0.0f, 0.0f}); }
    void GUI_BeginGroup(Rect position, GUIContent* content, GUIStyle* style, Vector2 scrollOffset)
    {
        GUIUtility_RequireInsideGUI();
        const int32_t id = GUIUtility_GetControlID(s_GUIStatics.groupHint, FocusType::Passive);
        // The comparison is by address with the shared none objects. A group given both of them is
        // a pure clip area: it draws no background and does not claim the mouse. It has still
        // taken its control id by then.
        if (content != GUIContent_get_none() || style != GUIStyle_get_none())
        {
            Event* current = GUICurrentEvent();
            if (GUIIsRepaint(current))
                GUIStyle_Draw(style, position, content, id, false);
            else if (Rect_Contains(&position, Event_get_mousePosition(current)))
                GUIUtility_set_mouseUsed(true);
        }
        // The clip is pushed last because the background and the mouse test use position in the
        // surrounding group's coordinates; pushed earlier, it would apply to them too. The push
        // must be balanced by one GUI_EndGroup.
        GUIClip_Push(position, scrollOffset, Vector2{0.0f, 0.0f}, false);
    }
    void GUI_EndGroup()
    {
        GUIUtility_RequireInsideGUI();
        // Removes the innermost clip, whoever pushed it, so groups and direct GUIClip pushes have
        // to be closed in reverse order.
        GUIClip_Internal_Pop();
    }

    // ---- GUIClip ----------------------------------------------------------------------------------
    void GUIClip_Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
    {
        GUIClip_Internal_Push(screenRect, scrollOffset, renderOffset, resetOffset);
    }
    void GUIClip_Internal_Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
    {
        static InternalCallSlot slot{
            "VeltoEngine.GUIClip::INTERNAL_CALL_Internal_Push(VeltoEngine.Rect&,VeltoEngine.Vector2&,VeltoEngine.Vector2&,System.Boolean)"};
        // The offsets are passed as addresses of this function's own copies, so a change the
        // native side makes to one never reaches the caller.
        CallInternal<void(const void*, void*, const void*, int32_t)>(slot, &screenRect, &scrollOffset, &renderOffset, resetOffset ? 1 : 0);
    }
    void GUIClip_Pop() { GUIClip_Internal_Pop(); }
    void GUIClip_Internal_Pop()
    {
        static InternalCallSlot slot{"VeltoEngine.GUIClip::Internal_Pop()"};
        CallInternal<void()>(slot);
    }
}

void DeclareGUIClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    // When the style or skin class is missing, the function returns before anything is declared
    // and before the static record is filled.
    Class* styleClass = ClassOf<GUIStyle>();
    if (styleClass == nullptr || GUISkinClass() == nullptr)
        return;  // the controls draw with styles and skins
    Class* contentClass = GUIContentClass();
    Class* textureClass = ClassOf<Texture>();
    Class* materialClass = ClassOf<Material>();
    Class* skinClass = GUISkinClass();
    Class* focusClass = ClassFromName(image, "VeltoEngine", "FocusType");
    // Int32 can stand in because FocusType is stored as int32_t; the parameter of DoRepeatButton
    // keeps its size and only loses its enum type.
    if (focusClass == nullptr)
        focusClass = GetCoreClass("System", "Int32");

    auto scaleMode = DeclareEnum<ScaleMode>(image, "VeltoEngine", "ScaleMode");
    // The last argument types the constant as the enum itself rather than as its underlying
    // integer.
    scaleMode.Constant("StretchToFill", ScaleMode::StretchToFill, scaleMode.Get());
    scaleMode.Constant("ScaleAndCrop", ScaleMode::ScaleAndCrop, scaleMode.Get());
    scaleMode.Constant("ScaleToFit", ScaleMode::ScaleToFit, scaleMode.Get());

    auto gui = DeclareDerivedClass(image, "VeltoEngine", "GUI", GetCoreClass("System", "Object"), kClassPublic);
    GUIStatics& s = s_GUIStatics;
    // The field's storage is the native record, so no copying between the managed and native sides
    // is needed. The hint fields are init-only for managed code, while GUIStaticInitializer writes
    // them natively.
    gui.StaticField("s_ScrollStepSize", &s.scrollStepSize, kFieldPrivate);
    gui.StaticField("s_ScrollControlId", &s.scrollControlId, kFieldPrivate);
    gui.StaticField("s_HotTextField", &s.hotTextField, kFieldPrivate);
    gui.StaticField("s_BoxHash", &s.boxHint, kFieldPrivate | kFieldInitOnly);
    gui.StaticField("s_RepeatButtonHash", &s.repeatButtonHint, kFieldPrivate | kFieldInitOnly);
    gui.StaticField("s_ToggleHash", &s.toggleHint, kFieldPrivate | kFieldInitOnly);
    gui.StaticField("s_ButtonGridHash", &s.buttonGridHint, kFieldPrivate | kFieldInitOnly);
    gui.StaticField("s_SliderHash", &s.sliderHint, kFieldPrivate | kFieldInitOnly);
    gui.StaticField("s_BeginGroupHash", &s.groupHint, kFieldPrivate | kFieldInitOnly);
    gui.StaticField("s_ScrollviewHash", &s.scrollViewHint, kFieldPrivate | kFieldInitOnly);
    gui.StaticField("s_PageStepSide", &s.pageStepSide, kFieldPrivate);
    // The native field is an int64_t, so its managed type has to be given explicitly; without a
    // DateTime class the field is left undeclared.
    if (Class* dateTime = GetCoreClass("System", "DateTime"))
        gui.StaticFieldOf("s_NextRepeatTime", &s.nextRepeatTime, TypeRef{dateTime}, kFieldPrivate);
    gui.StaticFieldOf("s_Skin", &s.skin, TypeRef{skinClass}, kFieldPrivate);
    // Declared as Object although it holds a Stack, so managed code has to cast it.
    gui.StaticFieldOf("s_ScrollViewStack", &s.scrollViewStack, TypeRef{GetCoreClass("System", "Object")}, kFieldPrivate);
    gui.Method<&GUIStaticInitializer>(".cctor", kMethodPrivate | kMethodStatic);
    gui.Method<&GUI_get_color>("get_color");
    gui.Method<&GUI_set_changed>("set_changed");
    gui.Method<&GUI_get_enabled>("get_enabled");
    gui.Method<&GUI_set_enabled>("set_enabled");
    // The lambda returns the general object type, and Returns supplies the precise class for the
    // managed signature.
    gui.Method<+[]() -> managed::Object* { return GUI_get_blendMaterial(); }>("get_blendMaterial").Returns(materialClass);
    gui.Method<+[]() -> managed::Object* { return GUI_get_blitMaterial(); }>("get_blitMaterial").Returns(materialClass);
    gui.Method<+[]() -> managed::Object* { return GUI_get_roundedRectMaterial(); }>("get_roundedRectMaterial").Returns(materialClass);
    gui.Method<&GUI_SetNextControlName>("SetNextControlName");
    gui.Method<&GUI_get_usePageScrollbars>("get_usePageScrollbars");
    gui.Method<&GUI_InternalRepaintEditorWindow>("InternalRepaintEditorWindow");
    gui.Method<&GUI_get_pageStepSide>("get_pageStepSide");
    gui.Method<&GUI_set_pageStepSide>("set_pageStepSide");
    gui.Method<&GUI_get_skin>("get_skin");
    gui.Method<&GUI_set_skin>("set_skin");
    // Style arrives as a plain object and Param names its declared class. The index counts from 0,
    // so 2 is the style after position and content; it must follow any change to the parameter
    // list.
    gui.Method<+[](Rect position, GUIContent* content, managed::Object* style) { GUI_Label(position, content, static_cast<GUIStyle*>(style)); }>(
           "Label")
        .Param(2, styleClass);
    gui.Method<+[](Rect position, String* text) { GUI_Label(position, text); }>("Label");
    gui.Method<+[](Rect position, GUIContent* content) { GUI_Label(position, content); }>("Label");
    gui.Method<+[](Rect position, String* text, managed::Object* style) { GUI_Label(position, text, static_cast<GUIStyle*>(style)); }>("Label")
        .Param(2, styleClass);
    gui.Method<+[](Rect position, String* text) { GUI_Box(position, text); }>("Box");
    gui.Method<+[](Rect position, GUIContent* content) { GUI_Box(position, content); }>("Box");
    gui.Method<+[](Rect position, String* text, managed::Object* style) { GUI_Box(position, text, static_cast<GUIStyle*>(style)); }>("Box")
        .Param(2, styleClass);
    gui.Method<+[](Rect position, GUIContent* content, managed::Object* style) { GUI_Box(position, content, static_cast<GUIStyle*>(style)); }>("Box")
        .Param(2, styleClass);
    gui.Method<+[](Rect position, String* text) { return GUI_Button(position, text); }>("Button");
    gui.Method<+[](Rect position, GUIContent* content) { return GUI_Button(position, content); }>("Button");
    gui.Method<+[](Rect position, String* text, managed::Object* style) { return GUI_Button(position, text, static_cast<GUIStyle*>(style)); }>(
           "Button")
        .Param(2, styleClass);
    gui.Method<+[](Rect position, GUIContent* content, managed::Object* style) {
        return GUI_Button(position, content, static_cast<GUIStyle*>(style));
    }>("Button")
        .Param(2, styleClass);
    // Focus arrives as a bare int32_t and is cast to the enum, which fits either class that
    // focusClass may hold.
    gui.Method<+[](Rect position, GUIContent* content, managed::Object* style, int32_t focus) {
        return GUI_DoRepeatButton(position, content, static_cast<GUIStyle*>(style), FocusType(focus));
    }>("DoRepeatButton", kMethodPrivate)
        .Param(2, styleClass)
        .Param(3, focusClass);
    gui.Method<&GUI_DoLabel>("DoLabel", kMethodPrivate);
    gui.Method<&GUI_DoButton>("DoButton", kMethodPrivate);
    gui.Method<+[](Rect position, managed::Object* image) { GUI_DrawTexture(position, static_cast<Texture*>(image)); }>("DrawTexture")
        .Param(1, textureClass);
    // Native default arguments do not carry over to managed code, so each shorter argument list is
    // declared as an overload of its own.
    gui.Method<+[](Rect position, managed::Object* image, ScaleMode mode) { GUI_DrawTexture(position, static_cast<Texture*>(image), mode); }>(
           "DrawTexture")
        .Param(1, textureClass);
    gui.Method<+[](Rect position, managed::Object* image, ScaleMode mode, bool alphaBlend) {
        GUI_DrawTexture(position, static_cast<Texture*>(image), mode, alphaBlend);
    }>("DrawTexture")
        .Param(1, textureClass);
    gui.Method<+[](Rect position, managed::Object* image, ScaleMode mode, bool alphaBlend, float aspect) {
        GUI_DrawTexture(position, static_cast<Texture*>(image), mode, alphaBlend, aspect);
    }>("DrawTexture")
        .Param(1, textureClass);
    gui.Method<+[](Rect position, managed::Object* image, ScaleMode mode, bool alphaBlend, float aspect, Color color, float border, float radius) {
        GUI_DrawTexture(position, static_cast<Texture*>(image), mode, alphaBlend, aspect, color, border, radius);
    }>("DrawTexture")
        .Param(1, textureClass);
    gui.Method<+[](Rect position, managed::Object* image, ScaleMode mode, bool alphaBlend, float aspect, Color color, Vector4 borders, Vector4 radii) {
        GUI_DrawTexture(position, static_cast<Texture*>(image), mode, alphaBlend, aspect, color, borders, radii);
    }>("DrawTexture")
        .Param(1, textureClass);
    gui.Method<+[](Rect position, ScaleMode mode, float aspect, Rect& screen, Rect& source) {
        return GUI_CalcScaledTextureRects(position, mode, aspect, screen, source);
    }>("CalcScaledTextureRects", kMethodPrivate);
    gui.Method<+[](Rect position, GUIContent* content, managed::Object* style) { GUI_BeginGroup(position, content, static_cast<GUIStyle*>(style)); }>(
           "BeginGroup")
        .Param(2, styleClass);
    gui.Method<+[](Rect position, GUIContent* content, managed::Object* style, Vector2 offset) {
        GUI_BeginGroup(position, content, static_cast<GUIStyle*>(style), offset);
    }>("BeginGroup")
        .Param(2, styleClass);
    gui.Method<&GUI_EndGroup>("EndGroup");
    (void)contentClass;

    auto clip = DeclareDerivedClass(image, "VeltoEngine", "GUIClip", GetCoreClass("System", "Object"), kClassSealed);
    clip.Method<&GUIClip_Push>("Push");
    clip.Method<&GUIClip_Internal_Push>("Internal_Push", kMethodPrivate);
    clip.Method<&GUIClip_Pop>("Pop");
    clip.Method<&GUIClip_Internal_Pop>("Internal_Pop", kMethodPrivate);
    // Run directly here, so native callers of the controls find the hints and the scroll view
    // stack ready without waiting for the runtime to run the .cctor.
    GUIStaticInitializer();
    // These calls extend the same GUI class through the builder, so they have to come after it is
    // created.
    DeclareGUIToolbarMembers(gui);
    DeclareGUISliderMembers(gui);
    DeclareGUIScrollViewMembers(gui);
    DeclareGUITextFieldMembers(gui);
    DeclareGUIWindowMembers(gui);
}
