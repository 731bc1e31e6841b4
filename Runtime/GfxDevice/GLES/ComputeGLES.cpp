/*
 * Runs compute work on the OpenGL ES device and tracks the memory barriers it needs. Binding a
 * resource compares its last write stamp with the barriers issued so far and adds the missing
 * kinds to a pending set; a dispatch then issues that set just before the work starts. Programs
 * are created, their loose uniforms listed and set, their resources bound, and only then
 * dispatched, since barriers collected after the dispatch would come too late for it. Random-write
 * targets are merely recorded here and bound when a draw needs them. Compute constant buffers come
 * from the shared buffer pool and are named by ids handed out as pointers.
 */
#include "Runtime/GfxDevice/GLES/ComputeGLES.h"

#include <algorithm>
#include <string>

#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/BuffersGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    // Where this bit is off, program creation returns null and constant buffer handles stay null.
    bool HasCompute() { return (GetGraphicsCaps().shaderCaps & 0x4000u) != 0; }

    void MemoryBarrier(ApiGLES& api, uint32_t bits)
    {
        if (auto barrier = reinterpret_cast<PFNGLMEMORYBARRIERPROC>(api.GetEntry(kGL_glMemoryBarrier)))
            barrier(bits);
    }
}

// ---- Barriers ----

uint32_t BarriersGLES::Bit(int kind)
{
    // A kind is an index, not a shift: glMemoryBarrier has no bit 0x10, so kind 4 gives 0x20. The
    // index is not checked and must be below kBarrierKindCount.
    static const uint32_t kBits[kBarrierKindCount] = {0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
    return kBits[kind];
}

// Issues the pending kinds that the current filter lets through, in one glMemoryBarrier call.
// Binding only fills the pending set, so this has to run after the binds and before the draw or
// dispatch.
void BarriersGLES::Issue(ApiGLES& api)
{
    if (pending == 0)
        return;
    // A write stamped counter + 1 happened after the barriers issued so far: the counter advances
    // before the kinds issued now record it, so such a write needs exactly one barrier.
    ++counter;
    // Kinds outside the filter stay pending for a later call. With counter 7, two kinds pending
    // and one let through, the counter becomes 8, that kind records 8 and the other still waits.
    const uint32_t bits = pending & filter;
    if (bits != 0)
    {
        MemoryBarrier(api, bits);
        for (int kind = 0; kind < kBarrierKindCount; ++kind)
            if ((bits & Bit(kind)) != 0)
            {
                last[kind] = counter;
                ++issuedCount[kind];
            }
        pending &= ~bits;
    }
    // A caller's filter serves one issue; the next caller that sets none gets the default.
    filter = kBarrierFilterDefault;
}

// Issues a single kind at once, whatever the filter, for copies, uploads and maps that run
// immediately and cannot wait for the next draw or dispatch.
void BarriersGLES::IssueNow(ApiGLES& api, int64_t stamp, int kind)
{
    if (!NeedsBarrier(stamp, kind))
        return;
    MemoryBarrier(api, Bit(kind));
    ++issuedCount[kind];
    last[kind] = ++counter;
    // The barrier just issued also covers a pending request of the same kind, so the next Issue
    // need not repeat it.
    pending &= ~Bit(kind);
}

// ---- Random-write targets ----

bool GfxDeviceGLES::CheckRandomWriteIndex(int index)
{
    // Scripts pass the index: a negative one is refused like one past the end.
    if (index < 0 || index >= kRandomWriteTargetCount)
    {
        PostLogMessage("Random write target index out of bounds", 0, __FILE__, __LINE__, kLogModeWarning);
        return false;
    }
    return true;
}

// Only records the target. A slot holds either a texture or a buffer, so setting one resets the
// other.
void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (!CheckRandomWriteIndex(index))
        return;
    m_RandomWrite.maxTarget = std::max(m_RandomWrite.maxTarget, index);
    m_RandomWrite.textures[index] = texture;
    m_RandomWrite.buffers[index] = ComputeBufferID();
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (!CheckRandomWriteIndex(index))
        return;
    m_RandomWrite.maxTarget = std::max(m_RandomWrite.maxTarget, index);
    m_RandomWrite.buffers[index] = buffer;
    // BindRandomWriteTargets looks at the texture first; one left here would hide the buffer.
    m_RandomWrite.textures[index] = TextureID();
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    // Slots above maxTarget were not set since the last clear, so the loop can stop there.
    for (int i = 0; i <= m_RandomWrite.maxTarget && i < kRandomWriteTargetCount; ++i)
    {
        m_RandomWrite.textures[i] = TextureID();
        m_RandomWrite.buffers[i] = ComputeBufferID();
    }
    m_RandomWrite.maxTarget = -1;
}

