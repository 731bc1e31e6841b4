// The internal calls of VeltoEngine.ComputeShader and VeltoEngine.ComputeBuffer: kernels by name,
// values, textures and buffers by property id per kernel, dispatch, and the native buffer behind a
// managed compute buffer (its first field).
#include <cstdint>

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Shaders/Material/ComputeShader.h"

namespace compute_shader_bindings
{
    // Raises when the managed object has no native shader behind it, so the callers below use the
    // reference without a null check.
    ComputeShader& Self(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<ComputeShader>(self); }

    int32_t FindKernel(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        // The kernel name is turned into a property id first; the shader looks kernels up by id,
        // not by text.
        const int kernel = Self(self).FindKernel(ShaderPropertyIDFromScriptingString(name));
        // A negative index means that no kernel matched. It is raised here so that a script never
        // receives it and hands it on to SetTexture, SetBuffer or Dispatch.
        if (kernel < 0)
            RaiseVeltoException("FindKernel failed");
        return kernel;
    }
    // The value is the address of the managed vector. Four floats of 4 bytes give the 16 passed as
    // the size.
    void SetVector(ScriptingObjectPtr self, int32_t nameID, const void* value)
    {
        (void)Self(self).SetValueParam(nameID, 16, &ValueIn<Vector4f>(value), false);
    }
    void SetTexture(ScriptingObjectPtr self, int32_t kernel, int32_t nameID, ScriptingObjectPtr texture)
    {
        // The texture is checked before the shader: a null one raises first.
        Texture* object = dynamic_engine_cast<Texture>(&ScriptingObjectToNativeOrThrow(texture));
        // Resolved before the cast result is tested, so a missing shader raises its own exception
        // rather than "SetTexture failed".
        ComputeShader& shader = Self(self);
        // The null test must stay first: it covers an object that is not a texture, and the calls
        // to its right read the texture's id and dimension.
        if (object == nullptr || !shader.SetTextureParam(kernel, nameID, object->GetTextureID(), object->GetDimension(), false))
            RaiseVeltoException("SetTexture failed");
    }
    void SetBuffer(ScriptingObjectPtr self, int32_t kernel, int32_t nameID, ScriptingObjectPtr buffer)
    {
        // The buffer is resolved before the shader, so a buffer without a native record raises
        // first. Only its id is passed on.
        const ComputeBuffer& native = ScriptingObjectGetNativeRecordOrThrow<ComputeBuffer>(buffer);
        (void)Self(self).SetBufferParam(kernel, nameID, native.GetBufferID(), false);
    }
    void Dispatch(ScriptingObjectPtr self, int32_t kernel, int32_t x, int32_t y, int32_t z) { (void)Self(self).DispatchComputeShader(kernel, x, y, z, nullptr); }

    // The managed constructor has refused a count below one and a negative stride already; a stride
    // of zero makes a buffer without storage.
    void InitBuffer(ScriptingObjectPtr self, int32_t count, int32_t stride, int32_t type)
    {
        if (self == nullptr)
            RaiseNullReferenceException("GetRef");
        // Tested before the casts to uint64_t below, where a count of -1 would turn into
        // 18446744073709551615.
        if (count <= 0 || stride < 0)
            RaiseArgumentException("ComputeBuffer count must be above zero and stride not negative (count %d, stride %d)", count, stride);
        // The managed object holds the only pointer to the new buffer; DestroyBuffer takes it back
        // and deletes it.
        ScriptingObjectSetNativeRecord(self, new ComputeBuffer(uint64_t(count), uint64_t(stride), type));
    }
    void DestroyBuffer(ScriptingObjectPtr self)
    {
        // Taking the record also clears it in the managed object, so a second call gets null and
        // the delete does nothing.
        if (self != nullptr)
            delete static_cast<ComputeBuffer*>(ScriptingObjectTakeNativeRecord(self));
    }
    // Both starts and the count are in elements of elementSize bytes. With managedStart 2, count
    // 3, elementSize 16 and bufferStart 4, the array must hold (2 + 3) * 16 = 80 bytes; 48 bytes
    // are read from offset 32 and written at buffer offset 64.
    void InternalSetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int32_t managedStart, int32_t bufferStart, int32_t count, int32_t elementSize)
    {
        // Resolved before the null test of the array, so a buffer without its native record raises
        // even when there is no data.
        ComputeBuffer& buffer = ScriptingObjectGetNativeRecordOrThrow<ComputeBuffer>(self);
        if (data == nullptr)
            return;
        // Only bytes inside the array are read, whatever element size the caller names.
        const size_t arrayBytes = ScriptingArrayLengthOrZero(data) * size_t(ScriptingArrayClassElementSize(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(data))));
        // The sign tests come first because the casts to size_t would turn a negative number into
        // a huge one.
        if (managedStart < 0 || count < 0 || elementSize <= 0 || bufferStart < 0 ||
            (size_t(managedStart) + size_t(count)) * size_t(elementSize) > arrayBytes)
            RaiseArgumentException("Bad indices/count arguments (managedBufferStartIndex:%d computeBufferStartIndex:%d count:%d)", managedStart, bufferStart,
                                   count);
        // Stands after the argument checks, so bad indices raise even when there is no graphics
        // device.
        if (count == 0 || GetGfxDevicePointer() == nullptr)
            return;
        // Index 0 with size 1 gives the start of the array's data. The offset is then counted in
        // the caller's element size, which may differ from the array's own.
        const void* first = static_cast<const uint8_t*>(ScriptingArrayElementAddress(data, 0, 1)) + size_t(managedStart) * size_t(elementSize);
        buffer.SetData(GetGfxDevice(), false, first, size_t(count) * size_t(elementSize), size_t(bufferStart) * size_t(elementSize));
    }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.ComputeShader::FindKernel", &FindKernel);
        // Under this INTERNAL_CALL_ name the vector arrives by address, which is why SetVector
        // takes a const void*.
        RegisterInternalCallFunction("VeltoEngine.ComputeShader::INTERNAL_CALL_SetVector", &SetVector);
        RegisterInternalCallFunction("VeltoEngine.ComputeShader::SetTexture", &SetTexture);
        RegisterInternalCallFunction("VeltoEngine.ComputeShader::SetBuffer", &SetBuffer);
        RegisterInternalCallFunction("VeltoEngine.ComputeShader::Dispatch", &Dispatch);
        RegisterInternalCallFunction("VeltoEngine.ComputeBuffer::InitBuffer", &InitBuffer);
        RegisterInternalCallFunction("VeltoEngine.ComputeBuffer::DestroyBuffer", &DestroyBuffer);
        RegisterInternalCallFunction("VeltoEngine.ComputeBuffer::InternalSetData", &InternalSetData);
    }

    // Nothing else refers to this object: its constructor receives Register, and that is how this
    // family of calls joins the export layer's registration.
    const InternalCallRegistration registration(&Register);
}
