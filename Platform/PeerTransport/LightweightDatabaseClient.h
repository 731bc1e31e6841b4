#pragma once
// The client of a small remote database of tables, rows and typed cells, attached to a peer as a
// plug-in: it asks the system at an address for a whole table (75), adds or updates a row (76) and
// removes one (77). The answers come back as ordinary packets to whoever reads the peer: the table
// (78), an unknown table (79) or a wrong password (80); ReadDatabaseTable decodes the first.
//
// The wire format, shared with the service side (the test services read the requests with
// ReadDatabaseRequest), is byte-aligned and big-endian:
//   text      16-bit byte length, UTF-8 bytes (StringCompressor)
//   cell      numeric: 64-bit double; string: a text; binary: 32-bit length, the bytes
//   request   the id, the caller's 3-byte protocol version, table name, password, then by id:
//   75        nothing more
//   76        8-bit update mode, 8-bit has-row-id, [32-bit row id],
//             16-bit cell count, per cell: column name, 8-bit cell type, cell
//   77        32-bit row id
//   78        78, table name, 16-bit column count, per column: name, 8-bit cell type;
//             32-bit row count, per row: 32-bit row id, per column: 8-bit present, [cell]
//   79, 80    the id, table name
// Readers check every count against the bytes left before they allocate.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/PeerTransport/BitStream.h"
#include "Platform/PeerTransport/RakPeerInterface.h"

namespace peernet
{
    enum DatabaseCellType : uint8_t
    {
        DATABASE_NUMERIC = 0,
        DATABASE_STRING = 1,
        DATABASE_BINARY = 2,
    };

    // One cell; empty until set.
    struct DatabaseCell
    {
        bool isEmpty = true;
        double numeric = 0.0;
        std::string text;
        std::vector<uint8_t> bytes;

        void Clear();
        void Set(double value);
        void Set(const char* value);
        void Set(const void* data, size_t length);
    };

    // A cell of a row update, named by its column.
    struct DatabaseCellUpdate
    {
        std::string columnName;
        DatabaseCellType columnType = DATABASE_NUMERIC;
        DatabaseCell cell;
    };

    struct DatabaseColumn
    {
        std::string name;
        DatabaseCellType type = DATABASE_NUMERIC;
    };

    struct DatabaseRow
    {
        uint32_t rowId = 0;
        std::vector<DatabaseCell> cells;  // one per column of the table
    };

    struct DatabaseTable
    {
        std::vector<DatabaseColumn> columns;
        std::vector<DatabaseRow> rows;
    };

    enum DatabaseUpdateMode : uint8_t
    {
        // Only a row the request names by id is updated.
        DATABASE_UPDATE_EXISTING_ROW = 0,
        // The row named by id is updated, or a new row added when there is none (or no id is given).
        DATABASE_UPDATE_OR_ADD_ROW = 1,
    };

    class LightweightDatabaseClient : public PluginInterface
    {
    public:
        void OnAttach(RakPeerInterface* peer) override { m_Peer = peer; }
        void OnDetach(RakPeerInterface* peer) override;

        // Each sends its request reliably, ordered, to the target through the attached peer; false
        // when not attached or the peer could not queue it. A null password is none.
        [[nodiscard]] bool QueryTable(const char* tableName, const char* password, const SystemAddress& target);
        [[nodiscard]] bool UpdateRow(const char* tableName, const char* password, DatabaseUpdateMode mode, bool hasRowId, uint32_t rowId,
                                     const DatabaseCellUpdate* cells, unsigned cellCount, const SystemAddress& target);
        [[nodiscard]] bool RemoveRow(const char* tableName, const char* password, uint32_t rowId, const SystemAddress& target);

        [[nodiscard]] RakPeerInterface* GetPeer() const { return m_Peer; }
        // The version every request carries (0, 0, 0 until set), so the service can refuse callers it
        // does not speak with.
        void SetProtocolVersion(const uint8_t version[3]);

    private:
        [[nodiscard]] bool SendRequest(const BitStream& request, const SystemAddress& target);
        void WriteHeader(BitStream& request, uint8_t messageId, const char* tableName, const char* password) const;
        RakPeerInterface* m_Peer = nullptr;
        uint8_t m_ProtocolVersion[3] = {0, 0, 0};
    };

    // ---- The wire format ----

    // A request as the service reads it (75, 76 or 77).
    struct DatabaseRequest
    {
        uint8_t messageId = 0;
        uint8_t protocolVersion[3] = {0, 0, 0};
        std::string tableName;
        std::string password;
        DatabaseUpdateMode updateMode = DATABASE_UPDATE_OR_ADD_ROW;
        bool hasRowId = false;
        uint32_t rowId = 0;
        std::vector<DatabaseCellUpdate> cells;
    };

    void WriteDatabaseText(BitStream& stream, const std::string& text);
    [[nodiscard]] bool ReadDatabaseText(BitStream& stream, std::string& text);
    // A cell's value (without its type, which the caller knows); an empty cell writes as its type's zero.
    void WriteDatabaseCell(BitStream& stream, DatabaseCellType type, const DatabaseCell& cell);
    [[nodiscard]] bool ReadDatabaseCell(BitStream& stream, DatabaseCellType type, DatabaseCell& cell, std::string& error);

    // The whole request packet, id included. False with the problem in error.
    [[nodiscard]] bool ReadDatabaseRequest(const unsigned char* data, unsigned length, DatabaseRequest& request, std::string& error);
    // The reply 78, id and table name included; the reader starts at the id. A reply larger than
    // 8 MiB or of more than 262144 cells (rows times columns) is refused whole, as is one whose counts
    // run past its end; a refused reply leaves the name and the table empty.
    void WriteDatabaseTable(BitStream& stream, const std::string& tableName, const DatabaseTable& table);
    [[nodiscard]] bool ReadDatabaseTable(BitStream& stream, std::string& tableName, DatabaseTable& table, std::string& error);
}
