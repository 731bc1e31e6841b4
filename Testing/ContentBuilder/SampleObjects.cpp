#include "Testing/ContentBuilder/SampleObjects.h"

#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    SampleObjects::~SampleObjects()
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DeleteEngineObject(*it);
    }

    Object* SampleObjects::Make(const char* className)
    {
        const TypeRecord* type = FindTypeByName(className);
        Object* object = type != nullptr ? ProduceObjectFromType(type, type, 0, kMemBaseObject, kCreateObjectDefault) : nullptr;
        if (object != nullptr)
            m_Objects.push_back(object);
        return object;
    }

    void SetUpSampleMaterial(Material& material, const char* name, Shader* shader, serializedwriter::SerializedFileWriter& level, int32_t levelShared,
                             int64_t localID)
    {
        material.Reset();
        material.SetName(name);
        material.SetShader(shader);
        level.MapObjectToFile(material.GetInstanceID(), levelShared, localID);
    }
}
