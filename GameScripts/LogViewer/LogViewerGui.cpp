/*
 * Draws an in-game log viewer in immediate mode. The engine calls the companion component's OnGUI,
 * which hands its cached LogViewer to LogViewer_DrawViewer; that records where a press began,
 * splits the screen into list, stack and bottom bar, and draws the current page. What lasts
 * between events (scroll positions, last drags, switches, selection) lives in the LogViewer, so
 * the functions here keep no state of their own. Styles and contents have to be built before the
 * first draw, and the styles built again when the unit size changes. A toolbar press that alters
 * the list's rows rebuilds them and then abandons the event, because layout and later events must
 * see the same controls.
 */
#include "GameScripts/LogViewer/LogViewerGui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "GameScripts/LogViewer/LogViewer.h"
#include "GameScripts/LogViewer/LogViewerGuiDrawing.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/SerializationApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUILayout.h"
#include "ManagedApi/IMGUIModule/GUILayoutEntry.h"
#include "ManagedApi/IMGUIModule/GUILayoutUtility.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUITextField.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;

// ---- Shared drawing helpers ----

namespace LogViewerDrawing
{
    namespace
    {
        // The engine's platform values of the touch platforms (iOS and Android).
        bool LogViewerGuiTouchPlatform()
        {
            const int32_t platform = Application_get_platform();
            return platform == 8 || platform == 11;
        }
        Vector2 LogViewerGuiMouse()
        {
            // Input coordinates are pixels with y growing upwards from the bottom of the screen,
            // while GUI rectangles count y down from the top. PressedInside does the flip.
            const Vector3 mouse = Input_get_mousePosition();
            return Vector2{mouse.x, mouse.y};
        }
    }

    // Stores where a press began and leaves it in place after release. It has to run before
    // ReadDrag in the same event, otherwise the first drag of a new press would be measured from
    // the old one.
    void ReadDownPosition(LogViewer* viewer)
    {
        if (LogViewerGuiTouchPlatform())
        {
            // With two or more fingers down the stored position stays as it was, and ReadDrag
            // reports no drag.
            if (Input_get_touchCount() == 1)
            {
                const Touch touch = Input_GetTouch(0);
                // Phase 0 is Began, so a moving or resting finger does not shift the starting
                // point.
                if (touch.m_Phase == 0)
                    viewer->downPosition = touch.m_Position;
            }
        }
        else if (Input_GetMouseButtonDown(0))
            viewer->downPosition = LogViewerGuiMouse();
    }

    // Returns the whole offset since the press, not the step since the last call: pressed at (100,
    // 300) and now at (100, 340) gives (0, 40). Callers subtract the drag they stored last time,
    // so several GUI events in one frame do not scroll twice for one movement.
    Vector2 ReadDrag(LogViewer* viewer)
    {
        Vector2 position;
        if (LogViewerGuiTouchPlatform())
        {
            // Zero without a touch also resets the callers' stored last drag, so the next press
            // starts counting from zero.
            if (Input_get_touchCount() != 1)
                return Vector2{0.0f, 0.0f};
            position = Input_GetTouch(0).m_Position;
        }
        else
        {
            if (!Input_GetMouseButton(0))
                return Vector2{0.0f, 0.0f};
            position = LogViewerGuiMouse();
            viewer->mousePosition = position;
        }
        return Vector2{position.x - viewer->downPosition.x, position.y - viewer->downPosition.y};
    }

    // The point (0, 0) stands for "no press", so one nonzero coordinate is enough to count as a
    // press.
    bool HasPress(LogViewer* viewer) { return viewer->downPosition.x != 0.0f || viewer->downPosition.y != 0.0f; }

    // Tests the point where the press began, not where the pointer is now, so a drag keeps
    // scrolling the area it started in even after leaving it. Left and top edges belong to the
    // rectangle, right and bottom edges do not.
    bool PressedInside(LogViewer* viewer, const Rect& rect)
    {
        const float x = viewer->downPosition.x;
        // Flips y into GUI space: on a screen 1000 high, a press at y = 300 becomes 700.
        const float y = ScreenHeight() - viewer->downPosition.y;
        return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
    }

    float ScreenWidth() { return float(Screen_get_width()); }
    float ScreenHeight() { return float(Screen_get_height()); }

    managed::Array* Size(float width, float height)
    {
        // A side of zero or less gets null in place of an option, so no control is told to be zero
        // wide or high.
        GUILayoutOption* w = width > 0.0f ? GUILayout_Width(width) : nullptr;
        GUILayoutOption* h = height > 0.0f ? GUILayout_Height(height) : nullptr;
        return GUILayoutOption_NewArray({w, h});
    }
    managed::Array* Height(float height) { return GUILayoutOption_NewArray({GUILayout_Height(height)}); }

    managed::String* Text(const char* utf8) { return managed::StringNew(utf8); }

    // Compares by content and treats null as empty, so null and an empty string are the same text.
    bool SameText(managed::String* a, managed::String* b)
    {
        const int32_t length = a != nullptr ? a->Length() : 0;
        if (length != (b != nullptr ? b->Length() : 0))
            return false;
        // The length test comes first because both pointers may be null here. Equal lengths also
        // keep std::equal from reading past the end of `b`.
        return length == 0 || std::equal(a->Chars(), a->Chars() + length, b->Chars());
    }

