#pragma once
// The base of the controller assets an Animator plays: the objects that use the controller, the clips
// whose changes concern it, and the questions the animation runtime asks every controller. The
// runtime's override controller derives from it too.
#include <cstdint>
#include <utility>

#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectUserList.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

struct MessageDescriptor;

namespace jorvane
{
    class AnimationClip;
    struct ControllerConstant;
    struct AnimationSetBindings;

    // A "PPtr<MonoBehaviour>" field: a state-machine behaviour script.
    struct BehaviourReference
    {
        int32_t instanceID = 0;
        static const char* GetTypeString() { return "PPtr<MonoBehaviour>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(instanceID, kMetaFlagHidden | kMetaFlagPPtrField); }
    };

    struct StateKey
    {
        uint32_t m_StateID = 0;
        int32_t m_LayerIndex = -1;

        static const char* GetTypeString() { return "StateKey"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_StateID, "m_StateID");
            transfer.Transfer(m_LayerIndex, "m_LayerIndex");
        }
    };

    // A run of entries of the behaviour index list.
    struct StateRange
    {
        uint32_t m_StartIndex = 0;
        uint32_t m_Count = 0;

        static const char* GetTypeString() { return "StateRange"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_StartIndex, "m_StartIndex");
            transfer.Transfer(m_Count, "m_Count");
        }
    };

    struct StateBehaviourRange
    {
        StateKey first;
        StateRange second;

        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second");
        }
    };

    // Which behaviours belong to which state: per state a run of positions in the behaviour list.
    struct StateMachineBehaviourVectorDescription
    {
        // Kept in the order read; stored as a map.
        dynamic_array<StateBehaviourRange> m_StateMachineBehaviourRanges{kMemAnimation};
        dynamic_array<uint32_t> m_StateMachineBehaviourIndices{kMemAnimation};

        static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferWithTypeString(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges", "map");
            transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
            transfer.Align();
        }
    };

    class RuntimeAnimatorController : public NamedObject
    {
    public:
        RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode)
            : NamedObject(label, mode), m_Users(this, kMemDynamicArray), m_Dependencies(this, kMemDynamicArray) {}

        const TypeRecord* GetType() const override { return TYPEOF(RuntimeAnimatorController); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(RuntimeAnimatorController); }
        // Tells the users the controller changes, then unlinks both lists.
        void CleanupBeforeDelete() override;

        // The runtime constant of the state machines, or null; with build set the asset may build it first.
        virtual ControllerConstant* GetControllerConstant(bool build) = 0;
        // The shared bindings of the controller's clips, or null.
        virtual AnimationSetBindings* GetAnimationSetBindings() = 0;
        // The clips the state machines play, in the controller's clip order.
        virtual const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() = 0;
        // The name registered for a parameter, state or layer id; "" when none is.
        virtual core::string StringFromID(uint32_t id) const = 0;
        virtual const dynamic_array<BehaviourReference>& GetBehaviours() = 0;
        virtual const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() = 0;
        virtual bool IsMultiThreaded() const = 0;
        // The override pairs of an override controller; null here.
        virtual const void* GetClipOverrides() const { return nullptr; }
        // Links the dependency list with the user list of every clip of GetDependencyClips that resolves,
        // once per clip.
        virtual void UpdateDependencies();
        // The clips whose changes concern this asset.
        virtual dynamic_array<PPtr<AnimationClip>> GetDependencyClips() = 0;

        // Sends the engine message to every user, last to first; users may drop their links meanwhile.
        void NotifyUsers(const MessageDescriptor& message) { m_Users.SendMessage(message); }
        ObjectUserList& GetUsers() { return m_Users; }
        ObjectUserList& GetDependencies() { return m_Dependencies; }

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { NamedObject::Transfer(transfer); }

    private:
        ObjectUserList m_Users;
        ObjectUserList m_Dependencies;
    };
}
