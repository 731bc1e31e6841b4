/*
 * Turns the constant buffers that a pass's shader programs declare into a description of its
 * per-instance arrays. InitInstancingCaps leaves the capability bits and buffer limit in two
 * globals that Reset and Build read, so they must be set before a layout is built. Build inserts
 * records sorted by buffer and offset, finds built-in groups and buffer ends, derives the instance
 * limit and then sorts the names that IsSheetInstancingCompatible looks up. The renderer pools and
 * the bone matrix buffer are separate helpers with their own lifetimes.
 */
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"

#include <algorithm>
#include <mutex>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // A layout copies what it needs from these two values when it is built, so a later change does
    // not reach existing layouts.
    uint32_t s_InstancingCaps = 0;
    uint32_t s_MaxInstancingBufferSize = 0;

    struct BuiltinTable
    {
        BuiltinInstancedArray rows[kBuiltinInstancedArrayCount];
        int32_t baseInstanceID = -1;
    };

    BuiltinTable& GetBuiltinTable()
    {
        static BuiltinTable s_Table = [] {
            BuiltinTable table;
            // A row's position is its identity: it must match BuiltinInstancedArrayIndex, it is
            // the bit number in builtinMask and groupMask, and group members must sit in
            // successive rows. Group 3 on velto_SHAr (row 3), for example, covers rows 3, 4 and 5.
            static const struct
            {
                const char* name;
                const char* arrayName;
                uint8_t components;
                uint8_t group;
                const char* type;
            } kRows[kBuiltinInstancedArrayCount] = {
                {"velto_LODFade", "velto_LODFadeArray", 1, 0, "float"},
                {"velto_SpriteFlipArray", "velto_SpriteFlipArray", 2, 2, "float2"},
                {"velto_SpriteRendererColorArray", "velto_SpriteRendererColorArray", 4, 0, "float4"},
                {"velto_SHAr", "velto_SHArArray", 4, 3, "float4"},
                {"velto_SHAg", "velto_SHAgArray", 4, 0, "float4"},
                {"velto_SHAb", "velto_SHAbArray", 4, 0, "float4"},
                {"velto_SHBr", "velto_SHBrArray", 4, 4, "float4"},
                {"velto_SHBg", "velto_SHBgArray", 4, 0, "float4"},
                {"velto_SHBb", "velto_SHBbArray", 4, 0, "float4"},
                {"velto_SHC", "velto_SHCArray", 4, 0, "float4"},
                {"velto_ProbesOcclusion", "velto_ProbesOcclusionArray", 4, 0, "float4"},
                {"velto_LightmapST", "velto_LightmapSTArray", 4, 2, "float4"},
                {"velto_DynamicLightmapST", "velto_DynamicLightmapSTArray", 4, 0, "float4"},
                {"velto_ObjectToWorldArray", "velto_ObjectToWorldArray", 16, 2, "float4x4"},
                {"velto_WorldToObjectArray", "velto_WorldToObjectArray", 16, 0, "float4x4"},
            };
            for (int i = 0; i < kBuiltinInstancedArrayCount; ++i)
            {
                BuiltinInstancedArray& row = table.rows[i];
                row.name = ShaderPropertyNameToID(kRows[i].name);
                row.arrayName = ShaderPropertyNameToID(kRows[i].arrayName);
                row.components = kRows[i].components;
                row.group = kRows[i].group;
                row.nameText = kRows[i].name;
                row.arrayNameText = kRows[i].arrayName;
                row.elementType = kRows[i].type;
            }
            table.baseInstanceID = ShaderPropertyNameToID("velto_BaseInstanceID");
            return table;
        }();
        return s_Table;
    }

    // ---- Start-up and shutdown ----

    MemoryPool* s_InstancedRendererPool = nullptr;
    MemoryPool* s_IndirectRendererPool = nullptr;

    MemoryPool* CreateRendererPool(const char* name)
    {
        return VELTO_NEW(MemoryPool, kMemPoolAlloc, kMemPoolAlloc, name, 320, 20480, 16);
    }

    // Takes the pointer by reference so that the pool getters return null after shutdown rather
    // than a dangling pointer.
    void DestroyRendererPool(MemoryPool*& pool)
    {
        VELTO_DELETE(pool, kMemPoolAlloc);
        pool = nullptr;
    }

    void CreateIntermediateRendererPools(void*)
    {
        s_InstancedRendererPool = CreateRendererPool("InstancedMeshIntermediateRenderer");
        s_IndirectRendererPool = CreateRendererPool("IndirectMeshIntermediateRenderer");
    }

    void DestroyIntermediateRendererPools(void*)
    {
        DestroyRendererPool(s_InstancedRendererPool);
        DestroyRendererPool(s_IndirectRendererPool);
    }

    void RegisterInstancingCapsCallback(void*)
    {
        GetGlobalCallbacks().onGraphicsCapsEvaluated.Register(&InitInstancingCaps);
    }

    void UnregisterInstancingCapsCallback(void*) { GetGlobalCallbacks().onGraphicsCapsEvaluated.Unregister(&InitInstancingCaps); }

    RegisterRuntimeInitializeAndCleanup s_RendererPoolsRegistration(&CreateIntermediateRendererPools, &DestroyIntermediateRendererPools, -1);
    RegisterRuntimeInitializeAndCleanup s_InstancingCapsRegistration(&RegisterInstancingCapsCallback, &UnregisterInstancingCapsCallback, 0);

    // Data type of a parameter type code; -1 when such a parameter is not instanced.
    int InstancedTypeOfCode(int code)
    {
        switch (code)
        {
            case 0: return kInstancedFloat;
            case 1:
            case 5: return kInstancedInt;
            case 3: return kInstancedHalf;
            // InsertRecord leaves a parameter out when it gets -1.
            default: return -1;
        }
    }

    const char* NameOf(int32_t id)
    {
        FastPropertyName name;
        name.index = id;
        return name.GetName();
    }
}

