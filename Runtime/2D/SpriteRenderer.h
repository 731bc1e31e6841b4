#pragma once
// The sprite renderer: draws one sprite in the XY plane of its transform, tinted by a colour,
// optionally mirrored, either with the sprite's own mesh or with a nine-slice or tiled mesh generated
// for the renderer's own size. It sits in its sprite's user list, so the sprite tells it when it
// changes or goes away; it keeps its own render data for the sliced and tiled mesh, whose generation
// job it waits for before reading or drawing it.
#include <cstdint>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteTiling.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxBuffer;
struct DeviceStencilState;

// What "OnSpriteTilingPropertyChange" carries (a pointer to it is the message's value).
struct SpriteTilingPropertyChange
{
    Vector4f border{0, 0, 0, 0};  // the sprite's border / pixels per unit
    Vector2f pivot{0, 0};
    Vector2f spriteSize{0, 0};    // in units
    Vector2f size{0, 0};          // the renderer's m_Size
    int32_t drawMode = 0;
    bool adaptive = false;
    float adaptiveModeThreshold = 0;
};

class SpriteRenderer : public Renderer, public SpriteUser
{
public:
    SpriteRenderer(MemLabelId label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    const TypeRecord* GetType() const override { return TYPEOF(SpriteRenderer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(SpriteRenderer); }

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void ResetWithContext() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The node of the render data drawn (the tiled data in the sliced and tiled modes when it holds a
    // mesh, else the sprite's); -1 without one, and with more than one material (warned).
    int FillRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context) override;

    // SpriteUser
    void ForgetSprite() override;
    void SpriteChanged() override;
    void ResolveSprite(bool refreshBounds) override;

    // The scripts' sprite setter and the animation binding: nothing when the id is unchanged; a
    // first sprite sets m_Size from its size in units.
    void SetSprite(int32_t spriteInstanceID);
    int32_t GetSpriteID() const { return m_Sprite.GetInstanceID(); }
    Sprite* GetCachedSprite() const { return m_CachedSprite; }
    // The colour is picked up by the next node fill; nothing else is told.
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetFlipX(bool flip);
    void SetFlipY(bool flip);
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    void SetMaskInteraction(int32_t interaction);
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    // Draw mode, size and tiling settings; each regenerates the render data.
    void SetDrawMode(int32_t mode);
    int32_t GetDrawMode() const { return m_DrawMode; }
    void SetSize(const Vector2f& size);
    const Vector2f& GetSize() const { return m_Size; }
    void SetTileMode(int32_t mode);
    int32_t GetTileMode() const { return m_SpriteTileMode; }
    void SetAdaptiveModeThreshold(float threshold);
    float GetAdaptiveModeThreshold() const { return m_AdaptiveModeThreshold; }
    bool GetWasSpriteAssigned() const { return m_WasSpriteAssigned; }

    // The mesh of the sliced and tiled modes (its generation job waited for).
    SpriteRenderData& GetTiledRenderData();
    // The render data the node draws, after waiting for the generation; null without a sprite.
    SpriteRenderData* GetRenderDataToDraw();

    // Deformed vertices supplied for this renderer (position and the sprite mesh's other channels in
    // the sprite's vertex layout, one stream): they replace the mesh's first stream when drawing, with
    // the given local box. Empty vertices remove them.
    void SetOwnVertices(const dynamic_array<uint8_t>& vertices, const AABB& localBox);
    GfxBuffer* GetOwnVertexBuffer() const { return m_OwnVertexBuffer; }

    // Readiness for drawing (the job preparation asks), and the main-thread preparation (UVs, the
    // generation's results, GPU upload); false when the renderer cannot be drawn.
    bool IsRenderDataReady();
    [[nodiscard]] bool PrepareRenderData();

    // Local bounds: the explicit box, none without a sprite, the sprite's own bounds mirrored by the
    // flips, or in the sliced and tiled modes the box of m_Size around the pivot.
    AABB ComputeLocalBounds() const;
    // The per-renderer shader properties: "_MainTex", "_MainTex_TexelSize", "_MaskInteractionEnabled".
    void UpdateShaderProperties();
    // The render data update: generation in the sliced and tiled modes, bounds, the tiling message.
    void UpdateRenderData(bool adaptTransform);

private:
    void WaitForTiling();
    void ReleaseTiledRenderData();
    void DeleteOwnVertexBuffer();
    void SendTilingMessage();

    Sprite* m_CachedSprite = nullptr;
    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color{1, 1, 1, 1};
    bool m_FlipX = false;
    bool m_FlipY = false;
    int32_t m_MaskInteraction = 0;
    GfxBuffer* m_OwnVertexBuffer = nullptr;
    JobFence m_OwnVertexFence;
    dynamic_array<uint8_t> m_OwnVertices;
    bool m_OwnVerticesUploaded = false;
    AABB m_ExplicitLocalBox;
    bool m_ExplicitLocalBoxInUse = false;
    JobFence m_TilingFence;
    SpriteRenderData* m_TiledRenderData = nullptr;
    Vector2f m_Size{1, 1};
    int32_t m_DrawMode = kSpriteDrawSimple;
    float m_AdaptiveModeThreshold = 0.5f;
    int32_t m_SpriteTileMode = kSpriteTileContinuous;
    int32_t m_PreviousDrawMode = kSpriteDrawSimple;
    bool m_WasSpriteAssigned = false;
};

// What animation clips animate on sprite renderers (custom binding kind 23): "m_Sprite" on
// object-reference curves only. Reading gives the sprite's instance id, writing goes through
// SetSprite; float values are 0.
class SpriteRendererAnimationBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    [[nodiscard]] bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve, GenericPropertyBindingRecord& out) const override;
    // The sprite type, index 0.
    const TypeRecord* BindValue(Object& target, const GenericPropertyBindingRecord& record, uint32_t& outIndex) const override;
    void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const override;
    int32_t GetPPtrValue(const BoundCurve& bound) const override;
};
enum { kSpriteRendererBindingKind = 23 };
// Registered with the animation module by the class's start-up when the module is present, and
// unregistered by its clean-up.
void RegisterSpriteRendererAnimationBinding();
void CleanupSpriteRendererAnimationBinding();

