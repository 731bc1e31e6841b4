// Replaying a command buffer against the device: resolving its lists, snapshotting the device state
// that commands may change, walking the stream once and putting the snapshot back.
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/DeviceMatrixUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Graphics/CommandBuffer/CommandPayloadReading.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureCopy.h"
#include "Runtime/Shaders/Material/ComputeShader.h"
#include "Runtime/Shaders/Material/ImageEffects.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/Material/TextureConversion.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/LogMessageOnce.h"

// The device state found before the stream runs, plus flags that say which parts the commands
// touched. ExecuteCommandBuffer fills it and restores from it, while ExecuteCommands and
// ExecuteBlit only set the flags and the shadow map fields. It lives on the stack of one
// execution, so nested executions each restore their own state.
struct CommandBufferExecutionState
{
    float depthBias = 0.0f;
    float slopeDepthBias = 0.0f;
    bool scissorEnabled = false;
    RectInt scissorRect{};
    Matrix4x4f viewMatrix;
    Matrix4x4f worldMatrix;
    Matrix4x4f projectionMatrix;
    // Eight slots, the same limit that the multiple render target command clamps its colour count
    // to.
    RenderSurfaceBase* colors[8] = {};
    RenderSurfaceBase* depth = nullptr;
    RenderTexture* textures[8] = {};
    int surfaceCount = 0;
    int cubeFace = 0;
    // The pass context's insideCommandBuffer value before this execution, so that a nested run
    // puts back true and an outermost one false.
    bool commandBufferFlag = false;
    // Set by both render target commands and by a blit; while it stays false the old targets are
    // not bound again.
    bool renderTargetChanged = false;
    // Set by enabling as well as disabling the scissor, since either one departs from the
    // snapshot.
    bool scissorChanged = false;
    // The last shadow map whose sampling mode a command changed, and its filter mode before.
    RenderTexture* shadowSamplingTexture = nullptr;
    int shadowSamplingFilterMode = 0;
};

// Turns a recorded instance id into a live object of the wanted type. Id 0, an id that no longer
// resolves and an object of another type all give null, so callers need one null test to cover an
// object destroyed after recording.
Object* ResolvePayloadObject(int32_t instanceID, const TypeRecord* type)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = ResolveInstanceID(instanceID);
    if (object == nullptr || !object->Is(type))
        return nullptr;
    return object;
}

