/*
 * Builds small object graphs, runs the unused-asset pass through the loading services and checks
 * which objects are left. An asset stays when something keeps it: a scene component, a hide flag,
 * a script field, a counted reference, an object a behaviour holds, or a root marked by a
 * callback. Ids of objects that are expected to go are read before the pass, since their pointers
 * are dead after it. Doubles are set in the fixture's services record, which takes effect only
 * when installed again. Callbacks go into a global list, so a test must also take them out.
 */
#include <string>
#include <vector>

#include "Runtime/Misc/Assets/AssetReferenceStorage.h"
#include "Runtime/Misc/Assets/AssetsLayer.h"
#include "Runtime/Misc/Assets/ResourceManager.h"
#include "Runtime/Misc/Assets/UnusedAssetCollection.h"
#include "Runtime/Misc/Assets/Tests/AssetsTestSupport.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    std::vector<int32_t>& DisabledScripts()
    {
        static std::vector<int32_t> ids;
        return ids;
    }
    std::vector<int32_t>& BatchDeleted()
    {
        static std::vector<int32_t> ids;
        return ids;
    }
    void DisableDouble(Object& behaviour) { DisabledScripts().push_back(behaviour.GetInstanceID()); }
    // With this double installed the pass leaves deleting to it, so it must really delete: if it
    // only noted the ids, the objects would still be registered when the test looks for them.
    void BatchDeleteDouble(const int32_t* ids, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            BatchDeleted().push_back(ids[i]);
            DeleteEngineObject(FindRegisteredObject(ids[i]));
        }
    }

    // The callback is given nothing but the collector, so the id of the object to mark has to be
    // passed through this static, set before the pass runs.
    int32_t s_SceneRootID = 0;
    void MarkSceneRootThroughLoadingServices(GenericSlowGarbageCollector& collector)
    {
        // Marks through the service member that the layer filled, not through the collector
        // directly, so that member is tested as well.
        GetLoadingServices().markInstanceIDUsed(s_SceneRootID, collector);
    }

    bool ContainsID(const std::vector<int32_t>& ids, int32_t id)
    {
        for (int32_t entry : ids)
            if (entry == id)
                return true;
        return false;
    }

    class UnusedAssetCollectionTest : public AssetsTest
    {
    protected:
        void SetUp() override
        {
            AssetsTest::SetUp();
            InstallAssetsLayer();
            // The environment's script behaviours are doubles, not the script component the layer's
            // own members call: each test installs the doubles it needs.
            InstallAssetsServices(assetsServices);
            // Both lists are statics and would still hold the ids of the test before.
            DisabledScripts().clear();
            BatchDeleted().clear();
            // Leftovers of the environment's start go in a first pass.
            GetLoadingServices().collectUnusedAssets(1);
        }

        // A new material is unused until a test links it to something. Its reference is what the
        // pass follows from it: once the material is reached, the referenced object stays too.
        ReferencingAsset* NewMaterial(Object* reference = nullptr)
        {
            ReferencingAsset* material = CreateObjectOfType<ReferencingAsset>();
            material->reference = reference;
            return material;
        }
        PlainAsset* NewTexture() { return CreateObjectOfType<PlainAsset>(); }
        // The renderer sits on a game object in the scene, which is enough to keep it; its
        // material, and what that refers to, then stay as well.
        RendererDouble* NewRenderer(Object* material)
        {
            RendererDouble* renderer = AddComponent<RendererDouble>(NewGameObject("renderer"));
            renderer->material = material;
            return renderer;
        }
        void Collect()
        {
            // Notes how much has been printed so far, so that PrintedByLastPass cuts off
            // everything before this pass's report.
            ResetPrinted();
            GetLoadingServices().collectUnusedAssets(1);
        }
        void ResetPrinted() { printedBefore = Printed().size(); }
        std::string PrintedByLastPass() const { return Printed().substr(printedBefore); }

        size_t printedBefore = 0;
    };
}

