/*
 * Builds a small room, a white floor and a red wall, lit through one realtime GI system, and
 * writes it in three parts. AddRealtimeGISampleObjects comes first: it makes the objects, writes
 * the scene's share into the level and fills a RealtimeGISample. AddRealtimeGISampleAssets takes
 * that filled sample and writes the shader, the materials and the light probes into the shared
 * assets. WriteRealtimeGIDataFiles needs no sample and writes the precomputed files beside the
 * bundle's data. Scene, probes and files agree because they share the hash constants and the two
 * room functions below.
 */
#include "Testing/ContentBuilder/RealtimeGISampleWriter.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Hash128.h"
#include "Testing/ContentBuilder/SampleObjects.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/ContentBuilder/ShadowSampleWriter.h"
#include "Testing/GIWriter/GIPrecompute.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"
#include "Testing/SerializedWriter/StoredLightProbes.h"

namespace contentbuilder
{
    namespace
    {
        // The room's identities: the system's input hash (its kit GUID), its data hash (which names
        // its files), the atlas and the probe set.
        const Hash128 kRealtimeGIInputHash(0x524f4f4d494e5055ull, 0x5453595354454d31ull);
        // Goes both into the precomputed system and into radiositySystemHash of the scene mapping,
        // so the scene and the data files name the same system.
        const Hash128 kRealtimeGISystemHash(0x524f4f4d53595354ull, 0x454d444154413031ull);
        const Hash128 kRealtimeGIAtlasHash(0x524f4f4d41544c41ull, 0x5330303030303031ull);
        // Shared by the precomputed probe set, the set stored in the LightProbes and m_Probesets
        // of the scene mapping; the three have to stay equal.
        const Hash128 kRealtimeGIProbeSetHash(0x524f4f4d50524f42ull, 0x4553455430303031ull);
        // The probe set's kit GUID (the first 16 bytes of its core).
        const Hash128 kRealtimeGIProbeSetGuid(0x524f4f4d50524f42ull, 0x4547554944303031ull);

        // The precompute's room: the system and the probe set whose files the bundle carries.
        giwriter::PrecomputeSystem RealtimeGIRoomSystem()
        {
            // The rectangle covers the atlas from (0, 0) to its full size, which is why the
            // mapping further down stores atlas offsets of 0.
            return giwriter::RoomSystem(kRealtimeGISystemHash, kRealtimeGIInputHash, {0, 0, kRealtimeGIAtlasSize, kRealtimeGIAtlasSize});
        }
        giwriter::PrecomputeProbeSet RealtimeGIRoomProbes() { return giwriter::RoomProbeSet(kRealtimeGIProbeSetHash, kRealtimeGIProbeSetGuid); }

        // Copies the 16 hash bytes one by one in their stored order, since the two hash types are
        // distinct structures.
        serializedwriter::StoredProbeHash RealtimeGIStoredHash(const Hash128& hash)
        {
            serializedwriter::StoredProbeHash stored;
            for (int i = 0; i < 16; ++i)
                stored.bytes[i] = hash.bytes[i];
            return stored;
        }

        // Builds the LightProbes content from the precompute's own probe positions, so the stored
        // probes and the probe set's files describe the same points.
        serializedwriter::StoredLightProbes MakeRealtimeGIProbes()
        {
            serializedwriter::StoredLightProbes probes;
            probes.name = "RealtimeGIProbes";
            for (const std::array<float, 3>& p : RealtimeGIRoomProbes().positions)
            {
                // Each position gets one default baked entry and one default occlusion entry,
                // which keeps the three arrays the same length and index-aligned.
                probes.positions.push_back({p[0], p[1], p[2]});
                probes.baked.emplace_back();
                probes.occlusion.emplace_back();
            }
            serializedwriter::StoredProbeSet set;
            set.hash = RealtimeGIStoredHash(kRealtimeGIProbeSetHash);
            // The one set covers probes 0 to 3, so kRealtimeGIProbeCount has to equal the number
            // of positions that the room's probe set returns.
            set.offset = 0;
            set.size = kRealtimeGIProbeCount;
            probes.sets.push_back(set);
            return probes;
        }

