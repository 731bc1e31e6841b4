/*
 * Ties an animated object to its avatar, to the properties its clips write and to the playables
 * that drive it. Initialize runs the chain: the avatar set, the graph and controller playable, the
 * generic bindings, then evaluation memory for the playables. The steps share avatarBindSet,
 * evaluationSet and bindingContext, and later ones read what earlier ones left, so their order
 * matters. Outputs attach through AddBoundOutput, which drops the bindings so that a later
 * Initialize builds them for the new set of clips. Renderer events drive culling, which pauses
 * playables or evaluates at once when the object becomes visible. Asset messages end in
 * ClearObject, which takes the bindings down again.
 */
#include "Runtime/Animation/Animator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorEvaluation.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarRootSearch.h"
#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/StringFormat.h"

using namespace jorvane;

namespace
{
    // The renderer material-property binding kind: the generic bindings write those renderers'
    // property blocks.
    constexpr int32_t kAnimatorRendererMaterialBinding = 22;

    // Every animation playable of the subtree, depth first (the root first).
    template<class F>
    void AnimatorWalkSubtree(AnimationPlayable& playable, F&& f)
    {
        // The node comes before its inputs, and empty inputs are skipped. f runs once per path, so
        // a playable that feeds two parents is visited twice.
        f(playable);
        for (int i = 0; i < playable.GetInputCount(); ++i)
            if (AnimationPlayable* source = playable.GetAnimationInput(i))
                AnimatorWalkSubtree(*source, f);
    }

    uint64_t AnimatorChangeMask(int32_t updateMode)
    {
        // Only the physics update mode asks the dispatcher for a mask. Other modes, or a missing
        // dispatcher, give 0, which WriteDefaultValues hands on to the transform writers.
        if (updateMode != kAnimatorUpdateAnimatePhysics)
            return 0;
        TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
        return dispatch != nullptr ? dispatch->GetSystemMaskForInterests(64) : 0;
    }

    // The renderer lists store instance IDs, not pointers, so a renderer may be gone by the time
    // it is looked up; callers have to test the result for null.
    Renderer* AnimatorRendererOf(int32_t instanceID) { return dynamic_cast<Renderer*>(PPtrResolveInstanceID(instanceID, TYPEOF(Renderer))); }
}

// ---- Construction and serialization ------------------------------------------------------------

Animator::Animator(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode),
      boundOutputs(kMemDynamicArray),
      controllerPlayables(kMemAnimation),
      observedRenderers(kMemDynamicArray),
      animatedRenderers(kMemDynamicArray),
      avatarUserNode(this),
      clipUsers(this),
      controllerUsers(this),
      clips(kMemDynamicArray),
      animationEvents(kMemAnimation),
      allocator(kMemAnimation)
{
}

// Both releases reset the pointers they free, so after a clean-up that already ran ClearObject
// they find nothing left to release.
Animator::~Animator()
{
    // Normally released by the clean-up before deletion; an object deleted without it frees here.
    ReleaseEvaluationSet();
    ReleaseAvatarBindSet();
}

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    // This number describes the layout written below; the IsOldVersion test compares stored data
    // against older numbers, so a change of layout needs a new version and its own conversion.
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    // Data of version 2 and older said whether the Animator animates physics.
    if (transfer.IsSafeRead() && transfer.IsOldVersion(2))
    {
        bool animatePhysics = false;
        transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        // Replaces the m_UpdateMode transferred just above. Old data holding true becomes the
        // physics mode; false, or a field that was not found, becomes the normal mode because the
        // local starts as false.
        m_UpdateMode = animatePhysics ? kAnimatorUpdateAnimatePhysics : kAnimatorUpdateNormal;
    }
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion");
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending");
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy");
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization");
    transfer.Transfer(m_KeepAnimatorControllerStateOnDisable, "m_KeepAnimatorControllerStateOnDisable");
    transfer.Align();
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(Animator)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(Animator)

void Animator::Reset()
{
    Behaviour::Reset();
    m_CullingMode = kAnimatorAlwaysAnimate;
    m_UpdateMode = kAnimatorUpdateNormal;
    m_ApplyRootMotion = false;
    m_KeepAnimatorControllerStateOnDisable = false;
    // True lets an object without an avatar still be animated: BindAvatar builds its own avatar
    // constant only in this case.
    m_HasTransformHierarchy = true;
}

Avatar* Animator::GetAvatar() const { return m_Avatar.Resolve(); }
// Only stores the reference. Bindings made from the previous avatar stay in use until ClearObject
// or Initialize runs.
void Animator::SetAvatar(Avatar* avatar) { m_Avatar = avatar; }
RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const { return m_Controller.Resolve(); }
// Only stores the reference. An existing controllerPlayable keeps its old controller, because
// CreateControllerPlayable makes a new one only when there is none; DestroyControllerPlayable has
// to run before the change can take effect.
void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller) { m_Controller = controller; }

// ---- Object life -------------------------------------------------------------------------------

void Animator::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeAfterLoad(mode);
    // False, so loading does not overwrite the object's current values with animation defaults.
    Rebind(false);
}

void Animator::CleanupBeforeDelete()
{
    // Runs while the controller playable still exists, because freeing the evaluation memory walks
    // that playable's subtree.
    ClearObject();
    if (PlayableGraph* own = ResolveGraph())
    {
        // Needed although ClearObject ran: that call keeps the playable while the Animator is
        // still managed or when it is set to keep its controller state.
        DestroyControllerPlayable();
        // The graph dies later, through the director's commands: its output forgets this Animator now.
        if (AnimationPlayableOutput* ownOutput = ResolveOwnOutput())
        {
            (void)ownOutput->SetSourcePlayable(nullptr);
            ownOutput->SetTarget(nullptr);
        }
        if (DirectorManager* director = GetDirectorManager())
            director->DestroyGraph(graph);
        else
            own->DestroyAll();
        // With the handles reset, ResolveGraph and ResolveOwnOutput no longer lead to the graph
        // that was just given up.
        graph = HPlayableGraph{};
        output = HPlayableOutput{};
    }
    // Every output still bound unbinds itself on hearing that its target goes.
    while (!boundOutputs.empty())
    {
        // The size is compared after the call to see whether the output took its own record off
        // the list.
        const size_t before = boundOutputs.size();
        if (PlayableOutput* bound = boundOutputs[0].output.Resolve())
            bound->OnObjectDestroyed(this);
        // A record whose output no longer resolves, or did not unbind itself, is erased by hand.
        // Without this the loop would meet the same first record forever.
        if (boundOutputs.size() == before)
            boundOutputs.erase(boundOutputs.begin());
    }
    // The callbacks carry this object as their user data, so they must be removed before it is
    // deleted.
    StopObservingRenderers();
    Behaviour::CleanupBeforeDelete();
}

