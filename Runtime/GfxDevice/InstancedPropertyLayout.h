#pragma once
// GPU instancing: the engine-wide instancing capabilities, the table of the per-instance arrays the
// engine fills itself, and the layout of one pass's instancing constant buffers (which properties are
// per-instance arrays, where element k of each lives, how many instances one draw holds and which
// names the pass reads without instancing). Also the small helpers around them: the capability
// queries, the instancing keywords, the intermediate-renderer pools and the holder of the bone
// matrices that compute skinning reads.
#include <cstdint>
#include <utility>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxBuffer;
class MemoryPool;
class ShaderPropertySheet;
struct ShaderKeywordSet;
struct GfxSkinBonePoses;

// ---- Capabilities ------------------------------------------------------------------------------

enum InstancingCapsBits : uint32_t
{
    kInstancingSupported = 1u << 0,
    // The arrays of a shader are declared with a placeholder length and sized at run time.
    kInstancingVariableCount = 1u << 1,
    // In variable mode the sizing count is rounded up to a multiple of 32.
    kInstancingRoundedTo32 = 1u << 2,
    // In variable mode a buffer gets exactly the bytes a draw needs (else rounded up to 2048).
    kInstancingExactBufferSize = 1u << 3,
};

uint32_t GetInstancingCaps();
uint32_t GetMaxInstancingBufferSize();
// Derives both from the graphics capability record; runs once the record has been filled.
void InitInstancingCaps();
// For tests: the values InitInstancingCaps would leave.
void SetInstancingCapsForTests(uint32_t caps, uint32_t maxBufferSize);

bool IsInstancingSupported();
bool IsInstancingVariableCountRoundedTo32();
// Mode 1 "INSTANCING_ON", mode 2 "PROCEDURAL_INSTANCING_ON", any other neither.
enum { kKeywordInstancingOn = 26, kKeywordProceduralInstancingOn = 27 };
void SetInstancingKeywords(ShaderKeywordSet& keywords, int mode);

// ---- Built-in per-instance arrays --------------------------------------------------------------

enum BuiltinInstancedArrayIndex
{
    kInstancedLODFade = 0,
    kInstancedSpriteFlip = 1,
    kInstancedSpriteColor = 2,
    kInstancedSHAr = 3,
    kInstancedSHC = 9,
    kInstancedProbesOcclusion = 10,
    kInstancedLightmapST = 11,
    kInstancedDynamicLightmapST = 12,
    kInstancedObjectToWorld = 13,
    kInstancedWorldToObject = 14,
    kBuiltinInstancedArrayCount = 15,
    kNotBuiltinInstanced = 255,
};

struct BuiltinInstancedArray
{
    int32_t name;       // name id of the value ("velto_LODFade")
    int32_t arrayName;  // name id of the shader's array ("velto_LODFadeArray")
    uint8_t components;
    // Rows starting here that are written together when back to back in one buffer (0: none).
    uint8_t group;
    const char* nameText;
    const char* arrayNameText;
    const char* elementType;
};

// The table (filled on first use) and the id of "velto_BaseInstanceID".
const BuiltinInstancedArray* GetBuiltinInstancedArrays();
int32_t GetBaseInstanceIDName();

// ---- Layout ------------------------------------------------------------------------------------

enum InstancedDataType : uint8_t
{
    kInstancedFloat = 0,
    kInstancedHalf = 1,
    kInstancedInt = 2,
};

struct InstancedPropertyRecord
{
    int32_t name;
    uint8_t buffer;
    uint8_t builtin;       // row of the built-in table, 255 none
    uint8_t kindAndType;   // high nibble kind (0 scalar, 1 vector, 2 matrix), low nibble data type
    uint8_t components;
    uint16_t offset;
    uint16_t stride;

    int GetKind() const { return kindAndType >> 4; }
    int GetDataType() const { return kindAndType & 0xF; }
    int GetComponentBytes() const { return GetDataType() == kInstancedHalf ? 2 : 4; }
    // Bytes of one element.
    uint32_t GetElementBytes() const { return uint32_t(GetComponentBytes()) * components; }
};

// Name kind of a value a pass reads without instancing.
enum { kInstancedNameKindUninstanced = 3 };

class InstancedPropertyLayout
{
public:
    InstancedPropertyLayout();

    void Reset();
    // Null entries are skipped.
    void Build(const GpuProgramParameters* const* programs, int count);
    // The descriptions of the pass's six stage programs (null for an empty stage) go to Build.
    enum { kPassStageCount = 6 };
    void BuildFromPrograms(const GpuProgramStageRecord stages[kPassStageCount], int extra);

    bool HasInstancing() const { return instancesPerDraw != 0xFFFFFFFFu; }
    // The kind of a name the programs use, -1 when they do not.
    int FindNameKind(int32_t name) const;
    // Bytes a draw of n instances needs of buffer b (32-bit arithmetic).
    uint32_t GetBufferBytes(int buffer, uint32_t instances) const;

    bool variableCount;
    uint32_t instancesPerDraw;
    uint32_t builtinMask;
    const ShaderPropertySheet* materialSheet;
    dynamic_array<std::pair<int32_t, int32_t>> nameKinds;
    dynamic_array<uint64_t> buffers;  // name id | declared size << 32
    dynamic_array<uint32_t> bufferEnds;
    dynamic_array<InstancedPropertyRecord> records;
    uint32_t groupMask;

private:
    int FindOrAddBuffer(uint64_t id);
    InstancedPropertyRecord* InsertRecord(int32_t name, int buffer, int typeCode, int rows, int columns, int stride, int offset);
    void NoteRecord(const InstancedPropertyRecord& record);
    void FindContiguousGroups();
    void FindBufferEnds();
    void SortNameKinds();
};

// Whether a renderer's own property sheet can share an instanced draw of the layout.
bool IsSheetInstancingCompatible(const InstancedPropertyLayout& layout, const ShaderPropertySheet& sheet);

// ---- Intermediate-renderer pools ---------------------------------------------------------------

// Between start-up and shutdown: the pools of the intermediate renderers of instanced and of
// indirect mesh draws (blocks of 320 bytes, 16-aligned).
MemoryPool* GetInstancedMeshIntermediateRendererPool();
MemoryPool* GetIndirectMeshIntermediateRendererPool();

// ---- Bone matrices for compute skinning --------------------------------------------------------

// The compute buffer skinning reads the bone matrices from, sized for the current bone count.
struct BonePoseBufferHolder
{
    uint32_t boneCount = 0;
    GfxBuffer* buffer = nullptr;

    BonePoseBufferHolder() = default;
    BonePoseBufferHolder(const BonePoseBufferHolder&) = delete;
    BonePoseBufferHolder& operator=(const BonePoseBufferHolder&) = delete;
    ~BonePoseBufferHolder();
};

// Reuses the holder's buffer for an equal bone count, else remakes it at bones x 64 bytes, then
// hands the poses to the device.
void UpdateBonePoseBuffer(BonePoseBufferHolder& holder, GfxSkinBonePoses& poses);
