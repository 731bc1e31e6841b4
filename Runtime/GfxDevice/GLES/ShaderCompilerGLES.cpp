// The GL object's shader and program operations: compiling stage sources, linking programs and
// reporting failures with the driver's info log.
#include <vector>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"

// Looks the function pointer up in the object's own m_Entries, so it works only inside ApiGLES
// methods. An entry can be null, which is why the methods below test the pointer before calling
// it.
#define GLES_SHADER_ENTRY(type, name) reinterpret_cast<type>(m_Entries[kGL_##name])

// Returns 0 when an entry point is missing. A nonzero name doesn't mean the source compiled: the
// status is read only in CheckShader, which the caller runs next.
uint32_t ApiGLES::CompileShader(int stage, const char* source)
{
    auto createShader = GLES_SHADER_ENTRY(PFNGLCREATESHADERPROC, glCreateShader);
    auto shaderSource = GLES_SHADER_ENTRY(PFNGLSHADERSOURCEPROC, glShaderSource);
    auto compileShader = GLES_SHADER_ENTRY(PFNGLCOMPILESHADERPROC, glCompileShader);
    if (createShader == nullptr || shaderSource == nullptr || compileShader == nullptr)
        return 0;
    const GLuint shader = createShader(TranslateGLES::ShaderStage(stage));
    // The null length array tells GL that the source is null-terminated.
    shaderSource(shader, 1, &source, nullptr);
    compileShader(shader);
    return shader;
}

// Takes the name by reference because a failure deletes the shader and leaves kGLESInvalidName in
// the caller's variable. Without glGetShaderiv the status stays 0, so the shader counts as failed.
bool ApiGLES::CheckShader(uint32_t& shader)
{
    auto getShaderiv = GLES_SHADER_ENTRY(PFNGLGETSHADERIVPROC, glGetShaderiv);
    GLint status = 0;
    if (getShaderiv != nullptr)
        getShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;
    GLint length = 0;
    if (getShaderiv != nullptr)
        getShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    auto getLog = GLES_SHADER_ENTRY(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog);
    if (length > 0 && getLog != nullptr)
    {
        // The extra zeroed byte keeps the text terminated for the %s below, whatever the driver
        // writes within length.
        std::vector<char> log((size_t)length + 1, '\0');
        getLog(shader, length, nullptr, log.data());
        LogPrintf("%s\n", log.data());
    }
    else
        ErrorString("GLSL compilation failed, no infolog provided");
    DeleteShader(shader);
    return false;
}

// Accepts 0 and kGLESInvalidName as nothing to delete. Since it stores kGLESInvalidName
// afterwards, a second call on the same variable does nothing.
void ApiGLES::DeleteShader(uint32_t& shader)
{
    if (shader == 0 || shader == kGLESInvalidName)
        return;
    if (auto deleteShader = GLES_SHADER_ENTRY(PFNGLDELETESHADERPROC, glDeleteShader))
        deleteShader(shader);
    shader = kGLESInvalidName;
}

uint32_t ApiGLES::CreateProgram()
{
    auto createProgram = GLES_SHADER_ENTRY(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    return createProgram != nullptr ? createProgram() : 0;
}

// Attaches the stages but doesn't link, so the caller can still set what GL reads at link time,
// such as transform feedback varyings. Unused stages are passed as 0, and a shader that failed
// CheckShader is skipped by its invalid name.
uint32_t ApiGLES::CreateProgramWithShaders(uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry, uint32_t fragment)
{
    const uint32_t program = CreateProgram();
    auto attachShader = GLES_SHADER_ENTRY(PFNGLATTACHSHADERPROC, glAttachShader);
    if (attachShader == nullptr)
        return program;
    for (uint32_t shader : {vertex, hull, domain, geometry, fragment})
        if (shader != 0 && shader != kGLESInvalidName)
            attachShader(program, shader);
    return program;
}

// Links at once, with no step left between attaching and linking. The result is still unchecked
// until CheckProgram.
uint32_t ApiGLES::CreateComputeProgram(uint32_t computeShader)
{
    const uint32_t program = CreateProgram();
    if (auto attachShader = GLES_SHADER_ENTRY(PFNGLATTACHSHADERPROC, glAttachShader))
        attachShader(program, computeShader);
    LinkProgram(program);
    return program;
}

void ApiGLES::LinkProgram(uint32_t program)
{
    if (auto linkProgram = GLES_SHADER_ENTRY(PFNGLLINKPROGRAMPROC, glLinkProgram))
        linkProgram(program);
}

// Works like CheckShader for the link status: on failure the program is deleted and the caller's
// name becomes kGLESInvalidName.
bool ApiGLES::CheckProgram(uint32_t& program)
{
    auto getProgramiv = GLES_SHADER_ENTRY(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GLint status = 0;
    if (getProgramiv != nullptr)
        getProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;
    GLint length = 0;
    if (getProgramiv != nullptr)
        getProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    auto getLog = GLES_SHADER_ENTRY(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog);
    if (length > 0 && getLog != nullptr)
    {
        std::vector<char> log((size_t)length + 1, '\0');
        getLog(program, length, nullptr, log.data());
        ErrorStringFormat("-------- GLSL link error: %s\n\n", log.data());
    }
    else
        ErrorString("-------- GLSL link failed, no info log provided.");
    DeleteProgram(program);
    return false;
}

void ApiGLES::DetachShaders(uint32_t program, uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry, uint32_t fragment)
{
    auto detachShader = GLES_SHADER_ENTRY(PFNGLDETACHSHADERPROC, glDetachShader);
    if (detachShader == nullptr)
        return;
    for (uint32_t shader : {vertex, hull, domain, geometry, fragment})
        if (shader != 0 && shader != kGLESInvalidName)
            detachShader(program, shader);
}

void ApiGLES::DeleteProgram(uint32_t& program)
{
    if (program == 0 || program == kGLESInvalidName)
        return;
    // GL keeps a deleted program alive while it is current. Unbinding it first lets the deletion
    // take effect and keeps m_Program from naming a program that is gone.
    if (m_Program == program)
    {
        m_Program = 0;
        m_ProgramUsesTessellation = false;
        if (auto useProgram = GLES_SHADER_ENTRY(PFNGLUSEPROGRAMPROC, glUseProgram))
            useProgram(0);
    }
    if (auto deleteProgram = GLES_SHADER_ENTRY(PFNGLDELETEPROGRAMPROC, glDeleteProgram))
        deleteProgram(program);
    program = kGLESInvalidName;
}
