/*
 * Supplies the GL constants and function-pointer types through which the device calls entry points
 * looked up at run time. The ES 3.2 and extension headers come first, so each #ifndef below only
 * fills a gap they leave. A few signatures are written out by hand, and the PFN_ aliases then give
 * the entries one naming scheme. An alias only fixes a signature: whether the entry exists depends
 * on the context's level and extensions, so a pointer type here is no promise that the call is
 * available.
 */
#pragma once
// The GL enums and function types the OpenGL ES device's sources use (never the linked functions).
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>

// Desktop GL enums the device also sends.
#ifndef GL_MULTISAMPLE
#define GL_MULTISAMPLE 0x809D
#endif
#ifndef GL_TEXTURE_CUBE_MAP_SEAMLESS
// ES 3 filters across cube faces without a switch, so only a desktop context accepts this as a
// glEnable capability; ES answers GL_INVALID_ENUM.
#define GL_TEXTURE_CUBE_MAP_SEAMLESS 0x884F
#endif
#ifndef GL_PROGRAM_POINT_SIZE
// Desktop GL ignores the shader's gl_PointSize until this is enabled, while ES honours it without
// a switch.
#define GL_PROGRAM_POINT_SIZE 0x8642
#endif
#ifndef GL_DEPTH_CLAMP
#define GL_DEPTH_CLAMP 0x864F
#endif
#ifndef GL_POLYGON_OFFSET_LINE
#define GL_POLYGON_OFFSET_LINE 0x2A02
#endif
#ifndef GL_LINE_SMOOTH
#define GL_LINE_SMOOTH 0x0B20
#endif
#ifndef GL_FRAMEBUFFER_SRGB
// EXT_sRGB_write_control uses the same value on ES, so one constant serves both kinds of context.
#define GL_FRAMEBUFFER_SRGB 0x8DB9
#endif
#ifndef GL_LINE
// GL_LINE and GL_FILL are modes for glPolygonMode, which core ES does not have.
#define GL_LINE 0x1B01
#endif
#ifndef GL_FILL
#define GL_FILL 0x1B02
#endif
#ifndef GL_CLIP_DISTANCE0
// Clip distance i is enabled as this value plus i, so the third one is 0x3002.
#define GL_CLIP_DISTANCE0 0x3000
#endif
#ifndef GL_MAX_TRANSFORM_FEEDBACK_BUFFERS
#define GL_MAX_TRANSFORM_FEEDBACK_BUFFERS 0x8E70
#endif
#ifndef GL_STEREO
#define GL_STEREO 0x0C33
#endif
#ifndef GL_MAX_SAMPLES_IMG
#define GL_MAX_SAMPLES_IMG 0x9135
#endif
#ifndef GL_COVERAGE_SAMPLES_NV
// Both names belong to the same NV extension, so testing for the first one is enough to define the
// pair.
#define GL_COVERAGE_SAMPLES_NV 0x8ED4
#define GL_COVERAGE_BUFFERS_NV 0x8ED3
#endif
#ifndef GL_SCALED_RESOLVE_FASTEST_EXT
// A glBlitFramebuffer filter that lets one blit resolve samples and scale; without its extension,
// a multisampled source needs equal rectangle sizes.
#define GL_SCALED_RESOLVE_FASTEST_EXT 0x90BA
#endif

// The trailing underscore keeps these hand-written types apart from the standard names, which a GL
// header may already declare.
typedef void (GL_APIENTRYP PFNGLDRAWBUFFERPROC_)(GLenum buffer);
typedef void (GL_APIENTRYP PFNGLPOLYGONMODEPROC_)(GLenum face, GLenum mode);
// Takes a double where glClearDepthf takes a float, so the two entries must not share a pointer
// type.
typedef void (GL_APIENTRYP PFNGLCLEARDEPTHPROC_)(GLdouble depth);
// In EXT_debug_label a length of 0 means a null-terminated label; KHR_debug's glObjectLabel uses a
// negative length for that.
typedef void (GL_APIENTRYP PFNGLLABELOBJECTEXTPROC_)(GLenum type, GLuint object, GLsizei length, const GLchar* label);
typedef void (GL_APIENTRYP PFNGLGETOBJECTLABELEXTPROC_)(GLenum type, GLuint object, GLsizei bufSize, GLsizei* length, GLchar* label);

