#pragma once

// A list of calls set in level data: each entry names a target (an object, a component or an
// asset) and one of its registered operations, with an optional argument:
//   [{"target": "panel", "method": "Show"}, {"target": "door", "method": "SetActive", "arg":
//   false}]
// Names are resolved when the data loads; a name that does not resolve is a load error.
// Invoking calls the entries in order; an exception in one stops the list and reaches the
// caller as an Error naming the entry.

#include <functional>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/data/reflection.h"

namespace engine {

struct CallbackEntry {
    ObjectId target;
    const OperationInfo* operation = nullptr;
    CallArg arg;
    std::string description;  // "object 'Door' / GameObject.SetActive", for the log
};

class CallbackList {
public:
    // Calls every entry. Entries whose operation takes the raised data are given nothing and
    // are reported in the log.
    void Invoke() const { InvokeWith(nullptr, typeid(void)); }
    // Calls every entry, handing `data` to entries whose operation takes it.
    template <class T>
    void Invoke(const T& data) const {
        InvokeWith(&data, typeid(T));
    }

    // Calls added from code run after the data's entries.
    void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners_.clear(); }

    void Add(CallbackEntry entry) { entries_.push_back(std::move(entry)); }
    const std::vector<CallbackEntry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty() && listeners_.empty(); }

private:
    void InvokeWith(const void* data, std::type_index type) const;

    std::vector<CallbackEntry> entries_;
    std::vector<std::function<void()>> listeners_;
};

template <>
struct Codec<CallbackList> {
    static void Read(CallbackList& out, const Json& v, LoadContext& ctx);
    static Json Write(const CallbackList& list);
};

}  // namespace engine
