// The viewer's lower panel (the selected entry's text and stack trace with its sample, or the window
// over all samples), the information page with the toolbar's button switches and the size slider,
// and the report page.
#include <cmath>
#include <cstdio>

#include "GameScripts/LogViewer/LogViewer.h"
#include "GameScripts/LogViewer/LogViewerGui.h"
#include "GameScripts/LogViewer/LogViewerGuiDrawing.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUILayout.h"
#include "ManagedApi/IMGUIModule/GUILayoutUtility.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUITextField.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;

namespace LogViewerDrawing
{
    namespace
    {
        // Joins the parts from left to right, starting with the empty string, so an empty list
        // gives an empty text. Log memory of 1.5 becomes "Log memory 1.50 MB" from its three
        // parts.
        managed::String* LogViewerPanelsConcat(std::initializer_list<managed::String*> parts)
        {
            managed::String* text = managed::StringEmpty();
            for (managed::String* part : parts)
                text = managed::StringConcat(text, part);
            return text;
        }

        // A content box of one unit, its label (one unit high) and a space of one unit.
        void LogViewerPanelsValue(LogViewer* viewer, GUIContent* content, managed::String* text)
        {
            // The box is fixed to one unit on both sides, but the label fixes only its height, so
            // its width can follow the text. The closing space separates this value from the next
            // one in the same horizontal row.
            const float u = viewer->unitSize.x, v = viewer->unitSize.y;
            GUILayout_Box(content, viewer->plainStyle, Size(u, v));
            GUILayout_Label(text, viewer->plainStyle, Height(v));
            GUILayout_Space(u);
        }

        // The sample's time, scene, heap and frame rate after their boxes, as the bottom bar shows them.
        void LogViewerPanelsSampleRow(LogViewer* viewer, ViewerSample* sample, managed::String* timeText)
        {
            // The caller formats the time because the two panels differ: the stack panel passes
            // two decimals ("12.34"), the graph panel whole seconds ("12"). The caller must also
            // have a horizontal group open, since the values are simply laid out one after
            // another.
            LogViewerPanelsValue(viewer, viewer->timeContent, timeText);
            LogViewerPanelsValue(viewer, viewer->sceneContent, ViewerSample_SceneName(sample));
            LogViewerPanelsValue(viewer, viewer->memoryContent, Detail(sample->heapSizeMb));
            LogViewerPanelsValue(viewer, viewer->fpsContent, sample->frameRateText);
        }

        // An area with nothing between its begin and end still paints its style, so the rectangle
        // gets the background and no content.
        void LogViewerPanelsEmptyArea(LogViewer* viewer, const Rect& rect)
        {
            GUILayout_BeginArea(rect, viewer->backStyle);
            GUILayout_EndArea();
        }

        // An information row: a space, the content box, a space, then the labels each followed by a
        // space (no box for a row of captions only).
        void LogViewerPanelsInfoRow(LogViewer* viewer, GUIContent* content, std::initializer_list<managed::String*> labels)
        {
            const float u = viewer->unitSize.x, v = viewer->unitSize.y;
            GUILayout_BeginHorizontal(nullptr);
            GUILayout_Space(u);
            // Without a content the row skips both the box and the space after it, so its first
            // label starts where other rows have their box.
            if (content != nullptr)
            {
                GUILayout_Box(content, viewer->plainStyle, Size(u, v));
                GUILayout_Space(u);
            }
            for (managed::String* label : labels)
            {
                GUILayout_Label(label, viewer->plainStyle, Height(v));
                GUILayout_Space(u);
            }
            GUILayout_EndHorizontal();
        }

        // Fetches the current time by invoking the static getter by name. The result is a boxed
        // DateTime, so ObjectToString makes the text, in the default format of that type. A null
        // result gives the empty text, which keeps the row drawable.
        managed::String* LogViewerPanelsNow()
        {
            managed::Object* exception = nullptr;
            managed::Object* now = managed::InvokeMember(managed::GetCoreClass("System", "DateTime"), "get_Now",
                                                         managed::kBindingStatic | managed::kBindingPublic | managed::kBindingInvokeMethod, nullptr,
                                                         nullptr, 0, &exception);
            return now != nullptr ? managed::ObjectToString(now) : managed::StringEmpty();
        }

        // Invokes the engine's static getter by name, as LogViewerPanelsNow does, but here the
        // getter yields a string already. The cast therefore checks nothing and relies on that
        // return type; null gives the empty text.
        managed::String* LogViewerPanelsEngineVersion()
        {
            managed::Object* exception = nullptr;
            managed::Object* version = managed::InvokeMember(managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine",
                                                                                    "Application"),
                                                             "get_veltoVersion",
                                                             managed::kBindingStatic | managed::kBindingPublic | managed::kBindingInvokeMethod,
                                                             nullptr, nullptr, 0, &exception);
            return version != nullptr ? static_cast<managed::String*>(version) : managed::StringEmpty();
        }

