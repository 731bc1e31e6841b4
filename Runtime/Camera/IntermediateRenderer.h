#pragma once
// Intermediate renderers: renderers that live for one frame (or one camera render) instead of being
// components. Each carries a world matrix, bounds, one material, a layer and its own geometry, and
// enters culling and the render loops through the same render-node path as component renderers.
// They are collected in intermediate-renderer lists: one scene-wide list owned by the renderer scene
// and one list per camera, emptied after use (the list owns its renderers).
//
// The canvas batch renderer draws one canvas batch: its canvas's shared geometry (the canvas
// module's counted buffer pair, counted and read through the camera services) and a run of
// sub-draws, each with its own property sheet.
#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IntermediateRendererList.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class GfxBuffer;
namespace UI { struct CanvasBuffers; }
// The canvas geometry a batch renderer holds is the canvas module's counted buffer pair.
using CanvasBatchGeometry = UI::CanvasBuffers;
class MemoryPool;
class ShaderPropertySheet;

// ---- Asset users --------------------------------------------------------------------------------

// Something that holds on to another object's assets (a canvas's geometry) and is told about them.
class AssetUser
{
public:
    // Drops every reference on the assets.
    virtual void ReleaseAssets() = 0;
    // The owner notifies its users.
    virtual void OnAssetsNotified() = 0;

protected:
    ~AssetUser() = default;
};

// A link of an owner's intrusive list of asset users.
struct AssetUserLink
{
    AssetUserLink* next = nullptr;
    AssetUserLink* prev = nullptr;
    AssetUser* user = nullptr;

    bool IsLinked() const { return next != nullptr; }
    // Leaves the list it is in (nothing when in none).
    void Unlink();
};

// An owner's list of asset users (a canvas's batch renderers). The list does not own its users.
class AssetUserList
{
public:
    AssetUserList();
    ~AssetUserList() { UnlinkAll(); }
    AssetUserList(const AssetUserList&) = delete;
    AssetUserList& operator=(const AssetUserList&) = delete;

    // Takes the link out of any list it is in and inserts it at the head.
    void PushFront(AssetUserLink& link);
    // Unlinks every member without calling it (the owner's clean-up before deletion).
    void UnlinkAll();
    // Calls each member's OnAssetsNotified, from the head.
    void NotifyAll();
    // Each member drops its references on the owner's assets (from the head), then every member is
    // unlinked: the owner is going away, and what still holds a member draws nothing of it.
    void ReleaseAllAndUnlink();
    bool IsEmpty() const { return m_Root.next == &m_Root; }
    int GetCount() const;

private:
    AssetUserLink m_Root;  // the sentinel
};

// ---- Intermediate renderers ----------------------------------------------------------------------

// Flag bit an intermediate renderer sets in its renderer data's flag word.
enum : uint32_t { kIntermediateRendererFlag = 0x1000 };

class IntermediateRenderer : public BaseRenderer, public SceneRenderer
{
public:
    explicit IntermediateRenderer(int rendererType);
    ~IntermediateRenderer() override;

    // Material, layer (above 31: 0), shadow modes (the flag word's shadow fields and bit 0x1000),
    // world matrix with its scale classification, local and world bounds.
    void Initialize(const Matrix4x4f& worldMatrix, const AABB& localBounds, int32_t materialInstanceID, int layer, int castShadows, bool receiveShadows);

    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context) override;
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    int32_t GetMaterial(int) const override { return m_Material; }

    // The property sheet the node copies (one reference held); null for none.
    ShaderPropertySheet* GetCustomProperties() const { return m_CustomProperties; }
    void SetCustomProperties(ShaderPropertySheet* sheet);

    // The list's deleting destructor: destroys the renderer and frees its storage.
    virtual void DestroyIntermediate();

    // The renderer scene's view of it.
    int GetSceneLayer() const override { return m_Layer; }
    void SetSceneHandle(int) override {}
    int GetSceneHandle() const override { return -1; }
    void RefreshSceneRegistration() override {}
    void BecameVisible() override {}
    void BecameInvisible() override {}
    int GetRendererType() const override { return BaseRenderer::GetRendererType(); }
    BaseRenderer* GetBaseRenderer() override { return this; }

protected:
    int32_t m_Material = 0;
    int32_t m_Layer = 0;
    ShaderPropertySheet* m_CustomProperties = nullptr;
};

