/*
 * Runs GUI controls against a fake clock and lists their style draws instead of drawing them.
 * SetUp swaps the two native draw entry points for recorders and points GUI's time source at the
 * clock; the test then enters events, advances time and reads the list, and TearDown puts the
 * entry points and skin back. The clock and the list are file-wide because the replaced functions
 * are plain pointers that carry no fixture, so SetUp has to reset both for each test.
 */
#include "Modules/IMGUI/Tests/GUISliderTestSupport.h"

#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Input/InputEvent.h"

namespace gui_slider_support
{
    namespace
    {
        constexpr const char* kSliderTestDrawName = "VeltoEngine.GUIStyle::Internal_Draw";
        constexpr const char* kSliderTestDraw2Name = "VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2";

        int64_t g_SliderTestNowMs = 0;
        std::vector<RecordedDraw> g_SliderTestDraws;

        int64_t SliderTestNow() { return g_SliderTestNowMs * VeltoEngine::kGUITicksPerMillisecond; }

        // Registered through an untyped pointer, so no compiler check ties this parameter list to
        // the call it replaces; a mismatch would misread the arguments.
        void SliderTestRecordDraw(managed::Object*, const void* arguments)
        {
            const auto& a = *static_cast<const VeltoEngine::Internal_DrawArguments*>(arguments);
            g_SliderTestDraws.push_back(RecordedDraw{a.target, a.position, a.on != 0});
        }
        void SliderTestRecordDraw2(void* target, const void* position, managed::Object*, int32_t, int32_t on)
        {
            g_SliderTestDraws.push_back(RecordedDraw{target, *static_cast<const VeltoEngine::Rect*>(position), on != 0});
        }
    }

    void GUIRepeatTest::SetUp()
    {
        IMGUIManagedTest::SetUp();
        // Far from 0, so that a repeat time left at 0 would already have passed.
        g_SliderTestNowMs = 1000000;
        VeltoEngine::GUI_SetNowSourceForTests(&SliderTestNow);
        VeltoEngine::GUIStatics& statics = VeltoEngine::GUI_Statics();
        // These statics outlive a test, so a repeat left running by the previous one would
        // otherwise carry over.
        statics.pageStepSide = 0;
        statics.scrollControlId = 0;
        statics.nextRepeatTime = 0;
        m_PreviousSkin = statics.skin;
        // A view a failed test left open must not be the next test's.
        if (auto* stack = static_cast<managed::StackObject*>(statics.scrollViewStack))
            while (stack->m_Size > 0)
            {
                managed::Object* dropped = nullptr;
                managed::StackPopRaw(stack, &dropped);
            }
        g_SliderTestDraws.clear();
        // Both lookups must come before the replacements, or TearDown would restore the recorders.
        m_OriginalDraw = managed::LookupInternalCall(kSliderTestDrawName);
        m_OriginalDraw2 = managed::LookupInternalCall(kSliderTestDraw2Name);
        managed::AddInternalCall(kSliderTestDrawName, reinterpret_cast<const void*>(&SliderTestRecordDraw));
        managed::AddInternalCall(kSliderTestDraw2Name, reinterpret_cast<const void*>(&SliderTestRecordDraw2));
    }

    void GUIRepeatTest::TearDown()
    {
        managed::AddInternalCall(kSliderTestDrawName, m_OriginalDraw);
        managed::AddInternalCall(kSliderTestDraw2Name, m_OriginalDraw2);
        VeltoEngine::GUI_SetNowSourceForTests(nullptr);
        VeltoEngine::GUI_Statics().skin = m_PreviousSkin;
        for (uint32_t handle : m_KeptStyles)
            managed::GCHandleFree(handle);
        m_KeptStyles.clear();
        // A test may end with the mouse still held, which would leave its control hot for the next
        // one.
        GetGUIState(0).shared->hotControl = 0;
        GetGUIState(0).guiDepth = 0;  // a test that threw inside OnGUI never left it
        IMGUIManagedTest::TearDown();
    }

    VeltoEngine::Event* GUIRepeatTest::EnterGUI(int32_t type, float x, float y, float deltaX, float deltaY)
    {
        // The base class must be named here, or the method would call itself.
        VeltoEngine::Event* event = IMGUIManagedTest::EnterGUI(type, x, y, deltaX, deltaY);
        // Cleared after entering, so a set flag comes from a control run in this event.
        GetGUIState(0).scope.changed = 0;
        return event;
    }

    bool GUIRepeatTest::IsUsed(VeltoEngine::Event* event) { return VeltoEngine::Event_get_rawType(event) == kInputEventUsed; }

    // Time moves only here: after a press, 249 ms gives no repeat and 1 ms more reaches the 250 ms
    // delay.
    void GUIRepeatTest::AdvanceMs(int64_t ms) { g_SliderTestNowMs += ms; }

    // This is the live list, which later draws and ClearDraws alter; DrawsOf returns a copy.
    const std::vector<RecordedDraw>& GUIRepeatTest::Draws() const { return g_SliderTestDraws; }
    std::vector<RecordedDraw> GUIRepeatTest::DrawsOf(VeltoEngine::GUIStyle* style) const
    {
        std::vector<RecordedDraw> result;
        // Matching is by native record, not name, so two styles both called "thumb" stay apart.
        for (const RecordedDraw& draw : g_SliderTestDraws)
            if (draw.style == style->m_Ptr)
                result.push_back(draw);
        return result;
    }
    void GUIRepeatTest::ClearDraws() { g_SliderTestDraws.clear(); }

    VeltoEngine::GUIStyle* GUIRepeatTest::MakeStyle(const char* name, float fixedWidth, float fixedHeight, int32_t paddingLeft, int32_t paddingRight,
                                                    int32_t paddingTop, int32_t paddingBottom)
    {
        VeltoEngine::GUIStyle* style = VeltoEngine::GUIStyle_New();
        VeltoEngine::GUIStyle_set_name(style, managed::StringNew(name));
        VeltoEngine::GUIStyle_set_fixedWidth(style, fixedWidth);
        VeltoEngine::GUIStyle_set_fixedHeight(style, fixedHeight);
        VeltoEngine::RectOffset* padding = VeltoEngine::GUIStyle_get_padding(style);
        VeltoEngine::RectOffset_set_left(padding, paddingLeft);
        VeltoEngine::RectOffset_set_right(padding, paddingRight);
        VeltoEngine::RectOffset_set_top(padding, paddingTop);
        VeltoEngine::RectOffset_set_bottom(padding, paddingBottom);
        // The handle stays until TearDown, even if the test points its member at another style.
        m_KeptStyles.push_back(managed::GCHandleNew(style, false));
        return style;
    }
}
