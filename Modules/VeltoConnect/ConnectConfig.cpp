/*
 * Supplies the default connect configuration, reads received JSON over it, and tells listeners
 * when a new configuration text arrives. Dispatch compares the text's hash with the last one,
 * parses a changed text once and passes the reader at its root to the listeners of each key
 * present. ReadConnectConfig expects such a root, since it opens the "connect" member itself. The
 * read functions close every member they open, which leaves the reader fit for the next user.
 */
#include "Modules/VeltoConnect/ConnectConfig.h"

#include <utility>
#include <vector>

#include "Modules/JSONSerialize/JSONRead.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/SpookyHash.h"

const char* const kConnectConfigFileName = "config";
const char* const kConnectConfigKey = "connect";

// The hosts of this build's endpoints are empty: requests to them fail before leaving the machine.
const char* const kConnectDefaultEventsUrl = "https:///v1/events";
const char* const kConnectDefaultNewEventsUrl = "https:///v1/events";
const char* const kConnectDefaultConfigUrl = "https://";

SessionConfig::SessionConfig()
{
    // A received list replaces these six values as a whole, so its length may differ.
    for (int32_t seconds : {1, 2, 30, 60, 120, 300})
        dispatchRetryInSec.push_back(seconds);
}

ConnectConfig::ConnectConfig()
    : eventsEndPoint(kConnectDefaultEventsUrl), eventsNewEndPoint(kConnectDefaultNewEventsUrl), configUrl(kConnectDefaultConfigUrl)
{
    for (int32_t seconds : {60, 120, 120, 300, 600, 900})
        appRunningTimeoutInSec.push_back(seconds);
}

// Reading ------------------------------------------------------------------------------------------

namespace
{
    // An interval list: of the first entries of the member's array, the positive ones replace the
    // list in order; an array with none (or no array) leaves it. Zero means "keep"; a negative
    // interval would mean "at once, every frame", so it is passed over like zero.
    void ConnectConfigReadIntervals(JSONRead& reader, const char* name, dynamic_array<int32_t>& list)
    {
        // Reading into a temporary first leaves the current list untouched until at least one
        // usable value is known.
        dynamic_array<int32_t> read(kMemTempAlloc);
        reader.Transfer(read, name);
        dynamic_array<int32_t> kept(kMemTempAlloc);
        // The bound counts entries looked at, not entries kept, so skipped ones use up places too.
        // Within the bound, {0, 30, -5, 60} becomes {30, 60}.
        for (size_t i = 0; i < read.size() && i < kConnectConfigMaxIntervals; ++i)
            if (read[i] > 0)
                kept.push_back(read[i]);
        if (kept.empty())
            return;
        list.resize(0);
        for (int32_t seconds : kept)
            list.push_back(seconds);
    }
}

// The reader must already stand on the limit's object; the caller opens and closes it.
void ReadLimitEventConfig(JSONRead& reader, LimitEventConfig& config)
{
    reader.Transfer(config.enabled, "enabled");
    reader.Transfer(config.limits, "limits");
    reader.Transfer(config.maxEventPerHour, "max_event_per_hour");
    reader.Transfer(config.maxNumOfItems, "max_num_of_items");
    reader.Transfer(config.maxTotalItemsSize, "max_total_items_size");
}

// Accepts an object keyed by event name or an array of "first"/"second" pairs. Either one replaces
// the whole map, even when it is empty, and null clears it. A missing member or another type
// leaves the map as it was.
void ReadNamedLimitEventConfig(JSONRead& reader, const char* name, NamedLimitEventConfig& map)
{
    if (!reader.BeginMember(name, 0, "NamedLimitEventConfig"))
        return;
    if (reader.IsCurrentObject())
    {
        map.clear();
        for (size_t i = 0; i < reader.GetCurrentMemberCount(); ++i)
        {
            // A fresh config for each entry keeps values of the previous entry from carrying over.
            LimitEventConfig config;
            reader.BeginObjectMember(i, "LimitEventConfig");
            ReadLimitEventConfig(reader, config);
            reader.EndObjectMember();
            // The name is looked up in the current node, so the entry has to be closed first. If a
            // name comes twice, the later entry wins.
            map[reader.GetCurrentMemberName(i)] = config;
        }
    }
    else if (reader.IsCurrentArray())
    {
        map.clear();
        for (size_t i = 0; i < reader.GetCurrentArraySize(); ++i)
        {
            reader.BeginArrayElement(i, "pair");
            core::string eventName;
            reader.Transfer(eventName, "first");
            LimitEventConfig config;
            // A pair without "second" still gets an entry, with the default limits.
            if (reader.BeginMember("second", 0, "LimitEventConfig"))
            {
                ReadLimitEventConfig(reader, config);
                reader.EndMember();
            }
            reader.EndArrayElement();
            // Unlike the assignment in the object form, insert keeps the earlier entry when a name
            // comes twice.
            map.insert(NamedLimitEventConfig::value_type(eventName, config));
        }
    }
    else if (reader.IsCurrentNull())
        map.clear();
    else
        ErrorString("Unexpected node type.");
    reader.EndMember();
}

