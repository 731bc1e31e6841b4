/*
 * Swaps the loop's clock, services and steps for doubles during one test and puts the previous
 * ones back afterwards. SetUp saves four process-wide records, installs the player-loop layer,
 * then builds a time manager on the injected clock; TearDown undoes this. The doubles are plain
 * functions without state of their own, so they report through statics, which serve one test at a
 * time.
 */
#include "Runtime/PlayerLoop/Tests/PlayerLoopTestSupport.h"

#include <cstdarg>
#include <utility>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

void PlayerLoopTestEnvironment::BeforeEngineClasses()
{
    RegisterAllConversions();
    ProvideTimeManagerClassImplementation();
}

VELTO_TEST_ENVIRONMENT(PlayerLoopTestEnvironment);

double gPlayerLoopTestClock = 0;

std::vector<int>& RecordedSteps()
{
    static std::vector<int> steps;
    return steps;
}

namespace
{
    std::string s_PlayerLoopPrinted;
    bool RecordPlayerLoopPrint(int, const char* format, va_list args)
    {
        // A message longer than 4095 characters is cut here, so Count cannot find text beyond that
        // point.
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), format, args);
        s_PlayerLoopPrinted += buffer;
        return false;
    }

    template<int K>
    void RecordStep()
    {
        RecordedSteps().push_back(K);
        // Entry 0 is where the frame advances the time manager. Without this call a recorded loop
        // would never move frame time, and the fixed steps would not follow the clock.
        if (K == 0)
            GetTimeManager().Update();
    }
    template<size_t... K>
    void WriteRecorders(PlayerLoopFunction* steps, std::index_sequence<K...>)
    {
        ((steps[K] = &RecordStep<int(K)>), ...);
    }
    double InjectedClock() { return gPlayerLoopTestClock; }

    // Shared by all ForwardService doubles, so the latest FillServiceTable call decides where
    // every filled table reports.
    void (*s_ServiceRecord)(PlayerLoopService) = nullptr;
    template<int N>
    void ForwardService()
    {
        s_ServiceRecord(PlayerLoopService(N));
    }
    template<size_t... N>
    void WriteServiceDoubles(PlayerLoopServices& services, std::index_sequence<N...>)
    {
        ((services.steps[N] = PlayerLoopServiceEntry{"test double", &ForwardService<int(N)>}), ...);
    }
}

void FillServiceTable(PlayerLoopServices& services, void (*record)(PlayerLoopService service))
{
    s_ServiceRecord = record;
    WriteServiceDoubles(services, std::make_index_sequence<kPlayerLoopServiceCount>());
}

PlayerLoopLogRecorder::PlayerLoopLogRecorder()
{
    s_PlayerLoopPrinted.clear();
    SetLogPrintHook(RecordPlayerLoopPrint);
}
// The hook is cleared, not put back to an earlier one, so two recorders must not overlap.
PlayerLoopLogRecorder::~PlayerLoopLogRecorder() { SetLogPrintHook(nullptr); }
size_t PlayerLoopLogRecorder::Count(const std::string& text) const
{
    size_t count = 0;
    for (size_t at = s_PlayerLoopPrinted.find(text); at != std::string::npos; at = s_PlayerLoopPrinted.find(text, at + 1))
        ++count;
    return count;
}

void PlayerLoopFixture::SetUp()
{
    m_SavedCallbacks = GetPlayerLoopCallbacks();
    m_SavedServices = GetPlayerLoopServices();
    m_SavedObjectServices = GetObjectServices();
    m_SavedLoadingServices = GetLoadingServices();
    gPlayerLoopTestClock = 100.0;
    services = PlayerLoopServices();
    services.getTimeSinceStartup = &InjectedClock;
    InstallPlayerLoopLayer();
    // The steps' services are the tests' doubles only: the layer's own ones are left out.
    InstallPlayerLoopServices(services);
    time = CreateObjectOfType<TimeManager>();
    time->Reset();
    time->AwakeAfterLoad(AwakeFromLoadMode(0));
    // The reading at this call becomes the zero of real time, so the injected clock has to be
    // installed before it.
    time->ResetTime(true);
    SetManagerInSlot(kTimeManagerSlot, time);
    SetPlayerLoopRendering(true);
    RecordedSteps().clear();
}

void PlayerLoopFixture::TearDown()
{
    // The slot is emptied before the manager is deleted, so GetTimeManager cannot reach a deleted
    // object.
    SetManagerInSlot(kTimeManagerSlot, nullptr);
    DeleteEngineObject(time);
    GetPlayerLoopCallbacks() = m_SavedCallbacks;
    InstallPlayerLoopServices(m_SavedServices);
    InstallObjectServices(m_SavedObjectServices);
    InstallLoadingServices(m_SavedLoadingServices);
    ReleasePlayerLoopBuffers();
    SetPlayerLoopRendering(true);
}

void PlayerLoopFixture::InstallRecorders()
{
    WriteRecorders(GetPlayerLoopCallbacks().steps, std::make_index_sequence<kPlayerLoopStepCount>());
}
