// The managed rect transform over real rect transforms (layout values, corners, offsets, insets,
// anchored sizes, the engine's reapply request) and the managed rect offset over its native record.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace ve = VeltoEngine;

namespace
{
    // The transforms the reapply handlers were given, tagged by handler.
    std::vector<std::pair<std::string, managed::Object*>>& Reapplied()
    {
        // Made on first use and shared by the handlers and the tests, so it has to be cleared
        // between uses. It has no lock, because the request is always sent from the test's own
        // thread.
        static std::vector<std::pair<std::string, managed::Object*>> reapplied;
        return reapplied;
    }
    void FirstHandler(ve::RectTransform* driven) { Reapplied().emplace_back("first", driven); }
    void SecondHandler(ve::RectTransform* driven) { Reapplied().emplace_back("second", driven); }

    // Has a signature that does not fit the reapply event, so that a delegate of another type can
    // be built over it.
    void NoArguments() {}

    managed::Class* Handlers()
    {
        // The class is declared by the first call and reused afterwards, since the initializer of
        // a static local runs once.
        static managed::Class* handlers = [] {
            auto builder = managed::DeclareDerivedClass(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "Tests", "ReapplyHandlers",
                                                        managed::GetCoreClass("System", "Object"));
            builder.Method<&FirstHandler>("First");
            builder.Method<&SecondHandler>("Second");
            builder.Method<&NoArguments>("NoArguments");
            return builder.Get();
        }();
        return handlers;
    }
    managed::Delegate* ReapplyHandler(const char* name)
    {
        // The target is null because the handlers are plain functions without an instance. The
        // lookup asks for one parameter, so it finds First and Second but not NoArguments.
        return managed::DelegateNew(ve::RectTransform_ReapplyDrivenPropertiesClass(), nullptr, managed::ClassGetMethodFromName(Handlers(), name, 1));
    }

    // Returns an empty string if nothing was raised, so comparing with "" is how the tests state
    // that a call does not raise.
    std::string RaisedClass(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const managed::Raised& raised)
        {
            managed::Class* klass = managed::ObjectGetClass(raised.GetException());
            return std::string(managed::ClassGetNamespace(klass)) + "." + managed::ClassGetName(klass);
        }
        return {};
    }

    void ExpectVector2(ve::Vector2 value, float x, float y, const char* what)
    {
        EXPECT_FLOAT_EQ(value.x, x) << what;
        EXPECT_FLOAT_EQ(value.y, y) << what;
    }
    // Allows a difference of 0.0001, unlike the helper above, because world corners pass through a
    // matrix and may pick up small rounding errors.
    void ExpectVector3(ve::Vector3 value, float x, float y, float z, const char* what)
    {
        EXPECT_NEAR(value.x, x, 1e-4f) << what;
        EXPECT_NEAR(value.y, y, 1e-4f) << what;
        EXPECT_NEAR(value.z, z, 1e-4f) << what;
    }

    class RectTransformApiTest : public ScriptComponentTest
    {
    protected:
        void TearDown() override
        {
            // The record is a process-wide static, so it is emptied here. Otherwise the next test
            // would start with the transforms of this one.
            Reapplied().clear();
            ScriptComponentTest::TearDown();
        }

        // A game object whose transform is a rect transform, under the parent's transform when given.
        ve::RectTransform* NewRect(const char* name, GameObject* parent = nullptr)
        {
            GameObject* gameObject = CreateObjectOfType<GameObject>();
            gameObject->SetName(name);
            RectTransform* rect = CreateObjectOfType<RectTransform>();
            // Gives the default layout that the expected numbers build on, with pivot and anchors
            // at 0.5 on both axes.
            rect->Reset();
            gameObject->AddComponentInternal(rect);
            gameObject->SetActive(true);
            if (parent != nullptr)
                EXPECT_TRUE(SetParent(*rect, parent->QueryComponent<Transform>(), kLocalPositionStays));
            // The order of creation becomes the index used by GameObjectOf, so a test that refers
            // to index 0 means the first rect it made.
            m_Native.push_back(rect);
            return Wrap(rect);
        }
        // Asking again for the same native transform gives the same managed object. The reapply
        // test depends on this when it compares the handler's argument with its own pointer.
        ve::RectTransform* Wrap(RectTransform* rect) { return reinterpret_cast<ve::RectTransform*>(GetOrCreateScriptingWrapper(rect)); }
        GameObject* GameObjectOf(size_t index) { return &m_Native[index]->GetGameObject(); }

        // A rect transform whose rectangle is (-50, -25, 100, 50): size 100 x 50 about a centred pivot.
        ve::RectTransform* NewSizedRect()
        {
            ve::RectTransform* rect = NewRect("Sized");
            // With both anchors at one point the parent adds nothing, so the size delta is the
            // size itself. Half of it lies on either side of the pivot: 100 wide runs from -50 to
            // 50.
            ve::RectTransform_set_sizeDelta(rect, ve::Vector2{100.0f, 50.0f});
            return rect;
        }

        // The fill value marks elements that a call did not write; it should differ from any
        // corner coordinate the test expects.
        managed::Array* NewCorners(size_t length, float fill)
        {
            managed::Array* corners = managed::ArrayNew(managed::ClassOf<ve::Vector3>(), length);
            for (size_t i = 0; i < length; ++i)
                corners->Elements<ve::Vector3>()[i] = ve::Vector3{fill, fill, fill};
            return corners;
        }

        // Holds plain pointers for reaching the native side, and this class does not delete them.
        std::vector<RectTransform*> m_Native;
    };
}

