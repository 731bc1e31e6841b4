/*
 * Turns a parsed shader into its runtime form and decides which part of it is drawn.
 * BuildRuntimeShader builds passes into subshaders, appends clones of the fallback's subshaders,
 * then strips what the device cannot run. That strip also fills in the pass types that
 * ChooseActiveSubShader reads later to pick an active subshader and one per lighting path. Passes
 * are reference counted because use-passes and fallbacks share them between shaders, while a
 * subshader belongs to a single RuntimeShader. Index order carries meaning throughout: the first
 * subshader that qualifies wins.
 */
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/SerializedShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderAsset/ShaderProgramLoad.h"
#include "Runtime/Shaders/ShaderAsset/ShaderRenderQueue.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    // The largest 32-bit value, so by default no subshader is refused for its LOD.
    int32_t s_GlobalMaximumLOD = 2147483647;

    // Lighting path of each pass type (-1: none).
    const int kPassTypePath[kShaderPassTypeCount] = {-1, 0, 1, 1, 2, 2, 3, 3, -1, -1, 4, -1, 5, -1, -1};

    // Compares value ids instead of text. A tag whose value id is 0 never matches, even if GetID
    // gives 0 for the wanted value too.
    bool TagIs(const ShaderTagMap& tags, int32_t name, const char* value)
    {
        auto it = tags.find(name);
        return it != tags.end() && it->second == ShaderTagRegistry::GetID(value) && it->second != 0;
    }

    // Substring test on the upper-cased tag text, so one tag can carry several options. The needle
    // itself is not converted and has to be given in upper case.
    bool TagContainsUpper(const ShaderTagMap& tags, int32_t name, const char* needle)
    {
        auto it = tags.find(name);
        if (it == tags.end())
            return false;
        core::string text = ShaderTagRegistry::GetName(it->second);
        // The cast matters: std::toupper has undefined behaviour for a negative char, which bytes
        // above 127 can be.
        for (char& c : text)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return std::strstr(text.c_str(), needle) != nullptr;
    }

    const char* ShaderDisplayName(const Shader* shader)
    {
        if (shader == nullptr)
            return "Unknown";
        return shader->GetName();
    }
}

namespace Prism
{
    int32_t GetGlobalMaximumLOD() { return s_GlobalMaximumLOD; }
    // Stores the limit without touching existing shaders. A shader whose own maximum is -1 takes
    // it up the next time ChooseActiveSubShader runs on it.
    void SetGlobalMaximumLOD(int32_t lod) { s_GlobalMaximumLOD = lod; }

    // An out-of-range type gives -1, the same answer as a type with no path, so callers need one
    // test before using the result as a bit or array index.
    int GetPassTypeLightingPath(int passType) { return passType >= 0 && passType < kShaderPassTypeCount ? kPassTypePath[passType] : -1; }

    // --- Pass -------------------------------------------------------------------------------------

    Pass::Pass(int kind) : m_Kind(kind) {}

    // The last reference deletes the pass, so a caller must not touch it afterwards. The same pass
    // may sit in subshaders of different shaders, which is why they release passes and never
    // delete them directly.
    void Pass::Release()
    {
        if (--m_RefCount == 0)
            VELTO_DELETE(this, kMemShader);
    }

    // Returns 0 for a missing tag, which cannot be told apart from a tag stored with value id 0.
    // Code that must know the difference searches m_Tags itself.
    int32_t Pass::GetTag(int32_t name) const
    {
        auto it = m_Tags.find(name);
        return it != m_Tags.end() ? it->second : 0;
    }

    // Derives type and flags from the tags alone. It has to run before GetPassTypeLightingPath or
    // ChooseActiveSubShader use the pass, and CheckAndRemoveUnsupportedPasses sees to that.
    void Pass::ComputePassInfo()
    {
        m_PassType = GetPassTypeFromTags(m_Tags);
        // Starting from zero makes a repeat run harmless, which happens when a shared pass is
        // checked again as part of another subshader.
        m_LightingFlags = 0;
        if (TagContainsUpper(m_Tags, kShaderTagRequireOptions, "SOFTVEGETATION"))
            m_LightingFlags |= kPassLightingSoftVegetation;
        if (TagContainsUpper(m_Tags, kShaderTagPassFlags, "ONLYDIRECTIONAL"))
            m_LightingFlags |= kPassLightingOnlyDirectional;
    }

    // Answers for this pass alone and changes nothing; what a refusal means for the subshader is
    // decided in CheckAndRemoveUnsupportedPasses.
    bool Pass::IsSupported(const char* shaderName) const
    {
        // A grab pass is built without any program, so it must be answered before the vertex and
        // fragment tests, which would refuse it.
        if (m_Kind == kPassKindGrab)
            return GetGraphicsCaps().hasRenderToTexture;
        if (m_State.GetProgram(kShaderStageVertex) == nullptr)
        {
            LogPrintf("WARNING: Shader ");
            LogPrintf("Unsupported: '%s' - Pass '%s' has no vertex shader\n", shaderName, m_Name.c_str());
            return false;
        }
        if (m_State.GetProgram(kShaderStageFragment) == nullptr)
        {
            LogPrintf("WARNING: Shader ");
            LogPrintf("Unsupported: '%s' - Pass '%s' has no fragment shader\n", shaderName, m_Name.c_str());
            return false;
        }
        // The blend capabilities are not reported by this system's devices: every blend the state can
        // name is taken as available, so only a broken state refuses the pass here.
        return !m_State.IsBroken();
    }

