#pragma once
// The remote settings of the game: the members of one configuration key ("prefs" for the default
// instance) kept as typed values, refreshed at each configuration read that delivers the key. The
// default instance also tells the managed RemoteSettings class, on the main thread, before each
// configuration request, after each read of the key ("updated") and after every configuration read
// ("completed").
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "Modules/VeltoAnalytics/AnalyticsClientLink.h"
#include "Runtime/Utilities/CoreString.h"

namespace VeltoEngine
{
namespace Analytics
{
    struct RemoteSettingValue
    {
        enum Type : int32_t
        {
            kInt32 = 0,   // a number that fits a signed 32-bit integer
            kInt64 = 1,   // otherwise one that fits an unsigned 32-bit or a signed 64-bit integer
            kUInt64 = 2,  // otherwise one that fits only an unsigned 64-bit integer
            kDouble = 3,  // a floating-point number
            kBool = 4,
            kString = 5,
        };
        int32_t type = kInt32;
        union
        {
            int64_t i;
            uint64_t u;
            double d;
            bool b;
        } value{};
        core::string text;
    };
}
}

// The connect client's "prefs" store (its m_RemoteSettings) and any other key's.
class RemoteSettingsStore
{
public:
    // Runs on the main thread after each read of the key.
    using UpdateCallback = void (*)(RemoteSettingsStore& store);

    // defaultInstance 0: the default instance, which forwards to the managed RemoteSettings.
    RemoteSettingsStore(const core::string& key, UpdateCallback updateCallback, int32_t defaultInstance);
    ~RemoteSettingsStore();
    RemoteSettingsStore(const RemoteSettingsStore&) = delete;
    RemoteSettingsStore& operator=(const RemoteSettingsStore&) = delete;

    // Listens to the registry (held with a reference); nothing when it is null or one is
    // already attached. Detach undoes it.
    void Attach(VeltoEngine::Analytics::ConnectConfigSource* registry);
    void Detach();
    bool IsAttached() const { return m_Registry != nullptr; }

    // The key's listener body (on the job thread): a key member that is an object replaces the
    // values and queues the update callback; anything else leaves them.
    void OnConfig(JSONRead& root, bool serverResponded);
    // The update-completed forwarder's body (on the job thread).
    void OnUpdateCompleted(bool serverResponded, bool changed, int32_t responseCode);

    // Main thread: the update callback given at construction.
    void RunUpdateCallback()
    {
        if (m_UpdateCallback != nullptr)
            m_UpdateCallback(*this);
    }

    // Lookups (the values of the last read of the key).
    [[nodiscard]] bool GetValue(const core::string& name, VeltoEngine::Analytics::RemoteSettingValue& value) const;
    size_t GetValueCount() const;
    bool WasLastUpdatedFromServer() const;
    const core::string& GetKey() const { return m_Key; }
    bool IsDefaultInstance() const { return m_DefaultInstance == 0; }

private:
    static void OnKey(const void* userData, const core::string& key, JSONRead& root, bool serverResponded);
    static void OnBeforeFetch(const void* userData);
    static void OnCompleted(const void* userData, bool serverResponded, bool changed, int32_t responseCode);

    std::map<core::string, VeltoEngine::Analytics::RemoteSettingValue> m_Values;
    mutable std::mutex m_Lock;
    core::string m_Key;
    UpdateCallback m_UpdateCallback;
    int32_t m_DefaultInstance;
    VeltoEngine::Analytics::ConnectConfigSource* m_Registry = nullptr;
    bool m_LastFromServer = false;
    bool m_Changed = false;
    int32_t m_ResponseCode = 0;
    bool m_CompletedFromServer = false;
    // Main-thread calls queued from the job thread look here first: the store may be gone by
    // the time they run (destroyed on the main thread, which clears it).
    std::shared_ptr<RemoteSettingsStore*> m_Alive;
};

namespace VeltoEngine
{
namespace Analytics
{
    // The default store's update callback: the managed RemoteSettings.updated.
    void RemoteSettingsDefaultUpdated(RemoteSettingsStore& store);
}
}
