/*
 * Turns engine render state descriptions into shared, immutable GL state objects and sends GL only
 * the differences between the bound object and the next one. Equal descriptions yield the same
 * pointer, so a pointer comparison is enough to detect that nothing changes. The device methods at
 * the end convert handles, add global depth bias and forced culling, and pass the result to the
 * cache. The cache's record must match the real GL state, so changes made behind its back would
 * cause needed calls to be skipped. Reset has to run before the first state is set, because it
 * supplies the defaults everything is compared with.
 */
#include "Runtime/GfxDevice/GLES/RenderStateGLES.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLESServices.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
    // The result serves as a map key, so padding counts too. Values should be built from a zeroed
    // object, or equal states could end up as two entries.
    template <typename T>
    std::string BytesOf(const T& value)
    {
        return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
    }

    // Blend descriptor rows of an engine blend description.
    GLESBlendDescriptor DescriptorOf(const GfxBlendState& desc)
    {
        // Each row keeps its eighth byte at zero so that equal descriptions give equal keys.
        // separateMRTBlend has no place in the descriptor and is added to the key by GetBlend.
        GLESBlendDescriptor descriptor = {};
        for (int i = 0; i < 8; ++i)
        {
            const GfxRenderTargetBlendState& t = desc.renderTargets[i];
            const uint8_t row[8] = {t.writeMask, t.srcBlend, t.dstBlend, t.srcBlendAlpha, t.dstBlendAlpha, t.blendOp, t.blendOpAlpha, 0};
            std::memcpy(descriptor.targets[i], row, 8);
        }
        descriptor.alphaToCoverage = desc.alphaToMask;
        return descriptor;
    }

    // In a translated target, entries 0 to 3 are the blend factors and 4 and 5 the two equations.
    // SetBlend compares the groups separately because they go to GL through different calls.
    bool SameFactors(const uint16_t* a, const uint16_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]; }
    bool SameOperations(const uint16_t* a, const uint16_t* b) { return a[4] == b[4] && a[5] == b[5]; }
}

// Keyed by the bytes of the values each object is made of.
struct GLRenderStateCache::Maps
{
    // Entries are not removed while the cache lives, and the objects sit behind unique_ptr, so
    // pointers handed out stay valid as the maps grow.
    std::map<std::string, std::unique_ptr<DepthStateGLES>> depth;
    std::map<std::string, std::unique_ptr<StencilStateGLES>> stencil;
    std::map<std::string, std::unique_ptr<BlendStateGLES>> blend;
    std::map<std::string, std::unique_ptr<RasterStateGLES>> raster;
};

GLRenderStateCache::GLRenderStateCache() : m_Maps(new Maps()) {}

// Frees every state object, so no pointer obtained from the Get methods may be used after this.
GLRenderStateCache::~GLRenderStateCache() { delete m_Maps; }

const DepthStateGLES* GLRenderStateCache::GetDepth(const GfxDepthState& desc)
{
    DepthStateGLES values = {};
    values.write = desc.depthWrite != 0 ? 1 : 0;
    values.func = desc.depthFunc;
    // A function of 0, or one outside 1 to 8, lets every fragment pass. func keeps the requested
    // number, so such a state is still a separate object from one that asks for a valid function.
    values.glFunc = (uint16_t)(desc.depthFunc <= 0 || desc.depthFunc > 8 ? GL_ALWAYS : TranslateGLES::CompareFunction(desc.depthFunc));
    std::unique_ptr<DepthStateGLES>& slot = m_Maps->depth[BytesOf(values)];
    if (slot == nullptr)
        slot.reset(new DepthStateGLES(values));
    return slot.get();
}

const StencilStateGLES* GLRenderStateCache::GetStencil(const GfxStencilState& desc)
{
    const uint8_t descriptor[12] = {desc.stencilEnable, desc.readMask, desc.writeMask, 0,
                                    desc.front.compare, desc.front.pass, desc.front.fail, desc.front.depthFail,
                                    desc.back.compare, desc.back.pass, desc.back.fail, desc.back.depthFail};
    // The length is given explicitly because the descriptor contains zero bytes, at which a plain
    // C string would end.
    std::unique_ptr<StencilStateGLES>& slot = m_Maps->stencil[std::string(reinterpret_cast<const char*>(descriptor), 12)];
    if (slot == nullptr)
        slot.reset(new StencilStateGLES{TranslateStencilState(descriptor)});
    return slot.get();
}

