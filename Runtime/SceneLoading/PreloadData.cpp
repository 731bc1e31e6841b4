#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Objects/Core/EngineClasses.h"

PreloadData::PreloadData(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Assets(label)
    , m_Dependencies(label)
{
}

PreloadData::~PreloadData() {}

void ProvidePreloadDataClassImplementation()
{
    EngineClassImplementation implementation;
    implementation.factory = &ProduceEngineObject<PreloadData>;
    implementation.size = int32_t(sizeof(PreloadData));
    ProvideEngineClassImplementation(ClassID::PreloadData, implementation);
}
