#include "Testing/ContentBuilder/ParticleSystemWriter.h"

#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/GameObject.h"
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
        // The system's fields in the transfers' terms; only written and described, never read.
        struct ParticleSystemStoredFields
        {
            Component* standIn;
            PlaybackSettings* settings;
            ParticleModuleBlock* modules;

            static const char* GetTypeString() { return "ParticleSystem"; }

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                standIn->Component::Transfer(transfer);
                transfer.SetVersion(5);
                settings->Transfer(transfer);
                modules->TransferModules(transfer);
            }
        };
    }

    StoredParticleSystem::StoredParticleSystem(Component& standIn)
        : m_StandIn(&standIn), m_Settings(std::make_unique<PlaybackSettings>(kMemParticles)),
          m_Modules(std::make_unique<ParticleModuleBlock>(kMemParticles))
    {
    }

    StoredParticleSystem::~StoredParticleSystem() = default;

    void StoredParticleSystem::GenerateTypeTree(TypeTree& tree)
    {
        ParticleSystemStoredFields fields{m_StandIn, m_Settings.get(), m_Modules.get()};
        GenerateTypeTreeOf(fields, tree, kTransferReadWriteFromSerializedFile);
    }

    void StoredParticleSystem::AddTo(serializedwriter::SerializedFileWriter& file, int64_t localID, const TypeTree& tree)
    {
        serializedwriter::RawObject raw;
        raw.localID = localID;
        raw.classID = ClassID::ParticleSystem;
        raw.tree = &tree;
        file.MapObjectToFile(m_StandIn->GetInstanceID(), 0, localID);
        file.AddWrittenObject(raw, [this](StreamWriteTransfer& transfer) {
            ParticleSystemStoredFields fields{m_StandIn, m_Settings.get(), m_Modules.get()};
            TransferRoot(transfer, fields);
        });
    }

    EmitterSample::EmitterSample() = default;
    EmitterSample::~EmitterSample() = default;

    bool AddEmitterObjects(const std::function<Object*(const TypeRecord*)>& make, MonoBehaviour* behaviour, serializedwriter::SerializedFileWriter& level,
                           int64_t& localID, EmitterSample& sample, std::string& error)
    {
        GameObject* emitter = static_cast<GameObject*>(make(TYPEOF(GameObject)));
        Transform* transform = static_cast<Transform*>(make(TYPEOF(Transform)));
        // Stands for the particle system on the game object.
        Component* standIn = static_cast<Component*>(make(TYPEOF(Component)));
        if (emitter == nullptr || transform == nullptr || standIn == nullptr)
        {
            error = "the emitter's scene classes are not registered";
            return false;
        }
        emitter->SetName("Emitter");
        transform->Reset();
        transform->SetSerializedLocalValues(Vector3f(0, 2, -1), Quaternionf::identity, Vector3f::one);
        emitter->AddComponentInternal(transform);
        emitter->AddComponentInternal(standIn);
        if (behaviour != nullptr)
            emitter->AddComponentInternal(behaviour);
        emitter->SetActiveFlagInternal(true);

        sample.system = std::make_unique<StoredParticleSystem>(*standIn);
        PlaybackSettings& settings = sample.system->Settings();
        settings.looping = true;
        settings.lengthInSec = 3.0f;
        settings.autoRandomSeed = false;
        settings.randomSeed = 12345;
        InitialModule& initial = sample.system->Modules().initial;
        initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
        initial.startSpeed.Reset(kMinMaxCurveScalar, 0.5f);
        initial.startSize.Reset(kMinMaxCurveScalar, 0.15f);
        initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.5f);
        initial.maxNumParticles = 500;
        EmissionModule& emission = sample.system->Modules().emission;
        emission.rateOverTime.Reset(kMinMaxCurveScalar, 20.0f);
        emission.m_BurstCount = 1;
        emission.m_Bursts[0].time = 0.0f;
        emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 30.0f);
        // The particles start on an edge of radius 1: a line 2 units wide along x, leaving upwards.
        ShapeModule& shape = sample.system->Modules().shape;
        shape.enabled = true;
        shape.type = kShapeSingleSidedEdge;
        shape.radius.value = 1.0f;
        sample.tree = std::make_unique<TypeTree>();
        sample.system->GenerateTypeTree(*sample.tree);

        level.AddObject(*emitter, localID++);
        level.AddObject(*transform, localID++);
        sample.system->AddTo(level, localID++, *sample.tree);
        if (behaviour != nullptr)
            level.AddObject(*behaviour, localID++);
        return true;
    }
}
