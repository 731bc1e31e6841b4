// The local player (availability, sign-in, name, id, age, photo), friends and players by id, and the
// textures of their photos.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "Modules/GameCenter/GameCenterBridge.h"
#include "ManagedApi/GameCenterModule/SocialRecords.h"
#include "Modules/GameCenter/GameCenterInternal.h"
#include "Runtime/Graphics/Texture/ImageDecoding.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Misc/Player/PlayerLifecycle.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Scripting/ScriptingApi.h"

using gameservice::GameServicePlatform;

namespace
{
    // The installed platform and the seven class slots filled from it. Completion threads and the
    // main thread both look classes up, so the fields are read and written only under the mutex.
    struct GameKitClasses
    {
        std::mutex mutex;
        // False means the slots are stale. Installing a platform only clears this flag, and the
        // next lookup refills the slots.
        bool loaded = false;
        GameServicePlatform* platform = nullptr;  // installed
        GameServicePlatform* slots[7] = {};       // GKScore .. GKLocalPlayer
    };
    GameKitClasses& GcClasses()
    {
        // Allocated once and never destroyed, so a thread that still looks up a class while the
        // process exits finds a live mutex.
        static GameKitClasses* classes = new GameKitClasses();
        return *classes;
    }

    // Runs once per installed platform: every class is the platform itself, or nil without one.
    GameServicePlatform* GcClassSlot(int index)
    {
        // The first lookup after a reset copies the platform into every slot, and later ones only
        // read. The index must be 0 to 6, since nothing checks it. The lock covers the fill as
        // well as the read, so two threads cannot see a half-filled table.
        GameKitClasses& classes = GcClasses();
        std::lock_guard<std::mutex> lock(classes.mutex);
        if (!classes.loaded)
        {
            for (GameServicePlatform*& slot : classes.slots)
                slot = classes.platform;
            classes.loaded = true;
        }
        return classes.slots[index];
    }

    // Created on first use and deleted by ResetGameCenterPlayers, so a reference taken before a
    // reset must not be used after it.
    GameKitAvailability* g_GcAvailability = nullptr;
    // Remembers that a sign-in screen was handed over, until a later handler call arrives without
    // one. Atomic because the handler can be called from a thread other than the main one.
    std::atomic<bool> g_GcSignInScreenShown{false};

    // ---- Textures ----
    void GcUploadOnMainThread(void* userData)
    {
        // The id travels inside the pointer value itself. Going through intptr_t on both sides
        // keeps the sign, so an id of -12 comes back as -12.
        const int32_t instanceID = int32_t(reinterpret_cast<intptr_t>(userData));
        // The texture may have been destroyed between queueing and this call. The lookup by id
        // then finds nothing and the upload is skipped, where a stored pointer would dangle.
        if (Texture2D* texture = dynamic_engine_cast<Texture2D>(FindRegisteredObject(instanceID)))
            texture->RebuildMipsAndUpload();
    }

    // Gives a texture that has been reset and awakened but has no size or pixels yet: both callers
    // follow with InitTexture. Returns null if the object could not be produced.
    Texture2D* CreateTexture2DInstance(AwakeFromLoadMode mode, MemLabelId label)
    {
        const TypeRecord* type = TYPEOF(Texture2D);
        Object* produced = ProduceObjectFromType(type, type, Object::AllocateNextInstanceID(), label, kCreateObjectDefault);
        if (produced == nullptr)
            return nullptr;
        Texture2D* texture = static_cast<Texture2D*>(produced);
        texture->Reset();
        texture->AwakeAfterLoad(mode);
        return texture;
    }

    // The texture's managed wrapper. Decoded pixels reach the device from the main thread: photos
    // arrive on completion threads, where no graphics call may run.
    ScriptingObjectPtr GcWrapTexture(Texture2D* texture, bool upload)
    {
        if (texture == nullptr)
            return nullptr;
        if (upload)
        {
            // On the main thread the upload happens at once. Elsewhere only the instance id is
            // queued, so the wrapper is returned before the pixels are on the device. Without a
            // background worker no upload is queued.
            if (CurrentThreadIsMainThread())
                texture->RebuildMipsAndUpload();
            else if (BackgroundWorker* worker = GetBackgroundWorker())
                worker->QueueMainThreadCallback(&GcUploadOnMainThread, reinterpret_cast<void*>(intptr_t(texture->GetInstanceID())));
        }
        return GetOrCreateScriptingWrapper(texture);
    }


