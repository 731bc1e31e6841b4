/*
 * Stands in for the radiosity update manager in tests and sets up the fixture that drives a real
 * runtime manager against it. The double appends a line of text to a call log for each allocation,
 * addition, removal, update, flush and enqueued command, then does just enough work for lookups to
 * give real answers. Removals are queued and take effect at the next update, flush or addition,
 * while enqueued commands run at once. The fixture writes numbered systems and probe sets to a
 * folder, describes them in the scene mapping, and points the manager at the double. One number n
 * ties it all together, since the file hash and the guid of a system are both derived from it.
 */
#include "Runtime/GI/Enlighten/Tests/GIManagerTestSupport.h"

#include <cstring>
#include <unistd.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GI/Enlighten/GIManagerAtlasedSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Testing/GIWriter/GIWriter.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"
#include "Testing/SerializedWriter/StoredLightProbes.h"

namespace
{
    // Copies the 16 guid bytes into a hash so that the log shows a guid in the same text form as
    // GIHashString gives for that hash. A test can therefore build an expected log line from
    // GIGuid(n). The returned string holds its own copy of the characters, made before the
    // temporary from GIHashString goes away.
    std::string GIGuidText(Geo::GeoGuid guid)
    {
        Hash128 hash;
        memcpy(hash.bytes, guid.words, 16);
        return GIHashString(hash).c_str();
    }

    // What queued commands see of the double.
    class CountingWorker final : public Enlighten::IUpdateManagerWorker
    {
    public:
        // Keeps a reference to the kit and no state of its own, so the kit has to outlive the
        // worker.
        explicit CountingWorker(CountingUpdateManager& kit) : m_Kit(kit) {}
        Enlighten::BaseSystem* FindSystem(Geo::GeoGuid guid) override { return m_Kit.FindSystem(guid); }
        Enlighten::BaseProbeSet* FindProbeSet(Geo::GeoGuid guid) override { return m_Kit.FindProbeSet(guid); }
        // Lights are appended, not replaced: sending the same light twice leaves two entries,
        // which lets a test count the updates.
        void UpdateLight(const Enlighten::DirectionalLight& light) override { m_Kit.directionalLights.push_back(light); }
        void UpdateLight(const Enlighten::PointLight& light) override { m_Kit.pointLights.push_back(light); }
        void UpdateLight(const Enlighten::Spotlight& light) override { m_Kit.spotLights.push_back(light); }
        // Point i of any system is lit (i / 10, 0.5, 2).
        float* CreateInputLightingBuffer(Geo::GeoGuid guid) override
        {
            Enlighten::BaseSystem* system = m_Kit.FindSystem(guid);
            // A missing system or one without an input workspace gives null, because the point
            // count can only come from the workspace.
            if (system == nullptr || system->GetInputWorkspace() == nullptr)
                return nullptr;
            const int32_t points = Enlighten::GetNumberOfPointsInInputWorkspace(system->GetInputWorkspace());
            // Each point takes four floats, 16 bytes, so 3 points need 48 bytes. The memory comes
            // from Geo::AlignedMalloc and passes to the caller, so it must go back through the
            // matching Geo::AlignedFree.
            float* lighting = static_cast<float*>(Geo::AlignedMalloc(size_t(points) * 16, 16));
            for (int32_t i = 0; i < points; ++i)
            {
                // Red varies with the index so that a test can tell points apart: point 2 fills
                // floats 8 to 11 with 0.2, 0.5, 2 and 0.
                lighting[i * 4 + 0] = float(i) / 10.0f;
                lighting[i * 4 + 1] = 0.5f;
                lighting[i * 4 + 2] = 2.0f;
                lighting[i * 4 + 3] = 0.0f;
            }
            return lighting;
        }

    private:
        CountingUpdateManager& m_Kit;
    };
}

// ---- The double --------------------------------------------------------------------------------

