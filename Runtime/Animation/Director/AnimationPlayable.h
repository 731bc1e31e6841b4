#pragma once
// The base of every playable that produces an animated pose. Beside the graph node it owns its
// evaluation memory (allocated when the Animator binds the subtree, freed on rebind or destruction),
// tracks whether that memory still fits and whether its inputs were rewired, and adds the operations
// through which the Animator binds, collects and evaluates the subtree in two passes: the root motion
// with the values it needs, then the pose. The base forwards each operation to its animation inputs.
#include <atomic>
#include <cstdint>

#include "Runtime/Animation/Kernels/AnimationMemory.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Misc/Assets/AssetReferenceStorage.h"
#include "Runtime/Utilities/dynamic_array.h"

class AnimationClipPlayable;
class ObjectUserList;

namespace jorvane
{
    class AnimationClip;
    struct AnimationEvaluationOutput;
    struct AnimationSetClip;
    struct AvatarConstant;
    struct AvatarDataSet;
    struct GenericBinding;
    struct HumanPoseMask;
    struct TransformValueIndices;
    struct ValueArray;
    struct ValueArrayConstant;
    struct ValueArrayMask;
}

// The Animator's description of what its bindings hold; read only while the subtree evaluates.
struct AnimationEvaluationBinding
{
    const jorvane::ValueArrayConstant* valueLayout = nullptr;
    const jorvane::ValueArray* defaultValues = nullptr;
    // The value constant of the animation-set bindings: which path each value belongs to (layer masks).
    const jorvane::ValueArrayConstant* bindingValues = nullptr;
    // The float bindings of the animation-set bindings, in value order (binding i feeds entry i of the
    // value layout): a controller finds the parameters its clips animate among those of the Animator.
    const jorvane::GenericBinding* genericBindings = nullptr;
    uint32_t genericBindingCount = 0;
    const jorvane::AvatarConstant* avatar = nullptr;
    const void* clipBindings[2] = {nullptr, nullptr};
    // Per avatar skeleton node its position, rotation and scale value indices.
    const jorvane::TransformValueIndices* transformBindings = nullptr;
    const jorvane::AnimationSetClip* clips = nullptr;
    uint32_t clipCount = 0;
    int32_t rootValueIndex = -1;  // the gravity weight among the float values
    uint32_t objectReferenceStride = 4;
    int32_t rootPositionIndex = -1;
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
    bool rootTransformBound = false;
    bool useBindingCurveCount = false;
    bool rootMotionEvaluated = false;
    bool humanEvaluated = false;
    bool ikPass = false;
    void* animator = nullptr;

    bool MotionOrHuman() const { return rootMotionEvaluated || humanEvaluated; }
};

// One pass's input; a node may hand a changed copy to its inputs.
struct AnimationEvaluationInput
{
    bool rootValueFlag = false;
    const jorvane::ValueArrayMask* valueMask = nullptr;
    const jorvane::AvatarDataSet* motionInfo = nullptr;
    bool additive = false;
    const jorvane::HumanPoseMask* bodyMask = nullptr;
    const jorvane::ValueArray* defaultValues = nullptr;
    const jorvane::ValueArray* currentValues = nullptr;
    void* hierarchy = nullptr;
    int32_t transformIndex = 0;
};

// Where a pass writes, with the two IK bytes its nodes raise.
struct AnimationOutputHandle
{
    jorvane::AnimationEvaluationOutput* output = nullptr;
    bool ikOnFeet = false;
    bool ikFlag = false;
};

// What a state reports about itself (the managed state-info record's nine words).
struct AnimatorStateInfoRecord
{
    int32_t nameHash = 0;
    int32_t pathHash = 0;
    int32_t fullPathHash = 0;
    float normalizedTime = 0.0f;
    float length = 0.0f;
    float speed = 0.0f;
    float speedMultiplier = 0.0f;
    int32_t tagHash = 0;
    int32_t loop = 0;
};
static_assert(sizeof(AnimatorStateInfoRecord) == 36, "nine 32-bit words");

// A clip's event window for one frame, consumed by the Animator.
struct AnimationEventRange
{
    jorvane::AnimationClip* clip = nullptr;
    float end = 0.0f;
    float start = 0.0f;
    AnimatorStateInfoRecord stateInfo;
    int32_t clipID = 0;
    float weight = 0.0f;
    float speed = 1.0f;
    bool fire = true;
};

