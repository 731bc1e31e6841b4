/*
 * Keeps a sprite component drawable. The sprite, draw mode and size setters and AwakeAfterLoad end
 * in UpdateRenderData, which starts a mesh of the renderer's own for sliced or tiled drawing,
 * refreshes the local bounds and tells the scene and the game object. At node time FillRenderNode
 * uploads what is dirty and hands the node a mesh reference. Two fences guard shared state:
 * m_TilingFence the tiled mesh and m_OwnVertexFence the own vertices, so code waits on the
 * matching one before touching either. Further down are the vertex transform that writes
 * interleaved vertices and the animation binding of the sprite reference.
 */
#include "Runtime/2D/SpriteRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/2D/SpriteRenderNodes.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GenericPropertyBinding.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformMath.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    // Every renderer's tiled render data, so that graphics changes reach them.
    dynamic_array<SpriteRenderData*>& TiledRenderDataList()
    {
        // A function-local static is built on the first call, so the list exists whenever a
        // renderer first registers, whatever the order of global construction.
        static dynamic_array<SpriteRenderData*> s_List(kMemSprites);
        return s_List;
    }

    // Refuses a pointer that is already listed. UnregisterTiledRenderData erases one entry per
    // call, so a second entry would outlive the deleted data and dangle.
    void RegisterTiledRenderData(SpriteRenderData* data)
    {
        dynamic_array<SpriteRenderData*>& list = TiledRenderDataList();
        if (std::find(list.begin(), list.end(), data) != list.end())
        {
            ErrorString("Attempt to insert 9Slice RenderData twice");
            return;
        }
        list.push_back(data);
    }

    // Must run before the data is deleted. A pointer that is not in the list is ignored.
    void UnregisterTiledRenderData(SpriteRenderData* data)
    {
        dynamic_array<SpriteRenderData*>& list = TiledRenderDataList();
        auto found = std::find(list.begin(), list.end(), data);
        if (found != list.end())
            list.erase(found);
    }

    // The caller owns the result and gives it back in two steps: unregister, then delete with the
    // same memory label, as ReleaseTiledRenderData does.
    SpriteRenderData* NewTiledRenderData()
    {
        SpriteRenderData* data = VELTO_NEW(SpriteRenderData, kMemSprites);
        RegisterTiledRenderData(data);
        return data;
    }

    // The stencil states of the three mask interactions, made on the device that asks first and
    // made again when the device changed.
    struct MaskStencilStates
    {
        // Serves as the cache key: the states below belong to this device, and a different device
        // address makes GetSpriteMaskInteractionStencilState build all three again.
        GfxDevice* device = nullptr;
        const DeviceStencilState* states[3] = {nullptr, nullptr, nullptr};
    };
    MaskStencilStates s_MaskStates;

    // -1 means not registered yet.
    int32_t s_MainTexID = -1, s_MainTexTexelSizeID = -1, s_MaskInteractionEnabledID = -1;

    void RegisterPropertyNames()
    {
        // One id stands for all three, because they are set together. The function can therefore
        // be called from class initialization and again from each property update at little cost.
        if (s_MainTexID != -1)
            return;
        s_MainTexID = ShaderPropertyNameToID("_MainTex");
        s_MainTexTexelSizeID = ShaderPropertyNameToID("_MainTex_TexelSize");
        s_MaskInteractionEnabledID = ShaderPropertyNameToID("_MaskInteractionEnabled");
    }

    bool SpriteHasTexture(const Sprite& sprite) { return sprite.GetRenderData().texture.Resolve() != nullptr; }

    // ---- Transform updates -----------------------------------------------------------------------

    void ProcessChangedSpriteRenderers(void* userData, uint32_t, const TransformAccess* accesses, const uint64_t*, uint32_t count)
    {
        // Receives a run of changed transforms and passes each sprite renderer its new matrix,
        // transform type and frame number.
        RendererUpdateJobContext& context = *static_cast<RendererUpdateJobContext*>(userData);
        for (uint32_t i = 0; i < count; ++i)
        {
            Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
            GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            SpriteRenderer* renderer = go != nullptr ? go->QueryComponent<SpriteRenderer>() : nullptr;
            // An entry may have no transform, no game object or no sprite renderer; it is skipped
            // and the rest of the run goes on.
            if (renderer == nullptr)
                continue;
            const TransformAccess& access = accesses[i];
            // Sprites are drawn double-sided: the odd-negative-scale bit is left out.
            const uint32_t type = uint32_t(ComputeTransformType(access)) & ~uint32_t(kTransformTypeOddNegativeScale);
            renderer->ApplyTransformUpdate(CalculateLocalToWorldMatrix(access), type, context.frameNumber, const_cast<AABB*>(context.sceneBounds));
        }
    }

    void DestroyContext(RendererUpdateJobContext* context, MemLabelId label) { RendererUpdateManager::DestroyDefaultJobContext(context, label); }

    void InitializeSpriteRendererClass()
    {
        RegisterPropertyNames();
        RegisterSpriteRendererAnimationBinding();
        RegisterRendererTypeCallbacks(kRendererTypeSprite, &PrepareSpriteNodesMainThread, &PrepareSpriteNodesJob);
        // Transform updates are hooked up only when a change dispatch exists. The node callbacks
        // and the animation binding above do not depend on it.
        if (GetTransformChangeDispatchPtr() != nullptr)
            GetRendererUpdateManager().RegisterRendererType(kRendererTypeSprite, 0, &ProcessChangedSpriteRenderers,
                                                            &RendererUpdateManager::CreateDefaultJobContext,
                                                            &RendererUpdateManager::CreateDefaultJobContextForRenderer, &DestroyContext);
    }

    // Undoes the registrations of InitializeSpriteRendererClass that can outlive the class: the
    // binding is removed, the node callbacks become null, and the stencil cache forgets its device
    // so that the next request builds the states anew.
    void CleanupSpriteRendererClass()
    {
        CleanupSpriteRendererAnimationBinding();
        RegisterRendererTypeCallbacks(kRendererTypeSprite, nullptr, nullptr);
        s_MaskStates = MaskStencilStates();
    }
}

