/*
 * Takes a snapshot of the object model once it has started and puts it back after each test. SetUp
 * records the instance ids of the live objects and the manager in each slot as its last step, so
 * whatever the two hooks create counts as part of the start. ResetAfterTest treats a live object
 * whose id is not in the snapshot as left behind by the test.
 */
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/EngineClassesStart.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    std::vector<Object*> LiveObjects()
    {
        std::vector<Object*> objects;
        Object::CollectObjectsOfType(TYPEOF(Object), objects, false);
        return objects;
    }
}

void ObjectModelTestEnvironment::SetUp()
{
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    // The engine classes start as the engine's start runs them, with the area's classes provided.
    EngineClassesStart start;
    start.context = this;
    start.provideClasses = [](void* environment) { static_cast<ObjectModelTestEnvironment*>(environment)->BeforeEngineClasses(); };
    StartEngineClasses(start);
    AfterEngineClasses();
    GetMessageHandlerTable().CheckParameterTypes();

    for (Object* object : LiveObjects())
        m_StartedObjects.insert(object->GetInstanceID());
    for (int slot = 0; slot < kManagerCount; ++slot)
        m_StartedManagers.push_back(GetManagerInSlot(slot));
}

void ObjectModelTestEnvironment::ResetAfterTest()
{
    const std::vector<Object*> live = LiveObjects();
    // The saved manager pointers are only looked up in this set, not followed, because a test may
    // have deleted the managers. The slots are restored before the deletions below, so that none
    // still points at a manager the test made.
    const std::unordered_set<Object*> alive(live.begin(), live.end());
    // A manager of the start that a test deleted is not put back.
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        GameManager* started = m_StartedManagers[slot];
        SetManagerInSlot(slot, started != nullptr && alive.count(static_cast<Object*>(started)) != 0 ? started : nullptr);
    }
    // Components and assets before game objects, which still list their components.
    std::vector<Object*> left;
    // Kept apart so that the order of deletion does not depend on the order in which the objects
    // were collected.
    std::vector<Object*> gameObjects;
    for (Object* object : live)
        if (m_StartedObjects.count(object->GetInstanceID()) == 0)
            (object->Is(TYPEOF(GameObject)) ? gameObjects : left).push_back(object);
    left.insert(left.end(), gameObjects.begin(), gameObjects.end());
    for (Object* object : left)
        DeleteEngineObject(object);
}
