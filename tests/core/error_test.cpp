/*
 * Checks how the exception classes build their text from a kind name, a colon, a blank and the
 * message. A table drives the same checks over the listed classes, catching each both as
 * VelkoError and as std::exception. The remaining tests append text through stream() and follow it
 * through throwing, copying and repeated calls of what().
 */
#include "core/error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velko {
namespace {

// Hides the static exception type behind a function, so that one loop can raise different classes.
struct KindCase {
    std::string kind;
    std::function<void(const std::string&)> raise;
};

// E appears only inside the lambda and cannot be deduced, so callers must name it. The lambda
// captures nothing; the type is fixed when the template is instantiated.
template <typename E>
KindCase kind_case(const std::string& kind) {
    return {kind, [](const std::string& message) { throw E(message); }};
}

TEST(VelkoErrorTest, EveryKindPrefixesItsOwnNameAndIsAStandardException) {
    const std::vector<KindCase> cases = {
        kind_case<InternalError>("InternalError"),
        kind_case<InvalidParameterError>("InvalidParameterError"),
        kind_case<TypeCheckingError>("TypeCheckingError"),
        kind_case<UndefinedConstantError>("UndefinedConstantError"),
        kind_case<GroundingFailedError>("GroundingFailedError"),
        kind_case<RedefinitionError>("RedefinitionError"),
        kind_case<UnresolvedSymbolError>("UnresolvedSymbolError"),
        kind_case<ParserError>("ParserError"),
        kind_case<SmtSolverError>("SmtSolverError"),
        kind_case<TemporalNetworkIsUnsat>("TemporalNetworkIsUnsat"),
        kind_case<OutOfBoundsValue>("OutOfBoundsValue"),
        kind_case<LtlEncoderError>("LtlEncoderError"),
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string as_family;
        std::string as_standard;
        try {
            c.raise("went wrong");
        } catch (const VelkoError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            as_family = e.what();
        }
        // A second throw is needed because the first handler has already consumed the exception.
        // Catching by the standard base shows that what() gives the same text through either type.
        try {
            c.raise("went wrong");
        } catch (const std::exception& e) {
            as_standard = e.what();
        }
        EXPECT_EQ(as_family, c.kind + ": went wrong");
        EXPECT_EQ(as_standard, as_family);
    }
}

TEST(VelkoErrorTest, StreamedTextSurvivesTheThrowCopy) {
    try {
        // Starting from an empty message, the whole text after the prefix comes from the stream.
        RedefinitionError e("");
        e.stream() << "Name '" << "x" << "' already defined in this scope";
        // Throwing a named object creates a new exception object from it, so the streamed text has
        // to travel along.
        throw e;
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "RedefinitionError: Name 'x' already defined in this scope");
    }
    try {
        InvalidParameterError e("Undefined option ");
        e.stream() << "weight" << ' ' << 42;
        throw e;
    } catch (const InvalidParameterError& e) {
        EXPECT_STREQ(e.what(), "InvalidParameterError: Undefined option weight 42");
    }
}

TEST(VelkoErrorTest, EmptyMessageLeavesKindColonAndBlank) {
    const InternalError e("");
    EXPECT_STREQ(e.what(), "InternalError: ");
}

TEST(VelkoErrorTest, WhatReflectsTextAppendedAfterAnEarlierCall) {
    InternalError e("first");
    EXPECT_STREQ(e.what(), "InternalError: first");
    // The text was already requested once, so a what() that kept its first result would fail the
    // next check.
    e.stream() << ", then more";
    EXPECT_STREQ(e.what(), "InternalError: first, then more");

    // A copy carries everything, and appending to it leaves the original.
    InternalError copy(e);
    EXPECT_STREQ(copy.what(), e.what());
    // If copies shared one buffer, this "!" would show up in `e` as well.
    copy.stream() << "!";
    EXPECT_STREQ(copy.what(), "InternalError: first, then more!");
    EXPECT_STREQ(e.what(), "InternalError: first, then more");
}

}  // namespace
}  // namespace velko
