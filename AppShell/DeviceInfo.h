#pragma once
// The device's facts as the shell answers them for the engine (the system information calls): the
// system's name and version and the hardware model from uname, the device name from the host name,
// the physical memory, and this install's vendor identifier. Each is computed on first use and kept
// for the life of the process; strings stay owned by the shell.
#include <cstdint>
#include <string>

// "Linux" and its release ("6.1.0-13-amd64"); null when uname fails.
const char* VeltoSystemName();
const char* VeltoSystemVersion();
// The machine ("x86_64"); null when uname fails.
const char* VeltoDeviceModel();
// The host name; null when it cannot be read.
const char* VeltoDeviceName();
// Physical pages times the page size, in megabytes (0 when the system does not tell).
int32_t VeltoPhysicalMemoryMB();
// The identifier kept beside the player preferences (the persistent data folder); see
// ReadOrMakeVendorIdentifier.
const char* VeltoVendorIdentifier();

// The name of the identifier's file in its folder.
constexpr const char* kVendorIdentifierFileName = "vendor-identifier";
// The identifier kept in "<folder>/vendor-identifier": the file's when it holds one; otherwise a new
// random version-4 UUID, written there (a damaged file is replaced; when another process made the
// file meanwhile, its identifier wins). An empty folder or a file that cannot be written gives a new
// identifier that only this answer knows.
std::string ReadOrMakeVendorIdentifier(const std::string& folder);
// Whether the text is a UUID as the identifier is written: 8-4-4-4-12 hexadecimal digits.
bool IsVendorIdentifierText(const std::string& text);
