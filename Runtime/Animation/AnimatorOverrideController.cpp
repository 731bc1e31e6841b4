/*
 * Answers the questions asked of a runtime controller by resolving the base controller on each
 * call and forwarding to it, except for clips and bindings, which are worked out here. Build drops
 * what was cached, refills the effective clip list and has the bindings made over it; Clear drops
 * both clip caches and the bindings together, since all three derive from the base controller and
 * the pairs. A change message reaches OnSourceChanged, which runs Invalidate: clear, tell the
 * users, tell scripts. Nothing is rebuilt at that point; the next query that finds a cache empty
 * or the bindings null does it.
 */
#include "Runtime/Animation/AnimatorOverrideController.h"

#include <algorithm>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"

namespace jorvane
{
    namespace
    {
        // One handler serves all three registered messages, since a changed base controller, a
        // changed clip and a deleted clip each make the caches stale. The cast relies on the
        // handler being registered for this type alone.
        void OnSourceChanged(Object* receiver, int, MessageData&) { static_cast<AnimatorOverrideController*>(receiver)->Invalidate(); }

        // Scripts hear that the controller became dirty: the managed controller's static hook runs its
        // dirty delegate. A controller no script has reached has no managed object to tell.
        void AocNotifyScriptsOfInvalidation(AnimatorOverrideController& controller)
        {
            ScriptingObjectPtr wrapper = controller.GetCachedScriptingObject();
            const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
            if (wrapper == nullptr || classes == nullptr || classes->animatorOverrideController_OnInvalidateOverrideController == nullptr)
                return;
            ScriptingInvocation invocation(classes->animatorOverrideController_OnInvalidateOverrideController);
            invocation.arguments.AddObject(wrapper);
            ScriptingObjectPtr exception = nullptr;
            invocation.Invoke(&exception);
        }

        // The first pair overriding a clip, or null.
        const AnimationClipOverride* FindOverride(const dynamic_array<AnimationClipOverride>& pairs, int32_t clip)
        {
            // Matches by instance id without resolving either clip. With pairs (A, X) and (A, Y) a
            // search for A gives the first, so the order of the list matters. The result points
            // into the list and must not be kept across a change to it.
            for (const AnimationClipOverride& pair : pairs)
                if (pair.m_OriginalClip.GetInstanceID() == clip)
                    return &pair;
            return nullptr;
        }
    }

