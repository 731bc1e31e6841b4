// Render targets, lazy render passes, frames and presentation, command buffers and encoders.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalClassTable.h"
#include "Runtime/GfxDevice/Metal/MetalServices.h"

namespace
{
    // A surface's storage: a dynamically scaled surface's textures are its created size times the
    // scale they were last made at (ScaleRenderSurface), which the device itself keeps in step with
    // the commands it runs.
    int StorageWidth(const RenderSurfaceBase* surface)
    {
        const RenderSurfaceMetal* metal = ToMetal(surface);
        return (surface->flags & kSurfaceDynamicScale) != 0 && metal->texture != nullptr ? metal->texture->Width() : surface->width;
    }

    int StorageHeight(const RenderSurfaceBase* surface)
    {
        const RenderSurfaceMetal* metal = ToMetal(surface);
        return (surface->flags & kSurfaceDynamicScale) != 0 && metal->texture != nullptr ? metal->texture->Height() : surface->height;
    }

    // FlipRectForSurface over the surface's storage height.
    void FlipRectForStorage(const RenderSurfaceBase* surface, RectInt& rect)
    {
        if (surface == nullptr || (surface->isBackBuffer == 0 && (surface->flags & kSurfaceUpsideDown) == 0))
            return;
        // With a storage height of 100, y 10 and height 30 give edges 90 and 60, so y becomes 60.
        // A part above row 0 is cut: y 80 with height 30 gives edges 20 and -10, hence y 0 and
        // height 20. The min and max also turn a negative height into a positive one.
        const int top = StorageHeight(surface) - rect.y;
        const int bottom = top - rect.height;
        rect.y = std::max(0, std::min(top, bottom));
        rect.height = std::max(0, std::max(top, bottom) - rect.y);
    }

    const MetalCaps& Caps() { return GetGraphicsCaps().metal; }

    uint16_t SurfaceColorFormat(const RenderSurfaceBase* surface)
    {
        if (surface == nullptr || (surface->flags & kSurfaceCreateFailed) != 0 || ToMetal(surface)->texture == nullptr)
            return 0;
        return (uint16_t)ToMetal(surface)->texture->Format();
    }

    uint16_t SurfaceStencilFormat(const RenderSurfaceBase* surface)
    {
        // On a colour surface the field holds a resolve texture, so isColor is tested before it is
        // read as stencil.
        if (surface == nullptr || surface->isColor != 0 || ToMetal(surface)->resolveOrStencil == nullptr)
            return 0;
        return (uint16_t)ToMetal(surface)->resolveOrStencil->Format();
    }
}

// ---- Render targets ----------------------------------------------------------------------------

RenderSurfaceBase* GfxDeviceMetalBase::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxColorRenderTargets ? m_Targets.color[index] : nullptr;
}

void GfxDeviceMetalBase::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    // Binding the same targets again must not close the open pass, which would cost a store and a
    // reload. Load and store actions take no part in the comparison, so a repeated bind keeps the
    // earlier ones.
    bool same = setup.depth == m_Targets.depth && setup.colorCount == m_Targets.colorCount && setup.mipLevel == m_Targets.mipLevel &&
                setup.cubemapFace == m_Targets.cubeFace && setup.depthSlice == m_Targets.depthSlice;
    for (int i = 0; same && i < kMaxColorRenderTargets; ++i)
        same = setup.color[i] == m_Targets.color[i];
    if (same)
        return;
    m_Stats.state.renderTargetChanges++;
    ApplyRenderTargets(setup, nullptr, nullptr);
}

void GfxDeviceMetalBase::SetViewportAndScissorToSurface(const RenderSurfaceBase* surface, int mip)
{
    // Shifting an int by 32 or more is undefined, hence the clamp. Mip 2 of a surface 1024 wide
    // gives 256; no surface gives an empty rectangle.
    const int shift = std::clamp(mip, 0, 31);
    const int width = surface != nullptr ? StorageWidth(surface) >> shift : 0;
    const int height = surface != nullptr ? StorageHeight(surface) >> shift : 0;
    m_Viewport = RectInt{0, 0, width, height};
    m_ScissorRect = RectInt{0, 0, width, height};
}

