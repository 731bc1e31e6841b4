#pragma once
// The wiring of the system calls (time, log, input, application, scenes, random, math, curves, player preferences): joins their families to
// the export layer's registration list. Safe to call more than once.
void InstallExportSystemLayer();
