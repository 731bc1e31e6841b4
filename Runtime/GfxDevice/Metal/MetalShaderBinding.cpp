// Shader binding and parameter upload: each stage's constant buffers registered with the manager,
// value parameters converted to the type the Metal shader declares and written, textures and buffer
// parameters bound, and the table of where each stage keeps its built-in matrices.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalBuffers.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Math/FloatToHalf.h"

namespace
{
    // The reader of a packed stream; with an end it never reads past it.
    struct StreamReader
    {
        const uint8_t* position;
        // Null means no bound is known and Has then accepts any size, so the stream's own counts
        // and terminators must be right.
        const uint8_t* end;
        // Once false it stays false and makes Has refuse every size, so one failed read ends all
        // later ones.
        bool ok = true;
        bool Has(size_t bytes) const { return ok && (end == nullptr || (size_t)(end - position) >= bytes); }
        // Failure returns -1, which the callers' loops also take as a terminator. The copy through
        // memcpy allows a position that is not 4-byte aligned.
        int32_t Word()
        {
            if (!Has(4))
            {
                ok = false;
                return -1;
            }
            int32_t word;
            std::memcpy(&word, position, 4);
            position += 4;
            return word;
        }
        // Returns a pointer into the stream itself, valid only as long as the stream is. A refused
        // request leaves the position unmoved.
        const uint8_t* Take(size_t bytes)
        {
            if (!Has(bytes))
            {
                ok = false;
                return nullptr;
            }
            const uint8_t* data = position;
            position += bytes;
            return data;
        }
    };

    int EngineStageOf(int stage) { return stage == 1 ? kShaderVertex : kShaderFragment; }

    // Truncation toward zero that stays defined for NaN (0) and values past the 32-bit range
    // (the nearest end).
    int32_t TruncateToInt(float value)
    {
        if (std::isnan(value))
            return 0;
        // The literal rounds to 2^31 as a float, so the comparison catches each value whose cast
        // would overflow; the next float below, 2147483520, still fits.
        if (value >= 2147483647.0f)
            return std::numeric_limits<int32_t>::max();
        if (value <= -2147483648.0f)
            return std::numeric_limits<int32_t>::min();
        return (int32_t)value;
    }
}

// Here count is a number of scalars and offset is in bytes. Type 0 is written as float without
// conversion, 2 becomes one-byte bools, 3 halfs, 4 shorts, and other types 32-bit integers. A
// negative buffer index writes nothing, which lets callers read through a block that has no
// destination.
void GfxDeviceMetalBase::WriteConstantValues(int bufferIndex, int type, uint32_t offset, const float* values, uint32_t count)
{
    if (bufferIndex < 0 || values == nullptr || count == 0)
        return;
    if (type == 0)
    {
        (void)m_ConstantBuffers.Write(bufferIndex, offset, values, count * 4);
        return;
    }
    // Up to 1,999 bools, 999 halfs or shorts and 499 integers convert on the stack.
    const size_t elementSize = type == 2 ? 1 : (type == 3 || type == 4) ? 2 : 4;
    // Each limit fits the 2000-byte array: 999 two-byte elements take 1998 bytes and 499 four-byte
    // ones 1996.
    const size_t stackLimit = type == 2 ? 1999 : elementSize == 2 ? 999 : 499;
    alignas(4) uint8_t stack[2000];
    // Declared outside the branch so that the storage behind out lives until the final Write.
    std::vector<uint8_t> heap;
    uint8_t* out = stack;
    if (count > stackLimit)
    {
        heap.resize((size_t)count * elementSize);
        out = heap.data();
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        if (type == 2)
            out[i] = values[i] != 0.0f ? 1 : 0;
        else if (type == 3)
        {
            const uint16_t half = FloatToHalf(values[i]);
            std::memcpy(out + 2 * (size_t)i, &half, 2);
        }
        else if (type == 4)
        {
            const int16_t value = (int16_t)TruncateToInt(values[i]);
            std::memcpy(out + 2 * (size_t)i, &value, 2);
        }
        else
        {
            const int32_t value = TruncateToInt(values[i]);
            std::memcpy(out + 4 * (size_t)i, &value, 4);
        }
    }
    (void)m_ConstantBuffers.Write(bufferIndex, offset, out, (uint32_t)((size_t)count * elementSize));
}