void Animator::AddToManager()
{
    // Graph and controller playable are created only if missing. After a plain RemoveFromManager
    // both still exist, and enabling again resumes them through the Play below.
    if (!graph.IsValid())
        CreatePlayableGraph();
    if (controllerPlayable == nullptr)
        CreateControllerPlayable();
    if (PlayableGraph* own = ResolveGraph())
        own->Play();
}

void Animator::RemoveFromManager()
{
    // Only stops the graph. The graph, its playables and the bindings are kept; ClearObject is
    // what takes bindings down.
    if (PlayableGraph* own = ResolveGraph())
        own->Stop();
}

void Animator::Deactivate(int operation)
{
    // The base call goes first because ClearObject tests IsAddedToManager to decide whether to
    // stop the graph and drop the controller playable, and must see the state this call leaves.
    Behaviour::Deactivate(operation);
    ClearAnimatedRenderers();
    ClearObject();
    StopObservingRenderers();
}

void Animator::SetGraphRow()
{
    // The row decides in which phase of the player loop the graph is updated. It is derived from
    // m_UpdateMode at the moment of the call, so a later change of mode needs another call.
    if (PlayableGraph* own = ResolveGraph())
        own->SetRow(m_UpdateMode == kAnimatorUpdateAnimatePhysics ? kDirectorFixedUpdate : kDirectorUpdateAnimationBegin);
}

void Animator::GetControllerBehaviourInstanceIDs(dynamic_array<int32_t>& ids)
{
    // On this return ids keeps whatever the caller had in it; otherwise its content is replaced as
    // a whole.
    if (GetRuntimeAnimatorController() == nullptr || controllerPlayable == nullptr)
        return;
    const dynamic_array<int32_t>& source = controllerPlayable->GetBehaviourInstanceIDs();
    ids.assign(source.begin(), source.end());
}

PlayableGraph* Animator::ResolveGraph() const { return graph.Resolve(); }

// The cast relies on output being set in one place, CreatePlayableGraph, from an
// AnimationPlayableOutput.
AnimationPlayableOutput* Animator::ResolveOwnOutput() const { return static_cast<AnimationPlayableOutput*>(output.Resolve()); }

// ---- Binding -----------------------------------------------------------------------------------

void Animator::Rebind(bool writeDefaults)
{
    if (writeDefaults)
    {
        // Must come before the controller playable is destroyed and before Initialize clears the
        // bindings: it writes through the old bindings and reads the controller's current
        // parameter values.
        WriteDefaultValues();
        DestroyControllerPlayable();
    }
    // With the writing-back flag set, the bindings and the observed renderers stay as they are.
    // Initialize and ClearObject make the same test, so a rebind asked for during write-back does
    // nothing here.
    if ((flags & kAnimatorWritingBack) == 0)
    {
        Initialize();
        SetupCulling();
    }
}

bool Animator::EnsureInitialized()
{
    if (!IsInitialized())
        Initialize();
    // The speed is handed over on each call because SetSpeed stores it even when there is no
    // playback state yet, and Initialize may just have created one.
    if (GetRuntimeAnimatorController() != nullptr && controllerPlayable != nullptr)
        if (ControllerPlaybackState* playback = controllerPlayable->GetPlaybackState())
            playback->speed = speed;
    // Asked again rather than assumed: Initialize gives up on an inactive object, on a missing
    // avatar constant and on clips that yield no values.
    return IsInitialized();
}

void Animator::Initialize()
{
    if ((flags & kAnimatorWritingBack) != 0)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    // An inactive object is left unbound, and its present state is not even cleared; the test
    // stands before ClearObject.
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    ClearObject();
    BindAvatar();
    // Happens when the avatar has no constant and the object has no transform hierarchy to build
    // one for. Nothing further can be bound then.
    if (avatarBindSet.avatarConstant == nullptr)
        return;
    // The order is fixed by what each step needs. The controller playable lives in the graph, the
    // generic bindings collect clips from the playables of the bound outputs, the playables
    // allocate memory from the resulting context, and the renderers are read from the finished
    // bindings.
    CreatePlayableGraph();
    CreateControllerPlayable();
    BindGenericProperties();
    BindPlayables();
    CollectAnimatedRenderers();
}

void Animator::BindAvatar()
{
    AvatarConstant* constant = nullptr;
    if (Avatar* avatar = GetAvatar())
    {
        constant = avatar->GetAvatarConstant();
        // Joins the avatar's user list even if its constant is missing; ClearObject takes the node
        // out again.
        avatar->GetUsers().AddUser(avatarUserNode);
    }
    bool owned = false;
    if (constant == nullptr)
    {
        if (!m_HasTransformHierarchy)
            return;
        // Without an avatar constant, one is built from no skeleton and no human, with -1 as the
        // last index, so that the rest of the binding has a constant to work with.
        constant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), allocator);
        if (constant == nullptr)
            return;
        owned = true;
    }
    avatarBindSet.avatarConstant = constant;
    // Separates a constant built here, which ReleaseAvatarBindSet destroys, from one that belongs
    // to the avatar asset and must outlive this set.
    avatarBindSet.ownsAvatarConstant = owned;
    avatarBindSet.memory = CreateAvatarMemory(*constant, allocator);
    avatarBindSet.dataSet = CreateAvatarDataSet(*constant, allocator);
    avatarBindSet.workspace = CreateAvatarWorkspace(*constant, allocator);
    avatarBindSet.output = CreateAvatarOutput(*constant, m_HasTransformHierarchy, allocator);

    Transform& own = *static_cast<Transform*>(GetGameObject().GetTransformComponent());
    Transform* root = nullptr;
    if (const Skeleton* skeleton = constant->m_AvatarSkeleton.Get())
        root = FindAvatarRoot(skeleton, constant->m_SkeletonNameIDArray.Get(), constant->m_SkeletonNameIDCount, own, m_HasTransformHierarchy);
    // No skeleton, or no match for it among the transforms, makes the object's own transform the
    // root, so evaluationSet.root is set whenever binding gets this far.
    if (root == nullptr)
        root = &own;
    evaluationSet.root = root;
    // With a hierarchy the skeleton is bound to the real transforms; without one only the exposed
    // transforms are available. BindGenericProperties makes the same choice and, in the second
    // case, needs this result.
    avatarBindSet.skeletonBindings = m_HasTransformHierarchy ? BindSkeletonToHierarchy(*root, constant, allocator)
                                                             : BindSkeletonToExposedTransforms(*root, constant, allocator);
    avatarBindSet.initialized = true;
    if (avatarBindSet.memory != nullptr)
    {
        // Seeds the avatar's stored transform from where the object stands now, so that the first
        // evaluation does not start from whatever the fresh memory holds.
        const Vector3f p = own.GetPosition();
        const Quaternionf q = own.GetRotation();
        const Vector3f s = own.GetLossyScale();
        avatarBindSet.memory->m_AvatarX.t = float3(p.x, p.y, p.z);
        avatarBindSet.memory->m_AvatarX.q = float4(q.x, q.y, q.z, q.w);
        avatarBindSet.memory->m_AvatarX.s = float3(s.x, s.y, s.z);
    }
}

