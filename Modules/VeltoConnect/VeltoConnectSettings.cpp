/*
 * Keeps the cloud-service switches, resets them and passes them through one Transfer template. The
 * constructor links each member record to the manager, and through that link the purchasing and
 * analytics setters reach each other, so that purchasing does not stay on with analytics off.
 * Reset and Transfer work on the fields directly and bypass that coupling.
 */
#include "Modules/VeltoConnect/VeltoConnectSettings.h"

#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"

void VeltoPurchasingSettings::Reset()
{
    m_Enabled = false;
    m_TestMode = false;
}

void VeltoPurchasingSettings::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    // Analytics calls back only while it is being disabled, so the two setters cannot call each
    // other without end. A record that has no owner yet changes just its own flag.
    if (m_Enabled && m_Owner != nullptr && !m_Owner->m_VeltoAnalyticsSettings.IsEnabled())
        m_Owner->m_VeltoAnalyticsSettings.SetEnabled(true);
}

void VeltoAnalyticsSettings::Reset()
{
    m_Enabled = false;
    m_InitializeOnStartup = true;
    m_TestMode = false;
}

void VeltoAnalyticsSettings::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    // With both on, SetEnabled(false) clears analytics first, then purchasing, whose setter does
    // nothing more when given false.
    if (!m_Enabled && m_Owner != nullptr && m_Owner->m_VeltoPurchasingSettings.IsEnabled())
        m_Owner->m_VeltoPurchasingSettings.SetEnabled(false);
}

void VeltoAdsSettings::Reset()
{
    m_Enabled = false;
    m_InitializeOnStartup = true;
    m_TestMode = false;
    m_GameId.clear();
}

VeltoConnectSettings::VeltoConnectSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    AddSubSettings(&m_CrashReportingSettings);
    AddSubSettings(&m_VeltoPurchasingSettings);
    AddSubSettings(&m_VeltoAnalyticsSettings);
    AddSubSettings(&m_VeltoAdsSettings);
    AddSubSettings(&m_PerformanceReportingSettings);
}

VeltoConnectSettings::~VeltoConnectSettings() = default;

void VeltoConnectSettings::AddSubSettings(BaseConnectSettings* settings)
{
    // The list borrows pointers to the manager's own members, so it frees nothing and the manager
    // must stay at one address.
    settings->SetOwner(this);
    m_SubSettings.push_back(settings);
}

void VeltoConnectSettings::Reset()
{
    GlobalGameManager::Reset();
    m_Enabled = false;
    m_TestMode = false;
    m_TestInitMode = 0;
    for (BaseConnectSettings* settings : m_SubSettings)
        settings->Reset();
}

template<class TransferFunction>
void VeltoConnectSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    // The order of these calls is the order of the stored fields, so moving one changes the
    // layout.
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
    transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
    transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
    transfer.Transfer(m_TestInitMode, "m_TestInitMode");
    transfer.Align();
    transfer.Transfer(m_CrashReportingSettings, "CrashReportingSettings");
    transfer.Transfer(m_VeltoPurchasingSettings, "VeltoPurchasingSettings");
    transfer.Transfer(m_VeltoAnalyticsSettings, "VeltoAnalyticsSettings");
    transfer.Transfer(m_VeltoAdsSettings, "VeltoAdsSettings");
    transfer.Transfer(m_PerformanceReportingSettings, "PerformanceReportingSettings");
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(VeltoConnectSettings)

VeltoConnectSettings* GetVeltoConnectSettings()
{
    return static_cast<VeltoConnectSettings*>(GetManagerInSlot(kVeltoConnectSettingsSlot));
}

void ProvideVeltoConnectClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::VeltoConnectSettings, ConcreteClassImplementation<VeltoConnectSettings>());
}
