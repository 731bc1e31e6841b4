#include "Platform/Notifications/LocalNotifications.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Notifications/DesktopNotifications.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BoundedJSONParse.h"

namespace
{
    // Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC.
    constexpr double kReferenceDateUnixSeconds = 978307200.0;
    // A schedule file larger than this is not ours.
    constexpr off_t kMaximumScheduleFileBytes = 16 * 1024 * 1024;
    constexpr const char* kRemoteUnavailable = "remote notifications are not available";

    struct NotificationModule
    {
        std::vector<std::unique_ptr<LocalNotificationHolder>> receivedLocal;
        std::vector<RemoteNotificationRecord*> receivedRemote;
        std::unique_ptr<std::vector<uint8_t>> deviceToken;
        std::string registrationError;
        int32_t registeredTypes = -1;
        int32_t badgeNumber = 0;

        // The application's schedule.
        bool scheduleOpen = false;
        std::string scheduleFile;
        std::string applicationName;
        uint64_t nextIdentifier = 1;
        std::vector<ShellLocalNotification> scheduled;
    };
    NotificationModule& Module()
    {
        static NotificationModule module;
        return module;
    }

    bool NoticeBefore(const ShellLocalNotification& a, const ShellLocalNotification& b)
    {
        // Without a date first (due at once), then by date; equal dates keep their scheduling order.
        const bool aUndated = std::isnan(a.fireDate);
        const bool bUndated = std::isnan(b.fireDate);
        if (aUndated != bUndated)
            return aUndated;
        return !aUndated && a.fireDate < b.fireDate;
    }

