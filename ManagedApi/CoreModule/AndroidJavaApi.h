#pragma once
// The Java interop layer of the managed API: the Java native interface calls (VeltoEngine.AndroidJNI,
// internal calls), their exception-checked forms (AndroidJNIChecked), the owner of one global
// reference (JavaGlobalRef), the Java object and class wrappers (AndroidJavaInstance,
// AndroidJavaType) with their typed members, the conversions and signatures of _AndroidJNIHelper
// (AndroidJNIHelper forwards to it) and AndroidJavaMemberLookup's two type tests. Nothing on this
// platform reaches a Java virtual machine: the engine's calls answer empty results.
//
// Typed members take their type argument as a managed class (the C++ form of the generic
// argument) and return boxed values for primitive types.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"

namespace VeltoEngine
{
    // The JNI argument value: every member at offset 0, 8 bytes.
    struct jvalue
    {
        union
        {
            uint8_t z;
            int8_t b;
            char16_t c;
            int16_t s;
            int32_t i;
            int64_t j;
            float f;
            double d;
            intptr_t l;
        };
    };
    static_assert(sizeof(jvalue) == 8);

    // The value kinds of the typed JNI calls, in the order the typed members test them.
    enum class JavaKind : int
    {
        Int,
        Boolean,
        Byte,
        Short,
        Long,
        Float,
        Double,
        Char,
        String,
        Object,
    };
    inline constexpr int kJavaKindCount = 10;

    // Owns one JNI global reference; Dispose deletes it once (zero: nothing).
    class JavaGlobalRef : public managed::Object
    {
    public:
        bool disposed;
        intptr_t reference;
    };
    // Takes a new global reference to r (zero stays zero).
    JavaGlobalRef* NewJavaGlobalRef(intptr_t r);
    // The held reference (also after disposal); a null holder raises NullReferenceException.
    intptr_t JavaGlobalRef_op_Implicit(JavaGlobalRef* self);
    void JavaGlobalRef_Dispose(JavaGlobalRef* self);

    class AndroidJavaInstance : public managed::Object
    {
    public:
        JavaGlobalRef* objectRef;
        JavaGlobalRef* classRef;
    };
    class AndroidJavaType : public AndroidJavaInstance
    {
    };
    // A new wrapper of the local reference (a global reference taken), then the local one released.
    // A zero reference raises System.Exception.
    AndroidJavaInstance* AndroidJavaInstance_WrapLocalInstance(intptr_t localRef);
    AndroidJavaType* AndroidJavaInstance_WrapLocalType(intptr_t localRef);
    intptr_t AndroidJavaInstance_GetRawObject(AndroidJavaInstance* self);
    intptr_t AndroidJavaInstance_GetRawClass(AndroidJavaInstance* self);
    // Releases both global references (each once).
    void AndroidJavaInstance_Dispose(AndroidJavaInstance* self);

    // Typed members. Call and CallStatic: a null argument array becomes one null argument; the
    // converted arguments are released afterwards also when the call raises. The result type picks
    // the per-type call: Int32, Boolean, Byte, Int16, Int64, Single, Double, Char (boxed), String,
    // AndroidJavaType and AndroidJavaInstance (a new wrapper, null for a zero reference), arrays
    // (converted element by element); another primitive gives its default value; any other type
    // raises System.Exception naming it.
    managed::Object* AndroidJavaInstance_CallImpl(AndroidJavaInstance* self, managed::Class* returnType, managed::String* methodName, managed::Array* args);
    managed::Object* AndroidJavaInstance_CallStaticImpl(AndroidJavaInstance* self, managed::Class* returnType, managed::String* methodName, managed::Array* args);
    managed::Object* AndroidJavaInstance_GetStaticImpl(AndroidJavaInstance* self, managed::Class* fieldType, managed::String* fieldName);
    // value: boxed for primitives; wrappers write their reference, arrays a converted Java array.
    void AndroidJavaInstance_SetImpl(AndroidJavaInstance* self, managed::Class* fieldType, managed::String* fieldName, managed::Object* value);
    managed::Object* AndroidJavaInstance_Call(AndroidJavaInstance* self, managed::Class* returnType, managed::String* methodName, managed::Array* args);
    managed::Object* AndroidJavaInstance_CallStatic(AndroidJavaInstance* self, managed::Class* returnType, managed::String* methodName, managed::Array* args);
    managed::Object* AndroidJavaInstance_GetStatic(AndroidJavaInstance* self, managed::Class* fieldType, managed::String* fieldName);
    void AndroidJavaInstance_Set(AndroidJavaInstance* self, managed::Class* fieldType, managed::String* fieldName, managed::Object* value);

