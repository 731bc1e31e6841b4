// The calls of VeltoEngine.GameObject, Component and Behaviour: transform, layer, tags, active
// state, messages.
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Transform/Transform.h"

namespace ve = VeltoEngine;

using GameObjectCallTest = ExportCallTest;

// Wrappers are compared by address: asking twice must give the same managed object, and going from
// the transform back to its game object must land on the wrapper the test started from.
TEST_F(GameObjectCallTest, TransformAndGameObjectComeBackAsTheSameWrappers)
{
    GameObject* gameObject = NewGameObject("Holder");
    ve::GameObject* wrapper = Wrap<ve::GameObject>(gameObject);
    ve::Transform* transform = ve::GameObject_get_transform(wrapper);
    ASSERT_NE(transform, nullptr);
    // m_CachedPtr holds the native object, so this ties the managed transform to the component the
    // game object really owns.
    EXPECT_EQ(transform->m_CachedPtr, gameObject->QueryComponent<Transform>());
    EXPECT_EQ(ve::GameObject_get_transform(wrapper), transform);
    EXPECT_EQ(ve::Component_get_transform(transform), transform);
    EXPECT_EQ(ve::Component_get_gameObject(transform), wrapper);
}

TEST_F(GameObjectCallTest, ALayerOutsideTheRangeIsLoggedAndKeepsTheOldLayer)
{
    ve::GameObject* wrapper = Wrap<ve::GameObject>(NewGameObject("Layered"));
    // Starts from a layer other than 0, so a refused call that reset the layer to 0 would show up
    // in the loop.
    ve::GameObject_set_layer(wrapper, 5);
    EXPECT_EQ(ve::GameObject_get_layer(wrapper), 5);
    // 32 and -1 are the nearest values outside 0...31 on either side. The capture is made anew on
    // each pass, so the count of 1 belongs to that layer alone.
    for (int32_t layer : {32, -1})
    {
        ScriptLogCapture log;
        ve::GameObject_set_layer(wrapper, layer);
        EXPECT_EQ(log.Count("A game object can only be in one layer. The layer needs to be in the range [0...31]"), 1) << layer;
        EXPECT_EQ(ve::GameObject_get_layer(wrapper), 5);
    }
}

TEST_F(GameObjectCallTest, TagSearchesNeverFindUntaggedAndReportBadNames)
{
    // Gives the search a game object that was never tagged, so the null below can't come from an
    // empty scene.
    NewGameObject("Plain");
    // "Untagged" is answered with null and no exception, while the names in the table below raise.
    EXPECT_EQ(ve::GameObject_FindGameObjectWithTag(ManagedText("Untagged")), nullptr);
    struct Case
    {
        const char* tag;
        const char* exceptionClass;
        const char* message;
    };
    const Case cases[] = {
        {"", "System.ArgumentException", "Tag: tag name is null or empty."},
        {"Nonsense", "VeltoEngine.VeltoException", "Tag: Nonsense is not defined."},
    };
    for (const Case& each : cases)
    {
        // The result is dropped because only the exception matters. The text for an unknown tag
        // carries the tag itself, as in "Tag: Nonsense is not defined."
        const RaisedException raised = CatchManaged([&] { (void)ve::GameObject_FindGameObjectWithTag(ManagedText(each.tag)); });
        EXPECT_TRUE(raised.raised) << each.tag;
        EXPECT_EQ(raised.message, each.message);
    }
}

