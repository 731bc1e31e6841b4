// The native side of VeltoEngine.AndroidJNI (79 calls) and VeltoEngine.AndroidJNIHelper (2). This
// platform has no Java virtual machine: the calls are registered so that managed code mentioning
// them binds, and each one does nothing and answers its empty result. They keep no state, take no
// lock, never raise or log, may run on any thread and do not look at their arguments. Calls named
// "INTERNAL_CALL_…" write their handle (a reference, class, method or field id), 0, through the
// trailing out parameter; the others return their result directly.
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "Runtime/Export/ScriptingBindings.h"

namespace android_jni_bindings
{
    using Ref = intptr_t;
    using Str = ScriptingStringPtr;
    using Arr = ScriptingArrayPtr;
    using Obj = ScriptingObjectPtr;

    // A call of the given parameters answering R's empty value (nothing for void).
    template <class R, class... A>
    struct Empty
    {
        static R Call(A...)
        {
            if constexpr (!std::is_void_v<R>)
                return R{};
        }
    };
    // A call of the given parameters writing the handle 0 through its trailing out parameter.
    template <class... A>
    struct NullHandle
    {
        static void Call(A..., Ref* handle)
        {
            if (handle != nullptr)
                *handle = 0;
        }
    };

    template <class R, class... A>
    void Add(const char* fullName)
    {
        RegisterInternalCallFunction(fullName, &Empty<R, A...>::Call);
    }
    template <class... A>
    void AddHandle(const char* fullName)
    {
        RegisterInternalCallFunction(fullName, &NullHandle<A...>::Call);
    }

#define JNI(name) "VeltoEngine.AndroidJNI::" name

