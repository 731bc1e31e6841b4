// The log viewer's store and life cycle: the threaded capture into the pending list, the entries
// with their folding, counters, visibility and memory accounting, the samples of the application's
// state, the scene-name table, the settings in the player preferences, the per-frame update and
// the engine messages (Awake, Start, OnEnable, OnDestroy, OnLevelWasLoaded, OnApplicationQuit).
#include "GameScripts/LogViewer/LogViewer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "GameScripts/LogViewer/LogViewerGui.h"
#include "GameScripts/LogViewer/LogViewerMembers.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "ManagedApi/VeltoWebRequestModule/WWWApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // One entry per scene in the build settings, indexed by build index. Initialize fills it with
    // empty texts and Update replaces each one the first time that scene is found active, so an
    // empty text means the name is not known yet.
    managed::Array* g_LogViewerSceneNames = nullptr;
    // True from the moment Initialize has registered the log handler until that viewer's
    // OnDestroy. It makes a second viewer destroy itself instead of capturing every message twice.
    bool g_LogViewerCreated = false;

    // The messages the viewer writes itself.
    constexpr const char* kLimitPrefix = "LogViewer: the log passed its memory limit of ";
    constexpr const char* kLimitSuffix = " MB and was cleared";
    constexpr const char* kScenePrefix = "LogViewer: scene \"";
    constexpr const char* kSceneSuffix = "\" loaded";
    constexpr const char* kDuplicateWarning = "LogViewer: a log viewer exists already; this one destroys itself";
    // Pending entries logged on the main thread while the log message's receivers ran carry this
    // sample index (a pending entry has no sample yet): they are stored and not offered.
    constexpr int32_t kStoreQuietEntry = -1;

    // Copies the converted text into a std::string so the runtime's buffer can be freed here and
    // no caller has to own it. The callers in this code test for null first.
    std::string StoreUtf8(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }

    // Creates a list and runs its constructor by hand, since ObjectNew only allocates. Capacity 0
    // picks the constructor without parameters, a positive capacity the one that takes an Int32.
    managed::ListObject* StoreNewList(managed::Class* listClass, int32_t capacity)
    {
        auto* list = static_cast<managed::ListObject*>(managed::ObjectNew(listClass));
        managed::Method* construct = nullptr;
        for (int i = 0; i < managed::ClassGetMethodCount(listClass); ++i)
        {
            managed::Method* method = managed::ClassGetMethod(listClass, i);
            // The parameter count alone is not enough: List`1 also has a one-parameter constructor
            // that takes a collection, so the parameter's type must be Int32 as well.
            if (std::string(managed::MethodGetName(method)) == ".ctor" && managed::MethodGetParamCount(method) == (capacity > 0 ? 1 : 0) &&
                (capacity == 0 || managed::ClassFromType(managed::MethodGetParamType(method, 0)) == managed::GetCoreClass("System", "Int32")))
                construct = method;
        }
        void* args[] = {&capacity};
        (void)managed::RuntimeInvoke(construct, list, capacity > 0 ? args : nullptr, nullptr);
        return list;
    }

    managed::KeyedStoreObject* StoreNewMap(managed::Class* mapClass) { return managed::DictionaryNew(mapClass, 0, nullptr); }

    // The value stored under a reference key of a Dictionary`2 of references, null when absent.
    managed::Object* StoreFind(managed::KeyedStoreObject* map, managed::Object* key)
    {
        const int32_t index = managed::DictionaryFindRaw(map, &key);
        return index < 0 ? nullptr : map->m_Values->Elements<managed::Object*>()[index];
    }

    // A text's shared instance: the cached one, or this one entered in the cache; an entry counts
    // 2 bytes a character plus 8.
    managed::String* StoreCached(LogViewer* self, managed::String* text, float& extra)
    {
        // Repeated messages share one String object through this cache. Only a text seen for the
        // first time adds to extra: 10 new characters add 2 * 10 + 8 = 28 bytes, the same text
        // later adds nothing.
        if (managed::Object* cached = StoreFind(self->stringCache, text))
            return static_cast<managed::String*>(cached);
        managed::DictionaryAddRaw(self->stringCache, &text, &text);
        extra += 2.0f * float(text->m_Length) + 8.0f;
        return text;
    }

    // The invariant lower case of the runtime's text code (ASCII and Latin-1 letters).
    char16_t StoreLower(char16_t c)
    {
        // 0xd7 is the multiplication sign, which lies among the Latin-1 capitals but has no lower
        // case. Elsewhere the two cases are 32 apart: 0xc9 becomes 0xe9.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7))
            return char16_t(c + 32);
        return c;
    }

    // Whether the text contains the filter, both compared lower-cased.
    bool StoreMatchesFilter(managed::String* text, managed::String* filter)
    {
        // No filter, null or empty, lets everything through.
        if (filter == nullptr || filter->m_Length == 0)
            return true;
        const int32_t length = text->m_Length, wanted = filter->m_Length;
        const char16_t* chars = text->Chars();
        const char16_t* pattern = filter->Chars();
        // Tries each start where the whole filter still fits. For "err" in "Error" the starts are
        // 0 to 2, and start 0 matches. A text shorter than the filter never enters the loop and
        // does not match.
        for (int32_t start = 0; start + wanted <= length; ++start)
        {
            int32_t i = 0;
            while (i < wanted && StoreLower(chars[start + i]) == StoreLower(pattern[i]))
                ++i;
            if (i == wanted)
                return true;
        }
        return false;
    }

    bool StoreIsWarning(int32_t type) { return type == int32_t(ViewerLogKind::Warning); }
    bool StoreIsLog(int32_t type) { return type == int32_t(ViewerLogKind::Log); }

    VeltoEngine::Scene StoreActiveScene() { return VeltoEngine::SceneManager_GetActiveScene(); }

    // Puts the viewer's prefix before the name, so its settings do not collide with the
    // application's own keys. Reading and saving both build their keys here and must stay on the
    // same names.
    managed::String* StoreKey(const char* name) { return managed::StringNew((std::string(LogViewerConstants::kPreferencePrefix) + name).c_str()); }

    // The boolean settings by name, in the settings table's order.
    struct StoreFlag
    {
        const char* name;
        bool LogViewer::* member;
        bool fallback;
    };
    // ReadSettings and SaveSettings both walk this table, so a new boolean setting needs just one
    // row. The name is part of the stored key: renaming it makes the value saved by earlier runs
    // unreachable and the fallback applies again.
    constexpr StoreFlag kStoreFlags[] = {
        {"isOpen", &LogViewer::isOpen, false},
        {"collapseDuplicates", &LogViewer::collapseDuplicates, false},
        {"clearOnSceneLoad", &LogViewer::clearOnSceneLoad, false},
        {"showTimeColumn", &LogViewer::showTimeColumn, false},
        {"showSceneColumn", &LogViewer::showSceneColumn, false},
        {"showMemoryColumn", &LogViewer::showMemoryColumn, false},
        {"showFpsColumn", &LogViewer::showFpsColumn, false},
        {"showGraphPanel", &LogViewer::showGraphPanel, false},
        {"showLogs", &LogViewer::showLogs, true},
        {"showWarnings", &LogViewer::showWarnings, true},
        {"showErrors", &LogViewer::showErrors, true},
        {"toolClearOnSceneLoad", &LogViewer::toolClearOnSceneLoad, true},
        {"toolTime", &LogViewer::toolTime, true},
        {"toolScene", &LogViewer::toolScene, true},
        {"toolMemory", &LogViewer::toolMemory, true},
        {"toolFps", &LogViewer::toolFps, true},
        {"toolSearch", &LogViewer::toolSearch, true},
    };

    // A static method of a core-library or engine class by name (members the C++ headers do not
    // carry); its result, null when it raised (the exception is logged).
    managed::Object* StoreInvokeStatic(managed::Class* klass, const char* name)
    {
        // Looks for an overload without parameters. A missing class or method gives null just as a
        // raised exception does, so callers have to handle null.
        managed::Method* method = klass != nullptr ? managed::ClassGetMethodFromName(klass, name, 0) : nullptr;
        if (method == nullptr)
            return nullptr;
        managed::Object* exception = nullptr;
        managed::Object* result = managed::RuntimeInvoke(method, nullptr, nullptr, &exception);
        if (exception != nullptr)
        {
            VeltoEngine::Debug_LogException(exception);
            return nullptr;
        }
        return result;
    }

    managed::String* StoreApplicationText(const char* getter)
    {
        managed::Class* application = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "Application");
        return static_cast<managed::String*>(StoreInvokeStatic(application, getter));
    }

    // DateTime.Now as text.
    managed::String* StoreNowText()
    {
        managed::Class* date = managed::GetCoreClass("System", "DateTime");
        managed::Object* now = StoreInvokeStatic(date, "get_Now");
        // When the date cannot be read the result is an empty text, not null.
        return now != nullptr ? managed::ObjectToString(now) : managed::StringNew("");
    }

    managed::String* StoreIntText(int32_t value) { return managed::StringNew(std::to_string(value).c_str()); }

    bool StoreEmpty(managed::String* text) { return text == nullptr || text->m_Length == 0; }
}

