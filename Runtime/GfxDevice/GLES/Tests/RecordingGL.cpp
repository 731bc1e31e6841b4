/*
 * Stands in for the OpenGL ES driver in tests: calls made through the entry points it hands out
 * become lines of text, and queries are answered from a script that the test fills in. The
 * constructor installs Resolve and the scripted context as the GLES services and hooks the log;
 * the destructor takes them away again. Code under test looks up functions by name through
 * Resolve, which searches the table of recorders. The recorders are plain functions without a user
 * pointer, so they all reach the live object through s_Current. A little state is simulated as
 * well: a single clear colour, mapped memory, fences and object labels.
 */
#include "Runtime/GfxDevice/GLES/Tests/RecordingGL.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"

// Set by the constructor and put back to null by the destructor, not to an earlier object, so
// recorders are used one after another and not nested.
RecordingGL* RecordingGL::s_Current = nullptr;

// Joins the name and the arguments with single spaces: GLCall("glUseProgram", {9}) gives
// "glUseProgram 9". Recorders and tests build their text here, so a plain string comparison is
// enough. Arguments are long long so that 0xFFFFFFFF stays 4294967295 and a negative GLint keeps
// its sign.
std::string GLCall(const char* name, std::initializer_list<long long> arguments)
{
    std::string text = name;
    for (long long argument : arguments)
        text += " " + std::to_string(argument);
    return text;
}

namespace
{
    // A call that comes in when no recorder is alive is dropped, since there is no log to add it
    // to.
    void Record(const char* name, std::initializer_list<long long> arguments)
    {
        if (RecordingGL::s_Current != nullptr)
            RecordingGL::s_Current->calls.push_back(GLCall(name, arguments));
    }

    // Needs a live recorder, as it dereferences s_Current without a test; RecordingCurrentContext
    // checks before it calls this.
    RecordingGLScript& Script() { return RecordingGL::s_Current->script; }

    // Collects the printed log text exactly as formatted, with no newline added, so an expected
    // string has to bring its own. A message longer than 4095 characters is cut by vsnprintf,
    // which still terminates it.
    bool RecordingPrintHook(int, const char* format, va_list args)
    {
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), format, args);
        if (RecordingGL::s_Current != nullptr)
            RecordingGL::s_Current->printed += buffer;
        return false;
    }

    // Log entries go to a text of their own, apart from the printed one. Each message is closed
    // with a newline so that two neighbours cannot join into a false match.
    void RecordingLogEntry(const void*, const LogEntry& entry, LogType, bool)
    {
        if (RecordingGL::s_Current != nullptr)
        {
            RecordingGL::s_Current->posted += entry.message;
            RecordingGL::s_Current->posted += "\n";
        }
    }

    // Reports 0, no context, when there is no recorder. A test switches contexts by writing
    // script.currentContext.
    intptr_t RecordingCurrentContext() { return RecordingGL::s_Current != nullptr ? Script().currentContext : 0; }

    // Clamps before scaling, because a value above 1 would wrap in the byte: 1.5 would become 383
    // and be stored as 127. Rounds half away from zero, so 0.5 becomes 127.5 and then 128.
    uint8_t ToByte(float value)
    {
        value = value < 0 ? 0 : (value > 1 ? 1 : value);
        return (uint8_t)std::lround(value * 255.0f);
    }

    // One row of the lookup table: the name that Resolve compares and the function as an untyped
    // pointer, which is the form in which a driver hands out its entry points.
    struct RecorderEntry
    {
        const char* name;
        void* function;
    };