    // --- SubShader --------------------------------------------------------------------------------

    SubShader::~SubShader()
    {
        // Gives up this subshader's references. Passes also held by a clone or by a use-pass in
        // another shader live on.
        for (Pass* pass : m_Passes)
            pass->Release();
    }

    // Takes over the caller's reference and adds none of its own, so the caller must not release
    // the pass after this. m_PassCount mirrors the list size and is refreshed here.
    void SubShader::AppendPass(Pass* pass)
    {
        m_Passes.push_back(pass);
        m_PassCount = int(m_Passes.size());
    }

    int32_t SubShader::GetTag(int32_t name) const
    {
        auto it = m_Tags.find(name);
        return it != m_Tags.end() ? it->second : 0;
    }

    // Returns the lowest matching index, or -1. Passes without a LightMode tag are skipped, unlike
    // in BuildPassIndexByLightMode, where they count as unlit.
    int SubShader::FindFirstPassOfLightMode(int32_t valueId) const
    {
        for (size_t i = 0; i < m_Passes.size(); ++i)
        {
            auto it = m_Passes[i]->m_Tags.find(kShaderTagLightMode);
            if (it != m_Passes[i]->m_Tags.end() && it->second == valueId)
                return int(i);
        }
        return -1;
    }

    // Returns false when the whole subshader has to go, and true when what is left can be drawn.
    // It works in two sweeps: the first drops unsupported passes and notes their types and
    // lighting paths, the second drops supported passes that belong to one of those types or
    // paths.
    bool SubShader::CheckAndRemoveUnsupportedPasses(const char* shaderName)
    {
        if (!m_Passes.empty())
        {
            bool removedTypes[kShaderPassTypeCount] = {};
            bool removedPaths[kLightingPathCount] = {};
            bool removedAny = false;
            // The index moves on only when a pass is kept, because erasing shifts the next pass
            // into the current slot.
            for (size_t i = 0; i < m_Passes.size();)
            {
                Pass* pass = m_Passes[i];
                pass->ComputePassInfo();
                if (pass->IsSupported(shaderName))
                {
                    ++i;
                    continue;
                }
                // A failing pass with no LightMode, or with one of the vertex-lit modes, condemns
                // the subshader at once. The passes still in the list are released later by the
                // destructor.
                auto lightMode = pass->m_Tags.find(kShaderTagLightMode);
                if (lightMode == pass->m_Tags.end() || lightMode->second == kShaderTagVertex || lightMode->second == kShaderTagVertexLM ||
                    lightMode->second == kShaderTagVertexLMRGBM)
                    return false;
                // Noted before Release, which may delete the pass and its type with it.
                removedTypes[pass->m_PassType] = true;
                const int path = GetPassTypeLightingPath(pass->m_PassType);
                if (path >= 0)
                    removedPaths[path] = true;
                pass->Release();
                m_Passes.erase(m_Passes.begin() + i);
                removedAny = true;
            }
            if (removedAny)
            {
                // A lighting path is kept whole or not at all. Types 2 and 3 both map to path 1,
                // so if a type 3 pass failed, a working type 2 pass is removed here as well. Types
                // with path -1 are removed only by an exact type match.
                for (size_t i = 0; i < m_Passes.size();)
                {
                    Pass* pass = m_Passes[i];
                    const int path = GetPassTypeLightingPath(pass->m_PassType);
                    if (removedTypes[pass->m_PassType] || (path >= 0 && removedPaths[path]))
                    {
                        pass->Release();
                        m_Passes.erase(m_Passes.begin() + i);
                    }
                    else
                        ++i;
                }
                // Erasing shifts indices, so a stored shadow caster index may point at the wrong
                // pass or past the end. It is looked up again and becomes -1 if that pass is gone.
                if (m_ShadowCasterPassIndex >= 0)
                    m_ShadowCasterPassIndex = FindFirstPassOfLightMode(kShaderTagShadowCaster);
            }
            m_PassCount = int(m_Passes.size());
            if (m_Passes.size() > 1)
                return true;
            if (m_Passes.size() == 1)
            {
                // A lone grab pass draws nothing by itself, so it does not make a subshader
                // usable. It is dropped and control falls through to the failure message, which an
                // initially empty subshader reaches too.
                if (m_Passes[0]->m_Kind != kPassKindGrab)
                    return true;
                m_Passes[0]->Release();
                m_Passes.clear();
                m_PassCount = 0;
            }
        }
        LogPrintf("WARNING: Shader ");
        LogPrintf("Unsupported: '%s' - All passes removed\n", shaderName);
        return false;
    }

    // Appends all passes with exactly this name, case included, in pass order. Each carries a new
    // reference that the caller must pass on, as BuildSubShader does through AppendPass, or
    // release.
    void SubShader::FindPassesByName(const char* name, dynamic_array<Pass*>& out) const
    {
        for (Pass* pass : m_Passes)
        {
            if (std::strcmp(pass->m_Name.c_str(), name) == 0)
            {
                pass->AddRef();
                out.push_back(pass);
            }
        }
    }

