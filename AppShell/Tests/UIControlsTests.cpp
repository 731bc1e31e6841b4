// The toolkit's selectable controls in the player started as main starts it (headless, on the sample
// without its second scene): the selectable's states and transitions (a tint on a test graphic, a
// sprite swap on an image, triggers of an animator double behind the toolkit's service record, and of
// the engine's Animator through the player's own record), the
// navigation search, the button and the toggle with its group. Events reach the controls through
// ExecuteEvents with scripted pointer, axis and base records of a test event system; the unscaled
// and scaled frame times are the test's. The engine starts once per process, so this runs in a process
// of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "AppShell/Tests/UIGraphicTestSupport.h"
#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/UI/Button.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Selectable.h"
#include "ManagedApi/UI/SetPropertyUtility.h"
#include "ManagedApi/UI/Toggle.h"
#include "ManagedApi/UI/ToggleGroup.h"
#include "ManagedApi/UI/UIToolkitServices.h"
#include "ManagedApi/UI/UITweens.h"

using namespace uigraphic_tests;
using ui::EventTriggerType;
using ui::SelectionState;

namespace
{
    ::testing::Environment* const s_UIControlsEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, Player()));

    // A null reference becomes "<null>", so a missing name shows up in a comparison or message
    // instead of crashing the conversion.
    std::string TextOf(managed::String* text)
    {
        if (text == nullptr)
            return "<null>";
        char* utf8 = managed::StringToUtf8(text);
        // The std::string takes its own copy before the UTF-8 buffer is released on the next line;
        // returning the buffer itself would leave the caller with freed memory.
        std::string result = utf8;
        managed::FreeText(utf8);
        return result;
    }

    // ---- The test image: listeners of the controls' events, the animator double ----

    // What the listeners heard ("<name> true", "<name> clicked") and the animator double's calls
    // ("reset <trigger>", "set <trigger>"), in order.
    std::vector<std::string> g_Heard;
    // The native half of a listener. The managed object carries just an index to it, because a
    // std::string and a std::function cannot be fields the runtime knows. An empty `then` tests
    // false and is skipped.
    struct ListenerInfo
    {
        std::string name;
        std::function<void()> then;
    };
    // Entries are appended during a test and cleared at the end of TearDown, so an index held by a
    // ControlsListener is valid within the test that made it.
    std::vector<ListenerInfo> g_Listeners;

    // The target object of the delegates added to the controls' events. Its class is declared to
    // the runtime in DeclareControlTestClasses, and m_Index selects the entry of g_Listeners that
    // says what to record.
    class ControlsListener : public managed::Object
    {
    public:
        int32_t m_Index;
    };
    void HearBool(ControlsListener* self, bool value)
    {
        // This is a reference into the vector, so a `then` must not add listeners: growing the
        // vector could move the entry while its function runs.
        const ListenerInfo& info = g_Listeners[size_t(self->m_Index)];
        // The line is recorded before `then` runs, so whatever `then` sets off, such as animator
        // triggers, follows it in g_Heard.
        g_Heard.push_back(info.name + (value ? " true" : " false"));
        if (info.then)
            info.then();
    }
    void HearClick(ControlsListener* self)
    {
        const ListenerInfo& info = g_Listeners[size_t(self->m_Index)];
        g_Heard.push_back(info.name + " clicked");
        if (info.then)
            info.then();
    }

    // A component that takes the animator's place on a control. It has no behaviour of its own:
    // the service functions below find it by its class, read m_Bound to decide whether triggers
    // may be sent, and write the trigger calls to g_Heard.
    class AnimatorDouble : public ve::MonoBehaviour
    {
    public:
        bool m_Bound;
    };

    // Both classes are filled in by DeclareControlTestClasses. A non-null g_Listener also tells
    // SetUpTestSuite that the image is already registered.
    managed::Class* g_Listener = nullptr;
    managed::Class* g_AnimatorDouble = nullptr;

    // Passed to RegisterImageContents as the function that declares the image's classes; the two
    // globals it fills are what the rest of the tests create objects and look up methods from.
    void DeclareControlTestClasses(managed::Image* image)
    {
        using namespace managed;
        auto listener = DeclareClass<ControlsListener>(image, "UIControlsTests", "Listener");
        listener.Field("m_Index", &ControlsListener::m_Index);
        // The delegates find these methods by name and argument count (HearBool with 1, HearClick
        // with 0), so a rename or a changed signature here has to be carried over to
        // ListenToToggle and ListenToButton.
        listener.InstanceMethod<&HearBool>("HearBool");
        listener.InstanceMethod<&HearClick>("HearClick");
        g_Listener = listener.Get();
        auto animator = DeclareClass<AnimatorDouble>(image, "UIControlsTests", "AnimatorDouble", ClassOf<ve::MonoBehaviour>());
        animator.Field("m_Bound", &AnimatorDouble::m_Bound, kFieldPrivate | kFieldNotSerialized);
        g_AnimatorDouble = animator.Get();
    }

    ControlsListener* NewListener(const std::string& name, std::function<void()> then)
    {
        auto* listener = static_cast<ControlsListener*>(managed::ObjectNew(g_Listener));
        // The index is the size before the entry is added: the first listener of a test gets 0 and
        // its entry lands at position 0. Swapping this line with the push would make each listener
        // point one past its own entry.
        listener->m_Index = int32_t(g_Listeners.size());
        g_Listeners.push_back(ListenerInfo{name, std::move(then)});
        return listener;
    }
    void ListenToToggle(ui::Toggle* toggle, const std::string& name)
    {
        // A toggle's event passes its new value, so the delegate's class is the generic
        // one-argument action inflated with bool, unlike the button's event, which takes the plain
        // action without arguments.
        managed::Class* boolean = managed::ClassOf<bool>();
        ve::Events::VeltoEvent1_AddListener(toggle->onValueChanged,
                                            managed::DelegateNew(managed::ClassInflate(ve::Events::VeltoAction1Definition(), &boolean, 1),
                                                                 NewListener(name, nullptr), managed::ClassGetMethodFromName(g_Listener, "HearBool", 1)));
    }
    void ListenToButton(ui::Button* button, const std::string& name, std::function<void()> then = nullptr)
    {
        ve::Events::VeltoEvent_AddListener(button->m_OnClick, managed::DelegateNew(ve::Events::VeltoActionClass(), NewListener(name, std::move(then)),
                                                                                   managed::ClassGetMethodFromName(g_Listener, "HearClick", 0)));
    }

    // The animator double behind the service record.
    ve::Behaviour* FindAnimatorDouble(ve::GameObject* go)
    {
        // The search is by the double's class, so while this function is installed an engine
        // Animator on the same object is not what the control gets.
        return static_cast<ve::Behaviour*>(ve::GameObject_GetComponent(go, managed::ClassGetSystemType(g_AnimatorDouble)));
    }
    // The cast is unchecked: it relies on the control passing back the behaviour that
    // FindAnimatorDouble returned.
    bool DoubleHasBoundPlayables(ve::Behaviour* animator) { return static_cast<AnimatorDouble*>(animator)->m_Bound; }
    // Trigger calls go into the same list as the listeners' lines, which lets a test check the
    // order between an event and a transition, for example that "button clicked" comes before "set
    // Pressed".
    void DoubleReset(ve::Behaviour*, managed::String* name) { g_Heard.push_back("reset " + TextOf(name)); }
    void DoubleSet(ve::Behaviour*, managed::String* name) { g_Heard.push_back("set " + TextOf(name)); }

    // The frame times the controls read, and the profiler markers they record.
    // The player's own animator members, as its start-up installed them.
    UIToolkitServices g_PlayerUIServices;
    // Doubles of the Animator's trigger calls: what they were given ("engine reset <trigger>",
    // "engine set <trigger>"), and what the bound-playables query answers.
    bool g_EngineBound = true;
    // The three engine doubles stand one level lower than the service doubles above: they replace
    // internal calls, so a line starting with "engine" proves that the call went through the
    // player's services and the managed Animator.
    bool EngineBoundDouble(managed::Object*) { return g_EngineBound; }
    void EngineResetDouble(managed::Object*, managed::String* name) { g_Heard.push_back("engine reset " + TextOf(name)); }
    void EngineSetDouble(managed::Object*, managed::String* name) { g_Heard.push_back("engine set " + TextOf(name)); }

    // The frame counts in the tests follow from this step: two frames give 0.08 s, short of a 0.1
    // s fade, and three give 0.12 s, past its end. The scaled time is separate so that a test can
    // stop it alone.
    float g_UnscaledDelta = 0.04f;
    float g_Delta = 0.04f;
    float UnscaledDelta() { return g_UnscaledDelta; }
    float Delta() { return g_Delta; }
    std::vector<managed::Object*> g_Markers;
    // The marker's name is dropped and its object kept, which is enough to tell how many markers
    // were recorded and for which control.
    void RecordMarker(managed::String*, managed::Object* object) { g_Markers.push_back(object); }
    // These four hold the engine's own functions between SetUp, which looks them up, and TearDown,
    // which registers them again.
    const void* g_EngineUnscaledDelta = nullptr;
    const void* g_EngineDelta = nullptr;
    const void* g_EngineMarker = nullptr;
    const void* g_ControlsEngineIgnoreParentGroups = nullptr;
    std::vector<managed::Object*> g_ControlsGroupsIgnoringParents;
    // Answers 1 for the groups a test has listed and 0 for the others, whatever the engine's own
    // flag of the group says.
    int32_t ControlsIgnoresParentGroups(managed::Object* group)
    {
        for (managed::Object* ignoring : g_ControlsGroupsIgnoringParents)
            if (ignoring == group)
                return 1;
        return 0;
    }

    // The tolerance absorbs float rounding in blending and is far below the steps of 0.1 between
    // the state colours, so two states cannot be taken for each other.
    bool Near(ve::Color a, ve::Color b) { return std::fabs(a.r - b.r) < 1e-4f && std::fabs(a.g - b.g) < 1e-4f && std::fabs(a.b - b.b) < 1e-4f && std::fabs(a.a - b.a) < 1e-4f; }
    std::string Describe(ve::Color c)
    {
        return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " + std::to_string(c.a) + ")";
    }

    // Four distinct state colours, shown without a fade.
    ui::ColorBlock DistinctColors(float fade = 0.0f)
    {
        // Starting from the default block leaves the colour multiplier at its default. The tests
        // compare the shown colour with the plain state colours, so they depend on that value not
        // scaling them.
        ui::ColorBlock block = ui::ColorBlock_get_defaultColorBlock();
        block.m_NormalColor = ve::Color{0.1f, 0.1f, 0.1f, 1.0f};
        block.m_HighlightedColor = ve::Color{0.2f, 0.2f, 0.2f, 1.0f};
        block.m_PressedColor = ve::Color{0.3f, 0.3f, 0.3f, 1.0f};
        // The disabled colour also differs in alpha, so a transition that left alpha untouched
        // would fail the comparison.
        block.m_DisabledColor = ve::Color{0.4f, 0.4f, 0.4f, 0.5f};
        block.m_FadeDuration = fade;
        return block;
    }
    ve::Color StateColor(const ui::ColorBlock& block, SelectionState state)
    {
        // Disabled has no case of its own; it is reached through the default branch.
        switch (state)
        {
        case SelectionState::Normal: return block.m_NormalColor;
        case SelectionState::Highlighted: return block.m_HighlightedColor;
        case SelectionState::Pressed: return block.m_PressedColor;
        default: return block.m_DisabledColor;
        }
    }

    // The fixture of all tests here. Per test it puts doubles for four engine calls and for the
    // toolkit's animator services in place, then makes a canvas and an event system; TearDown
    // undoes this, so that neither test order nor repetition matters. ToggleTest builds on it.
    struct ControlsTest : UIGraphicTest
    {
        static void SetUpTestSuite()
        {
            // A static function of the same name hides the base's, so the base's set-up has to be
            // called by hand.
            UIGraphicTest::SetUpTestSuite();
            // Captured before SetUp has put any double in place. The function runs again for
            // ToggleTest's suite, where the record is still the player's because each TearDown has
            // installed it again.
            g_PlayerUIServices = GetUIToolkitServices();
            // The suite set-up runs more than once in a process, for ControlsTest and for
            // ToggleTest, while the classes have to be declared once.
            if (g_Listener == nullptr)
                managed::RegisterImageContents("UIControlsTests.dll", &DeclareControlTestClasses);
        }
        void SetUp() override
        {
            UIGraphicTest::SetUp();
            ASSERT_NE(nullptr, g_Listener);
            g_Heard.clear();
            g_Markers.clear();
            g_ControlsGroupsIgnoringParents.clear();
            g_UnscaledDelta = 0.04f;
            g_Delta = 0.04f;
            // The lookups must come before the registrations below under the same names. The other
            // way round, the double itself would be saved as the engine's function and TearDown
            // would put it back.
            g_EngineUnscaledDelta = managed::LookupInternalCall("VeltoEngine.Time::get_unscaledDeltaTime");
            g_EngineDelta = managed::LookupInternalCall("VeltoEngine.Time::get_deltaTime");
            g_EngineMarker = managed::LookupInternalCall("VeltoEngine.UISystemProfilerApi::AddMarker");
            g_ControlsEngineIgnoreParentGroups = managed::LookupInternalCall("VeltoEngine.CanvasGroup::get_ignoreParentGroups");
            managed::AddInternalCall("VeltoEngine.Time::get_unscaledDeltaTime", reinterpret_cast<const void*>(&UnscaledDelta));
            managed::AddInternalCall("VeltoEngine.Time::get_deltaTime", reinterpret_cast<const void*>(&Delta));
            managed::AddInternalCall("VeltoEngine.UISystemProfilerApi::AddMarker", reinterpret_cast<const void*>(&RecordMarker));
            managed::AddInternalCall("VeltoEngine.CanvasGroup::get_ignoreParentGroups", reinterpret_cast<const void*>(&ControlsIgnoresParentGroups));
            // The current record is copied and four members are replaced, so the services that
            // have nothing to do with animators stay as the player installed them.
            UIToolkitServices services = GetUIToolkitServices();
            services.findAnimator = &FindAnimatorDouble;
            services.animatorHasBoundPlayables = &DoubleHasBoundPlayables;
            services.resetAnimatorTrigger = &DoubleReset;
            services.setAnimatorTrigger = &DoubleSet;
            InstallUIToolkitServices(services);

            // The scene is made after the doubles are in place, so the controls meet them from
            // their first enabling on.
            canvas = MakeCanvas(0);
            ve::GameObject* systemObject = ve::GameObject_New(managed::StringNew("EventSystem"));
            m_Made.push_back(systemObject);
            eventSystem = Add<ui::EventSystem>(systemObject, managed::ClassOf<ui::EventSystem>());
            // Selectable_Select is given no event system, while the tests read the selection from
            // this one. If another were current, the checks would look at a selection the controls
            // do not change.
            ASSERT_EQ(eventSystem, ui::EventSystem_get_current());
        }
        void TearDown() override
        {
            // The submit test sets the scale to 0; the engine keeps it across tests in the
            // process, so it is put back here for all of them.
            ve::Time_set_timeScale(1.0f);
            UIGraphicTest::TearDown();
            // The player's own services again: the next test, and the next repetition's capture of
            // them, find what the player's start installed.
            InstallUIToolkitServices(g_PlayerUIServices);
            managed::AddInternalCall("VeltoEngine.Time::get_unscaledDeltaTime", g_EngineUnscaledDelta);
            managed::AddInternalCall("VeltoEngine.Time::get_deltaTime", g_EngineDelta);
            managed::AddInternalCall("VeltoEngine.UISystemProfilerApi::AddMarker", g_EngineMarker);
            managed::AddInternalCall("VeltoEngine.CanvasGroup::get_ignoreParentGroups", g_ControlsEngineIgnoreParentGroups);
            // Destroyed in reverse, so a sprite goes before the texture it was made from. The
            // check skips assets that a test has destroyed itself.
            for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
                if (ve::Object_op_Implicit(*it))
                    ve::Object_DestroyImmediate(*it);
            m_Assets.clear();
            // Cleared after the base's TearDown, so a listener called while the scene is being
            // taken down would still find its entry.
            g_Listeners.clear();
        }

        // A control of the class on a 40 x 40 object under the parent (the canvas by default) at the
        // position, over a plain graphic that becomes its target graphic.
        template <class T = ui::Selectable>
        T* MakeControl(const char* name, ve::Vector2 position = {0, 0}, managed::Class* klass = ui::SelectableClass(), ve::GameObject* parent = nullptr)
        {
            // Without a parent the control hangs directly under the canvas, so the positions the
            // navigation tests give are all relative to the same point.
            ve::GameObject* go = MakeUI(name, parent != nullptr ? parent : canvas, {40, 40});
            ve::RectTransform_set_anchoredPosition(RectOf(go), position);
            (void)Add<ui::Graphic>(go, PlainGraphicClass());
            // The control is added after the graphic because its Awake takes the graphic it finds
            // on the object as target. In the other order the target would be missing and Shown
            // would have nothing to read.
            return Add<T>(go, klass);
        }
        static ve::GameObject* GO(ve::Component* component) { return ve::Component_get_gameObject(component); }
        // Reads the renderer's colour, which is where the tint transition writes; the graphic's
        // own colour does not show it. The control needs a target graphic, which MakeControl
        // provides.
        static ve::Color Shown(ui::Selectable* control)
        {
            return ve::CanvasRenderer_GetColor(ui::Graphic_get_canvasRenderer(control->m_TargetGraphic));
        }
        // A tween held by the graphic's colour runner is taken as a running fade.
        static bool Fading(ui::Graphic* graphic) { return graphic->m_ColorTweenRunner->m_Tween != nullptr; }

        // Without arguments this is a left-button record with no pressed object, as a pointer
        // entering gives. Presses, releases and clicks pass the control's own object.
        ui::PointerEventData* Pointer(ve::GameObject* press = nullptr, ui::InputButton button = ui::InputButton::Left)
        {
            ui::PointerEventData* data = ui::PointerEventData_New(eventSystem);
            data->button = button;
            ui::PointerEventData_set_pointerPress(data, press);
            return data;
        }
        // The result is ignored on purpose: several tests send events that a control is expected
        // to refuse, and they check the effect instead.
        void Send(ve::Component* target, EventTriggerType kind, ui::BaseEventData* data)
        {
            (void)ui::ExecuteEvents_Execute(GO(target), data, kind);
        }
        // The move goes to whatever is selected at the time, as navigation input would, so a test
        // selects a control first. After a successful move the next one starts from the new
        // selection.
        void Move(ui::MoveDirection direction)
        {
            ui::AxisEventData* data = ui::AxisEventData_New(eventSystem);
            data->moveDir = direction;
            ve::GameObject* selected = ui::EventSystem_get_currentSelectedGameObject(eventSystem);
            (void)ui::ExecuteEvents_Execute(selected, data, EventTriggerType::Move);
        }
        ve::GameObject* Selected() { return ui::EventSystem_get_currentSelectedGameObject(eventSystem); }
        // One tick of the display link runs one player frame. How far fades and coroutines advance
        // in it is set by the frame-time doubles, not by the clock.
        static void Fire() { Player()->Controller().DisplayLink()->Fire(); }

        ve::Sprite* NewSprite()
        {
            ve::Texture2D* texture = ve::Texture2D_New(2, 2);
            // The texture is listed before its sprite; TearDown relies on this order when it walks
            // the list backwards.
            m_Assets.push_back(texture);
            ve::Sprite* sprite = ve::Sprite_Create(texture, ve::Rect{0, 0, 2, 2}, ve::Vector2{0.5f, 0.5f}, 100.0f);
            m_Assets.push_back(sprite);
            return sprite;
        }

        ve::GameObject* canvas = nullptr;
        ui::EventSystem* eventSystem = nullptr;
        std::vector<ve::Object*> m_Assets;
    };
}

