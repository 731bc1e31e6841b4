/*
 * Draws many instances per call by packing their per-instance values into constant buffers. The
 * instances come from a batch of render nodes or from a property sheet with a matrix array. Either
 * way they are split into chunks that fit the buffers; for a chunk the device allocates memory, a
 * job fills it, and the job's fence goes to the device with the memory before the draw. The
 * packers walk the layout's records, choose one rule per property and write converted values by
 * offset and stride. Buffer ids may be resized for a chunk and are put back when the draw ends.
 */
#include "Runtime/Camera/InstancedDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatToHalf.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // Rebuilds a name object from its index, since the records hold just the id and the warnings
    // need text.
    const char* NameOf(int32_t id)
    {
        FastPropertyName name;
        name.index = id;
        return name.GetName();
    }

    // ---- Value conversion ----

    void WriteConverted(uint8_t* destination, const float* values, int components, int dataType)
    {
        // Values arrive as floats and are narrowed here to the type the buffer declares. Copying
        // bytes puts no alignment demand on the destination, which is a record offset plus a
        // multiple of the stride.
        switch (dataType)
        {
            case kInstancedFloat: std::memcpy(destination, values, size_t(components) * 4); break;
            case kInstancedHalf:
                for (int c = 0; c < components; ++c)
                {
                    const uint16_t half = FloatToHalf(values[c]);
                    std::memcpy(destination + c * 2, &half, 2);
                }
                break;
            default:
                for (int c = 0; c < components; ++c)
                {
                    // The cast cuts towards zero: 2.9 becomes 2 and -2.9 becomes -2. The value
                    // must fit an int32_t.
                    const int32_t value = int32_t(values[c]);
                    std::memcpy(destination + c * 4, &value, 4);
                }
                break;
        }
    }

    // Integer properties have one to four components. For floats and halves the larger counts also
    // cover fused groups: 6 is a sprite's flip and colour (2 + 4), 8 two lightmap vectors, 12
    // three SH vectors, 32 two matrices. Counts such as 5 or 7 are refused.
    bool IsSupportedCombination(int dataType, int components)
    {
        if (dataType == kInstancedInt)
            return components >= 1 && components <= 4;
        switch (components)
        {
            case 1: case 2: case 3: case 4: case 6: case 8: case 12: case 16: case 32: return true;
            default: return false;
        }
    }

    // Zero and negative fades are passed on as their magnitude, so -0.25 gives 0.25. Positive
    // fades are cut down to sixteenths: 0.3 gives floor(4.8) / 16 = 0.25. The cap at 15 keeps a
    // full fade below one, so 1.0 gives 0.9375.
    float PackLODFade(float fade)
    {
        if (fade <= 0.0f)
            return -fade;
        return std::min(std::floor(16.0f * fade), 15.0f) / 16.0f;
    }

    // One property as the packers walk it: a record alone, or a fused group of records.
    struct PackedProperty
    {
        // The first record of the property; its name, buffer, offset and stride stand for the
        // whole group.
        const InstancedPropertyRecord* record;
        // The sum over the group's records when fused.
        int components;
        int builtin;  // 255 none
        bool fused;
    };

    // The walk over the records: fused groups become one property.
    template <typename Visit>
    void WalkRecords(const InstancedPropertyRecord* records, int recordCount, uint32_t groupMask, uint32_t excludedGroups, Visit&& visit)
    {
        const BuiltinInstancedArray* builtins = GetBuiltinInstancedArrays();
        for (int i = 0; i < recordCount;)
        {
            const InstancedPropertyRecord& record = records[i];
            const int row = record.builtin;
            // The not-built-in value is tested first because it is too large to shift by. A group
            // is fused when its first row is in the group mask, is not excluded by the caller and
            // has a non-zero length in the built-in table.
            if (row != kNotBuiltinInstanced && (groupMask & ~excludedGroups & (1u << row)) != 0 && builtins[row].group != 0)
            {
                int components = 0;
                const int length = builtins[row].group;
                // The bound on i + j stops a group that is cut short by the end of the array from
                // reading past it; the sum is then smaller than a full group's.
                for (int j = 0; j < length && i + j < recordCount; ++j)
                    components += records[i + j].components;
                // The visitor writes the group in one go from the first record's offset, so the
                // group's records must follow one another in the buffer without gaps.
                visit(PackedProperty{&record, components, row, true});
                i += length;
            }
            else
            {
                visit(PackedProperty{&record, record.components, row, false});
                ++i;
            }
        }
    }

    // This warning and the next one mean that the packer skips the property and leaves its bytes
    // in the block unwritten.
    void WarnUnsupported(const InstancedPropertyRecord& record)
    {
        WarningStringFormat("Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.", NameOf(record.name));
    }
    void WarnUnhandled(const InstancedPropertyRecord& record)
    {
        WarningStringFormat("Instancing: Unhandled property '%s'. Values are undefined.", NameOf(record.name));
    }

    // The custom-sheet entry of an instance: its sheet and layout hash.
    struct CustomSheetEntry
    {
        const ShaderPropertySheet* sheet;
        uint32_t hash;
    };

    CustomSheetEntry GetCustomSheetEntry(const RenderNode& node, uint32_t subMesh)
    {
        // With the flag bit set, the node carries one entry per sub-mesh, counted from its first
        // static batch subset: sub-mesh 7 with first subset 5 reads entry 2. The sub-mesh must not
        // be below that first subset.
        if ((node.customPropertiesFlags & 1) != 0)
        {
            const RenderNodeCustomProperties& entry = node.GetCustomPropertiesArray()[subMesh - node.staticBatchFirstSubset];
            return {entry.sheet, entry.hash};
        }
        // A single sheet serves the whole node. Without a sheet the hash is 0, so neighbouring
        // instances that have none share one look-up.
        const ShaderPropertySheet* sheet = node.GetSingleCustomProperties();
        return {sheet, sheet != nullptr ? node.customPropertiesHash : 0};
    }

    // The built-in rule of the node packer for a property, or null when it has none. Fills the
    // instance's values.
    typedef void NodeValueRule(const RenderNode& node, const InstanceEntrySlot* entry, const InstancedBatchDesc& batch, int row, float* out);

    // Slots are counted from the start of the instance's own entry, and the data found there is
    // read as plain floats.
    const float* EntryFloats(const InstanceEntrySlot* entry, int slot) { return reinterpret_cast<const float*>(entry + slot); }

    void RuleLODFade(const RenderNode& node, const InstanceEntrySlot*, const InstancedBatchDesc&, int, float* out) { out[0] = PackLODFade(node.lodFade); }
    void RuleSpriteFlip(const RenderNode& node, const InstanceEntrySlot*, const InstancedBatchDesc&, int, float* out)
    {
        // The cast needs a node that carries sprite data. The packer tests that on the batch's
        // first instance before it uses a sprite rule.
        const SpriteInstanceData* sprite = static_cast<const SpriteInstanceData*>(node.nodeData);
        // Turns the flags into signs: 0 gives 1 and 1 gives -1.
        out[0] = 1.0f - 2.0f * float(sprite->flipX);
        out[1] = 1.0f - 2.0f * float(sprite->flipY);
    }
    void RuleSpriteColor(const RenderNode& node, const InstanceEntrySlot*, const InstancedBatchDesc&, int, float* out)
    {
        std::memcpy(out, static_cast<const SpriteInstanceData*>(node.nodeData)->color, 16);
    }
    void RuleSpriteGroup(const RenderNode& node, const InstanceEntrySlot* entry, const InstancedBatchDesc& batch, int row, float* out)
    {
        // Flip fills floats 0 and 1, colour floats 2 to 5.
        RuleSpriteFlip(node, entry, batch, row, out);
        RuleSpriteColor(node, entry, batch, row, out + 2);
    }
    void RuleSHVector(const RenderNode&, const InstanceEntrySlot* entry, const InstancedBatchDesc& batch, int row, float* out)
    {
        // Picks one SH vector by the row's distance from the first SH row: two rows further on
        // starts at float 8.
        std::memcpy(out, EntryFloats(entry, batch.shSlot) + (row - kInstancedSHAr) * 4, 16);
    }
    void RuleSHFirstGroup(const RenderNode&, const InstanceEntrySlot* entry, const InstancedBatchDesc& batch, int, float* out)
    {
        // This group's three vectors are floats 0 to 11 of the SH data. The second group carries
        // on at float 12 with four more vectors, which makes 28 floats together.
        std::memcpy(out, EntryFloats(entry, batch.shSlot), 48);
    }
    void RuleSHSecondGroup(const RenderNode&, const InstanceEntrySlot* entry, const InstancedBatchDesc& batch, int, float* out)
    {
        std::memcpy(out, EntryFloats(entry, batch.shSlot) + 12, 64);
    }
    void RuleOcclusion(const RenderNode&, const InstanceEntrySlot* entry, const InstancedBatchDesc& batch, int, float* out)
    {
        std::memcpy(out, EntryFloats(entry, batch.occlusionSlot), 16);
    }
    void RuleLightmap(const RenderNode&, const InstanceEntrySlot* entry, const InstancedBatchDesc& batch, int row, float* out)
    {
        // The start is four floats times the row's distance from the first lightmap row.
        std::memcpy(out, EntryFloats(entry, batch.lightmapSlot) + (row - kInstancedLightmapST) * 4, 16);
    }
    void RuleLightmapGroup(const RenderNode&, const InstanceEntrySlot* entry, const InstancedBatchDesc& batch, int, float* out)
    {
        std::memcpy(out, EntryFloats(entry, batch.lightmapSlot), 32);
    }
    void RuleObjectToWorld(const RenderNode& node, const InstanceEntrySlot*, const InstancedBatchDesc&, int, float* out)
    {
        std::memcpy(out, node.worldMatrix.GetPtr(), 64);
    }
    void RuleWorldToObject(const RenderNode& node, const InstanceEntrySlot*, const InstancedBatchDesc&, int, float* out)
    {
        (void)InvertAffineMatrix4x4(node.worldMatrix.GetPtr(), out);
    }
    void RuleMatrixGroup(const RenderNode& node, const InstanceEntrySlot*, const InstancedBatchDesc&, int, float* out)
    {
        // The matrix takes floats 0 to 15 and its inverse 16 to 31, matching the order of the
        // fused pair in the buffer.
        std::memcpy(out, node.worldMatrix.GetPtr(), 64);
        (void)InvertAffineMatrix4x4(node.worldMatrix.GetPtr(), out + 16);
    }

    bool IsSpriteRow(int row) { return row == kInstancedSpriteFlip || row == kInstancedSpriteColor; }

    // Chooses by row and by component count, because a rule writes a fixed number of floats and
    // the record has to match it. Null makes the caller warn and skip the property. Integers have
    // no rule, and halves have none for LOD fade, lightmap vectors or matrices.
    NodeValueRule* FindNodeRule(int dataType, int components, int row, bool fused)
    {
        if (dataType == kInstancedInt)
            return nullptr;
        const bool half = dataType == kInstancedHalf;
        if (fused)
        {
            if (row == kInstancedSpriteFlip && components == 6)
                return &RuleSpriteGroup;
            if (row == kInstancedSHAr && components == 12)
                return &RuleSHFirstGroup;
            // Row 6 begins the second SH group; its 16 components are four vectors.
            if (row == 6 && components == 16)
                return &RuleSHSecondGroup;
            if (!half && row == kInstancedLightmapST && components == 8)
                return &RuleLightmapGroup;
            if (!half && row == kInstancedObjectToWorld && components == 32)
                return &RuleMatrixGroup;
            return nullptr;
        }
        switch (components)
        {
            case 1: return !half && row == kInstancedLODFade ? &RuleLODFade : nullptr;
            case 2: return row == kInstancedSpriteFlip ? &RuleSpriteFlip : nullptr;
            case 4:
                if (row == kInstancedSpriteColor)
                    return &RuleSpriteColor;
                if (row >= kInstancedSHAr && row <= kInstancedSHC)
                    return &RuleSHVector;
                if (row == kInstancedProbesOcclusion)
                    return &RuleOcclusion;
                if (!half && (row == kInstancedLightmapST || row == kInstancedDynamicLightmapST))
                    return &RuleLightmap;
                return nullptr;
            case 16:
                if (half)
                    return nullptr;
                return row == kInstancedObjectToWorld ? &RuleObjectToWorld : row == kInstancedWorldToObject ? &RuleWorldToObject : nullptr;
            default: return nullptr;
        }
    }

    const RenderNode& NodeOf(const InstancedBatchDesc& batch, const InstanceEntrySlot* entry) { return batch.nodes->GetNode(int(GetInstanceNodeIndex(entry))); }

    // The generic rule of the node packer: one look-up per run of instances with equal layout hash.
    void PackGenericFromNodes(const InstancedPropertyRecord& record, int components, uint8_t* destination, uint32_t count,
                              const ShaderPropertySheet* material, const InstancedBatchDesc& batch)
    {
        const int kind = record.GetKind();
        // Used when neither sheet has the property. Sixteen floats are enough, since the caller
        // turns away 32 components beforehand.
        const float zeros[16] = {};
        uint32_t k = 0;
        while (k < count)
        {
            const InstanceEntrySlot* entry = batch.entries + size_t(k) * size_t(batch.stride);
            const CustomSheetEntry first = GetCustomSheetEntry(NodeOf(batch, entry), GetInstanceSubMesh(entry));
            // The offset found here is reused for the whole run, which relies on equal hashes
            // meaning equal sheet layouts. A material offset does not depend on the instance at
            // all.
            const InstancedValueSource source = FindInstancedPropertyValue(record.name, kind, first.sheet, material);
            do
            {
                const InstanceEntrySlot* current = batch.entries + size_t(k) * size_t(batch.stride);
                const CustomSheetEntry own = GetCustomSheetEntry(NodeOf(batch, current), GetInstanceSubMesh(current));
                // k is not advanced on a mismatch, so the outer loop begins the next run at this
                // very instance. The first instance of a run matches itself, so a run covers at
                // least one. Hashes A, A, B, A cost three look-ups.
                if (own.hash != first.hash)
                    break;
                const float* values = zeros;
                // The offset is shared but the sheet is the instance's own: instances of a run
                // have the same layout, not the same values.
                if (source.where == 0)
                    values = reinterpret_cast<const float*>(own.sheet->GetValueBytes() + source.offset);
                else if (source.where == 1)
                    values = reinterpret_cast<const float*>(material->GetValueBytes() + source.offset);
                WriteConverted(destination + size_t(k) * record.stride, values, components, record.GetDataType());
                ++k;
            } while (k < count);
        }
    }

    // The distance in bytes between neighbouring array elements in a sheet: 16 floats for a
    // matrix, 4 for a vector, and one 4-byte value otherwise.
    size_t ElementBytesOfKind(int kind) { return kind == kShaderPropertyMatrix ? 64 : kind == kShaderPropertyVector ? 16 : 4; }
}

