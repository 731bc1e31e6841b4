/*
 * Advances one animator state machine by one frame and turns the blend-tree results into weights
 * and clip settings on the state mixers. StartStateMachine binds and evaluates the first state;
 * EvaluateStateMachine then finishes a completed transition on the mixers, evaluates the current
 * state, lets SelectTransition start or interrupt, evaluates the next state and blends the two.
 * State times and transition progress persist in StateMachineMemory, while StateMachineOutput
 * carries the mixers and message masks. Both slots share the workspace's leaf outputs, so
 * EvaluateState reads them straight after EvaluateStateLeaves fills them. BindStateClips has to
 * precede a new state's evaluation, because clip playables without a clip are skipped.
 */
#include "Runtime/Animation/StateMachineEvaluation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Animation/BlendTree.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Director/StateMachineMessages.h"
#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Animation/TransitionSelection.h"

namespace jorvane
{
    namespace
    {
        // Duration of a state whose speed is 0. Dividing by it gives 0, so neither a start offset
        // in seconds nor a transition measured in state lengths moves on.
        constexpr float kInfiniteDuration = std::numeric_limits<float>::infinity();

        // Null when the output has no mixer array; callers test for that. The index is not checked
        // here, so it has to be below the machine's motion set count.
        AnimationStateMachineMixerPlayable* MachineMixer(const StateMachineOutput& output, uint32_t motionSet)
        {
            return output.mixers != nullptr ? output.mixers[motionSet] : nullptr;
        }

        Playable* SlotMixer(const StateMachineOutput& output, uint32_t motionSet, StateSlot slot)
        {
            AnimationStateMachineMixerPlayable* mixer = MachineMixer(output, motionSet);
            return mixer != nullptr ? mixer->GetSlotMixer(slot) : nullptr;
        }

        // Input 0 is the current state's side and input 1 the next state's, the reverse of the
        // StateSlot values, so a StateSlot must not be passed as the input. An input past the
        // mixer's count is ignored.
        void SetMachineInputWeight(const StateMachineOutput& output, uint32_t motionSet, int input, float weight)
        {
            if (AnimationStateMachineMixerPlayable* mixer = MachineMixer(output, motionSet))
                if (input < mixer->GetInputCount())
                    mixer->SetInputWeight(input, weight);
        }

        // The parameter of a type a name id addresses: its slot, or -1.
        int32_t ParameterSlot(const ValueArrayConstant* layout, uint32_t id, uint32_t type, uint32_t slotCount)
        {
            // Id 0 means that the state names no parameter, so the layout is not searched.
            if (id == 0)
                return -1;
            const int32_t index = FindValueIndex(layout, id);
            // m_Index counts within the array of its own type, which is why the type has to match:
            // a bool at index 2 would otherwise be read as float 2. The slot count check keeps the
            // index inside the value array.
            if (index < 0 || layout->m_ValueArray[index].m_Type != type || layout->m_ValueArray[index].m_Index >= slotCount)
                return -1;
            return int32_t(layout->m_ValueArray[index].m_Index);
        }

        // A result of 0 or more also proves that input.values is not null; callers index
        // m_FloatValues on the strength of that alone.
        int32_t FloatParameter(const StateMachineInput& input, const ValueArrayConstant* layout, uint32_t id)
        {
            return input.values != nullptr ? ParameterSlot(layout, id, kFloatType, input.values->m_FloatCount) : -1;
        }

        float MotionSetWeight(const StateMachineInput& input, uint32_t motionSet)
        {
            return input.motionSetWeights != nullptr ? input.motionSetWeights[motionSet] : 1.0f;
        }

        // References into the machine's memory and output, so one piece of code can advance either
        // slot and its writes persist. They must not outlive the two objects passed to Fields.
        struct SlotFields
        {
            float& previousTime;
            float& duration;
            float& speedModifier;
            uint32_t& messages;
        };

