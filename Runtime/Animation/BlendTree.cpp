#include "Runtime/Animation/BlendTree.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/SkeletonBinding.h"

namespace jorvane
{
    namespace
    {
        constexpr float kPi = 3.14159265358979323846f;

        bool IsZero(const Vector2f& v) { return v.x == 0.0f && v.y == 0.0f; }
        float Cross2D(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }

        // The float parameter of an id, false when there is none.
        bool ReadFloatParameter(const BlendTreeLeafInput& input, uint32_t id, float& value)
        {
            if (input.layout == nullptr || input.values == nullptr)
                return false;
            const int32_t entry = FindValueIndex(*input.layout, id);
            if (entry < 0)
                return false;
            const ValueConstant& constant = input.layout->m_ValueArray[uint32_t(entry)];
            if (constant.m_Type != kFloatType || constant.m_Index >= input.values->m_FloatCount)
                return false;
            value = input.values->m_FloatValues[constant.m_Index];
            return true;
        }

        float ClipLength(const AnimationSetClip* clips, uint32_t clipCount, uint32_t clipID)
        {
            if (clips == nullptr || clipID >= clipCount || clips[clipID].clip == nullptr)
                return 0.0f;
            const std::pair<float, float> range = clips[clipID].clip->GetTimeRange();
            return range.second - range.first;
        }

        // The child weights over their sum; a zero sum leaves them all 0.
        void NormalizeWeights(float* weights, uint32_t count)
        {
            float sum = 0.0f;
            for (uint32_t i = 0; i < count; ++i)
                sum += weights[i];
            if (sum == 0.0f)
                return;
            for (uint32_t i = 0; i < count; ++i)
                weights[i] /= sum;
        }

        const uint32_t* NeighborsOf(const Blend2dDataConstant& data, uint32_t child, uint32_t& count)
        {
            count = 0;
            if (child >= data.m_ChildNeighborListCount)
                return nullptr;
            const MotionNeighborList& list = data.m_ChildNeighborListArray[child];
            count = list.m_Count;
            return list.m_NeighborArray.Get();
        }

        bool HasPairs(const Blend2dDataConstant& data, uint32_t count)
        {
            const uint64_t pairs = uint64_t(count) * count;
            return data.m_ChildPairVectorCount >= pairs && data.m_ChildPairAvgMagInvCount >= pairs;
        }

        void Blend1D(const BlendTreeNodeConstant& node, float* weights, float x)
        {
            const Blend1dDataConstant* data = node.m_Blend1dData.Get();
            if (data == nullptr)
                return;
            const uint32_t count = std::min(node.m_ChildCount, data->m_ChildCount);
            if (count == 0)
                return;
            const float* thresholds = data->m_ChildThresholdArray.Get();
            x = std::clamp(x, thresholds[0], std::max(thresholds[0], thresholds[count - 1]));
            for (uint32_t i = 0; i < count; ++i)
                weights[i] = Blend1DPairWeight(thresholds, count, i, x);
        }

        void Blend2DSimpleDirectional(const Blend2dDataConstant& data, uint32_t count, float* weights, const Vector2f& input)
        {
            std::fill(weights, weights + count, 0.0f);
            if (count == 0)
                return;
            if (count == 1)
            {
                weights[0] = 1.0f;
                return;
            }
            const Vector2f* positions = data.m_ChildPositionArray.Get();
            int32_t centre = -1;
            if (IsZero(input))
            {
                for (uint32_t i = 0; i < count && centre < 0; ++i)
                    if (IsZero(positions[i]))
                        centre = int32_t(i);
                if (centre >= 0)
                    weights[centre] = 1.0f;
                else
                    std::fill(weights, weights + count, 1.0f / float(count));
                return;
            }
            int32_t positive = -1, negative = -1;
            float bestPositive = -100000.0f, bestNegative = -100000.0f;
            for (uint32_t i = 0; i < count; ++i)
            {
                if (IsZero(positions[i]))
                {
                    if (centre >= 0)
                        return;  // two centres: nothing is weighted
                    centre = int32_t(i);
                    continue;
                }
                const Vector2f direction = positions[i] / std::sqrt(SqrMagnitude(positions[i]));
                const float a = Dot(direction, input);
                if (Cross2D(direction, input) >= 0.0f)
                {
                    if (a > bestPositive)
                    {
                        bestPositive = a;
                        positive = int32_t(i);
                    }
                }
                else if (a > bestNegative)
                {
                    bestNegative = a;
                    negative = int32_t(i);
                }
            }
            float m = 1.0f;
            if (positive >= 0 && negative >= 0)
            {
                const Vector2f& p1 = positions[positive];
                const Vector2f& p2 = positions[negative];
                const float determinant = Cross2D(p1, p2);
                // Opposite children span no plane: their part goes to the rest.
                float a = 0.0f, b = 0.0f;
                if (determinant != 0.0f)
                {
                    a = Cross2D(input, p2) / determinant;
                    b = Cross2D(p1, input) / determinant;
                }
                m = 1.0f - a - b;
                if (m < 0.0f)
                {
                    m = 0.0f;
                    const float sum = a + b;
                    a /= sum;
                    b /= sum;
                }
                else if (m > 1.0f)
                {
                    m = 1.0f;
                    a = b = 0.0f;
                }
                weights[positive] = a;
                weights[negative] = b;
            }
            if (centre >= 0)
                weights[centre] += m;
            else
                for (uint32_t i = 0; i < count; ++i)
                    weights[i] += m / float(count);
        }

