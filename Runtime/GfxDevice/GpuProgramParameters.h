#pragma once
// The parameter description of one GPU program stage: the shader properties it reads and where each
// goes on the device, filled once while the program loads and read on every draw. A draw turns the
// description plus the current property sheets into a value stream (format below) that the device
// walks to upload constants and bind textures, buffers and samplers.
//
// Value stream (little-endian 32-bit words):
//   global value block: per parameter (count << 16) | (position & 0xFFFF), then count elements of
//   4 (scalar), 16 (vector) or 64 (matrix) bytes; ended by 0x0000FFFF;
//   one value block per constant buffer (a bare terminator for buffers the device fills itself);
//   texture block: count, then 16-byte bindings (unit, sampler, multisampled, texture id);
//   buffer bindings: (position, handle) pairs ended by -1;
//   sampler block: count, then 8-byte sampler records.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class GpuProgram;
class ShaderPropertySheet;
struct BuiltinShaderParamValues;
struct ShaderPropertyLookupResult;

typedef std::vector<uint8_t> GpuProgramValueStream;

enum
{
    kValueBlockTerminator = 0x0000FFFF,
    // The most elements a value parameter has in a value stream (and its patches); larger array sizes
    // are cut to it.
    kMaxValueParameterElements = 0x7FFF,
};

class GpuProgramParameters
{
public:
    struct ValueParameter
    {
        int32_t nameID;
        int32_t index;      // uniform location or byte offset in the constant buffer
        int32_t arraySize;  // 0 for a single value
        int32_t type;       // 0 float, 1 int, 2 bool, 5 unsigned int
        uint8_t rows;
        uint8_t columns;
        uint8_t matrixKind;  // 0 scalar or vector; odd for matrices (3: stored as column vectors)
    };
    struct TextureParameter
    {
        int32_t nameID;
        int32_t index;
        int32_t samplerIndex;
        bool multisampled;
        int32_t dimension;
    };
    struct RandomWriteParameter
    {
        int32_t nameID;
        int32_t index;
        int32_t originalIndex;
    };
    struct BufferParameter
    {
        int32_t nameID;
        int32_t index;
        int32_t extra[2];
    };
    struct StructMember
    {
        int32_t nameID;
        int32_t offset;
        int32_t type;
        uint8_t rows;
        uint8_t columns;
    };
    struct StructParameter
    {
        int32_t nameID;
        int32_t baseOffset;
        int32_t stride;
        int32_t arraySize;
        std::vector<StructMember> members;
    };
    enum ConstantBufferKind : uint32_t
    {
        kConstantBufferOrdinary = 0,
        kConstantBufferInstancing = 1,
        kConstantBufferBuiltin = 2,
    };
    struct ConstantBuffer
    {
        int32_t nameID;
        std::vector<ValueParameter> values;
        std::vector<StructParameter> structs;
        uint32_t size;
        int32_t bindIndex;
        uint32_t kind;
        uint32_t counts[3];  // scalars, vectors, matrices of its value list after finishing
    };
    struct BuiltinMatrixSlot
    {
        int32_t location = -1;
        int16_t rows = 0;
        int16_t columns = 0;
        uint64_t constantBufferKey = 0;  // buffer size << 32 | buffer name id
        bool columnVectors = false;
    };

    // Scalars and vectors (rows 1). A struct index other than -1 adds a member to that struct of that
    // constant buffer instead; a negative buffer index adds to the global list.
    void AddValueParameter(const char* name, int index, int arraySize, int type, int columns, int constantBuffer, int structIndex, std::vector<int32_t>* referencedNames);
    // structIndexAndKind: the struct index (or -1) in the low 16 bits, the matrix kind in the upper.
    void AddMatrixParameter(const char* name, int index, int arraySize, int type, int rows, int columns, int constantBuffer, int structIndexAndKind, std::vector<int32_t>* referencedNames);
    void AddMatrixParameterPlain(const char* name, int index, int arraySize, int type, int rows, int columns, int constantBuffer, int structIndex, std::vector<int32_t>* referencedNames);
    void AddTextureParameter(const char* name, int index, int samplerIndex, bool multisampled, int dimension, std::vector<int32_t>* referencedNames);
    void AddRandomWriteParameter(const char* name, int index, int originalIndex, std::vector<int32_t>* referencedNames);
    void AddBufferParameter(const char* name, int index, std::vector<int32_t>* referencedNames, int extra0 = -1, int extra1 = -1);

    // Sorts every value list by (rows, columns, matrix kind bit 0), counts its runs and computes the
    // value stream size. Once, after the last parameter.
    void FinishParameters();

    uint32_t GetScalarCount() const { return m_Counts[0]; }
    uint32_t GetVectorCount() const { return m_Counts[1]; }
    uint32_t GetMatrixCount() const { return m_Counts[2]; }
    int32_t GetValueStreamSize() const { return m_ValueStreamSize; }

