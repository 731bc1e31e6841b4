#include "Modules/Physics/PhysicsQuery.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    constexpr size_t kTouchCapacity = 128;
    constexpr float kMaxSphereRadius = 9.2233715e18f;
    constexpr uint16_t kRayHitFlags = physkit::kHitPosition | physkit::kHitNormal | physkit::kHitDistance | physkit::kHitUV;

    float KitDistance(float distance) { return std::isinf(distance) && distance > 0 ? FLT_MAX : distance; }
    physkit::Vec3 ToKit(const Vector3f& v) { return physkit::Vec3{v.x, v.y, v.z}; }

    uint16_t RayHitFlags()
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        return kRayHitFlags | (manager != nullptr && manager->GetQueriesHitBackfaces() ? physkit::kHitMeshBothSides : 0);
    }

    void SyncBeforeQuery()
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AutoSyncTransforms();
    }

    Collider* ColliderOf(const physkit::Shape* shape) { return shape != nullptr ? static_cast<Collider*>(shape->userData) : nullptr; }

    // Hands each hit to the caller and keeps nothing in the kit.
    class PostFilteredUserCollector : public CastFilter
    {
    public:
        PostFilteredUserCollector(int32_t layerMask, bool hitTriggers, PhysicsQuery::OverlapCallback& callback)
            : CastFilter(physkit::QueryHitType::kTouch, layerMask, hitTriggers), m_Callback(callback)
        {
        }
        physkit::QueryHitType postFilter(const physkit::FilterData&, const physkit::QueryHit& hit) override
        {
            m_Callback.Process(ColliderOf(hit.shape), hit);
            return physkit::QueryHitType::kNone;
        }

    private:
        PhysicsQuery::OverlapCallback& m_Callback;
    };
}

physkit::QueryHitType CastFilter::preFilter(const physkit::FilterData& filterData, const physkit::Shape* shape, const physkit::RigidActor* actor,
                                            uint16_t&)
{
    if ((shape->getFlags() & physkit::kShapeTrigger) != 0 && !m_HitTriggers)
        return physkit::QueryHitType::kNone;
    if (actor != nullptr && actor->userData != nullptr && !static_cast<const Rigidbody*>(actor->userData)->GetDetectCollisions())
        return physkit::QueryHitType::kNone;
    const physkit::FilterData shapeData = shape->getQueryFilterData();
    if (Collider::IsPairIgnored(filterData, shapeData))
        return physkit::QueryHitType::kNone;
    const uint32_t layer = shapeData.word0 & 31u;
    return (uint32_t(m_LayerMask) & (1u << layer)) != 0 ? m_HitType : physkit::QueryHitType::kNone;
}

physkit::QueryHitType CastFilter::postFilter(const physkit::FilterData&, const physkit::QueryHit& hit)
{
    return hit.distance > 0 ? m_HitType : physkit::QueryHitType::kNone;
}

// Appends one RaycastHit per touch to the RaycastAll results.
class RaycastCollector : public physkit::QueryHitCallback
{
public:
    explicit RaycastCollector(PhysicsQuery& query) : QueryHitCallback(query.m_RayTouches.data(), uint32_t(query.m_RayTouches.size())), m_Query(query) {}
    bool processTouches(const physkit::QueryHit* hits, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            RaycastHit hit;
            FillRaycastHit(hits[i], hit);
            hit.uv[0] = hits[i].u;
            hit.uv[1] = hits[i].v;
            m_Query.m_RaycastAllResults.push_back(hit);
        }
        return true;
    }

private:
    PhysicsQuery& m_Query;
};

// Appends each touch's collider to the overlap results.
class OverlapCollector : public physkit::QueryHitCallback
{
public:
    explicit OverlapCollector(PhysicsQuery& query)
        : QueryHitCallback(query.m_OverlapTouches.data(), uint32_t(query.m_OverlapTouches.size())), m_Query(query)
    {
    }
    bool processTouches(const physkit::QueryHit* hits, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            m_Query.m_OverlapResults.push_back(ColliderOf(hits[i].shape));
        return true;
    }

private:
    PhysicsQuery& m_Query;
};

