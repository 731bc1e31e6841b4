/*
 * Evaluates a stack of animation layers from input 0 upwards, blending each later contribution
 * over the result so far. A layer record holds a layer's weight, additive flag, body mask and
 * owned skeleton mask, and SyncLayers keeps the records matched to the inputs.
 * AllocateEvaluationMemory must run before evaluation, since it turns the skeleton masks into
 * per-value masks and creates one output per layer. Both passes go through EvaluateLayers, which
 * lets the child of a lone override layer write straight to the caller's output and saves it with
 * SaveStep; otherwise children fill their own layer outputs and BlendStep merges them.
 */
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"

#include <cstring>

#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/Director/AnimationPlayableSupport.h"
#include "Runtime/Animation/Kernels/HumanPoseOps.h"
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"

using namespace jorvane;

namespace
{
    // The finger bits of the two hands in a body mask.
    constexpr uint32_t kLeftFingersBit = 60 - 32;
    // Bits 60 and 61 are counted across both 32-bit words of the mask, so within word1 they are
    // bits 28 and 29.
    constexpr uint32_t kRightFingersBit = 61 - 32;

    // Whether a layer's skeleton mask lets a non-float value of the binding through.
    bool PassesSkeletonMask(const SkeletonMask& mask, uint32_t id)
    {
        // An id of 0 names no path, so it passes as soon as one entry has a positive weight. Other
        // ids need an entry with their own hash and a positive weight; an id that is not listed is
        // blocked just like one listed with weight 0.
        for (uint32_t k = 0; k < mask.m_Count; ++k)
            if (mask.m_Data[k].m_Weight > 0.0f && (id == 0 || mask.m_Data[k].m_PathHash == id))
                return true;
        return false;
    }

    // The index counts within the array of its own type, so each case checks that array's count.
    // An index past the end or an unlisted type leaves the mask unchanged.
    void SetMaskEntry(ValueArrayMask& mask, uint32_t type, uint32_t index, uint8_t value)
    {
        switch (type)
        {
            case kFloatType:
                if (index < mask.m_FloatCount)
                    mask.m_FloatValues[index] = value;
                break;
            case kIntType:
                if (index < mask.m_IntCount)
                    mask.m_IntValues[index] = value;
                break;
            case kPositionType:
                if (index < mask.m_PositionCount)
                    mask.m_PositionValues[index] = value;
                break;
            case kQuaternionType:
                if (index < mask.m_QuaternionCount)
                    mask.m_QuaternionValues[index] = value;
                break;
            case kScaleType:
                if (index < mask.m_ScaleCount)
                    mask.m_ScaleValues[index] = value;
                break;
            default:
                break;
        }
    }

    bool HasSkeletonMask(const AnimationLayer& layer) { return layer.skeletonMask != nullptr && layer.skeletonMask->m_Count != 0; }
}

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable() : m_LayerOutputs(kMemDynamicArray), m_Layers(kMemDynamicArray)
{
}

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    // The value masks and the layer outputs are released separately because FreeEvaluationMemory
    // deliberately leaves the outputs alive for reuse.
    FreeEvaluationMemory();
    DestroyLayerOutputs();
    for (AnimationLayer& layer : m_Layers)
        DestroyWithOffsetData(layer.skeletonMask, m_Allocator);
}

ScriptingClassPtr AnimationLayerMixerPlayable::GetScriptingType() const
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    return classes != nullptr ? classes->animationLayerMixerPlayable : nullptr;
}

bool AnimationLayerMixerPlayable::IsOfType(ScriptingClassPtr klass) const
{
    // The null test matters because GetScriptingType returns null while the class table is absent,
    // and a null klass would then compare equal to it.
    return (klass != nullptr && klass == GetScriptingType()) || AnimationPlayable::IsOfType(klass);
}

// ---- Layer records ----

