/*
 * Builds a skinned, animated character for a sample scene in two steps that share one
 * CharacterSample. AddCharacterObjects makes the five assets and the scene objects, writes the
 * scene objects into the level file and maps the assets there to fixed local ids in the shared
 * file. AddCharacterAssets then writes the assets themselves under those same ids, so it needs a
 * sample that the first step filled successfully. Objects come from the caller's make function and
 * are not deleted here. The body's skinned renderer has no object of its own: a plain MeshRenderer
 * holds its place among the components and its renderer settings.
 */
#include "Testing/ContentBuilder/CharacterSampleWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/AnimationWriter/AnimatorControllerWriter.h"
#include "Testing/AnimationWriter/AvatarWriter.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Testing/AnimationWriter/ValueClipWriter.h"
#include "Testing/ContentBuilder/SkinnedMeshRendererWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    namespace
    {
        // Three bones of 2/3 span the cylinder's height of 2, and the joints fall on vertex rings:
        // ring 4 of 12 lies at 2 * 4 / 12 = 2/3. If the length changes without the height, bind
        // poses and joint weights no longer meet at the same place.
        constexpr float kBoneLength = 2.0f / 3.0f;
        constexpr float kTipScale = 0.3f;

        // A game object with its transform at the local place and scale below the parent (none: a
        // root).
        GameObject* MakeCharacterPart(const std::function<Object*(const TypeRecord*)>& make, const char* name, Transform* parent,
                                      const Vector3f& position, float scale)
        {
            GameObject* go = static_cast<GameObject*>(make(TYPEOF(GameObject)));
            Transform* transform = static_cast<Transform*>(make(TYPEOF(Transform)));
            // Returning null leaves a half-made pair with the maker; nothing has been linked to
            // the parent yet.
            if (go == nullptr || transform == nullptr)
                return nullptr;
            go->SetName(name);
            // Reset comes before the local values, since it would put defaults over them.
            transform->Reset();
            transform->SetSerializedLocalValues(position, Quaternionf::identity, Vector3f(scale, scale, scale));
            go->AddComponentInternal(transform);
            if (parent != nullptr)
            {
                // The link has two sides, the child's parent and the parent's list of children,
                // and both are set here.
                transform->SetParentInternal(parent);
                parent->GetChildrenInternal().push_back(transform);
            }
            return go;
        }

        // Makes the five assets before filling one of them, because the controller is filled with
        // the clips' instance ids. On false the sample may hold some non-null pointers, but no
        // asset has content yet.
        bool MakeCharacterAssets(const std::function<Object*(const TypeRecord*)>& make, CharacterSample& sample)
        {
            sample.idle = static_cast<jorvane::AnimationClip*>(make(TYPEOF(AnimationClip)));
            sample.bend = static_cast<jorvane::AnimationClip*>(make(TYPEOF(AnimationClip)));
            sample.controller = static_cast<jorvane::AnimatorController*>(make(TYPEOF(AnimatorController)));
            sample.rig = static_cast<jorvane::Avatar*>(make(TYPEOF(Avatar)));
            sample.body = static_cast<Mesh*>(make(TYPEOF(Mesh)));
            if (sample.idle == nullptr || sample.bend == nullptr || sample.controller == nullptr || sample.rig == nullptr || sample.body == nullptr)
                return false;
            BuildCharacterBody(*sample.body);
            animationwriter::FillCharacterClips(*sample.idle, *sample.bend);
            animationwriter::FillCharacterController(*sample.controller, sample.idle->GetInstanceID(), sample.bend->GetInstanceID());
            // Names and offsets repeat the chain of scene objects in AddCharacterObjects: Bone0 at
            // the origin, then three steps of 2/3, which puts Tip 2 above the root. Change both
            // places together.
            animationwriter::FillChainRig(*sample.rig, "CharacterRig", {"Bone0", "Bone1", "Bone2", "Tip"},
                                          {jorvane::float3(0, 0, 0), jorvane::float3(0, kBoneLength, 0), jorvane::float3(0, kBoneLength, 0),
                                           jorvane::float3(0, kBoneLength, 0)});
            return true;
        }
    }

    // Lays a grid of vertices round the cylinder ring by ring, weights it to three bones, joins it
    // with triangles and finally adds the bind poses and bone name hashes.
    void BuildCharacterBody(Mesh& body)
    {
        body.SetName("Body");
        // One more column than sides doubles the seam, so u can end at its last value there
        // instead of jumping back. That gives 25 * 13 = 325 vertices, which 16-bit indices can
        // address.
        constexpr int columns = kCharacterBodySides + 1, rows = kCharacterBodyRings + 1;
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
        body.ResizeVertices(uint32_t(columns * rows), channels);
        VertexData& data = body.GetWritableSharedData().m_VertexData;
        std::vector<BoneWeights4> weights(size_t(columns * rows));
        // The joints lie on rings: Bone1 starts 4 rings up, Bone2 8.
        constexpr int ringsPerBone = kCharacterBodyRings / 3;
        for (int ring = 0; ring < rows; ++ring)
            for (int side = 0; side < columns; ++side)
            {
                // Side 0 faces -Z (the camera), the sides turning towards +X.
                const float angle = 2.0f * float(M_PI) * float(side) / float(kCharacterBodySides);
                // A unit vector in the XZ plane: side 6 of 24 is at 90 degrees and gives (1, 0,
                // 0). The position is this vector times the radius, so the normal needs no
                // scaling.
                const float normal[3] = {std::sin(angle), 0.0f, -std::cos(angle)};
                const float position[3] = {kCharacterBodyRadius * normal[0], kCharacterBodyHeight * float(ring) / float(kCharacterBodyRings),
                                           kCharacterBodyRadius * normal[2]};
                // Both coordinates run from 0.375 to 0.625. The sample texture's orange texels
                // cover 0.25 to 0.75, so the body is one colour with a margin on each side.
                const float uv[2] = {0.375f + 0.25f * float(side) / float(kCharacterBodySides), 0.375f + 0.25f * float(ring) / float(kCharacterBodyRings)};
                const uint32_t v = uint32_t(ring * columns + side);
                std::memcpy(data.GetChannelPointer(kShaderChannelVertex, v), position, sizeof(position));
                std::memcpy(data.GetChannelPointer(kShaderChannelNormal, v), normal, sizeof(normal));
                std::memcpy(data.GetChannelPointer(kShaderChannelTexCoord0, v), uv, sizeof(uv));
                BoneWeights4& weight = weights[v];
                // The top ring gives 12 / 4 = 3, a bone that does not exist, so it is held at bone
                // 2.
                const int bone = std::min(ring / ringsPerBone, 2);
                // Rings 4 and 8 are the joints: ring 4 has bone 1 and is shared half and half by
                // bones 0 and 1. Rings 0 and 12 also divide by 4 but end the cylinder, so they
                // follow a single bone.
                if (ring % ringsPerBone == 0 && ring > 0 && ring < kCharacterBodyRings)
                {
                    weight.boneIndex[0] = bone - 1;
                    weight.boneIndex[1] = bone;
                    weight.weight[0] = weight.weight[1] = 0.5f;
                }
                else
                {
                    weight.boneIndex[0] = bone;
                    weight.weight[0] = 1.0f;
                }
            }
        // Two triangles per face, wound clockwise seen from outside, as the quad's face the camera.
        std::vector<uint16_t> indices;
        for (int ring = 0; ring < kCharacterBodyRings; ++ring)
            for (int side = 0; side < kCharacterBodySides; ++side)
            {
                // Corners a and b lie on the lower ring, d and c above them. The first face has a
                // = 0, b = 1, d = 25, c = 26 and the triangles 0 26 1 and 0 25 26. The last side's
                // b is the doubled seam column, so no wrap-around is needed.
                const uint16_t a = uint16_t(ring * columns + side), b = uint16_t(a + 1), d = uint16_t(a + columns), c = uint16_t(d + 1);
                indices.insert(indices.end(), {a, c, b, a, d, c});
            }
        SharedMeshData& shared = body.GetWritableSharedData();
        shared.m_IndexFormat = kIndexFormat16;
        shared.m_IndexBuffer.resize_uninitialized(indices.size() * sizeof(uint16_t));
        std::memcpy(shared.m_IndexBuffer.data(), indices.data(), indices.size() * sizeof(uint16_t));
        // 24 * 12 faces give 1728 indices. The count is set before the vertex range and bounds are
        // worked out from the submesh.
        shared.m_SubMeshes[0].indexCount = uint32_t(indices.size());
        body.RecalculateSubMeshVertexRange(0);
        body.RecalculateBounds();
        (void)body.SetBoneWeights(weights.data(), uint32_t(weights.size()));
        // Bone i stands 2/3 i above the root in the mesh's space, unturned.
        Matrix4x4f bindPoses[3];
        std::string path;
        // Cleared first, so filling the same mesh twice still leaves three hashes, one per bind
        // pose.
        body.GetBoneNameHashes().clear();
        for (int i = 0; i < 3; ++i)
        {
            // The bind pose takes mesh space into the bone's space, hence the negative sign: Bone2
            // stands at 4/3, so its matrix moves by -4/3.
            bindPoses[i].SetTranslate(Vector3f(0, -kBoneLength * float(i), 0));
            path += (i == 0 ? "Bone" : "/Bone") + std::to_string(i);
            body.GetBoneNameHashes().push_back(animationwriter::NameID(path.c_str()));
        }
        body.SetBindposes(bindPoses, 3);
        body.SetRootBoneNameHash(animationwriter::NameID("Bone0"));
        body.SetIsReadable(true);
    }

    // Makes and checks the objects first and writes them last, so localID moves only when nothing
    // failed. The level may already hold the asset mappings after a failure.
    bool AddCharacterObjects(const std::function<Object*(const TypeRecord*)>& make, MonoBehaviour* behaviour, int32_t quadMeshID, int32_t materialID,
                             bool optimized, serializedwriter::SerializedFileWriter& level, int32_t levelShared, int64_t& localID,
                             CharacterSample& sample, std::string& error)
    {
        if (!MakeCharacterAssets(make, sample))
        {
            error = "the animation classes are not registered";
            return false;
        }
        // The scene's references to these assets resolve through the ids given here;
        // AddCharacterAssets has to write the assets under the same ones.
        level.MapObjectToFile(sample.idle->GetInstanceID(), levelShared, kCharacterIdleLocalID);
        level.MapObjectToFile(sample.bend->GetInstanceID(), levelShared, kCharacterBendLocalID);
        level.MapObjectToFile(sample.controller->GetInstanceID(), levelShared, kCharacterControllerLocalID);
        level.MapObjectToFile(sample.rig->GetInstanceID(), levelShared, kCharacterRigLocalID);
        level.MapObjectToFile(sample.body->GetInstanceID(), levelShared, kCharacterBodyMeshLocalID);

        // Optimized, the bones (and the tip's marker below them) are left out.
        std::vector<GameObject*> parts;
        parts.push_back(MakeCharacterPart(make, "Character", nullptr, Vector3f(0, -1, 0), 1.0f));
        const char* const names[] = {"Bone0", "Bone1", "Bone2", "Tip"};
        // Each part hangs below the one made before it. If one cannot be made, the loop stops and
        // the null stays last in the list, where the check below finds it.
        for (int i = 0; i < (optimized ? 0 : 4) && parts.back() != nullptr; ++i)
            parts.push_back(MakeCharacterPart(make, names[i], parts.back()->QueryComponent<Transform>(),
                                              Vector3f(0, i == 0 ? 0.0f : kBoneLength, 0), i == 3 ? kTipScale : 1.0f));
        GameObject* body = parts.front() != nullptr ? MakeCharacterPart(make, "Body", parts.front()->QueryComponent<Transform>(), Vector3f(0, 0, 0), 1.0f)
                                                    : nullptr;
        Animator* animator = static_cast<Animator*>(make(TYPEOF(Animator)));
        MeshFilter* filter = optimized ? nullptr : static_cast<MeshFilter*>(make(TYPEOF(MeshFilter)));
        MeshRenderer* renderer = optimized ? nullptr : static_cast<MeshRenderer*>(make(TYPEOF(MeshRenderer)));
        // Stands for the body's skinned renderer in the renderer fields.
        MeshRenderer* bodyRenderer = static_cast<MeshRenderer*>(make(TYPEOF(MeshRenderer)));
        if (parts.back() == nullptr || body == nullptr || animator == nullptr || (!optimized && (filter == nullptr || renderer == nullptr)) ||
            bodyRenderer == nullptr)
        {
            error = "the character's scene classes are not registered";
            return false;
        }
        GameObject& root = *parts.front();
        // The Animator's settings as a new one has them, with the rig and the controller.
        animator->Reset();
        // The avatar and controller are set after Reset, which would clear them again.
        animator->SetAvatar(sample.rig);
        animator->SetRuntimeAnimatorController(sample.controller);
        animator->SetHasTransformHierarchy(!optimized);
        animator->SetEnabledFlagInternal(true);
        root.AddComponentInternal(animator);
        if (!optimized)
        {
            GameObject& tip = *parts.back();
            filter->Reset();
            filter->SetSharedMesh(quadMeshID);
            tip.AddComponentInternal(filter);
            renderer->Reset();
            renderer->ResetWithContext();
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(0, materialID);
            tip.AddComponentInternal(renderer);
        }
        if (behaviour != nullptr)
            root.AddComponentInternal(behaviour);
        bodyRenderer->Reset();
        bodyRenderer->ResetWithContext();
        bodyRenderer->SetMaterialCount(1);
        bodyRenderer->SetMaterial(0, materialID);
        body->AddComponentInternal(bodyRenderer);

        // The body: bounds of the straight cylinder in the root bone's space (the root's own, where
        // Bone0 stands), computed.
        StoredSkinnedMeshRenderer skinned;
        skinned.renderer = bodyRenderer;
        skinned.meshID = sample.body->GetInstanceID();
        // parts[1] to parts[3] are Bone0 to Bone2. Their order must match the mesh's bone indices
        // and bind poses; Tip, parts[4], carries no weight and is left out.
        for (size_t bone = 1; !optimized && bone <= 3; ++bone)
            skinned.boneIDs.push_back(parts[bone]->QueryComponent<Transform>()->GetInstanceID());
        skinned.rootBoneID = optimized ? 0 : skinned.boneIDs[0];
        // Centre 1 and half height 1 reach from 0 to 2 above the root, with the radius to either
        // side.
        skinned.aabbCenter[1] = kCharacterBodyHeight / 2;
        skinned.aabbExtent[0] = skinned.aabbExtent[2] = kCharacterBodyRadius;
        skinned.aabbExtent[1] = kCharacterBodyHeight / 2;
        skinned.dirtyAABB = false;
        sample.bodyRendererTree = std::make_shared<TypeTree>();
        // The sample keeps the type tree alive past this function, since the caller builds the
        // level file later.
        GenerateSkinnedMeshRendererTypeTree(skinned, *sample.bodyRendererTree);

        // The body joins the list only now: until here the last entry had to be the tip, or the
        // root when optimized.
        parts.push_back(body);
        for (GameObject* go : parts)
        {
            go->SetActiveFlagInternal(true);
            level.AddObject(*go, localID++);
            // Components take the ids right after their object's. Starting at 20, "Character" is
            // 20, its Transform 21, its Animator 22 and so on.
            for (size_t i = 0; i < go->GetComponentCount(); ++i)
            {
                Component* component = go->GetComponentPtrAtIndex(i);
                if (component == bodyRenderer)
                    AddSkinnedMeshRenderer(level, localID++, skinned, *sample.bodyRendererTree);
                else
                    level.AddObject(*component, localID++);
            }
        }
        return true;
    }

    void AddCharacterAssets(const CharacterSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload)
    {
        // The same asset and id pairs as the level's mappings; a wrong pairing would make a scene
        // reference resolve to another asset.
        for (const auto& [asset, assetLocalID] : {std::pair<Object*, int64_t>{sample.idle, kCharacterIdleLocalID},
                                                  std::pair<Object*, int64_t>{sample.bend, kCharacterBendLocalID},
                                                  std::pair<Object*, int64_t>{sample.controller, kCharacterControllerLocalID},
                                                  std::pair<Object*, int64_t>{sample.rig, kCharacterRigLocalID},
                                                  std::pair<Object*, int64_t>{sample.body, kCharacterBodyMeshLocalID}})
        {
            preload.GetAssets().push_back(PPtr<Object>(asset));
            shared.AddObject(*asset, assetLocalID);
        }
    }
}