TEST_F(GameObjectCallTest, ActiveStateAndEnabledState)
{
    GameObject* gameObject = NewGameObject("Switch");
    ve::GameObject* wrapper = Wrap<ve::GameObject>(gameObject);
    // The state is written through the managed call and read back from both sides, so a value kept
    // only in the wrapper would not pass.
    ve::GameObject_SetActive(wrapper, false);
    EXPECT_FALSE(ve::GameObject_get_activeSelf(wrapper));
    EXPECT_FALSE(gameObject->IsActive());
    ve::GameObject_SetActive(wrapper, true);
    // The game object has no parent, so its own active state alone decides its state in the
    // hierarchy.
    EXPECT_TRUE(gameObject->IsActiveInHierarchy());

    MonoBehaviour* script = AddScript(gameObject, export_fixtures::ReceiverClass());
    ve::Behaviour* behaviour = Wrap<ve::Behaviour>(script);
    EXPECT_TRUE(ve::Behaviour_get_enabled(behaviour));
    ve::Behaviour_set_enabled(behaviour, false);
    // Read from the native script, to show that the setter reached the component.
    EXPECT_FALSE(script->GetEnabled());
}

TEST_F(GameObjectCallTest, SendMessageStopsWhenAReceiverDestroysItsGameObject)
{
    GameObject* gameObject = NewGameObject("Target");
    AddScript(gameObject, export_fixtures::ReceiverClass());
    // The id is taken while the game object is alive. After the second message the native pointer
    // may no longer be used, but the id can still be looked up.
    const int32_t id = gameObject->GetInstanceID();
    ve::GameObject* wrapper = Wrap<ve::GameObject>(gameObject);
    ve::GameObject_SendMessage(wrapper, ManagedText("Ping"), nullptr, 1);
    EXPECT_EQ(export_fixtures::Calls(), (std::vector<std::string>{"Target.Ping"}));

    // The class is found by name, so a missing fixture ends the test here rather than inside
    // AddScript.
    managed::Class* destroyer = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "ExportTests", "Destroyer");
    ASSERT_NE(destroyer, nullptr);
    // Receiver, Destroyer, Receiver: the last one never hears it.
    AddScript(gameObject, destroyer);
    AddScript(gameObject, export_fixtures::ReceiverClass());
    // Drops the entry of the first Ping, which would otherwise stand in front of the two expected
    // below.
    export_fixtures::Calls().clear();
    ve::GameObject_SendMessage(wrapper, ManagedText("Ping"), nullptr, 0);
    // Three scripts but two entries: the first receiver and the destroyer answer, and a second
    // "Target.Ping" after them would mean that the loop went on past the destruction.
    EXPECT_EQ(export_fixtures::Calls(), (std::vector<std::string>{"Target.Ping", "Target.DestroyOnPing"}));
    // The game object is already gone when SendMessage returns, not at some later point.
    EXPECT_EQ(ResolveInstanceID(id), nullptr);
}

TEST_F(GameObjectCallTest, AComponentWithoutAGameObjectHasNoTransform)
{
    // A null game object gives a script that belongs to nothing, which a script added in the usual
    // way never is.
    MonoBehaviour* loose = AddScript(nullptr, export_fixtures::ReceiverClass());
    ve::Component* wrapper = Wrap<ve::Component>(loose);
    const RaisedException raised = CatchManaged([&] { (void)ve::Component_get_transform(wrapper); });
    EXPECT_EQ(raised.className, "VeltoEngine.VeltoException");
    EXPECT_EQ(raised.message, "The component is not attached to any game object!");
    // The two getters differ on a loose component: the transform raises, the game object is simply
    // null.
    EXPECT_EQ(ve::Component_get_gameObject(wrapper), nullptr);
}

