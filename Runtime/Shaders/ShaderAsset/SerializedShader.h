/*
 * Nests the stored records the way a shader is built up: a SerializedShader holds properties and
 * subshaders, a subshader holds passes, and a pass holds its state, a name table and a fixed array
 * of program slots whose sub-programs carry the parameter records. Shader::Transfer moves the
 * whole tree with one call on the root, and Shader::CreateRuntimeShader consumes the tree and
 * frees it. Stored name and keyword indices mean something only next to the table of their own
 * pass, so a record taken to another pass has to be indexed again there.
 */
#pragma once
// The parsed form of a shader asset as it is stored: plain records (properties, subshaders, passes
// with their render state, programs, sub-program variants and their parameter reflection) that the
// shader object carries until its runtime shader is built. Each record has one transfer function run
// by every transfer kind; the records hold no object references.
//
// In memory, property handles are name ids and keywords a 256-bit set; in the stored form they are
// names (a handle -1 is "<noninit>") and indices into the pass's name table.
#include <cstdint>
#include <cstring>
#include <map>

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

// Orders names by the bytes strcmp sees, not by language rules, so "Zeta" (Z is 90) sorts before
// "alpha" (a is 97) on every machine. The comparison stops at the first zero byte: two names that
// differ only after one count as the same key.
struct CoreStringLess
{
    bool operator()(const core::string& a, const core::string& b) const { return std::strcmp(a.c_str(), b.c_str()) < 0; }
};

// --- Properties ------------------------------------------------------------------------------------

struct SerializedTextureProperty
{
    core::string m_DefaultName;
    int32_t m_TexDim = 0;