    // ---- JSON text (the dates never infinite, which the library's writer would refuse) ----
    void AppendJSONString(std::string& out, const char* text, size_t length)
    {
        out += '"';
        for (size_t i = 0; i < length; ++i)
        {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '"' || c == '\\')
            {
                out += '\\';
                out += char(c);
            }
            else if (c < 0x20)
            {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            }
            else
                out += char(c);
        }
        out += '"';
    }
    void AppendJSONNumber(std::string& out, double value)
    {
        // JSON has no infinities: a date that never comes is the largest one.
        if (std::isinf(value))
            value = value > 0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", value);
        out += text;
    }
    void AppendJSONValue(std::string& out, const rapidjson::Value& value)
    {
        if (value.IsNull())
            out += "null";
        else if (value.IsBool())
            out += value.GetBool() ? "true" : "false";
        else if (value.IsInt64())
            out += std::to_string(value.GetInt64());
        else if (value.IsUint64())
            out += std::to_string(value.GetUint64());
        else if (value.IsNumber())
            AppendJSONNumber(out, value.GetDouble());
        else if (value.IsString())
            AppendJSONString(out, value.GetString(), value.GetStringLength());
        else if (value.IsArray())
        {
            out += '[';
            for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
            {
                if (i > 0)
                    out += ',';
                AppendJSONValue(out, value[i]);
            }
            out += ']';
        }
        else
        {
            out += '{';
            for (rapidjson::SizeType i = 0; i < value.MemberCount(); ++i)
            {
                const auto& member = *(value.MemberBegin() + i);
                if (i > 0)
                    out += ',';
                AppendJSONString(out, member.name.GetString(), member.name.GetStringLength());
                out += ':';
                AppendJSONValue(out, member.value);
            }
            out += '}';
        }
    }

    // ---- The schedule's file: {"next": n, "notifications": [{"id", "fireDate" (or null), "alertBody" (absent: none)}]} ----
    std::string ScheduleText(const NotificationModule& module)
    {
        std::string text = "{\"next\":" + std::to_string(module.nextIdentifier) + ",\"notifications\":[";
        for (size_t i = 0; i < module.scheduled.size(); ++i)
        {
            const ShellLocalNotification& notice = module.scheduled[i];
            if (i > 0)
                text += ',';
            text += "{\"id\":" + std::to_string(notice.identifier) + ",\"fireDate\":";
            if (std::isnan(notice.fireDate))
                text += "null";
            else
                AppendJSONNumber(text, notice.fireDate);
            if (notice.hasAlertBody)
            {
                text += ",\"alertBody\":";
                AppendJSONString(text, notice.alertBody.data(), notice.alertBody.size());
            }
            text += '}';
        }
        return text + "]}";
    }

    // Writes the schedule whole: a temporary file beside it, flushed, then renamed over it.
    void SaveSchedule()
    {
        NotificationModule& module = Module();
        if (!module.scheduleOpen || module.scheduleFile.empty())
            return;
        const std::string text = ScheduleText(module);
        const std::string temporary = module.scheduleFile + ".tmp";
        const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool written = descriptor >= 0;
        size_t done = 0;
        while (written && done < text.size())
        {
            const ssize_t result = ::write(descriptor, text.data() + done, text.size() - done);
            if (result < 0 && errno == EINTR)
                continue;
            written = result > 0;
            if (written)
                done += size_t(result);
        }
        const int problem = written ? 0 : errno;
        if (descriptor >= 0)
        {
            written = ::fsync(descriptor) == 0 && written;
            written = ::close(descriptor) == 0 && written;
        }
        if (written && std::rename(temporary.c_str(), module.scheduleFile.c_str()) == 0)
            return;
        ErrorStringFormat("The scheduled notifications cannot be written to '%s': %s", module.scheduleFile.c_str(),
                          std::strerror(problem != 0 ? problem : errno));
        ::unlink(temporary.c_str());
    }

    // Reads the file's notices; false with the problem for anything that is not our schedule.
    bool ReadScheduleText(const std::string& text, NotificationModule& module, std::string& problem)
    {
        rapidjson::Document document;
        if (!ParseBoundedJSON<rapidjson::kParseFullPrecisionFlag>(document, text.data(), text.size(), problem))
            return false;
        if (!document.IsObject() || !document.HasMember("notifications") || !document["notifications"].IsArray())
        {
            problem = "no list of notifications";
            return false;
        }
        uint64_t next = 1;
        if (document.HasMember("next") && document["next"].IsUint64())
            next = document["next"].GetUint64();
        std::vector<ShellLocalNotification> notices;
        for (const rapidjson::Value& entry : document["notifications"].GetArray())
        {
            if (!entry.IsObject() || !entry.HasMember("id") || !entry["id"].IsUint64() || !entry.HasMember("fireDate") ||
                !(entry["fireDate"].IsNumber() || entry["fireDate"].IsNull()) ||
                (entry.HasMember("alertBody") && !entry["alertBody"].IsString()))
            {
                problem = "a notification without identifier, fire date or text body";
                return false;
            }
            ShellLocalNotification notice;
            notice.identifier = entry["id"].GetUint64();
            if (entry["fireDate"].IsNumber())
                notice.fireDate = entry["fireDate"].GetDouble();
            if (entry.HasMember("alertBody"))
            {
                notice.hasAlertBody = true;
                notice.alertBody.assign(entry["alertBody"].GetString(), entry["alertBody"].GetStringLength());
            }
            next = std::max(next, notice.identifier + 1);
            notices.push_back(std::move(notice));
        }
        std::stable_sort(notices.begin(), notices.end(), &NoticeBefore);
        module.scheduled = std::move(notices);
        module.nextIdentifier = next;
        return true;
    }

    // A damaged file goes aside ("<file>.damaged", ".damaged.1" ... when that name is taken).
    void MoveDamagedScheduleAside(const std::string& file, const std::string& problem)
    {
        std::string aside = file + ".damaged";
        for (int suffix = 1; ::access(aside.c_str(), F_OK) == 0 && suffix < 1000; ++suffix)
            aside = file + ".damaged." + std::to_string(suffix);
        if (std::rename(file.c_str(), aside.c_str()) == 0)
            ErrorStringFormat("The scheduled notifications in '%s' are damaged (%s); the file was moved to '%s'", file.c_str(),
                              problem.c_str(), aside.c_str());
        else
            ErrorStringFormat("The scheduled notifications in '%s' are damaged (%s) and cannot be moved aside: %s", file.c_str(),
                              problem.c_str(), std::strerror(errno));
    }

    bool ReadScheduleFile(NotificationModule& module)
    {
        const std::string& file = module.scheduleFile;
        const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
        {
            if (errno == ENOENT)
                return true;
            ErrorStringFormat("The scheduled notifications in '%s' cannot be read: %s", file.c_str(), std::strerror(errno));
            return false;
        }
        struct stat status;
        std::string problem;
        std::string text;
        if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
            problem = "not a file";
        else if (status.st_size > kMaximumScheduleFileBytes)
            problem = "larger than " + std::to_string(kMaximumScheduleFileBytes) + " bytes";
        else
        {
            text.resize(size_t(status.st_size));
            size_t done = 0;
            while (done < text.size())
            {
                const ssize_t result = ::read(descriptor, &text[done], text.size() - done);
                if (result < 0 && errno == EINTR)
                    continue;
                if (result <= 0)
                    break;
                done += size_t(result);
            }
            text.resize(done);
        }
        ::close(descriptor);
        if (problem.empty() && ReadScheduleText(text, module, problem))
            return true;
        module.scheduled.clear();
        MoveDamagedScheduleAside(file, problem);
        return false;
    }

    ShellLocalNotification* NotificationOf(LocalNotificationHolder* holder)
    {
        return holder != nullptr ? holder->notification.get() : nullptr;
    }

    void ScheduleCopy(const ShellLocalNotification& notification)
    {
        NotificationModule& module = Module();
        ShellLocalNotification copy = notification;
        copy.identifier = module.nextIdentifier++;
        const auto place = std::upper_bound(module.scheduled.begin(), module.scheduled.end(), copy, &NoticeBefore);
        module.scheduled.insert(place, std::move(copy));
        SaveSchedule();
    }

    // The application cancels a notice: it leaves the schedule (a delivered one is not there any more).
    void CancelLocalNotification(uint64_t identifier)
    {
        NotificationModule& module = Module();
        const auto found = std::find_if(module.scheduled.begin(), module.scheduled.end(),
                                        [identifier](const ShellLocalNotification& notice) { return notice.identifier == identifier; });
        if (identifier == 0 || found == module.scheduled.end())
            return;
        module.scheduled.erase(found);
        SaveSchedule();
    }

    void ShowOnDesktop(const ShellLocalNotification& notice)
    {
        const NotificationModule& module = Module();
        const char* summary = module.applicationName.empty() ? "Velto" : module.applicationName.c_str();
        if (!ShowDesktopNotification(summary, notice.alertBody.c_str()))
            LogStringFormat("Notification: %s", notice.alertBody.c_str());
    }

    // A whole number, or the nearest int32 to one outside their range.
    template<class Number>
    int32_t ClampedInteger(Number value)
    {
        if (value >= Number(std::numeric_limits<int32_t>::max()))
            return std::numeric_limits<int32_t>::max();
        if (value <= Number(std::numeric_limits<int32_t>::min()))
            return std::numeric_limits<int32_t>::min();
        return int32_t(value);
    }

    // JSON values read as the payload's integer and boolean conversions read them; a number beyond
    // an int32 reads as the nearest one (a fraction is cut towards zero).
    int32_t PayloadInteger(const rapidjson::Value& value)
    {
        if (value.IsInt())
            return value.GetInt();
        if (value.IsInt64())
            return ClampedInteger(value.GetInt64());
        if (value.IsUint64())
            return std::numeric_limits<int32_t>::max();
        if (value.IsNumber())
            return ClampedInteger(value.GetDouble());
        if (value.IsString())
            return ClampedInteger(std::strtoll(value.GetString(), nullptr, 10));
        if (value.IsBool())
            return value.GetBool() ? 1 : 0;
        return 0;
    }
    bool PayloadBool(const rapidjson::Value& value)
    {
        if (value.IsBool())
            return value.GetBool();
        if (value.IsNumber())
            return value.GetDouble() != 0.0;
        if (value.IsString())
        {
            const char* text = value.GetString();
            return std::strcmp(text, "true") == 0 || std::strcmp(text, "YES") == 0 || std::strtol(text, nullptr, 10) != 0;
        }
        return false;
    }
    std::string PayloadString(const rapidjson::Value& value)
    {
        if (value.IsString())
            return std::string(value.GetString(), value.GetStringLength());
        if (value.IsNull())
            return std::string();
        std::string text;
        AppendJSONValue(text, value);
        return text;
    }
}