namespace
{
// The texture list is resolved without a type check, so the check happens here, at each use.
Texture* AsTexture(Object* object)
{
    if (object == nullptr || !object->Is<Texture>())
        return nullptr;
    return static_cast<Texture*>(object);
}

// A texture that is not a render texture gives null too. Callers rely on this before binding: in
// the multiple target command, null ends up as the back buffer's surface.
RenderTexture* AsRenderTexture(Object* object)
{
    if (object == nullptr || !object->Is<RenderTexture>())
        return nullptr;
    return static_cast<RenderTexture*>(object);
}

// Argument 2 is the format and the variable arguments start at 3, so the compiler can check calls
// against their format strings.
void PostOnce(int mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PostOnce(int mode, const char* format, ...)
{
    // Longer messages, for example with a long buffer name, are cut to 1023 characters and a
    // terminator.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    PostLogMessageOnce(text, mode);
}

// Mirrors 12 bytes of the custom blit payload, where two of these lie back to back at offsets 12
// and 24. Field order and size are part of the stream layout, so adding a field here would shift
// every later read.
struct CommandFullIdentifier
{
    int32_t type;
    int32_t nameID;
    int32_t instanceID;
};

// A CopyTexture command's mode: 1 the whole texture, 2 every mip of one element, 3 one element and
// mip, 4 a region; other modes copy nothing. Each goes through the copy's argument checks.
void CopyTextureOfCommand(const CommandCopyTexture& command, Texture& source, Texture& dest)
{
    // The copy results are dropped on purpose: a refused copy does not stop the stream.
    switch (command.mode)
    {
        case 1:
            (void)CopyTexture(&source, &dest);
            break;
        case 2:
            (void)CopyTextureElement(&source, command.sourceElement, &dest, command.destElement);
            break;
        case 3:
            (void)CopyTextureElementMip(&source, command.sourceElement, command.sourceMip, &dest, command.destElement, command.destMip);
            break;
        case 4:
            (void)CopyTextureRegion(&source, command.sourceElement, command.sourceMip, command.sourceX, command.sourceY, command.width, command.height,
                                    &dest, command.destElement, command.destMip, command.destX, command.destY);
            break;
        default:
            break;
    }
}

RectInt ToRectInt(const CommandRect& rect)
{
    // The conversion cuts any fraction toward zero, so 99.9 becomes 99 and -0.5 becomes 0.
    return RectInt{int(rect.x), int(rect.y), int(rect.width), int(rect.height)};
}
} // namespace

// Searches the active list from the front, so if a name was added twice the earlier pair is found.
// The result points into the array: adding or removing a pair can invalidate it, so use it before
// the next change to the list.
TempRTPair* RenderingCommandBuffer::FindTempRTPair(int32_t nameID)
{
    // The active list is set by ExecuteCommandBuffer and stays set after it returns, until
    // CleanupAfterExecution. A lookup outside that span posts an error and finds nothing.
    if (m_ActiveTempRTs == nullptr)
    {
        FastPropertyName name;
        name.index = nameID;
        ErrorStringFormat("CommandBuffer %s FindTempRTPair %s called while command buffer is not setup for execution (m_ActiveTempRTs is NULL)",
                          m_Name.c_str(), name.GetName());
        return nullptr;
    }
    for (TempRTPair& pair : *m_ActiveTempRTs)
        if (pair.nameID == nameID)
            return &pair;
    return nullptr;
}

Texture* RenderingCommandBuffer::ResolvePluginTexture(int type, int32_t nameID, int32_t instanceID, const char* context)
{
    if (instanceID != 0)
        return ResolvePayloadObject<Texture>(instanceID);
    // Starts at null because there is no list object to fall back on, so an identifier that names
    // nothing leaves null as the result.
    Texture* texture = nullptr;
    (void)ResolveRenderTarget(type, nameID, context, texture);
    return texture;
}

// Decides in order: the current target, a built-in type, no name at all, then a temporary by name.
// texture is both input and output: the caller's list object survives only when the type is
// neither current nor built-in and the name is -1. True does not promise a texture, since null can
// be a valid answer, so callers that need an object must test for it as well.
bool RenderingCommandBuffer::ResolveRenderTarget(int type, int32_t nameID, const char* context, Texture*& texture)
{
    if (type == kRenderTargetTypeCurrentActive)
    {
        texture = RenderTexture::GetActive(0);
        return true;
    }
    if (type >= kRenderTargetTypeCameraTarget && type <= kRenderTargetTypeBuiltinLast)
    {
        texture = m_BuiltinTextures[type];
        if (texture == nullptr)
        {
            // No camera target texture is a valid state and not an error: null goes back with
            // true, and the target commands pass it on as the back buffer. Other built-in types
            // without a texture warn and fail.
            if (type == kRenderTargetTypeCameraTarget)
                return true;
            PostOnce(kLogModeWarning, "CommandBuffer: built-in render texture type %i not found while executing %s (%s)", type, m_Name.c_str(), context);
            return false;
        }
        RenderTexture* renderTexture = AsRenderTexture(texture);
        // Resolving has a side effect here: m_BuiltinFlags points at the camera's own flags, so
        // using a created built-in render texture clears its flag, also when it is only read, for
        // example as a blit source.
        if (renderTexture != nullptr && renderTexture->IsCreated() && m_BuiltinFlags != nullptr)
            m_BuiltinFlags[type] = 0;
        return true;
    }
    // Name -1 means the identifier names no temporary, so the object the caller put in texture is
    // the answer, even if it is null.
    if (nameID == -1)
        return true;
    TempRTPair* pair = FindTempRTPair(nameID);
    // A pair without a texture counts as not found and falls through to the warning.
    if (pair != nullptr && pair->texture != nullptr)
    {
        texture = pair->texture;
        return true;
    }
    // Clears the caller's list object, so that a failed lookup does not leave a stale texture
    // behind for callers that ignore the result.
    texture = nullptr;
    FastPropertyName name;
    name.index = nameID;
    PostOnce(kLogModeWarning, "CommandBuffer: temporary render texture %s not found while executing %s (%s)", name.GetName(), m_Name.c_str(), context);
    return false;
}

// Gives back the temporaries in the buffer's own list, which are those the stream obtained and did
// not release. Temporaries in a list supplied by the caller of ExecuteCommandBuffer are not
// touched and remain that caller's to release.
void RenderingCommandBuffer::ReleaseTempRTs()
{
    RenderBufferManager* pool = GetRenderBufferManager();
    for (const TempRTPair& pair : m_OwnTempRTs)
        if (pool != nullptr && pair.texture != nullptr)
            pool->ReleaseTempBuffer(pair.texture);
    m_OwnTempRTs.clear_dealloc();
}

// Ends the span that ExecuteCommandBuffer opened. That function does not call this itself, so
// material data and temporaries stay held between executions until the owner calls it. A second
// call finds empty lists and does nothing more.
void RenderingCommandBuffer::CleanupAfterExecution()
{
    ReleaseTempRTs();
    m_ActiveTempRTs = nullptr;
    // Balances the AcquireSharedMaterialData calls of the last execution, one Release for each
    // reference. The list is emptied right after, so neither a repeated cleanup nor the next
    // execution releases them twice.
    for (SharedMaterialData* data : m_MaterialData)
        if (data != nullptr)
            data->Release();
    m_MaterialData.clear_dealloc();
    m_DrawNodeIndices.clear_dealloc();
    m_Shaders.clear_dealloc();
}

// Runs the buffer once: picks the temporary list, resolves built-in textures and object lists,
// prepares draw nodes, takes the state snapshot, walks the stream and restores. The resolving
// steps must come before ExecuteCommands, which indexes the lists directly. Global properties and
// keywords set by commands stay in the pass context afterwards; the snapshot does not cover them.
void RenderingCommandBuffer::ExecuteCommandBuffer(ShaderPassContext& passContext, RenderNodeQueue* queue, bool keepState, TempRTPairs* temporaries,
                                                  int queueType, Texture* cameraTarget)
{
    // This returns before anything is set up, so an empty buffer does not become set up for
    // execution and takes no material references.
    if (m_Stream.GetSize() == 0 || GetGfxDevicePointer() == nullptr)
        return;
    // With a caller's list, a temporary obtained by one buffer can be found by another that runs
    // with the same list; otherwise it goes into the buffer's own list.
    m_ActiveTempRTs = temporaries != nullptr ? temporaries : &m_OwnTempRTs;

    // The camera's built-in textures.
    RenderManager* renderManager = GetRenderManager();
    Camera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr;
    // Refilled on every execution, since the current camera may differ from the last one. Without
    // a camera all slots become null and only an explicit camera target can fill one.
    for (int i = 0; i < kRenderTargetTypeBuiltinCount; ++i)
        m_BuiltinTextures[i] = camera != nullptr ? ResolvePayloadObject<Texture>(camera->GetBuiltinRenderTexture(i)) : nullptr;
    m_BuiltinFlags = camera != nullptr ? camera->GetBuiltinMSAAAllowedFlags() : nullptr;
    // Must follow the loop above, which would otherwise overwrite the caller's target with the
    // camera's.
    if (cameraTarget != nullptr)
        m_BuiltinTextures[kRenderTargetTypeCameraTarget] = cameraTarget;

    // The object lists.
    m_Textures.resize_uninitialized(m_TextureIDs.size());
    // No type check at this stage: entries stay plain objects and are checked where a command uses
    // them. Id 0 and a dead object both give null, and the slot is kept so that the recorded
    // indices still match.
    for (size_t i = 0; i < m_TextureIDs.size(); ++i)
        m_Textures[i] = m_TextureIDs[i] != 0 ? ResolveInstanceID(m_TextureIDs[i]) : nullptr;
    m_RenderTargets.resize_uninitialized(m_RenderTargetIDs.size());
    for (size_t i = 0; i < m_RenderTargetIDs.size(); ++i)
        m_RenderTargets[i] = m_RenderTargetIDs[i] != 0 ? ResolveInstanceID(m_RenderTargetIDs[i]) : nullptr;
    m_Materials.resize_uninitialized(m_MaterialIDs.size());
    for (size_t i = 0; i < m_MaterialIDs.size(); ++i)
        m_Materials[i] = ResolvePayloadObject<Material>(m_MaterialIDs[i]);
    // Material data from an earlier execution of this frame is dropped before it is taken again.
    for (SharedMaterialData* data : m_MaterialData)
        if (data != nullptr)
            data->Release();
    // The new slots are uninitialised, so the loop below must write every one before
    // CleanupAfterExecution or the next run reads them.
    m_MaterialData.resize_uninitialized(m_Materials.size());
    m_Shaders.resize_uninitialized(m_Materials.size());
    // Keeps data and shader at the material's own index. An unresolved material gives null in
    // both, which makes draws skip and turns a material blit into a plain one.
    for (size_t i = 0; i < m_Materials.size(); ++i)
    {
        m_MaterialData[i] = m_Materials[i] != nullptr ? m_Materials[i]->AcquireSharedMaterialData() : nullptr;
        m_Shaders[i] = m_Materials[i] != nullptr ? m_Materials[i]->GetShader() : nullptr;
    }
    // Needs m_Materials from above, and must come before the stream because ExecuteDraw only reads
    // the node indices made here.
    PrepareDrawNodes(queue);

    // The device state snapshot.
    GfxDevice& device = GetGfxDevice();
    CommandBufferExecutionState state;
    device.GetGlobalDepthBias(state.depthBias, state.slopeDepthBias);
    state.scissorEnabled = device.IsScissorEnabled();
    state.scissorRect = device.GetScissorRect();
    state.viewMatrix = device.GetViewMatrix();
    state.worldMatrix = device.GetWorldMatrix();
    state.projectionMatrix = device.GetProjectionMatrix();
    state.surfaceCount = device.GetActiveRenderSurfaces(state.colors, state.depth);
    // The bound of 8 keeps the writes inside the array whatever count the device reports.
    for (int i = 0; i < state.surfaceCount && i < 8; ++i)
        state.textures[i] = RenderTexture::GetActive(i);
    state.cubeFace = device.GetRenderState().activeCubeFace;
    state.commandBufferFlag = passContext.insideCommandBuffer;
    // Set after the old value was saved. With keepState it stays true when this function returns.
    passContext.insideCommandBuffer = true;
    device.ExecuteCommandBufferMarker(queueType);

    ExecuteCommands(passContext, queueType, state);
    // The queue belongs to the caller, so its pointer is dropped as soon as no draw can need it.
    m_NodeQueue = nullptr;

    // Closes an asynchronous run by marking the graphics queue again. This happens even with
    // keepState, because it comes before that return.
    if (queueType != kGraphicsQueue)
        device.ExecuteCommandBufferMarker(kGraphicsQueue);
    // With keepState, everything the commands changed stays in effect: targets, matrices, scissor,
    // depth bias, shadow sampling and the inside flag.
    if (keepState)
        return;
    if (state.shadowSamplingTexture != nullptr)
    {
        state.shadowSamplingTexture->SetDepthCompareMode(0);
        state.shadowSamplingTexture->SetFilterMode(state.shadowSamplingFilterMode);
    }
    if (state.renderTargetChanged)
        (void)RenderTexture::SetRenderTargetSurfaces(state.surfaceCount, state.colors, state.depth, state.textures, 0, state.cubeFace, 0, 0);
    passContext.insideCommandBuffer = state.commandBufferFlag;
    // Depth bias has no changed flag, so it is put back unconditionally, as are the matrices
    // below.
    device.SetGlobalDepthBias(state.depthBias, state.slopeDepthBias);
    if (state.scissorChanged)
    {
        // If the scissor was off before, restoring the rectangle would wrongly turn it on, so the
        // two cases are separate.
        if (state.scissorEnabled)
            device.SetScissorRect(state.scissorRect);
        else
            device.DisableScissor();
    }
    // Projection goes first and view after it, the same order the view-projection command uses.
    device.SetProjectionMatrix(state.projectionMatrix);
    device.SetViewMatrix(state.viewMatrix);
    device.SetWorldMatrix(state.worldMatrix);
    // Called after the matrices are back, so the clip planes follow the restored camera and not
    // the last one the stream set.
    UpdateDeviceCameraClipPlanes(device);
}

// Walks the stream from front to back. A record is a 32-bit kind on a 4-byte boundary and then a
// payload at the kind's own alignment. Any break out of the loop ends the replay early, but
// ExecuteCommandBuffer still restores the state for the commands that did run.
void RenderingCommandBuffer::ExecuteCommands(ShaderPassContext& passContext, int queueType, CommandBufferExecutionState& state)
{
    GfxDevice& device = GetGfxDevice();
    const uint8_t* data = m_Stream.GetData();
    const size_t size = m_Stream.GetSize();
    size_t position = 0;
    // One past the last kind, so a message about the first command shows a previous value that no
    // real command has.
    int previous = kRenderCommandCount;
    while (position < size)
    {
        // A payload may end off a boundary: if it stops at 13, the next kind is read at 16.
        position = CommandStream::AlignUp(position, 4);
        // Fewer than 4 bytes left cannot hold a kind, so this ends the walk quietly.
        if (position + 4 > size)
            break;
        const int kind = ReadPayload<int32_t>(data + position);
        position += 4;
        // The size of an unknown payload cannot be worked out, so there is no way to find the next
        // record and the walk must stop.
        if (kind < 0 || kind >= kRenderCommandCount)
        {
            PostOnce(kLogModeError, "Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", kind, previous, m_Name.c_str());
            break;
        }
        // The writer must pad in the same way. For a kind at 16 whose payload needs alignment 8,
        // the position after the kind is 20 and the payload starts at 24.
        position = CommandStream::AlignUp(position, GetRenderCommandPayloadAlignment(kind));
        // A payload that would run past the stream's end is not read.
        if (position + GetRenderCommandFixedPayloadSize(kind) > size)
            break;
        const uint8_t* payload = data + position;
        // The full size can depend on the payload's own contents, which is why the fixed part was
        // checked first: only then may those bytes be read. The second check covers the variable
        // part.
        const size_t payloadSize = GetRenderCommandPayloadSize(kind, payload);
        if (position + payloadSize > size)
            break;
        // Advanced before the command runs, so a case that breaks out early still leaves the walk
        // at the next record.
        position += payloadSize;

        switch (kind)
        {
            case kRenderCommandDrawRenderer:
            case kRenderCommandDrawMesh:
            case kRenderCommandDrawProcedural:
            case kRenderCommandDrawProceduralIndirect:
            case kRenderCommandDrawMeshInstanced:
            case kRenderCommandDrawMeshInstancedIndirect:
                ExecuteDraw(kind, payload, passContext);
                break;
            case kRenderCommandSetRenderTarget:
            {
                const auto command = ReadPayload<CommandSetRenderTarget>(payload);
                // An index outside the list gives null, which ResolveRenderTarget then replaces or
                // confirms according to the identifier's type and name.
                Texture* texture = command.targetIndex < m_RenderTargets.size() ? static_cast<Texture*>(AsRenderTexture(m_RenderTargets[command.targetIndex])) : nullptr;
                // If the target cannot be resolved, the previous one stays bound and later draws
                // go there.
                if (ResolveRenderTarget(command.type, command.nameID, "SetRenderTarget", texture))
                {
                    (void)RenderTexture::SetActive(AsRenderTexture(texture), command.mipLevel, command.cubeFace, command.depthSlice, 0);
                    state.renderTargetChanged = true;
                }
                break;
            }
            case kRenderCommandBlit:
                ExecuteBlit(passContext, ReadPayload<CommandBlit>(payload), state);
                break;
            case kRenderCommandSetRenderTargetMultiple:
            {
                const auto command = ReadPayload<CommandSetRenderTargetMultiple>(payload);
                // Matches the size of the local arrays: a count of -1 becomes 0 and 12 becomes 8.
                const int count = command.colorCount < 0 ? 0 : command.colorCount > 8 ? 8 : command.colorCount;
                GfxDevice& gfx = GetGfxDevice();
                RenderSurfaceBase* colors[8] = {};
                RenderTexture* textures[8] = {};
                bool resolved = true;
                for (int i = 0; i < count; ++i)
                {
                    Texture* texture = command.colorIndices[i] < m_RenderTargets.size() ? static_cast<Texture*>(AsRenderTexture(m_RenderTargets[command.colorIndices[i]])) : nullptr;
                    // The &= operator does not short-circuit, so every target is still resolved,
                    // and warned about if missing, after the first failure.
                    resolved &= ResolveRenderTarget(command.colorTypes[i], command.colorNameIDs[i], "SetRenderTarget color buffer", texture);
                    // The texture is created before its surface is taken; a null one stands for
                    // the back buffer.
                    textures[i] = RenderTexture::EnsureCreated(AsRenderTexture(texture));
                    colors[i] = textures[i] != nullptr ? textures[i]->GetColorSurface() : gfx.GetBackBufferColorSurface();
                }
                Texture* depthTexture = command.depthIndex < m_RenderTargets.size() ? static_cast<Texture*>(AsRenderTexture(m_RenderTargets[command.depthIndex])) : nullptr;
                resolved &= ResolveRenderTarget(command.depthType, command.depthNameID, "SetRenderTarget depth buffer", depthTexture);
                RenderTexture* depthCreated = RenderTexture::EnsureCreated(AsRenderTexture(depthTexture));
                RenderSurfaceBase* depth = depthCreated != nullptr ? depthCreated->GetDepthSurface() : gfx.GetBackBufferDepthSurface();
                // All or nothing: one missing colour or depth target leaves the whole previous
                // binding in place.
                if (resolved)
                {
                    (void)RenderTexture::SetRenderTargetSurfaces(count, colors, depth, textures, command.mipLevel, command.cubeFace, command.depthSlice, 0);
                    state.renderTargetChanged = true;
                }
                break;
            }
            case kRenderCommandSetRandomWriteTarget:
            {
                const int32_t slot = ReadPayload<int32_t>(payload);
                const uint32_t index = ReadPayload<uint32_t>(payload + 4);
                RenderTexture* texture = index < m_RenderTargets.size() ? AsRenderTexture(m_RenderTargets[index]) : nullptr;
                TextureID id{};
                if (texture != nullptr)
                {
                    // Only a created texture is tested. On failure id stays empty, and the call
                    // below still sends it, so the slot is overwritten and does not keep its
                    // earlier texture.
                    if (texture->IsCreated() && (texture->GetFlags() & kRTRandomWrite) == 0)
                        PostOnce(kLogModeError, "CommandBuffer: RenderTexture '%s' cannot be used with SetRandomWriteTarget because it does not have random write enabled",
                                 texture->GetName());
                    else
                        id = texture->GetTextureID();
                }
                device.SetRandomWriteTargetTexture(slot, id);
                break;
            }
            case kRenderCommandIssuePluginEvent:
                // The callback is stored in the stream as a raw pointer with the event id at
                // offset 8, so the plug-in must stay loaded for as long as the buffer can be
                // replayed.
                device.IssuePluginEvent(ReadPayload<GfxPluginRenderEvent*>(payload), ReadPayload<int32_t>(payload + 8));
                break;
            case kRenderCommandDeviceMarkerBegin:
                device.BeginProfileEvent(ReadPayload<GfxGPUFenceRecord*>(payload), ReadPayload<int32_t>(payload + 8));
                break;
            case kRenderCommandDeviceMarkerEnd:
                device.EndProfileEvent(ReadPayload<GfxGPUFenceRecord*>(payload), ReadPayload<int32_t>(payload + 8));
                break;
            case kRenderCommandIssuePluginEventAndData:
                device.InsertCustomMarkerCallbackAndData(ReadPayload<GfxPluginRenderEventAndData*>(payload), ReadPayload<int32_t>(payload + 8),
                                                         ReadPayload<void*>(payload + 16), 0);
                break;
            case kRenderCommandSetComputeValueParam:
                // The value's byte count is at offset 8 and the bytes follow at 12, handed over
                // straight from the stream. A count of 0 or less is ignored, as is a shader that
                // is gone.
                if (ComputeShader* shader = ResolvePayloadObject<ComputeShader>(ReadPayload<int32_t>(payload)); shader != nullptr && ReadPayload<int32_t>(payload + 8) > 0)
                    shader->SetValueParam(ReadPayload<int32_t>(payload + 4), ReadPayload<int32_t>(payload + 8), payload + 12, false);
                break;
            case kRenderCommandSetComputeTextureParam:
            {
                ComputeShader* shader = ResolvePayloadObject<ComputeShader>(ReadPayload<int32_t>(payload));
                if (shader == nullptr)
                    break;
                // Tries three sources in order: the instance id, the identifier, then the black
                // texture. A texture that is missing at replay therefore binds black, and the
                // kernel does not keep an earlier binding.
                Texture* texture = ResolvePayloadObject<Texture>(ReadPayload<int32_t>(payload + 12));
                if (texture == nullptr)
                    (void)ResolveRenderTarget(ReadPayload<int32_t>(payload + 16), ReadPayload<int32_t>(payload + 20), "SetComputeTextureParam", texture);
                if (texture == nullptr)
                    texture = GetBlackTexture();
                if (texture != nullptr)
                    (void)shader->SetTextureParam(ReadPayload<int32_t>(payload + 4), ReadPayload<int32_t>(payload + 8), texture->GetTextureID(), texture->GetDimension(), false);
                break;
            }
            case kRenderCommandSetComputeBufferParam:
                if (ComputeShader* shader = ResolvePayloadObject<ComputeShader>(ReadPayload<int32_t>(payload)))
                    (void)shader->SetBufferParam(ReadPayload<int32_t>(payload + 4), ReadPayload<int32_t>(payload + 8), ComputeBufferID{ReadPayload<uint32_t>(payload + 12)}, false);
                break;
            case kRenderCommandDispatchCompute:
                if (ComputeShader* shader = ResolvePayloadObject<ComputeShader>(ReadPayload<int32_t>(payload)))
                {
                    const int kernel = ReadPayload<int32_t>(payload + 4);
                    // An arguments buffer id of 0 selects the direct form with the three group
                    // counts at 8, 12 and 16. Otherwise the counts come from that buffer, at the
                    // offset stored at 24.
                    const uint32_t arguments = ReadPayload<uint32_t>(payload + 20);
                    if (arguments == 0)
                        (void)shader->DispatchComputeShader(kernel, ReadPayload<int32_t>(payload + 8), ReadPayload<int32_t>(payload + 12), ReadPayload<int32_t>(payload + 16), &passContext);
                    else
                        (void)shader->DispatchComputeShaderIndirect(kernel, ComputeBufferID{arguments}, ReadPayload<uint32_t>(payload + 24), &passContext);
                }
                break;
            case kRenderCommandCopyCounterValue:
                ComputeBuffer::CopyCount(ReadPayload<ComputeBuffer*>(payload), ReadPayload<ComputeBuffer*>(payload + 8), ReadPayload<uint32_t>(payload + 16));
                break;
            case kRenderCommandSetRandomWriteTargetBuffer:
            {
                ComputeBuffer* buffer = ReadPayload<ComputeBuffer*>(payload + 8);
                // The byte at 4 asks to keep the counter; when it is 0 the counter restarts at 0
                // before the buffer is bound.
                if (buffer != nullptr && ReadPayload<uint8_t>(payload + 4) == 0)
                    buffer->SetCounterValue(0);
                // A null buffer, or one without a device buffer, sends an empty id to the slot.
                device.SetRandomWriteTargetBuffer(ReadPayload<int32_t>(payload), buffer != nullptr && buffer->GetGfxBuffer() != nullptr ? buffer->GetBufferID() : ComputeBufferID{});
                break;
            }
            case kRenderCommandClearRandomWriteTargets:
                device.ClearRandomWriteTargets();
                break;
            case kRenderCommandSetViewport:
                device.SetViewport(ToRectInt(ReadPayload<CommandRect>(payload)));
                break;
            case kRenderCommandEnableScissorRect:
                device.SetScissorRect(ToRectInt(ReadPayload<CommandRect>(payload)));
                // Tells ExecuteCommandBuffer to put the old scissor back.
                state.scissorChanged = true;
                break;
            case kRenderCommandDisableScissorRect:
                device.DisableScissor();
                state.scissorChanged = true;
                break;
            case kRenderCommandClearRenderTarget:
            {
                const auto command = ReadPayload<CommandClearRenderTarget>(payload);
                GraphicsHelperClear(device, int(command.flags), command.color, command.depth, command.stencil, &passContext.properties);
                break;
            }
            case kRenderCommandGetTemporaryRT:
            {
                // The payload is the name id at 0 followed by the descriptor at 4, which the code
                // below copies out as a whole.
                const auto command = ReadPayload<CommandGetTemporaryRT>(payload);
                RenderTextureDescriptor desc;
                // The copy depends on this size; a descriptor that grew would read past its place
                // in the payload, so the build stops instead.
                static_assert(sizeof(RenderTextureDescriptor) == 48);
                std::memcpy(&desc, payload + 4, sizeof(desc));
                // Stereo usage is decided at replay and not at recording, since the device's
                // stereo mode can change between the two.
                if (command.followDevice)
                    desc.stereoUsage = device.GetSinglePassStereoMode() != 0 ? 2 : 0;
                RenderBufferManager* pool = GetRenderBufferManager();
                RenderTexture* texture = pool != nullptr ? pool->GetTempBufferWithDesc(desc) : nullptr;
                // If the pool gives nothing, no pair is added, and later commands naming this
                // temporary get the not found warning.
                if (texture != nullptr)
                {
                    texture->SetFilterMode(command.filterMode);
                    m_ActiveTempRTs->push_back(TempRTPair{command.nameID, texture});
                    // The temporary is also set as a global texture under its own name, so shaders
                    // can sample it without a separate command.
                    passContext.properties.SetTexture(ShaderTexturePropertyNames(command.nameID), ResolveMaterialTexture(texture->GetInstanceID()));
                }
                break;
            }
            case kRenderCommandReleaseTemporaryRT:
            {
                TempRTPair* pair = FindTempRTPair(ReadPayload<int32_t>(payload));
                // Releasing a name that is not in the list is ignored without a message.
                if (pair != nullptr)
                {
                    if (RenderBufferManager* pool = GetRenderBufferManager(); pool != nullptr && pair->texture != nullptr)
                        pool->ReleaseTempBuffer(pair->texture);
                    *pair = m_ActiveTempRTs->back();
                    // The last pair has been copied over the released one, so removal needs no
                    // shifting: releasing A from A, B, C leaves C, B. The order of the list is
                    // therefore not stable.
                    m_ActiveTempRTs->pop_back();
                }
                break;
            }
            case kRenderCommandSetGlobalFloat:
            {
                const auto command = ReadPayload<CommandSetGlobalFloat>(payload);
                // Global values go into the pass context's sheet, where this buffer's later draws
                // see them; they remain there after the execution.
                passContext.properties.SetFloat(command.nameID, 0, command.value);
                break;
            }
            case kRenderCommandSetGlobalVector:
            {
                const auto command = ReadPayload<CommandSetGlobalVector>(payload);
                const Vector4f value(command.value[0], command.value[1], command.value[2], command.value[3]);
                FastPropertyName name;
                name.index = command.nameID;
                // Built-in vectors live in the device's parameter values and not in the property
                // sheet. Their index is the name id with the kind bits masked off, so the id must
                // not be used there directly.
                if (name.IsBuiltinVector())
                    device.GetBuiltinParamValues().SetVector(command.nameID & ~kShaderPropBuiltinKindMask, value);
                else
                    passContext.properties.SetVector(command.nameID, value, 0);
                break;
            }
            case kRenderCommandSetGlobalMatrix:
            {
                const auto command = ReadPayload<CommandSetGlobalMatrix>(payload);
                const Matrix4x4f value(command.value);
                FastPropertyName name;
                name.index = command.nameID;
                // The same split as for vectors: a built-in matrix goes to the device, any other
                // to the sheet.
                if (name.IsBuiltinMatrix())
                    device.GetBuiltinParamValues().SetMatrix(command.nameID & ~kShaderPropBuiltinKindMask, value);
                else
                    passContext.properties.SetMatrix(command.nameID, value, 0);
                break;
            }
            case kRenderCommandSetGlobalTexture:
            {
                const auto command = ReadPayload<CommandSetGlobalTexture>(payload);
                Texture* texture = command.textureIndex < m_Textures.size() ? AsTexture(m_Textures[command.textureIndex]) : nullptr;
                // Type -1 means the list object is meant directly and no identifier is resolved.
                // With any other type, a failed lookup leaves the old global texture in place.
                if (command.type != -1 && !ResolveRenderTarget(command.type, command.identifierNameID, "SetGlobalTexture", texture))
                    break;
                // A null texture that did count as resolved is stored as null, which replaces the
                // earlier value.
                passContext.properties.SetTexture(ShaderTexturePropertyNames(command.nameID), texture != nullptr ? ResolveMaterialTexture(texture->GetInstanceID()) : nullptr);
                break;
            }
            case kRenderCommandSetGlobalBuffer:
            {
                const int32_t name = ReadPayload<int32_t>(payload);
                passContext.properties.SetBuffer(name, ReadPayload<int32_t>(payload + 4), 0);
                break;
            }
            case kRenderCommandSetGlobalFloatArray:
            case kRenderCommandSetGlobalVectorArray:
            case kRenderCommandSetGlobalMatrixArray:
            {
                const int32_t name = ReadPayload<int32_t>(payload);
                const int32_t count = ReadPayload<int32_t>(payload + 4);
                // The three array kinds share one layout, with name at 0, element count at 4 and
                // values from 8, so only the element type differs.
                const int type = kind == kRenderCommandSetGlobalFloatArray ? kShaderPropertyFloat
                                 : kind == kRenderCommandSetGlobalVectorArray ? kShaderPropertyVector
                                                                                : kShaderPropertyMatrix;
                if (count > 0)
                    passContext.properties.SetArray(name, type, payload + 8, count);
                break;
            }
            case kRenderCommandSetShaderKeyword:
            {
                const auto command = ReadPayload<CommandSetShaderKeyword>(payload);
                // Keywords outside 0 to 255 are ignored. The change applies to the context itself
                // and so holds for all later commands, unlike the material keywords that
                // ExecuteDraw adds and takes away again.
                if (command.keyword >= 0 && command.keyword < 256)
                {
                    if (command.enable)
                        passContext.keywords.Enable(command.keyword);
                    else
                        passContext.keywords.Disable(command.keyword);
                }
                break;
            }
            case kRenderCommandSetViewProjectionMatrices:
            {
                const auto command = ReadPayload<CommandSetViewProjectionMatrices>(payload);
                // When both are given the projection is set first and the view second. A
                // projection on its own needs the explicit update so that the combined matrix
                // follows it.
                if (command.hasProjection)
                {
                    device.SetProjectionMatrix(Matrix4x4f(command.projection));
                    if (command.hasView)
                        device.SetViewMatrix(Matrix4x4f(command.view));
                    else
                        device.UpdateViewProjectionMatrix();
                }
                else if (command.hasView)
                {
                    device.SetViewMatrix(Matrix4x4f(command.view));
                }
                // Must come after the matrices, since it brings the device's clip planes in line
                // with them.
                UpdateDeviceCameraClipPlanes(device);
                break;
            }
            case kRenderCommandSetGlobalDepthBias:
            {
                const auto command = ReadPayload<CommandSetGlobalDepthBias>(payload);
                device.SetGlobalDepthBias(command.bias, command.slopeBias);
                break;
            }
            case kRenderCommandSetShadowSamplingMode:
            {
                const uint32_t index = ReadPayload<uint32_t>(payload);
                Texture* texture = index < m_RenderTargets.size() ? static_cast<Texture*>(AsRenderTexture(m_RenderTargets[index])) : nullptr;
                if (!ResolveRenderTarget(ReadPayload<int32_t>(payload + 4), ReadPayload<int32_t>(payload + 8), "Shadowmap", texture))
                    break;
                RenderTexture* shadowMap = AsRenderTexture(texture);
                // Anything but a render texture of colour format 3 is left alone, and nothing is
                // noted for restoring.
                if (shadowMap == nullptr || shadowMap->GetColorFormat() != 3)
                    break;
                const int mode = ReadPayload<int32_t>(payload + 12);
                state.shadowSamplingTexture = shadowMap;
                state.shadowSamplingFilterMode = shadowMap->GetSettings().m_FilterMode;
                shadowMap->SetDepthCompareMode(mode);
                // Mode 1 also switches the filter mode to 0; other modes keep the map's filter.
                if (mode == 1)
                    shadowMap->SetFilterMode(0);
                break;
            }
            case kRenderCommandCopyTexture:
            {
                const auto command = ReadPayload<CommandCopyTexture>(payload);
                Texture* source = command.sourceIndex < m_Textures.size() ? AsTexture(m_Textures[command.sourceIndex]) : nullptr;
                bool ok = true;
                // Here the list object comes first and the identifier is only a fallback, so a
                // texture recorded directly is not replaced by resolving.
                if (source == nullptr)
                    ok &= ResolveRenderTarget(command.sourceType, command.sourceNameID, "Copy source", source);
                Texture* dest = command.destIndex < m_Textures.size() ? AsTexture(m_Textures[command.destIndex]) : nullptr;
                if (dest == nullptr)
                    ok &= ResolveRenderTarget(command.destType, command.destNameID, "Copy destination", dest);
                // Resolving can succeed with null, so the pointers are tested as well as ok;
                // either failure skips the copy only.
                if (ok && source != nullptr && dest != nullptr)
                    CopyTextureOfCommand(command, *source, *dest);
                break;
            }
            case kRenderCommandConvertTexture:
            {
                const auto sourceIndex = ReadPayload<uint32_t>(payload);
                const auto destIndex = ReadPayload<uint32_t>(payload + 8);
                Texture* source = sourceIndex < m_Textures.size() ? AsTexture(m_Textures[sourceIndex]) : nullptr;
                Texture* dest = destIndex < m_Textures.size() ? AsTexture(m_Textures[destIndex]) : nullptr;
                (void)ConvertTexture(source, ReadPayload<int32_t>(payload + 4), dest, ReadPayload<int32_t>(payload + 12));
                break;
            }
            case kRenderCommandIssuePluginCustomBlit:
            {
                auto* callback = ReadPayload<GfxPluginRenderEventAndData*>(payload);
                // The two identifiers start at 12, after the 8-byte callback and the 4-byte
                // command, and the two arguments follow them at 36 and 40.
                const auto sourceID = ReadPayload<CommandFullIdentifier>(payload + 12);
                const auto destID = ReadPayload<CommandFullIdentifier>(payload + 24);
                Texture* source = ResolvePluginTexture(sourceID.type, sourceID.nameID, sourceID.instanceID, "Plugin Custom Blit Source");
                Texture* dest = ResolvePluginTexture(destID.type, destID.nameID, destID.instanceID, "Plugin Custom Blit Destination");
                RenderTexture* destTexture = AsRenderTexture(dest);
                PluginCustomBlitParams params{};
                params.sourceTexture = source != nullptr ? source->GetTextureID().id : 0;
                // Only a render texture has a colour surface to write to, so any other destination
                // is passed as null.
                params.destination = destTexture != nullptr ? destTexture->GetColorSurface() : nullptr;
                params.command = ReadPayload<uint32_t>(payload + 8);
                params.argument0 = ReadPayload<uint32_t>(payload + 36);
                params.argument1 = ReadPayload<uint32_t>(payload + 40);
                device.InsertCustomMarkerCallback(callback, &params);
                break;
            }
            case kRenderCommandIssuePluginCustomTextureUpdate:
            {
                PluginTextureUpdateParams params{};
                params.userData = ReadPayload<uint32_t>(payload + 12);
                params.textureID = ReadPayload<uint32_t>(payload + 8);
                device.IssuePluginTextureUpdate(ReadPayload<GfxPluginTextureUpdateCallback*>(payload), params);
                break;
            }
            case kRenderCommandGenerateMips:
                if (RenderTexture* texture = ResolvePayloadObject<RenderTexture>(ReadPayload<int32_t>(payload)))
                    texture->GenerateMips();
                break;
            default:
                // Kinds whose device, compute, plug-in or drawing paths are not reachable from this
                // layer yet (and the reserved kinds 38 and 39) do nothing.
                break;
        }

        // This check comes after the command has run: an unsuitable command is reported but not
        // held back. The graphics queue skips the check.
        if (queueType != kGraphicsQueue)
        {
            // Indexed by kind, so the entries must stay in the order of the command kinds. A kind
            // added at the end without an entry counts as unsuitable, because omitted initialisers
            // are false.
            static const bool kAsyncSuitable[kRenderCommandCount] = {
                false, false, false, false, false, false, true, true, true, true,  // 0-9
                true, false, false, false, false, false, false, false, false, true, // 10-19
                false, false, false, false, false, false, false, false, false, false,
                false, false, false, false, false, false, false, true, true, true,  // 30-39
                true, true, false, false, false, false,
            };
            if (!kAsyncSuitable[kind])
                PostOnce(kLogModeError, "Command buffer %s contains at least one command (command type: %d) that is not suitable to be executed in async compute: (previous command: %d)",
                         m_Name.c_str(), kind, previous);
        }
        previous = kind;
    }
}

// Resolves source and destination, picks the destination slice, then either copies plainly or
// draws with the material's passes. An unresolved destination drops the blit, while a source that
// is merely missing goes on as null.
void RenderingCommandBuffer::ExecuteBlit(ShaderPassContext& passContext, const CommandBlit& command, CommandBufferExecutionState& state)
{
    static FastPropertyName s_MainTex;
    // Initialised on the first blit and reused by later ones.
    if (!s_MainTex.IsValid())
        s_MainTex.Init("_MainTex");

    Texture* source = command.sourceIndex < m_Textures.size() ? AsTexture(m_Textures[command.sourceIndex]) : nullptr;
    // The current target is left for later as a source: flags below must be worked out while
    // source is still null for that case. The result is ignored because null is an accepted
    // source.
    if (source == nullptr && command.sourceType != kRenderTargetTypeCurrentActive)
        (void)ResolveRenderTarget(command.sourceType, command.sourceNameID, "Blit source", source);
    SharedMaterialData* data = command.materialIndex < m_MaterialData.size() ? m_MaterialData[command.materialIndex] : nullptr;
    Shader* shader = command.materialIndex < m_Shaders.size() ? m_Shaders[command.materialIndex] : nullptr;
    Material* material = command.materialIndex < m_Materials.size() ? m_Materials[command.materialIndex] : nullptr;
    // flags is 3 only if the source is already known and the material has a _MainTex property. A
    // blit from the current target therefore gets 1, even with such a material.
    const int flags = source != nullptr && data != nullptr && data->properties.HasProperty(s_MainTex.index) ? 3 : 1;
    bool sourceOk = true;
    // The current target is read here, before either blit call below can bind another one.
    if (source == nullptr && command.sourceType == kRenderTargetTypeCurrentActive)
        sourceOk = ResolveRenderTarget(command.sourceType, command.sourceNameID, "Blit source", source);
    Texture* dest = command.destIndex < m_RenderTargets.size() ? static_cast<Texture*>(AsRenderTexture(m_RenderTargets[command.destIndex])) : nullptr;
    const bool destOk = ResolveRenderTarget(command.destType, command.destNameID, "Blit destination", dest);
    if (!sourceOk || !destOk)
        return;
    RenderTexture* destination = AsRenderTexture(dest);
    int slice = 0;
    // Blitting to the current target keeps its active slice, for example slice 2 stays 2. If both
    // textures are 2D arrays with usage mode 2 the slice is -1, and in all other cases it is 0.
    if (command.destType == kRenderTargetTypeCurrentActive)
        slice = GetGfxDevice().GetRenderState().activeDepthSlice;
    else if (source != nullptr && dest != nullptr && source->GetDimension() == kTexDim2DArray && dest->GetDimension() == kTexDim2DArray &&
             source->GetRenderTextureUsageMode() == 2 && dest->GetRenderTextureUsageMode() == 2)
        slice = -1;
    // A material that is gone at replay, or an index outside the list, falls back to the plain
    // blit; the command is not dropped.
    if (data == nullptr || material == nullptr || shader == nullptr)
        BlitTexture(passContext, source, destination, slice, Vector2f(command.scale[0], command.scale[1]), Vector2f(command.offset[0], command.offset[1]), false);
    else
        // The recorded scale and offset apply only to the blit without a material.
        BlitWithMaterialPasses(passContext, source, destination, slice, *material, *shader, command.pass, flags, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    // Set for both paths, so that ExecuteCommandBuffer binds the earlier targets again.
    state.renderTargetChanged = true;
}
