// Delegates (System.Delegate, System.MulticastDelegate, the Action and Func families),
// System.Threading.SynchronizationContext and System.AppDomain with its UnhandledException event.

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/Library/ManagedLibraryDeclare.h"
#include "Platform/ManagedRuntime/ManagedMetadata.h"

#include <cstring>
#include <thread>
#include <vector>

namespace managed
{
    namespace delegates
    {
        // The element class of the invocation list arrays and the base that Equals tests against;
        // DeclareLibraryDelegates sets it before it declares any delegate type.
        Class* g_DelegateClass = nullptr;

        Delegate* AsDelegate(void* target) { return static_cast<Delegate*>(static_cast<Object*>(target)); }

        // The single delegates of a delegate, in order (none for null).
        std::vector<Delegate*> Singles(Delegate* delegate)
        {
            std::vector<Delegate*> singles;
            if (!delegate)
                return singles;
            // A null list is what marks a single delegate; it then stands for itself.
            if (!delegate->m_InvocationList)
            {
                singles.push_back(delegate);
                return singles;
            }
            // One level is enough: FromSingles stores just the singles it is given, so a list
            // holds no combined delegates.
            Array* list = delegate->m_InvocationList;
            for (size_t i = 0; i < list->Length(); ++i)
                singles.push_back(list->Elements<Delegate*>()[i]);
            return singles;
        }

        // Targets are compared by reference, so two boxes holding equal values count as different.
        // Neither argument may be null.
        bool SingleEquals(Delegate* a, Delegate* b)
        {
            return a->m_Class == b->m_Class && a->m_Target == b->m_Target && a->m_Method == b->m_Method;
        }

        // A delegate of the class made of these singles (null for none, the single itself for one).
        Delegate* FromSingles(Class* klass, const std::vector<Delegate*>& singles)
        {
            if (singles.empty())
                return nullptr;
            // No wrapper for one: removing b from [a, b] gives back the very object a, with its
            // list still null.
            if (singles.size() == 1)
                return singles[0];
            Array* list = ArrayNew(g_DelegateClass, singles.size());
            for (size_t i = 0; i < singles.size(); ++i)
                list->Elements<Delegate*>()[i] = singles[i];
            // A combination carries the target and method of its last single, so get_Target on [a,
            // b, c] answers with c's target.
            Delegate* combined = DelegateNew(klass, singles.back()->m_Target, singles.back()->m_Method);
            combined->m_InvocationList = list;
            return combined;
        }

        void InvokeSingle(Delegate* single, Method* invoke, void** args, void* result)
        {
            void* target = single->m_Target;
            // An instance method of a value type works on the value inside the box, not on the box
            // object, so the target is unboxed first. What the method changes is changed in the
            // boxed value.
            if (target && MethodIsInstance(single->m_Method) && ClassIsValueType(MethodGetClass(single->m_Method)))
                target = ObjectUnbox(single->m_Target);
            // No exception slot: an exception leaves Invoke as it left the method.
            Object* boxed = RuntimeInvoke(single->m_Method, target, args, nullptr);
            // A return size of zero means there is no result, and the result pointer isn't
            // touched.
            if (!invoke->returnSize)
                return;
            // The delegate's own signature decides how the result is stored: a reference or by-ref
            // result is written as one pointer, while a value type comes back boxed and its
            // returnSize bytes are copied out. A null box leaves the caller's storage as it was.
            if (!ClassIsValueType(invoke->returnType->klass) || invoke->returnType->byRef)
                *static_cast<Object**>(result) = boxed;
            else if (boxed)
                std::memcpy(result, ObjectUnbox(boxed), size_t(invoke->returnSize));
        }

        // Invoke of every delegate class: runs the singles in order; the result is the last one's.
        void InvokeThunk(Method* method, void* target, void** args, void* result)
        {
            // Singles copies the list before the first call, so handlers added or removed while it
            // runs take effect at the next Invoke. An exception from one single ends the loop, and
            // the later ones don't run.
            for (Delegate* single : Singles(AsDelegate(target)))
                InvokeSingle(single, method, args, result);
        }

