#pragma once
// How many processors there are to fill: the count every part of the engine sizes its threads by
// (the job system's workers, the graphics threading mode, the global illumination's workers), and
// the machine's own count, which only what describes the device reports.

// The processors this process may run on: its affinity mask's count where the system keeps one,
// else the processors online; at least 1. A process started on two cores of a larger machine runs
// its threads on those two alone, so it has two processors to fill.
int UsableProcessorCount();

// The processors the machine has online, whatever this process may use; at least 1.
int MachineProcessorCount();
