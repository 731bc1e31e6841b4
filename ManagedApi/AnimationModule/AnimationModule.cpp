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

        using namespace Animations;

        // The null instances of the validating and settable wrappers, set again by their type
        // initialisers.
        AnimationClipPlayable s_NullClipPlayable{{nullptr, kNullPlayableVersion}};
        AnimationOffsetPlayable s_NullOffsetPlayable{{nullptr, kNullPlayableVersion}};
        AnimatorControllerPlayable s_NullControllerPlayable{{nullptr, kNullPlayableVersion}};
        void ClipPlayableTypeInit() { s_NullClipPlayable = AnimationClipPlayable{PlayableHandle_get_Null()}; }
        void OffsetPlayableTypeInit() { s_NullOffsetPlayable = AnimationOffsetPlayable{PlayableHandle_get_Null()}; }
        void ControllerPlayableTypeInit() { s_NullControllerPlayable = AnimatorControllerPlayable{PlayableHandle_get_Null()}; }

        // The wrapper's type check: a valid handle must be of the wrapper's own playable type.
        void RequirePlayableType(PlayableHandle handle, managed::Class* wrapper)
        {
            if (!PlayableHandle_IsValid(&handle))
                return;
            managed::Object* type = PlayableHandle_GetPlayableType(&handle);
            if (type == nullptr || type != managed::ClassGetSystemType(wrapper))
                managed::RaiseByName("System", "InvalidCastException", "Incompatible playable handle type.");
        }

        bool SameHandle(const PlayableHandle& x, const PlayableHandle& y) { return PlayableHandle_CompareVersion(x, y); }

        void DeclarePlayableWrappers(managed::Image* image)
        {
            using namespace managed;
            const uint32_t kStaticInit = kMethodPrivate | kMethodStatic;
            const char* const ns = "VeltoEngine.Animations";
            auto mixer = DeclareValueType<AnimationMixerPlayable>(image, ns, "AnimationMixerPlayable");
            auto layerMixer = DeclareValueType<AnimationLayerMixerPlayable>(image, ns, "AnimationLayerMixerPlayable");
            auto output = DeclareValueType<AnimationPlayableOutput>(image, ns, "AnimationPlayableOutput");
            auto clip = DeclareValueType<AnimationClipPlayable>(image, ns, "AnimationClipPlayable");
            auto offset = DeclareValueType<AnimationOffsetPlayable>(image, ns, "AnimationOffsetPlayable");
            auto controller = DeclareValueType<AnimatorControllerPlayable>(image, ns, "AnimatorControllerPlayable");
            auto motion = DeclareValueType<AnimationMotionXToDeltaPlayable>(image, ns, "AnimationMotionXToDeltaPlayable");

            mixer.Field("m_Handle", &AnimationMixerPlayable::m_Handle, kFieldPrivate);
            mixer.InstanceMethod<&AnimationMixerPlayable_GetPlayableHandle>("GetPlayableHandle");
            mixer.InstanceMethod<&AnimationMixerPlayable_Equals>("Equals");
            layerMixer.Field("m_Handle", &AnimationLayerMixerPlayable::m_Handle, kFieldPrivate);
            layerMixer.InstanceMethod<&AnimationLayerMixerPlayable_GetPlayableHandle>("GetPlayableHandle");
            layerMixer.InstanceMethod<&AnimationLayerMixerPlayable_Equals>("Equals");
            output.Field("m_Handle", &AnimationPlayableOutput::m_Handle, kFieldPrivate);
            output.InstanceMethod<&AnimationPlayableOutput_GetPlayableHandle>("GetPlayableHandle");
            output.InstanceMethod<&AnimationPlayableOutput_Equals>("Equals");

            clip.Field("m_Handle", &AnimationClipPlayable::m_Handle, kFieldPrivate);
            clip.StaticField("m_NullPlayable", &s_NullClipPlayable, kFieldPrivate);
            clip.Method<&ClipPlayableTypeInit>(".cctor", kStaticInit);
            clip.InstanceMethod<&AnimationClipPlayable_ctor>(".ctor");
            clip.Method<&AnimationClipPlayable_get_Null>("get_Null");
            clip.InstanceMethod<&AnimationClipPlayable_GetPlayableHandle>("GetPlayableHandle");
            clip.InstanceMethod<&AnimationClipPlayable_Equals>("Equals");
            offset.Field("m_Handle", &AnimationOffsetPlayable::m_Handle, kFieldPrivate);
            offset.StaticField("m_NullPlayable", &s_NullOffsetPlayable, kFieldPrivate);
            offset.Method<&OffsetPlayableTypeInit>(".cctor", kStaticInit);
            offset.InstanceMethod<&AnimationOffsetPlayable_ctor>(".ctor");
            offset.Method<&AnimationOffsetPlayable_get_Null>("get_Null");
            offset.InstanceMethod<&AnimationOffsetPlayable_GetPlayableHandle>("GetPlayableHandle");
            offset.InstanceMethod<&AnimationOffsetPlayable_Equals>("Equals");

            controller.Field("m_Handle", &AnimatorControllerPlayable::m_Handle, kFieldPrivate);
            controller.StaticField("m_NullPlayable", &s_NullControllerPlayable, kFieldPrivate);
            controller.Method<&ControllerPlayableTypeInit>(".cctor", kStaticInit);
            controller.InstanceMethod<&AnimatorControllerPlayable_ctor>(".ctor");
            controller.InstanceMethod<&AnimatorControllerPlayable_AssignHandle>("AssignHandle");
            controller.Method<&AnimatorControllerPlayable_get_Null>("get_Null");
            controller.InstanceMethod<&AnimatorControllerPlayable_GetPlayableHandle>("GetPlayableHandle");
            controller.InstanceMethod<&AnimatorControllerPlayable_Equals>("Equals");

            motion.Field("m_Handle", &AnimationMotionXToDeltaPlayable::m_Handle, kFieldPrivate);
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

            auto animator = DeclareClass<Animator>(image, "VeltoEngine", "Animator", ClassOf<Behaviour>(), kClassPublic | kClassSealed);
            animator.InstanceMethod<&Animator_SetTrigger>("SetTrigger");
            animator.InstanceMethod<&Animator_ResetTrigger>("ResetTrigger");
            animator.InstanceMethod<&Animator_set_speed>("set_speed");
            animator.InstanceMethod<&Animator_get_hasBoundPlayables>("get_hasBoundPlayables");
            animator.InstanceMethod<&Animator_SetTriggerString>("SetTriggerString", kMethodPrivate);
            animator.InstanceMethod<&Animator_ResetTriggerString>("ResetTriggerString", kMethodPrivate);
            auto runtimeController = DeclareClass<RuntimeAnimatorController>(image, "VeltoEngine", "RuntimeAnimatorController", ClassOf<Object>());
            auto overrideController = DeclareClass<AnimatorOverrideController>(image, "VeltoEngine", "AnimatorOverrideController", runtimeController.Get());
            Class* dirtyDelegate = DeclareDelegateClass(image, "VeltoEngine", "OnOverrideControllerDirtyDelegate", 0, {},
                                                        TypeRef{GetCoreClass("System", "Void")}, overrideController.Get());
            overrideController.FieldOf("OnOverrideControllerDirty", &AnimatorOverrideController::OnOverrideControllerDirty, TypeRef{dirtyDelegate},
                                       kFieldPrivate);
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

            DeclarePlayableWrappers(image);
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

    void Animator_SetTrigger(Animator* self, managed::String* name) { Animator_SetTriggerString(self, name); }
    void Animator_ResetTrigger(Animator* self, managed::String* name) { Animator_ResetTriggerString(self, name); }
    void Animator_set_speed(Animator* self, float value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Animator::set_speed(System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }
    bool Animator_get_hasBoundPlayables(Animator* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Animator::get_hasBoundPlayables()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }
    void Animator_SetTriggerString(Animator* self, managed::String* name)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Animator::SetTriggerString(System.String)"};
        CallInternal<void(managed::Object*, managed::String*)>(slot, self, name);
    }
    void Animator_ResetTriggerString(Animator* self, managed::String* name)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Animator::ResetTriggerString(System.String)"};
        CallInternal<void(managed::Object*, managed::String*)>(slot, self, name);
    }

    void AnimatorOverrideController_OnInvalidateOverrideController(AnimatorOverrideController* controller)
    {
        if (controller == nullptr)
            managed::RaiseNullReference(nullptr);
        if (controller->OnOverrideControllerDirty == nullptr)
            return;
        managed::Object* exception = nullptr;
        (void)managed::DelegateInvoke(controller->OnOverrideControllerDirty, nullptr, &exception);
        if (exception != nullptr)
            managed::RaiseException(exception);
    }

    Behaviour* Animator_FindOnGameObject(GameObject* gameObject) { return GameObject_GetComponent<Animator>(gameObject); }
    bool Animator_HasBoundPlayablesOf(Behaviour* animator) { return Animator_get_hasBoundPlayables(static_cast<Animator*>(animator)); }
    void Animator_SetTriggerOf(Behaviour* animator, managed::String* name) { Animator_SetTrigger(static_cast<Animator*>(animator), name); }
    void Animator_ResetTriggerOf(Behaviour* animator, managed::String* name) { Animator_ResetTrigger(static_cast<Animator*>(animator), name); }

    namespace Animations
    {
        PlayableHandle AnimationMixerPlayable_GetPlayableHandle(AnimationMixerPlayable* self) { return self->m_Handle; }
        bool AnimationMixerPlayable_Equals(AnimationMixerPlayable* self, AnimationMixerPlayable other) { return SameHandle(self->m_Handle, other.m_Handle); }
        PlayableHandle AnimationLayerMixerPlayable_GetPlayableHandle(AnimationLayerMixerPlayable* self) { return self->m_Handle; }
        bool AnimationLayerMixerPlayable_Equals(AnimationLayerMixerPlayable* self, AnimationLayerMixerPlayable other)
        {
            return SameHandle(self->m_Handle, other.m_Handle);
        }
        PlayableOutputHandle AnimationPlayableOutput_GetPlayableHandle(AnimationPlayableOutput* self) { return self->m_Handle; }
        bool AnimationPlayableOutput_Equals(AnimationPlayableOutput* self, AnimationPlayableOutput other)
        {
            return PlayableOutputHandle_CompareVersion(self->m_Handle, other.m_Handle);
        }

        void AnimationClipPlayable_ctor(AnimationClipPlayable* self, PlayableHandle handle)
        {
            RequirePlayableType(handle, managed::ClassOf<AnimationClipPlayable>());
            self->m_Handle = handle;
        }
        PlayableHandle AnimationClipPlayable_GetPlayableHandle(AnimationClipPlayable* self) { return self->m_Handle; }
        bool AnimationClipPlayable_Equals(AnimationClipPlayable* self, AnimationClipPlayable other) { return SameHandle(self->m_Handle, other.m_Handle); }
        AnimationClipPlayable AnimationClipPlayable_get_Null() { return s_NullClipPlayable; }

        void AnimationOffsetPlayable_ctor(AnimationOffsetPlayable* self, PlayableHandle handle)
        {
            RequirePlayableType(handle, managed::ClassOf<AnimationOffsetPlayable>());
            self->m_Handle = handle;
        }
        PlayableHandle AnimationOffsetPlayable_GetPlayableHandle(AnimationOffsetPlayable* self) { return self->m_Handle; }
        bool AnimationOffsetPlayable_Equals(AnimationOffsetPlayable* self, AnimationOffsetPlayable other)
        {
            // Both values are of this type, so value equality is that of their one field.
            return self->m_Handle.m_Handle == other.m_Handle.m_Handle && self->m_Handle.m_Version == other.m_Handle.m_Version;
        }
        AnimationOffsetPlayable AnimationOffsetPlayable_get_Null() { return s_NullOffsetPlayable; }

        void AnimatorControllerPlayable_ctor(AnimatorControllerPlayable* self, PlayableHandle handle)
        {
            self->m_Handle = PlayableHandle_get_Null();
            AnimatorControllerPlayable_AssignHandle(self, handle);
        }
        void AnimatorControllerPlayable_AssignHandle(AnimatorControllerPlayable* self, PlayableHandle handle)
        {
            if (PlayableHandle_IsValid(&self->m_Handle))
                managed::RaiseByName("System", "InvalidOperationException", "The wrapper already holds a valid playable handle.");
            RequirePlayableType(handle, managed::ClassOf<AnimatorControllerPlayable>());
            self->m_Handle = handle;
        }
        PlayableHandle AnimatorControllerPlayable_GetPlayableHandle(AnimatorControllerPlayable* self) { return self->m_Handle; }
        bool AnimatorControllerPlayable_Equals(AnimatorControllerPlayable* self, AnimatorControllerPlayable other)
        {
            return SameHandle(self->m_Handle, other.m_Handle);
        }
        AnimatorControllerPlayable AnimatorControllerPlayable_get_Null() { return s_NullControllerPlayable; }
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
