#pragma once
// The managed services the engine calls by name at start-up and in the frame loop: the main
// thread's synchronization context (work posted from any thread runs on the main thread at the next
// ExecuteTasks), the log writer that takes the console's place, the unhandled-exception hook, the
// sprite-atlas requests and the class-library initialiser.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace VeltoEngine
{
    struct WorkRequest
    {
        managed::Delegate* callback;   // a SendOrPostCallback
        managed::Object* state;
        managed::Object* m_WaitHandle;  // always null on the posting path
    };

    class VeltoSynchronizationContext : public managed::SynchronizationContextObject
    {
    public:
        managed::Object* m_AsyncWorkQueue;  // Queue<WorkRequest>, created with room for 20
        void Post(managed::Delegate* callback, managed::Object* state) override;
    };
    // Runs the requests queued now, in order; work they post waits for the next pass. The queue's
    // lock is held only to count and to take each request, never while a callback runs; after a
    // callback that raises, the requests behind it stay queued.
    void VeltoSynchronizationContext_RunQueuedWork(VeltoSynchronizationContext* self);
    void VeltoSynchronizationContext_InitializeSynchronizationContext();
    void VeltoSynchronizationContext_ExecuteTasks();

    // VeltoLogWriter.Init: the console's output becomes a log writer.
    void VeltoLogWriter_Init();
    void VeltoLogWriter_WriteToEngineLog(managed::String* text);

    void UnhandledExceptionHandler_RegisterUECatcher();
    // Logs the exception, then each inner exception in turn.
    void UnhandledExceptionHandler_LogExceptionChain(managed::Object* exception);

    namespace U2D
    {
        class SpriteAtlas : public VeltoEngine::Object
        {
        };
        // AtlasRequestCallback(tag, Action<SpriteAtlas>).
        managed::Class* SpriteAtlasManager_AtlasRequestCallbackClass();
        void SpriteAtlasManager_add_atlasRequested(managed::Delegate* handler);
        void SpriteAtlasManager_remove_atlasRequested(managed::Delegate* handler);
        // False without subscribers; else each runs, in order, with the tag and the registration.
        bool SpriteAtlasManager_RequestAtlas(managed::String* tag);
    }

    void ClassLibraryInitializer_Init();
}

// Adds these classes and members to "VeltoEngine.CoreModule.dll".
void DeclareMainThreadServiceClasses(managed::Image* image);
