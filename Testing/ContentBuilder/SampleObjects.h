#pragma once
// The engine objects a sample writer makes, deleted when it goes in the reverse of their making
// (components before their game objects).
#include <cstdint>
#include <vector>

class Material;
class Object;
class Shader;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    class SampleObjects
    {
    public:
        SampleObjects() = default;
        ~SampleObjects();
        SampleObjects(const SampleObjects&) = delete;
        SampleObjects& operator=(const SampleObjects&) = delete;

        // An object of the registered class; null when the class is unknown.
        Object* Make(const char* className);

    private:
        std::vector<Object*> m_Objects;
    };

    // A sample's material: reset, named, given its shader and mapped to its local id in the level's
    // shared assets file.
    void SetUpSampleMaterial(Material& material, const char* name, Shader* shader, serializedwriter::SerializedFileWriter& level, int32_t levelShared,
                             int64_t localID);
}