        SlotFields Fields(StateSlot slot, StateMachineMemory& memory, StateMachineOutput& output)
        {
            if (slot == kCurrentStateSlot)
                return {memory.m_CurrentStatePreviousTime, memory.m_CurrentStateDuration, memory.m_CurrentStateSpeedModifier, output.currentMessages};
            return {memory.m_NextStatePreviousTime, memory.m_NextStateDuration, memory.m_NextStateSpeedModifier, output.nextMessages};
        }


        // 1 for a motion set whose current slot has something playing, otherwise 0. The blend at
        // the end of EvaluateStateMachine replaces the value where one side of a transition has no
        // weighted input, so this has to run before it.
        void UpdateAutoWeights(const StateMachineOutput& output, StateMachineMemory& memory)
        {
            for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
                memory.m_MotionSetAutoWeightArray[i] = CountWeightedInputs(output, i, kCurrentStateSlot, memory) > 0 ? 1.0f : 0.0f;
        }
    }

    const StateConstant* GetStateConstant(const StateMachineConstant& constant, uint32_t index)
    {
        return index < constant.m_StateConstantCount ? constant.m_StateConstantArray[index].Get() : nullptr;
    }

    // A context without a sender is valid too; a sender that is present has to confirm itself.
    // EvaluateStateMachine asks after SelectTransition and stops there when the answer is no.
    bool IsMessageContextValid(const StateMachineMessageContext* context)
    {
        return context == nullptr || context->sender == nullptr || context->sender->IsSenderValid();
    }

    int CountWeightedInputs(const StateMachineOutput& output, uint32_t motionSet, StateSlot slot, const StateMachineMemory& memory)
    {
        // The slot's own inputs are not counted during an interrupted transition, so callers that
        // need the real count have to ask before the flag is set.
        if (slot == kCurrentStateSlot && memory.m_InInterruptedTransition)
            return 1;
        const Playable* mixer = SlotMixer(output, motionSet, slot);
        if (mixer == nullptr)
            return 0;
        int count = 0;
        // The pose input counts like a clip input. A state without motion that holds its pose
        // therefore gives 1 and is blended as a playing state.
        for (int i = 0; i < mixer->GetInputCount(); ++i)
            if (mixer->GetInputWeight(i) != 0.0f)
                ++count;
        return count;
    }

    // When a transition completes, memory names the former next state as current although its
    // clips were bound in the next slot. This brings the mixers into step and has to run before
    // the current slot is evaluated again.
    void EndTransitionOnMixers(const StateMachineOutput& output, StateMachineMemory& memory)
    {
        for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
            if (AnimationStateMachineMixerPlayable* mixer = MachineMixer(output, i))
                mixer->CompleteTransition();
        memory.m_CleanAfterTransition = false;
        memory.m_InInterruptedTransition = false;
    }

    // The state's own speed enters by magnitude; its sign reaches the clips through SetClipSpeed
    // in EvaluateStateLeaves. The parameter keeps its sign: input speed 1, parameter -0.5 and
    // state speed -2 give -1, so normalized time runs backwards.
    float ComputeStateSpeed(const StateConstant& state, const StateMachineInput& input, const ValueArrayConstant* layout, float& speedModifier)
    {
        const int32_t slot = FloatParameter(input, layout, state.m_SpeedParamID);
        speedModifier = slot >= 0 ? input.values->m_FloatValues[slot] : 1.0f;
        return input.speed * speedModifier * std::fabs(state.m_Speed);
    }