// Returns null for a value outside 0 to 2 or while no graphics device exists, so callers have to
// allow for null.
const DeviceStencilState* GetSpriteMaskInteractionStencilState(int maskInteraction)
{
    if (maskInteraction < 0 || maskInteraction > 2 || !IsGfxDeviceCreated())
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    // All three states are made at once, so a later request for another interaction on the same
    // device is a plain array read.
    if (s_MaskStates.device != &device)
    {
        s_MaskStates.device = &device;
        for (int i = 0; i < 3; ++i)
            s_MaskStates.states[i] = CreateMaskInteractionStencilState(device, i);
    }
    return s_MaskStates.states[maskInteraction];
}

// ---- Construction ------------------------------------------------------------------------------

SpriteRenderer::SpriteRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererTypeSprite, label, mode)
{
    // Neither casting nor receiving shadows by default.
    m_RendererData.flags &= ~(uint32_t(3) << kRendererCastShadowsShift);
    // Casting is a two-bit field, hence the mask of 3 above, while receiving is a single bit.
    m_RendererData.flags &= ~uint32_t(kRendererReceiveShadowsBit);
    // Made even though the renderer starts in simple mode. Other paths can drop it again, which is
    // why the rest of the class tests the pointer for null.
    m_TiledRenderData = NewTiledRenderData();
}

// Covers an object destroyed without CleanupBeforeDelete. After that call the tiled pointer and
// the buffer pointer are already null, so those two parts have nothing left to free.
SpriteRenderer::~SpriteRenderer()
{
    Sprite::RemoveUser(*this);
    if (m_TiledRenderData != nullptr)
    {
        // A running tiling job may still write into the mesh, so it has to finish before the data
        // is deleted.
        SyncFence(m_TilingFence);
        UnregisterTiledRenderData(m_TiledRenderData);
        VELTO_DELETE(m_TiledRenderData, kMemSprites);
        m_TiledRenderData = nullptr;
    }
    DeleteOwnVertexBuffer();
}

// Restores plain values only. Work that needs other objects, such as the default material and the
// sprite's size, is left to ResetWithContext.
void SpriteRenderer::Reset()
{
    Renderer::Reset();
    m_DrawMode = kSpriteDrawSimple;
    m_PreviousDrawMode = kSpriteDrawSimple;
    m_SpriteTileMode = kSpriteTileContinuous;
    m_AdaptiveModeThreshold = 0.5f;
    m_Size = Vector2f(1, 1);
    m_MaskInteraction = 0;
}

void SpriteRenderer::ResetWithContext()
{
    Renderer::ResetWithContext();
    SetMaterialCount(1);
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        SetMaterial(0, settings->GetSpritesDefaultMaterial(0));
    if (m_DrawMode != kSpriteDrawSimple)
    {
        m_DrawMode = kSpriteDrawSimple;
        UpdateRenderData(false);
    }
    // Goes back to the sprite's natural size. Without a sprite the size from Reset stays.
    if (Sprite* sprite = m_Sprite.Resolve())
        m_Size = sprite->GetSize();
}

void SpriteRenderer::CheckConsistency()
{
    // Keeps the material list at exactly one entry; FillRenderNode declines to draw a renderer
    // that has two or more.
    Renderer::CheckConsistency();
    SetMaterialCount(1);
}

// Jobs are waited for before what they use goes away: the own-vertex fence before the sprite link
// is cut, the tiling fence before the tiled data is deleted.
void SpriteRenderer::CleanupBeforeDelete()
{
    SyncFence(m_OwnVertexFence);
    Sprite::RemoveUser(*this);
    m_CachedSprite = nullptr;
    Renderer::CleanupBeforeDelete();
    WaitForTiling();
    ReleaseTiledRenderData();
    DeleteOwnVertexBuffer();
}

// Does not wait for the tiling job itself. Callers run WaitForTiling first, otherwise the job
// could write into freed memory.
void SpriteRenderer::ReleaseTiledRenderData()
{
    if (m_TiledRenderData == nullptr)
        return;
    UnregisterTiledRenderData(m_TiledRenderData);
    VELTO_DELETE(m_TiledRenderData, kMemSprites);
    m_TiledRenderData = nullptr;
}

