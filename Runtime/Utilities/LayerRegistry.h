#pragma once
// The registration records of the libraries that serve the layers below them, and of the modules.
//
// Each such library has one installer, Install<Library>Layer() in its <Library>Layer.cpp, which
// fills the service records of the layers below; the same file registers it here with one static
// LayerRegistration, together with the library's optional start-up and clean-up. A library is in
// the player when its row of Layers.txt carries the 'player' flag: the player links it whole, so its
// registration is present, and the engine's start runs every registered installer once, in the
// order of the layer table (bottom first: a higher layer's fill of a member wins). Writes of a
// service record outside a <Library>Layer.cpp and the record's own definition are refused by
// scripts/check_services.py.
#include <cstddef>

struct LayerRecord
{
    const char* library;  // the CMake target, as its row of Layers.txt names it
    void (*install)();    // fills the records of the layers below; may be null
    void (*startup)();    // runs with the modules' initialisations at engine start; may be null
    void (*cleanup)();    // runs with the modules' clean-ups at engine clean-up; may be null
};

// The static registration object of a <Library>Layer.cpp.
class LayerRegistration
{
public:
    explicit LayerRegistration(const LayerRecord& record);
    LayerRegistration(const LayerRegistration&) = delete;
    LayerRegistration& operator=(const LayerRegistration&) = delete;
};

// The registered records sorted by their library's place in the layer table; records of libraries
// the table does not list come last, by name.
[[nodiscard]] size_t GetRegisteredLayerCount();
[[nodiscard]] const LayerRecord& GetRegisteredLayer(size_t index);
// The place of a library in the layer table (0: bottom), or -1 when the table does not list it.
[[nodiscard]] int GetLayerTableIndex(const char* library);

// Runs every registered installer once per call, bottom layer first. The start-ups and clean-ups go
// to the module registry with the static modules' registration (RegisterStaticModules).
void InstallRegisteredLayers();
