// The calls of VeltoEngine.GameObject, Component and Behaviour: transform, layer, tags, active
// state, messages.
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Transform/Transform.h"

namespace ve = VeltoEngine;

using GameObjectCallTest = ExportCallTest;

TEST_F(GameObjectCallTest, TransformAndGameObjectComeBackAsTheSameWrappers)
{
    GameObject* gameObject = NewGameObject("Holder");
    ve::GameObject* wrapper = Wrap<ve::GameObject>(gameObject);
    ve::Transform* transform = ve::GameObject_get_transform(wrapper);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->m_CachedPtr, gameObject->QueryComponent<Transform>());
    EXPECT_EQ(ve::GameObject_get_transform(wrapper), transform);
    EXPECT_EQ(ve::Component_get_transform(transform), transform);
    EXPECT_EQ(ve::Component_get_gameObject(transform), wrapper);
}

TEST_F(GameObjectCallTest, ALayerOutsideTheRangeIsLoggedAndKeepsTheOldLayer)
{
    ve::GameObject* wrapper = Wrap<ve::GameObject>(NewGameObject("Layered"));
    ve::GameObject_set_layer(wrapper, 5);
    EXPECT_EQ(ve::GameObject_get_layer(wrapper), 5);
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
    NewGameObject("Plain");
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
        const RaisedException raised = CatchManaged([&] { (void)ve::GameObject_FindGameObjectWithTag(ManagedText(each.tag)); });
        EXPECT_TRUE(raised.raised) << each.tag;
        EXPECT_EQ(raised.message, each.message);
    }
}

TEST_F(GameObjectCallTest, ActiveStateAndEnabledState)
{
    GameObject* gameObject = NewGameObject("Switch");
    ve::GameObject* wrapper = Wrap<ve::GameObject>(gameObject);
    ve::GameObject_SetActive(wrapper, false);
    EXPECT_FALSE(ve::GameObject_get_activeSelf(wrapper));
    EXPECT_FALSE(gameObject->IsActive());
    ve::GameObject_SetActive(wrapper, true);
    EXPECT_TRUE(gameObject->IsActiveInHierarchy());

    MonoBehaviour* script = AddScript(gameObject, export_fixtures::ReceiverClass());
    ve::Behaviour* behaviour = Wrap<ve::Behaviour>(script);
    EXPECT_TRUE(ve::Behaviour_get_enabled(behaviour));
    ve::Behaviour_set_enabled(behaviour, false);
    EXPECT_FALSE(script->GetEnabled());
}

TEST_F(GameObjectCallTest, SendMessageStopsWhenAReceiverDestroysItsGameObject)
{
    GameObject* gameObject = NewGameObject("Target");
    AddScript(gameObject, export_fixtures::ReceiverClass());
    const int32_t id = gameObject->GetInstanceID();
    ve::GameObject* wrapper = Wrap<ve::GameObject>(gameObject);
    ve::GameObject_SendMessage(wrapper, ManagedText("Ping"), nullptr, 1);
    EXPECT_EQ(export_fixtures::Calls(), (std::vector<std::string>{"Target.Ping"}));

    managed::Class* destroyer = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "ExportTests", "Destroyer");
    ASSERT_NE(destroyer, nullptr);
    // Receiver, Destroyer, Receiver: the last one never hears it.
    AddScript(gameObject, destroyer);
    AddScript(gameObject, export_fixtures::ReceiverClass());
    export_fixtures::Calls().clear();
    ve::GameObject_SendMessage(wrapper, ManagedText("Ping"), nullptr, 0);
    EXPECT_EQ(export_fixtures::Calls(), (std::vector<std::string>{"Target.Ping", "Target.DestroyOnPing"}));
    EXPECT_EQ(ResolveInstanceID(id), nullptr);
}

TEST_F(GameObjectCallTest, AComponentWithoutAGameObjectHasNoTransform)
{
    MonoBehaviour* loose = AddScript(nullptr, export_fixtures::ReceiverClass());
    ve::Component* wrapper = Wrap<ve::Component>(loose);
    const RaisedException raised = CatchManaged([&] { (void)ve::Component_get_transform(wrapper); });
    EXPECT_EQ(raised.className, "VeltoEngine.VeltoException");
    EXPECT_EQ(raised.message, "The component is not attached to any game object!");
    EXPECT_EQ(ve::Component_get_gameObject(wrapper), nullptr);
}
