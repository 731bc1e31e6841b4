#pragma once
// The managed runtime's operations: start-up, images, threads, metadata queries, objects, strings,
// arrays, GC handles, invocation, exceptions and internal calls. Handles are opaque and stay valid
// for the process's life; null means "none". Declaring managed classes from C++ is in
// ManagedClassBuilder.h, the object layouts in ManagedObjects.h.

#include <cstddef>
#include <cstdint>
#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace managed
{
    // A GC handle: a 32-bit value; 0 and 0xFFFFFFFF are never valid handles.
    using GCHandle = uint32_t;
    constexpr GCHandle kInvalidGCHandle = 0xFFFFFFFFu;

    // ECMA-335 type attribute flags (the ones this runtime reports).
    enum ClassFlags : uint32_t
    {
        kClassPublic = 0x1,
        kClassNestedPublic = 0x2,
        kClassInterface = 0x20,
        kClassAbstract = 0x80,
        kClassSealed = 0x100,
        kClassSerializable = 0x2000,
    };

    // ECMA-335 field attribute flags.
    enum FieldFlags : uint32_t
    {
        kFieldPrivate = 0x1,
        kFieldFamily = 0x4,
        kFieldPublic = 0x6,
        kFieldAccessMask = 0x7,
        kFieldStatic = 0x10,
        kFieldInitOnly = 0x20,
        kFieldLiteral = 0x40,
        kFieldNotSerialized = 0x80,
    };

    // ECMA-335 method attribute flags.
    enum MethodFlags : uint32_t
    {
        kMethodPrivate = 0x1,
        kMethodPublic = 0x6,
        kMethodAccessMask = 0x7,
        kMethodStatic = 0x10,
        kMethodVirtual = 0x40,
        kMethodAbstract = 0x400,
    };

    // Type tags of type descriptors (ECMA-335 element types).
    enum TypeTag : uint8_t
    {
        kTypeVoid = 0x01,
        kTypeBoolean = 0x02,
        kTypeChar = 0x03,
        kTypeI1 = 0x04,
        kTypeU1 = 0x05,
        kTypeI2 = 0x06,
        kTypeU2 = 0x07,
        kTypeI4 = 0x08,
        kTypeU4 = 0x09,
        kTypeI8 = 0x0a,
        kTypeU8 = 0x0b,
        kTypeR4 = 0x0c,
        kTypeR8 = 0x0d,
        kTypeString = 0x0e,
        kTypeValueType = 0x11,
        kTypeClass = 0x12,
        kTypeGenericParam = 0x13,
        kTypeArray = 0x14,
        kTypeGenericInstance = 0x15,
        kTypeIntPtr = 0x18,
        kTypeUIntPtr = 0x19,
        kTypeObject = 0x1c,
        kTypeSZArray = 0x1d,
        kTypeMethodGenericParam = 0x1e,
    };

    // ---- Start-up and shutdown ----
    struct StartupOptions
    {
        int argumentCount = 0;
        const char* const* arguments = nullptr;
        const char* dataFolder = "";           // a missing folder is not an error
        const char* configurationFolder = "";
        const char* debuggerAgent = "";        // accepted and ignored: there is no debugger agent
        const char* rootDomainName = "AOTRUN Root Domain";
    };
    // Starts the runtime on the calling thread, which becomes the main thread. False when it runs.
    [[nodiscard]] bool Startup(const StartupOptions& options);
    void Shutdown();
    bool IsRunning();
    void SetApplicationConfigurationName(const char* name);
    const char* GetApplicationConfigurationName();
    int GetArgumentCount();
    const char* GetArgument(int index);
    const char* GetDataFolder();
    const char* GetConfigurationFolder();

    Domain* GetRootDomain();
    const char* DomainGetName(Domain* domain);

    // ---- Images (assemblies compiled into the program) ----
    using ImageContents = void (*)(Image* image);
    // Adds code that declares classes of the named image ("GameScripts.dll"). May be called before
    // start-up (it runs at start-up, in registration order, after the core library) or after it
    // (it runs at once). Several contents may fill one image.
    void RegisterImageContents(const char* imageName, ImageContents contents);
    Image* GetCoreImage();  // "mscorlib.dll"
    // "Name.dll", "Folder/Name.dll" and "Name" name the same image; unknown names give null.
    Image* ImageFromName(const char* name);
    const char* ImageGetName(Image* image);          // "Name.dll"
    const char* ImageGetAssemblyName(Image* image);  // "Name"
    int ImageGetClassCount(Image* image);
    Class* ImageGetClass(Image* image, int index);

    // ---- Threads ----
    // Attaching makes the thread known to the collector; attaching again returns the same thread.
    Thread* ThreadAttach(Domain* domain);
    void ThreadDetach(Thread* thread);
    Thread* ThreadCurrent();  // null for a thread that never attached; never attaches
    bool IsThreadAttached();
    Thread* GetMainThread();
    bool IsMainThread();

    // ---- Classes ----
    // Namespace and name; "Outer/Inner" names a nested class.
    Class* ClassFromName(Image* image, const char* nameSpace, const char* name);
    // "Ns.Name, Assembly[, Version=...]" (nested classes as "Ns.Outer/Inner"); without an assembly
    // part the core library is searched. A miss in an assembly goes on in the assemblies named
    // "<Assembly>.*" (the engine assembly's modules). Null when nothing matches; never raises.
    Class* ClassFromAssemblyQualifiedName(const char* name);
    Class* GetCoreClass(const char* nameSpace, const char* name);  // a class of the core library
    const char* ClassGetName(Class* klass);
    const char* ClassGetNamespace(Class* klass);
    Image* ClassGetImage(Class* klass);
    const char* ClassGetAssemblyName(Class* klass);
    Class* ClassGetParent(Class* klass);
    Class* ClassGetDeclaringType(Class* klass);
    bool ClassIsValueType(Class* klass);
    bool ClassIsEnum(Class* klass);
    bool ClassIsAbstract(Class* klass);
    bool ClassIsInterface(Class* klass);
    bool ClassIsGeneric(Class* klass);   // a generic definition
    bool ClassIsInflated(Class* klass);  // an instance of a generic definition
    bool ClassIsArray(Class* klass);
    bool ClassIsPrimitive(Class* klass);
    uint32_t ClassGetFlags(Class* klass);
    int32_t ClassGetInstanceSize(Class* klass);  // boxed size for value types (header included)
    int32_t ClassGetValueSize(Class* klass);     // unboxed size of a value type; pointer size otherwise
    int32_t ClassArrayElementSize(Class* klass); // size of one element of this class in an array
    Class* ClassEnumBaseType(Class* klass);
    bool ClassIsSubclassOf(Class* klass, Class* other);  // itself, bases, interfaces, System.Object
    bool ClassHasParent(Class* klass, Class* other);     // itself or bases
    Type* ClassGetType(Class* klass);
    Type* ClassGetByRefType(Class* klass);
    Class* ClassFromType(Type* type);
    Class* TypeGetClassOrElementClass(Type* type);
    Object* ClassGetSystemType(Class* klass);        // cached System.Type object; null-safe
    Class* ClassFromSystemType(Object* systemType);  // null-safe
    int ClassGetMethodCount(Class* klass);
    Method* ClassGetMethod(Class* klass, int index);
    int ClassGetFieldCount(Class* klass);
    Field* ClassGetField(Class* klass, int index);
    int ClassGetNestedTypeCount(Class* klass);
    Class* ClassGetNestedType(Class* klass, int index);
    int ClassGetInterfaceCount(Class* klass);
    Class* ClassGetInterface(Class* klass, int index);
    Field* ClassGetFieldFromName(Class* klass, const char* name);  // searches the bases
    // First method of the name with that parameter count (-1: any), searching the bases.
    Method* ClassGetMethodFromName(Class* klass, const char* name, int parameterCount);
    Class* ArrayClassOf(Class* elementClass, int rank);
    Class* ClassGetElementClass(Class* arrayClass);
    int ClassGetRank(Class* arrayClass);
    Class* ClassGetGenericDefinition(Class* klass);
    int ClassGetGenericArgumentCount(Class* klass);  // parameters of a definition, arguments of an instance
    Class* ClassGetGenericArgument(Class* klass, int index);
    // The instance of a generic definition for these arguments (one per argument list).
    Class* ClassInflate(Class* definition, Class* const* arguments, int count);
    // "Ns.Outer+Inner", "Ns.List`1[System.Int32]", "System.Int32[]"; free with FreeText.
    char* ClassGetFullName(Class* klass);
    char* ClassGetAssemblyQualifiedName(Class* klass);  // "<full name>, <assembly name>"
    void FreeText(char* text);
    bool ClassHasAttribute(Class* klass, Class* attributeClass);
    int ClassGetAttributeCount(Class* klass);
    Attribute* ClassGetAttribute(Class* klass, int index);

    // ---- Methods ----
    const char* MethodGetName(Method* method);
    Class* MethodGetClass(Method* method);
    uint32_t MethodGetFlags(Method* method);
    int MethodGetParamCount(Method* method);
    Type* MethodGetParamType(Method* method, int index);
    const char* MethodGetParamName(Method* method, int index);
    Type* MethodGetReturnType(Method* method);
    bool MethodIsInstance(Method* method);
    bool MethodIsVirtual(Method* method);
    bool MethodIsAbstract(Method* method);
    bool MethodIsGenericDefinition(Method* method);
    bool MethodIsInflated(Method* method);
    Method* MethodGetGenericDefinition(Method* method);
    // The type argument of an instance of a generic method (null out of range or on a definition).
    Class* MethodGetGenericArgument(Method* method, int index);
    // The instance of a generic method definition for these arguments.
    Method* MethodInflate(Method* definition, Class* const* arguments, int count);
    bool MethodHasAttribute(Method* method, Class* attributeClass);
    int MethodGetAttributeCount(Method* method);
    Attribute* MethodGetAttribute(Method* method, int index);
    // "Ns.Class::Name(Int32,String)"; free with FreeText.
    char* MethodGetFullName(Method* method, bool withParameters);

    // ---- Fields ----
    const char* FieldGetName(Field* field);
    uint32_t FieldGetFlags(Field* field);
    Class* FieldGetParent(Field* field);
    int32_t FieldGetOffset(Field* field);  // in the object (boxed form for value types); statics: 0
    Type* FieldGetType(Field* field);
    bool FieldHasAttribute(Field* field, Class* attributeClass);
    int FieldGetAttributeCount(Field* field);
    Attribute* FieldGetAttribute(Field* field, int index);
    // Storage of a static or constant field; null for an instance field.
    void* FieldGetStaticAddress(Field* field);

    // ---- Type descriptors ----
    uint8_t TypeGetTag(Type* type);
    bool TypeIsByRef(Type* type);
    char* TypeGetName(Type* type);  // full type name; free with FreeText

    // ---- Attributes ----
    Class* AttributeGetClass(Attribute* attribute);
    int AttributeGetArgumentCount(Attribute* attribute);
    // Argument i as text, integer, floating point or class (a System.Type argument).
    const char* AttributeGetStringArgument(Attribute* attribute, int index);
    int64_t AttributeGetIntArgument(Attribute* attribute, int index);
    double AttributeGetFloatArgument(Attribute* attribute, int index);
    Class* AttributeGetClassArgument(Attribute* attribute, int index);
    // A new attribute object built by its constructor taking the recorded arguments.
    Object* AttributeCreateObject(Attribute* attribute, Object** exception);

    // ---- Objects ----
    Object* ObjectNew(Class* klass);        // zeroed, class and C++ vtable set, no constructor run
    Object* ObjectNewIfClass(Class* klass); // null-safe ObjectNew
    // ObjectNew, then the parameterless constructor; an exception goes to the slot (result null).
    Object* ObjectNewAndConstruct(Class* klass, Object** exception);
    Class* ObjectGetClass(Object* object);
    bool ObjectIsInstanceOf(Object* object, Class* klass);
    // The implementation of a virtual or interface method for this object's class.
    Method* ObjectGetVirtualMethod(Object* object, Method* method);
    void* ObjectUnbox(Object* boxed);                 // the boxed value's data (16 bytes in)
    Object* ValueBox(Class* klass, const void* value); // for a reference class: value is the reference's address

    // ---- Strings (UTF-16) ----
    String* StringNew(const char* utf8);                       // up to the NUL
    String* StringNewLength(const char* utf8, size_t bytes);   // NUL bytes kept; bad UTF-8 → U+FFFD
    String* StringNewUtf16(const char16_t* characters, int32_t length);
    String* StringEmpty();
    int32_t StringGetLength(String* string);
    const char16_t* StringGetChars(String* string);
    char* StringToUtf8(String* string);  // free with FreeText; null gives ""
    bool StringEquals(String* string, const char* utf8);

    // ---- Arrays ----
    Array* ArrayNew(Class* elementClass, size_t length);
    size_t ArrayGetLength(Array* array);
    size_t ArrayGetLengthOrZero(Array* array);
    Class* ArrayGetElementClass(Array* array);
    void* ArrayElementAddress(Array* array, size_t elementSize, size_t index);
    Object* ArrayGetRef(Array* array, size_t index);
    void ArraySetRef(Array* array, size_t index, Object* value);  // raises on a wrong element class

    // ---- Collection and GC handles ----
    void GCCollect();
    uint64_t GCGetHeapSize();
    uint64_t GCGetAllocatedBytes();  // bytes the collector handed out since start-up
    uint64_t GCGetUsedBytes();       // bytes of the heap not free now (what System.GC.GetTotalMemory reports)
    // Objects (strings, arrays and boxes among them) and iterator frames made on the collected heap
    // since start-up, by every thread; exact where GCGetAllocatedBytes moves in the collector's steps.
    uint64_t GCGetAllocationCount();
    GCHandle GCHandleNew(Object* object, bool pinned);  // strong (objects never move: pinned is the same)
    GCHandle GCHandleNewWeak(Object* object);           // cleared when the object is collected
    Object* GCHandleGetTarget(GCHandle handle);
    void GCHandleFree(GCHandle handle);

    // ---- Invocation ----
    // Runs the method. args[i] is the address of a value-type argument (primitives included), the
    // reference itself for a reference-class argument and the address of the slot for a by-ref
    // parameter. For an instance method of a value type, target is the unboxed value's address.
    // Returns the result boxed (a reference result as is) or null. A managed exception leaving
    // the method is stored in *exception (result null); with no slot it propagates as a C++ throw.
    Object* RuntimeInvoke(Method* method, void* target, void** args, Object** exception);
    // The same with the return value written to result instead of boxed: a reference result's
    // pointer or a value's bytes, at most resultSize of them (a void method writes nothing). False
    // when an exception went to the slot.
    bool RuntimeInvokeInto(Method* method, void* target, void** args, void* result, size_t resultSize, Object** exception);
    // The same with arguments as objects: value-type parameters take boxed values.
    Object* RuntimeInvokeConverting(Method* method, void* target, Object** args, int count, Object** exception);

    // Reflective invoke by name (binding flags as System.Reflection.BindingFlags). Among the
    // methods of that name on the class and its bases that the flags admit, the first whose
    // parameters take the arguments with the default binder's conversions (exact class, a base
    // class or interface, null for references, widening of primitives) is invoked with them.
    // No method of that name and argument count: System.MissingMethodException; such methods but
    // none taking the arguments: System.ArgumentException. Both go to the slot (result null).
    enum BindingFlags : uint32_t
    {
        kBindingInstance = 0x4,
        kBindingStatic = 0x8,
        kBindingPublic = 0x10,
        kBindingNonPublic = 0x20,
        kBindingInvokeMethod = 0x100,
        kBindingInvokeMemberDefault = 308,  // invoke method, public and non-public, instance
    };
    Object* InvokeMember(Class* klass, const char* name, uint32_t bindingFlags, Object* target, Object* const* args, int count,
                         Object** exception);

    // ---- Exceptions ----
    // A new exception of the class with the message taken literally (null: no message).
    Object* ExceptionNew(Class* exceptionClass, const char* message);
    // System.<name> or any namespace; falls back to System.Exception for an unknown class.
    Object* ExceptionNewByName(Image* image, const char* nameSpace, const char* name, const char* message);
    Object* ExceptionNewArgumentNull(const char* parameterName);
    Object* ExceptionNewArgument(const char* message, const char* parameterName);
    // VeltoEngine.VeltoException of "VeltoEngine.CoreModule.dll" with its error code
    // (kVeltoExceptionHResult); System.Exception without it.
    constexpr int32_t kVeltoExceptionHResult = int32_t(0x80004003u);
    Object* ExceptionNewVelto(const char* message);
    // Throws the exception as a C++ exception (managed::Raised) to the nearest invoke boundary.
    [[noreturn]] void RaiseException(Object* exception);
    [[noreturn]] void RaiseByName(const char* nameSpace, const char* name, const char* message);
    [[noreturn]] void RaiseNullReference(const char* message);
    [[noreturn]] void RaiseArgumentNull(const char* parameterName);
    String* ExceptionGetMessage(Object* exception);
    Object* ExceptionGetInner(Object* exception);
    void ExceptionSetInner(Object* exception, Object* inner);

    // ---- Stack traces ----
    // The managed frames of the calling thread, innermost first, as a System.Diagnostics.StackTrace
    // (skipFrames innermost frames left out). Frames are pushed by the runtime invoke, by the
    // internal-call boundary (CallInternal) and by ManagedFrame records in C++ managed code.
    Object* StackTraceCapture(int skipFrames);
    int StackTraceGetFrameCount(Object* stackTrace);
    Object* StackTraceGetFrame(Object* stackTrace, int index);  // System.Diagnostics.StackFrame
    Method* StackFrameGetMethod(Object* stackFrame);           // null for an internal-call frame
    // One line a frame: "Ns.Class:Method (Type,Type)", with " (at file:line)" when known;
    // free with FreeText.
    char* StackTraceGetText(Object* stackTrace);
    // The trace text an exception took where it was first raised (null if never raised).
    String* ExceptionGetStackTrace(Object* exception);

    // ---- Finalizers and calls deferred to the main thread ----
    // Finalizers (an instance method "Finalize" without parameters, in the class or a base) run on
    // the runtime's finalizer thread after the object became unreachable. This waits until the
    // finalizers of objects found unreachable so far have run; not from the finalizer thread.
    void GCWaitForPendingFinalizers();
    // System.GC.SuppressFinalize: the object's finalizer no longer runs (null raises
    // ArgumentNullException "obj").
    void GCSuppressFinalize(Object* object);
    bool IsFinalizerThread();
    // Engine calls made from other threads with CallInternalOnMainThread wait in a queue that the
    // main thread runs here (in order); returns how many ran. A managed exception raised by one
    // is dropped: nobody called it from managed code.
    size_t RunMainThreadCalls();
    size_t GetPendingMainThreadCallCount();

    // ---- Liveness walk ----
    // Reports each managed object reachable from root (null: none) or from a static field, whose
    // class passes filter, once. Precise: it follows only the references the registered field
    // types declare (fields of classes and value types, elements of arrays, boxed values).
    using LivenessFilter = bool (*)(Class* klass, void* state);
    using LivenessReport = void (*)(Object* object, void* state);
    void LivenessWalk(Object* root, LivenessFilter filter, LivenessReport report, void* state);
    // The same over several roots in one pass: each object is reported once for the whole pass,
    // and the statics are walked with the first root. No collection runs between Begin and End.
    struct LivenessWalker;
    [[nodiscard]] LivenessWalker* BeginLivenessWalk(LivenessFilter filter, LivenessReport report, void* state);
    void LivenessWalkFrom(LivenessWalker* walker, Object* root);
    void EndLivenessWalk(LivenessWalker* walker);

    // ---- Internal calls ----
    // Full managed names: "VeltoEngine.Transform::INTERNAL_get_position", optionally with the
    // parameter list. Registering a name again replaces it; registering null takes it away (members
    // bound to it bind afresh on their next call). May be called before start-up.
    void AddInternalCall(const char* fullName, const void* function);
    // Exact name, then the name cut at "(". Null when missing.
    const void* LookupInternalCall(const char* fullName);
}
