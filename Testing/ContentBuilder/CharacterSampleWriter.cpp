#include "Testing/ContentBuilder/CharacterSampleWriter.h"

#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/AnimationWriter/AnimatorControllerWriter.h"
#include "Testing/AnimationWriter/AvatarWriter.h"
#include "Testing/AnimationWriter/ValueClipWriter.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    namespace
    {
        constexpr float kBoneLength = 2.0f / 3.0f;
        constexpr float kTipScale = 0.3f;

        // A game object with its transform at the local place and scale below the parent (none: a
        // root).
        GameObject* MakeCharacterPart(const std::function<Object*(const TypeRecord*)>& make, const char* name, Transform* parent,
                                      const Vector3f& position, float scale)
        {
            GameObject* go = static_cast<GameObject*>(make(TYPEOF(GameObject)));
            Transform* transform = static_cast<Transform*>(make(TYPEOF(Transform)));
            if (go == nullptr || transform == nullptr)
                return nullptr;
            go->SetName(name);
            transform->Reset();
            transform->SetSerializedLocalValues(position, Quaternionf::identity, Vector3f(scale, scale, scale));
            go->AddComponentInternal(transform);
            if (parent != nullptr)
            {
                transform->SetParentInternal(parent);
                parent->GetChildrenInternal().push_back(transform);
            }
            return go;
        }

        bool MakeCharacterAssets(const std::function<Object*(const TypeRecord*)>& make, CharacterSample& sample)
        {
            sample.idle = static_cast<jorvane::AnimationClip*>(make(TYPEOF(AnimationClip)));
            sample.bend = static_cast<jorvane::AnimationClip*>(make(TYPEOF(AnimationClip)));
            sample.controller = static_cast<jorvane::AnimatorController*>(make(TYPEOF(AnimatorController)));
            sample.rig = static_cast<jorvane::Avatar*>(make(TYPEOF(Avatar)));
            if (sample.idle == nullptr || sample.bend == nullptr || sample.controller == nullptr || sample.rig == nullptr)
                return false;
            animationwriter::FillCharacterClips(*sample.idle, *sample.bend);
            animationwriter::FillCharacterController(*sample.controller, sample.idle->GetInstanceID(), sample.bend->GetInstanceID());
            animationwriter::FillChainRig(*sample.rig, "CharacterRig", {"Bone0", "Bone1", "Bone2", "Tip"},
                                          {jorvane::float3(0, 0, 0), jorvane::float3(0, kBoneLength, 0), jorvane::float3(0, kBoneLength, 0),
                                           jorvane::float3(0, kBoneLength, 0)});
            return true;
        }
    }

    bool AddCharacterObjects(const std::function<Object*(const TypeRecord*)>& make, MonoBehaviour* behaviour, int32_t quadMeshID, int32_t materialID,
                             serializedwriter::SerializedFileWriter& level, int32_t levelShared, int64_t& localID, CharacterSample& sample,
                             std::string& error)
    {
        if (!MakeCharacterAssets(make, sample))
        {
            error = "the animation classes are not registered";
            return false;
        }
        level.MapObjectToFile(sample.idle->GetInstanceID(), levelShared, kCharacterIdleLocalID);
        level.MapObjectToFile(sample.bend->GetInstanceID(), levelShared, kCharacterBendLocalID);
        level.MapObjectToFile(sample.controller->GetInstanceID(), levelShared, kCharacterControllerLocalID);
        level.MapObjectToFile(sample.rig->GetInstanceID(), levelShared, kCharacterRigLocalID);

        std::vector<GameObject*> parts;
        parts.push_back(MakeCharacterPart(make, "Character", nullptr, Vector3f(0, -1, 0), 1.0f));
        const char* const names[] = {"Bone0", "Bone1", "Bone2", "Tip"};
        for (int i = 0; i < 4 && parts.back() != nullptr; ++i)
            parts.push_back(MakeCharacterPart(make, names[i], parts.back()->QueryComponent<Transform>(),
                                              Vector3f(0, i == 0 ? 0.0f : kBoneLength, 0), i == 3 ? kTipScale : 1.0f));
        Animator* animator = static_cast<Animator*>(make(TYPEOF(Animator)));
        MeshFilter* filter = static_cast<MeshFilter*>(make(TYPEOF(MeshFilter)));
        MeshRenderer* renderer = static_cast<MeshRenderer*>(make(TYPEOF(MeshRenderer)));
        if (parts.back() == nullptr || animator == nullptr || filter == nullptr || renderer == nullptr)
        {
            error = "the character's scene classes are not registered";
            return false;
        }
        GameObject& root = *parts.front();
        GameObject& tip = *parts.back();
        // The Animator's settings as a new one has them, with the rig and the controller.
        animator->Reset();
        animator->SetAvatar(sample.rig);
        animator->SetRuntimeAnimatorController(sample.controller);
        animator->SetEnabledFlagInternal(true);
        root.AddComponentInternal(animator);
        filter->Reset();
        filter->SetSharedMesh(quadMeshID);
        tip.AddComponentInternal(filter);
        renderer->Reset();
        renderer->ResetWithContext();
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, materialID);
        tip.AddComponentInternal(renderer);
        if (behaviour != nullptr)
            root.AddComponentInternal(behaviour);

        for (GameObject* go : parts)
        {
            go->SetActiveFlagInternal(true);
            level.AddObject(*go, localID++);
            for (size_t i = 0; i < go->GetComponentCount(); ++i)
                level.AddObject(*go->GetComponentPtrAtIndex(i), localID++);
        }
        return true;
    }

    void AddCharacterAssets(const CharacterSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload)
    {
        for (const auto& [asset, assetLocalID] : {std::pair<Object*, int64_t>{sample.idle, kCharacterIdleLocalID},
                                                  std::pair<Object*, int64_t>{sample.bend, kCharacterBendLocalID},
                                                  std::pair<Object*, int64_t>{sample.controller, kCharacterControllerLocalID},
                                                  std::pair<Object*, int64_t>{sample.rig, kCharacterRigLocalID}})
        {
            preload.GetAssets().push_back(PPtr<Object>(asset));
            shared.AddObject(*asset, assetLocalID);
        }
    }
}
