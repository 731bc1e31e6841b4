// The canvas update registry driven by the canvases' will-render event, with recording elements of
// a test image, transforms whose parents a double answers, and doubles of the log and profiler.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/UI/CanvasUpdateRegistry.h"
#include "ManagedApi/UI/Tests/UIToolkitTestSupport.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using namespace VeltoEngine::UI;

namespace canvas_update_registry_tests
{
    // A recording canvas element. The flags steer one behaviour each, so a test sets only what it
    // needs: m_Destroyed is the answer of IsDestroyed, m_Throws makes every rebuild raise, and
    // m_CompletionThrows makes both completion calls raise. A field added here is also declared in
    // DeclareTestClasses.
    class Element : public managed::Object
    {
    public:
        Transform* m_Transform;
        int32_t m_Id;
        bool m_Destroyed;
        bool m_Throws;
        bool m_CompletionThrows;
    };
    class Clipper : public managed::Object
    {
    };

    // Both class handles are filled by DeclareTestClasses and kept for the whole process; SetUp
    // leaves them alone.
    managed::Class* g_Element = nullptr;
    managed::Class* g_ClipperClass = nullptr;
    std::vector<std::string> g_Seen;                // "<id> <stage>", "<id> L", "<id> G", "clip"
    std::vector<std::string> g_Exceptions;          // "<exception class> <context id>"
    // Child to parent. A transform with no entry is a root.
    std::map<managed::Object*, Transform*> g_Parents;
    // Only the transform at the lower end of a chain has an entry, never the ancestors made above
    // it.
    std::map<managed::Object*, int32_t> g_TransformIds;
    // Runs inside a rebuild, so a test can call the registry while a pass is running.
    std::function<void(Element*, CanvasUpdate)> g_OnRebuild;
    int32_t g_Samples[2] = {0, 0};  // begun, ended

    // Records first, then runs the hook, then raises: a rebuild that throws still shows up in
    // g_Seen, and the hook's effects are in place before the exception leaves.
    void Rebuild(Element* self, CanvasUpdate stage)
    {
        g_Seen.push_back(std::to_string(self->m_Id) + " " + std::to_string(int32_t(stage)));
        if (g_OnRebuild)
            g_OnRebuild(self, stage);
        if (self->m_Throws)
            managed::RaiseByName("System", "InvalidOperationException", "rebuild failed");
    }
    Transform* GetTransform(Element* self) { return self->m_Transform; }
    // Shared by both completion calls, with the queue's letter telling them apart. As in Rebuild,
    // the line is recorded before the raise, so a failing completion can be seen to have been
    // called.
    void Completed(Element* self, const char* queue)
    {
        g_Seen.push_back(std::to_string(self->m_Id) + " " + queue);
        if (self->m_CompletionThrows)
            managed::RaiseByName("System", "InvalidOperationException", "completion failed");
    }
    void LayoutComplete(Element* self) { Completed(self, "L"); }
    void GraphicUpdateComplete(Element* self) { Completed(self, "G"); }
    bool IsDestroyed(Element* self) { return self->m_Destroyed; }
    void PerformClipping(Clipper*) { g_Seen.push_back("clip"); }

    // Gives the runtime the two classes with their interfaces. The virtual methods are declared
    // under the names of the interface members, get_transform being the getter of the transform
    // property, so the registry reaches the native functions above through interface calls.
    void DeclareTestClasses(managed::Image* image)
    {
        auto element = managed::DeclareClass<Element>(image, "UIRegistryTests", "Element", nullptr, managed::kClassPublic);
        g_Element = element.Get();
        element.Implements(ICanvasElementClass());
        element.FieldOf("m_Transform", &Element::m_Transform, managed::TypeRef{managed::ClassOf<Transform>()});
        element.Field("m_Id", &Element::m_Id);
        element.Field("m_Destroyed", &Element::m_Destroyed);
        element.Field("m_Throws", &Element::m_Throws);
        element.Field("m_CompletionThrows", &Element::m_CompletionThrows);
        DeclareVirtual<&Rebuild>(element, "Rebuild");
        DeclareVirtual<&GetTransform>(element, "get_transform");
        DeclareVirtual<&LayoutComplete>(element, "LayoutComplete");
        DeclareVirtual<&GraphicUpdateComplete>(element, "GraphicUpdateComplete");
        DeclareVirtual<&IsDestroyed>(element, "IsDestroyed");
        auto clipper = managed::DeclareClass<Clipper>(image, "UIRegistryTests", "Clipper", nullptr, managed::kClassPublic);
        g_ClipperClass = clipper.Get();
        clipper.Implements(IClipperClass());
        DeclareVirtual<&PerformClipping>(clipper, "PerformClipping");
    }

