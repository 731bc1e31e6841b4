// The network manager on its own: construction state, disconnect, the internal-connect give-up,
// the quit hook, and the serialized forms of its settings and prefab table.
#include <gtest/gtest.h>

#include <cstring>

#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/Tests/NetworkTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

using namespace networktest;

namespace networkmanagertests
{
    // TestClock takes no arguments, so the time it reports, in seconds, has to live outside it. It
    // moves only when a test assigns it, which lets a poll see an exact instant.
    double g_Clock = 0.0;
    double TestClock() { return g_Clock; }

    // Runs the test with the player loop's clock under its control.
    class ScopedTestClock
    {
    public:
        // The copy of the services is taken before anything is installed, so the destructor has
        // the untouched set to put back.
        ScopedTestClock() : m_Saved(GetPlayerLoopServices())
        {
            PlayerLoopServices services = m_Saved;
            // Only the clock entry changes; the others stay as they were, since the loop services
            // are used for more than the time.
            services.getTimeSinceStartup = &TestClock;
            InstallPlayerLoopServices(services);
        }
        // Runs on each way out of the test, an ASSERT's early return included, so the next test
        // gets the former clock.
        ~ScopedTestClock() { InstallPlayerLoopServices(m_Saved); }

    private:
        PlayerLoopServices m_Saved;
    };

    // Writes the manager's fields alone, with no file header before them, so offsets in the result
    // are those of the fields: debug level at byte 0, send rate at 4, pair count at 8 and the
    // pairs from 12.
    dynamic_array<uint8_t> WriteManager(NetworkManager& manager)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter stream(bytes);
        StreamWriteTransfer transfer(stream, 0);
        manager.TransferStreamedWrite(transfer);
        return bytes;
    }

    // The counterpart of WriteManager. The bytes carry no field names, so the two work together
    // only while both transfers visit the fields in the same order.
    void ReadManager(NetworkManager& manager, const dynamic_array<uint8_t>& bytes)
    {
        MemoryStreamReader stream(bytes.data(), bytes.size());
        StreamReadTransfer transfer(stream, 0);
        manager.TransferStreamedRead(transfer);
    }

    // "path:type" of every node under the root, depth first.
    void CollectNodes(const TypeTreeIterator& node, const std::string& prefix, std::vector<std::string>& out)
    {
        for (TypeTreeIterator it = node.Children(); !it.IsNull(); it = it.Next())
        {
            // The prefix is empty only directly below the root, which itself is never listed. That
            // keeps a leading dot out: "Array" below "m_AssetToPrefab" gives
            // "m_AssetToPrefab.Array".
            const std::string path = prefix.empty() ? std::string(it.Name()) : prefix + "." + it.Name();
            out.push_back(path + ":" + it.Type());
            CollectNodes(it, path, out);
        }
    }

    // The words are stored in the order given, and a is the first one compared, so (5, 0, 7, 0)
    // sorts before (5, 1, 0, 0).
    GUID MakeGUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return GUID{{a, b, c, d}}; }
}

using namespace networkmanagertests;

TEST(NetworkManager, ANewManagerIsDisconnectedWithTheDefaultSettings)
{
    NetworkManager* manager = NewNetworkManager();
    EXPECT_EQ(kNetworkDisconnected, manager->m_PeerType);
    EXPECT_EQ(-1, manager->m_PlayerID);
    EXPECT_TRUE(manager->m_MessageQueueRunning);
    EXPECT_EQ(15.0f, manager->m_SendRate);
    EXPECT_EQ(0, manager->m_DebugLevel);
    EXPECT_EQ(100, manager->m_MinimumAllocatableViewIDs);
    // At 50 ids to a batch, the minimum of 100 above comes to two batches.
    EXPECT_EQ(50, manager->m_ViewIDAllocator.GetBatchSize());
    EXPECT_EQ(-1, manager->m_ViewIDAllocator.GetOwnPlayerID());
    EXPECT_EQ(50005, manager->m_FacilitatorAddress.port);
    EXPECT_EQ(10737, manager->m_ConnectionTesterAddress.port);
    EXPECT_EQ(10746, manager->m_ProxyAddress.port);
    EXPECT_EQ(-1, manager->m_ConnectionTesterStatus);
    EXPECT_TRUE(manager->AnswersBaseQuery());
}

