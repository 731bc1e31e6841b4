/*
 * Creates and frees the reference-counted event record; a new one starts with one reference and no
 * producer, and Create then fills in the rest.
 */
#include "Modules/CloudWebServices/QueuedEvent.h"

#include "Runtime/Memory/MemoryMacros.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    QueuedEvent::QueuedEvent()
        : text(kMemCloudService), target(kMemCloudService), flags(0), producer(nullptr), type(0), referenceCount(1)
    {
    }

    QueuedEvent::~QueuedEvent() = default;

    QueuedEvent* QueuedEvent::Create(const core::string& text, uint32_t flags, uint32_t type, const core::string& target)
    {
        QueuedEvent* event = VELTO_NEW(QueuedEvent, kMemCloudService);
        if (event == nullptr)
            return nullptr;
        event->text = text;
        event->target = target;
        event->flags = flags;
        event->type = type;
        return event;
    }

    void QueuedEvent::Release()
    {
        // fetch_sub returns the count before the decrement, so 1 means this was the last
        // reference; acquire-release ordering makes other holders' earlier writes visible before
        // the delete.
        if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            VELTO_DELETE(this, kMemCloudService);
    }
}
}
