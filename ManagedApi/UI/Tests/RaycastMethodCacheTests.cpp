// The method cache in a process without the physics images: all six queries stay empty and nothing
// is logged; the one instance keeps what its first look-up found, also after a physics image appears
// (and so on a repeated run, which finds the image there already).
#include <gtest/gtest.h>

#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "ManagedApi/UI/RaycastMethodCache.h"
#include "ManagedApi/UI/Tests/UIToolkitTestSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine::UI;

TEST(UIToolkitRaycastMethodCacheTest, WithoutThePhysicsImagesEveryQueryIsEmptyAndTheLookUpRunsOnce)
{
    static const bool physicsBeforeFirstLookUp = managed::ImageFromName("VeltoEngine.PhysicsModule.dll") != nullptr;
    ASSERT_FALSE(physicsBeforeFirstLookUp);
    managed::Class* cacheClass = managed::ClassFromName(managed::ImageFromName("VeltoEngine.UI.dll"), "VeltoEngine.UI", "RaycastMethodCache");
    ASSERT_NE(nullptr, cacheClass);
    managed::Object* exception = nullptr;
    auto* cache = static_cast<RaycastMethodCache*>(
        managed::RuntimeInvoke(uitoolkit_tests::MethodOf(cacheClass, "GetInstance", 0), nullptr, nullptr, &exception));
    ASSERT_EQ(nullptr, exception);
    ASSERT_NE(nullptr, cache);
    for (managed::Delegate* query : {cache->raycast3D, cache->raycast3DAll, cache->raycast2D, cache->getRayIntersectionAll,
                                     cache->getRayIntersectionAllNonAlloc, cache->getRaycastNonAlloc})
        EXPECT_EQ(nullptr, query);
    EXPECT_TRUE(uitoolkit_tests::LoggedLines().empty());

    // The physics image declared now offers the 3D queries, but the instance looked up once.
    RegisterPhysicsModuleImage();
    ASSERT_NE(nullptr, managed::ImageFromName("VeltoEngine.PhysicsModule.dll"));
    EXPECT_EQ(cache, RaycastMethodCache_GetInstance());
    EXPECT_EQ(nullptr, cache->raycast3D);
    EXPECT_EQ(nullptr, cache->raycast3DAll);
}
