#pragma once
// The animation clips' layer: the animation record's human curve slot table, and at start-up the
// human curve names and trait names.
void InstallAnimationLayer();
