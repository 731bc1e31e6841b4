// What the wind tests share.
#include "Modules/Wind/Tests/WindTestSupport.h"

#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // Sets up the engine parts that the wind tests run on and the fixture's helpers for game
    // objects and zones. The job system comes up first, then the transform change dispatchers,
    // then the real class implementations. Zones live in the fixture's deque and are linked from
    // it into the global zone list.
    class WindTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            if (!IsJobQueueCreated())
                CreateJobSystem();
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideTimeManagerClassImplementation();
        }
    };
}

VELTO_TEST_ENVIRONMENT(WindTestEnvironment);

void WindFixture::TearDown()
{
    // The list links to nodes inside these zones, so each one is taken out before clear destroys
    // it.
    for (WindZone& zone : m_Zones)
        zone.node.RemoveFromList();
    m_Zones.clear();
}

GameObject* WindFixture::NewGameObject(const Vector3f& position, const Quaternionf& rotation)
{
    GameObject* go = CreateObjectOfType<GameObject>();
    Object* object = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    Transform* transform = static_cast<Transform*>(object);
    go->AddComponentInternal(transform);
    go->SetActive(true);
    transform->SetLocalPosition(position);
    transform->SetLocalRotation(rotation);
    return go;
}

WindZone& WindFixture::AddZone(int32_t mode, const Vector3f& position, float strength, float radius, const Quaternionf& rotation)
{
    // Adding at the end of a deque keeps references to earlier elements valid, so linked nodes and
    // zones already handed to a test stay where they are.
    WindZone& zone = m_Zones.emplace_back(NewGameObject(position, rotation));
    zone.mode = mode;
    zone.mainStrength = strength;
    zone.radius = radius;
    GetWindZoneList()->push_back(zone.node);
    return zone;
}
