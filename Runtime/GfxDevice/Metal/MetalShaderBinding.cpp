// Binding programs on the Metal device and uploading their values: each stage's constant buffers are
// registered with the constant-buffer manager, the value streams are converted to the types the
// Metal shaders declare and written into those buffers, and the built-in matrices are written
// before every draw.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalBuffers.h"
#include "Runtime/GfxDevice/Metal/MetalGpuProgram.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    int32_t ReadStreamWord(const uint8_t*& p)
    {
        int32_t word;
        std::memcpy(&word, p, 4);
        p += 4;
        return word;
    }

    int32_t TruncateToInt(float value)
    {
        if (std::isnan(value))
            return 0;
        if (value >= 2147483647.0f)
            return std::numeric_limits<int32_t>::max();
        if (value <= -2147483648.0f)
            return std::numeric_limits<int32_t>::min();
        return (int32_t)value;
    }

    class DeviceBinder final : public metal::ConstantBufferBinder
    {
    public:
        explicit DeviceBinder(GfxDeviceMetalBase& device) : m_Device(device) {}
        void BindConstantBuffer(int stage, const mtl::BufferRef& buffer, uint32_t offset, int index) override
        {
            m_Device.BindBufferCached(stage == 1 || stage == 2 ? stage : 0, buffer, offset, index);
        }

    private:
        GfxDeviceMetalBase& m_Device;
    };

    // Value stream element sizes: scalars 4 bytes, vectors 16, matrices 64.
    size_t ElementBytes(const GpuProgramParameters::ValueParameter& value)
    {
        if ((value.matrixKind & 1) != 0)
            return 64;
        return value.columns <= 1 ? 4 : 16;
    }
}

uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent == 0xFFu)
        return (uint16_t)(sign | 0x7C00u | (mantissa != 0 ? 0x200u | (mantissa >> 13) : 0u));
    const int halfExponent = (int)exponent - 127 + 15;
    if (halfExponent >= 31)
        return (uint16_t)(sign | 0x7C00u);
    if (halfExponent <= 0)
    {
        if (halfExponent < -10)
            return (uint16_t)sign;
        mantissa |= 0x800000u;
        const int shift = 14 - halfExponent;
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1u);
        const uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1u) != 0))
            ++half;
        return (uint16_t)(sign | half);
    }
    uint32_t half = ((uint32_t)halfExponent << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u) != 0))
        ++half;  // a carry into the exponent rounds up to the next power of two (or infinity)
    return (uint16_t)(sign | half);
}

void WriteConstantValues(metal::ConstantBuffers& buffers, int bufferIndex, int type, uint32_t offset, const float* values, uint32_t count)
{
    if (bufferIndex == -1 || values == nullptr || count == 0)
        return;
    if (type == 0)
    {
        (void)buffers.Write(bufferIndex, offset, values, count * 4);
        return;
    }
    const size_t elementSize = type == 2 ? 1 : (type == 3 || type == 4) ? 2 : 4;
    // Up to 1,999 bools, 999 halfs or shorts and 499 integers convert on the stack.
    const size_t stackLimit = type == 2 ? 1999 : elementSize == 2 ? 999 : 499;
    uint8_t stack[2000];
    std::vector<uint8_t> heap;
    uint8_t* out = stack;
    if (count > stackLimit)
    {
        heap.resize(count * elementSize);
        out = heap.data();
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        switch (type)
        {
            case 2:
                out[i] = values[i] != 0.0f ? 1 : 0;
                break;
            case 3:
            {
                const uint16_t half = FloatToHalf(values[i]);
                std::memcpy(out + 2 * i, &half, 2);
                break;
            }
            case 4:
            {
                const int16_t value = (int16_t)TruncateToInt(values[i]);
                std::memcpy(out + 2 * i, &value, 2);
                break;
            }
            default:
            {
                const int32_t value = TruncateToInt(values[i]);
                std::memcpy(out + 4 * i, &value, 4);
                break;
            }
        }
    }
    (void)buffers.Write(bufferIndex, offset, out, (uint32_t)(count * elementSize));
}

