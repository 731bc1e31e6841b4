// The layout rebuild and the layout utility in the player started as main starts it (headless, on the
// sample without its second scene), over rect transforms of real game objects carrying probe scripts
// that implement the layout contracts and record the passes they receive. A frame of the canvas
// update registry is the canvases' will-render event, sent directly. The engine starts once per
// process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/UI/CanvasUpdateRegistry.h"
#include "ManagedApi/UI/LayoutRebuilder.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "ManagedApi/UI/UICollections.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;
namespace ui = VeltoEngine::UI;
using ui::LayoutElementValue;

namespace
{
    // Stays null until the environment has started the player. SetUp asserts on it, so a failed
    // start stops the test before it calls into an engine that is not running.
    WiredPlayer* s_UILayoutRebuildPlayer = nullptr;
    ::testing::Environment* const s_UILayoutRebuildEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, s_UILayoutRebuildPlayer));

    // The passes the probes received, as "<object>:<pass>" (inH, inV, setH, setV).
    std::vector<std::string> g_Passes;
    using Passes = std::vector<std::string>;

    // The UTF-8 buffer belongs to the caller, so the text is copied into the std::string before
    // the buffer is freed.
    std::string RebuildText(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        std::string result = utf8;
        managed::FreeText(utf8);
        return result;
    }

    // One C++ type for every probe: the six sizes (minimum, preferred and flexible width, then
    // height) and the priority it reports.
    class LayoutProbe : public ve::MonoBehaviour
    {
    public:
        // The index is the template argument of Value: 0 to 2 answer the width getters, 3 to 5 the
        // height getters. Tests write the slots by number, so this order and AddElementMembers
        // must change together.
        float m_Values[6];
        int32_t m_Priority;
    };
    // The label comes from the game object, not the component. Two probes on one object therefore
    // log identical text, and the number of entries tells how many components were called.
    void Record(LayoutProbe* self, const char* pass)
    {
        g_Passes.push_back(RebuildText(ve::Object_get_name(ve::Component_get_gameObject(self))) + ":" + pass);
    }
    void InputHorizontal(LayoutProbe* self) { Record(self, "inH"); }
    void InputVertical(LayoutProbe* self) { Record(self, "inV"); }
    void SetHorizontal(LayoutProbe* self) { Record(self, "setH"); }
    void SetVertical(LayoutProbe* self) { Record(self, "setV"); }
    // A template gives every size getter a function of its own, which DeclareVirtual needs because
    // it binds by function address.
    template <int I>
    float Value(LayoutProbe* self)
    {
        return self->m_Values[I];
    }
    int32_t Priority(LayoutProbe* self) { return self->m_Priority; }
    // A negative size means "not set" to the layout utility, so a fresh probe takes part in the
    // passes without contributing a size. Element overwrites these defaults after AddComponent
    // returns and relies on Awake having run by then.
    void Awake(LayoutProbe* self)
    {
        for (float& value : self->m_Values)
            value = -1.0f;
        self->m_Priority = 1;
    }

    // These handles are filled by LayoutRebuildDeclareTestScripts and stay null until then.
    // g_Element also serves as the sign that registration has happened.
    managed::Class* g_Element = nullptr;         // ILayoutElement
    managed::Class* g_Group = nullptr;           // ILayoutElement, ILayoutGroup
    managed::Class* g_SelfController = nullptr;  // ILayoutSelfController

    void AddElementMembers(managed::ClassBuilder<void>& probe)
    {
        using namespace managed;
        probe.Implements(ui::ILayoutElementClass());
        ui::DeclareVirtual<&InputHorizontal>(probe, "CalculateLayoutInputHorizontal");
        ui::DeclareVirtual<&InputVertical>(probe, "CalculateLayoutInputVertical");
        ui::DeclareVirtual<&Value<0>>(probe, "get_minWidth");
        ui::DeclareVirtual<&Value<1>>(probe, "get_preferredWidth");
        ui::DeclareVirtual<&Value<2>>(probe, "get_flexibleWidth");
        ui::DeclareVirtual<&Value<3>>(probe, "get_minHeight");
        ui::DeclareVirtual<&Value<4>>(probe, "get_preferredHeight");
        ui::DeclareVirtual<&Value<5>>(probe, "get_flexibleHeight");
        ui::DeclareVirtual<&Priority>(probe, "get_layoutPriority");
    }
    // Groups and self-controllers share the same two set methods, so the contract to implement is
    // the one thing the caller has to choose.
    void AddControllerMembers(managed::ClassBuilder<void>& probe, managed::Class* contract)
    {
        probe.Implements(contract);
        ui::DeclareVirtual<&SetHorizontal>(probe, "SetLayoutHorizontal");
        ui::DeclareVirtual<&SetVertical>(probe, "SetLayoutVertical");
    }

    // The derived classes add no fields and differ only in their contracts. That decides what each
    // can log: ElementProbe the in passes, SelfControllerProbe the set passes, GroupProbe both.
    void LayoutRebuildDeclareTestScripts(managed::Image* image)
    {
        using namespace managed;
        auto base = DeclareClass<LayoutProbe>(image, "UILayoutTests", "LayoutProbe", ClassOf<ve::MonoBehaviour>());
        base.InstanceMethod<&Awake>("Awake", kMethodPrivate);
        auto element = DeclareDerivedClass(image, "UILayoutTests", "ElementProbe", base.Get());
        AddElementMembers(element);
        g_Element = element.Get();
        auto group = DeclareDerivedClass(image, "UILayoutTests", "GroupProbe", base.Get());
        AddElementMembers(group);
        AddControllerMembers(group, ui::ILayoutGroupClass());
        g_Group = group.Get();
        auto fitter = DeclareDerivedClass(image, "UILayoutTests", "SelfControllerProbe", base.Get());
        AddControllerMembers(fitter, ui::ILayoutSelfControllerClass());
        g_SelfController = fitter.Get();
    }

    class UILayoutRebuildTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // The class handles outlive the suite, so a second setup in the same process must not
            // register the image again.
            if (g_Element != nullptr)
                return;
            // The toolkit image is registered first because the probe classes implement interfaces
            // that belong to it.
            RegisterUIToolkitImage();
            managed::RegisterImageContents("UILayoutTests.dll", &LayoutRebuildDeclareTestScripts);
        }
        void SetUp() override
        {
            ASSERT_NE(nullptr, s_UILayoutRebuildPlayer);
            ASSERT_NE(nullptr, g_Element);
            // Drains whatever is still queued, and only then clears the log. In the other order,
            // leftover rebuilds could show up among the passes of the test that follows.
            Frame();
            g_Passes.clear();
        }
        void TearDown() override
        {
            // Make records parents before their children, so the reverse walk destroys children
            // first. The implicit check skips objects that the test destroyed itself or that went
            // away with a parent.
            for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
                if (ve::Object_op_Implicit(*it))
                    ve::Object_DestroyImmediate(*it);
            m_Made.clear();
            // Destruction may ask for driven properties to be reapplied; the next pass drops those
            // rebuilders with their destroyed roots.
            Frame();
            // The difference between the two counts is the number of rebuilders in use, so
            // equality means that none is still held after the drain.
            EXPECT_EQ(ui::LayoutRebuilder_PoolCountAll(), ui::LayoutRebuilder_PoolCountInactive()) << "every rebuilder went back to the pool";
        }

        static void Frame() { ve::Canvas_SendWillRenderCanvases(); }

        // A game object with a rect transform under the parent's.
        ve::RectTransform* Make(const char* name, ve::RectTransform* parent = nullptr)
        {
            ve::GameObject* go = ve::GameObject_New(managed::StringNew(name));
            m_Made.push_back(go);
            (void)ve::GameObject_AddComponent(go, ve::TypeOf<ve::RectTransform>());
            // Read back after the component is added, so that this is the rect transform and not
            // the plain transform the object started with.
            auto* rect = ve::CastAs<ve::RectTransform>(ve::GameObject_get_transform(go));
            EXPECT_NE(nullptr, rect) << name << " has a rect transform";
            if (parent != nullptr && rect != nullptr)
                ve::Transform_SetParent(rect, parent, false);
            return rect;
        }
        LayoutProbe* Add(ve::RectTransform* rect, managed::Class* probe)
        {
            // The cast holds for all three probe classes because each derives from the LayoutProbe
            // base and shares its layout.
            auto* component = static_cast<LayoutProbe*>(ve::GameObject_AddComponent(ve::Component_get_gameObject(rect), managed::ClassGetSystemType(probe)));
            EXPECT_NE(nullptr, component) << managed::ClassGetName(probe);
            return component;
        }
        // Sets the widths and the priority only. Flexible width and the three heights keep the -1
        // from Awake unless the test writes them.
        LayoutProbe* Element(ve::RectTransform* rect, float minWidth, float preferredWidth, int32_t priority = 1)
        {
            LayoutProbe* probe = Add(rect, g_Element);
            probe->m_Values[0] = minWidth;
            probe->m_Values[1] = preferredWidth;
            probe->m_Priority = priority;
            return probe;
        }

        // "Root" with a group over "Cell" with an element, marked through the cell: its rebuilder.
        ui::LayoutRebuilder* QueueGroupWithCell(ve::RectTransform*& root, ve::RectTransform*& cell)
        {
            root = Make("Root");
            cell = Make("Cell", root);
            Add(root, g_Group);
            Add(cell, g_Element);
            // Marking the cell instead of the root makes the helper go through the search for a
            // parent group as well.
            ui::LayoutRebuilder_MarkLayoutForRebuild(cell);
            ui::IndexedSet* queue = ui::CanvasUpdateRegistry_get_instance()->m_LayoutRebuildQueue;
            EXPECT_EQ(1, ui::IndexedSet_get_Count(queue));
            // The result is pooled: it stands for this root only until the next Frame, which
            // returns it to the pool.
            return static_cast<ui::LayoutRebuilder*>(ui::IndexedSet_get_Item(queue, 0));
        }

        // The names of the roots queued for the next layout pass.
        static std::vector<std::string> QueuedRoots()
        {
            std::vector<std::string> roots;
            ui::IndexedSet* queue = ui::CanvasUpdateRegistry_get_instance()->m_LayoutRebuildQueue;
            for (int32_t i = 0; i < ui::IndexedSet_get_Count(queue); ++i)
            {
                ve::Transform* root = ui::ICanvasElement_get_transform(ui::IndexedSet_get_Item(queue, i));
                // A destroyed root can still be a non-null pointer, so the implicit check decides
                // whether its name may be read.
                roots.push_back(ve::Object_op_Implicit(root) ? RebuildText(ve::Object_get_name(root)) : "<destroyed>");
            }
            return roots;
        }
        using Names = std::vector<std::string>;

        std::vector<ve::Object*> m_Made;
    };
}