void AnimationLayerMixerPlayable::SyncLayers()
{
    const size_t count = size_t(GetInputCount());
    if (m_Layers.size() == count)
        return;
    // The records own their skeleton masks through plain pointers, so those of the dropped layers
    // are released before the resize discards them. Going from 4 inputs to 2 frees the masks of
    // layers 2 and 3, while layers 0 and 1 keep their settings.
    if (m_Layers.size() > count)
        for (size_t i = count; i < m_Layers.size(); ++i)
            DestroyWithOffsetData(m_Layers[i].skeletonMask, m_Allocator);
    m_Layers.resize_initialized(count, AnimationLayer());
    // The per-layer arrays were sized for the old count and would no longer line up with the
    // records.
    InvalidateMemory();
}

void AnimationLayerMixerPlayable::SetInputCount(int count)
{
    AnimationPlayable::SetInputCount(count);
    SyncLayers();
}

void AnimationLayerMixerPlayable::SetInputWeight(int index, float weight)
{
    AnimationPlayable::SetInputWeight(index, weight);
    // The record has to exist before SetLayerWeight runs, which ignores an index outside m_Layers.
    // The weight is held twice: blending reads the input weight, while event collection tests the
    // record's weight.
    SyncLayers();
    SetLayerWeight(index, weight);
}

bool AnimationLayerMixerPlayable::ConnectInput(Playable* source, int inputIndex, int sourcePort)
{
    const bool connected = AnimationPlayable::ConnectInput(source, inputIndex, sourcePort);
    // Runs whether or not the connection succeeded, and returns at once if the input count has not
    // moved.
    SyncLayers();
    return connected;
}

void AnimationLayerMixerPlayable::SetLayerWeight(int index, float weight)
{
    if (index >= 0 && size_t(index) < m_Layers.size())
        m_Layers[size_t(index)].weight = weight;
}

float AnimationLayerMixerPlayable::GetLayerWeight(int index) const
{
    return index >= 0 && size_t(index) < m_Layers.size() ? m_Layers[size_t(index)].weight : 0.0f;
}

void AnimationLayerMixerPlayable::SetLayerAdditive(int index, bool additive)
{
    if (index >= 0 && size_t(index) < m_Layers.size())
        m_Layers[size_t(index)].additive = additive;
}

void AnimationLayerMixerPlayable::SetLayerMask(int index, const HumanPoseMask& bodyMask, const SkeletonMask* skeletonMask)
{
    if (index < 0 || size_t(index) >= m_Layers.size())
        return;
    AnimationLayer& layer = m_Layers[size_t(index)];
    layer.bodyMask = bodyMask;
    DestroyWithOffsetData(layer.skeletonMask, m_Allocator);
    // The layer owns the mask built here with m_Allocator, and it is released by the next
    // SetLayerMask, by a shrinking SyncLayers, or on destruction. Passing null removes the
    // skeleton restriction.
    layer.skeletonMask = skeletonMask != nullptr ? NewSkeletonMask(skeletonMask->m_Count, skeletonMask->m_Data.Get(), m_Allocator) : nullptr;
    // AllocateEvaluationMemory bakes the skeleton mask into the value masks, so those built from
    // the previous one are stale. The body mask is read from the record during evaluation and
    // needs no such step.
    InvalidateMemory();
}

const AnimationLayer* AnimationLayerMixerPlayable::GetLayer(int index) const
{
    return index >= 0 && size_t(index) < m_Layers.size() ? &m_Layers[size_t(index)] : nullptr;
}

// The mixer keeps ownership of the returned output. A layer skipped during evaluation keeps the
// content it had before, so a non-null result does not mean that the layer took part in the latest
// pass.
const AnimationEvaluationOutput* AnimationLayerMixerPlayable::GetLayerOutput(int index) const
{
    return index >= 0 && size_t(index) < m_LayerOutputs.size() ? m_LayerOutputs[size_t(index)] : nullptr;
}

void AnimationLayerMixerPlayable::Destroy()
{
    for (AnimationLayer& layer : m_Layers)
    {
        DestroyWithOffsetData(layer.skeletonMask, m_Allocator);
        // Cleared because the destructor walks the same records and would otherwise release the
        // mask a second time.
        layer.skeletonMask = nullptr;
    }
    FreeEvaluationMemory();
    DestroyLayerOutputs();
    AnimationPlayable::Destroy();
}