TEST(NetworkManager, OnlyAConnectedManagerTellsItsScriptsOfADisconnect)
{
    NewRecorderObject("");
    NetworkManager* manager = NewNetworkManager();
    // A manager that was never connected has nobody to tell, so the call has to stay silent.
    manager->Disconnect(0);
    EXPECT_TRUE(ReceivedMessages().empty());

    for (int32_t peerType : {int32_t(kNetworkServer), int32_t(kNetworkClient)})
    {
        // Without this the second pass would find two messages, and the comparison with exactly
        // one would fail.
        ReceivedMessages().clear();
        // The connected state is put in by hand, with no transport behind it, so the test sees
        // only what Disconnect cleans up. Each field gets a value that differs from the one
        // expected afterwards.
        manager->m_PeerType = peerType;
        manager->m_PlayerID = 3;
        manager->m_SendGroupMask = ~0u;
        manager->m_Players.push_back(NetworkPlayerEntry());
        manager->m_UsedInitIndices = {true};
        // The test keeps no pointer to the call or its stream, so both belong to the manager's
        // buffer from here on.
        manager->m_RPCBuffer.push_back(new BufferedRPC{core::string("Shout"), NetworkViewID(), 1, 0, new peernet::BitStream()});
        // Stopped first, so that the true checked below can only come from Disconnect.
        manager->m_MessageQueueRunning = false;
        manager->Disconnect(0);
        EXPECT_EQ((std::vector<std::string>{"OnDisconnectedFromServer 19"}), ReceivedMessages());
        EXPECT_EQ(kNetworkDisconnected, manager->m_PeerType);
        EXPECT_EQ(-1, manager->m_PlayerID);
        EXPECT_EQ(0u, manager->m_SendGroupMask);
        EXPECT_TRUE(manager->m_Players.empty());
        EXPECT_TRUE(manager->m_RPCBuffer.empty());
        EXPECT_TRUE(manager->m_UsedInitIndices.empty());
        EXPECT_TRUE(manager->m_MessageQueueRunning);
    }
}

TEST(NetworkManager, AnInternalConnectGivesUpAfterFiveSeconds)
{
    // Declared before the manager is made and used, so each poll in this test reads g_Clock.
    ScopedTestClock clock;
    NewRecorderObject("");
    NetworkManager* manager = NewNetworkManager();
    g_Clock = 100.0;
    manager->m_InternalConnectPending = true;
    manager->m_InternalConnectStart = 100.0;
    NetworkLogCapture log;
    // 105.0 - 100.0 is exactly five seconds, and the limit has to be passed, not just reached: the
    // connect is still pending here and is given up at 105.01.
    g_Clock = 105.0;
    manager->PollNetwork();
    EXPECT_TRUE(manager->m_InternalConnectPending);
    EXPECT_TRUE(ReceivedMessages().empty());
    g_Clock = 105.01;
    manager->PollNetwork();
    EXPECT_FALSE(manager->m_InternalConnectPending);
    EXPECT_EQ((std::vector<std::string>{"OnFailedToConnect -5"}), ReceivedMessages());
    EXPECT_EQ(1, log.Count("Unable to connect internally to NAT target(s), no response."));
    // The pending flag is down by now, so a further poll past the limit must not report the
    // failure again.
    manager->PollNetwork();
    EXPECT_EQ(1u, ReceivedMessages().size());
}