namespace LogViewerMembers
{
    managed::Array*& SceneNamesSlot() { return g_LogViewerSceneNames; }
    bool& CreatedSlot() { return g_LogViewerCreated; }
}

managed::Array* LogViewer_SceneNames() { return g_LogViewerSceneNames; }
bool LogViewer_Created() { return g_LogViewerCreated; }
void LogViewer_ResetCreatedForTests()
{
    // Resets the two globals and nothing else: a handler that a viewer has registered stays
    // registered.
    g_LogViewerCreated = false;
    g_LogViewerSceneNames = nullptr;
}

// ---- Entries and samples ----

ViewerLog* ViewerLog_New(int32_t repeatCount, int32_t logKind, managed::String* messageText, managed::String* stackText, int32_t sampleIndex)
{
    // The entry keeps the very text objects it is given. StoreAddLog passes the cached instances,
    // so many entries can share one text.
    auto* entry = static_cast<ViewerLog*>(managed::ObjectNew(ViewerLogClass()));
    entry->repeatCount = repeatCount;
    entry->logKind = logKind;
    entry->messageText = messageText;
    entry->stackText = stackText;
    entry->sampleIndex = sampleIndex;
    return entry;
}

// Estimates an entry's bytes: two for each character plus a fixed 12. A 10-character message with
// a 20-character stack gives 30 * 2 + 12 = 72. Null texts count as length 0.
float ViewerLog_MemoryUsage(ViewerLog* self)
{
    const int32_t message = self->messageText != nullptr ? self->messageText->m_Length : 0;
    const int32_t stack = self->stackText != nullptr ? self->stackText->m_Length : 0;
    return float(message + stack) * 2.0f + 12.0f;
}

