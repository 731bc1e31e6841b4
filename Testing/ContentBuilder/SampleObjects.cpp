/*
 * Holds the helpers that the sample writers share for making, setting up and writing engine
 * objects. SampleObjects creates objects by class name and owns them until it is destroyed. The
 * free functions work on objects that already exist: AddPlacedMeshRenderer fills a game object,
 * and AddActiveGameObject should follow once its components are complete, because it writes those
 * present at that moment.
 */
#include "Testing/ContentBuilder/SampleObjects.h"

#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    // Walks backwards, so a component made after its game object is deleted before it.
    SampleObjects::~SampleObjects()
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DeleteEngineObject(*it);
    }

    // The returned object belongs to this SampleObjects and must not be deleted by the caller. A
    // failed creation gives null and is not recorded.
    Object* SampleObjects::Make(const char* className)
    {
        const TypeRecord* type = FindTypeByName(className);
        Object* object = type != nullptr ? ProduceObjectFromType(type, type, 0, kMemBaseObject, kCreateObjectDefault) : nullptr;
        if (object != nullptr)
            m_Objects.push_back(object);
        return object;
    }

    // Reset comes first and returns the material to its defaults, so colours and other properties
    // have to be set after this call. The mapping ties the instance ID to a local id; the caller
    // still has to add the material itself to the shared file under that id.
    void SetUpSampleMaterial(Material& material, const char* name, Shader* shader, serializedwriter::SerializedFileWriter& level, int32_t levelShared,
                             int64_t localID)
    {
        material.Reset();
        material.SetName(name);
        material.SetShader(shader);
        level.MapObjectToFile(material.GetInstanceID(), levelShared, localID);
    }

    MeshRenderer* AddPlacedMeshRenderer(GameObject& go, const char* name, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale,
                                        int32_t meshID, int32_t materialID, const std::function<Object*(const TypeRecord*)>& make)
    {
        Transform* transform = static_cast<Transform*>(make(TYPEOF(Transform)));
        MeshFilter* filter = static_cast<MeshFilter*>(make(TYPEOF(MeshFilter)));
        MeshRenderer* renderer = static_cast<MeshRenderer*>(make(TYPEOF(MeshRenderer)));
        // Tested before go is touched, so on null the game object has no new name and no new
        // components.
        if (transform == nullptr || filter == nullptr || renderer == nullptr)
            return nullptr;
        go.SetName(name);
        transform->Reset();
        transform->SetSerializedLocalValues(position, rotation, scale);
        go.AddComponentInternal(transform);
        filter->Reset();
        filter->SetSharedMesh(meshID);
        go.AddComponentInternal(filter);
        renderer->Reset();
        renderer->ResetWithContext();
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, materialID);
        go.AddComponentInternal(renderer);
        return renderer;
    }

    // Takes localID by reference and leaves it at the next free id: with 10 and three components,
    // the object gets 10, the components 11 to 13, and 14 is left.
    void AddActiveGameObject(serializedwriter::SerializedFileWriter& file, GameObject& go, int64_t& localID)
    {
        go.SetActiveFlagInternal(true);
        file.AddObject(go, localID++);
        for (size_t i = 0; i < go.GetComponentCount(); ++i)
            file.AddObject(*go.GetComponentPtrAtIndex(i), localID++);
    }
}
