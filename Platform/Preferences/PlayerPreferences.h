#pragma once
// Player preferences: small typed values (32-bit int, float, UTF-8 string) under string keys, kept
// across runs in this application's own file under the persistent data path. The file is read when
// the store is opened and written whole on Synchronize; setters change only the memory copy.
//
// Keys: every "@" becomes "_", so two keys that differ only there address the same entry. A read of
// another type than the entry holds answers the default.
//
// Main thread only; no lock.
#include <cstdint>
#include "Runtime/Utilities/CoreStringFwd.h"

template<class... Args> class CallbackArray;

// Opens the store of the file "<persistentDataPath>/<applicationName>.prefs" and reads it. A missing
// file gives an empty store. A damaged file is moved aside to "<file>.damaged" (".damaged.1" ... when
// that name is taken), with an error naming both, and gives an empty store that saves a new file. A
// file that exists but cannot be read (no descriptor left, a folder in its place ...) logs an error
// naming it and gives an empty store that never saves over it. The answer is false in both cases
// (the store is open either way).
[[nodiscard]] bool PlayerPrefsOpen(const char* persistentDataPath, const char* applicationName);
// Drops the memory copy without writing; the setters fail until the store is opened again.
void PlayerPrefsClose();
bool PlayerPrefsIsOpen();
// The file of the open store; empty while closed.
const char* PlayerPrefsFilePath();

// False while no store is open.
[[nodiscard]] bool PlayerPrefsSetInt(const char* key, int32_t value);
[[nodiscard]] bool PlayerPrefsSetFloat(const char* key, float value);
// A null value is stored as the empty string.
[[nodiscard]] bool PlayerPrefsSetString(const char* key, const char* value);

int32_t PlayerPrefsGetInt(const char* key, int32_t defaultValue);
float PlayerPrefsGetFloat(const char* key, float defaultValue);
// A null default gives the empty string.
core::string PlayerPrefsGetString(const char* key, const char* defaultValue);
bool PlayerPrefsHasKey(const char* key);

// Erases every entry of this application's store (only its own file; nothing of the system or other
// libraries), with the delete-all callbacks around it: 0 before, 1 after. Does not write.
void PlayerPrefsDeleteAll();
// Callbacks told about DeleteAll (0 before, 1 after the entries are gone); a subsystem that keeps its
// own entries in the store writes them again from the "after" call.
CallbackArray<int>& PlayerPrefsDeleteAllCallbacks();

// Writes the store to its file: a temporary file beside it, flushed to the disk, then renamed over
// it, so a failed write or a power loss never leaves a cut file. A failure logs an error naming the
// file and answers false; so does a store whose file could not be read at open, which writes
// nothing. True without writing while closed.
[[nodiscard]] bool PlayerPrefsSynchronize();
