/*
 * Feeds the active wind zones to the particle system: the installer puts one function among the
 * particles' services, and that function walks the zone list afresh on each call and copies the
 * usable zones into the caller's array. A static registration object hands the installer to the
 * layer registry.
 */
#include "Modules/Wind/WindLayer.h"

#include "Modules/ParticleSystem/ParticleSystemServices.h"
#include "Modules/Wind/WindZone.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // The zones as the particles' wind sources, in list order. A zone without a transform has no
    // place in the world and is left out of both the count and the records.
    size_t WindZoneParticleSources(ParticleWindSourceInfo* out, size_t capacity)
    {
        const WindZoneList* list = GetWindZoneList();
        if (list == nullptr)
            return 0;
        size_t count = 0;
        for (ListNode<WindZone>* node = list->first(); node != nullptr && node->GetOwner() != nullptr; node = node->GetNext())
        {
            const WindZone& zone = *node->GetOwner();
            Transform* transform = zone.gameObject != nullptr ? zone.gameObject->QueryComponent<Transform>() : nullptr;
            if (transform == nullptr)
                continue;
            // Zones beyond the capacity are still counted: with three usable zones and room for
            // two, two records are written and 3 is returned. A null out therefore just asks for
            // the number.
            if (out != nullptr && count < capacity)
            {
                ParticleWindSourceInfo& info = out[count];
                info.localToWorld = transform->GetLocalToWorldMatrix();
                info.kind = zone.mode;
                info.radius = zone.radius;
                info.mainStrength = zone.mainStrength;
                info.pulseMagnitude = zone.pulseMagnitude;
                info.pulseFrequency = zone.pulseFrequency;
            }
            ++count;
        }
        return count;
    }

    LayerRegistration s_WindLayer({"VeltoWind", &InstallWindLayer, nullptr, nullptr});
}

void InstallWindLayer()
{
    // Only one member of the copied set is replaced before it goes back, so services installed
    // earlier stay as they were.
    ParticleSystemServices particles = GetParticleSystemServices();
    particles.getWindSources = &WindZoneParticleSources;
    InstallParticleSystemServices(particles);
}
