// System.Guid, System.IO.SeekOrigin, System.IO.Stream and System.IO.MemoryStream.
#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/Library/ManagedLibraryDeclare.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

namespace managed
{
    namespace
    {
        // ---- Guid ----
        int HexDigit(char16_t c)
        {
            // The three ranges are tested separately because the digits and the two letter cases
            // are not adjacent in the code table. For 'b' the result is 98 - 97 + 10 = 11. The -1
            // at the end lies outside 0 to 15, so callers can tell a bad character from the digit
            // 0.
            if (c >= u'0' && c <= u'9')
                return c - u'0';
            if (c >= u'a' && c <= u'f')
                return c - u'a' + 10;
            if (c >= u'A' && c <= u'F')
                return c - u'A' + 10;
            return -1;
        }

        // These are the six ASCII blanks. Other Unicode spaces do not count, so a text padded with
        // a no-break space fails to parse.
        bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

        // The 32 digits of the text in order, when it has one of the forms N, D, B or P.
        bool GuidDigits(const char16_t* text, int32_t length, uint8_t digits[32])
        {
            // begin and end narrow to the part of the text without outer blanks. A text of blanks
            // alone ends with begin == end and is refused by the size test below. On a false
            // return digits may be partly filled, so callers must not use it.
            int32_t begin = 0;
            int32_t end = length;
            while (begin < end && IsSpace(text[begin]))
                ++begin;
            while (end > begin && IsSpace(text[end - 1]))
                --end;
            // A bracketed text is 36 characters plus the pair, so 38. Brackets around 32 digits
            // without dashes make 34 and are refused, as is a pair that does not match, such as
            // '{' with ')'.
            if (end - begin == 38 && ((text[begin] == u'{' && text[end - 1] == u'}') || (text[begin] == u'(' && text[end - 1] == u')')))
            {
                ++begin;
                --end;
            }
            const int32_t size = end - begin;
            // The size alone decides the form: 36 must have dashes, 32 must have none. In the
            // 32-character form a dash reaches HexDigit and fails there.
            const bool dashed = size == 36;
            if (size != 32 && !dashed)
                return false;
            int32_t count = 0;
            for (int32_t i = 0; i < size; ++i)
            {
                const char16_t c = text[begin + i];
                // The groups are 8-4-4-4-12 digits, which puts the dashes at 8, 8+1+4 = 13, 18 and
                // 23, counted from the first digit after any bracket.
                if (dashed && (i == 8 || i == 13 || i == 18 || i == 23))
                {
                    if (c != u'-')
                        return false;
                    continue;
                }
                const int digit = HexDigit(c);
                if (digit < 0)
                    return false;
                digits[count++] = uint8_t(digit);
            }
            return count == 32;
        }

        GuidValue GuidFromDigits(const uint8_t digits[32])
        {
            // Reads count digits from first as one number, highest digit first: the digits 1, 10,
            // 2 give 1, then 0x1a, then 0x1a2. Each entry must already be 0 to 15, as GuidDigits
            // leaves it, because the bits are merged with an or.
            auto read = [&](int first, int count) {
                uint64_t value = 0;
                for (int i = 0; i < count; ++i)
                    value = value << 4 | digits[first + i];
                return value;
            };
            GuidValue guid{};
            guid.a = uint32_t(read(0, 8));
            guid.b = uint16_t(read(8, 4));
            guid.c = uint16_t(read(12, 4));
            // The last 16 digits become eight separate bytes in text order: d[0] comes from digits
            // 16 and 17, d[7] from digits 30 and 31.
            for (int i = 0; i < 8; ++i)
                guid.d[i] = uint8_t(read(16 + 2 * i, 2));
            return guid;
        }

