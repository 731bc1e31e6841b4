// The persistent manager's tables: file indexes of paths, instance ids of file objects, the
// translation of pointers between files, load errors, unpersistent objects and unloading; and
// objects loaded on demand when an instance id is resolved.
#include <algorithm>
#include <string>
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/Tests/PersistentTestSupport.h"

using namespace serializedwriter;

namespace
{
    // Fixture for tests that write small serialized files to disk and then ask the manager about
    // them. Several tests expect exact instance ids, such as 2 for the first file object, so each
    // test relies on a manager that has given out no ids yet.
    class PersistentManagerTest : public PersistentTest
    {
    protected:
        // The asset is a live object with an instance id of its own, and this helper does not
        // delete it. Tests that must tell a loaded object from the one that was written call
        // DeleteAllObjects after writing.
        SavedAsset* NewAsset(const char* name, float value)
        {
            SavedAsset* asset = CreateObjectOfType<SavedAsset>();
            asset->name = name;
            asset->value = value;
            return asset;
        }

        // A file of assets with the given local ids, named after the file.
        std::string WriteAssets(const std::string& name, std::initializer_list<int64_t> localIDs, Options options = Options())
        {
            SerializedFileWriter writer;
            writer.options = options;
            // Each object carries its origin in its name, so local id 1 in scene.assets is called
            // "scene.assets#1" and a test can tell which file a loaded object came from.
            for (int64_t id : localIDs)
                writer.AddObject(*NewAsset((name + "#" + std::to_string(id)).c_str(), float(id)), id);
            return Write(writer, name);
        }

        // The file index need not belong to a registered path. The id tests use indexes such as
        // 70000 without inserting a path first, because the mapping works on the bare numbers.
        SerializedObjectIdentifier Identifier(int32_t file, int64_t local)
        {
            SerializedObjectIdentifier identifier;
            identifier.serializedFileIndex = file;
            identifier.localIdentifierInFile = local;
            return identifier;
        }

        // Keeps the recorded order and drops events that are not awakes. Call TakeEvents first to
        // discard what was recorded while the test built its objects, or those awakes may be
        // counted too.
        std::vector<std::string> AwakeEvents()
        {
            std::vector<std::string> awake;
            for (const std::string& event : TakeEvents())
                if (event.find(":Awake") != std::string::npos)
                    awake.push_back(event);
            return awake;
        }
    };
}

TEST_F(PersistentManagerTest, TheObjectModelReachesWhicheverManagerExistsAndNoneAfterItIsDestroyed)
{
    // The installer ran once (set-up); the record follows the instance without being installed again.
    ASSERT_NE(GetPersistentManager(), nullptr);
    EXPECT_EQ(GetObjectPersistence(), static_cast<ObjectPersistenceInterface*>(GetPersistentManager()));
    DestroyPersistentManager();
    EXPECT_EQ(GetObjectPersistence(), nullptr);
    CreatePersistentManager();
    EXPECT_EQ(GetObjectPersistence(), static_cast<ObjectPersistenceInterface*>(GetPersistentManager()));

    // A second installer run changes nothing; an empty record answers no manager.
    InstallPersistentLayer();
    EXPECT_EQ(GetObjectPersistence(), static_cast<ObjectPersistenceInterface*>(GetPersistentManager()));
    // The services are shared state that outlives this check, so they are copied before the reset
    // and put back at the end. Without that, the object model would stay cut off from the manager.
    const ObjectServices installed = GetObjectServices();
    ResetObjectServices();
    EXPECT_EQ(GetObjectPersistence(), nullptr);
    InstallObjectServices(installed);
}