    void BindStateClips(const StateConstant& state, StateSlot slot, uint32_t motionSets, const StateMachineInput& input, const StateMachineOutput& output)
    {
        for (uint32_t m = 0; m < motionSets; ++m)
        {
            Playable* mixer = SlotMixer(output, m, slot);
            if (mixer == nullptr)
                continue;
            // The last input is the pose playable.
            const int clipInputs = mixer->GetInputCount() - 1;
            // Counts clip inputs filled so far. For a mixer without inputs clipInputs is -1 and
            // neither loop below runs.
            int next = 0;
            if (const BlendTreeConstant* tree = GetStateBlendTree(state, m))
                for (uint32_t n = 0; n < tree->m_NodeCount && next < clipInputs; ++n)
                {
                    const BlendTreeNodeConstant& node = *tree->m_NodeArray[n];
                    if (!node.IsLeaf())
                        continue;
                    if (AnimationClipPlayable* clip = dynamic_cast<AnimationClipPlayable*>(mixer->GetInputSource(next)))
                        clip->SetClip(input.clipBindings != nullptr && node.m_ClipID < input.clipCount ? input.clipBindings[node.m_ClipID].clip : nullptr);
                    // The input is used up even when the clip id was out of range and null was
                    // bound. That keeps later leaves on their own inputs: with 10 clips, leaf ids
                    // 3, 50, 5 fill inputs 0, 1, 2 and leave input 1 empty.
                    ++next;
                }
            // Clears what a state with more leaves left in this slot, so its clips cannot go on
            // playing under the new state.
            for (; next < clipInputs; ++next)
                if (AnimationClipPlayable* clip = dynamic_cast<AnimationClipPlayable*>(mixer->GetInputSource(next)))
                    clip->SetClip(nullptr);
        }
    }

    float EvaluateStateLeaves(const StateConstant& state, StateSlot slot, const StateMachineInput& input, const StateMachineOutput& output,
                              StateMachineWorkspace& workspace)
    {
        const ValueArrayConstant* layout = workspace.parameterConstant;
        bool mirror = state.m_Mirror;
        if (input.values != nullptr)
        {
            const int32_t mirrorSlot = ParameterSlot(layout, state.m_MirrorParamID, kBoolType, input.values->m_BoolCount);
            // The parameter replaces the state's own mirror flag; the two are not combined.
            if (mirrorSlot >= 0)
                mirror = input.values->m_BoolValues[mirrorSlot];
        }
        float cycleOffset = state.m_CycleOffset;
        const int32_t cycleSlot = FloatParameter(input, layout, state.m_CycleOffsetParamID);
        // Only the parameter's value is clamped, so 1.7 becomes 1; the state's stored offset is
        // taken as it is.
        if (cycleSlot >= 0)
            cycleOffset = std::clamp(input.values->m_FloatValues[cycleSlot], 0.0f, 1.0f);

        BlendTreeWorkspace& trees = *workspace.blendTrees;
        const uint32_t motionSets = trees.motionSetCount;
        float length = 0.0f;
        for (uint32_t m = 0; m < motionSets; ++m)
        {
            Playable* mixer = SlotMixer(output, m, slot);
            // Clears the pose input as well, and does so before the check for a tree, so a leaf
            // that drops out of the blend or a motion set without a tree keeps no weight from the
            // previous frame.
            if (mixer != nullptr)
                for (int i = 0; i < mixer->GetInputCount(); ++i)
                    mixer->SetInputWeight(i, 0.0f);
            const BlendTreeConstant* tree = GetStateBlendTree(state, m);
            if (tree == nullptr)
                continue;
            BlendTreeLeafInput& leafInput = *trees.leafInputs[m];
            leafInput.layout = layout;
            leafInput.values = input.values;
            BlendTreeLeafOutputs& leaves = *trees.leafOutputs[m];
            EvaluateBlendTree(*tree, leafInput, leaves, *trees.nodeWeights[m], input.clipBindings, input.clipCount);
            // The leaf list ends at the first entry without a clip, even when count is larger. A
            // missing mixer skips the loop, but the motion set still contributes to the length
            // below.
            for (uint32_t l = 0; l < leaves.count && leaves.outputs[l].clipID != kNoClip && mixer != nullptr; ++l)
            {
                const BlendTreeLeafOutput& leaf = leaves.outputs[l];
                const int index = int(leaf.inputIndex);
                if (index >= mixer->GetInputCount())
                    continue;
                mixer->SetInputWeight(index, leaf.weight);
                AnimationClipPlayable* clip = dynamic_cast<AnimationClipPlayable*>(mixer->GetInputSource(index));
                if (clip == nullptr)
                    continue;
                clip->SetClipSpeed(state.m_Speed * leaf.timeScale);
                // A mirrored leaf inside a mirrored state plays unmirrored.
                clip->SetMirror(mirror != leaf.mirror);
                // A mirrored state starts half a cycle later: state offset 0.25 and leaf offset
                // 0.1 give 0.85. The leaf's own mirror flag adds nothing, and the sum is not
                // wrapped here.
                clip->SetCycleOffset((mirror ? 0.5f : 0.0f) + cycleOffset + leaf.cycleOffset);
                AnimatorStateInfoRecord& info = clip->GetStateInfo();
                info.nameHash = int32_t(state.m_NameID);
                info.pathHash = int32_t(state.m_PathID);
                info.fullPathHash = int32_t(state.m_FullPathID);
                info.tagHash = int32_t(state.m_TagID);
                info.loop = state.m_Loop ? 1 : 0;
            }
            // Layers above that take the timing over leave less of it to this motion set.
            float share = 1.0f;
            for (uint32_t k = m + 1; k < motionSets; ++k)
                if (GetStateBlendTree(state, k) != nullptr)
                    share *= 1.0f - MotionSetWeight(input, k);
            // With set 0 at 2 s and weight 1, and set 1 at 1 s and weight 0.25, set 0 adds 0.75 *
            // 2 = 1.5 and set 1 adds 0.25, so the state lasts 1.75 s. At weight 1 set 1 alone
            // decides the length.
            length += share * leaves.weightedDuration * MotionSetWeight(input, m);
        }
        return length;
    }

