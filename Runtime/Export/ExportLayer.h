#pragma once
// The export layer's wiring: the scripting layer's internal-call registration runs every family of
// the engine's managed API calls (RegisterExportInternalCalls).
void InstallExportLayer();
