/*
 * Describes the parameters of a GPU program and serialises their current values into a byte stream
 * that is later bound to the device. The Add methods collect records, and FinishParameters must
 * follow them, because it sorts the value lists and sets the counts that the writers walk by.
 * WriteParameterValues writes every parameter, looking each up through the context, while
 * WriteSheetParameterValues writes just those that one property sheet holds. Both share one
 * layout: value blocks, textures, buffers, samplers. When the context carries a patch list, the
 * lookups also record stream positions whose values came from outside the sheets, so they can be
 * found again.
 */
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // A name ID with either of the top two bits set denotes a builtin. The value -1 has both bits
    // set too, so code that tests them has to treat it separately.
    const uint32_t kBuiltinNameBits = 0xC0000000u;
    // Bytes per element in the stream, indexed by kind: scalar, vector, matrix. Vectors take 16
    // bytes and matrices 64 whatever their declared rows and columns.
    const int kElementSize[3] = {4, 16, 64};

    // Sorts by (rows, columns, matrix kind bit 0) and counts the scalar, vector and matrix runs.
    void SortValueList(std::vector<GpuProgramParameters::ValueParameter>& values, uint32_t counts[3])
    {
        // The order matters beyond grouping: a parameter's place in the sorted list is the number
        // written in its stream header. Sorting again after a stream was written could therefore
        // make its headers point at other parameters.
        std::sort(values.begin(), values.end(), [](const GpuProgramParameters::ValueParameter& a, const GpuProgramParameters::ValueParameter& b) {
            if (a.rows != b.rows)
                return a.rows < b.rows;
            if (a.columns != b.columns)
                return a.columns < b.columns;
            return (a.matrixKind & 1) < (b.matrixKind & 1);
        });
        size_t i = 0;
        counts[0] = counts[1] = counts[2] = 0;
        // Relies on the sort: single-column entries lead, then those with kind bit 0 clear, and
        // the rest count as matrices. A float, a float4 and a 4x4 matrix of kind 1 give counts 1,
        // 1, 1.
        while (i < values.size() && values[i].columns == 1)
            ++counts[0], ++i;
        while (i < values.size() && (values[i].matrixKind & 1) == 0)
            ++counts[1], ++i;
        counts[2] = (uint32_t)(values.size() - i);
    }

    // A parameter's element count in the value stream and its patches.
    int64_t StreamElementCount(int32_t arraySize) { return std::min<int64_t>(std::max(arraySize, 1), kMaxValueParameterElements); }

    int64_t ValueBlockSize(const std::vector<GpuProgramParameters::ValueParameter>& values, const uint32_t counts[3])
    {
        // Starts at 4 for the terminator word, which even an empty block has. Each parameter adds
        // a 4-byte header and its elements, so one float and one matrix make 4 + 8 + 68 = 80
        // bytes.
        int64_t size = 4;
        size_t i = 0;
        for (int kind = 0; kind < 3; ++kind)
            for (uint32_t n = 0; n < counts[kind]; ++n, ++i)
                size += 4 + kElementSize[kind] * StreamElementCount(values[i].arraySize);
        return size;
    }

    void Append(GpuProgramValueStream& stream, const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        stream.insert(stream.end(), bytes, bytes + size);
    }

    void AppendWord(GpuProgramValueStream& stream, int32_t word) { Append(stream, &word, 4); }

    const BuiltinShaderParamValues& ContextBuiltins(const ParameterLookupContext& context);

    ShaderPropertyLookupResult LookupValue(const ParameterLookupContext& context, int kind, int32_t nameID)
    {
        const BuiltinShaderParamValues& builtins = ContextBuiltins(context);
        if (kind == 0)
            return LookupFloat(context.first, context.second, nameID, builtins);
        if (kind == 1)
            return LookupVector(context.first, context.second, nameID, builtins);
        return LookupMatrix(context.first, context.second, nameID, builtins);
    }

    const BuiltinShaderParamValues& ContextBuiltins(const ParameterLookupContext& context)
    {
        // Values given by the context win over the device's, and the defaults serve only while no
        // device exists. They are built once, on first use, and shared by later calls.
        if (context.builtins != nullptr)
            return *context.builtins;
        if (IsGfxDeviceCreated())
            return GetGfxDevice().GetBuiltinParamValues();
        static BuiltinShaderParamValues s_Defaults = [] {
            BuiltinShaderParamValues values;
            values.SetDefaults();
            return values;
        }();
        return s_Defaults;
    }

    // Writes one value block: every parameter (write all) or only those the sheet holds.
    void WriteValueBlock(const std::vector<GpuProgramParameters::ValueParameter>& values, const uint32_t counts[3], ParameterLookupContext* context,
                         const ShaderPropertySheet* sheet, GpuProgramValueStream& stream)
    {
        // Counts across all three kinds and advances for skipped parameters too, so a header
        // number means the same parameter in a full stream and in a sheet stream.
        size_t position = 0;
        for (int kind = 0; kind < 3; ++kind)
        {
            for (uint32_t n = 0; n < counts[kind]; ++n, ++position)
            {
                const GpuProgramParameters::ValueParameter& value = values[position];
                ValueLookupOut out;
                if (sheet != nullptr)
                {
                    // A parameter the sheet lacks leaves no trace in the stream, not even a
                    // header.
                    if (!FindSheetValueParameter(*sheet, out, kind, value))
                        continue;
                }
                else
                {
                    // The header word is not written yet, so the data will begin 4 bytes past the
                    // current end. That is the position a patch has to carry.
                    const ShaderPropertyLookupResult lookup = LookupValue(*context, kind, value.nameID);
                    (void)LookupValueParameter(*context, out, kind, value, lookup, stream.size() + 4);
                }
                // The high half holds the element count and the low half the list position: three
                // elements for parameter 5 give 0x00030005.
                AppendWord(stream, (int32_t)(((uint32_t)out.declaredCount << 16) | (uint32_t)(position & 0xFFFF)));
                const size_t copyBytes = (size_t)out.copyCount * kElementSize[kind];
                const size_t totalBytes = (size_t)out.declaredCount * kElementSize[kind];
                if (copyBytes > 0)
                    Append(stream, out.data, copyBytes);
                // Zero fill keeps the block's length equal to the count in its header when fewer
                // elements were found. A vector array of 3 with 2 found copies 32 bytes and adds
                // 16 zero bytes.
                stream.insert(stream.end(), totalBytes - copyBytes, 0);
            }
        }
        AppendWord(stream, kValueBlockTerminator);
    }

    void AppendBinding(GpuProgramValueStream& stream, const GfxTextureBinding& binding)
    {
        // BindTextureBlock reads these 16 bytes in place as a GfxTextureBinding, so the order and
        // size of the words must match that struct.
        const int32_t words[4] = {binding.textureUnit, binding.samplerUnit, (int32_t)binding.flags, (int32_t)binding.texture.id};
        Append(stream, words, sizeof(words));
    }
}