TEST_F(PersistentManagerTest, PathsOfRealFilesMatchExactlyAndPlayerDataNamesIgnoreCase)
{
    PersistentManager& pm = PM();
    const int32_t lower = pm.InsertPathName("data/level.assets", true);
    const int32_t upper = pm.InsertPathName("data/Level.assets", true);
    EXPECT_NE(lower, upper);
    EXPECT_EQ(pm.InsertPathName("data/level.assets", false), lower);
    // With false the call only looks up: an unknown path gives -1 and takes no index. The next
    // line proves it, since the same path inserted with true gets upper + 1 and not upper + 2.
    EXPECT_EQ(pm.InsertPathName("data/LEVEL.assets", false), -1);
    EXPECT_EQ(pm.InsertPathName("data/LEVEL.assets", true), upper + 1);

    // The built-in resources are names inside the player data: any case names the one file.
    const int32_t builtin = pm.InsertPathName("Library/Velto Default Resources", true);
    EXPECT_EQ(pm.InsertPathName("library/velto default resources", true), builtin);
    // The index keeps the spelling it was first inserted with; a later lookup in another case does
    // not change it.
    EXPECT_STREQ(pm.PathIndexToPathName(builtin).c_str(), "Library/Velto Default Resources");
    EXPECT_STREQ(pm.PathIndexToFileIdentifier(builtin).pathName.c_str(), "Library/Velto Default Resources");

    // So are names the remap table places elsewhere.
    pm.SetPathRemap("resources/extra", Path("extra.assets").c_str());
    pm.SetPathRemap("RESOURCES/EXTRA", "ignored: the first entry stays");
    EXPECT_STREQ(pm.RemapPathName("Resources/Extra").c_str(), Path("extra.assets").c_str());
    // These two spellings share one index only because the remap table has an entry for the name,
    // so this check must come before the entry is removed below.
    EXPECT_EQ(pm.InsertPathName("Resources/Extra", true), pm.InsertPathName("resources/extra", true));
    // An empty target removes the entry. The name is then treated as an ordinary path again and
    // comes back as an absolute path.
    pm.SetPathRemap("resources/extra", "");
    EXPECT_STREQ(pm.RemapPathName("resources/extra").c_str(), PathToAbsolutePath("resources/extra").c_str());
}

TEST_F(PersistentManagerTest, TwoFilesWhoseNamesDifferOnlyInCaseLoadTheirOwnObjects)
{
    const std::string lower = WriteAssets("scene.assets", { 1 });
    const std::string upper = WriteAssets("Scene.assets", { 1 });
    // Both files use local id 1, so the path is the only thing that keeps the two instance ids
    // apart.
    const int32_t a = PM().GetInstanceIDFromPathAndLocalID(lower.c_str(), 1);
    const int32_t b = PM().GetInstanceIDFromPathAndLocalID(upper.c_str(), 1);
    ASSERT_NE(a, b);
    SavedAsset* first = dynamic_engine_cast<SavedAsset>(ResolveInstanceID(a));
    SavedAsset* second = dynamic_engine_cast<SavedAsset>(ResolveInstanceID(b));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->name.c_str(), "scene.assets#1");
    EXPECT_STREQ(second->name.c_str(), "Scene.assets#1");
}

TEST_F(PersistentManagerTest, FileObjectsGetPositiveEvenInstanceIDsThatStay)
{
    PersistentManager& pm = PM();
    // SerializedObjectIdentifierToInstanceID is called with the manager locked throughout these
    // tests, whereas GetInstanceIDFromPathAndLocalID is called without the lock.
    pm.Lock(kMutexLock);
    // Ids are handed out in request order in steps of two: three new identifiers get 2, 4 and 6.
    // Asking for a known identifier returns its id again, and a file index of -1 gives 0, the null
    // id.
    EXPECT_EQ(pm.SerializedObjectIdentifierToInstanceID(Identifier(0, 10)), 2);
    EXPECT_EQ(pm.SerializedObjectIdentifierToInstanceID(Identifier(0, 11)), 4);
    EXPECT_EQ(pm.SerializedObjectIdentifierToInstanceID(Identifier(1, 10)), 6);
    EXPECT_EQ(pm.SerializedObjectIdentifierToInstanceID(Identifier(0, 10)), 2);
    EXPECT_EQ(pm.SerializedObjectIdentifierToInstanceID(Identifier(-1, 10)), 0);

    SerializedObjectIdentifier back;
    ASSERT_TRUE(pm.InstanceIDToSerializedObjectIdentifier(6, back));
    EXPECT_EQ(back.serializedFileIndex, 1);
    EXPECT_EQ(back.localIdentifierInFile, 10);
    // 8 would be the next id but belongs to nothing yet. A failed lookup also resets its output:
    // back held file 1 and local id 10 and must now read -1 and 0, so a caller cannot go on with
    // old values.
    EXPECT_FALSE(pm.InstanceIDToSerializedObjectIdentifier(8, back));
    EXPECT_EQ(back.serializedFileIndex, -1);
    EXPECT_EQ(back.localIdentifierInFile, 0);
    pm.Unlock(kMutexLock);

    // The object model asks through its seam.
    SerializedObjectIdentifier viaObjects;
    // Id 4 was given to local id 11 of file 0 above.
    EXPECT_TRUE(InstanceIDToFileAndPathID(4, viaObjects));
    EXPECT_EQ(viaObjects.localIdentifierInFile, 11);
}

