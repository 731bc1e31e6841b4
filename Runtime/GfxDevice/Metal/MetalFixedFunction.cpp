// Fixed-function state: the interned descriptions, their setters and the device-wide switches, the
// depth-stencil state factory and the two application steps of the draw path.
#include <utility>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalClassTable.h"

namespace
{
    // Builds the descriptor of one face. Compare function and operations come from the face, but
    // both masks come from the state, so front and back share them.
    mtl::StencilDescriptorRef MakeStencilDescriptor(const metal::StencilState& state, const metal::StencilFace& face)
    {
        mtl::StencilDescriptorRef descriptor = metal::NewDescriptor<mtl::StencilDescriptor>(metal::kClassStencilDescriptor);
        if (descriptor == nullptr)
            descriptor = std::make_shared<mtl::StencilDescriptor>();
        descriptor->stencilCompareFunction = (mtl::CompareFunction)metal::StencilCompareFunction(face.compare);
        // The mask keeps each operation within 0 to 7, the range of Metal's eight stencil
        // operations, before the cast to the enum.
        descriptor->depthStencilPassOperation = (mtl::StencilOperation)(face.pass & 7);
        descriptor->stencilFailureOperation = (mtl::StencilOperation)(face.fail & 7);
        descriptor->depthFailureOperation = (mtl::StencilOperation)(face.depthFail & 7);
        descriptor->readMask = state.readMask;
        descriptor->writeMask = state.writeMask;
        return descriptor;
    }

    // Factory that GetDepthStencilState hands to the cache. It must depend on the key and on
    // device-wide facts alone, since its result is reused for later equal keys.
    mtl::DepthStencilStateRef CreateDepthStencilState(const metal::DepthStencilKey& key)
    {
        mtl::StencilDescriptorRef front, back;
        // A face stays null when the key has no stencil state, when stencil is not allowed, or
        // when its compare value is 0. Metal treats a null face descriptor as a disabled stencil
        // test for that face.
        if (key.stencil != nullptr && key.stencilAllowed != 0)
        {
            if (key.stencil->front.compare != 0)
                front = MakeStencilDescriptor(*key.stencil, key.stencil->front);
            if (key.stencil->back.compare != 0)
                back = MakeStencilDescriptor(*key.stencil, key.stencil->back);
        }
        mtl::DepthStencilDescriptorRef descriptor = metal::NewDescriptor<mtl::DepthStencilDescriptor>(metal::kClassDepthStencilDescriptor);
        if (descriptor == nullptr)
            descriptor = std::make_shared<mtl::DepthStencilDescriptor>();
        // With no depth state set, the compare value is 4 and writing is on; the key can still
        // veto the write below.
        const int compare = key.depth != nullptr ? key.depth->compare : 4;
        const bool write = key.depth != nullptr ? key.depth->write != 0 : true;
        descriptor->depthCompareFunction = (mtl::CompareFunction)metal::DepthCompareFunction(compare);
        descriptor->depthWriteEnabled = write && key.depthWritesAllowed != 0;
        // The two swaps are independent and cancel out: with swapFaces set and the winding flipped
        // on a device that swaps faces on a flip, front ends up as front again.
        if (key.swapFaces != 0)
            std::swap(front, back);
        if (GetGraphicsCaps().metal.swapsStencilFacesOnFlip && key.windingFlipped != 0)
            std::swap(front, back);
        descriptor->frontFaceStencil = front;
        descriptor->backFaceStencil = back;
        descriptor->label = "DepthState";
        // Without a Metal device the result is null, which ApplyDepthStencilState tests before
        // setting it.
        return GetMetalDevice() != nullptr ? GetMetalDevice()->NewDepthStencilState(descriptor) : nullptr;
    }
}

// ---- Interned descriptions ---------------------------------------------------------------------

const DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& state)
{
    // The engine's description is first turned into the Metal key and then interned. The raster,
    // depth and stencil setters rely on interning: they compare pointers, not contents, to detect
    // a change.
    const metal::BlendState key = metal::MakeBlendState(state);
    return static_cast<const DeviceBlendState*>(m_StateCaches->blend.Intern(&key));
}

const DeviceDepthState* GfxDeviceMetal::CreateDepthState(GfxDepthState state)
{
    const metal::DepthState key = metal::MakeDepthState(state);
    return static_cast<const DeviceDepthState*>(m_StateCaches->depth.Intern(&key));
}

const DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& state)
{
    const metal::StencilState key = metal::MakeStencilState(state);
    return static_cast<const DeviceStencilState*>(m_StateCaches->stencil.Intern(&key));
}

const DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& state)
{
    const metal::RasterState key = metal::MakeRasterState(state);
    return static_cast<const DeviceRasterState*>(m_StateCaches->raster.Intern(&key));
}

const mtl::DepthStencilStateRef& GfxDeviceMetal::GetDepthStencilState(const metal::DepthStencilKey& key)
{
    return m_DepthStencilStates.Get(key, &CreateDepthStencilState);
}

// ---- Setters -----------------------------------------------------------------------------------

void GfxDeviceMetalBase::SetBlendState(const DeviceBlendState* state) { m_BlendState = reinterpret_cast<const metal::BlendState*>(state); }

void GfxDeviceMetalBase::SetRasterState(const DeviceRasterState* state)
{
    // The device state handed out by CreateRasterState is an interned metal::RasterState, so the
    // cast only restores its type.
    const metal::RasterState* raster = reinterpret_cast<const metal::RasterState*>(state);
    if (raster == m_RasterState)
        return;
    m_RasterState = raster;
    // Setters just record the change; ApplyRasterState sends it to the encoder later, so several
    // changes between two draws cost one update.
    m_RasterStateDirty = true;
}

void GfxDeviceMetalBase::SetDepthState(const DeviceDepthState* state)
{
    const metal::DepthState* depth = reinterpret_cast<const metal::DepthState*>(state);
    if (depth == m_DepthState)
        return;
    m_DepthState = depth;
    m_DepthStencilStateDirty = true;
}

void GfxDeviceMetalBase::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const metal::StencilState* stencil = reinterpret_cast<const metal::StencilState*>(state);
    // A new reference value alone is also a change, because ApplyDepthStencilState sends the
    // reference together with the state object.
    if (stencil == m_StencilState && stencilRef == m_StencilRef)
        return;
    m_StencilState = stencil;
    m_StencilRef = stencilRef;
    m_DepthStencilStateDirty = true;
}

void GfxDeviceMetalBase::SetUserBackfaceMode(bool enable)
{
    if (m_State.userBackface == enable)
        return;
    m_State.userBackface = enable;
    m_State.renderStateDirty = true;
    // The flag takes part in two decisions, the cull side in ApplyRasterState and the face swap in
    // the depth-stencil key, so both have to be redone.
    m_RasterStateDirty = true;
    m_DepthStencilStateDirty = true;
}

void GfxDeviceMetalBase::SetForceCullMode(int cullMode)
{
    if (m_State.forceCullMode == cullMode)
        return;
    m_State.forceCullMode = cullMode;
    m_State.renderStateDirty = true;
    // The forced cull mode is not part of the depth-stencil key, so only the raster state is
    // marked. The value -1 hands the choice back to the raster state's own mode.
    m_RasterStateDirty = true;
}

void GfxDeviceMetalBase::SetWireframe(bool wire)
{
    const uint8_t value = wire ? 1 : 0;
    if (m_Wireframe == value)
        return;
    m_Wireframe = value;
    // Wireframe only selects the triangle fill mode, which ApplyRasterState sets.
    m_RasterStateDirty = true;
}

void GfxDeviceMetalBase::SetBackfaceMode(bool clockwise)
{
    const uint8_t value = clockwise ? 1 : 0;
    if (m_BackfaceMode == value)
        return;
    m_BackfaceMode = value;
    // Like the user backface flag, this one affects both culling and the stencil face swap; the
    // two are compared with each other in both places.
    m_RasterStateDirty = true;
    m_DepthStencilStateDirty = true;
}

void GfxDeviceMetalBase::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    // Marked without comparing values, so even an unchanged bias makes the next ApplyRasterState
    // send everything again.
    m_RasterStateDirty = true;
}

void GfxDeviceMetalBase::SetInvertProjectionMatrix(bool invert)
{
    // The comparison has to come before the base call, and the stereo upload after it, so that the
    // upload runs once the base has handled the new setting.
    if (m_State.invertProjection == invert)
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    if (m_Stereo.mode != 0)
        m_Stereo.UploadMonoProjection();
    // Inversion changes the front-facing winding in ApplyRasterState and is also an input of the
    // depth-stencil key.
    m_RasterStateDirty = true;
    m_DepthStencilStateDirty = true;
}