// ---- Batch description ---------------------------------------------------------------------------

void InstancedBatchDesc::SetSlotsFor(uint32_t builtinMask)
{
    // Slot 0 holds the node index and sub-mesh, so data begins at slot 1 and a slot number of 0
    // marks absent data. With SH, occlusion and lightmap bits set, the slots are 1, 15 and 17 and
    // the stride is 21; with a lightmap bit alone they are 0, 0 and 1 with stride 5. Entries must
    // be filled in this same order and spacing.
    stride = 1;
    shSlot = occlusionSlot = lightmapSlot = 0;
    // Bits 3 to 9 are the SH rows. One of them is enough to reserve room for the full 28 floats,
    // because the rules index from the start of the data.
    if ((builtinMask & 0x3F8u) != 0)
    {
        shSlot = stride;
        stride += 14;
    }
    if ((builtinMask & (1u << kInstancedProbesOcclusion)) != 0)
    {
        occlusionSlot = stride;
        stride += 2;
    }
    // Either lightmap bit reserves room for both vectors.
    if ((builtinMask & ((1u << kInstancedLightmapST) | (1u << kInstancedDynamicLightmapST))) != 0)
    {
        lightmapSlot = stride;
        stride += 4;
    }
}

// ---- Packing -------------------------------------------------------------------------------------

