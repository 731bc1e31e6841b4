#pragma once
// The Animators' two evaluation passes, the row callbacks every animation output registers: the
// first advances the state machines and evaluates and applies root motion, the second evaluates the
// pose, solves IK and writes the results back. The director calls each with all animation outputs
// of its row.
class PlayableOutput;

void EvaluatePass1(PlayableOutput* const* outputs, int count, int row);
void EvaluatePass2(PlayableOutput* const* outputs, int count, int row);
// Both passes as asked over the outputs; `forced` also takes outputs whose Animator is disabled.
void UpdateAnimators(PlayableOutput* const* outputs, int count, bool pass1, bool pass2, bool forced);