    // Answers the parent query of Transform from g_Parents. The null for an unknown transform is
    // what ends a walk up the ancestors.
    managed::Object* ParentOf(managed::Object* transform)
    {
        auto found = g_Parents.find(transform);
        return found != g_Parents.end() ? found->second : nullptr;
    }
    // Turns a logged exception into one comparable line, such as "System.InvalidOperationException
    // 1". A context that is null or was not made by TransformAtDepth gives "none", so a wrong
    // context fails the comparison instead of passing unnoticed.
    void LogException(managed::Object* exception, managed::Object* context)
    {
        managed::Class* klass = managed::ObjectGetClass(exception);
        const auto id = g_TransformIds.find(context);
        g_Exceptions.push_back(std::string(managed::ClassGetNamespace(klass)) + "." + managed::ClassGetName(klass) + " " +
                               (id != g_TransformIds.end() ? std::to_string(id->second) : "none"));
    }
    void BeginSample(int32_t) { ++g_Samples[0]; }
    void EndSample(int32_t) { ++g_Samples[1]; }

    class CanvasUpdateRegistryTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // Once per process: a repeated run finds the image's classes declared already.
            static const bool registered = [] {
                managed::RegisterImageContents("UIRegistryTests.dll", &DeclareTestClasses);
                managed::AddInternalCall("VeltoEngine.Transform::get_parentInternal", reinterpret_cast<const void*>(&ParentOf));
                managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_LogException", reinterpret_cast<const void*>(&LogException));
                managed::AddInternalCall("VeltoEngine.UISystemProfilerApi::BeginSample", reinterpret_cast<const void*>(&BeginSample));
                managed::AddInternalCall("VeltoEngine.UISystemProfilerApi::EndSample", reinterpret_cast<const void*>(&EndSample));
                return true;
            }();
            (void)registered;
        }
        // Resets the recorded state, since it is global and would otherwise carry over from the
        // test before. The registry itself is one instance for all tests and is not reset;
        // TearDown checks that it was left idle.
        void SetUp() override
        {
            (void)CanvasUpdateRegistry_get_instance();  // subscribed before the first frame
            g_Seen.clear();
            g_Exceptions.clear();
            g_Parents.clear();
            g_TransformIds.clear();
            g_OnRebuild = nullptr;
            g_Samples[0] = g_Samples[1] = 0;
        }
        void TearDown() override
        {
            // The hooks capture locals of the test body by reference, and those are gone by now,
            // so a later rebuild must not reach them.
            g_OnRebuild = nullptr;
            CanvasUpdateRegistry* registry = CanvasUpdateRegistry_get_instance();
            // Each test has to drain what it queued. A leftover element would be rebuilt in the
            // next test's frame and add lines to its record.
            EXPECT_EQ(0, IndexedSet_get_Count(registry->m_LayoutRebuildQueue));
            EXPECT_EQ(0, IndexedSet_get_Count(registry->m_GraphicRebuildQueue));
            EXPECT_FALSE(CanvasUpdateRegistry_IsRebuildingLayout());
            EXPECT_FALSE(CanvasUpdateRegistry_IsRebuildingGraphics());
        }

        // A transform `depth` ancestors below a new root, known to the log double by id.
        Transform* TransformAtDepth(int32_t depth, int32_t id)
        {
            // A depth of 3 makes four transforms and three parent entries, so the returned one has
            // a parent count of 3. With depth 0 the child is itself the root.
            Transform* child = NewTransform();
            g_TransformIds[child] = id;
            Transform* current = child;
            for (int32_t i = 0; i < depth; ++i)
            {
                Transform* parent = NewTransform();
                g_Parents[current] = parent;
                current = parent;
            }
            return child;
        }
        static Transform* NewTransform()
        {
            auto* transform = static_cast<Transform*>(managed::ObjectNew(managed::ClassOf<Transform>()));
            transform->m_CachedPtr = transform;  // alive
            return transform;
        }
        // The id serves both the element and its transform, so the numbers in g_Seen and
        // g_Exceptions name the same element.
        Element* NewElement(int32_t id, int32_t depth = 0)
        {
            auto* element = static_cast<Element*>(managed::ObjectNew(g_Element));
            element->m_Id = id;
            element->m_Transform = TransformAtDepth(depth, id);
            return element;
        }
        // One frame as the registry sees it: the canvases' event is sent, and the registry's
        // subscribed handler runs both passes.
        static void Frame() { Canvas_SendWillRenderCanvases(); }
        static std::vector<std::string> Lines(std::initializer_list<const char*> lines) { return std::vector<std::string>(lines.begin(), lines.end()); }
    };
}
using namespace canvas_update_registry_tests;

