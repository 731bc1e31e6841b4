#pragma once
// Identity of the calling thread and of the main thread.
#include <pthread.h>

typedef pthread_t ThreadId;

ThreadId CurrentThreadID();
// Recorded once when the runtime starts, before any engine thread is created.
void SetMainThreadID(ThreadId id);
ThreadId GetMainThreadID();
bool CurrentThreadIsMainThread();