        // Writes the colour straight into the saved properties under the index of the name
        // "_Color". Call it after SetUpSampleMaterial, whose Reset comes first there and would
        // otherwise follow the colour.
        void SetRealtimeGIColour(Material& material, float r, float g, float b)
        {
            FastPropertyName colour;
            colour.Init("_Color");
            material.GetSavedProperties().colors[colour.index] = Vector4f(r, g, b, 1);
        }
    }

    namespace
    {
        // Turns a direction of any length into a rotation with +Y as the up hint. When no rotation
        // is found it returns false and leaves out untouched.
        bool RealtimeGILookRotation(const Vector3f& forward, float out[4])
        {
            Quaternionf q;
            if (!LookRotationToQuaternion(Normalize(forward), Vector3f(0, 1, 0), &q))
                return false;
            out[0] = q.x;
            out[1] = q.y;
            out[2] = q.z;
            out[3] = q.w;
            return true;
        }
    }

    bool RealtimeGICameraRotation(float out[4])
    {
        // Target minus position: (-1, 0, 0) - (4, 4, 0) = (-5, -4, 0), so the camera looks towards
        // -X and down.
        return RealtimeGILookRotation(Vector3f(-1, 0, 0) - Vector3f(kRealtimeGICameraPosition[0], kRealtimeGICameraPosition[1], kRealtimeGICameraPosition[2]),
                                      out);
    }

    // The light travels along (-1, -1.5, 0.5). Against the floor's normal +Y and the wall's normal
    // +X this gives cosines of about 0.80 and 0.53, so both surfaces are lit.
    bool RealtimeGISunRotation(float out[4]) { return RealtimeGILookRotation(Vector3f(-1.0f, -1.5f, 0.5f), out); }

