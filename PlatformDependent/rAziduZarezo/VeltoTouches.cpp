/*
 * Tracks the shell's touches in fixed slots and gives the engine a steady copy once per frame.
 * RecordTouches writes events into g_Slots under the current g_InputFrame; AdvanceTouchFrame
 * settles the phases, copies the used slots to g_Published, steps the frame number and frees the
 * slots whose touch is over. GetTouch and the touch counts read the published copy, so events that
 * arrive later do not change it. ResetInput has to run first, as it numbers the fingers and starts
 * the frame count. Acceleration samples use the same frame number to tell one frame's samples from
 * the next's.
 */
#include "PlatformDependent/rAziduZarezo/VeltoTouches.h"

#include <set>
#include <vector>

#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "PlatformDependent/rAziduZarezo/VeltoKeys.h"
#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
    struct TouchSlot
    {
        Touch touch;
        PlatformTouchRef platformTouch;
        // The input frame that last wrote this slot; a number below the current frame means no
        // event has reached it yet in this one.
        uint32_t lastFrame = 0;
        double lastTimestamp = 0;
        // The end of a touch that also began in the same frame, held back for the next frame; 0
        // when nothing waits.
        int32_t pendingPhase = 0;
    };

    bool IsFinished(int32_t phase) { return phase == kTouchEnded || phase == kTouchCanceled; }

    TouchSlot g_Slots[kMaxTouchSlots];
    // One past the highest slot in use, not a count: with slots 0 and 2 taken it is 3, and slot 1
    // is free.
    uint32_t g_UsedSlots = 0;
    TouchSlot g_Published[kMaxTouchSlots];
    uint32_t g_PublishedCount = 0;
    uint32_t g_InputFrame = 0;

    // Both sets own their views: a view stays alive here until SetViewTouchProcessing takes it
    // out.
    std::set<std::shared_ptr<PlatformView>> g_IgnoredViews;
    std::set<std::shared_ptr<PlatformView>> g_MainViewRelativeViews;

    // Guards the samples and the latest acceleration (taken again by the clear inside the push).
    Mutex g_AccelerationMutex;
    std::vector<AccelerationSample> g_Samples;
    float g_Acceleration[3] = {0, 0, 0};
    // Not reset by ClearAccelerationSamples, so the first sample of a frame is timed from the last
    // one of an earlier frame.
    double g_PreviousSampleTime = -1.0;
    uint32_t g_SampleFrame = 0;

    void UpdateUsedSlotCount()
    {
        uint32_t used = 0;
        for (uint32_t i = 0; i < kMaxTouchSlots; ++i)
            if (g_Slots[i].platformTouch)
                used = i + 1;
        g_UsedSlots = used;
    }

    // The slot that still takes this touch's events in frame F, or -1.
    int FindSlot(const PlatformTouch* touch, uint32_t frame)
    {
        for (uint32_t i = 0; i < g_UsedSlots; ++i)
        {
            const TouchSlot& slot = g_Slots[i];
            if (slot.platformTouch.get() != touch)
                continue;
            // A slot whose touch is over takes no more events, so a platform touch object that is
            // used again gets a slot of its own while the old end is still to be published.
            if (slot.lastFrame < frame ? !IsFinished(slot.pendingPhase) : !IsFinished(slot.touch.phase) && !IsFinished(slot.pendingPhase))
                return int(i);
        }
        return -1;
    }

    int TakeFreeSlot(const PlatformTouchRef& touch)
    {
        // The lowest free slot is taken. Since a slot's index is also its finger id, ids are
        // reused from 0 upwards.
        for (uint32_t i = 0; i < kMaxTouchSlots; ++i)
        {
            if (g_Slots[i].platformTouch)
                continue;
            g_Slots[i].platformTouch = touch;
            if (g_UsedSlots < i + 1)
                g_UsedSlots = i + 1;
            return int(i);
        }
        return -1;
    }

    // Clears what adds up within one frame. The slot's lastTimestamp is left alone, so the first
    // event of a new frame still counts the time since the touch's previous event.
    void InitialiseSlot(TouchSlot& slot, int32_t phase)
    {
        slot.touch.deltaX = slot.touch.deltaY = 0;
        slot.touch.deltaTime = 0;
        slot.touch.tapCount = 0;
        slot.touch.phase = phase;
        slot.pendingPhase = 0;
        slot.touch.pressure = slot.touch.maximumPossiblePressure = 1.0f;
        slot.touch.altitudeAngle = slot.touch.azimuthAngle = 0;
    }

    void RecordTouch(const PlatformTouchRef& touch, uint32_t frame, const std::shared_ptr<PlatformView>& mainView)
    {
        if (g_IgnoredViews.count(touch->view) != 0)
            return;
        int index = FindSlot(touch.get(), frame);
        if (index < 0)
            index = TakeFreeSlot(touch);
        if (index < 0)
        {
            ErrorString("Out of free touches!");
            return;
        }
        TouchSlot& slot = g_Slots[index];
        const int32_t phase = touch->phase;
        if (phase == kTouchBegan)
        {
            // The slot may carry the time of an earlier touch; starting from this event makes the
            // elapsed time below 0.
            slot.lastTimestamp = touch->timestamp;
            InitialiseSlot(slot, phase);
        }
        else if (slot.lastFrame < frame)
            InitialiseSlot(slot, phase);
        else if (IsFinished(phase))
        {
            // A tap that begins and ends in frame 5 stays "began" for that frame with its end
            // pending, and AdvanceTouchFrame publishes the end in frame 6. Overwriting the phase
            // here would hide the beginning from the readers.
            if (slot.touch.phase == kTouchBegan)
                slot.pendingPhase = phase;
            else
                slot.touch.phase = phase;
        }
        else if (phase == kTouchMoved && slot.touch.phase == kTouchStationary)
            slot.touch.phase = kTouchMoved;

        const bool mainRelative = mainView && g_MainViewRelativeViews.count(touch->view) != 0;
        const PlatformView fallback;
        const PlatformView& view = mainRelative ? *mainView : touch->view ? *touch->view : fallback;
        slot.touch.type = touch->type;

        // Without a precise stylus the ordinary locations serve every touch type.
        const float x = touch->windowX - view.x, y = touch->windowY - view.y;
        const float previousX = touch->previousWindowX - view.x, previousY = touch->previousWindowY - view.y;
        slot.touch.rawPositionX = x;
        slot.touch.rawPositionY = y;
        ViewPointToScreenPixels(x, y, view, slot.touch.positionX, slot.touch.positionY);
        float previousPixelX = 0, previousPixelY = 0;
        ViewPointToScreenPixels(previousX, previousY, view, previousPixelX, previousPixelY);
        // Each event adds its own step, so moves of 4 and 5 pixels within one frame publish a
        // delta of 9.
        slot.touch.deltaX += slot.touch.positionX - previousPixelX;
        slot.touch.deltaY += slot.touch.positionY - previousPixelY;
        slot.touch.radius = touch->majorRadius;
        slot.touch.radiusVariance = touch->majorRadiusTolerance;
        slot.touch.tapCount = touch->tapCount;
        const float elapsed = float(touch->timestamp - slot.lastTimestamp);
        // An event stamped earlier than the one before adds no time.
        slot.touch.deltaTime += elapsed > 0 ? elapsed : 0.0f;
        slot.lastTimestamp = touch->timestamp;
        slot.lastFrame = frame;
        if (slot.touch.type == kTouchStylus)
        {
            slot.touch.pressure = touch->force;
            slot.touch.maximumPossiblePressure = touch->maximumPossibleForce;
        }
        if (slot.touch.deltaTime < 0)
            slot.touch.deltaTime = 0;
        if (slot.lastTimestamp < 0)
            slot.lastTimestamp = 0;
    }
}