// ---- Marking ----

TEST_F(UILayoutRebuildTest, MarkingAChildOfNestedGroupsQueuesTheOutermostActiveGroup)
{
    ve::RectTransform* outer = Make("Outer");
    ve::RectTransform* inner = Make("Inner", outer);
    ve::RectTransform* child = Make("Child", inner);
    LayoutProbe* outerGroup = Add(outer, g_Group);
    Add(inner, g_Group);
    Add(child, g_Element);

    // The search climbs from Child through Inner to Outer, since both carry an enabled group, and
    // queues the last one reached.
    ui::LayoutRebuilder_MarkLayoutForRebuild(child);
    EXPECT_EQ((Names{"Outer"}), QueuedRoots());
    Frame();
    EXPECT_EQ(0, ui::IndexedSet_get_Count(ui::CanvasUpdateRegistry_get_instance()->m_LayoutRebuildQueue));

    // With the outer group's behaviour disabled the chain stops at the inner group.
    ve::Behaviour_set_enabled(outerGroup, false);
    ui::LayoutRebuilder_MarkLayoutForRebuild(child);
    EXPECT_EQ((Names{"Inner"}), QueuedRoots());
    Frame();

    // A parent without a group ends the chain even when a group sits above it.
    ve::Behaviour_set_enabled(outerGroup, true);
    ve::RectTransform* plain = Make("Plain", outer);
    ve::RectTransform* lone = Make("Lone", plain);
    Add(lone, g_Group);
    // Plain has no group, so the climb ends there although Outer is enabled again, and Lone's own
    // group makes it the root. The mark stays queued for TearDown's frame to drain.
    ui::LayoutRebuilder_MarkLayoutForRebuild(lone);
    EXPECT_EQ((Names{"Lone"}), QueuedRoots()) << "a controller is its own root";
}

