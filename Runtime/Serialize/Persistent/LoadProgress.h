#pragma once
// The progress record of one batch load. Its caller fills it; the loader advances it once per object
// it handles and calls the callbacks for every object it read (on the loading thread).
#include <atomic>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;

struct LoadProgress
{
    typedef void (*LoadedCallback)(Object* object, void* userData);
    struct Callback
    {
        LoadedCallback function;
        void* userData;
    };

    explicit LoadProgress(MemLabelId label = kMemSerialization) : callbacks(label) {}

    std::atomic<float>* progress = nullptr;  // receives the fraction done; may be null
    float weight = 1.0f;                      // the value progress reaches when every object is done
    float total = 0.0f;                       // the number of objects expected
    float processed = 0.0f;                   // the number handled so far
    dynamic_array<Callback> callbacks;        // for every object loaded

    // One object handled: processed = min(processed + 1, total); progress = 1 when total is 0, else
    // processed * weight / total.
    void Step();
    // Calls every callback for the object.
    void ObjectLoaded(Object* object);
};
