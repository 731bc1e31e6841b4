/*
 * Fills the social and push entries of GamePlatformServices with local functions and holds the
 * JSON and callback helpers around them. Login, sharing and app requests answer at once with a
 * cancelled result, while API requests do go out: a coroutine on the transfer host sends the
 * request, turns the JSON body into managed objects and answers the callback. Results reach
 * callers through SocialNetwork_Answer. DeclareSocialNetworkClasses has to run before
 * SocialNetwork_Callback, because it sets the delegate class used there.
 */
#include "GameScripts/Game/Online/SocialNetwork.h"

#include <iterator>
#include <string>

// The library's stacks add an offset to their null pointer when they take their first entry:
// harmless, but undefined, so its functions are compiled without that one sanitizer check. The
// standard headers it includes come first, so that the attribute applies to its functions only.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/document.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

#include "GameScripts/Game/Core/GamePlatformServices.h"
#include "GameScripts/Game/Core/WebTransfer.h"
#include "GameScripts/Game/Online/OnlineText.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestApi.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestForms.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace net = VeltoEngine::Networking;

    // Action of SocialNetworkResult; null until DeclareSocialNetworkClasses has run.
    managed::Class* g_SocialResultCallback = nullptr;

    // The argument list lives until the end of the calling expression, so passing its raw pointer
    // on to ClassInflate is valid.
    managed::Class* SocialInflate(const char* nameSpace, const char* generic, std::initializer_list<managed::Class*> arguments)
    {
        return managed::ClassInflate(managed::GetCoreClass(nameSpace, generic), arguments.begin(), int(arguments.size()));
    }

    // Declared ahead because the object and value converters call each other for nested JSON.
    managed::Object* SocialJsonValue(const rapidjson::Value& value);

    managed::KeyedStoreObject* SocialJsonObject(const rapidjson::Value& value)
    {
        managed::KeyedStoreObject* dictionary = managed::DictionaryNew(SocialDictionaryClass(), 0, nullptr);
        for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member)
        {
            managed::String* key = managed::StringNew(member->name.GetString());
            managed::Object* item = SocialJsonValue(member->value);
            managed::DictionarySetRaw(dictionary, &key, &item);
        }
        return dictionary;
    }

    // Converts one JSON value to a managed object: strings, booleans and numbers directly, objects
    // and arrays by recursion. The recursion is as deep as the JSON is nested.
    managed::Object* SocialJsonValue(const rapidjson::Value& value)
    {
        if (value.IsString())
            return managed::StringNew(value.GetString());
        if (value.IsBool())
        {
            const bool flag = value.GetBool();
            return managed::ValueBox(managed::GetCoreClass("System", "Boolean"), &flag);
        }
        // Tested before IsNumber, which is true for integers as well. So 5 becomes a boxed Int64
        // and 5.0 a boxed Double, and an integer too large for 64 signed bits falls through to
        // Double. Code that unboxes must expect Int64 even for small numbers.
        if (value.IsInt64())
        {
            const int64_t number = value.GetInt64();
            return managed::ValueBox(managed::GetCoreClass("System", "Int64"), &number);
        }
        if (value.IsNumber())
        {
            const double number = value.GetDouble();
            return managed::ValueBox(managed::GetCoreClass("System", "Double"), &number);
        }
        if (value.IsObject())
            return SocialJsonObject(value);
        if (value.IsArray())
        {
            managed::ListObject* list = static_cast<managed::ListObject*>(
                managed::ObjectNewAndConstruct(SocialInflate("System.Collections.Generic", "List`1", {managed::GetCoreClass("System", "Object")}), nullptr));
            for (const rapidjson::Value& item : value.GetArray())
            {
                managed::Object* element = SocialJsonValue(item);
                managed::ListAddRaw(list, &element);
            }
            return list;
        }
        // Only JSON null gets this far. It is stored as a null reference, so its key is still
        // present in the dictionary.
        return nullptr;
    }

    // A cancelled result has no error text; callers tell it from a failure by the flag.
    SocialNetworkResult* SocialCancelled()
    {
        SocialNetworkResult* result = SocialNetworkResult_New();
        result->cancelled = true;
        return result;
    }

    SocialNetworkResult* SocialError(const std::string& error)
    {
        SocialNetworkResult* result = SocialNetworkResult_New();
        result->error = OnlineText::New(error);
        return result;
    }

    // ---- The social stand-in ----
    bool SocialStandInInitialized() { return true; }
    // Completion is reported before this function returns, so the caller must have its own state
    // ready beforehand. The second delegate is never called.
    void SocialStandInInit(managed::Delegate* onInitComplete, managed::Delegate*)
    {
        if (onInitComplete != nullptr)
        {
            managed::Object* raised = nullptr;
            (void)managed::DelegateInvoke(onInitComplete, nullptr, &raised);
            if (raised != nullptr)
                managed::RaiseException(raised);
        }
    }
    void SocialStandInActivate() {}
    bool SocialStandInLoggedIn() { return false; }
    // The callback runs inside the call, not on a later frame; sharing and app requests behave the
    // same way.
    void SocialStandInLogIn(managed::ListObject*, managed::Delegate* callback) { SocialNetwork_Answer(callback, SocialCancelled()); }
    void SocialStandInLogOut() {}
    managed::String* SocialStandInUserId() { return managed::StringEmpty(); }
    // Builds a new empty list on each call, so callers can loop over it without a null test and do
    // not share it.
    managed::ListObject* SocialStandInPermissions()
    {
        return static_cast<managed::ListObject*>(
            managed::ObjectNewAndConstruct(SocialInflate("System.Collections.Generic", "List`1", {managed::GetCoreClass("System", "String")}), nullptr));
    }
    void SocialStandInShare(managed::String*, managed::String*, managed::String*, managed::String*, managed::Delegate* callback)
    {
        SocialNetwork_Answer(callback, SocialCancelled());
    }
    void SocialStandInAppRequest(managed::String*, managed::Delegate* callback) { SocialNetwork_Answer(callback, SocialCancelled()); }

    // The request's routine, run on the transfer host; the request is disposed of however it ends.
    struct SocialRequestOwner
    {
        net::VeltoWebRequest* request = nullptr;
        // Runs when the coroutine's frame goes away: at its end, after an exception, or when it is
        // destroyed while still waiting at the yield.
        ~SocialRequestOwner()
        {
            if (request != nullptr)
                net::VeltoWebRequest_Dispose(request);
        }
    };

    // The parameters are copied into the coroutine's frame, so the routine can still use them
    // after SocialStandInApiRequest has returned.
    managed::Iterator SocialRequestRoutine(managed::String* url, int32_t method, ve::WWWForm* form, managed::Delegate* callback)
    {
        SocialRequestOwner owner;
        // Any method other than kPost is sent as a GET, and the form is then ignored.
        owner.request = method == SocialNetworkTexts::kPost ? net::VeltoWebRequest_PostForm(url, form) : net::VeltoWebRequest_Get(url);
        // Waits here for the transfer; the error flags and the body mean nothing before it is
        // done.
        co_yield net::VeltoWebRequest_SendWebRequest(owner.request);
        net::VeltoWebRequest* request = owner.request;
        // A failed connection and an HTTP error status are answered alike, with the request's
        // error text. The body of an error response is not passed on.
        if (net::VeltoWebRequest_get_isNetworkError(request) || net::VeltoWebRequest_get_isHttpError(request))
        {
            SocialNetwork_Answer(callback, SocialError(SocialNetworkTexts::kRequestFailed + OnlineText::Utf8(net::VeltoWebRequest_get_error(request))));
            co_return;
        }
        net::DownloadHandler* download = net::VeltoWebRequest_get_downloadHandler(request);
        const std::string body = download != nullptr ? OnlineText::Utf8(net::DownloadHandler_get_text(download)) : "";
        SocialNetworkResult* result = SocialNetworkResult_New();
        result->rawResult = OnlineText::New(body);
        result->resultDictionary = SocialNetwork_ParseObject(body);
        // A body that is not a JSON object, such as [1,2], leaves the dictionary null and sets an
        // error. rawResult still holds the text, so the caller can inspect it.
        if (result->resultDictionary == nullptr)
            result->error = managed::StringNew(SocialNetworkTexts::kNotAnObject);
        SocialNetwork_Answer(callback, result);
    }

    void SocialStandInApiRequest(managed::String* path, int32_t method, managed::Object* form, managed::Delegate* callback)
    {
        // Checked before the host, so a missing address is an ordinary error answer through the
        // callback, whereas a missing host raises an exception.
        const char* base = GetGamePlatformServices().socialApiBaseAddress;
        if (base == nullptr || base[0] == '\0')
        {
            SocialNetwork_Answer(callback, SocialError(SocialNetworkTexts::kNoApiAddress));
            return;
        }
        TransferHost* host = TransferHost::GetInstance();
        if (!ve::Object_op_Implicit(host))
            managed::RaiseNullReference("no transfer host runs the social network's requests");
        // The two parts are joined as they stand, so the slash between them must come from the
        // base address or the path.
        managed::String* url = OnlineText::New(std::string(base) + OnlineText::Utf8(path));
        // The cast is unchecked: the object must be a WWWForm or null.
        auto* wwwForm = static_cast<ve::WWWForm*>(form);
        // A POST without a form gets an empty one, so PostForm is never handed null.
        if (method == SocialNetworkTexts::kPost && wwwForm == nullptr)
            wwwForm = ve::WWWForm_New();
        (void)ve::MonoBehaviour_StartCoroutine(host, SocialRequestRoutine(url, method, wwwForm, callback).Get());
    }

    // ---- The push stand-in ----
    void PushStandInStart(managed::String*, managed::String*, managed::Delegate*) {}
    void PushStandInEnd() {}
    // An empty id reads as no subscription in PushScheduler_StartPushService, so pushReady stays
    // false and the scheduler retries at its interval.
    managed::String* PushStandInUserId() { return managed::StringEmpty(); }
    void PushStandInInFocusDisplay(int32_t) {}
}

