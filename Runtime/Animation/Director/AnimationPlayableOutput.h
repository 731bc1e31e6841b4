#pragma once
// The graph output that feeds an Animator: while it has both a live source playable and a target
// Animator it is one of the Animator's bound outputs, and it registers the Animator's two evaluation
// passes in the director rows of the Animator's update mode. Every change of source, source port or
// target first unbinds and then binds again.
#include <cstdint>

#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Objects/Core/PPtr.h"

class Animator;

class AnimationPlayableOutput : public PlayableOutput
{
public:
    // The name id is the CRC-32 of the output's name; the creator adds the output to the graph.
    AnimationPlayableOutput(PlayableGraph* graph, uint32_t nameHash);
    ~AnimationPlayableOutput() override;

    // Makes an output named `name` in the graph (label "Director") and adds it to the graph's outputs.
    static AnimationPlayableOutput* Create(PlayableGraph& graph, const char* name);

    ScriptingClassPtr GetScriptingType() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;
    int32_t GetPlayableKind() const override { return kPlayableKindAnimation; }
    // The Animator's first and second pass, in the rows its update mode and the world's play state
    // choose (no target counts as the normal mode).
    void AppendRowCallbacks(dynamic_array<PlayableRowCallbackPair>& pairs) override;
    [[nodiscard]] bool SetSourcePlayable(Playable* playable) override;
    void OnObjectDestroyed(Object* object) override;
    void SetSourceOutputPort(int port) override;
    void OnSourceTopologyChanged() override;
    void Destroy() override;

    void SetTarget(Animator* animator);
    // Null once the Animator is gone, even when it went while this output was not bound to it.
    Animator* GetTarget() const;

    // The rows of the two passes for an update mode (0 normal, 1 animate physics, 2 unscaled time).
    static int FirstPassRow(int updateMode, bool worldPlaying);
    static int SecondPassRow(int updateMode, bool worldPlaying);

private:
    void Unbind();
    void Rebind();

    // Held by instance id: an output that is not bound hears nothing of its Animator's deletion.
    PPtr<Animator> m_Target;
};
