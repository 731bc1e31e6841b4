/*
 * Lays out the data of an animator controller and the way its pieces are streamed. Everything
 * hangs off ControllerConstant: a layer picks a state machine by index, the machine holds its
 * states, any-state transitions and selector states, and a state holds its transitions and blend
 * trees. Links down this hierarchy are offset pointers, while links across it, such as a
 * transition's destination or a node's children, are plain indices into a neighbouring table. The
 * order of the calls in a Transfer is the stored layout, so it cannot change without changing the
 * data format. The types do not check their own indices; ValidateControllerConstant does that
 * after a read.
 */
#pragma once
// The compiled animator controller: layers, state machines with their states, selector states,
// transitions and conditions, blend trees, and the parameters with their default values. It is one
// position-independent blob in its controller's allocator: every reference is an offset pointer, a
// read builds it depth-first in stream order by bump allocation, and nothing in it is freed on its own.
#include <cstdint>
#include <type_traits>

#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Animation/MathTypes.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/CoreString.h"

namespace jorvane
{
    enum : uint32_t
    {
        kSelectorStateEncoding = 30000,  // destinations from here name selector states
        // Also lies above kSelectorStateEncoding, so code that decodes a destination has to test
        // for this value before it subtracts the encoding.
        kNoDestination = 0xFFFFFFFFu,
        kNoBlendEvent = 0xFFFFFFFFu,
        // IsLeaf compares against this value, so a node holding any other id counts as playing a
        // clip.
        kNoClip = 0xFFFFFFFFu,
    };

    enum LayerBlendingMode : int32_t
    {
        kLayerBlendingOverride = 0,
        kLayerBlendingAdditive = 1,
    };

    // The numbers are part of the stored data, because ConditionConstant streams its mode as a
    // plain uint32_t; renumbering would change what existing controllers mean. No enumerator has
    // the value 5.
    enum ConditionMode : uint32_t
    {
        kConditionModeIf = 1,
        kConditionModeIfNot = 2,
        kConditionModeGreater = 3,
        kConditionModeLess = 4,
        kConditionModeEquals = 6,
        kConditionModeNotEqual = 7,
    };

    // Decides which data block of a node applies: 0 goes with the 1D block, 1 to 3 share the 2D
    // block and 4 goes with the direct block. CheckBlendTree relies on this grouping, so a new
    // type needs a case there too.
    enum BlendTreeType : uint32_t
    {
        kBlendTreeSimple1D = 0,
        kBlendTreeSimpleDirectional2D = 1,
        kBlendTreeFreeformDirectional2D = 2,
        kBlendTreeFreeformCartesian2D = 3,
        kBlendTreeDirect = 4,
    };

    // ---- Conditions and transitions ----

    struct ConditionConstant
    {
        uint32_t m_ConditionMode = kConditionModeIf;
        uint32_t m_EventID = 0;
        float m_EventThreshold = 0.0f;
        float m_ExitTime = 0.0f;

