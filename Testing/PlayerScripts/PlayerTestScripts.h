#pragma once
// Compiles "VeltoPlayerTests.dll" in (with the engine images its scripts derive from); later calls
// do nothing. The player registers it at program start; a test that starts the player in its own
// process calls this instead of linking the library whole.
void RegisterPlayerTestScripts();