// ---- Memory ----

void AnimationLayerMixerPlayable::DestroyLayerOutputs()
{
    for (AnimationEvaluationOutput* output : m_LayerOutputs)
        DestroyEvaluationOutput(output, m_Allocator);
    m_LayerOutputs.clear_dealloc();
    // Forgetting the layout along with the outputs keeps AllocateEvaluationMemory from matching a
    // later binding against outputs that are gone.
    m_LayerOutputLayout = nullptr;
}

// Does nothing while memory is marked allocated, so changed masks or counts take effect only after
// that mark is cleared. The binding must supply valueLayout. With no inputs, no arrays are made,
// but the memory still counts as allocated.
void AnimationLayerMixerPlayable::AllocateEvaluationMemory(const AnimationEvaluationBinding& binding)
{
    if (IsMemoryAllocated())
        return;
    SyncLayers();
    const uint32_t count = uint32_t(GetInputCount());
    // The kept outputs carry over when they fit the same layout and layer count.
    if (m_LayerOutputs.size() != count || m_LayerOutputLayout != binding.valueLayout)
    {
        DestroyLayerOutputs();
        for (uint32_t i = 0; i < count; ++i)
            m_LayerOutputs.push_back(
                CreateEvaluationOutput(*binding.valueLayout, binding.rootMotionEvaluated, binding.humanEvaluated, binding.ikPass, m_Allocator));
        m_LayerOutputLayout = binding.valueLayout;
    }
    if (count != 0)
    {
        m_LayerMasks = static_cast<ValueArrayMask**>(m_Allocator.Allocate(count * sizeof(ValueArrayMask*), alignof(ValueArrayMask*)));
        m_RootMotionLayers = static_cast<uint8_t*>(m_Allocator.Allocate(count, 1));
        if (m_LayerMasks != nullptr)
            std::memset(m_LayerMasks, 0, count * sizeof(ValueArrayMask*));
        // Root motion starts out allowed for all layers. Layer 0 and layers without a skeleton
        // mask keep this 1; the loop below decides it anew for the others.
        if (m_RootMotionLayers != nullptr)
            std::memset(m_RootMotionLayers, 1, count);
        // Kept apart from the input count so that FreeEvaluationMemory walks exactly the entries
        // allocated here, and EvaluateLayers can tell when the two counts have drifted apart.
        m_LayerCount = count;
        const ValueArrayConstant* values = binding.bindingValues != nullptr ? binding.bindingValues : binding.valueLayout;
        const AvatarConstant* avatar = binding.avatar;
        const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
        const bool hasRootNode = avatar != nullptr && skeleton != nullptr && avatar->m_RootMotionBoneIndex >= 0 &&
                                 uint32_t(avatar->m_RootMotionBoneIndex) < skeleton->m_Count;
        for (uint32_t i = 0; i < count && m_LayerMasks != nullptr && m_RootMotionLayers != nullptr; ++i)
        {
            AnimationEvaluationOutput* output = m_LayerOutputs[i];
            // Also resets outputs carried over from an earlier allocation, so a layer starts from
            // the defaults and not from its last pose.
            if (output != nullptr && output->values != nullptr && binding.defaultValues != nullptr)
                ValueArrayCopy(*binding.defaultValues, *output->values);
            ValueArrayMask* mask = CreateValueArrayMask(*values, m_Allocator);
            m_LayerMasks[i] = mask;
            if (mask == nullptr)
                continue;
            FillMask(*mask, 1);
            const AnimationLayer& layer = m_Layers[i];
            if (!HasSkeletonMask(layer))
                continue;
            for (uint32_t e = 0; e < values->m_Count; ++e)
            {
                const ValueConstant& entry = values->m_ValueArray[e];
                // Floats keep the 1 from FillMask, so a skeleton mask never blocks them; the other
                // value types follow the entry that matches their id.
                if (entry.m_Type != kFloatType)
                    SetMaskEntry(*mask, entry.m_Type, entry.m_Index, PassesSkeletonMask(*layer.skeletonMask, entry.m_ID) ? 1 : 0);
            }
            if (i == 0)
                continue;
            bool rootMotion = false;
            if (hasRootNode)
            {
                // The first entry with the root bone's hash decides. A mask that omits the bone,
                // or an avatar without a valid root bone index, leaves the layer without root
                // motion.
                const uint32_t rootHash = skeleton->m_ID[uint32_t(avatar->m_RootMotionBoneIndex)];
                for (uint32_t k = 0; k < layer.skeletonMask->m_Count; ++k)
                    if (layer.skeletonMask->m_Data[k].m_PathHash == rootHash)
                    {
                        rootMotion = layer.skeletonMask->m_Data[k].m_Weight > 0.0f;
                        break;
                    }
            }
            m_RootMotionLayers[i] = rootMotion ? 1 : 0;
        }
    }
    MarkMemoryAllocated(true);
}

