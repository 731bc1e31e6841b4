#include "ManagedApi/CoreModule/PlayerPrefs.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        [[noreturn]] void RaisePlayerPrefsException(const char* message)
        {
            managed::Image* image = managed::ImageFromName("VeltoEngine.CoreModule.dll");
            managed::RaiseException(managed::ExceptionNewByName(image, "VeltoEngine", "PlayerPrefsException", message));
        }

        void PlayerPrefsSetInt(managed::String* key, int32_t value)
        {
            static managed::InternalCallSlot slot{"VeltoEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)"};
            if (!managed::CallInternal<bool(managed::String* const*, int32_t)>(slot, &key, value))
                RaisePlayerPrefsException("Could not store preference value");
        }

        void PlayerPrefsSetFloat(managed::String* key, float value)
        {
            static managed::InternalCallSlot slot{"VeltoEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)"};
            if (!managed::CallInternal<bool(managed::String* const*, float)>(slot, &key, value))
                RaisePlayerPrefsException("Could not store preference value");
        }

        void PlayerPrefsSetString(managed::String* key, managed::String* value)
        {
            static managed::InternalCallSlot slot{"VeltoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)"};
            if (!managed::CallInternal<bool(managed::String* const*, managed::String* const*)>(slot, &key, &value))
                RaisePlayerPrefsException("Could not store preference value");
        }
    }
}

void DeclarePlayerPrefsClasses(managed::Image* image)
{
    using namespace managed;
    DeclareDerivedClass(image, "VeltoEngine", "PlayerPrefsException", GetCoreClass("System", "Exception"), kClassPublic | kClassSealed);
    auto prefs = DeclareDerivedClass(image, "VeltoEngine", "PlayerPrefs", GetCoreClass("System", "Object"), kClassPublic | kClassSealed);
    prefs.Method<&VeltoEngine::PlayerPrefsSetInt>("SetInt");
    prefs.Method<&VeltoEngine::PlayerPrefsSetFloat>("SetFloat");
    prefs.Method<&VeltoEngine::PlayerPrefsSetString>("SetString");
}
