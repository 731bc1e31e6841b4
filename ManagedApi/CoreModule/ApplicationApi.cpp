#include "ManagedApi/CoreModule/ApplicationApi.h"

#include <atomic>
#include <string>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/Events.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::Delegate;
    using managed::InternalCallSlot;

    namespace
    {
        managed::Class* g_LogCallbackClass = nullptr;
        managed::Class* g_LowMemoryCallbackClass = nullptr;
        managed::Class* g_WantsToQuitClass = nullptr;
        managed::Class* g_QuittingClass = nullptr;
        managed::Class* g_RequireComponentClass = nullptr;
        managed::Class* g_DisallowMultipleClass = nullptr;
        managed::Class* g_ExecuteInEditModeClass = nullptr;
        managed::Class* g_OrderBlockListClass = nullptr;

        // The static fields, in the class's order (static data is a root of the collector). Each
        // is replaced whole: a reader sees the old or the new delegate.
        Delegate* s_LowMemory = nullptr;
        Delegate* s_LogCallbackHandler = nullptr;
        Delegate* s_LogCallbackHandlerThreaded = nullptr;
        Delegate* s_WantsToQuit = nullptr;
        Delegate* s_Quitting = nullptr;
        Delegate* s_RegisterLogCallbackDeprecated = nullptr;

        managed::ListObject* s_OrderBlocks = nullptr;
        std::recursive_mutex g_OrderBlocksLock;

        Delegate* Read(Delegate* const& field) { return __atomic_load_n(&field, __ATOMIC_ACQUIRE); }
        void Write(Delegate*& field, Delegate* value) { __atomic_store_n(&field, value, __ATOMIC_RELEASE); }

        void SetLogCallbackDefined(bool defined)
        {
            static InternalCallSlot slot{"VeltoEngine.Application::SetLogCallbackDefined(System.Boolean)"};
            CallInternal<void(bool)>(slot, defined);
        }

        void InternalExternalCall(managed::String* script)
        {
            static InternalCallSlot slot{"VeltoEngine.Application::Internal_ExternalCall(System.String)"};
            CallInternal<void(managed::String* const*)>(slot, &script);
        }

        // Invokes each single delegate of a combination in order; a null delegate invokes nothing.
        // Exceptions pass on to the caller.
        void InvokeAll(Delegate* delegate, void** args)
        {
            if (delegate != nullptr)
                (void)managed::DelegateInvoke(delegate, args, nullptr);
        }

        std::string Utf8(managed::String* text)
        {
            if (text == nullptr)
                return {};
            char* utf8 = managed::StringToUtf8(text);
            std::string result(utf8);
            managed::FreeText(utf8);
            return result;
        }

        void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
        {
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        }

        // A string as browser-script source: escaped and quoted.
        std::string QuotedScriptText(std::string text)
        {
            ReplaceAll(text, "\\", "\\\\");
            ReplaceAll(text, "\"", "\\\"");
            ReplaceAll(text, "\n", "\\n");
            ReplaceAll(text, "\r", "\\r");
            ReplaceAll(text, std::string(1, '\0'), "");
            ReplaceAll(text, "\u2028", "");
            ReplaceAll(text, "\u2029", "");
            return "\"" + text + "\"";
        }

        constexpr const char* kScriptSeparator = ",";

        std::string ObjectToJSString(managed::Object* value)
        {
            if (value == nullptr)
                return "null";
            managed::Class* klass = managed::ObjectGetClass(value);
            auto is = [klass](const char* name) { return klass == managed::GetCoreClass("System", name); };
            if (is("String"))
                return QuotedScriptText(Utf8(static_cast<managed::String*>(value)));
            if (is("Int32") || is("Int64") || is("Int16") || is("Byte") || is("SByte") || is("Single") || is("Double"))
                return Utf8(managed::ObjectToString(value));
            if (is("Char"))
            {
                const char16_t character = *static_cast<char16_t*>(managed::ObjectUnbox(value));
                return character == u'"' ? "'\"'" : QuotedScriptText(Utf8(managed::ObjectToString(value)));
            }
            managed::Class* list = managed::GetCoreClass("System.Collections", "IList");
            if (list != nullptr && managed::ClassIsSubclassOf(klass, list))
            {
                managed::Method* count = managed::ClassGetMethodFromName(list, "get_Count", 0);
                managed::Method* item = managed::ClassGetMethodFromName(list, "get_Item", 1);
                managed::Object* countBox = managed::RuntimeInvoke(count, value, nullptr, nullptr);
                const int32_t n = countBox != nullptr ? *static_cast<int32_t*>(managed::ObjectUnbox(countBox)) : 0;
                std::string text = "[";
                for (int32_t i = 0; i < n; ++i)
                {
                    int32_t index = i;
                    void* args[] = {&index};
                    if (i > 0)
                        text += kScriptSeparator;
                    text += ObjectToJSString(managed::RuntimeInvoke(item, value, args, nullptr));
                }
                return text + "]";
            }
            return QuotedScriptText(Utf8(managed::ObjectToString(value)));
        }

        managed::String* BuildInvocationForArguments(managed::String* functionName, managed::Array* arguments)
        {
            if (arguments == nullptr)
                managed::RaiseNullReference("The argument array is null.");
            std::string text = Utf8(functionName) + "(";
            for (size_t i = 0; i < arguments->Length(); ++i)
            {
                if (i > 0)
                    text += kScriptSeparator;
                text += ObjectToJSString(arguments->Elements<managed::Object*>()[i]);
            }
            text += ");";
            return managed::StringNew(text.c_str());
        }

        void RegisterLogCallback(Delegate* handler, bool threaded)
        {
            std::atomic_thread_fence(std::memory_order_seq_cst);
            Delegate* previous = s_RegisterLogCallbackDeprecated;
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (previous != nullptr)
            {
                Application_remove_logMessageReceived(previous);
                Application_remove_logMessageReceivedThreaded(previous);
            }
            std::atomic_thread_fence(std::memory_order_seq_cst);
            s_RegisterLogCallbackDeprecated = handler;
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (handler == nullptr)
                return;
            if (threaded)
                Application_add_logMessageReceivedThreaded(handler);
            else
                Application_add_logMessageReceived(handler);
        }

        bool GetBoolCall(InternalCallSlot& slot) { return CallInternal<bool()>(slot); }
        bool ApplicationGetIsEditor()
        {
            static InternalCallSlot slot{"VeltoEngine.Application::get_isEditor()"};
            return GetBoolCall(slot);
        }
        void ApplicationSetRunInBackground(bool value)
        {
            static InternalCallSlot slot{"VeltoEngine.Application::set_runInBackground(System.Boolean)"};
            CallInternal<void(bool)>(slot, value);
        }
        managed::String* ApplicationGetDataPath()
        {
            static InternalCallSlot slot{"VeltoEngine.Application::get_dataPath()"};
            return CallInternal<managed::String*()>(slot);
        }
        managed::String* ApplicationGetStreamingAssetsPath()
        {
            static InternalCallSlot slot{"VeltoEngine.Application::get_streamingAssetsPath()"};
            return CallInternal<managed::String*()>(slot);
        }
        managed::String* ApplicationGetVeltoVersion()
        {
            static InternalCallSlot slot{"VeltoEngine.Application::get_veltoVersion()"};
            return CallInternal<managed::String*()>(slot);
        }
        managed::String* ApplicationGetCloudProjectId()
        {
            static InternalCallSlot slot{"VeltoEngine.Application::get_cloudProjectId()"};
            return CallInternal<managed::String*()>(slot);
        }
        void ApplicationOpenURL(managed::String* url)
        {
            static InternalCallSlot slot{"VeltoEngine.Application::OpenURL(System.String)"};
            CallInternal<void(managed::String* const*)>(slot, &url);
        }
        void ApplicationSetTargetFrameRate(int32_t rate)
        {
            static InternalCallSlot slot{"VeltoEngine.Application::set_targetFrameRate(System.Int32)"};
            CallInternal<void(int32_t)>(slot, rate);
        }
        void ApplicationLoadLevel(managed::String* name)
        {
            static managed::Method* loadScene = nullptr;
            if (loadScene == nullptr)
            {
                managed::Image* image = managed::ImageFromName("VeltoEngine.CoreModule.dll");
                managed::Class* manager = managed::ClassFromName(image, "VeltoEngine.SceneManagement", "SceneManager");
                loadScene = managed::ClassGetMethodFromName(manager, "LoadScene", 2);
            }
            int32_t single = 0;
            void* args[] = {name, &single};
            (void)managed::RuntimeInvoke(loadScene, nullptr, args, nullptr);
        }
        int32_t SystemInfoGetDeviceType()
        {
            static InternalCallSlot slot{"VeltoEngine.SystemInfo::GetDeviceType()"};
            return CallInternal<int32_t()>(slot);
        }
        void ApplicationRegisterLogCallback(Delegate* handler) { RegisterLogCallback(handler, false); }
        void ApplicationRegisterLogCallbackThreaded(Delegate* handler) { RegisterLogCallback(handler, true); }

        void OrderBlocksConstruct()
        {
            managed::Object* exception = nullptr;
            s_OrderBlocks = static_cast<managed::ListObject*>(managed::ObjectNewAndConstruct(g_OrderBlockListClass, &exception));
        }

        // The classes from the type up to, not including, MonoBehaviour.
        template <class Visit>
        void WalkScriptClasses(managed::Object* type, Visit&& visit)
        {
            managed::Class* stop = managed::ClassOf<MonoBehaviour>();
            for (managed::Class* current = managed::ClassFromSystemType(type); current != nullptr && current != stop;
                 current = managed::ClassGetParent(current))
            {
                if (!visit(current))
                    return;
            }
        }

        bool DeclaresAttribute(managed::Class* klass, managed::Class* attributeClass)
        {
            const int count = managed::ClassGetAttributeCount(klass);
            for (int i = 0; i < count; ++i)
            {
                if (managed::AttributeGetClass(managed::ClassGetAttribute(klass, i)) == attributeClass)
                    return true;
            }
            return false;
        }

        void RequireComponentConstruct1(RequireComponent* self, managed::Object* type) { self->m_Type0 = type; }
        void RequireComponentConstruct2(RequireComponent* self, managed::Object* type, managed::Object* type2)
        {
            self->m_Type0 = type;
            self->m_Type1 = type2;
        }
        void RequireComponentConstruct3(RequireComponent* self, managed::Object* type, managed::Object* type2, managed::Object* type3)
        {
            self->m_Type0 = type;
            self->m_Type1 = type2;
            self->m_Type2 = type3;
        }
        void AttributeConstruct(managed::Object*) {}
    }

    bool Application_get_isPlaying()
    {
        static InternalCallSlot slot{"VeltoEngine.Application::get_isPlaying()"};
        return CallInternal<bool()>(slot);
    }

    managed::Class* Application_LogCallbackClass() { return g_LogCallbackClass; }
    managed::Class* Application_LowMemoryCallbackClass() { return g_LowMemoryCallbackClass; }
    managed::Class* Application_WantsToQuitClass() { return g_WantsToQuitClass; }
    managed::Class* Application_QuittingClass() { return g_QuittingClass; }

    void Application_add_logMessageReceived(Delegate* handler)
    {
        Write(s_LogCallbackHandler, managed::DelegateCombine(Read(s_LogCallbackHandler), handler));
        SetLogCallbackDefined(true);
    }
    void Application_remove_logMessageReceived(Delegate* handler)
    {
        Write(s_LogCallbackHandler, managed::DelegateRemove(Read(s_LogCallbackHandler), handler));
    }
    void Application_add_logMessageReceivedThreaded(Delegate* handler)
    {
        Write(s_LogCallbackHandlerThreaded, managed::DelegateCombine(Read(s_LogCallbackHandlerThreaded), handler));
        SetLogCallbackDefined(true);
    }
    void Application_remove_logMessageReceivedThreaded(Delegate* handler)
    {
        Write(s_LogCallbackHandlerThreaded, managed::DelegateRemove(Read(s_LogCallbackHandlerThreaded), handler));
    }
    void Application_RegisterLogCallback(Delegate* handler) { RegisterLogCallback(handler, false); }

    void Application_CallLogCallback(managed::String* condition, managed::String* stackTrace, int32_t type, bool invokedOnMainThread)
    {
        void* args[] = {condition, stackTrace, &type};
        if (invokedOnMainThread)
            InvokeAll(Read(s_LogCallbackHandler), args);
        InvokeAll(Read(s_LogCallbackHandlerThreaded), args);
    }

    void Application_add_wantsToQuit(Delegate* handler) { Write(s_WantsToQuit, managed::DelegateCombine(Read(s_WantsToQuit), handler)); }
    void Application_remove_wantsToQuit(Delegate* handler) { Write(s_WantsToQuit, managed::DelegateRemove(Read(s_WantsToQuit), handler)); }
    void Application_add_quitting(Delegate* handler) { Write(s_Quitting, managed::DelegateCombine(Read(s_Quitting), handler)); }
    void Application_remove_quitting(Delegate* handler) { Write(s_Quitting, managed::DelegateRemove(Read(s_Quitting), handler)); }
    void Application_add_lowMemory(Delegate* handler) { Write(s_LowMemory, managed::DelegateCombine(Read(s_LowMemory), handler)); }
    void Application_remove_lowMemory(Delegate* handler) { Write(s_LowMemory, managed::DelegateRemove(Read(s_LowMemory), handler)); }

    bool Application_Internal_ApplicationWantsToQuit()
    {
        Delegate* handlers = Read(s_WantsToQuit);
        if (handlers == nullptr)
            return true;
        managed::Array* list = handlers->m_InvocationList;
        const size_t count = list != nullptr ? list->Length() : 1;
        managed::Class* exceptionClass = managed::GetCoreClass("System", "Exception");
        for (size_t i = 0; i < count; ++i)
        {
            Delegate* single = list != nullptr ? list->Elements<Delegate*>()[i] : handlers;
            managed::Object* exception = nullptr;
            managed::Object* answer = managed::DelegateInvoke(single, nullptr, &exception);
            if (exception != nullptr)
            {
                if (!managed::ObjectIsInstanceOf(exception, exceptionClass))
                    managed::RaiseException(exception);
                Debug_LogException(exception);
                continue;
            }
            if (answer != nullptr && !*static_cast<bool*>(managed::ObjectUnbox(answer)))
                return false;
        }
        return true;
    }

    void Application_Internal_ApplicationQuit() { InvokeAll(Read(s_Quitting), nullptr); }
    void Application_CallLowMemory() { InvokeAll(Read(s_LowMemory), nullptr); }
    void Application_InvokeOnBeforeRender() { BeforeRenderHelper_Invoke(); }

    void Application_Quit()
    {
        static InternalCallSlot slot{"VeltoEngine.Application::Quit()"};
        CallInternal<void()>(slot);
    }

    int32_t Application_get_platform()
    {
        static InternalCallSlot slot{"VeltoEngine.Application::get_platform()"};
        return CallInternal<int32_t()>(slot);
    }

    bool Application_get_isMobilePlatform()
    {
        switch (Application_get_platform())
        {
            case 8:
            case 11:
            case 23:
                return true;
            case 18:
            case 19:
            case 20:
                return SystemInfoGetDeviceType() == 1;
            default:
                return false;
        }
    }

    managed::String* Application_get_persistentDataPath()
    {
        static InternalCallSlot slot{"VeltoEngine.Application::get_persistentDataPath()"};
        return CallInternal<managed::String*()>(slot);
    }

    managed::String* Application_get_streamingAssetsPath() { return ApplicationGetStreamingAssetsPath(); }
    void Application_set_targetFrameRate(int32_t rate) { ApplicationSetTargetFrameRate(rate); }

    void Application_ExternalEval(managed::String* script)
    {
        if (script != nullptr && script->Length() > 0 && script->Chars()[script->Length() - 1] != u';')
            script = managed::StringConcat(script, managed::StringNew(";"));
        InternalExternalCall(script);
    }

    void Application_ExternalCall(managed::String* functionName, managed::Array* arguments)
    {
        InternalExternalCall(BuildInvocationForArguments(functionName, arguments));
    }

    managed::ListObject* BeforeRenderHelper_OrderBlocks() { return s_OrderBlocks; }
    std::recursive_mutex& BeforeRenderHelper_Lock() { return g_OrderBlocksLock; }

    void BeforeRenderHelper_Invoke()
    {
        std::lock_guard<std::recursive_mutex> lock(g_OrderBlocksLock);
        managed::ListOf<OrderBlock> blocks(s_OrderBlocks);
        for (int32_t i = 0; i < blocks.Count(); ++i)
        {
            Delegate* callback = blocks[i].callback;
            if (callback != nullptr)
                (void)managed::DelegateInvoke(callback, nullptr, nullptr);
        }
    }

    managed::Class* RequireComponentClass() { return g_RequireComponentClass; }
    managed::Class* DisallowMultipleComponentClass() { return g_DisallowMultipleClass; }
    managed::Class* ExecuteInEditModeClass() { return g_ExecuteInEditModeClass; }

    managed::Object* AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion(managed::Object* type)
    {
        managed::Class* found = nullptr;
        // The most basic marked class: the last one met walking up.
        WalkScriptClasses(type, [&](managed::Class* klass) {
            if (DeclaresAttribute(klass, g_DisallowMultipleClass))
                found = klass;
            return true;
        });
        return found != nullptr ? managed::ClassGetSystemType(found) : nullptr;
    }

    managed::Array* AttributeHelperEngine_GetRequiredComponents(managed::Object* type)
    {
        managed::Class* typeClass = managed::GetCoreClass("System", "Type");
        managed::Class* monoBehaviour = managed::ClassOf<MonoBehaviour>();
        managed::ListObject* list = nullptr;
        managed::Array* direct = nullptr;
        managed::Object* failure = nullptr;
        WalkScriptClasses(type, [&](managed::Class* klass) {
            const int count = managed::ClassGetAttributeCount(klass);
            int required = 0;
            for (int i = 0; i < count; ++i)
                required += managed::AttributeGetClass(managed::ClassGetAttribute(klass, i)) == g_RequireComponentClass ? 1 : 0;
            for (int i = 0; i < count; ++i)
            {
                managed::Attribute* attribute = managed::ClassGetAttribute(klass, i);
                if (managed::AttributeGetClass(attribute) != g_RequireComponentClass)
                    continue;
                auto* built = static_cast<RequireComponent*>(managed::AttributeCreateObject(attribute, &failure));
                if (failure != nullptr)
                    return false;
                managed::Object* const types[] = {built->m_Type0, built->m_Type1, built->m_Type2};
                if (list == nullptr && required == 1 && managed::ClassGetParent(klass) == monoBehaviour)
                {
                    direct = managed::ArrayNew(typeClass, 3);
                    for (size_t t = 0; t < 3; ++t)
                        managed::ArraySetRef(direct, t, types[t]);
                    return false;
                }
                if (list == nullptr)
                {
                    managed::Class* element = typeClass;
                    list = static_cast<managed::ListObject*>(
                        managed::ObjectNewAndConstruct(managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1),
                                                       &failure));
                    if (failure != nullptr)
                        return false;
                }
                for (managed::Object* required : types)
                {
                    if (required != nullptr)
                        managed::ListAddRaw(list, &required);
                }
            }
            return true;
        });
        if (failure != nullptr)
            managed::RaiseException(failure);
        if (direct != nullptr)
            return direct;
        if (list == nullptr)
            return nullptr;
        managed::Array* result = managed::ArrayNew(typeClass, size_t(list->m_Size));
        for (int32_t i = 0; i < list->m_Size; ++i)
            managed::ArraySetRef(result, size_t(i), list->m_Items->Elements<managed::Object*>()[i]);
        return result;
    }

    bool AttributeHelperEngine_CheckIsEditorScript(managed::Object* type)
    {
        bool found = false;
        WalkScriptClasses(type, [&](managed::Class* klass) {
            found = DeclaresAttribute(klass, g_ExecuteInEditModeClass);
            return !found;
        });
        return found;
    }
}

void DeclareApplicationClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* systemObject = GetCoreClass("System", "Object");
    Class* string = GetCoreClass("System", "String");
    Class* type = GetCoreClass("System", "Type");
    Class* attribute = GetCoreClass("System", "Attribute");
    Class* boolean = GetCoreClass("System", "Boolean");
    Class* logType = ClassFromName(image, "VeltoEngine", "LogType");

    // A runtime started again starts without handlers.
    s_LowMemory = s_LogCallbackHandler = s_LogCallbackHandlerThreaded = s_WantsToQuit = s_Quitting = s_RegisterLogCallbackDeprecated = nullptr;
    auto application = DeclareDerivedClass(image, "VeltoEngine", "Application", systemObject, kClassPublic | kClassSealed);
    g_LogCallbackClass = DeclareDelegateClass(image, "VeltoEngine", "LogCallback", 0, {TypeRef{string}, TypeRef{string}, TypeRef{logType}}, TypeRef{GetCoreClass("System", "Void")},
                                              application.Get());
    g_LowMemoryCallbackClass = DeclareDelegateClass(image, "VeltoEngine", "LowMemoryCallback", 0, {}, TypeRef{GetCoreClass("System", "Void")}, application.Get());
    g_WantsToQuitClass = ClassInflate(GetCoreClass("System", "Func`1"), &boolean, 1);
    g_QuittingClass = GetCoreClass("System", "Action");

    application.StaticFieldOf("lowMemory", &s_LowMemory, TypeRef{g_LowMemoryCallbackClass}, kFieldPrivate);
    application.StaticFieldOf("s_LogCallbackHandler", &s_LogCallbackHandler, TypeRef{g_LogCallbackClass}, kFieldPrivate);
    application.StaticFieldOf("s_LogCallbackHandlerThreaded", &s_LogCallbackHandlerThreaded, TypeRef{g_LogCallbackClass}, kFieldPrivate);
    application.StaticFieldOf("wantsToQuit", &s_WantsToQuit, TypeRef{g_WantsToQuitClass}, kFieldPrivate);
    application.StaticFieldOf("quitting", &s_Quitting, TypeRef{g_QuittingClass}, kFieldPrivate);
    application.StaticFieldOf("s_RegisterLogCallbackDeprecated", &s_RegisterLogCallbackDeprecated, TypeRef{g_LogCallbackClass}, kFieldPrivate);

    application.Method<&Application_CallLogCallback>("CallLogCallback", kMethodPrivate).Param(2, logType);
    application.Method<&Application_Internal_ApplicationWantsToQuit>("Internal_ApplicationWantsToQuit", kMethodPrivate);
    application.Method<&Application_Internal_ApplicationQuit>("Internal_ApplicationQuit", kMethodPrivate);
    application.Method<&Application_CallLowMemory>("CallLowMemory", kMethodPrivate);
    application.Method<&Application_InvokeOnBeforeRender>("InvokeOnBeforeRender", kMethodPrivate);
    application.Method<&Application_Quit>("Quit");
    application.Method<&Application_get_isPlaying>("get_isPlaying");
    application.Method<&ApplicationGetIsEditor>("get_isEditor");
    application.Method<&Application_get_platform>("get_platform");
    application.Method<&Application_get_isMobilePlatform>("get_isMobilePlatform");
    application.Method<&ApplicationSetRunInBackground>("set_runInBackground");
    application.Method<&ApplicationGetDataPath>("get_dataPath");
    application.Method<&ApplicationGetStreamingAssetsPath>("get_streamingAssetsPath");
    application.Method<&Application_get_persistentDataPath>("get_persistentDataPath");
    application.Method<&ApplicationGetVeltoVersion>("get_veltoVersion");
    application.Method<&ApplicationGetCloudProjectId>("get_cloudProjectId");
    application.Method<&ApplicationOpenURL>("OpenURL");
    application.Method<&ApplicationSetTargetFrameRate>("set_targetFrameRate");
    application.Method<&ApplicationLoadLevel>("LoadLevel");
    application.Method<&Application_add_logMessageReceived>("add_logMessageReceived").Param(0, g_LogCallbackClass);
    application.Method<&Application_remove_logMessageReceived>("remove_logMessageReceived").Param(0, g_LogCallbackClass);
    application.Method<&Application_add_logMessageReceivedThreaded>("add_logMessageReceivedThreaded").Param(0, g_LogCallbackClass);
    application.Method<&Application_remove_logMessageReceivedThreaded>("remove_logMessageReceivedThreaded").Param(0, g_LogCallbackClass);
    application.Method<&ApplicationRegisterLogCallback>("RegisterLogCallback").Param(0, g_LogCallbackClass);
    application.Method<&ApplicationRegisterLogCallbackThreaded>("RegisterLogCallbackThreaded").Param(0, g_LogCallbackClass);
    application.Method<&Application_add_wantsToQuit>("add_wantsToQuit").Param(0, g_WantsToQuitClass);
    application.Method<&Application_remove_wantsToQuit>("remove_wantsToQuit").Param(0, g_WantsToQuitClass);
    application.Method<&Application_add_quitting>("add_quitting").Param(0, g_QuittingClass);
    application.Method<&Application_remove_quitting>("remove_quitting").Param(0, g_QuittingClass);
    application.Method<&Application_add_lowMemory>("add_lowMemory").Param(0, g_LowMemoryCallbackClass);
    application.Method<&Application_remove_lowMemory>("remove_lowMemory").Param(0, g_LowMemoryCallbackClass);
    application.Method<&Application_ExternalEval>("ExternalEval");
    application.Method<&Application_ExternalCall>("ExternalCall").Param(1, ArrayOf(systemObject));
    application.Method<&SetLogCallbackDefined>("SetLogCallbackDefined", kMethodPrivate);

    // BeforeRenderHelper: the order blocks, a List of records (order, callback).
    auto helper = DeclareDerivedClass(image, "VeltoEngine", "BeforeRenderHelper", systemObject, kClassPublic | kClassSealed);
    auto block = DeclareValueType<OrderBlock>(image, "VeltoEngine", "OrderBlock", kClassPublic | kClassSealed, helper.Get());
    block.Field("order", &OrderBlock::order, kFieldPublic);
    block.FieldOf("callback", &OrderBlock::callback, TypeRef{Events::VeltoActionClass()}, kFieldPublic);
    Class* blockClass = block.Get();
    g_OrderBlockListClass = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &blockClass, 1);
    helper.StaticFieldOf("s_OrderBlocks", &s_OrderBlocks, TypeRef{g_OrderBlockListClass}, kFieldPrivate);
    helper.Method<&BeforeRenderHelper_Invoke>("Invoke");
    OrderBlocksConstruct();

    // The attribute classes and the helper's queries.
    auto disallow = DeclareDerivedClass(image, "VeltoEngine", "DisallowMultipleComponent", attribute, kClassPublic | kClassSealed);
    disallow.InstanceMethod<&AttributeConstruct>(".ctor");
    g_DisallowMultipleClass = disallow.Get();
    auto editMode = DeclareDerivedClass(image, "VeltoEngine", "ExecuteInEditMode", attribute, kClassPublic | kClassSealed);
    editMode.InstanceMethod<&AttributeConstruct>(".ctor");
    g_ExecuteInEditModeClass = editMode.Get();
    auto require = DeclareClass<RequireComponent>(image, "VeltoEngine", "RequireComponent", attribute, kClassPublic | kClassSealed);
    require.FieldOf("m_Type0", &RequireComponent::m_Type0, TypeRef{type});
    require.FieldOf("m_Type1", &RequireComponent::m_Type1, TypeRef{type});
    require.FieldOf("m_Type2", &RequireComponent::m_Type2, TypeRef{type});
    require.InstanceMethod<&RequireComponentConstruct1>(".ctor").Param(0, type);
    require.InstanceMethod<&RequireComponentConstruct2>(".ctor").Param(0, type).Param(1, type);
    require.InstanceMethod<&RequireComponentConstruct3>(".ctor").Param(0, type).Param(1, type).Param(2, type);
    g_RequireComponentClass = require.Get();

    ClassBuilder<void> attributes(ClassFromName(image, "VeltoEngine", "AttributeHelperEngine"));
    attributes.Method<&AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion>("GetParentTypeDisallowingMultipleInclusion")
        .Param(0, type)
        .Returns(type);
    attributes.Method<&AttributeHelperEngine_GetRequiredComponents>("GetRequiredComponents").Param(0, type).Returns(ArrayOf(type));
    attributes.Method<&AttributeHelperEngine_CheckIsEditorScript>("CheckIsEditorScript").Param(0, type);
}
