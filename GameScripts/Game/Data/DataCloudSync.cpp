/*
 * Runs the start-up exchange with the cloud and holds back the first scene until it ends or its
 * time runs out. Signing in starts two independent branches: a version check that may download
 * newer definitions, and an upload of the progress followed by a read-back of its date. Each
 * branch reports its end through its own flag, and Update finishes the wait once both are set or
 * the countdown is spent. Platform callbacks do no work themselves but queue it under a lock, and
 * Update runs the queue before looking at the flags. Failures are logged and mostly end their
 * branch early, so the game starts without the cloud.
 */
#include "GameScripts/Game/Data/DataCloudSync.h"

#include <functional>
#include <mutex>
#include <vector>

#include "GameScripts/Game/Core/GamePlatformServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/WebTransfer.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Flow/Launcher.h"
#include "GameScripts/Game/Online/SocialProfile.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;

namespace GameData
{
    // Keeps an identity from adding levels to the path: "a/b" becomes "a%2Fb". The percent sign is
    // escaped too ("%" becomes "%25"), so two different identities cannot end up with the same
    // text. Bytes are treated singly, so a multi-byte UTF-8 character yields several escapes.
    std::string EscapePathElement(const std::string& identity)
    {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string escaped;
        for (const char c : identity)
        {
            // A plain char may be signed, and a byte from 0x80 up would then give a negative index
            // into kHex.
            const unsigned char byte = static_cast<unsigned char>(c);
            const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '-' || byte == '_';
            if (plain)
            {
                escaped += c;
                continue;
            }
            escaped += '%';
            // High half first: "/" is 0x2F, so kHex[2] and kHex[15] give "2F".
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 15];
        }
        return escaped;
    }

    // The upload, the read-back and the fetch of a new save all build their path here, so they
    // meet at the same entry. The identity "u 1" gives "progress/u%201/save".
    std::string CloudChildPath(const std::string& identity) { return std::string(kCloudPathPrefix) + EscapePathElement(identity) + kCloudPathSuffix; }
}

namespace
{
    constexpr const char* kCloudSigningIn = "DataCloudSync: signing in";
    constexpr const char* kCloudSignInCanceled = "DataCloudSync: the sign-in was canceled";
    constexpr const char* kCloudSignInFaulted = "DataCloudSync: the sign-in failed: ";
    constexpr const char* kCloudSignedIn = "DataCloudSync: signed in";
    constexpr const char* kCloudNoPlatform = "no cloud platform";
    constexpr const char* kCloudWaitOver = "DataCloudSync: the start-up wait is over, time left ";
    constexpr const char* kCloudNoLauncher = "DataCloudSync: no launcher to load the first scene";
    constexpr const char* kCloudLocalVersion = "DataCloudSync: the local definitions version is ";
    constexpr const char* kCloudVersionFailed = "DataCloudSync: the version request failed: ";
    constexpr const char* kCloudVersionCompare = "DataCloudSync: remote version ";
    constexpr const char* kCloudVersionLocal = ", local version ";
    constexpr const char* kCloudVersionNewer = "DataCloudSync: newer definitions are published, downloading";
    constexpr const char* kCloudVersionCurrent = "DataCloudSync: the definitions are current";
    constexpr const char* kCloudVersionUnreadable = "DataCloudSync: the version text is not a number: ";
    constexpr const char* kCloudDefinitionsFailed = "DataCloudSync: the definitions download failed: ";
    constexpr const char* kCloudUploading = "DataCloudSync: uploading the progress";
    constexpr const char* kCloudWriteFailed = "DataCloudSync: the cloud write failed: ";
    constexpr const char* kCloudWritten = "DataCloudSync: written at ";
    constexpr const char* kCloudReadFailed = "DataCloudSync: the cloud read-back failed: ";
    constexpr const char* kCloudReadBack = "DataCloudSync: the cloud copy is dated ";
    constexpr const char* kCloudFetching = "DataCloudSync: the new save waits for the cloud copy, fetching ";
    constexpr const char* kCloudFetchFailed = "DataCloudSync: the cloud copy could not be fetched, nothing is uploaded over it: ";
    constexpr int32_t kCloudTransferTimeoutCount = 1;
    constexpr float kCloudTransferTimeout = 4.0f;

    // Work the platform's continuations hand to the main thread; Update runs it in order.
    std::mutex g_CloudPostedLock;
    // Touched only while g_CloudPostedLock is held, since callbacks may add from other threads
    // while the main thread empties it.
    std::vector<std::function<void()>> g_CloudPosted;

