#include "ManagedApi/CoreModule/AndroidJavaApi.h"

#include <algorithm>
#include <string>
#include <utility>
#include <type_traits>
#include <vector>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
#define JNI "VeltoEngine.AndroidJNI::"
#define CALL_ARGS "(System.IntPtr,System.IntPtr,VeltoEngine.jvalue[])"
        // The per-kind internal calls, in JavaKind order (the Object kind's take an out parameter).
        InternalCallSlot g_CallMethod[kJavaKindCount] = {
            {JNI "CallIntMethod" CALL_ARGS},    {JNI "CallBooleanMethod" CALL_ARGS}, {JNI "CallByteMethod" CALL_ARGS},
            {JNI "CallShortMethod" CALL_ARGS},  {JNI "CallLongMethod" CALL_ARGS},    {JNI "CallFloatMethod" CALL_ARGS},
            {JNI "CallDoubleMethod" CALL_ARGS}, {JNI "CallCharMethod" CALL_ARGS},    {JNI "CallStringMethod" CALL_ARGS},
            {JNI "INTERNAL_CALL_CallObjectMethod(System.IntPtr,System.IntPtr,VeltoEngine.jvalue[],System.IntPtr&)"}};
        InternalCallSlot g_CallStaticMethod[kJavaKindCount] = {
            {JNI "CallStaticIntMethod" CALL_ARGS},    {JNI "CallStaticBooleanMethod" CALL_ARGS}, {JNI "CallStaticByteMethod" CALL_ARGS},
            {JNI "CallStaticShortMethod" CALL_ARGS},  {JNI "CallStaticLongMethod" CALL_ARGS},    {JNI "CallStaticFloatMethod" CALL_ARGS},
            {JNI "CallStaticDoubleMethod" CALL_ARGS}, {JNI "CallStaticCharMethod" CALL_ARGS},    {JNI "CallStaticStringMethod" CALL_ARGS},
            {JNI "INTERNAL_CALL_CallStaticObjectMethod(System.IntPtr,System.IntPtr,VeltoEngine.jvalue[],System.IntPtr&)"}};
        InternalCallSlot g_GetStaticField[kJavaKindCount] = {
            {JNI "GetStaticIntField(System.IntPtr,System.IntPtr)"},    {JNI "GetStaticBooleanField(System.IntPtr,System.IntPtr)"},
            {JNI "GetStaticByteField(System.IntPtr,System.IntPtr)"},   {JNI "GetStaticShortField(System.IntPtr,System.IntPtr)"},
            {JNI "GetStaticLongField(System.IntPtr,System.IntPtr)"},   {JNI "GetStaticFloatField(System.IntPtr,System.IntPtr)"},
            {JNI "GetStaticDoubleField(System.IntPtr,System.IntPtr)"}, {JNI "GetStaticCharField(System.IntPtr,System.IntPtr)"},
            {JNI "GetStaticStringField(System.IntPtr,System.IntPtr)"}, {JNI "INTERNAL_CALL_GetStaticObjectField(System.IntPtr,System.IntPtr,System.IntPtr&)"}};
        InternalCallSlot g_SetField[kJavaKindCount] = {
            {JNI "SetIntField(System.IntPtr,System.IntPtr,System.Int32)"},    {JNI "SetBooleanField(System.IntPtr,System.IntPtr,System.Boolean)"},
            {JNI "SetByteField(System.IntPtr,System.IntPtr,System.Byte)"},    {JNI "SetShortField(System.IntPtr,System.IntPtr,System.Int16)"},
            {JNI "SetLongField(System.IntPtr,System.IntPtr,System.Int64)"},   {JNI "SetFloatField(System.IntPtr,System.IntPtr,System.Single)"},
            {JNI "SetDoubleField(System.IntPtr,System.IntPtr,System.Double)"}, {JNI "SetCharField(System.IntPtr,System.IntPtr,System.Char)"},
            {JNI "SetStringField(System.IntPtr,System.IntPtr,System.String)"}, {JNI "SetObjectField(System.IntPtr,System.IntPtr,System.IntPtr)"}};
        InternalCallSlot g_FromArray[8] = {
            {JNI "FromIntArray(System.IntPtr)"},   {JNI "FromBooleanArray(System.IntPtr)"}, {JNI "FromByteArray(System.IntPtr)"},
            {JNI "FromShortArray(System.IntPtr)"}, {JNI "FromLongArray(System.IntPtr)"},    {JNI "FromFloatArray(System.IntPtr)"},
            {JNI "FromDoubleArray(System.IntPtr)"}, {JNI "FromCharArray(System.IntPtr)"}};
        InternalCallSlot g_ToArray[8] = {
            {JNI "INTERNAL_CALL_ToIntArray(System.Int32[],System.IntPtr&)"},     {JNI "INTERNAL_CALL_ToBooleanArray(System.Boolean[],System.IntPtr&)"},
            {JNI "INTERNAL_CALL_ToByteArray(System.Byte[],System.IntPtr&)"},     {JNI "INTERNAL_CALL_ToShortArray(System.Int16[],System.IntPtr&)"},
            {JNI "INTERNAL_CALL_ToLongArray(System.Int64[],System.IntPtr&)"},    {JNI "INTERNAL_CALL_ToFloatArray(System.Single[],System.IntPtr&)"},
            {JNI "INTERNAL_CALL_ToDoubleArray(System.Double[],System.IntPtr&)"}, {JNI "INTERNAL_CALL_ToCharArray(System.Char[],System.IntPtr&)"}};