    // Gives the copy its own pass list over shared passes, so removing a pass from the copy leaves
    // the source shader's list alone. m_PathMask, m_Queue and the forward flags are not copied, as
    // ChooseActiveSubShader works them out for each subshader.
    SubShader* SubShader::CloneForFallback(const SubShader& source)
    {
        SubShader* copy = VELTO_NEW(SubShader, kMemShader);
        (void)copy->m_Passes.reserve(source.m_Passes.size());
        for (Pass* pass : source.m_Passes)
        {
            // The copy's destructor will release this pass, so it needs a reference of its own.
            pass->AddRef();
            copy->m_Passes.push_back(pass);
        }
        copy->m_PassCount = source.m_PassCount;
        copy->m_Tags = source.m_Tags;
        copy->m_LOD = source.m_LOD;
        copy->m_CanCastShadows = source.m_CanCastShadows;
        copy->m_ShadowCasterPassIndex = source.m_ShadowCasterPassIndex;
        copy->m_PassIndexByLightMode = source.m_PassIndexByLightMode;
        return copy;
    }

    // Builds a direct lookup from LightMode value id to pass index, with id v stored in slot v - 1
    // and 0xFFFF meaning no pass. For passes with ids 5, 3, 5 the table has five slots: slot 2
    // holds 1, slot 4 holds 0 and the rest hold 0xFFFF.
    void SubShader::BuildPassIndexByLightMode()
    {
        m_PassIndexByLightMode.clear();
        if (m_Passes.empty())
            return;
        const int32_t unlit = gShaderPassTypeTagIDs[kPassSRPDefaultUnlit];
        // A pass without a LightMode tag is filed under the SRP default unlit id, so a lookup of
        // that id finds it.
        auto valueOf = [&](const Pass* pass) {
            auto it = pass->m_Tags.find(kShaderTagLightMode);
            return it != pass->m_Tags.end() ? it->second : unlit;
        };
        int32_t maximum = 0;
        for (const Pass* pass : m_Passes)
            maximum = std::max(maximum, valueOf(pass));
        // Ids of 0 or below have no slot, so with nothing higher the table stays empty.
        if (maximum <= 0)
            return;
        m_PassIndexByLightMode.resize_initialized(size_t(maximum), uint16_t(0xFFFF));
        // Walks backwards so that the lowest index is written last and wins when several passes
        // share a mode.
        for (size_t i = m_Passes.size(); i-- > 0;)
        {
            const int32_t v = valueOf(m_Passes[i]);
            if (v > 0)
                m_PassIndexByLightMode[size_t(v - 1)] = uint16_t(i);
        }
    }

    // --- RuntimeShader ----------------------------------------------------------------------------

    RuntimeShader::RuntimeShader() = default;

    // The shader holds a reference on its property sheet but owns its subshaders outright, both
    // those still listed and those set aside in m_RemovedSubShaders.
    RuntimeShader::~RuntimeShader()
    {
        if (m_DefaultProperties != nullptr)
            m_DefaultProperties->Release();
        RemoveUnsupportedSubShaders();
        for (SubShader* sub : m_SubShaders)
            VELTO_DELETE(sub, kMemShader);
    }

    // A value of -1 hands the limit back to the global maximum. The choice is redone only on a
    // change, since it walks all subshaders and their passes.
    void RuntimeShader::SetMaximumLOD(const Shader* shader, int32_t lod)
    {
        if (lod == m_MaximumLOD)
            return;
        m_MaximumLOD = lod;
        ChooseActiveSubShader(shader);
    }

