// Sampler states and texture binding: a texture's sampling parameters become a cached sampler
// state; textures and samplers are bound per stage, skipping what the encoder already has, and put
// into every new render encoder; ids without a texture read a small transparent fallback texture.
#include <algorithm>
#include <cstdio>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalClassTable.h"

namespace
{
    mtl::SamplerAddressMode AddressMode(int wrap)
    {
        switch (wrap)
        {
            case 1: return mtl::kSamplerAddressModeClampToEdge;
            case 2:
            case 3: return mtl::kSamplerAddressModeMirrorRepeat;  // mirror once has no Metal mode
            // Wrap value 0 and anything outside 1 to 3 end up here and repeat.
            default: return mtl::kSamplerAddressModeRepeat;
        }
    }

    // The engine's stages to the binding stages: vertex 1, fragment 2 (others have no textures here).
    int BindingStage(int shaderStage)
    {
        if (shaderStage == kShaderVertex)
            return 1;
        if (shaderStage == kShaderFragment)
            return 2;
        // SetTextures takes the negative value as a signal to bind nothing.
        return -1;
    }
}

// Looks the key up in the cache and creates the sampler state on a miss. The result is a reference
// to the cache entry and may be null, because a failed creation is stored too and not tried again
// for that key.
const mtl::SamplerStateRef& GfxDeviceMetalBase::GetSamplerState(const MetalSamplerKey& key)
{
    auto found = m_SamplerStates.find(key);
    if (found != m_SamplerStates.end())
        return found->second;
    mtl::SamplerDescriptorRef descriptor = metal::NewDescriptor<mtl::SamplerDescriptor>(metal::kClassSamplerDescriptor);
    if (descriptor == nullptr)
        descriptor = std::make_shared<mtl::SamplerDescriptor>();
    // Filter 0 is nearest throughout, 1 is linear within a level but picks the nearest mip, and 2
    // also blends between mips.
    descriptor->minFilter = key.filter == 0 ? mtl::kSamplerMinMagFilterNearest : mtl::kSamplerMinMagFilterLinear;
    descriptor->magFilter = descriptor->minFilter;
    descriptor->mipFilter = key.filter == 2 ? mtl::kSamplerMipFilterLinear : mtl::kSamplerMipFilterNearest;
    // The key may hold up to 255, while Metal accepts at most 16, so 200 becomes 16. A value of 0
    // leaves the descriptor's default alone.
    if (key.anisotropy != 0)
        descriptor->maxAnisotropy = std::min<int>(key.anisotropy, 16);
    descriptor->sAddressMode = AddressMode(key.wrapU);
    descriptor->tAddressMode = AddressMode(key.wrapV);
    descriptor->rAddressMode = AddressMode(key.wrapW);
    char label[64];
    // Anisotropy is not part of the label, so samplers that differ only in it show the same name
    // in a capture.
    snprintf(label, sizeof(label), "Sampler_flt%i_wrap%i%i%i", key.filter, key.wrapU, key.wrapV, key.wrapW);
    descriptor->label = label;
    mtl::SamplerStateRef state = GetMetalDevice() != nullptr ? GetMetalDevice()->NewSamplerState(descriptor) : nullptr;
    if (state != nullptr)
        state->SetLabel(label);
    return m_SamplerStates.emplace(key, std::move(state)).first->second;
}

// Creates the texture on first use and tries again on a later call if that failed. Callers always
// get a record, but its texture is null when there is no device or creation failed.
TextureMetal& GfxDeviceMetalBase::GetFallbackTexture()
{
    if (m_FallbackTexture.texture == nullptr && GetMetalDevice() != nullptr)
    {
        m_FallbackTexture.texture = GetMetalDevice()->NewTexture(mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatRGBA8Unorm, 4, 4));
        if (m_FallbackTexture.texture != nullptr)
        {
            // 4 by 4 texels of 4 bytes are 64 bytes, in rows of 16.
            const uint8_t zeros[64] = {};
            m_FallbackTexture.texture->ReplaceRegion(mtl::Region::Make2D(0, 0, 4, 4), 0, 0, zeros, 16);
        }
    }
    // The key is reset on every call, so the fallback is always sampled with the default filter
    // and clamped edges.
    m_FallbackTexture.samplerKey = MetalSamplerKey();
    m_FallbackTexture.samplerKey.wrapU = m_FallbackTexture.samplerKey.wrapV = m_FallbackTexture.samplerKey.wrapW = 1;
    return m_FallbackTexture;
}

