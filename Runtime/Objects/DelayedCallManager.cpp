/*
 * Stores callbacks in a multimap sorted by due time and runs the due ones in passes. CallDelayed
 * computes the time and inserts; Update walks from the earliest entry, resolves each target by
 * instance id and runs, repeats or drops the call. Callbacks and clean-ups may add or remove calls
 * during a walk, so an entry is removed before its user code runs, and m_Next always names the
 * entry the pass will visit next.
 */
#include "Runtime/Objects/DelayedCallManager.h"

#include <cmath>
#include <limits>

#include "Runtime/Objects/Core/ObjectServices.h"

// With no time source installed every clock reads 0, so a call with no delay is due at once and
// one with a positive delay stays pending.
static DelayedCallTimeSource* TimeSource() { return GetObjectServices().delayedCallTimeSource; }

static double FixedTime() { return TimeSource() ? TimeSource()->GetFixedTime() : 0.0; }
static double FrameTime() { return TimeSource() ? TimeSource()->GetFrameTime() : 0.0; }
static double CurTime() { return TimeSource() ? TimeSource()->GetCurTime() : 0.0; }
static int32_t FrameCount() { return TimeSource() ? TimeSource()->GetFrameCount() : 0; }

DelayedCallManager::DelayedCallManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_PassCounter(0)
{
    // The end iterator means no pass is running; Remove then never has to move it.
    m_Next = m_Calls.end();
}

DelayedCallManager::~DelayedCallManager()
{
    // Calls still pending release their data.
    for (auto& entry : m_Calls)
        if (entry.second.cleanup)
            entry.second.cleanup(entry.second.userData);
}

// ClearAll runs the callbacks flagged kRunWhenCleared, which the destructor does not: it only
// releases data.
void DelayedCallManager::CleanupBeforeDelete()
{
    ClearAll();
    GlobalGameManager::CleanupBeforeDelete();
}

DelayedCallManager::Container::iterator DelayedCallManager::CallDelayed(DelayedCallFunction callback, int32_t objectID, void* userData,
                                                                        DelayedCallCleanupFunction cleanup, int modeFlags, float delay,
                                                                        float repeatRate)
{
    // The maximum is a neutral start for the minimum below. With both rate flags the earlier clock
    // counts: fixed 10.0, frame 10.25 and delay 0.5 give 10.5.
    double base = std::numeric_limits<double>::max();
    if (modeFlags & kRunFixedFrameRate)
        base = FixedTime();
    if (modeFlags & kRunDynamicFrameRate)
        base = std::min(FrameTime(), base);
    if ((modeFlags & (kRunFixedFrameRate | kRunDynamicFrameRate)) == 0)
        base = CurTime();

    DelayedCall call;
    call.time = base + double(delay);
    // A NaN key would break the container's order; such a call is never due and sorts after every
    // finite time, so the calls around it keep their order and still run.
    if (std::isnan(call.time))
        call.time = std::numeric_limits<double>::infinity();
    // -1 is below any frame count, so it never holds a call back. With the flag, a call made in
    // frame 7 stores 8 and is skipped while the frame is still 7.
    call.frame = (modeFlags & kNotBeforeNextFrame) ? FrameCount() + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeat = repeatRate != 0.0f;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.objectID = objectID;
    call.modeFlags = modeFlags;
    // A call made during pass 5 carries 5 and is skipped in that pass, so a callback that
    // schedules new work cannot keep the pass going. One made between passes carries the last
    // number and can run in the next.
    call.registeredAt = m_PassCounter;
    // A multimap inserts after the calls of equal time.
    return m_Calls.emplace(call.time, call);
}

// Every erase during a pass has to go through here: if a callback cancels the call that is next,
// m_Next steps past it first. Erasing from a multimap leaves the other iterators valid.
void DelayedCallManager::Remove(Container::iterator it)
{
    if (m_Next == it)
        ++m_Next;
    m_Calls.erase(it);
}

