#include "core/error.h"

namespace velko {

VelkoError::VelkoError(const std::string& kind, const std::string& message) : kind_(kind) {
    stream_ << kind << ": " << message;
}

// The thrown object is a copy of the one the thrower streamed into, so the
// copy must take the whole text, not just the constructor's message.
VelkoError::VelkoError(const VelkoError& other) : std::exception(other), kind_(other.kind_) {
    stream_ << other.stream_.str();
}

VelkoError::~VelkoError() = default;

const char* VelkoError::what() const noexcept {
    // Text may still be appended after an earlier what(), so the cache is
    // refreshed on every call.
    cached_ = stream_.str();
    return cached_.c_str();
}

}  // namespace velko