CountingUpdateManager::~CountingUpdateManager()
{
    // Systems still in the map belong to the double. Probe sets are deleted through the allocation
    // list instead, because the probeSets map holds only those currently added and does not own
    // them.
    for (auto& entry : systems)
        delete entry.second;
    for (Enlighten::BaseProbeSet* probeSet : allocatedProbeSets)
        delete probeSet;
}

void CountingUpdateManager::Update()
{
    calls.push_back("Update");
    RunQueuedRemovals();
}

void CountingUpdateManager::FlushCommands()
{
    calls.push_back("FlushCommands");
    RunQueuedRemovals();
}

// Carries out the removals in one batch and then empties both queues. A guid that is not in the
// map is skipped, so queuing the same system twice deletes it once: the second pass finds no
// entry.
void CountingUpdateManager::RunQueuedRemovals()
{
    for (Geo::GeoGuid guid : m_QueuedSystemRemovals)
    {
        auto found = systems.find(guid);
        if (found != systems.end())
        {
            delete found->second;
            systems.erase(found);
        }
    }
    for (Geo::GeoGuid guid : m_QueuedProbeSetRemovals)
    {
        // Only the lookup entry goes. The probe set object stays alive in allocatedProbeSets until
        // the double is destroyed, so its pointer can still be inspected after removal.
        probeSets.erase(guid);
    }
    m_QueuedSystemRemovals.clear();
    m_QueuedProbeSetRemovals.clear();
}

Enlighten::BaseSystem* CountingUpdateManager::FindSystem(Geo::GeoGuid guid)
{
    auto found = systems.find(guid);
    return found != systems.end() ? found->second : nullptr;
}

Enlighten::BaseProbeSet* CountingUpdateManager::FindProbeSet(Geo::GeoGuid guid)
{
    auto found = probeSets.find(guid);
    return found != probeSets.end() ? found->second : nullptr;
}

Enlighten::RadSystemSolutionSpace* CountingUpdateManager::AllocateSystemSolutionSpace(const Enlighten::RadSystemCore* core,
                                                                                       Enlighten::IGpuTexture* irradiance,
                                                                                       Enlighten::IGpuTexture* directionality,
                                                                                       int32_t outputFormat)
{
    // The call is logged before the failure switch is checked, so a refused allocation still shows
    // up in the log.
    calls.push_back("AllocateSystemSolutionSpace " + std::to_string(outputFormat));
    if (failSolutionSpace)
        return nullptr;
    // The double owns the space. Each one is a separate heap object, so the pointer handed out
    // stays good when the vector grows.
    spaces.push_back(std::make_unique<Enlighten::RadSystemSolutionSpace>());
    Enlighten::RadSystemSolutionSpace* space = spaces.back().get();
    space->m_Core = core;
    space->m_Textures[0] = irradiance;
    space->m_Textures[1] = directionality;
    space->m_OutputFormat = outputFormat;
    return space;
}

Enlighten::BaseSystem* CountingUpdateManager::AllocateSystem(const Enlighten::InputWorkspace* workspace, const Enlighten::VisibilityData* visibility,
                                                             int32_t flags)
{
    calls.push_back("AllocateSystem " + std::to_string(flags));
    if (failAllocateSystem)
        return nullptr;
    // The new system is not recorded here; the double takes ownership only when AddSystem puts it
    // in the map. With a null workspace the guid keeps its default value.
    AtlasedSystem* system = new AtlasedSystem();
    system->m_InputWorkspace = workspace;
    system->m_VisibilityData = visibility;
    // A system's id is its input workspace's.
    if (workspace != nullptr)
        system->m_Guid = Geo::GeoGuid::FromBytes(workspace->identifier);
    return system;
}