// ---- Building the description ----------------------------------------------------------------------

void AddReferencedName(std::vector<int32_t>* names, int32_t nameID)
{
    if (names == nullptr)
        return;
    // Builtin names are left out of the list, but -1 passes this test and is recorded like an
    // ordinary name.
    if (nameID != -1 && ((uint32_t)nameID & kBuiltinNameBits) != 0)
        return;
    // The binary search needs the list already sorted. Inserting at the found place keeps it so
    // and drops duplicates.
    std::vector<int32_t>::iterator place = std::lower_bound(names->begin(), names->end(), nameID);
    if (place == names->end() || *place != nameID)
        names->insert(place, nameID);
}

void GpuProgramParameters::AddValueRecord(const ValueParameter& record, int constantBuffer, int structIndex)
{
    // An index of -1 means the value is not a struct member. For members both indices are checked,
    // and a record with a bad one is dropped silently, so the constant buffer and its struct must
    // be added before their members.
    if (structIndex != -1)
    {
        if (constantBuffer < 0 || constantBuffer >= (int)m_ConstantBuffers.size() || structIndex < 0 || structIndex >= (int)m_ConstantBuffers[constantBuffer].structs.size())
            return;
        // A member keeps neither the array size nor the matrix kind of the record.
        StructMember member = {record.nameID, record.index, record.type, record.rows, record.columns};
        m_ConstantBuffers[constantBuffer].structs[structIndex].members.push_back(member);
        return;
    }
    // A negative buffer index puts the value in the global list. An index past the last buffer
    // drops it without a message.
    if (constantBuffer < 0)
        m_Values.push_back(record);
    else if (constantBuffer < (int)m_ConstantBuffers.size())
        m_ConstantBuffers[constantBuffer].values.push_back(record);
}

