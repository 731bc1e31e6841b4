/*
 * Keeps an Animator's set of bound outputs in step with this output's source, port and target, and
 * supplies the graph with the two callbacks that run the Animator's passes. The setters share one
 * pattern: Unbind while the old values still stand, store the new value, then Rebind. Destroy and
 * the loss of the target stop after the unbinding.
 */
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"

#include <cstring>
#include <new>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorEvaluation.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Utilities/CRC32.h"

AnimationPlayableOutput::AnimationPlayableOutput(PlayableGraph* graph, uint32_t nameHash) : PlayableOutput(graph, nameHash) {}

AnimationPlayableOutput::~AnimationPlayableOutput() = default;

AnimationPlayableOutput* AnimationPlayableOutput::Create(PlayableGraph& graph, const char* name)
{
    // The block is checked before anything touches the graph, so a failed allocation returns null
    // and adds no output.
    void* block = AllocateDirectorObject(sizeof(AnimationPlayableOutput));
    if (block == nullptr)
        return nullptr;
    // A null name is hashed as zero bytes and so gets the same id as an empty one.
    const uint32_t nameHash = CRCDone(CRCFeed(CRCBegin(), name, name != nullptr ? std::strlen(name) : 0));
    AnimationPlayableOutput* output = new (block) AnimationPlayableOutput(&graph, nameHash);
    graph.AddOutput(*output);
    return output;
}

ScriptingClassPtr AnimationPlayableOutput::GetScriptingType() const
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    return classes != nullptr ? classes->animationPlayableOutput : nullptr;
}

bool AnimationPlayableOutput::IsOfType(ScriptingClassPtr klass) const
{
    return (klass != nullptr && klass == GetScriptingType()) || PlayableOutput::IsOfType(klass);
}

int AnimationPlayableOutput::FirstPassRow(int updateMode, bool worldPlaying)
{
    // A world that is not playing ignores the update mode. In a playing one, animate physics gives
    // kDirectorFixedUpdate here and kDirectorFixedUpdatePostPhysics in SecondPassRow; normal and
    // unscaled time share the other pair.
    if (!worldPlaying)
        return kDirectorUpdate;
    return updateMode == kAnimatorUpdateAnimatePhysics ? kDirectorFixedUpdate : kDirectorUpdateAnimationBegin;
}

int AnimationPlayableOutput::SecondPassRow(int updateMode, bool worldPlaying)
{
    if (!worldPlaying)
        return kDirectorLateUpdate;
    return updateMode == kAnimatorUpdateAnimatePhysics ? kDirectorFixedUpdatePostPhysics : kDirectorUpdateAnimationEnd;
}

void AnimationPlayableOutput::AppendRowCallbacks(dynamic_array<PlayableRowCallbackPair>& pairs)
{
    Animator* target = GetTarget();
    const int mode = target != nullptr ? target->GetUpdateMode() : kAnimatorUpdateNormal;
    const bool playing = IsWorldPlaying();
    pairs.push_back(PlayableRowCallbackPair{&EvaluatePass1, FirstPassRow(mode, playing)});
    pairs.push_back(PlayableRowCallbackPair{&EvaluatePass2, SecondPassRow(mode, playing)});
}

bool AnimationPlayableOutput::SetSourcePlayable(Playable* playable)
{
    Unbind();
    const bool set = PlayableOutput::SetSourcePlayable(playable);
    Rebind();
    return set;
}

void AnimationPlayableOutput::OnObjectDestroyed(Object* object)
{
    PlayableOutput::OnObjectDestroyed(object);
    if (object != nullptr && object->GetInstanceID() == m_Target.GetInstanceID())
    {
        // Unbind finds the Animator through m_Target, so the reference is cleared after it.
        Unbind();
        m_Target = nullptr;
    }
}

void AnimationPlayableOutput::SetSourceOutputPort(int port)
{
    Unbind();
    PlayableOutput::SetSourceOutputPort(port);
    Rebind();
}

void AnimationPlayableOutput::OnSourceTopologyChanged()
{
    if (Animator* target = GetTarget())
        target->OnOutputSourceChanged(GetSourcePlayable(), GetSourceOutputPort());
}

void AnimationPlayableOutput::Destroy()
{
    Unbind();
    m_Target = nullptr;
    ReleaseOutput();
}

Animator* AnimationPlayableOutput::GetTarget() const { return m_Target.Resolve(); }

void AnimationPlayableOutput::SetTarget(Animator* animator)
{
    Unbind();
    m_Target = animator;
    Rebind();
}

void AnimationPlayableOutput::Unbind()
{
    // A destroyed source still counts here, unlike in Rebind: an output whose playable died while
    // bound has to be removable from the Animator, but must not be added again.
    Animator* target = GetTarget();
    if (target != nullptr && GetSourcePlayableEvenIfDestroyed() != nullptr)
        target->RemoveBoundOutput(*this);
}

void AnimationPlayableOutput::Rebind()
{
    Animator* target = GetTarget();
    if (target != nullptr && GetSourcePlayable() != nullptr)
        target->AddBoundOutput(*this);
}