// The copy shares both texts and the sample index with the original, but it is entered in no list,
// index or counter.
ViewerLog* ViewerLog_Copy(ViewerLog* self) { return ViewerLog_New(self->repeatCount, self->logKind, self->messageText, self->stackText, self->sampleIndex); }

ViewerSample* ViewerSample_New() { return static_cast<ViewerSample*>(managed::ObjectNew(ViewerSampleClass())); }

managed::String* ViewerSample_SceneName(ViewerSample* self)
{
    managed::Array* names = g_LogViewerSceneNames;
    // The name table does not exist before Initialize has run, and a sample's scene index can lie
    // beyond the table. Both cases give null, so callers need to expect it.
    if (names == nullptr || size_t(self->sceneIndex) >= managed::ArrayGetLength(names))
        return nullptr;
    return static_cast<managed::String*>(managed::ArrayGetRef(names, self->sceneIndex));
}

float ViewerSample_SampleSize() { return 13.0f; }

// ---- Capture ----

void LogViewer_CaptureLogThreaded(LogViewer* self, managed::String* message, managed::String* stack, int32_t type)
{
    // A message is quiet when the main thread logs it while the receivers of the log message are
    // running. Offering it to them again could make them log once more, without end. Messages from
    // other threads at that time do not come from the receivers and are offered as usual.
    const bool quiet = self->offeringLogMessage && managed::IsMainThread();
    ViewerLog* entry = ViewerLog_New(1, type, message, stack, quiet ? kStoreQuietEntry : 0);
    // A message that storing the batch logs itself joins that batch, to be stored in the same pass.
    if (managed::IsMainThread() && self->draining)
    {
        managed::ListOf<ViewerLog*>(self->drainingEntries).Add(entry);
        return;
    }
    // Any thread can arrive here, so the pending list is changed under the lock. The entry is
    // built before the lock is taken, which keeps the lock short.
    managed::MonitorScope lock(self->pendingLock);
    managed::ListOf<ViewerLog*>(self->pendingEntries).Add(entry);
}

// Stores the message at once, without the pending list. It changes the entry lists without a lock,
// so it belongs on the main thread, whereas CaptureLogThreaded may be called from any thread.
void LogViewer_CaptureLog(LogViewer* self, managed::String* message, managed::String* stack, int32_t type) { LogViewer_AddLog(self, message, stack, type); }

bool LogViewer_IsKindShown(LogViewer* self, int32_t type)
{
    // A kind outside the known range cannot be switched off by a toggle and is always shown.
    if (type < 0 || type > int32_t(ViewerLogKind::Exception))
        return true;
    if (StoreIsWarning(type))
        return self->showWarnings;
    if (StoreIsLog(type))
        return self->showLogs;
    // Every known kind other than warning and plain log, exceptions included, follows the error
    // toggle.
    return self->showErrors;
}

// Raises a limit set too low to the minimum, so that a zero or negative setting does not clear the
// log at every message.
float LogViewer_EffectiveMemoryLimitMb(LogViewer* self)
{
    return self->memoryLimitMb < LogViewerConstants::kMinimumMemoryLimitMb ? LogViewerConstants::kMinimumMemoryLimitMb : self->memoryLimitMb;
}

float LogViewer_TotalMemoryMb(LogViewer* self) { return self->entriesMemoryMb + self->samplesMemoryMb; }

// Records the application's state for one stored message. Frame rate, its text and heap size are
// the values Update last put in the viewer, so Update refreshes the heap size and the text before
// it drains the pending messages.
void LogViewer_AddSample(LogViewer* self)
{
    ViewerSample* sample = ViewerSample_New();
    sample->realTime = VeltoEngine::Time_get_realtimeSinceStartup();
    VeltoEngine::Scene scene = StoreActiveScene();
    // The index is kept in one byte, so a scene without a build index (-1) is stored as 255.
    sample->sceneIndex = uint8_t(VeltoEngine::Scene_get_buildIndex(&scene));
    sample->heapSizeMb = self->heapMb;
    sample->frameRate = self->frameRate;
    sample->frameRateText = self->frameRateText;
    managed::ListOf<ViewerSample*> samples(self->samples);
    samples.Add(sample);
    // Computed anew from the count instead of added up, so no rounding error builds up. With 1000
    // samples it is 13000 bytes, about 0.0124 MB.
    self->samplesMemoryMb = float(samples.Count()) * ViewerSample_SampleSize() / 1024.0f / 1024.0f;
}