        void Construct(Delegate* self, Object* target, void* method)
        {
            // The method argument holds a Method pointer, not a code address; the field is
            // declared to managed code as an IntPtr.
            self->m_Target = target;
            self->m_Method = static_cast<Method*>(method);
        }
        Object* GetTarget(Delegate* self) { return self->m_Target; }
        Delegate* Combine(Delegate* a, Delegate* b) { return DelegateCombine(a, b); }
        Delegate* Remove(Delegate* source, Delegate* value) { return DelegateRemove(source, value); }
        bool Equals(Delegate* self, Object* other)
        {
            // The class test has to come before the cast, since any object can be passed in. Null
            // is equal to no delegate.
            return other && ClassHasParent(other->m_Class, g_DelegateClass) && DelegateEquals(self, static_cast<Delegate*>(other));
        }
        Array* GetInvocationList(Delegate* self)
        {
            const std::vector<Delegate*> singles = Singles(self);
            // A new array for each call, so a caller that changes it doesn't change the delegate.
            // A single delegate gives an array of one.
            Array* list = ArrayNew(g_DelegateClass, singles.size());
            for (size_t i = 0; i < singles.size(); ++i)
                list->Elements<Delegate*>()[i] = singles[i];
            return list;
        }
        Object* DynamicInvoke(Delegate* self, Array* arguments)
        {
            Object* result = nullptr;
            // A null argument array counts as no arguments, and its elements are then not read.
            const int count = int(ArrayGetLengthOrZero(arguments));
            for (Delegate* single : Singles(self))
            {
                void* target = single->m_Target;
                // The same unboxing as in InvokeSingle, needed here because this path calls the
                // methods directly and not through Invoke.
                if (target && MethodIsInstance(single->m_Method) && ClassIsValueType(MethodGetClass(single->m_Method)))
                    target = ObjectUnbox(single->m_Target);
                // Each pass overwrites the result, so the caller gets the last single's.
                result = RuntimeInvokeConverting(single->m_Method, target, count ? arguments->Elements<Object*>() : nullptr, count, nullptr);
            }
            return result;
        }

        // A delegate class: parameters and result may be generic parameters of the class.
        Class* DeclareDelegateType(Image* image, const char* nameSpace, const char* name, Class* parent, int genericCount,
                                   std::initializer_list<TypeRef> parameters, const TypeRef& returnType, Class* declaringClass = nullptr)
        {
            // Each delegate type has the same native layout and the same thunk; what differs
            // between them is the metadata filled in here: names, generic count and Invoke's
            // signature.
            ClassDefinition definition;
            definition.image = image;
            definition.declaringClass = declaringClass;
            definition.nameSpace = nameSpace;
            definition.name = name;
            definition.parent = parent;
            definition.flags = kClassPublic | kClassSealed | kClassSerializable;
            definition.instanceSize = int32_t(sizeof(Delegate));
            definition.construct = &detail::Construct<Delegate>;
            definition.genericParameterCount = genericCount;
            ClassBuilder<Delegate> builder(DefineClass(definition));
            builder.InstanceMethod<&Construct>(".ctor");
            // Declared raw because the signature comes from data and not from a C++ function;
            // InvokeThunk takes its arguments untyped and so fits any of them.
            builder.RawMethod("Invoke", kMethodPublic | kMethodVirtual, &InvokeThunk, parameters, returnType);
            return builder.Get();
        }

        // ---- SynchronizationContext ----

        thread_local GCHandle t_CurrentContext = 0;  // thread_local storage is not scanned: a handle

        Object* ContextCurrent() { return SynchronizationContextGetCurrent(); }
        void ContextSet(Object* context) { SynchronizationContextSetCurrent(context); }
        void ContextConstruct(SynchronizationContextObject*) {}

        // ---- AppDomain ----

        class EventArgsObject : public Object
        {
        };

        class UnhandledExceptionEventArgsObject : public EventArgsObject
        {
        public:
            Object* m_Exception;
            bool m_IsTerminating;
        };

        class AppDomainObject : public Object
        {
        public:
            // Null while there is no handler, otherwise a single or combined delegate. Read and
            // replaced under s_DomainLock.
            Delegate* m_UnhandledException;
        };

        AppDomainObject* s_CurrentDomain = nullptr;  // static data: a root of the collector
        // Guards both the domain pointer and the handler field in it. It isn't recursive: code
        // holding it must not call CurrentDomain, nor run a handler that could.
        std::mutex s_DomainLock;

