#pragma once
// What the tracker package's tests share: the managed runtime started with the package's images, a
// recording stand-in for the analytics module's internal calls and for the engine log, and a target
// component with public fields and getters of every type a tracked value may have.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ManagedApi/AnalyticsTracker/AnalyticsTracker.h"
#include "ManagedApi/AnalyticsTracker/TrackerPayload.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace trackertests
{
    // What the stand-ins saw: the service's calls one line each ("send name n", "event create n",
    // "AddString k v", "send event"), and the log as "<type> <message>" (0 error, 2 warning, 3 log).
    struct Recorder
    {
        std::vector<std::string> calls;
        std::vector<std::string> log;
        void* handlerPointer = reinterpret_cast<void*>(0x4000);  // null: no analytics service
        int32_t sendResult = 0;
    };
    extern Recorder g_Recorder;

    enum class TargetSpeed : int32_t
    {
        Slow = 0,
        Fast = 1,
    };

    // A plain object a getter hands out, with a field and no getter of that name.
    class TargetInner : public managed::Object
    {
    public:
        int32_t b;
        TargetInner* next;
    };

    // The target component: one public field of each type, a getter of each reading it, and a few
    // members that show the order of the reads.
    class TrackerTarget : public VeltoEngine::MonoBehaviour
    {
    public:
        managed::String* text;
        bool flag;
        float single;
        double dbl;
        int32_t integer;
        int16_t shortValue;
        int64_t longValue;
        TargetSpeed speed;
        VeltoEngine::Vector3 position;
        TargetInner* inner;
        int32_t shadow;  // the getter get_shadow answers shadow + 100
        int32_t broken;  // the getter get_broken raises
    };

    std::string Text(managed::String* text);
    managed::String* Str(const char* text);
    // The class and message of what the call raised, "" when it raised nothing.
    template <class Call>
    std::string RaisedBy(Call&& call)
    {
        try
        {
            call();
        }
        catch (const managed::Raised& raised)
        {
            managed::Object* exception = raised.GetException();
            managed::Class* klass = managed::ObjectGetClass(exception);
            return std::string(managed::ClassGetNamespace(klass)) + "." + managed::ClassGetName(klass) + ": " +
                   Text(managed::ExceptionGetMessage(exception));
        }
        return "";
    }
    // The exception class's full name only.
    std::string RaisedClass(const std::string& raised);

    // A live target (its native pointer set) with every field filled: text "  Hello  ", flag true,
    // single 3.5, dbl 2.25, integer 42, shortValue -7, longValue 1234567890123, speed Fast,
    // position (1, 2.5, -3), inner {b 9, next null}, shadow 1, broken 5.
    TrackerTarget* NewTarget();
    // The same component destroyed: its native pointer cleared.
    void DestroyTarget(TrackerTarget* target);

    VeltoEngine::Analytics::TrackedField* NewField(VeltoEngine::Object* target, const char* path);
    VeltoEngine::Analytics::TrackedValue* NewFixedValue(const char* text, const char* typeName);
    VeltoEngine::Analytics::TrackedValue* NewTrackedValue(VeltoEngine::Object* target, const char* path, const char* typeName);
    // A parameter: requirement 1 when required, group null for "".
    VeltoEngine::Analytics::TrackerParam* NewParam(const char* name, VeltoEngine::Analytics::TrackedValue* value, bool required = false,
                                                   const char* group = "");
    VeltoEngine::Analytics::TrackerPayload* NewPayload(const char* name, std::initializer_list<VeltoEngine::Analytics::TrackerParam*> parameters);

    // Every test starts with a fresh recorder, no shared analytics handler yet, and debug mode off.
    class TrackerTest : public testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;
    };
}
