#pragma once
// The legacy animation states as the networking layer reads and writes them (the provider's slot:
// GetIAnimationStateNetworkProvider, Runtime/Misc/ModuleInterfaces.h).
#include <cstdint>

class Animation;

// One legacy animation state as the networking layer reads and writes it.
struct AnimationStateNetworkRecord
{
    uint8_t enabled = 0;
    float weight = 0.0f;
    float time = 0.0f;
};

// How the networking layer reads and writes the states of a legacy Animation component (its slot:
// GetIAnimationStateNetworkProvider): it asks the count, then reads or writes that many records.
class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() = default;
    // Builds the states when needed.
    virtual int GetStateCount(Animation& animation) = 0;
    // The first count states (at most GetStateCount).
    virtual void ReadStates(Animation& animation, AnimationStateNetworkRecord* records, int count) = 0;
    virtual void WriteStates(Animation& animation, const AnimationStateNetworkRecord* records, int count) = 0;
};
