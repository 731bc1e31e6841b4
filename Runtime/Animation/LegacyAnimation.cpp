/*
 * Plays clips on a GameObject through per-clip states that can fade and queue. States are built
 * from the clip list when first asked for; CrossFade sets their weights and enabled flags, and
 * QueueCrossFade adds clones that ProcessQueue starts once the running states have little enough
 * time left. While the world plays, AddToManager puts a component into one of the manager's two
 * lists only if it is enabled, has states and is not culled, and the manager updates the list that
 * suits the current time step. Renderer events feed the culling, and the initialise and cleanup
 * functions hook the manager into the player loop.
 */
#include "Runtime/Animation/LegacyAnimation.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/AnimationStateNetworkProvider.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StringFormat.h"

using jorvane::AnimationClip;
using jorvane::AnimationState;

Animation::Animation(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_BoundCurves(kMemAnimation), m_ManagerNode(this), m_Animations(kMemAnimation) {}

Animation::~Animation()
{
    // The callbacks carry this object as their user data, so they go first: a renderer must not
    // call into a destroyed component. ReleaseBindings walks the states and therefore comes before
    // their deletion.
    UnhookCullingRenderers();
    ReleaseBindings();
    DeleteAllStates();
}

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Animation, "m_Animation");
    transfer.Transfer(m_Animations, "m_Animations");
    transfer.Align();
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    // Data of version 2 kept a bool in place of the culling type.
    if (transfer.IsSafeRead() && transfer.IsOldVersion(2))
    {
        bool onlyIfVisible = false;
        transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
        m_CullingType = onlyIfVisible ? kBasedOnRenderers : kAlwaysAnimate;
    }
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    // The two former culling types by bounds animate based on renderers.
    if (transfer.IsReading() && (m_CullingType == 2 || m_CullingType == 3))
        m_CullingType = kBasedOnRenderers;
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(Animation)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(Animation)

// ---- Life cycle ------------------------------------------------------------------------------

void Animation::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeAfterLoad(mode);
    // Loading may have changed the culling type, so old hooks are dropped before it is looked at.
    // Without states no hooks are made here; BuildAnimationStates makes them later.
    UnhookCullingRenderers();
    if (m_CullingType == kBasedOnRenderers && !m_States.empty())
        FindCullingRenderers();
    GameObject* gameObject = GetGameObjectPtr();
    if ((int(mode) & (0x1 | 0x4 | 0x8)) != 0 && m_PlayAutomatically && gameObject != nullptr && gameObject->IsActiveInHierarchy() && IsWorldPlaying())
        (void)PlayDefaultAnimation(kStopAll);
}

