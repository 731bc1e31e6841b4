// The calls of VeltoEngine.MonoBehaviour: Invoke, its cancelling and its queries.
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"

namespace ve = VeltoEngine;

using MonoBehaviourCallTest = ExportCallTest;

TEST_F(MonoBehaviourCallTest, InvokeRepeatingRunsEveryIntervalUntilCancelled)
{
    MonoBehaviour* script = AddScript(NewGameObject("Gun"), export_fixtures::ReceiverClass());
    ve::MonoBehaviour* self = Wrap<ve::MonoBehaviour>(script);
    ve::MonoBehaviour_InvokeRepeating(self, ManagedText("Fire"), 0.5f, 0.5f);
    EXPECT_TRUE(ve::MonoBehaviour_IsInvoking(self, ManagedText("Fire")));
    for (int frame = 0; frame < 10; ++frame)
        RunFrame(0.25);  // 2.5 seconds
    EXPECT_EQ(export_fixtures::Calls().size(), 5u);
    ve::MonoBehaviour_CancelInvoke(self, ManagedText("Fire"));
    EXPECT_FALSE(ve::MonoBehaviour_IsInvoking(self, ManagedText("Fire")));
    RunFrame(1.0);
    EXPECT_EQ(export_fixtures::Calls().size(), 5u);
}

TEST_F(MonoBehaviourCallTest, CancelInvokeMatchesTheExactNameOnly)
{
    MonoBehaviour* script = AddScript(NewGameObject("Gun"), export_fixtures::ReceiverClass());
    ve::MonoBehaviour* self = Wrap<ve::MonoBehaviour>(script);
    for (const char* name : {"Fire", "fire", "FireAll"})
        ve::MonoBehaviour_Invoke(self, ManagedText(name), 0.5f);
    ve::MonoBehaviour_CancelInvoke(self, ManagedText("Fire"));
    ve::MonoBehaviour_CancelInvoke(self, nullptr);  // no name: nothing matches
    EXPECT_FALSE(ve::MonoBehaviour_IsInvoking(self, ManagedText("Fire")));
    EXPECT_FALSE(ve::MonoBehaviour_IsInvoking(self, nullptr));
    RunFrame(1.0);
    EXPECT_EQ(export_fixtures::Calls(), (std::vector<std::string>{"Gun.fire", "Gun.FireAll"}));
    EXPECT_FALSE(ve::MonoBehaviour_IsInvoking(self, ManagedText("fire")));
}

TEST_F(MonoBehaviourCallTest, InvokeOnANullBehaviourRaises)
{
    const RaisedException raised = CatchManaged([] { ve::MonoBehaviour_Invoke(nullptr, ManagedText("Fire"), 0.0f); });
    EXPECT_EQ(raised.className, "System.NullReferenceException");
}
