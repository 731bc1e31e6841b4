#pragma once
// What run-time cloning needs from the layers above it: the scripting layer's copy of a script
// behaviour's script. The scripting layer fills the record once at start-up (copy the current record,
// set the members, install it); tests install doubles the same way.
class Object;

struct GameCodeServices
{
    // Gives a new script behaviour the script of its source. Null: clones of script behaviours
    // carry their data but no script.
    // Filled by VeltoMono.
    void (*copyScript)(Object& source, Object& clone) = nullptr;
};

const GameCodeServices& GetGameCodeServices();
// Replaces the whole record.
void InstallGameCodeServices(const GameCodeServices& services);
// Back to the defaults (all null).
void ResetGameCodeServices();
