#pragma once
// The character sample added to the first scene of a sample bundle: "Character" at (0, -1, 0) with an
// Animator playing "CharacterController" over the generic avatar "CharacterRig"; below it the bones
// "Bone0" (at the root's place), "Bone0/Bone1" and "Bone0/Bone1/Bone2", each further one 2/3 above its
// parent, and "Bone0/Bone1/Bone2/Tip" 2/3 above the last bone, drawing the sample's quad at scale 0.3
// with "SampleMaterial" (so the tip's marker stands at (0, 1, 0) while the bones are straight).
// "CharacterIdle" keeps the bones straight; "CharacterBend" turns "Bone1" and "Bone2" by 45 degrees
// about z each, which puts the tip at (-2/3 (1 + sin 45), -1/3 + 2/3 cos 45, 0), about (-1.14, 0.14, 0),
// and sends "OnBendEvent" with the int 7 at its start. "Body", below "Character" at its place, is a
// skinned mesh renderer drawing the cylinder "Body" (radius 0.15, height 2 from the root up, 24 sides,
// 12 rings) with "SampleMaterial", skinned to Bone0, Bone1 and Bone2 (root bone Bone0): each ring
// follows the bone it lies on, the rings at the joints half each of the two bones. The mesh carries the
// bones' bind poses, their path name hashes below the root ("Bone0", "Bone0/Bone1", ...) and the root
// bone's. Optimized, the character has no bone Transforms (nor the tip's marker, which hangs below
// them): the Animator keeps the pose in the avatar's skeleton and the body, without bones, takes its
// matrices from there by the mesh's name hashes. The clips, controller, avatar and the body's mesh go
// into the first scene's shared assets.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class GameObject;
class Mesh;
class MonoBehaviour;
class Object;
class PreloadData;
class TypeTree;
struct TypeRecord;

namespace jorvane
{
    class AnimationClip;
    class AnimatorController;
    class Avatar;
}

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    // Their places in the first scene's shared assets.
    inline constexpr int64_t kCharacterIdleLocalID = 140;
    inline constexpr int64_t kCharacterBendLocalID = 141;
    inline constexpr int64_t kCharacterControllerLocalID = 142;
    inline constexpr int64_t kCharacterRigLocalID = 143;
    inline constexpr int64_t kCharacterBodyMeshLocalID = 144;

    // The body's cylinder.
    inline constexpr float kCharacterBodyRadius = 0.15f;
    inline constexpr float kCharacterBodyHeight = 2.0f;
    inline constexpr int kCharacterBodySides = 24;
    inline constexpr int kCharacterBodyRings = 12;

    struct CharacterSample
    {
        jorvane::AnimationClip* idle = nullptr;
        jorvane::AnimationClip* bend = nullptr;
        jorvane::AnimatorController* controller = nullptr;
        jorvane::Avatar* rig = nullptr;
        Mesh* body = nullptr;
        std::shared_ptr<TypeTree> bodyRendererTree;   // the stored layout of the body's renderer
    };

    // The body's mesh: (sides + 1) x (rings + 1) vertices (the seam doubled) with positions, outward
    // normals and uvs inside the sample texture's orange centre, triangles facing outwards, the bone
    // weights, bind poses and name hashes of the three bones, readable.
    void BuildCharacterBody(Mesh& body);

    // Makes the character's assets and "Character" with its bones, tip and body (the behaviour, when
    // given, goes on "Character"), and adds the objects with their components to the scene from localID on;
    // the tip draws the quad mesh with the material (instance ids the scene already maps), and the
    // character's assets are referenced in the shared assets file levelShared. False with the reason
    // when a class is missing.
    [[nodiscard]] bool AddCharacterObjects(const std::function<Object*(const TypeRecord*)>& make, MonoBehaviour* behaviour, int32_t quadMeshID,
                                           int32_t materialID, bool optimized, serializedwriter::SerializedFileWriter& level, int32_t levelShared,
                                           int64_t& localID, CharacterSample& sample, std::string& error);
    // Writes the clips, the controller, the avatar and the body's mesh into the shared assets and lists
    // them for preloading.
    void AddCharacterAssets(const CharacterSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload);
}