    // ---- Players ----
    // One user or friend request: its callback and its photo completion count.
    struct GcUserRequest
    {
        std::function<void()> callback;
        // Counts finished photos, not successful ones. It starts at zero and the request is
        // complete when it equals the number of players.
        std::atomic<int32_t> photos{0};
    };

    // Asks for one photo and, when it arrives, stores its texture at the player's index. The
    // lambda shares ownership of the request, which keeps the callback and the counter alive until
    // the last photo has answered.
    void GcLoadUserPhoto(GameServicePlatform* player, const gameservice::Player& user, bool friends, int32_t index, int32_t total,
                         std::shared_ptr<GcUserRequest> request)
    {
        if (player == nullptr)
            return;
        player->LoadPhoto(user, [friends, index, total, request](const gameservice::Image* image, const gameservice::Error* error) {
            // The completion may run on a thread the scripting runtime does not know yet, so it is
            // attached before any managed object is created.
            GcAttachThread();
            ScriptingArguments arguments;
            arguments.AddObject(UserPhotoToTexture(image, error));
            arguments.AddInt(index);
            InvokeGameCenterMethod(friends ? "SetFriendImage" : "SetUserImage", arguments);
            // fetch_add returns the old count, so exactly one completion sees the total. With
            // three photos the old values are 0, 1 and 2, and only 2 + 1 equals 3. Photos may
            // finish in any order, and failed ones count too, or the callback would never run.
            if (request->photos.fetch_add(1) + 1 == total)
                request->callback();
        });
    }

    // Replaces the managed list of users or friends: first it is cleared and sized for n, then
    // each record is stored, then that record's photo is requested. The order matters because the
    // photo is stored by index into a record that must already be there.
    void GcProcessUsers(const std::vector<gameservice::Player>& users, bool friends, std::shared_ptr<GcUserRequest> request,
                        const std::function<int32_t(const gameservice::Player&)>& isFriend)
    {
        GcAttachThread();
        const int32_t n = int32_t(users.size());
        {
            ScriptingArguments arguments;
            arguments.AddInt(n);
            InvokeGameCenterMethod(friends ? "ClearFriends" : "ClearUsers", arguments);
        }
        for (int32_t i = 0; i < n; ++i)
        {
            VeltoEngine::SocialPlatforms::GameCenter::GcUserProfileData data{};
            data.userName = reinterpret_cast<managed::String*>(GcString(users[size_t(i)].alias));
            data.userID = reinterpret_cast<managed::String*>(GcString(users[size_t(i)].playerID));
            data.isFriend = isFriend(users[size_t(i)]);
            // Each record starts with a placeholder, so managed code that reads the list before
            // the photos arrive still finds an image.
            data.image = reinterpret_cast<VeltoEngine::Texture2D*>(CreateDefaultUserImage());
            ScriptingArguments arguments;
            arguments.AddStruct(&data);
            arguments.AddInt(i);
            InvokeGameCenterMethod(friends ? "SetFriends" : "SetUser", arguments);
            // The full count n goes with every request, so a platform that answers at once cannot
            // trigger the callback early: after the first of three photos the count is 1, not 3.
            GcLoadUserPhoto(GetGKPlayerClass(), users[size_t(i)], friends, i, n, request);
        }
        // With no players there is no photo completion to run the callback, so it runs here.
        if (n == 0)
            request->callback();
    }

