// The liveness walk: exactly the reachable objects of the filtered class, through fields, arrays,
// structs, boxes and static fields, each once.

#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"

using namespace managed;

namespace liveness_tests
{
    class Leaf : public Object
    {
    public:
        int32_t m_Value;
        static inline Leaf* s_Static = nullptr;
    };

    struct LeafPair
    {
        Leaf* first;
        int32_t count;
    };

    class Node : public Object
    {
    public:
        Node* m_Next;
        Object* m_Payload;
        Array* m_Children;   // Node[]
        LeafPair m_Pair;
        Array* m_Pairs;      // LeafPair[]
        int64_t m_Number;    // not a reference, whatever it holds
        Array* m_Numbers;    // Int64[]: not references either
    };

    Class* g_Leaf = nullptr;
    Class* g_Node = nullptr;
    Class* g_LeafPair = nullptr;

    void DeclareGraph(Image* image)
    {
        auto leaf = DeclareClass<Leaf>(image, "Tests", "Leaf");
        g_Leaf = leaf;
        auto pair = DeclareValueType<LeafPair>(image, "Tests", "LeafPair");
        g_LeafPair = pair;
        auto node = DeclareClass<Node>(image, "Tests", "Node");
        g_Node = node;
        leaf.Field("m_Value", &Leaf::m_Value);
        leaf.StaticField("s_Static", &Leaf::s_Static);
        pair.Field("first", &LeafPair::first);
        pair.Field("count", &LeafPair::count);
        node.Field("m_Next", &Node::m_Next);
        node.Field("m_Payload", &Node::m_Payload);
        node.FieldOf("m_Children", &Node::m_Children, ArrayOf(g_Node));
        node.Field("m_Pair", &Node::m_Pair);
        node.FieldOf("m_Pairs", &Node::m_Pairs, ArrayOf(g_LeafPair));
        node.Field("m_Number", &Node::m_Number);
        node.FieldOf("m_Numbers", &Node::m_Numbers, ArrayOf(GetCoreClass("System", "Int64")));
    }

    Leaf* NewLeaf(int32_t value)
    {
        Leaf* leaf = static_cast<Leaf*>(ObjectNew(g_Leaf));
        leaf->m_Value = value;
        return leaf;
    }

    // A suspended iterator whose frame alone holds the leaf.
    Iterator HoldLeaf(Leaf* leaf)
    {
        co_yield nullptr;
        co_yield leaf;
    }

    struct Found
    {
        std::multiset<int32_t> values;
        int otherClasses = 0;
    };
}

using namespace liveness_tests;

TEST(ManagedLiveness, ReportsExactlyTheReachableObjectsOfTheFilteredClass)
{
    static std::once_flag once;
    std::call_once(once, [] { RegisterImageContents("LivenessFixtures.dll", &DeclareGraph); });

    Node* root = static_cast<Node*>(ObjectNew(g_Node));
    Node* second = static_cast<Node*>(ObjectNew(g_Node));
    Node* child = static_cast<Node*>(ObjectNew(g_Node));
    Leaf* shared = NewLeaf(1);
    root->m_Next = second;
    second->m_Next = root;                      // a cycle
    second->m_Payload = shared;                 // through an Object field
    root->m_Pair.first = NewLeaf(2);            // through a struct field
    root->m_Children = ArrayNew(g_Node, 2);     // through an array of references
    root->m_Children->Elements<Object*>()[1] = child;
    child->m_Payload = shared;                  // reached twice, reported once
    LeafPair boxed{NewLeaf(3), 1};
    child->m_Next = static_cast<Node*>(nullptr);
    second->m_Children = ArrayNew(g_Node, 0);
    Object* box = ValueBox(g_LeafPair, &boxed); // through a boxed struct
    child->m_Pairs = ArrayNew(g_LeafPair, 2);   // through an array of structs
    child->m_Pairs->Elements<LeafPair>()[1].first = NewLeaf(4);
    root->m_Payload = box;
    Leaf::s_Static = NewLeaf(5);                // through a static field
    Node* holder = static_cast<Node*>(ObjectNew(g_Node));
    holder->m_Payload = HoldLeaf(NewLeaf(6)).Get();  // through a suspended iterator's frame
    root->m_Children->Elements<Object*>()[0] = holder;

    // Not reachable through a declared reference: the walk is precise.
    Leaf* hidden = NewLeaf(100);
    root->m_Number = int64_t(reinterpret_cast<intptr_t>(hidden));
    root->m_Numbers = ArrayNew(GetCoreClass("System", "Int64"), 1);
    root->m_Numbers->Elements<int64_t>()[0] = int64_t(reinterpret_cast<intptr_t>(hidden));
    Leaf* unreferenced = NewLeaf(101);

    Found found;
    LivenessWalk(
        root, [](Class* klass, void*) { return klass == g_Leaf; },
        [](Object* object, void* state) {
            Found* found = static_cast<Found*>(state);
            if (ObjectGetClass(object) == g_Leaf)
                found->values.insert(static_cast<Leaf*>(object)->m_Value);
            else
                ++found->otherClasses;
        },
        &found);
    EXPECT_EQ(found.values, (std::multiset<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(found.otherClasses, 0);

    // The filter sees every reachable object; nodes are reported when it takes them.
    int nodes = 0;
    LivenessWalk(
        root, [](Class* klass, void*) { return klass == g_Node; }, [](Object*, void* state) { ++*static_cast<int*>(state); }, &nodes);
    EXPECT_EQ(nodes, 4);

    // Without a root only the statics remain.
    Found statics;
    LivenessWalk(
        nullptr, [](Class* klass, void*) { return klass == g_Leaf; },
        [](Object* object, void* state) { static_cast<Found*>(state)->values.insert(static_cast<Leaf*>(object)->m_Value); }, &statics);
    EXPECT_EQ(statics.values, (std::multiset<int32_t>{5}));
    Leaf::s_Static = nullptr;
    EXPECT_NE(unreferenced, nullptr);
}