// ---- Application -------------------------------------------------------------------------------

metal::DepthStencilKey GfxDeviceMetalBase::MakeCurrentDepthStencilKey() const
{
    uint16_t depthFormat = 0, stencilFormat = 0;
    const GfxDeviceMetal& self = const_cast<GfxDeviceMetalBase*>(this)->Self();
    // An id of 0xFFFF or one past the end of the table means no format set; both formats then stay
    // 0 and the key is built as for a pass without depth and stencil.
    if (m_RenderTargetFormatId != 0xFFFF && m_RenderTargetFormatId < self.GetFormatSets().Size())
    {
        depthFormat = self.GetFormatSets().At(m_RenderTargetFormatId).depthFormat;
        stencilFormat = self.GetFormatSets().At(m_RenderTargetFormatId).stencilFormat;
    }
    // The fourth argument is true when exactly one of the two backface flags is set. With both on
    // or both off it is false, the opposite of "same" in ApplyRasterState, so keep the two
    // expressions in step.
    return metal::MakeDepthStencilKey(m_DepthState, m_StencilState, m_State.invertProjection, m_State.userBackface != (m_BackfaceMode != 0), depthFormat != 0,
                                      stencilFormat != 0);
}

void GfxDeviceMetalBase::ApplyDepthStencilState()
{
    // Without an encoder the dirty flag survives, so the state is applied once an encoder exists.
    if (!m_DepthStencilStateDirty || m_RenderEncoder == nullptr)
        return;
    m_DepthStencilStateDirty = false;
    const metal::DepthStencilKey key = MakeCurrentDepthStencilKey();
    if (key.depthWritesAllowed != 0)
    {
        const mtl::DepthStencilStateRef& state = Self().GetDepthStencilState(key);
        if (state != nullptr)
            m_RenderEncoder->SetDepthStencilState(state);
    }
    // A reference never set (-1) is sent as 0.
    m_SentStencilRef = m_StencilRef >= 0 ? m_StencilRef : 0;
    m_RenderEncoder->SetStencilReferenceValue((uint32_t)m_SentStencilRef);
}

void GfxDeviceMetalBase::ApplyRasterState()
{
    // The flag is also kept while no raster state is set, since the values below are read from it.
    if (!m_RasterStateDirty || m_RasterState == nullptr || m_RenderEncoder == nullptr)
        return;
    m_RasterStateDirty = false;
    const int cull = m_State.forceCullMode != -1 ? m_State.forceCullMode : m_RasterState->cullMode;
    // The culled side turns around when the two backface flags differ. Mode 2 culls back faces
    // with both flags off and front faces with only one of them on; mode 1 does the reverse, and
    // other modes cull nothing.
    const bool same = (m_BackfaceMode != 0) == m_State.userBackface;
    mtl::CullMode mode = mtl::kCullModeNone;
    if (cull == 2)
        mode = same ? mtl::kCullModeBack : mtl::kCullModeFront;
    else if (cull == 1)
        mode = same ? mtl::kCullModeFront : mtl::kCullModeBack;
    m_RenderEncoder->SetCullMode(mode);
    // An inverted projection mirrors the image and so reverses the winding of each triangle on
    // screen; the front-facing winding follows it.
    m_RenderEncoder->SetFrontFacingWinding(m_State.invertProjection ? mtl::kWindingCounterClockwise : mtl::kWindingClockwise);
    // Own and global bias are added and then negated: 1.0 with a global 0.5 is sent as -1.5. The
    // clamp of 0 means the bias is not clamped.
    m_RenderEncoder->SetDepthBias(-(m_RasterState->depthBias + m_State.globalDepthBias), -(m_RasterState->slopeDepthBias + m_State.globalSlopeDepthBias), 0.0f);
    // The selector is probed first because sending one that the encoder lacks would raise an
    // exception. A depthClip of 0 clamps depth to the range instead of clipping the geometry.
    if (m_RenderEncoder->RespondsToSelector("setDepthClipMode:"))
        m_RenderEncoder->SetDepthClipMode(m_RasterState->depthClip == 0 ? mtl::kDepthClipModeClamp : mtl::kDepthClipModeClip);
    m_RenderEncoder->SetTriangleFillMode(m_Wireframe != 0 ? mtl::kTriangleFillModeLines : mtl::kTriangleFillModeFill);
}
