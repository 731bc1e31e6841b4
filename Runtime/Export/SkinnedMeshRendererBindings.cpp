// The internal calls of VeltoEngine.SkinnedMeshRenderer: off-screen updating, the bones as a managed
// Transform array, the shared mesh and explicit local bounds.
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace skinned_mesh_renderer_bindings
{
    SkinnedMeshRenderer& Self(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<SkinnedMeshRenderer>(self); }

    int32_t GetUpdateWhenOffscreen(ScriptingObjectPtr self) { return Self(self).GetUpdateWhenOffscreen() ? 1 : 0; }
    void SetUpdateWhenOffscreen(ScriptingObjectPtr self, int32_t value) { Self(self).SetUpdateWhenOffscreen(value != 0); }

    // The bones in order; a bone that is gone gives a null element.
    ScriptingArrayPtr GetBones(ScriptingObjectPtr self)
    {
        const dynamic_array<int32_t>& bones = Self(self).GetBones();
        ScriptingClassPtr elementClass = FindModuleClass("Transform", "Core");
        if (elementClass == nullptr)
        {
            const CoreScriptingClasses* classes = GetCoreScriptingClasses();
            elementClass = classes != nullptr ? classes->object : nullptr;
        }
        if (elementClass == nullptr)
            return nullptr;
        ScriptingArrayPtr array = ScriptingArrayNew(elementClass, sizeof(ScriptingObjectPtr), bones.size());
        for (size_t i = 0; i < bones.size(); ++i)
            ScriptingArraySetRef(array, i, GetScriptingWrapperForInstanceID(bones[i]));
        return array;
    }

    // Null elements give id 0; a null array an empty list.
    void SetBones(ScriptingObjectPtr self, ScriptingArrayPtr value)
    {
        SkinnedMeshRenderer& renderer = Self(self);
        const size_t count = value != nullptr ? size_t(GetScriptingArraySize(value)) : 0;
        dynamic_array<int32_t> ids(count, kMemTempAlloc);
        for (size_t i = 0; i < count; ++i)
        {
            Object* bone = ScriptingObjectGetCachedPtr(ScriptingArrayGetRef(value, i));
            ids[i] = bone != nullptr ? bone->GetInstanceID() : 0;
        }
        renderer.SetBones(ids);
    }

    ScriptingObjectPtr GetSharedMesh(ScriptingObjectPtr self) { return GetOrCreateScriptingWrapper(Self(self).GetMesh()); }
    void SetSharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
    {
        SkinnedMeshRenderer& renderer = Self(self);
        renderer.SetMesh(ScriptingObjectGetCachedPtr<Mesh>(mesh));
    }

    void SetLocalAABB(ScriptingObjectPtr self, const void* bounds) { Self(self).SetLocalAABB(ValueIn<AABB>(bounds)); }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.SkinnedMeshRenderer::get_updateWhenOffscreen", &GetUpdateWhenOffscreen);
        RegisterInternalCallFunction("VeltoEngine.SkinnedMeshRenderer::set_updateWhenOffscreen", &SetUpdateWhenOffscreen);
        RegisterInternalCallFunction("VeltoEngine.SkinnedMeshRenderer::get_bones", &GetBones);
        RegisterInternalCallFunction("VeltoEngine.SkinnedMeshRenderer::set_bones", &SetBones);
        RegisterInternalCallFunction("VeltoEngine.SkinnedMeshRenderer::get_sharedMesh", &GetSharedMesh);
        RegisterInternalCallFunction("VeltoEngine.SkinnedMeshRenderer::set_sharedMesh", &SetSharedMesh);
        RegisterInternalCallFunction("VeltoEngine.SkinnedMeshRenderer::SetLocalAABB_Injected", &SetLocalAABB);
    }

    const InternalCallRegistration registration(&Register);
}