// The static_cast makes the compiler check the lambda against the GL function type before the
// reinterpret_cast erases that type; a wrong parameter list fails to build. The lambda is taken as
// variadic arguments because commas in its body that stand outside inner parentheses would
// otherwise split it into several macro arguments.
#define RECORDER(name, pfn, ...) {#name, reinterpret_cast<void*>(static_cast<pfn>(__VA_ARGS__))}
    // Searched from the top by name, so the order of the rows carries no meaning as long as names
    // are unique. A function with no row here is one the code under test cannot find.
    const RecorderEntry kRecorders[] = {
        RECORDER(glGetString, PFNGLGETSTRINGPROC, [](GLenum which) -> const GLubyte* {
            // Static because GL returns a bare pointer: the joined text has to live on after the
            // call. The next GL_EXTENSIONS query rewrites it, so a caller that keeps the pointer
            // sees the new text.
            static std::string s_Joined;
            switch (which)
            {
                case GL_VENDOR: return (const GLubyte*)Script().vendor.c_str();
                case GL_RENDERER: return (const GLubyte*)Script().renderer.c_str();
                case GL_VERSION: return (const GLubyte*)Script().version.c_str();
                case GL_EXTENSIONS:
                    s_Joined.clear();
                    // The separator is put in front of every entry but the first: "a" and "b" give
                    // "a b", with no blank at either end.
                    for (const std::string& e : Script().extensions)
                        s_Joined += (s_Joined.empty() ? "" : " ") + e;
                    return (const GLubyte*)s_Joined.c_str();
                default: return nullptr;
            }
        }),
        RECORDER(glGetStringi, PFNGLGETSTRINGIPROC, [](GLenum, GLuint index) -> const GLubyte* {
            // An index past the end gives null, as there is no string to point at.
            return index < Script().extensions.size() ? (const GLubyte*)Script().extensions[index].c_str() : nullptr;
        }),
        RECORDER(glGetIntegerv, PFNGLGETINTEGERVPROC, [](GLenum name, GLint* value) {
            // The count comes from the same list that glGetStringi reads, so a loop over the
            // extensions always fits; an entry for it in script.integers would be ignored.
            if (name == GL_NUM_EXTENSIONS)
            {
                *value = (GLint)Script().extensions.size();
                return;
            }
            // A name that is not in the script leaves *value as the caller set it, so what the
            // caller then sees is its own initial value.
            auto found = Script().integers.find(name);
            if (found != Script().integers.end())
                *value = found->second;
        }),
        RECORDER(glGetError, PFNGLGETERRORPROC, []() -> GLenum {
            // Scripted errors are handed out in order, one per call and each once, and then
            // GL_NO_ERROR follows. A loop that drains the errors therefore comes to an end.
            std::vector<uint32_t>& errors = Script().errors;
            if (errors.empty())
                return GL_NO_ERROR;
            GLenum error = errors.front();
            errors.erase(errors.begin());
            return error;
        }),
        RECORDER(glEnable, PFNGLENABLEPROC, [](GLenum cap) { Record("glEnable", {cap}); }),
        RECORDER(glDisable, PFNGLDISABLEPROC, [](GLenum cap) { Record("glDisable", {cap}); }),
        RECORDER(glActiveTexture, PFNGLACTIVETEXTUREPROC, [](GLenum unit) { Record("glActiveTexture", {unit}); }),
        RECORDER(glBindTexture, PFNGLBINDTEXTUREPROC, [](GLenum target, GLuint name) { Record("glBindTexture", {target, name}); }),
        RECORDER(glUseProgram, PFNGLUSEPROGRAMPROC, [](GLuint program) { Record("glUseProgram", {program}); }),
        // Shaders are numbered from 50, programs from 60: "glCreateShader stage name".
        RECORDER(glCreateShader, PFNGLCREATESHADERPROC, [](GLenum stage) -> GLuint {
            // The counter is static and goes on through the whole process, so 50 is only the first
            // shader of the first test that makes one. Tests should take the name from the return
            // value or the log.
            static GLuint s_Next = 50;
            // Logged before the increment, so the log shows the very name that is returned.
            Record("glCreateShader", {stage, s_Next});
            return s_Next++;
        }),
        RECORDER(glShaderSource, PFNGLSHADERSOURCEPROC, [](GLuint shader, GLsizei, const GLchar* const*, const GLint*) { Record("glShaderSource", {shader}); }),
        RECORDER(glCompileShader, PFNGLCOMPILESHADERPROC, [](GLuint shader) { Record("glCompileShader", {shader}); }),
        RECORDER(glGetShaderiv, PFNGLGETSHADERIVPROC, [](GLuint, GLenum name, GLint* value) {
            // The log length counts the terminating zero, as in GL: a log of 3 characters reports
            // 4, and an empty one reports 0. Queries for other names leave *value alone.
            if (name == GL_COMPILE_STATUS)
                *value = Script().compileStatus;
            else if (name == GL_INFO_LOG_LENGTH)
                *value = Script().shaderLog.empty() ? 0 : (GLint)Script().shaderLog.size() + 1;
        }),
        RECORDER(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC, [](GLuint, GLsizei size, GLsizei*, GLchar* log) {
            // snprintf cuts the text to size - 1 characters and terminates it. The length output
            // is not written, so a caller must not depend on it.
            std::snprintf(log, (size_t)size, "%s", Script().shaderLog.c_str());
        }),
        RECORDER(glDeleteShader, PFNGLDELETESHADERPROC, [](GLuint shader) { Record("glDeleteShader", {shader}); }),
        RECORDER(glCreateProgram, PFNGLCREATEPROGRAMPROC, []() -> GLuint {
            // Counts separately from the shaders and, like them, does not start again with a new
            // recorder.
            static GLuint s_Next = 60;
            Record("glCreateProgram", {s_Next});
            return s_Next++;
        }),
        RECORDER(glAttachShader, PFNGLATTACHSHADERPROC, [](GLuint program, GLuint shader) { Record("glAttachShader", {program, shader}); }),
        RECORDER(glDetachShader, PFNGLDETACHSHADERPROC, [](GLuint program, GLuint shader) { Record("glDetachShader", {program, shader}); }),
        RECORDER(glLinkProgram, PFNGLLINKPROGRAMPROC, [](GLuint program) { Record("glLinkProgram", {program}); }),
        RECORDER(glGetProgramiv, PFNGLGETPROGRAMIVPROC, [](GLuint, GLenum name, GLint* value) {
            // Unlike the shader query, every other name is answered with 0, so a program appears
            // to have no active uniforms or attributes and loops over them do not run.
            if (name == GL_LINK_STATUS)
                *value = Script().linkStatus;
            else if (name == GL_INFO_LOG_LENGTH)
                *value = Script().programLog.empty() ? 0 : (GLint)Script().programLog.size() + 1;
            else
                *value = 0;
        }),
        RECORDER(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC, [](GLuint, GLsizei size, GLsizei*, GLchar* log) {
            std::snprintf(log, (size_t)size, "%s", Script().programLog.c_str());
        }),
        RECORDER(glDeleteProgram, PFNGLDELETEPROGRAMPROC, [](GLuint program) { Record("glDeleteProgram", {program}); }),
        RECORDER(glBindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC, [](GLuint program, GLuint index, const GLchar*) { Record("glBindAttribLocation", {program, index}); }),
        RECORDER(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC, [](GLenum target, GLuint name) { Record("glBindFramebuffer", {target, name}); }),
        RECORDER(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC, [](GLsizei, GLuint* names) {
            // Writes a single name whatever count was asked for, so it fits code that generates
            // framebuffers one at a time. The other generators here work in the same way.
            static GLuint s_Next = 10;
            *names = s_Next++;
            Record("glGenFramebuffers", {*names});
        }),
        RECORDER(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC, [](GLsizei, const GLuint* names) { Record("glDeleteFramebuffers", {*names}); }),
        RECORDER(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC, [](GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield mask, GLenum filter) {
            // Logged in GL's order: the four corners of the source rectangle, the four of the
            // destination, then mask and filter. A test can thus tell a 1:1 resolve from a scaled
            // copy.
            Record("glBlitFramebuffer", {a, b, c, d, e, f, g, h, mask, filter});
        }),
        RECORDER(glReadBuffer, PFNGLREADBUFFERPROC, [](GLenum buffer) { Record("glReadBuffer", {buffer}); }),
        RECORDER(glDrawBuffers, PFNGLDRAWBUFFERSPROC, [](GLsizei count, const GLenum*) { Record("glDrawBuffers", {count}); }),
        RECORDER(glClear, PFNGLCLEARPROC, [](GLbitfield mask) {
            // One RGBA pixel stands for the whole colour buffer, whichever framebuffer is bound
            // and whatever the scissor is. A channel changes only where the colour mask lets it:
            // with green masked off, clearing to (1, 1, 0, 1) sets red, blue and alpha and keeps
            // the old green byte. Depth and stencil clears are just logged.
            Record("glClear", {mask});
            RecordingGL* gl = RecordingGL::s_Current;
            if ((mask & GL_COLOR_BUFFER_BIT) != 0)
                for (int i = 0; i < 4; ++i)
                    if (gl->colorMask[i])
                        gl->pixel[i] = ToByte(gl->clearColor[i]);
        }),
        RECORDER(glClearColor, PFNGLCLEARCOLORPROC, [](GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
            // Logged without its values, since the log holds integers. The colour is kept instead
            // and shows up in the pixel at the next glClear.
            Record("glClearColor", {});
            float* color = RecordingGL::s_Current->clearColor;
            color[0] = r, color[1] = g, color[2] = b, color[3] = a;
        }),
        RECORDER(glClearDepthf, PFNGLCLEARDEPTHFPROC, [](GLfloat) { Record("glClearDepthf", {}); }),
        RECORDER(glClearStencil, PFNGLCLEARSTENCILPROC, [](GLint s) { Record("glClearStencil", {s}); }),
        RECORDER(glColorMask, PFNGLCOLORMASKPROC, [](GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
            // The mask is kept as well as logged, because the simulated glClear needs it.
            Record("glColorMask", {r, g, b, a});
            bool* mask = RecordingGL::s_Current->colorMask;
            mask[0] = r, mask[1] = g, mask[2] = b, mask[3] = a;
        }),
        RECORDER(glReadPixels, PFNGLREADPIXELSPROC, [](GLint, GLint, GLsizei w, GLsizei h, GLenum, GLenum, void* out) {
            // Fills the output with copies of the one simulated pixel, 4 bytes each and without
            // row padding, whatever format and type were asked for. A 2x2 read writes 16 bytes, so
            // the caller's memory must hold w * h * 4.
            Record("glReadPixels", {w, h});
            for (int i = 0; i < w * h; ++i)
                std::memcpy((uint8_t*)out + i * 4, RecordingGL::s_Current->pixel, 4);
        }),
        RECORDER(glBindBuffer, PFNGLBINDBUFFERPROC, [](GLenum target, GLuint name) { Record("glBindBuffer", {target, name}); }),
        RECORDER(glBindBufferBase, PFNGLBINDBUFFERBASEPROC, [](GLenum target, GLuint slot, GLuint name) { Record("glBindBufferBase", {target, slot, name}); }),
        RECORDER(glGenBuffers, PFNGLGENBUFFERSPROC, [](GLsizei, GLuint* names) {
            // Buffer names start at 200, away from the starting points of the other kinds, which
            // helps to tell them apart when reading a log.
            static GLuint s_Next = 200;
            *names = s_Next++;
            Record("glGenBuffers", {*names});
        }),
        // "glBufferData target size hasData usage"
        RECORDER(glBufferData, PFNGLBUFFERDATAPROC, [](GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
            // The content itself is not logged, only whether there was any: 0 means storage was
            // requested without data.
            Record("glBufferData", {target, size, data != nullptr ? 1 : 0, usage});
        }),
        RECORDER(glBufferSubData, PFNGLBUFFERSUBDATAPROC, [](GLenum target, GLintptr offset, GLsizeiptr size, const void*) {
            Record("glBufferSubData", {target, offset, size});
        }),
        RECORDER(glDeleteBuffers, PFNGLDELETEBUFFERSPROC, [](GLsizei, const GLuint* names) { Record("glDeleteBuffers", {*names}); }),
        RECORDER(glMapBufferRange, PFNGLMAPBUFFERRANGEPROC, [](GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) -> void* {
            // All maps share one block of memory, and the next map may move it, so a returned
            // pointer is good until then. The block is filled with 0xCD first, so bytes the code
            // under test did not write can be recognised in gl.mapped afterwards.
            Record("glMapBufferRange", {target, offset, length, access});
            std::vector<uint8_t>& mapped = RecordingGL::s_Current->mapped;
            mapped.assign((size_t)length, 0xCD);
            return mapped.data();
        }),
        RECORDER(glUnmapBuffer, PFNGLUNMAPBUFFERPROC, [](GLenum target) -> GLboolean {
            // Reports success every time, which in GL means the mapped content was not lost. The
            // mapped bytes stay readable for the test after the unmap.
            Record("glUnmapBuffer", {target});
            return GL_TRUE;
        }),
        RECORDER(glFlushMappedBufferRange, PFNGLFLUSHMAPPEDBUFFERRANGEPROC, [](GLenum target, GLintptr offset, GLsizeiptr length) {
            Record("glFlushMappedBufferRange", {target, offset, length});
        }),
        RECORDER(glCopyBufferSubData, PFNGLCOPYBUFFERSUBDATAPROC, [](GLenum read, GLenum write, GLintptr from, GLintptr to, GLsizeiptr size) {
            Record("glCopyBufferSubData", {read, write, from, to, size});
        }),
        // Fences are numbered from 1; "glFenceSync n".
        RECORDER(glFenceSync, PFNGLFENCESYNCPROC, [](GLenum, GLbitfield) -> GLsync {
            // The fence number itself is the sync handle, cast to a pointer. Counting from 1 keeps
            // null free, and since the count belongs to the recorder, every test starts with fence
            // 1.
            const long long fence = ++RecordingGL::s_Current->fenceCount;
            Record("glFenceSync", {fence});
            return reinterpret_cast<GLsync>((intptr_t)fence);
        }),
        // A poll (no flags, no timeout) only reads the fence; a wait that flushes is recorded as
        // "glClientWaitSync n" and, when finishesWaitedFences is set, the GPU finishes up to it.
        RECORDER(glClientWaitSync, PFNGLCLIENTWAITSYNCPROC, [](GLsync sync, GLbitfield flags, GLuint64 timeout) -> GLenum {
            // Fences finish in order, so one number, signaledFences, describes them all. If it is
            // 2, fences 1 and 2 are done and a poll of 3 times out. A wait on 3 with
            // finishesWaitedFences set raises it to 3, and from then on 3 counts as already
            // signaled.
            RecordingGL& gl = *RecordingGL::s_Current;
            const long long fence = (long long)reinterpret_cast<intptr_t>(sync);
            // Tested before anything is logged, so a "glClientWaitSync" line in the log means that
            // the code really had to wait.
            if (fence <= gl.signaledFences)
                return GL_ALREADY_SIGNALED;
            if (flags == 0 && timeout == 0)
                return GL_TIMEOUT_EXPIRED;
            Record("glClientWaitSync", {fence});
            // The wait has been logged by now but the fence stays open, which lets a test play a
            // GPU that does not finish in time.
            if (!gl.finishesWaitedFences)
                return GL_TIMEOUT_EXPIRED;
            gl.signaledFences = fence;
            return GL_CONDITION_SATISFIED;
        }),
        RECORDER(glDeleteSync, PFNGLDELETESYNCPROC, [](GLsync sync) { Record("glDeleteSync", {reinterpret_cast<intptr_t>(sync)}); }),
        RECORDER(glBindSampler, PFNGLBINDSAMPLERPROC, [](GLuint unit, GLuint sampler) { Record("glBindSampler", {unit, sampler}); }),
        RECORDER(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC, [](GLuint name) { Record("glBindVertexArray", {name}); }),
        RECORDER(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC, [](GLsizei, GLuint* names) {
            // Each context record is given its own vertex array, and the running counter is what
            // makes their names differ.
            static GLuint s_Next = 100;
            *names = s_Next++;
            Record("glGenVertexArrays", {*names});
        }),
        RECORDER(glIsVertexArray, PFNGLISVERTEXARRAYPROC, [](GLuint name) -> GLboolean { return name != 0 && name != 0xFFFFFFFFu ? GL_TRUE : GL_FALSE; }),
        RECORDER(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC, [](GLsizei, const GLuint* names) { Record("glDeleteVertexArrays", {*names}); }),
        RECORDER(glCullFace, PFNGLCULLFACEPROC, [](GLenum face) { Record("glCullFace", {face}); }),
        RECORDER(glFrontFace, PFNGLFRONTFACEPROC, [](GLenum face) { Record("glFrontFace", {face}); }),
        RECORDER(glDepthMask, PFNGLDEPTHMASKPROC, [](GLboolean on) { Record("glDepthMask", {on}); }),
        RECORDER(glDepthFunc, PFNGLDEPTHFUNCPROC, [](GLenum f) { Record("glDepthFunc", {f}); }),
        RECORDER(glBlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC, [](GLenum a, GLenum b, GLenum c, GLenum d) { Record("glBlendFuncSeparate", {a, b, c, d}); }),
        RECORDER(glBlendEquationSeparate, PFNGLBLENDEQUATIONSEPARATEPROC, [](GLenum c, GLenum a) { Record("glBlendEquationSeparate", {c, a}); }),
        RECORDER(glColorMaski, PFNGLCOLORMASKIPROC, [](GLuint i, GLboolean r, GLboolean g, GLboolean b, GLboolean a) { Record("glColorMaski", {i, r, g, b, a}); }),
        RECORDER(glBlendFuncSeparatei, PFNGLBLENDFUNCSEPARATEIPROC, [](GLuint i, GLenum a, GLenum b, GLenum c, GLenum d) { Record("glBlendFuncSeparatei", {i, a, b, c, d}); }),
        RECORDER(glBlendEquationSeparatei, PFNGLBLENDEQUATIONSEPARATEIPROC, [](GLuint i, GLenum c, GLenum a) { Record("glBlendEquationSeparatei", {i, c, a}); }),
        RECORDER(glBlendEquationi, PFNGLBLENDEQUATIONIPROC, [](GLuint i, GLenum e) { Record("glBlendEquationi", {i, e}); }),
        RECORDER(glBlendEquation, PFNGLBLENDEQUATIONPROC, [](GLenum e) { Record("glBlendEquation", {e}); }),
        RECORDER(glBlendBarrier, PFNGLBLENDBARRIERPROC, []() { Record("glBlendBarrier", {}); }),
        // Offsets are recorded in hundredths: "glPolygonOffset slope bias".
        RECORDER(glPolygonOffset, PFNGLPOLYGONOFFSETPROC, [](GLfloat slope, GLfloat bias) { Record("glPolygonOffset", {std::lround(slope * 100), std::lround(bias * 100)}); }),
        RECORDER(glGenSamplers, PFNGLGENSAMPLERSPROC, [](GLsizei, GLuint* names) {
            // Samplers have their own range from 300, so they are not mistaken for the textures
            // bound to the same unit.
            static GLuint s_Next = 300;
            *names = s_Next++;
            Record("glGenSamplers", {*names});
        }),
        RECORDER(glSamplerParameteri, PFNGLSAMPLERPARAMETERIPROC, [](GLuint s, GLenum p, GLint v) { Record("glSamplerParameteri", {s, p, v}); }),
        RECORDER(glGenTextures, PFNGLGENTEXTURESPROC, [](GLsizei, GLuint* names) {
            // Texture names start at 400 and go up by one per call for the life of the process.
            static GLuint s_Next = 400;
            *names = s_Next++;
            Record("glGenTextures", {*names});
        }),
        RECORDER(glDeleteTextures, PFNGLDELETETEXTURESPROC, [](GLsizei, const GLuint* names) { Record("glDeleteTextures", {*names}); }),
        RECORDER(glTexParameteri, PFNGLTEXPARAMETERIPROC, [](GLenum t, GLenum p, GLint v) { Record("glTexParameteri", {t, p, v}); }),
        RECORDER(glGetTexParameteriv, PFNGLGETTEXPARAMETERIVPROC, [](GLenum, GLenum p, GLint* v) {
            // Immutability is a switch on the recorder and not a script entry. Other parameters
            // are looked up with count first, because reading a missing key through operator[]
            // would insert a 0 that glGetIntegerv would then report as scripted.
            if (p == GL_TEXTURE_IMMUTABLE_FORMAT)
                *v = RecordingGL::s_Current->immutableTexture;
            else if (Script().integers.count(p) != 0)
                *v = Script().integers[p];
        }),
        // Images and storage record target, level (or level count), internal format and size.
        RECORDER(glTexImage2D, PFNGLTEXIMAGE2DPROC, [](GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint, GLenum, GLenum, const void*) {
            // Border, pixel format, type and data are left out of the log, so a test cannot tell
            // an upload from a bare allocation by this line.
            Record("glTexImage2D", {t, l, i, w, h});
        }),
        RECORDER(glTexImage3D, PFNGLTEXIMAGE3DPROC, [](GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLsizei d, GLint, GLenum, GLenum, const void*) {
            Record("glTexImage3D", {t, l, i, w, h, d});
        }),
        RECORDER(glCompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC, [](GLenum t, GLint l, GLenum i, GLsizei w, GLsizei h, GLint, GLsizei, const void*) {
            Record("glCompressedTexImage2D", {t, l, i, w, h});
        }),
        RECORDER(glCompressedTexImage3D, PFNGLCOMPRESSEDTEXIMAGE3DPROC, [](GLenum t, GLint l, GLenum i, GLsizei w, GLsizei h, GLsizei d, GLint, GLsizei size, const void*) {
            // The data size is logged here, while the 2D form above leaves it out; expected
            // strings have to match that difference.
            Record("glCompressedTexImage3D", {t, l, i, w, h, d, size});
        }),
        RECORDER(glTexStorage2D, PFNGLTEXSTORAGE2DPROC, [](GLenum t, GLsizei l, GLenum i, GLsizei w, GLsizei h) { Record("glTexStorage2D", {t, l, i, w, h}); }),
        RECORDER(glTexStorage3D, PFNGLTEXSTORAGE3DPROC, [](GLenum t, GLsizei l, GLenum i, GLsizei w, GLsizei h, GLsizei d) { Record("glTexStorage3D", {t, l, i, w, h, d}); }),
        RECORDER(glGenerateMipmap, PFNGLGENERATEMIPMAPPROC, [](GLenum t) { Record("glGenerateMipmap", {t}); }),
        // Attachments record target, attachment, texture target (or renderbuffer target), name and level.
        RECORDER(glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC, [](GLenum t, GLenum a, GLenum tt, GLuint n, GLint l) {
            // Attaching name 0 detaches in GL, so a detach appears in the log as the same line
            // with a 0 for the name.
            Record("glFramebufferTexture2D", {t, a, tt, n, l});
        }),
        RECORDER(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC, [](GLenum t, GLenum a, GLenum rt, GLuint n) {
            Record("glFramebufferRenderbuffer", {t, a, rt, n});
        }),
        RECORDER(glFramebufferTextureLayer, PFNGLFRAMEBUFFERTEXTURELAYERPROC, [](GLenum t, GLenum a, GLuint n, GLint l, GLint layer) {
            // Logs the level before the layer, and has no texture target, as the GL call takes
            // none.
            Record("glFramebufferTextureLayer", {t, a, n, l, layer});
        }),
        RECORDER(glViewport, PFNGLVIEWPORTPROC, [](GLint x, GLint y, GLsizei w, GLsizei h) { Record("glViewport", {x, y, w, h}); }),
        RECORDER(glScissor, PFNGLSCISSORPROC, [](GLint x, GLint y, GLsizei w, GLsizei h) { Record("glScissor", {x, y, w, h}); }),
        // "glInvalidateFramebuffer target a0 a1 ..."
        RECORDER(glInvalidateFramebuffer, PFNGLINVALIDATEFRAMEBUFFERPROC, [](GLenum t, GLsizei count, const GLenum* attachments) {
            // The number of attachments is known only at run time, so they are added one by one to
            // the text instead of going through Record, whose argument list is fixed where it is
            // written.
            std::string text = GLCall("glInvalidateFramebuffer", {t});
            for (GLsizei i = 0; i < count; ++i)
                text += " " + std::to_string(attachments[i]);
            if (RecordingGL::s_Current != nullptr)
                RecordingGL::s_Current->calls.push_back(text);
        }),
        // "glDebugMessageInsertKHR source type id severity length <message>".
        {"glDebugMessageInsertKHR", reinterpret_cast<void*>(static_cast<PFNGLDEBUGMESSAGEINSERTKHRPROC>(
                                        [](GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length, const GLchar* message) {
                                            // The message is appended up to its terminating zero;
                                            // length is logged but does not limit the text, so a
                                            // test can compare the two.
                                            RecordingGL::s_Current->calls.push_back(GLCall("glDebugMessageInsertKHR", {source, type, id, severity, length}) +
                                                                                    " " + message);
                                        }))},
        // Labels are kept by object type and name; "glLabelObjectEXT type name <label>".
        {"glLabelObjectEXT", reinterpret_cast<void*>(static_cast<void(GL_APIENTRYP)(GLenum, GLuint, GLsizei, const GLchar*)>(
                                 [](GLenum type, GLuint name, GLsizei, const GLchar* label) {
                                     RecordingGL::s_Current->calls.push_back(GLCall("glLabelObjectEXT", {type, name}) + " " + label);
                                     // The key holds the type as well as the name, because GL
                                     // numbers each kind of object by itself and texture 5 and
                                     // buffer 5 may both exist. A new label replaces the old one.
                                     RecordingGL::s_Current->labels[{type, name}] = label;
                                 }))},
        {"glGetObjectLabelEXT", reinterpret_cast<void*>(static_cast<void(GL_APIENTRYP)(GLenum, GLuint, GLsizei, GLsizei*, GLchar*)>(
                                    [](GLenum type, GLuint name, GLsizei size, GLsizei* length, GLchar* out) {
                                        // An object that was never labelled gets an empty entry
                                        // here, so the result is an empty string with length 0.
                                        const std::string& label = RecordingGL::s_Current->labels[{type, name}];
                                        // Leaves room for the terminating zero: the label "Shadow"
                                        // read into 4 bytes comes back as "Sha" with length 3. The
                                        // buffer must hold at least one byte.
                                        const GLsizei n = std::min((GLsizei)label.size(), size - 1);
                                        std::memcpy(out, label.data(), (size_t)n);
                                        out[n] = 0;
                                        // GL lets callers pass null when they do not want the
                                        // length. The value excludes the terminating zero.
                                        if (length != nullptr)
                                            *length = n;
                                    }))},
        RECORDER(glCopyImageSubData, PFNGLCOPYIMAGESUBDATAPROC,
                 [](GLuint s, GLenum st, GLint sl, GLint sx, GLint sy, GLint sz, GLuint d, GLenum dt, GLint dl, GLint dx, GLint dy, GLint dz, GLsizei w, GLsizei h, GLsizei depth) {
                     // Six values for the source (name, target, level, x, y, z), the same six for
                     // the destination, then the size of the region.
                     Record("glCopyImageSubData", {s, st, sl, sx, sy, sz, d, dt, dl, dx, dy, dz, w, h, depth});
                 }),
        RECORDER(glCopyTexSubImage2D, PFNGLCOPYTEXSUBIMAGE2DPROC, [](GLenum t, GLint l, GLint dx, GLint dy, GLint x, GLint y, GLsizei w, GLsizei h) {
            Record("glCopyTexSubImage2D", {t, l, dx, dy, x, y, w, h});
        }),
        // Page sizes and the like come from the script's integers.
        RECORDER(glGetInternalformativ, PFNGLGETINTERNALFORMATIVPROC, [](GLenum, GLenum, GLenum p, GLsizei, GLint* v) {
            // The answer depends on the parameter name alone, not on target or format, and one
            // value is written. Without a script entry the caller's value stays.
            if (Script().integers.count(p) != 0)
                *v = Script().integers[p];
        }),
        {"glTexPageCommitment", reinterpret_cast<void*>(static_cast<void(GL_APIENTRYP)(GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLboolean)>(
                                    [](GLenum t, GLint l, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d, GLboolean c) {
                                        // The last value tells the two uses apart: 1 commits the
                                        // pages of the region and 0 releases them. The name has no
                                        // vendor suffix, so Resolve gives it out without an entry
                                        // in script.exported.
                                        Record("glTexPageCommitment", {t, l, x, y, z, w, h, d, c});
                                    }))},
        // Values in hundredths: "glTexParameterf target name value*100".
        RECORDER(glTexParameterf, PFNGLTEXPARAMETERFPROC, [](GLenum t, GLenum p, GLfloat v) { Record("glTexParameterf", {t, p, std::lround(v * 100)}); }),
        RECORDER(glTexSubImage2D, PFNGLTEXSUBIMAGE2DPROC, [](GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum, GLenum, const void*) {
            Record("glTexSubImage2D", {t, l, x, y, w, h});
        }),
        RECORDER(glTexSubImage3D, PFNGLTEXSUBIMAGE3DPROC, [](GLenum t, GLint l, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d, GLenum, GLenum, const void*) {
            Record("glTexSubImage3D", {t, l, x, y, z, w, h, d});
        }),
        RECORDER(glDeleteSamplers, PFNGLDELETESAMPLERSPROC, [](GLsizei, const GLuint* names) { Record("glDeleteSamplers", {*names}); }),
        RECORDER(glStencilFuncSeparate, PFNGLSTENCILFUNCSEPARATEPROC, [](GLenum, GLenum, GLint, GLuint) { Record("glStencilFuncSeparate", {}); }),
        RECORDER(glStencilOpSeparate, PFNGLSTENCILOPSEPARATEPROC, [](GLenum, GLenum, GLenum, GLenum) { Record("glStencilOpSeparate", {}); }),
        RECORDER(glStencilMask, PFNGLSTENCILMASKPROC, [](GLuint m) { Record("glStencilMask", {m}); }),
        RECORDER(glPixelStorei, PFNGLPIXELSTOREIPROC, [](GLenum p, GLint v) { Record("glPixelStorei", {p, v}); }),
        RECORDER(glDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC, [](GLuint a) { Record("glDisableVertexAttribArray", {a}); }),
        RECORDER(glFlush, PFNGLFLUSHPROC, []() { Record("glFlush", {}); }),
        RECORDER(glFinish, PFNGLFINISHPROC, []() { Record("glFinish", {}); }),
        RECORDER(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC, [](GLsizei, GLuint* names) {
            *names = 7;
            // Every renderbuffer is called 7, so tests can expect that name directly; in return,
            // two renderbuffers cannot be told apart in the log.
            Record("glGenRenderbuffers", {7});
        }),
        RECORDER(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC, [](GLenum, GLuint name) { Record("glBindRenderbuffer", {name}); }),
        RECORDER(glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC, [](GLenum, GLenum format, GLsizei w, GLsizei h) { Record("glRenderbufferStorage", {format, w, h}); }),
        RECORDER(glRenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, [](GLenum, GLsizei s, GLenum format, GLsizei w, GLsizei h) {
            Record("glRenderbufferStorageMultisample", {s, format, w, h});
        }),
        {"glRenderbufferStorageMultisampleEXT", reinterpret_cast<void*>(static_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>([](GLenum, GLsizei s, GLenum format, GLsizei w, GLsizei h) {
             // Logged under its own name, so a test can see whether the code took the extension
             // function or the core one.
             Record("glRenderbufferStorageMultisampleEXT", {s, format, w, h});
         }))},
        RECORDER(glDrawArrays, PFNGLDRAWARRAYSPROC, [](GLenum mode, GLint first, GLsizei count) { Record("glDrawArrays", {mode, first, count}); }),
        RECORDER(glDrawArraysInstanced, PFNGLDRAWARRAYSINSTANCEDPROC, [](GLenum mode, GLint first, GLsizei count, GLsizei n) { Record("glDrawArraysInstanced", {mode, first, count, n}); }),
        RECORDER(glDrawElements, PFNGLDRAWELEMENTSPROC, [](GLenum mode, GLsizei count, GLenum type, const void*) { Record("glDrawElements", {mode, count, type}); }),
        RECORDER(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC, [](GLuint a) { Record("glEnableVertexAttribArray", {a}); }),
        RECORDER(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC, [](GLuint a, GLint n, GLenum type, GLboolean normalized, GLsizei stride, const void*) {
            // The normalized flag appears as 1 or 0. The pointer, which is an offset when a buffer
            // is bound, is not logged.
            Record("glVertexAttribPointer", {a, n, type, normalized, stride});
        }),
        RECORDER(glVertexAttrib4fv, PFNGLVERTEXATTRIB4FVPROC, [](GLuint a, const GLfloat* v) {
            // The cast drops fractions, so 0.5 is logged as 0; only whole-number constants can be
            // told apart.
            Record("glVertexAttrib4fv", {a, (long long)v[0], (long long)v[1], (long long)v[2], (long long)v[3]});
        }),
        RECORDER(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC, [](GLsizei, const GLuint* names) { Record("glDeleteRenderbuffers", {*names}); }),
    };