void AnimationLayerMixerPlayable::FreeEvaluationMemory()
{
    if (!IsMemoryAllocated())
        return;
    // Loops over the count recorded at allocation, because the number of inputs may have changed
    // since then.
    for (uint32_t i = 0; m_LayerMasks != nullptr && i < m_LayerCount; ++i)
        DeallocateIfNotNull(m_LayerMasks[i], m_Allocator);
    DeallocateIfNotNull(m_LayerMasks, m_Allocator);
    DeallocateIfNotNull(m_RootMotionLayers, m_Allocator);
    m_LayerMasks = nullptr;
    m_RootMotionLayers = nullptr;
    m_LayerCount = 0;
    MarkMemoryAllocated(false);
}

// ---- Evaluation ----

void AnimationLayerMixerPlayable::EvaluateRootMotion(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle)
{
    EvaluateLayers(binding, input, handle, true);
}

void AnimationLayerMixerPlayable::EvaluatePose(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle)
{
    EvaluateLayers(binding, input, handle, false);
}

void AnimationLayerMixerPlayable::EvaluateLayers(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle,
                                                 bool firstPass)
{
    const uint32_t count = uint32_t(GetInputCount());
    // All three sizes must agree before the loops below may index by layer. After an input change
    // without a new allocation they differ, and evaluation ends with the output reset and its
    // value mask empty.
    const bool ready = m_LayerCount == count && m_LayerOutputs.size() == count && m_Layers.size() == count;
    AnimationEvaluationOutput& output = *handle.output;
    // A lone override layer has nothing beneath it to blend with, so the child writes directly
    // into the caller's output and the input weight is not applied. A single additive layer still
    // takes the blending path.
    if (ready && count == 1 && !m_Layers[0].additive)
    {
        AnimationPlayable* source = GetAnimationInput(0);
        if (source == nullptr || m_LayerOutputs[0] == nullptr)
            return;
        AnimationEvaluationInput layerInput = input;
        layerInput.additive = false;
        layerInput.bodyMask = &m_Layers[0].bodyMask;
        // These are the values SaveStep stored in an earlier evaluation, or the defaults just
        // after allocation.
        layerInput.currentValues = m_LayerOutputs[0]->values;
        if (firstPass)
            source->EvaluateRootMotion(binding, layerInput, handle);
        else
            source->EvaluatePose(binding, layerInput, handle);
        SaveStep(binding, layerInput, handle, firstPass);
        return;
    }

    if (firstPass)
        ResetEvaluationOutputMotion(output);
    else
        ResetEvaluationOutputHuman(output);
    // Cleared before the early return, so an output that no layer reached claims no written
    // values.
    FillMask(*output.valueMask, 0);
    if (count == 0 || !ready)
        return;
    memory::JorvaneAllocator temporary(kMemTempJobAlloc);
    ValueArray* current = CreateValueArray(*binding.valueLayout, temporary);
    if (current == nullptr)
        return;
    // Seeds the scratch array with the values the caller's output held on entry, which is what the
    // lowest layer sees as current.
    ValueArrayCopy(*output.values, *current);
    for (uint32_t j = 0; j < count; ++j)
    {
        const float w = GetInputWeight(int(j));
        // A weight of 0 or below, or one that is not a number, yields no source, so the layer is
        // skipped without evaluating its child.
        AnimationPlayable* source = w > 0.0f ? GetAnimationInput(int(j)) : nullptr;
        if (source == nullptr || IsDelayed(*source) || m_LayerOutputs[j] == nullptr)
            continue;
        // Brings in the values marked as written so far, so this child sees the result of the
        // layers beneath it. On the first turn the mask is all 0 and nothing is copied.
        ValueArrayCopyMasked(*output.values, *current, *output.valueMask);
        AnimationEvaluationInput layerInput = input;
        layerInput.additive = m_Layers[j].additive;
        layerInput.bodyMask = &m_Layers[j].bodyMask;
        layerInput.currentValues = current;
        AnimationOutputHandle childHandle;
        childHandle.output = m_LayerOutputs[j];
        if (firstPass)
            source->EvaluateRootMotion(binding, layerInput, childHandle);
        else
            source->EvaluatePose(binding, layerInput, childHandle);
        BlendStep(binding, layerInput, handle, childHandle, j, w, firstPass);
    }
    DeallocateIfNotNull(current, temporary);
}