#undef CALL_ARGS

        // The managed class of each kind's value (the Object kind's handle is an IntPtr).
        managed::Class* KindClass(JavaKind kind)
        {
            static const char* const names[kJavaKindCount] = {"Int32", "Boolean", "Byte", "Int16", "Int64", "Single", "Double", "Char", "String", "IntPtr"};
            return managed::GetCoreClass("System", names[int(kind)]);
        }
        // The primitive kind of a managed type, or -1 (rows 1 to 8 of the dispatch).
        int PrimitiveKindOf(managed::Class* type)
        {
            if (type == nullptr || !AndroidJavaMemberLookup_IsPrimitive(type))
                return -1;
            for (int kind = 0; kind < 8; ++kind)
                if (type == KindClass(JavaKind(kind)))
                    return kind;
            return -1;
        }
        const char* const kDescriptors[8] = {"I", "Z", "B", "S", "J", "F", "D", "C"};
        constexpr const char* kStringDescriptor = "Ljava/lang/String;";
        constexpr const char* kClassDescriptor = "Ljava/lang/Class;";
        constexpr const char* kObjectDescriptor = "Ljava/lang/Object;";

        template <class T>
        managed::Object* Box(JavaKind kind, T value)
        {
            return managed::ValueBox(KindClass(kind), &value);
        }
        template <class T>
        T Unbox(managed::Object* boxed)
        {
            return boxed != nullptr ? *static_cast<const T*>(managed::ObjectUnbox(boxed)) : T{};
        }

        // Runs the call, then the pending-exception check whether the call returned or raised.
        template <class Call>
        auto Checked(Call&& call) -> decltype(call())
        {
            try
            {
                if constexpr (std::is_void_v<decltype(call())>)
                {
                    call();
                    AndroidJNIChecked_RaisePendingJavaException();
                }
                else
                {
                    auto result = call();
                    AndroidJNIChecked_RaisePendingJavaException();
                    return result;
                }
            }
            catch (const managed::Raised&)
            {
                AndroidJNIChecked_RaisePendingJavaException();  // a Java exception replaces the first one
                throw;
            }
        }

        std::string Utf8(managed::String* text)
        {
            char* utf8 = managed::StringToUtf8(text);
            std::string result(utf8);
            managed::FreeText(utf8);
            return result;
        }
        std::string TypeName(managed::Class* type)
        {
            char* name = managed::ClassGetFullName(type);
            std::string result(name);
            managed::FreeText(name);
            return result;
        }
        [[noreturn]] void RaiseUnknownType(const char* role, managed::Class* type)
        {
            const std::string message = std::string("JNI: Unknown ") + role + " type '" + (type != nullptr ? TypeName(type) : "null") + "'";
            managed::RaiseException(managed::ExceptionNew(managed::GetCoreClass("System", "Exception"), message.c_str()));
        }

        managed::Class* SystemArray() { return managed::GetCoreClass("System", "Array"); }
        bool IsArrayType(managed::Class* type) { return type != nullptr && AndroidJavaMemberLookup_IsAssignableFrom(SystemArray(), type); }

        // Unchecked calls the check itself uses.
        intptr_t ExceptionOccurred()
        {
            static InternalCallSlot slot{JNI "INTERNAL_CALL_ExceptionOccurred(System.IntPtr&)"};
            intptr_t result = 0;
            CallInternal<void(intptr_t*)>(slot, &result);
            return result;
        }
        void ExceptionClear()
        {
            static InternalCallSlot slot{JNI "ExceptionClear()"};
            CallInternal<void()>(slot);
        }
        intptr_t FindClass(managed::String* name)
        {
            static InternalCallSlot slot{JNI "INTERNAL_CALL_FindClass(System.String,System.IntPtr&)"};
            intptr_t result = 0;
            CallInternal<void(managed::String*, intptr_t*)>(slot, name, &result);
            return result;
        }
        intptr_t GetMemberID(InternalCallSlot& slot, intptr_t klass, managed::String* name, managed::String* signature)
        {
            intptr_t result = 0;
            CallInternal<void(intptr_t, managed::String*, managed::String*, intptr_t*)>(slot, klass, name, signature, &result);
            return result;
        }
        InternalCallSlot g_GetMethodID{JNI "INTERNAL_CALL_GetMethodID(System.IntPtr,System.String,System.String,System.IntPtr&)"};
        InternalCallSlot g_GetStaticMethodID{JNI "INTERNAL_CALL_GetStaticMethodID(System.IntPtr,System.String,System.String,System.IntPtr&)"};
        InternalCallSlot g_GetFieldID{JNI "INTERNAL_CALL_GetFieldID(System.IntPtr,System.String,System.String,System.IntPtr&)"};
        InternalCallSlot g_GetStaticFieldID{JNI "INTERNAL_CALL_GetStaticFieldID(System.IntPtr,System.String,System.String,System.IntPtr&)"};
        void DeleteLocalRef(intptr_t reference)
        {
            static InternalCallSlot slot{JNI "DeleteLocalRef(System.IntPtr)"};
            CallInternal<void(intptr_t)>(slot, reference);
        }
        intptr_t NewGlobalRef(intptr_t reference)
        {
            static InternalCallSlot slot{JNI "INTERNAL_CALL_NewGlobalRef(System.IntPtr,System.IntPtr&)"};
            intptr_t result = 0;
            CallInternal<void(intptr_t, intptr_t*)>(slot, reference, &result);
            return result;
        }
        managed::Object* CallMethodUnchecked(JavaKind kind, bool isStatic, intptr_t target, intptr_t methodID, managed::Array* args)
        {
            InternalCallSlot& slot = isStatic ? g_CallStaticMethod[int(kind)] : g_CallMethod[int(kind)];
            using Args = managed::Array*;
            switch (kind)
            {
                case JavaKind::Int: return Box(kind, CallInternal<int32_t(intptr_t, intptr_t, Args)>(slot, target, methodID, args));
                case JavaKind::Boolean: return Box(kind, CallInternal<bool(intptr_t, intptr_t, Args)>(slot, target, methodID, args));
                case JavaKind::Byte: return Box(kind, CallInternal<uint8_t(intptr_t, intptr_t, Args)>(slot, target, methodID, args));
                case JavaKind::Short: return Box(kind, CallInternal<int16_t(intptr_t, intptr_t, Args)>(slot, target, methodID, args));
                case JavaKind::Long: return Box(kind, CallInternal<int64_t(intptr_t, intptr_t, Args)>(slot, target, methodID, args));
                case JavaKind::Float: return Box(kind, CallInternal<float(intptr_t, intptr_t, Args)>(slot, target, methodID, args));
                case JavaKind::Double: return Box(kind, CallInternal<double(intptr_t, intptr_t, Args)>(slot, target, methodID, args));
                case JavaKind::Char: return Box(kind, CallInternal<char16_t(intptr_t, intptr_t, Args)>(slot, target, methodID, args));
                case JavaKind::String: return CallInternal<managed::String*(intptr_t, intptr_t, Args)>(slot, target, methodID, args);
                case JavaKind::Object:
                {
                    intptr_t result = 0;
                    CallInternal<void(intptr_t, intptr_t, Args, intptr_t*)>(slot, target, methodID, args, &result);
                    return Box(kind, result);
                }
            }
            return nullptr;
        }
        managed::Object* GetStaticFieldUnchecked(JavaKind kind, intptr_t klass, intptr_t fieldID)
        {
            InternalCallSlot& slot = g_GetStaticField[int(kind)];
            switch (kind)
            {
                case JavaKind::Int: return Box(kind, CallInternal<int32_t(intptr_t, intptr_t)>(slot, klass, fieldID));
                case JavaKind::Boolean: return Box(kind, CallInternal<bool(intptr_t, intptr_t)>(slot, klass, fieldID));
                case JavaKind::Byte: return Box(kind, CallInternal<uint8_t(intptr_t, intptr_t)>(slot, klass, fieldID));
                case JavaKind::Short: return Box(kind, CallInternal<int16_t(intptr_t, intptr_t)>(slot, klass, fieldID));
                case JavaKind::Long: return Box(kind, CallInternal<int64_t(intptr_t, intptr_t)>(slot, klass, fieldID));
                case JavaKind::Float: return Box(kind, CallInternal<float(intptr_t, intptr_t)>(slot, klass, fieldID));
                case JavaKind::Double: return Box(kind, CallInternal<double(intptr_t, intptr_t)>(slot, klass, fieldID));
                case JavaKind::Char: return Box(kind, CallInternal<char16_t(intptr_t, intptr_t)>(slot, klass, fieldID));
                case JavaKind::String: return CallInternal<managed::String*(intptr_t, intptr_t)>(slot, klass, fieldID);
                case JavaKind::Object:
                {
                    intptr_t result = 0;
                    CallInternal<void(intptr_t, intptr_t, intptr_t*)>(slot, klass, fieldID, &result);
                    return Box(kind, result);
                }
            }
            return nullptr;
        }
        template <class T>
        void SetFieldAs(InternalCallSlot& slot, intptr_t object, intptr_t fieldID, managed::Object* value)
        {
            CallInternal<void(intptr_t, intptr_t, T)>(slot, object, fieldID, Unbox<T>(value));
        }
        void SetFieldUnchecked(JavaKind kind, intptr_t object, intptr_t fieldID, managed::Object* value)
        {
            InternalCallSlot& slot = g_SetField[int(kind)];
            switch (kind)
            {
                case JavaKind::Int: SetFieldAs<int32_t>(slot, object, fieldID, value); return;
                case JavaKind::Boolean: SetFieldAs<bool>(slot, object, fieldID, value); return;
                case JavaKind::Byte: SetFieldAs<uint8_t>(slot, object, fieldID, value); return;
                case JavaKind::Short: SetFieldAs<int16_t>(slot, object, fieldID, value); return;
                case JavaKind::Long: SetFieldAs<int64_t>(slot, object, fieldID, value); return;
                case JavaKind::Float: SetFieldAs<float>(slot, object, fieldID, value); return;
                case JavaKind::Double: SetFieldAs<double>(slot, object, fieldID, value); return;
                case JavaKind::Char: SetFieldAs<char16_t>(slot, object, fieldID, value); return;
                case JavaKind::String:
                    CallInternal<void(intptr_t, intptr_t, managed::String*)>(slot, object, fieldID, static_cast<managed::String*>(value));
                    return;
                case JavaKind::Object: SetFieldAs<intptr_t>(slot, object, fieldID, value); return;
            }
        }
    }

    // ---- AndroidJNIChecked ----
    void AndroidJNIChecked_RaisePendingJavaException()
    {
        const intptr_t throwable = ExceptionOccurred();
        if (throwable == 0)
            return;
        ExceptionClear();
        intptr_t throwableClass = 0;
        intptr_t logClass = 0;
        std::string message;
        std::string trace;
        try
        {
            throwableClass = FindClass(managed::StringNew("java/lang/Throwable"));
            logClass = FindClass(managed::StringNew("android/util/Log"));
            const intptr_t textID = GetMemberID(g_GetMethodID, throwableClass, managed::StringNew("toString"), managed::StringNew("()Ljava/lang/String;"));
            const intptr_t traceID = GetMemberID(g_GetStaticMethodID, logClass, managed::StringNew("getStackTraceString"),
                                                 managed::StringNew("(Ljava/lang/Throwable;)Ljava/lang/String;"));
            message = Utf8(static_cast<managed::String*>(CallMethodUnchecked(JavaKind::String, false, throwable, textID, managed::ArrayNew(managed::ClassOf<jvalue>(), 0))));
            managed::Array* args = managed::ArrayNew(managed::ClassOf<jvalue>(), 1);
            static_cast<jvalue*>(managed::ArrayElementAddress(args, sizeof(jvalue), 0))->l = throwable;
            trace = Utf8(static_cast<managed::String*>(CallMethodUnchecked(JavaKind::String, true, logClass, traceID, args)));
        }
        catch (...)
        {
            AndroidJNIChecked_DeleteLocalRef(throwable);
            AndroidJNIChecked_DeleteLocalRef(throwableClass);
            AndroidJNIChecked_DeleteLocalRef(logClass);
            throw;
        }
        AndroidJNIChecked_DeleteLocalRef(throwable);
        AndroidJNIChecked_DeleteLocalRef(throwableClass);
        AndroidJNIChecked_DeleteLocalRef(logClass);
        // The Java stack trace leads the text until the exception class of its own exists.
        const std::string text = trace.empty() ? message : message + "\n" + trace;
        managed::RaiseException(managed::ExceptionNewByName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "AndroidJavaCallException", text.c_str()));
    }

    intptr_t AndroidJNIChecked_FindClass(managed::String* name)
    {
        return Checked([&] { return FindClass(name); });
    }
    intptr_t AndroidJNIChecked_GetObjectClass(intptr_t object)
    {
        static InternalCallSlot slot{JNI "INTERNAL_CALL_GetObjectClass(System.IntPtr,System.IntPtr&)"};
        return Checked([&] {
            intptr_t result = 0;
            CallInternal<void(intptr_t, intptr_t*)>(slot, object, &result);
            return result;
        });
    }
    intptr_t AndroidJNIChecked_GetMethodID(intptr_t klass, managed::String* name, managed::String* signature, bool isStatic)
    {
        return Checked([&] { return GetMemberID(isStatic ? g_GetStaticMethodID : g_GetMethodID, klass, name, signature); });
    }
    intptr_t AndroidJNIChecked_GetFieldID(intptr_t klass, managed::String* name, managed::String* signature, bool isStatic)
    {
        return Checked([&] { return GetMemberID(isStatic ? g_GetStaticFieldID : g_GetFieldID, klass, name, signature); });
    }
    intptr_t AndroidJNIChecked_NewStringUTF(managed::String* text)
    {
        static InternalCallSlot slot{JNI "INTERNAL_CALL_NewStringUTF(System.String,System.IntPtr&)"};
        return Checked([&] {
            intptr_t result = 0;
            CallInternal<void(managed::String*, intptr_t*)>(slot, text, &result);
            return result;
        });
    }
    managed::String* AndroidJNIChecked_GetStringUTFChars(intptr_t string)
    {
        static InternalCallSlot slot{JNI "GetStringUTFChars(System.IntPtr)"};
        return Checked([&] { return CallInternal<managed::String*(intptr_t)>(slot, string); });
    }
    int32_t AndroidJNIChecked_GetArrayLength(intptr_t array)
    {
        static InternalCallSlot slot{JNI "GetArrayLength(System.IntPtr)"};
        return Checked([&] { return CallInternal<int32_t(intptr_t)>(slot, array); });
    }
    intptr_t AndroidJNIChecked_GetObjectArrayElement(intptr_t array, int32_t index)
    {
        static InternalCallSlot slot{JNI "INTERNAL_CALL_GetObjectArrayElement(System.IntPtr,System.Int32,System.IntPtr&)"};
        return Checked([&] {
            intptr_t result = 0;
            CallInternal<void(intptr_t, int32_t, intptr_t*)>(slot, array, index, &result);
            return result;
        });
    }
    managed::Object* AndroidJNIChecked_CallMethod(JavaKind kind, bool isStatic, intptr_t target, intptr_t methodID, managed::Array* args)
    {
        return Checked([&] { return CallMethodUnchecked(kind, isStatic, target, methodID, args); });
    }
    managed::Object* AndroidJNIChecked_GetStaticField(JavaKind kind, intptr_t klass, intptr_t fieldID)
    {
        return Checked([&] { return GetStaticFieldUnchecked(kind, klass, fieldID); });
    }
    void AndroidJNIChecked_SetField(JavaKind kind, intptr_t object, intptr_t fieldID, managed::Object* value)
    {
        Checked([&] { SetFieldUnchecked(kind, object, fieldID, value); });
    }
    managed::Array* AndroidJNIChecked_FromArray(JavaKind kind, intptr_t array)
    {
        if (int(kind) >= 8)
            return nullptr;
        return Checked([&] { return CallInternal<managed::Array*(intptr_t)>(g_FromArray[int(kind)], array); });
    }
    intptr_t AndroidJNIChecked_ToArray(JavaKind kind, managed::Array* array)
    {
        if (int(kind) >= 8)
            return 0;
        return Checked([&] {
            intptr_t result = 0;
            CallInternal<void(managed::Array*, intptr_t*)>(g_ToArray[int(kind)], array, &result);
            return result;
        });
    }
    intptr_t AndroidJNIChecked_ToObjectArray(managed::Array* elements, intptr_t elementClass)
    {
        static InternalCallSlot slot{JNI "INTERNAL_CALL_ToObjectArray(System.IntPtr[],System.IntPtr,System.IntPtr&)"};
        return Checked([&] {
            intptr_t result = 0;
            CallInternal<void(managed::Array*, intptr_t, intptr_t*)>(slot, elements, elementClass, &result);
            return result;
        });
    }
    void AndroidJNIChecked_DeleteLocalRef(intptr_t reference)
    {
        if (reference != 0)
            DeleteLocalRef(reference);
    }
    void AndroidJNIChecked_DeleteGlobalRef(intptr_t reference)
    {
        static InternalCallSlot slot{JNI "DeleteGlobalRef(System.IntPtr)"};
        if (reference != 0)
            CallInternal<void(intptr_t)>(slot, reference);
    }

    // ---- AndroidJavaMemberLookup ----
    bool AndroidJavaMemberLookup_IsPrimitive(managed::Class* type) { return type != nullptr && managed::ClassIsPrimitive(type); }
    bool AndroidJavaMemberLookup_IsAssignableFrom(managed::Class* type, managed::Class* from)
    {
        return type != nullptr && from != nullptr && managed::ClassIsSubclassOf(from, type);
    }

    // ---- JavaGlobalRef ----
    JavaGlobalRef* NewJavaGlobalRef(intptr_t r)
    {
        auto* holder = static_cast<JavaGlobalRef*>(managed::ObjectNew(managed::ClassOf<JavaGlobalRef>()));
        holder->reference = r == 0 ? 0 : NewGlobalRef(r);
        return holder;
    }
    intptr_t JavaGlobalRef_op_Implicit(JavaGlobalRef* self)
    {
        if (self == nullptr)
            managed::RaiseNullReference(nullptr);
        return self->reference;
    }
    void JavaGlobalRef_Dispose(JavaGlobalRef* self)
    {
        RequireReceiver(self);
        if (self->disposed)
            return;
        self->disposed = true;
        AndroidJNIChecked_DeleteGlobalRef(self->reference);
    }

    // ---- AndroidJavaInstance ----
    namespace
    {
        void JavaGlobalRef_Finalize(JavaGlobalRef* self) { JavaGlobalRef_Dispose(self); }
        void AndroidJavaInstance_Finalize(AndroidJavaInstance* self) { AndroidJavaInstance_Dispose(self); }
        void AndroidJavaInstance_DisposeWith(AndroidJavaInstance* self, bool) { AndroidJavaInstance_Dispose(self); }
        void AndroidJavaInstance_DisposeAndSuppress(AndroidJavaInstance* self)
        {
            AndroidJavaInstance_Dispose(self);
            managed::GCSuppressFinalize(self);
        }
        managed::Object* WrapLocalInstanceObject(intptr_t localRef) { return AndroidJavaInstance_WrapLocalInstance(localRef); }
        managed::Object* WrapLocalTypeObject(intptr_t localRef) { return AndroidJavaInstance_WrapLocalType(localRef); }
    }

    AndroidJavaInstance* AndroidJavaInstance_WrapLocalInstance(intptr_t localRef)
    {
        if (localRef == 0)
            managed::RaiseException(managed::ExceptionNew(managed::GetCoreClass("System", "Exception"), "JNI: Init'd AndroidJavaInstance with null ptr!"));
        auto* wrapper = static_cast<AndroidJavaInstance*>(managed::ObjectNew(managed::ClassOf<AndroidJavaInstance>()));
        const intptr_t klass = AndroidJNIChecked_GetObjectClass(localRef);
        wrapper->objectRef = NewJavaGlobalRef(localRef);
        wrapper->classRef = NewJavaGlobalRef(klass);
        AndroidJNIChecked_DeleteLocalRef(klass);
        AndroidJNIChecked_DeleteLocalRef(localRef);
        return wrapper;
    }
    AndroidJavaType* AndroidJavaInstance_WrapLocalType(intptr_t localRef)
    {
        if (localRef == 0)
            managed::RaiseException(managed::ExceptionNew(managed::GetCoreClass("System", "Exception"), "JNI: Init'd AndroidJavaType with null ptr!"));
        auto* wrapper = static_cast<AndroidJavaType*>(managed::ObjectNew(managed::ClassOf<AndroidJavaType>()));
        wrapper->classRef = NewJavaGlobalRef(localRef);
        wrapper->objectRef = NewJavaGlobalRef(0);
        AndroidJNIChecked_DeleteLocalRef(localRef);
        return wrapper;
    }
    intptr_t AndroidJavaInstance_GetRawObject(AndroidJavaInstance* self)
    {
        RequireReceiver(self);
        return JavaGlobalRef_op_Implicit(self->objectRef);
    }
    intptr_t AndroidJavaInstance_GetRawClass(AndroidJavaInstance* self)
    {
        RequireReceiver(self);
        return JavaGlobalRef_op_Implicit(self->classRef);
    }
    void AndroidJavaInstance_Dispose(AndroidJavaInstance* self)
    {
        RequireReceiver(self);
        if (self->objectRef != nullptr)
            JavaGlobalRef_Dispose(self->objectRef);
        if (self->classRef != nullptr)
            JavaGlobalRef_Dispose(self->classRef);
    }

    namespace
    {
        // The result of an object call or read as the requested type (rows 9 to 12).
        managed::Object* ConvertResult(managed::Class* type, managed::Object* boxed)
        {
            const int primitive = PrimitiveKindOf(type);
            if (primitive >= 0)
                return CastStrict(boxed, type);
            if (type == managed::GetCoreClass("System", "String"))
                return boxed;
            const intptr_t handle = Unbox<intptr_t>(boxed);
            if (type == managed::ClassOf<AndroidJavaType>())
                return handle == 0 ? nullptr : AndroidJavaInstance_WrapLocalType(handle);
            if (type == managed::ClassOf<AndroidJavaInstance>())
                return handle == 0 ? nullptr : AndroidJavaInstance_WrapLocalInstance(handle);
            if (handle == 0)
                return nullptr;
            managed::Array* converted = nullptr;
            try
            {
                converted = AndroidJNIHelper_FromJavaArray(type, handle);
            }
            catch (...)
            {
                AndroidJNIChecked_DeleteLocalRef(handle);
                throw;
            }
            AndroidJNIChecked_DeleteLocalRef(handle);
            return converted;
        }

        // The kind a requested type is read with, or -1 for a primitive outside the eight rows;
        // raises for a type no row takes.
        int RequestedKind(managed::Class* type, const char* role)
        {
            if (AndroidJavaMemberLookup_IsPrimitive(type))
                return PrimitiveKindOf(type);
            if (type == managed::GetCoreClass("System", "String"))
                return int(JavaKind::String);
            if (type == managed::ClassOf<AndroidJavaType>() || type == managed::ClassOf<AndroidJavaInstance>() || IsArrayType(type))
                return int(JavaKind::Object);
            RaiseUnknownType(role, type);
        }

        managed::Object* DefaultValue(managed::Class* type)
        {
            const uint64_t zero[2] = {0, 0};
            return managed::ValueBox(type, zero);
        }

        managed::Object* CallTyped(AndroidJavaInstance* self, bool isStatic, managed::Class* returnType, managed::String* methodName, managed::Array* args)
        {
            RequireReceiver(self);
            if (args == nullptr)
                args = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 1);
            const int kind = RequestedKind(returnType, "return");
            const intptr_t klass = JavaGlobalRef_op_Implicit(self->classRef);
            const intptr_t methodID = AndroidJNIHelper_ResolveMethodIDOfType(returnType, klass, methodName, args, isStatic);
            managed::Array* jniArgs = AndroidJNIHelper_BuildJniArgs(args);
            managed::Object* result = nullptr;
            try
            {
                if (kind < 0)
                    result = DefaultValue(returnType);
                else
                {
                    const intptr_t target = isStatic ? klass : JavaGlobalRef_op_Implicit(self->objectRef);
                    result = AndroidJNIChecked_CallMethod(JavaKind(kind), isStatic, target, methodID, jniArgs);
                }
            }
            catch (...)
            {
                AndroidJNIHelper_ReleaseJniArgs(args, jniArgs);
                throw;
            }
            AndroidJNIHelper_ReleaseJniArgs(args, jniArgs);
            return kind < 0 ? result : ConvertResult(returnType, result);
        }
    }

    managed::Object* AndroidJavaInstance_CallImpl(AndroidJavaInstance* self, managed::Class* returnType, managed::String* methodName, managed::Array* args)
    {
        return CallTyped(self, false, returnType, methodName, args);
    }
    managed::Object* AndroidJavaInstance_CallStaticImpl(AndroidJavaInstance* self, managed::Class* returnType, managed::String* methodName, managed::Array* args)
    {
        return CallTyped(self, true, returnType, methodName, args);
    }
    managed::Object* AndroidJavaInstance_GetStaticImpl(AndroidJavaInstance* self, managed::Class* fieldType, managed::String* fieldName)
    {
        RequireReceiver(self);
        const int kind = RequestedKind(fieldType, "field");
        const intptr_t klass = JavaGlobalRef_op_Implicit(self->classRef);
        const intptr_t fieldID = AndroidJNIHelper_ResolveFieldIDOfType(fieldType, klass, fieldName, true);
        if (kind < 0)
            return DefaultValue(fieldType);
        return ConvertResult(fieldType, AndroidJNIChecked_GetStaticField(JavaKind(kind), klass, fieldID));
    }
    void AndroidJavaInstance_SetImpl(AndroidJavaInstance* self, managed::Class* fieldType, managed::String* fieldName, managed::Object* value)
    {
        RequireReceiver(self);
        const int kind = RequestedKind(fieldType, "field");
        const intptr_t fieldID = AndroidJNIHelper_ResolveFieldIDOfType(fieldType, JavaGlobalRef_op_Implicit(self->classRef), fieldName, false);
        if (kind < 0)
            return;
        const intptr_t object = JavaGlobalRef_op_Implicit(self->objectRef);
        if (kind != int(JavaKind::Object))
        {
            AndroidJNIChecked_SetField(JavaKind(kind), object, fieldID, value);
            return;
        }
        if (fieldType == managed::ClassOf<AndroidJavaType>() || fieldType == managed::ClassOf<AndroidJavaInstance>())
        {
            auto* wrapper = static_cast<AndroidJavaInstance*>(value);
            intptr_t reference = 0;
            if (wrapper != nullptr)
                reference = fieldType == managed::ClassOf<AndroidJavaType>() ? JavaGlobalRef_op_Implicit(wrapper->classRef) : JavaGlobalRef_op_Implicit(wrapper->objectRef);
            AndroidJNIChecked_SetField(JavaKind::Object, object, fieldID, Box(JavaKind::Object, reference));
            return;
        }
        const intptr_t array = AndroidJNIHelper_ToJavaArray(static_cast<managed::Array*>(value));
        try
        {
            AndroidJNIChecked_SetField(JavaKind::Object, object, fieldID, Box(JavaKind::Object, array));
        }
        catch (...)
        {
            AndroidJNIChecked_DeleteLocalRef(array);
            throw;
        }
        AndroidJNIChecked_DeleteLocalRef(array);
    }
    managed::Object* AndroidJavaInstance_Call(AndroidJavaInstance* self, managed::Class* returnType, managed::String* methodName, managed::Array* args)
    {
        return AndroidJavaInstance_CallImpl(self, returnType, methodName, args);
    }
    managed::Object* AndroidJavaInstance_CallStatic(AndroidJavaInstance* self, managed::Class* returnType, managed::String* methodName, managed::Array* args)
    {
        return AndroidJavaInstance_CallStaticImpl(self, returnType, methodName, args);
    }
    managed::Object* AndroidJavaInstance_GetStatic(AndroidJavaInstance* self, managed::Class* fieldType, managed::String* fieldName)
    {
        return AndroidJavaInstance_GetStaticImpl(self, fieldType, fieldName);
    }
    void AndroidJavaInstance_Set(AndroidJavaInstance* self, managed::Class* fieldType, managed::String* fieldName, managed::Object* value)
    {
        AndroidJavaInstance_SetImpl(self, fieldType, fieldName, value);
    }

    // ---- _AndroidJNIHelper ----
    namespace
    {
        std::string SignatureOfType(managed::Class* type)
        {
            if (type == nullptr)
                return kObjectDescriptor;
            if (AndroidJavaMemberLookup_IsPrimitive(type))
            {
                const int kind = PrimitiveKindOf(type);
                return kind >= 0 ? kDescriptors[kind] : "";
            }
            if (type == managed::GetCoreClass("System", "String"))
                return kStringDescriptor;
            if (type == managed::ClassOf<AndroidJavaType>())
                return kClassDescriptor;
            if (type == managed::ClassOf<AndroidJavaInstance>())
                return kObjectDescriptor;
            if (managed::ClassIsArray(type))
                return "[" + SignatureOfType(managed::ClassGetElementClass(type));
            return "";
        }
        std::string SignatureOfValue(managed::Object* value)
        {
            if (value == nullptr)
                return kObjectDescriptor;
            if (managed::ObjectIsInstanceOf(value, managed::GetCoreClass("System", "Type")))
                return SignatureOfType(managed::ClassFromSystemType(value));
            managed::Class* klass = managed::ObjectGetClass(value);
            if (managed::ObjectIsInstanceOf(value, managed::ClassOf<AndroidJavaType>()))
                return kClassDescriptor;
            if (managed::ObjectIsInstanceOf(value, managed::ClassOf<AndroidJavaInstance>()))
                return kObjectDescriptor;
            return SignatureOfType(klass);
        }
        jvalue& JniArg(managed::Array* jniArgs, size_t i) { return *static_cast<jvalue*>(managed::ArrayElementAddress(jniArgs, sizeof(jvalue), i)); }
        bool CreatesLocalRef(managed::Object* arg)
        {
            return arg != nullptr && (managed::ObjectGetClass(arg) == managed::GetCoreClass("System", "String") || managed::ClassIsArray(managed::ObjectGetClass(arg)));
        }
    }

    managed::String* AndroidJNIHelper_BuildSignature(managed::Object* value) { return managed::StringNew(SignatureOfValue(value).c_str()); }
    managed::String* AndroidJNIHelper_BuildSignatureOfType(managed::Class* type) { return managed::StringNew(SignatureOfType(type).c_str()); }
    managed::String* AndroidJNIHelper_BuildSignatureWithReturn(managed::Class* returnType, managed::Array* args)
    {
        std::string signature = "(";
        for (size_t i = 0; i < managed::ArrayGetLengthOrZero(args); ++i)
            signature += SignatureOfValue(managed::ArrayGetRef(args, i));
        signature += ")" + SignatureOfType(returnType);
        return managed::StringNew(signature.c_str());
    }

    managed::Array* AndroidJNIHelper_BuildJniArgs(managed::Array* args)
    {
        const size_t count = managed::ArrayGetLengthOrZero(args);
        managed::Array* jniArgs = managed::ArrayNew(managed::ClassOf<jvalue>(), count);
        for (size_t i = 0; i < count; ++i)
        {
            managed::Object* arg = managed::ArrayGetRef(args, i);
            if (arg == nullptr)
                continue;
            jvalue& value = JniArg(jniArgs, i);
            managed::Class* klass = managed::ObjectGetClass(arg);
            const int kind = PrimitiveKindOf(klass);
            const void* data = kind >= 0 ? managed::ObjectUnbox(arg) : nullptr;
            switch (kind)
            {
                case int(JavaKind::Int): value.i = *static_cast<const int32_t*>(data); continue;
                case int(JavaKind::Boolean): value.z = *static_cast<const bool*>(data) ? 1 : 0; continue;
                case int(JavaKind::Byte): value.b = int8_t(*static_cast<const uint8_t*>(data)); continue;
                case int(JavaKind::Short): value.s = *static_cast<const int16_t*>(data); continue;
                case int(JavaKind::Long): value.j = *static_cast<const int64_t*>(data); continue;
                case int(JavaKind::Float): value.f = *static_cast<const float*>(data); continue;
                case int(JavaKind::Double): value.d = *static_cast<const double*>(data); continue;
                case int(JavaKind::Char): value.c = *static_cast<const char16_t*>(data); continue;
                default: break;
            }
            if (AndroidJavaMemberLookup_IsPrimitive(klass))
                continue;  // another primitive: nothing written
            if (klass == managed::GetCoreClass("System", "String"))
                value.l = AndroidJNIChecked_NewStringUTF(static_cast<managed::String*>(arg));
            else if (managed::ObjectIsInstanceOf(arg, managed::ClassOf<AndroidJavaType>()))
                value.l = AndroidJavaInstance_GetRawClass(static_cast<AndroidJavaInstance*>(arg));
            else if (managed::ObjectIsInstanceOf(arg, managed::ClassOf<AndroidJavaInstance>()))
                value.l = AndroidJavaInstance_GetRawObject(static_cast<AndroidJavaInstance*>(arg));
            else if (managed::ClassIsArray(klass))
                value.l = AndroidJNIHelper_ToJavaArray(static_cast<managed::Array*>(arg));
        }
        return jniArgs;
    }

    void AndroidJNIHelper_ReleaseJniArgs(managed::Array* args, managed::Array* jniArgs)
    {
        const size_t count = std::min(managed::ArrayGetLengthOrZero(args), managed::ArrayGetLengthOrZero(jniArgs));
        for (size_t i = 0; i < count; ++i)
            if (CreatesLocalRef(managed::ArrayGetRef(args, i)))
                AndroidJNIChecked_DeleteLocalRef(JniArg(jniArgs, i).l);
    }

    intptr_t AndroidJNIHelper_ToJavaArray(managed::Array* array)
    {
        if (array == nullptr)
            return 0;
        managed::Class* element = managed::ArrayGetElementClass(array);
        const int kind = PrimitiveKindOf(element);
        if (kind >= 0)
            return AndroidJNIChecked_ToArray(JavaKind(kind), array);
        if (AndroidJavaMemberLookup_IsPrimitive(element))
            return 0;
        const size_t count = managed::ArrayGetLength(array);
        managed::Array* references = managed::ArrayNew(managed::ClassOf<void*>(), count);
        intptr_t* slots = static_cast<intptr_t*>(managed::ArrayElementAddress(references, sizeof(intptr_t), 0));
        const bool strings = element == managed::GetCoreClass("System", "String");
        const bool wrappers = AndroidJavaMemberLookup_IsAssignableFrom(managed::ClassOf<AndroidJavaInstance>(), element);
        if (!strings && !wrappers)
            RaiseUnknownType("array element", element);
        intptr_t elementClass = 0;
        intptr_t result = 0;
        try
        {
            for (size_t i = 0; i < count; ++i)
            {
                managed::Object* item = managed::ArrayGetRef(array, i);
                if (strings)
                    slots[i] = item != nullptr ? AndroidJNIChecked_NewStringUTF(static_cast<managed::String*>(item)) : 0;
                else if (item != nullptr)
                    slots[i] = managed::ObjectIsInstanceOf(item, managed::ClassOf<AndroidJavaType>()) ? AndroidJavaInstance_GetRawClass(static_cast<AndroidJavaInstance*>(item))
                                                                                                       : AndroidJavaInstance_GetRawObject(static_cast<AndroidJavaInstance*>(item));
            }
            elementClass = AndroidJNIChecked_FindClass(managed::StringNew(strings ? "java/lang/String" : "java/lang/Object"));
            result = AndroidJNIChecked_ToObjectArray(references, elementClass);
        }
        catch (...)
        {
            if (strings)
                for (size_t i = 0; i < count; ++i)
                    AndroidJNIChecked_DeleteLocalRef(slots[i]);
            AndroidJNIChecked_DeleteLocalRef(elementClass);
            throw;
        }
        if (strings)
            for (size_t i = 0; i < count; ++i)
                AndroidJNIChecked_DeleteLocalRef(slots[i]);
        AndroidJNIChecked_DeleteLocalRef(elementClass);
        return result;
    }

    managed::Array* AndroidJNIHelper_FromJavaArray(managed::Class* arrayType, intptr_t array)
    {
        managed::Class* element = arrayType != nullptr && managed::ClassIsArray(arrayType) ? managed::ClassGetElementClass(arrayType) : nullptr;
        const int kind = PrimitiveKindOf(element);
        if (kind >= 0)
            return AndroidJNIChecked_FromArray(JavaKind(kind), array);
        if (element != nullptr && element == managed::GetCoreClass("System", "String"))
        {
            const int32_t length = AndroidJNIChecked_GetArrayLength(array);
            managed::Array* result = managed::ArrayNew(element, size_t(length > 0 ? length : 0));
            for (int32_t i = 0; i < length; ++i)
            {
                const intptr_t item = AndroidJNIChecked_GetObjectArrayElement(array, i);
                managed::String* text = nullptr;
                try
                {
                    text = AndroidJNIChecked_GetStringUTFChars(item);
                }
                catch (...)
                {
                    AndroidJNIChecked_DeleteLocalRef(item);
                    throw;
                }
                AndroidJNIChecked_DeleteLocalRef(item);
                managed::ArraySetRef(result, size_t(i), text);
            }
            return result;
        }
        if (element != nullptr && element == managed::ClassOf<AndroidJavaInstance>())
        {
            const int32_t length = AndroidJNIChecked_GetArrayLength(array);
            managed::Array* result = managed::ArrayNew(element, size_t(length > 0 ? length : 0));
            for (int32_t i = 0; i < length; ++i)
            {
                const intptr_t item = AndroidJNIChecked_GetObjectArrayElement(array, i);
                managed::ArraySetRef(result, size_t(i), item == 0 ? nullptr : AndroidJavaInstance_WrapLocalInstance(item));
            }
            return result;
        }
        RaiseUnknownType("array element", element != nullptr ? element : arrayType);
    }

    intptr_t AndroidJNIHelper_ResolveFieldID(intptr_t klass, managed::String* fieldName, managed::String* signature, bool isStatic)
    {
        return AndroidJNIChecked_GetFieldID(klass, fieldName, signature, isStatic);
    }
    intptr_t AndroidJNIHelper_ResolveMethodID(intptr_t klass, managed::String* methodName, managed::String* signature, bool isStatic)
    {
        return AndroidJNIChecked_GetMethodID(klass, methodName, signature, isStatic);
    }
    intptr_t AndroidJNIHelper_ResolveFieldIDOfType(managed::Class* fieldType, intptr_t klass, managed::String* fieldName, bool isStatic)
    {
        return AndroidJNIHelper_ResolveFieldID(klass, fieldName, AndroidJNIHelper_BuildSignatureOfType(fieldType), isStatic);
    }
    intptr_t AndroidJNIHelper_ResolveMethodIDOfType(managed::Class* returnType, intptr_t klass, managed::String* methodName, managed::Array* args, bool isStatic)
    {
        return AndroidJNIHelper_ResolveMethodID(klass, methodName, AndroidJNIHelper_BuildSignatureWithReturn(returnType, args), isStatic);
    }