        // GuidParse raises on null or malformed text before the assignment takes place, so a
        // failed construction leaves *self as it was.
        void GuidConstructString(GuidValue* self, String* text) { *self = GuidParse(text); }
        GuidValue GuidParseStatic(String* text) { return GuidParse(text); }
        bool GuidTryParse(String* text, GuidValue& result)
        {
            uint8_t digits[32];
            if (text == nullptr || !GuidDigits(text->Chars(), text->Length(), digits))
            {
                // result is written on the failing path too, so the caller gets the all-zero Guid
                // and not leftover memory. Null counts as a failed parse here, whereas GuidParse
                // raises for it.
                result = GuidValue{};
                return false;
            }
            result = GuidFromDigits(digits);
            return true;
        }
        bool GuidEqualsGuid(GuidValue* self, GuidValue other) { return GuidEquals(*self, other); }
        bool GuidEqualsObject(GuidValue* self, Object* other)
        {
            // The order of the tests matters: null is ruled out before the class is read, and the
            // class is compared before the unboxed bytes are taken for a GuidValue. A boxed value
            // of another type is therefore unequal and raises nothing.
            return other != nullptr && ObjectGetClass(other) == ClassOf<GuidValue>() && GuidEquals(*self, *static_cast<GuidValue*>(ObjectUnbox(other)));
        }
        int32_t GuidHashCode(GuidValue* self)
        {
            // Folds the 16 bytes as four 32-bit words. It reads the same bytes that GuidEquals
            // compares, so equal Guids have equal hashes; a change to one of the two must keep
            // that.
            uint32_t words[4];
            std::memcpy(words, self, sizeof(words));
            return int32_t(words[0] ^ words[1] ^ words[2] ^ words[3]);
        }
        bool GuidOpEquality(GuidValue a, GuidValue b) { return GuidEquals(a, b); }
        bool GuidOpInequality(GuidValue a, GuidValue b) { return !GuidEquals(a, b); }
        String* GuidToStringDefault(GuidValue* self) { return GuidToString(*self, 'D'); }
        String* GuidToStringFormat(GuidValue* self, String* format)
        {
            // Null and empty both mean the dashed form, and this test must come before the first
            // character is read.
            if (format == nullptr || format->Length() == 0)
                return GuidToString(*self, 'D');
            const char16_t c = format->Chars()[0];
            if (format->Length() != 1 || (c != u'N' && c != u'n' && c != u'D' && c != u'd' && c != u'B' && c != u'b' && c != u'P' && c != u'p'))
                RaiseByName("System", "FormatException", "The format of a Guid is one of \"N\", \"D\", \"B\" or \"P\".");
            // Clearing bit 0x20 turns a lower-case ASCII letter into its capital, for instance 'd'
            // 0x64 into 'D' 0x44. GuidToString compares with capitals, and the test above has
            // already limited c to the eight accepted letters.
            return GuidToString(*self, char(c & ~0x20));
        }

        // ---- Stream ----
        Method* g_CanRead = nullptr;
        // These Method pointers are null until DeclareLibraryGuidAndStreams stores the abstract
        // Stream methods in them. The native Stream functions further down need that to have
        // happened first.
        Method* g_CanSeek = nullptr;
        Method* g_Length = nullptr;
        Method* g_Read = nullptr;
        Method* g_Seek = nullptr;

        Object* Dispatch(StreamObject* stream, Method* method, void** args)
        {
            if (stream == nullptr)
                RaiseNullReference("The stream is null.");
            // The stored method is the abstract one on Stream, so the override of the object's own
            // class is looked up for each call. args holds the address of a value argument but the
            // reference itself for an object; the result comes back boxed.
            return RuntimeInvoke(ObjectGetVirtualMethod(stream, method), stream, args, nullptr);
        }

        void StreamConstruct(StreamObject*) {}
        // Close and Dispose end in the virtual Dispose(bool), which a stream overrides.
        void StreamDisposeBool(StreamObject*, bool) {}
        void StreamClose(StreamObject* self)
        {
            // Stream declares two methods named Dispose, and the parameter count of 1 picks the
            // one taking a bool. The lookup runs on the first close and is kept in the static, so
            // the class must have been declared by then.
            static Method* dispose = ClassGetMethodFromName(ClassOf<StreamObject>(), "Dispose", 1);
            bool disposing = true;
            void* args[] = {&disposing};
            (void)Dispatch(self, dispose, args);
        }
        // There is nothing to push out at this level. MemoryStream keeps this version, since its
        // writes land in the buffer at once.
        void StreamFlush(StreamObject*) {}

        // ---- MemoryStream ----
        [[noreturn]] void RaiseClosed() { RaiseByName("System", "ObjectDisposedException", "Cannot access a closed Stream."); }
        void RequireOpen(MemoryStreamObject* self)
        {
            // Closing clears just this flag and keeps the buffer, so each operation that must fail
            // on a closed stream has to call this guard itself.
            if (!self->m_IsOpen)
                RaiseClosed();
        }
        Class* ByteClass() { return GetCoreClass("System", "Byte"); }

