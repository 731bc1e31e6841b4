/*
 * Ties the lifetime of the analytics service and the default remote-settings store to one manager.
 * The service is made on demand, either by a session that starts or by a caller of
 * GetVeltoAnalyticsInstance, and both ways end in GetOrCreateInstance. The store exists from
 * construction, but is attached only once there is a client link, so each session change tries
 * again.
 */
#include "Modules/VeltoAnalytics/VeltoAnalyticsManager.h"

#include "Modules/VeltoAnalytics/RemoteSettingsStore.h"
#include "Modules/VeltoAnalytics/VeltoAnalytics.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/EngineClassImplementation.h"

using VeltoEngine::Analytics::VeltoAnalytics;

namespace
{
    // The analytics session state "started".
    const int kAnalyticsSessionStarted = 1;
}

VeltoAnalyticsManager::VeltoAnalyticsManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_SessionHookRegistered = GetGlobalCallbacks().onAnalyticsSessionStateChanged.Register(&VeltoAnalyticsManager::OnSessionStateChanged, this);
    m_RemoteSettings = VELTO_NEW(RemoteSettingsStore, kMemCloudService, core::string("prefs"), &VeltoEngine::Analytics::RemoteSettingsDefaultUpdated, 0);
    AttachRemoteSettings();
}

VeltoAnalyticsManager::~VeltoAnalyticsManager()
{
    // The callback holds a bare pointer to this manager, so it goes before anything it could use
    // is torn down.
    if (m_SessionHookRegistered)
        GetGlobalCallbacks().onAnalyticsSessionStateChanged.Unregister(&VeltoAnalyticsManager::OnSessionStateChanged, this);
    m_SessionHookRegistered = false;
    if (m_Instance != nullptr)
    {
        VeltoAnalytics* instance = m_Instance;
        m_Instance = nullptr;
        // This gives up the manager's own reference only; a caller that still holds one keeps the
        // service alive.
        instance->Release();
    }
    VeltoEngine::Analytics::AnalyticsClientLink* link = VeltoEngine::Analytics::GetAnalyticsClientLink();
    // The link forgets the store before it is deleted, but only if it still points to this one; a
    // store set by someone else stays.
    if (link != nullptr && link->GetRemoteSettingsStore() == m_RemoteSettings)
        link->SetRemoteSettingsStore(nullptr);
    VELTO_DELETE(m_RemoteSettings, kMemCloudService);
    m_RemoteSettings = nullptr;
}

void VeltoAnalyticsManager::AttachRemoteSettings()
{
    // Being called again is harmless: an attached store is left alone.
    if (m_RemoteSettings == nullptr || m_RemoteSettings->IsAttached())
        return;
    VeltoEngine::Analytics::AnalyticsClientLink* link = VeltoEngine::Analytics::GetAnalyticsClientLink();
    if (link == nullptr)
        return;
    m_RemoteSettings->Attach(link->GetConfigSource());
    if (m_RemoteSettings->IsAttached())
        link->SetRemoteSettingsStore(m_RemoteSettings);
}

VeltoAnalytics* VeltoAnalyticsManager::GetOrCreateInstance()
{
    if (m_Instance == nullptr)
    {
        // The constructor doesn't listen to the configuration, so Start has to follow it.
        m_Instance = VELTO_NEW(VeltoAnalytics, kMemCloudService, VeltoEngine::Analytics::GetAnalyticsClientLink());
        m_Instance->Start();
    }
    return m_Instance;
}

void VeltoAnalyticsManager::OnSessionStateChanged(const void* userData, int state, uint64_t, uint64_t)
{
    auto* manager = static_cast<VeltoAnalyticsManager*>(const_cast<void*>(userData));
    manager->AttachRemoteSettings();
    if (state == kAnalyticsSessionStarted)
        (void)manager->GetOrCreateInstance();
}

VeltoAnalyticsManager* GetVeltoAnalyticsManagerPtr()
{
    return static_cast<VeltoAnalyticsManager*>(GetManagerInSlot(kVeltoAnalyticsManagerSlot));
}

namespace VeltoEngine
{
namespace Analytics
{
    VeltoAnalytics* GetVeltoAnalyticsInstance()
    {
        VeltoAnalyticsManager* manager = GetVeltoAnalyticsManagerPtr();
        if (manager == nullptr)
            return nullptr;
        VeltoAnalytics* instance = manager->GetOrCreateInstance();
        // The caller must Release this reference: with the manager's alone the count goes from 1
        // to 2, and back to 1 afterwards.
        instance->AddRef();
        return instance;
    }
}
}

void ProvideVeltoAnalyticsClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::VeltoAnalyticsManager, ConcreteClassImplementation<VeltoAnalyticsManager>());
}
