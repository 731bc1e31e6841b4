/*
 * Owns the list of wind zones between runtime initialisation and cleanup, and works out what the
 * zones blow on a box. SumWindForce walks the list, has SampleWindZone judge each zone of the
 * wanted mode and adds up direction times strength. Transforms are looked up on each sample, never
 * cached.
 */
#include "Modules/Wind/WindZone.h"

#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    WindZoneList* s_WindZoneList = nullptr;

    void WindZoneListInitialize(void*) { s_WindZoneList = VELTO_NEW(WindZoneList, kMemWind); }

    void WindZoneListCleanup(void*)
    {
        // The global is emptied before the teardown, so GetWindZoneList answers null from then on.
        WindZoneList* list = s_WindZoneList;
        s_WindZoneList = nullptr;
        if (list == nullptr)
            return;
        // The zones outlive the list: their nodes must not point at a freed head.
        list->clear();
        VELTO_DELETE(list, kMemWind);
    }

    RegisterRuntimeInitializeAndCleanup s_WindZoneListRegistration(&WindZoneListInitialize, &WindZoneListCleanup, kRuntimeInitOrderDefault);

    Transform* WindZoneTransform(const WindZone& zone)
    {
        return zone.gameObject != nullptr ? zone.gameObject->QueryComponent<Transform>() : nullptr;
    }
}

WindZoneList* GetWindZoneList() { return s_WindZoneList; }

bool SampleWindZone(const WindZone& zone, const AABB& bounds, WindSample& sample)
{
    Transform* transform = WindZoneTransform(zone);
    if (transform == nullptr)
        return false;
    if (zone.mode != kWindZoneDirectional)
    {
        const Vector3f position = transform->GetPosition();
        // This is a squared distance, hence the squared radius below: 36 against a radius of 10
        // gives 1 - 0.36 = 0.64 and passes, 100 gives 0 and fails.
        const float distance = CalculateSqrDistance(position, bounds);
        // A radius of 0 gives a non-positive fall-off (or NaN), which affects nothing either.
        if (!(1.0f - distance / (zone.radius * zone.radius) > 0.0f))
            return false;
        const Vector3f& centre = bounds.m_Center;
        const float top = centre.y + bounds.m_Extent.y;
        const float bottom = centre.y - bounds.m_Extent.y;
        // With a centre at y = 2 and an extent of 4 the box spans -2 to 6, so the aim is 2 + 8 *
        // 0.25 = 4.
        const Vector3f target(centre.x, centre.y + (top - bottom) * 0.25f, centre.z);
        sample.direction = NormalizeSafe(target - position);
        sample.strength = zone.mainStrength;
        return true;
    }
    sample.direction = NormalizeSafe(transform->TransformDirection(Vector3f::zAxis));
    sample.strength = zone.mainStrength;
    return true;
}

Vector3f SumWindForce(const AABB& bounds, int32_t mode)
{
    Vector3f sum = Vector3f::zero;
    const WindZoneList* list = GetWindZoneList();
    if (list == nullptr)
        return sum;
    // The head is the one node without an owner: the walk ends when it comes round to it.
    for (ListNode<WindZone>* node = list->first(); node != nullptr && node->GetOwner() != nullptr; node = node->GetNext())
    {
        const WindZone& zone = *node->GetOwner();
        WindSample sample;
        // The mode must match exactly, and testing it first spares other zones the transform
        // lookup.
        if (zone.mode != mode || !SampleWindZone(zone, bounds, sample))
            continue;
        sum = sum + sample.direction * sample.strength;
    }
    return sum;
}