void Animation::AddToManager()
{
    // Leaving the list first makes the call repeatable: the node ends up in one list at most, and
    // a component that no longer qualifies simply stays out. Callers use this to decide membership
    // anew after a change.
    m_ManagerNode.RemoveFromList();
    jorvane::LegacyAnimationManager* manager = jorvane::GetLegacyAnimationManager();
    GameObject* gameObject = GetGameObjectPtr();
    if (manager == nullptr || gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    if (IsWorldPlaying())
    {
        const bool culled = !(m_Visible || m_CullingType == kAlwaysAnimate);
        if (!GetEnabled() || culled || m_States.empty())
            return;
        (m_AnimatePhysics ? manager->GetPhysicsList() : manager->GetNormalList()).push_back(m_ManagerNode);
    }
    else
        manager->GetNormalList().push_back(m_ManagerNode);
}

void Animation::RemoveFromManager() { m_ManagerNode.RemoveFromList(); }

void Animation::Deactivate(int operation)
{
    Behaviour::Deactivate(operation);
    StopAll();
    if (!m_BoundCurves.empty())
    {
        ReleaseBindings();
        m_DirtyFlags |= kRebuildBindings;
    }
}

void Animation::CleanupBeforeDelete()
{
    DeleteAllStates();
    m_ManagerNode.RemoveFromList();
    for (PPtr<Object>& owned : m_OwnedObjects)
        if (Object* object = owned.Resolve())
            DestroyObjectChecked(object);
    m_OwnedObjects.clear();
    Behaviour::CleanupBeforeDelete();
}

// Frees the queued clones too, since they are also in m_States. The queue holds plain pointers to
// them and has to be emptied at the same time, and an AnimationState pointer that a caller kept is
// invalid afterwards.
void Animation::DeleteAllStates()
{
    for (AnimationState* state : m_States)
        VELTO_DELETE(state, kMemAnimation);
    m_States.clear();
    m_Queue.clear();
    m_ActiveStateCount = 0;
}

void Animation::ReleaseBindings()
{
    m_BoundCurves.clear_dealloc();
    m_BindingsCheckedAt = 0;
    m_AnimatedTransforms.clear();
    // A curve table matches one set of bindings, so the tables are released along with the
    // bindings just dropped; the states themselves remain.
    for (AnimationState* state : m_States)
        state->ReleaseCurveTable();
    m_ActiveStateCount = 0;
    m_DirtyFlags |= kRebuildBindings;
}

// ---- Clips and states ------------------------------------------------------------------------

void Animation::SetClip(AnimationClip* clip) { m_Animation = PPtr<AnimationClip>(clip != nullptr ? clip->GetInstanceID() : 0); }

AnimationClip* Animation::GetClip() const { return m_Animation.Resolve(); }

void Animation::SetClips(const dynamic_array<PPtr<AnimationClip>>& clips)
{
    // The states were made from the former list. New ones are not built here but at the next state
    // query, which finds m_States empty.
    m_Animations = clips;
    DeleteAllStates();
    ReleaseBindings();
}

void Animation::BuildAnimationStates()
{
    // An existing state means the list is already built, so the getters can call this freely. If
    // no clip qualifies, m_States stays empty and the next call tries again, warnings included.
    if (!m_States.empty() || m_Animations.empty())
        return;
    DeleteAllStates();
    m_States.reserve(m_Animations.size());
    const double now = jorvane::LegacyAnimationGlobalTime();
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference.Resolve();
        if (clip == nullptr)
            continue;
        if (!clip->IsLegacyClip())
        {
            WarningStringObject(Format("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.", clip->GetName(), GetName()).c_str(),
                                GetInstanceID());
            continue;
        }
        AnimationState* state = VELTO_NEW(AnimationState, kMemAnimation);
        // The clip's own wrap mode wins, and 0 falls back to the component's: a clip with 0 on a
        // component with 2 gets a state with 2.
        const int32_t wrap = clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode;
        state->Init(core::string(clip->GetName()), clip, wrap, false, now);
        m_States.push_back(state);
    }
    if (m_CullingType == kBasedOnRenderers)
        FindCullingRenderers();
    m_DirtyFlags |= kRebuildBindings;
    AddToManager();
}

AnimationState* Animation::GetState(const core::string& name)
{
    BuildAnimationStates();
    // Sizes are compared before the bytes, so the match is exact and case-sensitive, and memcmp
    // stays within both names. With duplicate names the first state in the list is returned.
    for (AnimationState* state : m_States)
        if (state->GetName().size() == name.size() && std::memcmp(state->GetName().c_str(), name.c_str(), name.size()) == 0)
            return state;
    return nullptr;
}

AnimationState* Animation::FindStateWithClip(AnimationClip* clip)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

int Animation::GetStateCount()
{
    BuildAnimationStates();
    return int(m_States.size());
}

AnimationState* Animation::GetStateAtIndex(int index)
{
    BuildAnimationStates();
    return index >= 0 && size_t(index) < m_States.size() ? m_States[size_t(index)] : nullptr;
}

bool Animation::HasState(const AnimationState* state) const { return std::find(m_States.begin(), m_States.end(), state) != m_States.end(); }

// ---- Playing ---------------------------------------------------------------------------------

namespace
{
    void LogNotAttached(const AnimationState& state, int32_t instanceID)
    {
        ErrorStringObject(Format("The animation state %s could not be played because it is not attached to the animation component!\n"
                                       "You have to provide an animation state that is attached to the same animation component.",
                                       state.GetName().c_str())
                              .c_str(),
                          instanceID);
    }
}

void Animation::Play(AnimationState& state, int mode)
{
    // Queued play is a queued cross-fade of length 0: it begins when the enabled states on its
    // layer have no time left. Other modes start at once and clear the affected queue entries.
    if (mode == kQueuePlay)
        (void)QueueCrossFade(state, false, kStopSameLayer, 0.0f);
    else
        CrossFade(state, mode, true, 0.0f);
}

