/*
 * Forwards calls on line renderers, projectors, LOD groups and skinned mesh renderers to the
 * engine, and registers those classes with the managed runtime. Apart from one setter that calls
 * its neighbour, every function holds its internal call in a function-local static slot, checks
 * the receiver and then makes the call, so nothing about the objects is stored here. The declaring
 * function at the end binds these functions to managed method names and needs the base renderer,
 * transform and mesh classes declared first. A change of signature has to be made in the slot's
 * text, the CallInternal type and the declaration together.
 */
#include "ManagedApi/CoreModule/RendererClassesApi.h"

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    // ---- LineRenderer -----------------------------------------------------------------------------
    void LineRenderer_set_startWidth(LineRenderer* self, float value)
    {
        // The slot is a function-local static: built on the first call, then reused by every later
        // one, whichever object is passed.
        static InternalCallSlot slot{"VeltoEngine.LineRenderer::set_startWidth(System.Single)"};
        // The check stands before the engine call in each function here, so self has passed it
        // when the pointer goes to native code.
        RequireReceiver(self);
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }
    void LineRenderer_set_endWidth(LineRenderer* self, float value)
    {
        static InternalCallSlot slot{"VeltoEngine.LineRenderer::set_endWidth(System.Single)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }
    void LineRenderer_set_positionCount(LineRenderer* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.LineRenderer::set_positionCount(System.Int32)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, value);
    }
    void LineRenderer_SetPosition(LineRenderer* self, int32_t index, Vector3 position)
    {
        // The name is that of the _Injected form, which takes the vector by reference (Vector3&);
        // the C++ call type has to pass a pointer to match it.
        static InternalCallSlot slot{"VeltoEngine.LineRenderer::SetPosition_Injected(System.Int32,VeltoEngine.Vector3&)"};
        RequireReceiver(self);
        // position is this function's own copy, so its address is valid just for the length of the
        // call.
        CallInternal<void(managed::Object*, int32_t, const void*)>(slot, self, index, &position);
    }

    // ---- Projector --------------------------------------------------------------------------------
    void Projector_set_aspectRatio(Projector* self, float value)
    {
        static InternalCallSlot slot{"VeltoEngine.Projector::set_aspectRatio"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }

    // ---- LODGroup ---------------------------------------------------------------------------------
    managed::Array* LODGroup_GetLODs(LODGroup* self)
    {
        static InternalCallSlot slot{"VeltoEngine.LODGroup::GetLODs()"};
        RequireReceiver(self);
        return CallInternal<managed::Array*(managed::Object*)>(slot, self);
    }

    // ---- SkinnedMeshRenderer ----------------------------------------------------------------------
    bool SkinnedMeshRenderer_get_updateWhenOffscreen(SkinnedMeshRenderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.SkinnedMeshRenderer::get_updateWhenOffscreen()"};
        RequireReceiver(self);
        // The flag comes back as a 32-bit integer, and any nonzero value counts as true.
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    void SkinnedMeshRenderer_set_updateWhenOffscreen(SkinnedMeshRenderer* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.SkinnedMeshRenderer::set_updateWhenOffscreen(System.Boolean)"};
        RequireReceiver(self);
        // Widened to exactly 1 or 0, the counterpart of the 32-bit result read by the getter.
        CallInternal<void(managed::Object*, int32_t)>(slot, self, value ? 1 : 0);
    }
    managed::Array* SkinnedMeshRenderer_get_bones(SkinnedMeshRenderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.SkinnedMeshRenderer::get_bones()"};
        RequireReceiver(self);
        return CallInternal<managed::Array*(managed::Object*)>(slot, self);
    }
    void SkinnedMeshRenderer_set_bones(SkinnedMeshRenderer* self, managed::Array* value)
    {
        static InternalCallSlot slot{"VeltoEngine.SkinnedMeshRenderer::set_bones(VeltoEngine.Transform[])"};
        RequireReceiver(self);
        // The array goes over as the managed object itself; its elements are not looked at here.
        // The element type Transform is stated in the slot's text and again in the declaration,
        // since managed::Array* does not carry it.
        CallInternal<void(managed::Object*, managed::Array*)>(slot, self, value);
    }
    Mesh* SkinnedMeshRenderer_get_sharedMesh(SkinnedMeshRenderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.SkinnedMeshRenderer::get_sharedMesh()"};
        RequireReceiver(self);
        // The cast is unchecked: it relies on the engine returning a Mesh, as the slot's name
        // promises. A null result stays null.
        return static_cast<Mesh*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }
    void SkinnedMeshRenderer_set_sharedMesh(SkinnedMeshRenderer* self, Mesh* value)
    {
        static InternalCallSlot slot{"VeltoEngine.SkinnedMeshRenderer::set_sharedMesh(VeltoEngine.Mesh)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, value);
    }
    void SkinnedMeshRenderer_SetLocalAABB(SkinnedMeshRenderer* self, Bounds bounds)
    {
        static InternalCallSlot slot{"VeltoEngine.SkinnedMeshRenderer::SetLocalAABB_Injected(VeltoEngine.Bounds&)"};
        RequireReceiver(self);
        // Like the line position, the bounds go by reference to the local copy, because the
        // internal call is declared with Bounds&.
        CallInternal<void(managed::Object*, const void*)>(slot, self, &bounds);
    }
    // The property setter and SetLocalAABB share one internal call, so both have the same effect
    // and the same receiver check.
    void SkinnedMeshRenderer_set_localBounds(SkinnedMeshRenderer* self, Bounds value) { SkinnedMeshRenderer_SetLocalAABB(self, value); }
}

// Classes come first and methods after, because signatures below refer to the class handles
// obtained here.
void DeclareRendererSubclasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    // Used twice: as the parent of the two renderer classes and as the element type of LOD's
    // renderers array.
    Class* renderer = ClassOf<Renderer>();
    auto line = DeclareClass<LineRenderer>(image, "VeltoEngine", "LineRenderer", renderer, kClassPublic | kClassSealed);
    auto skinned = DeclareClass<SkinnedMeshRenderer>(image, "VeltoEngine", "SkinnedMeshRenderer", renderer, kClassPublic | kClassSealed);
    auto group = DeclareClass<LODGroup>(image, "VeltoEngine", "LODGroup", ClassOf<Component>(), kClassPublic | kClassSealed);
    auto projector = DeclareClass<Projector>(image, "VeltoEngine", "Projector", ClassOf<Behaviour>(), kClassPublic | kClassSealed);
    projector.InstanceMethod<&Projector_set_aspectRatio>("set_aspectRatio");
    // Built field by field by the engine's GetLODs; it never crosses to native code by value.
    auto lod = DeclareValueType<LOD>(image, "VeltoEngine", "LOD");
    Class* single = GetCoreClass("System", "Single");
    // The member pointer gives the field's place in the C++ struct, so the managed layout follows
    // LOD; a field added to one has to be added to the other.
    lod.FieldOf("screenRelativeHeight", &LOD::screenRelativeHeight, TypeRef{single});
    lod.FieldOf("fadeTransitionWidth", &LOD::fadeTransitionWidth, TypeRef{single});
    lod.FieldOf("renderers", &LOD::renderers, ArrayOf(renderer));

    line.InstanceMethod<&LineRenderer_set_startWidth>("set_startWidth");
    line.InstanceMethod<&LineRenderer_set_endWidth>("set_endWidth");
    line.InstanceMethod<&LineRenderer_set_positionCount>("set_positionCount");
    line.InstanceMethod<&LineRenderer_SetPosition>("SetPosition");

    // The C++ result is a plain managed::Array*, so Returns supplies the element type. This needs
    // the LOD class declared above.
    group.InstanceMethod<&LODGroup_GetLODs>("GetLODs").Returns(ArrayOf(lod.Get()));

    // One type serves the getter's result and the setter's parameter, which keeps both sides of
    // the bones property alike.
    const TypeRef transforms = ArrayOf(ClassOf<Transform>());
    skinned.InstanceMethod<&SkinnedMeshRenderer_get_updateWhenOffscreen>("get_updateWhenOffscreen");
    skinned.InstanceMethod<&SkinnedMeshRenderer_set_updateWhenOffscreen>("set_updateWhenOffscreen");
    skinned.InstanceMethod<&SkinnedMeshRenderer_get_bones>("get_bones").Returns(transforms);
    // Parameter numbers leave out the receiver: 0 is value, the second C++ argument.
    skinned.InstanceMethod<&SkinnedMeshRenderer_set_bones>("set_bones").Param(0, transforms);
    skinned.InstanceMethod<&SkinnedMeshRenderer_get_sharedMesh>("get_sharedMesh");
    skinned.InstanceMethod<&SkinnedMeshRenderer_set_sharedMesh>("set_sharedMesh");
    skinned.InstanceMethod<&SkinnedMeshRenderer_set_localBounds>("set_localBounds");
    skinned.InstanceMethod<&SkinnedMeshRenderer_SetLocalAABB>("SetLocalAABB");
}
