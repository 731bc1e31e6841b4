// The toolkit's slider and dropdown in the player started as main starts it (headless, on the sample
// without its second scene), on an overlay canvas with handlers called as the event system calls
// them: the slider's clamping, visuals, pointer and move handling; the dropdown's list, its flip,
// its blocker, closing and its template checks, and GetOrAddComponent. Time runs on an injected
// clock over the player loop's frames. The engine starts once per process, so this runs in a process
// of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppShell/Tests/UIGraphicTestSupport.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/UI/Button.h"
#include "ManagedApi/UI/Dropdown.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Slider.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UI/Toggle.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"

using namespace uigraphic_tests;

namespace
{
    ::testing::Environment* const s_UISliderDropdownEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, Player()));

    // Both lists keep the reported values in call order, so a test can check how many reports came
    // as well as what they held. The fixture empties them before each test, and tests clear them
    // again where their own preparation may already have reported.
    std::vector<float> g_Floats;
    std::vector<int32_t> g_Ints;
    void ReceiveFloat(float value) { g_Floats.push_back(value); }
    void ReceiveInt(int32_t value) { g_Ints.push_back(value); }

    // An empty managed class that gives the two static receivers an owner. A delegate is made from
    // a method found by name on a managed class, so a bare C++ function could not be handed to the
    // events directly.
    class Receivers : public managed::Object
    {
    };
    // Set when DeclareReceivers runs. Receiver looks its methods up here, so it has to be filled
    // before the first listener is built.
    managed::Class* g_Receivers = nullptr;
    void DeclareReceivers(managed::Image* image)
    {
        auto receivers = managed::DeclareClass<Receivers>(image, "UISliderDropdownTests", "Receivers");
        g_Receivers = receivers.Get();
        receivers.Method<&ReceiveFloat>("ReceiveFloat");
        receivers.Method<&ReceiveInt>("ReceiveInt");
    }
    // Makes a one-argument action for T by inflating the generic action definition with T's class.
    // T has to agree with the parameter of the named method: float goes with ReceiveFloat, int32_t
    // with ReceiveInt.
    template <class T>
    managed::Delegate* Receiver(const char* method)
    {
        managed::Class* argument = managed::ClassOf<T>();
        // The target is null because the receivers are static, and the last argument, 1, is the
        // parameter count that the lookup by name matches.
        return managed::DelegateNew(managed::ClassInflate(ve::Events::VeltoAction1Definition(), &argument, 1), nullptr,
                                    managed::ClassGetMethodFromName(g_Receivers, method, 1));
    }

    // In seconds. It is not reset between tests, so the time the player loop sees keeps running
    // forward over the whole process; Frames is what moves it.
    double g_SliderClock = 1000.0;
    double SliderClock() { return g_SliderClock; }

    // The base of both fixtures below. A derived SetUp has to call this one first, since it
    // parents its objects to canvas, and the event data made here needs eventSystem.
    struct SliderDropdownTest : UIGraphicTest
    {
        // gtest runs this once for each suite built on the fixture, and there are three:
        // SliderTest, DropdownTest and SliderDropdownTest itself. The null check keeps the later
        // suites from registering the same image again.
        static void SetUpTestSuite()
        {
            UIGraphicTest::SetUpTestSuite();
            if (g_Receivers == nullptr)
                managed::RegisterImageContents("UISliderDropdownTests.dll", &DeclareReceivers);
        }
        void SetUp() override
        {
            UIGraphicTest::SetUp();
            m_SavedServices = GetPlayerLoopServices();
            // The whole service table is copied and one entry replaced, so the other services go
            // on working as the player installed them.
            PlayerLoopServices services = m_SavedServices;
            services.getTimeSinceStartup = &SliderClock;
            InstallPlayerLoopServices(services);
            g_Floats.clear();
            g_Ints.clear();
            canvas = MakeCanvas(0);
            ve::GameObject* systemObject = MakeUI("EventSystem", nullptr, {0, 0}, false);
            eventSystem = Add<ui::EventSystem>(systemObject, managed::ClassOf<ui::EventSystem>());
            // Tests read the selection from this very object, so it has to be the current event
            // system when the dropdown selects a row.
            ui::EventSystem_set_current(eventSystem);
        }
        void TearDown() override
        {
            // The base tears down while the injected clock is still installed, and the saved
            // services go back last, so the next fixture's SetUp saves the real table and not this
            // one.
            UIGraphicTest::TearDown();
            InstallPlayerLoopServices(m_SavedServices);
        }

        // Player-loop frames, the clock moved on by the seconds before each.
        static void Frames(int count, double seconds)
        {
            for (int i = 0; i < count; ++i)
            {
                // The clock moves before the display link fires, so the frame already sees the new
                // time. Frames(4, 0.1) therefore runs four frames that cover 0.4 seconds.
                g_SliderClock += seconds;
                Player()->Controller().DisplayLink()->Fire();
            }
        }

        // A child filling its parent.
        ve::GameObject* Stretched(const char* name, ve::GameObject* parent, bool withRenderer = false)
        {
            ve::GameObject* go = MakeUI(name, parent, {0, 0}, withRenderer);
            ve::RectTransform_set_anchorMin(RectOf(go), {0, 0});
            ve::RectTransform_set_anchorMax(RectOf(go), {1, 1});
            // With the anchors on the parent's corners, sizeDelta is the difference from the
            // parent's size, so zero makes the two rects equal. A fill area under the 200 x 20
            // slider is then 200 x 20 as well.
            ve::RectTransform_set_sizeDelta(RectOf(go), {0, 0});
            return go;
        }

        // The screen rect of the object (the overlay canvas's world space is the screen's pixels).
        ve::Rect ScreenRect(ve::GameObject* go)
        {
            managed::Array* corners = managed::ArrayNew(managed::ClassOf<ve::Vector3>(), 4);
            ve::RectTransform_GetWorldCorners(RectOf(go), corners);
            const ve::Vector3* c = corners->Elements<ve::Vector3>();
            // Corners 0 and 2 are the lower left and the upper right, so their difference gives
            // width and height. This holds for an object that is not rotated, as here.
            return ve::Rect{c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
        }

        // Event data carrying a position and a button, with the left button as the default. The
        // rest stays as PointerEventData_New leaves it, because the tests call the handlers
        // themselves and no input module fills it in.
        ui::PointerEventData* Pointer(float x, float y, ui::InputButton button = ui::InputButton::Left)
        {
            ui::PointerEventData* data = ui::PointerEventData_New(eventSystem);
            data->position = ve::Vector2{x, y};
            data->button = button;
            return data;
        }
        // The same for move events: the direction is the one field set.
        ui::AxisEventData* Move(ui::MoveDirection direction)
        {
            ui::AxisEventData* data = ui::AxisEventData_New(eventSystem);
            data->moveDir = direction;
            return data;
        }

        // A copy by value, taken before the clock is replaced and put back in TearDown.
        PlayerLoopServices m_SavedServices;
        ve::GameObject* canvas = nullptr;
        ui::EventSystem* eventSystem = nullptr;
    };

    // ---- Slider ----
    struct SliderTest : SliderDropdownTest
    {
        // A 200 x 20 slider in the canvas's middle: a fill in an area as large as the slider, a 20
        // wide handle in another; its value reported into g_Floats.
        void SetUp() override
        {
            // Runs first because it makes the canvas that the slider is parented to.
            SliderDropdownTest::SetUp();
            object = MakeUI("Slider", canvas, {200, 20}, false);
            slider = Add<ui::Slider>(object, ui::SliderClass());
            ve::GameObject* fillArea = Stretched("Fill Area", object);
            fill = Stretched("Fill", fillArea, true);
            fillImage = Add<ui::ImageGraphic>(fill, ui::ImageClass());
            ve::GameObject* handleArea = Stretched("Handle Slide Area", object);
            // The handle's own height is 0. The slider stretches its anchors over the area's full
            // height, so it shows 20 x 20 in the 20 high area.
            handle = MakeUI("Handle", handleArea, {20, 0});
            (void)Add<ui::ImageGraphic>(handle, ui::ImageClass());
            ui::Slider_set_fillRect(slider, RectOf(fill));
            ui::Slider_set_handleRect(slider, RectOf(handle));
            // Added last, so whatever assigning the two rects may report does not reach g_Floats.
            ve::Events::VeltoEvent1_AddListener(ui::Slider_get_onValueChanged(slider), Receiver<float>("ReceiveFloat"));
        }
        ve::GameObject* object = nullptr;
        ve::GameObject* fill = nullptr;
        ve::GameObject* handle = nullptr;
        ui::Slider* slider = nullptr;
        ui::ImageGraphic* fillImage = nullptr;
    };

    TEST_F(SliderTest, WholeNumbersKeepTheNearestWithTiesToEvenAndTheSameValueReportsNothing)
    {
        // The range has to reach 10 before the cases run, otherwise a value such as 3.5 would be
        // cut to the old maximum.
        ui::Slider_set_maxValue(slider, 10);
        ui::Slider_set_wholeNumbers(slider, true);
        g_Floats.clear();
        struct Case
        {
            float set, kept;
            bool reported;
        };
        // The order matters, since each case starts from the value the one before it kept. 3.5 and
        // 2.5 are ties and go to the even neighbours 4 and 2; 2.0 then equals the kept 2 and
        // reports nothing; -1.5 ends at the minimum 0 and 12 at the maximum 10.
        const Case cases[] = {{3.5f, 4, true}, {2.5f, 2, true}, {2.0f, 2, false}, {-1.5f, 0, true}, {12.0f, 10, true}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.set);
            g_Floats.clear();
            ui::Slider_set_value(slider, c.set);
            EXPECT_EQ(c.kept, ui::Slider_get_value(slider));
            ASSERT_EQ(c.reported ? 1u : 0u, g_Floats.size());
            // The listener gets the kept value and not the requested one: setting 3.5 reports 4.
            if (c.reported)
                EXPECT_EQ(c.kept, g_Floats[0]);
        }
    }

    TEST_F(SliderTest, EqualBoundsGiveNormalizedZeroAndAnEmptyFill)
    {
        ui::Slider_set_value(slider, 0.5f);
        // The maximum is 1, so this closes the range to a single point and clamps 0.5 up to 1. The
        // normalized value would be (1 - 1) / (1 - 1), and the slider has to answer 0 for it
        // instead of dividing.
        ui::Slider_set_minValue(slider, 1);
        EXPECT_EQ(1.0f, ui::Slider_get_value(slider));
        EXPECT_EQ(0.0f, ui::Slider_get_normalizedValue(slider));
        // A normalized 0 puts the fill's right anchor on its left one, which leaves the fill no
        // width, and puts the handle at the left end.
        EXPECT_EQ(0.0f, ve::RectTransform_get_anchorMax(RectOf(fill)).x);
        EXPECT_EQ(0.0f, ve::RectTransform_get_anchorMin(RectOf(handle)).x);
    }

    TEST_F(SliderTest, RightToLeftPutsTheFillsMinimumAndTheHandleAtTheMirroredPlace)
    {
        ui::Slider_set_direction(slider, ui::SliderDirection::RightToLeft);
        // A value of 0.25 is measured from the right edge here, so its place is 1 - 0.25 = 0.75.
        // The fill covers 0.75 to 1, and both of the handle's x anchors sit on 0.75.
        ui::Slider_set_value(slider, 0.25f);
        EXPECT_FLOAT_EQ(0.75f, ve::RectTransform_get_anchorMin(RectOf(fill)).x);
        EXPECT_FLOAT_EQ(1.0f, ve::RectTransform_get_anchorMax(RectOf(fill)).x);
        EXPECT_FLOAT_EQ(0.75f, ve::RectTransform_get_anchorMin(RectOf(handle)).x);
        EXPECT_FLOAT_EQ(0.75f, ve::RectTransform_get_anchorMax(RectOf(handle)).x);
        // Across the sliding axis the handle's anchors span the whole area, whatever the value is.
        EXPECT_EQ(0.0f, ve::RectTransform_get_anchorMin(RectOf(handle)).y);
        EXPECT_EQ(1.0f, ve::RectTransform_get_anchorMax(RectOf(handle)).y);
    }

    TEST_F(SliderTest, AFilledFillImageTakesTheAmountAndKeepsFullAnchors)
    {
        // An image of the filled type cuts its own picture by fillAmount. The fill's rect
        // therefore has to stay full size; with shortened anchors as well, the value would be
        // applied twice.
        ui::Image_set_type(fillImage, ui::ImageType::Filled);
        ui::Slider_set_value(slider, 0.4f);
        EXPECT_FLOAT_EQ(0.4f, ui::Image_get_fillAmount(fillImage));
        EXPECT_EQ(0.0f, ve::RectTransform_get_anchorMin(RectOf(fill)).x);
        EXPECT_EQ(1.0f, ve::RectTransform_get_anchorMax(RectOf(fill)).x);
    }

    TEST_F(SliderTest, RaisingTheMinimumAboveTheValueClampsItAndReports)
    {
        ui::Slider_set_value(slider, 0.2f);
        // Drops the report of 0.2, so the one entry expected below can come only from the
        // clamping.
        g_Floats.clear();
        ui::Slider_set_minValue(slider, 0.5f);
        EXPECT_EQ(0.5f, ui::Slider_get_value(slider));
        ASSERT_EQ(1u, g_Floats.size());
        EXPECT_EQ(0.5f, g_Floats[0]);
    }

    TEST_F(SliderTest, APressOnTheHandleKeepsTheValueOneOnTheTrackJumpsAndADragKeepsTheGrabPoint)
    {
        // Puts the handle's centre at the middle of the track. The handle's rect is read after
        // this, since setting the value moves it.
        ui::Slider_set_value(slider, 0.5f);
        const ve::Rect track = ScreenRect(object);
        const ve::Rect knob = ScreenRect(handle);
        // On the handle, 4 pixels right of its centre, then 50 pixels further right: a quarter.
        const float grabX = knob.x + knob.width * 0.5f + 4, y = track.y + track.height * 0.5f;
        ui::Slider_OnPointerDown(slider, Pointer(grabX, y));
        // The press lands 4 pixels off the centre. Were it taken as a jump, the value would become
        // 104 / 200 = 0.52.
        EXPECT_FLOAT_EQ(0.5f, ui::Slider_get_value(slider));
        ui::Slider_OnDrag(slider, Pointer(grabX + 50, y));
        // The offset of the grab is subtracted: 50 of 200 pixels add 0.25 to 0.5. Without the
        // subtraction the result would be 154 / 200 = 0.77, far outside the tolerance.
        EXPECT_NEAR(0.75f, ui::Slider_get_value(slider), 1e-4f);
        // A right-button drag changes nothing.
        ui::Slider_OnDrag(slider, Pointer(grabX + 90, y, ui::InputButton::Right));
        // Had the right button counted, the handle would have followed 90 pixels from the grab, to
        // 0.95.
        EXPECT_NEAR(0.75f, ui::Slider_get_value(slider), 1e-4f);
        // On the track at a fifth of its width: the value jumps there.
        ui::Slider_OnPointerDown(slider, Pointer(track.x + track.width * 0.2f, y));
        // The handle now covers about 140 to 160 of the 200 pixels, so a press at 40 is clearly
        // beside it and sets 40 / 200 = 0.2.
        EXPECT_NEAR(0.2f, ui::Slider_get_value(slider), 1e-4f);
        ui::PointerEventData* potential = Pointer(0, 0);
        // Set to true first, so the check below proves that the handler clears it. With the flag
        // off, a drag starts without waiting for the pointer to travel the threshold distance.
        potential->useDragThreshold = true;
        ui::Slider_OnInitializePotentialDrag(slider, potential);
        EXPECT_FALSE(potential->useDragThreshold);
    }

    TEST_F(SliderTest, LeftAndRightStepWhileUpAndDownNavigateAndAnInactiveSliderNavigates)
    {
        // A selectable above the slider, for the up move.
        ve::GameObject* above = MakeUI("Above", canvas, {200, 20}, false);
        // Straight above the slider and clear of it, so it is a target for Up while Left, Right
        // and Down find nothing.
        ve::RectTransform_set_anchoredPosition(RectOf(above), {0, 100});
        auto* aboveSelectable = Add<ui::Selectable>(above, ui::SelectableClass());
        ui::Slider_set_value(slider, 0.5f);
        ve::GameObject* sliderObject = object;

        struct Case
        {
            ui::MoveDirection move;
            bool wholeNumbers;
            float value;
            bool selectsAbove;
        };
        // A step is a tenth of the range, 0.5 to 0.4 or 0.6 between 0 and 1, and with whole
        // numbers 5 goes to 6. Up and Down lie across a horizontal slider, so they leave the value
        // alone and move the selection if something lies that way.
        const Case cases[] = {
            {ui::MoveDirection::Left, false, 0.4f, false},
            {ui::MoveDirection::Right, false, 0.6f, false},
            {ui::MoveDirection::Right, true, 6.0f, false},
            {ui::MoveDirection::Up, false, 0.5f, true},
            {ui::MoveDirection::Down, false, 0.5f, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(int(c.move) * 10 + int(c.wholeNumbers));
            // Whole numbers go off before the value is set, since 0.5 would otherwise be rounded
            // to 0. The maximum also comes before the value, or 5 would be cut to 1.
            ui::Slider_set_wholeNumbers(slider, false);
            ui::Slider_set_maxValue(slider, c.wholeNumbers ? 10.0f : 1.0f);
            ui::Slider_set_value(slider, c.wholeNumbers ? 5.0f : 0.5f);
            ui::Slider_set_wholeNumbers(slider, c.wholeNumbers);
            // Selected afresh for each case, because the Up case leaves the other object selected
            // and the Down case after it expects the slider.
            ui::EventSystem_SetSelectedGameObject(eventSystem, sliderObject);
            ui::Slider_OnMove(slider, Move(c.move));
            EXPECT_NEAR(c.value, ui::Slider_get_value(slider), 1e-5f);
            EXPECT_EQ(c.selectsAbove ? above : sliderObject, ui::EventSystem_get_currentSelectedGameObject(eventSystem));
        }
        // Not interactable: Right navigates (nothing lies right) and keeps the value; Up selects above.
        ui::Slider_set_maxValue(slider, 1.0f);
        ui::Slider_set_value(slider, 0.5f);
        ui::Selectable_set_interactable(slider, false);
        ui::EventSystem_SetSelectedGameObject(eventSystem, sliderObject);
        ui::Slider_OnMove(slider, Move(ui::MoveDirection::Right));
        EXPECT_EQ(0.5f, ui::Slider_get_value(slider));
        ui::Slider_OnMove(slider, Move(ui::MoveDirection::Up));
        EXPECT_EQ(above, ui::EventSystem_get_currentSelectedGameObject(eventSystem));
        // Interactable but disabled: the same.
        ui::Selectable_set_interactable(slider, true);
        // Interactable was switched back on just before, so the disabled component alone is what
        // keeps Left from stepping.
        ve::Behaviour_set_enabled(slider, false);
        ui::EventSystem_SetSelectedGameObject(eventSystem, sliderObject);
        ui::Slider_OnMove(slider, Move(ui::MoveDirection::Left));
        EXPECT_EQ(0.5f, ui::Slider_get_value(slider));
        ui::Slider_OnMove(slider, Move(ui::MoveDirection::Up));
        EXPECT_EQ(above, ui::EventSystem_get_currentSelectedGameObject(eventSystem));
        (void)aboveSelectable;
    }

    // ---- Dropdown ----
    struct DropdownTest : SliderDropdownTest
    {
        // A 160 x 30 dropdown at the canvas's middle; below it the 160 x 150 template with a
        // viewport, a content 28 high at its top and one 20 high row (a toggle with a text) at the
        // content's middle; its value reported into g_Ints.
        void SetUp() override
        {
            SliderDropdownTest::SetUp();
            object = MakeUI("Dropdown", canvas, {160, 30}, false);
            dropdown = Add<ui::Dropdown>(object, ui::DropdownClass());
            // Its width of 0 is added to anchors that span the dropdown, which gives the 160. The
            // pivot on its top edge and the anchors on the dropdown's bottom edge make it hang
            // below, and the position of 2 lets it overlap the dropdown by 2 units.
            templateObject = MakeUI("Template", object, {0, 150}, false);
            ve::RectTransform* rect = RectOf(templateObject);
            ve::RectTransform_set_anchorMin(rect, {0, 0});
            ve::RectTransform_set_anchorMax(rect, {1, 0});
            ve::RectTransform_set_pivot(rect, {0.5f, 1});
            ve::RectTransform_set_anchoredPosition(rect, {0, 2});
            ve::GameObject* viewport = Stretched("Viewport", templateObject);
            content = MakeUI("Content", viewport, {0, 28}, false);
            ve::RectTransform_set_anchorMin(RectOf(content), {0, 1});
            ve::RectTransform_set_anchorMax(RectOf(content), {1, 1});
            ve::RectTransform_set_pivot(RectOf(content), {0.5f, 1});
            ve::RectTransform_set_anchoredPosition(RectOf(content), {0, 0});
            row = MakeUI("Item", content, {0, 20}, false);
            ve::RectTransform_set_anchorMin(RectOf(row), {0, 0.5f});
            ve::RectTransform_set_anchorMax(RectOf(row), {1, 0.5f});
            (void)Add<ui::Toggle>(row, ui::ToggleClass());
            ve::GameObject* label = Stretched("Item Label", row, true);
            rowText = Add<ui::Text>(label, ui::TextClass());
            ui::Dropdown_set_template(dropdown, rect);
            ui::Dropdown_set_itemText(dropdown, rowText);
            // Switched off once its parts are built. The dropdown copies it for each list it
            // opens, and the template itself should not show.
            ve::GameObject_SetActive(templateObject, false);
            managed::ListObject* options = ui::Dropdown_get_options(dropdown);
            for (const char* text : {"A", "B", "C"})
            {
                ui::DropdownOption* option = ui::DropdownOption_New(managed::StringNew(text), nullptr);
                managed::ListAddRaw(options, &option);
            }
            // The options went straight into the list object and past the dropdown, so it has to
            // be told to refresh.
            ui::Dropdown_RefreshShownValue(dropdown);
            // Set before the listener is added, so this change leaves no entry in g_Ints.
            ui::Dropdown_set_value(dropdown, 1);
            ve::Events::VeltoEvent1_AddListener(ui::Dropdown_get_onValueChanged(dropdown), Receiver<int32_t>("ReceiveInt"));
        }
        // Reads the rows of the list that is open now. After a list closes and another opens, the
        // rows have to be fetched again through this.
        ui::DropdownListItem* Item(int32_t index) { return ui::ListItem<ui::DropdownListItem*>(dropdown->m_Items, index); }
        std::string NameOf(ve::Object* object) { return Text(ve::Object_get_name(object)); }
        static std::string Text(managed::String* text)
        {
            char* utf8 = managed::StringToUtf8(text);
            std::string result = utf8;
            managed::FreeText(utf8);
            return result;
        }
        // Counts direct children by name. A closing list is still counted until its object is
        // destroyed.
        int32_t ListsUnder(ve::GameObject* parent)
        {
            int32_t lists = 0;
            ve::Transform* transform = ve::GameObject_get_transform(parent);
            for (int32_t i = 0; i < ve::Transform_get_childCount(transform); ++i)
                lists += NameOf(ve::Transform_GetChild(transform, i)) == ui::kDropdownListName ? 1 : 0;
            return lists;
        }

        ve::GameObject* object = nullptr;
        ve::GameObject* templateObject = nullptr;
        ve::GameObject* content = nullptr;
        ve::GameObject* row = nullptr;
        ui::Text* rowText = nullptr;
        ui::Dropdown* dropdown = nullptr;
    };

    TEST_F(DropdownTest, ThreeOptionsAtValueOneBuildThreeNamedRowsWithTheSecondOnAndSelected)
    {
        ui::Dropdown_Show(dropdown);
        ASSERT_TRUE(ve::Object_op_Implicit(dropdown->m_Dropdown));
        ASSERT_EQ(3, dropdown->m_Items->m_Size);
        const char* names[] = {"Item 0: A", "Item 1: B", "Item 2: C"};
        for (int32_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(names[i], NameOf(ve::Component_get_gameObject(Item(i))));
            EXPECT_EQ(i == 1, ui::Toggle_get_isOn(Item(i)->m_Toggle));
            EXPECT_EQ(std::string(i == 0 ? "A" : i == 1 ? "B" : "C"), Text(ui::Text_get_text(Item(i)->m_Text)));
        }
        // The row of the current value also takes the selection, so moving with keys starts from
        // it.
        EXPECT_EQ(ve::Component_get_gameObject(Item(1)), ui::EventSystem_get_currentSelectedGameObject(eventSystem));
        // The rows are linked down and up.
        EXPECT_EQ(Item(1)->m_Toggle, ui::Selectable_get_navigation(Item(0)->m_Toggle).m_SelectOnDown);
        EXPECT_EQ(Item(0)->m_Toggle, ui::Selectable_get_navigation(Item(1)->m_Toggle).m_SelectOnUp);
        // offsetMin.y = -10 - (-28) - 14 = 4, offsetMax.y = 10 - 0 - 14 = -4, h = 20: 4 + 3 x 20 + 4.
        ve::RectTransform* listContent = ve::CastAs<ve::RectTransform>(ve::Transform_get_parent(Item(0)->m_RectTransform));
        EXPECT_FLOAT_EQ(68.0f, ve::RectTransform_get_sizeDelta(listContent).y);
        EXPECT_FLOAT_EQ(68.0f, ve::RectTransform_get_rect(ve::GameObject_GetComponent<ve::RectTransform>(dropdown->m_Dropdown)).height)
            << "the list shrinks to its content";
        // The template's row stays inactive; the template too.
        EXPECT_FALSE(ve::GameObject_get_activeSelf(templateObject));
    }

    TEST_F(DropdownTest, AListStickingOutBelowTheCanvasFlipsOnYOnly)
    {
        const ve::Rect screen = ScreenRect(canvas);
        // The dropdown's centre is 40 above the canvas's bottom, so its lower edge is at 25 and
        // the list's top at 27. A list 68 high would end at 27 - 68 = -41, outside the canvas.
        ve::RectTransform_set_anchoredPosition(RectOf(object), {0, -screen.height * 0.5f + 40});
        ui::Dropdown_Show(dropdown);
        ASSERT_TRUE(ve::Object_op_Implicit(dropdown->m_Dropdown));
        ve::RectTransform* list = ve::GameObject_GetComponent<ve::RectTransform>(dropdown->m_Dropdown);
        EXPECT_EQ(0.0f, ve::RectTransform_get_pivot(list).y) << "flipped from 1";
        // The flip mirrors pivot and anchors together: the list's bottom edge now hangs on the
        // dropdown's top edge at 55, and there is room above it.
        EXPECT_EQ(1.0f, ve::RectTransform_get_anchorMin(list).y);
        EXPECT_EQ(0.5f, ve::RectTransform_get_pivot(list).x) << "x is not flipped";
        EXPECT_EQ(0.0f, ve::RectTransform_get_anchorMin(list).x);
        EXPECT_EQ(1.0f, ve::RectTransform_get_anchorMax(list).x);
        const ve::Rect shown = ScreenRect(dropdown->m_Dropdown);
        EXPECT_GE(shown.y, screen.y) << "now above the dropdown, inside the canvas";
    }

    TEST_F(DropdownTest, ChoosingTheCurrentRowReportsNothingAndClosesTheList)
    {
        ui::Dropdown_Show(dropdown);
        ASSERT_EQ(3, dropdown->m_Items->m_Size);
        // Kept aside because the dropdown forgets its pointer on closing, while the test still has
        // to ask whether this object was destroyed.
        ve::GameObject* list = dropdown->m_Dropdown;
        g_Ints.clear();
        ui::Dropdown_OnSelectItem(dropdown, Item(1)->m_Toggle);
        EXPECT_TRUE(g_Ints.empty());
        EXPECT_EQ(1, ui::Dropdown_get_value(dropdown));
        // The blocker goes at once, before any frame has run, so the canvas takes input again
        // while the list is still fading.
        EXPECT_FALSE(ve::Object_op_Implicit(dropdown->m_Blocker));
        Frames(4, 0.1);
        EXPECT_EQ(nullptr, dropdown->m_Dropdown);
        EXPECT_FALSE(ve::Object_op_Implicit(list)) << "destroyed after the fade";
        // Another row reports its index once.
        ui::Dropdown_Show(dropdown);
        ASSERT_EQ(3, dropdown->m_Items->m_Size);
        // Item now reads the second list; the rows of the first one are destroyed.
        ui::Dropdown_OnSelectItem(dropdown, Item(2)->m_Toggle);
        EXPECT_EQ(std::vector<int32_t>{2}, g_Ints);
    }

    TEST_F(DropdownTest, TheBlockerCoversTheCanvasOneBelowTheListsSortingOrder)
    {
        ui::Dropdown_Show(dropdown);
        ASSERT_TRUE(ve::Object_op_Implicit(dropdown->m_Blocker));
        ve::Canvas* blockerCanvas = ve::GameObject_GetComponent<ve::Canvas>(dropdown->m_Blocker);
        ve::Canvas* listCanvas = ve::GameObject_GetComponent<ve::Canvas>(dropdown->m_Dropdown);
        ASSERT_NE(nullptr, blockerCanvas);
        EXPECT_TRUE(ve::Canvas_get_overrideSorting(blockerCanvas));
        // One below the list's 30000, so a press on the list reaches the list and a press
        // elsewhere lands on the blocker.
        EXPECT_EQ(29999, ve::Canvas_get_sortingOrder(blockerCanvas));
        EXPECT_EQ(30000, ve::Canvas_get_sortingOrder(listCanvas));
        // Its parent is the canvas and not the dropdown, which lets it cover everything and not
        // just the dropdown's rect.
        EXPECT_EQ(canvas, ve::Component_get_gameObject(ve::Transform_get_parent(ve::GameObject_get_transform(dropdown->m_Blocker))));
        EXPECT_NE(nullptr, ve::GameObject_GetComponent<ui::Button>(dropdown->m_Blocker));
    }

    TEST_F(DropdownTest, HideThenShowWithinTheFadeOpensNoSecondList)
    {
        ui::Dropdown_Show(dropdown);
        ve::GameObject* first = dropdown->m_Dropdown;
        ASSERT_TRUE(ve::Object_op_Implicit(first));
        ui::Dropdown_Hide(dropdown);
        // Shorter than the fade, so the first list still exists when Show is called again.
        Frames(1, 0.05);
        ui::Dropdown_Show(dropdown);
        // Show does nothing while the dropdown still holds a list, even one that is closing. The
        // hide goes on, and the list is gone after the next 0.3 seconds.
        EXPECT_EQ(first, dropdown->m_Dropdown);
        EXPECT_EQ(1, ListsUnder(object));
        Frames(3, 0.1);
        EXPECT_EQ(nullptr, dropdown->m_Dropdown);
        EXPECT_EQ(0, ListsUnder(object));
        ui::Dropdown_Show(dropdown);
        EXPECT_TRUE(ve::Object_op_Implicit(dropdown->m_Dropdown)) << "after the fade a new list opens";
    }

    TEST_F(DropdownTest, AnInvalidTemplateLogsItsFirstFailingCheckAndOpensNothing)
    {
        // The item text outside the row, and the item image outside too: the text's check comes first.
        ve::GameObject* outside = MakeUI("Outside", templateObject, {10, 10});
        // The text sits below the template but not below the row that carries the toggle, so it
        // could not be found in a copied row.
        ui::Dropdown_set_itemText(dropdown, Add<ui::Text>(outside, ui::TextClass()));
        ve::GameObject* outsideImage = MakeUI("Outside Image", templateObject, {10, 10});
        ui::Dropdown_set_itemImage(dropdown, Add<ui::ImageGraphic>(outsideImage, ui::ImageClass()));
        ui::Dropdown_Show(dropdown);
        EXPECT_EQ(nullptr, dropdown->m_Dropdown);
        EXPECT_FALSE(dropdown->validTemplate);
        EXPECT_FALSE(ve::GameObject_get_activeSelf(templateObject));
        // The whole log is compared, so the misplaced image must not add a second entry: checking
        // stops at the first failure.
        EXPECT_EQ(std::vector<std::string>{std::string("0 ") + ui::kDropdownTextOutsideRow}, Logged());
        // No toggle below the template at all.
        Logged().clear();
        // Both references are cleared so that the checks on text and image cannot fail, and the
        // missing toggle is what gets reported.
        ui::Dropdown_set_itemText(dropdown, nullptr);
        ui::Dropdown_set_itemImage(dropdown, nullptr);
        // Destroyed immediately, since Show runs in the same frame and would still find the toggle
        // after a deferred destroy.
        ve::Object_DestroyImmediate(row);
        ui::Dropdown_Show(dropdown);
        EXPECT_EQ(std::vector<std::string>{std::string("0 ") + ui::kDropdownNoRowToggle}, Logged());
        // No template.
        Logged().clear();
        ui::Dropdown_set_template(dropdown, nullptr);
        ui::Dropdown_Show(dropdown);
        EXPECT_EQ(std::vector<std::string>{std::string("0 ") + ui::kDropdownNoTemplate}, Logged());
    }

    TEST_F(SliderDropdownTest, GetOrAddComponentReturnsAnExistingComponentAndAddsNone)
    {
        ve::GameObject* go = MakeUI("Grouped", canvas, {10, 10}, false);
        auto* group = Add<ve::CanvasGroup>(go, managed::ClassOf<ve::CanvasGroup>());
        // The count taken here is the measure for both halves: it stays the same when the group is
        // found and grows by exactly one when the canvas is added.
        managed::Array* before = ve::GameObject_GetComponents<ve::Component>(go);
        EXPECT_EQ(group, ui::Dropdown_GetOrAddComponent<ve::CanvasGroup>(go));
        EXPECT_EQ(managed::ArrayGetLength(before), managed::ArrayGetLength(ve::GameObject_GetComponents<ve::Component>(go)));
        ve::Canvas* added = ui::Dropdown_GetOrAddComponent<ve::Canvas>(go);
        ASSERT_TRUE(ve::Object_op_Implicit(added));
        EXPECT_EQ(added, ve::GameObject_GetComponent<ve::Canvas>(go));
        EXPECT_EQ(managed::ArrayGetLength(before) + 1, managed::ArrayGetLength(ve::GameObject_GetComponents<ve::Component>(go)));
    }
}
