/*
 * Lets managed code create, call and read Java objects through JNI, and declares the managed
 * classes that expose this. A call on a wrapper turns its arguments into a JNI signature and a
 * jvalue array, resolves a member ID (first through a Java reflection bridge, then directly),
 * makes the typed internal call and converts the result. Checked calls end with a look for a
 * pending Java exception, which is cleared and raised as a managed one. Wrappers hold global
 * references in disposable holders, while local references are released by whichever function
 * received them, on failure paths too. The bridge classes and the class of classes are looked up
 * on first use and then kept in file-level variables. DeclareJavaInteropClasses must run before
 * the wrappers are used, since it fills in the action delegate class and declares the types that
 * the code allocates.
 */
#include "ManagedApi/CoreModule/AndroidJavaApi.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <type_traits>
#include <vector>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
// Adjacent string literals join at compile time, so JNI followed by a method name forms the full
// name of the internal call. Both macros are undefined again once their last use has passed.
#define JNI "VeltoEngine.AndroidJNI::"
#define CALL_ARGS "(System.IntPtr,System.IntPtr,VeltoEngine.jvalue[])"
        // The per-kind internal calls, in JavaKind order (the Object kind's take an out parameter).
        InternalCallSlot g_CallMethod[kJavaKindCount] = {
            {JNI "CallIntMethod" CALL_ARGS},    {JNI "CallBooleanMethod" CALL_ARGS}, {JNI "CallByteMethod" CALL_ARGS},
            {JNI "CallShortMethod" CALL_ARGS},  {JNI "CallLongMethod" CALL_ARGS},    {JNI "CallFloatMethod" CALL_ARGS},
            {JNI "CallDoubleMethod" CALL_ARGS}, {JNI "CallCharMethod" CALL_ARGS},    {JNI "CallStringMethod" CALL_ARGS},
            {JNI "INTERNAL_CALL_CallObjectMethod(System.IntPtr,System.IntPtr,VeltoEngine.jvalue[],System.IntPtr&)"}};
        // Static counterparts in the same order as g_CallMethod, so int(kind) picks the matching
        // row of either table. A row out of place would call a function with the wrong return
        // type.
        InternalCallSlot g_CallStaticMethod[kJavaKindCount] = {
            {JNI "CallStaticIntMethod" CALL_ARGS},    {JNI "CallStaticBooleanMethod" CALL_ARGS}, {JNI "CallStaticByteMethod" CALL_ARGS},
            {JNI "CallStaticShortMethod" CALL_ARGS},  {JNI "CallStaticLongMethod" CALL_ARGS},    {JNI "CallStaticFloatMethod" CALL_ARGS},
            {JNI "CallStaticDoubleMethod" CALL_ARGS}, {JNI "CallStaticCharMethod" CALL_ARGS},    {JNI "CallStaticStringMethod" CALL_ARGS},
            {JNI "INTERNAL_CALL_CallStaticObjectMethod(System.IntPtr,System.IntPtr,VeltoEngine.jvalue[],System.IntPtr&)"}};
        // Indexed by int(kind) as well. The last row differs in shape: an object handle comes back
        // through a trailing out parameter and not as the return value, so the callers treat that
        // kind apart.
        InternalCallSlot g_GetStaticField[kJavaKindCount] = {
            {JNI "GetStaticIntField(System.IntPtr,System.IntPtr)"},    {JNI "GetStaticBooleanField(System.IntPtr,System.IntPtr)"},
            {JNI "GetStaticByteField(System.IntPtr,System.IntPtr)"},   {JNI "GetStaticShortField(System.IntPtr,System.IntPtr)"},
            {JNI "GetStaticLongField(System.IntPtr,System.IntPtr)"},   {JNI "GetStaticFloatField(System.IntPtr,System.IntPtr)"},
            {JNI "GetStaticDoubleField(System.IntPtr,System.IntPtr)"}, {JNI "GetStaticCharField(System.IntPtr,System.IntPtr)"},
            {JNI "GetStaticStringField(System.IntPtr,System.IntPtr)"}, {JNI "INTERNAL_CALL_GetStaticObjectField(System.IntPtr,System.IntPtr,System.IntPtr&)"}};
        // Here the Object row needs no out parameter, because the handle travels into the call and
        // nothing comes back.
        InternalCallSlot g_SetField[kJavaKindCount] = {
            {JNI "SetIntField(System.IntPtr,System.IntPtr,System.Int32)"},    {JNI "SetBooleanField(System.IntPtr,System.IntPtr,System.Boolean)"},
            {JNI "SetByteField(System.IntPtr,System.IntPtr,System.Byte)"},    {JNI "SetShortField(System.IntPtr,System.IntPtr,System.Int16)"},
            {JNI "SetLongField(System.IntPtr,System.IntPtr,System.Int64)"},   {JNI "SetFloatField(System.IntPtr,System.IntPtr,System.Single)"},
            {JNI "SetDoubleField(System.IntPtr,System.IntPtr,System.Double)"}, {JNI "SetCharField(System.IntPtr,System.IntPtr,System.Char)"},
            {JNI "SetStringField(System.IntPtr,System.IntPtr,System.String)"}, {JNI "SetObjectField(System.IntPtr,System.IntPtr,System.IntPtr)"}};
        // Only the eight primitive kinds have rows. String and Object are kinds 8 and 9, so an
        // index has to be tested against 8 before it is used on this table or the next one.
        InternalCallSlot g_FromArray[8] = {
            {JNI "FromIntArray(System.IntPtr)"},   {JNI "FromBooleanArray(System.IntPtr)"}, {JNI "FromByteArray(System.IntPtr)"},
            {JNI "FromShortArray(System.IntPtr)"}, {JNI "FromLongArray(System.IntPtr)"},    {JNI "FromFloatArray(System.IntPtr)"},
            {JNI "FromDoubleArray(System.IntPtr)"}, {JNI "FromCharArray(System.IntPtr)"}};
        // Each of these makes a Java array and answers its handle, which is why every row has the
        // out parameter, unlike the table above that answers managed arrays.
        InternalCallSlot g_ToArray[8] = {
            {JNI "INTERNAL_CALL_ToIntArray(System.Int32[],System.IntPtr&)"},     {JNI "INTERNAL_CALL_ToBooleanArray(System.Boolean[],System.IntPtr&)"},
            {JNI "INTERNAL_CALL_ToByteArray(System.Byte[],System.IntPtr&)"},     {JNI "INTERNAL_CALL_ToShortArray(System.Int16[],System.IntPtr&)"},
            {JNI "INTERNAL_CALL_ToLongArray(System.Int64[],System.IntPtr&)"},    {JNI "INTERNAL_CALL_ToFloatArray(System.Single[],System.IntPtr&)"},
            {JNI "INTERNAL_CALL_ToDoubleArray(System.Double[],System.IntPtr&)"}, {JNI "INTERNAL_CALL_ToCharArray(System.Char[],System.IntPtr&)"}};
