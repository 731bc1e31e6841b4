#pragma once
// The shell's own small GL painters (the launch screen's and the movie overlay's): their programs,
// built on the context current at the call, and the release of a painter's context.
#include <cstdint>
#include <initializer_list>

// A program of the two sources with attribute i bound to the i-th name; 0 when a stage does not
// compile or the program does not link (nothing is left behind then).
uint32_t BuildShellGLProgram(const char* vertexSource, const char* fragmentSource, std::initializer_list<const char*> attributes);

// Deletes the painter's texture and program (0: none) on its context, then destroys the context
// (0: nothing to do). The context current before the call stays current.
void ReleaseShellGLPainter(intptr_t context, uint32_t texture, uint32_t program);