managed::Class* SocialResultCallbackClass() { return g_SocialResultCallback; }
managed::Class* SocialActionClass() { return managed::GetCoreClass("System", "Action"); }
managed::Class* SocialVisibilityCallbackClass() { return SocialInflate("System", "Action`1", {managed::GetCoreClass("System", "Boolean")}); }
// SocialJsonObject creates its dictionaries with this class and resultDictionary is declared with
// it, so the two must stay the same.
managed::Class* SocialDictionaryClass()
{
    return SocialInflate("System.Collections.Generic", "Dictionary`2", {managed::GetCoreClass("System", "String"), managed::GetCoreClass("System", "Object")});
}

// Every result starts here, with its strings empty instead of null. resultDictionary is not
// assigned, so only the request routine provides one.
SocialNetworkResult* SocialNetworkResult_New()
{
    auto* result = static_cast<SocialNetworkResult*>(managed::ObjectNew(managed::ClassOf<SocialNetworkResult>()));
    result->error = managed::StringEmpty();
    result->postId = managed::StringEmpty();
    result->rawResult = managed::StringEmpty();
    return result;
}

// A null callback is allowed, and the result is then dropped.
void SocialNetwork_Answer(managed::Delegate* callback, SocialNetworkResult* result)
{
    if (callback == nullptr)
        return;
    void* args[] = {result};
    managed::Object* raised = nullptr;
    (void)managed::DelegateInvoke(callback, args, &raised);
    // An exception from the callback goes on to whoever answered: the caller itself for an
    // immediate answer, or the request routine, whose owner still disposes of the request.
    if (raised != nullptr)
        managed::RaiseException(raised);
}

