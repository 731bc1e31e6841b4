#pragma once
// VeltoEngine.Rendering.CommandBuffer and VeltoEngine.Rendering.RenderTargetIdentifier. A command
// buffer is a plain managed object holding one reference to a native, reference-counted list of
// rendering commands through its first field; the engine records each command, the managed side
// fills default arguments, checks DrawMesh's arguments and owns the reference (Dispose or the
// finalizer drops it once). An identifier names a render target: a built-in one, a temporary one by
// shader property id, or a texture.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"

namespace VeltoEngine
{
    class Mesh;

    // The kinds of target an identifier names; the positive values are the engine's built-in
    // targets.
    enum class BuiltinRenderTextureType : int32_t
    {
        PropertyName = -4,
        RenderTexture = -2,
        BindableTexture = -1,
        None = 0,
        CurrentActive = 1,
        CameraTarget = 2,
    };

    namespace Rendering
    {
        // 40 bytes, as arrays of identifiers hand them to the engine; the engine reads the first three
        // fields.
        struct RenderTargetIdentifier
        {
            int32_t m_Type;
            int32_t m_NameID;
            int32_t m_InstanceID;
            void* m_BufferPointer;
            int32_t m_MipLevel;
            int32_t m_CubeFace;
            int32_t m_DepthSlice;
        };
        static_assert(sizeof(RenderTargetIdentifier) == 40);

        // The native command buffer (null before construction and after disposal).
        class CommandBuffer : public managed::Object
        {
        public:
            void* m_Ptr;
        };

        // ---- RenderTargetIdentifier ----
        RenderTargetIdentifier RenderTargetIdentifier_FromBuiltin(BuiltinRenderTextureType type);
        RenderTargetIdentifier RenderTargetIdentifier_FromNameID(int32_t nameID);
        // -2 for a render texture, -1 for another texture; a null or destroyed texture gives type 0
        // and instance id 0.
        RenderTargetIdentifier RenderTargetIdentifier_FromTexture(Texture* texture);
        void RenderTargetIdentifier_ctorBuiltin(RenderTargetIdentifier* self, BuiltinRenderTextureType type);
        void RenderTargetIdentifier_ctorNameID(RenderTargetIdentifier* self, int32_t nameID);
        void RenderTargetIdentifier_ctorTexture(RenderTargetIdentifier* self, Texture* texture);
        bool RenderTargetIdentifier_Equals(RenderTargetIdentifier* self, RenderTargetIdentifier other);
        // False unless other is a boxed identifier.
        bool RenderTargetIdentifier_EqualsObject(RenderTargetIdentifier* self, managed::Object* other);
        int32_t RenderTargetIdentifier_GetHashCode(RenderTargetIdentifier* self);
        // "Type <type> NameID <name id> InstanceID <instance id>".
        managed::String* RenderTargetIdentifier_ToString(RenderTargetIdentifier* self);

        // ---- CommandBuffer: lifetime ----
        // Creates the native buffer ("Unnamed command buffer", one reference held by this object).
        void CommandBuffer_ctor(CommandBuffer* self);
        // Drops the reference once; a second call finds none and does nothing.
        void CommandBuffer_Dispose(CommandBuffer* self);
        void CommandBuffer_Release(CommandBuffer* self);
        void CommandBuffer_Finalize(CommandBuffer* self);
        void CommandBuffer_set_name(CommandBuffer* self, managed::String* name);
        void CommandBuffer_Clear(CommandBuffer* self);

        // ---- CommandBuffer: recording ----
        // Refuses a null mesh (ArgumentNullException "mesh") before a null material ("material");
        // an index outside the mesh's submeshes is clamped with a warning.
        void CommandBuffer_DrawMesh(CommandBuffer* self, Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t submeshIndex, int32_t shaderPass,
                                    MaterialPropertyBlock* properties);
        void CommandBuffer_DrawMesh(CommandBuffer* self, Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t submeshIndex, int32_t shaderPass);
        // One to eight colour targets; any other count is logged by the engine and records nothing.
        void CommandBuffer_SetRenderTarget(CommandBuffer* self, managed::Array* colors, RenderTargetIdentifier depth);
        void CommandBuffer_Blit(CommandBuffer* self, Texture* source, RenderTargetIdentifier dest, Material* mat, int32_t pass);
        void CommandBuffer_Blit(CommandBuffer* self, RenderTargetIdentifier source, RenderTargetIdentifier dest);
        void CommandBuffer_Blit(CommandBuffer* self, RenderTargetIdentifier source, RenderTargetIdentifier dest, Material* mat, int32_t pass);
        void CommandBuffer_Blit_Texture(CommandBuffer* self, Texture* source, RenderTargetIdentifier dest, Material* mat, int32_t pass, Vector2 scale,
                                        Vector2 offset);
        void CommandBuffer_Blit_Identifier(CommandBuffer* self, RenderTargetIdentifier source, RenderTargetIdentifier dest, Material* mat, int32_t pass,
                                           Vector2 scale, Vector2 offset);
        void CommandBuffer_GetTemporaryRT(CommandBuffer* self, int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, int32_t filter,
                                          int32_t format, int32_t readWrite, int32_t antiAliasing, bool enableRandomWrite, int32_t memorylessMode,
                                          bool useDynamicScale);
        void CommandBuffer_GetTemporaryRT(CommandBuffer* self, int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, int32_t filter,
                                          int32_t format, int32_t readWrite);
        void CommandBuffer_GetTemporaryRT(CommandBuffer* self, int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, int32_t filter,
                                          int32_t format);
        void CommandBuffer_GetTemporaryRT(CommandBuffer* self, int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, int32_t filter);
        void CommandBuffer_ReleaseTemporaryRT(CommandBuffer* self, int32_t nameID);
        void CommandBuffer_SetGlobalFloat(CommandBuffer* self, int32_t nameID, float value);
        void CommandBuffer_SetGlobalVector(CommandBuffer* self, int32_t nameID, Vector4 value);
        void CommandBuffer_SetGlobalTexture(CommandBuffer* self, int32_t nameID, RenderTargetIdentifier value);

        // The warning DrawMesh logs for a submesh index outside the mesh (the clamped index follows).
        inline constexpr const char* kDrawMeshSubmeshOutOfRange = "CommandBuffer.DrawMesh: submesh index out of range, clamped to ";
    }
}

// Adds BuiltinRenderTextureType, RenderTargetIdentifier and CommandBuffer to
// "VeltoEngine.CoreModule.dll" (once the mesh, material and texture classes are declared).
void DeclareCommandBufferClasses(managed::Image* image);