// ---- Compute programs ----

ComputeProgramHandle* GfxDeviceGLES::CreateComputeProgram(const uint8_t* source, size_t size, const char*)
{
    if (!HasCompute() || source == nullptr)
        return nullptr;
    // The source comes with a length and need not end in a zero byte; the string adds the
    // terminator that c_str() promises.
    const std::string text(reinterpret_cast<const char*>(source), size);
    uint32_t shader = m_Api.CompileShader(5, text.c_str());
    if (!m_Api.CheckShader(shader))
        return nullptr;
    uint32_t program = m_Api.CreateComputeProgram(shader);
    m_Api.DeleteShader(shader);  // the linked program keeps what it needs
    if (!m_Api.CheckProgram(program))
    {
        PostLogMessage("ERROR: Unable to link compute shader!", 0, __FILE__, __LINE__, kLogModePlainError);
        return nullptr;
    }
    // The caller owns the handle and gives it back through DestroyComputeProgram. After a failure
    // it gets null, which the dispatch, uniform and destroy methods accept and ignore.
    ComputeProgramHandle* handle = new ComputeProgramHandle;
    handle->program = program;
    return handle;
}

// Takes the handle by reference and nulls it, so a second call with the same variable does
// nothing.
void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle*& handle)
{
    if (handle == nullptr)
        return;
    m_Api.DeleteProgram(handle->program);
    delete handle;
    handle = nullptr;
}

