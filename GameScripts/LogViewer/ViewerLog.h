#pragma once
// ViewerLog, one message the log viewer stores: its text and stack trace, the engine's log type,
// how many equal messages it stands for and the index of the application sample taken when it
// arrived. A class of "Assembly-CSharp.dll" in the global namespace.
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedObjects.h"

// The engine's log types (VeltoEngine.LogType).
enum class ViewerLogKind : int32_t
{
    Error = 0,
    Assert = 1,
    Warning = 2,
    Log = 3,
    Exception = 4,
};

class ViewerLog : public managed::Object
{
public:
    int32_t repeatCount;  // 1 when created
    int32_t logKind;      // a ViewerLogKind, or a larger value the engine may add
    managed::String* messageText;
    managed::String* stackText;
    int32_t sampleIndex;  // index into the viewer's samples
};

// new ViewerLog with the fields given (the class must be declared).
ViewerLog* ViewerLog_New(int32_t repeatCount, int32_t logKind, managed::String* messageText, managed::String* stackText, int32_t sampleIndex);
// The bytes the viewer counts for the entry: (message length + stack length) * 2 + 12.
float ViewerLog_MemoryUsage(ViewerLog* self);
// A field-by-field copy.
ViewerLog* ViewerLog_Copy(ViewerLog* self);

// The class (null before "Assembly-CSharp.dll" declared it).
managed::Class* ViewerLogClass();