// Waits for the job on the own vertices, then drops the buffer. Without a graphics device there is
// nothing to hand the buffer back to, so only the pointer and the uploaded flag are cleared.
// Calling it with no buffer is harmless.
void SpriteRenderer::DeleteOwnVertexBuffer()
{
    SyncFence(m_OwnVertexFence);
    if (m_OwnVertexBuffer != nullptr && IsGfxDeviceCreated())
        GetGfxDevice().DeleteBuffer(m_OwnVertexBuffer);
    m_OwnVertexBuffer = nullptr;
    m_OwnVerticesUploaded = false;
}

void SpriteRenderer::WaitForTiling() { SyncFence(m_TilingFence); }

// ---- Loading -----------------------------------------------------------------------------------

void SpriteRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeAfterLoad(mode);
    UpdateShaderProperties();
    ResolveSprite(true);
    bool drawModeChanged = false;
    if ((int(mode) & 7) == 0)
    {
        // A renderer that had no usable sprite before takes over the sprite's natural size.
        // UpdateRenderData then sets m_WasSpriteAssigned, so a later load keeps whatever size was
        // stored.
        if (!m_WasSpriteAssigned && m_CachedSprite != nullptr)
            m_Size = m_CachedSprite->GetSize();
        drawModeChanged = m_DrawMode != m_PreviousDrawMode;
    }
    // Taken over after the comparison above, so one change of mode rescales the transform once.
    m_PreviousDrawMode = m_DrawMode;
    WaitForTiling();
    UpdateRenderData(drawModeChanged);
}

template<class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    // The names and the order of these calls define the stored form, so moving or renaming one
    // changes how existing data is read. Align pads after the small flags so that the next wider
    // value starts on its boundary.
    Renderer::Transfer(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Align();
    transfer.Transfer(m_FlipX, "m_FlipX");
    transfer.Transfer(m_FlipY, "m_FlipY");
    transfer.Align();
    transfer.Transfer(m_DrawMode, "m_DrawMode");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_AdaptiveModeThreshold, "m_AdaptiveModeThreshold");
    transfer.Transfer(m_SpriteTileMode, "m_SpriteTileMode");
    transfer.Transfer(m_WasSpriteAssigned, "m_WasSpriteAssigned", kMetaFlagHidden);
    transfer.Align();
    transfer.Transfer(m_MaskInteraction, "m_MaskInteraction");
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(SpriteRenderer)

// ---- The sprite --------------------------------------------------------------------------------

void SpriteRenderer::SetSprite(int32_t spriteInstanceID)
{
    if (spriteInstanceID == m_Sprite.GetInstanceID())
        return;
    // Only a renderer without a usable sprite takes the new sprite's size. Swapping one sprite for
    // another keeps m_Size, so a sliced or tiled area does not jump. This has to be tested before
    // the id below is replaced.
    if (m_Sprite.GetInstanceID() == 0 || m_Sprite.Resolve() == nullptr)
    {
        if (Sprite* sprite = PPtr<Sprite>(spriteInstanceID).Resolve())
            m_Size = sprite->GetSize();
    }
    m_Sprite.SetInstanceID(spriteInstanceID);
    SpriteChanged();
}

// Brings m_CachedSprite in line with the stored reference and moves this renderer from the old
// sprite's user list to the new one's. Nothing happens when both already agree, so callers can run
// it freely.
void SpriteRenderer::ResolveSprite(bool refreshBounds)
{
    Sprite* sprite = m_Sprite.Resolve();
    if (sprite == m_CachedSprite)
        return;
    Sprite::RemoveUser(*this);
    // Set before the bounds are computed, because ComputeLocalBounds reads the cached sprite and
    // not the reference.
    m_CachedSprite = sprite;
    if (refreshBounds)
    {
        m_RendererData.localBounds = ComputeLocalBounds();
        NotifySceneNodeChanged();
    }
    if (sprite != nullptr && !userNode.IsInList())
        sprite->AddUser(*this);
}

// Drops the cached pointer without touching the stored reference, bounds or user list. The next
// ResolveSprite finds a difference if the reference still resolves, and links up again.
void SpriteRenderer::ForgetSprite()
{
    SyncFence(m_OwnVertexFence);
    m_CachedSprite = nullptr;
}

// The order matters: ResolveSprite must set the cached sprite before UpdateRenderData builds from
// it.
void SpriteRenderer::SpriteChanged()
{
    UpdateShaderProperties();
    ResolveSprite(true);
    UpdateRenderData(false);
}

void SpriteRenderer::SetFlipX(bool flip)
{
    // Only the bounds depend on the flip here. The mesh is not generated again, because mirroring
    // is applied when the node is drawn.
    m_FlipX = flip;
    m_RendererData.localBounds = ComputeLocalBounds();
    NotifySceneNodeChanged();
}

void SpriteRenderer::SetFlipY(bool flip)
{
    m_FlipY = flip;
    m_RendererData.localBounds = ComputeLocalBounds();
    NotifySceneNodeChanged();
}

