// The calls of VeltoEngine.MonoBehaviour: Invoke, its cancelling and its queries.
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"

namespace ve = VeltoEngine;

using MonoBehaviourCallTest = ExportCallTest;

// Starts a repeating call, counts its runs over a known time, and checks that cancelling ends both
// the calls and the query's answer.
TEST_F(MonoBehaviourCallTest, InvokeRepeatingRunsEveryIntervalUntilCancelled)
{
    MonoBehaviour* script = AddScript(NewGameObject("Gun"), export_fixtures::ReceiverClass());
    ve::MonoBehaviour* self = Wrap<ve::MonoBehaviour>(script);
    // The two numbers are the delay before the first call and the interval between later ones.
    ve::MonoBehaviour_InvokeRepeating(self, ManagedText("Fire"), 0.5f, 0.5f);
    EXPECT_TRUE(ve::MonoBehaviour_IsInvoking(self, ManagedText("Fire")));
    for (int frame = 0; frame < 10; ++frame)
        RunFrame(0.25);  // 2.5 seconds
    // The calls fall at 0.5, 1.0, 1.5, 2.0 and 2.5 seconds. These values and the 0.25 step are
    // exact in binary, so the last frame reaches the fifth call.
    EXPECT_EQ(export_fixtures::Calls().size(), 5u);
    ve::MonoBehaviour_CancelInvoke(self, ManagedText("Fire"));
    EXPECT_FALSE(ve::MonoBehaviour_IsInvoking(self, ManagedText("Fire")));
    // One more second would have room for two further calls if the cancel had not worked.
    RunFrame(1.0);
    EXPECT_EQ(export_fixtures::Calls().size(), 5u);
}

TEST_F(MonoBehaviourCallTest, CancelInvokeMatchesTheExactNameOnly)
{
    MonoBehaviour* script = AddScript(NewGameObject("Gun"), export_fixtures::ReceiverClass());
    ve::MonoBehaviour* self = Wrap<ve::MonoBehaviour>(script);
    // The names differ from "Fire" by case alone or by a longer ending, so a match that ignored
    // case or compared just the start would cancel too much.
    for (const char* name : {"Fire", "fire", "FireAll"})
        ve::MonoBehaviour_Invoke(self, ManagedText(name), 0.5f);
    ve::MonoBehaviour_CancelInvoke(self, ManagedText("Fire"));
    ve::MonoBehaviour_CancelInvoke(self, nullptr);  // no name: nothing matches
    EXPECT_FALSE(ve::MonoBehaviour_IsInvoking(self, ManagedText("Fire")));
    // Two calls are still pending here, yet a null name matches neither.
    EXPECT_FALSE(ve::MonoBehaviour_IsInvoking(self, nullptr));
    RunFrame(1.0);
    EXPECT_EQ(export_fixtures::Calls(), (std::vector<std::string>{"Gun.fire", "Gun.FireAll"}));
    // A call made with Invoke runs once and is then no longer pending.
    EXPECT_FALSE(ve::MonoBehaviour_IsInvoking(self, ManagedText("fire")));
}

TEST_F(MonoBehaviourCallTest, InvokeOnANullBehaviourRaises)
{
    const RaisedException raised = CatchManaged([] { ve::MonoBehaviour_Invoke(nullptr, ManagedText("Fire"), 0.0f); });
    EXPECT_EQ(raised.className, "System.NullReferenceException");
}

namespace
{
    // What the handle's finaliser does, once; the handle then forgets the record.
    void ReleaseFromScript(ve::Coroutine* handle)
    {
        // The slot is static, so repeated releases share it. The name includes the parameter type
        // to pick the exact overload.
        static managed::InternalCallSlot slot{"VeltoEngine.Coroutine::ReleaseCoroutine(System.IntPtr)"};
        managed::CallInternal<void(void*)>(slot, handle->m_Ptr);
        // Clearing the pointer keeps the handle from leading to a record that may have been freed.
        handle->m_Ptr = nullptr;
    }
}

TEST_F(MonoBehaviourCallTest, ReleaseCoroutineFreesOnlyRecordsNothingElseHolds)
{
    MonoBehaviour* script = AddScript(NewGameObject("Runner"), script_fixtures::GetClasses().coroutines);
    ve::MonoBehaviour* self = Wrap<ve::MonoBehaviour>(script);
    // Records are counted relative to this value, so coroutines that are already alive don't
    // disturb the test.
    const int before = LiveCoroutines();
    // Waiting a second: the engine holds the record, which only loses its script mark.
    ve::Coroutine* waiting = ve::MonoBehaviour_StartCoroutine(self, ManagedText("WaitOneSecond"));
    ASSERT_NE(waiting, nullptr);
    // The record's address is saved because the release clears the handle. Reading it afterwards
    // is valid just as long as the engine still holds the record, which the count confirms first.
    auto* record = static_cast<Coroutine*>(waiting->m_Ptr);
    ASSERT_TRUE(record->IsReferencedFromScript());
    ReleaseFromScript(waiting);
    EXPECT_EQ(LiveCoroutines(), before + 1);
    EXPECT_FALSE(record->IsReferencedFromScript());
    RunFrame(1.5);  // it finishes: the engine's last release frees it
    EXPECT_EQ(LiveCoroutines(), before);

    // Finished: only the script's mark keeps the record, so the release frees it.
    ve::Coroutine* finished = ve::MonoBehaviour_StartCoroutine(self, ManagedText("YieldNull"));
    ASSERT_NE(finished, nullptr);
    // These frames carry the coroutine past its yield to its end.
    for (int frame = 0; frame < 3; ++frame)
        RunFrame();
    EXPECT_EQ(LiveCoroutines(), before + 1);
    ReleaseFromScript(finished);
    EXPECT_EQ(LiveCoroutines(), before);
}