// Derives the first row on screen from the scroll offset and keeps it between 0 and the number of
// visible entries. With rows 32 high, an offset of 70 gives floor(2.19) = 2.
void LogViewer_UpdateStartIndex(LogViewer* self)
{
    const int32_t visible = self->visibleEntries->m_Size;
    // Without a row height there is nothing to divide by. Written as a negation, the test also
    // catches NaN.
    if (!(self->unitSize.y > 0.0f))
    {
        self->startIndex = 0;
        return;
    }
    const double rows = std::floor(double(self->listScroll.y) / double(self->unitSize.y));
    // The comparison is made on doubles before the cast, because converting a value too large for
    // int32_t would be undefined.
    self->startIndex = rows <= 0.0 ? 0 : rows >= double(visible) ? visible : int32_t(rows);
}

// Stores one message; offer: the log message goes to the object's components.
static void StoreAddLog(LogViewer* self, managed::String* message, managed::String* stack, int32_t type, bool offer)
{
    // The engine never sends null texts; a caller that does gets empty ones (the cache's keys).
    if (message == nullptr)
        message = managed::StringNew("");
    if (stack == nullptr)
        stack = managed::StringNew("");
    float extra = 0.0f;
    message = StoreCached(self, message, extra);
    stack = StoreCached(self, stack, extra);
    // The sample must be added before the entry is made, because the entry refers to it as the
    // last one, at index m_Size - 1.
    LogViewer_AddSample(self);
    ViewerLog* entry = ViewerLog_New(1, type, message, stack, self->samples->m_Size - 1);
    // Texts new to the cache are charged in addition to the entry's own estimate. New texts of 10
    // and 20 characters cost 28 + 48 + 72 = 148 bytes; the same message again costs 72.
    self->entriesMemoryMb += (extra + ViewerLog_MemoryUsage(entry)) / 1024.0f / 1024.0f;

    const float limit = LogViewer_EffectiveMemoryLimitMb(self);
    if (limit < LogViewer_TotalMemoryMb(self))
    {
        // Over the limit everything is cleared and the current message is dropped with the rest:
        // it has not been put in any list yet. The notice logged next comes back through the
        // capture handler and becomes an entry of its own.
        LogViewer_Clear(self);
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.2f", double(limit));
        VeltoEngine::Debug_Log(managed::StringNew((std::string(kLimitPrefix) + figure + kLimitSuffix).c_str()));
        return;
    }

    // The index has two levels, message first and then stack trace, and leads to the first entry
    // with that pair. The log kind is not part of the key.
    auto* stacks = static_cast<managed::KeyedStoreObject*>(StoreFind(self->entryIndex, message));
    auto* existing = stacks != nullptr ? static_cast<ViewerLog*>(StoreFind(stacks, stack)) : nullptr;
    const bool isNew = existing == nullptr;
    if (!isNew)
        ++existing->repeatCount;
    else
    {
        // Only the first entry of a message and stack pair goes into the unique list and the
        // index. If the same log arrives three times, that entry ends with repeatCount 3, logCount
        // is 3 and uniqueLogCount is 1.
        managed::ListOf<ViewerLog*>(self->uniqueEntries).Add(entry);
        if (stacks == nullptr)
        {
            stacks = StoreNewMap(LogViewerMembers::StackMapClass());
            managed::DictionaryAddRaw(self->entryIndex, &message, &stacks);
        }
        managed::DictionaryAddRaw(stacks, &stack, &entry);
        if (StoreIsWarning(type))
            ++self->uniqueWarningCount;
        else if (StoreIsLog(type))
            ++self->uniqueLogCount;
        else
            ++self->uniqueErrorCount;
    }
    if (StoreIsWarning(type))
        ++self->warningCount;
    else if (StoreIsLog(type))
        ++self->logCount;
    else
        ++self->errorCount;
    // The full list receives every message, repeats too, each as its own entry with its own
    // sample.
    managed::ListOf<ViewerLog*>(self->allEntries).Add(entry);

    // This must apply the same rules as RebuildVisibleList, so that adding entries one by one
    // gives the same list as building it afresh. When duplicates are collapsed, a repeat only
    // raises the count of the row already there.
    if ((!self->collapseDuplicates || isNew) && LogViewer_IsKindShown(self, type) && StoreMatchesFilter(message, self->filter))
    {
        managed::ListOf<ViewerLog*> visible(self->visibleEntries);
        visible.Add(entry);
        LogViewer_UpdateStartIndex(self);
        if (self->unitSize.y > 0.0f)
        {
            const int32_t screenRows = int32_t(std::floor(float(VeltoEngine::Screen_get_height()) * 0.75f / self->unitSize.y));
            // Follows new messages only when the list is already near its end, so a reader who
            // scrolled up is not moved. With a screen height of 1080 and rows of 32, screenRows is
            // floor(810 / 32) = 25; with 40 visible entries the list follows from start index 15
            // on.
            if (self->startIndex >= visible.Count() - screenRows)
                self->listScroll.y += self->unitSize.y;
        }
    }
    if (offer)
    {
        // The flag covers the whole call, including SendGuarded's logging of an exception a
        // receiver raised. That report is therefore stored as quiet, and a receiver that fails on
        // every message does not set off an endless chain.
        self->offeringLogMessage = true;
        (void)LogViewer_SendGuarded(self, LogViewerConstants::kLogMessage, entry);
        self->offeringLogMessage = false;
    }
}

