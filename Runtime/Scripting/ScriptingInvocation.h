#pragma once
// Calling managed methods from engine code: a fixed block of up to 12 arguments with their kinds,
// and the invocation that adds method, target, fallback target, the engine object to blame and
// whether an exception is logged. Both live on the caller's stack and never allocate (only
// AddString creates the managed string). Managed exceptions never leave Invoke: they come back in
// the exception slot and are logged unless logException is cleared.
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

enum ScriptingArgumentKind : int32_t
{
    kScriptingArgBoolean = 0,
    kScriptingArgInt = 1,
    kScriptingArgFloat = 2,
    kScriptingArgValue8 = 3,        // reserved: nothing appends it
    kScriptingArgString = 4,
    kScriptingArgObject = 5,
    kScriptingArgStruct = 6,
    kScriptingArgArray = 7,
    kScriptingArgEnum = 8,
    kScriptingArgInt64 = 9,
    kScriptingArgNativePointer = 10,
    kScriptingArgValue8Other = 11,  // reserved: nothing appends it
    kScriptingArgOutOrRef = 12,
};

class ScriptingArguments
{
public:
    static constexpr int kMaxArguments = 12;

    union Value
    {
        bool boolean;
        int32_t int32;
        float real;
        int64_t int64;
        void* pointer;
    };

    Value values[kMaxArguments];
    void* arguments[kMaxArguments];
    int32_t kinds[kMaxArguments];
    int32_t count;

    ScriptingArguments() { Clear(); }
    // Leaves everything unset, for an owner that clears it itself.
    struct Uncleared
    {
    };
    explicit ScriptingArguments(Uncleared) {}
    ScriptingArguments(const ScriptingArguments& other);
    ScriptingArguments& operator=(const ScriptingArguments& other);

    // Each appends one argument; a 13th is refused with an error entry and changes nothing.
    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddString(const char* utf8);
    void AddStringObject(ScriptingStringPtr string);
    void AddObject(ScriptingObjectPtr object);
    void AddStruct(void* address);
    void AddArray(ScriptingArrayPtr array);
    void AddEnum(int32_t value);
    void AddInt64(int64_t value);
    void AddNativePointer(void* pointer);
    void AddOutArgument(void* slotAddress);

    int GetCount() const { return count; }
    void** InArgs() { return arguments; }

    // Count 0 and every argument pointer null (values and kinds are left as they are).
    void Clear()
    {
        count = 0;
        for (void*& argument : arguments)
            argument = nullptr;
    }

private:
    bool Reserve();
    void AddValue(int32_t kind);
    void AddPointer(int32_t kind, void* pointer);
    void CopyArguments(const ScriptingArguments& other);
};

// The single entry to the runtime's invoke.
ScriptingObjectPtr ScriptingInvokeRuntime(ScriptingMethodPtr method, void* target, ScriptingArguments& arguments,
                                          ScriptingObjectPtr* exception, bool convertArguments);

class ScriptingInvocation
{
public:
    ScriptingArguments arguments;
    ScriptingMethodPtr method;
    ScriptingObjectPtr object;
    void* fallbackObject;
    int32_t instanceID;
    void* reserved[2];
    bool reservedFlag;
    bool logException;

    ScriptingInvocation() : arguments(ScriptingArguments::Uncleared{}) { Reset(); }
    explicit ScriptingInvocation(ScriptingMethodPtr m) : arguments(ScriptingArguments::Uncleared{}) { InitWithMethod(m); }
    ScriptingInvocation(ScriptingObjectPtr o, ScriptingMethodPtr m) : arguments(ScriptingArguments::Uncleared{}) { InitWithObjectAndMethod(o, m); }

    void InitWithMethod(ScriptingMethodPtr m)
    {
        Reset();
        method = m;
    }
    void InitWithObjectAndMethod(ScriptingObjectPtr o, ScriptingMethodPtr m)
    {
        Reset();
        method = m;
        object = o;
    }
    void InitWithObjectAndMethodName(ScriptingObjectPtr object, const char* methodName);
    void InitWithObjectAndMethodNameForwarder(ScriptingObjectPtr object, const char* methodName);
    void InitWithNames(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
    void InitWithClassAndMethodName(ScriptingClassPtr klass, const char* methodName);

    // The result object (null for void, and after an exception, which stays in the slot).
    ScriptingObjectPtr Invoke(ScriptingObjectPtr* exception, bool convertArguments = false)
    {
        *exception = nullptr;
        void* target = object != nullptr ? static_cast<void*>(object) : fallbackObject;
        ScriptingObjectPtr result = ScriptingInvokeRuntime(method, target, arguments, exception, convertArguments);
        if (*exception == nullptr)
            return result;
        ReportException(*exception);
        return nullptr;
    }
    ScriptingObjectPtr InvokeObject(ScriptingObjectPtr* exception) { return Invoke(exception); }
    ScriptingObjectPtr InvokeReturnObject(ScriptingObjectPtr* exception) { return Invoke(exception); }
    bool InvokeBool(ScriptingObjectPtr* exception);
    int32_t InvokeInt(ScriptingObjectPtr* exception);
    // True when the method is set (else an error entry) and takes exactly the arguments given.
    bool CheckArgumentCount();
    // Invokes only when CheckArgumentCount passes; a null slot uses one of its own.
    ScriptingObjectPtr InvokeChecked(ScriptingObjectPtr* exception);
    // Drops arguments past the method's parameter count; answers that count.
    int AdjustArgumentsToMatchMethod();

private:
    void Reset()
    {
        arguments.Clear();
        method = nullptr;
        object = nullptr;
        fallbackObject = nullptr;
        instanceID = 0;
        reserved[0] = reserved[1] = nullptr;
        reservedFlag = true;
        logException = true;
    }
    // Logs the exception when logException is set.
    void ReportException(ScriptingObjectPtr exception);
};