    managed::String* Detail(float value) { return LogViewer_FormatNumber(value, LogViewerConstants::kDetailFormat); }
    managed::String* Counter(float value) { return LogViewer_FormatNumber(value, LogViewerConstants::kCounterFormat); }
    managed::String* Decimal(int32_t value)
    {
        // The longest value, -2147483648, takes 11 characters and the terminator, so 16 bytes are
        // enough.
        char text[16];
        std::snprintf(text, sizeof text, "%d", int(value));
        return managed::StringNew(text);
    }

    float MeasureWidth(LogViewer* viewer, managed::String* text, GUIStyle* style)
    {
        // One shared content object is rewritten for each measurement, which spares an allocation
        // per column and row. Its text means nothing after the call, and LogViewer_BuildContents
        // must have created it.
        GUIContent_set_text(viewer->measureContent, text);
        return GUIStyle_CalcSize(style, viewer->measureContent).x;
    }

    int32_t SampleCount(LogViewer* viewer) { return viewer->samples != nullptr ? viewer->samples->m_Size : 0; }

    // Gives null for an index outside the list, negative ones included; the log list then draws
    // the row without sample columns.
    ViewerSample* SampleAt(LogViewer* viewer, int32_t index)
    {
        if (index < 0 || index >= SampleCount(viewer))
            return nullptr;
        return managed::ListOf<ViewerSample*>(viewer->samples)[index];
    }

    void UseSkin(GUISkin* skin)
    {
        // Without the scene's scroller skin the panels keep the skin of the pass.
        if (skin != nullptr)
            GUI_set_skin(skin);
    }

    Vector2 BeginScroll(Vector2 position)
    {
        // Either branch opens a scroll view that the caller closes with GUILayout_EndScrollView.
        // The returned position has to be stored back, or scrolling would be lost at the next
        // event.
        if (GUI_get_skin() != nullptr)
            return GUILayout_BeginScrollView(position, nullptr);
        // No skin at all: the view without bars or background.
        GUIStyle* none = GUIStyle_get_none();
        return GUILayout_BeginScrollView(position, false, false, none, none, none, nullptr);
    }

    // `flag` refers to the viewer's own switch, so the press takes effect at once, while the
    // highlight follows at the next event because the style was chosen before. No layout restart
    // is needed for the column switches: the list draws its columns at fixed rectangles, outside
    // the layout.
    void ToggleButton(LogViewer* viewer, GUIContent* content, bool& flag)
    {
        const float u = viewer->unitSize.x, v = viewer->unitSize.y;
        if (GUILayout_Button(content, flag ? viewer->buttonActiveStyle : viewer->barStyle, Size(2.0f * u, 2.0f * v)))
            flag = !flag;
    }
}

using namespace LogViewerDrawing;

namespace
{
    // ---- Styles ----

    Texture2D* LogViewerGuiImage(LogViewer* viewer, Texture2D* ViewerImages::*field)
    {
        // Without an image set the result is null, which LogViewerGuiBackground skips; the styles
        // can thus be built without images.
        return viewer->images != nullptr ? viewer->images->*field : nullptr;
    }

    void LogViewerGuiOffset(RectOffset* offset, int32_t horizontal, int32_t vertical)
    {
        // Writes into the style's own offset object, as returned by the border, margin and padding
        // getters, so nothing has to be assigned back.
        RectOffset_set_left(offset, horizontal);
        RectOffset_set_right(offset, horizontal);
        RectOffset_set_top(offset, vertical);
        RectOffset_set_bottom(offset, vertical);
    }

    // The engine's text anchors and the bold font style.
    constexpr int32_t kLogViewerUpperLeft = 0;
    constexpr int32_t kLogViewerMiddleCenter = 4;
    constexpr int32_t kLogViewerLowerLeft = 6;
    constexpr int32_t kLogViewerLowerCenter = 7;
    constexpr int32_t kLogViewerBold = 1;

    GUIStyle* LogViewerGuiStyle(int32_t fontSize)
    {
        GUIStyle* style = GUIStyle_New();
        // Zero or less leaves the size unset, which means the default font size.
        if (fontSize > 0)
            GUIStyle_set_fontSize(style, fontSize);
        return style;
    }

    void LogViewerGuiBackground(GUIStyleState* state, Texture2D* image)
    {
        if (image != nullptr)
            GUIStyleState_set_background(state, image);
    }

    // A row style: a background, one unit high, clipped, anchored upper left with the image left of
    // the text.
    GUIStyle* LogViewerGuiRowStyle(LogViewer* viewer, int32_t fontSize, Texture2D* image)
    {
        GUIStyle* style = LogViewerGuiStyle(fontSize);
        LogViewerGuiBackground(GUIStyle_get_normal(style), image);
        // Must stay exactly one unit: the list places its columns and spacers at multiples of this
        // height, and they would drift away from the rows otherwise.
        GUIStyle_set_fixedHeight(style, viewer->unitSize.y);
        GUIStyle_set_clipping(style, TextClipping::Clip);
        GUIStyle_set_alignment(style, kLogViewerUpperLeft);
        GUIStyle_set_imagePosition(style, ImagePosition::ImageLeft);
        return style;
    }

