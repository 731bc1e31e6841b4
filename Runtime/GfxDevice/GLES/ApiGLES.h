#pragma once
// The OpenGL ES device's GL object: the table of GL entry points (every GL call of the device goes
// through it), the extension and driver-string queries, the GL error check, and the cache of the GL
// state the device changes most often, so that a request for a value the context already holds
// issues no GL call. One per device.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "Runtime/GfxDevice/GLES/GLEntryNames.h"
#include "Runtime/Utilities/CoreString.h"

class GLContextRegistry;
class TranslateGLES;
struct GLESDebugMarkerRecord;
struct GraphicsCaps;

// The marker of "no context" and of the empty framebuffer handle's tag.
constexpr int64_t kGLESNoContext = (int64_t)0xdeaddeaddeaddeadULL;
constexpr uint32_t kGLESInvalidName = 0xFFFFFFFFu;

// A framebuffer or vertex array: container objects belong to the context that made them.
struct GLContainerHandle
{
    uint32_t name = kGLESInvalidName;
    int64_t context = kGLESNoContext;

    static GLContainerHandle Default() { return GLContainerHandle{0, -1}; }
    bool operator==(const GLContainerHandle& other) const { return name == other.name && context == other.context; }
    bool operator!=(const GLContainerHandle& other) const { return !(*this == other); }
};
typedef GLContainerHandle GLFramebufferHandle;
typedef GLContainerHandle GLVertexArrayHandle;

// Indices of the capabilities that Enable and Disable take.
enum GLESCapability : int
{
    kGLCapBlend, kGLCapCullFace, kGLCapDebugOutput, kGLCapDebugOutputSynchronous, kGLCapDepthTest,
    kGLCapDither, kGLCapFramebufferSRGB, kGLCapLineSmooth, kGLCapMultisample, kGLCapPolygonOffsetFill,
    kGLCapPolygonOffsetLine, kGLCapRasterizerDiscard, kGLCapSampleAlphaToCoverage, kGLCapScissorTest,
    kGLCapStencilTest, kGLCapTextureCubeMapSeamless, kGLCapProgramPointSize, kGLCapDepthClamp,
    kGLCapabilityCount
};

struct GLRect
{
    int x, y, width, height;
};

// The framebuffer bits of the draw framebuffer; fields not queried stay 0.
struct GLFramebufferBits
{
    int32_t red, green, blue, alpha, depth, stencil, samples, sampleBuffers, coverageSamples, coverageBuffers;
};

enum { kGLESMaxTextureUnits = 32, kGLESMaxVertexAttributes = 15 };

// Sampling settings of a texture: filter 0 point, 1 bilinear, 2 trilinear; wraps 0 repeat, 1 clamp,
// 2 mirror, 3 mirror once; compare mode 0 compare, 1 no compare, other values leave the texture alone.
struct GLTextureSampling
{
    int filter = 1;
    int wrapU = 0, wrapV = 0, wrapW = 0;
    int anisotropy = 1;
    float mipBias = 0.0f;
    bool hasMipmaps = false;
    int compareMode = 2;
};

class ApiGLES
{
public:
    ApiGLES();
    ~ApiGLES();
    ApiGLES(const ApiGLES&) = delete;
    ApiGLES& operator=(const ApiGLES&) = delete;

    // ---- Start-up and contexts ----
    // Records the shell's current context, publishes this object as the process's GL API, loads the
    // entry points, runs the capability detection (which may lower the level) and builds the
    // translation record.
    void Init(int& level);
    // Forgets the cached state, forces the context into the default state with direct GL calls,
    // binds the registry's current framebuffer and vertex array and turns the cache on.
    void Invalidate(GLContextRegistry* registry);
    // Refuses the "no context" marker (false).
    [[nodiscard]] bool SetCurrentContext(int64_t handle);
    int64_t GetCurrentContext() const { return m_CurrentContext; }
    bool IsCacheEnabled() const { return m_CacheEnabled; }
    const TranslateGLES& GetTranslate() const { return *m_Translate; }
    // The record debug markers go through (GLESInsertDebugMarker); lives as long as this object.
    const GLESDebugMarkerRecord* GetDebugMarkerRecord() const { return m_DebugMarker; }
    int GetLevel() const { return m_Level; }

