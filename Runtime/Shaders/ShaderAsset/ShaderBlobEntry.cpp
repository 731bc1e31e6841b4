/*
 * Turns the binary program entries of a decompressed shader blob into SerializedSubProgram
 * records. FindProgramBlobEntry locates an entry through the table at the blob's start,
 * PeekSubProgramType reads just its type, and ParseSubProgramEntry decodes it front to back with a
 * bounds-checked reader. The decoder fills the record through the Add functions, which can also be
 * called on their own. These depend on call order: once a constant buffer has been added, later
 * vector, matrix and struct parameters go to the newest one. A malformed entry gives a null
 * result, not a partial record.
 */
#include "Runtime/Shaders/ShaderAsset/ShaderBlobEntry.h"

#include <cstring>
#include <memory>

#include "Runtime/Shaders/ShaderAsset/SerializedShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

// The blob starts with an entry count, followed by one offset and length pair per entry, with
// offsets counted from the blob's start. With two entries the table ends at byte 20, and entry 1
// has its offset at byte 12 and its length at byte 16. The outputs are written only on success,
// and outData points into the blob, so it is valid only as long as the blob's storage is.
bool FindProgramBlobEntry(const uint8_t* blob, size_t blobSize, uint32_t index, const uint8_t*& outData, uint32_t& outLength)
{
    if (blob == nullptr || blobSize < 4)
        return false;
    uint32_t count;
    std::memcpy(&count, blob, 4);
    if (index >= count)
        return false;
    // Computed in 64 bits, because a large count times 8 would wrap in 32 bits and let a table
    // longer than the blob pass the test.
    const uint64_t tableEnd = 4 + uint64_t(count) * 8;
    if (tableEnd > blobSize)
        return false;
    uint32_t offset, length;
    std::memcpy(&offset, blob + 4 + uint64_t(index) * 8, 4);
    std::memcpy(&length, blob + 8 + uint64_t(index) * 8, 4);
    // Widening the offset keeps the sum from wrapping, so an offset near the 32-bit limit cannot
    // appear to end inside the blob.
    if (uint64_t(offset) + length > blobSize)
        return false;
    outData = blob + offset;
    outLength = length;
    return true;
}

// Returns 0 when fewer than 8 bytes are left or the version word is below the first known one.
// Nothing beyond these two words is checked, so a nonzero type does not mean the entry will parse.
uint32_t PeekSubProgramType(const uint8_t* entry, const uint8_t* end)
{
    if (end - entry < 8)
        return 0;
    uint32_t words[2];
    std::memcpy(words, entry, 8);
    return words[0] < kShaderBlobFirstVersion ? 0 : words[1];
}

namespace
{
    // Reads words and padded strings; every read fails once fewer bytes remain than it needs.
    class EntryReader
    {
    public:
        EntryReader(const uint8_t* begin, const uint8_t* end) : m_Begin(begin), m_At(begin), m_End(end) {}

        bool Word(uint32_t& out)
        {
            if (Remaining() < 4)
                return false;
            // Copied rather than read through a cast pointer, since the bytes need not be aligned
            // for a 32-bit load.
            std::memcpy(&out, m_At, 4);
            m_At += 4;
            return true;
        }
        bool String(core::string& out)
        {
            uint32_t length;
            // The length is checked before assigning, so a corrupt value cannot cause a read past
            // the end or a huge allocation.
            if (!Word(length) || length > Remaining())
                return false;
            out.assign(reinterpret_cast<const char*>(m_At), length);
            return Skip(length);
        }
        // Skips n bytes and the padding to the next multiple of 4 (the padding may be cut by the end).
        bool Skip(uint64_t n)
        {
            if (n > Remaining())
                return false;
            // A 5-byte string moves the position by 8, or to the end if only 5 to 7 bytes remain.
            // The 64-bit type keeps the rounding from wrapping for lengths near the 32-bit limit.
            const uint64_t padded = (n + 3) & ~uint64_t(3);
            m_At += padded > Remaining() ? Remaining() : padded;
            return true;
        }
        uint64_t Remaining() const { return uint64_t(m_End - m_At); }
        const uint8_t* At() const { return m_At; }
        // Counts from the entry's start, not from the start of the blob around it.
        uint32_t Offset() const { return uint32_t(m_At - m_Begin); }

    private:
        const uint8_t* m_Begin;
        const uint8_t* m_At;
        const uint8_t* m_End;
    };

