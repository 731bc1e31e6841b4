// The touch schemes' HUD wiring, on a HUD double: real UI objects (buttons, event triggers, images,
// rect transforms) handed out by recording service members, pointer events sent through the event
// system's execution.
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Play/Input/TouchControls.h"
#include "GameScripts/Play/Input/Tests/InputTestSupport.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/UI/Button.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Selectable.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Transform/RectTransform.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace ui = VeltoEngine::UI;

    // The HUD double's state, read by its service members.
    struct HudDouble
    {
        ve::MonoBehaviour* hud = nullptr;
        // Indexed by GameHudInputPart, so the names in SetUp must stand in that order.
        ve::GameObject* parts[7] = {};
        managed::Array* itemButtons = nullptr;
        // What the scheme asked of the HUD, in order. Tests compare the whole list, so an extra
        // call fails as well as a missing one.
        std::vector<std::string> calls;
    };
    // Global because the service members are lambdas without captures and cannot hold a pointer to
    // the fixture.
    HudDouble g_Hud;

    // Builds a HUD of seven parts and two item buttons, offers it through the game services, and
    // gives the tests ways to press, release and click its controls.
    class HudWiringTest : public PlayInputTest
    {
    protected:
        ui::EventSystem* events = nullptr;
        ui::Button* items[2] = {};

        void SetUp() override
        {
            PlayInputTest::SetUp();
            // The global outlives a test, so the parts and calls of the previous one are dropped
            // here.
            g_Hud = HudDouble{};
            events = static_cast<ui::EventSystem*>(AddScript(NewGameObject("EventSystem"), managed::ClassOf<ui::EventSystem>())->GetInstance());
            // The HUD itself is only an object to be found; its controls come from the service
            // members below.
            g_Hud.hud = AddGame<ve::MonoBehaviour>("TransferHost");
            const char* names[7] = {"Primary", "Secondary", "Tertiary", "Knob", "Base", "Inner", "Area"};
            for (int part = 0; part < 7; ++part)
            {
                GameObject* object = NewRectObject(names[part]);
                // Gives a button to Primary, Secondary, Tertiary and Area.
                if (part <= kHudTertiaryButton || part == kHudFloatingArea)
                    (void)Add(ui::ButtonClass(), object);  // a selectable with its click event
                // Leaves event triggers on Primary, Secondary, Knob and Area. Tertiary works
                // through its click event alone, and Base and Inner take no pointer events.
                if (part != kHudTertiaryButton && part != kHudStickBase && part != kHudStickInner)
                    (void)Add(managed::ClassOf<ui::EventTrigger>(), object);
                if (part == kHudStickKnob || part == kHudStickBase || part == kHudFloatingArea)
                    (void)Add(ui::ImageClass(), object);
                // The services hand out managed objects, so the wrapper is stored and not the
                // native object.
                g_Hud.parts[part] = reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(object));
            }
            // Two buttons are fewer than the three item events of a scheme, so the wiring is tried
            // with the shorter array.
            g_Hud.itemButtons = managed::ArrayNew(ui::ButtonClass(), 2);
            for (int i = 0; i < 2; ++i)
            {
                items[i] = static_cast<ui::Button*>(Add(ui::ButtonClass(), NewRectObject("Item")));
                managed::ArraySetRef(g_Hud.itemButtons, size_t(i), items[i]);
            }
            // Changes a copy of the current record and installs it, which keeps the members that
            // are already set.
            GameServices services = GetGameServices();
            services.getGameHud = [] { return g_Hud.hud; };
            services.getGameHudInputPart = [](int32_t part) { return part >= 0 && part < 7 ? g_Hud.parts[part] : nullptr; };
            services.getGameHudItemButtons = [] { return g_Hud.itemButtons; };
            // The two values differ so that swapped axes would show; the tests below expect them
            // as the stick's rest position.
            services.getGameHudStickRestPosition = [] { return ve::Vector2{10.0f, 20.0f}; };
            services.gameHudResetStick = [] { g_Hud.calls.push_back("reset"); };
            services.gameHudSetControlsActive = [] { g_Hud.calls.push_back("active"); };
            services.gameHudSetControlsIdle = [] { g_Hud.calls.push_back("idle"); };
            InstallGameServices(services);
        }

        // The rect transform is added before the object is activated, so activation meets a
        // complete object.
        GameObject* NewRectObject(const char* name)
        {
            GameObject* gameObject = CreateObjectOfType<GameObject>();
            gameObject->SetName(name);
            RectTransform* rect = CreateObjectOfType<RectTransform>();
            rect->Reset();
            gameObject->AddComponentInternal(rect);
            gameObject->SetActive(true);
            return gameObject;
        }
        managed::Object* Add(managed::Class* klass, GameObject* object) { return AddScript(object, klass)->GetInstance(); }

        // Runs the handler on the part directly, without a raycast. The data gets no position
        // here, so a test that needs a press position sets it through the input world's touches.
        // The expectation fails when nothing on the part handles the event.
        void Send(GameHudInputPart part, ui::EventTriggerType kind)
        {
            ui::PointerEventData* data = ui::PointerEventData_New(events);
            EXPECT_TRUE(ui::ExecuteEvents_Execute(g_Hud.parts[part], data, kind)) << GameInput::kHudPartNames[part];
        }
        // Invokes the click event itself, so pointer events and the button's interactable state
        // play no part.
        static void Click(ve::GameObject* object) { ve::Events::VeltoEvent_Invoke(ui::Button_get_onClick(ve::GameObject_GetComponent<ui::Button>(object))); }
        // Valid only for the parts to which SetUp gave an event trigger.
        static int32_t Entries(GameHudInputPart part)
        {
            return ui::EventTrigger_get_triggers(ve::GameObject_GetComponent<ui::EventTrigger>(g_Hud.parts[part]))->m_Size;
        }
        // The first frame runs Start and the selection, the second the scheme's waiting set-up,
        // which wires the HUD. The gyroscope is on so that the argument decides between tilt and
        // stick.
        InputHub* StartedHub(bool tilt)
        {
            InputWorld().gyroscope = true;
            InputHub* hub = AddHub();
            hub->tiltPreferred = tilt;
            Frame();
            Frame();
            return hub;
        }
    };

    TEST_F(HudWiringTest, TheStickSchemeWiresEveryHudControl)
    {
        // Hidden first, so that finding it active below proves the scheme showed it.
        ve::GameObject_SetActive(g_Hud.parts[kHudStickBase], false);
        InputHub* hub = StartedHub(false);
        auto* stick = static_cast<StickControls*>(hub->scheme);
        ASSERT_TRUE(stick->ready);
        EXPECT_EQ(std::vector<std::string>{"reset"}, g_Hud.calls);
        EXPECT_TRUE(ve::GameObject_get_activeSelf(g_Hud.parts[kHudStickBase]));
        // Follows from the stick setting's default of 1.
        EXPECT_TRUE(stick->floating);
        EXPECT_EQ(20.0f, stick->baseRestPosition.y);
        EXPECT_TRUE(ui::Selectable_get_interactable(stick->floatingArea));
        EXPECT_TRUE(ui::Graphic_get_raycastTarget(stick->baseImage));
        // One entry for pointer down and one for pointer up; a higher count would mean a control
        // wired twice.
        for (GameHudInputPart part : {kHudPrimaryButton, kHudSecondaryButton, kHudStickKnob, kHudFloatingArea})
            EXPECT_EQ(2, Entries(part)) << GameInput::kHudPartNames[part];

        InputEventRecorder recorder;
        recorder.Attach(stick);
        Send(kHudPrimaryButton, ui::EventTriggerType::PointerDown);
        Send(kHudPrimaryButton, ui::EventTriggerType::PointerUp);
        Send(kHudSecondaryButton, ui::EventTriggerType::PointerDown);
        Send(kHudSecondaryButton, ui::EventTriggerType::PointerUp);
        Click(g_Hud.parts[kHudTertiaryButton]);
        // The second button, at index 1, raises "item 2", because the recorded names count from 1.
        ve::Events::VeltoEvent_Invoke(ui::Button_get_onClick(items[1]));
        EXPECT_EQ((std::vector<std::string>{"primary press", "primary release", "secondary press", "secondary release", "tertiary press", "item 2"}),
                  recorder.names);

        // The knob's and the floating area's pointer events press and release the stick; the area's
        // press is ignored while the stick is pressed.
        InputWorld().touches = {InputTestWorld::MakeTouch(1, 200, 300, kTouchBegan)};
        Send(kHudStickKnob, ui::EventTriggerType::PointerDown);
        EXPECT_TRUE(stick->pressed);
        Send(kHudFloatingArea, ui::EventTriggerType::PointerDown);
        // Two presses were sent but "active" stands here once, which shows that the second one was
        // ignored.
        EXPECT_EQ((std::vector<std::string>{"reset", "active"}), g_Hud.calls);
        const ve::Vector3 moved = ve::Transform_get_position(stick->stickBase);
        EXPECT_EQ(200.0f, moved.x);  // floating: the stick moved to the press
        EXPECT_EQ(300.0f, moved.y);
        Frame();  // the finger rests where it pressed: the axis starts at 0
        EXPECT_EQ(0.0f, stick->stickAxis.x);
        EXPECT_EQ(0.0f, stick->stickAxis.y);
        // The press came from the knob and the release comes from the area, so either control can
        // free the stick.
        Send(kHudFloatingArea, ui::EventTriggerType::PointerUp);
        EXPECT_FALSE(stick->pressed);
        EXPECT_EQ((std::vector<std::string>{"reset", "active", "idle"}), g_Hud.calls);
        const ve::Vector2 base = ve::RectTransform_get_anchoredPosition(stick->stickBase);
        EXPECT_EQ(10.0f, base.x);
        EXPECT_EQ(20.0f, base.y);

        // A refresh puts the stick back to rest before the new scheme wires the controls again.
        ve::RectTransform_set_anchoredPosition(stick->stickBase, ve::Vector2{99.0f, 99.0f});
        // No frame runs between this call and the check, so the rest position comes from the reset
        // of the old scheme and not from the new scheme's set-up.
        InputHub_RefreshControls(hub);
        EXPECT_EQ(10.0f, ve::RectTransform_get_anchoredPosition(stick->stickBase).x);
    }

    TEST_F(HudWiringTest, TheTiltSchemeHidesTheStickAndADroppedSchemesSetUpStillWiresTheButtons)
    {
        // StartedHub is not used because its second frame would already run the tilt scheme's
        // set-up.
        InputWorld().gyroscope = true;
        InputHub* hub = AddHub();
        hub->tiltPreferred = true;
        Frame();  // Start: the tilt scheme, its set-up waiting
        auto* tilt = static_cast<TiltControls*>(hub->scheme);
        ASSERT_TRUE(managed::ObjectIsInstanceOf(tilt, managed::ClassOf<TiltControls>()));
        setenv(GameInput::kControlsVariable, "keyboard", 1);
        InputHub_RefreshControls(hub);  // dropped before its set-up ran
        // Removed at once, as the environment belongs to the process and would reach later tests.
        unsetenv(GameInput::kControlsVariable);
        // The waiting set-up belongs to the tilt scheme and not to the hub, so it still runs after
        // the hub has moved on to the keyboard.
        Frame();
        EXPECT_TRUE(tilt->ready);
        EXPECT_FALSE(ve::GameObject_get_activeSelf(g_Hud.parts[kHudStickBase]));
        EXPECT_EQ(2, Entries(kHudPrimaryButton));

        // The buttons now raise the dropped tilt scheme's events, not the keyboard scheme's.
        InputEventRecorder dropped;
        dropped.Attach(tilt);
        Send(kHudPrimaryButton, ui::EventTriggerType::PointerDown);
        Click(g_Hud.parts[kHudTertiaryButton]);
        EXPECT_EQ((std::vector<std::string>{"primary press", "tertiary press"}), dropped.names);
    }
}