    // ---- Entry points ----
    // Fills the table for the level: the core names, then the fallbacks by level and extension.
    void LoadEntryPoints(int level);
    void* GetEntry(GLEntry entry) const { return m_Entries[entry]; }
    // Lets a test or a measuring tool put its own entry in place (after loading).
    void SetEntry(GLEntry entry, void* function) { m_Entries[entry] = function; }
    [[nodiscard]] bool QueryExtension(const char* name) const;
    core::string GetExtensionString() const;
    // glGetString of GL_VENDOR + which (0 vendor, 1 renderer, 2 version, 3 extensions); "" when null.
    const char* GetDriverString(int which) const;
    // 0 glFlush, 1 glFinish, anything else nothing.
    void Submit(int kind);
    // The draw-time diagnostic's frame mark (VELTO_GLES_DRAW_TIMES=N prints its sums every N frames).
    void MarkDrawTimesFrame();
    // The draw-time diagnostic's times since the last call, in seconds, by the label of the program
    // drawn with ("" for clears and unlabelled programs: a program is labelled with its shader's
    // name); empty while the diagnostic is off.
    static std::map<std::string, double> TakeDrawTimesByProgramLabel();
    // Names a program for the diagnostic's times by label (nothing while it is off; no GL call).
    static void NoteProgramName(uint32_t program, const char* name);
    // One glGetIntegerv value, 0 when the parameter is unknown.
    int GetInteger(uint32_t parameter) const;
    void SetObjectLabel(int objectKind, uint32_t name, const char* label);
    void GetObjectLabel(int objectKind, uint32_t name, int bufferSize, int* outLength, char* outLabel);

    // ---- Cached state ----
    void Enable(GLESCapability capability);
    void Disable(GLESCapability capability);
    bool IsEnabled(GLESCapability capability) const { return (m_EnabledCaps & (1u << capability)) != 0; }
    void UseProgram(uint32_t program, bool usesTessellation = false);
    uint32_t GetProgram() const { return m_Program; }
    void ActiveTexture(int unit);
    void BindTexture(int unit, uint32_t name, uint32_t target);
    void BindTextureOnActiveUnit(uint32_t name, uint32_t target);
    void UnbindTextureEverywhere(uint32_t name);
    uint32_t GetBoundTexture(int unit) const { return m_Textures[unit]; }
    int GetActiveTextureUnit() const { return m_ActiveUnit; }
    void BindSampler(int unit, uint32_t sampler);
    // The GL target used.
    uint32_t BindBuffer(uint32_t buffer, int targetIndex);
    void BindElementArrayBuffer(uint32_t buffer);
    void BindArrayBuffer(uint32_t buffer);
    void BindUniformBuffer(int slot, uint32_t buffer);
    void BindTransformFeedbackBuffer(int slot, uint32_t buffer);
    void BindShaderStorageBuffer(int slot, uint32_t buffer);
    void BindAtomicCounterBuffer(int slot, uint32_t buffer);
    void SetPatchVertices(int count);
    GLVertexArrayHandle GenVertexArray();
    void BindVertexArray(GLVertexArrayHandle handle);
    [[nodiscard]] bool IsVertexArray(GLVertexArrayHandle handle) const;
    void DeleteVertexArray(GLVertexArrayHandle& handle);
    GLVertexArrayHandle GetVertexArrayBinding() const { return m_VertexArray; }
    void SetCullMode(int mode);
    // Not cached: glFrontFace of clockwise or counter-clockwise winding.
    void SetFrontFace(bool clockwise);
    // The target of a texture made outside the engine: every dimension has exactly its default
    // target here, so the answer is that target.
    uint32_t GetTextureTarget(int dimension, uint32_t name) const;
    void SetPolygonMode(bool wireframe);
    void SetClipDistances(uint32_t mask);
    void DisableVertexAttrib(int attribute);
    // A zero stride sets a constant value chosen by format and offset instead of an array.
    void VertexAttribPointer(int attribute, uint32_t buffer, int vertexFormat, int componentCount, int stride, uint64_t offset);
    // The descriptor's address and the reference are the memo: a new descriptor object is a new state.
    void SetStencilState(const uint8_t descriptor[12], int reference);
    // The same change from the bound descriptor (kept alive by the caller): when the memo holds it,
    // only the values that differ reach GL; otherwise as SetStencilState.
    void ChangeStencilState(const uint8_t* bound, const uint8_t descriptor[12], int reference);

