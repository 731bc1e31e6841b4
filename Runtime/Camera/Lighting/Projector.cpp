/*
 * Projects materials onto scene geometry by turning a listed projector into a callback node in a
 * camera's render node queue. AddProjectorNodes walks the render manager's list; AddRenderNode
 * computes the matrices, gathers the indices of earlier nodes inside the projection frustum, and
 * stores both behind the node with a material reference. ProjectorNodeDraw later draws those
 * receivers again with the projector's passes, and ProjectorNodeCleanup gives the reference back.
 * Because receivers are kept as indices, the node array handed to the draw must keep the order it
 * had when the node was built.
 */
#include "Runtime/Camera/Lighting/Projector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // The built-in matrix slots of "velto_Projector", "velto_ProjectorDistance" and
    // "velto_ProjectorClip".
    enum { kProjectorMatrixSlot = 11, kProjectorDistanceMatrixSlot = 12, kProjectorClipMatrixSlot = 13 };

    // Serves both as the lowest near plane of a perspective projector and as the smallest gap
    // enforced between near and far planes.
    constexpr float kMinimumDepth = 0.01f;
    constexpr float kMinimumMagnitude = 1e-8f;

    // Keeps the sign: 0 becomes 1e-8, -1e-10 becomes -1e-8, and -2 passes unchanged. A zero angle
    // or extent would make the projection divide by zero.
    float AwayFromZero(float value)
    {
        if (std::fabs(value) < kMinimumMagnitude)
            return value < 0.0f ? -kMinimumMagnitude : kMinimumMagnitude;
        return value;
    }

    // Holds a reference, so reading through the temporary wrapper lands in the projector's own
    // mask.
    struct IgnoreLayersField
    {
        uint32_t& bits;
        static const char* GetTypeString() { return "BitField"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(bits, "m_Bits");
        }
    };

    // The identity with its first row replaced by (0, 0, 1, 0): x receives the view depth.
    Matrix4x4f DepthToX()
    {
        Matrix4x4f m = Matrix4x4f::identity;
        m.Get(0, 0) = 0.0f;
        m.Get(0, 2) = 1.0f;
        return m;
    }

    Matrix4x4f ScaleMatrix(const Vector3f& scale)
    {
        Matrix4x4f m;
        m.SetScale(scale);
        return m;
    }

    Matrix4x4f TranslateMatrix(const Vector3f& translation)
    {
        Matrix4x4f m;
        m.SetTranslate(translation);
        return m;
    }
}

// ---- Settings and matrices ---------------------------------------------------------------------

void ProjectorSettings::MakeConsistent()
{
    if (orthographic)
    {
        // Orthographic planes may be negative or reversed; only the gap is enforced, and its
        // direction is kept. Near 5 with far 4.995 gives far 4.99, while near 5 with far 5 gives
        // 5.01.
        if (std::fabs(farClipPlane - nearClipPlane) < kMinimumDepth)
            farClipPlane = farClipPlane < nearClipPlane ? nearClipPlane - kMinimumDepth : nearClipPlane + kMinimumDepth;
    }
    else
    {
        // Near is raised first because far's lower limit derives from it: near -1 and far 0 become
        // 0.01 and 0.02.
        nearClipPlane = std::max(nearClipPlane, kMinimumDepth);
        farClipPlane = std::max(farClipPlane, nearClipPlane + kMinimumDepth);
    }
    fieldOfView = AwayFromZero(fieldOfView);
    aspectRatio = AwayFromZero(aspectRatio);
    orthographicSize = AwayFromZero(orthographicSize);
}

Matrix4x4f ProjectorSettings::CalculateProjectionMatrix() const
{
    Matrix4x4f projection;
    // The orthographic size is half the height: size 10 with aspect 2 spans -20 to 20 across and
    // -10 to 10 up.
    if (orthographic)
        projection.SetOrtho(-orthographicSize * aspectRatio, orthographicSize * aspectRatio, -orthographicSize, orthographicSize, nearClipPlane,
                            farClipPlane);
    else
        projection.SetPerspective(fieldOfView, aspectRatio, nearClipPlane, farClipPlane);
    return projection;
}

