#pragma once
// What the graphics device layer needs from the layers above it: the application shell's answers,
// the real devices of each graphics API, the threaded client, the texture layer's device-side
// objects and the graphics-format tables. Every member may be null; its comment names the default.
// A provider copies the current record, sets its members and installs it.
#include <cstddef>
#include <cstdint>

class GfxDevice;
class GfxDeviceWorker;
class SharedMeshData;
class SharedTextureData;
class ThreadedStreamBuffer;

enum class GfxShellQuery : int32_t
{
    SelectedRenderingAPI,  // 2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal
    NotifyGfxInited,       // graphics are up (the answer is ignored)
    ProcessorCount,        // the processors this process may run on (UsableProcessorCount)
    PhysicalMemoryMB,      // 0 when unknown
};

// The texture layer's device-side objects and steps that device creation and reload drive.
enum class GfxTextureService : int32_t
{
    CreateRenderTextureList,
    DestroyRenderTextureList,
    ActivateBackBuffer,       // the back buffer as the active render target
    ReloadAllTextures,        // every texture unloaded from the device and uploaded again
    RecreateRenderTextures,   // every render texture of the list re-created
    CreateGpuFenceQueue,
    DestroyGpuFenceQueue,
    PollGpuFenceQueue,
};

class GpuProgram;
class ShaderPropertySheet;

// One dispatch of the skinning compute shader: the kernel, "g_VertCount", the buffers bound to
// "g_mBones", "g_SourceVBO", "g_SourceSkin" and "g_MeshVertsOut" (by compute buffer id and with the
// name ids of those properties), and the thread groups in x (64 threads a group; y and z are 1).
struct GfxSkinningDispatch
{
    int32_t kernel = 0;
    int32_t vertexCount = 0;
    int32_t vertexCountName = -1;
    int32_t bufferNames[4] = {-1, -1, -1, -1};
    uint32_t bufferIDs[4] = {0, 0, 0, 0};
    int32_t groupsX = 0;
};
struct GpuProgramCreationParams;