    // First refreshes the facts derived from each subshader's passes and tags, then picks the
    // active subshader, the best one per lighting path, and last the shader-wide settings taken
    // from the active one. It may run repeatedly, as it resets what it accumulates.
    void RuntimeShader::ChooseActiveSubShader(const Shader* shader)
    {
        const int32_t shadowCaster = gShaderPassTypeTagIDs[kPassShadowCaster];
        const int32_t queueName = kShaderTagQueue;
        m_HasLightingPasses = false;
        for (SubShader* sub : m_SubShaders)
        {
            sub->m_PathMask = 0;
            sub->m_ForwardBaseOnlyDirectional = false;
            sub->m_HasForwardAddPass = false;
            sub->m_ForwardAddSupportsShadows = false;
            bool hasAlways = false;
            for (Pass* pass : sub->m_Passes)
            {
                const int path = GetPassTypeLightingPath(pass->m_PassType);
                if (path >= 0)
                    sub->m_PathMask |= 1u << path;
                hasAlways |= pass->m_PassType == kPassAlways;
                if (pass->m_PassType == kPassForwardBase && (pass->m_LightingFlags & kPassLightingOnlyDirectional) != 0)
                    sub->m_ForwardBaseOnlyDirectional = true;
                if (pass->m_PassType == kPassForwardAdd)
                {
                    sub->m_HasForwardAddPass = true;
                    // Shadow support comes from the tag or, failing that, from any stage whose
                    // program has shadow variants. The stage loop stops at the first one found.
                    bool shadows = pass->HasTag(kShaderTagShadowSupport);
                    for (int stage = 0; stage < kShaderStageSlotCount && !shadows; ++stage)
                    {
                        const Program* program = pass->m_State.GetProgram(stage);
                        shadows = program != nullptr && program->HasShadowVariants();
                    }
                    if (shadows)
                        sub->m_ForwardAddSupportsShadows = true;
                }
            }
            // A subshader with Always passes but nothing tied to a lighting path is offered to
            // paths 0 and 2: 5 is binary 101.
            if (sub->m_PathMask == 0 && hasAlways)
                sub->m_PathMask = 5;
            // 0xD is binary 1101, so paths 0, 2 and 3 count as lighting. A subshader whose mask is
            // 2, path 1 alone, does not.
            sub->m_HasLightingPasses = (sub->m_PathMask & 0xD) != 0;
            sub->m_ShadowCasterPassIndex = sub->FindFirstPassOfLightMode(shadowCaster);
            sub->m_CanCastShadows = !TagIs(sub->m_Tags, kShaderTagForceNoShadowCasting, "true");
            // -1 means no queue of its own, which GetQueue answers with the shader's queue. It
            // also stays -1 when the tag cannot be parsed.
            sub->m_Queue = -1;
            auto queue = sub->m_Tags.find(queueName);
            if (queue != sub->m_Tags.end())
            {
                int32_t parsed = 0;
                if (ParseShaderRenderQueue(ShaderTagRegistry::GetName(queue->second), parsed))
                    sub->m_Queue = parsed;
                else
                    ErrorStringObject(Format("Shader %s uses undefined Queue: '%s'", ShaderDisplayName(shader), ShaderTagRegistry::GetName(queue->second)).c_str(),
                                      shader != nullptr ? shader->GetInstanceID() : 0);
            }
            m_HasLightingPasses |= sub->m_HasLightingPasses;
        }

        // The shader's own limit replaces the global one even when it is higher; the two are not
        // combined.
        const int32_t maximum = m_MaximumLOD == -1 ? GetGlobalMaximumLOD() : m_MaximumLOD;
        auto eligible = [&](const SubShader& sub) {
            if (sub.m_Passes.empty() || sub.m_LOD > maximum)
                return false;
            auto pipeline = sub.m_Tags.find(kShaderTagRenderPipeline);
            // No current render pipeline name is ever set: only an empty value matches.
            return pipeline == sub.m_Tags.end() || pipeline->second == 0;
        };
        // Takes the first eligible subshader. With LODs 300, 200, 100 and a maximum of 250, index
        // 1 is chosen. If none is eligible the index stays 0, so any shader with subshaders still
        // has an active one.
        m_ActiveSubShaderIndex = 0;
        for (size_t i = 0; i < m_SubShaders.size(); ++i)
        {
            if (eligible(*m_SubShaders[i]))
            {
                m_ActiveSubShaderIndex = int32_t(i);
                break;
            }
        }
        // Lowest subshader index chosen by the paths so far, or -1 while no path has found one.
        int32_t smallestChosen = -1;
        for (int p = 0; p < kLightingPathCount; ++p)
        {
            m_BestSubShaderForPath[p] = -1;
            for (size_t i = 0; i < m_SubShaders.size(); ++i)
            {
                if (eligible(*m_SubShaders[i]) && (m_SubShaders[i]->m_PathMask & (1u << p)) != 0)
                {
                    m_BestSubShaderForPath[p] = int32_t(i);
                    break;
                }
            }
            const int32_t chosen = m_BestSubShaderForPath[p];
            // From path 2 on, a path is given up if a lower-numbered path already found an earlier
            // subshader. If path 0 chose subshader 0 and path 2 finds its first match in subshader
            // 1, path 2 becomes -1. Path 1 is exempt and keeps a later choice.
            if (p >= 2 && chosen >= 0 && smallestChosen >= 0 && smallestChosen < chosen)
                m_BestSubShaderForPath[p] = -1;
            if (chosen >= 0 && (smallestChosen < 0 || chosen < smallestChosen))
                smallestChosen = chosen;
        }

        // These defaults hold when the active subshader lacks the tags, when its queue cannot be
        // parsed, and when there are no subshaders at all.
        m_Queue = 2000;
        m_IgnoreProjector = false;
        m_DisableBatching = 0;
        // Index 0 is not valid for an empty list, so this must come before the active subshader is
        // read.
        if (m_SubShaders.empty())
            return;
        const SubShader& active = *m_SubShaders[size_t(m_ActiveSubShaderIndex)];
        auto queue = active.m_Tags.find(queueName);
        if (queue != active.m_Tags.end())
        {
            int32_t parsed = 0;
            if (ParseShaderRenderQueue(ShaderTagRegistry::GetName(queue->second), parsed))
                m_Queue = parsed;
            else
                ErrorStringObject(Format("Shader %s uses undefined Queue: '%s'", ShaderDisplayName(shader), ShaderTagRegistry::GetName(queue->second)).c_str(),
                                  shader != nullptr ? shader->GetInstanceID() : 0);
        }
        m_IgnoreProjector = TagIs(active.m_Tags, kShaderTagIgnoreProjector, "true");
        // 0 leaves batching on, 1 stands for the value "true" and 2 for "LodFading".
        if (TagIs(active.m_Tags, kShaderTagDisableBatching, "true"))
            m_DisableBatching = 1;
        else if (TagIs(active.m_Tags, kShaderTagDisableBatching, "LodFading"))
            m_DisableBatching = 2;
    }

