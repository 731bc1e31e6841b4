/*
 * Looks up application facts in the global boot configuration on first use and keeps them in
 * fields. An empty string or the unknown mode marks a field as not yet filled, so a value that
 * comes back empty is looked up again on the next call.
 */
#include "Runtime/Utilities/ApplicationInfo.h"

#include <cstring>

#include "Runtime/Utilities/BootConfig.h"

namespace
{
    // Turns a missing key into "", so the callers can dereference and compare the result without a
    // null check.
    const char* ConfigValue(const char* key)
    {
        const char* value = GetGlobalBootConfig().GetValue(key);
        return value != nullptr ? value : "";
    }
}

ApplicationInfo::ApplicationInfo()
    : m_BundleIdentifier(kMemString)
    , m_Version(kMemString)
    , m_InstallerName(kMemString)
    , m_InstallMode(kInstallModeUnknown)
{
}

core::string ApplicationInfo::GetBundleIdentifier()
{
    if (m_BundleIdentifier.empty())
        m_BundleIdentifier = ConfigValue("bundle-identifier");
    return m_BundleIdentifier;
}

core::string ApplicationInfo::GetVersion()
{
    if (m_Version.empty())
    {
        const char* shortVersion = ConfigValue("bundle-short-version");
        m_Version = *shortVersion != '\0' ? shortVersion : ConfigValue("bundle-version");
    }
    return m_Version;
}

core::string ApplicationInfo::GetInstallerName()
{
    if (m_InstallerName.empty())
        m_InstallerName = GetInstallMode() == kInstallModeStore ? "Apple Store" : "";
    return m_InstallerName;
}

int32_t ApplicationInfo::GetInstallMode()
{
    if (m_InstallMode != kInstallModeUnknown)
        return m_InstallMode;
    // The match is case-sensitive, and an unrecognised word counts as store, so the mode is
    // settled after one call.
    const char* mode = ConfigValue("install-mode");
    if (std::strcmp(mode, "dev_release") == 0)
        m_InstallMode = kInstallModeDevelopment;
    else if (std::strcmp(mode, "adhoc") == 0)
        m_InstallMode = kInstallModeAdHoc;
    else if (std::strcmp(mode, "enterprise") == 0)
        m_InstallMode = kInstallModeEnterprise;
    else
        m_InstallMode = kInstallModeStore;
    return m_InstallMode;
}