        static const char* GetTypeString() { return "ConditionConstant"; }
        // All four fields are four bytes wide, so no Align call is needed here, unlike in the
        // structs that stream bools.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_ConditionMode, "m_ConditionMode");
            transfer.Transfer(m_EventID, "m_EventID");
            transfer.Transfer(m_EventThreshold, "m_EventThreshold");
            transfer.Transfer(m_ExitTime, "m_ExitTime");
        }
    };

    // Ordinary and selector transitions both stream their conditions through this one function,
    // which keeps the field name and the table's template arguments the same for the two.
    template<class TransferFunction>
    void TransferConditions(TransferFunction& transfer, uint32_t& count, OffsetPtr<OffsetPtr<ConditionConstant>>& table)
    {
        TransferOffsetTable<ConditionConstant, 4>(transfer, count, table, "m_ConditionConstantArray");
    }

    struct TransitionConstant
    {
        uint32_t m_ConditionConstantCount = 0;
        OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
        // Holds a state index below kSelectorStateEncoding, a selector index with the encoding
        // added, or kNoDestination. In the same machine, 4 is state 4 and 30004 is selector 4.
        uint32_t m_DestinationState = 0;
        uint32_t m_FullPathID = 0;
        uint32_t m_ID = 0;
        uint32_t m_UserID = 0;
        float m_TransitionDuration = 0.0f;
        float m_TransitionOffset = 0.0f;
        float m_ExitTime = 0.9f;
        bool m_HasExitTime = false;
        bool m_HasFixedDuration = false;
        int32_t m_InterruptionSource = 0;
        bool m_OrderedInterruption = true;
        bool m_CanTransitionToSelf = false;

        static const char* GetTypeString() { return "TransitionConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferConditions(transfer, m_ConditionConstantCount, m_ConditionConstantArray);
            transfer.Transfer(m_DestinationState, "m_DestinationState");
            transfer.Transfer(m_FullPathID, "m_FullPathID");
            transfer.Transfer(m_ID, "m_ID");
            transfer.Transfer(m_UserID, "m_UserID");
            transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
            transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
            transfer.Transfer(m_ExitTime, "m_ExitTime");
            transfer.Transfer(m_HasExitTime, "m_HasExitTime");
            transfer.Transfer(m_HasFixedDuration, "m_HasFixedDuration");
            // The two bools before this leave the stream between alignment boundaries; aligning
            // here fixes where m_InterruptionSource starts. Reading and writing must both do it,
            // or everything that follows shifts.
            transfer.Align();
            transfer.Transfer(m_InterruptionSource, "m_InterruptionSource");
            transfer.Transfer(m_OrderedInterruption, "m_OrderedInterruption");
            transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
            transfer.Align();
        }
    };

    struct SelectorTransitionConstant
    {
        // Encoded like TransitionConstant::m_DestinationState and checked by the same function.
        uint32_t m_Destination = 0;
        uint32_t m_ConditionConstantCount = 0;
        OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;

        static const char* GetTypeString() { return "SelectorTransitionConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The destination is streamed before the conditions here, while TransitionConstant
            // streams its conditions first. The two layouts are not interchangeable.
            transfer.Transfer(m_Destination, "m_Destination");
            TransferConditions(transfer, m_ConditionConstantCount, m_ConditionConstantArray);
        }
    };

    // ---- Blend trees ----

    struct Blend1dDataConstant
    {
        // Has to equal the m_ChildCount of the node that owns this block, giving one threshold per
        // child.
        uint32_t m_ChildCount = 0;
        OffsetPtr<float> m_ChildThresholdArray;

        static const char* GetTypeString() { return "Blend1dDataConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The count has no Transfer call of its own; it goes through the helper together with
            // its array. The same holds for the other offset arrays and tables in this header.
            TransferOffsetArray(transfer, m_ChildCount, m_ChildThresholdArray, "m_ChildThresholdArray");
        }
    };

    // Wraps a count and an array so that lists of different lengths can be the elements of one
    // array in Blend2dDataConstant.
    struct MotionNeighborList
    {
        uint32_t m_Count = 0;
        OffsetPtr<uint32_t> m_NeighborArray;

        static const char* GetTypeString() { return "MotionNeighborList"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferOffsetArray(transfer, m_Count, m_NeighborArray, "m_NeighborArray");
        }
    };

    // Five arrays, each with its own count, because they need not be equally long. Validation
    // holds m_ChildPositionCount against the number of children of the owning node.
    struct Blend2dDataConstant
    {
        uint32_t m_ChildPositionCount = 0;
        OffsetPtr<Vector2f> m_ChildPositionArray;
        uint32_t m_ChildMagnitudeCount = 0;
        OffsetPtr<float> m_ChildMagnitudeArray;
        uint32_t m_ChildPairVectorCount = 0;
        OffsetPtr<Vector2f> m_ChildPairVectorArray;
        uint32_t m_ChildPairAvgMagInvCount = 0;
        OffsetPtr<float> m_ChildPairAvgMagInvArray;
        uint32_t m_ChildNeighborListCount = 0;
        OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;

        static const char* GetTypeString() { return "Blend2dDataConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferOffsetArray(transfer, m_ChildPositionCount, m_ChildPositionArray, "m_ChildPositionArray");
            TransferOffsetArray(transfer, m_ChildMagnitudeCount, m_ChildMagnitudeArray, "m_ChildMagnitudeArray");
            TransferOffsetArray(transfer, m_ChildPairVectorCount, m_ChildPairVectorArray, "m_ChildPairVectorArray");
            TransferOffsetArray(transfer, m_ChildPairAvgMagInvCount, m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray");
            TransferOffsetArray(transfer, m_ChildNeighborListCount, m_ChildNeighborListArray, "m_ChildNeighborListArray");
        }
    };

    struct BlendDirectDataConstant
    {
        uint32_t m_ChildBlendEventIDCount = 0;
        // One event id per child of the owning node, in place of the single m_BlendEventID that
        // the node itself carries.
        OffsetPtr<uint32_t> m_ChildBlendEventIDArray;
        bool m_NormalizedBlendValues = false;

        static const char* GetTypeString() { return "BlendDirectDataConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferOffsetArray(transfer, m_ChildBlendEventIDCount, m_ChildBlendEventIDArray, "m_ChildBlendEventIDArray");
            transfer.Transfer(m_NormalizedBlendValues, "m_NormalizedBlendValues");
            // Closes the struct on an aligned position after the lone bool, so that whatever is
            // streamed next starts aligned.
            transfer.Align();
        }
    };

    struct BlendTreeNodeConstant
    {
        uint32_t m_BlendType = kBlendTreeSimple1D;
        uint32_t m_BlendEventID = kNoBlendEvent;
        uint32_t m_BlendEventYID = kNoBlendEvent;
        uint32_t m_ChildCount = 0;
        // Has m_ChildCount entries, which are positions in the m_NodeArray of the tree and not
        // pointers to nodes. Validation demands that they be greater than the node's own position,
        // so parents come before their children.
        OffsetPtr<uint32_t> m_ChildIndices;
        // Of these three blocks, validation looks only at the one that m_BlendType selects, and
        // only when the node has children.
        OffsetPtr<Blend1dDataConstant> m_Blend1dData;
        OffsetPtr<Blend2dDataConstant> m_Blend2dData;
        OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
        // In data with leaf infos this is a stored id until RemapLeafClipIDs has run; afterwards
        // it is a position in the clip list, which is what validation expects.
        uint32_t m_ClipID = kNoClip;
        float m_Duration = 0.0f;
        float m_CycleOffset = 0.0f;
        bool m_Mirror = false;

        // Judged by the clip id alone, not by the number of children.
        bool IsLeaf() const { return m_ClipID != kNoClip; }

        static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
        // Only declared in the struct. The include at the foot of this header comes after every
        // type here is complete, which a template body working with them requires.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    struct BlendTreeConstant
    {
        uint32_t m_NodeCount = 0;
        // Holds the nodes of the whole tree in one flat table. The hierarchy exists only in the
        // child indices of the nodes, so reordering the table means rewriting those indices.
        OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

        static const char* GetTypeString() { return "BlendTreeConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferOffsetTable<BlendTreeNodeConstant, 8>(transfer, m_NodeCount, m_NodeArray, "m_NodeArray");
        }
    };

    // ---- States and machines ----

    // What older stored states kept to map their leaves' clip ids to clip list positions.
    struct LeafInfoConstant
    {
        uint32_t m_Count = 0;
        OffsetPtr<uint32_t> m_IDArray;
        // Clip list position of the first id in m_IDArray; the others follow on in order. With an
        // offset of 10, the third id stands for position 12.
        uint32_t m_IndexOffset = 0;

        static const char* GetTypeString() { return "LeafInfoConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferOffsetArray(transfer, m_Count, m_IDArray, "m_IDArray");
            transfer.Transfer(m_IndexOffset, "m_IndexOffset");
        }
    };

    struct StateConstant
    {
        uint32_t m_TransitionConstantCount = 0;
        OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
        uint32_t m_BlendTreeConstantIndexCount = 0;
        // Entries are positions in m_BlendTreeConstantArray or -1 for no tree, which is why they
        // are signed. Several entries may name the same tree, so the two counts need not agree.
        OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
        uint32_t m_BlendTreeConstantCount = 0;
        OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
        uint32_t m_NameID = 0;
        uint32_t m_PathID = 0;
        uint32_t m_FullPathID = 0;
        uint32_t m_TagID = 0;
        uint32_t m_SpeedParamID = 0;
        uint32_t m_MirrorParamID = 0;
        uint32_t m_CycleOffsetParamID = 0;
        uint32_t m_TimeParamID = 0;
        float m_Speed = 1.0f;
        float m_CycleOffset = 0.0f;
        bool m_IKOnFeet = true;
        bool m_WriteDefaultValues = true;
        bool m_Loop = false;
        bool m_Mirror = false;

        static const char* GetTypeString() { return "StateConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    // Kept in a table of its own, apart from the states, and reached only by encoded destinations:
    // the selector at position s is addressed as kSelectorStateEncoding + s. Moving one within the
    // table means changing the destinations that name it.
    struct SelectorStateConstant
    {
        uint32_t m_TransitionConstantCount = 0;
        OffsetPtr<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
        uint32_t m_FullPathID = 0;
        bool m_IsEntry = false;

        static const char* GetTypeString() { return "SelectorStateConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferOffsetTable<SelectorTransitionConstant, 8>(transfer, m_TransitionConstantCount, m_TransitionConstantArray, "m_TransitionConstantArray");
            transfer.Transfer(m_FullPathID, "m_FullPathID");
            transfer.Transfer(m_IsEntry, "m_IsEntry");
            transfer.Align();
        }
    };

    // Forms the scope for destinations: transitions of its states, its any-state transitions and
    // the routes of its selectors are all resolved against the tables of this same machine.
    struct StateMachineConstant
    {
        uint32_t m_StateConstantCount = 0;
        OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
        uint32_t m_AnyStateTransitionConstantCount = 0;
        OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
        uint32_t m_SelectorStateConstantCount = 0;
        OffsetPtr<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
        // A position in m_StateConstantArray, not an encoded destination, so it cannot name a
        // selector. It must be below m_StateConstantCount unless the machine has no states.
        uint32_t m_DefaultState = 0;
        // The upper bound for m_StateMachineMotionSetIndex in the layers that use this machine; at
        // 0 that index is not checked.
        uint32_t m_MotionSetCount = 0;

        static const char* GetTypeString() { return "StateMachineConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferOffsetTable<StateConstant, 8>(transfer, m_StateConstantCount, m_StateConstantArray, "m_StateConstantArray");
            TransferOffsetTable<TransitionConstant, 8>(transfer, m_AnyStateTransitionConstantCount, m_AnyStateTransitionConstantArray, "m_AnyStateTransitionConstantArray");
            TransferOffsetTable<SelectorStateConstant, 8>(transfer, m_SelectorStateConstantCount, m_SelectorStateConstantArray, "m_SelectorStateConstantArray");
            transfer.Transfer(m_DefaultState, "m_DefaultState");
            transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
        }
    };

    // ---- Layers and the controller ----

    struct SkeletonMaskElement
    {
        uint32_t m_PathHash = 0;
        float m_Weight = 0.0f;

        // Equals the 4-byte hash plus the 4-byte weight that Transfer streams, and has to be
        // changed along with it when a field is added or resized.
        static constexpr size_t kStreamedBytes = 8;
        static const char* GetTypeString() { return "SkeletonMaskElement"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_PathHash, "m_PathHash");
            transfer.Transfer(m_Weight, "m_Weight");
        }
    };

    struct SkeletonMask
    {
        uint32_t m_Count = 0;
        OffsetPtr<SkeletonMaskElement> m_Data;

        static const char* GetTypeString() { return "SkeletonMask"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { TransferOffsetArray(transfer, m_Count, m_Data, "m_Data"); }
    };

    struct HumanPoseMask
    {
        uint32_t word0 = 0;
        uint32_t word1 = 0;
        uint32_t word2 = 0;

        static const char* GetTypeString() { return "HumanPoseMask"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(word0, "word0");
            transfer.Transfer(word1, "word1");
            transfer.Transfer(word2, "word2");
        }
    };

    struct LayerConstant
    {
        uint32_t m_StateMachineIndex = 0;
        // Together with the machine index this lets several layers share one machine while each
        // selects its own motion set.
        uint32_t m_StateMachineMotionSetIndex = 0;
        // Held by value, so its three words are streamed in place between the motion set index and
        // the skeleton mask, which is a separate object behind an offset pointer.
        HumanPoseMask m_BodyMask;
        OffsetPtr<SkeletonMask> m_SkeletonMask;
        uint32_t m_Binding = 0;
        // Kept as a plain int32_t, so a stored number without an enumerator is still carried
        // through unchanged.
        int32_t m_LayerBlendingMode = kLayerBlendingOverride;
        float m_DefaultWeight = 0.0f;
        bool m_IKPass = true;
        bool m_SyncedLayerAffectsTiming = false;

        // Only mode 1 adds onto the layers below; every other value overrides them.
        bool IsAdditive() const { return m_LayerBlendingMode == kLayerBlendingAdditive; }

        static const char* GetTypeString() { return "LayerConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
            transfer.Transfer(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
            transfer.Transfer(m_BodyMask, "m_BodyMask");
            TransferOffsetPtr<SkeletonMask, 8>(transfer, m_SkeletonMask, "m_SkeletonMask");
            transfer.Transfer(m_Binding, "m_Binding");
            // The string is the field name handed to the transfer function, cast and all. Tidying
            // it up would change the name the field is known by.
            transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
            transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
            transfer.Transfer(m_IKPass, "m_IKPass");
            transfer.Transfer(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
            transfer.Align();
        }
    };

    struct ControllerConstant
    {
        uint32_t m_LayerCount = 0;
        OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
        uint32_t m_StateMachineCount = 0;
        OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
        // Describes the parameters: an entry gives a type and a slot in the array of that type
        // within m_DefaultValues. A bool parameter with slot 1 therefore needs at least two stored
        // bools, and triggers count against the same array.
        OffsetPtr<ValueArrayConstant> m_Values;
        OffsetPtr<ValueArray> m_DefaultValues;

        static const char* GetTypeString() { return "ControllerConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferOffsetTable<LayerConstant, 8>(transfer, m_LayerCount, m_LayerArray, "m_LayerArray");
            TransferOffsetTable<StateMachineConstant, 8>(transfer, m_StateMachineCount, m_StateMachineArray, "m_StateMachineArray");
            TransferOffsetPtr<ValueArrayConstant, 8>(transfer, m_Values, "m_Values");
            TransferOffsetPtr<ValueArray, 8>(transfer, m_DefaultValues, "m_DefaultValues");
        }
    };

    // Maps the clip ids of a state's leaves through the leaf infos of an older stored state: a leaf
    // whose id is entry k's id l gets that entry's index offset + l; later matches win; a leaf matching
    // nothing keeps its id.
    void RemapLeafClipIDs(StateConstant& state, const LeafInfoConstant* leafInfos, uint32_t leafInfoCount);

    // Checks a constant read from outside data before anything evaluates it: layer machine and motion
    // set indices, state and selector destinations, blend-tree indices and child order, blend data
    // lengths, clip ids below clipCount and parameter slots within the default values. False with the
    // failing check in `problem`.
    [[nodiscard]] bool ValidateControllerConstant(const ControllerConstant& constant, uint32_t clipCount, core::string& problem);
}

#include "Runtime/Animation/ControllerConstantTransfer.h"