namespace
{
    // One value block: (count << 16 | position) headers with their data, until the terminator.
    void WriteValueBlock(GfxDeviceMetalBase& device, StreamReader& reader, const std::vector<GpuProgramParameters::ValueParameter>& values, int bufferIndex)
    {
        for (;;)
        {
            // The low half is an index into values and the high half an element count: 0x00030002
            // means three elements for values[2].
            const int32_t header = reader.Word();
            if (!reader.ok || (header & 0xFFFF) == 0xFFFF)
                return;
            const uint32_t position = (uint32_t)header & 0xFFFF;
            const uint32_t n = (uint32_t)header >> 16;
            if (position >= values.size())
            {
                // The payload size depends on the parameter's description, so an unknown position
                // cannot be skipped over. Clearing ok stops this block and the reads of all later
                // sections.
                reader.ok = false;
                return;
            }
            const GpuProgramParameters::ValueParameter& value = values[position];
            if ((value.matrixKind & 1) != 0)
            {
                // A matrix element is 16 floats, so two of them take 128 bytes here and are
                // written as 32 values.
                const uint8_t* data = reader.Take((size_t)n * 64);
                if (data != nullptr)
                    device.WriteConstantValues(bufferIndex, value.type, (uint32_t)value.index, reinterpret_cast<const float*>(data), n * 16);
            }
            else if (value.columns <= 1)
            {
                const uint8_t* data = reader.Take((size_t)n * 4);
                if (data != nullptr)
                    device.WriteConstantValues(bufferIndex, value.type, (uint32_t)value.index, reinterpret_cast<const float*>(data), n);
            }
            else
            {
                // Vectors take 16 bytes per element in the stream whatever their column count,
                // while the scalars above are packed at 4 bytes.
                const uint8_t* data = reader.Take((size_t)n * 16);
                // The failed Take has cleared ok, so the next header read ends the loop.
                if (data == nullptr)
                    continue;
                if (value.columns == 2)
                {
                    // float2 elements sit 8 bytes apart in the shader: two values of each 16-byte element.
                    std::vector<float> packed((size_t)n * 2);
                    // Element 1 is read from byte 16 and lands at packed[2].
                    for (uint32_t e = 0; e < n; ++e)
                        std::memcpy(&packed[(size_t)e * 2], data + (size_t)e * 16, 8);
                    device.WriteConstantValues(bufferIndex, value.type, (uint32_t)value.index, packed.data(), n * 2);
                }
                else
                {
                    // All four floats of each element are written, for three columns as well,
                    // which keeps the elements evenly spaced.
                    device.WriteConstantValues(bufferIndex, value.type, (uint32_t)value.index, reinterpret_cast<const float*>(data), n * 4);
                }
            }
        }
    }
}

// An unknown id, or a buffer without Metal storage, leaves the slot's binding untouched. Stage 1
// binds to the vertex slot, others to the fragment one.
void GfxDeviceMetalBase::BindRandomWriteBuffer(ComputeBufferID id, int index, int stage, bool written)
{
    BufferMetal* buffer = Self().FindComputeBuffer(id);
    if (buffer == nullptr || buffer->GetRegion().buffer == nullptr)
        return;
    buffer->StampUse();
    BindBuffer(stage == 1 ? 1 : 2, buffer->GetRegion().buffer, 0, index);
    // Read-only bindings, the only kind ApplyGpuProgram makes, leave the writer and counter marks
    // as they were.
    if (written)
    {
        buffer->lastGpuWriter = m_CommandBuffer;
        buffer->gpuWritten = true;
        if (buffer->HasCounter())
            buffer->lastCounterUser = m_CommandBuffer;
    }
}

