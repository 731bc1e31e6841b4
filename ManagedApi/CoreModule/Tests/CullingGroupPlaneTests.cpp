// Planes and their ray intersection, the culling group's event dispatch to its managed callback,
// and the player-loop types and records the core module declares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CullingGroupApi.h"
#include "ManagedApi/CoreModule/PlaneApi.h"
#include "ManagedApi/CoreModule/PlayerLoopTypes.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using coremoduletests::RaisedBy;
using coremoduletests::SameBits;
using coremoduletests::Text;

// Runs a table of planes through Plane_ctor and Plane_Raycast. The constructor scales the normal
// to length 1 and stores the negated dot product of that normal and the point: normal (0, 2, 0)
// becomes (0, 1, 0), and point (0, 3, 0) gives distance -3. The ray rows depend on that sign.
TEST(Plane, ConstructionAndRaycastFollowTheNormalisedNormal)
{
    struct Case
    {
        const char* what;
        Vector3 normal, point;
        Vector3 origin, direction;
        Vector3 expectedNormal;
        float expectedDistance;
        bool hit;
        // The value the out parameter must hold after the call, on a miss as well as on a hit.
        float enter;
    };
    // The ray distance is (-distance - origin·normal) / (direction·normal). From the origin along
    // +y that is 3 / 1 = 3, a hit; along -y it is 3 / -1 = -3, which is still written out although
    // the answer is false. A direction at right angles to the normal has a divisor of 0 and
    // reports 0. The second row sits exactly on the epsilon, so a length equal to it already
    // counts as zero.
    const Case cases[] = {
        {"zero normal: every ray is parallel", {0, 0, 0}, {1, 2, 3}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, 0.0f, false, 0.0f},
        {"normal of length 1e-5 counts as zero", {kVectorNormalizeEpsilon, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 0.0f, false, 0.0f},
        {"ray along +y meets y = 3 ahead", {0, 2, 0}, {0, 3, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, 0}, -3.0f, true, 3.0f},
        {"ray along -y: the plane is behind", {0, 2, 0}, {0, 3, 0}, {0, 0, 0}, {0, -1, 0}, {0, 1, 0}, -3.0f, false, -3.0f},
        {"ray in the plane's direction is parallel", {0, 2, 0}, {0, 3, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, -3.0f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        Plane plane{};
        Plane_ctor(&plane, c.normal, c.point);
        // The normal is compared bit for bit, so a -0 component would fail here; the distance
        // below is compared by value, where -0 equals 0.
        EXPECT_TRUE(SameBits(c.expectedNormal, plane.m_Normal)) << c.what;
        EXPECT_EQ(c.expectedDistance, plane.m_Distance) << c.what;
        // A start value that no row expects, so a miss that leaves the out parameter unwritten
        // shows up as 99.
        float enter = 99.0f;
        EXPECT_EQ(c.hit, Plane_Raycast(&plane, Ray{c.origin, c.direction}, enter)) << c.what;
        EXPECT_EQ(c.enter, enter) << c.what;
    }
}

TEST(Plane, TextAndManagedMembers)
{
    Plane plane{};
    Plane_ctor(&plane, Vector3{0, 2, 0}, Vector3{0, 3, 0});
    // The text shows each number with one decimal and nests the normal's own text form.
    EXPECT_EQ("(normal:(0.0, 1.0, 0.0), distance:-3.0)", Text(Plane_ToString(&plane)));

    // Through the managed class: Raycast's out parameter is written through the reference.
    managed::Class* planeClass = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "Plane");
    ASSERT_NE(nullptr, planeClass);
    // Methods are looked up by name and parameter count; the 2 stands for the ray and the out
    // distance.
    managed::Method* raycast = managed::ClassGetMethodFromName(planeClass, "Raycast", 2);
    ASSERT_NE(nullptr, raycast);
    Ray ray{{0, 0, 0}, {0, 1, 0}};
    float enter = 0.0f;
    // Value-type arguments go in by address. The out parameter takes the address of the variable
    // itself, so the result lands directly in enter.
    void* args[] = {&ray, &enter};
    // The instance is the address of the bare Plane struct, not of a boxed copy.
    managed::Object* answer = managed::RuntimeInvoke(raycast, &plane, args, nullptr);
    ASSERT_NE(nullptr, answer);
    // The bool comes back boxed and has to be unboxed before it is read.
    EXPECT_TRUE(*static_cast<bool*>(managed::ObjectUnbox(answer)));
    EXPECT_EQ(3.0f, enter);
}

namespace culling_group_tests
{
    // A script object whose OnStateChanged records the events and may clear its group's callback.
    class Listener : public managed::Object
    {
    public:
        // Logs one event as "index:previous>current", so {4, 0, 128} becomes "4:0>128".
        void OnStateChanged(CullingGroupEvent event)
        {
            Received().push_back(std::to_string(event.m_Index) + ":" + std::to_string(event.m_PrevState) + ">" + std::to_string(event.m_ThisState));
            // Dropping the callback while an event is being delivered leaves the next event of the
            // same batch without one. That is the state the raising test needs.
            if (clearing != nullptr)
                clearing->m_OnStateChanged = nullptr;
        }
        // The log is shared by all listeners and outlives each fixture, so a fixture has to empty
        // it before its test reads it.
        static std::vector<std::string>& Received()
        {
            static std::vector<std::string> received;
            return received;
        }
        // The group whose callback is dropped after an event, or null to leave the callback alone.
        // The fixture does not set it, so tests that only record rely on ObjectNew leaving it
        // null.
        CullingGroup* clearing;
    };

    // Gives the C++ Listener a managed class, which is what lets ClassOf<Listener> and the method
    // lookup in the fixture work.
    void DeclareListener(managed::Image* image)
    {
        auto listener = managed::DeclareClass<Listener>(image, "CullingGroupTests", "Listener");
        listener.Field("clearing", &Listener::clearing, managed::kFieldPrivate);
        listener.Method<&Listener::OnStateChanged>("OnStateChanged");
    }

    // A culling group whose callback is already bound to a fresh listener.
    struct Fixture
    {
        CullingGroup* group = nullptr;
        Listener* listener = nullptr;
        Fixture()
        {
            // Each test builds its own fixture, but the image is registered once per process.
            static bool s_Declared = false;
            if (!s_Declared)
                managed::RegisterImageContents("CullingGroupTests.dll", &DeclareListener);
            s_Declared = true;
            group = static_cast<CullingGroup*>(managed::ObjectNew(managed::ClassOf<CullingGroup>()));
            listener = static_cast<Listener*>(managed::ObjectNew(managed::ClassOf<Listener>()));
            managed::Method* method = managed::ClassGetMethodFromName(managed::ClassOf<Listener>(), "OnStateChanged", 1);
            // The delegate carries both the listener and its method, so the group needs no other
            // link to the listener.
            group->m_OnStateChanged = managed::DelegateNew(CullingGroup_StateChangedClass(), listener, method);
            // Removes what an earlier fixture's listener logged in the same process.
            Listener::Received().clear();
        }
    };
}

TEST(CullingGroup, SendEventsCallsTheCallbackForEachEventInOrder)
{
    culling_group_tests::Fixture fixture;
    // The indices are neither sorted nor consecutive, so the expected log proves delivery in array
    // order.
    CullingGroupEvent events[3] = {{4, 0, 128, }, {0, 128, 0}, {7, 1, 129}};
    CullingGroup_SendEvents(fixture.group, events, 3);
    EXPECT_EQ(std::vector<std::string>({"4:0>128", "0:128>0", "7:1>129"}), culling_group_tests::Listener::Received());

    // No events, or no callback: nothing is called.
    culling_group_tests::Listener::Received().clear();
    CullingGroup_SendEvents(fixture.group, events, 0);
    CullingGroup_SendEvents(fixture.group, nullptr, 0);
    // A negative count is treated like an empty batch: it neither raises nor reads the array.
    CullingGroup_SendEvents(fixture.group, events, -1);
    EXPECT_TRUE(culling_group_tests::Listener::Received().empty());

    // The engine reaches the method through the class, as a static taking the group, an IntPtr and
    // an int.
    managed::Method* sendEvents = managed::ClassGetMethodFromName(managed::ClassOf<CullingGroup>(), "SendEvents", 3);
    ASSERT_NE(nullptr, sendEvents);
    // The managed parameter is an IntPtr, which is a value type. The argument is therefore the
    // address of a variable that holds the events pointer, while the group, a reference, is passed
    // as it is.
    void* pointer = events;
    int32_t count = 1;
    void* args[] = {fixture.group, &pointer, &count};
    // With this slot supplied, a managed exception would be stored here instead of going
    // unnoticed.
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(sendEvents, nullptr, args, &exception);
    EXPECT_EQ(nullptr, exception);
    // Three events are in the array but the count is 1, so the second and third must stay
    // undelivered.
    EXPECT_EQ(std::vector<std::string>({"4:0>128"}), culling_group_tests::Listener::Received());
}

TEST(CullingGroup, AClearedCallbackOrANullGroupRaises)
{
    culling_group_tests::Fixture fixture;
    fixture.listener->clearing = fixture.group;
    CullingGroupEvent events[2] = {{1, 0, 128}, {2, 0, 128}};
    // The first event is delivered and its listener clears the callback; the second then finds
    // none and raises. The check therefore has to happen per event, not once before the loop.
    EXPECT_EQ("System.NullReferenceException: The culling group's state-change callback was cleared.",
              RaisedBy([&] { CullingGroup_SendEvents(fixture.group, events, 2); }));
    // The event delivered before the failure stays delivered.
    EXPECT_EQ(std::vector<std::string>({"1:0>128"}), culling_group_tests::Listener::Received());

    EXPECT_EQ("System.NullReferenceException: The culling group is null.", RaisedBy([&] { CullingGroup_SendEvents(nullptr, events, 2); }));
    // The group is checked before the count, so a null group raises even for an empty batch.
    EXPECT_EQ("System.NullReferenceException: The culling group is null.", RaisedBy([&] { CullingGroup_SendEvents(nullptr, events, 0); }));
}

TEST(PlayerLoopTypes, PhasesHoldTheirStepsAsNestedTypes)
{
    managed::Image* core = managed::ImageFromName("VeltoEngine.CoreModule.dll");
    // Counts the types with no declaring type; those are the phases, and the remaining names are
    // steps nested inside one.
    int phases = 0;
    for (const char* nested : kPlayerLoopTypeNames)
    {
        managed::Class* klass = managed::ClassFromName(core, "VeltoEngine.Experimental.PlayerLoop", nested);
        ASSERT_NE(nullptr, klass) << nested;
        // Phases and steps alike are declared as value types.
        EXPECT_TRUE(managed::ClassIsValueType(klass)) << nested;
        if (managed::ClassGetDeclaringType(klass) == nullptr)
            ++phases;
    }
    EXPECT_EQ(7, phases);
    managed::Class* update = managed::ClassFromName(core, "VeltoEngine.Experimental.PlayerLoop", "Update");
    // A nested type is addressed as "Outer/Inner", while its own name, checked below, is the inner
    // part alone.
    managed::Class* step = managed::ClassFromName(core, "VeltoEngine.Experimental.PlayerLoop", "Update/ScriptRunBehaviourUpdate");
    // The declaring type must be the very class object that the lookup of the phase returns.
    EXPECT_EQ(update, managed::ClassGetDeclaringType(step));
    EXPECT_STREQ("ScriptRunBehaviourUpdate", managed::ClassGetName(step));
    // Same step names in two phases stay two types.
    EXPECT_NE(managed::ClassFromName(core, "VeltoEngine.Experimental.PlayerLoop", "EarlyUpdate/ClearLines"),
              managed::ClassFromName(core, "VeltoEngine.Experimental.PlayerLoop", "FixedUpdate/ClearLines"));

    managed::Class* record = managed::ClassFromName(core, "VeltoEngine.Experimental.LowLevel", "PlayerLoopSystemInternal");
    ASSERT_NE(nullptr, record);
    EXPECT_NE(nullptr, managed::ClassFromName(core, "VeltoEngine.Experimental.LowLevel", "PlayerLoopSystem/UpdateFunction"));
}