bool Animation::PlayDefaultAnimation(int mode)
{
    AnimationClip* clip = m_Animation.Resolve();
    if (clip == nullptr)
        return false;
    AnimationState* state = FindStateWithClip(clip);
    if (state == nullptr)
    {
        PostLogMessage("Default clip could not be found in attached animations list.", 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
        return false;
    }
    Play(*state, mode);
    return true;
}

void Animation::CrossFade(AnimationState& state, int playMode, bool clearQueue, float fadeLength)
{
    // Without kStopAll only the target's layer is touched: starting a state on layer 1 leaves
    // those on layer 0 running.
    const bool all = (playMode & kStopAll) != 0;
    bool found = false;
    for (AnimationState* s : m_States)
    {
        if (!all && s->GetLayer() != state.GetLayer())
            continue;
        if (s == &state)
        {
            s->SetEnabled(true);
            // Lengths up to 0.001 count as no fade: 0.0005 sets the full weight at once, while 0.3
            // fades there over time. The states that give way below use the same limit.
            if (fadeLength > 0.001f)
                s->FadeTo(1.0f, fadeLength, false);
            else
                s->SetWeightImmediate(1.0f, false);
            s->SetFadeOutLength(fadeLength);
            found = true;
        }
        else if (fadeLength > 0.001f)
            s->FadeTo(0.0f, fadeLength, true);
        else
        {
            s->Stop();
            s->SetWeight(0.0f);
        }
    }
    if (clearQueue)
    {
        for (size_t i = 0; i < m_Queue.size();)
        {
            // Queued clones are not deleted here, as m_States still holds them; they are stopped
            // and flagged for deletion. The index does not advance after an erase, because the
            // next entry has moved into its place.
            AnimationState* clone = m_Queue[i].state;
            if (all || clone->GetLayer() == state.GetLayer())
            {
                clone->Stop();
                clone->SetFlag(AnimationState::kAutoCleanup, true);
                clone->SetFlag(AnimationState::kMarkedForDeletion, true);
                m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
            }
            else
                ++i;
        }
    }
    if (!found)
        LogNotAttached(state, GetInstanceID());
}

AnimationState* Animation::QueueCrossFade(AnimationState& state, bool playNow, int playMode, float fadeLength)
{
    BuildAnimationStates();
    if (!HasState(&state))
    {
        LogNotAttached(state, GetInstanceID());
        return nullptr;
    }
    AnimationState* clone = VELTO_NEW(AnimationState, kMemAnimation);
    clone->Init(state.GetName() + " - Queued Clone", state.GetClip(), state.GetWrapMode(), true, jorvane::LegacyAnimationGlobalTime());
    clone->SetParentName(state.GetName());
    clone->SetLayer(state.GetLayer());
    clone->ShareCurveTable(state);
    // The shared table already matches the bindings; only the order changes.
    clone->TakeDirtyMask();
    // CrossFade looks for its state in m_States, so the clone must be added before it can be
    // started. From here on the component owns it, and the caller must not free the returned
    // pointer.
    m_States.push_back(clone);
    m_DirtyFlags |= kResortStates;
    clone->SetFlag(AnimationState::kAutoCleanup, true);
    if (playNow)
        CrossFade(*clone, playMode, true, fadeLength);
    else
        m_Queue.push_back(QueuedAnimation{playMode, 0, fadeLength, clone});
    return clone;
}

void Animation::StopAll()
{
    for (AnimationState* state : m_States)
        state->Stop();
    m_Queue.clear();
}

bool Animation::ProcessQueue()
{
    // -1 marks a value not yet computed. compute starts from 0 and takes maxima, so its results
    // cannot be mistaken for it.
    float remainingAll = -1.0f;
    float remainingLayer = -1.0f;
    int lastLayer = -1;
    bool started = false;
    auto compute = [&](int layer) {
        remainingAll = 0.0f;
        remainingLayer = 0.0f;
        lastLayer = layer;
        for (AnimationState* s : m_States)
        {
            if (!s->IsEnabled())
                continue;
            const bool onLayer = s->GetLayer() == layer;
            // A state in these wrap modes is taken to have no end, so its infinite remainder holds
            // back entries with a finite fade while it stays enabled. In other modes a stop time
            // of 2.0 and a time of 1.8 leave 0.2, and the longest remainder counts.
            if (s->GetWrapMode() >= jorvane::kWrapLoop)
            {
                remainingAll = std::numeric_limits<float>::infinity();
                if (onLayer)
                    remainingLayer = std::numeric_limits<float>::infinity();
            }
            else
            {
                const float left = s->GetClipStopTime() - float(s->GetTime());
                remainingAll = std::max(remainingAll, left);
                if (onLayer)
                    remainingLayer = std::max(remainingLayer, left);
            }
        }
    };
    for (size_t i = 0; i < m_Queue.size();)
    {
        QueuedAnimation entry = m_Queue[i];
        const int layer = entry.state->GetLayer();
        float remaining;
        if ((entry.playMode & kStopAll) != 0)
        {
            if (remainingAll < 0.0f)
                compute(layer);
            remaining = remainingAll;
        }
        else
        {
            if (layer != lastLayer || remainingLayer < 0.0f)
                compute(layer);
            remaining = remainingLayer;
        }
        // An entry starts once its fade covers the time left: with 0.2 left, a fade of 0.3 starts
        // now and one of 0.1 waits. With no enabled state the remainder is 0, so even a fade of
        // length 0 starts.
        if (entry.fadeLength >= remaining)
        {
            m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
            // clearQueue is false, as clearing would drop entries still waiting and alter the
            // queue during this walk. The remainders are reset afterwards because the started
            // state now counts, so later entries are measured against it.
            CrossFade(*entry.state, entry.playMode, false, entry.fadeLength);
            started = true;
            remainingAll = -1.0f;
            remainingLayer = -1.0f;
        }
        else
            ++i;
    }
    return started;
}

// ---- Culling ---------------------------------------------------------------------------------

void Animation::UnhookCullingRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        Object::RemoveEventCallback(renderer, &Animation::OnRendererEvent, this);
    m_CullingRenderers.clear();
}

