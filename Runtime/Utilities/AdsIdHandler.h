#pragma once
// The advertising-identifier handler: the last advertising identifier and tracking flag read from the
// device, and a queue of listeners. Each request queues its listener, reads the values and notifies
// every queued listener once. One process-wide handler lives between the initialisation and cleanup
// passes.
#include <cstdint>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CoreString.h"

class IAdsIdListener
{
public:
    virtual void OnAdsIdRetrieved(const core::string& identifier, bool trackingEnabled, const core::string& errorText) = 0;
    virtual ~IAdsIdListener() {}
};

class AdsIdHandler
{
public:
    AdsIdHandler();
    ~AdsIdHandler();
    AdsIdHandler(const AdsIdHandler&) = delete;
    AdsIdHandler& operator=(const AdsIdHandler&) = delete;

    // Queues the listener, reads the device's values and notifies every queued listener.
    void RequestAdsId(IAdsIdListener* listener);
    void AddListener(IAdsIdListener* listener);
    // Notifies the queued listeners, first queued first, then empties the queue. A listener must not
    // request from inside its notification.
    void InvokeListeners();

    const core::string& GetIdentifier() const { return m_Identifier; }
    bool IsTrackingEnabled() const { return m_TrackingEnabled; }
    const core::string& GetErrorText() const { return m_ErrorText; }
    uint64_t GetQueuedListenerCount() const { return m_Count; }

    // Written by the platform's device read.
    core::string& IdentifierForWrite() { return m_Identifier; }
    core::string& ErrorTextForWrite() { return m_ErrorText; }
    void SetTrackingEnabled(bool enabled) { m_TrackingEnabled = enabled; }

private:
    struct Link
    {
        Link* previous;
        Link* next;
    };
    struct Node : Link
    {
        IAdsIdListener* listener;
    };
    void EmptyQueue();

    core::string m_Identifier;
    bool m_TrackingEnabled;
    core::string m_ErrorText;
    Link m_Head;
    uint64_t m_Count;
    Mutex m_Lock;
};

// The handler; null before the initialisation pass and after the cleanup pass. Never creates it.
AdsIdHandler* GetAdsIdHandler();

// The platform's read: replaces the handler's identifier with the device's advertising identifier
// and sets its tracking flag and error text (empty after a successful read). This platform has no
// advertising identifier: the identifier stays as last read (empty when none was ever read),
// tracking is off, the error text is "not available" and the answer false. The values are ready on
// return.
[[nodiscard]] bool ReadDeviceIdentifier(AdsIdHandler& handler);