void Animator::ReleaseAvatarBindSet()
{
    AvatarBindSet& set = avatarBindSet;
    // The parts built from the avatar constant go first and the constant last. It is destroyed
    // only if this Animator owns it.
    if (set.skeletonBindings != nullptr)
        DestroySkeletonBinding(set.skeletonBindings, allocator);
    if (set.output != nullptr)
        DestroyAvatarOutput(set.output, allocator);
    if (set.workspace != nullptr)
        DestroyAvatarWorkspace(set.workspace, allocator);
    DeallocateIfNotNull(set.dataSet, allocator);
    DeallocateIfNotNull(set.memory, allocator);
    if (set.ownsAvatarConstant)
        DestroyAvatarConstant(set.avatarConstant, allocator);
    // Back to the empty state, so that a second release finds no pointers and BindAvatar starts
    // afresh.
    set = AvatarBindSet();
}

void Animator::ReleaseEvaluationSet()
{
    if (evaluationSet.bindings != nullptr)
        DestroyGenericBindings(evaluationSet.bindings, allocator);
    evaluationSet.bindings = nullptr;
    // A null release function marks a set borrowed from the controller: the pointer is forgotten
    // but the set is not freed. Only a set built by BindGenericProperties carries a function.
    if (evaluationSet.clipBindings != nullptr && evaluationSet.releaseClipBindings != nullptr)
        evaluationSet.releaseClipBindings(evaluationSet.clipBindings, allocator);
    evaluationSet.clipBindings = nullptr;
    evaluationSet.releaseClipBindings = nullptr;
}

void Animator::BindGenericProperties()
{
    clips.clear();
    for (const AnimatorBoundOutput& record : boundOutputs)
        if (AnimationPlayable* playable = FindAnimationPlayable(record))
            playable->CollectClips(clips);

    AnimationSetBindings* clipBindings = nullptr;
    void (*release)(AnimationSetBindings*, memory::Allocator&) = nullptr;
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    // A controller with exactly one bound output can lend its ready-made set, and release stays
    // null. With two outputs, or with no controller, the clips of the outputs have to be merged
    // into a set of our own, and release is set so that it gets freed.
    if (controller != nullptr && boundOutputs.size() == 1)
    {
        clipBindings = controller->GetAnimationSetBindings();
        // Leaves before anything is released, so the evaluation set stays as it was on entry.
        if (clipBindings == nullptr)
            return;
    }
    else
    {
        clipBindings = CreateAnimationSetBindings(clips.data(), uint32_t(clips.size()), allocator);
        release = &DestroyAnimationSetBindings;
        // Ties clipUsers to the playables and clips that the new set was built from; ClearBindings
        // undoes it. In the borrowed case no such links are made here.
        for (const AnimatorBoundOutput& record : boundOutputs)
            if (AnimationPlayable* playable = FindAnimationPlayable(record))
                playable->AttachUserList(clipUsers);
        for (AnimationClip* clip : clips)
            if (clip != nullptr)
                clip->AddUser(clipUsers);
    }

    // The previous set goes only once its successor is known. If the controller lends the same set
    // again, it survives this call, because a borrowed set has no release function.
    ReleaseEvaluationSet();
    // These values were laid out for the old bindings, so they go too; InitAvatarOutputValues
    // below makes them anew for the new layout.
    if (avatarBindSet.output != nullptr)
        ReleaseAvatarOutputValues(avatarBindSet.output, allocator);
    evaluationSet.clipBindings = clipBindings;
    evaluationSet.releaseClipBindings = release;
    if (clipBindings == nullptr || evaluationSet.root == nullptr)
        return;
    const AvatarConstant* constant = avatarBindSet.avatarConstant;
    // The first builder looks for targets below the root transform; the second also needs the
    // exposed skeleton bindings. If those are missing, bindings stays null and the test below
    // gives up.
    if (m_HasTransformHierarchy)
        evaluationSet.bindings = BuildGenericBindings(*clipBindings, *evaluationSet.root, constant, m_AllowConstantClipSamplingOptimization, allocator);
    else if (avatarBindSet.skeletonBindings != nullptr)
        evaluationSet.bindings = BuildExposedGenericBindings(*clipBindings, *evaluationSet.root, constant, *avatarBindSet.skeletonBindings,
                                                             m_AllowConstantClipSamplingOptimization, allocator);
    const ValueBinding* values = evaluationSet.bindings != nullptr ? evaluationSet.bindings->valueBinding : nullptr;
    if (values == nullptr || values->constant == nullptr || values->values == nullptr)
    {
        // A set without values binds nothing: the Animator stays uninitialized.
        ReleaseEvaluationSet();
        return;
    }

    // Motion output is wanted if any one of four things holds: root motion is applied, the avatar
    // is human, it names a root motion bone, or the clip set has root motion. For example, with
    // the setting off, a non-human avatar whose bone index is 3 still gets it, while -1 leaves the
    // decision to the clips.
    bool withMotion = m_ApplyRootMotion;
    if (!withMotion && constant != nullptr)
        withMotion = constant->m_Human.Get() != nullptr || constant->m_RootMotionBoneIndex != -1;
    if (!withMotion && clipBindings->animationSet != nullptr)
        withMotion = clipBindings->animationSet->hasRootMotion;
    if (avatarBindSet.output != nullptr)
    {
        InitAvatarOutputValues(*avatarBindSet.output, withMotion, *values->constant, allocator);
        // The output starts as a copy of the defaults, so it holds usable values before anything
        // has been evaluated.
        if (avatarBindSet.output->values != nullptr)
            ValueArrayCopy(*values->values, *avatarBindSet.output->values);
    }
    // The context keeps raw pointers into the sets that were just replaced, so it has to be
    // rebuilt here.
    RefreshBindingContext();
}

