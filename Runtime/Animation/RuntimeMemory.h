#pragma once
// The per-instance memory of an animated character, apart from the shared constants: the avatar's
// state carried from frame to frame, and the controller's memory with one state-machine memory per
// state machine, the layer weights and the parameter values. Blobs of plain fields and offset
// pointers, made through the owner's allocator.
#include <cstdint>

#include "Runtime/Animation/MathTypes.h"
#include "Runtime/Animation/ValueArray.h"

namespace jorvane
{
    // One self-contained block: no pointers.
    struct alignas(16) AvatarMemory
    {
        xform m_AvatarX;
        xform m_LeftFootX;
        xform m_RightFootX;
        float4 m_Pivot;
        float m_PivotWeight = 0.5f;
        bool m_FirstEval = true;
        bool m_SkeletonPoseOutputReady = false;
    };

    struct StateMachineMemory
    {
        uint32_t m_MotionSetCount = 0;
        OffsetPtr<float> m_MotionSetAutoWeightArray;
        uint32_t m_CurrentStateIndex = 0;
        uint32_t m_NextStateIndex = 0;
        uint32_t m_ExitStateIndex = 0;
        uint32_t m_InterruptedStateIndex = 0;
        uint32_t m_TransitionIndex = 0;
        uint32_t m_TransitionSourceStateIndex = 0;
        int32_t m_TransitionType = 0;
        float m_CurrentStatePreviousTime = 0.0f;
        float m_NextStatePreviousTime = 0.0f;
        float m_InterruptedStatePreviousTime = 0.0f;
        float m_ExitStatePreviousTime = 0.0f;
        float m_CurrentStateDuration = 0.0f;
        float m_NextStateDuration = 0.0f;
        float m_NextStateBaseDuration = 0.0f;
        float m_ExitStateDuration = 0.0f;
        float m_InterruptedStateDuration = 0.0f;
        float m_CurrentStateSpeedModifier = 0.0f;
        float m_NextStateSpeedModifier = 0.0f;
        float m_ExitStateSpeedModifier = 0.0f;
        float m_InterruptedStateSpeedModifier = 0.0f;
        float m_TransitionStartTime = 0.0f;
        float m_TransitionTime = 0.0f;
        float m_TransitionDuration = 0.0f;
        float m_TransitionOffset = 0.0f;
        bool m_InInterruptedTransition = false;
        bool m_InTransition = false;
        bool m_InDynamicTransition = false;
        bool m_ActiveGotoState = false;
        bool m_FixedTransition = false;
        bool m_CleanAfterTransition = false;
        bool m_ResetPlayableGraph = false;
    };

    // Every piece comes from one allocator and goes back with the memory.
    struct ControllerMemory
    {
        uint32_t m_StateMachineCount = 0;
        // Null when the count is 0.
        OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
        uint32_t m_LayerCount = 0;
        OffsetPtr<float> m_LayerWeights;
        OffsetPtr<ValueArray> m_Values;
        int32_t m_FirstEval = 0;
        bool m_InPlayback = false;
    };
}