    // Appends clones behind the shader's own subshaders, so in the first-match searches the
    // fallback is reached only if nothing earlier qualifies. A missing fallback is logged and the
    // shader carries on with what it has. It has to run before ResolveDependencies, which checks
    // the clones for support as well.
    void RuntimeShader::ResolveFallback(const SerializedShader& parsed, const Shader* owner, dynamic_array<PPtr<Shader>>& dependencies, bool baked)
    {
        (void)owner;
        if (m_FallbackName.empty())
            return;
        Shader* fallback = FindShaderDependency(m_FallbackName, dependencies, baked);
        if (fallback == nullptr)
        {
            LogPrintf("Shader '%s': fallback shader '%s' not found\n", parsed.m_Name.c_str(), m_FallbackName.c_str());
            return;
        }
        const RuntimeShader* source = fallback->GetRuntimeShader();
        if (source == nullptr)
        {
            LogPrintf("Shader '%s': failed to set fallback shader '%s'\n", parsed.m_Name.c_str(), m_FallbackName.c_str());
            return;
        }
        m_SubShaders.reserve(m_SubShaders.size() + source->m_SubShaders.size());
        for (const SubShader* sub : source->m_SubShaders)
            m_SubShaders.push_back(SubShader::CloneForFallback(*sub));
    }

    // A missing named dependency is only logged. The lookup also has an effect when not baked:
    // FindShaderDependency adds the shader it finds to the dependency list.
    void RuntimeShader::ResolveDependencies(const SerializedShader& parsed, dynamic_array<PPtr<Shader>>& dependencies, bool baked)
    {
        for (const NamedDependency& dependency : m_Dependencies)
        {
            if (FindShaderDependency(dependency.shaderName, dependencies, baked) == nullptr)
                LogPrintf("Shader '%s': dependency '%s' shader '%s' not found\n", parsed.m_Name.c_str(), dependency.name.c_str(), dependency.shaderName.c_str());
        }
        RemoveUnsupportedSubShaders();
        if (m_DefaultProperties == nullptr)
            return;
        // Runs after the removal, so passes that were dropped add no property ids.
        for (SubShader* sub : m_SubShaders)
            for (Pass* pass : sub->m_Passes)
                pass->m_State.CollectPropertyIds(*m_DefaultProperties, m_StatePropertyIds);
    }

    // Sets unsuitable subshaders aside without deleting them, which leaves them alive until
    // RemoveUnsupportedSubShaders frees them.
    void RuntimeShader::MoveUnsupportedSubShaders()
    {
        // Goes from last to first so that an erase shifts only entries already visited.
        for (size_t i = m_SubShaders.size(); i-- > 0;)
        {
            if (!m_SubShaders[i]->CheckAndRemoveUnsupportedPasses(m_Name.c_str()))
            {
                m_RemovedSubShaders.push_back(m_SubShaders[i]);
                m_SubShaders.erase(m_SubShaders.begin() + std::ptrdiff_t(i));
            }
        }
    }

    void RuntimeShader::RemoveUnsupportedSubShaders()
    {
        MoveUnsupportedSubShaders();
        for (SubShader* sub : m_RemovedSubShaders)
            VELTO_DELETE(sub, kMemShader);
        m_RemovedSubShaders.clear();
    }

    // With activeOnly false, the first subshader that has the tag answers, even if it is not the
    // active one or its LOD is too high. Presence is tested on the map, so a tag stored with value
    // id 0 still ends the search.
    int32_t RuntimeShader::GetTag(int32_t name, bool activeOnly) const
    {
        if (m_SubShaders.empty())
            return 0;
        if (activeOnly)
            return m_SubShaders[size_t(m_ActiveSubShaderIndex)]->GetTag(name);
        for (const SubShader* sub : m_SubShaders)
            if (sub->m_Tags.find(name) != sub->m_Tags.end())
                return sub->GetTag(name);
        return 0;
    }

    // The index must be valid, as it is not checked. Both queues come from ChooseActiveSubShader.
    int32_t RuntimeShader::GetQueue(int subShaderIndex) const
    {
        const int32_t own = m_SubShaders[size_t(subShaderIndex)]->m_Queue;
        return own == -1 ? m_Queue : own;
    }
}

// --- Construction -------------------------------------------------------------------------------

namespace
{
    using namespace Prism;

    // A name of -1 marks a constant, whose value is copied. Otherwise the value comes from that
    // property at draw setup, and 0 is stored as a placeholder beside its id.
    FloatVal ConvertValue(const SerializedShaderFloatValue& value)
    {
        FloatVal out;
        out.propertyId = value.name;
        out.value = value.name == -1 ? value.val : 0.0f;
        return out;
    }

    StencilOpRecord ConvertStencilOp(const SerializedStencilOp& op)
    {
        StencilOpRecord out;
        out.comp = ConvertValue(op.comp);
        out.pass = ConvertValue(op.pass);
        out.fail = ConvertValue(op.fail);
        out.zFail = ConvertValue(op.zFail);
        return out;
    }

    // Keeps the ids ascending and unique: adding 5 to {3, 7} gives {3, 5, 7}, and adding 7 again
    // changes nothing. The binary search relies on the list being sorted beforehand.
    void InsertSorted(std::vector<int32_t>& ids, int32_t id)
    {
        auto it = std::lower_bound(ids.begin(), ids.end(), id);
        if (it == ids.end() || *it != id)
            ids.insert(it, id);
    }

