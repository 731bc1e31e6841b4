#pragma once
// The component every renderer on a game object derives from: its materials with optional
// per-material property sheets, the stored rendering settings (shadows, motion vectors, probe usage,
// lightmaps, static batching, sorting), and its place in the renderer scene while it is enabled and
// its game object is active.
#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class LODGroup;
class ShaderPropertySheet;
class Transform;

class Renderer : public Component, public BaseRenderer, public SceneRenderer
{
public:
    Renderer(int rendererType, MemLabelId label, ObjectCreationMode mode);
    ~Renderer() override;

    const TypeRecord* GetType() const override { return TYPEOF(Renderer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Renderer); }

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void ResetWithContext() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Deactivate(int operation) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;
    void SetRenderingFlag(bool value);
    bool GetRenderingFlag() const { return m_RenderingFlag != 0; }

    // The renderer's node: the common part, its property sheets, probe data and materials, without
    // custom draw callbacks. The node index, or -1 when the node's lists get no page.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context) override { return FillRenderNode(queue, context); }
    virtual int FillRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context);
    // One sheet per material slot (the slot's own or the renderer-wide one) when the renderer has
    // per-material sheets, else the renderer-wide sheet alone.
    [[nodiscard]] bool CopyPropertySheetsToRenderNode(PerThreadPageAllocator& pages, RenderNode& node) const;

    // Materials and property sheets.
    int GetLayer() const override;
    int GetMaterialCount() const override { return (int)m_Materials.size(); }
    int32_t GetMaterial(int index) const override { return m_Materials[(size_t)index]; }
    void SetMaterial(int index, int32_t instanceID) { m_Materials[(size_t)index] = instanceID; }
    void SetMaterialCount(int count);
    // The material of the slot that scripts may change: an instance of the slot's material owned by
    // this renderer (made once, then kept in the slot), or for a slot at or beyond the count a new
    // default instance in a slot made for it. 0 without a material instance (no materials loaded).
    int32_t GetMaterialInstance(int index, int flags = 0);
    // Takes a reference on the sheet (null clears the slot); the per-material array is sized to the
    // material count on first use.
    void SetPropertySheet(int index, ShaderPropertySheet* sheet);
    ShaderPropertySheet* GetPropertySheet(int index) const;
    int GetPropertySheetCount() const { return (int)m_PropertySheets.size(); }
    ShaderPropertySheet* GetOrCreateCustomProperties();
    ShaderPropertySheet* GetCustomProperties() const { return m_CustomProperties; }
    void ReleaseCustomProperties();
    void ClearPropertySheets();

    // Lightmaps: kind 0 static, 1 dynamic.
    void SetLightmapIndex(int value, int kind);
    void SetLightmapST(int kind, const Vector4f& value);

    // Sorting.
    void SetSortingLayer(int16_t value) { m_SortingLayer = value, UpdateSortingKey(); }
    void SetSortingOrder(int16_t value) { m_SortingOrder = value, UpdateSortingKey(); }
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    int32_t GetStoredSortingLayerID() const { return m_SortingLayerID; }
    void SetStoredSortingLayerID(int32_t id) { m_SortingLayerID = id; }
    void UpdateSortingKey();
    // The sorting layer id the tag manager gives for the stored layer value (0 without one).
    uint32_t GetSortingLayerID() const;

    // Static batching.
    void SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount);
    void ClearStaticBatchInfo();
    int32_t GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetStaticBatchRoot(int32_t instanceID) { m_StaticBatchRoot = instanceID; }
    int32_t GetProbeAnchor() const { return m_ProbeAnchor; }
    void SetProbeAnchor(int32_t instanceID) { m_ProbeAnchor = instanceID; }
    int32_t GetPreviousProbeAnchor() const { return m_PreviousProbeAnchor; }
    int32_t GetLightProbeVolumeOverride() const { return m_LightProbeVolumeOverride; }
    void SetLightProbeVolumeOverride(int32_t instanceID) { m_LightProbeVolumeOverride = instanceID; }
    // The tetrahedron index light-probe sampling left for the next frame.
    int32_t& GetLightProbeHint() { return m_LightProbeHint; }

    // The transform whose matrices the renderer uses: its own, or for a statically batched renderer
    // the loaded batch root, else the hidden "InternalIdentityTransform".
    Transform& GetSourceTransform() const;

    // True when all six floats are finite.
    static bool IsBoundsValid(const AABB& box);

    // The probe anchor manager's reference to the probe anchor, held while the renderer is in the
    // scene (an anchor of 0 takes none).
    virtual void AddToProbeAnchorManager();
    virtual void RemoveFromProbeAnchorManager();
    int32_t GetRegisteredProbeAnchor() const { return m_RegisteredProbeAnchor; }

    // The LOD group that lists this renderer (null: none); kept by the LOD groups.
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }

    // The scene: registered while both enable bytes are set and the game object is active.
    bool IsInScene() const { return m_SceneHandle != -1; }
    void UpdateSceneRegistration();
    void NotifySceneNodeChanged();
    // Registration brought up to date, the sorting key recomputed and, when registered, the cast
    // shadows and dynamic occludee copied into the scene node. The scene calls it for a renderer
    // whose addition waited while the scene was locked.
    void RefreshSceneRegistration() override;
    // The scene node's layer, and its scene (the game object's scene handle).
    void OnLayersChanged();
    void OnCullSceneChanged();
    // Bit 28 of the scene node: a component of the game object receives "OnWillRenderObject".
    void SupportedMessagesDidChange(uint32_t mask) override;
    // A root joined a scene: the first renderer of the object and of every descendant, when in the
    // renderer scene, takes the scene of its transform into its node.
    static void UpdateSceneOfHierarchy(GameObject* root);
    // Brings the cached matrices and bounds up to date now.
    void UpdateTransformInfo();
    const AABB& GetWorldBounds();
    const AABB& GetLocalBounds();
    int GetLastTransformUpdateFrame() const { return m_LastTransformUpdateFrame; }
    // A transform update of a renderer type: in a new frame the current matrix becomes the previous
    // one (at the first update both take the new matrix); the world bounds follow the local bounds,
    // also into the scene's bounds array when one is given and the renderer is in the scene.
    void ApplyTransformUpdate(const Matrix4x4f& matrix, uint32_t transformType, int frameNumber, AABB* sceneBounds);
    // Once per frame: the previous-frame matrix becomes the saved one (the current one at the first
    // update after joining the scene) and the frame is recorded. False when the frame had it already.
    bool StorePreviousMatrixOnce(int frameNumber, const Matrix4x4f& saved);

    // SceneRenderer
    int GetSceneLayer() const override { return GetLayer(); }
    void SetSceneHandle(int handle) override { m_SceneHandle = handle; }
    int GetSceneHandle() const override { return m_SceneHandle; }
    void AddToScene();
    void BecameVisible() override;
    void BecameInvisible() override;
    int GetUpdateIndex() const override { return m_LastTransformUpdateFrame; }
    int GetRendererType() const override { return BaseRenderer::GetRendererType(); }
    void StorePreviousMatrix(int) override { m_RendererData.previousWorldMatrix = m_RendererData.worldMatrix; }
    bool GetTransformAccess(TransformAccess& out) const override;
    BaseRenderer* GetBaseRenderer() override { return this; }
    void SendWillRenderObject() override;

