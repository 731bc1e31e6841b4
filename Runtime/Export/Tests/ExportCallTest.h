#pragma once
// The fixture of the call family tests: wrappers of engine objects and a tag manager in its slot.
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Mono/ScriptingWrappers.h"

class TagManager;

class ExportCallTest : public ScriptComponentTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    template<class T>
    T* Wrap(::Object* object)
    {
        return reinterpret_cast<T*>(GetOrCreateScriptingWrapper(object));
    }
    VeltoEngine::Transform* TransformOf(GameObject* gameObject);
    // A child game object under the parent (local pose kept).
    GameObject* NewChild(const char* name, GameObject* parent);

    TagManager* tags = nullptr;
};