void Animator::BindPlayables()
{
    // Refreshed again because BindGenericProperties has returns that skip its own refresh, and the
    // nodes below must not be given a context that points into a released set.
    RefreshBindingContext();
    for (const AnimatorBoundOutput& record : boundOutputs)
    {
        AnimationPlayable* playable = FindAnimationPlayable(record);
        if (playable == nullptr)
            continue;
        // Memory is freed before it is allocated because its layout follows the bindings, which
        // may have changed. Clearing the request marks the node as up to date with this context.
        AnimatorWalkSubtree(*playable, [this](AnimationPlayable& node) {
            node.FreeEvaluationMemory();
            node.AllocateEvaluationMemory(bindingContext);
            node.ClearRebindRequested();
        });
        // Comes after the walk, when the whole subtree has its memory.
        playable->ApplyPoseToInputs(bindingContext, nullptr);
    }
    // Worked out afresh over the controller playables of all bound outputs, not just the
    // Animator's own, so a behaviour that left with its playable no longer counts.
    hasStateMachineBehaviours = false;
    for (AnimatorControllerPlayable* playable : controllerPlayables)
        if (playable->HasBehaviours())
            hasStateMachineBehaviours = true;
}

void Animator::ClearBindings()
{
    // Drops what depends on the clips and keeps the avatar set. The walk covers only the
    // Animator's own controller playable; playables of other outputs have their memory replaced
    // when BindPlayables next visits them.
    clips.clear();
    ReleaseEvaluationSet();
    if (controllerPlayable != nullptr)
        AnimatorWalkSubtree(*controllerPlayable, [](AnimationPlayable& node) { node.FreeEvaluationMemory(); });
    clipUsers.Clear();
}

void Animator::ClearObject()
{
    if ((flags & kAnimatorWritingBack) != 0)
        return;
    // Listeners are told before anything is freed, while the bindings they may refer to still
    // exist.
    Object::InvokeEventCallbacks(this, kObjectEventAnimatorClearEvaluation);
    // Waits for work still pending on the fence before the buffers below are released.
    if (!skinningFence.IsEmpty())
        SyncFence(skinningFence);
    ReleaseAvatarBindSet();
    ClearBindings();
    // A managed Animator keeps its graph running through a rebind. An unmanaged one is stopped and
    // also loses its controller playable, and with it the parameters and states, unless it is set
    // to keep them; a kept playable is picked up again by CreateControllerPlayable.
    if (!IsAddedToManager())
        if (PlayableGraph* own = ResolveGraph())
        {
            own->Stop();
            if (!m_KeepAnimatorControllerStateOnDisable)
                DestroyControllerPlayable();
        }
    avatarUserNode.Clear();
}

void Animator::DestroyControllerPlayable()
{
    AnimatorControllerPlayable* playable = controllerPlayable;
    if (playable == nullptr)
        return;
    if (PlayableGraph* own = ResolveGraph())
    {
        // The playable and its handle are held in locals, so the destruction below does not depend
        // on the member if detaching the source leads to a change of it.
        const HPlayable handle = playable->GetHandle();
        // The output is detached first, so that it is not left with a source that is being
        // destroyed.
        if (AnimationPlayableOutput* ownOutput = ResolveOwnOutput())
            (void)ownOutput->SetSourcePlayable(nullptr);
        own->DestroyPlayable(handle);
    }
    // Cleared even when the graph no longer resolves, since the pointer is of no use without the
    // graph that held the playable.
    controllerPlayable = nullptr;
    controllerUsers.Clear();
}

void Animator::WriteDefaultValues()
{
    AnimatorGenericBindings* bindings = evaluationSet.bindings;
    // All of these are needed to write anything; an Animator that was never bound leaves its
    // targets untouched.
    if (bindings == nullptr || avatarBindSet.skeletonBindings == nullptr || bindings->valueBinding == nullptr ||
        bindings->valueBinding->values == nullptr || bindings->valueBinding->constant == nullptr)
        return;
    ValueArray& defaults = *bindings->valueBinding->values;
    const ValueArrayConstant& layout = *bindings->valueBinding->constant;

    // Parameters that clip curves animate start from the controller's current values.
    if (GetRuntimeAnimatorController() != nullptr && controllerPlayable != nullptr)
    {
        const ControllerConstant* controller = controllerPlayable->GetControllerConstant();
        const ControllerMemory* memory = controllerPlayable->GetControllerMemory();
        const int32_t* curveMap = controllerPlayable->GetParameterCurveMap();
        const ValueArrayConstant* parameters = controller != nullptr ? controller->m_Values.Get() : nullptr;
        const ValueArray* current = memory != nullptr ? memory->m_Values.Get() : nullptr;
        if (parameters != nullptr && current != nullptr && curveMap != nullptr)
            for (uint32_t p = 0; p < parameters->m_Count; ++p)
            {
                // The map gives, per controller parameter, its entry in the bound value layout. A
                // negative or too large entry means that no bound value belongs to the parameter,
                // and it is skipped.
                const int32_t entry = curveMap[p];
                if (entry < 0 || uint32_t(entry) >= layout.m_Count)
                    continue;
                const ValueConstant& from = parameters->m_ValueArray[p];
                const ValueConstant& to = layout.m_ValueArray[entry];
                // Only float targets are filled. The index is checked against the actual array, as
                // is the source index for each type below.
                if (to.m_Type != kFloatType || to.m_Index >= defaults.m_FloatCount)
                    continue;
                // Each parameter type is turned into a float: an int of 3 becomes 3.0, a set bool
                // or trigger 1.0, an unset one 0.0. The value goes into the stored defaults
                // themselves, so later writes from them see it too.
                if (from.m_Type == kFloatType && from.m_Index < current->m_FloatCount)
                    defaults.m_FloatValues[to.m_Index] = current->m_FloatValues[from.m_Index];
                else if (from.m_Type == kIntType && from.m_Index < current->m_IntCount)
                    defaults.m_FloatValues[to.m_Index] = float(current->m_IntValues[from.m_Index]);
                else if ((from.m_Type == kBoolType || from.m_Type == kTriggerType) && from.m_Index < current->m_BoolCount)
                    defaults.m_FloatValues[to.m_Index] = current->m_BoolValues[from.m_Index] ? 1.0f : 0.0f;
            }
    }
    WriteFloatBindings(*bindings, defaults);
    WritePPtrBindings(*bindings, defaults);
    WriteDiscreteBindings(*bindings, defaults);

    const uint64_t mask = AnimatorChangeMask(m_UpdateMode);
    const AvatarConstant* constant = avatarBindSet.avatarConstant;
    // The default pose of a human avatar is written before the transform bindings, so where both
    // reach the same transform the bound default wins.
    if (constant != nullptr && constant->IsHuman() && constant->m_DefaultPose.Get() != nullptr)
        WriteSkeletonPose(*avatarBindSet.skeletonBindings, *constant->m_DefaultPose, 1, mask);
    Transform* own = m_ApplyRootMotion ? static_cast<Transform*>(GetGameObject().GetTransformComponent()) : nullptr;
    WriteTransformBindings(*bindings, defaults, own, mask);
}