void LogViewer_AddLog(LogViewer* self, managed::String* message, managed::String* stack, int32_t type) { StoreAddLog(self, message, stack, type, true); }

// Empties the entries, their index, the samples and the counters together: entries point to
// samples by index, so neither may outlive the other. Pending messages and the batch being drained
// are left alone and are stored afterwards, which lets StoreAddLog call this in the middle of a
// drain.
void LogViewer_Clear(LogViewer* self)
{
    managed::ListClearRaw(self->allEntries);
    managed::ListClearRaw(self->uniqueEntries);
    managed::ListClearRaw(self->visibleEntries);
    managed::DictionaryClearRaw(self->entryIndex);
    managed::ListClearRaw(self->samples);
    self->selectedEntry = nullptr;
    self->logCount = self->warningCount = self->errorCount = 0;
    self->uniqueLogCount = self->uniqueWarningCount = self->uniqueErrorCount = 0;
    self->entriesMemoryMb = 0.0f;
    self->samplesMemoryMb = 0.0f;
    managed::GCCollect();
}

void LogViewer_RebuildVisibleList(LogViewer* self)
{
    // An empty filter becomes null once here, and StoreMatchesFilter lets everything through for
    // it.
    managed::String* filter = StoreEmpty(self->filter) ? nullptr : self->filter;
    managed::ListClearRaw(self->visibleEntries);
    // The source is the unique or the full list, never the visible list itself, so clearing and
    // filling that one does not disturb the loop.
    managed::ListOf<ViewerLog*> source(self->collapseDuplicates ? self->uniqueEntries : self->allEntries);
    managed::ListOf<ViewerLog*> visible(self->visibleEntries);
    const int32_t count = source.Count();
    for (int32_t i = 0; i < count; ++i)
    {
        ViewerLog* entry = source[i];
        if (LogViewer_IsKindShown(self, entry->logKind) && StoreMatchesFilter(entry->messageText, filter))
            visible.Add(entry);
    }
    if (self->selectedEntry == nullptr)
        return;
    // Compares entries by identity, not by text, so that among equal messages the selected one is
    // found. Gives -1 when it is not visible.
    auto position = [&](ViewerLog* wanted) {
        for (int32_t i = 0; i < visible.Count(); ++i)
            if (visible[i] == wanted)
                return i;
        return -1;
    };
    int32_t at = position(self->selectedEntry);
    if (at < 0)
    {
        // A selected repeat is not a row of its own once duplicates are collapsed. The index then
        // leads to the first entry with the same message and stack, which stands for it in the
        // list.
        auto* stacks = static_cast<managed::KeyedStoreObject*>(StoreFind(self->entryIndex, self->selectedEntry->messageText));
        if (ViewerLog* unique = stacks != nullptr ? static_cast<ViewerLog*>(StoreFind(stacks, self->selectedEntry->stackText)) : nullptr)
            at = position(unique);
    }
    // Scrolls the selected entry to the top: row 5 with a height of 32 gives offset 160. If it is
    // hidden by the filter or a toggle, the offset stays as it was.
    if (at >= 0)
        self->listScroll.y = self->unitSize.y * float(at);
}

bool LogViewer_SendGuarded(LogViewer* self, const char* message, managed::Object* argument)
{
    VeltoEngine::GameObject* owner = VeltoEngine::Component_get_gameObject(self);
    // Without a game object there is nobody to tell, and that counts as success. False is returned
    // only when a receiver raised.
    if (owner == nullptr)
        return true;
    try
    {
        // A missing receiver is not an error: the viewer's messages are offers (an error for each
        // would be logged, stored and offered again).
        VeltoEngine::GameObject_SendMessage(owner, managed::StringNew(message), argument, int32_t(VeltoEngine::SendMessageOptions::DontRequireReceiver));
    }
    catch (const managed::Raised& raised)
    {
        // The exception is logged here and goes no further, so a failing receiver cannot interrupt
        // the storing or the start of the viewer.
        VeltoEngine::Debug_LogException(raised.GetException());
        return false;
    }
    return true;
}

managed::String* LogViewer_FormatNumber(float value, const char* format)
{
    // "0" gives a whole number, "0.00" two decimals: the count of zeros after the point.
    const char* point = format != nullptr ? std::strchr(format, '.') : nullptr;
    // The characters after the point are counted whatever they are; a null format or one without a
    // point gives a whole number.
    const int decimals = point != nullptr ? int(std::strlen(point + 1)) : 0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, double(value));
    return managed::StringNew(buffer);
}

