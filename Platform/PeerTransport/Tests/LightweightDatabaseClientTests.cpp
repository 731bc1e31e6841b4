// The database client's wire format: requests and tables come back as they were written, and
// readers refuse counts and lengths that run past the message before allocating; the client sends
// its requests through the peer it is attached to.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Platform/PeerTransport/LightweightDatabaseClient.h"

using namespace peernet;

namespace databaseclienttests
{
    // Builds a table with three column types and two rows that differ on purpose: the first has a
    // value in each cell, the second mixes unset cells with a text that is set but empty. The
    // offsets worked out further down depend on these exact names and values, so a change here
    // moves them.
    DatabaseTable SampleTable()
    {
        DatabaseTable table;
        table.columns = {{"Number", DATABASE_NUMERIC}, {"Text", DATABASE_STRING}, {"Bytes", DATABASE_BINARY}};
        DatabaseRow first;
        first.rowId = 7;
        first.cells.resize(3);
        first.cells[0].Set(12.5);
        first.cells[1].Set("zwölf");
        // The bytes include 0 and 255, so a reader that stopped at a terminator or mangled high
        // bytes would fail the comparison.
        const uint8_t bytes[] = {0, 1, 2, 255};
        first.cells[2].Set(bytes, sizeof bytes);
        DatabaseRow second;
        second.rowId = 9;
        // resize leaves the three cells unset; Set("") on the next line then turns the middle one
        // into a present value of length zero.
        second.cells.resize(3);  // all empty
        second.cells[1].Set("");
        table.rows = {first, second};
        return table;
    }

    // Encodes the table under the name "velto" and copies the used part of the stream out, because
    // the stream and its buffer end with this function. The five letters of that name count in the
    // offsets of the refusal test.
    std::vector<uint8_t> TableBytes(const DatabaseTable& table)
    {
        BitStream stream;
        WriteDatabaseTable(stream, "velto", table);
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    }
}

using namespace databaseclienttests;

TEST(LightweightDatabase, TablesComeBackAsTheyWereWrittenWithEmptyCellsKept)
{
    const std::vector<uint8_t> bytes = TableBytes(SampleTable());
    BitStream stream(bytes.data(), unsigned(bytes.size()), false);
    std::string name, error;
    DatabaseTable table;
    // An assertion that ends the test, because the lines below index columns and rows that exist
    // only after a successful read.
    ASSERT_TRUE(ReadDatabaseTable(stream, name, table, error)) << error;
    EXPECT_EQ("velto", name);
    ASSERT_EQ(3u, table.columns.size());
    EXPECT_EQ("Bytes", table.columns[2].name);
    EXPECT_EQ(DATABASE_BINARY, table.columns[2].type);
    ASSERT_EQ(2u, table.rows.size());
    EXPECT_EQ(7u, table.rows[0].rowId);
    EXPECT_EQ(12.5, table.rows[0].cells[0].numeric);
    EXPECT_EQ("zwölf", table.rows[0].cells[1].text);
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 2, 255}), table.rows[0].cells[2].bytes);
    EXPECT_TRUE(table.rows[1].cells[0].isEmpty);
    EXPECT_FALSE(table.rows[1].cells[1].isEmpty);  // an empty text is a value
    EXPECT_TRUE(table.rows[1].cells[2].isEmpty);
}