void Animator::RefreshBindingContext()
{
    const AnimatorGenericBindings* bindings = evaluationSet.bindings;
    const ValueBinding* values = bindings != nullptr ? bindings->valueBinding : nullptr;
    if (values == nullptr)
    {
        // Without values, the context is emptied rather than left alone, so it does not keep
        // pointers into bindings that are gone.
        bindingContext = AnimationEvaluationBinding();
        return;
    }
    // Built in a fresh local and assigned whole at the end; a field that is not set on this pass
    // falls back to its default instead of keeping an earlier value.
    AnimationEvaluationBinding context;
    context.valueLayout = values->constant;
    context.defaultValues = values->values;
    context.bindingValues = values->constant;
    const AnimationSetBindings* clipBindings = evaluationSet.clipBindings;
    const AnimationSet* set = clipBindings != nullptr ? clipBindings->animationSet : nullptr;
    if (clipBindings != nullptr)
    {
        context.genericBindings = clipBindings->genericBindings;
        context.genericBindingCount = uint32_t(clipBindings->genericCount);
        context.clipBindings[0] = set;
        context.clipBindings[1] = clipBindings;
    }
    const AvatarConstant* constant = avatarBindSet.avatarConstant;
    context.avatar = constant;
    // Reads the node indices as an array of TransformValueIndices, so the two layouts have to stay
    // identical.
    context.transformBindings = reinterpret_cast<const TransformValueIndices*>(values->nodeValueIndices);
    if (set != nullptr)
    {
        context.clips = set->clips;
        context.clipCount = set->clipCount;
        // This index names an entry of the value layout, while the context wants the position
        // inside that entry's typed array. With 5 given, 12 entries and entry 5 holding m_Index 2,
        // rootValueIndex becomes 2. A negative or too large index leaves the default in place.
        const int32_t gravity = set->gravityWeightIndex;
        if (gravity >= 0 && values->constant != nullptr && uint32_t(gravity) < values->constant->m_Count)
            context.rootValueIndex = int32_t(values->constant->m_ValueArray[gravity].m_Index);
    }
    context.rootPositionIndex = bindings->rootPositionIndex;
    context.rootRotationIndex = bindings->rootRotationIndex;
    context.rootScaleIndex = bindings->rootScaleIndex;
    // -1 stands for not bound; one bound component out of position, rotation and scale is enough.
    context.rootTransformBound = context.rootPositionIndex != -1 || context.rootRotationIndex != -1 || context.rootScaleIndex != -1;
    context.useBindingCurveCount = bindings->constantsSkipped;
    const bool human = constant != nullptr && constant->IsHuman();
    // Human and generic root motion exclude each other here. The generic kind also needs the
    // motion output, which exists only if BindGenericProperties asked for it.
    context.rootMotionEvaluated = !human && avatarBindSet.output != nullptr && avatarBindSet.output->motion != nullptr;
    context.humanEvaluated = human;
    context.ikPass = avatarBindSet.dataSet != nullptr && avatarBindSet.dataSet->ikPass;
    context.animator = static_cast<Object*>(this);
    bindingContext = context;
}

// ---- Own graph ---------------------------------------------------------------------------------

void Animator::CreatePlayableGraph()
{
    // Makes repeated calls harmless: Initialize and AddToManager may both ask for the graph.
    if (graph.IsValid())
        return;
    DirectorManager* director = GetDirectorManager();
    if (director == nullptr)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    const core::string name = Format("%s.Animator", gameObject != nullptr ? gameObject->GetName() : "");
    PlayableGraph* own = director->CreateGraph(name.c_str());
    if (own == nullptr)
        return;
    // The graph and output handles are stored before SetTarget and SetSourcePlayable are called,
    // so code that these calls reach can already resolve them.
    graph = own->GetHandle();
    AnimationPlayableOutput* ownOutput = AnimationPlayableOutput::Create(*own, "AnimatorOuput");
    if (ownOutput != nullptr)
    {
        output = ownOutput->GetHandle();
        ownOutput->SetTarget(this);
        if (controllerPlayable != nullptr)
            (void)ownOutput->SetSourcePlayable(controllerPlayable);
    }
    // Only the unscaled mode leaves scaled time; the physics mode stays on scaled time and differs
    // by its row.
    own->SetTimeSource(m_UpdateMode == kAnimatorUpdateUnscaledTime ? kGraphTimeUnscaled : kGraphTimeScaled);
    SetGraphRow();
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    // Playables that run another controller and are not valid are rebuilt. The Animator's own
    // controller is left out, since CreateControllerPlayable looks after it.
    for (AnimatorControllerPlayable* playable : controllerPlayables)
        if (playable->GetController() != controller && !playable->IsValid())
            playable->Rebuild();
}

void Animator::CreateControllerPlayable()
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    if (controller == nullptr)
        return;
    PlayableGraph* own = ResolveGraph();
    if (controllerPlayable == nullptr && own != nullptr)
    {
        AnimatorControllerPlayable* playable = own->CreatePlayable<AnimatorControllerPlayable>();
        if (playable == nullptr)
            return;
        playable->SetController(controller);
        // Set before the playable is connected, because AddBoundOutput and RemoveBoundOutput
        // recognise the Animator's own output by comparing its source with this member.
        controllerPlayable = playable;
        if (AnimationPlayableOutput* ownOutput = ResolveOwnOutput())
            (void)ownOutput->SetSourcePlayable(playable);
        // Links this Animator and the controller through their user lists; the link is cut
        // wherever controllerPlayable is given up.
        ObjectUserList::AddMutual(controllerUsers, controller->GetUsers());
    }
    // Also reached when the playable already existed, so a graph that was stopped starts again.
    if (IsAddedToManager() && own != nullptr)
        own->Play();
}

// ---- Bound outputs -----------------------------------------------------------------------------

