/*
 * Gives the engine its managed main-thread services: a work queue drained in passes, console
 * output sent to the engine's log, reports of unhandled exceptions, and sprite atlases requested
 * by tag. DeclareMainThreadServiceClasses has to run first, because it fills the class and method
 * globals the other functions use and exposes the cached delegates as managed static fields. Work
 * flows from Post through the queue to RunQueuedWork under one lock, while text, failures and
 * atlases leave through internal calls named by full signature. The class-library initialiser
 * installs only the log writer; the context and the exception hook have entry points of their own.
 */
#include "ManagedApi/CoreModule/MainThreadServices.h"

#include <mutex>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // Queue<WorkRequest> and its two methods, resolved once at declaration so that posting and
        // draining need no lookup by name. They are null until then, so no context may be
        // constructed or posted to earlier.
        managed::Class* g_WorkQueueClass = nullptr;
        managed::Method* g_Enqueue = nullptr;
        managed::Method* g_Dequeue = nullptr;
        // The queues' monitor: recursive, so a callback that posts on the main thread never blocks.
        std::recursive_mutex g_WorkQueueLock;

        // The two delegate types of the atlas exchange: the handler's own type, and
        // Action<SpriteAtlas>, which a handler calls to hand its atlas back.
        managed::Class* g_AtlasRequestCallbackClass = nullptr;
        managed::Class* g_RegisterActionClass = nullptr;
        // Storage behind managed static fields: the declaration registers the addresses of these
        // three, so native code and the runtime see the same delegates.
        managed::Delegate* s_AtlasRequested = nullptr;
        managed::Delegate* s_RegisterDelegate = nullptr;
        managed::Delegate* s_UnhandledExceptionHandler = nullptr;

        // Adds no state to the base writer; it is the native type by which ClassOf finds the
        // managed class.
        class VeltoLogWriter : public managed::TextWriterObject
        {
        };

        // Signals the wait handle, if the request has one, after the callback has returned, so
        // that a waiting thread wakes only once the work is done.
        void WorkRequestRun(WorkRequest* self)
        {
            // References go into an argument array as they are; values, such as the capacity in
            // ContextConstruct, go by address.
            void* args[] = {self->state};
            (void)managed::DelegateInvoke(self->callback, args, nullptr);
            if (self->m_WaitHandle != nullptr)
            {
                // The field is declared as a plain object, so Set is looked up on the handle's
                // actual class; a handle without such a method is left alone.
                managed::Method* set = managed::ClassGetMethodFromName(managed::ObjectGetClass(self->m_WaitHandle), "Set", 0);
                if (set != nullptr)
                    (void)managed::RuntimeInvoke(set, self->m_WaitHandle, nullptr, nullptr);
            }
        }

        // Body of the managed constructor, also called directly by
        // InitializeSynchronizationContext once it has allocated the object. The context is
        // unusable before this, as Post and RunQueuedWork both go straight to the queue.
        void ContextConstruct(VeltoSynchronizationContext* self)
        {
            int32_t capacity = 20;
            void* args[] = {&capacity};
            managed::Object* queue = managed::ObjectNew(g_WorkQueueClass);
            // The capacity only saves early regrowth, so a queue class without a one-argument
            // constructor is built with the parameterless one instead.
            managed::Method* construct = managed::ClassGetMethodFromName(g_WorkQueueClass, ".ctor", 1);
            (void)managed::RuntimeInvoke(construct != nullptr ? construct : managed::ClassGetMethodFromName(g_WorkQueueClass, ".ctor", 0), queue,
                                         construct != nullptr ? args : nullptr, nullptr);
            self->m_AsyncWorkQueue = queue;
        }

        // The queue is the core library's Queue`1, read in place: its count, asked every frame,
        // through an invoke would come back boxed.
        int32_t QueueCount(managed::Object* queue) { return static_cast<managed::QueueObject*>(queue)->m_Size; }

        // Common end of the three Write overloads: the other two build a string and pass it here.
        void LogWriterWriteString(VeltoLogWriter*, managed::String* text) { VeltoLogWriter_WriteToEngineLog(text); }
        void LogWriterWriteChar(VeltoLogWriter* self, char16_t character) { LogWriterWriteString(self, managed::StringNewUtf16(&character, 1)); }
        // Writes count characters from index on as one string. With a buffer of 5, index 2 and
        // count 3 reach exactly 5 and pass; index 3 and count 3 reach 6 and raise.
        void LogWriterWriteBuffer(VeltoLogWriter* self, managed::Array* buffer, int32_t index, int32_t count)
        {
            if (buffer == nullptr)
                managed::RaiseException(managed::ExceptionNewArgumentNull("buffer"));
            // The negative tests come before the sum because the casts turn a negative number into
            // a huge one: index -1 with count 1 would wrap to 0 and look valid. Adding as size_t
            // also keeps two large positive values from overflowing a 32-bit int.
            if (index < 0 || count < 0 || size_t(index) + size_t(count) > buffer->Length())
                managed::RaiseException(managed::ExceptionNewArgument("The index and count do not lie within the buffer.", "count"));
            LogWriterWriteString(self, managed::StringNewUtf16(buffer->Elements<char16_t>() + index, count));
        }
        // TextWriter leaves Encoding abstract, so a concrete writer has to supply one.
        managed::EncodingObject* LogWriterEncoding(VeltoLogWriter*) { return managed::EncodingNew(managed::TextEncodingKind::Utf8); }
        void LogWriterConstruct(VeltoLogWriter*) {}
        // Passes the address of the string reference rather than the reference, as
        // NativeUnhandledExceptionHandler does too; SpriteAtlasRegister passes its object
        // directly. The function type in each call has to match what the engine registered under
        // that name.
        void WriteStringToVeltoLogImpl(managed::String* text)
        {
            static InternalCallSlot slot{"VeltoEngine.VeltoLogWriter::WriteStringToVeltoLogImpl(System.String)"};
            CallInternal<void(managed::String* const*)>(slot, &text);
        }

        // Each string may be null: OnUnhandledException sends three nulls when it has no exception
        // to describe.
        void NativeUnhandledExceptionHandler(managed::String* typeName, managed::String* message, managed::String* stackTrace)
        {
            static InternalCallSlot slot{
                "VeltoEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler(System.String,System.String,System.String)"};
            CallInternal<void(managed::String* const*, managed::String* const*, managed::String* const*)>(slot, &typeName, &message, &stackTrace);
        }

        // Target of the AppDomain.UnhandledException delegate. It reads the thrown object through
        // the event arguments' getter, logs it with its inner exceptions, then tells the engine.
        void OnUnhandledException(managed::Object*, managed::Object* args)
        {
            managed::Method* get = managed::ClassGetMethodFromName(managed::ObjectGetClass(args), "get_ExceptionObject", 0);
            managed::Object* thrown = args != nullptr && get != nullptr ? managed::RuntimeInvoke(get, args, nullptr, nullptr) : nullptr;
            // The runtime allows objects that are not exceptions to be thrown. Those have no
            // message or stack trace to read, so the engine gets the bare notice and nothing is
            // logged.
            if (thrown == nullptr || !managed::ObjectIsInstanceOf(thrown, managed::GetCoreClass("System", "Exception")))
            {
                NativeUnhandledExceptionHandler(nullptr, nullptr, nullptr);
                return;
            }
            // The details are logged before the engine is told, so they are out even if its
            // handler ends the program.
            UnhandledExceptionHandler_LogExceptionChain(thrown);
            // The name is native text that has to be freed here, but only after the managed string
            // has been made from it.
            char* name = managed::ClassGetFullName(managed::ObjectGetClass(thrown));
            managed::String* typeName = managed::StringNew(name);
            managed::FreeText(name);
            NativeUnhandledExceptionHandler(typeName, managed::ExceptionGetMessage(thrown), managed::ExceptionGetStackTrace(thrown));
        }

        // End of the path an atlas takes back: a handler calls the Action it was given, which is
        // bound to the managed method Register, which is this function.
        void SpriteAtlasRegister(U2D::SpriteAtlas* atlas)
        {
            static InternalCallSlot slot{"VeltoEngine.U2D.SpriteAtlasManager::Register(VeltoEngine.U2D.SpriteAtlas)"};
            CallInternal<void(managed::Object*)>(slot, atlas);
        }
    }

    // Only queues, even when called on the main thread; the lock keeps it apart from the counting
    // and taking in RunQueuedWork.
    void VeltoSynchronizationContext::Post(managed::Delegate* callback, managed::Object* state)
    {
        WorkRequest request{callback, state, nullptr};
        // The request is a value, so its address is passed; Enqueue stores a copy, and the local
        // may go when this function returns.
        void* args[] = {&request};
        std::lock_guard<std::recursive_mutex> lock(g_WorkQueueLock);
        (void)managed::RuntimeInvoke(g_Enqueue, m_AsyncWorkQueue, args, nullptr);
    }

    void VeltoSynchronizationContext_RunQueuedWork(VeltoSynchronizationContext* self)
    {
        if (self == nullptr)
            managed::RaiseNullReference("The synchronization context is null.");
        // The count is fixed before the first callback, so a pass ends even if callbacks keep
        // posting: with 3 requests queued and the first posting another, this pass runs 3 and
        // leaves 1.
        int32_t count = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(g_WorkQueueLock);
            count = QueueCount(self->m_AsyncWorkQueue);
        }
        for (int32_t i = 0; i < count; ++i)
        {
            WorkRequest request{};
            {
                std::lock_guard<std::recursive_mutex> lock(g_WorkQueueLock);
                // Dequeue returns the struct boxed, and its fields are copied out while the lock
                // is held. The request has left the queue before its callback runs, so one that
                // raises is not tried again.
                managed::Object* boxed = managed::RuntimeInvoke(g_Dequeue, self->m_AsyncWorkQueue, nullptr, nullptr);
                request = *static_cast<WorkRequest*>(managed::ObjectUnbox(boxed));
            }
            WorkRequestRun(&request);
        }
    }

    void VeltoSynchronizationContext_InitializeSynchronizationContext()
    {
        // A context that is already current is kept, so a second call does not replace the queue
        // and lose the work in it.
        if (managed::SynchronizationContextGetCurrent() != nullptr)
            return;
        auto* context = static_cast<VeltoSynchronizationContext*>(managed::ObjectNew(managed::ClassOf<VeltoSynchronizationContext>()));
        ContextConstruct(context);
        managed::SynchronizationContextSetCurrent(context);
    }

    void VeltoSynchronizationContext_ExecuteTasks()
    {
        managed::Object* current = managed::SynchronizationContextGetCurrent();
        // The managed class is sealed, so comparing the exact class is enough. If another kind of
        // context has been made current, the cast would be wrong, and the pass does nothing.
        if (current != nullptr && managed::ObjectGetClass(current) == managed::ClassOf<VeltoSynchronizationContext>())
            VeltoSynchronizationContext_RunQueuedWork(static_cast<VeltoSynchronizationContext*>(current));
    }

    void VeltoLogWriter_Init()
    {
        auto* writer = static_cast<VeltoLogWriter*>(managed::ObjectNew(managed::ClassOf<VeltoLogWriter>()));
        managed::Class* console = managed::GetCoreClass("System", "Console");
        // SetOut is static, hence the null target in the invoke.
        void* args[] = {writer};
        (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(console, "SetOut", 1), nullptr, args, nullptr);
    }

    // Drops null here, so the internal call is reached only with a string.
    void VeltoLogWriter_WriteToEngineLog(managed::String* text)
    {
        if (text != nullptr)
            WriteStringToVeltoLogImpl(text);
    }

    void UnhandledExceptionHandler_RegisterUECatcher()
    {
        managed::Class* domainClass = managed::GetCoreClass("System", "AppDomain");
        managed::Object* domain = managed::RuntimeInvoke(managed::ClassGetMethodFromName(domainClass, "get_CurrentDomain", 0), nullptr, nullptr, nullptr);
        // The delegate is built on first use and then kept in the static field.
        // HandleUnhandledException is static, so the delegate has no target.
        if (s_UnhandledExceptionHandler == nullptr)
        {
            managed::Image* image = managed::ImageFromName("VeltoEngine.CoreModule.dll");
            managed::Class* handlerClass = managed::ClassFromName(image, "VeltoEngine", "UnhandledExceptionHandler");
            s_UnhandledExceptionHandler = managed::DelegateNew(managed::GetCoreClass("System", "UnhandledExceptionEventHandler"), nullptr,
                                                               managed::ClassGetMethodFromName(handlerClass, "HandleUnhandledException", 2));
        }
        void* args[] = {s_UnhandledExceptionHandler};
        (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(domainClass, "add_UnhandledException", 1), domain, args, nullptr);
    }

    void UnhandledExceptionHandler_LogExceptionChain(managed::Object* exception)
    {
        // The outermost exception is logged first and the root cause last; null logs nothing.
        for (managed::Object* current = exception; current != nullptr; current = managed::ExceptionGetInner(current))
            Debug_LogException(current);
    }

    namespace U2D
    {
        managed::Class* SpriteAtlasManager_AtlasRequestCallbackClass() { return g_AtlasRequestCallbackClass; }
        // Combining and removing yield a new delegate and leave the old one as it was. Removing
        // the last handler gives null, which RequestAtlas reads as no subscribers.
        void SpriteAtlasManager_add_atlasRequested(managed::Delegate* handler) { s_AtlasRequested = managed::DelegateCombine(s_AtlasRequested, handler); }
        void SpriteAtlasManager_remove_atlasRequested(managed::Delegate* handler) { s_AtlasRequested = managed::DelegateRemove(s_AtlasRequested, handler); }
        bool SpriteAtlasManager_RequestAtlas(managed::String* tag)
        {
            // Works on the delegate as it is now: a handler that subscribes or unsubscribes while
            // running affects the next request, not this one.
            managed::Delegate* handlers = s_AtlasRequested;
            if (handlers == nullptr)
                return false;
            // One registration delegate serves every request, as it carries no tag. The managed
            // method is found by name and argument count, so both must agree with the declaration
            // below.
            if (s_RegisterDelegate == nullptr)
            {
                managed::Image* image = managed::ImageFromName("VeltoEngine.CoreModule.dll");
                managed::Class* manager = managed::ClassFromName(image, "VeltoEngine.U2D", "SpriteAtlasManager");
                s_RegisterDelegate = managed::DelegateNew(g_RegisterActionClass, nullptr, managed::ClassGetMethodFromName(manager, "Register", 1));
            }
            void* args[] = {tag, s_RegisterDelegate};
            (void)managed::DelegateInvoke(handlers, args, nullptr);
            // True means that the handlers were called, not that an atlas was registered; a
            // handler may keep the Action and call it later.
            return true;
        }
    }

    void ClassLibraryInitializer_Init() { VeltoLogWriter_Init(); }
}