    // Fills a fresh pass state from the parsed one, then creates its first state variant. The
    // variant comes last because it is made from the values converted above.
    void ConvertShaderState(PassState& state, const SerializedShaderState& parsed, std::vector<int32_t>& usedPropertyIds)
    {
        state.m_Culling = ConvertValue(parsed.culling);
        state.m_OffsetUnits = ConvertValue(parsed.offsetUnits);
        state.m_OffsetFactor = ConvertValue(parsed.offsetFactor);
        state.m_ZClip = ConvertValue(parsed.zClip);
        state.m_ZTest = ConvertValue(parsed.zTest);
        state.m_ZWrite = ConvertValue(parsed.zWrite);
        state.m_AlphaToMask = ConvertValue(parsed.alphaToMask);
        const bool constantUnitBias = state.m_OffsetUnits.propertyId == -1 && state.m_OffsetUnits.value == 1.0f;
        const bool constantFactorBias = state.m_OffsetFactor.propertyId == -1 && state.m_OffsetFactor.value == 1.0f;
        // A shadow caster whose two offsets are both the constant 1 gets 0 for both. Offsets of 2
        // and 1 are left alone, and so is a pair where either one is driven by a property.
        if (constantUnitBias && constantFactorBias && !parsed.m_Tags.tags.empty())
        {
            auto it = parsed.m_Tags.tags.find(kShaderTagLightMode);
            if (it != parsed.m_Tags.tags.end() && it->second == kShaderTagShadowCaster)
                state.m_OffsetUnits.value = state.m_OffsetFactor.value = 0.0f;
        }
        state.m_SeparateBlend = parsed.rtSeparateBlend;
        // Without separate blending only entry 0 is converted; the other entries keep the values
        // they were constructed with.
        const int blendCount = parsed.rtSeparateBlend ? 8 : 1;
        for (int i = 0; i < blendCount; ++i)
        {
            const SerializedShaderRTBlendState& b = parsed.rtBlend[i];
            BlendRecord& r = state.m_Blend[i];
            r.srcBlend = ConvertValue(b.srcBlend);
            r.destBlend = ConvertValue(b.destBlend);
            r.srcBlendAlpha = ConvertValue(b.srcBlendAlpha);
            r.destBlendAlpha = ConvertValue(b.destBlendAlpha);
            r.blendOp = ConvertValue(b.blendOp);
            r.blendOpAlpha = ConvertValue(b.blendOpAlpha);
            r.colMask = ConvertValue(b.colMask);
        }
        state.m_StencilRef = ConvertValue(parsed.stencilRef);
        // The stencil reference is the one state value recorded among the pass's used properties
        // here. The range test keeps out the constant marker -1.
        if (state.m_StencilRef.propertyId >= 0 && state.m_StencilRef.propertyId <= 0x3FFFFFFF)
            InsertSorted(usedPropertyIds, state.m_StencilRef.propertyId);
        state.m_StencilReadMask = ConvertValue(parsed.stencilReadMask);
        state.m_StencilWriteMask = ConvertValue(parsed.stencilWriteMask);
        state.m_StencilOp = ConvertStencilOp(parsed.stencilOp);
        state.m_StencilOpFront = ConvertStencilOp(parsed.stencilOpFront);
        state.m_StencilOpBack = ConvertStencilOp(parsed.stencilOpBack);

        // The states are made by the device that draws with them: the engine's device (a threaded
        // client makes its own records), else the real device alone.
        GfxDevice* device = GetGfxDevicePointer() != nullptr ? GetGfxDevicePointer() : GetRealGfxDevicePointer();
        // With no device at all the state is still filled in, but no variant is created for it.
        if (device != nullptr)
        {
            const ShaderPassContext* context = GetGlobalPassContext();
            // May be null when there is no global pass context, and is passed on as such.
            const ShaderPropertySheet* global = context != nullptr ? &context->properties : nullptr;
            (void)state.AddStateVariant(*device, 0, global, global);
        }
    }

    // Returns a program whose creation reference belongs to the caller. Records that fail to load
    // are skipped, so the program may hold fewer subprograms than the parsed data, even none.
    Program* BuildProgram(const SerializedProgram& parsed, int stage, int32_t gpuProgramID, std::vector<int32_t>& usedPropertyIds, const Shader& shader)
    {
        Program* program = VELTO_NEW(Program, kMemShader, kMemShader, parsed.m_SubPrograms.size(), stage);
        program->m_GpuProgramID = gpuProgramID;
        bool first = true;
        for (const SerializedSubProgram& record : parsed.m_SubPrograms)
        {
            SubProgram* sub = LoadGpuProgramFromShaderBlob(record, &usedPropertyIds, shader);
            if (sub == nullptr)
                continue;
            // The GPU program is created at once for the first subprogram that loads. The others
            // are added without that step.
            if (first)
            {
                (void)sub->EnsureGpuProgram();
                first = false;
            }
            program->AddSubProgram(sub);
        }
        return program;
    }

