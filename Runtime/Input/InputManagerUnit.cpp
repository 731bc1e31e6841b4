/*
 * Holds the storage for one InputManagerUnitState, which the initialisation pass creates and
 * GetInputManagerUnitState hands out as a pointer for callers to check.
 */
#include "Runtime/Input/InputManagerUnit.h"

#include "Runtime/Utilities/StaticInstanceHolder.h"

namespace
{
    StaticInstanceHolder<InputManagerUnitState> s_InputManagerUnitState(kMemInput, 16, "", "", kStaticInstanceCreatedByInitializationPass, 0);
}

InputManagerUnitState::InputManagerUnitState()
    : flags(uint64_t(3) << 62)
    , names(kMemInput)
    , entries(kMemInput)
{
}

InputManagerUnitState* GetInputManagerUnitState()
{
    return s_InputManagerUnitState.Get();
}
