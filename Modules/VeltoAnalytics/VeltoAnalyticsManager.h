#pragma once
// The analytics manager (game-manager slot 20): it makes the one analytics service when the first
// analytics session starts, and keeps the default remote-settings store of the "prefs" key. It
// stores nothing of its own.
#include "Runtime/Objects/Core/GameManager.h"

namespace VeltoEngine
{
namespace Analytics
{
    class VeltoAnalytics;
}
}
class RemoteSettingsStore;

class VeltoAnalyticsManager : public GlobalGameManager
{
public:
    VeltoAnalyticsManager(MemLabelId label, ObjectCreationMode mode);
    ~VeltoAnalyticsManager() override;

    const TypeRecord* GetType() const override { return TYPEOF(VeltoAnalyticsManager); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(VeltoAnalyticsManager); }

    // The service, made (and started) when there is none; no reference added.
    VeltoEngine::Analytics::VeltoAnalytics* GetOrCreateInstance();
    VeltoEngine::Analytics::VeltoAnalytics* GetInstance() const { return m_Instance; }
    // The default remote-settings store ("prefs"), attached to the connect client's registry when
    // one exists.
    RemoteSettingsStore* GetRemoteSettings() const { return m_RemoteSettings; }
    bool IsSessionHookRegistered() const { return m_SessionHookRegistered; }

private:
    static void OnSessionStateChanged(const void* userData, int state, uint64_t sessionId, uint64_t elapsed);
    void AttachRemoteSettings();

    VeltoEngine::Analytics::VeltoAnalytics* m_Instance = nullptr;  // one reference
    bool m_SessionHookRegistered = false;
    RemoteSettingsStore* m_RemoteSettings = nullptr;
};

// The manager in its slot, or null.
VeltoAnalyticsManager* GetVeltoAnalyticsManagerPtr();

namespace VeltoEngine
{
namespace Analytics
{
    // The service with one reference added, made when there is none; null without the manager.
    VeltoAnalytics* GetVeltoAnalyticsInstance();
}
}

// Gives the class registry the manager's factory.
void ProvideVeltoAnalyticsClassImplementation();