TEST(NetworkManager, TheQuitHookActsOnlyOnAQuitRequest)
{
    InputManager* input = CreateObjectOfType<InputManager>();
    // The quit hook finds the input manager through its slot, so the test's own goes in there and
    // the former one is kept for the end.
    GameManager* previousInput = GetManagerInSlot(kInputManagerSlot);
    SetManagerInSlot(kInputManagerSlot, input);
    NetworkManager* manager = NewNetworkManager();
    // Each value differs from what a quit leaves behind, so a field that is skipped by the hook
    // shows up in the checks.
    auto configure = [&] {
        manager->m_PeerType = kNetworkServer;
        manager->m_MaxConnections = 8;
        manager->m_UseProxy = true;
        manager->m_ProxyAddress.port = 1;
        manager->m_MinimumAllocatableViewIDs = 7;
    };
    configure();
    // No quit has been requested yet, so the hook must leave the running server's setup alone.
    manager->NetworkOnApplicationQuit();
    EXPECT_EQ(kNetworkServer, manager->m_PeerType);
    EXPECT_EQ(8, manager->m_MaxConnections);
    EXPECT_TRUE(manager->m_UseProxy);

    input->RequestQuitAndStop();
    manager->NetworkOnApplicationQuit();
    EXPECT_EQ(kNetworkDisconnected, manager->m_PeerType);
    EXPECT_EQ(0, manager->m_MaxConnections);
    EXPECT_FALSE(manager->m_UseProxy);
    EXPECT_EQ(10746, manager->m_ProxyAddress.port);
    EXPECT_EQ(100, manager->m_MinimumAllocatableViewIDs);

    // The slot is put back before the delete, or it would hold a dead object for a moment. The
    // checks above are EXPECTs, which carry on after a failure, so a failed one does not skip
    // this.
    SetManagerInSlot(kInputManagerSlot, previousInput);
    DeleteEngineObject(input);
}

TEST(NetworkManager, TheSettingsAndThePrefabTableRoundTrip)
{
    GameObject* crate = NewRecorderObject("crate");
    GameObject* barrel = NewRecorderObject("barrel");
    NetworkManager* written = NewNetworkManager();
    written->m_DebugLevel = 2;
    written->m_SendRate = 30.0f;
    written->m_AssetToPrefab[MakeGUID(1, 0, 0, 0)] = crate;
    // Inserted second but sorted first: 0 against 1 in the first word settles the order, and the
    // large second word is never reached. It also shows that a word survives with its top bit set.
    written->m_AssetToPrefab[MakeGUID(0, 0xFFFFFFFFu, 2, 3)] = barrel;
    const dynamic_array<uint8_t> bytes = WriteManager(*written);
    // Debug level, send rate, count, then the pairs.
    int32_t count = 0;
    // Two four-byte fields stand before the count, hence byte 8. The copy avoids reading an int
    // through a byte pointer.
    std::memcpy(&count, bytes.data() + 8, 4);
    EXPECT_EQ(2, count);

    NetworkManager* read = NewNetworkManager();
    read->m_AssetToPrefab[MakeGUID(9, 9, 9, 9)] = crate;  // emptied by the read
    ReadManager(*read, bytes);
    EXPECT_EQ(2, read->m_DebugLevel);
    EXPECT_EQ(30.0f, read->m_SendRate);
    // Asserted before the lookups below, because operator[] adds a missing key instead of
    // reporting it.
    ASSERT_EQ(2u, read->m_AssetToPrefab.size());
    EXPECT_EQ(crate->GetInstanceID(), read->m_AssetToPrefab[MakeGUID(1, 0, 0, 0)].GetInstanceID());
    EXPECT_EQ(barrel->GetInstanceID(), read->m_AssetToPrefab[MakeGUID(0, 0xFFFFFFFFu, 2, 3)].GetInstanceID());
    // Keys compare word by word, unsigned: the GUID whose first word is 0 comes first.
    EXPECT_EQ(0u, read->m_AssetToPrefab.begin()->first.data[0]);

    read->Reset();
    EXPECT_EQ(0, read->m_DebugLevel);
    EXPECT_EQ(15.0f, read->m_SendRate);
    EXPECT_TRUE(read->m_AssetToPrefab.empty());
}

