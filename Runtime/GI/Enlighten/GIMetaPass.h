#pragma once
// The GI meta pass: a system's surface albedo (8-bit RGBA) and emission (half-float RGBA) rendered on
// the GPU through the "META" pass of each material of the system's objects, into an offscreen target
// laid out as the system's atlas; read back, dilated into uncovered texels (optionally only within
// one UV chart) and box-filtered down to the system's resolution. Main thread only.
#include <cstddef>
#include <cstdint>

class ImageReference;
class Light;
class Material;
class MeshRenderer;
class Object;
struct GIChartIndexMap;

// One object to draw: its instance id (a MeshRenderer), the scale-offset (scale x, y, offset x, y)
// of its GI texture coordinates in the system atlas, and the terrain patch's scale-offset
// ((1, 1, 0, 0) for anything but a terrain).
struct MetaPassEntry
{
    int32_t instanceID = 0;
    float atlasScaleOffset[4] = {1, 1, 0, 0};
    float terrainScaleOffset[4] = {1, 1, 0, 0};
};
static_assert(sizeof(MetaPassEntry) == 36, "nine 32-bit values");

// Bits of the flags word.
enum MetaPassFlags : uint32_t
{
    kMetaPassAlbedo = 1,
    kMetaPassRealtimeEmission = 2,
    kMetaPassBakedEmission = 4,
    // The vertex control selects its first component (the baked layout) instead of the second.
    kMetaPassVertexControlFirst = 8
};

// Pass kinds.
enum MetaPassKind : int
{
    kMetaPassKindAlbedo = 0,
    kMetaPassKindEmission = 1
};

// Renders the albedo of the entries into a renderWidth × renderHeight target and writes
// (renderWidth >> halvings) × (renderHeight >> halvings) × 4 bytes (R, G, B, A) to destination; with
// finish false the target's width × height × 4 bytes are copied undilated and unhalved. False
// without a usable graphics device (an error is posted), or when no target could be had; the
// destination is then untouched.
[[nodiscard]] bool RenderAlbedo(int renderWidth, int renderHeight, const MetaPassEntry* entries, size_t entryCount, uint8_t* destination,
                                int halvings, int dilationPasses, uint32_t flags, bool finish, const GIChartIndexMap* chartMap);
// The same for emission: 8 bytes a texel (four half floats). Checks no device of its own: its caller
// renders the albedo first and stops when that fails.
[[nodiscard]] bool RenderEmission(int renderWidth, int renderHeight, const MetaPassEntry* entries, size_t entryCount, uint8_t* destination,
                                  int halvings, int dilationPasses, uint32_t flags, bool finish, const GIChartIndexMap* chartMap);

// The GPU part of both: draws the entries into a temporary target of the image's size and reads it
// back into the image (format 5 for albedo, 17 for emission); with swapToRGBA the read-back A, R, G, B
// bytes become R, G, B, A. False when no temporary target is available or the read-back fails.
[[nodiscard]] bool RenderMetaPassImage(int passKind, const MetaPassEntry* entries, size_t entryCount, uint32_t flags, ImageReference& image,
                                       bool swapToRGBA);
// Issues the draws of the entries (their materials' meta passes, or the fallback's) on the device.
void DrawMetaPassEntries(uint32_t flags, const MetaPassEntry* entries, size_t entryCount, int passKind);

// The index of the last pass of the material's active subshader whose light mode is "META"; -1
// without material, shader or such a pass.
int32_t FindLastMetaPass(const Material* material);
// The material meta passes fall back to: the render pipeline's default material, else the built-in
// "Standard" material.
Material* GetDefaultMaterial();

// The already loaded object of the id when its runtime type is exactly that class (never loads).
MeshRenderer* FindLoadedMeshRenderer(int32_t instanceID);
// Terrains come only with the optional terrain module, which this player does not have: null.
Object* FindLoadedTerrain(int32_t instanceID);
Light* FindLoadedLight(int32_t instanceID);

// The material's m_LightmapFlags: bit 0 (realtime) or bit 1 (baked) set and bit 2 clear.
bool HasRealtimeEmission(const Material& material);
bool HasBakedEmission(const Material& material);

// Dilation and halving of a read-back image, written to destination ((width >> halvings) ×
// (height >> halvings) texels of 4 bytes, or of four half floats). The chart map, when given and of
// the image's size, keeps dilation within the texel's own chart.
void DilateAndDownsampleRGBA8(const ImageReference& image, int halvings, int dilationPasses, uint8_t* destination, const GIChartIndexMap* chartMap);
void DilateAndDownsampleRGBAHalf(const ImageReference& image, int halvings, int dilationPasses, uint8_t* destination,
                                 const GIChartIndexMap* chartMap);

// Every 32-bit texel's bytes A, R, G, B become R, G, B, A.
void SwapARGBToRGBA(ImageReference& image);