void Animator::AddBoundOutput(AnimationPlayableOutput& boundOutput)
{
    const HPlayableOutput handle = boundOutput.GetHandle();
    // An output is recorded once; adding it again changes nothing, not even its stored source or
    // port.
    for (const AnimatorBoundOutput& record : boundOutputs)
        if (record.output == handle)
            return;
    AnimatorBoundOutput record;
    record.output = handle;
    Playable* source = boundOutput.GetSourcePlayable();
    if (source != nullptr)
        record.source = source->GetHandle();
    // A negative port counts as 0: -1 gives 0, while 2 stays 2.
    record.sourcePort = boundOutput.GetSourceOutputPort() > 0 ? boundOutput.GetSourceOutputPort() : 0;
    // The output fed by the Animator's own controller playable goes to the front, so loops over
    // the records meet it before the others.
    if (source != nullptr && source == controllerPlayable)
        boundOutputs.insert(boundOutputs.begin(), record);
    else
        boundOutputs.push_back(record);
    // The clips that feed the values may have changed, so the present bindings no longer fit. The
    // new source then takes on the current pause state, and the list of controller playables is
    // gathered again.
    ClearBindings();
    ApplyCullingToPlayables();
    CollectControllerPlayables();
}

void Animator::RemoveBoundOutput(AnimationPlayableOutput& boundOutput)
{
    const HPlayableOutput handle = boundOutput.GetHandle();
    for (size_t i = 0; i < boundOutputs.size(); ++i)
    {
        if (!(boundOutputs[i].output == handle))
            continue;
        // The source is asked for even if already destroyed, because it is only compared, not
        // used. A match means that controllerPlayable must be dropped before it dangles.
        if (controllerPlayable != nullptr && boundOutput.GetSourcePlayableEvenIfDestroyed() == controllerPlayable)
        {
            controllerPlayable = nullptr;
            controllerUsers.Clear();
        }
        boundOutputs.erase(boundOutputs.begin() + ptrdiff_t(i));
        // AddBoundOutput admits one record per output, so there is no second one to look for;
        // leaving also avoids going on with shifted indices.
        break;
    }
    CollectControllerPlayables();
}

void Animator::OnOutputSourceChanged(Playable* source, int port)
{
    GameObject* gameObject = GetGameObjectPtr();
    // An inactive object is skipped; Initialize gathers everything when it next binds.
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    AnimationPlayable* playable = FindAnimationPlayable(source, port);
    if (playable != nullptr && playable->InputsChanged() && IsInitialized())
    {
        // Defaults are written through the old bindings first, so that properties which only the
        // old inputs animated do not stay at their last animated value. Only then are the bindings
        // cleared and built for the new inputs.
        WriteDefaultValues();
        ClearBindings();
        BindGenericProperties();
        BindPlayables();
    }
    // Tested again because the rebuild above may have ended without usable bindings.
    if (IsInitialized())
        RefreshBindingContext();
    CollectControllerPlayables();
}

AnimationPlayable* Animator::FindAnimationPlayable(Playable* source, int port)
{
    Playable* node = source;
    // Follows the ports down through playables of other kinds until it meets an animation
    // playable. If the source is a plain playable entered at port 1, its input 1 is taken next,
    // and that input's sourcePort becomes the port to follow. A port without an input gives null.
    int index = port > 0 ? port : 0;
    // Each step moves to an input; a graph without cycles ends within its node count.
    for (int steps = 0; node != nullptr && steps < 1 << 20; ++steps)
    {
        if (node->GetKind() == kPlayableKindAnimation)
            return AnimationPlayable::Cast(node);
        if (index >= node->GetInputCount())
            return nullptr;
        const PlayableInput& input = node->GetInput(index);
        node = input.source;
        index = input.sourcePort;
    }
    return nullptr;
}

AnimationPlayable* Animator::FindAnimationPlayable(const AnimatorBoundOutput& record)
{
    // A source that no longer resolves is null, so the search ends at once and callers skip the
    // record.
    return FindAnimationPlayable(record.source.Resolve(), record.sourcePort);
}

void Animator::CollectControllerPlayables()
{
    controllerPlayables.clear();
    dynamic_array<AnimationPlayable*> found(kMemTempAlloc);
    for (const AnimatorBoundOutput& record : boundOutputs)
        if (AnimationPlayable* playable = FindAnimationPlayable(record))
            playable->CollectControllerPlayables(found);
    for (AnimationPlayable* playable : found)
    {
        // The cast relies on CollectControllerPlayables adding nothing but controller playables.
        AnimatorControllerPlayable* controller = static_cast<AnimatorControllerPlayable*>(playable);
        controllerPlayables.push_back(controller);
        // A running maximum over all collections: layer counts of 2, then 4, then 1 leave it at 4.
        if (controller->GetLayerCount() > maxLayerCount)
            maxLayerCount = controller->GetLayerCount();
    }
}

// ---- Renderers and culling ---------------------------------------------------------------------

void Animator::CollectAnimatedRenderers()
{
    const AnimatorGenericBindings* bindings = evaluationSet.bindings;
    if (bindings == nullptr)
        return;
    const Object* previous = nullptr;
    for (uint32_t i = 0; i < bindings->floatCount; ++i)
    {
        const BoundCurve& bound = bindings->floatBindings[i];
        // Only the directly preceding target is compared, so a run of curves on one renderer gives
        // one entry: A, A, B is stored as A, B.
        if (bound.bindType != kAnimatorRendererMaterialBinding || bound.targetObject == nullptr || bound.targetObject == previous)
            continue;
        previous = bound.targetObject;
        animatedRenderers.push_back(bound.targetObject->GetInstanceID());
    }
}

void Animator::ClearAnimatedRenderers()
{
    // Hands back the property blocks that the material bindings wrote to; renderers that no longer
    // resolve are passed over.
    for (int32_t id : animatedRenderers)
        if (Renderer* renderer = AnimatorRendererOf(id))
            renderer->ReleaseCustomProperties();
    animatedRenderers.clear();
}

void Animator::StopObservingRenderers()
{
    for (int32_t id : observedRenderers)
        if (Renderer* renderer = AnimatorRendererOf(id))
            Object::RemoveEventCallback(renderer, &Animator::OnRendererEvent, this);
    observedRenderers.clear();
}

bool Animator::AnyObservedRendererVisible() const
{
    // One visible renderer in a scene is enough. With nothing observed the answer is false, so an
    // Animator that culls and has no renderers counts as invisible.
    for (int32_t id : observedRenderers)
        if (Renderer* renderer = AnimatorRendererOf(id))
            if (renderer->IsInScene() && (renderer->GetRendererData().flags & kRendererVisibleBit) != 0)
                return true;
    return false;
}