// ---- Capabilities ------------------------------------------------------------------------------

uint32_t GetInstancingCaps() { return s_InstancingCaps; }
uint32_t GetMaxInstancingBufferSize() { return s_MaxInstancingBufferSize; }

void SetInstancingCapsForTests(uint32_t caps, uint32_t maxBufferSize)
{
    s_InstancingCaps = caps;
    s_MaxInstancingBufferSize = maxBufferSize;
}

void InitInstancingCaps()
{
    s_InstancingCaps = 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((caps.shaderCaps & kShaderCapsInstancing) == 0)
        return;
    s_InstancingCaps = kInstancingSupported;
    // Capped at 65536, so a device reporting 131072 still gives 65536. Records store offsets in 16
    // bits, which reach 65535, the last byte under this cap.
    s_MaxInstancingBufferSize = std::min<uint32_t>(uint32_t(caps.maxConstantBufferSize), 65536u);
    // A limit of 0 keeps basic support but rules out variable-length arrays, whose instance count
    // Build gets by dividing this limit.
    if (s_MaxInstancingBufferSize == 0)
        return;
    const int renderer = caps.renderer;
    switch (renderer)
    {
        case 2: case 11: case 13: case 14: case 16: case 17: case 18: case 21: case 23: break;
        default: return;
    }
    s_InstancingCaps |= kInstancingVariableCount;
    if (renderer == 11 || renderer == 17)
        s_InstancingCaps |= kInstancingRoundedTo32;
    if (renderer == 16 || renderer == 21)
        s_InstancingCaps |= kInstancingExactBufferSize;
}

bool IsInstancingSupported() { return (s_InstancingCaps & kInstancingSupported) != 0; }

bool IsInstancingVariableCountRoundedTo32()
{
    // Both bits are tested because SetInstancingCapsForTests can store the rounding bit alone, and
    // rounding applies to variable mode.
    const uint32_t both = kInstancingVariableCount | kInstancingRoundedTo32;
    return (s_InstancingCaps & both) == both;
}

