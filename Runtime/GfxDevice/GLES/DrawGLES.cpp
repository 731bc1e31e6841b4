// The OpenGL ES device's draw path: making programs current, binding vertex attributes and
// issuing draws.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/DrawGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// Makes a program current together with the state that goes with it. Only the switch itself is
// skipped when the program is already current; the clip distances are set on each call.
void GLRenderStateCache::UseProgram(uint32_t program, bool usesTessellation, int patchVertices, uint32_t clipDistanceMask)
{
    if (program != api->GetProgram())
        api->UseProgram(program, usesTessellation);
    if (usesTessellation && (GetGraphicsCaps().shaderCaps & 0x20000u) != 0)
        api->SetPatchVertices(patchVertices);
    api->SetClipDistances(clipDistanceMask);
    // Makes BeforeDrawCall upload the world matrix again. It tests this flag after applying the
    // program, so a switch made there is seen by the same draw.
    matricesDirty = true;
}

// Binds the channels in the mask to consecutive attribute numbers and disables the rest. The
// result has a bit per attribute number, not per channel.
uint32_t BindVertexAttributesGLES(ApiGLES& api, uint32_t inputMask, const VertexChannelGLES channels[12], const VertexStreamGLES* streams,
                                  int streamCount, uint32_t baseVertex, const VertexStreamGLES* defaultStream)
{
    const int limit = GetGraphicsCaps().gles.maxVertexAttributes;
    uint32_t bound = 0;
    int attribute = 0;
    // The second condition ends the loop once the channel's bit is above the highest bit of the
    // mask.
    for (int channel = 0; channel < 12 && (1u << channel) <= inputMask; ++channel)
    {
        if ((inputMask & (1u << channel)) == 0)
            continue;
        // Numbers are packed: mask 0b1011 puts channels 0, 1 and 3 on attributes 0, 1 and 2. The
        // number is taken before the checks below, so a channel without data leaves its attribute
        // unbound and doesn't shift the later ones.
        const int index = attribute++;
        const VertexChannelGLES& layout = channels[channel];
        // The low three bits of the dimension hold the component count; 0 means the layout lacks
        // this channel. A stream equal to streamCount is still valid and names the default stream.
        if ((layout.dimension & 7) == 0 || layout.stream > streamCount)
            continue;
        const VertexStreamGLES* stream = layout.stream == streamCount ? defaultStream : &streams[layout.stream];
        if (stream == nullptr || stream->buffer == 0)
            continue;
        if (index >= limit)
        {
            LogPrintf("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", index, limit);
            continue;
        }
        // The base vertex is folded into the offset: offset 12, stride 32 and base 100 give 3212.
        // The sum is made in 64 bits.
        api.VertexAttribPointer(index, stream->buffer, layout.format, layout.dimension & 7, (int)stream->stride,
                                (uint64_t)layout.offset + (uint64_t)stream->stride * baseVertex);
        bound |= 1u << index;
    }
    // Disables attributes that an earlier draw may have left enabled, which would otherwise keep
    // reading that draw's buffers. Attribute 0 is left as it is.
    for (int index = 1; index < limit; ++index)
        if ((bound & (1u << index)) == 0)
            api.DisableVertexAttrib(index);
    return bound;
}

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelsInfo& layout)
{
    const VertexLayoutKey key(layout);
    VertexDeclarationGLES* declaration = new VertexDeclarationGLES();
    // The key's words are copied byte for byte into the channel array, so the two have to match in
    // size and layout. The assertion checks the size only.
    static_assert(sizeof(declaration->channels) == sizeof(key.words));
    std::memcpy(declaration->channels, key.words, sizeof(key.words));
    declaration->SetStreamMask(key.StreamMask());
    return declaration;
}

// Releases what CreateVertexDeclaration allocated with new.
void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration) { delete declaration; }

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsInfo& layout) { return m_Draw.declarations.GetVertexDeclaration(layout); }

// Counts primitives for the statistics, with a quad as two triangles: 8 quad elements give 4, and
// a strip of 5 gives 3. Incomplete primitives are dropped, strips too short for one give 0, and so
// does an unknown topology.
int CountPrimitivesGLES(int topology, int elements)
{
    switch (topology)
    {
        case kPrimitiveTriangles: return elements / 3;
        case kPrimitiveTriangleStrip: return elements >= 2 ? elements - 2 : 0;
        case kPrimitiveQuads: return (elements / 4) * 2;
        case kPrimitiveLines: return elements / 2;
        case kPrimitiveLineStrip: return elements >= 1 ? elements - 1 : 0;
        case kPrimitivePoints: return elements;
        default: return 0;
    }
}