InstancedValueSource FindInstancedPropertyValue(int32_t name, int kind, const ShaderPropertySheet* custom, const ShaderPropertySheet* material)
{
    // The custom sheet wins over the material. The field where names the sheet that the offset
    // belongs to, 0 for custom and 1 for material; a miss in both returns the source as
    // constructed.
    InstancedValueSource source;
    if (custom != nullptr)
    {
        const int index = custom->FindPropertyIndex(name, kind);
        if (index >= 0)
        {
            source.where = 0;
            source.offset = ShaderPropertySheet::GetOffset(custom->GetDescriptor(index));
            return source;
        }
    }
    if (material != nullptr)
    {
        const int index = material->FindPropertyIndex(name, kind);
        if (index >= 0)
        {
            source.where = 1;
            source.offset = ShaderPropertySheet::GetOffset(material->GetDescriptor(index));
            return source;
        }
    }
    return source;
}

bool CheckSpriteRendererForInstancing(const InstanceEntrySlot* firstEntry, const RenderNodeQueue& nodes)
{
    // Just the first entry is tested, so a batch must not mix sprite nodes with others. Without
    // the callback the answer is false and the warning is logged.
    const RenderNode& node = nodes.GetNode(int(GetInstanceNodeIndex(firstEntry)));
    const CameraServices& services = GetCameraServices();
    if (services.isSpriteRendererNode != nullptr && services.isSpriteRendererNode(node))
        return true;
    WarningStringObject("Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined.", node.rendererInstanceID);
    return false;
}