void GfxDeviceMetalBase::ApplyRenderTargets(const RenderTargetSetup& setup, const float (*clearColors)[4], const float* depthStencilClear)
{
    // Devices that lose resolve flags on unbinding: multisample surfaces leaving the targets.
    if (Caps().unbindClearsResolveFlags)
    {
        // Has to run before CloseRenderPass, which may replace m_Targets.color[0], the depth and
        // the count, and so hide which surfaces are leaving.
        for (int i = 0; i < m_Targets.colorCount; ++i)
        {
            RenderSurfaceBase* surface = m_Targets.color[i];
            if (surface != nullptr && surface->samples > 1 && (i >= setup.colorCount || setup.color[i] != surface))
                ToMetal(surface)->resolveFlags = 0;
        }
        if (m_Targets.depth != nullptr && m_Targets.depth->samples > 1 && m_Targets.depth != setup.depth)
            ToMetal(m_Targets.depth)->resolveFlags = 0;
    }
    // The old pass ends while m_Targets still describes it, because EndRenderEncoder takes the
    // deferred store actions from there. The back buffer it binds is overwritten just below.
    CloseRenderPass(false);

    for (int i = 0; i < 8; ++i)
    {
        m_Targets.color[i] = setup.color[i];
        m_Targets.colorLoad[i] = setup.colorLoadAction[i];
        m_Targets.colorStore[i] = setup.colorStoreAction[i];
    }
    m_Targets.depth = setup.depth;
    m_Targets.colorCount = setup.colorCount;
    m_Targets.mipLevel = setup.mipLevel;
    m_Targets.cubeFace = setup.cubemapFace;
    m_Targets.depthSlice = setup.depthSlice;
    m_Targets.flags = (int)setup.flags;
    m_Targets.depthLoad = setup.depthLoadAction;
    m_Targets.depthStore = setup.depthStoreAction;
    // No encoder is made here. The pass opens later, on the next EnsureRenderPass or clear, so
    // targets that are bound and replaced unused cost no GPU pass.
    m_RenderPassOpen = false;

    SetViewportAndScissorToSurface(setup.color[0] != nullptr ? setup.color[0] : setup.depth, setup.mipLevel);

    std::memset(m_ClearColors, 0, sizeof(m_ClearColors));
    // Copied now because OpenRenderPass runs later, when the caller's array may be gone; the clamp
    // keeps the copy within the eight rows.
    if (clearColors != nullptr)
        std::memcpy(m_ClearColors, clearColors, sizeof(float) * 4 * (size_t)std::clamp(setup.colorCount, 0, 8));
    std::memset(&m_DepthStencilClear, 0, sizeof(m_DepthStencilClear));
    if (depthStencilClear != nullptr)
        std::memcpy(&m_DepthStencilClear, depthStencilClear, sizeof(m_DepthStencilClear));
}

void GfxDeviceMetalBase::CloseRenderPass(bool keepTargets)
{
    // With no pass open nothing changes, not even for keepTargets false: the bound targets stay.
    if (!m_RenderPassOpen)
        return;
    EndRenderEncoder();
    for (int i = 0; i < m_Targets.colorCount; ++i)
    {
        RenderSurfaceMetal* surface = m_Targets.color[i] != nullptr ? ToMetal(m_Targets.color[i]) : nullptr;
        // Drawing changed the rendered level alone, so surfaces with both flag bits get their
        // other mip levels rebuilt. The blit comes after EndRenderEncoder since a command buffer
        // allows one such encoder open at a time.
        if (surface == nullptr || surface->texture == nullptr || (surface->flags & 0x2) == 0 || (surface->flags & 0x80) == 0)
            continue;
        mtl::BlitCommandEncoderRef blit = GetBlitEncoder();
        if (blit != nullptr)
        {
            blit->GenerateMipmapsForTexture(surface->texture);
            blit->EndEncoding();
        }
    }
    // Flush keeps the targets so drawing can go on where it was; with keepTargets false the back
    // buffer is bound at mip 0.
    RenderSurfaceBase* first = keepTargets ? m_Targets.color[0] : GetBackBufferColorSurface();
    const int mip = keepTargets ? m_Targets.mipLevel : 0;
    SetViewportAndScissorToSurface(first, mip);
    m_Targets.color[0] = first;
    m_Targets.depth = keepTargets ? m_Targets.depth : GetBackBufferDepthSurface();
    m_Targets.colorCount = keepTargets ? m_Targets.colorCount : 1;
    m_Targets.mipLevel = mip;
    m_RenderPassOpen = false;
}

void GfxDeviceMetalBase::EnsureRenderPass()
{
    if (m_RenderPassOpen)
        return;
    const float color[4] = {0, 0, 0, 0};
    // Flags 0 mean that the colour, stencil and depth passed here go unused: the pass takes the
    // load actions and clear values stored with the targets.
    OpenRenderPass(0, color, 0, 1.0f);
}

uint16_t GfxDeviceMetalBase::GetRenderTargetFormatSet(const metal::FormatSignature& signature) { return Self().AddFormatSet(signature); }