        void MemoryConstructCapacity(MemoryStreamObject* self, int32_t capacity)
        {
            if (capacity < 0)
                RaiseException(ExceptionNewArgument("The capacity is negative.", "capacity"));
            // The capacity is room, not content: m_Length is not raised, so a stream built with
            // capacity 100 still reads as empty. Of the constructors, this path is the one that
            // sets m_Expandable.
            self->m_Buffer = ArrayNew(ByteClass(), size_t(capacity));
            self->m_Capacity = capacity;
            self->m_Expandable = true;
            self->m_Writable = true;
            self->m_IsOpen = true;
        }
        void MemoryConstruct(MemoryStreamObject* self) { MemoryConstructCapacity(self, 0); }
        void MemoryConstructBufferWritable(MemoryStreamObject* self, Array* buffer, bool writable)
        {
            if (buffer == nullptr)
                RaiseArgumentNull("buffer");
            // The stream works on the caller's array and makes no copy, so writes show up in that
            // array and changes to it show up in reads. The whole array counts as content.
            // m_Expandable is not set here, and EnsureCapacity refuses to go past the array's end
            // unless it is.
            self->m_Buffer = buffer;
            self->m_Length = self->m_Capacity = int32_t(buffer->Length());
            self->m_Writable = writable;
            self->m_IsOpen = true;
        }
        void MemoryConstructBuffer(MemoryStreamObject* self, Array* buffer) { MemoryConstructBufferWritable(self, buffer, true); }

        // The three capability queries answer false on a closed stream and do not raise, unlike
        // the length and position.
        bool MemoryCanRead(MemoryStreamObject* self) { return self->m_IsOpen; }
        bool MemoryCanSeek(MemoryStreamObject* self) { return self->m_IsOpen; }
        bool MemoryCanWrite(MemoryStreamObject* self) { return self->m_IsOpen && self->m_Writable; }
        int64_t MemoryLength(MemoryStreamObject* self)
        {
            RequireOpen(self);
            return self->m_Length;
        }
        int64_t MemoryPosition(MemoryStreamObject* self)
        {
            RequireOpen(self);
            return self->m_Position;
        }
        void MemorySetPosition(MemoryStreamObject* self, int64_t position)
        {
            RequireOpen(self);
            // A position past the length is allowed. Reads there return 0 bytes, and a later write
            // fills the gap with zeros. The upper bound keeps the narrowing cast below exact.
            if (position < 0 || position > INT32_MAX)
                RaiseException(ExceptionNewArgument("The position lies outside what a memory stream can hold.", "value"));
            self->m_Position = int32_t(position);
        }

        void CheckBufferRange(Array* buffer, int32_t offset, int32_t count)
        {
            if (buffer == nullptr)
                RaiseArgumentNull("buffer");
            // The signs are tested first, because a negative value cast to size_t would become
            // huge. Two non-negative 32-bit values add up to at most 2^32 - 2, so the sum cannot
            // wrap. Offset 4 with count 4 fits a buffer of 8; offset 5 does not.
            if (offset < 0 || count < 0 || size_t(offset) + size_t(count) > buffer->Length())
                RaiseException(ExceptionNewArgument("The offset and count do not lie within the buffer.", "count"));
        }

        int32_t MemoryRead(MemoryStreamObject* self, Array* buffer, int32_t offset, int32_t count)
        {
            CheckBufferRange(buffer, offset, count);
            RequireOpen(self);
            // The position may lie past the length, and the difference would then be negative, so
            // it counts as 0. With length 10 and position 7, a request for 5 bytes gets 3; the
            // next one gets 0, which marks the end.
            const int32_t available = self->m_Length > self->m_Position ? self->m_Length - self->m_Position : 0;
            const int32_t n = count < available ? count : available;
            // memmove, because the target may be the very array the stream was built on, and the
            // two ranges can then overlap.
            if (n > 0)
                std::memmove(buffer->Elements<uint8_t>() + offset, self->m_Buffer->Elements<uint8_t>() + self->m_Position, size_t(n));
            self->m_Position += n;
            return n;
        }

