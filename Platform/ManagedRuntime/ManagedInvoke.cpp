// The runtime invoke, exceptions (created, raised, caught at the invoke boundary) and the
// internal-call table.

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedMetadata.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace managed
{
    // ---- Raised exceptions ----

    Raised::Raised(Object* exception) : m_Handle(GCHandleNew(exception, false)) {}
    // A handle keeps the exception object alive while the C++ exception is in flight, and the
    // destructor frees it. The copy therefore takes a handle of its own; sharing one would free it
    // twice, since the language may copy a thrown object.
    Raised::Raised(const Raised& other) : m_Handle(GCHandleNew(other.GetException(), false)) {}
    Raised::~Raised() { GCHandleFree(m_Handle); }
    Object* Raised::GetException() const { return GCHandleGetTarget(m_Handle); }

    // Does not return: it throws a Raised by value, which InvokeInto catches at the invoke
    // boundary. The stack trace is captured before the throw, while the managed frames of the
    // raising code are still in place.
    void RaiseException(Object* exception)
    {
        // Raising null becomes a null reference exception, so a Raised thrown from here starts
        // from an object whenever the allocation succeeds.
        if (!exception)
            exception = ExceptionNew(GetCoreClasses().nullReferenceException, nullptr);
        ExceptionCaptureStackTrace(exception);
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

    // The base of the other exception makers. A null class, or one not derived from the core
    // exception class, is replaced by that core class, so the cast to Exception holds for whatever
    // class is passed in. A null message leaves m_Message as ObjectNew made it.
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

    // A null image means the core image. A name that resolves to no class still gives an
    // exception, of the core exception class, because ExceptionNew replaces a null class.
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

    // Sets m_ParamName through the ArgumentException layout, so the argumentNullException class
    // must share that layout. The message is fixed and the parameter name is kept apart from it.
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

    // When the engine image or its class is not found, the result is a plain core exception with
    // the same message, and m_HResult is left alone: the engine's code goes only on the engine's
    // own class.
    Object* ExceptionNewVelto(const char* message)
    {
        Image* image = ImageFromName("VeltoEngine.CoreModule.dll");
        Class* klass = image ? ClassFromName(image, "VeltoEngine", "VeltoException") : nullptr;
        Object* exception = ExceptionNew(klass, message);
        if (klass)
            static_cast<Exception*>(exception)->m_HResult = kVeltoExceptionHResult;
        return exception;
    }

    // Gives the stored field as it is: null for a null exception, and no default text when none
    // was set.
    String* ExceptionGetMessage(Object* exception)
    {
        return exception ? static_cast<Exception*>(exception)->m_Message : nullptr;
    }

    Object* ExceptionGetInner(Object* exception)
    {
        return exception ? static_cast<Exception*>(exception)->m_InnerException : nullptr;
    }

    // Neither cast is checked: exception must be non-null and both objects must derive from the
    // core exception class. A null inner clears the link.
    void ExceptionSetInner(Object* exception, Object* inner)
    {
        static_cast<Exception*>(exception)->m_InnerException = static_cast<Exception*>(inner);
    }

    // ---- Invoke ----

    namespace
    {
        // Tells RuntimeInvoke how to read the result buffer: true means it holds one pointer to
        // hand back as is, false means raw value bytes that must be boxed. By-reference and
        // generic returns are settled first, without consulting the class.
        bool ReturnsReference(Type* type)
        {
            if (type->byRef || type->genericParameter >= 0)
                return true;
            return !ClassIsValueType(type->klass) && !type->klass->primitive;
        }

        Object* MissingMethod(Method* method)
        {
            // The name is owned here and freed only after the exception exists, as the message
            // string is built from it.
            char* name = MethodGetFullName(method, false);
            Object* exception = ExceptionNewByName(GetCoreImage(), "System", "MissingMethodException", name);
            FreeText(name);
            return exception;
        }

        // One exit for both ways of failing. Without a slot it throws and never returns; with one
        // it stores the exception and returns null, so callers can write "return Fail(...)". Only
        // the slot branch captures the trace here, because RaiseException does that itself.
        Object* Fail(Object* exception, Object** slot)
        {
            if (!slot)
                RaiseException(exception);
            ExceptionCaptureStackTrace(exception);  // as if raised by the failed call
            *slot = exception;
            return nullptr;
        }
    }

    namespace
    {
        // Runs the method with its return value in result (kMaxReturnSize bytes, the value's zeroed
        // first): the method that ran, or null when it failed with the exception in the slot.
        Method* InvokeInto(Method* method, void* target, void** args, unsigned char* result, Object** exception)
        {
            // Cleared on entry so that a leftover exception from an earlier call is not taken for
            // a failure of this one.
            if (exception)
                *exception = nullptr;
            const bool instance = MethodIsInstance(method);
            if (instance && !target)
            {
                (void)Fail(ExceptionNew(GetCoreClasses().nullReferenceException, "Object reference not set to an instance of an object."), exception);
                return nullptr;
            }
            // A method with a body of its own runs exactly as given, even if the target's class
            // overrides it. Only one without a thunk, such as an interface or abstract method, is
            // looked up in the target's class. Value type methods skip the lookup because their
            // target points at the raw value, which has no object header to read m_Class from.
            Method* run = method;
            if (!run->thunk && instance && !ClassIsValueType(method->klass))
                run = FindVirtualImplementation(static_cast<Object*>(target)->m_Class, method);
            // The error names the method that was asked for, not the one the lookup ended at.
            if (!run->thunk)
            {
                (void)Fail(MissingMethod(method), exception);
                return nullptr;
            }

            // The size comes from the method that runs, not the one requested, and must not exceed
            // kMaxReturnSize, the size of the callers' buffers.
            std::memset(result, 0, size_t(run->returnSize));
            // An exception leaving the thread's outermost managed frame unhandled goes to
            // AppDomain.UnhandledException before it leaves as a C++ exception.
            ManagedFrame frame(run);
            // The frame is declared outside the try block so that it still exists in the handler,
            // where IsOutermost is asked. Only Raised is caught; other C++ exceptions pass
            // through, popping the frame on the way.
            try
            {
                run->thunk(run, target, args, result);
            }
            catch (const Raised& raised)
            {
                if (!exception && frame.IsOutermost())
                    ReportUnhandledException(raised.GetException());
                // Without a slot the same Raised travels on to the next invoke boundary. With a
                // slot the exception object is copied there before the handler ends, since the
                // handle held by the Raised goes away with it.
                if (!exception)
                    throw;
                *exception = raised.GetException();
                return nullptr;
            }
            return run;
        }
    }

    // Null can mean a void method, a null reference result or a failure, so a caller that must
    // tell them apart passes a slot and checks it. Without a slot a failure throws instead of
    // returning.
    Object* RuntimeInvoke(Method* method, void* target, void** args, Object** exception)
    {
        // The result stays on this stack, where the collector sees it until it is boxed.
        alignas(16) unsigned char result[kMaxReturnSize];
        Method* run = InvokeInto(method, target, args, result, exception);
        if (run == nullptr || run->returnSize == 0)
            return nullptr;
        // A method returning a string leaves one pointer in the buffer, which is returned
        // directly. One returning int32 leaves four bytes, which are boxed as that class.
        if (ReturnsReference(run->returnType))
            return *reinterpret_cast<Object**>(result);
        return ValueBox(run->returnType->klass, result);
    }

    // The unboxed counterpart of RuntimeInvoke. False means the failure is in the slot and result
    // was not written; without a slot a failure throws.
    bool RuntimeInvokeInto(Method* method, void* target, void** args, void* result, size_t resultSize, Object** exception)
    {
        alignas(16) unsigned char returned[kMaxReturnSize];
        Method* run = InvokeInto(method, target, args, returned, exception);
        if (run == nullptr)
            return false;
        // Copies the smaller of the two sizes. An int32 result (4 bytes) into an 8-byte
        // destination fills the first 4 and leaves the rest as they were; an 8-byte result into 4
        // bytes is cut. A null result discards the value.
        if (result != nullptr)
            std::memcpy(result, returned, std::min(resultSize, size_t(run->returnSize)));
        return true;
    }

    // Turns an array of objects into the pointer list a thunk takes, then calls RuntimeInvoke.
    // Value parameters get a pointer to the data inside the box, reference parameters the object
    // itself. Nothing is widened here: a boxed int32 for an int64 parameter fails, and
    // InvokeMember does such conversions beforehand.
    Object* RuntimeInvokeConverting(Method* method, void* target, Object** args, int count, Object** exception)
    {
        if (exception)
            *exception = nullptr;
        constexpr int kMaxArguments = 32;
        // Checked before the loop, which indexes both the parameter list and the fixed pointer
        // array by count.
        if (count != MethodGetParamCount(method) || count > kMaxArguments)
            return Fail(ExceptionNewArgument("Parameter count mismatch.", nullptr), exception);
        void* pointers[kMaxArguments];
        // Stands in for null arguments to value parameters, which thus receive the zero value of
        // their type.
        alignas(16) unsigned char zero[kMaxReturnSize] = {};
        for (int i = 0; i < count; ++i)
        {
            Type* type = method->parameters[size_t(i)].type;
            Class* klass = ClassFromType(type);
            // Generic parameters count as references whatever their class, matching
            // ReturnsReference.
            const bool valueParameter = type->genericParameter < 0 && (ClassIsValueType(klass) || klass->primitive);
            if (!valueParameter)
            {
                // A null reference passes unchecked, and by-reference and generic parameters are
                // not compared with the argument's class at all.
                if (args[i] && !type->byRef && type->genericParameter < 0 && !ClassIsSubclassOf(args[i]->m_Class, klass))
                    return Fail(ExceptionNewArgument("An argument's class does not match its parameter.", method->parameters[size_t(i)].name.c_str()), exception);
                // By-reference parameters get the address of the caller's array element, so an
                // object the method assigns shows up in args after the call.
                pointers[i] = type->byRef ? static_cast<void*>(&args[i]) : static_cast<void*>(args[i]);
                continue;
            }
            if (!args[i])
            {
                pointers[i] = zero;
                continue;
            }
            Class* given = args[i]->m_Class;
            // An enum and its underlying type stand for each other in both directions: a boxed
            // int32 fits an enum based on int32, and a box of that enum fits an int32 parameter.
            const bool matches = given == klass || (ClassIsEnum(klass) && given == klass->enumBase) ||
                                 (ClassIsEnum(given) && given->enumBase == klass);
            if (!matches)
                return Fail(ExceptionNewArgument("An argument's class does not match its parameter.", method->parameters[size_t(i)].name.c_str()), exception);
            // No copy is made. The pointer leads into the caller's box, so a by-reference value
            // parameter writes its result there.
            pointers[i] = ObjectUnbox(args[i]);
        }
        return RuntimeInvoke(method, target, pointers, exception);
    }

    // ---- Invoke by name ----

    namespace invoke_member
    {
        // The primitive classes a value of the class widens to (the default binder's conversions).
        bool Widens(Class* from, Class* to)
        {
            // Each row below lists every target in full, so no chain of steps is followed. A byte
            // reaches int64 directly, int32 never narrows to int16, and a class without a row,
            // such as double, passes only as itself.
            if (from == to)
                return true;
            const CoreClasses& c = GetCoreClasses();
            auto among = [to](std::initializer_list<Class*> classes) {
                for (Class* klass : classes)
                    if (klass == to)
                        return true;
                return false;
            };
            if (from == c.charClass)
                return among({c.uint16, c.uint32, c.int32, c.uint64, c.int64, c.single, c.doubleClass});
            if (from == c.sbyte)
                return among({c.int16, c.int32, c.int64, c.single, c.doubleClass});
            if (from == c.byte)
                return among({c.charClass, c.uint16, c.int16, c.uint32, c.int32, c.uint64, c.int64, c.single, c.doubleClass});
            if (from == c.int16)
                return among({c.int32, c.int64, c.single, c.doubleClass});
            if (from == c.uint16)
                return among({c.uint32, c.int32, c.uint64, c.int64, c.single, c.doubleClass});
            if (from == c.int32)
                return among({c.int64, c.single, c.doubleClass});
            if (from == c.uint32)
                return among({c.uint64, c.int64, c.single, c.doubleClass});
            if (from == c.int64 || from == c.uint64)
                return among({c.single, c.doubleClass});
            if (from == c.single)
                return to == c.doubleClass;
            return false;
        }

        // The source type is picked at run time from the class, the result type at compile time.
        // Whatever class is not listed is read as a double, so callers must pass only numeric
        // primitives; Convert does, because Widens has already accepted the class.
        template <class T>
        T ReadPrimitive(Class* klass, const void* data)
        {
            const CoreClasses& c = GetCoreClasses();
            if (klass == c.charClass) return T(*static_cast<const char16_t*>(data));
            if (klass == c.sbyte) return T(*static_cast<const int8_t*>(data));
            if (klass == c.byte) return T(*static_cast<const uint8_t*>(data));
            if (klass == c.int16) return T(*static_cast<const int16_t*>(data));
            if (klass == c.uint16) return T(*static_cast<const uint16_t*>(data));
            if (klass == c.int32) return T(*static_cast<const int32_t*>(data));
            if (klass == c.uint32) return T(*static_cast<const uint32_t*>(data));
            if (klass == c.int64) return T(*static_cast<const int64_t*>(data));
            if (klass == c.uint64) return T(*static_cast<const uint64_t*>(data));
            if (klass == c.single) return T(*static_cast<const float*>(data));
            return T(*static_cast<const double*>(data));
        }

        // The argument converted to the parameter's class, or null when it cannot be.
        bool Convert(Type* type, Object* argument, Object*& converted)
        {
            Class* klass = ClassFromType(type);
            // Set before any test, so the cases that need no conversion return the caller's own
            // object. On a false return its content means nothing.
            converted = argument;
            if (type->genericParameter >= 0 || !klass)
                return false;
            const bool valueParameter = ClassIsValueType(klass) || klass->primitive;
            if (!argument)
                return !valueParameter;  // null passes for references only
            Class* given = argument->m_Class;
            if (!valueParameter)
                return ClassIsSubclassOf(given, klass);
            if (given == klass)
                return true;
            if (ClassIsEnum(klass) || ClassIsEnum(given))
                return (ClassIsEnum(klass) ? klass->enumBase : klass) == (ClassIsEnum(given) ? given->enumBase : given);
            // Structs end here: a non-primitive value type is accepted only by the exact class
            // match above.
            if (!klass->primitive || !given->primitive || !Widens(given, klass))
                return false;
            const CoreClasses& c = GetCoreClasses();
            const void* data = ObjectUnbox(argument);
            // Eight bytes hold the widest primitive. A byte 200 bound for int64 is read as
            // uint8_t, widened to an int64_t of 200, copied in and boxed as int64. The value must
            // have the target's exact width, since ValueBox reads it by class.
            alignas(8) unsigned char value[8] = {};
            if (klass == c.single) { const float v = ReadPrimitive<float>(given, data); std::memcpy(value, &v, sizeof v); }
            else if (klass == c.doubleClass) { const double v = ReadPrimitive<double>(given, data); std::memcpy(value, &v, sizeof v); }
            else if (klass == c.int64) { const int64_t v = ReadPrimitive<int64_t>(given, data); std::memcpy(value, &v, sizeof v); }
            else if (klass == c.uint64) { const uint64_t v = ReadPrimitive<uint64_t>(given, data); std::memcpy(value, &v, sizeof v); }
            else if (klass == c.int32) { const int32_t v = ReadPrimitive<int32_t>(given, data); std::memcpy(value, &v, sizeof v); }
            else if (klass == c.uint32) { const uint32_t v = ReadPrimitive<uint32_t>(given, data); std::memcpy(value, &v, sizeof v); }
            else if (klass == c.int16) { const int16_t v = ReadPrimitive<int16_t>(given, data); std::memcpy(value, &v, sizeof v); }
            else if (klass == c.uint16 || klass == c.charClass) { const uint16_t v = ReadPrimitive<uint16_t>(given, data); std::memcpy(value, &v, sizeof v); }
            else
                return false;
            // A new box is made, so the caller's argument array and objects stay unchanged.
            converted = ValueBox(klass, value);
            return true;
        }

        // The flags must name both a kind (static or instance) and a visibility. kBindingPublic
        // alone admits nothing; with kBindingInstance it admits public instance methods. Every
        // access level other than public counts as non-public.
        bool Admits(Method* method, uint32_t flags)
        {
            const bool isStatic = (method->flags & kMethodStatic) != 0;
            if (isStatic ? !(flags & kBindingStatic) : !(flags & kBindingInstance))
                return false;
            const bool isPublic = (method->flags & kMethodAccessMask) == kMethodPublic;
            return isPublic ? (flags & kBindingPublic) != 0 : (flags & kBindingNonPublic) != 0;
        }
    }

    Object* InvokeMember(Class* klass, const char* name, uint32_t bindingFlags, Object* target, Object* const* args, int count,
                         Object** exception)
    {
        using namespace invoke_member;
        if (exception)
            *exception = nullptr;
        constexpr int kMaxArguments = 32;
        // The target's class is used only when no class is given; an explicit class decides where
        // the search starts.
        if (!klass && target)
            klass = target->m_Class;
        if (!klass || !name || !(bindingFlags & kBindingInvokeMethod) || count < 0 || count > kMaxArguments)
            return Fail(ExceptionNewArgument("Invalid class, member name or binding flags for an invoke by name.", nullptr), exception);
        // Separates the two failures at the end: no admitted method with this name and argument
        // count, or some found but none that takes these arguments.
        bool nameAndCountFound = false;
        // Searches from the class up through its parents and calls the first method that fits, not
        // the closest one. With an int32 argument, an int64 overload listed before the int32 one
        // is chosen. Generic methods are passed over.
        for (Class* current = klass; current; current = current->parent)
        {
            for (Method* method : current->methods)
            {
                if (method->name != name || int(method->parameters.size()) != count || method->genericParameterCount > 0 ||
                    !Admits(method, bindingFlags))
                    continue;
                nameAndCountFound = true;
                // Filled afresh for each candidate, so conversions made for an overload that did
                // not fit never reach another. Methods with by-reference parameters do not fit.
                Object* converted[kMaxArguments];
                bool fits = true;
                for (int i = 0; i < count && fits; ++i)
                    fits = !method->parameters[size_t(i)].type->byRef && Convert(method->parameters[size_t(i)].type, args[i], converted[i]);
                if (!fits)
                    continue;
                // A target given for a static method is ignored. A null target for an instance
                // method is passed on, and InvokeInto reports it as a null reference.
                void* instance = (method->flags & kMethodStatic) ? nullptr : target;
                // Methods of value types expect a pointer to the raw value, not to its box.
                if (instance && ClassIsValueType(method->klass))
                    instance = ObjectUnbox(target);
                return RuntimeInvokeConverting(method, instance, converted, count, exception);
            }
        }
        const std::string full = ClassFullName(klass) + "." + name;
        if (!nameAndCountFound)
            return Fail(ExceptionNewByName(GetCoreImage(), "System", "MissingMethodException", ("Method '" + full + "' not found.").c_str()),
                        exception);
        return Fail(ExceptionNewArgument(("No overload of '" + full + "' takes arguments of these classes.").c_str(), nullptr), exception);
    }

    // System.Type.InvokeMember(name, flags, binder, target, args): the binder is not used.
    Object* TypeInvokeMember(TypeObject* self, String* name, int32_t flags, Object*, Object* target, Array* args)
    {
        // The converted text is owned here; it is copied into a std::string and freed before the
        // invoke, which may throw.
        char* text = StringToUtf8(name);
        const std::string member(text);
        FreeText(text);
        // A null args array means a call without arguments.
        Object* const* arguments = args ? args->Elements<Object*>() : nullptr;
        // No slot is passed, so failures and exceptions of the invoked method are thrown on to
        // this method's own caller.
        return InvokeMember(self->m_Native, member.c_str(), uint32_t(flags), target, arguments, int(ArrayGetLengthOrZero(args)), nullptr);
    }

    // Adds to the existing core type class, so the core classes must be set up before this runs.
    // The parameter indices leave out self and follow the order of TypeInvokeMember's remaining
    // C++ parameters, the unused binder included.
    void DeclareReflectionMembers(Image*)
    {
        const CoreClasses& core = GetCoreClasses();
        ClassBuilder<TypeObject>(core.type)
            .InstanceMethod<&TypeInvokeMember>("InvokeMember")
            .Param(0, core.string, "name")
            .Param(1, core.int32, "invokeAttr")
            .Param(2, core.object, "binder")
            .Param(3, core.object, "target")
            .Param(4, ArrayClassOf(core.object, 1), "args")
            .Returns(core.object);
    }

    // ---- Internal calls ----

    namespace
    {
        // The lock guards the map; code that reads or changes functions holds it.
        struct InternalCallTable
        {
            std::mutex lock;
            std::unordered_map<std::string, const void*> functions;
        };

        // Built on first use, so registrations made by static initializers of other translation
        // units find a constructed table whatever their order.
        InternalCallTable& InternalCalls()
        {
            static InternalCallTable table;
            return table;
        }

        // The caller must hold the table's lock. The exact text is tried first, then the part
        // before the parenthesis: "A.B::C(int)" falls back to "A.B::C". An entry registered
        // without a signature thus serves all overloads, and one with a signature takes
        // precedence. A name without a signature does not find entries that have one.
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

    // Registering a name again replaces its function, and a null function removes it.
    void AddInternalCall(const char* fullName, const void* function)
    {
        InternalCallTable& table = InternalCalls();
        std::lock_guard<std::mutex> lock(table.lock);
        if (function)
            table.functions[fullName] = function;
        else
            table.functions.erase(fullName);
        // Every change, removals too, advances the generation that bound slots record, which marks
        // them as out of date. It happens under the lock, so BindInternalCallSlow sees the table
        // and its generation in step.
        g_InternalCallGeneration.fetch_add(1, std::memory_order_release);
    }

    // Returns null for an unknown name, whereas BindInternalCallSlow raises.
    const void* LookupInternalCall(const char* fullName)
    {
        InternalCallTable& table = InternalCalls();
        std::lock_guard<std::mutex> lock(table.lock);
        return LookupInternalCallLocked(table, fullName);
    }

    // Looks the slot's name up and caches the function together with the generation it was found
    // in.
    const void* BindInternalCallSlow(InternalCallSlot& slot)
    {
        InternalCallTable& table = InternalCalls();
        const void* function;
        {
            std::lock_guard<std::mutex> lock(table.lock);
            function = LookupInternalCallLocked(table, slot.fullName);
            if (function)
            {
                // The function is stored before the generation, and the generation with release
                // order: a reader that loads the new generation with acquire order also sees the
                // function. A relaxed load of the global counter is enough, as it changes only
                // under the lock held here.
                slot.function.store(function, std::memory_order_relaxed);
                slot.generation.store(g_InternalCallGeneration.load(std::memory_order_relaxed), std::memory_order_release);
            }
        }
        // Raised after the lock is released, so creating the exception cannot hold up or re-enter
        // the table. The slot is left unchanged on failure.
        if (!function)
            RaiseByName("System", "MissingMethodException", slot.fullName);  // the full name is the message
        return function;
    }
}