    // ---- Draws and dispatch (topology numbers of the device interface) ----
    void DrawArrays(int topology, int first, int count, int instances);
    // Index size 4 needs 32-bit index support; without it the draw is dropped with a warning.
    void DrawElements(int topology, uint64_t indexOffset, int indexCount, int baseVertex, int instances, int indexSize);
    void DrawArraysIndirect(int topology, uint32_t buffer, uint64_t offset);
    void DrawElementsIndirect(int topology, uint32_t buffer, uint64_t offset);
    void DrawCapture(int topology, int vertexCount);
    void DispatchCompute(int x, int y, int z);
    void DispatchComputeIndirect(uint32_t buffer, uint64_t offset);
    // Clears the bits of mask (GL clear bits); alphaOnly writes alpha alone. A zero mask does nothing.
    void Clear(uint32_t mask, const float color[4], bool alphaOnly, int stencil, float depth);
    // The sRGB decode of the back buffer and the like are not kept; glReadPixels of RGBA bytes.
    void ReadPixels(int x, int y, int width, int height, uint8_t* rgba) const;

    // ---- Framebuffers and renderbuffers ----
    GLFramebufferHandle GenFramebuffer();
    // kind 0 draw, 1 read.
    void BindFramebuffer(int kind, GLFramebufferHandle handle);
    GLFramebufferHandle GetFramebufferBinding(int kind) const { return m_Framebuffers[kind]; }
    void DeleteFramebuffer(GLFramebufferHandle& handle, GLFramebufferHandle fallback);
    void BlitFramebuffer(GLFramebufferHandle source, int sourceAttachment, GLFramebufferHandle destination,
                         GLFramebufferHandle intermediate, const GLRect& sourceRect, const GLRect& destinationRect, int maskKind);
    void BlitFramebufferSameSize(GLFramebufferHandle source, int sourceAttachment, GLFramebufferHandle destination,
                                 int width, int height, int maskKind);
    void SetDrawBuffers(int count, const uint32_t* buffers);
    GLFramebufferBits GetFramebufferBits() const;
    uint32_t CreateRenderbuffer(int samples, int graphicsFormat, int width, int height);
    void DeleteRenderbuffer(uint32_t& name);

    // ---- Buffer objects: each binds through BindBuffer with the target index (0 element array,
    // 1 array, 2 copy write) and calls GL on the target it returns ----
    uint32_t CreateBufferObject(int targetIndex, size_t size, const void* data, uint32_t usage);
    // glBufferData again: the driver orphans the old storage.
    void RespecifyBufferObject(uint32_t name, int targetIndex, size_t size, const void* data, uint32_t usage);
    void UpdateBufferObject(uint32_t name, int targetIndex, size_t offset, size_t size, const void* data);
    void* MapBufferObject(uint32_t name, int targetIndex, size_t offset, size_t length, uint32_t access);
    void UnmapBufferObject(uint32_t name, int targetIndex);
    void FlushBufferObject(uint32_t name, int targetIndex, size_t offset, size_t length);
    void CopyBufferObject(uint32_t source, uint32_t destination, size_t sourceOffset, size_t destinationOffset, size_t size);
    // Zeroes the range through a write mapping.
    void ClearBufferObject(uint32_t name, int targetIndex, size_t offset, size_t length);
    // Unbinds the name from every binding point that holds it, then deletes it; the name becomes
    // 0xFFFFFFFF. Names 0 and 0xFFFFFFFF are ignored.
    void DeleteBufferObject(uint32_t& name);