PhysicsQuery::PhysicsQuery()
    : m_SweepTouches(kTouchCapacity), m_RayTouches(kTouchCapacity), m_OverlapTouches(kTouchCapacity)
{
    m_OverlapResults.reserve(kTouchCapacity);
    m_RaycastAllResults.reserve(kTouchCapacity);
}

bool PhysicsQuery::HitTriggers(int triggerPolicy)
{
    if (triggerPolicy == kQueryTriggerIgnore)
        return false;
    if (triggerPolicy == kQueryTriggerCollide)
        return true;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager == nullptr || manager->GetQueriesHitTriggers();
}

void FillRaycastHit(const physkit::QueryHit& kitHit, RaycastHit& hit)
{
    const Collider* collider = ColliderOf(kitHit.shape);
    hit.collider = collider != nullptr ? collider->GetInstanceID() : 0;
    hit.point[0] = kitHit.position.x;
    hit.point[1] = kitHit.position.y;
    hit.point[2] = kitHit.position.z;
    hit.normal[0] = kitHit.normal.x;
    hit.normal[1] = kitHit.normal.y;
    hit.normal[2] = kitHit.normal.z;
    hit.distance = kitHit.distance;
    hit.faceID = kitHit.shape != nullptr && kitHit.shape->getGeometryType() == physkit::GeometryType::kTriangleMesh ? kitHit.faceIndex
                                                                                                                  : physkit::kNoFaceIndex;
}

bool PhysicsQuery::Raycast(const Vector3f& origin, const Vector3f& unitDirection, RaycastHit& hit, int32_t layerMask, int triggerPolicy,
                           float maxDistance)
{
    SyncBeforeQuery();
    physkit::Scene* scene = PhysicsManager::GetScene();
    if (scene == nullptr)
        return false;
    CastFilter filter(physkit::QueryHitType::kBlock, layerMask, HitTriggers(triggerPolicy));
    physkit::QueryFilterData data;
    data.flags = physkit::kQueryStatic | physkit::kQueryDynamic | physkit::kQueryPrefilter | physkit::kQueryPostfilter;
    physkit::QueryBlockBuffer buffer;
    (void)scene->raycast(ToKit(origin), ToKit(unitDirection), KitDistance(maxDistance), buffer, RayHitFlags(), data, &filter);
    if (!buffer.hasBlock)
        return false;
    FillRaycastHit(buffer.block, hit);
    hit.uv[0] = buffer.block.u;
    hit.uv[1] = buffer.block.v;
    return true;
}

bool PhysicsQuery::RaycastTest(const Vector3f& origin, const Vector3f& unitDirection, int32_t layerMask, int triggerPolicy, float maxDistance)
{
    SyncBeforeQuery();
    physkit::Scene* scene = PhysicsManager::GetScene();
    if (scene == nullptr)
        return false;
    CastFilter filter(physkit::QueryHitType::kBlock, layerMask, HitTriggers(triggerPolicy));
    physkit::QueryFilterData data;
    data.flags = physkit::kQueryStatic | physkit::kQueryDynamic | physkit::kQueryPrefilter | physkit::kQueryPostfilter | physkit::kQueryAnyHit;
    physkit::QueryBlockBuffer buffer;
    (void)scene->raycast(ToKit(origin), ToKit(unitDirection), KitDistance(maxDistance), buffer, 0, data, &filter);
    return buffer.hasBlock;
}

const std::vector<RaycastHit>& PhysicsQuery::RaycastAll(const Vector3f& origin, const Vector3f& unitDirection, int32_t layerMask, int triggerPolicy,
                                                         float maxDistance)
{
    m_RaycastAllResults.clear();
    SyncBeforeQuery();
    physkit::Scene* scene = PhysicsManager::GetScene();
    if (scene == nullptr)
        return m_RaycastAllResults;
    CastFilter filter(physkit::QueryHitType::kTouch, layerMask, HitTriggers(triggerPolicy));
    physkit::QueryFilterData data;
    data.flags = physkit::kQueryStatic | physkit::kQueryDynamic | physkit::kQueryPrefilter | physkit::kQueryPostfilter;
    RaycastCollector collector(*this);
    (void)scene->raycast(ToKit(origin), ToKit(unitDirection), KitDistance(maxDistance), collector, RayHitFlags(), data, &filter);
    return m_RaycastAllResults;
}