// Builds the descriptor from m_Targets, begins the encoder, then derives the format signature and
// sends the viewport. Bits 1, 2 and 4 of clearFlags turn the colour, depth and stencil loads into
// clears with the given values; without a bit the stored load action applies.
void GfxDeviceMetalBase::OpenRenderPass(int clearFlags, const float color[4], int stencil, float depth)
{
    const MetalCaps& caps = Caps();
    const bool storeAndResolve = caps.hasStoreAndResolve;
    mtl::RenderPassDescriptorRef descriptor = metal::NewDescriptor<mtl::RenderPassDescriptor>(metal::kClassRenderPassDescriptor);
    if (descriptor == nullptr)
        descriptor = std::make_shared<mtl::RenderPassDescriptor>();

    for (int i = 0; i < m_Targets.colorCount && i < 8; ++i)
    {
        if (m_Targets.color[i] == nullptr)
            continue;
        RenderSurfaceMetal& surface = *ToMetal(m_Targets.color[i]);
        // A back buffer may have no texture until its drawable is fetched further down, so a
        // drawable source alone is enough to go on.
        if (surface.texture == nullptr && surface.drawableSource == nullptr)
            continue;
        mtl::RenderPassColorAttachmentDescriptorRef attachment =
            metal::NewDescriptor<mtl::RenderPassColorAttachmentDescriptor>(metal::kClassRenderPassColorAttachmentDescriptor);
        if (attachment == nullptr)
            attachment = std::make_shared<mtl::RenderPassColorAttachmentDescriptor>();

        mtl::TextureRef resolveCandidate;
        if (surface.resolveSurface != nullptr)
        {
            if (TextureMetal* registered = FindTextureMetal(surface.resolveSurface->textureID))
                resolveCandidate = registered->texture;
        }
        mtl::TextureRef target = surface.texture;
        mtl::TextureRef resolve;
        if (surface.samples >= 2)
        {
            resolve = resolveCandidate != nullptr ? resolveCandidate : surface.resolveOrStencil;
            if ((surface.flags & 0x4000) != 0)
                resolve.reset();
            // Such a device cannot both keep the samples and resolve them, so drawing goes
            // straight into the single-sample resolve texture. The signature's sample count below
            // follows this switch.
            if (resolve != nullptr && (surface.resolveFlags & metal::kResolveKeepMultisample) != 0 && !storeAndResolve)
            {
                target = resolve;
                resolve.reset();
            }
        }
        // The drawable is taken when a pass first needs it, not at the start of the frame. A
        // surface with a resolve texture stores it there, a plain one as its texture, and clearing
        // drawableSource makes later passes reuse it.
        if (surface.drawableSource != nullptr)
        {
            const MetalServices& services = GetMetalServices();
            mtl::TextureRef drawable = services.metalNextDrawable != nullptr ? services.metalNextDrawable(surface.drawableSource) : nullptr;
            if (drawable != nullptr)
            {
                if (surface.resolveOrStencil != nullptr)
                    surface.resolveOrStencil = drawable;
                else
                    surface.texture = drawable;
                // If the target was switched to the resolve texture above, resolve is empty by now
                // and the drawable has to replace the target instead.
                if (resolve != nullptr)
                    resolve = drawable;
                else
                    target = drawable;
            }
            surface.drawableSource = nullptr;
        }
        if (target == nullptr)
            continue;
        attachment->texture = target;
        const metal::AttachmentPlace place = metal::GetAttachmentPlace(surface.dimension, m_Targets.mipLevel, m_Targets.cubeFace, m_Targets.depthSlice, target->MipmapLevelCount());
        attachment->level = place.level;
        attachment->slice = place.slice;
        attachment->depthPlane = place.depthPlane;
        const float* clear = (clearFlags & 1) != 0 ? color : m_ClearColors[i];
        attachment->clearColor = mtl::ClearColor{clear[0], clear[1], clear[2], clear[3]};
        attachment->loadAction = (clearFlags & 1) != 0 ? mtl::kLoadActionClear : (mtl::LoadAction)metal::GetLoadAction(m_Targets.colorLoad[i]);
        // Unknown leaves the choice to EndRenderEncoder, so a discard or new resolve flags set
        // during the pass still count. Without deferral the action is fixed now from the current
        // values.
        attachment->storeAction = caps.hasDeferredStoreActions
                                      ? mtl::kStoreActionUnknown
                                      : (mtl::StoreAction)metal::GetStoreAction(m_Targets.colorStore[i], surface.resolveFlags, resolve != nullptr, storeAndResolve);
        attachment->resolveTexture = resolve;
        descriptor->SetColorAttachment(i, attachment);
    }

    // Without a depth surface the back buffer's depth is used, but only under the back buffer's own
    // colour (or with no colour at all): a render texture without depth gets no depth attachment, as
    // a borrowed depth of another size would make the pass invalid.
    RenderSurfaceBase* depthBase = m_Targets.depth;
    if (depthBase == nullptr)
    {
        const RenderSurfaceBase* first = m_Targets.colorCount > 0 ? m_Targets.color[0] : nullptr;
        if (first == nullptr || first->isBackBuffer != 0)
            depthBase = GetBackBufferDepthSurface();
    }
    RenderSurfaceMetal* depthRecord = depthBase != nullptr ? ToMetal(depthBase) : nullptr;
    if (depthRecord != nullptr)
    {
        RenderSurfaceMetal& depthSurface = *depthRecord;
        const bool keepsMultisample = (depthSurface.resolveFlags & metal::kResolveKeepMultisample) != 0 && !storeAndResolve;
        // Made on first need. While the flag is set, the pass draws into these textures, as colour
        // does into its resolve texture.
        if (depthSurface.samples > 1 && keepsMultisample && depthSurface.depthResolve == nullptr)
            CreateDepthResolveTextures(depthSurface, depthSurface.depthFormat != 0 ? depthSurface.depthFormat : GetFallbackDepthFormat());
        // Multisampled depth is not stored unless depthStore is reset later, as
        // GrabIntoRenderTexture can do before it ends the pass. The value goes into m_Targets too,
        // because the store choices below and in EndRenderEncoder read it there.
        if (depthSurface.samples > 1)
        {
            depthSurface.storeAction = 3;
            m_Targets.depthStore = 3;
        }
        const bool resolvesDepth = (depthSurface.resolveFlags & metal::kResolveKeepMultisample) == 0 && caps.hasDepthResolve && !storeAndResolve;
        if (depthSurface.texture != nullptr)
        {
            mtl::RenderPassDepthAttachmentDescriptorRef attachment =
                metal::NewDescriptor<mtl::RenderPassDepthAttachmentDescriptor>(metal::kClassRenderPassDepthAttachmentDescriptor);
            if (attachment == nullptr)
                attachment = std::make_shared<mtl::RenderPassDepthAttachmentDescriptor>();
            attachment->texture = keepsMultisample && depthSurface.depthResolve != nullptr ? depthSurface.depthResolve : depthSurface.texture;
            const metal::AttachmentPlace place =
                metal::GetAttachmentPlace(depthSurface.dimension, m_Targets.mipLevel, m_Targets.cubeFace, m_Targets.depthSlice, attachment->texture->MipmapLevelCount());
            attachment->level = place.level;
            attachment->slice = place.slice;
            attachment->depthPlane = place.depthPlane;
            if ((clearFlags & 2) != 0)
            {
                // Depth is reversed: a clear to the far value 1.0 is written as 0.0.
                attachment->clearDepth = 1.0 - depth;
                attachment->loadAction = mtl::kLoadActionClear;
            }
            else
            {
                attachment->clearDepth = 1.0 - m_DepthStencilClear.depth;
                attachment->loadAction = (mtl::LoadAction)metal::GetLoadAction(m_Targets.depthLoad);
            }
            attachment->storeAction = m_Targets.depthStore == 3 ? mtl::kStoreActionDontCare : mtl::kStoreActionStore;
            // A resolve overrides the choice just made. Under deferral the action is replaced once
            // more, but the resolve texture stays set, and EndRenderEncoder picks the resolve
            // action from it.
            if (depthSurface.depthResolve != nullptr && resolvesDepth)
            {
                attachment->storeAction = mtl::kStoreActionMultisampleResolve;
                attachment->resolveTexture = depthSurface.depthResolve;
            }
            if (caps.hasDeferredStoreActions)
                attachment->storeAction = mtl::kStoreActionUnknown;
            descriptor->SetDepthAttachment(attachment);
        }
        if (depthSurface.resolveOrStencil != nullptr)
        {
            mtl::RenderPassStencilAttachmentDescriptorRef attachment =
                metal::NewDescriptor<mtl::RenderPassStencilAttachmentDescriptor>(metal::kClassRenderPassStencilAttachmentDescriptor);
            if (attachment == nullptr)
                attachment = std::make_shared<mtl::RenderPassStencilAttachmentDescriptor>();
            attachment->texture = keepsMultisample && depthSurface.stencilResolve != nullptr ? depthSurface.stencilResolve : depthSurface.resolveOrStencil;
            const metal::AttachmentPlace place =
                metal::GetAttachmentPlace(depthSurface.dimension, m_Targets.mipLevel, m_Targets.cubeFace, m_Targets.depthSlice, attachment->texture->MipmapLevelCount());
            attachment->level = place.level;
            attachment->slice = place.slice;
            attachment->depthPlane = place.depthPlane;
            if ((clearFlags & 4) != 0)
            {
                attachment->clearStencil = (uint32_t)stencil;
                attachment->loadAction = mtl::kLoadActionClear;
            }
            else
            {
                attachment->clearStencil = (uint32_t)m_DepthStencilClear.stencil;
                attachment->loadAction = (mtl::LoadAction)metal::GetLoadAction(m_Targets.depthLoad);
            }
            attachment->storeAction = m_Targets.depthStore == 3 ? mtl::kStoreActionDontCare : mtl::kStoreActionStore;
            // The stencil resolves as the depth does.
            if (depthSurface.stencilResolve != nullptr && resolvesDepth)
            {
                attachment->storeAction = mtl::kStoreActionMultisampleResolve;
                attachment->resolveTexture = depthSurface.stencilResolve;
            }
            if (caps.hasDeferredStoreActions)
                attachment->storeAction = mtl::kStoreActionUnknown;
            descriptor->SetStencilAttachment(attachment);
        }
    }

    EnsureCommandBuffer();
    // An open compute encoder would block the new render encoder if both used the same command
    // buffer, so it ends first.
    EndComputeEncoder();
    BeginRenderEncoder(descriptor);
    // A new encoder starts without bindings. The textures are bound again and the cached state is
    // dropped, or later draws could skip state they believe is already set.
    RebindAllTextures();
    InvalidateState();

    metal::FormatSignature signature;
    std::memset(&signature, 0, sizeof(signature));
    // Read after the attachment loop, since a fetched drawable may have become the surface's
    // texture there.
    for (int i = 0; i < m_Targets.colorCount && i < 8; ++i)
        signature.colorFormats[i] = SurfaceColorFormat(m_Targets.color[i]);
    signature.depthFormat = SurfaceColorFormat(depthRecord);
    signature.stencilFormat = SurfaceStencilFormat(depthRecord);
    const RenderSurfaceBase* first = m_Targets.color[0];
    int samples = first != nullptr ? first->samples : 1;
    // Matches the switch to the resolve texture above, which has a single sample.
    if (first != nullptr && (ToMetal(first)->resolveFlags & metal::kResolveKeepMultisample) != 0 && !storeAndResolve)
        samples = 1;
    signature.sampleCount = (uint8_t)samples;
    signature.colorCount = (uint8_t)m_Targets.colorCount;
    m_RenderTargetFormatId = GetRenderTargetFormatSet(signature);

    // Set before the viewport is sent, as SendViewport and SendScissor do nothing on the encoder
    // while the flag is down. If no encoder could be made it stays false, and the next
    // EnsureRenderPass tries again.
    m_RenderPassOpen = m_RenderEncoder != nullptr;
    SendViewportAndScissor();
}