#undef CALL_ARGS

        // The managed class of each kind's value (the Object kind's handle is an IntPtr).
        managed::Class* KindClass(JavaKind kind)
        {
            // The order must follow JavaKind, since the kind is used directly as the index. Long,
            // for example, is kind 4 and gives Int64, and Float is kind 5 and gives Single.
            static const char* const names[kJavaKindCount] = {"Int32", "Boolean", "Byte", "Int16", "Int64", "Single", "Double", "Char", "String", "IntPtr"};
            return managed::GetCoreClass("System", names[int(kind)]);
        }
        // The primitive kind of a managed type, or -1 (rows 1 to 8 of the dispatch).
        int PrimitiveKindOf(managed::Class* type)
        {
            if (type == nullptr || !AndroidJavaMemberLookup_IsPrimitive(type))
                return -1;
            // Classes are compared by identity, with no widening between types. Int16 ends at
            // index 3, while a primitive class that is none of the eight leaves the loop and gets
            // -1, which callers must handle before indexing a table.
            for (int kind = 0; kind < 8; ++kind)
                if (type == KindClass(JavaKind(kind)))
                    return kind;
            return -1;
        }
        // JNI's one-letter type codes in JavaKind order. Two are not initials: Z is boolean,
        // because B is taken by byte, and J is long, because L opens a class name.
        const char* const kDescriptors[8] = {"I", "Z", "B", "S", "J", "F", "D", "C"};
        constexpr const char* kStringDescriptor = "Ljava/lang/String;";
        constexpr const char* kClassDescriptor = "Ljava/lang/Class;";
        constexpr const char* kObjectDescriptor = "Ljava/lang/Object;";
        constexpr const char* kRunnableDescriptor = "Ljava/lang/Runnable;";

        // T must have the size and layout of the kind's managed class, because the value is copied
        // from its address as raw bytes. An int64_t goes with Long, for instance, and an int32_t
        // would not.
        template <class T>
        managed::Object* Box(JavaKind kind, T value)
        {
            return managed::ValueBox(KindClass(kind), &value);
        }
        // Reads the box as exactly T, with no conversion, so T has to match the boxed class. A
        // null box gives T's zero value, which makes a missing handle read as 0 and a null field
        // value write as 0.
        template <class T>
        T Unbox(managed::Object* boxed)
        {
            return boxed != nullptr ? *static_cast<const T*>(managed::ObjectUnbox(boxed)) : T{};
        }

        // Runs the call, then the pending-exception check whether the call returned or raised.
        template <class Call>
        auto Checked(Call&& call) -> decltype(call())
        {
            // The normal path's check stands inside the try as well. If it raises, the handler
            // below runs the check a second time, finds nothing pending because the first one
            // cleared it, and passes the raised exception on.
            try
            {
                // A void result cannot be stored in a variable, so the two cases need separate
                // code, although both make the call first and check afterwards.
                if constexpr (std::is_void_v<decltype(call())>)
                {
                    call();
                    AndroidJNIChecked_RaisePendingJavaException();
                }
                else
                {
                    // The result is kept in a local until the check has passed. If a Java
                    // exception is pending, the caller gets the raise and not a value that JNI
                    // leaves undefined.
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

        // Copies the runtime's buffer into a std::string and frees the buffer at once, so callers
        // own nothing of the runtime's. The callers in this code test the text for null first. An
        // embedded zero character would end the copy early.
        std::string Utf8(managed::String* text)
        {
            char* utf8 = managed::StringToUtf8(text);
            std::string result(utf8);
            managed::FreeText(utf8);
            return result;
        }
        // The same copy and release as Utf8, for a class's full name; the callers in this code
        // pass a class they know is not null.
        std::string TypeName(managed::Class* type)
        {
            char* name = managed::ClassGetFullName(type);
            std::string result(name);
            managed::FreeText(name);
            return result;
        }
        // The role word goes into the message, so the same helper serves return types, fields and
        // array elements: a role of "return" gives "JNI: Unknown return type 'X'". Being noreturn,
        // it can close functions that must otherwise return a value.
        [[noreturn]] void RaiseUnknownType(const char* role, managed::Class* type)
        {
            const std::string message = std::string("JNI: Unknown ") + role + " type '" + (type != nullptr ? TypeName(type) : "null") + "'";
            managed::RaiseException(managed::ExceptionNew(managed::GetCoreClass("System", "Exception"), message.c_str()));
        }

        managed::Class* SystemArray() { return managed::GetCoreClass("System", "Array"); }
        // Tests assignability to System.Array, so arrays of every element type and rank pass here.
        // The rank is limited later, when a signature is built.
        bool IsArrayType(managed::Class* type) { return type != nullptr && AndroidJavaMemberLookup_IsAssignableFrom(SystemArray(), type); }

        // Unchecked calls the check itself uses.
        intptr_t ExceptionOccurred()
        {
            static InternalCallSlot slot{JNI "INTERNAL_CALL_ExceptionOccurred(System.IntPtr&)"};
            // Starts at zero because zero means no exception is pending. A nonzero answer is a new
            // local reference to the throwable, which the caller has to release.
            intptr_t result = 0;
            CallInternal<void(intptr_t*)>(slot, &result);
            return result;
        }
        // JNI permits only a few functions while an exception is pending, so this has to run
        // before any class or method lookup made to describe the exception.
        void ExceptionClear()
        {
            static InternalCallSlot slot{JNI "ExceptionClear()"};
            CallInternal<void()>(slot);
        }
        // Answers a local reference that the caller must release. A failed lookup leaves a Java
        // exception pending, and this unchecked form does not look at it.
        intptr_t FindClass(managed::String* name)
        {
            static InternalCallSlot slot{JNI "INTERNAL_CALL_FindClass(System.String,System.IntPtr&)"};
            intptr_t result = 0;
            CallInternal<void(managed::String*, intptr_t*)>(slot, name, &result);
            return result;
        }
        // One body for the four lookups, whose internal calls share a parameter list; the slot
        // decides between method and field, instance and static. The ID it returns is not a
        // reference, so nothing has to be released.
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
        // Passes any value on, zero included. Cleanup code goes through
        // AndroidJNIChecked_DeleteLocalRef, which filters zero out first.
        void DeleteLocalRef(intptr_t reference)
        {
            static InternalCallSlot slot{JNI "DeleteLocalRef(System.IntPtr)"};
            CallInternal<void(intptr_t)>(slot, reference);
        }
        // Makes a second, independent reference. The one passed in stays alive and its owner still
        // has to release it.
        intptr_t NewGlobalRef(intptr_t reference)
        {
            static InternalCallSlot slot{JNI "INTERNAL_CALL_NewGlobalRef(System.IntPtr,System.IntPtr&)"};
            intptr_t result = 0;
            CallInternal<void(intptr_t, intptr_t*)>(slot, reference, &result);
            return result;
        }
        // An initial value of 0 fills the new array with Java nulls. The answer is a local
        // reference to the array.
        intptr_t NewObjectArrayUnchecked(int32_t size, intptr_t elementClass, intptr_t initial)
        {
            static InternalCallSlot slot{JNI "INTERNAL_CALL_NewObjectArray(System.Int32,System.IntPtr,System.IntPtr,System.IntPtr&)"};
            intptr_t result = 0;
            CallInternal<void(int32_t, intptr_t, intptr_t, intptr_t*)>(slot, size, elementClass, initial, &result);
            return result;
        }
        // Java keeps its own hold on the stored object, so the caller may release the value's
        // local reference straight afterwards.
        void SetObjectArrayElementUnchecked(intptr_t array, int32_t index, intptr_t value)
        {
            static InternalCallSlot slot{JNI "SetObjectArrayElement(System.IntPtr,System.Int32,System.IntPtr)"};
            CallInternal<void(intptr_t, int32_t, intptr_t)>(slot, array, index, value);
        }
        // Gives every kind one return type by boxing. A string is a managed object already and
        // goes back unboxed, and an object result is an IntPtr box around a local reference that
        // the caller now owns. No exception check is made here, which lets
        // RaisePendingJavaException use this function while it builds its report.
        managed::Object* CallMethodUnchecked(JavaKind kind, bool isStatic, intptr_t target, intptr_t methodID, managed::Array* args)
        {
            InternalCallSlot& slot = isStatic ? g_CallStaticMethod[int(kind)] : g_CallMethod[int(kind)];
            using Args = managed::Array*;
            // The template argument of each call must agree with the signature text in the slot
            // for that kind, because nothing else ties the C++ types to the internal call.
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
                    // Object results arrive through the out parameter. A Java null leaves or
                    // writes 0, which is boxed like any other handle and sorted out in
                    // ConvertResult.
                    intptr_t result = 0;
                    CallInternal<void(intptr_t, intptr_t, Args, intptr_t*)>(slot, target, methodID, args, &result);
                    return Box(kind, result);
                }
            }
            // The cases above return for each of the ten kinds, so only a number cast from outside
            // the enum gets here.
            return nullptr;
        }
        // Follows the boxing rules of CallMethodUnchecked: strings come back as they are, and an
        // object field comes back as a box holding a new local reference.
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
        // The kind's C++ type fixes both how the box is read and the internal call's last
        // parameter, so the two cannot drift apart. A null value writes zero.
        template <class T>
        void SetFieldAs(InternalCallSlot& slot, intptr_t object, intptr_t fieldID, managed::Object* value)
        {
            CallInternal<void(intptr_t, intptr_t, T)>(slot, object, fieldID, Unbox<T>(value));
        }
        // Expects value to be boxed in exactly the class that KindClass names for the kind. For
        // the Object kind that means an IntPtr box holding a handle, not a wrapper object.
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
                    // The managed string goes through as a reference, so null is passed on as null
                    // and is not replaced by an empty string.
                    CallInternal<void(intptr_t, intptr_t, managed::String*)>(slot, object, fieldID, static_cast<managed::String*>(value));
                    return;
                case JavaKind::Object: SetFieldAs<intptr_t>(slot, object, fieldID, value); return;
            }
        }
    }

    // ---- AndroidJNIChecked ----
    void AndroidJNIChecked_RaisePendingJavaException()
    {
        // Everything in this function uses unchecked calls. A checked one would end by calling
        // this function again from inside itself.
        const intptr_t throwable = ExceptionOccurred();
        if (throwable == 0)
            return;
        // Clearing comes before the lookups below, since JNI does not allow them with an exception
        // pending. The throwable's local reference stays valid and is used to fetch the texts.
        ExceptionClear();
        // Both start at zero so that the handler can release all three references whichever lookup
        // failed; the release skips zeros.
        intptr_t throwableClass = 0;
        intptr_t logClass = 0;
        managed::String* messageText = nullptr;
        managed::String* traceText = nullptr;
        try
        {
            throwableClass = FindClass(managed::StringNew("java/lang/Throwable"));
            logClass = FindClass(managed::StringNew("android/util/Log"));
            // The message is the Java toString text, which holds the exception's class name as
            // well as its own message. The stack trace comes from Android's Log class, whose
            // static helper takes the throwable as its one argument.
            const intptr_t textID = GetMemberID(g_GetMethodID, throwableClass, managed::StringNew("toString"), managed::StringNew("()Ljava/lang/String;"));
            const intptr_t traceID = GetMemberID(g_GetStaticMethodID, logClass, managed::StringNew("getStackTraceString"),
                                                 managed::StringNew("(Ljava/lang/Throwable;)Ljava/lang/String;"));
            messageText = static_cast<managed::String*>(CallMethodUnchecked(JavaKind::String, false, throwable, textID, managed::ArrayNew(managed::ClassOf<jvalue>(), 0)));
            managed::Array* args = managed::ArrayNew(managed::ClassOf<jvalue>(), 1);
            // The helper's parameter is a reference type, so the handle goes into the l member of
            // the single slot.
            static_cast<jvalue*>(managed::ArrayElementAddress(args, sizeof(jvalue), 0))->l = throwable;
            traceText = static_cast<managed::String*>(CallMethodUnchecked(JavaKind::String, true, logClass, traceID, args));
        }
        catch (...)
        {
            // If the report itself cannot be built, that failure goes to the caller. The Java
            // exception has been cleared by then and is not put back.
            AndroidJNIChecked_DeleteLocalRef(throwable);
            AndroidJNIChecked_DeleteLocalRef(throwableClass);
            AndroidJNIChecked_DeleteLocalRef(logClass);
            throw;
        }
        // The releases must come before the raise, because RaiseException does not return. Both
        // texts are managed strings by now and do not depend on the Java references.
        AndroidJNIChecked_DeleteLocalRef(throwable);
        AndroidJNIChecked_DeleteLocalRef(throwableClass);
        AndroidJNIChecked_DeleteLocalRef(logClass);
        managed::RaiseException(NewAndroidJavaCallException(messageText, traceText));
    }

    // ---- AndroidJavaCallException ----
    AndroidJavaCallException* NewAndroidJavaCallException(managed::String* message, managed::String* javaStackTrace)
    {
        // The exception is created without a message and its fields are set directly afterwards,
        // so no managed constructor takes part in carrying the Java texts.
        auto* exception = static_cast<AndroidJavaCallException*>(managed::ExceptionNew(managed::ClassOf<AndroidJavaCallException>(), nullptr));
        exception->m_Message = message;
        exception->javaStackTrace = javaStackTrace;
        return exception;
    }
    // Puts the Java stack trace in front of the managed one, so a reader sees the Java frames
    // where the failure began before the managed frames that led there.
    managed::String* AndroidJavaCallException_get_StackTrace(AndroidJavaCallException* self)
    {
        RequireReceiver(self);
        return managed::StringConcat(self->javaStackTrace, self->m_StackTraceText);
    }

    // Wants the slash form, such as java/lang/String. The class comes back as a local reference
    // for the caller to release, and a missing class is raised as an exception because JNI leaves
    // one pending.
    intptr_t AndroidJNIChecked_FindClass(managed::String* name)
    {
        return Checked([&] { return FindClass(name); });
    }
    // The class handle is a new local reference that the caller must release, as ConstructFromRef
    // does once it has made a global one.
    intptr_t AndroidJNIChecked_GetObjectClass(intptr_t object)
    {
        static InternalCallSlot slot{JNI "INTERNAL_CALL_GetObjectClass(System.IntPtr,System.IntPtr&)"};
        return Checked([&] {
            intptr_t result = 0;
            CallInternal<void(intptr_t, intptr_t*)>(slot, object, &result);
            return result;
        });
    }
    // JNI reports a missing method with a pending exception, so through the check this raises
    // instead of answering 0. ResolveMethodIDDirect is the form that turns the raise back into 0.
    intptr_t AndroidJNIChecked_GetMethodID(intptr_t klass, managed::String* name, managed::String* signature, bool isStatic)
    {
        return Checked([&] { return GetMemberID(isStatic ? g_GetStaticMethodID : g_GetMethodID, klass, name, signature); });
    }
    intptr_t AndroidJNIChecked_GetFieldID(intptr_t klass, managed::String* name, managed::String* signature, bool isStatic)
    {
        return Checked([&] { return GetMemberID(isStatic ? g_GetStaticFieldID : g_GetFieldID, klass, name, signature); });
    }
    // Each call makes a new Java string with its own local reference. In argument arrays
    // ReleaseJniArgs is what gives those back.
    intptr_t AndroidJNIChecked_NewStringUTF(managed::String* text)
    {
        static InternalCallSlot slot{JNI "INTERNAL_CALL_NewStringUTF(System.String,System.IntPtr&)"};
        return Checked([&] {
            intptr_t result = 0;
            CallInternal<void(managed::String*, intptr_t*)>(slot, text, &result);
            return result;
        });
    }
    // The text arrives as a managed string, so there is no Java buffer to release; the Java
    // string's reference stays with the caller.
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
    // Gives a new local reference for each element, so a loop over an array has to release or take
    // over one reference per step.
    intptr_t AndroidJNIChecked_GetObjectArrayElement(intptr_t array, int32_t index)
    {
        static InternalCallSlot slot{JNI "INTERNAL_CALL_GetObjectArrayElement(System.IntPtr,System.Int32,System.IntPtr&)"};
        return Checked([&] {
            intptr_t result = 0;
            CallInternal<void(intptr_t, int32_t, intptr_t*)>(slot, array, index, &result);
            return result;
        });
    }
    // The method ID must belong to a constructor of klass, and args must match its signature slot
    // by slot, because JNI reads the jvalues by that signature alone.
    intptr_t AndroidJNIChecked_NewObject(intptr_t klass, intptr_t methodID, managed::Array* args)
    {
        static InternalCallSlot slot{JNI "INTERNAL_CALL_NewObject(System.IntPtr,System.IntPtr,VeltoEngine.jvalue[],System.IntPtr&)"};
        return Checked([&] {
            intptr_t result = 0;
            CallInternal<void(intptr_t, intptr_t, managed::Array*, intptr_t*)>(slot, klass, methodID, args, &result);
            return result;
        });
    }
    namespace
    {
        // Shared by methods and fields, which differ only in the slot. The reflected object is
        // merely read, and its reference stays with the caller.
        intptr_t FromReflected(InternalCallSlot& slot, intptr_t reflected)
        {
            return Checked([&] {
                intptr_t result = 0;
                CallInternal<void(intptr_t, intptr_t*)>(slot, reflected, &result);
                return result;
            });
        }
    }
    // Serves constructors too, since JNI turns both reflected methods and reflected constructors
    // into IDs with this one function.
    intptr_t AndroidJNIChecked_FromReflectedMethod(intptr_t reflected)
    {
        static InternalCallSlot slot{JNI "INTERNAL_CALL_FromReflectedMethod(System.IntPtr,System.IntPtr&)"};
        return FromReflected(slot, reflected);
    }
    intptr_t AndroidJNIChecked_FromReflectedField(intptr_t reflected)
    {
        static InternalCallSlot slot{JNI "INTERNAL_CALL_FromReflectedField(System.IntPtr,System.IntPtr&)"};
        return FromReflected(slot, reflected);
    }
    // For a static call target is the class handle, otherwise the object handle. Swapping the two
    // would hand JNI a reference of the wrong sort for the method ID.
    void AndroidJNIChecked_CallVoidMethod(bool isStatic, intptr_t target, intptr_t methodID, managed::Array* args)
    {
        static InternalCallSlot instanceSlot{JNI "CallVoidMethod(System.IntPtr,System.IntPtr,VeltoEngine.jvalue[])"};
        static InternalCallSlot staticSlot{JNI "CallStaticVoidMethod(System.IntPtr,System.IntPtr,VeltoEngine.jvalue[])"};
        Checked([&] { CallInternal<void(intptr_t, intptr_t, managed::Array*)>(isStatic ? staticSlot : instanceSlot, target, methodID, args); });
    }
    // Takes the result as a box, or as the string itself, in the form CallMethodUnchecked makes
    // it, and gives it out only after the exception check.
    managed::Object* AndroidJNIChecked_CallMethod(JavaKind kind, bool isStatic, intptr_t target, intptr_t methodID, managed::Array* args)
    {
        return Checked([&] { return CallMethodUnchecked(kind, isStatic, target, methodID, args); });
    }
    managed::Object* AndroidJNIChecked_GetStaticField(JavaKind kind, intptr_t klass, intptr_t fieldID)
    {
        return Checked([&] { return GetStaticFieldUnchecked(kind, klass, fieldID); });
    }
    // The value must already be boxed for the kind; SetImpl does this for wrappers and arrays by
    // boxing their handle as an IntPtr.
    void AndroidJNIChecked_SetField(JavaKind kind, intptr_t object, intptr_t fieldID, managed::Object* value)
    {
        Checked([&] { SetFieldUnchecked(kind, object, fieldID, value); });
    }
    managed::Array* AndroidJNIChecked_FromArray(JavaKind kind, intptr_t array)
    {
        // The table behind this has eight rows, so String (8) and Object (9) answer null without a
        // call. Arrays of those are read element by element in FromJavaArray.
        if (int(kind) >= 8)
            return nullptr;
        return Checked([&] { return CallInternal<managed::Array*(intptr_t)>(g_FromArray[int(kind)], array); });
    }
    intptr_t AndroidJNIChecked_ToArray(JavaKind kind, managed::Array* array)
    {
        // The same bound as in FromArray, with 0 as the answer. String and object arrays are built
        // through other calls.
        if (int(kind) >= 8)
            return 0;
        return Checked([&] {
            intptr_t result = 0;
            CallInternal<void(managed::Array*, intptr_t*)>(g_ToArray[int(kind)], array, &result);
            return result;
        });
    }
    // elements is an IntPtr array of handles, where a zero stands for a Java null. elementClass
    // becomes the component type of the new Java array.
    intptr_t AndroidJNIChecked_ToObjectArray(managed::Array* elements, intptr_t elementClass)
    {
        static InternalCallSlot slot{JNI "INTERNAL_CALL_ToObjectArray(System.IntPtr[],System.IntPtr,System.IntPtr&)"};
        return Checked([&] {
            intptr_t result = 0;
            CallInternal<void(managed::Array*, intptr_t, intptr_t*)>(slot, elements, elementClass, &result);
            return result;
        });
    }
    // Skipping zero lets cleanup code release variables that were perhaps not set yet. No
    // exception check follows, so this can run in a catch block, or inside
    // RaisePendingJavaException, without raising a second exception or recursing.
    void AndroidJNIChecked_DeleteLocalRef(intptr_t reference)
    {
        if (reference != 0)
            DeleteLocalRef(reference);
    }
    // Zero is skipped for empty holders, such as the objectRef of an AndroidJavaType, which was
    // made from 0.
    void AndroidJNIChecked_DeleteGlobalRef(intptr_t reference)
    {
        static InternalCallSlot slot{JNI "DeleteGlobalRef(System.IntPtr)"};
        if (reference != 0)
            CallInternal<void(intptr_t)>(slot, reference);
    }

    // ---- AndroidJavaMemberLookup ----
    bool AndroidJavaMemberLookup_IsPrimitive(managed::Class* type) { return type != nullptr && managed::ClassIsPrimitive(type); }
    // Asks whether a value of class from fits into type. The arguments change places on the way to
    // ClassIsSubclassOf, which takes the derived class first.
    bool AndroidJavaMemberLookup_IsAssignableFrom(managed::Class* type, managed::Class* from)
    {
        return type != nullptr && from != nullptr && managed::ClassIsSubclassOf(from, type);
    }

    // ---- JavaGlobalRef ----
    JavaGlobalRef* NewJavaGlobalRef(intptr_t r)
    {
        auto* holder = static_cast<JavaGlobalRef*>(managed::ObjectNew(managed::ClassOf<JavaGlobalRef>()));
        // The holder gets its own global reference and the caller keeps the one passed in. Zero
        // makes an empty holder without a JNI call, so a wrapper can have a holder even where it
        // has no object.
        holder->reference = r == 0 ? 0 : NewGlobalRef(r);
        return holder;
    }
    // Does not look at the disposed flag, so a released holder still answers its old number. Calls
    // into Java go through UsableReference, which tests the flag first.
    intptr_t JavaGlobalRef_op_Implicit(JavaGlobalRef* self)
    {
        if (self == nullptr)
            managed::RaiseNullReference(nullptr);
        return self->reference;
    }
    void JavaGlobalRef_Dispose(JavaGlobalRef* self)
    {
        RequireReceiver(self);
        // An explicit Dispose and the finalizer can both get here; the flag keeps the global
        // reference from being deleted twice.
        if (self->disposed)
            return;
        // The flag is set before the delete, so a nested or repeated call stops at the test above.
        // The reference field keeps its number, which makes the flag the only sign of release.
        self->disposed = true;
        AndroidJNIChecked_DeleteGlobalRef(self->reference);
    }

    // ---- AndroidJavaInstance ----
    bool g_AndroidJavaTraceEnabled = false;
    namespace
    {
        AndroidJavaType* g_ClassOfClasses = nullptr;  // AndroidJavaInstance.classOfClasses, never released

        void JavaGlobalRef_Finalize(JavaGlobalRef* self) { JavaGlobalRef_Dispose(self); }
        void AndroidJavaInstance_Finalize(AndroidJavaInstance* self) { AndroidJavaInstance_Dispose(self); }
        void AndroidJavaInstance_DisposeWith(AndroidJavaInstance* self, bool) { AndroidJavaInstance_Dispose(self); }
        // Stands for the parameterless managed Dispose. With the references released there is
        // nothing left to finalize, so the collector is told to skip this object; the plain C++
        // Dispose does not do that.
        void AndroidJavaInstance_DisposeAndSuppress(AndroidJavaInstance* self)
        {
            AndroidJavaInstance_Dispose(self);
            managed::GCSuppressFinalize(self);
        }
        // This and the next function only widen the return type to Object for the declarations
        // further down, where the precise managed class is given with Returns.
        managed::Object* WrapLocalInstanceObject(intptr_t localRef) { return AndroidJavaInstance_WrapLocalInstance(localRef); }
        managed::Object* WrapLocalTypeObject(intptr_t localRef) { return AndroidJavaInstance_WrapLocalType(localRef); }
        // Leaves both holders null. Dispose allows for that, while a call through such an object
        // raises a null reference in UsableReference.
        void AndroidJavaInstance_ConstructNothing(AndroidJavaInstance*) {}

        // The reference a call goes through. The references of a disposed wrapper are released
        // already, so a call through one never reaches the Java side.
        intptr_t UsableReference(JavaGlobalRef* holder)
        {
            // Only a disposed holder is treated here. A null one falls through to op_Implicit,
            // which raises the null reference.
            if (holder != nullptr && holder->disposed)
                managed::RaiseByName("System", "ObjectDisposedException", "The Java object of this AndroidJavaInstance was disposed.");
            return JavaGlobalRef_op_Implicit(holder);
        }
        // Calls that need an object or class handle take it from these two, so a disposed wrapper
        // fails on the managed side before a stale handle can get to JNI.
        intptr_t UsableObjectRef(AndroidJavaInstance* self) { return UsableReference(self->objectRef); }
        intptr_t UsableClassRef(AndroidJavaInstance* self) { return UsableReference(self->classRef); }
        // Stands in for a null argument list: passing null where an argument array is expected
        // means one null argument, not none. Its signature is therefore (Ljava/lang/Object;) and
        // not ().
        managed::Array* OneNullArgument() { return managed::ArrayNew(managed::GetCoreClass("System", "Object"), 1); }
        // Accepts null because the cleanup paths call it for lookups that may have answered
        // nothing.
        void DisposeTemporary(AndroidJavaInstance* wrapper)
        {
            if (wrapper != nullptr)
                AndroidJavaInstance_Dispose(wrapper);
        }
    }

    // Only borrows jobject: the holder makes a global reference of its own, and the caller still
    // releases what it passed in. The object's class is fetched now, since method lookups need it
    // even for instance calls.
    void AndroidJavaInstance_ConstructFromRef(AndroidJavaInstance* self, intptr_t jobject)
    {
        RequireReceiver(self);
        // A zero handle is refused, so code that may have a Java null in hand tests for it before
        // wrapping.
        if (jobject == 0)
            managed::RaiseException(managed::ExceptionNew(managed::GetCoreClass("System", "Exception"), "JNI: Init'd AndroidJavaInstance with null ptr!"));
        const intptr_t klass = AndroidJNIChecked_GetObjectClass(jobject);
        self->objectRef = NewJavaGlobalRef(jobject);
        self->classRef = NewJavaGlobalRef(klass);
        // The class reference came from GetObjectClass as a local one. Once the holder has its
        // global reference, the local one would only take up space in the local table.
        AndroidJNIChecked_DeleteLocalRef(klass);
    }
    void AndroidJavaType_ConstructFromRef(AndroidJavaType* self, intptr_t jclass)
    {
        RequireReceiver(self);
        if (jclass == 0)
            managed::RaiseException(managed::ExceptionNew(managed::GetCoreClass("System", "Exception"), "JNI: Init'd AndroidJavaType with null ptr!"));
        self->classRef = NewJavaGlobalRef(jclass);
        // An empty holder, not null, so GetRawObject on a type wrapper answers 0 where a null
        // holder would raise.
        self->objectRef = NewJavaGlobalRef(0);
    }

    // Takes over localRef: after this the wrapper's global reference keeps the object alive and
    // the caller must not use or release the local one. ConstructFromRef raises for zero, and in
    // that case no wrapper comes back.
    AndroidJavaInstance* AndroidJavaInstance_WrapLocalInstance(intptr_t localRef)
    {
        auto* wrapper = static_cast<AndroidJavaInstance*>(managed::ObjectNew(managed::ClassOf<AndroidJavaInstance>()));
        AndroidJavaInstance_ConstructFromRef(wrapper, localRef);
        AndroidJNIChecked_DeleteLocalRef(localRef);
        return wrapper;
    }
    // The same handover as for instances, but the handle is taken as a class, so it goes into
    // classRef and not into objectRef.
    AndroidJavaType* AndroidJavaInstance_WrapLocalType(intptr_t localRef)
    {
        auto* wrapper = static_cast<AndroidJavaType*>(managed::ObjectNew(managed::ClassOf<AndroidJavaType>()));
        AndroidJavaType_ConstructFromRef(wrapper, localRef);
        AndroidJNIChecked_DeleteLocalRef(localRef);
        return wrapper;
    }

    AndroidJavaType* AndroidJavaInstance_ClassOfClasses()
    {
        // Looked up on first use and then shared by all later calls. If the lookup raises, the
        // variable stays null and the next call tries again. The wrapper is shared, so callers
        // must not dispose it.
        if (g_ClassOfClasses == nullptr)
        {
            const intptr_t klass = AndroidJNIChecked_FindClass(managed::StringNew("java/lang/Class"));
            g_ClassOfClasses = AndroidJavaInstance_WrapLocalType(klass);  // the local reference is released
        }
        return g_ClassOfClasses;
    }

    // Finds a class by calling Java's own Class.forName and wraps the Class object it answers.
    // Callers own that wrapper and dispose it once they have made their own reference from it.
    AndroidJavaInstance* AndroidJavaInstance_FindClassObject(managed::String* className)
    {
        if (className == nullptr)
            managed::RaiseArgumentNull("className");
        std::string name = Utf8(className);
        // Class.forName wants dots where JNI wants slashes, and replacing them lets callers use
        // either: java/lang/String and java.lang.String both end as the latter.
        std::replace(name.begin(), name.end(), '/', '.');
        managed::Array* args = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 1);
        managed::ArraySetRef(args, 0, managed::StringNew(name.c_str()));
        // This goes through the ordinary typed static call, so a class that Java cannot find comes
        // back as a raised AndroidJavaCallException.
        return static_cast<AndroidJavaInstance*>(
            AndroidJavaInstance_CallStatic(AndroidJavaInstance_ClassOfClasses(), managed::ClassOf<AndroidJavaInstance>(), managed::StringNew("forName"), args));
    }

    // Messages are built before this test, so tracing saves only the logging when it is off, not
    // the string work of the callers.
    void AndroidJavaInstance_DebugTrace(managed::String* message)
    {
        if (g_AndroidJavaTraceEnabled)
            Debug_Log(message);
    }

    // Finds the class, resolves a constructor from the runtime types of the arguments and creates
    // the object. The nested try blocks match the two things to give back, the class object
    // outside and the converted arguments inside.
    void AndroidJavaInstance_Construct(AndroidJavaInstance* self, managed::String* className, managed::Array* args)
    {
        RequireReceiver(self);
        AndroidJavaInstance_DebugTrace(managed::StringConcat(managed::StringNew("AndroidJavaInstance: new instance of "), className));
        // A replacement array is made before anything reads args, because the signature, the
        // conversion and the release all have to see the same list.
        if (args == nullptr)
            args = OneNullArgument();
        AndroidJavaInstance* classObject = AndroidJavaInstance_FindClassObject(className);
        try
        {
            if (classObject == nullptr)
                managed::RaiseNullReference(nullptr);  // the lookup answered no class object
            // The Class object's handle doubles as JNI's class handle, so the raw object of the
            // lookup becomes this wrapper's classRef. The new global reference is what lets
            // classObject be disposed below.
            self->classRef = NewJavaGlobalRef(AndroidJavaInstance_GetRawObject(classObject));
            const intptr_t klass = JavaGlobalRef_op_Implicit(self->classRef);
            managed::Array* jniArgs = AndroidJNIHelper_BuildJniArgs(args);
            try
            {
                // The signature always ends in V, as JNI treats a constructor as a void method:
                // the arguments 5 and "a" give (ILjava/lang/String;)V.
                const intptr_t constructor = AndroidJNIHelper_ResolveConstructorID(klass, AndroidJNIHelper_BuildVoidSignature(args));
                const intptr_t object = AndroidJNIChecked_NewObject(klass, constructor, jniArgs);
                // The global reference must exist before the local one is released, otherwise the
                // new Java object would for a moment have nothing to hold it.
                self->objectRef = NewJavaGlobalRef(object);
                AndroidJNIChecked_DeleteLocalRef(object);
            }
            catch (...)
            {
                // The converted arguments hold local references of their own, which have to be
                // given back whether or not the constructor succeeded.
                AndroidJNIHelper_ReleaseJniArgs(args, jniArgs);
                throw;
            }
            AndroidJNIHelper_ReleaseJniArgs(args, jniArgs);
        }
        catch (...)
        {
            DisposeTemporary(classObject);
            throw;
        }
        // The normal path disposes the temporary class object at once and does not wait for the
        // garbage collector to finalize it.
        DisposeTemporary(classObject);
    }
    // Like the instance constructor up to the class lookup, but nothing is created in Java: the
    // class goes into classRef, and objectRef becomes an empty holder.
    void AndroidJavaType_Construct(AndroidJavaType* self, managed::String* className)
    {
        RequireReceiver(self);
        AndroidJavaInstance_DebugTrace(managed::StringConcat(managed::StringNew("AndroidJavaType: class "), className));
        AndroidJavaInstance* classObject = AndroidJavaInstance_FindClassObject(className);
        try
        {
            if (classObject == nullptr)
                managed::RaiseNullReference(nullptr);
            self->classRef = NewJavaGlobalRef(AndroidJavaInstance_GetRawObject(classObject));
            self->objectRef = NewJavaGlobalRef(0);
        }
        catch (...)
        {
            DisposeTemporary(classObject);
            throw;
        }
        DisposeTemporary(classObject);
    }
    // Allocates and then constructs. If construction raises, no wrapper comes back, and any holder
    // already set is left to the finalizer, whose Dispose accepts the null one.
    AndroidJavaInstance* NewAndroidJavaInstance(managed::String* className, managed::Array* args)
    {
        auto* wrapper = static_cast<AndroidJavaInstance*>(managed::ObjectNew(managed::ClassOf<AndroidJavaInstance>()));
        AndroidJavaInstance_Construct(wrapper, className, args);
        return wrapper;
    }
    AndroidJavaType* NewAndroidJavaType(managed::String* className)
    {
        auto* wrapper = static_cast<AndroidJavaType*>(managed::ObjectNew(managed::ClassOf<AndroidJavaType>()));
        AndroidJavaType_Construct(wrapper, className);
        return wrapper;
    }

    namespace
    {
        // The common body of the four-way choice between instance and static calls without a
        // result. For static calls the class handle is both where the method is looked up and what
        // it is called on.
        void CallWithoutResult(AndroidJavaInstance* self, bool isStatic, managed::String* methodName, managed::Array* args)
        {
            RequireReceiver(self);
            if (args == nullptr)
                args = OneNullArgument();
            const intptr_t klass = UsableClassRef(self);
            const intptr_t target = isStatic ? klass : UsableObjectRef(self);
            // The ID is resolved before the arguments are converted, so a method that cannot be
            // found leaves no local references to release.
            const intptr_t methodID = AndroidJNIHelper_ResolveMethodID(klass, methodName, AndroidJNIHelper_BuildVoidSignature(args), isStatic);
            managed::Array* jniArgs = AndroidJNIHelper_BuildJniArgs(args);
            try
            {
                AndroidJNIChecked_CallVoidMethod(isStatic, target, methodID, jniArgs);
            }
            catch (...)
            {
                // The same release stands on the normal path below; one of the two runs for each
                // call, so no argument reference is released twice.
                AndroidJNIHelper_ReleaseJniArgs(args, jniArgs);
                throw;
            }
            AndroidJNIHelper_ReleaseJniArgs(args, jniArgs);
        }
    }
    void AndroidJavaInstance_CallVoid(AndroidJavaInstance* self, managed::String* methodName, managed::Array* args)
    {
        CallWithoutResult(self, false, methodName, args);
    }
    void AndroidJavaInstance_CallStaticVoid(AndroidJavaInstance* self, managed::String* methodName, managed::Array* args)
    {
        CallWithoutResult(self, true, methodName, args);
    }

    // The handle stays the wrapper's property: it is good only while the wrapper is not disposed,
    // and the caller must not delete it. A type wrapper answers 0 here.
    intptr_t AndroidJavaInstance_GetRawObject(AndroidJavaInstance* self)
    {
        RequireReceiver(self);
        return JavaGlobalRef_op_Implicit(self->objectRef);
    }
    // The same terms as GetRawObject. For an instance this is the class fetched when the wrapper
    // was made.
    intptr_t AndroidJavaInstance_GetRawClass(AndroidJavaInstance* self)
    {
        RequireReceiver(self);
        return JavaGlobalRef_op_Implicit(self->classRef);
    }
    intptr_t AndroidJavaInstance_GetObjectReference(AndroidJavaInstance* self) { return AndroidJavaInstance_GetRawObject(self); }
    intptr_t AndroidJavaInstance_GetClassReference(AndroidJavaInstance* self) { return AndroidJavaInstance_GetRawClass(self); }
    // Either holder can be null after the empty constructor or a construction that raised midway.
    // Calling this again is harmless, because each holder remembers that it was disposed.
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
            // A primitive result arrives boxed already, and CastStrict makes sure that the box is
            // of the requested type.
            const int primitive = PrimitiveKindOf(type);
            if (primitive >= 0)
                return CastStrict(boxed, type);
            if (type == managed::GetCoreClass("System", "String"))
                return boxed;
            const intptr_t handle = Unbox<intptr_t>(boxed);
            // A Java null becomes a managed null here, because the wrapping functions would raise
            // for a zero handle. For other handles the wrapper takes over the local reference.
            if (type == managed::ClassOf<AndroidJavaType>())
                return handle == 0 ? nullptr : AndroidJavaInstance_WrapLocalType(handle);
            if (type == managed::ClassOf<AndroidJavaInstance>())
                return handle == 0 ? nullptr : AndroidJavaInstance_WrapLocalInstance(handle);
            if (handle == 0)
                return nullptr;
            // Only array types are left at this point, as RequestedKind refused the rest. The
            // conversion copies the elements and leaves the Java array's reference alone, so it is
            // released here on both paths.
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
            // Passes the -1 of an unmapped primitive on to the caller, which then makes no Java
            // call and uses a default value or does nothing.
            if (AndroidJavaMemberLookup_IsPrimitive(type))
                return PrimitiveKindOf(type);
            if (type == managed::GetCoreClass("System", "String"))
                return int(JavaKind::String);
            // The two wrapper classes are compared exactly, so another class derived from
            // AndroidJavaInstance is refused. All three forms are fetched as plain handles and
            // told apart afterwards in ConvertResult.
            if (type == managed::ClassOf<AndroidJavaType>() || type == managed::ClassOf<AndroidJavaInstance>() || IsArrayType(type))
                return int(JavaKind::Object);
            RaiseUnknownType(role, type);
        }

        managed::Object* DefaultValue(managed::Class* type)
        {
            // Sixteen zero bytes cover the widest primitive, which takes eight, so boxing does not
            // read past the buffer whatever primitive is asked for.
            const uint64_t zero[2] = {0, 0};
            return managed::ValueBox(type, zero);
        }

        managed::Object* CallTyped(AndroidJavaInstance* self, bool isStatic, managed::Class* returnType, managed::String* methodName, managed::Array* args)
        {
            RequireReceiver(self);
            if (args == nullptr)
                args = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 1);
            // Runs before any Java call, so an unsupported return type is reported without a
            // lookup or a conversion having been made.
            const int kind = RequestedKind(returnType, "return");
            const intptr_t klass = UsableClassRef(self);
            // Here the return type is part of the signature: asking for Int32 with the argument
            // "x" looks for (Ljava/lang/String;)I. A method that returns a different type is a
            // different signature.
            const intptr_t methodID = AndroidJNIHelper_ResolveMethodIDOfType(returnType, klass, methodName, args, isStatic);
            managed::Array* jniArgs = AndroidJNIHelper_BuildJniArgs(args);
            managed::Object* result = nullptr;
            try
            {
                // A primitive outside the eight kinds has no row in the call tables, so the answer
                // is its boxed zero.
                if (kind < 0)
                    result = DefaultValue(returnType);
                else
                {
                    // The object handle is fetched only for instance calls, since the objectRef of
                    // a type wrapper is an empty holder.
                    const intptr_t target = isStatic ? klass : UsableObjectRef(self);
                    result = AndroidJNIChecked_CallMethod(JavaKind(kind), isStatic, target, methodID, jniArgs);
                }
            }
            catch (...)
            {
                AndroidJNIHelper_ReleaseJniArgs(args, jniArgs);
                throw;
            }
            // Released before the result is converted. An object result has its own local
            // reference, so letting go of the arguments does not affect it, even when the method
            // returned one of them.
            AndroidJNIHelper_ReleaseJniArgs(args, jniArgs);
            return kind < 0 ? result : ConvertResult(returnType, result);
        }
    }

    // Starts the lookup in the wrapper's own class and calls on its object; everything else is
    // shared with the static form below.
    managed::Object* AndroidJavaInstance_CallImpl(AndroidJavaInstance* self, managed::Class* returnType, managed::String* methodName, managed::Array* args)
    {
        return CallTyped(self, false, returnType, methodName, args);
    }
    managed::Object* AndroidJavaInstance_CallStaticImpl(AndroidJavaInstance* self, managed::Class* returnType, managed::String* methodName, managed::Array* args)
    {
        return CallTyped(self, true, returnType, methodName, args);
    }
    // Follows CallTyped without the arguments: type check, field ID from the type's descriptor,
    // read, conversion. An Int32 field, for example, is looked up with the descriptor I.
    managed::Object* AndroidJavaInstance_GetStaticImpl(AndroidJavaInstance* self, managed::Class* fieldType, managed::String* fieldName)
    {
        RequireReceiver(self);
        const int kind = RequestedKind(fieldType, "field");
        const intptr_t klass = UsableClassRef(self);
        const intptr_t fieldID = AndroidJNIHelper_ResolveFieldIDOfType(fieldType, klass, fieldName, true);
        if (kind < 0)
            return DefaultValue(fieldType);
        return ConvertResult(fieldType, AndroidJNIChecked_GetStaticField(JavaKind(kind), klass, fieldID));
    }
    // Writes an instance field, as the false in the ID lookup says. The field is matched by the
    // descriptor of fieldType and not by the value, so a null value still finds its field.
    void AndroidJavaInstance_SetImpl(AndroidJavaInstance* self, managed::Class* fieldType, managed::String* fieldName, managed::Object* value)
    {
        RequireReceiver(self);
        const int kind = RequestedKind(fieldType, "field");
        const intptr_t fieldID = AndroidJNIHelper_ResolveFieldIDOfType(fieldType, UsableClassRef(self), fieldName, false);
        // An unmapped primitive has no setter row. The lookup above has run by then, so a field
        // that cannot be found is still reported.
        if (kind < 0)
            return;
        const intptr_t object = UsableObjectRef(self);
        // Primitives and strings go straight to the setter of their kind. Only objects and arrays
        // need a handle made from the value first.
        if (kind != int(JavaKind::Object))
        {
            AndroidJNIChecked_SetField(JavaKind(kind), object, fieldID, value);
            return;
        }
        if (fieldType == managed::ClassOf<AndroidJavaType>() || fieldType == managed::ClassOf<AndroidJavaInstance>())
        {
            auto* wrapper = static_cast<AndroidJavaInstance*>(value);
            intptr_t reference = 0;
            // A type wrapper stores its class handle, and an instance wrapper its object handle. A
            // null wrapper leaves 0, which writes a Java null into the field.
            if (wrapper != nullptr)
                reference = fieldType == managed::ClassOf<AndroidJavaType>() ? UsableClassRef(wrapper) : UsableObjectRef(wrapper);
            // SetField reads the Object kind from an IntPtr box, so the bare handle has to be
            // boxed first.
            AndroidJNIChecked_SetField(JavaKind::Object, object, fieldID, Box(JavaKind::Object, reference));
            return;
        }
        // Builds a new Java array with a local reference of its own. The field holds the array
        // once it is set, so the local reference is released on both paths. A null array gives 0,
        // which clears the field.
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
        // Set when the classes are declared. Until then IsAction answers false for every value, as
        // there is no delegate class to compare with.
        managed::Class* g_ActionClass = nullptr;  // VeltoEngine.AndroidJavaAction

        managed::Class* StringClass() { return managed::GetCoreClass("System", "String"); }
        managed::Class* ObjectClass() { return managed::GetCoreClass("System", "Object"); }
        // Compares the exact class, so other delegate types do not count as actions. IsProxy below
        // asks for an instance instead, so that classes derived from AndroidJavaProxy are
        // accepted.
        bool IsAction(managed::Object* value) { return value != nullptr && g_ActionClass != nullptr && managed::ObjectGetClass(value) == g_ActionClass; }
        bool IsProxy(managed::Object* value) { return value != nullptr && managed::ObjectIsInstanceOf(value, managed::ClassOf<AndroidJavaProxy>()); }

        // "L" + the class's name + ";", the name asked from the Java class object. The name query
        // answers the dotted form, which a descriptor spells with slashes.
        std::string DescriptorOfClassObject(AndroidJavaInstance* classObject)
        {
            // A name of null gives an empty text and so the descriptor "L;", not a failure at this
            // point.
            auto* name = static_cast<managed::String*>(AndroidJavaInstance_Call(classObject, StringClass(), managed::StringNew("getName"), managed::ArrayNew(ObjectClass(), 0)));
            std::string text = name != nullptr ? Utf8(name) : std::string();
            // For example java.util.ArrayList becomes java/util/ArrayList, and the result is
            // Ljava/util/ArrayList;.
            std::replace(text.begin(), text.end(), '.', '/');
            return "L" + text + ";";
        }
        // The descriptor of a Java class object the wrapper only borrows.
        std::string DescriptorOfClassRef(intptr_t klass)
        {
            // The temporary wrapper makes global references of its own, so disposing it leaves the
            // caller's klass untouched. That is what allows the handle to be borrowed from a live
            // wrapper.
            auto* classObject = static_cast<AndroidJavaInstance*>(managed::ObjectNew(managed::ClassOf<AndroidJavaInstance>()));
            AndroidJavaInstance_ConstructFromRef(classObject, klass);
            try
            {
                std::string descriptor = DescriptorOfClassObject(classObject);
                AndroidJavaInstance_Dispose(classObject);
                return descriptor;
            }
            catch (...)
            {
                AndroidJavaInstance_Dispose(classObject);
                throw;
            }
        }

        // The message ends in "equal" when the signature was asked for a type itself and in
        // "instance" when it was asked for a value, which tells a reader which path failed.
        [[noreturn]] void RaiseNoSignature(managed::Class* type, managed::Object* value, bool valueIsType)
        {
            std::string valueText = "null";
            if (value != nullptr)
                if (managed::String* text = managed::ObjectToString(value))
                    valueText = Utf8(text);
            const std::string message = "JNI: Unknown signature for type '" + (type != nullptr ? TypeName(type) : std::string("null")) + "' (obj = " + valueText + ") " +
                                        (valueIsType ? "equal" : "instance");
            managed::RaiseException(managed::ExceptionNew(managed::GetCoreClass("System", "Exception"), message.c_str()));
        }

        // The descriptor of type; value is what it came from (the type object itself when valueIsType).
        std::string Signature(managed::Class* type, managed::Object* value, bool valueIsType)
        {
            if (AndroidJavaMemberLookup_IsPrimitive(type))
            {
                const int kind = PrimitiveKindOf(type);
                // A primitive without a kind gives an empty descriptor and raises nothing, so it
                // adds no characters to the signature.
                return kind >= 0 ? kDescriptors[kind] : "";
            }
            if (type == StringClass())
                return kStringDescriptor;
            // This has to read the value and not its class: the managed proxy class means nothing
            // to Java, so the interface it implements is named instead. With only a type there is
            // no proxy to ask.
            if (!valueIsType && IsProxy(value))
                return DescriptorOfClassRef(AndroidJavaInstance_GetRawClass(static_cast<AndroidJavaProxy*>(value)->interfaceClass));
            if (type != nullptr && type == g_ActionClass)
                return kRunnableDescriptor;
            if (type == managed::ClassOf<AndroidJavaType>())
                return kClassDescriptor;
            if (type == managed::ClassOf<AndroidJavaInstance>())
            {
                // From the type alone the Java class is unknown, so java.lang.Object is used. This
                // is what a return type of AndroidJavaInstance turns into.
                if (valueIsType)
                    return kObjectDescriptor;
                // For a real object, Java is asked for its class. The signature therefore names
                // the runtime class, such as Ljava/util/ArrayList;, even where the method was
                // declared with List.
                auto* object = static_cast<AndroidJavaInstance*>(value);
                auto* classObject = static_cast<AndroidJavaInstance*>(
                    AndroidJavaInstance_Call(object, managed::ClassOf<AndroidJavaInstance>(), managed::StringNew("getClass"), managed::ArrayNew(ObjectClass(), 0)));
                try
                {
                    // Raised inside the try so that the one handler covers it; the cleanup there
                    // accepts the null class object.
                    if (classObject == nullptr)
                        managed::RaiseNullReference(nullptr);
                    std::string descriptor = DescriptorOfClassObject(classObject);
                    AndroidJavaInstance_Dispose(classObject);
                    return descriptor;
                }
                catch (...)
                {
                    DisposeTemporary(classObject);
                    throw;
                }
            }
            if (IsArrayType(type))
            {
                // Java has arrays of arrays but no rectangular ones, so only rank 1 can be
                // described. A jagged int[][] has rank 1 and passes.
                if (managed::ClassGetRank(type) != 1)
                {
                    const std::string message = "JNI: System.Array in n dimensions is not allowed: '" + TypeName(type) + "'";
                    managed::RaiseException(managed::ExceptionNew(managed::GetCoreClass("System", "Exception"), message.c_str()));
                }
                managed::Class* element = managed::ClassGetElementClass(type);
                // Recurses on the element type: int[] gives [I, string[] gives [Ljava/lang/String;
                // and int[][] gives [[I. The elements are not examined, so an array of instance
                // wrappers is described as an array of Object.
                return "[" + Signature(element, managed::ClassGetSystemType(element), true);
            }
            RaiseNoSignature(type, value, valueIsType);
        }
        std::string SignatureOfValue(managed::Object* value)
        {
            if (value == nullptr)
                return kObjectDescriptor;
            // A Type object as the value stands for the type it names, not for System.Type.
            // Passing the type Int32 gives I, the same as passing a boxed Int32.
            if (managed::ObjectIsInstanceOf(value, managed::GetCoreClass("System", "Type")))
                return Signature(managed::ClassFromSystemType(value), value, true);
            return Signature(managed::ObjectGetClass(value), value, false);
        }
        std::string SignatureOfType(managed::Class* type)
        {
            if (type == nullptr)
                return kObjectDescriptor;
            // The type's own object is passed as the value, so that an error message can print it
            // and the instance branches are left out.
            return Signature(type, managed::ClassGetSystemType(type), true);
        }
        // Builds only the bracketed part and leaves the return descriptor to the callers. The
        // arguments true and null give (ZLjava/lang/Object;), since a null is described as an
        // Object.
        std::string ArgumentSignatures(managed::Array* args)
        {
            std::string signature = "(";
            for (size_t i = 0; i < managed::ArrayGetLength(args); ++i)
                signature += SignatureOfValue(managed::ArrayGetRef(args, i));
            return signature + ")";
        }
        // Gives a reference into the managed array itself, so writing through it changes the slot.
        // The index is not tested here; callers keep it below the array's length.
        jvalue& JniArg(managed::Array* jniArgs, size_t i) { return *static_cast<jvalue*>(managed::ArrayElementAddress(jniArgs, sizeof(jvalue), i)); }
        bool CreatesLocalRef(managed::Object* arg)
        {
            if (arg == nullptr)
                return false;
            managed::Class* klass = managed::ObjectGetClass(arg);
            // Must agree with the branches of BuildJniArgs: strings, actions and arrays make new
            // local references there, while wrappers and proxies lend handles of global ones.
            // Deleting a lent handle as a local reference would be an error in JNI.
            return klass == StringClass() || IsAction(arg) || IsArrayType(klass);
        }
    }

    managed::String* AndroidJNIHelper_BuildSignature(managed::Object* value) { return managed::StringNew(SignatureOfValue(value).c_str()); }
    managed::String* AndroidJNIHelper_BuildSignatureOfType(managed::Class* type) { return managed::StringNew(SignatureOfType(type).c_str()); }
    // Used for calls without a result and for constructors. It does not put one null argument in
    // place of a null list; the wrapper calls have done that before they get here.
    managed::String* AndroidJNIHelper_BuildVoidSignature(managed::Array* args)
    {
        if (args == nullptr)
            managed::RaiseNullReference(nullptr);
        return managed::StringNew((ArgumentSignatures(args) + "V").c_str());
    }
    // With the argument true and a String return type the result is (Z)Ljava/lang/String;. A null
    // return type is described as java.lang.Object.
    managed::String* AndroidJNIHelper_BuildSignatureWithReturn(managed::Class* returnType, managed::Array* args)
    {
        if (args == nullptr)
            managed::RaiseNullReference(nullptr);
        return managed::StringNew((ArgumentSignatures(args) + SignatureOfType(returnType)).c_str());
    }

    // Gives an array as long as args, slot for slot. Some slots own new local references and
    // others borrow, so each successful call has to be paired with ReleaseJniArgs on the same two
    // arrays.
    managed::Array* AndroidJNIHelper_BuildJniArgs(managed::Array* args)
    {
        if (args == nullptr)
            managed::RaiseNullReference(nullptr);
        const size_t count = managed::ArrayGetLength(args);
        // The runtime hands out the array zeroed, so a null argument can simply be skipped: its
        // slot already reads as a Java null.
        managed::Array* jniArgs = managed::ArrayNew(managed::ClassOf<jvalue>(), count);
        for (size_t i = 0; i < count; ++i)
        {
            managed::Object* arg = managed::ArrayGetRef(args, i);
            if (arg == nullptr)
                continue;
            // The jvalue members share the same bytes, so exactly one is written per argument.
            // Java knows from the signature which one to read.
            jvalue& value = JniArg(jniArgs, i);
            managed::Class* klass = managed::ObjectGetClass(arg);
            if (AndroidJavaMemberLookup_IsPrimitive(klass))
            {
                const void* data = managed::ObjectUnbox(arg);
                switch (PrimitiveKindOf(klass))
                {
                    case int(JavaKind::Int): value.i = *static_cast<const int32_t*>(data); break;
                    case int(JavaKind::Boolean): value.z = *static_cast<const bool*>(data) ? 1 : 0; break;
                    // The managed byte is unsigned and Java's is signed, so the bits are kept and
                    // the reading changes: 200 is passed as -56.
                    case int(JavaKind::Byte): value.b = int8_t(*static_cast<const uint8_t*>(data)); break;
                    case int(JavaKind::Short): value.s = *static_cast<const int16_t*>(data); break;
                    case int(JavaKind::Long): value.j = *static_cast<const int64_t*>(data); break;
                    case int(JavaKind::Float): value.f = *static_cast<const float*>(data); break;
                    case int(JavaKind::Double): value.d = *static_cast<const double*>(data); break;
                    case int(JavaKind::Char): value.c = *static_cast<const char16_t*>(data); break;
                    default: break;  // another primitive: the slot stays zero
                }
                continue;
            }
            // The order of the tests matters. AndroidJavaType derives from AndroidJavaInstance, so
            // it has to be tested first; otherwise a class argument would be sent as its empty
            // object reference and not as its class handle.
            if (klass == StringClass())
                value.l = AndroidJNIChecked_NewStringUTF(static_cast<managed::String*>(arg));
            else if (managed::ObjectIsInstanceOf(arg, managed::ClassOf<AndroidJavaType>()))
                value.l = UsableClassRef(static_cast<AndroidJavaInstance*>(arg));
            else if (managed::ObjectIsInstanceOf(arg, managed::ClassOf<AndroidJavaInstance>()))
                value.l = UsableObjectRef(static_cast<AndroidJavaInstance*>(arg));
            else if (IsArrayType(klass))
                value.l = AndroidJNIHelper_ToJavaArray(static_cast<managed::Array*>(arg));
            else if (IsProxy(arg))
                value.l = UsableObjectRef(AndroidJavaProxy_GetProxyObject(static_cast<AndroidJavaProxy*>(arg)));
            else if (IsAction(arg))
                value.l = AndroidJNIHelper_WrapAction(static_cast<managed::Delegate*>(arg));
            else
            {
                // Raised for the first argument that fits no branch, in the words of the other
                // signature and type errors but with the class of the argument itself.
                const std::string message = "JNI; Unknown argument type '" + TypeName(klass) + "'";
                managed::RaiseException(managed::ExceptionNew(managed::GetCoreClass("System", "Exception"), message.c_str()));
            }
        }
        return jniArgs;
    }

    // The jvalue slots do not record which member was written or who owns it, so the original
    // arguments are needed to tell. Null arrays count as length 0, and of two different lengths
    // the shorter one bounds the loop.
    void AndroidJNIHelper_ReleaseJniArgs(managed::Array* args, managed::Array* jniArgs)
    {
        const size_t count = std::min(managed::ArrayGetLengthOrZero(args), managed::ArrayGetLengthOrZero(jniArgs));
        for (size_t i = 0; i < count; ++i)
            if (CreatesLocalRef(managed::ArrayGetRef(args, i)))
                AndroidJNIChecked_DeleteLocalRef(JniArg(jniArgs, i).l);
    }

    // Makes a new Java array and gives its local reference to the caller. Three sorts of element
    // are handled: primitives in one bulk call, strings one by one, and instance wrappers through
    // a list of handles.
    intptr_t AndroidJNIHelper_ToJavaArray(managed::Array* array)
    {
        if (array == nullptr)
            return 0;
        managed::Class* element = managed::ArrayGetElementClass(array);
        if (AndroidJavaMemberLookup_IsPrimitive(element))
        {
            const int kind = PrimitiveKindOf(element);
            // An element type without a kind gives 0, a Java null, and no call is made.
            return kind >= 0 ? AndroidJNIChecked_ToArray(JavaKind(kind), array) : 0;
        }
        const size_t count = managed::ArrayGetLength(array);
        if (element == StringClass())
        {
            const intptr_t elementClass = AndroidJNIChecked_FindClass(managed::StringNew("java/lang/String"));
            // Created with null in every place and filled below, because JNI has no single call
            // that builds a string array from managed strings.
            const intptr_t result = NewObjectArrayUnchecked(int32_t(count), elementClass, 0);
            for (size_t i = 0; i < count; ++i)
            {
                const intptr_t text = AndroidJNIChecked_NewStringUTF(static_cast<managed::String*>(managed::ArrayGetRef(array, i)));
                SetObjectArrayElementUnchecked(result, int32_t(i), text);
                // Each string's local reference is dropped in its own round. Otherwise an array of
                // thousands of strings would hold as many entries in the local reference table.
                AndroidJNIChecked_DeleteLocalRef(text);
            }
            AndroidJNIChecked_DeleteLocalRef(elementClass);
            return result;
        }
        if (element == managed::ClassOf<AndroidJavaInstance>())
        {
            // The class to use when the items do not share one, since a Java Object array accepts
            // every object.
            const intptr_t fallback = AndroidJNIChecked_FindClass(managed::StringNew("java/lang/Object"));
            // The handle list starts zeroed, so null items stay 0 and become Java nulls.
            managed::Array* references = managed::ArrayNew(managed::GetCoreClass("System", "IntPtr"), count);
            intptr_t common = 0;
            for (size_t i = 0; i < count; ++i)
            {
                auto* item = static_cast<AndroidJavaInstance*>(managed::ArrayGetRef(array, i));
                if (item == nullptr)
                    continue;
                *static_cast<intptr_t*>(managed::ArrayElementAddress(references, sizeof(intptr_t), i)) = UsableObjectRef(item);
                const intptr_t klass = UsableClassRef(item);
                // The first item sets the element class; a later one with a different handle
                // switches to Object, and after that the result stays Object. Handles are compared
                // as numbers, so it is their values that must agree, not the names of the classes.
                if (klass != common)
                    common = common == 0 ? klass : fallback;
            }
            const intptr_t result = AndroidJNIChecked_ToObjectArray(references, common);
            // Released only after the array exists, because common may be this very reference.
            AndroidJNIChecked_DeleteLocalRef(fallback);
            return result;
        }
        // Reached for element types outside the three sorts, for example an array of arrays.
        RaiseUnknownType("array element", element);
    }

    // The reverse of ToJavaArray for the same three element sorts. It copies and does not release
    // the Java array, which stays with the caller.
    managed::Array* AndroidJNIHelper_FromJavaArray(managed::Class* arrayType, intptr_t array)
    {
        // A type that is not an array leaves element null. That fails each test below and ends in
        // the raise, which then names arrayType instead.
        managed::Class* element = arrayType != nullptr && managed::ClassIsArray(arrayType) ? managed::ClassGetElementClass(arrayType) : nullptr;
        const int kind = PrimitiveKindOf(element);
        if (kind >= 0)
            return AndroidJNIChecked_FromArray(JavaKind(kind), array);
        if (element != nullptr && element == managed::GetCoreClass("System", "String"))
        {
            const int32_t length = AndroidJNIChecked_GetArrayLength(array);
            // A negative length is taken as 0 for the allocation, and the loop does not run for it
            // either.
            managed::Array* result = managed::ArrayNew(element, size_t(length > 0 ? length : 0));
            for (int32_t i = 0; i < length; ++i)
            {
                const intptr_t item = AndroidJNIChecked_GetObjectArrayElement(array, i);
                managed::String* text = nullptr;
                // The element's local reference has to be given back even if reading its text
                // raises, so it is released on both ways out of the loop body.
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
                // Wrapping takes over the element's local reference, so no release follows. Zero
                // is tested first, because the wrapper would raise for a null element.
                managed::ArraySetRef(result, size_t(i), item == 0 ? nullptr : AndroidJavaInstance_WrapLocalInstance(item));
            }
            return result;
        }
        RaiseUnknownType("array element", element != nullptr ? element : arrayType);
    }

    // ---- AndroidJavaMemberLookup: the reflection bridge ----
    namespace
    {
        // In slash form because it goes to JNI's FindClass, unlike the dotted names that
        // Class.forName takes.
        constexpr const char* kReflectionBridge = "com/velto/player/ReflectionBridge";
        // One static Java method, named with the JNI signature by which it is found. The position
        // in the table is the slot number that CallBridge takes.
        struct BridgeMethod
        {
            const char* name;
            const char* signature;
        };
        // Constructor, method and field lookup; the fourth makes the Java object of a proxy for
        // the native layer of a platform with a Java virtual machine.
        constexpr BridgeMethod kBridgeMethods[4] = {
            {"findConstructor", "(Ljava/lang/Class;Ljava/lang/String;)Ljava/lang/reflect/Constructor;"},
            {"findMethod", "(Ljava/lang/Class;Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/reflect/Method;"},
            {"findField", "(Ljava/lang/Class;Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/reflect/Field;"},
            {"newProxyInstance", "(JLjava/lang/Class;)Ljava/lang/Object;"},
        };
        // Doubles as the mark that initialisation is complete. It also keeps the Java class
        // loaded, without which the method IDs beside it would lose their meaning.
        JavaGlobalRef* g_ReflectionBridgeClass = nullptr;
        intptr_t g_ReflectionBridgeMethods[4] = {};

        // The class's initialisation: done once it succeeds; a failure is raised to the first user
        // and tried again by the next.
        void EnsureMemberLookup()
        {
            if (g_ReflectionBridgeClass != nullptr)
                return;
            const intptr_t klass = AndroidJNIChecked_FindClass(managed::StringNew(kReflectionBridge));
            JavaGlobalRef* bridge = NewJavaGlobalRef(klass);
            AndroidJNIChecked_DeleteLocalRef(klass);  // the global reference is what is kept
            // The IDs are collected in a local array first. If one lookup raises, the shared ones
            // are untouched and the next user starts from the beginning.
            intptr_t ids[4] = {};
            for (int slot = 0; slot < 4; ++slot)
                ids[slot] = AndroidJavaMemberLookup_FindStaticMethod(managed::StringNew(kReflectionBridge), managed::StringNew(kBridgeMethods[slot].name),
                                                                     managed::StringNew(kBridgeMethods[slot].signature));
            std::copy(std::begin(ids), std::end(ids), g_ReflectionBridgeMethods);
            // Set last, since a non-null value makes later calls skip all of the above and use the
            // IDs as they are.
            g_ReflectionBridgeClass = bridge;
        }

        // args[0].l = the class, then the strings as new local references, then isStatic.
        intptr_t CallBridge(int slot, intptr_t klass, std::initializer_list<managed::String*> texts, const bool* isStatic)
        {
            EnsureMemberLookup();
            // One slot for the class, one for each text and one for the flag if there is one: a
            // constructor lookup needs 1 + 1 = 2, and a method lookup 1 + 2 + 1 = 4.
            managed::Array* args = managed::ArrayNew(managed::ClassOf<jvalue>(), 1 + texts.size() + (isStatic != nullptr ? 1 : 0));
            JniArg(args, 0).l = klass;
            size_t index = 1;
            try
            {
                for (managed::String* text : texts)
                    JniArg(args, index++).l = AndroidJNIChecked_NewStringUTF(text);
                // After the loop index stands just past the last text, which is the slot of the
                // flag in the Java signature.
                if (isStatic != nullptr)
                    JniArg(args, index).z = *isStatic ? 1 : 0;
                managed::Object* result = AndroidJNIChecked_CallMethod(JavaKind::Object, true, JavaGlobalRef_op_Implicit(g_ReflectionBridgeClass),
                                                                       g_ReflectionBridgeMethods[slot], args);
                // Starts at 1 because slot 0 holds the caller's class handle, which is not this
                // function's to release.
                for (size_t i = 1; i <= texts.size(); ++i)
                    AndroidJNIChecked_DeleteLocalRef(JniArg(args, i).l);
                // The reflected member is a new local reference that now belongs to the caller;
                // ResolveMember releases it.
                return Unbox<intptr_t>(result);
            }
            catch (...)
            {
                // If a string could not be made, the slots after it are still zero, and releasing
                // them does nothing.
                for (size_t i = 1; i <= texts.size(); ++i)
                    AndroidJNIChecked_DeleteLocalRef(JniArg(args, i).l);
                throw;
            }
        }
    }

    // Uses plain JNI and not the reflection bridge, as it is what finds the bridge's own methods.
    // The class reference is released before the return, so a caller that keeps the ID must hold
    // the class in some other way, as EnsureMemberLookup does.
    intptr_t AndroidJavaMemberLookup_FindStaticMethod(managed::String* className, managed::String* methodName, managed::String* signature)
    {
        const intptr_t klass = AndroidJNIChecked_FindClass(className);
        intptr_t id = 0;
        try
        {
            id = AndroidJNIChecked_GetMethodID(klass, methodName, signature, true);
        }
        catch (...)
        {
            AndroidJNIChecked_DeleteLocalRef(klass);
            throw;
        }
        AndroidJNIChecked_DeleteLocalRef(klass);
        return id;
    }
    // The lookup numbers 0, 1 and 2 in these three functions are positions in kBridgeMethods, and
    // the texts are passed in the order of the Java parameters. A constructor has no name and is
    // not static, so it sends only the signature.
    intptr_t AndroidJavaMemberLookup_LookupConstructor(intptr_t klass, managed::String* signature)
    {
        return CallBridge(0, klass, {signature}, nullptr);
    }
    intptr_t AndroidJavaMemberLookup_LookupMethod(intptr_t klass, managed::String* methodName, managed::String* signature, bool isStatic)
    {
        return CallBridge(1, klass, {methodName, signature}, &isStatic);
    }
    intptr_t AndroidJavaMemberLookup_LookupField(intptr_t klass, managed::String* fieldName, managed::String* signature, bool isStatic)
    {
        return CallBridge(2, klass, {fieldName, signature}, &isStatic);
    }

    // ---- _AndroidJNIHelper: member IDs ----
    namespace
    {
        // Reflection first: the reflected member's ID. When reflection raises, the fallback's
        // non-zero ID; a zero one raises reflection's exception again. The reflected member is
        // released on every path.
        template <class Lookup, class FromReflected, class Fallback>
        intptr_t ResolveMember(Lookup&& lookup, FromReflected&& fromReflected, Fallback&& fallback)
        {
            // Stays 0 if the lookup itself raises, so the releases in the handler are correct for
            // a failure before or after the member was obtained.
            intptr_t member = 0;
            try
            {
                member = lookup();
                const intptr_t id = fromReflected(member);
                AndroidJNIChecked_DeleteLocalRef(member);
                return id;
            }
            catch (const managed::Raised&)
            {
                // Kept so that the original failure can be raised after the fallback has run, as
                // it usually says more than the fallback's zero.
                std::exception_ptr first = std::current_exception();
                intptr_t id = 0;
                try
                {
                    id = fallback();
                }
                catch (...)
                {
                    AndroidJNIChecked_DeleteLocalRef(member);
                    // A fallback that raises replaces reflection's exception. The constructor and
                    // field fallbacks can do this, whereas the method fallback answers 0 and so
                    // brings the first exception back.
                    throw;
                }
                AndroidJNIChecked_DeleteLocalRef(member);
                if (id != 0)
                    return id;
                std::rethrow_exception(first);
            }
        }
    }

    // Turns a failed lookup into 0. ResolveMember takes that as a sign to raise reflection's
    // exception, so the caller sees the first cause.
    intptr_t AndroidJNIHelper_ResolveMethodIDDirect(intptr_t klass, managed::String* methodName, managed::String* signature, bool isStatic)
    {
        try
        {
            return AndroidJNIChecked_GetMethodID(klass, methodName, signature, isStatic);
        }
        catch (const managed::Raised&)
        {
            return 0;
        }
    }
    // The main way to a method ID. The bridge gets name and signature and answers a reflected
    // method, from which JNI then gives the ID; the direct lookup runs only if one of these steps
    // raises.
    intptr_t AndroidJNIHelper_ResolveMethodID(intptr_t klass, managed::String* methodName, managed::String* signature, bool isStatic)
    {
        return ResolveMember([&] { return AndroidJavaMemberLookup_LookupMethod(klass, methodName, signature, isStatic); }, &AndroidJNIChecked_FromReflectedMethod,
                             [&] { return AndroidJNIHelper_ResolveMethodIDDirect(klass, methodName, signature, isStatic); });
    }
    // Builds a signature ending in V, so it describes a method without a result. Typed calls use
    // ResolveMethodIDOfType, which adds the return descriptor.
    intptr_t AndroidJNIHelper_ResolveMethodIDOfArgs(intptr_t klass, managed::String* methodName, managed::Array* args, bool isStatic)
    {
        return AndroidJNIHelper_ResolveMethodID(klass, methodName, AndroidJNIHelper_BuildVoidSignature(args), isStatic);
    }
    intptr_t AndroidJNIHelper_ResolveConstructorID(intptr_t klass, managed::String* signature)
    {
        // The fallback looks for <init>, the name JNI gives to constructors, and as an instance
        // method, not a static one.
        return ResolveMember([&] { return AndroidJavaMemberLookup_LookupConstructor(klass, signature); }, &AndroidJNIChecked_FromReflectedMethod,
                             [&] { return AndroidJNIChecked_GetMethodID(klass, managed::StringNew("<init>"), signature, false); });
    }
    intptr_t AndroidJNIHelper_ResolveConstructorIDOfArgs(intptr_t klass, managed::Array* args)
    {
        return AndroidJNIHelper_ResolveConstructorID(klass, AndroidJNIHelper_BuildVoidSignature(args));
    }
    // The field version differs in turning the reflected object into an ID with
    // FromReflectedField; a field ID and a method ID cannot stand in for each other.
    intptr_t AndroidJNIHelper_ResolveFieldID(intptr_t klass, managed::String* fieldName, managed::String* signature, bool isStatic)
    {
        return ResolveMember([&] { return AndroidJavaMemberLookup_LookupField(klass, fieldName, signature, isStatic); }, &AndroidJNIChecked_FromReflectedField,
                             [&] { return AndroidJNIChecked_GetFieldID(klass, fieldName, signature, isStatic); });
    }
    intptr_t AndroidJNIHelper_ResolveFieldIDOfType(managed::Class* fieldType, intptr_t klass, managed::String* fieldName, bool isStatic)
    {
        return AndroidJNIHelper_ResolveFieldID(klass, fieldName, AndroidJNIHelper_BuildSignatureOfType(fieldType), isStatic);
    }
    // The return type becomes the tail of the signature here and plays no other part in the
    // lookup.
    intptr_t AndroidJNIHelper_ResolveMethodIDOfType(managed::Class* returnType, intptr_t klass, managed::String* methodName, managed::Array* args, bool isStatic)
    {
        return AndroidJNIHelper_ResolveMethodID(klass, methodName, AndroidJNIHelper_BuildSignatureWithReturn(returnType, args), isStatic);
    }

    // ---- AndroidJavaProxy, AndroidJavaActionProxy ----
    namespace
    {
        constexpr const char* kProxyBridge = "com/velto/player/ProxyBridge";
        // Also the mark that the proxy bridge is ready, in the same way as the reflection bridge's
        // class.
        JavaGlobalRef* g_ProxyBridgeClass = nullptr;
        intptr_t g_ProxyBridgeMethod = 0;

        // The class's initialisation (once it succeeds): the proxy bridge, which routes the Java
        // side's calls of a proxy back to its managed object.
        void EnsureProxyClass()
        {
            if (g_ProxyBridgeClass != nullptr)
                return;
            const intptr_t klass = AndroidJNIChecked_FindClass(managed::StringNew(kProxyBridge));
            // The lookup below goes through this holder's global reference, so the local one can
            // be released first. If that lookup raises, the shared class stays null and the next
            // proxy tries again.
            JavaGlobalRef* bridge = NewJavaGlobalRef(klass);
            AndroidJNIChecked_DeleteLocalRef(klass);
            // The Java method takes a long, a String and an Object array and answers an Object.
            // The ID is stored before the class, because the class is what later calls test.
            g_ProxyBridgeMethod = AndroidJNIHelper_ResolveMethodID(JavaGlobalRef_op_Implicit(bridge), managed::StringNew("invoke"),
                                                                   managed::StringNew("(JLjava/lang/String;[Ljava/lang/Object;)Ljava/lang/Object;"), true);
            g_ProxyBridgeClass = bridge;
        }
    }

    // Keeps the given type wrapper itself and not a copy, so disposing that wrapper elsewhere also
    // affects this proxy.
    void AndroidJavaProxy_ConstructFromType(AndroidJavaProxy* self, AndroidJavaType* javaInterface)
    {
        RequireReceiver(self);
        EnsureProxyClass();
        self->interfaceClass = javaInterface;
    }
    void AndroidJavaProxy_Construct(AndroidJavaProxy* self, managed::String* javaInterface)
    {
        RequireReceiver(self);
        // Comes before the interface lookup, so a missing bridge class is reported when the proxy
        // is made and not at its first call.
        EnsureProxyClass();
        self->interfaceClass = NewAndroidJavaType(javaInterface);
    }
    AndroidJavaInstance* AndroidJavaProxy_GetProxyObject(AndroidJavaProxy* self)
    {
        RequireReceiver(self);
        // The Java object is made on first use and then kept, so passing the same proxy twice
        // gives Java the same object. The kept wrapper owns the reference, which is why
        // ReleaseJniArgs leaves proxies alone.
        if (self->javaProxy == nullptr)
            self->javaProxy = AndroidJavaInstance_WrapLocalInstance(AndroidJNIHelper_CreateJavaProxy(self));
        return self->javaProxy;
    }
    namespace
    {
        void AndroidJavaActionProxy_Construct(AndroidJavaActionProxy* self, managed::Delegate* action)
        {
            // The dotted name suits the Class.forName lookup behind NewAndroidJavaType.
            AndroidJavaProxy_Construct(self, managed::StringNew("java.lang.Runnable"));
            self->action = action;
        }
        // The runnable's one method.
        void AndroidJavaActionProxy_run(AndroidJavaActionProxy* self)
        {
            RequireReceiver(self);
            managed::Object* exception = nullptr;
            // The delegate's exception comes back in the slot, so it has to be raised again here
            // to go on to whoever called run.
            managed::DelegateInvoke(self->action, nullptr, &exception);
            if (exception != nullptr)
                managed::RaiseException(exception);
        }
    }
    namespace
    {
        // The property getter differs from op_Implicit only in how it treats a null receiver;
        // neither one looks at the disposed flag.
        intptr_t JavaGlobalRef_Reference(JavaGlobalRef* self)
        {
            RequireReceiver(self);
            return self->reference;
        }
        // The managed constructor fills the same two fields as NewAndroidJavaCallException does
        // for exceptions that are made in C++.
        void AndroidJavaCallException_Construct(AndroidJavaCallException* self, managed::String* message, managed::String* javaStackTrace)
        {
            RequireReceiver(self);
            self->m_Message = message;
            self->javaStackTrace = javaStackTrace;
        }
        // This group adapts signatures for the declarations: return types widen to Object, and
        // System.Type objects are turned into the class pointers that the C++ functions take.
        managed::Object* FindClassObjectObject(managed::String* className) { return AndroidJavaInstance_FindClassObject(className); }
        managed::Object* ClassOfClassesObject() { return AndroidJavaInstance_ClassOfClasses(); }
        bool TypeIsPrimitive(managed::Object* type) { return AndroidJavaMemberLookup_IsPrimitive(managed::ClassFromSystemType(type)); }
        bool TypeIsAssignableFrom(managed::Object* type, managed::Object* from)
        {
            return AndroidJavaMemberLookup_IsAssignableFrom(managed::ClassFromSystemType(type), managed::ClassFromSystemType(from));
        }
    }
    // Allocating does not run a constructor, so it is called by hand; it sets up the Runnable
    // interface as well as the action.
    AndroidJavaActionProxy* NewAndroidJavaActionProxy(managed::Delegate* action)
    {
        auto* proxy = static_cast<AndroidJavaActionProxy*>(managed::ObjectNew(managed::ClassOf<AndroidJavaActionProxy>()));
        AndroidJavaActionProxy_Construct(proxy, action);
        return proxy;
    }

    // Makes the Java object for a managed proxy and answers a handle that the caller owns. No
    // pending-exception check follows the call.
    intptr_t AndroidJNIHelper_CreateJavaProxy(AndroidJavaProxy* proxy)
    {
        static InternalCallSlot slot{"VeltoEngine.AndroidJNIHelper::INTERNAL_CALL_CreateJavaProxy(VeltoEngine.AndroidJavaProxy,System.IntPtr&)"};
        intptr_t result = 0;
        CallInternal<void(AndroidJavaProxy*, intptr_t*)>(slot, proxy, &result);
        return result;
    }
    void AndroidJNIHelper_set_debug(bool debug)
    {
        static InternalCallSlot slot{"VeltoEngine.AndroidJNIHelper::set_debug(System.Boolean)"};
        CallInternal<void(bool)>(slot, debug);
    }
    // A new proxy is made for each call, and its handle is returned directly, with no wrapper that
    // owns it. The handle is therefore the caller's to release, which is why CreatesLocalRef
    // counts actions.
    intptr_t AndroidJNIHelper_WrapAction(managed::Delegate* action) { return AndroidJNIHelper_CreateJavaProxy(NewAndroidJavaActionProxy(action)); }
    // ---- The managed members of AndroidJNI (unchecked) and AndroidJNIChecked ----
    namespace
    {
        // Gives the C++ type that carries each kind across an internal call. The primary template
        // has no body, so a kind without a specialisation fails to compile and cannot pick a wrong
        // type.
        template <JavaKind K>
        struct KindValue;
        template <> struct KindValue<JavaKind::Int> { using type = int32_t; };
        template <> struct KindValue<JavaKind::Boolean> { using type = bool; };
        template <> struct KindValue<JavaKind::Byte> { using type = uint8_t; };
        template <> struct KindValue<JavaKind::Short> { using type = int16_t; };
        template <> struct KindValue<JavaKind::Long> { using type = int64_t; };
        template <> struct KindValue<JavaKind::Float> { using type = float; };
        template <> struct KindValue<JavaKind::Double> { using type = double; };
        template <> struct KindValue<JavaKind::Char> { using type = char16_t; };
        template <> struct KindValue<JavaKind::String> { using type = managed::String*; };
        template <> struct KindValue<JavaKind::Object> { using type = intptr_t; };
        template <JavaKind K>
        using KindValueT = typename KindValue<K>::type;

        // A handle through the trailing out parameter of the slot's internal call.
        template <class... A>
        intptr_t HandleOf(InternalCallSlot& slot, A... args)
        {
            // The explicit template arguments at the calls fix the native signature, to which one
            // trailing intptr_t* is added. A call with <intptr_t, int32_t> makes the signature
            // void(intptr_t, int32_t, intptr_t*).
            intptr_t result = 0;
            CallInternal<void(A..., intptr_t*)>(slot, args..., &result);
            return result;
        }

        // These slots serve the plain members below. The AndroidJNIChecked functions further up
        // hold slots of their own for the same names inside their bodies.
        InternalCallSlot g_NewObjectSlot{JNI "INTERNAL_CALL_NewObject(System.IntPtr,System.IntPtr,VeltoEngine.jvalue[],System.IntPtr&)"};
        InternalCallSlot g_GetObjectClassSlot{JNI "INTERNAL_CALL_GetObjectClass(System.IntPtr,System.IntPtr&)"};
        InternalCallSlot g_FromReflectedMethodSlot{JNI "INTERNAL_CALL_FromReflectedMethod(System.IntPtr,System.IntPtr&)"};
        InternalCallSlot g_FromReflectedFieldSlot{JNI "INTERNAL_CALL_FromReflectedField(System.IntPtr,System.IntPtr&)"};
        InternalCallSlot g_NewStringUTFSlot{JNI "INTERNAL_CALL_NewStringUTF(System.String,System.IntPtr&)"};
        InternalCallSlot g_GetStringUTFCharsSlot{JNI "GetStringUTFChars(System.IntPtr)"};
        InternalCallSlot g_GetArrayLengthSlot{JNI "GetArrayLength(System.IntPtr)"};
        InternalCallSlot g_GetObjectArrayElementSlot{JNI "INTERNAL_CALL_GetObjectArrayElement(System.IntPtr,System.Int32,System.IntPtr&)"};
        InternalCallSlot g_ToObjectArraySlot{JNI "INTERNAL_CALL_ToObjectArray(System.IntPtr[],System.IntPtr,System.IntPtr&)"};
        InternalCallSlot g_DeleteGlobalRefSlot{JNI "DeleteGlobalRef(System.IntPtr)"};
        // Index 0 is the instance call and index 1 the static one, in line with Static ? 1 : 0 in
        // JNI_CallVoid.
        InternalCallSlot g_CallVoidSlots[2] = {{JNI "CallVoidMethod(System.IntPtr,System.IntPtr,VeltoEngine.jvalue[])"},
                                               {JNI "CallStaticVoidMethod(System.IntPtr,System.IntPtr,VeltoEngine.jvalue[])"}};

        // AndroidJNI's plain members: the internal call, its handle returned.
        intptr_t JNI_FindClass(managed::String* name) { return FindClass(name); }
        intptr_t JNI_GetObjectClass(intptr_t object) { return HandleOf<intptr_t>(g_GetObjectClassSlot, object); }
        intptr_t JNI_NewObject(intptr_t klass, intptr_t methodID, managed::Array* args) { return HandleOf<intptr_t, intptr_t, managed::Array*>(g_NewObjectSlot, klass, methodID, args); }
        intptr_t JNI_NewGlobalRef(intptr_t object) { return NewGlobalRef(object); }
        // The plain release passes zero on as it is; only the checked class's version skips it.
        void JNI_DeleteGlobalRef(intptr_t reference) { CallInternal<void(intptr_t)>(g_DeleteGlobalRefSlot, reference); }
        void JNI_DeleteLocalRef(intptr_t reference) { DeleteLocalRef(reference); }
        intptr_t JNI_FromReflectedMethod(intptr_t member) { return HandleOf<intptr_t>(g_FromReflectedMethodSlot, member); }
        intptr_t JNI_FromReflectedField(intptr_t member) { return HandleOf<intptr_t>(g_FromReflectedFieldSlot, member); }
        intptr_t JNI_GetMethodID(intptr_t klass, managed::String* name, managed::String* signature) { return GetMemberID(g_GetMethodID, klass, name, signature); }
        intptr_t JNI_GetStaticMethodID(intptr_t klass, managed::String* name, managed::String* signature) { return GetMemberID(g_GetStaticMethodID, klass, name, signature); }
        intptr_t JNI_GetFieldID(intptr_t klass, managed::String* name, managed::String* signature) { return GetMemberID(g_GetFieldID, klass, name, signature); }
        intptr_t JNI_GetStaticFieldID(intptr_t klass, managed::String* name, managed::String* signature) { return GetMemberID(g_GetStaticFieldID, klass, name, signature); }
        // Reports and clears nothing by itself, so managed code that uses the plain members can
        // look at a Java exception and decide what to do with it.
        intptr_t JNI_ExceptionOccurred() { return ExceptionOccurred(); }
        void JNI_ExceptionClear() { ExceptionClear(); }
        intptr_t JNI_NewStringUTF(managed::String* text) { return HandleOf<managed::String*>(g_NewStringUTFSlot, text); }
        managed::String* JNI_GetStringUTFChars(intptr_t string) { return CallInternal<managed::String*(intptr_t)>(g_GetStringUTFCharsSlot, string); }
        int32_t JNI_GetArrayLength(intptr_t array) { return CallInternal<int32_t(intptr_t)>(g_GetArrayLengthSlot, array); }
        intptr_t JNI_NewObjectArray(int32_t size, intptr_t elementClass, intptr_t initial) { return NewObjectArrayUnchecked(size, elementClass, initial); }
        intptr_t JNI_GetObjectArrayElement(intptr_t array, int32_t index) { return HandleOf<intptr_t, int32_t>(g_GetObjectArrayElementSlot, array, index); }
        void JNI_SetObjectArrayElement(intptr_t array, int32_t index, intptr_t value) { SetObjectArrayElementUnchecked(array, index, value); }
        intptr_t JNI_ToObjectArray(managed::Array* elements, intptr_t elementClass)
        {
            return HandleOf<managed::Array*, intptr_t>(g_ToObjectArraySlot, elements, elementClass);
        }
        template <bool Static>
        void JNI_CallVoid(intptr_t target, intptr_t methodID, managed::Array* args)
        {
            CallInternal<void(intptr_t, intptr_t, managed::Array*)>(g_CallVoidSlots[Static ? 1 : 0], target, methodID, args);
        }
        template <JavaKind K, bool Static>
        KindValueT<K> JNI_Call(intptr_t target, intptr_t methodID, managed::Array* args)
        {
            // Reads the same slot tables as CallMethodUnchecked. The value comes back in its own
            // type here, without boxing, because each kind gets its own managed method.
            InternalCallSlot& slot = Static ? g_CallStaticMethod[int(K)] : g_CallMethod[int(K)];
            // The object kind's internal call has the extra out parameter, so it needs another
            // native signature, chosen at compile time.
            if constexpr (K == JavaKind::Object)
                return HandleOf<intptr_t, intptr_t, managed::Array*>(slot, target, methodID, args);
            else
                return CallInternal<KindValueT<K>(intptr_t, intptr_t, managed::Array*)>(slot, target, methodID, args);
        }
        template <JavaKind K>
        KindValueT<K> JNI_GetStatic(intptr_t klass, intptr_t fieldID)
        {
            if constexpr (K == JavaKind::Object)
                return HandleOf<intptr_t, intptr_t>(g_GetStaticField[int(K)], klass, fieldID);
            else
                return CallInternal<KindValueT<K>(intptr_t, intptr_t)>(g_GetStaticField[int(K)], klass, fieldID);
        }
        // Needs no separate case for objects, since the handle is passed in like any other value.
        template <JavaKind K>
        void JNI_Set(intptr_t object, intptr_t fieldID, KindValueT<K> value)
        {
            CallInternal<void(intptr_t, intptr_t, KindValueT<K>)>(g_SetField[int(K)], object, fieldID, value);
        }
        // The table has eight rows, so K must be a primitive kind. DeclareKind keeps to this by
        // instantiating these two templates only below 8.
        template <JavaKind K>
        intptr_t JNI_ToArray(managed::Array* array)
        {
            return HandleOf<managed::Array*>(g_ToArray[int(K)], array);
        }
        template <JavaKind K>
        managed::Array* JNI_FromArray(intptr_t array)
        {
            return CallInternal<managed::Array*(intptr_t)>(g_FromArray[int(K)], array);
        }
        // The INTERNAL_CALL_ form of a plain member: the same call, its handle written through out.
        template <auto Plain>
        struct OutForm;
        // Reads the parameter list off the function pointer, so one template serves members of any
        // arity. It matches only functions that answer intptr_t, and any other plain member is
        // refused at compile time.
        template <class... A, intptr_t (*Plain)(A...)>
        struct OutForm<Plain>
        {
            static void Call(A... args, intptr_t& out) { out = Plain(args...); }
        };
        // AndroidJNIChecked's member: the plain member, then the pending-exception check.
        template <auto Plain>
        struct CheckedForm;
        // Works for any return type, void included, because Checked passes on whatever the lambda
        // gives. Each checked member is thus the plain one with a check behind it, and the two
        // cannot differ otherwise.
        template <class R, class... A, R (*Plain)(A...)>
        struct CheckedForm<Plain>
        {
            static R Call(A... args) { return Checked([&] { return Plain(args...); }); }
        };
        void CheckedDeleteLocalRef(intptr_t reference) { AndroidJNIChecked_DeleteLocalRef(reference); }
        void CheckedDeleteGlobalRef(intptr_t reference) { AndroidJNIChecked_DeleteGlobalRef(reference); }

        using managed::TypeRef;
        // The parameter types that recur in the declarations, looked up once and passed along
        // together.
        struct NativeTypes
        {
            TypeRef ref, string, int32, jvalues, refs;
        };
        // Declares the plain member on AndroidJNI, and the checked one on AndroidJNIChecked when
        // asked.
        template <auto Plain>
        void DeclareNative(managed::ClassBuilder<void>& jni, managed::ClassBuilder<void>* checked, const char* name, std::initializer_list<TypeRef> parameters,
                           const TypeRef* result)
        {
            // Plain and checked methods get the same description, so they look alike to managed
            // code apart from their class.
            auto describe = [&](managed::MethodBuilder method) {
                int index = 0;
                for (const TypeRef& parameter : parameters)
                    method.Param(index++, parameter);
                // A null result marks a method without a return value, and no return type is then
                // set.
                if (result != nullptr)
                    method.Returns(*result);
            };
            describe(jni.Method<Plain>(name));
            if (checked != nullptr)
                describe(checked->Method<&CheckedForm<Plain>::Call>(name));
        }
        // The INTERNAL_CALL_ form beside a plain member that answers a handle.
        template <auto Plain>
        void DeclareOutForm(managed::ClassBuilder<void>& jni, const char* name, std::initializer_list<TypeRef> parameters)
        {
            // A member named FindClass gets a private twin named INTERNAL_CALL_FindClass, which is
            // the form that the slots for handle results ask for.
            managed::MethodBuilder method = jni.Method<&OutForm<Plain>::Call>((std::string("INTERNAL_CALL_") + name).c_str(), managed::kMethodPrivate);
            int index = 0;
            for (const TypeRef& parameter : parameters)
                method.Param(index++, parameter);
            // After the loop index equals the number of plain parameters, so the IntPtr& comes
            // last, where HandleOf also puts it.
            method.Param(index, managed::ByRef(managed::GetCoreClass("System", "IntPtr")));
        }
        template <auto Plain>
        void DeclareHandleNative(managed::ClassBuilder<void>& jni, managed::ClassBuilder<void>* checked, const char* name, std::initializer_list<TypeRef> parameters,
                                 const TypeRef* result)
        {
            DeclareNative<Plain>(jni, checked, name, parameters, result);
            DeclareOutForm<Plain>(jni, name, parameters);
        }

        // The words used in the JNI method names, which are not those of KindClass: kind 0 is Int
        // here and Int32 there. The order is again that of JavaKind.
        constexpr const char* kKindWords[kJavaKindCount] = {"Int", "Boolean", "Byte", "Short", "Long", "Float", "Double", "Char", "String", "Object"};
        // The typed families of one kind: instance and static calls, static field reads, instance
        // field writes, and (primitive kinds) the array conversions both ways.
        template <JavaKind K>
        void DeclareKind(managed::ClassBuilder<void>& jni, managed::ClassBuilder<void>& checked, const NativeTypes& types)
        {
            // For Short this leads to CallShortMethod, CallStaticShortMethod, GetStaticShortField,
            // SetShortField, ToShortArray and FromShortArray, the same names that the slot tables
            // spell out.
            const std::string word = kKindWords[int(K)];
            const TypeRef value{KindClass(K)};
            const std::string callName = "Call" + word + "Method";
            const std::string staticCallName = "CallStatic" + word + "Method";
            const std::string getName = "GetStatic" + word + "Field";
            const std::string setName = "Set" + word + "Field";
            // Only this kind answers handles from calls and reads, so only here are the
            // INTERNAL_CALL_ twins declared for them.
            if constexpr (K == JavaKind::Object)
            {
                DeclareHandleNative<&JNI_Call<K, false>>(jni, &checked, callName.c_str(), {types.ref, types.ref, types.jvalues}, &types.ref);
                DeclareHandleNative<&JNI_Call<K, true>>(jni, &checked, staticCallName.c_str(), {types.ref, types.ref, types.jvalues}, &types.ref);
                DeclareHandleNative<&JNI_GetStatic<K>>(jni, &checked, getName.c_str(), {types.ref, types.ref}, &types.ref);
            }
            else
            {
                DeclareNative<&JNI_Call<K, false>>(jni, &checked, callName.c_str(), {types.ref, types.ref, types.jvalues}, &value);
                DeclareNative<&JNI_Call<K, true>>(jni, &checked, staticCallName.c_str(), {types.ref, types.ref, types.jvalues}, &value);
                DeclareNative<&JNI_GetStatic<K>>(jni, &checked, getName.c_str(), {types.ref, types.ref}, &value);
            }
            DeclareNative<&JNI_Set<K>>(jni, &checked, setName.c_str(), {types.ref, types.ref, value}, nullptr);
            // Must be decided at compile time: for String and Object the array templates would
            // index past the eight-row tables.
            if constexpr (int(K) < 8)
            {
                const TypeRef array = managed::ArrayOf(KindClass(K));
                // Making a Java array answers a handle and so gets the twin; reading one answers a
                // managed array and needs only the plain form.
                DeclareHandleNative<&JNI_ToArray<K>>(jni, &checked, ("To" + word + "Array").c_str(), {array}, &types.ref);
                DeclareNative<&JNI_FromArray<K>>(jni, &checked, ("From" + word + "Array").c_str(), {types.ref}, &array);
            }
        }
        // Expands to one DeclareKind call per kind, in rising order, because a kind is a template
        // argument and cannot come from a loop variable.
        template <int... K>
        void DeclareKinds(managed::ClassBuilder<void>& jni, managed::ClassBuilder<void>& checked, const NativeTypes& types, std::integer_sequence<int, K...>)
        {
            (DeclareKind<JavaKind(K)>(jni, checked, types), ...);
        }

        void DeclareNativeMembers(managed::ClassBuilder<void>& jni, managed::ClassBuilder<void>& checked)
        {
            using managed::GetCoreClass;
            // The array of jvalue is among these, so the jvalue type has to be declared before
            // this function runs.
            const NativeTypes types{TypeRef{GetCoreClass("System", "IntPtr")}, TypeRef{GetCoreClass("System", "String")}, TypeRef{GetCoreClass("System", "Int32")},
                                    managed::ArrayOf(managed::ClassOf<jvalue>()), managed::ArrayOf(GetCoreClass("System", "IntPtr"))};
            const TypeRef& ref = types.ref;
            DeclareHandleNative<&JNI_FindClass>(jni, &checked, "FindClass", {types.string}, &ref);
            DeclareHandleNative<&JNI_GetObjectClass>(jni, &checked, "GetObjectClass", {ref}, &ref);
            DeclareHandleNative<&JNI_NewObject>(jni, &checked, "NewObject", {ref, ref, types.jvalues}, &ref);
            // The null in place of the checked class keeps a member off AndroidJNIChecked. The two
            // releases below are left off as well, because that class declares its own versions at
            // the end.
            DeclareHandleNative<&JNI_NewGlobalRef>(jni, nullptr, "NewGlobalRef", {ref}, &ref);
            DeclareNative<&JNI_DeleteGlobalRef>(jni, nullptr, "DeleteGlobalRef", {ref}, nullptr);
            DeclareNative<&JNI_DeleteLocalRef>(jni, nullptr, "DeleteLocalRef", {ref}, nullptr);
            DeclareHandleNative<&JNI_FromReflectedMethod>(jni, &checked, "FromReflectedMethod", {ref}, &ref);
            DeclareHandleNative<&JNI_FromReflectedField>(jni, &checked, "FromReflectedField", {ref}, &ref);
            DeclareHandleNative<&JNI_GetMethodID>(jni, &checked, "GetMethodID", {ref, types.string, types.string}, &ref);
            DeclareHandleNative<&JNI_GetFieldID>(jni, &checked, "GetFieldID", {ref, types.string, types.string}, &ref);
            DeclareHandleNative<&JNI_GetStaticMethodID>(jni, &checked, "GetStaticMethodID", {ref, types.string, types.string}, &ref);
            DeclareHandleNative<&JNI_GetStaticFieldID>(jni, &checked, "GetStaticFieldID", {ref, types.string, types.string}, &ref);
            // A checked form would defeat the purpose: the check clears the pending exception and
            // raises it, so the caller would not get the handle it asked for.
            DeclareHandleNative<&JNI_ExceptionOccurred>(jni, nullptr, "ExceptionOccurred", {}, &ref);
            DeclareNative<&JNI_ExceptionClear>(jni, nullptr, "ExceptionClear", {}, nullptr);
            DeclareHandleNative<&JNI_NewStringUTF>(jni, &checked, "NewStringUTF", {types.string}, &ref);
            DeclareNative<&JNI_GetStringUTFChars>(jni, &checked, "GetStringUTFChars", {ref}, &types.string);
            DeclareNative<&JNI_CallVoid<false>>(jni, &checked, "CallVoidMethod", {ref, ref, types.jvalues}, nullptr);
            DeclareNative<&JNI_CallVoid<true>>(jni, &checked, "CallStaticVoidMethod", {ref, ref, types.jvalues}, nullptr);
            // The sequence runs from 0 to kJavaKindCount - 1, the same range as the rows of the
            // call tables.
            DeclareKinds(jni, checked, types, std::make_integer_sequence<int, kJavaKindCount>{});
            DeclareHandleNative<&JNI_ToObjectArray>(jni, &checked, "ToObjectArray", {types.refs, ref}, &ref);
            DeclareNative<&JNI_GetArrayLength>(jni, &checked, "GetArrayLength", {ref}, &types.int32);
            DeclareHandleNative<&JNI_NewObjectArray>(jni, nullptr, "NewObjectArray", {types.int32, ref, ref}, &ref);
            DeclareHandleNative<&JNI_GetObjectArrayElement>(jni, nullptr, "GetObjectArrayElement", {ref, types.int32}, &ref);
            DeclareNative<&JNI_SetObjectArrayElement>(jni, nullptr, "SetObjectArrayElement", {ref, types.int32, ref}, nullptr);
            // The checked class's own releases: zero makes no call, nothing is checked.
            DeclareNative<&CheckedDeleteLocalRef>(checked, nullptr, "DeleteLocalRef", {ref}, nullptr);
            DeclareNative<&CheckedDeleteGlobalRef>(checked, nullptr, "DeleteGlobalRef", {ref}, nullptr);
        }
    }
