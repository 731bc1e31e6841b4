// PlayerTests.GUILayoutScript: its OnGUI lays out, in one area (GUILayoutScript.h), a toolbar of three
// buttons, a scroll view 200 points high of 40 labels, a horizontal slider and a text field, all in
// the skin, and keeps where each landed (its repaint's last rectangles). Its Update uses them as a
// user would, through SDL's event queue: from the fifth Update a tap on the toolbar's third button; a
// press on the scroll view's down arrow held for ten Updates; a tap on the text field, then the text
// input "abc". Once the field holds the text (or twenty Updates after the typing) it logs
// "GUILayoutScript: toolbar <selected> scroll <y> field <text>" and quits after the saved frame.
// After 150 Updates without getting there it logs that it gave up and quits.
#include "Testing/PlayerScripts/GUILayoutScript.h"

#include <SDL2/SDL.h>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUILayout.h"
#include "ManagedApi/IMGUIModule/GUILayoutEntry.h"
#include "ManagedApi/IMGUIModule/GUILayoutUtility.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace
    {
        // Starts each log line of the script and is also the name handed to PushMouse.
        constexpr const char* kLayoutPrefix = "GUILayoutScript";
        constexpr const char* kLayoutTyped = "abc";
        void LayoutScriptLog(const std::string& message) { VeltoEngine::Debug_Log(managed::StringNew(message.c_str())); }

        // The script's whole state, shared by its two methods: OnGUI writes the control values and
        // the rectangles, Update reads them and moves the step. No field has an initial value
        // here; the logic counts on a start at zero, false and null, so that the first Update is
        // number 1 and the first step is case 0.
        class GUILayoutScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            // The case of Update's switch that runs next, 0 to 8; at 9 nothing is left to do. Only
            // LayoutScriptNext changes it.
            int32_t m_Step;
            int32_t m_StepAt;  // the Update the current step began
            // The controls keep no value of their own here: OnGUI passes in this field, like
            // m_Scroll, m_Slider and m_Field, and stores what the control returns for the next
            // call.
            int32_t m_Toolbar;
            VeltoEngine::Vector2 m_Scroll;
            float m_Slider;
            managed::String* m_Field;
            // Where the controls landed in the last repaint, GUI pixels from the top left.
            VeltoEngine::Rect m_ToolbarRect;
            VeltoEngine::Rect m_ScrollRect;
            VeltoEngine::Rect m_FieldRect;
            // Set once a repaint has filled all three rectangles. Until then Update pushes
            // nothing, as it would aim at empty rectangles.
            bool m_Placed;
        };

        // Copies the text out before the UTF-8 buffer is freed, so the caller owns the result. A
        // null buffer gives an empty string.
        std::string LayoutScriptText(managed::String* text)
        {
            char* utf8 = managed::StringToUtf8(text);
            std::string result = utf8 != nullptr ? utf8 : "";
            managed::FreeText(utf8);
            return result;
        }

        // The last control's rectangle moved from the area's coordinates to the screen's.
        VeltoEngine::Rect LayoutScriptLastRect()
        {
            // This asks for whichever control was laid out last, so it has to be called before the
            // next control. With the area at (40, 60), a control at (4, 10) inside it becomes (44,
            // 70).
            VeltoEngine::Rect r = VeltoEngine::GUILayoutUtility_GetLastRect();
            r.x += kGUILayoutScriptArea[0];
            r.y += kGUILayoutScriptArea[1];
            return r;
        }

        // Declares the same controls in the same order whatever the event is; only the keeping of
        // rectangles depends on the repaint. Keep it so when adding a control, since automatic
        // layout matches controls between events by their order.
        void LayoutScriptOnGUI(GUILayoutScript* self)
        {
            using namespace VeltoEngine;
            GUISkin* skin = GUI_get_skin();
            // Read once before any control runs, so one call keeps either all three rectangles or
            // none.
            const bool repaint = Event_get_type(Event_get_current()) == int32_t(EventType::Repaint);
            GUILayout_BeginArea(Rect{kGUILayoutScriptArea[0], kGUILayoutScriptArea[1], kGUILayoutScriptArea[2], kGUILayoutScriptArea[3]});

            // The length 3 here, the names and the loop's bound have to agree. Update's aim at the
            // third button also counts on three.
            managed::Array* texts = managed::ArrayNew(managed::GetCoreClass("System", "String"), 3);
            const char* const names[] = {"One", "Two", "Three"};
            for (size_t i = 0; i < 3; ++i)
                managed::ArraySetRef(texts, i, managed::StringNew(names[i]));
            self->m_Toolbar = GUILayout_ToolbarTexts(self->m_Toolbar, texts, GUISkin_get_button(skin), nullptr);
            if (repaint)
                self->m_ToolbarRect = LayoutScriptLastRect();

            // The labels have to overflow the view for the down arrow to have anything to scroll:
            // 40 lines in 200 points do so as soon as a line is taller than 5 points.
            self->m_Scroll = GUILayout_BeginScrollView(self->m_Scroll, GUILayoutOption_NewArray({GUILayout_Height(200)}));
            for (int i = 0; i < 40; ++i)
                GUILayout_Label(managed::StringNew(("Line " + std::to_string(i)).c_str()), nullptr);
            GUILayout_EndScrollView();
            // Taken after the view is closed, so it is the rectangle of the view itself and not
            // that of its last label.
            if (repaint)
                self->m_ScrollRect = LayoutScriptLastRect();

            // No step touches the slider; it takes part in the layout between the scroll view and
            // the field, and so moves the field down.
            self->m_Slider = GUILayout_HorizontalSlider(self->m_Slider, 0.0f, 10.0f, GUISkin_GetBuiltinStyle(skin, GUISkinStyle::HorizontalSlider),
                                                        GUISkin_GetBuiltinStyle(skin, GUISkinStyle::HorizontalSliderThumb), nullptr);
            self->m_Field = GUILayout_TextField(self->m_Field, GUISkin_GetBuiltinStyle(skin, GUISkinStyle::TextField), nullptr);
            if (repaint)
            {
                self->m_FieldRect = LayoutScriptLastRect();
                // Set at the last of the three rectangles, so Update never sees a half-filled set.
                self->m_Placed = true;
            }
            GUILayout_EndArea();
        }

        // A press or release at a GUI point (from the top left), as PushMouse takes it.
        void LayoutScriptPush(MouseEvent kind, float guiX, float guiY)
        {
            // GUI points count down from the top and PushMouse counts up from the bottom, hence
            // the flip: on a screen 800 high, GUI y 70 becomes 730.
            PushMouse(kLayoutPrefix, kind, guiX, float(VeltoEngine::Screen_get_height()) - guiY);
        }

        // Sends the text as one SDL text input event, with no key presses. The event's buffer has
        // a fixed size and snprintf cuts a longer text to fit it.
        void LayoutScriptPushText(const char* text)
        {
            SDL_Event event{};
            event.type = SDL_TEXTINPUT;
            std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
            LayoutScriptLog(std::string(kLayoutPrefix) + ": text " + text);
            // SDL_PushEvent returns 1 only when the event was queued. Otherwise the script logs
            // and carries on, and step 7 then ends by its wait of twenty Updates.
            if (SDL_PushEvent(&event) != 1)
                LayoutScriptLog(std::string(kLayoutPrefix) + ": cannot push an event: " + SDL_GetError());
        }

        std::string LayoutScriptRectText(const VeltoEngine::Rect& r)
        {
            char line[96];
            std::snprintf(line, sizeof line, "(%g, %g, %g, %g)", r.x, r.y, r.width, r.height);
            return line;
        }

        // Every change of step goes through here, so that the waits in steps 3, 6 and 7 count from
        // the Update in which the step before them acted.
        void LayoutScriptNext(GUILayoutScript* self, int32_t update)
        {
            ++self->m_Step;
            self->m_StepAt = update;
        }

        // Runs at most one step per Update, so a press and its release never fall in the same one.
        // With the controls placed by Update 5, the toolbar is tapped in 5 and 6, the arrow is
        // held from 7 to 17, the field is tapped in 18 and 19, and the text goes out in 21.
        void LayoutScriptUpdate(GUILayoutScript* self)
        {
            constexpr int32_t kFirstStepUpdate = 5;
            constexpr int32_t kHeldUpdates = 10;
            constexpr int32_t kGiveUpAfter = 150;
            const int32_t update = ++self->m_Updates;
            if (update == 1)
                LayoutScriptLog(std::string(kLayoutPrefix) + ": screen " + std::to_string(VeltoEngine::Screen_get_width()) + " x " +
                                std::to_string(VeltoEngine::Screen_get_height()));
            if (update < kFirstStepUpdate || !self->m_Placed)
                return;
            const VeltoEngine::Rect& bar = self->m_ToolbarRect;
            const VeltoEngine::Rect& view = self->m_ScrollRect;
            const VeltoEngine::Rect& field = self->m_FieldRect;
            // The third of three equal buttons; the down arrow at the foot of the bar at the view's right.
            const float thirdX = bar.x + bar.width * 5.0f / 6.0f, thirdY = bar.y + bar.height * 0.5f;
            // Six points in from the view's right and bottom edges, which has to fall inside the
            // arrow: a view at y 100 and 200 high gives 294.
            const float arrowX = view.x + view.width - 6.0f, arrowY = view.y + view.height - 6.0f;
            const float fieldX = field.x + field.width * 0.5f, fieldY = field.y + field.height * 0.5f;
            switch (self->m_Step)
            {
                case 0:
                    LayoutScriptLog(std::string(kLayoutPrefix) + ": toolbar " + LayoutScriptRectText(bar) + " scroll view " + LayoutScriptRectText(view) +
                                    " field " + LayoutScriptRectText(field));
                    // The centre of the last third is five sixths along: a bar at x 40 and 480
                    // wide has its third button from 360 to 520, so the press lands at 440.
                    LayoutScriptPush(MouseEvent::Press, thirdX, thirdY);
                    LayoutScriptNext(self, update);
                    break;
                case 1:
                    LayoutScriptPush(MouseEvent::Release, thirdX, thirdY);
                    LayoutScriptNext(self, update);
                    break;
                case 2:
                    LayoutScriptPush(MouseEvent::Press, arrowX, arrowY);
                    LayoutScriptNext(self, update);
                    break;
                case 3:
                    // m_StepAt is the Update of the press, so a press in Update 7 is released in
                    // 17. The button stays down in between because nothing else is pushed.
                    if (update - self->m_StepAt >= kHeldUpdates)
                    {
                        LayoutScriptPush(MouseEvent::Release, arrowX, arrowY);
                        LayoutScriptNext(self, update);
                    }
                    break;
                case 4:
                    LayoutScriptPush(MouseEvent::Press, fieldX, fieldY);
                    LayoutScriptNext(self, update);
                    break;
                case 5:
                    LayoutScriptPush(MouseEvent::Release, fieldX, fieldY);
                    LayoutScriptNext(self, update);
                    break;
                case 6:
                    // Typed text goes to the control with the keyboard focus, so the tap gets two
                    // Updates to take effect first.
                    if (update - self->m_StepAt >= 2)
                    {
                        LayoutScriptPushText(kLayoutTyped);
                        LayoutScriptNext(self, update);
                    }
                    break;
                case 7:
                    // Both ways out log the same line with whatever the field holds, so missing
                    // text shows up in the result and doesn't stall the script.
                    if (LayoutScriptText(self->m_Field) == kLayoutTyped || update - self->m_StepAt >= 20)
                    {
                        char line[160];
                        std::snprintf(line, sizeof line, "%s: toolbar %d scroll %g field %s", kLayoutPrefix, self->m_Toolbar, self->m_Scroll.y,
                                      LayoutScriptText(self->m_Field).c_str());
                        LayoutScriptLog(line);
                        LayoutScriptNext(self, update);
                    }
                    break;
                case 8:
                    // The process test saves a frame of the finished screen before the quit.
                    if (update > kGUILayoutScriptSavedFrame + 5)
                    {
                        // The test is strictly greater, so with the saved frame at 40 the quit
                        // comes in Update 46 at the earliest, even when the text arrived long
                        // before.
                        LayoutScriptLog(std::string(kLayoutPrefix) + ": done");
                        VeltoEngine::Application_Quit();
                        // Moves on to step 9, which has no case, so later Updates don't quit
                        // again.
                        LayoutScriptNext(self, update);
                    }
                    break;
                default: break;
            }
            // Compared for equality so that the message is logged only once. Step 8 is left out
            // because the result line has been logged by then.
            if (update == kGiveUpAfter && self->m_Step <= 7)
            {
                LayoutScriptLog(std::string(kLayoutPrefix) + ": gave up at step " + std::to_string(self->m_Step));
                VeltoEngine::Application_Quit();
            }
        }
    }

    void DeclareGUILayoutScript(managed::Image* image)
    {
        using namespace managed;
        // Registers the class with its fields and methods under the names given here. A field
        // added to the class needs its line here too, marked as not serialized like the rest,
        // since it holds only the state of a run.
        auto script = DeclareClass<GUILayoutScript>(image, "PlayerTests", "GUILayoutScript", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("m_Updates", &GUILayoutScript::m_Updates, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Step", &GUILayoutScript::m_Step, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_StepAt", &GUILayoutScript::m_StepAt, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Toolbar", &GUILayoutScript::m_Toolbar, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Scroll", &GUILayoutScript::m_Scroll, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Slider", &GUILayoutScript::m_Slider, kFieldPrivate | kFieldNotSerialized);
        script.FieldOf("m_Field", &GUILayoutScript::m_Field, TypeRef{GetCoreClass("System", "String")}, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_ToolbarRect", &GUILayoutScript::m_ToolbarRect, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_ScrollRect", &GUILayoutScript::m_ScrollRect, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_FieldRect", &GUILayoutScript::m_FieldRect, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Placed", &GUILayoutScript::m_Placed, kFieldPrivate | kFieldNotSerialized);
        // OnGUI and Update are found by these names, so the strings have to stay as they are even
        // if the C++ functions are renamed.
        script.InstanceMethod<&LayoutScriptOnGUI>("OnGUI", kMethodPrivate);
        script.InstanceMethod<&LayoutScriptUpdate>("Update", kMethodPrivate);
    }
}