managed::Delegate* SocialNetwork_Callback(managed::Object* target, managed::Class* owner, const char* method)
{
    // With a target the method is looked up on the object's runtime class; without one, on the
    // given owner, where it must be static. In both cases it must take exactly one parameter.
    managed::Class* klass = target != nullptr ? managed::ObjectGetClass(target) : owner;
    return managed::DelegateNew(g_SocialResultCallback, target, managed::ClassGetMethodFromName(klass, method, 1));
}

// The return value tells whether the key exists, and value alone cannot: a key holding JSON null
// gives true with a null value, a missing key false with a null value.
bool SocialNetwork_TryGet(managed::KeyedStoreObject* dictionary, const char* key, managed::Object** value)
{
    *value = nullptr;
    if (dictionary == nullptr)
        return false;
    managed::String* name = managed::StringNew(key);
    const int32_t index = managed::DictionaryFindRaw(dictionary, &name);
    if (index < 0)
        return false;
    *value = managed::ArrayGetRef(dictionary->m_Values, size_t(index));
    return true;
}

managed::KeyedStoreObject* SocialNetwork_ParseObject(const std::string& json)
{
    rapidjson::Document document;
    document.Parse(json.c_str(), json.size());
    // A parse error and a valid document of another kind, such as a bare number or an array, both
    // give null.
    if (document.HasParseError() || !document.IsObject())
        return nullptr;
    // The whole tree is converted before returning, because the document owns the parsed data and
    // is destroyed on leaving.
    return SocialJsonObject(document);
}

// Assigns every entry without looking at what it held, so functions meant to replace these must be
// set after this call.
void FillSocialNetworkStandIns(GamePlatformServices& services)
{
    services.socialIsInitialized = &SocialStandInInitialized;
    services.socialInit = &SocialStandInInit;
    services.socialActivateApp = &SocialStandInActivate;
    services.socialIsLoggedIn = &SocialStandInLoggedIn;
    services.socialLogInWithReadPermissions = &SocialStandInLogIn;
    services.socialLogOut = &SocialStandInLogOut;
    services.socialAccessTokenUserId = &SocialStandInUserId;
    services.socialAccessTokenPermissions = &SocialStandInPermissions;
    services.socialApiRequest = &SocialStandInApiRequest;
    services.socialShareLink = &SocialStandInShare;
    services.socialAppRequest = &SocialStandInAppRequest;
}

// PushScheduler tests these entries for null before use, so leaving this call out is also a valid
// set-up for it.
void FillPushStandIns(GamePlatformServices& services)
{
    services.pushStartInit = &PushStandInStart;
    services.pushEndInit = &PushStandInEnd;
    services.pushGetSubscriptionUserId = &PushStandInUserId;
    services.pushSetInFocusDisplay = &PushStandInInFocusDisplay;
}

void DeclareSocialNetworkClasses(managed::Image* image)
{
    using namespace managed;
    auto result = DeclareClass<SocialNetworkResult>(image, "", "SocialNetworkResult", nullptr, kClassPublic);
    result.Field("error", &SocialNetworkResult::error);
    result.Field("cancelled", &SocialNetworkResult::cancelled);
    result.FieldOf("resultDictionary", &SocialNetworkResult::resultDictionary, TypeRef{SocialDictionaryClass()});
    result.Field("postId", &SocialNetworkResult::postId);
    result.Field("rawResult", &SocialNetworkResult::rawResult);
    // Has to follow the declaration of SocialNetworkResult, since the delegate type is built from
    // that class.
    g_SocialResultCallback = SocialInflate("System", "Action`1", {result.Get()});
}