    void EvaluateState(const StateConstant& state, StateSlot slot, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                       StateMachineWorkspace& workspace)
    {
        SlotFields fields = Fields(slot, memory, output);
        float length = EvaluateStateLeaves(state, slot, input, output, workspace);
        // A state without motion counts as one second long, which also keeps the division for
        // delta below away from zero.
        if (length == 0.0f)
            length = 1.0f;
        // Kept without the speed, so that an interrupted transition can work out a duration
        // without evaluating the current state.
        if (slot == kNextStateSlot)
            memory.m_NextStateBaseDuration = length;

        const float speed = ComputeStateSpeed(state, input, workspace.parameterConstant, fields.speedModifier);
        // Duration is in seconds and delta in normalized time. A length of 3 s at speed 2 lasts
        // 1.5 s, and a frame of 0.1 s advances it by 2 * 0.1 / 3, about 0.067.
        fields.duration = speed == 0.0f ? kInfiniteDuration : length / std::fabs(speed);
        const float delta = speed * input.deltaTime / length;

        float time;
        GotoStateInfo* request = input.gotoState;
        if (memory.m_ActiveGotoState && request != nullptr && request->stateID == 0)
        {
            // The request's offset is in seconds: 0.5 s into a state lasting 2 s adds 0.25 to the
            // normalized time, or subtracts it when the state runs backwards. The active flag is
            // cleared below, so the request applies once.
            const float offset = request->timeOffset / fields.duration;
            time = request->normalizedTime + (speed < 0.0f ? -offset : offset);
            memory.m_ActiveGotoState = false;
            request->timeOffset = 0.0f;
            // Set one step back, so the stretch of time handed to the clips is as long as in an
            // ordinary frame.
            fields.previousTime = time - delta;
        }
        else
            time = fields.previousTime + delta;

        const int32_t timeSlot = FloatParameter(input, workspace.parameterConstant, state.m_TimeParamID);
        const uint32_t motionSets = workspace.blendTrees->motionSetCount;
        for (uint32_t m = 0; m < motionSets; ++m)
        {
            Playable* mixer = SlotMixer(output, m, slot);
            if (mixer == nullptr || mixer->GetInputCount() == 0)
                continue;
            const BlendTreeConstant* tree = GetStateBlendTree(state, m);
            const BlendTreeLeafOutputs& leaves = *workspace.blendTrees->leafOutputs[m];
            // The tree is tested first because EvaluateStateLeaves leaves leafOutputs untouched
            // for a motion set without one, and an earlier state's leaves would be read.
            const bool weighted = tree != nullptr && leaves.count > 0 && leaves.outputs[0].clipID != kNoClip && leaves.outputs[0].weight > 0.0f;
            const int poseInput = mixer->GetInputCount() - 1;
            if (!weighted)
            {
                // With nothing to play, a state that does not write defaults captures the present
                // pose and holds it at full weight. A state that writes defaults leaves all inputs
                // at 0.
                const bool holds = !state.m_WriteDefaultValues;
                mixer->SetInputWeight(poseInput, holds ? 1.0f : 0.0f);
                if (holds)
                    if (AnimationPosePlayable* pose = dynamic_cast<AnimationPosePlayable*>(mixer->GetInputSource(poseInput)))
                        pose->RequestCapture();
                output.holdsPose = holds;
                continue;
            }
            for (uint32_t l = 0; l < leaves.count && leaves.outputs[l].clipID != kNoClip; ++l)
            {
                const int index = int(leaves.outputs[l].inputIndex);
                if (index >= mixer->GetInputCount())
                    continue;
                AnimationClipPlayable* clip = dynamic_cast<AnimationClipPlayable*>(mixer->GetInputSource(index));
                if (clip == nullptr || clip->GetClip() == nullptr)
                    continue;
                clip->SetIKOnFeet(state.m_IKOnFeet);
                // A time parameter replaces the time for the clips only; the state's own time goes
                // on advancing and is stored at the end.
                float clipTime = time;
                if (timeSlot >= 0)
                {
                    clipTime = input.values->m_FloatValues[timeSlot];
                    const float current = clip->GetTimeParameterValue(1);
                    if (clipTime != clip->GetTimeParameterValue(0))
                        clip->SetTimeParameterValues(current, clipTime);
                }
                else
                    clip->SetTimeParameterValues(-1.0f, clip->GetTimeParameterValue(1));
                const float clipLength = clip->GetClipLength();
                // Normalized time is scaled by each clip's own length, which keeps blended clips
                // in phase: 1.25 puts a 2 s clip at 2.5 s and a 0.8 s clip at 1 s.
                clip->SetTime(double(clipTime * clipLength));
                clip->SetPreviousLocalTime(fields.previousTime * clipLength);
                clip->SetOwningStateMachine(&memory);
                clip->SetWriteDefaults(state.m_WriteDefaultValues);
                AnimatorStateInfoRecord& info = clip->GetStateInfo();
                info.normalizedTime = clipTime;
                info.length = fields.duration;
                info.speed = state.m_Speed;
                info.speedMultiplier = fields.speedModifier;
            }
        }

        // A mask already set for the slot is kept; only an empty one gets the default.
        if (fields.messages == kStateMessageNone)
            fields.messages = input.firstEval == 1 ? kStateMessagesEnter : kStateMessagesUpdate;
        // Has to follow the loop, which still reads the old value as the start of each clip's
        // step.
        fields.previousTime = time;
        output.ikOnFeet = output.ikOnFeet || state.m_IKOnFeet;
    }

