/*
 * Records rendering commands as bytes and manages the lifetime of the buffer that holds them. An
 * Add method first puts the objects it needs into side lists (instance IDs, draw entries, property
 * sheets), fills a payload struct with the resulting indices, and then copies it into the space
 * AppendCommand reserves. The stream therefore makes sense only together with those lists, and
 * copying or clearing has to treat them as one. The size and alignment functions give the layout
 * rules by which a stream can be walked again.
 */
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Null gives 0. The cast from void assumes that the Object base lies at the very address passed
// in.
int32_t IDOf(const void* object)
{
    return object ? static_cast<const Object*>(object)->GetInstanceID() : 0;
}
} // namespace

size_t GetRenderCommandPayloadAlignment(int kind)
{
    switch (kind)
    {
        case kRenderCommandCopyCounterValue:
        case kRenderCommandSetRandomWriteTargetBuffer:
        case kRenderCommandIssuePluginEvent:
        case kRenderCommandReserved38:
        case kRenderCommandReserved39:
        case kRenderCommandDeviceMarkerBegin:
        case kRenderCommandDeviceMarkerEnd:
        case kRenderCommandIssuePluginEventAndData:
        case kRenderCommandIssuePluginCustomBlit:
        case kRenderCommandIssuePluginCustomTextureUpdate:
            return 8;
        default:
            return 4;
    }
}

size_t GetRenderCommandPayloadSize(int kind, const uint8_t* payload)
{
    if (payload == nullptr)
        return GetRenderCommandFixedPayloadSize(kind);
    size_t size = GetRenderCommandFixedPayloadSize(kind);
    int32_t count = 0;
    switch (kind)
    {
        // Here the count at byte 8 is in bytes, whereas the array kinds below store a number of
        // elements at byte 4.
        case kRenderCommandSetComputeValueParam:
            std::memcpy(&count, payload + 8, 4);
            return size + size_t(count > 0 ? count : 0);
        case kRenderCommandSetGlobalFloatArray:
        case kRenderCommandSetGlobalVectorArray:
        case kRenderCommandSetGlobalMatrixArray:
        {
            std::memcpy(&count, payload + 4, 4);
            // A vector array with count 3 takes 8 + 16 * 3 = 56 bytes. A negative count is treated
            // as 0, because converting it to size_t would give a huge size.
            const size_t element = kind == kRenderCommandSetGlobalFloatArray ? 4 : kind == kRenderCommandSetGlobalVectorArray ? 16 : 64;
            return size + element * size_t(count > 0 ? count : 0);
        }
        default:
            return size;
    }
}

size_t GetRenderCommandFixedPayloadSize(int kind)
{
    // Indexed by kind, so the order must follow RenderCommandType. Each entry must equal the
    // payload size its Add method passes to AppendCommand, or a walk over the stream would lose
    // its place.
    static const uint16_t kFixed[kRenderCommandCount] = {
        12, 80, 88, 88, 16, 24, 12, 24, 16, 28,  // 0-9
        24, 24, 124, 8, 16, 0, 16, 16, 0, 68,    // 10-19
        16, 48, 28, 60, 4, 8, 20, 68, 16, 8,     // 20-29
        8, 8, 8, 8, 132, 8, 16, 16, 16, 16,      // 30-39
        16, 16, 4, 24, 48, 16,                   // 40-45
    };
    if (kind < 0 || kind >= kRenderCommandCount)
        return 0;
    return kFixed[kind];
}

RenderingCommandBuffer* RenderingCommandBuffer::Create(MemLabelId label)
{
    void* memory = VELTO_MALLOC(label, sizeof(RenderingCommandBuffer));
    return new (memory) RenderingCommandBuffer(label);
}

// The memory comes from the source's label, and the copy constructor stores that same label, which
// Release later uses to free it.
RenderingCommandBuffer* RenderingCommandBuffer::CreateCopy(const RenderingCommandBuffer& source)
{
    void* memory = VELTO_MALLOC(source.m_Label, sizeof(RenderingCommandBuffer));
    return new (memory) RenderingCommandBuffer(source);
}

RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label)
    : m_Label(label), m_Stream(label), m_PropertySheets(label), m_MaterialData(label), m_OwnTempRTs(label), m_DrawEntries(label),
      m_DrawNodeIndices(label), m_TextureIDs(label), m_Textures(label), m_MaterialIDs(label), m_Materials(label), m_Shaders(label),
      m_RenderTargetIDs(label), m_RenderTargets(label), m_Name("Unnamed command buffer", label)
{
}

