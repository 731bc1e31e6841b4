/*
 * Builds the argument record of a managed call, finds the method to call and reads back simple
 * results. Each argument has a kind and a pointer: plain values are stored in the record and
 * pointed to there, while strings, objects, structs, arrays and out slots are pointed to directly.
 * ScriptingInvokeRuntime hands the pointer array to the runtime. InvokeChecked adds a check of
 * method and argument count before the call, and InvokeBool and InvokeInt unbox the result.
 */
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <cstring>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingLookup.h"

ScriptingArguments::ScriptingArguments(const ScriptingArguments& other) : count(0)
{
    std::memset(arguments, 0, sizeof(arguments));
    CopyArguments(other);
}

ScriptingArguments& ScriptingArguments::operator=(const ScriptingArguments& other)
{
    if (this != &other)
        CopyArguments(other);
    return *this;
}

// Slots from the new count upwards keep their old contents; count is what marks them as unused.
void ScriptingArguments::CopyArguments(const ScriptingArguments& other)
{
    count = other.count;
    for (int i = 0; i < other.count; ++i)
    {
        kinds[i] = other.kinds[i];
        switch (other.kinds[i])
        {
            // Value kinds must point at this record's own storage. Copying the pointer instead
            // would leave it aimed at the source record, and dangling once that is gone.
            case kScriptingArgBoolean:
                // Only a byte of 1 is true.
                values[i].int64 = 0;
                values[i].boolean = reinterpret_cast<const uint8_t&>(other.values[i]) == 1;
                arguments[i] = &values[i];
                break;
            case kScriptingArgString:
            case kScriptingArgObject:
            case kScriptingArgStruct:
            case kScriptingArgArray:
            // The copy shares the caller's memory for these kinds: a call made through either
            // record writes to the same out slot, which must still exist then.
            case kScriptingArgOutOrRef:
                arguments[i] = other.arguments[i];
                break;
            default:
                values[i] = other.values[i];
                arguments[i] = &values[i];
                break;
        }
    }
}

// Must succeed before values[count] is written, since count may already equal the capacity. A
// dropped argument leaves count unchanged, so the call goes on with fewer arguments than were
// added.
bool ScriptingArguments::Reserve()
{
    if (count < kMaxArguments)
        return true;
    LogEntry entry;
    entry.message = "ScriptingArguments: more than 12 arguments; the argument is dropped";
    entry.file = __FILE__;
    entry.line = __LINE__;
    entry.mode = kError;
    PostLogEntry(entry);
    return false;
}

// Expects a successful Reserve and the value already stored at values[count]; count goes up last
// because all three arrays are indexed by it.
void ScriptingArguments::AddValue(int32_t kind)
{
    arguments[count] = &values[count];
    kinds[count] = kind;
    ++count;
}

void ScriptingArguments::AddPointer(int32_t kind, void* pointer)
{
    if (!Reserve())
        return;
    arguments[count] = pointer;
    kinds[count] = kind;
    ++count;
}

void ScriptingArguments::AddBoolean(bool value)
{
    if (!Reserve())
        return;
    // Clears the whole slot first, so the bytes beyond the bool are zero.
    values[count].int64 = 0;
    values[count].boolean = value;
    AddValue(kScriptingArgBoolean);
}

void ScriptingArguments::AddInt(int32_t value)
{
    if (!Reserve())
        return;
    values[count].int32 = value;
    AddValue(kScriptingArgInt);
}

void ScriptingArguments::AddFloat(float value)
{
    if (!Reserve())
        return;
    values[count].real = value;
    AddValue(kScriptingArgFloat);
}

void ScriptingArguments::AddEnum(int32_t value)
{
    if (!Reserve())
        return;
    values[count].int32 = value;
    AddValue(kScriptingArgEnum);
}

void ScriptingArguments::AddInt64(int64_t value)
{
    if (!Reserve())
        return;
    values[count].int64 = value;
    AddValue(kScriptingArgInt64);
}

void ScriptingArguments::AddNativePointer(void* pointer)
{
    if (!Reserve())
        return;
    values[count].pointer = pointer;
    AddValue(kScriptingArgNativePointer);
}

void ScriptingArguments::AddString(const char* utf8)
{
    // AddPointer checks again, but testing here first avoids creating a managed string that would
    // only be dropped.
    if (!Reserve())
        return;
    AddPointer(kScriptingArgString, managed::StringNew(utf8));
}