// Scales by the screen size and turns y over, as view points count from the top and screen pixels
// from the bottom. On a 1000 x 2000 screen, the point (25, 50) of a 100 x 200 view becomes (250,
// 1500).
void ViewPointToScreenPixels(float px, float py, const PlatformView& view, float& outX, float& outY)
{
    const float width = float(ScreenManagerGetWidth());
    const float height = float(ScreenManagerGetHeight());
    // A view without size has no points to map: its touches sit at the origin.
    outX = view.width > 0 ? width * px / view.width : 0.0f;
    outY = view.height > 0 ? height * (1.0f - py / view.height) : 0.0f;
}

// The first list holds the touches to record, the second must hold every touch still alive: an
// active slot missing from it is cancelled, so an empty second list cancels all active touches.
void RecordTouches(std::span<const PlatformTouchRef> touches, std::span<const PlatformTouchRef> allTouches)
{
    const uint32_t frame = g_InputFrame;
    std::shared_ptr<PlatformView> mainView;
    if (std::shared_ptr<PlatformView> (*getMainView)() = GetEngineEntryServices().getMainView)
        mainView = getMainView();
    for (const PlatformTouchRef& touch : touches)
        if (touch)
            RecordTouch(touch, frame, mainView);

    // Touches the event no longer knows were cancelled by the system.
    for (uint32_t i = 0; i < g_UsedSlots; ++i)
    {
        TouchSlot& slot = g_Slots[i];
        // Touches already over are left out, or an end waiting for the next frame would turn into
        // a cancel.
        if (!slot.platformTouch || IsFinished(slot.touch.phase) || IsFinished(slot.pendingPhase))
            continue;
        bool present = false;
        for (const PlatformTouchRef& other : allTouches)
            present = present || other.get() == slot.platformTouch.get();
        if (!present)
            slot.touch.phase = kTouchCanceled;
    }
}

