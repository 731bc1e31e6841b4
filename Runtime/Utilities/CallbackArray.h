#pragma once
// A fixed list of at most 128 callbacks for one event. Callbacks may unregister themselves (or others)
// while the list is being invoked: removal is deferred to the end of the invocation.
//
//   CallbackArray<int> onThing;              // callbacks take (int), or (const void* userData, int)
//   onThing.Register(&Handler);
//   onThing.Register(nullptr, &HandlerWithUserData, this);
//   onThing.Invoke(42);
//
// No lock: registration happens on the main thread; a list invoked on another thread runs its
// callbacks there.
#include <cstdint>

class CallbackArrayBase
{
public:
    enum { kMaxCallback = 128 };

    typedef void (*AnyFunction)();
    struct Entry
    {
        AnyFunction function;
        const void* userData;
        uint8_t hasUserData;
    };

    constexpr CallbackArrayBase() = default;
    CallbackArrayBase(const CallbackArrayBase&) = delete;
    CallbackArrayBase& operator=(const CallbackArrayBase&) = delete;

    // Number of entries, including entries cleared during an invocation that is still running.
    uint32_t GetCount() const { return m_Count; }
    bool IsInvoking() const { return m_Invoking != nullptr; }

protected:
    // Appends an entry; a full list logs "Callback registration failed. Increase kMaxCallback." and
    // registers nothing. Returns whether the entry was added.
    bool RegisterEntry(AnyFunction function, const void* userData, bool hasUserData);
    void UnregisterEntry(AnyFunction function, const void* userData);
    bool ContainsEntry(AnyFunction function, const void* userData) const;

    // Invocation frame: Begin marks the list as running and answers whether this is the outermost
    // invocation; End compacts the cleared entries once the outermost invocation is over.
    bool BeginInvoke()
    {
        bool outermost = m_Invoking == nullptr;
        m_Invoking = this;
        return outermost;
    }
    void EndInvoke(bool outermost);

    Entry m_Entries[kMaxCallback] = {};
    uint32_t m_Count = 0;
    CallbackArrayBase* m_Invoking = nullptr;
    uint8_t m_CleanupNeeded = 0;
};

template<class... Args>
class CallbackArray : public CallbackArrayBase
{
public:
    typedef void (*Callback)(Args...);
    typedef void (*CallbackWithUserData)(const void* userData, Args...);

    constexpr CallbackArray() = default;

    // A plain function is stored when given (the user data is kept beside it); otherwise the function
    // that takes the user data.
    bool Register(Callback callback, CallbackWithUserData callbackWithUserData = nullptr, const void* userData = nullptr)
    {
        if (callback != nullptr)
            return RegisterEntry(reinterpret_cast<AnyFunction>(callback), userData, false);
        if (callbackWithUserData != nullptr)
            return RegisterEntry(reinterpret_cast<AnyFunction>(callbackWithUserData), userData, true);
        return false;
    }
    bool Register(CallbackWithUserData callbackWithUserData, const void* userData)
    {
        return Register(nullptr, callbackWithUserData, userData);
    }

    // Removes the entry with that function and user data; an absent entry is ignored.
    void Unregister(Callback callback, const void* userData = nullptr)
    {
        UnregisterEntry(reinterpret_cast<AnyFunction>(callback), userData);
    }
    void Unregister(CallbackWithUserData callback, const void* userData)
    {
        UnregisterEntry(reinterpret_cast<AnyFunction>(callback), userData);
    }

    // For callers whose registration may run twice: search before registering.
    bool IsRegistered(Callback callback, const void* userData = nullptr) const
    {
        return ContainsEntry(reinterpret_cast<AnyFunction>(callback), userData);
    }
    bool IsRegistered(CallbackWithUserData callback, const void* userData) const
    {
        return ContainsEntry(reinterpret_cast<AnyFunction>(callback), userData);
    }

    // Calls every registered callback in registration order. Entries registered by a callback run in
    // the same invocation; entries unregistered by a callback are skipped and removed afterwards.
    void Invoke(Args... args)
    {
        bool outermost = BeginInvoke();
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            const Entry e = m_Entries[i];  // a callback may clear its own entry
            if (e.function == nullptr)
                continue;
            if (e.hasUserData)
                reinterpret_cast<CallbackWithUserData>(e.function)(e.userData, args...);
            else
                reinterpret_cast<Callback>(e.function)(args...);
        }
        EndInvoke(outermost);
    }

    // Invoke with around.Before() and around.After() run around each callback.
    template<class Around>
    void InvokeAround(Around& around, Args... args)
    {
        bool outermost = BeginInvoke();
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            const Entry e = m_Entries[i];
            if (e.function == nullptr)
                continue;
            around.Before();
            if (e.hasUserData)
                reinterpret_cast<CallbackWithUserData>(e.function)(e.userData, args...);
            else
                reinterpret_cast<Callback>(e.function)(args...);
            around.After();
        }
        EndInvoke(outermost);
    }
};