// ---- The selectable's states ----

TEST_F(ControlsTest, PointerInsidePointerDownSelectionAndInteractabilityGiveTheShownState)
{
    // The recorded state follows from the three flags alone: inside and down together give
    // Pressed, any one of the three without that pair gives Highlighted, none gives Normal.
    // Interactability changes just the shown state, so the row with inside, down and not
    // interactable records Pressed and shows Disabled.
    struct Row
    {
        bool inside, down, selected, interactable;
        SelectionState current;  // what the control records
        SelectionState shown;    // what it shows
    };
    const Row rows[] = {
        {false, false, false, true, SelectionState::Normal, SelectionState::Normal},
        {true, false, false, true, SelectionState::Highlighted, SelectionState::Highlighted},
        {false, true, false, true, SelectionState::Highlighted, SelectionState::Highlighted},  // pressed here, pointer moved off
        {true, true, false, true, SelectionState::Pressed, SelectionState::Pressed},
        {false, false, true, true, SelectionState::Highlighted, SelectionState::Highlighted},
        {true, true, true, true, SelectionState::Pressed, SelectionState::Pressed},
        {false, false, false, false, SelectionState::Normal, SelectionState::Disabled},
        {true, true, false, false, SelectionState::Pressed, SelectionState::Disabled},
        {true, false, true, false, SelectionState::Highlighted, SelectionState::Disabled},
    };
    ui::Selectable* control = MakeControl("Control");
    // With a fade of zero the colour of a state is on the renderer at once, so the rows need no
    // frames in between.
    const ui::ColorBlock block = DistinctColors();
    ui::Selectable_set_colors(control, block);
    ui::Navigation navigation = ui::Navigation_get_defaultNavigation();
    navigation.m_Mode = ui::NavigationMode::None;  // a press does not select
    ui::Selectable_set_navigation(control, navigation);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string("inside ") + (row.inside ? "1" : "0") + " down " + (row.down ? "1" : "0") + " selected " +
                     (row.selected ? "1" : "0") + " interactable " + (row.interactable ? "1" : "0"));
        // Disabling clears the three flags.
        ve::Behaviour_set_enabled(control, false);
        // The previous row may have left the control non-interactable. Setting this while the
        // component is disabled means that enabling it shows Normal, which the assertion below
        // confirms as each row's starting point.
        ui::Selectable_set_interactable(control, true);
        ve::Behaviour_set_enabled(control, true);
        ASSERT_TRUE(Near(block.m_NormalColor, Shown(control)));
        if (row.selected)
            ui::EventSystem_SetSelectedGameObject(eventSystem, GO(control));
        if (row.inside)
            Send(control, EventTriggerType::PointerEnter, Pointer());
        if (row.down)
            Send(control, EventTriggerType::PointerDown, Pointer(GO(control)));
        // This comes last because the control must still take the events above. It also drops the
        // selection, so in the last row the recorded Highlighted comes from the pointer inside.
        if (!row.interactable)
            ui::Selectable_set_interactable(control, false);
        EXPECT_EQ(row.current, ui::Selectable_get_currentSelectionState(control));
        EXPECT_TRUE(Near(StateColor(block, row.shown), Shown(control))) << Describe(Shown(control));
        // The event system's selection outlives the control's flags; left in place, it would keep
        // a later row from selecting the control afresh.
        ui::EventSystem_SetSelectedGameObject(eventSystem, nullptr);
    }
}