        // The directional band term of child i against neighbour j; 0 where the pair's vector is zero.
        float GradientBandWeight(const Blend2dDataConstant& data, const Vector2f* points, uint32_t count, uint32_t i, uint32_t j, const Vector2f& input)
        {
            const Vector2f* positions = data.m_ChildPositionArray.Get();
            const uint32_t pair = j * count + i;
            float u = data.m_ChildPairVectorArray[pair].x;
            const float v = data.m_ChildPairVectorArray[pair].y;
            const float k = data.m_ChildPairAvgMagInvArray[pair];
            float e = points[i].x;
            const float f = points[i].y;
            if (IsZero(positions[i]))
                u = points[j].x;
            else if (IsZero(positions[j]))
                u = e;
            else if (u == 0.0f)
                e = 0.0f;
            else if (IsZero(input))
                e = u;
            const float denominator = v * v + u * u;
            if (denominator == 0.0f)
                return 0.0f;
            return 1.0f - (v * f * k + u * e) / denominator;
        }

        void Blend2DFreeformDirectional(const Blend2dDataConstant& data, uint32_t count, Vector2f* points, float* weights, const Vector2f& input)
        {
            const Vector2f* positions = data.m_ChildPositionArray.Get();
            const float length = std::sqrt(SqrMagnitude(input));
            const bool rest = IsZero(input);
            for (uint32_t i = 0; i < count; ++i)
            {
                const float radius = i < data.m_ChildMagnitudeCount ? data.m_ChildMagnitudeArray[i] : 0.0f;
                float angle = 0.0f;
                if (!rest && !IsZero(positions[i]))
                {
                    const float cosine = Dot(positions[i], input) / (std::sqrt(SqrMagnitude(positions[i])) * length);
                    angle = std::acos(std::clamp(cosine, -1.0f, 1.0f));
                    if (Cross2D(positions[i], input) < 0.0f)
                        angle = -angle;
                }
                points[i] = Vector2f(angle, length - radius);
            }
            float sum = 0.0f;
            for (uint32_t i = 0; i < count; ++i)
            {
                float weight = 1.0f - std::fabs(points[i].x) / kPi;
                uint32_t neighborCount;
                const uint32_t* neighbors = NeighborsOf(data, i, neighborCount);
                for (uint32_t n = 0; n < neighborCount; ++n)
                {
                    const uint32_t j = neighbors[n];
                    if (j >= count)
                        continue;
                    const float term = GradientBandWeight(data, points, count, i, j, input);
                    if (term <= 0.0f)
                    {
                        weight = 0.0f;
                        break;
                    }
                    weight = std::min(weight, term);
                }
                weights[i] = weight;
                sum += weight;
            }
            if (sum > 0.0f)
                for (uint32_t i = 0; i < count; ++i)
                    weights[i] /= sum;
            else
                std::fill(weights, weights + count, 1.0f / float(count));
        }

        void Blend2DFreeformCartesian(const Blend2dDataConstant& data, uint32_t count, Vector2f* points, float* weights, const Vector2f& input)
        {
            const Vector2f* positions = data.m_ChildPositionArray.Get();
            for (uint32_t i = 0; i < count; ++i)
                points[i] = input - positions[i];
            for (uint32_t i = 0; i < count; ++i)
            {
                float weight = 1.0f;
                uint32_t neighborCount;
                const uint32_t* neighbors = NeighborsOf(data, i, neighborCount);
                for (uint32_t n = 0; n < neighborCount; ++n)
                {
                    const uint32_t j = neighbors[n];
                    if (j == i || j >= count)
                        continue;
                    const uint32_t pair = j * count + i;
                    const float term = 1.0f - Dot(points[i], data.m_ChildPairVectorArray[pair]) * data.m_ChildPairAvgMagInvArray[pair];
                    if (term < 0.0f)
                    {
                        weight = 0.0f;
                        break;
                    }
                    weight = std::min(weight, term);
                }
                weights[i] = weight;
            }
            NormalizeWeights(weights, count);
        }
    }

    float Blend1DPairWeight(const float* thresholds, uint32_t count, uint32_t child, float x)
    {
        const float t = thresholds[child];
        if (x >= t)
        {
            if (child + 1 >= count)
                return 1.0f;
            const float next = thresholds[child + 1];
            if (x > next)
                return 0.0f;
            return t == next ? 1.0f : (x - next) / (t - next);
        }
        if (child == 0)
            return 1.0f;
        const float previous = thresholds[child - 1];
        if (x < previous)
            return 0.0f;
        return t == previous ? 1.0f : (x - previous) / (t - previous);
    }