    // Returns null for a pass to be left out without harm to its subshader. The caller owns the
    // reference of the pass it gets.
    Pass* BuildPass(const SerializedPass& parsed, const Shader& shader)
    {
        // Skipping a deferred pass here, before it exists, keeps it away from the support check,
        // where a failing pass would also take down others of its type or path.
        if (!GetGraphicsCaps().hasDeferredRenderLoop)
        {
            auto it = parsed.m_State.m_Tags.tags.find(kShaderTagLightMode);
            if (it != parsed.m_State.m_Tags.tags.end() && it->second == gShaderPassTypeTagIDs[kPassDeferred])
                return nullptr;
        }
        Pass* pass = VELTO_NEW(Pass, kMemShader, kPassKindNormal);
        ConvertShaderState(pass->m_State, parsed.m_State, pass->m_UsedPropertyIds);
        pass->m_Tags = parsed.m_State.m_Tags.tags;
        // A pass with lighting on but no LightMode is treated as vertex-lit. This has to follow
        // the tag copy and precede the light mode table that BuildSubShader makes.
        if (parsed.m_State.lighting && pass->m_Tags.find(kShaderTagLightMode) == pass->m_Tags.end())
            pass->m_Tags[kShaderTagLightMode] = kShaderTagVertex;
        pass->m_HasInstancingVariant = parsed.m_HasInstancingVariant;
        pass->m_HasProceduralInstancingVariant = parsed.m_HasProceduralInstancingVariant;
        pass->m_Name = parsed.m_State.m_Name;
        for (int stage = 0; stage < kShaderStageSlotCount; ++stage)
        {
            // One bit per stage: a mask of 3 builds stages 0 and 1 and leaves the rest without a
            // program.
            if ((parsed.m_ProgramMask & (1u << stage)) == 0)
                continue;
            Program* program = BuildProgram(parsed.m_Programs[stage], stage, parsed.m_State.gpuProgramID, pass->m_UsedPropertyIds, shader);
            pass->m_State.AttachProgram(stage, program);
            // Drops the creation reference, relying on the pass state to hold its own from
            // AttachProgram.
            program->Release();
        }
        // Waits until the stages are attached, so that failures in any of them are taken into
        // account.
        pass->m_State.RemoveFailedVariants();
        return pass;
    }

    // A grab pass takes its name and tags from the pass record itself, whereas a normal pass reads
    // them from its state. An empty texture name leaves m_GrabTextureName as constructed.
    Pass* BuildGrabPass(const SerializedPass& parsed)
    {
        Pass* pass = VELTO_NEW(Pass, kMemShader, kPassKindGrab);
        pass->m_Name = parsed.m_Name;
        pass->m_Tags = parsed.m_Tags.tags;
        if (!parsed.m_TextureName.empty())
            pass->m_GrabTextureName.Init(parsed.m_TextureName.c_str());
        return pass;
    }

    // Returns null if a used pass cannot be found, and BuildRuntimeShader then leaves this
    // subshader out while keeping the others. Passes keep their parsed order, with the matches of
    // a use-pass inserted at its place.
    SubShader* BuildSubShader(const SerializedSubShader& parsed, dynamic_array<PPtr<Shader>>& dependencies, bool baked, const Shader& shader)
    {
        SubShader* sub = VELTO_NEW(SubShader, kMemShader);
        (void)sub->m_Passes.reserve(parsed.m_Passes.size());
        for (const SerializedPass& parsedPass : parsed.m_Passes)
        {
            if (parsedPass.m_Type == kSerializedPassNormal)
            {
                if (Pass* pass = BuildPass(parsedPass, shader))
                    sub->AppendPass(pass);
            }
            else if (parsedPass.m_Type == kSerializedPassGrab)
                sub->AppendPass(BuildGrabPass(parsedPass));
            else if (parsedPass.m_Type == kSerializedPassUse)
            {
                dynamic_array<Pass*> found;
                const core::string& useName = parsedPass.m_UseName;
                // Splits at the last slash because shader names contain slashes too:
                // "Custom/Glow/OUTLINE" gives shader "Custom/Glow" and pass "OUTLINE". A name with
                // no slash, or with its last one at the very start, finds nothing.
                const size_t slash = useName.rfind('/');
                if (slash != core::string::npos && slash != 0)
                {
                    const core::string shaderName = useName.substr(0, slash);
                    const core::string passName = useName.substr(slash + 1);
                    Shader* other = FindShaderDependency(shaderName, dependencies, baked);
                    const RuntimeShader* otherRuntime = other != nullptr ? other->GetRuntimeShader() : nullptr;
                    // Searches only the first subshader of the other shader, so a pass of that
                    // name further down is not found.
                    if (otherRuntime != nullptr && !otherRuntime->m_SubShaders.empty())
                        otherRuntime->m_SubShaders[0]->FindPassesByName(passName.c_str(), found);
                }
                if (found.empty())
                {
                    // Deleting the subshader also releases the passes appended so far.
                    VELTO_DELETE(sub, kMemShader);
                    return nullptr;
                }
                // The references taken by FindPassesByName move into the subshader, so nothing is
                // released here.
                for (Pass* pass : found)
                    sub->AppendPass(pass);
            }
        }
        sub->m_Tags = parsed.m_Tags.tags;
        sub->m_LOD = parsed.m_LOD;
        // Needs the complete pass list, since the table stores positions in it.
        sub->BuildPassIndexByLightMode();
        return sub;
    }

