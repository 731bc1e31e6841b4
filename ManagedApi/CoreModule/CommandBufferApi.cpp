/*
 * Records rendering work into an engine-side command buffer on behalf of managed scripts, and
 * describes render targets as small comparable values. Texture, name ID and builtin sources all
 * become the same seven-field identifier, which the target, blit and global-texture calls pass to
 * the engine by address. A buffer's constructor has the engine set it up, the recording calls need
 * it in between, and Dispose or the finalizer gives it up through one shared helper. The short
 * overloads fill in defaults and forward to a full form. The declaring function at the end
 * publishes the types and methods to the managed image.
 */
#include "ManagedApi/CoreModule/CommandBufferApi.h"

#include <string>

#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/RuntimeSupport.h"
#include "ManagedApi/CoreModule/ValueTypeSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::Rendering
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // The three factories below build their result here, so the last four fields are the same
        // whichever source was used. The braces fill the fields in declaration order; reordering
        // the struct would silently send these values to other fields.
        RenderTargetIdentifier MakeIdentifier(int32_t type, int32_t nameID, int32_t instanceID)
        {
            return RenderTargetIdentifier{type, nameID, instanceID, nullptr, 0, -1, 0};
        }

        // Shared by Dispose and the finalizer. The engine call receives only the object, so m_Ptr
        // is cleared after it; clearing first would take the handle away before the release. The
        // null left behind is what the finalizer tests.
        void DisposeBuffer(CommandBuffer* self)
        {
            static InternalCallSlot slot{"VeltoEngine.Rendering.CommandBuffer::ReleaseBuffer()"};
            CallInternal<void(managed::Object*)>(slot, self);
            self->m_Ptr = nullptr;
        }

        // Keeps the signature text and the argument list in one place for the public overloads.
        // The text is a plain string that the compiler can't compare with the function type in
        // CallInternal, so a change to either has to be repeated in the other, in the same order
        // and widths. The matrix travels as an address, matching the & in the text.
        void DrawMeshImpl(CommandBuffer* self, Mesh* mesh, const Matrix4x4& matrix, Material* material, int32_t submeshIndex, int32_t shaderPass,
                          MaterialPropertyBlock* properties)
        {
            static InternalCallSlot slot{
                "VeltoEngine.Rendering.CommandBuffer::INTERNAL_CALL_Internal_DrawMesh(VeltoEngine.Rendering.CommandBuffer,VeltoEngine.Mesh,"
                "VeltoEngine.Matrix4x4&,VeltoEngine.Material,System.Int32,System.Int32,VeltoEngine.MaterialPropertyBlock)"};
            CallInternal<void(managed::Object*, managed::Object*, const void*, managed::Object*, int32_t, int32_t, managed::Object*)>(
                slot, self, mesh, static_cast<const void*>(&matrix), material, submeshIndex, shaderPass, properties);
        }
    }

    // ---- RenderTargetIdentifier ----

    RenderTargetIdentifier RenderTargetIdentifier_FromBuiltin(BuiltinRenderTextureType type) { return MakeIdentifier(int32_t(type), -1, 0); }

    // The name ID takes the second slot and the instance ID stays 0. With ID 42 the result is type
    // PropertyName, name 42, instance 0, whereas a texture leaves the name at -1 and fills the
    // instance instead.
    RenderTargetIdentifier RenderTargetIdentifier_FromNameID(int32_t nameID) { return MakeIdentifier(int32_t(BuiltinRenderTextureType::PropertyName), nameID, 0); }

    // Null gives an identifier of type None instead of an exception. The test has to come first,
    // since the class check and the instance ID below need a live object. The identifier keeps the
    // texture's instance ID, not a reference, so holding one does not keep the managed texture
    // object reachable.
    RenderTargetIdentifier RenderTargetIdentifier_FromTexture(Texture* texture)
    {
        // Engine-object equality: a destroyed texture counts as none.
        if (Object_op_Equality(texture, nullptr))
            return MakeIdentifier(int32_t(BuiltinRenderTextureType::None), -1, 0);
        // A render texture gets its own type value; other textures share BindableTexture. Both are
        // then told apart by instance ID alone, as the name ID is -1 in either case.
        const bool renderTexture = managed::ObjectIsInstanceOf(texture, managed::ClassOf<RenderTexture>());
        const BuiltinRenderTextureType type = renderTexture ? BuiltinRenderTextureType::RenderTexture : BuiltinRenderTextureType::BindableTexture;
        return MakeIdentifier(int32_t(type), -1, Object_GetInstanceID(texture));
    }

    // Constructors of a value type write into storage the caller already owns, so these three
    // overwrite the whole struct through self. They reuse the factories that also serve as
    // implicit conversions, which keeps `new` and a conversion from giving different identifiers.
    void RenderTargetIdentifier_ctorBuiltin(RenderTargetIdentifier* self, BuiltinRenderTextureType type) { *self = RenderTargetIdentifier_FromBuiltin(type); }
    void RenderTargetIdentifier_ctorNameID(RenderTargetIdentifier* self, int32_t nameID) { *self = RenderTargetIdentifier_FromNameID(nameID); }
    void RenderTargetIdentifier_ctorTexture(RenderTargetIdentifier* self, Texture* texture) { *self = RenderTargetIdentifier_FromTexture(texture); }

    // Compares the seven fields one by one, not the raw bytes, so padding can't affect the result.
    // A field added to the struct has to be added here too, or identifiers that differ only in it
    // would count as equal.
    bool RenderTargetIdentifier_Equals(RenderTargetIdentifier* self, RenderTargetIdentifier other)
    {
        return self->m_Type == other.m_Type && self->m_NameID == other.m_NameID && self->m_InstanceID == other.m_InstanceID &&
               self->m_BufferPointer == other.m_BufferPointer && self->m_MipLevel == other.m_MipLevel && self->m_CubeFace == other.m_CubeFace &&
               self->m_DepthSlice == other.m_DepthSlice;
    }

    bool RenderTargetIdentifier_EqualsObject(RenderTargetIdentifier* self, managed::Object* other)
    {
        // A null pointer from the unboxing means there is no identifier to compare, and the answer
        // is then false, not an exception.
        const RenderTargetIdentifier* value = UnboxExact<RenderTargetIdentifier>(other);
        return value != nullptr && RenderTargetIdentifier_Equals(self, *value);
    }

    // Uses only type, name ID and instance ID. Equal identifiers therefore hash alike, as Equals
    // requires, while two that differ only in mip level, cube face or depth slice share a hash and
    // are separated by Equals. For type 1, name 2 and instance 3: 1 * 23 + 2 = 25, then 25 * 23 +
    // 3 = 578.
    int32_t RenderTargetIdentifier_GetHashCode(RenderTargetIdentifier* self)
    {
        // Wrapping 32-bit arithmetic, done unsigned.
        const uint32_t first = uint32_t(self->m_Type) * 23u + uint32_t(self->m_NameID);
        return int32_t(first * 23u + uint32_t(self->m_InstanceID));
    }

    managed::String* RenderTargetIdentifier_ToString(RenderTargetIdentifier* self)
    {
        // The formatter takes an array of objects, so each integer is boxed as System.Int32 first.
        // Type 4, name -1 and instance 12 give "Type 4 NameID -1 InstanceID 12"; the other four
        // fields do not appear.
        managed::Array* args = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 3);
        managed::Class* int32 = managed::GetCoreClass("System", "Int32");
        const int32_t values[] = {self->m_Type, self->m_NameID, self->m_InstanceID};
        for (size_t i = 0; i < 3; ++i)
            managed::ArraySetRef(args, i, managed::ValueBox(int32, &values[i]));
        return VeltoString_Format(managed::StringNew("Type {0} NameID {1} InstanceID {2}"), args);
    }

    // ---- CommandBuffer: lifetime ----

    void CommandBuffer_ctor(CommandBuffer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Rendering.CommandBuffer::InitBuffer(VeltoEngine.Rendering.CommandBuffer)"};
        // Has to precede the store to m_Ptr, which would otherwise write through a null receiver.
        RequireReceiver(self);
        // Null before the engine call, so that if the call fails the finalizer finds no handle and
        // does nothing. No code here stores any other value in m_Ptr; a real handle can only come
        // from the engine side.
        self->m_Ptr = nullptr;
        CallInternal<void(managed::Object*)>(slot, self);
    }

    void CommandBuffer_Dispose(CommandBuffer* self)
    {
        RequireReceiver(self);
        DisposeBuffer(self);
        // Comes after the release: once the handle is given up the finalizer has nothing left to
        // do. If the release raises, this line is not reached and the finalizer stays armed.
        managed::GCSuppressFinalize(self);
    }

    void CommandBuffer_Release(CommandBuffer* self) { CommandBuffer_Dispose(self); }

    // Only drops the reference (an atomic count on the engine side, safe from the collector's thread).
    void CommandBuffer_Finalize(CommandBuffer* self)
    {
        // The finalizer also runs for an object whose constructor raised, and there m_Ptr can
        // still be null.
        if (self->m_Ptr != nullptr)
            DisposeBuffer(self);
    }

    void CommandBuffer_set_name(CommandBuffer* self, managed::String* name)
    {
        static InternalCallSlot slot{"VeltoEngine.Rendering.CommandBuffer::set_name(System.String)"};
        CallInternal<void(managed::Object*, managed::String*)>(slot, self, name);
    }

    void CommandBuffer_Clear(CommandBuffer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Rendering.CommandBuffer::Clear()"};
        CallInternal<void(managed::Object*)>(slot, self);
    }

    // ---- CommandBuffer: recording ----

    void CommandBuffer_DrawMesh(CommandBuffer* self, Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t submeshIndex, int32_t shaderPass,
                                MaterialPropertyBlock* properties)
    {
        // Checked before the submesh count is read from the mesh. Engine-object equality is used,
        // so a destroyed mesh is refused like a null one.
        if (Object_op_Equality(mesh, nullptr))
            managed::RaiseArgumentNull("mesh");
        const int32_t count = Mesh_get_subMeshCount(mesh);
        // An index out of range is corrected with a warning and the draw is still recorded. With
        // three submeshes, -2 becomes 0 and 5 becomes 2, while 0 to 2 pass unchanged.
        if (submeshIndex < 0 || submeshIndex >= count)
        {
            // A negative index becomes 0, any other the last submesh (-1 for a mesh without any).
            submeshIndex = submeshIndex < 0 ? 0 : count - 1;
            Debug_LogWarningMessage(managed::StringNew((std::string(kDrawMeshSubmeshOutOfRange) + std::to_string(submeshIndex)).c_str()));
        }
        // Tested after the index, so a call with both a bad index and no material logs the warning
        // and then raises. The properties get no such test, because null is what the shorter
        // overload passes for them.
        if (Object_op_Equality(material, nullptr))
            managed::RaiseArgumentNull("material");
        DrawMeshImpl(self, mesh, matrix, material, submeshIndex, shaderPass, properties);
    }

    void CommandBuffer_DrawMesh(CommandBuffer* self, Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t submeshIndex, int32_t shaderPass)
    {
        CommandBuffer_DrawMesh(self, mesh, matrix, material, submeshIndex, shaderPass, nullptr);
    }

    // The colour array goes over as a managed array and is not checked here for null or length;
    // only the depth identifier is turned into an address. That address points to this call's own
    // parameter and is valid only until the call returns.
    void CommandBuffer_SetRenderTarget(CommandBuffer* self, managed::Array* colors, RenderTargetIdentifier depth)
    {
        static InternalCallSlot slot{
            "VeltoEngine.Rendering.CommandBuffer::SetRenderTarget_Multiple(VeltoEngine.Rendering.RenderTargetIdentifier[],"
            "VeltoEngine.Rendering.RenderTargetIdentifier&)"};
        CallInternal<void(managed::Object*, managed::Array*, const void*)>(slot, self, colors, static_cast<const void*>(&depth));
    }

    // The source crosses as the texture object itself, not as an identifier, so a null or
    // destroyed source is not turned into type None on the way. Destination, scale and offset are
    // structures and go by address, in the order the signature text lists them.
    void CommandBuffer_Blit_Texture(CommandBuffer* self, Texture* source, RenderTargetIdentifier dest, Material* mat, int32_t pass, Vector2 scale,
                                    Vector2 offset)
    {
        static InternalCallSlot slot{
            "VeltoEngine.Rendering.CommandBuffer::INTERNAL_CALL_Blit_Texture(VeltoEngine.Rendering.CommandBuffer,VeltoEngine.Texture,"
            "VeltoEngine.Rendering.RenderTargetIdentifier&,VeltoEngine.Material,System.Int32,VeltoEngine.Vector2&,VeltoEngine.Vector2&)"};
        CallInternal<void(managed::Object*, managed::Object*, const void*, managed::Object*, int32_t, const void*, const void*)>(
            slot, self, source, static_cast<const void*>(&dest), mat, pass, static_cast<const void*>(&scale), static_cast<const void*>(&offset));
    }

    // Both ends are identifiers here. Source and destination are neighbours and both cross as
    // untyped addresses, so the compiler would not notice if they were swapped.
    void CommandBuffer_Blit_Identifier(CommandBuffer* self, RenderTargetIdentifier source, RenderTargetIdentifier dest, Material* mat, int32_t pass,
                                       Vector2 scale, Vector2 offset)
    {
        static InternalCallSlot slot{
            "VeltoEngine.Rendering.CommandBuffer::INTERNAL_CALL_Blit_Identifier(VeltoEngine.Rendering.CommandBuffer,"
            "VeltoEngine.Rendering.RenderTargetIdentifier&,VeltoEngine.Rendering.RenderTargetIdentifier&,VeltoEngine.Material,System.Int32,"
            "VeltoEngine.Vector2&,VeltoEngine.Vector2&)"};
        CallInternal<void(managed::Object*, const void*, const void*, managed::Object*, int32_t, const void*, const void*)>(
            slot, self, static_cast<const void*>(&source), static_cast<const void*>(&dest), mat, pass, static_cast<const void*>(&scale),
            static_cast<const void*>(&offset));
    }

    // The public Blit overloads differ in their source and in whether a material is given; all
    // three use scale (1, 1) and offset (0, 0).
    void CommandBuffer_Blit(CommandBuffer* self, Texture* source, RenderTargetIdentifier dest, Material* mat, int32_t pass)
    {
        CommandBuffer_Blit_Texture(self, source, dest, mat, pass, Vector2{1.0f, 1.0f}, Vector2{0.0f, 0.0f});
    }

    void CommandBuffer_Blit(CommandBuffer* self, RenderTargetIdentifier source, RenderTargetIdentifier dest)
    {
        // Without a material the call passes null and pass -1; the overload below takes both from
        // its caller.
        CommandBuffer_Blit_Identifier(self, source, dest, nullptr, -1, Vector2{1.0f, 1.0f}, Vector2{0.0f, 0.0f});
    }

    void CommandBuffer_Blit(CommandBuffer* self, RenderTargetIdentifier source, RenderTargetIdentifier dest, Material* mat, int32_t pass)
    {
        CommandBuffer_Blit_Identifier(self, source, dest, mat, pass, Vector2{1.0f, 1.0f}, Vector2{0.0f, 0.0f});
    }

    // The full form that the three shorter overloads call directly. Eight of its arguments are
    // plain 32-bit integers in a row, so the compiler can't catch two that change places; the
    // order has to follow the signature text. Filter, format, read-write and memoryless modes
    // cross as raw values, with no range check here.
    void CommandBuffer_GetTemporaryRT(CommandBuffer* self, int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, int32_t filter,
                                      int32_t format, int32_t readWrite, int32_t antiAliasing, bool enableRandomWrite, int32_t memorylessMode,
                                      bool useDynamicScale)
    {
        static InternalCallSlot slot{
            "VeltoEngine.Rendering.CommandBuffer::GetTemporaryRT(System.Int32,System.Int32,System.Int32,System.Int32,VeltoEngine.FilterMode,"
            "VeltoEngine.RenderTextureFormat,VeltoEngine.RenderTextureReadWrite,System.Int32,System.Boolean,VeltoEngine.RenderTextureMemoryless,"
            "System.Boolean)"};
        CallInternal<void(managed::Object*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, int32_t, bool)>(
            slot, self, nameID, width, height, depthBuffer, filter, format, readWrite, antiAliasing, enableRandomWrite, memorylessMode, useDynamicScale);
    }

    // The shorter overloads do not chain; each one spells out its own defaults. A change to the
    // sample count of 1, for instance, has to be made in all three.
    void CommandBuffer_GetTemporaryRT(CommandBuffer* self, int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, int32_t filter,
                                      int32_t format, int32_t readWrite)
    {
        CommandBuffer_GetTemporaryRT(self, nameID, width, height, depthBuffer, filter, format, readWrite, 1, false, 0, false);
    }

    void CommandBuffer_GetTemporaryRT(CommandBuffer* self, int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, int32_t filter,
                                      int32_t format)
    {
        CommandBuffer_GetTemporaryRT(self, nameID, width, height, depthBuffer, filter, format, 0, 1, false, 0, false);
    }

    void CommandBuffer_GetTemporaryRT(CommandBuffer* self, int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, int32_t filter)
    {
        // A call with name 5, size 256 by 128, depth 24 and filter 1 arrives as (5, 256, 128, 24,
        // 1, 7, 0, 1, false, 0, false): format 7, read-write 0, one sample, no random write,
        // memoryless mode 0 and no dynamic scaling.
        CommandBuffer_GetTemporaryRT(self, nameID, width, height, depthBuffer, filter, 7, 0, 1, false, 0, false);
    }

    // Takes the same name ID that was given to GetTemporaryRT; nothing here records which IDs are
    // in use or checks that the two calls pair up.
    void CommandBuffer_ReleaseTemporaryRT(CommandBuffer* self, int32_t nameID)
    {
        static InternalCallSlot slot{"VeltoEngine.Rendering.CommandBuffer::ReleaseTemporaryRT(System.Int32)"};
        CallInternal<void(managed::Object*, int32_t)>(slot, self, nameID);
    }

    void CommandBuffer_SetGlobalFloat(CommandBuffer* self, int32_t nameID, float value)
    {
        static InternalCallSlot slot{"VeltoEngine.Rendering.CommandBuffer::SetGlobalFloat(System.Int32,System.Single)"};
        CallInternal<void(managed::Object*, int32_t, float)>(slot, self, nameID, value);
    }

    void CommandBuffer_SetGlobalVector(CommandBuffer* self, int32_t nameID, Vector4 value)
    {
        static InternalCallSlot slot{
            "VeltoEngine.Rendering.CommandBuffer::INTERNAL_CALL_SetGlobalVector(VeltoEngine.Rendering.CommandBuffer,System.Int32,VeltoEngine.Vector4&)"};
        CallInternal<void(managed::Object*, int32_t, const void*)>(slot, self, nameID, static_cast<const void*>(&value));
    }

    // Scripts can pass a texture or a name ID here as well, because the implicit conversions
    // declared below turn either into an identifier.
    void CommandBuffer_SetGlobalTexture(CommandBuffer* self, int32_t nameID, RenderTargetIdentifier value)
    {
        static InternalCallSlot slot{
            "VeltoEngine.Rendering.CommandBuffer::SetGlobalTexture_Impl(System.Int32,VeltoEngine.Rendering.RenderTargetIdentifier&)"};
        CallInternal<void(managed::Object*, int32_t, const void*)>(slot, self, nameID, static_cast<const void*>(&value));
    }
}