    void CloudPost(std::function<void()> work)
    {
        std::lock_guard<std::mutex> lock(g_CloudPostedLock);
        g_CloudPosted.push_back(std::move(work));
    }

    // Also what the posted work posts in turn (a write's read-back), up to a bound per frame.
    void CloudRunPosted()
    {
        // Work posted while one round runs is picked up by the next round of the same frame. After
        // 16 rounds the rest stays queued for the next frame, so work that keeps posting more
        // cannot hold a frame forever.
        for (int round = 0; round < 16; ++round)
        {
            std::vector<std::function<void()>> work;
            {
                std::lock_guard<std::mutex> lock(g_CloudPostedLock);
                // The swap takes the whole queue and frees the lock before anything runs. Items
                // may call CloudPost themselves, which would deadlock on this non-recursive mutex
                // if it were still held.
                work.swap(g_CloudPosted);
            }
            if (work.empty())
                return;
            for (auto& item : work)
                item();
        }
    }

    // The registered cloud save, when alive (the posted work looks it up again on the main thread).
    DataCloudSync* CloudInstance()
    {
        // Callers get null for an instance that is gone and drop their result, which is why the
        // continuations capture paths and results but not the object.
        DataCloudSync* cloud = DataCloudSync::GetInstance();
        return ve::Object_op_Implicit(cloud) ? cloud : nullptr;
    }

    // For results already known not to be Done: a cancellation gets a fixed word in place of the
    // result's error text.
    std::string CloudFaultText(const GamePlatform::TaskResult& result)
    {
        return result.status == GamePlatform::TaskStatus::Canceled ? std::string("canceled") : result.error;
    }

    // Runs on the main thread, either from the queue or directly from DataCloudSync_SignIn when
    // the platform has no sign-in. A canceled or faulted sign-in starts neither branch, so both
    // flags are set here, and the next check in Update that sees them ends the wait without
    // spending the rest of the countdown.
    void CloudOnSignedIn(const GamePlatform::TaskResult& result)
    {
        DataCloudSync* self = CloudInstance();
        if (self == nullptr)
            return;
        if (result.status == GamePlatform::TaskStatus::Canceled)
        {
            LogTool_Log(kCloudSignInCanceled, 4, 12);
            self->definitionsDone = true;
            self->uploadDone = true;
            return;
        }
        if (result.status == GamePlatform::TaskStatus::Faulted)
        {
            LogTool_Log(std::string(kCloudSignInFaulted) + result.error, 5, 12);
            self->definitionsDone = true;
            self->uploadDone = true;
            return;
        }
        LogTool_Log(kCloudSignedIn, 1, 12);
        // The two branches do not wait for each other, and each sets its own flag whenever it
        // ends.
        DataCloudSync_CheckDefinitions(self);
        DataCloudSync_Upload(self);
    }

    // Last step of an upload: takes the date the cloud holds for the copy and puts it in the save,
    // in the field for the social or the device copy. A failed read-back is logged and leaves the
    // stored date as it was, but still sets uploadDone, because the write itself has already
    // succeeded.
    void CloudOnReadBack(const std::string& path, bool social, const GamePlatform::TaskResult& result)
    {
        DataCloudSync* self = CloudInstance();
        if (self == nullptr)
            return;
        if (result.status != GamePlatform::TaskStatus::Done)
            LogTool_Log(std::string(kCloudReadFailed) + CloudFaultText(result), 5, 12);
        else
        {
            const std::string stamp = GameData::FormatStamp(GameData::LocalStampOf(result.unixSeconds));
            DataStore* store = DataStore::GetInstance();
            // The store or its save may have gone while the request was under way; the date is
            // then only logged.
            if (ve::Object_op_Implicit(store) && store->save != nullptr)
            {
                // In memory: it reaches storage with the next save.
                if (social)
                    store->save->cloudSavedAtSocial = GameData::NewText(stamp);
                else
                    store->save->cloudSavedAtDevice = GameData::NewText(stamp);
            }
            LogTool_Log(std::string(kCloudReadBack) + stamp + " (" + path + ")", 1, 12);
        }
        // The first read-back of either copy ends the upload's part of the wait.
        self->uploadDone = true;
    }

