// The object queries: all objects of a managed type, and the component queries of the three kinds
// (engine type, script class, interface) in the six walks, into arrays and lists.
#include <algorithm>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingObjectQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
    // root (Player, MeshFilter)
    //   childA (Enemy, MeshFilter)
    //     grandA (Boss)
    //   childB, inactive (Enemy)
    //     grandB, own flag set (Player)
    class ScriptingObjectQueryTest : public MonoTest
    {
    protected:
        // Builds the tree shown above, which the expectations below are written against. The order
        // of adding matters, because queries answer components in that order: on root the
        // transform comes first, then rootPlayer, then rootMesh.
        void SetUp() override
        {
            MonoTest::SetUp();
            root = NewGameObject("root");
            childA = NewGameObject("childA", root);
            grandA = NewGameObject("grandA", childA);
            childB = NewGameObject("childB", root);
            grandB = NewGameObject("grandB", childB);
            // Only childB's own flag is cleared. grandB keeps its flag set yet is inactive in the
            // hierarchy, and the parent and child walks treat that difference in opposite ways.
            childB->SetActive(false);
            rootPlayer = AddScript(root, classes.player);
            rootMesh = AddComponent<MeshFilterDouble>(root);
            enemyA = AddScript(childA, classes.enemy);
            AddComponent<MeshFilterDouble>(childA);
            boss = AddScript(grandA, classes.boss);
            enemyB = AddScript(childB, classes.enemy);
            playerB = AddScript(grandB, classes.player);
        }

        // Runs one query. The result depends on the arguments: an array of matches, a single
        // component when firstOnly is set, or null when a list is given, because the matches then
        // go into the list.
        ScriptingObjectPtr Run(GameObject* gameObject, ScriptingClassPtr klass, bool recursive, int direction, bool includeInactive, bool firstOnly,
                               ScriptingObjectPtr list = nullptr)
        {
            ComponentQuery query;
            query.gameObject = gameObject;
            query.type = ScriptingClassGetSystemType(klass);
            query.resultList = list;
            query.recursive = recursive;
            query.firstOnly = firstOnly;
            query.includeInactive = includeInactive;
            query.direction = direction;
            // Makes the asked class the element class of the array; a query that leaves this field
            // alone gets an array of Component, as a later test checks.
            query.resultOfAskedClass = 1;
            return ExecuteComponentQuery(query);
        }

        // Turns a managed array into the native objects behind its elements, in array order, so
        // that comparing with an expected vector checks order and count as well as identity.
        static std::vector<Object*> NativeObjects(ScriptingArrayPtr array)
        {
            std::vector<Object*> objects;
            for (size_t i = 0; i < ScriptingArrayLengthOrZero(array); ++i)
                objects.push_back(ScriptingObjectGetCachedPointer(ScriptingArrayGetRef(array, i)));
            return objects;
        }
        static Object* T(GameObject* gameObject) { return gameObject->GetTransformComponent(); }

        GameObject *root, *childA, *grandA, *childB, *grandB;
        ScriptBehaviourDouble *rootPlayer, *enemyA, *boss, *enemyB, *playerB;
        MeshFilterDouble* rootMesh;
    };
}

