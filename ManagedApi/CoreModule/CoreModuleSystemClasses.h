#pragma once
// The core module's system classes that reach the engine through internal calls: Application's log
// callback, quit and low-memory notices and Quit, Resources, TextAsset, SceneManager's scene loads
// and AsyncOperation. Each member resolves its call by full name with the parameter list.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace VeltoEngine
{
    class TextAsset : public Object
    {
    };
    // Owns the engine's operation through its first field; the finaliser releases it.
    class AsyncOperation : public YieldInstruction
    {
    public:
        void* m_Ptr;
        managed::Object* m_completeCallback;  // an Action<AsyncOperation>, or null
    };
    // Called by the engine when the operation finishes: runs the callback once and clears it.
    void AsyncOperation_InvokeCompletionEvent(AsyncOperation* self);

    // Resources.Load(path, systemType) and Resources.GetBuiltinResource(systemType, path).
    Object* Resources_Load(managed::String* path, managed::Object* systemType);
    Object* Resources_GetBuiltinResource(managed::Object* systemType, managed::String* path);
    // Load<T> and GetBuiltinResource<T>: a T by strict cast.
    template <class T>
    T* Resources_Load(managed::String* path)
    {
        return CastStrict<T>(Resources_Load(path, TypeOf<T>()));
    }
    template <class T>
    T* Resources_GetBuiltinResource(managed::String* path)
    {
        return CastStrict<T>(Resources_GetBuiltinResource(TypeOf<T>(), path));
    }
    // Resources.UnloadUnusedAssets: the engine unloads every asset nothing uses any more (what scenes,
    // managers, managed code and suspended coroutines reach stays); the operation is done when it has.
    AsyncOperation* Resources_UnloadUnusedAssets();

    managed::String* TextAsset_get_text(TextAsset* self);
    // The same as text.
    managed::String* TextAsset_ToString(TextAsset* self);

    // SceneManager.LoadSceneAsync by name (single mode); null when the build has no such scene.
    AsyncOperation* SceneManager_LoadSceneAsync(managed::String* sceneName);

    // VeltoEngine.SceneManagement.Scene: a loaded scene by its handle (0: none).
    struct Scene
    {
        int32_t m_Handle;
    };
    Scene SceneManager_GetActiveScene();
    // The scene's name; null for no scene.
    managed::String* Scene_get_name(Scene* self);

    // Time.frameCount: the frames the engine has run.
    int32_t Time_get_frameCount();
}

// Adds these classes and members to "VeltoEngine.CoreModule.dll" (run by RegisterCoreModuleImage).
void DeclareCoreModuleSystemClasses(managed::Image* image);