    // Follows a write with a read of the same entry, so the date kept in the save is the cloud's
    // own and not the device's clock. The database path is passed along from the write, so a
    // change of the field in between cannot send the read elsewhere.
    void CloudOnWritten(const std::string& databasePath, const std::string& path, bool social, const GamePlatform::TaskResult& result)
    {
        if (result.status != GamePlatform::TaskStatus::Done)
        {
            // No flag: the start-up wait ends when its time runs out.
            LogTool_Log(std::string(kCloudWriteFailed) + CloudFaultText(result), 5, 12);
            return;
        }
        const GamePlatformServices& platform = GetGamePlatformServices();
        LogTool_Log(std::string(kCloudWritten) + path, 1, 12);
        if (platform.cloudReadEntry == nullptr)
        {
            GamePlatform::TaskResult missing;
            missing.error = kCloudNoPlatform;
            CloudOnReadBack(path, social, missing);
            return;
        }
        // The result is captured by value because the posted work runs later, when the callback's
        // reference may no longer be valid.
        platform.cloudReadEntry(databasePath, path, [path, social](const GamePlatform::TaskResult& read) {
            CloudPost([path, social, read]() { CloudOnReadBack(path, social, read); });
        });
    }

    // Writes one copy of the progress under the given identity; `social` only travels along to
    // choose the date field at the read-back. The chain is cloudWrite, CloudOnWritten,
    // cloudReadEntry, CloudOnReadBack, with a pass through the queue after each platform call. A
    // missing callback skips the queue and hands its result to the next step directly.
    void CloudWriteCopy(DataCloudSync* self, const std::string& identity, bool social)
    {
        const std::string path = GameData::CloudChildPath(identity);
        const std::string databasePath = GameData::TextOf(self->databasePath);
        // The document as the save is at this moment.
        const std::string document = GameData::TextOf(DataStore_ProgressDocument());
        const GamePlatformServices& platform = GetGamePlatformServices();
        if (platform.cloudWrite == nullptr)
        {
            GamePlatform::TaskResult missing;
            missing.error = kCloudNoPlatform;
            CloudOnWritten(databasePath, path, social, missing);
            return;
        }
        platform.cloudWrite(databasePath, path, document, [databasePath, path, social](const GamePlatform::TaskResult& result) {
            CloudPost([databasePath, path, social, result]() { CloudOnWritten(databasePath, path, social, result); });
        });
    }

    // The device copy's answer for a new save that waits for it. A copy, or the word that there is
    // none, settles the save and the upload follows; any other failure leaves the cloud copy alone
    // (a later upload asks again) and ends the upload's part of the start-up wait.
    void CloudOnFetched(const std::string& path, const GamePlatform::TaskResult& result)
    {
        DataCloudSync* self = CloudInstance();
        if (self == nullptr)
            return;
        // Three outcomes: a copy goes to the store as text, a confirmed absence goes as null, and
        // any other failure must not reach the store, as it would pass for an absence.
        if (result.status == GamePlatform::TaskStatus::Done)
            DataStore_TakeCloudCopy(GameData::NewText(result.value));
        else if (result.missing)
            DataStore_TakeCloudCopy(nullptr);
        else
        {
            LogTool_Log(std::string(kCloudFetchFailed) + CloudFaultText(result) + " (" + path + ")", 5, 12);
            self->uploadDone = true;
            return;
        }
        // DataCloudSync_Upload fetches again while the store still waits, so calling it without
        // this check could go round without end, and on a platform with no read callback as direct
        // recursion.
        if (!DataStore_AwaitsCloudCopy())
            DataCloudSync_Upload(self);
    }

    // Reads the device copy only, at the path DataCloudSync_Upload writes it to; the social copy
    // is not consulted for a new save.
    void CloudFetchCopy(DataCloudSync* self)
    {
        DataStore* store = DataStore::GetInstance();
        SaveData* save = ve::Object_op_Implicit(store) ? store->save : nullptr;
        const std::string path = GameData::CloudChildPath(GameData::TextOf(save != nullptr ? save->deviceId : nullptr));
        const std::string databasePath = GameData::TextOf(self->databasePath);
        LogTool_Log(std::string(kCloudFetching) + path, 1, 12);
        const GamePlatformServices& platform = GetGamePlatformServices();
        if (platform.cloudReadEntry == nullptr)
        {
            // A platform that cannot read holds nothing to keep.
            GamePlatform::TaskResult missing;
            missing.error = kCloudNoPlatform;
            missing.missing = true;
            CloudOnFetched(path, missing);
            return;
        }
        platform.cloudReadEntry(databasePath, path, [path](const GamePlatform::TaskResult& read) {
            CloudPost([path, read]() { CloudOnFetched(path, read); });
        });
    }