TEST_F(ControlsTest, AControlDisabledWhilePressedShowsThePlainLookAtOnceAndComesBackNormalWithoutAFade)
{
    ui::Selectable* tinted = MakeControl("Tinted");
    // A fade of 10 s cannot finish within this test: one frame of 0.04 s covers 0.4% of it. A
    // colour that arrives at once therefore did not come from a fade.
    ui::Selectable_set_colors(tinted, DistinctColors(10.0f));
    // A sprite swap on an image target.
    ve::GameObject* swapped = MakeUI("Swapped", canvas, {40, 40});
    auto* image = Add<ui::ImageGraphic>(swapped, ui::ImageClass());
    // Added after the image, so that Awake finds the image and the sprite swap has something to
    // act on.
    auto* swapping = Add<ui::Selectable>(swapped, ui::SelectableClass());
    ASSERT_EQ(static_cast<ui::Graphic*>(image), swapping->m_TargetGraphic) << "Awake takes the object's graphic";
    ASSERT_EQ(image, ui::Selectable_get_image(swapping));
    ui::Selectable_set_transition(swapping, ui::SelectableTransition::SpriteSwap);
    // Three different sprites, so that the check below can tell the pressed one from the other
    // two.
    ui::SpriteState sprites{NewSprite(), NewSprite(), NewSprite()};
    ui::Selectable_set_spriteState(swapping, sprites);

    for (ui::Selectable* control : {tinted, swapping})
    {
        Send(control, EventTriggerType::PointerEnter, Pointer());
        Send(control, EventTriggerType::PointerDown, Pointer(GO(control)));
        ASSERT_EQ(SelectionState::Pressed, ui::Selectable_get_currentSelectionState(control));
    }
    ASSERT_TRUE(Fading(tinted->m_TargetGraphic)) << "the fade to pressed runs";
    EXPECT_EQ(sprites.m_PressedSprite, image->m_OverrideSprite);

    for (ui::Selectable* control : {tinted, swapping})
        ve::Behaviour_set_enabled(control, false);
    EXPECT_TRUE(Near(ve::Color{1, 1, 1, 1}, Shown(tinted))) << "pure white, neither the normal colour nor multiplied: " << Describe(Shown(tinted));
    // The frame matters: a tween that was still running would write its next colour over the white
    // now, and the second check would see it.
    Fire();
    EXPECT_TRUE(Near(ve::Color{1, 1, 1, 1}, Shown(tinted))) << "the fade to pressed stopped: " << Describe(Shown(tinted));
    EXPECT_EQ(nullptr, image->m_OverrideSprite);
    EXPECT_FALSE(tinted->isPointerInside || tinted->isPointerDown || tinted->hasSelection);

    for (ui::Selectable* control : {tinted, swapping})
        ve::Behaviour_set_enabled(control, true);
    EXPECT_EQ(SelectionState::Normal, ui::Selectable_get_currentSelectionState(tinted));
    EXPECT_TRUE(Near(DistinctColors().m_NormalColor, Shown(tinted))) << "enabling shows the state without a fade of 10 s: " << Describe(Shown(tinted));
    EXPECT_EQ(nullptr, image->m_OverrideSprite) << "the normal state shows the image's own sprite";
}