void DelayedCallManager::Update(int modeMask)
{
    const double now = CurTime();
    const int32_t frame = FrameCount();
    const uint32_t pass = ++m_PassCounter;

    m_Next = m_Calls.begin();
    // Entries are sorted by time, so the first one not yet due ends the pass.
    while (m_Next != m_Calls.end() && m_Next->first <= now)
    {
        Container::iterator it = m_Next;
        ++m_Next;
        DelayedCall& call = it->second;
        // Skipped calls stay in the container for a later pass. One shared flag is enough, so a
        // call with two rate flags runs in whichever matching pass comes first.
        if ((call.modeFlags & modeMask) == 0 || call.registeredAt == pass || call.frame > frame)
            continue;

        Object* object = ResolveInstanceID(call.objectID);
        if (object == nullptr)
        {
            // Copied out because Remove destroys the entry these fields live in.
            DelayedCallCleanupFunction cleanup = call.cleanup;
            void* userData = call.userData;
            Remove(it);
            if (cleanup)
                cleanup(userData);
            continue;
        }

        DelayedCallFunction callback = call.callback;
        void* userData = call.userData;
        if (call.repeat)
        {
            // The copy keeps registeredAt and may therefore run again in this pass. With time 9.5,
            // rate 0.25 and now 10.0, the callback runs for 9.5, 9.75 and 10.0, and the copy at
            // 10.25 waits.
            DelayedCall next = call;
            next.time = call.time + double(call.repeatRate);
            if (std::isnan(next.time))
                next.time = std::numeric_limits<double>::infinity();
            if (next.modeFlags & kNotBeforeNextFrame)
                next.frame = frame + 1;
            // A rate too small to move the time on (or not above 0) would put the copy where this
            // pass meets it again and again: such a copy waits for the next pass. A copy whose time
            // advances still catches up, once per period, within this pass.
            if (!(next.time > call.time))
                next.registeredAt = pass;
            m_Calls.emplace(next.time, next);
            // The copy lies after the old entry; it is visited in this pass when it comes before the
            // call that was next and is already due.
            m_Next = std::next(it);
            Remove(it);
            // The copy is already in the container, so the callback can end its own repetition
            // with CancelCalls. The result is ignored and no clean-up runs, since the copy still
            // uses the data.
            callback(object, userData);
        }
        else
        {
            DelayedCallCleanupFunction cleanup = call.cleanup;
            Remove(it);
            // For a single call the result decides who releases the data: 1 has the clean-up run
            // here, any other value leaves it to the callback's side.
            int result = callback(object, userData);
            if (cleanup && result == 1)
                cleanup(userData);
        }
    }
    m_Next = m_Calls.end();
}

// A null match accepts every call with this object and callback. The successor is saved before the
// erase, but a clean-up could invalidate it, hence the restart from the beginning.
void DelayedCallManager::CancelCalls(int32_t objectID, DelayedCallFunction callback, DelayedCallMatchFunction match, void* matchData)
{
    for (Container::iterator it = m_Calls.begin(); it != m_Calls.end();)
    {
        Container::iterator next = std::next(it);
        DelayedCall& call = it->second;
        if (call.objectID == objectID && call.callback == callback && (match == nullptr || match(call.userData, matchData)))
        {
            DelayedCallCleanupFunction cleanup = call.cleanup;
            void* userData = call.userData;
            Remove(it);
            if (cleanup)
            {
                cleanup(userData);
                next = m_Calls.begin();  // a clean-up may have changed the container; walk again
            }
        }
        it = next;
    }
}

void DelayedCallManager::CancelCallsForObjectAndFunction(int32_t objectID, DelayedCallFunction callbackA, DelayedCallFunction callbackB)
{
    for (Container::iterator it = m_Calls.begin(); it != m_Calls.end();)
    {
        Container::iterator next = std::next(it);
        DelayedCall& call = it->second;
        if (call.objectID == objectID && (call.callback == callbackA || call.callback == callbackB))
        {
            DelayedCallCleanupFunction cleanup = call.cleanup;
            void* userData = call.userData;
            Remove(it);
            if (cleanup)
            {
                cleanup(userData);
                next = m_Calls.begin();  // a clean-up may have changed the container; walk again
            }
        }
        it = next;
    }
}

bool DelayedCallManager::HasDelayedCall(int32_t objectID, DelayedCallFunction callback, DelayedCallMatchFunction match, void* matchData) const
{
    for (const auto& entry : m_Calls)
    {
        const DelayedCall& call = entry.second;
        if (call.objectID == objectID && call.callback == callback && (match == nullptr || match(call.userData, matchData)))
            return true;
    }
    return false;
}

// Takes the first entry until none is left, so calls added by a callback or clean-up are drained
// too. Unlike in Update, the clean-up runs whatever the callback returned.
void DelayedCallManager::ClearAll()
{
    while (!m_Calls.empty())
    {
        Container::iterator it = m_Calls.begin();
        DelayedCall call = it->second;
        Remove(it);
        if (call.modeFlags & kRunWhenCleared)
        {
            if (Object* object = ResolveInstanceID(call.objectID))
                call.callback(object, call.userData);
        }
        if (call.cleanup)
            call.cleanup(call.userData);
    }
}

DelayedCallManager* GetDelayedCallManagerPtr() { return static_cast<DelayedCallManager*>(GetManagerInSlot(kDelayedCallManagerSlot)); }
DelayedCallManager& GetDelayedCallManager() { return *GetDelayedCallManagerPtr(); }

// The destroy function is looked up when the call runs, not when it is scheduled, so one installed
// in between is used.
static int DelayedDestroyCallback(Object* object, void*)
{
    if (const DelayedDestroyFunction destroy = GetObjectServices().delayedDestroy)
        destroy(object);
    else
        DeleteEngineObject(object);
    return 0;
}

// kRunWhenCleared makes a pending destruction happen when the manager is cleared instead of being
// lost.
void DestroyObjectDelayed(Object* object, float delay)
{
    GetDelayedCallManager().CallDelayed(&DelayedDestroyCallback, object ? object->GetInstanceID() : 0, nullptr, nullptr,
                                        kRunFixedFrameRate | kRunDynamicFrameRate | kRunWhenCleared, delay, 0.0f);
}