    void ComputeChildWeights(const BlendTreeNodeConstant& node, BlendTreeNodeWeights& weights, float* childWeights, float x, float y)
    {
        const uint32_t count = std::min(node.m_ChildCount, weights.count);
        std::fill(childWeights, childWeights + count, 0.0f);
        if (node.m_BlendType == kBlendTreeSimple1D)
        {
            Blend1D(node, childWeights, x);
            return;
        }
        const Blend2dDataConstant* data = node.m_Blend2dData.Get();
        if (node.m_BlendType == kBlendTreeDirect || data == nullptr || data->m_ChildPositionCount < count)
            return;
        const Vector2f input(x, y);
        switch (node.m_BlendType)
        {
            case kBlendTreeSimpleDirectional2D:
                Blend2DSimpleDirectional(*data, count, childWeights, input);
                break;
            case kBlendTreeFreeformDirectional2D:
                if (HasPairs(*data, count))
                    Blend2DFreeformDirectional(*data, count, weights.workPoints, childWeights, input);
                break;
            case kBlendTreeFreeformCartesian2D:
                if (HasPairs(*data, count))
                    Blend2DFreeformCartesian(*data, count, weights.workPoints, childWeights, input);
                break;
            default:
                break;
        }
    }

    void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeLeafInput& input, BlendTreeLeafOutputs& outputs, BlendTreeNodeWeights& weights,
                           const AnimationSetClip* clips, uint32_t clipCount)
    {
        for (uint32_t i = 0; i < outputs.count; ++i)
            outputs.outputs[i].clipID = kNoClip;
        outputs.weightedDuration = 0.0f;
        const uint32_t nodeCount = std::min(tree.m_NodeCount, weights.count);
        if (nodeCount == 0)
        {
            outputs.weightedDuration = 1.0f;
            return;
        }
        std::fill(weights.nodeWeights, weights.nodeWeights + nodeCount, 0.0f);
        weights.nodeWeights[0] = 1.0f;
        uint32_t written = 0;
        uint32_t leaves = 0;
        float sum = 0.0f;
        for (uint32_t i = 0; i < nodeCount; ++i)
        {
            const BlendTreeNodeConstant& node = *tree.m_NodeArray[i];
            const float w = weights.nodeWeights[i];
            if (node.IsLeaf())
            {
                const uint32_t ordinal = leaves++;
                if (!(w > 0.0f) || written >= outputs.count)
                    continue;
                BlendTreeLeafOutput& out = outputs.outputs[written++];
                out.weight = w;
                out.clipID = node.m_ClipID;
                out.timeScale = node.m_Duration != 0.0f ? 1.0f / node.m_Duration : 1.0f;
                out.mirror = node.m_Mirror;
                out.cycleOffset = node.m_CycleOffset;
                out.inputIndex = ordinal;
                outputs.weightedDuration += std::fabs(ClipLength(clips, clipCount, node.m_ClipID) * node.m_Duration) * w;
                sum += w;
                continue;
            }
            const uint32_t childCount = std::min(node.m_ChildCount, weights.count);
            if (childCount == 0)
                continue;
            float* childWeights = weights.childWeights;
            if (node.m_BlendType == kBlendTreeDirect)
            {
                ComputeChildWeights(node, weights, childWeights, 0.0f, 0.0f);
                const BlendDirectDataConstant* direct = node.m_BlendDirectData.Get();
                float total = 0.0f;
                for (uint32_t j = 0; direct != nullptr && j < childCount && j < direct->m_ChildBlendEventIDCount; ++j)
                {
                    float value = 0.0f;
                    const uint32_t id = direct->m_ChildBlendEventIDArray[j];
                    if (id != kNoBlendEvent)
                        ReadFloatParameter(input, id, value);
                    total += value;
                    childWeights[j] = std::max(value, 0.0f);
                }
                if (direct != nullptr && direct->m_NormalizedBlendValues && total > 1.0f)
                    for (uint32_t j = 0; j < childCount; ++j)
                        childWeights[j] /= total;
            }
            else
            {
                float x = 0.0f, y = 0.0f;
                const bool hasX = ReadFloatParameter(input, node.m_BlendEventID, x);
                const bool twoDimensional = node.m_BlendType != kBlendTreeSimple1D;
                if (hasX && (!twoDimensional || ReadFloatParameter(input, node.m_BlendEventYID, y)))
                    ComputeChildWeights(node, weights, childWeights, x, y);
            }
            for (uint32_t j = 0; j < childCount; ++j)
            {
                const uint32_t child = node.m_ChildIndices[j];
                if (child < nodeCount)
                    weights.nodeWeights[child] = childWeights[j] * w;
            }
        }
        if (sum == 0.0f)
            outputs.weightedDuration = 1.0f;
        else if (sum < 1.0f)
            outputs.weightedDuration /= sum;
    }
}