TEST_F(ControlsTest, TurningInteractableOffOnTheSelectedControlClearsTheSelectionAndFadesToDisabled)
{
    ui::Selectable* control = MakeControl("Control");
    // The fade lasts 0.1 s, so at 0.04 s a frame it is visibly under way right after the change
    // and finished after three frames.
    const ui::ColorBlock block = DistinctColors(0.1f);
    ui::Selectable_set_colors(control, block);
    // The control is both hovered and selected, so that after the selection is lost one flag is
    // left to give a state when it becomes interactable again.
    Send(control, EventTriggerType::PointerEnter, Pointer());
    ui::Selectable_Select(control);
    ASSERT_EQ(GO(control), Selected());
    ASSERT_TRUE(control->hasSelection);

    ui::Selectable_set_interactable(control, false);
    EXPECT_EQ(nullptr, Selected());
    EXPECT_FALSE(control->hasSelection) << "the deselect reached the control";
    EXPECT_TRUE(Fading(control->m_TargetGraphic));
    EXPECT_FALSE(Near(block.m_DisabledColor, Shown(control))) << "not at once";
    for (int frame = 0; frame < 3; ++frame)
        Fire();
    EXPECT_TRUE(Near(block.m_DisabledColor, Shown(control))) << Describe(Shown(control));

    // On again: the flags give the state (the pointer is still inside).
    ui::Selectable_set_interactable(control, true);
    // The selection does not come back with interactability; Highlighted rests on the pointer flag
    // alone.
    EXPECT_EQ(SelectionState::Highlighted, ui::Selectable_get_currentSelectionState(control));
    // The same colour block again runs no transition; a different one runs it with a fade.
    for (int frame = 0; frame < 3; ++frame)
        Fire();
    // A colour that belongs to no state, painted directly on the renderer: it survives exactly as
    // long as no transition runs. The three frames before let the fade back to highlighted end,
    // since it would otherwise paint over the mark.
    const ve::Color marked{0.9f, 0.8f, 0.7f, 1.0f};
    ve::CanvasRenderer_SetColor(ui::Graphic_get_canvasRenderer(control->m_TargetGraphic), marked);
    ui::Selectable_set_colors(control, block);
    EXPECT_TRUE(Near(marked, Shown(control))) << Describe(Shown(control));
    ui::ColorBlock other = block;
    other.m_HighlightedColor = ve::Color{0, 1, 0, 1};
    ui::Selectable_set_colors(control, other);
    // Setting a different block already takes the first step of the fade, so the mark is gone
    // before any frame, while the new highlighted colour is still to be reached.
    EXPECT_FALSE(Near(marked, Shown(control)));
    EXPECT_FALSE(Near(other.m_HighlightedColor, Shown(control))) << "a fade";
    for (int frame = 0; frame < 3; ++frame)
        Fire();
    EXPECT_TRUE(Near(other.m_HighlightedColor, Shown(control))) << Describe(Shown(control));
}

TEST_F(ControlsTest, ANonInteractableCanvasGroupTwoLevelsUpDisablesUnlessAGroupBetweenIgnoresItsParents)
{
    ve::GameObject* top = MakeUI("Top", canvas, {200, 200}, false);
    ve::GameObject* middle = MakeUI("Middle", top, {200, 200}, false);
    ui::Selectable* control = MakeControl("Control", {0, 0}, ui::SelectableClass(), middle);
    const ui::ColorBlock block = DistinctColors();
    ui::Selectable_set_colors(control, block);
    auto* topGroup = Add<ve::CanvasGroup>(top, managed::ClassOf<ve::CanvasGroup>());
    // The control is two levels below this group, so the result depends on the walk up through the
    // parents and not on a group of its own.
    ve::CanvasGroup_set_interactable(topGroup, false);  // announced to the subtree
    EXPECT_FALSE(ui::Selectable_IsInteractable(control));
    EXPECT_TRUE(ui::Selectable_get_interactable(control)) << "its own flag stays";
    EXPECT_TRUE(Near(block.m_DisabledColor, Shown(control))) << Describe(Shown(control));

    auto* middleGroup = Add<ve::CanvasGroup>(middle, managed::ClassOf<ve::CanvasGroup>());
    g_ControlsGroupsIgnoringParents.push_back(middleGroup);
    // Listing the group above changes nothing the engine knows of and so tells no control.
    // Switching the flag off and on again makes real changes that are announced, and the group
    // ends up interactable, so that only its parent could still disable the control.
    ve::CanvasGroup_set_interactable(middleGroup, false);
    ve::CanvasGroup_set_interactable(middleGroup, true);
    EXPECT_TRUE(ui::Selectable_IsInteractable(control)) << "the walk ends at the group that ignores its parents";
    EXPECT_TRUE(Near(block.m_NormalColor, Shown(control))) << Describe(Shown(control));
}

