#pragma once
// Shader variant collections and their warm-up: every listed variant (a pass type with a keyword
// set) of every listed shader is applied once and one degenerate triangle drawn with it, so that its
// GPU programs exist before the first frame needs them. A collection is warmed up at most once. No
// collection class is stored here: whatever provides collections fills their map and registers them
// by instance id for the graphics settings' preload step.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Shaders/ShaderKeywords.h"

struct ShaderVariantCollection
{
    struct Variant
    {
        ShaderKeywordSet keywords;
        int32_t passType = 0;
    };

    bool warmedUp = false;
    std::map<int32_t, std::vector<Variant>> shaders;  // by shader instance id

    void WarmUp();
};

// The collections the preload step finds by instance id; a collection registered stays the caller's.
void RegisterShaderVariantCollection(int32_t instanceID, ShaderVariantCollection* collection);
void UnregisterShaderVariantCollection(int32_t instanceID);
ShaderVariantCollection* FindShaderVariantCollection(int32_t instanceID);
// The preload step's warm-up of one collection; ids that name no collection are skipped.
void WarmUpShaderVariantCollection(int32_t instanceID);