// Declares the enum first, then the identifier, then the buffer, since later declarations use
// earlier ones: the identifier's constructor takes the enum, and the buffer's methods take the
// identifier.
void DeclareCommandBufferClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::Rendering;
    const char* kRendering = "VeltoEngine.Rendering";

    auto builtin = DeclareEnum<BuiltinRenderTextureType>(image, kRendering, "BuiltinRenderTextureType");
    builtin.Constant("PropertyName", BuiltinRenderTextureType::PropertyName, builtin.Get());
    builtin.Constant("RenderTexture", BuiltinRenderTextureType::RenderTexture, builtin.Get());
    builtin.Constant("BindableTexture", BuiltinRenderTextureType::BindableTexture, builtin.Get());
    builtin.Constant("None", BuiltinRenderTextureType::None, builtin.Get());
    builtin.Constant("CurrentActive", BuiltinRenderTextureType::CurrentActive, builtin.Get());
    builtin.Constant("CameraTarget", BuiltinRenderTextureType::CameraTarget, builtin.Get());

    Class* intPtr = GetCoreClass("System", "IntPtr");
    auto identifier = DeclareValueType<RenderTargetIdentifier>(image, kRendering, "RenderTargetIdentifier");
    identifier.Field("m_Type", &RenderTargetIdentifier::m_Type, kFieldPrivate);
    identifier.Field("m_NameID", &RenderTargetIdentifier::m_NameID, kFieldPrivate);
    identifier.Field("m_InstanceID", &RenderTargetIdentifier::m_InstanceID, kFieldPrivate);
    // The managed type is given explicitly as IntPtr, as it is for the buffer's m_Ptr, because a
    // native pointer member has no managed class of its own to derive it from.
    identifier.FieldOf("m_BufferPointer", &RenderTargetIdentifier::m_BufferPointer, TypeRef{intPtr}, kFieldPrivate);
    identifier.Field("m_MipLevel", &RenderTargetIdentifier::m_MipLevel, kFieldPrivate);
    identifier.Field("m_CubeFace", &RenderTargetIdentifier::m_CubeFace, kFieldPrivate);
    identifier.Field("m_DepthSlice", &RenderTargetIdentifier::m_DepthSlice, kFieldPrivate);
    identifier.InstanceMethod<&RenderTargetIdentifier_ctorBuiltin>(".ctor");
    identifier.InstanceMethod<&RenderTargetIdentifier_ctorNameID>(".ctor");
    identifier.InstanceMethod<&RenderTargetIdentifier_ctorTexture>(".ctor");
    // Static, unlike the constructors above: a conversion operator has no receiver and returns the
    // new identifier by value.
    identifier.Method<&RenderTargetIdentifier_FromBuiltin>("op_Implicit");
    identifier.Method<&RenderTargetIdentifier_FromNameID>("op_Implicit");
    identifier.Method<&RenderTargetIdentifier_FromTexture>("op_Implicit");
    identifier.InstanceMethod<&RenderTargetIdentifier_Equals>("Equals");
    // Virtual so that it replaces Object.Equals, with GetHashCode and ToString doing likewise. The
    // typed Equals above is an ordinary overload, which spares callers the boxing.
    identifier.InstanceMethod<&RenderTargetIdentifier_EqualsObject>("Equals", kMethodPublic | kMethodVirtual);
    identifier.InstanceMethod<&RenderTargetIdentifier_GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual);
    identifier.InstanceMethod<&RenderTargetIdentifier_ToString>("ToString", kMethodPublic | kMethodVirtual);

    auto buffer = DeclareClass<CommandBuffer>(image, kRendering, "CommandBuffer", GetCoreClass("System", "Object"), kClassPublic | kClassSealed);
    buffer.FieldOf("m_Ptr", &CommandBuffer::m_Ptr, TypeRef{intPtr}, kFieldPrivate);
    // Implementing IDisposable is what lets scripts put a buffer in a `using` statement; the
    // Dispose declared below fulfils the interface.
    if (Class* disposable = GetCoreClass("System", "IDisposable"))
        buffer.Implements(disposable);