TEST_F(RectTransformApiTest, TheWrapperOfARectTransformIsAManagedRectTransform)
{
    ve::RectTransform* rect = NewRect("Rect");
    ASSERT_NE(nullptr, rect);
    EXPECT_EQ(managed::ClassOf<ve::RectTransform>(), managed::ObjectGetClass(rect));
    // The engine finds the method it calls by name.
    EXPECT_NE(nullptr, GetCoreScriptingClasses()->rectTransform_SendReapplyDrivenProperties);
    // The two axes get different values, so an exchange of x and y would show.
    ve::RectTransform_set_pivot(rect, ve::Vector2{0.25f, 0.75f});
    ExpectVector2(ve::RectTransform_get_pivot(rect), 0.25f, 0.75f, "pivot");
    ve::RectTransform_set_anchoredPosition(rect, ve::Vector2{3.0f, 4.0f});
    ExpectVector2(ve::RectTransform_get_anchoredPosition(rect), 3.0f, 4.0f, "anchored position");
}

TEST_F(RectTransformApiTest, LocalCornersRunRoundTheRectangleAndNeedFourElements)
{
    ve::RectTransform* rect = NewSizedRect();
    const ve::Rect r = ve::RectTransform_get_rect(rect);
    // Asserted first, because the corner numbers below follow from this rectangle.
    ASSERT_FLOAT_EQ(-50.0f, r.x);
    ASSERT_FLOAT_EQ(-25.0f, r.y);

    // The two extra elements show that a longer array is accepted and that writing stops after the
    // fourth. The corners run lower left, upper left, upper right, lower right.
    managed::Array* six = NewCorners(6, 7.0f);
    ve::RectTransform_GetLocalCorners(rect, six);
    const ve::Vector3* c = six->Elements<ve::Vector3>();
    ExpectVector3(c[0], -50.0f, -25.0f, 0.0f, "corner 0");
    ExpectVector3(c[1], -50.0f, 25.0f, 0.0f, "corner 1");
    ExpectVector3(c[2], 50.0f, 25.0f, 0.0f, "corner 2");
    ExpectVector3(c[3], 50.0f, -25.0f, 0.0f, "corner 3");
    ExpectVector3(c[4], 7.0f, 7.0f, 7.0f, "element 4 untouched");
    ExpectVector3(c[5], 7.0f, 7.0f, 7.0f, "element 5 untouched");

    ScriptLogCapture log;
    managed::Array* three = NewCorners(3, 7.0f);
    // An array that is too short or null leads to a logged message and not to a raise. The three
    // elements keep their 7, so there is no partial write either.
    EXPECT_EQ("", RaisedClass([&] { ve::RectTransform_GetLocalCorners(rect, three); }));
    EXPECT_EQ("", RaisedClass([&] { ve::RectTransform_GetWorldCorners(rect, three); }));
    EXPECT_EQ("", RaisedClass([&] { ve::RectTransform_GetLocalCorners(rect, nullptr); }));
    for (int i = 0; i < 3; ++i)
        ExpectVector3(three->Elements<ve::Vector3>()[i], 7.0f, 7.0f, 7.0f, "short array unchanged");
    // Two messages from the local call, for the short array and the null one, and one from the
    // world call.
    EXPECT_EQ(2, log.Count(ve::kLocalCornersArrayMessage));
    EXPECT_EQ(1, log.Count(ve::kWorldCornersArrayMessage));
}

