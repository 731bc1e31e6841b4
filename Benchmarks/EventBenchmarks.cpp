// VeltoEvent<float>.Invoke with four run-time listeners on script methods, against the same four
// delegates invoked one after the other through the class library's DelegateInvoke. The event adds
// its snapshot walk, the typed-call test and the allow rule to each call. Nine repetitions of each,
// interleaved; the ratio is that of their median rates (the best ones swung 1.7x between two runs
// of a loaded machine).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/ManagedBenchmarkMain.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Events.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

namespace
{
    constexpr int kInvokes = 100000;
    constexpr int kListeners = 4;

    class Receiver : public managed::Object
    {
    public:
        float total;
    };
    // Adding 1.0f four times per invoke keeps the listener's own work tiny, so the timing is
    // mostly the cost of reaching it.
    void Add(Receiver* self, float value) { self->total += value; }

    managed::Class* g_Receiver = nullptr;
    // Handed to RunManagedBenchmarks as a callback; it has to fill g_Receiver before Prepare
    // creates a receiver or looks up "Add".
    void DeclareBenchmarkClasses(managed::Image* image)
    {
        auto receiver = managed::DeclareClass<Receiver>(image, "Bench", "Receiver");
        receiver.Field("total", &Receiver::total);
        receiver.InstanceMethod<&Add>("Add");
        g_Receiver = receiver.Get();
    }

    struct Setup
    {
        Receiver* receiver = nullptr;
        managed::Delegate* listeners[kListeners] = {};
        VeltoEngine::Events::VeltoEvent1* event = nullptr;
    };
    // Runs once per call of a benchmark function, outside the timed loop. Both sides get the same
    // setup, listeners registered on the event included, though the direct side never invokes the
    // event.
    Setup Prepare()
    {
        Setup setup;
        managed::Class* single = managed::GetCoreClass("System", "Single");
        // Delegate and event are both closed over System.Single, so the listeners' argument type
        // matches the event's.
        managed::Class* action = managed::ClassInflate(VeltoEngine::Events::VeltoAction1Definition(), &single, 1);
        managed::Class* eventClass = managed::ClassInflate(VeltoEngine::Events::VeltoEvent1Definition(), &single, 1);
        setup.receiver = static_cast<Receiver*>(managed::ObjectNew(g_Receiver));
        managed::Object* exception = nullptr;
        setup.event = static_cast<VeltoEngine::Events::VeltoEvent1*>(managed::ObjectNewAndConstruct(eventClass, &exception));
        for (managed::Delegate*& listener : setup.listeners)
        {
            // The 1 is the parameter count of "Add", without self. The four delegates are separate
            // objects bound to one receiver, so one invoke raises total by 4.
            listener = managed::DelegateNew(action, setup.receiver, managed::ClassGetMethodFromName(g_Receiver, "Add", 1));
            VeltoEngine::Events::VeltoEvent1_AddListener(setup.event, listener);
        }
        return setup;
    }

    void EventInvoke(benchmark::State& state)
    {
        Setup setup = Prepare();
        for (auto _ : state)
            for (int i = 0; i < kInvokes; ++i)
                VeltoEngine::Events::VeltoEvent1_InvokeWith(setup.event, 1.0f);
        // Keeps the sum observable to the optimizer; its value is not checked. An exact check
        // would not hold for long runs: a float stops growing by 1 at 16,777,216, reached in the
        // 42nd iteration of 400,000 calls.
        benchmark::DoNotOptimize(setup.receiver->total);
        // An item is one invoke of all four listeners, here and in the direct loop, so the two
        // rates compare directly.
        state.SetItemsProcessed(state.iterations() * kInvokes);
    }
    BENCHMARK(EventInvoke)->Unit(benchmark::kMillisecond)->Repetitions(9);

    void DirectDelegateInvoke(benchmark::State& state)
    {
        Setup setup = Prepare();
        for (auto _ : state)
            for (int i = 0; i < kInvokes; ++i)
            {
                float value = 1.0f;
                // One argument array serves all four listeners of an invoke; it holds the address
                // of value, not a copy.
                void* args[] = {&value};
                for (managed::Delegate* listener : setup.listeners)
                    managed::DelegateInvoke(listener, args, nullptr);
            }
        benchmark::DoNotOptimize(setup.receiver->total);
        state.SetItemsProcessed(state.iterations() * kInvokes);
    }
    BENCHMARK(DirectDelegateInvoke)->Unit(benchmark::kMillisecond)->Repetitions(9);

    void PrintRatios(const BestRateReporter& reporter)
    {
        // Event rate over direct rate: at the goal of 0.7 an event invoke takes about 1.43 times
        // as long as the four direct calls.
        const double ratio = MeasuredRatio(reporter.MedianRate("EventInvoke"), reporter.MedianRate("DirectDelegateInvoke"));
        std::printf("event invoke / direct delegate invoke speed, the median repetitions: %.2f\n", ratio);
        ReportGoal("Event", ratio, 0.7, GoalBound::kAtLeast);
    }
}

int main(int argc, char** argv)
{
    // Comes before the runner, because Prepare inflates the core module's event and action
    // definitions.
    RegisterCoreModuleImage();
    return RunManagedBenchmarks(argc, argv, "EventBenchmarks.dll", &DeclareBenchmarkClasses, &PrintRatios);
}