void ScriptingArguments::AddStringObject(ScriptingStringPtr string) { AddPointer(kScriptingArgString, string); }
void ScriptingArguments::AddObject(ScriptingObjectPtr object) { AddPointer(kScriptingArgObject, object); }
void ScriptingArguments::AddStruct(void* address) { AddPointer(kScriptingArgStruct, address); }
void ScriptingArguments::AddArray(ScriptingArrayPtr array) { AddPointer(kScriptingArgArray, array); }
void ScriptingArguments::AddOutArgument(void* slotAddress) { AddPointer(kScriptingArgOutOrRef, slotAddress); }

// A null object gives a null method, which CheckArgumentCount later logs and refuses.
void ScriptingInvocation::InitWithObjectAndMethodName(ScriptingObjectPtr o, const char* methodName)
{
    Reset();
    method = o != nullptr ? ScriptingFindMethod(managed::ObjectGetClass(o), methodName, -1) : nullptr;
    object = o;
}

void ScriptingInvocation::InitWithObjectAndMethodNameForwarder(ScriptingObjectPtr o, const char* methodName)
{
    InitWithObjectAndMethodName(o, methodName);
}

void ScriptingInvocation::InitWithNames(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    Reset();
    method = FindMethodByNames(assembly, nameSpace, className, methodName);
}

void ScriptingInvocation::InitWithClassAndMethodName(ScriptingClassPtr klass, const char* methodName)
{
    Reset();
    method = klass != nullptr ? ScriptingFindMethod(klass, methodName, -1) : nullptr;
}

// Only the converting path passes the argument count. The direct path hands over the bare pointer
// array, so the record must already hold as many arguments as the method takes.
ScriptingObjectPtr ScriptingInvokeRuntime(ScriptingMethodPtr method, void* target, ScriptingArguments& arguments,
                                          ScriptingObjectPtr* exception, bool convertArguments)
{
    if (convertArguments)
        return managed::RuntimeInvokeConverting(method, target, reinterpret_cast<managed::Object**>(arguments.arguments),
                                                arguments.count, exception);
    return managed::RuntimeInvoke(method, target, arguments.arguments, exception);
}

void ScriptingInvocation::ReportException(ScriptingObjectPtr exception)
{
    if (logException)
        LogScriptingException(exception, instanceID, nullptr, true);
}

// The exception pointer must not be null, because it is read after the call. False can mean a
// false result, a null result or an exception, so callers have to look at the exception to tell
// them apart.
bool ScriptingInvocation::InvokeBool(ScriptingObjectPtr* exception)
{
    ScriptingObjectPtr result = Invoke(exception);
    if (*exception != nullptr || result == nullptr)
        return false;
    return *static_cast<const uint8_t*>(managed::ObjectUnbox(result)) != 0;
}

int32_t ScriptingInvocation::InvokeInt(ScriptingObjectPtr* exception)
{
    ScriptingObjectPtr result = Invoke(exception);
    if (*exception != nullptr || result == nullptr)
        return 0;
    // Copies four bytes out of the box, so the method must return a value at least that wide, such
    // as an int or an int-based enum.
    int32_t value;
    std::memcpy(&value, managed::ObjectUnbox(result), sizeof value);
    return value;
}

bool ScriptingInvocation::CheckArgumentCount()
{
    if (method == nullptr)
    {
        LogEntry entry;
        entry.message = "Failed to call function because it was null";
        entry.file = __FILE__;
        entry.line = __LINE__;
        entry.mode = kError;
        PostLogEntry(entry);
        return false;
    }
    // A wrong count is refused without a log entry, unlike a null method: one argument for a
    // method with two parameters just gives false.
    return arguments.count == managed::MethodGetParamCount(method);
}

// Accepts a null exception pointer by using a local one. The slot is cleared before the check, so
// a refused call returns null with no exception, which looks the same as a method that returned
// null.
ScriptingObjectPtr ScriptingInvocation::InvokeChecked(ScriptingObjectPtr* exception)
{
    ScriptingObjectPtr own = nullptr;
    if (exception == nullptr)
        exception = &own;
    *exception = nullptr;
    if (!CheckArgumentCount())
        return nullptr;
    return Invoke(exception);
}

// Drops surplus arguments from the end but adds none. Three arguments for a one-parameter method
// become one; one argument for two parameters stays one, and the returned 2 lets the caller see
// the shortage. The method is used without a null check here.
int ScriptingInvocation::AdjustArgumentsToMatchMethod()
{
    const int parameters = managed::MethodGetParamCount(method);
    if (parameters < arguments.count)
        arguments.count = parameters;
    return parameters;
}
