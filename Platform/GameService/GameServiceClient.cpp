/*
 * Talks to a game service over HTTP, turning each call into a GET or POST on a base URL and each
 * answer into typed results for a completion callback. Calls go through Send, which starts a web
 * request and adds it to a shared list. One completion thread takes finished requests off that
 * list, builds a ServiceResponse and runs the stored handler, so callbacks run on that thread and
 * not on the caller's. A mutex guards the list and the signed-in player. Signing in stores a
 * token, which later requests carry, so SetAuthenticateHandler comes before calls that need the
 * player's identity.
 */
#include "Platform/GameService/GameServiceClient.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <thread>

#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"
#include "Platform/GameService/GameServiceJson.h"
#include "Runtime/Logging/LogAssert.h"

namespace gameservice
{
    // Reads the size straight from the file header without decoding the image. On false, width and
    // height keep the values the caller had.
    bool ReadPngSize(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height)
    {
        // The checks need 24 bytes: 8 of signature, 4 of chunk length, 4 of chunk type, then 4
        // each for width and height. The size test comes first, so the memcmp calls and word()
        // stay inside the buffer.
        static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        // Signature, the IHDR chunk's length and type, then width and height (big-endian).
        if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
            return false;
        // Each byte is widened to uint32_t before shifting, because a plain uint8_t promotes to
        // int and a high byte shifted by 24 could overflow it. Bytes 00 00 01 00 give 256.
        auto word = [&](size_t at) { return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) | bytes[at + 3]; };
        const uint32_t w = word(16), h = word(20);
        // Zero is not a valid PNG dimension, and anything above 0x7fffffff would not fit the
        // int32_t results below.
        if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu)
            return false;
        width = int32_t(w);
        height = int32_t(h);
        return true;
    }

    namespace
    {
        using Json = JsonValue;

        // Percent-encodes all but the unreserved URL characters, byte by byte, so UTF-8 text
        // becomes one escape per byte. "a b" becomes "a%20b", and "/" becomes "%2F", so an
        // identifier cannot add a path segment or a query parameter.
        std::string ServiceEscape(const std::string& text)
        {
            static const char kHex[] = "0123456789ABCDEF";
            std::string out;
            // The unsigned type matters: with a signed char, a byte above 127 would be negative
            // and c >> 4 would index kHex out of bounds.
            for (unsigned char c : text)
            {
                if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~')
                    out += char(c);
                else
                {
                    out += '%';
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                }
            }
            return out;
        }

        // Escapes each item before joining, so a comma in the result is always a separator: the
        // items "a,b" and "c" give "a%2Cb,c".
        std::string ServiceJoin(const std::vector<std::string>& items)
        {
            std::string out;
            for (const std::string& item : items)
            {
                if (!out.empty())
                    out += ',';
                out += ServiceEscape(item);
            }
            return out;
        }

        // Leaves isFriend alone, since that depends on which list the player came from;
        // LoadPlayerList sets it.
        Player ServicePlayer(const Json& value)
        {
            Player player;
            player.playerID = value.String("playerID");
            player.alias = value.String("alias");
            return player;
        }
        // Shared by the score list and the local player's score in LoadScores. The rank is
        // narrowed from the parser's integer to 32 bits.
        Score ServiceScore(const Json& value)
        {
            Score score;
            score.leaderboardIdentifier = value.String("leaderboardIdentifier");
            score.value = value.Integer("value");
            score.formattedValue = value.String("formattedValue");
            score.date = value.Number("date");
            score.playerID = value.String("playerID");
            score.rank = int32_t(value.Integer("rank"));
            return score;
        }

        // One finished exchange as its completion sees it.
        struct ServiceResponse
        {
            // When this is set, status and body keep their defaults, so GetError has to test it
            // before looking at the status.
            bool networkError = false;
            std::string networkErrorText;
            int64_t status = 0;
            std::vector<uint8_t> body;

            // The error this response means (none for a status below 400).
            std::optional<Error> GetError() const
            {
                // Failures are tried from the outermost inwards: transport first, then HTTP
                // status, then the service's own text for that status.
                if (networkError)
                    return Error{networkErrorText};
                if (status < 400)
                    return std::nullopt;
                // A failing answer may carry its reason as JSON. Status 404 with {"error":"no such
                // player"} yields "no such player"; with an empty, non-JSON or differently shaped
                // body it yields "HTTP status 404".
                JsonValue document;
                if (ParseJson(reinterpret_cast<const char*>(body.data()), body.size(), document) && document.IsObject())
                {
                    std::string text = document.String("error");
                    if (!text.empty())
                        return Error{text};
                }
                return Error{"HTTP status " + std::to_string(status)};
            }
            // The JSON object of a successful answer; an error when the body is none.
            bool ParseObject(JsonValue& document, std::optional<Error>& error) const
            {
                // On false, error always holds a value, which is why callers dereference it
                // without a check. On true it is empty and document is an object.
                error = GetError();
                if (error)
                    return false;
                if (!ParseJson(reinterpret_cast<const char*>(body.data()), body.size(), document) || !document.IsObject())
                {
                    error = Error{"the game service's answer is not a JSON object"};
                    return false;
                }
                return true;
            }
        };
    }

    // Completions receive pointers to locals of the response handler, so a callback must copy
    // whatever it wants to keep after it returns. The client must be destroyed from a thread other
    // than the completion thread, as a thread cannot join itself.
    class GameServiceClient final : public GameServicePlatform
    {
    public:
        explicit GameServiceClient(std::string baseUrl) : m_BaseUrl(std::move(baseUrl))
        {
            // Request paths are appended without a leading slash, so the base must end in one: a
            // base ending in "/api" plus "friends" gives "/api/friends".
            if (m_BaseUrl.empty() || m_BaseUrl.back() != '/')
                m_BaseUrl += '/';
            // Started in the constructor body, when all members exist, because some members that
            // handlers use are declared after m_Thread.
            m_Thread = std::thread([this] { RunCompletions(); });
        }
        ~GameServiceClient() override
        {
            {
                // Set under the mutex so the completion thread cannot test the flag, miss the
                // notification and then go to sleep.
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Stopping = true;
            }
            m_Wake.notify_all();
            // Joining first leaves this thread as the only user of the list, so the loop below
            // needs no lock. Requests still listed are released without their handlers being
            // called. A handler already running is waited for.
            m_Thread.join();
            for (InFlight& flight : m_InFlight)
                Discard(flight);
        }

        // The sign-in answer is written on the completion thread, so this and the next three
        // getters take the mutex. The strings are returned by value, so a later sign-in cannot
        // change what a caller holds.
        bool IsAuthenticated() override
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            return m_Authenticated;
        }
        std::string LocalPlayerAlias() override
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            return m_Local.alias;
        }
        std::string LocalPlayerID() override
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            return m_Local.playerID;
        }
        bool IsUnderage() override
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            return m_Underage;
        }

        // Stores the handler and sends a sign-in request at once. Calling it again replaces the
        // handler and signs in again.
        void SetAuthenticateHandler(AuthenticateHandler handler) override
        {
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                // Held through a shared_ptr so that a handler being called on the completion
                // thread stays alive if another call replaces it meanwhile.
                m_AuthenticateHandler = std::make_shared<AuthenticateHandler>(std::move(handler));
            }
            Send("POST", "auth", "{}", [this](const ServiceResponse& response) {
                JsonValue document;
                std::optional<Error> error;
                // If the answer is an error, the previous sign-in state is left as it was; only a
                // parsed object overwrites it.
                if (response.ParseObject(document, error))
                {
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    m_Local = ServicePlayer(document);
                    m_Underage = document.Bool("underage");
                    m_Token = document.String("token");
                    // An answer without a player ID counts as a failed sign-in even though it
                    // parsed. The handler then gets an error.
                    m_Authenticated = !m_Local.playerID.empty();
                    if (!m_Authenticated)
                        error = Error{"the game service signed in no player"};
                }
                // The pointer is copied under the lock but called outside it, because the handler
                // may call IsAuthenticated or another method that takes the same non-recursive
                // mutex. The handler current when the answer arrives is the one called. Its first
                // argument is null, as this client has no sign-in screen to offer.
                std::shared_ptr<AuthenticateHandler> current;
                {
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    current = m_AuthenticateHandler;
                }
                if (current != nullptr && *current)
                    (*current)(nullptr, error ? &*error : nullptr);
            });
        }

        // The ID is read when the call is made, so a sign-in that finishes later does not change
        // which photo is requested.
        void LoadLocalPlayerPhoto(ImageCompletion completion) override { LoadImage("photo/" + ServiceEscape(LocalPlayerID()), std::move(completion)); }

        bool RespondsToLoadFriendPlayers() override { return true; }
        void LoadFriendPlayers(PlayersCompletion completion) override { LoadPlayerList("friends", true, std::move(completion)); }
        // Reuses the friends request and keeps just the IDs. A null player list means failure, and
        // the error is passed on unchanged.
        void LoadFriendIdentifiers(IdentifiersCompletion completion) override
        {
            LoadFriendPlayers([completion = std::move(completion)](const std::vector<Player>* players, const Error* error) {
                if (players == nullptr)
                    return completion(nullptr, error);
                std::vector<std::string> identifiers;
                for (const Player& player : *players)
                    identifiers.push_back(player.playerID);
                completion(&identifiers, error);
            });
        }
        void LoadPlayers(const std::vector<std::string>& identifiers, PlayersCompletion completion) override
        {
            LoadPlayerList("players?ids=" + ServiceJoin(identifiers), false, std::move(completion));
        }
        void LoadPhoto(const Player& player, ImageCompletion completion) override
        {
            LoadImage("photo/" + ServiceEscape(player.playerID), std::move(completion));
        }

        void LoadAchievementDescriptions(DescriptionsCompletion completion) override
        {
            Send("GET", "achievements/descriptions", "", [completion = std::move(completion)](const ServiceResponse& response) {
                JsonValue document;
                std::optional<Error> error;
                // The handler returns here on failure, so the completion runs exactly once, with
                // either a list or an error.
                if (!response.ParseObject(document, error))
                    return completion(nullptr, &*error);
                std::vector<AchievementDescription> descriptions;
                // An object without a "descriptions" array is not an error: the completion gets an
                // empty list. Entries that are not objects are skipped, so one bad entry does not
                // lose the rest.
                if (const std::vector<Json>* list = document.Array("descriptions"))
                    for (const Json& item : *list)
                    {
                        if (!item.IsObject())
                            continue;
                        AchievementDescription description;
                        description.identifier = item.String("identifier");
                        description.title = item.String("title");
                        description.achievedDescription = item.String("achievedDescription");
                        description.unachievedDescription = item.String("unachievedDescription");
                        description.hidden = item.Bool("hidden");
                        description.maximumPoints = int32_t(item.Integer("maximumPoints"));
                        descriptions.push_back(std::move(description));
                    }
                completion(&descriptions, nullptr);
            });
        }
        void LoadAchievementImage(const AchievementDescription& description, ImageCompletion completion) override
        {
            LoadImage("achievements/image/" + ServiceEscape(description.identifier), std::move(completion));
        }
        void LoadAchievements(AchievementsCompletion completion) override
        {
            // Treats the answer as LoadAchievementDescriptions does: a missing array gives an
            // empty list and entries that are not objects are dropped.
            Send("GET", "achievements", "", [completion = std::move(completion)](const ServiceResponse& response) {
                JsonValue document;
                std::optional<Error> error;
                if (!response.ParseObject(document, error))
                    return completion(nullptr, &*error);
                std::vector<Achievement> achievements;
                if (const std::vector<Json>* list = document.Array("achievements"))
                    for (const Json& item : *list)
                    {
                        if (!item.IsObject())
                            continue;
                        Achievement achievement;
                        achievement.identifier = item.String("identifier");
                        achievement.percentComplete = item.Number("percentComplete");
                        achievement.hidden = item.Bool("hidden");
                        achievement.lastReportedDate = item.Number("lastReportedDate");
                        achievements.push_back(std::move(achievement));
                    }
                completion(&achievements, nullptr);
            });
        }
        // Builds the JSON by hand, with identifiers going through JsonQuote so that quotes inside
        // them cannot break the body. An empty vector still sends a request, with the body
        // {"achievements":[]}.
        void ReportAchievements(const std::vector<Achievement>& achievements, ErrorCompletion completion) override
        {
            std::string body = "{\"achievements\":[";
            for (size_t i = 0; i < achievements.size(); ++i)
            {
                char percent[32];
                // 17 significant digits let a double survive the trip through text exactly, so 0.1
                // is sent as 0.10000000000000001. The longest finite result is 24 characters, such
                // as a negative number with a three-digit exponent, which fits the buffer.
                std::snprintf(percent, sizeof percent, "%.17g", achievements[i].percentComplete);
                body += std::string(i != 0 ? "," : "") + "{\"identifier\":" + JsonQuote(achievements[i].identifier) + ",\"percentComplete\":" + percent +
                        ",\"showsCompletionBanner\":" + (achievements[i].showsCompletionBanner ? "true" : "false") + "}";
            }
            SendForError("POST", "achievements", body + "]}", std::move(completion));
        }
        void ResetAchievements(ErrorCompletion completion) override { SendForError("POST", "achievements/reset", "{}", std::move(completion)); }

        void ReportScores(const std::vector<Score>& scores, ErrorCompletion completion) override
        {
            std::string body = "{\"scores\":[";
            // Sends just the leaderboard identifier and the value; the other Score fields, such as
            // rank and date, stay local.
            for (size_t i = 0; i < scores.size(); ++i)
                body += std::string(i != 0 ? "," : "") + "{\"leaderboardIdentifier\":" + JsonQuote(scores[i].leaderboardIdentifier) +
                        ",\"value\":" + std::to_string(scores[i].value) + "}";
            SendForError("POST", "scores", body + "]}", std::move(completion));
        }

        // The handler captures the shared pointer, which keeps the leaderboard alive until the
        // answer has been handled. The query fields are read on the calling thread before the
        // request starts, so later changes to them do not affect this load.
        void LoadScores(std::shared_ptr<Leaderboard> leaderboard, ScoresCompletion completion) override
        {
            // Raised before Send, because the completion thread may handle the answer, and clear
            // the flag, before Send returns here.
            leaderboard->loading.store(true);
            // A range location of 1, a length of 10 and no player IDs end the path with
            // "&from=1&count=10&players=". The identifiers are escaped; the numbers need no
            // escaping.
            std::string path = "leaderboards/" + ServiceEscape(leaderboard->identifier) + "?timeScope=" + std::to_string(leaderboard->timeScope) +
                               "&playerScope=" + std::to_string(leaderboard->playerScope) + "&from=" + std::to_string(leaderboard->rangeLocation) +
                               "&count=" + std::to_string(leaderboard->rangeLength) + "&players=" + ServiceJoin(leaderboard->playerIDs);
            Send("GET", path, "", [leaderboard, completion = std::move(completion)](const ServiceResponse& response) {
                JsonValue document;
                std::optional<Error> error;
                if (!response.ParseObject(document, error))
                {
                    // Cleared on the error path too, or the leaderboard would look busy forever.
                    // Its title, range and local score keep their earlier values.
                    leaderboard->loading.store(false);
                    return completion(nullptr, &*error);
                }
                std::vector<Score> scores;
                if (const std::vector<Json>* list = document.Array("scores"))
                    for (const Json& item : *list)
                        if (item.IsObject())
                            scores.push_back(ServiceScore(item));
                {
                    // These fields are written on the completion thread, so they are changed
                    // together under the leaderboard's own mutex. The block ends before the
                    // completion runs, which may therefore take that mutex itself.
                    std::lock_guard<std::mutex> lock(leaderboard->mutex);
                    leaderboard->title = document.String("title");
                    leaderboard->maxRange = uint32_t(document.Integer("maxRange"));
                    // A missing or non-object local score clears the old one, so a score from an
                    // earlier query does not linger.
                    const Json* local = document.Find("localPlayerScore");
                    if (local != nullptr && local->IsObject())
                        leaderboard->localPlayerScore = ServiceScore(*local);
                    else
                        leaderboard->localPlayerScore.reset();
                }
                // Cleared before the completion, so the callback sees the load as finished and can
                // start the next one on the same leaderboard.
                leaderboard->loading.store(false);
                completion(&scores, nullptr);
            });
        }

        // Returns false in every case, telling the caller that nothing was shown. A null
        // controller is refused before it is read, and without a log line.
        bool PresentViewController(ViewControllerPtr viewController) override
        {
            if (viewController == nullptr)
                return false;
            // Sign-in is tested first, so viewState matters only for other kinds. A non-sign-in
            // controller with viewState 1 logs "achievements"; any other state logs
            // "leaderboards". A leaderboard identifier is added in quotes.
            std::string screen = viewController->kind == ViewController::kSignIn ? "sign-in" : viewController->viewState == 1 ? "achievements" : "leaderboards";
            if (viewController->leaderboardIdentifier)
                screen += " \"" + *viewController->leaderboardIdentifier + "\"";
            LogStringFormat("GameService: the %s screen is not available; the service has no screens.", screen.c_str());
            return false;
        }
        // Has nothing to do, since PresentViewController never puts up a screen.
        void DismissViewController(ViewControllerPtr) override {}

    private:
        using ResponseHandler = std::function<void(const ServiceResponse&)>;
        // Owns one reference to each of its two objects, but has no destructor: moving it just
        // copies the raw pointers, and erasing it releases nothing. Whoever takes an entry off the
        // list must pass it to Discard once.
        struct InFlight
        {
            VeltoWebRequest* request = nullptr;
            DownloadHandlerBuffer* download = nullptr;
            ResponseHandler handler;
        };

        // Serves both the friends list and lookups by ID, whose answers have the same shape.
        void LoadPlayerList(const std::string& path, bool friends, PlayersCompletion completion)
        {
            Send("GET", path, "", [friends, completion = std::move(completion)](const ServiceResponse& response) {
                JsonValue document;
                std::optional<Error> error;
                if (!response.ParseObject(document, error))
                    return completion(nullptr, &*error);
                std::vector<Player> players;
                if (const std::vector<Json>* list = document.Array("players"))
                    for (const Json& item : *list)
                        if (item.IsObject())
                        {
                            Player player = ServicePlayer(item);
                            // All players in the friends answer are friends by definition; for a
                            // lookup by ID the service's own flag decides.
                            player.isFriend = friends || item.Bool("isFriend");
                            players.push_back(std::move(player));
                        }
                completion(&players, nullptr);
            });
        }

        void LoadImage(const std::string& path, ImageCompletion completion)
        {
            Send("GET", path, "", [completion = std::move(completion)](const ServiceResponse& response) {
                // Uses GetError and not ParseObject, because a successful body here is image bytes
                // and not JSON.
                if (std::optional<Error> error = response.GetError())
                    return completion(nullptr, &*error);
                Image image;
                // The body must start like a PNG file, so an answer of another type with a good
                // status becomes an error, not a broken image.
                if (!ReadPngSize(response.body, image.width, image.height))
                {
                    Error error{"the game service's image is not a PNG image"};
                    return completion(nullptr, &error);
                }
                image.png = response.body;
                completion(&image, nullptr);
            });
        }

        // For calls where success carries no data: the body of a good answer is ignored and the
        // completion gets null.
        void SendForError(const char* method, const std::string& path, const std::string& body, ErrorCompletion completion)
        {
            Send(method, path, body, [completion = std::move(completion)](const ServiceResponse& response) {
                std::optional<Error> error = response.GetError();
                completion(error ? &*error : nullptr);
            });
        }

        // Starts the request; a request that cannot start completes at once (on the completion
        // thread too) with a network error.
        void Send(const char* method, const std::string& path, const std::string& body, ResponseHandler handler)
        {
            InFlight flight;
            flight.handler = std::move(handler);
            flight.request = VeltoWebRequest::Create();
            flight.download = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
            const std::string url = m_BaseUrl + path;
            // The token is copied so the mutex is not held while the request is set up. A request
            // started before sign-in finishes goes out without the token.
            std::string token;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                token = m_Token;
            }
            // Setup runs as a chain: the first non-zero code skips all later steps, including
            // Send. The request then stays in its created state, which is how RunCompletions
            // recognises one that never started.
            uint32_t code = flight.request->SetUrl(url.c_str());
            if (code == 0)
                code = flight.request->SetMethod(std::string(method) == "POST" ? kWebRequestPOST : kWebRequestGET);
            if (code == 0)
                code = flight.request->SetRequestHeader("Accept", "application/json");
            // No token means no Authorization header, as with the first sign-in request.
            if (code == 0 && !token.empty())
                code = flight.request->SetRequestHeader("Authorization", ("Bearer " + token).c_str());
            if (code == 0 && std::string(method) == "POST")
            {
                UploadHandlerRaw* upload = VELTO_NEW(UploadHandlerRaw, kMemWebRequest, body.data(), body.size());
                code = flight.request->SetUploadHandler(upload);
                // Drops the reference this function got when it created the handler, whether or
                // not SetUploadHandler succeeded.
                upload->Release();
                if (code == 0)
                    code = flight.request->SetRequestHeader("Content-Type", "application/json");
            }
            if (code == 0)
                code = flight.request->SetDownloadHandler(flight.download);
            if (code == 0)
                code = flight.request->SetTimeout(kRequestTimeoutMs);
            if (code == 0)
                code = flight.request->Send();
            {
                // Added even when setup failed, so the handler still runs and on the same thread
                // as always. The entry joins the list only after setup, so the completion thread
                // never sees a half-built request.
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_InFlight.push_back(std::move(flight));
            }
            m_Wake.notify_all();
        }

        // Clears the pointers after releasing them, so a second call on the same entry does
        // nothing.
        static void Discard(InFlight& flight)
        {
            if (flight.request != nullptr)
                flight.request->Release();
            if (flight.download != nullptr)
                flight.download->Release();
            flight.request = nullptr;
            flight.download = nullptr;
        }

        // The completion thread: hands each finished request to its handler, oldest first.
        void RunCompletions()
        {
            // The lock is held while scanning the list and given up only while a handler runs or
            // the thread waits.
            std::unique_lock<std::mutex> lock(m_Mutex);
            while (!m_Stopping)
            {
                bool ranOne = false;
                for (auto it = m_InFlight.begin(); it != m_InFlight.end(); ++it)
                {
                    VeltoWebRequest& request = *it->request;
                    // Both conditions are needed: a request that is done but still running steps
                    // is left for a later pass. One slow request does not hold up finished ones
                    // behind it.
                    const bool finished = request.IsDone() && !request.AreStepsRunning();
                    const bool neverStarted = request.GetState() == kWebRequestStateCreated;
                    if (!finished && !neverStarted)
                        continue;
                    // Taken off the list before unlocking, so no other code can reach it. The
                    // request reference stays valid after the erase, because it refers to the
                    // request object and not to the list node.
                    InFlight flight = std::move(*it);
                    m_InFlight.erase(it);
                    // Unlocked because handlers call back into the client: they may send new
                    // requests or read the player, and both take this mutex.
                    lock.unlock();
                    ServiceResponse response;
                    if (neverStarted || request.IsNetworkError())
                    {
                        response.networkError = true;
                        response.networkErrorText = std::string("the game service cannot be reached: ") +
                                                    (neverStarted ? "the request did not start" : GetWebErrorString(uint32_t(request.GetResultCode())));
                    }
                    else
                    {
                        response.status = request.GetResponseCode();
                        dynamic_array<uint8_t> bytes;
                        // The bytes are copied into the response, so handlers never touch the
                        // download handler.
                        flight.download->CopyData(bytes);
                        response.body.assign(bytes.begin(), bytes.end());
                    }
                    flight.handler(response);
                    Discard(flight);
                    lock.lock();
                    ranOne = true;
                    // The list may have changed while unlocked, so the scan starts again from the
                    // front instead of going on from an erased iterator.
                    break;
                }
                // Nothing signals m_Wake when a request finishes; only Send and the destructor do.
                // The loop therefore polls every 2 ms while requests are pending and every 50 ms
                // when there are none, and a new request ends the longer wait early.
                if (!ranOne)
                    m_Wake.wait_for(lock, std::chrono::milliseconds(m_InFlight.empty() ? 50 : 2));
            }
        }

        // Applies to each request separately: 30000 ms is 30 seconds, after which it should finish
        // as a failure.
        static constexpr uint64_t kRequestTimeoutMs = 30000;

        // Set in the constructor and never changed afterwards, so Send reads it without the lock.
        std::string m_BaseUrl;
        // Guards the request list and the stop flag as well as the sign-in fields below. It is not
        // recursive, so it must not be held while calling a handler.
        std::mutex m_Mutex;
        std::condition_variable m_Wake;
        // New requests are added at the back, so scanning from the front finds the oldest finished
        // one first.
        std::list<InFlight> m_InFlight;
        bool m_Stopping = false;
        std::thread m_Thread;

        // The signed-in player, under m_Mutex.
        bool m_Authenticated = false;
        bool m_Underage = false;
        Player m_Local;
        // Empty until a sign-in answer supplies one; each later sign-in answer that parses
        // replaces it.
        std::string m_Token;
        std::shared_ptr<AuthenticateHandler> m_AuthenticateHandler;
    };

    // The returned client already has its completion thread running. Destroying it stops that
    // thread and drops pending requests.
    std::unique_ptr<GameServicePlatform> CreateGameServiceClient(const std::string& baseUrl) { return std::make_unique<GameServiceClient>(baseUrl); }

    // Returns null when the variable is unset or empty, so callers must check the result before
    // using it. The URL itself is not checked here; a bad one shows up as an error on the first
    // request.
    std::unique_ptr<GameServicePlatform> CreateGameServiceFromEnvironment()
    {
        const char* url = std::getenv(kGameServiceUrlVariable);
        if (url == nullptr || *url == '\0')
            return nullptr;
        return CreateGameServiceClient(url);
    }
}