// Binds a texture and, with a slot of 0 or more, its sampler. Returns 0 when the request is
// refused and 1 otherwise. The bound tables are updated even when no encoder is open, so that
// RebindAllTextures can apply them later.
int GfxDeviceMetalBase::SetTexture(int stage, int unit, int samplerSlot, TextureID id)
{
    // These limits match the loops over 64 units and 16 slots in the rebind methods. A negative
    // sampler slot is allowed and means texture only.
    if (unit < 0 || unit >= 64 || samplerSlot >= 16)
        return 0;
    TextureMetal* record = FindTextureMetal(id);
    if (record == nullptr)
    {
        // An invalid id leaves the current binding as it is. A valid id without a record reads the
        // fallback instead.
        if (!id.IsValid())
            return 0;
        record = &GetFallbackTexture();
    }
    const mtl::RenderCommandEncoderRef& encoder = m_RenderEncoder;
    if (stage == 1 || stage == 2)
    {
        if (m_BoundTextures[stage][unit] != id)
        {
            // Units at or above kMaxTextureIndex are remembered but not sent to the encoder.
            if (encoder != nullptr && unit < mtl::kMaxTextureIndex)
            {
                if (stage == 2)
                    encoder->SetFragmentTexture(record->texture, unit);
                else
                    encoder->SetVertexTexture(record->texture, unit);
            }
            m_BoundTextures[stage][unit] = id;
        }
        // Compared by key and not by texture, because SetTextureParams can change the key of a
        // texture that is already bound. After a filter change from 1 to 2 the texture call above
        // is skipped but the new sampler is still set.
        if (samplerSlot < 0 || record->samplerKey == m_BoundSamplers[stage][samplerSlot])
            return 1;
        if (encoder != nullptr)
        {
            if (stage == 2)
                encoder->SetFragmentSamplerState(GetSamplerState(record->samplerKey), samplerSlot);
            else
                encoder->SetVertexSamplerState(GetSamplerState(record->samplerKey), samplerSlot);
        }
        m_BoundSamplers[stage][samplerSlot] = record->samplerKey;
        return 1;
    }
    if (stage == 0)
    {
        // Compute bindings are sent on every call, without the comparison used for the render
        // stages.
        const mtl::ComputeCommandEncoderRef& compute = GetComputeEncoder();
        if (compute != nullptr && unit < mtl::kMaxTextureIndex)
            compute->SetTexture(record->texture, unit);
        m_BoundTextures[0][unit] = id;
        if (samplerSlot >= 0)
        {
            if (compute != nullptr)
                compute->SetSamplerState(GetSamplerState(record->samplerKey), samplerSlot);
            m_BoundSamplers[0][samplerSlot] = record->samplerKey;
        }
    }
    return 1;
}

