#pragma once
// The constraint manager: once per frame, after the scripts' late update, it collects the enabled
// constraints of every scene, orders them so that a constraint runs after every constraint driving
// its sources or their ancestors, evaluates each group of independent constraints on the job
// workers and writes the results into the constrained transforms. No constraint component class is
// registered in this system, so in the player the step finds nothing to do.
#include <cstdint>

#include "Runtime/Animation/ConstraintEvaluation.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace jorvane
{
    struct ConstraintEntry
    {
        int32_t key = 0;
        ConstraintComponent* constraint = nullptr;
    };

    // A constraint takes part when it is one, is active and has at least one source.
    ConstraintComponent* AsEvaluableConstraint(Object* object);

    class ConstraintManager : public BaseBehaviourManager
    {
    public:
        void Update() override;

        // The enabled, evaluable constraints with their order keys, largest key first (equal keys
        // in gathered order); empty when there is none.
        void GatherConstraints(dynamic_array<ConstraintEntry>& entries);
    };

    // Writes one evaluated result into the constrained transform (flag bits choose translation,
    // rotation, scale; the rotation passes through the safe normalisation). False, with nothing
    // marked or queued, when every value is bitwise what it was.
    bool ApplyConstraintResult(TransformAccess target, const ConstraintResult& result, uint32_t flags);

    // The one manager (created at start-up; null before and after).
    ConstraintManager* GetConstraintManager();
    // Creating installs the player-loop step "PreLateUpdate/ConstraintManagerUpdate"; destroying
    // clears it.
    void CreateConstraintManager();
    void DestroyConstraintManager();
}