    // A copy of the scroller skin whose vertical bar is `width` wide and horizontal bar `height`
    // high (both bar styles and their thumbs).
    GUISkin* LogViewerGuiSkin(GUISkin* source, float width, float height)
    {
        // A destroyed engine object can still be a non-null reference, so both tests are needed.
        if (source == nullptr || !Object_op_Implicit(source))
            return nullptr;
        // The bar sizes are set on a clone because changing the source would resize the bars for
        // everything that shares it, including the viewer's other two skins.
        GUISkin* skin = Object_Instantiate(source);
        if (skin == nullptr)
            return nullptr;
        for (GUISkinStyle which : {GUISkinStyle::VerticalScrollbar, GUISkinStyle::VerticalScrollbarThumb})
            if (GUIStyle* style = GUISkin_GetBuiltinStyle(skin, which))
                GUIStyle_set_fixedWidth(style, width);
        for (GUISkinStyle which : {GUISkinStyle::HorizontalScrollbar, GUISkinStyle::HorizontalScrollbarThumb})
            if (GUIStyle* style = GUISkin_GetBuiltinStyle(skin, which))
                GUIStyle_set_fixedHeight(style, height);
        return skin;
    }

    // ---- The logs page ----

    void LogViewerGuiOverlay(LogViewer* viewer, managed::String* text)
    {
        // Prints over the control laid out last, so the call has to follow directly after the
        // button it labels.
        GUI_Label(GUILayoutUtility_GetLastRect(), text, viewer->overlayLabelStyle);
    }

    // A group of one kind: the icon and the count, either toggling the kind's switch.
    void LogViewerGuiKindGroup(LogViewer* viewer, GUIContent* icon, bool& shown, GUIStyle* hiddenStyle, int32_t count)
    {
        const float u = viewer->unitSize.x, v = viewer->unitSize.y;
        // The highlight is on the group, and the two buttons inside use the plain style so that it
        // shows through.
        GUILayout_BeginHorizontal(shown ? viewer->buttonActiveStyle : hiddenStyle, nullptr);
        bool pressed = GUILayout_Button(icon, viewer->plainStyle, Size(2.0f * u, 2.0f * v));
        managed::String* countText = managed::StringConcat(Text(kSpacerText), Decimal(count));
        // `|=` does not short-circuit, so the second button is laid out even when the first was
        // pressed and the number of controls stays the same.
        pressed |= GUILayout_Button(countText, viewer->plainStyle, Size(2.0f * u, 2.0f * v));
        GUILayout_EndHorizontal();
        if (pressed)
        {
            // The switch has to flip before the rebuild, which filters by it, and both come before
            // the exit below, since code after that point does not run in this event.
            shown = !shown;
            LogViewer_RebuildVisibleList(viewer);
            // The list below now has other rows than this event's layout recorded.
            GUIUtility_ExitGUI();
        }
    }

    // Draws the strip along the top, two units high. It scrolls sideways by dragging because its
    // skin has bars of zero size. Presses that change the list are noted in `relaid` and `hidden`
    // and acted on after the groups are closed.
    void LogViewerGuiDrawToolbar(LogViewer* viewer)
    {
        const float W = ScreenWidth(), H = ScreenHeight();
        const float u = viewer->unitSize.x, v = viewer->unitSize.y;
        viewer->toolbarRect = Rect{0.0f, 0.0f, W, 2.0f * v};
        // The skin must be in place before the scroll view opens, as the view takes its bar styles
        // from it.
        UseSkin(viewer->toolbarSkin);
        const Vector2 drag = ReadDrag(viewer);
        // The press is in bottom-up coordinates, so the strip is the part above H - 2v: with H =
        // 1000 and v = 50, y above 900. The scroll runs against the finger so that the buttons
        // follow it: a drag growing from 30 to 45 lowers the scroll by 15.
        if (drag.x != 0.0f && HasPress(viewer) && viewer->downPosition.y > H - 2.0f * v)
            viewer->toolbarScroll.x -= drag.x - viewer->toolbarLastDrag;
        // Stored even when the press was outside the strip, so that the next difference covers one
        // step.
        viewer->toolbarLastDrag = drag.x;

        GUILayout_BeginArea(viewer->toolbarRect);
        viewer->toolbarScroll = BeginScroll(viewer->toolbarScroll);
        GUILayout_BeginHorizontal(viewer->barStyle, nullptr);
        bool relaid = false;  // a press changed what the list lays out

        if (GUILayout_Button(viewer->clearContent, viewer->barStyle, Size(2.0f * u, 2.0f * v)))
        {
            LogViewer_Clear(viewer);
            relaid = true;
        }
        if (GUILayout_Button(viewer->collapseContent, viewer->collapseDuplicates ? viewer->buttonActiveStyle : viewer->barStyle, Size(2.0f * u, 2.0f * v)))
        {
            viewer->collapseDuplicates = !viewer->collapseDuplicates;
            LogViewer_RebuildVisibleList(viewer);
            relaid = true;
        }
        // The tool switches decide which buttons appear; the flag toggled by the button is a
        // separate one.
        if (viewer->toolClearOnSceneLoad)
            ToggleButton(viewer, viewer->clearOnSceneLoadContent, viewer->clearOnSceneLoad);
        if (viewer->toolTime)
        {
            ToggleButton(viewer, viewer->timeContent, viewer->showTimeColumn);
            LogViewerGuiOverlay(viewer, Counter(Time_get_realtimeSinceStartup()));
        }
        if (viewer->toolScene)
        {
            ToggleButton(viewer, viewer->sceneContent, viewer->showSceneColumn);
            LogViewerGuiOverlay(viewer, viewer->currentScene);
        }
        if (viewer->toolMemory)
        {
            ToggleButton(viewer, viewer->memoryContent, viewer->showMemoryColumn);
            LogViewerGuiOverlay(viewer, Counter(viewer->heapMb));
        }
        if (viewer->toolFps)
        {
            ToggleButton(viewer, viewer->fpsContent, viewer->showFpsColumn);
            LogViewerGuiOverlay(viewer, viewer->frameRateText);
        }
        if (viewer->toolSearch)
        {
            // The box reserves the space and shows the icon, and the text field is then placed
            // over the same rectangle.
            GUILayout_Box(viewer->searchContent, viewer->barStyle, Size(2.0f * u, 2.0f * v));
            // The text field works on a string, so a filter that was not set yet becomes the empty
            // one first.
            if (viewer->filter == nullptr)
                viewer->filter = managed::StringEmpty();
            managed::String* edited = GUI_TextField(GUILayoutUtility_GetLastRect(), viewer->filter, viewer->searchStyle);
            // Compared by content, since the field may hand back another string object with the
            // same text. Comparing pointers could rebuild the list without an edit.
            if (!SameText(edited, viewer->filter))
            {
                viewer->filter = edited;
                LogViewer_RebuildVisibleList(viewer);
                relaid = true;
            }
        }
        // The page was already chosen for this event, so the log list is still drawn below and the
        // info page starts with the next event.
        if (GUILayout_Button(viewer->infoContent, viewer->barStyle, Size(2.0f * u, 2.0f * v)))
            viewer->page = int32_t(ViewerPage::Info);
        // Takes up the free width, which pushes the kind groups and the close button to the right
        // edge.
        GUILayout_FlexibleSpace();

        // Read after the collapse button, so a press there switches the counts in the same event.
        const bool collapsing = viewer->collapseDuplicates;
        LogViewerGuiKindGroup(viewer, viewer->logContent, viewer->showLogs, viewer->barStyle, collapsing ? viewer->uniqueLogCount : viewer->logCount);
        LogViewerGuiKindGroup(viewer, viewer->warningContent, viewer->showWarnings, viewer->barStyle,
                              collapsing ? viewer->uniqueWarningCount : viewer->warningCount);
        LogViewerGuiKindGroup(viewer, viewer->errorContent, viewer->showErrors, viewer->plainStyle,
                              collapsing ? viewer->uniqueErrorCount : viewer->errorCount);

        // Hiding is remembered instead of leaving at once, so that the row, scroll view and area
        // below are closed first.
        bool hidden = false;
        if (GUILayout_Button(viewer->closeContent, viewer->barStyle, Size(2.0f * u, 2.0f * v)))
        {
            LogViewer_Hide(viewer);
            hidden = true;
        }
        GUILayout_EndHorizontal();
        GUILayout_EndScrollView();
        GUILayout_EndArea();
        // The rest of this event would lay out other rows (or none) than its layout recorded.
        if (relaid || hidden)
            GUIUtility_ExitGUI();
    }