TEST_F(PersistentManagerTest, LocalIDsOfEverySizeMapBothWaysUntilTheirObjectIsMadeUnpersistent)
{
    PersistentManager& pm = PM();
    pm.Lock(kMutexLock);
    // Small, large, huge and negative local ids; one file far past the others.
    const SerializedObjectIdentifier identifiers[] = {
        Identifier(0, 1),       Identifier(0, 16383), Identifier(0, 16384),        Identifier(0, int64_t(1) << 40),
        Identifier(0, -7),      Identifier(1, 2),     Identifier(1, 100000),       Identifier(70000, 3),
        Identifier(2, 20000),
    };
    std::vector<int32_t> ids;
    for (const SerializedObjectIdentifier& identifier : identifiers)
        ids.push_back(pm.SerializedObjectIdentifierToInstanceID(identifier));
    // File 2 fills up to past the local id it was first asked for.
    std::vector<int32_t> fill;
    // Local id 20000 is skipped because it already got id 18 as the ninth entry of the array. The
    // loop therefore adds 20000 new ids, running from 20 to 40018.
    for (int64_t local = 1; local <= 20001; ++local)
        if (local != 20000)
            fill.push_back(pm.SerializedObjectIdentifierToInstanceID(Identifier(2, local)));

    for (size_t i = 0; i < ids.size(); ++i)
    {
        // The entry at index i was the request number i + 1, so the ids run from 2 to 18. They are
        // checked after the fill to show that a growing file 2 leaves existing mappings intact.
        EXPECT_EQ(ids[i], int32_t(2 * (i + 1))) << i;
        EXPECT_EQ(pm.SerializedObjectIdentifierToInstanceID(identifiers[i]), ids[i]) << i;
        SerializedObjectIdentifier back;
        ASSERT_TRUE(pm.InstanceIDToSerializedObjectIdentifier(ids[i], back)) << i;
        EXPECT_TRUE(back == identifiers[i]) << i;
    }
    EXPECT_EQ(fill.front(), ids.back() + 2);
    EXPECT_EQ(fill.back(), fill.front() + 2 * 19999);
    // Local id n sits at index n - 1 up to 19999. The skipped 20000 shifts only the last one, so
    // 20001 is at index 19999.
    EXPECT_EQ(pm.SerializedObjectIdentifierToInstanceID(Identifier(2, 19999)), fill[19998]);
    pm.Unlock(kMutexLock);

    // An unpersistent object's identifier is forgotten both ways; asking again gives a new id.
    const int32_t highest = fill.back();
    for (size_t i = 0; i < ids.size(); ++i)
    {
        // No object was created for these ids, so this exercises the mapping alone.
        pm.MakeObjectUnpersistent(ids[i], 0);
        SerializedObjectIdentifier back;
        EXPECT_FALSE(pm.InstanceIDToSerializedObjectIdentifier(ids[i], back)) << i;
        pm.Lock(kMutexLock);
        // Freed ids are not reused. With 40018 as the highest id so far, the first identifier
        // comes back as 40020 and the ninth as 40036.
        EXPECT_EQ(pm.SerializedObjectIdentifierToInstanceID(identifiers[i]), highest + 2 * int32_t(i + 1)) << i;
        pm.Unlock(kMutexLock);
    }
}