const uint8_t* WriteValueBlock(const MetalStreamContext& context, const std::vector<GpuProgramParameters::ValueParameter>& parameters, const uint8_t* p)
{
    std::vector<float> compact;
    for (int32_t word = ReadStreamWord(p); word != kValueBlockTerminator; word = ReadStreamWord(p))
    {
        const size_t position = (uint32_t)word & 0xFFFFu;
        const uint32_t n = (uint32_t)word >> 16;
        if (position >= parameters.size())
            return nullptr;  // a stream of another description: nothing more can be read safely
        const GpuProgramParameters::ValueParameter& parameter = parameters[position];
        const size_t bytes = ElementBytes(parameter) * n;
        if (context.constantBuffers != nullptr && context.bufferIndex != -1 && n != 0)
        {
            const float* data = reinterpret_cast<const float*>(p);
            float aligned[64];
            if (bytes <= sizeof(aligned))
            {
                std::memcpy(aligned, p, bytes);
                data = aligned;
            }
            else
            {
                compact.assign(bytes / 4, 0.0f);
                std::memcpy(compact.data(), p, bytes);
                data = compact.data();
            }
            uint32_t count;
            if ((parameter.matrixKind & 1) != 0)
                count = 16 * n;
            else if (parameter.columns <= 1)
                count = n;
            else if (parameter.columns == 2)
            {
                // float2 arrays sit 8 bytes apart in a Metal buffer: each element's two values.
                std::vector<float> pairs(2 * (size_t)n);
                for (uint32_t e = 0; e < n; ++e)
                {
                    pairs[2 * e] = data[4 * e];
                    pairs[2 * e + 1] = data[4 * e + 1];
                }
                WriteConstantValues(*context.constantBuffers, context.bufferIndex, parameter.type, (uint32_t)parameter.index, pairs.data(), 2 * n);
                p += bytes;
                continue;
            }
            else
                count = 4 * n;
            WriteConstantValues(*context.constantBuffers, context.bufferIndex, parameter.type, (uint32_t)parameter.index, data, count);
        }
        p += bytes;
    }
    return p;
}

const uint8_t* BindBufferParameters(const MetalStreamContext& context, const std::vector<GpuProgramParameters::BufferParameter>& parameters, const uint8_t* p)
{
    for (int32_t position = ReadStreamWord(p); position != -1; position = ReadStreamWord(p))
    {
        const int32_t handle = ReadStreamWord(p);
        if (handle == 0 || context.device == nullptr || position < 0 || (size_t)position >= parameters.size())
            continue;
        context.device->BindRandomWriteBuffer(ComputeBufferID{(uint32_t)handle}, parameters[(size_t)position].index, context.stage, false);
    }
    return p;
}

const uint8_t* ApplyGpuProgram(GfxDeviceMetalBase& device, const GpuProgramMetal& program, const GpuProgramParameters& parameters, const uint8_t* values)
{
    if (values == nullptr)
        return nullptr;
    metal::ConstantBuffers& buffers = device.GetConstantBuffers();
    MetalStreamContext context{&buffers, -1, program.GetStage(), &device};
    // Values outside any constant buffer are not used on Metal: read past them.
    const uint8_t* p = WriteValueBlock(context, parameters.m_Values, values);
    for (const GpuProgramParameters::ConstantBuffer& buffer : parameters.m_ConstantBuffers)
    {
        if (p == nullptr)
            return nullptr;
        context.bufferIndex = buffers.Find(metal::MakeConstantBufferKey(buffer.nameID, buffer.size));
        p = WriteValueBlock(context, buffer.values, p);
    }
    if (p == nullptr)
        return nullptr;
    int32_t textureCount;
    std::memcpy(&textureCount, p, 4);
    if (textureCount > 0)
        device.SetTextures(program.GetStage() == 1 ? kShaderVertex : kShaderFragment, textureCount, reinterpret_cast<const GfxTextureBinding*>(p + 4));
    p += 4 + 16 * (size_t)std::max(textureCount, 0);
    context.bufferIndex = -1;
    return BindBufferParameters(context, parameters.m_Buffers, p);
}