// The address of an overloaded function is ambiguous as a template argument, so the cast picks one
// by its exact signature. A signature can be a macro argument despite its commas because they
// stand inside parentheses.
#define VELTO_OVERLOAD(Signature, function) static_cast<Signature>(&function)
    using Identifier = RenderTargetIdentifier;
    buffer.InstanceMethod<&CommandBuffer_ctor>(".ctor");
    buffer.InstanceMethod<&CommandBuffer_Dispose>("Dispose");
    buffer.InstanceMethod<&CommandBuffer_Release>("Release");
    // Has to be virtual under exactly this name to override Object.Finalize, which is how the
    // collector reaches it.
    buffer.InstanceMethod<&CommandBuffer_Finalize>("Finalize", kMethodPrivate | kMethodVirtual);
    buffer.InstanceMethod<&CommandBuffer_set_name>("set_name");
    buffer.InstanceMethod<&CommandBuffer_Clear>("Clear");
    buffer.InstanceMethod<VELTO_OVERLOAD(void (*)(CommandBuffer*, Mesh*, Matrix4x4, Material*, int32_t, int32_t), CommandBuffer_DrawMesh)>("DrawMesh");
    buffer.InstanceMethod<VELTO_OVERLOAD(void (*)(CommandBuffer*, Mesh*, Matrix4x4, Material*, int32_t, int32_t, MaterialPropertyBlock*),
                                         CommandBuffer_DrawMesh)>("DrawMesh");
    // The C++ parameter is an untyped managed array, so its element type is stated here; parameter
    // 0 is the first one after the receiver.
    buffer.InstanceMethod<&CommandBuffer_SetRenderTarget>("SetRenderTarget").Param(0, ArrayOf(identifier.Get()));
    buffer.InstanceMethod<VELTO_OVERLOAD(void (*)(CommandBuffer*, Texture*, Identifier, Material*, int32_t), CommandBuffer_Blit)>("Blit");
    buffer.InstanceMethod<VELTO_OVERLOAD(void (*)(CommandBuffer*, Identifier, Identifier), CommandBuffer_Blit)>("Blit");
    buffer.InstanceMethod<VELTO_OVERLOAD(void (*)(CommandBuffer*, Identifier, Identifier, Material*, int32_t), CommandBuffer_Blit)>("Blit");
    // The forms with scale and offset are private, so scripts come in through the Blit overloads.
    buffer.InstanceMethod<&CommandBuffer_Blit_Texture>("Blit_Texture", kMethodPrivate);
    buffer.InstanceMethod<&CommandBuffer_Blit_Identifier>("Blit_Identifier", kMethodPrivate);
    using Full = void (*)(CommandBuffer*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, int32_t, bool);
    buffer.InstanceMethod<VELTO_OVERLOAD(Full, CommandBuffer_GetTemporaryRT)>("GetTemporaryRT");
    buffer.InstanceMethod<VELTO_OVERLOAD(void (*)(CommandBuffer*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t), CommandBuffer_GetTemporaryRT)>(
        "GetTemporaryRT");
    buffer.InstanceMethod<VELTO_OVERLOAD(void (*)(CommandBuffer*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t), CommandBuffer_GetTemporaryRT)>(
        "GetTemporaryRT");
    buffer.InstanceMethod<VELTO_OVERLOAD(void (*)(CommandBuffer*, int32_t, int32_t, int32_t, int32_t, int32_t), CommandBuffer_GetTemporaryRT)>(
        "GetTemporaryRT");
    buffer.InstanceMethod<&CommandBuffer_ReleaseTemporaryRT>("ReleaseTemporaryRT");
    buffer.InstanceMethod<&CommandBuffer_SetGlobalFloat>("SetGlobalFloat");
    buffer.InstanceMethod<&CommandBuffer_SetGlobalVector>("SetGlobalVector");
    buffer.InstanceMethod<&CommandBuffer_SetGlobalTexture>("SetGlobalTexture");
#undef VELTO_OVERLOAD
}
