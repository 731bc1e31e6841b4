/*
 * Holds reminder texts with their delays and turns them into platform notifications when the game
 * loses focus. ScheduleNotification fills the table from the notice definitions and from callers;
 * OnApplicationFocus passes each entry to ScheduleLocal, and since entries stay in the table,
 * every later focus loss schedules them afresh. Push start-up is a separate retry loop:
 * StartPushService makes one attempt and Update repeats it, both working on pushStarted, pushReady
 * and pushStartTime. The bridge functions build requests that end as a logged warning and a
 * returned id. DeclarePushSchedulerClasses binds it all to the managed runtime and must run before
 * the class and method lookups here can succeed.
 */
#include "GameScripts/Game/Online/PushScheduler.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GamePlatformServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Online/OnlineData.h"
#include "GameScripts/Game/Online/OnlineText.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace ios = VeltoEngine::iOS;

    // DateTime and TimeSpan both count in ticks of 100 nanoseconds, hence ten million to the
    // second.
    constexpr int64_t kPushTicksPerSecond = 10000000;
    // A DateTime packs its ticks into the low 62 bits and its kind (local, UTC or unspecified)
    // into the top two. This mask separates the two parts.
    constexpr uint64_t kPushDateTicksMask = (uint64_t(1) << 62) - 1;
    // The bridge's icons by code; the name after the prefix is the enumeration member's.
    const char* const kPushIconNames[] = {"Default", "Coin", "Heart", "Star", "Bell"};

    // The constructor and the field declaration both take the table's type from here, so they
    // cannot disagree. The loops below read the values as raw int32_t, so another value type would
    // mean changing those reads too.
    managed::Class* PushPendingClass()
    {
        managed::Class* const arguments[] = {managed::GetCoreClass("System", "String"), managed::GetCoreClass("System", "Int32")};
        return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "Dictionary`2"), arguments, 2);
    }

    // The engine's "now" in local time, as System.DateTime.Now answers it.
    uint64_t PushLocalNow()
    {
        managed::Class* date = managed::GetCoreClass("System", "DateTime");
        managed::Object* boxed = managed::RuntimeInvoke(managed::ClassGetMethodFromName(date, "get_Now", 0), nullptr, nullptr, nullptr);
        // The eight unboxed bytes still carry the kind bits above the ticks; ScheduleLocal has to
        // split them before doing arithmetic.
        return *static_cast<const uint64_t*>(managed::ObjectUnbox(boxed));
    }

    // Registers the definitions' notice texts once they are there.
    void PushRegisterTexts(PushScheduler* self)
    {
        // A missing or empty list counts as not loaded yet: textsLoaded stays false and Update
        // asks again on the next frame.
        managed::ListObject* entries = OnlineData_NoticeEntries();
        if (entries == nullptr || entries->m_Size < 1)
            return;
        // From here on Update stops asking, so entries that join the list later are not registered
        // by it.
        self->textsLoaded = true;
        self->noticeList = entries;
        for (int32_t i = 0; i < entries->m_Size; ++i)
            PushScheduler_ScheduleNotification(self, OnlineData_NoticeKey(managed::ArrayGetRef(entries->m_Items, size_t(i))),
                                               PushTexts::kNoticeDelaySeconds);
    }

    void PushOpenedHandlerTarget(managed::Object* result) { PushScheduler_OnNotificationOpened(result); }

    // Wraps the static OnNotificationOpened in a managed delegate. The target is null because the
    // method takes no instance, and the lookup goes by name and parameter count, so both must
    // match the binding in DeclarePushSchedulerClasses.
    managed::Delegate* PushOpenedHandler()
    {
        managed::Class* handler = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", "PushOpenedHandler");
        managed::Class* scheduler = managed::ClassOf<PushScheduler>();
        return managed::DelegateNew(handler, nullptr, managed::ClassGetMethodFromName(scheduler, "OnNotificationOpened", 1));
    }

    void PushOpenUrl(const char* address)
    {
        managed::Class* application = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "Application");
        managed::String* url = managed::StringNew(address);
        void* args[] = {url};
        managed::Object* raised = nullptr;
        (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(application, "OpenURL", 1), nullptr, args, &raised);
        // The invocation hands a managed exception back through the out parameter; without this
        // raise it would be lost.
        if (raised != nullptr)
            managed::RaiseException(raised);
    }

    LocalNotificationRequest* PushNewRequest()
    {
        // Allocation and construction are separate steps. The constructor call supplies the empty
        // strings, the white colour and the three flags that default to true.
        auto* request = static_cast<LocalNotificationRequest*>(managed::ObjectNew(managed::ClassOf<LocalNotificationRequest>()));
        LocalNotificationRequest_ctor(request);
        return request;
    }

    // Common builder behind Send and SendWithExtra. The message doubles as the ticker, and the
    // random id is the value the senders finally return.
    LocalNotificationRequest* PushBridgeRequest(int64_t delay, managed::String* title, managed::String* message, int32_t iconCode,
                                                ve::Color colour)
    {
        LocalNotificationRequest* request = PushNewRequest();
        request->id = ve::Random_Range(0, 2147483647);
        request->delay = delay;
        request->title = title;
        request->message = message;
        request->ticker = message;
        request->iconCode = iconCode;
        request->colour = colour;
        // SendWithExtra replaces this after the build.
        request->extraText = managed::StringEmpty();
        return request;
    }

    // 5 * 10,000,000 = 50,000,000 ticks, which is five seconds.
    constexpr int64_t PushTestDelay() { return 5 * kPushTicksPerSecond; }

    // Gives the singleton template's start-up a plain function that can be bound as Awake.
    void PushSchedulerAwake(PushScheduler* self) { SingletonBehaviour_Awake<PushScheduler>(self); }
    void PushTestPanelCtor(NotificationTestPanel* self) { self->label = managed::StringEmpty(); }
}

