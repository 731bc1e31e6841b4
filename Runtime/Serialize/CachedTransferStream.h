#pragma once
// The block-cached streams seen through the transfers' stream interfaces: the streamed transfers read
// and write any block source or sink (files, memory arrays, memory blocks) through these, small values
// inline in the current block.
#include "Runtime/Files/CachedReader.h"
#include "Runtime/Files/CachedWriter.h"
#include "Runtime/Serialize/TransferStream.h"

class CachedTransferStreamReader : public TransferStreamReader
{
public:
    // The reader must have been set up with InitRead.
    // The streamed transfers read the reader's current block inline.
    explicit CachedTransferStreamReader(CachedReader& reader) : m_Reader(reader) { SetWindow(reader.CursorAddress(), reader.WindowEndAddress()); }

    void Read(void* destination, size_t size) override;
    void Skip(int64_t size) override;
    void Align4() override;
    int64_t GetPosition() const override { return int64_t(m_Reader.GetPosition()); }
    void SetPosition(int64_t position) override;
    bool CheckRange(int64_t position, int64_t size) override;
    bool IsOutOfBounds() const override { return m_Reader.IsOutOfBounds(); }
    core::string GetPath() const override;
    int64_t GetReadableBytes() const override;

    CachedReader& GetCachedReader() { return m_Reader; }

private:
    CachedReader& m_Reader;
};

class CachedTransferStreamWriter : public TransferStreamWriter
{
public:
    // The writer must have been set up with InitWrite.
    // The streamed transfers write into the writer's current block inline.
    explicit CachedTransferStreamWriter(CachedWriter& writer) : m_Writer(writer) { SetWindow(writer.CursorAddress(), writer.BlockEndAddress()); }

    void Write(const void* source, size_t size) override;
    void Align4() override { m_Writer.Align4(); }
    int64_t GetPosition() const override { return int64_t(m_Writer.GetPosition()); }

    CachedWriter& GetCachedWriter() { return m_Writer; }

private:
    CachedWriter& m_Writer;
};
