#pragma once
// The rect offset's native record for the GUI module's tests: the engine's calls for it live in the
// system layer, which the test executable does not link, and every layout group owns a margin
// record. Registers stand-ins under the engine's names when none are registered.
void ProvideLayoutTestRectOffsets();