    bool ReadParameter(EntryReader& reader, SerializedSubProgram& record, const core::string& prefix)
    {
        core::string name;
        // Word order: type, row count, vector dimension, matrix flag, array size, index. All six
        // are stored for both kinds of parameter, and the flag decides whether the row count or
        // the dimension is used.
        uint32_t w[6];
        if (!reader.String(name))
            return false;
        for (uint32_t& word : w)
            if (!reader.Word(word))
                return false;
        // A struct member is passed on as "Struct.member", the form FindStructFor splits again to
        // find the struct it belongs to.
        const core::string fullName = prefix.empty() ? name : prefix + "." + name;
        if (w[3] != 0)
            AddMatrixParam(record, fullName.c_str(), int32_t(w[5]), int32_t(w[4]), int32_t(w[0]), int32_t(w[1]));
        else
            AddVectorParam(record, fullName.c_str(), int32_t(w[5]), int32_t(w[4]), int32_t(w[0]), int32_t(w[2]));
        return true;
    }

    bool ReadConstantBuffers(EntryReader& reader, SerializedSubProgram& record, uint32_t version)
    {
        uint32_t count;
        if (!reader.Word(count))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            core::string name;
            uint32_t size, parameterCount;
            if (!reader.String(name) || !reader.Word(size) || !reader.Word(parameterCount))
                return false;
            if (i > 0)  // the first buffer is the default one: its parameters are plain parameters
                AddConstantBuffer(record, name.c_str(), int32_t(size));
            // For the first buffer no constant buffer has been added yet, so AddVectorParam and
            // AddMatrixParam put its parameters directly on the record.
            for (uint32_t p = 0; p < parameterCount; ++p)
                if (!ReadParameter(reader, record, core::string()))
                    return false;
            // Entries up to this version carry no struct count. Reading one anyway would take the
            // next buffer's first word and shift everything after it.
            if (version <= kShaderBlobStructsAfterVersion)
                continue;
            uint32_t structCount;
            if (!reader.Word(structCount))
                return false;
            for (uint32_t s = 0; s < structCount; ++s)
            {
                core::string structName;
                uint32_t location, arraySize, structSize, memberCount;
                if (!reader.String(structName) || !reader.Word(location) || !reader.Word(arraySize) || !reader.Word(structSize))
                    return false;
                // The struct must be added before its members are read, or FindStructFor would not
                // find it. In the first buffer AddStructParam drops the struct, and its members
                // become plain parameters under their full dotted names.
                AddStructParam(record, structName.c_str(), int32_t(location), int32_t(arraySize), int32_t(structSize));
                if (!reader.Word(memberCount))
                    return false;
                for (uint32_t m = 0; m < memberCount; ++m)
                    if (!ReadParameter(reader, record, structName))
                        return false;
            }
        }
        return true;
    }

    bool ReadResourceBindings(EntryReader& reader, SerializedSubProgram& record, uint32_t version)
    {
        uint32_t count;
        if (!reader.Word(count))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            core::string name;
            uint32_t kind, f, g, h = 0;
            if (!reader.String(name) || !reader.Word(kind) || !reader.Word(f) || !reader.Word(g))
                return false;
            // Only texture bindings of newer versions have this fourth word. Otherwise h stays 0
            // and the texture counts as not multisampled.
            if (kind == 0 && version > kShaderBlobMultisampleAfterVersion && !reader.Word(h))
                return false;
            switch (kind)
            {
                case 0:
                {
                    // The low 8 bits of g are the dimension and the upper 24 the sampler slot.
                    // 0x00000302 gives dimension 2 and sampler slot 3, while 0xFFFFFF02 gives
                    // dimension 2 and slot -1, meaning no sampler slot.
                    const uint32_t samplerBits = g >> 8;
                    const int32_t samplerSlot = samplerBits == 0xFFFFFFu ? -1 : int32_t(samplerBits);
                    AddTextureParam(record, name.c_str(), int32_t(f), samplerSlot, h != 0, int32_t(g & 0xFF));
                    break;
                }
                case 1: AddConstantBufferBinding(record, name.c_str(), int32_t(f)); break;
                case 2: AddBufferParam(record, name.c_str(), int32_t(f)); break;
                case 3: AddUAVParam(record, name.c_str(), int32_t(f), int32_t(g)); break;
                // Here g is the sampler value and f its bind point; the name is read to keep the
                // position right but is not stored.
                case 4: AddSampler(record, g, int32_t(f)); break;
                default: break;  // kinds this engine does not know are skipped
            }
        }
        return true;
    }

    // The fields have no markers, so each must be read in stored order even when its value is not
    // kept, as with the four words after the program type. On failure the record may be partly
    // filled and must be discarded.
    bool ParseInto(EntryReader& reader, SerializedSubProgram& record, uint32_t* outCodeOffset)
    {
        uint32_t version, programType, unused, keywordCount;
        if (!reader.Word(version) || version < kShaderBlobFirstVersion || !reader.Word(programType))
            return false;
        record.m_GpuProgramType = int32_t(programType);
        for (int i = 0; i < 4; ++i)
            if (!reader.Word(unused))
                return false;
        if (!reader.Word(keywordCount))
            return false;
        for (uint32_t i = 0; i < keywordCount; ++i)
        {
            core::string keyword;
            if (!reader.String(keyword))
                return false;
            record.m_KeywordSet.Enable(ShaderKeywordMap::Create(keyword.c_str()));
        }
        uint32_t codeSize;
        if (!reader.Word(codeSize) || codeSize > reader.Remaining())
            return false;
        // Written before the rest is parsed, so the caller may find it set even when parsing fails
        // later.
        if (outCodeOffset != nullptr)
            *outCodeOffset = reader.Offset();
        record.m_ProgramCode.assign(reader.At(), reader.At() + codeSize);
        if (!reader.Skip(codeSize))
            return false;
        uint32_t channelMask, bindingCount;
        if (!reader.Word(channelMask))
            return false;
        // Merged with OR because the bindings below add their own source bits to the same map.
        record.m_Channels.m_SourceMap |= int32_t(channelMask);
        if (!reader.Word(bindingCount))
            return false;
        for (uint32_t i = 0; i < bindingCount; ++i)
        {
            uint32_t source, target;
            if (!reader.Word(source) || !reader.Word(target))
                return false;
            AddChannelBinding(record, int32_t(source), int32_t(target));
        }
        return ReadConstantBuffers(reader, record, version) && ReadResourceBindings(reader, record, version);
    }
}

