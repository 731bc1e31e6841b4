// A boot configuration of 100,000 keys and one of 100,000 values of one key parsed into the store,
// against the same lines split and filed into a hash map of case-folded keys holding each key's
// values in order: the store's parse, in proportion to the text, is at least twice as fast as that
// plain work (a look-up through every key before, or a walk to a list's end, made it quadratic:
// 100,000 keys took minutes).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
    constexpr size_t kLines = 100000;

    const std::string& Text()
    {
        static const std::string text = [] {
            std::string lines;
            for (size_t i = 0; i < kLines; ++i)
                lines += "key" + std::to_string(i) + " = value" + std::to_string(i) + "\n";
            for (size_t i = 0; i < kLines; ++i)
                lines += std::string(i % 2 == 0 ? "Same" : "sAME") + "=" + std::to_string(i) + "\n";
            return lines;
        }();
        return text;
    }

    void BootConfigParse(benchmark::State& state)
    {
        const std::string& text = Text();
        for (auto _ : state)
        {
            BootConfigData config;
            config.Parse(text.c_str(), nullptr, 0);
            benchmark::DoNotOptimize(config.GetKeyCount());
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(2 * kLines));
    }
    BENCHMARK(BootConfigParse)->Unit(benchmark::kMillisecond);

    // The lines split as the store splits them and filed by their lower-cased key.
    void HashMapOfLinesBaseline(benchmark::State& state)
    {
        const std::string& text = Text();
        for (auto _ : state)
        {
            std::unordered_map<std::string, std::vector<std::string>> keys;
            std::vector<const std::string*> order;
            size_t at = 0;
            while (at < text.size())
            {
                const size_t end = text.find('\n', at);
                const size_t equals = text.find('=', at);
                size_t keyEnd = equals;
                while (keyEnd > at && text[keyEnd - 1] == ' ')
                    --keyEnd;
                size_t valueStart = equals + 1;
                while (valueStart < end && text[valueStart] == ' ')
                    ++valueStart;
                std::string key = text.substr(at, keyEnd - at);
                for (char& c : key)
                    c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
                auto [entry, added] = keys.try_emplace(std::move(key));
                if (added)
                    order.push_back(&entry->first);
                entry->second.push_back(text.substr(valueStart, end - valueStart));
                at = end + 1;
            }
            benchmark::DoNotOptimize(order.size());
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(2 * kLines));
    }
    BENCHMARK(HashMapOfLinesBaseline)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv) { return RunSpeedUpGoalMain(argc, argv, "BootConfigParse", "BootConfigParse", "HashMapOfLinesBaseline", 2.0); }
