/*
 * Builds the lookup table that pairs each well-known animation value name with its CRC-32
 * identifier. The names are constant data, while the identifiers are computed at run time on the
 * first request and kept in one static array. GetValueNameIDTable is the way in, and it hands out
 * a pointer to that shared array, not a copy.
 */
#include "Runtime/Animation/ValueNames.h"

#include <cstring>

#include "Runtime/Utilities/CRC32.h"

namespace jorvane
{
    namespace
    {
        // Position is the index callers rely on: "GravityWeight" sits at 43, matching
        // kGravityWeightValueName. A new name needs kValueNameCount raised with it, since a slot
        // left without a name would be null and strlen would read through it.
        const char* const kValueNames[kValueNameCount] = {
            "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W", "Result", "Min", "Max", "Value", "MinMin", "MinMax", "MaxMin",
            "MaxMax", "In", "Out", "RangeA", "RangeB", "RangeC", "RangeD", "RangeE", "WeightA", "WeightB", "WeightC", "WeightD", "WeightE",
            "OutA", "OutB", "OutC", "OutD", "OutE", "Num", "Den", "Rem", "DampTime", "DeltaTime", "PreviousValue", "GravityWeight", "SrcRefX",
            "DstRefX", "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight", "XI", "XO", "Condition", "StateTime", "StateSpeed",
            "StateExitTime", "DoTransition", "NextStateStartTime", "TransitionDuration", "TransitionOffset", "TransitionStartTime",
            "StateMachineWeight", "TransitionTime", "BlendWeight", "StateWeight", "StabilizeFeet", "RootX", "LeftFoot.WeightT",
            "LeftFoot.WeightR", "RightFoot.WeightT", "RightFoot.WeightR", "ComputeSource", "LookAt", "LeftFootX", "RightFootX",
            "LeftFootSpeedT", "LeftFootSpeedQ", "RightFootSpeedT", "RightFootSpeedQ", "LeftFootStableT", "LeftFootStableQ",
            "RightFootStableT", "RightFootStableQ", "RootSpeedT", "RootSpeedQ", "RootStableT", "RootStableQ", "LeftFootProjX",
            "RightFootProjX", "PlantFeet", "LeftFootSafeX", "RightFootSafeX", "PositionX", "PositionY", "PositionZ", "QuaternionX",
            "QuaternionY", "QuaternionZ", "QuaternionW", "ScaleX", "ScaleY", "ScaleZ", "DynamicCurve"};

        ValueNameID s_Table[kValueNameCount];

        const ValueNameID* BuildTable()
        {
            for (int i = 0; i < kValueNameCount; ++i)
                s_Table[i] = ValueNameID{CRCDone(CRCFeed(CRCBegin(), kValueNames[i], std::strlen(kValueNames[i]))), kValueNames[i]};
            return s_Table;
        }
    }

    const ValueNameID* GetValueNameIDTable()
    {
        // BuildTable writes s_Table without a lock, so it relies on this static's one-time
        // initialization.
        static const ValueNameID* const table = BuildTable();
        return table;
    }
}
