// System.Math, System.DateTime, System.TimeSpan, System.Random, System.AttributeUsageAttribute,
// System.Enum's membership test, System.GC and the exception the marshalling of records raises.

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/Library/ManagedLibraryDeclare.h"
#include "Platform/ManagedRuntime/ManagedMetadata.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace managed
{
    namespace system
    {
        // Shared exit for bad ranges. ExceptionNewByName takes just the message, so the parameter
        // name is stored afterwards through the ArgumentException layout. Being noreturn, it lets
        // callers go straight on after their check without a dummy result.
        [[noreturn]] void RaiseRange(const char* parameter, const char* message)
        {
            Object* exception = ExceptionNewByName(GetCoreImage(), "System", "ArgumentOutOfRangeException", message);
            static_cast<ArgumentException*>(exception)->m_ParamName = StringNew(parameter);
            RaiseException(exception);
        }

        // ---- Math ----

        template <class T>
        T Min(T a, T b)
        {
            // Comparisons with NaN are false, so the plain test below would return b: Min(NaN, 1)
            // would give 1 but Min(1, NaN) would give NaN. Testing first makes NaN win on either
            // side; integer instances skip the test at compile time.
            if constexpr (std::is_floating_point_v<T>)
                if (std::isnan(a) || std::isnan(b))
                    return std::numeric_limits<T>::quiet_NaN();
            return a < b ? a : b;
        }
        template <class T>
        T Max(T a, T b)
        {
            // As in Min, a NaN on either side has to be caught before the comparison, which would
            // otherwise make the result depend on the argument order.
            if constexpr (std::is_floating_point_v<T>)
                if (std::isnan(a) || std::isnan(b))
                    return std::numeric_limits<T>::quiet_NaN();
            return a > b ? a : b;
        }
        template <class T>
        T Clamp(T value, T low, T high)
        {
            // Crossed bounds have no sensible answer and raise ArgumentException; equal bounds are
            // allowed and give that bound. With valid bounds Clamp(12, 0, 10) gives 10, and a NaN
            // value fails both comparisons below and comes back as NaN.
            if (low > high)
                RaiseException(ExceptionNewArgument("'min' cannot be greater than max.", nullptr));
            return value < low ? low : (value > high ? high : value);
        }
        template <class T>
        int32_t Sign(T value)
        {
            // NaN is neither above nor below zero, so without this test it would be reported as 0,
            // the sign of zero.
            if constexpr (std::is_floating_point_v<T>)
                if (std::isnan(value))
                    RaiseByName("System", "ArithmeticException", "Function does not accept floating point Not-a-Number values.");
            return value > 0 ? 1 : (value < 0 ? -1 : 0);
        }
        int32_t AbsInt(int32_t value)
        {
            // -2147483648 has no positive counterpart in 32 bits, and negating it is undefined
            // behaviour in C++, so it has to be turned away before the negation.
            if (value == std::numeric_limits<int32_t>::min())
                RaiseByName("System", "OverflowException", "Negating the minimum value of a twos complement number is invalid.");
            return value < 0 ? -value : value;
        }
        float AbsFloat(float value) { return std::fabs(value); }
        double AbsDouble(double value) { return std::fabs(value); }
        double Sqrt(double value) { return std::sqrt(value); }
        double Pow(double x, double y) { return std::pow(x, y); }
        double Sin(double value) { return std::sin(value); }
        double Cos(double value) { return std::cos(value); }
        double Tan(double value) { return std::tan(value); }
        double Asin(double value) { return std::asin(value); }
        double Acos(double value) { return std::acos(value); }
        double Atan(double value) { return std::atan(value); }
        double Atan2(double y, double x) { return std::atan2(y, x); }
        double Exp(double value) { return std::exp(value); }
        double Log(double value) { return std::log(value); }
        // Change of base by dividing natural logarithms, so the result carries the rounding of two
        // logs and a division and may miss a whole number by a last digit.
        double LogBase(double value, double base) { return std::log(value) / std::log(base); }
        double Log10(double value) { return std::log10(value); }
        double Floor(double value) { return std::floor(value); }
        double Ceiling(double value) { return std::ceil(value); }
        double Truncate(double value) { return std::trunc(value); }
        // Round to nearest, halves to even (the default rounding mode).
        double Round(double value) { return std::nearbyint(value); }
        // Shifts the wanted digits in front of the decimal point, rounds to a whole number with
        // halves to even, and shifts back. For 0.125 and 2 digits: 12.5 rounds to 12, giving 0.12.
        double RoundDigits(double value, int32_t digits)
        {
            if (digits < 0 || digits > 15)
                RaiseRange("digits", "Rounding digits must be between 0 and 15, inclusive.");
            const double scale = std::pow(10.0, digits);
            const double scaled = value * scale;
            // From 1e16 upwards doubles are spaced at least 2 apart and have no fraction left to
            // round, so the input is returned untouched instead of picking up error from scaling.
            // Infinities leave here too; NaN fails the test and passes through the arithmetic as
            // NaN.
            if (std::fabs(scaled) >= 1e16)
                return value;
            return std::nearbyint(scaled) / scale;
        }

        // ---- TimeSpan and DateTime: 100-nanosecond ticks ----

        constexpr int64_t kTicksPerMillisecond = 10000;
        // Each unit builds on the one before: 10,000,000 ticks a second, 864,000,000,000 a day.
        // The same constants are published as managed constants of TimeSpan, so changing one
        // changes what managed code sees.
        constexpr int64_t kTicksPerSecond = kTicksPerMillisecond * 1000;
        constexpr int64_t kTicksPerMinute = kTicksPerSecond * 60;
        constexpr int64_t kTicksPerHour = kTicksPerMinute * 60;
        constexpr int64_t kTicksPerDay = kTicksPerHour * 24;
        // Ticks from 0001-01-01 to 1970-01-01.
        constexpr int64_t kUnixEpochTicks = 719162 * kTicksPerDay;
        // 3652059 whole days run from 0001-01-01 to the end of year 9999; taking one tick off
        // gives the last valid value, which MakeDate accepts as an inclusive bound.
        constexpr int64_t kMaxDateTicks = 3652059 * kTicksPerDay - 1;  // 9999-12-31 23:59:59.9999999

        // A signed duration, negative spans included. The struct is registered as the managed
        // value type itself, with ticks as its _ticks field, so its layout is what managed code
        // works on.
        struct TimeSpan
        {
            int64_t ticks;
        };

        // Ticks in the low 62 bits; the kind (1 UTC, 2 local) in the top two.
        struct DateTime
        {
            uint64_t data;
        };
        // Strips the kind from the packed value. Comparisons, differences and calendar parts go
        // through Ticks, so two dates with equal ticks but different kinds count as equal.
        constexpr uint64_t kTicksMask = (uint64_t(1) << 62) - 1;

        int64_t Ticks(DateTime value) { return int64_t(value.data & kTicksMask); }
        // The one gate through which the date functions here build a DateTime. The range check
        // also protects the packing: the largest tick count is about 3.16e18, below 2^62 (about
        // 4.61e18), so valid ticks cannot spill into the kind bits. Kind 0 means neither UTC nor
        // local.
        DateTime MakeDate(int64_t ticks, uint64_t kind)
        {
            if (ticks < 0 || ticks > kMaxDateTicks)
                RaiseRange("ticks", "The added or subtracted value results in an un-representable DateTime.");
            return DateTime{uint64_t(ticks) | (kind << 62)};
        }
        uint64_t Kind(DateTime value) { return value.data >> 62; }

        [[noreturn]] void RaiseTimeSpanOverflow() { RaiseByName("System", "OverflowException", "TimeSpan overflowed because the duration is too long."); }

        // The builtin reports overflow through its return value and is well defined where a plain
        // signed addition would not be; the wrapped sum is dropped when the exception is raised.
        int64_t CheckedAdd(int64_t a, int64_t b)
        {
            int64_t sum;
            if (__builtin_add_overflow(a, b, &sum))
                RaiseTimeSpanOverflow();
            return sum;
        }

        // Common path of the From... functions: value counts units and scale is the ticks in one
        // unit. FromSeconds(1.5) computes 1.5 * 10,000,000 = 15,000,000 ticks. Fractions below a
        // tick are rounded to the nearest, halves to even.
        TimeSpan FromUnits(double value, int64_t scale)
        {
            if (std::isnan(value))
                RaiseException(ExceptionNewArgument("TimeSpan does not accept floating point Not-a-Number values.", nullptr));
            const double ticks = std::nearbyint(value * double(scale));
            // The literal is 2^63 as a double. The upper bound is exclusive because 2^63 does not
            // fit in int64_t, the lower one inclusive because -2^63 does. Infinities fail here as
            // well; casting any such value to an integer would be undefined.
            if (!(ticks < 9.2233720368547758e18 && ticks >= -9.2233720368547758e18))
                RaiseTimeSpanOverflow();
            return TimeSpan{int64_t(ticks)};
        }

        void SpanConstruct(TimeSpan* self, int64_t ticks) { self->ticks = ticks; }
        // The parts are simply summed, so they need not stay within clock ranges: 0 hours and 90
        // minutes give 54,000,000,000 ticks, read back as Hours 1 and Minutes 30. Negative parts
        // subtract.
        void SpanConstructTime(TimeSpan* self, int32_t hours, int32_t minutes, int32_t seconds)
        {
            self->ticks = int64_t(hours) * kTicksPerHour + int64_t(minutes) * kTicksPerMinute + int64_t(seconds) * kTicksPerSecond;
        }
        void SpanConstructDays(TimeSpan* self, int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds)
        {
            self->ticks = int64_t(days) * kTicksPerDay + int64_t(hours) * kTicksPerHour + int64_t(minutes) * kTicksPerMinute +
                          int64_t(seconds) * kTicksPerSecond + int64_t(milliseconds) * kTicksPerMillisecond;
        }
        TimeSpan FromTicks(int64_t ticks) { return TimeSpan{ticks}; }
        TimeSpan FromMilliseconds(double value) { return FromUnits(value, kTicksPerMillisecond); }
        TimeSpan FromSeconds(double value) { return FromUnits(value, kTicksPerSecond); }
        TimeSpan FromMinutes(double value) { return FromUnits(value, kTicksPerMinute); }
        TimeSpan FromHours(double value) { return FromUnits(value, kTicksPerHour); }
        TimeSpan FromDays(double value) { return FromUnits(value, kTicksPerDay); }
        int64_t SpanTicks(TimeSpan* self) { return self->ticks; }
        // The component getters divide towards zero and take the remainder with the sign of the
        // span, so a span of -90 minutes reads as Hours -1 and Minutes -30. The day count has no
        // upper unit to wrap into, and even the longest span, about 10.7 million days, fits in 32
        // bits.
        int32_t SpanDays(TimeSpan* self) { return int32_t(self->ticks / kTicksPerDay); }
        int32_t SpanHours(TimeSpan* self) { return int32_t(self->ticks / kTicksPerHour % 24); }
        int32_t SpanMinutes(TimeSpan* self) { return int32_t(self->ticks / kTicksPerMinute % 60); }
        int32_t SpanSeconds(TimeSpan* self) { return int32_t(self->ticks / kTicksPerSecond % 60); }
        int32_t SpanMilliseconds(TimeSpan* self) { return int32_t(self->ticks / kTicksPerMillisecond % 1000); }
        // The Total getters express the whole span in one unit with its fraction, unlike the
        // component getters: 36 hours is 1.5 here but 1 in SpanDays.
        double SpanTotalDays(TimeSpan* self) { return double(self->ticks) / double(kTicksPerDay); }
        double SpanTotalHours(TimeSpan* self) { return double(self->ticks) / double(kTicksPerHour); }
        double SpanTotalMinutes(TimeSpan* self) { return double(self->ticks) / double(kTicksPerMinute); }
        double SpanTotalSeconds(TimeSpan* self) { return double(self->ticks) / double(kTicksPerSecond); }
        double SpanTotalMilliseconds(TimeSpan* self) { return double(self->ticks) / double(kTicksPerMillisecond); }
        TimeSpan SpanAdd(TimeSpan* self, TimeSpan other) { return TimeSpan{CheckedAdd(self->ticks, other.ticks)}; }
        // Subtracts directly rather than adding the negated span, because the minimum tick value
        // cannot be negated although subtracting it from a negative span is valid.
        TimeSpan SpanSubtract(TimeSpan* self, TimeSpan other)
        {
            int64_t difference;
            if (__builtin_sub_overflow(self->ticks, other.ticks, &difference))
                RaiseTimeSpanOverflow();
            return TimeSpan{difference};
        }
        // Every tick count but the minimum has a counterpart of opposite sign; that one raises
        // OverflowException instead of overflowing in C++.
        TimeSpan SpanNegate(TimeSpan* self)
        {
            if (self->ticks == std::numeric_limits<int64_t>::min())
                RaiseByName("System", "OverflowException", "Negating the minimum value of a twos complement number is invalid.");
            return TimeSpan{-self->ticks};
        }
        // The operators are static and take their operands by value, so they pass the addresses of
        // their own copies to the instance forms and share their overflow behaviour.
        TimeSpan SpanOpAdd(TimeSpan a, TimeSpan b) { return SpanAdd(&a, b); }
        TimeSpan SpanOpSubtract(TimeSpan a, TimeSpan b) { return SpanSubtract(&a, b); }
        TimeSpan SpanOpNegate(TimeSpan a) { return SpanNegate(&a); }
        bool SpanOpEquality(TimeSpan a, TimeSpan b) { return a.ticks == b.ticks; }
        bool SpanOpLess(TimeSpan a, TimeSpan b) { return a.ticks < b.ticks; }
        bool SpanOpGreater(TimeSpan a, TimeSpan b) { return a.ticks > b.ticks; }
        // Compares twice instead of returning the sign of a difference, since the difference of
        // two far-apart spans can overflow.
        int32_t SpanCompareTo(TimeSpan* self, TimeSpan other) { return self->ticks < other.ticks ? -1 : (self->ticks > other.ticks ? 1 : 0); }
        // "[-][d.]hh:mm:ss[.fffffff]"
        String* SpanToString(TimeSpan* self)
        {
            const bool negative = self->ticks < 0;
            // Unsigned subtraction gives the magnitude even for the minimum tick count, where
            // -ticks would overflow: it becomes 2^63. All later arithmetic works on this magnitude
            // and the sign is printed separately.
            const uint64_t ticks = negative ? uint64_t(0) - uint64_t(self->ticks) : uint64_t(self->ticks);
            const uint64_t days = ticks / uint64_t(kTicksPerDay);
            const uint64_t rest = ticks % uint64_t(kTicksPerDay);
            char buffer[64];
            int length = std::snprintf(buffer, sizeof buffer, "%s", negative ? "-" : "");
            // Days appear only when there are some: 26 hours print as "1.02:00:00", 2 hours as
            // "02:00:00". The hours below therefore need no modulo, as rest is already less than a
            // day.
            if (days)
                length += std::snprintf(buffer + length, sizeof buffer - size_t(length), "%llu.", static_cast<unsigned long long>(days));
            length += std::snprintf(buffer + length, sizeof buffer - size_t(length), "%02llu:%02llu:%02llu",
                                    static_cast<unsigned long long>(rest / uint64_t(kTicksPerHour)),
                                    static_cast<unsigned long long>(rest / uint64_t(kTicksPerMinute) % 60),
                                    static_cast<unsigned long long>(rest / uint64_t(kTicksPerSecond) % 60));
            // Seven digits because a second holds 10^7 ticks: 1.5 seconds end in ".5000000", and
            // whole seconds get no fraction. This is the last piece, so length need not be
            // advanced.
            if (const uint64_t fraction = rest % uint64_t(kTicksPerSecond))
                std::snprintf(buffer + length, sizeof buffer - size_t(length), ".%07llu", static_cast<unsigned long long>(fraction));
            return StringNew(buffer);
        }

        // Days since 0001-01-01 of a proleptic Gregorian date, and back.
        int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
        {
            // Counts years from 1 March, moving January and February to the end of the previous
            // year. The leap day then falls last in the year and cannot shift the months before
            // it.
            year -= month <= 2;
            const int64_t era = year / 400;
            const int64_t yearOfEra = year - era * 400;
            // The inner expression numbers the months from March = 0 to February = 11, and (153 *
            // m + 2) / 5 gives the days before month m: 0 for March, 31 for April, 61 for May.
            const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
            const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
            // 400 Gregorian years hold 146097 days. For 0001-01-01 the shifted year is 0 and the
            // day of the era 306, so the result is 0; for 1970-01-01 it is 4 * 146097 + 135080 -
            // 306 = 719162, the day count in kUnixEpochTicks.
            return era * 146097 + dayOfEra - 306;  // day 0 is 0001-01-01
        }
        // Undoes DaysFromCivil step by step and must keep the same March-based year and 306-day
        // offset. It expects a day count of zero or more, which the ticks of a DateTime give.
        void CivilFromDays(int64_t days, int32_t& year, int32_t& month, int32_t& day)
        {
            days += 306;
            const int64_t era = days / 146097;
            const int64_t dayOfEra = days - era * 146097;
            // Takes out the leap days so that dividing by 365 yields the year. The last term
            // matters on the final day of a 400-year cycle: 146096 - 100 + 4 - 1 = 145999 gives
            // year 399, whereas 146000 would give 400.
            const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
            const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
            // Inverse of the month formula, again with March as 0. Day 306 of the shifted year
            // gives 1532 / 153 = 10, which is January, and the next line gives day 306 - 306 + 1 =
            // 1.
            const int64_t mp = (5 * dayOfYear + 2) / 153;
            day = int32_t(dayOfYear - (153 * mp + 2) / 5 + 1);
            month = int32_t(mp < 10 ? mp + 3 : mp - 9);
            // January and February were counted with the previous year, so one is added back;
            // month must already be set at this point.
            year = int32_t(yearOfEra + era * 400 + (month <= 2));
        }
        bool ValidDate(int32_t year, int32_t month, int32_t day)
        {
            // The month has to be checked before it indexes the table below.
            if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
                return false;
            static const int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            // Century years are leap years only when divisible by 400: 2000 has a 29 February,
            // 1900 does not.
            const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
        }

        // Reads the system clock, counted from 1970, and moves it to the year 1 origin of
        // DateTime. Dividing nanoseconds by 100 gives ticks. The result follows adjustments of the
        // system clock, so it may step backwards.
        int64_t UtcNowTicks()
        {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            return kUnixEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
        }
        DateTime UtcNow() { return MakeDate(UtcNowTicks(), 1); }
        // Looks up the zone's offset for the current moment, daylight saving included, and adds it
        // to the UTC ticks. The fraction of a second survives because whole seconds serve just for
        // the lookup.
        DateTime Now()
        {
            const int64_t utc = UtcNowTicks();
            const std::time_t seconds = std::time_t((utc - kUnixEpochTicks) / kTicksPerSecond);
            std::tm local{};
            // The reentrant form fills the caller's struct, so threads asking for the time
            // together do not share a result buffer.
            localtime_r(&seconds, &local);
            return MakeDate(utc + int64_t(local.tm_gmtoff) * kTicksPerSecond, 2);
        }
        void DateConstructTicks(DateTime* self, int64_t ticks) { *self = MakeDate(ticks, 0); }
        void DateConstructTime(DateTime* self, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
        {
            // Checked before any arithmetic, as DaysFromCivil does not validate: a 31 February
            // would quietly become a day in March. A second of 60 is refused, so leap seconds
            // cannot be expressed.
            if (!ValidDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
                RaiseRange("year", "Year, Month, and Day parameters describe an un-representable DateTime.");
            *self = MakeDate(DaysFromCivil(year, month, day) * kTicksPerDay + hour * kTicksPerHour + minute * kTicksPerMinute +
                                 second * kTicksPerSecond, 0);
        }
        void DateConstructDay(DateTime* self, int32_t year, int32_t month, int32_t day) { DateConstructTime(self, year, month, day, 0, 0, 0); }
        int64_t DateTicks(DateTime* self) { return Ticks(*self); }
        // Selects by number: 0 is the year, 1 the month, anything else the day. Each call repeats
        // the whole calendar conversion, so reading all three parts costs three conversions.
        int32_t DatePart(DateTime* self, int part)
        {
            int32_t year, month, day;
            CivilFromDays(Ticks(*self) / kTicksPerDay, year, month, day);
            return part == 0 ? year : (part == 1 ? month : day);
        }
        int32_t DateYear(DateTime* self) { return DatePart(self, 0); }
        int32_t DateMonth(DateTime* self) { return DatePart(self, 1); }
        int32_t DateDay(DateTime* self) { return DatePart(self, 2); }
        // Day 0 starts at midnight and ticks are not negative, so the time of day falls out of
        // plain division and remainder with no calendar work.
        int32_t DateHour(DateTime* self) { return int32_t(Ticks(*self) / kTicksPerHour % 24); }
        int32_t DateMinute(DateTime* self) { return int32_t(Ticks(*self) / kTicksPerMinute % 60); }
        int32_t DateSecond(DateTime* self) { return int32_t(Ticks(*self) / kTicksPerSecond % 60); }
        int32_t DateMillisecond(DateTime* self) { return int32_t(Ticks(*self) / kTicksPerMillisecond % 1000); }
        // Central step of the Add functions; ticks may be negative, and the kind of the original
        // date is carried over.
        DateTime DateAddTicks(DateTime* self, int64_t ticks)
        {
            int64_t sum;
            if (__builtin_add_overflow(Ticks(*self), ticks, &sum))
                sum = -1;
            return MakeDate(sum, Kind(*self));
        }
        DateTime DateAdd(DateTime* self, TimeSpan span) { return DateAddTicks(self, span.ticks); }
        // The unit forms go through the TimeSpan conversions first, so NaN raises
        // ArgumentException and a huge value OverflowException before the date's own range is
        // considered. AddDays(0.5) moves by exactly 12 hours.
        DateTime DateAddMilliseconds(DateTime* self, double value) { return DateAdd(self, FromMilliseconds(value)); }
        DateTime DateAddSeconds(DateTime* self, double value) { return DateAdd(self, FromSeconds(value)); }
        DateTime DateAddMinutes(DateTime* self, double value) { return DateAdd(self, FromMinutes(value)); }
        DateTime DateAddHours(DateTime* self, double value) { return DateAdd(self, FromHours(value)); }
        DateTime DateAddDays(DateTime* self, double value) { return DateAdd(self, FromDays(value)); }
        // Both operands are below 2^62, so the difference cannot overflow. The kinds take no part:
        // no time-zone conversion is done between a local and a UTC date.
        TimeSpan DateSubtractDate(DateTime* self, DateTime other) { return TimeSpan{Ticks(*self) - Ticks(other)}; }
        DateTime DateSubtractSpan(DateTime* self, TimeSpan span)
        {
            // The minimum span cannot be negated. Subtracting it would pass the last date from any
            // start, so the call goes directly to the range exception; the kind given here is
            // never used.
            if (span.ticks == std::numeric_limits<int64_t>::min())
                return MakeDate(-1, 0);
            return DateAddTicks(self, -span.ticks);
        }
        DateTime DateOpAdd(DateTime date, TimeSpan span) { return DateAdd(&date, span); }
        TimeSpan DateOpSubtractDate(DateTime a, DateTime b) { return DateSubtractDate(&a, b); }
        DateTime DateOpSubtractSpan(DateTime date, TimeSpan span) { return DateSubtractSpan(&date, span); }
        bool DateOpEquality(DateTime a, DateTime b) { return Ticks(a) == Ticks(b); }
        bool DateOpLess(DateTime a, DateTime b) { return Ticks(a) < Ticks(b); }
        bool DateOpGreater(DateTime a, DateTime b) { return Ticks(a) > Ticks(b); }
        int32_t DateCompareTo(DateTime* self, DateTime other) { return Ticks(*self) < Ticks(other) ? -1 : (Ticks(*self) > Ticks(other) ? 1 : 0); }
        // The invariant culture's general pattern: "MM/dd/yyyy HH:mm:ss".
        String* DateToString(DateTime* self)
        {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d %02d:%02d:%02d", DateMonth(self), DateDay(self), DateYear(self),
                          DateHour(self), DateMinute(self), DateSecond(self));
            return StringNew(buffer);
        }

        // ---- Random: xoshiro128** seeded through splitmix64; one seed, one sequence ----

        class RandomObject : public Object
        {
        public:
            // The generator's entire state, advanced by each draw. It must be filled by Seed
            // first: from four zero words xoshiro would return zeros forever.
            uint32_t m_State[4];
        };

        void Seed(RandomObject* self, uint64_t seed)
        {
            // Each word comes from one splitmix64 step: the seed advances by a fixed amount and is
            // then mixed, so neighbouring seeds such as 1 and 2 lead to quite different states.
            // The constants and shifts determine what sequence a seed produces.
            for (uint32_t& word : self->m_State)
            {
                seed += 0x9e3779b97f4a7c15ull;
                uint64_t z = seed;
                z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
                z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
                // Keeps bits 16 to 47 of the mixed 64-bit value.
                word = uint32_t((z ^ (z >> 31)) >> 16);
            }
        }
        uint32_t NextWord(RandomObject* self)
        {
            uint32_t* s = self->m_State;
            const auto rotate = [](uint32_t x, int k) { return (x << k) | (x >> (32 - k)); };
            // The result is taken from the state before it changes, and t below keeps the old
            // s[1]. The order of the updates is part of the algorithm: moving a line changes every
            // sequence drawn from a given seed.
            const uint32_t result = rotate(s[1] * 5, 7) * 9;
            const uint32_t t = s[1] << 9;
            s[2] ^= s[0];
            s[3] ^= s[1];
            s[1] ^= s[2];
            s[0] ^= s[3];
            s[2] ^= t;
            s[3] = rotate(s[3], 11);
            return result;
        }
        // Drops one bit and divides by 2^31, so the largest result is 2147483647 / 2147483648,
        // just under 1. There are 2^31 possible values.
        double NextUnit(RandomObject* self) { return double(NextWord(self) >> 1) / 2147483648.0; }  // [0, 1)
        void RandomConstruct(RandomObject* self)
        {
            // Mixing in the object's address separates two generators constructed within the same
            // reading of the clock.
            Seed(self, uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ reinterpret_cast<uintptr_t>(self));
        }
        // Going through uint32_t first keeps a negative seed from being sign-extended: -1 seeds
        // with 4294967295.
        void RandomConstructSeed(RandomObject* self, int32_t seed) { Seed(self, uint64_t(uint32_t(seed))); }
        // A 31-bit draw can equal 0x7fffffff itself, which must not be returned; the remainder
        // turns that one value into 0 and leaves the others as they are.
        int32_t RandomNext(RandomObject* self) { return int32_t((NextWord(self) >> 1) % 0x7fffffffu); }  // [0, Int32.MaxValue)
        int32_t RandomNextRange(RandomObject* self, int32_t low, int32_t high)
        {
            if (low > high)
                RaiseRange("minValue", "'minValue' cannot be greater than maxValue.");
            // Widened to 64 bits because the distance may exceed Int32: from the lowest to the
            // highest int it is 4294967295.
            const uint64_t range = uint64_t(int64_t(high) - int64_t(low));
            // Equal bounds give that bound without drawing, so such a call does not advance the
            // sequence.
            if (!range)
                return low;
            // Scales the draw instead of taking a remainder: the top 32 bits of word * range lie
            // in 0 to range - 1. With a word of 0x80000000 and a range of 10 the offset is 5. Both
            // factors are below 2^32, so the product fits in 64 bits, and high itself is not
            // returned.
            return int32_t(int64_t(low) + int64_t(uint64_t(NextWord(self)) * range >> 32));
        }
        int32_t RandomNextMax(RandomObject* self, int32_t high)
        {
            if (high < 0)
                RaiseRange("maxValue", "'maxValue' must be greater than zero.");
            return RandomNextRange(self, 0, high);
        }
        double RandomNextDouble(RandomObject* self) { return NextUnit(self); }
        void RandomNextBytes(RandomObject* self, Array* buffer)
        {
            if (!buffer)
                RaiseArgumentNull("buffer");
            // Each byte uses up one draw and keeps its top 8 bits, so filling 5 bytes advances the
            // sequence by five words. An empty array draws nothing.
            for (size_t i = 0; i < buffer->Length(); ++i)
                buffer->Elements<uint8_t>()[i] = uint8_t(NextWord(self) >> 24);
        }

        // ---- AttributeUsageAttribute ----

        enum class AttributeTargets : int32_t
        {
            // One bit for each kind of target, so they combine with or: Class and Method together
            // are 4 + 64 = 68. All is the sum of the fifteen bits and has to grow with any bit
            // added.
            Assembly = 1, Module = 2, Class = 4, Struct = 8, Enum = 16, Constructor = 32, Method = 64, Property = 128,
            Field = 256, Event = 512, Interface = 1024, Parameter = 2048, Delegate = 4096, ReturnValue = 8192,
            GenericParameter = 16384, All = 32767,
        };

        class AttributeUsageObject : public AttributeObject
        {
        public:
            AttributeTargets m_ValidOn;
            bool m_AllowMultiple;
            bool m_Inherited;
        };
        void UsageConstruct(AttributeUsageObject* self, AttributeTargets validOn)
        {
            // Inheritance is on unless set_Inherited turns it off later. m_AllowMultiple is not
            // written here and keeps the value the object was allocated with.
            self->m_ValidOn = validOn;
            self->m_Inherited = true;
        }
        AttributeTargets UsageValidOn(AttributeUsageObject* self) { return self->m_ValidOn; }

        // System.ObsoleteAttribute: marks a member that newer code should not use, with a message;
        // an error-marked one makes its use an error rather than a warning.
        class ObsoleteObject : public AttributeObject
        {
        public:
            String* m_Message;
            bool m_Error;
        };
        void ObsoleteConstruct(ObsoleteObject* self, String* message) { self->m_Message = message; }
        void ObsoleteConstructWithError(ObsoleteObject* self, String* message, bool error)
        {
            self->m_Message = message;
            self->m_Error = error;
        }
        String* ObsoleteMessage(ObsoleteObject* self) { return self->m_Message; }
        bool ObsoleteIsError(ObsoleteObject* self) { return self->m_Error; }
        // System.Environment.GetEnvironmentVariable: the process's value, null when unset.
        String* GetEnvironmentVariable(String* name)
        {
            if (!name)
                RaiseArgumentNull("variable");
            // The converted name belongs to this function and is released once getenv has used it.
            // The value found points into the process environment, not into that buffer, so it is
            // still usable after the release.
            char* utf8 = StringToUtf8(name);
            const char* value = std::getenv(utf8);
            FreeText(utf8);
            return value ? StringNew(value) : nullptr;
        }
        // ---- Enum ----

        // The value of an enum constant or of a boxed enum or integer of that size, sign-extended.
        int64_t EnumConstantValue(int32_t size, const void* data)
        {
            // The size must be 1, 2, 4 or 8, as the default case reads eight bytes. Unsigned enums
            // are sign-extended too, so a byte of 255 reads as -1; this does not disturb
            // EnumIsDefined, which reads both sides the same way.
            switch (size)
            {
            case 1: return *static_cast<const int8_t*>(data);
            case 2: return *static_cast<const int16_t*>(data);
            case 4: return *static_cast<const int32_t*>(data);
            default: return *static_cast<const int64_t*>(data);
            }
        }

        // System.Enum.IsDefined(Type, Object): whether the value (a boxed value of the enum or of its
        // underlying type, or a constant's name) names one of the enum's constants.
        bool EnumIsDefined(TypeObject* enumType, Object* value)
        {
            if (!enumType)
                RaiseArgumentNull("enumType");
            if (!value)
                RaiseArgumentNull("value");
            Class* klass = ClassFromSystemType(enumType);
            if (!klass || !ClassIsEnum(klass))
                RaiseException(ExceptionNewArgument("Type provided must be an Enum.", "enumType"));
            Class* given = value->m_Class;
            // A string is matched against the constants' names. The literal flag leaves out fields
            // that are not constants, such as the one holding the enum's value.
            if (given == GetCoreClasses().string)
            {
                for (Field* field : klass->fields)
                    if ((field->flags & kFieldLiteral) && StringEquals(static_cast<String*>(value), field->name.c_str()))
                        return true;
                return false;
            }
            // Exact class match, with no widening: a boxed Int64 is refused for an enum based on
            // Int32. This also guarantees that the boxed value has the size read below.
            if (given != klass && given != ClassEnumBaseType(klass))
                RaiseException(ExceptionNewArgument("Object must be the same type as the enum or its underlying type.", "value"));
            const int32_t size = ClassGetValueSize(klass);
            const int64_t wanted = EnumConstantValue(size, ObjectUnbox(value));
            // Constants without storage are skipped before their value is read. The whole value
            // must match one constant, so a combination of flags such as 1 | 2 counts as defined
            // only if some constant equals 3.
            for (Field* field : klass->fields)
                if ((field->flags & kFieldLiteral) && field->staticAddress && EnumConstantValue(size, field->staticAddress) == wanted)
                    return true;
            return false;
        }

        bool UsageAllowMultiple(AttributeUsageObject* self) { return self->m_AllowMultiple; }
        void UsageSetAllowMultiple(AttributeUsageObject* self, bool value) { self->m_AllowMultiple = value; }
        bool UsageInherited(AttributeUsageObject* self) { return self->m_Inherited; }
        void UsageSetInherited(AttributeUsageObject* self, bool value) { self->m_Inherited = value; }

        // ---- GC ----

        void GCCollectAll() { GCCollect(); }
        // The bytes of the heap in use; a full collection first when asked.
        int64_t GCGetTotalMemory(bool forceFullCollection)
        {
            // Collecting first keeps unreachable objects that still occupy the heap out of the
            // figure.
            if (forceFullCollection)
                GCCollect();
            return int64_t(GCGetUsedBytes());
        }
    }

    // Registers the functions above as managed members. Method binds static members, while
    // InstanceMethod binds functions whose first parameter is the object or a pointer to the
    // value. Overloads share a managed name and differ in the C++ signature. The base exceptions
    // looked up by name have to be declared before this runs.
    void DeclareLibrarySystem(Image* image)
    {
        using namespace system;
        CoreClasses& core = GetCoreClasses();
        const uint32_t sealedSerializable = kClassPublic | kClassSealed | kClassSerializable;

        DeclareDerivedClass(image, "System.Runtime.InteropServices", "MarshalDirectiveException",
                            GetCoreClass("System", "SystemException"), kClassPublic | kClassSerializable);
        auto uriFormat = DeclareDerivedClass(image, "System", "UriFormatException", GetCoreClass("System", "FormatException"), kClassPublic | kClassSerializable);
        (void)uriFormat;
        // Sealed together with abstract is how metadata expresses a static class: it can be
        // neither instantiated nor derived from. Math and GC are declared the same way.
        auto environment = DeclareDerivedClass(image, "System", "Environment", core.object, kClassPublic | kClassSealed | kClassAbstract);
        environment.Method<&GetEnvironmentVariable>("GetEnvironmentVariable");

        auto math = DeclareDerivedClass(image, "System", "Math", core.object, kClassPublic | kClassSealed | kClassAbstract);
        math.Constant("PI", 3.14159265358979323846);
        math.Constant("E", 2.7182818284590452354);
        math.Method<&AbsInt>("Abs");
        math.Method<&AbsFloat>("Abs");
        math.Method<&AbsDouble>("Abs");
        math.Method<&Min<int32_t>>("Min");
        math.Method<&Min<int64_t>>("Min");
        math.Method<&Min<float>>("Min");
        math.Method<&Min<double>>("Min");
        math.Method<&Max<int32_t>>("Max");
        math.Method<&Max<int64_t>>("Max");
        math.Method<&Max<float>>("Max");
        math.Method<&Max<double>>("Max");
        math.Method<&Clamp<int32_t>>("Clamp");
        math.Method<&Clamp<float>>("Clamp");
        math.Method<&Clamp<double>>("Clamp");
        math.Method<&Sign<int32_t>>("Sign");
        math.Method<&Sign<float>>("Sign");
        math.Method<&Sign<double>>("Sign");
        math.Method<&Sqrt>("Sqrt");
        math.Method<&Pow>("Pow");
        math.Method<&Sin>("Sin");
        math.Method<&Cos>("Cos");
        math.Method<&Tan>("Tan");
        math.Method<&Asin>("Asin");
        math.Method<&Acos>("Acos");
        math.Method<&Atan>("Atan");
        math.Method<&Atan2>("Atan2");
        math.Method<&Exp>("Exp");
        math.Method<&Log>("Log");
        math.Method<&LogBase>("Log");
        math.Method<&Log10>("Log10");
        math.Method<&Floor>("Floor");
        math.Method<&Ceiling>("Ceiling");
        math.Method<&Truncate>("Truncate");
        math.Method<&Round>("Round");
        math.Method<&RoundDigits>("Round");

        auto span = DeclareValueType<TimeSpan>(image, "System", "TimeSpan", sealedSerializable);
        span.Field("_ticks", &TimeSpan::ticks, kFieldPrivate);
        span.Constant("TicksPerMillisecond", kTicksPerMillisecond);
        span.Constant("TicksPerSecond", kTicksPerSecond);
        span.Constant("TicksPerMinute", kTicksPerMinute);
        span.Constant("TicksPerHour", kTicksPerHour);
        span.Constant("TicksPerDay", kTicksPerDay);
        // The metadata receives the address of this variable, so it needs static storage; a local
        // would be gone once the declaration returns.
        static TimeSpan s_Zero{0};
        span.StaticField("Zero", &s_Zero, kFieldPublic | kFieldInitOnly);
        span.InstanceMethod<&SpanConstruct>(".ctor");
        span.InstanceMethod<&SpanConstructTime>(".ctor");
        span.InstanceMethod<&SpanConstructDays>(".ctor");
        span.Method<&FromTicks>("FromTicks");
        span.Method<&FromMilliseconds>("FromMilliseconds");
        span.Method<&FromSeconds>("FromSeconds");
        span.Method<&FromMinutes>("FromMinutes");
        span.Method<&FromHours>("FromHours");
        span.Method<&FromDays>("FromDays");
        span.InstanceMethod<&SpanTicks>("get_Ticks");
        span.InstanceMethod<&SpanDays>("get_Days");
        span.InstanceMethod<&SpanHours>("get_Hours");
        span.InstanceMethod<&SpanMinutes>("get_Minutes");
        span.InstanceMethod<&SpanSeconds>("get_Seconds");
        span.InstanceMethod<&SpanMilliseconds>("get_Milliseconds");
        span.InstanceMethod<&SpanTotalDays>("get_TotalDays");
        span.InstanceMethod<&SpanTotalHours>("get_TotalHours");
        span.InstanceMethod<&SpanTotalMinutes>("get_TotalMinutes");
        span.InstanceMethod<&SpanTotalSeconds>("get_TotalSeconds");
        span.InstanceMethod<&SpanTotalMilliseconds>("get_TotalMilliseconds");
        span.InstanceMethod<&SpanAdd>("Add");
        span.InstanceMethod<&SpanSubtract>("Subtract");
        span.InstanceMethod<&SpanNegate>("Negate");
        span.InstanceMethod<&SpanCompareTo>("CompareTo");
        span.InstanceMethod<&SpanToString>("ToString", kMethodPublic | kMethodVirtual);
        // Compilers of managed languages turn operators into calls to these fixed op_ names, so
        // the spelling matters as much as the signature.
        span.Method<&SpanOpAdd>("op_Addition");
        span.Method<&SpanOpSubtract>("op_Subtraction");
        span.Method<&SpanOpNegate>("op_UnaryNegation");
        span.Method<&SpanOpEquality>("op_Equality");
        span.Method<&SpanOpLess>("op_LessThan");
        span.Method<&SpanOpGreater>("op_GreaterThan");

        auto date = DeclareValueType<DateTime>(image, "System", "DateTime", sealedSerializable);
        date.Field("_dateData", &DateTime::data, kFieldPrivate);
        date.InstanceMethod<&DateConstructTicks>(".ctor");
        date.InstanceMethod<&DateConstructDay>(".ctor");
        date.InstanceMethod<&DateConstructTime>(".ctor");
        date.Method<&Now>("get_Now");
        date.Method<&UtcNow>("get_UtcNow");
        date.InstanceMethod<&DateTicks>("get_Ticks");
        date.InstanceMethod<&DateYear>("get_Year");
        date.InstanceMethod<&DateMonth>("get_Month");
        date.InstanceMethod<&DateDay>("get_Day");
        date.InstanceMethod<&DateHour>("get_Hour");
        date.InstanceMethod<&DateMinute>("get_Minute");
        date.InstanceMethod<&DateSecond>("get_Second");
        date.InstanceMethod<&DateMillisecond>("get_Millisecond");
        date.InstanceMethod<&DateAdd>("Add");
        date.InstanceMethod<&DateAddTicks>("AddTicks");
        date.InstanceMethod<&DateAddMilliseconds>("AddMilliseconds");
        date.InstanceMethod<&DateAddSeconds>("AddSeconds");
        date.InstanceMethod<&DateAddMinutes>("AddMinutes");
        date.InstanceMethod<&DateAddHours>("AddHours");
        date.InstanceMethod<&DateAddDays>("AddDays");
        date.InstanceMethod<&DateSubtractDate>("Subtract");
        date.InstanceMethod<&DateSubtractSpan>("Subtract");
        date.InstanceMethod<&DateCompareTo>("CompareTo");
        date.InstanceMethod<&DateToString>("ToString", kMethodPublic | kMethodVirtual);
        date.Method<&DateOpAdd>("op_Addition");
        // Two overloads told apart by the second operand: a date minus a date gives a TimeSpan, a
        // date minus a span gives a DateTime.
        date.Method<&DateOpSubtractDate>("op_Subtraction");
        date.Method<&DateOpSubtractSpan>("op_Subtraction");
        date.Method<&DateOpEquality>("op_Equality");
        date.Method<&DateOpLess>("op_LessThan");
        date.Method<&DateOpGreater>("op_GreaterThan");

        auto random = DeclareClass<RandomObject>(image, "System", "Random", nullptr, kClassPublic | kClassSerializable);
        random.InstanceMethod<&RandomConstruct>(".ctor");
        random.InstanceMethod<&RandomConstructSeed>(".ctor");
        random.InstanceMethod<&RandomNext>("Next", kMethodPublic | kMethodVirtual);
        random.InstanceMethod<&RandomNextMax>("Next", kMethodPublic | kMethodVirtual);
        random.InstanceMethod<&RandomNextRange>("Next", kMethodPublic | kMethodVirtual);
        random.InstanceMethod<&RandomNextDouble>("NextDouble", kMethodPublic | kMethodVirtual);
        // The C++ parameter is a bare Array*, which says nothing of the element type, so the
        // managed signature is given byte[] explicitly. The function writes single bytes and
        // depends on that.
        random.InstanceMethod<&RandomNextBytes>("NextBytes", kMethodPublic | kMethodVirtual).Param(0, ArrayOf(core.byte));

        // Declared ahead of the attribute class below, whose constructor and field use this enum.
        // The constants are typed as the enum itself, and just a part of the C++ enumerators is
        // published.
        auto targets = DeclareEnum<AttributeTargets>(image, "System", "AttributeTargets", sealedSerializable);
        targets.Constant("Class", AttributeTargets::Class, targets.Get());
        targets.Constant("Struct", AttributeTargets::Struct, targets.Get());
        targets.Constant("Enum", AttributeTargets::Enum, targets.Get());
        targets.Constant("Method", AttributeTargets::Method, targets.Get());
        targets.Constant("Property", AttributeTargets::Property, targets.Get());
        targets.Constant("Field", AttributeTargets::Field, targets.Get());
        targets.Constant("Interface", AttributeTargets::Interface, targets.Get());
        targets.Constant("All", AttributeTargets::All, targets.Get());
        auto usage = DeclareClass<AttributeUsageObject>(image, "System", "AttributeUsageAttribute", core.attribute, sealedSerializable);
        usage.Field("m_AttributeTarget", &AttributeUsageObject::m_ValidOn, kFieldPrivate);
        usage.Field("m_AllowMultiple", &AttributeUsageObject::m_AllowMultiple, kFieldPrivate);
        usage.Field("m_Inherited", &AttributeUsageObject::m_Inherited, kFieldPrivate);
        usage.InstanceMethod<&UsageConstruct>(".ctor");
        usage.InstanceMethod<&UsageValidOn>("get_ValidOn");
        usage.InstanceMethod<&UsageAllowMultiple>("get_AllowMultiple");
        usage.InstanceMethod<&UsageSetAllowMultiple>("set_AllowMultiple");
        usage.InstanceMethod<&UsageInherited>("get_Inherited");
        usage.InstanceMethod<&UsageSetInherited>("set_Inherited");
        // Adds a member to the core library's existing Enum class instead of declaring a new one,
        // so that class must already be set up in the core classes.
        ClassBuilder<void>(core.enumClass).Method<&EnumIsDefined>("IsDefined");
        auto gc = DeclareDerivedClass(image, "System", "GC", core.object, kClassPublic | kClassSealed | kClassAbstract);
        gc.Method<&GCSuppressFinalize>("SuppressFinalize");
        gc.Method<&GCCollectAll>("Collect");
        gc.Method<&GCGetTotalMemory>("GetTotalMemory");
        auto obsolete = DeclareClass<ObsoleteObject>(image, "System", "ObsoleteAttribute", core.attribute, sealedSerializable);
        obsolete.Field("_message", &ObsoleteObject::m_Message, kFieldPrivate);
        obsolete.Field("_error", &ObsoleteObject::m_Error, kFieldPrivate);
        obsolete.InstanceMethod<&ObsoleteConstruct>(".ctor");
        obsolete.InstanceMethod<&ObsoleteConstructWithError>(".ctor");
        obsolete.InstanceMethod<&ObsoleteMessage>("get_Message");
        obsolete.InstanceMethod<&ObsoleteIsError>("get_IsError");
    }
}
