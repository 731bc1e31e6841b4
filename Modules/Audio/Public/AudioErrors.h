#pragma once
// The one way kit results are reported: a failed call is logged as the error
// "%s(%d) : Error executing %s (%s)" with the source path, the line, the call's text and the kit's
// text for the result; the caller carries on.
#include "Platform/SoundKit/SoundKit.h"

// True for success; otherwise logs and answers false.
bool ReportFMODResult(FMOD_RESULT result, const char* sourcePath, int line, const char* expression);

#define AUDIO_CHECK_AT(path, call) ReportFMODResult((call), (path), __LINE__, #call)