void GpuProgramParameters::AddValueParameter(const char* name, int index, int arraySize, int type, int columns, int constantBuffer, int structIndex, std::vector<int32_t>* referencedNames)
{
    const int32_t nameID = ShaderPropertyNameToID(name);
    // One row and matrix kind 0 are what make SortValueList count this record as a scalar or a
    // vector, depending on its columns.
    ValueParameter record = {nameID, index, arraySize, type, 1, (uint8_t)columns, 0};
    AddValueRecord(record, constantBuffer, structIndex);
    AddReferencedName(referencedNames, nameID);
}

void GpuProgramParameters::AddMatrixParameter(const char* name, int index, int arraySize, int type, int rows, int columns, int constantBuffer, int structIndexAndKind,
                                              std::vector<int32_t>* referencedNames)
{
    const int32_t nameID = ShaderPropertyNameToID(name);
    // One argument carries two values: the low 16 bits are the struct index, sign-extended so that
    // 0xFFFF reads as -1, and the bits above them are the matrix kind.
    const int structIndex = (int16_t)(structIndexAndKind & 0xFFFF);
    const uint8_t matrixKind = (uint8_t)((uint32_t)structIndexAndKind >> 16);
    ValueParameter record = {nameID, index, arraySize, type, (uint8_t)rows, (uint8_t)columns, matrixKind};
    bool addRecord = true;
    int slot = -1;
    // Struct members are never taken for builtin instance matrices, even when the name matches.
    if (structIndex == -1 && FindBuiltinInstanceMatrixParam(name, &slot) && slot >= 0 && slot < 6)
    {
        BuiltinMatrixSlot& builtin = m_BuiltinMatrices[slot];
        builtin.location = index;
        builtin.rows = (int16_t)rows;
        builtin.columns = (int16_t)columns;
        // The key joins the buffer's size in the high half with its name ID in the low half. It
        // stays 0 when the matrix lies outside any known constant buffer.
        builtin.constantBufferKey = 0;
        if (constantBuffer >= 0 && constantBuffer < (int)m_ConstantBuffers.size())
            builtin.constantBufferKey = (uint64_t)m_ConstantBuffers[constantBuffer].size << 32 | (uint32_t)m_ConstantBuffers[constantBuffer].nameID;
        builtin.columnVectors = (matrixKind & 2) != 0;
        // Slots 0 and 1 live only in the builtin table and so never appear in the value stream.
        // Slots 2 to 5 are kept in both places.
        addRecord = slot >= 2;
    }
    if (addRecord)
        AddValueRecord(record, constantBuffer, structIndex);
    AddReferencedName(referencedNames, nameID);
}

void GpuProgramParameters::AddMatrixParameterPlain(const char* name, int index, int arraySize, int type, int rows, int columns, int constantBuffer, int structIndex,
                                                   std::vector<int32_t>* referencedNames)
{
    // Packs matrix kind 1 above the struct index. An index of -1 becomes 0x1FFFF, which
    // AddMatrixParameter splits back into -1 and 1; the mask stops the sign bits from spilling
    // into the kind.
    AddMatrixParameter(name, index, arraySize, type, rows, columns, constantBuffer, (int)((uint32_t)(structIndex & 0xFFFF) | (1u << 16)), referencedNames);
}

