#pragma once
// The legacy Animation component (class 111): a list of legacy clips, one AnimationState per clip,
// script-driven play, cross-fade and queued play, culling by renderer visibility, and the legacy
// animation manager whose two player-loop steps ("FixedUpdate/LegacyFixedAnimationUpdate" for
// components that animate physics, "PreLateUpdate/LegacyAnimationUpdate" for the others) advance
// the states and sample them onto the curves bound under the component's game object.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Core/IntrusiveList.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Utilities/dynamic_array.h"

class Renderer;
class Transform;

class Animation : public Behaviour
{
public:
    enum CullingType : int32_t
    {
        kAlwaysAnimate = 0,
        kBasedOnRenderers = 1,
    };
    enum PlayMode : int32_t
    {
        kStopSameLayer = 0,
        kQueuePlay = 1,
        kStopAll = 4,
    };
    enum DirtyFlags : uint32_t
    {
        kRebuildBindings = 1,
        kResortStates = 2,
    };
    static constexpr int kMaxActiveStates = 32;

    struct QueuedAnimation
    {
        int32_t playMode = 0;
        int32_t reserved = 0;
        float fadeLength = 0.0f;
        jorvane::AnimationState* state = nullptr;
    };

    Animation(MemLabelId label, ObjectCreationMode mode);
    ~Animation() override;

    const TypeRecord* GetType() const override { return TYPEOF(Animation); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Animation); }

    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void Deactivate(int operation) override;
    void CleanupBeforeDelete() override;

    // ---- Clips and states ----
    void SetClip(jorvane::AnimationClip* clip);
    jorvane::AnimationClip* GetClip() const;
    dynamic_array<PPtr<jorvane::AnimationClip>>& GetClips() { return m_Animations; }
    void SetClips(const dynamic_array<PPtr<jorvane::AnimationClip>>& clips);
    // Builds the states when there are none (one per legacy clip).
    void BuildAnimationStates();
    jorvane::AnimationState* GetState(const core::string& name);
    jorvane::AnimationState* FindStateWithClip(jorvane::AnimationClip* clip);
    int GetStateCount();
    jorvane::AnimationState* GetStateAtIndex(int index);
    bool HasState(const jorvane::AnimationState* state) const;
    const std::vector<jorvane::AnimationState*>& GetStatesInternal() const { return m_States; }

    // ---- Playing ----
    void Play(jorvane::AnimationState& state, int mode);
    [[nodiscard]] bool PlayDefaultAnimation(int mode);
    void CrossFade(jorvane::AnimationState& state, int playMode, bool clearQueue, float fadeLength);
    jorvane::AnimationState* QueueCrossFade(jorvane::AnimationState& state, bool playNow, int playMode, float fadeLength);
    void StopAll();
    // Starts due queued plays; true when one started.
    bool ProcessQueue();
    const std::vector<QueuedAnimation>& GetQueue() const { return m_Queue; }

    // ---- Settings ----
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool value) { m_PlayAutomatically = value; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool value) { m_AnimatePhysics = value; }
    int32_t GetCullingType() const { return m_CullingType; }
    void SetCullingType(int32_t type) { m_CullingType = type; }
    bool IsVisible() const { return m_Visible; }
    std::vector<int32_t>& GetSyncedLayers() { return m_SyncedLayers; }

    // ---- Culling ----
    void FindCullingRenderers();
    void UpdateVisibility();
    void SetVisible(bool visible);
    const std::vector<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }

    // ---- Update and sampling ----
    void UpdateAnimation(double globalTime);
    void Sample();
    void SyncLayer(int layer);
    void RebuildBindings();
    void ValidateBindings();
    const dynamic_array<BoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const std::vector<Transform*>& GetAnimatedTransforms() const { return m_AnimatedTransforms; }
    int GetActiveStateCount() const { return m_ActiveStateCount; }
    uint32_t GetDirtyFlags() const { return m_DirtyFlags; }
    ListNode<Animation>& GetManagerNode() { return m_ManagerNode; }
    bool IsInManagerList() const { return m_ManagerNode.IsInList(); }

private:
    void DeleteAllStates();
    void ReleaseBindings();
    void UnhookCullingRenderers();
    static void OnRendererEvent(void* userData, Object* object, int eventCode);
    bool BuildActiveStates();
    void SampleMasked();
    void SamplePerCurve();
    void SampleAdditive();

    int32_t m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    bool m_Visible = false;
    int32_t m_CullingType = kAlwaysAnimate;
    std::vector<Transform*> m_AnimatedTransforms;
    std::vector<Renderer*> m_CullingRenderers;
    dynamic_array<BoundCurve> m_BoundCurves;
    // The instance-id table's removal count at which every bound target was last found alive (0:
    // not since the bindings were made or released).
    uint64_t m_BindingsCheckedAt = 0;
    std::vector<jorvane::AnimationState*> m_States;
    jorvane::AnimationState* m_ActiveStates[kMaxActiveStates] = {};
    int32_t m_ActiveStateCount = 0;
    uint32_t m_DirtyFlags = 0;
    ListNode<Animation> m_ManagerNode;
    std::vector<int32_t> m_SyncedLayers;
    PPtr<jorvane::AnimationClip> m_Animation;
    dynamic_array<PPtr<jorvane::AnimationClip>> m_Animations;
    std::vector<PPtr<Object>> m_OwnedObjects;
    std::vector<QueuedAnimation> m_Queue;
};

namespace jorvane
{
    // The normal and the physics list of the components to update, from the Animation class's
    // start-up to its shutdown.
    class LegacyAnimationManager
    {
    public:
        List<Animation>& GetNormalList() { return m_Normal; }
        List<Animation>& GetPhysicsList() { return m_Physics; }
        // Updates the physics list inside the fixed time step, else the normal list.
        void Update();

    private:
        List<Animation> m_Normal;
        List<Animation> m_Physics;
    };
    LegacyAnimationManager* GetLegacyAnimationManager();

    // The class's start-up and shutdown: the clip change hook, the manager with its two player-loop
    // steps, the network state provider.
    void InitializeLegacyAnimationClass();
    void CleanupLegacyAnimationClass();

    // The float write of a bound curve (bind types 5 and above; materials for 14 to 16).
    void ApplyLegacyFloat(const BoundCurve& bound, float value);
    // The binding of material, game object and transform keys: false when the key does not bind.
    [[nodiscard]] bool ResolveLegacyBinding(const TypeRecord* type, const char* attribute, Object& target, BoundCurve& out);
    // max(2, xxHash32(path) ^ 4 ^ xxHash32(attribute)), both with the seed 0x8F37154B.
    int32_t LegacyBindingHash(const char* path, const char* attribute);
}

// The factory of Animation, with its class start-up and shutdown, handed to the class registration.
void ProvideLegacyAnimationClassImplementation();