const BlendStateGLES* GLRenderStateCache::GetBlend(const GLESBlendDescriptor& descriptor, uint8_t separateTargets)
{
    // The extra character keeps apart two states with the same targets, one applied per target and
    // one applied to all.
    std::unique_ptr<BlendStateGLES>& slot = m_Maps->blend[BytesOf(descriptor) + (char)(separateTargets != 0)];
    if (slot == nullptr)
        slot.reset(new BlendStateGLES{TranslateBlendState(descriptor), (uint8_t)(separateTargets != 0)});
    return slot.get();
}

const BlendStateGLES* GLRenderStateCache::GetBlend(const GfxBlendState& desc) { return GetBlend(DescriptorOf(desc), desc.separateMRTBlend); }

const RasterStateGLES* GLRenderStateCache::GetRaster(const RasterStateGLES& values)
{
    RasterStateGLES key = {};  // zeroed padding: equal values give equal bytes
    key.cullMode = values.cullMode;
    key.depthBias = values.depthBias;
    key.slopeDepthBias = values.slopeDepthBias;
    key.depthClip = values.depthClip;
    std::unique_ptr<RasterStateGLES>& slot = m_Maps->raster[BytesOf(key)];
    if (slot == nullptr)
        slot.reset(new RasterStateGLES(key));
    return slot.get();
}

void GLRenderStateCache::InitDefaults()
{
    // Set first, since BindTexture, SetBlend and SetRaster read it without a check.
    caps = &GetGraphicsCaps();
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = 0;
    defaultDepth = GetDepth(depth);
    GfxBlendState noWrite;
    for (GfxRenderTargetBlendState& target : noWrite.renderTargets)
        target.writeMask = 0;
    noColorWriteBlend = GetBlend(noWrite);
    m_DefaultBlend = GetBlend(GfxBlendState());
    GfxStencilState stencil;
    stencil.front.compare = stencil.back.compare = 8;
    m_DefaultStencil = GetStencil(stencil);
    m_DefaultRaster = GetRaster(RasterStateGLES{2, 0, 0.0f, 1});
}

// Rewrites the record without calling GL, so it is right only when the context really is in the
// default state. The -1 entries match no real value and force the next call through: with
// srgbWriteApplied at -1, both on and off count as a change.
void GLRenderStateCache::Reset()
{
    // defaultDepth doubles as the sign that the defaults exist, so they are built once and reused
    // by later resets.
    if (defaultDepth == nullptr)
        InitDefaults();
    for (TextureUnit& unit : units)
        unit = TextureUnit();
    unitsInUse = 0;
    activeUnit = -1;
    stencilRef = -1;
    backfaceMode = false;
    srgbWriteApplied = -1;
    targetIsLinear = -1;
    currentDepth = defaultDepth;
    currentBlend = m_DefaultBlend;
    currentStencil = m_DefaultStencil;
    currentRaster = m_DefaultRaster;
    requestedRaster = m_DefaultRaster;
    scissorEnabled = false;
}

