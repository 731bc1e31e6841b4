// The managed physics API over stand-ins for the engine calls: the defaults each query form fills
// in, ray forms against origin forms, the hit record's collider and body, and the null receiver.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/Harness/EngineTestEnvironment.h"

using namespace VeltoEngine;

namespace physics_api_tests
{
    // What the last query call received.
    struct Received
    {
        std::string call;
        Vector3 origin{}, direction{};
        float distance = 0;
        int32_t layerMask = 0;
        // No form in the table passes -1, so a policy that was never recorded cannot match an
        // expected one.
        int32_t policy = -1;
        bool withHit = false;
    };
    Received g_Last;
    Collider* g_Collider = nullptr;     // instance ID 7
    Rigidbody* g_Body = nullptr;        // its attached body
    Rigidbody* g_OtherObject = nullptr; // instance ID 8: not a collider
    Joint* g_ConnectedJoint = nullptr;
    managed::Object* g_ConnectedBody = nullptr;
    bool g_Answer = true;

    // Starts from a fresh record so that nothing from the previous call survives, withHit
    // included. The vectors arrive as untyped pointers and are copied by bytes, so the record
    // stays valid after the caller's arguments are gone.
    void Record(const char* call, const void* origin, const void* direction, float distance, int32_t mask, int32_t policy)
    {
        g_Last = Received();
        g_Last.call = call;
        std::memcpy(&g_Last.origin, origin, sizeof(Vector3));
        std::memcpy(&g_Last.direction, direction, sizeof(Vector3));
        g_Last.distance = distance;
        g_Last.layerMask = mask;
        g_Last.policy = policy;
    }

    // The engine's signatures: values by reference as untyped pointers.
    bool RaycastTest(const void* o, const void* d, float distance, int32_t mask, int32_t policy)
    {
        Record("test", o, d, distance, mask, policy);
        return g_Answer;
    }
    // Fills the hit as the engine would: collider ID 7, which FindObject maps to g_Collider, and
    // distance 2.5. The null check lets a call without a hit record still be recorded.
    bool Raycast(const void* o, const void* d, void* out, float distance, int32_t mask, int32_t policy)
    {
        Record("hit", o, d, distance, mask, policy);
        g_Last.withHit = out != nullptr;
        if (RaycastHit* hit = static_cast<RaycastHit*>(out))
        {
            hit->m_ColliderID = 7;
            hit->m_Distance = 2.5f;
        }
        return g_Answer;
    }
    managed::Array* RaycastAll(const void* o, const void* d, float distance, int32_t mask, int32_t policy)
    {
        Record("all", o, d, distance, mask, policy);
        return nullptr;
    }
    // A sphere has no direction, so the centre is recorded in both places and the radius takes the
    // distance field.
    managed::Array* OverlapSphere(const void* centre, float radius, int32_t mask, int32_t policy)
    {
        Record("sphere", centre, centre, radius, mask, policy);
        return nullptr;
    }
    // ID 7 gives the collider and ID 8 a live object of another type. Other IDs, including the 0
    // of an unfilled hit, give null.
    managed::Object* FindObject(int32_t id)
    {
        if (id == 7)
            return g_Collider;
        if (id == 8)
            return g_OtherObject;
        return nullptr;
    }
    // Ignores which collider is asked about, so a null body in a test must come from the API
    // stopping before this call.
    managed::Object* AttachedRigidbody(managed::Object*) { return g_Body; }
    // Keeps both arguments, so that a null body that was passed on can be told from a call that
    // was never made, by looking at the joint.
    void SetConnectedBody(managed::Object* joint, managed::Object* body)
    {
        g_ConnectedJoint = static_cast<Joint*>(joint);
        g_ConnectedBody = body;
    }

    // Runs the call and returns the raised exception's full name, such as
    // System.NullReferenceException, or an empty string when nothing is raised, so a missing
    // exception fails the comparison. The plain function pointer means only lambdas without
    // captures fit.
    std::string Raised(void (*call)())
    {
        try
        {
            call();
        }
        catch (const managed::Raised& raised)
        {
            return std::string(managed::ClassGetNamespace(raised.GetException()->GetClass())) + "." + managed::ClassGetName(raised.GetException()->GetClass());
        }
        return "";
    }

