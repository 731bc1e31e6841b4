#pragma once
// Test helper: runs a body on several engine threads at once and waits for all of them.
#include <atomic>
#include <functional>
#include <memory>
#include "Runtime/Threads/Thread.h"

namespace testutil
{
    // Spins (yielding) until the condition holds.
    template<class Condition>
    void WaitUntil(Condition condition)
    {
        while (!condition())
            Thread::Sleep(0);
    }

    struct ThreadBody
    {
        std::function<void(int)> body;
        int index;
        std::atomic<int>* started;
        int total;
    };

    inline void* RunThreadBody(void* userData)
    {
        ThreadBody* work = static_cast<ThreadBody*>(userData);
        // Start together, so the threads really contend.
        work->started->fetch_add(1);
        while (work->started->load() < work->total)
        {
        }
        work->body(work->index);
        return nullptr;
    }

    inline void RunOnThreads(int count, const std::function<void(int)>& body)
    {
        std::atomic<int> started{0};
        std::unique_ptr<Thread[]> threads(new Thread[count]);
        std::unique_ptr<ThreadBody[]> work(new ThreadBody[count]);
        for (int i = 0; i < count; ++i)
        {
            work[i] = ThreadBody{body, i, &started, count};
            threads[i].Run(&RunThreadBody, &work[i]);
        }
        for (int i = 0; i < count; ++i)
            threads[i].WaitForExit(false);
    }
}