    // Makes the objects through the caller's factory and writes them from localID on: floor and
    // its three components, wall and its three components, then the settings. Starting at n, the
    // floor takes n to n+3, the wall n+4 to n+7 and the settings n+8, and localID ends at n+9.
    bool AddRealtimeGISampleObjects(const std::function<Object*(const TypeRecord*)>& make, int32_t quadMeshID, serializedwriter::SerializedFileWriter& level,
                                    int32_t levelShared, int64_t& localID, RealtimeGISample& sample, std::string& error)
    {
        sample.shader = make(TYPEOF(Shader));
        sample.floorMaterial = static_cast<Material*>(make(TYPEOF(Material)));
        sample.wallMaterial = static_cast<Material*>(make(TYPEOF(Material)));
        sample.lightProbes = make(TYPEOF(LightProbes));
        sample.lightmapSettings = static_cast<LightmapSettings*>(make(TYPEOF(LightmapSettings)));
        GameObject* floor = static_cast<GameObject*>(make(TYPEOF(GameObject)));
        GameObject* wall = static_cast<GameObject*>(make(TYPEOF(GameObject)));
        // Checked together before the first write, so a false return from here leaves level and
        // localID as they were.
        if (sample.shader == nullptr || sample.floorMaterial == nullptr || sample.wallMaterial == nullptr || sample.lightProbes == nullptr ||
            sample.lightmapSettings == nullptr || floor == nullptr || wall == nullptr)
        {
            error = "the realtime GI sample's classes are not registered";
            return false;
        }
        // Created empty here and filled by AddRealtimeGISampleAssets, which receives a const
        // sample but can still write through the pointer. Sharing ownership keeps the tree alive
        // as long as a copy of the sample exists.
        sample.lightProbesTree = std::make_shared<TypeTree>();
        SetUpSampleMaterial(*sample.floorMaterial, "RealtimeGIFloor", static_cast<Shader*>(sample.shader), level, levelShared,
                            kRealtimeGIFloorMaterialLocalID);
        SetRealtimeGIColour(*sample.floorMaterial, 1, 1, 1);
        SetUpSampleMaterial(*sample.wallMaterial, "RealtimeGIWall", static_cast<Shader*>(sample.shader), level, levelShared,
                            kRealtimeGIWallMaterialLocalID);
        SetRealtimeGIColour(*sample.wallMaterial, 1, 0, 0);
        // The probes live in the shared assets file, so their instance ID is tied to that file
        // before the settings that refer to them are added to the level.
        level.MapObjectToFile(sample.lightProbes->GetInstanceID(), levelShared, kRealtimeGILightProbesLocalID);

        // The precompute's room: the floor at y = 0 over x and z in -2 to 2, the wall 2 m high on
        // the floor's x = -2 edge facing +X. The sample's quad spans 2 x 2 facing -Z: scaled by 2 and
        // laid face up for the floor; turned to face +X and scaled to 4 x 2 for the wall. Each takes
        // its placement's part of the system's lightmap.
        const float half = 0.70710678f;
        // half is the sine and cosine of 45 degrees, so the quaternions below are quarter turns:
        // +90 degrees about X takes -Z to +Y for the floor, and -90 degrees about Y takes -Z to +X
        // for the wall.
        const giwriter::PrecomputeSystem room = RealtimeGIRoomSystem();
        const std::array<float, 4>& floorST = room.placements[0].scaleOffset;
        const std::array<float, 4>& wallST = room.placements[1].scaleOffset;
        struct Placed
        {
            GameObject* go;
            const char* name;
            Vector3f position;
            Quaternionf rotation;
            Material* material;
            Vector3f scale;
            Vector4f stInSystem;
            Hash128 instanceHash;
        };
        // The rows follow the order of room.placements, floor then wall. Swapping one without the
        // other would give each object the lightmap part and instance hash of its neighbour.
        const Placed placed[2] = {
            {floor, "Floor", Vector3f(0, 0, 0), Quaternionf(half, 0, 0, half), sample.floorMaterial, Vector3f(2, 2, 2),
             Vector4f(floorST[0], floorST[1], floorST[2], floorST[3]), room.placements[0].instanceHash},
            {wall, "Wall", Vector3f(-2, 1, 0), Quaternionf(0, -half, 0, half), sample.wallMaterial, Vector3f(2, 1, 1),
             Vector4f(wallST[0], wallST[1], wallST[2], wallST[3]), room.placements[1].instanceHash}};
        // The mapping starts empty because the indices stored below, such as systemId 0 and
        // rendererIndex 0, count from the first entry pushed here.
        EnlightenSceneMapping& mapping = sample.lightmapSettings->GetEnlightenSceneMapping();
        mapping.Clear();
        for (const Placed& object : placed)
        {
            Transform* transform = static_cast<Transform*>(make(TYPEOF(Transform)));
            MeshFilter* filter = static_cast<MeshFilter*>(make(TYPEOF(MeshFilter)));
            MeshRenderer* renderer = static_cast<MeshRenderer*>(make(TYPEOF(MeshRenderer)));
            if (transform == nullptr || filter == nullptr || renderer == nullptr)
            {
                error = "the realtime GI sample's renderer classes are not registered";
                return false;
            }
            object.go->SetName(object.name);
            transform->Reset();
            transform->SetSerializedLocalValues(object.position, object.rotation, object.scale);
            object.go->AddComponentInternal(transform);
            filter->Reset();
            filter->SetSharedMesh(quadMeshID);
            object.go->AddComponentInternal(filter);
            renderer->Reset();
            renderer->ResetWithContext();
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(0, object.material->GetInstanceID());
            // Realtime lightmap 0, the system's whole atlas.
            renderer->SetLightmapIndex(0, 1);
            // The identity scale and offset go on the renderer, while the object's own part of the
            // system goes into dynamicLightmapSTInSystem below. Note that the slot, 1, is the
            // first argument here but the second one in the call above.
            renderer->SetLightmapST(1, Vector4f(1, 1, 0, 0));
            object.go->AddComponentInternal(renderer);
            object.go->SetActiveFlagInternal(true);
            // The game object takes the first id and its components follow in the order they were
            // added: transform, filter, renderer.
            level.AddObject(*object.go, localID++);
            for (size_t i = 0; i < object.go->GetComponentCount(); ++i)
                level.AddObject(*object.go->GetComponentPtrAtIndex(i), localID++);

            EnlightenRendererInformation entry;
            entry.renderer = renderer->GetInstanceID();
            entry.dynamicLightmapSTInSystem = object.stInSystem;
            // Index into m_Systems, which gets its single entry after the loop.
            entry.systemId = 0;
            entry.instanceHash = object.instanceHash;
            mapping.m_Renderers.push_back(entry);
        }
        EnlightenSystemInformation system;
        // Index and size form a range over m_Renderers: entries 0 and 1, the floor and the wall.
        // Another object in the loop would need a larger rendererSize.
        system.rendererIndex = 0;
        system.rendererSize = 2;
        system.atlasIndex = 0;
        system.atlasOffsetX = 0;
        system.atlasOffsetY = 0;
        system.inputSystemHash = kRealtimeGIInputHash;
        system.radiositySystemHash = kRealtimeGISystemHash;
        mapping.m_Systems.push_back(system);
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = kRealtimeGIAtlasSize;
        atlas.atlasHash = kRealtimeGIAtlasHash;
        atlas.firstSystemId = 0;
        mapping.m_SystemAtlases.push_back(atlas);
        mapping.m_Probesets.push_back(kRealtimeGIProbeSetHash);
        // Runs once both renderers are in the list, since the index is built from it.
        mapping.BuildRendererIndex();

        // Realtime GI on, baked lightmaps off, non-directional.
        LightmapSettings& settings = *sample.lightmapSettings;
        settings.SetLightmapsMode(0);
        settings.GetGISettings().m_EnableRealtimeLightmaps = true;
        settings.GetGISettings().m_EnableBakedLightmaps = false;
        settings.SetLightProbesID(sample.lightProbes->GetInstanceID());
        level.AddObject(settings, localID++);
        return true;
    }