void PackInstancedPropertiesFromNodes(const InstancedPropertyRecord* records, int recordCount, uint32_t groupMask, void* const* blocks, uint32_t first,
                                      uint32_t count, const ShaderPropertySheet* material, const InstancedBatchDesc& batch)
{
    (void)first;  // the batch's entries start at the chunk's first instance
    // Works property by property: the rule is chosen once and then applied to the instances in
    // turn. Warnings therefore appear once per property and not once per instance.
    WalkRecords(records, recordCount, groupMask, batch.excludedGroups, [&](const PackedProperty& property) {
        const InstancedPropertyRecord& record = *property.record;
        const int dataType = record.GetDataType();
        if (!IsSupportedCombination(dataType, property.components))
        {
            WarnUnsupported(record);
            return;
        }
        // Instance 0 of the chunk lies at the record's offset in its buffer's block. With offset
        // 16 and stride 80, instance 3 starts at byte 256.
        uint8_t* destination = static_cast<uint8_t*>(blocks[record.buffer]) + record.offset;
        if (property.builtin == kNotBuiltinInstanced)
        {
            // Thirty-two components would overrun the 16 fallback floats of the generic rule.
            if (property.components == 32)
                WarnUnhandled(record);
            else
                PackGenericFromNodes(record, property.components, destination, count, material, batch);
            return;
        }
        NodeValueRule* rule = FindNodeRule(dataType, property.components, property.builtin, property.fused);
        if (rule == nullptr)
        {
            WarnUnhandled(record);
            return;
        }
        // Has to pass before the loop runs, because the sprite rules cast the node's data without
        // a test of their own.
        if (IsSpriteRow(property.builtin) && !CheckSpriteRendererForInstancing(batch.entries, *batch.nodes))
            return;
        // Room for the largest rule, the matrix pair.
        float values[32];
        for (uint32_t k = 0; k < count; ++k)
        {
            const InstanceEntrySlot* entry = batch.entries + size_t(k) * size_t(batch.stride);
            rule(NodeOf(batch, entry), entry, batch, property.builtin, values);
            WriteConverted(destination + size_t(k) * record.stride, values, property.components, dataType);
        }
    });
}