void SpriteRenderer::SetMaskInteraction(int32_t interaction)
{
    // The interaction reaches the shader as an on/off float, so the property sheet has to be
    // rebuilt.
    m_MaskInteraction = interaction;
    UpdateShaderProperties();
}

void SpriteRenderer::SetDrawMode(int32_t mode)
{
    if (mode == m_DrawMode)
        return;
    m_DrawMode = mode;
    WaitForTiling();
    // Passing true rescales the transform so that the drawn size survives the switch. The previous
    // mode is then brought up to date, or the next load would see a change and rescale again.
    UpdateRenderData(true);
    m_PreviousDrawMode = m_DrawMode;
}

void SpriteRenderer::SetSize(const Vector2f& size)
{
    // The transform's scale is left alone, since a new size is meant to show. In simple mode no
    // mesh is generated; the value is stored and still goes out with the tiling message.
    m_Size = size;
    WaitForTiling();
    UpdateRenderData(false);
}

void SpriteRenderer::SetTileMode(int32_t mode)
{
    m_SpriteTileMode = mode;
    WaitForTiling();
    UpdateRenderData(false);
}

void SpriteRenderer::SetAdaptiveModeThreshold(float threshold)
{
    m_AdaptiveModeThreshold = threshold;
    WaitForTiling();
    UpdateRenderData(false);
}

// ---- Shader properties -------------------------------------------------------------------------

