#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/AndroidJavaApi.h"

#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/MainThreadServices.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"

#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/JsonUtility.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RuntimeSupport.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/BootConfigStreamsApi.h"
#include "ManagedApi/CoreModule/PlayerConnectionApi.h"
#include "ManagedApi/CoreModule/SerializationApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/ComputeApi.h"
#include "ManagedApi/CoreModule/LightingQualityApi.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/RendererClassesApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/PlayableApi.h"
#include "ManagedApi/CoreModule/CullingGroupApi.h"
#include "ManagedApi/CoreModule/PlaneApi.h"
#include "ManagedApi/CoreModule/PlayerLoopTypes.h"
#include "ManagedApi/CoreModule/RenderPipelineApi.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/RenderTextureApi.h"
#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"
#include "ManagedApi/CoreModule/CommandBufferApi.h"
#include "ManagedApi/CoreModule/CameraCommandBufferApi.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/SendMouseEventsApi.h"
#include "ManagedApi/CoreModule/StackTraceUtility.h"
#include "ManagedApi/CoreModule/AttributesApi.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        void CoroutineFinalize(Coroutine* self)
        {
            // The release may tear down the behaviour's coroutine list, which lives on the main thread.
            static managed::InternalCallSlot slot{"VeltoEngine.Coroutine::ReleaseCoroutine(System.IntPtr)"};
            if (self->m_Ptr != nullptr)
                managed::CallInternalOnMainThread(slot, self->m_Ptr);
        }

        void WaitForSecondsConstruct(WaitForSeconds* self, float seconds) { self->seconds = seconds; }
        void DefaultExecutionOrderConstruct(DefaultExecutionOrder* self, int32_t order) { self->m_Order = order; }

        // Runs one step of the enumerator and stores whether it has more; exceptions go to the caller.
        void InvokeMoveNext(managed::Object* enumerator, void* hasMore)
        {
            if (hasMore == nullptr)
                managed::RaiseException(managed::ExceptionNewArgument("The result address is zero.", "returnValueAddress"));
            if (enumerator == nullptr)
                managed::RaiseNullReference("The enumerator to step is null.");
            static managed::Method* moveNext = managed::ClassGetMethodFromName(managed::GetCoreClass("System.Collections", "IEnumerator"), "MoveNext", 0);
            managed::Method* implementation = managed::ObjectGetVirtualMethod(enumerator, moveNext);
            // Into the caller's flag, not boxed: every running routine steps every frame.
            bool more = false;
            (void)managed::RuntimeInvokeInto(implementation, enumerator, nullptr, &more, sizeof more, nullptr);
            *static_cast<bool*>(hasMore) = more;
        }

        // Calls the target's method of that name with the one argument as the default binder takes it.
        managed::Object* InvokeMember(managed::Object* target, managed::String* name, managed::Object* argument)
        {
            if (target == nullptr)
                managed::RaiseNullReference("The behaviour to invoke is null.");
            char* text = managed::StringToUtf8(name);
            managed::Object* const args[] = {argument};
            managed::Object* exception = nullptr;
            // A null argument passes no argument array: the method is looked up without parameters.
            managed::Object* result = managed::InvokeMember(managed::ObjectGetClass(target), text, managed::kBindingInvokeMemberDefault, target,
                                                            argument != nullptr ? args : nullptr, argument != nullptr ? 1 : 0, &exception);
            managed::FreeText(text);
            if (exception != nullptr)
                managed::RaiseException(exception);  // to the caller, after the name's text is freed
            return result;
        }

        int32_t GetDefaultExecutionOrderFor(managed::Object* type)
        {
            managed::Class* klass = managed::ClassFromSystemType(type);
            managed::Class* attributeClass = DefaultExecutionOrderClass();
            for (managed::Class* current = klass; current != nullptr && attributeClass != nullptr; current = managed::ClassGetParent(current))
            {
                const int count = managed::ClassGetAttributeCount(current);
                for (int i = 0; i < count; ++i)
                {
                    managed::Attribute* attribute = managed::ClassGetAttribute(current, i);
                    if (managed::AttributeGetClass(attribute) == attributeClass && managed::AttributeGetArgumentCount(attribute) > 0)
                        return int32_t(managed::AttributeGetIntArgument(attribute, 0));
                }
            }
            return 0;
        }

        managed::Class* g_DefaultExecutionOrderClass = nullptr;
        managed::Method* g_KeepWaiting = nullptr;

        void CustomYieldInstructionConstruct(CustomYieldInstruction*) {}

        void DeclareCoreModule(managed::Image* image)
        {
            using namespace managed;
            Class* systemObject = GetCoreClass("System", "Object");
            auto object = DeclareClass<Object>(image, "VeltoEngine", "Object");
            object.Field("m_CachedPtr", &Object::m_CachedPtr, kFieldPrivate);
            auto component = DeclareClass<Component>(image, "VeltoEngine", "Component", object.Get());
            auto behaviour = DeclareClass<Behaviour>(image, "VeltoEngine", "Behaviour", component.Get());
            DeclareClass<MonoBehaviour>(image, "VeltoEngine", "MonoBehaviour", behaviour.Get());
            DeclareClass<ScriptableObject>(image, "VeltoEngine", "ScriptableObject", object.Get());

            auto yield = DeclareClass<YieldInstruction>(image, "VeltoEngine", "YieldInstruction", systemObject);
            auto coroutine = DeclareClass<Coroutine>(image, "VeltoEngine", "Coroutine", yield.Get(), kClassPublic | kClassSealed);
            coroutine.Field("m_Ptr", &Coroutine::m_Ptr, kFieldPrivate);
            coroutine.InstanceMethod<&CoroutineFinalize>("Finalize");

            Class* boolean = GetCoreClass("System", "Boolean");
            auto custom = DeclareClass<CustomYieldInstruction>(image, "VeltoEngine", "CustomYieldInstruction", systemObject, kClassPublic | kClassAbstract);
            custom.Implements(GetCoreClass("System.Collections", "IEnumerator"));
            custom.InstanceMethod<&CustomYieldInstructionConstruct>(".ctor");
            g_KeepWaiting = custom.AbstractMethod("get_keepWaiting", {}, TypeRef{boolean}).Get();
            custom.InstanceMethod<&CustomYieldInstruction_get_Current>("get_Current");
            custom.InstanceMethod<&CustomYieldInstruction_MoveNext>("MoveNext");
            custom.InstanceMethod<&CustomYieldInstruction_Reset>("Reset");
            auto realtime = DeclareClass<WaitForSecondsRealtime>(image, "VeltoEngine", "WaitForSecondsRealtime", custom.Get(), kClassPublic);
            realtime.Field("resumeAt", &WaitForSecondsRealtime::resumeAt, kFieldPrivate);
            realtime.InstanceMethod<&WaitForSecondsRealtime_ctor>(".ctor");
            realtime.InstanceMethod<&WaitForSecondsRealtime_get_keepWaiting>("get_keepWaiting", kMethodPublic | kMethodVirtual);
            auto seconds = DeclareClass<WaitForSeconds>(image, "VeltoEngine", "WaitForSeconds", yield.Get(), kClassPublic | kClassSealed);
            seconds.Field("seconds", &WaitForSeconds::seconds, kFieldPrivate);
            seconds.InstanceMethod<&WaitForSecondsConstruct>(".ctor");
            DeclareClass<WaitForFixedUpdate>(image, "VeltoEngine", "WaitForFixedUpdate", yield.Get(), kClassPublic | kClassSealed);
            DeclareClass<WaitForEndOfFrame>(image, "VeltoEngine", "WaitForEndOfFrame", yield.Get(), kClassPublic | kClassSealed);

            auto setup = DeclareDerivedClass(image, "VeltoEngine", "SetupCoroutine", systemObject, kClassPublic | kClassSealed);
            setup.Method<&InvokeMoveNext>("InvokeMoveNext").Param(0, GetCoreClass("System.Collections", "IEnumerator"));
            setup.Method<&InvokeMember>("InvokeMember");

            Class* type = GetCoreClass("System", "Type");
            auto helper = DeclareDerivedClass(image, "VeltoEngine", "AttributeHelperEngine", systemObject, kClassPublic | kClassSealed);
            helper.Method<&GetDefaultExecutionOrderFor>("GetDefaultExecutionOrderFor").Param(0, type);

            auto order = DeclareClass<DefaultExecutionOrder>(image, "VeltoEngine", "DefaultExecutionOrder", GetCoreClass("System", "Attribute"),
                                                             kClassPublic | kClassSealed);
            order.Field("m_Order", &DefaultExecutionOrder::m_Order, kFieldPrivate);
            order.InstanceMethod<&DefaultExecutionOrderConstruct>(".ctor");
            g_DefaultExecutionOrderClass = order.Get();

            DeclarePlayerPrefsClasses(image);
            DeclareDebugClass(image);
            DeclareJsonUtilityClass(image);
            DeclareSystemInfoClasses(image);
        }
    }

    WaitForSeconds* NewWaitForSeconds(float seconds)
    {
        auto* instruction = static_cast<WaitForSeconds*>(managed::ObjectNew(managed::ClassOf<WaitForSeconds>()));
        instruction->seconds = seconds;
        return instruction;
    }
    managed::Object* NewWaitForFixedUpdate() { return managed::ObjectNew(managed::ClassOf<WaitForFixedUpdate>()); }
    managed::Object* NewWaitForEndOfFrame()
    {
        // The instruction holds nothing (a routine is told by its class what it waits for): one kept
        // instance serves every wait (static data is a root of the collector), so a routine that
        // waits every frame makes no garbage.
        static managed::Object* s_Instruction = nullptr;
        if (s_Instruction == nullptr)
            s_Instruction = managed::ObjectNew(managed::ClassOf<WaitForEndOfFrame>());
        return s_Instruction;
    }
    managed::Class* DefaultExecutionOrderClass() { return g_DefaultExecutionOrderClass; }

    bool CustomYieldInstruction_MoveNext(CustomYieldInstruction* self)
    {
        if (self == nullptr)
            managed::RaiseNullReference("The wait is null.");
        managed::Method* keepWaiting = managed::ObjectGetVirtualMethod(self, g_KeepWaiting);
        if (keepWaiting == nullptr || keepWaiting == g_KeepWaiting)
            managed::RaiseByName("System", "MissingMethodException", "The wait does not say whether it keeps waiting.");
        managed::Object* exception = nullptr;
        managed::Object* result = managed::RuntimeInvoke(keepWaiting, self, nullptr, &exception);
        if (exception != nullptr)
            managed::RaiseException(exception);
        return result != nullptr && *static_cast<bool*>(managed::ObjectUnbox(result));
    }
    managed::Object* CustomYieldInstruction_get_Current(CustomYieldInstruction*) { return nullptr; }
    void CustomYieldInstruction_Reset(CustomYieldInstruction*) {}

    void WaitForSecondsRealtime_ctor(WaitForSecondsRealtime* self, float time)
    {
        if (self == nullptr)
            managed::RaiseNullReference("The wait is null.");
        self->resumeAt = Time_get_realtimeSinceStartup() + time;
    }
    bool WaitForSecondsRealtime_get_keepWaiting(WaitForSecondsRealtime* self)
    {
        if (self == nullptr)
            managed::RaiseNullReference("The wait is null.");
        return Time_get_realtimeSinceStartup() < self->resumeAt;
    }
    WaitForSecondsRealtime* NewWaitForSecondsRealtime(float time)
    {
        auto* wait = static_cast<WaitForSecondsRealtime*>(managed::ObjectNew(managed::ClassOf<WaitForSecondsRealtime>()));
        WaitForSecondsRealtime_ctor(wait, time);
        return wait;
    }

    managed::Object* AttributeHelperEngine_FindAttributeOfType(managed::Object* type, managed::Class* attributeClass)
    {
        for (managed::Class* current = managed::ClassFromSystemType(type); current != nullptr; current = managed::ClassGetParent(current))
        {
            const int count = managed::ClassGetAttributeCount(current);
            for (int i = 0; i < count; ++i)
            {
                managed::Attribute* attribute = managed::ClassGetAttribute(current, i);
                if (!managed::ClassIsSubclassOf(managed::AttributeGetClass(attribute), attributeClass))
                    continue;
                managed::Object* exception = nullptr;
                managed::Object* built = managed::AttributeCreateObject(attribute, &exception);
                if (exception != nullptr)
                    managed::RaiseException(exception);
                return built;
            }
        }
        return nullptr;
    }
}