// One sub-draw of a canvas batch: the draw range in the batch's buffers and its property sheet (one
// reference held; null for none).
struct CanvasBatchSubDraw
{
    DrawBuffersRange range;
    ShaderPropertySheet* sheet = nullptr;
};

enum { kRendererTypeCanvasBatch = 12 };

class CanvasBatchIntermediateRenderer final : public IntermediateRenderer, public AssetUser
{
public:
    // A new batch renderer from the pool, linked at the head of the canvas's list (when given),
    // holding a use of the geometry, initialised, and added to the camera's list (when a camera is
    // given, created on first use) or else to the scene-wide list. Null when the list refused it
    // (a culling pass holds the list): the renderer is destroyed again.
    static CanvasBatchIntermediateRenderer* Create(AssetUserList* canvasList, UI::CanvasBuffers* geometry, uint32_t channelMask, const Matrix4x4f& worldMatrix,
                                                   int16_t sequenceNumber, const AABB& localBounds, int32_t materialInstanceID, int layer, int castShadows,
                                                   bool receiveShadows, Camera* camera, bool clipRect);

    // Appends a sub-draw, taking a reference on the sheet (may be null).
    void AddSubDraw(const DrawBuffersRange& range, ShaderPropertySheet* sheet);

    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context) override;
    void DestroyIntermediate() override;

    // Drops the sub-draw sheets and the geometry use.
    void ReleaseAssets() override;
    void OnAssetsNotified() override {}

    UI::CanvasBuffers* GetGeometry() const { return m_Geometry; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    int16_t GetSequenceNumber() const { return m_SequenceNumber; }
    bool HasClipRect() const { return m_ClipRect != 0; }
    const dynamic_array<CanvasBatchSubDraw>& GetSubDraws() const { return m_SubDraws; }
    bool IsLinkedToCanvas() const { return m_CanvasLink.IsLinked(); }

private:
    CanvasBatchIntermediateRenderer();
    ~CanvasBatchIntermediateRenderer() override;

    AssetUserLink m_CanvasLink;
    UI::CanvasBuffers* m_Geometry = nullptr;
    uint32_t m_ChannelMask = 0;
    int16_t m_SequenceNumber = 0;
    uint8_t m_ClipRect = 0;
    uint8_t m_FromPool = 0;  // the block came from the pool (else from the heap: no pool existed)
    dynamic_array<CanvasBatchSubDraw> m_SubDraws;
};

// The name of the clip-rect keyword a batch switches on its material while its node is made.
inline constexpr const char* kCanvasClipRectKeyword = "VELTO_UI_CLIP_RECT";

// The two block pools of intermediate renderers ("MeshIntermediateRenderer",
// "CanvasBatchIntermediateRenderer"), made at runtime initialisation; null outside it.
MemoryPool* GetMeshIntermediateRendererPool();
MemoryPool* GetCanvasBatchIntermediateRendererPool();
// Batch renderers taken from the pool and not returned yet.
int GetLiveCanvasBatchRendererCount();

// ---- Per-camera lists --------------------------------------------------------------------------

// The process-wide map from camera instance id to that camera's list.
class PerCameraIntermediateRenderers;

// The map; null before runtime initialisation and after cleanup.
PerCameraIntermediateRenderers* GetPerCameraIntermediateRenderers();
// The camera's list, created empty when absent.
IntermediateRendererList& GetOrCreateCameraIntermediateRenderers(PerCameraIntermediateRenderers& map, int32_t cameraInstanceID);
// The camera's list, or null (creates nothing).
IntermediateRendererList* FindCameraIntermediateRenderers(PerCameraIntermediateRenderers& map, int32_t cameraInstanceID);
// Resizes the camera's list when it has one (the removed renderers are destroyed).
void ClearCameraIntermediateRenderers(PerCameraIntermediateRenderers& map, int32_t cameraInstanceID, int newSize);
// Every list to 0.
void ClearAllCameraIntermediateRenderers(PerCameraIntermediateRenderers& map);
// Empties and frees the camera's list and forgets the camera.
void RemoveCameraIntermediateRenderers(PerCameraIntermediateRenderers& map, int32_t cameraInstanceID);
int GetCameraIntermediateListCount(const PerCameraIntermediateRenderers& map);
