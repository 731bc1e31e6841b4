#include "ManagedApi/AnimationModule/AnimationModule.h"

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // The classes of the module's table that carry no members yet.
        class Animator : public Behaviour
        {
        };
        class RuntimeAnimatorController : public Object
        {
        };
        class AnimatorOverrideController : public RuntimeAnimatorController
        {
        public:
            managed::Delegate* OnOverrideControllerDirty;
        };
        class Avatar : public Object
        {
        };
        class AvatarMask : public Object
        {
        };
        class StateMachineBehaviour : public ScriptableObject
        {
        };
        class AnimatorControllerParameter : public managed::Object
        {
        };
        struct PlayableHandleValue
        {
            void* m_Handle;
            uint32_t m_Version;
        };
        struct AnimationClipPlayable : PlayableHandleValue {};
        struct AnimationLayerMixerPlayable : PlayableHandleValue {};
        struct AnimationMixerPlayable : PlayableHandleValue {};
        struct AnimationMotionXToDeltaPlayable : PlayableHandleValue {};
        struct AnimationOffsetPlayable : PlayableHandleValue {};
        struct AnimationPlayableOutput : PlayableHandleValue {};
        struct AnimatorControllerPlayable : PlayableHandleValue {};
        struct ConstraintSource
        {
            Transform* m_SourceTransform;
            float m_Weight;
        };
        struct AnimatorStateInfo
        {
            int32_t m_Name, m_Path, m_FullPath;
            float m_NormalizedTime, m_Length, m_Speed, m_SpeedMultiplier;
            int32_t m_Tag, m_Loop;
        };
        struct AnimatorTransitionInfo
        {
            int32_t m_FullPath, m_UserName, m_Name;
            bool m_HasFixedDuration;
            float m_Duration, m_NormalizedTime;
            bool m_AnyState;
            int32_t m_TransitionType;
        };
        struct AnimatorClipInfo
        {
            int32_t m_ClipInstanceID;
            float m_Weight;
        };
        struct HumanBone
        {
            managed::String* m_BoneName;
            managed::String* m_HumanName;
        };
        struct SkeletonBone
        {
            managed::String* name;
            managed::String* parentName;
        };

        // Calls the controller's dirty callback when one is set; a null controller raises.
        void AnimatorOverrideController_OnInvalidateOverrideController(AnimatorOverrideController* controller)
        {
            if (controller == nullptr)
                managed::RaiseNullReference(nullptr);
            if (controller->OnOverrideControllerDirty != nullptr)
                (void)managed::DelegateInvoke(controller->OnOverrideControllerDirty, nullptr, nullptr);
        }

        void AnimationEvent_Construct(AnimationEvent* self)
        {
            managed::String* empty = managed::StringNew("");
            self->m_Time = 0.0f;
            self->m_FunctionName = empty;
            self->m_StringParameter = empty;
            self->m_ObjectReferenceParameter = nullptr;
            self->m_FloatParameter = 0.0f;
            self->m_IntParameter = 0;
            self->m_MessageOptions = 0;
            self->m_Source = 0;
            self->m_StateSender = nullptr;
        }

        template<class T>
        void DeclareHandleType(managed::Image* image, const char* name)
        {
            using namespace managed;
            auto handle = DeclareValueType<T>(image, "VeltoEngine.Animations", name);
            handle.FieldOf("m_Handle", &T::m_Handle, TypeRef{GetCoreClass("System", "IntPtr")}, kFieldPrivate);
            handle.FieldOf("m_Version", &T::m_Version, TypeRef{GetCoreClass("System", "UInt32")}, kFieldPrivate);
        }

        void DeclareAnimationModule(managed::Image* image)
        {
            using namespace managed;
            if (ImageFromName("VeltoEngine.CoreModule.dll") == nullptr)
                return;  // the engine classes are not there to derive from
            Class* systemObject = GetCoreClass("System", "Object");
            Class* single = GetCoreClass("System", "Single");
            Class* int32 = GetCoreClass("System", "Int32");
            Class* string = GetCoreClass("System", "String");

            auto mode = DeclareEnum<PlayMode>(image, "VeltoEngine", "PlayMode");
            mode.Constant("StopSameLayer", PlayMode::StopSameLayer);
            mode.Constant("StopAll", PlayMode::StopAll);

            auto clip = DeclareClass<AnimationClip>(image, "VeltoEngine", "AnimationClip", ClassOf<Object>(), kClassPublic | kClassSealed);
            clip.InstanceMethod<&AnimationClip_get_length>("get_length");

            auto state = DeclareClass<AnimationState>(image, "VeltoEngine", "AnimationState", ClassOf<TrackedReference>(), kClassPublic | kClassSealed);
            state.InstanceMethod<&AnimationState_set_time>("set_time");
            state.InstanceMethod<&AnimationState_set_speed>("set_speed");

            auto animation = DeclareClass<Animation>(image, "VeltoEngine", "Animation", ClassOf<Behaviour>(), kClassPublic | kClassSealed);
            auto enumerator = DeclareClass<AnimationStateEnumerator>(image, "", "AnimationStateEnumerator", systemObject, kClassSealed,
                                                                     animation.Get());
            enumerator.Field("m_Outer", &AnimationStateEnumerator::m_Outer, kFieldPrivate);
            enumerator.Field("m_CurrentIndex", &AnimationStateEnumerator::m_CurrentIndex, kFieldPrivate);
            enumerator.InstanceMethod<&AnimationStateEnumerator_MoveNext>("MoveNext");
            enumerator.InstanceMethod<&AnimationStateEnumerator_get_Current>("get_Current");
            enumerator.InstanceMethod<&AnimationStateEnumerator_Reset>("Reset");

            animation.InstanceMethod<static_cast<bool (*)(Animation*)>(&Animation_Play)>("Play");
            animation.InstanceMethod<static_cast<bool (*)(Animation*, PlayMode)>(&Animation_Play)>("Play");
            animation.InstanceMethod<&Animation_Stop>("Stop");
            animation.InstanceMethod<&Animation_get_Item>("get_Item");
            animation.InstanceMethod<&Animation_GetEnumerator>("GetEnumerator");
            animation.InstanceMethod<&Animation_set_clip>("set_clip");
            animation.InstanceMethod<&Animation_PlayDefaultAnimation>("PlayDefaultAnimation", kMethodPrivate);
            animation.Method<&Animation_INTERNAL_CALL_Stop>("INTERNAL_CALL_Stop", kMethodPrivate);
            animation.InstanceMethod<&Animation_GetState>("GetState", kMethodPrivate);
            animation.InstanceMethod<&Animation_GetStateAtIndex>("GetStateAtIndex", kMethodPrivate);
            animation.InstanceMethod<&Animation_GetStateCount>("GetStateCount", kMethodPrivate);

            auto event = DeclareClass<AnimationEvent>(image, "VeltoEngine", "AnimationEvent", systemObject, kClassPublic | kClassSealed);
            event.FieldOf("m_Time", &AnimationEvent::m_Time, TypeRef{single}, kFieldPrivate);
            event.FieldOf("m_FunctionName", &AnimationEvent::m_FunctionName, TypeRef{string}, kFieldPrivate);
            event.FieldOf("m_StringParameter", &AnimationEvent::m_StringParameter, TypeRef{string}, kFieldPrivate);
            event.FieldOf("m_ObjectReferenceParameter", &AnimationEvent::m_ObjectReferenceParameter, TypeRef{ClassOf<Object>()}, kFieldPrivate);
            event.FieldOf("m_FloatParameter", &AnimationEvent::m_FloatParameter, TypeRef{single}, kFieldPrivate);
            event.FieldOf("m_IntParameter", &AnimationEvent::m_IntParameter, TypeRef{int32}, kFieldPrivate);
            event.FieldOf("m_MessageOptions", &AnimationEvent::m_MessageOptions, TypeRef{int32}, kFieldPrivate);
            event.FieldOf("m_Source", &AnimationEvent::m_Source, TypeRef{int32}, kFieldPrivate);
            event.FieldOf("m_StateSender", &AnimationEvent::m_StateSender, TypeRef{state.Get()}, kFieldPrivate);
            event.InstanceMethod<&AnimationEvent_Construct>(".ctor");

            DeclareClass<Animator>(image, "VeltoEngine", "Animator", ClassOf<Behaviour>(), kClassPublic | kClassSealed);
            auto runtimeController = DeclareClass<RuntimeAnimatorController>(image, "VeltoEngine", "RuntimeAnimatorController", ClassOf<Object>());
            auto overrideController = DeclareClass<AnimatorOverrideController>(image, "VeltoEngine", "AnimatorOverrideController", runtimeController.Get());
            overrideController.FieldOf("OnOverrideControllerDirty", &AnimatorOverrideController::OnOverrideControllerDirty,
                                       TypeRef{GetCoreClass("System", "Delegate")}, kFieldPrivate);
            overrideController.Method<&AnimatorOverrideController_OnInvalidateOverrideController>("OnInvalidateOverrideController", kMethodPrivate)
                .Param(0, overrideController.Get());
            DeclareClass<Avatar>(image, "VeltoEngine", "Avatar", ClassOf<Object>(), kClassPublic | kClassSealed);
            DeclareClass<AvatarMask>(image, "VeltoEngine", "AvatarMask", ClassOf<Object>(), kClassPublic | kClassSealed);
            DeclareClass<StateMachineBehaviour>(image, "VeltoEngine", "StateMachineBehaviour", ClassOf<ScriptableObject>(), kClassPublic | kClassAbstract);
            DeclareClass<AnimatorControllerParameter>(image, "VeltoEngine", "AnimatorControllerParameter", systemObject, kClassPublic | kClassSealed);
            DeclareDerivedClass(image, "VeltoEngine", "SharedBetweenAnimatorsAttribute", GetCoreClass("System", "Attribute"), kClassPublic | kClassSealed);
            DeclareValueType<AnimatorStateInfo>(image, "VeltoEngine", "AnimatorStateInfo");
            DeclareValueType<AnimatorTransitionInfo>(image, "VeltoEngine", "AnimatorTransitionInfo");
            DeclareValueType<AnimatorClipInfo>(image, "VeltoEngine", "AnimatorClipInfo");
            DeclareValueType<HumanBone>(image, "VeltoEngine", "HumanBone");
            DeclareValueType<SkeletonBone>(image, "VeltoEngine", "SkeletonBone");

            DeclareHandleType<AnimationClipPlayable>(image, "AnimationClipPlayable");
            DeclareHandleType<AnimationLayerMixerPlayable>(image, "AnimationLayerMixerPlayable");
            DeclareHandleType<AnimationMixerPlayable>(image, "AnimationMixerPlayable");
            DeclareHandleType<AnimationMotionXToDeltaPlayable>(image, "AnimationMotionXToDeltaPlayable");
            DeclareHandleType<AnimationOffsetPlayable>(image, "AnimationOffsetPlayable");
            DeclareHandleType<AnimationPlayableOutput>(image, "AnimationPlayableOutput");
            DeclareHandleType<AnimatorControllerPlayable>(image, "AnimatorControllerPlayable");
            DeclareValueType<ConstraintSource>(image, "VeltoEngine.Animations", "ConstraintSource");
            for (const char* constraint : {"AimConstraint", "ParentConstraint", "PositionConstraint", "RotationConstraint", "ScaleConstraint"})
                DeclareDerivedClass(image, "VeltoEngine.Animations", constraint, ClassOf<Behaviour>(), kClassPublic | kClassSealed);
        }
    }

    bool Animation_Play(Animation* self) { return Animation_Play(self, PlayMode::StopSameLayer); }
    bool Animation_Play(Animation* self, PlayMode mode)
    {
        RequireReceiver(self);
        return Animation_PlayDefaultAnimation(self, mode);
    }
    void Animation_Stop(Animation* self)
    {
        RequireReceiver(self);
        Animation_INTERNAL_CALL_Stop(self);
    }
    AnimationState* Animation_get_Item(Animation* self, managed::String* name)
    {
        RequireReceiver(self);
        return Animation_GetState(self, name);
    }
    AnimationStateEnumerator* Animation_GetEnumerator(Animation* self)
    {
        RequireReceiver(self);
        auto* enumerator = static_cast<AnimationStateEnumerator*>(managed::ObjectNew(managed::ClassOf<AnimationStateEnumerator>()));
        enumerator->m_Outer = self;
        enumerator->m_CurrentIndex = -1;
        return enumerator;
    }
    void Animation_set_clip(Animation* self, AnimationClip* clip)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Animation::set_clip(VeltoEngine.AnimationClip)"};
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, clip);
    }
    bool Animation_PlayDefaultAnimation(Animation* self, PlayMode mode)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Animation::PlayDefaultAnimation(VeltoEngine.PlayMode)"};
        return CallInternal<bool(managed::Object*, int32_t)>(slot, self, int32_t(mode));
    }
    void Animation_INTERNAL_CALL_Stop(Animation* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Animation::INTERNAL_CALL_Stop(VeltoEngine.Animation)"};
        CallInternal<void(managed::Object*)>(slot, self);
    }
    AnimationState* Animation_GetState(Animation* self, managed::String* name)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Animation::GetState(System.String)"};
        return static_cast<AnimationState*>(CallInternal<managed::Object*(managed::Object*, managed::String*)>(slot, self, name));
    }
    AnimationState* Animation_GetStateAtIndex(Animation* self, int32_t index)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Animation::GetStateAtIndex(System.Int32)"};
        return static_cast<AnimationState*>(CallInternal<managed::Object*(managed::Object*, int32_t)>(slot, self, index));
    }
    int32_t Animation_GetStateCount(Animation* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Animation::GetStateCount()"};
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }

    bool AnimationStateEnumerator_MoveNext(AnimationStateEnumerator* self)
    {
        RequireReceiver(self);
        const int32_t count = Animation_GetStateCount(self->m_Outer);
        ++self->m_CurrentIndex;
        return self->m_CurrentIndex < count;
    }
    managed::Object* AnimationStateEnumerator_get_Current(AnimationStateEnumerator* self)
    {
        RequireReceiver(self);
        return Animation_GetStateAtIndex(self->m_Outer, self->m_CurrentIndex);
    }
    void AnimationStateEnumerator_Reset(AnimationStateEnumerator* self)
    {
        RequireReceiver(self);
        self->m_CurrentIndex = -1;
    }

    void AnimationState_set_time(AnimationState* self, float value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AnimationState::set_time(System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }
    void AnimationState_set_speed(AnimationState* self, float value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AnimationState::set_speed(System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }
    float AnimationClip_get_length(AnimationClip* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AnimationClip::get_length()"};
        return CallInternal<float(managed::Object*)>(slot, self);
    }

    AnimationEvent* AnimationEvent_New()
    {
        auto* event = static_cast<AnimationEvent*>(managed::ObjectNew(managed::ClassOf<AnimationEvent>()));
        AnimationEvent_Construct(event);
        return event;
    }

    void AnimationEvent_MarshalToNative(AnimationEvent*)
    {
        managed::RaiseByName("System.Runtime.InteropServices", "MarshalDirectiveException",
                             "Cannot marshal field 'm_StateSender' of type 'AnimationEvent': Reference type field marshaling is not supported.");
    }
}

void RegisterAnimationModuleImage()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    managed::RegisterImageContents("VeltoEngine.AnimationModule.dll", &VeltoEngine::DeclareAnimationModule);
}
