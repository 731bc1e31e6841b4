#pragma once
// Dispatch of state-machine behaviour messages ("OnStateEnter" and the six others) to the script
// behaviours a controller attaches to a state or state machine, found by (path hash, layer index).
#include <cstdint>

#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;

// Which behaviours belong to a (path hash, layer) key: sorted records of a key and a range of the
// index list, whose entries index the behaviour instance ids.
struct StateMachineBehaviourRange
{
    uint32_t pathHash = 0;
    uint32_t layerIndex = 0;
    uint32_t first = 0;
    uint32_t count = 0;
};

// The behaviour dispatch's own lookup, sorted by state; the controller asset keeps the serialized form.
struct StateMachineBehaviourTable
{
    dynamic_array<StateMachineBehaviourRange> ranges{kMemAnimation};
    dynamic_array<uint32_t> indices{kMemAnimation};
};

// What owns the behaviours (the controller playable).
class IStateMachineBehaviourSender
{
public:
    // False once the owner is gone or reset; the dispatch stops then.
    virtual bool IsSenderValid() const = 0;
    virtual const dynamic_array<int32_t>& GetBehaviourInstanceIDs() const = 0;
    virtual const StateMachineBehaviourTable& GetBehaviourDescription() const = 0;

protected:
    ~IStateMachineBehaviourSender() = default;
};

struct StateMachineMessageContext
{
    Object* owner = nullptr;
    Playable* controllerPlayable = nullptr;
    IStateMachineBehaviourSender* sender = nullptr;
};

// The seven messages follow each other at the end of the per-script message table.
enum : int
{
    kStateMachineMessageFirstSlot = 22,
    kStateMachineMessageCount = 7,
};
// The message slot of a message id (one bit, 1 to 64), or -1 with the warning naming the id.
int StateMachineMessageSlot(uint32_t messageId, int32_t ownerInstanceID);
// Whether at least one behaviour method ran without an exception.
bool SendStateMessage(const StateMachineMessageContext& context, const AnimatorStateInfoRecord& stateInfo, int layerIndex, uint32_t messageId);
bool SendStateMachineMessage(const StateMachineMessageContext& context, uint32_t pathHash, int layerIndex, uint32_t messageId);
// The range of behaviours of a key, null when the description has none.
const StateMachineBehaviourRange* FindBehaviourRange(const StateMachineBehaviourTable& description, uint32_t pathHash, uint32_t layerIndex);