// ---- Programs ----

void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const uint8_t* const* values)
{
    // Only the first entry is looked at. A GLSL program holds its stages together, which is why
    // IsShaderActive asks this one program about each stage.
    GpuProgram* vertex = programs != nullptr ? programs[0] : nullptr;
    m_Draw.skipDraws = false;
    // The type word has to match before the cast to the GLSL class below.
    if (vertex != nullptr && vertex->m_StageWord == kGLSLProgramType)
    {
        GlslGpuProgramGLES* program = static_cast<GlslGpuProgramGLES*>(vertex);
        // A program that can't run suppresses the draws that follow until the next call here
        // clears skipDraws. Having no GLSL program at all is different: the pointers are cleared
        // but draws aren't skipped.
        if (!program->IsSupported() || program->GetVariantCount() == 0)
        {
            m_Draw.program = nullptr;
            m_Draw.parameters = nullptr;
            m_Draw.skipDraws = true;
            return;
        }
        m_Draw.program = program;
        m_Draw.parameters = parameters != nullptr ? parameters[0] : nullptr;
        m_StateCache.constantBuffers.ResetBindings();
        if (m_Draw.parameters != nullptr && values != nullptr && values[0] != nullptr)
            (void)program->SetParameters(m_Draw.programChanges, *m_Draw.parameters, values[0], true);
        // The counter numbers the parameter changes. SetParameters gets the current value and the
        // counter moves on afterwards, so the next change has a number of its own; BeforeDrawCall
        // hands the counter to Apply.
        ++m_Draw.programChanges;
    }
    else
    {
        m_Draw.program = nullptr;
        m_Draw.parameters = nullptr;
    }
}

void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& sheet)
{
    // Without a current program and its parameter layout there is nothing to match the sheet's
    // values against.
    if (sheet.GetPropertyCount() == 0 || m_Draw.program == nullptr || m_Draw.parameters == nullptr)
        return;
    // The scratch buffer is a member so that its storage can be reused between calls. It has to be
    // emptied first or old values would stay in front of the new ones.
    m_Draw.scratch.clear();
    WriteSheetParameterValues(*m_Draw.parameters, sheet, m_Draw.scratch);
    (void)m_Draw.program->SetParameters(m_Draw.programChanges, *m_Draw.parameters, m_Draw.scratch.data(), false);
    ++m_Draw.programChanges;
}

void GfxDeviceGLES::DestroySubProgram(void* subProgram)
{
    if (subProgram != nullptr && GetGfxDeviceServices().destroySubProgram != nullptr)
        GetGfxDeviceServices().destroySubProgram(subProgram);
}

bool GfxDeviceGLES::IsShaderActive(int stage) const
{
    if (m_Draw.program == nullptr)
        return false;
    switch (stage)
    {
        case kShaderVertex: return m_Draw.program->HasStage(kGLSLStageVertex);
        case kShaderFragment: return m_Draw.program->HasStage(kGLSLStageFragment);
        case kShaderHull: return m_Draw.program->HasStage(kGLSLStageHull);
        case kShaderDomain: return m_Draw.program->HasStage(kGLSLStageDomain);
        case kShaderGeometry: return m_Draw.program->HasStage(kGLSLStageGeometry);
        default: return false;
    }
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    // Drops the pointers to the program before it is destroyed, so that the next draw doesn't
    // apply a deleted program.
    if (program != nullptr && program == m_Draw.program)
    {
        m_Draw.program = nullptr;
        m_Draw.parameters = nullptr;
    }
    m_Draw.lastGLProgram = 0;  // GL may hand the name to the next program
    GfxThreadableDevice::DestroyGpuProgram(program);
}

void GfxDeviceGLES::UpdateConstantBuffer(int id, const void* data, int size)
{
    // A negative size counts as 0. The size is part of the key, so one id with two sizes means two
    // separate buffers.
    const uint32_t bytes = (uint32_t)std::max(size, 0);
    (void)m_StateCache.constantBuffers.FindOrCreate(ConstantBuffersGLES::MakeKey(id, bytes), data, bytes);
}

