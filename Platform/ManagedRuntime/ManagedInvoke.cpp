// The runtime invoke, exceptions (created, raised, caught at the invoke boundary) and the
// internal-call table.

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedMetadata.h"

#include <cstring>

namespace managed
{
    // ---- Raised exceptions ----

    Raised::Raised(Object* exception) : m_Handle(GCHandleNew(exception, false)) {}
    Raised::Raised(const Raised& other) : m_Handle(GCHandleNew(other.GetException(), false)) {}
    Raised::~Raised() { GCHandleFree(m_Handle); }
    Object* Raised::GetException() const { return GCHandleGetTarget(m_Handle); }

    void RaiseException(Object* exception)
    {
        if (!exception)
            exception = ExceptionNew(GetCoreClasses().nullReferenceException, nullptr);
        throw Raised(exception);
    }

    void RaiseByName(const char* nameSpace, const char* name, const char* message)
    {
        RaiseException(ExceptionNewByName(GetCoreImage(), nameSpace, name, message));
    }

    void RaiseNullReference(const char* message)
    {
        RaiseException(ExceptionNew(GetCoreClasses().nullReferenceException, message));
    }

    void RaiseArgumentNull(const char* parameterName)
    {
        RaiseException(ExceptionNewArgumentNull(parameterName));
    }

    Object* ExceptionNew(Class* exceptionClass, const char* message)
    {
        CoreClasses& core = GetCoreClasses();
        if (!exceptionClass || !ClassHasParent(exceptionClass, core.exception))
            exceptionClass = core.exception;
        Exception* exception = static_cast<Exception*>(ObjectNew(exceptionClass));
        if (exception && message)
        {
            String* text = StringNew(message);
            exception->m_Message = text;
        }
        return exception;
    }

    Object* ExceptionNewByName(Image* image, const char* nameSpace, const char* name, const char* message)
    {
        Class* klass = ClassFromName(image ? image : GetCoreImage(), nameSpace, name);
        return ExceptionNew(klass, message);
    }

    Object* ExceptionNewArgument(const char* message, const char* parameterName)
    {
        Object* object = ExceptionNew(GetCoreClasses().argumentException, message);
        ArgumentException* exception = static_cast<ArgumentException*>(object);
        if (parameterName)
        {
            String* name = StringNew(parameterName);
            exception->m_ParamName = name;
        }
        return object;
    }

    Object* ExceptionNewArgumentNull(const char* parameterName)
    {
        Object* object = ExceptionNew(GetCoreClasses().argumentNullException, "Value cannot be null.");
        if (parameterName)
        {
            String* name = StringNew(parameterName);
            static_cast<ArgumentException*>(object)->m_ParamName = name;
        }
        return object;
    }

    Object* ExceptionNewVelto(const char* message)
    {
        Image* image = ImageFromName("VeltoEngine.CoreModule.dll");
        Class* klass = image ? ClassFromName(image, "VeltoEngine", "VeltoException") : nullptr;
        return ExceptionNew(klass, message);
    }

    String* ExceptionGetMessage(Object* exception)
    {
        return exception ? static_cast<Exception*>(exception)->m_Message : nullptr;
    }

    Object* ExceptionGetInner(Object* exception)
    {
        return exception ? static_cast<Exception*>(exception)->m_InnerException : nullptr;
    }

    void ExceptionSetInner(Object* exception, Object* inner)
    {
        static_cast<Exception*>(exception)->m_InnerException = static_cast<Exception*>(inner);
    }

    // ---- Invoke ----

    namespace
    {
        bool ReturnsReference(Type* type)
        {
            if (type->byRef || type->genericParameter >= 0)
                return true;
            return !ClassIsValueType(type->klass) && !type->klass->primitive;
        }

        Object* MissingMethod(Method* method)
        {
            char* name = MethodGetFullName(method, false);
            Object* exception = ExceptionNewByName(GetCoreImage(), "System", "MissingMethodException", name);
            FreeText(name);
            return exception;
        }

        Object* Fail(Object* exception, Object** slot)
        {
            if (!slot)
                RaiseException(exception);
            *slot = exception;
            return nullptr;
        }
    }

