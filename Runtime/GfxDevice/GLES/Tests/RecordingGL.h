#pragma once
// A GL that records: entry points that log each call ("glEnable 3042") and answer scripted driver
// strings, limits, extension lists and errors, installed as the OpenGL ES device's look-up of GL
// names. Also captures the log lines the device prints and posts.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GLES/GLESServices.h"

struct RecordingGLScript
{
    std::string vendor = "Recording Vendor";
    std::string renderer = "Recording Renderer";
    std::string version = "OpenGL ES 3.0 Recording 1.0";
    std::vector<std::string> extensions;
    std::map<uint32_t, int> integers;
    std::vector<uint32_t> errors;
    // Names the driver exports beyond the recorded core ones (extension names); they record as
    // "<name>" calls where they have a recorder, else resolve to the recorder of the core name.
    std::set<std::string> exported;
    // Core names the driver lacks.
    std::set<std::string> missing;
    // What shader compiles and program links answer, with their info logs ("" reports length 0).
    int compileStatus = 1;
    std::string shaderLog;
    int linkStatus = 1;
    std::string programLog;
    intptr_t currentContext = 0x1000;
};

class RecordingGL
{
public:
    // Installs the look-up and a shell whose current context is the script's.
    RecordingGL();
    ~RecordingGL();
    RecordingGL(const RecordingGL&) = delete;
    RecordingGL& operator=(const RecordingGL&) = delete;

    RecordingGLScript script;
    std::vector<std::string> calls;
    std::string printed;
    std::string posted;
    uint8_t pixel[4] = {0, 0, 0, 0};
    bool colorMask[4] = {true, true, true, true};
    float clearColor[4] = {0, 0, 0, 0};
    // The memory glMapBufferRange hands out (filled with 0xCD).
    std::vector<uint8_t> mapped;
    // Fences made so far; those numbered up to signaledFences have signalled.
    long long fenceCount = 0;
    long long signaledFences = 0;
    // Whether a flushing wait on a fence lets the GPU finish up to it (else the wait times out).
    bool finishesWaitedFences = false;
    // Object labels by GL object type and name.
    std::map<std::pair<uint32_t, uint32_t>, std::string> labels;
    // What GL_TEXTURE_IMMUTABLE_FORMAT reads.
    int immutableTexture = 0;

    // ES 3.0 limits of a typical driver (16 attributes, 32 units ...).
    void ScriptES3Limits();
    int Count(const std::string& call) const;
    void ClearLog() { calls.clear(); }
    // The address the recording driver gives for a name (null when it has none).
    static void* Resolve(const char* name);

    static RecordingGL* s_Current;

private:
    GLESServices m_Previous;
};

// "name a b c" with the arguments in decimal, as the recorders log them.
std::string GLCall(const char* name, std::initializer_list<long long> arguments = {});