        // Drops any fraction of the pixel count: "Screen width " with 1080.0 gives "Screen width
        // 1080". The caption has to leave room for the number in the 64 bytes, because snprintf
        // cuts off what does not fit.
        managed::String* LogViewerPanelsScreenSize(const char* caption, float pixels)
        {
            char text[64];
            std::snprintf(text, sizeof text, "%s%d", caption, int(pixels));
            return Text(text);
        }
    }

    // Draws the selected entry in two areas: message and stack trace scroll together in stackRect,
    // while the values of the entry's sample stand in bottomBarRect. With nothing selected both
    // rectangles get only their background, and the drag state is left as it was.
    void DrawStackPanel(LogViewer* viewer)
    {
        ViewerLog* entry = viewer->selectedEntry;
        if (entry == nullptr)
        {
            LogViewerPanelsEmptyArea(viewer, viewer->stackRect);
            LogViewerPanelsEmptyArea(viewer, viewer->bottomBarRect);
            return;
        }
        const float v = viewer->unitSize.y;
        const Vector2 drag = ReadDrag(viewer);
        // ReadDrag gives the whole way since the press, so only the change since the last pass is
        // added: a drag of 30 after one of 20 scrolls by 10. The test looks at where the press
        // began, so a finger that leaves the panel keeps scrolling it. Screen y grows upwards,
        // hence an upward drag raises the scroll position and brings up later lines.
        if (drag.y != 0.0f && PressedInside(viewer, viewer->stackRect))
            viewer->stackScroll.y += drag.y - viewer->stackLastDrag;
        // Stored on each pass that has an entry, even for a press outside the panel. The drag
        // falls back to zero on release, which resets this value, so the next press starts without
        // a jump.
        viewer->stackLastDrag = drag.y;

        GUILayout_BeginArea(viewer->stackRect, viewer->backStyle);
        // The scroll view hands back the position after its own handling, and storing it is what
        // makes scroll bar movement last beyond this pass.
        viewer->stackScroll = BeginScroll(viewer->stackScroll);
        GUILayout_BeginHorizontal(nullptr);
        GUILayout_Label(entry->messageText, viewer->stackTextStyle, nullptr);
        GUILayout_EndHorizontal();
        GUILayout_Space(0.25f * v);
        GUILayout_BeginHorizontal(nullptr);
        GUILayout_Label(entry->stackText, viewer->stackTextStyle, nullptr);
        GUILayout_EndHorizontal();
        // One free unit below the trace lets its last line scroll clear of the panel's lower edge.
        GUILayout_Space(v);
        GUILayout_EndScrollView();
        GUILayout_EndArea();

        GUILayout_BeginArea(viewer->bottomBarRect);
        GUILayout_BeginHorizontal(nullptr);
        // An entry holds only the index of its sample, so the lookup can come back null when that
        // index lies outside the list.
        if (ViewerSample* sample = SampleAt(viewer, entry->sampleIndex))
            LogViewerPanelsSampleRow(viewer, sample, Detail(sample->realTime));
        else
        {
            char message[128];
            std::snprintf(message, sizeof message, "The log viewer's entry points at sample %d of %d.", int(entry->sampleIndex), int(SampleCount(viewer)));
            // The exception is logged, not thrown, so control goes on to the calls below that
            // close the horizontal group and the area. Leaving them open would upset the layout of
            // the rest of the pass.
            Debug_LogException(managed::ExceptionNewByName(managed::GetCoreImage(), "System", "ArgumentOutOfRangeException", message));
        }
        GUILayout_FlexibleSpace();
        GUILayout_EndHorizontal();
        GUILayout_EndArea();
    }

    // Each sample takes one column of graphColumnWidth pixels. The method scrolls that strip,
    // derives the first visible column from the scroll position, gathers the extremes of the
    // visible samples, and then draws the selected sample's values and the two limit rows. The
    // column width is a divisor throughout and must be above zero.
    void DrawGraphPanel(LogViewer* viewer)
    {
        const float W = ScreenWidth(), H = ScreenHeight();
        const float v = viewer->unitSize.y;
        const float columnWidth = viewer->graphColumnWidth;
        viewer->graphRect = viewer->stackRect;
        // The graph takes its place and width from the stack panel on every pass, so it follows a
        // layout change; only the height is its own, a quarter of the screen.
        viewer->graphRect.height = 0.25f * H;
        // Has to come before BeginScroll, which draws with the styles of the current skin.
        UseSkin(viewer->graphSkin);
        const Vector2 drag = ReadDrag(viewer);
        if (PressedInside(viewer, viewer->graphRect))
        {
            if (drag.x != 0.0f)
            {
                // The strip follows the finger, so a drag to the right lowers the scroll position
                // and shows earlier samples: 10 more pixels of drag take 10 off. As in the stack
                // panel, only the change since the last pass counts.
                viewer->graphScroll.x -= drag.x - viewer->graphLastDrag;
                // Keeps the position from going below zero, which would make the first column
                // negative.
                viewer->graphScroll.x = std::fmax(0.0f, viewer->graphScroll.x);
            }
            if (HasPress(viewer))
                viewer->graphSelectedColumn = viewer->graphFirstColumn + int32_t(std::floor(viewer->downPosition.x / columnWidth));
        }
        // Kept up to date outside the hit test too, so that a finished drag does not leave an old
        // value behind for the next one.
        viewer->graphLastDrag = drag.x;

        const int32_t samples = SampleCount(viewer);
        GUILayout_BeginArea(viewer->graphRect, viewer->backStyle);
        viewer->graphScroll = BeginScroll(viewer->graphScroll);
        // Rounds down to the column that holds the left edge: position 250 with columns 20 wide
        // gives column 12. It is taken before the follow step below, so that step first affects
        // the column on the next pass.
        viewer->graphFirstColumn = int32_t(std::floor(viewer->graphScroll.x / columnWidth));
        // A window at the newest sample keeps following it.
        if (viewer->graphScroll.x >= columnWidth * float(samples) - W)
            viewer->graphScroll.x += columnWidth;
        // This label shows nothing; its width gives the scroll view its range. With 500 samples
        // and columns 4 wide the content is 2000 pixels long. The height of 0 leaves that side
        // free.
        GUILayout_Label(Text(kSpacerText), viewer->plainStyle, Size(columnWidth * float(samples), 0.0f));
        GUILayout_EndScrollView();
        GUILayout_EndArea();

        // The extremes are reset on each pass and so describe just the visible window. The minima
        // start high and the maxima at zero so that the samples replace them; when the window
        // holds no sample, these start values remain and are what the limit rows show.
        viewer->maxFrameRate = 0.0f;
        viewer->minFrameRate = 100000.0f;
        viewer->maxHeap = 0.0f;
        viewer->minHeap = 100000.0f;
        // Counts a partly visible last column as well: a width of 1080 with columns 50 wide gives
        // 21.6, so i runs from 0 to 21. The second condition ends the loop at the newest sample
        // when the strip is shorter than the screen.
        for (int32_t i = 0; float(i) < W / columnWidth && viewer->graphFirstColumn + i < samples; ++i)
        {
            ViewerSample* sample = SampleAt(viewer, viewer->graphFirstColumn + i);
            if (sample == nullptr)
                continue;
            viewer->maxFrameRate = std::fmax(viewer->maxFrameRate, sample->frameRate);
            viewer->minFrameRate = std::fmin(viewer->minFrameRate, sample->frameRate);
            viewer->maxHeap = std::fmax(viewer->maxHeap, sample->heapSizeMb);
            viewer->minHeap = std::fmin(viewer->minHeap, sample->heapSizeMb);
        }

        // -1 stands for no selection. The upper bound matters because a press to the right of the
        // newest sample selects a column that has no sample yet.
        if (viewer->graphSelectedColumn != -1 && viewer->graphSelectedColumn < samples)
            if (ViewerSample* sample = SampleAt(viewer, viewer->graphSelectedColumn))
            {
                GUILayout_BeginArea(viewer->bottomBarRect);
                GUILayout_BeginHorizontal(nullptr);
                LogViewerPanelsSampleRow(viewer, sample, Counter(sample->realTime));
                GUILayout_FlexibleSpace();
                GUILayout_EndHorizontal();
                GUILayout_EndArea();
            }

        const Rect& stack = viewer->stackRect;
        // The two rows lie over the top and bottom edges of the stack rectangle, maxima above and
        // minima below, each one unit high. With y 600, height 300 and a unit of 32, the lower row
        // starts at 868.
        const struct
        {
            Rect rect;
            float heap;
            float frameRate;
        } limits[] = {
            {Rect{stack.x, stack.y, stack.width, v}, viewer->maxHeap, viewer->maxFrameRate},
            {Rect{stack.x, stack.y + stack.height - v, stack.width, v}, viewer->minHeap, viewer->minFrameRate},
        };
        for (const auto& limit : limits)
        {
            GUILayout_BeginArea(limit.rect);
            GUILayout_BeginHorizontal(nullptr);
            LogViewerPanelsValue(viewer, viewer->memoryContent, Detail(limit.heap));
            LogViewerPanelsValue(viewer, viewer->fpsContent, Detail(limit.frameRate));
            GUILayout_EndHorizontal();
            GUILayout_EndArea();
        }
    }

    // Lays out one scroll view over the whole of screenRect: the information rows, the toolbar
    // switches, the size slider and the button back to the logs. The values are read again on each
    // pass, so time, uptime and frame rate stay current while the page is open.
    void DrawInfoPage(LogViewer* viewer)
    {
        const float W = ScreenWidth(), H = ScreenHeight();
        const float u = viewer->unitSize.x, v = viewer->unitSize.y;
        UseSkin(viewer->toolbarSkin);
        GUILayout_BeginArea(viewer->screenRect, viewer->backStyle);
        const Vector2 drag = ReadDrag(viewer);
        // There is no hit test against a rectangle here, so a press anywhere scrolls the page. The
        // signs differ because the content follows the finger on both axes while screen y runs
        // against GUI y.
        if (HasPress(viewer))
        {
            if (drag.x != 0.0f)
                viewer->infoScroll.x -= drag.x - viewer->infoLastDrag.x;
            if (drag.y != 0.0f)
                viewer->infoScroll.y += drag.y - viewer->infoLastDrag.y;
        }
        // Both axes are kept, since this page scrolls in both directions and each needs its own
        // difference on the next pass.
        viewer->infoLastDrag = drag;
        viewer->infoScroll = BeginScroll(viewer->infoScroll);

        LogViewerPanelsInfoRow(viewer, viewer->buildContent, {viewer->buildInfo});
        LogViewerPanelsInfoRow(viewer, viewer->systemInfoContent, {viewer->deviceModel, viewer->deviceType, viewer->deviceName});
        LogViewerPanelsInfoRow(viewer, viewer->graphicsInfoContent,
                               {SystemInfo_get_graphicsDeviceName(), viewer->graphicsMemorySize, viewer->maxTextureSize});
        // Width and height have no content of their own, so null is passed and the row consists of
        // captions alone.
        LogViewerPanelsInfoRow(viewer, nullptr, {LogViewerPanelsScreenSize("Screen width ", W), LogViewerPanelsScreenSize("Screen height ", H)});
        LogViewerPanelsInfoRow(viewer, viewer->memoryContent, {managed::StringConcat(viewer->systemMemorySize, Text(kMegabyteSuffix))});
        LogViewerPanelsInfoRow(viewer, nullptr,
                               {LogViewerPanelsConcat({Text("Log memory "), Detail(viewer->entriesMemoryMb), Text(kMegabyteSuffix)}),
                                LogViewerPanelsConcat({Text("Sample memory "), Detail(viewer->samplesMemoryMb), Text(kMegabyteSuffix)})});
        LogViewerPanelsInfoRow(viewer, viewer->softwareContent, {SystemInfo_get_operatingSystem()});
        LogViewerPanelsInfoRow(viewer, viewer->dateContent,
                               {LogViewerPanelsNow(), managed::StringConcat(Text("Started "), viewer->startDate)});
        LogViewerPanelsInfoRow(viewer, viewer->timeContent, {LogViewer_FormatUptime(Time_get_realtimeSinceStartup())});
        LogViewerPanelsInfoRow(viewer, viewer->fpsContent, {viewer->frameRateText});
        LogViewerPanelsInfoRow(viewer, viewer->userContent, {viewer->userData});
        LogViewerPanelsInfoRow(viewer, viewer->sceneContent, {viewer->currentScene});
        LogViewerPanelsInfoRow(viewer, viewer->sceneContent, {managed::StringConcat(Text("Engine version "), LogViewerPanelsEngineVersion())});

        // Must be called while the page's area and scroll view are open, as the switches are laid
        // out as further rows of this page.
        DrawToolbarOptions(viewer);

        GUILayout_BeginHorizontal(nullptr);
        GUILayout_Space(u);
        GUILayout_Label(managed::StringConcat(Text("Size "), Counter(u)), viewer->plainStyle, Height(v));
        GUILayout_Space(u);
        // The slider starts from the current unit and returns it unchanged when nobody moves the
        // thumb. Its width is half the screen rather than a number of units, so it does not change
        // size under the finger while the unit changes.
        const float unit = GUILayout_HorizontalSlider(u, 16.0f, 64.0f, viewer->sliderBackStyle, viewer->sliderThumbStyle, Size(0.5f * W, 0.0f));
        GUILayout_EndHorizontal();
        // An exact comparison is enough, because an untouched slider gives back the same number.
        // Without the test the styles and skins would be rebuilt on every pass.
        if (unit != u)
        {
            // The unit has to be stored before BuildStyles runs, which works out its sizes from
            // it. One value for both sides keeps the unit square.
            viewer->unitSize = Vector2{unit, unit};
            LogViewer_BuildStyles(viewer);
        }

        GUILayout_BeginHorizontal(nullptr);
        GUILayout_Space(u);
        // Reads unitSize afresh, since u and v still hold the size from before the slider. A press
        // only sets the page; this pass still runs to its end, so the scroll view and the area are
        // closed properly.
        if (GUILayout_Button(viewer->backContent, viewer->barStyle, Size(2.0f * viewer->unitSize.x, 2.0f * viewer->unitSize.y)))
            viewer->page = int32_t(ViewerPage::Logs);
        GUILayout_EndHorizontal();

        GUILayout_EndScrollView();
        GUILayout_EndArea();
    }

    // Draws a caption and one row of switches. ToggleButton takes each flag by reference and flips
    // it in the viewer itself, so there is nothing to copy back. Four of the buttons also carry
    // their live value, drawn over the icon.
    void DrawToolbarOptions(LogViewer* viewer)
    {
        const float u = viewer->unitSize.x, v = viewer->unitSize.y;
        GUILayout_BeginHorizontal(nullptr);
        GUILayout_Space(u);
        GUILayout_Label(Text("Toolbar buttons"), viewer->plainStyle, Height(v));
        GUILayout_EndHorizontal();

        GUILayout_BeginHorizontal(nullptr);
        GUILayout_Space(u);
        ToggleButton(viewer, viewer->clearOnSceneLoadContent, viewer->toolClearOnSceneLoad);
        ToggleButton(viewer, viewer->timeContent, viewer->toolTime);
        // GUILayoutUtility_GetLastRect refers to the control laid out last, so each overlay must
        // directly follow its own button. GUI_Label takes a fixed rectangle and no layout space,
        // so the next button does not move.
        GUI_Label(GUILayoutUtility_GetLastRect(), Counter(Time_get_realtimeSinceStartup()), viewer->overlayLabelStyle);
        ToggleButton(viewer, viewer->sceneContent, viewer->toolScene);
        GUI_Label(GUILayoutUtility_GetLastRect(), viewer->currentScene, viewer->overlayLabelStyle);
        ToggleButton(viewer, viewer->memoryContent, viewer->toolMemory);
        GUI_Label(GUILayoutUtility_GetLastRect(), Counter(viewer->heapMb), viewer->overlayLabelStyle);
        ToggleButton(viewer, viewer->fpsContent, viewer->toolFps);
        GUI_Label(GUILayoutUtility_GetLastRect(), viewer->frameRateText, viewer->overlayLabelStyle);
        ToggleButton(viewer, viewer->searchContent, viewer->toolSearch);
        // The filter shows here, but what is typed here is not kept.
        (void)GUI_TextField(GUILayoutUtility_GetLastRect(), viewer->filter != nullptr ? viewer->filter : managed::StringEmpty(), viewer->searchStyle);
        GUILayout_EndHorizontal();
    }

    // Centres its lines and the back button: flexible spaces above and below share out the spare
    // height, and those on both sides of each row the spare width. The page keeps whatever skin is
    // current, as it sets none.
    void DrawReportPage(LogViewer* viewer)
    {
        const float u = viewer->unitSize.x, v = viewer->unitSize.y;
        GUILayout_BeginArea(viewer->screenRect, viewer->backStyle);
        GUILayout_BeginVertical(nullptr);
        GUILayout_FlexibleSpace();
        for (const char* line : {"Report a problem", "Describe what happened and send the log."})
        {
            GUILayout_BeginHorizontal(nullptr);
            GUILayout_FlexibleSpace();
            GUILayout_Label(Text(line), viewer->plainStyle, Height(v));
            GUILayout_FlexibleSpace();
            GUILayout_EndHorizontal();
        }
        GUILayout_BeginHorizontal(nullptr);
        GUILayout_FlexibleSpace();
        // The press changes the page for a later pass; the groups and the area below are still
        // closed in this one.
        if (GUILayout_Button(viewer->backContent, viewer->barStyle, Size(u, v)))
            viewer->page = int32_t(ViewerPage::Logs);
        GUILayout_FlexibleSpace();
        GUILayout_EndHorizontal();
        GUILayout_FlexibleSpace();
        GUILayout_EndVertical();
        GUILayout_EndArea();
    }
}
