/*
 * Connects managed RenderTexture members to the engine: a function checks its receiver where it
 * has one, then calls native code through a slot that is static to it. Construction creates the
 * native object first and then applies size, depth, format and sRGB to it. Temporary textures take
 * another path: the simpler overloads fill in defaults for GetTemporaryImpl, which builds a
 * descriptor, and the descriptor overload validates it, marks it and asks the pool.
 * DeclareRenderTextureClasses publishes the functions under their managed names, so an overload
 * whose signature changes here must change there too.
 */
#include "ManagedApi/CoreModule/RenderTextureApi.h"

#include "ManagedApi/CoreModule/LightingQualityApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // These two bits are or-ed into a descriptor's _flags by GetTemporaryImpl. They do not
        // overlap, so a request for both adds 0x04 | 0x400 = 0x404.
        constexpr int32_t kFlagSRGB = 0x04;
        constexpr int32_t kFlagDynamicallyScalable = 0x400;
        // Compared with the active colour space in the constructor; a value other than 1 counts as
        // not linear, and Default then leaves sRGB off.
        constexpr int32_t kLinearColorSpace = 1;

        // Callers rely on this not returning: the checks that use it have no else or return after
        // it. Message and field name are both plain strings, so swapping them would still compile.
        [[noreturn]] void RaiseArgument(const char* message, const char* field)
        {
            managed::RaiseException(managed::ExceptionNewArgument(message, field));
        }

        // Shared by the colour and depth getters, which differ only in the slot they pass. The
        // slot is taken by reference so that the caller's static one is used rather than a copy.
        RenderBuffer ReadBuffer(InternalCallSlot& slot, RenderTexture* self)
        {
            RequireReceiver(self);
            // Zeroed because the native side answers through the pointer; if it writes nothing,
            // the caller gets instance id 0 and a null surface instead of indeterminate values.
            RenderBuffer buffer{};
            CallInternal<void(managed::Object*, void*)>(slot, self, &buffer);
            return buffer;
        }
    }

    // Worked values: -1 and 0 give 0, 16 gives 1, and 17, 24 and 32 give 2. The result stays
    // within 0 to 2, so a depth converted here passes the depth check in
    // ValidateRenderTextureDesc.
    int32_t RenderTextureDepthBitsToIndex(int32_t depthBits) { return depthBits <= 0 ? 0 : depthBits <= 16 ? 1 : 2; }

    // ---- Construction ------------------------------------------------------------------------------
    void RenderTexture_ctor(RenderTexture* self, int32_t width, int32_t height, int32_t depth, RenderTextureFormat format, RenderTextureReadWrite readWrite)
    {
        // A function-local static is built on the first call and kept, so later calls reuse the
        // same slot. The string carries the managed parameter types as well as the name, so it has
        // to change together with the signature given to CallInternal.
        static InternalCallSlot create{"VeltoEngine.RenderTexture::Internal_Create(VeltoEngine.RenderTexture)"};
        static InternalCallSlot setSRGB{"VeltoEngine.RenderTexture::SetSRGBReadWrite(System.Boolean)"};
        RequireReceiver(self);
        // The native object has to exist before the setters run, since they act on it through the
        // same receiver.
        CallInternal<void(managed::Object*)>(create, self);
        RenderTexture_set_width(self, width);
        RenderTexture_set_height(self, height);
        RenderTexture_set_depth(self, depth);
        RenderTexture_set_format(self, format);
        const bool linear = QualitySettings_get_activeColorSpace() == kLinearColorSpace;
        // Only Default consults the colour space: with an active space of 1 it gives true, with 0
        // it gives false. Linear gives false and sRGB gives true in either space.
        const bool sRGB = readWrite == RenderTextureReadWrite::Default ? linear : readWrite == RenderTextureReadWrite::sRGB;
        CallInternal<void(managed::Object*, int32_t)>(setSRGB, self, sRGB ? 1 : 0);
    }
    void RenderTexture_ctor(RenderTexture* self, int32_t width, int32_t height, int32_t depth, RenderTextureFormat format)
    {
        RenderTexture_ctor(self, width, height, depth, format, RenderTextureReadWrite::Default);
    }
    void RenderTexture_ctor(RenderTexture* self, int32_t width, int32_t height, int32_t depth)
    {
        RenderTexture_ctor(self, width, height, depth, RenderTextureFormat::Default, RenderTextureReadWrite::Default);
    }
    // Makes no native call, so the size, depth and format setters are not run either. It is
    // registered as private below, unlike the other three constructors.
    void RenderTexture_ctor(RenderTexture* self) { RequireReceiver(self); }
    RenderTexture* RenderTexture_New(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format, RenderTextureReadWrite readWrite)
    {
        // Allocation and construction are separate steps here; without the explicit constructor
        // call the handle would have no native texture, size or format behind it.
        auto* texture = static_cast<RenderTexture*>(managed::ObjectNew(managed::ClassOf<RenderTexture>()));
        RenderTexture_ctor(texture, width, height, depth, format, readWrite);
        return texture;
    }

    // ---- Settings ----------------------------------------------------------------------------------
    int32_t RenderTexture_get_width(RenderTexture* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::get_width()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    void RenderTexture_set_width(RenderTexture* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::set_width(System.Int32)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, value);
    }
    int32_t RenderTexture_get_height(RenderTexture* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::get_height()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    void RenderTexture_set_height(RenderTexture* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::set_height(System.Int32)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, value);
    }
    int32_t RenderTexture_get_depth(RenderTexture* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::get_depth()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    void RenderTexture_set_depth(RenderTexture* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::set_depth(System.Int32)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, value);
    }
    RenderTextureFormat RenderTexture_get_format(RenderTexture* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::get_format()"};
        RequireReceiver(self);
        // The enumeration crosses the call as a 32-bit integer in both directions; the cast
        // restores the type and leaves the number as it is.
        return static_cast<RenderTextureFormat>(CallInternal<int32_t(managed::Object*)>(slot, self));
    }
    void RenderTexture_set_format(RenderTexture* self, RenderTextureFormat value)
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::set_format(VeltoEngine.RenderTextureFormat)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, static_cast<int32_t>(value));
    }
    bool RenderTexture_get_sRGB(RenderTexture* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::get_sRGB()"};
        RequireReceiver(self);
        // The native truth value arrives as a 32-bit integer, and anything other than 0 is true;
        // Create and IsCreated read theirs the same way.
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    // The value is unnamed because nothing reads it. The receiver check still runs, so a null
    // receiver is treated as in the other setters.
    void RenderTexture_set_isPowerOfTwo(RenderTexture* self, bool) { RequireReceiver(self); }

    // ---- Surfaces and buffers ----------------------------------------------------------------------
    bool RenderTexture_Create(RenderTexture* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::Create()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    void RenderTexture_Release(RenderTexture* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::Release()"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*)>(slot, self);
    }
    bool RenderTexture_IsCreated(RenderTexture* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::IsCreated()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    RenderBuffer RenderTexture_get_colorBuffer(RenderTexture* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::GetColorBuffer(VeltoEngine.RenderBuffer&)"};
        // The receiver is checked inside ReadBuffer, before the native call; the depth getter
        // relies on the same.
        return ReadBuffer(slot, self);
    }
    RenderBuffer RenderTexture_get_depthBuffer(RenderTexture* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::GetDepthBuffer(VeltoEngine.RenderBuffer&)"};
        return ReadBuffer(slot, self);
    }

    // ---- The active target -------------------------------------------------------------------------
    RenderTexture* RenderTexture_get_active()
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::get_active()"};
        // The cast keeps a null pointer null, so the answer for the screen reaches the caller
        // unchanged.
        return static_cast<RenderTexture*>(CallInternal<managed::Object*()>(slot));
    }
    void RenderTexture_set_active(RenderTexture* value)
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::set_active(VeltoEngine.RenderTexture)"};
        // There is no null check because null is a meaningful value here and has to reach the
        // engine.
        CallInternal<void(managed::Object*)>(slot, value);
    }

    // ---- Temporary textures ------------------------------------------------------------------------
    void RenderTexture_ValidateRenderTextureDesc(RenderTextureDescriptor desc)
    {
        // The first failing check ends the run, so a request reports one field: width 0 together
        // with 3 samples names desc.width only. The smallest accepted size is 1 by 1, and no upper
        // limit is tested here.
        if (desc._width <= 0)
            RaiseArgument("RenderTextureDesc width must be greater than zero.", "desc.width");
        if (desc._height <= 0)
            RaiseArgument("RenderTextureDesc height must be greater than zero.", "desc.height");
        // GetTemporaryImpl does not assign _volumeDepth, so for the size-based overloads this
        // tests the value the descriptor constructor left.
        if (desc._volumeDepth <= 0)
            RaiseArgument("RenderTextureDesc volumeDepth must be greater than zero.", "desc.volumeDepth");
        // Listing the four values also refuses 0, so a descriptor whose sample count was left at
        // zero fails; a single-sampled texture has to say 1.
        const int32_t samples = desc._msaaSamples;
        if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
            RaiseArgument("RenderTextureDesc msaaSamples must be 1, 2, 4, or 8.", "desc.msaaSamples");
        // The depth field is an index into {0, 16, 24}; one outside the table names no depth buffer
        // the engine has and is refused with the rest rather than handed to the pool.
        const int32_t depthIndex = desc._depthBufferBits;
        if (depthIndex < 0 || depthIndex > 2)
            RaiseArgument("RenderTextureDesc depthBufferBits must be 0, 16, or 24.", "desc.depthBufferBits");
    }
    RenderTexture* RenderTexture_GetTemporary(RenderTextureDescriptor desc)
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::INTERNAL_CALL_GetTemporary_Internal(VeltoEngine.RenderTextureDescriptor&)"};
        RenderTexture_ValidateRenderTextureDesc(desc);
        // desc is this function's own copy, so the mark does not show in the caller's descriptor.
        // It must be set before the call, which reads the descriptor through its address.
        RenderTextureDescriptor_set_createdFromScript(&desc, true);
        return static_cast<RenderTexture*>(CallInternal<managed::Object*(const void*)>(slot, &desc));
    }
    RenderTexture* RenderTexture_GetTemporaryImpl(int32_t width, int32_t height, int32_t depthBuffer, RenderTextureFormat format, RenderTextureReadWrite readWrite,
                                                  int32_t antiAliasing, int32_t memorylessMode, int32_t vrUsage, bool useDynamicScale)
    {
        RenderTextureDescriptor desc{};
        // The constructor receives depth 0 and the real depth is stored below. It runs before the
        // assignments so that they have the last word on the fields they set.
        RenderTextureDescriptor_ctor(&desc, width, height, static_cast<int32_t>(format), 0);
        // Stored unconverted, so an antiAliasing of 0 raises the sample-count exception instead of
        // meaning no multisampling.
        desc._msaaSamples = antiAliasing;
        // Despite its name the field takes an index, not bits: a depthBuffer of 24 is stored as 2.
        // Storing 24 itself would fail the 0 to 2 range check.
        desc._depthBufferBits = RenderTextureDepthBitsToIndex(depthBuffer);
        desc._vrUsage = vrUsage;
        desc._memoryless = memorylessMode;
        // Default counts as sRGB here without a look at the active colour space, unlike in the
        // constructor. Or-ing keeps whatever flags the descriptor already holds.
        if (readWrite != RenderTextureReadWrite::Linear)
            desc._flags |= kFlagSRGB;
        if (useDynamicScale)
            desc._flags |= kFlagDynamicallyScalable;
        return RenderTexture_GetTemporary(desc);
    }
    RenderTexture* RenderTexture_GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, RenderTextureFormat format, RenderTextureReadWrite readWrite)
    {
        // The fixed tail means one sample, memoryless mode 0, VR usage 0 and no dynamic scaling.
        // The sample count has to be 1 because validation refuses 0.
        return RenderTexture_GetTemporaryImpl(width, height, depthBuffer, format, readWrite, 1, 0, 0, false);
    }
    RenderTexture* RenderTexture_GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, RenderTextureFormat format)
    {
        return RenderTexture_GetTemporaryImpl(width, height, depthBuffer, format, RenderTextureReadWrite::Default, 1, 0, 0, false);
    }
    RenderTexture* RenderTexture_GetTemporary(int32_t width, int32_t height)
    {
        // Depth 0 becomes index 0, so the two-argument form asks for no depth buffer.
        return RenderTexture_GetTemporaryImpl(width, height, 0, RenderTextureFormat::Default, RenderTextureReadWrite::Default, 1, 0, 0, false);
    }
    void RenderTexture_ReleaseTemporary(RenderTexture* temp)
    {
        static InternalCallSlot slot{"VeltoEngine.RenderTexture::ReleaseTemporary(VeltoEngine.RenderTexture)"};
        // The texture is an ordinary argument, not a receiver, so it is handed on without a null
        // check.
        CallInternal<void(managed::Object*)>(slot, temp);
    }
}

void DeclareRenderTextureClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
// Casting to an exact function pointer type picks one overload; a bare &RenderTexture_ctor or
// &RenderTexture_GetTemporary would be ambiguous as a template argument.
#define VELTO_OVERLOAD(Signature, function) static_cast<Signature>(&function)
    Class* int32 = GetCoreClass("System", "Int32");
    Class* intPtr = GetCoreClass("System", "IntPtr");
    // Applied to the width and height accessors only; those of depth and format are registered
    // without the virtual flag.
    const uint32_t kOverride = kMethodPublic | kMethodVirtual;

    auto readWrite = DeclareEnum<RenderTextureReadWrite>(image, "VeltoEngine", "RenderTextureReadWrite");
    readWrite.Constant("Default", RenderTextureReadWrite::Default, readWrite.Get());
    readWrite.Constant("Linear", RenderTextureReadWrite::Linear, readWrite.Get());
    readWrite.Constant("sRGB", RenderTextureReadWrite::sRGB, readWrite.Get());

    auto buffer = DeclareValueType<RenderBuffer>(image, "VeltoEngine", "RenderBuffer");
    // The managed types are named explicitly, so the raw pointer appears as an IntPtr. A 4-byte
    // id, 4 bytes of padding and an 8-byte pointer make up the 16 bytes the header asserts.
    buffer.FieldOf("m_RenderTextureInstanceID", &RenderBuffer::m_RenderTextureInstanceID, TypeRef{int32}, kFieldPrivate);
    buffer.FieldOf("m_BufferPtr", &RenderBuffer::m_BufferPtr, TypeRef{intPtr}, kFieldPrivate);

    // Wraps the class that ClassOf returns instead of declaring a new one, so RenderTexture must
    // already be declared when this runs.
    ClassBuilder<RenderTexture> texture(ClassOf<RenderTexture>());
    using Ctor5 = void (*)(RenderTexture*, int32_t, int32_t, int32_t, RenderTextureFormat, RenderTextureReadWrite);
    using Ctor4 = void (*)(RenderTexture*, int32_t, int32_t, int32_t, RenderTextureFormat);
    // The digits in Ctor5 and Ctor4 count the arguments after the receiver. The four constructors
    // share the name .ctor and are told apart by their signatures.
    texture.InstanceMethod<VELTO_OVERLOAD(Ctor5, RenderTexture_ctor)>(".ctor");
    texture.InstanceMethod<VELTO_OVERLOAD(Ctor4, RenderTexture_ctor)>(".ctor");
    texture.InstanceMethod<VELTO_OVERLOAD(void (*)(RenderTexture*, int32_t, int32_t, int32_t), RenderTexture_ctor)>(".ctor");
    texture.InstanceMethod<VELTO_OVERLOAD(void (*)(RenderTexture*), RenderTexture_ctor)>(".ctor", kMethodPrivate);
    texture.InstanceMethod<&RenderTexture_get_width>("get_width", kOverride);
    texture.InstanceMethod<&RenderTexture_set_width>("set_width", kOverride);
    texture.InstanceMethod<&RenderTexture_get_height>("get_height", kOverride);
    texture.InstanceMethod<&RenderTexture_set_height>("set_height", kOverride);
    texture.InstanceMethod<&RenderTexture_get_depth>("get_depth");
    texture.InstanceMethod<&RenderTexture_set_depth>("set_depth");
    texture.InstanceMethod<&RenderTexture_get_format>("get_format");
    texture.InstanceMethod<&RenderTexture_set_format>("set_format");
    texture.InstanceMethod<&RenderTexture_get_sRGB>("get_sRGB");
    texture.InstanceMethod<&RenderTexture_set_isPowerOfTwo>("set_isPowerOfTwo");
    texture.InstanceMethod<&RenderTexture_Create>("Create");
    texture.InstanceMethod<&RenderTexture_Release>("Release");
    texture.InstanceMethod<&RenderTexture_IsCreated>("IsCreated");
    texture.InstanceMethod<&RenderTexture_get_colorBuffer>("get_colorBuffer");
    texture.InstanceMethod<&RenderTexture_get_depthBuffer>("get_depthBuffer");
    // Functions without a receiver go through Method; InstanceMethod is for those whose first
    // parameter is self.
    texture.Method<&RenderTexture_get_active>("get_active");
    texture.Method<&RenderTexture_set_active>("set_active");
    using FullTemporary = RenderTexture* (*)(int32_t, int32_t, int32_t, RenderTextureFormat, RenderTextureReadWrite);
    using FormatTemporary = RenderTexture* (*)(int32_t, int32_t, int32_t, RenderTextureFormat);
    texture.Method<VELTO_OVERLOAD(RenderTexture* (*)(RenderTextureDescriptor), RenderTexture_GetTemporary)>("GetTemporary");
    texture.Method<VELTO_OVERLOAD(FullTemporary, RenderTexture_GetTemporary)>("GetTemporary");
    texture.Method<VELTO_OVERLOAD(FormatTemporary, RenderTexture_GetTemporary)>("GetTemporary");
    texture.Method<VELTO_OVERLOAD(RenderTexture* (*)(int32_t, int32_t), RenderTexture_GetTemporary)>("GetTemporary");
    // Private on the managed side only: C++ callers can still reach this and
    // ValidateRenderTextureDesc through the header.
    texture.Method<&RenderTexture_GetTemporaryImpl>("GetTemporaryImpl", kMethodPrivate);
    texture.Method<&RenderTexture_ReleaseTemporary>("ReleaseTemporary");
    texture.Method<&RenderTexture_ValidateRenderTextureDesc>("ValidateRenderTextureDesc", kMethodPrivate);
#undef VELTO_OVERLOAD
}