    void StartStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                           StateMachineWorkspace& workspace)
    {
        const StateConstant* current = GetStateConstant(constant, memory.m_CurrentStateIndex);
        if (current == nullptr)
            return;
        // Binding comes first because EvaluateState passes over playables without a clip; the auto
        // weights come last because they count the weights it sets.
        BindStateClips(*current, kCurrentStateSlot, memory.m_MotionSetCount, input, output);
        EvaluateState(*current, kCurrentStateSlot, input, output, memory, workspace);
        UpdateAutoWeights(output, memory);
    }

    void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                              StateMachineWorkspace& workspace)
    {
        output.interrupted = false;
        const StateConstant* current = GetStateConstant(constant, memory.m_CurrentStateIndex);
        if (constant.m_StateConstantCount == 0 || current == nullptr)
        {
            for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
                memory.m_MotionSetAutoWeightArray[i] = 0.0f;
            return;
        }
        output.transitionCompleted = false;
        // Emptied before any evaluation, since EvaluateState fills a mask only when it is empty.
        output.currentMessages = output.nextMessages = output.interruptedMessages = kStateMessageNone;

        if (memory.m_CleanAfterTransition)
        {
            EndTransitionOnMixers(output, memory);
            current = GetStateConstant(constant, memory.m_CurrentStateIndex);
        }
        const bool unbound = memory.m_MotionSetCount > 0 && CountWeightedInputs(output, 0, kCurrentStateSlot, memory) == 0;
        // Clips are bound again when motion set 0 shows nothing weighted or the graph was reset.
        // In an interrupted transition the reset is passed over, because the current state is not
        // evaluated then.
        if (unbound || (memory.m_ResetPlayableGraph && !memory.m_InInterruptedTransition))
            BindStateClips(*current, kCurrentStateSlot, memory.m_MotionSetCount, input, output);
        for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
        {
            // Full weight on the current state until the blend below; the early returns leave the
            // machine in this condition.
            SetMachineInputWeight(output, i, 0, 1.0f);
            SetMachineInputWeight(output, i, 1, 0.0f);
        }

        // EvaluateState overwrites this field, and SelectTransition needs both ends of the step
        // the state has just made.
        const float previousCurrentTime = memory.m_CurrentStatePreviousTime;
        if (!memory.m_InInterruptedTransition)
            EvaluateState(*current, kCurrentStateSlot, input, output, memory, workspace);
        else
        {
            // The current state is not advanced while interrupted. Its speed parameter is still
            // read, so the duration follows a change of that parameter.
            const float speed = std::fabs(ComputeStateSpeed(*current, input, workspace.parameterConstant, memory.m_CurrentStateSpeedModifier));
            memory.m_CurrentStateDuration = speed == 0.0f ? kInfiniteDuration : memory.m_NextStateBaseDuration / speed;
            output.currentMessages = kStateMessagesUpdate;
        }

        const bool wasInTransition = memory.m_InTransition;
        if (wasInTransition)
        {
            // Saved before SelectTransition, which receives the memory for writing and may put
            // another destination into the next-state fields.
            memory.m_InterruptedStateIndex = memory.m_NextStateIndex;
            memory.m_InterruptedStatePreviousTime = memory.m_NextStatePreviousTime;
            memory.m_InterruptedStateDuration = memory.m_NextStateDuration;
            memory.m_InterruptedStateSpeedModifier = memory.m_NextStateSpeedModifier;
        }
        UpdateAutoWeights(output, memory);
        // Without a message context the frame ends here: no transition starts, and a running one
        // does not advance.
        if (input.messageContext == nullptr)
            return;

        const TransitionConstant* running = GetCurrentTransition(constant, memory);
        TransitionResult result;
        const bool started = SelectTransition(constant, input, output, memory, workspace, running, wasInTransition, previousCurrentTime, result);
        if (!IsMessageContextValid(input.messageContext))
            return;

        if (output.interrupted)
        {
            output.interruptedMessages = kStateMessagesExit;
            if (!memory.m_InInterruptedTransition)
            {
                // Must come before the flag below is set: from then on CountWeightedInputs answers
                // 1 for the current slot, and whether it was really empty could no longer be told.
                for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
                    if (AnimationStateMachineMixerPlayable* mixer = MachineMixer(output, i))
                        mixer->BeginInterruption(output.ikOnFeet, CountWeightedInputs(output, i, kCurrentStateSlot, memory) == 0);
                memory.m_InInterruptedTransition = true;
            }
            // Runs on each interruption, not just the first, so a second one blends from the pose
            // reached by then.
            for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
                if (AnimationStateMachineMixerPlayable* mixer = MachineMixer(output, i))
                    if (AnimationPosePlayable* pose = dynamic_cast<AnimationPosePlayable*>(mixer->GetPoseSlotPlayable()))
                        pose->RequestCapture();
        }
        if (!memory.m_InTransition)
            return;

        const StateConstant* next = GetStateConstant(constant, memory.m_NextStateIndex);
        if (next == nullptr)
            return;
        if (started || memory.m_ResetPlayableGraph)
            BindStateClips(*next, kNextStateSlot, memory.m_MotionSetCount, input, output);

        const bool fixed = memory.m_FixedTransition || (running != nullptr && running->m_HasFixedDuration);
        // A fixed transition is measured in seconds, any other in lengths of the current state.
        // With a 2 s state, a frame of 0.1 s and speed 1, a duration of 0.25 advances by 0.1 / 2 /
        // 0.25 = 0.2.
        float scale = fixed ? 1.0f : memory.m_CurrentStateDuration;
        if (scale == 0.0f)
            scale = 1.0f;
        const float step = started ? 0.0f : input.deltaTime * input.speed / scale;
        // An infinite duration is replaced by 1, since an exitTimeDelta of 0 times infinity is not
        // a number and would spoil the transition time for good.
        const float offsetScale = fixed ? (std::isinf(memory.m_CurrentStateDuration) ? 1.0f : memory.m_CurrentStateDuration) : 1.0f;
        if (memory.m_TransitionDuration != 0.0f)
            memory.m_TransitionTime += (step + result.exitTimeDelta * offsetScale) / memory.m_TransitionDuration;
        else
            memory.m_TransitionTime += 1.0f;

        EvaluateState(*next, kNextStateSlot, input, output, memory, workspace);
        output.ikOnFeet = output.ikOnFeet || next->m_IKOnFeet;

        const float w = memory.m_TransitionTime;
        // With w = 0.3 and both sides playing, the inputs get 0.7 and 0.3. If only the next side
        // plays, it gets full weight and the motion set fades in at 0.3; if only the current side
        // plays, the set fades out at 0.7. With neither, the auto weight is 0.
        for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
        {
            const int a = CountWeightedInputs(output, i, kNextStateSlot, memory);
            AnimationStateMachineMixerPlayable* mixer = MachineMixer(output, i);
            // The mark makes the current side count as empty although an interrupted transition
            // otherwise reports 1.
            const int c = mixer != nullptr && mixer->GetInterruptionMark() ? 0 : CountWeightedInputs(output, i, kCurrentStateSlot, memory);
            float nextWeight = w;
            if (a >= 1 && c == 0)
            {
                memory.m_MotionSetAutoWeightArray[i] = w;
                nextWeight = 1.0f;
            }
            else if (a == 0 && c >= 1)
            {
                memory.m_MotionSetAutoWeightArray[i] = 1.0f - w;
                nextWeight = 0.0f;
            }
            else if (a == 0 && c == 0)
                memory.m_MotionSetAutoWeightArray[i] = 0.0f;
            SetMachineInputWeight(output, i, 0, 1.0f - nextWeight);
            SetMachineInputWeight(output, i, 1, nextWeight);
        }

        if (memory.m_TransitionTime >= 1.0f)
        {
            output.transitionCompleted = true;
            // The leaving state is copied before the next state's values overwrite the current
            // fields below.
            memory.m_ExitStatePreviousTime = memory.m_CurrentStatePreviousTime;
            memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
            memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
            memory.m_ExitStateSpeedModifier = memory.m_CurrentStateSpeedModifier;
            output.currentMessages = kStateMessagesExit;
            memory.m_InTransition = false;
            memory.m_InDynamicTransition = false;
            memory.m_TransitionTime = 0.0f;
            memory.m_TransitionOffset = 0.0f;
            memory.m_TransitionIndex = kNoDestination;
            memory.m_TransitionSourceStateIndex = kNoDestination;
            memory.m_CurrentStateIndex = memory.m_NextStateIndex;
            memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
            memory.m_CurrentStateDuration = memory.m_NextStateDuration;
            memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
            // The mixers are left alone until the next frame, because this frame still plays both
            // slots with the weights just set.
            memory.m_CleanAfterTransition = true;
        }
    }
}
