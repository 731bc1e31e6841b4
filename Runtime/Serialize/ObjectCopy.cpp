#include "Runtime/Serialize/ObjectCopy.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Serialize/CachedTransferStream.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/MemoryCacheStreams.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    // Object copies write for the running platform.
    const int32_t kBuildTargetCurrentPlatform = -2;
}

void WriteObjectToVector(Object& object, dynamic_array<uint8_t>& data, uint32_t flags)
{
    data.clear_dealloc();
    MemoryCacheWriter sink(data);
    CachedWriter writer;
    writer.InitWrite(sink);
    CachedTransferStreamWriter stream(writer);
    StreamWriteTransfer transfer(stream, flags, kBuildTargetCurrentPlatform, 0);
    object.TransferStreamedWrite(transfer);
    const size_t written = writer.GetPosition();
    const bool finished = writer.Finish();
    if (!finished || written != data.size())
        ErrorString("Error while writing serialized data.");
}

void ReadObjectFromVector(Object& object, const dynamic_array<uint8_t>& data, uint32_t flags)
{
    MemoryCacheReader source(data);
    CachedReader reader;
    reader.InitRead(source, 0, data.size());
    CachedTransferStreamReader stream(reader);
    StreamReadTransfer transfer(stream, flags, object.GetMemoryLabel());
    object.TransferStreamedRead(transfer);
    // A read past the end stops at the end (the reader reports it); it is an error all the same.
    const bool outOfBounds = reader.IsOutOfBounds();
    const size_t end = reader.End();
    if (outOfBounds || end > data.size())
        ErrorString("Error while reading serialized data.");
}

void CopySerialized(Object& source, Object& destination)
{
    if (source.GetType() != destination.GetType())
    {
        ErrorString("Source and Destination Types do not match");
        return;
    }
    if (source.HasVariableSerializedLayout())
    {
        TypeTree sourceTree(kMemTempAlloc);
        TypeTree destinationTree(kMemTempAlloc);
        GenerateTypeTree(source, sourceTree, kTransferObjectCopy);
        GenerateTypeTree(destination, destinationTree, kTransferObjectCopy);
        if (!IsTypeTreeEqual(sourceTree.Root(), destinationTree.Root()))
        {
            ErrorString("Source and Destination Types do not match");
            return;
        }
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToVector(source, buffer, kTransferObjectCopy);
    ReadObjectFromVector(destination, buffer, kTransferObjectCopy);
    destination.CheckConsistency();
    destination.AwakeAfterLoad(kDefaultAwakeFromLoad);
}
