// Render passes with subpasses on Metal: one Metal render pass over every attachment for the whole
// pass, each attachment with its own load and store actions; a subpass is a remapping of the
// fragment program's colour outputs and framebuffer inputs onto the pass's attachments, which
// selects the program variant compiled for it.
#include <cstring>

#include "Runtime/GfxDevice/GfxDevicePrivate.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalGpuProgram.h"

// Runs a render pass with subpasses on top of the ordinary target binding. BeginRenderPassImpl
// sorts the attachments into colour slots and one depth target, hands them to ApplyRenderTargets
// and selects the current subpass; no encoder is opened yet. NextSubPassImpl then changes just
// m_RemapKey, using the depth index saved at the beginning, and EndRenderPassImpl takes the key
// away again.
void GfxDeviceMetalBase::BeginRenderPassImpl(const RenderPassSetup& pass)
{
    RenderTargetSetup setup;
    setup.cubemapFace = -1;
    float clearColors[8][4] = {};
    float depthStencilClear[4] = {0, 0, 0, 0};
    m_DepthAttachmentIndexInPass = pass.depthAttachment;
    for (size_t i = 0; i < pass.attachments.size(); ++i)
    {
        const RenderPassAttachment& attachment = pass.attachments[i];
        if ((int)i == pass.depthAttachment)
        {
            setup.depth = attachment.surface;
            setup.depthLoadAction = (uint8_t)attachment.loadAction;
            setup.depthStoreAction = (uint8_t)attachment.storeAction;
            depthStencilClear[0] = attachment.clearColor[0];
            // The stencil's integer bits go into the float slot unchanged, as ApplyRenderTargets
            // copies the array byte for byte over m_DepthStencilClear; a numeric conversion would
            // store other bits.
            const int32_t stencil = (int32_t)attachment.clearStencil;
            std::memcpy(&depthStencilClear[1], &stencil, sizeof(stencil));
            continue;
        }
        if (setup.colorCount >= kMaxColorRenderTargets)
            continue;
        const int slot = setup.colorCount++;
        setup.color[slot] = attachment.surface;
        setup.colorLoadAction[slot] = (uint8_t)attachment.loadAction;
        setup.colorStoreAction[slot] = (uint8_t)attachment.storeAction;
        std::memcpy(clearColors[slot], attachment.clearColor, sizeof(clearColors[slot]));
    }
    if (!pass.attachments.empty())
    {
        const RenderPassAttachment& first = pass.attachments[0];
        // Mip, face and slice come from the first attachment and hold for the whole pass, since
        // the setup has one of each.
        setup.mipLevel = first.MipLevel();
        setup.cubemapFace = first.CubeFace();
        setup.depthSlice = first.DepthSlice();
    }
    m_Stats.state.renderTargetChanges++;
    ApplyRenderTargets(setup, clearColors, depthStencilClear);
    NextSubPassImpl();
}

// Packs eight 4-bit entries per half, outputs in the high 32 bits. Colour slots skip the depth
// attachment, so output indices above it drop by one: with depth at 1 and colours {2, 0} the
// output half is 0x76543201, unlisted slots keeping their own number. A depth index of -1 becomes
// the largest uint32_t, and nothing is shifted.
uint64_t MetalSubpassRemapKey(const RenderPassSubpass& subpass, int depthAttachment)
{
    const uint32_t depth = (uint32_t)depthAttachment;
    uint32_t output = 0, input = 0;
    for (uint32_t i = 0; i < 8; ++i)
    {
        uint32_t out = i;
        if (i < subpass.colorAttachments.size())
        {
            out = (uint32_t)subpass.colorAttachments[i];
            if (out > depth)
                --out;
        }
        uint32_t in = i;
        if (i < subpass.inputAttachments.size())
        {
            in = (uint32_t)subpass.inputAttachments[i];
            if (in == depth)
                in = 7;
            if (in > depth)
                --in;
        }
        output |= (out & 0xF) << (4 * i);
        input |= (in & 0xF) << (4 * i);
    }
    return (uint64_t)output << 32 | input;
}

void GfxDeviceMetalBase::NextSubPassImpl()
{
    const RenderPassSetup& pass = m_Containers->renderPass;
    const int current = GetCurrentSubpass();
    if (current < 0 || current >= (int)pass.subpasses.size())
        return;
    m_RemapKey = MetalSubpassRemapKey(pass.subpasses[(size_t)current], m_DepthAttachmentIndexInPass);
}

void GfxDeviceMetalBase::EndRenderPassImpl() { m_RemapKey = kMetalNoRemapKey; }