    void Register()
    {
        Add<void, bool>("VeltoEngine.AndroidJNIHelper::set_debug");
        AddHandle<Obj>("VeltoEngine.AndroidJNIHelper::INTERNAL_CALL_CreateJavaProxy");

        // Classes, objects, references, reflection, ids, exceptions and strings.
        AddHandle<Str>(JNI("INTERNAL_CALL_FindClass"));
        AddHandle<Ref>(JNI("INTERNAL_CALL_GetObjectClass"));
        AddHandle<Ref, Ref, Arr>(JNI("INTERNAL_CALL_NewObject"));
        AddHandle<Ref>(JNI("INTERNAL_CALL_NewGlobalRef"));
        Add<void, Ref>(JNI("DeleteGlobalRef"));
        Add<void, Ref>(JNI("DeleteLocalRef"));
        AddHandle<Ref>(JNI("INTERNAL_CALL_FromReflectedMethod"));
        AddHandle<Ref>(JNI("INTERNAL_CALL_FromReflectedField"));
        for (const char* name : {JNI("INTERNAL_CALL_GetMethodID"), JNI("INTERNAL_CALL_GetFieldID"), JNI("INTERNAL_CALL_GetStaticMethodID"),
                                 JNI("INTERNAL_CALL_GetStaticFieldID")})
            AddHandle<Ref, Str, Str>(name);
        AddHandle<>(JNI("INTERNAL_CALL_ExceptionOccurred"));
        Add<void>(JNI("ExceptionClear"));
        AddHandle<Str>(JNI("INTERNAL_CALL_NewStringUTF"));
        Add<Str, Ref>(JNI("GetStringUTFChars"));

        // Instance and static calls: (object or class, method id, arguments).
        Add<Str, Ref, Ref, Arr>(JNI("CallStringMethod"));
        Add<Str, Ref, Ref, Arr>(JNI("CallStaticStringMethod"));
        AddHandle<Ref, Ref, Arr>(JNI("INTERNAL_CALL_CallObjectMethod"));
        AddHandle<Ref, Ref, Arr>(JNI("INTERNAL_CALL_CallStaticObjectMethod"));
        Add<int32_t, Ref, Ref, Arr>(JNI("CallIntMethod"));
        Add<int32_t, Ref, Ref, Arr>(JNI("CallStaticIntMethod"));
        Add<bool, Ref, Ref, Arr>(JNI("CallBooleanMethod"));
        Add<bool, Ref, Ref, Arr>(JNI("CallStaticBooleanMethod"));
        Add<int16_t, Ref, Ref, Arr>(JNI("CallShortMethod"));
        Add<int16_t, Ref, Ref, Arr>(JNI("CallStaticShortMethod"));
        Add<uint8_t, Ref, Ref, Arr>(JNI("CallByteMethod"));
        Add<uint8_t, Ref, Ref, Arr>(JNI("CallStaticByteMethod"));
        Add<char16_t, Ref, Ref, Arr>(JNI("CallCharMethod"));
        Add<char16_t, Ref, Ref, Arr>(JNI("CallStaticCharMethod"));
        Add<float, Ref, Ref, Arr>(JNI("CallFloatMethod"));
        Add<float, Ref, Ref, Arr>(JNI("CallStaticFloatMethod"));
        Add<double, Ref, Ref, Arr>(JNI("CallDoubleMethod"));
        Add<double, Ref, Ref, Arr>(JNI("CallStaticDoubleMethod"));
        Add<int64_t, Ref, Ref, Arr>(JNI("CallLongMethod"));
        Add<int64_t, Ref, Ref, Arr>(JNI("CallStaticLongMethod"));
        Add<void, Ref, Ref, Arr>(JNI("CallVoidMethod"));
        Add<void, Ref, Ref, Arr>(JNI("CallStaticVoidMethod"));

        // Instance field writes: (object, field id, value).
        Add<void, Ref, Ref, Str>(JNI("SetStringField"));
        Add<void, Ref, Ref, Ref>(JNI("SetObjectField"));
        Add<void, Ref, Ref, bool>(JNI("SetBooleanField"));
        Add<void, Ref, Ref, uint8_t>(JNI("SetByteField"));
        Add<void, Ref, Ref, char16_t>(JNI("SetCharField"));
        Add<void, Ref, Ref, int16_t>(JNI("SetShortField"));
        Add<void, Ref, Ref, int32_t>(JNI("SetIntField"));
        Add<void, Ref, Ref, int64_t>(JNI("SetLongField"));
        Add<void, Ref, Ref, float>(JNI("SetFloatField"));
        Add<void, Ref, Ref, double>(JNI("SetDoubleField"));

        // Static field reads: (class, field id).
        Add<Str, Ref, Ref>(JNI("GetStaticStringField"));
        AddHandle<Ref, Ref>(JNI("INTERNAL_CALL_GetStaticObjectField"));
        Add<bool, Ref, Ref>(JNI("GetStaticBooleanField"));
        Add<uint8_t, Ref, Ref>(JNI("GetStaticByteField"));
        Add<char16_t, Ref, Ref>(JNI("GetStaticCharField"));
        Add<int16_t, Ref, Ref>(JNI("GetStaticShortField"));
        Add<int32_t, Ref, Ref>(JNI("GetStaticIntField"));
        Add<int64_t, Ref, Ref>(JNI("GetStaticLongField"));
        Add<float, Ref, Ref>(JNI("GetStaticFloatField"));
        Add<double, Ref, Ref>(JNI("GetStaticDoubleField"));

        // Arrays.
        for (const char* name : {JNI("INTERNAL_CALL_ToBooleanArray"), JNI("INTERNAL_CALL_ToByteArray"), JNI("INTERNAL_CALL_ToCharArray"),
                                 JNI("INTERNAL_CALL_ToShortArray"), JNI("INTERNAL_CALL_ToIntArray"), JNI("INTERNAL_CALL_ToLongArray"),
                                 JNI("INTERNAL_CALL_ToFloatArray"), JNI("INTERNAL_CALL_ToDoubleArray")})
            AddHandle<Arr>(name);
        AddHandle<Arr, Ref>(JNI("INTERNAL_CALL_ToObjectArray"));
        for (const char* name : {JNI("FromBooleanArray"), JNI("FromByteArray"), JNI("FromCharArray"), JNI("FromShortArray"), JNI("FromIntArray"),
                                 JNI("FromLongArray"), JNI("FromFloatArray"), JNI("FromDoubleArray")})
            Add<Arr, Ref>(name);
        Add<int32_t, Ref>(JNI("GetArrayLength"));
        AddHandle<int32_t, Ref, Ref>(JNI("INTERNAL_CALL_NewObjectArray"));
        AddHandle<Ref, int32_t>(JNI("INTERNAL_CALL_GetObjectArrayElement"));
        Add<void, Ref, int32_t, Ref>(JNI("SetObjectArrayElement"));
    }

#undef JNI

    const InternalCallRegistration registration(&Register);
}