void SetInstancingKeywords(ShaderKeywordSet& keywords, int mode)
{
    // Both are cleared first so that going from mode 1 to mode 2 cannot leave the two keywords on
    // together.
    keywords.Disable(kKeywordInstancingOn);
    keywords.Disable(kKeywordProceduralInstancingOn);
    if (mode == 1)
        keywords.Enable(kKeywordInstancingOn);
    else if (mode == 2)
        keywords.Enable(kKeywordProceduralInstancingOn);
}

const BuiltinInstancedArray* GetBuiltinInstancedArrays() { return GetBuiltinTable().rows; }
int32_t GetBaseInstanceIDName() { return GetBuiltinTable().baseInstanceID; }

MemoryPool* GetInstancedMeshIntermediateRendererPool() { return s_InstancedRendererPool; }
MemoryPool* GetIndirectMeshIntermediateRendererPool() { return s_IndirectRendererPool; }

// ---- Layout ------------------------------------------------------------------------------------

InstancedPropertyLayout::InstancedPropertyLayout()
    : variableCount(false), instancesPerDraw(0xFFFFFFFFu), builtinMask(0), materialSheet(nullptr), nameKinds(kMemTempAlloc), buffers(kMemTempAlloc),
      bufferEnds(kMemTempAlloc), records(kMemTempAlloc), groupMask(0)
{
}

// variableCount starts as the device allows, and Build can lower it but does not raise it. The
// instance limit starts at the maximum because Build applies min to it, and HasInstancing reads
// that same value as "none". Since Build calls this, a materialSheet has to be assigned after
// Build.
void InstancedPropertyLayout::Reset()
{
    variableCount = (s_InstancingCaps & kInstancingVariableCount) != 0;
    instancesPerDraw = 0xFFFFFFFFu;
    builtinMask = 0;
    materialSheet = nullptr;
    nameKinds.clear();
    buffers.clear_dealloc();
    bufferEnds.clear_dealloc();
    records.clear_dealloc();
    groupMask = 0;
}

// Binary search, valid once SortNameKinds has left the names ascending and unique. Built-in arrays
// are noted in builtinMask instead, so their names give -1 here unless a program also reads them
// without instancing.
int InstancedPropertyLayout::FindNameKind(int32_t name) const
{
    auto it = std::lower_bound(nameKinds.begin(), nameKinds.end(), name, [](const std::pair<int32_t, int32_t>& p, int32_t n) { return p.first < n; });
    return it != nameKinds.end() && it->first == name ? it->second : -1;
}

// Instances before the last take a full stride, and the last needs the bytes up to the end of the
// furthest-reaching record. With stride 80, a 16-byte end record at offset 64 and 10 instances,
// that is 9 * 80 + 64 + 16 = 800. The count must be at least 1, as the subtraction is unsigned.
uint32_t InstancedPropertyLayout::GetBufferBytes(int buffer, uint32_t instances) const
{
    const InstancedPropertyRecord& end = records[bufferEnds[buffer]];
    return (instances - 1) * end.stride + end.offset + end.GetElementBytes();
}

// Records store the returned index, so entries are appended and keep their place. Stages that
// declare a buffer with the same name and size share one entry.
int InstancedPropertyLayout::FindOrAddBuffer(uint64_t id)
{
    for (size_t i = 0; i < buffers.size(); ++i)
        if (buffers[i] == id)
            return int(i);
    buffers.push_back(id);
    return int(buffers.size() - 1);
}

