/*
 * Turns shader blobs or source text into Metal functions. CreateFromBlob checks the header and
 * passes the source to CreateFromSource, which stores it and compiles the variant without
 * remapping at once. Other variants are compiled when GetFunction is first asked for their key,
 * through BuildMetalLibrary and GetMetalEntryPoint. The source therefore stays in memory for the
 * program's lifetime. For tessellated vertex programs the compile step also completes the header's
 * tessellation fields.
 */
#include "Runtime/GfxDevice/Metal/MetalGpuProgram.h"

#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalClassTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // Copies the word with memcpy because the blob need not be aligned to 4 bytes. There is no
    // bounds check here; callers compare the size first.
    uint32_t ReadWord(const uint8_t* data, size_t index)
    {
        uint32_t word;
        std::memcpy(&word, data + index * 4, 4);
        return word;
    }
}

GpuProgramMetal::GpuProgramMetal() { m_KindWord = 2; }

GpuProgramMetal::~GpuProgramMetal()
{
    m_Functions.clear();
    m_PatchKernel.reset();
    // No pipeline state outlives its vertex program.
    m_Pipelines.Clear();
}

bool GpuProgramMetal::CreateFromBlob(int programType, const uint8_t* data, size_t size)
{
    // The header: magic, entry-name offset, version, source offset, four tessellation words and, from
    // version 2 on, the tessellation buffer base. Without the magic, word 0 is the source offset and
    // the entry name starts at byte 4.
    if (data == nullptr || size < 4)
        return false;
    const uint32_t first = ReadWord(data, 0);
    uint32_t nameOffset = 4;
    if (first == 0xF00DCAFEu)
    {
        // Words 0 to 7 are read below, which takes 8 * 4 = 32 bytes. The ninth word, present from
        // version 2 on, raises this to 36.
        if (size < 32)
            return false;
        magic = first;
        entryNameOffset = nameOffset = ReadWord(data, 1);
        formatVersion = ReadWord(data, 2);
        sourceOffset = ReadWord(data, 3);
        tessellationPartitionMode = ReadWord(data, 4);
        tessellationWinding = ReadWord(data, 5);
        maxTessellationFactor = ReadWord(data, 6);
        patchesPerThreadgroup = ReadWord(data, 7);
        tessellationBufferBase = 0;
        if (formatVersion >= 2)
        {
            if (size < 36)
                return false;
            tessellationBufferBase = ReadWord(data, 8);
        }
    }
    else
    {
        magic = 0;
        entryNameOffset = 4;
        formatVersion = 0;
        sourceOffset = first;
    }
    // A source or entry name outside the blob, or a name without its terminator, is malformed.
    if (sourceOffset >= size || nameOffset >= size)
        return false;
    // The search stops at the end of the blob, and only a terminator found there makes the
    // std::string constructor below stay within it.
    const void* terminator = std::memchr(data + nameOffset, 0, size - nameOffset);
    if (terminator == nullptr)
        return false;
    const std::string entry(reinterpret_cast<const char*>(data + nameOffset));
    // The source runs from its offset to the end of the blob: 500 bytes with offset 120 give 380
    // bytes of source. A type other than 23 becomes a fragment program.
    return CreateFromSource(programType == 23 ? 1 : 2, reinterpret_cast<const char*>(data + sourceOffset), size - sourceOffset, entry);
}

bool GpuProgramMetal::CreateFromSource(int stage, const char* source, size_t length, const std::string& entryName)
{
    m_Stage = stage == 1 ? 1 : 2;
    // Set before compiling, so CreateMetalGpuProgram can tell a program that failed to compile
    // from a malformed blob, which never gets this far.
    m_StageWord = m_Stage;
    m_Source.assign(source, length);
    m_EntryName = entryName;
    return GetFunction(kMetalNoRemapKey) != nullptr;
}

