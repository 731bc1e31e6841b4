/*
 * Turns a plain description of a skinned renderer into a type tree and into object data. Both jobs
 * build the same local fields struct and run its single transfer method, once with a transfer that
 * records the layout and once with one that writes bytes, so tree and data follow one field list.
 * The caller generates the tree first and hands it in when adding the object.
 */
#include "Testing/ContentBuilder/SkinnedMeshRendererWriter.h"

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    namespace
    {
        // The fields in the transfers' terms; only written and described, never read.
        struct SkinnedRendererStoredFields
        {
            Renderer* renderer = nullptr;
            int32_t quality = 0;
            bool updateWhenOffscreen = false;
            bool skinnedMotionVectors = true;
            PPtr<Mesh> mesh;
            dynamic_array<PPtr<Transform>> bones{kMemTempAlloc};
            dynamic_array<float> blendShapeWeights{kMemTempAlloc};
            PPtr<Transform> rootBone;
            AABB aabb;
            bool dirtyAABB = true;

            // Turns instance ids into typed pointers and the centre and extent arrays into one
            // box. Empty bone or weight lists simply give empty arrays.
            explicit SkinnedRendererStoredFields(const StoredSkinnedMeshRenderer& stored)
                : renderer(stored.renderer), quality(stored.quality), updateWhenOffscreen(stored.updateWhenOffscreen),
                  skinnedMotionVectors(stored.skinnedMotionVectors), mesh(stored.meshID), rootBone(stored.rootBoneID),
                  aabb(Vector3f(stored.aabbCenter[0], stored.aabbCenter[1], stored.aabbCenter[2]),
                       Vector3f(stored.aabbExtent[0], stored.aabbExtent[1], stored.aabbExtent[2])),
                  dirtyAABB(stored.dirtyAABB)
            {
                for (int32_t bone : stored.boneIDs)
                    bones.push_back(PPtr<Transform>(bone));
                for (float weight : stored.blendShapeWeights)
                    blendShapeWeights.push_back(weight);
            }

            static const char* GetTypeString() { return "SkinnedMeshRenderer"; }

            // The order of the calls here is the stored layout, so moving, adding or dropping a
            // field changes tree and data together.
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                renderer->Renderer::Transfer(transfer);
                transfer.SetVersion(2);
                transfer.Transfer(quality, "m_Quality", 0x800000u);
                transfer.Transfer(updateWhenOffscreen, "m_UpdateWhenOffscreen");
                transfer.Transfer(skinnedMotionVectors, "m_SkinnedMotionVectors");
                // Two one-byte bools follow the four-byte quality: 4 + 1 + 1 = 6 bytes, padded to
                // 8 so that the mesh pointer starts aligned.
                transfer.Align();
                transfer.Transfer(mesh, "m_Mesh");
                transfer.Transfer(bones, "m_Bones", kMetaFlagHidden);
                transfer.Align();
                transfer.Transfer(blendShapeWeights, "m_BlendShapeWeights");
                transfer.Align();
                transfer.Transfer(rootBone, "m_RootBone");
                transfer.Transfer(aabb, "m_AABB");
                transfer.Transfer(dirtyAABB, "m_DirtyAABB", kMetaFlagHidden);
                transfer.Align();
            }
        };
    }

    void GenerateSkinnedMeshRendererTypeTree(const StoredSkinnedMeshRenderer& stored, TypeTree& tree)
    {
        SkinnedRendererStoredFields fields(stored);
        GenerateTypeTreeOf(fields, tree, kTransferReadWriteFromSerializedFile);
    }

    void AddSkinnedMeshRenderer(serializedwriter::SerializedFileWriter& file, int64_t localID, const StoredSkinnedMeshRenderer& stored,
                                const TypeTree& tree)
    {
        serializedwriter::RawObject raw;
        raw.localID = localID;
        raw.classID = ClassID::SkinnedMeshRenderer;
        raw.tree = &tree;
        file.MapObjectToFile(stored.renderer->GetInstanceID(), 0, localID);
        file.AddWrittenObject(raw, [stored](StreamWriteTransfer& transfer) {
            SkinnedRendererStoredFields fields(stored);
            TransferRoot(transfer, fields);
        });
    }
}