        // Grows the buffer (doubling) so that it holds size bytes.
        void EnsureCapacity(MemoryStreamObject* self, int64_t size)
        {
            // Callers pass the end they need as 64 bits, so a sum above INT32_MAX arrives here
            // unwrapped and is refused below. A fixed buffer raises only when it would really have
            // to grow.
            if (size <= self->m_Capacity)
                return;
            if (!self->m_Expandable)
                RaiseByName("System", "NotSupportedException", "The memory stream cannot grow its buffer.");
            if (size > INT32_MAX)
                RaiseByName("System.IO", "IOException", "The stream would grow past what a memory stream can hold.");
            // The doubling is done in 64 bits because it can pass INT32_MAX. From capacity 0, size
            // 1 gives 256. From 256, size 1000 gives 512, which is too small and becomes 1000.
            // From 1,500,000,000 the doubled 3,000,000,000 is cut to 2,147,483,647, which still
            // holds size because size was checked against the same limit.
            int64_t capacity = self->m_Capacity < 256 ? 256 : int64_t(self->m_Capacity) * 2;
            if (capacity < size)
                capacity = size;
            if (capacity > INT32_MAX)
                capacity = INT32_MAX;
            Array* grown = ArrayNew(ByteClass(), size_t(capacity));
            // Just the first m_Length bytes are content, so the rest of the old buffer is not
            // carried over. The buffer is replaced here, so callers must fetch its element pointer
            // after this call.
            if (self->m_Length > 0)
                std::memcpy(grown->Data(), self->m_Buffer->Data(), size_t(self->m_Length));
            self->m_Buffer = grown;
            self->m_Capacity = int32_t(capacity);
        }

        void MemoryWrite(MemoryStreamObject* self, Array* buffer, int32_t offset, int32_t count)
        {
            CheckBufferRange(buffer, offset, count);
            RequireOpen(self);
            if (!self->m_Writable)
                RaiseByName("System", "NotSupportedException", "The memory stream is not writable.");
            // Widened before adding: position 2,147,483,647 plus count 1 would overflow 32 bits.
            // The room is secured before any state changes, so a refused growth leaves position,
            // length and content as they were.
            const int64_t end = int64_t(self->m_Position) + count;
            EnsureCapacity(self, end);
            // Bytes past the length can be left over from before a SetLength that shortened the
            // stream. With length 10 and position 15, bytes 10 to 14 are cleared so that the old
            // data does not reappear.
            if (self->m_Position > self->m_Length)
                std::memset(self->m_Buffer->Elements<uint8_t>() + self->m_Length, 0, size_t(self->m_Position - self->m_Length));
            if (count > 0)
                std::memmove(self->m_Buffer->Elements<uint8_t>() + self->m_Position, buffer->Elements<uint8_t>() + offset, size_t(count));
            // The length grows just when the write ended past it; overwriting in the middle leaves
            // it alone.
            self->m_Position = int32_t(end);
            if (self->m_Position > self->m_Length)
                self->m_Length = self->m_Position;
        }

        int64_t MemorySeek(MemoryStreamObject* self, int64_t offset, int32_t origin)
        {
            RequireOpen(self);
            int64_t base = 0;
            // With length 10, origin 2 and offset -3 the new position is 7. The origin arrives as
            // a plain integer, so a value outside the enum is possible and is refused.
            switch (origin)
            {
                case 0: base = 0; break;
                case 1: base = self->m_Position; break;
                case 2: base = self->m_Length; break;
                default: RaiseException(ExceptionNewArgument("The seek origin is not Begin, Current or End.", "loc"));
            }
            // base lies in 0 .. 2^31 - 1, so only a positive offset can overflow the sum.
            if (offset > 0 && base > INT64_MAX - offset)
                RaiseException(ExceptionNewArgument("The position lies outside what a memory stream can hold.", "offset"));
            const int64_t position = base + offset;
            // m_Position is assigned after all the checks, so a failed seek leaves it where it
            // was. Too low raises IOException, too high an argument exception.
            if (position < 0)
                RaiseByName("System.IO", "IOException", "An attempt was made to move the position before the beginning of the stream.");
            if (position > INT32_MAX)
                RaiseException(ExceptionNewArgument("The position lies outside what a memory stream can hold.", "offset"));
            self->m_Position = int32_t(position);
            return position;
        }