mtl::LibraryRef BuildMetalLibrary(const char* source, size_t length, bool fastMath, uint64_t remapKey)
{
    const mtl::DeviceRef& device = GetMetalDevice();
    if (device == nullptr)
        return nullptr;
    mtl::CompileOptionsRef options = metal::NewDescriptor<mtl::CompileOptions>(metal::kClassCompileOptions);
    if (options == nullptr)
        options = std::make_shared<mtl::CompileOptions>();
    options->fastMathEnabled = fastMath;
    std::string text;
    if (remapKey == kMetalNoRemapKey)
    {
        text.assign(source, length);
    }
    else
    {
        // Each 4-bit group of the key is one array entry, lowest group first: inputs in the low 32
        // bits, outputs in the high 32. A low half of 0x76543210 gives the inputs
        // {0,1,2,3,4,5,6,7}. Entries have at most two digits, so both defines take at most 91
        // characters of the buffer.
        int in[8], out[8];
        for (int i = 0; i < 8; ++i)
        {
            in[i] = (int)((remapKey >> (4 * i)) & 0xF);
            out[i] = (int)((remapKey >> (32 + 4 * i)) & 0xF);
        }
        char defines[256];
        snprintf(defines, sizeof(defines), "#define XLT_REMAP_I {%d,%d,%d,%d,%d,%d,%d,%d}\n#define XLT_REMAP_O {%d,%d,%d,%d,%d,%d,%d,%d}", in[0], in[1], in[2],
                 in[3], in[4], in[5], in[6], in[7], out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7]);
        // The defines go ahead of the source so that it can use them, and the newline keeps its
        // first line out of the second macro.
        text = std::string(defines) + "\n" + std::string(source, length);
    }
    mtl::ErrorRef error;
    mtl::LibraryRef library = device->NewLibraryWithSource(text, options, &error);
    // Metal may report warnings through the error object and still deliver a library, so an error
    // is logged but does not decide the result.
    if (error != nullptr)
    {
        const std::string& description = error->LocalizedDescription();
        LogPrintf("%s\n%s\n\n", description.empty() ? "<unknown>" : description.c_str(), error->LocalizedFailureReason().c_str());
        PrintLongMessage(text.c_str());
    }
    return library;
}

mtl::FunctionRef GetMetalEntryPoint(const mtl::LibraryRef& library, const std::string& name)
{
    mtl::FunctionRef function = library != nullptr ? library->NewFunctionWithName(name) : nullptr;
    if (function == nullptr)
        LogPrintf("Metal: Failed to get shader entry point '%s'\n", name.c_str());
    return function;
}

mtl::FunctionRef GpuProgramMetal::GetFunction(uint64_t remapKey)
{
    auto found = m_Functions.find(remapKey);
    if (found != m_Functions.end())
        return found->second;
    // Counts attempts, including those that fail.
    ++m_Compiles;
    mtl::LibraryRef library = BuildMetalLibrary(m_Source.data(), m_Source.size(), true, remapKey);
    if (library == nullptr)
        return nullptr;
    mtl::FunctionRef function = GetMetalEntryPoint(library, m_EntryName);
    if (function == nullptr)
        return nullptr;
    // Only successes are stored, so a key that failed is compiled again on the next request.
    m_Functions.emplace(remapKey, function);
    if (m_Stage == 1 && GetGraphicsCaps().metal.hasTessellation && function->PatchType() != 0)
    {
        // A value from the blob wins. Otherwise it is 32 divided by the control point count,
        // rounded down: 3 points give 10 patches, 4 give 8.
        if (patchesPerThreadgroup == 0)
            patchesPerThreadgroup = function->PatchControlPointCount() != 0 ? 32u / (uint32_t)function->PatchControlPointCount() : 0u;
        // Zero becomes 64 and odd factors are rounded up to even, 5 to 6 for example. The adjusted
        // value is even, so compiling a further remap key does not change it again.
        if (maxTessellationFactor == 0)
            maxTessellationFactor = 64;
        else if ((maxTessellationFactor & 1) != 0)
            maxTessellationFactor += 1;
        // The kernel is optional and comes from the same library. Each newly compiled variant that
        // has one replaces the kernel kept before.
        if (mtl::FunctionRef kernel = library->NewFunctionWithName("patchKernel"))
        {
            tessellationStepFunction = 1;
            m_PatchKernel = kernel;
        }
    }
    return function;
}

// Failure does not give a null program: the object is returned anyway, and its stage word and
// m_NotSupported tell what went wrong.
GpuProgram* CreateMetalGpuProgram(int programType, const void* data, size_t size, GpuProgramCreationParams&)
{
    GpuProgramMetal* program = VELTO_NEW(GpuProgramMetal, kMemGfxDevice);
    // A malformed blob leaves the stage word -1 and compiles nothing; a program whose first function
    // lookup found nothing is not supported.
    if (!program->CreateFromBlob(programType, static_cast<const uint8_t*>(data), size) && program->m_StageWord != -1)
        program->m_NotSupported = true;
    return program;
}
