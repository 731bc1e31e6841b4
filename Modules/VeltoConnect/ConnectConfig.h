#pragma once
// The remote configuration of the connect client: the "connect" record with its defaults, the
// event-limit records both "connect" and "analytics" carry and how they are read, and the registry
// through which every cloud service subscribes to its top-level key of the configuration document.
//
// The document (the configuration endpoint's answer, cached as the file "config" of the client's
// service folder) is one JSON object whose members are service keys: "connect", "analytics",
// "performance", "prefs". Members a reader does not know are ignored; a missing member leaves its
// field as it was.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class JSONRead;

// The name of the cached configuration in the service folder, and the document's key of the
// connect client.
extern const char* const kConnectConfigFileName;  // "config"
extern const char* const kConnectConfigKey;       // "connect"

// The limits of one kind of event.
struct LimitEventConfig
{
    bool enabled = true;                // "enabled"
    uint32_t limits = 100;              // "limits": the longest event name
    uint32_t maxEventPerHour = 100;     // "max_event_per_hour"
    uint32_t maxNumOfItems = 10;        // "max_num_of_items"
    uint32_t maxTotalItemsSize = 500;   // "max_total_items_size"
};
typedef std::map<core::string, LimitEventConfig> NamedLimitEventConfig;

struct GroupingConfig
{
    uint32_t maxNumInQueue = 300;                       // "max_num_in_queue"
    uint32_t maxNumInGroup = 30;                        // "max_num_in_group"
    uint32_t minWaitNumInGroup = 1;                     // "min_wait_num_in_group" (kept, unused)
    uint32_t maxTimeoutInSec = 300;                     // "max_timeout_in_sec"
    uint32_t archivedSessionExpiryTimeInSec = 2592000;  // "archived_session_expiry_time_in_sec"
    uint32_t maxContinuousRequest = 20;                 // "max_continuous_request"
    uint32_t maxContinuousRequestTimeoutInSec = 60;     // "max_continuous_request_timeout_in_sec"
};

struct SessionConfig
{
    SessionConfig();
    int32_t resumeTimeoutInSec = 1800;          // "resume_timeout_in_sec" (kept, unused)
    dynamic_array<int32_t> dispatchRetryInSec;  // "dispatch_retry_in_sec": 1, 2, 30, 60, 120, 300
    GroupingConfig grouping;                    // "grouping"
};

struct ConnectEventsConfig
{
    NamedLimitEventConfig limits;  // "limits" (kept, unused)
};

// The applied "connect" key.
struct ConnectConfig
{
    ConnectConfig();
    bool enabled = true;                            // "enabled"
    core::string eventsEndPoint;                    // "events_end_point"
    core::string eventsNewEndPoint;                 // "events_new_end_point"
    core::string configUrl;                         // not read from the document
    int32_t protocolVersion = -1;                   // "protocol_version"; -1 keeps the client's
    dynamic_array<int32_t> appRunningTimeoutInSec;  // "app_running_timeout_in_sec": 60, 120, 120, 300, 600, 900
    SessionConfig session;                          // "session"
    ConnectEventsConfig events;                     // "events"
};

// The three endpoints of this build ("events_end_point", "events_new_end_point" and the
// configuration URL). They are empty here: a request to them fails at once.
extern const char* const kConnectDefaultEventsUrl;
extern const char* const kConnectDefaultNewEventsUrl;
extern const char* const kConnectDefaultConfigUrl;

// How many entries of an interval list ("app_running_timeout_in_sec", "dispatch_retry_in_sec") are
// looked at.
const size_t kConnectConfigMaxIntervals = 20;

// Reads the members of the reader's current object over config ("enabled", "limits",
// "max_event_per_hour", "max_num_of_items", "max_total_items_size").
void ReadLimitEventConfig(JSONRead& reader, LimitEventConfig& config);
// Reads the member name of the reader's current object as a map of event names to limits:
// an object (member name → limits over the defaults; a repeated name takes the later value), an
// array of {"first": name, "second": limits} (a repeated name keeps the first entry), or null,
// each of which replaces the map; any other node logs "Unexpected node type." and keeps it. A
// missing member leaves the map.
void ReadNamedLimitEventConfig(JSONRead& reader, const char* name, NamedLimitEventConfig& map);
// The "connect" key's listener body: reads the member "connect" of the reader's current node (the
// document root) over config when it is an object.
void ReadConnectConfig(JSONRead& reader, ConnectConfig& config);

// Shared by reference between the connect client (which creates it with one reference), the
// analytics service, performance reporting and the remote-settings store.
//
// Threads: subscribers register on the main thread; Dispatch runs on the client's job thread and
// calls the key lists and m_UpdateCompleted there. The map of key lists is guarded, so that a new
// key may be subscribed while a document is dispatched.
class ConnectConfigRegistry
{
public:
    // Key callbacks get (user data, key, reader on the document root, server responded).
    typedef CallbackArray<const core::string&, JSONRead&, bool> KeyCallbacks;

    ConnectConfigRegistry();
    ConnectConfigRegistry(const ConnectConfigRegistry&) = delete;
    ConnectConfigRegistry& operator=(const ConnectConfigRegistry&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the registry, its map and its lists at zero.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // The key's list, made empty on first use; it lives as long as the registry.
    KeyCallbacks& GetKeyCallbacks(const core::string& key);
    // With bytesRead non-zero and a text whose hash differs from the last dispatched one: remembers
    // the hash, parses the text once and calls, in key order, the list of every key that is a
    // member of the document's root object. Then, in every case, m_UpdateCompleted with
    // (serverResponded, whether the hash differed, responseCode).
    void Dispatch(const core::string& text, bool serverResponded, size_t bytesRead, int32_t responseCode);
    // Forgets the last dispatched document's hash (a new configuring pass).
    void ResetHash();

    // Called without arguments on the main thread just before each configuration request is built.
    CallbackArray<> m_BeforeFetch;
    // Called after every configuration read: (server responded, configuration changed, response code).
    CallbackArray<bool, bool, int32_t> m_UpdateCompleted;

private:
    ~ConnectConfigRegistry();

    Mutex m_KeyCallbacksLock;  // the map's shape, not the lists' entries
    std::map<core::string, KeyCallbacks*> m_KeyCallbacks;
    uint64_t m_LastHash[2];  // zero: none
    std::atomic<int32_t> m_RefCount;
};
