/*
 * Defines the numbers and plain structs that recording copies byte for byte into the command
 * stream. A payload refers to objects by index into the command buffer's ID lists, or by name id,
 * and not by pointer in the structs here. The structs use fixed-width fields and spell out their
 * padding, and static asserts pin most of the sizes. Those sizes must equal the entries in the
 * fixed-size table behind GetRenderCommandFixedPayloadSize, because that function is how a
 * payload's length is known from its kind.
 */
#pragma once
// The recorded command kinds and the byte layout of their payloads: the contract between recording
// and execution. Each command is its 32-bit kind at a 4-aligned position, then its payload at the
// next 4-aligned position (8-aligned for the kinds that hold native pointers).
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

// The values are written into streams and also index the fixed-size table. A new kind goes before
// kRenderCommandCount and needs a table entry, since a missing one would silently read as size 0.
// If its payload holds native pointers, it also needs a case in GetRenderCommandPayloadAlignment.
enum RenderCommandType : int32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandDrawMeshInstanced = 4,
    kRenderCommandDrawMeshInstancedIndirect = 5,
    kRenderCommandSetComputeValueParam = 6,
    kRenderCommandSetComputeTextureParam = 7,
    kRenderCommandSetComputeBufferParam = 8,
    kRenderCommandDispatchCompute = 9,
    kRenderCommandCopyCounterValue = 10,
    kRenderCommandSetRenderTarget = 11,
    kRenderCommandSetRenderTargetMultiple = 12,
    kRenderCommandSetRandomWriteTarget = 13,
    kRenderCommandSetRandomWriteTargetBuffer = 14,
    kRenderCommandClearRandomWriteTargets = 15,
    kRenderCommandSetViewport = 16,
    kRenderCommandEnableScissorRect = 17,
    kRenderCommandDisableScissorRect = 18,
    kRenderCommandCopyTexture = 19,
    kRenderCommandConvertTexture = 20,
    kRenderCommandBlit = 21,
    kRenderCommandClearRenderTarget = 22,
    kRenderCommandGetTemporaryRT = 23,
    kRenderCommandReleaseTemporaryRT = 24,
    kRenderCommandSetGlobalFloat = 25,
    kRenderCommandSetGlobalVector = 26,
    kRenderCommandSetGlobalMatrix = 27,
    kRenderCommandSetGlobalTexture = 28,
    kRenderCommandSetGlobalBuffer = 29,
    kRenderCommandSetGlobalFloatArray = 30,
    kRenderCommandSetGlobalVectorArray = 31,
    kRenderCommandSetGlobalMatrixArray = 32,
    kRenderCommandSetShaderKeyword = 33,
    kRenderCommandSetViewProjectionMatrices = 34,
    kRenderCommandSetGlobalDepthBias = 35,
    kRenderCommandSetShadowSamplingMode = 36,
    kRenderCommandIssuePluginEvent = 37,
    // The reserved kinds still have a size (16) and an alignment (8), so their payload extent is
    // defined like that of any other kind.
    kRenderCommandReserved38 = 38,
    kRenderCommandReserved39 = 39,
    kRenderCommandDeviceMarkerBegin = 40,
    kRenderCommandDeviceMarkerEnd = 41,
    kRenderCommandGenerateMips = 42,
    kRenderCommandIssuePluginEventAndData = 43,
    kRenderCommandIssuePluginCustomBlit = 44,
    kRenderCommandIssuePluginCustomTextureUpdate = 45,
    kRenderCommandCount = 46,
};

// The payload alignment of a kind (4 or 8), and its fixed payload size; kinds 6 and 30-32 add the
// element bytes their count field names (GetRenderCommandPayloadSize reads it).
size_t GetRenderCommandPayloadAlignment(int kind);
// With a null payload, the fixed part only.
size_t GetRenderCommandPayloadSize(int kind, const uint8_t* payload);
size_t GetRenderCommandFixedPayloadSize(int kind);

// Identifier types: 1 the active target, 2..19 the camera's built-in textures (2 its target), any
// other with name id -1 the list object, else the temporary of that name.
enum
{
    kRenderTargetTypeCurrentActive = 1,
    kRenderTargetTypeCameraTarget = 2,
    kRenderTargetTypeBuiltinLast = 19,
    // One past the last built-in type, and therefore equal to the object type below.
    kRenderTargetTypeBuiltinCount = 20,
    kRenderTargetTypeObject = 20,
};

// The defaults describe a list object with instance ID 0, which is the ID recorded for a null
// object. When recorded, the instance ID goes into one of the buffer's ID lists and the payload
// keeps its index, while type and name id are copied as they are.
struct RenderTargetIdentifier
{
    int32_t type = kRenderTargetTypeObject;
    int32_t nameID = -1;
    int32_t instanceID = 0;
};

// 64 bytes of matrix, then 4 + 2 + 2 + 4 + 4, gives 80 with no padding. The mesh is not here: its
// instance ID is in the draw entry that drawEntryIndex selects. A propertySheetIndex of -1 means
// no sheet.
struct CommandDrawMesh
{
    float matrix[16];
    uint32_t materialIndex;
    int16_t subMeshIndex;
    int16_t pass;
    int32_t propertySheetIndex;
    uint32_t drawEntryIndex;
};
static_assert(sizeof(CommandDrawMesh) == 80);

