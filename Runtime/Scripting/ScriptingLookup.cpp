/*
 * Resolves managed classes and methods by name, and uses the results to query attributes,
 * construct objects and fill the record of common core-library classes. Class lookups go through
 * the script manager's assembly table or straight to the core image; method lookups end in one
 * filtered search that climbs the base classes. A miss travels back as null, and the required
 * variants also log it, so callers test the result instead of catching anything. The common record
 * is rebuilt after assemblies load and has to be cleared through its own function, which also
 * clears the service tables built with it.
 */
#include "Runtime/Scripting/ScriptingLookup.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingAssemblyTable.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingServices.h"

namespace
{
    void LogLookupError(const char* message)
    {
        LogEntry entry;
        entry.message = message;
        entry.file = __FILE__;
        entry.line = __LINE__;
        entry.mode = kError;
        PostLogEntry(entry);
    }
}

ScriptingClassPtr GetScriptingClassByAssemblyAndName(const char* assembly, const char* nameSpace, const char* name)
{
    // The getter is an optional service entry, so both it and the table it returns may be null.
    ScriptingAssemblyTable* (*getTable)() = GetScriptingServices().getAssemblyTable;
    ScriptingAssemblyTable* table = getTable != nullptr ? getTable() : nullptr;
    if (table != nullptr)
        return table->FindClassInLoadedAssemblies(assembly, nameSpace, name);
    // Without a table only the exact name "mscorlib.dll" resolves, which lets core types be found
    // early; other assemblies answer null. When a table exists, its answer is final and this
    // branch is not reached.
    if (std::strcmp(assembly, "mscorlib.dll") == 0)
        return managed::ClassFromName(managed::GetCoreImage(), nameSpace, name);
    return nullptr;
}

ScriptingClassPtr FindScriptingClass(const char* assembly, const char* nameSpace, const char* name)
{
    if (std::strchr(name, '/') == nullptr)
        return GetScriptingClassByAssemblyAndName(assembly, nameSpace, name);
    std::string_view path(name);
    size_t slash = path.find('/');
    std::string first(path.substr(0, slash));
    ScriptingClassPtr klass = GetScriptingClassByAssemblyAndName(assembly, nameSpace, first.c_str());
    // For "A/B/C", first is "A" and slash is 1. The first pass takes part "B" and moves slash to
    // 3; the second takes "C" and sets slash to npos, which ends the loop. A level that isn't
    // found makes klass null, which also ends it, so a partial match is never returned.
    while (klass != nullptr && slash != std::string_view::npos)
    {
        const size_t start = slash + 1;
        slash = path.find('/', start);
        std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        ScriptingClassPtr nested = nullptr;
        const int count = managed::ClassGetNestedTypeCount(klass);
        for (int i = 0; i < count && nested == nullptr; ++i)
        {
            ScriptingClassPtr candidate = managed::ClassGetNestedType(klass, i);
            // Comparing as a string_view matches the whole part without copying it; part is not
            // null-terminated where another slash follows, so strcmp would not do here.
            if (part == managed::ClassGetName(candidate))
                nested = candidate;
        }
        klass = nested;
    }
    return klass;
}

ScriptingClassPtr FindScriptingClassRequired(const char* assembly, const char* nameSpace, const char* name)
{
    ScriptingClassPtr klass = FindScriptingClass(assembly, nameSpace, name);
    if (klass == nullptr)
    {
        // For example "Unable to find type [mscorlib.dll]System.Foo". The three names must be
        // non-null, since they are built into strings.
        std::string message = "Unable to find type [" + std::string(assembly) + "]" + nameSpace + "." + name;
        LogLookupError(message.c_str());
    }
    return klass;
}

ScriptingMethodPtr FindScriptingMethod(const char* assembly, const char* nameSpace, const char* className, const char* method)
{
    ScriptingClassPtr klass = FindScriptingClass(assembly, nameSpace, className);
    // With -1 the parameter count is not compared, so among overloads the first one enumerated
    // wins. Code that needs a particular overload must call ScriptingFindMethod with a count.
    return klass != nullptr ? ScriptingFindMethod(klass, method, -1) : nullptr;
}