    // The icon of an entry's kind; null for a kind that is switched off.
    GUIContent* LogViewerGuiKindIcon(LogViewer* viewer, int32_t kind)
    {
        // The list relies on this null to skip a row, so the kind's switch is checked before an
        // icon is picked.
        if (!LogViewer_IsKindShown(viewer, kind))
            return nullptr;
        if (kind == int32_t(ViewerLogKind::Warning))
            return viewer->warningContent;
        if (kind == int32_t(ViewerLogKind::Log))
            return viewer->logContent;
        // Kinds other than warning and log share the error icon.
        return viewer->errorContent;
    }

    // One sample column of a row: its box and label rectangles, right to left from `right`.
    struct LogViewerGuiColumn
    {
        // A row fills up to four of these before its layout group opens and draws them after it
        // closes.
        GUIContent* content;
        managed::String* text;
        Rect iconRect;
        Rect textRect;
    };

    // Lays out just the rows near the visible part. Two blank spacers stand in for the entries
    // above and below, so the scroll range is as long as if the whole list were drawn. With 100
    // entries, v = 50, 15 rows and startIndex 10, that is 500 above, 750 of rows and 3750 below:
    // 5000, or 100 times 50.
    void LogViewerGuiDrawLogList(LogViewer* viewer)
    {
        const float W = ScreenWidth(), H = ScreenHeight();
        const float u = viewer->unitSize.x, v = viewer->unitSize.y;
        UseSkin(viewer->listSkin);
        GUILayout_BeginArea(viewer->listRect, viewer->backStyle);
        const Vector2 drag = ReadDrag(viewer);
        // Upward drags are positive and raise the scroll offset, so the rows move up with the
        // finger. That is why the step is added here but subtracted in the toolbar.
        if (drag.y != 0.0f && PressedInside(viewer, viewer->listRect))
            viewer->listScroll.y += drag.y - viewer->listLastDrag;
        viewer->listScroll = BeginScroll(viewer->listScroll);
        viewer->listLastDrag = drag.y;

        const int32_t total = viewer->visibleEntries != nullptr ? viewer->visibleEntries->m_Size : 0;
        const int32_t startIndex = viewer->startIndex;
        // The height counted is 0.75 H, two units more than the list itself has, which leaves
        // spare rows for partly scrolled ones: H = 1000 and v = 50 give 15 rows for a list 13
        // high. Near the end the remaining entries limit it, so 100 entries from index 90 give 10.
        // A startIndex past the end makes it negative, and the loop does not run.
        const int32_t rows = std::min(int32_t(std::floor(0.75f * H / v)), total - startIndex);

        // At index 0 this is 0 and no spacer is laid out.
        const float above = std::floor(v * float(startIndex));
        if (above >= 1.0f)
        {
            GUILayout_BeginHorizontal(Height(above));
            GUILayout_Label(Text(kSpacerText), viewer->plainStyle, nullptr);
            GUILayout_EndHorizontal();
        }

        const bool collapsing = viewer->collapseDuplicates;
        // Keeps the loop within the list whatever startIndex and rows add up to, since the index
        // goes straight into the entries.
        const int32_t end = std::clamp(rows + startIndex, 0, total);
        int32_t drawn = 0;
        for (int32_t i = startIndex; drawn < rows && i < end; ++i)
        {
            ViewerLog* entry = managed::ListOf<ViewerLog*>(viewer->visibleEntries)[i];
            GUIContent* icon = LogViewerGuiKindIcon(viewer, entry->logKind);
            // A skipped row does not count as drawn, so the row striping below stays alternating.
            if (icon == nullptr)
                continue;
            // Compared by pointer, so another entry with the same message is not highlighted too.
            const bool selected = entry == viewer->selectedEntry;
            // The parity includes startIndex, so an entry keeps its stripe while the list scrolls;
            // using `drawn` alone would make the stripes flicker at each step.
            GUIStyle* rowStyle = selected ? viewer->selectedRowStyle : ((drawn + startIndex) % 2 != 0 ? viewer->oddRowStyle : viewer->evenRowStyle);

            // The count column at the right edge, then the sample columns leftwards from it.
            managed::String* countText = collapsing ? Decimal(entry->repeatCount) : nullptr;
            // Without collapsing the width is zero, and the sample columns start right at the
            // edge.
            const float countWidth = collapsing ? MeasureWidth(viewer, countText, viewer->barStyle) + 3.0f : 0.0f;
            // These are coordinates inside the scrolled content, so y comes from the entry's index
            // in the whole list and not from its place on the screen.
            Rect countRect{W - countWidth, v * float(i), countWidth, v};
            if (above >= 1.0f)
                countRect.y += 8.0f;
            // With more entries than rows the vertical bar appears, which the list skin makes 2u
            // wide, so the columns move left by that much. Change both together.
            if (rows < total)
                countRect.x -= 2.0f * u;

            ViewerSample* sample = SampleAt(viewer, entry->sampleIndex);
            LogViewerGuiColumn columns[4];
            int32_t columnCount = 0;
            if (sample != nullptr)
            {
                // Listed from right to left: frame rate next to the count, time farthest left. The
                // conditions around the texts avoid formatting and measuring for columns that are
                // switched off.
                const struct
                {
                    bool shown;
                    GUIContent* content;
                    managed::String* text;
                    managed::String* suffix;
                } wanted[] = {
                    {viewer->showFpsColumn, viewer->fpsContent, viewer->showFpsColumn ? sample->frameRateText : nullptr, nullptr},
                    {viewer->showMemoryColumn, viewer->memoryContent, viewer->showMemoryColumn ? Detail(sample->heapSizeMb) : nullptr,
                     Text(kMegabyteSuffix)},
                    {viewer->showSceneColumn, viewer->sceneContent, viewer->showSceneColumn ? ViewerSample_SceneName(sample) : nullptr, nullptr},
                    {viewer->showTimeColumn, viewer->timeContent, viewer->showTimeColumn ? Detail(sample->realTime) : nullptr, nullptr},
                };
                // Starting from the count rectangle passes on its y and height, and the first
                // column ends where the count begins.
                Rect previous = countRect;
                for (const auto& column : wanted)
                {
                    if (!column.shown)
                        continue;
                    const float width = MeasureWidth(viewer, column.text, rowStyle);
                    Rect iconRect = previous;
                    // Makes room for the text and a one-unit icon before the previous column. With
                    // previous.x = 887, width 60 and u = 40, the icon covers 787 to 827 and the
                    // text 827 to 887.
                    iconRect.x -= width + u;
                    iconRect.width = u;
                    Rect textRect = iconRect;
                    textRect.x += u;
                    textRect.width = width;
                    managed::String* text = column.suffix != nullptr ? managed::StringConcat(column.text, column.suffix) : column.text;
                    columns[columnCount++] = LogViewerGuiColumn{column.content, text, iconRect, textRect};
                    // The icon is the column's left edge, so the next column is placed against it.
                    // A hidden column leaves no gap because it does not get this far.
                    previous = iconRect;
                }
            }

            GUILayout_BeginHorizontal(rowStyle, nullptr);
            // The selected row uses a box and a label, so pressing it again does nothing. Both
            // branches lay out two controls, which keeps the layout alike whichever row is
            // selected.
            if (selected)
            {
                GUILayout_Box(icon, viewer->plainStyle, Size(u, v));
                GUILayout_Label(entry->messageText, viewer->selectedTextStyle, nullptr);
            }
            else
            {
                bool pressed = GUILayout_Button(icon, viewer->plainStyle, Size(u, v));
                pressed |= GUILayout_Button(entry->messageText, viewer->rowButtonStyle, nullptr);
                if (pressed)
                    viewer->selectedEntry = entry;
            }
            GUILayout_EndHorizontal();

            // Drawn after the row, so the columns cover a long message running beneath them. GUI
            // calls with fixed rectangles take no part in the layout, so their number may change
            // freely between events.
            for (int32_t c = 0; c < columnCount; ++c)
            {
                GUI_Box(columns[c].iconRect, columns[c].content, rowStyle);
                GUI_Label(columns[c].textRect, columns[c].text, rowStyle);
            }
            if (collapsing)
                GUI_Label(countRect, countText, viewer->barStyle);
            ++drawn;
        }

        // Zero once the last entry is among the rows, and then no spacer is added.
        const float below = std::floor(v * float(total - rows - startIndex));
        if (below > 0.0f)
        {
            GUILayout_BeginHorizontal(Height(below));
            GUILayout_Label(Text(kSpacerText), viewer->plainStyle, nullptr);
            GUILayout_EndHorizontal();
        }
        GUILayout_EndScrollView();
        GUILayout_EndArea();

        // Starts at H - v, exactly where the stack rectangle set by LogViewer_DrawViewer ends.
        viewer->bottomBarRect = Rect{0.0f, H - v, W, v};
        if (viewer->showGraphPanel)
            DrawGraphPanel(viewer);
        else
            DrawStackPanel(viewer);
    }