    AnimatorOverrideController::AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode)
        : RuntimeAnimatorController(label, mode), m_Allocator(4096, label), m_ControllerLink(this), m_BaseClipsCache(label),
          m_EffectiveClipsCache(label)
    {
    }

    AnimatorOverrideController::~AnimatorOverrideController()
    {
        m_ControllerLink.Clear();
        m_AnimationSetBindings = nullptr;
        m_Allocator.FreeAll();
    }

    void AnimatorOverrideController::LinkToController()
    {
        // Unlinking first lets a repeated load move the link to a newly assigned base controller,
        // and keeps the asset from being listed twice. With no base controller it stays unlinked.
        m_ControllerLink.Clear();
        if (RuntimeAnimatorController* controller = ResolveController())
            controller->GetUsers().AddUser(m_ControllerLink);
    }

    void AnimatorOverrideController::AwakeAfterLoad(AwakeFromLoadMode mode)
    {
        RuntimeAnimatorController::AwakeAfterLoad(mode);
        LinkToController();
        // A user may ask for the bindings while handling this message, which already runs Build
        // through GetAnimationSetBindings; the null test below then avoids building twice.
        NotifyUsers(kOnDidModifyAnimatorControllerMessage);
        if (m_AnimationSetBindings == nullptr)
            Build();
    }

    void AnimatorOverrideController::CleanupBeforeDelete()
    {
        // Leaves the base controller's users before anything is dropped, so that no change message
        // from it arrives for an object being torn down.
        m_ControllerLink.Clear();
        Clear();
        RuntimeAnimatorController::CleanupBeforeDelete();
    }

    ControllerConstant* AnimatorOverrideController::GetControllerConstant(bool build)
    {
        RuntimeAnimatorController* controller = ResolveController();
        return controller != nullptr ? controller->GetControllerConstant(build) : nullptr;
    }

    // Builds on demand. The result can still be null, without a base constant or without the
    // creating service, and each further call then tries again. The bindings last until the next
    // Clear, so callers must not hold them across an invalidation.
    AnimationSetBindings* AnimatorOverrideController::GetAnimationSetBindings()
    {
        if (m_AnimationSetBindings == nullptr)
            Build();
        return m_AnimationSetBindings;
    }

    const dynamic_array<PPtr<AnimationClip>>& AnimatorOverrideController::GetAnimationClips()
    {
        RuntimeAnimatorController* controller = ResolveController();
        // An empty cache stands for "not built yet"; a base controller with no clips just repeats
        // an empty loop. The returned reference is to the member itself, so its contents vanish at
        // the next Clear.
        if (controller == nullptr || !m_EffectiveClipsCache.empty())
            return m_EffectiveClipsCache;
        const dynamic_array<PPtr<AnimationClip>>& base = controller->GetAnimationClips();
        (void)m_EffectiveClipsCache.reserve(base.size());
        // Keeps the base list's length, order and duplicates, so an index into that list picks the
        // matching clip here. Base [A, B, A] with A replaced by X and B by a clip that no longer
        // resolves gives [X, B, X].
        for (const PPtr<AnimationClip>& clip : base)
        {
            const AnimationClipOverride* pair = FindOverride(m_Clips, clip.GetInstanceID());
            // A missing or dead override falls back to the base clip.
            const bool live = pair != nullptr && pair->m_OverrideClip.Resolve() != nullptr;
            m_EffectiveClipsCache.push_back(live ? pair->m_OverrideClip : clip);
        }
        return m_EffectiveClipsCache;
    }

    core::string AnimatorOverrideController::StringFromID(uint32_t id) const
    {
        RuntimeAnimatorController* controller = ResolveController();
        return controller != nullptr ? controller->StringFromID(id) : core::string();
    }

    const dynamic_array<BehaviourReference>& AnimatorOverrideController::GetBehaviours()
    {
        // The function returns a reference, so the case without a base controller needs an empty
        // list that outlives the call.
        static const dynamic_array<BehaviourReference> none(kMemAnimation);
        RuntimeAnimatorController* controller = ResolveController();
        return controller != nullptr ? controller->GetBehaviours() : none;
    }

    const StateMachineBehaviourVectorDescription* AnimatorOverrideController::GetBehaviourVectorDescription()
    {
        RuntimeAnimatorController* controller = ResolveController();
        return controller != nullptr ? controller->GetBehaviourVectorDescription() : nullptr;
    }

    bool AnimatorOverrideController::IsMultiThreaded() const
    {
        RuntimeAnimatorController* controller = ResolveController();
        return controller != nullptr && controller->IsMultiThreaded();
    }

    dynamic_array<PPtr<AnimationClip>> AnimatorOverrideController::GetDependencyClips()
    {
        RuntimeAnimatorController* controller = ResolveController();
        if (m_BaseClipsCache.empty() && controller != nullptr)
        {
            const dynamic_array<PPtr<AnimationClip>>& base = controller->GetAnimationClips();
            m_BaseClipsCache.assign(base.begin(), base.end());
            // std::unique removes only neighbouring equals, so the sort has to come first: ids [7,
            // 3, 7] become [3, 7, 7], then [3, 7].
            std::sort(m_BaseClipsCache.begin(), m_BaseClipsCache.end(),
                      [](const PPtr<AnimationClip>& a, const PPtr<AnimationClip>& b) { return a.GetInstanceID() < b.GetInstanceID(); });
            m_BaseClipsCache.erase(std::unique(m_BaseClipsCache.begin(), m_BaseClipsCache.end(),
                                               [](const PPtr<AnimationClip>& a, const PPtr<AnimationClip>& b) { return a.GetInstanceID() == b.GetInstanceID(); }),
                                   m_BaseClipsCache.end());
        }
        dynamic_array<PPtr<AnimationClip>> clips(kMemAnimation);
        (void)clips.reserve(m_BaseClipsCache.size());
        for (const PPtr<AnimationClip>& clip : m_BaseClipsCache)
        {
            // One entry per distinct base clip, with a null reference where no pair names it. For
            // base ids [3, 7] and the single pair (7, 9) the result is [null, 9]. Unlike
            // GetAnimationClips, the override is not resolved here, so a dead one is returned as
            // it is.
            const AnimationClipOverride* pair = FindOverride(m_Clips, clip.GetInstanceID());
            clips.push_back(pair != nullptr ? pair->m_OverrideClip : PPtr<AnimationClip>());
        }
        return clips;
    }

    void AnimatorOverrideController::Clear()
    {
        // The pairs and the link to the base controller stay, as they are the input from which
        // everything dropped here can be rebuilt.
        m_BaseClipsCache.clear();
        m_EffectiveClipsCache.clear();
        // The bindings live in the allocator, which releases them as a whole.
        m_AnimationSetBindings = nullptr;
        m_Allocator.FreeAll();
    }

    void AnimatorOverrideController::Build()
    {
        // The caches count as valid while they hold anything, so without this GetAnimationClips
        // below would hand back the old list.
        Clear();
        RuntimeAnimatorController* controller = ResolveController();
        if (controller == nullptr || controller->GetControllerConstant(true) == nullptr)
        {
            m_Clips.clear();
            return;
        }
        UpdateDependencies();
        // GetAnimationClips fills the effective cache as a side effect. The bindings are placed in
        // m_Allocator, which ties their lifetime to Clear.
        if (GetAnimationServices().createAnimationSetBindings != nullptr)
            m_AnimationSetBindings = GetAnimationServices().createAnimationSetBindings(GetAnimationClips(), m_Allocator);
    }

    void AnimatorOverrideController::Invalidate()
    {
        // Clearing comes before the message, so a user that queries the controller while handling
        // it gets fresh data. An override controller based on this one receives the same message
        // and invalidates itself in turn.
        Clear();
        NotifyUsers(kOnDidModifyAnimatorControllerMessage);
        AocNotifyScriptsOfInvalidation(*this);
    }

    template<class TransferFunction>
    void AnimatorOverrideController::Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the stored layout, so reading and writing must share it; a
        // field moved here no longer matches data already stored.
        RuntimeAnimatorController::Transfer(transfer);
        transfer.Transfer(m_Controller, "m_Controller");
        transfer.Transfer(m_Clips, "m_Clips");
        transfer.Align();
    }

    // The template's body is in this file only, so other files can link just the transfer types
    // instantiated here.
    template void AnimatorOverrideController::Transfer<StreamWriteTransfer>(StreamWriteTransfer&);
    template void AnimatorOverrideController::Transfer<StreamReadTransfer>(StreamReadTransfer&);
    template void AnimatorOverrideController::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&);
    template void AnimatorOverrideController::Transfer<TypeTreeGenerateTransfer>(TypeTreeGenerateTransfer&);
    template void AnimatorOverrideController::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);

    void InitializeAnimatorOverrideControllerClass()
    {
        // Handlers are registered per type, not per object, so this runs once for the class. After
        // a deleted override clip the rebuilt list falls back to the base clip.
        MessageHandlerTable& table = GetMessageHandlerTable();
        const TypeRecord* type = TYPEOF(AnimatorOverrideController);
        table.RegisterObjectHandler(type, kOnDidModifyAnimatorControllerMessage, &OnSourceChanged);
        table.RegisterObjectHandler(type, kOnDidModifyMotionMessage, &OnSourceChanged);
        table.RegisterObjectHandler(type, kOnDidDeleteMotionMessage, &OnSourceChanged);
    }
}

// A template cannot be virtual, so each transfer type has its own virtual entry leading to the one
// Transfer.
void jorvane::AnimatorOverrideController::TransferStreamedWrite(StreamWriteTransfer& transfer) { TransferRoot(transfer, *this); }
void jorvane::AnimatorOverrideController::TransferStreamedRead(StreamReadTransfer& transfer) { TransferRoot(transfer, *this); }
void jorvane::AnimatorOverrideController::TransferRemapPPtrs(PPtrRemapTransfer& transfer) { TransferRoot(transfer, *this); }
void jorvane::AnimatorOverrideController::TransferTypeTree(TypeTreeGenerateTransfer& transfer) { TransferRoot(transfer, *this); }
void jorvane::AnimatorOverrideController::TransferSafeRead(TypeTreeReadTransfer& transfer) { TransferRoot(transfer, *this); }
