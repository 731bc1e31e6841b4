#pragma once
// The device-independent base of every GPU program, the creation record, the factory that turns a
// compiled program of the shader data into a program of the running device, and the splitter that
// separates the stages of a combined GLSL source.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParameters.h"

enum
{
    kGpuProgramVertexChannelCount = 12,
};

class GpuProgram
{
public:
    GpuProgram();
    virtual ~GpuProgram() = default;
    virtual bool IsSupported() const { return !m_NotSupported; }

    int32_t m_StageWord = -1;   // set by the concrete program (Metal 1 vertex, 2 fragment; GLSL 6)
    bool m_NotSupported = false;
    int32_t m_KindWord = 1;     // 2 for Metal programs
    uint32_t m_VertexChannelMask = 0xFFFFFFFFu;
    int32_t m_ChannelBindings[kGpuProgramVertexChannelCount];
};

// An empty Metal vertex program: supported, without a function.
class GpuProgramDummyMetal final : public GpuProgram
{
};

struct GpuProgramCreationParams
{
    GpuProgramCreationParams();
    ~GpuProgramCreationParams();
    GpuProgramCreationParams(const GpuProgramCreationParams&) = delete;
    GpuProgramCreationParams& operator=(const GpuProgramCreationParams&) = delete;

    GpuProgramParameters* outputParameters = nullptr;  // owned; see AllocateOutputParameters
    std::vector<int32_t>* referencedNames = nullptr;    // caller-owned, sorted
    const char* name = nullptr;
    int32_t vertexChannelMask = -1;
    int32_t channelBindings[kGpuProgramVertexChannelCount];
    GpuProgramParameters inputParameters;
    uint8_t keywords[32] = {};
    int32_t extensionFlag = 0;
};

// What the device's CreateGpuProgram receives as its source: the program data and the record.
struct GpuProgramSource
{
    const void* data = nullptr;
    size_t size = 0;
    GpuProgramCreationParams* params = nullptr;
};

// A new empty description stored as the record's output parameters.
GpuProgramParameters* AllocateOutputParameters(GpuProgramCreationParams& params);

// Null for types the running (real) device cannot make: other platforms' types and unsupported GLSL
// types silently, unrecognised types (0, 26 and above) with an error.
GpuProgram* CreateGpuProgram(int programType, const void* data, size_t size, GpuProgramCreationParams& params);
// 0 when a program of the type may be created on the current device, 1 when it is skipped.
int CheckGpuProgramTypeSupport(int programType);

// The bodies of every "#ifdef <define>" block of the source (nested "#if" levels included); the
// remainder (when given) receives the source without those blocks.
std::string ExtractDefineBlocks(const char* define, const std::string& source, std::string* remainder);