    // ---- The companion component ----

    void LogViewerGuiAwake(LogViewerGui* self)
    {
        // Finds the viewer on the same object once. If there is none the field stays null and
        // OnGUI draws nothing.
        self->viewer = Component_GetComponent<LogViewer>(self);
    }

    void LogViewerGuiOnGUI(LogViewerGui* self)
    {
        if (self->viewer != nullptr)
            LogViewer_DrawViewer(self->viewer);
    }

    // These forwarders let DeclareLogViewerGui register the drawing functions as members of
    // LogViewer. LogViewer_DrawViewer calls the functions directly and does not pass through them.
    void LogViewerDrawToolbarMember(LogViewer* self) { LogViewerGuiDrawToolbar(self); }
    void LogViewerDrawLogListMember(LogViewer* self) { LogViewerGuiDrawLogList(self); }
    void LogViewerDrawStackPanelMember(LogViewer* self) { DrawStackPanel(self); }
    void LogViewerDrawGraphPanelMember(LogViewer* self) { DrawGraphPanel(self); }
    void LogViewerDrawInfoPageMember(LogViewer* self) { DrawInfoPage(self); }
    void LogViewerDrawToolbarOptionsMember(LogViewer* self) { DrawToolbarOptions(self); }
    void LogViewerDrawReportPageMember(LogViewer* self) { DrawReportPage(self); }
}