void Animator::SetupCulling()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // Starts from an empty list, so that a renderer is not observed twice when this runs again,
    // for instance after a renderer was added.
    StopObservingRenderers();
    if (m_CullingMode == kAnimatorAlwaysAnimate)
    {
        visible = true;
        return;
    }
    dynamic_array<Transform*> stack(kMemTempAlloc);
    stack.push_back(static_cast<Transform*>(gameObject->GetTransformComponent()));
    while (!stack.empty())
    {
        Transform* transform = stack.back();
        stack.pop_back();
        if (transform == nullptr)
            continue;
        // A renderer is listed only if the callback was accepted, so StopObservingRenderers
        // removes just those that were registered.
        if (Renderer* renderer = transform->GetGameObject().QueryComponent<Renderer>())
            if (Object::AddEventCallback(renderer, &Animator::OnRendererEvent, this))
                observedRenderers.push_back(renderer->GetInstanceID());
        // Pushed in reverse so that they come off the stack in order: children 0, 1, 2 go in as 2,
        // 1, 0 and 0 is taken first.
        for (size_t i = transform->GetChildCount(); i-- > 0;)
            stack.push_back(&transform->GetChild(i));
    }
    // Assigned directly instead of through SetVisible, so setting up does not trigger an
    // evaluation in the middle of a rebind.
    visible = AnyObservedRendererVisible();
}

void Animator::OnRendererEvent(void* userData, Object* renderer, int event)
{
    Animator* self = static_cast<Animator*>(userData);
    switch (event)
    {
        case kObjectEventBecameVisible:
            self->SetVisible(true);
            break;
        case kObjectEventBecameInvisible:
            // One renderer going out of sight does not hide the object; the remaining ones decide.
            self->SetVisible(self->AnyObservedRendererVisible());
            break;
        case kObjectEventWillDestroy:
        {
            dynamic_array<int32_t>& list = self->observedRenderers;
            const int32_t id = renderer != nullptr ? renderer->GetInstanceID() : 0;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i] == id)
                {
                    // The last entry fills the gap, as the order of the list carries no meaning.
                    // The entry is removed before visibility is worked out, so the dying renderer
                    // no longer counts.
                    list[i] = list.back();
                    list.pop_back();
                    break;
                }
            self->SetVisible(self->AnyObservedRendererVisible());
            break;
        }
        default:
            break;
    }
}

void Animator::SetVisible(bool value)
{
    // Only the change from hidden to visible calls for an evaluation; a second renderer coming
    // into view does not repeat it.
    const bool becameVisible = value && !visible;
    visible = value;
    if (IsAddedToManager() && becameVisible)
    {
        TimeManager* time = GetTimeManagerPtr();
        const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
        // Evaluates right away so that the object does not appear in the pose it had when it was
        // culled. With a delta of 0, as when time stands still, this is skipped.
        if (delta != 0.0f && EnsureInitialized() && avatarBindSet.memory != nullptr)
        {
            // Read before m_FirstEval is set on the next line, otherwise it would come out true
            // each time. In a mode other than complete culling, it is true only if the first
            // evaluation was still pending.
            const bool pass1 = m_CullingMode == kAnimatorCullCompletely || avatarBindSet.memory->m_FirstEval;
            avatarBindSet.memory->m_FirstEval = true;
            avatarBindSet.memory->m_SkeletonPoseOutputReady = false;
            dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
            for (const AnimatorBoundOutput& record : boundOutputs)
                if (PlayableOutput* bound = record.output.Resolve())
                    outputs.push_back(bound);
            UpdateAnimators(outputs.data(), int(outputs.size()), pass1, true, true);
        }
    }
    ApplyCullingToPlayables();
}

void Animator::ApplyCullingToPlayables()
{
    // Both conditions are needed: a hidden Animator in any other culling mode keeps its playables
    // running, and a visible one is set playing whatever its mode.
    const bool pause = !visible && m_CullingMode == kAnimatorCullCompletely;
    for (const AnimatorBoundOutput& record : boundOutputs)
        if (Playable* source = record.source.Resolve())
        {
            if (pause)
                source->Pause();
            else
                source->Play();
        }
}

// ---- Scripts -----------------------------------------------------------------------------------

void Animator::ConvertClipInfo(const AnimatorClipInfo& info, AnimatorClipInfo& out) const
{
    // A clip that no longer resolves is reported as ID 0, while its weight is still passed on.
    out.clipInstanceID = PPtrResolveInstanceID(info.clipInstanceID, TYPEOF(AnimationClip)) != nullptr ? info.clipInstanceID : 0;
    out.weight = info.weight;
}

void Animator::SetSpeed(float value)
{
    // Negative speeds and NaN become 0, since neither compares greater than 0. The value is kept
    // even without a playback state, and EnsureInitialized passes it on later.
    speed = value > 0.0f ? value : 0.0f;
    if (GetRuntimeAnimatorController() != nullptr && controllerPlayable != nullptr)
        if (ControllerPlaybackState* playback = controllerPlayable->GetPlaybackState())
            playback->speed = speed;
}

uint32_t Animator::SetTrigger(uint32_t id) { return SetTriggerOnPlayables(id, true); }

uint32_t Animator::ResetTrigger(uint32_t id) { return SetTriggerOnPlayables(id, false); }

uint32_t Animator::SetTriggerOnPlayables(uint32_t id, bool set)
{
    // Tells an Animator with nothing bound apart from one whose playables answered. With outputs
    // but no controller playable among them, the result is 0.
    if (boundOutputs.empty())
        return kAnimatorParameterNoBoundOutput;
    uint32_t status = 0;
    // The trigger goes to the controller playables of all bound outputs, and their status bits are
    // merged, so a bit says that at least one reported it, not which.
    for (AnimatorControllerPlayable* playable : controllerPlayables)
        status |= set ? playable->SetTrigger(id) : playable->ResetTrigger(id);
    return status;
}

// ---- Class -------------------------------------------------------------------------------------

namespace
{
    Animator& AnimatorOf(Component* receiver) { return *static_cast<Animator*>(receiver); }

