/*
 * Drives OpenGL and OpenGL ES through a table of function pointers looked up by name, with
 * extension names filling the gaps. Init loads that table, detects the caps and then builds the
 * translation tables, because each step reads the one before. Bindings and enable bits are
 * mirrored in members, and the bind helpers drop calls that would change nothing; Invalidate
 * forces driver and mirror back into agreement. Draws, blits, buffer and texture work go through
 * those helpers, and code that borrows a texture unit or framebuffer puts the former binding back.
 * An optional diagnostic times draws and clears by finishing the GPU around them.
 */
#include "Runtime/GfxDevice/GLES/ApiGLES.h"

#include <dlfcn.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "Runtime/GfxDevice/GLES/DebugMarkerGLES.h"
#include "Runtime/GfxDevice/GLES/GLESCapsDetection.h"
#include "Runtime/GfxDevice/GLES/GLESServices.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TranslateGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CommandLine.h"

// Calls an entry when it loaded; a missing entry skips the call (a capability flag may claim a
// feature whose function the driver did not give).
#define GLES_CALL(name, ...)                                                            \
    do                                                                                  \
    {                                                                                   \
        if (PFN_##name glesFunction_ = reinterpret_cast<PFN_##name>(m_Entries[kGL_##name])) \
            glesFunction_(__VA_ARGS__);                                                 \
    } while (0)
// Gives the typed pointer itself, for callers that need the return value. It is null when the
// entry did not load, so the caller has to test it before calling.
#define GLES_ENTRY(name) reinterpret_cast<PFN_##name>(m_Entries[kGL_##name])

namespace
{
    // Not owned. Init points it at the instance being started, and that instance's destructor
    // clears it.
    ApiGLES* s_CurrentApiGLES = nullptr;

    // LoadEntryPoints stores the function for name i in m_Entries[i], and the call macros read the
    // same slot through its kGL_ constant, so the order of this list and of those constants must
    // stay the same.
    const char* const kGLCoreEntryNames[kGLCoreEntryCount] = {
#define VELTO_GL_ENTRY_NAME(name) #name,
        VELTO_GL_CORE_ENTRIES(VELTO_GL_ENTRY_NAME)
#undef VELTO_GL_ENTRY_NAME
    };

    const GLESCaps& ApiCaps() { return GetGraphicsCaps().gles; }

    // The draw-time diagnostic (VELTO_GLES_DRAW_TIMES=N): every draw and clear finished and timed,
    // summed by target, viewport, program and blending, and printed to stderr every N frames.
    struct DrawTimeKey
    {
        // The draw framebuffer's name and the program in use; the program is 0 for clears.
        uint32_t framebuffer, program;
        // The viewport size at the time of the draw, not the size of the target.
        int width, height;
        bool blend, clear;
        int count;  // of the draw's vertices or indices
        bool operator<(const DrawTimeKey& o) const
        {
            // The order of the tie is also the order of the printed report: by target, then
            // viewport size, with draws ahead of clears since false sorts before true.
            return std::tie(framebuffer, width, height, clear, program, blend, count) <
                   std::tie(o.framebuffer, o.width, o.height, o.clear, o.program, o.blend, o.count);
        }
    };
    struct DrawTimeSum
    {
        // Wall-clock time between the two glFinish calls around the draws of this key.
        double seconds = 0;
        long calls = 0;
    };
    struct DrawTimes
    {
        // -1 until the environment is read, 0 when the diagnostic is off, otherwise the number of
        // frames between reports, at least 1.
        int framesPerReport = -1;
        int frames = 0;
        // Written and printed without takeLock, so it belongs to the drawing thread alone; the
        // fields below the lock are the shared ones.
        std::map<DrawTimeKey, DrawTimeSum> sums;
        // The sums by program (0 for clears) not yet taken, and the programs' labels; a measuring
        // tool takes them from another thread than the one that draws.
        std::mutex takeLock;
        std::map<uint32_t, double> untaken;
        // Filled by NoteProgramName. A program without an entry here is summed under the empty
        // label.
        std::map<uint32_t, std::string> programLabels;
    };
    // Reads the environment once, on first use, so changing the variable later has no effect.
    // Unset gives 0 and turns timing off; a set value is raised to at least 1, so "60" reports
    // every 60 frames, and text that is not a number counts as 1.
    DrawTimes& GetDrawTimes()
    {
        static DrawTimes s_Times;
        static std::once_flag s_Once;
        std::call_once(s_Once, [] {
            const char* value = std::getenv("VELTO_GLES_DRAW_TIMES");
            s_Times.framesPerReport = value != nullptr ? std::max(1, std::atoi(value)) : 0;
        });
        return s_Times;
    }

}

ApiGLES* GetCurrentApiGLES() { return s_CurrentApiGLES; }

// Looks a symbol up among the libraries already loaded into the process. The handle from
// dlopen(nullptr) is opened once under a once-flag, so several threads may call this, and it is
// kept for the life of the process. Returns null when the handle or the symbol is not there.
void* GetGLProcAddress(const char* name)
{
    static void* s_ProcessHandle = nullptr;
    static std::once_flag s_Once;
    std::call_once(s_Once, [] { s_ProcessHandle = dlopen(nullptr, RTLD_LOCAL | RTLD_LAZY); });
    return s_ProcessHandle != nullptr ? dlsym(s_ProcessHandle, name) : nullptr;
}

// Maps the renderer's level number to a major and minor GL version and a bit mask. Levels 1 to 4
// are OpenGL ES 2.0 to 3.1, with 3 and 4 sharing a row; levels 5 to 12 are desktop OpenGL 3.2 to
// 4.5. An unknown level gives three zeros.
GLESLevelInfo GetGLESLevelInfo(int level)
{
    switch (level)
    {
        case 1: return {2, 0, 0x0000E3};
        case 2: return {3, 0, 0x000EEB};
        case 3: case 4: return {3, 1, 0x10CEEB};
        case 5: return {3, 2, 0x001EFF};
        case 6: return {3, 3, 0x001EFF};
        case 7: return {4, 0, 0x001EFF};
        case 8: return {4, 1, 0x133EFF};
        case 9: return {4, 2, 0x133EFF};
        case 10: return {4, 3, 0x13FEFF};
        case 11: return {4, 4, 0x13FEFF};
        case 12: return {4, 5, 0x13FEFF};
        default: return {0, 0, 0};
    }
}

// Makes no GL call, so it needs no current context. The object becomes usable after Init, and its
// mirrored state is meaningful after Invalidate.
ApiGLES::ApiGLES()
{
    // Null entries make the call macro skip, so a method called before the entry points are loaded
    // does nothing in the driver.
    std::memset(m_Entries, 0, sizeof(m_Entries));
    m_Translate = new TranslateGLES();
    m_DebugMarker = InitGLESDebugMarkerRecord(new GLESDebugMarkerRecord, this);
    std::memset(m_Buffers, 0, sizeof(m_Buffers));
    std::memset(m_UniformBuffers, 0, sizeof(m_UniformBuffers));
    std::memset(m_TransformFeedbackBuffers, 0, sizeof(m_TransformFeedbackBuffers));
    std::memset(m_StorageBuffers, 0, sizeof(m_StorageBuffers));
    std::memset(m_AtomicCounterBuffers, 0, sizeof(m_AtomicCounterBuffers));
    std::memset(m_Attributes, 0, sizeof(m_Attributes));
    std::memset(m_Textures, 0, sizeof(m_Textures));
    std::memset(m_Samplers, 0, sizeof(m_Samplers));
    // The remembered target is passed back to glBindTexture when a binding is restored or removed,
    // so it has to start as a valid one.
    for (uint32_t& target : m_TextureTargets)
        target = GL_TEXTURE_2D;
}

ApiGLES::~ApiGLES()
{
    // Another instance may have taken the global in its own Init; in that case the pointer must
    // stay.
    if (s_CurrentApiGLES == this)
        s_CurrentApiGLES = nullptr;
    delete m_Translate;
    delete m_DebugMarker;
}

// ---- Entry points ----

void* ApiGLES::Resolve(const char* name) const
{
    // The platform service's look-up replaces the process-wide one when it is set: a name it
    // cannot find is not tried again through dlsym.
    void* (*lookup)(const char*) = GetGLESServices().getProcAddress;
    return lookup != nullptr ? lookup(name) : GetGLProcAddress(name);
}

// Fills one table slot from an alternative name. A slot that is already filled is kept unless
// replace is set, so among several calls for one entry the first that resolves wins and call order
// is priority. The extension argument does not gate the ordinary look-up; it only opens the
// platform's second look-up. Callers that need a gate test QueryExtension first.
void ApiGLES::LoadFallback(GLEntry entry, const char* name, const char* extension, bool replace)
{
    if (m_Entries[entry] != nullptr && !replace)
        return;
    void* function = Resolve(name);
    // A name of an extension the context reports may live only behind the platform's look-up.
    if (function == nullptr && extension != nullptr && GetGLESServices().getExtensionProcAddress != nullptr && QueryExtension(extension))
        function = GetGLESServices().getExtensionProcAddress(name);
    // A failed look-up leaves the slot alone, so even with replace set a working function is not
    // overwritten by null.
    if (function != nullptr)
        m_Entries[entry] = function;
}

// Builds the whole function table for the given level. A context must be current, because the
// extension checks ask the driver.
void ApiGLES::LoadEntryPoints(int level)
{
    // Set before anything else, since QueryExtension uses m_Level to choose how the extension list
    // is read.
    m_Level = level;
    // The plain names go first: QueryExtension itself calls glGetString, glGetStringi and
    // glGetIntegerv out of this table, so the extension checks below would all answer false
    // without them.
    for (int i = 0; i < kGLCoreEntryCount; ++i)
        m_Entries[i] = Resolve(kGLCoreEntryNames[i]);

    // Levels 1 to 4 are the ES contexts, where the debug functions carry a KHR suffix; on desktop
    // the same functions have no suffix.
    const bool es = level >= 1 && level <= 4;
    if (QueryExtension("GL_ARB_draw_buffers_blend"))
    {
        LoadFallback(kGL_glBlendFuncSeparatei, "glBlendFuncSeparateiARB", "GL_ARB_draw_buffers_blend");
        LoadFallback(kGL_glBlendEquationi, "glBlendEquationiARB", "GL_ARB_draw_buffers_blend");
        LoadFallback(kGL_glBlendEquationSeparatei, "glBlendEquationSeparateiARB", "GL_ARB_draw_buffers_blend");
    }
    // The EXT multisample entry wins over the core one.
    LoadFallback(kGL_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT", "GL_EXT_multisampled_render_to_texture", true);
    // From here on replace is not set, so the IMG, APPLE and NV names fill only a slot that the
    // names before them left empty. Reordering these lines changes which vendor's function is
    // used.
    LoadFallback(kGL_glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT", "GL_EXT_multisampled_render_to_texture");
    LoadFallback(kGL_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG", "GL_IMG_multisampled_render_to_texture");
    LoadFallback(kGL_glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG", "GL_IMG_multisampled_render_to_texture");
    LoadFallback(kGL_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE", "GL_APPLE_framebuffer_multisample");
    LoadFallback(kGL_glResolveMultisampleFramebuffer, "glResolveMultisampleFramebufferAPPLE", "GL_APPLE_framebuffer_multisample");
    LoadFallback(kGL_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV", "GL_NV_framebuffer_multisample");
    if (es)
    {
        LoadFallback(kGL_glDebugMessageControl, "glDebugMessageControlKHR", "GL_KHR_debug");
        LoadFallback(kGL_glDebugMessageCallback, "glDebugMessageCallbackKHR", "GL_KHR_debug");
        LoadFallback(kGL_glDebugMessageInsert, "glDebugMessageInsertKHR", "GL_KHR_debug");
        LoadFallback(kGL_glObjectLabel, "glObjectLabelKHR", "GL_KHR_debug");
        LoadFallback(kGL_glGetObjectLabel, "glGetObjectLabelKHR", "GL_KHR_debug");
        LoadFallback(kGL_glPushDebugGroup, "glPushDebugGroupKHR", "GL_KHR_debug");
        LoadFallback(kGL_glPopDebugGroup, "glPopDebugGroupKHR", "GL_KHR_debug");
    }
    else if (level >= 5 && level <= 12)
    {
        LoadFallback(kGL_glDebugMessageControl, "glDebugMessageControl", nullptr);
        LoadFallback(kGL_glDebugMessageCallback, "glDebugMessageCallback", nullptr);
        LoadFallback(kGL_glDebugMessageInsert, "glDebugMessageInsert", nullptr);
        LoadFallback(kGL_glObjectLabel, "glObjectLabel", nullptr);
        LoadFallback(kGL_glGetObjectLabel, "glGetObjectLabel", nullptr);
        LoadFallback(kGL_glPushDebugGroup, "glPushDebugGroup", nullptr);
        LoadFallback(kGL_glPopDebugGroup, "glPopDebugGroup", nullptr);
    }
    LoadFallback(kGL_glPushGroupMarker, "glPushGroupMarkerEXT", "GL_EXT_debug_marker");
    LoadFallback(kGL_glPopGroupMarker, "glPopGroupMarkerEXT", "GL_EXT_debug_marker");
    LoadFallback(kGL_glLabelObject, "glLabelObjectEXT", "GL_EXT_debug_label");
    LoadFallback(kGL_glGetObjectLabelEXT, "glGetObjectLabelEXT", "GL_EXT_debug_label");
    // Both timer extensions are tried with the same EXT names, so that a context reporting either
    // one can reach the functions through the platform's extension look-up. If the first pass
    // resolved a name, the second leaves it.
    for (const char* extension : {"GL_EXT_disjoint_timer_query", "GL_NV_timer_query"})
    {
        LoadFallback(kGL_glGenQueries, "glGenQueriesEXT", extension);
        LoadFallback(kGL_glDeleteQueries, "glDeleteQueriesEXT", extension);
        LoadFallback(kGL_glBeginQuery, "glBeginQueryEXT", extension);
        LoadFallback(kGL_glEndQuery, "glEndQueryEXT", extension);
    }
    LoadFallback(kGL_glGetQueryObjectui64v, "glGetQueryObjectui64vEXT", "GL_EXT_disjoint_timer_query");
    LoadFallback(kGL_glGetQueryObjectui64v, "glGetQueryObjectui64vNV", "GL_NV_timer_query");
    if (level == 3 || level == 4)
        LoadFallback(kGL_glTexBuffer, "glTexBufferEXT", "GL_EXT_texture_buffer");
    else if (level >= 10 && level <= 12)
        LoadFallback(kGL_glTexBuffer, "glTexBuffer", nullptr);
    // At most one of the three names is tried, with the ARB or core function preferred over OES
    // and OES over EXT.
    if ((level >= 10 && level <= 12) || QueryExtension("GL_ARB_texture_view"))
        LoadFallback(kGL_glTextureView, "glTextureView", "GL_ARB_texture_view");
    else if (QueryExtension("GL_OES_texture_view"))
        LoadFallback(kGL_glTextureView, "glTextureViewOES", "GL_OES_texture_view");
    else if (QueryExtension("GL_EXT_texture_view"))
        LoadFallback(kGL_glTextureView, "glTextureViewEXT", "GL_EXT_texture_view");

    struct Gated
    {
        const char* extension;
        GLEntry entry;
        const char* name;
    };
    // Fallbacks each gated by one extension, in loading order.
    static constexpr Gated kGated[] = {
        {"GL_OES_texture_3D", kGL_glTexImage3D, "glTexImage3DOES"},
        {"GL_OES_texture_3D", kGL_glTexSubImage3D, "glTexSubImage3DOES"},
        {"GL_OES_vertex_array_object", kGL_glBindVertexArray, "glBindVertexArrayOES"},
        {"GL_OES_vertex_array_object", kGL_glDeleteVertexArrays, "glDeleteVertexArraysOES"},
        {"GL_OES_vertex_array_object", kGL_glGenVertexArrays, "glGenVertexArraysOES"},
        {"GL_NV_read_buffer", kGL_glReadBuffer, "glReadBufferNV"},
        {"GL_NV_framebuffer_blit", kGL_glBlitFramebuffer, "glBlitFramebufferNV"},
        {"GL_EXT_discard_framebuffer", kGL_glInvalidateFramebuffer, "glDiscardFramebufferEXT"},
        {"GL_EXT_map_buffer_range", kGL_glMapBufferRange, "glMapBufferRangeEXT"},
        {"GL_EXT_map_buffer_range", kGL_glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT"},
        {"GL_EXT_map_buffer_range", kGL_glUnmapBuffer, "glUnmapBufferOES"},
        {"GL_EXT_map_buffer_range", kGL_glUnmapBuffer, "glUnmapBufferEXT"},
        {"GL_OES_mapbuffer", kGL_glMapBuffer, "glMapBufferOES"},
        {"GL_OES_mapbuffer", kGL_glUnmapBuffer, "glUnmapBufferOES"},
        {"GL_OES_get_program_binary", kGL_glGetProgramBinary, "glGetProgramBinaryOES"},
        {"GL_OES_get_program_binary", kGL_glProgramBinary, "glProgramBinaryOES"},
        {"GL_EXT_texture_storage", kGL_glTexStorage2D, "glTexStorage2DEXT"},
        {"GL_EXT_texture_storage", kGL_glTexStorage3D, "glTexStorage3DEXT"},
    };
    // Walks a half-open range of rows. The table is loaded in three slices because other choices
    // have to fall between them, so a new row must go into the right slice and the slice bounds
    // must follow it.
    auto gated = [&](const Gated* first, const Gated* last) {
        for (const Gated* g = first; g != last; ++g)
            if (QueryExtension(g->extension))
                LoadFallback(g->entry, g->name, g->extension);
    };
    // Rows 0 to 5: 3D textures, vertex arrays and the NV read buffer.
    gated(kGated, kGated + 6);
    if (QueryExtension("GL_EXT_draw_buffers"))
        LoadFallback(kGL_glDrawBuffers, "glDrawBuffersEXT", "GL_EXT_draw_buffers");
    else if (QueryExtension("GL_NV_draw_buffers"))
        LoadFallback(kGL_glDrawBuffers, "glDrawBuffersNV", "GL_NV_draw_buffers");
    // Rows 6 to 15, up to the two texture-storage rows, which are loaded further down. The counts
    // are taken from the end of the table, so those two rows must stay last.
    gated(kGated + 6, kGated + sizeof(kGated) / sizeof(kGated[0]) - 2);
    // Chooses by what the context reports, not by what resolves: when the first extension is
    // reported, the second is not tried even if the first one's function cannot be found.
    auto either = [&](const char* first, const char* firstName, const char* second, const char* secondName, GLEntry entry) {
        if (QueryExtension(first))
            LoadFallback(entry, firstName, first);
        else if (QueryExtension(second))
            LoadFallback(entry, secondName, second);
    };
    either("GL_OES_copy_image", "glCopyImageSubDataOES", "GL_EXT_copy_image", "glCopyImageSubDataEXT", kGL_glCopyImageSubData);
    either("GL_OES_tessellation_shader", "glPatchParameteriOES", "GL_EXT_tessellation_shader", "glPatchParameteriEXT", kGL_glPatchParameteri);
    either("GL_OES_draw_elements_base_vertex", "glDrawElementsBaseVertexOES", "GL_EXT_draw_elements_base_vertex", "glDrawElementsBaseVertexEXT", kGL_glDrawElementsBaseVertex);
    either("GL_OES_draw_elements_base_vertex", "glDrawElementsInstancedBaseVertexOES", "GL_EXT_draw_elements_base_vertex", "glDrawElementsInstancedBaseVertexEXT", kGL_glDrawElementsInstancedBaseVertex);
    either("GL_ARB_sparse_texture", "glTexPageCommitmentARB", "GL_EXT_sparse_texture", "glTexPageCommitmentEXT", kGL_glTexPageCommitment);
    gated(kGated + sizeof(kGated) / sizeof(kGated[0]) - 2, kGated + sizeof(kGated) / sizeof(kGated[0]));
    either("GL_KHR_blend_equation_advanced", "glBlendBarrierKHR", "GL_NV_blend_equation_advanced", "glBlendBarrierNV", kGL_glBlendBarrier);
    // Multiview is looked for on ES 3.x levels only, and its multisampled form only when plain
    // multiview is reported as well.
    if (level >= 2 && level <= 4 && QueryExtension("GL_OVR_multiview"))
    {
        LoadFallback(kGL_glFramebufferTextureMultiview, "glFramebufferTextureMultiviewOVR", "GL_OVR_multiview");
        if (QueryExtension("GL_OVR_multiview_multisampled_render_to_texture"))
            LoadFallback(kGL_glFramebufferTextureMultisampleMultiview, "glFramebufferTextureMultisampleMultiviewOVR", "GL_OVR_multiview_multisampled_render_to_texture");
    }
    // No extension gates these two; where the driver lacks them the slots stay null and calls
    // through them are skipped.
    LoadFallback(kGL_glTexImage2DMultisample, "glTexImage2DMultisample", nullptr);
    LoadFallback(kGL_glTexStorage2DMultisample, "glTexStorage2DMultisample", nullptr);
    if (QueryExtension("GL_ARB_direct_state_access"))
        LoadFallback(kGL_glGetTextureParameteriv, "glGetTextureParameteriv", "GL_ARB_direct_state_access");
}

// Tells whether the context lists exactly this extension. Nothing is remembered between calls:
// each one walks the driver's list again, so it suits start-up rather than per-draw code. With the
// no-extensions argument it denies everything, which turns off the gated fallbacks at one place.
bool ApiGLES::QueryExtension(const char* name) const
{
    if (HasARGV("no-extensions") || name == nullptr || name[0] == '\0')
        return false;
    // ES 2.0 has no glGetStringi and gives its extensions as one string separated by spaces.
    if (m_Level == 1)
    {
        PFN_glGetString getString = GLES_ENTRY(glGetString);
        const char* extensions = getString != nullptr ? (const char*)getString(GL_EXTENSIONS) : nullptr;
        if (extensions == nullptr)
            return false;
        // A listed name may first appear as the start of a longer one: search on for the whole word.
        const size_t length = std::strlen(name);
        for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name))
        {
            // The test for the start of the string comes first so that at[-1] is not read in front
            // of it. Looking for GL_EXT_a in "GL_EXT_ab GL_EXT_a", the first hit is followed by b
            // and rejected, the second ends the string and matches.
            const bool startsWord = at == extensions || at[-1] == ' ';
            if (startsWord && (at[length] == ' ' || at[length] == '\0'))
                return true;
        }
        return false;
    }
    PFN_glGetStringi getStringi = GLES_ENTRY(glGetStringi);
    if (getStringi == nullptr)
        return false;
    const int count = GetInteger(GL_NUM_EXTENSIONS);
    for (int i = 0; i < count; ++i)
    {
        const char* extension = (const char*)getStringi(GL_EXTENSIONS, (GLuint)i);
        if (extension != nullptr && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

// Gives the extensions as one text for any level. The level 1 string comes from the driver as it
// is; the list built for other levels starts with a space, as in " GL_A GL_B". Unlike
// QueryExtension it does not look at the no-extensions argument.
core::string ApiGLES::GetExtensionString() const
{
    if (m_Level == 1)
        return core::string(GetDriverString(3));
    core::string result;
    PFN_glGetStringi getStringi = GLES_ENTRY(glGetStringi);
    const int count = getStringi != nullptr ? GetInteger(GL_NUM_EXTENSIONS) : 0;
    for (int i = 0; i < count; ++i)
    {
        const char* extension = (const char*)getStringi(GL_EXTENSIONS, (GLuint)i);
        result += " ";
        result += extension != nullptr ? extension : "";
    }
    return result;
}

// The argument counts on from GL_VENDOR: 0 is the vendor, 1 the renderer, 2 the version and 3 the
// extension string. A missing function or a null answer becomes an empty string, so the result can
// be used without a null test.
const char* ApiGLES::GetDriverString(int which) const
{
    PFN_glGetString getString = GLES_ENTRY(glGetString);
    const char* text = getString != nullptr ? (const char*)getString(GL_VENDOR + (GLenum)which) : nullptr;
    return text != nullptr ? text : "";
}

// Kind 0 hands queued commands to the GPU without waiting, kind 1 blocks until they are done, and
// other kinds do nothing.
void ApiGLES::Submit(int kind)
{
    if (kind == 0)
        GLES_CALL(glFlush);
    else if (kind == 1)
        GLES_CALL(glFinish);
}

namespace
{
    // One start time is shared by all timed draws, so a begin must be matched by its end before
    // the next begin, on the same thread.
    std::chrono::steady_clock::time_point s_TimedDrawStart;
}

// Starts timing when the diagnostic is on. The result tells the caller whether EndTimedDraw has to
// follow.
bool ApiGLES::BeginTimedDraw()
{
    if (GetDrawTimes().framesPerReport <= 0)
        return false;
    // Drains the work queued earlier, which would otherwise be counted as part of this draw.
    GLES_CALL(glFinish);
    s_TimedDrawStart = std::chrono::steady_clock::now();
    return true;
}

// Closes the interval opened by BeginTimedDraw and books it twice: under the full key for the
// printed report, and under the program alone for TakeDrawTimesByProgramLabel.
void ApiGLES::EndTimedDraw(bool clear, int count)
{
    // GL calls return before the GPU has done the work, so the clock may be read only after this
    // wait.
    GLES_CALL(glFinish);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - s_TimedDrawStart).count();
    GLint viewport[4] = {0, 0, 0, 0};
    GLES_CALL(glGetIntegerv, GL_VIEWPORT, viewport);
    // Clears take program 0 and no blending, so they are not split by whatever program or blend
    // state happened to be set. The target comes from the mirrored draw framebuffer.
    const DrawTimeKey key{m_Framebuffers[0].name, clear ? 0u : m_Program, viewport[2], viewport[3], !clear && IsEnabled(kGLCapBlend), clear, count};
    DrawTimes& times = GetDrawTimes();
    DrawTimeSum& sum = times.sums[key];
    sum.seconds += seconds;
    ++sum.calls;
    // The lock covers just the map that another thread may take; the sums above stay with the
    // drawing thread.
    std::lock_guard<std::mutex> lock(times.takeLock);
    times.untaken[key.program] += seconds;
}

// Hands out the time gathered since the last call and empties it, so no time is reported twice.
// Programs with the same label are added together; clears and programs without a label end up
// under the empty string. The periodic report keeps its own sums and is not affected.
std::map<std::string, double> ApiGLES::TakeDrawTimesByProgramLabel()
{
    std::map<std::string, double> byLabel;
    DrawTimes& times = GetDrawTimes();
    if (times.framesPerReport <= 0)
        return byLabel;
    std::lock_guard<std::mutex> lock(times.takeLock);
    for (const auto& [program, seconds] : times.untaken)
    {
        const auto label = times.programLabels.find(program);
        byLabel[label != times.programLabels.end() ? label->second : std::string()] += seconds;
    }
    times.untaken.clear();
    return byLabel;
}

// Counts one frame and prints the report when enough have passed. With 3 frames per report the
// first two calls return early and the third prints, then the sums and the counter start again.
// The time waiting for TakeDrawTimesByProgramLabel is left alone.
void ApiGLES::MarkDrawTimesFrame()
{
    DrawTimes& times = GetDrawTimes();
    if (times.framesPerReport <= 0 || ++times.frames < times.framesPerReport)
        return;
    double total = 0;
    for (const auto& [key, sum] : times.sums)
        total += sum.seconds;
    // Seconds over the whole period become milliseconds per frame: 0.06 s over 3 frames prints as
    // 20.000 ms.
    std::fprintf(stderr, "draw times over %d frames: %.3f ms a frame\n", times.frames, 1e3 * total / times.frames);
    for (const auto& [key, sum] : times.sums)
        std::fprintf(stderr, "  target %u %dx%d %s program %u%s of %d: %.3f ms a frame, %.1f calls a frame\n", key.framebuffer, key.width, key.height,
                     key.clear ? "clear" : "draw", key.program, key.blend ? " blended" : "", key.count, 1e3 * sum.seconds / times.frames,
                     double(sum.calls) / times.frames);
    times.sums.clear();
    times.frames = 0;
}

// Reads one integer of driver state. The parameter must be one that yields a single value, since
// the driver writes straight into one local; the viewport with its four values cannot be read this
// way. Without glGetIntegerv the answer is 0.
int ApiGLES::GetInteger(uint32_t parameter) const
{
    GLint value = 0;
    GLES_CALL(glGetIntegerv, parameter, &value);
    return value;
}

// Keeps a copy of the name for the draw-time summary, and only while the diagnostic is on. A
// program name that GL hands out again simply takes the new label.
void ApiGLES::NoteProgramName(uint32_t program, const char* name)
{
    DrawTimes& times = GetDrawTimes();
    if (name == nullptr || times.framesPerReport <= 0)
        return;
    std::lock_guard<std::mutex> lock(times.takeLock);
    times.programLabels[program] = name;
}

// Kind 2 is a program, whose label is also kept for the draw times, even on contexts without debug
// labels.
void ApiGLES::SetObjectLabel(int objectKind, uint32_t name, const char* label)
{
    if (objectKind == 2)
        NoteProgramName(name, label);
    // A length of 0 tells the extension that the label ends with a null character.
    if (ApiCaps().hasDebugLabel)
        GLES_CALL(glLabelObject, m_Translate->GetObjectType(objectKind), name, 0, label);
}

// Without debug labels the two outputs are not written, so the caller has to initialise them.
void ApiGLES::GetObjectLabel(int objectKind, uint32_t name, int bufferSize, int* outLength, char* outLabel)
{
    if (ApiCaps().hasDebugLabel)
        GLES_CALL(glGetObjectLabelEXT, m_Translate->GetObjectType(objectKind), name, bufferSize, outLength, outLabel);
}

// Drains the driver's error queue, posting one log message per error with the caller's file and
// line. Returns true only when no error was waiting; a missing glGetError also counts as no error.
bool CheckErrorGLES(const ApiGLES& api, const char* prefix, const char* file, int line)
{
    PFN_glGetError getError = reinterpret_cast<PFN_glGetError>(api.GetEntry(kGL_glGetError));
    if (getError == nullptr)
        return true;
    int reports = 0;
    // GL can hold several error flags and returns one per call, so a single read could leave an
    // old error to be blamed on a later check.
    for (;;)
    {
        const GLenum error = getError();
        if (error == GL_NO_ERROR)
            return reports == 0;
        const char* text;
        switch (error)
        {
            case 0x0500: text = "GL_INVALID_ENUM: enum argument out of range"; break;
            case 0x0501: text = "GL_INVALID_VALUE: Numeric argument out of range"; break;
            case 0x0502: text = "GL_INVALID_OPERATION: Operation illegal in current state"; break;
            case 0x0503: text = "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow"; break;
            case 0x0504: text = "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow"; break;
            case 0x0505: text = "GL_OUT_OF_MEMORY: Not enough memory left to execute command"; break;
            case 0x0506: text = "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command"; break;
            default: text = "Unknown error"; break;
        }
        core::string message = prefix != nullptr ? core::string(prefix) + ": " + text : core::string(text);
        PostLogMessage(message.c_str(), 0, file, line, 2);
        // Bounds the loop for a context that keeps answering with an error, as a lost one may. The
        // eleventh error is still posted, then the loop gives up.
        if (++reports == 11)
        {
            LogPrintf("GLES: error count exceeds %i, stop reporting errors\n", 10);
            return false;
        }
    }
}

// ---- Start-up and contexts ----

bool ApiGLES::SetCurrentContext(int64_t handle)
{
    // Refuses the no-context value and keeps the former handle. Only the record changes here: the
    // context itself is not made current, and the mirrored state is not reset.
    if (handle == kGLESNoContext)
        return false;
    m_CurrentContext = handle;
    return true;
}

// Starts the object on the context that is current now. Loading comes before detection, which
// queries the driver through this object, and detection before the translation tables, which are
// built from the caps. The GL state itself is not touched; that is left to Invalidate.
void ApiGLES::Init(int& level)
{
    m_CurrentContext = GetShellCurrentContextGLES();
    s_CurrentApiGLES = this;
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.gles.level = level;
    LoadEntryPoints(level);
    DetectGLESCapsAndVendor(*this, caps, level);
    // Stored again after detection so that m_Level, the caller's level and the level the tables
    // are built for agree.
    m_Level = level;
    m_Translate->Build(caps, level);
    for (uint32_t& target : m_TextureTargets)
        target = GL_TEXTURE_2D;
}

uint32_t ApiGLES::ForeignSafeName(const GLContainerHandle& handle) const
{
    // Framebuffers and vertex arrays are not shared between contexts, so name 3 made in one
    // context may be an unrelated object in another. Such a name becomes the invalid name instead
    // of hitting the wrong object. Name 0 is the default object in each context and passes
    // through.
    return handle.name != 0 && handle.context != m_CurrentContext ? kGLESInvalidName : handle.name;
}

// Puts the driver into a known state and makes the mirror match it, for a new context or after
// other code has changed GL state. The helpers rely on this agreement: a mirror that differs from
// the driver makes them skip calls that are needed.
void ApiGLES::Invalidate(GLContextRegistry* registry)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLESCaps& gles = caps.gles;
    m_CurrentContext = GetShellCurrentContextGLES();
    // With the cache off the helpers below send their call even if the mirror already holds the
    // wanted value, since at this point the mirror cannot be believed.
    m_CacheEnabled = false;
    m_EnabledCaps = 0;

    GLES_CALL(glDisable, GL_DEPTH_TEST);
    for (GLESCapability capability : {kGLCapBlend, kGLCapSampleAlphaToCoverage, kGLCapStencilTest, kGLCapPolygonOffsetFill, kGLCapScissorTest})
        Disable(capability);
    Enable(kGLCapDither);
    if (gles.isDesktop && caps.features.hasMultisample)
        Enable(kGLCapMultisample);
    if (gles.enableSeamlessCubemaps)
        Enable(kGLCapTextureCubeMapSeamless);
    // Desktop GL ignores the point size written by a vertex shader unless this is enabled; ES has
    // no such switch and uses the written size.
    if (gles.isDesktop)
        Enable(kGLCapProgramPointSize);

    GLES_CALL(glDepthMask, GL_FALSE);
    // The depth test stays on with GL_ALWAYS and writes off, which lets every fragment pass.
    // SetDepthFunc and SetDepthMask can then select any depth state without having to switch the
    // test itself.
    Enable(kGLCapDepthTest);
    GLES_CALL(glDepthFunc, GL_ALWAYS);
    GLES_CALL(glColorMask, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GLES_CALL(glBlendFuncSeparate, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    GLES_CALL(glBlendEquationSeparate, GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        GLES_CALL(glStencilFuncSeparate, face, GL_ALWAYS, 0, 255);
        GLES_CALL(glStencilOpSeparate, face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    GLES_CALL(glStencilMask, 255);
    // Null matches no descriptor, so the next SetStencilState sends its state in full.
    m_StencilDescriptor = nullptr;
    m_StencilReference = 0;

    SetCullMode(2);
    GLES_CALL(glFrontFace, GL_CW);
    if (gles.hasPolygonMode)
        SetPolygonMode(false);
    SetClipDistances(0);

    // The smaller of what the context offers and what the mirror arrays can hold; the loops over
    // units must not pass either.
    const int units = caps.features.maxTextureUnits < kGLESMaxTextureUnits ? caps.features.maxTextureUnits : kGLESMaxTextureUnits;
    for (uint32_t& sampler : m_Samplers)
        sampler = kGLESInvalidName;
    if (gles.hasSamplerObjects)
        for (int unit = 0; unit < units; ++unit)
            BindSampler(unit, 0);

    // The invalid name marks a slot as unknown. The direct calls below bind 0 without recording
    // it, so the first helper bind of each slot reaches the driver. That also suits the element
    // buffer, whose binding belongs to the vertex array bound further down.
    for (uint32_t& buffer : m_Buffers)
        buffer = kGLESInvalidName;
    GLES_CALL(glBindBuffer, GL_ARRAY_BUFFER, 0);
    GLES_CALL(glBindBuffer, GL_ELEMENT_ARRAY_BUFFER, 0);
    if (gles.hasDrawIndirect)
        GLES_CALL(glBindBuffer, GL_DRAW_INDIRECT_BUFFER, 0);
    if (gles.hasCopyBuffer)
    {
        GLES_CALL(glBindBuffer, GL_COPY_READ_BUFFER, 0);
        GLES_CALL(glBindBuffer, GL_COPY_WRITE_BUFFER, 0);
    }
    // Both limits matter: the context's count keeps GL from raising an error, and 64 is the size
    // of the mirror array. The storage and atomic-counter loops below follow the same pattern with
    // 24 and 8.
    if (gles.hasUniformBuffers)
        for (int slot = 0; slot < gles.maxUniformBufferBindings && slot < 64; ++slot)
        {
            m_UniformBuffers[slot] = kGLESInvalidName;
            GLES_CALL(glBindBufferBase, GL_UNIFORM_BUFFER, (GLuint)slot, 0);
        }
    // No real vertex count is -1, so the next SetPatchVertices is sent.
    m_PatchVertices = -1;
    if ((caps.shaderCaps & kShaderCapsCompute) != 0)
    {
        for (int slot = 0; slot < gles.maxStorageBufferBindings && slot < 24; ++slot)
        {
            m_StorageBuffers[slot] = kGLESInvalidName;
            GLES_CALL(glBindBufferBase, GL_SHADER_STORAGE_BUFFER, (GLuint)slot, 0);
        }
        for (int slot = 0; slot < gles.maxAtomicCounterBufferBindings && slot < 8; ++slot)
        {
            m_AtomicCounterBuffers[slot] = kGLESInvalidName;
            GLES_CALL(glBindBufferBase, GL_ATOMIC_COUNTER_BUFFER, (GLuint)slot, 0);
        }
        GLES_CALL(glBindBuffer, GL_DISPATCH_INDIRECT_BUFFER, 0);
    }

    m_Program = 0;
    m_ProgramUsesTessellation = false;
    GLES_CALL(glUseProgram, 0);

    m_ActiveUnit = -1;
    // Runs downwards so that unit 0 is the active one when the loop ends.
    for (int unit = units - 1; unit >= 0; --unit)
    {
        m_Textures[unit] = 0;
        BindTexture(unit, 0, GL_TEXTURE_2D);
    }

    // ES 2.0 has no unpack row length, so level 1 is left out.
    if (m_Level >= 2 && m_Level <= 12)
        GLES_CALL(glPixelStorei, GL_UNPACK_ROW_LENGTH, 0);
    // Rows are packed without padding. Three RGB pixels take 9 bytes; with GL's default alignment
    // of 4 the driver would step 12 bytes to the next row and run past the data.
    GLES_CALL(glPixelStorei, GL_PACK_ALIGNMENT, 1);
    GLES_CALL(glPixelStorei, GL_UNPACK_ALIGNMENT, 1);

    // BindFramebuffer compares with its record even while the cache is off, so the records are
    // reset by hand to let the binds below go through.
    m_Framebuffers[0] = GLFramebufferHandle();
    m_Framebuffers[1] = GLFramebufferHandle();
    BindFramebuffer(0, registry != nullptr ? registry->GetCurrentBackBufferFramebuffer() : GLFramebufferHandle::Default());
    BindFramebuffer(1, GLFramebufferHandle::Default());

    m_DefaultVertexArray = registry != nullptr ? registry->GetCurrentVertexArray() : GLVertexArrayHandle::Default();
    if (gles.useVertexArrayObjects)
    {
        m_VertexArray = GLVertexArrayHandle();
        BindVertexArray(m_DefaultVertexArray);
    }
    const int attributes = gles.maxVertexAttributes < kGLESMaxVertexAttributes ? gles.maxVertexAttributes : kGLESMaxVertexAttributes;
    // Has to come after the vertex array is bound, because the enabled attributes are part of that
    // object's state.
    for (int attribute = 0; attribute < attributes; ++attribute)
        DisableVertexAttrib(attribute);
    m_EnabledAttributes = 0;
    std::memset(m_Attributes, 0, sizeof(m_Attributes));
    // Turned on last: from here the mirror describes the driver and repeated calls may be dropped.
    m_CacheEnabled = true;
}

// ---- Cached state ----

void ApiGLES::Enable(GLESCapability capability)
{
    // One bit per capability, so capability 3 is held in bit value 8. The record is updated even
    // when the cache is off, which is how Invalidate rebuilds it.
    const uint32_t bit = 1u << capability;
    if (m_CacheEnabled && (m_EnabledCaps & bit) != 0)
        return;
    m_EnabledCaps |= bit;
    GLES_CALL(glEnable, TranslateGLES::Capability(capability));
}

void ApiGLES::Disable(GLESCapability capability)
{
    const uint32_t bit = 1u << capability;
    if (m_CacheEnabled && (m_EnabledCaps & bit) == 0)
        return;
    m_EnabledCaps &= ~bit;
    GLES_CALL(glDisable, TranslateGLES::Capability(capability));
}

// Besides the program, remembers whether it has tessellation stages, which makes the draws submit
// patches. The flag is taken only when the program changes, so a given program must come with the
// same flag each time.
void ApiGLES::UseProgram(uint32_t program, bool usesTessellation)
{
    if (m_CacheEnabled && m_Program == program)
        return;
    m_Program = program;
    m_ProgramUsesTessellation = usesTessellation;
    GLES_CALL(glUseProgram, program);
}

void ApiGLES::ActiveTexture(int unit)
{
    if (m_CacheEnabled && m_ActiveUnit == unit)
        return;
    m_ActiveUnit = unit;
    GLES_CALL(glActiveTexture, GL_TEXTURE0 + (GLenum)unit);
}

// Binds a texture to a unit and, on each path, leaves that unit active, so callers may follow with
// calls that act on the active unit. Names alone are compared, since a texture object is tied to
// the target of its first binding.
void ApiGLES::BindTexture(int unit, uint32_t name, uint32_t target)
{
    if (m_CacheEnabled && m_ActiveUnit == unit)
    {
        if (m_Textures[unit] == name)
            return;
    }
    else
    {
        GLES_CALL(glActiveTexture, GL_TEXTURE0 + (GLenum)unit);
        m_ActiveUnit = unit;
        // The unit had to be activated in any case; the bind itself can still be dropped if the
        // texture is already there.
        if (m_CacheEnabled && m_Textures[unit] == name)
            return;
    }
    GLES_CALL(glBindTexture, target, name);
    m_Textures[unit] = name;
    m_TextureTargets[unit] = target;
}

// For work on a texture where the unit does not matter: it avoids a unit switch. While no unit is
// known to be active, as after Invalidate clears the record, unit 0 is used.
void ApiGLES::BindTextureOnActiveUnit(uint32_t name, uint32_t target)
{
    if (m_ActiveUnit < 0)
    {
        BindTexture(0, name, target);
        return;
    }
    if (m_CacheEnabled && m_Textures[m_ActiveUnit] == name)
        return;
    GLES_CALL(glBindTexture, target, name);
    m_Textures[m_ActiveUnit] = name;
    m_TextureTargets[m_ActiveUnit] = target;
}

// Removes a texture from the units that hold it. Needed before deletion: GL may hand the same name
// out again, and a mirror still showing it would make the bind of the new texture look redundant.
void ApiGLES::UnbindTextureEverywhere(uint32_t name)
{
    const int active = m_ActiveUnit;
    const int units = GetGraphicsCaps().features.maxTextureUnits < kGLESMaxTextureUnits ? GetGraphicsCaps().features.maxTextureUnits : kGLESMaxTextureUnits;
    for (int unit = 0; unit < units; ++unit)
        if (m_Textures[unit] == name)
            BindTexture(unit, 0, m_TextureTargets[unit]);
    // Unbinding may have moved the active unit. It goes back to the former one, so that callers
    // which rely on the active unit are not disturbed; -1 means there was none to restore.
    if ((!m_CacheEnabled || m_ActiveUnit != active) && active >= 0)
    {
        GLES_CALL(glActiveTexture, GL_TEXTURE0 + (GLenum)active);
        m_ActiveUnit = active;
    }
}

void ApiGLES::BindSampler(int unit, uint32_t sampler)
{
    if (m_CacheEnabled && m_Samplers[unit] == sampler)
        return;
    m_Samplers[unit] = sampler;
    GLES_CALL(glBindSampler, (GLuint)unit, sampler);
}

// Binds a buffer for editing and returns the target that was used. Callers must pass that target
// to their next GL call, because contexts that cannot bind a buffer to an arbitrary target use one
// fixed slot in place of the one asked for.
uint32_t ApiGLES::BindBuffer(uint32_t buffer, int targetIndex)
{
    const GLESCaps& gles = ApiCaps();
    const int slot = gles.bufferBindAnyTarget ? targetIndex : gles.bufferTargetMode;
    const uint32_t target = TranslateGLES::BufferTarget(slot);
    // Six slots are mirrored: 0 element array, 1 array, 2 copy write, 3 copy read, 4 dispatch
    // indirect, 5 draw indirect. Higher slots are not tracked and are bound on each call.
    if (m_CacheEnabled && slot < 6 && m_Buffers[slot] == buffer)
        return target;
    if (slot < 6)
        m_Buffers[slot] = buffer;
    GLES_CALL(glBindBuffer, target, buffer);
    return target;
}

void ApiGLES::BindElementArrayBuffer(uint32_t buffer)
{
    if (m_CacheEnabled && m_Buffers[0] == buffer)
        return;
    m_Buffers[0] = buffer;
    GLES_CALL(glBindBuffer, GL_ELEMENT_ARRAY_BUFFER, buffer);
    // Reached only when the index buffer really changes; a bind dropped above leaves the flag as
    // it was.
    if (GLRenderStateCache* state = GetCurrentRenderStateCacheGLES())
        state->matricesDirty = true;
}

void ApiGLES::BindArrayBuffer(uint32_t buffer)
{
    if (m_CacheEnabled && m_Buffers[1] == buffer)
        return;
    m_Buffers[1] = buffer;
    GLES_CALL(glBindBuffer, GL_ARRAY_BUFFER, buffer);
}

// The shared path of the four indexed binding kinds: bound is the mirror array that belongs to
// target. The slot is not checked, so it must lie inside that array: 64 uniform, 4
// transform-feedback, 24 storage or 8 atomic-counter slots.
void ApiGLES::BindIndexedBuffer(uint32_t* bound, uint32_t target, int slot, uint32_t buffer)
{
    if (m_CacheEnabled && bound[slot] == buffer)
        return;
    bound[slot] = buffer;
    GLES_CALL(glBindBufferBase, target, (GLuint)slot, buffer);
}

void ApiGLES::BindUniformBuffer(int slot, uint32_t buffer) { BindIndexedBuffer(m_UniformBuffers, GL_UNIFORM_BUFFER, slot, buffer); }

void ApiGLES::BindTransformFeedbackBuffer(int slot, uint32_t buffer)
{
    BindIndexedBuffer(m_TransformFeedbackBuffers, GL_TRANSFORM_FEEDBACK_BUFFER, slot, buffer);
}

void ApiGLES::BindShaderStorageBuffer(int slot, uint32_t buffer) { BindIndexedBuffer(m_StorageBuffers, GL_SHADER_STORAGE_BUFFER, slot, buffer); }

void ApiGLES::BindAtomicCounterBuffer(int slot, uint32_t buffer) { BindIndexedBuffer(m_AtomicCounterBuffers, GL_ATOMIC_COUNTER_BUFFER, slot, buffer); }

// Sets how many vertices form one patch, which matters for draws with a tessellating program.
void ApiGLES::SetPatchVertices(int count)
{
    if (m_CacheEnabled && m_PatchVertices == count)
        return;
    m_PatchVertices = count;
    GLES_CALL(glPatchParameteri, GL_PATCH_VERTICES, count);
}

// The handle carries the current context, so ForeignSafeName can later tell whether the name means
// anything where it is used. The name stays 0 if vertex arrays are not available.
GLVertexArrayHandle ApiGLES::GenVertexArray()
{
    GLuint name = 0;
    GLES_CALL(glGenVertexArrays, 1, &name);
    return GLVertexArrayHandle{name, m_CurrentContext};
}

void ApiGLES::BindVertexArray(GLVertexArrayHandle handle)
{
    // Two handles with name 0 count as equal whatever their contexts, since both mean the default
    // vertex array.
    if (m_CacheEnabled && ((handle.name == 0 && m_VertexArray.name == 0) || handle == m_VertexArray))
        return;
    m_VertexArray = handle;
    GLES_CALL(glBindVertexArray, ForeignSafeName(handle));
}

bool ApiGLES::IsVertexArray(GLVertexArrayHandle handle) const
{
    PFN_glIsVertexArray isVertexArray = GLES_ENTRY(glIsVertexArray);
    return isVertexArray != nullptr && isVertexArray(ForeignSafeName(handle)) == GL_TRUE;
}

// Deletes the object and empties the caller's handle. Empty and already deleted handles are
// accepted and ignored.
void ApiGLES::DeleteVertexArray(GLVertexArrayHandle& handle)
{
    if (handle.name == 0 || handle.name == kGLESInvalidName)
        return;
    // Unbound first, so that the record does not keep a name which GL may give to a new vertex
    // array.
    if (m_VertexArray == handle)
        BindVertexArray(GLVertexArrayHandle::Default());
    // A handle from another context turns into the invalid name, which glDeleteVertexArrays
    // ignores, so no object of this context is deleted by mistake.
    const GLuint name = ForeignSafeName(handle);
    GLES_CALL(glDeleteVertexArrays, 1, &name);
    handle = GLVertexArrayHandle();
}

// Mode 0 draws both sides, 1 culls front faces and 2 culls back faces. The face is set before
// culling is enabled.
void ApiGLES::SetCullMode(int mode)
{
    if (m_CacheEnabled && m_CullMode == mode)
        return;
    m_CullMode = mode;
    if (mode == 0)
        Disable(kGLCapCullFace);
    else if (mode == 1 || mode == 2)
    {
        GLES_CALL(glCullFace, mode == 1 ? GL_FRONT : GL_BACK);
        Enable(kGLCapCullFace);
    }
}

void ApiGLES::SetFrontFace(bool clockwise)
{
    GLES_CALL(glFrontFace, clockwise ? GL_CW : GL_CCW);
}

uint32_t ApiGLES::GetTextureTarget(int dimension, uint32_t) const
{
    return TranslateGLES::GetDefaultTarget(dimension);
}

void ApiGLES::SetPolygonMode(bool wireframe)
{
    if (!ApiCaps().hasPolygonMode || (m_CacheEnabled && m_Wireframe == wireframe))
        return;
    // Fill offset does not apply to polygons drawn as lines, so wireframe needs the separate line
    // offset for SetPolygonOffset to keep working.
    m_Wireframe = wireframe;
    if (wireframe)
        Enable(kGLCapPolygonOffsetLine);
    else
        Disable(kGLCapPolygonOffsetLine);
    GLES_CALL(glPolygonMode, GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
}

// Each bit of the mask stands for one clip plane, and only planes that differ from the former mask
// are switched.
void ApiGLES::SetClipDistances(uint32_t mask)
{
    if (!ApiCaps().hasClipDistance || (m_CacheEnabled && m_ClipDistances == mask))
        return;
    const uint32_t old = m_ClipDistances;
    m_ClipDistances = mask;
    // Going from 011 to 110, plane 0 is disabled, plane 1 skipped and plane 2 enabled; at i = 3 no
    // bits are left in either mask and the loop stops.
    for (int i = 0; i < 32 && ((old | mask) >> i) != 0; ++i)
    {
        const uint32_t bit = 1u << i;
        if ((old & bit) == (mask & bit))
            continue;
        if ((mask & bit) != 0)
            GLES_CALL(glEnable, GL_CLIP_DISTANCE0 + (GLenum)i);
        else
            GLES_CALL(glDisable, GL_CLIP_DISTANCE0 + (GLenum)i);
    }
}

void ApiGLES::DisableVertexAttrib(int attribute)
{
    const uint32_t bit = 1u << attribute;
    if (m_CacheEnabled && (m_EnabledAttributes & bit) == 0)
        return;
    m_EnabledAttributes &= ~bit;
    GLES_CALL(glDisableVertexAttribArray, (GLuint)attribute);
}

// Describes where one vertex attribute comes from. A nonzero stride reads it from the buffer; a
// stride of 0 means the mesh lacks the attribute, and the offset then picks one of a few constant
// values. Whether the array is enabled is handled apart from the memo, so an attribute that was
// disabled and returns with the same source is enabled again without resending its pointer.
void ApiGLES::VertexAttribPointer(int attribute, uint32_t buffer, int vertexFormat, int componentCount, int stride, uint64_t offset)
{
    const uint32_t bit = 1u << attribute;
    if (stride != 0)
    {
        if (!m_CacheEnabled || (m_EnabledAttributes & bit) == 0)
        {
            m_EnabledAttributes |= bit;
            GLES_CALL(glEnableVertexAttribArray, (GLuint)attribute);
        }
    }
    else
        DisableVertexAttrib(attribute);
    const VertexAttributeMemo memo{buffer, (uint16_t)vertexFormat, (uint8_t)componentCount, stride, offset};
    if (m_CacheEnabled && m_Attributes[attribute] == memo)
        return;
    m_Attributes[attribute] = memo;
    const GLVertexFormatRow& row = m_Translate->GetVertexFormat(vertexFormat);
    // The attribute pointer takes the buffer bound to GL_ARRAY_BUFFER at the time of the call, so
    // this bind must come first.
    BindArrayBuffer(buffer);
    if (stride != 0)
    {
        const void* pointer = reinterpret_cast<const void*>((uintptr_t)offset);
        // The integer call keeps the values as integers for the shader; the other one converts
        // them to float, scaled to the unit range when normalized is set.
        if (row.isInteger)
            GLES_CALL(glVertexAttribIPointer, (GLuint)attribute, componentCount, row.type, stride, pointer);
        else
            GLES_CALL(glVertexAttribPointer, (GLuint)attribute, componentCount, row.type, row.normalized ? GL_TRUE : GL_FALSE, stride, pointer);
        return;
    }
    // Constants by offset. For format 0, offset 0 gives (0, 0, -1, 0) and other offsets (1, 0, 0,
    // -1). For other formats 0 gives (0, 0, 1, 0), 4 gives (1, 0, 0, 1), 8 gives (1, 1, 1, 1) and
    // the rest zero.
    float value[4] = {0, 0, 0, 0};
    if (vertexFormat == 0)
    {
        if (offset == 0)
            value[2] = -1;
        else
            value[0] = 1, value[3] = -1;
    }
    else if (offset == 0)
        value[2] = 1;
    else if (offset == 4)
        value[0] = 1, value[3] = 1;
    else if (offset == 8)
        value[0] = value[1] = value[2] = value[3] = 1;
    GLES_CALL(glVertexAttrib4fv, (GLuint)attribute, value);
}

// Descriptor bytes as used here: 0 enable, 1 read mask, 2 write mask, 4 to 7 the front face and 8
// to 11 the back face, each as compare, pass, fail and depth-fail.
void ApiGLES::SetStencilState(const uint8_t descriptor[12], int reference)
{
    // Descriptors are compared by address, not by content. The caller must therefore keep a bound
    // descriptor alive and unchanged, and use a different address for different state.
    if (m_CacheEnabled && m_StencilDescriptor == descriptor && m_StencilReference == reference)
        return;
    m_StencilDescriptor = descriptor;
    m_StencilReference = reference;
    if (descriptor[0] != 0)
        Enable(kGLCapStencilTest);
    else
        Disable(kGLCapStencilTest);
    GLES_CALL(glStencilFuncSeparate, GL_FRONT, TranslateGLES::CompareFunction(descriptor[4]), reference, descriptor[1]);
    // GL wants fail, depth-fail and pass, while the descriptor stores pass first; hence bytes 6, 7
    // and 5.
    GLES_CALL(glStencilOpSeparate, GL_FRONT, TranslateGLES::StencilOperation(descriptor[6]), TranslateGLES::StencilOperation(descriptor[7]), TranslateGLES::StencilOperation(descriptor[5]));
    GLES_CALL(glStencilFuncSeparate, GL_BACK, TranslateGLES::CompareFunction(descriptor[8]), reference, descriptor[1]);
    GLES_CALL(glStencilOpSeparate, GL_BACK, TranslateGLES::StencilOperation(descriptor[10]), TranslateGLES::StencilOperation(descriptor[11]), TranslateGLES::StencilOperation(descriptor[9]));
    GLES_CALL(glStencilMask, descriptor[2]);
}

// Moves from one stencil state to another, sending only what differs. The parameter bound is the
// descriptor the caller believes is set, and its bytes are read as the old values.
void ApiGLES::ChangeStencilState(const uint8_t* bound, const uint8_t descriptor[12], int reference)
{
    // The difference is meaningful only if that belief is right. With no known state, or another
    // descriptor recorded, the whole state is set instead.
    if (!m_CacheEnabled || bound == nullptr || m_StencilDescriptor != bound)
    {
        SetStencilState(descriptor, reference);
        return;
    }
    if (bound == descriptor && m_StencilReference == reference)
        return;
    const bool referenceChanged = m_StencilReference != reference;
    m_StencilDescriptor = descriptor;
    m_StencilReference = reference;
    // Only the zero or nonzero change of byte 0 leads to a call, and Enable and Disable drop
    // repeats.
    if (descriptor[0] != bound[0])
    {
        if (descriptor[0] != 0)
            Enable(kGLCapStencilTest);
        else
            Disable(kGLCapStencilTest);
    }
    // Per face: compare function in the low byte, then pass, fail and depth-fail operations.
    for (int face = 0; face < 2; ++face)
    {
        // The face's four bytes start at 4 for the front and at 8 for the back, and are compared
        // as one word to skip an unchanged face quickly.
        const int at = 4 + face * 4;
        uint32_t wanted, held;
        std::memcpy(&wanted, descriptor + at, 4);
        std::memcpy(&held, bound + at, 4);
        if (wanted == held && !referenceChanged && descriptor[1] == bound[1])
            continue;
        const GLenum glFace = face == 0 ? GL_FRONT : GL_BACK;
        // Compare function, reference and read mask travel in one GL call, so a change of any of
        // them resends it. If just the reference moves from 1 to 2, both faces get this call and
        // no operation call.
        if (referenceChanged || descriptor[1] != bound[1] || descriptor[at] != bound[at])
            GLES_CALL(glStencilFuncSeparate, glFace, TranslateGLES::CompareFunction(descriptor[at]), reference, descriptor[1]);
        if (descriptor[at + 1] != bound[at + 1] || descriptor[at + 2] != bound[at + 2] || descriptor[at + 3] != bound[at + 3])
            GLES_CALL(glStencilOpSeparate, glFace, TranslateGLES::StencilOperation(descriptor[at + 2]), TranslateGLES::StencilOperation(descriptor[at + 3]),
                      TranslateGLES::StencilOperation(descriptor[at + 1]));
    }
    if (descriptor[2] != bound[2])
        GLES_CALL(glStencilMask, descriptor[2]);
}

// ---- Draws and dispatch ----

void ApiGLES::DrawArrays(int topology, int first, int count, int instances)
{
    // A program with tessellation stages accepts patches only, so the requested topology is
    // overridden.
    const GLenum mode = m_ProgramUsesTessellation ? GL_PATCHES : TranslateGLES::Topology(topology);
    const bool timed = BeginTimedDraw();
    // On contexts without instancing the geometry is drawn once, whatever the instance count.
    if (instances > 1 && (GetGraphicsCaps().shaderCaps & kShaderCapsInstancing) != 0)
        GLES_CALL(glDrawArraysInstanced, mode, first, count, instances);
    else
        GLES_CALL(glDrawArrays, mode, first, count);
    // Counts the work over all instances: 6 vertices in 10 instances are booked as 60.
    if (timed)
        EndTimedDraw(false, count * std::max(instances, 1));
}

void ApiGLES::DrawElements(int topology, uint64_t indexOffset, int indexCount, int baseVertex, int instances, int indexSize)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Drawing 32-bit indices as 16-bit ones would give garbage, so the draw is dropped with a
    // warning.
    if (indexSize == 4 && !caps.features.has32BitIndices)
    {
        PostLogMessage("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call", 0, __FILE__, __LINE__, kLogModeWarning);
        return;
    }
    // Any size other than 4 is read as 16-bit indices.
    const GLenum type = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const GLenum mode = m_ProgramUsesTessellation ? GL_PATCHES : TranslateGLES::Topology(topology);
    // The indices lie in the bound element buffer, so the pointer argument carries a byte offset
    // into it. The caller must have bound that buffer.
    const void* indices = reinterpret_cast<const void*>((uintptr_t)indexOffset);
    const bool instanced = instances > 1 && (caps.shaderCaps & kShaderCapsInstancing) != 0;
    const bool timed = BeginTimedDraw();
    if (baseVertex != 0 && caps.gles.hasBaseVertex)
    {
        if (instanced)
            GLES_CALL(glDrawElementsInstancedBaseVertex, mode, indexCount, type, indices, instances, baseVertex);
        else
            GLES_CALL(glDrawElementsBaseVertex, mode, indexCount, type, indices, baseVertex);
    }
    else if (instanced)
        GLES_CALL(glDrawElementsInstanced, mode, indexCount, type, indices, instances);
    else
        GLES_CALL(glDrawElements, mode, indexCount, type, indices);
    if (timed)
        EndTimedDraw(false, indexCount * std::max(instances, 1));
}

void ApiGLES::DrawArraysIndirect(int topology, uint32_t buffer, uint64_t offset)
{
    // Slot 5 is the draw-indirect binding. Both indirect draws share this record, and
    // DeleteBufferObject clears it.
    if (!m_CacheEnabled || m_Buffers[5] != buffer)
    {
        m_Buffers[5] = buffer;
        GLES_CALL(glBindBuffer, GL_DRAW_INDIRECT_BUFFER, buffer);
    }
    GLES_CALL(glDrawArraysIndirect, TranslateGLES::Topology(topology), reinterpret_cast<const void*>((uintptr_t)offset));
}

void ApiGLES::DrawElementsIndirect(int topology, uint32_t buffer, uint64_t offset)
{
    if (!m_CacheEnabled || m_Buffers[5] != buffer)
    {
        m_Buffers[5] = buffer;
        GLES_CALL(glBindBuffer, GL_DRAW_INDIRECT_BUFFER, buffer);
    }
    // The index type is fixed here, so the bound element buffer must hold 16-bit indices. The
    // offset is in bytes from the start of the argument buffer.
    GLES_CALL(glDrawElementsIndirect, TranslateGLES::Topology(topology), GL_UNSIGNED_SHORT, reinterpret_cast<const void*>((uintptr_t)offset));
}

void ApiGLES::DrawCapture(int topology, int vertexCount)
{
    const GLenum mode = TranslateGLES::Topology(topology);
    // The feedback mode names the kind of primitive being captured, so it stays the topology even
    // when the draw itself submits patches. The program and the feedback buffers must be bound
    // beforehand.
    GLES_CALL(glBeginTransformFeedback, mode);
    GLES_CALL(glDrawArrays, m_ProgramUsesTessellation ? GL_PATCHES : mode, 0, vertexCount);
    GLES_CALL(glEndTransformFeedback);
}

void ApiGLES::DispatchCompute(int x, int y, int z)
{
    GLES_CALL(glDispatchCompute, (GLuint)x, (GLuint)y, (GLuint)z);
}

void ApiGLES::DispatchComputeIndirect(uint32_t buffer, uint64_t offset)
{
    // Slot 4 is the dispatch-indirect binding, which Invalidate and DeleteBufferObject also look
    // after.
    if (!m_CacheEnabled || m_Buffers[4] != buffer)
    {
        m_Buffers[4] = buffer;
        GLES_CALL(glBindBuffer, GL_DISPATCH_INDIRECT_BUFFER, buffer);
    }
    GLES_CALL(glDispatchComputeIndirect, (GLintptr)offset);
}

// Clears the parts of the bound draw framebuffer named by the GL bits in mask; a mask of 0 does
// nothing. Depth and stencil clears obey the current write masks, which are not changed here, so
// the caller must have writes enabled.
void ApiGLES::Clear(uint32_t mask, const float color[4], bool alphaOnly, int stencil, float depth)
{
    if (mask == 0)
        return;
    // glClear respects the color mask, so masking off red, green and blue leaves alpha as the one
    // channel written.
    if (alphaOnly)
        GLES_CALL(glColorMask, GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if ((mask & GL_COLOR_BUFFER_BIT) != 0)
        GLES_CALL(glClearColor, color[0], color[1], color[2], color[3]);
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0)
    {
        // ES offers only the float call, and older desktop contexts only the double one.
        if (ApiCaps().hasClearDepthf)
            GLES_CALL(glClearDepthf, depth);
        else
            GLES_CALL(glClearDepth, (GLdouble)depth);
    }
    if ((mask & GL_STENCIL_BUFFER_BIT) != 0)
        GLES_CALL(glClearStencil, stencil);
    const bool timed = BeginTimedDraw();
    GLES_CALL(glClear, mask);
    if (timed)
        EndTimedDraw(true, 0);
    // Leaves all four channels writable, whatever the mask was before. A caller that tracks the
    // color mask must treat it as changed.
    if (alphaOnly)
        GLES_CALL(glColorMask, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void ApiGLES::ReadPixels(int x, int y, int width, int height, uint8_t* rgba) const
{
    // Writes 4 bytes per pixel from the framebuffer bound for reading. With the pack alignment of
    // 1 set in Invalidate the rows are not padded, so 3 x 2 pixels need 24 bytes.
    GLES_CALL(glReadPixels, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

// ---- Framebuffers and renderbuffers ----

GLFramebufferHandle ApiGLES::GenFramebuffer()
{
    GLuint name = 0;
    GLES_CALL(glGenFramebuffers, 1, &name);
    // Tagged with the current context, like the vertex arrays, because framebuffers are not shared
    // between contexts.
    return GLFramebufferHandle{name, m_CurrentContext};
}

void ApiGLES::BindFramebuffer(int kind, GLFramebufferHandle handle)
{
    GLFramebufferHandle& memo = m_Framebuffers[kind];
    // Kind 0 is the draw binding and kind 1 the read binding. This test does not depend on the
    // cache flag.
    if ((handle.name == 0 && memo.name == 0) || handle == memo)
        return;
    const uint32_t target = m_Translate->GetFramebufferTarget(kind);
    // When the translation table gives the single GL_FRAMEBUFFER target, one bind changes both the
    // draw and the read framebuffer, so both records have to follow.
    if (target == GL_FRAMEBUFFER)
        m_Framebuffers[0] = m_Framebuffers[1] = handle;
    else
        memo = handle;
    GLES_CALL(glBindFramebuffer, target != 0 ? target : (GLenum)GL_FRAMEBUFFER, ForeignSafeName(handle));
}

// Deletes a framebuffer after binding the fallback wherever the doomed one is still bound, then
// empties the caller's handle.
void ApiGLES::DeleteFramebuffer(GLFramebufferHandle& handle, GLFramebufferHandle fallback)
{
    if (handle.name == 0 || handle == GLFramebufferHandle())
        return;
    // The fallback must not be the object being deleted; the default framebuffer takes its place.
    if (fallback == handle)
        fallback = GLFramebufferHandle::Default();
    if (m_Framebuffers[0] == handle)
        BindFramebuffer(0, fallback);
    if (m_Framebuffers[1] == handle)
        BindFramebuffer(1, fallback);
    const GLuint name = ForeignSafeName(handle);
    GLES_CALL(glDeleteFramebuffers, 1, &name);
    handle = GLFramebufferHandle();
}

// Copies the rectangle s of source to the rectangle d of destination, resolving samples and
// scaling as needed, and rebinds the framebuffers that were bound before. The intermediate
// framebuffer is used only when a multisampled source must be scaled and the context cannot do
// both in one blit.
void ApiGLES::BlitFramebuffer(GLFramebufferHandle source, int sourceAttachment, GLFramebufferHandle destination,
                              GLFramebufferHandle intermediate, const GLRect& s, const GLRect& d, int maskKind)
{
    const GLFramebufferHandle savedDraw = m_Framebuffers[0];
    const GLFramebufferHandle savedRead = m_Framebuffers[1];
    // GL_SAMPLES describes the draw framebuffer, so the source is bound there for a moment just to
    // ask whether it is multisampled.
    BindFramebuffer(0, source);
    const bool multisampled = GetInteger(GL_SAMPLES) != 0;
    const bool scaled = s.width != d.width || s.height != d.height;
    // Equal sizes need no filtering. From 1920 x 1080 to 1280 x 720 a plain source uses linear
    // filtering, while a multisampled one asks for the scaled resolve, provided the blit is done
    // in one pass.
    const GLenum filter = !scaled ? GL_NEAREST : (multisampled ? GL_SCALED_RESOLVE_FASTEST_EXT : GL_LINEAR);
    const bool twoPasses = scaled && multisampled && !ApiCaps().hasBlitScaled;
    const GLenum mask = TranslateGLES::BlitMask(maskKind);
    // Read before the source replaces the current read framebuffer, because the read buffer
    // belongs to the framebuffer that is bound for reading.
    const int savedReadBuffer = GetInteger(GL_READ_BUFFER);
    BindFramebuffer(1, source);
    if (sourceAttachment != 1)
        GLES_CALL(glReadBuffer, source.name == 0 ? (GLenum)GL_BACK : TranslateGLES::ReadBuffer(sourceAttachment));
    if (twoPasses)
    {
        // First resolve at equal size, which GL requires for a multisampled source without the
        // scaled-blit extension, then scale the resolved image. The first pass writes at the
        // source coordinates, so the intermediate must cover the source rectangle where it lies.
        BindFramebuffer(0, intermediate);
        GLES_CALL(glBlitFramebuffer, s.x, s.y, s.x + s.width, s.y + s.height, s.x, s.y, s.x + s.width, s.y + s.height, mask, GL_NEAREST);
        BindFramebuffer(1, intermediate);
        BindFramebuffer(0, destination);
        GLES_CALL(glBlitFramebuffer, s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y, d.x + d.width, d.y + d.height, mask, GL_LINEAR);
    }
    else
    {
        BindFramebuffer(0, destination);
        GLES_CALL(glBlitFramebuffer, s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y, d.x + d.width, d.y + d.height, mask, filter);
    }
    // The read framebuffer goes back before glReadBuffer is called, so the saved value is applied
    // to the framebuffer it was read from.
    BindFramebuffer(1, savedRead);
    if (sourceAttachment != 1)
        GLES_CALL(glReadBuffer, (GLenum)savedReadBuffer);
    BindFramebuffer(0, savedDraw);
}

void ApiGLES::BlitFramebufferSameSize(GLFramebufferHandle source, int sourceAttachment, GLFramebufferHandle destination,
                                      int width, int height, int maskKind)
{
    if (!ApiCaps().hasBlitFramebuffer)
        return;
    const GLRect rect{0, 0, width, height};
    // With the same rectangle on both sides nothing is scaled, so the two-pass route is not taken
    // and the placeholder intermediate handle is not bound.
    BlitFramebuffer(source, sourceAttachment, destination, GLFramebufferHandle{0, -1}, rect, rect, maskKind);
}

void ApiGLES::SetDrawBuffers(int count, const uint32_t* buffers)
{
    // ES has no glDrawBuffer, so even a single buffer goes through the list there. On desktop a
    // count of 1 or less reads buffers[0], which therefore has to exist.
    if (count > 1 || (m_Level >= 1 && m_Level <= 4))
        GLES_CALL(glDrawBuffers, count, buffers);
    else
        GLES_CALL(glDrawBuffer, buffers[0]);
}

GLFramebufferBits ApiGLES::GetFramebufferBits() const
{
    // Starts from zero, so sample and coverage fields the context does not support read as 0. The
    // values describe the framebuffer bound at the time of the call.
    GLFramebufferBits bits = {};
    bits.red = GetInteger(GL_RED_BITS);
    bits.green = GetInteger(GL_GREEN_BITS);
    bits.blue = GetInteger(GL_BLUE_BITS);
    bits.alpha = GetInteger(GL_ALPHA_BITS);
    bits.depth = GetInteger(GL_DEPTH_BITS);
    bits.stencil = GetInteger(GL_STENCIL_BITS);
    if (GetGraphicsCaps().features.hasMultisample)
    {
        bits.samples = GetInteger(GL_SAMPLES);
        bits.sampleBuffers = GetInteger(GL_SAMPLE_BUFFERS);
    }
    if (ApiCaps().hasCoverageSample)
    {
        bits.coverageSamples = GetInteger(GL_COVERAGE_SAMPLES_NV);
        bits.coverageBuffers = GetInteger(GL_COVERAGE_BUFFERS_NV);
    }
    return bits;
}

// Allocates a renderbuffer and leaves no renderbuffer bound. A sample count of 1 or less, or a
// context without multisampling, gives plain single-sampled storage.
uint32_t ApiGLES::CreateRenderbuffer(int samples, int graphicsFormat, int width, int height)
{
    GLuint name = 0;
    GLES_CALL(glGenRenderbuffers, 1, &name);
    GLES_CALL(glBindRenderbuffer, GL_RENDERBUFFER, name);
    const uint32_t internalFormat = m_Translate->GetFormat(graphicsFormat).internalFormat;
    if (samples > 1 && GetGraphicsCaps().features.hasMultisample)
        GLES_CALL(glRenderbufferStorageMultisample, GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        GLES_CALL(glRenderbufferStorage, GL_RENDERBUFFER, internalFormat, width, height);
    GLES_CALL(glBindRenderbuffer, GL_RENDERBUFFER, 0);
    return name;
}

void ApiGLES::DeleteRenderbuffer(uint32_t& name)
{
    if (name == 0 || name == kGLESInvalidName)
        return;
    GLES_CALL(glBindRenderbuffer, GL_RENDERBUFFER, 0);
    GLES_CALL(glDeleteRenderbuffers, 1, &name);
    // The invalid name makes a second delete through the same variable do nothing.
    name = kGLESInvalidName;
}

// ---- Buffer objects ----

uint32_t ApiGLES::CreateBufferObject(int targetIndex, size_t size, const void* data, uint32_t usage)
{
    GLuint name = 0;
    GLES_CALL(glGenBuffers, 1, &name);
    // The new buffer stays bound at the target chosen for it, and the mirror knows it.
    RespecifyBufferObject(name, targetIndex, size, data, usage);
    return name;
}

// Gives the buffer new storage of the given size, and whatever it held is gone. With null data the
// new contents are undefined until written.
void ApiGLES::RespecifyBufferObject(uint32_t name, int targetIndex, size_t size, const void* data, uint32_t usage)
{
    const uint32_t target = BindBuffer(name, targetIndex);
    GLES_CALL(glBufferData, target, (GLsizeiptr)size, data, usage);
}

void ApiGLES::UpdateBufferObject(uint32_t name, int targetIndex, size_t offset, size_t size, const void* data)
{
    const uint32_t target = BindBuffer(name, targetIndex);
    GLES_CALL(glBufferSubData, target, (GLintptr)offset, (GLsizeiptr)size, data);
}

// Maps a byte range for the access bits given. Returns null when glMapBufferRange is not loaded or
// the driver refuses, so callers must test the result. The pointer holds until UnmapBufferObject.
void* ApiGLES::MapBufferObject(uint32_t name, int targetIndex, size_t offset, size_t length, uint32_t access)
{
    const uint32_t target = BindBuffer(name, targetIndex);
    PFN_glMapBufferRange map = GLES_ENTRY(glMapBufferRange);
    return map != nullptr ? map(target, (GLintptr)offset, (GLsizeiptr)length, access) : nullptr;
}

void ApiGLES::UnmapBufferObject(uint32_t name, int targetIndex)
{
    const uint32_t target = BindBuffer(name, targetIndex);
    GLES_CALL(glUnmapBuffer, target);
}

void ApiGLES::FlushBufferObject(uint32_t name, int targetIndex, size_t offset, size_t length)
{
    const uint32_t target = BindBuffer(name, targetIndex);
    // For ranges mapped with explicit flushing. GL counts this offset from the start of the mapped
    // range, not from the start of the buffer.
    GLES_CALL(glFlushMappedBufferRange, target, (GLintptr)offset, (GLsizeiptr)length);
}

void ApiGLES::CopyBufferObject(uint32_t source, uint32_t destination, size_t sourceOffset, size_t destinationOffset, size_t size)
{
    BindBuffer(destination, 2);
    // The source has its own copy-read binding in slot 3, so it does not push the destination out
    // of slot 2. When source and destination are one buffer, GL requires that the two ranges do
    // not overlap.
    if (!m_CacheEnabled || m_Buffers[3] != source)
    {
        m_Buffers[3] = source;
        GLES_CALL(glBindBuffer, GL_COPY_READ_BUFFER, source);
    }
    GLES_CALL(glCopyBufferSubData, GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, (GLintptr)sourceOffset, (GLintptr)destinationOffset,
              (GLsizeiptr)size);
}

void ApiGLES::ClearBufferObject(uint32_t name, int targetIndex, size_t offset, size_t length)
{
    // Zeroes the range through a mapping. Invalidating it tells the driver that the old bytes are
    // not needed, so it can avoid waiting for the GPU. If mapping fails, the contents stay as they
    // were.
    void* mapped = MapBufferObject(name, targetIndex, offset, length, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (mapped != nullptr)
        std::memset(mapped, 0, length);
    UnmapBufferObject(name, targetIndex);
}

// Takes the buffer out of the mirrored slots before deleting it. GL may give the same name to the
// next buffer, and a stale record would then make its first bind look redundant and be skipped.
void ApiGLES::DeleteBufferObject(uint32_t& name)
{
    if (name == 0 || name == kGLESInvalidName)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLESCaps& gles = caps.gles;
    if (m_Buffers[1] == name)
        BindArrayBuffer(0);
    if (m_Buffers[0] == name)
        BindElementArrayBuffer(0);
    const auto unbind = [&](int index, uint32_t target) {
        if (m_Buffers[index] != name)
            return;
        m_Buffers[index] = 0;
        GLES_CALL(glBindBuffer, target, 0);
    };
    // Bindings that the context does not offer are left alone, since naming their targets would
    // raise a GL error.
    if (gles.hasCopyBuffer)
    {
        unbind(3, GL_COPY_READ_BUFFER);
        unbind(2, GL_COPY_WRITE_BUFFER);
    }
    if ((caps.shaderCaps & kShaderCapsCompute) != 0)
        unbind(4, GL_DISPATCH_INDIRECT_BUFFER);
    if (gles.hasDrawIndirect)
        unbind(5, GL_DRAW_INDIRECT_BUFFER);
    const auto unbindSlots = [&](uint32_t* bound, int count, uint32_t target) {
        for (int slot = 0; slot < count; ++slot)
            if (bound[slot] == name)
                BindIndexedBuffer(bound, target, slot, 0);
    };
    // The counts are the sizes of the mirror arrays, the same limits that Invalidate uses, and not
    // the context's own limits.
    unbindSlots(m_UniformBuffers, 64, GL_UNIFORM_BUFFER);
    unbindSlots(m_TransformFeedbackBuffers, 4, GL_TRANSFORM_FEEDBACK_BUFFER);
    unbindSlots(m_StorageBuffers, 24, GL_SHADER_STORAGE_BUFFER);
    unbindSlots(m_AtomicCounterBuffers, 8, GL_ATOMIC_COUNTER_BUFFER);
    const GLuint deleted = name;
    GLES_CALL(glDeleteBuffers, 1, &deleted);
    name = kGLESInvalidName;
}

// ---- Fences ----

void* ApiGLES::FenceSync()
{
    PFN_glFenceSync fence = GLES_ENTRY(glFenceSync);
    // The fence is signalled once the commands issued before it have completed. Null means that
    // fences are not available, which the functions below accept.
    return fence != nullptr ? (void*)fence(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
}

bool ApiGLES::IsFenceSignaled(void* sync)
{
    PFN_glClientWaitSync wait = GLES_ENTRY(glClientWaitSync);
    // Asks with a timeout of 0 and without flushing, so it does not block. The fence's commands
    // must reach the GPU some other way, for example through Submit(0), or polling may not see it
    // signal. A null fence answers false.
    return wait != nullptr && sync != nullptr && wait((GLsync)sync, 0, 0) == GL_ALREADY_SIGNALED;
}

bool ApiGLES::WaitFence(void* sync, uint64_t timeoutNanoseconds)
{
    PFN_glClientWaitSync wait = GLES_ENTRY(glClientWaitSync);
    if (wait == nullptr || sync == nullptr)
        return false;
    // The flush bit sends the fence to the GPU first; a fence still sitting in the command queue
    // could not signal within the timeout. False stands for a timeout, an error or a null fence
    // alike.
    const GLenum result = wait((GLsync)sync, GL_SYNC_FLUSH_COMMANDS_BIT, (GLuint64)timeoutNanoseconds);
    return result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED;
}

void ApiGLES::DeleteSync(void* sync)
{
    if (sync != nullptr)
        GLES_CALL(glDeleteSync, (GLsync)sync);
}

// ---- Fixed-function values ----

void ApiGLES::SetDepthFunc(uint32_t glFunction) { GLES_CALL(glDepthFunc, glFunction); }

// Not mirrored, like the other setters in this section: each call reaches the driver, so avoiding
// repeats is up to the caller.
void ApiGLES::SetDepthMask(bool write) { GLES_CALL(glDepthMask, write ? GL_TRUE : GL_FALSE); }

// A negative target sets the mask of all draw buffers at once, and a target from 0 up sets that
// one draw buffer. The blend setters below follow the same convention.
void ApiGLES::SetColorMask(int target, bool red, bool green, bool blue, bool alpha)
{
    if (target < 0)
        GLES_CALL(glColorMask, red, green, blue, alpha);
    else
        GLES_CALL(glColorMaski, (GLuint)target, red, green, blue, alpha);
}

void ApiGLES::SetBlendFunc(int target, uint32_t sourceColor, uint32_t destinationColor, uint32_t sourceAlpha, uint32_t destinationAlpha)
{
    if (target < 0)
        GLES_CALL(glBlendFuncSeparate, sourceColor, destinationColor, sourceAlpha, destinationAlpha);
    else
        GLES_CALL(glBlendFuncSeparatei, (GLuint)target, sourceColor, destinationColor, sourceAlpha, destinationAlpha);
}

void ApiGLES::SetBlendEquation(int target, uint32_t color, uint32_t alpha)
{
    if (target < 0)
        GLES_CALL(glBlendEquationSeparate, color, alpha);
    else
        GLES_CALL(glBlendEquationSeparatei, (GLuint)target, color, alpha);
}

// Advanced equations cover color and alpha together, hence the calls that take one equation rather
// than a pair.
void ApiGLES::SetBlendEquationAdvanced(int target, uint32_t equation)
{
    if (target < 0)
        GLES_CALL(glBlendEquation, equation);
    else
        GLES_CALL(glBlendEquationi, (GLuint)target, equation);
}

// With advanced blending, overlapping draws that read what an earlier one wrote need this between
// them, unless the context blends coherently.
void ApiGLES::BlendBarrier() { GLES_CALL(glBlendBarrier); }

void ApiGLES::SetPolygonOffset(float slope, float bias) { GLES_CALL(glPolygonOffset, slope, bias); }

// ---- Samplers ----

uint32_t ApiGLES::CreateSampler(int filter, int wrapU, int wrapV, int wrapW, int anisotropy)
{
    const GraphicsFeatureCaps& features = GetGraphicsCaps().features;
    GLuint sampler = 0;
    GLES_CALL(glGenSamplers, 1, &sampler);
    // Wrap mode 3, mirror once, falls back to mode 2 where the context lacks it.
    const auto wrap = [&](int mode) { return TranslateGLES::WrapMode(mode == 3 && !features.hasMirrorOnceWrap ? 2 : mode); };
    GLES_CALL(glSamplerParameteri, sampler, GL_TEXTURE_WRAP_S, (GLint)wrap(wrapU));
    GLES_CALL(glSamplerParameteri, sampler, GL_TEXTURE_WRAP_T, (GLint)wrap(wrapV));
    if (features.has3DTextures)
        GLES_CALL(glSamplerParameteri, sampler, GL_TEXTURE_WRAP_R, (GLint)wrap(wrapW));
    GLES_CALL(glSamplerParameteri, sampler, GL_TEXTURE_MAG_FILTER, (GLint)TranslateGLES::MagFilter(filter));
    // Made without mip filtering, whereas SetTextureSampling passes the texture's own mipmap flag.
    GLES_CALL(glSamplerParameteri, sampler, GL_TEXTURE_MIN_FILTER, (GLint)TranslateGLES::MinFilter(filter, false));
    // A request for 16 on a context that allows 8 sets 8. A request of 0 leaves GL's default in
    // place.
    if (anisotropy > 0 && features.hasAnisotropicFiltering)
        GLES_CALL(glSamplerParameteri, sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, (GLint)std::min(features.maxAnisotropy, anisotropy));
    return sampler;
}

void ApiGLES::DeleteSampler(uint32_t& name)
{
    if (name == 0 || name == kGLESInvalidName)
        return;
    const GLuint deleted = name;
    GLES_CALL(glDeleteSamplers, 1, &deleted);
    name = kGLESInvalidName;
}

// ---- Texture objects ----

uint32_t ApiGLES::GenTexture()
{
    GLuint name = 0;
    GLES_CALL(glGenTextures, 1, &name);
    return name;
}

uint32_t ApiGLES::CreateTexture(uint32_t target, int graphicsFormat, int mipCount, int samples, int width, int height, int depth)
{
    const uint32_t name = GenTexture();
    (void)AllocateTextureStorage(name, target, graphicsFormat, mipCount, samples, width, height, depth);
    return name;
}

// Gives a texture its storage and basic sampling limits without filling it, then restores the
// active unit's former binding. Formats marked for storage get immutable storage in one call; the
// others are specified level by level. Returns the number of usable levels, which can be smaller
// than mipCount for compressed formats.
int ApiGLES::AllocateTextureStorage(uint32_t name, uint32_t target, int graphicsFormat, int mipCount, int samples, int width, int height, int depth)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLESCaps& gles = caps.gles;
    const int dimension = TranslateGLES::GetTargetDimension(target);
    const GLFormatRow& row = m_Translate->GetFormat(graphicsFormat);
    const bool compressed = IsCompressedFormat((uint32_t)graphicsFormat);

    int levels = mipCount;
    if (mipCount >= 2)
    {
        const GraphicsFormatDesc& desc = GetGraphicsFormatDesc((uint32_t)graphicsFormat);
        const int block = compressed ? std::max({(int)desc.blockWidth, (int)desc.blockHeight, (int)desc.blockDepth, 1}) : 1;
        // Drops the levels smaller than one compression block. With 11 levels and 4 x 4 blocks,
        // whose own chain has 3 levels, 11 - 3 + 1 = 9 remain, and the ninth level of a 1024
        // texture is 4 x 4. Uncompressed formats use a block of 1 and keep the full count.
        levels = std::max(mipCount - CalculateMipMapCount3D(block, block, block) + 1, 1);
    }
    // Where the context can limit the highest mip level the full chain is allocated; elsewhere
    // only the usable levels are, so that no level without contents counts as part of the texture.
    const int storageLevels = gles.hasMipMaxLevel ? mipCount : levels;

    // The same choice of unit as BindTextureOnActiveUnit makes, so that the binding saved here is
    // the one about to be replaced.
    const int unit = m_ActiveUnit < 0 ? 0 : m_ActiveUnit;
    const uint32_t previousName = m_Textures[unit];
    const uint32_t previousTarget = m_TextureTargets[unit];
    BindTextureOnActiveUnit(name, target);

    const bool multisampled = target == GL_TEXTURE_2D_MULTISAMPLE && gles.hasComputeLevel;
    GLint immutable = 0;
    // Immutable storage cannot be specified again. A texture that has it already skips the whole
    // allocation and keeps its storage.
    if (gles.hasTextureStorage)
        GLES_CALL(glGetTexParameteriv, target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    if (immutable == 0)
    {
        // Multisampled textures have no filter state, and setting it would be a GL error.
        if (!multisampled)
        {
            // GL's default minification filter expects mipmaps, which would make a texture with a
            // single level incomplete, so a filter that fits the level count is set here.
            GLES_CALL(glTexParameteri, target, GL_TEXTURE_MIN_FILTER, mipCount < 2 ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
            GLES_CALL(glTexParameteri, target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            if (gles.isNotES2)
                GLES_CALL(glTexParameteri, target, GL_TEXTURE_BASE_LEVEL, 0);
            // Counted from 0, so 9 usable levels give a maximum level of 8.
            if (caps.features.hasMipLevelControl)
                GLES_CALL(glTexParameteri, target, GL_TEXTURE_MAX_LEVEL, levels - 1);
        }
        if (row.useStorage == 0)
        {
            // Level 1 contexts take the unsized format as internal format.
            const GLint internal = (GLint)(m_Level == 1 && !compressed ? row.format : row.internalFormat);
            // Dimension 2 is a plain 2D texture, 4 a cube map whose six face targets have
            // consecutive values from positive X on, 3 a volume, and 5 and 6 are layered textures.
            if (compressed && (dimension == 2 || dimension == 4))
            {
                for (int face = 0; face < (dimension == 4 ? 6 : 1); ++face)
                    GLES_CALL(glCompressedTexImage2D, dimension == 4 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target, 0, row.internalFormat, width, height, 0, 0, nullptr);
            }
            else if (compressed && (dimension == 3 || dimension == 5 || dimension == 6))
            {
                // The full size of level 0, so that sub-image uploads of every slice fit.
                const GLsizei size = (GLsizei)ComputeVolumeSize((uint32_t)width, (uint32_t)height, (uint32_t)depth, (uint32_t)graphicsFormat);
                GLES_CALL(glCompressedTexImage3D, target, 0, row.internalFormat, width, height, depth, 0, size, nullptr);
            }
            else if (dimension == 2)
            {
                if (multisampled)
                    GLES_CALL(glTexImage2DMultisample, target, samples, (GLenum)row.internalFormat, width, height, GL_TRUE);
                else
                    GLES_CALL(glTexImage2D, target, 0, internal, width, height, 0, row.format, row.type, nullptr);
            }
            else if (dimension == 4)
            {
                for (int face = 0; face < 6; ++face)
                    GLES_CALL(glTexImage2D, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internal, width, height, 0, row.format, row.type, nullptr);
            }
            else if (dimension == 3 || dimension == 5 || dimension == 6)
                GLES_CALL(glTexImage3D, target, 0, internal, width, height, depth, 0, row.format, row.type, nullptr);
            // The calls above specified level 0 only; generating mipmaps makes the driver allocate
            // the rest of the chain.
            if (mipCount > 1 && dimension != 7)
                GLES_CALL(glGenerateMipmap, target);
        }
        else if (dimension == 3 || dimension == 5 || dimension == 6)
            GLES_CALL(glTexStorage3D, target, storageLevels, row.internalFormat, width, height, depth);
        else if (multisampled)
            GLES_CALL(glTexStorage2DMultisample, target, samples, row.internalFormat, width, height, GL_TRUE);
        else
            GLES_CALL(glTexStorage2D, target, storageLevels, row.internalFormat, width, height);
    }

    // Puts the earlier texture back unless it was this very one. A remembered target of 0 is not
    // bindable, so the current target stands in for it.
    if (!m_CacheEnabled || m_Textures[unit] != previousName)
        BindTextureOnActiveUnit(previousName, previousTarget == 0 ? target : previousTarget);
    return levels;
}

// Fills the lower levels from the base level, which must have been uploaded, and restores the
// previous binding.
void ApiGLES::GenerateMipmaps(uint32_t name, uint32_t target)
{
    const int unit = m_ActiveUnit < 0 ? 0 : m_ActiveUnit;
    const uint32_t previousName = m_Textures[unit];
    const uint32_t previousTarget = m_TextureTargets[unit];
    BindTextureOnActiveUnit(name, target);
    GLES_CALL(glGenerateMipmap, target);
    if (!m_CacheEnabled || m_Textures[unit] != previousName)
        BindTextureOnActiveUnit(previousName, previousTarget == 0 ? target : previousTarget);
}

void ApiGLES::DeleteTexture(uint32_t& name)
{
    if (name == 0 || name == kGLESInvalidName)
        return;
    // Clears the units that still hold the texture, for the reason given at that method: its name
    // may be handed out again.
    UnbindTextureEverywhere(name);
    const GLuint deleted = name;
    GLES_CALL(glDeleteTextures, 1, &deleted);
    name = kGLESInvalidName;
}

// Uploads one whole mip level of one face or slice and then restores the previous binding.
// imageSize is used for compressed data only; for the rest GL works out the size from the
// dimensions and format. Textures with immutable storage must be written through the sub-image
// calls, while the others can have the level specified anew.
void ApiGLES::UploadTexture(uint32_t name, uint32_t target, int faceOrSlice, int graphicsFormat, int level, int width, int height, int depth,
                            int imageSize, const void* data)
{
    const int dimension = TranslateGLES::GetTargetDimension(target);
    const GLFormatRow& row = m_Translate->GetFormat(graphicsFormat);
    const bool compressed = IsCompressedFormat((uint32_t)graphicsFormat);
    // Cube faces are targets of their own, numbered from positive X: face 2 is positive Y.
    const GLenum uploadTarget = dimension == 4 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + faceOrSlice : target;
    const bool layered = dimension == 5 || dimension == 6;

    const int unit = m_ActiveUnit < 0 ? 0 : m_ActiveUnit;
    const uint32_t previousName = m_Textures[unit];
    const uint32_t previousTarget = m_TextureTargets[unit];
    BindTextureOnActiveUnit(name, target);
    // Compressed slices go through the sub-image call even without immutable storage, because
    // AllocateTextureStorage has already sized the level for the full stack of slices.
    if (compressed && layered)
        GLES_CALL(glCompressedTexSubImage3D, target, level, 0, 0, faceOrSlice, width, height, depth, row.internalFormat, imageSize, data);
    else if (row.useStorage != 0)
    {
        if (compressed)
            GLES_CALL(glCompressedTexSubImage2D, uploadTarget, level, 0, 0, width, height, row.internalFormat, imageSize, data);
        else if (dimension == 3)
            GLES_CALL(glTexSubImage3D, target, level, 0, 0, 0, width, height, depth, row.format, row.type, data);
        else if (layered)
            GLES_CALL(glTexSubImage3D, target, level, 0, 0, faceOrSlice, width, height, depth, row.format, row.type, data);
        else
            GLES_CALL(glTexSubImage2D, uploadTarget, level, 0, 0, width, height, row.format, row.type, data);
    }
    else if (compressed)
        GLES_CALL(glCompressedTexImage2D, uploadTarget, level, row.internalFormat, width, height, 0, imageSize, data);
    else
    {
        const GLint internal = (GLint)(m_Level == 1 ? row.format : row.internalFormat);
        // A volume level arrives complete and can be specified in one go. A layered texture
        // receives one slice at a time; specifying the level anew would discard the other slices,
        // so that case writes into existing storage.
        if (dimension == 3)
            GLES_CALL(glTexImage3D, target, level, internal, width, height, depth, 0, row.format, row.type, data);
        else if (layered)
            GLES_CALL(glTexSubImage3D, target, level, 0, 0, faceOrSlice, width, height, depth, row.format, row.type, data);
        else
            GLES_CALL(glTexImage2D, uploadTarget, level, internal, width, height, 0, row.format, row.type, data);
    }
    if (!m_CacheEnabled || m_Textures[unit] != previousName)
        BindTextureOnActiveUnit(previousName, previousTarget == 0 ? target : previousTarget);
}

// Replaces a rectangle of a level that already has storage; nothing is allocated here. The
// previous binding is restored afterwards.
void ApiGLES::UploadTextureRegion(uint32_t name, uint32_t target, int graphicsFormat, int level, int x, int y, int z, int width, int height,
                                  int depth, int imageSize, const void* data)
{
    const GLFormatRow& row = m_Translate->GetFormat(graphicsFormat);
    const int unit = m_ActiveUnit < 0 ? 0 : m_ActiveUnit;
    const uint32_t previousName = m_Textures[unit];
    const uint32_t previousTarget = m_TextureTargets[unit];
    BindTextureOnActiveUnit(name, target);
    // Compressed regions must start on block boundaries. This path works on 2D data, so z and
    // depth play no part in it.
    if (IsCompressedFormat((uint32_t)graphicsFormat))
        GLES_CALL(glCompressedTexSubImage2D, target, level, x, y, width, height, row.internalFormat, imageSize, data);
    else if (TranslateGLES::GetTargetDimension(target) == 3)
        GLES_CALL(glTexSubImage3D, target, level, x, y, z, width, height, depth, row.format, row.type, data);
    else
        GLES_CALL(glTexSubImage2D, target, level, x, y, width, height, row.format, row.type, data);
    if (!m_CacheEnabled || m_Textures[unit] != previousName)
        BindTextureOnActiveUnit(previousName, previousTarget == 0 ? target : previousTarget);
}

void ApiGLES::CopyTextureImages(uint32_t source, uint32_t sourceTarget, int sourceLevel, int sourceX, int sourceY, int sourceZ,
                                uint32_t destination, uint32_t destinationTarget, int destinationLevel, int destinationX, int destinationY,
                                int destinationZ, int width, int height, int depth, int levelCount, int layerCount)
{
    // Without copy support, or with no layers, the call does nothing and reports nothing, so
    // callers have to choose another way beforehand.
    if (GetGraphicsCaps().features.copyTextureSupport == 0 || layerCount < 1)
        return;
    const bool volume = TranslateGLES::GetTargetDimension(destinationTarget) == 3;
    // One copy per layer and level. Sizes halve with each level and stop at 1: a width of 4 gives
    // 4, 2, 1, 1. Depth halves for volumes only, because the layer count of an array is the same
    // on all its levels.
    for (int layer = 0; layer < layerCount; ++layer)
        for (int level = 0; level < levelCount; ++level)
            GLES_CALL(glCopyImageSubData, source, sourceTarget, sourceLevel + level, sourceX, sourceY, sourceZ + layer, destination,
                      destinationTarget, destinationLevel + level, destinationX, destinationY, destinationZ + layer, std::max(width >> level, 1),
                      std::max(height >> level, 1), volume ? std::max(depth >> level, 1) : depth);
}

// Reserves address space for a partly resident texture. The texture must already be bound to
// target, since nothing is bound here. The page size is written out even when the call fails, and
// sparseLevels only when it succeeds.
bool ApiGLES::CreateSparseTexture(uint32_t target, int graphicsFormat, int levels, int width, int height, int* pageWidth, int* pageHeight,
                                  int* sparseLevels)
{
    const GLFormatRow& row = m_Translate->GetFormat(graphicsFormat);
    GLint pageX = 0, pageY = 0;
    GLES_CALL(glGetInternalformativ, target, row.internalFormat, GL_VIRTUAL_PAGE_SIZE_X_EXT, 1, &pageX);
    GLES_CALL(glGetInternalformativ, target, row.internalFormat, GL_VIRTUAL_PAGE_SIZE_Y_EXT, 1, &pageY);
    *pageWidth = pageX;
    *pageHeight = pageY;
    // A page size of -1 takes any size; 0 takes only 0.
    const auto fits = [](int size, int page) { return page == -1 || (page == 0 ? size == 0 : size % page == 0); };
    // With 128-texel pages a width of 256 passes and 200 does not. GL demands this of the base
    // level, so it is checked before storage is made.
    if (!fits(width, pageX) || !fits(height, pageY))
    {
        ErrorStringFormat("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; trying to create texture of size %ix%i",
                          pageX, pageY, width, height);
        return false;
    }
    // Must precede glTexStorage2D, since the storage becomes immutable there and can no longer be
    // made sparse.
    GLES_CALL(glTexParameteri, target, GL_TEXTURE_SPARSE_EXT, 1);
    GLES_CALL(glTexStorage2D, target, levels, row.internalFormat, width, height);
    GLint sparse = 0;
    GLES_CALL(glGetTexParameteriv, target, GL_NUM_SPARSE_LEVELS_EXT, &sparse);
    *sparseLevels = sparse;
    // Levels from this index on are too small for single pages and form the mip tail, which GL
    // commits as a whole, so one call at its first level is enough. For a 1024 texture with 4
    // sparse levels this is level 4 at 64 x 64.
    if (sparse < levels)
        CommitSparsePage(target, sparse, 0, 0, 0, std::max(width >> sparse, 1), std::max(height >> sparse, 1), 1, true);
    return true;
}

// Gives memory to a region of the texture bound to target, or takes it back when commit is false.
// Offsets and sizes must keep to the page size, except where the region reaches the edge of the
// level.
void ApiGLES::CommitSparsePage(uint32_t target, int level, int x, int y, int z, int width, int height, int depth, bool commit)
{
    GLES_CALL(glTexPageCommitment, target, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
}

// Makes a buffer's contents readable as a texture with the given format. The texture refers to the
// buffer rather than copying it, so later writes to the buffer show through.
void ApiGLES::SetTextureBuffer(uint32_t name, int graphicsFormat, uint32_t buffer)
{
    const int unit = m_ActiveUnit < 0 ? 0 : m_ActiveUnit;
    const uint32_t previousName = m_Textures[unit];
    const uint32_t previousTarget = m_TextureTargets[unit];
    BindTextureOnActiveUnit(name, GL_TEXTURE_BUFFER);
    GLES_CALL(glTexBuffer, GL_TEXTURE_BUFFER, m_Translate->GetFormat(graphicsFormat).internalFormat, buffer);
    if (!m_CacheEnabled || m_Textures[unit] != previousName)
        BindTextureOnActiveUnit(previousName, previousTarget == 0 ? GL_TEXTURE_BUFFER : previousTarget);
}

// Applies filter, wrap and comparison settings to the texture bound to target on the active unit;
// the caller binds it first.
void ApiGLES::SetTextureSampling(uint32_t target, const GLTextureSampling& sampling, int sRGBDecode)
{
    // Multisampled textures are fetched by sample index and have no such state; setting it would
    // raise an error.
    if (target == GL_TEXTURE_2D_MULTISAMPLE)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsFeatureCaps& features = caps.features;
    const auto wrap = [&](int mode) { return (GLint)TranslateGLES::WrapMode(mode == 3 && !features.hasMirrorOnceWrap ? 2 : mode); };
    GLES_CALL(glTexParameteri, target, GL_TEXTURE_WRAP_S, wrap(sampling.wrapU));
    GLES_CALL(glTexParameteri, target, GL_TEXTURE_WRAP_T, wrap(sampling.wrapV));
    if (features.has3DTextures)
        GLES_CALL(glTexParameteri, target, GL_TEXTURE_WRAP_R, wrap(sampling.wrapW));
    GLES_CALL(glTexParameteri, target, GL_TEXTURE_MAG_FILTER, (GLint)TranslateGLES::MagFilter(sampling.filter));
    GLES_CALL(glTexParameteri, target, GL_TEXTURE_MIN_FILTER, (GLint)TranslateGLES::MinFilter(sampling.filter, sampling.hasMipmaps));
    // Clamped to the context's maximum as in CreateSampler; 0 leaves the texture's current value.
    if (sampling.anisotropy > 0 && features.hasAnisotropicFiltering)
        GLES_CALL(glTexParameterf, target, GL_TEXTURE_MAX_ANISOTROPY_EXT, (GLfloat)std::min(features.maxAnisotropy, sampling.anisotropy));
    if (features.hasLodBias)
        GLES_CALL(glTexParameterf, target, GL_TEXTURE_LOD_BIAS, sampling.mipBias);
    if (features.hasShadowSamplers)
    {
        // Mode 1 turns depth comparison off and mode 0 turns it on with less-or-equal; other
        // values leave the texture as it is.
        if (sampling.compareMode == 1)
            GLES_CALL(glTexParameteri, target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        else if (sampling.compareMode == 0)
        {
            GLES_CALL(glTexParameteri, target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            GLES_CALL(glTexParameteri, target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    if (caps.gles.hasSRGBDecode)
        GLES_CALL(glTexParameteri, target, GL_TEXTURE_SRGB_DECODE_EXT, (GLint)TranslateGLES::SRGBDecode(sRGBDecode));
}

// Chooses for each channel the shader sees which stored channel or constant it comes from, for the
// texture bound to target. The four are set one by one because ES has no combined swizzle
// parameter.
void ApiGLES::SetTextureSwizzle(uint32_t target, int red, int green, int blue, int alpha)
{
    GLES_CALL(glTexParameteri, target, GL_TEXTURE_SWIZZLE_R, (GLint)TranslateGLES::Swizzle(red));
    GLES_CALL(glTexParameteri, target, GL_TEXTURE_SWIZZLE_G, (GLint)TranslateGLES::Swizzle(green));
    GLES_CALL(glTexParameteri, target, GL_TEXTURE_SWIZZLE_B, (GLint)TranslateGLES::Swizzle(blue));
    GLES_CALL(glTexParameteri, target, GL_TEXTURE_SWIZZLE_A, (GLint)TranslateGLES::Swizzle(alpha));
}