ScriptingMethodPtr FindScriptingMethodRequired(const char* assembly, const char* nameSpace, const char* className, const char* method)
{
    ScriptingMethodPtr found = FindScriptingMethod(assembly, nameSpace, className, method);
    if (found == nullptr)
    {
        std::string message = "Unable to find method " + std::string(method) + " in [" + assembly + "]" + nameSpace + "." + className;
        LogLookupError(message.c_str());
    }
    return found;
}

ScriptingMethodPtr FindMethodByNames(const char* assembly, const char* nameSpace, const char* className, const char* method)
{
    // Unlike FindScriptingMethod, this hands className over whole: "Outer/Inner" is not split into
    // a nested class.
    ScriptingClassPtr klass = GetScriptingClassByAssemblyAndName(assembly, nameSpace, className);
    return klass != nullptr ? ScriptingFindMethod(klass, method, -1) : nullptr;
}

ScriptingClassPtr GetCorlibClassRequired(const char* nameSpace, const char* name)
{
    // Asks the core image directly, so it works the same with or without an assembly table.
    ScriptingClassPtr klass = managed::ClassFromName(managed::GetCoreImage(), nameSpace, name);
    if (klass == nullptr)
    {
        std::string message = "Unable to find corlib type " + std::string(nameSpace) + "." + name;
        LogLookupError(message.c_str());
    }
    return klass;
}

ScriptingMethodPtr GetCorlibMethodRequired(const char* nameSpace, const char* className, const char* method)
{
    ScriptingClassPtr klass = managed::ClassFromName(managed::GetCoreImage(), nameSpace, className);
    // A missing class and a missing method end in the same null and the same message, so the log
    // entry alone doesn't tell which of them failed.
    ScriptingMethodPtr found = klass != nullptr ? ScriptingFindMethod(klass, method, -1) : nullptr;
    if (found == nullptr)
    {
        std::string message = "Unable to find method " + std::string(method) + " in corlib " + nameSpace + "." + className;
        LogLookupError(message.c_str());
    }
    return found;
}

ScriptingMethodPtr ScriptingFindMethod(ScriptingClassPtr klass, const char* name, int parameterCount)
{
    return ScriptingFindMethodFiltered(klass, name, parameterCount, 0);
}

ScriptingMethodPtr ScriptingFindMethodFiltered(ScriptingClassPtr klass, const char* name, int parameterCount, int flags)
{
    // The search runs from the derived class upwards, so an override or a hiding method is found
    // before the base's version. A candidate that fails a filter only moves the search on to the
    // next overload and then to the parent. A null klass skips the loop and answers null.
    for (; klass != nullptr; klass = managed::ClassGetParent(klass))
    {
        const int count = managed::ClassGetMethodCount(klass);
        for (int i = 0; i < count; ++i)
        {
            ScriptingMethodPtr method = managed::ClassGetMethod(klass, i);
            if (std::strcmp(managed::MethodGetName(method), name) != 0)
                continue;
            if (parameterCount != -1 && managed::MethodGetParamCount(method) != parameterCount)
                continue;
            // Inflated methods, which are generic methods with their type arguments filled in, are
            // passed over unless they are also marked as the generic definition.
            if (managed::MethodIsInflated(method) && !managed::MethodIsGenericDefinition(method))
                continue;
            // The flags are independent tests that all have to pass: 2 | 4 accepts only instance
            // methods without parameters, while 1 | 2 rejects every method.
            if ((flags & kScriptingMethodInstanceOnly) && !managed::MethodIsInstance(method))
                continue;
            if ((flags & kScriptingMethodStaticOnly) && managed::MethodIsInstance(method))
                continue;
            if ((flags & kScriptingMethodNoParameters) && managed::MethodGetParamCount(method) != 0)
                continue;
            return method;
        }
        // Tested after the class's own methods have been tried, so the flag limits the search to
        // exactly one class.
        if (flags & kScriptingMethodDontSearchBases)
            return nullptr;
    }
    return nullptr;
}