TEST_F(ControlsTest, PressDragOffAndHoldShowsHighlightedAndAReleaseOutsideEndsByNavigationMode)
{
    struct Case
    {
        ui::NavigationMode mode;
        SelectionState afterRelease;
    };
    // A press selects a control that navigation reaches, so it stays highlighted after the release.
    const Case cases[] = {{ui::NavigationMode::Automatic, SelectionState::Highlighted}, {ui::NavigationMode::None, SelectionState::Normal}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.mode));
        // A fresh control per case, so no flag is carried over from the case before.
        ui::Selectable* control = MakeControl("Control");
        ui::Navigation navigation = ui::Navigation_get_defaultNavigation();
        navigation.m_Mode = c.mode;
        ui::Selectable_set_navigation(control, navigation);
        Send(control, EventTriggerType::PointerEnter, Pointer());
        Send(control, EventTriggerType::PointerDown, Pointer(GO(control)));
        // For Automatic the press has to select the control and for None it must not; this is what
        // makes the two cases differ after the release.
        EXPECT_EQ(c.mode != ui::NavigationMode::None, ui::Same(GO(control), Selected()));
        Send(control, EventTriggerType::PointerExit, Pointer(GO(control)));
        EXPECT_EQ(SelectionState::Highlighted, ui::Selectable_get_currentSelectionState(control)) << "pressed here, the pointer moved off";
        Send(control, EventTriggerType::PointerUp, Pointer(GO(control)));
        // After the release the pointer is neither inside nor down, so the selection alone
        // decides: it is set for Automatic, giving Highlighted, and missing for None, giving
        // Normal.
        EXPECT_EQ(c.afterRelease, ui::Selectable_get_currentSelectionState(control));
        ui::EventSystem_SetSelectedGameObject(eventSystem, nullptr);
        // The other buttons change no flag.
        Send(control, EventTriggerType::PointerDown, Pointer(GO(control), ui::InputButton::Right));
        EXPECT_FALSE(control->isPointerDown);
    }
}

TEST_F(ControlsTest, AColourMultiplierOfTwoDoublesEveryChannelAlphaIncluded)
{
    ui::Selectable* control = MakeControl("Control");
    ui::ColorBlock block = DistinctColors();
    // The values stay below 1 when doubled (the largest, 0.375, becomes 0.75), so clamping cannot
    // hide a wrong factor. They differ between the colour channels, which would expose a mix-up.
    block.m_NormalColor = ve::Color{0.25f, 0.125f, 0.375f, 0.25f};
    block.m_ColorMultiplier = 2.0f;
    ui::Selectable_set_colors(control, block);
    EXPECT_TRUE(Near(ve::Color{0.5f, 0.25f, 0.75f, 0.5f}, Shown(control))) << Describe(Shown(control));
}

TEST_F(ControlsTest, TheAnimationTransitionResetsTheFourTriggersThenSetsTheStatesOnlyWithBoundPlayables)
{
    ui::Selectable* control = MakeControl("Control");
    auto* animator = Add<AnimatorDouble>(GO(control), g_AnimatorDouble);
    animator->m_Bound = true;
    EXPECT_EQ(static_cast<ve::Behaviour*>(animator), ui::Selectable_get_animator(control));
    ui::Selectable_set_transition(control, ui::SelectableTransition::Animation);
    // Drops whatever adding the animator and changing the transition sent, so the comparison holds
    // the triggers of the selection alone.
    g_Heard.clear();
    ui::Selectable_Select(control);
    // All four triggers are reset before the new one is set, so a trigger left over from an
    // earlier state cannot fire next to it. The comparison is exact, so the order of the resets is
    // checked as well.
    const std::vector<std::string> highlighted = {"reset Normal", "reset Pressed", "reset Highlighted", "reset Disabled", "set Highlighted"};
    EXPECT_EQ(highlighted, g_Heard);

    // Disabled while pressed: the normal trigger at once.
    Send(control, EventTriggerType::PointerEnter, Pointer());
    Send(control, EventTriggerType::PointerDown, Pointer(GO(control)));
    // A transition ends with its set call, so the last line heard names the state most recently
    // shown.
    EXPECT_EQ("set Pressed", g_Heard.back());
    g_Heard.clear();
    ve::Behaviour_set_enabled(control, false);
    const std::vector<std::string> normal = {"reset Normal", "reset Pressed", "reset Highlighted", "reset Disabled", "set Normal"};
    EXPECT_EQ(normal, g_Heard);
    ve::Behaviour_set_enabled(control, true);

    // Without bound playables, or with the animator disabled, nothing is touched.
    animator->m_Bound = false;
    g_Heard.clear();
    ui::Selectable_Select(control);
    animator->m_Bound = true;
    ve::Behaviour_set_enabled(animator, false);
    // With the double bound again, the disabled animator is the one thing that can keep the change
    // to Disabled from sending its triggers.
    ui::Selectable_set_interactable(control, false);
    EXPECT_TRUE(g_Heard.empty()) << g_Heard.front();

    // Without the animator module the control finds no animator.
    ResetUIToolkitServices();
    // The double is still on the object; the missing service alone makes the control find nothing.
    // TearDown installs the player's record again.
    EXPECT_EQ(nullptr, ui::Selectable_get_animator(control));
}

// ---- Navigation ----


// The player's own members: the transition finds the engine's Animator on the control's object and
// drives it through the managed Animator, whose calls reach the engine by name. The Animator has no
// controller, so the engine answers that nothing is bound and no trigger is touched.
TEST_F(ControlsTest, ThePlayersAnimatorMembersDriveTheEnginesAnimator)
{
    // Takes back the four service doubles that SetUp installed, so the control reaches an Animator
    // the way it does in the player.
    InstallUIToolkitServices(g_PlayerUIServices);
    ui::Selectable* control = MakeControl("Animated");
    ui::Selectable_set_transition(control, ui::SelectableTransition::Animation);
    EXPECT_EQ(nullptr, ui::Selectable_get_animator(control)) << "no Animator on the object";
    auto* animator = Add<ve::Animator>(GO(control), managed::ClassOf<ve::Animator>());
    ASSERT_NE(nullptr, animator);
    EXPECT_EQ(static_cast<ve::Behaviour*>(animator), ui::Selectable_get_animator(control));

    // The fixture does not save these three calls, so the test keeps them itself and registers
    // them again at its end.
    const void* engineReset = managed::LookupInternalCall("VeltoEngine.Animator::ResetTriggerString");
    const void* engineSet = managed::LookupInternalCall("VeltoEngine.Animator::SetTriggerString");
    const void* engineBound = managed::LookupInternalCall("VeltoEngine.Animator::get_hasBoundPlayables");
    ASSERT_NE(nullptr, engineBound) << "the player registers the Animator's calls";
    // From here to the restoring calls at the end the checks must not be fatal: an ASSERT would
    // return early and leave the doubles registered for later tests.
    managed::AddInternalCall("VeltoEngine.Animator::ResetTriggerString", reinterpret_cast<const void*>(&EngineResetDouble));
    managed::AddInternalCall("VeltoEngine.Animator::SetTriggerString", reinterpret_cast<const void*>(&EngineSetDouble));
    g_Heard.clear();
    ui::Selectable_Select(control);
    // The trigger calls are already doubled while the bound query is still the engine's, so an
    // empty list shows that its answer stopped the transition before any trigger.
    EXPECT_TRUE(g_Heard.empty()) << g_Heard.front();

    // Now the query answers true, and the next state change goes through to the trigger calls.
    managed::AddInternalCall("VeltoEngine.Animator::get_hasBoundPlayables", reinterpret_cast<const void*>(&EngineBoundDouble));
    ui::Selectable_set_interactable(control, false);
    const std::vector<std::string> disabled = {"engine reset Normal", "engine reset Pressed", "engine reset Highlighted", "engine reset Disabled",
                                               "engine set Disabled"};
    EXPECT_EQ(disabled, g_Heard);
    managed::AddInternalCall("VeltoEngine.Animator::ResetTriggerString", engineReset);
    managed::AddInternalCall("VeltoEngine.Animator::SetTriggerString", engineSet);
    managed::AddInternalCall("VeltoEngine.Animator::get_hasBoundPlayables", engineBound);
}
TEST_F(ControlsTest, ExplicitNavigationKeepsTheSelectionOnANullNeighbourAndVerticalIgnoresLeftAndRight)
{
    ui::Selectable* control = MakeControl("Control");
    ui::Selectable* left = MakeControl("Left", {-100, 0});
    ui::Selectable* right = MakeControl("Right", {100, 0});
    ui::Selectable* above = MakeControl("Above", {0, 100});
    ui::Navigation navigation = ui::Navigation_get_defaultNavigation();
    navigation.m_Mode = ui::NavigationMode::Explicit;
    // Only the right neighbour is set. A control does lie to the left, so a move left that changed
    // the selection would reveal a search.
    navigation.m_SelectOnRight = right;
    ui::Selectable_set_navigation(control, navigation);
    ui::Selectable_Select(control);
    Move(ui::MoveDirection::Left);
    EXPECT_EQ(GO(control), Selected()) << "no search in explicit mode";
    Move(ui::MoveDirection::Right);
    EXPECT_EQ(GO(right), Selected());

    navigation = ui::Navigation_get_defaultNavigation();
    navigation.m_Mode = ui::NavigationMode::Vertical;
    ui::Selectable_set_navigation(control, navigation);
    // The move to the right took the selection away, and Move acts on the selected control, so it
    // has to be selected again.
    ui::Selectable_Select(control);
    for (ui::MoveDirection direction : {ui::MoveDirection::Left, ui::MoveDirection::Right, ui::MoveDirection::None})
    {
        Move(direction);
        EXPECT_EQ(GO(control), Selected()) << int(direction);
    }
    // The search starts at the left edge, x = 80. Control is 80 away and scores 1/80 = 0.0125,
    // Left is 180 away and scores 1/180 = 0.0056, and Above, at (-80, 100) from the edge, scores
    // 80/16400 = 0.0049.
    EXPECT_EQ(control, ui::Selectable_FindSelectableOnLeft(right)) << "an automatic neighbour searches: the nearer one";
    EXPECT_EQ(nullptr, ui::Selectable_FindSelectableOnLeft(control)) << "vertical only, though " << TextOf(ve::Object_get_name(GO(left))) << " lies left";
    Move(ui::MoveDirection::Up);
    EXPECT_EQ(GO(above), Selected());
}