void ReadConnectConfig(JSONRead& reader, ConnectConfig& config)
{
    if (!reader.BeginMember(kConnectConfigKey, 0, "ConnectConfig"))
        return;
    if (!reader.IsCurrentObject())
    {
        // The member was opened even though it is no object, so it must be closed before leaving.
        reader.EndMember();
        return;
    }
    reader.Transfer(config.enabled, "enabled");
    reader.Transfer(config.eventsEndPoint, "events_end_point");
    reader.Transfer(config.eventsNewEndPoint, "events_new_end_point");
    reader.Transfer(config.protocolVersion, "protocol_version");
    ConnectConfigReadIntervals(reader, "app_running_timeout_in_sec", config.appRunningTimeoutInSec);
    if (reader.BeginMember("session", 0, "SessionConfig"))
    {
        // Zero stands for "not given" and keeps the current timeout, so the configuration can't
        // set it to 0.
        int32_t resumeTimeout = 0;
        reader.Transfer(resumeTimeout, "resume_timeout_in_sec");
        if (resumeTimeout != 0)
            config.session.resumeTimeoutInSec = resumeTimeout;
        ConnectConfigReadIntervals(reader, "dispatch_retry_in_sec", config.session.dispatchRetryInSec);
        if (reader.BeginMember("grouping", 0, "GroupingConfig"))
        {
            GroupingConfig& grouping = config.session.grouping;
            reader.Transfer(grouping.maxNumInQueue, "max_num_in_queue");
            reader.Transfer(grouping.maxNumInGroup, "max_num_in_group");
            reader.Transfer(grouping.minWaitNumInGroup, "min_wait_num_in_group");
            reader.Transfer(grouping.maxTimeoutInSec, "max_timeout_in_sec");
            reader.Transfer(grouping.archivedSessionExpiryTimeInSec, "archived_session_expiry_time_in_sec");
            reader.Transfer(grouping.maxContinuousRequest, "max_continuous_request");
            reader.Transfer(grouping.maxContinuousRequestTimeoutInSec, "max_continuous_request_timeout_in_sec");
            reader.EndMember();
        }
        reader.EndMember();
    }
    if (reader.BeginMember("events", 0, "EventsConfig"))
    {
        ReadNamedLimitEventConfig(reader, "limits", config.events.limits);
        reader.EndMember();
    }
    reader.EndMember();
}

// The registry --------------------------------------------------------------------------------------

ConnectConfigRegistry::ConnectConfigRegistry() : m_LastHash{0, 0}, m_RefCount(1)
{
}

ConnectConfigRegistry::~ConnectConfigRegistry()
{
    for (auto& entry : m_KeyCallbacks)
        delete entry.second;
}

void ConnectConfigRegistry::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

ConnectConfigRegistry::KeyCallbacks& ConnectConfigRegistry::GetKeyCallbacks(const core::string& key)
{
    Mutex::AutoLock lock(m_KeyCallbacksLock);
    // The reference to the map's slot lets the new list be stored in place. Lists are allocated
    // one by one and deleted only by the destructor, so the returned reference outlives the lock,
    // but not the registry.
    KeyCallbacks*& callbacks = m_KeyCallbacks[key];
    if (callbacks == nullptr)
        callbacks = new KeyCallbacks();
    return *callbacks;
}

// Forgetting the hash makes the next Dispatch treat even an unchanged text as new.
void ConnectConfigRegistry::ResetHash()
{
    m_LastHash[0] = 0;
    m_LastHash[1] = 0;
}

void ConnectConfigRegistry::Dispatch(const core::string& text, bool serverResponded, size_t bytesRead, int32_t responseCode)
{
    bool changed = false;
    if (bytesRead != 0)
    {
        uint64_t hash1 = 0;
        uint64_t hash2 = 0;
        SpookyHash128(text.c_str(), text.size(), &hash1, &hash2);
        // The same text sent twice reaches the key listeners once; the second time only the
        // completion callback runs, with changed false.
        if (hash1 != m_LastHash[0] || hash2 != m_LastHash[1])
        {
            m_LastHash[0] = hash1;
            m_LastHash[1] = hash2;
            changed = true;
            JSONRead reader(text.c_str());
            if (reader.IsRootObject())
            {
                // The lists are visited outside the lock: a listener may subscribe another key.
                std::vector<std::pair<core::string, KeyCallbacks*>> present;
                {
                    Mutex::AutoLock lock(m_KeyCallbacksLock);
                    for (auto& entry : m_KeyCallbacks)
                        if (reader.GetMember(entry.first.c_str()) != nullptr)
                            present.push_back(std::make_pair(entry.first, entry.second));
                }
                // The copied pointers stay valid without the lock because no list is deleted
                // before the registry. A key first added during this loop waits for the next
                // changed text.
                for (auto& entry : present)
                    entry.second->Invoke(entry.first, reader, serverResponded);
            }
        }
    }
    // Runs on every call, also for an empty or unchanged response, and after the key listeners
    // have had the new text.
    m_UpdateCompleted.Invoke(serverResponded, changed, responseCode);
}
