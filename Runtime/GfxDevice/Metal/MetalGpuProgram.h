#pragma once
// A Metal vertex or fragment program: the shading-language source of its blob, compiled on demand
// into one library per framebuffer-fetch remapping, and the entry-point function of each. Vertex
// programs that are post-tessellation vertex functions also carry the kernel that computes their
// tessellation factors.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Metal/MetalPipelines.h"

constexpr uint64_t kMetalNoRemapKey = 0x0123456701234567ull;

class GpuProgramMetal final : public GpuProgram
{
public:
    GpuProgramMetal();
    ~GpuProgramMetal() override;

    // Reads the blob's header and source (type 23 vertex, 24 fragment); false when the blob is
    // malformed (then the program has no source and stage word -1) or no function was found.
    bool CreateFromBlob(int programType, const uint8_t* data, size_t size);
    // stage 1 vertex, anything else fragment; false when no function was found.
    bool CreateFromSource(int stage, const char* source, size_t length, const std::string& entryName);
    // The entry-point function compiled with the remap key (cached; failures are not).
    mtl::FunctionRef GetFunction(uint64_t remapKey);
    const mtl::FunctionRef& GetPatchKernel() const { return m_PatchKernel; }

    // The fields of the blob header.
    uint32_t magic = 0xF00DCAFEu;
    uint32_t entryNameOffset = 36;
    uint32_t formatVersion = 2;
    uint32_t sourceOffset = 0;
    uint32_t tessellationPartitionMode = 0;
    uint32_t tessellationWinding = 0;
    uint32_t maxTessellationFactor = 0;
    uint32_t patchesPerThreadgroup = 0;
    uint32_t tessellationBufferBase = 0;
    uint64_t tessellationStepFunction = 0;
    uint32_t tessellationStageInput[2] = {0, 0};

    const std::string& GetSource() const { return m_Source; }
    const std::string& GetEntryName() const { return m_EntryName; }
    int GetStage() const { return m_Stage; }
    size_t GetCachedFunctionCount() const { return m_Functions.size(); }
    // Libraries compiled so far (tests).
    int GetCompileCount() const { return m_Compiles; }
    std::string label;
    metal::PipelineCache& GetPipelineCache() { return m_Pipelines; }

private:
    metal::PipelineCache m_Pipelines{kMemGfxDevice};
    std::string m_Source;
    std::string m_EntryName;
    std::unordered_map<uint64_t, mtl::FunctionRef> m_Functions;
    mtl::FunctionRef m_PatchKernel;
    int m_Stage = 0;
    int m_Compiles = 0;
};

// The library of the source with the remap key's defines (none for the no-remap key); compile errors
// are logged with the source. Null on failure.
mtl::LibraryRef BuildMetalLibrary(const char* source, size_t length, bool fastMath, uint64_t remapKey);
// The function of the name, logging "Metal: Failed to get shader entry point '<name>'" when absent.
mtl::FunctionRef GetMetalEntryPoint(const mtl::LibraryRef& library, const std::string& name);
// The program factory's Metal part (program types 23 and 24).
GpuProgram* CreateMetalGpuProgram(int programType, const void* data, size_t size, GpuProgramCreationParams& params);
