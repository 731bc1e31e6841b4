#pragma once
// The pointer-remapping transfer: visits every persistent pointer of an object, hands each instance
// id with the field's meta flags to a functor and, when asked, stores the functor's answer back.
// Meta flags of enclosing fields add up: the current flags of a field are the union of its own and
// those of every field around it.
#include <cstdint>
#include <set>
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;

class GenerateIDFunctor
{
public:
    virtual int32_t operator()(int32_t instanceID, uint32_t metaFlags) = 0;
    virtual ~GenerateIDFunctor() {}
};

class PPtrRemapTransfer : public TransferBase
{
public:
    PPtrRemapTransfer(uint32_t flags, bool writeBack);

    bool IsRemapPPtrTransfer() const { return true; }
    bool IsWriteBack() const { return m_WriteBack; }
    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }

    void PushMetaFlag(uint32_t flags);
    void PopMetaFlag();
    uint32_t GetCurrentMetaFlags() const { return m_CurrentMetaFlags; }
    size_t GetMetaFlagDepth() const { return m_MetaFlags.size(); }

    template<class T>
    void Transfer(T& data, const char*, uint32_t metaFlags = kNoTransferMetaFlags)
    {
        if constexpr (SerializeTraits<T>::kMightContainPPtr)
        {
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != 0)
                PopMetaFlag();
        }
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, uint32_t metaFlags = kNoTransferMetaFlags) { Transfer(data, name, metaFlags); }

    template<class T>
    void TransferBasicData(T&) {}

    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t)
    {
        typedef typename Container::value_type Element;
        if constexpr (SerializeTraits<Element>::kMightContainPPtr)
        {
            for (Element& element : data)
                Transfer(element, "data");
        }
    }

    // Calls the functor with the id and the current meta flags; stores the answer when writing back.
    void TransferPPtr(int32_t& instanceID, uint32_t fieldMetaFlags);

    void TransferTypelessDataHeader(const char*, uint32_t&, uint32_t = kNoTransferMetaFlags) {}
    void TransferTypelessData(uint32_t, void*) {}
    void TransferStreamingInfo(const char*, StreamingInfo&) {}

private:
    GenerateIDFunctor* m_Functor;
    dynamic_array<uint32_t> m_MetaFlags;
    uint32_t m_CurrentMetaFlags;
    bool m_WriteBack;
};

// Follows strong references: every id it is called with under kMetaFlagStrongPPtr that names a live
// (or loadable) object is added to the set, and the object's own pointers are followed in turn.
// Objects are visited from a work list rather than by recursion, so long reference chains cannot
// exhaust the stack; the collected set is the same.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<int32_t>& collected) : m_Collected(collected), m_Pending(kMemTempAlloc), m_Draining(false) {}
    int32_t operator()(int32_t instanceID, uint32_t metaFlags) override;

private:
    std::set<int32_t>& m_Collected;
    dynamic_array<Object*> m_Pending;
    bool m_Draining;
};

// Adds the object and everything reachable from it through strong references to the set.
void CollectReferencedObjects(Object& object, std::set<int32_t>& collected);
