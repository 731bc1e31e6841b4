/*
 * Moves the parsed form of a shader to and from stored data, from SerializedShader down through
 * subshaders, passes and programs to single parameters. One Transfer template per type serves
 * reading, writing, reference remapping and type tree generation, so the order of calls, the field
 * names and the Align calls together define the format. Values that are numeric handles in memory,
 * such as property names, tags and keywords, are stored through their text. Within a pass,
 * parameter and keyword names are stored once in a table and referred to by index:
 * RebuildPassNameTable fills it before a write, and ResolvePassNameTable turns the indices back
 * into names after a read.
 */
#include "Runtime/Shaders/ShaderAsset/SerializedShader.h"

#include <cstdio>
#include <unordered_map>

#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    // Stands in the data for "no property". It is compared as text on reading, so it has to remain
    // exactly as written.
    const char kNoPropertyName[] = "<noninit>";

    // An in-memory 32-bit value stored as one signed byte.
    template<class TransferFunction>
    void TransferAsSInt8(TransferFunction& transfer, int32_t& value, const char* name)
    {
        // Only -128 to 127 survive the round trip. -1 comes back as -1 through sign extension, but
        // 200 is stored as the byte 0xC8 and would come back as -56. When the field is absent from
        // the data, `value` keeps what it had.
        int8_t stored = int8_t(value);
        transfer.Transfer(stored, name);
        if (transfer.IsReading() && transfer.DidReadLastProperty())
            value = stored;
    }

    // A property handle stored as its name ("<noninit>" for -1).
    template<class TransferFunction>
    void TransferPropertyName(TransferFunction& transfer, int32_t& handle, const char* name)
    {
        // Text is stored because a handle is an index into the running program's name registry and
        // means nothing outside it.
        core::string text;
        if (!transfer.IsReading())
        {
            FastPropertyName property;
            property.index = handle;
            text.assign(handle == -1 ? kNoPropertyName : property.GetName());
        }
        transfer.Transfer(text, name);
        // An absent field and the no-property text both leave `handle` as it was before the read,
        // so the caller's initial value decides what "none" looks like.
        if (transfer.IsReading() && transfer.DidReadLastProperty() && std::strcmp(text.c_str(), kNoPropertyName) != 0)
        {
            FastPropertyName property;
            property.Init(text.c_str());
            handle = property.index;
        }
    }

    // Element of a string-to-string map in stored form, used for the tags.
    struct StringPair
    {
        core::string first;
        core::string second;
        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second");
        }
    };

    // Element of the stored name table: a name and the index that the records of the pass use for
    // it.
    struct NameIndexPair
    {
        core::string first;
        int32_t second = 0;
        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second");
        }
    };

    // Pads after the array so that the next field starts on an alignment boundary. Elements can be
    // smaller than that boundary: three 16-bit keyword indices take 6 bytes, for example. Dropping
    // the padding would shift every field that follows.
    template<class Element, class TransferFunction>
    void TransferAlignedArray(TransferFunction& transfer, dynamic_array<Element>& data, const char* name)
    {
        transfer.Transfer(data, name);
        transfer.Align();
    }
}

template<class TransferFunction>
void SerializedTextureProperty::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_DefaultName, "m_DefaultName");
    transfer.Transfer(m_TexDim, "m_TexDim");
}

template<class TransferFunction>
void SerializedProperty::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Description, "m_Description");
    TransferAlignedArray(transfer, m_Attributes, "m_Attributes");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Flags, "m_Flags");
    // The four default values are four separate fields whose names contain the brackets, not an
    // array, so no element count is stored with them.
    transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
    transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
    transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
    transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
    transfer.Transfer(m_DefTexture, "m_DefTexture");
}

template<class TransferFunction>
void SerializedProperties::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Props, "m_Props");
}

