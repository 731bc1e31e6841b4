#pragma once
// The animator controller asset: the compiled layers and state machines (one controller constant blob
// in the asset's own chained allocator), the clip list the blend-tree leaves address by position, the
// table of names behind the blob's ids, the state-machine behaviours with the states they belong to,
// and the multi-threaded evaluation flag. Waking links the clips and builds their shared bindings once.
#include <cstdint>
#include <map>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"

namespace jorvane
{
    class AnimatorController : public RuntimeAnimatorController
    {
    public:
        AnimatorController(MemLabelId label, ObjectCreationMode mode);
        ~AnimatorController() override;

        const TypeRecord* GetType() const override { return TYPEOF(AnimatorController); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(AnimatorController); }
        void CleanupBeforeDelete() override;
        void AwakeAfterLoad(AwakeFromLoadMode mode) override;
        void CheckConsistency() override {}

        VELTO_DECLARE_OBJECT_TRANSFERS()
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);

        ControllerConstant* GetControllerConstant(bool) override { return m_Controller; }
        AnimationSetBindings* GetAnimationSetBindings() override { return m_AnimationSetBindings; }
        const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() override;
        core::string StringFromID(uint32_t id) const override;
        const dynamic_array<BehaviourReference>& GetBehaviours() override { return m_StateMachineBehaviours; }
        const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() override { return &m_StateMachineBehaviourVectorDescription; }
        bool IsMultiThreaded() const override { return m_MultiThreadedStateMachine; }
        dynamic_array<PPtr<AnimationClip>> GetDependencyClips() override;

        // ---- Fields (content builders and tests) ----
        dynamic_array<PPtr<AnimationClip>>& GetClipList() { return m_AnimationClips; }
        dynamic_array<BehaviourReference>& GetBehaviourList() { return m_StateMachineBehaviours; }
        StateMachineBehaviourVectorDescription& GetDescription() { return m_StateMachineBehaviourVectorDescription; }
        std::map<uint32_t, core::string>& GetNameTable() { return m_TOS; }
        memory::ChainedAllocator& GetControllerAllocator() { return m_Allocator; }
        uint32_t GetControllerSize() const { return m_ControllerSize; }
        // Installs a constant built in the controller allocator with its blob size.
        void SetControllerConstant(ControllerConstant* constant, uint32_t size)
        {
            m_Controller = constant;
            m_ControllerSize = size;
        }
        void SetMultiThreaded(bool value) { m_MultiThreadedStateMachine = value; }

    private:
        template<class TransferFunction>
        void TransferConstant(TransferFunction& transfer);
        // Drops a constant read from outside data that fails its checks, with one error.
        void CheckReadConstant(const char* file);

        dynamic_array<PPtr<AnimationClip>> m_AnimationClips{kMemAnimation};
        memory::ChainedAllocator m_Allocator;
        ControllerConstant* m_Controller = nullptr;
        uint32_t m_ControllerSize = 0;
        AnimationSetBindings* m_AnimationSetBindings = nullptr;
        std::map<uint32_t, core::string> m_TOS;
        bool m_MultiThreadedStateMachine = true;
        StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
        dynamic_array<BehaviourReference> m_StateMachineBehaviours{kMemAnimation};
    };

    // The class's type-init callback: a controller hears of its clips' changes and tells its users.
    void InitializeAnimatorControllerClass();
}