void SpriteRenderer::UpdateShaderProperties()
{
    Sprite* sprite = m_Sprite.Resolve();
    // Without a sprite the sheet keeps its earlier contents.
    if (sprite == nullptr)
        return;
    RegisterPropertyNames();
    ShaderPropertySheet* sheet = GetOrCreateCustomProperties();
    if (sheet == nullptr)
        return;
    // The sheet is emptied and refilled as a whole, then hashed last so that the hash covers the
    // final values.
    sheet->Clear(true);
    sheet->Reserve(3);
    const int32_t textureID = sprite->GetRenderData().texture.GetInstanceID();
    Texture2D* texture = sprite->GetRenderData().texture.Resolve();
    sheet->SetTexture(ShaderTexturePropertyNames(s_MainTexID), texture != nullptr ? ResolveMaterialTexture(textureID) : nullptr);
    // Holds texel width, texel height, width and height, in that order, and stays zero when the
    // sprite has no texture.
    Vector4f texelSize(0, 0, 0, 0);
    if (texture != nullptr)
    {
        float x = 0, y = 0;
        texture->GetTexelSize(x, y);
        texelSize = Vector4f(x, y, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    }
    sheet->SetVector(s_MainTexTexelSizeID, texelSize, 0);
    sheet->SetFloat(s_MaskInteractionEnabledID, 0, m_MaskInteraction != 0 ? 1.0f : 0.0f);
    sheet->ComputeHash();
}

// ---- Render data -------------------------------------------------------------------------------

AABB SpriteRenderer::ComputeLocalBounds() const
{
    // An explicit box, set along with own vertices, wins over sprite, draw mode and flips.
    if (m_ExplicitLocalBoxInUse)
        return m_ExplicitLocalBox;
    if (m_CachedSprite == nullptr)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (m_DrawMode == kSpriteDrawSimple)
        return m_CachedSprite->GetBounds(Vector2f(0, 0), m_FlipX, m_FlipY);
    const Vector2f& pivot = m_CachedSprite->GetPivot();
    // The pivot is a fraction of the size and lies at the local origin. With pivot (0.25, 0.5) and
    // size (4, 2), x runs from -1 to 3 and y from -1 to 1.
    float x0 = -pivot.x * m_Size.x, x1 = (1.0f - pivot.x) * m_Size.x;
    float y0 = -pivot.y * m_Size.y, y1 = (1.0f - pivot.y) * m_Size.y;
    if (m_FlipX)
    {
        // Mirroring about the pivot negates both ends and swaps them: -1 to 3 becomes -3 to 1.
        const float a = x0;
        x0 = -x1;
        x1 = -a;
    }
    if (m_FlipY)
    {
        const float a = y0;
        y0 = -y1;
        y1 = -a;
    }
    // A negative size turns the ends around, so they are sorted first; otherwise the extent would
    // be negative. With pivot 0.25 and width -4 the ends are 1 and -3, giving centre -1 and extent
    // 2.
    const float minX = std::min(x0, x1), maxX = std::max(x0, x1), minY = std::min(y0, y1), maxY = std::max(y0, y1);
    return AABB(Vector3f((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, 0.0f), Vector3f((maxX - minX) * 0.5f, (maxY - minY) * 0.5f, 0.1f));
}

// Rebuilds what follows from sprite, mode and size. With adaptTransform the local scale is
// adjusted so that the object looks as large as before.
void SpriteRenderer::UpdateRenderData(bool adaptTransform)
{
    Sprite* sprite = m_CachedSprite;
    if (sprite != nullptr && SpriteHasTexture(*sprite))
    {
        m_WasSpriteAssigned = true;
        // Copied before the bounds are overwritten below, as the rescaling needs the old extent.
        const AABB oldBox = m_RendererData.localBounds;
        if (m_DrawMode != kSpriteDrawSimple)
        {
            if (m_TiledRenderData == nullptr)
                m_TiledRenderData = NewTiledRenderData();
            // An earlier job may still be filling this mesh, so it has to end before the mesh is
            // acquired and generated again.
            WaitForTiling();
            SpriteRenderData& tiled = *m_TiledRenderData;
            tiled.texture = sprite->GetRenderData().texture;
            tiled.alphaTexture = sprite->GetRenderData().alphaTexture;
            SharedMeshData* mesh = tiled.AcquireUniqueMeshData();
            (void)GenerateSlicedOrTiled(m_TilingFence, mesh, m_Size, m_DrawMode, m_SpriteTileMode == kSpriteTileAdaptive, *sprite,
                                        m_AdaptiveModeThreshold);
            tiled.MarkMeshChanged();
            // The generation wrote the texture coordinates: only the upload is left.
            tiled.SetDirty(false, true);
        }
        m_RendererData.localBounds = ComputeLocalBounds();
        if (adaptTransform && IsBoundsValid(oldBox))
        {
            // The drawn size stays across the draw-mode change.
            if (GameObject* go = GetGameObjectPtr())
                if (Transform* transform = go->QueryComponent<Transform>())
                {
                    Vector3f scale = transform->GetLocalScale();
                    const Vector3f& before = oldBox.m_Extent;
                    const Vector3f& after = m_RendererData.localBounds.m_Extent;
                    // Example: extent 2 before and 0.5 after multiplies the scale by 4, so the
                    // drawn width stays the same. An axis with no extent now keeps its scale,
                    // which avoids a division by zero.
                    if (after.x != 0)
                        scale.x *= before.x / after.x;
                    if (after.y != 0)
                        scale.y *= before.y / after.y;
                    transform->SetLocalScale(scale);
                }
        }
        NotifySceneNodeChanged();
        SendTilingMessage();
        return;
    }
    m_WasSpriteAssigned = false;
    if (m_TiledRenderData != nullptr)
    {
        WaitForTiling();
        // No textured sprite: tiled data that holds vertices is swapped for an empty set, so the
        // old mesh is not kept. Data that is already empty stays as it is.
        if (m_TiledRenderData->GetSharedMeshData().m_VertexData.GetVertexCount() != 0)
        {
            ReleaseTiledRenderData();
            m_TiledRenderData = NewTiledRenderData();
        }
    }
    m_RendererData.localBounds = ComputeLocalBounds();
    NotifySceneNodeChanged();
    // Left out only for a sliced or tiled renderer that has no sprite.
    if (m_DrawMode == kSpriteDrawSimple || m_CachedSprite != nullptr)
        SendTilingMessage();
}

void SpriteRenderer::SendTilingMessage()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    // With no sprite the message goes out with the structure's initial values.
    SpriteTilingPropertyChange change;
    if (Sprite* sprite = m_CachedSprite)
    {
        const float k = sprite->GetPixelsToUnits();
        const Vector4f& border = sprite->GetBorder();
        // The border is stored in pixels and sent in units: 16 pixels at 32 pixels per unit become
        // 0.5, comparable with size and spriteSize.
        change.border = Vector4f(border.x / k, border.y / k, border.z / k, border.w / k);
        change.pivot = sprite->GetPivot();
        change.spriteSize = sprite->GetSize();
        change.size = m_Size;
        change.drawMode = m_DrawMode;
        change.adaptive = m_SpriteTileMode == kSpriteTileAdaptive;
        change.adaptiveModeThreshold = m_AdaptiveModeThreshold;
    }
    MessageData data;
    // Passes the address of a local, so a receiver must copy what it wants to keep beyond the
    // call.
    data.SetData(&change, nullptr);
    go->SendEngineMessage(kOnSpriteTilingPropertyChangeMessage, data);
}

// Waits first, so the caller gets data that no tiling job is still writing, and creates an empty
// set if none is left.
SpriteRenderData& SpriteRenderer::GetTiledRenderData()
{
    WaitForTiling();
    if (m_TiledRenderData == nullptr)
        m_TiledRenderData = NewTiledRenderData();
    return *m_TiledRenderData;
}

SpriteRenderData* SpriteRenderer::GetRenderDataToDraw()
{
    if (m_CachedSprite == nullptr)
        return nullptr;
    if (m_DrawMode != kSpriteDrawSimple && m_TiledRenderData != nullptr)
    {
        WaitForTiling();
        const SharedMeshData& mesh = m_TiledRenderData->GetSharedMeshData();
        // A generated mesh counts only with one sub-mesh and some indices. Otherwise the sprite's
        // own mesh is drawn instead. PrepareRenderData makes the same test, and the two must stay
        // in step so that the data uploaded is the data drawn.
        if (mesh.m_SubMeshes.size() == 1 && mesh.m_IndexBuffer.size() >= 2)
            return m_TiledRenderData;
    }
    return &m_CachedSprite->GetRenderData();
}

void SpriteRenderer::SetOwnVertices(const dynamic_array<uint8_t>& vertices, const AABB& localBox)
{
    // Comes first because it waits for the job on the old vertices, which the next line
    // overwrites. It also clears the uploaded flag, so PrepareRenderData sends the new set.
    DeleteOwnVertexBuffer();
    m_OwnVertices.assign(vertices.begin(), vertices.end());
    // An empty array switches back to the sprite's own vertices and bounds.
    m_ExplicitLocalBoxInUse = !vertices.empty();
    m_ExplicitLocalBox = localBox;
    if (!vertices.empty() && IsGfxDeviceCreated())
    {
        GfxBufferDesc desc;
        desc.size = uint32_t(vertices.size());
        desc.target = kGfxBufferTargetVertex;
        desc.usage = 1;  // dynamic: refilled by each new set of vertices
        m_OwnVertexBuffer = GetGfxDevice().CreateBuffer(desc, nullptr, 0);
    }
    m_RendererData.localBounds = ComputeLocalBounds();
    NotifySceneNodeChanged();
}

bool SpriteRenderer::IsRenderDataReady()
{
    // Own vertices decide alone; sprite and tiled mesh are not looked at.
    if (m_OwnVertexBuffer != nullptr)
        return m_OwnVerticesUploaded;
    if (m_CachedSprite == nullptr)
        return false;
    if (m_DrawMode == kSpriteDrawSimple)
        return m_CachedSprite->IsRenderDataReady();
    if (m_TiledRenderData == nullptr)
        return false;
    // The fence is polled here and not waited for, unlike in PrepareRenderData.
    return m_TiledRenderData->GetMeshBuffers() != nullptr && !m_TiledRenderData->IsUVDirty() && !m_TiledRenderData->IsUploadDirty() &&
           IsFenceDone(m_TilingFence);
}

// Uploads whatever the coming draw needs and may block on the fences. False means there is nothing
// to draw.
bool SpriteRenderer::PrepareRenderData()
{
    if (m_CachedSprite == nullptr)
        return false;
    if (m_OwnVertexBuffer != nullptr && !m_OwnVerticesUploaded)
    {
        // The vertices may still be being written by a job, so the upload waits for it. The flag
        // then keeps the buffer from being filled again until SetOwnVertices replaces the set.
        SyncFence(m_OwnVertexFence);
        GetGfxDevice().UpdateBuffer(m_OwnVertexBuffer, m_OwnVertices.data(), 0);
        m_OwnVerticesUploaded = true;
    }
    if (m_DrawMode != kSpriteDrawSimple && m_TiledRenderData != nullptr)
    {
        WaitForTiling();
        const SharedMeshData& mesh = m_TiledRenderData->GetSharedMeshData();
        if (mesh.m_SubMeshes.size() == 1 && mesh.m_IndexBuffer.size() >= 2)
        {
            m_TiledRenderData->UploadIfDirty();
            return true;
        }
    }
    return m_CachedSprite->PrepareRenderData(true);
}

// ---- Nodes -------------------------------------------------------------------------------------

int SpriteRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context)
{
    // Adds this renderer's node to the queue and returns its index, or -1 when it is not drawn.
    if (GetMaterialCount() >= 2)
    {
        GameObject* go = GetGameObjectPtr();
        WarningStringObject(Format("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the SpriteRenderer's "
                                   "material list.",
                                   go != nullptr ? go->GetName() : "")
                                .c_str(),
                            GetInstanceID());
        return -1;
    }
    // Has to precede GetRenderDataToDraw, so that the data picked there is already uploaded.
    if (!PrepareRenderData())
        return -1;
    SpriteRenderData* data = GetRenderDataToDraw();
    if (data == nullptr)
        return -1;
    // Comes with a reference. Each failure below releases it; on success the node data holds it
    // until the node is released.
    SharedMeshData* mesh = data->GetMeshData();
    if (mesh->m_SubMeshes.size() != 1 || mesh->m_VertexData.GetVertexCount() == 0 || mesh->m_IndexBuffer.size() < 2)
    {
        mesh->Release();
        return -1;
    }
    const int index = Renderer::FillRenderNode(queue, context);
    if (index == -1 || !FillSpriteNode(queue.GetNode(index), *context.pages, *this, *data, mesh))
    {
        mesh->Release();
        return -1;
    }
    return index;
}