// The order matters: a class has to exist before a generic instance, field or parameter can name
// it.
void DeclareMainThreadServiceClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* systemObject = GetCoreClass("System", "Object");
    Class* string = GetCoreClass("System", "String");

    // A runtime started again starts without handlers or cached delegates.
    s_AtlasRequested = s_RegisterDelegate = s_UnhandledExceptionHandler = nullptr;
    // The managed fields map onto the native struct's members, which lets RunQueuedWork copy an
    // unboxed request as a whole.
    auto request = DeclareValueType<WorkRequest>(image, "VeltoEngine", "WorkRequest");
    request.FieldOf("m_DelagateCallback", &WorkRequest::callback, TypeRef{GetCoreClass("System.Threading", "SendOrPostCallback")}, kFieldPrivate);
    request.FieldOf("m_DelagateState", &WorkRequest::state, TypeRef{systemObject}, kFieldPrivate);
    request.FieldOf("m_WaitHandle", &WorkRequest::m_WaitHandle, TypeRef{systemObject}, kFieldPrivate);
    request.InstanceMethod<&WorkRequestRun>("Invoke");
    Class* requestClass = request.Get();
    // Queue`1 is closed over the request class just declared, so the request must come first and
    // the context, whose field has this type, after.
    g_WorkQueueClass = ClassInflate(GetCoreClass("System.Collections.Generic", "Queue`1"), &requestClass, 1);
    g_Enqueue = ClassGetMethodFromName(g_WorkQueueClass, "Enqueue", 1);
    g_Dequeue = ClassGetMethodFromName(g_WorkQueueClass, "Dequeue", 0);

    auto context = DeclareClass<VeltoSynchronizationContext>(image, "VeltoEngine", "VeltoSynchronizationContext",
                                                             GetCoreClass("System.Threading", "SynchronizationContext"), kClassSealed);
    context.FieldOf("m_AsyncWorkQueue", &VeltoSynchronizationContext::m_AsyncWorkQueue, TypeRef{g_WorkQueueClass}, kFieldPrivate);
    context.InstanceMethod<&ContextConstruct>(".ctor");
    context.InstanceMethod<&VeltoSynchronizationContext_RunQueuedWork>("Exec", kMethodPrivate);
    context.Method<&VeltoSynchronizationContext_InitializeSynchronizationContext>("InitializeSynchronizationContext", kMethodPrivate);
    context.Method<&VeltoSynchronizationContext_ExecuteTasks>("ExecuteTasks", kMethodPrivate);

    Class* textWriter = GetCoreClass("System.IO", "TextWriter");
    auto writer = DeclareClass<VeltoLogWriter>(image, "VeltoEngine", "VeltoLogWriter", textWriter, kClassSealed);
    writer.InstanceMethod<&LogWriterConstruct>(".ctor");
    // These replace TextWriter's virtual methods of the same name. A native array pointer does not
    // tell its element type, so the buffer overload states char[] explicitly.
    writer.InstanceMethod<&LogWriterWriteChar>("Write", kMethodPublic | kMethodVirtual);
    writer.InstanceMethod<&LogWriterWriteString>("Write", kMethodPublic | kMethodVirtual);
    writer.InstanceMethod<&LogWriterWriteBuffer>("Write", kMethodPublic | kMethodVirtual).Param(0, ArrayOf(GetCoreClass("System", "Char")));
    writer.InstanceMethod<&LogWriterEncoding>("get_Encoding", kMethodPublic | kMethodVirtual).Returns(GetCoreClass("System.Text", "Encoding"));
    writer.Method<&VeltoLogWriter_Init>("Init");
    writer.Method<&VeltoLogWriter_WriteToEngineLog>("WriteToEngineLog");
    writer.Method<&WriteStringToVeltoLogImpl>("WriteStringToVeltoLogImpl", kMethodPrivate);

    auto handler = DeclareDerivedClass(image, "VeltoEngine", "UnhandledExceptionHandler", systemObject, kClassPublic | kClassSealed);
    handler.StaticFieldOf("s_Handler", &s_UnhandledExceptionHandler, TypeRef{GetCoreClass("System", "UnhandledExceptionEventHandler")}, kFieldPrivate);
    handler.Method<&UnhandledExceptionHandler_RegisterUECatcher>("RegisterUECatcher", kMethodPrivate);
    // The native parameter is a plain object; the explicit type makes the signature fit
    // UnhandledExceptionEventHandler. RegisterUECatcher looks the method up by this name with two
    // arguments.
    handler.Method<&OnUnhandledException>("HandleUnhandledException", kMethodPrivate).Param(1, GetCoreClass("System", "UnhandledExceptionEventArgs"));
    handler.Method<&UnhandledExceptionHandler_LogExceptionChain>("PrintException", kMethodPrivate).Param(0, GetCoreClass("System", "Exception"));
    handler.Method<&NativeUnhandledExceptionHandler>("NativeUnhandledExceptionHandler", kMethodPrivate);

    auto atlas = DeclareClass<U2D::SpriteAtlas>(image, "VeltoEngine.U2D", "SpriteAtlas", ClassOf<VeltoEngine::Object>(), kClassPublic | kClassSealed);
    Class* atlasClass = atlas.Get();
    // Action<SpriteAtlas> needs the atlas class above, and is in turn the second parameter of the
    // callback type below.
    g_RegisterActionClass = ClassInflate(GetCoreClass("System", "Action`1"), &atlasClass, 1);
    auto manager = DeclareDerivedClass(image, "VeltoEngine.U2D", "SpriteAtlasManager", systemObject, kClassPublic | kClassSealed);
    g_AtlasRequestCallbackClass = DeclareDelegateClass(image, "VeltoEngine.U2D", "AtlasRequestCallback", 0, {TypeRef{string}, TypeRef{g_RegisterActionClass}},
                                                       TypeRef{GetCoreClass("System", "Void")});
    manager.StaticFieldOf("atlasRequested", &s_AtlasRequested, TypeRef{g_AtlasRequestCallbackClass}, kFieldPrivate);
    manager.StaticFieldOf("s_RegisterDelegateCache", &s_RegisterDelegate, TypeRef{g_RegisterActionClass}, kFieldPrivate);
    manager.Method<&U2D::SpriteAtlasManager_RequestAtlas>("RequestAtlas", kMethodPrivate);
    manager.Method<&U2D::SpriteAtlasManager_add_atlasRequested>("add_atlasRequested").Param(0, g_AtlasRequestCallbackClass);
    manager.Method<&U2D::SpriteAtlasManager_remove_atlasRequested>("remove_atlasRequested").Param(0, g_AtlasRequestCallbackClass);
    // RequestAtlas binds its delegate to this method by name, so a rename has to be made in both
    // places.
    manager.Method<&SpriteAtlasRegister>("Register", kMethodPrivate);

    auto initializer = DeclareDerivedClass(image, "VeltoEngine", "ClassLibraryInitializer", systemObject, kClassSealed);
    initializer.Method<&ClassLibraryInitializer_Init>("Init", kMethodPrivate);
}