// Sets one uniform from raw data, described by a ComputeUniformGLES. The glProgramUniform calls
// name the program directly, so it need not be current and the cached program state is not
// disturbed.
void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle* handle, const void* uniform, size_t byteSize, const void* data)
{
    if (handle == nullptr || uniform == nullptr || data == nullptr)
        return;
    const ComputeUniformGLES& description = *static_cast<const ComputeUniformGLES*>(uniform);
    const int rows = description.rows, columns = description.columns;
    const int arraySize = std::max(description.arraySize, 1);
    // Counts 4-byte elements. For a vec4 array of 2, 1 * 4 * 2 = 8 are expected: 48 bytes give 12
    // and are cut to 8, while 16 bytes give 4 and the uniform keeps its old value, as reading 8
    // would run past the data.
    const int expected = rows * columns * arraySize;
    int given = (int)(byteSize / 4);
    if (given > expected)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, 0,
                             "ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The excess data is being discarded.", given,
                             expected);
        given = expected;
    }
    else if (given < expected)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModePlainError, 0,
                             "ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set uniform.", given, expected);
        return;
    }
    const GLuint program = handle->program;
    const GLint location = description.location;
    // Single rows and columns are not matrices for GL and fall through to the vector setters.
    if (description.kind == 0 && rows >= 2 && rows <= 4 && columns >= 2 && columns <= 4)
    {
        // Indexed by rows - 2 and columns - 2, so 3 rows and 4 columns pick the 3x4 setter. All
        // nine share one signature, which is why a single cast fits them.
        static const GLEntry kMatrices[3][3] = {
            {kGL_glProgramUniformMatrix2fv, kGL_glProgramUniformMatrix2x3fv, kGL_glProgramUniformMatrix2x4fv},
            {kGL_glProgramUniformMatrix3x2fv, kGL_glProgramUniformMatrix3fv, kGL_glProgramUniformMatrix3x4fv},
            {kGL_glProgramUniformMatrix4x2fv, kGL_glProgramUniformMatrix4x3fv, kGL_glProgramUniformMatrix4fv},
        };
        if (auto setter = reinterpret_cast<PFNGLPROGRAMUNIFORMMATRIX4FVPROC>(m_Api.GetEntry(kMatrices[rows - 2][columns - 2])))
            setter(program, location, arraySize, GL_FALSE, static_cast<const GLfloat*>(data));
        return;
    }
    // The column count indexes the four-entry setter tables below.
    if (columns < 1 || columns > 4)
        return;
    // GL wants the number of vectors, not of elements: the 8 elements of a vec4 array of 2 make 8
    // / 4 = 2.
    const int vectors = expected / columns;
    if (description.kind == 0)
    {
        static const GLEntry kFloat[4] = {kGL_glProgramUniform1fv, kGL_glProgramUniform2fv, kGL_glProgramUniform3fv, kGL_glProgramUniform4fv};
        if (auto setter = reinterpret_cast<PFNGLPROGRAMUNIFORM1FVPROC>(m_Api.GetEntry(kFloat[columns - 1])))
            setter(program, location, vectors, static_cast<const GLfloat*>(data));
    }
    else if (description.kind == 1)
    {
        static const GLEntry kInt[4] = {kGL_glProgramUniform1iv, kGL_glProgramUniform2iv, kGL_glProgramUniform3iv, kGL_glProgramUniform4iv};
        if (auto setter = reinterpret_cast<PFNGLPROGRAMUNIFORM1IVPROC>(m_Api.GetEntry(kInt[columns - 1])))
            setter(program, location, vectors, static_cast<const GLint*>(data));
    }
    else
    {
        static const GLEntry kUnsigned[4] = {kGL_glProgramUniform1uiv, kGL_glProgramUniform2uiv, kGL_glProgramUniform3uiv, kGL_glProgramUniform4uiv};
        if (auto setter = reinterpret_cast<PFNGLPROGRAMUNIFORM1UIVPROC>(m_Api.GetEntry(kUnsigned[columns - 1])))
            setter(program, location, vectors, static_cast<const GLuint*>(data));
    }
}

// Expects the resources to be bound already, as their binds gathered the pending barriers. Issuing
// right before the dispatch makes earlier shader writes visible to it.
void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle* handle, int x, int y, int z)
{
    if (handle == nullptr)
        return;
    m_StateCache.UseProgram(handle->program, false, 0, 0);
    m_Barriers.filter = kBarrierFilterDispatch;
    m_Barriers.Issue(m_Api);
    m_Api.DispatchCompute(x, y, z);
}

