#pragma once
// VeltoEngine.ComputeBuffer and VeltoEngine.ComputeShader. A compute buffer is a plain managed
// object owning a native buffer of fixed count and stride through its first field; it is freed by
// Dispose or Release, never by the finalizer (which runs off the main thread and only warns). A
// compute shader finds kernels by name, binds vectors, textures and buffers to them and dispatches
// thread groups; its by-name members turn the name into its property id first.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace VeltoEngine
{
    // The native buffer (null when there is none: before construction, after release or collection).
    class ComputeBuffer : public managed::Object
    {
    public:
        void* m_Ptr;
    };
    class ComputeShader : public Object
    {
    };

    // What the finalizer logs for a buffer collected without Release.
    inline constexpr const char* kComputeBufferNotReleasedWarning =
        "A ComputeBuffer was not released: call Release() or Dispose() on it when it is no longer needed.";

    // ---- ComputeBuffer ----
    // The buffer of the given kind. A count below one raises ArgumentException for "count", a
    // negative stride one for "stride"; no native buffer is made then.
    void ComputeBuffer_ctor(ComputeBuffer* self, int32_t count, int32_t stride, int32_t type);
    // Kind 0.
    void ComputeBuffer_ctor(ComputeBuffer* self, int32_t count, int32_t stride);
    // Frees the native buffer once (a second call finds none) and leaves nothing to finalize.
    void ComputeBuffer_Dispose(ComputeBuffer* self);
    void ComputeBuffer_Release(ComputeBuffer* self);
    // The finalizer: warns once when the buffer still has its native buffer and forgets it.
    void ComputeBuffer_Finalize(ComputeBuffer* self);
    // The whole array from the buffer's start, each element as large as the array's element type;
    // null raises ArgumentNullException "data", a released buffer NullReferenceException "GetRef".
    void ComputeBuffer_SetData(ComputeBuffer* self, managed::Array* data);

    // ---- ComputeShader ----
    // The kernel's index; an unknown name raises VeltoException "FindKernel failed".
    int32_t ComputeShader_FindKernel(ComputeShader* self, managed::String* name);
    void ComputeShader_SetVector(ComputeShader* self, managed::String* name, Vector4 value);
    void ComputeShader_SetVector(ComputeShader* self, int32_t nameID, Vector4 value);
    void ComputeShader_SetTexture(ComputeShader* self, int32_t kernel, managed::String* name, Texture* texture);
    void ComputeShader_SetBuffer(ComputeShader* self, int32_t kernel, managed::String* name, ComputeBuffer* buffer);
    void ComputeShader_Dispatch(ComputeShader* self, int32_t kernel, int32_t threadGroupsX, int32_t threadGroupsY, int32_t threadGroupsZ);
}

// Adds ComputeBuffer and ComputeShader to "VeltoEngine.CoreModule.dll" (before the material, whose
// SetBuffer takes a compute buffer).
void DeclareComputeClasses(managed::Image* image);