TEST_F(PersistentManagerTest, APreallocatedBlockMapsItsFileWithoutEntries)
{
    PersistentManager& pm = PM();
    pm.Lock(kMutexLock);
    // Uses up id 2, so the block below starts at 4 and not at the first id.
    pm.SerializedObjectIdentifierToInstanceID(Identifier(2, 1));   // 2
    const int32_t start = pm.PreallocateInstanceIDBlock(5, 3);
    EXPECT_EQ(start, 4);
    // Inside the block the id is computed from the local id as start + 2 * local. For local id 3
    // that is 4 + 6 = 10, the last id of the block.
    EXPECT_EQ(pm.SerializedObjectIdentifierToInstanceID(Identifier(5, 3)), start + 6);
    SerializedObjectIdentifier back;
    ASSERT_TRUE(pm.InstanceIDToSerializedObjectIdentifier(start + 6, back));
    EXPECT_EQ(back.serializedFileIndex, 5);
    EXPECT_EQ(back.localIdentifierInFile, 3);
    // Local ids outside the block get ids after it, never inside it.
    const int32_t outside = pm.SerializedObjectIdentifierToInstanceID(Identifier(5, 9));
    // Local id 9 lies beyond the block's highest local id, 3, so it gets an ordinary entry with an
    // id above 10. The check after it shows that the counter simply goes on from there.
    EXPECT_GT(outside, start + 6);
    EXPECT_EQ(pm.SerializedObjectIdentifierToInstanceID(Identifier(6, 1)), outside + 2);
    pm.ReleaseInstanceIDBlock();
    // Releasing the block ends the computed mapping, so id 10 no longer leads to a file. The id
    // given outside the block has its own entry and survives.
    EXPECT_FALSE(pm.InstanceIDToSerializedObjectIdentifier(start + 6, back));
    EXPECT_TRUE(pm.InstanceIDToSerializedObjectIdentifier(outside, back));
    pm.Unlock(kMutexLock);
}

TEST_F(PersistentManagerTest, PointersOfAFileResolveThroughItsExternals)
{
    WriteAssets("b.assets", { 3 });
    SerializedFileWriter writer;
    writer.AddExternal(Path("b.assets"));
    writer.AddExternal(Path("b.assets"));   // a second entry naming the same file
    writer.AddObject(*NewAsset("a", 1), 7);
    const std::string a = Write(writer, "a.assets");

    PersistentManager& pm = PM();
    // The file is opened first because the pointers below are translated through its table of
    // externals.
    ASSERT_NE(pm.GetSerializedFile(a.c_str()), nullptr);
    const int32_t fileA = pm.InsertPathName(a.c_str(), false);
    // Only a lookup: b.assets must already have an index by now, although the test has asked only
    // for a.assets to be opened.
    const int32_t fileB = pm.InsertPathName(Path("b.assets").c_str(), false);
    ASSERT_GE(fileB, 0);

    // A pointer in a file is a file number and a local id. File number 0 means the file itself and
    // n means its nth external, counted from 1.
    struct Case
    {
        int32_t localFileID;
        int64_t localID;
        int32_t file;   // -1: resolves to 0
    };
    // Externals 1 and 2 name the same file, so both must give the same instance id. File number 3
    // is past the end of the two externals, and local id 0 is a null pointer whatever the file
    // number, so these give 0.
    const Case cases[] = { { 0, 7, fileA }, { 1, 3, fileB }, { 2, 3, fileB }, { 3, 3, -1 }, { 0, 0, -1 }, { 1, 0, -1 } };
    for (const Case& c : cases)
    {
        // Starts at a value the call cannot be expected to return, so a result of 0 shows that the
        // call wrote it.
        int32_t id = -5;
        pm.LocalFileIDToInstanceID(fileA, c.localFileID, c.localID, id, kLockFlagNone);
        if (c.file < 0)
            EXPECT_EQ(id, 0);
        else
            EXPECT_EQ(id, pm.GetInstanceIDFromPathAndLocalID(pm.PathIndexToPathName(c.file), c.localID));
    }
    // No read in progress: the pointer form has no file to be relative to.
    int32_t id = -5;
    pm.LocalFileIDToInstanceID(0, 7, id);
    EXPECT_EQ(id, 0);
}