TEST(LightweightDatabase, ReadersRefuseCountsAndLengthsPastTheEnd)
{
    // Serves both halves of the test: the first overwrites single fields in copies of it, the
    // second cuts it short at every length.
    const std::vector<uint8_t> good = TableBytes(SampleTable());
    // Offsets: id 1, name 2+5, column count 2, columns ("Number" 2+6+1, "Text" 2+4+1, "Bytes" 2+5+1),
    // row count 4, first row id 4, presence 1, number 8, presence 1, text 2+6, presence 1, length 4.
    const size_t columnCountAt = 1 + 7;
    // With columnCountAt = 8 this gives 8 + 2 + 9 + 7 + 8 = 34, the first byte after the three
    // column descriptions.
    const size_t rowCountAt = columnCountAt + 2 + 9 + 7 + 8;
    // 34 + 4 + 4 + 1 + 8 + 1 + 8 + 1 = 61. The text takes 2 + 6 bytes because the ö in "zwölf" is
    // two bytes in UTF-8, so the source must stay in that encoding.
    const size_t binaryLengthAt = rowCountAt + 4 + 4 + 1 + 8 + 1 + 8 + 1;
    struct Case
    {
        const char* what;
        size_t at;
        std::vector<uint8_t> value;
        // Part of the error text that must appear, so that a refusal for some other reason does
        // not pass for this one.
        const char* problem;
    };
    // The values are written high byte first: 7F FF FF FF is 2147483647 and FF FF FF F0 is
    // 4294967280. Both are far beyond what the few remaining bytes could hold.
    const Case cases[] = {
        {"column count", columnCountAt, {0xFF, 0xFF}, "column count 65535"},
        {"row count", rowCountAt, {0x7F, 0xFF, 0xFF, 0xFF}, "row count 2147483647"},
        {"binary length", binaryLengthAt, {0xFF, 0xFF, 0xFF, 0xF0}, "binary cell of 4294967280 bytes"},
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each case, so that one damaged field cannot hide the effect of the
        // next.
        std::vector<uint8_t> bytes = good;
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + long(c.at));
        BitStream stream(bytes.data(), unsigned(bytes.size()), false);
        std::string name, error;
        DatabaseTable table;
        EXPECT_FALSE(ReadDatabaseTable(stream, name, table, error)) << c.what;
        EXPECT_NE(std::string::npos, error.find(c.problem)) << c.what << ": " << error;
    }
    // Every cut of a good table is refused, and leaves nothing half-read.
    for (size_t length = 0; length < good.size(); ++length)
    {
        BitStream stream(good.data(), unsigned(length), false);
        // Name and table start out filled, so the emptiness check proves that the reader clears
        // its outputs on failure and does not merely leave them untouched.
        std::string name = "left over", error;
        DatabaseTable table = SampleTable();
        EXPECT_FALSE(ReadDatabaseTable(stream, name, table, error)) << length;
        EXPECT_TRUE(name.empty() && table.columns.empty() && table.rows.empty()) << length;
    }
}

