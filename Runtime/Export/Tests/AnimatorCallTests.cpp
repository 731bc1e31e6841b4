// The managed Animator's internal calls as the managed API reaches them: registered by full name,
// acting on the Animator behind the wrapper, silent without a controller, and raising a
// NullReferenceException for a null or destroyed Animator.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    // Lookup returns an untyped pointer, so these types must repeat the native signatures exactly.
    // The first parameter is the managed wrapper, not the Animator itself.
    typedef void (*AnimatorSpeedCall)(ScriptingObjectPtr, float);
    typedef bool (*AnimatorBoundCall)(ScriptingObjectPtr);
    typedef void (*AnimatorTriggerCall)(ScriptingObjectPtr, ScriptingStringPtr);

    template<class F>
    F AnimatorCall(const char* name)
    {
        const void* function = managed::LookupInternalCall(name);
        // ASSERT_NE cannot be used in a function that returns a value, so a missing call is only
        // recorded here and null is returned; the tests assert on the pointers before calling
        // them.
        EXPECT_NE(nullptr, function) << name;
        return reinterpret_cast<F>(const_cast<void*>(function));
    }

    // The messages logged while it lives.
    class AnimatorCallLog
    {
    public:
        AnimatorCallLog()
        {
            InstallMiscLayer();
            // The callback holds this object's address, so the object must stay in place until the
            // destructor unregisters the same function and address pair.
            GetGlobalCallbacks().onLogEntry.Register(&AnimatorCallLog::OnLogEntry, this);
        }
        ~AnimatorCallLog() { GetGlobalCallbacks().onLogEntry.Unregister(&AnimatorCallLog::OnLogEntry, this); }
        // A copy would unregister an address that was never registered, so copying is ruled out.
        AnimatorCallLog(const AnimatorCallLog&) = delete;
        AnimatorCallLog& operator=(const AnimatorCallLog&) = delete;
        std::vector<std::string> messages;

    private:
        static void OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
        {
            // The user pointer comes back as const void*; it is the log registered in the
            // constructor, so casting const away is valid.
            static_cast<AnimatorCallLog*>(const_cast<void*>(self))->messages.push_back(entry.message);
        }
    };

    class AnimatorCallTest : public ScriptComponentTest
    {
    protected:
        AnimatorCallTest() : ScriptComponentTest({"VeltoEngine.AnimationModule.dll"}) {}
        void SetUp() override
        {
            // Overriding SetUp replaces the base version, so it has to be called explicitly.
            ScriptComponentTest::SetUp();
            gameObject = NewGameObject("Animated");
            animator = CreateObjectOfType<Animator>();
            gameObject->AddComponentInternal(animator);
            wrapper = GetOrCreateScriptingWrapper(animator);
            // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the
            // wrapper without testing it again.
            ASSERT_NE(nullptr, wrapper);
        }

        GameObject* gameObject = nullptr;
        Animator* animator = nullptr;
        ScriptingObjectPtr wrapper = nullptr;
    };
}

TEST_F(AnimatorCallTest, CallsActOnTheAnimatorAndTriggersWithoutControllerLogNothing)
{
    const auto setSpeed = AnimatorCall<AnimatorSpeedCall>("VeltoEngine.Animator::set_speed");
    const auto hasBound = AnimatorCall<AnimatorBoundCall>("VeltoEngine.Animator::get_hasBoundPlayables");
    const auto setTrigger = AnimatorCall<AnimatorTriggerCall>("VeltoEngine.Animator::SetTriggerString");
    const auto resetTrigger = AnimatorCall<AnimatorTriggerCall>("VeltoEngine.Animator::ResetTriggerString");
    ASSERT_TRUE(setSpeed != nullptr && hasBound != nullptr && setTrigger != nullptr && resetTrigger != nullptr);

    setSpeed(wrapper, 2.0f);
    EXPECT_EQ(2.0f, animator->GetSpeed());
    // A negative speed is stored as 0. Since the speed was 2 just before, reading 0 shows that the
    // call wrote it and did not simply ignore the value.
    setSpeed(wrapper, -1.0f);
    EXPECT_EQ(0.0f, animator->GetSpeed());
    EXPECT_FALSE(hasBound(wrapper));

    // Created after the speed calls, so it collects only what the trigger calls log.
    AnimatorCallLog log;
    const RaisedException raised = CatchManaged([&] {
        setTrigger(wrapper, ManagedText("Bend"));
        resetTrigger(wrapper, ManagedText("Bend"));
        // A null trigger name must be as quiet as an unknown one: no exception and no message.
        setTrigger(wrapper, nullptr);
    });
    EXPECT_FALSE(raised.raised) << raised.className;
    // gtest evaluates the streamed part only on failure, so front() is reached only when there is
    // a message.
    EXPECT_TRUE(log.messages.empty()) << log.messages.front();
}

TEST_F(AnimatorCallTest, ANullOrDestroyedAnimatorRaisesNullReferenceWithAnEmptyMessage)
{
    const auto setSpeed = AnimatorCall<AnimatorSpeedCall>("VeltoEngine.Animator::set_speed");
    const auto hasBound = AnimatorCall<AnimatorBoundCall>("VeltoEngine.Animator::get_hasBoundPlayables");
    const auto setTrigger = AnimatorCall<AnimatorTriggerCall>("VeltoEngine.Animator::SetTriggerString");
    const auto resetTrigger = AnimatorCall<AnimatorTriggerCall>("VeltoEngine.Animator::ResetTriggerString");
    ASSERT_TRUE(setSpeed != nullptr && hasBound != nullptr && setTrigger != nullptr && resetTrigger != nullptr);
    // Destroys the native Animator but keeps the managed wrapper, which gives the second case of
    // the loop below.
    ASSERT_TRUE(DestroyObjectChecked(animator, false));
    // The cast gives both list elements the same type, which the braced list needs.
    for (ScriptingObjectPtr self : {static_cast<ScriptingObjectPtr>(nullptr), wrapper})
    {
        // Built anew for each self, because the lambdas capture the loop variable by reference and
        // must run within the same pass.
        const std::vector<std::pair<const char*, std::function<void()>>> calls = {
            {"set_speed", [&] { setSpeed(self, 1.0f); }},
            {"get_hasBoundPlayables", [&] { (void)hasBound(self); }},
            {"SetTriggerString", [&] { setTrigger(self, ManagedText("Bend")); }},
            {"ResetTriggerString", [&] { resetTrigger(self, ManagedText("Bend")); }},
        };
        for (const auto& [name, call] : calls)
        {
            // Each call is caught separately, so one that raises does not keep the others from
            // being checked.
            const RaisedException raised = CatchManaged(call);
            EXPECT_EQ("System.NullReferenceException", raised.className) << name;
            EXPECT_EQ("", raised.message) << name;
        }
    }
}
