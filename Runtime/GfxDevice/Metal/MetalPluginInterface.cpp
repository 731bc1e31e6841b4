// The Metal interface for native plug-ins, and the plug-in texture update of the Metal device.
#include "Runtime/GfxDevice/Metal/MetalPluginInterface.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalReadback.h"
#include "Runtime/GfxDevice/Metal/MetalServices.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // Plug-ins receive raw pointers. Handing the reference to the autorelease pool keeps the
    // object alive after the caller's shared pointer is gone, until the pool drains; a plug-in
    // that needs it longer must retain it.
    template<class T>
    void* Autoreleased(const std::shared_ptr<T>& object)
    {
        if (object == nullptr)
            return nullptr;
        mtl::Autorelease(object);
        return object.get();
    }

    void* Bundle()
    {
        const MetalServices& services = GetMetalServices();
        // The bundle and the device live as long as the process.
        return (services.getMetalBundle != nullptr ? services.getMetalBundle() : mtl::MetalBundle()).get();
    }
    void* Device() { return GetMetalDevice().get(); }
    void* CommandBuffer()
    {
        GfxDeviceMetal* device = GetRealGfxDeviceMetal();
        return device != nullptr ? Autoreleased(device->GetCommandBuffer()) : nullptr;
    }
    // Null when there is no Metal device or no encoder to hand out.
    void* CommandEncoder()
    {
        GfxDeviceMetal* device = GetRealGfxDeviceMetal();
        return device != nullptr ? Autoreleased(device->GetRenderEncoder()) : nullptr;
    }
    // Metal allows one open encoder per command buffer, so a plug-in calls this before it starts
    // its own.
    void EndCommandEncoder()
    {
        if (GfxDeviceMetal* device = GetRealGfxDeviceMetal())
            device->CloseRenderPass(false);
    }
    void* RenderPassDescriptor()
    {
        GfxDeviceMetal* device = GetRealGfxDeviceMetal();
        if (device == nullptr || device->GetRenderPassDescriptor() == nullptr)
            return nullptr;
        const mtl::RenderPassDescriptor& open = *device->GetRenderPassDescriptor();
        // The plug-in gets a new descriptor object, not the device's own. Empty colour slots are
        // skipped.
        auto copy = std::make_shared<mtl::RenderPassDescriptor>();
        for (int i = 0; i < mtl::kMaxColorAttachments; ++i)
            if (open.PeekColorAttachment(i) != nullptr)
                copy->SetColorAttachment(i, open.PeekColorAttachment(i));
        copy->SetDepthAttachment(open.DepthAttachment());
        copy->SetStencilAttachment(open.StencilAttachment());
        return Autoreleased(copy);
    }
    RenderSurfaceBase* SurfaceFromHandle(RenderSurfaceBase* handle) { return handle != nullptr ? GetRealGfxDevice().GetRealRenderSurface(handle) : nullptr; }

    // The drawable a colour surface still stands for becomes its texture (the pass does the same).
    void TakePendingDrawable(RenderSurfaceMetal& surface)
    {
        // Depth surfaces must not get past this test, because their resolveOrStencil is the
        // stencil texture.
        if (!surface.isColor || surface.drawableSource == nullptr)
            return;
        const MetalServices& services = GetMetalServices();
        mtl::TextureRef drawable = services.metalNextDrawable != nullptr ? services.metalNextDrawable(surface.drawableSource) : nullptr;
        if (drawable != nullptr)
        {
            // A surface with a resolve texture draws into its own multisample texture and resolves
            // into the drawable, so the drawable replaces the resolve side. Otherwise it is the
            // texture drawn to.
            if (surface.resolveOrStencil != nullptr)
                surface.resolveOrStencil = drawable;
            else
                surface.texture = drawable;
        }
        // Cleared so that a later call does not ask for a second drawable.
        surface.drawableSource = nullptr;
    }
    // The pending drawable is taken first, or the plug-in would see the texture from before the
    // swap. For a surface with a resolve texture this returns the multisample one.
    void* Texture(RenderSurfaceBase* surface)
    {
        if (surface == nullptr)
            return nullptr;
        RenderSurfaceMetal& metal = *ToMetal(surface);
        TakePendingDrawable(metal);
        return Autoreleased(metal.texture);
    }
    // The same field holds the resolve texture of a colour surface and the stencil texture of a
    // depth surface. This function and StencilTexture therefore each refuse the other kind.
    void* ResolvedTexture(RenderSurfaceBase* surface)
    {
        if (surface == nullptr || !surface->isColor)
            return nullptr;
        RenderSurfaceMetal& metal = *ToMetal(surface);
        TakePendingDrawable(metal);
        return Autoreleased(metal.resolveOrStencil);
    }
    void* StencilTexture(RenderSurfaceBase* surface)
    {
        if (surface == nullptr || surface->isColor)
            return nullptr;
        return Autoreleased(ToMetal(surface)->resolveOrStencil);
    }

    // One table for each of the two interface identifiers. They are static because the registry is
    // given their addresses.
    MetalPluginInterface s_Tables[2];

    void RegisterCallback(void*) { RegisterMetalPluginInterface(); }
    // After the registry itself (default order) exists.
    RegisterRuntimeInitializeAndCleanup s_MetalPluginInterfaceRegistration(&RegisterCallback, nullptr, kRuntimeInitOrderDefault + 1);
}

