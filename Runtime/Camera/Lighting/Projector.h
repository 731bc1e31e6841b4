#pragma once
// The projector: projects its material onto the renderers inside its frustum (blob shadows and the
// like). While enabled it is listed by the render manager under its material's render queue; for every
// camera render it adds one callback node that re-draws each receiving renderer with the projector
// material and three projector matrices ("velto_Projector", "velto_ProjectorDistance",
// "velto_ProjectorClip", each multiplied by the receiver's world matrix).
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Core/PPtr.h"

struct CameraServices;
class Material;
class PerThreadPageAllocator;
class RenderNodeQueue;
struct SharedMaterialData;

// The frustum settings of a projector.
struct ProjectorSettings
{
    float nearClipPlane = 0.1f;
    float farClipPlane = 100.0f;
    float fieldOfView = 60.0f;  // degrees
    float aspectRatio = 1.0f;
    bool orthographic = false;
    float orthographicSize = 10.0f;

    // Degenerate planes, field of view, aspect and size corrected: an orthographic frustum is at
    // least 0.01 deep; a perspective one starts at 0.01 or later and is at least 0.01 deep; field of
    // view, aspect and size of magnitude below 1e-8 become 1e-8 with their sign.
    void MakeConsistent();
    Matrix4x4f CalculateProjectionMatrix() const;
};

// The matrices of one projection, from the settings and the projector transform's world-to-local
// matrix without scale.
struct ProjectorMatrices
{
    Matrix4x4f projector;               // texture coordinates 0..1 across the frustum
    Matrix4x4f distance;                // x: view depth / far
    Matrix4x4f clip;                    // x: (view depth - near) / (far - near)
    Matrix4x4f cullingViewProjection;   // world to the projector's clip space
};
ProjectorMatrices CalculateProjectorMatrices(const ProjectorSettings& settings, const Matrix4x4f& worldToLocalNoScale);

// What a projector node carries into the render job: the material's shared data (one reference,
// dropped by the node's clean-up), the source matrices, the projection, the sub-shader and its pass
// count, and the receivers' node indices (receiverCount of them, right behind the record).
struct ProjectorRenderData
{
    SharedMaterialData* material;
    Matrix4x4f projectorMatrix;
    Matrix4x4f distanceMatrix;
    Matrix4x4f clipMatrix;
    Matrix4x4f viewProjection;
    int32_t subShaderIndex;
    int32_t passCount;
    int32_t receiverCount;
    int32_t reserved;

    const int32_t* Receivers() const { return reinterpret_cast<const int32_t*>(this + 1); }
};

class Projector : public Behaviour
{
public:
    Projector(MemLabelId label, ObjectCreationMode mode);
    ~Projector() override;

    const TypeRecord* GetType() const override { return TYPEOF(Projector); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Projector); }

    void CheckConsistency() override;
    void Reset() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Lists the projector with the render manager under its material's queue (2501 for 2000 or no
    // material), replacing an earlier entry.
    void AddToManager() override;
    void RemoveFromManager() override;

    // Adds the projector's node at nodeIndex of the queue, its data from the pages; false when it adds
    // none (no material, the current camera does not see its layer, nothing to project on). The node's
    // layer holds layerValue: the render queue it draws at.
    [[nodiscard]] bool AddRenderNode(int layerValue, int nodeIndex, RenderNodeQueue& queue, PerThreadPageAllocator& pages);

    const ProjectorSettings& GetSettings() const { return m_Settings; }
    void SetNearClipPlane(float value);
    void SetFarClipPlane(float value);
    void SetFieldOfView(float value);
    // Scripts set the aspect ratio; the settings are made consistent afterwards.
    void SetAspectRatio(float value);
    void SetOrthographic(bool value);
    void SetOrthographicSize(float value);
    Material* GetMaterial() const;
    // Moves the projector in the render manager's order when it is listed.
    void SetMaterial(Material* material);
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers; }
    void SetIgnoreLayers(uint32_t mask) { m_IgnoreLayers = mask; }

private:
    ProjectorSettings m_Settings;
    uint32_t m_IgnoreLayers = 0;
    PPtr<Material> m_Material;
};

// The render manager's projector count and the nodes of all of them, in its order, from firstIndex;
// the number of nodes added.
int GetProjectorCount();
int AddProjectorNodes(RenderNodeQueue& queue, int firstIndex, PerThreadPageAllocator& pages);

// The node callbacks (the draw callback's extra argument is the render job's ShaderPassContext).
void ProjectorNodeDraw(const struct RenderNode* nodes, int nodeIndex, int subsetIndex, void* extra);
void ProjectorNodeCleanup(RenderNodeQueue& queue, int nodeIndex);

// The camera services of projectors: their count and their nodes.
void FillProjectorCameraServices(CameraServices& camera);
void ProvideProjectorClassImplementation();
