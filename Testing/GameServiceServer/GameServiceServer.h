#pragma once
// An in-memory game service on the loopback HTTP server, speaking the protocol of the game-service
// client (Platform/GameService/GameServiceClient.h): players with PNG photos made at start, the local
// player and its friends, achievement descriptions with images, the player's achievements and
// leaderboards. A route can be set to fail with a status and an error text, to stall until the
// server stops, or to answer 401. What the client sent is recorded.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Testing/HttpServer/HttpServer.h"

// A PNG image of width x height, every pixel the given RGBA colour (stored, uncompressed deflate).
std::vector<uint8_t> MakeTestPng(int32_t width, int32_t height, uint32_t rgba = 0x808080ffu);

class GameServiceServer
{
public:
    struct Description
    {
        std::string identifier, title, achievedDescription, unachievedDescription;
        bool hidden = false;
        int32_t maximumPoints = 0;
        int32_t imageSize = 0;  // 0: no image (its route answers 404)
    };
    struct Entry
    {
        std::string playerID;
        int64_t value = 0;
        double date = 0.0;
    };
    struct ReportedAchievement
    {
        std::string identifier;
        double percentComplete = 0.0;
        bool showsCompletionBanner = false;
    };

    GameServiceServer() = default;
    // Stops the server first: its handlers use the members below until their connections end.
    ~GameServiceServer() { m_Http.Stop(); }
    GameServiceServer(const GameServiceServer&) = delete;
    GameServiceServer& operator=(const GameServiceServer&) = delete;

    // The lifetime is the HTTP server's (HttpServer::Start).
    [[nodiscard]] bool Start(std::chrono::seconds lifetime = HttpServer::kDefaultLifetime);
    void Stop() { m_Http.Stop(); }
    // The service's base address ("http://127.0.0.1:<port>/gameservice/").
    std::string Url() const;
    HttpServer& Http() { return m_Http; }

    // Contents (set before or between requests).
    void AddPlayer(const std::string& id, const std::string& alias, int32_t photoSize = 32);
    void SetLocalPlayer(const std::string& id, bool underage = false);
    void AddFriend(const std::string& id);
    void AddDescription(const Description& description);
    void SetAchievement(const std::string& id, double percent, bool hidden = false);
    void AddBoard(const std::string& id, const std::string& title);
    void AddScore(const std::string& board, const std::string& playerID, int64_t value);

    // Faults by route name: "auth", "players", "friends", "photo", "achievements/descriptions",
    // "achievements/image", "achievements", "achievements/reset", "scores", "leaderboards".
    void FailRoute(const std::string& route, int status, const std::string& errorText);
    void StallRoute(const std::string& route);
    void ClearFaults();

    // What the client sent.
    std::vector<std::string> Requests();  // "METHOD path?query", in order
    std::vector<Entry> ScoresOf(const std::string& board);
    std::vector<ReportedAchievement> ReportedAchievements();
    int Resets();
    bool WaitForRequests(size_t count, int timeoutMs);

private:
    HttpReply Answer(const HttpExchange& exchange);
    static std::string RouteName(const std::string& path);

    HttpServer m_Http;
    std::mutex m_Mutex;
    struct Player
    {
        std::string alias;
        std::vector<uint8_t> photo;
    };
    std::map<std::string, Player> m_Players;
    std::string m_Local;
    bool m_Underage = false;
    std::vector<std::string> m_Friends;
    std::vector<Description> m_Descriptions;
    struct Stored
    {
        double percent = 0.0;
        bool hidden = false;
        double date = 0.0;
    };
    std::map<std::string, Stored> m_Achievements;
    std::map<std::string, std::string> m_BoardTitles;
    std::map<std::string, std::vector<Entry>> m_Boards;
    struct Fault
    {
        bool stall = false;
        int status = 0;
        std::string error;
    };
    std::map<std::string, Fault> m_Faults;
    std::vector<std::string> m_Requests;
    std::vector<ReportedAchievement> m_Reported;
    int m_Resets = 0;
};