TEST_F(UnusedAssetCollectionTest, UnreferencedAssetsGoAndWhatTheRootsReachStays)
{
    PlainAsset* sceneTexture = NewTexture();
    ReferencingAsset* sceneMaterial = NewMaterial(sceneTexture);
    NewRenderer(sceneMaterial);
    PlainAsset* keptTexture = NewTexture();
    ReferencingAsset* kept = NewMaterial(keptTexture);
    // Nothing refers to this material. The flag value alone keeps it, and its texture stays only
    // because the material does.
    kept->SetHideFlags(32);
    PlainAsset* unusedTexture = NewTexture();
    ReferencingAsset* unused = NewMaterial(unusedTexture);  // references, but nothing reaches it
    const int32_t unusedID = unused->GetInstanceID();
    const int32_t unusedTextureID = unusedTexture->GetInstanceID();

    Collect();
    EXPECT_TRUE(IsAlive(sceneMaterial->GetInstanceID()));
    EXPECT_TRUE(IsAlive(sceneTexture->GetInstanceID()));
    EXPECT_TRUE(IsAlive(kept->GetInstanceID()));
    EXPECT_TRUE(IsAlive(keptTexture->GetInstanceID()));
    EXPECT_FALSE(IsAlive(unusedID));
    EXPECT_FALSE(IsAlive(unusedTextureID));
    // The two are the unused material and its texture. The object count is read after the pass, so
    // the report has to give the number that is left, not the number before.
    EXPECT_NE(PrintedByLastPass().find("\nUnloading 2 unused Assets to reduce memory usage. Loaded Objects now: " +
                                      std::to_string(GetRegisteredObjectCount()) + ".\n"),
              std::string::npos);
}

TEST_F(UnusedAssetCollectionTest, WithNothingUnusedTheReportSaysZeroAndTheCountStays)
{
    NewRenderer(NewMaterial(NewTexture()));
    const size_t before = GetRegisteredObjectCount();
    Collect();
    EXPECT_EQ(GetRegisteredObjectCount(), before);
    const std::string printed = PrintedByLastPass();
    // Position 0 means that the report is the first thing the pass prints; the test above accepts
    // it anywhere.
    EXPECT_EQ(printed.find("\nUnloading 0 unused Assets to reduce memory usage. Loaded Objects now: " + std::to_string(before) + ".\n"), 0u);
    const size_t total = printed.find("Total: ");
    ASSERT_NE(total, std::string::npos);
    // The times differ from run to run, so only the fixed text between them is looked for. Each
    // search starts at "Total: ", so the parts must follow it, but their order among themselves is
    // not checked.
    EXPECT_NE(printed.find(" ms (FindLiveObjects: ", total), std::string::npos);
    EXPECT_NE(printed.find(" ms CreateObjectMapping: ", total), std::string::npos);
    EXPECT_NE(printed.find(" ms MarkObjects: ", total), std::string::npos);
    EXPECT_NE(printed.find(" ms  DeleteObjects: ", total), std::string::npos);
    // The ending is six characters long: four for " ms)" and two line ends, with nothing printed
    // after them. The subtraction cannot wrap, because the seven characters of "Total: " were
    // found above.
    EXPECT_EQ(printed.substr(printed.size() - 6), " ms)\n\n");
}

// The resource manager is a root, but listing an asset by path does not keep it loaded: a resource
// nothing else uses goes with what only it referenced, one a scene uses stays.
TEST_F(UnusedAssetCollectionTest, AResourceListedOnlyByTheResourceManagerIsUnloaded)
{
    PlainAsset* texture = NewTexture();
    ReferencingAsset* unused = NewMaterial(texture);
    ReferencingAsset* used = NewMaterial();
    NewRenderer(used);
    ResourceManager* resources = CreateObjectOfType<ResourceManager>();
    dynamic_array<ResourceContainerEntry> container(kMemTempAlloc);
    container.push_back(ResourceContainerEntry{core::string("materials/unused"), PPtr<Object>(unused)});
    container.push_back(ResourceContainerEntry{core::string("materials/used"), PPtr<Object>(used)});
    resources->SetTables(container, dynamic_array<ResourceManager_Dependency>(kMemTempAlloc));
    // The slot is global, so what it held is saved here and put back as soon as the pass is over,
    // before this test's manager is deleted.
    GameManager* previous = GetManagerInSlot(kResourceManagerSlot);
    SetManagerInSlot(kResourceManagerSlot, resources);
    const int32_t unusedID = unused->GetInstanceID();
    const int32_t textureID = texture->GetInstanceID();

    Collect();
    SetManagerInSlot(kResourceManagerSlot, previous);
    EXPECT_TRUE(IsAlive(resources->GetInstanceID()));
    EXPECT_TRUE(IsAlive(used->GetInstanceID()));
    EXPECT_FALSE(IsAlive(unusedID));
    EXPECT_FALSE(IsAlive(textureID));
    DeleteEngineObject(resources);
}