ScriptingMethodPtr FindMethodInClass(ScriptingClassPtr klass, const char* name)
{
    return klass != nullptr ? ScriptingFindMethod(klass, name, -1) : nullptr;
}

ScriptingMethodPtr FindMethodInClassHierarchy(ScriptingClassPtr klass, const char* name, int flags)
{
    return ScriptingFindMethodFiltered(klass, name, -1, flags);
}

ScriptingMethodPtr FindMethodInClassHierarchyUntil(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    // stopClass itself is not searched. Each step looks at a single class, because a search that
    // climbed the bases by itself would run past stopClass. If stopClass is null or not an
    // ancestor, the walk continues to the root.
    for (; klass != nullptr && klass != stopClass; klass = managed::ClassGetParent(klass))
        if (ScriptingMethodPtr method = ScriptingFindMethodFiltered(klass, name, -1, kScriptingMethodDontSearchBases))
            return method;
    return nullptr;
}

ScriptingClassPtr FirstNonGenericBaseClass(ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    // Stops at the first class that isn't generic, at stopClass even if that one is generic, or
    // with null when the parents run out. Callers therefore have to compare the answer with
    // stopClass themselves.
    while (klass != nullptr && klass != stopClass && managed::ClassIsGeneric(klass))
        klass = managed::ClassGetParent(klass);
    return klass;
}

ScriptingClassPtr FindModuleClass(const char* className, const char* moduleName)
{
    // The order decides: if two namespaces of one module hold the same class name, the earlier
    // entry wins. A class in a namespace not listed here isn't found.
    static const char* const kNamespaces[] = {"VeltoEngine", "VeltoEngine.Audio", "VeltoEngine.Playables", "VeltoEngine.Playables.Audio",
                                              "VeltoEngine.U2D", "VeltoEngine.AI", "VeltoEngine.Profiling", "VeltoEngine.XR",
                                              "VeltoEngine.Rendering", "VeltoEngine.Animations", "VeltoEngine.Tilemaps",
                                              "VeltoEngine.Experimental.U2D", "VeltoEngine.Video"};
    // The module name "Audio" gives "VeltoEngine.AudioModule.dll".
    std::string assembly = "VeltoEngine." + std::string(moduleName) + "Module.dll";
    for (const char* nameSpace : kNamespaces)
        if (ScriptingClassPtr klass = GetScriptingClassByAssemblyAndName(assembly.c_str(), nameSpace, className))
            return klass;
    return nullptr;
}

bool IsScriptingListClass(ScriptingClassPtr klass)
{
    // The image comparison keeps out a class with the same name from another assembly. The `1 is
    // the runtime's suffix for one type parameter, as `2 is for the dictionary's two.
    return managed::ClassGetImage(klass) == managed::GetCoreImage() && std::strcmp(managed::ClassGetName(klass), "List`1") == 0;
}

bool IsScriptingDictionaryClass(ScriptingClassPtr klass)
{
    return managed::ClassGetImage(klass) == managed::GetCoreImage() && std::strcmp(managed::ClassGetName(klass), "Dictionary`2") == 0;
}

ScriptingFieldPtr GetListItemsField(ScriptingClassPtr klass)
{
    if (!IsScriptingListClass(klass))
        return nullptr;
    const int count = managed::ClassGetFieldCount(klass);
    for (int i = 0; i < count; ++i)
    {
        ScriptingFieldPtr field = managed::ClassGetField(klass, i);
        // The field is recognised by its offset, not by its name, so this depends on the core
        // library's object layout. A change to that layout has to be matched here.
        if (managed::FieldGetOffset(field) == 16)
            return field;
    }
    return nullptr;
}