void GfxDeviceMetalBase::RebindAllTextures()
{
    const mtl::RenderCommandEncoderRef& encoder = m_RenderEncoder;
    if (encoder == nullptr)
        return;
    for (int unit = 0; unit < 64; ++unit)
    {
        for (int stage = 1; stage <= 2; ++stage)
        {
            // Taken by reference so that clearing a stale id changes the table itself.
            TextureID& bound = m_BoundTextures[stage][unit];
            if (!bound.IsValid())
                continue;
            TextureMetal* record = FindTextureMetal(bound);
            if (record == nullptr)
            {
                // The texture behind this id is gone. Forgetting the id makes the next SetTexture
                // with it differ from the table and bind again.
                bound = TextureID();
                continue;
            }
            // Tested after the stale check, so high units are still cleaned up although they are
            // not bound.
            if (unit >= mtl::kMaxTextureIndex)
                continue;
            if (stage == 1)
                encoder->SetVertexTexture(record->texture, unit);
            else
                encoder->SetFragmentTexture(record->texture, unit);
        }
    }
    // All 16 slots are set for both stages, including those no SetTexture call has touched, which
    // use whatever key the table holds for them.
    for (int slot = 0; slot < 16; ++slot)
    {
        encoder->SetVertexSamplerState(GetSamplerState(m_BoundSamplers[1][slot]), slot);
        encoder->SetFragmentSamplerState(GetSamplerState(m_BoundSamplers[2][slot]), slot);
    }
}

// Copies one stage's textures and samplers onto a compute encoder. DrawTessellatedPatches uses it
// with stage 1, so the patch kernel samples the same textures as the vertex program. Stale ids are
// dropped as in RebindAllTextures.
void GfxDeviceMetalBase::RebindStageToCompute(const mtl::ComputeCommandEncoderRef& encoder, int stage)
{
    if (encoder == nullptr || stage < 0 || stage > 2)
        return;
    for (int unit = 0; unit < 64; ++unit)
    {
        TextureID& bound = m_BoundTextures[stage][unit];
        if (!bound.IsValid())
            continue;
        TextureMetal* record = FindTextureMetal(bound);
        if (record == nullptr)
        {
            bound = TextureID();
            continue;
        }
        if (unit < mtl::kMaxTextureIndex)
            encoder->SetTexture(record->texture, unit);
    }
    for (int slot = 0; slot < 16; ++slot)
        encoder->SetSamplerState(GetSamplerState(m_BoundSamplers[stage][slot]), slot);
}

void GfxDeviceMetalBase::SetTextures(int shaderStage, int count, const GfxTextureBinding* bindings)
{
    const int stage = BindingStage(shaderStage);
    if (stage < 0 || bindings == nullptr)
        return;
    // Each result is ignored, so one refused binding does not stop the ones after it.
    for (int i = 0; i < count; ++i)
        (void)SetTexture(stage, bindings[i].textureUnit, bindings[i].samplerUnit, bindings[i].texture);
}

// Changes only the texture's record and makes no encoder call. The new parameters take effect at
// the next SetTexture, which compares sampler keys. An unknown texture is ignored.
void GfxDeviceMetal::SetTextureParams(TextureID texture, const GfxTextureSamplingParams& params)
{
    TextureMetal* record = FindTextureMetal(texture);
    if (record == nullptr)
        return;
    record->samplerKey.filter = (uint8_t)params.filterMode;
    record->samplerKey.wrapU = (uint8_t)params.wrapU;
    record->samplerKey.wrapV = (uint8_t)params.wrapV;
    record->samplerKey.wrapW = (uint8_t)params.wrapW;
    // Clamped before the narrowing cast, which would otherwise wrap: 256 would turn into 0.
    record->samplerKey.anisotropy = (uint8_t)std::clamp(params.anisoLevel, 0, 255);
    if (params.hasMips)
        record->samplerKey.flags |= 1;
    else
        record->samplerKey.flags &= (uint8_t)~1u;
}

void GfxDeviceMetalBase::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    GfxThreadableDevice::DestroyGpuProgram(program);
    for (int stage = 0; stage < 6; ++stage)
    {
        // One program may be active in several stages, so all six slots are checked. Clearing the
        // slot lets DrawTessellatedPatches, which reads slot 1, see null and return. The
        // parameters go with their program.
        if (m_ActivePrograms[stage] == program)
        {
            m_ActivePrograms[stage] = nullptr;
            m_ActiveProgramParams[stage] = nullptr;
        }
    }
}

