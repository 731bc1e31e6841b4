#include "Testing/NetworkServices/MasterServer.h"

#include "Platform/PeerTransport/PeerMessageIds.h"

namespace netservices
{
    namespace
    {
        constexpr uint8_t kMasterHostRowId = 200;
        constexpr uint8_t kMasterRedirect = 201;
        constexpr uint8_t kMasterNotice = 202;

        struct MasterColumnKind
        {
            const char* name;
            peernet::DatabaseCellType type;
        };
        const MasterColumnKind kMasterColumns[kMasterColumnCount] = {
            {"Registrant address", peernet::DATABASE_STRING},
            {"Registrant port", peernet::DATABASE_NUMERIC},
            {"Created", peernet::DATABASE_NUMERIC},
            {"Updated", peernet::DATABASE_NUMERIC},
            {"NAT", peernet::DATABASE_NUMERIC},
            {"Game name", peernet::DATABASE_STRING},
            {"Connected players", peernet::DATABASE_NUMERIC},
            {"Player limit", peernet::DATABASE_NUMERIC},
            {"Password protected", peernet::DATABASE_NUMERIC},
            {"IP address", peernet::DATABASE_BINARY},
            {"Port", peernet::DATABASE_NUMERIC},
            {"Comment", peernet::DATABASE_STRING},
            {"Registrant GUID", peernet::DATABASE_STRING},
        };

        double MasterServerNow() { return double(peernet::GetTime()); }
    }

    MasterServer::~MasterServer() { Stop(0); }

