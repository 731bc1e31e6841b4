#pragma once
// Shader tags: every tag text of subshaders and passes (names and values alike) becomes an id of one
// process-wide registry, so that tag maps hold and compare integers. Texts compare ignoring the case
// of A to Z; the text kept is the first registered. Id 0 is "no tag" and the empty text.
#include <cstdint>
#include <map>

// Ids of the built-in texts, fixed by their registration order at start-up.
enum BuiltinShaderTag
{
    kShaderTagInvalid = 0,
    kShaderTagLightMode = 1,
    kShaderTagShadowCaster = 2,
    kShaderTagShadowCollector = 3,
    kShaderTagVertex = 4,
    kShaderTagVertexLM = 5,
    kShaderTagVertexLMRGBM = 6,
    kShaderTagTrue = 7,
    kShaderTagQueue = 8,
    kShaderTagRequireOptions = 9,
    kShaderTagForceNoShadowCasting = 10,
    kShaderTagIgnoreProjector = 11,
    kShaderTagShadowSupport = 12,
    kShaderTagPassFlags = 13,
    kShaderTagRenderType = 14,
    kShaderTagDisableBatching = 15,
    kShaderTagLodFading = 16,
    kShaderTagRenderPipeline = 17,
    kBuiltinShaderTagCount = 28,
};

// Pass types, from a pass's LIGHTMODE tag.
enum ShaderPassType
{
    kPassAlways = 0,
    kPassVertex = 1,
    kPassVertexLM = 2,
    kPassVertexLMRGBM = 3,
    kPassForwardBase = 4,
    kPassForwardAdd = 5,
    kPassPrepassBase = 6,
    kPassPrepassFinal = 7,
    kPassShadowCaster = 8,
    kPassShadowCollector = 9,
    kPassDeferred = 10,
    kPassMeta = 11,
    kPassMotionVectors = 12,
    kPassNeverExecuted = 13,
    kPassSRPDefaultUnlit = 14,
    kShaderPassTypeCount = 15,
};

// A tag map: name id to value id, one entry per name.
typedef std::map<int32_t, int32_t> ShaderTagMap;

namespace ShaderTagRegistry
{
    // The id of the text, registering it when new; "" gives 0 and registers nothing. Thread safe.
    int32_t GetID(const char* text);
    // "" for 0, "<unknown tag>" for an id the registry does not hold, else the text as first registered.
    const char* GetName(int32_t id);
    int32_t GetCount();
}

// The id of each pass type's text (filled at start-up).
extern int32_t gShaderPassTypeTagIDs[kShaderPassTypeCount];

// Start-up creates the registry with the built-in texts (nothing when it exists); clean-up frees it.
void RegisterBuiltinShaderTags();
void CleanupShaderTagRegistry();

// The pass type of the LIGHTMODE tag's value: the default without that tag, kPassNeverExecuted for a
// value that is no pass type.
int GetPassTypeFromTags(const ShaderTagMap& tags, int defaultType = kPassAlways);
