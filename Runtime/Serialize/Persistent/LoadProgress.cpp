/*
 * Counts handled objects up to the expected total, publishes the weighted fraction done through an
 * atomic, and passes loaded objects to the callbacks.
 */
#include "Runtime/Serialize/Persistent/LoadProgress.h"

void LoadProgress::Step()
{
    processed = processed + 1.0f < total ? processed + 1.0f : total;
    if (progress != nullptr)
        progress->store(total == 0.0f ? 1.0f : processed * weight / total, std::memory_order_relaxed);
}

void LoadProgress::ObjectLoaded(Object* object)
{
    for (const Callback& callback : callbacks)
        callback.function(object, callback.userData);
}