class AnimationPlayable : public Playable
{
public:
    explicit AnimationPlayable(int32_t kind = kPlayableKindAnimation);
    ~AnimationPlayable() override;

    void Destroy() override;
    [[nodiscard]] bool ConnectInput(Playable* source, int inputIndex, int sourcePort) override;

    // --- Evaluation operations ---
    virtual void AllocateEvaluation(const AnimationEvaluationBinding& binding);
    virtual void EvaluateRootMotion(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle);
    virtual void EvaluatePose(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle);
    virtual void CollectClips(dynamic_array<jorvane::AnimationClip*>& clips);
    virtual void ApplyPoseToInputs(const AnimationEvaluationBinding& binding, const jorvane::AnimationEvaluationOutput* pose);
    virtual void CollectAnimationEvents(dynamic_array<AnimationEventRange>& ranges, float weight);
    virtual void CollectControllerPlayables(dynamic_array<AnimationPlayable*>& playables);
    virtual void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables);
    virtual void AttachUserList(ObjectUserList& users);
    virtual void AllocateEvaluationMemory(const AnimationEvaluationBinding& binding);
    virtual void FreeEvaluationMemory();
    virtual bool InputsChanged() const;
    virtual bool AnyInputRequiresRebuild() const;
    virtual Object* GetSourceAsset() const;
    virtual void SetEventWeight(float weight);

    // The playable as an animation playable, or null when it is none.
    static AnimationPlayable* Cast(Playable* playable)
    {
        return playable != nullptr && playable->IsAnimationNode() ? static_cast<AnimationPlayable*>(playable) : nullptr;
    }
    static const AnimationPlayable* Cast(const Playable* playable)
    {
        return playable != nullptr && playable->IsAnimationNode() ? static_cast<const AnimationPlayable*>(playable) : nullptr;
    }

    // The source of input i when it is an animation node; through nodes of other kinds the walk
    // follows the recorded source port. Null for an unconnected input or an index out of range.
    AnimationPlayable* GetAnimationInput(int index) const;
    // The top of the single-output chain above this node whose kind matches, or null.
    Playable* FindTopOfChain(int32_t kind);
    // The memory no longer fits: the chain's top asks the Animator to bind again.
    void InvalidateMemory();
    // Rewiring that must not make the Animator bind again.
    [[nodiscard]] static bool ConnectSilently(Playable* source, AnimationPlayable* destination, int sourcePort, int destinationInput);
    void DisconnectSilently(int index);

    jorvane::memory::JorvaneAllocator& GetAllocator() { return m_Allocator; }
    bool IsMemoryAllocated() const { return m_MemoryAllocated; }
    bool IsMemoryStale() const { return m_MemoryStale; }
    bool IsRebindRequested() const { return m_RebindRequested; }
    void ClearRebindRequested() { m_RebindRequested = false; }
    void RequestRebind() { m_RebindRequested = true; }
    bool IsClipNode() const { return m_ClipNode; }
    bool HoldsPose() const { return m_HoldsPose; }
    void SetHoldsPose(bool holds) { m_HoldsPose = holds; }
    void ClearInputsChanged() { m_InputsChanged = false; }

protected:
    // f(input, index) for every input whose animation input exists.
    template<class F>
    void ForEachAnimationInput(F&& f) const
    {
        for (int i = 0; i < GetInputCount(); ++i)
            if (AnimationPlayable* source = GetAnimationInput(i))
                f(*source, i);
    }
    // Input i's animation input has not started (its delay is still running).
    static bool IsDelayed(const Playable& playable) { return playable.GetDelay() > 0.0; }
    void MarkMemoryAllocated(bool allocated)
    {
        m_MemoryAllocated = allocated;
        if (allocated)
            m_MemoryStale = false;
    }

    jorvane::memory::JorvaneAllocator m_Allocator;
    bool m_InputsChanged = false;
    bool m_HoldsPose = false;
    bool m_MemoryStale = false;
    bool m_RebindRequested = false;
    bool m_MemoryAllocated = false;
    bool m_ClipNode = false;  // set by the clip playable
    // The connection serial at which InputsChanged last found nothing changed below this node
    // (0: not yet); the answer holds until a connection anywhere changes.
    mutable std::atomic<uint64_t> m_UnchangedAtSerial{0};
    AssetReferenceHandle m_AssetReference;
};