// ---- Vertex transform --------------------------------------------------------------------------

namespace
{
    // Copies by memcpy because the output need not be aligned for floats, and moves the caller's
    // pointer past what was written.
    inline void StoreFloats(uint8_t*& out, const float* values, int count)
    {
        std::memcpy(out, values, sizeof(float) * size_t(count));
        out += sizeof(float) * size_t(count);
    }

    // The normal matrix's rows: the inverse transpose of the upper 3x3 (the matrix's own 3x3 when it
    // cannot be inverted).
    void NormalMatrix(const Matrix4x4f& matrix, float out[9])
    {
        // The matrix is stored by columns, so a, b, c are the first row. Results are not
        // normalized: a uniform scale of 2 has determinant 8 and cofactors of 4, giving 0.5 on the
        // diagonal.
        const float* m = matrix.m_Data;
        const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
        const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
        if (std::fabs(det) < 1e-20f)
        {
            const float rows[9] = {a, b, c, d, e, f, g, h, i};
            std::memcpy(out, rows, sizeof rows);
            return;
        }
        const float s = 1.0f / det;
        // Inverse transpose = cofactor matrix / det.
        const float rows[9] = {(e * i - f * h) * s, -(d * i - f * g) * s, (d * h - e * g) * s, -(b * i - c * h) * s, (a * i - c * g) * s,
                               -(a * h - b * g) * s, (b * f - c * e) * s, -(a * f - c * d) * s, (a * e - b * d) * s};
        std::memcpy(out, rows, sizeof rows);
    }
}

