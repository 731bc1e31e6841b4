/*
 * Defines the shared sign patterns, lane 0 first: multiplying (2, 3, 4, 5) by kSignPMMP gives (2,
 * -3, -4, 5). With constinit, a value that needed run-time initialisation would not compile.
 */
#include "Runtime/Utilities/SignVectors.h"

// Constant-initialised, so they are ready before any static constructor reads them.
constinit const SignVector4 kSignPPPP = {{1.0f, 1.0f, 1.0f, 1.0f}};
constinit const SignVector4 kSignMMMM = {{-1.0f, -1.0f, -1.0f, -1.0f}};
constinit const SignVector4 kSignPMPM = {{1.0f, -1.0f, 1.0f, -1.0f}};
constinit const SignVector4 kSignMPMP = {{-1.0f, 1.0f, -1.0f, 1.0f}};
constinit const SignVector4 kSignPPMM = {{1.0f, 1.0f, -1.0f, -1.0f}};
constinit const SignVector4 kSignMMPP = {{-1.0f, -1.0f, 1.0f, 1.0f}};
constinit const SignVector4 kSignPMMP = {{1.0f, -1.0f, -1.0f, 1.0f}};
constinit const SignVector4 kSignMPPM = {{-1.0f, 1.0f, 1.0f, -1.0f}};
