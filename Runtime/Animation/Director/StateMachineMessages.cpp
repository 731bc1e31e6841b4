/*
 * Runs the script methods that answer state and state machine messages. A key of path hash and
 * layer is looked up by binary search in the sender's sorted table; the range found covers part of
 * the index list, whose entries pick behaviour instance ids. Both public senders share one
 * template and differ only in the key and arguments they pass to it. The methods invoked are
 * script code that can reset the sender, so its validity is asked again before each behaviour is
 * used.
 */
#include "Runtime/Animation/Director/StateMachineMessages.h"

#include <algorithm>

#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    // Orders by path hash first and by layer index within one hash, so (5, 9) comes before (7, 0).
    // The table must be sorted the same way, or the binary search misses keys it holds.
    bool KeyLess(const StateMachineBehaviourRange& range, uint32_t pathHash, uint32_t layerIndex)
    {
        return range.pathHash != pathHash ? range.pathHash < pathHash : range.layerIndex < layerIndex;
    }

    // A state-machine behaviour is an asset of its own, without a game object: enabled is all it can
    // be. A behaviour on a game object must be active and enabled.
    bool IsBehaviourActive(const MonoBehaviour& behaviour)
    {
        return behaviour.GetGameObjectPtr() != nullptr ? behaviour.IsAddedToManager() : behaviour.GetEnabled();
    }

    // Appends the message arguments to each behaviour's invocation and runs it.
    template<class AddArguments>
    bool SendBehaviourMessage(const StateMachineMessageContext& context, uint32_t pathHash, uint32_t layerIndex, uint32_t messageId, int argumentCount,
                              AddArguments&& addArguments)
    {
        if (context.sender == nullptr)
            return false;
        const dynamic_array<int32_t>& ids = context.sender->GetBehaviourInstanceIDs();
        const StateMachineBehaviourTable& description = context.sender->GetBehaviourDescription();
        const StateMachineBehaviourRange* range = FindBehaviourRange(description, pathHash, layerIndex);
        if (range == nullptr)
            return false;
        const int32_t ownerID = context.owner != nullptr ? context.owner->GetInstanceID() : 0;
        bool handled = false;
        // The second end test, and the test of `i` below, skip entries when a range or an index
        // reaches beyond its list.
        for (uint32_t p = range->first; p < range->first + range->count && p < description.indices.size(); ++p)
        {
            if (!context.sender->IsSenderValid())
                break;
            const uint32_t i = description.indices[p];
            if (i >= ids.size())
                continue;
            MonoBehaviour* behaviour = DirectorManager::FindMonoBehaviour(ids[i]);
            if (behaviour == nullptr || behaviour->GetInstance() == nullptr || !IsBehaviourActive(*behaviour))
                continue;
            // Resolved per behaviour, so an unknown id warns once for each active behaviour
            // reached and not at all when the key has none.
            const int slot = StateMachineMessageSlot(messageId, ownerID);
            if (slot < 0)
                continue;
            const MonoScriptCache* cache = behaviour->GetScriptCache();
            ScriptingMethodPtr method = cache != nullptr ? cache->GetMethod(slot) : nullptr;
            if (method == nullptr)
                continue;
            ScriptingInvocation invocation(behaviour->GetInstance(), method);
            invocation.instanceID = behaviour->GetInstanceID();
            addArguments(invocation.arguments);
            HPlayable handle;
            // A method may declare one parameter more than the message carries, four for a state
            // message or three for a state machine message, and then also gets the playable's
            // handle. `handle` is declared outside this block because it is passed by address and
            // has to live until Invoke.
            if (ScriptingMethodGetParamCount(method) == argumentCount + 1 && context.controllerPlayable != nullptr)
            {
                handle = context.controllerPlayable->GetHandle();
                invocation.arguments.AddStruct(&handle);
            }
            ScriptingObjectPtr exception = nullptr;
            invocation.Invoke(&exception);
            // One success is enough: a later exception does not clear the flag, and an exception
            // does not keep the remaining behaviours from running.
            handled = handled || exception == nullptr;
        }
        return handled;
    }
}

const StateMachineBehaviourRange* FindBehaviourRange(const StateMachineBehaviourTable& description, uint32_t pathHash, uint32_t layerIndex)
{
    const StateMachineBehaviourRange* end = description.ranges.data() + description.ranges.size();
    const StateMachineBehaviourRange* found = std::lower_bound(
        description.ranges.data(), end, 0, [&](const StateMachineBehaviourRange& range, int) { return KeyLess(range, pathHash, layerIndex); });
    // The search gives the first range not below the key, which may belong to another key, so both
    // parts are compared.
    if (found == end || found->pathHash != pathHash || found->layerIndex != layerIndex)
        return nullptr;
    return found;
}

int StateMachineMessageSlot(uint32_t messageId, int32_t ownerInstanceID)
{
    // Id 4 matches at k = 2 and gives slot 22 + 2 = 24. Zero, combined bits such as 3 and bits
    // above 64 match nothing and end in the warning.
    for (int k = 0; k < kStateMachineMessageCount; ++k)
        if (messageId == (1u << k))
            return kStateMachineMessageFirstSlot + k;
    PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, ownerInstanceID, "Unknow Message ID: %x", messageId);
    return -1;
}

bool SendStateMessage(const StateMachineMessageContext& context, const AnimatorStateInfoRecord& stateInfo, int layerIndex, uint32_t messageId)
{
    AnimatorStateInfoRecord info = stateInfo;
    return SendBehaviourMessage(context, uint32_t(stateInfo.fullPathHash), uint32_t(layerIndex), messageId, 3, [&](ScriptingArguments& arguments) {
        arguments.AddObject(GetOrCreateScriptingWrapper(context.owner));
        arguments.AddStruct(&info);
        arguments.AddInt(layerIndex);
    });
}

bool SendStateMachineMessage(const StateMachineMessageContext& context, uint32_t pathHash, int layerIndex, uint32_t messageId)
{
    return SendBehaviourMessage(context, pathHash, uint32_t(layerIndex), messageId, 2, [&](ScriptingArguments& arguments) {
        arguments.AddObject(GetOrCreateScriptingWrapper(context.owner));
        // The script receives the same 32 bits as a signed number, so a hash from 0x80000000
        // upwards arrives negative.
        arguments.AddInt(int32_t(pathHash));
    });
}
