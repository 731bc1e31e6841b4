/*
 * Creates, publishes and tears down the module object through which engine code reaches animation
 * by way of the IAnimation interface. Its methods hold no logic of their own: they forward to free
 * functions or to the generic binding cache. StartAnimationModule sets up the cache, the script
 * cache callback and then the object, and ShutdownAnimationModule takes them down with the cache
 * last.
 */
#include "Runtime/Animation/AnimationModule.h"

#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Animation/SkinMatrices.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Misc/ModuleInterfaces.h"

namespace jorvane
{
    namespace
    {
        // Owned here: set by StartAnimationModule, and null again after ShutdownAnimationModule.
        JorvaneAnimation* s_Module = nullptr;

        // Marks the script classes the Animator's state machines treat specially.
        void OnScriptCacheBuilt(MonoScriptCache* cache)
        {
            if (cache == nullptr || cache->klass == nullptr)
                return;
            AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
            if (classes == nullptr)
                return;
            // Both flags are written on each call, and a class missing from the table gives false.
            // The early returns above leave them untouched.
            cache->isStateMachineBehaviour = classes->stateMachineBehaviour != nullptr && ScriptingClassIsSubclassOf(cache->klass, classes->stateMachineBehaviour);
            cache->sharedBetweenAnimators =
                classes->sharedBetweenAnimatorsAttribute != nullptr && ScriptingClassHasAttribute(cache->klass, classes->sharedBetweenAnimatorsAttribute);
        }
    }

    bool JorvaneAnimation::GetSkeletonBoneIndices(Animator& animator, const uint32_t* hashes, int count, void* out, bool sixteenBit)
    {
        // The namespace prefix is needed: inside the class the plain name would find this member,
        // not the free function.
        return jorvane::GetSkeletonBoneIndices(animator, hashes, count, out, sixteenBit);
    }

    JobFence& JorvaneAnimation::GetSkinningFence(Animator& animator) { return jorvane::GetSkinningFence(animator); }

    void JorvaneAnimation::RegisterBindingHandler(const TypeRecord* type, int bindingKind, IAnimationBinding* handler)
    {
        // Without a cache the handler is dropped silently, so registration has to come after
        // StartAnimationModule.
        if (GenericBindingCache* cache = GetGenericBindingCache())
            cache->RegisterBindingHandler(type, bindingKind, handler);
    }

    IAnimatedPropertyEvaluator* JorvaneAnimation::CreateAnimatedPropertyEvaluator(const AnimatedPropertyCurveList* records, managed::Class* managedClass)
    {
        return jorvane::CreateAnimatedPropertyEvaluator(records, managedClass);
    }

    void JorvaneAnimation::DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator) { jorvane::DestroyAnimatedPropertyEvaluator(evaluator); }

    void JorvaneAnimation::UnregisterBinding(const TypeRecord* type, int bindingKind)
    {
        if (GenericBindingCache* cache = GetGenericBindingCache())
            cache->UnregisterBinding(type, bindingKind);
    }

    void StartAnimationModule()
    {
        CreateGenericBindingCache();
        CallbackArray<MonoScriptCache*>& built = GetGlobalCallbacks().onScriptCacheBuilt;
        // Keeps a repeated start from adding the callback twice.
        if (!built.IsRegistered(&OnScriptCacheBuilt))
            (void)built.Register(&OnScriptCacheBuilt);  // a full list logs its own error
        if (s_Module != nullptr)
            return;
        s_Module = VELTO_NEW(JorvaneAnimation, kMemAnimation);
        if (s_Module != nullptr)
            s_Module->skinMatrices = &RunSkinMatrixJob;
        // Reached with null when the allocation failed, so the interface is then published as
        // absent.
        SetIAnimation(s_Module);
    }

    void ShutdownAnimationModule()
    {
        GetGlobalCallbacks().onScriptCacheBuilt.Unregister(&OnScriptCacheBuilt);
        if (s_Module != nullptr)
        {
            s_Module->skinMatrices = nullptr;
            // The interface is cleared only if it still points to this module, so another one
            // installed since is kept. This comes before the delete, so no deleted module stays
            // published.
            if (GetIAnimation() == s_Module)
                SetIAnimation(nullptr);
            VELTO_DELETE(s_Module, kMemAnimation);
            s_Module = nullptr;
        }
        DestroyGenericBindingCache();
    }

    JorvaneAnimation* GetJorvaneAnimation() { return s_Module; }
}