    // Ends the wait for either reason. Clearing `waiting` makes Update return early from then on,
    // so the launcher is asked once for each wait. The flags are cleared so that they do not carry
    // over into a later wait. The logged time left can be slightly below zero after a timeout.
    void CloudFinish(DataCloudSync* self)
    {
        self->waiting = false;
        self->definitionsDone = false;
        self->uploadDone = false;
        LogTool_Log(std::string(kCloudWaitOver) + std::to_string(self->timeLeft), 6, 12);
        Launcher* launcher = Launcher::GetInstance();
        if (!ve::Object_op_Implicit(launcher))
        {
            LogTool_Log(kCloudNoLauncher, 5, 12);
            return;
        }
        Launcher_LoadFirstScene(launcher);
    }

    // The transfer of one address, its two outcomes going to the cloud save's methods of those names.
    void CloudRequest(DataCloudSync* self, managed::String* url, const char* completed, const char* failed)
    {
        TransferRequest* request = NewTransferRequest();
        managed::Class* text = managed::GetCoreClass("System", "String");
        managed::Class* action = managed::ClassInflate(ve::Events::VeltoAction1Definition(), &text, 1);
        // The handlers are found by name with one parameter, so `completed` and `failed` must
        // match names registered in DeclareDataCloudSyncClasses. Renaming a handler means changing
        // the strings in both places.
        managed::Class* klass = managed::ObjectGetClass(self);
        // Both listeners are attached before the transfer is configured, because a failure can be
        // raised during configuration and would otherwise reach nobody.
        ve::Events::VeltoEvent1_AddListener(TransferRequest_get_completedEvent(request),
                                            managed::DelegateNew(action, self, managed::ClassGetMethodFromName(klass, completed, 1)));
        ve::Events::VeltoEvent1_AddListener(TransferRequest_get_failedEvent(request),
                                            managed::DelegateNew(action, self, managed::ClassGetMethodFromName(klass, failed, 1)));
        // An empty address fails at once through the failed event.
        TransferRequest_Configure(request, url, 0, managed::StringNew(""), kCloudTransferTimeoutCount, kCloudTransferTimeout);
        // The failure has already been reported by now, and sending would act on a request that is
        // over.
        if (GameData::IsEmptyText(url))
            return;
        // An exception from the send is turned into the failed event with its message, so the same
        // handler runs and sets definitionsDone. Without this, the start-up wait would last until
        // its time ran out.
        try
        {
            TransferRequest_Send(request);
        }
        catch (const managed::Raised& raised)
        {
            ve::Events::VeltoEvent1_InvokeWith(TransferRequest_get_failedEvent(request),
                                               static_cast<managed::Object*>(managed::ExceptionGetMessage(raised.GetException())));
        }
    }

    void DataCloudSync_OnVersionFailed(DataCloudSync* self, managed::String* error)
    {
        LogTool_Log(std::string(kCloudVersionFailed) + GameData::TextOf(error), 5, 12);
        // Without a version there is nothing to compare, so the definitions branch ends here and
        // the local ones stay in use.
        self->definitionsDone = true;
    }

