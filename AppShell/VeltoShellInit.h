#pragma once
// The shell's one-time process set-up, before the engine starts: the start-up clock's first reading,
// the system log as the engine's console unless a debugger traces the process, and the shell's
// answers to the engine's frame services (the real clock, the screen's refresh rate, the target
// frame-rate callback).

// The first reading of the start-up clock, so that it counts from the process start.
void VeltoRecordStartupTime();
// The shell's global init; programName names the process in the system log.
void VeltoInitShell(const char* programName);