    class PhysicsApiEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            RegisterCoreModuleImage();
            RegisterPhysicsModuleImage();
            managed::AddInternalCall("VeltoEngine.Physics::INTERNAL_CALL_Internal_RaycastTest", reinterpret_cast<const void*>(&RaycastTest));
            managed::AddInternalCall("VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast", reinterpret_cast<const void*>(&Raycast));
            managed::AddInternalCall("VeltoEngine.Physics::INTERNAL_CALL_RaycastAll", reinterpret_cast<const void*>(&RaycastAll));
            managed::AddInternalCall("VeltoEngine.Physics::INTERNAL_CALL_OverlapSphere", reinterpret_cast<const void*>(&OverlapSphere));
            managed::AddInternalCall("VeltoEngine.Object::FindObjectFromInstanceID", reinterpret_cast<const void*>(&FindObject));
            managed::AddInternalCall("VeltoEngine.Collider::get_attachedRigidbody", reinterpret_cast<const void*>(&AttachedRigidbody));
            managed::AddInternalCall("VeltoEngine.Joint::set_connectedBody", reinterpret_cast<const void*>(&SetConnectedBody));
            const char* arguments[] = {"VeltoPhysicsManagedApiTests"};
            managed::StartupOptions options;
            options.argumentCount = 1;
            options.arguments = arguments;
            // A failed start leaves SetUp here, before any object is created.
            ASSERT_TRUE(managed::Startup(options));
            g_Collider = static_cast<Collider*>(managed::ObjectNew(managed::ClassOf<BoxCollider>()));
            g_Collider->m_CachedPtr = &g_Last;  // alive
            g_Body = static_cast<Rigidbody*>(managed::ObjectNew(managed::ClassOf<Rigidbody>()));
            g_Body->m_CachedPtr = &g_Last;
            // A Rigidbody is a real engine object but not a Collider, so it tests the type check
            // and not just the lookup.
            g_OtherObject = static_cast<Rigidbody*>(managed::ObjectNew(managed::ClassOf<Rigidbody>()));
            g_OtherObject->m_CachedPtr = &g_Last;
        }
        void TearDown() override { managed::Shutdown(); }
    };
    VELTO_TEST_ENVIRONMENT(PhysicsApiEnvironment);

    const float kInfinity = std::numeric_limits<float>::infinity();
    const Vector3 kOrigin{1, 2, 3}, kDown{0, -1, 0};
}

using namespace physics_api_tests;