TEST_F(UILayoutRebuildTest, NothingIsQueuedWithoutAControllerOrAParentGroup)
{
    ve::RectTransform* parent = Make("Parent");
    ve::RectTransform* child = Make("Child", parent);
    Add(child, g_Element);
    // Child offers only element sizes and Parent carries no group, so there is nothing that could
    // apply a layout. The null mark on the next line must be ignored too.
    ui::LayoutRebuilder_MarkLayoutForRebuild(child);
    ui::LayoutRebuilder_MarkLayoutForRebuild(nullptr);
    EXPECT_TRUE(QueuedRoots().empty()) << "a lone layout element has nothing to rebuild";

    // A disabled controller on the object itself does not make it a root either.
    LayoutProbe* fitter = Add(child, g_SelfController);
    ve::Behaviour_set_enabled(fitter, false);
    ui::LayoutRebuilder_MarkLayoutForRebuild(child);
    EXPECT_TRUE(QueuedRoots().empty());
    // Enabling the same component is the sole change between the two marks, so it alone turns
    // Child into a root.
    ve::Behaviour_set_enabled(fitter, true);
    ui::LayoutRebuilder_MarkLayoutForRebuild(child);
    EXPECT_EQ((Names{"Child"}), QueuedRoots());
    Frame();

    // A destroyed rect transform is ignored.
    ve::Object_DestroyImmediate(ve::Component_get_gameObject(child));
    // Compared with a snapshot rather than with an empty list, because the destruction itself may
    // have queued a reapply request.
    const std::vector<std::string> before = QueuedRoots();
    ui::LayoutRebuilder_MarkLayoutForRebuild(child);
    EXPECT_EQ(before, QueuedRoots());
}

