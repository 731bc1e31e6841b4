#pragma once
// VeltoEngine.LineRenderer (widths, position count and positions), VeltoEngine.SkinnedMeshRenderer
// (bones, skinned mesh, local bounds, off-screen skinning), VeltoEngine.LODGroup with its
// VeltoEngine.LOD record and VeltoEngine.Projector (its aspect ratio). None holds managed state: each member reaches the engine through its
// internal call by full name, passing structures through locals by reference.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class LineRenderer : public Renderer
    {
    };
    class SkinnedMeshRenderer : public Renderer
    {
    };
    class LODGroup : public Component
    {
    };
    // A projector: its material cast onto the geometry in its frustum (the blob shadows).
    class Projector : public Behaviour
    {
    };

    // One level of a LOD group as GetLODs gives it: copies of the level's two serialized values and
    // a new array of its renderers (null where a renderer no longer exists).
    struct LOD
    {
        float screenRelativeHeight;
        float fadeTransitionWidth;
        managed::Array* renderers;  // VeltoEngine.Renderer[]
    };

    // ---- LineRenderer ----
    void LineRenderer_set_startWidth(LineRenderer* self, float value);
    void LineRenderer_set_endWidth(LineRenderer* self, float value);
    void LineRenderer_set_positionCount(LineRenderer* self, int32_t value);
    void LineRenderer_SetPosition(LineRenderer* self, int32_t index, Vector3 position);

    // ---- Projector ----
    void Projector_set_aspectRatio(Projector* self, float value);

    // ---- LODGroup ----
    managed::Array* LODGroup_GetLODs(LODGroup* self);  // VeltoEngine.LOD[]

    // ---- SkinnedMeshRenderer ----
    bool SkinnedMeshRenderer_get_updateWhenOffscreen(SkinnedMeshRenderer* self);
    void SkinnedMeshRenderer_set_updateWhenOffscreen(SkinnedMeshRenderer* self, bool value);
    managed::Array* SkinnedMeshRenderer_get_bones(SkinnedMeshRenderer* self);  // VeltoEngine.Transform[]
    void SkinnedMeshRenderer_set_bones(SkinnedMeshRenderer* self, managed::Array* value);
    Mesh* SkinnedMeshRenderer_get_sharedMesh(SkinnedMeshRenderer* self);
    void SkinnedMeshRenderer_set_sharedMesh(SkinnedMeshRenderer* self, Mesh* value);
    void SkinnedMeshRenderer_set_localBounds(SkinnedMeshRenderer* self, Bounds value);
    void SkinnedMeshRenderer_SetLocalAABB(SkinnedMeshRenderer* self, Bounds bounds);
}

// Adds LineRenderer, SkinnedMeshRenderer, LODGroup and LOD to "VeltoEngine.CoreModule.dll", once
// the renderer, transform and mesh classes are declared.
void DeclareRendererSubclasses(managed::Image* image);