TEST_F(PersistentManagerTest, AFileBeingWrittenGainsExternalsForTheFilesItPointsInto)
{
    WriteAssets("target.assets", { 1 });
    WriteAssets("other.assets", { 4 });
    SerializedFileWriter writer;
    writer.AddExternal(Path("target.assets"));
    writer.AddObject(*NewAsset("w", 1), 1);
    const std::string written = Write(writer, "written.assets");

    PersistentManager& pm = PM();
    SerializedFile* file = pm.GetSerializedFile(written.c_str());
    ASSERT_NE(file, nullptr);
    const int32_t inTarget = pm.GetInstanceIDFromPathAndLocalID(Path("target.assets").c_str(), 1);
    const int32_t inOther = pm.GetInstanceIDFromPathAndLocalID(Path("other.assets").c_str(), 4);
    const int32_t inSelf = pm.GetInstanceIDFromPathAndLocalID(written.c_str(), 1);

    LocalSerializedObjectIdentifier pointer;
    // A pointer can only be expressed relative to the file being written. With none set, even a
    // valid instance id becomes a null pointer.
    pm.InstanceIDToLocalFileAndPathID(inTarget, pointer);
    EXPECT_EQ(pointer.localIdentifierInFile, 0) << "no file is being written";

    // From here on pointers are expressed relative to written.assets. The setting stays on the
    // manager until it is changed, which is why the test ends by putting it back to -1.
    pm.SetActiveWriteFileIndex(pm.InsertPathName(written.c_str(), false));
    pm.InstanceIDToLocalFileAndPathID(inSelf, pointer);
    EXPECT_EQ(pointer.localSerializedFileIndex, 0);
    EXPECT_EQ(pointer.localIdentifierInFile, 1);
    pm.InstanceIDToLocalFileAndPathID(inTarget, pointer);
    // target.assets is already the first external, so its entry is reused and the table does not
    // grow.
    EXPECT_EQ(pointer.localSerializedFileIndex, 1);
    EXPECT_EQ(pointer.localIdentifierInFile, 1);
    pm.InstanceIDToLocalFileAndPathID(inOther, pointer);
    // other.assets is not in the table yet, so translating the pointer appends it as the second
    // external. The file numbers in pointers count from 1 but GetExternal counts from 0, so number
    // 2 is GetExternal(1).
    EXPECT_EQ(pointer.localSerializedFileIndex, 2);
    EXPECT_EQ(pointer.localIdentifierInFile, 4);
    ASSERT_EQ(file->GetExternalCount(), 2u);
    EXPECT_STREQ(file->GetExternal(1).pathName.c_str(), Path("other.assets").c_str());
    // The pointer still holds local id 4 from the call before, so this also shows that a null
    // instance id overwrites it.
    pm.InstanceIDToLocalFileAndPathID(0, pointer);
    EXPECT_EQ(pointer.localIdentifierInFile, 0);
    pm.SetActiveWriteFileIndex(-1);
}

TEST_F(PersistentManagerTest, LoadErrorsNameThePath)
{
    const std::string good = WriteAssets("good.assets", { 1 });
    std::vector<uint8_t> bytes = SerializedFileWriter().Build();
    // Only the four bytes of the version number at offset 8 are changed. The same buffer is
    // patched again below, so new.assets and bad.assets differ in nothing but the version, 18
    // against 1.
    PatchBigEndian32(bytes, 8, 18);
    ASSERT_TRUE(WriteBytes(Path("new.assets"), bytes));
    PatchBigEndian32(bytes, 8, 1);
    ASSERT_TRUE(WriteBytes(Path("bad.assets"), bytes));

    PersistentManager& pm = PM();
    // The error is recorded by the attempt to load, so each file is requested once before its
    // error is read.
    for (const char* name : { "good.assets", "new.assets", "bad.assets" })
        pm.GetSerializedFile(Path(name).c_str());
    // A file that loaded well reports an empty string.
    EXPECT_STREQ(pm.GetLoadError(good.c_str()).c_str(), "");
    EXPECT_EQ(std::string(pm.GetLoadError(Path("new.assets").c_str()).c_str()),
              "Failed to load '" + Path("new.assets") + "' because its serialized file version is higher than what this version of Velto supports.");
    EXPECT_EQ(std::string(pm.GetLoadError(Path("bad.assets").c_str()).c_str()),
              "Unknown error occurred while loading '" + Path("bad.assets") + "'.");
    EXPECT_EQ(pm.GetSerializedFile(Path("new.assets").c_str()), nullptr);
}