// The caller owns the returned record. It is null for a null entry, an end before the start, or
// data that does not parse; in the last case the unique_ptr frees the partial record. Bytes left
// after the resource bindings are ignored.
SerializedSubProgram* ParseSubProgramEntry(const uint8_t* entry, const uint8_t* end, uint32_t* outCodeOffset)
{
    if (entry == nullptr || end < entry)
        return nullptr;
    std::unique_ptr<SerializedSubProgram> record(new SerializedSubProgram());
    EntryReader reader(entry, end);
    if (!ParseInto(reader, *record, outCodeOffset))
        return nullptr;
    return record.release();
}

namespace
{
    // Adds a named default record and returns a reference to it so the caller can fill in the
    // rest. Use the reference before anything else is added to the same list, as growth may move
    // the elements.
    template<class Record>
    Record& Append(dynamic_array<Record>& list, const char* name)
    {
        list.push_back(Record());
        Record& added = list.back();
        added.m_Name = name;
        added.m_NameIndex = -1;
        return added;
    }

    VectorParameter MakeVector(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim)
    {
        VectorParameter p;
        p.m_Name = name;
        p.m_Index = index;
        p.m_ArraySize = arraySize;
        p.m_Type = type;
        p.m_Dim = int8_t(dim);
        return p;
    }
    MatrixParameter MakeMatrix(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount)
    {
        MatrixParameter p;
        p.m_Name = name;
        p.m_Index = index;
        p.m_ArraySize = arraySize;
        p.m_Type = type;
        p.m_RowCount = int8_t(rowCount);
        return p;
    }

    // The structure of the most recent constant buffer that a "Struct.member" name belongs to, with
    // the member's name; null for plain names.
    StructParameter* FindStructFor(SerializedSubProgram& record, const char* name, const char*& outMember)
    {
        const char* dot = std::strchr(name, '.');
        if (dot == nullptr || record.m_ConstantBuffers.empty())
            return nullptr;
        // Splits at the first dot: "Light.color" has a prefix length of 5, and outMember points to
        // "color" inside the caller's string, so it lives no longer than that string.
        const size_t prefixLength = size_t(dot - name);
        for (StructParameter& s : record.m_ConstantBuffers.back().m_StructParams)
        {
            // Comparing the sizes first keeps a struct named "Lights" from matching the prefix
            // "Light", and keeps memcmp within the stored name.
            if (s.m_Name.size() == prefixLength && std::memcmp(s.m_Name.data(), name, prefixLength) == 0)
            {
                outMember = dot + 1;
                return &s;
            }
        }
        return nullptr;
    }
}