        AppDomainObject* CurrentDomain()
        {
            std::lock_guard<std::mutex> lock(s_DomainLock);
            // Created on first request, under the lock so that two threads asking at once get the
            // same object. The AppDomain class must be declared by then.
            if (!s_CurrentDomain)
                s_CurrentDomain = static_cast<AppDomainObject*>(ObjectNew(ClassFromName(GetCoreImage(), "System", "AppDomain")));
            return s_CurrentDomain;
        }
        Object* GetCurrentDomain() { return CurrentDomain(); }
        String* GetFriendlyName(AppDomainObject*) { return StringNew(DomainGetName(GetRootDomain())); }
        void AddUnhandled(AppDomainObject* self, Delegate* handler)
        {
            std::lock_guard<std::mutex> lock(s_DomainLock);
            // Combining reads the old value and stores a new delegate; without the lock, two
            // threads adding at once could lose one handler.
            self->m_UnhandledException = DelegateCombine(self->m_UnhandledException, handler);
        }
        void RemoveUnhandled(AppDomainObject* self, Delegate* handler)
        {
            std::lock_guard<std::mutex> lock(s_DomainLock);
            // A handler that isn't in the list leaves the field as it was; taking out the last one
            // sets it back to null.
            self->m_UnhandledException = DelegateRemove(self->m_UnhandledException, handler);
        }
        void ArgsConstruct(UnhandledExceptionEventArgsObject* self, Object* exception, bool isTerminating)
        {
            self->m_Exception = exception;
            self->m_IsTerminating = isTerminating;
        }
        Object* ArgsException(UnhandledExceptionEventArgsObject* self) { return self->m_Exception; }
        bool ArgsIsTerminating(UnhandledExceptionEventArgsObject* self) { return self->m_IsTerminating; }
        void EventArgsConstruct(EventArgsObject*) {}
    }

    Class* DeclareDelegateClass(Image* image, const char* nameSpace, const char* name, int genericCount,
                                std::initializer_list<TypeRef> parameters, const TypeRef& returnType, Class* declaringClass)
    {
        // Looks up MulticastDelegate by name, so DeclareLibraryDelegates must have run before
        // other libraries declare their delegate types here.
        return delegates::DeclareDelegateType(image, nameSpace, name, GetCoreClass("System", "MulticastDelegate"), genericCount, parameters,
                                              returnType, declaringClass);
    }

    Delegate* DelegateNew(Class* delegateClass, Object* target, Method* method)
    {
        // The invocation list isn't filled here: the result is a single delegate, and FromSingles
        // adds the list when it builds a combination.
        Delegate* delegate = static_cast<Delegate*>(ObjectNew(delegateClass));
        delegate->m_Target = target;
        delegate->m_Method = method;
        return delegate;
    }

    Object* DelegateInvoke(Delegate* delegate, void** args, Object** exception)
    {
        // Cleared before the null test, so a caller never reads a stale exception after invoking a
        // null delegate.
        if (exception)
            *exception = nullptr;
        // Invoking null does nothing, so an event without listeners needs no test by the caller.
        if (!delegate)
            return nullptr;
        // The class's Invoke, looked up once per delegate class on this thread: a caller invokes the
        // same kind of delegate again and again (an event's listeners, a log callback). Classes live
        // as long as the runtime's metadata, so the remembered pair stays valid.
        static thread_local Class* s_Class = nullptr;
        static thread_local Method* s_Invoke = nullptr;
        // Just one class is remembered: a run of calls on one delegate class looks up once, while
        // two classes called in turn look up each time.
        if (delegate->m_Class != s_Class)
        {
            s_Invoke = ClassGetMethodFromName(delegate->m_Class, "Invoke", -1);
            s_Class = delegate->m_Class;
        }
        // Invoke leads to InvokeThunk, which runs the whole list; nothing here needs to know
        // whether the delegate is combined.
        return RuntimeInvoke(s_Invoke, delegate, args, exception);
    }

    Delegate* DelegateCombine(Delegate* a, Delegate* b)
    {
        if (!a)
            return b;
        if (!b)
            return a;
        // The result takes a's class and with it a's Invoke signature, so singles of another class
        // can't join the list.
        if (a->m_Class != b->m_Class)
            RaiseException(ExceptionNewArgument("Delegates must be of the same type.", nullptr));
        // [x, y] and [z] give a new [x, y, z]; a and b themselves stay unchanged. Duplicates are
        // kept, so a handler added twice runs twice.
        std::vector<Delegate*> singles = delegates::Singles(a);
        for (Delegate* single : delegates::Singles(b))
            singles.push_back(single);
        return delegates::FromSingles(a->m_Class, singles);
    }