    // Turns ids into player records and passes them to GcProcessUsers. A null or empty list, or a
    // failed load, runs the callback without touching the managed list, so the previous users or
    // friends stay in place.
    void GcLoadUserIds(const std::vector<std::string>* identifiers, bool friends, std::shared_ptr<GcUserRequest> request)
    {
        if (identifiers == nullptr || identifiers->empty())
        {
            request->callback();
            return;
        }
        GameServicePlatform* playerClass = GetGKPlayerClass();
        if (playerClass == nullptr)
            return;
        playerClass->LoadPlayers(*identifiers, [friends, request](const std::vector<gameservice::Player>* players, const gameservice::Error* error) {
            if (players == nullptr || error != nullptr)
            {
                request->callback();
                return;
            }
            // Ids that came from the friends list need no further lookup: each player is flagged
            // as a friend. Ids from a user request need the friends list as well, if the platform
            // can load it; otherwise the flag on the player record decides.
            if (friends)
            {
                GcProcessUsers(*players, true, request, [](const gameservice::Player&) { return 1; });
                return;
            }
            GameServicePlatform* local = GetGKLocalPlayerClass();
            if (local != nullptr && local->RespondsToLoadFriendPlayers())
            {
                // The friends' answer may come after this callback has returned, so the players
                // are copied and the inner lambda owns its copy.
                std::vector<gameservice::Player> users = *players;
                local->LoadFriendPlayers([users, request](const std::vector<gameservice::Player>* friendList, const gameservice::Error*) {
                    // The friends' identifiers, sorted, for the membership test.
                    std::vector<std::string> ids;
                    if (friendList != nullptr)
                        for (const gameservice::Player& f : *friendList)
                            ids.push_back(f.playerID);
                    // binary_search needs sorted input. Friends p4, p2, p4 become p2, p4; a user
                    // p2 then gives 1 and p3 gives 0. A null friends list leaves the ids empty, so
                    // nobody is flagged.
                    std::sort(ids.begin(), ids.end());
                    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
                    GcProcessUsers(users, false, request, [ids](const gameservice::Player& user) {
                        return int32_t(std::binary_search(ids.begin(), ids.end(), user.playerID));
                    });
                });
            }
            else
                GcProcessUsers(*players, false, request, [](const gameservice::Player& user) { return int32_t(user.isFriend); });
        });
    }

    // Handles each answer of the sign-in handler. A view controller means the player still has to
    // act, so nothing is reported yet. Without one the sign-in has ended: success is queued once
    // the photo has answered, failure is queued straight away.
    void GcHandleAuthenticateResult(gameservice::ViewControllerPtr viewController, const gameservice::Error* error)
    {
        GameServicePlatform* local = GetGKLocalPlayerClass();
        if (viewController != nullptr)
        {
            g_GcSignInScreenShown.store(true);
            const bool shown = local != nullptr && local->PresentViewController(viewController);
            // The player loses focus only if the screen really came up.
            if (shown)
                SetPlayerFocus(false);
            return;
        }
        // exchange reads and clears the flag in one step, so focus is given back once per screen.
        // After a screen the first call without one restores focus, and a second such call finds
        // false and leaves it alone.
        if (g_GcSignInScreenShown.exchange(false))
            SetPlayerFocus(true);
        if (local != nullptr && local->IsAuthenticated())
        {
            local->LoadLocalPlayerPhoto([](const gameservice::Image* image, const gameservice::Error* photoError) {
                // Looked up when the photo arrives instead of being captured, because a reset in
                // the meantime deletes the old object.
                GameKitAvailability& availability = GetGameKitAvailability();
                GcAttachThread();
                ScriptingObjectPtr photo = UserPhotoToTexture(image, photoError);
                // The photo is stored before the success is queued, so managed code that asks for
                // the image from its callback gets this one.
                GcSetLocalPlayerPhoto(availability, photo);
                QueueAuthenticateResult("AuthenticateCallbackWrapper", 1, nullptr);
            });
            return;
        }
        QueueAuthenticateResult("AuthenticateCallbackWrapper", 0, error != nullptr ? error->localizedDescription.c_str() : nullptr);
    }
}

void GcFillGrey(Texture2D& texture)
{
    // 76 * 76 is 5776 pixels, which must match the size given to InitTexture by the caller.
    std::vector<ColorRGBA32> pixels(size_t(76 * 76), ColorRGBA32{128, 128, 128, 255});
    texture.SetPixels32(0, pixels.data(), int64_t(pixels.size()));
}

