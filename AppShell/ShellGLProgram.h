#pragma once
// The shell's own small GL programs (the launch screen's and the movie overlay's painters), built on
// the context current at the call.
#include <cstdint>
#include <initializer_list>

// A program of the two sources with attribute i bound to the i-th name; 0 when a stage does not
// compile or the program does not link (nothing is left behind then).
uint32_t BuildShellGLProgram(const char* vertexSource, const char* fragmentSource, std::initializer_list<const char*> attributes);