TEST_F(PersistentManagerTest, ListsTypesAndAvailabilityComeFromTheFile)
{
    SerializedFileWriter writer;
    // The local ids are added out of order, 9 before 2, to show that the listing comes back in
    // ascending order.
    writer.AddObject(*NewAsset("x", 1), 9);
    writer.AddObject(*NewAsset("y", 2), 2);
    RawObject abstract;
    abstract.localID = 4;
    abstract.classID = ClassID::Behaviour;  // abstract
    writer.AddRawObject(abstract);
    RawObject unknown;
    unknown.localID = 6;
    unknown.classID = 4321;   // no class of this build
    writer.AddRawObject(unknown);
    const std::string path = Write(writer, "list.assets");

    PersistentManager& pm = PM();
    dynamic_array<int64_t> ids(kMemTempAlloc);
    pm.ListLocalIDsInFile(path.c_str(), ids);
    // Four objects were written but three are listed: the one with the unknown class is left out,
    // while the abstract one stays in the list.
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 4);
    EXPECT_EQ(ids[2], 9);

    const int32_t asset = pm.GetInstanceIDFromPathAndLocalID(path.c_str(), 9);
    EXPECT_EQ(pm.GetTypeOfInstanceID(asset), TYPEOF(TextAsset));
    EXPECT_TRUE(pm.IsObjectAvailable(asset));
    EXPECT_TRUE(Object::IsInstanceIDAvailable(asset));
    // Being listed is not enough to be available: local id 4 is in the file, but its class is
    // abstract and cannot be created. Local id 5 is not in the file at all. Both still get an
    // instance id when asked for.
    EXPECT_FALSE(pm.IsObjectAvailable(pm.GetInstanceIDFromPathAndLocalID(path.c_str(), 4)));
    EXPECT_FALSE(pm.IsObjectAvailable(pm.GetInstanceIDFromPathAndLocalID(path.c_str(), 5)));
    // An id is handed out even for a file that does not exist, so callers must expect a null type.
    // 12345 below is odd and so can never be the id of a file object.
    EXPECT_EQ(pm.GetTypeOfInstanceID(pm.GetInstanceIDFromPathAndLocalID(Path("missing.assets").c_str(), 1)), nullptr);
    EXPECT_EQ(pm.GetTypeOfInstanceID(12345), nullptr);
}

TEST_F(PersistentManagerTest, DestroyedObjectsAreNeverReadAgainAndKeepTheirFileOpen)
{
    const std::string kept = WriteAssets("kept.assets", { 1, 2 });
    const std::string closed = WriteAssets("closed.assets", { 1 });
    PersistentManager& pm = PM();
    const int32_t id = pm.GetInstanceIDFromPathAndLocalID(kept.c_str(), 1);
    Object* object = ResolveInstanceID(id);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsPersistent());
    // Opens the second file as well, so that two files are loaded when the unused ones are
    // unloaded further down.
    ASSERT_NE(ResolveInstanceID(pm.GetInstanceIDFromPathAndLocalID(closed.c_str(), 1)), nullptr);

    // Deleting the object forgets its place in the file.
    DeleteEngineObject(object);
    SerializedObjectIdentifier identifier;
    EXPECT_FALSE(pm.InstanceIDToSerializedObjectIdentifier(id, identifier));
    // The failed lookup has reset the identifier, so it is filled in again by hand to ask about
    // the same place in the file.
    identifier.serializedFileIndex = pm.InsertPathName(kept.c_str(), false);
    identifier.localIdentifierInFile = 1;
    EXPECT_EQ(pm.GetStreamContainingObject(identifier), nullptr);
    // Asking by path again gives an id, but it resolves to nothing: the destroyed object is
    // remembered by its place in the file and not by its old instance id.
    EXPECT_EQ(ResolveInstanceID(pm.GetInstanceIDFromPathAndLocalID(kept.c_str(), 1)), nullptr);
    identifier.localIdentifierInFile = 2;
    EXPECT_NE(pm.GetStreamContainingObject(identifier), nullptr);

    // The file's listings leave the destroyed object out and append to what the arrays hold.
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    // A value that is not in the file, put there first to show that the listing appends and does
    // not clear the array.
    localIDs.push_back(77);
    pm.ListLocalIDsInFile(kept.c_str(), localIDs);
    ASSERT_EQ(localIDs.size(), 2u);
    EXPECT_EQ(localIDs[0], 77);
    EXPECT_EQ(localIDs[1], 2);
    dynamic_array<int64_t> listed(kMemTempAlloc);
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    pm.ListObjectsInFile(kept.c_str(), listed, types);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(listed[0], 2);
    EXPECT_EQ(types[0], TYPEOF(TextAsset));

    LogLines log;
    // Of the two open files only closed.assets is unloaded. kept.assets has a destroyed object and
    // must stay open, or its local id 1 could be read from the file again.
    pm.UnloadUnusedSerializedFiles();
    EXPECT_TRUE(log.Contains("Unloading 1 Unused Serialized files (Serialized files now loaded: 1)\n")) << log.Text();

    // A closed file opens again when one of its objects is wanted; loaded objects stay mapped.
    EXPECT_NE(ResolveInstanceID(pm.GetInstanceIDFromPathAndLocalID(closed.c_str(), 1)), nullptr);
    pm.UnloadStream(closed.c_str(), true);
    EXPECT_FALSE(pm.IsPathKeptOpen(closed.c_str()));

    // An object that is not persistent is left alone.
    SavedAsset* runtime = CreateObjectOfType<SavedAsset>();
    pm.MakeObjectUnpersistent(runtime->GetInstanceID(), 1);
    EXPECT_FALSE(runtime->IsPersistent());
}