// Expects settings that went through MakeConsistent. With the transform's scale left out, view
// depth stays in world units and compares directly with the near and far distances.
ProjectorMatrices CalculateProjectorMatrices(const ProjectorSettings& settings, const Matrix4x4f& worldToLocalNoScale)
{
    const Matrix4x4f& view = worldToLocalNoScale;
    const Matrix4x4f projection = settings.CalculateProjectionMatrix();
    // The projection looks down negative z while the projector faces positive z. The distance and
    // clip matrices skip this flip, so their depth grows away from the projector.
    const Matrix4x4f flipZ = ScaleMatrix(Vector3f(1.0f, 1.0f, -1.0f));
    ProjectorMatrices out;
    // Halving x and y before the projection halves them in clip space too, and the translation
    // then adds half of w. After the divide, -1..1 has become 0..1: a clip x of 0.4w turns into
    // 0.7.
    out.projector = TranslateMatrix(Vector3f(0.5f, 0.5f, 0.0f)) * projection * flipZ * ScaleMatrix(Vector3f(0.5f, 0.5f, 1.0f)) * view;
    const float inverseFar = 1.0f / settings.farClipPlane;
    // The ramp starts at the projector itself, not at the near plane: depth 25 with far 100 gives
    // x = 0.25.
    out.distance = DepthToX() * ScaleMatrix(Vector3f(inverseFar, inverseFar, inverseFar)) * view;
    const float inverseDepth = 1.0f / (settings.farClipPlane - settings.nearClipPlane);
    const float near = settings.nearClipPlane;
    // Near is subtracted before scaling, so x is 0 at the near plane and 1 at the far plane: near
    // 10, far 110 and depth 60 give 0.5.
    out.clip = DepthToX() * ScaleMatrix(Vector3f(inverseDepth, inverseDepth, inverseDepth)) * TranslateMatrix(Vector3f(-near, -near, -near)) * view;
    // Leaves out the 0..1 remap, since the frustum planes are extracted from plain clip space.
    out.cullingViewProjection = projection * flipZ * view;
    return out;
}

// ---- The component -----------------------------------------------------------------------------

Projector::Projector(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Projector::~Projector()
{
    // A projector destroyed while listed must not stay in the render manager's list.
    if (RenderManager* manager = GetRenderManager())
        manager->RemoveProjector(*this);
}

void Projector::Reset()
{
    Behaviour::Reset();
    m_Settings = ProjectorSettings();
    m_IgnoreLayers = 0;
}

// Transfer fills the settings without going through the setters, so loaded values are brought into
// range here.
void Projector::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_Settings.MakeConsistent();
}

template<class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Settings.nearClipPlane, "m_NearClipPlane");
    transfer.Transfer(m_Settings.farClipPlane, "m_FarClipPlane");
    transfer.Transfer(m_Settings.fieldOfView, "m_FieldOfView");
    transfer.Transfer(m_Settings.aspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Settings.orthographic, "m_Orthographic");
    transfer.Align();
    transfer.Transfer(m_Settings.orthographicSize, "m_OrthographicSize");
    transfer.Transfer(m_Material, "m_Material");
    IgnoreLayersField ignore{m_IgnoreLayers};
    transfer.Transfer(ignore, "m_IgnoreLayers");
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(Projector)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(Projector)

void Projector::AddToManager()
{
    RenderManager* manager = GetRenderManager();
    if (manager == nullptr)
        return;
    // A projector without a material is still listed; AddRenderNode turns it away until a material
    // resolves.
    const Material* material = GetMaterial();
    manager->AddProjector(*this, ProjectorRenderQueueKey(material != nullptr, material != nullptr ? material->GetActualRenderQueue() : 0));
}

void Projector::RemoveFromManager()
{
    if (RenderManager* manager = GetRenderManager())
        manager->RemoveProjector(*this);
}

// May move the far plane too: in perspective with far at 20, a near of 50 pushes far to 50.01, and
// lowering near afterwards does not bring 20 back.
void Projector::SetNearClipPlane(float value)
{
    m_Settings.nearClipPlane = value;
    m_Settings.MakeConsistent();
}

// In perspective the current near plane limits the value: with near 10, a far of 5 is stored as
// 10.01. To move both planes closer, set near first.
void Projector::SetFarClipPlane(float value)
{
    m_Settings.farClipPlane = value;
    m_Settings.MakeConsistent();
}

void Projector::SetFieldOfView(float value)
{
    m_Settings.fieldOfView = value;
    m_Settings.MakeConsistent();
}

void Projector::SetAspectRatio(float value)
{
    m_Settings.aspectRatio = value;
    m_Settings.MakeConsistent();
}

// Switching to perspective applies its stricter limits for good: a near of -5 becomes 0.01 and
// stays so after switching back.
void Projector::SetOrthographic(bool value)
{
    m_Settings.orthographic = value;
    m_Settings.MakeConsistent();
}

void Projector::SetOrthographicSize(float value)
{
    m_Settings.orthographicSize = value;
    m_Settings.MakeConsistent();
}

Material* Projector::GetMaterial() const { return m_Material.Resolve(); }