TEST_F(RectTransformApiTest, WorldCornersGoThroughTheLocalToWorldMatrix)
{
    ve::RectTransform* rect = NewSizedRect();
    ve::Transform_set_position(rect, ve::Vector3{10.0f, 20.0f, 30.0f});
    ve::Transform_set_localScale(rect, ve::Vector3{2.0f, 3.0f, 1.0f});
    managed::Array* corners = NewCorners(4, 0.0f);
    ve::RectTransform_GetWorldCorners(rect, corners);
    const ve::Vector3* c = corners->Elements<ve::Vector3>();
    // The local corner (-50, -25) is scaled by (2, 3) to (-100, -75) and then moved by the
    // position (10, 20). The local z of 0 leaves just the position's 30.
    ExpectVector3(c[0], 10.0f - 100.0f, 20.0f - 75.0f, 30.0f, "corner 0");
    ExpectVector3(c[1], 10.0f - 100.0f, 20.0f + 75.0f, 30.0f, "corner 1");
    ExpectVector3(c[2], 10.0f + 100.0f, 20.0f + 75.0f, 30.0f, "corner 2");
    ExpectVector3(c[3], 10.0f + 100.0f, 20.0f - 75.0f, 30.0f, "corner 3");
}

TEST_F(RectTransformApiTest, CornerOffsetsMoveOneCornerAndKeepTheOther)
{
    ve::RectTransform* rect = NewSizedRect();
    // Moves the left edge from -50 to -60 while the right edge stays at 50. The width becomes 110,
    // and the centred pivot moves by half of the added 10, to -5.
    ve::RectTransform_set_offsetMin(rect, ve::Vector2{-60.0f, -25.0f});
    ExpectVector2(ve::RectTransform_get_sizeDelta(rect), 110.0f, 50.0f, "size delta after offsetMin");
    ExpectVector2(ve::RectTransform_get_anchoredPosition(rect), -5.0f, 0.0f, "position after offsetMin");

    // The upper-right corner from (50, 25) to (70, 25): the lower-left stays at (-60, -25).
    ve::RectTransform_set_offsetMax(rect, ve::Vector2{70.0f, 25.0f});
    // The width now runs from -60 to 70, which is 130, and its middle is 5.
    ExpectVector2(ve::RectTransform_get_sizeDelta(rect), 130.0f, 50.0f, "size delta after offsetMax");
    ExpectVector2(ve::RectTransform_get_anchoredPosition(rect), 5.0f, 0.0f, "position after offsetMax");
}

