/*
 * Moves a muscle clip constant, field by field, through the given transfer object and converts
 * older stored layouts to the current one in memory. The delta pose is a nested value with a
 * version of its own, so the two version numbers are declared and tested separately. Each function
 * declares its version first and remaps an array only after that array has been transferred.
 */
#pragma once
// The transfer functions of the muscle clip constant and its human pose (included by MuscleClip.h).
#include "Runtime/Animation/MuscleClip.h"

namespace jorvane
{
    template<class TransferFunction>
    void HumanPose::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_LookAtPosition, "m_LookAtPosition", kMetaFlagVectorValue);
        transfer.Transfer(m_LookAtWeight, "m_LookAtWeight", kMetaFlagVectorValue);
        TransferFixedArray(transfer, m_GoalArray, "m_GoalArray");
        transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(m_RightHandPose, "m_RightHandPose");
        TransferFixedArray(transfer, m_DoFArray, "m_DoFArray");
        // Stays -1 unless TransferFixedArray reports a count, and the version 1 conversion is then
        // skipped.
        int32_t storedTranslations = -1;
        TransferFixedArray(transfer, m_TDoFArray, "m_TDoFArray", &storedTranslations);
        // Version 1 stored fewer translation degrees of freedom, in another order.
        if (transfer.IsOldVersion(1) && storedTranslations >= 0 && storedTranslations <= kTranslationDoFCount - 1)
        {
            // The tail is cleared before the moves because their targets can lie in it: with 10
            // stored entries, 10 to 20 become zero, then 17 and 13 are filled from 7 and 6.
            for (int32_t i = storedTranslations; i < kTranslationDoFCount; ++i)
                m_TDoFArray[i] = float3(0, 0, 0);
            m_TDoFArray[17] = m_TDoFArray[7];
            m_TDoFArray[13] = m_TDoFArray[6];
            // Entry 5 has to reach 9 before it takes the value of 4; the other way round, both
            // would hold entry 4.
            m_TDoFArray[9] = m_TDoFArray[5];
            m_TDoFArray[5] = m_TDoFArray[4];
        }
    }

    template<class TransferFunction>
    void ClipMuscleConstant::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(m_DeltaPose, "m_DeltaPose");
        transfer.Transfer(m_StartX, "m_StartX");
        transfer.Transfer(m_StopX, "m_StopX");
        transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
        transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
        transfer.Transfer(m_AverageSpeed, "m_AverageSpeed", kMetaFlagVectorValue);
        TransferOffsetPtr<Clip, 8>(transfer, m_Clip, "m_Clip");
        transfer.Transfer(m_StartTime, "m_StartTime");
        transfer.Transfer(m_StopTime, "m_StopTime");
        transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
        transfer.Transfer(m_Level, "m_Level");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
        TransferFixedArray(transfer, m_IndexArray, "m_IndexArray");
        TransferOffsetArray(transfer, m_ValueArrayDeltaCount, m_ValueArrayDelta, "m_ValueArrayDelta");
        TransferOffsetArray(transfer, m_ValueArrayReferencePoseCount, m_ValueArrayReferencePose, "m_ValueArrayReferencePose");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Transfer(m_LoopTime, "m_LoopTime");
        transfer.Transfer(m_LoopBlend, "m_LoopBlend");
        // The test refers to m_LoopBlend, so no other transfer may come between. Version 1 data
        // that holds this flag overrides m_LoopTime with it; otherwise m_LoopTime stands.
        if (transfer.IsOldVersion(1) && transfer.DidReadLastProperty())
            m_LoopTime = m_LoopBlend;
        transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
        transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
        transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
        transfer.Transfer(m_StartAtOrigin, "m_StartAtOrigin");
        transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
        transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
        transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
        transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
        transfer.Align();
        // Version 2 and before had three fewer muscle curves ahead of entry 51.
        if (transfer.IsOldVersion(2))
        {
            // Runs from the top down so that every source is read before it is overwritten: 199
            // takes 196, and lastly 51 takes 48. Going upward would repeat entries 48 to 50
            // through the rest of the array.
            for (int k = kClipMuscleCurveCount - 1; k >= 51; --k)
                m_IndexArray[k] = m_IndexArray[k - 3];
        }
    }
}