TEST_F(PersistentManagerTest, AGameObjectWithItsTransformAndAChildLoadsOnDemandInEveryFileShape)
{
    for (uint32_t version : { 17u, 16u, 15u, 14u, 13u, 11u, 10u, 9u, 8u, 5u, 3u, 2u })
    {
        for (int big = 0; big <= 1; ++big)
        {
            // Files without type trees are tried only from version 13 on. The five versions from
            // 13 to 17 give four shapes each and the seven older ones two each, 34 in all.
            for (int trees = 1; trees >= (version >= 13 ? 0 : 1); --trees)
            {
                SCOPED_TRACE("version " + std::to_string(version) + (big ? " big-endian" : " little-endian") +
                             (trees ? " with trees" : " without trees"));
                // Names of four-byte multiples: version 3 stores no alignment (see the file tests).
                GameObject* root = MakeGameObject("root", 1, 2, 3);
                GameObject* kid = MakeGameObject("kid1", -4, 5.5f, 0.25f);
                root->SetLayer(5);
                root->SetTag(7);
                // Only the root is made active; the child is left as created, and the test later
                // expects to read it back as inactive.
                root->SetActiveFlagInternal(true);
                // The rotation already has length 1, as 0.36 + 0.64 = 1, so it can be compared
                // directly with what is read back.
                TransformOf(root)->SetSerializedLocalValues(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f::one);
                TransformOf(kid)->SetSerializedLocalValues(Vector3f(-4, 5.5f, 0.25f), Quaternionf::identity, Vector3f(2, 2, 2));
                Parent(TransformOf(kid), TransformOf(root));

                SerializedFileWriter writer;
                writer.options.version = version;
                writer.options.bigEndian = big != 0;
                writer.options.typeTrees = trees != 0;
                writer.AddObject(*root, 1);
                writer.AddObject(*TransformOf(root), 2);
                writer.AddObject(*kid, 3);
                writer.AddObject(*TransformOf(kid), 4);
                // Version, byte order and trees go into the name, so each shape has a path of its
                // own and is not answered from a file the manager already has open.
                const std::string path = Write(writer, "level" + std::to_string(version) + std::to_string(big) + std::to_string(trees));
                // With the originals gone, whatever resolves below must have been read from the
                // file. The events of building them are thrown away for the same reason.
                DeleteAllObjects();
                TakeEvents();

                const int32_t rootID = PM().GetInstanceIDFromPathAndLocalID(path.c_str(), 1);
                LogLines log;
                // Only the root is asked for. Its transform, the child's transform and the child
                // arrive by following the pointers stored in the file.
                GameObject* loaded = dynamic_engine_cast<GameObject>(ResolveInstanceID(rootID));
                ASSERT_NE(loaded, nullptr);
                EXPECT_EQ(log.Text(), "");
                EXPECT_EQ(loaded->GetInstanceID(), rootID);
                EXPECT_STREQ(loaded->GetName(), "root");
                EXPECT_EQ(loaded->GetLayer(), 5u);
                EXPECT_EQ(loaded->GetTag(), 7);
                EXPECT_TRUE(loaded->IsActive());
                EXPECT_TRUE(loaded->IsPersistent());
                // A game object of a file is never active in the hierarchy.
                EXPECT_FALSE(loaded->IsActiveInHierarchy());
                ASSERT_EQ(loaded->GetComponentCount(), 1u);
                EXPECT_EQ(loaded->GetComponentContainer()[0].typeIndex, TYPEOF(Transform)->runtimeTypeIndex);

                Transform* transform = TransformOf(loaded);
                ASSERT_NE(transform, nullptr);
                EXPECT_EQ(transform->GetGameObjectPtr(), loaded);
                EXPECT_EQ(transform->GetParent(), nullptr);
                ASSERT_EQ(transform->GetChildCount(), 1u);
                Transform* child = &transform->GetChild(0);
                EXPECT_EQ(child->GetParent(), transform);
                GameObject* childObject = child->GetGameObjectPtr();
                ASSERT_NE(childObject, nullptr);
                EXPECT_STREQ(childObject->GetName(), "kid1");
                EXPECT_EQ(TransformOf(childObject), child);
                EXPECT_FALSE(childObject->IsActive());

                // Woken: both transforms live in one hierarchy holding the values written.
                ASSERT_NE(transform->GetHierarchyInternal(), nullptr);
                EXPECT_EQ(child->GetHierarchyInternal(), transform->GetHierarchyInternal());
                EXPECT_EQ(transform->GetLocalPosition(), Vector3f(1, 2, 3));
                EXPECT_EQ(transform->GetLocalRotation(), Quaternionf(0, 0.6f, 0, 0.8f));
                EXPECT_EQ(child->GetLocalPosition(), Vector3f(-4, 5.5f, 0.25f));
                EXPECT_EQ(child->GetLocalScale(), Vector3f(2, 2, 2));
                EXPECT_EQ(child->GetLocalRotation(), Quaternionf::identity);

                // Every object has its file's instance id, is registered and was woken once, in class order.
                for (Object* object : { static_cast<Object*>(loaded), static_cast<Object*>(transform), static_cast<Object*>(child),
                                        static_cast<Object*>(childObject) })
                {
                    EXPECT_GT(object->GetInstanceID(), 0);
                    EXPECT_EQ(object->GetInstanceID() % 2, 0);
                    EXPECT_EQ(ResolveInstanceIDThreadSafe(object->GetInstanceID(), true), object);
                }
                // The order is by class and not by pointer: both game objects wake before either
                // transform, though the root's transform is reached before the child. Comparing
                // the whole list also catches an object that is woken twice or not at all.
                const std::vector<std::string> expected = { "GameObject:root:Awake3", "GameObject:kid1:Awake3",
                                                            "Transform:root:Awake3", "Transform:kid1:Awake3" };
                EXPECT_EQ(AwakeEvents(), expected);
                // Clears the loaded objects so that the next shape starts with none left over.
                DeleteAllObjects();
            }
        }
    }
}

