#pragma once

// Errors raised to callers. Each names what failed and its context; the frame loop catches
// whatever escapes a hook, a routine step or a callback, logs it and goes on.

#include <stdexcept>
#include <string>

namespace engine {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NotFoundError : public Error {
public:
    using Error::Error;
};

class DuplicateKeyError : public Error {
public:
    using Error::Error;
};

class IndexOutOfRangeError : public Error {
public:
    using Error::Error;
};

// A required reference was read while empty (never set, or its target was destroyed).
class EmptyReferenceError : public Error {
public:
    using Error::Error;
};

// Invalid use of the engine at run time (for example a routine started on an inactive object).
class InvalidOperationError : public Error {
public:
    using Error::Error;
};

// Bad level data or a bad file; the message names the file, object, component and field.
class DataError : public Error {
public:
    using Error::Error;
};

}  // namespace engine
