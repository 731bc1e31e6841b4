#pragma once
// The device's facts as the shell answers them for the engine (the system information calls): the
// system's name and version and the hardware model from uname, the device name from the host name,
// the physical memory, this install's vendor identifier, the preferred language and its engine code,
// the East Asian fallback fonts and the advertising identifier. Each is computed on first use and
// kept for the life of the process; strings stay owned by the shell.
#include <cstdint>
#include <string>

// "Linux" and its release ("6.1.0-13-amd64"); null when uname fails.
const char* VeltoSystemName();
const char* VeltoSystemVersion();
// The machine ("x86_64"); null when uname fails.
const char* VeltoDeviceModel();
// The host name; null when it cannot be read.
const char* VeltoDeviceName();
// The machine's processors, all it has online, whatever this process may use (the engine sizes its
// threads by the processors the process may use, UsableProcessorCount); at least 1, read once.
int32_t VeltoCPUCount();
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

// The device's preferred language as its settings name it ("en-US", "zh-Hant-HK"), from the locale
// variables: the first entry of LANGUAGE (a colon-separated list), else LC_ALL, LC_MESSAGES, then
// LANG, without the locale's codeset (".UTF-8") and modifier ("@euro"), "_" written "-". Null when
// none is set, or the locale is "C" or "POSIX" (no language chosen).
const char* VeltoSystemLanguage();
// That rule over one variable's value; empty for no language.
std::string PreferredLanguageOfLocale(const char* value);
// The engine's system-language code of a preferred language: "zh-Hans" 40, "zh-Hant", "zh-HK" and
// "zh-TW" 41 (as prefixes), else by the first two letters (af 0 ... vi 39; hr and sr share 31, iw
// is he, in is id, nb is no); 42 for anything else and for null.
int32_t SystemLanguageCodeOf(const char* language);
// The code of VeltoSystemLanguage, computed once.
int32_t GetSystemLanguageCodeCached();

// The four families the engine's font fallback tries for East Asian text, Japanese first by
// default, Korean first for a language starting "ko", the Chinese ones first for "zh".
const char* const* FallbackFontListFor(const char* language);
// The list for the system language, chosen on the first call and kept (four entries).
const char* const* VeltoFallbackFontList();
const char* const* GetFallbackFontList();

// The advertising identifier and its tracking flag. This desktop has no advertising framework, so
// the identifier stays as last read: null, and tracking is off.
const char* VeltoAdvertisingIdentifier();
bool VeltoAdvertisingTrackingEnabled();