    // Needs a sample for which AddRealtimeGISampleObjects returned true, as the pointers are used
    // without a check.
    void AddRealtimeGISampleAssets(const RealtimeGISample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload,
                                   const TypeTree& shaderTree)
    {
        // File index 0 means the file being written, so the materials' references to the shader
        // stay within the shared assets. The level used levelShared for the same file.
        shared.MapObjectToFile(sample.shader->GetInstanceID(), 0, kRealtimeGIShaderLocalID);
        serializedwriter::RawObject shader;
        shader.localID = kRealtimeGIShaderLocalID;
        shader.classID = ClassID::Shader;
        // The bytes come from the description and not from sample.shader, whose part is to supply
        // the instance ID that the references resolve through.
        shader.data = WriteShaderObjectData(MakeShadowLitShaderDescription());
        shader.tree = &shaderTree;
        shared.AddRawObject(shader);
        shared.AddObject(*sample.floorMaterial, kRealtimeGIFloorMaterialLocalID);
        shared.AddObject(*sample.wallMaterial, kRealtimeGIWallMaterialLocalID);

        serializedwriter::StoredLightProbes probes = MakeRealtimeGIProbes();
        GenerateTypeTreeOf(probes, *sample.lightProbesTree, kTransferReadWriteFromSerializedFile);
        serializedwriter::RawObject raw;
        raw.localID = kRealtimeGILightProbesLocalID;
        raw.classID = ClassID::LightProbes;
        raw.tree = sample.lightProbesTree.get();
        shared.MapObjectToFile(sample.lightProbes->GetInstanceID(), 0, kRealtimeGILightProbesLocalID);
        // The lambda captures its own copy of the probes, so it does not depend on this function's
        // local variable when it runs.
        shared.AddWrittenObject(raw, [probes](StreamWriteTransfer& transfer) mutable { TransferRoot(transfer, probes); });

        for (Object* asset : {sample.lightProbes, sample.shader, static_cast<Object*>(sample.floorMaterial), static_cast<Object*>(sample.wallMaterial)})
            preload.GetAssets().push_back(PPtr<Object>(asset));
    }

    bool WriteRealtimeGIDataFiles(const std::string& bundleFolder, std::string& error)
    {
        const std::string folder = bundleFolder + "/" + kRealtimeGIDataFolder;
        std::error_code made;
        // The overload with an error code does not throw. The result is decided by the two file
        // writes below, and made is not read.
        std::filesystem::create_directories(folder, made);
        const giwriter::PrecomputeSystem room = RealtimeGIRoomSystem();
        // The probe set is computed against the list of systems, here just the room. If the
        // system's files fail, the probe set's files are not attempted.
        if (!giwriter::PrecomputeSystemFiles(folder, room) || !giwriter::PrecomputeProbeSetFiles(folder, RealtimeGIRoomProbes(), {room}))
        {
            error = "cannot write the realtime GI data files into " + folder;
            return false;
        }
        return true;
    }
}
