#pragma once
// The scene's light probes: the asset the scene's lightmap settings hold, or null.
class LightProbes;

LightProbes* GetSceneLightProbes();
