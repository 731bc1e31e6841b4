#pragma once
// Turning a stored sub-program into a runtime one: the variant is filtered by graphics tier, device
// capabilities and program type; a sub-program that names a blob entry is parsed from the shader's
// program blob; every parameter is registered with the device-side parameter table.
#include <cstdint>
#include <vector>

class Shader;
struct SerializedSubProgram;
namespace Prism
{
    class SubProgram;
}

// The new sub-program (allocated under the shader label), or null when the variant does not exist on
// this device (silently) or is refused (with a warning naming the shader). Ordinary property ids the
// parameters name are added to `usedPropertyIds` (sorted, no duplicates).
Prism::SubProgram* LoadGpuProgramFromShaderBlob(const SerializedSubProgram& record, std::vector<int32_t>* usedPropertyIds, const Shader& shader);