// The stream's sections carry no tags, so they must be read in exactly the order they were
// written: loose values, one value block per constant buffer, textures, buffer parameters,
// samplers. The result points just past the last byte consumed.
const uint8_t* GfxDeviceMetalBase::ApplyGpuProgram(int stage, const GpuProgramParameters& parameters, const uint8_t* stream, const uint8_t* end)
{
    StreamReader reader{stream, end};
    // Loose values have no constant buffer; index -1 consumes them without writing.
    WriteValueBlock(*this, reader, parameters.m_Values, -1);
    // The key has the size in the high half and the name in the low half, as at registration: size
    // 256 and name 7 give 0x10000000007. The uint32_t cast keeps a negative name from
    // sign-extending over the size. The block is consumed even if its buffer gets a negative
    // index, so the reader stays in step.
    for (const GpuProgramParameters::ConstantBuffer& buffer : parameters.m_ConstantBuffers)
        WriteValueBlock(*this, reader, buffer.values, m_ConstantBuffers.Find((uint64_t)buffer.size << 32 | (uint32_t)buffer.nameID));
    const int32_t textureCount = reader.Word();
    // With a known end, the array is sized only after all its 16-byte records are known to be
    // present.
    if (textureCount > 0 && reader.Has((size_t)textureCount * 16))
    {
        std::vector<GfxTextureBinding> bindings((size_t)textureCount);
        for (GfxTextureBinding& binding : bindings)
        {
            // Four words per record, in this order; flags keeps only the low byte of its word.
            binding.textureUnit = reader.Word();
            binding.samplerUnit = reader.Word();
            binding.flags = (uint8_t)reader.Word();
            binding.texture.id = (uint32_t)reader.Word();
        }
        SetTextures(EngineStageOf(stage), textureCount, bindings.data());
    }
    for (;;)
    {
        const int32_t parameterIndex = reader.Word();
        if (!reader.ok || parameterIndex == -1)
            break;
        const int32_t handle = reader.Word();
        // A zero handle or an index out of range skips just this pair. The reader stays in step
        // because each pair is two words, whatever it names.
        if (handle != 0 && parameterIndex >= 0 && (size_t)parameterIndex < parameters.m_Buffers.size())
        {
            ComputeBufferID id;
            id.id = (uint32_t)handle;
            BindRandomWriteBuffer(id, parameters.m_Buffers[(size_t)parameterIndex].index, stage, false);
        }
    }
    // Sampler records are stepped over at 8 bytes each and not bound here, so that the returned
    // position lies after them.
    const int32_t samplerCount = reader.Word();
    if (samplerCount > 0)
        (void)reader.Take((size_t)samplerCount * 8);
    return reader.position;
}

// Works in three passes over the stages: register constant buffers, apply values, then build the
// matrix table. Values and matrices look buffers up by key, so registration has to be finished
// first. Stages count from 1 while the incoming arrays start at 0, hence stage - 1.
void GfxDeviceMetalBase::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const uint8_t* const* values)
{
    EnsureRenderPass();
    m_ConstantBuffers.ResetLayout();
    for (int stage = 1; stage <= kShaderStageCount; ++stage)
    {
        // Stored before the null test below, so a stage without a program drops the one from the
        // previous call.
        m_ActivePrograms[stage] = programs != nullptr ? programs[stage - 1] : nullptr;
        m_ActiveProgramParams[stage] = parameters != nullptr ? parameters[stage - 1] : nullptr;
        const GpuProgramParameters* description = static_cast<const GpuProgramParameters*>(m_ActiveProgramParams[stage]);
        if (m_ActivePrograms[stage] == nullptr || description == nullptr)
            continue;
        for (const GpuProgramParameters::ConstantBuffer& buffer : description->m_ConstantBuffers)
            m_ConstantBuffers.Register((uint64_t)buffer.size << 32 | (uint32_t)buffer.nameID, buffer.size, buffer.kind == GpuProgramParameters::kConstantBufferInstancing,
                                       stage, buffer.bindIndex);
    }
    for (int stage = 1; stage <= kShaderStageCount; ++stage)
    {
        const GpuProgramParameters* description = static_cast<const GpuProgramParameters*>(m_ActiveProgramParams[stage]);
        // No end is passed, so each stream has to be complete and properly terminated.
        if (m_ActivePrograms[stage] != nullptr && description != nullptr && values != nullptr && values[stage - 1] != nullptr)
            (void)ApplyGpuProgram(stage, *description, values[stage - 1], nullptr);
    }
    // Clears the stage masks of the previous programs, since the loop below only adds bits.
    std::memset(m_BuiltinMatrixBindings, 0, sizeof(m_BuiltinMatrixBindings));
    for (int stage = 1; stage <= kShaderStageCount; ++stage)
    {
        const GpuProgramParameters* description = static_cast<const GpuProgramParameters*>(m_ActiveProgramParams[stage]);
        if (description == nullptr)
            continue;
        for (int slot = 0; slot < 6; ++slot)
        {
            const GpuProgramParameters::BuiltinMatrixSlot& record = description->m_BuiltinMatrices[slot];
            BuiltinMatrixBinding& binding = m_BuiltinMatrixBindings[slot];
            // The table keeps the address of the location, not its value, so the parameter object
            // must outlive the table's use.
            binding.parameters[stage - 1] = &record.location;
            // Set before the location test so that an absent matrix does not look as if it lived
            // in constant buffer 0.
            binding.constantBufferIndex[stage - 1] = -1;
            if (record.location < 0)
                continue;
            // One bit per stage: stages 1 and 2 both using the matrix give 3.
            binding.stageMask = (uint8_t)(binding.stageMask | (1u << (stage - 1)));
            binding.constantBufferIndex[stage - 1] = m_ConstantBuffers.Find(record.constantBufferKey);
        }
    }
}