TEST_F(RectTransformApiTest, InsetFromTheRightEdgeAnchorsToItAndKeepsTheOtherAxis)
{
    ve::RectTransform* rect = NewSizedRect();
    // Sets y to 7 beforehand, since an untouched 0 could not be told from a y that had been reset.
    ve::RectTransform_set_anchoredPosition(rect, ve::Vector2{0.0f, 7.0f});
    ve::RectTransform_SetInsetAndSizeFromParentEdge(rect, ve::RectTransformEdge::Right, 10.0f, 80.0f);
    ExpectVector2(ve::RectTransform_get_anchorMin(rect), 1.0f, 0.5f, "anchor min");
    ExpectVector2(ve::RectTransform_get_anchorMax(rect), 1.0f, 0.5f, "anchor max");
    ExpectVector2(ve::RectTransform_get_sizeDelta(rect), 80.0f, 50.0f, "size delta");
    // The pivot lies the inset plus its share of the size to the left of the edge: 10 + 80 * 0.5 =
    // 50, negative because it is measured from the right anchor.
    ExpectVector2(ve::RectTransform_get_anchoredPosition(rect), -50.0f, 7.0f, "anchored position");

    // The bottom edge works on y: anchored at 0, the pivot's share of the size above the inset.
    ve::RectTransform_SetInsetAndSizeFromParentEdge(rect, ve::RectTransformEdge::Bottom, 4.0f, 20.0f);
    ExpectVector2(ve::RectTransform_get_anchorMin(rect), 1.0f, 0.0f, "bottom anchor min");
    ExpectVector2(ve::RectTransform_get_sizeDelta(rect), 80.0f, 20.0f, "bottom size delta");
    // On y this is 4 + 20 * 0.5 = 14. The x values set by the call for the right edge must
    // survive.
    ExpectVector2(ve::RectTransform_get_anchoredPosition(rect), -50.0f, 14.0f, "bottom anchored position");
}

TEST_F(RectTransformApiTest, SizeWithCurrentAnchorsTakesThePartTheAnchorsSpan)
{
    // Has to be the first rect made, since the child is placed under the game object at index 0.
    ve::RectTransform* parent = NewRect("Parent");
    ve::RectTransform_set_sizeDelta(parent, ve::Vector2{400.0f, 100.0f});
    ve::RectTransform* child = NewRect("Child", GameObjectOf(0));
    ve::RectTransform_set_anchorMin(child, ve::Vector2{0.25f, 0.5f});
    ve::RectTransform_set_anchorMax(child, ve::Vector2{0.75f, 0.5f});
    ve::RectTransform_SetSizeWithCurrentAnchors(child, ve::RectTransformAxis::Horizontal, 200.0f);
    // The anchors span half of the parent's 400, which is 200. That already covers the requested
    // width, so nothing is left for the size delta.
    EXPECT_FLOAT_EQ(0.0f, ve::RectTransform_get_sizeDelta(child).x);
    EXPECT_FLOAT_EQ(200.0f, ve::RectTransform_get_rect(child).width);

    // No rect-transform parent: the parent's size counts as zero.
    ve::RectTransform* root = NewRect("Root");
    ve::RectTransform_set_anchorMin(root, ve::Vector2{0.25f, 0.0f});
    ve::RectTransform_set_anchorMax(root, ve::Vector2{0.75f, 1.0f});
    ve::RectTransform_SetSizeWithCurrentAnchors(root, ve::RectTransformAxis::Vertical, 200.0f);
    // The anchors span half of a parent size of zero, so the whole 200 must come from the size
    // delta.
    EXPECT_FLOAT_EQ(200.0f, ve::RectTransform_get_sizeDelta(root).y);
    // A parent that exists but has a plain transform counts like no parent: the anchors span the
    // full width of zero, and the delta is again 200.
    GameObject* plain = NewGameObject("Plain");
    ve::RectTransform* underPlain = NewRect("UnderPlain", plain);
    ve::RectTransform_set_anchorMax(underPlain, ve::Vector2{1.0f, 1.0f});
    ve::RectTransform_set_anchorMin(underPlain, ve::Vector2{0.0f, 0.0f});
    ve::RectTransform_SetSizeWithCurrentAnchors(underPlain, ve::RectTransformAxis::Horizontal, 200.0f);
    EXPECT_FLOAT_EQ(200.0f, ve::RectTransform_get_sizeDelta(underPlain).x);

    // An axis past y raises before anything is written.
    const ve::Vector2 before = ve::RectTransform_get_sizeDelta(child);
    EXPECT_EQ("System.IndexOutOfRangeException",
              RaisedClass([&] { ve::RectTransform_SetSizeWithCurrentAnchors(child, ve::RectTransformAxis(2), 50.0f); }));
    ExpectVector2(ve::RectTransform_get_sizeDelta(child), before.x, before.y, "unchanged after a bad axis");
}