        void MemorySetLength(MemoryStreamObject* self, int64_t length)
        {
            RequireOpen(self);
            if (!self->m_Writable)
                RaiseByName("System", "NotSupportedException", "The memory stream is not writable.");
            if (length < 0 || length > INT32_MAX)
                RaiseException(ExceptionNewArgument("The length lies outside what a memory stream can hold.", "value"));
            // Growing comes first, since the clearing below needs the room and must act on the new
            // buffer. Shrinking returns from EnsureCapacity at once and keeps the buffer and its
            // capacity.
            EnsureCapacity(self, length);
            if (length > self->m_Length)
                std::memset(self->m_Buffer->Elements<uint8_t>() + self->m_Length, 0, size_t(length - self->m_Length));
            self->m_Length = int32_t(length);
            // Shortening pulls the position back to the new end: at length 100 and position 80, a
            // new length of 10 leaves the position at 10. A longer length does not advance it.
            if (self->m_Position > self->m_Length)
                self->m_Position = self->m_Length;
        }

        Array* MemoryToArray(MemoryStreamObject* self)
        {
            // There is no RequireOpen here, so the content can still be taken after the stream was
            // closed. The result is a new array of exactly m_Length bytes, without the spare
            // capacity.
            Array* copy = ArrayNew(ByteClass(), size_t(self->m_Length));
            if (self->m_Length > 0)
                std::memcpy(copy->Data(), self->m_Buffer->Data(), size_t(self->m_Length));
            return copy;
        }
        void MemoryDispose(MemoryStreamObject* self, bool) { self->m_IsOpen = false; }

        template <class T>
        T Unboxed(Object* boxed)
        {
            // T must be the exact type the invoked method returns, such as int64_t for get_Length
            // and int32_t for Read; the cast does not check it.
            return *static_cast<T*>(ObjectUnbox(boxed));
        }
    }

    GuidValue GuidParse(String* text)
    {
        // Null and malformed text raise different exceptions, so null is tested before GuidDigits,
        // which would read the text.
        if (text == nullptr)
            RaiseArgumentNull("input");
        uint8_t digits[32];
        if (!GuidDigits(text->Chars(), text->Length(), digits))
            RaiseByName("System", "FormatException", "The text is not a Guid of 32 hexadecimal digits, with or without separators.");
        return GuidFromDigits(digits);
    }

    String* GuidToString(const GuidValue& guid, char format)
    {
        static const char kDigits[] = "0123456789abcdef";
        std::string text;
        auto put = [&](uint64_t value, int digits) {
            // Writes a fixed number of digits from the highest down, so leading zeros stay: the
            // value 0x1a with 4 digits gives "001a". Dropping them would shift the groups and make
            // the text unreadable to GuidDigits.
            for (int i = digits - 1; i >= 0; --i)
                text += kDigits[(value >> (4 * i)) & 0xF];
        };
        // Expects the format as a capital letter. 'N' gives 32 characters, 'D' 36, and 'B' and 'P'
        // 38, and GuidParse accepts each of them again.
        const bool dashes = format != 'N';
        if (format == 'B')
            text += '{';
        else if (format == 'P')
            text += '(';
        put(guid.a, 8);
        if (dashes)
            text += '-';
        put(guid.b, 4);
        if (dashes)
            text += '-';
        put(guid.c, 4);
        if (dashes)
            text += '-';
        put(guid.d[0], 2);
        put(guid.d[1], 2);
        if (dashes)
            text += '-';
        for (int i = 2; i < 8; ++i)
            put(guid.d[i], 2);
        if (format == 'B')
            text += '}';
        else if (format == 'P')
            text += ')';
        return StringNew(text.c_str());
    }

    // Comparing raw bytes equals comparing the fields as long as they fill the struct without
    // padding; a new field must keep it that way.
    bool GuidEquals(const GuidValue& a, const GuidValue& b) { return std::memcmp(&a, &b, sizeof(GuidValue)) == 0; }

