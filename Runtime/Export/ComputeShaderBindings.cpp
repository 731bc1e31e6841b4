// The internal calls of VeltoEngine.ComputeShader and VeltoEngine.ComputeBuffer: kernels by name,
// values, textures and buffers per kernel, dispatch, and the native buffer behind a managed compute
// buffer.
#include <cstdint>

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/ComputeShader.h"

namespace compute_shader_bindings
{
    ComputeShader& Self(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<ComputeShader>(self); }
    int32_t NameID(ScriptingStringPtr name) { return name != nullptr ? ShaderPropertyNameToID(ScriptingStringToCoreString(name).c_str()) : -1; }
    ComputeBuffer* BufferOf(ScriptingObjectPtr buffer) { return buffer != nullptr ? static_cast<ComputeBuffer*>(ScriptingObjectGetNativeRecord(buffer)) : nullptr; }

    int32_t FindKernel(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        const int kernel = Self(self).FindKernel(NameID(name));
        if (kernel < 0)
            RaiseArgumentException("FindKernel failed");
        return kernel;
    }
    void SetVector(ScriptingObjectPtr self, ScriptingStringPtr name, const void* value)
    {
        (void)Self(self).SetValueParam(NameID(name), 16, &ValueIn<Vector4f>(value), false);
    }
    void SetTexture(ScriptingObjectPtr self, int32_t kernel, ScriptingStringPtr name, ScriptingObjectPtr texture)
    {
        ComputeShader& shader = Self(self);
        Texture* object = dynamic_engine_cast<Texture>(ScriptingObjectGetCachedPtr(texture));
        TextureID id;
        int dimension = 2;
        if (object != nullptr)
        {
            id = object->GetTextureID();
            dimension = object->GetDimension();
        }
        if (!shader.SetTextureParam(kernel, NameID(name), id, dimension, false))
            RaiseArgumentException("SetTexture failed");
    }
    void SetBuffer(ScriptingObjectPtr self, int32_t kernel, ScriptingStringPtr name, ScriptingObjectPtr buffer)
    {
        ComputeShader& shader = Self(self);
        const ComputeBuffer* native = BufferOf(buffer);
        (void)shader.SetBufferParam(kernel, NameID(name), native != nullptr ? native->GetBufferID() : ComputeBufferID(), false);
    }
    void Dispatch(ScriptingObjectPtr self, int32_t kernel, int32_t x, int32_t y, int32_t z) { (void)Self(self).DispatchComputeShader(kernel, x, y, z, nullptr); }

    void InitBuffer(ScriptingObjectPtr self, int32_t count, int32_t stride, int32_t type)
    {
        if (count <= 0 || stride <= 0)
            RaiseArgumentException("ComputeBuffer count and stride must be above zero.");
        ScriptingObjectSetNativeRecord(self, new ComputeBuffer(uint64_t(count), uint64_t(stride), type));
    }
    void DestroyBuffer(ScriptingObjectPtr self) { delete static_cast<ComputeBuffer*>(ScriptingObjectTakeNativeRecord(self)); }
    void InternalSetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int32_t managedStart, int32_t bufferStart, int32_t count, int32_t elementSize)
    {
        ComputeBuffer* buffer = BufferOf(self);
        if (buffer == nullptr || data == nullptr)
            return;
        const size_t length = ScriptingArrayLengthOrZero(data);
        if (managedStart < 0 || count < 0 || elementSize <= 0 || bufferStart < 0 || size_t(managedStart) + size_t(count) > length)
            RaiseArgumentException("Bad indices/count arguments (managedBufferStartIndex:%d computeBufferStartIndex:%d count:%d)", managedStart, bufferStart,
                                   count);
        if (count == 0 || GetGfxDevicePointer() == nullptr)
            return;
        const void* first = ScriptingArrayElementAddress(data, size_t(managedStart), size_t(elementSize));
        buffer->SetData(GetGfxDevice(), false, first, size_t(count) * size_t(elementSize), size_t(bufferStart) * size_t(elementSize));
    }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.ComputeShader::FindKernel", &FindKernel);
        RegisterInternalCallFunction("VeltoEngine.ComputeShader::INTERNAL_CALL_SetVector", &SetVector);
        RegisterInternalCallFunction("VeltoEngine.ComputeShader::SetTexture", &SetTexture);
        RegisterInternalCallFunction("VeltoEngine.ComputeShader::SetBuffer", &SetBuffer);
        RegisterInternalCallFunction("VeltoEngine.ComputeShader::Dispatch", &Dispatch);
        RegisterInternalCallFunction("VeltoEngine.ComputeBuffer::InitBuffer", &InitBuffer);
        RegisterInternalCallFunction("VeltoEngine.ComputeBuffer::DestroyBuffer", &DestroyBuffer);
        RegisterInternalCallFunction("VeltoEngine.ComputeBuffer::InternalSetData", &InternalSetData);
    }

    const InternalCallRegistration registration(&Register);
}
