#pragma once
// The transfers' stream interface over a block-cached reader: what a serialized file's objects are
// read through.
#include "Runtime/Files/CachedReader.h"
#include "Runtime/Serialize/TransferStream.h"

class CachedReaderStream : public TransferStreamReader
{
public:
    explicit CachedReaderStream(CachedReader& reader) : m_Reader(reader) {}

    void Read(void* destination, size_t size) override;
    void Skip(int64_t size) override;
    void Align4() override { m_Reader.Align4(); }
    int64_t GetPosition() const override { return int64_t(m_Reader.GetPosition()); }
    void SetPosition(int64_t position) override;
    bool CheckRange(int64_t position, int64_t size) override;
    bool IsOutOfBounds() const override { return m_Reader.IsOutOfBounds(); }

private:
    CachedReader& m_Reader;
};
