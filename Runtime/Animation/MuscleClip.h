#pragma once
// The muscle clip constant: an animation clip baked into streamed (key-framed cubic), dense (sampled)
// and constant curves with their value description, the start and stop values of every curve, the
// root-motion and human-pose data and the loop settings. It lives in its clip's blob; this header
// gives its stored form, its checks and the clip sampling over a caller-owned sampling state.
#include <cstdint>
#include <limits>

#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Animation/MathTypes.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace jorvane
{
    enum
    {
        kGoalCount = 4,
        kFingerMuscleCount = 20,
        kBodyMuscleCount = 55,
        kTranslationDoFCount = 21,
        kClipMuscleCurveCount = 200,
        kFirstHumanoidMuscleCurve = 14,
    };

    struct HumanGoal
    {
        xform m_X;
        float m_WeightT = 0.0f;
        float m_WeightR = 0.0f;
        float3 m_HintT;
        float m_HintWeightT = 0.0f;

        static constexpr size_t kStreamedBytes = 64;
        static const char* GetTypeString() { return "HumanGoal"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_X, "m_X");
            transfer.Transfer(m_WeightT, "m_WeightT");
            transfer.Transfer(m_WeightR, "m_WeightR");
            transfer.Transfer(m_HintT, "m_HintT", kMetaFlagVectorValue);
            transfer.Transfer(m_HintWeightT, "m_HintWeightT");
        }
    };

    struct HandPose
    {
        xform m_GrabX;
        float m_DoFArray[kFingerMuscleCount] = {};
        float m_Override = 0.0f;
        float m_CloseOpen = 0.0f;
        float m_InOut = 0.0f;
        float m_Grab = 0.0f;

        static const char* GetTypeString() { return "HandPose"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_GrabX, "m_GrabX");
            TransferFixedArray(transfer, m_DoFArray, "m_DoFArray");
            transfer.Transfer(m_Override, "m_Override");
            transfer.Transfer(m_CloseOpen, "m_CloseOpen");
            transfer.Transfer(m_InOut, "m_InOut");
            transfer.Transfer(m_Grab, "m_Grab");
        }
    };

    struct HumanPose
    {
        xform m_RootX;
        float3 m_LookAtPosition;
        float4 m_LookAtWeight;
        HumanGoal m_GoalArray[kGoalCount];
        HandPose m_LeftHandPose;
        HandPose m_RightHandPose;
        float m_DoFArray[kBodyMuscleCount] = {};
        float3 m_TDoFArray[kTranslationDoFCount];

        static const char* GetTypeString() { return "HumanPose"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    struct ValueDelta
    {
        float m_Start = 0.0f;
        float m_Stop = 0.0f;

        static const char* GetTypeString() { return "ValueDelta"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Start, "m_Start");
            transfer.Transfer(m_Stop, "m_Stop");
        }
    };

    // Frames in ascending time: time, key count k, then k keys of (curve index, c0, c1, c2, c3).
    struct StreamedClip
    {
        uint32_t dataSize = 0;
        OffsetPtr<uint32_t> data;
        uint32_t curveCount = 0;

        static const char* GetTypeString() { return "StreamedClip"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferOffsetArray(transfer, dataSize, data, "data");
            transfer.Transfer(curveCount, "curveCount");
        }
    };

    // m_FrameCount rows of m_CurveCount samples, row k at m_BeginTime + k / m_SampleRate.
    struct DenseClip
    {
        int32_t m_FrameCount = 0;
        uint32_t m_CurveCount = 0;
        float m_SampleRate = 0.0f;
        float m_BeginTime = 0.0f;
        uint32_t m_SampleArraySize = 0;
        OffsetPtr<float> m_SampleArray;

        static const char* GetTypeString() { return "DenseClip"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_FrameCount, "m_FrameCount");
            transfer.Transfer(m_CurveCount, "m_CurveCount");
            transfer.Transfer(m_SampleRate, "m_SampleRate");
            transfer.Transfer(m_BeginTime, "m_BeginTime");
            TransferOffsetArray(transfer, m_SampleArraySize, m_SampleArray, "m_SampleArray");
        }
    };

    struct ConstantClip
    {
        uint32_t dataSize = 0;
        OffsetPtr<float> data;

        static const char* GetTypeString() { return "ConstantClip"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { TransferOffsetArray(transfer, dataSize, data, "data"); }
    };

    struct Clip
    {
        StreamedClip m_StreamedClip;
        DenseClip m_DenseClip;
        ConstantClip m_ConstantClip;
        OffsetPtr<ValueArrayConstant> m_Binding;

        static const char* GetTypeString() { return "Clip"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_StreamedClip, "m_StreamedClip");
            transfer.Transfer(m_DenseClip, "m_DenseClip");
            transfer.Transfer(m_ConstantClip, "m_ConstantClip");
            TransferOffsetPtr<ValueArrayConstant, 8>(transfer, m_Binding, "m_Binding");
        }
    };

    struct ClipMuscleConstant
    {
        HumanPose m_DeltaPose;
        xform m_StartX;
        xform m_StopX;
        xform m_LeftFootStartX;
        xform m_RightFootStartX;
        float3 m_AverageSpeed;
        OffsetPtr<Clip> m_Clip;
        float m_StartTime = 0.0f;
        float m_StopTime = 1.0f;
        float m_OrientationOffsetY = 0.0f;
        float m_Level = 0.0f;
        float m_CycleOffset = 0.0f;
        float m_AverageAngularSpeed = 0.0f;
        int32_t m_IndexArray[kClipMuscleCurveCount];
        uint32_t m_ValueArrayDeltaCount = 0;
        OffsetPtr<ValueDelta> m_ValueArrayDelta;
        uint32_t m_ValueArrayReferencePoseCount = 0;
        OffsetPtr<float> m_ValueArrayReferencePose;
        bool m_Mirror = false;
        bool m_LoopTime = false;
        bool m_LoopBlend = false;
        bool m_LoopBlendOrientation = false;
        bool m_LoopBlendPositionY = false;
        bool m_LoopBlendPositionXZ = false;
        bool m_StartAtOrigin = true;
        bool m_KeepOriginalOrientation = false;
        bool m_KeepOriginalPositionY = true;
        bool m_KeepOriginalPositionXZ = false;
        bool m_HeightFromFeet = false;

        ClipMuscleConstant()
        {
            for (int32_t& index : m_IndexArray)
                index = -1;
        }

        static const char* GetTypeString() { return "ClipMuscleConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    // Streamed + dense + constant curves.
    uint32_t ClipGetCurveCount(const Clip& clip);
    // True when any index entry from 14 through 199 is set.
    bool ClipMuscleConstantHasHumanoidCurves(const ClipMuscleConstant& constant);

    // Checks a constant read from outside data before anything samples it: every streamed frame lies
    // within the words with times ascending and curve indices below the streamed curve count; dense
    // rows x curves equals the samples; index entries are -1 or below the curve count; the delta count
    // equals the curve count and the reference pose is empty or as long; every value slot of the
    // binding lies within the storage its type needs. False with the failing check in `problem`.
    [[nodiscard]] bool ValidateClipMuscleConstant(const ClipMuscleConstant& constant, core::string& problem);

    // ---- Sampling ----

    // One cached key of a streamed curve: the polynomial in force from its frame's time.
    struct StreamedCacheKey
    {
        float time = 0.0f;
        float coefficients[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };

    // The caller's sampling state of one clip: one cached key per streamed curve, the last sample time
    // and the byte offset of the next unread frame.
    struct ClipSamplingState
    {
        dynamic_array<StreamedCacheKey> keys;
        float lastTime = -std::numeric_limits<float>::infinity();
        uint32_t offset = 0;

        // Sized for the clip and restarted.
        void Reset(const StreamedClip& clip);
    };

    // Moves the state to time t: restart when t is earlier, then apply every frame whose time is at
    // most t; the walk stops at the end of the words.
    void StreamedClipSeek(const StreamedClip& clip, ClipSamplingState& state, float t);
    // Evaluates every streamed curve's cached key at t into output[0 .. curveCount).
    void StreamedClipEvaluate(const StreamedClip& clip, const ClipSamplingState& state, float t, float* output);
    // Linear interpolation between the two rows around t (clamped to the clip's rows) into
    // output[0 .. m_CurveCount); the fraction between the rows. Without rows the curves are 0.
    float DenseClipSample(const DenseClip& clip, float t, float* output);
    void DenseClipEvaluate(const DenseClip& clip, float t, float* output);
    // Streamed, then dense, then constant curves into output[0 .. ClipGetCurveCount).
    void EvaluateClip(const Clip& clip, ClipSamplingState& state, float t, float* output);
}

#include "Runtime/Animation/MuscleClipTransfer.h"