#undef RECORDER
}

// Plays the driver's name lookup: null means that the function does not exist in this context.
// script.missing takes functions away and script.exported adds extension functions, but in both
// cases the code has to come from the table of recorders.
void* RecordingGL::Resolve(const char* name)
{
    // Checked first, so a name in script.missing is gone even if it is exported too.
    if (s_Current == nullptr || s_Current->script.missing.count(name) != 0)
        return nullptr;
    // Extension functions are recognised by a vendor tag anywhere in a name that begins with "gl".
    // Core names contain none of these capital sequences and pass straight on to the table.
    const bool suffixed = std::strncmp(name, "gl", 2) == 0 && (std::strstr(name, "EXT") || std::strstr(name, "OES") || std::strstr(name, "KHR") ||
                                                                std::strstr(name, "ARB") || std::strstr(name, "NV") || std::strstr(name, "IMG") || std::strstr(name, "APPLE"));
    // Extension functions are absent until a test exports them by name: glLabelObjectEXT resolves
    // to null by default, although it has a recorder.
    if (suffixed && s_Current->script.exported.count(name) == 0)
        return nullptr;
    for (const RecorderEntry& entry : kRecorders)
        if (std::strcmp(entry.name, name) == 0)
            return entry.function;
    // A function without a recorder looks like one the driver lacks, even when script.exported
    // lists it.
    return nullptr;
}

