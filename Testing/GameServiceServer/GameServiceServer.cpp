#include "Testing/GameServiceServer/GameServiceServer.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <thread>

#include "Platform/GameService/GameServiceJson.h"

namespace
{
    using gameservice::JsonQuote;
    using gameservice::JsonValue;

    // Writes JSON text in order; commas come by themselves.
    class JsonWriter
    {
    public:
        void StartObject() { Open('{'); }
        void EndObject() { Close('}'); }
        void StartArray() { Open('['); }
        void EndArray() { Close(']'); }
        void Key(const char* name)
        {
            Separate();
            m_Text += JsonQuote(name) + ":";
            m_AfterKey = true;
        }
        void String(const char* text, size_t size) { Put(JsonQuote(std::string(text, size))); }
        void Int64(int64_t value) { Put(std::to_string(value)); }
        void Int(int32_t value) { Put(std::to_string(value)); }
        void Double(double value)
        {
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", value);
            Put(text);
        }
        void Bool(bool value) { Put(value ? "true" : "false"); }
        void Null() { Put("null"); }
        const std::string& Text() const { return m_Text; }

    private:
        void Separate()
        {
            if (m_AfterKey)
                m_AfterKey = false;
            else if (!m_First)
                m_Text += ',';
            m_First = false;
        }
        void Put(const std::string& text)
        {
            Separate();
            m_Text += text;
        }
        void Open(char c)
        {
            Separate();
            m_Text += c;
            m_First = true;
        }
        void Close(char c)
        {
            m_Text += c;
            m_First = false;
            m_AfterKey = false;
        }
        std::string m_Text;
        bool m_First = true;
        bool m_AfterKey = false;
    };

    uint32_t ServerCrc(const uint8_t* data, size_t size, uint32_t crc = 0xffffffffu)
    {
        for (size_t i = 0; i < size; ++i)
        {
            crc ^= data[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return crc;
    }
    void ServerPut32(std::vector<uint8_t>& out, uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(value >> shift));
    }
    void ServerChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
    {
        ServerPut32(out, uint32_t(data.size()));
        const size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        ServerPut32(out, ServerCrc(out.data() + start, out.size() - start) ^ 0xffffffffu);
    }

    void ServerString(JsonWriter& writer, const char* key, const std::string& value)
    {
        writer.Key(key);
        writer.String(value.c_str(), value.size());
    }

    HttpReply ServerError(int status, const std::string& text)
    {
        JsonWriter writer;
        writer.StartObject();
        ServerString(writer, "error", text);
        writer.EndObject();
        return {status, writer.Text()};
    }

    std::vector<std::string> ServerSplit(const std::string& text)
    {
        std::vector<std::string> items;
        size_t at = 0;
        while (at < text.size())
        {
            size_t end = text.find(',', at);
            if (end == std::string::npos)
                end = text.size();
            if (end > at)
                items.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return items;
    }

    double ServerNow() { return double(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()); }
}

std::vector<uint8_t> MakeTestPng(int32_t width, int32_t height, uint32_t rgba)
{
    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < height; ++y)
    {
        raw.push_back(0);  // no filter
        for (int32_t x = 0; x < width; ++x)
            for (int shift = 24; shift >= 0; shift -= 8)
                raw.push_back(uint8_t(rgba >> shift));
    }
    // zlib stream of stored blocks.
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do
    {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw)
    {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    ServerPut32(z, (b << 16) | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    ServerPut32(header, uint32_t(width));
    ServerPut32(header, uint32_t(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    ServerChunk(png, "IHDR", header);
    ServerChunk(png, "IDAT", z);
    ServerChunk(png, "IEND", {});
    return png;
}

bool GameServiceServer::Start(std::chrono::seconds lifetime)
{
    if (!m_Http.Start(nullptr, lifetime))
        return false;
    m_Http.SetHandlerRoute("/gameservice/", [this](const HttpExchange& exchange) { return Answer(exchange); });
    return true;
}

std::string GameServiceServer::Url() const { return m_Http.Url("/gameservice/"); }

void GameServiceServer::AddPlayer(const std::string& id, const std::string& alias, int32_t photoSize)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Players[id] = Player{alias, photoSize > 0 ? MakeTestPng(photoSize, photoSize) : std::vector<uint8_t>()};
}
void GameServiceServer::SetLocalPlayer(const std::string& id, bool underage)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Local = id;
    m_Underage = underage;
}
void GameServiceServer::AddFriend(const std::string& id)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Friends.push_back(id);
}
void GameServiceServer::AddDescription(const Description& description)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Descriptions.push_back(description);
}
void GameServiceServer::SetAchievement(const std::string& id, double percent, bool hidden)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Achievements[id] = Stored{percent, hidden, ServerNow()};
}
void GameServiceServer::AddBoard(const std::string& id, const std::string& title)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_BoardTitles[id] = title;
    m_Boards[id];
}
void GameServiceServer::AddScore(const std::string& board, const std::string& playerID, int64_t value)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Boards[board].push_back(Entry{playerID, value, ServerNow()});
}