// The function type of each entry the device calls: PFN_<name>.
typedef PFNGLACTIVETEXTUREPROC PFN_glActiveTexture;
typedef PFNGLBINDTEXTUREPROC PFN_glBindTexture;
typedef PFNGLENABLEPROC PFN_glEnable;
typedef PFNGLDISABLEPROC PFN_glDisable;
typedef PFNGLUSEPROGRAMPROC PFN_glUseProgram;
typedef PFNGLBINDSAMPLERPROC PFN_glBindSampler;
typedef PFNGLBINDBUFFERPROC PFN_glBindBuffer;
// Binding an indexed slot also replaces the target's generic binding, so anything that tracks
// glBindBuffer has to account for this call too.
typedef PFNGLBINDBUFFERBASEPROC PFN_glBindBufferBase;
typedef PFNGLGENVERTEXARRAYSPROC PFN_glGenVertexArrays;
typedef PFNGLBINDVERTEXARRAYPROC PFN_glBindVertexArray;
// Returns false for 0 and also for a generated name that has never been bound, because the object
// only comes into being at its first bind.
typedef PFNGLISVERTEXARRAYPROC PFN_glIsVertexArray;
typedef PFNGLDELETEVERTEXARRAYSPROC PFN_glDeleteVertexArrays;
typedef PFNGLCULLFACEPROC PFN_glCullFace;
typedef PFNGLFRONTFACEPROC PFN_glFrontFace;
typedef PFNGLPOLYGONMODEPROC_ PFN_glPolygonMode;
typedef PFNGLDISABLEVERTEXATTRIBARRAYPROC PFN_glDisableVertexAttribArray;
typedef PFNGLCOLORMASKPROC PFN_glColorMask;
typedef PFNGLCLEARCOLORPROC PFN_glClearColor;
typedef PFNGLCLEARDEPTHFPROC PFN_glClearDepthf;
typedef PFNGLCLEARDEPTHPROC_ PFN_glClearDepth;
typedef PFNGLCLEARSTENCILPROC PFN_glClearStencil;
// Obeys the scissor and the colour, depth and stencil write masks, so a mask left off keeps that
// buffer from being cleared.
typedef PFNGLCLEARPROC PFN_glClear;
typedef PFNGLREADPIXELSPROC PFN_glReadPixels;
typedef PFNGLGETSTRINGPROC PFN_glGetString;
typedef PFNGLGETSTRINGIPROC PFN_glGetStringi;
typedef PFNGLGETINTEGERVPROC PFN_glGetIntegerv;
// Returns one recorded error and clears it; several may be pending, so draining them takes
// repeated calls until GL_NO_ERROR.
typedef PFNGLGETERRORPROC PFN_glGetError;
typedef PFNGLFLUSHPROC PFN_glFlush;
typedef PFNGLFINISHPROC PFN_glFinish;
typedef PFNGLLABELOBJECTEXTPROC_ PFN_glLabelObject;
typedef PFNGLGETOBJECTLABELEXTPROC_ PFN_glGetObjectLabelEXT;
typedef PFNGLDEPTHMASKPROC PFN_glDepthMask;
typedef PFNGLDEPTHFUNCPROC PFN_glDepthFunc;
typedef PFNGLBLENDFUNCSEPARATEPROC PFN_glBlendFuncSeparate;
typedef PFNGLBLENDEQUATIONSEPARATEPROC PFN_glBlendEquationSeparate;
typedef PFNGLSTENCILFUNCSEPARATEPROC PFN_glStencilFuncSeparate;
typedef PFNGLSTENCILOPSEPARATEPROC PFN_glStencilOpSeparate;
typedef PFNGLSTENCILMASKPROC PFN_glStencilMask;
// Row alignment defaults to 4: a three-pixel RGB8 row holds 9 bytes but is read as 12 unless the
// unpack alignment is lowered.
typedef PFNGLPIXELSTOREIPROC PFN_glPixelStorei;
typedef PFNGLGENFRAMEBUFFERSPROC PFN_glGenFramebuffers;
typedef PFNGLBINDFRAMEBUFFERPROC PFN_glBindFramebuffer;
typedef PFNGLDELETEFRAMEBUFFERSPROC PFN_glDeleteFramebuffers;
typedef PFNGLBLITFRAMEBUFFERPROC PFN_glBlitFramebuffer;
typedef PFNGLREADBUFFERPROC PFN_glReadBuffer;
// On an ES framebuffer object, entry i must be GL_COLOR_ATTACHMENTi or GL_NONE; attachments can't
// be reordered here.
typedef PFNGLDRAWBUFFERSPROC PFN_glDrawBuffers;
typedef PFNGLDRAWBUFFERPROC_ PFN_glDrawBuffer;
typedef PFNGLGENRENDERBUFFERSPROC PFN_glGenRenderbuffers;
typedef PFNGLBINDRENDERBUFFERPROC PFN_glBindRenderbuffer;
typedef PFNGLRENDERBUFFERSTORAGEPROC PFN_glRenderbufferStorage;
typedef PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC PFN_glRenderbufferStorageMultisample;
typedef PFNGLDELETERENDERBUFFERSPROC PFN_glDeleteRenderbuffers;
typedef PFNGLGETSHADERPRECISIONFORMATPROC PFN_glGetShaderPrecisionFormat;
typedef PFNGLVERTEXATTRIBPOINTERPROC PFN_glVertexAttribPointer;
// Keeps integer attributes as integers, whereas glVertexAttribPointer converts them to float.
typedef PFNGLVERTEXATTRIBIPOINTERPROC PFN_glVertexAttribIPointer;
typedef PFNGLVERTEXATTRIB4FVPROC PFN_glVertexAttrib4fv;
typedef PFNGLENABLEVERTEXATTRIBARRAYPROC PFN_glEnableVertexAttribArray;
typedef PFNGLDRAWARRAYSPROC PFN_glDrawArrays;
typedef PFNGLDRAWARRAYSINSTANCEDPROC PFN_glDrawArraysInstanced;
typedef PFNGLDRAWELEMENTSPROC PFN_glDrawElements;
typedef PFNGLDRAWELEMENTSINSTANCEDPROC PFN_glDrawElementsInstanced;
// Adds the base to each index after fetching it: index 5 with base 100 reads vertex 105.
typedef PFNGLDRAWELEMENTSBASEVERTEXPROC PFN_glDrawElementsBaseVertex;
typedef PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC PFN_glDrawElementsInstancedBaseVertex;
typedef PFNGLDRAWARRAYSINDIRECTPROC PFN_glDrawArraysIndirect;
typedef PFNGLDRAWELEMENTSINDIRECTPROC PFN_glDrawElementsIndirect;
typedef PFNGLBEGINTRANSFORMFEEDBACKPROC PFN_glBeginTransformFeedback;
typedef PFNGLENDTRANSFORMFEEDBACKPROC PFN_glEndTransformFeedback;
typedef PFNGLDISPATCHCOMPUTEPROC PFN_glDispatchCompute;
typedef PFNGLDISPATCHCOMPUTEINDIRECTPROC PFN_glDispatchComputeIndirect;
typedef PFNGLPATCHPARAMETERIPROC PFN_glPatchParameteri;
typedef PFNGLGENBUFFERSPROC PFN_glGenBuffers;
typedef PFNGLBUFFERDATAPROC PFN_glBufferData;
typedef PFNGLBUFFERSUBDATAPROC PFN_glBufferSubData;
typedef PFNGLDELETEBUFFERSPROC PFN_glDeleteBuffers;
typedef PFNGLMAPBUFFERRANGEPROC PFN_glMapBufferRange;
// A GL_FALSE result means the contents were lost while mapped and have to be written again.
typedef PFNGLUNMAPBUFFERPROC PFN_glUnmapBuffer;
// The offset counts from the start of the mapped range, not of the buffer, and the mapping needs
// GL_MAP_FLUSH_EXPLICIT_BIT.
typedef PFNGLFLUSHMAPPEDBUFFERRANGEPROC PFN_glFlushMappedBufferRange;
typedef PFNGLCOPYBUFFERSUBDATAPROC PFN_glCopyBufferSubData;
typedef PFNGLFENCESYNCPROC PFN_glFenceSync;
typedef PFNGLCLIENTWAITSYNCPROC PFN_glClientWaitSync;
typedef PFNGLDELETESYNCPROC PFN_glDeleteSync;
typedef PFNGLGENTEXTURESPROC PFN_glGenTextures;
typedef PFNGLDELETETEXTURESPROC PFN_glDeleteTextures;
typedef PFNGLTEXPARAMETERIPROC PFN_glTexParameteri;
typedef PFNGLGETTEXPARAMETERIVPROC PFN_glGetTexParameteriv;
typedef PFNGLTEXIMAGE2DPROC PFN_glTexImage2D;
typedef PFNGLTEXIMAGE3DPROC PFN_glTexImage3D;
typedef PFNGLCOMPRESSEDTEXIMAGE2DPROC PFN_glCompressedTexImage2D;
typedef PFNGLCOMPRESSEDTEXIMAGE3DPROC PFN_glCompressedTexImage3D;
// Allocates immutable storage: size, format and level count are then fixed, and a change needs a
// new texture.
typedef PFNGLTEXSTORAGE2DPROC PFN_glTexStorage2D;
typedef PFNGLTEXSTORAGE3DPROC PFN_glTexStorage3D;
typedef PFNGLTEXSTORAGE2DMULTISAMPLEPROC PFN_glTexStorage2DMultisample;
typedef void(GL_APIENTRYP PFN_glTexImage2DMultisample)(GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height, GLboolean fixedsamplelocations);
typedef PFNGLGENERATEMIPMAPPROC PFN_glGenerateMipmap;
typedef PFNGLTEXSUBIMAGE2DPROC PFN_glTexSubImage2D;
typedef PFNGLTEXSUBIMAGE3DPROC PFN_glTexSubImage3D;
typedef PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC PFN_glCompressedTexSubImage2D;
typedef PFNGLCOMPRESSEDTEXSUBIMAGE3DPROC PFN_glCompressedTexSubImage3D;
typedef PFNGLCOPYIMAGESUBDATAPROC PFN_glCopyImageSubData;
typedef PFNGLTEXPARAMETERFPROC PFN_glTexParameterf;
typedef PFNGLGETINTERNALFORMATIVPROC PFN_glGetInternalformativ;
typedef PFNGLTEXBUFFERPROC PFN_glTexBuffer;
// Commits or releases the pages of a sparse texture; offsets and sizes must follow the format's
// page size, except where a region reaches the level's edge.
typedef void(GL_APIENTRYP PFN_glTexPageCommitment)(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width,
                                                  GLsizei height, GLsizei depth, GLboolean commit);
#ifndef GL_TEXTURE_LOD_BIAS
#define GL_TEXTURE_LOD_BIAS 0x8501
#endif
typedef PFNGLCOLORMASKIPROC PFN_glColorMaski;
typedef PFNGLBLENDFUNCSEPARATEIPROC PFN_glBlendFuncSeparatei;
typedef PFNGLBLENDEQUATIONSEPARATEIPROC PFN_glBlendEquationSeparatei;
typedef PFNGLBLENDEQUATIONIPROC PFN_glBlendEquationi;
typedef PFNGLBLENDEQUATIONPROC PFN_glBlendEquation;
typedef PFNGLBLENDBARRIERPROC PFN_glBlendBarrier;
typedef PFNGLPOLYGONOFFSETPROC PFN_glPolygonOffset;
typedef PFNGLGENSAMPLERSPROC PFN_glGenSamplers;
typedef PFNGLDELETESAMPLERSPROC PFN_glDeleteSamplers;
typedef PFNGLSAMPLERPARAMETERIPROC PFN_glSamplerParameteri;