managed::String* LogViewer_FormatUptime(float seconds)
{
    // Negative times and NaN count as zero. The hours wrap after a day: 90061 seconds are 25
    // hours, 1 minute and 1 second, and read "01:01:01".
    const long long whole = seconds > 0.0f ? (long long)(seconds) : 0;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", (whole / 3600) % 24, (whole / 60) % 60, whole % 60);
    return managed::StringNew(buffer);
}

// ---- Settings ----

void LogViewer_ReadSettings(LogViewer* self)
{
    using namespace VeltoEngine;
    self->page = PlayerPrefs_GetInt(StoreKey("page"), int32_t(ViewerPage::Logs));
    for (const StoreFlag& flag : kStoreFlags)
        self->*flag.member = PlayerPrefs_GetInt(StoreKey(flag.name), flag.fallback ? 1 : 0) == 1;
    self->filter = PlayerPrefs_GetString(StoreKey("filter"), managed::StringNew(""));
    const float unit = PlayerPrefs_GetFloat(StoreKey("unitSize"), 32.0f);
    // One stored number serves both directions, so rows and icons stay square; SaveSettings
    // accordingly writes only x.
    self->unitSize = Vector2{unit, unit};
}

void LogViewer_SaveSettings(LogViewer* self)
{
    using namespace VeltoEngine;
    PlayerPrefs_SetInt(StoreKey("page"), self->page);
    for (const StoreFlag& flag : kStoreFlags)
        PlayerPrefs_SetInt(StoreKey(flag.name), self->*flag.member ? 1 : 0);
    // A null filter is saved as an empty text, the same value ReadSettings falls back to.
    PlayerPrefs_SetString(StoreKey("filter"), self->filter != nullptr ? self->filter : managed::StringNew(""));
    PlayerPrefs_SetFloat(StoreKey("unitSize"), self->unitSize.x);
    PlayerPrefs_Save();
}

// ---- Life cycle ----

void LogViewer_Initialize(LogViewer* self)
{
    using namespace VeltoEngine;
    GameObject* owner = Component_get_gameObject(self);
    // A second viewer leaves before it registers anything, and its initialized flag stays false.
    // Its OnDestroy therefore touches neither the first viewer's handler nor the global flag.
    if (g_LogViewerCreated)
    {
        Debug_LogWarning(managed::StringNew(kDuplicateWarning), nullptr);
        Object_DestroyImmediate(owner, true);
        return;
    }
    (void)LogViewer_SendGuarded(self, LogViewerConstants::kPreStartMessage);

    const int32_t sceneCount = SceneManager_get_sceneCountInBuildSettings();
    managed::Class* stringClass = managed::GetCoreClass("System", "String");
    // Every slot gets an empty text, the mark by which Update recognises a name still to be filled
    // in. A negative scene count is treated as zero.
    managed::Array* names = managed::ArrayNew(stringClass, size_t(sceneCount > 0 ? sceneCount : 0));
    for (size_t i = 0; i < managed::ArrayGetLength(names); ++i)
        managed::ArraySetRef(names, i, managed::StringNew(""));
    g_LogViewerSceneNames = names;
    Scene scene = StoreActiveScene();
    self->currentScene = Scene_get_name(&scene);

    // The object has to outlive scene changes, or the log and the handler would go with the first
    // scene.
    Object_DontDestroyOnLoad(owner);
    managed::Method* capture = managed::ClassGetMethodFromName(LogViewerClass(), "CaptureLogThreaded", 3);
    // From here on messages can arrive from any thread. They only collect in the pending list
    // until Update drains it, so the rest of the set-up can still run.
    Application_add_logMessageReceivedThreaded(managed::DelegateNew(Application_LogCallbackClass(), self, capture));
    g_LogViewerCreated = true;

    LogViewer_BuildContents(self);
    LogViewer_ReadSettings(self);
    // Pictures that name no scroller skin, or one that is not there, scroll with the built-in skin's
    // bars: the skins the styles copy must exist for anything to be drawn.
    if (self->images != nullptr && !Object_op_Implicit(self->images->scrollerSkin))
        self->images->scrollerSkin = GUIUtility_GetDefaultSkin();
    LogViewer_BuildStyles(self);
    // Marks this viewer as the one that owns the handler: OnDestroy unregisters only when this is
    // set, and Awake does not initialize a second time.
    self->initialized = true;
    // isOpen has just been read from the settings, so a viewer left open at the last quit opens
    // again at once.
    if (self->isOpen)
        LogViewer_Show(self);

    self->deviceModel = SystemInfo_get_deviceModel();
    self->deviceType = StoreIntText(SystemInfo_get_deviceType());
    self->deviceName = SystemInfo_get_deviceName();
    self->graphicsMemorySize = StoreIntText(SystemInfo_get_graphicsMemorySize());
    self->maxTextureSize = StoreIntText(SystemInfo_get_maxTextureSize());
    self->systemMemorySize = StoreIntText(SystemInfo_get_systemMemorySize());
}