TEST_F(UILayoutRebuildTest, TwoMarksOfOneRootRebuildItOnceAndTheSecondRebuilderGoesBack)
{
    ve::RectTransform* root = Make("Root");
    ve::RectTransform* a = Make("A", root);
    ve::RectTransform* b = Make("B", root);
    Add(root, g_Group);
    Add(a, g_Element);
    Add(b, g_Element);
    // All three marks resolve to Root, but the queue keeps one entry per root. The first rebuilder
    // stays and the next two are refused.
    ui::LayoutRebuilder_MarkLayoutForRebuild(a);
    ui::LayoutRebuilder_MarkLayoutForRebuild(b);
    ui::LayoutRebuilder_MarkLayoutForRebuild(root);
    EXPECT_EQ((Names{"Root"}), QueuedRoots());
    EXPECT_EQ(1, ui::LayoutRebuilder_PoolCountAll() - ui::LayoutRebuilder_PoolCountInactive()) << "the refused rebuilders are back in the pool";
    Frame();
    // Eight entries are one complete rebuild: inputs run from the children up to Root, then Root
    // sets, first for widths and then for heights. A second rebuild would log all eight again.
    EXPECT_EQ((Passes{"A:inH", "B:inH", "Root:inH", "Root:setH", "A:inV", "B:inV", "Root:inV", "Root:setV"}), g_Passes);

    // The identity is the root's: two rebuilders of one root are equal, of two roots not.
    ui::IndexedSet* queue = ui::CanvasUpdateRegistry_get_instance()->m_LayoutRebuildQueue;
    // The frame above emptied the queue, so this mark yields a new entry at index 0.
    ui::LayoutRebuilder_MarkLayoutForRebuild(a);
    ASSERT_EQ(1, ui::IndexedSet_get_Count(queue));
    auto* queued = static_cast<ui::LayoutRebuilder*>(ui::IndexedSet_get_Item(queue, 0));
    // Taking the hash code from the root lets the set recognise a second rebuilder of the same
    // root as a duplicate.
    EXPECT_EQ(ve::Object_GetHashCode(root), ui::LayoutRebuilder_GetHashCode(queued));
    EXPECT_NE(std::string::npos, RebuildText(ui::LayoutRebuilder_ToString(queued)).find("Root"));
    EXPECT_TRUE(ui::LayoutRebuilder_Equals(queued, queued));
    EXPECT_FALSE(ui::LayoutRebuilder_Equals(queued, nullptr));
}