// ---- The device's part ---------------------------------------------------------------------------

metal::ConstantBuffers& GfxDeviceMetalBase::GetConstantBuffers()
{
    if (!m_ConstantBuffers.HasScratch())
        m_ConstantBuffers.SetScratch(&Self().GetMainScratch());
    return m_ConstantBuffers;
}

void GfxDeviceMetalBase::BindBufferCached(int stage, const mtl::BufferRef& buffer, uint32_t offset, int index)
{
    if (stage < 0 || stage > 2 || index < 0 || index > 30 || buffer == nullptr)
        return;
    const void* bound = m_BoundBuffers[stage][index];
    if (bound == buffer.get() && m_BoundOffsets[stage][index] == (int)offset)
        return;
    const bool onlyOffset = bound == buffer.get();
    if (stage == 0)
    {
        const mtl::ComputeCommandEncoderRef& encoder = m_ComputeEncoder;
        if (encoder == nullptr)
            return;
        if (onlyOffset)
            encoder->SetBufferOffset(offset, index);
        else
            encoder->SetBuffer(buffer, offset, index);
    }
    else
    {
        if (m_RenderEncoder == nullptr)
            return;
        if (stage == 1)
        {
            if (onlyOffset)
                m_RenderEncoder->SetVertexBufferOffset(offset, index);
            else
                m_RenderEncoder->SetVertexBuffer(buffer, offset, index);
        }
        else if (onlyOffset)
            m_RenderEncoder->SetFragmentBufferOffset(offset, index);
        else
            m_RenderEncoder->SetFragmentBuffer(buffer, offset, index);
    }
    m_BoundBuffers[stage][index] = buffer.get();
    m_BoundOffsets[stage][index] = (int)offset;
}

void GfxDeviceMetalBase::BindConstantBuffersNow()
{
    DeviceBinder binder(*this);
    GetConstantBuffers().BindAll(binder);
}

void GfxDeviceMetalBase::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const uint8_t* const* values)
{
    EnsureRenderPass();
    metal::ConstantBuffers& buffers = GetConstantBuffers();
    buffers.ResetLayout();
    for (int stage = 1; stage < 6; ++stage)
    {
        GpuProgram* program = programs != nullptr ? programs[stage - 1] : nullptr;
        const GpuProgramParameters* table = parameters != nullptr ? parameters[stage - 1] : nullptr;
        m_ActivePrograms[stage] = program;
        m_ActiveProgramParams[stage] = table;
        if (program == nullptr || table == nullptr)
            continue;
        for (const GpuProgramParameters::ConstantBuffer& buffer : table->m_ConstantBuffers)
            buffers.Register(metal::MakeConstantBufferKey(buffer.nameID, buffer.size), buffer.size, buffer.kind == GpuProgramParameters::kConstantBufferInstancing,
                             stage, buffer.bindIndex);
    }
    for (int stage = 1; stage < 6; ++stage)
    {
        GpuProgram* program = m_ActivePrograms[stage];
        const GpuProgramParameters* table = GetActiveProgramParameters(stage);
        const uint8_t* stream = values != nullptr ? values[stage - 1] : nullptr;
        if (program == nullptr || table == nullptr || stream == nullptr || program->m_KindWord != 2 || program->m_StageWord == -1)
            continue;
        (void)ApplyGpuProgram(*this, *static_cast<const GpuProgramMetal*>(program), *table, stream);
    }
    std::memset(m_BuiltinMatrixBindings, 0, sizeof(m_BuiltinMatrixBindings));
    for (int slot = 0; slot < 6; ++slot)
        for (int stage = 1; stage < 6; ++stage)
            m_BuiltinMatrixBindings[slot].constantBufferIndex[stage - 1] = -1;
    for (int stage = 1; stage < 6; ++stage)
    {
        const GpuProgramParameters* table = GetActiveProgramParameters(stage);
        if (table == nullptr)
            continue;
        for (int slot = 0; slot < 6; ++slot)
        {
            const GpuProgramParameters::BuiltinMatrixSlot& builtin = table->m_BuiltinMatrices[slot];
            m_BuiltinMatrixBindings[slot].parameters[stage - 1] = &builtin;
            if (builtin.location < 0)
                continue;
            m_BuiltinMatrixBindings[slot].stageMask |= (uint8_t)(1u << (stage - 1));
            m_BuiltinMatrixBindings[slot].constantBufferIndex[stage - 1] = buffers.Find(builtin.constantBufferKey);
        }
    }
}