void Animation::FindCullingRenderers()
{
    UnhookCullingRenderers();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
    if (root != nullptr)
    {
        // Walks the object and its descendants with an explicit stack. Children are pushed last to
        // first so that they come off in their own order. A renderer is recorded only if its
        // callback was added, which keeps the list in step with the callbacks to remove.
        std::vector<Transform*> stack{root};
        while (!stack.empty())
        {
            Transform* t = stack.back();
            stack.pop_back();
            if (Renderer* renderer = t->GetGameObject().QueryComponent<Renderer>())
                if (Object::AddEventCallback(renderer, &Animation::OnRendererEvent, this))
                    m_CullingRenderers.push_back(renderer);
            for (size_t i = t->GetChildCount(); i-- > 0;)
                stack.push_back(&t->GetChild(i));
        }
    }
    UpdateVisibility();
}

void Animation::UpdateVisibility()
{
    // One visible renderer is enough. An empty list counts as not visible, so a playing component
    // that is culled by renderers and has none is kept out of the manager's lists.
    bool visible = false;
    for (Renderer* renderer : m_CullingRenderers)
        if (renderer->IsInScene() && (renderer->GetRendererData().flags & kRendererVisibleBit) != 0)
            visible = true;
    SetVisible(visible);
}

void Animation::OnRendererEvent(void* userData, Object* object, int eventCode)
{
    Animation* self = static_cast<Animation*>(userData);
    switch (eventCode)
    {
        case kObjectEventBecameVisible:
            self->SetVisible(true);
            break;
        case kObjectEventBecameInvisible:
            self->UpdateVisibility();
            break;
        case kObjectEventWillDestroy:
        {
            std::vector<Renderer*>& list = self->m_CullingRenderers;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i] == object)
                {
                    // The list has no order to keep, so the last entry fills the gap. The dying
                    // renderer must be out of the list before UpdateVisibility reads the remaining
                    // ones.
                    list[i] = list.back();
                    list.pop_back();
                    break;
                }
            self->UpdateVisibility();
            break;
        }
        default:
            break;
    }
}

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    if (!IsWorldPlaying())
        return;
    // Taken before AddToManager, which unlinks the node and may link it again; only a real change
    // from unlisted to listed triggers the update below.
    const bool wasListed = m_ManagerNode.IsInList();
    AddToManager();
    // Catch up with the time that passed while culled.
    if (!wasListed && m_ManagerNode.IsInList())
        UpdateAnimation(jorvane::LegacyAnimationGlobalTime());
}

// ---- The manager -----------------------------------------------------------------------------

namespace jorvane
{
    namespace
    {
        LegacyAnimationManager* s_LegacyManager = nullptr;

        int FindLegacyStep(const char* phase, const char* name)
        {
            // Both names must match, the step's and its phase's; -1 tells callers that the player
            // loop has no such step.
            for (int step = 0; step < kPlayerLoopStepCount; ++step)
                if (std::strcmp(GetPlayerLoopStepName(step), name) == 0 && std::strcmp(GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(step)), phase) == 0)
                    return step;
            return -1;
        }

        void LegacyAnimationStep()
        {
            if (s_LegacyManager != nullptr && IsWorldPlayingThisFrame())
                s_LegacyManager->Update();
        }