Enlighten::BaseProbeSet* CountingUpdateManager::AllocateProbeSet(const Enlighten::RadProbeSetCore* core, int32_t flags, const float*,
                                                                 int32_t coefficientCount, float* output, uint32_t outputSize)
{
    calls.push_back("AllocateProbeSet " + std::to_string(flags) + " " + std::to_string(coefficientCount) + " " + std::to_string(outputSize));
    Enlighten::BaseProbeSet* probeSet = new Enlighten::BaseProbeSet();
    // The id is read from the core data, which must therefore not be null. WriteProbeSet puts
    // GIGuid(n) in the core header so that tests know which id to expect.
    probeSet->m_Guid = Enlighten::GetProbeSetGuid(*core);
    probeSet->m_Core = core;
    probeSet->m_Output = output;
    probeSet->m_OutputSize = outputSize;
    // Recorded at allocation rather than at addition, so that a set that AddProbeSet refuses is
    // still freed by the destructor.
    allocatedProbeSets.push_back(probeSet);
    return probeSet;
}

// Running the queue first is what makes replacing a system work. After RemoveSystem(g) and
// AddSystem of a new system with guid g, the old object is deleted and the new one takes its
// place; if the queue ran later, it would delete the new one.
bool CountingUpdateManager::AddSystem(Enlighten::BaseSystem* system)
{
    calls.push_back("AddSystem " + GIGuidText(system->m_Guid));
    // The kit runs its commands in order: removals queued before this addition go first.
    RunQueuedRemovals();
    // A system the kit did not take is destroyed by the removal queued for it.
    systems[system->m_Guid] = system;
    return !failAddSystem;
}

bool CountingUpdateManager::AddProbeSet(Enlighten::BaseProbeSet* probeSet)
{
    calls.push_back("AddProbeSet " + GIGuidText(probeSet->m_Guid));
    RunQueuedRemovals();
    // A refused set is not findable, but the removals queued before it have already been carried
    // out.
    if (failAddProbeSet)
        return false;
    probeSets[probeSet->m_Guid] = probeSet;
    return true;
}

void CountingUpdateManager::RemoveSystem(Geo::GeoGuid guid, int32_t flags)
{
    calls.push_back("RemoveSystem " + GIGuidText(guid) + " " + std::to_string(flags));
    // Only queues the guid: FindSystem keeps returning the system until the next Update,
    // FlushCommands, AddSystem or AddProbeSet.
    m_QueuedSystemRemovals.push_back(guid);
}

void CountingUpdateManager::RemoveProbeSet(Geo::GeoGuid guid, int32_t flags)
{
    calls.push_back("RemoveProbeSet " + GIGuidText(guid) + " " + std::to_string(flags));
    m_QueuedProbeSetRemovals.push_back(guid);
}

// Logs the count and reports all of them as released, but frees nothing. The spaces stay in the
// double's list, so tests can still look at them afterwards.
int32_t CountingUpdateManager::ReleaseSolutionSpaces(Enlighten::RadSystemSolutionSpace**, int32_t count)
{
    calls.push_back("ReleaseSolutionSpaces " + std::to_string(count));
    return count;
}

// Runs the command before returning, so its effects, such as recorded lights, can be checked
// straight away. A null command is logged and refused; any other is consumed and must not be used
// again by the caller.
bool CountingUpdateManager::EnqueueCommand(Enlighten::Command* command)
{
    calls.push_back("EnqueueCommand");
    if (command == nullptr)
        return false;
    CountingWorker worker(*this);
    command->Execute(worker);
    // The command is destroyed in place and its memory returned separately, since it must come
    // from Geo's aligned allocator and plain delete would not match that.
    command->~Command();
    Geo::AlignedFree(command);
    return true;
}

// Each call destroys the worker from the call before, so a reference is good only until the next
// call, even one made on another double.
Enlighten::IUpdateManagerWorker& CountingUpdateManager::GetImmediateWorker()
{
    static CountingWorker* s_Worker = nullptr;
    delete s_Worker;
    s_Worker = new CountingWorker(*this);
    return *s_Worker;
}

// Matches by prefix, so Count("AllocateSystem") also counts "AllocateSystemSolutionSpace 22". A
// trailing space, as in "AllocateSystem ", narrows it to the one call.
int CountingUpdateManager::Count(const std::string& prefix) const
{
    int count = 0;
    for (const std::string& call : calls)
        count += call.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return count;
}