// Closes the current input frame. The order matters: pending ends, then resting touches, then the
// copy for the readers, then the frame number, and only then the freeing of slots. The mouse
// emulation and the controllers follow once the new touches are published.
void AdvanceTouchFrame()
{
    if (g_UsedSlots == 0)
    {
        g_PublishedCount = 0;
        ++g_InputFrame;
    }
    else
    {
        const uint32_t frame = g_InputFrame;
        for (uint32_t i = 0; i < g_UsedSlots; ++i)
        {
            TouchSlot& slot = g_Slots[i];
            // Must run before the stationary pass below. That pass would stamp lastFrame on such a
            // slot in every frame, and the waiting end would never be delivered.
            if (slot.lastFrame < frame && slot.platformTouch && !IsFinished(slot.touch.phase) && IsFinished(slot.pendingPhase))
            {
                slot.touch.phase = slot.pendingPhase;
                slot.pendingPhase = 0;
                slot.touch.deltaX = slot.touch.deltaY = 0;
                slot.lastFrame = frame;
            }
        }
        for (uint32_t i = 0; i < g_UsedSlots; ++i)
        {
            TouchSlot& slot = g_Slots[i];
            // No event came for this touch in the frame, so the finger rests: without the reset it
            // would repeat its last movement.
            if (slot.lastFrame < frame && slot.platformTouch && !IsFinished(slot.touch.phase))
            {
                slot.touch.phase = kTouchStationary;
                slot.touch.deltaX = slot.touch.deltaY = 0;
                slot.lastFrame = frame;
            }
        }
        uint32_t published = 0;
        // Packed without gaps, so a published index is not a finger id: slots 0 and 2 in use are
        // published as 0 and 1, the latter with finger id 2.
        for (uint32_t i = 0; i < kMaxTouchSlots; ++i)
            if (g_Slots[i].platformTouch)
                g_Published[published++] = g_Slots[i];
        g_PublishedCount = published;
        ++g_InputFrame;
        for (uint32_t i = 0; i < g_UsedSlots; ++i)
        {
            TouchSlot& slot = g_Slots[i];
            // Freed only after the copy above, so an ended or cancelled touch is published once
            // and its slot is open to the next frame's touches.
            if (slot.lastFrame < g_InputFrame && (!slot.platformTouch || IsFinished(slot.touch.phase)))
                slot.platformTouch.reset();
        }
    }
    UpdateUsedSlotCount();
    if (InputManager* input = GetInputManagerPtr())
    {
        input->EmulateMouseWithTouches(0);
        // A mouse of its own moves the mouse, not the touches' mean.
        VeltoApplyMouseMotion(*input);
    }
    if (void (*poll)() = GetEngineEntryServices().pollGameControllers)
        poll();
}

void ResetInput()
{
    // Starts at 1 because ResetTouchSlots sets each lastFrame to 0: the slots then count as not
    // yet written, and the first event initialises them even when it is not a "began".
    g_InputFrame = 1;
    ResetTouchSlots();
    VeltoResetMouseMotion();
    ClearAccelerationSamples();
}