// Asks the linked program for its active uniforms and lists those outside uniform blocks for the
// caller. Other resource kinds are not resolved here.
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle* handle, void*, ComputeConstantBuffers* constantBuffers, ComputeBufferResources*,
                                                   uint32_t)
{
    if (handle == nullptr || constantBuffers == nullptr || constantBuffers->looseUniforms == nullptr)
        return;
    dynamic_array<int32_t>& records = *constantBuffers->looseUniforms;
    // Cleared before the GL entries are checked, so a failure leaves an empty list and not the
    // records of another program.
    records.clear();
    auto getProgramiv = reinterpret_cast<PFNGLGETPROGRAMIVPROC>(m_Api.GetEntry(kGL_glGetProgramiv));
    auto getActiveUniform = reinterpret_cast<PFNGLGETACTIVEUNIFORMPROC>(m_Api.GetEntry(kGL_glGetActiveUniform));
    auto getUniformLocation = reinterpret_cast<PFNGLGETUNIFORMLOCATIONPROC>(m_Api.GetEntry(kGL_glGetUniformLocation));
    if (getProgramiv == nullptr || getActiveUniform == nullptr || getUniformLocation == nullptr)
        return;
    GLint count = 0;
    getProgramiv(handle->program, GL_ACTIVE_UNIFORMS, &count);
    char name[256];
    for (GLint i = 0; i < count; ++i)
    {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        getActiveUniform(handle->program, GLuint(i), GLsizei(sizeof(name)), &length, &size, &type, name);
        if (length <= 0 || length >= GLsizei(sizeof(name)))
            continue;
        const GLint location = getUniformLocation(handle->program, name);
        if (location < 0)
            continue;  // a member of a uniform block
        // Kind 0 is float, 1 signed integer or bool, 2 unsigned, matching the branches of
        // SetComputeUniform. Columns stay 0 for types that cannot be set as values, which drops
        // them below.
        int kind = 0, columns = 0, rows = 1;
        switch (type)
        {
            case GL_FLOAT: columns = 1; break;
            case GL_FLOAT_VEC2: columns = 2; break;
            case GL_FLOAT_VEC3: columns = 3; break;
            case GL_FLOAT_VEC4: columns = 4; break;
            case GL_INT: case GL_BOOL: kind = 1; columns = 1; break;
            case GL_INT_VEC2: case GL_BOOL_VEC2: kind = 1; columns = 2; break;
            case GL_INT_VEC3: case GL_BOOL_VEC3: kind = 1; columns = 3; break;
            case GL_INT_VEC4: case GL_BOOL_VEC4: kind = 1; columns = 4; break;
            case GL_UNSIGNED_INT: kind = 2; columns = 1; break;
            case GL_UNSIGNED_INT_VEC2: kind = 2; columns = 2; break;
            case GL_UNSIGNED_INT_VEC3: kind = 2; columns = 3; break;
            case GL_UNSIGNED_INT_VEC4: kind = 2; columns = 4; break;
            // Only square matrices are listed; the other shapes end in the default case and are
            // skipped.
            case GL_FLOAT_MAT2: rows = columns = 2; break;
            case GL_FLOAT_MAT3: rows = columns = 3; break;
            case GL_FLOAT_MAT4: rows = columns = 4; break;
            default: break;  // samplers and images are bound as resources
        }
        if (columns == 0)
            continue;
        // An array reports its first element's name.
        std::string text(name, size_t(length));
        // Turns "weights[0]" into "weights", so that the id matches the name without an index. The
        // length test keeps at least one character.
        if (text.size() > 3 && text.compare(text.size() - 3, 3, "[0]") == 0)
            text.resize(text.size() - 3);
        // Six ints per uniform, in this order. A "vec4 colors[8]" gives its name id, 0, its
        // location, 8, 4, 1; a single mat4 ends in 1, 4, 4.
        const int32_t record[6] = {ShaderPropertyNameToID(text.c_str()), kind, location, std::max(size, 1), columns, rows};
        records.insert(records.end(), record, record + 6);
    }
}