namespace
{
    void DeclareCoreModuleMathAndSupport(managed::Image* image)
    {
        DeclareVectorMembers(image);
        DeclareMathfClasses(image);
        DeclareValueRecordMembers(image);
        DeclareQuaternionMatrixMembers(image);
        DeclareTransformMatrixMembers(image);
        DeclareTimeTouchKeyboardClasses(image);
        DeclareRuntimeSupportClasses(image);
    }

    // Application, scenes, screen, displays, input and the main-thread services, once the event
    // classes their hooks use are declared.
    void DeclareCoreModuleServices(managed::Image* image)
    {
        DeclareApplicationClasses(image);
        DeclareSceneScreenClasses(image);
        DeclareInputClasses(image);
        DeclareMainThreadServiceClasses(image);
    }

    // The engine assembly scripts and the script manager name first: its classes live in the
    // modules, where a miss in it continues.
    void DeclareEngineAssembly(managed::Image*) {}
}

void RegisterCoreModuleImage()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    managed::RegisterImageContents("VeltoEngine.dll", &DeclareEngineAssembly);
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &VeltoEngine::DeclareCoreModule);
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareCoreModuleEngineObjects);
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareAnimationCurveClasses);
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareCoreModuleSystemClasses);
    RegisterSerializationApiImage();
    // The value types' members, math, time, touch, keyboard and support types, once every value
    // type above is declared.
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareCoreModuleMathAndSupport);
    // Events, once the engine objects, the serialization attributes and the delegate helpers are.
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareEventClasses);
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareCoreModuleServices);
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareTextureClasses);
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareComputeClasses);
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareShaderMaterialClasses);
    // The renderer before the meshes: the mesh renderer derives from it.
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareRendererClasses);
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareMeshClasses);
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareLightingQualityClasses);
    // The camera, once the behaviour, the render texture and the value types are.
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareCameraClasses);
    // The line, skinned-mesh and sprite renderers and the LOD group, once the renderer, transform,
    // mesh and texture classes are.
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareRendererSubclasses);
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareSpriteClasses);
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclarePlayableClasses);
    // The plane, once the vectors and Ray are; the culling group and the player-loop types.
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclarePlaneClass);
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareCullingGroupClasses);
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclarePlayerLoopTypes);
    // The Java interop layer.
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareJavaInteropClasses);
    // The render pipeline's hooks, the render-texture descriptor and the sprite-bone record.
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareRenderPipelineClasses);
    // The rect transform and the rect offset's members, once the transform, the value types and
    // the serialization classes are.
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareRectTransformClasses);
    // The render texture's members, render buffer and read-write mode, once the texture classes and
    // the render-texture descriptor are.
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareRenderTextureClasses);
    // GL, Graphics' drawing and Gizmos, once the texture and material classes are.
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareImmediateDrawingClasses);
    // The command buffer and its target identifiers, once the mesh, material and texture classes
    // are; the camera's command-buffer members, once the camera class is.
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareCommandBufferClasses);
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareCameraCommandBufferMembers);
    // The GUI layer and the mouse messages to scene objects, once the game object, the input, the
    // screen, the displays and the camera are.
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareSendMouseEventsClasses);
    // The stack-trace utility and the attribute classes.
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareStackTraceUtilityClass);
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareAttributeClasses);
    // PropertyName's members, the boot configuration handle and the stream callbacks; the player
    // connection, once the scriptable object and the typed events are.
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareBootConfigStreamsClasses);
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclarePlayerConnectionClasses);
}