TEST_F(UnusedAssetCollectionTest, AnAssetReachedOnlyThroughAScriptFieldStays)
{
    GameObject* gameObject = NewGameObject("holder");
    ScriptBehaviourDouble* holder = AddScript(gameObject, AssetHolderClass());
    PlainAsset* held = NewTexture();
    ReferencingAsset* heldMaterial = NewMaterial(held);
    PlainAsset* wrappedOnly = NewTexture();  // has a wrapper, but no script field holds it
    // The chain under test runs from the script's managed field to the wrapper, from there to the
    // material, and from the material to its texture.
    SetHolderTarget(holder->GetCachedScriptingObject(), CreateScriptingWrapper(classes.object, *heldMaterial));
    ASSERT_NE(CreateScriptingWrapper(classes.object, *wrappedOnly), nullptr);
    const int32_t wrappedOnlyID = wrappedOnly->GetInstanceID();

    Collect();
    EXPECT_TRUE(IsAlive(heldMaterial->GetInstanceID()));
    EXPECT_TRUE(IsAlive(held->GetInstanceID()));  // reached from the held asset's own fields
    EXPECT_FALSE(IsAlive(wrappedOnlyID));

    // Once the field lets go, the next pass unloads it.
    const int32_t heldID = heldMaterial->GetInstanceID();
    SetHolderTarget(holder->GetCachedScriptingObject(), nullptr);
    Collect();
    EXPECT_FALSE(IsAlive(heldID));
}

TEST_F(UnusedAssetCollectionTest, ReleasingTheLastAssetReferenceLetsTheNextPassUnloadIt)
{
    const int32_t asset = NewTexture()->GetInstanceID();
    AssetReferenceHandle first;
    AssetReferenceHandle second;
    AcquireAssetReference(first, asset);
    // Two handles on one asset share one count. The asset must survive every pass until both are
    // released, so the count goes 2, 1, 0 and only the last pass unloads it.
    AcquireAssetReference(second, asset);
    EXPECT_EQ(GetAssetReferenceCount(asset), 2);

    Collect();
    EXPECT_TRUE(IsAlive(asset));

    AssetReferenceHandle empty;
    AssetReferenceHandle unknown{asset + 1000};
    ReleaseAssetReference(empty);    // a handle of 0 does nothing
    ReleaseAssetReference(unknown);  // an id the storage does not hold changes nothing
    EXPECT_EQ(GetAssetReferenceCount(asset), 2);
    ReleaseAssetReference(first);
    EXPECT_EQ(first.instanceID, 0);
    ReleaseAssetReference(first);  // a second release does not take the other holder's reference
    EXPECT_EQ(GetAssetReferenceCount(asset), 1);
    Collect();
    EXPECT_TRUE(IsAlive(asset));

    // Filled by hand and never acquired, so it stands for no reference of its own; the one still
    // counted belongs to the second handle.
    AssetReferenceHandle reset{asset};
    ResetHandle(reset);
    EXPECT_EQ(reset.instanceID, 0);
    ReleaseAssetReference(second);
    EXPECT_EQ(GetAssetReferenceCount(asset), 0);
    Collect();
    EXPECT_FALSE(IsAlive(asset));
}

TEST_F(UnusedAssetCollectionTest, UnusedScriptObjectsAreDisabledFirstAndEverythingGoesToTheBatchDeletion)
{
    assetsServices.disableScript = &DisableDouble;
    assetsServices.deleteObjectsByInstanceID = &BatchDeleteDouble;
    InstallAssetsServices(assetsServices);
    // It has no game object, so nothing in the scene reaches it and the pass treats it as unused.
    // The script attached to a game object must be neither disabled nor deleted.
    ScriptBehaviourDouble* loose = CreateObjectOfType<ScriptBehaviourDouble>();  // a scriptable object
    ScriptBehaviourDouble* attached = AddScript(NewGameObject("scene"), classes.player);
    const int32_t looseID = loose->GetInstanceID();
    const int32_t textureID = NewTexture()->GetInstanceID();

    Collect();
    // Compared as a whole list: the loose script is disabled exactly once, and the unused texture,
    // which is no script, not at all. The deleted ids are only searched, so their order does not
    // matter.
    EXPECT_EQ(DisabledScripts(), (std::vector<int32_t>{looseID}));
    EXPECT_TRUE(ContainsID(BatchDeleted(), looseID));
    EXPECT_TRUE(ContainsID(BatchDeleted(), textureID));
    EXPECT_FALSE(ContainsID(BatchDeleted(), attached->GetInstanceID()));
    EXPECT_FALSE(IsAlive(looseID));
}

TEST_F(UnusedAssetCollectionTest, ExtraRootsMarkThroughTheLoadingServicesMarking)
{
    PlainAsset* texture = NewTexture();
    ReferencingAsset* root = NewMaterial(texture);
    s_SceneRootID = root->GetInstanceID();
    GetGlobalCallbacks().onCollectUnusedAssetRoots.Register(&MarkSceneRootThroughLoadingServices);
    Collect();
    // Taken out right after the pass; left in the global list, the callback would keep marking in
    // the passes of later tests.
    GetGlobalCallbacks().onCollectUnusedAssetRoots.Unregister(&MarkSceneRootThroughLoadingServices);
    EXPECT_TRUE(IsAlive(root->GetInstanceID()));
    EXPECT_TRUE(IsAlive(texture->GetInstanceID()));
}