    bool StreamCanRead(StreamObject* stream) { return Unboxed<bool>(Dispatch(stream, g_CanRead, nullptr)); }
    bool StreamCanSeek(StreamObject* stream) { return Unboxed<bool>(Dispatch(stream, g_CanSeek, nullptr)); }
    int64_t StreamGetLength(StreamObject* stream) { return Unboxed<int64_t>(Dispatch(stream, g_Length, nullptr)); }
    int32_t StreamRead(StreamObject* stream, Array* buffer, int32_t offset, int32_t count)
    {
        // The array is passed as the reference itself and the two integers by address, as Dispatch
        // expects. They are parameters of this function, so they live until the call returns.
        void* args[] = {buffer, &offset, &count};
        return Unboxed<int32_t>(Dispatch(stream, g_Read, args));
    }
    int64_t StreamSeek(StreamObject* stream, int64_t offset, int32_t origin)
    {
        void* args[] = {&offset, &origin};
        return Unboxed<int64_t>(Dispatch(stream, g_Seek, args));
    }

    void DeclareLibraryGuidAndStreams(Image* image)
    {
        // The order of the declarations matters. IOException declared here is the class
        // DeclareLibraryFiles looks up by name as the base of FileNotFoundException, so this
        // function has to run before that one. Within it, SeekOrigin precedes Stream, whose Seek
        // uses it, and Stream precedes MemoryStream, which derives from it.
        const uint32_t sealedSerializable = kClassPublic | kClassSealed | kClassSerializable;
        Class* object = GetCoreClass("System", "Object");
        Class* byteArray = ArrayClassOf(GetCoreClass("System", "Byte"), 1);
        const TypeRef boolean{GetCoreClass("System", "Boolean")};
        const TypeRef int32{GetCoreClass("System", "Int32")};
        const TypeRef int64{GetCoreClass("System", "Int64")};
        const TypeRef voidType{GetCoreClass("System", "Void")};

        auto guid = DeclareValueType<GuidValue>(image, "System", "Guid", sealedSerializable);
        guid.Field("_a", &GuidValue::a, kFieldPrivate);
        guid.Field("_b", &GuidValue::b, kFieldPrivate);
        guid.Field("_c", &GuidValue::c, kFieldPrivate);
        static const char* const kByteNames[8] = {"_d", "_e", "_f", "_g", "_h", "_i", "_j", "_k"};
        // The eight bytes are one array in C++ but separate fields in the managed class, so their
        // offsets are given by hand: the object header, then 8 bytes for a, b and c, then the
        // index. "_k" therefore lies at header + 15.
        for (int32_t i = 0; i < 8; ++i)
            guid.FieldAt(kByteNames[i], TypeRef{GetCoreClass("System", "Byte")}, int32_t(sizeof(Object)) + 8 + i, kFieldPrivate);
        // Static, because the address is handed to the class and must stay valid after this
        // function returns.
        static GuidValue s_Empty{};
        guid.StaticField("Empty", &s_Empty, kFieldPublic | kFieldInitOnly);
        guid.InstanceMethod<&GuidConstructString>(".ctor");
        guid.Method<&GuidParseStatic>("Parse");
        guid.Method<&GuidTryParse>("TryParse");
        guid.InstanceMethod<&GuidEqualsGuid>("Equals");
        // The virtual Equals, GetHashCode and ToString serve callers that hold a boxed Guid as an
        // object. The overload taking a Guid saves boxing the argument.
        guid.InstanceMethod<&GuidEqualsObject>("Equals", kMethodPublic | kMethodVirtual);
        guid.InstanceMethod<&GuidHashCode>("GetHashCode", kMethodPublic | kMethodVirtual);
        guid.InstanceMethod<&GuidToStringDefault>("ToString", kMethodPublic | kMethodVirtual);
        guid.InstanceMethod<&GuidToStringFormat>("ToString");
        guid.Method<&GuidOpEquality>("op_Equality");
        guid.Method<&GuidOpInequality>("op_Inequality");

        // The stream's input and output failures.
        auto ioException = DeclareDerivedClass(image, "System.IO", "IOException", GetCoreClass("System", "SystemException"), kClassPublic | kClassSerializable);
        (void)ioException;

        auto origin = DeclareEnum<SeekOrigin>(image, "System.IO", "SeekOrigin");
        origin.Constant("Begin", SeekOrigin::Begin);
        origin.Constant("Current", SeekOrigin::Current);
        origin.Constant("End", SeekOrigin::End);
        const TypeRef originType{origin.Get()};

        auto stream = DeclareClass<StreamObject>(image, "System.IO", "Stream", object, kClassPublic | kClassAbstract | kClassSerializable);
        stream.InstanceMethod<&StreamConstruct>(".ctor");
        // The results of five of these declarations are kept for the native Stream functions. A
        // new native wrapper needs its own stored method here.
        g_CanRead = stream.AbstractMethod("get_CanRead", {}, boolean).Get();
        g_CanSeek = stream.AbstractMethod("get_CanSeek", {}, boolean).Get();
        stream.AbstractMethod("get_CanWrite", {}, boolean);
        g_Length = stream.AbstractMethod("get_Length", {}, int64).Get();
        stream.AbstractMethod("get_Position", {}, int64);
        stream.AbstractMethod("set_Position", {int64}, voidType);
        g_Read = stream.AbstractMethod("Read", {TypeRef{byteArray}, int32, int32}, int32).Get();
        stream.AbstractMethod("Write", {TypeRef{byteArray}, int32, int32}, voidType);
        g_Seek = stream.AbstractMethod("Seek", {int64, originType}, int64).Get();
        stream.AbstractMethod("SetLength", {int64}, voidType);
        stream.InstanceMethod<&StreamFlush>("Flush", kMethodPublic | kMethodVirtual);
        stream.InstanceMethod<&StreamDisposeBool>("Dispose", kMethodPublic | kMethodVirtual);
        stream.InstanceMethod<&StreamClose>("Close", kMethodPublic | kMethodVirtual);
        // Close and the Dispose without parameters share one function, which ends in
        // Dispose(bool). A derived stream overrides that one method to take part in both.
        stream.InstanceMethod<&StreamClose>("Dispose");

        auto memory = DeclareClass<MemoryStreamObject>(image, "System.IO", "MemoryStream", stream.Get(), kClassPublic | kClassSerializable);
        memory.Field("_buffer", &MemoryStreamObject::m_Buffer, kFieldPrivate);
        memory.Field("_position", &MemoryStreamObject::m_Position, kFieldPrivate);
        memory.Field("_length", &MemoryStreamObject::m_Length, kFieldPrivate);
        memory.Field("_capacity", &MemoryStreamObject::m_Capacity, kFieldPrivate);
        memory.Field("_expandable", &MemoryStreamObject::m_Expandable, kFieldPrivate);
        memory.Field("_writable", &MemoryStreamObject::m_Writable, kFieldPrivate);
        memory.Field("_isOpen", &MemoryStreamObject::m_IsOpen, kFieldPrivate);
        memory.InstanceMethod<&MemoryConstruct>(".ctor");
        memory.InstanceMethod<&MemoryConstructCapacity>(".ctor");
        // The C++ parameter type Array* does not say what the elements are, so the managed byte[]
        // type is given explicitly.
        memory.InstanceMethod<&MemoryConstructBuffer>(".ctor").Param(0, byteArray);
        memory.InstanceMethod<&MemoryConstructBufferWritable>(".ctor").Param(0, byteArray);
        const uint32_t override = kMethodPublic | kMethodVirtual;
        memory.InstanceMethod<&MemoryCanRead>("get_CanRead", override);
        memory.InstanceMethod<&MemoryCanSeek>("get_CanSeek", override);
        memory.InstanceMethod<&MemoryCanWrite>("get_CanWrite", override);
        memory.InstanceMethod<&MemoryLength>("get_Length", override);
        memory.InstanceMethod<&MemoryPosition>("get_Position", override);
        memory.InstanceMethod<&MemorySetPosition>("set_Position", override);
        memory.InstanceMethod<&MemoryRead>("Read", override).Param(0, byteArray);
        memory.InstanceMethod<&MemoryWrite>("Write", override).Param(0, byteArray);
        // MemorySeek takes the origin as int32_t; naming the enum here gives it the same signature
        // as the abstract Seek it overrides.
        memory.InstanceMethod<&MemorySeek>("Seek", override).Param(1, originType);
        memory.InstanceMethod<&MemorySetLength>("SetLength", override);
        // Overriding Dispose(bool) is enough for closing: the inherited Close and Dispose reach
        // MemoryDispose through Dispatch.
        memory.InstanceMethod<&MemoryDispose>("Dispose", override);
        memory.InstanceMethod<&MemoryToArray>("ToArray").Returns(byteArray);
    }
}