// Applies the sheet on top of the programs that SetShadersThreadable made active; a stage without
// a program and its parameters is skipped. An empty sheet returns before a render pass is ensured.
void GfxDeviceMetalBase::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (properties.GetPropertyCount() == 0)
        return;
    EnsureRenderPass();
    for (int stage = 1; stage <= kShaderStageCount; ++stage)
    {
        const GpuProgramParameters* description = static_cast<const GpuProgramParameters*>(m_ActiveProgramParams[stage]);
        if (m_ActivePrograms[stage] == nullptr || description == nullptr)
            continue;
        // A fresh stream for each stage, because the layout follows that stage's own parameter
        // description. It is built here, so its end is known and the reader can check against it.
        GpuProgramValueStream stream;
        WriteSheetParameterValues(*description, properties, stream);
        if (!stream.empty())
            (void)ApplyGpuProgram(stage, *description, stream.data(), stream.data() + stream.size());
    }
}

void GfxDeviceMetalBase::SetStereoConstants(int eyeMode, bool bindOnly)
{
    auto bind = [this](int stage, const mtl::BufferRef& buffer, uint32_t offset, int index) { BindBuffer(stage, buffer, offset, index); };
    const int eyeEntry = m_ConstantBuffers.StereoEyeIndexEntry();
    if (eyeEntry >= 0)
    {
        // Mode 2 uses eye index 0 and, further down, stereo block 0; the other modes pass their
        // own number as the index and use block 1.
        const int32_t eye = eyeMode == 2 ? 0 : eyeMode;
        (void)m_ConstantBuffers.Write(eyeEntry, 0, &eye, 4);
    }
    // This path still refreshes the eye index above but leaves the stereo globals as last written.
    if (bindOnly)
    {
        m_ConstantBuffers.BindDrawConstants(bind);
        return;
    }
    const int stereoEntry = m_ConstantBuffers.StereoGlobalsEntry();
    if (stereoEntry >= 0)
    {
        // In pieces, so that unchanged matrices and vectors cause no copy: for each eye eight
        // matrices and two vectors.
        const uint8_t* block = m_Stereo.GetBlock(eyeMode == 2 ? 0 : 1).bytes;
        // The eyes are interleaved within each pair. Matrix pair 3 for eye 1 sits at 128 * 3 + 64
        // = 448; the vectors follow the 1024 bytes of matrices, the last at 1024 + 32 + 16 = 1072,
        // so the block ends at 1088.
        for (uint32_t eye = 0; eye < 2; ++eye)
        {
            for (uint32_t pair = 0; pair < 8; ++pair)
                (void)m_ConstantBuffers.Write(stereoEntry, 128 * pair + 64 * eye, block + 128 * pair + 64 * eye, 64);
            for (uint32_t pair = 0; pair < 2; ++pair)
                (void)m_ConstantBuffers.Write(stereoEntry, 1024 + 32 * pair + 16 * eye, block + 1024 + 32 * pair + 16 * eye, 16);
        }
    }
    m_ConstantBuffers.BindAll(bind);
}