    // ---- Fixed-function values, not cached (the render state cache compares state objects) ----
    void SetDepthFunc(uint32_t glFunction);
    void SetDepthMask(bool write);
    // target -1: every target at once (glColorMask, glBlendFuncSeparate, glBlendEquationSeparate).
    void SetColorMask(int target, bool red, bool green, bool blue, bool alpha);
    void SetBlendFunc(int target, uint32_t sourceColor, uint32_t destinationColor, uint32_t sourceAlpha, uint32_t destinationAlpha);
    void SetBlendEquation(int target, uint32_t color, uint32_t alpha);
    // An advanced blend equation (one for colour and alpha).
    void SetBlendEquationAdvanced(int target, uint32_t equation);
    void BlendBarrier();
    void SetPolygonOffset(float slope, float bias);

    // ---- Samplers ----
    // A sampler object (filter 0 point, 1 bilinear, 2 trilinear; wraps 0 repeat, 1 clamp, 2 mirror,
    // 3 mirror once): minification never uses a mipmapped filter.
    uint32_t CreateSampler(int filter, int wrapU, int wrapV, int wrapW, int anisotropy);
    void DeleteSampler(uint32_t& name);

    // ---- Texture objects ----
    uint32_t GenTexture();
    // GenTexture, then AllocateTextureStorage.
    uint32_t CreateTexture(uint32_t target, int graphicsFormat, int mipCount, int samples, int width, int height, int depth);
    // Storage for the format's row: immutable where the row allows it, else mutable level-0 images
    // (a chain made by mip generation). Levels smaller than one block of a block-compressed format
    // are not counted; the level count allocated is returned. The unit's binding is put back.
    int AllocateTextureStorage(uint32_t name, uint32_t target, int graphicsFormat, int mipCount, int samples, int width, int height, int depth);
    // One level of one face or slice (the face of a cube, the slice of an array); imageSize is the
    // byte size of compressed data.
    void UploadTexture(uint32_t name, uint32_t target, int faceOrSlice, int graphicsFormat, int level, int width, int height, int depth,
                       int imageSize, const void* data);
    void UploadTextureRegion(uint32_t name, uint32_t target, int graphicsFormat, int level, int x, int y, int z, int width, int height,
                             int depth, int imageSize, const void* data);
    // glCopyImageSubData per layer and level (nothing without copy support or layers); z is the 3D
    // offset of 3D textures and the slice otherwise.
    void CopyTextureImages(uint32_t source, uint32_t sourceTarget, int sourceLevel, int sourceX, int sourceY, int sourceZ,
                           uint32_t destination, uint32_t destinationTarget, int destinationLevel, int destinationX, int destinationY,
                           int destinationZ, int width, int height, int depth, int levelCount, int layerCount);
    void GenerateMipmaps(uint32_t name, uint32_t target);
    // Sparse storage of the format's row for the bound texture when the size is a multiple of the
    // driver's page size (logged and false otherwise); the mip tail is committed at once.
    [[nodiscard]] bool CreateSparseTexture(uint32_t target, int graphicsFormat, int levels, int width, int height, int* pageWidth,
                                           int* pageHeight, int* sparseLevels);
    void CommitSparsePage(uint32_t target, int level, int x, int y, int z, int width, int height, int depth, bool commit);
    void SetTextureBuffer(uint32_t name, int graphicsFormat, uint32_t buffer);
    // Sampling parameters of the texture bound to target (not for multisampled textures).
    void SetTextureSampling(uint32_t target, const GLTextureSampling& sampling, int sRGBDecode);
    // Channel sources: 0 red, 1 green, 2 blue, 3 alpha, 4 zero, 5 one.
    void SetTextureSwizzle(uint32_t target, int red, int green, int blue, int alpha);
    // Unbinds the name from every unit (the active unit stays), deletes it; the name becomes
    // 0xFFFFFFFF. Names 0 and 0xFFFFFFFF are ignored.
    void DeleteTexture(uint32_t& name);

    // ---- Fences ----
    // A fence after the commands issued so far (null without sync objects).
    void* FenceSync();
    // Never waits: true when the fence has signalled.
    [[nodiscard]] bool IsFenceSignaled(void* sync);
    // Flushes and waits up to the timeout for the fence; whether it signalled.
    [[nodiscard]] bool WaitFence(void* sync, uint64_t timeoutNanoseconds);
    void DeleteSync(void* sync);