    // Removes the last occurrence of value's invocation list from source's.
    Delegate* DelegateRemove(Delegate* source, Delegate* value)
    {
        if (!source || !value)
            return source;
        std::vector<Delegate*> singles = delegates::Singles(source);
        const std::vector<Delegate*> removed = delegates::Singles(value);
        // Besides saving work, this keeps the unsigned start below from wrapping: with 1 single
        // and 3 to remove, 1 - 3 + 1 would be a huge number.
        if (removed.size() > singles.size())
            return source;
        // Tries the rightmost position first. The condition tests and then decrements: for source
        // [a, b, a, b] and value [a, b] it begins at 3, the body sees 2, finds the match there,
        // and [a, b] is left. Position 0 is still tried before the loop ends.
        for (size_t start = singles.size() - removed.size() + 1; start-- > 0;)
        {
            bool match = true;
            for (size_t i = 0; i < removed.size() && match; ++i)
                match = delegates::SingleEquals(singles[start + i], removed[i]);
            if (!match)
                continue;
            // The whole run goes at once; value's singles must stand next to each other in the
            // same order to match, so removing [a, c] from [a, b, c] changes nothing.
            singles.erase(singles.begin() + ptrdiff_t(start), singles.begin() + ptrdiff_t(start + removed.size()));
            // Null when nothing is left, which is how an event's field becomes empty again.
            return delegates::FromSingles(source->m_Class, singles);
        }
        return source;
    }

    int32_t DelegateInvocationCount(Delegate* delegate)
    {
        // Null counts as 0 and a single delegate as 1.
        return int32_t(delegates::Singles(delegate).size());
    }

