/*
 * Ends the process when an append that must return an element cannot grow; the message is built in
 * a stack buffer, not an array.
 */
#include "Runtime/Utilities/dynamic_array.h"
#include <cstdio>
#include <cstdlib>
#include "Runtime/Logging/LogAssert.h"

namespace dynamic_array_detail
{
    void OutOfMemory(size_t elementSize, size_t count)
    {
        char message[160];
        snprintf(message, sizeof message, "dynamic_array could not allocate %zu elements of %zu bytes: out of memory", count, elementSize);
        PostLogMessage(message, 0, __FILE__, __LINE__, kLogModeOutOfMemory);
        abort();
    }
}
