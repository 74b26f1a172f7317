/*
 * Computes the range of an arithmetic expression from the ranges of its operands, by interval
 * arithmetic over rationals extended with both infinities. numeric_range turns an operand's type
 * into a pair of ends, ArithmeticRange::combine folds the pairs in operand order, bounds() turns
 * the result into optional limits, and make_numeric_type builds the type from them. The order of
 * operands matters for subtraction and division. Combinations with no meaning, such as adding
 * opposite infinities, raise InternalError.
 */
#include "model/expressions/bounds.h"

#include "core/error.h"
#include "model/model_factory.h"
#include "model/types.h"

namespace velko {

// The sign is stored even for finite values, with zero counted as non-negative, because products
// and quotients with an infinity are decided by comparing these flags.
PossiblyInfiniteRational::PossiblyInfiniteRational(const rational& v)
    : value(v), infinite(false), non_negative(v >= rational(0)) {}

// True makes +inf and false -inf. The stored 0 is only a filler, so code must test infinite before
// it reads value.
PossiblyInfiniteRational::PossiblyInfiniteRational(bool plus) : value(0), infinite(true), non_negative(plus) {}

const rational& PossiblyInfiniteRational::num() const {
    if (infinite) {
        throw InternalError("Accessing num() on an infinite PossiblyInfiniteRational instance");
    }
    return value;
}

// An infinity absorbs a finite number and an infinity of its own sign; only opposite infinities
// are left for the throw.
PossiblyInfiniteRational PossiblyInfiniteRational::operator+(const PossiblyInfiniteRational& o) const {
    if (!infinite && !o.infinite) {
        return PossiblyInfiniteRational(value + o.value);
    }
    if (!infinite) {
        return o;
    }
    if (!o.infinite || non_negative == o.non_negative) {
        return *this;
    }
    throw InternalError("Sum between -inf and +inf is not possible");
}

PossiblyInfiniteRational PossiblyInfiniteRational::operator-(const PossiblyInfiniteRational& o) const {
    if (!infinite && !o.infinite) {
        return PossiblyInfiniteRational(value - o.value);
    }
    if (!infinite) {
        // Subtracting an infinity flips its sign: 5 - (+inf) is -inf.
        return PossiblyInfiniteRational(!o.non_negative);
    }
    // Opposite signs reinforce each other here, the reverse of addition: -inf - (+inf) stays -inf.
    if (!o.infinite || non_negative != o.non_negative) {
        return *this;
    }
    throw InternalError("Subtraction between -inf and -inf or between +inf and +inf is not possible");
}

PossiblyInfiniteRational PossiblyInfiniteRational::operator*(const PossiblyInfiniteRational& o) const {
    if (!infinite && !o.infinite) {
        return PossiblyInfiniteRational(value * o.value);
    }
    // Zero times an unbounded end is taken as zero, the interval-arithmetic
    // convention: it keeps [0, 5] * [3, inf] at [0, inf] instead of dropping
    // the lower bound, and every actual product still lies in the range.
    if ((!infinite && value == rational(0)) || (!o.infinite && o.value == rational(0))) {
        return PossiblyInfiniteRational(rational(0));
    }
    // Zero is already dealt with, so the flags are true signs: equal ones give +inf, different
    // ones -inf. For example, -2 * (+inf) is -inf.
    return PossiblyInfiniteRational(non_negative == o.non_negative);
}

// The divisor must be finite and not zero. combine tests both before it divides, so its calls
// never reach these throws.
PossiblyInfiniteRational PossiblyInfiniteRational::operator/(const PossiblyInfiniteRational& o) const {
    if (o.infinite) {
        throw InternalError("Division having the divisor not finite is not allowed");
    }
    if (o.value == rational(0)) {
        throw InternalError("Division having the divisor equal to 0 is not possible");
    }
    if (infinite) {
        return PossiblyInfiniteRational(non_negative == o.non_negative);
    }
    return PossiblyInfiniteRational(value / o.value);
}

// A total order with -inf below every finite number and +inf above; least and greatest rest on it.
bool operator<(const PossiblyInfiniteRational& a, const PossiblyInfiniteRational& b) {
    if (a.infinite || b.infinite) {
        // Equal infinities are not less than each other; otherwise only
        // -inf on the left or +inf on the right makes a smaller.
        if (a.infinite && b.infinite) {
            return !a.non_negative && b.non_negative;
        }
        return a.infinite ? !a.non_negative : b.non_negative;
    }
    return a.value < b.value;
}

namespace model {

namespace {

const char* operation_word(ArithmeticRange::Operation op) {
    switch (op) {
        case ArithmeticRange::Operation::TIMES:
            return "multiplication";
        case ArithmeticRange::Operation::PLUS:
            return "sum";
        case ArithmeticRange::Operation::DIV:
            return "division";
        case ArithmeticRange::Operation::MINUS:
            return "subtraction";
    }
    return "";
}

// Returns one of its arguments by reference, the first on a tie, so the result must not outlive
// them. combine passes named locals and copies the result.
const PossiblyInfiniteRational& least(const PossiblyInfiniteRational& a, const PossiblyInfiniteRational& b) {
    return b < a ? b : a;
}

const PossiblyInfiniteRational& greatest(const PossiblyInfiniteRational& a, const PossiblyInfiniteRational& b) {
    return a < b ? b : a;
}

}  // namespace

// Starts as the inverted range (+inf, -inf), which marks that no operand has been seen. bounds()
// reads it as no limits.
ArithmeticRange::ArithmeticRange(Operation op)
    : op_(op),
      lower_(PossiblyInfiniteRational::plus_infinity()),
      upper_(PossiblyInfiniteRational::minus_infinity()) {}

void ArithmeticRange::combine(const PossiblyInfiniteRational& l, const PossiblyInfiniteRational& u) {
    // The first operand replaces the starting range rather than being combined with it; adding a
    // finite lower end to +inf would otherwise leave it at +inf.
    if (first_) {
        lower_ = l;
        upper_ = u;
        first_ = false;
        return;
    }
    switch (op_) {
        case Operation::PLUS:
            lower_ = lower_ + l;
            upper_ = upper_ + u;
            break;
        case Operation::MINUS: {
            // The ends cross: the smallest difference takes away the largest operand. [1, 5] - [2,
            // 3] gives [1 - 3, 5 - 2] = [-2, 3].
            PossiblyInfiniteRational new_lower = lower_ - u;
            upper_ = upper_ - l;
            lower_ = std::move(new_lower);
            break;
        }
        case Operation::TIMES: {
            // Negative factors can put the extremes at any pair of ends, so all four products are
            // taken before either end is overwritten. [-2, 3] * [4, 5] gives -8, -10, 12 and 15,
            // hence [-10, 15].
            const PossiblyInfiniteRational a = lower_ * l;
            const PossiblyInfiniteRational b = lower_ * u;
            const PossiblyInfiniteRational c = upper_ * l;
            const PossiblyInfiniteRational d = upper_ * u;
            lower_ = least(least(a, b), least(c, d));
            upper_ = greatest(greatest(a, b), greatest(c, d));
            break;
        }
        case Operation::DIV:
            // Only a divisor with a single value keeps bounds: a range
            // straddling or approaching zero gives an unbounded quotient.
            // A divisor of 0 alone has no quotient at all; it is refused by
            // name where its action or problem is taken, so its type is
            // left unbounded here.
            if (!l.infinite && !u.infinite && l.value == u.value && l.value != rational(0)) {
                // A negative divisor swaps the ends, so they are sorted again: [4, 8] / -2 gives
                // -2 and -4, hence [-4, -2].
                const PossiblyInfiniteRational a = lower_ / l;
                const PossiblyInfiniteRational b = upper_ / l;
                lower_ = least(a, b);
                upper_ = greatest(a, b);
            } else {
                lower_ = PossiblyInfiniteRational::minus_infinity();
                upper_ = PossiblyInfiniteRational::plus_infinity();
            }
            break;
    }
}

// An infinite end becomes an absent limit. A finite pair must not be inverted, and a single
// infinite end must lie on its own side: a finite lower end with an upper end of -inf is
// inconsistent.
ArithmeticRange::Bounds ArithmeticRange::bounds() const {
    Bounds result;
    bool consistent = true;
    if (!lower_.infinite && !upper_.infinite) {
        consistent = !(upper_.value < lower_.value);
        result.lower = lower_.value;
        result.upper = upper_.value;
    } else if (!lower_.infinite) {
        consistent = upper_.non_negative;
        result.lower = lower_.value;
    } else if (!upper_.infinite) {
        consistent = !lower_.non_negative;
        result.upper = upper_.value;
    } else if (lower_.non_negative == upper_.non_negative) {
        // Both ends at the same infinity: keep the sign that is known.
        if (lower_.non_negative) {
            result.lower = rational(0);
        } else {
            result.upper = rational(0);
        }
    }
    // (-inf, +inf), and (+inf, -inf) of a node without operands: no bounds.
    if (!consistent) {
        InternalError e("Inconsistent upper-lower bound in type-checking ");
        e.stream() << operation_word(op_);
        throw e;
    }
    return result;
}

// A missing lower bound becomes -inf and a missing upper one +inf, never the reverse. Sums and
// differences of such ranges therefore never meet the undefined infinity cases. Integer bounds are
// widened to rationals so that one arithmetic serves both kinds.
std::pair<PossiblyInfiniteRational, PossiblyInfiniteRational> numeric_range(const TypeBase& type) {
    if (type.is_integer()) {
        const auto& t = static_cast<const IntegerTypeBase&>(type);
        return {t.has_lower_bound() ? PossiblyInfiniteRational(rational(t.lower_bound()))
                                    : PossiblyInfiniteRational::minus_infinity(),
                t.has_upper_bound() ? PossiblyInfiniteRational(rational(t.upper_bound()))
                                    : PossiblyInfiniteRational::plus_infinity()};
    }
    if (type.is_rational()) {
        const auto& t = static_cast<const RationalTypeBase&>(type);
        return {t.has_lower_bound() ? PossiblyInfiniteRational(t.lower_bound())
                                    : PossiblyInfiniteRational::minus_infinity(),
                t.has_upper_bound() ? PossiblyInfiniteRational(t.upper_bound())
                                    : PossiblyInfiniteRational::plus_infinity()};
    }
    InternalError e("");
    e.stream() << "Bounds asked of the non-numeric type " << type.reference_name();
    throw e;
}

// Picks the factory call by which limits are present. With one limit, the flag says which: true
// for a lower bound, false for an upper one. An integral quotient range of [5/2, 7/2] becomes the
// integer type 2 .. 3.
std::shared_ptr<TypeBase> make_numeric_type(ModelFactory& factory, const ArithmeticRange::Bounds& bounds,
                                            bool integral) {
    if (integral) {
        // Whole for sums, differences and products; a quotient truncates
        // toward zero as integer division does.
        auto to_integer = [](const rational& r) { return r.numerator() / r.denominator(); };
        if (bounds.lower && bounds.upper) {
            return factory.make_integer_type(to_integer(*bounds.lower), to_integer(*bounds.upper));
        }
        if (bounds.lower) {
            return factory.make_integer_type(to_integer(*bounds.lower), true);
        }
        if (bounds.upper) {
            return factory.make_integer_type(to_integer(*bounds.upper), false);
        }
        return factory.make_integer_type();
    }
    if (bounds.lower && bounds.upper) {
        return factory.make_rational_type(*bounds.lower, *bounds.upper);
    }
    if (bounds.lower) {
        return factory.make_rational_type(*bounds.lower, true);
    }
    if (bounds.upper) {
        return factory.make_rational_type(*bounds.upper, false);
    }
    return factory.make_rational_type();
}

}  // namespace model
}  // namespace velko