// Writes vertices one after another as position, normal, tangent, colour, extra bytes, leaving out
// what the flags do not ask for. All of them together with 8 extra bytes take 12 + 12 + 16 + 4 + 8
// = 52 bytes. The destination must have room for that many bytes per vertex.
uint32_t TransformSpriteVerticesGeneric(const Matrix4x4f& matrix, uint32_t vertexCount, const uint8_t* positions, uint32_t positionStride,
                                        const uint8_t* normals, const uint8_t* tangents, uint32_t tangentNormalStride, const uint8_t* extra,
                                        uint32_t extraStride, uint32_t extraBytes, uint32_t flags, ColorRGBA32 color, uint8_t* dest)
{
    // Mirroring negates the matrix's x or y column, which equals negating that local coordinate
    // first: under an identity matrix x = 3 lands at -3. The copy is used for positions only;
    // normals and tangents take the matrix as passed.
    Matrix4x4f m = matrix;
    if ((flags & kSpriteVertexMirrorX) != 0)
        for (int r = 0; r < 4; ++r)
            m.m_Data[r] = -m.m_Data[r];
    if ((flags & kSpriteVertexMirrorY) != 0)
        for (int r = 0; r < 4; ++r)
            m.m_Data[4 + r] = -m.m_Data[4 + r];
    float normalRows[9];
    NormalMatrix(matrix, normalRows);
    const bool flip = (flags & kSpriteVertexFlipFacing) != 0;
    uint8_t* out = dest;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        float p[3];
        std::memcpy(p, positions + size_t(v) * positionStride, sizeof p);
        const Vector3f world = m.MultiplyPoint3(Vector3f(p[0], p[1], p[2]));
        const float position[3] = {world.x, world.y, world.z};
        StoreFloats(out, position, 3);
        // A supplied normal takes precedence over a generated one. With neither available nothing
        // is written, and the vertex is shorter by 12 bytes.
        if ((flags & kSpriteVertexNormal) != 0 && normals != nullptr)
        {
            float n[3];
            std::memcpy(n, normals + size_t(v) * tangentNormalStride, sizeof n);
            const float normal[3] = {normalRows[0] * n[0] + normalRows[1] * n[1] + normalRows[2] * n[2],
                                     normalRows[3] * n[0] + normalRows[4] * n[1] + normalRows[5] * n[2],
                                     normalRows[6] * n[0] + normalRows[7] * n[1] + normalRows[8] * n[2]};
            StoreFloats(out, normal, 3);
        }
        else if ((flags & kSpriteVertexGenerateNormal) != 0)
        {
            const float sign = flip ? -1.0f : 1.0f;
            // The third column of the normal matrix is the image of the local normal (0, 0, 1),
            // negated when the facing is flipped.
            const float normal[3] = {normalRows[2] * sign, normalRows[5] * sign, normalRows[8] * sign};
            StoreFloats(out, normal, 3);
        }
        if ((flags & kSpriteVertexTangent) != 0 && tangents != nullptr)
        {
            float t[4];
            std::memcpy(t, tangents + size_t(v) * tangentNormalStride, sizeof t);
            const Vector3f axis = matrix.MultiplyVector3(Vector3f(t[0], t[1], t[2]));
            // The fourth component is a sign and not part of the direction, so it is passed
            // through untransformed.
            const float tangent[4] = {axis.x, axis.y, axis.z, t[3]};
            StoreFloats(out, tangent, 4);
        }
        else if ((flags & kSpriteVertexGenerateTangent) != 0)
        {
            const Vector3f axis = matrix.GetAxisX();
            const float tangent[4] = {axis.x, axis.y, axis.z, flip ? -1.0f : 1.0f};
            StoreFloats(out, tangent, 4);
        }
        if ((flags & kSpriteVertexColor) != 0)
        {
            std::memcpy(out, &color, 4);
            out += 4;
        }
        if (extraBytes != 0)
        {
            std::memcpy(out, extra + size_t(v) * extraStride, extraBytes);
            out += extraBytes;
        }
    }
    // Every vertex takes the same branches and so has the same size, which makes the division
    // exact. Zero vertices give 0.
    return vertexCount != 0 ? uint32_t((out - dest) / vertexCount) : 0;
}

