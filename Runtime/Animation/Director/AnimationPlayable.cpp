/*
 * Implements what the concrete animation nodes share. Evaluation and collecting operations by
 * default pass the call on to the animation inputs, so a type overrides just what it does
 * differently. Connecting raises a change flag and a connection serial, from which InputsChanged
 * tells cheaply whether the graph below has changed. The silent variants clear the flag
 * afterwards, so that rewiring such as the state-machine mixer's isn't reported as a change.
 */
#include "Runtime/Animation/Director/AnimationPlayable.h"

#include "Runtime/Animation/Director/AnimationPlayableSupport.h"
#include "Runtime/Animation/Kernels/HumanTables.h"

#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Memory/MemoryLabels.h"

AnimationPlayable::AnimationPlayable(int32_t kind) : Playable(nullptr, kind), m_Allocator(kMemAnimation)
{
    MarkAnimationNode();
    ResetHandle(m_AssetReference);
}

// The derived part is already gone here, so a virtual call would reach only the base
// FreeEvaluationMemory. A type that owns buffers frees them in its own destructor, as the mixer
// does.
AnimationPlayable::~AnimationPlayable()
{
    ReleaseAssetReference(m_AssetReference);
}

void AnimationPlayable::Destroy()
{
    FreeEvaluationMemory();
    Playable::Destroy();
}

bool AnimationPlayable::ConnectInput(Playable* source, int inputIndex, int sourcePort)
{
    const bool connected = Playable::ConnectInput(source, inputIndex, sourcePort);
    // The serial has to move along with the flag, or nodes above would go on trusting their stored
    // "unchanged" answer. Both happen even if the connection fails.
    m_InputsChanged = true;
    NoteConnectionChange();
    return connected;
}

// Finds the animation node behind an input, passing through nodes of other kinds. The source port
// on such a node is also the index of the input to follow there: a connection from its port 2
// leads on to its input 2. Null when an index is out of range or the path ends.
AnimationPlayable* AnimationPlayable::GetAnimationInput(int index) const
{
    const Playable* node = this;
    // Each step moves to a source; a graph without cycles ends within its node count.
    for (int steps = 0; steps < 1 << 20; ++steps)
    {
        if (index < 0 || index >= node->GetInputCount())
            return nullptr;
        const PlayableInput& input = node->GetInput(index);
        Playable* source = input.source;
        if (source == nullptr)
            return nullptr;
        if (source->GetKind() == kPlayableKindAnimation)
            return Cast(source);
        index = input.sourcePort;
        node = source;
    }
    return nullptr;
}

// Climbs from output to output while the next node is of the given kind. A node with several
// outputs has no single top, so the answer is then null.
Playable* AnimationPlayable::FindTopOfChain(int32_t kind)
{
    Playable* node = this;
    for (int steps = 0; steps < 1 << 20; ++steps)
    {
        if (node->GetOutputCount() > 1)
            return nullptr;
        Playable* next = node->GetOutputCount() == 1 ? node->GetOutput(0) : nullptr;
        if (next == nullptr)
            return node->GetKind() == kind ? node : nullptr;
        if (next->GetKind() != kind)
            return node;
        node = next;
    }
    return nullptr;
}

void AnimationPlayable::InvalidateMemory()
{
    // Only the top of the chain gets the rebind request; a node that is itself the top, or whose
    // chain branches, is just marked stale.
    m_MemoryStale = true;
    Playable* top = FindTopOfChain(kPlayableKindAnimation);
    if (top != nullptr && top != this)
        if (AnimationPlayable* animation = Cast(top))
            animation->m_RebindRequested = true;
}

bool AnimationPlayable::ConnectSilently(Playable* source, AnimationPlayable* destination, int sourcePort, int destinationInput)
{
    PlayableGraph* graph = destination->GetGraph();
    const bool connected = graph != nullptr && graph->Connect(source, destination, sourcePort, destinationInput);
    // Cleared after connecting, since the connection may have raised the flags. An earlier change
    // that nobody has read yet is dropped as well.
    destination->m_InputsChanged = false;
    if (AnimationPlayable* animation = Cast(source))
        animation->m_InputsChanged = false;
    return connected;
}