managed::Class* LogViewerGuiClass() { return managed::ClassOf<LogViewerGui>(); }

// Runs once per GUI event, which can be several times a frame. A closed viewer returns before
// reading input, so presses made meanwhile are not recorded.
void LogViewer_DrawViewer(LogViewer* self)
{
    if (!self->isOpen)
        return;
    const float W = ScreenWidth(), H = ScreenHeight();
    const float v = self->unitSize.y;
    self->screenRect = Rect{0.0f, 0.0f, W, H};
    // Comes before the pages, whose drags are measured from this position.
    ReadDownPosition(self);
    // With H = 1000 and v = 50 the toolbar takes 0 to 100, the list 100 to 750, the stack 750 to
    // 950 and the bottom bar the last 50. Recomputed at each event, so a resize or rotation is
    // picked up by itself.
    self->listRect = Rect{0.0f, 2.0f * v, W, 0.75f * H - 2.0f * v};
    self->stackRect = Rect{0.0f, 0.75f * H, W, 0.25f * H - v};
    if (self->page == int32_t(ViewerPage::Logs))
    {
        // The toolbar goes first because it may rebuild the entries and end the event before the
        // list lays out rows that no longer match.
        LogViewerGuiDrawToolbar(self);
        LogViewerGuiDrawLogList(self);
    }
    else if (self->page == int32_t(ViewerPage::Info))
        DrawInfoPage(self);
}

