#pragma once
// The device's game service as the game-centre bridge sees it: the local player and its sign-in,
// other players and their photos, achievements with their descriptions and images, scores and
// leaderboards, and the service's own screens. One interface, GameServicePlatform: the HTTP client
// (GameServiceClient.h) implements it, tests replace it. Completions run on threads of the
// platform's choosing, never promised to be the main thread; an error argument is null on success.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace gameservice
{
    struct Error
    {
        std::string localizedDescription;
    };

    // A picture as the service delivers it: its size in points and its PNG bytes.
    struct Image
    {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> png;
    };

    struct Player
    {
        std::string playerID;
        std::string alias;
        bool isFriend = false;
    };

    struct AchievementDescription
    {
        std::string identifier;
        std::string title;
        std::string achievedDescription;
        std::string unachievedDescription;
        bool hidden = false;
        int32_t maximumPoints = 0;
    };

    struct Achievement
    {
        std::string identifier;
        double percentComplete = 0.0;
        bool hidden = false;
        double lastReportedDate = 0.0;  // seconds since 1970-01-01 00:00:00 UTC
        bool showsCompletionBanner = false;
        bool IsCompleted() const { return percentComplete >= 100.0; }
    };

    struct Score
    {
        std::string leaderboardIdentifier;
        int64_t value = 0;
        double date = 0.0;  // seconds since 1970
        std::string formattedValue;
        std::string playerID;
        int32_t rank = 0;
    };

    // A leaderboard request and, once loaded, what the service said about the board. The range's
    // location is 1-based. The platform sets loading while its load runs.
    struct Leaderboard
    {
        std::string identifier;
        int32_t timeScope = 2;    // 0 today, 1 week, 2 all time
        int32_t playerScope = 0;  // 0 global, 1 friends only
        int32_t rangeLocation = 1;
        int32_t rangeLength = 25;
        std::vector<std::string> playerIDs;  // empty: no player filter
        std::atomic<bool> loading{false};

        // Filled by a successful load, under mutex.
        std::mutex mutex;
        std::optional<Score> localPlayerScore;
        uint32_t maxRange = 0;
        std::string title;
    };

    // A screen of the service: the sign-in screen the authenticate handler hands over, or the
    // service's own screen (view state 0 leaderboards, 1 achievements) on a leaderboard and time
    // scope. didFinish is the delegate's call when the player closes it.
    struct ViewController
    {
        enum Kind
        {
            kSignIn,
            kGameCenter,
        };
        Kind kind = kGameCenter;
        int32_t viewState = 0;
        std::optional<std::string> leaderboardIdentifier;
        std::optional<int32_t> leaderboardTimeScope;
        std::function<void(ViewController&)> didFinish;
    };
    using ViewControllerPtr = std::shared_ptr<ViewController>;

    using ErrorCompletion = std::function<void(const Error* error)>;
    using ImageCompletion = std::function<void(const Image* image, const Error* error)>;
    // players null: the service delivered no list.
    using PlayersCompletion = std::function<void(const std::vector<Player>* players, const Error* error)>;
    using IdentifiersCompletion = std::function<void(const std::vector<std::string>* identifiers, const Error* error)>;
    using DescriptionsCompletion = std::function<void(const std::vector<AchievementDescription>* descriptions, const Error* error)>;
    using AchievementsCompletion = std::function<void(const std::vector<Achievement>* achievements, const Error* error)>;
    using ScoresCompletion = std::function<void(const std::vector<Score>* scores, const Error* error)>;
    // A sign-in state change: a sign-in screen to show, or the outcome (error null: see
    // IsAuthenticated). May be called more than once.
    using AuthenticateHandler = std::function<void(ViewControllerPtr viewController, const Error* error)>;

    class GameServicePlatform
    {
    public:
        virtual ~GameServicePlatform() = default;

        // The local player.
        virtual bool IsAuthenticated() = 0;
        virtual std::string LocalPlayerAlias() = 0;
        virtual std::string LocalPlayerID() = 0;
        virtual bool IsUnderage() = 0;
        // Installs the handler and starts a sign-in; the handler stays installed.
        virtual void SetAuthenticateHandler(AuthenticateHandler handler) = 0;
        virtual void LoadLocalPlayerPhoto(ImageCompletion completion) = 0;

        // Other players. A platform without the player-list form of the friends request answers
        // false to RespondsToLoadFriendPlayers and offers the identifiers form.
        virtual bool RespondsToLoadFriendPlayers() = 0;
        virtual void LoadFriendPlayers(PlayersCompletion completion) = 0;
        virtual void LoadFriendIdentifiers(IdentifiersCompletion completion) = 0;
        virtual void LoadPlayers(const std::vector<std::string>& identifiers, PlayersCompletion completion) = 0;
        virtual void LoadPhoto(const Player& player, ImageCompletion completion) = 0;

        // Achievements.
        virtual void LoadAchievementDescriptions(DescriptionsCompletion completion) = 0;
        virtual void LoadAchievementImage(const AchievementDescription& description, ImageCompletion completion) = 0;
        virtual void LoadAchievements(AchievementsCompletion completion) = 0;
        virtual void ReportAchievements(const std::vector<Achievement>& achievements, ErrorCompletion completion) = 0;
        virtual void ResetAchievements(ErrorCompletion completion) = 0;

        // Scores and leaderboards.
        virtual void ReportScores(const std::vector<Score>& scores, ErrorCompletion completion) = 0;
        virtual void LoadScores(std::shared_ptr<Leaderboard> leaderboard, ScoresCompletion completion) = 0;

        // Screens: true when the screen is on display (the game loses the focus until it is
        // dismissed); false when this platform has none to show.
        virtual bool PresentViewController(ViewControllerPtr viewController) = 0;
        virtual void DismissViewController(ViewControllerPtr viewController) = 0;
    };
}