// The stream is copied byte for byte, so the ID lists and draw entries must be copied in the same
// order for the recorded indices to stay right. The lists of resolved objects and the buffer's own
// temporaries start empty in the copy.
RenderingCommandBuffer::RenderingCommandBuffer(const RenderingCommandBuffer& source)
    : m_Label(source.m_Label), m_Stream(source.m_Stream), m_PropertySheets(source.m_Label), m_MaterialData(source.m_Label),
      m_OwnTempRTs(source.m_Label), m_DrawEntries(source.m_Label), m_DrawNodeIndices(source.m_Label), m_TextureIDs(source.m_Label),
      m_Textures(source.m_Label), m_MaterialIDs(source.m_Label), m_Materials(source.m_Label), m_Shaders(source.m_Label),
      m_RenderTargetIDs(source.m_Label), m_RenderTargets(source.m_Label), m_Name(source.m_Name.c_str(), source.m_Label)
{
    for (ShaderPropertySheet* sheet : source.m_PropertySheets)
    {
        // The sheets are shared rather than duplicated; this reference is the one the copy's Clear
        // drops.
        sheet->AddRef();
        m_PropertySheets.push_back(sheet);
    }
    for (const CommandDrawEntry& entry : source.m_DrawEntries)
        m_DrawEntries.push_back(entry);
    for (int32_t id : source.m_TextureIDs)
        m_TextureIDs.push_back(id);
    for (int32_t id : source.m_MaterialIDs)
        m_MaterialIDs.push_back(id);
    for (int32_t id : source.m_RenderTargetIDs)
        m_RenderTargetIDs.push_back(id);
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    Clear();
    // Clear leaves the temporaries alone, so the destructor has to return them itself.
    ReleaseTempRTs();
}

void RenderingCommandBuffer::Release()
{
    // fetch_sub answers the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before destruction.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The label is a member, so it must be read before the destructor ends the object's life.
        const MemLabelId label = m_Label;
        this->~RenderingCommandBuffer();
        VELTO_FREE(label, this);
    }
}

// The stream and the lists its payloads index are emptied together; clearing just one would leave
// indices pointing at nothing or at the wrong entry.
void RenderingCommandBuffer::Clear()
{
    m_Stream.Clear();
    m_DrawEntries.clear_dealloc();
    for (ShaderPropertySheet* sheet : m_PropertySheets)
        sheet->Release();
    m_PropertySheets.clear_dealloc();
    m_TextureIDs.clear_dealloc();
    m_Textures.clear_dealloc();
    m_MaterialIDs.clear_dealloc();
    m_Materials.clear_dealloc();
    m_RenderTargetIDs.clear_dealloc();
    m_RenderTargets.clear_dealloc();
}

// Writes the kind, then reserves a zeroed payload and returns its address. For an 8-aligned kind
// on an empty stream, the kind takes bytes 0 to 3, bytes 4 to 7 are padding and the payload starts
// at 8; at size 12 the kind fills 12 to 15 and the payload follows at 16 with no gap. The pointer
// is good only until the next append, which may move the storage.
uint8_t* RenderingCommandBuffer::AppendCommand(int kind, size_t payloadSize)
{
    const int32_t kindValue = kind;
    m_Stream.AppendValue(kindValue, 4);
    const size_t position = m_Stream.Reserve(payloadSize, GetRenderCommandPayloadAlignment(kind));
    uint8_t* payload = m_Stream.GetData() + position;
    std::memset(payload, 0, payloadSize);
    return payload;
}

// Answers the index of a new copy, or -1 for no sheet. Because it is a copy, later changes to the
// caller's sheet do not reach the recorded command. Passing the same sheet twice stores two
// copies.
int RenderingCommandBuffer::AddPropertySheet(const ShaderPropertySheet* sheet)
{
    if (sheet == nullptr)
        return -1;
    ShaderPropertySheet* copy = VELTO_NEW(ShaderPropertySheet, m_Label, *sheet, m_Label);
    const int index = int(m_PropertySheets.size());
    m_PropertySheets.push_back(copy);
    return index;
}

void RenderingCommandBuffer::AddDrawMesh(const Matrix4x4f& matrix, const Mesh* mesh, const Material* material, int subMeshIndex, int pass,
                                         const ShaderPropertySheet* properties)
{
    CommandDrawMesh command;
    std::memcpy(command.matrix, &matrix, sizeof(command.matrix));
    command.propertySheetIndex = AddPropertySheet(properties);
    command.materialIndex = AddMaterialID(IDOf(material));
    // Taken before the push, so it is the index of the entry added on the next line.
    command.drawEntryIndex = uint32_t(m_DrawEntries.size());
    m_DrawEntries.push_back(CommandDrawEntry{0, IDOf(mesh), command.materialIndex, 0});
    command.subMeshIndex = int16_t(subMeshIndex);
    command.pass = int16_t(pass);
    std::memcpy(AppendCommand(kRenderCommandDrawMesh, sizeof(command)), &command, sizeof(command));
}

