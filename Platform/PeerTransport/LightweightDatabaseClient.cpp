/*
 * Builds the requests of a remote table database and decodes both ends of its wire format. The
 * client methods write a header and a body into a local stream and pass it to the attached peer,
 * so they work between OnAttach and OnDetach. The free functions below come in pairs: what a
 * writer puts out, its reader takes back field by field in the same order, so a change to one side
 * needs the same change to the other. Readers report failure through their result and a text in
 * error, and hold counts from the wire against the bytes left before sizing a vector by them.
 */
#include "Platform/PeerTransport/LightweightDatabaseClient.h"

#include <cstring>

#include "Platform/PeerTransport/PeerMessageIds.h"
#include "Platform/PeerTransport/StringCompressor.h"

namespace peernet
{
    namespace
    {
        // The longest text the wire's 16-bit length carries.
        constexpr int kDatabaseTextMax = 65535;
        // The fewest bytes a column (empty name, type) and a row (id, one presence byte per column)
        // take on the wire: counts beyond what the bytes left could hold are refused before allocating.
        constexpr unsigned kDatabaseColumnMinBytes = 3;
        // Multiplied out together with the column count: a row of a 10-column table takes at least
        // 4 + 10 = 14 bytes, all cells absent.
        constexpr unsigned kDatabaseRowMinBytes = 4;
        // Covers an empty column name (its 16-bit length) and the type byte. The cell's own bytes
        // come on top, so this is a lower bound that does not refuse a well-formed message.
        constexpr unsigned kDatabaseCellUpdateMinBytes = 3;
        // A table reply's limits. An absent cell costs one byte on the wire but a whole cell in
        // memory, so the cells (rows times columns, a row without columns counting as one) are capped
        // beside the reply's size: a host list is some thousands of rows of a dozen columns.
        constexpr unsigned kDatabaseReplyMaxBytes = 8u * 1024u * 1024u;
        // 262144 cells; with 12 columns that admits 21845 rows (262140 cells) and refuses 21846.
        constexpr uint64_t kDatabaseReplyMaxCells = 256u * 1024u;

        // Rounds down to whole bytes. The format is byte-aligned, so nothing is lost as long as
        // each field is written in full bytes.
        unsigned DatabaseBytesLeft(const BitStream& stream) { return stream.GetNumberOfUnreadBits() / 8u; }

        // Relies on the cell types being numbered from 0 without gaps up to DATABASE_BINARY; a
        // type added after it must move this bound, or readers refuse it.
        bool DatabaseKnownType(uint8_t type) { return type <= DATABASE_BINARY; }
    }

    // Drops all three representations, not just the one in use, so a cell set to a number and then
    // to a text keeps no trace of the number.
    void DatabaseCell::Clear()
    {
        isEmpty = true;
        numeric = 0.0;
        text.clear();
        bytes.clear();
    }

    void DatabaseCell::Set(double value)
    {
        Clear();
        isEmpty = false;
        numeric = value;
    }

    // Takes the text up to its first zero byte. A null pointer gives a cell that is set and holds
    // an empty text, which differs from an empty cell. The value must not point into this cell's
    // own text, because Clear runs before the copy.
    void DatabaseCell::Set(const char* value)
    {
        Clear();
        isEmpty = false;
        text = value != nullptr ? value : "";
    }

    // Null data gives a set cell without bytes, whatever the length. As with the text, data must
    // not point into the cell's own storage, which is cleared first.
    void DatabaseCell::Set(const void* data, size_t length)
    {
        Clear();
        isEmpty = false;
        const uint8_t* begin = static_cast<const uint8_t*>(data);
        if (begin != nullptr)
            bytes.assign(begin, begin + length);
    }

    // A detach from a peer other than the one held changes nothing, so a late call for an earlier
    // peer can't cut off the current one.
    void LightweightDatabaseClient::OnDetach(RakPeerInterface* peer)
    {
        if (peer == m_Peer)
            m_Peer = nullptr;
    }

    // The three request methods all end here, on the same ordering channel, so a query sent after
    // an update to the same target is delivered after it.
    bool LightweightDatabaseClient::SendRequest(const BitStream& request, const SystemAddress& target)
    {
        if (m_Peer == nullptr)
            return false;
        return m_Peer->Send(&request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target, false);
    }

    // The parameter is really a pointer, so the size comes from the member array; the caller must
    // supply three readable bytes.
    void LightweightDatabaseClient::SetProtocolVersion(const uint8_t version[3]) { std::memcpy(m_ProtocolVersion, version, sizeof m_ProtocolVersion); }