void Projector::SetMaterial(Material* material)
{
    m_Material = material;
    // The list key depends on the material's render queue, so a listed projector is registered
    // again with the new key.
    if (IsAddedToManager())
        AddToManager();
}

// Returns true once the node is written at nodeIndex; on false the queue is unchanged and no
// material reference is kept. AddProjectorNodes passes the list key as layerValue, so this node's
// layer is not a GameObject layer.
bool Projector::AddRenderNode(int layerValue, int nodeIndex, RenderNodeQueue& queue, PerThreadPageAllocator& pages)
{
    Material* material = GetMaterial();
    GameObject* gameObject = GetGameObjectPtr();
    if (material == nullptr || gameObject == nullptr || nodeIndex < 0)
        return false;
    // Cameras carry no scene culling mask and no projector-suppressing reference here: the culling
    // mask alone decides.
    if (RenderManager* manager = GetRenderManager())
        if (const Camera* camera = manager->GetCurrentCamera())
            if ((camera->GetCullingMask() & (1u << gameObject->GetLayer())) == 0)
                return false;
    Transform* transform = gameObject->QueryComponent<Transform>();
    if (transform == nullptr)
        return false;

    const ProjectorMatrices matrices = CalculateProjectorMatrices(m_Settings, transform->GetWorldToLocalMatrixNoScale());
    Plane planes[6];
    ExtractProjectionPlanes(matrices.cullingViewProjection, planes);

    std::vector<int32_t> receivers;
    const int existing = std::min(nodeIndex, queue.GetNodeCount());
    for (int i = 0; i < existing; ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        // Projector nodes are of this kind and cannot be receivers: their draw expects a
        // ShaderPassContext as its extra argument, while receivers are handed a channel mask.
        if (node.typeValue == kRenderNodeKindCallback)
            continue;
        // A layer outside 0..31 has no bit in the mask, and shifting by it would be undefined, so
        // such a node counts as not ignored.
        if (node.layer >= 0 && node.layer < 32 && (m_IgnoreLayers & (1u << node.layer)) != 0)
            continue;
        if (IntersectAABBFrustum(node.worldBounds, planes))
            receivers.push_back(int32_t(i));
    }
    // Decided before the material data is acquired, so this exit has no reference to release.
    if (receivers.empty())
        return false;

    SharedMaterialData* shared = material->AcquireSharedMaterialData();
    const Prism::RuntimeShader* runtime = shared->shader != nullptr ? shared->shader->GetRuntimeShader() : nullptr;
    const int passCount = runtime != nullptr && runtime->GetSubShaderCount() > 0 ? runtime->GetSubShader(0).GetPassCount() : 0;
    const size_t bytes = sizeof(ProjectorRenderData) + receivers.size() * sizeof(int32_t);
    // A shader without passes takes the same exit as a failed allocation, so one release covers
    // both.
    void* memory = passCount > 0 ? AllocateRenderNodeData(pages, bytes) : nullptr;
    if (memory == nullptr)
    {
        shared->Release();
        return false;
    }
    ProjectorRenderData* data = new (memory) ProjectorRenderData();
    // The reference taken above now belongs to the node data, until ProjectorNodeCleanup releases
    // it.
    data->material = shared;
    data->projectorMatrix = matrices.projector;
    data->distanceMatrix = matrices.distance;
    data->clipMatrix = matrices.clip;
    data->viewProjection = matrices.cullingViewProjection;
    data->subShaderIndex = 0;
    data->passCount = passCount;
    data->receiverCount = int32_t(receivers.size());
    data->reserved = 0;
    // The indices sit directly behind the header, in the space added to the block's size: 3
    // receivers take 12 bytes.
    std::memcpy(static_cast<void*>(data + 1), receivers.data(), receivers.size() * sizeof(int32_t));

    if (nodeIndex >= queue.GetNodeCount())
        queue.GetNodeArray().resize_uninitialized(size_t(nodeIndex) + 1);
    // Fetched only after the resize, which may move the array. A grown slot is uninitialized, so
    // zeroing gives the fields not set below a defined value.
    RenderNode& node = queue.GetNode(nodeIndex);
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.layer = layerValue;
    node.typeValue = kRenderNodeKindCallback;
    node.nodeData = data;
    node.drawCallback = &ProjectorNodeDraw;
    node.cleanupCallback = &ProjectorNodeCleanup;
    node.rendererInstanceID = GetInstanceID();
    return true;
}

// ---- Nodes -------------------------------------------------------------------------------------

