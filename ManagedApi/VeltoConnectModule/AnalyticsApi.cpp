/*
 * Builds the managed analytics and remote settings classes on top of the engine's internal calls.
 * A custom event is checked for a name, filled from a dictionary with one typed Add call per
 * entry, and handed to the shared analytics handler. The wrapper objects hold a native pointer
 * that Dispose or the finalizer gives back. The events are delegate fields, changed by an atomic
 * exchange and read once per raise. Declaring the image sets the class globals that the cast
 * checks and the dictionary shortcut depend on, so it has to run before managed code uses these
 * classes.
 */
#include "ManagedApi/VeltoConnectModule/AnalyticsApi.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::Delegate;
    using managed::InternalCallSlot;

    namespace
    {
        // The delegate classes of the events, set when the image is declared.
        managed::Class* g_SessionStateChangedClass = nullptr;  // AnalyticsSessionInfo/SessionStateChangedHandler
        managed::Class* g_UpdatedHandlerClass = nullptr;       // RemoteSettings/UpdatedHandler
        managed::Class* g_ActionClass = nullptr;               // System.Action
        managed::Class* g_CompletedClass = nullptr;            // Action<bool, bool, int>
        managed::Class* g_ConfigUpdatedClass = nullptr;        // Action<bool>
        // Becomes System.Object when the core library has no Dictionary`2, so a match with this
        // class alone does not prove that an object is a keyed store.
        managed::Class* g_EventDataClass = nullptr;            // Dictionary<string, object>
        bool g_EventDataIsStore = false;                       // it is the core library's keyed store

        // The static fields (static data is a root of the collector); each event is replaced whole.
        Analytics::VeltoAnalyticsHandler* s_VeltoAnalyticsHandler = nullptr;
        Delegate* s_SessionStateChanged = nullptr;
        Delegate* s_Updated = nullptr;
        Delegate* s_BeforeFetchFromServer = nullptr;
        Delegate* s_Completed = nullptr;

        // The class names are copied into the message and freed before the raise, since the raise
        // does not return and nothing after it could free them.
        [[noreturn]] void ConnectRaiseInvalidCast(managed::Object* object, managed::Class* klass)
        {
            char* from = managed::ClassGetFullName(managed::ObjectGetClass(object));
            char* to = managed::ClassGetFullName(klass);
            const std::string message = std::string("Unable to cast object of type '") + from + "' to type '" + to + "'.";
            managed::FreeText(from);
            managed::FreeText(to);
            managed::RaiseByName("System", "InvalidCastException", message.c_str());
        }

        // Read, combine or remove, check, exchange; again from the read when another thread
        // changed the field in between.
        template<Delegate* (*Operation)(Delegate*, Delegate*)>
        void ConnectUpdateEvent(Delegate** field, managed::Class* klass, Delegate* handler)
        {
            // The acquire load pairs with the release in the exchange below, so a delegate
            // published by another thread is seen fully built.
            Delegate* seen = __atomic_load_n(field, __ATOMIC_ACQUIRE);
            for (;;)
            {
                Delegate* updated = Operation(seen, handler);
                // A null result means the last handler was removed and is stored without a check.
                // A null class, as before the image is declared, skips the check too. The raise
                // comes before the exchange, so a refused handler leaves the event as it was.
                if (updated != nullptr && klass != nullptr && !managed::ObjectIsInstanceOf(updated, klass))
                    ConnectRaiseInvalidCast(updated, klass);
                // A failed exchange writes the field's present value into seen, so the next pass
                // needs no new load. If two threads add A and B to an empty event and A is stored
                // first, the other finds A in seen and combines it with B; a plain store would
                // have lost A.
                if (__atomic_compare_exchange_n(field, &seen, updated, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
                    return;
            }
        }

        // The caller raises the delegate read here. A handler added or removed while that raise is
        // running changes the field and takes effect at the next raise.
        Delegate* ConnectEventHandlers(Delegate** field) { return __atomic_load_n(field, __ATOMIC_ACQUIRE); }

        // ---- The internal calls, by the full names the native module registers ----
        InternalCallSlot s_HandlerCreate{"VeltoEngine.Analytics.VeltoAnalyticsHandler::Internal_Create"};
        InternalCallSlot s_HandlerDestroy{"VeltoEngine.Analytics.VeltoAnalyticsHandler::Internal_Destroy"};
        InternalCallSlot s_SendName{"VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEventName"};
        InternalCallSlot s_SendEvent{"VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEvent"};
        InternalCallSlot s_EventCreate{"VeltoEngine.Analytics.CustomEventData::Internal_Create"};
        InternalCallSlot s_EventDestroy{"VeltoEngine.Analytics.CustomEventData::Internal_Destroy"};
        InternalCallSlot s_AddString{"VeltoEngine.Analytics.CustomEventData::AddString"};
        InternalCallSlot s_AddInt32{"VeltoEngine.Analytics.CustomEventData::AddInt32"};
        InternalCallSlot s_AddUInt32{"VeltoEngine.Analytics.CustomEventData::AddUInt32"};
        InternalCallSlot s_AddInt64{"VeltoEngine.Analytics.CustomEventData::AddInt64"};
        InternalCallSlot s_AddUInt64{"VeltoEngine.Analytics.CustomEventData::AddUInt64"};
        InternalCallSlot s_AddBool{"VeltoEngine.Analytics.CustomEventData::AddBool"};
        InternalCallSlot s_AddDouble{"VeltoEngine.Analytics.CustomEventData::AddDouble"};
        InternalCallSlot s_ConfigDestroy{"VeltoEngine.RemoteConfigSettings::Internal_Destroy"};

        // The finalizers run on the collector's thread: the destroys go to the main thread.
        void VeltoAnalyticsHandlerFinalize(Analytics::VeltoAnalyticsHandler* self)
        {
            if (void* pointer = self->m_Ptr)
            {
                // Clearing the pointer keeps the destroy from being issued twice, and after a
                // Dispose the finalizer finds null and does nothing. Only the raw pointer is
                // handed on, so the later call does not depend on an object the collector is
                // reclaiming.
                self->m_Ptr = nullptr;
                managed::CallInternalOnMainThread(s_HandlerDestroy, pointer);
            }
        }
        void CustomEventDataFinalize(Analytics::CustomEventData* self)
        {
            if (void* pointer = self->m_Ptr)
            {
                self->m_Ptr = nullptr;
                managed::CallInternalOnMainThread(s_EventDestroy, pointer);
            }
        }
        // Has no Dispose counterpart here, so the native settings object is released only once its
        // managed object has become unreachable.
        void RemoteConfigSettingsFinalize(RemoteConfigSettings* self)
        {
            if (void* pointer = self->m_Ptr)
            {
                self->m_Ptr = nullptr;
                managed::CallInternalOnMainThread(s_ConfigDestroy, pointer);
            }
        }

        // The managed constructor, also called by CustomEventData_New. If the engine returns null
        // it is kept as it is, and Dispose and the finalizer then have nothing to release.
        void CustomEventDataConstruct(Analytics::CustomEventData* self, managed::String* name)
        {
            self->m_Ptr = CallInternal<void*(managed::Object*, managed::String*)>(s_EventCreate, self, name);
        }

        // Shared by both CustomEvent forms, whose name parameter is called customEventName in
        // each.
        [[noreturn]] void RaiseEmptyEventName()
        {
            managed::RaiseException(managed::ExceptionNewArgument(Analytics::kEmptyEventNameMessage, "customEventName"));
        }

        bool IsNullOrEmpty(managed::String* text) { return text == nullptr || managed::StringGetLength(text) == 0; }

        // A float becomes a decimal through its default text form (7 significant digits), and the
        // decimal a double: 0.1f arrives as 0.1. A decimal holds 28 digits after the point at most
        // and nothing beyond about 7.9228e28; NaN and the infinities it cannot hold at all.
        double FloatThroughDecimal(float value)
        {
            // The largest decimal is 2^96 - 1. NaN needs the separate finite test below, because
            // NaN > kDecimalMax is false and would let it through.
            constexpr double kDecimalMax = 79228162514264337593543950335.0;
            if (!std::isfinite(value) || std::fabs(double(value)) > kDecimalMax)
                managed::RaiseByName("System", "OverflowException", Analytics::kFloatOverflowMessage);
            char text[32];
            // Most floats a game sends have a shortest form of seven digits or fewer: rounding to
            // seven digits gives those same digits, and they are the decimal. (The smallest values
            // lose digits past the decimal's 28th place below, so they take the long way.)
            if (std::fabs(value) >= 1e-15f)
            {
                // 0.1f prints as "1e-01" and is read back as the double 0.1, while a direct cast
                // would give 0.10000000149. At the 1e-15 limit the seventh digit stands at the
                // 21st place, so nothing on this path reaches past the decimal's 28 places.
                const std::to_chars_result shortest = std::to_chars(text, text + sizeof(text), value, std::chars_format::scientific);
                // Counts the digits before the 'e' only; the sign, the point and the exponent do
                // not count. 16777216f prints as "1.6777216e+07", has eight digits and goes on to
                // the rounding path.
                int digitCount = 0;
                for (const char* c = text; c < shortest.ptr && *c != 'e'; ++c)
                    digitCount += *c >= '0' && *c <= '9';
                if (digitCount <= 7)
                {
                    double result = 0.0;
                    (void)std::from_chars(text, shortest.ptr, result);
                    return result;
                }
            }
            // "d.dddddde±x": seven digits, the exponent of the first (as printf's "%.6e" has it).
            const std::to_chars_result printed = std::to_chars(text, text + sizeof(text) - 1, double(value), std::chars_format::scientific, 6);
            *printed.ptr = '\0';
            // The sign is set aside so that the rounding below works on a positive mantissa; it is
            // put back when the decimal text is written.
            const bool negative = text[0] == '-';
            const char* digits = negative ? text + 1 : text;
            char* exponentText = std::strchr(text, 'e');
            if (exponentText == nullptr)
                return double(value);
            const int exponent = std::atoi(exponentText + 1);
            long long mantissa = 0;
            // Collects the seven printed digits as one integer, passing over the point:
            // "1.677722e+07" gives 1677722.
            for (const char* c = digits; c < exponentText; ++c)
                if (*c >= '0' && *c <= '9')
                    mantissa = mantissa * 10 + (*c - '0');
            // The mantissa has six digits after its first, hence the 6. For 16777216f the exponent
            // is 7 and the scale -1, which means 1677722 times 10, or 16777220. A negative scale
            // needs no rounding and goes straight to the text.
            int scale = 6 - exponent;  // value = mantissa / 10^scale
            if (scale > 28)
            {
                // The digits past the 28th place go at once, rounded half to even.
                const int drop = scale - 28;
                // The mantissa is below 10^7, so dropping eight or more digits leaves less than a
                // tenth of the last place, which rounds to zero. It also keeps the divisor at 10^7
                // or less.
                if (drop > 7)
                    return 0.0;
                long long divisor = 1;
                for (int i = 0; i < drop; ++i)
                    divisor *= 10;
                // The remainder is taken before the division overwrites the mantissa. For 1.5e-28f
                // the mantissa is 1500000 and six digits go: 1 remains with a rest of 500000, an
                // exact tie, and since 1 is odd it becomes 2, giving 2e-28. For 5e-29f the tie
                // leaves the even 0.
                const long long rest = mantissa % divisor;
                mantissa /= divisor;
                if (rest * 2 > divisor || (rest * 2 == divisor && (mantissa & 1) != 0))
                    ++mantissa;
                scale = 28;
            }
            // Reached by zero itself and by values that were rounded away. A negative one gives
            // plain 0.0, without its sign.
            if (mantissa == 0)
                return 0.0;
            // The mantissa and power of ten are written as text, such as "1677722e1", and parsed,
            // so the result is rounded to a double once. Dividing by a power of ten would round
            // twice for scales above 22, where the power itself is no longer exact in a double.
            char decimal[48];
            char* end = decimal;
            if (negative)
                *end++ = '-';
            end = std::to_chars(end, decimal + sizeof(decimal), mantissa).ptr;
            *end++ = 'e';
            end = std::to_chars(end, decimal + sizeof(decimal), -scale).ptr;
            double result = 0.0;
            (void)std::from_chars(decimal, end, result);
            return result;
        }

        // Returns the whole message for an unsupported value, not just the class name. The format
        // text has to contain "{0}": with no match, replace would be given npos and throw
        // std::out_of_range.
        managed::String* ConnectTypeName(managed::Object* value)
        {
            char* name = managed::ClassGetFullName(managed::ObjectGetClass(value));
            std::string message = Analytics::kUnsupportedValueFormat;
            const size_t at = message.find("{0}");
            message.replace(at, 3, name);
            managed::FreeText(name);
            return managed::StringNew(message.c_str());
        }

        // The value classes AddEventValue compares with, and the collection classes used to walk a
        // dictionary that is not the core library's own.
        struct ConnectCoreClasses
        {
            managed::Class* string;
            managed::Class* character;
            managed::Class* sbyte;
            managed::Class* byte;
            managed::Class* int16;
            managed::Class* uint16;
            managed::Class* int32;
            managed::Class* uint32;
            managed::Class* int64;
            managed::Class* uint64;
            managed::Class* boolean;
            managed::Class* single;
            managed::Class* doubleClass;
            managed::Class* dictionaryEntry;
            managed::Class* enumerable;
            managed::Class* enumerator;
            managed::Class* disposable;
        };
        const ConnectCoreClasses& ConnectCore()
        {
            // Looked up on the first call and kept for the life of the process, so that adding a
            // value costs pointer comparisons and no searches by name.
            static const ConnectCoreClasses classes = [] {
                using managed::GetCoreClass;
                ConnectCoreClasses c{};
                c.string = GetCoreClass("System", "String");
                c.character = GetCoreClass("System", "Char");
                c.sbyte = GetCoreClass("System", "SByte");
                c.byte = GetCoreClass("System", "Byte");
                c.int16 = GetCoreClass("System", "Int16");
                c.uint16 = GetCoreClass("System", "UInt16");
                c.int32 = GetCoreClass("System", "Int32");
                c.uint32 = GetCoreClass("System", "UInt32");
                c.int64 = GetCoreClass("System", "Int64");
                c.uint64 = GetCoreClass("System", "UInt64");
                c.boolean = GetCoreClass("System", "Boolean");
                c.single = GetCoreClass("System", "Single");
                c.doubleClass = GetCoreClass("System", "Double");
                c.dictionaryEntry = GetCoreClass("System.Collections", "DictionaryEntry");
                c.enumerable = GetCoreClass("System.Collections", "IEnumerable");
                c.enumerator = GetCoreClass("System.Collections", "IEnumerator");
                c.disposable = GetCoreClass("System", "IDisposable");
                return c;
            }();
            return classes;
        }

        // Reads the boxed bytes as a T with no check or conversion. The caller must have matched
        // the object's class first: an Int64 read as int32_t would yield only part of the value.
        template<class T>
        T Unboxed(managed::Object* boxed)
        {
            return *static_cast<const T*>(managed::ObjectUnbox(boxed));
        }

        // One entry: the Add call chosen by the value's exact class, in the order of the checks.
        void AddEventValue(Analytics::CustomEventData* self, managed::String* key, managed::Object* value)
        {
            using namespace Analytics;
            const ConnectCoreClasses& core = ConnectCore();
            // A null value is sent as a placeholder text, so its key still appears in the event.
            // It is handled first because the class lookup below needs an object.
            if (value == nullptr)
            {
                (void)CustomEventData_AddString(self, key, managed::StringNew(kNullValuePlaceholder));
                return;
            }
            // Classes are compared by identity, so an enum does not match its underlying integer
            // class. It falls through to the value type branch and is sent as its ToString text.
            managed::Class* klass = managed::ObjectGetClass(value);
            // Integers without an Add call of their own are widened: SByte, Byte and Int16 go as
            // Int32, UInt16 as UInt32. A Single goes through FloatThroughDecimal and may raise an
            // overflow there, while a Double is passed on unchanged.
            if (klass == core.string)
                (void)CustomEventData_AddString(self, key, static_cast<managed::String*>(value));
            else if (klass == core.character)
            {
                // A character has no Add call either and is sent as a string of length one.
                const char16_t character = Unboxed<char16_t>(value);
                (void)CustomEventData_AddString(self, key, managed::StringNewUtf16(&character, 1));
            }
            else if (klass == core.sbyte)
                (void)CustomEventData_AddInt32(self, key, int32_t(Unboxed<int8_t>(value)));
            else if (klass == core.byte)
                (void)CustomEventData_AddInt32(self, key, int32_t(Unboxed<uint8_t>(value)));
            else if (klass == core.int16)
                (void)CustomEventData_AddInt32(self, key, int32_t(Unboxed<int16_t>(value)));
            else if (klass == core.uint16)
                (void)CustomEventData_AddUInt32(self, key, uint32_t(Unboxed<uint16_t>(value)));
            else if (klass == core.int32)
                (void)CustomEventData_AddInt32(self, key, Unboxed<int32_t>(value));
            else if (klass == core.uint32)
                (void)CustomEventData_AddUInt32(self, key, Unboxed<uint32_t>(value));
            else if (klass == core.int64)
                (void)CustomEventData_AddInt64(self, key, Unboxed<int64_t>(value));
            else if (klass == core.uint64)
                (void)CustomEventData_AddUInt64(self, key, Unboxed<uint64_t>(value));
            else if (klass == core.boolean)
                (void)CustomEventData_AddBool(self, key, Unboxed<bool>(value));
            else if (klass == core.single)
                (void)CustomEventData_AddDouble(self, key, FloatThroughDecimal(Unboxed<float>(value)));
            else if (klass == core.doubleClass)
                (void)CustomEventData_AddDouble(self, key, Unboxed<double>(value));
            else if (managed::ClassIsValueType(klass))
                (void)CustomEventData_AddString(self, key, managed::ObjectToString(value));
            else
            {
                // Reference types other than String, such as arrays or nested dictionaries, are
                // refused. Entries added earlier stay in the event data; only the rest of the
                // dictionary is cut off.
                managed::String* message = ConnectTypeName(value);
                char* text = managed::StringToUtf8(message);
                managed::Object* exception = managed::ExceptionNewArgument(text, nullptr);
                // Freed after the exception has been built from it and before the raise, which
                // does not come back.
                managed::FreeText(text);
                managed::RaiseException(exception);
            }
        }

        // Advances through the non-generic IEnumerator. The boxed Boolean is unpacked here, and a
        // null result counts as the end of the collection.
        bool ConnectMoveNext(managed::Object* enumerator)
        {
            static managed::Method* moveNext = managed::ClassGetMethodFromName(ConnectCore().enumerator, "MoveNext", 0);
            managed::Object* result = managed::RuntimeInvoke(moveNext, enumerator, nullptr, nullptr);
            return result != nullptr && Unboxed<bool>(result);
        }

        // The core library's own Dictionary<string, object>: its entries read in place, in the
        // order its enumerator gives them (entry index, free entries skipped), and a change made
        // while they are added (a value's ToString) raises as the enumerator's next step would.
        // Nothing of the enumeration is allocated.
        void ConnectAddStoreEntries(Analytics::CustomEventData* self, managed::KeyedStoreObject* store)
        {
            // Taken before the first entry is read, so a change made during any AddEventValue call
            // below shows up as a different version.
            const int32_t version = store->m_Version;
            for (int32_t i = 0; i < store->m_Used; ++i)
            {
                // A next index of -1 marks a free slot left by a removal. m_Used covers such slots
                // too, so the loop must step over them or it would send stale keys and values.
                if (store->m_Next->Elements<int32_t>()[i] == -1)
                    continue;
                auto* key = static_cast<managed::String*>(store->m_Keys->Elements<managed::Object*>()[i]);
                AddEventValue(self, key, store->m_Values->Elements<managed::Object*>()[i]);
                // Checked after each entry, the last one included. The entry whose ToString
                // changed the dictionary has already been added when this raises.
                if (store->m_Version != version)
                    managed::RaiseByName("System", "InvalidOperationException", "Collection was modified; enumeration operation may not execute.");
            }
        }

        // An enumerator need not be disposable, so one without IDisposable is passed over, as is a
        // null one.
        void ConnectDisposeEnumerator(managed::Object* enumerator)
        {
            if (enumerator == nullptr || !managed::ObjectIsInstanceOf(enumerator, ConnectCore().disposable))
                return;
            static managed::Method* dispose = managed::ClassGetMethodFromName(ConnectCore().disposable, "Dispose", 0);
            (void)managed::RuntimeInvoke(dispose, enumerator, nullptr, nullptr);
        }
    }

    namespace Analytics
    {
        // ---- VeltoAnalyticsHandler ----
        void VeltoAnalyticsHandler_ctor(VeltoAnalyticsHandler* self)
        {
            // A null result is not an error at this point: the object exists but counts as not
            // initialized.
            self->m_Ptr = CallInternal<void*(managed::Object*)>(s_HandlerCreate, self);
        }
        // Also false after Dispose, since that clears the pointer.
        bool VeltoAnalyticsHandler_IsInitialized(VeltoAnalyticsHandler* self) { return self->m_Ptr != nullptr; }
        // Unlike the finalizer, this destroys the native object directly on the calling thread.
        // The pointer is cleared before the call, so a second Dispose or the later finalizer does
        // nothing.
        void VeltoAnalyticsHandler_Dispose(VeltoAnalyticsHandler* self)
        {
            if (void* pointer = self->m_Ptr)
            {
                self->m_Ptr = nullptr;
                CallInternal<void(void*)>(s_HandlerDestroy, pointer);
            }
        }
        AnalyticsResult VeltoAnalyticsHandler_SendCustomEventName(VeltoAnalyticsHandler* self, managed::String* customEventName)
        {
            // The engine's Int32 is cast to the enum without a range check, so a number outside
            // the named results would reach the caller unchanged.
            return AnalyticsResult(CallInternal<int32_t(managed::Object*, managed::String*)>(s_SendName, self, customEventName));
        }
        AnalyticsResult VeltoAnalyticsHandler_SendCustomEvent(VeltoAnalyticsHandler* self, CustomEventData* eventData)
        {
            return AnalyticsResult(CallInternal<int32_t(managed::Object*, managed::Object*)>(s_SendEvent, self, eventData));
        }

        // ---- CustomEventData ----
        CustomEventData* CustomEventData_New(managed::String* name)
        {
            // ObjectNew is followed by an explicit constructor call, because the native event is
            // created in the constructor and m_Ptr depends on it.
            auto* data = static_cast<CustomEventData*>(managed::ObjectNew(managed::ClassOf<CustomEventData>()));
            CustomEventDataConstruct(data, name);
            return data;
        }
        // Follows the same clear-then-destroy order as the handler's Dispose, so the finalizer
        // will not release the event a second time.
        void CustomEventData_Dispose(CustomEventData* self)
        {
            if (void* pointer = self->m_Ptr)
            {
                self->m_Ptr = nullptr;
                CallInternal<void(void*)>(s_EventDestroy, pointer);
            }
        }
        // The Add calls return the engine's answer to a direct caller. AddEventValue discards it,
        // so a false for one entry does not stop the entries after it.
        bool CustomEventData_AddString(CustomEventData* self, managed::String* key, managed::String* value)
        {
            return CallInternal<bool(managed::Object*, managed::String*, managed::String*)>(s_AddString, self, key, value);
        }
        bool CustomEventData_AddInt32(CustomEventData* self, managed::String* key, int32_t value)
        {
            return CallInternal<bool(managed::Object*, managed::String*, int32_t)>(s_AddInt32, self, key, value);
        }
        bool CustomEventData_AddUInt32(CustomEventData* self, managed::String* key, uint32_t value)
        {
            return CallInternal<bool(managed::Object*, managed::String*, uint32_t)>(s_AddUInt32, self, key, value);
        }
        bool CustomEventData_AddInt64(CustomEventData* self, managed::String* key, int64_t value)
        {
            return CallInternal<bool(managed::Object*, managed::String*, int64_t)>(s_AddInt64, self, key, value);
        }
        bool CustomEventData_AddUInt64(CustomEventData* self, managed::String* key, uint64_t value)
        {
            return CallInternal<bool(managed::Object*, managed::String*, uint64_t)>(s_AddUInt64, self, key, value);
        }
        bool CustomEventData_AddBool(CustomEventData* self, managed::String* key, bool value)
        {
            return CallInternal<bool(managed::Object*, managed::String*, bool)>(s_AddBool, self, key, value);
        }
        bool CustomEventData_AddDouble(CustomEventData* self, managed::String* key, double value)
        {
            return CallInternal<bool(managed::Object*, managed::String*, double)>(s_AddDouble, self, key, value);
        }

        // Returns true whenever no exception is raised, even for an empty dictionary or when
        // single Add calls returned false.
        bool CustomEventData_AddDictionary(CustomEventData* self, managed::Object* dictionary)
        {
            const ConnectCoreClasses& core = ConnectCore();
            if (dictionary == nullptr)
                managed::RaiseArgumentNull("eventData");
            // The cast to a keyed store is valid only when both tests hold. With the System.Object
            // fallback the class test alone would accept a plain Object and read its memory as a
            // store. Other collections take the enumerator path below.
            if (g_EventDataIsStore && managed::ObjectGetClass(dictionary) == g_EventDataClass)
            {
                ConnectAddStoreEntries(self, static_cast<managed::KeyedStoreObject*>(dictionary));
                return true;
            }
            // The interface methods are looked up once and invoked on whatever enumerator the
            // collection returns, so the object passed in has to implement IEnumerable.
            static managed::Method* getEnumerator = managed::ClassGetMethodFromName(core.enumerable, "GetEnumerator", 0);
            static managed::Method* getCurrent = managed::ClassGetMethodFromName(core.enumerator, "get_Current", 0);
            managed::Object* enumerator = managed::RuntimeInvoke(getEnumerator, dictionary, nullptr, nullptr);
            // A failing step, a failing ToString or a refused value all leave through the catch,
            // which disposes the enumerator and passes the exception on. The normal end disposes
            // it after the loop, so each path does so once.
            try
            {
                while (ConnectMoveNext(enumerator))
                {
                    managed::Object* current = managed::RuntimeInvoke(getCurrent, enumerator, nullptr, nullptr);
                    // Only a boxed DictionaryEntry has the layout read below. Other items,
                    // including null, are skipped without an error.
                    if (current == nullptr || managed::ObjectGetClass(current) != core.dictionaryEntry)
                        continue;
                    // Mirrors the two reference fields of DictionaryEntry. The key must stay
                    // first, as the boxed bytes are copied over this struct.
                    struct Entry
                    {
                        managed::Object* key;
                        managed::Object* value;
                    };
                    const Entry entry = Unboxed<Entry>(current);
                    // A null or String key is passed on as it is; another key is sent as its text,
                    // so an Int32 key 5 becomes "5".
                    managed::String* key = entry.key == nullptr || managed::ObjectGetClass(entry.key) == core.string
                                               ? static_cast<managed::String*>(entry.key)
                                               : managed::ObjectToString(entry.key);
                    AddEventValue(self, key, entry.value);
                }
            }
            catch (...)
            {
                ConnectDisposeEnumerator(enumerator);
                throw;
            }
            ConnectDisposeEnumerator(enumerator);
            return true;
        }

        // ---- Analytics ----
        VeltoAnalyticsHandler* Analytics_GetAnalyticsHandler()
        {
            // Made once: a handler whose native object was not created stays, and is not asked again.
            if (s_VeltoAnalyticsHandler == nullptr)
            {
                // The field is set only after the constructor has returned. If creation raises,
                // the field stays null and the next call tries again.
                auto* handler = static_cast<VeltoAnalyticsHandler*>(managed::ObjectNew(managed::ClassOf<VeltoAnalyticsHandler>()));
                VeltoAnalyticsHandler_ctor(handler);
                s_VeltoAnalyticsHandler = handler;
            }
            // Null is returned both when the native handler could not be created and after it was
            // disposed; callers turn that into NotInitialized.
            return VeltoAnalyticsHandler_IsInitialized(s_VeltoAnalyticsHandler) ? s_VeltoAnalyticsHandler : nullptr;
        }

        // The managed object stays in the static field with its pointer cleared, so
        // Analytics_GetAnalyticsHandler does not build a new one and later events return
        // NotInitialized.
        void Analytics_DisposeSharedHandler()
        {
            if (s_VeltoAnalyticsHandler != nullptr)
                VeltoAnalyticsHandler_Dispose(s_VeltoAnalyticsHandler);
        }

        AnalyticsResult Analytics_CustomEvent(managed::String* customEventName)
        {
            // The name is checked before the handler, so an empty name raises even when analytics
            // is not running.
            if (IsNullOrEmpty(customEventName))
                RaiseEmptyEventName();
            VeltoAnalyticsHandler* handler = Analytics_GetAnalyticsHandler();
            if (handler == nullptr)
                return AnalyticsResult::NotInitialized;
            return VeltoAnalyticsHandler_SendCustomEventName(handler, customEventName);
        }

        // Nothing is allocated for the event until the name and handler checks have passed, and
        // values are not examined either: without a handler an unsupported value goes unnoticed.
        AnalyticsResult Analytics_CustomEventWithData(managed::String* customEventName, managed::Object* eventData)
        {
            if (IsNullOrEmpty(customEventName))
                RaiseEmptyEventName();
            VeltoAnalyticsHandler* handler = Analytics_GetAnalyticsHandler();
            if (handler == nullptr)
                return AnalyticsResult::NotInitialized;
            // Null data sends the name alone, so the null check in CustomEventData_AddDictionary
            // is not reached from here. An empty dictionary still creates a native event, one
            // without entries.
            if (eventData == nullptr)
                return VeltoAnalyticsHandler_SendCustomEventName(handler, customEventName);
            // Not disposed here: the finalizer releases the native event.
            CustomEventData* data = CustomEventData_New(customEventName);
            (void)CustomEventData_AddDictionary(data, eventData);
            // Reached only if the whole dictionary was added without an exception. An unsupported
            // value or a float overflow raises above, and the event is not sent at all.
            return VeltoAnalyticsHandler_SendCustomEvent(handler, data);
        }

        // ---- AnalyticsSessionInfo ----
        void AnalyticsSessionInfo_add_sessionStateChanged(Delegate* handler)
        {
            ConnectUpdateEvent<&managed::DelegateCombine>(&s_SessionStateChanged, g_SessionStateChangedClass, handler);
        }
        // Removing the last handler makes the field null, which the raising method below takes as
        // having no one to call.
        void AnalyticsSessionInfo_remove_sessionStateChanged(Delegate* handler)
        {
            ConnectUpdateEvent<&managed::DelegateRemove>(&s_SessionStateChanged, g_SessionStateChangedClass, handler);
        }
        void AnalyticsSessionInfo_CallSessionStateChanged(AnalyticsSessionState state, int64_t sessionId, int64_t sessionElapsedTime, bool sessionChanged)
        {
            if (Delegate* handlers = ConnectEventHandlers(&s_SessionStateChanged))
            {
                // The arguments are passed by address, in the order of the
                // SessionStateChangedHandler parameters declared further down. Changing one list
                // without the other would make handlers read the wrong values.
                void* args[] = {&state, &sessionId, &sessionElapsedTime, &sessionChanged};
                (void)managed::DelegateInvoke(handlers, args, nullptr);
            }
        }
    }

    // ---- RemoteSettings ----
    void RemoteSettings_add_updated(Delegate* handler) { ConnectUpdateEvent<&managed::DelegateCombine>(&s_Updated, g_UpdatedHandlerClass, handler); }
    void RemoteSettings_remove_updated(Delegate* handler) { ConnectUpdateEvent<&managed::DelegateRemove>(&s_Updated, g_UpdatedHandlerClass, handler); }
    void RemoteSettings_add_beforeFetchFromServer(Delegate* handler)
    {
        ConnectUpdateEvent<&managed::DelegateCombine>(&s_BeforeFetchFromServer, g_ActionClass, handler);
    }
    void RemoteSettings_remove_beforeFetchFromServer(Delegate* handler)
    {
        ConnectUpdateEvent<&managed::DelegateRemove>(&s_BeforeFetchFromServer, g_ActionClass, handler);
    }
    void RemoteSettings_add_completed(Delegate* handler) { ConnectUpdateEvent<&managed::DelegateCombine>(&s_Completed, g_CompletedClass, handler); }
    void RemoteSettings_remove_completed(Delegate* handler) { ConnectUpdateEvent<&managed::DelegateRemove>(&s_Completed, g_CompletedClass, handler); }

    // The flag is accepted but not passed on, because UpdatedHandler takes no parameters.
    void RemoteSettings_RemoteSettingsUpdated(bool)
    {
        if (Delegate* handlers = ConnectEventHandlers(&s_Updated))
            (void)managed::DelegateInvoke(handlers, nullptr, nullptr);
    }
    void RemoteSettings_RemoteSettingsBeforeFetchFromServer()
    {
        if (Delegate* handlers = ConnectEventHandlers(&s_BeforeFetchFromServer))
            (void)managed::DelegateInvoke(handlers, nullptr, nullptr);
    }
    void RemoteSettings_RemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int32_t serverResponse)
    {
        if (Delegate* handlers = ConnectEventHandlers(&s_Completed))
        {
            // The order has to match Action<bool, bool, int>: the server flag, the change flag,
            // then the response code.
            void* args[] = {&wasUpdatedFromServer, &settingsChanged, &serverResponse};
            (void)managed::DelegateInvoke(handlers, args, nullptr);
        }
    }

    // ---- RemoteConfigSettings ----
    void RemoteConfigSettings_add_updated(RemoteConfigSettings* self, Delegate* handler)
    {
        // The field belongs to the settings object, so each object has its own handlers, unlike
        // the static RemoteSettings events. The same exchange loop works on its address.
        ConnectUpdateEvent<&managed::DelegateCombine>(&self->m_Updated, g_ConfigUpdatedClass, handler);
    }
    void RemoteConfigSettings_remove_updated(RemoteConfigSettings* self, Delegate* handler)
    {
        ConnectUpdateEvent<&managed::DelegateRemove>(&self->m_Updated, g_ConfigUpdatedClass, handler);
    }
    void RemoteConfigSettings_RemoteConfigSettingsUpdated(RemoteConfigSettings* settings, bool wasLastUpdatedFromServer)
    {
        // Declared as a static method that takes the settings as an ordinary argument, so null has
        // to be refused here before the field is read.
        if (settings == nullptr)
            managed::RaiseNullReference("Object reference not set to an instance of an object.");
        if (Delegate* handlers = ConnectEventHandlers(&settings->m_Updated))
        {
            void* args[] = {&wasLastUpdatedFromServer};
            (void)managed::DelegateInvoke(handlers, args, nullptr);
        }
    }

    namespace
    {
        // Adds each named value as a constant whose type is the enum's own class, so that managed
        // code sees members of the enum and not bare integers.
        template<class E>
        void ConnectDeclareMembers(managed::ClassBuilder<E>& builder, std::initializer_list<std::pair<const char*, E>> members)
        {
            for (const auto& [name, value] : members)
                builder.Constant(name, value, builder.Get());
        }

        // Runs as the image's contents callback. The order matters: a class has to be declared or
        // looked up before a field, parameter or delegate signature below refers to it.
        void DeclareVeltoConnectModule(managed::Image* image)
        {
            using namespace managed;
            using namespace Analytics;
            constexpr const char* kAnalytics = "VeltoEngine.Analytics";
            Class* systemObject = GetCoreClass("System", "Object");
            Class* boolean = GetCoreClass("System", "Boolean");
            Class* int32 = GetCoreClass("System", "Int32");
            Class* int64 = GetCoreClass("System", "Int64");
            Class* voidClass = GetCoreClass("System", "Void");
            // Metadata has no static flag for classes; sealed and abstract together express it, so
            // the class can be neither derived from nor created.
            const uint32_t staticClass = kClassPublic | kClassSealed | kClassAbstract;

            auto result = DeclareEnum<AnalyticsResult>(image, kAnalytics, "AnalyticsResult");
            ConnectDeclareMembers(result, {{"Ok", AnalyticsResult::Ok}, {"NotInitialized", AnalyticsResult::NotInitialized},
                                           {"AnalyticsDisabled", AnalyticsResult::AnalyticsDisabled}, {"TooManyItems", AnalyticsResult::TooManyItems},
                                           {"SizeLimitReached", AnalyticsResult::SizeLimitReached}, {"TooManyRequests", AnalyticsResult::TooManyRequests},
                                           {"InvalidData", AnalyticsResult::InvalidData}});
            // Kept in a variable because the session delegate's first parameter needs this enum
            // class.
            auto state = DeclareEnum<AnalyticsSessionState>(image, kAnalytics, "AnalyticsSessionState");
            ConnectDeclareMembers(state, {{"kSessionStopped", AnalyticsSessionState::kSessionStopped},
                                          {"kSessionStarted", AnalyticsSessionState::kSessionStarted},
                                          {"kSessionPaused", AnalyticsSessionState::kSessionPaused},
                                          {"kSessionResumed", AnalyticsSessionState::kSessionResumed}});

            auto handler = DeclareClass<VeltoAnalyticsHandler>(image, kAnalytics, "VeltoAnalyticsHandler", systemObject, kClassPublic | kClassSealed);
            handler.Implements(GetCoreClass("System", "IDisposable"));
            handler.Field("m_Ptr", &VeltoAnalyticsHandler::m_Ptr, kFieldPrivate);
            handler.InstanceMethod<&VeltoAnalyticsHandler_ctor>(".ctor");
            handler.InstanceMethod<&VeltoAnalyticsHandler_IsInitialized>("IsInitialized");
            handler.InstanceMethod<&VeltoAnalyticsHandler_Dispose>("Dispose", kMethodPublic | kMethodVirtual);
            // Registered under the name Finalize so the runtime can find it as the object's
            // finalizer; without it an undisposed handler would leak its native object.
            handler.InstanceMethod<&VeltoAnalyticsHandlerFinalize>("Finalize", kMethodPrivate);

            auto data = DeclareClass<CustomEventData>(image, kAnalytics, "CustomEventData", systemObject, kClassPublic);
            data.Implements(GetCoreClass("System", "IDisposable"));
            data.Field("m_Ptr", &CustomEventData::m_Ptr, kFieldPrivate);
            data.InstanceMethod<&CustomEventDataConstruct>(".ctor");
            data.InstanceMethod<&CustomEventData_Dispose>("Dispose", kMethodPublic | kMethodVirtual);
            data.InstanceMethod<&CustomEventDataFinalize>("Finalize", kMethodPrivate);
            data.InstanceMethod<&CustomEventData_AddString>("AddString");
            data.InstanceMethod<&CustomEventData_AddInt32>("AddInt32");
            data.InstanceMethod<&CustomEventData_AddUInt32>("AddUInt32");
            data.InstanceMethod<&CustomEventData_AddInt64>("AddInt64");
            data.InstanceMethod<&CustomEventData_AddUInt64>("AddUInt64");
            data.InstanceMethod<&CustomEventData_AddBool>("AddBool");
            data.InstanceMethod<&CustomEventData_AddDouble>("AddDouble");
            Class* dictionary = GetCoreClass("System.Collections.Generic", "Dictionary`2");
            Class* entryTypes[] = {GetCoreClass("System", "String"), systemObject};
            // Builds Dictionary<string, object> from the open generic class. Without that class
            // the parameter is declared as System.Object, and the flag below keeps AddDictionary
            // on the enumerator path.
            g_EventDataClass = dictionary != nullptr ? ClassInflate(dictionary, entryTypes, 2) : systemObject;
            g_EventDataIsStore = dictionary != nullptr;
            // The native function takes a plain managed object, so the managed parameter type has
            // to be stated here.
            data.InstanceMethod<&CustomEventData_AddDictionary>("AddDictionary").Param(0, g_EventDataClass, "eventData");

            // These wait until CustomEventData has been declared, because SendCustomEvent has it
            // as a parameter.
            handler.InstanceMethod<&VeltoAnalyticsHandler_SendCustomEventName>("SendCustomEventName");
            handler.InstanceMethod<&VeltoAnalyticsHandler_SendCustomEvent>("SendCustomEvent");

            auto analytics = DeclareDerivedClass(image, kAnalytics, "Analytics", systemObject, staticClass);
            // Ties the managed static field to the native variable itself, so both sides see the
            // same handler and no copy has to be kept in step.
            analytics.StaticFieldOf("s_VeltoAnalyticsHandler", &s_VeltoAnalyticsHandler, TypeRef{handler.Get()}, kFieldPrivate | kFieldStatic);
            analytics.Method<&Analytics_GetAnalyticsHandler>("GetAnalyticsHandler", kMethodPrivate);
            analytics.Method<&Analytics_CustomEvent>("CustomEvent");
            // Two native functions share the managed name CustomEvent and are told apart by their
            // parameter count, one and two.
            analytics.Method<&Analytics_CustomEventWithData>("CustomEvent").Param(1, g_EventDataClass, "eventData");

            auto session = DeclareDerivedClass(image, kAnalytics, "AnalyticsSessionInfo", systemObject, staticClass);
            // Nested in AnalyticsSessionInfo. The global is assigned before the field and
            // accessors below use it as their type, and it also switches on the cast check in
            // ConnectUpdateEvent.
            g_SessionStateChangedClass = DeclareDelegateClass(image, kAnalytics, "SessionStateChangedHandler", 0,
                                                              {TypeRef{state.Get()}, TypeRef{int64}, TypeRef{int64}, TypeRef{boolean}},
                                                              TypeRef{voidClass}, session.Get());
            session.StaticFieldOf("sessionStateChanged", &s_SessionStateChanged, TypeRef{g_SessionStateChangedClass}, kFieldPrivate | kFieldStatic);
            session.Method<&AnalyticsSessionInfo_add_sessionStateChanged>("add_sessionStateChanged").Param(0, g_SessionStateChangedClass);
            session.Method<&AnalyticsSessionInfo_remove_sessionStateChanged>("remove_sessionStateChanged").Param(0, g_SessionStateChangedClass);
            // Private, so ordinary managed callers can subscribe to the event but not raise it.
            session.Method<&AnalyticsSessionInfo_CallSessionStateChanged>("CallSessionStateChanged", kMethodPrivate);

            auto remote = DeclareDerivedClass(image, "VeltoEngine", "RemoteSettings", systemObject, staticClass);
            g_UpdatedHandlerClass = DeclareDelegateClass(image, "VeltoEngine", "UpdatedHandler", 0, {}, TypeRef{voidClass}, remote.Get());
            g_ActionClass = GetCoreClass("System", "Action");
            Class* completedTypes[] = {boolean, boolean, int32};
            // Two Booleans and an Int32, the same sequence in which
            // RemoteSettings_RemoteSettingsUpdateCompleted lays out its arguments.
            g_CompletedClass = ClassInflate(GetCoreClass("System", "Action`3"), completedTypes, 3);
            remote.StaticFieldOf("updated", &s_Updated, TypeRef{g_UpdatedHandlerClass}, kFieldPrivate | kFieldStatic);
            remote.StaticFieldOf("beforeFetchFromServer", &s_BeforeFetchFromServer, TypeRef{g_ActionClass}, kFieldPrivate | kFieldStatic);
            remote.StaticFieldOf("completed", &s_Completed, TypeRef{g_CompletedClass}, kFieldPrivate | kFieldStatic);
            remote.Method<&RemoteSettings_add_updated>("add_updated").Param(0, g_UpdatedHandlerClass);
            remote.Method<&RemoteSettings_remove_updated>("remove_updated").Param(0, g_UpdatedHandlerClass);
            remote.Method<&RemoteSettings_add_beforeFetchFromServer>("add_beforeFetchFromServer").Param(0, g_ActionClass);
            remote.Method<&RemoteSettings_remove_beforeFetchFromServer>("remove_beforeFetchFromServer").Param(0, g_ActionClass);
            remote.Method<&RemoteSettings_add_completed>("add_completed").Param(0, g_CompletedClass);
            remote.Method<&RemoteSettings_remove_completed>("remove_completed").Param(0, g_CompletedClass);
            remote.Method<&RemoteSettings_RemoteSettingsUpdated>("RemoteSettingsUpdated", kMethodPrivate);
            remote.Method<&RemoteSettings_RemoteSettingsBeforeFetchFromServer>("RemoteSettingsBeforeFetchFromServer", kMethodPrivate);
            remote.Method<&RemoteSettings_RemoteSettingsUpdateCompleted>("RemoteSettingsUpdateCompleted", kMethodPrivate);

            auto config = DeclareClass<RemoteConfigSettings>(image, "VeltoEngine", "RemoteConfigSettings", systemObject, kClassPublic);
            Class* boolTypes[] = {boolean};
            // Has to be ready before the field and the two accessors are declared, since all three
            // use Action<bool> as their type.
            g_ConfigUpdatedClass = ClassInflate(GetCoreClass("System", "Action`1"), boolTypes, 1);
            config.Field("m_Ptr", &RemoteConfigSettings::m_Ptr, kFieldPrivate);
            // The managed name is updated while the native member is m_Updated; the explicit type
            // is needed because the native member is only a general delegate pointer.
            config.FieldOf("updated", &RemoteConfigSettings::m_Updated, TypeRef{g_ConfigUpdatedClass}, kFieldPrivate);
            config.InstanceMethod<&RemoteConfigSettings_add_updated>("add_updated").Param(0, g_ConfigUpdatedClass);
            config.InstanceMethod<&RemoteConfigSettings_remove_updated>("remove_updated").Param(0, g_ConfigUpdatedClass);
            config.InstanceMethod<&RemoteConfigSettingsFinalize>("Finalize", kMethodPrivate);
            // Declared with Method and not InstanceMethod, so its first native parameter is a
            // managed argument and not the this object.
            config.Method<&RemoteConfigSettings_RemoteConfigSettingsUpdated>("RemoteConfigSettingsUpdated", kMethodPrivate);
        }

        bool g_ConnectModuleRegistered = false;
    }
}

void RegisterVeltoConnectModuleImage()
{
    // A second call returns here, so the contents callback is registered once. Registration only
    // hands over the callback; the class globals stay null until it has run.
    if (VeltoEngine::g_ConnectModuleRegistered)
        return;
    VeltoEngine::g_ConnectModuleRegistered = true;
    managed::RegisterImageContents(VeltoEngine::kVeltoConnectModuleImageName, &VeltoEngine::DeclareVeltoConnectModule);
}
