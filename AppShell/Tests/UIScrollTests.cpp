// The toolkit's scroll view and scroll bar in the player started as main starts it (headless, on the
// sample without its second scene), over player-loop frames on an injected clock: the scroll
// view's drags, wheel, inertia, springs, clamping, normalized position and reports, the bars it binds
// with their visibility and the viewport room they take, and the scroll bar's steps, drags and track
// paging. The views stand at the world origin without a canvas, so a screen point is a world point.
// The engine starts once per process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AppShell/Tests/UIGraphicTestSupport.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UI/Scrollbar.h"
#include "ManagedApi/UI/ScrollRect.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"

using namespace uigraphic_tests;
using ui::EventTriggerType;

namespace
{
    ::testing::Environment* const s_UIScrollEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, Player()));

    // The injected clock the time manager reads, in seconds.
    double g_ScrollClock = 1000.0;
    // A plain function because the services table stores a function pointer. The clock only moves
    // forward and is not reset between tests, so each test goes on from the time the one before it
    // reached.
    double ScrollClock() { return g_ScrollClock; }

    // What the recording listeners received, in order.
    std::vector<float> g_ScrollFloats;
    // Shared by the whole process, so a test must start from an empty list: SetUp clears both
    // lists, and MakeScrollView clears this one again after its settling frame.
    std::vector<ve::Vector2> g_Vectors;
    // It holds no data: a delegate needs a target object, and the receivers write to the lists
    // above, so it makes no difference which instance is called.
    class ScrollRecorder : public managed::Object
    {
    };
    // Filled by DeclareScrollTestClasses. Until then it is null, which also serves as the mark
    // that the test image has not been registered yet.
    managed::Class* g_ScrollRecorder = nullptr;
    void ScrollReceiveFloat(ScrollRecorder*, float value) { g_ScrollFloats.push_back(value); }
    void ReceiveVector2(ScrollRecorder*, ve::Vector2 value) { g_Vectors.push_back(value); }
    void DeclareScrollTestClasses(managed::Image* image)
    {
        // The names registered here are the ones Record looks up by string with one parameter, so
        // a renamed receiver must be renamed in both places.
        auto recorder = managed::DeclareClass<ScrollRecorder>(image, "UIScrollTests", "Recorder");
        g_ScrollRecorder = recorder.Get();
        recorder.InstanceMethod<&ScrollReceiveFloat>("ReceiveFloat");
        recorder.InstanceMethod<&ReceiveVector2>("ReceiveVector2");
    }
    // Adds a recording listener to an event of one argument. T must be the argument type of both
    // the event and the named receiver, since the receiver is found by name and parameter count
    // alone and nothing here compares the types.
    template <class T>
    void Record(ve::Events::VeltoEvent1* event, const char* method)
    {
        // The action's definition is open, so it is first closed over T's class. The delegate is
        // then made of that closed class, on a new recorder and its looked-up method.
        managed::Class* argument = managed::ClassOf<T>();
        managed::Class* action = managed::ClassInflate(ve::Events::VeltoAction1Definition(), &argument, 1);
        ve::Events::VeltoEvent1_AddListener(event, managed::DelegateNew(action, managed::ObjectNew(g_ScrollRecorder),
                                                                          managed::ClassGetMethodFromName(g_ScrollRecorder, method, 1)));
    }

    ve::Vector2 V(float x, float y) { return ve::Vector2{x, y}; }

    // A left-button record at the screen point (no press camera: the point is a world point).
    ui::PointerEventData* Pointer(ve::Vector2 position)
    {
        ui::PointerEventData* record = ui::PointerEventData_New(nullptr);
        record->button = ui::InputButton::Left;
        record->position = position;
        return record;
    }

    // The base of all the fixtures here. A test builds its view or bar, sends pointer events
    // straight to the object, and calls LoopFrame for whatever the toolkit does once a frame.
    // Handlers act at once, so a check placed before LoopFrame sees the handler's work and one
    // placed after it sees the frame's too.
    struct ScrollTest : UIGraphicTest
    {
        static void SetUpTestSuite()
        {
            UIGraphicTest::SetUpTestSuite();
            // The derived fixtures inherit this function, so it runs once for each suite. The
            // check keeps the image from being registered a second time.
            if (g_ScrollRecorder == nullptr)
                managed::RegisterImageContents("UIScrollTests.dll", &DeclareScrollTestClasses);
        }
        void SetUp() override
        {
            UIGraphicTest::SetUp();
            ASSERT_NE(nullptr, g_ScrollRecorder);
            // Saved before anything is replaced, since TearDown puts exactly these services back.
            // The copy below differs from them in the clock alone, so the frame's other services
            // keep working.
            m_SavedServices = GetPlayerLoopServices();
            PlayerLoopServices services = m_SavedServices;
            services.getTimeSinceStartup = &ScrollClock;
            InstallPlayerLoopServices(services);
            ve::Time_set_timeScale(1.0f);
            // Two frames, so that by the start of the test two successive readings, 0.1 apart,
            // have come from the injected clock. With one frame the step could still span the
            // change from the other clock.
            LoopFrame(0.1);
            LoopFrame(0.1);
            // Cleared after the frames, so that a report they cause does not count in the test.
            g_ScrollFloats.clear();
            g_Vectors.clear();
        }
        void TearDown() override
        {
            // The base cleans up while the injected clock is still in place, and the saved
            // services return last.
            UIGraphicTest::TearDown();
            InstallPlayerLoopServices(m_SavedServices);
        }

        // One player-loop frame, the clock moved on by the seconds first.
        static void LoopFrame(double seconds)
        {
            // The clock moves before the frame fires, so the frame itself sees the step. A step of
            // 0 is allowed and makes a frame in which no time passes.
            g_ScrollClock += seconds;
            Player()->Controller().DisplayLink()->Fire();
        }

        // A scroll view of the size centred on the world origin, its content's top-left corner at the
        // view's top-left (anchors and pivot at the top-left), one axis or both.
        ui::ScrollRect* MakeScrollView(ve::Vector2 viewSize, ve::Vector2 contentSize, bool horizontal, ui::ScrollRectMovementType movement)
        {
            // The fixture remembers one view and one content. A test that builds several in a loop
            // destroys the view at the end of each round, or the earlier one would stay in the
            // scene with nothing pointing to it.
            view = MakeUI("Scroll", nullptr, viewSize, false);
            content = RectOf(MakeUI("Content", view, contentSize, false));
            TopLeft(content);
            auto* scroll = Add<ui::ScrollRect>(view, ui::ScrollRectClass());
            ui::ScrollRect_set_content(scroll, content);
            // Only the horizontal axis is set. The vertical one keeps the component's own default,
            // and the vertical tests rely on that being on.
            scroll->m_Horizontal = horizontal;
            scroll->m_MovementType = movement;
            Record<ve::Vector2>(ui::ScrollRect_get_onValueChanged(scroll), "ReceiveVector2");
            // This frame lets the new view settle with its listener already attached. The list is
            // emptied afterwards, so a test counts its reports from zero.
            LoopFrame(0.1);
            g_Vectors.clear();
            return scroll;
        }
        // With anchors and pivot all at the top-left, an anchored position of (0, 0) means that
        // the two corners meet. Scrolling down raises y and scrolling right lowers x: a 1000-tall
        // content in a 500-tall view has its bottom edge on the view's at y = 500.
        static void TopLeft(ve::RectTransform* rect)
        {
            ve::RectTransform_set_anchorMin(rect, V(0, 1));
            ve::RectTransform_set_anchorMax(rect, V(0, 1));
            ve::RectTransform_set_pivot(rect, V(0, 1));
            ve::RectTransform_set_anchoredPosition(rect, V(0, 0));
        }
        // The size delta is added to the span between the anchors. Anchors (1, 0) and (1, 1) with
        // a delta of (20, 0) give a strip 20 wide, as tall as its parent, and the pivot decides
        // which edges stay put when the delta changes later.
        static void Stretch(ve::RectTransform* rect, ve::Vector2 anchorMin, ve::Vector2 anchorMax, ve::Vector2 pivot, ve::Vector2 sizeDelta)
        {
            ve::RectTransform_set_anchorMin(rect, anchorMin);
            ve::RectTransform_set_anchorMax(rect, anchorMax);
            ve::RectTransform_set_pivot(rect, pivot);
            ve::RectTransform_set_sizeDelta(rect, sizeDelta);
            ve::RectTransform_set_anchoredPosition(rect, V(0, 0));
        }
        // A scroll bar on the object, its handle a child filling the bar's rect across.
        ui::Scrollbar* MakeBar(ve::GameObject* go, ui::ScrollbarDirection direction)
        {
            auto* bar = Add<ui::Scrollbar>(go, ui::ScrollbarClass());
            // The handle has no size of its own. Its rect comes from its anchors, which the bar
            // sets from value and size: at value 0 and size 0.2 they run from 0 to 0.2 along the
            // bar.
            ve::RectTransform* handle = RectOf(MakeUI("Handle", go, V(0, 0), false));
            ui::Scrollbar_set_direction(bar, direction);
            ui::Scrollbar_set_handleRect(bar, handle);
            return bar;
        }

        // Leaves the drag open, so a test can look at the content while it is still held and then
        // call EndDrag. No frame runs in between. The expectations also check that the target has
        // a handler for each event.
        void Drag(ve::GameObject* target, ve::Vector2 from, ve::Vector2 to)
        {
            ui::PointerEventData* record = Pointer(from);
            EXPECT_TRUE(ui::ExecuteEvents_Execute(target, record, EventTriggerType::InitializePotentialDrag));
            EXPECT_TRUE(ui::ExecuteEvents_Execute(target, record, EventTriggerType::BeginDrag));
            // The same record carries on with a new position, so the move is the difference
            // between the two points, wherever the drag began.
            record->position = to;
            EXPECT_TRUE(ui::ExecuteEvents_Execute(target, record, EventTriggerType::Drag));
        }
        void EndDrag(ve::GameObject* target, ve::Vector2 at)
        {
            ui::PointerEventData* record = Pointer(at);
            EXPECT_TRUE(ui::ExecuteEvents_Execute(target, record, EventTriggerType::EndDrag));
        }
        // The content moves against the sign of the delta, by the delta times the sensitivity: -10
        // at a sensitivity of 25 raises its y by 250.
        void Wheel(ve::GameObject* target, ve::Vector2 delta)
        {
            ui::PointerEventData* record = Pointer(V(0, 0));
            record->scrollDelta = delta;
            EXPECT_TRUE(ui::ExecuteEvents_Execute(target, record, EventTriggerType::Scroll));
        }
        // Reads the content that MakeScrollView or MakeBarredView made last. The scroll bar
        // fixture makes none, so its tests must not call this.
        ve::Vector2 Position() const { return ve::RectTransform_get_anchoredPosition(content); }

        ve::GameObject* view = nullptr;
        ve::RectTransform* content = nullptr;
        PlayerLoopServices m_SavedServices;
    };

    // The distance past an edge at which elastic content stands for a given pull. For 100 in a
    // view of 500: 100 * 0.55 / 500 = 0.11, and (1 - 1 / 1.11) * 500 = 49.55. It nears the view's
    // size but never reaches it. The overstretch is a magnitude, and the caller adds the sign.
    float Rubber(float overStretch, float viewSize) { return (1.0f - 1.0f / (overStretch * 0.55f / viewSize + 1.0f)) * viewSize; }
}