TEST(NetworkManager, ARepeatedGUIDKeepsTheFirstPairAndAPrefabKeepsItsSmallerGUID)
{
    GameObject* crate = NewRecorderObject("crate");
    GameObject* barrel = NewRecorderObject("barrel");
    NetworkManager* written = NewNetworkManager();
    written->m_AssetToPrefab[MakeGUID(1, 0, 0, 0)] = crate;
    written->m_AssetToPrefab[MakeGUID(2, 0, 0, 0)] = barrel;
    dynamic_array<uint8_t> bytes = WriteManager(*written);
    // The second pair's GUID made equal to the first's.
    const size_t pairSize = (bytes.size() - 12) / 2;
    // Twelve bytes precede the pairs, so the second one starts at 12 + pairSize, and each opens
    // with its 16-byte GUID. The map was written in key order, so barrel's pair now carries
    // crate's key (1, 0, 0, 0). The bytes are edited because a map cannot hold the same key twice.
    std::memcpy(bytes.data() + 12 + pairSize, bytes.data() + 12, 16);
    NetworkManager* read = NewNetworkManager();
    ReadManager(*read, bytes);
    ASSERT_EQ(1u, read->m_AssetToPrefab.size());
    EXPECT_EQ(crate->GetInstanceID(), read->m_AssetToPrefab.begin()->second.GetInstanceID());

    // Two GUIDs naming one prefab: the smaller one stays its asset.
    NetworkManager* loaded = NewNetworkManager();
    // The larger GUID goes in first, to show that insertion order does not count. The first words
    // tie at 5, then 0 is below 1 in the second word, so the 7 never matters.
    loaded->m_AssetToPrefab[MakeGUID(5, 1, 0, 0)] = crate;
    loaded->m_AssetToPrefab[MakeGUID(5, 0, 7, 0)] = crate;
    loaded->m_AssetToPrefab[MakeGUID(6, 0, 0, 0)] = barrel;
    // This builds the reverse table, from a prefab's instance ID to its GUID. Three assets name
    // two prefabs here, so it ends up with two entries.
    loaded->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(2u, loaded->m_PrefabToAsset.size());
    EXPECT_EQ(MakeGUID(5, 0, 7, 0), loaded->m_PrefabToAsset[crate->GetInstanceID()]);
    EXPECT_EQ(MakeGUID(6, 0, 0, 0), loaded->m_PrefabToAsset[barrel->GetInstanceID()]);
}

TEST(NetworkManager, TheTypeTreeNamesTheStoredFieldsAndTheSafeReadFollowsIt)
{
    NetworkManager* written = NewNetworkManager();
    TypeTree tree;
    GenerateTypeTree(*written, tree, 0);
    std::vector<std::string> nodes;
    CollectNodes(tree.Root(), "", nodes);
    // These are the names the data is stored under, not the members' names: the rate is m_Sendrate
    // here while the member is m_SendRate. Changing one changes the stored format.
    const std::vector<std::string> expected = {
        "m_DebugLevel:int", "m_Sendrate:float", "m_AssetToPrefab:map", "m_AssetToPrefab.Array:Array", "m_AssetToPrefab.Array.size:int",
        "m_AssetToPrefab.Array.data:pair", "m_AssetToPrefab.Array.data.first:GUID", "m_AssetToPrefab.Array.data.first.data[0]:unsigned int",
        "m_AssetToPrefab.Array.data.first.data[1]:unsigned int", "m_AssetToPrefab.Array.data.first.data[2]:unsigned int",
        "m_AssetToPrefab.Array.data.first.data[3]:unsigned int", "m_AssetToPrefab.Array.data.second:PPtr<GameObject>",
        "m_AssetToPrefab.Array.data.second.m_FileID:int", "m_AssetToPrefab.Array.data.second.m_PathID:SInt64",
    };
    EXPECT_EQ(expected, nodes);

    written->m_DebugLevel = 1;
    written->m_SendRate = 4.5f;
    // The file is written once without type trees and once with them, and both must give back the
    // same values.
    for (bool typeTrees : {false, true})
    {
        serializedwriter::SerializedFileWriter writer;
        writer.options.typeTrees = typeTrees;
        writer.AddObject(*written, 1);
        NetworkManager* read = NewNetworkManager();
        // The read-back needs the read manager, so one is created and destroyed around it in each
        // pass.
        CreateAsyncReadManager();
        ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *read));
        DestroyAsyncReadManager();
        // The flag is printed on failure to tell which of the two passes went wrong.
        EXPECT_EQ(1, read->m_DebugLevel) << typeTrees;
        EXPECT_EQ(4.5f, read->m_SendRate) << typeTrees;
    }
}