TEST(LightweightDatabase, ARepliesCellsAndSizeAreCappedWhateverItsBytesHold)
{
    // An absent cell is one byte on the wire and a whole cell in memory.
    const auto emptyRows = [](unsigned columns, unsigned rows) {
        // The cells stay unset, so each costs a single presence byte: 64 columns by 4096 rows need
        // about 256 KiB on the wire for their cells, yet 262144 cell objects once read.
        DatabaseTable table;
        table.columns.resize(columns);
        table.rows.resize(rows);
        for (DatabaseRow& row : table.rows)
            row.cells.resize(columns);
        return table;
    };
    DatabaseTable large;
    large.columns = {{"Blob", DATABASE_BINARY}};
    large.rows.resize(1);
    large.rows[0].cells.resize(1);
    // The temporary vector lives until the end of this full expression, so its pointer stays valid
    // during Set.
    large.rows[0].cells[0].Set(std::vector<uint8_t>(8u * 1024u * 1024u).data(), 8u * 1024u * 1024u);
    struct Case
    {
        const char* what;
        DatabaseTable table;
        const char* problem;  // null: read
    };
    // 64 * 4096 is exactly 262144 and passes, so the limit itself is allowed. 300000 rows of 0
    // columns multiply to no cells at all and are refused all the same, so a check of the product
    // alone is not enough. The blob's content is already 8388608 bytes, and names, counts and its
    // length push the encoding past that limit.
    const Case cases[] = {
        {"262144 cells", emptyRows(64, 4096), nullptr},
        {"300000 cells", emptyRows(100, 3000), "the 3000 rows of 100 columns hold more than 262144 cells"},
        {"rows without columns", emptyRows(0, 300000), "the 300000 rows of 0 columns hold more than 262144 cells"},
        {"an 8 MiB cell", large, "bytes is larger than 8388608 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = TableBytes(c.table);
        BitStream stream(bytes.data(), unsigned(bytes.size()), false);
        std::string name, error;
        DatabaseTable table;
        // The expected result follows from the case: a null problem means that the read must
        // succeed.
        EXPECT_EQ(c.problem == nullptr, ReadDatabaseTable(stream, name, table, error)) << error;
        if (c.problem == nullptr)
            EXPECT_EQ(c.table.rows.size(), table.rows.size());
        else
        {
            EXPECT_NE(std::string::npos, error.find(c.problem)) << error;
            EXPECT_TRUE(table.rows.empty() && table.columns.empty());
        }
    }
}

TEST(LightweightDatabase, TheClientSendsItsRequestsThroughItsPeer)
{
    RakPeerInterface* service = RakNetworkFactory::GetRakPeerInterface();
    RakPeerInterface* caller = RakNetworkFactory::GetRakPeerInterface();
    // Port 0 lets the system choose, so both peers can start from the same descriptor without a
    // clash; the service's real port is read back through GetInternalID.
    SocketDescriptor loopback(0, "127.0.0.1");
    ASSERT_TRUE(service->Startup(2, 30, &loopback, 1));
    ASSERT_TRUE(caller->Startup(1, 30, &loopback, 1));
    LightweightDatabaseClient client;
    const SystemAddress serviceAddress = service->GetInternalID();
    EXPECT_FALSE(client.QueryTable("games", nullptr, serviceAddress));  // not attached
    caller->AttachPlugin(&client);
    // Set before any request goes out; the first of the three numbers is looked for in the query
    // that arrives.
    const uint8_t version[3] = {2, 0, 0};
    client.SetProtocolVersion(version);
    ASSERT_TRUE(caller->Connect("127.0.0.1", serviceAddress.port, nullptr, 0));

    std::vector<DatabaseRequest> requests;
    bool sent = false;
    // Bounds the loop to ten seconds, so a lost request ends in the count assertion below and not
    // in a hang.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (requests.size() < 3 && std::chrono::steady_clock::now() < end)
    {
        for (Packet* packet = caller->Receive(); packet != nullptr; packet = caller->Receive())
        {
            // Requests wait for the acceptance, since there is no connection to carry them before
            // it. The flag keeps them from being sent twice, which would upset the expected count
            // of three.
            if (packet->data[0] == ID_CONNECTION_REQUEST_ACCEPTED && !sent)
            {
                DatabaseCellUpdate cells[2];
                cells[0].columnName = "Name";
                cells[0].columnType = DATABASE_STRING;
                cells[0].cell.Set("host");
                cells[1].columnName = "Address";
                cells[1].columnType = DATABASE_BINARY;
                // The explicit length 7 covers the characters without the terminator; the size
                // check at the end expects exactly these seven bytes.
                cells[1].cell.Set("1.2.3.4", 7);
                EXPECT_TRUE(client.QueryTable("games", nullptr, serviceAddress));
                EXPECT_TRUE(client.UpdateRow("games", "secret", DATABASE_UPDATE_OR_ADD_ROW, true, 41, cells, 2, serviceAddress));
                EXPECT_TRUE(client.RemoveRow("games", nullptr, 41, serviceAddress));
                sent = true;
            }
            caller->DeallocatePacket(packet);
        }
        for (Packet* packet = service->Receive(); packet != nullptr; packet = service->Receive())
        {
            DatabaseRequest request;
            std::string error;
            // The service also receives messages that are not requests, such as the notice of the
            // new connection; the range of ids filters those out before parsing.
            if (packet->data[0] >= ID_DATABASE_QUERY_REQUEST && packet->data[0] <= ID_DATABASE_REMOVE_ROW)
            {
                EXPECT_TRUE(ReadDatabaseRequest(packet->data, packet->length, request, error)) << error;
                requests.push_back(request);
            }
            service->DeallocatePacket(packet);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Ends the test unless all three arrived, since the checks index the vector. They also rely on
    // arrival in sending order: query, update, remove.
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(ID_DATABASE_QUERY_REQUEST, requests[0].messageId);
    EXPECT_EQ("games", requests[0].tableName);
    EXPECT_EQ(2, requests[0].protocolVersion[0]);
    EXPECT_EQ(ID_DATABASE_UPDATE_ROW, requests[1].messageId);
    EXPECT_EQ("secret", requests[1].password);
    EXPECT_TRUE(requests[1].hasRowId);
    EXPECT_EQ(41u, requests[1].rowId);
    ASSERT_EQ(2u, requests[1].cells.size());
    EXPECT_EQ("Name", requests[1].cells[0].columnName);
    EXPECT_EQ("host", requests[1].cells[0].cell.text);
    EXPECT_EQ(DATABASE_BINARY, requests[1].cells[1].columnType);
    EXPECT_EQ(7u, requests[1].cells[1].cell.bytes.size());
    EXPECT_EQ(ID_DATABASE_REMOVE_ROW, requests[2].messageId);
    EXPECT_EQ(41u, requests[2].rowId);

    // The client is detached while both it and the peer still exist, and GetPeer must then be
    // null; the peers are destroyed after that.
    caller->DetachPlugin(&client);
    EXPECT_EQ(nullptr, client.GetPeer());
    RakNetworkFactory::DestroyRakPeerInterface(caller);
    RakNetworkFactory::DestroyRakPeerInterface(service);
}