template<class TransferFunction>
void SerializedTagMap::Transfer(TransferFunction& transfer)
{
    // Stays empty for a type tree, which needs only the layout of the map, and is filled by the
    // transfer when reading.
    dynamic_array<StringPair> pairs(kMemTempAlloc);
    if (!transfer.IsReading() && !transfer.IsGeneratingTypeTree())
    {
        // Sorting by text makes the order of the stored pairs depend on the tag names alone and
        // not on the numeric ids the registry gave them.
        std::map<core::string, core::string, CoreStringLess> byName;
        for (const auto& entry : tags)
            byName.emplace(core::string(ShaderTagRegistry::GetName(entry.first)), core::string(ShaderTagRegistry::GetName(entry.second)));
        for (const auto& entry : byName)
            pairs.push_back(StringPair{entry.first, entry.second});
    }
    transfer.TransferWithTypeString(pairs, "tags", "map");
    if (!transfer.IsReading() || !transfer.DidReadLastProperty())
        return;
    std::map<core::string, core::string, CoreStringLess> byName;
    for (const StringPair& pair : pairs)
        byName.emplace(pair.first, pair.second);  // a repeated name keeps its first value
    // `tags` is not cleared first: a tag that was read replaces the value under the same name, and
    // other tags already present stay.
    for (const auto& entry : byName)
        tags[ShaderTagRegistry::GetID(entry.first.c_str())] = ShaderTagRegistry::GetID(entry.second.c_str());
}

// A state value is stored as a number together with a property name, "<noninit>" when it has none.
// The vector form below follows the same pattern with four numbers.
template<class TransferFunction>
void SerializedShaderFloatValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(val, "val");
    TransferPropertyName(transfer, name, "name");
}

template<class TransferFunction>
void SerializedShaderVectorValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
    TransferPropertyName(transfer, name, "name");
}

// The blend settings of one render target. SerializedShaderState also calls this directly for old
// data, so these field names have to match the ones version 1 used at the state level.
template<class TransferFunction>
void SerializedShaderRTBlendState::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(srcBlend, "srcBlend");
    transfer.Transfer(destBlend, "destBlend");
    transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
    transfer.Transfer(destBlendAlpha, "destBlendAlpha");
    transfer.Transfer(blendOp, "blendOp");
    transfer.Transfer(blendOpAlpha, "blendOpAlpha");
    transfer.Transfer(colMask, "colMask");
}

template<class TransferFunction>
void SerializedStencilOp::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(pass, "pass");
    transfer.Transfer(fail, "fail");
    transfer.Transfer(zFail, "zFail");
    transfer.Transfer(comp, "comp");
}

template<class TransferFunction>
void SerializedShaderState::Transfer(TransferFunction& transfer)
{
    // Goes with the IsOldVersion(1) branch below: a further change of layout needs a new number
    // here and a branch for version 2 data.
    transfer.SetVersion(2);
    transfer.Transfer(m_Name, "m_Name");
    // Each of the eight targets is a field of its own, "rtBlend0" to "rtBlend7". The names take 9
    // bytes with the terminator, which fits the 16-byte buffer.
    for (int i = 0; i < 8; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "rtBlend%d", i);
        transfer.Transfer(rtBlend[i], name);
    }
    transfer.Transfer(rtSeparateBlend, "rtSeparateBlend");
    // Pads after the flag so that the state values behind it start aligned.
    transfer.Align();
    // Version 1 kept its one blend state at the state level.
    if (transfer.IsOldVersion(1))
    {
        // Calling the member's own Transfer, without a field name, reads "srcBlend" and the others
        // at the current level instead of inside a nested "rtBlend0".
        rtBlend[0].Transfer(transfer);
        // Old data describes a single blend state, so only entry 0 was filled and the targets must
        // not be treated as having separate ones.
        rtSeparateBlend = false;
    }
    transfer.Transfer(zClip, "zClip");
    transfer.Transfer(zTest, "zTest");
    transfer.Transfer(zWrite, "zWrite");
    transfer.Transfer(culling, "culling");
    transfer.Transfer(offsetFactor, "offsetFactor");
    transfer.Transfer(offsetUnits, "offsetUnits");
    transfer.Transfer(alphaToMask, "alphaToMask");
    transfer.Transfer(stencilOp, "stencilOp");
    transfer.Transfer(stencilOpFront, "stencilOpFront");
    transfer.Transfer(stencilOpBack, "stencilOpBack");
    transfer.Transfer(stencilReadMask, "stencilReadMask");
    transfer.Transfer(stencilWriteMask, "stencilWriteMask");
    transfer.Transfer(stencilRef, "stencilRef");
    transfer.Transfer(fogStart, "fogStart");
    transfer.Transfer(fogEnd, "fogEnd");
    transfer.Transfer(fogDensity, "fogDensity");
    transfer.Transfer(fogColor, "fogColor");
    transfer.Transfer(fogMode, "fogMode");
    transfer.Transfer(gpuProgramID, "gpuProgramID");
    transfer.Transfer(m_Tags, "m_Tags");
    transfer.Transfer(m_LOD, "m_LOD");
    transfer.Transfer(lighting, "lighting");
    transfer.Align();
}

