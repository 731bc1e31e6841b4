/*
 * Forwards analytics requests to whatever connect client exists at that moment, and wraps the
 * client's configuration registry so that listeners can be added and removed through an interface.
 * GetAnalyticsClientLink prefers the link set for tests and otherwise returns one static object
 * without state of its own, or null when there is no client. That object outlives the client:
 * through a pointer kept from earlier, requests then do nothing and getters return null.
 * GetConfigSource makes a new wrapper on each successful call, and the wrapper counts its own
 * references beside the registry's.
 */
#include "Modules/VeltoAnalytics/AnalyticsClientLink.h"

#include <atomic>

#include "Modules/VeltoConnect/ConnectConfig.h"
#include "Modules/VeltoConnect/VeltoConnectClient.h"

namespace VeltoEngine
{
namespace Analytics
{
    namespace
    {
        std::atomic<AnalyticsClientLink*> s_TestLink{nullptr};

        // The connect client's registry as a configuration source. One is made for each holder
        // and lives while that holder's references do: each Retain holds the registry once more.
        class RegistryConfigSource final : public ConnectConfigSource
        {
        public:
            explicit RegistryConfigSource(ConnectConfigRegistry* registry) : m_Registry(registry) {}

            void Retain() override
            {
                // The registry is held before the wrapper counts the holder, so each counted
                // reference has a registry reference behind it.
                m_Registry->AddRef();
                m_Count.fetch_add(1);
            }
            void Release() override
            {
                // The registry is released first because m_Registry cannot be read once the
                // wrapper has deleted itself. fetch_sub returns the old value: with two references
                // the first Release sees 2 and keeps the wrapper, the second sees 1 and deletes
                // it.
                m_Registry->Release();
                if (m_Count.fetch_sub(1) == 1)
                    delete this;
            }
            void AddKeyListener(const char* key, KeyListener listener, const void* userData) override
            {
                ConnectConfigRegistry::KeyCallbacks& list = m_Registry->GetKeyCallbacks(core::string(key));
                // A listener and user data pair is registered once per key, so adding it again
                // changes nothing and one removal undoes it. Removal needs the same key, listener
                // and user data.
                if (!list.IsRegistered(listener, userData))
                    (void)list.Register(listener, userData);
            }
            void RemoveKeyListener(const char* key, KeyListener listener, const void* userData) override
            {
                m_Registry->GetKeyCallbacks(core::string(key)).Unregister(listener, userData);
            }
            void AddBeforeFetchListener(BeforeFetchListener listener, const void* userData) override
            {
                if (!m_Registry->m_BeforeFetch.IsRegistered(listener, userData))
                    (void)m_Registry->m_BeforeFetch.Register(listener, userData);
            }
            void RemoveBeforeFetchListener(BeforeFetchListener listener, const void* userData) override
            {
                m_Registry->m_BeforeFetch.Unregister(listener, userData);
            }
            void AddUpdateCompletedListener(UpdateCompletedListener listener, const void* userData) override
            {
                if (!m_Registry->m_UpdateCompleted.IsRegistered(listener, userData))
                    (void)m_Registry->m_UpdateCompleted.Register(listener, userData);
            }
            void RemoveUpdateCompletedListener(UpdateCompletedListener listener, const void* userData) override
            {
                m_Registry->m_UpdateCompleted.Unregister(listener, userData);
            }

        private:
            ConnectConfigRegistry* m_Registry;
            // Starts at 0 because the wrapper is handed out unowned; a holder must Retain it
            // before the matching Release can free it.
            std::atomic<int32_t> m_Count{0};
        };

        // The process's connect client, looked up at each call (it is made and destroyed by the
        // connect module's start-up and clean-up).
        class ConnectClientLink : public AnalyticsClientLink
        {
        public:
            void QueueServiceEvent(CloudWebService::CloudServiceEvent& event) override
            {
                if (VeltoConnectClient* client = GetVeltoConnectClientPtr())
                    client->QueueServiceEvent(event, client->GetServiceName(), client->GetEventVersion(), false);
            }
            void ChangeServiceEnableCount(bool up) override
            {
                if (VeltoConnectClient* client = GetVeltoConnectClientPtr())
                    client->ChangeServiceEnableCount(up);
            }
            void SetAppRunningEnabled(bool enabled) override
            {
                VeltoConnectClient* client = GetVeltoConnectClientPtr();
                // The client's call takes no flag, so only true is passed on; false changes
                // nothing.
                if (client != nullptr && enabled)
                    client->SetAppRunningEnabled();
            }
            ConnectConfigSource* GetConfigSource() override
            {
                VeltoConnectClient* client = GetVeltoConnectClientPtr();
                if (client == nullptr || client->GetRegistry() == nullptr)
                    return nullptr;
                return NewRegistryConfigSource(client->GetRegistry());
            }
            void SetRemoteSettingsStore(RemoteSettingsStore* store) override
            {
                // The pointer is kept in the client, not in the link: a store set while there is
                // no client is dropped, and the getter below then returns null.
                if (VeltoConnectClient* client = GetVeltoConnectClientPtr())
                    client->m_RemoteSettings = store;
            }
            RemoteSettingsStore* GetRemoteSettingsStore() const override
            {
                VeltoConnectClient* client = GetVeltoConnectClientPtr();
                return client != nullptr ? client->m_RemoteSettings : nullptr;
            }
        };

        ConnectClientLink s_ConnectClientLink;
    }

    ConnectConfigSource* NewRegistryConfigSource(ConnectConfigRegistry* registry)
    {
        return registry != nullptr ? new RegistryConfigSource(registry) : nullptr;
    }

    AnalyticsClientLink* GetConnectClientLink()
    {
        return GetVeltoConnectClientPtr() != nullptr ? &s_ConnectClientLink : nullptr;
    }

    void SetAnalyticsClientLinkForTests(AnalyticsClientLink* link)
    {
        s_TestLink.store(link);
    }

    AnalyticsClientLink* GetAnalyticsClientLink()
    {
        // Loaded once into a local, so the pointer tested is the pointer returned even if the test
        // link is changed in between.
        AnalyticsClientLink* link = s_TestLink.load();
        return link != nullptr ? link : GetConnectClientLink();
    }
}
}