TEST_F(CanvasUpdateRegistryTest, EmptyQueuesStillCullOnceInOneSample)
{
    auto* clipper = managed::ObjectNew(g_ClipperClass);
    ClipperRegistry_Register(clipper);
    // Registering twice and registering null must add nothing: the frame below clips once.
    ClipperRegistry_Register(clipper);
    ClipperRegistry_Register(nullptr);
    Frame();
    EXPECT_EQ(Lines({"clip"}), g_Seen);
    // One begin and one end show that the sample is opened and closed even when there is no
    // element to rebuild.
    EXPECT_EQ(1, g_Samples[0]);
    EXPECT_EQ(1, g_Samples[1]);
    ClipperRegistry_Unregister(clipper);
    // The second call finds nothing to remove and must do no harm.
    ClipperRegistry_Unregister(clipper);
    g_Seen.clear();
    Frame();
    EXPECT_TRUE(g_Seen.empty());
}

TEST_F(CanvasUpdateRegistryTest, LayoutStagesRunRootsFirstAndEachStageVisitsAll)
{
    // Registered deepest first, with 3, 1 and 2 ancestors. The ids equal the depths, so the
    // expected order 1, 2, 3 can only come from sorting by parent count and not from the order of
    // registration.
    Element* deep = NewElement(3, 3);
    Element* shallow = NewElement(1, 1);
    Element* middle = NewElement(2, 2);
    for (Element* element : {deep, shallow, middle})
        EXPECT_TRUE(CanvasUpdateRegistry_TryRegisterCanvasElementForLayoutRebuild(element));
    // An element already in the queue is answered with false and is not queued again, which is why
    // each stage below shows it once.
    EXPECT_FALSE(CanvasUpdateRegistry_TryRegisterCanvasElementForLayoutRebuild(middle));
    EXPECT_EQ(3, CanvasUpdateRegistry_ParentCount(deep->m_Transform));
    EXPECT_EQ(0, CanvasUpdateRegistry_ParentCount(nullptr));
    Frame();
    // A stage finishes for all elements before the next begins: three stages of three rebuilds,
    // then the three layout completions.
    EXPECT_EQ(Lines({"1 0", "2 0", "3 0", "1 1", "2 1", "3 1", "1 2", "2 2", "3 2", "1 L", "2 L", "3 L"}), g_Seen);
}

TEST_F(CanvasUpdateRegistryTest, DestroyedAndNullElementsNeverRebuild)
{
    // One destroyed element for each queue, so the clean-up of both is covered.
    Element* gone = NewElement(1);
    gone->m_Destroyed = true;
    Element* graphicGone = NewElement(2);
    graphicGone->m_Destroyed = true;
    CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(gone);
    CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(graphicGone);
    EXPECT_FALSE(CanvasUpdateRegistry_ObjectValidForUpdate(nullptr));
    // Validity asks whether the object is null or a dead engine object; it does not ask the
    // element's IsDestroyed, so this one passes although it is marked destroyed.
    EXPECT_TRUE(CanvasUpdateRegistry_ObjectValidForUpdate(gone));  // not an engine object
    Transform* dead = NewTransform();
    // An engine object without its native pointer counts as destroyed.
    dead->m_CachedPtr = nullptr;
    EXPECT_FALSE(CanvasUpdateRegistry_ObjectValidForUpdate(dead));
    Frame();
    // No stage number appears: the destroyed elements leave their queues without a rebuild, but
    // each still gets the completion call of its queue.
    EXPECT_EQ(Lines({"1 L", "2 G"}), g_Seen);
}