TEST_F(GameObjectCallTest, ComponentSearchesFollowTheActiveStateRules)
{
    managed::Object* receiverType = ScriptingClassGetSystemType(export_fixtures::ReceiverClass());
    // An active root with an inactive child that has a receiver.
    GameObject* root = NewGameObject("Root");
    GameObject* child = NewChild("Child", root);
    MonoBehaviour* childReceiver = AddScript(child, export_fixtures::ReceiverClass());
    child->SetActive(false);
    ve::GameObject* rootWrapper = Wrap<ve::GameObject>(root);
    // The last argument says whether inactive game objects count. The only receiver sits on the
    // inactive child, so false finds nothing and true finds it.
    EXPECT_EQ(ve::GameObject_GetComponentInChildren(rootWrapper, receiverType, false), nullptr);
    EXPECT_EQ(ve::GameObject_GetComponentInChildren(rootWrapper, receiverType, true), Wrap<ve::Component>(childReceiver));
    // The starting game object is searched downward whatever its own state.
    EXPECT_EQ(ve::GameObject_GetComponentInChildren(Wrap<ve::GameObject>(child), receiverType, false), Wrap<ve::Component>(childReceiver));
    // Upward, game objects not active in the hierarchy are skipped, the starting one included.
    MonoBehaviour* rootReceiver = AddScript(root, export_fixtures::ReceiverClass());
    // The child has a receiver of its own, but the child is inactive, so the search passes over it
    // and ends at the one just added to the root.
    EXPECT_EQ(ve::GameObject_GetComponentInParent(Wrap<ve::GameObject>(child), receiverType), Wrap<ve::Component>(rootReceiver));
    // The root has a receiver by now, so the exception comes from the null type and not from a
    // search without a match.
    const RaisedException raised = CatchManaged([&] { (void)ve::GameObject_GetComponentInParent(rootWrapper, nullptr); });
    EXPECT_EQ(raised.className, "System.ArgumentException");
    EXPECT_EQ(raised.message, "Type cannot be null.");
}

TEST_F(GameObjectCallTest, AListsArrayIsReusedWhenLongEnoughAndReplacedWhenShort)
{
    GameObject* gameObject = NewGameObject("Holder");
    MonoBehaviour* first = AddScript(gameObject, export_fixtures::ReceiverClass());
    MonoBehaviour* second = AddScript(gameObject, export_fixtures::ReceiverClass());
    managed::Class* componentClass = managed::ClassOf<ve::Component>();
    // Builds List<Component> at run time from the open generic List`1 and one type argument.
    managed::Class* listClass = managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &componentClass, 1);
    auto* list = static_cast<managed::ListObject*>(managed::ObjectNew(listClass));
    managed::Object* receiverType = ScriptingClassGetSystemType(export_fixtures::ReceiverClass());
    ve::Component* self = Wrap<ve::Component>(first);

    // A long array: kept, its head overwritten and its tail cleared.
    managed::Array* longArray = managed::ArrayNew(componentClass, 4);
    // Filled with transforms rather than left null, so that the clearing of slots 2 and 3 can be
    // seen.
    for (size_t i = 0; i < 4; ++i)
        ScriptingArraySetRef(longArray, i, Wrap<managed::Object>(gameObject->QueryComponent<Transform>()));
    // Items and size are set by hand, as if the list already held four components. The call has to
    // bring both in line with its own result.
    list->m_Items = longArray;
    list->m_Size = 4;
    // Taken just before the call. Enumerators of a List compare this number to notice a change, so
    // one fill has to raise it, here by exactly one.
    const int32_t version = list->m_Version;
    ve::Component_GetComponentsForListInternal(self, receiverType, list);
    EXPECT_EQ(list->m_Items, longArray);
    // Two receivers match and the transform does not, so the size goes from 4 to 2 while the array
    // keeps its length of 4.
    EXPECT_EQ(list->m_Size, 2);
    EXPECT_EQ(list->m_Version, version + 1);
    EXPECT_EQ(ScriptingArrayGetRef(longArray, 0), Wrap<managed::Object>(first));
    EXPECT_EQ(ScriptingArrayGetRef(longArray, 1), Wrap<managed::Object>(second));
    EXPECT_EQ(ScriptingArrayGetRef(longArray, 2), nullptr);
    EXPECT_EQ(ScriptingArrayGetRef(longArray, 3), nullptr);

    // A short array: replaced by one of exactly the match count.
    list->m_Items = managed::ArrayNew(componentClass, 1);
    // The list goes in with a size of 2 left by the last call and an array of one slot. The new
    // array is measured by the two matches.
    ve::Component_GetComponentsForListInternal(self, receiverType, list);
    EXPECT_EQ(GetScriptingArraySize(list->m_Items), 2u);
    EXPECT_EQ(list->m_Size, 2);
}