void ResetTouchSlots()
{
    g_UsedSlots = 0;
    g_PublishedCount = 0;
    for (uint32_t i = 0; i < kMaxTouchSlots; ++i)
    {
        TouchSlot& slot = g_Slots[i];
        // The finger id is tied to the slot here and kept from then on, whichever touch takes the
        // slot.
        slot.touch.fingerId = int32_t(i);
        slot.platformTouch.reset();
        slot.lastFrame = 0;
        slot.touch.phase = kTouchCanceled;
        slot.pendingPhase = 0;
    }
}

void InputCleanup()
{
    ResetTouchSlots();
    // The published copy lets go of its touches as well: nothing reads it after the clean-up.
    for (TouchSlot& slot : g_Published)
        slot.platformTouch.reset();
    ClearAccelerationSamples();
    StopDeviceOrientationNotifications();
}

void SetViewTouchProcessing(const std::shared_ptr<PlatformView>& view, int mode)
{
    // Taken out of both sets first, so a view is in one of them at most. A mode other than 0 and 1
    // therefore brings back the ordinary handling.
    g_IgnoredViews.erase(view);
    g_MainViewRelativeViews.erase(view);
    if (mode == 0)
        g_IgnoredViews.insert(view);
    else if (mode == 1)
        g_MainViewRelativeViews.insert(view);
}

uint32_t GetTouchCount() { return g_PublishedCount; }

bool GetTouch(uint32_t index, Touch& out)
{
    if (index >= g_PublishedCount)
        return false;
    out = g_Published[index].touch;
    return true;
}

uint32_t GetTouchCountExcludingEnded()
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < g_PublishedCount; ++i)
    {
        const TouchSlot& slot = g_Published[i];
        // Leaves out indirect touches as well as finished ones, so the result can be lower than
        // GetTouchCount.
        if (slot.platformTouch && !IsFinished(slot.touch.phase) && slot.touch.type != kTouchIndirect)
            ++count;
    }
    return count;
}

uint32_t GetInputFrameNumber() { return g_InputFrame; }

void PushAccelerationSample(const float xyz[3], double timestamp)
{
    Mutex::AutoLock lock(g_AccelerationMutex);
    // The first sample of a new input frame drops the earlier frame's; until it arrives, those
    // stay readable.
    if (g_SampleFrame != g_InputFrame)
        ClearAccelerationSamples();
    // A full list drops further samples, yet the latest acceleration and the sample time below
    // still follow them.
    if (g_Samples.size() < kMaxAccelerationSamplesPerFrame)
    {
        // Without an earlier sample the interval is 0: samples at 10.0 and 10.5 seconds store 0
        // and 0.5.
        const float dt = g_PreviousSampleTime > 0 ? float(timestamp - g_PreviousSampleTime) : 0.0f;
        g_Samples.push_back({xyz[0], xyz[1], xyz[2], dt});
    }
    g_Acceleration[0] = xyz[0];
    g_Acceleration[1] = xyz[1];
    g_Acceleration[2] = xyz[2];
    g_PreviousSampleTime = timestamp;
    g_SampleFrame = g_InputFrame;
}

void ClearAccelerationSamples()
{
    // Also taken while PushAccelerationSample holds the same mutex, so the lock has to allow a
    // second entry by its own thread.
    Mutex::AutoLock lock(g_AccelerationMutex);
    g_Samples.clear();
    g_Acceleration[0] = g_Acceleration[1] = g_Acceleration[2] = 0;
}

void GetAcceleration(float* xyz)
{
    xyz[0] = g_Acceleration[0];
    xyz[1] = g_Acceleration[1];
    xyz[2] = g_Acceleration[2];
}

uint32_t GetAccelerationSampleCount()
{
    Mutex::AutoLock lock(g_AccelerationMutex);
    return uint32_t(g_Samples.size());
}

bool GetAccelerationSample(uint32_t index, AccelerationSample& out)
{
    Mutex::AutoLock lock(g_AccelerationMutex);
    // Past the end the caller's sample is left unwritten. The count can change between two calls,
    // so the index is checked under the same lock as the copy.
    if (index >= g_Samples.size())
        return false;
    out = g_Samples[index];
    return true;
}

int32_t GetDeviceOrientation() { return 0; }
void StopDeviceOrientationNotifications() {}
bool IsMultiTouchEnabled() { return true; }
bool IsTouchPressureSupported() { return false; }
