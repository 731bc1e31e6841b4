// The internal calls of VeltoEngine.RenderTexture: creation and release of the surfaces, the size,
// format, sRGB and depth-bits settings, the colour and depth render buffers, the active render
// texture and the temporary render textures of the pool.
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace render_texture_bindings
{
    RenderTexture& Self(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<RenderTexture>(self); }
    RenderTexture* NativeOrNull(ScriptingObjectPtr object)
    {
        Object* native = ScriptingObjectGetCachedPtr(object);
        return native != nullptr ? dynamic_engine_cast<RenderTexture>(native) : nullptr;
    }
    ScriptingObjectPtr WrapperOf(RenderTexture* texture) { return texture != nullptr ? GetScriptingWrapperForInstanceID(texture->GetInstanceID()) : nullptr; }

    int32_t Create(ScriptingObjectPtr self) { return Self(self).Create() ? 1 : 0; }
    void Release(ScriptingObjectPtr self) { Self(self).Release(); }
    int32_t IsCreated(ScriptingObjectPtr self) { return Self(self).IsCreated() ? 1 : 0; }
    int32_t GetWidth(ScriptingObjectPtr self) { return Self(self).GetWidth(); }
    void SetWidth(ScriptingObjectPtr self, int32_t width) { Self(self).SetWidth(width); }
    int32_t GetHeight(ScriptingObjectPtr self) { return Self(self).GetHeight(); }
    void SetHeight(ScriptingObjectPtr self, int32_t height) { Self(self).SetHeight(height); }
    int32_t GetFormat(ScriptingObjectPtr self) { return Self(self).GetColorFormat(); }
    void SetFormat(ScriptingObjectPtr self, int32_t format) { Self(self).SetColorFormat(format); }
    int32_t GetSRGB(ScriptingObjectPtr self) { return (Self(self).GetFlags() & kRTSRGB) != 0 ? 1 : 0; }
    void SetSRGBReadWrite(ScriptingObjectPtr self, int32_t sRGB) { Self(self).SetSRGBReadWrite(sRGB != 0); }

    // The depth buffer as bits: 0, 16 or 24; written bits up to 0 mean none, up to 16 the 16-bit buffer.
    int32_t GetDepth(ScriptingObjectPtr self)
    {
        static const int32_t kBits[3] = {0, 16, 24};
        const int format = Self(self).GetDepthFormat();
        return format >= 0 && format < 3 ? kBits[format] : 0;
    }
    void SetDepth(ScriptingObjectPtr self, int32_t bits) { Self(self).SetDepthFormat(bits <= 0 ? 0 : bits <= 16 ? 1 : 2); }

    // The managed RenderBuffer: the render texture's instance id and its surface.
    struct ScriptRenderBuffer
    {
        int32_t renderTextureInstanceID;
        RenderSurfaceBase* surface;
    };

    void FillBuffer(ScriptingObjectPtr self, void* result, bool color)
    {
        ScriptRenderBuffer& buffer = ValueOut<ScriptRenderBuffer>(result);
        buffer.renderTextureInstanceID = 0;
        buffer.surface = nullptr;
        RenderTexture* texture = NativeOrNull(self);
        if (texture == nullptr)
            return;
        buffer.renderTextureInstanceID = texture->GetInstanceID();
        (void)texture->Create();
        buffer.surface = color ? texture->GetColorSurface() : texture->GetDepthSurface();
    }
    void GetColorBuffer(ScriptingObjectPtr self, void* result) { FillBuffer(self, result, true); }
    void GetDepthBuffer(ScriptingObjectPtr self, void* result) { FillBuffer(self, result, false); }

    ScriptingObjectPtr GetActive() { return WrapperOf(RenderTexture::GetActive(0)); }
    void SetActive(ScriptingObjectPtr texture) { (void)RenderTexture::SetActive(NativeOrNull(texture), 0, -1, 0, 0); }

    ScriptingObjectPtr GetTemporary(const void* descriptor)
    {
        RenderBufferManager* pool = GetRenderBufferManager();
        if (pool == nullptr || descriptor == nullptr)
            return nullptr;
        RenderTextureDescriptor desc = ValueIn<RenderTextureDescriptor>(descriptor);
        return WrapperOf(pool->GetTempBufferWithDesc(desc));
    }
    void ReleaseTemporary(ScriptingObjectPtr texture)
    {
        if (RenderBufferManager* pool = GetRenderBufferManager())
            pool->ReleaseTempBuffer(NativeOrNull(texture));
    }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::Create", &Create);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::Release", &Release);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::IsCreated", &IsCreated);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::get_width", &GetWidth);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::set_width", &SetWidth);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::get_height", &GetHeight);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::set_height", &SetHeight);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::get_format", &GetFormat);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::set_format", &SetFormat);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::get_sRGB", &GetSRGB);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::SetSRGBReadWrite", &SetSRGBReadWrite);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::get_depth", &GetDepth);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::set_depth", &SetDepth);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::GetColorBuffer_Injected", &GetColorBuffer);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::GetDepthBuffer_Injected", &GetDepthBuffer);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::get_active", &GetActive);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::set_active", &SetActive);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::GetTemporary_Internal_Injected", &GetTemporary);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::ReleaseTemporary", &ReleaseTemporary);
        // The names the managed RenderTexture binds: the render buffers by reference and the pool
        // request through its older by-reference entry.
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::GetColorBuffer", &GetColorBuffer);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::GetDepthBuffer", &GetDepthBuffer);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::INTERNAL_CALL_GetTemporary_Internal", &GetTemporary);
    }

    const InternalCallRegistration registration(&Register);
}