// The services in force are saved by the initialiser, which runs before the body replaces them.
RecordingGL::RecordingGL() : m_Previous(GetGLESServices())
{
    // Set before the services and hooks go in, because they all look at s_Current and could be
    // called as soon as they are installed.
    s_Current = this;
    GLESServices services;
    services.getProcAddress = &RecordingGL::Resolve;
    services.getCurrentContext = &RecordingCurrentContext;
    InstallGLESServices(services);
    SetLogPrintHook(&RecordingPrintHook);
    InstallMiscLayer();  // the log hands its entries to the list
    // The callback is registered together with this object, and the destructor has to give the
    // same pair to take it out again.
    GetGlobalCallbacks().onLogEntry.Register(&RecordingLogEntry, this);
}

// The hooks and services are taken away first and s_Current is cleared last, so whatever still
// arrives in between finds a valid object. Devices and APIs built on the recorder must be gone by
// then, since their GL calls are no longer recorded.
RecordingGL::~RecordingGL()
{
    GetGlobalCallbacks().onLogEntry.Unregister(&RecordingLogEntry, this);
    SetLogPrintHook(nullptr);
    InstallGLESServices(m_Previous);
    s_Current = nullptr;
}

// Fills in the limits of a modest ES 3.0 context. Call it before the API or device is initialised,
// and change single values after it, as it overwrites what was there: a test that wants 3.1 sets
// GL_MINOR_VERSION to 1 afterwards. The version string is a separate part of the script and is not
// touched.
void RecordingGL::ScriptES3Limits()
{
    script.integers[GL_MAJOR_VERSION] = 3;
    script.integers[GL_MINOR_VERSION] = 0;
    script.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
    script.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 32;
    script.integers[GL_MAX_TEXTURE_SIZE] = 4096;
    script.integers[GL_MAX_CUBE_MAP_TEXTURE_SIZE] = 4096;
    script.integers[GL_MAX_RENDERBUFFER_SIZE] = 4096;
    script.integers[GL_MAX_COLOR_ATTACHMENTS] = 8;
    script.integers[GL_MAX_UNIFORM_BUFFER_BINDINGS] = 24;
    script.integers[GL_MAX_UNIFORM_BLOCK_SIZE] = 16384;
    script.integers[GL_MAX_SAMPLES] = 4;
    script.integers[GL_MAX_ARRAY_TEXTURE_LAYERS] = 256;
}

// Compares whole lines: Count("glUseProgram") does not find "glUseProgram 9". A bare name works
// for recorders that log no arguments, such as glStencilFuncSeparate.
int RecordingGL::Count(const std::string& call) const
{
    int count = 0;
    for (const std::string& c : calls)
        count += c == call ? 1 : 0;
    return count;
}
