#pragma once
// The stored form of a skinned mesh renderer (transfer version 2), written without the component's
// class: the renderer's own fields (taken from a stand-in renderer), then "m_Quality" (int),
// "m_UpdateWhenOffscreen" and "m_SkinnedMotionVectors" (bools, aligned), "m_Mesh" (PPtr<Mesh>),
// "m_Bones" (a vector of PPtr<Transform>, aligned after the list), "m_BlendShapeWeights" (a vector of
// floats, aligned), "m_RootBone" (PPtr<Transform>), "m_AABB" (centre and extent) and "m_DirtyAABB"
// (bool, aligned).
#include <cstdint>
#include <vector>

class Renderer;
class TypeTree;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    struct StoredSkinnedMeshRenderer
    {
        // Stands for the component in the renderer's fields (its game object, enabled flag, materials
        // and the rest); it stays out of the file.
        Renderer* renderer = nullptr;
        int32_t quality = 0;
        bool updateWhenOffscreen = false;
        bool skinnedMotionVectors = true;
        int32_t meshID = 0;                       // instance ids, written in the file's terms
        std::vector<int32_t> boneIDs;
        std::vector<float> blendShapeWeights;
        int32_t rootBoneID = 0;
        float aabbCenter[3] = {0, 0, 0};          // bounds in the root bone's space
        float aabbExtent[3] = {0, 0, 0};
        bool dirtyAABB = true;
    };

    // The stored layout of the renderer's fields.
    void GenerateSkinnedMeshRendererTypeTree(const StoredSkinnedMeshRenderer& stored, TypeTree& tree);
    // Adds the renderer to the file under localID with the given layout (it must outlive the file's
    // build); pointers to the stand-in renderer (its game object's component list) reach it.
    void AddSkinnedMeshRenderer(serializedwriter::SerializedFileWriter& file, int64_t localID, const StoredSkinnedMeshRenderer& stored,
                                const TypeTree& tree);
}