// Replaces buffers pair by pair, moving the binding of each current key to the buffer of the
// wanted one.
void GfxDeviceGLES::SetConstantBuffers(const uint64_t* current, const uint64_t* wanted, int count, int stamp)
{
    ConstantBuffersGLES& buffers = m_StateCache.constantBuffers;
    for (int i = 0; i < count; ++i)
    {
        if (current[i] == wanted[i])
            continue;
        const int from = buffers.Find(current[i]);
        // The upper 32 bits of a key hold the buffer's size: key 0x4000000007 asks for 0x40 = 64
        // bytes. The buffer is created even if the current key has none and no binding can be
        // moved.
        const int to = buffers.FindOrCreate(wanted[i], nullptr, uint32_t(wanted[i] >> 32));
        if (from >= 0)
            buffers.MoveBinding(from, to);
    }
    // Kept for BeforeDrawCall, which passes it to the program's Apply.
    m_Draw.constantBufferStamp = stamp;
}

// Takes over the memory blocks: each is uploaded and then freed here, so the caller has to
// allocate them under kMemTempJobAlloc and mustn't touch them afterwards.
void GfxDeviceGLES::UpdateConstantBuffersFromMemory(JobFence& fence, void* const* blocks, const uint64_t* ids, const int* sizes, int count)
{
    // The jobs behind the fence may still be writing the blocks, so they have to finish before
    // anything is read.
    if (!fence.IsEmpty())
        SyncFence(fence);
    ConstantBuffersGLES& buffers = m_StateCache.constantBuffers;
    for (int i = 0; i < count; ++i)
    {
        const int index = buffers.FindOrCreate(ids[i], nullptr, uint32_t(ids[i] >> 32));
        buffers.SetData(index, 0, blocks[i], uint32_t(std::max(sizes[i], 0)));
        VELTO_FREE(kMemTempJobAlloc, blocks[i]);
    }
}

// ---- Before and after each draw ----

void GfxDeviceGLES::UploadBuiltinMatrix(int index, const Matrix4x4f& matrix)
{
    // Needs a current program, which BeforeDrawCall checks. A location of -1 means the program
    // doesn't use this matrix.
    const int32_t location = m_Draw.program->GetBuiltinLocations()[index];
    if (location == -1)
        return;
    // Some programs declare the matrix as an array of four vectors. The same 16 floats are then
    // sent as 4 vec4 values, because GL rejects a matrix upload to a vector uniform.
    if (m_Draw.program->IsBuiltinVectorArray(index))
    {
        if (auto uniform4fv = reinterpret_cast<PFNGLUNIFORM4FVPROC>(m_Api.GetEntry(kGL_glUniform4fv)))
            uniform4fv(location, 4, matrix.GetPtr());
    }
    else if (auto matrix4fv = reinterpret_cast<PFNGLUNIFORMMATRIX4FVPROC>(m_Api.GetEntry(kGL_glUniformMatrix4fv)))
        matrix4fv(location, 1, GL_FALSE, matrix.GetPtr());
}

// Brings GL up to date for the next draw. The program is applied before the matrices are uploaded,
// because uniforms go to the current program and their locations depend on it.
void GfxDeviceGLES::BeforeDrawCall()
{
    if (FramebufferCacheGLES* framebuffers = GetFramebufferCache())
        framebuffers->Apply();
    (void)GetWorldViewMatrix();
    if (m_Draw.program != nullptr)
    {
        // The instancing array size of the last SetConstantBuffers picks the program's variant.
        m_Draw.program->Apply(m_Draw.programChanges, m_Draw.constantBufferStamp);
        // Another GL program (another program or another variant of one) has none of the built-in
        // matrices yet.
        const bool programChanged = m_Draw.program->GetGLProgram() != m_Draw.lastGLProgram;
        m_Draw.lastGLProgram = m_Draw.program->GetGLProgram();
        if (m_StateCache.matricesDirty || programChanged)
        {
            UploadBuiltinMatrix(0, m_WorldMatrix);
            // The inverse is worked out only for programs that use it.
            if (m_Draw.program->GetBuiltinLocations()[1] != -1)
            {
                Matrix4x4f inverse;
                (void)InvertAffineMatrix4x4(m_WorldMatrix, inverse);  // a singular world matrix leaves the identity
                UploadBuiltinMatrix(1, inverse);
            }
        }
        // Bit 1 stands for the view and bit 2 for the projection. A changed program forces both
        // (3), since its uniforms hold none of the current values.
        const uint32_t viewFlags = GetMatrixChangeFlags() | (programChanged ? 3u : 0u);
        if (viewFlags != 0)
        {
            const BuiltinShaderParamValues& builtins = GetBuiltinParamValues();
            if ((viewFlags & 1) != 0)
            {
                UploadBuiltinMatrix(2, builtins.matrices[kShaderMatView]);
                UploadBuiltinMatrix(3, builtins.matrices[kShaderMatInvView]);
            }
            if ((viewFlags & 2) != 0)
                UploadBuiltinMatrix(4, builtins.matrices[kShaderMatProj]);
            // The product depends on both matrices, so it is uploaded when either has changed.
            UploadBuiltinMatrix(5, builtins.matrices[kShaderMatViewProj]);
        }
    }
    ClearMatrixChangeFlags();
    // Cleared only after Apply and the uploads, since applying the program may set the flag.
    m_StateCache.matricesDirty = false;
    m_Stereo.PrepareStereoDraw();
    if ((GetGraphicsCaps().shaderCaps & 0x8000u) != 0)
    {
        BindRandomWriteTargets();
        // Comes last so that barriers left pending by SetTextures go out in front of the draw that
        // needs them.
        m_Barriers.Issue(m_Api);
    }
}

