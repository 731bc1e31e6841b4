#pragma once
// RenderingCommandBuffer: rendering commands that scripts record once and the engine replays at a
// camera or light event or from a render context. Recording never touches the device: each command is
// a fixed-layout record in one byte stream (CommandBufferFormat.h), and the objects it names are kept
// as instance ids in three lists (A textures, B materials, C render targets), resolved at the start
// of each execution. Shared by reference count; the last Release destroys it.
#include <atomic>
#include <cstdint>

#include "Runtime/Graphics/CommandBuffer/CommandBufferFormat.h"
#include "Runtime/Graphics/CommandBuffer/CommandStream.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class Material;
class Mesh;
class Object;
class RenderTexture;
class Shader;
class ShaderPropertySheet;
struct SharedMaterialData;
class Texture;
struct ShaderPassContext;
class RenderNodeQueue;

// A temporary render texture of an execution, found by its property name id.
struct TempRTPair
{
    int32_t nameID;
    RenderTexture* texture;
};
using TempRTPairs = dynamic_array<TempRTPair>;

struct CommandDrawEntry
{
    int32_t rendererID;   // 0 when the entry draws a mesh
    int32_t meshID;
    uint32_t materialIndex;
    uint8_t flags;        // bit 0: the material must enable instancing
};

class RenderingCommandBuffer
{
public:
    enum { kGraphicsQueue = 3 };

    static RenderingCommandBuffer* Create(MemLabelId label);
    // A private copy (reference count 1) under the source's label: stream, lists, draw entries,
    // property sheets and fences shared by reference, the same name; queue type 3.
    static RenderingCommandBuffer* CreateCopy(const RenderingCommandBuffer& source);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // --- Recording ----------------------------------------------------------------------------
    // A private copy of the sheet; its index, -1 for null.
    int AddPropertySheet(const ShaderPropertySheet* sheet);
    void AddDrawMesh(const Matrix4x4f& matrix, const Mesh* mesh, const Material* material, int subMeshIndex, int pass, const ShaderPropertySheet* properties);
    void AddSetRenderTargetMultiple(int colorCount, const RenderTargetIdentifier* colors, const RenderTargetIdentifier& depth, int mipLevel, int cubeFace,
                                    int depthSlice);
    void AddBlit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& dest, const Material* material, int pass, const float scale[2],
                 const float offset[2]);
    void AddGetTempRT(int32_t nameID, int width, int height, int colorFormat, int depthBits, int filterMode, int readWrite, int antiAliasing, bool randomWrite,
                      int memorylessMode, bool dynamicScale);
    void AddReleaseTempRT(int32_t nameID);
    void AddSetGlobalFloat(int32_t nameID, float value);
    void AddSetGlobalVector(int32_t nameID, const Vector4f& value);
    void AddSetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& identifier);

    // Empties the stream (storage kept) and every list; the name and label stay.
    void Clear();
    void SetName(const char* name) { m_Name.assign(name); }
    const core::string& GetName() const { return m_Name; }
    MemLabelId GetLabel() const { return m_Label; }
    int GetQueueType() const { return m_QueueType; }
    void SetQueueType(int queueType) { m_QueueType = queueType; }

    // Raw stream access, for execution and for writers of kinds that have no recording operation.
    CommandStream& GetStream() { return m_Stream; }
    const CommandStream& GetStream() const { return m_Stream; }
    // Appends a 32-bit kind and an empty payload of n bytes at the kind's alignment; the payload.
    uint8_t* AppendCommand(int kind, size_t payloadSize);

    const dynamic_array<ShaderPropertySheet*>& GetPropertySheets() const { return m_PropertySheets; }
    const dynamic_array<CommandDrawEntry>& GetDrawEntries() const { return m_DrawEntries; }
    const dynamic_array<int32_t>& GetTextureIDs() const { return m_TextureIDs; }
    const dynamic_array<int32_t>& GetMaterialIDs() const { return m_MaterialIDs; }
    const dynamic_array<int32_t>& GetRenderTargetIDs() const { return m_RenderTargetIDs; }
    uint32_t AddTextureID(int32_t id) { m_TextureIDs.push_back(id); return uint32_t(m_TextureIDs.size() - 1); }
    uint32_t AddMaterialID(int32_t id) { m_MaterialIDs.push_back(id); return uint32_t(m_MaterialIDs.size() - 1); }
    uint32_t AddRenderTargetID(int32_t id) { m_RenderTargetIDs.push_back(id); return uint32_t(m_RenderTargetIDs.size() - 1); }

    // --- Execution (RenderingCommandBufferExecution.cpp) ---------------------------------------
    void ExecuteCommandBuffer(ShaderPassContext& passContext, RenderNodeQueue* queue, bool keepState, TempRTPairs* temporaries, int queueType,
                              Texture* cameraTarget);
    // Turns an identifier into a texture; texture arrives holding the command's list object.
    [[nodiscard]] bool ResolveRenderTarget(int type, int32_t nameID, const char* context, Texture*& texture);
    // A plug-in's texture: a non-zero instance id directly, else the identifier (its result ignored).
    Texture* ResolvePluginTexture(int type, int32_t nameID, int32_t instanceID, const char* context);
    TempRTPair* FindTempRTPair(int32_t nameID);
    void ReleaseTempRTs();
    void CleanupAfterExecution();
    bool IsSetUpForExecution() const { return m_ActiveTempRTs != nullptr; }

private:
    explicit RenderingCommandBuffer(MemLabelId label);
    RenderingCommandBuffer(const RenderingCommandBuffer& source);
    ~RenderingCommandBuffer();

    void ExecuteCommands(ShaderPassContext& passContext, int queueType, struct CommandBufferExecutionState& state);
    void ExecuteBlit(ShaderPassContext& passContext, const CommandBlit& command, CommandBufferExecutionState& state);
    // Draw commands (RenderingCommandBufferDraws.cpp): the render node of every draw entry, then the
    // draws of kinds 0 to 5 over them.
    void PrepareDrawNodes(RenderNodeQueue* queue);
    void ExecuteDraw(int kind, const uint8_t* payload, ShaderPassContext& passContext);

    MemLabelId m_Label;
    std::atomic<int> m_RefCount{1};
    CommandStream m_Stream;
    dynamic_array<ShaderPropertySheet*> m_PropertySheets;
    dynamic_array<SharedMaterialData*> m_MaterialData;
    Texture* m_BuiltinTextures[kRenderTargetTypeBuiltinCount] = {};
    bool* m_BuiltinFlags = nullptr;
    TempRTPairs m_OwnTempRTs;
    TempRTPairs* m_ActiveTempRTs = nullptr;
    dynamic_array<CommandDrawEntry> m_DrawEntries;
    dynamic_array<int32_t> m_DrawNodeIndices;
    RenderNodeQueue* m_NodeQueue = nullptr;
    dynamic_array<int32_t> m_TextureIDs;
    dynamic_array<Object*> m_Textures;
    dynamic_array<int32_t> m_MaterialIDs;
    dynamic_array<Material*> m_Materials;
    dynamic_array<Shader*> m_Shaders;
    dynamic_array<int32_t> m_RenderTargetIDs;
    dynamic_array<Object*> m_RenderTargets;
    core::string m_Name;
    int m_QueueType = kGraphicsQueue;
};