// Binds everything a dispatch reads and writes; the barriers this requires stay pending until the
// dispatch. No counters are bound on this path, hence the -1 offsets.
void GfxDeviceGLES::UpdateComputeResources(const ComputeBufferResources& resources)
{
    for (int i = 0; i < resources.textureCount; ++i)
    {
        TextureGLES* texture = resources.textures[i].IsValid() ? FindTextureGLES(resources.textures[i]) : nullptr;
        if (texture == nullptr || texture->name == 0)
            continue;
        // A texture that a shader wrote as an image needs the fetch barrier before it is sampled.
        m_Barriers.RequireIfWritten(texture->writeStamp, kBarrierTextureFetch);
        m_StateCache.BindTexture(texture->name, texture->target, resources.textureBindPoints[i], -1);
    }
    for (int i = 0; i < resources.inputCount; ++i)
        BindStorageBuffer(resources.inputBuffers[i], resources.inputBindPoints[i], -1, -1, true, false);
    for (int i = 0; i < resources.outputCount; ++i)
    {
        // The flag bit tells an output texture from an output buffer, and the rest is the image
        // unit. Both paths stamp the resource as written, so later reads get their barrier.
        const uint32_t binding = resources.outputBindPoints[i];
        if ((binding & kComputeOutputTextureBit) == 0)
            BindStorageBuffer(resources.outputBuffers[i], int(binding), -1, -1, true, true);
        else if (resources.outputTextures != nullptr && resources.outputTextures[i].IsValid())
            BindImageTexture(resources.outputTextures[i], int(binding & ~kComputeOutputTextureBit));
    }
}

// ---- Compute constant buffers ----

void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** outHandles)
{
    // Each handle is a compute buffer id stored in a pointer, not an address, and must never be
    // dereferenced. The buffers are not zeroed, so their contents are undefined until the first
    // update.
    for (int i = 0; i < count; ++i)
    {
        outHandles[i] = nullptr;
        if (!HasCompute())
            continue;
        const ComputeBufferID id = CreateComputeBufferID();
        m_ComputeConstantBuffers[id.id] = DataBufferPoolGLES::Get().Acquire(sizes[i], kDataBufferUsageUniform, false);
        outHandles[i] = reinterpret_cast<void*>((uintptr_t)id.id);
    }
}

// Null and unknown handles are skipped. The handle array is not changed, but a destroyed id is
// gone from the map, so a repeated destroy finds nothing.
void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, void* const* handles)
{
    for (int i = 0; i < count; ++i)
    {
        auto found = m_ComputeConstantBuffers.find((uint32_t)reinterpret_cast<uintptr_t>(handles[i]));
        if (handles[i] == nullptr || found == m_ComputeConstantBuffers.end())
            continue;
        found->second->Release();
        m_ComputeConstantBuffers.erase(found);
    }
}

void GfxDeviceGLES::UpdateComputeConstantBuffers(int count, void* const* handles, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes,
                                                 const uint32_t* offsets, const int* bindings)
{
    for (int i = 0; i < count; ++i)
    {
        auto found = m_ComputeConstantBuffers.find((uint32_t)reinterpret_cast<uintptr_t>(handles[i]));
        // An entry without a binding point is passed over entirely, upload included.
        if (bindings[i] < 0 || found == m_ComputeConstantBuffers.end())
            continue;
        // A reference into the map, so that a swapped buffer replaces the old one there too.
        DataBufferGLES*& buffer = found->second;
        // Bit i of the mask belongs to buffer i; the limit is needed because shifting a 32-bit
        // value by 32 or more is undefined.
        if (i < 32 && (dirtyMask & (1u << i)) != 0)
        {
            // Dispatches already queued may still read the old contents, so the new data goes into
            // another pooled buffer. Nothing has to be carried over, because the upload replaces
            // the full size.
            if (buffer->IsInFlight())
            {
                buffer->Release();
                buffer = DataBufferPoolGLES::Get().Acquire(sizes[i], kDataBufferUsageUniform, false);
            }
            buffer->Upload(0, sizes[i], data + offsets[i]);
        }
        // Bound even when the data is unchanged, and after a possible swap, so the name is the
        // current one.
        m_Api.BindUniformBuffer(bindings[i], buffer->GetName());
    }
}

// Returns the buffers to the pool, which holds those still in flight until the GPU is done.
// Clearing the map leaves no pointers to them, and old handles are no longer found.
void GfxDeviceGLES::ReleaseComputeConstantBuffers()
{
    for (auto& entry : m_ComputeConstantBuffers)
        entry.second->Release();
    m_ComputeConstantBuffers.clear();
}