TEST_F(CanvasUpdateRegistryTest, ElementQueuedDuringLayoutJoinsTheRunningPass)
{
    Element* first = NewElement(1);
    Element* late = NewElement(2, 4);
    g_OnRebuild = [&](Element* self, CanvasUpdate stage) {
        // Acts in stage 1 only, and only for the first element, so the registrations happen once.
        if (self == first && stage == CanvasUpdate::Layout)
        {
            EXPECT_TRUE(CanvasUpdateRegistry_IsRebuildingLayout());
            EXPECT_TRUE(CanvasUpdateRegistry_TryRegisterCanvasElementForLayoutRebuild(late));
            // Graphic work may be queued from the layout pass; it runs in the same update.
            EXPECT_TRUE(CanvasUpdateRegistry_TryRegisterCanvasElementForGraphicRebuild(late));
            // Unregistering during the layout pass is refused for the layout queue only.
            CanvasUpdateRegistry_UnRegisterCanvasElementForRebuild(first);
        }
    };
    CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(first);
    Frame();
    // The late element has missed stage 0, but joins stage 1 right after the first one and takes
    // part in stage 2. "1 G" comes in the middle of the layout because the unregister call
    // completes the graphic side at once, while its layout side is refused, so element 1 still
    // gets "1 2" and "1 L".
    EXPECT_EQ(Lines({"1 0", "1 1", "1 G", "2 1", "1 2", "2 2", "1 L", "2 L", "2 3", "2 4", "2 G"}), g_Seen);
    // The single line is the refused layout removal; the two registrations log nothing.
    ASSERT_EQ(1u, uitoolkit_tests::LoggedLines().size());
    EXPECT_NE(std::string::npos, uitoolkit_tests::LoggedLines()[0].find("rebuild list")) << uitoolkit_tests::LoggedLines()[0];
    EXPECT_EQ(0u, uitoolkit_tests::LoggedLines()[0].find("0 "));  // an error
}

TEST_F(CanvasUpdateRegistryTest, GraphicRegistrationDuringTheGraphicPassIsRefused)
{
    Element* element = NewElement(1);
    // Starts as true so that the test also fails if the hook never runs.
    bool answer = true;
    g_OnRebuild = [&](Element* self, CanvasUpdate stage) {
        if (stage == CanvasUpdate::PreRender)
        {
            EXPECT_TRUE(CanvasUpdateRegistry_IsRebuildingGraphics());
            answer = CanvasUpdateRegistry_TryRegisterCanvasElementForGraphicRebuild(self);
        }
    };
    CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(element);
    Frame();
    EXPECT_FALSE(answer);
    // The refusal does not disturb the running pass: the element still gets its second graphic
    // stage and its completion.
    EXPECT_EQ(Lines({"1 3", "1 4", "1 G"}), g_Seen);
    ASSERT_EQ(1u, uitoolkit_tests::LoggedLines().size());
    EXPECT_NE(std::string::npos, uitoolkit_tests::LoggedLines()[0].find("graphic rebuild")) << uitoolkit_tests::LoggedLines()[0];
}

TEST_F(CanvasUpdateRegistryTest, ThrowingRebuildIsLoggedWithItsTransformAndTheRestRun)
{
    Element* failing = NewElement(1);
    failing->m_Throws = true;
    // One level deeper than the failing element, so it is sorted behind it and each stage reaches
    // it only after an exception.
    Element* fine = NewElement(2, 1);
    CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(failing);
    CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(fine);
    CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(failing);
    Frame();
    EXPECT_EQ(Lines({"1 0", "2 0", "1 1", "2 1", "1 2", "2 2", "1 L", "2 L", "1 3", "1 4", "1 G"}), g_Seen);
    // Five exceptions: three layout stages and two graphic stages. Each carries the transform of
    // element 1 as its context, and none stops the stages or completions that follow.
    EXPECT_EQ(std::vector<std::string>(5, "System.InvalidOperationException 1"), g_Exceptions);
}