void CreateLocalNotification(LocalNotificationHolder* holder)
{
    if (holder != nullptr)
        holder->notification = std::make_shared<ShellLocalNotification>();
}

namespace LocalNotification
{
    void SetFireDate(LocalNotificationHolder* holder, double seconds)
    {
        if (ShellLocalNotification* notification = NotificationOf(holder))
            notification->fireDate = seconds;
    }

    void SetAlertBody(LocalNotificationHolder* holder, const char* utf8)
    {
        ShellLocalNotification* notification = NotificationOf(holder);
        if (notification == nullptr)
            return;
        notification->hasAlertBody = utf8 != nullptr;
        notification->alertBody = utf8 != nullptr ? utf8 : "";
    }

    void Schedule(LocalNotificationHolder* holder)
    {
        if (ShellLocalNotification* notification = NotificationOf(holder))
            ScheduleCopy(*notification);
    }
}

void CancelAllLocalNotifications()
{
    NotificationModule& module = Module();
    module.scheduled.clear();
    SaveSchedule();
}

void ClearLocalNotifications()
{
    NotificationModule& module = Module();
    module.badgeNumber = 0;
    std::vector<std::unique_ptr<LocalNotificationHolder>> received = std::move(module.receivedLocal);
    module.receivedLocal.clear();
    for (const std::unique_ptr<LocalNotificationHolder>& holder : received)
        if (const ShellLocalNotification* notification = NotificationOf(holder.get()))
            CancelLocalNotification(notification->identifier);
}