    static const char* GetTypeString() { return "SerializedTextureProperty"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// SerializedProperty::m_Type keeps these numbers as a plain int32_t. Stored assets carry them, so
// a new type needs a new number and the existing ones must stay as they are.
enum SerializedPropertyType
{
    kSerializedPropertyColor = 0,
    kSerializedPropertyVector = 1,
    kSerializedPropertyFloat = 2,
    kSerializedPropertyRange = 3,
    kSerializedPropertyTexture = 4,
};
// Separate bits to be tested with a mask, not compared as whole values: an m_Flags of 0x30 has
// both set, and m_Flags may hold further bits that have no name here.
enum SerializedPropertyFlags : uint32_t
{
    kSerializedPropertyFlagNotGamma = 0x10,
    kSerializedPropertyFlagGamma = 0x20,
};

struct SerializedProperty
{
    core::string m_Name;
    core::string m_Description;
    dynamic_array<core::string> m_Attributes;
    int32_t m_Type = 0;
    uint32_t m_Flags = 0;
    // These four floats exist whatever m_Type says, and so does m_DefTexture below. The two sit
    // side by side rather than sharing storage, so code has to look at m_Type to know which one to
    // read.
    float m_DefValue[4] = {0, 0, 0, 0};
    SerializedTextureProperty m_DefTexture;

    static const char* GetTypeString() { return "SerializedProperty"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedProperties
{
    dynamic_array<SerializedProperty> m_Props;

    static const char* GetTypeString() { return "SerializedProperties"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// --- Tags and state --------------------------------------------------------------------------------

// Stored as "tags": name text to value text, written in byte order of the names; a name stored twice
// keeps its first value.
struct SerializedTagMap
{
    // Both sides are int32_t ids in memory, which is why Shader::FindSubShaderWithTag can compare
    // a tag's value with a plain integer test and never touches the text.
    ShaderTagMap tags;

    static const char* GetTypeString() { return "SerializedTagMap"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A constant, or (name handle not -1) a reference to the material property of that name.
struct SerializedShaderFloatValue
{
    float val = 0.0f;
    int32_t name = -1;

    SerializedShaderFloatValue() = default;
    // Leaves name at -1, so the result is a constant. Being explicit, it accepts the brace form
    // used in SerializedShaderRTBlendState, as in srcBlend{1.0f}, while a plain float assigned to
    // a value does not compile.
    explicit SerializedShaderFloatValue(float value) : val(value) {}
    static const char* GetTypeString() { return "SerializedShaderFloatValue"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedShaderVectorValue
{
    SerializedShaderFloatValue x, y, z, w;
    // The vector has a handle of its own besides those of x, y, z and w. Code that collects or
    // remaps property names has to visit five handles here, not one.
    int32_t name = -1;

    static const char* GetTypeString() { return "SerializedShaderVectorValue"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedShaderRTBlendState
{
    // The defaults are spelled out because a bare SerializedShaderFloatValue starts at 0. An
    // untouched record therefore has srcBlend and srcBlendAlpha at 1 and colMask at 15, the four
    // low bits set, where zeros would describe a different state.
    SerializedShaderFloatValue srcBlend{1.0f}, destBlend{0.0f}, srcBlendAlpha{1.0f}, destBlendAlpha{0.0f};
    SerializedShaderFloatValue blendOp{0.0f}, blendOpAlpha{0.0f}, colMask{15.0f};

    static const char* GetTypeString() { return "SerializedShaderRTBlendState"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedStencilOp
{
    SerializedShaderFloatValue pass, fail, zFail, comp;

    static const char* GetTypeString() { return "SerializedStencilOp"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedShaderState
{
    core::string m_Name;
    SerializedShaderFloatValue zClip, zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    // Eight entries exist in every state, whatever rtSeparateBlend holds. The length is part of
    // the type, so a loop over them needs no count from the asset.
    SerializedShaderRTBlendState rtBlend[8];
    SerializedStencilOp stencilOp, stencilOpFront, stencilOpBack;
    SerializedShaderFloatValue stencilReadMask, stencilWriteMask, stencilRef, fogStart, fogEnd, fogDensity;
    SerializedShaderVectorValue fogColor;
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;
    bool rtSeparateBlend = false;

    static const char* GetTypeString() { return "SerializedShaderState"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// --- Programs --------------------------------------------------------------------------------------

struct ShaderBindChannel
{
    int32_t source = -1;  // mesh channel
    int32_t target = -1;  // program input

    static const char* GetTypeString() { return "ShaderBindChannel"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ParserBindChannels
{
    dynamic_array<ShaderBindChannel> m_Channels;
    int32_t m_SourceMap = 0;

    static const char* GetTypeString() { return "ParserBindChannels"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct VectorParameter
{
    core::string m_Name;
    // Index of m_Name in the pass's name table, with -1 until one is given. In memory m_Name is
    // what counts; the index matters around a transfer. If the table maps "_Color" to 3, a stored
    // 3 resolves to "_Color", while a stored 99 with no such entry leaves m_Name as it was. The
    // other records with an m_NameIndex follow the same rule.
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int8_t m_Dim = 0;

    static const char* GetTypeString() { return "VectorParameter"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct MatrixParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int8_t m_RowCount = 0;

    static const char* GetTypeString() { return "MatrixParameter"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct TextureParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_SamplerIndex = 0;
    bool m_MultiSampled = false;
    int32_t m_Dim = 0;

    static const char* GetTypeString() { return "TextureParameter"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct BufferBinding
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;

    static const char* GetTypeString() { return "BufferBinding"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct StructParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_StructSize = 0;
    // Members carry names and indices of their own. A walk over the names of a sub-program has to
    // go down from a constant buffer through its m_StructParams into these two arrays, or the
    // nested names are missed in the table.
    dynamic_array<VectorParameter> m_VectorMembers;
    dynamic_array<MatrixParameter> m_MatrixMembers;

    static const char* GetTypeString() { return "StructParameter"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ConstantBuffer
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    dynamic_array<MatrixParameter> m_MatrixParams;
    dynamic_array<VectorParameter> m_VectorParams;
    dynamic_array<StructParameter> m_StructParams;
    int32_t m_Size = 0;

    static const char* GetTypeString() { return "ConstantBuffer"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct UAVParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_OriginalIndex = 0;

    static const char* GetTypeString() { return "UAVParameter"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SamplerParameter
{
    uint32_t sampler = 0;
    int32_t bindPoint = 0;

    static const char* GetTypeString() { return "SamplerParameter"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedSubProgram
{
    int32_t m_ShaderHardwareTier = 3;  // above 2: every tier
    int32_t m_GpuProgramType = 0;
    int32_t m_ShaderRequirements = 0;
    dynamic_array<uint8_t> m_ProgramCode;  // filled from the shader's blob, never transferred
    // 0 is a usable index, so the unset value is the largest uint32_t instead.
    uint32_t m_BlobIndex = 0xFFFFFFFFu;
    ParserBindChannels m_Channels;
    // Positions in the pass's name table, not bit numbers of m_KeywordSet: a keyword at bit 200 of
    // the set may well be stored as index 3. The two fields express the same choice of keywords,
    // and the set is the one to change in memory, since the indices are rebuilt from it before a
    // write.
    dynamic_array<uint16_t> m_KeywordIndices;
    ShaderKeywordSet m_KeywordSet;
    dynamic_array<VectorParameter> m_VectorParams;
    dynamic_array<MatrixParameter> m_MatrixParams;
    dynamic_array<TextureParameter> m_TextureParams;
    dynamic_array<UAVParameter> m_UAVParams;
    dynamic_array<BufferBinding> m_BufferParams;
    dynamic_array<ConstantBuffer> m_ConstantBuffers;
    dynamic_array<BufferBinding> m_ConstantBufferBindings;
    dynamic_array<SamplerParameter> m_Samplers;

    SerializedSubProgram();
    static const char* GetTypeString() { return "SerializedSubProgram"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedProgram
{
    dynamic_array<SerializedSubProgram> m_SubPrograms;

    static const char* GetTypeString() { return "SerializedProgram"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// --- Passes, subshaders, shader ----------------------------------------------------------------------

enum SerializedProgramStage
{
    kSerializedStageVertex = 1,
    kSerializedStageFragment = 2,
    kSerializedStageGeometry = 3,
    kSerializedStageHull = 4,
    kSerializedStageDomain = 5,
    // One past the highest stage, not the number of stages: five stages use slots 1 to 5 and slot
    // 0 stays empty. A stage numbered 6 would need this raised to 7, or indexing m_Programs by
    // stage would run off the array.
    kSerializedProgramSlotCount = 6,
};

enum SerializedPassType
{
    kSerializedPassNormal = 0,
    kSerializedPassUse = 1,
    kSerializedPassGrab = 2,
};

// Keyed by name, so iteration follows byte order and not index order: if "b" is used before "a" it
// has the lower index, yet "a" comes first in a loop. Going from an index to its name takes a
// search or a reversed copy.
typedef std::map<core::string, int32_t, CoreStringLess> SerializedNameIndices;

struct SerializedPass
{
    int32_t m_Type = kSerializedPassNormal;
    SerializedShaderState m_State;
    uint32_t m_ProgramMask = 0;
    SerializedProgram m_Programs[kSerializedProgramSlotCount];  // slot 0 is never transferred
    bool m_HasInstancingVariant = false;
    bool m_HasProceduralInstancingVariant = false;
    core::string m_UseName;
    core::string m_Name;
    core::string m_TextureName;
    // Separate from m_State.m_Tags. Both maps belong to the pass, and a change to one does not
    // reach the other.
    SerializedTagMap m_Tags;
    SerializedNameIndices m_NameIndices;

    static const char* GetTypeString() { return "SerializedPass"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedSubShader
{
    dynamic_array<SerializedPass> m_Passes;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;

    static const char* GetTypeString() { return "SerializedSubShader"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedShaderDependency
{
    core::string from;
    core::string to;

    static const char* GetTypeString() { return "SerializedShaderDependency"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Root of the tree. Shader owns it through a raw pointer, allocates it with kMemShader and must
// free it with the same label, so nothing may keep a reference into it past ReleaseParsedForm.
struct SerializedShader
{
    SerializedProperties m_PropInfo;
    dynamic_array<SerializedSubShader> m_SubShaders;
    // Copied to the shader before the tree is freed, and only when not empty, so an unnamed form
    // leaves the shader's earlier name in place.
    core::string m_Name;
    core::string m_CustomEditorName;
    core::string m_FallbackName;
    dynamic_array<SerializedShaderDependency> m_Dependencies;
    bool m_DisableNoSubshadersMessage = false;

    static const char* GetTypeString() { return "SerializedShader"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The pass's name table: rebuilt from the records' names and the sub-programs' keyword sets before a
// pass is written (indices in order of first use; only names in use), resolved back into names and
// keyword sets after it is read (indices the table lacks change nothing).
void RebuildPassNameTable(SerializedPass& pass);
// Takes one pass because the tables are not shared: index 3 can be one name in this pass and
// another in the next. The records' names and keyword sets are not complete until this has run on
// a pass that was read.
void ResolvePassNameTable(SerializedPass& pass);