    // Compares the published version with the local one and downloads only when the published one
    // is higher. It runs as a coroutine because the answer may arrive before the store has its
    // definitions. Every way out sets definitionsDone except the download, which leaves that to
    // its own two handlers.
    managed::Iterator CloudCompareVersion(DataCloudSync* self, managed::String* remote)
    {
        // The store is looked up afresh each frame, as it may appear or be replaced while this
        // waits. The start-up countdown goes on meanwhile, so the game can start before the
        // comparison is made.
        for (;;)
        {
            DataStore* store = DataStore::GetInstance();
            if (ve::Object_op_Implicit(store) && store->definitions != nullptr)
                break;
            co_yield ve::NewWaitForEndOfFrame();
        }
        // Nothing yields between the loop's check and this lookup, so the store and its
        // definitions are still there.
        DataStore* store = DataStore::GetInstance();
        const int32_t local = store->definitions->dataVersion;
        const std::string text = GameData::TextOf(remote);
        LogTool_Log(std::string(kCloudVersionCompare) + text + kCloudVersionLocal + std::to_string(local), 1, 12);
        // A decimal integer, blanks around allowed, nothing else.
        size_t begin = text.find_first_not_of(" \t\r\n");
        size_t end = text.find_last_not_of(" \t\r\n");
        // " 12\n" has its first non-blank at 1 and its last at 2, so substr(1, 2) gives "12". Text
        // of blanks alone gives an empty string and is refused below.
        std::string digits = begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
        // At most ten characters, sign included, which keeps the number well inside a long long.
        bool number = !digits.empty() && digits.size() <= 10;
        size_t first = !digits.empty() && (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
        // Catches a lone sign as well as empty text, neither of which has a digit to check.
        if (first == digits.size())
            number = false;
        for (size_t i = first; number && i < digits.size(); ++i)
            number = digits[i] >= '0' && digits[i] <= '9';
        // stoll raises on text it cannot read, so it is called only after the digits have been
        // checked.
        long long value = number ? std::stoll(digits) : 0;
        // Ten digits can still exceed an int32_t: 2147483648 passes the length check and is
        // refused here.
        if (!number || value > INT32_MAX || value < INT32_MIN)
        {
            LogTool_Log(std::string(kCloudVersionUnreadable) + text, 5, 12);
            self->definitionsDone = true;
            co_return;
        }
        // With local version 7, a published 8 is downloaded, while 7 or 6 counts as current; an
        // older published version does not replace the local definitions.
        if (local < value)
        {
            LogTool_Log(kCloudVersionNewer, 1, 12);
            DataCloudSync_DownloadDefinitions(self);
            co_return;
        }
        LogTool_Log(kCloudVersionCurrent, 1, 12);
        self->definitionsDone = true;
    }

    managed::Object* DataCloudSync_CompareVersion(DataCloudSync* self, managed::String* remote) { return CloudCompareVersion(self, remote).Get(); }

    void DataCloudSync_OnVersionText(DataCloudSync* self, managed::String* text)
    {
        (void)ve::MonoBehaviour_StartCoroutine(self, DataCloudSync_CompareVersion(self, text));
    }

    void DataCloudSync_OnDefinitionsText(DataCloudSync* self, managed::String* text)
    {
        DataStore* store = DataStore::GetInstance();
        if (ve::Object_op_Implicit(store))
            DataStore_ApplyDefinitionsText(store, text);
        // Set even when no store is left to take the text, since the branch has nothing more to
        // do.
        self->definitionsDone = true;
    }

    void DataCloudSync_OnDefinitionsFailed(DataCloudSync* self, managed::String* error)
    {
        LogTool_Log(std::string(kCloudDefinitionsFailed) + GameData::TextOf(error), 5, 12);
        self->definitionsDone = true;
    }

    void DataCloudSyncCtor(DataCloudSync* self)
    {
        self->versionUrl = managed::StringNew("");
        self->definitionsUrl = managed::StringNew("");
        self->databasePath = managed::StringNew(GameData::kCloudDatabasePath);
        self->timeLeft = GameData::kCloudWaitSeconds;
    }
}

void DataCloudSync_ctor(DataCloudSync* self) { DataCloudSyncCtor(self); }

void DataCloudSync_Update(DataCloudSync* self)
{
    // Runs even when no start-up wait is on, because later uploads depend on the queue too. Coming
    // before the flag check, it lets a result posted since the last frame end the wait in this
    // one.
    CloudRunPosted();
    if (!self->waiting)
        return;
    if (self->definitionsDone && self->uploadDone)
    {
        CloudFinish(self);
        return;
    }
    // The frame that uses up the time still returns, and the wait ends on the next: 0.01 left and
    // a frame of 0.02 s leave -0.01 for the following Update to find. Work posted in between gets
    // one more chance to run.
    if (self->timeLeft > 0.0f)
    {
        self->timeLeft -= ve::Time_get_deltaTime();
        return;
    }
    CloudFinish(self);
}

void DataCloudSync_Connect(DataCloudSync* self) { DataCloudSync_SignIn(self); }

// Starts the wait before asking the platform, so the countdown runs and the game goes on even if
// the platform never answers.
void DataCloudSync_SignIn(DataCloudSync* self)
{
    self->waiting = true;
    self->timeLeft = GameData::kCloudWaitSeconds;
    LogTool_Log(kCloudSigningIn, 1, 12);
    const GamePlatformServices& platform = GetGamePlatformServices();
    if (platform.cloudSignIn == nullptr)
    {
        GamePlatform::TaskResult missing;
        missing.error = kCloudNoPlatform;
        // Called directly instead of through the queue, as this is already the caller's thread and
        // no callback will come.
        CloudOnSignedIn(missing);
        return;
    }
    platform.cloudSignIn([](const GamePlatform::TaskResult& result) { CloudPost([result]() { CloudOnSignedIn(result); }); });
}

// Only asks for the version; the answer arrives in OnVersionText, which starts the comparison, or
// in OnVersionFailed. The local version is read here for the log alone and again when the two are
// compared.
void DataCloudSync_CheckDefinitions(DataCloudSync* self)
{
    DataStore* store = DataStore::GetInstance();
    if (ve::Object_op_Implicit(store) && store->definitions != nullptr)
        LogTool_Log(std::string(kCloudLocalVersion) + std::to_string(store->definitions->dataVersion), 1, 12);
    CloudRequest(self, self->versionUrl, "OnVersionText", "OnVersionFailed");
}

void DataCloudSync_DownloadDefinitions(DataCloudSync* self) { CloudRequest(self, self->definitionsUrl, "OnDefinitionsText", "OnDefinitionsFailed"); }

// Sends the progress as a device copy and, for a signed-in social user, as a second copy under
// that user's id. While the store waits for a cloud copy it writes nothing and starts the fetch,
// and CloudOnFetched calls back here once the save is settled. Writing first would replace the
// very copy the store is waiting for.
void DataCloudSync_Upload(DataCloudSync* self)
{
    if (DataStore_AwaitsCloudCopy())
    {
        CloudFetchCopy(self);
        return;
    }
    LogTool_Log(kCloudUploading, 1, 12);
    DataStore* store = DataStore::GetInstance();
    SaveData* save = ve::Object_op_Implicit(store) ? store->save : nullptr;
    CloudWriteCopy(self, GameData::TextOf(save != nullptr ? save->deviceId : nullptr), false);
    // The social copy follows when a social profile reports a signed-in user.
    if (save != nullptr && !GameData::TextOf(save->socialUserId).empty() && SocialProfile_PresentAndLoggedIn())
        CloudWriteCopy(self, GameData::TextOf(save->socialUserId), true);
}

void DeclareDataCloudSyncClasses(managed::Image* image)
{
    using namespace managed;
    // CompareVersion returns a plain managed object in native code, so its declared return type
    // has to be given explicitly as IEnumerator.
    Class* enumerator = GetCoreClass("System.Collections", "IEnumerator");
    auto cloud = DeclareClass<DataCloudSync>(image, "", "DataCloudSync", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(cloud);
    cloud.Field("versionUrl", &DataCloudSync::versionUrl);
    cloud.Field("definitionsUrl", &DataCloudSync::definitionsUrl);
    cloud.Field("databasePath", &DataCloudSync::databasePath);
    cloud.Field("definitionsDone", &DataCloudSync::definitionsDone);
    cloud.Field("uploadDone", &DataCloudSync::uploadDone);
    cloud.Field("waiting", &DataCloudSync::waiting);
    cloud.Field("timeLeft", &DataCloudSync::timeLeft);
    cloud.InstanceMethod<&DataCloudSync_ctor>(".ctor");
    cloud.InstanceMethod<&DataCloudSync_Update>("Update", kMethodPrivate);
    cloud.InstanceMethod<&DataCloudSync_Connect>("Connect");
    cloud.InstanceMethod<&DataCloudSync_SignIn>("SignIn");
    cloud.InstanceMethod<&DataCloudSync_CheckDefinitions>("CheckDefinitions");
    cloud.InstanceMethod<&DataCloudSync_DownloadDefinitions>("DownloadDefinitions");
    cloud.InstanceMethod<&DataCloudSync_Upload>("Upload");
    // The four On... handlers are registered for CloudRequest, which finds them by these exact
    // strings; nothing in the native code would fail to build if one were dropped.
    cloud.InstanceMethod<&DataCloudSync_OnVersionText>("OnVersionText", kMethodPrivate);
    cloud.InstanceMethod<&DataCloudSync_OnVersionFailed>("OnVersionFailed", kMethodPrivate);
    cloud.InstanceMethod<&DataCloudSync_CompareVersion>("CompareVersion", kMethodPrivate).Returns(enumerator);
    cloud.InstanceMethod<&DataCloudSync_OnDefinitionsText>("OnDefinitionsText", kMethodPrivate);
    cloud.InstanceMethod<&DataCloudSync_OnDefinitionsFailed>("OnDefinitionsFailed", kMethodPrivate);
}
