#pragma once
// The process's one list of active wind zones and the wind they blow on a box. Tree wind sums the
// zones for its trees, and the particles' external forces read the same list as their wind sources.
// The scene component that links zones into the list on activation and unlinks them on deactivation
// is not part of this player, so the list stays empty there and every sample is the zero vector.
#include <cstdint>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Core/IntrusiveList.h"

class GameObject;

enum WindZoneMode : int32_t
{
    kWindZoneDirectional = 0,
    kWindZoneSpherical = 1,  // any value other than 0 samples as spherical
};

// One wind zone as the list and its readers see it: the settings of the zone component and its game
// object, through which its transform is found.
struct WindZone
{
    explicit WindZone(GameObject* owner = nullptr) : node(this), gameObject(owner) {}

    ListNode<WindZone> node;  // the zone's place in the list while it is active
    GameObject* gameObject;
    int32_t mode = kWindZoneDirectional;
    float radius = 0.0f;         // reach of a spherical zone
    float mainStrength = 0.0f;
    float turbulence = 0.0f;     // carried for the zone's readers; sampling does not use it
    float pulseMagnitude = 0.0f;
    float pulseFrequency = 0.0f;
};

using WindZoneList = List<WindZone>;

// What one zone blows on a box: a unit direction and a strength.
struct WindSample
{
    Vector3f direction = Vector3f::zero;
    float strength = 0.0f;
};

// The list head (label "Wind"), made at runtime initialisation and freed at cleanup after every node
// still linked has had its links cleared; null outside that time.
[[nodiscard]] WindZoneList* GetWindZoneList();

// Whether the zone affects the box, with what it blows there. A spherical zone blows from its
// position toward the point a quarter of the box's height above the box's centre, at its main
// strength, while the box is strictly inside its radius; a directional zone blows along its
// transform's forward axis everywhere. A zone without a game object or transform affects nothing.
[[nodiscard]] bool SampleWindZone(const WindZone& zone, const AABB& bounds, WindSample& sample);

// The sum of direction x strength over the listed zones of the given mode that affect the box, in
// list order; the zero vector when none does (or before the list exists).
[[nodiscard]] Vector3f SumWindForce(const AABB& bounds, int32_t mode);
