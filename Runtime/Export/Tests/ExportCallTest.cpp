/*
 * Gives each test a fresh tag manager in its slot and an empty call list, set up on top of the
 * base fixture and taken down before it.
 */
#include "Runtime/Export/Tests/ExportCallTest.h"

#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

void ExportCallTest::SetUp()
{
    ScriptComponentTest::SetUp();
    tags = CreateObjectOfType<TagManager>();
    tags->Reset();
    SetManagerInSlot(kTagManagerSlot, tags);
    export_fixtures::Calls().clear();
}

void ExportCallTest::TearDown()
{
    // The slot is emptied before the delete, so it never points at a deleted tag manager.
    SetManagerInSlot(kTagManagerSlot, nullptr);
    DeleteEngineObject(tags);
    ScriptComponentTest::TearDown();
}

VeltoEngine::Transform* ExportCallTest::TransformOf(GameObject* gameObject)
{
    return Wrap<VeltoEngine::Transform>(gameObject->QueryComponent<Transform>());
}

GameObject* ExportCallTest::NewChild(const char* name, GameObject* parent)
{
    GameObject* child = NewGameObject(name);
    // A refused parent fails the test without stopping it, and the child is still returned.
    EXPECT_TRUE(SetParent(*child->QueryComponent<Transform>(), parent->QueryComponent<Transform>(), kLocalPositionStays));
    return child;
}