void AnimationPlayable::DisconnectSilently(int index)
{
    DisconnectInputAndSource(index);
    m_InputsChanged = false;
}

// ---- Evaluation operations: the base forwards to the animation inputs ----

void AnimationPlayable::AllocateEvaluation(const AnimationEvaluationBinding& binding)
{
    AllocateEvaluationMemory(binding);
}

void AnimationPlayable::EvaluateRootMotion(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle)
{
    // The inputs all receive the same handle and no weighting, so a type that mixes several needs
    // its own version, as AnimationMixerPlayable has.
    ForEachAnimationInput([&](AnimationPlayable& source, int) { source.EvaluateRootMotion(binding, input, handle); });
}

void AnimationPlayable::EvaluatePose(const AnimationEvaluationBinding& binding, const AnimationEvaluationInput& input, AnimationOutputHandle& handle)
{
    ForEachAnimationInput([&](AnimationPlayable& source, int) { source.EvaluatePose(binding, input, handle); });
}

void AnimationPlayable::CollectClips(dynamic_array<jorvane::AnimationClip*>& clips)
{
    ForEachAnimationInput([&](AnimationPlayable& source, int) { source.CollectClips(clips); });
}

void AnimationPlayable::ApplyPoseToInputs(const AnimationEvaluationBinding& binding, const jorvane::AnimationEvaluationOutput* pose)
{
    m_InputsChanged = false;
    ForEachAnimationInput([&](AnimationPlayable& source, int) { source.ApplyPoseToInputs(binding, pose); });
}

void AnimationPlayable::CollectAnimationEvents(dynamic_array<AnimationEventRange>& ranges, float weight)
{
    // Weights multiply on the way down: 0.5 passed in and an input weight of 0.5 hand 0.25 to the
    // source.
    ForEachAnimationInput([&](AnimationPlayable& source, int i) { source.CollectAnimationEvents(ranges, weight * GetInputWeight(i)); });
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimationPlayable*>& playables)
{
    ForEachAnimationInput([&](AnimationPlayable& source, int) { source.CollectControllerPlayables(playables); });
}

void AnimationPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    ForEachAnimationInput([&](AnimationPlayable& source, int) { source.CollectClipPlayables(playables); });
}

void AnimationPlayable::AttachUserList(ObjectUserList& users)
{
    ForEachAnimationInput([&](AnimationPlayable& source, int) { source.AttachUserList(users); });
}

void AnimationPlayable::AllocateEvaluationMemory(const AnimationEvaluationBinding&)
{
    MarkMemoryAllocated(true);
}

void AnimationPlayable::FreeEvaluationMemory()
{
    m_MemoryAllocated = false;
}

bool AnimationPlayable::InputsChanged() const
{
    if (m_InputsChanged)
        return true;
    // Only a connection (which raises the serial) can mark a node below as changed or bring a
    // changed one below this node, so an earlier "nothing changed" stands while the serial does.
    const uint64_t serial = GetConnectionSerial();
    if (m_UnchangedAtSerial.load(std::memory_order_relaxed) == serial)
        return false;
    for (int i = 0; i < GetInputCount(); ++i)
        if (const AnimationPlayable* source = GetAnimationInput(i))
            if (source->InputsChanged())
                return true;
    // Stores the serial read before the walk, so a connection made meanwhile leaves a mismatch and
    // the next call walks again.
    m_UnchangedAtSerial.store(serial, std::memory_order_relaxed);
    return false;
}

bool AnimationPlayable::AnyInputRequiresRebuild() const
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (const AnimationPlayable* source = GetAnimationInput(i))
            if (source->AnyInputRequiresRebuild())
                return true;
    return false;
}

Object* AnimationPlayable::GetSourceAsset() const
{
    return nullptr;
}

void AnimationPlayable::SetEventWeight(float)
{
}

const jorvane::HumanPoseMask& BodyMask(const AnimationEvaluationInput& input)
{
    // Static, so that the returned reference stays valid when the input brings no mask.
    static const jorvane::HumanPoseMask kFullBody = jorvane::human::FullBodyMask();
    return input.bodyMask != nullptr ? *input.bodyMask : kFullBody;
}