void GLRenderStateCache::BindTexture(uint32_t glName, uint32_t target, int unit, int samplerKey)
{
    if (unit < 0 || unit >= kUnitCount)
        return;
    // Texture and sampler calls below depend on the active unit, so it is switched before either
    // and only when it differs.
    if (activeUnit != unit)
    {
        api->ActiveTexture(unit);
        activeUnit = unit;
    }
    TextureUnit& slot = units[unit];
    if (slot.samplerKey != samplerKey && (caps->shaderCaps & kShaderCapsCompute) != 0)
    {
        uint32_t sampler = 0;
        if (samplerKey >= 0 && samplerKey < kSamplerCount)
        {
            // Samplers are created on first use, one per key. The key packs four 2-bit fields,
            // lowest first: 27 gives 3, 2, 1, 0. A key outside the range binds sampler 0, which
            // leaves the texture's own sampling parameters in effect.
            if (samplers[samplerKey] == 0)
                samplers[samplerKey] = api->CreateSampler(samplerKey & 3, (samplerKey >> 2) & 3, (samplerKey >> 4) & 3, (samplerKey >> 6) & 3, 0);
            sampler = samplers[samplerKey];
        }
        api->BindSampler(unit, sampler);
        slot.samplerKey = samplerKey;
    }
    // A unit at or beyond unitsInUse is bound whatever its record says. Below that mark, a
    // matching name means the bind can be skipped.
    if ((uint32_t)unit >= unitsInUse)
        unitsInUse = (uint32_t)unit + 1;
    else if (slot.glName == glName)
        return;
    api->BindTextureOnActiveUnit(glName, target);
    slot.glName = glName;
    slot.target = target;
}

// GL may give a deleted texture's name to a new one. Were the old name still on record,
// BindTexture would take the new texture for the bound one and skip the call.
void GLRenderStateCache::ForgetTexture(uint32_t glName, int count)
{
    for (int i = 0; i < count && i < kUnitCount; ++i)
        if (units[i].glName == glName)
            units[i] = TextureUnit();
}

// Compares the requested state with the bound one group by group: write masks, factors, equations,
// alpha to coverage. activeTargets matters only for states with separate targets, and anything
// below 1 is taken as 1.
void GLRenderStateCache::SetBlend(const BlendStateGLES* blend, int activeTargets)
{
    // States that write no color to target 0 all collapse into one shared object, so switching
    // between them costs no GL calls.
    if (blend->WriteMask(0) == 0)
        blend = noColorWriteBlend;
    const BlendStateGLES* bound = currentBlend;
    if (blend == bound)
        return;
    const GraphicsFeatureCaps& features = caps->features;
    const auto mask = [&](int target, const BlendStateGLES* state) {
        // Target -1 addresses all targets at once and uses the values of target 0. Mask bits run
        // from 8 for the first channel down to 1 for the last.
        const uint8_t m = state->WriteMask(target < 0 ? 0 : target);
        api->SetColorMask(target, (m & 8) != 0, (m & 4) != 0, (m & 2) != 0, (m & 1) != 0);
    };
    const auto equation = [&](int target) {
        const int i = target < 0 ? 0 : target;
        const uint16_t* values = blend->gl.targets[i];
        if (SameOperations(values, bound->gl.targets[i]))
            return;
        // Entry 6 holds flags: 2 marks an advanced equation, which takes a single operation, and 1
        // marks one that needs min/max support. Operations the device lacks are not sent, since GL
        // would reject them.
        if ((values[6] & 2) != 0)
        {
            if (features.hasAdvancedBlend)
                api->SetBlendEquationAdvanced(target, values[4]);
        }
        else if ((values[6] & 1) != 0 && !features.hasBlendMinMax)
            return;
        else
            api->SetBlendEquation(target, values[4], values[5]);
    };
    if (blend->gl.blendingEnabled)
    {
        if (!bound->gl.blendingEnabled)
            api->Enable(kGLCapBlend);
        // Factors are not sent while blending is off, so the bound state's factors may never have
        // reached GL. Turning blending on therefore sends them even when they look equal.
        const bool switched = !bound->gl.blendingEnabled;
        const int count = blend->separateTargets ? (activeTargets < 1 ? 1 : activeTargets) : 1;
        for (int i = 0; i < count; ++i)
        {
            const int target = blend->separateTargets ? i : -1;
            if (blend->WriteMask(i) != bound->WriteMask(i) || blend->separateTargets != bound->separateTargets)
                mask(target, blend);
            if (switched || !SameFactors(blend->gl.targets[i], bound->gl.targets[i]))
            {
                const uint16_t* f = blend->gl.targets[i];
                api->SetBlendFunc(target, f[0], f[1], f[2], f[3]);
            }
            equation(target);
        }
    }
    else
    {
        if (bound->gl.blendingEnabled)
            api->Disable(kGLCapBlend);
        if (blend->WriteMask(0) != bound->WriteMask(0))
            mask(-1, blend);
    }
    if (blend->gl.descriptor.alphaToCoverage != bound->gl.descriptor.alphaToCoverage)
    {
        if (blend->gl.descriptor.alphaToCoverage != 0)
            api->Enable(kGLCapSampleAlphaToCoverage);
        else
            api->Disable(kGLCapSampleAlphaToCoverage);
    }
    currentBlend = blend;
}

