#pragma once
// The game service over HTTP: a client of the service at one base address, speaking JSON through
// the engine's native web requests. Every call is one request (the paths below, relative to the
// base); its completion runs on the client's own completion thread, which watches the requests in
// flight, never on the main thread. A status of 400 or more gives the body's {"error": text} as the
// error's description. The service has no screens: presenting one logs a line naming it.
//   POST auth                     -> {"playerID", "alias", "underage", "token"}
//   GET  players?ids=a,b          -> {"players": [{"playerID", "alias"}]}
//   GET  friends                  -> {"players": [...]}
//   GET  photo/<id>, GET achievements/image/<id> -> PNG bytes
//   GET  achievements/descriptions -> {"descriptions": [{"identifier", "title", "achievedDescription",
//                                    "unachievedDescription", "hidden", "maximumPoints"}]}
//   GET  achievements             -> {"achievements": [{"identifier", "percentComplete", "hidden", "lastReportedDate"}]}
//   POST achievements             <- {"achievements": [{"identifier", "percentComplete", "showsCompletionBanner"}]}
//   POST achievements/reset
//   POST scores                   <- {"scores": [{"leaderboardIdentifier", "value"}]}
//   GET  leaderboards/<id>?timeScope=&playerScope=&from=&count=&players=a,b
//                                 -> {"title", "maxRange", "localPlayerScore": score or null, "scores": [score]}
//                                    score: {"leaderboardIdentifier", "value", "formattedValue", "date", "playerID", "rank"}
// The sign-in's token goes back in an "Authorization: Bearer" header; it is kept in memory only and
// never logged.
#include <memory>
#include <string>

#include "Platform/GameService/GameServicePlatform.h"

namespace gameservice
{
    // The environment variable that names the service's base address.
    inline constexpr const char* kGameServiceUrlVariable = "VELTO_GAME_SERVICE_URL";

    class GameServiceClient;

    // A client of the service at baseUrl (a trailing '/' is added when missing).
    [[nodiscard]] std::unique_ptr<GameServicePlatform> CreateGameServiceClient(const std::string& baseUrl);
    // A client of the service the environment names; null when the variable is unset or empty.
    [[nodiscard]] std::unique_ptr<GameServicePlatform> CreateGameServiceFromEnvironment();

    // The size of a PNG image from its header; false when the bytes are no PNG image.
    [[nodiscard]] bool ReadPngSize(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height);
}