void GpuProgramParameters::AddTextureParameter(const char* name, int index, int samplerIndex, bool multisampled, int dimension, std::vector<int32_t>* referencedNames)
{
    const int32_t nameID = ShaderPropertyNameToID(name);
    m_Textures.push_back({nameID, index, samplerIndex, multisampled, dimension});
    AddReferencedName(referencedNames, nameID);
}

void GpuProgramParameters::AddRandomWriteParameter(const char* name, int index, int originalIndex, std::vector<int32_t>* referencedNames)
{
    const int32_t nameID = ShaderPropertyNameToID(name);
    m_RandomWrites.push_back({nameID, index, originalIndex});
    AddReferencedName(referencedNames, nameID);
}

void GpuProgramParameters::AddBufferParameter(const char* name, int index, std::vector<int32_t>* referencedNames, int extra0, int extra1)
{
    const int32_t nameID = ShaderPropertyNameToID(name);
    m_Buffers.push_back({nameID, index, {extra0, extra1}});
    AddReferencedName(referencedNames, nameID);
}

void GpuProgramParameters::FinishParameters()
{
    // Run this after the last Add call. Until then the lists are unsorted and the counts do not
    // cover new records, so the writers would group or miss values wrongly.
    SortValueList(m_Values, m_Counts);
    int64_t size = ValueBlockSize(m_Values, m_Counts);
    for (ConstantBuffer& buffer : m_ConstantBuffers)
    {
        SortValueList(buffer.values, buffer.counts);
        // Buffers of other kinds are still sorted and counted, because WriteSheetParameterValues
        // may write their values, but in the full stream they take just a terminator word.
        size += buffer.kind != kConstantBufferOrdinary ? 4 : ValueBlockSize(buffer.values, buffer.counts);
    }
    // Texture count word, 16 bytes per texture, 20 per buffer, buffer end marker, sampler count
    // word and 8 per sampler. WriteParameterValues uses the total to reserve space and appends 8
    // bytes per buffer, so do not take it as the exact stream length.
    size += 4 + 16 * (int64_t)m_Textures.size() + 20 * (int64_t)m_Buffers.size() + 4 + 4 + 8 * (int64_t)m_Samplers.size();
    // The sum is kept in 64 bits and clamped, so a huge description cannot wrap to a negative
    // size.
    m_ValueStreamSize = (int32_t)std::min<int64_t>(size, INT32_MAX);
}

bool ParseStructArrayName(const char* uniformName, std::string& structName, std::string& memberName, int& elementIndex, std::string& error)
{
    structName.clear();
    memberName.clear();
    error.clear();
    elementIndex = 0;
    // Splits names such as "_Lights[2].color" into "_Lights", 2 and "color". False means the name
    // has no such form; true with a non-empty error means it has the form but could not be split,
    // so callers must check the error before using the outputs.
    const char* close = std::strstr(uniformName, "].");
    if (close == nullptr)
        return false;
    // Only a second "]." counts as nesting. In "a[1].b[2]" the trailing index simply stays part of
    // the member name.
    if (std::strstr(close + 2, "].") != nullptr)
    {
        error = std::string("struct parameter '") + uniformName + "' has nested arrays";
        return true;
    }
    const char* open = nullptr;
    for (const char* c = uniformName; c < close; ++c)
    {
        if (*c == '[')
        {
            open = c;
            break;
        }
    }
    if (open == nullptr)
    {
        // No index before the "]." at all: the index cannot be read.
        error = std::string("array index of struct parameter '") + uniformName + "' cannot be recognized";
        return true;
    }
    const std::string indexText(open + 1, close);
    const int value = std::atoi(indexText.c_str());
    // atoi gives 0 for text that is no number, so a zero result is accepted only when the text is
    // exactly "0". "[x]" and "[00]" both end in the error below.
    if (indexText == "0" || value != 0)
    {
        elementIndex = value;
        structName.assign(uniformName, open);
        memberName.assign(close + 2);
        return true;
    }
    error = std::string("array index of struct parameter '") + uniformName + "' cannot be recognized";
    return true;
}

// ---- Value lookups ---------------------------------------------------------------------------------

