#include <gtest/gtest.h>

#include "Runtime/Objects/Tests/ObjectTestSupport.h"

// Run-time objects count down by 2 from the first id handed out, whatever the tests before took.
TEST(InstanceIDs, RunTimeObjectsCountDownByTwo)
{
    GameObject* first = CreateObjectOfType<GameObject>();
    GameObject* second = CreateObjectOfType<GameObject>();
    EXPECT_LT(first->GetInstanceID(), 0);
    EXPECT_EQ(first->GetInstanceID() % 2, 0);
    EXPECT_EQ(second->GetInstanceID(), first->GetInstanceID() - 2);
    EXPECT_EQ(Object::AllocateNextInstanceID(), first->GetInstanceID() - 4);
    DeleteEngineObject(first);
    DeleteEngineObject(second);
}
