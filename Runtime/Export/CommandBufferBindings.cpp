// The internal calls of VeltoEngine.Rendering.CommandBuffer (the native buffer behind the managed one,
// in its first field, and one recorded command per recording call) and the camera's calls that
// attach and detach such buffers at its events.
#include <cstdint>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace command_buffer_bindings
{
    // Ties a managed CommandBuffer to its reference-counted native buffer and records commands
    // into it. InitBuffer stores the native record in the managed object, the recording calls find
    // it again through Self, and ReleaseBuffer takes it out and drops the reference. InitBuffer
    // therefore has to come first, as Self raises when there is no record. The camera calls pass
    // the same record to a Camera for a given event. Render targets reach the buffer as
    // identifiers, built by IdentifierIn from managed structures or by TextureIdentifier from
    // textures.
    RenderingCommandBuffer& Self(ScriptingObjectPtr self) { return ScriptingObjectGetNativeRecordOrThrow<RenderingCommandBuffer>(self); }

    // The engine reads the first three fields of a managed identifier (kind, name id, instance id).
    RenderTargetIdentifier IdentifierIn(const void* address)
    {
        // The fields are three consecutive 32-bit integers: bytes 0 to 3 hold the kind, 4 to 7 the
        // name id and 8 to 11 the instance id. Reordering them in the managed structure would
        // break this read, while fields after them are ignored.
        const int32_t* fields = static_cast<const int32_t*>(address);
        RenderTargetIdentifier identifier;
        identifier.type = fields[0];
        identifier.nameID = fields[1];
        identifier.instanceID = fields[2];
        return identifier;
    }

    // A texture where an identifier is expected: the list object of its instance id (0 for none).
    RenderTargetIdentifier TextureIdentifier(ScriptingObjectPtr texture)
    {
        RenderTargetIdentifier identifier;
        const Object* object = ScriptingObjectGetCachedPtr(texture);
        // Only the instance id is set; the kind and name id keep the defaults of
        // RenderTargetIdentifier. A destroyed texture counts as none.
        identifier.instanceID = object != nullptr ? object->GetInstanceID() : 0;
        return identifier;
    }

    void InitBuffer(ScriptingObjectPtr self)
    {
        if (self == nullptr)
            RaiseNullReferenceException("GetRef");
        // The reference from Create now belongs to the managed object, and ReleaseBuffer is its
        // counterpart. This call is meant for a new object, as it does not look for an earlier
        // record.
        ScriptingObjectSetNativeRecord(self, RenderingCommandBuffer::Create(kMemRenderer));
    }
    // The managed object's reference goes; a buffer a camera still holds lives on.
    void ReleaseBuffer(ScriptingObjectPtr self)
    {
        // The record is taken out of the object, not just read, so a repeated call finds null and
        // does not release the same reference twice.
        if (auto* buffer = static_cast<RenderingCommandBuffer*>(ScriptingObjectTakeNativeRecord(self)))
            buffer->Release();
    }
    void SetName(ScriptingObjectPtr self, ScriptingStringPtr name) { Self(self).SetName(ScriptingStringToCoreString(name).c_str()); }
    void Clear(ScriptingObjectPtr self) { Self(self).Clear(); }

    void DrawMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh, const void* matrix, ScriptingObjectPtr material, int32_t subMeshIndex, int32_t shaderPass,
                  ScriptingObjectPtr properties)
    {
        // The mesh is checked before the buffer.
        const Mesh* nativeMesh = ScriptingObjectGetCachedPtr<Mesh>(mesh);
        // The mesh is required, whereas the material and the properties may be null and are passed
        // on that way.
        if (nativeMesh == nullptr)
            RaiseNullReferenceException("mesh is null");
        RenderingCommandBuffer& buffer = Self(self);
        // The property sheet is optional: without a managed block the command is recorded with a
        // null sheet.
        const auto* sheet = properties != nullptr ? static_cast<const ShaderPropertySheet*>(ScriptingObjectGetNativeRecord(properties)) : nullptr;
        buffer.AddDrawMesh(ValueIn<Matrix4x4f>(matrix), nativeMesh, ScriptingObjectGetCachedPtr<Material>(material), subMeshIndex, shaderPass, sheet);
    }

    // One to eight colours; any other count is logged before the buffer is looked at.
    void SetRenderTargetMultiple(ScriptingObjectPtr self, ScriptingArrayPtr colors, const void* depth)
    {
        // A null array counts as length 0, so it ends in the logged error and not in an exception.
        const size_t count = ScriptingArrayLengthOrZero(colors);
        if (count < 1 || count > 8)
        {
            ErrorString("Invalid color buffer count for SetRenderTarget");
            return;
        }
        // Each element is read at the array's own stride, and never beyond its first 12 bytes.
        const int32_t stride = ScriptingArrayClassElementSize(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(colors)));
        // An element must hold the 12 bytes IdentifierIn reads. An int array, with a stride of 4,
        // is refused here; otherwise each read would run into the following elements and finally
        // past the end of the array.
        if (stride < int32_t(3 * sizeof(int32_t)))
            RaiseArgumentException("SetRenderTarget needs an array of RenderTargetIdentifier");
        // The size matches the upper limit of 8 checked above, so the two have to change together.
        // Elements are found by stride: with one of 40 bytes, element 2 starts at byte 80 and
        // bytes 80 to 91 are read.
        RenderTargetIdentifier slots[8];
        for (size_t i = 0; i < count; ++i)
            slots[i] = IdentifierIn(ScriptingArrayElementAddress(colors, i, size_t(stride)));
        const RenderTargetIdentifier depthIdentifier = IdentifierIn(depth);
        // Only the first count slots were filled from the array, so the count has to travel with
        // them.
        Self(self).AddSetRenderTargetMultiple(int(count), slots, depthIdentifier, 0, -1, 0);
    }

    void BlitTexture(ScriptingObjectPtr self, ScriptingObjectPtr source, const void* dest, ScriptingObjectPtr material, int32_t pass, const void* scale,
                     const void* offset)
    {
        RenderingCommandBuffer& buffer = Self(self);
        // The source is a texture object here and becomes an identifier through its instance id.
        // BlitIdentifier records the same command from a source that already is an identifier.
        buffer.AddBlit(TextureIdentifier(source), IdentifierIn(dest), ScriptingObjectGetCachedPtr<Material>(material), pass, static_cast<const float*>(scale),
                       static_cast<const float*>(offset));
    }
    void BlitIdentifier(ScriptingObjectPtr self, const void* source, const void* dest, ScriptingObjectPtr material, int32_t pass, const void* scale,
                        const void* offset)
    {
        RenderingCommandBuffer& buffer = Self(self);
        buffer.AddBlit(IdentifierIn(source), IdentifierIn(dest), ScriptingObjectGetCachedPtr<Material>(material), pass, static_cast<const float*>(scale),
                       static_cast<const float*>(offset));
    }

    void GetTemporaryRT(ScriptingObjectPtr self, int32_t nameID, int32_t width, int32_t height, int32_t depthBits, int32_t filterMode, int32_t format,
                        int32_t readWrite, int32_t antiAliasing, bool randomWrite, int32_t memorylessMode, bool dynamicScale)
    {
        // The order changes on the way: the managed call gives depthBits, filterMode, format,
        // while the buffer takes format, depthBits, filterMode. Managed values 24, 1, 0 are thus
        // passed on as 0, 24, 1. All three are int32_t, so a mix-up would compile without
        // complaint.
        Self(self).AddGetTempRT(nameID, width, height, format, depthBits, filterMode, readWrite, antiAliasing, randomWrite, memorylessMode, dynamicScale);
    }
    // The name id is the only link to the texture, so it must be the one given to GetTemporaryRT.
    void ReleaseTemporaryRT(ScriptingObjectPtr self, int32_t nameID) { Self(self).AddReleaseTempRT(nameID); }
    void SetGlobalFloat(ScriptingObjectPtr self, int32_t nameID, float value) { Self(self).AddSetGlobalFloat(nameID, value); }
    void SetGlobalVector(ScriptingObjectPtr self, int32_t nameID, const void* value) { Self(self).AddSetGlobalVector(nameID, ValueIn<Vector4f>(value)); }
    // The value is the address of a managed identifier, not a texture object, so it can also name
    // a target by its name id.
    void SetGlobalTexture(ScriptingObjectPtr self, int32_t nameID, const void* value) { Self(self).AddSetGlobalTexture(nameID, IdentifierIn(value)); }

    // ---- Camera ----
    // The camera is checked before the buffer.
    RenderingCommandBuffer* CameraBuffer(ScriptingObjectPtr buffer)
    {
        // A buffer that ReleaseBuffer has already emptied has no record either, so it raises the
        // same exception as a null argument.
        auto* record = static_cast<RenderingCommandBuffer*>(ScriptingObjectGetNativeRecord(buffer));
        if (record == nullptr)
            RaiseArgumentNullException("buffer");
        return record;
    }
    void AddCommandBufferImpl(ScriptingObjectPtr self, int32_t evt, ScriptingObjectPtr buffer)
    {
        // Resolving the camera in its own statement keeps the order of the checks: with both
        // arguments invalid, the camera's exception is the one raised.
        Camera& camera = ScriptingObjectToNativeOrThrow<Camera>(self);
        camera.AddCommandBuffer(evt, CameraBuffer(buffer));
    }
    void RemoveCommandBufferImpl(ScriptingObjectPtr self, int32_t evt, ScriptingObjectPtr buffer)
    {
        Camera& camera = ScriptingObjectToNativeOrThrow<Camera>(self);
        // The buffer is identified by its native record, so script has to detach it before
        // releasing it; afterwards CameraBuffer finds no record and raises.
        camera.RemoveCommandBuffer(evt, CameraBuffer(buffer));
    }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.Rendering.CommandBuffer::InitBuffer", &InitBuffer);
        RegisterInternalCallFunction("VeltoEngine.Rendering.CommandBuffer::ReleaseBuffer", &ReleaseBuffer);
        RegisterInternalCallFunction("VeltoEngine.Rendering.CommandBuffer::set_name", &SetName);
        RegisterInternalCallFunction("VeltoEngine.Rendering.CommandBuffer::Clear", &Clear);
        RegisterInternalCallFunction("VeltoEngine.Rendering.CommandBuffer::INTERNAL_CALL_Internal_DrawMesh", &DrawMesh);
        RegisterInternalCallFunction("VeltoEngine.Rendering.CommandBuffer::SetRenderTarget_Multiple", &SetRenderTargetMultiple);
        RegisterInternalCallFunction("VeltoEngine.Rendering.CommandBuffer::INTERNAL_CALL_Blit_Texture", &BlitTexture);
        RegisterInternalCallFunction("VeltoEngine.Rendering.CommandBuffer::INTERNAL_CALL_Blit_Identifier", &BlitIdentifier);
        RegisterInternalCallFunction("VeltoEngine.Rendering.CommandBuffer::GetTemporaryRT", &GetTemporaryRT);
        RegisterInternalCallFunction("VeltoEngine.Rendering.CommandBuffer::ReleaseTemporaryRT", &ReleaseTemporaryRT);
        RegisterInternalCallFunction("VeltoEngine.Rendering.CommandBuffer::SetGlobalFloat", &SetGlobalFloat);
        RegisterInternalCallFunction("VeltoEngine.Rendering.CommandBuffer::INTERNAL_CALL_SetGlobalVector", &SetGlobalVector);
        RegisterInternalCallFunction("VeltoEngine.Rendering.CommandBuffer::SetGlobalTexture_Impl", &SetGlobalTexture);
        // These two are bound under Camera, not CommandBuffer, so their first argument is the
        // managed camera and the buffer comes last.
        RegisterInternalCallFunction("VeltoEngine.Camera::AddCommandBufferImpl", &AddCommandBufferImpl);
        RegisterInternalCallFunction("VeltoEngine.Camera::RemoveCommandBufferImpl", &RemoveCommandBufferImpl);
    }

    const InternalCallRegistration registration(&Register);
}