void GfxDeviceMetalBase::SendViewportAndScissor()
{
    if (m_RenderEncoder == nullptr)
        return;
    SendViewport(m_Viewport);
    if (m_ScissorEnabled)
        SendScissor(m_ScissorRect);
}

void GfxDeviceMetalBase::SendViewport(const RectInt& rect)
{
    // Kept even with no pass open; OpenRenderPass sends the stored rectangle to the next encoder.
    // It must be in Metal's orientation already, since no flip happens here.
    m_Viewport = rect;
    if (!m_RenderPassOpen || m_RenderEncoder == nullptr)
        return;
    m_RenderEncoder->SetViewport(mtl::Viewport{(double)(float)rect.x, (double)(float)rect.y, (double)(float)rect.width, (double)(float)rect.height, 0.0, 1.0});
}

void GfxDeviceMetalBase::SendScissor(const RectInt& rect)
{
    m_ScissorRect = rect;
    if (!m_RenderPassOpen || !m_ScissorEnabled || m_RenderEncoder == nullptr)
        return;
    // The encoder refuses a rectangle outside the targets: it is clipped to them.
    const int width = m_RenderEncoder->RenderTargetWidth();
    const int height = m_RenderEncoder->RenderTargetHeight();
    // A rectangle at x -10 and 50 wide becomes 0 to 40; one wholly to the right of a target 100
    // wide ends up at 100 with width 0.
    const int x0 = std::clamp(rect.x, 0, width), y0 = std::clamp(rect.y, 0, height);
    const int x1 = std::clamp(rect.x + rect.width, x0, width), y1 = std::clamp(rect.y + rect.height, y0, height);
    m_RenderEncoder->SetScissorRect(mtl::ScissorRect{x0, y0, x1 - x0, y1 - y0});
}

