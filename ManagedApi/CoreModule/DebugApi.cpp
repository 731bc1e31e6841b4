#include "ManagedApi/CoreModule/DebugApi.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        constexpr int32_t kLogTypeWarning = 2;
        constexpr int32_t kLogTypeLog = 3;

        void InternalLog(int32_t type, managed::String* text, managed::Object* context)
        {
            static managed::InternalCallSlot slot{"VeltoEngine.DebugLogHandler::Internal_Log(VeltoEngine.LogType,System.String,VeltoEngine.Object)"};
            managed::CallInternal<void(int32_t, managed::String* const*, managed::Object*)>(slot, type, &text, context);
        }

        managed::String* MessageText(managed::Object* message)
        {
            if (message == nullptr)
                return managed::StringNew("Null");
            managed::Class* stringClass = managed::GetCoreClass("System", "String");
            if (managed::ObjectGetClass(message) == stringClass)
                return static_cast<managed::String*>(message);
            managed::Class* klass = managed::ObjectGetClass(message);
            managed::Method* toString = managed::ClassGetMethodFromName(klass, "ToString", 0);
            // A value type's methods take the unboxed value as their receiver.
            void* receiver = managed::ClassIsValueType(klass) ? managed::ObjectUnbox(message) : message;
            managed::Object* text = toString != nullptr ? managed::RuntimeInvoke(toString, receiver, nullptr, nullptr) : nullptr;
            return text != nullptr ? static_cast<managed::String*>(text) : managed::StringNew(managed::ClassGetName(managed::ObjectGetClass(message)));
        }
    }

    void Debug_Log(managed::Object* message) { InternalLog(kLogTypeLog, MessageText(message), nullptr); }
    void Debug_LogWarning(managed::Object* message, managed::Object* context) { InternalLog(kLogTypeWarning, MessageText(message), context); }
}

void DeclareDebugClass(managed::Image* image)
{
    using namespace managed;
    auto debug = DeclareDerivedClass(image, "VeltoEngine", "Debug", GetCoreClass("System", "Object"), kClassPublic | kClassSealed);
    debug.Method<&VeltoEngine::Debug_Log>("Log");
    debug.Method<&VeltoEngine::Debug_LogWarning>("LogWarning").Param(1, ClassFromName(image, "VeltoEngine", "Object"));
}
