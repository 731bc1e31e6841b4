#pragma once
// VeltoEngine.GUI, the static class OnGUI code draws immediate-mode controls through: the state the
// controls share (tint, enabled, changed, the skin of the running OnGUI, the hints that keep control
// ids stable, the repeat timing), labels, boxes, buttons, the repeat button, textures with their
// scale modes, and groups; and VeltoEngine.GUIClip, the managed face of the native clip stack.
// Labels and buttons are drawn and handled natively; the rest is managed, here.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class GUIContent;
    class GUISkin;
    class GUIStyle;
    class Material;
    class Texture;

    // How DrawTexture fits the image into its rectangle.
    enum class ScaleMode : int32_t
    {
        StretchToFill = 0,  // fill the rectangle
        ScaleAndCrop = 1,   // keep the aspect, fill, cut what exceeds
        ScaleToFit = 2,     // keep the aspect, fit inside, leave bars
    };

    // The static fields of VeltoEngine.GUI.
    struct GUIStatics
    {
        float scrollStepSize;
        int32_t scrollControlId;
        int32_t hotTextField;
        int32_t boxHint;
        int32_t repeatButtonHint;
        int32_t toggleHint;
        int32_t buttonGridHint;
        int32_t sliderHint;
        int32_t groupHint;
        int32_t scrollViewHint;
        int32_t pageStepSide;
        int64_t nextRepeatTime;  // System.DateTime ticks (local time)
        GUISkin* skin;
        managed::Object* scrollViewStack;  // System.Collections.Generic.Stack<object>
    };
    GUIStatics& GUI_Statics();

    // ---- state ----
    Color GUI_get_color();
    void GUI_set_changed(bool value);
    bool GUI_get_enabled();
    void GUI_set_enabled(bool value);
    Material* GUI_get_blendMaterial();
    Material* GUI_get_blitMaterial();
    Material* GUI_get_roundedRectMaterial();
    void GUI_SetNextControlName(managed::String* name);
    bool GUI_get_usePageScrollbars();
    void GUI_InternalRepaintEditorWindow();
    int32_t GUI_get_pageStepSide();
    void GUI_set_pageStepSide(int32_t value);
    int64_t GUI_get_nextRepeatTime();
    void GUI_set_nextRepeatTime(int64_t ticks);

    // "Now" of the repeat timing (sliders paging, scrollbar arrow buttons): the managed runtime's
    // local date-time (System.DateTime.Now) in DateTime ticks of 100 ns, without the kind bits.
    // Every reader of the repeat clock goes through GUI_Now, so tests replace the source with their
    // own clock (null restores the runtime's) and never sleep.
    using GUINowSource = int64_t (*)();
    int64_t GUI_Now();
    void GUI_SetNowSourceForTests(GUINowSource source);
    inline constexpr int64_t kGUITicksPerMillisecond = 10000;

    // The skin of the running OnGUI (both raise ArgumentException outside OnGUI). Null, or a skin
    // whose native object is gone, selects the default skin of the current skin mode.
    GUISkin* GUI_get_skin();
    void GUI_set_skin(GUISkin* value);

    // ---- controls ----
    void GUI_Label(Rect position, managed::String* text);
    void GUI_Label(Rect position, GUIContent* content);
    void GUI_Label(Rect position, managed::String* text, GUIStyle* style);
    void GUI_Label(Rect position, GUIContent* content, GUIStyle* style);
    void GUI_Box(Rect position, managed::String* text);
    void GUI_Box(Rect position, GUIContent* content);
    void GUI_Box(Rect position, managed::String* text, GUIStyle* style);
    void GUI_Box(Rect position, GUIContent* content, GUIStyle* style);
    bool GUI_Button(Rect position, managed::String* text);
    bool GUI_Button(Rect position, GUIContent* content);
    bool GUI_Button(Rect position, managed::String* text, GUIStyle* style);
    bool GUI_Button(Rect position, GUIContent* content, GUIStyle* style);
    bool GUI_DoRepeatButton(Rect position, GUIContent* content, GUIStyle* style, FocusType focusType);
    void GUI_DoLabel(Rect position, GUIContent* content, void* nativeStyle);
    bool GUI_DoButton(Rect position, GUIContent* content, void* nativeStyle);

    void GUI_DrawTexture(Rect position, Texture* image);
    void GUI_DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend = true, float imageAspect = 0.0f);
    void GUI_DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend, float imageAspect, Color color, float borderWidth,
                         float cornerRadius);
    void GUI_DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend, float imageAspect, Color color,
                         Vector4 borderWidths, Vector4 cornerRadiuses);
    // The screen and source rectangles of a scale mode; false (both untouched) for another mode.
    bool GUI_CalcScaledTextureRects(Rect position, ScaleMode scaleMode, float imageAspect, Rect& outScreenRect, Rect& outSourceRect);

    void GUI_BeginGroup(Rect position, GUIContent* content, GUIStyle* style);
    void GUI_BeginGroup(Rect position, GUIContent* content, GUIStyle* style, Vector2 scrollOffset);
    void GUI_EndGroup();

    // ---- GUIClip ----
    void GUIClip_Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset);
    void GUIClip_Internal_Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset);
    void GUIClip_Pop();
    void GUIClip_Internal_Pop();
}

// Declares VeltoEngine.GUI, ScaleMode and VeltoEngine.GUIClip in "VeltoEngine.IMGUIModule.dll"
// (DeclareIMGUIModule runs it, after the style and skin classes).
void DeclareGUIClasses(managed::Image* image);