void GfxDeviceMetalBase::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    RectInt flipped = rect;
    FlipRectForStorage(m_Targets.color[0], flipped);
    // In stereo mode 1 the unflipped rectangle stays in m_Viewport and nothing is sent; otherwise
    // SendViewport replaces it with the flipped one.
    if (m_Stereo.mode == 1)
        return;
    SendViewport(flipped);
}

void GfxDeviceMetalBase::SetScissorRect(const RectInt& rect)
{
    m_ScissorRect = rect;
    // Has to be set before SendScissor, which skips the encoder while the scissor is disabled.
    m_ScissorEnabled = true;
    RectInt flipped = rect;
    FlipRectForStorage(m_Targets.color[0], flipped);
    SendScissor(flipped);
}

void GfxDeviceMetalBase::SetScissorRect(const RectInt* rect)
{
    // Unlike the overload above, this one leaves m_ScissorEnabled alone, so with the scissor
    // disabled the rectangle is stored but not sent. The pointer must not be null.
    RectInt flipped = *rect;
    FlipRectForStorage(m_Targets.color[0], flipped);
    SendScissor(flipped);
}

void GfxDeviceMetalBase::DisableScissor()
{
    const RenderSurfaceBase* first = m_Targets.color[0];
    m_ScissorRect = RectInt{0, 0, first != nullptr ? first->width : 0, first != nullptr ? first->height : 0};
    // The encoder keeps its last scissor, so it is widened to the whole target while
    // m_ScissorEnabled still lets SendScissor through. Clearing the flag first would leave the old
    // rectangle in force.
    if (m_RenderPassOpen)
        SendScissor(m_ScissorRect);
    m_ScissorEnabled = false;
}