#undef JNI
}

void DeclareJavaInteropClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* systemObject = GetCoreClass("System", "Object");
    Class* intPtr = GetCoreClass("System", "IntPtr");
    Class* string = GetCoreClass("System", "String");

    auto value = DeclareValueType<jvalue>(image, "VeltoEngine", "jvalue");
    const int32_t header = int32_t(sizeof(managed::Object));
    for (const auto& [name, type] : {std::pair{"z", "Boolean"}, std::pair{"b", "SByte"}, std::pair{"c", "Char"}, std::pair{"s", "Int16"}, std::pair{"i", "Int32"},
                                     std::pair{"j", "Int64"}, std::pair{"f", "Single"}, std::pair{"d", "Double"}, std::pair{"l", "IntPtr"}})
        value.FieldAt(name, TypeRef{GetCoreClass("System", type)}, header);

    auto globalRef = DeclareClass<JavaGlobalRef>(image, "VeltoEngine", "JavaGlobalRef", systemObject, kClassSealed);
    globalRef.Field("disposed", &JavaGlobalRef::disposed, kFieldPrivate);
    globalRef.FieldOf("reference", &JavaGlobalRef::reference, TypeRef{intPtr}, kFieldPrivate);
    globalRef.Method<&NewJavaGlobalRef>("New", kMethodPublic).Param(0, intPtr).Returns(globalRef.Get());
    globalRef.Method<&JavaGlobalRef_op_Implicit>("op_Implicit").Param(0, globalRef.Get()).Returns(intPtr);
    globalRef.InstanceMethod<&JavaGlobalRef_Dispose>("Dispose");
    globalRef.InstanceMethod<&JavaGlobalRef_Finalize>("Finalize", kMethodPrivate | kMethodVirtual);

    auto instance = DeclareClass<AndroidJavaInstance>(image, "VeltoEngine", "AndroidJavaInstance", systemObject);
    instance.FieldOf("objectRef", &AndroidJavaInstance::objectRef, TypeRef{globalRef.Get()}, kFieldPrivate);
    instance.FieldOf("classRef", &AndroidJavaInstance::classRef, TypeRef{globalRef.Get()}, kFieldPrivate);
    auto type = DeclareClass<AndroidJavaType>(image, "VeltoEngine", "AndroidJavaType", instance.Get());
    instance.InstanceMethod<&AndroidJavaInstance_DisposeAndSuppress>("Dispose", kMethodPublic | kMethodVirtual);
    instance.InstanceMethod<&AndroidJavaInstance_DisposeWith>("Dispose", kMethodPrivate | kMethodVirtual);
    instance.InstanceMethod<&AndroidJavaInstance_Finalize>("Finalize", kMethodPrivate | kMethodVirtual);
    instance.InstanceMethod<&AndroidJavaInstance_GetRawObject>("GetRawObject").Returns(intPtr);
    instance.InstanceMethod<&AndroidJavaInstance_GetRawClass>("GetRawClass").Returns(intPtr);
    instance.Method<&WrapLocalInstanceObject>("WrapLocalInstance", kMethodPrivate).Param(0, intPtr).Returns(instance.Get());
    instance.Method<&WrapLocalTypeObject>("WrapLocalType", kMethodPrivate).Param(0, intPtr).Returns(type.Get());

    auto lookup = DeclareDerivedClass(image, "VeltoEngine", "AndroidJavaMemberLookup", systemObject, kClassSealed | kClassAbstract);
    (void)lookup;
    auto helper = DeclareDerivedClass(image, "VeltoEngine", "_AndroidJNIHelper", systemObject, kClassSealed | kClassAbstract);
    auto publicHelper = DeclareDerivedClass(image, "VeltoEngine", "AndroidJNIHelper", systemObject, kClassPublic | kClassSealed | kClassAbstract);
    for (auto* klass : {&helper, &publicHelper})
    {
        klass->Method<&AndroidJNIHelper_BuildSignature>("BuildSignature").Param(0, systemObject).Returns(string);
        klass->Method<&AndroidJNIHelper_BuildJniArgs>("BuildJniArgs").Param(0, ArrayOf(systemObject)).Returns(ArrayClassOf(ClassOf<jvalue>(), 1));
        klass->Method<&AndroidJNIHelper_ReleaseJniArgs>("ReleaseJniArgs").Param(0, ArrayOf(systemObject)).Param(1, ArrayOf(ClassOf<jvalue>()));
        klass->Method<&AndroidJNIHelper_ToJavaArray>("ToJavaArray").Param(0, GetCoreClass("System", "Array")).Returns(intPtr);
        klass->Method<&AndroidJNIHelper_ResolveFieldID>("ResolveFieldID").Param(0, intPtr).Param(1, string).Param(2, string).Returns(intPtr);
        klass->Method<&AndroidJNIHelper_ResolveMethodID>("ResolveMethodID").Param(0, intPtr).Param(1, string).Param(2, string).Returns(intPtr);
    }
    DeclareDerivedClass(image, "VeltoEngine", "AndroidJNI", systemObject, kClassPublic | kClassSealed | kClassAbstract);
    DeclareDerivedClass(image, "VeltoEngine", "AndroidJNIChecked", systemObject, kClassSealed | kClassAbstract);
}