    // ReadDatabaseRequest expects exactly this order before it branches on the id. Null names
    // become empty texts because a std::string can't be built from a null pointer.
    void LightweightDatabaseClient::WriteHeader(BitStream& request, uint8_t messageId, const char* tableName, const char* password) const
    {
        // The uint8_t parameter fixes the id at one byte; Write sizes its output by the argument's
        // type.
        request.Write(messageId);
        request.Write(m_ProtocolVersion, unsigned(sizeof m_ProtocolVersion));
        WriteDatabaseText(request, tableName != nullptr ? tableName : "");
        WriteDatabaseText(request, password != nullptr ? password : "");
    }

    bool LightweightDatabaseClient::QueryTable(const char* tableName, const char* password, const SystemAddress& target)
    {
        BitStream request;
        WriteHeader(request, ID_DATABASE_QUERY_REQUEST, tableName, password);
        return SendRequest(request, target);
    }

    bool LightweightDatabaseClient::UpdateRow(const char* tableName, const char* password, DatabaseUpdateMode mode, bool hasRowId, uint32_t rowId,
                                              const DatabaseCellUpdate* cells, unsigned cellCount, const SystemAddress& target)
    {
        // The count travels in 16 bits: 65536 cells would go out as 0 and the reader would look
        // for none. A null array is accepted when the count is 0.
        if (cellCount > 0xFFFFu || (cellCount > 0 && cells == nullptr))
            return false;
        BitStream request;
        WriteHeader(request, ID_DATABASE_UPDATE_ROW, tableName, password);
        request.Write(uint8_t(mode));
        // Sent as a byte, not a bool: a bool takes a single bit and would push every later field
        // off its byte boundary.
        request.Write(uint8_t(hasRowId ? 1 : 0));
        if (hasRowId)
            request.Write(rowId);
        request.Write(uint16_t(cellCount));
        for (unsigned i = 0; i < cellCount; ++i)
        {
            // The type goes out ahead of the value because the reader needs it to know how the
            // value is encoded.
            WriteDatabaseText(request, cells[i].columnName);
            request.Write(uint8_t(cells[i].columnType));
            WriteDatabaseCell(request, cells[i].columnType, cells[i].cell);
        }
        return SendRequest(request, target);
    }

    bool LightweightDatabaseClient::RemoveRow(const char* tableName, const char* password, uint32_t rowId, const SystemAddress& target)
    {
        BitStream request;
        WriteHeader(request, ID_DATABASE_REMOVE_ROW, tableName, password);
        request.Write(rowId);
        return SendRequest(request, target);
    }

    void WriteDatabaseText(BitStream& stream, const std::string& text) { StringCompressor::Instance()->EncodeString(text, &stream); }

    bool ReadDatabaseText(BitStream& stream, std::string& text) { return StringCompressor::Instance()->DecodeString(text, kDatabaseTextMax + 1, &stream); }

    // Emptiness itself is not written: an empty numeric cell goes out as 0.0 and reads back as a
    // set cell holding 0.0. Where the difference matters, the caller must carry it separately, as
    // the table reply does with its presence byte.
    void WriteDatabaseCell(BitStream& stream, DatabaseCellType type, const DatabaseCell& cell)
    {
        switch (type)
        {
            case DATABASE_NUMERIC:
                stream.Write(cell.isEmpty ? 0.0 : cell.numeric);
                break;
            case DATABASE_STRING:
                WriteDatabaseText(stream, cell.isEmpty ? std::string() : cell.text);
                break;
            case DATABASE_BINARY:
            {
                const uint32_t length = cell.isEmpty ? 0u : uint32_t(cell.bytes.size());
                stream.Write(length);
                if (length > 0)
                    stream.Write(cell.bytes.data(), length);
                break;
            }
        }
    }

    // On success the cell is set, even for an empty text or zero bytes; on failure it stays empty.
    // The stream may then stand past a length already read, so a caller should give up on the
    // message rather than read on.
    bool ReadDatabaseCell(BitStream& stream, DatabaseCellType type, DatabaseCell& cell, std::string& error)
    {
        cell.Clear();
        switch (type)
        {
            case DATABASE_NUMERIC:
            {
                double value = 0.0;
                if (!stream.Read(value))
                {
                    error = "a numeric cell is cut off";
                    return false;
                }
                cell.Set(value);
                return true;
            }
            case DATABASE_STRING:
            {
                std::string text;
                if (!ReadDatabaseText(stream, text))
                {
                    error = "a string cell is cut off or not UTF-8";
                    return false;
                }
                cell.Set(text.c_str());
                return true;
            }
            case DATABASE_BINARY:
            {
                uint32_t length = 0;
                if (!stream.Read(length))
                {
                    error = "a binary cell's length is cut off";
                    return false;
                }
                // Must come before the vector is sized: a length of 4000000000 with 10 bytes left
                // is refused here without allocating anything.
                if (length > DatabaseBytesLeft(stream))
                {
                    error = "a binary cell of " + std::to_string(length) + " bytes runs past the message's end";
                    return false;
                }
                std::vector<uint8_t> bytes(length);
                if (length > 0 && !stream.Read(bytes.data(), length))
                {
                    error = "a binary cell is cut off";
                    return false;
                }
                // For length 0 the vector's data pointer may be null, which Set accepts as a set
                // cell without bytes.
                cell.Set(bytes.data(), bytes.size());
                return true;
            }
        }
        // Reached for a type value outside the three cases; the request and table readers below
        // refuse such a type before calling.
        error = "unknown cell type " + std::to_string(int(type));
        return false;
    }