void GfxDeviceMetal::Clear(int clearFlags, const float color[4], float depth, uint32_t stencil)
{
    // A clear opens the pass with the clear as its load actions; within a pass it draws a quad.
    ClearRenderTargets(clearFlags, color, (int)stencil, depth);
}

void GfxDeviceMetalBase::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    surface->loadAction = 2;
    // Under deferred store actions this reaches the pass already open, because EndRenderEncoder
    // reads these values. Without deferral it counts from the next pass opened on the targets.
    for (int i = 0; i < m_Targets.colorCount; ++i)
    {
        if (m_Targets.color[i] == surface)
            m_Targets.colorStore[i] = 3;
    }
    if (m_Targets.depth == surface)
        m_Targets.depthStore = 3;
}

void GfxDeviceMetalBase::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The base class call comes first, as CloseRenderPass(false) asks for the back buffer and has
    // to get the new one.
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
    CloseRenderPass(false);
}

void GfxDeviceMetalBase::SetRenderTargetsAfterResolve(RenderSurfaceBase* surface, int flags)
{
    if (surface == nullptr)
        return;
    // With the bit set, OpenRenderPass would send later drawing to the resolve texture. While the
    // surface is bound the bit is therefore dropped and the samples stay in use. Textures are
    // compared, not surfaces, so two surfaces over one texture count as the same.
    if ((flags & metal::kResolveKeepMultisample) != 0 && !Caps().hasStoreAndResolve)
    {
        const mtl::TextureRef& texture = ToMetal(surface)->texture;
        bool active = texture != nullptr && m_Targets.depth != nullptr && ToMetal(m_Targets.depth)->texture == texture;
        for (int i = 0; !active && texture != nullptr && i < m_Targets.colorCount; ++i)
            active = m_Targets.color[i] != nullptr && ToMetal(m_Targets.color[i])->texture == texture;
        if (active)
            flags &= ~metal::kResolveKeepMultisample;
    }
    ToMetal(surface)->resolveFlags = flags;
}

// ---- Frames ------------------------------------------------------------------------------------

void GfxDeviceMetalBase::BeginMetalFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    m_Sync->counters.frame.fetch_add(1);
    EnsureCommandBuffer();
    GfxDevice* front = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
    RenderSurfaceBase* realColor = front != nullptr ? front->GetRealRenderSurface(color) : color;
    RenderSurfaceBase* realDepth = front != nullptr ? front->GetRealRenderSurface(depth) : depth;
    SetBackBufferColorDepthSurface(realColor, realDepth);
    RenderSurfaceBase* backColor = GetBackBufferColorSurface();
    RenderSurfaceBase* backDepth = GetBackBufferDepthSurface();
    if (backColor != nullptr)
        backColor->loadAction = 1;
    if (backDepth != nullptr)
        backDepth->loadAction = 1;
    if (Caps().hasDepthResolve)
    {
        if (backColor != nullptr)
            ToMetal(backColor)->resolveFlags = 0;
        if (backDepth != nullptr)
            ToMetal(backDepth)->resolveFlags = 0;
    }
    RenderTargetSetup setup;
    setup.color[0] = backColor;
    setup.depth = backDepth;
    setup.colorCount = 1;
    setup.mipLevel = 0;
    setup.cubemapFace = -1;
    setup.depthSlice = 0;
    setup.flags = 0;
    if (backColor != nullptr)
    {
        setup.colorLoadAction[0] = backColor->loadAction;
        setup.colorStoreAction[0] = backColor->storeAction;
    }
    if (backDepth != nullptr)
    {
        setup.depthLoadAction = backDepth->loadAction;
        setup.depthStoreAction = backDepth->storeAction;
    }
    SetRenderTargets(setup);
    BeginMetalFrameAllocators();
}

void GfxDeviceMetalBase::EndMetalFrame()
{
    // The slot taken here is given back once: by the completion handler, or right away when there
    // is no command buffer to carry one. A path that missed the release would in time stall the
    // frames.
    m_Sync->limiter.Acquire();
    if (m_CommandBuffer != nullptr)
    {
        // The handler holds its own shared reference, so the counters outlive the device if the
        // GPU finishes later. The serial is read now because the frame counter may have moved on
        // when the handler runs.
        std::shared_ptr<FrameSync> sync = m_Sync;
        const uint32_t serial = m_Sync->counters.frame.load();
        m_CommandBuffer->AddCompletedHandler([sync, serial](const mtl::CommandBufferRef&) {
            // Stored before the release, so a thread let through by the limiter already sees the
            // new completed serial.
            sync->counters.completed.store(serial);
            sync->limiter.Release(1);
        });
    }
    else
    {
        m_Sync->limiter.Release(1);
    }
    SubmitCommandBuffer(0);
}

void GfxDeviceMetalBase::BeginFrame()
{
    m_State.insideFrame = true;
    m_State.renderStateDirty = true;
}

