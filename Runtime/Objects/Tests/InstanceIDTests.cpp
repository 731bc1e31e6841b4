#include <gtest/gtest.h>

#include "Runtime/Objects/Tests/ObjectTestSupport.h"

// Run-time objects count down by 2 from -12; nothing else in this process creates objects first.
TEST(InstanceIDs, FirstRunTimeObjectsGetMinus12ThenMinus14ThenMinus16)
{
    EnsureObjectModelStarted();
    GameObject* first = CreateObjectOfType<GameObject>();
    GameObject* second = CreateObjectOfType<GameObject>();
    EXPECT_EQ(first->GetInstanceID(), -12);
    EXPECT_EQ(second->GetInstanceID(), -14);
    EXPECT_EQ(Object::AllocateNextInstanceID(), -16);
    DeleteEngineObject(first);
    DeleteEngineObject(second);
}