namespace
{
    // The helper's answer for the class's System.Type; null when the helper is missing or throws
    // (the exception is logged).
    ScriptingObjectPtr InvokeAttributeHelper(CoreScriptingMember member, ScriptingClassPtr klass)
    {
        // Returning here, before an invocation is built, keeps a null method from reaching the
        // runtime's invoke.
        ScriptingMethodPtr method = GetCoreScriptingMethod(member);
        if (method == nullptr || klass == nullptr)
            return nullptr;
        ScriptingInvocation invocation(method);
        invocation.arguments.AddObject(managed::ClassGetSystemType(klass));
        ScriptingObjectPtr exception = nullptr;
        // Invoke has already logged an exception and turned the result into null, so the local
        // slot can be dropped. Callers can't tell a helper that threw from one that answered null.
        return invocation.Invoke(&exception);
    }
}

ScriptingClassPtr InvokeGetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    ScriptingObjectPtr type = InvokeAttributeHelper(kCoreGetParentTypeDisallowingMultipleInclusion, klass);
    return type != nullptr ? managed::ClassFromSystemType(type) : nullptr;
}
ScriptingClassPtr InvokeGetParentTypeDisallowingMultipleInclusion(void*, ScriptingClassPtr klass)
{
    return InvokeGetParentTypeDisallowingMultipleInclusion(klass);
}

ScriptingArrayPtr InvokeGetRequiredComponents(ScriptingClassPtr klass)
{
    // The cast is unchecked: it relies on the helper returning an array or null.
    return reinterpret_cast<ScriptingArrayPtr>(InvokeAttributeHelper(kCoreGetRequiredComponents, klass));
}
ScriptingArrayPtr InvokeGetRequiredComponents(void*, ScriptingClassPtr klass) { return InvokeGetRequiredComponents(klass); }

int32_t InvokeGetDefaultExecutionOrderFor(ScriptingClassPtr klass)
{
    ScriptingObjectPtr boxed = InvokeAttributeHelper(kCoreGetDefaultExecutionOrderFor, klass);
    int32_t order = 0;
    // A value type comes back boxed, so its four bytes are copied out of the object. Without a box
    // the order stays 0, which looks the same as a class whose order really is 0.
    if (boxed != nullptr)
        std::memcpy(&order, managed::ObjectUnbox(boxed), sizeof order);
    return order;
}
int32_t InvokeGetDefaultExecutionOrderFor(void*, ScriptingClassPtr klass) { return InvokeGetDefaultExecutionOrderFor(klass); }