// Inserts a property by buffer, then offset, the order FindContiguousGroups and FindBufferEnds
// depend on. Returns null when the slot is taken or the type cannot be instanced. The pointer
// refers into the records array, so use it before the next insertion.
InstancedPropertyRecord* InstancedPropertyLayout::InsertRecord(int32_t name, int buffer, int typeCode, int rows, int columns, int stride, int offset)
{
    size_t at = 0;
    // Stops at the first record that does not sort before the new one, so a record with the same
    // buffer and offset is found exactly at this index.
    while (at < records.size() && !(records[at].buffer > buffer || (records[at].buffer == buffer && records[at].offset >= offset)))
        ++at;

    InstancedPropertyRecord record;
    record.name = name;
    record.builtin = kNotBuiltinInstanced;
    const BuiltinInstancedArray* builtins = GetBuiltinInstancedArrays();
    for (int i = 0; i < kBuiltinInstancedArrayCount; ++i)
        if (builtins[i].arrayName == name)
        {
            // The shader declares the array name, but the record carries the value's name:
            // velto_LODFadeArray is stored as velto_LODFade, row 0.
            record.name = builtins[i].name;
            record.builtin = uint8_t(i);
            break;
        }
    // When several stages declare the same buffer, the first record at a slot stays and later ones
    // add neither a record nor a name.
    if (at < records.size() && records[at].buffer == buffer && records[at].offset == offset)
        return nullptr;
    const int type = InstancedTypeOfCode(typeCode);
    if (type < 0)
        return nullptr;
    record.buffer = uint8_t(buffer);
    // A float4 (1 row, 4 columns, type code 0) gives 16 | 0, so GetKind returns 1. A 4 x 4 float
    // matrix gives 32, which is kind 2.
    record.kindAndType = uint8_t((rows >= 2 ? 32 : (columns == 1 ? 0 : 16)) | type);
    record.components = uint8_t(rows * columns);
    record.offset = uint16_t(offset);
    // Plain arrays pass stride 0 and are taken as tightly packed, so a float4 gets 4 * 4 = 16.
    // Struct members pass the struct's stride, because the next instance's value lies one whole
    // struct further on. kindAndType and components must be set before this line.
    record.stride = uint16_t(stride != 0 ? stride : record.GetComponentBytes() * record.components);
    records.insert(records.begin() + at, record);
    return &records[at];
}

// A built-in becomes one bit, so row 13 sets 0x2000. Other names go into nameKinds, which stays
// unsorted until the end of Build.
void InstancedPropertyLayout::NoteRecord(const InstancedPropertyRecord& record)
{
    if (record.builtin != kNotBuiltinInstanced)
        builtinMask |= 1u << record.builtin;
    else
        nameKinds.push_back(std::make_pair(record.name, record.GetKind()));
}

// Finds runs of built-ins that lie back to back within one instance. Rows 3, 4 and 5 with 16-byte
// elements at offsets 0, 16 and 32 and a common stride of 48 set bit 3 of groupMask. A gap,
// another buffer, or a different stride or data type breaks the run.
void InstancedPropertyLayout::FindContiguousGroups()
{
    const BuiltinInstancedArray* builtins = GetBuiltinInstancedArrays();
    size_t i = 0;
    while (i < records.size())
    {
        const InstancedPropertyRecord& head = records[i];
        const int row = head.builtin;
        const size_t length = row != kNotBuiltinInstanced ? builtins[row].group : 0;
        bool grouped = false;
        if (length != 0 && i + length - 1 < records.size())
        {
            grouped = true;
            for (size_t j = 1; j < length && grouped; ++j)
            {
                const InstancedPropertyRecord& previous = records[i + j - 1];
                const InstancedPropertyRecord& next = records[i + j];
                grouped = next.builtin == row + int(j) && next.buffer == previous.buffer && next.stride == previous.stride &&
                          next.GetDataType() == previous.GetDataType() && next.offset == previous.offset + previous.GetElementBytes();
            }
        }
        if (grouped)
        {
            groupMask |= 1u << row;
            // A found group is skipped whole, while a failed match moves on by one record, so the
            // next record can still head a group.
            i += length;
        }
        else
            ++i;
    }
}

// Picks, per buffer, the record whose element ends last. The highest offset is not enough when
// elements overlap: 64 bytes at offset 0 end at 64, beyond 16 bytes at offset 32, which end at 48.
void InstancedPropertyLayout::FindBufferEnds()
{
    bufferEnds.resize_initialized(buffers.size(), 0);
    for (size_t i = 0; i < records.size(); ++i)
    {
        const InstancedPropertyRecord& record = records[i];
        if (i == 0 || record.buffer != records[i - 1].buffer)
        {
            bufferEnds[record.buffer] = uint32_t(i);
            continue;
        }
        const InstancedPropertyRecord& end = records[bufferEnds[record.buffer]];
        if (record.offset + record.GetElementBytes() > end.offset + end.GetElementBytes())
            bufferEnds[record.buffer] = uint32_t(i);
    }
}

