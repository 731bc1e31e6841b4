#pragma once
// What a sprite needs to be drawn: the texture (and optional alpha texture) it samples, where its image
// lies in that texture, how texture coordinates follow from vertex positions, the packing settings
// word and the sprite's mesh. The mesh lives in a counted SharedMeshData block that render nodes hold
// while a frame is drawn (every writer makes the block private first); its GPU copy lives in a counted
// MeshBuffers set, uploaded lazily as "Sprite-Mesh-VB" and "Sprite-Mesh-IB".
#include <cstdint>

#include "Runtime/2D/SpriteOutline.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Transform/Rectf.h"
#include "Runtime/Utilities/dynamic_array.h"

class Texture2D;

// Bits of SpriteRenderData::settingsRaw. Bits 9-31 carry no meaning and are kept as read.
enum SpriteRenderDataSettings : uint32_t
{
    kSpritePackedBit = 1u << 0,           // packed into an atlas
    kSpritePackingRectangleBit = 1u << 1, // packing mode: 0 tight, 1 rectangle
    kSpritePackingRotationShift = 2,      // bits 2-5: packing rotation 0..15 (0 none, 1 mirror x, 2 mirror y, 3 both)
    kSpritePackingRotationMask = 0xFu << 2,
    kSpriteMeshTypeTightBit = 1u << 6,    // mesh type: 0 full-rectangle quad, 1 tight mesh
    kSpriteSkipUVUpdateBit = 1u << 7,     // texture-coordinate regeneration skipped unless forced
    kSpriteDrawWithoutTextureBit = 1u << 8, // prepared for drawing even without a loaded texture
};

// The mesh types Sprite::Initialize takes.
enum SpriteMeshType : uint32_t
{
    kSpriteMeshTypeFullRect = 0,
    kSpriteMeshTypeTight = 1,
};

// A vertex of the layout stored before sub-meshes existed (read only).
struct SpriteVertex
{
    Vector3f pos{0, 0, 0};
    Vector2f uv{0, 0};

    static const char* GetTypeString() { return "SpriteVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// An atlas's entry for one sprite: the leading fields of SpriteRenderData (same meanings), which a
// sprite bound to the atlas takes over.
struct SpriteAtlasEntry
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset{0, 0};
    Vector2f atlasRectOffset{-1, -1};
    Vector4f uvTransform{1, 0, 1, 0};
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;
};

class SpriteRenderData
{
public:
    // A new SharedMeshData block and an empty MeshBuffers set, each counted once, under "Sprites".
    SpriteRenderData();
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    // Deletes the GPU buffers of the set, drops the mesh block and the set (the destructor and the
    // sprite's clean-up run it; a second run does nothing).
    void Destroy();

    // ---- Mesh block ----
    // Copy on write: a block others hold is replaced by a private copy.
    void UnshareMeshData();
    // UnshareMeshData, then one reference for the caller (released with SharedMeshData::Release).
    SharedMeshData* AcquireUniqueMeshData();
    // One reference on the current block for a reader; nothing is copied.
    SharedMeshData* GetMeshData() const;
    // The current block without a reference (main thread).
    const SharedMeshData& GetSharedMeshData() const { return *m_MeshData; }
    // One reference on the current buffers set for a render node.
    MeshBuffers* AcquireMeshBuffers() const;
    MeshBuffers* GetMeshBuffers() const { return m_Buffers; }
    // Moves to a new empty buffers set when others hold the current one.
    void UnshareBuffers();
    // The mesh changed from outside: new buffers, both dirty flags set.
    void MarkMeshChanged();

    // ---- Generation ----
    // The full-rectangle quad: rect in texels, pivot offset from the rectangle's centre in texels.
    void BuildQuad(const Rectf& rect, const Vector2f& pivotOffset, float pixelsPerUnit);
    // The tight mesh traced from the texture's alpha (alpha tolerance 0, holes kept); falls back to
    // the quad when nothing came out. Returns the outline bounds in texels relative to rect's origin
    // (the quad's rectangle for the fallback) through boundsOut.
    void BuildTightMesh(Texture2D& texture, const Rectf& rect, const Vector2f& pivotOffset, uint32_t extrude, bool isPolygon,
                        float pixelsPerUnit, float detail, const SpriteOutlineList* customOutlines,
                        Rectf* boundsOut);
    // Regenerates the texture coordinates (see the sprite's GenerateSpriteUVs) when forced or dirty.
    void UpdateUVs(bool force, const Vector2f& pivot, const Rectf& rect);
    // Rebuilds the GPU buffers when upload-dirty is set (main thread).
    void UploadIfDirty();

    // Resizes the mesh to a position + first texture coordinate layout of the given vertex count
    // (other channels removed, values kept) and the index buffer to 16-bit indices.
    static void ResizeSpriteVertices(SharedMeshData& mesh, uint32_t vertexCount);
    static void ResizeSpriteIndices(SharedMeshData& mesh, uint32_t indexCount);

    // ---- State ----
    bool IsUVDirty() const { return m_UVDirty; }
    bool IsUploadDirty() const { return m_UploadDirty; }
    void SetDirty(bool uvDirty, bool uploadDirty) { m_UVDirty = uvDirty; m_UploadDirty = uploadDirty; }
    void SetBothDirty() { m_UVDirty = true; m_UploadDirty = true; }
    uint32_t GetPackingRotation() const { return (settingsRaw & kSpritePackingRotationMask) >> kSpritePackingRotationShift; }
    bool IsPacked() const { return (settingsRaw & kSpritePackedBit) != 0; }
    bool IsRectanglePacked() const { return (settingsRaw & kSpritePackingRectangleBit) != 0; }
    bool IsTight() const { return (settingsRaw & kSpriteMeshTypeTightBit) != 0; }

    // Takes the leading fields (texture, alpha texture, rectangles, offsets, UV transform, downscale
    // and settings) of another render data, e.g. an atlas entry; sets both dirty flags.
    void CopyLeadingFieldsFrom(const SpriteRenderData& other);
    void TakeAtlasEntry(const SpriteAtlasEntry& entry);
    // The leading fields as an atlas entry.
    SpriteAtlasEntry GetLeadingFields() const;

    // ---- Stored form (type version 2; versions 1 and below read the old layout) ----
    static const char* GetTypeString() { return "SpriteRenderData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Serialized fields, in memory order.
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset{0, 0};
    Vector2f atlasRectOffset{-1, -1};
    // x, z: pixels per unit; y, w: the texel position of the pivot. Texel of p: (p.x*x + y, p.y*z + w).
    Vector4f uvTransform{1, 0, 1, 0};
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;

private:
    template<class TransferFunction>
    void TransferOldLayout(TransferFunction& transfer);

    SharedMeshData* m_MeshData;
    MeshBuffers* m_Buffers;
    bool m_UVDirty = true;
    bool m_UploadDirty = true;
};

// Texture coordinates of a sprite mesh from its positions: uv = ((x*U.x + U.y)/W, (y*U.z + U.w)/H),
// then the packing rotation's mirroring inside the texture rectangle (0 none, 1 x, 2 y, 3 both) and
// the downscale factor. uvOut/positions are strided channels of count vertices. Rotations above 3
// leave the coordinates untouched.
void GenerateSpriteUVs(uint8_t* uvOut, uint32_t uvStride, const uint8_t* positions, uint32_t positionStride, uint32_t count,
                       int textureWidth, int textureHeight, const Vector2f& pivot, const Rectf& rect, const Vector4f& uvTransform,
                       const Rectf& textureRect, float downscale, const Vector2f& textureRectOffset, uint32_t rotation);