    void AnimatorOnDidModifyController(Component* receiver, int, MessageData&)
    {
        Animator& animator = AnimatorOf(receiver);
        // The order matters: ClearObject frees the evaluation memory through the controller
        // playable, which therefore must still exist.
        animator.ClearObject();
        animator.DestroyControllerPlayable();
        RuntimeAnimatorController* own = animator.GetRuntimeAnimatorController();
        dynamic_array<AnimatorControllerPlayable*> playables(kMemTempAlloc);
        // Works on a copy, because destroying a playable can lead back to
        // CollectControllerPlayables, which empties and refills the member list.
        playables.assign(animator.controllerPlayables.begin(), animator.controllerPlayables.end());
        for (AnimatorControllerPlayable* playable : playables)
        {
            RuntimeAnimatorController* other = playable->GetController();
            // Only playables of other controllers that no longer have a constant are destroyed.
            // The Animator's own controller was dealt with above, and intact ones go on.
            if (other == nullptr || other == own || other->GetControllerConstant(false) != nullptr)
                continue;
            if (PlayableGraph* owner = playable->GetGraph())
                owner->DestroyPlayable(playable->GetHandle());
        }
    }

    // Only takes the bindings down; they are built again when something next calls Initialize, so
    // several messages in a row cost no repeated rebinds.
    void AnimatorOnAssetChanged(Component* receiver, int, MessageData&) { AnimatorOf(receiver).ClearObject(); }

    void AnimatorOnDidAddComponent(Component* receiver, int, MessageData& data)
    {
        Component* added = data.GetData<Component*>();
        // The observed renderers are gathered only by SetupCulling, so a renderer added later
        // would not count towards visibility without this.
        if (added != nullptr && dynamic_cast<Renderer*>(added) != nullptr)
            AnimatorOf(receiver).SetupCulling();
    }

    // A state-machine behaviour message method: declared below StateMachineBehaviour, taking the
    // long form (with the controller playable) or the short one.
    ScriptingMethodPtr AnimatorFindBehaviourMethod(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context, bool stateMessage)
    {
        AnimationScriptingClasses* animation = GetAnimationScriptingClasses();
        CommonScriptingClasses* common = GetCommonScriptingClasses();
        if (animation == nullptr || common == nullptr || method == nullptr)
            return nullptr;
        const char* name = ScriptingMethodGetName(method);
        ScriptingClassPtr longForm[4];
        ScriptingClassPtr shortForm[3];
        int longCount;
        if (stateMessage)
        {
            // The short form is the long one without its last parameter, the controller playable,
            // so the first three entries serve both: four or three parameters for state messages.
            ScriptingClassPtr l[4] = {animation->animator, animation->animatorStateInfo, common->int32, animation->animatorControllerPlayable};
            std::copy(l, l + 4, longForm);
            std::copy(l, l + 3, shortForm);
            longCount = 4;
        }
        else
        {
            // State-machine messages carry no state info, so the long form has three parameters
            // and the short one two.
            ScriptingClassPtr l[3] = {animation->animator, common->int32, animation->animatorControllerPlayable};
            std::copy(l, l + 3, longForm);
            std::copy(l, l + 2, shortForm);
            longCount = 3;
        }
        std::vector<ScriptingMethodPtr> methods;
        // Goes from the most derived class upwards, so an override wins over its parent's method.
        // It stops before StateMachineBehaviour itself, so a method declared only there counts as
        // not implemented.
        for (ScriptingClassPtr c = klass; c != nullptr && c != animation->stateMachineBehaviour; c = ScriptingClassGetParent(c))
        {
            methods.clear();
            ScriptingClassGetMethods(c, methods);
            for (ScriptingMethodPtr candidate : methods)
            {
                if (std::strcmp(ScriptingMethodGetName(candidate), name) != 0)
                    continue;
                // The count picks the form to check against. A method of the same name with
                // another count or other types is passed over, and the search continues with
                // further overloads and parent classes.
                const int count = ScriptingMethodGetParamCount(candidate);
                if (count == longCount && CheckMessageMethodParameters(candidate, klass, longForm, longCount, context))
                    return candidate;
                if (count == longCount - 1 && CheckMessageMethodParameters(candidate, klass, shortForm, longCount - 1, context))
                    return candidate;
            }
        }
        return nullptr;
    }

    ScriptingMethodPtr AnimatorCheckStateMessage(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
    {
        return AnimatorFindBehaviourMethod(method, klass, context, true);
    }
    ScriptingMethodPtr AnimatorCheckStateMachineMessage(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
    {
        return AnimatorFindBehaviourMethod(method, klass, context, false);
    }
}

namespace jorvane
{
    uint32_t AnimatorStringToHash(const char* text)
    {
        if (text == nullptr)
            return 0;
        // The CRC runs over the characters without the terminating zero; a null text gives 0
        // without being read.
        return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text)));
    }

    void InitializeAnimatorClass()
    {
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.RegisterHandler(TYPEOF(Animator), kOnDidModifyAnimatorControllerMessage, &AnimatorOnDidModifyController, nullptr);
        // A changed clip, a deleted clip and a changed avatar share one handler, since each makes
        // the current bindings stale. A changed controller has its own, because its playable has
        // to go as well.
        table.RegisterHandler(TYPEOF(Animator), kOnDidModifyMotionMessage, &AnimatorOnAssetChanged, nullptr);
        table.RegisterHandler(TYPEOF(Animator), kOnDidDeleteMotionMessage, &AnimatorOnAssetChanged, nullptr);
        table.RegisterHandler(TYPEOF(Animator), kOnDidModifyAvatarMessage, &AnimatorOnAssetChanged, nullptr);
        // The type given last describes the message's data and has to agree with the GetData call
        // in the handler.
        table.RegisterHandler(TYPEOF(Animator), kOnDidAddComponentMessage, &AnimatorOnDidAddComponent, TYPEOF(Component));

        // The checker must fit the message: the five state messages pass state info and use the
        // four-parameter form, the two state-machine messages below do not. With the wrong
        // checker, correctly declared script methods would not be found.
        RegisterScriptMessageMethod(22, &AnimatorCheckStateMessage, "OnStateEnter");
        RegisterScriptMessageMethod(23, &AnimatorCheckStateMessage, "OnStateExit");
        RegisterScriptMessageMethod(24, &AnimatorCheckStateMessage, "OnStateUpdate");
        RegisterScriptMessageMethod(25, &AnimatorCheckStateMessage, "OnStateMove");
        RegisterScriptMessageMethod(26, &AnimatorCheckStateMessage, "OnStateIK");
        RegisterScriptMessageMethod(27, &AnimatorCheckStateMachineMessage, "OnStateMachineEnter");
        RegisterScriptMessageMethod(28, &AnimatorCheckStateMachineMessage, "OnStateMachineExit");
    }

    void CleanupAnimatorClass() {}
}

void ProvideAnimatorClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::Animator, ConcreteClassImplementation<Animator>(&jorvane::InitializeAnimatorClass, &jorvane::CleanupAnimatorClass));
}
