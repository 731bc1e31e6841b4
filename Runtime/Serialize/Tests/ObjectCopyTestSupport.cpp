#include "Runtime/Serialize/Tests/ObjectCopyTestSupport.h"

VELTO_IMPLEMENT_OBJECT_TRANSFERS(AssetDouble)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(ScriptAssetDouble)

namespace
{
    template<class T>
    EngineClassImplementation Implementation()
    {
        EngineClassImplementation implementation;
        implementation.factory = &ProduceEngineObject<T>;
        implementation.size = int32_t(sizeof(T));
        return implementation;
    }
}

void EnsureObjectCopyTestStartup()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ProvideEngineClassImplementation(43, Implementation<AssetDouble>());
    ProvideEngineClassImplementation(49, Implementation<ScriptAssetDouble>());
    EnsureSerializeTestStartup();
}
