#pragma once
// Block-cached writing: a sink seen as equal-sized blocks and the stream over it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Utilities/CoreString.h"

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}
    [[nodiscard]] virtual bool Finish(size_t finalSize) = 0;
    virtual size_t ReservedQuery() { return 0; }
    virtual void AcquireBlock(size_t block, uint8_t*& start, uint8_t*& end) = 0;
    virtual void ReleaseBlock(size_t block) = 0;
    virtual size_t GetBlockSize() const = 0;
    virtual core::string GetPath() const = 0;
    virtual void* GetAddressOfMemory();
};

class CachedWriter
{
public:
    CachedWriter() : m_Cur(nullptr), m_BlockStart(nullptr), m_BlockEnd(nullptr), m_Block(-1), m_Sink(nullptr) {}

    void InitWrite(CacheWriterBase& sink);

    template<class T>
    void Write(const T& value)
    {
        if (m_Cur + sizeof(T) < m_BlockEnd)
        {
            memcpy(m_Cur, &value, sizeof(T));
            m_Cur += sizeof(T);
        }
        else
            Write(&value, sizeof(T));
    }
    void Write(const void* source, size_t size);      // size at most one block
    void WriteLarge(const void* source, size_t size); // any size
    void Align4();
    size_t GetPosition() const { return (size_t)(m_Cur - m_BlockStart) + (size_t)m_Block * m_Sink->GetBlockSize(); }
    void SetPosition(size_t position);
    [[nodiscard]] bool Finish();

    // The inline window, for callers with a write path of their own: n bytes fit at *CursorAddress()
    // when the cursor plus n stays below *BlockEndAddress(); writing them is advancing the cursor.
    // Both addresses stay valid for the writer's life and follow every block change.
    uint8_t** CursorAddress() { return &m_Cur; }
    uint8_t* const* BlockEndAddress() const { return &m_BlockEnd; }

    CacheWriterBase* GetSink() { return m_Sink; }

private:
    void MoveTo(size_t position);

    uint8_t* m_Cur;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    int32_t m_Block;
    CacheWriterBase* m_Sink;
};