// An element takes two bytes in the data although both fields are 32 bits wide in memory. There is
// no Align here, so the elements lie packed and the padding comes after the whole array in
// ParserBindChannels.
template<class TransferFunction>
void ShaderBindChannel::Transfer(TransferFunction& transfer)
{
    TransferAsSInt8(transfer, source, "source");
    TransferAsSInt8(transfer, target, "target");
}

template<class TransferFunction>
void ParserBindChannels::Transfer(TransferFunction& transfer)
{
    TransferAlignedArray(transfer, m_Channels, "m_Channels");
    transfer.Transfer(m_SourceMap, "m_SourceMap");
}

// Only the index of the name is stored; m_Name is filled in later by ResolvePassNameTable. An
// index therefore has meaning only together with the name table of the pass that holds the record.
template<class TransferFunction>
void VectorParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_ArraySize, "m_ArraySize");
    TransferAsSInt8(transfer, m_Type, "m_Type");
    transfer.Transfer(m_Dim, "m_Dim");
    // The byte-sized type above can leave the record off the boundary, so each element is padded,
    // not just the end of the array.
    transfer.Align();
}

template<class TransferFunction>
void MatrixParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_ArraySize, "m_ArraySize");
    TransferAsSInt8(transfer, m_Type, "m_Type");
    transfer.Transfer(m_RowCount, "m_RowCount");
    transfer.Align();
}

// Follows the two parameter records above: the name as an index, the dimension as one signed byte,
// and padding at the end of each element.
template<class TransferFunction>
void TextureParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_SamplerIndex, "m_SamplerIndex");
    transfer.Transfer(m_MultiSampled, "m_MultiSampled");
    TransferAsSInt8(transfer, m_Dim, "m_Dim");
    transfer.Align();
}

template<class TransferFunction>
void BufferBinding::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
}

// Vector members come before matrix members here, while ConstantBuffer below stores matrices
// first. The two orders are separate parts of the format and should not be made alike.
template<class TransferFunction>
void StructParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_ArraySize, "m_ArraySize");
    transfer.Transfer(m_StructSize, "m_StructSize");
    TransferAlignedArray(transfer, m_VectorMembers, "m_VectorMembers");
    TransferAlignedArray(transfer, m_MatrixMembers, "m_MatrixMembers");
}

// The storage order also differs from the walking order of VisitNamedRecords, which takes vectors
// first. That does no harm, because records and names are matched by index and not by position.
template<class TransferFunction>
void ConstantBuffer::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    TransferAlignedArray(transfer, m_MatrixParams, "m_MatrixParams");
    TransferAlignedArray(transfer, m_VectorParams, "m_VectorParams");
    TransferAlignedArray(transfer, m_StructParams, "m_StructParams");
    transfer.Transfer(m_Size, "m_Size");
}

template<class TransferFunction>
void UAVParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_OriginalIndex, "m_OriginalIndex");
}

// Carries no name index, so VisitNamedRecords has nothing to visit for samplers.
template<class TransferFunction>
void SamplerParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sampler, "sampler");
    transfer.Transfer(bindPoint, "bindPoint");
}

