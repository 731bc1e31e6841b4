/*
 * Makes one reflection probe object for a scene and, for a baked probe, the small cube map it
 * shows. AddReflectionProbeSampleObjects runs first: it sets up the probe by mode, writes the
 * object and its components into the level and records what it made in the ReflectionProbeSample.
 * AddReflectionProbeSampleAssets then stores the recorded cube in the shared assets under the same
 * local id that the level already refers to.
 */
#include "Testing/ContentBuilder/ReflectionProbeSampleWriter.h"

#include "Runtime/Camera/RenderLoops/ReflectionProbeComponent.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    namespace
    {
        // Gives each face one flat colour, so a reflection shows at once which face it came from.
        // Returns false when the texture cannot be allocated.
        bool FillProbeCube(Cubemap& cube)
        {
            cube.Reset();
            if (!cube.InitTexture(kProbeCubeSize, kProbeCubeSize, kTexFormatRGBA32, 0, 6, 1))
                return false;
            cube.SetName("ProbeCube");
            for (int face = 0; face < 6; ++face)
            {
                const uint8_t* c = kProbeCubeColours[face];
                // Bytes become floats in 0 to 1: face 0, (230, 30, 160), turns into about (0.90,
                // 0.12, 0.63) with alpha 1.
                const ColorRGBAf colour(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f);
                for (int y = 0; y < kProbeCubeSize; ++y)
                    for (int x = 0; x < kProbeCubeSize; ++x)
                        cube.SetPixel(face, x, y, colour);
            }
            return true;
        }
    }

    bool AddReflectionProbeSampleObjects(const std::function<Object*(const TypeRecord*)>& make, ReflectionProbeSampleMode mode,
                                         serializedwriter::SerializedFileWriter& level, int32_t levelShared, int64_t& localID,
                                         ReflectionProbeSample& sample, std::string& error)
    {
        GameObject* go = static_cast<GameObject*>(make(TYPEOF(GameObject)));
        Transform* transform = static_cast<Transform*>(make(TYPEOF(Transform)));
        // The registered type is named ReflectionProbe, while the C++ class behind it is
        // ReflectionProbeComponent.
        ReflectionProbeComponent* probe = static_cast<ReflectionProbeComponent*>(make(TYPEOF(ReflectionProbe)));
        if (go == nullptr || transform == nullptr || probe == nullptr)
        {
            error = "the reflection probe sample's classes are not registered";
            return false;
        }
        probe->Reset();
        probe->SetBoxSize(Vector3f(kProbeSampleBoxSize[0], kProbeSampleBoxSize[1], kProbeSampleBoxSize[2]));
        // The else branch takes any mode other than kBaked, kNone included, so a caller that wants
        // no probe must not call this at all.
        if (mode == ReflectionProbeSampleMode::kBaked)
        {
            sample.bakedCube = static_cast<Cubemap*>(make(TYPEOF(Cubemap)));
            if (sample.bakedCube == nullptr || !FillProbeCube(*sample.bakedCube))
            {
                error = "cannot make the reflection probe sample's cube map";
                return false;
            }
            // Ties the cube to its place in the shared assets before the probe that refers to it
            // is written into the level.
            level.MapObjectToFile(sample.bakedCube->GetInstanceID(), levelShared, kProbeCubeLocalID);
            probe->SetMode(kReflectionProbeBaked);
            probe->SetBakedTexture(sample.bakedCube);
        }
        else
        {
            probe->SetMode(kReflectionProbeRealtime);
            probe->SetRefreshMode(kReflectionProbeRefreshOnAwake);
            probe->SetTimeSlicingMode(kReflectionProbeNoTimeSlicing);
            // 4 * 4 gives a realtime cube of 16 texels a side.
            probe->SetResolution(kProbeCubeSize * 4);
            probe->GetProbe().cullingMask = 0;
        }
        go->SetName("Reflection Probe");
        transform->Reset();
        transform->SetSerializedLocalValues(Vector3f(0, 0, 0), Quaternionf::identity, Vector3f::one);
        go->AddComponentInternal(transform);
        probe->SetEnabledFlagInternal(true);
        go->AddComponentInternal(probe);
        go->SetActiveFlagInternal(true);
        // From localID n the game object takes n, the transform n+1 and the probe n+2.
        level.AddObject(*go, localID++);
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
            level.AddObject(*go->GetComponentPtrAtIndex(i), localID++);
        // Set on success alone, after the object has been written.
        sample.probeObject = go;
        return true;
    }

    void AddReflectionProbeSampleAssets(const ReflectionProbeSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload)
    {
        // A realtime probe has no stored cube, so there is nothing to add or preload.
        if (sample.bakedCube == nullptr)
            return;
        shared.AddObject(*sample.bakedCube, kProbeCubeLocalID);
        preload.GetAssets().push_back(PPtr<Object>(sample.bakedCube));
    }
}