    Object* RuntimeInvoke(Method* method, void* target, void** args, Object** exception)
    {
        if (exception)
            *exception = nullptr;
        const bool instance = MethodIsInstance(method);
        if (instance && !target)
            return Fail(ExceptionNew(GetCoreClasses().nullReferenceException, "Object reference not set to an instance of an object."), exception);
        Method* run = method;
        if (!run->thunk && instance && !ClassIsValueType(method->klass))
            run = FindVirtualImplementation(static_cast<Object*>(target)->m_Class, method);
        if (!run->thunk)
            return Fail(MissingMethod(method), exception);

        // The result stays on this stack, where the collector sees it until it is boxed.
        alignas(16) unsigned char result[kMaxReturnSize];
        std::memset(result, 0, size_t(run->returnSize));
        // Managed frames of this thread: an exception leaving the outermost one unhandled goes to
        // AppDomain.UnhandledException before it leaves as a C++ exception.
        static thread_local int t_ManagedDepth = 0;
        struct DepthScope { DepthScope() { ++t_ManagedDepth; } ~DepthScope() { --t_ManagedDepth; } } depthScope;
        try
        {
            run->thunk(run, target, args, result);
        }
        catch (const Raised& raised)
        {
            if (!exception && t_ManagedDepth == 1)
                ReportUnhandledException(raised.GetException());
            if (!exception)
                throw;
            *exception = raised.GetException();
            return nullptr;
        }
        if (run->returnSize == 0)
            return nullptr;
        if (ReturnsReference(run->returnType))
            return *reinterpret_cast<Object**>(result);
        return ValueBox(run->returnType->klass, result);
    }

    Object* RuntimeInvokeConverting(Method* method, void* target, Object** args, int count, Object** exception)
    {
        if (exception)
            *exception = nullptr;
        constexpr int kMaxArguments = 32;
        if (count != MethodGetParamCount(method) || count > kMaxArguments)
            return Fail(ExceptionNewArgument("Parameter count mismatch.", nullptr), exception);
        void* pointers[kMaxArguments];
        alignas(16) unsigned char zero[kMaxReturnSize] = {};
        for (int i = 0; i < count; ++i)
        {
            Type* type = method->parameters[size_t(i)].type;
            Class* klass = ClassFromType(type);
            const bool valueParameter = type->genericParameter < 0 && (ClassIsValueType(klass) || klass->primitive);
            if (!valueParameter)
            {
                if (args[i] && !type->byRef && type->genericParameter < 0 && !ClassIsSubclassOf(args[i]->m_Class, klass))
                    return Fail(ExceptionNewArgument("An argument's class does not match its parameter.", method->parameters[size_t(i)].name.c_str()), exception);
                pointers[i] = type->byRef ? static_cast<void*>(&args[i]) : static_cast<void*>(args[i]);
                continue;
            }
            if (!args[i])
            {
                pointers[i] = zero;
                continue;
            }
            Class* given = args[i]->m_Class;
            const bool matches = given == klass || (ClassIsEnum(klass) && given == klass->enumBase) ||
                                 (ClassIsEnum(given) && given->enumBase == klass);
            if (!matches)
                return Fail(ExceptionNewArgument("An argument's class does not match its parameter.", method->parameters[size_t(i)].name.c_str()), exception);
            pointers[i] = ObjectUnbox(args[i]);
        }
        return RuntimeInvoke(method, target, pointers, exception);
    }

    // ---- Internal calls ----

    namespace
    {
        struct InternalCallTable
        {
            std::mutex lock;
            std::unordered_map<std::string, const void*> functions;
            std::atomic<uint32_t> generation{1};
        };

        InternalCallTable& InternalCalls()
        {
            static InternalCallTable table;
            return table;
        }

        const void* LookupInternalCallLocked(InternalCallTable& table, const char* fullName)
        {
            auto found = table.functions.find(fullName);
            if (found != table.functions.end())
                return found->second;
            if (const char* parenthesis = std::strchr(fullName, '('))
            {
                found = table.functions.find(std::string(fullName, size_t(parenthesis - fullName)));
                if (found != table.functions.end())
                    return found->second;
            }
            return nullptr;
        }
    }

    void AddInternalCall(const char* fullName, const void* function)
    {
        InternalCallTable& table = InternalCalls();
        std::lock_guard<std::mutex> lock(table.lock);
        table.functions[fullName] = function;
        table.generation.fetch_add(1, std::memory_order_release);
    }

    const void* LookupInternalCall(const char* fullName)
    {
        InternalCallTable& table = InternalCalls();
        std::lock_guard<std::mutex> lock(table.lock);
        return LookupInternalCallLocked(table, fullName);
    }

    const void* BindInternalCall(InternalCallSlot& slot)
    {
        InternalCallTable& table = InternalCalls();
        const uint32_t generation = table.generation.load(std::memory_order_acquire);
        if (slot.generation.load(std::memory_order_acquire) == generation)
            if (const void* function = slot.function.load(std::memory_order_relaxed))
                return function;
        const void* function;
        {
            std::lock_guard<std::mutex> lock(table.lock);
            function = LookupInternalCallLocked(table, slot.fullName);
            if (function)
            {
                slot.function.store(function, std::memory_order_relaxed);
                slot.generation.store(table.generation.load(std::memory_order_relaxed), std::memory_order_release);
            }
        }
        if (!function)
        {
            const std::string message = std::string("Internal call not found: ") + slot.fullName;
            RaiseByName("System", "MissingMethodException", message.c_str());
        }
        return function;
    }
}
