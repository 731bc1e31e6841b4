#pragma once
// Pass application for the engine's own drawing.
class ShaderPropertySheet;

// Applies pass passIndex of the built-in clear shader's active subshader with the sheet as its local
// values and the global pass context; the channels the pass reads, or -1 when there is no clear
// shader, its subshader does not have exactly eight passes or the index is outside them.
int ApplyClearShaderPass(int passIndex, const ShaderPropertySheet* properties);