    bool DelegateEquals(Delegate* a, Delegate* b)
    {
        // Null gives an empty list, so two nulls are equal and null differs from any delegate.
        // Order matters: [a, b] isn't equal to [b, a].
        const std::vector<Delegate*> x = delegates::Singles(a);
        const std::vector<Delegate*> y = delegates::Singles(b);
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!delegates::SingleEquals(x[i], y[i]))
                return false;
        return true;
    }

    // The base context runs a posted callback on a new attached thread: an exception leaving it is
    // that thread's unhandled exception. Send runs it in place.
    void SynchronizationContextObject::Post(Delegate* callback, Object* state)
    {
        // Raised on the caller's thread, before any handle or thread exists.
        if (!callback)
            RaiseArgumentNull("d");
        // The new thread's closure is not a place the collector can be relied on to look, so
        // handles, not raw pointers, carry the objects across. A null state gets no handle and
        // travels as kInvalidGCHandle.
        const GCHandle callbackHandle = GCHandleNew(callback, false);
        const GCHandle stateHandle = state ? GCHandleNew(state, false) : kInvalidGCHandle;
        std::thread([callbackHandle, stateHandle]() {
            // The thread has to be known to the runtime before it touches managed objects, so this
            // comes before the handles are resolved.
            ThreadAttach(GetRootDomain());
            {
                // Both objects are read into locals before their handles are freed; after the
                // free, a handle no longer leads to its object.
                Delegate* target = static_cast<Delegate*>(GCHandleGetTarget(callbackHandle));
                Object* argument = stateHandle != kInvalidGCHandle ? GCHandleGetTarget(stateHandle) : nullptr;
                GCHandleFree(callbackHandle);
                if (stateHandle != kInvalidGCHandle)
                    GCHandleFree(stateHandle);
                void* args[] = {argument};
                // An exception leaving a std::thread's function would end the process through
                // std::terminate, so it stops here.
                try
                {
                    (void)DelegateInvoke(target, args, nullptr);
                }
                catch (const Raised&)
                {
                    // Already reported to the unhandled-exception handlers at the invoke boundary.
                }
            }
            // Reached after a caught exception too, so the thread doesn't end while still
            // attached. Nobody joins it: Post returns at once, and callbacks posted one after
            // another may run in any order or at the same time.
            ThreadDetach(ThreadCurrent());
        }).detach();
    }

    void SynchronizationContextObject::Send(Delegate* callback, Object* state)
    {
        if (!callback)
            RaiseArgumentNull("d");
        // With no exception slot given to the invoke, an exception from the callback reaches
        // Send's caller.
        void* args[] = {state};
        (void)DelegateInvoke(callback, args, nullptr);
    }

    Object* SynchronizationContextGetCurrent()
    {
        // Zero means no context. The variable is per thread, so each thread starts at null, the
        // ones started by Post included.
        return delegates::t_CurrentContext ? GCHandleGetTarget(delegates::t_CurrentContext) : nullptr;
    }

    void SynchronizationContextSetCurrent(Object* context)
    {
        // The old handle is released before it is overwritten, since nothing else remembers it and
        // it would keep the old context alive.
        if (delegates::t_CurrentContext)
            GCHandleFree(delegates::t_CurrentContext);
        delegates::t_CurrentContext = context ? GCHandleNew(context, false) : 0;
    }

    void ReportUnhandledException(Object* exception)
    {
        using namespace delegates;
        Delegate* handler;
        {
            // The handler is copied under the lock but invoked after its release: a handler that
            // adds or removes handlers, or asks for the current domain, takes the same mutex and
            // would deadlock.
            std::lock_guard<std::mutex> lock(s_DomainLock);
            // Reads the pointer itself and doesn't call CurrentDomain: with no domain there can be
            // no handler, so there is no reason to create one.
            handler = s_CurrentDomain ? s_CurrentDomain->m_UnhandledException : nullptr;
        }
        if (!handler)
            return;
        auto* arguments = static_cast<UnhandledExceptionEventArgsObject*>(
            ObjectNew(ClassFromName(GetCoreImage(), "System", "UnhandledExceptionEventArgs")));
        // The fields are set directly, without running the managed constructor, which would do no
        // more than this.
        arguments->m_Exception = exception;
        arguments->m_IsTerminating = false;  // the runtime never ends the process for it
        // The domain can't be null here, as the handler was read from it and nothing in this code
        // sets it back.
        void* args[] = {s_CurrentDomain, arguments};
        // With this slot the exception is captured, not passed on to the code that is reporting.
        // It still ends the handler list early: if the first of three handlers throws, the other
        // two aren't called.
        Object* handlerException = nullptr;
        (void)DelegateInvoke(handler, args, &handlerException);  // a handler's own exception is dropped
    }

    void DeclareLibraryDelegates(Image* image)
    {
        using namespace delegates;
        CoreClasses& core = GetCoreClasses();
        const TypeRef object{core.object};
        const TypeRef voidType{core.voidClass};

        auto delegate = DeclareClass<Delegate>(image, "System", "Delegate", nullptr, kClassPublic | kClassSerializable | kClassAbstract);
        // Set right away, because the array types of the list field and of GetInvocationList just
        // below are built from it.
        g_DelegateClass = delegate.Get();
        delegate.Field("_target", &Delegate::m_Target, kFieldPrivate);
        delegate.FieldOf("_method", &Delegate::m_Method, TypeRef{core.intPtr}, kFieldPrivate);
        // Managed code sees an array of Delegate; the native field is a plain Array, so the
        // element type is stated here.
        delegate.FieldOf("_invocationList", &Delegate::m_InvocationList, ArrayOf(g_DelegateClass), kFieldPrivate);
        delegate.InstanceMethod<&GetTarget>("get_Target");
        delegate.InstanceMethod<&GetInvocationList>("GetInvocationList", kMethodPublic | kMethodVirtual).Returns(ArrayOf(g_DelegateClass));
        delegate.InstanceMethod<&DynamicInvoke>("DynamicInvoke").Param(0, ArrayOf(core.object));
        delegate.InstanceMethod<&Equals>("Equals", kMethodPublic | kMethodVirtual);
        delegate.Method<&Combine>("Combine");
        delegate.Method<&Remove>("Remove");
        // The parent of each delegate type declared below, so it has to exist before them.
        Class* multicast = DeclareDerivedClass(image, "System", "MulticastDelegate", g_DelegateClass,
                                               kClassPublic | kClassSerializable | kClassAbstract).Get();

        const TypeRef t[] = {GenericParameter(0), GenericParameter(1), GenericParameter(2), GenericParameter(3), GenericParameter(4)};
        DeclareDelegateType(image, "System", "Action", multicast, 0, {}, voidType);
        DeclareDelegateType(image, "System", "Action`1", multicast, 1, {t[0]}, voidType);
        DeclareDelegateType(image, "System", "Action`2", multicast, 2, {t[0], t[1]}, voidType);
        DeclareDelegateType(image, "System", "Action`3", multicast, 3, {t[0], t[1], t[2]}, voidType);
        DeclareDelegateType(image, "System", "Action`4", multicast, 4, {t[0], t[1], t[2], t[3]}, voidType);
        DeclareDelegateType(image, "System", "Func`1", multicast, 1, {}, t[0]);
        DeclareDelegateType(image, "System", "Func`2", multicast, 2, {t[0]}, t[1]);
        DeclareDelegateType(image, "System", "Func`3", multicast, 3, {t[0], t[1]}, t[2]);
        DeclareDelegateType(image, "System", "Func`4", multicast, 4, {t[0], t[1], t[2]}, t[3]);
        DeclareDelegateType(image, "System", "Func`5", multicast, 5, {t[0], t[1], t[2], t[3]}, t[4]);
        DeclareDelegateType(image, "System", "Predicate`1", multicast, 1, {t[0]}, TypeRef{core.boolean});
        // Both parameters are t[0]: two values of the one generic type are compared.
        DeclareDelegateType(image, "System", "Comparison`1", multicast, 1, {t[0], t[0]}, TypeRef{core.int32});
        // Kept because the signatures of Post and Send below name this type.
        Class* sendOrPost = DeclareDelegateType(image, "System.Threading", "SendOrPostCallback", multicast, 0, {object}, voidType);

        auto context = DeclareClass<SynchronizationContextObject>(image, "System.Threading", "SynchronizationContext", nullptr, kClassPublic);
        context.InstanceMethod<&ContextConstruct>(".ctor");
        // The native functions deal in plain Object, so the managed signatures get their exact
        // type here.
        context.Method<&ContextCurrent>("get_Current").Returns(context.Get());
        context.Method<&ContextSet>("SetSynchronizationContext").Param(0, context.Get());
        context.VirtualMethod<&SynchronizationContextObject::Post>("Post").Param(0, sendOrPost);
        context.VirtualMethod<&SynchronizationContextObject::Send>("Send").Param(0, sendOrPost);

        auto eventArgs = DeclareClass<EventArgsObject>(image, "System", "EventArgs", nullptr, kClassPublic | kClassSerializable);
        eventArgs.InstanceMethod<&EventArgsConstruct>(".ctor");
        auto unhandledArgs = DeclareClass<UnhandledExceptionEventArgsObject>(image, "System", "UnhandledExceptionEventArgs", eventArgs.Get(),
                                                                             kClassPublic | kClassSerializable);
        unhandledArgs.Field("_exception", &UnhandledExceptionEventArgsObject::m_Exception, kFieldPrivate);
        unhandledArgs.Field("_isTerminating", &UnhandledExceptionEventArgsObject::m_IsTerminating, kFieldPrivate);
        unhandledArgs.InstanceMethod<&ArgsConstruct>(".ctor");
        unhandledArgs.InstanceMethod<&ArgsException>("get_ExceptionObject");
        unhandledArgs.InstanceMethod<&ArgsIsTerminating>("get_IsTerminating");
        // Its second parameter is the argument class, so it can be declared just after that one,
        // and before the domain's add and remove methods that take it.
        Class* handler = DeclareDelegateType(image, "System", "UnhandledExceptionEventHandler", multicast, 0,
                                             {object, TypeRef{unhandledArgs.Get()}}, voidType);

        auto domain = DeclareClass<AppDomainObject>(image, "System", "AppDomain", nullptr, kClassPublic | kClassSealed);
        domain.Field("_unhandledException", &AppDomainObject::m_UnhandledException, kFieldPrivate);
        domain.Method<&GetCurrentDomain>("get_CurrentDomain").Returns(domain.Get());
        domain.InstanceMethod<&GetFriendlyName>("get_FriendlyName");
        // The add_ and remove_ pair is what managed += and -= on the event call.
        domain.InstanceMethod<&AddUnhandled>("add_UnhandledException").Param(0, handler);
        domain.InstanceMethod<&RemoveUnhandled>("remove_UnhandledException").Param(0, handler);
    }
}
