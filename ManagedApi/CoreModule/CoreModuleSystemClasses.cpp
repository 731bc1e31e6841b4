/*
 * Gives managed code its way into the engine for resources, text assets, scenes, the frame count
 * and asynchronous operations. Each engine request goes through a static slot, with a string
 * passed as the address of its pointer and an object as the pointer itself;
 * DeclareCoreModuleSystemClasses binds the functions to managed classes. Scene loads and asset
 * unloading return an AsyncOperation, whose callback the engine sets off later through
 * AsyncOperation_InvokeCompletionEvent.
 */
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // Resources.Load(path): a resource of any engine-object type.
        Object* ResourcesLoadAnyType(managed::String* path)
        {
            // Passing the base class as the type is what leaves the kind of resource open.
            return Resources_Load(path, managed::ClassGetSystemType(managed::ClassOf<VeltoEngine::Object>()));
        }

        void AsyncOperationFinalize(AsyncOperation* self)
        {
            // The operation's last release may tear down loading state that lives on the main thread.
            static InternalCallSlot slot{"VeltoEngine.AsyncOperation::InternalDestroy()"};
            if (self->m_Ptr != nullptr)
                managed::CallInternalOnMainThread(slot, static_cast<managed::Object*>(self));
        }

    }

    void AsyncOperation_InvokeCompletionEvent(AsyncOperation* self)
    {
        RequireReceiver(self);
        auto* callback = static_cast<managed::Delegate*>(self->m_completeCallback);
        if (callback == nullptr)
            return;
        // A reference-type argument goes in as the object pointer itself, so no address is taken.
        void* args[] = {self};
        // Catching the exception lets the field be cleared before the exception travels on; raised
        // straight out of the callback, it would skip the clearing and leave the callback set.
        managed::Object* exception = nullptr;
        (void)managed::DelegateInvoke(callback, args, &exception);
        self->m_completeCallback = nullptr;
        if (exception != nullptr)
            managed::RaiseException(exception);
    }

    Object* Resources_Load(managed::String* path, managed::Object* systemType)
    {
        static InternalCallSlot slot{"VeltoEngine.Resources::Load(System.String,System.Type)"};
        // The address is that of the local parameter, which stays valid for the whole call.
        // static_cast checks nothing at run time; the typed Load<T> does that with CastStrict.
        return static_cast<Object*>(CallInternal<managed::Object*(managed::String* const*, managed::Object*)>(slot, &path, systemType));
    }

    Object* Resources_GetBuiltinResource(managed::Object* systemType, managed::String* path)
    {
        static InternalCallSlot slot{"VeltoEngine.Resources::GetBuiltinResource(System.Type,System.String)"};
        return static_cast<Object*>(CallInternal<managed::Object*(managed::Object*, managed::String* const*)>(slot, systemType, &path));
    }

    AsyncOperation* Resources_UnloadUnusedAssets()
    {
        static InternalCallSlot slot{"VeltoEngine.Resources::UnloadUnusedAssets()"};
        return static_cast<AsyncOperation*>(CallInternal<managed::Object*()>(slot));
    }

    managed::String* TextAsset_get_text(TextAsset* self)
    {
        static InternalCallSlot slot{"VeltoEngine.TextAsset::get_text()"};
        return CallInternal<managed::String*(managed::Object*)>(slot, self);
    }

    managed::String* TextAsset_ToString(TextAsset* self) { return TextAsset_get_text(self); }

    AsyncOperation* SceneManager_LoadSceneAsync(managed::String* sceneName)
    {
        static InternalCallSlot slot{
            "VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,System.Boolean,System.Boolean)"};
        // The last three arguments are fixed here, so the scene name is the caller's only choice.
        // The function type has to list its parameters in the order of the slot's signature.
        return static_cast<AsyncOperation*>(
            CallInternal<managed::Object*(managed::String* const*, int32_t, bool, bool)>(slot, &sceneName, -1, false, false));
    }

    Scene SceneManager_GetActiveScene()
    {
        static InternalCallSlot slot{"VeltoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene(VeltoEngine.SceneManagement.Scene&)"};
        // Handle 0 stands for no scene, so the caller gets that if the engine writes nothing.
        // Scene holds just one int32_t, so the address of m_Handle also serves as the Scene& that
        // the call names.
        Scene scene{0};
        CallInternal<void(int32_t*)>(slot, &scene.m_Handle);
        return scene;
    }

    managed::String* Scene_get_name(Scene* self)
    {
        static InternalCallSlot slot{"VeltoEngine.SceneManagement.Scene::GetNameInternal(System.Int32)"};
        return CallInternal<managed::String*(int32_t)>(slot, self->m_Handle);
    }

    int32_t Time_get_frameCount()
    {
        static InternalCallSlot slot{"VeltoEngine.Time::get_frameCount()"};
        return CallInternal<int32_t()>(slot);
    }
}