    void MasterServer::SetPassword(const std::string& password)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Password = password;
    }

    peernet::DatabaseTable& MasterServer::TableFor(const std::string& gameType)
    {
        peernet::DatabaseTable& table = m_Tables[gameType];
        if (table.columns.empty())
            for (const MasterColumnKind& column : kMasterColumns)
                table.columns.push_back(peernet::DatabaseColumn{column.name, column.type});
        return table;
    }

    uint32_t MasterServer::AddRow(const std::string& gameType, const std::vector<peernet::DatabaseCell>& cells)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        peernet::DatabaseTable& table = TableFor(gameType);
        peernet::DatabaseRow row;
        row.rowId = m_NextRowId++;
        row.cells.resize(kMasterColumnCount);
        for (size_t i = 0; i < cells.size() && i < row.cells.size(); ++i)
            row.cells[i] = cells[i];
        table.rows.push_back(row);
        return row.rowId;
    }

    bool MasterServer::SendTo(const peernet::RakNetGUID& target, const peernet::BitStream& stream)
    {
        if (Peer() == nullptr || m_Connected.find(target) == m_Connected.end())
            return false;
        return Peer()->Send(&stream, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, m_Connected[target], false);
    }

    bool MasterServer::SendRedirect(const peernet::RakNetGUID& target, const peernet::SystemAddress& masterServer, const peernet::SystemAddress& facilitator)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        peernet::BitStream stream;
        stream.Write(kMasterRedirect);
        stream.Write(masterServer);
        stream.Write(facilitator);
        return SendTo(target, stream);
    }

    bool MasterServer::SendNotice(const peernet::RakNetGUID& target, const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        peernet::BitStream stream;
        stream.Write(kMasterNotice);
        stream.Write(uint32_t(text.size()));
        stream.Write(text.data(), unsigned(text.size()));
        return SendTo(target, stream);
    }

    bool MasterServer::SendRaw(const peernet::RakNetGUID& target, const std::vector<uint8_t>& bytes)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        peernet::BitStream stream;
        stream.Write(bytes.data(), unsigned(bytes.size()));
        return SendTo(target, stream);
    }

    std::vector<MasterServerRequest> MasterServer::Requests() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }

    int MasterServer::CountRequests(uint8_t messageId) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        int count = 0;
        for (const MasterServerRequest& request : m_Requests)
            count += request.request.messageId == messageId ? 1 : 0;
        return count;
    }

    peernet::DatabaseTable MasterServer::Table(const std::string& gameType) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto it = m_Tables.find(gameType);
        return it != m_Tables.end() ? it->second : peernet::DatabaseTable();
    }

    bool MasterServer::IsConnected(const peernet::RakNetGUID& guid) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Connected.find(guid) != m_Connected.end();
    }

    void MasterServer::OnPacket(peernet::Packet& packet)
    {
        if (packet.length == 0)
            return;
        switch (packet.data[0])
        {
            case peernet::ID_NEW_INCOMING_CONNECTION:
                m_Connected[packet.guid] = packet.systemAddress;
                break;
            case peernet::ID_DISCONNECTION_NOTIFICATION:
            case peernet::ID_CONNECTION_LOST:
                m_Connected.erase(packet.guid);
                break;
            case peernet::ID_DATABASE_QUERY_REQUEST:
            case peernet::ID_DATABASE_UPDATE_ROW:
            case peernet::ID_DATABASE_REMOVE_ROW:
            {
                peernet::DatabaseRequest request;
                std::string error;
                if (ReadDatabaseRequest(packet.data, packet.length, request, error))
                {
                    m_Requests.push_back(MasterServerRequest{request, packet.systemAddress, packet.guid});
                    HandleRequest(packet, request);
                }
                break;
            }
            default:
                break;
        }
    }

    void MasterServer::HandleRequest(const peernet::Packet& packet, const peernet::DatabaseRequest& request)
    {
        peernet::BitStream reply;
        const peernet::AddressOrGUID sender(packet.systemAddress);
        if (request.password != m_Password)
        {
            reply.Write(uint8_t(peernet::ID_DATABASE_INCORRECT_PASSWORD));
            peernet::WriteDatabaseText(reply, request.tableName);
            (void)Peer()->Send(&reply, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, sender, false);
            return;
        }
        if (request.messageId == peernet::ID_DATABASE_QUERY_REQUEST)
        {
            auto it = m_Tables.find(request.tableName);
            if (it == m_Tables.end())
            {
                reply.Write(uint8_t(peernet::ID_DATABASE_UNKNOWN_TABLE));
                peernet::WriteDatabaseText(reply, request.tableName);
            }
            else
                peernet::WriteDatabaseTable(reply, request.tableName, it->second);
            (void)Peer()->Send(&reply, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, sender, false);
            return;
        }
        if (request.messageId == peernet::ID_DATABASE_REMOVE_ROW)
        {
            auto it = m_Tables.find(request.tableName);
            if (it == m_Tables.end())
                return;
            std::vector<peernet::DatabaseRow>& rows = it->second.rows;
            for (auto row = rows.begin(); row != rows.end(); ++row)
                if (row->rowId == request.rowId)
                {
                    rows.erase(row);
                    break;
                }
            return;
        }

        peernet::DatabaseTable& table = TableFor(request.tableName);
        peernet::DatabaseRow* row = nullptr;
        if (request.hasRowId)
            for (peernet::DatabaseRow& candidate : table.rows)
                if (candidate.rowId == request.rowId)
                    row = &candidate;
        if (row == nullptr)
        {
            if (request.updateMode != peernet::DATABASE_UPDATE_OR_ADD_ROW)
                return;
            peernet::DatabaseRow added;
            added.rowId = m_NextRowId++;
            added.cells.resize(kMasterColumnCount);
            added.cells[kMasterColumnCreated].Set(MasterServerNow());
            table.rows.push_back(added);
            row = &table.rows.back();
        }
        row->cells[kMasterColumnRegistrantAddress].Set(packet.systemAddress.ToString(false).c_str());
        row->cells[kMasterColumnRegistrantPort].Set(double(packet.systemAddress.port));
        row->cells[kMasterColumnUpdated].Set(MasterServerNow());
        row->cells[kMasterColumnGUID].Set(packet.guid.ToString().c_str());
        for (const peernet::DatabaseCellUpdate& update : request.cells)
            for (int c = kMasterColumnNAT; c <= kMasterColumnComment; ++c)
                if (update.columnName == kMasterColumns[c].name && update.columnType == kMasterColumns[c].type)
                    row->cells[size_t(c)] = update.cell;

        reply.Write(kMasterHostRowId);
        reply.Write(row->rowId);
        (void)Peer()->Send(&reply, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, sender, false);
    }
}
