/*
 * Decides whether a stored shader variant can run on the current device and, if so, builds its
 * runtime sub-program and parameter table. Loading filters by tier, capabilities and program type,
 * then follows a blob index to the parsed entry and sends that record through the same function
 * again. A record without a blob index, or one whose entry cannot be found or parsed, is built
 * directly. Building checks the described sizes before it allocates anything, then registers loose
 * values, constant buffers with their structures, textures, random writes, samplers and buffers.
 * Values refer to constant buffers and structures by index, so both must enter the table in record
 * order.
 */
#include "Runtime/Shaders/ShaderAsset/ShaderProgramLoad.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Shaders/ShaderAsset/SerializedShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderBlobEntry.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    // The object's own name wins, then the name in the parsed form, then an empty string, so the
    // result is never null. The first two point into storage reached through the shader, so use
    // the result only while the shader is alive and its name unchanged.
    const char* ShaderNameOf(const Shader& shader)
    {
        const char* name = shader.GetName();
        if (name != nullptr && name[0] != '\0')
            return name;
        const SerializedShader* parsed = shader.GetParsedForm();
        return parsed != nullptr ? parsed->m_Name.c_str() : "";
    }

    core::string FileNameOf(const Shader& shader)
    {
        PersistentManager* persistent = GetPersistentManager();
        SerializedObjectIdentifier identifier;
        if (persistent != nullptr && persistent->InstanceIDToFileAndPathID(shader.GetInstanceID(), identifier))
            return persistent->PathIndexToPathName(identifier.serializedFileIndex);
        return core::string("<no file>");
    }

    // The bytes a parameter's values may take: those of the program data it was described in, and no
    // less than the largest constant buffer a device offers; and no more elements than a value stream
    // holds for one parameter.
    const uint64_t kMinParameterByteLimit = 64u * 1024u;

    // Checks the sizes the stored description gives against what its data allows; false with an
    // error naming the shader, the file, the parameter and the field when one does not fit.
    class ParameterSizeCheck
    {
    public:
        // The limit is the larger of the blob size and 64 KiB: a blob of 10000 bytes still allows
        // 65536, while one of 200000 bytes allows 200000.
        explicit ParameterSizeCheck(const Shader& shader)
            : m_Shader(shader), m_Limit(std::max<uint64_t>(shader.GetDecompressedBlob().size(), kMinParameterByteLimit))
        {
        }

        bool Elements(const char* kind, const core::string& name, int32_t arraySize, int64_t elementBytes)
        {
            // An array size of 0 means a single value and counts as one element; a negative size
            // is refused below. The product is taken in 64 bits, so two large 32-bit inputs cannot
            // wrap around to a small byte count that would pass.
            const int64_t count = arraySize > 0 ? int64_t(arraySize) : 1;
            if (arraySize >= 0 && count <= kMaxValueParameterElements && uint64_t(count * elementBytes) <= m_Limit)
                return true;
            return Refuse(kind, name, "m_ArraySize", int64_t(arraySize), count * elementBytes);
        }
        bool Bytes(const char* kind, const core::string& name, const char* field, int64_t value, int64_t bytes)
        {
            // The sign tests must precede the cast, although a negative number would turn into a
            // huge unsigned one; they also cover a negative value paired with acceptable bytes.
            if (value >= 0 && bytes >= 0 && uint64_t(bytes) <= m_Limit)
                return true;
            return Refuse(kind, name, field, value, bytes);
        }
        bool Values(const dynamic_array<VectorParameter>& vectors, const dynamic_array<MatrixParameter>& matrices)
        {
            // A one-component vector counts 4 bytes per element and a wider one 16, whatever its
            // exact dimension. An array of 100 scalars thus needs 400 bytes and an array of 100
            // three-component vectors 1600.
            for (const VectorParameter& v : vectors)
                if (!Elements("vector parameter", v.m_Name, v.m_ArraySize, v.m_Dim == 1 ? 4 : 16))
                    return false;
            // A matrix counts as four rows of 16 bytes whatever its row count, so the estimate
            // errs on the large side.
            for (const MatrixParameter& m : matrices)
                if (!Elements("matrix parameter", m.m_Name, m.m_ArraySize, 64))
                    return false;
            return true;
        }

    private:
        // Returns false in every case, so a failed check can report and return in one statement.
        bool Refuse(const char* kind, const core::string& name, const char* field, int64_t value, int64_t bytes)
        {
            const core::string file = FileNameOf(m_Shader);
            ErrorStringObject(Format("Shader '%s' in file '%s': %s '%s' has %s %lld, %lld bytes of values where its program data allows at most %llu; "
                                     "the program is not loaded",
                                     ShaderNameOf(m_Shader), file.c_str(), kind, name.c_str(), field, (long long)value, (long long)bytes,
                                     (unsigned long long)m_Limit)
                                  .c_str(),
                              m_Shader.GetInstanceID());
            return false;
        }

        const Shader& m_Shader;
        uint64_t m_Limit;
    };

    // Every size of the stored description fits what its data allows.
    bool ParameterSizesFit(const SerializedSubProgram& record, const Shader& shader)
    {
        // Stops at the first size that does not fit, so one refused program logs one error rather
        // than one for each bad field.
        ParameterSizeCheck check(shader);
        if (!check.Values(record.m_VectorParams, record.m_MatrixParams))
            return false;
        for (const ConstantBuffer& buffer : record.m_ConstantBuffers)
        {
            if (!check.Bytes("constant buffer", buffer.m_Name, "m_Size", buffer.m_Size, buffer.m_Size))
                return false;
            if (!check.Values(buffer.m_VectorParams, buffer.m_MatrixParams))
                return false;
            for (const StructParameter& structure : buffer.m_StructParams)
            {
                // The order matters: the structure's own size is tested first, so a negative one
                // is reported as m_StructSize before it is used as the element size of the array.
                if (!check.Bytes("struct parameter", structure.m_Name, "m_StructSize", structure.m_StructSize, structure.m_StructSize) ||
                    !check.Elements("struct parameter", structure.m_Name, structure.m_ArraySize, std::max(structure.m_StructSize, 0)) ||
                    !check.Values(structure.m_VectorMembers, structure.m_MatrixMembers))
                    return false;
            }
        }
        return true;
    }

    bool ProgramTypeRefused(int programType) { return CheckGpuProgramTypeSupport(programType) != 0; }

    // Puts 1 in the upper 16 bits and the structure index in the lower 16: index 2 gives 0x10002,
    // and -1, meaning no structure, gives 0x1FFFF. The mask keeps the sign bits of -1 from
    // overwriting the upper half.
    int MatrixKindAndStruct(int structIndex) { return (1 << 16) | (structIndex & 0xFFFF); }

    // A buffer of -1 means the values lie outside any constant buffer, and a structure index of -1
    // that they are not structure members. Vectors pass the structure index plainly, whereas
    // matrices pass it packed with the kind.
    void AddValues(GpuProgramParameters& table, const dynamic_array<VectorParameter>& vectors, const dynamic_array<MatrixParameter>& matrices, int buffer,
                   int structIndex, std::vector<int32_t>* used)
    {
        for (const VectorParameter& v : vectors)
            table.AddValueParameter(v.m_Name.c_str(), v.m_Index, v.m_ArraySize, v.m_Type, v.m_Dim, buffer, structIndex, used);
        for (const MatrixParameter& m : matrices)
            table.AddMatrixParameter(m.m_Name.c_str(), m.m_Index, m.m_ArraySize, m.m_Type, m.m_RowCount, 4, buffer, MatrixKindAndStruct(structIndex), used);
    }

    Prism::SubProgram* BuildSubProgram(const SerializedSubProgram& record, std::vector<int32_t>* used, const Shader& shader)
    {
        if (ProgramTypeRefused(record.m_GpuProgramType))
            return nullptr;
        // Must come before the allocation and the table calls below, which use the array sizes,
        // buffer sizes and strides without testing them again.
        if (!ParameterSizesFit(record, shader))
            return nullptr;
        const char* shaderName = ShaderNameOf(shader);
        // The custom deleter destroys the half-built sub-program on the early returns below, when
        // a device limit is exceeded.
        std::unique_ptr<Prism::SubProgram, void (*)(Prism::SubProgram*)> sub(
            VELTO_NEW(Prism::SubProgram, kMemShader, shaderName, record.m_GpuProgramType, record.m_ProgramCode.data(), record.m_ProgramCode.size(), used,
                      record.m_KeywordSet),
            [](Prism::SubProgram* p) { Prism::DestroySubProgramObject(p); });

        // Targets 13 to 28 map to 0 to 15, so source 3 with target 15 stores 2 in entry 3. Pairs
        // with other targets are skipped, and the source test keeps the array index in range. If a
        // source occurs twice, the later pair wins.
        for (const ShaderBindChannel& pair : record.m_Channels.m_Channels)
            if (pair.source >= 0 && pair.source < kGpuProgramVertexChannelCount && pair.target >= 13 && pair.target <= 28)
                sub->m_TexcoordForChannel[pair.source] = pair.target - 13;
        // The record's source map is only a fallback: a value already present after construction
        // is kept.
        if (sub->m_RequiredChannels == -1)
            sub->m_RequiredChannels = record.m_Channels.m_SourceMap;

        GpuProgramParameters& table = sub->GetParameters();
        AddValues(table, record.m_VectorParams, record.m_MatrixParams, -1, -1, used);

        GfxDevice* device = GetFrontGfxDevicePointer();
        for (size_t i = 0; i < record.m_ConstantBuffers.size(); ++i)
        {
            const ConstantBuffer& source = record.m_ConstantBuffers[i];
            GpuProgramParameters::ConstantBuffer entry = {};
            entry.nameID = ShaderPropertyNameToID(source.m_Name.c_str());
            // Rounds up to a multiple of 16: 20 becomes 32 and 32 stays 32. The size is known not
            // to be negative here, so the unsigned cast keeps its value.
            entry.size = (uint32_t(source.m_Size) + 15u) & ~15u;
            // Stays -1 when no binding carries the buffer's name; with several of that name, the
            // first one counts.
            entry.bindIndex = -1;
            for (const BufferBinding& binding : record.m_ConstantBufferBindings)
                if (binding.m_Name == source.m_Name)
                {
                    entry.bindIndex = binding.m_Index;
                    break;
                }
            // Compares just the 15 characters of the prefix, so any longer name that begins with
            // it is also marked as instancing.
            entry.kind = std::strncmp(source.m_Name.c_str(), "VeltoInstancing", 15) == 0 ? GpuProgramParameters::kConstantBufferInstancing
                                                                                          : GpuProgramParameters::kConstantBufferOrdinary;
            // Added before its values and exactly once per pass of the loop, so position i in the
            // table matches position i in the record. Skipping a buffer here would shift the
            // indices of all later ones.
            table.m_ConstantBuffers.push_back(entry);
            // Passes the rounded size and no data. Without a front device the step is left out and
            // the table is still built.
            if (device != nullptr)
                device->UpdateConstantBuffer(entry.nameID, nullptr, int(entry.size));
            const int buffer = int(i);
            AddValues(table, source.m_VectorParams, source.m_MatrixParams, buffer, -1, used);
            for (size_t s = 0; s < source.m_StructParams.size(); ++s)
            {
                const StructParameter& structure = source.m_StructParams[s];
                GpuProgramParameters::StructParameter added;
                added.nameID = ShaderPropertyNameToID(structure.m_Name.c_str());
                added.baseOffset = structure.m_Index;
                added.stride = structure.m_StructSize;
                added.arraySize = structure.m_ArraySize;
                added.members.reserve(structure.m_VectorMembers.size() + structure.m_MatrixMembers.size());
                // The structure goes in before its members, so that index s already exists in the
                // table when they are registered with it.
                table.m_ConstantBuffers[i].structs.push_back(added);
                AddValues(table, structure.m_VectorMembers, structure.m_MatrixMembers, buffer, int(s), used);
            }
        }

        for (const TextureParameter& t : record.m_TextureParams)
            table.AddTextureParameter(t.m_Name.c_str(), t.m_Index, t.m_SamplerIndex, t.m_MultiSampled, t.m_Dim, used);
        const GraphicsFeatureCaps& features = GetGraphicsCaps().features;
        // Tests the table's own list after registration rather than the record's count. Reaching
        // the limit exactly is allowed; only exceeding it rejects the program.
        if (int(table.m_Textures.size()) > features.maxTextureUnits)
        {
            const core::string text = Format("Shader '%s' uses %d texture parameters, more than the %d supported by the current graphics device.", shaderName,
                                                   int(table.m_Textures.size()), features.maxTextureUnits);
            PostLogMessageOnce(text.c_str(), kLogModeWarning, shader.GetInstanceID());
            return nullptr;
        }
        for (const UAVParameter& u : record.m_UAVParams)
            table.AddRandomWriteParameter(u.m_Name.c_str(), u.m_Index, u.m_OriginalIndex, used);
        if (int(table.m_RandomWrites.size()) > features.maxRandomWriteTargets)
        {
            const core::string text = Format("Shader '%s' uses %d random write textures, more than the %d supported by the current graphics device.", shaderName,
                                                   int(table.m_RandomWrites.size()), features.maxRandomWriteTargets);
            PostLogMessageOnce(text.c_str(), kLogModeWarning, shader.GetInstanceID());
            return nullptr;
        }
        table.m_Samplers.clear();
        // Packs the sampler into the high 32 bits and the bind point into the low 32: sampler 5 at
        // point 2 becomes 0x0000000500000002. The unsigned cast stops a negative bind point from
        // spreading its sign into the sampler half.
        for (const SamplerParameter& s : record.m_Samplers)
            table.m_Samplers.push_back(uint64_t(s.sampler) << 32 | uint32_t(s.bindPoint));
        for (const BufferBinding& b : record.m_BufferParams)
            table.AddBufferParameter(b.m_Name.c_str(), b.m_Index, used);
        // Comes last, once every kind of parameter has been added.
        table.FinishParameters();
        // Ownership passes to the caller, and the deleter no longer runs.
        return sub.release();
    }
}

