/*
 * Turns a pass's recorded render state into device states and picks the subprograms it draws with.
 * State values are constants or property references; ResolveFloatVal looks the latter up in the
 * local and global sheets, and ResolveDescriptors clamps them into device descriptors.
 * CollectPropertyIds gathers the properties involved, ComputeStateKey hashes their values, and
 * AddStateVariant and SelectStates store and find device states under that key. SelectSubPrograms
 * retries after a failing variant, prunes failed keyword sets and finally falls back to the error
 * shader's programs. The failed keyword list is guarded by m_Lock.
 */
#include "Runtime/Shaders/ShaderAsset/PrismPassState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/xxHash32.h"

namespace
{
    const int kMaxSelectionTries = 10;

    int32_t ToInt(float value) { return Prism::FloatToIntSaturated(value); }

    // Truncates, then limits to 0..maximum: with a maximum of 8, 12.7 gives 8, and -3 or NaN gives
    // 0. The maximum must fit in eight bits.
    uint8_t Clamp(float value, int maximum)
    {
        const int32_t i = ToInt(value);
        return uint8_t(i < 0 ? 0 : (i > maximum ? maximum : i));
    }

    // Negative ids become large unsigned numbers and fail the range test as well, so what passes
    // lies between 0 and 0x3FFFFFFF.
    bool IsUserProperty(int32_t id) { return id != -1 && uint32_t(id) < 0x40000000u; }

    // Leaves the face at its defaults when the record is unset. Stencilling is switched on as soon
    // as one of the two faces has a record, which is why the shared stencil state is passed along.
    void FillFace(const Prism::StencilOpRecord& record, const ShaderPropertySheet* local, const ShaderPropertySheet* global, GfxStencilFaceState& face,
                  GfxStencilState& stencil)
    {
        if (record.IsUnset())
            return;
        face.compare = Clamp(Prism::ResolveFloatVal(record.comp, local, global), 8);
        face.pass = Clamp(Prism::ResolveFloatVal(record.pass, local, global), 7);
        face.fail = Clamp(Prism::ResolveFloatVal(record.fail, local, global), 7);
        face.depthFail = Clamp(Prism::ResolveFloatVal(record.zFail, local, global), 7);
        stencil.stencilEnable = 1;
    }
}

namespace Prism
{
    int32_t FloatToIntSaturated(float value)
    {
        // NaN is the one value that differs from itself. Converting it, or a value outside the
        // integer range, would be undefined behaviour, hence the tests before the cast.
        if (!(value == value))
            return 0;
        // The literal rounds to 2147483648 as a float, the first value that no longer fits; the
        // largest float below it, 2147483520, converts normally.
        if (value >= 2147483647.0f)
            return INT32_MAX;
        if (value <= -2147483648.0f)
            return INT32_MIN;
        return int32_t(value);
    }