TEST_F(ControlsTest, TheSearchScoresTheCosineOverTheDistance)
{
    // The control's right edge is at x = 20; each case puts two candidates at distance d = 100 (or
    // 2d) from it.
    struct Case
    {
        const char* name;
        ve::Vector2 first, second;
        int winner;  // 0 first, 1 second
    };
    const float d = 100.0f;
    // The same offset in x and y at which the candidate is exactly d from the edge point: 70.7
    // each way gives a length of 100.
    const float c45 = d * std::sqrt(0.5f);
    // Scores by case: 1/100 = 0.01 against 0.5/100 = 0.005; 1/200 = 0.005 against 0.707/100 =
    // 0.0071; and in the last the first candidate's cosine is 0, which is not taken even though it
    // is much nearer than the other at 300.
    const Case cases[] = {
        {"straight ahead beats 60 degrees at the same distance", {20 + d, 0}, {20 + d * 0.5f, d * std::sqrt(0.75f)}, 0},
        {"45 degrees at d beats straight ahead at 2d", {20 + 2 * d, 0}, {20 + c45, c45}, 1},
        {"a candidate level with the edge point is never chosen", {20, 60}, {20 + 3 * d, 0}, 1},
    };
    ui::Selectable* control = MakeControl("Control");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ui::Selectable* first = MakeControl("First", c.first);
        ui::Selectable* second = MakeControl("Second", c.second);
        EXPECT_EQ(c.winner == 0 ? first : second, ui::Selectable_FindSelectableOnRight(control));
        // Both candidates go before the next case, where they would otherwise still be enabled and
        // compete.
        ve::Object_DestroyImmediate(GO(first));
        ve::Object_DestroyImmediate(GO(second));
    }
}

TEST_F(ControlsTest, AControlTurnedNinetyDegreesSearchesAlongItsOwnLeft)
{
    ui::Selectable* control = MakeControl("Control");
    // A quarter turn about z maps the control's own left, (-1, 0), to (0, -1), so its left now
    // points down the screen.
    ve::Transform_set_localRotation(ve::Component_get_transform(control), ve::Quaternion_Euler(0, 0, 90));
    ui::Selectable* worldLeft = MakeControl("WorldLeft", {-100, 0});
    ui::Selectable* below = MakeControl("Below", {0, -100});
    EXPECT_EQ(below, ui::Selectable_FindSelectableOnLeft(control));
    // The middle of the turned edge is (0, -20). From there WorldLeft lies at (-100, 20), which is
    // slightly against the search direction, so it does not count as a candidate.
    EXPECT_NE(worldLeft, ui::Selectable_FindSelectableOnLeft(control));
}

TEST_F(ControlsTest, AnInactiveExplicitNeighbourIsFoundButNotSelected)
{
    ui::Selectable* control = MakeControl("Control");
    ui::Selectable* neighbour = MakeControl("Neighbour", {-100, 0});
    ui::Navigation navigation = ui::Navigation_get_defaultNavigation();
    navigation.m_Mode = ui::NavigationMode::Explicit;
    navigation.m_SelectOnLeft = neighbour;
    ui::Selectable_set_navigation(control, navigation);
    ve::GameObject_SetActive(GO(neighbour), false);
    ui::Selectable_Select(control);
    // In explicit mode the stored reference is returned as it is, active or not. The check for
    // activity comes with the move, which therefore leaves the selection where it was.
    EXPECT_EQ(neighbour, ui::Selectable_FindSelectableOnLeft(control));
    Move(ui::MoveDirection::Left);
    EXPECT_EQ(GO(control), Selected());
    // Nor does an automatic search find it: it left the list of enabled selectables.
    navigation.m_Mode = ui::NavigationMode::Automatic;
    ui::Selectable_set_navigation(control, navigation);
    // There is no other control in the scene, so null shows that the search skipped the inactive
    // one.
    EXPECT_EQ(nullptr, ui::Selectable_FindSelectableOnLeft(control));
}

TEST_F(ControlsTest, AtEqualScoresTheSelectableEnabledFirstWins)
{
    ui::Selectable* control = MakeControl("Control");
    // The two mirror each other: from the edge point (20, 0) they lie at (100, 50) and (100, -50),
    // and both score 100/12500 = 0.008. An equal score does not replace the one found earlier, so
    // the order of the list decides.
    ui::Selectable* upper = MakeControl("Upper", {120, 50});
    ui::Selectable* lower = MakeControl("Lower", {120, -50});
    EXPECT_EQ(upper, ui::Selectable_FindSelectableOnRight(control));
    ve::Behaviour_set_enabled(upper, false);
    ve::Behaviour_set_enabled(upper, true);  // now enabled after the lower one
    EXPECT_EQ(lower, ui::Selectable_FindSelectableOnRight(control));
    // A non-interactable or unreachable candidate is skipped.
    ui::Selectable_set_interactable(lower, false);
    // Upper now stands behind Lower in the list and still wins, because a non-interactable
    // candidate is passed over.
    EXPECT_EQ(upper, ui::Selectable_FindSelectableOnRight(control));
}

// ---- Button ----

