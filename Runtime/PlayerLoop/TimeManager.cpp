#include "Runtime/PlayerLoop/TimeManager.h"

#include <cmath>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/SceneLoading/LoadingServices.h"

TimeManager::TimeManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_FixedTime.deltaTime = 0.02f;
    ResetTime(IsWorldPlaying());
}

TimeManager::~TimeManager() {}

void TimeManager::Reset()
{
    GlobalGameManager::Reset();
    m_FixedTime.deltaTime = 0.02f;
    m_TimeScale = 1.0f;
    m_MaximumTimestep = 1.0f / 3.0f;
    m_MaximumParticleTimestep = 0.03f;
}

void TimeManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    m_FixedTime.smoothDeltaTime = m_FixedTime.deltaTime;
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTime.deltaTime;
}

void TimeManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // Damaged data: a step that is not a number would never compare as due, and a time scale that is
    // not a number would make every clock one; both take their defaults. A step near 0 would run the
    // fixed update without end: it is held at 0.0001.
    const float storedStep = m_FixedTime.deltaTime;
    const float step = std::isnan(storedStep) ? 0.02f : std::fmax(0.0001f, std::fmin(storedStep, 10.0f));
    if (!(step == storedStep))
        LogCorrectedValue("Fixed Timestep", storedStep, step);
    m_FixedTime.deltaTime = step;
    const float storedScale = m_TimeScale;
    m_TimeScale = std::isnan(storedScale) ? 1.0f : std::fmax(0.0f, std::fmin(storedScale, 100.0f));
    if (!(m_TimeScale == storedScale))
        LogCorrectedValue("m_TimeScale", storedScale, m_TimeScale);
    if (m_MaximumTimestep < step)
    {
        LogCorrectedValue("Maximum Allowed Timestep", m_MaximumTimestep, step);
        m_MaximumTimestep = step;
    }
    if (m_MaximumParticleTimestep < step)
    {
        LogCorrectedValue("Maximum Particle Timestep", m_MaximumParticleTimestep, step);
        m_MaximumParticleTimestep = step;
    }
}

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_FixedTime.deltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
    transfer.Transfer(m_MaximumParticleTimestep, "Maximum Particle Timestep");
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(TimeManager)

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;
    const double now = GetPlayerLoopFrameClock();
    const double real = now - m_ZeroTime;
    m_DynamicTime.unscaledDeltaTime = float(real - m_DynamicTime.unscaledTime);
    m_DynamicTime.unscaledTime = real;

    if (m_FirstFrame)
    {
        m_FirstFrame = false;
        return;
    }

    const double old = m_DynamicTime.currentTime;
    double next;
    if (m_NominalNextDelta)
        next = old + double(m_TimeScale * 0.02f);
    else
    {
        const double elapsed = (now - m_RealTimeOffset) - old;
        if (elapsed > double(m_MaximumTimestep))
            next = old + double(m_TimeScale * m_MaximumTimestep);
        else if (elapsed < 0.00001)
            next = old + double(m_TimeScale * 0.00001f);
        else if (std::fabs(m_TimeScale - 1.0f) < 0.000001f)
            next = now - m_RealTimeOffset;
        else
            next = old + double(float(elapsed) * m_TimeScale);
    }

    m_DynamicTime.lastFrameTime = old;
    m_DynamicTime.currentTime = next;
    const float delta = float(next - old);
    m_DynamicTime.inverseDeltaTime = delta > 0.00001f ? 1.0f / delta : 1.0f;

    m_DynamicTime.smoothingWeight = m_DynamicTime.smoothingWeight * 0.8f + 0.2f;
    const float k = 0.2f / m_DynamicTime.smoothingWeight;
    m_DynamicTime.smoothDeltaTime = delta * k + m_DynamicTime.smoothDeltaTime * (1.0f - k);
    m_DynamicTime.deltaTime = delta;

    m_ActiveTime = m_DynamicTime;
    m_RealTimeOffset = now - next;

    if (m_NominalNextDelta)
    {
        m_NominalNextDelta = false;
        m_DynamicTime.smoothingWeight = 0;
    }
}