void GLRenderStateCache::SetDepth(const DepthStateGLES* depth)
{
    const DepthStateGLES* bound = currentDepth;
    if (depth == bound)
        return;
    if (depth->func != bound->func)
        api->SetDepthFunc(depth->glFunc);
    if (depth->write != bound->write)
        api->SetDepthMask(depth->write != 0);
    currentDepth = depth;
}

void GLRenderStateCache::SetStencil(const StencilStateGLES* stencil, int reference)
{
    // The reference value is passed along with the state, so the same stencil object with a new
    // reference still has to go to GL.
    if (stencil == currentStencil && reference == stencilRef)
        return;
    api->ChangeStencilState(currentStencil != nullptr ? currentStencil->gl.descriptor : nullptr, stencil->gl.descriptor, reference);
    currentStencil = stencil;
    stencilRef = reference;
}

void GLRenderStateCache::SetRaster(const RasterStateGLES* raster)
{
    const RasterStateGLES* bound = currentRaster;
    if (raster == bound)
        return;
    if (raster->cullMode != bound->cullMode)
        api->SetCullMode(raster->cullMode);
    if (caps->gles.hasDepthClamp && raster->depthClip != bound->depthClip)
    {
        // Clamping is the opposite of clipping: GL's depth clamp is switched on when the state
        // does not clip.
        if (raster->depthClip == 0)
            api->Enable(kGLCapDepthClamp);
        else
            api->Disable(kGLCapDepthClamp);
    }
    if (raster->depthBias != bound->depthBias || raster->slopeDepthBias != bound->slopeDepthBias)
    {
        // Slope comes first and the constant bias second, the order of glPolygonOffset. The
        // capability is enabled only when one of them is nonzero.
        api->SetPolygonOffset(raster->slopeDepthBias, (float)raster->depthBias);
        if (raster->depthBias != 0 || raster->slopeDepthBias != 0.0f)
            api->Enable(kGLCapPolygonOffsetFill);
        else
            api->Disable(kGLCapPolygonOffsetFill);
    }
    currentRaster = raster;
}

// ---- The device's state slots ----

const DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& desc) { return ToDevice(m_StateCache.GetBlend(desc)); }

const DeviceDepthState* GfxDeviceGLES::CreateDepthState(GfxDepthState desc) { return ToDevice(m_StateCache.GetDepth(desc)); }

const DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& desc) { return ToDevice(m_StateCache.GetStencil(desc)); }

const DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& desc)
{
    return ToDevice(m_StateCache.GetRaster(RasterStateGLES{desc.cullMode, desc.depthBias, desc.slopeScaledDepthBias, (uint8_t)desc.flags}));
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    if (state == nullptr)
        return;
    const BlendStateGLES* blend = ToGLES(state);
    // The target count matters only to per-target blending.
    m_StateCache.SetBlend(blend, blend->separateTargets != 0 ? GetActiveRenderTargetCount() : 1);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    if (state != nullptr)
        m_StateCache.SetDepth(ToGLES(state));
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int reference)
{
    if (state != nullptr)
        m_StateCache.SetStencil(ToGLES(state), reference);
}

