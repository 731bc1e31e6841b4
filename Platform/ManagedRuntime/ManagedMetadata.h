#pragma once
// The runtime's metadata records, for the runtime's own sources (and the class library that is
// part of this library). Engine code sees only the opaque handles of ManagedRuntime.h.
//
// Records are created once and never freed, so handles stay valid for the process's life. They
// are built under the metadata lock; what is filled lazily (array classes, generic instances,
// System.Type objects, virtual-method resolutions) is guarded by it as well.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

namespace managed
{
    struct Type
    {
        uint8_t tag = 0;
        bool byRef = false;
        Class* klass = nullptr;       // the class; for generic parameters the declaring class
        int genericParameter = -1;    // a generic parameter of klass (tag 0x13)
        bool arrayOfGenericParameter = false;
    };

    struct AttributeValue
    {
        AttributeArgument::Kind kind;
        int64_t intValue = 0;
        double floatValue = 0;
        std::string stringValue;
        Class* classValue = nullptr;
    };

    struct Attribute
    {
        Class* klass = nullptr;
        std::vector<AttributeValue> arguments;
    };

    struct Field
    {
        std::string name;
        uint32_t flags = 0;
        Class* parent = nullptr;
        int32_t offset = 0;
        Type* type = nullptr;
        void* staticAddress = nullptr;
        std::vector<Attribute*> attributes;
    };

    struct Parameter
    {
        Type* type = nullptr;
        std::string name;
    };

    // The largest value a method may return (the invoke keeps it on the stack).
    constexpr int32_t kMaxReturnSize = 256;

    struct Method
    {
        std::string name;
        Class* klass = nullptr;
        uint32_t flags = 0;
        MethodThunk thunk = nullptr;
        std::vector<Parameter> parameters;
        Type* returnType = nullptr;
        int genericParameterCount = 0;       // a generic method definition when > 0
        Method* genericDefinition = nullptr; // set on instances of a generic method
        std::vector<Class*> genericArguments;
        std::map<std::vector<Class*>, Method*> genericInstances;  // of a definition
        std::vector<Attribute*> attributes;
        const void* userData = nullptr;
        int32_t returnSize = 0;              // bytes the thunk writes for the result
    };

    struct Class
    {
        std::string nameSpace;
        std::string name;
        Image* image = nullptr;
        Class* parent = nullptr;
        Class* declaringClass = nullptr;
        ClassKind kind = ClassKind::Reference;
        uint32_t flags = 0;
        uint8_t typeTag = kTypeClass;
        bool primitive = false;
        int32_t instanceSize = 0;  // boxed size for value types
        int32_t valueSize = 0;     // unboxed size (value types) or pointer size
        int32_t valueAlignment = 0;
        ConstructFunction construct = nullptr;
        Class* enumBase = nullptr;
        Class* elementClass = nullptr;  // arrays
        int rank = 0;
        int genericParameterCount = 0;
        Class* genericDefinition = nullptr;
        std::vector<Class*> genericArguments;
        std::vector<Class*> nested;
        std::vector<Class*> interfaces;
        std::vector<Field*> fields;
        std::vector<Method*> methods;
        std::vector<Attribute*> attributes;
        Type byValue;
        Type byReference;
        std::atomic<GCHandle> systemType{0};
        std::map<int, Class*> arrayClasses;                      // by rank
        std::atomic<Class*> vectorClass{nullptr};                // arrayClasses[1] once made, read without the lock
        std::map<std::vector<Class*>, Class*> genericInstances;  // of a definition
        std::unordered_map<Method*, Method*> virtualCache;
        int32_t nextFieldOffset = 0;  // for fields laid out by the runtime
        // The "Finalize" method objects of the class run when collected; found on first allocation.
        std::atomic<uint8_t> finalizerKnown{0};
        Method* finalizer = nullptr;
    };

    struct Image
    {
        std::string name;          // "Name.dll"
        std::string assemblyName;  // "Name"
        std::unordered_map<std::string, Class*> classes;  // "Ns.Name" of top-level classes
        std::vector<Class*> classList;
    };

    struct Domain
    {
        std::string name;
    };

    struct Thread
    {
        void* nativeId = nullptr;
        bool registeredWithCollector = false;
    };

    // The metadata lock, held by registration, name lookups and lazy fills. Other queries read
    // what registration wrote once, without it.
    std::recursive_mutex& MetadataLock();

    // Classes the runtime itself needs, set when the core library is declared.
    struct CoreClasses
    {
        Class* object = nullptr;
        Class* valueType = nullptr;
        Class* enumClass = nullptr;
        Class* voidClass = nullptr;
        Class* boolean = nullptr;
        Class* charClass = nullptr;
        Class* sbyte = nullptr;
        Class* byte = nullptr;
        Class* int16 = nullptr;
        Class* uint16 = nullptr;
        Class* int32 = nullptr;
        Class* uint32 = nullptr;
        Class* int64 = nullptr;
        Class* uint64 = nullptr;
        Class* single = nullptr;
        Class* doubleClass = nullptr;
        Class* intPtr = nullptr;
        Class* uintPtr = nullptr;
        Class* string = nullptr;
        Class* array = nullptr;
        Class* type = nullptr;
        Class* attribute = nullptr;
        Class* exception = nullptr;
        Class* argumentException = nullptr;
        Class* argumentNullException = nullptr;
        Class* nullReferenceException = nullptr;
        Class* missingMethodException = nullptr;
        Class* invalidCastException = nullptr;
        Class* arrayTypeMismatchException = nullptr;
        Class* indexOutOfRangeException = nullptr;
    };
    CoreClasses& GetCoreClasses();

    // Internal pieces shared by the runtime's sources.
    void DeclareCoreLibrary(Image* image);
    Image* CreateImage(const char* name);
    void RunPendingImageContents();
    Object* AllocateObject(Class* klass, size_t size, bool pointerFree);
    // Counts one allocation on the collected heap (GCGetAllocationCount).
    void CountAllocation();
    Type* TypeFromRef(Class* declaring, const TypeRef& ref);
    Method* FindVirtualImplementation(Class* klass, Method* method);
    std::string ClassFullName(Class* klass);

    // The runtime's own classes beyond the core library's base (stack traces, iterators), declared
    // right after it.
    void DeclareStackTraceClasses(Image* image);
    void DeclareIteratorClasses(Image* image);
    void DeclareReflectionMembers(Image* image);
    // Fills the exception's trace from the calling thread's frames unless it has one already.
    void ExceptionCaptureStackTrace(Object* exception);
    // Every image, in no particular order (under the metadata lock).
    std::vector<Image*> AllImages();
    // The finalizer thread: started by Startup, stopped by Shutdown.
    void StartFinalizerThread();
    void StopFinalizerThread();
    // Registers the object's finalizer with the collector when its class has one.
    void RegisterFinalizer(Object* object, Class* klass);
}
