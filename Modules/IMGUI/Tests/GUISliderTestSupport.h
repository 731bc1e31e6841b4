#pragma once
// What the slider and scroll view tests share: GUIRepeatTest enters OnGUI on display 0 with one
// event at a time (the controls keep their ids from event to event), runs the repeat timing on a
// clock of its own through GUI's now seam (so no test sleeps), and records the style draws instead
// of drawing them, so a test sees which styles were drawn where.
#include <cstdint>
#include <vector>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"

namespace VeltoEngine
{
    class GUISkin;
    class GUIStyle;
}

namespace gui_slider_support
{
    struct RecordedDraw
    {
        void* style;  // the native style record
        VeltoEngine::Rect position;
        bool on;
    };

    class GUIRepeatTest : public IMGUIManagedTest
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        // The fixture's event inside OnGUI (the mouse delta is the wheel's), with GUI.changed clear.
        VeltoEngine::Event* EnterGUI(int32_t type, float x, float y, float deltaX = 0.0f, float deltaY = 0.0f);
        static bool IsUsed(VeltoEngine::Event* event);

        // The test's clock, in milliseconds from an arbitrary start.
        void AdvanceMs(int64_t ms);

        // The draws since the last ClearDraws, and those of one style.
        const std::vector<RecordedDraw>& Draws() const;
        std::vector<RecordedDraw> DrawsOf(VeltoEngine::GUIStyle* style) const;
        void ClearDraws();

        // A new style with a fixed size (0: none) and padding, kept alive until the test ends (the
        // fixture's members are out of the collector's sight).
        VeltoEngine::GUIStyle* MakeStyle(const char* name, float fixedWidth, float fixedHeight, int32_t paddingLeft = 0, int32_t paddingRight = 0,
                                                int32_t paddingTop = 0, int32_t paddingBottom = 0);

    private:
        VeltoEngine::GUISkin* m_PreviousSkin = nullptr;  // tests set GUI's skin directly; put back after
        std::vector<uint32_t> m_KeptStyles;  // GC handles
        const void* m_OriginalDraw = nullptr;
        const void* m_OriginalDraw2 = nullptr;
    };
}