void PackInstancedPropertiesFromSheet(const InstancedPropertyRecord* records, int recordCount, uint32_t groupMask, void* const* blocks, uint32_t first,
                                      uint32_t count, const ShaderPropertySheet* material, const InstancedProbeData& probes)
{
    const ShaderPropertySheet* sheet = probes.sheet;
    WalkRecords(records, recordCount, groupMask, probes.excludedGroups, [&](const PackedProperty& property) {
        const InstancedPropertyRecord& record = *property.record;
        const int dataType = record.GetDataType();
        if (!IsSupportedCombination(dataType, property.components))
        {
            WarnUnsupported(record);
            return;
        }
        uint8_t* destination = static_cast<uint8_t*>(blocks[record.buffer]) + record.offset;
        const int row = property.builtin;
        // Among the 32-component cases just the fused float matrix pair has a rule. Refusing the
        // others here also keeps the 16 default floats further down from being overrun.
        if (property.components == 32)
        {
            if (dataType != kInstancedFloat || row != kInstancedObjectToWorld || !property.fused)
            {
                WarnUnhandled(record);
                return;
            }
        }
        // A half-precision matrix record does not qualify and goes on to the generic rule, which
        // looks it up by name.
        const bool matrixRule = dataType == kInstancedFloat && (row == kInstancedObjectToWorld || row == kInstancedWorldToObject) &&
                                (property.components == 16 || property.components == 32);
        if (matrixRule)
        {
            float values[32];
            for (uint32_t k = 0; k < count; ++k)
            {
                // The matrix array is indexed from the start of the whole draw, the block from the
                // start of the chunk: with first = 50, k = 2 reads matrix 52 and writes slot 2. A
                // non-null array must hold first + count matrices.
                const Matrix4x4f& world = probes.objectToWorld != nullptr ? probes.objectToWorld[first + k] : Matrix4x4f::identity;
                if (property.components == 32)
                {
                    std::memcpy(values, world.GetPtr(), 64);
                    (void)InvertAffineMatrix4x4(world.GetPtr(), values + 16);
                }
                else if (row == kInstancedObjectToWorld)
                    std::memcpy(values, world.GetPtr(), 64);
                else
                    (void)InvertAffineMatrix4x4(world.GetPtr(), values);
                WriteConverted(destination + size_t(k) * record.stride, values, property.components, dataType);
            }
            return;
        }

        // The generic rule: the sheet's array by instance, then the material's value or the default.
        const int kind = record.GetKind();
        const InstancedValueSource source = FindInstancedPropertyValue(record.name, kind, sheet, material);
        uint32_t k = 0;
        if (source.where == 0)
        {
            const int index = sheet->FindPropertyIndex(record.name, kind);
            const uint32_t length = uint32_t(ShaderPropertySheet::GetArraySize(sheet->GetDescriptor(index)));
            const uint8_t* values = sheet->GetValueBytes() + source.offset;
            const size_t elementBytes = ElementBytesOfKind(kind);
            // An array of 5 with first = 4 and count = 4 gives end = 5, so one value comes from
            // the array and three from the fallback. When first is already past the array the loop
            // does not run and k stays 0.
            const uint32_t end = std::min(length, first + count);
            for (uint32_t instance = first; instance < end; ++instance, ++k)
                WriteConverted(destination + size_t(k) * record.stride, reinterpret_cast<const float*>(values + instance * elementBytes), property.components,
                               dataType);
        }
        if (k >= count)
            return;
        const float* fallback;
        float defaults[16];
        // Looked up again because source may name the custom sheet, which does not tell whether
        // the material has the property too.
        const int materialIndex = material != nullptr ? material->FindPropertyIndex(record.name, kind) : -1;
        if (materialIndex >= 0)
            fallback = reinterpret_cast<const float*>(material->GetValueBytes() + ShaderPropertySheet::GetOffset(material->GetDescriptor(materialIndex)));
        else
        {
            // Occlusion defaults to 1 and the other properties to 0.
            std::fill(defaults, defaults + 16, row == kInstancedProbesOcclusion ? 1.0f : 0.0f);
            fallback = defaults;
        }
        for (; k < count; ++k)
            WriteConverted(destination + size_t(k) * record.stride, fallback, property.components, dataType);
    });
}

// ---- Drawing -------------------------------------------------------------------------------------

namespace
{
    // The size of the fixed arrays for blocks, ids and byte counts. CanDrawWith refuses layouts
    // with more buffers before those arrays are filled.
    enum { kMaxInstancingBuffers = 16 };