TEST_F(CanvasUpdateRegistryTest, ThrowingCompletionLeavesTheRegistryReadyForTheNextFrame)
{
    Element* failing = NewElement(1);
    failing->m_CompletionThrows = true;
    Element* fine = NewElement(2);
    for (Element* element : {failing, fine})
    {
        // Both elements are in both queues, with the failing one ahead, so a completion that broke
        // off either loop would lose the line of element 2.
        CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(element);
        CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(element);
    }
    Frame();
    EXPECT_EQ(Lines({"1 0", "2 0", "1 1", "2 1", "1 2", "2 2", "1 L", "2 L", "1 3", "2 3", "1 4", "2 4", "1 G", "2 G"}), g_Seen);
    // One exception from the layout completion and one from the graphic completion.
    EXPECT_EQ(std::vector<std::string>(2, "System.InvalidOperationException 1"), g_Exceptions);
    // Both passes ended: graphic work is taken again.
    EXPECT_TRUE(CanvasUpdateRegistry_TryRegisterCanvasElementForGraphicRebuild(fine));
    failing->m_CompletionThrows = false;
    // Drains the element just queued; TearDown expects empty queues.
    Frame();
}

TEST_F(CanvasUpdateRegistryTest, UnregisteringOutsideThePassesTellsBothCompletions)
{
    Element* queued = NewElement(1);
    Element* never = NewElement(2);
    CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(queued);
    CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(queued);
    CanvasUpdateRegistry_UnRegisterCanvasElementForRebuild(queued);
    // An element that was never queued gets both completion calls too, hence "2 L" and "2 G"
    // below.
    CanvasUpdateRegistry_UnRegisterCanvasElementForRebuild(never);
    Frame();
    // All four lines come from the unregister calls; the frame adds none because both queues are
    // empty by then.
    EXPECT_EQ(Lines({"1 L", "1 G", "2 L", "2 G"}), g_Seen);
    EXPECT_TRUE(uitoolkit_tests::LoggedLines().empty());
}

TEST(ClippingTest, RectsCombineToTheirOverlap)
{
    struct Case
    {
        const char* name;
        std::vector<Rect> masks;
        bool valid;
        Rect expected;
    };
    const Case cases[] = {
        {"none", {}, false, {0, 0, 0, 0}},
        {"one", {{1, 2, 30, 40}}, true, {1, 2, 30, 40}},
        {"nested", {{0, 0, 100, 100}, {50, 20, 100, 30}}, true, {50, 20, 50, 30}},
        {"sharing an edge", {{0, 0, 10, 10}, {10, 0, 10, 10}}, false, {0, 0, 0, 0}},
        {"disjoint", {{0, 0, 10, 10}, {20, 20, 10, 10}}, false, {0, 0, 0, 0}},
        {"empty mask", {{0, 0, 0, 10}}, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected answer, so a call that leaves the flag unwritten
        // fails.
        bool valid = !c.valid;
        // The masks are narrowed to their common part. In the nested case x runs from 50 to
        // min(100, 150) and y from 20 to min(100, 50), giving 50 x 30. An overlap with no width or
        // no height is not valid and yields the zero rect.
        const Rect result = Clipping_FindCullAndClipWorldRect(c.masks.data(), int32_t(c.masks.size()), valid);
        EXPECT_EQ(c.valid, valid);
        EXPECT_EQ(c.expected.x, result.x);
        EXPECT_EQ(c.expected.y, result.y);
        EXPECT_EQ(c.expected.width, result.width);
        EXPECT_EQ(c.expected.height, result.height);
    }
    // Sharing an edge overlaps in a line at the edge.
    const Rect line = Clipping_RectIntersect(Rect{0, 0, 10, 10}, Rect{10, 2, 10, 5});
    // The left edge is max(0, 10) = 10 and the right edge min(10, 20) = 10, so the width is 0; y
    // runs from 2 to 7. The plain intersection keeps this line, while the search over masks above
    // rejects it.
    EXPECT_EQ(10.0f, line.x);
    EXPECT_EQ(2.0f, line.y);
    EXPECT_EQ(0.0f, line.width);
    EXPECT_EQ(5.0f, line.height);
}