// The sort must be stable. Build adds instanced names before uninstanced ones and unique keeps the
// first of equal names, so (7, 1) followed by (7, 3) leaves (7, 1) and the instanced kind wins.
void InstancedPropertyLayout::SortNameKinds()
{
    std::stable_sort(nameKinds.begin(), nameKinds.end(), [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) { return a.first < b.first; });
    auto last = std::unique(nameKinds.begin(), nameKinds.end(), [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) { return a.first == b.first; });
    nameKinds.resize_uninitialized(size_t(last - nameKinds.begin()));
}

void InstancedPropertyLayout::Build(const GpuProgramParameters* const* programs, int count)
{
    Reset();
    for (int p = 0; p < count; ++p)
    {
        if (programs[p] == nullptr)
            continue;
        for (const GpuProgramParameters::ConstantBuffer& cb : programs[p]->m_ConstantBuffers)
        {
            if (cb.kind != GpuProgramParameters::kConstantBufferInstancing)
                continue;
            // Variable sizing requires every instancing buffer to hold nothing but a single struct
            // array of declared length 2. One buffer that differs switches the whole pass to its
            // declared lengths.
            if (variableCount && !(cb.values.empty() && cb.structs.size() == 1 && cb.structs[0].arraySize == 2))
                variableCount = false;
            // The cast to uint32_t keeps a negative name id from spreading into the upper half,
            // which holds the size.
            const uint64_t bufferID = uint32_t(cb.nameID) | (uint64_t(cb.size) << 32);
            for (const GpuProgramParameters::ValueParameter& value : cb.values)
            {
                if (value.arraySize <= 0)
                {
                    WarningStringFormat("Instancing: Ignore non-array property '%s' declared in cb '%s'.", NameOf(value.nameID), NameOf(cb.nameID));
                    continue;
                }
                const int buffer = FindOrAddBuffer(bufferID);
                // A draw can hold no more instances than its shortest array: lengths 500 and 250
                // give 250.
                instancesPerDraw = std::min(instancesPerDraw, uint32_t(value.arraySize));
                if (InstancedPropertyRecord* record = InsertRecord(value.nameID, buffer, value.type, value.rows, value.columns, 0, value.index))
                    NoteRecord(*record);
            }
            for (const GpuProgramParameters::StructParameter& structure : cb.structs)
            {
                if (structure.arraySize <= 0)
                {
                    WarningStringFormat("Instancing: Ignore non-array property '%s' declared in cb '%s'.", NameOf(structure.nameID), NameOf(cb.nameID));
                    continue;
                }
                const int buffer = FindOrAddBuffer(bufferID);
                instancesPerDraw = std::min(instancesPerDraw, uint32_t(structure.arraySize));
                // Member offsets are relative to the struct, so a base of 16 and a member at 64
                // give a record offset of 80.
                for (const GpuProgramParameters::StructMember& member : structure.members)
                    if (InstancedPropertyRecord* record =
                            InsertRecord(member.nameID, buffer, member.type, member.rows, member.columns, structure.stride, structure.baseOffset + member.offset))
                        NoteRecord(*record);
            }
        }
    }
    // Without an instancing array HasInstancing is false. The uninstanced names are not collected
    // either, so FindNameKind returns -1 for every name.
    if (instancesPerDraw == 0xFFFFFFFFu)
    {
        nameKinds.clear();
        return;
    }
    if (builtinMask != 0)
        FindContiguousGroups();
    FindBufferEnds();
    if (variableCount)
    {
        // Declared lengths are placeholders in this mode, so the limit is worked out again from
        // the buffer size alone.
        instancesPerDraw = 0xFFFFFFFFu;
        for (size_t b = 0; b < buffers.size(); ++b)
        {
            // With a maximum of 65536, an end offset of 64 and a stride of 80, (65536 - 64) / 80
            // gives 818 instances. The stride test guards the division, and the offset test keeps
            // the unsigned subtraction from wrapping.
            const InstancedPropertyRecord& end = records[bufferEnds[b]];
            // An end record at or past the limit leaves room for no instance.
            const uint32_t fit = end.stride == 0 ? 0 : (end.offset >= s_MaxInstancingBufferSize ? 0 : (s_MaxInstancingBufferSize - end.offset) / end.stride);
            instancesPerDraw = std::min(instancesPerDraw, fit);
        }
    }
    for (int p = 0; p < count; ++p)
    {
        if (programs[p] == nullptr)
            continue;
        for (const GpuProgramParameters::ValueParameter& value : programs[p]->m_Values)
            nameKinds.push_back(std::make_pair(value.nameID, int32_t(kInstancedNameKindUninstanced)));
        for (const GpuProgramParameters::ConstantBuffer& cb : programs[p]->m_ConstantBuffers)
            if (cb.kind != GpuProgramParameters::kConstantBufferInstancing)
                for (const GpuProgramParameters::ValueParameter& value : cb.values)
                    nameKinds.push_back(std::make_pair(value.nameID, int32_t(kInstancedNameKindUninstanced)));
    }
    SortNameKinds();
}