TEST_F(UILayoutRebuildTest, HorizontalPassesPrecedeVerticalOnesAndSelfControllersPrecedeGroups)
{
    // Root (self-controller and group) > Row (group) > two cells, and a plain holder whose subtree
    // is its own concern.
    ve::RectTransform* root = Make("Root");
    ve::RectTransform* row = Make("Row", root);
    ve::RectTransform* first = Make("First", row);
    ve::RectTransform* second = Make("Second", row);
    ve::RectTransform* holder = Make("Holder", root);
    ve::RectTransform* hidden = Make("Hidden", holder);
    Add(root, g_Group);
    Add(root, g_SelfController);
    Add(row, g_Group);
    Add(first, g_Element);
    Add(second, g_Element);
    // A second element on the same object. If it were not disabled, "Second:inH" and "Second:inV"
    // would each appear twice.
    LayoutProbe* off = Add(second, g_Element);
    ve::Behaviour_set_enabled(off, false);
    // Holder has no layout component, so the walk down from Root stops there and does not reach
    // this element.
    Add(hidden, g_Element);

    // The mark climbs from First through Row to Root, so the whole tree is rebuilt. Inputs go
    // bottom up because a group sums up its children, while set passes go top down because a
    // child's space depends on its parent.
    ui::LayoutRebuilder_MarkLayoutForRebuild(first);
    Frame();
    EXPECT_EQ((Passes{"First:inH", "Second:inH", "Row:inH", "Root:inH",      // children first
                      "Root:setH", "Root:setH", "Row:setH",                  // the self-controller, then the group
                      "First:inV", "Second:inV", "Row:inV", "Root:inV",      // heights after every width
                      "Root:setV", "Root:setV", "Row:setV"}),
              g_Passes)
        << "the disabled element and the holder's subtree get nothing";
}

TEST_F(UILayoutRebuildTest, OnlyTheLayoutStageRebuildsAndAForcedRebuildRunsAtOnce)
{
    ve::RectTransform* root = nullptr;
    ve::RectTransform* cell = nullptr;
    ui::LayoutRebuilder* rebuilder = QueueGroupWithCell(root, cell);
    // Calls the queued rebuilder directly with the other stages. This leaves it in the queue, so
    // the Frame below still has to run it and return it to the pool before the log is cleared.
    for (ui::CanvasUpdate stage : {ui::CanvasUpdate::Prelayout, ui::CanvasUpdate::PostLayout, ui::CanvasUpdate::PreRender})
        ui::LayoutRebuilder_Rebuild(rebuilder, stage);
    EXPECT_TRUE(g_Passes.empty());
    Frame();
    g_Passes.clear();

    // No root search: the given rect transform is the root, and the pool gets its rebuilder back.
    ui::LayoutRebuilder_ForceRebuildLayoutImmediate(cell);
    // Cell has an element but no controller, hence two input passes and no set pass. A mark on
    // Cell would have climbed to Root instead.
    EXPECT_EQ((Passes{"Cell:inH", "Cell:inV"}), g_Passes);
    EXPECT_TRUE(QueuedRoots().empty());
    // The log cannot show this case; the pool count in TearDown is what checks it.
    ui::LayoutRebuilder_ForceRebuildLayoutImmediate(nullptr);  // ignored, the rebuilder returned
}

TEST_F(UILayoutRebuildTest, AQueuedRootDestroyedBeforeThePassIsDroppedAndItsRebuilderReturned)
{
    ve::RectTransform* root = nullptr;
    ve::RectTransform* cell = nullptr;
    ui::LayoutRebuilder* rebuilder = QueueGroupWithCell(root, cell);
    // Destroys Cell along with its parent. The queue still holds the rebuilder, which has to
    // report itself destroyed so that the pass can skip it.
    ve::Object_DestroyImmediate(ve::Component_get_gameObject(root));
    EXPECT_TRUE(ui::LayoutRebuilder_IsDestroyed(rebuilder));
    Frame();
    EXPECT_TRUE(g_Passes.empty());
    EXPECT_TRUE(QueuedRoots().empty());
}