TEST_F(RectTransformApiTest, TheEnginesReapplyRequestReachesEveryHandlerWithTheDrivenTransform)
{
    ve::RectTransform* rect = NewRect("Driven");
    managed::Delegate* first = ReapplyHandler("First");
    managed::Delegate* second = ReapplyHandler("Second");
    ve::RectTransform_add_reapplyDrivenProperties(first);
    ve::RectTransform_add_reapplyDrivenProperties(second);
    // Starts on the native side, so the request passes through the method the engine looked up by
    // name before it reaches the managed event.
    m_Native[0]->SendReapplyDrivenProperties();
    // The handlers run in the order in which they were added, and both get the very wrapper object
    // that the test holds.
    const std::vector<std::pair<std::string, managed::Object*>> expected = {{"first", rect}, {"second", rect}};
    EXPECT_EQ(expected, Reapplied());

    Reapplied().clear();
    // The event belongs to the class and not to one transform, so handlers left on it would also
    // be called in later tests.
    ve::RectTransform_remove_reapplyDrivenProperties(first);
    ve::RectTransform_remove_reapplyDrivenProperties(second);
    m_Native[0]->SendReapplyDrivenProperties();
    EXPECT_TRUE(Reapplied().empty());

    // A delegate of another type is refused and leaves the event as it was.
    managed::Delegate* other =
        managed::DelegateNew(ve::Application_LowMemoryCallbackClass(), nullptr, managed::ClassGetMethodFromName(Handlers(), "NoArguments", 0));
    // The delegate itself is valid for its own type, so the raise below comes from adding it to
    // the event and not from making it.
    ASSERT_NE(nullptr, other);
    EXPECT_EQ("System.InvalidCastException", RaisedClass([&] { ve::RectTransform_add_reapplyDrivenProperties(other); }));
    // Sent once more to show that the refused delegate was not stored. This time the managed
    // method is called directly.
    ve::RectTransform_SendReapplyDrivenProperties(rect);
    EXPECT_TRUE(Reapplied().empty());
}

TEST_F(RectTransformApiTest, AddsFromTwoThreadsAtOnceKeepBothHandlers)
{
    ve::RectTransform* rect = NewRect("Driven");
    // Whether two adds really collide depends on timing, so one round would prove little.
    for (int round = 0; round < 50; ++round)
    {
        managed::Delegate* handlers[2] = {ReapplyHandler("First"), ReapplyHandler("Second")};
        std::atomic<int> ready{0};
        auto add = [&](int index) {
            // A thread made by the C++ library is unknown to the managed runtime, so it has to be
            // attached before it calls managed code and detached before it ends.
            managed::Thread* thread = managed::ThreadAttach(managed::GetRootDomain());
            ready.fetch_add(1);
            // Spins until both threads have arrived, so that the two adds start as close together
            // as possible.
            while (ready.load() < 2)
            {
            }
            // If both threads read the same old list and then stored their own result, one handler
            // would be lost and the count below would be 1.
            ve::RectTransform_add_reapplyDrivenProperties(handlers[index]);
            managed::ThreadDetach(thread);
        };
        std::thread a(add, 0), b(add, 1);
        // Both threads must have ended before the record is cleared and the request sent, and
        // before the locals they use by reference go away.
        a.join();
        b.join();
        Reapplied().clear();
        ve::RectTransform_SendReapplyDrivenProperties(rect);
        // Checks the number and not the order, because either thread may be the first to add.
        ASSERT_EQ(2u, Reapplied().size()) << "round " << round;
        // Empties the event for the next round; with the handlers left in place, the second round
        // would count 4.
        ve::RectTransform_remove_reapplyDrivenProperties(handlers[0]);
        ve::RectTransform_remove_reapplyDrivenProperties(handlers[1]);
    }
}