std::mutex& GcPhotoMutex()
{
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

// Swaps the strong handle and the raw pointer together under the lock, so a reader never gets a
// pointer whose handle has already been released. The handle is what keeps the photo from being
// collected.
void GcSetLocalPlayerPhoto(GameKitAvailability& availability, ScriptingObjectPtr photo)
{
    std::lock_guard<std::mutex> lock(GcPhotoMutex());
    availability.localPlayerPhotoHandle.Release();
    availability.localPlayerPhotoHandle.AcquireStrong(photo);
    availability.localPlayerPhoto = photo;
}

// Installs a platform, or none when null, and drops the state derived from the previous one. The
// platform and the loaded flag change under one lock, so the next lookup cannot return a slot of
// the old platform.
void ResetGameCenterPlayers(GameServicePlatform* platform)
{
    GameKitClasses& classes = GcClasses();
    {
        std::lock_guard<std::mutex> lock(classes.mutex);
        classes.platform = platform;
        classes.loaded = false;
    }
    if (g_GcAvailability != nullptr)
    {
        g_GcAvailability->localPlayerPhotoHandle.Release();
        delete g_GcAvailability;
        g_GcAvailability = nullptr;
    }
    g_GcSignInScreenShown.store(false);
}

GameServicePlatform* GetInstalledGameServicePlatform()
{
    GameKitClasses& classes = GcClasses();
    std::lock_guard<std::mutex> lock(classes.mutex);
    return classes.platform;
}

GameServicePlatform* GetGKScoreClass() { return GcClassSlot(0); }
GameServicePlatform* GetGKAchievementClass() { return GcClassSlot(1); }
GameServicePlatform* GetGKAchievementDescriptionClass() { return GcClassSlot(2); }
GameServicePlatform* GetGKLeaderboardClass() { return GcClassSlot(3); }
GameServicePlatform* GetGKPlayerClass() { return GcClassSlot(4); }
GameServicePlatform* GetGKGameCenterViewControllerClass() { return GcClassSlot(5); }
GameServicePlatform* GetGKLocalPlayerClass() { return GcClassSlot(6); }

// Builds the state on first use. Whether the service is available is decided here once and then
// kept, so a change of platform takes effect only through ResetGameCenterPlayers.
GameKitAvailability& GetGameKitAvailability()
{
    if (g_GcAvailability == nullptr)
    {
        auto* availability = new GameKitAvailability();
        CaptureGameCenterRootDomain();
        availability->available = GetGKLocalPlayerClass() != nullptr;
        g_GcAvailability = availability;
    }
    return *g_GcAvailability;
}

// Two cases answer before this returns: no service gives 0 with a text, and an already signed-in
// player gives 1 with a null text. Otherwise the handler is installed and the result is queued
// later.
void AuthenticateLocalPlayer(GameKitAvailability& availability)
{
    if (!availability.available)
    {
        ScriptingArguments arguments;
        arguments.AddInt(0);
        arguments.AddString("GameCenter is not supported");
        InvokeGameCenterMethod("AuthenticateCallbackWrapper", arguments);
        return;
    }
    if (IsLocalPlayerAuthenticated(availability))
    {
        ScriptingArguments arguments;
        arguments.AddInt(1);
        arguments.AddStringObject(nullptr);
        InvokeGameCenterMethod("AuthenticateCallbackWrapper", arguments);
        return;
    }
    // The handler may be called more than once; each call reports the state it brings.
    GetGKLocalPlayerClass()->SetAuthenticateHandler(&GcHandleAuthenticateResult);
}

bool IsLocalPlayerAuthenticated(GameKitAvailability& availability)
{
    // The order of the operands matters: the local player class is null when the service is not
    // available, and the short circuit keeps it from being used.
    return availability.available && GetGKLocalPlayerClass()->IsAuthenticated();
}
std::string GetLocalPlayerAlias(GameKitAvailability& availability) { return availability.available ? GetGKLocalPlayerClass()->LocalPlayerAlias() : std::string(); }
std::string GetLocalPlayerID(GameKitAvailability& availability) { return availability.available ? GetGKLocalPlayerClass()->LocalPlayerID() : std::string(); }
bool IsLocalPlayerUnderage(GameKitAvailability& availability) { return availability.available && GetGKLocalPlayerClass()->IsUnderage(); }

// Returns the stored photo only for a signed-in player. In every other case a new placeholder is
// made and stored, so two calls before sign-in give two different textures.
ScriptingObjectPtr GetLocalPlayerImage(GameKitAvailability& availability)
{
    if (IsLocalPlayerAuthenticated(availability))
    {
        // The lock ends with this block. GcSetLocalPlayerPhoto below takes the same mutex, which
        // is not recursive, so holding it any longer would deadlock.
        std::lock_guard<std::mutex> lock(GcPhotoMutex());
        if (availability.localPlayerPhoto != nullptr)
            return availability.localPlayerPhoto;
    }
    ScriptingObjectPtr image = CreateDefaultUserImage();
    GcSetLocalPlayerPhoto(availability, image);
    return image;
}

void LoadFriendsWithCallback(ScriptingObjectPtr callback)
{
    auto request = std::make_shared<GcUserRequest>();
    ScriptingGCHandle handle = GcStrongHandle(callback);
    // The value is the constant 1, so a null friends list, treated as empty below, ends in the
    // same result as a full one.
    request->callback = [handle] { QueueCallbackResultWithInt("TriggerFriendsCallbackWrapper", handle, 1); };
    GameServicePlatform* local = GetGKLocalPlayerClass();
    if (local == nullptr)
    {
        // No service: nothing will ever answer, so nothing holds the callback.
        request->callback = nullptr;
        handle.Release();
        return;
    }
    // Platforms that load friends as player records need one request. The others give ids first,
    // which GcLoadUserIds resolves with a second one.
    if (local->RespondsToLoadFriendPlayers())
        local->LoadFriendPlayers([request](const std::vector<gameservice::Player>* players, const gameservice::Error*) {
            static const std::vector<gameservice::Player> kNone;
            GcProcessUsers(players != nullptr ? *players : kNone, true, request, [](const gameservice::Player&) { return 1; });
        });
    else
        local->LoadFriendIdentifiers([request](const std::vector<std::string>* identifiers, const gameservice::Error*) {
            GcLoadUserIds(identifiers, true, request);
        });
}

void LoadUsersWithCallback(ScriptingArrayPtr userIds, ScriptingObjectPtr callback)
{
    std::vector<std::string> identifiers = GcStringsFromArray(userIds);
    auto request = std::make_shared<GcUserRequest>();
    ScriptingGCHandle handle = GcStrongHandle(callback);
    request->callback = [handle] { QueueCallbackResult("TriggerUsersCallbackWrapper", handle); };
    GcLoadUserIds(&identifiers, false, request);
}

// Copies the managed strings into native ones, keeping order and duplicates. A null array counts
// as length zero and gives an empty list, which makes LoadUsersWithCallback call back at once.
std::vector<std::string> GcStringsFromArray(ScriptingArrayPtr strings)
{
    std::vector<std::string> result;
    const size_t n = ScriptingArrayLengthOrZero(strings);
    result.reserve(n);
    for (size_t i = 0; i < n; ++i)
    {
        core::string text = ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetRef(strings, i)));
        result.emplace_back(text.c_str(), text.size());
    }
    return result;
}