// The new buffer becomes the target of the parameter calls that follow, so add a buffer's
// parameters before adding the next buffer.
void AddConstantBuffer(SerializedSubProgram& record, const char* name, int32_t size)
{
    Append(record.m_ConstantBuffers, name).m_Size = size;
}

void AddConstantBufferBinding(SerializedSubProgram& record, const char* name, int32_t slot)
{
    Append(record.m_ConstantBufferBindings, name).m_Index = slot;
}

// Tries three places in turn: a struct of the newest constant buffer when the name has a matching
// prefix, then that buffer itself, then the record's plain parameters. A dotted name without a
// matching struct keeps its full name.
void AddVectorParam(SerializedSubProgram& record, const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim)
{
    const char* member = nullptr;
    if (StructParameter* s = FindStructFor(record, name, member))
        s->m_VectorMembers.push_back(MakeVector(member, index, arraySize, type, dim));
    else if (!record.m_ConstantBuffers.empty())
        record.m_ConstantBuffers.back().m_VectorParams.push_back(MakeVector(name, index, arraySize, type, dim));
    else
        record.m_VectorParams.push_back(MakeVector(name, index, arraySize, type, dim));
}

void AddMatrixParam(SerializedSubProgram& record, const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount)
{
    const char* member = nullptr;
    if (StructParameter* s = FindStructFor(record, name, member))
        s->m_MatrixMembers.push_back(MakeMatrix(member, index, arraySize, type, rowCount));
    else if (!record.m_ConstantBuffers.empty())
        record.m_ConstantBuffers.back().m_MatrixParams.push_back(MakeMatrix(name, index, arraySize, type, rowCount));
    else
        record.m_MatrixParams.push_back(MakeMatrix(name, index, arraySize, type, rowCount));
}

// A struct can only live in a constant buffer, so without one the call does nothing.
void AddStructParam(SerializedSubProgram& record, const char* name, int32_t index, int32_t arraySize, int32_t structSize)
{
    if (record.m_ConstantBuffers.empty())
        return;
    StructParameter& s = Append(record.m_ConstantBuffers.back().m_StructParams, name);
    s.m_Index = index;
    s.m_ArraySize = arraySize;
    s.m_StructSize = structSize;
}

void AddTextureParam(SerializedSubProgram& record, const char* name, int32_t slot, int32_t samplerSlot, bool multisampled, int32_t dimension)
{
    TextureParameter& t = Append(record.m_TextureParams, name);
    t.m_Index = slot;
    t.m_SamplerIndex = samplerSlot;
    t.m_MultiSampled = multisampled;
    t.m_Dim = dimension;
}

void AddUAVParam(SerializedSubProgram& record, const char* name, int32_t slot, int32_t compiledSlot)
{
    UAVParameter& u = Append(record.m_UAVParams, name);
    u.m_Index = slot;
    u.m_OriginalIndex = compiledSlot;
}

void AddBufferParam(SerializedSubProgram& record, const char* name, int32_t slot)
{
    Append(record.m_BufferParams, name).m_Index = slot;
}

void AddSampler(SerializedSubProgram& record, uint32_t sampler, int32_t bindPoint)
{
    SamplerParameter s;
    s.sampler = sampler;
    s.bindPoint = bindPoint;
    record.m_Samplers.push_back(s);
}

void AddChannelBinding(SerializedSubProgram& record, int32_t source, int32_t target)
{
    ParserBindChannels& channels = record.m_Channels;
    // The map has 32 bits, so only sources 0 to 31 can be marked; source 3 sets the value 8. The
    // unsigned 1 keeps the shift defined for source 31.
    if (source >= 0 && source < 32)
        channels.m_SourceMap |= int32_t(1u << source);
    // A target of -1 marks the source as used without adding a pair.
    if (target == -1)
        return;
    for (ShaderBindChannel& pair : channels.m_Channels)
    {
        if (pair.target == target)
        {
            // A target has at most one pair, and the latest source wins. Adding 0 to 5 and then 2
            // to 5 leaves the single pair 2 to 5, while the source map has bits 0 and 2 set.
            pair.source = source;
            return;
        }
    }
    ShaderBindChannel pair;
    pair.source = source;
    pair.target = target;
    channels.m_Channels.push_back(pair);
}