void RenderingCommandBuffer::AddSetRenderTargetMultiple(int colorCount, const RenderTargetIdentifier* colors, const RenderTargetIdentifier& depth,
                                                        int mipLevel, int cubeFace, int depthSlice)
{
    CommandSetRenderTargetMultiple command = {};
    command.colorCount = colorCount;
    for (int i = 0; i < 8; ++i)
    {
        if (i < colorCount)
        {
            command.colorIndices[i] = AddRenderTargetID(colors[i].instanceID);
            command.colorTypes[i] = colors[i].type;
            command.colorNameIDs[i] = colors[i].nameID;
        }
        else
        {
            // With colorCount 2, slots 2 to 7 get name id -1 and index 0. That 0 is only a filler
            // and could equal a real index, so a reader has to stop at colorCount.
            command.colorNameIDs[i] = -1;
        }
    }
    // Depth goes into the same ID list as the colours.
    command.depthIndex = AddRenderTargetID(depth.instanceID);
    command.depthType = depth.type;
    command.depthNameID = depth.nameID;
    command.mipLevel = mipLevel;
    command.cubeFace = cubeFace;
    command.depthSlice = depthSlice;
    std::memcpy(AppendCommand(kRenderCommandSetRenderTargetMultiple, sizeof(command)), &command, sizeof(command));
}

void RenderingCommandBuffer::AddBlit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& dest, const Material* material, int pass,
                                     const float scale[2], const float offset[2])
{
    CommandBlit command = {};
    // The source is indexed in the texture list and the destination in the render-target list, so
    // the two indices are not interchangeable.
    command.sourceIndex = AddTextureID(source.instanceID);
    command.sourceType = source.type;
    command.sourceNameID = source.nameID;
    command.destIndex = AddRenderTargetID(dest.instanceID);
    command.destType = dest.type;
    command.destNameID = dest.nameID;
    command.materialIndex = AddMaterialID(IDOf(material));
    command.pass = int16_t(pass);
    command.scale[0] = scale[0];
    command.scale[1] = scale[1];
    command.offset[0] = offset[0];
    command.offset[1] = offset[1];
    std::memcpy(AppendCommand(kRenderCommandBlit, sizeof(command)), &command, sizeof(command));
}

void RenderingCommandBuffer::AddGetTempRT(int32_t nameID, int width, int height, int colorFormat, int depthBits, int filterMode, int readWrite,
                                          int antiAliasing, bool randomWrite, int memorylessMode, bool dynamicScale)
{
    CommandGetTemporaryRT command = {};
    command.nameID = nameID;
    command.width = width;
    command.height = height;
    command.samples = antiAliasing;
    command.volumeDepth = 1;
    command.bindMS = 0;
    command.colorFormat = colorFormat;
    // 0 bits or fewer give 0, 16 gives 1, and 24 or 32 give 2.
    command.depthFormat = depthBits <= 0 ? 0 : depthBits <= 16 ? 1 : 2;
    command.dimension = 2;
    command.shadowSamplingMode = 2;
    command.stereoUsage = 0;
    // 0x82 is always set. With readWrite 0 and randomWrite true the result is 0x82 | 0x04 | 0x10 =
    // 0x96; with readWrite 1 and both booleans false it stays 0x82.
    command.flags = 0x82u | (readWrite != 1 ? 0x04u : 0u) | (randomWrite ? 0x10u : 0u) | (dynamicScale ? 0x400u : 0u);
    command.memorylessMode = memorylessMode;
    command.filterMode = filterMode;
    command.followDevice = 1;
    std::memcpy(AppendCommand(kRenderCommandGetTemporaryRT, sizeof(command)), &command, sizeof(command));
}

// The payload is the bare 4-byte name id, with no struct around it.
void RenderingCommandBuffer::AddReleaseTempRT(int32_t nameID)
{
    std::memcpy(AppendCommand(kRenderCommandReleaseTemporaryRT, sizeof(nameID)), &nameID, sizeof(nameID));
}

void RenderingCommandBuffer::AddSetGlobalFloat(int32_t nameID, float value)
{
    const CommandSetGlobalFloat command = {nameID, value};
    std::memcpy(AppendCommand(kRenderCommandSetGlobalFloat, sizeof(command)), &command, sizeof(command));
}

void RenderingCommandBuffer::AddSetGlobalVector(int32_t nameID, const Vector4f& value)
{
    CommandSetGlobalVector command = {nameID, {value.x, value.y, value.z, value.w}};
    std::memcpy(AppendCommand(kRenderCommandSetGlobalVector, sizeof(command)), &command, sizeof(command));
}

void RenderingCommandBuffer::AddSetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& identifier)
{
    // The identifier's instance ID goes into the texture list, not the render-target list,
    // although its type is shared with render targets.
    CommandSetGlobalTexture command = {nameID, AddTextureID(identifier.instanceID), identifier.type, identifier.nameID};
    std::memcpy(AppendCommand(kRenderCommandSetGlobalTexture, sizeof(command)), &command, sizeof(command));
}
