#pragma once

// A reference field of a component or data asset: a handle that knows which component and field
// it belongs to, so reading it while empty raises an error that names both.

#include <string>

#include "engine/core/object.h"

namespace engine {

std::string DescribeOwnerField(ObjectId owner, const char* field);

template <class T>
class Ref {
public:
    using Target = T;

    Ref() = default;
    Ref(T* target) : handle_(target) {}
    Ref(Handle<T> handle) : handle_(handle) {}
    // Copies take the target only; the field's own context stays.
    Ref(const Ref& o) : handle_(o.handle_) {}
    Ref& operator=(const Ref& o) {
        handle_ = o.handle_;
        return *this;
    }
    Ref& operator=(T* target) {
        handle_ = Handle<T>(target);
        return *this;
    }

    T* get() const { return handle_.get(); }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return &Require(); }
    T& operator*() const { return Require(); }
    T& Require() const {
        T* t = get();
        if (!t) {
            throw EmptyReferenceError(DescribeOwnerField(owner_, field_) + ": empty reference to " +
                                      TypeNameOf(typeid(T)));
        }
        return *t;
    }
    Handle<T> handle() const { return handle_; }
    bool operator==(const T* p) const { return get() == p; }

    // Set by the loader and by owners that declare the field.
    void SetContext(ObjectId owner, const char* field) {
        owner_ = owner;
        field_ = field;
    }

private:
    Handle<T> handle_;
    ObjectId owner_;
    const char* field_ = nullptr;
};

}  // namespace engine
