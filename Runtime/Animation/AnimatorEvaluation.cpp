#include "Runtime/Animation/AnimatorEvaluation.h"

void EvaluatePass1(PlayableOutput* const* outputs, int count, int /*row*/) { UpdateAnimators(outputs, count, true, false, false); }

void EvaluatePass2(PlayableOutput* const* outputs, int count, int /*row*/) { UpdateAnimators(outputs, count, false, true, false); }

void UpdateAnimators(PlayableOutput* const* /*outputs*/, int /*count*/, bool /*pass1*/, bool /*pass2*/, bool /*forced*/) {}