    // RoundUp(40, 32) is 64, and an exact multiple such as 64 stays as it is. The sum value +
    // multiple - 1 must not overflow.
    uint32_t RoundUp(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

    // The records, group mask and material the packing jobs take of a layout.
    struct PackingJobBase
    {
        dynamic_array<InstancedPropertyRecord> records{kMemTempJobAlloc};
        uint32_t groupMask = 0;
        void* blocks[kMaxInstancingBuffers] = {};
        uint32_t first = 0;
        uint32_t count = 0;
        const ShaderPropertySheet* material = nullptr;

        void CopyFrom(const InstancedPropertyLayout& layout, void* const* memory, uint32_t firstInstance, uint32_t instances)
        {
            // The job may run after the caller has moved on, so it takes its own copy of the
            // records and block addresses. The material sheet is kept by plain pointer and must
            // stay alive and unchanged until the job is done.
            records.assign(layout.records.begin(), layout.records.end());
            groupMask = layout.groupMask;
            for (size_t b = 0; b < layout.buffers.size() && b < kMaxInstancingBuffers; ++b)
                blocks[b] = memory[b];
            first = firstInstance;
            count = instances;
            material = layout.materialSheet;
        }
    };

    struct NodePackingJobData : PackingJobBase
    {
        InstancedBatchDesc batch;
        // The job's own copy of the entry slots, which batch.entries points into.
        dynamic_array<InstanceEntrySlot> entries{kMemTempJobAlloc};
    };

    struct SheetPackingJobData : PackingJobBase
    {
        InstancedProbeData probes;
    };

    void NodePackingJob(void* userData)
    {
        NodePackingJobData* job = static_cast<NodePackingJobData*>(userData);
        PackInstancedPropertiesFromNodes(job->records.data(), int(job->records.size()), job->groupMask, job->blocks, job->first, job->count, job->material,
                                         job->batch);
        // Allocated by the scheduling function and freed here, so nothing else may use the data
        // once the job is scheduled.
        VELTO_DELETE(job, kMemTempJobAlloc);
    }

    void SheetPackingJob(void* userData)
    {
        SheetPackingJobData* job = static_cast<SheetPackingJobData*>(userData);
        PackInstancedPropertiesFromSheet(job->records.data(), int(job->records.size()), job->groupMask, job->blocks, job->first, job->count, job->material,
                                         job->probes);
        // Pairs with the AddRef made at scheduling. It has to precede the delete, which frees the
        // probes that hold the pointer.
        if (job->probes.sheet != nullptr)
            job->probes.sheet->Release();
        VELTO_DELETE(job, kMemTempJobAlloc);
    }

    void ScheduleNodePackingJob(const InstancedPropertyLayout& layout, JobFence& fence, void* const* blocks, uint32_t first, uint32_t count,
                                const InstancedBatchDesc& batch)
    {
        NodePackingJobData* job = VELTO_NEW(NodePackingJobData, kMemTempJobAlloc);
        job->CopyFrom(layout, blocks, first, count);
        job->batch = batch;
        // Copies count times stride slots, so 3 instances at stride 15 take 45. The batch's
        // pointer is redirected after the assign, since that is what creates the copy. The node
        // queue is not copied and is read when the job runs.
        job->entries.assign(batch.entries, batch.entries + size_t(count) * size_t(batch.stride));
        job->batch.entries = job->entries.data();
        ScheduleJob(fence, &NodePackingJob, job);
    }

    void ScheduleSheetPackingJob(const InstancedPropertyLayout& layout, JobFence& fence, void* const* blocks, uint32_t first, uint32_t count,
                                 const InstancedProbeData& probes)
    {
        SheetPackingJobData* job = VELTO_NEW(SheetPackingJobData, kMemTempJobAlloc);
        job->CopyFrom(layout, blocks, first, count);
        job->probes = probes;
        // Holds the sheet until the job has run, and with it the matrix array that objectToWorld
        // points into when it comes from the same sheet.
        if (probes.sheet != nullptr)
            probes.sheet->AddRef();
        ScheduleJob(fence, &SheetPackingJob, job);
    }

    // A layout that cannot hold one instance draws nothing; the buffer count is bounded.
    bool CanDrawWith(const InstancedPropertyLayout& layout)
    {
        // Zero has to be refused up front: the chunk loop of the sheet draw advances by this
        // number and would not end.
        if (layout.instancesPerDraw == 0)
        {
            ErrorString("Instancing: The instancing buffers of this shader cannot hold a single instance. Nothing is drawn.");
            return false;
        }
        if (layout.buffers.size() > kMaxInstancingBuffers)
        {
            ErrorString("Instancing: Too many instancing buffers in this shader. Nothing is drawn.");
            return false;
        }
        // A layout without instancing is refused without a message.
        return layout.HasInstancing();
    }

    // One draw call's share of the batch, from instance first onwards. The position is where the
    // run begins inside the current constant buffers, with 0 meaning that they must be filled
    // anew; setup asks for new geometry.
    struct InstanceRun
    {
        uint32_t first;
        uint32_t count;
        uint32_t position;
        bool setup;
    };
}

void PrepareInstancedConstantBuffers(const InstancedPropertyLayout& layout, GfxDevice& device, void** blocks, uint64_t* workingIDs, int* sizes,
                                     uint32_t instances)
{
    const int count = int(layout.buffers.size());
    const uint32_t caps = GetInstancingCaps();
    uint32_t sizing = instances;
    // With 40 instances the buffers are sized for 64. The minimum keeps the rounding from going
    // past what the layout can hold.
    if (layout.variableCount && (caps & kInstancingRoundedTo32) != 0)
        sizing = std::min(layout.instancesPerDraw, RoundUp(instances, 32));
    // The rebind below needs the ids as they were, and the loop overwrites them.
    uint64_t previous[kMaxInstancingBuffers];
    std::copy(workingIDs, workingIDs + count, previous);
    for (int b = 0; b < count; ++b)
    {
        const uint32_t bytes = layout.GetBufferBytes(b, instances);
        // The upload size follows the real instance count; rounding affects just the size stored
        // in the id.
        sizes[b] = int(bytes);
        if (layout.variableCount)
        {
            // The id keeps its low 32 bits and takes the byte size as its high 32. Unless the caps
            // ask for the exact size, 2049 bytes become 4096.
            const uint32_t size = (caps & kInstancingExactBufferSize) != 0 ? bytes : RoundUp(layout.GetBufferBytes(b, sizing), 2048);
            workingIDs[b] = (workingIDs[b] & 0xFFFFFFFFull) | (uint64_t(size) << 32);
        }
    }
    if (layout.variableCount)
        device.SetConstantBuffers(previous, workingIDs, count, int(sizing));
    device.AllocateConstantBufferMemory(blocks, nullptr, sizes, count);
}

void DrawInstancedBatch(const InstancedPropertyLayout& layout, RenderNodeQueue& nodes, const InstanceEntrySlot* entries, int slotCount, uint32_t channelMask,
                        InstancedDrawBuffersCallback* getDrawBuffers)
{
    if (!CanDrawWith(layout) || slotCount <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    const RenderNode& firstNode = nodes.GetNode(int(GetInstanceNodeIndex(entries)));
    // One setting serves the whole batch and comes from the first node, so nodes that differ in
    // this bit must not share a batch.
    device.SetBackfaceMode((firstNode.transformType & 4) != 0);

    InstancedBatchDesc batch;
    batch.SetSlotsFor(layout.builtinMask);
    batch.nodes = &nodes;
    const uint32_t stride = uint32_t(batch.stride);
    // slotCount counts slots and not instances: 45 slots at stride 15 are 3 instances.
    const uint32_t instances = uint32_t(slotCount) / stride;
    if (instances == 0)
        return;
    const uint32_t perDraw = layout.instancesPerDraw;

    // The batch is split where the geometry changes or the buffers are full. With 10 instances, 4
    // per draw and a new mesh from instance 2 on, the runs (first, count, position) are (0, 2, 0),
    // (2, 2, 2), (4, 4, 0) and (8, 2, 0); the first two need setup.
    dynamic_array<InstanceRun> runs(kMemTempAlloc);
    runs.push_back({0, 0, 0, true});
    uint32_t geometry = firstNode.meshID;
    uint32_t subMesh = GetInstanceSubMesh(entries);
    for (uint32_t i = 1; i < instances; ++i)
    {
        InstanceRun& run = runs.back();
        const InstanceEntrySlot* entry = entries + size_t(i) * stride;
        // The left side is the place instance i would take in the current buffers; at perDraw
        // there is no room left.
        const bool full = run.position + i - run.first == perDraw;
        const uint32_t nodeGeometry = nodes.GetNode(int(GetInstanceNodeIndex(entry))).meshID;
        const uint32_t nodeSubMesh = GetInstanceSubMesh(entry);
        const bool same = nodeGeometry == geometry && nodeSubMesh == subMesh;
        if (same && !full)
            continue;
        run.count = i - run.first;
        // A geometry change goes on using the same buffers, so the position carries on; full
        // buffers start again at 0.
        const uint32_t position = full ? 0 : run.position + i - run.first;
        runs.push_back({i, 0, position, !same});
        geometry = nodeGeometry;
        subMesh = nodeSubMesh;
    }
    // The loop closes a run when it opens the next, so the last one is closed here.
    runs.back().count = instances - runs.back().first;

    ShaderPropertySheet perDrawValues(kMemTempAlloc);
    const int32_t baseInstanceName = GetBaseInstanceIDName();
    perDrawValues.SetFloat(baseInstanceName, 0, 0.0f);
    const int bufferCount = int(layout.buffers.size());
    uint64_t workingIDs[kMaxInstancingBuffers];
    std::copy(layout.buffers.begin(), layout.buffers.end(), workingIDs);
    void* blocks[kMaxInstancingBuffers];
    int sizes[kMaxInstancingBuffers];

    MeshDrawBuffers buffers;
    DrawBuffersRange range;
    int result = 0;
    for (const InstanceRun& run : runs)
    {
        if (run.position == 0)
        {
            // One fill serves the runs up to the next position 0, so its size comes from perDraw
            // and not from run.count.
            const uint32_t chunk = std::min(perDraw, instances - run.first);
            PrepareInstancedConstantBuffers(layout, device, blocks, workingIDs, sizes, chunk);
            batch.entries = entries + size_t(run.first) * stride;
            JobFence fence;
            ScheduleNodePackingJob(layout, fence, blocks, 0, chunk, batch);
            // The job reads the nodes through batch.nodes and may outlast this function, so the
            // queue is given the fence as well.
            nodes.AddFence(fence);
            // The fence goes along with the blocks because the job may still be writing them.
            device.UpdateConstantBuffersFromMemory(fence, blocks, workingIDs, sizes, bufferCount);
        }
        const InstanceEntrySlot* entry = entries + size_t(run.first) * stride;
        // A run that merely starts a new fill keeps the buffers, range and result of the run
        // before.
        if (run.setup)
        {
            buffers = MeshDrawBuffers();
            range = DrawBuffersRange();
            result = getDrawBuffers(nodes.GetNode(int(GetInstanceNodeIndex(entry))), channelMask, int(GetInstanceSubMesh(entry)), buffers, range);
        }
        // The skip comes after the fill, since later runs may read instances that were packed by
        // it.
        if ((result & 1) == 0)
            continue;
        // Tells the program where the run starts in the buffers. The added half leaves a margin
        // for truncation: position 2 is sent as 2.5 and still cuts to 2.
        perDrawValues.SetFloat(baseInstanceName, 0, float(run.position) + 0.5f);
        device.SetShaderPropertiesCopied(perDrawValues);
        range.instanceCount = run.count;
        range.firstInstance = run.position;
        device.DrawBuffersFromIndexBuffer(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.vertexDeclaration);
    }
    // Puts the layout's own ids back in place of the resized ones.
    if (layout.variableCount)
        device.SetConstantBuffers(workingIDs, layout.buffers.data(), bufferCount, 0);
}

void DrawInstancedFromPropertySheet(const InstancedPropertyLayout& layout, const ShaderPropertySheet& sheet, const MeshDrawBuffers& buffers,
                                    const DrawBuffersRange& range)
{
    if (!CanDrawWith(layout))
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetBackfaceMode(false);

    static FastPropertyName s_ObjectToWorldArray;
    // The name is resolved on the first draw and kept for later ones.
    if (!s_ObjectToWorldArray.IsValid())
        s_ObjectToWorldArray.Init("velto_ObjectToWorldArray");
    const int matrixIndex = sheet.FindPropertyIndex(s_ObjectToWorldArray.index, kShaderPropertyMatrix);
    // The matrix array sets the instance count. Without it the count is 0 and the chunk loop draws
    // nothing.
    const uint32_t instances = matrixIndex >= 0 ? uint32_t(ShaderPropertySheet::GetArraySize(sheet.GetDescriptor(matrixIndex))) : 0;
    InstancedProbeData probes;
    // Bits 1, 3, 6 and 11 keep groups that start at those rows from being fused. The generic rule
    // finds a value by one record's name, so a fused group would be read as a whole from its first
    // record's value.
    probes.excludedGroups = 0x84A;
    probes.sheet = &sheet;
    probes.objectToWorld = matrixIndex >= 0 ? sheet.GetMatrixValue(matrixIndex) : nullptr;

    // The per-draw sheet: the base instance and the values the programs read without instancing.
    ShaderPropertySheet perDrawValues(kMemTempAlloc);
    const int32_t baseInstanceName = GetBaseInstanceIDName();
    perDrawValues.SetFloat(baseInstanceName, 0, 0.0f);
    for (int type = kShaderPropertyFloat; type < kShaderPropertyTypeCount; ++type)
        for (int i = sheet.GetTypeBegin(type); i < sheet.GetTypeEnd(type); ++i)
        {
            const int32_t name = sheet.GetName(i);
            // Names the layout lists as uninstanced go to the draw as plain properties, with the
            // first element standing for an array. Other names are left out of the per-draw sheet.
            if (layout.FindNameKind(name) != kInstancedNameKindUninstanced)
                continue;
            switch (type)
            {
                case kShaderPropertyFloat: perDrawValues.SetFloat(name, 0, *sheet.GetFloatValue(i)); break;
                case kShaderPropertyVector: perDrawValues.SetVector(name, *sheet.GetVectorValue(i), 0); break;
                case kShaderPropertyMatrix: perDrawValues.SetMatrix(name, *sheet.GetMatrixValue(i), 0); break;
                case kShaderPropertyTexture:
                {
                    const ShaderTextureRecord* texture = sheet.GetTextureValue(i);
                    perDrawValues.SetTextureParams(name, texture->textureID, texture->dimension, texture->extra);
                    break;
                }
                default: perDrawValues.SetBuffer(name, *sheet.GetBufferValue(i), 0); break;
            }
        }
    // Set once before the loop: each chunk is packed from the start of the buffers, so the base
    // instance stays 0.
    device.SetShaderPropertiesCopied(perDrawValues);

    const int bufferCount = int(layout.buffers.size());
    uint64_t workingIDs[kMaxInstancingBuffers];
    std::copy(layout.buffers.begin(), layout.buffers.end(), workingIDs);
    void* blocks[kMaxInstancingBuffers];
    int sizes[kMaxInstancingBuffers];
    // A copy, because the loop changes the instance count from chunk to chunk.
    DrawBuffersRange drawRange = range;
    // With 130 instances and 50 per draw the chunks hold 50, 50 and 30.
    for (uint32_t first = 0; first < instances; first += layout.instancesPerDraw)
    {
        const uint32_t chunk = std::min(instances - first, layout.instancesPerDraw);
        PrepareInstancedConstantBuffers(layout, device, blocks, workingIDs, sizes, chunk);
        JobFence fence;
        ScheduleSheetPackingJob(layout, fence, blocks, first, chunk, probes);
        device.UpdateConstantBuffersFromMemory(fence, blocks, workingIDs, sizes, bufferCount);
        drawRange.instanceCount = chunk;
        device.DrawBuffersFromIndexBuffer(buffers.indexBuffer, buffers.streams, buffers.streamCount, &drawRange, 1, buffers.vertexDeclaration);
    }
    if (layout.variableCount)
        device.SetConstantBuffers(workingIDs, layout.buffers.data(), bufferCount, 0);
}

bool FillDefaultInstanceConstantBuffers(const InstancedPropertyLayout& layout)
{
    // False tells the caller that nothing was filled, true that default contents were uploaded.
    if (!layout.variableCount)
        return false;
    if (!CanDrawWith(layout))
        return false;
    GfxDevice& device = GetGfxDevice();
    const int bufferCount = int(layout.buffers.size());
    uint64_t workingIDs[kMaxInstancingBuffers];
    std::copy(layout.buffers.begin(), layout.buffers.end(), workingIDs);
    void* blocks[kMaxInstancingBuffers];
    int sizes[kMaxInstancingBuffers];
    // Sized for a full draw, while the packing below writes instance 0.
    PrepareInstancedConstantBuffers(layout, device, blocks, workingIDs, sizes, layout.instancesPerDraw);
    // Serves as custom sheet and as material, so no look-up succeeds: float matrices become
    // identity, occlusion 1 and the rest 0.
    ShaderPropertySheet empty(kMemTempAlloc);
    InstancedProbeData probes;
    probes.excludedGroups = 0x802;
    probes.sheet = &empty;
    // One matrix is enough, because a single instance is packed from index 0.
    probes.objectToWorld = &Matrix4x4f::identity;
    PackInstancedPropertiesFromSheet(layout.records.data(), int(layout.records.size()), layout.groupMask, blocks, 0, 1, &empty, probes);
    // The packing was done directly and not by a job, so this fence has nothing to wait for.
    JobFence none;
    device.UpdateConstantBuffersFromMemory(none, blocks, workingIDs, sizes, bufferCount);
    return true;
}