TEST_F(UILayoutRebuildTest, TheEnginesReapplyRequestMarksTheDrivenRectTransform)
{
    ve::RectTransform* root = Make("Root");
    ve::RectTransform* cell = Make("Cell", root);
    Add(root, g_Group);
    // Stands in for the engine's own request. Cell carries no probe, which shows that the marked
    // object needs no layout component as long as its parent has a group.
    ve::RectTransform_SendReapplyDrivenProperties(cell);
    EXPECT_EQ((Names{"Root"}), QueuedRoots());
}

// ---- Layout utility ----

TEST_F(UILayoutRebuildTest, TheHighestPriorityThatSetsAValueWinsAndTiesGoToTheLarger)
{
    struct Step
    {
        float preferred;
        int32_t priority;
        float expected;  // the preferred width once this element is added
    };
    ve::RectTransform* rect = Make("Sized");
    EXPECT_EQ(7.0f, ui::LayoutUtility_GetLayoutProperty(rect, LayoutElementValue::PreferredWidth, 7.0f)) << "no element keeps the default";
    // 50 is the first value; 80 ties with it at priority 1 and is larger; 30 wins at priority 2
    // although it is smaller; -1 at priority 3 is unset, so 30 stands.
    const Step steps[] = {{50, 1, 50}, {80, 1, 80}, {30, 2, 30}, {-1, 3, 30}};
    std::vector<LayoutProbe*> elements;
    for (const Step& step : steps)
    {
        elements.push_back(Element(rect, -1, step.preferred, step.priority));
        EXPECT_EQ(step.expected, ui::LayoutUtility_GetPreferredWidth(rect)) << step.preferred << " at " << step.priority;
    }
    managed::Object* source = nullptr;
    EXPECT_EQ(30.0f, ui::LayoutUtility_GetLayoutProperty(rect, LayoutElementValue::PreferredWidth, 0.0f, &source));
    // The source is the element that supplied the value, here the third one, and not the
    // priority-3 element whose value is unset.
    EXPECT_EQ(static_cast<managed::Object*>(elements[2]), source);

    // A disabled element is ignored: the priority-1 elements decide again.
    ve::Behaviour_set_enabled(elements[2], false);
    // With the 30 gone, 50 and 80 tie at priority 1 and the larger wins. The priority-3 element is
    // still enabled but has no value to give.
    EXPECT_EQ(80.0f, ui::LayoutUtility_GetPreferredSize(rect, 0));
    EXPECT_EQ(0.0f, ui::LayoutUtility_GetFlexibleSize(rect, 0)) << "unset flexible width";
    EXPECT_EQ(0.0f, ui::LayoutUtility_GetPreferredWidth(nullptr)) << "a null rect transform gives 0";
    // The default of 5 is not used for a null rect transform, unlike the rect without elements
    // above, which returned its default of 7.
    EXPECT_EQ(0.0f, ui::LayoutUtility_GetLayoutProperty(nullptr, LayoutElementValue::MinWidth, 5.0f));
}

TEST_F(UILayoutRebuildTest, PreferredSizesAreNeverBelowMinimumsOnEitherAxis)
{
    ve::RectTransform* rect = Make("Sized");
    // The preferred width is deliberately below the minimum: the result is the larger of 100 and
    // 40. On the height axis 60 already exceeds 20 and is returned unchanged.
    LayoutProbe* element = Element(rect, 100, 40);
    element->m_Values[3] = 20;  // minimum height
    element->m_Values[4] = 60;  // preferred height
    element->m_Values[5] = 2;   // flexible height
    EXPECT_EQ(100.0f, ui::LayoutUtility_GetPreferredWidth(rect));
    EXPECT_EQ(100.0f, ui::LayoutUtility_GetMinSize(rect, 0));
    EXPECT_EQ(60.0f, ui::LayoutUtility_GetPreferredSize(rect, 1));
    EXPECT_EQ(20.0f, ui::LayoutUtility_GetMinSize(rect, 7)) << "any axis but 0 is vertical";
    EXPECT_EQ(2.0f, ui::LayoutUtility_GetFlexibleHeight(rect));
}