void RegisterForNotifications(int32_t types, bool remote)
{
    NotificationModule& module = Module();
    module.registeredTypes = types;
    if (!remote)
        return;
    module.registrationError.clear();
    module.deviceToken.reset();
    // No push service answers here: the registration fails as the application reports a failure.
    VeltoSetRemoteNotificationError(kRemoteUnavailable);
    std::printf("\nFailed to register for remote notifications:\n%s\n\n", kRemoteUnavailable);
    std::fflush(stdout);
}

void DestroyRemoteNotification(RemoteNotificationRecord* record)
{
    if (record == nullptr)
        return;
    std::vector<RemoteNotificationRecord*>& queue = Module().receivedRemote;
    queue.erase(std::remove(queue.begin(), queue.end(), record), queue.end());
    delete record;
}

void VeltoQueueLocalNotification(const ShellLocalNotification& notification)
{
    auto holder = std::make_unique<LocalNotificationHolder>();
    holder->notification = std::make_shared<ShellLocalNotification>(notification);
    Module().receivedLocal.push_back(std::move(holder));
}

bool VeltoQueueRemoteNotification(const char* payloadJson)
{
    auto record = std::make_unique<RemoteNotificationRecord>();
    std::string problem;
    if (!ParseRemoteNotification(*record, payloadJson, problem))
    {
        ErrorStringFormat("A remote notification was dropped: its payload is %s", problem.c_str());
        return false;
    }
    Module().receivedRemote.push_back(record.release());
    return true;
}

void VeltoSetDeviceToken(const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    Module().deviceToken = std::make_unique<std::vector<uint8_t>>(bytes, bytes + (bytes != nullptr ? length : 0));
}

void VeltoSetRemoteNotificationError(const char* localizedDescription)
{
    Module().registrationError = localizedDescription != nullptr && localizedDescription[0] != '\0' ? localizedDescription : "unknown error";
}

