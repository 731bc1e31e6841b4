/*
 * Holds the snapshot's copying and tag overrides, and the helpers that apply a shader pass with
 * its contents. The three helpers form a chain: keywords are merged first, then the sheet and
 * state key are taken from the snapshot, then Pass::ApplyPass does the work.
 */
#include "Runtime/Shaders/Material/SharedMaterialData.h"

#include <algorithm>

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

SharedMaterialData::SharedMaterialData(MemLabelId label)
    : ThreadSharedObject<SharedMaterialData>(label)
    , properties(label)
    , disabledPasses(label)
{
}

// The base gets only the label, not the other object, so the reference count is not copied. The
// flags are, so a copy of a snapshot with dirty keys is dirty too.
SharedMaterialData::SharedMaterialData(const SharedMaterialData& other)
    : ThreadSharedObject<SharedMaterialData>(other.GetMemoryLabel())
    , shader(other.shader)
    , properties(other.properties, other.GetMemoryLabel())
    , keywords(other.keywords)
    , shadowCasterKey(other.shadowCasterKey)
    , stateKey(other.stateKey)
    , flags(other.flags)
    , ownerMaterial(other.ownerMaterial)
    , disabledPasses(other.disabledPasses)
    , tagOverrides(other.tagOverrides)
{
}

int32_t SharedMaterialData::GetTagOverride(int32_t tag) const
{
    // Pairs compare by tag first, then value. INT32_MIN is the lowest value, so the search lands
    // on the tag's entry if there is one.
    auto it = std::lower_bound(tagOverrides.begin(), tagOverrides.end(), TagOverride(tag, INT32_MIN));
    return it != tagOverrides.end() && it->first == tag ? it->second : 0;
}

void SharedMaterialData::SetTagOverride(int32_t tag, int32_t value)
{
    auto it = std::lower_bound(tagOverrides.begin(), tagOverrides.end(), TagOverride(tag, INT32_MIN));
    const bool present = it != tagOverrides.end() && it->first == tag;
    if (value <= 0)
    {
        if (present)
            tagOverrides.erase(it);
        return;
    }
    // Inserting at the lower bound keeps the list sorted and unique, which both searches rely on.
    if (present)
        it->second = value;
    else
        tagOverrides.insert(it, TagOverride(tag, value));
}

SharedMaterialData* CreateSharedMaterialData() { return VELTO_NEW(SharedMaterialData, kMemMaterial, kMemMaterial); }

SharedMaterialData* CopySharedMaterialData(const SharedMaterialData& source) { return VELTO_NEW(SharedMaterialData, kMemMaterial, source); }

// The state key is used as stored, without a look at kStateDirty, so it must be up to date before
// the call.
int ApplyPassWithMaterialData(const SharedMaterialData& data, ShaderPassContext& context, Shader* shader, Prism::Pass& pass, int,
                              Prism::SubProgram** outPrograms)
{
    return ApplyPassWithSheet(&data.properties, uint32_t(data.stateKey), context, shader, pass, outPrograms);
}

int ApplyPassWithSheet(const ShaderPropertySheet* local, uint32_t stateKey, ShaderPassContext& context, Shader* shader, Prism::Pass& pass,
                       Prism::SubProgram** outPrograms)
{
    return pass.ApplyPass(stateKey, local, context, shader, nullptr, outPrograms, nullptr);
}

int ApplyPassWithMaterialKeywords(const SharedMaterialData& data, ShaderPassContext& context, Shader* shader, Prism::Pass& pass, int passIndex,
                                  Prism::SubProgram** outPrograms)
{
    // Restores the keywords after the return value is computed. A context with A and a snapshot
    // with B apply A and B, then the context holds A again.
    struct KeywordRestore
    {
        ShaderPassContext& context;
        ShaderKeywordSet saved;
        ~KeywordRestore() { context.keywords = saved; }
    } restore{context, context.keywords};
    // Cleared up front so that a pass that binds nothing does not leave an earlier call's programs
    // in the list.
    if (outPrograms != nullptr)
        std::fill(outPrograms, outPrograms + kShaderStageSlotCount, nullptr);
    context.keywords |= data.keywords;
    return ApplyPassWithMaterialData(data, context, shader, pass, passIndex, outPrograms);
}