// Object and YieldInstruction are used here as parent classes, so both have to be declared before
// this runs.
void DeclareCoreModuleSystemClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* systemObject = GetCoreClass("System", "Object");
    Class* type = GetCoreClass("System", "Type");

    auto textAsset = DeclareClass<TextAsset>(image, "VeltoEngine", "TextAsset", ClassOf<VeltoEngine::Object>());
    textAsset.InstanceMethod<&TextAsset_get_text>("get_text");
    textAsset.InstanceMethod<&TextAsset_ToString>("ToString", kMethodPublic | kMethodVirtual);

    auto operation = DeclareClass<AsyncOperation>(image, "VeltoEngine", "AsyncOperation", ClassOf<YieldInstruction>());
    operation.Field("m_Ptr", &AsyncOperation::m_Ptr, kFieldPrivate);
    operation.FieldOf("m_completeCallback", &AsyncOperation::m_completeCallback, TypeRef{GetCoreClass("System", "Delegate")}, kFieldPrivate);
    operation.InstanceMethod<&AsyncOperationFinalize>("Finalize");
    operation.InstanceMethod<&AsyncOperation_InvokeCompletionEvent>("InvokeCompletionEvent");

    auto resources = DeclareDerivedClass(image, "VeltoEngine", "Resources", systemObject, kClassPublic | kClassSealed);
    // The cast picks the two-argument function out of an overload set that also holds the header's
    // template. Param then declares the second parameter as System.Type, which its C++ type,
    // managed::Object*, can't express.
    resources.Method<static_cast<VeltoEngine::Object* (*)(managed::String*, managed::Object*)>(&Resources_Load)>("Load").Param(1, type);
    resources.Method<&ResourcesLoadAnyType>("Load");
    resources.Method<static_cast<VeltoEngine::Object* (*)(managed::Object*, managed::String*)>(&Resources_GetBuiltinResource)>("GetBuiltinResource").Param(0, type);
    resources.Method<&Resources_UnloadUnusedAssets>("UnloadUnusedAssets");
    auto sceneManager = DeclareDerivedClass(image, "VeltoEngine.SceneManagement", "SceneManager", systemObject, kClassPublic | kClassSealed);
    sceneManager.Method<&SceneManager_LoadSceneAsync>("LoadSceneAsync");
    auto scene = DeclareValueType<Scene>(image, "VeltoEngine.SceneManagement", "Scene");
    scene.FieldOf("m_Handle", &Scene::m_Handle, TypeRef{GetCoreClass("System", "Int32")}, kFieldPrivate);
    scene.InstanceMethod<&Scene_get_name>("get_name");
    // Added after Scene is declared, because the method returns that value type.
    sceneManager.Method<&SceneManager_GetActiveScene>("GetActiveScene");
    auto time = DeclareDerivedClass(image, "VeltoEngine", "Time", systemObject, kClassPublic);
    time.Method<&Time_get_frameCount>("get_frameCount");
}