// Sets up the references and the retry interval. The three flags and pushStartTime are not
// assigned, so the rest of the code counts on them starting as false and zero.
void PushScheduler_ctor(PushScheduler* self)
{
    self->pushAppId = managed::StringNew(GameNames::kPushAppId);
    self->subscriptionUserId = managed::StringEmpty();
    // Created here and not in Start, because ScheduleNotification raises when the table is missing
    // and may be called before Start has run.
    self->pending = managed::DictionaryNew(PushPendingClass(), 0, nullptr);
    self->retryInterval = 10.0f;
    self->noticeList = static_cast<managed::ListObject*>(managed::ObjectNewAndConstruct(OnlineData_NoticeListClass(), nullptr));
}

// The definitions may not be loaded at this point; Update then takes over the registration.
void PushScheduler_Start(PushScheduler* self)
{
    PushRegisterTexts(self);
    ios::NotificationServices_RegisterForNotifications(PushTexts::kNotificationKinds);
}

void PushScheduler_Update(PushScheduler* self)
{
    if (!self->textsLoaded)
        PushRegisterTexts(self);
    // pushStarted keeps this from making the first attempt, which has to come from a call to
    // StartPushService. Each attempt resets pushStartTime: with an interval of 10, an attempt at
    // 12 seconds is followed by one at 22 or later, and the next is counted from there.
    if (!self->pushReady && self->pushStarted && ve::Time_get_time() >= self->pushStartTime + self->retryInterval)
        PushScheduler_StartPushService(self);
}

void PushScheduler_OnApplicationFocus(PushScheduler* self, bool focus)
{
    if (focus)
    {
        LogTool_LogPlain(PushTexts::kFocusGained);
        // Cancelling on return also prevents duplicates: the next focus loss schedules the whole
        // table again, and reminders left over from the previous loss would then fire beside the
        // new ones.
        ios::NotificationServices_ClearLocalNotifications();
        ios::NotificationServices_CancelAllLocalNotifications();
        LogTool_LogPlain(PushTexts::kFocusCleared);
        return;
    }
    LogTool_LogPlain(PushTexts::kFocusLost);
    managed::KeyedStoreObject* pending = self->pending;
    if (pending == nullptr)
        return;
    // In the table's order; the scheduling does not change the table.
    for (int32_t i = 0; i < pending->m_Used; ++i)
    {
        // The loop walks raw slots, not entries. A slot with -1 in m_Next is treated as holding no
        // entry, here and in ScheduleNotification, and its key and value must not be used.
        if (*static_cast<const int32_t*>(managed::ArrayElementAddress(pending->m_Next, sizeof(int32_t), size_t(i))) == -1)
            continue;
        auto* text = static_cast<managed::String*>(managed::ArrayGetRef(pending->m_Keys, size_t(i)));
        // The delay runs from this focus loss, not from the moment of registration: a reminder of
        // 3600 seconds added half an hour ago still fires a full hour from now.
        const int32_t seconds = *static_cast<const int32_t*>(managed::ArrayElementAddress(pending->m_Values, sizeof(int32_t), size_t(i)));
        PushScheduler_ScheduleLocal(text, seconds);
    }
}

