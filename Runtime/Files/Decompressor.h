#pragma once
// Block decompressors chosen by compression type: 0 none, 1 LZMA, 2 and 3 LZ4.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

enum CompressionType
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3,
};

class IDecompressor
{
public:
    virtual ~IDecompressor() {}
    virtual int GetCompressionType() const = 0;
    // sourceSize: in, bytes available; out, bytes used. destinationSize: in, capacity; out, bytes produced.
    [[nodiscard]] virtual bool DecompressMemory(const void* source, size_t* sourceSize, void* destination, size_t* destinationSize) = 0;
    // Prepares a fresh stream state (or restarts the given one) for a stream that decodes to at most
    // streamSize bytes; the decoder takes no more memory than such a stream can need.
    [[nodiscard]] virtual bool CreateState(void** state, size_t streamSize) = 0;
    virtual void FreeState(void* state) = 0;
    // finish: the stream must end where the destination is full; data that goes on past it fails.
    // Without it the stream may go on.
    [[nodiscard]] virtual bool DecompressStream(void* state, const void* source, size_t* sourceSize, void* destination, size_t* destinationSize, bool finish) = 0;
};

class Lz4Decompressor : public IDecompressor
{
public:
    int GetCompressionType() const override { return kCompressionLz4; }
    [[nodiscard]] bool DecompressMemory(const void* source, size_t* sourceSize, void* destination, size_t* destinationSize) override;
    [[nodiscard]] bool CreateState(void**, size_t) override { return false; }
    void FreeState(void*) override {}
    [[nodiscard]] bool DecompressStream(void*, const void*, size_t*, void*, size_t*, bool) override { return false; }
};

class LzmaDecompressor : public IDecompressor
{
public:
    int GetCompressionType() const override { return kCompressionLzma; }
    [[nodiscard]] bool DecompressMemory(const void* source, size_t* sourceSize, void* destination, size_t* destinationSize) override;
    [[nodiscard]] bool CreateState(void** state, size_t streamSize) override;
    void FreeState(void* state) override;
    [[nodiscard]] bool DecompressStream(void* state, const void* source, size_t* sourceSize, void* destination, size_t* destinationSize, bool finish) override;
};

// A decompressor for the type, or null (with an error for an unknown type). Destroy it with
// DestroyDecompressor and the same label.
[[nodiscard]] IDecompressor* CreateDecompressor(int type, MemLabelId label);
void DestroyDecompressor(IDecompressor* decompressor, MemLabelId label);