void GameServiceServer::FailRoute(const std::string& route, int status, const std::string& errorText)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Faults[route] = Fault{false, status, errorText};
}
void GameServiceServer::StallRoute(const std::string& route)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Faults[route] = Fault{true, 0, ""};
}
void GameServiceServer::ClearFaults()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Faults.clear();
}

std::vector<std::string> GameServiceServer::Requests()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests;
}
std::vector<GameServiceServer::Entry> GameServiceServer::ScoresOf(const std::string& board)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Boards[board];
}
std::vector<GameServiceServer::ReportedAchievement> GameServiceServer::ReportedAchievements()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Reported;
}
int GameServiceServer::Resets()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Resets;
}
bool GameServiceServer::WaitForRequests(size_t count, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Requests().size() < count)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string GameServiceServer::RouteName(const std::string& path)
{
    static const char* const kNames[] = {"achievements/descriptions", "achievements/image", "achievements/reset", "achievements", "auth",
                                         "players", "friends", "photo", "scores", "leaderboards"};
    for (const char* name : kNames)
    {
        const size_t n = std::char_traits<char>::length(name);
        if (path.compare(0, n, name) == 0 && (path.size() == n || path[n] == '/'))
            return name;
    }
    return path;
}

HttpReply GameServiceServer::Answer(const HttpExchange& exchange)
{
    const std::string route = RouteName(exchange.path);
    Fault fault;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Requests.push_back(exchange.method + " " + exchange.path + (exchange.query.empty() ? "" : "?" + exchange.query));
        auto found = m_Faults.find(route);
        if (found != m_Faults.end())
            fault = found->second;
    }
    if (fault.stall)
    {
        while (m_Http.WaitUnlessStopped(50))
        {
        }
        return ServerError(503, "stopped");
    }
    if (fault.status != 0)
        return ServerError(fault.status, fault.error);

    std::lock_guard<std::mutex> lock(m_Mutex);
    const std::string token = "token-" + m_Local;
    if (route != "auth" && exchange.Header("Authorization") != "Bearer " + token)
        return ServerError(401, "not signed in");

    JsonWriter writer;
    auto writePlayer = [&](const std::string& id) {
        writer.StartObject();
        ServerString(writer, "playerID", id);
        ServerString(writer, "alias", m_Players.count(id) != 0 ? m_Players[id].alias : std::string());
        writer.EndObject();
    };
    auto writeScore = [&](const std::string& board, const Entry& entry, int32_t rank) {
        writer.StartObject();
        ServerString(writer, "leaderboardIdentifier", board);
        writer.Key("value");
        writer.Int64(entry.value);
        ServerString(writer, "formattedValue", std::to_string(entry.value));
        writer.Key("date");
        writer.Double(entry.date);
        ServerString(writer, "playerID", entry.playerID);
        writer.Key("rank");
        writer.Int(rank);
        writer.EndObject();
    };
    auto image = [](const std::vector<uint8_t>& png) {
        if (png.empty())
            return ServerError(404, "no image");
        return HttpReply{200, std::string(png.begin(), png.end()), "image/png"};
    };

    if (route == "auth")
    {
        if (m_Local.empty() || m_Players.count(m_Local) == 0)
            return ServerError(401, "no player is signed in on this device");
        writer.StartObject();
        ServerString(writer, "playerID", m_Local);
        ServerString(writer, "alias", m_Players[m_Local].alias);
        writer.Key("underage");
        writer.Bool(m_Underage);
        ServerString(writer, "token", token);
        writer.EndObject();
    }
    else if (route == "players" || route == "friends")
    {
        std::vector<std::string> ids = route == "friends" ? m_Friends : ServerSplit(exchange.Argument("ids"));
        writer.StartObject();
        writer.Key("players");
        writer.StartArray();
        for (const std::string& id : ids)
            if (m_Players.count(id) != 0)
                writePlayer(id);
        writer.EndArray();
        writer.EndObject();
    }
    else if (route == "photo")
    {
        auto found = m_Players.find(exchange.path.substr(6));
        return image(found != m_Players.end() ? found->second.photo : std::vector<uint8_t>());
    }
    else if (route == "achievements/descriptions")
    {
        writer.StartObject();
        writer.Key("descriptions");
        writer.StartArray();
        for (const Description& d : m_Descriptions)
        {
            writer.StartObject();
            ServerString(writer, "identifier", d.identifier);
            ServerString(writer, "title", d.title);
            ServerString(writer, "achievedDescription", d.achievedDescription);
            ServerString(writer, "unachievedDescription", d.unachievedDescription);
            writer.Key("hidden");
            writer.Bool(d.hidden);
            writer.Key("maximumPoints");
            writer.Int(d.maximumPoints);
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
    }
    else if (route == "achievements/image")
    {
        const std::string id = exchange.path.substr(19);
        for (const Description& d : m_Descriptions)
            if (d.identifier == id && d.imageSize > 0)
                return image(MakeTestPng(d.imageSize, d.imageSize, 0x2040c0ffu));
        return ServerError(404, "no image");
    }
    else if (route == "achievements/reset")
    {
        ++m_Resets;
        m_Achievements.clear();
        return {200, "{}"};
    }
    else if (route == "achievements" && exchange.method == "POST")
    {
        JsonValue document;
        if (!gameservice::ParseJson(exchange.body.data(), exchange.body.size(), document) || document.Array("achievements") == nullptr)
            return ServerError(400, "the report is no achievement list");
        for (const JsonValue& item : *document.Array("achievements"))
        {
            const JsonValue* id = item.Find("identifier");
            const JsonValue* percent = item.Find("percentComplete");
            if (id == nullptr || id->type != JsonValue::kString || percent == nullptr || percent->type != JsonValue::kNumber)
                return ServerError(400, "an achievement lacks its identifier or progress");
            ReportedAchievement reported{id->text, percent->number, item.Bool("showsCompletionBanner")};
            m_Reported.push_back(reported);
            Stored& stored = m_Achievements[reported.identifier];
            stored.percent = std::max(stored.percent, reported.percentComplete);
            stored.date = ServerNow();
        }
        return {200, "{}"};
    }
    else if (route == "achievements")
    {
        writer.StartObject();
        writer.Key("achievements");
        writer.StartArray();
        for (const auto& [id, stored] : m_Achievements)
        {
            writer.StartObject();
            ServerString(writer, "identifier", id);
            writer.Key("percentComplete");
            writer.Double(stored.percent);
            writer.Key("hidden");
            writer.Bool(stored.hidden);
            writer.Key("lastReportedDate");
            writer.Double(stored.date);
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
    }
    else if (route == "scores")
    {
        JsonValue document;
        if (!gameservice::ParseJson(exchange.body.data(), exchange.body.size(), document) || document.Array("scores") == nullptr)
            return ServerError(400, "the report is no score list");
        for (const JsonValue& item : *document.Array("scores"))
        {
            const JsonValue* board = item.Find("leaderboardIdentifier");
            const JsonValue* value = item.Find("value");
            if (board == nullptr || board->type != JsonValue::kString || value == nullptr || !value->integral)
                return ServerError(400, "a score lacks its leaderboard or value");
            m_Boards[board->text].push_back(Entry{m_Local, value->integer, ServerNow()});
        }
        return {200, "{}"};
    }
    else if (route == "leaderboards")
    {
        const std::string board = exchange.path.size() > 13 ? exchange.path.substr(13) : std::string();
        if (m_Boards.count(board) == 0)
            return ServerError(404, "no leaderboard \"" + board + "\"");
        // Each player's best, best first.
        std::map<std::string, Entry> best;
        for (const Entry& entry : m_Boards[board])
            if (best.count(entry.playerID) == 0 || best[entry.playerID].value < entry.value)
                best[entry.playerID] = entry;
        std::vector<Entry> ranked;
        for (const auto& [id, entry] : best)
            ranked.push_back(entry);
        std::stable_sort(ranked.begin(), ranked.end(), [](const Entry& a, const Entry& b) { return a.value > b.value; });
        const std::vector<std::string> filter = ServerSplit(exchange.Argument("players"));
        const bool friendsOnly = exchange.Argument("playerScope") == "1";
        const int64_t from = std::max<int64_t>(1, std::atoll(exchange.Argument("from").c_str()));
        const int64_t count = std::max<int64_t>(0, std::atoll(exchange.Argument("count").c_str()));
        writer.StartObject();
        ServerString(writer, "title", m_BoardTitles[board]);
        writer.Key("maxRange");
        writer.Int64(int64_t(ranked.size()));
        writer.Key("localPlayerScore");
        bool wroteLocal = false;
        for (size_t i = 0; i < ranked.size(); ++i)
            if (ranked[i].playerID == m_Local)
            {
                writeScore(board, ranked[i], int32_t(i + 1));
                wroteLocal = true;
                break;
            }
        if (!wroteLocal)
            writer.Null();
        writer.Key("scores");
        writer.StartArray();
        for (size_t i = 0; i < ranked.size(); ++i)
        {
            const int64_t rank = int64_t(i + 1);
            if (!filter.empty() && std::find(filter.begin(), filter.end(), ranked[i].playerID) == filter.end())
                continue;
            if (friendsOnly && ranked[i].playerID != m_Local && std::find(m_Friends.begin(), m_Friends.end(), ranked[i].playerID) == m_Friends.end())
                continue;
            if (filter.empty() && (rank < from || rank >= from + count))
                continue;
            writeScore(board, ranked[i], int32_t(rank));
        }
        writer.EndArray();
        writer.EndObject();
    }
    else
        return ServerError(404, "no such route");
    return {200, writer.Text()};
}
