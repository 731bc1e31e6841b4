// The binding frame: the object a call acts on, optional object arguments, records of their own,
// registration by full name and the export layer's wiring.
#include <cstring>
#include <utility>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Export/ExportLayer.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Transform/Transform.h"

namespace ve = VeltoEngine;

class BindingFrameTest : public ScriptComponentTest
{
protected:
    template<class T>
    T* Wrap(::Object* object)
    {
        // Nothing checks this cast: T must be the managed class that belongs to the native object
        // passed in.
        return reinterpret_cast<T*>(GetOrCreateScriptingWrapper(object));
    }
};

TEST_F(BindingFrameTest, NullOrDestroyedSelfRaisesNullReferenceWithAnEmptyMessage)
{
    GameObject* gameObject = NewGameObject("Doomed");
    ve::GameObject* wrapper = Wrap<ve::GameObject>(gameObject);
    // The wrapper was taken before this, so it outlives the native object and becomes the
    // destroyed case.
    ASSERT_TRUE(DestroyObjectChecked(gameObject, false));
    for (ve::GameObject* self : {static_cast<ve::GameObject*>(nullptr), wrapper})
    {
        const RaisedException raised = CatchManaged([&] { (void)ve::GameObject_get_layer(self); });
        EXPECT_TRUE(raised.raised);
        EXPECT_EQ(raised.className, "System.NullReferenceException");
        EXPECT_EQ(raised.message, "");
    }
}

TEST_F(BindingFrameTest, OwnRecordsRaiseGetRefWhenTheObjectOrTheRecordIsMissing)
{
    // A new object with no record set yet, so it stands for the missing record while null stands
    // for the missing object.
    managed::Object* handle = managed::ObjectNew(managed::ClassOf<ve::Coroutine>());
    for (managed::Object* self : {static_cast<managed::Object*>(nullptr), handle})
    {
        const RaisedException raised = CatchManaged([&] { (void)ScriptingObjectGetNativeRecordOrThrow(self); });
        EXPECT_EQ(raised.className, "System.NullReferenceException");
        EXPECT_EQ(raised.message, "GetRef");
    }
    int record = 5;
    ScriptingObjectSetNativeRecord(handle, &record);
    EXPECT_EQ(&ScriptingObjectGetNativeRecordOrThrow<int>(handle), &record);
    // The record is kept in the managed object's m_Ptr field, unchanged, so both sides see the
    // same address.
    EXPECT_EQ(static_cast<ve::Coroutine*>(handle)->m_Ptr, &record);
    // The record is a local variable, so the object must let go of its address before the test
    // returns.
    ScriptingObjectSetNativeRecord(handle, nullptr);
}

TEST_F(BindingFrameTest, ADestroyedOptionalArgumentActsAsNull)
{
    GameObject* parent = NewGameObject("Parent");
    GameObject* child = NewGameObject("Child");
    Transform& childTransform = *child->QueryComponent<Transform>();
    ve::Transform* parentWrapper = Wrap<ve::Transform>(parent->QueryComponent<Transform>());
    ve::Transform* childWrapper = Wrap<ve::Transform>(&childTransform);
    ve::Transform_SetParent(childWrapper, parentWrapper, true);
    // The parent must really be set first, or the null parent expected at the end would prove
    // nothing.
    ASSERT_EQ(childTransform.GetParent(), parent->QueryComponent<Transform>());

    GameObject* other = NewGameObject("Other");
    ve::Transform* otherWrapper = Wrap<ve::Transform>(other->QueryComponent<Transform>());
    ASSERT_TRUE(DestroyObjectChecked(other, false));
    // A destroyed self raises, but a destroyed argument clears the parent just as passing null
    // would.
    ve::Transform_SetParent(childWrapper, otherWrapper, true);
    EXPECT_EQ(childTransform.GetParent(), nullptr);
    EXPECT_EQ(ve::Transform_get_parent(childWrapper), nullptr);
}

namespace
{
    int32_t AnswerNinetyNine() { return 99; }
}

TEST_F(BindingFrameTest, ASecondRegistrationUnderANameWins)
{
    // Establishes the engine's own answer, 8, so that the change to 99 and back can be told apart.
    EXPECT_EQ(ve::Object_GetOffsetOfInstanceIDInCPlusPlusObject(), 8);
    RegisterInternalCallFunction("VeltoEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject", &AnswerNinetyNine);
    EXPECT_EQ(ve::Object_GetOffsetOfInstanceIDInCPlusPlusObject(), 99);
    RegisterExportInternalCalls();  // the families' registrations again: the engine's function is back
    EXPECT_EQ(ve::Object_GetOffsetOfInstanceIDInCPlusPlusObject(), 8);
}

namespace
{
    // Shared by all CountFamily instances, so it holds the total number of runs, not runs per
    // family.
    int s_FamiliesRun = 0;
    // Each N makes a separate function, giving the registration list many distinct entries from
    // one body.
    template <int N>
    void CountFamily() { ++s_FamiliesRun; }
    template <int... N>
    void RegisterFamilies(std::integer_sequence<int, N...>)
    {
        void (*const families[])() = {&CountFamily<N>...};
        // Each registration object lives for only one pass of the loop, while its family must
        // still run later, so the list has to keep the function and not depend on the object.
        for (void (*family)() : families)
            InternalCallRegistration registration(family);
    }
}

// However many families register, each one runs once at the runtime's start (a fixed list used to
// drop those past its end without a word).
TEST_F(BindingFrameTest, EveryRegisteredFamilyRunsOnce)
{
    RegisterFamilies(std::make_integer_sequence<int, 300>());
    // Family 7 is already among 0 to 299, so registering it again must not add a run; otherwise
    // the count would be 301.
    InternalCallRegistration again(&CountFamily<7>);
    // Reset just before the run, so only calls made by RegisterExportInternalCalls are counted.
    s_FamiliesRun = 0;
    RegisterExportInternalCalls();
    EXPECT_EQ(s_FamiliesRun, 300);
}

TEST_F(BindingFrameTest, TheInstanceIDOffsetIsWhereEngineObjectsKeepTheirID)
{
    GameObject* gameObject = NewGameObject("Probe");
    int32_t stored = 0;
    // Copies the four bytes at the reported offset, 8 to 11 for an offset of 8, out of the raw
    // object, and so tests the real layout without naming a member.
    std::memcpy(&stored, reinterpret_cast<const char*>(gameObject) + ve::Object_GetOffsetOfInstanceIDInCPlusPlusObject(), sizeof stored);
    EXPECT_EQ(stored, gameObject->GetInstanceID());
}

TEST_F(BindingFrameTest, TheWiringHandsTheRegistrationListToTheScriptingLayer)
{
    // The services are global, so a copy is kept and put back at the end for whatever runs next.
    const ScriptingServices saved = GetScriptingServices();
    // Emptied first, so a pointer found afterwards must come from InstallExportLayer.
    ResetScriptingServices();
    InstallExportLayer();
    // EXPECT rather than ASSERT matters here: a fatal failure would return before the saved
    // services are restored.
    EXPECT_EQ(GetScriptingServices().registerInternalCalls, &RegisterExportInternalCalls);
    InstallScriptingServices(saved);
}