namespace
{
    // The managed object that behaviours are said to hold outside their fields. While it is null,
    // the visitor reports nothing.
    ScriptingObjectPtr s_HeldByHandle = nullptr;
    void VisitHeldDouble(Object&, void (*visit)(ScriptingObjectPtr, void*), void* state)
    {
        if (s_HeldByHandle != nullptr)
            visit(s_HeldByHandle, state);
    }

    // Loads something in the middle of a pass, which the pass must not allow to go unnoticed. The
    // pointer is dropped, since the test compares only object counts.
    void CreateAssetWhileMarking(GenericSlowGarbageCollector&) { (void)CreateObjectOfType<PlainAsset>(); }
}

TEST_F(UnusedAssetCollectionTest, WhatABehaviourHoldsThroughHandlesStays)
{
    GameObject* gameObject = NewGameObject("coroutines");
    // This behaviour's own field stays empty; it is there so that the pass has a behaviour to ask
    // for held objects.
    AddScript(gameObject, AssetHolderClass());
    ReferencingAsset* held = NewMaterial();
    s_HeldByHandle = ScriptingObjectNew(AssetHolderClass());
    // The held object is no asset itself but has one in its field, so the pass must look into the
    // fields of what the visitor reports.
    SetHolderTarget(s_HeldByHandle, CreateScriptingWrapper(classes.object, *held));
    assetsServices.visitHeldManagedObjects = &VisitHeldDouble;
    InstallAssetsServices(assetsServices);

    Collect();
    EXPECT_TRUE(IsAlive(held->GetInstanceID()));
    // The visitor stays installed but now has nothing to report, so the next pass finds no way to
    // the material.
    s_HeldByHandle = nullptr;
    const int32_t heldID = held->GetInstanceID();
    Collect();
    EXPECT_FALSE(IsAlive(heldID));
}

TEST_F(UnusedAssetCollectionTest, APrefabHeldByAScriptFieldStaysWithItsHierarchy)
{
    GameObject* prefab = NewGameObject("prefab");
    GameObject* child = NewGameObject("prefab child", prefab);
    PlainAsset* texture = NewTexture();
    RendererDouble* renderer = AddComponent<RendererDouble>(child);
    renderer->material = NewMaterial(texture);
    const std::vector<Object*> parts = {prefab, prefab->GetComponentPtrAtIndex(0), child, child->GetComponentPtrAtIndex(0), renderer};
    // Marked persistent, these objects count as assets and no longer as part of the scene. Without
    // the flag they would stay on their own, as other renderers here do, and the script field
    // would prove nothing.
    for (Object* part : parts)
        Object::SetPersistentFlag(part, true);
    ScriptBehaviourDouble* holder = AddScript(NewGameObject("scene"), AssetHolderClass());
    // The field holds only the top game object. Child, components, material and texture must be
    // reached from there.
    SetHolderTarget(holder->GetCachedScriptingObject(), CreateScriptingWrapper(classes.gameObject, *prefab));

    Collect();
    for (Object* part : parts)
        EXPECT_TRUE(IsAlive(part->GetInstanceID())) << part->GetClassName();
    EXPECT_TRUE(IsAlive(renderer->material.GetInstanceID()));
    EXPECT_TRUE(IsAlive(texture->GetInstanceID()));

    // Let go of, the whole prefab goes with what only it referenced.
    std::vector<int32_t> ids;
    for (Object* part : parts)
        ids.push_back(part->GetInstanceID());
    // Read through the renderer while it still exists; after the second pass neither it nor the
    // material can be asked.
    ids.push_back(renderer->material.GetInstanceID());
    ids.push_back(texture->GetInstanceID());
    SetHolderTarget(holder->GetCachedScriptingObject(), nullptr);
    Collect();
    for (int32_t id : ids)
        EXPECT_FALSE(IsAlive(id)) << id;
}

TEST_F(UnusedAssetCollectionTest, AnObjectCreatedWhileMarkingIsReportedAndNotUnloaded)
{
    MonoLogCapture log;
    GetGlobalCallbacks().onCollectUnusedAssetRoots.Register(&CreateAssetWhileMarking);
    const size_t before = GetRegisteredObjectCount();
    Collect();
    GetGlobalCallbacks().onCollectUnusedAssetRoots.Unregister(&CreateAssetWhileMarking);
    EXPECT_EQ(log.Count("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes."), 1);
    // One more than before: the new object is still there although nothing refers to it, and
    // nothing else was unloaded. The count was taken before the pass, so it does not include that
    // object.
    EXPECT_EQ(GetRegisteredObjectCount(), before + 1);
}
