#pragma once
// The managed classes script-field serialization knows by name: the [SerializeField] attribute, the
// ISerializationCallbackReceiver interface and the plain engine value types a script field may hold.
// They fill "VeltoEngine.CoreModule.dll" beside the core module's own classes.
#include <cstdint>

namespace VeltoEngine
{
    struct Vector3
    {
        float x, y, z;
    };
    struct Color32
    {
        uint8_t r, g, b, a;
    };
    // Sixteen floats, column after column: element 4 * column + row.
    struct Matrix4x4
    {
        float m[16];
    };
}

// Adds the classes above to the core module image (call before start-up, like RegisterCoreModuleImage).
void RegisterSerializationApiImage();