    std::vector<ValueParameter> m_Values;
    std::vector<TextureParameter> m_Textures;
    std::vector<RandomWriteParameter> m_RandomWrites;
    std::vector<BufferParameter> m_Buffers;
    std::vector<uint64_t> m_Samplers;  // bind point low 32 bits, sampler high 32 bits
    std::vector<ConstantBuffer> m_ConstantBuffers;
    std::vector<std::pair<int32_t, int32_t>> m_ImageUniforms;
    std::vector<int32_t> m_BlockBindings;
    BuiltinMatrixSlot m_BuiltinMatrices[6];

private:
    void AddValueRecord(const ValueParameter& record, int constantBuffer, int structIndex);

    uint32_t m_Counts[3] = {0, 0, 0};
    int32_t m_ValueStreamSize = 0;
};

// Inserts a name id at its sorted place (ascending as signed values, no duplicates) when it is -1
// or a property the material can supply (neither bit 30 nor 31 set).
void AddReferencedName(std::vector<int32_t>* names, int32_t nameID);

// "struct[index].member": false when the name has no "]."; otherwise true with the parts, or with
// an error text (nested arrays, an unreadable index, no '[' before the "].") and empty parts.
bool ParseStructArrayName(const char* uniformName, std::string& structName, std::string& memberName, int& elementIndex, std::string& error);

// ---- Value lookups for the stream writers ----------------------------------------------------------

// Where a value, texture or buffer of a kept stream did not come from the draw's own sheet.
struct ParameterPatch
{
    uint64_t position;
    int32_t name;  // a built-in texture: its built-in index with bits 30 and 31 set
    int32_t sourceIndex;
    int32_t wordA;  // textures: the unit
    int16_t samplerIndex;
    int16_t available;
    int16_t declared;
};

struct ParameterPatchLists
{
    std::vector<ParameterPatch> values[3];  // scalars, vectors, matrices
    std::vector<ParameterPatch> textures;
    std::vector<ParameterPatch> buffers;
    uint64_t valueTotals[3] = {0, 0, 0};
    uint64_t textureCount = 0;
    uint64_t bufferCount = 0;
};

struct ParameterLookupContext
{
    const ShaderPropertySheet* first = nullptr;
    const ShaderPropertySheet* second = nullptr;
    ParameterPatchLists* patches = nullptr;
    uint64_t basePosition = 0;
    uint8_t defaultTexture = 0;
    // The device's built-in values; null: the current device's.
    const BuiltinShaderParamValues* builtins = nullptr;
};

struct ValueLookupOut
{
    const void* data = nullptr;
    uint16_t declaredCount = 0;
    uint16_t copyCount = 0;
};

bool LookupValueParameter(ParameterLookupContext& context, ValueLookupOut& out, int kind, const GpuProgramParameters::ValueParameter& parameter, const ShaderPropertyLookupResult& lookup, uint64_t streamPosition);
bool LookupTextureParameter(ParameterLookupContext& context, GfxTextureBinding& out, const GpuProgramParameters::TextureParameter& parameter, uint64_t streamPosition);
bool LookupBufferParameter(ParameterLookupContext& context, int32_t& outHandle, const GpuProgramParameters::BufferParameter& parameter, uint64_t streamPosition);
bool FindSheetValueParameter(const ShaderPropertySheet& sheet, ValueLookupOut& out, int kind, const GpuProgramParameters::ValueParameter& parameter);
bool FindSheetTextureParameter(const ShaderPropertySheet& sheet, GfxTextureBinding& out, const GpuProgramParameters::TextureParameter& parameter);

// Appends one value stream. outPatched (optional) receives the context's default-texture flag.
void WriteParameterValues(const GpuProgramParameters& parameters, ParameterLookupContext& context, GpuProgramValueStream& stream, uint8_t* outPatched = nullptr);
// One stage of the programs to bind: its device program and parameter description (both null for
// a stage without a program). Stages are indexed like GfxShaderStage.
struct GpuProgramStageRecord
{
    GpuProgram* program = nullptr;
    const GpuProgramParameters* parameters = nullptr;
};
// Appends the value stream of every stage with a program (in stage order) and reports each stage's
// program, description and stream address; stages without a program get nulls. The addresses are
// taken once every stream is written (the stream may move while it grows).
void WriteStageValueStreams(GpuProgramValueStream& stream, GpuProgram* outPrograms[kShaderStageCount], const GpuProgramParameters* outParameters[kShaderStageCount],
                            const uint8_t* outAddresses[kShaderStageCount], const GpuProgramStageRecord records[kShaderStageCount], ParameterLookupContext& context);
// Appends a value stream with only what the sheet holds.
void WriteSheetParameterValues(const GpuProgramParameters& parameters, const ShaderPropertySheet& sheet, GpuProgramValueStream& stream);
// Bind a stream's texture (sampler) block on the device; the address after the block.
const uint8_t* BindTextureBlock(const uint8_t* block, GfxDevice& device, int stage);
const uint8_t* BindSamplerBlock(const uint8_t* block, GfxDevice& device, int stage);
