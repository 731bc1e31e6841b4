#pragma once
// The GI benchmarks' run of the realtime GI step's light and environment updates with 256 unchanged
// lights, against their light hashes alone: its line of the report.
#include "Benchmarks/BestRateReporter.h"

void ReportGILightsBenchmarks(const BestRateReporter& reporter);
