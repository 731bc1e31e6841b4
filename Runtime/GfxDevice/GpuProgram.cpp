/*
 * Turns compiled shader data into a program object for the running renderer, and cuts combined
 * GLSL text into stage blocks. CreateGpuProgram chooses its path by program type: types 2 to 8 and
 * 23 to 24 go to creation callbacks taken from the device services, and the remaining types give
 * null. CheckGpuProgramTypeSupport tests the same type ranges without creating anything, so a
 * change to a range belongs in both. ExtractDefineBlocks is plain text work and touches no device.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

GpuProgram::GpuProgram()
{
    // The class gives this array no initialiser, so without the loop its entries would be
    // indeterminate.
    for (int32_t& binding : m_ChannelBindings)
        binding = -1;
}

GpuProgramCreationParams::GpuProgramCreationParams()
{
    for (int32_t& binding : channelBindings)
        binding = -1;
}

GpuProgramCreationParams::~GpuProgramCreationParams()
{
    if (outputParameters != nullptr)
        VELTO_DELETE(outputParameters, kMemGfxDevice);
}

GpuProgramParameters* AllocateOutputParameters(GpuProgramCreationParams& params)
{
    // The record's destructor deletes this object under the same memory label, so the two must
    // stay paired and the returned pointer dies with the record.
    params.outputParameters = VELTO_NEW(GpuProgramParameters, kMemGfxDevice);
    return params.outputParameters;
}

namespace
{
    bool IsGLESRenderer(int renderer) { return renderer == 8 || renderer == 11 || renderer == 17; }

    bool IsSupportedGLSLType(int programType)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        // At most ten entries are read, however large the reported count is.
        const int count = caps.supportedGLSLProgramTypeCount < 10 ? caps.supportedGLSLProgramTypeCount : 10;
        for (int i = 0; i < count; ++i)
            if (caps.supportedGLSLProgramTypes[i] == programType)
                return true;
        return false;
    }

    bool IsOtherPlatformType(int programType)
    {
        return programType == 1 || (programType >= 9 && programType <= 22) || programType == 25;
    }
}

GpuProgram* CreateGpuProgram(int programType, const void* data, size_t size, GpuProgramCreationParams& params)
{
    GfxDevice* device = GetRealGfxDevicePointer();
    const int renderer = device != nullptr ? (int)device->GetRenderer() : (int)kGfxRendererNull;
    if (programType >= 2 && programType <= 8)
    {
        GpuProgram* (*create)(const void*, size_t, GpuProgramCreationParams&) = GetGfxDeviceServices().createGLSLProgram;
        if (!IsGLESRenderer(renderer) || !IsSupportedGLSLType(programType) || create == nullptr)
            return nullptr;
        return create(data, size, params);
    }
    if (programType == 23 || programType == 24)
    {
        if (renderer != kGfxRendererMetal)
            return nullptr;
        GpuProgram* program = nullptr;
        // Empty data is valid for type 23 and needs no callback; type 24 with no data still goes
        // to the callback.
        if (programType == 23 && size == 0)
            program = VELTO_NEW(GpuProgramDummyMetal, kMemGfxDevice);
        else if (GetGfxDeviceServices().createMetalProgram != nullptr)
            program = GetGfxDeviceServices().createMetalProgram(programType, data, size, params);
        if (program == nullptr)
            return nullptr;
        // Copied after creation, so the program gets whatever the record holds once the callback
        // has returned. The record's default mask of -1 becomes 0xFFFFFFFF.
        program->m_VertexChannelMask = (uint32_t)params.vertexChannelMask;
        std::memcpy(program->m_ChannelBindings, params.channelBindings, sizeof(program->m_ChannelBindings));
        return program;
    }
    if (IsOtherPlatformType(programType))
        return nullptr;
    ErrorString("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old Velto version.");
    return nullptr;
}

int CheckGpuProgramTypeSupport(int programType)
{
    GfxDevice* device = GetGfxDevicePointer();
    const int renderer = device != nullptr ? (int)device->GetRenderer() : (int)kGfxRendererNull;
    // A missing device counts as the null renderer, for which no type is skipped.
    if (renderer == kGfxRendererNull)
        return 0;
    if (programType >= 2 && programType <= 8)
        return IsGLESRenderer(renderer) && IsSupportedGLSLType(programType) ? 0 : 1;
    if (programType == 23 || programType == 24)
        return renderer == kGfxRendererMetal ? 0 : 1;
    if (IsOtherPlatformType(programType))
        return 1;
    // Unrecognised types also give 0, so a caller that goes on to CreateGpuProgram gets the logged
    // error instead of a silent skip.
    return 0;
}

std::string ExtractDefineBlocks(const char* define, const std::string& source, std::string* remainder)
{
    const std::string opening = std::string("#ifdef ") + define;
    std::string result;
    if (remainder != nullptr)
        remainder->clear();
    size_t previous = 0;
    size_t match = source.find(opening);
    while (match != std::string::npos)
    {
        const size_t bodyStart = match + opening.size();
        // The name must end in whitespace, so "#ifdef VERTEX" does not match "#ifdef VERTEX_LIT".
        // The explicit zero test is needed because strchr also finds the terminator of its set.
        if (bodyStart >= source.size() || std::strchr("\t\n\v\f\r ", source[bodyStart]) == nullptr || source[bodyStart] == '\0')
        {
            match = source.find(opening, bodyStart);
            continue;
        }
        int depth = 1;
        size_t position = bodyStart;
        bool terminated = true;
        while (depth > 0)
        {
            const size_t endif = source.find("#endif", position);
            if (endif == std::string::npos)
            {
                terminated = false;
                break;
            }
            // "#if" also matches "#ifdef" and "#ifndef", but not "#endif", so each nested
            // conditional raises the depth once.
            const size_t nested = source.find("#if", position);
            if (nested != std::string::npos && nested < endif)
            {
                ++depth;
                position = nested + 1;
            }
            else
            {
                --depth;
                position = endif + 1;
            }
        }
        if (!terminated)
            break;
        // position is one past the '#' of the closing "#endif". In "#ifdef A\nx\n#endif\ny" that
        // is 12, so the body is characters 8 to 10 and the remainder resumes at 18, after "#endif"
        // and its newline.
        result.append(source, bodyStart, position - 1 - bodyStart);
        if (remainder != nullptr)
        {
            const size_t from = previous == 0 ? 0 : previous - 1 + 7;
            if (match > from)
                remainder->append(source, from, match - from);
        }
        previous = position;
        match = source.find(opening, previous);
    }
    if (remainder != nullptr)
    {
        // A matched body holds at least its leading whitespace, so an empty result means no block
        // was taken out. An unterminated block stays in the remainder.
        if (result.empty())
            *remainder = source;
        if (previous != 0 && previous + 6 < source.size())
            remainder->append(source, previous + 6, std::string::npos);
    }
    return result;
}