// Bakes the current unit size into fonts, heights, paddings and bars, so it has to run again
// whenever unitSize changes. The image set should be assigned before, since backgrounds and skins
// are taken from it here.
void LogViewer_BuildStyles(LogViewer* self)
{
    const float u = self->unitSize.x, v = self->unitSize.y;
    // A unit 40 wide and 50 high gives font size 25 and paddings of 8 and 10. A height under 2
    // rounds to font size 0, which falls back to the default.
    const int32_t fontSize = int32_t(std::floor(v / 2.0f));
    const int32_t padX = int32_t(std::floor(0.2f * u)), padY = int32_t(std::floor(0.2f * v));
    Texture2D* bar = LogViewerGuiImage(self, &ViewerImages::barImage);
    Texture2D* active = LogViewerGuiImage(self, &ViewerImages::buttonActiveImage);
    Texture2D* evenRow = LogViewerGuiImage(self, &ViewerImages::evenRowImage);
    Texture2D* oddRow = LogViewerGuiImage(self, &ViewerImages::oddRowImage);
    Texture2D* selected = LogViewerGuiImage(self, &ViewerImages::selectedImage);

    self->barStyle = LogViewerGuiStyle(fontSize);
    // A one-pixel border keeps the edge of the image unstretched when the background is scaled to
    // the button.
    LogViewerGuiOffset(GUIStyle_get_border(self->barStyle), 1, 1);
    LogViewerGuiBackground(GUIStyle_get_normal(self->barStyle), bar);
    LogViewerGuiBackground(GUIStyle_get_active(self->barStyle), active);
    GUIStyle_set_alignment(self->barStyle, kLogViewerMiddleCenter);
    LogViewerGuiOffset(GUIStyle_get_margin(self->barStyle), 1, 1);
    GUIStyle_set_clipping(self->barStyle, TextClipping::Clip);

    self->buttonActiveStyle = LogViewerGuiStyle(fontSize);
    LogViewerGuiOffset(GUIStyle_get_border(self->buttonActiveStyle), 1, 1);
    // The pressed image is the normal background here, so a switch that is on looks held down.
    LogViewerGuiBackground(GUIStyle_get_normal(self->buttonActiveStyle), active);
    GUIStyle_set_alignment(self->buttonActiveStyle, kLogViewerMiddleCenter);
    LogViewerGuiOffset(GUIStyle_get_margin(self->buttonActiveStyle), 1, 1);

    self->plainStyle = LogViewerGuiStyle(fontSize);
    GUIStyle_set_clipping(self->plainStyle, TextClipping::Clip);
    LogViewerGuiOffset(GUIStyle_get_border(self->plainStyle), 0, 0);
    GUIStyle_set_alignment(self->plainStyle, kLogViewerMiddleCenter);

    // Anchored lower left, while icons are centred by the button styles, so the value sits in the
    // corner over the icon.
    self->overlayLabelStyle = LogViewerGuiStyle(fontSize);
    GUIStyle_set_clipping(self->overlayLabelStyle, TextClipping::Clip);
    LogViewerGuiOffset(GUIStyle_get_border(self->overlayLabelStyle), 0, 0);
    GUIStyle_set_fontStyle(self->overlayLabelStyle, kLogViewerBold);
    GUIStyle_set_alignment(self->overlayLabelStyle, kLogViewerLowerLeft);

    self->backStyle = LogViewerGuiStyle(fontSize);
    // Uses the even row's image, so the space under a short list blends with the rows.
    LogViewerGuiBackground(GUIStyle_get_normal(self->backStyle), evenRow);
    GUIStyle_set_clipping(self->backStyle, TextClipping::Clip);

    self->evenRowStyle = LogViewerGuiRowStyle(self, fontSize, evenRow);
    self->oddRowStyle = LogViewerGuiRowStyle(self, fontSize, oddRow);

    // Has no background, so the stripe of the surrounding row shows through.
    self->rowButtonStyle = LogViewerGuiStyle(fontSize);
    GUIStyle_set_fixedHeight(self->rowButtonStyle, v);
    GUIStyle_set_clipping(self->rowButtonStyle, TextClipping::Clip);
    GUIStyle_set_alignment(self->rowButtonStyle, kLogViewerUpperLeft);
    LogViewerGuiOffset(GUIStyle_get_padding(self->rowButtonStyle), padX, padY);

    const Color white{1.0f, 1.0f, 1.0f, 1.0f};
    self->selectedRowStyle = LogViewerGuiStyle(fontSize);
    LogViewerGuiBackground(GUIStyle_get_normal(self->selectedRowStyle), selected);
    GUIStyle_set_fixedHeight(self->selectedRowStyle, v);
    GUIStyle_set_clipping(self->selectedRowStyle, TextClipping::Clip);
    GUIStyle_set_alignment(self->selectedRowStyle, kLogViewerUpperLeft);
    GUIStyleState_set_textColor(GUIStyle_get_normal(self->selectedRowStyle), white);

    self->selectedTextStyle = LogViewerGuiStyle(fontSize);
    LogViewerGuiBackground(GUIStyle_get_normal(self->selectedTextStyle), selected);
    GUIStyle_set_fixedHeight(self->selectedTextStyle, v);
    GUIStyle_set_clipping(self->selectedTextStyle, TextClipping::Clip);
    GUIStyle_set_alignment(self->selectedTextStyle, kLogViewerUpperLeft);
    GUIStyleState_set_textColor(GUIStyle_get_normal(self->selectedTextStyle), white);
    // The same padding as rowButtonStyle, so the message does not jump when its row becomes
    // selected.
    LogViewerGuiOffset(GUIStyle_get_padding(self->selectedTextStyle), padX, padY);

    // Wrapped and without a fixed height, so a long text grows downwards instead of being cut.
    self->stackTextStyle = LogViewerGuiStyle(fontSize);
    GUIStyle_set_wordWrap(self->stackTextStyle, true);
    LogViewerGuiOffset(GUIStyle_get_padding(self->stackTextStyle), padX, padY);

    self->searchStyle = LogViewerGuiStyle(fontSize);
    GUIStyle_set_clipping(self->searchStyle, TextClipping::Clip);
    GUIStyle_set_alignment(self->searchStyle, kLogViewerLowerCenter);
    GUIStyle_set_wordWrap(self->searchStyle, true);

    // The slider's two styles keep the default font size.
    self->sliderBackStyle = LogViewerGuiStyle(0);
    LogViewerGuiBackground(GUIStyle_get_normal(self->sliderBackStyle), bar);
    GUIStyle_set_fixedHeight(self->sliderBackStyle, v);
    LogViewerGuiOffset(GUIStyle_get_border(self->sliderBackStyle), 1, 1);

    self->sliderThumbStyle = LogViewerGuiStyle(0);
    LogViewerGuiBackground(GUIStyle_get_normal(self->sliderThumbStyle), selected);
    GUIStyle_set_fixedWidth(self->sliderThumbStyle, u);

    // The copies of an earlier unit go (at the end of the frame: a pass may still draw with them),
    // so that moving the size slider does not pile up skins.
    for (GUISkin* old : {self->toolbarSkin, self->listSkin, self->graphSkin})
        if (old != nullptr && Object_op_Implicit(old))
            Object_Destroy(old);
    // Null without an image set; the three skins are then null too, and UseSkin leaves the current
    // skin in place.
    GUISkin* scroller = self->images != nullptr ? self->images->scrollerSkin : nullptr;
    self->toolbarSkin = LogViewerGuiSkin(scroller, 0.0f, 0.0f);
    // The list skin gets a wide vertical bar and the graph skin a wide horizontal one, each 2u,
    // with the other direction set to zero.
    self->listSkin = LogViewerGuiSkin(scroller, 2.0f * u, 0.0f);
    self->graphSkin = LogViewerGuiSkin(scroller, 0.0f, 2.0f * u);
}

