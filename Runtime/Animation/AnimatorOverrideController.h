#pragma once
// A controller asset that runs another controller with some of its clips replaced: the base controller
// and the list of (original, override) clip pairs. Its clip list is the base controller's with each
// clip swapped for the override of the first pair naming it; its bindings are built over that list.
// It hears of its base controller's and its clips' changes, drops what it built and tells its users.
#include <cstdint>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"

namespace jorvane
{
    struct AnimationClipOverride
    {
        PPtr<AnimationClip> m_OriginalClip;
        PPtr<AnimationClip> m_OverrideClip;

        static const char* GetTypeString() { return "AnimationClipOverride"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_OriginalClip, "m_OriginalClip");
            transfer.Transfer(m_OverrideClip, "m_OverrideClip");
        }
    };

    class AnimatorOverrideController : public RuntimeAnimatorController
    {
    public:
        AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode);
        ~AnimatorOverrideController() override;

        const TypeRecord* GetType() const override { return TYPEOF(AnimatorOverrideController); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(AnimatorOverrideController); }
        void AwakeAfterLoad(AwakeFromLoadMode mode) override;
        void CleanupBeforeDelete() override;
        void CheckConsistency() override {}

        VELTO_DECLARE_OBJECT_TRANSFERS()
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);

        ControllerConstant* GetControllerConstant(bool build) override;
        AnimationSetBindings* GetAnimationSetBindings() override;
        const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() override;
        core::string StringFromID(uint32_t id) const override;
        const dynamic_array<BehaviourReference>& GetBehaviours() override;
        const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() override;
        bool IsMultiThreaded() const override;
        const void* GetClipOverrides() const override { return &m_Clips; }
        // For each distinct clip of the base controller (by instance id, ascending) the override of the
        // first pair naming it, or 0.
        dynamic_array<PPtr<AnimationClip>> GetDependencyClips() override;

        // Drops the caches and the bindings, then builds the bindings over the effective clips when the
        // base controller has a constant; without one the overrides are dropped too.
        void Build();
        void Clear();
        // Clear, then tell the users the controller changed.
        void Invalidate();

        // ---- Fields (content builders and tests) ----
        PPtr<RuntimeAnimatorController>& GetController() { return m_Controller; }
        dynamic_array<AnimationClipOverride>& GetClips() { return m_Clips; }

    private:
        RuntimeAnimatorController* ResolveController() const { return m_Controller.Resolve(); }
        void LinkToController();

        PPtr<RuntimeAnimatorController> m_Controller;
        dynamic_array<AnimationClipOverride> m_Clips{kMemDynamicArray};
        AnimationSetBindings* m_AnimationSetBindings = nullptr;
        memory::ChainedAllocator m_Allocator;
        // The entry that puts this asset among the base controller's users.
        ObjectUserNode m_ControllerLink;
        dynamic_array<PPtr<AnimationClip>> m_BaseClipsCache;
        dynamic_array<PPtr<AnimationClip>> m_EffectiveClipsCache;
    };

    // The class's type-init callback: the base controller's and the clips' changes reach the asset.
    void InitializeAnimatorOverrideControllerClass();
}