TEST_F(ControlsTest, AButtonClicksOnlyForTheLeftButtonAndOnlyWhileInteractable)
{
    auto* button = MakeControl<ui::Button>("Button", {0, 0}, ui::ButtonClass());
    ListenToButton(button, "button");
    for (ui::InputButton pressed : {ui::InputButton::Right, ui::InputButton::Middle})
        Send(button, EventTriggerType::PointerClick, Pointer(GO(button), pressed));
    EXPECT_TRUE(g_Heard.empty());
    EXPECT_TRUE(g_Markers.empty());
    Send(button, EventTriggerType::PointerClick, Pointer(GO(button)));
    EXPECT_EQ(std::vector<std::string>{"button clicked"}, g_Heard);
    // One accepted click gives one marker, for the button itself. The refused clicks before it
    // left none.
    EXPECT_EQ(std::vector<managed::Object*>{button}, g_Markers);

    g_Heard.clear();
    g_Markers.clear();
    ui::Selectable_set_interactable(button, false);
    Send(button, EventTriggerType::PointerClick, Pointer(GO(button)));
    Send(button, EventTriggerType::Submit, ui::BaseEventData_New(eventSystem));
    // Interactable again, so that in the next step the disabled component is the one reason left
    // to refuse.
    ui::Selectable_set_interactable(button, true);
    ve::Behaviour_set_enabled(button, false);
    // The handler is called directly and not through Send, so the refusal seen here is the
    // button's own and not that of the event delivery.
    ui::Button_OnPointerClick(button, Pointer(GO(button)));
    EXPECT_TRUE(g_Heard.empty());
    EXPECT_TRUE(g_Markers.empty()) << "no marker without a press";
}

TEST_F(ControlsTest, ASubmitShowsPressedForTheFadeDurationOfRealTimeAlsoAtTimeScaleZero)
{
    auto* button = MakeControl<ui::Button>("Button", {0, 0}, ui::ButtonClass());
    auto* animator = Add<AnimatorDouble>(GO(button), g_AnimatorDouble);
    animator->m_Bound = true;
    ui::Selectable_set_transition(button, ui::SelectableTransition::Animation);
    // The block's fade duration also sets how long a submit keeps the button looking pressed.
    ui::Selectable_set_colors(button, DistinctColors(0.1f));
    ListenToButton(button, "button");
    ve::Time_set_timeScale(0.0f);
    // The scaled frame time is stopped as well, while the unscaled one stays at 0.04 s. If the
    // wait counted scaled time, the button would stay pressed for good.
    g_Delta = 0.0f;
    g_Heard.clear();
    Send(button, EventTriggerType::Submit, ui::BaseEventData_New(eventSystem));
    // The click is reported first and the pressed look follows, which is what lets a listener
    // still prevent it.
    EXPECT_EQ("button clicked", g_Heard.front());
    EXPECT_EQ("set Pressed", g_Heard.back());
    // 0.04 s of real time a frame: the submit's own step, then two frames, stay below 0.1 s.
    for (int frame = 0; frame < 2; ++frame)
    {
        Fire();
        EXPECT_EQ("set Pressed", g_Heard.back()) << "frame " << frame;
    }
    Fire();
    EXPECT_EQ("set Normal", g_Heard.back());
    const size_t heard = g_Heard.size();
    Fire();
    // A frame after the return to normal adds nothing, neither another trigger nor another click.
    EXPECT_EQ(heard, g_Heard.size()) << "the coroutine ended";
}

TEST_F(ControlsTest, AListenerMakingTheButtonNonInteractableStopsTheSubmitsTransitionAndCoroutine)
{
    auto* button = MakeControl<ui::Button>("Button", {0, 0}, ui::ButtonClass());
    auto* animator = Add<AnimatorDouble>(GO(button), g_AnimatorDouble);
    animator->m_Bound = true;
    ui::Selectable_set_transition(button, ui::SelectableTransition::Animation);
    // The listener runs inside the submit, between the click and the pressed transition, so the
    // submit has to check again whether the button is interactable before it goes on.
    ListenToButton(button, "button", [button] { ui::Selectable_set_interactable(button, false); });
    g_Heard.clear();
    Send(button, EventTriggerType::Submit, ui::BaseEventData_New(eventSystem));
    for (int frame = 0; frame < 5; ++frame)
        Fire();
    // Fatal, because front() and back() on an empty list are undefined.
    ASSERT_FALSE(g_Heard.empty());
    EXPECT_EQ("button clicked", g_Heard.front());
    EXPECT_EQ("set Disabled", g_Heard.back());
    // A coroutine that had started would set Pressed, or Normal at its end, and so neither may
    // appear in the five frames.
    for (const std::string& line : g_Heard)
        EXPECT_TRUE(line != "set Pressed" && line != "set Normal") << line;
}

// ---- Toggle and toggle group ----

namespace
{
    // Runs as a suite of its own with the whole of ControlsTest's set-up, and adds toggles whose
    // events are recorded in g_Heard.
    struct ToggleTest : ControlsTest
    {
        // A toggle with a check-mark graphic in its child, listened to under the name, in the group.
        ui::Toggle* MakeToggle(const char* name, ui::ToggleGroup* group, bool on = false)
        {
            auto* toggle = MakeControl<ui::Toggle>(name, {0, 0}, ui::ToggleClass());
            // The check mark is a graphic on a child, apart from the toggle's target graphic, so
            // the fade of the mark and the tint of the states do not touch the same renderer.
            ve::GameObject* mark = MakeUI("Checkmark", GO(toggle), {20, 20});
            toggle->graphic = Add<ui::Graphic>(mark, PlainGraphicClass());
            ui::Toggle_set_group(toggle, group);
            ui::Toggle_set_isOn(toggle, on);
            // The toggle is listened to last, so joining the group and taking its first value are
            // not heard from it. Toggles made earlier are already listened to and can still
            // report, which is why some tests clear g_Heard after making theirs.
            ListenToToggle(toggle, name);
            return toggle;
        }
        ui::ToggleGroup* MakeGroup(bool allowSwitchOff)
        {
            ve::GameObject* go = MakeUI("Group", canvas, {10, 10}, false);
            auto* group = Add<ui::ToggleGroup>(go, ui::ToggleGroupClass());
            ui::ToggleGroup_set_allowSwitchOff(group, allowSwitchOff);
            return group;
        }
        void Click(ui::Toggle* toggle) { Send(toggle, EventTriggerType::PointerClick, Pointer(GO(toggle))); }
        static float MarkAlpha(ui::Toggle* toggle) { return ve::CanvasRenderer_GetColor(ui::Graphic_get_canvasRenderer(toggle->graphic)).a; }
        // The toggles a sequence gives when enumerated through the collection interfaces.
        static std::vector<ui::Toggle*> Enumerate(managed::Object* sequence)
        {
            managed::Image* core = managed::GetCoreImage();
            managed::Method* getEnumerator =
                managed::ClassGetMethodFromName(managed::ClassFromName(core, "System.Collections", "IEnumerable"), "GetEnumerator", 0);
            managed::Class* enumerator = managed::ClassFromName(core, "System.Collections", "IEnumerator");
            managed::Method* moveNext = managed::ClassGetMethodFromName(enumerator, "MoveNext", 0);
            managed::Method* current = managed::ClassGetMethodFromName(enumerator, "get_Current", 0);
            std::vector<ui::Toggle*> toggles;
            managed::Object* exception = nullptr;
            managed::Object* walk = managed::RuntimeInvoke(getEnumerator, sequence, nullptr, &exception);
            while (exception == nullptr && walk != nullptr)
            {
                managed::Object* more = managed::RuntimeInvoke(moveNext, walk, nullptr, &exception);
                // The exception is looked at before the result is unboxed, since there is no
                // usable result after a throw.
                if (exception != nullptr || !*static_cast<bool*>(managed::ObjectUnbox(more)))
                    break;
                toggles.push_back(static_cast<ui::Toggle*>(managed::RuntimeInvoke(current, walk, nullptr, &exception)));
            }
            EXPECT_EQ(nullptr, exception);
            return toggles;
        }
    };
}

