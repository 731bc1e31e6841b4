/*
 * Fills animator controllers with ready-made content. Each filler has a builder lay out a constant
 * in the controller's own allocator, measures it by writing it to temporary memory, installs it
 * with that size, then registers names under their NameID and appends clip references. The fillers
 * append to the lists rather than replace them, so positions such as clip 0 hold only on a
 * controller whose lists start empty.
 */
#include "Testing/AnimationWriter/AnimatorControllerWriter.h"

#include <string>

#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"

using namespace jorvane;

namespace animationwriter
{
    // The size is the byte count of a trial write, so it covers whatever the transfer emits for
    // the constant. The stream is dropped on return and only its length is kept. The allocator
    // reaches the transfer as user data, set before the write.
    uint32_t StreamedConstantSize(ControllerConstant& constant, memory::Allocator& allocator)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer, 0);
        transfer.SetUserData(&allocator);
        transfer.Transfer(constant, "m_Controller");
        return uint32_t(bytes.size());
    }

    // The fillers pass constants built in the controller's own allocator, the same one handed to
    // the measuring write.
    void InstallConstant(AnimatorController& controller, ControllerConstant& constant)
    {
        controller.SetControllerConstant(&constant, StreamedConstantSize(constant, controller.GetControllerAllocator()));
    }

    // A name given twice lands on the same entry, so repeating one changes nothing.
    void AddNames(AnimatorController& controller, std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            controller.GetNameTable()[NameID(name)] = name;
    }

    // Unlike the other fillers, this one sets no controller name.
    void FillPlayerController(AnimatorController& controller, int32_t clip0, int32_t clip1, int32_t behaviour)
    {
        InstallConstant(controller, *BuildPlayerControllerConstant(controller.GetControllerAllocator()));
        AddNames(controller, {"Base", "Upper", "Idle", "Run", "Jump", "Base.Idle", "Base.Run", "Base.Jump", "Speed", "Grounded", "Lives"});
        controller.GetClipList().push_back(PPtr<AnimationClip>(clip0));
        controller.GetClipList().push_back(PPtr<AnimationClip>(clip1));
        controller.GetBehaviourList().push_back(BehaviourReference{behaviour});
        // Ties the behaviour to Base.Jump on layer 0 in two steps: the range covers one index
        // entry from 0, and that entry's value 0 picks the first behaviour.
        StateBehaviourRange range;
        range.first.m_StateID = NameID("Base.Jump");
        range.first.m_LayerIndex = 0;
        range.second.m_StartIndex = 0;
        range.second.m_Count = 1;
        controller.GetDescription().m_StateMachineBehaviourRanges.push_back(range);
        controller.GetDescription().m_StateMachineBehaviourIndices.push_back(0);
        controller.SetMultiThreaded(false);
    }

    void FillLayeredController(AnimatorController& controller, int32_t clip, uint32_t layerCount, uint32_t ikLayer)
    {
        controller.SetName("Layered");
        InstallConstant(controller, *BuildLayeredControllerConstant(controller.GetControllerAllocator(), layerCount, ikLayer));
        AddNames(controller, {"Idle", "Base.Idle", "Speed"});
        controller.GetClipList().push_back(PPtr<AnimationClip>(clip));
    }

    void FillSampleController(AnimatorController& controller, int32_t clip)
    {
        controller.SetName("SampleController");
        InstallConstant(controller, *BuildSampleControllerConstant(controller.GetControllerAllocator()));
        AddNames(controller, {"Base", "Idle", "Spin", "Base.Idle", "Base.Spin", "Go"});
        controller.GetClipList().push_back(PPtr<AnimationClip>(clip));
    }

    void FillCharacterController(AnimatorController& controller, int32_t idleClip, int32_t bendClip, float duration, bool bendLoops)
    {
        controller.SetName("CharacterController");
        InstallConstant(controller, *BuildCharacterControllerConstant(controller.GetControllerAllocator(), duration, bendLoops));
        AddNames(controller, {"Base", "Idle", "Bend", "Base.Idle", "Base.Bend"});
        controller.GetClipList().push_back(PPtr<AnimationClip>(idleClip));
        controller.GetClipList().push_back(PPtr<AnimationClip>(bendClip));
    }

    // The names come from the states; the lengths go only to the builder and the clips only to the
    // clip list, and their counts are not compared here.
    void FillTriggerStatesController(AnimatorController& controller, const char* name, const std::vector<TriggerState>& states,
                                     const std::vector<int32_t>& clips, const std::vector<float>& lengths, uint32_t defaultState, float blend)
    {
        controller.SetName(name);
        InstallConstant(controller, *BuildTriggerStatesControllerConstant(controller.GetControllerAllocator(), states, lengths, defaultState, blend));
        controller.GetNameTable()[NameID("Base")] = "Base";
        for (const TriggerState& state : states)
        {
            // A state named Walk is entered twice, as Walk and as Base.Walk.
            const std::string path = std::string("Base.") + state.name;
            controller.GetNameTable()[NameID(state.name)] = state.name;
            controller.GetNameTable()[NameID(path.c_str())] = path.c_str();
            // A null trigger means the state has none to register; states sharing a trigger write
            // the same entry.
            if (state.trigger != nullptr)
                controller.GetNameTable()[NameID(state.trigger)] = state.trigger;
        }
        for (int32_t clip : clips)
            controller.GetClipList().push_back(PPtr<AnimationClip>(clip));
    }
}
