// The 2D module's remnant: the hit record's accessors, its collider resolution (which accepts only
// 2D colliders, none of which the engine ever makes) and Physics2D's empty list.
#include <gtest/gtest.h>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/Physics2DModule/Physics2DModule.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Testing/Harness/EngineTestEnvironment.h"

using namespace VeltoEngine;

namespace physics2d_api_tests
{
    // Instance id 7: a live behaviour that is no 2D collider; 9: a 2D collider a test made.
    Object* g_Behaviour = nullptr;
    Object* g_Collider2D = nullptr;
    int g_Alive = 0;

    managed::Object* FindObject(int32_t id)
    {
        if (id == 7)
            return g_Behaviour;
        if (id == 9)
            return g_Collider2D;
        return nullptr;
    }

    managed::Class* Class2D(const char* name)
    {
        return managed::ClassFromName(managed::ImageFromName("VeltoEngine.Physics2DModule.dll"), "VeltoEngine", name);
    }

    class Physics2DApiEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            RegisterCoreModuleImage();
            RegisterPhysics2DModuleImage();
            managed::AddInternalCall("VeltoEngine.Object::FindObjectFromInstanceID", reinterpret_cast<const void*>(&FindObject));
            const char* arguments[] = {"VeltoPhysics2DManagedApiTests"};
            managed::StartupOptions options;
            options.argumentCount = 1;
            options.arguments = arguments;
            ASSERT_TRUE(managed::Startup(options));
            g_Behaviour = static_cast<Object*>(managed::ObjectNew(managed::ClassOf<Behaviour>()));
            g_Behaviour->m_CachedPtr = &g_Alive;
            g_Collider2D = static_cast<Object*>(managed::ObjectNew(managed::ClassOf<Collider2D>()));
            g_Collider2D->m_CachedPtr = &g_Alive;
        }
        void TearDown() override { managed::Shutdown(); }
    };
}
using namespace physics2d_api_tests;
VELTO_TEST_ENVIRONMENT(Physics2DApiEnvironment);

TEST(Physics2DApi, TheModuleDeclaresTheColliderTheRecordAndPhysics2D)
{
    managed::Class* collider = Class2D("Collider2D");
    ASSERT_NE(nullptr, collider);
    EXPECT_EQ(managed::ClassOf<Behaviour>(), managed::ClassGetParent(collider));
    managed::Class* record = Class2D("RaycastHit2D");
    ASSERT_NE(nullptr, record);
    EXPECT_TRUE(managed::ClassIsValueType(record));
    for (const char* getter : {"get_point", "get_normal", "get_distance", "get_collider"})
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(record, getter, 0)) << getter;
    EXPECT_NE(nullptr, Class2D("Physics2D"));
}

TEST(Physics2DApi, ADefaultRecordReadsZerosAndAFilledOneItsFields)
{
    RaycastHit2D hit{};
    EXPECT_EQ(0.0f, RaycastHit2D_get_point(&hit).x);
    EXPECT_EQ(0.0f, RaycastHit2D_get_point(&hit).y);
    EXPECT_EQ(0.0f, RaycastHit2D_get_normal(&hit).x);
    EXPECT_EQ(0.0f, RaycastHit2D_get_normal(&hit).y);
    EXPECT_EQ(0.0f, RaycastHit2D_get_distance(&hit));
    EXPECT_EQ(nullptr, RaycastHit2D_get_collider(&hit));

    hit = RaycastHit2D{{9, 9}, {1, 2}, {0, 1}, 3.5f, 0.25f, 0};
    EXPECT_EQ(2.0f, RaycastHit2D_get_point(&hit).y);
    EXPECT_EQ(1.0f, RaycastHit2D_get_normal(&hit).y);
    EXPECT_EQ(3.5f, RaycastHit2D_get_distance(&hit));
}

TEST(Physics2DApi, TheColliderOfAHitIsOnlyEverALive2DCollider)
{
    RaycastHit2D hit{};
    // Any object the engine can name is no 2D collider: null, never an exception.
    for (int32_t id : {0, 7, 12345, -3})
    {
        hit.m_Collider = id;
        EXPECT_EQ(nullptr, RaycastHit2D_get_collider(&hit)) << id;
    }
    // The same resolution as the 3D record's: a live 2D collider would be found.
    hit.m_Collider = 9;
    EXPECT_EQ(g_Collider2D, RaycastHit2D_get_collider(&hit));
}

TEST(Physics2DApi, ThePhysics2DListIsEmpty)
{
    managed::Class* physics = Class2D("Physics2D");
    ASSERT_NE(nullptr, physics);
    // The class initialiser makes the list; nothing adds to it.
    (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(physics, ".cctor", 0), nullptr, nullptr, nullptr);
    auto* list = static_cast<managed::ListObject*>(Physics2D_GetStaticList());
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(0, list->m_Size);
}
