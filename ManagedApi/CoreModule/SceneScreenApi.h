#pragma once
// The scene manager's loads, queries and events, scenes' equality, VeltoEngine.ResourceRequest,
// VeltoEngine.Screen, VeltoEngine.Display (the display list the engine recreates) and
// VeltoEngine.Cursor.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace VeltoEngine
{
    enum LoadSceneMode : int32_t
    {
        LoadSceneMode_Single = 0,
        LoadSceneMode_Additive = 1,
    };

    int32_t Scene_get_handle(Scene* self);
    int32_t Scene_get_buildIndex(Scene* self);
    int32_t Scene_GetHashCode(Scene* self);
    // False unless other is a boxed scene; else whether the handles are equal.
    bool Scene_Equals(Scene* self, managed::Object* other);

    int32_t SceneManager_get_sceneCountInBuildSettings();
    Scene SceneManager_GetSceneAt(int32_t index);
    // The synchronous loads complete next frame; the asynchronous ones return the operation (null
    // when the build has no such scene).
    void SceneManager_LoadScene(managed::String* sceneName);
    void SceneManager_LoadSceneMode(managed::String* sceneName, int32_t mode);
    AsyncOperation* SceneManager_LoadSceneAsyncMode(managed::String* sceneName, int32_t mode);
    AsyncOperation* SceneManager_LoadSceneAsyncNameIndexInternal(managed::String* sceneName, int32_t buildIndex, bool additive,
                                                                bool mustCompleteNextFrame);
    // The events' delegate classes: VeltoAction<Scene, LoadSceneMode>, VeltoAction<Scene> and
    // VeltoAction<Scene, Scene>.
    managed::Class* SceneManager_SceneLoadedClass();
    managed::Class* SceneManager_SceneUnloadedClass();
    managed::Class* SceneManager_ActiveSceneChangedClass();
    void SceneManager_add_sceneLoaded(managed::Delegate* handler);
    void SceneManager_remove_sceneLoaded(managed::Delegate* handler);
    void SceneManager_add_sceneUnloaded(managed::Delegate* handler);
    void SceneManager_remove_sceneUnloaded(managed::Delegate* handler);
    void SceneManager_add_activeSceneChanged(managed::Delegate* handler);
    void SceneManager_remove_activeSceneChanged(managed::Delegate* handler);
    // The engine's entries.
    void SceneManager_Internal_SceneLoaded(Scene scene, int32_t mode);
    void SceneManager_Internal_SceneUnloaded(Scene scene);
    void SceneManager_Internal_ActiveSceneChanged(Scene previous, Scene next);

    int32_t Screen_get_width();
    int32_t Screen_get_height();
    float Screen_get_dpi();
    int32_t Screen_get_orientation();
    bool Screen_get_fullScreen();
    void Screen_set_fullScreen(bool value);

    class Display : public managed::Object
    {
    public:
        void* m_NativeDisplay;
    };
    managed::Array* Display_get_displays();
    Display* Display_get_main();
    int32_t Display_get_renderingWidth(Display* self);
    int32_t Display_get_renderingHeight(Display* self);
    int32_t Display_get_systemWidth(Display* self);
    int32_t Display_get_systemHeight(Display* self);
    Vector3 Display_RelativeMouseAt(Vector3 position);
    // The engine's entries: a new display per native pointer (the main display the first), and the
    // displays-updated event.
    void Display_RecreateDisplayList(managed::Array* nativeDisplays);
    void Display_FireDisplaysUpdated();

    int32_t Cursor_get_lockState();
    void Cursor_set_lockState(int32_t mode);
}

// Adds these classes and members to "VeltoEngine.CoreModule.dll" (after the event classes).
void DeclareSceneScreenClasses(managed::Image* image);
