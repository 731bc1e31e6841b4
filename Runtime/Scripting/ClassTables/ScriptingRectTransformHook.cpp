// The rect transform's driven-properties call, which reaches the core table's
// RectTransform.SendReapplyDrivenProperties with the transform's managed wrapper.
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformServices.h"

namespace
{
    void ReapplyDrivenPropertiesThroughCoreTable(RectTransform& rect)
    {
        // Read at each call, not when the hook is installed, so a provider installed later is
        // still used.
        void* (*getOrCreate)(Object&) = GetClassTableServices().getOrCreateWrapper;
        void* wrapper = getOrCreate != nullptr ? getOrCreate(rect) : rect.GetCachedScriptingObject();
        // Either source can give null; the managed method is then not called.
        if (wrapper != nullptr)
            InvokeSendReapplyDrivenPropertiesOnWrapper(wrapper);
    }
}

void InstallRectTransformDrivenPropertiesHook()
{
    // Starts from a copy of the current record so that members set by others are carried over into
    // the installed one.
    TransformServices transform = GetTransformServices();
    transform.rectTransform.reapplyDrivenProperties = &ReapplyDrivenPropertiesThroughCoreTable;
    InstallTransformServices(transform);
}