    float ResolveFloatVal(const FloatVal& value, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
    {
        if (value.propertyId == -1)
            return value.value;
        const ShaderPropertyLookupResult found = LookupFloat(local, global, value.propertyId);
        // A property found in neither sheet counts as 0, so a missing write mask property, for
        // example, resolves to a mask of 0.
        return found.value != nullptr ? *found.AsFloats() : 0.0f;
    }

    bool StencilOpRecord::IsUnset() const
    {
        // A property reference makes the record count as set whatever the property's value,
        // because that value can differ between draws.
        const FloatVal* values[] = {&comp, &pass, &fail, &zFail};
        for (const FloatVal* v : values)
            if (v->propertyId != -1)
                return false;
        // These are the constants of a stencil operation with no effect: comparison 8 and
        // operation 0 in the three other fields.
        return comp.value == 8.0f && pass.value == 0.0f && fail.value == 0.0f && zFail.value == 0.0f;
    }

    PassState::PassState() : m_StateVariants(kMemShader), m_PropertyIds(kMemShader), m_FailedKeywords(kMemShader)
    {
        // Without these three values a pass that states nothing would resolve to a clip flag of 0
        // and empty stencil masks.
        m_ZClip.value = 1.0f;
        m_StencilReadMask.value = 255.0f;
        m_StencilWriteMask.value = 255.0f;
    }

    PassState::~PassState()
    {
        for (Program*& program : m_Programs)
            if (program != nullptr)
                program->Release();
    }

    void PassState::AttachProgram(int stage, Program* program)
    {
        if (program == nullptr || stage < 0 || stage >= kShaderStageSlotCount)
            return;
        // An unusable program marks the pass as broken and is not stored; the slot keeps whatever
        // it held.
        if (!program->IsUsable())
        {
            m_Broken = true;
            return;
        }
        MergeFailedKeywords(*program);
        // Referenced before the old program is released, so attaching the program that is already
        // in the slot cannot drop its last reference.
        program->AddRef();
        if (m_Programs[stage] != nullptr)
            m_Programs[stage]->Release();
        m_Programs[stage] = program;
    }

    void PassState::MergeFailedKeywords(const Program& program)
    {
        // Fetched before m_Lock is taken, which keeps the program's own work out of the spin lock.
        const dynamic_array<ShaderKeywordSet> failed = program.GetFailedKeywords();
        ScopedSpinLock lock(m_Lock);
        for (const ShaderKeywordSet& keywords : failed)
            if (std::find(m_FailedKeywords.begin(), m_FailedKeywords.end(), keywords) == m_FailedKeywords.end())
                m_FailedKeywords.push_back(keywords);
    }

    // The caller must hold m_Lock. RemoveFailedVariants uses this form because it needs the test
    // and the copy of the list under one lock.
    bool PassState::HasFailedVariantsLocked() const
    {
        for (const Program* program : m_Programs)
            if (program != nullptr && program->HasVariantIn(m_FailedKeywords))
                return true;
        return false;
    }

    bool PassState::HasFailedVariants() const
    {
        ScopedReadSpinLock lock(m_Lock);
        return HasFailedVariantsLocked();
    }

    void PassState::RemoveFailedVariants()
    {
        dynamic_array<ShaderKeywordSet> failed(kMemTempAlloc);
        {
            ScopedReadSpinLock lock(m_Lock);
            if (!HasFailedVariantsLocked())
                return;
            // Works from a copy so that the lock is free again before the programs remove
            // variants.
            failed = m_FailedKeywords;
        }
        for (Program* program : m_Programs)
        {
            if (program == nullptr)
                continue;
            program->RemoveVariantsIn(failed);
            // Removal can take away what made a program usable. The pass is then marked broken,
            // which SelectSubPrograms reads to stop retrying.
            if (!program->IsUsable())
                m_Broken = true;
        }
    }

    void PassState::ResolveDescriptors(const ShaderPropertySheet* local, const ShaderPropertySheet* global, GfxBlendState& blend, GfxDepthState& depth,
                                       GfxRasterState& raster, GfxStencilState& stencil) const
    {
        blend = GfxBlendState();
        // Without separate blending, target 0 alone is filled and the others keep their defaults.
        // CollectPropertyIds uses the same count.
        const int targets = m_SeparateBlend ? 8 : 1;
        for (int i = 0; i < targets; ++i)
        {
            const BlendRecord& r = m_Blend[i];
            GfxRenderTargetBlendState& t = blend.renderTargets[i];
            t.writeMask = Clamp(ResolveFloatVal(r.colMask, local, global), 15);
            t.srcBlend = Clamp(ResolveFloatVal(r.srcBlend, local, global), 10);
            t.dstBlend = Clamp(ResolveFloatVal(r.destBlend, local, global), 10);
            t.srcBlendAlpha = Clamp(ResolveFloatVal(r.srcBlendAlpha, local, global), 10);
            t.dstBlendAlpha = Clamp(ResolveFloatVal(r.destBlendAlpha, local, global), 10);
            t.blendOp = Clamp(ResolveFloatVal(r.blendOp, local, global), 35);
            t.blendOpAlpha = Clamp(ResolveFloatVal(r.blendOpAlpha, local, global), 35);
        }
        blend.separateMRTBlend = m_SeparateBlend ? 1 : 0;
        blend.alphaToMask = ResolveFloatVal(m_AlphaToMask, local, global) != 0.0f ? 1 : 0;

        depth.depthWrite = ResolveFloatVal(m_ZWrite, local, global) != 0.0f ? 1 : 0;
        depth.depthFunc = int8_t(Clamp(ResolveFloatVal(m_ZTest, local, global), 8));

        const int cull = Clamp(ResolveFloatVal(m_Culling, local, global), 2);
        raster = GfxRasterState();
        raster.cullMode = cull;
        // The units are truncated to an integer, so 1.9 becomes 1, while the slope factor below
        // stays a float.
        raster.depthBias = ToInt(ResolveFloatVal(m_OffsetUnits, local, global));
        raster.slopeScaledDepthBias = ResolveFloatVal(m_OffsetFactor, local, global);
        raster.flags = Clamp(ResolveFloatVal(m_ZClip, local, global), 1);

        stencil = GfxStencilState();
        // The masks keep the low eight bits instead of being clamped: 255 stays 255 and -1 also
        // gives 255.
        stencil.readMask = uint8_t(ToInt(ResolveFloatVal(m_StencilReadMask, local, global)));
        stencil.writeMask = uint8_t(ToInt(ResolveFloatVal(m_StencilWriteMask, local, global)));
        const StencilOpRecord* front = &m_StencilOpFront;
        const StencilOpRecord* back = &m_StencilOpBack;
        // The combined record replaces the per-face ones according to the cull mode. Mode 0 uses
        // it for both faces, mode 1 for the back with the front's own record kept, and mode 2 for
        // the front with the back's own record kept.
        if (!m_StencilOp.IsUnset())
        {
            front = cull == 1 ? &m_StencilOpFront : &m_StencilOp;
            back = cull <= 1 ? &m_StencilOp : &m_StencilOpBack;
        }
        FillFace(*front, local, global, stencil.front, stencil);
        FillFace(*back, local, global, stencil.back, stencil);
    }

    void PassState::CreateDeviceStates(GfxDevice& device, const ShaderPropertySheet* local, const ShaderPropertySheet* global, StateVariant& out) const
    {
        GfxBlendState blend;
        GfxDepthState depth;
        GfxRasterState raster;
        GfxStencilState stencil;
        ResolveDescriptors(local, global, blend, depth, raster, stencil);
        out.blend = device.CreateBlendState(blend);
        out.depth = device.CreateDepthState(depth);
        out.raster = device.CreateRasterState(raster);
        out.stencil = device.CreateStencilState(stencil);
    }

    bool PassState::AddStateVariant(GfxDevice& device, uint32_t key, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
    {
        // A key already present is left alone, so the states made from the first sheets seen with
        // it stay in use.
        for (const StateVariant& variant : m_StateVariants)
            if (variant.key == key)
                return false;
        StateVariant added;
        CreateDeviceStates(device, local, global, added);
        added.key = key;
        m_StateVariants.push_back(added);
        return true;
    }

    StateVariant PassState::SelectStates(GfxDevice& device, uint32_t key, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
    {
        // Dynamic state depends on properties without a default in the shader, so a stored variant
        // could hold outdated values; the states are made from the present sheets on each call.
        // The same happens while no variant is stored.
        if (m_HasDynamicState || m_StateVariants.empty())
        {
            StateVariant made;
            CreateDeviceStates(device, local, global, made);
            made.key = key;
            return made;
        }
        for (const StateVariant& variant : m_StateVariants)
            if (variant.key == key)
                return variant;
        // An unknown key falls back to the first variant added. A new combination of values
        // therefore has to go through AddStateVariant first to take effect.
        return m_StateVariants[0];
    }

    // Must list the values that ResolveDescriptors reads. A property missing here would not enter
    // the state key, and two different states could then share one key.
    void PassState::CollectPropertyIds(const ShaderPropertySheet& defaultSheet, dynamic_array<int32_t>& shaderList)
    {
        m_PropertyIds.clear();
        m_HasDynamicState = false;
        std::vector<const FloatVal*> values;
        const int targets = m_SeparateBlend ? 8 : 1;
        for (int i = 0; i < targets; ++i)
        {
            const BlendRecord& r = m_Blend[i];
            for (const FloatVal* v : {&r.srcBlend, &r.destBlend, &r.srcBlendAlpha, &r.destBlendAlpha, &r.colMask, &r.blendOp, &r.blendOpAlpha})
                values.push_back(v);
        }
        values.push_back(&m_AlphaToMask);
        for (const FloatVal* v : {&m_ZWrite, &m_ZTest, &m_Culling, &m_OffsetUnits, &m_OffsetFactor, &m_ZClip, &m_StencilReadMask, &m_StencilWriteMask})
            values.push_back(v);
        for (const StencilOpRecord* op : {&m_StencilOp, &m_StencilOpFront, &m_StencilOpBack})
            for (const FloatVal* v : {&op->comp, &op->pass, &op->fail, &op->zFail})
                values.push_back(v);
        for (const FloatVal* v : values)
        {
            if (!IsUserProperty(v->propertyId))
                continue;
            if (std::find(m_PropertyIds.begin(), m_PropertyIds.end(), v->propertyId) == m_PropertyIds.end())
                m_PropertyIds.push_back(v->propertyId);
            // The default sheet lacks this property, so its value comes solely from the sheets
            // present at draw time and SelectStates must not rely on stored variants.
            if (defaultSheet.FindFloatProperty(v->propertyId) < 0)
                m_HasDynamicState = true;
        }
        // Appends to the shader-wide list without reordering it. Several passes can add to the
        // same list, and ids already there are skipped.
        for (int32_t id : m_PropertyIds)
            if (std::find(shaderList.begin(), shaderList.end(), id) == shaderList.end())
                shaderList.push_back(id);
    }

    // Fills outPrograms with one subprogram per attached stage and reports whether they are the
    // pass's own or the error shader's. Failures are retried up to kMaxSelectionTries, counting
    // both failed lookups and removals.
    SubProgramSelection PassState::SelectSubPrograms(const ShaderKeywordSet& keywords, SubProgram* outPrograms[kShaderStageSlotCount],
                                                     Program* const errorPrograms[kShaderStageSlotCount])
    {
        ShaderKeywordSet failedOut;
        int tries = 0;
        bool anyFailure = false;
        bool giveUp = false;
        bool takeErrorPath = false;
        for (;;)
        {
            bool restart = false;
            for (int s = 0; s < kShaderStageSlotCount && !restart; ++s)
            {
                outPrograms[s] = nullptr;
                if (m_Programs[s] == nullptr)
                    continue;
                int status = kSubProgramStatusFound;
                outPrograms[s] = m_Programs[s]->FindSubProgram(keywords, &failedOut, status);
                if (status != kSubProgramStatusFailed)
                    continue;
                // The failure is recorded in the programs of all stages, since they have to draw
                // with matching keywords. Both the requested set and the set reported by the
                // lookup are added.
                for (Program* program : m_Programs)
                {
                    if (program == nullptr)
                        continue;
                    program->AddFailedKeywords(keywords);
                    program->AddFailedKeywords(failedOut);
                }
                // Stages already found belong to the failed combination, so the search starts
                // again from the first stage.
                for (int i = 0; i < kShaderStageSlotCount; ++i)
                    outPrograms[i] = nullptr;
                ++tries;
                anyFailure = true;
                // The tenth failure sets giveUp instead of restart. The remaining stages are still
                // visited, but the error path below overwrites whatever they find.
                if (tries < kMaxSelectionTries)
                    restart = true;
                else
                    giveUp = true;
            }
            if (restart)
                continue;
            // The usual case: no lookup failed, so the pruning is skipped and no lock is taken.
            if (!anyFailure)
                break;
            for (const Program* program : m_Programs)
                if (program != nullptr)
                    MergeFailedKeywords(*program);
            // After a removal the stages are looked up afresh, because a subprogram chosen before
            // it may be among the removed variants.
            if (HasFailedVariants())
            {
                RemoveFailedVariants();
                giveUp |= m_Broken;
                // Every pass over the stages counts as a try, so that removal cannot loop forever.
                if (!giveUp && ++tries < kMaxSelectionTries)
                    continue;
                takeErrorPath = true;
                break;
            }
            takeErrorPath = giveUp || m_Broken;
            break;
        }
        // A GLSL fragment program needs a vertex program beside it, so a selection with the
        // fragment stage alone is replaced by the error programs.
        const bool vertexMissingForGLSL = outPrograms[kShaderStageVertex] == nullptr && outPrograms[kShaderStageFragment] != nullptr &&
                                          outPrograms[kShaderStageFragment]->GetGpuProgram() != nullptr &&
                                          outPrograms[kShaderStageFragment]->GetGpuProgram()->m_StageWord == kGpuProgramTypeGLSL;
        if (!takeErrorPath && !vertexMissingForGLSL)
            return kSelectionChosen;

        for (int s = 0; s < kShaderStageSlotCount; ++s)
        {
            outPrograms[s] = nullptr;
            Program* program = errorPrograms != nullptr ? errorPrograms[s] : nullptr;
            // A stage the error shader does not provide stays null.
            if (program == nullptr || program->GetVariantCount() == 0)
                continue;
            outPrograms[s] = program->GetSubProgram(0);
            (void)outPrograms[s]->EnsureGpuProgram();
        }
        // The second result is reached when the GLSL test alone led here, since giving up and the
        // broken check both follow a failed lookup.
        return anyFailure ? kSelectionErrorRecheck : kSelectionErrorShader;
    }

    // Hashes the values in list order without the ids, so keys are comparable only between calls
    // with the same list. Three properties give twelve bytes of input.
    uint32_t ComputeStateKey(const dynamic_array<int32_t>& propertyIds, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
    {
        if (propertyIds.empty())
            return 0;
        std::vector<uint32_t> bits(propertyIds.size());
        for (size_t i = 0; i < propertyIds.size(); ++i)
        {
            FloatVal v;
            v.propertyId = propertyIds[i];
            const float value = ResolveFloatVal(v, local, global);
            // The raw bits are hashed, so 0.0 and -0.0 give different keys although they compare
            // equal.
            std::memcpy(&bits[i], &value, 4);
        }
        return ComputeXXHash32(bits.data(), bits.size() * 4, kShaderDataHashSeed);
    }
}