// Keeps layer 0's own output filled although its child wrote to the caller's output, so
// GetLayerOutput and the next evaluation's current values have something to read.
void AnimationLayerMixerPlayable::SaveStep(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& layerInput, AnimationOutputHandle& handle,
                                           bool firstPass)
{
    AnimationEvaluationOutput& output = *handle.output;
    AnimationEvaluationOutput& saved = *m_LayerOutputs[0];
    const ValueArrayMask* layerMask = m_LayerMasks != nullptr ? m_LayerMasks[0] : nullptr;
    const HumanPoseMask& bodyMask = m_Layers[0].bodyMask;
    if (firstPass)
    {
        CopyEvaluationOutputMotion(output, saved, binding.rootMotionEvaluated, binding.humanEvaluated, bodyMask);
        // Besides motion, the first pass deals only with the root transform and the floats; when
        // neither is wanted there are no values to mask or save.
        if (!binding.rootTransformBound && !layerInput.rootValueFlag)
            return;
        if (layerMask != nullptr)
            MaskAnd(*output.valueMask, *layerMask);
        if (binding.rootTransformBound)
        {
            const TransformValueIndices root = RootIndices(binding);
            CopyTransformValues(*output.values, *saved.values, root);
            CopyTransformMask(*output.valueMask, *saved.valueMask, root);
        }
        if (layerInput.rootValueFlag)
        {
            CopyFloatValues(*output.values, *saved.values);
            CopyFloatMask(*output.valueMask, *saved.valueMask);
        }
        return;
    }
    if (layerMask != nullptr)
        MaskAnd(*output.valueMask, *layerMask);
    // Must follow the MaskAnd above, or values the layer's skeleton mask blocks would be saved as
    // well.
    ValueArrayCopyMasked(*output.values, *saved.values, *output.valueMask);
    // Merged instead of copied, so bits already set, such as the root's from the first pass,
    // survive.
    MaskOr(*saved.valueMask, *output.valueMask);
    if (binding.humanEvaluated && output.humanPose != nullptr)
    {
        // The blending path applies the body mask while combining poses; here the child's pose is
        // already the result, so it has to be masked in place.
        HumanPoseApplyMask(*output.humanPose, bodyMask);
        CopyEvaluationOutputHuman(output, saved, bodyMask);
    }
}