bool PushScheduler_IsPending(PushScheduler* self, managed::String* text, int32_t* seconds)
{
    // Written before any early return, so a caller that passes a pointer never reads a stale
    // delay. Null is accepted when only the yes or no matters.
    if (seconds != nullptr)
        *seconds = 0;
    if (self->pending == nullptr || text == nullptr)
        return false;
    // The lookup takes the address of the key and answers a slot index, negative when absent. The
    // same index addresses m_Values.
    const int32_t index = managed::DictionaryFindRaw(self->pending, &text);
    if (index < 0)
        return false;
    if (seconds != nullptr)
        *seconds = *static_cast<const int32_t*>(managed::ArrayElementAddress(self->pending->m_Values, sizeof(int32_t), size_t(index)));
    return true;
}

// Adds a text only if both its delay and the text itself are new; nothing is ever replaced. With A
// at 3600 in the table, B at 3600 is refused by the loop, A at 7200 by the key lookup, and B at
// 7200 goes in. To change the delay of a text, cancel it first.
void PushScheduler_ScheduleNotification(PushScheduler* self, managed::String* text, int32_t seconds)
{
    managed::KeyedStoreObject* pending = self->pending;
    if (pending == nullptr)
        managed::RaiseNullReference("the pending table is missing");
    // The delay is tested first: of several notices with one delay only the first stays.
    for (int32_t i = 0; i < pending->m_Used; ++i)
    {
        if (*static_cast<const int32_t*>(managed::ArrayElementAddress(pending->m_Next, sizeof(int32_t), size_t(i))) == -1)
            continue;
        if (*static_cast<const int32_t*>(managed::ArrayElementAddress(pending->m_Values, sizeof(int32_t), size_t(i))) == seconds)
            return;
    }
    // Keeps the raw add below from meeting a key that is already there.
    if (managed::DictionaryFindRaw(pending, &text) >= 0)
        return;
    LogTool_Log(PushTexts::kScheduled + OnlineText::Utf8(text) + PushTexts::kScheduledIn + std::to_string(seconds), 3, 12);
    managed::DictionaryAddRaw(pending, &text, &seconds);
}

// Takes the text out of the table only; a notification already handed to the platform stays until
// focus returns. Its delay becomes free for another text.
void PushScheduler_CancelNotification(PushScheduler* self, managed::String* text)
{
    // The removal happens inside this condition, as its last test, so the log line appears only
    // when an entry really went.
    if (self->pending == nullptr || text == nullptr || !managed::DictionaryRemoveRaw(self->pending, &text))
        return;
    LogTool_Log(PushTexts::kCancelled + OnlineText::Utf8(text), 3, 12);
}

// Makes one attempt at starting the push service and may run many times. It counts as successful
// only once a subscription user id is known.
void PushScheduler_StartPushService(PushScheduler* self)
{
    // The flag and the time are recorded before the service is called, so an attempt that returns
    // early below is already timed for its retry.
    self->pushStarted = true;
    self->pushStartTime = ve::Time_get_time();
    LogTool_Log(PushTexts::kPushStarting, 5, 18);
    const GamePlatformServices& platform = GetGamePlatformServices();
    // Each platform entry may be absent and is tested on its own. Without
    // pushGetSubscriptionUserId the id stays empty and Update goes on retrying.
    if (platform.pushStartInit != nullptr)
        platform.pushStartInit(self->pushAppId, managed::StringEmpty(), PushOpenedHandler());
    if (platform.pushEndInit != nullptr)
        platform.pushEndInit();
    managed::String* userId = platform.pushGetSubscriptionUserId != nullptr ? platform.pushGetSubscriptionUserId() : nullptr;
    // A null answer becomes the empty string, so the field never holds null after an attempt.
    self->subscriptionUserId = userId != nullptr ? userId : managed::StringEmpty();
    if (OnlineText::Empty(self->subscriptionUserId))
        return;  // no subscription yet: Update tries again
    LogTool_Log(PushTexts::kPushUserId + OnlineText::Utf8(self->subscriptionUserId), 2, 12);
    if (platform.pushSetInFocusDisplay != nullptr)
        platform.pushSetInFocusDisplay(PushTexts::kInFocusDisplay);
    LogTool_Log(PushTexts::kPushReady, 5, 18);
    // Set last, once the id is known, and this is what ends the retries in Update.
    self->pushReady = true;
}