uint32_t TransformSpriteVertices(const Matrix4x4f& matrix, uint32_t vertexCount, const uint8_t* positions, uint32_t positionStride,
                                 const uint8_t* normals, const uint8_t* tangents, uint32_t tangentNormalStride, const uint8_t* extra,
                                 uint32_t extraStride, uint32_t extraBytes, uint32_t flags, ColorRGBA32 color, uint8_t* dest)
{
    // The common sprite layout: position and one texture coordinate in, position, colour and the
    // texture coordinate out (24 bytes).
    const uint32_t kLayoutFlags = kSpriteVertexNormal | kSpriteVertexTangent | kSpriteVertexGenerateNormal | kSpriteVertexGenerateTangent |
                                  kSpriteVertexColor;
    // Mirroring and flipped facing do not rule this path out: mirroring is handled below, and
    // facing affects only generated normals and tangents, which are absent here.
    if ((flags & kLayoutFlags) == kSpriteVertexColor && extraBytes == 8)
    {
        float m[12];
        const float sx = (flags & kSpriteVertexMirrorX) != 0 ? -1.0f : 1.0f;
        const float sy = (flags & kSpriteVertexMirrorY) != 0 ? -1.0f : 1.0f;
        for (int r = 0; r < 3; ++r)
        {
            // Twelve floats hold the three upper rows column by column, with the signs already
            // applied, so the loop has no flags to test.
            m[r] = matrix.m_Data[r] * sx;
            m[3 + r] = matrix.m_Data[4 + r] * sy;
            m[6 + r] = matrix.m_Data[8 + r];
            m[9 + r] = matrix.m_Data[12 + r];
        }
        uint8_t* out = dest;
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            float p[3];
            std::memcpy(p, positions + size_t(v) * positionStride, sizeof p);
            // The same operation order as MultiplyPoint3 on the mirrored matrix.
            const float position[3] = {m[0] * p[0] + m[3] * p[1] + m[6] * p[2] + m[9], m[1] * p[0] + m[4] * p[1] + m[7] * p[2] + m[10],
                                       m[2] * p[0] + m[5] * p[1] + m[8] * p[2] + m[11]};
            std::memcpy(out, position, 12);
            std::memcpy(out + 12, &color, 4);
            std::memcpy(out + 16, extra + size_t(v) * extraStride, 8);
            out += 24;
        }
        return 24;
    }
    return TransformSpriteVerticesGeneric(matrix, vertexCount, positions, positionStride, normals, tangents, tangentNormalStride, extra, extraStride,
                                          extraBytes, flags, color, dest);
}

// ---- Animation binding -------------------------------------------------------------------------

namespace
{
    // Owned here. Non-null also means that the handler is registered.
    SpriteRendererAnimationBinding* s_AnimationBinding = nullptr;
}

// Accepts just the object-reference curve named "m_Sprite" and stores the name's hash, which
// BindValue compares again. Other attributes return false.
bool SpriteRendererAnimationBinding::GenerateBinding(const char* attribute, bool isObjectReferenceCurve, GenericPropertyBindingRecord& out) const
{
    if (!isObjectReferenceCurve || attribute == nullptr || std::strcmp(attribute, "m_Sprite") != 0)
        return false;
    out.attribute = GenericPropertyHash(attribute);
    return true;
}

const TypeRecord* SpriteRendererAnimationBinding::BindValue(Object&, const GenericPropertyBindingRecord& record, uint32_t& outIndex) const
{
    if (!record.isObjectReferenceCurve || record.attribute != GenericPropertyHash("m_Sprite"))
        return nullptr;
    outIndex = 0;
    return TYPEOF(Sprite);
}

// Goes through SetSprite, so a curve that repeats the same sprite costs only an id comparison,
// while a new one refreshes properties, bounds and mesh.
void SpriteRendererAnimationBinding::SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const
{
    if (bound.targetObject != nullptr)
        static_cast<SpriteRenderer*>(bound.targetObject)->SetSprite(instanceID);
}

int32_t SpriteRendererAnimationBinding::GetPPtrValue(const BoundCurve& bound) const
{
    return bound.targetObject != nullptr ? static_cast<SpriteRenderer*>(bound.targetObject)->GetSpriteID() : 0;
}

void RegisterSpriteRendererAnimationBinding()
{
    IAnimation* animation = GetIAnimation();
    // Does nothing without the animation module or when already registered, so repeated calls do
    // not create a second handler.
    if (animation == nullptr || s_AnimationBinding != nullptr)
        return;
    s_AnimationBinding = VELTO_NEW(SpriteRendererAnimationBinding, kMemSprites);
    animation->RegisterBindingHandler(TYPEOF(SpriteRenderer), kSpriteRendererBindingKind, s_AnimationBinding);
}

void CleanupSpriteRendererAnimationBinding()
{
    if (s_AnimationBinding == nullptr)
        return;
    // The handler is taken out of the animation module before it is deleted, so the module is not
    // left with a dangling pointer. If the module is already gone, only the deletion remains.
    if (IAnimation* animation = GetIAnimation())
        animation->UnregisterBinding(TYPEOF(SpriteRenderer), kSpriteRendererBindingKind);
    VELTO_DELETE(s_AnimationBinding, kMemSprites);
    s_AnimationBinding = nullptr;
}

void ProvideSpriteRendererClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::SpriteRenderer,
                                     ConcreteClassImplementation<SpriteRenderer>(&InitializeSpriteRendererClass, &CleanupSpriteRendererClass));
}