void GfxDeviceMetalBase::EndFrame()
{
    m_State.insideFrame = false;
    m_State.renderStateDirty = true;
}

void GfxDeviceMetal::PresentFrame()
{
    const MetalServices& services = GetMetalServices();
    // Ends the pass before endFrameRendering is called. That call comes ahead of EndMetalFrame, so
    // the frame's command buffer is still uncommitted and can take its work.
    CloseLastPassOfFrame();
    if (services.reportGfxDeviceStatsToAppShell != nullptr)
        services.reportGfxDeviceStatsToAppShell();
    if (services.endFrameRendering != nullptr)
        services.endFrameRendering();
    EndMetalFrame();
    // Comes before the display's surfaces are asked for, since a new frame may bring different
    // ones.
    if (services.startFrameRendering != nullptr)
        services.startFrameRendering();
    RenderSurfaceBase* color = services.mainDisplayColorSurface != nullptr ? services.mainDisplayColorSurface() : &GetDefaultBackBufferColor();
    RenderSurfaceBase* depth = services.mainDisplayDepthSurface != nullptr ? services.mainDisplayDepthSurface() : &GetDefaultBackBufferDepth();
    BeginMetalFrame(color, depth);
}

void GfxDeviceMetalBase::CloseLastPassOfFrame()
{
    // The frame's last pass on a multisample back buffer that resolves into the drawable: nothing
    // reads the samples after the present (the next frame clears), so they are resolved and not kept.
    // Earlier passes on the back buffer keep them, as a later pass of the frame may load them.
    RenderSurfaceBase* first = m_Targets.color[0];
    const bool resolvesBackBuffer = m_RenderPassOpen && Caps().hasDeferredStoreActions && first != nullptr && first->isBackBuffer != 0 &&
                                    first->samples > 1 && m_Targets.colorStore[0] != 3;
    // The action is changed just around the close, where EndRenderEncoder reads it, then put back:
    // m_Targets may go on describing the back buffer.
    const uint8_t kept = m_Targets.colorStore[0];
    if (resolvesBackBuffer)
        m_Targets.colorStore[0] = 1;
    CloseRenderPass(false);
    if (resolvesBackBuffer)
        m_Targets.colorStore[0] = kept;
}

void GfxDeviceMetal::Flush()
{
    CloseRenderPass(true);
    SubmitCommandBuffer(0);
}

void GfxDeviceMetal::FinishRendering()
{
    Flush();
    EnsureCommandBuffer();
}

void GfxDeviceMetalBase::BeginMetalFrameAllocators()
{
    GfxDeviceMetal& self = Self();
    m_ConstantBuffers.ResetFrame();
    self.GetMainScratch().FrameTick();
    self.GetTessellationScratch().FrameTick();
    self.GetRetiredScratchBuffers().Purge(m_Sync->counters, false);
}

void GfxDeviceMetalBase::CommitMetalFrameAllocators()
{
    m_ConstantBuffers.Commit();
    Self().GetMainScratch().Commit();
}

// ---- Command buffers and encoders --------------------------------------------------------------

void GfxDeviceMetalBase::EnsureCommandBuffer()
{
    const MetalServices& services = GetMetalServices();
    mtl::CommandQueueRef queue = services.mainDisplayCommandQueue != nullptr ? services.mainDisplayCommandQueue() : nullptr;
    // A command buffer belongs to the queue that made it, so work already encoded is submitted to
    // the old queue before the new one is taken over.
    if (queue != m_CommandQueue && m_CommandBuffer != nullptr)
    {
        InvalidateState();
        // An open pass cannot move to the other queue: it ends with the buffer it was encoded into.
        if (m_RenderEncoder != nullptr)
        {
            EndRenderEncoder();
            m_RenderPassOpen = false;
        }
        SubmitCommandBuffer(0);
    }
    m_CommandQueue = queue;
    // With no queue m_CommandBuffer stays null, which is why its users test it.
    if (m_CommandBuffer == nullptr && m_CommandQueue != nullptr)
        m_CommandBuffer = m_CommandQueue->MakeCommandBuffer();
}

// The caller must have ended the render encoder; this closes the compute encoder alone. Mode 1
// waits until the buffers are scheduled, mode 2 until they are completed, 0 not at all.
void GfxDeviceMetalBase::SubmitCommandBuffer(int waitMode)
{
    if (m_CommandBuffer == nullptr)
        return;
    EndComputeEncoder();
    CommitMetalFrameAllocators();
    auto wait = [waitMode](const mtl::CommandBufferRef& buffer) {
        if (waitMode == 2)
            buffer->WaitUntilCompleted();
        else if (waitMode == 1)
            buffer->WaitUntilScheduled();
    };
    // The compute buffer was enqueued when it was made, so it runs ahead of the main buffer, which
    // is enqueued only now.
    if (m_ComputeCommandBuffer != nullptr)
    {
        m_ComputeCommandBuffer->Commit();
        wait(m_ComputeCommandBuffer);
    }
    m_CommandBuffer->Enqueue();
    m_CommandBuffer->Commit();
    wait(m_CommandBuffer);
    // A committed buffer takes no more commands, so both are dropped and the next
    // EnsureCommandBuffer makes a new one.
    m_CommandBuffer.reset();
    m_ComputeCommandBuffer.reset();
}

