// The error family of the core. Every failure inside the planner is raised
// as one of the twelve kinds below; the only text that leaves the core is
// what(): the kind, ": " and the message.
//
// Throw idiom: construct the kind with the whole message, or with an empty
// one and stream the rest through stream(), then throw the object. The
// thrown copy carries everything streamed before the throw.
#pragma once

#include <exception>
#include <sstream>
#include <string>

namespace velko {

class VelkoError : public std::exception {
public:
    VelkoError(const std::string& kind, const std::string& message);
    VelkoError(const VelkoError& other);
    VelkoError& operator=(const VelkoError&) = delete;
    ~VelkoError() override;

    // The pointer stays valid until the next what() on this object or its
    // destruction.
    const char* what() const noexcept override;

    // Text written here is appended to the message.
    std::ostream& stream() { return stream_; }

    const std::string& kind() const { return kind_; }

private:
    std::ostringstream stream_;
    std::string kind_;
    mutable std::string cached_;
};

#define VELKO_DECLARE_ERROR(Name)                                              \
    class Name : public VelkoError {                                           \
    public:                                                                    \
        explicit Name(const std::string& message) : VelkoError(#Name, message) {} \
    }

VELKO_DECLARE_ERROR(InternalError);
VELKO_DECLARE_ERROR(InvalidParameterError);
VELKO_DECLARE_ERROR(TypeCheckingError);
VELKO_DECLARE_ERROR(UndefinedConstantError);
VELKO_DECLARE_ERROR(GroundingFailedError);
VELKO_DECLARE_ERROR(RedefinitionError);
VELKO_DECLARE_ERROR(UnresolvedSymbolError);
VELKO_DECLARE_ERROR(ParserError);
VELKO_DECLARE_ERROR(SmtSolverError);
VELKO_DECLARE_ERROR(TemporalNetworkIsUnsat);
VELKO_DECLARE_ERROR(OutOfBoundsValue);
VELKO_DECLARE_ERROR(LtlEncoderError);

#undef VELKO_DECLARE_ERROR

}  // namespace velko
