/*
 * Makes the native rect transform first, joins it to a new game object, attaches that to the
 * parent and returns the managed wrapper, so callers hold a managed handle to an object set up
 * natively.
 */
#include "GameScripts/UI/Tests/UITestObjects.h"

#include <gtest/gtest.h>

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

VeltoEngine::GameObject* NewUITestObject(const char* name, VeltoEngine::GameObject* parent, bool active)
{
    RectTransform* rect = CreateObjectOfType<RectTransform>();
    rect->Reset();
    ::GameObject* object = CreateObjectOfType<::GameObject>();
    object->SetName(name);
    object->AddComponentInternal(rect);
    if (parent != nullptr)
    {
        ::GameObject* native = ScriptingObjectGetCachedPtr<::GameObject>(reinterpret_cast<ScriptingObjectPtr>(parent));
        // A refused parenting is recorded as a test failure, yet the object is still returned.
        EXPECT_TRUE(SetParent(*rect, native->QueryComponent<Transform>(), kLocalPositionStays));
    }
    // Activation follows parenting, so the object wakes already in its place.
    if (active)
        object->Activate();
    return reinterpret_cast<VeltoEngine::GameObject*>(GetOrCreateScriptingWrapper(object));
}
