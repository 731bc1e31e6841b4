#pragma once
// VeltoEngine.PlayerPrefs and PlayerPrefsException of the core module: the setters call the engine's
// "Try" calls and raise PlayerPrefsException when the store refuses the value; the getters answer the
// stored value of the key, or the default when none of that type is stored; DeleteAll empties the
// store and Save writes it.
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedHandles.h"

void DeclarePlayerPrefsClasses(managed::Image* image);

namespace VeltoEngine
{
    void PlayerPrefs_SetInt(managed::String* key, int32_t value);
    void PlayerPrefs_SetFloat(managed::String* key, float value);
    void PlayerPrefs_SetString(managed::String* key, managed::String* value);
    int32_t PlayerPrefs_GetInt(managed::String* key, int32_t defaultValue);
    float PlayerPrefs_GetFloat(managed::String* key, float defaultValue);
    managed::String* PlayerPrefs_GetString(managed::String* key, managed::String* defaultValue);
    int32_t PlayerPrefs_GetInt(managed::String* key);              // GetInt(key, 0)
    managed::String* PlayerPrefs_GetString(managed::String* key);  // GetString(key, "")
    // Removes every key of the store, also those other engine code wrote, and writes the store.
    bool PlayerPrefs_HasKey(managed::String* key);
    void PlayerPrefs_DeleteAll();
    void PlayerPrefs_Save();
}