namespace
{
    void WriteBuiltinMatrix(metal::ConstantBuffers& buffers, const uint8_t mask, const void* const* slots, const int* indices, const Matrix4x4f& matrix)
    {
        for (int stage = 1; stage < 6; ++stage)
        {
            if ((mask & (1u << (stage - 1))) == 0 || indices[stage - 1] < 0)
                continue;
            const auto* slot = static_cast<const GpuProgramParameters::BuiltinMatrixSlot*>(slots[stage - 1]);
            (void)buffers.Write(indices[stage - 1], (uint32_t)slot->location, matrix.m_Data, 64);
        }
    }
}

void GfxDeviceMetalBase::BeforeDrawCall()
{
    (void)GetWorldViewMatrix();
    EnsureRenderPass();
    metal::ConstantBuffers& buffers = GetConstantBuffers();
    auto write = [&](int slot, const Matrix4x4f& matrix) {
        const BuiltinMatrixBinding& binding = m_BuiltinMatrixBindings[slot];
        if (binding.stageMask != 0)
            WriteBuiltinMatrix(buffers, binding.stageMask, binding.parameters, binding.constantBufferIndex, matrix);
    };
    // Slots: 0 world, 1 inverse world, 2 view, 3 inverse view, 4 projection, 5 view-projection.
    write(0, m_WorldMatrix);
    if (m_BuiltinMatrixBindings[1].stageMask != 0)
    {
        Matrix4x4f inverse;
        (void)InvertAffineMatrix4x4(m_WorldMatrix, inverse);  // a singular world matrix leaves the identity
        write(1, inverse);
    }
    if (GetMatrixChangeFlags() != 0)
    {
        const BuiltinShaderParamValues& builtins = GetBuiltinParamValues();
        if ((GetMatrixChangeFlags() & 1) != 0)
        {
            write(2, builtins.matrices[kShaderMatView]);
            write(3, builtins.matrices[kShaderMatInvView]);
        }
        if ((GetMatrixChangeFlags() & 2) != 0)
            write(4, builtins.matrices[kShaderMatProj]);
        write(5, builtins.matrices[kShaderMatViewProj]);
        ClearMatrixChangeFlags();
    }
    // The stereo step ends with SetStereoConstants, which binds the constant buffers.
    m_Stereo.PrepareStereoDraw();
    for (int j = 0; j <= m_RandomWriteTargetMax && j < 8; ++j)
    {
        if (m_RandomWriteTextures[j] != 0)
        {
            GfxTextureBinding binding;
            binding.textureUnit = j;
            binding.samplerUnit = -1;
            binding.flags = 0;
            binding.texture = TextureID{m_RandomWriteTextures[j]};
            SetTextures(kShaderFragment, 1, &binding);
        }
        else if (m_RandomWriteBuffers[j] != 0)
            BindRandomWriteBuffer(ComputeBufferID{m_RandomWriteBuffers[j]}, j, 2, true);
    }
}