TEST_F(ScriptingObjectQueryTest, ComponentQueriesOfEveryKindInEveryWalk)
{
    struct Case
    {
        const char* label;
        GameObject* start;
        ScriptingClassPtr klass;
        bool recursive;
        int direction;
        bool includeInactive;
        std::vector<Object*> expected;  // all matches in order; first-only gives the first
    };
    // The rows pin down what inactive means in each walk. From grandB towards the parents, grandB
    // itself is skipped although its own flag is set, so only root's transform is left. From
    // childB towards the children, grandB's Player is found although its parent is inactive, so
    // that walk does not go by activity in the hierarchy. A query that stays on one game object
    // finds its components even when it is inactive.
    const Case cases[] = {
        // Kind 0: an engine type (and its derived types).
        {"engine type, this game object", childA, classes.transform, false, 0, false, {T(childA)}},
        {"engine type, children", root, classes.transform, true, kQueryTowardsChildren, false, {T(root), T(childA), T(grandA)}},
        {"engine type, children with inactive", root, classes.transform, true, kQueryTowardsChildren, true,
         {T(root), T(childA), T(grandA), T(childB), T(grandB)}},
        {"engine type, parents", grandA, classes.transform, true, kQueryTowardsParents, false, {T(grandA), T(childA), T(root)}},
        {"engine type, parents past an inactive one", grandB, classes.transform, true, kQueryTowardsParents, false, {T(root)}},
        {"engine base type", root, classes.component, false, 0, false, {T(root), rootPlayer, rootMesh}},
        {"abstract engine type", root, classes.behaviour, true, kQueryTowardsChildren, false, {rootPlayer, enemyA, boss}},
        // Kind 1: a script class (and its subclasses).
        {"script class, this game object", childA, classes.enemy, false, 0, false, {enemyA}},
        {"script class, inactive game object itself", childB, classes.enemy, false, 0, false, {enemyB}},
        {"script class, children", root, classes.enemy, true, kQueryTowardsChildren, false, {enemyA, boss}},
        {"script class, children with inactive", root, classes.enemy, true, kQueryTowardsChildren, true, {enemyA, boss, enemyB}},
        {"script class, children of an inactive start", childB, classes.player, true, kQueryTowardsChildren, false, {playerB}},
        {"script class, parents", grandB, classes.player, true, kQueryTowardsParents, false, {rootPlayer}},
        {"script class, parents with inactive", grandB, classes.player, true, kQueryTowardsParents, true, {playerB, rootPlayer}},
        {"script class, none", grandA, classes.player, false, 0, false, {}},
        // Kind 2: an interface the script classes implement.
        {"interface, this game object", grandA, classes.damageable, false, 0, false, {boss}},
        {"interface, children", root, classes.damageable, true, kQueryTowardsChildren, false, {enemyA, boss}},
        {"interface, children with inactive", root, classes.damageable, true, kQueryTowardsChildren, true, {enemyA, boss, enemyB}},
        {"interface, parents", grandA, classes.damageable, true, kQueryTowardsParents, false, {boss, enemyA}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ScriptingObjectPtr all = Run(c.start, c.klass, c.recursive, c.direction, c.includeInactive, false);
        // A query without matches still answers an array, of length 0; the row that looks for a
        // Player on grandA relies on this.
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(ScriptingObjectGetClass(all), ScriptingArrayClassOf(c.klass, 1));
        EXPECT_EQ(NativeObjects(reinterpret_cast<ScriptingArrayPtr>(all)), c.expected);
        ScriptingObjectPtr first = Run(c.start, c.klass, c.recursive, c.direction, c.includeInactive, true);
        // The first-only form answers null when nothing matches, and a null object gives a null
        // native pointer.
        EXPECT_EQ(ScriptingObjectGetCachedPointer(first), c.expected.empty() ? nullptr : c.expected[0]);
    }
}

TEST_F(ScriptingObjectQueryTest, ArraysOfComponentElementsUnlessTheAskedClassIsWanted)
{
    ComponentQuery query;
    query.gameObject = root;
    query.type = ScriptingClassGetSystemType(classes.enemy);
    // Direction, includeInactive and resultOfAskedClass keep their defaults. The expected enemyA
    // and boss, without enemyB, show that the default walk goes towards the children and leaves
    // inactive game objects out.
    query.recursive = 1;
    ScriptingObjectPtr array = ExecuteComponentQuery(query);
    EXPECT_EQ(ScriptingObjectGetClass(array), ScriptingArrayClassOf(classes.component, 1));
    EXPECT_EQ(NativeObjects(reinterpret_cast<ScriptingArrayPtr>(array)), (std::vector<Object*>{enemyA, boss}));
}

TEST_F(ScriptingObjectQueryTest, ResultListKeepsAnItemsArrayWithRoomAndReplacesAShortOne)
{
    ScriptingClassPtr listDefinition = managed::ClassFromName(managed::GetCoreImage(), "System.Collections.Generic", "List`1");
    ASSERT_NE(listDefinition, nullptr);
    ScriptingClassPtr elementClass = classes.enemy;
    ScriptingObjectPtr list = managed::ObjectNew(managed::ClassInflate(listDefinition, &elementClass, 1));
    // Overlays the list object's memory so that the test can set and read its private fields. With
    // 8-byte pointers, items sits at offset 16, size at 24 and version at 28; the order and the
    // header size must match the runtime's own list layout, or the test reads the wrong memory.
    struct ListView
    {
        char header[16];
        ScriptingArrayPtr items;
        int32_t size;
        int32_t version;
    };
    ListView* view = reinterpret_cast<ListView*>(list);

    ScriptingArrayPtr roomy = ScriptingArrayNew(classes.enemy, sizeof(void*), 8);
    view->items = roomy;
    // A starting value other than 0 shows that a query adds one to the version instead of setting
    // it: 5 becomes 6 here and 7 after the second query.
    view->version = 5;
    EXPECT_EQ(Run(root, classes.enemy, true, kQueryTowardsChildren, true, false, list), nullptr);
    EXPECT_EQ(view->items, roomy);
    EXPECT_EQ(view->size, 3);
    EXPECT_EQ(view->version, 6);
    // Three matches fit into eight slots, so the same array is filled from index 0 and the
    // inactive enemyB, last in the walk, lands at index 2.
    EXPECT_EQ(ScriptingObjectGetCachedPointer(ScriptingArrayGetRef(roomy, 2)), enemyB);

    ScriptingArrayPtr shortArray = ScriptingArrayNew(classes.enemy, sizeof(void*), 1);
    view->items = shortArray;
    // Without inactive objects there are two matches for one slot, so the list gets a new array of
    // exactly two elements. That exact length is also what lets NativeObjects, which reads the
    // whole array and not just size elements, compare equal below.
    EXPECT_EQ(Run(root, classes.enemy, true, kQueryTowardsChildren, false, false, list), nullptr);
    EXPECT_NE(view->items, shortArray);
    EXPECT_EQ(ScriptingArrayLength(view->items), 2u);
    EXPECT_EQ(view->size, 2);
    EXPECT_EQ(view->version, 7);
    EXPECT_EQ(NativeObjects(view->items), (std::vector<Object*>{enemyA, boss}));
}

TEST_F(ScriptingObjectQueryTest, NullTypeRaises)
{
    ComponentQuery query;
    query.gameObject = root;
    EXPECT_EQ(RaisedBy([&] { ExecuteComponentQuery(query); }), "ArgumentException: Type cannot be null.");
}

TEST_F(ScriptingObjectQueryTest, GetComponentFromScriptTakesTheFastPathForEngineTypes)
{
    // Asking for the base class gives the transform, which comes ahead of the Player and the mesh
    // filter on root.
    EXPECT_EQ(ScriptingObjectGetCachedPointer(GetComponentFromScript(*root, ScriptingClassGetSystemType(classes.component))), T(root));
    EXPECT_EQ(ScriptingObjectGetCachedPointer(GetComponentFromScript(*childB, ScriptingClassGetSystemType(classes.enemy))), enemyB);
    EXPECT_EQ(GetComponentFromScript(*grandA, ScriptingClassGetSystemType(classes.player)), nullptr);
}

TEST_F(ScriptingObjectQueryTest, FindAllObjectsOfTypeOrdersByIdAndSkipsHiddenPersistentAndInactive)
{
    MonoLogCapture log;
    // The inactive game object's behaviour is left out; the one found by a plain query above is not.
    ScriptingArrayPtr enemies = FindAllObjectsOfType(ScriptingClassGetSystemType(classes.enemy), 1);
    std::vector<Object*> expected = {enemyA, boss};
    // The search orders by instance ID and not by place in the tree, so the expectation is sorted
    // the same way and does not assume how IDs follow creation.
    std::sort(expected.begin(), expected.end(), [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    EXPECT_EQ(NativeObjects(enemies), expected);
    EXPECT_EQ(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(enemies)), ScriptingArrayClassOf(classes.enemy, 1));

    // Hide flag 4 and persistent objects are skipped; a scriptable object needs no game object.
    ScriptBehaviourDouble* hidden = AddScript(root, classes.boss);
    // This object sits on the active root and has the same class as boss, so the flag is what
    // keeps it out of the search for that class.
    hidden->SetHideFlags(4);
    ScriptBehaviourDouble* settings = CreateObjectOfType<ScriptBehaviourDouble>();
    settings->scriptClass = classes.settings;
    settings->scriptType = 1;
    // Script behaviours are not given a wrapper on demand, so the object is bound to a managed
    // instance here before a search can answer it.
    ConnectScriptingWrapper(ScriptingObjectNew(classes.settings), *settings);
    ScriptBehaviourDouble* stored = CreateObjectOfType<ScriptBehaviourDouble>();
    stored->scriptClass = classes.settings;
    stored->scriptType = 1;
    Object::SetPersistentFlag(stored, true);
    EXPECT_EQ(NativeObjects(FindAllObjectsOfType(ScriptingClassGetSystemType(classes.boss), 1)), (std::vector<Object*>{boss}));
    EXPECT_EQ(NativeObjects(FindAllObjectsOfType(ScriptingClassGetSystemType(classes.settings), 1)), (std::vector<Object*>{settings}));
    Object::SetPersistentFlag(stored, false);

    // An abstract engine class gives the objects of its derived types whose wrappers are of it.
    std::vector<Object*> behaviours = {rootPlayer, enemyA, boss};
    // settings does not belong in this list: its native type is a behaviour, but its wrapper is a
    // scriptable object.
    std::sort(behaviours.begin(), behaviours.end(), [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    EXPECT_EQ(NativeObjects(FindAllObjectsOfType(ScriptingClassGetSystemType(classes.behaviour), 1)), behaviours);
    // Game objects by their activity in the hierarchy.
    std::vector<Object*> gameObjects = NativeObjects(FindAllObjectsOfType(ScriptingClassGetSystemType(classes.gameObject), 1));
    // These are root, childA and grandA; childB is off by its own flag and grandB through its
    // parent.
    EXPECT_EQ(gameObjects.size(), 3u);
    EXPECT_EQ(std::count(gameObjects.begin(), gameObjects.end(), childB), 0);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(ScriptingObjectQueryTest, FindAllObjectsOfTypeRefusesClassesOutsideTheObjectFamily)
{
    MonoLogCapture log;
    // A class outside the family is refused with a null array and one logged message, and a null
    // type likewise; nothing is raised, unlike a component query with a null type.
    EXPECT_EQ(FindAllObjectsOfType(ScriptingClassGetSystemType(classes.plain), 1), nullptr);
    EXPECT_EQ(log.Count("FindAllObjectsOfType: The type has to be derived from VeltoEngine.Object. Type is Plain."), 1);
    EXPECT_EQ(FindAllObjectsOfType(nullptr, 1), nullptr);
    EXPECT_EQ(log.Count("FindAllObjectsOfType: Invalid Type"), 1);
}
