#include "Runtime/SceneLoading/PreloadData.h"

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
    ProvideEngineClassImplementation(150, implementation);
}
