#pragma once
// The engine objects a sample writer makes, deleted when it goes in the reverse of their making
// (components before their game objects).
#include <cstdint>
#include <functional>
#include <vector>

class GameObject;
class Material;
class MeshRenderer;
class Object;
struct Quaternionf;
class Shader;
struct TypeRecord;
struct Vector3f;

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

    // Names the game object and gives it a transform at the pose, and a mesh filter and a
    // one-material renderer drawing the mesh. The renderer, for further settings; null when one of
    // the three classes is not registered.
    MeshRenderer* AddPlacedMeshRenderer(GameObject& go, const char* name, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale,
                                        int32_t meshID, int32_t materialID, const std::function<Object*(const TypeRecord*)>& make);
    // Activates the game object and adds it, then its components, to the file at consecutive local
    // ids.
    void AddActiveGameObject(serializedwriter::SerializedFileWriter& file, GameObject& go, int64_t& localID);
}