bool LookupValueParameter(ParameterLookupContext& context, ValueLookupOut& out, int kind, const GpuProgramParameters::ValueParameter& parameter, const ShaderPropertyLookupResult& lookup,
                          uint64_t streamPosition)
{
    const int declared = (int)StreamElementCount(parameter.arraySize);
    out.data = lookup.value;
    out.declaredCount = (uint16_t)declared;
    // Never more than the shader declares, and never negative. With nothing found it is 0, and
    // WriteValueBlock then writes zeros for the whole parameter.
    out.copyCount = (uint16_t)std::min(declared, std::max(lookup.count, 0));
    // Values from any other source are final for this stream and need no patch. A name that was
    // not found is patched as well, with its space already reserved at the declared size.
    if (context.patches != nullptr && (lookup.source == kShaderPropertySourceGlobal || lookup.source == kShaderPropertySourceBuiltin || lookup.source == kShaderPropertySourceNotFound))
    {
        // The base position shifts the offset within this stream, so the patch holds a position in
        // whatever larger sequence the caller counts from.
        ParameterPatch patch = {context.basePosition + streamPosition, parameter.nameID, lookup.index, 0, 0, (int16_t)out.copyCount, (int16_t)declared};
        context.patches->values[kind].push_back(patch);
        context.patches->valueTotals[kind] += (uint64_t)declared;
    }
    return true;
}

bool LookupTextureParameter(ParameterLookupContext& context, GfxTextureBinding& out, const GpuProgramParameters::TextureParameter& parameter, uint64_t streamPosition)
{
    const ShaderTextureLookupResult found = LookupTexture(context.first, context.second, parameter.nameID, parameter.dimension, 0, ContextBuiltins(context));
    out.textureUnit = parameter.index;
    out.samplerUnit = parameter.samplerIndex;
    out.flags = parameter.multisampled ? 1 : 0;
    out.texture.id = (uint32_t)found.textureID;
    // Without a patch list the work ends here, so the default texture flag is not set for a
    // missing texture either.
    if (context.patches == nullptr)
        return true;
    if (found.source == kShaderPropertySourceGlobal || found.source == kShaderPropertySourceBuiltin)
    {
        // A builtin is stored as its index with the top two bits set, which keeps it apart from
        // ordinary name IDs.
        const int32_t name = found.source == kShaderPropertySourceBuiltin ? (int32_t)((uint32_t)found.index | kBuiltinNameBits) : parameter.nameID;
        ParameterPatch patch = {context.basePosition + streamPosition, name, found.index, parameter.index, (int16_t)parameter.samplerIndex, 1, 1};
        context.patches->textures.push_back(patch);
        ++context.patches->textureCount;
    }
    else if (found.source == kShaderPropertySourceNotFound)
    {
        // Unlike values and buffers, a missing texture gets no patch. It only raises this flag,
        // which nothing here lowers again.
        context.defaultTexture = 1;
    }
    return true;
}

bool LookupBufferParameter(ParameterLookupContext& context, int32_t& outHandle, const GpuProgramParameters::BufferParameter& parameter, uint64_t streamPosition)
{
    const ShaderPropertyLookupResult found = LookupBuffer(context.first, context.second, parameter.nameID);
    // A buffer that is not found is written as handle 0, and its patch still marks the place.
    outHandle = found.value != nullptr ? *found.AsBuffer() : 0;
    if (context.patches != nullptr && (found.source == kShaderPropertySourceGlobal || found.source == kShaderPropertySourceBuiltin || found.source == kShaderPropertySourceNotFound))
    {
        ParameterPatch patch = {context.basePosition + streamPosition, parameter.nameID, found.index, 0, 0, 1, 1};
        context.patches->buffers.push_back(patch);
        ++context.patches->bufferCount;
    }
    return true;
}

