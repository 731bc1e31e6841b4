/*
 * Keeps a mesh id on a game object and pushes it into the mesh renderer beside it. The push
 * happens on load, when a component is added, when the mesh is set and, as id 0, on destruction;
 * each is followed by a changed message to the game object. The id is the only state held here,
 * and the mesh itself is resolved from it on demand. A renderer is looked up afresh each time, so
 * either component may be absent or arrive later.
 */
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshScripting.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrTransfer.h"

namespace
{
    MeshRenderer* RendererOf(const MeshFilter& filter)
    {
        GameObject* go = filter.GetGameObjectPtr();
        return go != nullptr ? go->QueryComponent<MeshRenderer>() : nullptr;
    }

    void SendMeshFilterChanged(MeshFilter& filter)
    {
        if (filter.GetGameObjectPtr() == nullptr)
            return;
        MessageData data;
        filter.GetGameObject().SendEngineMessage(kOnMeshFilterChangedMessage, data);
    }

    void OnFilterDidAddComponent(Component* receiver, int, MessageData&) { static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer(); }

    void InitializeMeshFilterClass()
    {
        // A renderer added after the filter has missed the push made on load, so the filter
        // assigns its mesh again on this message.
        GetMessageHandlerTable().RegisterHandler(TYPEOF(MeshFilter), kOnDidAddComponentMessage, &OnFilterDidAddComponent, TYPEOF(Component));
    }
}

MeshFilter::MeshFilter(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

MeshFilter::~MeshFilter() = default;

void MeshFilter::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Component::AwakeAfterLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::WillDestroyComponent()
{
    Component::WillDestroyComponent();
    // The renderer must not go on drawing a mesh whose filter is gone. Id 0 clears it, and a
    // renderer already at 0 is spared the bounds update.
    MeshRenderer* renderer = RendererOf(*this);
    if (renderer != nullptr && renderer->GetSharedMeshID() != 0)
        renderer->SetSharedMeshID(0);
    SendMeshFilterChanged(*this);
}

Mesh* MeshFilter::GetSharedMesh() const { return PPtr<Mesh>(m_Mesh).Resolve(); }

void MeshFilter::SetSharedMesh(int32_t meshInstanceID)
{
    m_Mesh = meshInstanceID;
    if (MeshRenderer* renderer = RendererOf(*this))
        renderer->SetSharedMeshID(meshInstanceID);
    SendMeshFilterChanged(*this);
}

Mesh* MeshFilter::GetInstantiatedMeshFromScript()
{
    Mesh* instance = InstantiateMeshForOwner(GetSharedMesh(), *this);
    // When InstantiateMeshForOwner returns the mesh already held, the ids match and neither the
    // renderer nor the listeners are disturbed.
    const int32_t id = instance != nullptr ? instance->GetInstanceID() : 0;
    if (id != m_Mesh)
    {
        // The copy keeps the renderer's place in its static batch.
        MeshRenderer* renderer = RendererOf(*this);
        // The range has to be read before SetSharedMesh, because swapping the renderer's cached
        // mesh clears its static batch info.
        uint16_t first = 0, count = 0;
        if (renderer != nullptr)
        {
            first = renderer->GetRendererData().staticBatchFirstSubMesh;
            count = renderer->GetRendererData().staticBatchSubMeshCount;
        }
        SetSharedMesh(id);
        if (renderer != nullptr)
        {
            renderer->SetStaticBatchInfo(first, count);
            // The bounds computed during the swap covered the whole mesh; with the range restored
            // they must be computed again for its submeshes.
            renderer->UpdateLocalAABB();
        }
    }
    return instance;
}

void MeshFilter::SetInstantiatedMesh(Mesh* mesh) { SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0); }

void MeshFilter::AssignMeshToRenderer()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    MeshRenderer* renderer = RendererOf(*this);
    // Unlike SetSharedMesh, this skips a renderer that already has the id, but the message is sent
    // either way.
    if (renderer != nullptr && renderer->GetSharedMeshID() != m_Mesh)
        renderer->SetSharedMeshID(m_Mesh);
    SendMeshFilterChanged(*this);
}

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    // The id travels as a typed mesh reference. Reading it back afterwards picks up a loaded value
    // and changes nothing when writing.
    PPtr<Mesh> mesh(m_Mesh);
    transfer.Transfer(mesh, "m_Mesh");
    m_Mesh = mesh.GetInstanceID();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(MeshFilter)

void ProvideMeshFilterClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::MeshFilter, ConcreteClassImplementation<MeshFilter>(&InitializeMeshFilterClass));
}
