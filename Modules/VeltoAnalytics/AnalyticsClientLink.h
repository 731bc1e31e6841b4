#pragma once
// What the analytics service and the remote-settings store use of the connect client: its service
// event queue and enable count, the app-running switch, and its configuration registry (the key
// listeners and the before-fetch and update-completed lists). The player's link forwards to the
// connect client; tests give the service a recording link of their own.
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

class ConnectConfigRegistry;
class JSONRead;
class RemoteSettingsStore;

namespace VeltoEngine
{
namespace CloudWebService
{
    class CloudServiceEvent;
}

namespace Analytics
{
    // The configuration registry of the connect client. Listeners run on the service handler's job
    // thread (the key listeners with the reader on the document root), the before-fetch list on the
    // main thread. The registry lives while a reference is held.
    class ConnectConfigSource
    {
    public:
        using KeyListener = void (*)(const void* userData, const core::string& key, JSONRead& root, bool serverResponded);
        using BeforeFetchListener = void (*)(const void* userData);
        using UpdateCompletedListener = void (*)(const void* userData, bool serverResponded, bool changed, int32_t responseCode);

        virtual void Retain() = 0;
        virtual void Release() = 0;
        virtual void AddKeyListener(const char* key, KeyListener listener, const void* userData) = 0;
        virtual void RemoveKeyListener(const char* key, KeyListener listener, const void* userData) = 0;
        virtual void AddBeforeFetchListener(BeforeFetchListener listener, const void* userData) = 0;
        virtual void RemoveBeforeFetchListener(BeforeFetchListener listener, const void* userData) = 0;
        virtual void AddUpdateCompletedListener(UpdateCompletedListener listener, const void* userData) = 0;
        virtual void RemoveUpdateCompletedListener(UpdateCompletedListener listener, const void* userData) = 0;

    protected:
        ~ConnectConfigSource() = default;
    };

    class AnalyticsClientLink
    {
    public:
        virtual ~AnalyticsClientLink() = default;
        // Queues the event under the client's service name and version, without force; the event's
        // text is taken at once.
        virtual void QueueServiceEvent(CloudWebService::CloudServiceEvent& event) = 0;
        // Raises (true) or lowers (false) the client's service enable count by one.
        virtual void ChangeServiceEnableCount(bool up) = 0;
        // The client's app-running events.
        virtual void SetAppRunningEnabled(bool enabled) = 0;
        // The client's configuration registry (not yet retained), or null.
        virtual ConnectConfigSource* GetConfigSource() = 0;
        // The client's "prefs" store (null: none).
        virtual void SetRemoteSettingsStore(RemoteSettingsStore* store) { (void)store; }
        virtual RemoteSettingsStore* GetRemoteSettingsStore() const { return nullptr; }
    };

    // The connect client's registry as a configuration source (freed with its holder's last
    // Release); the player's link hands out these.
    ConnectConfigSource* NewRegistryConfigSource(ConnectConfigRegistry* registry);

    // The player's link to the connect client; null while the connect client does not exist.
    AnalyticsClientLink* GetConnectClientLink();
    // Tests: the link the analytics manager hands new services (null: the player's link again).
    void SetAnalyticsClientLinkForTests(AnalyticsClientLink* link);
    // The link in use: the tests' link when set, else the player's.
    AnalyticsClientLink* GetAnalyticsClientLink();
}
}