// Sets aside room for a few parameters to avoid early regrowth. The arrays still start empty, and
// these numbers are not limits.
SerializedSubProgram::SerializedSubProgram()
{
    (void)m_VectorParams.reserve(8);
    (void)m_MatrixParams.reserve(4);
    (void)m_TextureParams.reserve(4);
}

template<class TransferFunction>
void SerializedSubProgram::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_BlobIndex, "m_BlobIndex");
    transfer.Transfer(m_Channels, "m_Channels");
    // Stands in for m_KeywordSet, which is not transferred itself. The indices point into the same
    // table as the parameter names and are current only after RebuildPassNameTable.
    TransferAlignedArray(transfer, m_KeywordIndices, "m_KeywordIndices");
    TransferAsSInt8(transfer, m_ShaderHardwareTier, "m_ShaderHardwareTier");
    TransferAsSInt8(transfer, m_GpuProgramType, "m_GpuProgramType");
    // The tier and the program type take one byte each, so the two have to be padded before the
    // arrays begin.
    transfer.Align();
    TransferAlignedArray(transfer, m_VectorParams, "m_VectorParams");
    TransferAlignedArray(transfer, m_MatrixParams, "m_MatrixParams");
    TransferAlignedArray(transfer, m_TextureParams, "m_TextureParams");
    TransferAlignedArray(transfer, m_BufferParams, "m_BufferParams");
    TransferAlignedArray(transfer, m_ConstantBuffers, "m_ConstantBuffers");
    TransferAlignedArray(transfer, m_ConstantBufferBindings, "m_ConstantBufferBindings");
    TransferAlignedArray(transfer, m_UAVParams, "m_UAVParams");
    TransferAlignedArray(transfer, m_Samplers, "m_Samplers");
    transfer.Transfer(m_ShaderRequirements, "m_ShaderRequirements");
}

template<class TransferFunction>
void SerializedProgram::Transfer(TransferFunction& transfer)
{
    TransferAlignedArray(transfer, m_SubPrograms, "m_SubPrograms");
}

template<class TransferFunction>
void SerializedPass::Transfer(TransferFunction& transfer)
{
    // Has to come before anything is transferred: it renews both the table stored first and the
    // indices inside the programs stored later. Type tree generation and remapping do not need it.
    if (transfer.IsWriting())
        RebuildPassNameTable(*this);

    // Holds the table as a plain list of pairs for the transfer, empty when reading or when only
    // the layout is wanted.
    dynamic_array<NameIndexPair> names(kMemTempAlloc);
    if (!transfer.IsReading() && !transfer.IsGeneratingTypeTree())
        for (const auto& entry : m_NameIndices)
            names.push_back(NameIndexPair{entry.first, entry.second});
    transfer.TransferWithTypeString(names, "m_NameIndices", "map");
    if (transfer.IsReading() && transfer.DidReadLastProperty())
    {
        // Old entries must go, as their indices could collide with the ones just read.
        m_NameIndices.clear();
        for (const NameIndexPair& pair : names)
            m_NameIndices.emplace(pair.first, pair.second);  // a repeated key keeps its first index
    }

    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_State, "m_State");
    // Says which entries of m_Programs are in use. The five programs below are transferred
    // regardless of it, but the name table walks skip those whose bit is clear.
    transfer.Transfer(m_ProgramMask, "m_ProgramMask");
    transfer.Transfer(m_Programs[kSerializedStageVertex], "progVertex");
    transfer.Transfer(m_Programs[kSerializedStageFragment], "progFragment");
    transfer.Transfer(m_Programs[kSerializedStageGeometry], "progGeometry");
    transfer.Transfer(m_Programs[kSerializedStageHull], "progHull");
    transfer.Transfer(m_Programs[kSerializedStageDomain], "progDomain");
    transfer.Transfer(m_HasInstancingVariant, "m_HasInstancingVariant");
    transfer.Transfer(m_HasProceduralInstancingVariant, "m_HasProceduralInstancingVariant");
    // Pads after the two flags, before the strings that follow.
    transfer.Align();
    transfer.Transfer(m_UseName, "m_UseName");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_TextureName, "m_TextureName");
    transfer.Transfer(m_Tags, "m_Tags");

    // Can run only now, because it needs the table, the program mask and all the programs to have
    // been read.
    if (transfer.IsReading())
        ResolvePassNameTable(*this);
}