TEST(PhysicsApi, EachFormFillsInTheDefaults)
{
    struct Form
    {
        const char* name;
        bool (*call)();
        const char* received;
        float distance;
        int32_t mask;
        int32_t policy;
    };
    // Static, so that the lambdas below can use it without a capture and still convert to plain
    // function pointers.
    static RaycastHit hit;
    // The default ray mask -5 has each bit set except bit 2 (-5 is ~4), while the sphere's default
    // -1 has all bits set.
    const Form kForms[] = {
        {"test", [] { return Physics_Raycast(kOrigin, kDown); }, "test", kInfinity, -5, 0},
        {"test distance", [] { return Physics_Raycast(kOrigin, kDown, 4.0f); }, "test", 4.0f, -5, 0},
        {"test mask", [] { return Physics_Raycast(kOrigin, kDown, 4.0f, 3); }, "test", 4.0f, 3, 0},
        {"test all", [] { return Physics_Raycast(kOrigin, kDown, 4.0f, 3, 2); }, "test", 4.0f, 3, 2},
        {"hit", [] { return Physics_Raycast(kOrigin, kDown, &hit); }, "hit", kInfinity, -5, 0},
        {"hit all", [] { return Physics_Raycast(kOrigin, kDown, &hit, 6.0f, 9, 1); }, "hit", 6.0f, 9, 1},
        {"ray test", [] { return Physics_Raycast(Ray{kOrigin, kDown}); }, "test", kInfinity, -5, 0},
        {"ray hit", [] { return Physics_Raycast(Ray{kOrigin, kDown}, &hit, 6.0f); }, "hit", 6.0f, -5, 0},
        {"all", [] { return Physics_RaycastAll(kOrigin, kDown) == nullptr; }, "all", kInfinity, -5, 0},
        {"ray all", [] { return Physics_RaycastAll(Ray{kOrigin, kDown}, 2.0f, 1, 2) == nullptr; }, "all", 2.0f, 1, 2},
        // The sphere reports layer 2, which the default rays skip.
        {"sphere", [] { return Physics_OverlapSphere(kOrigin, 1.5f) == nullptr; }, "sphere", 1.5f, -1, 0},
        {"sphere mask", [] { return Physics_OverlapSphere(kOrigin, 1.5f, 4) == nullptr; }, "sphere", 1.5f, 4, 0},
    };
    for (const Form& form : kForms)
    {
        SCOPED_TRACE(form.name);
        EXPECT_TRUE(form.call());
        EXPECT_EQ(form.received, g_Last.call);
        EXPECT_EQ(form.distance, g_Last.distance);
        EXPECT_EQ(form.mask, g_Last.layerMask);
        EXPECT_EQ(form.policy, g_Last.policy);
        EXPECT_EQ(1.0f, g_Last.origin.x);
        EXPECT_EQ(3.0f, g_Last.origin.z);
        if (g_Last.call != "sphere")
            EXPECT_EQ(-1.0f, g_Last.direction.y);
    }
    EXPECT_EQ(7, hit.m_ColliderID);
    EXPECT_EQ(2.5f, RaycastHit_get_distance(&hit));
}

TEST(PhysicsApi, TheHitResolvesItsColliderAndBody)
{
    RaycastHit hit{};
    EXPECT_EQ(nullptr, RaycastHit_get_collider(&hit));  // never filled
    EXPECT_EQ(nullptr, RaycastHit_get_rigidbody(&hit));
    // FindObject returns a live Rigidbody for this ID, so the null must come from a check of the
    // object's type.
    hit.m_ColliderID = 8;  // not a collider
    EXPECT_EQ(nullptr, RaycastHit_get_collider(&hit));
    hit.m_ColliderID = 7;
    EXPECT_EQ(g_Collider, RaycastHit_get_collider(&hit));
    EXPECT_EQ(g_Body, RaycastHit_get_rigidbody(&hit));
    // A destroyed collider has no body.
    void* alive = g_Collider->m_CachedPtr;
    // Clearing the native pointer makes the managed object count as destroyed while the reference
    // itself stays non-null.
    g_Collider->m_CachedPtr = nullptr;
    EXPECT_EQ(nullptr, RaycastHit_get_rigidbody(&hit));
    // The collider is shared by the whole test program, so it must be alive again for later tests.
    g_Collider->m_CachedPtr = alive;
}

TEST(PhysicsApi, MembersRefuseANullReceiverAndPassTheirArguments)
{
    EXPECT_EQ("System.NullReferenceException", Raised([] { (void)Rigidbody_get_drag(nullptr); }));
    EXPECT_EQ("System.NullReferenceException", Raised([] { SpringJoint_set_spring(nullptr, 1.0f); }));
    EXPECT_EQ("System.NullReferenceException", Raised([] { Joint_set_connectedBody(nullptr, nullptr); }));
    Joint* joint = static_cast<Joint*>(managed::ObjectNew(managed::ClassOf<SpringJoint>()));
    // A null body is a legal argument, unlike a null joint: it must reach the engine call
    // unchanged.
    Joint_set_connectedBody(joint, nullptr);
    EXPECT_EQ(joint, g_ConnectedJoint);
    EXPECT_EQ(nullptr, g_ConnectedBody);
    Joint_set_connectedBody(joint, g_Body);
    EXPECT_EQ(g_Body, g_ConnectedBody);
}