        // The legacy states as the networking layer sees them.
        class AnimationStateNetworkProvider final : public IAnimationStateNetworkProvider
        {
        public:
            int GetStateCount(Animation& animation) override { return animation.GetStateCount(); }
            void ReadStates(Animation& animation, AnimationStateNetworkRecord* records, int count) override
            {
                // Records and states are paired by index. A record without a state is left as it
                // was, so the caller has to initialise the array if it reads all of it.
                for (int i = 0; i < count; ++i)
                    if (AnimationState* state = animation.GetStateAtIndex(i))
                    {
                        records[i].enabled = state->IsEnabled() ? 1 : 0;
                        records[i].weight = state->GetWeight();
                        records[i].time = float(state->GetTime());
                    }
            }
            void WriteStates(Animation& animation, const AnimationStateNetworkRecord* records, int count) override
            {
                for (int i = 0; i < count; ++i)
                    if (AnimationState* state = animation.GetStateAtIndex(i))
                    {
                        state->SetEnabled(records[i].enabled != 0);
                        state->SetWeight(records[i].weight);
                        state->SetRawTime(records[i].time);
                    }
            }
        };

        AnimationStateNetworkProvider* s_NetworkProvider = nullptr;
    }

    LegacyAnimationManager* GetLegacyAnimationManager() { return s_LegacyManager; }

    void LegacyAnimationManager::Update()
    {
        TimeManager* time = GetTimeManagerPtr();
        const double now = time != nullptr ? time->GetCurTime() : 0.0;
        // The flag chooses the list, so one pass updates either the physics components or the
        // normal ones. Without a time manager the time is 0 and the normal list is used.
        const bool fixed = time != nullptr && time->IsUsingFixedTimeStep();
        SafeIterator<Animation> iterator(fixed ? m_Physics : m_Normal);
        while (Animation* animation = iterator.Next())
            animation->UpdateAnimation(now);
    }

    void InitializeLegacyAnimationClass()
    {
        AnimationServices services = GetAnimationServices();
        services.clipStatesChanged = &AnimationState::OnClipChanged;
        InstallAnimationServices(services);
        if (s_LegacyManager == nullptr)
            s_LegacyManager = VELTO_NEW(LegacyAnimationManager, kMemAnimation);
        const int fixedStep = FindLegacyStep("FixedUpdate", "LegacyFixedAnimationUpdate");
        const int lateStep = FindLegacyStep("PreLateUpdate", "LegacyAnimationUpdate");
        if (fixedStep >= 0)
            GetPlayerLoopCallbacks().steps[fixedStep] = &LegacyAnimationStep;
        if (lateStep >= 0)
            GetPlayerLoopCallbacks().steps[lateStep] = &LegacyAnimationStep;
        if (s_NetworkProvider == nullptr)
            s_NetworkProvider = VELTO_NEW(AnimationStateNetworkProvider, kMemAnimation);
        SetIAnimationStateNetworkProvider(s_NetworkProvider);
    }

    void CleanupLegacyAnimationClass()
    {
        AnimationServices services = GetAnimationServices();
        // Only an entry that still points at this code is reset, so a replacement installed later
        // stays in place; the steps and the provider below are treated likewise.
        if (services.clipStatesChanged == &AnimationState::OnClipChanged)
        {
            services.clipStatesChanged = nullptr;
            InstallAnimationServices(services);
        }
        for (const char* phaseAndStep : {"FixedUpdate/LegacyFixedAnimationUpdate", "PreLateUpdate/LegacyAnimationUpdate"})
        {
            const char* slash = std::strchr(phaseAndStep, '/');
            // The text before the slash is the phase and the text after it the step, so the first
            // string looks for LegacyFixedAnimationUpdate in FixedUpdate.
            const int step = FindLegacyStep(std::string(phaseAndStep, slash).c_str(), slash + 1);
            if (step >= 0 && GetPlayerLoopCallbacks().steps[step] == &LegacyAnimationStep)
                GetPlayerLoopCallbacks().steps[step] = nullptr;
        }
        if (s_LegacyManager != nullptr)
        {
            // Components can outlive the manager, so their nodes are unlinked before the lists are
            // freed with it.
            s_LegacyManager->GetNormalList().clear();
            s_LegacyManager->GetPhysicsList().clear();
            VELTO_DELETE(s_LegacyManager, kMemAnimation);
            s_LegacyManager = nullptr;
        }
        if (GetIAnimationStateNetworkProvider() == s_NetworkProvider)
            SetIAnimationStateNetworkProvider(nullptr);
        if (s_NetworkProvider != nullptr)
        {
            VELTO_DELETE(s_NetworkProvider, kMemAnimation);
            s_NetworkProvider = nullptr;
        }
    }
}

void ProvideLegacyAnimationClassImplementation()
{
    // Passes the two functions that install and remove the hooks along with the class, so that the
    // engine can run them.
    ProvideEngineClassImplementation(ClassID::Animation, ConcreteClassImplementation<Animation>(&jorvane::InitializeLegacyAnimationClass, &jorvane::CleanupLegacyAnimationClass));
}
