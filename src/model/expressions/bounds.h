// Interval arithmetic over exact rationals extended by the two infinities.
//
// The type checker gives every sum, subtraction, multiplication and division
// a numeric type whose bounds follow from its operands' bounds. A missing
// bound is an infinity here, so every operand type becomes a closed range
// (lower, upper) and the rules combine ranges without special cases for
// unbounded types. Everything in this file is a plain value local to one
// typing rule; nothing is shared or kept.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "core/numbers.h"

namespace velko {

namespace model {
class TypeBase;
class ModelFactory;
}  // namespace model

// One end of a range: a finite rational, plus infinity or minus infinity.
class PossiblyInfiniteRational {
public:
    // The finite value v.
    PossiblyInfiniteRational(const rational& v);

    static PossiblyInfiniteRational plus_infinity() { return PossiblyInfiniteRational(true); }
    static PossiblyInfiniteRational minus_infinity() { return PossiblyInfiniteRational(false); }

    // The value of a finite bound; raises InternalError on an infinite one.
    const rational& num() const;

    bool is_plus_infinity() const { return infinite && non_negative; }
    bool is_minus_infinity() const { return infinite && !non_negative; }

    PossiblyInfiniteRational operator+(const PossiblyInfiniteRational& o) const;
    PossiblyInfiniteRational operator-(const PossiblyInfiniteRational& o) const;
    PossiblyInfiniteRational operator*(const PossiblyInfiniteRational& o) const;
    PossiblyInfiniteRational operator/(const PossiblyInfiniteRational& o) const;

    // 0 for an infinite bound, whose meaning lies in the two flags.
    rational value;
    bool infinite;
    // For a finite bound: value >= 0. For an infinite one: the sign.
    bool non_negative;

private:
    explicit PossiblyInfiniteRational(bool plus);
};

// The order of the extended line: -inf < every finite value < +inf.
bool operator<(const PossiblyInfiniteRational& a, const PossiblyInfiniteRational& b);

namespace model {

// The running range of one PLUS, MINUS, TIMES or DIV node: the operands are
// folded in from operand 0, and the final range is read as optional bounds.
class ArithmeticRange {
public:
    enum class Operation { TIMES, PLUS, DIV, MINUS };

    struct Bounds {
        std::optional<rational> lower;
        std::optional<rational> upper;
    };

    explicit ArithmeticRange(Operation op);

    // Folds in the range of the next operand. The first operand starts the
    // range; for DIV every further operand divides it.
    void combine(const PossiblyInfiniteRational& lower, const PossiblyInfiniteRational& upper);

    // The bounds of the result; raises InternalError when the range is
    // inconsistent (an operand type whose lower bound exceeds its upper one).
    Bounds bounds() const;

    const PossiblyInfiniteRational& lower() const { return lower_; }
    const PossiblyInfiniteRational& upper() const { return upper_; }

private:
    Operation op_;
    PossiblyInfiniteRational lower_;
    PossiblyInfiniteRational upper_;
    bool first_ = true;
};

// The range of a numeric (integer or rational) type; a missing bound is the
// infinity on its side. The type must be numeric.
std::pair<PossiblyInfiniteRational, PossiblyInfiniteRational> numeric_range(const TypeBase& type);

// The factory's integer type (when `integral`, bounds truncated toward zero)
// or rational type with the given bounds.
std::shared_ptr<TypeBase> make_numeric_type(ModelFactory& factory, const ArithmeticRange::Bounds& bounds,
                                            bool integral);

}  // namespace model
}  // namespace velko