// Stores the pending messages. The lock is held only to take the list out (the logging threads
// wait for that exchange alone, never for the storing); messages that AddLog itself logs arrive on
// this thread meanwhile and join the batch, so they are stored in this same pass: the length is
// read anew every step. When AddLog throws, the messages after the one that threw go back to the
// front of the pending list, and the exception is passed on.
static void StoreDrainPending(LogViewer* self)
{
    {
        managed::MonitorScope lock(self->pendingLock);
        // The draining list is empty at this point, since the previous batch cleared it, so the
        // logging threads go on with an empty list. Both list objects are used again and again.
        std::swap(self->pendingEntries, self->drainingEntries);
    }
    struct Batch
    {
        LogViewer* self;
        int32_t stored = 0;
        // Runs on the normal way out as well as when storing throws, so draining never stays set.
        // After a complete pass nothing is left over and only the list is cleared.
        ~Batch()
        {
            managed::ListOf<ViewerLog*> batch(self->drainingEntries);
            self->draining = false;
            if (stored < batch.Count())
            {
                // Leftovers go first and messages that arrived meanwhile follow, which keeps the
                // order of logging. If the third of five entries throws, stored is 3 and entries 3
                // and 4 go back.
                std::vector<ViewerLog*> back;
                for (int32_t i = stored; i < batch.Count(); ++i)
                    back.push_back(batch[i]);
                managed::MonitorScope lock(self->pendingLock);
                managed::ListOf<ViewerLog*> pending(self->pendingEntries);
                for (int32_t i = 0; i < pending.Count(); ++i)
                    back.push_back(pending[i]);
                managed::ListClearRaw(self->pendingEntries);
                for (ViewerLog* entry : back)
                    pending.Add(entry);
            }
            managed::ListClearRaw(self->drainingEntries);
        }
    } batch{self};
    self->draining = true;
    managed::ListOf<ViewerLog*> entries(self->drainingEntries);
    // The entries and their texts were written by the logging threads: they are fetched a few
    // entries ahead, so storing one does not wait for its memory.
    constexpr int32_t kFetchAhead = 8;
    for (int32_t i = 0; i < kFetchAhead && i < entries.Count(); ++i)
        __builtin_prefetch(entries[i]);
    while (batch.stored < entries.Count())
    {
        if (batch.stored + kFetchAhead < entries.Count())
            __builtin_prefetch(entries[batch.stored + kFetchAhead]);
        if (batch.stored + kFetchAhead / 2 < entries.Count())
            if (managed::String* ahead = entries[batch.stored + kFetchAhead / 2]->messageText)
            {
                __builtin_prefetch(ahead);
                __builtin_prefetch(reinterpret_cast<const char*>(ahead) + 64);
            }
        // The counter moves on before the entry is stored, so a message whose storing throws
        // counts as done. Otherwise it would go back to the pending list and fail again at every
        // update.
        ViewerLog* entry = entries[batch.stored++];
        // The captured entry is only a carrier. StoreAddLog makes a new one with cached texts and
        // a real sample index; the carrier's index says just whether the message may be offered.
        StoreAddLog(self, entry->messageText, entry->stackText, entry->logKind, entry->sampleIndex != kStoreQuietEntry);
    }
}

void LogViewer_Update(LogViewer* self)
{
    using namespace VeltoEngine;
    // The text shows the rate measured in an earlier update, as the new measurement comes at the
    // end of this method.
    self->frameRateText = LogViewer_FormatNumber(self->frameRate, LogViewerConstants::kDetailFormat);
    self->heapMb = float(double(managed::GCGetUsedBytes()) / 1024.0 / 1024.0);

    Scene scene = StoreActiveScene();
    const int32_t buildIndex = Scene_get_buildIndex(&scene);
    // Names are collected as scenes become active. A scene without a build index has no slot and
    // is skipped.
    if (managed::Array* names = g_LogViewerSceneNames; buildIndex >= 0 && size_t(buildIndex) < managed::ArrayGetLengthOrZero(names))
        if (StoreEmpty(static_cast<managed::String*>(managed::ArrayGetRef(names, size_t(buildIndex)))))
            managed::ArraySetRef(names, size_t(buildIndex), Scene_get_name(&scene));

    LogViewer_UpdateStartIndex(self);

    // Four or more fingers on the screen open a closed viewer.
    if (!self->isOpen && Input_get_touchCount() > 3)
        LogViewer_Show(self);

    if (self->pendingEntries->m_Size > 0)
        StoreDrainPending(self);

    const float now = Time_get_realtimeSinceStartup();
    // The first update has no earlier time to measure from, so it only starts the measuring
    // window.
    if (self->firstFrame)
        self->firstFrame = false;
    else
    {
        ++self->frameCount;
        const float elapsed = now - self->lastMeasureTime;
        // The window must last over a quarter of a second and hold more than 10 frames, which
        // evens out single slow frames. At a steady 60 frames a second it closes after 16 frames,
        // and 16 / 0.267 gives 60. Until then the method returns here and the window stays open.
        if (!(elapsed > 0.25f && self->frameCount > 10))
            return;
        self->frameRate = float(self->frameCount) / elapsed;
    }
    self->lastMeasureTime = now;
    self->frameCount = 0;
}