    // ---- Shaders and programs (stages 0 vertex, 1 hull, 2 domain, 3 geometry, 4 fragment, 5 compute) ----
    // Never checks the result: CheckShader does.
    uint32_t CompileShader(int stage, const char* source);
    // False (the log printed or an error posted, the shader deleted) when the compile failed.
    [[nodiscard]] bool CheckShader(uint32_t& shader);
    void DeleteShader(uint32_t& shader);
    uint32_t CreateProgram();
    // Attaches each non-zero shader in the order given.
    uint32_t CreateProgramWithShaders(uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry, uint32_t fragment);
    // Attached and linked, not checked.
    uint32_t CreateComputeProgram(uint32_t computeShader);
    void LinkProgram(uint32_t program);
    // False (the error posted, the program unbound where current and deleted) when the link failed.
    [[nodiscard]] bool CheckProgram(uint32_t& program);
    void DetachShaders(uint32_t program, uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry, uint32_t fragment);
    void DeleteProgram(uint32_t& program);

private:
    friend class GLESCapsDetector;
    uint32_t ForeignSafeName(const GLContainerHandle& handle) const;
    void LoadFallback(GLEntry entry, const char* name, const char* extension, bool replace = false);
    void* Resolve(const char* name) const;
    // One slot of an indexed binding point (its cached names in bound), skipped when the cache holds it.
    void BindIndexedBuffer(uint32_t* bound, uint32_t target, int slot, uint32_t buffer);

    void* m_Entries[kGLEntryCount];
    int m_Level = 0;
    TranslateGLES* m_Translate = nullptr;
    GLESDebugMarkerRecord* m_DebugMarker = nullptr;
    int64_t m_CurrentContext = kGLESNoContext;
    bool m_CacheEnabled = false;

    // The draw-time diagnostic: finishes before and after a draw or clear and sums the time between.
    bool BeginTimedDraw();
    void EndTimedDraw(bool clear, int count);

    GLFramebufferHandle m_Framebuffers[2];
    uint32_t m_Program = 0;
    bool m_ProgramUsesTessellation = false;
    // Element array, array, copy write, copy read, dispatch indirect, draw indirect.
    uint32_t m_Buffers[6];
    uint32_t m_UniformBuffers[64];
    uint32_t m_TransformFeedbackBuffers[4];
    uint32_t m_StorageBuffers[24];
    uint32_t m_AtomicCounterBuffers[8];
    int m_PatchVertices = -1;
    struct VertexAttributeMemo
    {
        uint32_t buffer;
        uint16_t format;
        uint8_t components;
        int32_t stride;
        uint64_t offset;
        bool operator==(const VertexAttributeMemo& o) const { return buffer == o.buffer && format == o.format && components == o.components && stride == o.stride && offset == o.offset; }
    };
    VertexAttributeMemo m_Attributes[kGLESMaxVertexAttributes];
    const uint8_t* m_StencilDescriptor = nullptr;
    int m_StencilReference = 0;
    GLVertexArrayHandle m_VertexArray{0, -1};
    GLVertexArrayHandle m_DefaultVertexArray{0, -1};
    uint32_t m_EnabledAttributes = 0;
    int m_CullMode = 0;
    uint32_t m_EnabledCaps = 0;
    bool m_Wireframe = false;
    uint32_t m_ClipDistances = 0;
    int m_ActiveUnit = -1;
    uint32_t m_Textures[kGLESMaxTextureUnits];
    uint32_t m_TextureTargets[kGLESMaxTextureUnits];
    uint32_t m_Samplers[kGLESMaxTextureUnits];
};

// The process-wide GL API of the device (set by Init), or null.
ApiGLES* GetCurrentApiGLES();

// The address of a GL function in the process's own symbols, or null.
void* GetGLProcAddress(const char* name);

// Reports every pending GL error (at most eleven) as an assertion entry with the prefix, file and
// line; true when none was pending.
[[nodiscard]] bool CheckErrorGLES(const ApiGLES& api, const char* prefix, const char* file, int line);

// The GL version and default shader capability bits of a context level.
struct GLESLevelInfo
{
    int major, minor;
    uint32_t shaderCapabilities;
};
GLESLevelInfo GetGLESLevelInfo(int level);
