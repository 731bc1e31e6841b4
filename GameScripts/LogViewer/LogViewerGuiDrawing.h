#pragma once
// What the viewer's toolbar, list, panels and pages share while they draw: the drag input of touch
// and mouse, the hit test of a press against a panel, layout options by size, the fixed texts, and
// the texts of samples and counters. Only the viewer's drawing files include it.
#include <cstdint>
#include <initializer_list>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

class LogViewer;
class ViewerSample;
namespace VeltoEngine
{
    class GUIContent;
    class GUISkin;
    class GUIStyle;
}

namespace LogViewerDrawing
{
    // The stand-in text of spacer labels and the count buttons' lead, and what follows a memory value.
    inline constexpr const char* kSpacerText = " ";
    inline constexpr const char* kMegabyteSuffix = " MB";

    // Where the current touch or click began (kept until the next one begins), read at the start of
    // each pass: the single touch's position in its began phase on the touch platforms, the mouse
    // position when the left button went down this frame elsewhere.
    void ReadDownPosition(LogViewer* viewer);
    // The current position minus the press position: the single touch's on the touch platforms
    // (zero unless exactly one touch exists), the mouse's while the left button is held elsewhere
    // (the position is kept in mousePosition); zero otherwise.
    VeltoEngine::Vector2 ReadDrag(LogViewer* viewer);
    // Whether the press began inside the GUI rectangle (screen y upwards against GUI y downwards).
    bool PressedInside(LogViewer* viewer, const VeltoEngine::Rect& rect);
    bool HasPress(LogViewer* viewer);

    float ScreenWidth();
    float ScreenHeight();

    // A GUILayoutOption[] of a fixed width and height (0 leaves that side free).
    managed::Array* Size(float width, float height);
    managed::Array* Height(float height);

    managed::String* Text(const char* utf8);
    bool SameText(managed::String* a, managed::String* b);
    // The viewer's number formats: "0.00" (details), "0" (counters), and a decimal count.
    managed::String* Detail(float value);
    managed::String* Counter(float value);
    managed::String* Decimal(int32_t value);
    // The text's width in the style (the viewer's measure content carries it).
    float MeasureWidth(LogViewer* viewer, managed::String* text, VeltoEngine::GUIStyle* style);

    // The sample an entry points at, or null when its index lies outside the sample list.
    ViewerSample* SampleAt(LogViewer* viewer, int32_t index);
    int32_t SampleCount(LogViewer* viewer);

    // Makes the skin current for the panel's controls; without one (the scene gave no scroller
    // skin) the pass's skin stays.
    void UseSkin(VeltoEngine::GUISkin* skin);

    // A scroll view (GUILayout's) at the position in the current skin's styles; without a skin, one
    // without bars or background.
    VeltoEngine::Vector2 BeginScroll(VeltoEngine::Vector2 position);

    // A button whose style shows whether its switch is on; a press toggles the switch.
    void ToggleButton(LogViewer* viewer, VeltoEngine::GUIContent* content, bool& flag);

    // The lower panel and the information page (LogViewerPanels.cpp).
    void DrawStackPanel(LogViewer* viewer);
    void DrawGraphPanel(LogViewer* viewer);
    void DrawInfoPage(LogViewer* viewer);
    void DrawToolbarOptions(LogViewer* viewer);
    void DrawReportPage(LogViewer* viewer);
}