// A null state means applying the last requested one again, which SetForceCullMode uses after
// changing the override. The result may be a derived state with global bias and forced culling
// mixed in.
void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    const RasterStateGLES* raster = state != nullptr ? ToGLES(state) : m_StateCache.requestedRaster;
    if (raster == nullptr)
        return;
    // The request is stored before any adjustment. Storing the adjusted state would add the global
    // bias again on every reapplication.
    m_StateCache.requestedRaster = raster;
    if (m_State.globalDepthBias != 0.0f || m_State.globalSlopeDepthBias != 0.0f)
    {
        RasterStateGLES biased = *raster;
        // The sum is truncated to a whole number: a bias of 2 with a global bias of 1.5 gives 3.
        // GetRaster then returns a shared object, so SetRaster's pointer comparison still works
        // for derived states.
        biased.depthBias = (int32_t)(m_State.globalDepthBias + (float)raster->depthBias);
        biased.slopeDepthBias = raster->slopeDepthBias + m_State.globalSlopeDepthBias;
        raster = m_StateCache.GetRaster(biased);
    }
    // -1 means no override, and any other value replaces the state's own cull mode.
    if (m_State.forceCullMode != -1)
    {
        RasterStateGLES forced = *raster;
        forced.cullMode = m_State.forceCullMode;
        raster = m_StateCache.GetRaster(forced);
    }
    m_StateCache.SetRaster(raster);
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_SRGBWriteRequested = enable;
    ApplySRGBWrite();
}

// Reports what is in effect rather than what was asked for: without framebuffer control the answer
// is false even after SetSRGBWrite(true).
bool GfxDeviceGLES::GetSRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.features.hasSRGB && caps.gles.hasFramebufferSRGBControl && m_SRGBWriteRequested;
}

void GfxDeviceGLES::ApplySRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLESCaps& gles = caps.gles;
    if (!caps.features.hasSRGB)
        return;
    const int wanted = m_SRGBWriteRequested ? 1 : 0;
    if (wanted != m_StateCache.srgbWriteApplied && gles.hasFramebufferSRGBControl)
    {
        if (wanted != 0)
            m_Api.Enable(kGLCapFramebufferSRGB);
        else
            m_Api.Disable(kGLCapFramebufferSRGB);
    }
    // Recorded even when the device has no switch for it, so the field then holds the request and
    // not a GL setting.
    m_StateCache.srgbWriteApplied = wanted;
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (m_State.userBackface == enable)
        return;
    m_State.userBackface = enable;
    m_State.renderStateDirty = true;
    // Front face depends on whether the user flag and the cache's backface mode agree, so turning
    // both on cancels out. SetBackfaceMode evaluates the same comparison from the other side, and
    // the two must stay in step.
    m_Api.SetFrontFace(m_StateCache.backfaceMode == enable);
}

void GfxDeviceGLES::SetBackfaceMode(bool mode)
{
    if (m_StateCache.backfaceMode == mode)
        return;
    m_StateCache.backfaceMode = mode;
    m_Api.SetFrontFace(mode == m_State.userBackface);
}

void GfxDeviceGLES::SetForceCullMode(int mode)
{
    if (m_State.forceCullMode == mode)
        return;
    m_State.forceCullMode = mode;
    m_State.renderStateDirty = true;
    SetRasterState(nullptr);
}

void GfxDeviceGLES::BlendBarrier()
{
    const GraphicsFeatureCaps& features = GetGraphicsCaps().features;
    // Devices with coherent advanced blending order overlapping fragments themselves and need no
    // barrier.
    if (features.hasAdvancedBlend && !features.hasAdvancedBlendCoherent)
        m_Api.BlendBarrier();
}

void GfxDeviceGLES::PresentFrame()
{
    if (GetGLESServices().reportGfxDeviceStatsToAppShell != nullptr)
        GetGLESServices().reportGfxDeviceStatsToAppShell();
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxThreadableDevice::SetWorldMatrix(matrix);
    // The flag tells later code that matrices sent to GL are out of date. Nothing is uploaded
    // here.
    m_StateCache.matricesDirty = true;
}

int GfxDeviceGLES::GetDefaultRenderTextureFormat() const { return GetGraphicsCaps().gles.defaultRenderTextureFormat; }

int GfxDeviceGLES::GetDefaultHDRRenderTextureFormat() const
{
    // Without support for format 48, the HDR default is the same as the ordinary default format.
    return GetGraphicsCaps().IsFormatSupported(48, 0, 0) ? 2 : GetDefaultRenderTextureFormat();
}