void PushScheduler_ScheduleLocal(managed::String* text, int32_t seconds)
{
    ios::LocalNotification* notification = ios::LocalNotification_New();
    const uint64_t now = PushLocalNow();
    // The product is taken in 64 bits: 144000 seconds make 1,440,000,000,000 ticks, far beyond an
    // int32_t. The kind bits are masked off first so that the sum works on ticks alone.
    const uint64_t ticks = (now & kPushDateTicksMask) + uint64_t(int64_t(seconds) * kPushTicksPerSecond);
    // The original kind bits go back on top, so the fire date stays a local time. Masking the sum
    // again keeps a carry from altering them.
    ios::LocalNotification_set_fireDate(notification, (now & ~kPushDateTicksMask) | (ticks & kPushDateTicksMask));
    ios::LocalNotification_set_alertBody(notification, text);
    ios::NotificationServices_ScheduleLocalNotification(notification);
}

void PushScheduler_OnNotificationOpened(managed::Object* result)
{
    LogTool_Log(PushTexts::kOpened, 3, 18);
    // The cast is unchecked, so a non-null result must be a PushOpenedResult. Only its text is
    // used; actionId is ignored.
    managed::String* text = result != nullptr ? static_cast<PushOpenedResult*>(result)->notification : nullptr;
    LogTool_Log(PushTexts::kOpenedText + OnlineText::Utf8(text), 3, 18);
}

// id, delay and iconCode are left for the code that builds the request.
void LocalNotificationRequest_ctor(LocalNotificationRequest* self)
{
    self->title = managed::StringEmpty();
    self->message = managed::StringEmpty();
    self->ticker = managed::StringEmpty();
    self->sound = true;
    self->vibrate = true;
    self->lights = true;
    self->colour = ve::Color{1.0f, 1.0f, 1.0f, 1.0f};
    self->extraText = managed::StringEmpty();
}

int32_t LocalNotificationBridge_Send(int64_t delay, managed::String* title, managed::String* message, int32_t iconCode, ve::Color colour)
{
    return LocalNotificationBridge_SendRequest(PushBridgeRequest(delay, title, message, iconCode, colour));
}

int32_t LocalNotificationBridge_SendWithExtra(int64_t delay, managed::String* title, managed::String* message, int32_t iconCode, ve::Color colour)
{
    LocalNotificationRequest* request = PushBridgeRequest(delay, title, message, iconCode, colour);
    request->extraText = managed::StringNew(GameNames::kNotificationExtraText);
    return LocalNotificationBridge_SendRequest(request);
}

// Every send path ends here. The id is returned although no notification is scheduled, so callers
// cannot read it as proof of delivery.
int32_t LocalNotificationBridge_SendRequest(LocalNotificationRequest* request)
{
    ve::RequireReceiver(request);
    const std::string warning = PushTexts::kBridgeWarning + std::to_string(request->id) + " " + OnlineText::Utf8(request->message);
    ve::Debug_LogWarningMessage(managed::StringNew(warning.c_str()));
    return request->id;
}

int32_t LocalNotificationBridge_ColorToRgb(ve::Color colour)
{
    // Clamping keeps a channel within 0 to 255, so it cannot spill into its neighbour's bits. The
    // conversion truncates: 0.3 gives 76.5 and becomes 76.
    auto channel = [](float value) { return int32_t(ve::Mathf_Clamp01(value) * 255.0f); };
    // Alpha is dropped. Red 1.0, green 0.3 and blue 0.15 become 255, 76 and 38, which pack to
    // 0xFF4C26.
    return (channel(colour.r) << 16) | (channel(colour.g) << 8) | channel(colour.b);
}

