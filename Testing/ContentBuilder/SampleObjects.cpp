#include "Testing/ContentBuilder/SampleObjects.h"

#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/TypeRegistry.h"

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
}