template<class TransferFunction>
void SerializedSubShader::Transfer(TransferFunction& transfer)
{
    TransferAlignedArray(transfer, m_Passes, "m_Passes");
    transfer.Transfer(m_Tags, "m_Tags");
    transfer.Transfer(m_LOD, "m_LOD");
}

template<class TransferFunction>
void SerializedShaderDependency::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(from, "from");
    transfer.Transfer(to, "to");
}

template<class TransferFunction>
void SerializedShader::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_PropInfo, "m_PropInfo");
    // The property list is a nested record that does not end with padding of its own, so it is
    // added here.
    transfer.Align();
    TransferAlignedArray(transfer, m_SubShaders, "m_SubShaders");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_CustomEditorName, "m_CustomEditorName");
    transfer.Transfer(m_FallbackName, "m_FallbackName");
    TransferAlignedArray(transfer, m_Dependencies, "m_Dependencies");
    // When set, no console line is written if no subshader of the shader survives the build.
    transfer.Transfer(m_DisableNoSubshadersMessage, "m_DisableNoSubshadersMessage");
    transfer.Align();
}

// The Transfer templates are defined in this source file, so code elsewhere can link against them
// only if they are instantiated here. A new serialized type needs its own line.
VELTO_INSTANTIATE_TRANSFER_FUNCTION(SerializedTextureProperty)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(SerializedProperty)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(SerializedProperties)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(SerializedTagMap)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(SerializedShaderFloatValue)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(SerializedShaderVectorValue)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(SerializedShaderRTBlendState)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(SerializedStencilOp)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(SerializedShaderState)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(ShaderBindChannel)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(ParserBindChannels)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(VectorParameter)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(MatrixParameter)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(TextureParameter)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(BufferBinding)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(StructParameter)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(ConstantBuffer)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(UAVParameter)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(SamplerParameter)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(SerializedSubProgram)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(SerializedProgram)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(SerializedPass)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(SerializedSubShader)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(SerializedShaderDependency)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(SerializedShader)

// --- Name table ------------------------------------------------------------------------------------

namespace
{
    // Every named record of a sub-program, in the table's walking order.
    template<class Visitor>
    void VisitNamedRecords(SerializedSubProgram& sub, Visitor&& visit)
    {
        // New names are numbered in the order of this walk, so reordering it changes the indices
        // that get written. Reading is unaffected, since it looks names up by the stored index.
        for (VectorParameter& p : sub.m_VectorParams) visit(p.m_Name, p.m_NameIndex);
        for (MatrixParameter& p : sub.m_MatrixParams) visit(p.m_Name, p.m_NameIndex);
        for (TextureParameter& p : sub.m_TextureParams) visit(p.m_Name, p.m_NameIndex);
        for (UAVParameter& p : sub.m_UAVParams) visit(p.m_Name, p.m_NameIndex);
        // The names of all constant buffers are visited before the contents of any, which is why
        // the same array is walked twice.
        for (ConstantBuffer& cb : sub.m_ConstantBuffers) visit(cb.m_Name, cb.m_NameIndex);
        for (ConstantBuffer& cb : sub.m_ConstantBuffers)
        {
            for (VectorParameter& p : cb.m_VectorParams) visit(p.m_Name, p.m_NameIndex);
            for (MatrixParameter& p : cb.m_MatrixParams) visit(p.m_Name, p.m_NameIndex);
            // The same two-step pattern as for the buffers: first all struct names, then the
            // members of each struct.
            for (StructParameter& s : cb.m_StructParams) visit(s.m_Name, s.m_NameIndex);
            for (StructParameter& s : cb.m_StructParams)
            {
                for (VectorParameter& p : s.m_VectorMembers) visit(p.m_Name, p.m_NameIndex);
                for (MatrixParameter& p : s.m_MatrixMembers) visit(p.m_Name, p.m_NameIndex);
            }
        }
        for (BufferBinding& b : sub.m_ConstantBufferBindings) visit(b.m_Name, b.m_NameIndex);
        for (BufferBinding& b : sub.m_BufferParams) visit(b.m_Name, b.m_NameIndex);
    }