// The renderer type id of sprite renderers.
enum { kRendererTypeSprite = 3 };

// The class's factory and callbacks (renderer type 3's node preparation, transform updates, the
// tiling message, the stencil states' life with graphics); before the engine classes register.
void ProvideSpriteRendererClassImplementation();
// The stencil state of a mask interaction made when graphics started (null before or for 0).
const DeviceStencilState* GetSpriteMaskInteractionStencilState(int maskInteraction);

// Transforms a sprite mesh's vertices into dest for the dynamic vertex buffer: position through the
// matrix (first mirrored: flag 0x100 x, 0x200 y), then a normal (1: the input's through the normal
// matrix; 4: the matrix's Z axis, negated with 0x80), a tangent (2: the input's XYZ through the
// matrix, w copied; 0x20: the matrix's X axis with w -1 with 0x80, else 1), the colour (8), then
// extraBytes of pass-through words from the second stream. The output stride.
enum SpriteVertexFlags : uint32_t
{
    kSpriteVertexNormal = 1u << 0,
    kSpriteVertexTangent = 1u << 1,
    kSpriteVertexGenerateNormal = 1u << 2,
    kSpriteVertexColor = 1u << 3,
    kSpriteVertexGenerateTangent = 1u << 5,
    kSpriteVertexFlipFacing = 1u << 7,
    kSpriteVertexMirrorX = 1u << 8,
    kSpriteVertexMirrorY = 1u << 9,
};
uint32_t TransformSpriteVertices(const Matrix4x4f& matrix, uint32_t vertexCount, const uint8_t* positions, uint32_t positionStride,
                                 const uint8_t* normals, const uint8_t* tangents, uint32_t tangentNormalStride, const uint8_t* extra,
                                 uint32_t extraStride, uint32_t extraBytes, uint32_t flags, ColorRGBA32 color, uint8_t* dest);
// The same through the plain per-component loop (what the specialised loops must match).
uint32_t TransformSpriteVerticesGeneric(const Matrix4x4f& matrix, uint32_t vertexCount, const uint8_t* positions, uint32_t positionStride,
                                        const uint8_t* normals, const uint8_t* tangents, uint32_t tangentNormalStride, const uint8_t* extra,
                                        uint32_t extraStride, uint32_t extraBytes, uint32_t flags, ColorRGBA32 color, uint8_t* dest);