const std::vector<Collider*>& PhysicsQuery::OverlapSphere(const Vector3f& centre, float radius, int32_t layerMask, int triggerPolicy)
{
    m_OverlapResults.clear();
    SyncBeforeQuery();
    physkit::Scene* scene = PhysicsManager::GetScene();
    if (scene == nullptr)
        return m_OverlapResults;
    CastFilter filter(physkit::QueryHitType::kTouch, layerMask, HitTriggers(triggerPolicy));
    physkit::QueryFilterData data;
    data.flags = physkit::kQueryStatic | physkit::kQueryDynamic | physkit::kQueryPrefilter;
    OverlapCollector collector(*this);
    physkit::Pose pose;
    pose.p = ToKit(centre);
    (void)scene->overlap(physkit::Geometry::Sphere(std::min(radius, kMaxSphereRadius)), pose, collector, data, &filter);
    return m_OverlapResults;
}

void PhysicsQuery::OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask, int triggerPolicy,
                              OverlapCallback& callback)
{
    SyncBeforeQuery();
    physkit::Scene* scene = PhysicsManager::GetScene();
    if (scene == nullptr)
        return;
    PostFilteredUserCollector filter(layerMask, HitTriggers(triggerPolicy), callback);
    physkit::QueryFilterData data;
    data.flags = physkit::kQueryStatic | physkit::kQueryDynamic | physkit::kQueryPostfilter;
    physkit::QueryHit single;
    class OneHit : public physkit::QueryHitCallback
    {
    public:
        explicit OneHit(physkit::QueryHit* buffer) : QueryHitCallback(buffer, 1) {}
        bool processTouches(const physkit::QueryHit*, uint32_t) override { return true; }
    } buffer(&single);
    const physkit::Pose pose{physkit::Quat{rotation.x, rotation.y, rotation.z, rotation.w}, ToKit(centre)};
    (void)scene->overlap(physkit::Geometry::Box(halfExtents.x, halfExtents.y, halfExtents.z), pose, buffer, data, &filter);
}

// ---- The IRaycast of the running kit ----------------------------------------------------------

namespace
{
    class PhysicsRaycast final : public IRaycast
    {
    public:
        bool Raycast(const RaycastRay& ray, int32_t layerMask, int triggerPolicy, RaycastHit& hit, float maxDistance) override
        {
            PhysicsManager* manager = GetPhysicsManagerPtr();
            if (manager == nullptr)
                return false;
            return manager->GetPhysicsQuery().Raycast(Vector3f(ray.origin[0], ray.origin[1], ray.origin[2]),
                                                      Vector3f(ray.direction[0], ray.direction[1], ray.direction[2]), hit, layerMask, triggerPolicy,
                                                      maxDistance);
        }
        void RaycastAll(const RaycastRay& ray, int32_t layerMask, int triggerPolicy, std::vector<RaycastHit>& hits, float maxDistance) override
        {
            PhysicsManager* manager = GetPhysicsManagerPtr();
            if (manager == nullptr)
                return;
            const std::vector<RaycastHit>& found = manager->GetPhysicsQuery().RaycastAll(
                Vector3f(ray.origin[0], ray.origin[1], ray.origin[2]), Vector3f(ray.direction[0], ray.direction[1], ray.direction[2]), layerMask,
                triggerPolicy, maxDistance);
            hits.insert(hits.end(), found.begin(), found.end());
        }
        GameObject* GetHitGameObject(const RaycastHit& hit) override
        {
            Collider* collider = PPtr<Collider>(hit.collider);
            if (collider == nullptr)
                return nullptr;
            if (Rigidbody* body = collider->GetRigidbody())
                return body->GetGameObjectPtr();
            return collider->GetGameObjectPtr();
        }
    };

    PhysicsRaycast g_PhysicsRaycast;
}

void CreatePhysicsRaycast() { SetIRaycast(&g_PhysicsRaycast); }

void DestroyPhysicsRaycast()
{
    if (GetIRaycast() == &g_PhysicsRaycast)
        SetIRaycast(nullptr);
}