void InstancedPropertyLayout::BuildFromPrograms(const GpuProgramStageRecord stages[kPassStageCount], int)
{
    const GpuProgramParameters* descriptions[kPassStageCount];
    for (int s = 0; s < kPassStageCount; ++s)
        descriptions[s] = stages[s].program != nullptr ? stages[s].parameters : nullptr;
    Build(descriptions, kPassStageCount);
}

bool IsSheetInstancingCompatible(const InstancedPropertyLayout& layout, const ShaderPropertySheet& sheet)
{
    // Fails when the sheet holds properties beyond the end of the matrix range, which the loop
    // below would not examine.
    if (sheet.GetTypeEnd(kShaderPropertyMatrix) != sheet.GetPropertyCount())
        return false;
    for (int type = kShaderPropertyFloat; type <= kShaderPropertyMatrix; ++type)
        for (int i = sheet.GetTypeBegin(type); i < sheet.GetTypeEnd(type); ++i)
        {
            if (ShaderPropertySheet::GetArraySize(sheet.GetDescriptor(i)) != 1)
                return false;
            // Names the pass does not use give -1 and are accepted. For the others, the record
            // kind (0 scalar, 1 vector, 2 matrix) is compared directly with the sheet's type
            // number, so the two numberings must stay aligned. An uninstanced name is refused
            // because the draw has no per-instance slot for it.
            const int kind = layout.FindNameKind(sheet.GetName(i));
            if (kind >= 0 && (kind == kInstancedNameKindUninstanced || kind != type))
                return false;
        }
    return true;
}

// ---- Bone matrices -----------------------------------------------------------------------------

BonePoseBufferHolder::~BonePoseBufferHolder()
{
    if (buffer != nullptr)
    {
        // The device pointer can be null at this point, in which case the holder just drops its
        // pointer.
        if (GfxDevice* device = GetGfxDevicePointer())
            device->DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

void UpdateBonePoseBuffer(BonePoseBufferHolder& holder, GfxSkinBonePoses& poses)
{
    GfxDevice& device = GetGfxDevice();
    if (holder.buffer == nullptr || holder.boneCount != poses.boneCount)
    {
        if (holder.buffer != nullptr)
        {
            device.DeleteBuffer(holder.buffer);
            holder.buffer = nullptr;
        }
        GfxBufferDesc desc;
        // Each bone takes one 64-byte element, so 50 bones need 3200 bytes. The size must stay a
        // multiple of the stride set below.
        desc.size = size_t(poses.boneCount) * 64;
        desc.target = kGfxBufferTargetStructured;
        desc.usage = 0;
        desc.stride = 64;
        desc.computeBufferID = GetRealGfxDevice().CreateComputeBufferID();
        holder.buffer = device.CreateBuffer(desc, nullptr, 0);
        holder.boneCount = poses.boneCount;
    }
    // Runs on every call, because an unchanged bone count does not mean unchanged poses.
    device.UpdateSkinBonePoses(holder.buffer, poses);
}