TEST_F(ToggleTest, ClickingAnotherToggleOfAGroupReportsTheOldOneOffFirst)
{
    ui::ToggleGroup* group = MakeGroup(false);
    ui::Toggle* a = MakeToggle("A", group, true);
    ui::Toggle* b = MakeToggle("B", group);
    Click(b);
    // Turning B on makes the group switch A off before B reports its own change, so a listener of
    // B already finds A off.
    EXPECT_EQ((std::vector<std::string>{"A false", "B true"}), g_Heard);
    EXPECT_FALSE(ui::Toggle_get_isOn(a));
    EXPECT_TRUE(ui::Toggle_get_isOn(b));
    // A submit flips too; the right button does nothing.
    g_Heard.clear();
    Send(a, EventTriggerType::PointerClick, Pointer(GO(a), ui::InputButton::Right));
    EXPECT_TRUE(g_Heard.empty());
    Send(a, EventTriggerType::Submit, ui::BaseEventData_New(eventSystem));
    EXPECT_EQ((std::vector<std::string>{"B false", "A true"}), g_Heard);
}

TEST_F(ToggleTest, ClickingTheOnlyOnToggleKeepsItOnUnlessTheGroupAllowsSwitchingOff)
{
    for (bool allowSwitchOff : {false, true})
    {
        SCOPED_TRACE(allowSwitchOff);
        g_Heard.clear();
        // Each pass has its own group; the toggles left from the first pass belong to the other
        // one and do not count here.
        ui::ToggleGroup* group = MakeGroup(allowSwitchOff);
        ui::Toggle* only = MakeToggle("Only", group, true);
        (void)MakeToggle("Other", group);
        g_Heard.clear();
        Click(only);
        EXPECT_EQ(!allowSwitchOff, ui::Toggle_get_isOn(only));
        // The click sets the toggle off. Without permission to switch off, the toggle is put back
        // on and the event then carries the value it ended with: "Only true". With permission it
        // reports "Only false".
        EXPECT_EQ(std::vector<std::string>{allowSwitchOff ? "Only false" : "Only true"}, g_Heard) << "the refused set still reports";
        EXPECT_EQ(!allowSwitchOff, ui::ToggleGroup_AnyTogglesOn(group));
        // The same value again reports nothing.
        g_Heard.clear();
        // Sets the value the toggle already has in either pass, which must not raise the event.
        ui::Toggle_set_isOn(only, ui::Toggle_get_isOn(only));
        EXPECT_TRUE(g_Heard.empty());
    }
}

TEST_F(ToggleTest, SetAllTogglesOffReportsEachToggleThatWasOnAndRestoresTheFlag)
{
    ui::ToggleGroup* group = MakeGroup(false);
    ui::Toggle* a = MakeToggle("A", group, true);
    (void)MakeToggle("B", group);
    // Enabling an on toggle of the group leaves both on.
    ui::Toggle* c = MakeToggle("C", nullptr, true);
    ve::Behaviour_set_enabled(c, false);
    // The field is written directly while the toggle is disabled. Toggle_set_group would announce
    // the on toggle to the group and switch A off, and the test needs both on.
    c->m_Group = group;
    ve::Behaviour_set_enabled(c, true);
    ASSERT_TRUE(ui::Toggle_get_isOn(a));
    ASSERT_TRUE(ui::Toggle_get_isOn(c));
    managed::Object* active = ui::ToggleGroup_ActiveToggles(group);
    EXPECT_EQ((std::vector<ui::Toggle*>{a, c}), Enumerate(active));
    g_Heard.clear();
    ui::ToggleGroup_SetAllTogglesOff(group);
    // B was off and so does not report. The others report in the order in which they joined the
    // group.
    EXPECT_EQ((std::vector<std::string>{"A false", "C false"}), g_Heard);
    EXPECT_TRUE(Enumerate(active).empty()) << "the sequence reads the toggles when it is enumerated";
    EXPECT_FALSE(ui::ToggleGroup_AnyTogglesOn(group));
    // The group normally keeps its last toggle on, so SetAllTogglesOff has to allow switching off
    // while it works; afterwards the flag must read false again.
    EXPECT_FALSE(ui::ToggleGroup_get_allowSwitchOff(group));
}

TEST_F(ToggleTest, TheCheckMarkFadesWithTheStateAndSnapsWithTransitionNone)
{
    ui::Toggle* fading = MakeToggle("Fading", nullptr, true);
    ui::Toggle* snapping = MakeToggle("Snapping", nullptr, true);
    snapping->toggleTransition = ui::ToggleTransition::None;
    // Four frames are 0.16 s, which lets the marks' 0.1 s fade-in from MakeToggle end. The
    // fade-out below then starts from full alpha.
    for (int frame = 0; frame < 4; ++frame)
        Fire();
    ASSERT_FLOAT_EQ(1.0f, MarkAlpha(fading));
    ui::Toggle_set_isOn(fading, false);
    ui::Toggle_set_isOn(snapping, false);
    EXPECT_FLOAT_EQ(0.0f, MarkAlpha(snapping)) << "at once";
    EXPECT_GT(MarkAlpha(fading), 0.0f) << "a fade of 0.1 s";
    for (int frame = 0; frame < 3; ++frame)
        Fire();
    // Three more frames are 0.12 s, past the end of the fade.
    EXPECT_FLOAT_EQ(0.0f, MarkAlpha(fading));
}

TEST_F(ToggleTest, JoiningANewGroupTurnsItsOtherTogglesOffAndLeavesTheOldGroup)
{
    ui::ToggleGroup* first = MakeGroup(false);
    ui::ToggleGroup* second = MakeGroup(false);
    ui::Toggle* moving = MakeToggle("Moving", first, true);
    ui::Toggle* staying = MakeToggle("Staying", second, true);
    g_Heard.clear();
    ui::Toggle_set_group(moving, second);
    // The moving toggle was on and stays on, so it has nothing to report; the one already in the
    // new group gives way to it.
    EXPECT_EQ(std::vector<std::string>{"Staying false"}, g_Heard);
    EXPECT_FALSE(ui::Toggle_get_isOn(staying));
    // The move takes the toggle out of the old group's list as well as adding it to the new one,
    // where it joins Staying.
    EXPECT_EQ(0, first->m_Toggles->m_Size);
    EXPECT_EQ(2, second->m_Toggles->m_Size);
    // A group that does not know the toggle refuses to be told it is on.
    void* args[] = {moving};
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(ui::ToggleGroupClass(), "NotifyToggleOn", 1), first, args, &exception);
    // Invoked through the runtime, a managed exception comes back in this variable. The check is
    // fatal because the next line takes the exception's class.
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("ArgumentException", managed::ClassGetName(managed::ObjectGetClass(exception)));
}

TEST_F(ControlsTest, NavigationAndSpriteRecordsCompareTheirReferencesByEngineEquality)
{
    ui::Selectable* neighbour = MakeControl("Neighbour");
    ui::Navigation stored = ui::Navigation_get_defaultNavigation();
    stored.m_SelectOnLeft = neighbour;
    ui::SpriteState sprites{NewSprite(), nullptr, nullptr};
    // Destroying the objects leaves the references in the records non-null, so a comparison of
    // plain pointers would see a difference from the default records.
    ve::Object_DestroyImmediate(GO(neighbour));
    ve::Object_DestroyImmediate(sprites.m_HighlightedSprite);
    // A destroyed reference equals null: no change.
    EXPECT_FALSE(ui::SetPropertyUtility_SetStruct(stored, ui::Navigation_get_defaultNavigation()));
    EXPECT_FALSE(ui::SetPropertyUtility_SetStruct(sprites, ui::SpriteState{}));
    ui::Navigation vertical = ui::Navigation_get_defaultNavigation();
    vertical.m_Mode = ui::NavigationMode::Vertical;
    // The mode really differs, which shows that the comparison does not simply answer that nothing
    // changed.
    EXPECT_TRUE(ui::SetPropertyUtility_SetStruct(stored, vertical));
}