ScriptingObjectPtr CreateDefaultUserImage()
{
    Texture2D* texture = CreateTexture2DInstance(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    // 76 x 76, four bytes a pixel, one level; mid grey, so that a missing photo reads as a placeholder.
    if (texture->InitTexture(76, 76, kTexFormatARGB32, 0, 1, -1, 0))
        GcFillGrey(*texture);
    return GcWrapTexture(texture, true);
}

ScriptingObjectPtr CreateTextureFromImage(const gameservice::Image& image)
{
    Texture2D* texture = CreateTexture2DInstance(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    // Stays false if the storage cannot be created or the data cannot be decoded. The wrapper is
    // returned in both cases, but the upload is skipped.
    bool decoded = false;
    if (texture->InitTexture(image.width, image.height, kTexFormatARGB32, 0, 1, -1, 0))
        decoded = DecodeImageIntoTexture(*texture, image.png.data(), uint32_t(image.png.size()), false, false);
    return GcWrapTexture(texture, decoded);
}

ScriptingObjectPtr UserPhotoToTexture(const gameservice::Image* image, const gameservice::Error*)
{
    // Only the image decides; the error is not looked at. A missing image gives the placeholder,
    // so callers get a texture for a failed photo as well.
    if (image != nullptr)
        return CreateTextureFromImage(*image);
    return CreateDefaultUserImage();
}