bool FindSheetValueParameter(const ShaderPropertySheet& sheet, ValueLookupOut& out, int kind, const GpuProgramParameters::ValueParameter& parameter)
{
    const int index = sheet.FindPropertyIndex(parameter.nameID, kind);
    if (index < 0)
        return false;
    const int declared = (int)StreamElementCount(parameter.arraySize);
    // An array size below 1 in the descriptor is taken as a single element.
    const int stored = std::max(ShaderPropertySheet::GetArraySize(sheet.GetDescriptor(index)), 1);
    const int count = std::min(stored, declared);
    out.data = sheet.GetValueBytes() + ShaderPropertySheet::GetOffset(sheet.GetDescriptor(index));
    out.copyCount = (uint16_t)count;
    // Both counts are the number really available, so the header tells the true length and no zero
    // fill follows. An array declared with 8 elements but stored with 3 is written as 3.
    out.declaredCount = (uint16_t)count;
    return true;
}

bool FindSheetTextureParameter(const ShaderPropertySheet& sheet, GfxTextureBinding& out, const GpuProgramParameters::TextureParameter& parameter)
{
    const int index = sheet.FindPropertyIndex(parameter.nameID, kShaderPropertyTexture);
    if (index < 0)
        return false;
    const ShaderTextureRecord* record = sheet.GetTextureValue(index);
    // A stored ID of 0 is treated as if the sheet had no such property, so no binding is written
    // for it.
    if (record->textureID == 0)
        return false;
    // A texture of the wrong dimension is skipped too, unless the parameter accepts any dimension.
    if (parameter.dimension != kShaderLookupAnyDimension && parameter.dimension != record->dimension)
        return false;
    out.textureUnit = parameter.index;
    out.samplerUnit = parameter.samplerIndex;
    out.flags = parameter.multisampled ? 1 : 0;
    out.texture.id = (uint32_t)record->textureID;
    return true;
}

// ---- The stream writers ----------------------------------------------------------------------------

void WriteParameterValues(const GpuProgramParameters& parameters, ParameterLookupContext& context, GpuProgramValueStream& stream, uint8_t* outPatched)
{
    // Adds to whatever the stream already holds, since several stages may share it.
    stream.reserve(stream.size() + (size_t)std::max(parameters.GetValueStreamSize(), 0));
    const uint32_t globalCounts[3] = {parameters.GetScalarCount(), parameters.GetVectorCount(), parameters.GetMatrixCount()};
    WriteValueBlock(parameters.m_Values, globalCounts, &context, nullptr, stream);
    for (const GpuProgramParameters::ConstantBuffer& buffer : parameters.m_ConstantBuffers)
    {
        // The block must exist even without values, because each constant buffer is matched to its
        // block by order alone.
        if (buffer.kind != GpuProgramParameters::kConstantBufferOrdinary)
            AppendWord(stream, kValueBlockTerminator);
        else
            WriteValueBlock(buffer.values, buffer.counts, &context, nullptr, stream);
    }
    AppendWord(stream, (int32_t)parameters.m_Textures.size());
    for (const GpuProgramParameters::TextureParameter& texture : parameters.m_Textures)
    {
        GfxTextureBinding binding;
        (void)LookupTextureParameter(context, binding, texture, stream.size());
        AppendBinding(stream, binding);
    }
    for (size_t i = 0; i < parameters.m_Buffers.size(); ++i)
    {
        AppendWord(stream, (int32_t)i);
        // The index word is already in the stream, so stream.size() below is the position of the
        // handle itself, the word a patch would replace.
        int32_t handle = 0;
        (void)LookupBufferParameter(context, handle, parameters.m_Buffers[i], stream.size());
        AppendWord(stream, handle);
    }
    // Ends the index and handle pairs, which have no count in front of them.
    AppendWord(stream, -1);
    AppendWord(stream, (int32_t)parameters.m_Samplers.size());
    Append(stream, parameters.m_Samplers.data(), parameters.m_Samplers.size() * sizeof(uint64_t));
    // The flag belongs to the context and is not reset here, so with a reused context it also
    // reflects earlier writes.
    if (outPatched != nullptr)
        *outPatched = context.defaultTexture;
}

