/*
 * Registers CGProgram with the engine's class system through its concrete class implementation.
 */
#include "Runtime/Shaders/Material/CGProgram.h"

#include "Runtime/Objects/EngineClassImplementation.h"

void ProvideCGProgramClassImplementation() { ProvideEngineClassImplementation(ClassID::CGProgram, ConcreteClassImplementation<CGProgram>()); }
