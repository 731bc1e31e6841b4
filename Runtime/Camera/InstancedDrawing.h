#pragma once
// Instanced drawing of render nodes and of property-sheet draws: the per-instance values of a pass's
// instancing layout are packed into the instancing buffer memory on worker jobs, chunk by chunk, the
// device uploads each chunk once its job is done, and each run of instances with the same geometry
// goes out as one instanced draw whose first instance the shader reads from "velto_BaseInstanceID".
#include <cstdint>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;
class RenderNodeQueue;
class ShaderPropertySheet;
struct MeshDrawBuffers;
struct RenderNode;

// ---- Instance entries ----------------------------------------------------------------------------

// One instance of a node batch is S 8-byte slots: node index and sub-mesh index, then (by the
// layout's built-in mask) seven light-probe vectors, the probe occlusion vector and the two lightmap
// scale-offsets.
typedef uint64_t InstanceEntrySlot;
inline InstanceEntrySlot MakeInstanceEntryHead(uint32_t nodeIndex, uint32_t subMesh) { return uint64_t(nodeIndex) | (uint64_t(subMesh) << 32); }
inline uint32_t GetInstanceNodeIndex(const InstanceEntrySlot* entry) { return uint32_t(entry[0]); }
inline uint32_t GetInstanceSubMesh(const InstanceEntrySlot* entry) { return uint32_t(entry[0] >> 32); }

// What the node packer is told of a batch.
struct InstancedBatchDesc
{
    uint32_t excludedGroups = 0;
    const InstanceEntrySlot* entries = nullptr;  // the chunk's first entry
    int32_t stride = 1;                          // slots per entry
    int32_t shSlot = 0;                          // 0: none
    int32_t occlusionSlot = 0;
    int32_t lightmapSlot = 0;
    const RenderNodeQueue* nodes = nullptr;

    // S and the slot positions of a layout's built-in mask.
    void SetSlotsFor(uint32_t builtinMask);
};

// What the sheet packer is told of a property-sheet draw.
struct InstancedProbeData
{
    uint32_t excludedGroups = 0x84A;
    const ShaderPropertySheet* sheet = nullptr;
    const Matrix4x4f* objectToWorld = nullptr;  // the sheet's "velto_ObjectToWorldArray", or null
};

// The renderer data of a sprite renderer's node, as instancing reads it.
struct SpriteInstanceData
{
    float color[4];
    uint8_t flipX;
    uint8_t flipY;
};

// ---- Packing -------------------------------------------------------------------------------------

// Where a property's value comes from: 0 the custom sheet, 1 the material, 2 neither (zeros).
struct InstancedValueSource
{
    int where = 2;
    int offset = 0;
};
InstancedValueSource FindInstancedPropertyValue(int32_t name, int kind, const ShaderPropertySheet* custom, const ShaderPropertySheet* material);
// Whether the chunk's first node is a sprite renderer's; otherwise the warning is logged.
bool CheckSpriteRendererForInstancing(const InstanceEntrySlot* firstEntry, const RenderNodeQueue& nodes);

// Writes instances first .. first + count - 1 of the batch into the blocks (one per layout buffer;
// instance first is element 0).
void PackInstancedPropertiesFromNodes(const InstancedPropertyRecord* records, int recordCount, uint32_t groupMask, void* const* blocks, uint32_t first,
                                      uint32_t count, const ShaderPropertySheet* material, const InstancedBatchDesc& batch);
// Sheet arrays are indexed by the absolute instance number.
void PackInstancedPropertiesFromSheet(const InstancedPropertyRecord* records, int recordCount, uint32_t groupMask, void* const* blocks, uint32_t first,
                                      uint32_t count, const ShaderPropertySheet* material, const InstancedProbeData& probes);

// ---- Drawing -------------------------------------------------------------------------------------

// What a batched-draw callback's extra argument points to. The channel mask comes first, so that a
// callback reading the extra argument as the single draw's channel mask reads the same.
struct BatchedDrawContext
{
    uint32_t channels = 0;
    // The instancing layout of the applied pass, null when the batch is not instanced; then the
    // entries of the instances (node and sub-mesh, then the layout's per-instance built-ins).
    const InstancedPropertyLayout* instancing = nullptr;
    const InstanceEntrySlot* instanceEntries = nullptr;
    int instanceSlotCount = 0;
    // The queue the batch's nodes belong to.
    RenderNodeQueue* queue = nullptr;
};


// A renderer type's draw buffers of one node: bit 0 of the result set when the buffers and the
// sub-mesh's range were filled.
typedef int InstancedDrawBuffersCallback(const RenderNode& node, uint32_t channelMask, int subMesh, MeshDrawBuffers& buffers, DrawBuffersRange& range);

// Sizes the working ids (name | size << 32) and sizes for a chunk of n instances and allocates the
// chunk's memory blocks; in variable mode the device resizes the buffers.
void PrepareInstancedConstantBuffers(const InstancedPropertyLayout& layout, GfxDevice& device, void** blocks, uint64_t* workingIDs, int* sizes,
                                     uint32_t instances);

// entries: slotCount slots (instances x S).
void DrawInstancedBatch(const InstancedPropertyLayout& layout, RenderNodeQueue& nodes, const InstanceEntrySlot* entries, int slotCount, uint32_t channelMask,
                        InstancedDrawBuffersCallback* getDrawBuffers);
// One mesh drawn once per element of the sheet's "velto_ObjectToWorldArray".
void DrawInstancedFromPropertySheet(const InstancedPropertyLayout& layout, const ShaderPropertySheet& sheet, const MeshDrawBuffers& buffers,
                                    const DrawBuffersRange& range);
// The instancing buffers of a single draw with an instanced program in variable mode; false (and
// nothing done) outside it.
[[nodiscard]] bool FillDefaultInstanceConstantBuffers(const InstancedPropertyLayout& layout);