TEST_F(PersistentManagerTest, APointerIntoAnotherFileLoadsThatFileOnDemand)
{
    WriteAssets("shared.assets", { 12 });
    SavedAsset* holder = NewAsset("holder", 1);
    SerializedFileWriter writer;
    // The returned number identifies the external in this file's pointers and is needed for the
    // mapping below.
    const int32_t external = writer.AddExternal(Path("shared.assets"));
    SavedAsset* stand = NewAsset("stand-in", 0);
    // This object is never written. Mapping its instance id to local id 12 of the external makes
    // the holder's reference be stored as a pointer to that place.
    writer.MapObjectToFile(stand->GetInstanceID(), external, 12);
    holder->reference = stand;
    writer.AddObject(*holder, 1);
    const std::string path = Write(writer, "holder.assets");
    // Removes the mapped object too, so the reference can only be satisfied from shared.assets.
    DeleteAllObjects();

    SavedAsset* loaded = dynamic_engine_cast<SavedAsset>(ResolveInstanceID(PM().GetInstanceIDFromPathAndLocalID(path.c_str(), 1)));
    ASSERT_NE(loaded, nullptr);
    // Loading the holder already turns the stored pointer into an instance id; Resolve on the next
    // line is what asks for the object behind it.
    EXPECT_EQ(loaded->reference.GetInstanceID(), PM().GetInstanceIDFromPathAndLocalID(Path("shared.assets").c_str(), 12));
    SavedAsset* target = dynamic_engine_cast<SavedAsset>(loaded->reference.Resolve());
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(target->name.c_str(), "shared.assets#12");
    // One entry means that the target was woken exactly once, with the same mode 3 that the loaded
    // game objects show in their awake events.
    EXPECT_EQ(target->awakeModes, std::vector<int>{ 3 });
}
