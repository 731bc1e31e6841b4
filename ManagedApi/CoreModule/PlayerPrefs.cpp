/*
 * Forwards each preference operation to an engine internal call and turns a refused write into a
 * managed exception. Every function keeps its own static call slot, and string arguments are
 * passed as the address of the managed reference. DeclarePlayerPrefsClasses adds both the
 * exception class and the static methods; it must have run before a setter can fail, since the
 * exception is looked up by name.
 */
#include "ManagedApi/CoreModule/PlayerPrefs.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // Finds the class by image, namespace and name at the time of the failure, so these three
        // strings must agree with the declaration at the end. It does not return, which lets the
        // setters end right after calling it.
        [[noreturn]] void RaisePlayerPrefsException(const char* message)
        {
            managed::Image* image = managed::ImageFromName("VeltoEngine.CoreModule.dll");
            managed::RaiseException(managed::ExceptionNewByName(image, "VeltoEngine", "PlayerPrefsException", message));
        }
    }

    // A normal return means that the engine accepted the value; a false answer leaves through the
    // exception.
    void PlayerPrefs_SetInt(managed::String* key, int32_t value)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)"};
        if (!managed::CallInternal<bool(managed::String* const*, int32_t)>(slot, &key, value))
            RaisePlayerPrefsException("Could not store preference value");
    }

    void PlayerPrefs_SetFloat(managed::String* key, float value)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)"};
        if (!managed::CallInternal<bool(managed::String* const*, float)>(slot, &key, value))
            RaisePlayerPrefsException("Could not store preference value");
    }

    void PlayerPrefs_SetString(managed::String* key, managed::String* value)
    {
        // The text identifies the call, so the repeated "Set" in the name belongs to it and must
        // stay.
        static managed::InternalCallSlot slot{"VeltoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)"};
        if (!managed::CallInternal<bool(managed::String* const*, managed::String* const*)>(slot, &key, &value))
            RaisePlayerPrefsException("Could not store preference value");
    }

    // The default travels to the engine, which picks between it and the stored value; nothing is
    // compared here.
    int32_t PlayerPrefs_GetInt(managed::String* key, int32_t defaultValue)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.PlayerPrefs::GetInt(System.String,System.Int32)"};
        return managed::CallInternal<int32_t(managed::String* const*, int32_t)>(slot, &key, defaultValue);
    }

    float PlayerPrefs_GetFloat(managed::String* key, float defaultValue)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.PlayerPrefs::GetFloat(System.String,System.Single)"};
        return managed::CallInternal<float(managed::String* const*, float)>(slot, &key, defaultValue);
    }

    managed::String* PlayerPrefs_GetString(managed::String* key, managed::String* defaultValue)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.PlayerPrefs::GetString(System.String,System.String)"};
        return managed::CallInternal<managed::String*(managed::String* const*, managed::String* const*)>(slot, &key, &defaultValue);
    }

    // An answer of 0 may be a stored 0 or an absent value; HasKey tells the two apart.
    int32_t PlayerPrefs_GetInt(managed::String* key) { return PlayerPrefs_GetInt(key, 0); }
    managed::String* PlayerPrefs_GetString(managed::String* key) { return PlayerPrefs_GetString(key, managed::StringEmpty()); }

    bool PlayerPrefs_HasKey(managed::String* key)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.PlayerPrefs::HasKey(System.String)"};
        return managed::CallInternal<bool(managed::String* const*)>(slot, &key);
    }

    void PlayerPrefs_DeleteAll()
    {
        static managed::InternalCallSlot slot{"VeltoEngine.PlayerPrefs::DeleteAll()"};
        managed::CallInternal<void()>(slot);
    }

    // There is no result to check, so unlike the setters this never raises PlayerPrefsException
    // itself.
    void PlayerPrefs_Save()
    {
        static managed::InternalCallSlot slot{"VeltoEngine.PlayerPrefs::Save()"};
        managed::CallInternal<void()>(slot);
    }
}

// GetInt and GetString each name two C++ functions, and the cast picks one by its signature. The
// comma inside a signature does not split the macro argument, because it stands within
// parentheses.
#define VELTO_OVERLOAD(Signature, function) static_cast<Signature>(&function)
void DeclarePlayerPrefsClasses(managed::Image* image)
{
    using namespace managed;
    // The namespace and name are the ones RaisePlayerPrefsException searches for; rename them only
    // together.
    DeclareDerivedClass(image, "VeltoEngine", "PlayerPrefsException", GetCoreClass("System", "Exception"), kClassPublic | kClassSealed);
    auto prefs = DeclareDerivedClass(image, "VeltoEngine", "PlayerPrefs", GetCoreClass("System", "Object"), kClassPublic | kClassSealed);
    prefs.Method<&VeltoEngine::PlayerPrefs_SetInt>("SetInt");
    prefs.Method<&VeltoEngine::PlayerPrefs_SetFloat>("SetFloat");
    prefs.Method<&VeltoEngine::PlayerPrefs_SetString>("SetString");
    prefs.Method<VELTO_OVERLOAD(int32_t (*)(managed::String*, int32_t), VeltoEngine::PlayerPrefs_GetInt)>("GetInt");
    prefs.Method<VELTO_OVERLOAD(int32_t (*)(managed::String*), VeltoEngine::PlayerPrefs_GetInt)>("GetInt");
    // GetFloat has a single form, so its plain address is unambiguous.
    prefs.Method<&VeltoEngine::PlayerPrefs_GetFloat>("GetFloat");
    prefs.Method<VELTO_OVERLOAD(managed::String* (*)(managed::String*, managed::String*), VeltoEngine::PlayerPrefs_GetString)>("GetString");
    prefs.Method<VELTO_OVERLOAD(managed::String* (*)(managed::String*), VeltoEngine::PlayerPrefs_GetString)>("GetString");
    prefs.Method<&VeltoEngine::PlayerPrefs_HasKey>("HasKey");
    prefs.Method<&VeltoEngine::PlayerPrefs_DeleteAll>("DeleteAll");
    prefs.Method<&VeltoEngine::PlayerPrefs_Save>("Save");
}