void GfxDeviceMetalBase::SetStereoConstants(int eyeMode, bool bindOnly)
{
    metal::ConstantBuffers& buffers = GetConstantBuffers();
    DeviceBinder binder(*this);
    const int eyeEntry = buffers.GetStereoEyeIndexEntry();
    if (eyeEntry >= 0)
    {
        const int32_t eye = eyeMode == 2 ? 0 : eyeMode;
        (void)buffers.Write(eyeEntry, 0, &eye, 4);
    }
    if (bindOnly)
    {
        buffers.BindDrawConstants(binder);
        return;
    }
    const int stereoEntry = buffers.GetStereoGlobalsEntry();
    if (stereoEntry >= 0)
    {
        // In pieces, so that unchanged matrices and vectors cause no copy: per eye eight matrices
        // and two vectors.
        const uint8_t* block = m_Stereo.GetBlock(eyeMode == 2 ? 0 : 1).bytes;
        for (int pair = 0; pair < 8; ++pair)
            for (int eye = 0; eye < 2; ++eye)
            {
                const uint32_t at = (uint32_t)(128 * pair + 64 * eye);
                (void)buffers.Write(stereoEntry, at, block + at, 64);
            }
        for (uint32_t at = 1024; at < 1088; at += 16)
            (void)buffers.Write(stereoEntry, at, block + at, 16);
    }
    buffers.BindAll(binder);
    // The per-draw buffers of a new layout are bound with the rest.
    buffers.BindDrawConstants(binder);
}

void GfxDeviceMetalBase::SetDrawCallInfo(int firstInstance, int instanceCount)
{
    metal::ConstantBuffers& buffers = GetConstantBuffers();
    const int entry = buffers.GetDrawCallInfoEntry();
    if (entry >= 0)
    {
        const int32_t info[4] = {firstInstance, std::max(instanceCount, 1), 0, 0};
        (void)buffers.Write(entry, 0, info, sizeof(info));
    }
    DeviceBinder binder(*this);
    buffers.BindDrawConstants(binder);
}

void GfxDeviceMetalBase::UpdateConstantBuffer(int nameID, const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return;
    // (Also reached from the base's construction, before the scratch buffers exist: nothing is
    // registered then.)
    int entry = m_ConstantBuffers.Find(metal::MakeConstantBufferKey(nameID, (uint32_t)size));
    if (entry < 0)
        entry = m_ConstantBuffers.FindByName(nameID);
    if (entry >= 0)
        (void)GetConstantBuffers().Write(entry, 0, data, (uint32_t)size);
}

void GfxDeviceMetalBase::SetConstantBuffers(const uint64_t* ids, const uint64_t* records, int count, int)
{
    if (ids == nullptr || records == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        m_ConstantBuffers.Resize(ids[i], (uint32_t)(records[i] >> 32));
}

void GfxDeviceMetalBase::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (properties.GetPropertyCount() == 0)
        return;
    EnsureRenderPass();
    for (int stage = 1; stage < 6; ++stage)
    {
        GpuProgram* program = m_ActivePrograms[stage];
        const GpuProgramParameters* table = GetActiveProgramParameters(stage);
        if (program == nullptr || table == nullptr || program->m_KindWord != 2 || program->m_StageWord == -1)
            continue;
        GpuProgramValueStream stream;
        WriteSheetParameterValues(*table, properties, stream);
        if (!stream.empty())
            (void)ApplyGpuProgram(*this, *static_cast<const GpuProgramMetal*>(program), *table, stream.data());
    }
}

void GfxDeviceMetalBase::BindRandomWriteBuffer(ComputeBufferID id, int index, int stage, bool written)
{
    BufferMetal* buffer = Self().FindComputeBuffer(id);
    if (buffer == nullptr || buffer->GetRegion().buffer == nullptr)
        return;
    // The data starts after the counter word.
    BindBufferCached(stage == 1 ? 1 : 2, buffer->GetRegion().buffer, buffer->GetRegion().offset + (uint32_t)buffer->CounterSize(), index);
    if (written)
    {
        buffer->lastGpuWriter = m_CommandBuffer;
        buffer->gpuWritten = true;
        if (buffer->HasCounter())
            buffer->lastCounterUser = m_CommandBuffer;
    }
}
