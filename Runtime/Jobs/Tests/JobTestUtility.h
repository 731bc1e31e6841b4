/*
 * Small helpers for tests that must control or observe worker threads: a job that blocks its
 * worker, a job that counts its runs, and a polling wait.
 */
#pragma once
// Test helpers for the job system.
#include <atomic>
#include <cstring>
#include <pthread.h>
#include <string>
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

namespace jobtest
{
    inline std::string CurrentThreadName()
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        return name;
    }

    // A job that holds its worker until the test lets it go.
    struct Gate
    {
        Semaphore entered;
        Semaphore release;
        std::atomic<bool> passed{false};

        static void Job(void* userData)
        {
            Gate* gate = static_cast<Gate*>(userData);
            // Signalled before blocking, so a test that waits on entered knows the worker is
            // occupied.
            gate->entered.Signal();
            gate->release.WaitForSignal();
            gate->passed = true;
        }
    };

    struct Counter
    {
        std::atomic<int> count{0};
        static void Job(void* userData) { static_cast<Counter*>(userData)->count.fetch_add(1); }
    };

    // Polls without a time limit, so another thread must make the condition true.
    template<class Condition>
    void WaitUntil(Condition condition)
    {
        while (!condition())
            Thread::Sleep(0);
    }
}
