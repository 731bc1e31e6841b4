#pragma once
// The remote configuration of the connect client: the "connect" record with its defaults, the
// event-limit records both "connect" and "analytics" carry, and the registry through which every
// cloud service subscribes to its top-level key of the configuration document.
#include <atomic>
#include <cstdint>
#include <map>

#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class JSONRead;

// The limits of one kind of event.
struct LimitEventConfig
{
    bool enabled = true;
    uint32_t limits = 100;  // name length
    uint32_t maxEventPerHour = 100;
    uint32_t maxNumOfItems = 10;
    uint32_t maxTotalItemsSize = 500;
};
typedef std::map<core::string, LimitEventConfig> NamedLimitEventConfig;

struct GroupingConfig
{
    uint32_t maxNumInQueue = 300;
    uint32_t maxNumInGroup = 30;
    uint32_t minWaitNumInGroup = 1;
    uint32_t maxTimeoutInSec = 300;
    uint32_t archivedSessionExpiryTimeInSec = 2592000;
    uint32_t maxContinuousRequest = 20;
    uint32_t maxContinuousRequestTimeoutInSec = 60;
};

struct SessionConfig
{
    SessionConfig();
    int32_t resumeTimeoutInSec = 1800;
    dynamic_array<int32_t> dispatchRetryInSec;  // 1, 2, 30, 60, 120, 300
    GroupingConfig grouping;
};

struct ConnectEventsConfig
{
    NamedLimitEventConfig limits;
};

// The applied "connect" key.
struct ConnectConfig
{
    ConnectConfig();
    bool enabled = true;
    core::string eventsEndPoint;
    core::string eventsNewEndPoint;
    core::string configUrl;  // not read from the document
    int32_t protocolVersion = -1;
    dynamic_array<int32_t> appRunningTimeoutInSec;  // 60, 120, 120, 300, 600, 900
    SessionConfig session;
    ConnectEventsConfig events;
};

// Shared by reference between the connect client (which creates it with one reference), the
// analytics service, performance reporting and the remote-settings store.
class ConnectConfigRegistry
{
public:
    // Key callbacks get (user data, key, reader on the document root, server responded).
    typedef CallbackArray<const core::string&, JSONRead&, bool> KeyCallbacks;

    ConnectConfigRegistry();
    ConnectConfigRegistry(const ConnectConfigRegistry&) = delete;
    ConnectConfigRegistry& operator=(const ConnectConfigRegistry&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the registry at zero.
    void Release();

    // The key's list, made empty on first use.
    KeyCallbacks& GetKeyCallbacks(const core::string& key);
    void Dispatch(const core::string& text, bool serverResponded, size_t bytesRead, int32_t responseCode);
    // Forgets the last dispatched document's hash (a new configuring pass).
    void ResetHash() { m_LastHash[0] = m_LastHash[1] = 0; }

    CallbackArray<> m_BeforeFetch;
    // (server responded, configuration changed, response code)
    CallbackArray<bool, bool, int32_t> m_UpdateCompleted;

private:
    ~ConnectConfigRegistry();

    std::map<core::string, KeyCallbacks*> m_KeyCallbacks;
    uint64_t m_LastHash[2];
    std::atomic<int32_t> m_RefCount;
};
