#pragma once
// VeltoEngine.StackTraceUtility of the core module: the managed stack text of log messages and
// exceptions, and its clean-up for display. The engine calls SetProjectFolder, ExtractStackTrace,
// ExtractStringFromExceptionInternal and PostprocessStacktrace by name.
//
// Frames print as the runtime prints them: "Ns.Class:Method (Type,Type)", then " (at file:line)"
// when the file is known, one line each ending in "\n".
#include "Platform/ManagedRuntime/ManagedHandles.h"

void DeclareStackTraceUtilityClass(managed::Image* image);

namespace VeltoEngine
{
    // The folder (with its trailing "/") whose files print relative to it; "" prints them in full.
    void StackTraceUtility_SetProjectFolder(managed::String* folder);
    // The calling thread's managed stack without this method's own frame.
    managed::String* StackTraceUtility_ExtractStackTrace();
    // A System.Diagnostics.StackTrace as text, one line a frame.
    managed::String* StackTraceUtility_FormatStackTrace(managed::Object* stackTrace);
    // Whether the line is a frame of the runtime's or the engine's own code (logging included);
    // raises InvalidCastException for anything but a string.
    bool StackTraceUtility_IsSystemFrameLine(managed::Object* name);
    // The innermost exception's "Type: message", and the stacks of the exception and its inner
    // ones (innermost first) followed by the current stack.
    void StackTraceUtility_ExtractStringFromExceptionInternal(managed::Object* exceptionObject, managed::String*& message,
                                                              managed::String*& stackTrace);
    // A raw stack text cleaned for display; with strip, the engine's and the runtime's own frames
    // go (the last one before script code stays, without its location).
    managed::String* StackTraceUtility_PostprocessStacktrace(managed::String* oldString, bool stripEngineInternalInformation);
}
