/*
 * Moves blend-tree nodes and states to or from a stored form, one named field at a time in a fixed
 * order. Each function declares its present version, transfers the current layout, then converts
 * older data in place. Conversions that need fields outside the current layout are compiled for
 * TypeTreeReadTransfer alone, so other transfer types neither see nor emit those fields. They run
 * last because they write into objects that the earlier transfers filled.
 */
#pragma once
// The transfer functions of states and blend-tree nodes, which convert older stored forms (included
// by ControllerConstant.h).
#include "Runtime/Animation/ControllerConstant.h"

namespace jorvane
{
    template<class TransferFunction>
    void BlendTreeNodeConstant::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_BlendType, "m_BlendType");
        transfer.Transfer(m_BlendEventID, "m_BlendEventID");
        transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
        TransferOffsetArray(transfer, m_ChildCount, m_ChildIndices, "m_ChildIndices");
        TransferOffsetPtr<Blend1dDataConstant, 8>(transfer, m_Blend1dData, "m_Blend1dData");
        TransferOffsetPtr<Blend2dDataConstant, 8>(transfer, m_Blend2dData, "m_Blend2dData");
        TransferOffsetPtr<BlendDirectDataConstant, 8>(transfer, m_BlendDirectData, "m_BlendDirectData");
        transfer.Transfer(m_ClipID, "m_ClipID");
        transfer.Transfer(m_Duration, "m_Duration");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_Mirror, "m_Mirror");
        // The alignment follows the lone bool, so a field inserted between the two changes the
        // stored layout.
        transfer.Align();
        // Version 1 kept the one-dimensional thresholds on the node itself.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            // Needs the m_Blend1dData transferred above: the thresholds and their count are read
            // into that object, and a node without one has nowhere to put them.
            if (transfer.IsVersion(1) && m_Blend1dData.Get() != nullptr)
                TransferOffsetArray(transfer, m_Blend1dData->m_ChildCount, m_Blend1dData->m_ChildThresholdArray, "m_ChildThresholdArray");
        }
    }

    template<class TransferFunction>
    void StateConstant::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        TransferOffsetTable<TransitionConstant, 8>(transfer, m_TransitionConstantCount, m_TransitionConstantArray, "m_TransitionConstantArray");
        TransferOffsetArray(transfer, m_BlendTreeConstantIndexCount, m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
        TransferOffsetTable<BlendTreeConstant, 8>(transfer, m_BlendTreeConstantCount, m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
        transfer.Transfer(m_NameID, "m_NameID");
        transfer.Transfer(m_PathID, "m_PathID");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_TagID, "m_TagID");
        transfer.Transfer(m_SpeedParamID, "m_SpeedParamID");
        transfer.Transfer(m_MirrorParamID, "m_MirrorParamID");
        transfer.Transfer(m_CycleOffsetParamID, "m_CycleOffsetParamID");
        transfer.Transfer(m_TimeParamID, "m_TimeParamID");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        // Stands after the transfer because reading would overwrite the zero; data this old ends
        // up with offset 0 whatever was stored.
        if (transfer.IsOldVersion(1))
            m_CycleOffset = 0.0f;
        transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
        transfer.Transfer(m_WriteDefaultValues, "m_WriteDefaultValues");
        transfer.Transfer(m_Loop, "m_Loop");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Align();
        // Version 2 and before gave leaves clip ids that the stored leaf infos map to clip positions.
        // The leaf infos stay in the blob's allocator unreferenced.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            if (transfer.IsOldVersion(2))
            {
                uint32_t leafInfoCount = 0;
                OffsetPtr<LeafInfoConstant> leafInfos;
                TransferOffsetArray(transfer, leafInfoCount, leafInfos, "m_LeafInfoArray");
                // Rewrites ids inside the trees this state has just read, so it has to come after
                // m_BlendTreeConstantArray.
                RemapLeafClipIDs(*this, leafInfos.Get(), leafInfoCount);
            }
        }
    }
}