    // Bit n of the mask stands for slot n: a mask of 5 (binary 101) visits the sub-programs of
    // slots 0 and 2. Programs in other slots get no indices on writing and no names on reading.
    template<class Visitor>
    void VisitSubPrograms(SerializedPass& pass, Visitor&& visit)
    {
        for (int stage = 0; stage < kSerializedProgramSlotCount; ++stage)
            if (pass.m_ProgramMask & (1u << stage))
                for (SerializedSubProgram& sub : pass.m_Programs[stage].m_SubPrograms)
                    visit(sub);
    }
}

// Discards the old table and numbers the names afresh from 0, so names no longer in use drop out.
// Every visited record gets a valid index, even one whose name is empty.
void RebuildPassNameTable(SerializedPass& pass)
{
    SerializedNameIndices& table = pass.m_NameIndices;
    table.clear();
    auto indexOf = [&table](const core::string& name) {
        // The size is taken before the insertion, so a new name gets the next free number, while a
        // known name keeps its own because emplace does not overwrite. The names A, B, A give 0,
        // 1, 0.
        auto inserted = table.emplace(name, int32_t(table.size()));
        return inserted.first->second;
    };
    VisitSubPrograms(pass, [&](SerializedSubProgram& sub) {
        VisitNamedRecords(sub, [&](core::string& name, int32_t& nameIndex) { nameIndex = indexOf(name); });
        // Keywords share the numbering with the parameter names, so a keyword spelled like a
        // parameter gets the same index. The list holds 16-bit values, which means a keyword's
        // index has to be below 65536.
        sub.m_KeywordIndices.clear();
        for (int keyword = 0; keyword < kMaxShaderKeywords; ++keyword)
            if (sub.m_KeywordSet.IsEnabled(keyword))
                sub.m_KeywordIndices.push_back(uint16_t(indexOf(core::string(ShaderKeywordMap::GetKeywordName(keyword)))));
    });
}

// The reverse of RebuildPassNameTable. It changes the records and keyword sets but not the table,
// so the pass can be resolved again with the same result.
void ResolvePassNameTable(SerializedPass& pass)
{
    // Reverses the table for lookup by index. It points at the names inside m_NameIndices instead
    // of copying them, so the table must not change while this map is in use. If two names share
    // an index, the first one met counts.
    std::unordered_map<int32_t, const core::string*> byIndex;
    byIndex.reserve(pass.m_NameIndices.size());
    for (const auto& entry : pass.m_NameIndices)
        byIndex.emplace(entry.second, &entry.first);
    VisitSubPrograms(pass, [&](SerializedSubProgram& sub) {
        VisitNamedRecords(sub, [&](core::string& name, int32_t& nameIndex) {
            // -1 marks a record without a name in the table; whatever m_Name holds is kept. An
            // index the table does not know is treated the same way.
            if (nameIndex == -1)
                return;
            auto found = byIndex.find(nameIndex);
            if (found != byIndex.end())
                name = *found->second;
        });
        // Starts from an empty set, so that only the keywords listed in the data end up enabled
        // and none remain from before the read.
        sub.m_KeywordSet.Reset();
        for (uint16_t index : sub.m_KeywordIndices)
        {
            auto found = byIndex.find(index);
            // The keyword is enabled by the id that Create returns for its text, as stored indices
            // are positions in the pass's table and not keyword ids. Indices without a table entry
            // are passed over.
            if (found != byIndex.end())
                sub.m_KeywordSet.Enable(ShaderKeywordMap::Create(found->second->c_str()));
        }
    });
}
