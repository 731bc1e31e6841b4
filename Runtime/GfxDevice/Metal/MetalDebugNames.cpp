// The Metal device's small operations: debug labels of textures, surfaces, buffers and programs,
// the native handles plug-ins receive, native texture registration and the array uploads.
#include <string>

#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalBuffers.h"
#include "Runtime/GfxDevice/Metal/MetalGpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
    // A null name counts as empty text, so the label may be just the suffix. "Scene" on a
    // multisampled texture becomes "Scene MSAA".
    std::string MainLabel(const char* name, bool multisampled) { return std::string(name != nullptr ? name : "") + (multisampled ? " MSAA" : ""); }
    // Builds on the label the other texture already carries, so that one must be named first. Does
    // nothing when either texture is missing.
    void LabelResolved(const mtl::TextureRef& texture, const mtl::TextureRef& of)
    {
        if (texture != nullptr && of != nullptr)
            texture->SetLabel(of->Label() + " resolved");
    }
}

// The handle must point to a live mtl::Texture that a shared pointer already owns, because
// shared_from_this needs an existing owner. A zero handle leaves the registry as it was.
void GfxDeviceMetalBase::RegisterNativeTexture(TextureID id, intptr_t nativeTexture)
{
    if (nativeTexture == 0)
        return;
    mtl::Texture* texture = reinterpret_cast<mtl::Texture*>(nativeTexture);
    (void)RegisterTextureMetal(id, texture->shared_from_this());
}

void GfxDeviceMetalBase::UnregisterNativeTexture(TextureID id) { UnregisterTextureMetal(id); }

void GfxDeviceMetal::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t sliceSize, int width, int height, int slices, int format,
                                          int mipCount, uint32_t)
{
    // Tested before the cast to size_t below, where a negative count would turn into a huge size.
    if (slices <= 0)
        return;
    CreateAndUploadTexture(texture, 5, (uint32_t)format, data, sliceSize * (size_t)slices, sliceSize, width, height, slices, mipCount);
}

// The count handed on is in cubes while the data size covers six faces for each: 2 cubes with
// 1000-byte faces make 12000 bytes, stepped through 1000 at a time.
void GfxDeviceMetal::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int size, int cubes, int format, int mipCount,
                                            uint32_t)
{
    if (cubes <= 0)
        return;
    CreateAndUploadTexture(texture, 6, (uint32_t)format, data, faceSize * 6 * (size_t)cubes, faceSize, size, size, cubes, mipCount);
}

void GfxDeviceMetalBase::SetTextureName(TextureID id, const char* name)
{
    TextureMetal* record = FindTextureMetal(id);
    if (record == nullptr || record->texture == nullptr)
        return;
    record->texture->SetLabel(MainLabel(name, record->texture->SampleCount() > 1));
    // Derived from the label set just above, so a multisampled "Scene" gives its second texture
    // "Scene MSAA resolved".
    LabelResolved(record->second, record->texture);
}

void GfxDeviceMetalBase::SetRenderSurfaceName(RenderSurfaceBase* surfaceBase, const char* name)
{
    if (surfaceBase == nullptr || (surfaceBase->flags & kSurfaceCreateFailed) != 0)
        return;
    RenderSurfaceMetal& surface = *ToMetal(surfaceBase);
    const std::string label = MainLabel(name, surface.samples > 1);
    if (surface.texture != nullptr)
        surface.texture->SetLabel(label);
    // resolveOrStencil has two roles: for a colour surface it is the resolve of the main texture,
    // otherwise the stencil texture, which takes the plain label and has a resolve of its own.
    if (surface.isColor)
    {
        LabelResolved(surface.resolveOrStencil, surface.texture);
        return;
    }
    if (surface.resolveOrStencil != nullptr)
        surface.resolveOrStencil->SetLabel(label);
    LabelResolved(surface.depthResolve, surface.texture);
    LabelResolved(surface.stencilResolve, surface.resolveOrStencil);
}

void GfxDeviceMetalBase::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer != nullptr)
        static_cast<BufferMetal*>(buffer)->SetLabel(name != nullptr ? name : "");
}

// The label is kept on the program, and a patch kernel that already exists gets it at once if the
// device supports function labels.
void GfxDeviceMetalBase::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (program == nullptr || program->m_StageWord == -1)
        return;
    GpuProgramMetal& metal = *static_cast<GpuProgramMetal*>(program);
    metal.label = name != nullptr ? name : "";
    if (metal.GetPatchKernel() != nullptr && GetGraphicsCaps().metal.hasFunctionLabels)
        metal.GetPatchKernel()->SetLabel(metal.label);
}

void* GfxDeviceMetalBase::GetNativeGfxDevice() { return GetMetalDevice().get(); }

void* GfxDeviceMetalBase::GetNativeTexturePointer(TextureID id)
{
    TextureMetal* record = FindTextureMetal(id);
    return record != nullptr ? record->texture.get() : nullptr;
}

void* GfxDeviceMetalBase::GetNativeBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    BufferMetal& metal = *static_cast<BufferMetal*>(buffer);
    // Stamped here because what the receiver does with the raw pointer never passes through this
    // class.
    metal.StampUse();
    return metal.GetRegion().buffer.get();
}