    // ---- AndroidJavaMemberLookup: the two type tests ----
    bool AndroidJavaMemberLookup_IsPrimitive(managed::Class* type);
    bool AndroidJavaMemberLookup_IsAssignableFrom(managed::Class* type, managed::Class* from);

    // ---- AndroidJNIChecked: each call, then a pending Java exception raised as a managed one ----
    void AndroidJNIChecked_RaisePendingJavaException();
    intptr_t AndroidJNIChecked_FindClass(managed::String* name);
    intptr_t AndroidJNIChecked_GetObjectClass(intptr_t object);
    intptr_t AndroidJNIChecked_GetMethodID(intptr_t klass, managed::String* name, managed::String* signature, bool isStatic);
    intptr_t AndroidJNIChecked_GetFieldID(intptr_t klass, managed::String* name, managed::String* signature, bool isStatic);
    intptr_t AndroidJNIChecked_NewStringUTF(managed::String* text);
    managed::String* AndroidJNIChecked_GetStringUTFChars(intptr_t string);
    int32_t AndroidJNIChecked_GetArrayLength(intptr_t array);
    intptr_t AndroidJNIChecked_GetObjectArrayElement(intptr_t array, int32_t index);
    // The typed families: the result boxed (Object kind: an IntPtr), the value boxed.
    managed::Object* AndroidJNIChecked_CallMethod(JavaKind kind, bool isStatic, intptr_t target, intptr_t methodID, managed::Array* args);
    managed::Object* AndroidJNIChecked_GetStaticField(JavaKind kind, intptr_t klass, intptr_t fieldID);
    void AndroidJNIChecked_SetField(JavaKind kind, intptr_t object, intptr_t fieldID, managed::Object* value);
    managed::Array* AndroidJNIChecked_FromArray(JavaKind kind, intptr_t array);  // the eight primitive kinds
    intptr_t AndroidJNIChecked_ToArray(JavaKind kind, managed::Array* array);     // the eight primitive kinds
    intptr_t AndroidJNIChecked_ToObjectArray(managed::Array* elements, intptr_t elementClass);
    // Unchecked; a zero reference makes no call.
    void AndroidJNIChecked_DeleteLocalRef(intptr_t reference);
    void AndroidJNIChecked_DeleteGlobalRef(intptr_t reference);

    // ---- _AndroidJNIHelper (AndroidJNIHelper forwards each) ----
    // The JNI descriptor of a value, or of a type when value is a System.Type.
    managed::String* AndroidJNIHelper_BuildSignature(managed::Object* value);
    managed::String* AndroidJNIHelper_BuildSignatureOfType(managed::Class* type);
    // "(" + each argument's descriptor + ")" + the return type's descriptor.
    managed::String* AndroidJNIHelper_BuildSignatureWithReturn(managed::Class* returnType, managed::Array* args);
    // One jvalue per argument: primitives by value, strings and arrays as new local references,
    // wrappers as their references, null as zero.
    managed::Array* AndroidJNIHelper_BuildJniArgs(managed::Array* args);
    // Releases the local references BuildJniArgs made.
    void AndroidJNIHelper_ReleaseJniArgs(managed::Array* args, managed::Array* jniArgs);
    intptr_t AndroidJNIHelper_ToJavaArray(managed::Array* array);
    managed::Array* AndroidJNIHelper_FromJavaArray(managed::Class* arrayType, intptr_t array);
    intptr_t AndroidJNIHelper_ResolveFieldID(intptr_t klass, managed::String* fieldName, managed::String* signature, bool isStatic);
    intptr_t AndroidJNIHelper_ResolveMethodID(intptr_t klass, managed::String* methodName, managed::String* signature, bool isStatic);
    intptr_t AndroidJNIHelper_ResolveFieldIDOfType(managed::Class* fieldType, intptr_t klass, managed::String* fieldName, bool isStatic);
    intptr_t AndroidJNIHelper_ResolveMethodIDOfType(managed::Class* returnType, intptr_t klass, managed::String* methodName, managed::Array* args, bool isStatic);
}

// Adds the interop classes to "VeltoEngine.CoreModule.dll" (run by RegisterCoreModuleImage).
void DeclareJavaInteropClasses(managed::Image* image);