void InvokeDefaultConstructorLogged(ScriptingObjectPtr object)
{
    ScriptingMethodPtr constructor = ScriptingFindMethodFiltered(managed::ObjectGetClass(object), ".ctor", 0, kScriptingMethodInstanceOnly);
    // With no matching constructor the object is left as allocated, and nothing is logged.
    if (constructor == nullptr)
        return;
    ScriptingInvocation invocation(object, constructor);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

ScriptingObjectPtr CreateScriptingObjectWithDefaultConstructor(ScriptingClassPtr klass)
{
    // The object is returned even if its constructor is missing or throws, so a non-null answer
    // doesn't prove that construction succeeded.
    ScriptingObjectPtr object = managed::ObjectNew(klass);
    InvokeDefaultConstructorLogged(object);
    return object;
}

void RebuildCommonScriptingClasses(CommonScriptingClasses& c)
{
    // The class tables are built before the first lookup below and the accessors are looked up
    // last, when the record is filled. ClearCommonScriptingClasses goes the other way round:
    // accessors, class tables, then the record.
    const ScriptingServices& services = GetScriptingServices();
    if (services.buildClassTables != nullptr)
        services.buildClassTables();
    ScriptingClassPtr engineObject = GetCoreScriptingClass(kCoreEngineObjectClass);
    c.engineCoreImage = engineObject != nullptr ? managed::ClassGetImage(engineObject) : nullptr;
    // Each miss below is logged, leaves its entry null and doesn't stop the rest, so one missing
    // type still yields a usable record. Users of an entry must allow for null.
    c.systemEnum = GetCorlibClassRequired("System", "Enum");
    c.iEnumerator = GetCorlibClassRequired("System.Collections", "IEnumerator");
    c.systemObject = GetCorlibClassRequired("System", "Object");
    c.systemType = GetCorlibClassRequired("System", "Type");
    c.valueType = GetCorlibClassRequired("System", "ValueType");
    c.attribute = GetCorlibClassRequired("System", "Attribute");
    c.fixedBufferAttribute = GetCorlibClassRequired("System.Runtime.CompilerServices", "FixedBufferAttribute");
    c.intPtr = GetCorlibClassRequired("System", "IntPtr");
    c.uInt16 = GetCorlibClassRequired("System", "UInt16");
    c.uInt32 = GetCorlibClassRequired("System", "UInt32");
    c.uInt64 = GetCorlibClassRequired("System", "UInt64");
    c.int16 = GetCorlibClassRequired("System", "Int16");
    c.int32 = GetCorlibClassRequired("System", "Int32");
    c.int64 = GetCorlibClassRequired("System", "Int64");
    c.boolean = GetCorlibClassRequired("System", "Boolean");
    c.multicastDelegate = GetCorlibClassRequired("System", "MulticastDelegate");
    c.attributeUsageAttribute = GetCorlibClassRequired("System", "AttributeUsageAttribute");
    c.hashtable = GetCorlibClassRequired("System.Collections", "Hashtable");
    c.arrayList = GetCorlibClassRequired("System.Collections", "ArrayList");
    c.dateTime = GetCorlibClassRequired("System", "DateTime");
    c.iDictionary = GetCorlibClassRequired("System.Collections", "IDictionary");
    c.iList = GetCorlibClassRequired("System.Collections", "IList");
    c.sByte = GetCorlibClassRequired("System", "SByte");
    c.byte = GetCorlibClassRequired("System", "Byte");
    c.charType = GetCorlibClassRequired("System", "Char");
    c.string = GetCorlibClassRequired("System", "String");
    c.single = GetCorlibClassRequired("System", "Single");
    // Derived from the entry just above, so it has to stay after it; without the element class
    // there is no array class to ask for.
    c.floatArray = c.single != nullptr ? managed::ArrayClassOf(c.single, 1) : nullptr;
    c.doubleType = GetCorlibClassRequired("System", "Double");
    c.iEnumeratorMoveNext = GetCorlibMethodRequired("System.Collections", "IEnumerator", "MoveNext");
    c.iEnumeratorGetCurrent = GetCorlibMethodRequired("System.Collections", "IEnumerator", "get_Current");
    c.iDisposableDispose = GetCorlibMethodRequired("System", "IDisposable", "Dispose");
    if (services.lookupAccessors != nullptr)
        services.lookupAccessors();
}

void ClearCommonScriptingClasses(CommonScriptingClasses& classes)
{
    const ScriptingServices& services = GetScriptingServices();
    if (services.clearAccessors != nullptr)
        services.clearAccessors();
    if (services.clearClassTables != nullptr)
        services.clearClassTables();
    // Assigning a fresh value nulls every entry but keeps the record itself, so pointers from
    // GetCommonScriptingClasses are not invalidated by this.
    classes = CommonScriptingClasses{};
}

CommonScriptingClasses* GetCommonScriptingClasses()
{
    CommonScriptingClasses* (*get)() = GetScriptingServices().getCommonScriptingClasses;
    return get != nullptr ? get() : nullptr;
}

namespace
{
    ManagedAttributeManager* s_ManagedAttributeManager = nullptr;
}

void ManagedAttributeManager::Create()
{
    // A repeated Create keeps the existing manager, and with it any pointer already handed out.
    if (s_ManagedAttributeManager == nullptr)
        s_ManagedAttributeManager = VELTO_NEW(ManagedAttributeManager, kMemManagedAttributeManager);
}

void ManagedAttributeManager::Destroy()
{
    if (s_ManagedAttributeManager == nullptr)
        return;
    VELTO_DELETE(s_ManagedAttributeManager, kMemManagedAttributeManager);
    // Nulling the pointer makes a second Destroy harmless, lets Create build a new manager, and
    // makes GetManagedAttributeManager answer null in between.
    s_ManagedAttributeManager = nullptr;
}

ManagedAttributeManager* GetManagedAttributeManager() { return s_ManagedAttributeManager; }
