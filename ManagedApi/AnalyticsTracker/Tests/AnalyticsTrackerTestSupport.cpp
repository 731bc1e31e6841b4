#include "ManagedApi/AnalyticsTracker/Tests/AnalyticsTrackerTestSupport.h"

#include <cstdio>

#include "ManagedApi/AnalyticsTracker/AnalyticsTrackerImages.h"
#include "ManagedApi/AnalyticsTracker/StandardEvents.h"
#include "ManagedApi/VeltoConnectModule/AnalyticsApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace trackertests
{
    using managed::Object;
    using managed::String;
    using namespace VeltoEngine::Analytics;

    Recorder g_Recorder;

    std::string Text(String* text)
    {
        if (text == nullptr)
            return "<null>";
        char* utf8 = managed::StringToUtf8(text);
        std::string result = utf8;
        managed::FreeText(utf8);
        return result;
    }
    String* Str(const char* text) { return text == nullptr ? nullptr : managed::StringNew(text); }
    std::string RaisedClass(const std::string& raised) { return raised.substr(0, raised.find(':')); }

    namespace
    {
        void Record(const std::string& line) { g_Recorder.calls.push_back(line); }

        // ---- The analytics module's internal calls ----
        void* HandlerCreate(Object*) { return g_Recorder.handlerPointer; }
        void HandlerDestroy(void*) {}
        int32_t SendName(Object*, String* name)
        {
            Record("send name " + Text(name));
            return g_Recorder.sendResult;
        }
        int32_t SendEvent(Object*, Object*)
        {
            Record("send event");
            return g_Recorder.sendResult;
        }
        void* EventCreate(Object*, String* name)
        {
            Record("event create " + Text(name));
            return reinterpret_cast<void*>(0x5000);
        }
        void EventDestroy(void*) {}
        bool AddString(Object*, String* key, String* value)
        {
            Record("AddString " + Text(key) + " " + Text(value));
            return true;
        }
        bool AddInt32(Object*, String* key, int32_t value)
        {
            Record("AddInt32 " + Text(key) + " " + std::to_string(value));
            return true;
        }
        bool AddInt64(Object*, String* key, int64_t value)
        {
            Record("AddInt64 " + Text(key) + " " + std::to_string(value));
            return true;
        }
        bool AddBool(Object*, String* key, bool value)
        {
            Record("AddBool " + Text(key) + (value ? " true" : " false"));
            return true;
        }
        bool AddDouble(Object*, String* key, double value)
        {
            char text[40];
            std::snprintf(text, sizeof(text), "%.17g", value);
            Record("AddDouble " + Text(key) + " " + text);
            return true;
        }
        // The message comes by address (the engine's call takes the text by reference).
        void InternalLog(int32_t type, String* const* message, Object*) { g_Recorder.log.push_back(std::to_string(type) + " " + Text(*message)); }

        void RegisterStandIns()
        {
            struct Entry
            {
                const char* name;
                const void* function;
            };
            const Entry entries[] = {
                {"VeltoEngine.Analytics.VeltoAnalyticsHandler::Internal_Create", reinterpret_cast<const void*>(&HandlerCreate)},
                {"VeltoEngine.Analytics.VeltoAnalyticsHandler::Internal_Destroy", reinterpret_cast<const void*>(&HandlerDestroy)},
                {"VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEventName", reinterpret_cast<const void*>(&SendName)},
                {"VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEvent", reinterpret_cast<const void*>(&SendEvent)},
                {"VeltoEngine.Analytics.CustomEventData::Internal_Create", reinterpret_cast<const void*>(&EventCreate)},
                {"VeltoEngine.Analytics.CustomEventData::Internal_Destroy", reinterpret_cast<const void*>(&EventDestroy)},
                {"VeltoEngine.Analytics.CustomEventData::AddString", reinterpret_cast<const void*>(&AddString)},
                {"VeltoEngine.Analytics.CustomEventData::AddInt32", reinterpret_cast<const void*>(&AddInt32)},
                {"VeltoEngine.Analytics.CustomEventData::AddInt64", reinterpret_cast<const void*>(&AddInt64)},
                {"VeltoEngine.Analytics.CustomEventData::AddBool", reinterpret_cast<const void*>(&AddBool)},
                {"VeltoEngine.Analytics.CustomEventData::AddDouble", reinterpret_cast<const void*>(&AddDouble)},
                {"VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&InternalLog)},
            };
            for (const Entry& entry : entries)
                managed::AddInternalCall(entry.name, entry.function);
        }

        // ---- The target component's getters ----
        String* TargetGetText(TrackerTarget* self) { return self->text; }
        bool TargetGetFlag(TrackerTarget* self) { return self->flag; }
        float TargetGetSingle(TrackerTarget* self) { return self->single; }
        double TargetGetDbl(TrackerTarget* self) { return self->dbl; }
        int32_t TargetGetInteger(TrackerTarget* self) { return self->integer; }
        int16_t TargetGetShort(TrackerTarget* self) { return self->shortValue; }
        int64_t TargetGetLong(TrackerTarget* self) { return self->longValue; }
        TargetSpeed TargetGetSpeed(TrackerTarget* self) { return self->speed; }
        VeltoEngine::Vector3 TargetGetPosition(TrackerTarget* self) { return self->position; }
        TargetInner* TargetGetInner(TrackerTarget* self) { return self->inner; }
        int32_t TargetGetShadow(TrackerTarget* self) { return self->shadow + 100; }
        int32_t TargetGetBroken(TrackerTarget*) { managed::RaiseByName("System", "InvalidOperationException", "the getter fails"); }

        void DeclareTargets(managed::Image* image)
        {
            using namespace managed;
            auto inner = DeclareClass<TargetInner>(image, "TrackerTests", "TargetInner", nullptr, kClassPublic | kClassSerializable);
            inner.Field("b", &TargetInner::b);
            inner.Field("next", &TargetInner::next);
            auto speed = DeclareEnum<TargetSpeed>(image, "TrackerTests", "TargetSpeed");
            speed.Constant("Slow", TargetSpeed::Slow, speed.Get());
            speed.Constant("Fast", TargetSpeed::Fast, speed.Get());

            auto target = DeclareClass<TrackerTarget>(image, "TrackerTests", "TrackerTarget", ClassOf<VeltoEngine::MonoBehaviour>());
            target.Field("text", &TrackerTarget::text);
            target.Field("flag", &TrackerTarget::flag);
            target.Field("single", &TrackerTarget::single);
            target.Field("dbl", &TrackerTarget::dbl);
            target.Field("integer", &TrackerTarget::integer);
            target.Field("shortValue", &TrackerTarget::shortValue);
            target.Field("longValue", &TrackerTarget::longValue);
            target.FieldOf("speed", &TrackerTarget::speed, TypeRef{speed.Get()});
            target.Field("position", &TrackerTarget::position);
            target.Field("inner", &TrackerTarget::inner);
            target.Field("shadow", &TrackerTarget::shadow);
            target.Field("broken", &TrackerTarget::broken);
            target.InstanceMethod<&TargetGetText>("get_textProperty");
            target.InstanceMethod<&TargetGetFlag>("get_flagProperty");
            target.InstanceMethod<&TargetGetSingle>("get_singleProperty");
            target.InstanceMethod<&TargetGetDbl>("get_dblProperty");
            target.InstanceMethod<&TargetGetInteger>("get_integerProperty");
            target.InstanceMethod<&TargetGetShort>("get_shortProperty");
            target.InstanceMethod<&TargetGetLong>("get_longProperty");
            target.InstanceMethod<&TargetGetSpeed>("get_speedProperty").Returns(speed.Get());
            target.InstanceMethod<&TargetGetPosition>("get_positionProperty");
            target.InstanceMethod<&TargetGetInner>("get_innerProperty");
            target.InstanceMethod<&TargetGetShadow>("get_shadow");
            target.InstanceMethod<&TargetGetBroken>("get_broken");
        }

        class TrackerTestEnvironment : public EngineTestEnvironment
        {
        public:
            void SetUp() override
            {
                RegisterAnalyticsTrackerImages();
                managed::RegisterImageContents("TrackerTests.dll", &DeclareTargets);
                RegisterStandIns();
                const char* arguments[] = {"VeltoManagedAnalyticsTrackerApiTests"};
                managed::StartupOptions options;
                options.argumentCount = 1;
                options.arguments = arguments;
                ASSERT_TRUE(managed::Startup(options));
            }
            void TearDown() override { managed::Shutdown(); }
        };
        VELTO_TEST_ENVIRONMENT(TrackerTestEnvironment);

        managed::Field* TrackerStaticField(const char* image, const char* className, const char* field)
        {
            managed::Class* klass = managed::ClassFromName(managed::ImageFromName(image), kAnalyticsTrackerNamespace, className);
            return klass != nullptr ? managed::ClassGetFieldFromName(klass, field) : nullptr;
        }

        template <class T>
        T* NewOf()
        {
            return static_cast<T*>(managed::ObjectNew(managed::ClassOf<T>()));
        }
    }

    void TrackerTest::SetUp()
    {
        g_Recorder = Recorder{};
        // The shared analytics handler is made again by the test's first send.
        managed::Field* handler = TrackerStaticField(VeltoEngine::kVeltoConnectModuleImageName, "Analytics", "s_VeltoAnalyticsHandler");
        ASSERT_NE(handler, nullptr);
        *static_cast<Object**>(managed::FieldGetStaticAddress(handler)) = nullptr;
    }

    void TrackerTest::TearDown()
    {
        managed::Field* debugMode = TrackerStaticField(kStandardEventsImageName, "StandardEvents", "s_DebugMode");
        ASSERT_NE(debugMode, nullptr);
        *static_cast<bool*>(managed::FieldGetStaticAddress(debugMode)) = false;
    }

    TrackerTarget* NewTarget()
    {
        auto* target = NewOf<TrackerTarget>();
        target->m_CachedPtr = reinterpret_cast<void*>(0x7000);
        target->text = Str("  Hello  ");
        target->flag = true;
        target->single = 3.5f;
        target->dbl = 2.25;
        target->integer = 42;
        target->shortValue = -7;
        target->longValue = 1234567890123ll;
        target->speed = TargetSpeed::Fast;
        target->position = {1.0f, 2.5f, -3.0f};
        target->inner = NewOf<TargetInner>();
        target->inner->b = 9;
        target->shadow = 1;
        target->broken = 5;
        return target;
    }
    void DestroyTarget(TrackerTarget* target) { target->m_CachedPtr = nullptr; }

    TrackedField* NewField(VeltoEngine::Object* target, const char* path)
    {
        auto* field = NewOf<TrackedField>();
        TrackedField_ctor(field, nullptr);
        field->m_Target = target;
        field->m_Path = Str(path);
        return field;
    }
    TrackedValue* NewFixedValue(const char* text, const char* typeName)
    {
        auto* value = NewOf<TrackedValue>();
        TrackedValue_ctor(value);
        value->m_Value = Str(text);
        value->m_ValueType = Str(typeName);
        return value;
    }
    TrackedValue* NewTrackedValue(VeltoEngine::Object* target, const char* path, const char* typeName)
    {
        TrackedValue* value = NewFixedValue("", typeName);
        value->m_ValueSource = int32_t(ValueSource::TrackedMember);
        value->m_Target = NewField(target, path);
        return value;
    }
    TrackerParam* NewParam(const char* name, TrackedValue* value, bool required, const char* group)
    {
        auto* parameter = NewOf<TrackerParam>();
        TrackerParam_ctorName(parameter, Str(name));
        parameter->m_Value = value;
        parameter->m_RequirementType = required ? kTrackerParamRequired : 0;
        parameter->m_GroupID = *group != 0 ? Str(group) : nullptr;
        return parameter;
    }
    TrackerPayload* NewPayload(const char* name, std::initializer_list<TrackerParam*> parameters)
    {
        auto* payload = NewOf<TrackerPayload>();
        TrackerPayload_ctor(payload);
        payload->m_Name = Str(name);
        managed::ListOf<TrackerParam*> list(payload->m_Parameters->m_Parameters);
        for (TrackerParam* parameter : parameters)
            list.Add(parameter);
        return payload;
    }
}
