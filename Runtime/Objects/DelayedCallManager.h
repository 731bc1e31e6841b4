#pragma once
// Delayed calls: native callbacks bound to an object by instance id, run by time in the passes of
// the player loop that their mode flags name, dropped (with their clean-up) when the object is gone.
#include <map>

#include "Runtime/Objects/Core/GameManager.h"

enum DelayedCallMode
{
    kRunFixedFrameRate = 1,
    kRunDynamicFrameRate = 2,
    kRunStartupFrame = 4,
    kNotBeforeNextFrame = 8,
    kAfterSceneLoad = 16,
    kFrameComplete = 32,
    kRunWhenCleared = 64,
};

typedef int (*DelayedCallFunction)(Object* object, void* userData);
typedef void (*DelayedCallCleanupFunction)(void* userData);
typedef bool (*DelayedCallMatchFunction)(void* userData, void* matchData);

struct DelayedCall
{
    double time;
    int32_t frame;
    float repeatRate;
    bool repeat;
    void* userData;
    DelayedCallFunction callback;
    DelayedCallCleanupFunction cleanup;
    int32_t objectID;
    int32_t modeFlags;
    uint32_t registeredAt;
};

// The clocks delayed calls are scheduled on; the time manager installs itself in the object service
// record (delayedCallTimeSource).
class DelayedCallTimeSource
{
public:
    virtual ~DelayedCallTimeSource() = default;
    virtual double GetFixedTime() = 0;   // the fixed-step time
    virtual double GetFrameTime() = 0;   // the frame's time
    virtual double GetCurTime() = 0;     // the time scripts read
    virtual int32_t GetFrameCount() = 0;
};

class DelayedCallManager : public GlobalGameManager
{
public:
    typedef std::multimap<double, DelayedCall> Container;

    explicit DelayedCallManager(MemLabelId label, ObjectCreationMode mode);
    ~DelayedCallManager() override;

    const TypeRecord* GetType() const override { return TYPEOF(DelayedCallManager); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(DelayedCallManager); }

    void CleanupBeforeDelete() override;

    Container::iterator CallDelayed(DelayedCallFunction callback, int32_t objectID, void* userData,
                                    DelayedCallCleanupFunction cleanup, int modeFlags, float delay, float repeatRate);
    // One pass: runs the due calls that carry one of the mask's flags.
    virtual void Update(int modeMask);
    void CancelCalls(int32_t objectID, DelayedCallFunction callback, DelayedCallMatchFunction match = nullptr, void* matchData = nullptr);
    void CancelCallsForObjectAndFunction(int32_t objectID, DelayedCallFunction callbackA, DelayedCallFunction callbackB);
    bool HasDelayedCall(int32_t objectID, DelayedCallFunction callback, DelayedCallMatchFunction match = nullptr, void* matchData = nullptr) const;
    void ClearAll();

    size_t GetCallCount() const { return m_Calls.size(); }
    uint32_t GetPassCounter() const { return m_PassCounter; }

private:
    void Remove(Container::iterator it);

    Container m_Calls;
    Container::iterator m_Next;
    uint32_t m_PassCounter;
};

DelayedCallManager& GetDelayedCallManager();
DelayedCallManager* GetDelayedCallManagerPtr();

// Schedules the destruction of the object (flags 1|2|64, no repeat).
void DestroyObjectDelayed(Object* object, float delay);
// Delayed destruction destroys through the engine's rule-enforcing destroy when installed in the
// object service record (delayedDestroy), else with DeleteEngineObject.
