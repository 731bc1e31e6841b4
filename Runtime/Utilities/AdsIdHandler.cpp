#include "Runtime/Utilities/AdsIdHandler.h"

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/ApplicationInfo.h"
#include "Runtime/Utilities/StaticInstanceHolder.h"

namespace
{
    // The handler's holder is built before the record's.
    StaticInstanceHolder<AdsIdHandler> gAdsIdHandler(kMemManager, 16, "", "", kStaticInstanceCreatedByInitializationPass, 0);
    StaticInstanceHolder<ApplicationInfo> gApplicationInfo(kMemManager, 16, "", "", kStaticInstanceCreatedByInitializationPass, 0);
}

AdsIdHandler* GetAdsIdHandler() { return gAdsIdHandler.Get(); }
ApplicationInfo* GetApplicationInfo() { return gApplicationInfo.Get(); }

AdsIdHandler::AdsIdHandler()
    : m_Identifier(kMemString)
    , m_TrackingEnabled(false)
    , m_ErrorText(kMemString)
    , m_Count(0)
{
    m_Head.previous = m_Head.next = &m_Head;
}

AdsIdHandler::~AdsIdHandler()
{
    // Listeners still queued are dropped without notification.
    EmptyQueue();
}

void AdsIdHandler::AddListener(IAdsIdListener* listener)
{
    Mutex::AutoLock lock(m_Lock);
    Node* node = static_cast<Node*>(AllocateWithLabel(sizeof(Node), 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__));
    node->listener = listener;
    node->previous = m_Head.previous;
    node->next = &m_Head;
    m_Head.previous->next = node;
    m_Head.previous = node;
    ++m_Count;
}

void AdsIdHandler::EmptyQueue()
{
    if (m_Count == 0)
        return;
    Link* link = m_Head.next;
    m_Head.previous = m_Head.next = &m_Head;
    m_Count = 0;
    while (link != &m_Head)
    {
        Link* next = link->next;
        FreeWithLabel(link, kMemDefault);
        link = next;
    }
}

void AdsIdHandler::InvokeListeners()
{
    Mutex::AutoLock lock(m_Lock);
    for (Link* link = m_Head.next; link != &m_Head; link = link->next)
        static_cast<Node*>(link)->listener->OnAdsIdRetrieved(m_Identifier, m_TrackingEnabled, m_ErrorText);
    EmptyQueue();
}

void AdsIdHandler::RequestAdsId(IAdsIdListener* listener)
{
    AddListener(listener);
    // The listeners hear a failed read too, through the error text.
    (void)ReadDeviceIdentifier(*this);
    InvokeListeners();
}

bool ReadDeviceIdentifier(AdsIdHandler& handler)
{
    // No advertising identifier on this platform: nothing replaces what was read before, and the
    // listeners hear why.
    handler.SetTrackingEnabled(false);
    handler.ErrorTextForWrite() = "not available";
    return false;
}