void WriteSheetParameterValues(const GpuProgramParameters& parameters, const ShaderPropertySheet& sheet, GpuProgramValueStream& stream)
{
    const uint32_t globalCounts[3] = {parameters.GetScalarCount(), parameters.GetVectorCount(), parameters.GetMatrixCount()};
    WriteValueBlock(parameters.m_Values, globalCounts, nullptr, &sheet, stream);
    for (const GpuProgramParameters::ConstantBuffer& buffer : parameters.m_ConstantBuffers)
    {
        // This test is narrower than the one in WriteParameterValues: only the builtin kind is
        // left empty here, and the other kinds write the values the sheet holds.
        if (buffer.kind == GpuProgramParameters::kConstantBufferBuiltin)
            AppendWord(stream, kValueBlockTerminator);
        else
            WriteValueBlock(buffer.values, buffer.counts, nullptr, &sheet, stream);
    }
    // The number of textures is known only after the loop, so a zero is written first and
    // overwritten later. An offset is kept because a pointer would dangle once the stream
    // reallocates.
    const size_t countPosition = stream.size();
    AppendWord(stream, 0);
    int32_t written = 0;
    for (const GpuProgramParameters::TextureParameter& texture : parameters.m_Textures)
    {
        GfxTextureBinding binding;
        if (!FindSheetTextureParameter(sheet, binding, texture))
            continue;
        AppendBinding(stream, binding);
        ++written;
    }
    std::memcpy(stream.data() + countPosition, &written, 4);
    for (size_t i = 0; i < parameters.m_Buffers.size(); ++i)
    {
        const int index = sheet.FindPropertyIndex(parameters.m_Buffers[i].nameID, kShaderPropertyBuffer);
        if (index < 0)
            continue;
        // Missing buffers are skipped, so the index word is what ties a handle to its parameter.
        AppendWord(stream, (int32_t)i);
        AppendWord(stream, *sheet.GetBufferValue(index));
    }
    AppendWord(stream, -1);
    // A sheet stream carries no samplers, but the zero count keeps its layout readable in the same
    // way.
    AppendWord(stream, 0);
}

const uint8_t* BindTextureBlock(const uint8_t* block, GfxDevice& device, int stage)
{
    // The block must point at the count word of a texture list. The entries are passed on in
    // place, and the return value is the start of the next part: two textures advance it by 4 + 32
    // bytes, an empty list by 4.
    int32_t count;
    std::memcpy(&count, block, 4);
    if (count > 0)
        device.SetTextures(stage, count, reinterpret_cast<const GfxTextureBinding*>(block + 4));
    return block + 4 + 16 * (size_t)std::max(count, 0);
}

const uint8_t* BindSamplerBlock(const uint8_t* block, GfxDevice& device, int stage)
{
    int32_t count;
    std::memcpy(&count, block, 4);
    // Same scheme with 8-byte entries, so each sampler value stored in the description must have
    // the layout of a GfxTextureSamplerBinding.
    if (count > 0)
        device.SetTextureSamplers(stage, count, reinterpret_cast<const GfxTextureSamplerBinding*>(block + 4));
    return block + 4 + 8 * (size_t)std::max(count, 0);
}

void WriteStageValueStreams(GpuProgramValueStream& stream, GpuProgram* outPrograms[kShaderStageCount], const GpuProgramParameters* outParameters[kShaderStageCount],
                            const uint8_t* outAddresses[kShaderStageCount], const GpuProgramStageRecord records[kShaderStageCount], ParameterLookupContext& context)
{
    size_t offsets[kShaderStageCount];
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        const GpuProgramStageRecord& record = records[stage];
        // A stage counts only with both a program and parameters; otherwise all three of its
        // outputs are null.
        const bool present = record.program != nullptr && record.parameters != nullptr;
        outPrograms[stage] = present ? record.program : nullptr;
        outParameters[stage] = present ? record.parameters : nullptr;
        offsets[stage] = stream.size();
        if (present)
            WriteParameterValues(*record.parameters, context, stream);
    }
    // Addresses are taken in a second pass because each write may move the stream's storage. They
    // stay valid only until the stream grows again.
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        outAddresses[stage] = outPrograms[stage] != nullptr ? stream.data() + offsets[stage] : nullptr;
}
