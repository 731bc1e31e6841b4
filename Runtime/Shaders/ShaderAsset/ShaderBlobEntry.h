#pragma once
// The entries of a shader's decompressed program blob: finding an entry through the blob's table,
// and parsing one entry (version, program type, keywords, code, channel bindings, constant buffers and
// resource bindings) into a sub-program record. The record-building operations fill a record the way
// both the parser and the GPU program creation expect (members of the most recent constant buffer,
// "Struct.member" names into that buffer's structures).
#include <cstddef>
#include <cstdint>

struct SerializedSubProgram;

enum
{
    // Entries older than this are refused; the second word of newer ones is the program type.
    kShaderBlobFirstVersion = 201609011u,
    // Constant buffers carry a structure list in entries newer than this.
    kShaderBlobStructsAfterVersion = 201703279u,
    // Texture bindings carry a multisample word in entries newer than this.
    kShaderBlobMultisampleAfterVersion = 201708219u,
};

// Entry `index` of a decompressed blob (a count N, then N pairs {offset, length}, then the entries).
// False for an empty blob, an index at or past N, a table that does not fit in the blob, and an entry
// whose range leaves the blob (the table comes from a file and is not trusted).
[[nodiscard]] bool FindProgramBlobEntry(const uint8_t* blob, size_t blobSize, uint32_t index, const uint8_t*& outData, uint32_t& outLength);

// The program type word of an entry, or 0 when the entry is shorter than 8 bytes or older than the
// first supported version.
uint32_t PeekSubProgramType(const uint8_t* entry, const uint8_t* end);

// A new record filled from the entry (the caller deletes it), or null when the entry is cut short,
// too old, or names more code than it holds. `outCodeOffset` (when given) receives the code's offset
// from the entry's start.
[[nodiscard]] SerializedSubProgram* ParseSubProgramEntry(const uint8_t* entry, const uint8_t* end, uint32_t* outCodeOffset);

// Record-building operations, in the order the blob lists its items.
void AddConstantBuffer(SerializedSubProgram& record, const char* name, int32_t size);
void AddConstantBufferBinding(SerializedSubProgram& record, const char* name, int32_t slot);
void AddVectorParam(SerializedSubProgram& record, const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim);
void AddMatrixParam(SerializedSubProgram& record, const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount);
void AddStructParam(SerializedSubProgram& record, const char* name, int32_t index, int32_t arraySize, int32_t structSize);
void AddTextureParam(SerializedSubProgram& record, const char* name, int32_t slot, int32_t samplerSlot, bool multisampled, int32_t dimension);
void AddUAVParam(SerializedSubProgram& record, const char* name, int32_t slot, int32_t compiledSlot);
void AddBufferParam(SerializedSubProgram& record, const char* name, int32_t slot);
void AddSampler(SerializedSubProgram& record, uint32_t sampler, int32_t bindPoint);
void AddChannelBinding(SerializedSubProgram& record, int32_t source, int32_t target);
