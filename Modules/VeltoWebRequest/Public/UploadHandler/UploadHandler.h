#pragma once
// The sending end of a web request: the body, read from the start of every hop that carries it.
#include <atomic>
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class UploadHandler
{
public:
    UploadHandler();
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    virtual void OnReleaseScriptingObject() {}
    virtual void OnAttachScriptingObject() {}
    virtual void Rewind() = 0;
    // Bytes copied; 0 at the end; kNoData when the handler has no data at all.
    virtual uint32_t ReadData(void* destination, uint32_t size, uint32_t count) = 0;
    // The next unread bytes, at most *length of them (the count written back); null with 0 at the end.
    virtual const uint8_t* GetNextChunk(uint32_t* length) = 0;
    virtual void Advance(uint64_t count) = 0;
    virtual uint64_t GetRemaining() const = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint64_t GetPosition() const = 0;
    virtual float GetProgress() const = 0;

    static constexpr uint32_t kNoData = 0xFFFFFFFFu;

    const core::string& GetContentType() const { return m_ContentType; }
    void SetContentType(const core::string& type) { m_ContentType = type; }

    // Only through Release (VELTO_DELETE needs it public).
    virtual ~UploadHandler();

private:
    std::atomic<int> m_RefCount;
    core::string m_ContentType;
};

// A copy of the bytes given at creation.
class UploadHandlerRaw : public UploadHandler
{
public:
    UploadHandlerRaw(const void* data, size_t size);

    void Rewind() override { m_Position.store(0, std::memory_order_relaxed); }
    uint32_t ReadData(void* destination, uint32_t size, uint32_t count) override;
    const uint8_t* GetNextChunk(uint32_t* length) override;
    void Advance(uint64_t count) override { m_Position.fetch_add(count, std::memory_order_relaxed); }
    uint64_t GetRemaining() const override;
    const uint8_t* GetData() const override { return m_Data.empty() ? nullptr : m_Data.data(); }
    uint64_t GetPosition() const override { return m_Position.load(std::memory_order_relaxed); }
    float GetProgress() const override;
    uint64_t GetSize() const { return m_Data.size(); }

    ~UploadHandlerRaw() override = default;

private:
    dynamic_array<uint8_t> m_Data;
    std::atomic<uint64_t> m_Position;
};