#undef JNI
}

// Declares the interop classes on the image in dependency order: a class comes before the fields,
// parameters and derived classes that name it. It also sets g_ActionClass.
void DeclareJavaInteropClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* systemObject = GetCoreClass("System", "Object");
    Class* intPtr = GetCoreClass("System", "IntPtr");
    Class* string = GetCoreClass("System", "String");
    Class* boolean = GetCoreClass("System", "Boolean");
    const TypeRef objects = ArrayOf(systemObject);

    auto value = DeclareValueType<jvalue>(image, "VeltoEngine", "jvalue");
    // Field offsets are counted from the start of a boxed object, so the first byte of the value
    // lies just behind the object header.
    const int32_t header = int32_t(sizeof(managed::Object));
    // All nine fields get the same offset, which makes the managed struct a union like JNI's own.
    // Its byte field is SByte, as Java bytes are signed.
    for (const auto& [name, type] : {std::pair{"z", "Boolean"}, std::pair{"b", "SByte"}, std::pair{"c", "Char"}, std::pair{"s", "Int16"}, std::pair{"i", "Int32"},
                                     std::pair{"j", "Int64"}, std::pair{"f", "Single"}, std::pair{"d", "Double"}, std::pair{"l", "IntPtr"}})
        value.FieldAt(name, TypeRef{GetCoreClass("System", type)}, header);
    const TypeRef jvalues = ArrayOf(ClassOf<jvalue>());

    auto callException = DeclareClass<AndroidJavaCallException>(image, "VeltoEngine", "AndroidJavaCallException", GetCoreClass("System", "Exception"), kClassSealed);
    callException.Field("javaStackTrace", &AndroidJavaCallException::javaStackTrace, kFieldPrivate);
    callException.InstanceMethod<&AndroidJavaCallException_Construct>(".ctor", kMethodPrivate).Param(0, string).Param(1, string);
    // Virtual, so that reading the stack trace through the Exception base class also gives the
    // text with the Java trace in front.
    callException.InstanceMethod<&AndroidJavaCallException_get_StackTrace>("get_StackTrace", kMethodPublic | kMethodVirtual);

    auto globalRef = DeclareClass<JavaGlobalRef>(image, "VeltoEngine", "JavaGlobalRef", systemObject, kClassSealed);
    globalRef.Field("disposed", &JavaGlobalRef::disposed, kFieldPrivate);
    // In C++ the handle is a plain integer type, so the managed type IntPtr is named explicitly,
    // here and for the handles in parameters and results below.
    globalRef.FieldOf("reference", &JavaGlobalRef::reference, TypeRef{intPtr}, kFieldPrivate);
    globalRef.Method<&NewJavaGlobalRef>("New", kMethodPublic).Param(0, intPtr).Returns(globalRef.Get());
    globalRef.Method<&JavaGlobalRef_op_Implicit>("op_Implicit").Param(0, globalRef.Get()).Returns(intPtr);
    globalRef.InstanceMethod<&JavaGlobalRef_Reference>("get_Reference").Returns(intPtr);
    globalRef.InstanceMethod<&JavaGlobalRef_Dispose>("Dispose");
    // The finalizer releases the global reference of a holder that was not disposed by hand; the
    // disposed flag makes it do nothing for the others.
    globalRef.InstanceMethod<&JavaGlobalRef_Finalize>("Finalize", kMethodPrivate | kMethodVirtual);

    auto instance = DeclareClass<AndroidJavaInstance>(image, "VeltoEngine", "AndroidJavaInstance", systemObject);
    instance.FieldOf("objectRef", &AndroidJavaInstance::objectRef, TypeRef{globalRef.Get()}, kFieldPrivate);
    instance.FieldOf("classRef", &AndroidJavaInstance::classRef, TypeRef{globalRef.Get()}, kFieldPrivate);
    // Declared in the middle of its base class's members because the static classOfClasses field
    // needs this type, while the type in turn needs its base.
    auto type = DeclareClass<AndroidJavaType>(image, "VeltoEngine", "AndroidJavaType", instance.Get());
    instance.StaticField("traceEnabled", &g_AndroidJavaTraceEnabled, kFieldPrivate);
    // Managed code and C++ share the one variable, so a class wrapper cached by either side is
    // seen by both.
    instance.StaticFieldOf("classOfClasses", &g_ClassOfClasses, TypeRef{type.Get()}, kFieldPrivate);
    instance.InstanceMethod<&AndroidJavaInstance_Construct>(".ctor").Param(0, string).Param(1, objects);
    // The overloads of .ctor are told apart by their parameters: a name with arguments, a raw
    // handle, and nothing at all.
    instance.InstanceMethod<&AndroidJavaInstance_ConstructFromRef>(".ctor", kMethodPrivate).Param(0, intPtr);
    instance.InstanceMethod<&AndroidJavaInstance_ConstructNothing>(".ctor", kMethodPrivate);
    instance.InstanceMethod<&AndroidJavaInstance_DisposeAndSuppress>("Dispose", kMethodPublic | kMethodVirtual);
    // Ignores its flag and disposes in either case. Only the overload without a parameter also
    // suppresses the finalizer.
    instance.InstanceMethod<&AndroidJavaInstance_DisposeWith>("Dispose", kMethodPrivate | kMethodVirtual);
    instance.InstanceMethod<&AndroidJavaInstance_Finalize>("Finalize", kMethodPrivate | kMethodVirtual);
    instance.InstanceMethod<&AndroidJavaInstance_CallVoid>("Call").Param(0, string).Param(1, objects);
    instance.InstanceMethod<&AndroidJavaInstance_CallStaticVoid>("CallStatic").Param(0, string).Param(1, objects);
    instance.InstanceMethod<&AndroidJavaInstance_GetObjectReference>("GetObjectReference").Returns(intPtr);
    instance.InstanceMethod<&AndroidJavaInstance_GetClassReference>("GetClassReference").Returns(intPtr);
    instance.InstanceMethod<&AndroidJavaInstance_GetRawObject>("GetRawObject").Returns(intPtr);
    instance.InstanceMethod<&AndroidJavaInstance_GetRawClass>("GetRawClass").Returns(intPtr);
    instance.Method<&WrapLocalInstanceObject>("WrapLocalInstance", kMethodPrivate).Param(0, intPtr).Returns(instance.Get());
    instance.Method<&WrapLocalTypeObject>("WrapLocalType", kMethodPrivate).Param(0, intPtr).Returns(type.Get());
    instance.Method<&FindClassObjectObject>("FindClassObject", kMethodPrivate).Param(0, string).Returns(instance.Get());
    instance.Method<&ClassOfClassesObject>("get_ClassOfClasses", kMethodPrivate).Returns(type.Get());
    instance.Method<&AndroidJavaInstance_DebugTrace>("DebugTrace", kMethodPrivate).Param(0, string);
    type.InstanceMethod<&AndroidJavaType_Construct>(".ctor").Param(0, string);
    type.InstanceMethod<&AndroidJavaType_ConstructFromRef>(".ctor", kMethodPrivate).Param(0, intPtr);

    auto proxy = DeclareClass<AndroidJavaProxy>(image, "VeltoEngine", "AndroidJavaProxy", systemObject);
    proxy.FieldOf("interfaceClass", &AndroidJavaProxy::interfaceClass, TypeRef{type.Get()});
    proxy.FieldOf("javaProxy", &AndroidJavaProxy::javaProxy, TypeRef{instance.Get()}, kFieldPrivate);
    proxy.StaticFieldOf("bridgeClass", &g_ProxyBridgeClass, TypeRef{globalRef.Get()}, kFieldPrivate);
    // The ID is shown as an IntPtr static beside the class holder, so both halves of the bridge's
    // state can be seen from managed code.
    proxy.StaticFieldOf("bridgeMethod", &g_ProxyBridgeMethod, TypeRef{intPtr}, kFieldPrivate);
    proxy.InstanceMethod<&AndroidJavaProxy_Construct>(".ctor").Param(0, string);
    proxy.InstanceMethod<&AndroidJavaProxy_ConstructFromType>(".ctor").Param(0, type.Get());
    proxy.InstanceMethod<&AndroidJavaProxy_GetProxyObject>("GetProxyObject", kMethodPrivate).Returns(instance.Get());
    // Must come before the action proxy and the helper classes, which use it as a parameter type.
    // From here on IsAction and Signature recognise actions too.
    g_ActionClass = DeclareDelegateClass(image, "VeltoEngine", "AndroidJavaAction", 0, {}, TypeRef{GetCoreClass("System", "Void")});
    auto actionProxy = DeclareClass<AndroidJavaActionProxy>(image, "VeltoEngine", "AndroidJavaActionProxy", proxy.Get(), kClassSealed);
    actionProxy.FieldOf("action", &AndroidJavaActionProxy::action, TypeRef{g_ActionClass}, kFieldPrivate);
    actionProxy.InstanceMethod<&AndroidJavaActionProxy_Construct>(".ctor").Param(0, g_ActionClass);
    actionProxy.InstanceMethod<&AndroidJavaActionProxy_run>("run");

    // Sealed and abstract together are how .NET marks a static class: it can be neither derived
    // from nor instantiated.
    auto lookup = DeclareDerivedClass(image, "VeltoEngine", "AndroidJavaMemberLookup", systemObject, kClassSealed | kClassAbstract);
    lookup.StaticFieldOf("bridgeClass", &g_ReflectionBridgeClass, TypeRef{globalRef.Get()}, kFieldPrivate);
    // Goes through TypeIsPrimitive because managed callers pass a System.Type object and not the
    // runtime's class pointer.
    lookup.Method<&TypeIsPrimitive>("IsPrimitive").Param(0, GetCoreClass("System", "Type")).Returns(boolean);
    lookup.Method<&TypeIsAssignableFrom>("IsAssignableFrom").Param(0, GetCoreClass("System", "Type")).Param(1, GetCoreClass("System", "Type")).Returns(boolean);
    lookup.Method<&AndroidJavaMemberLookup_FindStaticMethod>("FindStaticMethod").Param(0, string).Param(1, string).Param(2, string).Returns(intPtr);
    lookup.Method<&AndroidJavaMemberLookup_LookupConstructor>("LookupConstructor").Param(0, intPtr).Param(1, string).Returns(intPtr);
    // The isStatic flag is left without a Param entry of its own, since a C++ bool needs no
    // managed type named in place of its own.
    lookup.Method<&AndroidJavaMemberLookup_LookupMethod>("LookupMethod").Param(0, intPtr).Param(1, string).Param(2, string).Returns(intPtr);
    lookup.Method<&AndroidJavaMemberLookup_LookupField>("LookupField").Param(0, intPtr).Param(1, string).Param(2, string).Returns(intPtr);

    auto helper = DeclareDerivedClass(image, "VeltoEngine", "_AndroidJNIHelper", systemObject, kClassSealed | kClassAbstract);
    auto publicHelper = DeclareDerivedClass(image, "VeltoEngine", "AndroidJNIHelper", systemObject, kClassPublic | kClassSealed | kClassAbstract);
    // The internal and the public helper get the same methods bound to the same functions, so a
    // call behaves alike through either class.
    for (auto* klass : {&helper, &publicHelper})
    {
        klass->Method<&AndroidJNIHelper_BuildSignature>("BuildSignature").Param(0, systemObject).Returns(string);
        klass->Method<&AndroidJNIHelper_BuildVoidSignature>("BuildVoidSignature").Param(0, objects).Returns(string);
        klass->Method<&AndroidJNIHelper_BuildJniArgs>("BuildJniArgs").Param(0, objects).Returns(jvalues);
        klass->Method<&AndroidJNIHelper_ReleaseJniArgs>("ReleaseJniArgs").Param(0, objects).Param(1, jvalues);
        klass->Method<&AndroidJNIHelper_ToJavaArray>("ToJavaArray").Param(0, GetCoreClass("System", "Array")).Returns(intPtr);
        klass->Method<&AndroidJNIHelper_WrapAction>("WrapAction").Param(0, g_ActionClass).Returns(intPtr);
        klass->Method<&AndroidJNIHelper_ResolveConstructorID>("ResolveConstructorID").Param(0, intPtr).Param(1, string).Returns(intPtr);
        // Shares its managed name with the line above and differs in the second parameter, an
        // object array in place of a ready signature.
        klass->Method<&AndroidJNIHelper_ResolveConstructorIDOfArgs>("ResolveConstructorID").Param(0, intPtr).Param(1, objects).Returns(intPtr);
        klass->Method<&AndroidJNIHelper_ResolveMethodID>("ResolveMethodID").Param(0, intPtr).Param(1, string).Param(2, string).Returns(intPtr);
        klass->Method<&AndroidJNIHelper_ResolveMethodIDOfArgs>("ResolveMethodID").Param(0, intPtr).Param(1, string).Param(2, objects).Returns(intPtr);
        klass->Method<&AndroidJNIHelper_ResolveMethodIDDirect>("ResolveMethodIDDirect").Param(0, intPtr).Param(1, string).Param(2, string).Returns(intPtr);
        klass->Method<&AndroidJNIHelper_ResolveFieldID>("ResolveFieldID").Param(0, intPtr).Param(1, string).Param(2, string).Returns(intPtr);
    }
    // Only the public class has this and set_debug, whose internal calls name AndroidJNIHelper
    // without the underscore.
    publicHelper.Method<&AndroidJNIHelper_CreateJavaProxy>("CreateJavaProxy").Param(0, proxy.Get()).Returns(intPtr);
    publicHelper.Method<&AndroidJNIHelper_set_debug>("set_debug");
    auto jni = DeclareDerivedClass(image, "VeltoEngine", "AndroidJNI", systemObject, kClassPublic | kClassSealed | kClassAbstract);
    auto checked = DeclareDerivedClass(image, "VeltoEngine", "AndroidJNIChecked", systemObject, kClassSealed | kClassAbstract);
    // Declared by hand because it is the check itself and has no plain counterpart on AndroidJNI
    // that it could be made from.
    checked.Method<&AndroidJNIChecked_RaisePendingJavaException>("RaisePendingJavaException");
    // Comes last, when jvalue and its array type exist for the parameter lists.
    DeclareNativeMembers(jni, checked);
}
