#pragma once
// The sample game's script, Sample.SampleScript of "Assembly-CSharp.dll": a behaviour that logs its
// Awake, Start and each Update, and the focus and pause messages it receives.

// Compiles the game's assembly in (before or after the managed runtime starts).
void RegisterSampleScripts();