void LogViewer_BuildContents(LogViewer* self)
{
    // Pairs the viewer's content field with its icon and tooltip through member pointers, so a new
    // button needs one more row here and no further code.
    const struct
    {
        GUIContent* LogViewer::*content;
        Texture2D* ViewerImages::*icon;
        const char* tooltip;
    } contents[] = {
        {&LogViewer::clearContent, &ViewerImages::clearIcon, "Clear the log"},
        {&LogViewer::collapseContent, &ViewerImages::collapseIcon, "Collapse equal messages"},
        {&LogViewer::clearOnSceneLoadContent, &ViewerImages::clearOnSceneLoadIcon, "Clear the log when a scene loads"},
        {&LogViewer::timeContent, &ViewerImages::timeIcon, "Show the time of each message"},
        {&LogViewer::sceneContent, &ViewerImages::sceneIcon, "Show the scene of each message"},
        {&LogViewer::userContent, &ViewerImages::userIcon, "User data"},
        {&LogViewer::memoryContent, &ViewerImages::memoryIcon, "Show the memory use at each message"},
        {&LogViewer::softwareContent, &ViewerImages::softwareIcon, "Software"},
        {&LogViewer::dateContent, &ViewerImages::dateIcon, "Date"},
        {&LogViewer::fpsContent, &ViewerImages::fpsIcon, "Show the frame rate at each message"},
        {&LogViewer::infoContent, &ViewerImages::infoIcon, "Information"},
        {&LogViewer::searchContent, &ViewerImages::searchIcon, "Search the messages"},
        {&LogViewer::closeContent, &ViewerImages::closeIcon, "Close the viewer"},
        {&LogViewer::buildContent, &ViewerImages::buildIcon, "Build"},
        {&LogViewer::systemInfoContent, &ViewerImages::systemInfoIcon, "System"},
        {&LogViewer::graphicsInfoContent, &ViewerImages::graphicsInfoIcon, "Graphics"},
        {&LogViewer::backContent, &ViewerImages::backIcon, "Back"},
        {&LogViewer::logContent, &ViewerImages::logIcon, "Show logs"},
        {&LogViewer::warningContent, &ViewerImages::warningIcon, "Show warnings"},
        {&LogViewer::errorContent, &ViewerImages::errorIcon, "Show errors"},
    };
    for (const auto& c : contents)
    {
        GUIContent* content = static_cast<GUIContent*>(managed::ObjectNew(GUIContentClass()));
        // The text is empty, so buttons show just the icon. A missing image leaves the icon null
        // and keeps the tooltip.
        GUIContent_ctor(content, managed::StringEmpty(), LogViewerGuiImage(self, c.icon), Text(c.tooltip));
        self->*c.content = content;
    }
    // Stays outside the table because it has no icon or tooltip; MeasureWidth fills in its text.
    self->measureContent = GUIContent_New();
}

void DeclareLogViewerGui(managed::Image* image)
{
    using namespace managed;
    auto gui = DeclareClass<LogViewerGui>(image, "", "LogViewerGui", ClassOf<MonoBehaviour>());
    gui.Field("viewer", &LogViewerGui::viewer);
    // The engine finds Awake and OnGUI by these names, so renaming either string would stop the
    // viewer from being found or drawn.
    gui.InstanceMethod<&LogViewerGuiAwake>("Awake", kMethodPrivate);
    gui.InstanceMethod<&LogViewerGuiOnGUI>("OnGUI", kMethodPrivate);

    // Adds members to LogViewer's existing class instead of declaring a new one, so that class has
    // to be available when this runs.
    ClassBuilder<LogViewer> viewer(ClassOf<LogViewer>());
    viewer.InstanceMethod<&LogViewer_DrawViewer>("DrawViewer");
    viewer.InstanceMethod<&LogViewer_BuildStyles>("BuildStyles");
    viewer.InstanceMethod<&LogViewer_BuildContents>("BuildContents", kMethodPrivate);
    viewer.InstanceMethod<&LogViewerDrawToolbarMember>("DrawToolbar", kMethodPrivate);
    viewer.InstanceMethod<&LogViewerDrawLogListMember>("DrawLogList", kMethodPrivate);
    viewer.InstanceMethod<&LogViewerDrawStackPanelMember>("DrawStackPanel", kMethodPrivate);
    viewer.InstanceMethod<&LogViewerDrawGraphPanelMember>("DrawGraphPanel", kMethodPrivate);
    viewer.InstanceMethod<&LogViewerDrawInfoPageMember>("DrawInfoPage", kMethodPrivate);
    viewer.InstanceMethod<&LogViewerDrawToolbarOptionsMember>("DrawToolbarOptions", kMethodPrivate);
    viewer.InstanceMethod<&LogViewerDrawReportPageMember>("DrawReportPage", kMethodPrivate);
}
