#pragma once
// The Java interop layer of the managed API: the Java native interface calls (VeltoEngine.AndroidJNI,
// internal calls), their exception-checked forms (AndroidJNIChecked) and the managed exception a
// pending Java exception becomes (AndroidJavaCallException), the owner of one global reference
// (JavaGlobalRef), the Java object and class wrappers (AndroidJavaInstance, AndroidJavaType) with
// their typed members, the conversions and signatures of _AndroidJNIHelper (AndroidJNIHelper
// forwards to it), member resolution through the Java reflection bridge (AndroidJavaMemberLookup),
// and managed objects standing in Java for an interface (AndroidJavaProxy, AndroidJavaAction).
// Nothing on this platform reaches a Java virtual machine: the engine's calls answer empty results.
//
// The Java side's names this layer relies on are fixed here: the class lookup
// "java/lang/Class".forName, the class and name queries getClass and getName, the throwable text
// "java/lang/Throwable".toString, the trace formatter "android/util/Log".getStackTraceString, the
// runnable interface "java.lang.Runnable", the reflection bridge "com/velto/player/ReflectionBridge"
// (findConstructor, findMethod, findField, newProxyInstance) and the proxy bridge
// "com/velto/player/ProxyBridge" (invoke).
//
// Typed members take their type argument as a managed class (the C++ form of the generic
// argument) and return boxed values for primitive types.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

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

    // A Java exception seen after a checked call: the message is the Java text; the stack trace
    // reads the Java trace followed directly by the managed one.
    class AndroidJavaCallException : public managed::Exception
    {
    public:
        managed::String* javaStackTrace;
    };
    AndroidJavaCallException* NewAndroidJavaCallException(managed::String* message, managed::String* javaStackTrace);
    managed::String* AndroidJavaCallException_get_StackTrace(AndroidJavaCallException* self);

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
    // AndroidJavaInstance.traceEnabled: DebugTrace logs only when set (false at start).
    extern bool g_AndroidJavaTraceEnabled;

    // Construction from a class name: a new Java object made by the constructor the arguments
    // select (a null array: one null argument); the class itself for AndroidJavaType. Slash and dot
    // forms of the name are both accepted.
    AndroidJavaInstance* NewAndroidJavaInstance(managed::String* className, managed::Array* args);
    AndroidJavaType* NewAndroidJavaType(managed::String* className);
    void AndroidJavaInstance_Construct(AndroidJavaInstance* self, managed::String* className, managed::Array* args);
    void AndroidJavaType_Construct(AndroidJavaType* self, managed::String* className);
    // Construction from a raw reference (a new global reference taken; the caller keeps its own).
    // A zero reference raises System.Exception.
    void AndroidJavaInstance_ConstructFromRef(AndroidJavaInstance* self, intptr_t jobject);
    void AndroidJavaType_ConstructFromRef(AndroidJavaType* self, intptr_t jclass);
    // The Java class object of a class name (a new wrapper), and the cached class-object class.
    AndroidJavaInstance* AndroidJavaInstance_FindClassObject(managed::String* className);
    AndroidJavaType* AndroidJavaInstance_ClassOfClasses();
    void AndroidJavaInstance_DebugTrace(managed::String* message);
    // Calls without result: on the object, or static on its class. A null argument array becomes
    // one null argument. A disposed wrapper refuses every call with ObjectDisposedException.
    void AndroidJavaInstance_CallVoid(AndroidJavaInstance* self, managed::String* methodName, managed::Array* args);
    void AndroidJavaInstance_CallStaticVoid(AndroidJavaInstance* self, managed::String* methodName, managed::Array* args);
    intptr_t AndroidJavaInstance_GetObjectReference(AndroidJavaInstance* self);
    intptr_t AndroidJavaInstance_GetClassReference(AndroidJavaInstance* self);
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

    // ---- AndroidJavaProxy, AndroidJavaActionProxy, AndroidJavaAction ----
    class AndroidJavaProxy : public managed::Object
    {
    public:
        AndroidJavaType* interfaceClass;
        AndroidJavaInstance* javaProxy;  // null until the proxy is first passed to Java
    };
    class AndroidJavaActionProxy : public AndroidJavaProxy
    {
    public:
        managed::Delegate* action;  // an AndroidJavaAction
    };
    void AndroidJavaProxy_Construct(AndroidJavaProxy* self, managed::String* javaInterface);
    void AndroidJavaProxy_ConstructFromType(AndroidJavaProxy* self, AndroidJavaType* javaInterface);
    // The Java object standing for the proxy, made on the first call and kept.
    AndroidJavaInstance* AndroidJavaProxy_GetProxyObject(AndroidJavaProxy* self);
    AndroidJavaActionProxy* NewAndroidJavaActionProxy(managed::Delegate* action);

    // ---- AndroidJavaMemberLookup: the reflection bridge and the two type tests ----
    bool AndroidJavaMemberLookup_IsPrimitive(managed::Class* type);
    bool AndroidJavaMemberLookup_IsAssignableFrom(managed::Class* type, managed::Class* from);
    intptr_t AndroidJavaMemberLookup_FindStaticMethod(managed::String* className, managed::String* methodName, managed::String* signature);
    // Local references to the reflected member the bridge finds (a miss raises the Java side's
    // exception as AndroidJavaCallException).
    intptr_t AndroidJavaMemberLookup_LookupConstructor(intptr_t klass, managed::String* signature);
    intptr_t AndroidJavaMemberLookup_LookupMethod(intptr_t klass, managed::String* methodName, managed::String* signature, bool isStatic);
    intptr_t AndroidJavaMemberLookup_LookupField(intptr_t klass, managed::String* fieldName, managed::String* signature, bool isStatic);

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
    intptr_t AndroidJNIChecked_NewObject(intptr_t klass, intptr_t methodID, managed::Array* args);
    intptr_t AndroidJNIChecked_FromReflectedMethod(intptr_t reflected);
    intptr_t AndroidJNIChecked_FromReflectedField(intptr_t reflected);
    void AndroidJNIChecked_CallVoidMethod(bool isStatic, intptr_t target, intptr_t methodID, managed::Array* args);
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
    // The JNI descriptor of a value, or of a type when value is a System.Type. A multi-dimensional
    // array or a type no row takes raises System.Exception naming it.
    managed::String* AndroidJNIHelper_BuildSignature(managed::Object* value);
    // "(" + each argument's descriptor + ")V"; a null array raises NullReferenceException.
    managed::String* AndroidJNIHelper_BuildVoidSignature(managed::Array* args);
    managed::String* AndroidJNIHelper_BuildSignatureOfType(managed::Class* type);
    // "(" + each argument's descriptor + ")" + the return type's descriptor.
    managed::String* AndroidJNIHelper_BuildSignatureWithReturn(managed::Class* returnType, managed::Array* args);
    // One jvalue per argument: primitives by value, strings, arrays and actions as new local
    // references, wrappers and proxies as their references, null as zero; anything else raises.
    managed::Array* AndroidJNIHelper_BuildJniArgs(managed::Array* args);
    // Releases the local references BuildJniArgs made.
    void AndroidJNIHelper_ReleaseJniArgs(managed::Array* args, managed::Array* jniArgs);
    intptr_t AndroidJNIHelper_ToJavaArray(managed::Array* array);
    managed::Array* AndroidJNIHelper_FromJavaArray(managed::Class* arrayType, intptr_t array);
    // A new local reference to a Java runnable running the action (not kept).
    intptr_t AndroidJNIHelper_WrapAction(managed::Delegate* action);
    // Unchecked: a local reference to a new Java object standing for the proxy.
    intptr_t AndroidJNIHelper_CreateJavaProxy(AndroidJavaProxy* proxy);
    void AndroidJNIHelper_set_debug(bool debug);
    // Member IDs: the reflection bridge first, then the plain JNI lookup (see the source).
    intptr_t AndroidJNIHelper_ResolveConstructorID(intptr_t klass, managed::String* signature);
    intptr_t AndroidJNIHelper_ResolveConstructorIDOfArgs(intptr_t klass, managed::Array* args);
    intptr_t AndroidJNIHelper_ResolveMethodIDOfArgs(intptr_t klass, managed::String* methodName, managed::Array* args, bool isStatic);
    // The plain JNI lookup; zero instead of any failure.
    intptr_t AndroidJNIHelper_ResolveMethodIDDirect(intptr_t klass, managed::String* methodName, managed::String* signature, bool isStatic);
    intptr_t AndroidJNIHelper_ResolveFieldID(intptr_t klass, managed::String* fieldName, managed::String* signature, bool isStatic);
    intptr_t AndroidJNIHelper_ResolveMethodID(intptr_t klass, managed::String* methodName, managed::String* signature, bool isStatic);
    intptr_t AndroidJNIHelper_ResolveFieldIDOfType(managed::Class* fieldType, intptr_t klass, managed::String* fieldName, bool isStatic);
    intptr_t AndroidJNIHelper_ResolveMethodIDOfType(managed::Class* returnType, intptr_t klass, managed::String* methodName, managed::Array* args, bool isStatic);
}

// Adds the interop classes to "VeltoEngine.CoreModule.dll" (run by RegisterCoreModuleImage).
void DeclareJavaInteropClasses(managed::Image* image);