void AnimationLayerMixerPlayable::BlendStep(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& layerInput, AnimationOutputHandle& handle,
                                            const AnimationOutputHandle& childHandle, uint32_t layer, float w, bool firstPass)
{
    AnimationEvaluationOutput& output = *handle.output;
    AnimationEvaluationOutput& child = *childHandle.output;
    const ValueArray& defaults = layerInput.defaultValues != nullptr ? *layerInput.defaultValues : *binding.defaultValues;
    const ValueArrayMask* layerMask = m_LayerMasks != nullptr ? m_LayerMasks[layer] : nullptr;
    const AnimationLayer& record = m_Layers[layer];
    if (firstPass)
    {
        if (binding.rootTransformBound || layerInput.rootValueFlag)
        {
            // The child's mask is narrowed before any blending, so values blocked by the layer's
            // skeleton mask do not count as written by it.
            if (layerMask != nullptr)
                MaskAnd(*child.valueMask, *layerMask);
            if (binding.rootTransformBound)
                LayerBlendTransform(defaults, *child.values, record.additive, *output.values, *output.valueMask, RootIndices(binding), w);
            if (layerInput.rootValueFlag)
                LayerBlendFloats(defaults, *child.values, *child.valueMask, record.additive, *output.values, *output.valueMask, w);
        }
        if (child.hasMotion)
        {
            if (!record.additive && binding.MotionOrHuman() && output.motion != nullptr && child.motion != nullptr)
            {
                // A skeleton mask that leaves out the root bone withholds only the root motion
                // part; the human part is still governed by the body mask. Additive layers do not
                // enter the motion blend at all.
                const bool rootMotionLayer = m_RootMotionLayers == nullptr || m_RootMotionLayers[layer] != 0;
                MotionOutputLerp(*output.motion, *child.motion, binding.rootMotionEvaluated && rootMotionLayer, binding.humanEvaluated, record.bodyMask, w);
            }
            output.hasMotion = true;
        }
        return;
    }
    if (layerMask != nullptr)
        MaskAnd(*child.valueMask, *layerMask);
    ValueArrayLayerBlend(defaults, *child.values, *child.valueMask, record.additive, *output.values, *output.valueMask, w);
    if (!binding.humanEvaluated || !child.hasHumanPose || output.humanPose == nullptr || child.humanPose == nullptr)
        return;
    // One contributing layer is enough to set either flag for the whole stack, and later layers
    // cannot clear it.
    handle.ikOnFeet = handle.ikOnFeet || childHandle.ikOnFeet;
    handle.ikFlag = handle.ikFlag || childHandle.ikFlag;
    // Works on a copy, since the finger bits cleared below depend on the avatar and must not alter
    // the layer's own setting. Without a left hand, for example, bit 28 of word1 is cleared and
    // the left fingers are left out of the blend.
    HumanPoseMask mask = record.bodyMask;
    const Human* human = binding.avatar != nullptr ? binding.avatar->m_Human.Get() : nullptr;
    if (human == nullptr || !human->m_HasLeftHand)
        mask.word1 &= ~(1u << kLeftFingersBit);
    if (human == nullptr || !human->m_HasRightHand)
        mask.word1 &= ~(1u << kRightFingersBit);
    auto combine = [&](HumanPose& destination, const HumanPose& source) {
        if (record.additive)
            HumanPoseAddMasked(destination, source, mask, w);
        else
            HumanPoseBlendMasked(destination, source, mask, w);
    };
    combine(*output.humanPose, *child.humanPose);
    // The IK pose is combined only if both sides have one and the lowest bit of word0 is set in
    // the body mask.
    if (output.humanPoseIK != nullptr && child.humanPoseIK != nullptr && (mask.word0 & 1u) != 0)
        combine(*output.humanPoseIK, *child.humanPoseIK);
    output.hasHumanPose = true;
}

void AnimationLayerMixerPlayable::CollectAnimationEvents(dynamic_array<AnimationEventRange>& ranges, float weight)
{
    for (int i = 0; i < GetInputCount(); ++i)
    {
        // Written as a negated comparison so that a weight that is not a number is skipped too.
        if (GetInputSource(i) == nullptr || !(GetLayerWeight(i) > 0.0f))
            continue;
        // Weights multiply down the tree: an incoming 0.5 and an input weight of 0.4 pass 0.2 to
        // the child. An input that yields no animation playable adds no events.
        if (AnimationPlayable* source = GetAnimationInput(i))
            source->CollectAnimationEvents(ranges, weight * GetInputWeight(i));
    }
}