    // The result is reset first, so fields a message doesn't carry keep their defaults. A failure
    // can leave earlier fields filled in, so request is meaningful only when the answer is true.
    bool ReadDatabaseRequest(const unsigned char* data, unsigned length, DatabaseRequest& request, std::string& error)
    {
        request = DatabaseRequest();
        // Reads the caller's bytes in place; they need to live only for this call, since every
        // field is copied out.
        BitStream stream(data, length, false);
        if (!stream.Read(request.messageId) ||
            (request.messageId != ID_DATABASE_QUERY_REQUEST && request.messageId != ID_DATABASE_UPDATE_ROW && request.messageId != ID_DATABASE_REMOVE_ROW))
        {
            error = "not a database request";
            return false;
        }
        if (!stream.Read(request.protocolVersion, unsigned(sizeof request.protocolVersion)) || !ReadDatabaseText(stream, request.tableName) ||
            !ReadDatabaseText(stream, request.password))
        {
            error = "the protocol version, table name or password is cut off";
            return false;
        }
        if (request.messageId == ID_DATABASE_QUERY_REQUEST)
            return true;
        if (request.messageId == ID_DATABASE_REMOVE_ROW)
        {
            // A removal has no flag on the wire, as it must name its row; setting it here lets the
            // service treat both kinds of request alike.
            request.hasRowId = true;
            if (!stream.Read(request.rowId))
            {
                error = "the row id is cut off";
                return false;
            }
            return true;
        }

        // The id check at the top and the two returns above leave only the row update.
        uint8_t mode = 0;
        uint8_t hasRowId = 0;
        uint16_t cellCount = 0;
        // Both ranges are checked before the conversions, so updateMode holds a declared value and
        // a flag byte of 2 is refused rather than taken as true.
        if (!stream.Read(mode) || !stream.Read(hasRowId) || mode > DATABASE_UPDATE_OR_ADD_ROW || hasRowId > 1)
        {
            error = "the update mode is cut off or unknown";
            return false;
        }
        request.updateMode = DatabaseUpdateMode(mode);
        request.hasRowId = hasRowId == 1;
        // The row id is consumed only when the flag announced it; otherwise the next two bytes are
        // already the cell count and rowId stays 0.
        if ((request.hasRowId && !stream.Read(request.rowId)) || !stream.Read(cellCount))
        {
            error = "the row id or cell count is cut off";
            return false;
        }
        // With 30 bytes left, 10 cells pass and 11 are refused. Passing doesn't prove the cells
        // are complete, so the reads below still check for themselves.
        if (cellCount > DatabaseBytesLeft(stream) / kDatabaseCellUpdateMinBytes)
        {
            error = "the cell count " + std::to_string(cellCount) + " runs past the message's end";
            return false;
        }
        request.cells.resize(cellCount);
        for (DatabaseCellUpdate& update : request.cells)
        {
            uint8_t type = 0;
            if (!ReadDatabaseText(stream, update.columnName) || !stream.Read(type) || !DatabaseKnownType(type))
            {
                error = "a cell's column name or type is cut off or unknown";
                return false;
            }
            update.columnType = DatabaseCellType(type);
            // The error text is already filled in by the cell reader.
            if (!ReadDatabaseCell(stream, update.columnType, update.cell, error))
                return false;
        }
        return true;
    }