    // Builds the sheet of default values. The shader keeps the returned reference and releases it
    // in its destructor.
    ShaderPropertySheet* BuildDefaultProperties(const SerializedShader& parsed)
    {
        ShaderPropertySheet* sheet = VELTO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
        for (const SerializedProperty& prop : parsed.m_PropInfo.m_Props)
        {
            FastPropertyName name;
            name.Init(prop.m_Name.c_str());
            const bool gamma = (prop.m_Flags & kSerializedPropertyFlagGamma) != 0;
            const Vector4f value(prop.m_DefValue[0], prop.m_DefValue[1], prop.m_DefValue[2], prop.m_DefValue[3]);
            switch (prop.m_Type)
            {
                case kSerializedPropertyColor:
                {
                    // Colors carry the color flag unless marked not-gamma, and the gamma mark wins
                    // if both are set. Vectors and floats work the other way round and get the
                    // flag only when marked gamma.
                    const bool notGamma = (prop.m_Flags & kSerializedPropertyFlagNotGamma) != 0 && !gamma;
                    sheet->SetVector(name.index, value, notGamma ? 0 : kShaderPropertyFlagColor);
                    break;
                }
                case kSerializedPropertyVector:
                    sheet->SetVector(name.index, value, gamma ? kShaderPropertyFlagColor : 0);
                    break;
                case kSerializedPropertyFloat:
                case kSerializedPropertyRange:
                    sheet->SetFloat(name.index, gamma ? kShaderPropertyFlagColor : 0, prop.m_DefValue[0]);
                    break;
                case kSerializedPropertyTexture:
                {
                    ShaderTextureDefault def;
                    // Without a default name the texture is still added, with its dimension and
                    // the name id that ShaderTextureDefault starts with.
                    if (!prop.m_DefTexture.m_DefaultName.empty())
                    {
                        FastPropertyName defaultName;
                        defaultName.Init(prop.m_DefTexture.m_DefaultName.c_str());
                        def.defaultNameID = defaultName.index;
                    }
                    def.dimension = prop.m_DefTexture.m_TexDim;
                    (void)sheet->AddTexture(ShaderTexturePropertyNames(name.index), &def);
                    break;
                }
                // A property of an unknown type is left out of the sheet.
                default:
                    break;
            }
        }
        return sheet;
    }
}

// Returns a shader the caller owns, or null if no subshader survives. With baked set, dependencies
// is a given list to search; otherwise it is emptied and refilled with the shaders found along the
// way.
Prism::RuntimeShader* BuildRuntimeShader(const SerializedShader& parsed, dynamic_array<PPtr<Shader>>& dependencies, bool baked, Shader& shader)
{
    if (!baked)
        dependencies.clear();
    RuntimeShader* runtime = VELTO_NEW(RuntimeShader, kMemShader);
    // A shader naming itself as fallback is left with an empty fallback name, which
    // ResolveFallback takes as none. Otherwise it would look itself up while still being built.
    if (parsed.m_FallbackName != parsed.m_Name)
        runtime->m_FallbackName = parsed.m_FallbackName;
    runtime->m_Name = parsed.m_Name;
    runtime->m_CustomEditorName = parsed.m_CustomEditorName;
    for (const SerializedShaderDependency& dependency : parsed.m_Dependencies)
        runtime->m_Dependencies.push_back({dependency.from, dependency.to});
    runtime->m_DefaultProperties = BuildDefaultProperties(parsed);

    for (const SerializedSubShader& parsedSub : parsed.m_SubShaders)
        if (SubShader* sub = BuildSubShader(parsedSub, dependencies, baked, shader))
            runtime->m_SubShaders.push_back(sub);

    runtime->ResolveFallback(parsed, &shader, dependencies, baked);
    runtime->ResolveDependencies(parsed, dependencies, baked);

    // Judged only after fallbacks are added and unsupported subshaders removed, so a shader with
    // no usable subshader of its own can still succeed through its fallback.
    if (runtime->m_SubShaders.empty())
    {
        if (!parsed.m_DisableNoSubshadersMessage)
        {
            LogPrintf("ERROR: Shader ");
            LogPrintf("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
        }
        VELTO_DELETE(runtime, kMemShader);
        return nullptr;
    }
    return runtime;
}

// Returns a borrowed pointer, or null if there is no match. Both branches parse the shader before
// handing it out, because callers go straight on to its runtime data.
Shader* FindShaderDependency(const core::string& name, dynamic_array<PPtr<Shader>>& dependencies, bool baked)
{
    if (baked)
    {
        // Baked data may refer to a shader by an older name, so a candidate matches on the
        // requested name or on the current name it maps to, if there is one.
        const char* current = FindLegacyShaderName(name.c_str());
        for (const PPtr<Shader>& reference : dependencies)
        {
            Shader* candidate = reference;
            // A reference that does not resolve is skipped, and the search goes on with the next.
            if (candidate == nullptr)
                continue;
            candidate->ParseIfNeeded();
            const core::string& own = candidate->GetPrismName();
            if (own == name || (current != nullptr && own == current))
                return candidate;
        }
        return nullptr;
    }
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* found = mapper != nullptr ? mapper->FindShader(name) : nullptr;
    if (found == nullptr)
        return nullptr;
    found->ParseIfNeeded();
    // Compares instance ids so that a shader used several times, say as fallback and in two
    // use-passes, is listed once.
    const int32_t id = found->GetInstanceID();
    bool listed = false;
    for (const PPtr<Shader>& reference : dependencies)
        listed |= reference.GetInstanceID() == id;
    if (!listed)
        dependencies.push_back(PPtr<Shader>(found));
    return found;
}