Prism::SubProgram* LoadGpuProgramFromShaderBlob(const SerializedSubProgram& record, std::vector<int32_t>* usedPropertyIds, const Shader& shader)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Tiers 0 to 2 must equal the active tier, while a larger number fits every tier: with tier 2
    // active, a record for tier 1 is dropped and one marked 3 goes on.
    if (record.m_ShaderHardwareTier <= 2 && record.m_ShaderHardwareTier != caps.activeTier)
        return nullptr;
    // One missing capability is enough to drop the variant: requirements 5 against capabilities 1
    // leave bit 4 set.
    if ((uint32_t(record.m_ShaderRequirements) & ~caps.shaderCaps) != 0)
        return nullptr;
    if (record.m_BlobIndex != 0xFFFFFFFFu)
    {
        // A type given in the record lets an unsupported variant be dropped before its blob entry
        // is looked up. Type 0 is let through, and the entry's own type is tested instead.
        if (record.m_GpuProgramType != 0 && ProgramTypeRefused(record.m_GpuProgramType))
            return nullptr;
        const uint8_t* entry = nullptr;
        uint32_t length = 0;
        if (!shader.GetProgramBlobEntry(record.m_BlobIndex, entry, length))
        {
            // The null renderer gets no warning, but takes the same fallback of building from the
            // record itself.
            if (Shader::GetRunningRenderer() != kGfxRendererNull)
                WarningStringObject(Format("Failed to find expected binary shader data in '%s'.", ShaderNameOf(shader)).c_str(), shader.GetInstanceID());
            return BuildSubProgram(record, usedPropertyIds, shader);
        }
        const uint32_t compiledType = PeekSubProgramType(entry, entry + length);
        // Rejects an unsupported type before the cost of a full parse. A 0 here means the entry is
        // too short or too old, which is left for the parser to refuse.
        if (compiledType != 0 && ProgramTypeRefused(int(compiledType)))
            return nullptr;
        // The parsed record is owned here and stays alive until the nested call has returned. That
        // call applies the tier, capability and type tests to the entry's own values.
        std::unique_ptr<SerializedSubProgram> parsed(ParseSubProgramEntry(entry, entry + length, nullptr));
        if (parsed != nullptr)
            return LoadGpuProgramFromShaderBlob(*parsed, usedPropertyIds, shader);
        WarningStringObject(Format("Failed to load GpuProgram from binary shader data in '%s'.", ShaderNameOf(shader)).c_str(), shader.GetInstanceID());
    }
    return BuildSubProgram(record, usedPropertyIds, shader);
}