// Leaves out flushes but keeps "Update" entries, in call order, so a test can compare the sequence
// of calls without depending on how often the manager flushes.
std::vector<std::string> CountingUpdateManager::Changes() const
{
    std::vector<std::string> changes;
    for (const std::string& call : calls)
        if (call != "FlushCommands")
            changes.push_back(call);
    return changes;
}

// ---- The fixture -------------------------------------------------------------------------------

Hash128 GIDataHash(int n) { return Hash128(uint64_t(n), 0x100); }
// The second word keeps the kinds of hash apart: 0x100 for data files, 0x200 for guids, 0x300 for
// renderer instances and 0x400 for atlases. The same n can thus be used for each without two of
// them being equal.
Hash128 GIGuid(int n) { return Hash128(uint64_t(n), 0x200); }

// The device, format caps and lightmap settings are all in place before the manager is
// constructed, and the kit is attached last.
void GIManagerTest::SetUp()
{
    GIDataTest::SetUp();
    char working[4096];
    previousWorkingFolder = getcwd(working, sizeof(working)) != nullptr ? working : "";
    ASSERT_EQ(0, chdir(folder.c_str()));
    CreateAsyncReadManager();
    SetGfxDeviceForTests(&device);
    // The device samples the shared-exponent and half-float formats.
    for (int format : {22, 17})
        GetGraphicsCaps().formatCaps[GetGraphicsFormat(format, false)] |= 1u << kFormatSampleBit;
    settings = CreateObjectOfType<LightmapSettings>();
    SetManagerInSlot(kLightmapSettingsSlot, settings);
    // Format 22 is one of the two made sampleable above.
    SetGIIrradianceTextureFormat(22);
    manager = std::make_unique<EnlightenRuntimeManager>();
    manager->m_UpdateManager = &kit;
}

void GIManagerTest::TearDown()
{
    // The manager goes first, while the device, settings and read manager it was created with
    // still exist.
    manager.reset();
    // Resets all caps, not just the two sample bits, so nothing set by a test carries over to the
    // next one.
    GetGraphicsCaps() = GraphicsCaps();
    // The slot is cleared before the settings are deleted, so it never points at a dead object.
    SetManagerInSlot(kLightmapSettingsSlot, nullptr);
    DeleteEngineObject(settings);
    DestroyAsyncReadManager();
    SetGfxDeviceForTests(nullptr);
    EXPECT_EQ(0, chdir(previousWorkingFolder.c_str()));
    GIDataTest::TearDown();
}

// Writes the sample data, then the core and input workspace again with GIGuid(n) in their first 16
// bytes. The files go under GIDataHash(n), but the double takes a system's id from the workspace
// identifier, so without this step the id would not match the mapping.
void GIManagerTest::WriteSystem(int n, int width, int height)
{
    ASSERT_TRUE(giwriter::WriteSampleSystem(folder, GIDataHash(n), width, height));
    giwriter::SystemCoreContent core = giwriter::SampleSystemCore(width, height);
    const Hash128 guid = GIGuid(n);
    memcpy(core.header, guid.bytes, 16);
    ASSERT_TRUE(giwriter::WriteFile(folder, GIDataHash(n), giwriter::kSystemCoreTag, giwriter::WriteSystemCore(core)));
    giwriter::InputWorkspaceContent workspace = giwriter::SampleInputWorkspace();
    memcpy(workspace.identifier, guid.bytes, 16);
    ASSERT_TRUE(giwriter::WriteFile(folder, GIDataHash(n), giwriter::kInputWorkspaceTag, giwriter::WriteInputWorkspace(workspace)));
}

void GIManagerTest::WriteProbeSet(int n, int count)
{
    ASSERT_TRUE(giwriter::WriteSampleProbeSet(folder, GIDataHash(n), count));
    giwriter::ProbeSetCoreContent core = giwriter::SampleProbeSetCore(count);
    const Hash128 guid = GIGuid(n);
    memcpy(core.header, guid.bytes, 16);
    ASSERT_TRUE(giwriter::WriteFile(folder, GIDataHash(n), giwriter::kProbeSetCoreTag, giwriter::WriteProbeSetCore(core)));
}

