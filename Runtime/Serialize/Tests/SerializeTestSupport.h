#pragma once
// Shared helpers of the serialization tests: the start-up they need, a log recorder and the test
// classes whose transfer functions the tests run.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/Tests/MemoryTransferTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"

// Records what the log prints while it lives and keeps the console quiet.
class LogRecorder
{
public:
    LogRecorder();
    ~LogRecorder();
    const std::string& Text() const;
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }
    size_t Count(const std::string& text) const;
    void Clear();
};

struct Inner
{
    int32_t a = 0;
    float b = 0;

    static const char* GetTypeString() { return "Inner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
    bool operator==(const Inner& o) const { return a == o.a && b == o.b; }
};

// Every kind of field: basic values of each width, an aligned bool, strings, arrays of basic values,
// of strings and of structs, a nested struct and typeless data.
struct Sample
{
    bool flag = false;
    int32_t count = 0;
    int8_t tiny = 0;
    uint8_t byte = 0;
    int16_t shortValue = 0;
    uint16_t ushortValue = 0;
    uint32_t unsignedValue = 0;
    int64_t big = 0;
    uint64_t ubig = 0;
    float scale = 0;
    double precise = 0;
    char letter = 0;
    core::string name;
    dynamic_array<int32_t> numbers;
    std::vector<core::string> words;
    Inner inner;
    dynamic_array<Inner> inners;
    std::vector<uint8_t> blob;
    double after = 0;

    static const char* GetTypeString() { return "Sample"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Align();
        transfer.Transfer(count, "count");
        transfer.Transfer(tiny, "tiny");
        transfer.Transfer(byte, "byte");
        transfer.Transfer(shortValue, "shortValue");
        transfer.Transfer(ushortValue, "ushortValue");
        transfer.Align();
        transfer.Transfer(unsignedValue, "unsignedValue");
        transfer.Transfer(big, "big");
        transfer.Transfer(ubig, "ubig");
        transfer.Transfer(scale, "scale");
        transfer.Transfer(precise, "precise");
        transfer.Transfer(letter, "letter");
        transfer.Align();
        transfer.Transfer(name, "name");
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(words, "words");
        transfer.Transfer(inner, "inner");
        transfer.Transfer(inners, "inners");
        uint32_t blobSize = uint32_t(blob.size());
        transfer.TransferTypelessDataHeader("blob", blobSize);
        if (transfer.IsReading())
            blob.resize(blobSize);
        transfer.TransferTypelessData(blobSize, blob.data());
        transfer.Transfer(after, "after");
    }
};

// A filled Sample.
Sample MakeSample();
void ExpectSamplesEqual(const Sample& expected, const Sample& actual);

// A component double (registered as Rigidbody) with pointer fields: a strong and a weak PPtr, an
// array of strong references and an object-pointer link.
class LinkedComponent : public Component
{
public:
    LinkedComponent(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(Rigidbody); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Rigidbody); }
    VELTO_DECLARE_OBJECT_TRANSFERS()

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(text, "m_Label");
        transfer.Transfer(strong, "m_Strong", kMetaFlagStrongPPtr);
        transfer.Transfer(weak, "m_Weak");
        transfer.Transfer(strongList, "m_StrongList", kMetaFlagStrongPPtr);
        TransferObjectPointer(transfer, owner, "m_Owner", kMetaFlagStrongPPtr | kMetaFlagHidden);
    }

    float mass = 0;
    core::string text;
    PPtr<Object> strong;
    PPtr<Object> weak;
    std::vector<PPtr<Component>> strongList;
    GameObject* owner = nullptr;
};

// The object model of the serialization tests: the conversion table filled, the linked component
// (as Rigidbody) and the doubles of ObjectCopyTestSupport (as Mesh and MonoScript) registered, on the
// object-model tests' doubles.
class SerializeTestEnvironment : public ObjectsTestEnvironment
{
protected:
    void BeforeEngineClasses() override;
};