struct CommandDrawRenderer
{
    uint32_t materialIndex;
    int16_t subMeshIndex;
    int16_t pass;
    uint32_t drawEntryIndex;
};
static_assert(sizeof(CommandDrawRenderer) == 12);

// The size table gives kinds 2 and 3 the same 88 bytes, so the two "Or" fields can hold either
// counts or an arguments buffer and its offset. Unlike in CommandDrawMesh, pass is a full 32 bits.
struct CommandDrawProcedural
{
    float matrix[16];
    uint32_t materialIndex;
    int32_t pass;
    int32_t topology;
    int32_t vertexCountOrArgsBuffer;
    int32_t instanceCountOrArgsOffset;
    int32_t propertySheetIndex;
};
static_assert(sizeof(CommandDrawProcedural) == 88);

// This is the 16 bytes of kind 4; kind 5 has 24 in the size table. Neither size depends on an
// instance count, so no per-instance data follows the payload.
struct CommandDrawMeshInstanced
{
    uint32_t materialIndex;
    int16_t subMeshIndex;
    int16_t pass;
    int32_t propertySheetIndex;
    uint32_t drawEntryIndex;
};
static_assert(sizeof(CommandDrawMeshInstanced) == 16);

struct CommandSetRenderTarget
{
    uint32_t targetIndex;
    int32_t type;
    int32_t nameID;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
};
static_assert(sizeof(CommandSetRenderTarget) == 24);

// All eight colour slots are present whatever the count: 4 + 3 * 32 + 6 * 4 = 124 bytes. Slot i is
// described by element i of the three arrays together.
struct CommandSetRenderTargetMultiple
{
    int32_t colorCount;
    uint32_t colorIndices[8];
    int32_t colorTypes[8];
    int32_t colorNameIDs[8];
    uint32_t depthIndex;
    int32_t depthType;
    int32_t depthNameID;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
};
static_assert(sizeof(CommandSetRenderTargetMultiple) == 124);

// Four floats make 16 bytes, the size the table gives to kinds 16 and 17.
struct CommandRect
{
    float x, y, width, height;
};

struct CommandBlit
{
    uint32_t sourceIndex;
    int32_t sourceType;
    int32_t sourceNameID;
    uint32_t destIndex;
    int32_t destType;
    int32_t destNameID;
    uint32_t materialIndex;
    int16_t pass;
    // Fills bytes 30 and 31 so that scale starts at byte 32, as the assert below checks.
    uint8_t unused[2];
    float scale[2];
    float offset[2];
};
static_assert(sizeof(CommandBlit) == 48 && offsetof(CommandBlit, scale) == 32);

struct CommandCopyTexture
{
    uint32_t sourceIndex;
    int32_t sourceType;
    int32_t sourceNameID;
    int32_t sourceElement;
    int32_t sourceMip;
    int32_t sourceX;
    int32_t sourceY;
    int32_t width;
    int32_t height;
    uint32_t destIndex;
    int32_t destType;
    int32_t destNameID;
    int32_t destElement;
    int32_t destMip;
    int32_t destX;
    int32_t destY;
    int32_t mode;
};
static_assert(sizeof(CommandCopyTexture) == 68);

struct CommandClearRenderTarget
{
    float color[4];
    uint32_t flags;
    float depth;
    uint32_t stencil;
};
static_assert(sizeof(CommandClearRenderTarget) == 28);

// The descriptor part (bytes 4..51) is the twelve fields of a render-texture descriptor.
struct CommandGetTemporaryRT
{
    int32_t nameID;
    int32_t width;
    int32_t height;
    int32_t samples;
    int32_t volumeDepth;
    int32_t bindMS;
    int32_t colorFormat;
    int32_t depthFormat;
    int32_t dimension;
    int32_t shadowSamplingMode;
    int32_t stereoUsage;
    uint32_t flags;
    int32_t memorylessMode;
    // Lies at byte 52, just past the descriptor part, so it must not be moved in among the fields
    // above.
    int32_t filterMode;
    uint8_t followDevice;
    uint8_t unused[3];
};
static_assert(sizeof(CommandGetTemporaryRT) == 60);

struct CommandSetGlobalFloat
{
    int32_t nameID;
    float value;
};
// The value starts at byte 4 of a payload that is itself only 4-aligned, so plain floats are used
// and no 16-byte alignment may be assumed.
struct CommandSetGlobalVector
{
    int32_t nameID;
    float value[4];
};
static_assert(sizeof(CommandSetGlobalVector) == 20);
struct CommandSetGlobalMatrix
{
    int32_t nameID;
    float value[16];
};
static_assert(sizeof(CommandSetGlobalMatrix) == 68);
// nameID is the global being set; identifierNameID belongs to the identifier of the texture
// assigned to it.
struct CommandSetGlobalTexture
{
    int32_t nameID;
    uint32_t textureIndex;
    int32_t type;
    int32_t identifierNameID;
};
struct CommandSetShaderKeyword
{
    int32_t keyword;
    uint8_t enable;
    uint8_t unused[3];
};
struct CommandSetViewProjectionMatrices
{
    float projection[16];
    float view[16];
    // The two flags sit at bytes 128 and 129, and the padding brings the total to 132. Both
    // matrices take up their space whether or not their flag is set.
    uint8_t hasProjection;
    uint8_t hasView;
    uint8_t unused[2];
};
static_assert(sizeof(CommandSetViewProjectionMatrices) == 132);
struct CommandSetGlobalDepthBias
{
    float bias;
    float slopeBias;
};
