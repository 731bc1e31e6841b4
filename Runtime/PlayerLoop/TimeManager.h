#pragma once
// The time manager (class 5, manager slot 7): the frame clock that advances once per frame, the fixed
// clock that advances in steps of "Fixed Timestep" during the FixedUpdate phase, unscaled real time,
// the time scale, the frame count and the time since the last scene load.
#include "Runtime/Objects/Core/GameManager.h"

struct TimeHolder
{
    double currentTime = 0;
    double lastFrameTime = 0;
    double unscaledTime = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float smoothDeltaTime = 0;
    float smoothingWeight = 0;
    float inverseDeltaTime = 0;
};

class TimeManager : public GlobalGameManager
{
public:
    TimeManager(MemLabelId label, ObjectCreationMode mode);
    ~TimeManager() override;

    const TypeRecord* GetType() const override { return TYPEOF(TimeManager); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(TimeManager); }

    void Reset() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    // "Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale", "Maximum Particle Timestep".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Advances the frame clock; called once per frame by the loop's first step.
    virtual void Update();
    // The FixedUpdate phase's loop condition: true while another fixed step is due.
    bool StepFixedTime();
    bool ShouldRunFixedStep() const;
    void ResetTime(bool isPlaying);
    // A scene load completed: the next frame counts as the first.
    void MarkFirstFrame();
    void ResetDeltaAfterPause() { m_NominalNextDelta = true; }
    void SetTimeScale(float scale);
    // The stored value as loaded data gives it, unchecked (CheckConsistency limits it).
    void SetStoredTimeScale(float scale) { m_TimeScale = scale; }
    double GetRealtimeSinceStartup() const;

    double GetCurTime() const { return m_ActiveTime.currentTime; }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    double GetTimeSinceStartup() const { return m_ActiveTime.unscaledTime; }  // unscaled time
    float GetUnscaledDeltaTime() const { return m_DynamicTime.unscaledDeltaTime; }
    // The active clock's: the fixed-step clock's while a fixed step runs.
    float GetActiveUnscaledDeltaTime() const { return m_ActiveTime.unscaledDeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.smoothDeltaTime; }
    float GetInverseDeltaTime() const { return m_ActiveTime.inverseDeltaTime; }
    double GetFixedTime() const { return m_FixedTime.currentTime; }
    double GetDynamicTime() const { return m_DynamicTime.currentTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    void SetFixedDeltaTime(float fixedDelta) { m_FixedTime.deltaTime = fixedDelta; }
    float GetTimeScale() const { return m_TimeScale; }
    int GetFrameCount() const { return m_FrameCount; }
    float GetTimeSinceLevelLoad() const { return float(m_ActiveTime.currentTime + m_LevelLoadOffset); }
    bool IsUsingFixedTimeStep() const { return m_InFixedStep; }
    float GetMaximumDeltaTime() const { return m_MaximumTimestep; }
    void SetMaximumDeltaTime(float value) { m_MaximumTimestep = value; }
    float GetMaximumParticleDeltaTime() const { return m_MaximumParticleTimestep; }

private:
    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_FirstFrame = false;
    bool m_NominalNextDelta = false;
    bool m_FirstFixedStep = false;
    int m_FrameCount = 0;
    int m_RenderFrameCount = 0;
    double m_RealTimeOffset = 0;
    double m_ZeroTime = 0;
    double m_LevelLoadOffset = 0;
    bool m_InFixedStep = false;
    float m_TimeScale = 1;
    float m_MaximumTimestep = 1.0f / 3.0f;
    float m_MaximumParticleTimestep = 0.03f;
};

TimeManager& GetTimeManager();
TimeManager* GetTimeManagerPtr();

// The real clock: the loop services' clock when installed, else a monotonic clock (seconds).
double GetPlayerLoopTimeSinceStartup();

// A fixed frame time in seconds (0 or anything not positive and finite: none). Under it the frame
// clock advances by exactly that much at the start of every player-loop frame instead of following
// the real clock, so delta times, fixed steps and everything counted in engine seconds come out the
// same on any machine. Setting it restarts the frame clock at 0.
void SetFixedFrameTime(double seconds);
double GetFixedFrameTime();
// The real clock the time manager reads, and with it what follows the game's frames (level-of-detail
// fades, the GI overlay's cycle): the player-loop frames run times the fixed frame time when one is
// set, else GetPlayerLoopTimeSinceStartup. Timeouts and other wall-clock waits keep reading the latter.
double GetPlayerLoopFrameClock();

void ProvideTimeManagerClassImplementation();
// Makes the time manager the delayed calls' clock source and the loading's first-frame mark.
void InstallTimeManagerServices();
// What InstallTimeManagerServices writes (PlayerLoopLayer.cpp writes it).
struct ObjectServices;
struct LoadingServices;
void FillTimeManagerServices(ObjectServices& objectServices, LoadingServices& loadingServices);