protected:
    // The renderer joined the renderer scene, or is about to leave it (types keep their counts).
    virtual void DidAddToScene() {}
    virtual void WillRemoveFromScene() {}

private:
    void RemoveFromScene();
    void WriteMessageBitToSceneNode();

    dynamic_array<int32_t> m_Materials;
    int32_t m_SceneHandle = -1;
    LODGroup* m_LODGroup = nullptr;
    dynamic_array<ShaderPropertySheet*> m_PropertySheets;
    ShaderPropertySheet* m_CustomProperties = nullptr;
    int32_t m_StaticBatchRoot = 0;
    int32_t m_LightProbeHint = -1;
    int32_t m_ProbeAnchor = 0;
    int32_t m_PreviousProbeAnchor = 0;
    int32_t m_RegisteredProbeAnchor = 0;  // the anchor the manager holds a reference of for this renderer
    int32_t m_LightProbeVolumeOverride = 0;
    uint8_t m_Enabled = 1;
    uint8_t m_RenderingFlag = 1;
    int32_t m_LastTransformUpdateFrame = -1;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayer = 0;
};

// The number of the game object's renderers in the scene; while it is at least 1 the game object's
// transform is interested in the renderers' hierarchy system.
int GetSceneRendererCount(const GameObject& go);
int32_t GetRendererHierarchySystem();
// Shutdown: unregisters the renderers' hierarchy system, forgets the counts and the identity
// transform's object.
void ForgetRendererHierarchySystem();

// The scene node's bit of a game object that receives "OnWillRenderObject".
inline constexpr int32_t kSceneNodeWillRenderObject = 1 << 28;

// The Renderer class's type callbacks: its message handlers ("OnLayersChanged",
// "OnCullSceneChanged"), the scene update of hierarchies joining a scene, the hierarchy system; and
// their removal at clean-up.
void ProvideRendererClassImplementation();
// The first renderer component of the game object, or null.
Renderer* FindRendererOfGameObject(GameObject& go);