managed::String* LocalNotificationBridge_IconName(int32_t iconCode)
{
    // The range test comes before the indexing, and a code outside the table keeps its number: 4
    // gives notify_icon_Bell, 7 gives notify_icon_7.
    const std::string name = iconCode >= 0 && iconCode < int32_t(std::size(kPushIconNames)) ? kPushIconNames[iconCode] : std::to_string(iconCode);
    return OnlineText::New(PushTexts::kIconPrefix + name);
}

void NotificationTestPanel_OpenLinkA(NotificationTestPanel*) { PushOpenUrl(GameNames::kNotificationLinkA); }
void NotificationTestPanel_OpenLinkB(NotificationTestPanel*) { PushOpenUrl(GameNames::kNotificationLinkB); }

int32_t NotificationTestPanel_SendTestA(NotificationTestPanel*)
{
    return LocalNotificationBridge_Send(PushTestDelay(), managed::StringNew(GameNames::kNotificationTestTitle),
                                        managed::StringNew(GameNames::kNotificationTestMessage), 0, ve::Color{1.0f, 0.3f, 0.15f, 1.0f});
}

int32_t NotificationTestPanel_SendTestB(NotificationTestPanel*)
{
    return LocalNotificationBridge_SendWithExtra(PushTestDelay(), managed::StringNew(GameNames::kNotificationTestTitle),
                                                 managed::StringNew(GameNames::kNotificationTestMessage), 4, ve::Color{0.0f, 0.6f, 1.0f, 1.0f});
}

// Fills the request directly, since PushBridgeRequest would copy the message into the ticker and
// this one has a ticker text of its own.
int32_t NotificationTestPanel_SendTestC(NotificationTestPanel*)
{
    LocalNotificationRequest* request = PushNewRequest();
    request->id = ve::Random_Range(0, 2147483647);
    request->delay = PushTestDelay();
    request->title = managed::StringNew(GameNames::kNotificationTestTitle);
    request->message = managed::StringNew(GameNames::kNotificationTestMessage);
    request->ticker = managed::StringNew(GameNames::kNotificationTestTicker);
    request->iconCode = 3;
    request->colour = ve::Color{0.0f, 0.5f, 0.0f, 1.0f};
    request->extraText = managed::StringNew(GameNames::kNotificationExtraText);
    return LocalNotificationBridge_SendRequest(request);
}

