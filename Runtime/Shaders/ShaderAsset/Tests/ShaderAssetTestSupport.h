#pragma once
// The shader asset tests' world: the object model with the shader class, and streamed transfers of a
// record through memory.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Utilities/dynamic_array.h"

template<class T>
dynamic_array<uint8_t> WriteStreamedRecord(T& data)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter writer(bytes);
    StreamWriteTransfer transfer(writer);
    data.Transfer(transfer);
    return bytes;
}

template<class T>
int64_t ReadStreamedRecord(T& data, const dynamic_array<uint8_t>& bytes)
{
    MemoryStreamReader reader(bytes.data(), bytes.size(), "test data");
    StreamReadTransfer transfer(reader);
    data.Transfer(transfer);
    return reader.GetPosition();
}

// Writes the record as the stored layout of another record type (its type tree and its streamed
// bytes), then reads it into the target through the safe read.
template<class Stored, class Target>
void SafeReadAs(Stored& stored, Target& target)
{
    TypeTree tree;
    GenerateTypeTreeOf(stored, tree);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer);
        TransferRoot(transfer, stored);
    }
    MemoryStreamReader reader(bytes.data(), bytes.size(), "stored data");
    SafeReadOf(target, reader, tree.Root(), 0, int64_t(bytes.size()));
}

// Collects the log entries posted while it lives.
class ShaderLogCapture
{
public:
    ShaderLogCapture();
    ~ShaderLogCapture();
    ShaderLogCapture(const ShaderLogCapture&) = delete;
    ShaderLogCapture& operator=(const ShaderLogCapture&) = delete;
    const std::vector<std::string>& Messages() const { return m_Messages; }

private:
    static void OnLogEntry(const void* self, const LogEntry& entry, LogType type, bool isMainThread);
    std::vector<std::string> m_Messages;
};

// Makes the renderer the one a shader's read selects its platform for.
void SelectRenderer(int renderer);