void RegisterMetalPluginInterface()
{
    const PluginInterfaces* registry = GetPluginInterfaces();
    // Both tables get the same functions. The initialiser goes by position, so its order must
    // match the fields of MetalPluginInterface. The tables are filled even when there is no
    // registry to add them to.
    for (MetalPluginInterface& table : s_Tables)
        table = MetalPluginInterface{&Bundle,   &Device,  &CommandBuffer,   &CommandEncoder,  &EndCommandEncoder,
                                     &RenderPassDescriptor, &SurfaceFromHandle, &Texture, &ResolvedTexture, &StencilTexture};
    if (registry == nullptr)
        return;
    registry->AddInterface(&kMetalPluginInterfaceGUID, reinterpret_cast<IPluginInterface*>(&s_Tables[0]));
    registry->AddInterface(&kMetalPluginInterfaceGUID2, reinterpret_cast<IPluginInterface*>(&s_Tables[1]));
}

// ---- Plug-in texture update --------------------------------------------------------------------

void GfxDeviceMetalBase::IssuePluginTextureUpdate(GfxPluginTextureUpdateCallback* callback, const PluginTextureUpdateParams& params)
{
    TextureID id;
    id.id = params.textureID;
    TextureMetal* record = FindTextureMetal(id);
    if (callback == nullptr || record == nullptr || record->texture == nullptr)
        return;
    // This copy holds a reference, so the texture outlives the callback even if the record changes
    // meanwhile.
    const mtl::TextureRef texture = record->texture;
    PluginTextureUpdateParams update = params;
    // Format and size come from the real texture and replace whatever the caller passed.
    update.format = (uint32_t)MetalTextureFormatOfPixelFormat((uint32_t)texture->Format());
    update.width = (uint32_t)texture->Width();
    update.height = (uint32_t)texture->Height();
    update.bytesPerPixel = (uint32_t)GetRowBytesFromWidthAndFormat(1, (int32_t)update.format);
    // Cleared so that a non-null pointer afterwards can only come from the callback.
    update.data = nullptr;
    callback(7, &update);
    // The callback may leave data null to skip the upload. It may also change the format, and the
    // row size below follows the format it left.
    if (update.data != nullptr && update.format != 0)
    {
        // The whole first level, whatever size the plug-in assumed.
        const size_t rowBytes = (size_t)GetRowBytesFromWidthAndFormat(texture->Width(), (int32_t)update.format);
        texture->ReplaceRegion(mtl::Region::Make2D(0, 0, texture->Width(), texture->Height()), 0, update.data, rowBytes);
    }
    // Made on the same struct whether or not anything was uploaded, so each call with 7 is paired
    // with one with 8. It comes after ReplaceRegion has returned, when the upload no longer needs
    // the plug-in's data.
    callback(8, &update);
}