struct GfxDeviceServices
{
    // The shell's answers. Null: no rendering API chosen (0), nothing notified, this machine's
    // processor count and physical memory (MachineGfxShellAnswer).
    // Filled by VeltoEGL.
    int64_t (*queryShell)(GfxShellQuery query) = nullptr;
    // The OpenGL ES device for renderer 8, 11 or 17, and the Metal device (renderer 16), allocated
    // with VELTO_NEW under the GfxDevice label. Null: no device for those renderers.
    // Filled by VeltoEGL.
    GfxDevice* (*createGLESDevice)(int renderer) = nullptr;
    // VeltoGfxDeviceMetal's InstallGfxDeviceMetalLayer fills it (the device runs over the Metal
    // layer).
    // Filled by VeltoGfxDeviceMetal.
    GfxDevice* (*createMetalDevice)() = nullptr;
    // The threaded client in front of a new real device, for threading modes 1, 2, 3 and 5. Null:
    // no client (device creation then fails for those modes).
    // Filled by VeltoGfxDeviceThreaded.
    GfxDevice* (*createClientDevice)(int renderer, int flags, int threadingMode) = nullptr;
    // Null: the texture steps do nothing. The texture layer answers the texture reload, the
    // render-texture steps and the fence-queue steps (its pool of GPU fence records).
    // Filled by VeltoTextures.
    void (*runTextureService)(GfxTextureService service) = nullptr;
    // The fallback format of a graphics format (0 ends the chain). Null: no fallbacks.
    // Filled by VeltoImage.
    int (*getFallbackFormat)(int graphicsFormat) = nullptr;
    // The linear and sRGB graphics formats of a legacy texture format and of a legacy render-texture
    // format (0 when there is none). Null or false: the format has no pair.
    // Filled by VeltoImage.
    bool (*getTextureFormatPair)(int textureFormat, int* outLinear, int* outSRGB) = nullptr;
    // Filled by VeltoImage.
    bool (*getRenderTextureFormatPair)(int renderTextureFormat, int* outLinear, int* outSRGB) = nullptr;
    // Converts sliceCount consecutive width x height images between graphics formats (compressed
    // sources decoded), rows destinationRowBytes apart; a device uploading a format it cannot sample
    // converts each level through it. Null: such levels are not uploaded.
    // Filled by VeltoTextures.
    void (*convertImages)(uint32_t sourceFormat, const uint8_t* source, uint32_t destinationFormat, uint8_t* destination,
                          uint32_t destinationRowBytes, int32_t width, int32_t height, int32_t sliceCount) = nullptr;
    // The texture id of the engine's default texture for a texture dimension and lookup flags (the
    // built-in textures), bound where a texture property is missing or refused. Null: 0, no texture.
    // Filled by VeltoTextures.
    int32_t (*getDefaultTextureID)(int dimension, int flags) = nullptr;
    // Sets the texture registered under a texture id as the global shader texture of a property
    // name id (a render pass's input attachments). Null: nothing is bound.
    // Filled by VeltoMaterials.
    void (*setGlobalTextureByID)(int nameID, int32_t textureID) = nullptr;
    // The OpenGL ES device's GLSL program built from a combined source (types 2 to 8). Null: no
    // program.
    // Filled by VeltoEGL.
    GpuProgram* (*createGLSLProgram)(const void* data, size_t size, GpuProgramCreationParams& params) = nullptr;
    // The Metal program of a compiled blob (types 23 and 24). Null: no program. VeltoGfxDeviceMetal's
    // InstallGfxDeviceMetalLayer fills it.
    // Filled by VeltoGfxDeviceMetal.
    GpuProgram* (*createMetalProgram)(int programType, const void* data, size_t size, GpuProgramCreationParams& params) = nullptr;
    // Queues work for the end of this frame (nextFrame: of the following one); it runs once on the
    // main thread and is run at shutdown when still queued. Null: retired device tables are kept
    // until their owner is destroyed.
    // Filled by VeltoAssets.
    void (*queueEndOfFrameCallback)(void (*run)(void* data), void* data, bool nextFrame) = nullptr;
    // Destroys a shader sub-program (its device program included) and frees it; what the devices'
    // DestroySubProgram does. Null: the sub-program is not freed.
    // Filled by VeltoShaderAsset.
    void (*destroySubProgram)(void* subProgram) = nullptr;
    // Applies pass passIndex (the clear flags & 7) of the built-in clear shader with the property
    // sheet and answers the channels the pass reads; -1 when there is no clear shader or its active
    // sub-shader does not have exactly eight passes. Null: -1 (a clear drawn as a quad draws nothing).
    // Filled by VeltoShaderAsset.
    int (*applyClearShaderPass)(int passIndex, const ShaderPropertySheet* properties) = nullptr;
    // Runs one kernel of the built-in skinning compute shader ("internalskinning.compute", looked up
    // once and kept) with its vertex count and four buffers bound; false when the shader does not
    // exist. Null: nothing is skinned on the GPU.
    // Empty in the player: no device of this build offers compute skinning (the OpenGL ES capabilities keep it off even with compute), so nothing reaches it, and the built-in resources carry no skinning kernels.
    bool (*dispatchSkinningKernel)(const GfxSkinningDispatch& dispatch) = nullptr;
    // Whether the camera motion-vector pass can draw on this device (its shader exists and is
    // supported, and the device renders into two half floats); what the scripting
    // SystemInfo.supportsMotionVectors answers. Null: the graphics caps' motion-vector flag.
    // Filled by VeltoRenderLoops.
    bool (*supportsMotionVectors)() = nullptr;
    // The asynchronous texture upload's step and its wait for one command, run with this device: what
    // the base device's AsyncUploadProcess and AsyncUploadSync do. Null: nothing is uploaded.
    // Filled by VeltoTextures.
    void (*asyncUploadProcess)(GfxDevice& device, int timeSliceMs, int bufferSizeMB, int stopTextureID) = nullptr;
    // Filled by VeltoTextures.
    void (*asyncUploadSync)(GfxDevice& device, uint32_t textureID, void* command, uint64_t version, int bufferSizeMB) = nullptr;
    // Runs one command of the threaded client's worker whose real device is the Metal one (inside an
    // autorelease pool); answers what GfxDeviceWorker::RunCommand answers. Null: the worker runs the
    // command itself.
    // Filled by VeltoGfxDeviceMetal.
    int (*runMetalWorkerCommand)(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream) = nullptr;
    // Takes (hold true) or drops (false) one reference to a mesh's or a texture's shared data: a
    // threaded client holds the data its worker still reads (arrays and pixels passed by pointer)
    // from the release call until the worker has executed it. Null: nothing is held, and data passed
    // by pointer must outlive the worker's reading of it.
    // Filled by VeltoMesh.
    void (*holdSharedMeshData)(SharedMeshData* data, bool hold) = nullptr;
    // Filled by VeltoTextures.
    void (*holdSharedTextureData)(SharedTextureData* data, bool hold) = nullptr;
};

const GfxDeviceServices& GetGfxDeviceServices();
// Replaces the whole record.
void InstallGfxDeviceServices(const GfxDeviceServices& services);
// Back to the defaults (all null).
void ResetGfxDeviceServices();

// The shell's answer, or the default named above.
int64_t QueryGfxShell(GfxShellQuery query);
// The default answer without a shell: this machine's processor count (at least 1) and physical
// memory in megabytes (0 when unknown); 0 for the other queries. A shell hook passes the queries it
// has no answer of its own for to it.
int64_t MachineGfxShellAnswer(GfxShellQuery query);
void RunGfxTextureService(GfxTextureService service);