// Closes what PrepareStereoDraw began in BeforeDrawCall; the draw functions here call the two as a
// pair around their draws.
void GfxDeviceGLES::AfterDrawCall() { m_Stereo.FinishStereoDraw(); }

// Draws without binding vertex or index buffers.
void GfxDeviceGLES::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (m_Draw.skipDraws)
        return;
    BeforeDrawCall();
    m_Api.DrawArrays(topology, 0, vertexCount, instanceCount);
    AfterDrawCall();
}

// ---- The stereo object's device side ----

void GfxDeviceGLES::SetViewport(const RectInt* rect)
{
    if (rect != nullptr)
        SetViewport(*rect);
}

void GfxDeviceGLES::EnableScissor()
{
    if (!m_StateCache.scissorEnabled)
        m_StateCache.scissorEnabled = true;
}

void GfxDeviceGLES::SetScissorRect(const RectInt* rect)
{
    if (rect != nullptr)
        SetScissorRect(*rect);
}

void GfxDeviceGLES::SetStereoConstants(int eye, bool eyeSwitched) { m_StateCache.constantBuffers.UpdateAndBind(eye, eyeSwitched); }

void GfxDeviceGLES::CreateStereoConstantBuffer(int block, uint64_t key, const void* data)
{
    // The buffer's index is remembered per block, and the stereo updates below write through it,
    // so a block has to be created before it is updated. The mask keeps the block number at 0 or
    // 1.
    m_Draw.stereoBuffers[block & 1] = m_StateCache.constantBuffers.FindOrCreate(key, data, (uint32_t)(key >> 32));
}

void GfxDeviceGLES::UpdateStereoConstantBuffer(int block, const void* data)
{
    // Replaces the whole block, so data has to hold kStereoBlockSize bytes.
    m_StateCache.constantBuffers.SetData(m_Draw.stereoBuffers[block & 1], 0, data, kStereoBlockSize);
}

void GfxDeviceGLES::UpdateStereoMatrixConstant(int block, int offset, const Matrix4x4f& matrix)
{
    // A matrix is 16 floats, 64 bytes; the offset is in bytes from the start of the block.
    m_StateCache.constantBuffers.SetData(m_Draw.stereoBuffers[block & 1], (uint32_t)offset, matrix.GetPtr(), 64);
}

void GfxDeviceGLES::UpdateStereoVectorConstant(int block, int offset, const float vector[4])
{
    // Four floats, 16 bytes.
    m_StateCache.constantBuffers.SetData(m_Draw.stereoBuffers[block & 1], (uint32_t)offset, vector, 16);
}

// Links the buffers of both eyes to the target. The caller passes no size, so it is found by
// looking for the target under the full block size: a hit means kStereoBlockSize, a miss means 32
// bytes.
void GfxDeviceGLES::SetStereoConstantBuffers(int left, int right, int target)
{
    // The stereo globals are a full block; the eye indices 32 bytes.
    const uint32_t size = m_StateCache.constantBuffers.Find(ConstantBuffersGLES::MakeKey(target, kStereoBlockSize)) >= 0 ? kStereoBlockSize : 32u;
    m_StateCache.constantBuffers.LinkStereo(left, right, target, size);
}
