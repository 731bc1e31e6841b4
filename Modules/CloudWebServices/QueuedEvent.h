#pragma once
// One event on its way to a cloud service: its one-line JSON text, how it is to be posted, and the
// producer it was queued to. The record is shared by reference count between the producer's job,
// the block that holds it and the dispatcher; it is freed when the last reference goes.
#include <atomic>
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    class DataProducer;

    // Bits of QueuedEvent::flags; they are kept in the archive with the event.
    enum QueuedEventFlags : uint32_t
    {
        kQueuedEventPostAtOnce = 1u << 0,   // finish the block after this event
        kQueuedEventWriteAtOnce = 1u << 1,  // write the block to disk at once
    };

    // QueuedEvent::type: 0 and 1 are posted in the dispatcher's configured format.
    enum QueuedEventType : uint32_t
    {
        kQueuedEventTypeConfigured = 0,
        kQueuedEventTypeConfiguredToo = 1,
        kQueuedEventTypeLines = 2,       // format 2: the "common" header line and one event per line
        kQueuedEventTypeOwnRequest = 3,  // a request of its own to `target`
    };

    struct QueuedEvent
    {
        core::string text;    // one line of JSON: never holds a line feed
        core::string target;  // type 3: the URL the event is posted to
        uint32_t flags;
        DataProducer* producer;
        uint32_t type;
        std::atomic<int32_t> referenceCount;

        // A new event holding one reference (the caller's), under "CloudService"; null when the
        // memory could not be had.
        static QueuedEvent* Create(const core::string& text, uint32_t flags = 0, uint32_t type = kQueuedEventTypeConfigured,
                                   const core::string& target = core::string());

        void AddRef() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
        // Frees the record when this was the last reference.
        void Release();

        QueuedEvent(const QueuedEvent&) = delete;
        QueuedEvent& operator=(const QueuedEvent&) = delete;

        // Use Create and Release.
        QueuedEvent();
        ~QueuedEvent();
    };
}
}