// Order matters: PushOpenedResult is declared first because both the delegate class and the
// parameter of OnNotificationOpened refer to it.
void DeclarePushSchedulerClasses(managed::Image* image)
{
    using namespace managed;
    Class* string = GetCoreClass("System", "String");
    Class* timeSpan = GetCoreClass("System", "TimeSpan");
    Class* voidClass = GetCoreClass("System", "Void");

    auto opened = DeclareClass<PushOpenedResult>(image, "", "PushOpenedResult", nullptr, kClassPublic);
    opened.Field("notification", &PushOpenedResult::notification);
    opened.Field("actionId", &PushOpenedResult::actionId);
    DeclareDelegateClass(image, "", "PushOpenedHandler", 0, {TypeRef{opened.Get()}}, TypeRef{voidClass});

    auto scheduler = DeclareClass<PushScheduler>(image, "", "PushScheduler", ClassOf<ve::MonoBehaviour>());
    scheduler.Field("pushAppId", &PushScheduler::pushAppId);
    scheduler.Field("subscriptionUserId", &PushScheduler::subscriptionUserId);
    scheduler.Field("pushReady", &PushScheduler::pushReady);
    scheduler.Field("textsLoaded", &PushScheduler::textsLoaded);
    // The C++ pointer type does not tell the key and value types, so the full managed type is
    // given explicitly; noticeList needs the same.
    scheduler.FieldOf("pending", &PushScheduler::pending, TypeRef{PushPendingClass()}, kFieldPrivate | kFieldNotSerialized);
    scheduler.Field("pushStartTime", &PushScheduler::pushStartTime);
    scheduler.Field("retryInterval", &PushScheduler::retryInterval);
    scheduler.FieldOf("noticeList", &PushScheduler::noticeList, TypeRef{OnlineData_NoticeListClass()});
    scheduler.Field("pushStarted", &PushScheduler::pushStarted);
    scheduler.InstanceMethod<&PushScheduler_ctor>(".ctor");
    DeclareSingletonMembers(scheduler, false);
    scheduler.InstanceMethod<&PushSchedulerAwake>("Awake", kMethodPrivate);
    scheduler.InstanceMethod<&PushScheduler_Start>("Start", kMethodPrivate);
    scheduler.InstanceMethod<&PushScheduler_Update>("Update", kMethodPrivate);
    scheduler.InstanceMethod<&PushScheduler_OnApplicationFocus>("OnApplicationFocus", kMethodPrivate);
    scheduler.InstanceMethod<&PushScheduler_ScheduleNotification>("ScheduleNotification");
    scheduler.InstanceMethod<&PushScheduler_CancelNotification>("CancelNotification");
    scheduler.InstanceMethod<&PushScheduler_StartPushService>("StartPushService");
    scheduler.Method<&PushScheduler_ScheduleLocal>("ScheduleLocal");
    // The C++ target takes a plain object, so Param states the real parameter type, which has to
    // agree with the delegate's. PushOpenedHandler finds the method by this name.
    scheduler.Method<&PushOpenedHandlerTarget>("OnNotificationOpened", kMethodPrivate).Param(0, opened.Get());

    auto request = DeclareClass<LocalNotificationRequest>(image, "", "LocalNotificationRequest", nullptr, kClassPublic | kClassSerializable);
    request.Field("id", &LocalNotificationRequest::id);
    // Held as int64_t in C++ but shown to managed code as a TimeSpan, which is itself a single
    // 64-bit tick count. Send and SendWithExtra do the same for their first parameter.
    request.FieldOf("delay", &LocalNotificationRequest::delay, TypeRef{timeSpan});
    request.Field("title", &LocalNotificationRequest::title);
    request.Field("message", &LocalNotificationRequest::message);
    request.Field("ticker", &LocalNotificationRequest::ticker);
    request.Field("sound", &LocalNotificationRequest::sound);
    request.Field("vibrate", &LocalNotificationRequest::vibrate);
    request.Field("lights", &LocalNotificationRequest::lights);
    request.Field("iconCode", &LocalNotificationRequest::iconCode);
    request.Field("colour", &LocalNotificationRequest::colour);
    request.Field("extraText", &LocalNotificationRequest::extraText);
    request.InstanceMethod<&LocalNotificationRequest_ctor>(".ctor");

    // Abstract and sealed together are how the runtime represents a C# static class, so its
    // methods are bound without an instance.
    auto bridge = DeclareDerivedClass(image, "", "LocalNotificationBridge", nullptr, kClassPublic | kClassAbstract | kClassSealed);
    bridge.Method<&LocalNotificationBridge_Send>("Send").Param(0, timeSpan);
    bridge.Method<&LocalNotificationBridge_SendWithExtra>("SendWithExtra").Param(0, timeSpan);
    bridge.Method<&LocalNotificationBridge_SendRequest>("SendRequest");
    bridge.Method<&LocalNotificationBridge_ColorToRgb>("ColorToRgb", kMethodPrivate);
    bridge.Method<&LocalNotificationBridge_IconName>("IconName", kMethodPrivate);
    (void)string;

    auto panel = DeclareClass<NotificationTestPanel>(image, "", "NotificationTestPanel", ClassOf<ve::MonoBehaviour>());
    panel.Field("label", &NotificationTestPanel::label);
    panel.InstanceMethod<&PushTestPanelCtor>(".ctor");
    panel.InstanceMethod<&NotificationTestPanel_OpenLinkA>("OpenLinkA");
    panel.InstanceMethod<&NotificationTestPanel_OpenLinkB>("OpenLinkB");
    panel.InstanceMethod<&NotificationTestPanel_SendTestA>("SendTestA");
    panel.InstanceMethod<&NotificationTestPanel_SendTestB>("SendTestB");
    panel.InstanceMethod<&NotificationTestPanel_SendTestC>("SendTestC");
}