    void WriteDatabaseTable(BitStream& stream, const std::string& tableName, const DatabaseTable& table)
    {
        stream.Write(uint8_t(ID_DATABASE_QUERY_REPLY));
        WriteDatabaseText(stream, tableName);
        stream.Write(uint16_t(table.columns.size()));
        for (const DatabaseColumn& column : table.columns)
        {
            WriteDatabaseText(stream, column.name);
            stream.Write(uint8_t(column.type));
        }
        stream.Write(uint32_t(table.rows.size()));
        for (const DatabaseRow& row : table.rows)
        {
            stream.Write(row.rowId);
            for (size_t c = 0; c < table.columns.size(); ++c)
            {
                // Rows may be ragged: missing cells count as absent and cells beyond the columns
                // are not sent. With 3 columns and a row of one set and one empty cell, the
                // presence bytes are 1, 0, 0.
                const bool present = c < row.cells.size() && !row.cells[c].isEmpty;
                stream.Write(uint8_t(present ? 1 : 0));
                if (present)
                    WriteDatabaseCell(stream, table.columns[c].type, row.cells[c]);
            }
        }
    }

    namespace
    {
        // Fills the caller's objects as it goes and may stop midway, so it is called through
        // ReadDatabaseTable, which clears them on failure.
        bool ReadDatabaseTableWhole(BitStream& stream, std::string& tableName, DatabaseTable& table, std::string& error)
        {
            table = DatabaseTable();
            uint8_t id = 0;
            if (!stream.Read(id) || id != ID_DATABASE_QUERY_REPLY)
            {
                error = "not a table reply";
                return false;
            }
            // The id byte is already consumed, so 1 is added back to compare the whole message:
            // 8388608 bytes pass, 8388609 don't.
            const uint64_t replyBytes = uint64_t(DatabaseBytesLeft(stream)) + 1u;
            if (replyBytes > kDatabaseReplyMaxBytes)
            {
                error = "the reply of " + std::to_string(replyBytes) + " bytes is larger than " + std::to_string(kDatabaseReplyMaxBytes) + " bytes";
                return false;
            }
            uint16_t columnCount = 0;
            if (!ReadDatabaseText(stream, tableName) || !stream.Read(columnCount))
            {
                error = "the table name or column count is cut off";
                return false;
            }
            if (columnCount > DatabaseBytesLeft(stream) / kDatabaseColumnMinBytes)
            {
                error = "the column count " + std::to_string(columnCount) + " runs past the message's end";
                return false;
            }
            table.columns.resize(columnCount);
            for (DatabaseColumn& column : table.columns)
            {
                uint8_t type = 0;
                if (!ReadDatabaseText(stream, column.name) || !stream.Read(type) || !DatabaseKnownType(type))
                {
                    error = "a column's name or type is cut off or unknown";
                    return false;
                }
                column.type = DatabaseCellType(type);
            }
            uint32_t rowCount = 0;
            if (!stream.Read(rowCount))
            {
                error = "the row count is cut off";
                return false;
            }
            // The product is formed in 64 bits: 1073741824 rows of no columns need 4294967296
            // bytes, which would wrap to 0 in 32 bits and pass.
            if (uint64_t(rowCount) * (kDatabaseRowMinBytes + columnCount) > DatabaseBytesLeft(stream))
            {
                error = "the row count " + std::to_string(rowCount) + " runs past the message's end";
                return false;
            }
            // Counting a table without columns as one cell per row keeps the product from being 0,
            // so the cap limits its rows too.
            const uint64_t cellCount = uint64_t(rowCount) * (columnCount > 0 ? columnCount : 1u);
            if (cellCount > kDatabaseReplyMaxCells)
            {
                error = "the " + std::to_string(rowCount) + " rows of " + std::to_string(columnCount) + " columns hold more than " +
                        std::to_string(kDatabaseReplyMaxCells) + " cells";
                return false;
            }
            table.rows.resize(rowCount);
            for (DatabaseRow& row : table.rows)
            {
                if (!stream.Read(row.rowId))
                {
                    error = "a row id is cut off";
                    return false;
                }
                // New cells start out empty, so an absent one needs no further work and stays
                // distinct from a zero or an empty text.
                row.cells.resize(columnCount);
                for (uint16_t c = 0; c < columnCount; ++c)
                {
                    uint8_t present = 0;
                    if (!stream.Read(present) || present > 1)
                    {
                        error = "a cell's presence byte is cut off or invalid";
                        return false;
                    }
                    if (present == 1 && !ReadDatabaseCell(stream, table.columns[c].type, row.cells[c], error))
                        return false;
                }
            }
            return true;
        }
    }

    // On failure error keeps its text for the caller, but the stream's read position is not put
    // back.
    bool ReadDatabaseTable(BitStream& stream, std::string& tableName, DatabaseTable& table, std::string& error)
    {
        // Nothing half-read is left behind.
        if (ReadDatabaseTableWhole(stream, tableName, table, error))
            return true;
        tableName.clear();
        table = DatabaseTable();
        return false;
    }
}