void GfxDeviceMetalBase::BeginRenderEncoder(const mtl::RenderPassDescriptorRef& descriptor)
{
    // Kept for EndRenderEncoder, which looks up the attachments still marked Unknown; dropped
    // again when no encoder was made.
    m_RenderPassDescriptor = descriptor;
    EnsureCommandBuffer();
    m_RenderEncoder = m_CommandBuffer != nullptr ? m_CommandBuffer->MakeRenderCommandEncoder(descriptor) : nullptr;
    if (m_RenderEncoder == nullptr)
        m_RenderPassDescriptor.reset();
}

void GfxDeviceMetalBase::EndRenderEncoder()
{
    if (m_RenderEncoder == nullptr)
        return;
    const MetalCaps& caps = Caps();
    // Metal requires an Unknown store action to be settled before the encoding ends. m_Targets
    // must still describe the open pass, since slot i here is matched to attachment i of the
    // descriptor.
    if (caps.hasDeferredStoreActions && m_RenderPassDescriptor != nullptr)
    {
        for (int i = 0; i < m_Targets.colorCount && i < 8; ++i)
        {
            const mtl::RenderPassColorAttachmentDescriptorRef& attachment = m_RenderPassDescriptor->PeekColorAttachment(i);
            if (attachment == nullptr || attachment->storeAction != mtl::kStoreActionUnknown)
                continue;
            const int flags = m_Targets.color[i] != nullptr ? ToMetal(m_Targets.color[i])->resolveFlags : 0;
            m_RenderEncoder->SetColorStoreAction(
                (mtl::StoreAction)metal::GetStoreAction(m_Targets.colorStore[i], flags, attachment->resolveTexture != nullptr, caps.hasStoreAndResolve), i);
        }
        const mtl::RenderPassDepthAttachmentDescriptorRef& depth = m_RenderPassDescriptor->DepthAttachment();
        if (depth != nullptr && depth->storeAction == mtl::kStoreActionUnknown)
        {
            // A resolve wins over a discard: depth with a resolve texture is resolved even when
            // depthStore is 3.
            mtl::StoreAction action = mtl::kStoreActionStore;
            if (depth->resolveTexture != nullptr)
                action = mtl::kStoreActionMultisampleResolve;
            else if (m_Targets.depthStore == 3)
                action = mtl::kStoreActionDontCare;
            m_RenderEncoder->SetDepthStoreAction(action);
        }
        const mtl::RenderPassStencilAttachmentDescriptorRef& stencil = m_RenderPassDescriptor->StencilAttachment();
        if (stencil != nullptr && stencil->storeAction == mtl::kStoreActionUnknown)
            m_RenderEncoder->SetStencilStoreAction(m_Targets.depthStore == 3 ? mtl::kStoreActionDontCare : mtl::kStoreActionStore);
    }
    m_RenderPassDescriptor.reset();
    m_RenderEncoder->EndEncoding();
    m_RenderEncoder.reset();
}

void GfxDeviceMetalBase::EnsureComputeEncoder(const mtl::CommandBufferRef& commandBuffer)
{
    if (m_ComputeEncoder == nullptr && commandBuffer != nullptr)
        m_ComputeEncoder = commandBuffer->MakeComputeCommandEncoder();
}

const mtl::ComputeCommandEncoderRef& GfxDeviceMetalBase::GetComputeEncoder()
{
    if (m_ComputeEncoder != nullptr)
        return m_ComputeEncoder;
    // Compute goes into a command buffer of its own, so it can be encoded while a render pass is
    // open in the main one.
    if (m_ComputeCommandBuffer == nullptr)
    {
        if (m_CommandQueue == nullptr)
            EnsureCommandBuffer();
        if (m_CommandQueue != nullptr)
        {
            m_ComputeCommandBuffer = m_CommandQueue->MakeCommandBuffer();
            m_ComputeCommandBuffer->Enqueue();
        }
    }
    EnsureComputeEncoder(m_ComputeCommandBuffer);
    // Refers to the member itself, so it is null when there is no queue and becomes null after
    // EndComputeEncoder.
    return m_ComputeEncoder;
}

void GfxDeviceMetalBase::EndComputeEncoder()
{
    if (m_ComputeEncoder == nullptr)
        return;
    m_ComputeEncoder->EndEncoding();
    m_ComputeEncoder.reset();
}

mtl::BlitCommandEncoderRef GfxDeviceMetalBase::GetBlitEncoder()
{
    EnsureCommandBuffer();
    // A new encoder each time, which the caller must end. An open render encoder has to be closed
    // before, as the blit uses the same command buffer.
    return m_CommandBuffer != nullptr ? m_CommandBuffer->MakeBlitCommandEncoder() : nullptr;
}
