#pragma once
// The shell's one-time process set-up, before the engine starts: the start-up clock's first reading
// and the system log as the engine's console unless a debugger traces the process. The shell's
// answers to the engine's frame services are filled by its layer installer (AppShellLayer.h).

// The first reading of the start-up clock, so that it counts from the process start.
void VeltoRecordStartupTime();
// The shell's global init; programName names the process in the system log.
void VeltoInitShell(const char* programName);
