/*
 * Lets animation curves drive blend-shape weights by channel name. GenerateBinding hashes the name
 * found in a curve's attribute, BindValue looks that hash up in the target's mesh and yields a
 * channel index, and the get and set calls use the bound index without searching again. Two more
 * methods convert between curve attributes and serialized property paths, the way back going
 * through BindValue. The functions at the end create, register and free the single handler.
 */
#include "Runtime/Graphics/Mesh/Renderers/BlendshapePropertyBinding.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GenericPropertyBinding.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/Core/EngineClasses.h"

namespace
{
    const char kBlendshapeAttributePrefix[] = "blendShape.";
    // sizeof counts the terminating zero, so one is taken off: 11 characters here, and comparing
    // that many tests the prefix alone.
    const size_t kBlendshapeAttributePrefixLength = sizeof(kBlendshapeAttributePrefix) - 1;
    const char kBlendshapeWeightPathPrefix[] = "m_BlendShapeWeights.Array.data[";
    const size_t kBlendshapeWeightPathPrefixLength = sizeof(kBlendshapeWeightPathPrefix) - 1;

    // Owned here; a non-null pointer also serves as the mark that the handler exists.
    BlendshapePropertyBinding* s_BlendshapeBinding = nullptr;

    SkinnedMeshRenderer* BlendshapeRenderer(const BoundCurve& bound)
    {
        // The cast is unchecked: it relies on the handler being registered for
        // SkinnedMeshRenderer.
        return bound.targetObject != nullptr ? static_cast<SkinnedMeshRenderer*>(bound.targetObject) : nullptr;
    }

    // The index of the first channel of the renderer's mesh whose name hash is `hash`, or -1.
    int32_t BlendshapeFindChannel(Object& target, uint32_t hash)
    {
        SkinnedMeshRenderer* renderer = dynamic_engine_cast<SkinnedMeshRenderer>(&target);
        Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
        if (mesh == nullptr)
            return -1;
        const dynamic_array<MeshBlendShapeChannel>& channels = mesh->GetBlendShapeData().channels;
        // Names are compared by hash alone, so if two channels share a hash the lower index wins.
        for (size_t i = 0; i < channels.size(); ++i)
            if (channels[i].nameHash == hash)
                return int32_t(i);
        return -1;
    }
}

float BlendshapePropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    SkinnedMeshRenderer* renderer = BlendshapeRenderer(bound);
    return renderer != nullptr ? renderer->GetBlendShapeWeight(bound.customIndex) : 0.0f;
}

void BlendshapePropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    if (SkinnedMeshRenderer* renderer = BlendshapeRenderer(bound))
        renderer->SetBlendShapeWeight(bound.customIndex, value);
}

bool BlendshapePropertyBinding::GenerateBinding(const char* attribute, bool isObjectReferenceCurve, GenericPropertyBindingRecord& out) const
{
    if (isObjectReferenceCurve || attribute == nullptr || std::strncmp(attribute, kBlendshapeAttributePrefix, kBlendshapeAttributePrefixLength) != 0)
        return false;
    // "blendShape.Smile" stores the hash of "Smile". On a refusal above, out is left as it was.
    out.attribute = GenericPropertyHash(attribute + kBlendshapeAttributePrefixLength);
    return true;
}

const TypeRecord* BlendshapePropertyBinding::BindValue(Object& target, const GenericPropertyBindingRecord& record, uint32_t& outIndex) const
{
    const int32_t channel = BlendshapeFindChannel(target, record.attribute);
    if (channel < 0)
        return nullptr;
    // Written only on success, so test the returned type before using the index.
    outIndex = uint32_t(channel);
    return TYPEOF_BUILTIN(float);
}

core::string BlendshapePropertyBinding::SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const
{
    if (path == nullptr || std::strncmp(path, kBlendshapeWeightPathPrefix, kBlendshapeWeightPathPrefixLength) != 0)
        return core::string();
    const char* digits = path + kBlendshapeWeightPathPrefixLength;
    // strtol would also take leading spaces or a plus sign; asking for a digit, optionally after a
    // minus, turns those away, and "data[]" too.
    const char* first = *digits == '-' ? digits + 1 : digits;
    if (*first < '0' || *first > '9')
        return core::string();
    // strtol sets ERANGE on overflow but does not clear errno on success, so an old value would
    // pass for a failure.
    errno = 0;
    const long index = std::strtol(digits, nullptr, 10);
    SkinnedMeshRenderer* renderer = dynamic_engine_cast<SkinnedMeshRenderer>(&target);
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr || errno == ERANGE)
        return core::string();
    const dynamic_array<MeshBlendShapeChannel>& channels = mesh->GetBlendShapeData().channels;
    // Tested before the conversion to size_t, which would turn a negative index into a huge one.
    if (index < 0)
        return core::string(kBlendshapeAttributePrefix);
    if (size_t(index) >= channels.size())
        return core::string();
    core::string attribute(kBlendshapeAttributePrefix);
    attribute += channels[size_t(index)].name;
    return attribute;
}

core::string BlendshapePropertyBinding::CurveAttributeToSerializedPath(Object& target, const GenericPropertyBindingRecord& record) const
{
    // The record keeps the attribute only: the bound index is the one binding finds on the target.
    uint32_t index = 0;
    if (BindValue(target, record, index) == nullptr)
        return core::string();
    core::string path(kBlendshapeWeightPathPrefix);
    path += std::to_string(index).c_str();
    path += "]";
    return path;
}

void RegisterBlendshapePropertyBinding()
{
    IAnimation* animation = GetIAnimation();
    // Without a module nothing is created, so a later call can still register.
    if (animation == nullptr || s_BlendshapeBinding != nullptr)
        return;
    s_BlendshapeBinding = VELTO_NEW(BlendshapePropertyBinding, kMemAnimation);
    if (s_BlendshapeBinding != nullptr)
        animation->RegisterBindingHandler(TYPEOF(SkinnedMeshRenderer), kBlendshapeBindingKind, s_BlendshapeBinding);
}

void UnregisterBlendshapePropertyBinding()
{
    if (s_BlendshapeBinding == nullptr)
        return;
    // The module has to let go of the handler before it is freed; if the module is already gone,
    // only the freeing is left.
    if (IAnimation* animation = GetIAnimation())
        animation->UnregisterBinding(TYPEOF(SkinnedMeshRenderer), kBlendshapeBindingKind);
    VELTO_DELETE(s_BlendshapeBinding, kMemAnimation);
    s_BlendshapeBinding = nullptr;
}
