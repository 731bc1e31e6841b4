// A first-only component query for a script class through ExecuteComponentQuery against a plain loop
// over the same components comparing their script classes, in one run: one game object with a
// transform and seven script behaviours whose wrappers exist, the asked class on the last one. The
// two are timed in alternating rounds of 200,000 queries each (the calling thread's processor time)
// and the closing line gives the median of the round pairs' ratios (the machine may be shared: the ratio
// of the median repetitions of each, measured apart, swung 1.6x between two runs of a loaded machine).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <malloc.h>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/AlternatingRounds.h"
#include "Runtime/Mono/ScriptingObjectQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    constexpr int kQueriesPerRound = 200000;

    struct QueryFixture
    {
        GameObject* gameObject = nullptr;
        ScriptingClassPtr asked = nullptr;
        ComponentQuery query;

        void Build()
        {
            const mono_fixtures::Classes& classes = mono_fixtures::GetClasses();
            gameObject = NewFixtureGameObject("Queried");
            GetOrCreateScriptingWrapper(gameObject->GetTransformComponent());
            for (int i = 0; i < 6; ++i)
                AddFixtureScript(gameObject, classes.player);
            AddFixtureScript(gameObject, classes.boss);
            asked = classes.boss;
            query.gameObject = gameObject;
            query.type = ScriptingClassGetSystemType(asked);
            query.firstOnly = 1;
            query.includeInactive = 1;
            query.resultOfAskedClass = 1;
        }
    };
    QueryFixture gQuery;

    bool QueryRound()
    {
        for (int i = 0; i < kQueriesPerRound; ++i)
            benchmark::DoNotOptimize(ExecuteComponentQuery(gQuery.query));
        return ScriptingObjectGetClass(ExecuteComponentQuery(gQuery.query)) == gQuery.asked;
    }

    // The same walk by hand: the script class of every script behaviour compared with the asked one.
    bool PlainRound()
    {
        const GameObject& gameObject = *gQuery.gameObject;
        ScriptingClassPtr asked = gQuery.asked;
        ScriptingObjectPtr found = nullptr;
        for (int i = 0; i < kQueriesPerRound; ++i)
        {
            found = nullptr;
            for (const ComponentPair& pair : gameObject.GetComponentContainer())
            {
                if (!pair.component->Is(TYPEOF(MonoBehaviour)))
                    continue;
                if (static_cast<ScriptBehaviourDouble*>(pair.component)->scriptClass == asked)
                {
                    found = GetCachedScriptingObject(*pair.component);
                    break;
                }
            }
            benchmark::DoNotOptimize(found);
        }
        return found != nullptr;
    }
}

int main()
{
    // The core of the engine's start, as the test processes run it, before their environment.
    if (!StartEngine(EngineStartProfile::kCore))
        return ReportUnmeasured("ComponentQuery", 3, GoalBound::kAtMost);
    // The script manager tests' world: the object model, the runtime with the fixture classes, a woken
    // script manager and the script component's doubles.
    MonoTestEnvironment environment;
    environment.SetUp();
    MonoServices services;
    InstallScriptComponentDoubles(services);
    CreateFixtureMonoManager();
    gQuery.Build();

    // The first-only query touches no heap: the C heap's bytes in use are the same after a thousand.
    ExecuteComponentQuery(gQuery.query);
    const size_t heapBefore = mallinfo2().uordblks;
    for (int i = 0; i < 1000; ++i)
        benchmark::DoNotOptimize(ExecuteComponentQuery(gQuery.query));
    const size_t heapAfter = mallinfo2().uordblks;

    const AlternatingResult rounds = TimeAlternatingRounds(&QueryRound, &PlainRound, RoundClock::kThreadProcessor);
    PrintAlternatingRounds("ExecuteComponentQuery against the plain loop, 200,000 first-only queries a round", rounds);
    const double ratio = rounds.ratio;
    if (std::isfinite(ratio))
        std::printf("ExecuteComponentQuery / plain loop, time per first-only script-class query: %.2fx\n", ratio);
    else
        std::printf("a round failed: the query did not find the asked script class\n");
    ReportGoal("ComponentQuery", ratio, 3, GoalBound::kAtMost);
    std::printf("C heap bytes in use after 1000 first-only queries: %+lld\n", static_cast<long long>(heapAfter) - static_cast<long long>(heapBefore));
    environment.TearDown();
    return 0;
}
