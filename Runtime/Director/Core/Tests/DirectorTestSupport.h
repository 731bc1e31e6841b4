#pragma once
// The director's tests: the script component's environment (object model, script manager, core
// module) plus the test behaviours of "PlayableScripts.dll", native playables that record what the
// traversal does to them, an output that records its row callbacks, and a fixture with a fresh
// director manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

namespace director_tests
{
    struct Behaviours
    {
        // All ten methods, each recording "Name" (PrepareFrame also keeps its frame record).
        ScriptingClassPtr recorder = nullptr;
        // PrepareFrame raises an exception after recording.
        ScriptingClassPtr thrower = nullptr;
        // None of the ten methods.
        ScriptingClassPtr silent = nullptr;
        // Fields for animated paths: a float, a bool, a double, an int, a string and a struct with a float.
        ScriptingClassPtr animated = nullptr;
    };
    const Behaviours& GetBehaviours();
    // The script methods called, in order.
    std::vector<std::string>& ScriptCalls();
    // The last frame record a PrepareFrame got.
    const ScriptFrameInfo& LastScriptFrame();

    // A native playable recording its visits.
    class TestPlayable : public Playable
    {
    public:
        explicit TestPlayable(int32_t kind = kPlayableKindAny) : Playable(nullptr, kind) {}
        bool IsJobSafe() const override { return jobSafe && Playable::IsJobSafe(); }
        void PrepareFrame(const PlayableVisit& visit) override;
        void PrepareData(const PlayableVisit& visit) override;
        void OnPlayerPauseChanged(bool paused) override { pauseChanges.push_back(paused); }
        void OnPlayStateChanged(PlayableRunState state) override;
        void Destroy() override;

        bool jobSafe = true;
        int prepareFrames = 0;
        int prepareDatas = 0;
        float lastEffectiveWeight = 0.0f;
        float lastEffectiveSpeed = 0.0f;
        double lastLocalDelta = 0.0;
        int32_t lastInJob = 0;
        std::vector<bool> pauseChanges;
        // Called from PrepareFrame when set.
        void (*onPrepareFrame)(TestPlayable& self) = nullptr;
        // Called from OnPlayStateChanged when set.
        void (*onStateChanged)(TestPlayable& self, PlayableRunState state) = nullptr;
        // Names of destroyed playables, in order, when set.
        std::vector<std::string>* destroyLog = nullptr;
        std::string name;
    };

    // An output of any kind that registers one callback in the given row.
    class TestOutput : public PlayableOutput
    {
    public:
        TestOutput(PlayableGraph* graph, PlayableRowCallback callback, int row) : PlayableOutput(graph, 0), m_Callback(callback), m_Row(row) {}
        int32_t GetPlayableKind() const override { return kPlayableKindAny; }
        void AppendRowCallbacks(dynamic_array<PlayableRowCallbackPair>& pairs) override;
        void OnSourceTopologyChanged() override { ++topologyChanges; }
        void Destroy() override { ReleaseOutput(); }
        int topologyChanges = 0;

    private:
        PlayableRowCallback m_Callback;
        int m_Row;
    };

    class DirectorTest : public ScriptComponentTest
    {
    protected:
        DirectorTest();
        void SetUp() override;
        void TearDown() override;

        // A graph with one output (no callback) over the playable.
        TestOutput* AddOutput(PlayableGraph& graph, Playable* source, PlayableRowCallback callback = nullptr, int row = kDirectorUpdate);
        DirectorManager& director() { return *GetDirectorManager(); }
    };
}
