/*
 * Implements the managed compute-buffer and compute-shader classes as thin free functions over
 * engine internal calls, and declares both classes to the managed runtime. Each function keeps its
 * own static call slot, named by the managed signature of the engine function it reaches. A
 * buffer's life runs from the constructor, which checks its arguments before the engine is asked
 * for anything, to a shared disposal helper that either destroys or only warns. Shader members
 * that take a property name resolve it to an id and pass that id on with the kernel index.
 */
#include "ManagedApi/CoreModule/ComputeApi.h"

#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // The finalizer passes false: it runs on the collector's thread, where the device must not
        // be touched, so it only warns and forgets the native buffer.
        void DisposeBuffer(ComputeBuffer* self, bool disposing)
        {
            // The signature lists the buffer itself, so the receiver is an ordinary first argument
            // here; for instance signatures such as Dispatch it is passed in front of the listed
            // ones.
            static InternalCallSlot slot{"VeltoEngine.ComputeBuffer::DestroyBuffer(VeltoEngine.ComputeBuffer)"};
            if (disposing)
                CallInternal<void(managed::Object*)>(slot, self);
            else if (self->m_Ptr != nullptr)
                Debug_LogWarningMessage(managed::StringNew(kComputeBufferNotReleasedWarning));
            // Cleared on both paths, so a later pass through the finalizer branch finds null and
            // logs nothing.
            self->m_Ptr = nullptr;
        }

        // Both SetVector overloads end here. The engine takes the vector by reference, so it gets
        // the address of this function's own copy, which is valid only until the call returns.
        void SetVectorImpl(ComputeShader* self, int32_t nameID, Vector4 value)
        {
            static InternalCallSlot slot{"VeltoEngine.ComputeShader::INTERNAL_CALL_SetVector(VeltoEngine.ComputeShader,System.Int32,VeltoEngine.Vector4&)"};
            CallInternal<void(managed::Object*, int32_t, const void*)>(slot, self, nameID, static_cast<const void*>(&value));
        }
    }

    // ---- ComputeBuffer ----

    void ComputeBuffer_ctor(ComputeBuffer* self, int32_t count, int32_t stride, int32_t type)
    {
        static InternalCallSlot slot{"VeltoEngine.ComputeBuffer::InitBuffer(VeltoEngine.ComputeBuffer,System.Int32,System.Int32,System.Int32)"};
        RequireReceiver(self);
        // Zero and negative counts are both refused, so 1 is the smallest that passes; a stride of
        // 0 gets past the next check.
        if (count <= 0)
            managed::RaiseException(managed::ExceptionNewArgument("Attempting to create a zero length compute buffer", "count"));
        if (stride < 0)
            managed::RaiseException(managed::ExceptionNewArgument("Attempting to create a compute buffer with a negative stride", "stride"));
        // Null before the engine call, so if InitBuffer raises before a buffer is stored, the
        // finalizer has nothing to warn about.
        self->m_Ptr = nullptr;
        CallInternal<void(managed::Object*, int32_t, int32_t, int32_t)>(slot, self, count, stride, type);
    }

    void ComputeBuffer_ctor(ComputeBuffer* self, int32_t count, int32_t stride) { ComputeBuffer_ctor(self, count, stride, 0); }

    void ComputeBuffer_Dispose(ComputeBuffer* self)
    {
        RequireReceiver(self);
        DisposeBuffer(self, true);
        // Comes after the destroy: if that call raises, the object keeps its finalizer.
        managed::GCSuppressFinalize(self);
    }

    void ComputeBuffer_Release(ComputeBuffer* self) { ComputeBuffer_Dispose(self); }

    void ComputeBuffer_Finalize(ComputeBuffer* self) { DisposeBuffer(self, false); }

    void ComputeBuffer_SetData(ComputeBuffer* self, managed::Array* data)
    {
        static InternalCallSlot slot{"VeltoEngine.ComputeBuffer::InternalSetData(System.Array,System.Int32,System.Int32,System.Int32,System.Int32)"};
        if (data == nullptr)
            managed::RaiseArgumentNull("data");
        // The parameter is a plain array, so the element size has to come from the object's
        // runtime class. An Int32 array of 16 elements gives length 16 and element size 4, with
        // both start indices 0.
        const int32_t elementSize = managed::ClassArrayElementSize(managed::ClassGetElementClass(managed::ObjectGetClass(data)));
        const int32_t length = static_cast<int32_t>(managed::ArrayGetLength(data));
        CallInternal<void(managed::Object*, managed::Array*, int32_t, int32_t, int32_t, int32_t)>(slot, self, data, 0, 0, length, elementSize);
    }

    // ---- ComputeShader ----

    int32_t ComputeShader_FindKernel(ComputeShader* self, managed::String* name)
    {
        static InternalCallSlot slot{"VeltoEngine.ComputeShader::FindKernel(System.String)"};
        return CallInternal<int32_t(managed::Object*, managed::String*)>(slot, self, name);
    }

    // Looks the name up on every call; a caller that sets the same property often can keep the id
    // and use the overload below.
    void ComputeShader_SetVector(ComputeShader* self, managed::String* name, Vector4 value) { SetVectorImpl(self, Shader_PropertyToID(name), value); }
    void ComputeShader_SetVector(ComputeShader* self, int32_t nameID, Vector4 value) { SetVectorImpl(self, nameID, value); }

    void ComputeShader_SetTexture(ComputeShader* self, int32_t kernel, managed::String* name, Texture* texture)
    {
        static InternalCallSlot slot{"VeltoEngine.ComputeShader::SetTexture(System.Int32,System.Int32,VeltoEngine.Texture)"};
        const int32_t nameID = Shader_PropertyToID(name);
        // Kernel and property id are both Int32, so swapping them would still compile; the kernel
        // goes first.
        CallInternal<void(managed::Object*, int32_t, int32_t, managed::Object*)>(slot, self, kernel, nameID, texture);
    }

    void ComputeShader_SetBuffer(ComputeShader* self, int32_t kernel, managed::String* name, ComputeBuffer* buffer)
    {
        static InternalCallSlot slot{"VeltoEngine.ComputeShader::SetBuffer(System.Int32,System.Int32,VeltoEngine.ComputeBuffer)"};
        const int32_t nameID = Shader_PropertyToID(name);
        // Hands over the managed buffer object rather than its m_Ptr.
        CallInternal<void(managed::Object*, int32_t, int32_t, managed::Object*)>(slot, self, kernel, nameID, buffer);
    }

    // The kernel index and the three group counts go to the engine unchanged, with no range check
    // here.
    void ComputeShader_Dispatch(ComputeShader* self, int32_t kernel, int32_t threadGroupsX, int32_t threadGroupsY, int32_t threadGroupsZ)
    {
        static InternalCallSlot slot{"VeltoEngine.ComputeShader::Dispatch(System.Int32,System.Int32,System.Int32,System.Int32)"};
        CallInternal<void(managed::Object*, int32_t, int32_t, int32_t, int32_t)>(slot, self, kernel, threadGroupsX, threadGroupsY, threadGroupsZ);
    }
}

void DeclareComputeClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;

    auto buffer = DeclareClass<ComputeBuffer>(image, "VeltoEngine", "ComputeBuffer", GetCoreClass("System", "Object"), kClassPublic | kClassSealed);
    buffer.Field("m_Ptr", &ComputeBuffer::m_Ptr, kFieldPrivate);
    // The interface is added only if the core library provides it; Dispose is declared either way.
    if (Class* disposable = GetCoreClass("System", "IDisposable"))
        buffer.Implements(disposable);
    auto shader = DeclareClass<ComputeShader>(image, "VeltoEngine", "ComputeShader", ClassOf<VeltoEngine::Object>(), kClassPublic | kClassSealed);

// The name of an overloaded function is ambiguous as a template argument, so the cast picks one
// overload by its exact signature.
#define VELTO_OVERLOAD(Signature, function) static_cast<Signature>(&function)
    buffer.InstanceMethod<VELTO_OVERLOAD(void (*)(ComputeBuffer*, int32_t, int32_t), ComputeBuffer_ctor)>(".ctor");
    buffer.InstanceMethod<VELTO_OVERLOAD(void (*)(ComputeBuffer*, int32_t, int32_t, int32_t), ComputeBuffer_ctor)>(".ctor");
    buffer.InstanceMethod<&ComputeBuffer_Dispose>("Dispose");
    buffer.InstanceMethod<&ComputeBuffer_Release>("Release");
    // Virtual so that it overrides System.Object's Finalize, which is what the collector calls.
    buffer.InstanceMethod<&ComputeBuffer_Finalize>("Finalize", kMethodPrivate | kMethodVirtual);
    buffer.InstanceMethod<&ComputeBuffer_SetData>("SetData").Param(0, GetCoreClass("System", "Array"));

    shader.InstanceMethod<&ComputeShader_FindKernel>("FindKernel");
    shader.InstanceMethod<VELTO_OVERLOAD(void (*)(ComputeShader*, managed::String*, Vector4), ComputeShader_SetVector)>("SetVector");
    shader.InstanceMethod<VELTO_OVERLOAD(void (*)(ComputeShader*, int32_t, Vector4), ComputeShader_SetVector)>("SetVector");
    shader.InstanceMethod<&ComputeShader_SetTexture>("SetTexture");
    shader.InstanceMethod<&ComputeShader_SetBuffer>("SetBuffer");
    shader.InstanceMethod<&ComputeShader_Dispatch>("Dispatch");
#undef VELTO_OVERLOAD
}
