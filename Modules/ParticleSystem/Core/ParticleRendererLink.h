#pragma once
// What the particle core asks of the system's renderer component (the ParticleSystemRenderer on
// its game object). Every call also answers for a system without a renderer: then nothing is
// refreshed or culled and the values are the renderer's defaults.
#include <cstdint>

#include "Runtime/Math/Vector3.h"

class ParticleSystem;

// The renderer's values the core reads.
struct ParticleRendererValues
{
    int32_t renderMode = 0;          // 1 stretched, 4 mesh
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    Vector3f pivot = Vector3f(0.0f, 0.0f, 0.0f);
    bool meshBoundsSet = false;      // the extent of the particle mesh's bounds, when it has a mesh
    Vector3f meshExtent = Vector3f(1.0f, 1.0f, 1.0f);
    uint64_t vertexStreamMask = 0;   // bit n: vertex stream n is asked for
};

// False when the system's game object has no renderer; the values stay the defaults then.
bool GetParticleRendererValues(const ParticleSystem& system, ParticleRendererValues& values);
bool HasParticleRenderer(const ParticleSystem& system);
// Whether the renderer is visible to a camera, and whether it is in the renderer scene.
bool IsParticleRendererVisible(const ParticleSystem& system);
bool IsParticleRendererInScene(const ParticleSystem& system);
void RefreshParticleRendererSceneNode(ParticleSystem& system);
// Switches drawing on or off (and with it the system's transform interest).
void SetParticleRendererRenderingFlag(ParticleSystem& system, bool on);