namespace LogViewerMembers
{
    // Creates the lists, maps, texts and the lock that the other methods use without a null test.
    // It has to run before Initialize registers the handler, because a message can arrive right
    // after that.
    void Construct(LogViewer* self)
    {
        self->samples = StoreNewList(SampleListClass(), LogViewerConstants::kSampleCapacity);
        self->allEntries = StoreNewList(EntryListClass(), 0);
        self->uniqueEntries = StoreNewList(EntryListClass(), 0);
        self->visibleEntries = StoreNewList(EntryListClass(), 0);
        self->pendingEntries = StoreNewList(EntryListClass(), 0);
        self->drainingEntries = StoreNewList(EntryListClass(), 0);
        self->gesturePoints = StoreNewList(PointListClass(), 0);
        self->entryIndex = StoreNewMap(IndexMapClass());
        self->stringCache = StoreNewMap(StringMapClass());
        // A plain object that serves only as the monitor guarding pendingEntries.
        self->pendingLock = managed::ObjectNew(managed::GetCoreClass("System", "Object"));
        self->userData = managed::StringNew("");
        self->filter = managed::StringNew("");
    }

    void Awake(LogViewer* self)
    {
        if (!self->initialized)
            LogViewer_Initialize(self);
    }

    void Start(LogViewer* self)
    {
        self->startDate = StoreNowText();
        (void)VeltoEngine::MonoBehaviour_StartCoroutine(self, managed::StringNew("ReadBuildInfo"));
    }

    void OnEnable(LogViewer* self)
    {
        // Clears only when nothing is stored, so disabling and enabling the viewer again keeps its
        // entries.
        if (self->allEntries->m_Size == 0)
            LogViewer_Clear(self);
    }

    // The viewer that registered the handler takes it away again: the threaded event would
    // otherwise keep a destroyed viewer alive and storing, and no later viewer could start.
    void OnDestroy(LogViewer* self)
    {
        if (!self->initialized)
            return;
        managed::Method* capture = managed::ClassGetMethodFromName(LogViewerClass(), "CaptureLogThreaded", 3);
        // A new delegate is enough to unregister: delegates compare equal when target and method
        // are the same, so this one matches the one Initialize added.
        VeltoEngine::Application_remove_logMessageReceivedThreaded(managed::DelegateNew(VeltoEngine::Application_LogCallbackClass(), self, capture));
        self->initialized = false;
        // Only now can another viewer pass the check in Initialize and register itself.
        g_LogViewerCreated = false;
    }

    void Update(LogViewer* self) { LogViewer_Update(self); }

    void OnLevelWasLoaded(LogViewer* self, int32_t)
    {
        // The clearing comes before the scene message is logged, so that message survives and
        // opens the new scene's log.
        if (self->clearOnSceneLoad)
            LogViewer_Clear(self);
        VeltoEngine::Scene scene = StoreActiveScene();
        self->currentScene = VeltoEngine::Scene_get_name(&scene);
        const std::string name = self->currentScene != nullptr ? StoreUtf8(self->currentScene) : "";
        VeltoEngine::Debug_Log(managed::StringNew((std::string(kScenePrefix) + name + kSceneSuffix).c_str()));
    }

    // Settings are written to the preferences only here, so a change is lost if the application
    // ends without this message.
    void OnApplicationQuit(LogViewer* self) { LogViewer_SaveSettings(self); }

    // Fetches the build-information file beside the application's streaming assets (or the data
    // folder's raw folder when the streaming folder is reported empty); a URL is fetched as it is.
    managed::Iterator ReadBuildInfo(LogViewer* self)
    {
        // The file name is completed in steps: a name that already contains the scheme mark is
        // used unchanged, otherwise a folder is put in front of it.
        std::string location = LogViewerConstants::kBuildInfoFile;
        if (location.find(LogViewerConstants::kUrlSchemeMark) == std::string::npos)
        {
            managed::String* streaming = StoreApplicationText("get_streamingAssetsPath");
            std::string folder = StoreEmpty(streaming) ? "" : StoreUtf8(streaming);
            if (folder.empty())
            {
                managed::String* data = StoreApplicationText("get_dataPath");
                folder = (StoreEmpty(data) ? std::string() : StoreUtf8(data)) + LogViewerConstants::kStreamingFolderSuffix;
            }
            // Adds a slash only when the folder does not end in one, so neither "raw" nor "raw/"
            // gives a doubled or missing separator.
            location = folder.empty() || folder.back() == '/' ? folder + location : folder + "/" + location;
        }
        VeltoEngine::WWW* request = VeltoEngine::WWW_New(managed::StringNew(location.c_str()));
        // Hands the request to the engine and waits; its error and text are read only after the
        // coroutine is resumed.
        co_yield request;
        managed::String* error = VeltoEngine::WWW_get_error(request);
        // On an error buildInfo keeps its earlier value, and the error goes to the log, where the
        // viewer captures it like any other message.
        if (StoreEmpty(error))
            self->buildInfo = VeltoEngine::WWW_get_text(request);
        else
            VeltoEngine::Debug_LogError(error);
    }
}