// ---- Movement ----

TEST_F(ScrollTest, ADragPastAnEdgeStandsPastItByTheRubberDeltaWhenElasticAtTheEdgeWhenClampedAndFreeOtherwise)
{
    // A 500 x 1000 content in a 500 x 500 view: from the top it may go 500 up, none down.
    struct Case
    {
        const char* name;
        ui::ScrollRectMovementType movement;
        float dragY;     // the pointer's move
        float expected;  // the content's anchored y after it
    };
    const float rubber = Rubber(100.0f, 500.0f);
    // Pins the helper to a number worked out by hand, so that the cases below do not rest on the
    // formula alone.
    EXPECT_NEAR(49.55f, rubber, 0.01f);
    // The edges are at y = 0 and y = 500. A drag of 600 goes 100 past the bottom, so elastic
    // content stands at 500 + 49.55 = 549.55, while clamped content stays at 500. Inside the range
    // the content follows the pointer one to one.
    const Case cases[] = {
        {"elastic, 100 past the top", ui::ScrollRectMovementType::Elastic, -100.0f, -rubber},
        {"elastic, 100 past the bottom", ui::ScrollRectMovementType::Elastic, 600.0f, 500.0f + rubber},
        {"elastic, inside", ui::ScrollRectMovementType::Elastic, 300.0f, 300.0f},
        {"clamped, 100 past the top", ui::ScrollRectMovementType::Clamped, -100.0f, 0.0f},
        {"clamped, 100 past the bottom", ui::ScrollRectMovementType::Clamped, 600.0f, 500.0f},
        {"unrestricted", ui::ScrollRectMovementType::Unrestricted, -100.0f, -100.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeScrollView(V(500, 500), V(500, 1000), false, c.movement);
        // The sideways 37 is there to be ignored: x would follow it if the switched-off axis still
        // took part.
        Drag(view, V(0, 0), V(37, c.dragY));
        // No frame has run since the drag, so this is the position the drag handler itself set,
        // before a spring could act on it.
        EXPECT_NEAR(c.expected, Position().y, 1e-3f);
        EXPECT_EQ(0.0f, Position().x) << "horizontal movement is off";
        EndDrag(view, V(37, c.dragY));
        ve::Object_DestroyImmediate(view);
    }
}

TEST_F(ScrollTest, InertiaDecaysByTheDecelerationRateEachSecondAndStopsBelowOneUnitASecond)
{
    // The content can travel 4500 and the whole glide is about 450 from y = 1000, so no edge comes
    // near and the elastic spring has no part in the numbers.
    auto* scroll = MakeScrollView(V(500, 500), V(500, 5000), false, ui::ScrollRectMovementType::Elastic);
    ve::RectTransform_set_anchoredPosition(content, V(0, 1000));
    LoopFrame(0.1);
    ui::ScrollRect_set_velocity(scroll, V(0, 1000));
    float expectedVelocity = 1000.0f;
    float expectedY = 1000.0f;
    for (int frame = 0; frame < 10; ++frame)
    {
        LoopFrame(0.1);
        // The speed decays first and the content then moves at the decayed speed. The factor for
        // 0.1 seconds is about 0.8185, so the first frame brings 818.5 units a second and a move
        // of 81.9. In the other order the expected y would be too large.
        expectedVelocity *= std::pow(0.135f, 0.1f);
        expectedY += expectedVelocity * 0.1f;
    }
    // Ten factors of 0.135 to the power 0.1 multiply to 0.135, which leaves 135 of the 1000.
    EXPECT_NEAR(135.0f, ui::ScrollRect_get_velocity(scroll).y, 0.05f) << "after one second";
    EXPECT_NEAR(expectedY, Position().y, 0.05f);

    float lastMoving = 0.0f;
    // From 135 the speed needs about 25 frames to fall below 1, so 40 is ample, and the bound ends
    // the loop even if the content never stops.
    for (int frame = 0; frame < 40 && ui::ScrollRect_get_velocity(scroll).y != 0.0f; ++frame)
    {
        // Read before the frame, so after the loop it holds the speed of the last frame that began
        // in motion.
        lastMoving = ui::ScrollRect_get_velocity(scroll).y;
        LoopFrame(0.1);
    }
    EXPECT_EQ(0.0f, ui::ScrollRect_get_velocity(scroll).y);
    // The two checks enclose the threshold. The last speed is about 1.10, still at least 1, and
    // one more decay makes it about 0.90, below 1, which is when it becomes exactly 0.
    EXPECT_GE(lastMoving, 1.0f) << "the last moving frame's speed";
    EXPECT_LT(lastMoving * std::pow(0.135f, 0.1f), 1.0f);
    const float rest = Position().y;
    // The gliding frames have reported too, so the list is emptied before the frame that must stay
    // silent.
    g_Vectors.clear();
    LoopFrame(0.1);
    EXPECT_EQ(rest, Position().y);
    EXPECT_TRUE(g_Vectors.empty()) << "a still frame reports nothing";
}

TEST_F(ScrollTest, AnElasticOvershootSpringsBackToTheEdgeAndRests)
{
    struct Case
    {
        const char* name;
        ve::Vector2 contentSize;
        float dragY;
    };
    // The small content is padded to the view downward from its top pivot, so it returns to the top.
    const Case cases[] = {{"long content past its top", V(500, 1000), -100.0f}, {"content smaller than the view, dragged down", V(500, 200), -80.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* scroll = MakeScrollView(V(500, 500), c.contentSize, false, ui::ScrollRectMovementType::Elastic);
        Drag(view, V(0, 0), V(0, c.dragY));
        EndDrag(view, V(0, c.dragY));
        // Makes sure that the drag really left the content past the edge, at about -49.6 and -40.4
        // in the two cases. Without this the loop below could pass on content that never moved.
        ASSERT_LT(Position().y, -1.0f);
        // A second at 60 frames a second, then the slow tail at 10.
        float previous = Position().y;
        // 60 frames of 1/60 second and then 30 of 0.1, four seconds in all. The small steps try
        // the spring while it is fast, and the large ones give it time to come to rest.
        for (int frame = 0; frame < 90; ++frame)
        {
            LoopFrame(frame < 60 ? 1.0 / 60.0 : 0.1);
            // Compared with the frame before, not with the start, so a single step back shows up.
            // The small allowance is for rounding.
            EXPECT_GE(Position().y, previous - 1e-4f) << "frame " << frame << ": the spring only pulls toward the edge";
            EXPECT_LE(Position().y, 1e-3f) << "frame " << frame << ": no overshoot";
            previous = Position().y;
        }
        EXPECT_NEAR(0.0f, Position().y, 1e-4f);
        // Exactly zero, not merely small: a remaining speed would keep the content moving and the
        // frame after this one would report.
        EXPECT_EQ(0.0f, ui::ScrollRect_get_velocity(scroll).y);
        g_Vectors.clear();
        LoopFrame(0.1);
        EXPECT_TRUE(g_Vectors.empty()) << "at rest";
        ve::Object_DestroyImmediate(view);
    }
}

TEST_F(ScrollTest, ClampedContentNeverPassesAnEdgeByDragWheelOrInertia)
{
    auto* scroll = MakeScrollView(V(500, 500), V(500, 1000), false, ui::ScrollRectMovementType::Clamped);
    // At 40 units a notch, the first wheel below asks for 120 down from the top edge.
    scroll->m_ScrollSensitivity = 40.0f;
    Wheel(view, V(0, 3));  // a positive wheel moves the content down: past the top
    EXPECT_EQ(0.0f, Position().y);
    Wheel(view, V(0, -20));  // 800 up: stops at the bottom edge
    EXPECT_NEAR(500.0f, Position().y, 1e-3f);
    // The content already stands on the bottom edge, so the whole 250 would carry it past.
    Drag(view, V(0, 0), V(0, 250));
    EXPECT_NEAR(500.0f, Position().y, 1e-3f);
    EndDrag(view, V(0, 250));

    // 50 units short of the bottom edge. At 2000 units a second the first frame of 0.05 seconds
    // would carry the content about 90, so inertia meets the edge at once.
    ve::RectTransform_set_anchoredPosition(content, V(0, 450));
    LoopFrame(0.1);
    ui::ScrollRect_set_velocity(scroll, V(0, 2000));
    for (int frame = 0; frame < 20; ++frame)
    {
        LoopFrame(0.05);
        EXPECT_LE(Position().y, 500.0f + 1e-3f) << "frame " << frame;
    }
    EXPECT_NEAR(500.0f, Position().y, 1e-3f);
}

TEST_F(ScrollTest, ContentSmallerThanTheViewCannotScroll)
{
    MakeScrollView(V(500, 500), V(500, 200), false, ui::ScrollRectMovementType::Clamped);
    // Tried both ways, since a limit on one side alone would pass with a single drag. The first
    // drag is not ended: the second begins again from its own point.
    Drag(view, V(0, 0), V(0, 120));
    EXPECT_EQ(0.0f, Position().y);
    Drag(view, V(0, 0), V(0, -120));
    EXPECT_EQ(0.0f, Position().y);
    Wheel(view, V(0, -5));
    EXPECT_EQ(0.0f, Position().y);
}

TEST_F(ScrollTest, ANormalizedPositionOfZeroOneAlignsTheLeftAndTopEdgesAndMovesUnderAHundredthAreIgnored)
{
    auto* scroll = MakeScrollView(V(500, 500), V(1000, 1000), true, ui::ScrollRectMovementType::Elastic);
    // Away from both targets, so that the next call has to move both axes.
    ve::RectTransform_set_anchoredPosition(content, V(-300, 200));
    ui::ScrollRect_set_normalizedPosition(scroll, V(0, 1));
    EXPECT_NEAR(0.0f, Position().x, 1e-3f) << "left edges meet";
    EXPECT_NEAR(0.0f, Position().y, 1e-3f) << "top edges meet";
    // On each axis 500 units are hidden. x is -500 times the horizontal value, and y is 500 times
    // one minus the vertical value, so (1, 0) gives (-500, 500).
    ui::ScrollRect_set_normalizedPosition(scroll, V(1, 0));
    EXPECT_NEAR(-500.0f, Position().x, 1e-3f);
    EXPECT_NEAR(500.0f, Position().y, 1e-3f);
    const ve::Vector2 normalized = ui::ScrollRect_get_normalizedPosition(scroll);
    EXPECT_NEAR(1.0f, normalized.x, 1e-5f);
    EXPECT_NEAR(0.0f, normalized.y, 1e-5f);

    // 0.000005 of the 500 hidden units is a move of 0.0025 (ignored); 0.1 is 50.
    const float y = Position().y;
    ui::ScrollRect_set_verticalNormalizedPosition(scroll, 0.000005f);
    EXPECT_EQ(y, Position().y);
    // Both axes get a speed, so the checks can tell the axis that was set, which stops, from the
    // other, which keeps its 7.
    ui::ScrollRect_set_velocity(scroll, V(7, 7));
    ui::ScrollRect_set_verticalNormalizedPosition(scroll, 0.1f);
    // (1 - 0.1) * 500 = 450, a move of 50 from the 500 where the content stood.
    EXPECT_NEAR(450.0f, Position().y, 1e-3f);
    EXPECT_EQ(7.0f, ui::ScrollRect_get_velocity(scroll).x);
    EXPECT_EQ(0.0f, ui::ScrollRect_get_velocity(scroll).y) << "the moved axis stops";
}

TEST_F(ScrollTest, AFrameReportsTheNormalizedPositionOnceWhenSomethingMovedAndNothingWhenStill)
{
    auto* scroll = MakeScrollView(V(500, 500), V(500, 1000), false, ui::ScrollRectMovementType::Clamped);
    scroll->m_ScrollSensitivity = 25.0f;
    // Two still frames come first: a view that reported every frame would already fail here.
    LoopFrame(0.1);
    LoopFrame(0.1);
    EXPECT_TRUE(g_Vectors.empty());
    Wheel(view, V(0, -10));  // 250 of 500
    EXPECT_TRUE(g_Vectors.empty()) << "reports come from the frame";
    LoopFrame(0.1);
    ASSERT_EQ(1u, g_Vectors.size());
    // The content stands 250 below its top out of 500 hidden units, so the vertical value is 1 -
    // 250 / 500 = 0.5.
    EXPECT_NEAR(0.5f, g_Vectors[0].y, 1e-5f);
    LoopFrame(0.1);
    EXPECT_EQ(1u, g_Vectors.size());
}

// A frame with no time between two drag frames (a paused clock) must not turn the drag's velocity
// into a division by zero: the velocity stays as it was, and the release glides on.
TEST_F(ScrollTest, ADragFrameWithoutTimeKeepsTheVelocityAndTheReleaseStaysFinite)
{
    auto* scroll = MakeScrollView(V(500, 500), V(500, 5000), false, ui::ScrollRectMovementType::Elastic);
    // Well inside the 4500 units of travel, so that no edge bends the drag or the glide.
    ve::RectTransform_set_anchoredPosition(content, V(0, 2000));
    LoopFrame(0.1);
    // One record serves the whole drag, so each event continues from the same press.
    ui::PointerEventData* record = Pointer(V(0, 0));
    ASSERT_TRUE(ui::ExecuteEvents_Execute(view, record, EventTriggerType::BeginDrag));
    for (int frame = 1; frame <= 3; ++frame)
    {
        // 20 units for each frame of 0.1 seconds is a pointer speed of 200 units a second, which
        // gives the drag a velocity worth keeping.
        record->position = V(0, 20.0f * float(frame));
        ASSERT_TRUE(ui::ExecuteEvents_Execute(view, record, EventTriggerType::Drag));
        LoopFrame(0.1);
    }
    const ve::Vector2 before = ui::ScrollRect_get_velocity(scroll);
    ASSERT_GT(before.y, 10.0f);
    // The pointer moves another 20 units before the frame without time. A velocity taken from that
    // frame would be 20 divided by 0.
    record->position = V(0, 80);
    ASSERT_TRUE(ui::ExecuteEvents_Execute(view, record, EventTriggerType::Drag));
    LoopFrame(0.0);
    // Confirms that the frame really had no time in it. Otherwise the equal velocities below would
    // prove nothing.
    EXPECT_EQ(0.0f, ve::Time_get_unscaledDeltaTime());
    EXPECT_EQ(before.y, ui::ScrollRect_get_velocity(scroll).y);
    EXPECT_EQ(before.x, ui::ScrollRect_get_velocity(scroll).x);

    ASSERT_TRUE(ui::ExecuteEvents_Execute(view, record, EventTriggerType::EndDrag));
    const float released = Position().y;
    for (int frame = 0; frame < 5; ++frame)
        LoopFrame(0.1);
    // Needed beside the comparison below, because an infinite position would also be greater than
    // the released one.
    EXPECT_TRUE(std::isfinite(Position().y));
    EXPECT_GT(Position().y, released) << "inertia carries the content on";
    EXPECT_TRUE(std::isfinite(ui::ScrollRect_get_velocity(scroll).y));
}

TEST_F(ScrollTest, AHundredFrameDragAllocatesNoManagedMemoryAfterWarmUp)
{
    auto* scroll = MakeScrollView(V(500, 500), V(500, 5000), false, ui::ScrollRectMovementType::Elastic);
    // The view gets a bar so that the measured frames include the work of keeping a bar in step
    // with the content.
    ve::GameObject* barObject = MakeUI("Vertical", view, V(20, 0), false);
    Stretch(RectOf(barObject), V(1, 0), V(1, 1), V(1, 1), V(20, 0));
    ui::ScrollRect_set_verticalScrollbar(scroll, MakeBar(barObject, ui::ScrollbarDirection::BottomToTop));
    LoopFrame(0.1);
    ui::PointerEventData* record = Pointer(V(0, 0));
    // The handlers and the late update are called directly, not through events and player-loop
    // frames, so that the byte count covers the scroll view's work and not the rest of a frame.
    ui::ScrollRect_OnBeginDrag(scroll, record);
    // Step i puts the pointer at 3 * i, so each step after the first moves the content by 3 units
    // and has something to report.
    auto step = [&](int i) {
        record->position = V(0, 3.0f * float(i));
        ui::ScrollRect_OnDrag(scroll, record);
        ui::ScrollRect_LateUpdate(scroll);
    };
    // The first ten steps take the allocations that happen once. Step 0 moves nothing, so it
    // belongs here and not among the counted ones.
    for (int i = 0; i < 10; ++i)
        step(i);
    const size_t reports = g_Vectors.size();
    // Read after the warm-up and compared for equality below, so a single managed byte allocated
    // in the hundred steps fails the test. The recorder's list is native memory and does not
    // count.
    const uint64_t allocated = managed::GCGetAllocatedBytes();
    for (int i = 10; i < 110; ++i)
        step(i);
    EXPECT_EQ(allocated, managed::GCGetAllocatedBytes());
    EXPECT_EQ(reports + 100, g_Vectors.size()) << "every frame moved and reported";
    // The last step is number 109, and 109 * 3 = 327.
    EXPECT_NEAR(327.0f, Position().y, 1e-3f);
    ui::ScrollRect_OnEndDrag(scroll, record);
}

// ---- Scroll bars and layout ----

namespace
{
    // A scroll view with a stretched viewport and bars on its right and bottom edges (20 thick),
    // children of the scroll view, with the visibility and spacing given.
    struct BarsTest : ScrollTest
    {
        // Unlike MakeScrollView, it adds no listener, so g_Vectors stays empty in the tests that
        // use it.
        ui::ScrollRect* MakeBarredView(ve::Vector2 contentSize, ui::ScrollbarVisibility visibility, float spacing)
        {
            view = MakeUI("Scroll", nullptr, V(500, 500), false);
            ve::GameObject* viewportObject = MakeUI("Viewport", view, V(0, 0), false);
            viewport = RectOf(viewportObject);
            // With its pivot at the top-left, the viewport gives up room at its right and bottom
            // edges, where the bars stand, when its size delta goes negative.
            Stretch(viewport, V(0, 0), V(1, 1), V(0, 1), V(0, 0));
            content = RectOf(MakeUI("Content", viewportObject, contentSize, false));
            TopLeft(content);
            verticalObject = MakeUI("Vertical", view, V(20, 0), false);
            // The pivot at the top-right keeps the right and top edges fixed, so a shorter
            // vertical bar leaves the bottom corner free. The horizontal bar's pivot at the
            // bottom-left frees the same corner from the other side.
            Stretch(RectOf(verticalObject), V(1, 0), V(1, 1), V(1, 1), V(20, 0));
            horizontalObject = MakeUI("Horizontal", view, V(0, 20), false);
            Stretch(RectOf(horizontalObject), V(0, 0), V(1, 0), V(0, 0), V(0, 20));
            vertical = MakeBar(verticalObject, ui::ScrollbarDirection::BottomToTop);
            horizontal = MakeBar(horizontalObject, ui::ScrollbarDirection::LeftToRight);
            auto* scroll = Add<ui::ScrollRect>(view, ui::ScrollRectClass());
            ui::ScrollRect_set_content(scroll, content);
            ui::ScrollRect_set_viewport(scroll, viewport);
            ui::ScrollRect_set_verticalScrollbar(scroll, vertical);
            ui::ScrollRect_set_horizontalScrollbar(scroll, horizontal);
            ui::ScrollRect_set_verticalScrollbarVisibility(scroll, visibility);
            ui::ScrollRect_set_horizontalScrollbarVisibility(scroll, visibility);
            ui::ScrollRect_set_verticalScrollbarSpacing(scroll, spacing);
            ui::ScrollRect_set_horizontalScrollbarSpacing(scroll, spacing);
            // Two frames, so the second works with the visibility and sizes that the first one
            // set.
            LoopFrame(0.1);
            LoopFrame(0.1);
            return scroll;
        }
        // Reads the bar's own active flag, which does not depend on its parents.
        static bool Shown(ve::GameObject* go) { return ve::GameObject_get_activeSelf(go); }

        ve::RectTransform* viewport = nullptr;
        ve::GameObject* verticalObject = nullptr;
        ve::GameObject* horizontalObject = nullptr;
        ui::Scrollbar* vertical = nullptr;
        ui::Scrollbar* horizontal = nullptr;
    };
}

TEST_F(BarsTest, AutoHidingBarsGiveTheirRoomToTheViewportOnlyWhileTheContentNeedsThem)
{
    struct Case
    {
        const char* name;
        ve::Vector2 contentSize;
        bool verticalShown, horizontalShown;
        ve::Vector2 viewportSizeDelta, horizontalBarSizeDelta, verticalBarSizeDelta;
    };
    // A shown bar takes its thickness and the spacing, 20 + 5 = 25. In the taller case the
    // viewport is left 475 wide, still enough for a content of 400, so the horizontal bar stays
    // hidden. A hidden bar is laid out too: there the unseen horizontal bar still gets its -25.
    const Case cases[] = {
        {"fits: full viewport, no bars", V(400, 400), false, false, V(0, 0), V(0, 20), V(20, 0)},
        {"taller: the vertical bar and its spacing narrow the viewport", V(400, 800), true, false, V(-25, 0), V(-25, 20), V(20, 0)},
        {"wider: the horizontal bar lowers the viewport", V(800, 400), false, true, V(0, -25), V(0, 20), V(20, -25)},
        // 490 fits 500 but not the 475 left under the horizontal bar: the vertical bar's room is kept.
        {"wider, then taller than what the horizontal bar leaves", V(600, 490), true, true, V(-25, -25), V(-25, 20), V(20, -25)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeBarredView(c.contentSize, ui::ScrollbarVisibility::AutoHideAndExpandViewport, 5.0f);
        EXPECT_EQ(c.verticalShown, Shown(verticalObject));
        EXPECT_EQ(c.horizontalShown, Shown(horizontalObject));
        const ve::Vector2 sizeDelta = ve::RectTransform_get_sizeDelta(viewport);
        EXPECT_EQ(c.viewportSizeDelta.x, sizeDelta.x);
        EXPECT_EQ(c.viewportSizeDelta.y, sizeDelta.y);
        const ve::Vector2 horizontalBar = ve::RectTransform_get_sizeDelta(RectOf(horizontalObject));
        EXPECT_EQ(c.horizontalBarSizeDelta.x, horizontalBar.x);
        EXPECT_EQ(c.horizontalBarSizeDelta.y, horizontalBar.y);
        const ve::Vector2 verticalBar = ve::RectTransform_get_sizeDelta(RectOf(verticalObject));
        EXPECT_EQ(c.verticalBarSizeDelta.x, verticalBar.x);
        EXPECT_EQ(c.verticalBarSizeDelta.y, verticalBar.y);
        ve::Object_DestroyImmediate(view);
    }
}

TEST_F(BarsTest, APermanentBarShowsExactlyWhileItsAxisIsEnabled)
{
    auto* scroll = MakeBarredView(V(400, 400), ui::ScrollbarVisibility::Permanent, 0.0f);
    EXPECT_TRUE(Shown(verticalObject)) << "permanent: shown though the content fits";
    EXPECT_TRUE(Shown(horizontalObject));
    EXPECT_EQ(0.0f, ve::RectTransform_get_sizeDelta(viewport).x) << "a permanent bar takes no room";
    // Written to the field and not through a setter, so it is the next frame that hides the bar.
    scroll->m_Vertical = false;
    LoopFrame(0.1);
    EXPECT_FALSE(Shown(verticalObject));
    EXPECT_TRUE(Shown(horizontalObject));
}

TEST_F(BarsTest, ABarAndTheContentMoveEachOther)
{
    // Vertical only: 1500 of content in 500 of view, the handle a third of the bar.
    auto* scroll = MakeBarredView(V(400, 1500), ui::ScrollbarVisibility::AutoHide, 0.0f);
    // The content is 400 wide in a view of 500, so this bar hides and the vertical one keeps its
    // full length of 500.
    ASSERT_FALSE(Shown(horizontalObject));
    EXPECT_NEAR(1.0f / 3.0f, ui::Scrollbar_get_size(vertical), 1e-5f);
    EXPECT_NEAR(1.0f, ui::Scrollbar_get_value(vertical), 1e-5f) << "content at its top";

    // Drag the handle by its centre to where its lower edge stands a quarter of the free travel up.
    ve::RectTransform* handle = ui::Scrollbar_get_handleRect(vertical);
    // The rect is relative to the handle's pivot, so its centre is worked out from it and then
    // turned into a world point, which is also the screen point the drag needs.
    const ve::Rect handleRect = ve::RectTransform_get_rect(handle);
    const ve::Vector3 grab = ve::Transform_TransformPoint(handle, ve::Vector3{handleRect.x + handleRect.width / 2, handleRect.y + handleRect.height / 2, 0});
    // The handle takes a third of the 500 units, which leaves 333.3 to move in.
    const float travel = 500.0f * (2.0f / 3.0f);
    // Measured from the bar's pivot at its top-right corner: -10 is the middle of its 20 width and
    // -500 its lower end. From there go up 83.3 for a quarter of the travel and 83.3 for half the
    // handle, which puts the handle's centre at y = -333.3.
    const ve::Vector3 target = ve::Transform_TransformPoint(RectOf(verticalObject), ve::Vector3{-10.0f, -500.0f + 0.25f * travel + 250.0f / 3.0f, 0});
    Drag(verticalObject, V(grab.x, grab.y), V(target.x, target.y));
    EXPECT_NEAR(0.25f, ui::Scrollbar_get_value(vertical), 1e-4f);
    EXPECT_NEAR(0.25f, ui::ScrollRect_get_verticalNormalizedPosition(scroll), 1e-4f);
    // A value of 0.25 leaves (1 - 0.25) * 1000 = 750 units of content above the view.
    EXPECT_NEAR(750.0f, Position().y, 0.05f);

    ve::RectTransform_set_anchoredPosition(content, V(0, 250));
    // Content moved from outside reaches the bar only through a frame, while a bar's change moves
    // the content at once, as the checks without a frame below show.
    LoopFrame(0.1);
    EXPECT_NEAR(0.75f, ui::Scrollbar_get_value(vertical), 1e-4f) << "moving the content moves the bar";

    // A replaced bar no longer moves the content; its successor does.
    ve::GameObject* otherObject = MakeUI("Other", view, V(20, 500), false);
    ui::Scrollbar* other = MakeBar(otherObject, ui::ScrollbarDirection::BottomToTop);
    ui::ScrollRect_set_verticalScrollbar(scroll, other);
    // Were the old bar still bound, this would send the content to its bottom, at y = 1000.
    ui::Scrollbar_set_value(vertical, 0.0f);
    EXPECT_NEAR(250.0f, Position().y, 0.05f);
    ui::Scrollbar_set_value(other, 0.5f);
    EXPECT_NEAR(500.0f, Position().y, 0.05f);
}

// ---- Scroll bar ----

namespace
{
    // A 200 x 20 bar centred on the origin, its handle directly inside it.
    struct ScrollbarTest : ScrollTest
    {
        // The bar runs from -100 to 100. A size of 0.2 makes the handle 40 long and leaves 160
        // units of travel, so the handle's left edge stands at -100 + 160 * value on a
        // left-to-right bar. The start value is set without a report and the listener comes last,
        // so the setup leaves nothing in g_ScrollFloats.
        ui::Scrollbar* MakeTrackBar(ui::ScrollbarDirection direction, float size, float value)
        {
            barObject = MakeUI("Bar", nullptr, V(200, 20), false);
            ui::Scrollbar* bar = MakeBar(barObject, direction);
            ui::Scrollbar_set_size(bar, size);
            ui::Scrollbar_Set(bar, value, false);
            Record<float>(ui::Scrollbar_get_onValueChanged(bar), "ReceiveFloat");
            return bar;
        }
        ve::GameObject* barObject = nullptr;
    };
}

TEST_F(ScrollbarTest, StepsRoundTheRawValueToTheNearestStepTiesToEven)
{
    ui::Scrollbar* bar = MakeTrackBar(ui::ScrollbarDirection::LeftToRight, 0.2f, 0.0f);
    // Three steps allow the values 0, 0.5 and 1, so a raw value is doubled, rounded and halved.
    ui::Scrollbar_set_numberOfSteps(bar, 3);
    struct Case
    {
        float raw, stepped;
    };
    // 0.3 doubles to 0.6 and rounds to 1, which gives 0.5. The ties are 0.25, which doubles to 0.5
    // and goes down to 0, and 0.75, which doubles to 1.5 and goes up to 2, giving 1.
    for (const Case& c : {Case{0.2f, 0.0f}, Case{0.3f, 0.5f}, Case{0.25f, 0.0f}, Case{0.75f, 1.0f}, Case{0.6f, 0.5f}})
    {
        ui::Scrollbar_Set(bar, c.raw, false);
        EXPECT_EQ(c.raw, bar->m_Value);
        EXPECT_EQ(c.stepped, ui::Scrollbar_get_value(bar)) << c.raw;
    }
    EXPECT_NEAR(0.5f, ui::Scrollbar_get_stepSize(bar), 1e-6f);
}

TEST_F(ScrollbarTest, SetReportsOnlyAChangedSteppedValueKeepsTheRawOneAndClamps)
{
    ui::Scrollbar* bar = MakeTrackBar(ui::ScrollbarDirection::LeftToRight, 0.2f, 0.5f);
    ui::Scrollbar_set_numberOfSteps(bar, 3);
    // Kept to show that the handle stands still when the stepped value does.
    const ve::Vector2 anchor = ve::RectTransform_get_anchorMin(ui::Scrollbar_get_handleRect(bar));
    g_ScrollFloats.clear();
    // The raw value goes from 0.5 to 0.6, but both round to the step 0.5, so only the stored raw
    // value changes.
    ui::Scrollbar_Set(bar, 0.6f);
    EXPECT_TRUE(g_ScrollFloats.empty());
    EXPECT_EQ(0.6f, bar->m_Value);
    EXPECT_EQ(anchor.x, ve::RectTransform_get_anchorMin(ui::Scrollbar_get_handleRect(bar)).x) << "no visuals either";

    // With 0 steps the value is continuous again, so the clamped ends can be read without
    // rounding.
    ui::Scrollbar_set_numberOfSteps(bar, 0);
    g_ScrollFloats.clear();
    ui::Scrollbar_Set(bar, 1.7f);
    EXPECT_EQ(1.0f, bar->m_Value);
    ui::Scrollbar_Set(bar, -0.2f);
    EXPECT_EQ(0.0f, bar->m_Value);
    // Each call reports once, and with the clamped value rather than the one passed in.
    EXPECT_EQ((std::vector<float>{1.0f, 0.0f}), g_ScrollFloats);
    EXPECT_EQ(0.0f, ve::RectTransform_get_anchorMin(ui::Scrollbar_get_handleRect(bar)).x);
    EXPECT_NEAR(0.2f, ve::RectTransform_get_anchorMax(ui::Scrollbar_get_handleRect(bar)).x, 1e-6f);
}

TEST_F(ScrollbarTest, ABarOfSizeOneIgnoresDrags)
{
    // A handle as long as its bar has no travel, so a pointer move has no distance to be measured
    // against.
    ui::Scrollbar* bar = MakeTrackBar(ui::ScrollbarDirection::LeftToRight, 1.0f, 0.3f);
    Drag(barObject, V(0, 0), V(60, 0));
    Drag(barObject, V(0, 0), V(-80, 0));
    EXPECT_EQ(0.3f, bar->m_Value);
    EXPECT_TRUE(g_ScrollFloats.empty());

    // The same drag on a smaller handle moves the value, the grab point staying under the pointer.
    ui::Scrollbar_set_size(bar, 0.2f);
    // At 0.5 the handle covers -20 to 20, so the grab at 5 lies on it, off its centre. 32 / 160 =
    // 0.2 is then added to 0.5.
    ui::Scrollbar_Set(bar, 0.5f, false);
    Drag(barObject, V(5, 0), V(37, 0));  // 32 of the 160 free units
    EXPECT_NEAR(0.7f, ui::Scrollbar_get_value(bar), 1e-5f);
}

TEST_F(ScrollbarTest, APressOnTheTrackPagesOneSizeAFrameTowardThePointerUntilTheHandleIsUnderIt)
{
    struct Case
    {
        const char* name;
        ui::ScrollbarDirection direction;
        float start, pressX;
        std::vector<float> values;  // at the press, then after each frame
    };
    // In the last case the press is at -10. At 0.2 the handle covers -68 to -28 and must go on,
    // and at 0.4 it covers -36 to 4, so paging ends there. A right-to-left bar has its 0 at the
    // right, so paging left raises the value.
    const Case cases[] = {
        {"left of the handle", ui::ScrollbarDirection::LeftToRight, 1.0f, -90.0f, {0.8f, 0.6f, 0.4f, 0.2f, 0.0f}},
        {"right of the handle", ui::ScrollbarDirection::LeftToRight, 0.0f, 90.0f, {0.2f, 0.4f, 0.6f, 0.8f, 1.0f}},
        {"left of a right-to-left handle raises the value", ui::ScrollbarDirection::RightToLeft, 0.0f, -90.0f, {0.2f, 0.4f, 0.6f, 0.8f, 1.0f}},
        {"stops under the pointer", ui::ScrollbarDirection::LeftToRight, 0.0f, -10.0f, {0.2f, 0.4f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ui::Scrollbar* bar = MakeTrackBar(c.direction, 0.2f, c.start);
        ui::PointerEventData* record = Pointer(V(c.pressX, 0));
        ASSERT_TRUE(ui::ExecuteEvents_Execute(barObject, record, EventTriggerType::PointerDown));
        EXPECT_EQ(1u, g_ScrollFloats.size()) << "the first page comes with the press";
        // At most four more pages are needed. The extra frames show that paging stops by itself
        // while the button is still held.
        for (int frame = 0; frame < 7; ++frame)
            LoopFrame(0.1);
        // An assertion, because the loop below indexes the expected values by the number of
        // reports.
        ASSERT_EQ(c.values.size(), g_ScrollFloats.size());
        for (size_t i = 0; i < g_ScrollFloats.size(); ++i)
            EXPECT_NEAR(c.values[i], g_ScrollFloats[i], 1e-5f) << i;
        const ve::Rect handle = ve::RectTransform_get_rect(ui::Scrollbar_get_handleRect(bar));
        // The rect's x is the handle's left edge from its pivot. Nothing here is scaled, so the
        // width can be added to the world point as it is.
        const ve::Vector3 handleLeft = ve::Transform_TransformPoint(ui::Scrollbar_get_handleRect(bar), ve::Vector3{handle.x, 0, 0});
        EXPECT_LE(handleLeft.x, c.pressX);
        EXPECT_GE(handleLeft.x + handle.width, c.pressX) << "the handle lies under the pointer";

        ASSERT_TRUE(ui::ExecuteEvents_Execute(barObject, record, EventTriggerType::PointerUp));
        // The pointer goes to the other side, off the handle, so a repeat still running on this
        // record would page back and add reports.
        record->position = V(-c.pressX, 0);
        for (int frame = 0; frame < 3; ++frame)
            LoopFrame(0.1);
        EXPECT_EQ(c.values.size(), g_ScrollFloats.size()) << "the release ends the repeat";
        // The next case counts its reports from the press, so it needs an empty list.
        g_ScrollFloats.clear();
        ve::Object_DestroyImmediate(barObject);
    }
}

TEST_F(ScrollbarTest, MovesAlongAnAutomaticallyNavigatedBarStepItsValueAndMovesAcrossItNavigate)
{
    struct Case
    {
        const char* name;
        ui::ScrollbarDirection direction;
        int32_t steps;
        ui::MoveDirection move;
        float expected;  // from 0.5
    };
    // Without steps a move changes the value by 0.1, and with 5 steps by 1 / (5 - 1) = 0.25. The
    // sign follows the bar's direction: right lowers the value where it grows to the left, and up
    // lowers it where it grows downward. A move across the bar leaves 0.5 as it was.
    const Case cases[] = {
        {"left on a left-to-right bar", ui::ScrollbarDirection::LeftToRight, 0, ui::MoveDirection::Left, 0.4f},
        {"right on a left-to-right bar", ui::ScrollbarDirection::LeftToRight, 0, ui::MoveDirection::Right, 0.6f},
        {"right on a right-to-left bar", ui::ScrollbarDirection::RightToLeft, 0, ui::MoveDirection::Right, 0.4f},
        {"right with 5 steps", ui::ScrollbarDirection::LeftToRight, 5, ui::MoveDirection::Right, 0.75f},
        {"up on a horizontal bar navigates", ui::ScrollbarDirection::LeftToRight, 0, ui::MoveDirection::Up, 0.5f},
        {"up on a top-to-bottom bar", ui::ScrollbarDirection::TopToBottom, 0, ui::MoveDirection::Up, 0.4f},
        {"left on a vertical bar navigates", ui::ScrollbarDirection::BottomToTop, 0, ui::MoveDirection::Left, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ui::Scrollbar* bar = MakeTrackBar(c.direction, 0.2f, 0.5f);
        ui::Scrollbar_set_numberOfSteps(bar, c.steps);
        ui::AxisEventData* move = ui::AxisEventData_New(nullptr);
        move->moveDir = c.move;
        // The event counts as handled for moves across the bar too, so the value below is what
        // tells the two kinds apart.
        ASSERT_TRUE(ui::ExecuteEvents_Execute(barObject, move, EventTriggerType::Move));
        EXPECT_NEAR(c.expected, ui::Scrollbar_get_value(bar), 1e-5f);
        ve::Object_DestroyImmediate(barObject);
    }
}