bool ParseRemoteNotification(RemoteNotificationRecord& record, const char* payloadJson, std::string& problem)
{
    record = RemoteNotificationRecord();
    rapidjson::Document payload;
    // Bounded: the user information is copied and written out again by recursion.
    if (!ParseBoundedJSON<rapidjson::kParseFullPrecisionFlag>(payload, payloadJson, payloadJson != nullptr ? std::strlen(payloadJson) : 0, problem))
        return false;
    if (!payload.IsObject())
    {
        problem = "not a JSON object";
        return false;
    }
    rapidjson::Document userInfo;
    // By index: the member iterators' comparison is ambiguous to C++20's reversed operators.
    for (rapidjson::SizeType index = 0; index < payload.MemberCount(); ++index)
    {
        const auto& member = *(payload.MemberBegin() + index);
        if (std::strcmp(member.name.GetString(), "aps") != 0)
        {
            if (!userInfo.IsObject())
                userInfo.SetObject();
            userInfo.AddMember(rapidjson::Value(member.name, userInfo.GetAllocator()), rapidjson::Value(member.value, userInfo.GetAllocator()),
                               userInfo.GetAllocator());
            continue;
        }
        const rapidjson::Value& aps = member.value;
        if (!aps.IsObject())
            continue;
        if (aps.HasMember("alert"))
        {
            const rapidjson::Value& alert = aps["alert"];
            if (alert.IsString())
                record.alertBody.assign(alert.GetString(), alert.GetStringLength());
            else if (alert.IsObject())
            {
                if (alert.HasMember("body"))
                    record.alertBody = PayloadString(alert["body"]);
                if (alert.HasMember("show-view"))
                    record.hasAction = PayloadBool(alert["show-view"]);
            }
        }
        if (aps.HasMember("badge"))
            record.applicationIconBadgeNumber = PayloadInteger(aps["badge"]);
        if (aps.HasMember("sound"))
            record.soundName = PayloadString(aps["sound"]);
    }
    if (userInfo.IsObject())
        record.userInfo = PayloadString(userInfo);
    return true;
}

const std::vector<std::unique_ptr<LocalNotificationHolder>>& ReceivedLocalNotifications() { return Module().receivedLocal; }
const std::vector<RemoteNotificationRecord*>& ReceivedRemoteNotifications() { return Module().receivedRemote; }
const std::vector<uint8_t>* DeviceToken() { return Module().deviceToken.get(); }
const std::string& RemoteNotificationError() { return Module().registrationError; }
int32_t RegisteredNotificationTypes() { return Module().registeredTypes; }
int32_t ApplicationIconBadgeNumber() { return Module().badgeNumber; }
void SetApplicationIconBadgeNumber(int32_t number) { Module().badgeNumber = number; }

bool OpenLocalNotificationSchedule(const char* folder, const char* applicationName)
{
    NotificationModule& module = Module();
    module.scheduled.clear();
    module.nextIdentifier = 1;
    module.applicationName = applicationName != nullptr ? applicationName : "";
    module.scheduleFile = std::string(folder != nullptr ? folder : ".") + "/" + module.applicationName + ".notifications";
    module.scheduleOpen = true;
    return ReadScheduleFile(module);
}

void CloseLocalNotificationSchedule()
{
    NotificationModule& module = Module();
    module.scheduleOpen = false;
    module.scheduleFile.clear();
    module.scheduled.clear();
}

const char* LocalNotificationScheduleFile() { return Module().scheduleFile.c_str(); }
const std::vector<ShellLocalNotification>& ScheduledLocalNotifications() { return Module().scheduled; }

void ResetLocalNotificationsForTests()
{
    NotificationModule& module = Module();
    module.receivedLocal.clear();
    for (RemoteNotificationRecord* record : module.receivedRemote)
        delete record;
    module.receivedRemote.clear();
    module.deviceToken.reset();
    module.registrationError.clear();
    module.registeredTypes = -1;
    module.badgeNumber = 0;
    module.scheduled.clear();
    SaveSchedule();
}

double LocalNotificationNow()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count() - kReferenceDateUnixSeconds;
}

int DeliverDueLocalNotifications(double now)
{
    NotificationModule& module = Module();
    std::vector<ShellLocalNotification> due;
    while (!module.scheduled.empty() && (std::isnan(module.scheduled.front().fireDate) || module.scheduled.front().fireDate <= now))
    {
        due.push_back(std::move(module.scheduled.front()));
        module.scheduled.erase(module.scheduled.begin());
    }
    if (due.empty())
        return 0;
    // The schedule is written before anything is shown: a notice is never delivered twice.
    SaveSchedule();
    for (const ShellLocalNotification& notice : due)
    {
        VeltoQueueLocalNotification(notice);
        ShowOnDesktop(notice);
    }
    return int(due.size());
}