TEST_F(RectTransformApiTest, ARectOffsetGrowsAndShrinksARectangle)
{
    auto* offset = static_cast<ve::RectOffset*>(managed::ObjectNew(managed::ClassOf<ve::RectOffset>()));
    // The arguments are left, right, top and bottom, so horizontal is 10 + 20 and vertical is 30 +
    // 40.
    ve::RectOffset_ctor(offset, 10, 20, 30, 40);
    EXPECT_EQ(30, ve::RectOffset_get_horizontal(offset));
    EXPECT_EQ(70, ve::RectOffset_get_vertical(offset));
    const ve::Rect grown = ve::RectOffset_Add(offset, ve::Rect{0.0f, 0.0f, 100.0f, 100.0f});
    // The corner moves out by left and top, to (-10, -30), and the size grows by both sums: 100 +
    // 30 and 100 + 70.
    EXPECT_EQ((std::vector<float>{-10.0f, -30.0f, 130.0f, 170.0f}), (std::vector<float>{grown.x, grown.y, grown.width, grown.height}));
    const ve::Rect shrunk = ve::RectOffset_Remove(offset, ve::Rect{0.0f, 0.0f, 100.0f, 100.0f});
    // Removing goes the other way: the corner moves in to (10, 30), and the size shrinks to 100 -
    // 30 and 100 - 70.
    EXPECT_EQ((std::vector<float>{10.0f, 30.0f, 70.0f, 30.0f}), (std::vector<float>{shrunk.x, shrunk.y, shrunk.width, shrunk.height}));
    EXPECT_EQ("RectOffset (l:10 r:20 t:30 b:40)", NativeText(ve::RectOffset_ToString(offset)));
    // The finalizer is called directly, so the test does not depend on when a collection would
    // run. A null pointer afterwards shows that the offset has let go of its record.
    ve::RectOffset_Finalize(offset);
    EXPECT_EQ(nullptr, offset->m_Ptr);
}

TEST_F(RectTransformApiTest, AStyleOwnedOffsetNeverFreesTheStylesRecord)
{
    // The style's record: the one a plain offset made, kept by its owner.
    auto* owner = static_cast<ve::RectOffset*>(managed::ObjectNew(managed::ClassOf<ve::RectOffset>()));
    ve::RectOffset_ctor(owner, 1, 2, 3, 4);
    auto* borrowed = static_cast<ve::RectOffset*>(managed::ObjectNew(managed::ClassOf<ve::RectOffset>()));
    // This constructor takes an existing record together with the object that owns it. Both
    // offsets now point to the same memory, and the source field marks this one as a borrower.
    ve::RectOffset_ctor(borrowed, owner, owner->m_Ptr);
    EXPECT_EQ(owner, borrowed->m_SourceStyle);
    EXPECT_EQ(3, ve::RectOffset_get_top(borrowed));
    // Written through the borrower and read back through the owner below, which shows that the
    // record is shared and not copied.
    ve::RectOffset_set_top(borrowed, 9);
    ve::RectOffset_Finalize(borrowed);
    // The borrower keeps its pointer after finalizing, because the record is not its own to free.
    // The owner can still read 9 from it.
    EXPECT_EQ(owner->m_Ptr, borrowed->m_Ptr);
    EXPECT_EQ(9, ve::RectOffset_get_top(owner));
    // The owner goes last, since this gives up the shared record; the borrower must not be used
    // after this point.
    ve::RectOffset_Finalize(owner);
    EXPECT_EQ(nullptr, owner->m_Ptr);
}
