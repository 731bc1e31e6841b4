#pragma once
// Facts about the application for the cloud services: bundle identifier, version, installer and
// install mode. A cache: each accessor fills its field on first use and answers from it afterwards.
// On this platform the values come from the boot configuration ("boot.config" and the command line):
//   "bundle-identifier"      the application's identifier
//   "bundle-short-version"   its version, else "bundle-version"
//   "install-mode"           "store", "dev_release", "adhoc" or "enterprise"; store when absent
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

enum ApplicationInstallMode
{
    kInstallModeUnknown = 0,
    kInstallModeStore = 1,
    kInstallModeDevelopment = 2,
    kInstallModeAdHoc = 3,
    kInstallModeEnterprise = 4,
    kInstallModeEditor = 5,  // named by the cloud client; never produced here
};

class ApplicationInfo
{
public:
    ApplicationInfo();

    core::string GetBundleIdentifier();
    core::string GetVersion();
    // "Apple Store" for store installs; otherwise empty (asked again on the next call).
    core::string GetInstallerName();
    int32_t GetInstallMode();

    // The cached fields as they stand.
    const core::string& GetCachedBundleIdentifier() const { return m_BundleIdentifier; }
    const core::string& GetCachedVersion() const { return m_Version; }
    const core::string& GetCachedInstallerName() const { return m_InstallerName; }
    int32_t GetCachedInstallMode() const { return m_InstallMode; }

private:
    core::string m_BundleIdentifier;
    core::string m_Version;
    core::string m_InstallerName;
    int32_t m_InstallMode;
};

// The record; null before the initialisation pass and after the cleanup pass. Never creates it.
ApplicationInfo* GetApplicationInfo();