// Appends one system and its renderers. Systems are numbered by call order, and that index is what
// MapAtlas expects as firstSystem.
void GIManagerTest::MapSystem(int n, int atlasIndex, int offsetX, int offsetY, std::vector<int32_t> renderers)
{
    EnlightenSceneMapping& mapping = Mapping();
    EnlightenSystemInformation system;
    // Taken before the renderers are appended, so it marks the start of this system's run. With 3
    // renderers already mapped and 2 passed in, the index is 3 and the size 2, covering entries 3
    // and 4.
    system.rendererIndex = uint32_t(mapping.m_Renderers.size());
    system.rendererSize = uint32_t(renderers.size());
    system.atlasIndex = atlasIndex;
    system.atlasOffsetX = offsetX;
    system.atlasOffsetY = offsetY;
    system.inputSystemHash = GIGuid(n);
    system.radiositySystemHash = GIDataHash(n);
    for (int32_t renderer : renderers)
    {
        EnlightenRendererInformation information;
        information.renderer = renderer;
        // The system is pushed only after this loop, so the current size is the index it is about
        // to get.
        information.systemId = int32_t(mapping.m_Systems.size());
        information.instanceHash = Hash128(uint64_t(renderer), 0x300);
        mapping.m_Renderers.push_back(information);
    }
    mapping.m_Systems.push_back(system);
    // Rebuilt once both lists are complete, so that the index covers the new renderers.
    mapping.BuildRendererIndex();
}

void GIManagerTest::MapAtlas(int atlasHashNumber, int atlasSize, int firstSystem)
{
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = atlasSize;
    atlas.atlasHash = Hash128(uint64_t(atlasHashNumber), 0x400);
    atlas.firstSystemId = firstSystem;
    Mapping().m_SystemAtlases.push_back(atlas);
}

// Each pair is a set number and its probe count. The stored form is written out and read back into
// a real LightProbes object, which the settings then refer to by instance id.
LightProbes* GIManagerTest::SetProbes(const std::vector<std::pair<int, int>>& sets)
{
    serializedwriter::StoredLightProbes stored;
    int offset = 0;
    for (const auto& set : sets)
    {
        serializedwriter::StoredProbeSet entry;
        const Hash128 hash = GIDataHash(set.first);
        memcpy(entry.hash.bytes, hash.bytes, 16);
        // Sets lie back to back in one probe array: {1, 4} and {2, 3} get offsets 0 and 4, and the
        // total of 7 sizes the position, baked and occlusion lists below.
        entry.offset = offset;
        entry.size = set.second;
        stored.sets.push_back(entry);
        offset += set.second;
    }
    for (int i = 0; i < offset; ++i)
    {
        stored.positions.push_back({float(i), 1.0f, 0.0f});
        stored.baked.push_back(serializedwriter::StoredProbeSH());
        stored.occlusion.push_back(serializedwriter::StoredProbeOcclusion());
    }
    TypeTree tree;
    GenerateTypeTreeOf(stored, tree);
    serializedwriter::SerializedFileWriter writer;
    serializedwriter::RawObject raw;
    raw.localID = 1;
    raw.classID = ClassID::LightProbes;
    // The writer is given the address of the tree and a lambda that refers to stored, so both must
    // stay alive until WriteAndReadBack has returned.
    raw.tree = &tree;
    writer.AddWrittenObject(raw, [&](StreamWriteTransfer& transfer) { stored.Transfer(transfer); });
    LightProbes* probes = CreateObjectOfType<LightProbes>();
    EXPECT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *probes));
    EXPECT_EQ(offset, probes->GetProbeCount());
    settings->SetLightProbesID(probes->GetInstanceID());
    return probes;
}

// Looks in the manager's own map, not the double's, and by guid rather than data hash. Null means
// the manager holds no system for n.
AtlasedSystem* GIManagerTest::System(int n)
{
    auto found = manager->m_Systems.find(GIGuid(n));
    return found != manager->m_Systems.end() ? found->second : nullptr;
}