void ProjectorNodeDraw(const RenderNode* nodes, int nodeIndex, int, void* extra)
{
    const ProjectorRenderData* data = static_cast<const ProjectorRenderData*>(nodes[nodeIndex].nodeData);
    if (data == nullptr || extra == nullptr || data->material == nullptr || data->material->shader == nullptr)
        return;
    Shader* shader = data->material->shader;
    const Prism::RuntimeShader* runtime = shader->GetRuntimeShader();
    if (runtime == nullptr || data->subShaderIndex >= runtime->GetSubShaderCount())
        return;
    Prism::SubShader& subShader = runtime->GetSubShader(data->subShaderIndex);
    // The shader's pass count may differ from the one recorded with the node; the smaller keeps
    // GetPass in range.
    const int passCount = std::min(data->passCount, subShader.GetPassCount());
    ShaderPassContext& context = *static_cast<ShaderPassContext*>(extra);
    GfxDevice& device = GetGfxDevice();
    // Drawing receivers changes the device's matrices, so both are put back after the loop for
    // whatever draws next.
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();

    const int32_t* receivers = data->Receivers();
    for (int r = 0; r < data->receiverCount; ++r)
    {
        const int receiverIndex = receivers[r];
        const RenderNode& receiver = nodes[receiverIndex];
        if (receiver.drawCallback == nullptr)
            continue;
        // Each matrix includes the receiver's world matrix, so the shader can feed it object-space
        // positions.
        builtins.SetMatrix(kProjectorMatrixSlot, data->projectorMatrix * receiver.worldMatrix);
        builtins.SetMatrix(kProjectorDistanceMatrixSlot, data->distanceMatrix * receiver.worldMatrix);
        builtins.SetMatrix(kProjectorClipMatrixSlot, data->clipMatrix * receiver.worldMatrix);
        SetRenderNodeWorldMatrix(device, receiver, int(receiver.transformType));
        for (int pass = 0; pass < passCount; ++pass)
        {
            const int channels = ApplyPassWithMaterialKeywords(*data->material, context, shader, *subShader.GetPass(pass), pass, nullptr);
            // -1 means the pass was not applied, so nothing may be drawn with it.
            if (channels == -1)
                continue;
            for (int slot = 0; slot < receiver.materialCount; ++slot)
            {
                const SharedMaterialData* slotMaterial = receiver.materials != nullptr ? receiver.materials[slot].sharedData : nullptr;
                const Shader* slotShader = slotMaterial != nullptr ? slotMaterial->shader : nullptr;
                // Only a shader that sets m_IgnoreProjector opts its slot out; a slot without
                // material or shader is still drawn.
                if (slotShader != nullptr && slotShader->GetRuntimeShader() != nullptr && slotShader->GetRuntimeShader()->m_IgnoreProjector)
                    continue;
                const int subsetCount = receiver.staticBatchSubsetCount;
                // Slots beyond the last static batch subset reuse it: first subset 4 with count 2
                // maps slots 0, 1, 2 to 4, 5, 5. With count 0 the slot is added as is.
                const int subMesh = receiver.staticBatchFirstSubset + (subsetCount != 0 ? std::min(slot, subsetCount - 1) : slot);
                // A fresh copy per draw, so a callback that writes to it cannot affect the next
                // slot.
                uint32_t mask = uint32_t(channels);
                receiver.drawCallback(nodes, receiverIndex, subMesh, &mask);
            }
        }
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void ProjectorNodeCleanup(RenderNodeQueue& queue, int nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (ProjectorRenderData* data = static_cast<ProjectorRenderData*>(node.nodeData))
    {
        if (data->material != nullptr)
            data->material->Release();
        // Cleared so that a repeated cleanup does not release twice and a later draw returns
        // early.
        data->material = nullptr;
    }
}

// Counts listed projectors, including those that will produce no node, so AddProjectorNodes may
// add fewer.
int GetProjectorCount()
{
    const RenderManager* manager = GetRenderManager();
    return manager != nullptr ? int(manager->GetProjectors().size()) : 0;
}

int AddProjectorNodes(RenderNodeQueue& queue, int firstIndex, PerThreadPageAllocator& pages)
{
    RenderManager* manager = GetRenderManager();
    if (manager == nullptr)
        return 0;
    int added = 0;
    // The index advances only when a node was written, which keeps the nodes contiguous: from
    // index 10, with the second of three projectors refused, the others land at 10 and 11.
    for (const auto& [renderQueue, object] : manager->GetProjectors())
        if (static_cast<Projector*>(object)->AddRenderNode(renderQueue, firstIndex + added, queue, pages))
            ++added;
    return added;
}

void FillProjectorCameraServices(CameraServices& camera)
{
    camera.getProjectorCount = &GetProjectorCount;
    camera.addProjectorNodes = &AddProjectorNodes;
}

void ProvideProjectorClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::Projector, ConcreteClassImplementation<Projector>());
}
