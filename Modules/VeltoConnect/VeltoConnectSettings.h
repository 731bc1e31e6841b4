#pragma once
// The connect settings (class 310, manager slot 21): the build's cloud-service switches. A test
// mode for the connect client with its own endpoints, and one small record each for crash
// reporting, purchasing, analytics, ads and performance reporting. Loaded with the other global
// game managers; the connect client and performance reporting read it, the player never writes it.
#include <vector>

#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Utilities/CoreString.h"

class VeltoConnectSettings;

// What the five records share: the owning manager and the stored "m_Enabled".
class BaseConnectSettings
{
public:
    virtual ~BaseConnectSettings() = default;
    virtual void SetOwner(VeltoConnectSettings* owner) { m_Owner = owner; }
    virtual void Reset() { m_Enabled = false; }
    virtual void Reserved() {}
    // Sets the flag; the analytics and purchasing records also keep their coupling.
    virtual void SetEnabled(bool enabled) { m_Enabled = enabled; }
    // Sets the flag only.
    virtual void SetEnabledValue(bool enabled) { m_Enabled = enabled; }

    bool IsEnabled() const { return m_Enabled; }
    VeltoConnectSettings* GetOwner() const { return m_Owner; }

protected:
    VeltoConnectSettings* m_Owner = nullptr;
    bool m_Enabled = false;
};

class CrashReportingSettings : public BaseConnectSettings
{
public:
    static const char* GetTypeString() { return "CrashReportingSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_EventUrl, "m_EventUrl");
        transfer.Transfer(m_NativeEventUrl, "m_NativeEventUrl");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }

    // Carried for the crash reporter of other builds; nothing here sends to them.
    core::string m_EventUrl;
    core::string m_NativeEventUrl;
};

class VeltoPurchasingSettings : public BaseConnectSettings
{
public:
    static const char* GetTypeString() { return "VeltoPurchasingSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
    }
    void Reset() override;
    // Purchasing needs analytics: enabling it enables analytics too.
    void SetEnabled(bool enabled) override;

    bool m_TestMode = false;
};

class VeltoAnalyticsSettings : public BaseConnectSettings
{
public:
    static const char* GetTypeString() { return "VeltoAnalyticsSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
        transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
    }
    // Keeps the test URLs.
    void Reset() override;
    // Disabling analytics disables purchasing, which needs it.
    void SetEnabled(bool enabled) override;

    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_TestEventUrl;
    core::string m_TestConfigUrl;
};

class VeltoAdsSettings : public BaseConnectSettings
{
public:
    static const char* GetTypeString() { return "VeltoAdsSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(m_GameId, "m_GameId");
    }
    void Reset() override;

    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_GameId;  // carried, never read here
};

class PerformanceReportingSettings : public BaseConnectSettings
{
public:
    static const char* GetTypeString() { return "PerformanceReportingSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }
};

class VeltoConnectSettings : public GlobalGameManager
{
public:
    VeltoConnectSettings(MemLabelId label, ObjectCreationMode mode);
    ~VeltoConnectSettings() override;

    const TypeRecord* GetType() const override { return TYPEOF(VeltoConnectSettings); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(VeltoConnectSettings); }

    // The manager's switches back to their defaults, then each record's Reset in list order.
    void Reset() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool m_Enabled = false;  // carried, never read here
    bool m_TestMode = false;
    core::string m_TestEventUrl;
    core::string m_TestConfigUrl;
    int32_t m_TestInitMode = 0;

    CrashReportingSettings m_CrashReportingSettings;
    VeltoPurchasingSettings m_VeltoPurchasingSettings;
    VeltoAnalyticsSettings m_VeltoAnalyticsSettings;
    VeltoAdsSettings m_VeltoAdsSettings;
    PerformanceReportingSettings m_PerformanceReportingSettings;

    // The five records in the order crash reporting, purchasing, analytics, ads, performance
    // reporting (not stored).
    const std::vector<BaseConnectSettings*>& GetSubSettings() const { return m_SubSettings; }

private:
    void AddSubSettings(BaseConnectSettings* settings);

    std::vector<BaseConnectSettings*> m_SubSettings;
};

// The manager in slot 21, or null.
VeltoConnectSettings* GetVeltoConnectSettings();

// Gives the class registry the manager's factory.
void ProvideVeltoConnectClassImplementation();