bool TimeManager::StepFixedTime()
{
    const bool due = m_FixedTime.currentTime + double(m_FixedTime.deltaTime) <= m_DynamicTime.currentTime;
    if (!due && !m_FirstFixedStep)
    {
        m_ActiveTime = m_DynamicTime;
        m_InFixedStep = false;
        return false;
    }
    m_FixedTime.lastFrameTime = m_FixedTime.currentTime;
    if (due && !m_FirstFixedStep)
        m_FixedTime.currentTime += double(m_FixedTime.deltaTime);
    if (m_TimeScale != 0.0f)
    {
        const double unscaled =
            m_DynamicTime.unscaledTime + (m_FixedTime.currentTime - m_DynamicTime.currentTime) / double(m_TimeScale);
        m_FixedTime.unscaledDeltaTime = float(unscaled - m_FixedTime.unscaledTime);
        m_FixedTime.unscaledTime = unscaled;
    }
    m_ActiveTime = m_FixedTime;
    m_InFixedStep = true;
    m_FirstFixedStep = false;
    return true;
}

bool TimeManager::ShouldRunFixedStep() const
{
    return m_FixedTime.currentTime + double(m_FixedTime.deltaTime) <= m_DynamicTime.currentTime || m_FirstFixedStep;
}

void TimeManager::ResetTime(bool isPlaying)
{
    m_DynamicTime.currentTime = 0;
    m_DynamicTime.lastFrameTime = 0;
    m_DynamicTime.unscaledTime = 0;
    if (isPlaying)
    {
        m_DynamicTime.deltaTime = 0.02f;
        m_DynamicTime.unscaledDeltaTime = 0.02f;
        m_DynamicTime.inverseDeltaTime = 50.0f;
    }
    else
    {
        m_DynamicTime.deltaTime = 0;
        m_DynamicTime.inverseDeltaTime = 0;
    }
    m_DynamicTime.smoothDeltaTime = 0;
    m_DynamicTime.smoothingWeight = 0;

    m_FixedTime.currentTime = 0;
    m_FixedTime.lastFrameTime = 0;
    m_FixedTime.unscaledTime = 0;
    m_FixedTime.unscaledDeltaTime = m_FixedTime.deltaTime;
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTime.deltaTime;

    m_ActiveTime = m_DynamicTime;
    m_FirstFrame = true;
    m_NominalNextDelta = true;
    m_FirstFixedStep = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;

    const double now = GetPlayerLoopFrameClock();
    m_RealTimeOffset = now;
    m_ZeroTime = now;
    m_LevelLoadOffset = 0;
}

void TimeManager::MarkFirstFrame()
{
    m_LevelLoadOffset = -m_DynamicTime.currentTime;
    m_FirstFrame = true;
    m_NominalNextDelta = true;
}

void TimeManager::SetTimeScale(float scale)
{
    if (scale >= 0.0f && scale <= 100.0f)
        m_TimeScale = scale;
    else
        ErrorString("Time.timeScale is out of range. Needs to be between 0 and 100.");
}

double TimeManager::GetRealtimeSinceStartup() const { return GetPlayerLoopFrameClock() - m_ZeroTime; }

TimeManager* GetTimeManagerPtr() { return static_cast<TimeManager*>(GetManagerInSlot(kTimeManagerSlot)); }
TimeManager& GetTimeManager() { return *GetTimeManagerPtr(); }

void ProvideTimeManagerClassImplementation()
{
    EngineClassImplementation implementation;
    implementation.factory = &ProduceEngineObject<TimeManager>;
    implementation.size = int32_t(sizeof(TimeManager));
    ProvideEngineClassImplementation(ClassID::TimeManager, implementation);
}

namespace
{
    // The delayed calls' clocks: the time manager's, or 0 while there is none.
    class TimeManagerDelayedCallClocks : public DelayedCallTimeSource
    {
    public:
        double GetFixedTime() override { return GetTimeManagerPtr() != nullptr ? GetTimeManagerPtr()->GetFixedTime() : 0.0; }
        double GetFrameTime() override { return GetTimeManagerPtr() != nullptr ? GetTimeManagerPtr()->GetDynamicTime() : 0.0; }
        double GetCurTime() override { return GetTimeManagerPtr() != nullptr ? GetTimeManagerPtr()->GetCurTime() : 0.0; }
        int32_t GetFrameCount() override { return GetTimeManagerPtr() != nullptr ? GetTimeManagerPtr()->GetFrameCount() : 0; }
    };
    TimeManagerDelayedCallClocks gTimeManagerDelayedCallClocks;

    void MarkTimeManagerFirstFrame()
    {
        if (TimeManager* time = GetTimeManagerPtr())
            time->MarkFirstFrame();
    }
}

void FillTimeManagerServices(ObjectServices& objectServices, LoadingServices& loadingServices)
{
    objectServices.delayedCallTimeSource = &gTimeManagerDelayedCallClocks;
    loadingServices.markFirstFrame = &MarkTimeManagerFirstFrame;
    loadingServices.isFrameTimeFixed = []() { return GetFixedFrameTime() > 0; };
}
