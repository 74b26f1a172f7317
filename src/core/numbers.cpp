#include "core/numbers.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <cmath>
#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "core/number_text.h"

namespace velko {

using boost::multiprecision::cpp_int;
using boost::multiprecision::cpp_rational;

struct integer::integer_impl {
    cpp_int v;
};

struct rational::rational_impl {
    cpp_rational v;
};

namespace {

static_assert(sizeof(boost::multiprecision::limb_type) == 8, "conversions below assume 64-bit limbs");

// This library version words its malformed-text error differently on
// different paths; callers and clients see one text for all of them.
const char* const kMalformedIntegerText = "Unexpected content found while parsing character string.";

cpp_int read_integer_text(const std::string& text) {
    try {
        return cpp_int(text);
    } catch (const std::runtime_error&) {
        throw std::runtime_error(kMalformedIntegerText);
    }
}

// The fraction type of this library version refuses every negative
// denominator ("non-zero singular denominator"), so the sign moves to the
// numerator first; a zero denominator still raises the library's error.
cpp_rational make_fraction(const cpp_int& n, const cpp_int& d) {
    if (d.sign() < 0) return cpp_rational(-n, -d);
    return cpp_rational(n, d);
}

bool is_fraction_char(char c, bool have_hex) {
    return c == 'x' || c == 'X' || c == '-' || c == '+' || (c >= '0' && c <= '9') ||
           (have_hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// Numerator, optional "/" and denominator, each read as integer text; a
// character left over is an error naming the whole text.
cpp_rational read_fraction_text(const std::string& text) {
    std::size_t pos = 0;
    bool have_hex = false;
    auto take_run = [&]() {
        const std::size_t start = pos;
        while (pos < text.size() && is_fraction_char(text[pos], have_hex)) {
            if (text[pos] == 'x' || text[pos] == 'X') have_hex = true;
            ++pos;
        }
        return read_integer_text(text.substr(start, pos - start));
    };
    const cpp_int numerator = take_run();
    cpp_int denominator = 1;
    if (pos < text.size() && text[pos] == '/') {
        ++pos;
        denominator = take_run();
    }
    if (pos < text.size()) {
        throw std::runtime_error("Could not parse the string \"" + text + "\" as a valid rational number.");
    }
    return make_fraction(numerator, denominator);
}

// The low 64 bits of the magnitude; the backend stores sign and magnitude
// apart, so no negation is needed.
unsigned long low_bits_of_magnitude(const cpp_int& v) { return static_cast<unsigned long>(v.backend().limbs()[0]); }

template <typename T>
T saturate(const cpp_int& v) {
    if (v > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
    if (v < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
    return v.convert_to<T>();
}

unsigned long to_unsigned_long(const cpp_int& v) {
    if (v.sign() < 0) throw std::range_error("Attempt to assign a negative value to an unsigned type.");
    return low_bits_of_magnitude(v);
}

template <typename F>
F limbs_to_float(const cpp_int& v) {
    const auto* limbs = v.backend().limbs();
    const unsigned size = v.backend().size();
    F result = static_cast<F>(limbs[0]);
    for (unsigned i = 1; i < size; ++i) {
        result += static_cast<F>(std::ldexp(static_cast<long double>(limbs[i]), static_cast<int>(64 * i)));
    }
    return v.sign() < 0 ? -result : result;
}

// The floating-point value nearest to n/d (d > 0): a quotient with two bits
// beyond the mantissa plus a sticky bit for any remainder lets the final
// integer-to-float conversion round exactly once, and correctly.
template <typename F>
F nearest_float(const cpp_int& n, const cpp_int& d) {
    if (n.is_zero()) return F(0);
    const cpp_int a = abs(n);
    const long bits = std::numeric_limits<F>::digits + 2;
    const long shift = bits - (static_cast<long>(msb(a)) - static_cast<long>(msb(d)));
    cpp_int num = a;
    cpp_int den = d;
    if (shift > 0) {
        num <<= static_cast<unsigned>(shift);
    } else if (shift < 0) {
        den <<= static_cast<unsigned>(-shift);
    }
    cpp_int q;
    cpp_int r;
    divide_qr(num, den, q, r);
    q <<= 1;
    if (!r.is_zero()) q |= 1;
    const F magnitude = std::ldexp(static_cast<F>(q.convert_to<unsigned long long>()), static_cast<int>(-shift - 1));
    return n.sign() < 0 ? -magnitude : magnitude;
}

cpp_int truncated_quotient(const cpp_rational& v) {
    return boost::multiprecision::numerator(v) / boost::multiprecision::denominator(v);
}

}  // namespace

// ----------------------------------------------------------------- integer

integer::integer() : impl_(new integer_impl{}) {}
integer::integer(int v) : impl_(new integer_impl{cpp_int(v)}) {}
integer::integer(long v) : impl_(new integer_impl{cpp_int(v)}) {}
integer::integer(unsigned long v) : impl_(new integer_impl{cpp_int(v)}) {}
integer::integer(std::string text) : impl_(new integer_impl{read_integer_text(text)}) {}
integer::integer(integer_impl* impl) : impl_(impl) {}
integer::integer(const integer& other) : impl_(new integer_impl{other.impl_->v}) {}

integer& integer::operator=(const integer& other) {
    if (this != &other) impl_->v = other.impl_->v;
    return *this;
}

integer::~integer() = default;

integer& integer::operator+=(const integer& o) {
    impl_->v += o.impl_->v;
    return *this;
}
integer& integer::operator-=(const integer& o) {
    impl_->v -= o.impl_->v;
    return *this;
}
integer& integer::operator*=(const integer& o) {
    impl_->v *= o.impl_->v;
    return *this;
}
integer& integer::operator/=(const integer& o) {
    impl_->v /= o.impl_->v;
    return *this;
}

integer integer::operator+(const integer& o) const { return integer(new integer_impl{impl_->v + o.impl_->v}); }
integer integer::operator-(const integer& o) const { return integer(new integer_impl{impl_->v - o.impl_->v}); }
integer integer::operator*(const integer& o) const { return integer(new integer_impl{impl_->v * o.impl_->v}); }
integer integer::operator/(const integer& o) const { return integer(new integer_impl{impl_->v / o.impl_->v}); }
integer integer::operator-() const { return integer(new integer_impl{-impl_->v}); }

integer& integer::operator++() {
    ++impl_->v;
    return *this;
}
integer& integer::operator--() {
    --impl_->v;
    return *this;
}
integer integer::operator++(int) {
    integer previous(*this);
    ++impl_->v;
    return previous;
}
integer integer::operator--(int) {
    integer previous(*this);
    --impl_->v;
    return previous;
}

bool integer::operator<(const integer& o) const { return impl_->v < o.impl_->v; }
bool integer::operator>(const integer& o) const { return impl_->v > o.impl_->v; }
bool integer::operator<=(const integer& o) const { return impl_->v <= o.impl_->v; }
bool integer::operator>=(const integer& o) const { return impl_->v >= o.impl_->v; }
bool integer::operator==(const integer& o) const { return impl_->v == o.impl_->v; }
bool integer::operator!=(const integer& o) const { return impl_->v != o.impl_->v; }

integer integer::pow(unsigned long e) const {
    // Square and multiply over the full unsigned long range (the library's
    // own pow takes a narrower exponent).
    cpp_int result = 1;
    cpp_int base = impl_->v;
    while (e != 0) {
        if ((e & 1UL) != 0) result *= base;
        e >>= 1;
        if (e != 0) base *= base;
    }
    return integer(new integer_impl{std::move(result)});
}

std::string integer::str() const { return impl_->v.str(); }

integer::operator double() const { return limbs_to_float<double>(impl_->v); }
integer::operator float() const { return limbs_to_float<float>(impl_->v); }
integer::operator int() const { return saturate<int>(impl_->v); }
integer::operator long() const { return saturate<long>(impl_->v); }
integer::operator unsigned long() const { return to_unsigned_long(impl_->v); }

std::ostream& operator<<(std::ostream& os, const integer& v) { return os << v.impl().v; }

std::istream& operator>>(std::istream& is, integer& v) {
    cpp_int read;
    try {
        is >> read;
    } catch (const std::runtime_error&) {
        throw std::runtime_error(kMalformedIntegerText);
    }
    if (!is.fail()) v = integer(new integer::integer_impl{std::move(read)});
    return is;
}

// ---------------------------------------------------------------- rational

rational::rational() : impl_(new rational_impl{}) {}
rational::rational(int v) : impl_(new rational_impl{cpp_rational(v)}) {}
rational::rational(long v) : impl_(new rational_impl{cpp_rational(v)}) {}
rational::rational(unsigned long v) : impl_(new rational_impl{cpp_rational(v)}) {}

rational::rational(double v) : impl_(new rational_impl{}) {
    // The backend splits the double into mantissa and exponent, so the value
    // is exact; infinities and NaN raise the library's conversion error.
    impl_->v.backend() = v;
}

rational::rational(std::string text) : impl_(new rational_impl{read_fraction_text(text)}) {}
rational::rational(const char* text) : impl_(new rational_impl{read_fraction_text(text)}) {}
rational::rational(const integer& n) : impl_(new rational_impl{cpp_rational(n.impl().v)}) {}
rational::rational(const integer& n, const integer& d) : impl_(new rational_impl{make_fraction(n.impl().v, d.impl().v)}) {}
rational::rational(rational_impl* impl) : impl_(impl) {}
rational::rational(const rational& other) : impl_(new rational_impl{other.impl_->v}) {}

rational& rational::operator=(const rational& other) {
    if (this != &other) impl_->v = other.impl_->v;
    return *this;
}

rational::~rational() = default;

rational& rational::operator+=(const rational& o) {
    impl_->v += o.impl_->v;
    return *this;
}
rational& rational::operator-=(const rational& o) {
    impl_->v -= o.impl_->v;
    return *this;
}
rational& rational::operator*=(const rational& o) {
    impl_->v *= o.impl_->v;
    return *this;
}
rational& rational::operator/=(const rational& o) {
    impl_->v /= o.impl_->v;
    return *this;
}

rational rational::operator+(const rational& o) const { return rational(new rational_impl{impl_->v + o.impl_->v}); }
rational rational::operator-(const rational& o) const { return rational(new rational_impl{impl_->v - o.impl_->v}); }
rational rational::operator*(const rational& o) const { return rational(new rational_impl{impl_->v * o.impl_->v}); }
rational rational::operator/(const rational& o) const { return rational(new rational_impl{impl_->v / o.impl_->v}); }
rational rational::operator-() const { return rational(new rational_impl{-impl_->v}); }

rational& rational::operator++() {
    impl_->v += 1;
    return *this;
}
rational& rational::operator--() {
    impl_->v -= 1;
    return *this;
}
rational rational::operator++(int) {
    rational previous(*this);
    impl_->v += 1;
    return previous;
}
rational rational::operator--(int) {
    rational previous(*this);
    impl_->v -= 1;
    return previous;
}

namespace {

// The library's ordering of two fractions divides its way down a continued
// fraction; the times of a plan have small denominators, mostly equal, for
// which comparing numerators or cross products is far cheaper. Denominators
// are always positive.
int compare(const cpp_rational& a, const cpp_rational& b) {
    const cpp_int& a_denominator = boost::multiprecision::denominator(a);
    const cpp_int& b_denominator = boost::multiprecision::denominator(b);
    if (a_denominator == b_denominator) {
        return boost::multiprecision::numerator(a).compare(boost::multiprecision::numerator(b));
    }
    const cpp_int left = boost::multiprecision::numerator(a) * b_denominator;
    const cpp_int right = boost::multiprecision::numerator(b) * a_denominator;
    return left.compare(right);
}

}  // namespace

bool rational::operator<(const rational& o) const { return compare(impl_->v, o.impl_->v) < 0; }
bool rational::operator>(const rational& o) const { return compare(impl_->v, o.impl_->v) > 0; }
bool rational::operator<=(const rational& o) const { return compare(impl_->v, o.impl_->v) <= 0; }
bool rational::operator>=(const rational& o) const { return compare(impl_->v, o.impl_->v) >= 0; }
bool rational::operator==(const rational& o) const { return impl_->v == o.impl_->v; }
bool rational::operator!=(const rational& o) const { return impl_->v != o.impl_->v; }

integer rational::numerator() const {
    return integer(new integer::integer_impl{boost::multiprecision::numerator(impl_->v)});
}
integer rational::denominator() const {
    return integer(new integer::integer_impl{boost::multiprecision::denominator(impl_->v)});
}

std::string rational::str() const {
    std::string text = boost::multiprecision::numerator(impl_->v).str();
    const cpp_int d = boost::multiprecision::denominator(impl_->v);
    if (d != 1) {
        text += '/';
        text += d.str();
    }
    return text;
}

rational::operator double() const {
    return nearest_float<double>(boost::multiprecision::numerator(impl_->v), boost::multiprecision::denominator(impl_->v));
}
rational::operator float() const {
    return nearest_float<float>(boost::multiprecision::numerator(impl_->v), boost::multiprecision::denominator(impl_->v));
}
rational::operator int() const { return saturate<int>(truncated_quotient(impl_->v)); }
rational::operator long() const { return saturate<long>(truncated_quotient(impl_->v)); }
rational::operator unsigned long() const { return to_unsigned_long(truncated_quotient(impl_->v)); }

std::ostream& operator<<(std::ostream& os, const rational& v) { return os << v.str(); }

std::istream& operator>>(std::istream& is, rational& v) {
    std::string word;
    if (is >> word) v = rational(word);
    return is;
}

// ------------------------------------------------------------ free helpers

rational rational_from_string(std::string text) {
    const std::size_t point = text.find('.');
    if (point == std::string::npos || point + 1 == text.size()) return rational(text);

    // A leading "-" negates the whole value; read as part of the integer
    // part it would only negate that part ("-1.5" would come out as -1/2).
    const bool negative = !text.empty() && text[0] == '-';
    const std::size_t begin = negative ? 1 : 0;
    // Any further sign would be read as the sign of one part only and give a
    // silently wrong value ("--1.5" as 1/2, "1.-5" as 19/20).
    if (text.find_first_of("+-", begin) != std::string::npos) {
        throw std::runtime_error("Could not parse the string \"" + text + "\" as a valid rational number.");
    }

    cpp_rational value;
    const std::size_t first_nonzero = text.find_first_not_of('0', begin);
    // Leading zeros go first: integer text with a leading 0 is octal.
    if (first_nonzero < point) value = read_integer_text(text.substr(first_nonzero, point - first_nonzero));

    const std::string fraction = text.substr(point + 1);
    const std::size_t fraction_start = fraction.find_first_not_of('0');
    if (fraction_start != std::string::npos) {
        const cpp_rational f = read_fraction_text(fraction.substr(fraction_start));
        value += f / cpp_rational(integer(10).pow(fraction.size()).impl().v);
    }
    if (negative) value = -value;
    return rational(new rational::rational_impl{std::move(value)});
}

std::optional<std::string> finite_decimal(const rational& v) {
    const auto divides = [](const cpp_int& d, const cpp_int& n) { return n % d == 0; };
    const cpp_int& numerator = boost::multiprecision::numerator(v.impl().v);
    const cpp_int& denominator = boost::multiprecision::denominator(v.impl().v);
    cpp_int rest = denominator;
    std::size_t places = 0;
    cpp_int scale = 1;
    // Each power of ten taken covers one 2 and one 5 of the denominator.
    while (rest != 1 && (divides(2, rest) || divides(5, rest))) {
        if (divides(2, rest)) rest /= 2;
        if (divides(5, rest)) rest /= 5;
        scale *= 10;
        ++places;
    }
    if (rest != 1) return std::nullopt;
    const cpp_int scaled = numerator * (scale / denominator);
    std::string digits = (scaled < 0 ? cpp_int(-scaled) : scaled).str();
    if (places > 0) {
        if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
        digits.insert(digits.size() - places, 1, '.');
    }
    if (scaled < 0) digits.insert(0, 1, '-');
    return digits;
}

integer ceil(const rational& x) {
    const cpp_int& n = boost::multiprecision::numerator(x.impl().v);
    const cpp_int& d = boost::multiprecision::denominator(x.impl().v);
    cpp_int q;
    cpp_int r;
    divide_qr(n, d, q, r);
    // Truncation already rounds a negative value up.
    if (r.sign() > 0) ++q;
    return integer(new integer::integer_impl{std::move(q)});
}

rational round(const rational& x) {
    // floor(x + 1/2) == -ceil(-x - 1/2): the nearest integer, halves upward,
    // for either sign.
    const rational shifted = -x - rational(integer(1), integer(2));
    return rational(-ceil(shifted));
}

namespace {

// Whether a positive d divides 10^digits, i.e. d = 2^a 5^b with a, b <= digits.
bool divides_power_of_ten(cpp_int d, unsigned long digits) {
    const unsigned long twos = d.is_zero() ? 0 : lsb(d);
    if (twos > digits) return false;
    d >>= static_cast<unsigned>(twos);
    unsigned long fives = 0;
    cpp_int q;
    cpp_int r;
    while (d != 1) {
        divide_qr(d, cpp_int(5), q, r);
        if (!r.is_zero() || ++fives > digits) return false;
        d = q;
    }
    return true;
}

}  // namespace

rational round(const rational& x, unsigned long digits) {
    // A value with that many decimal places or fewer is its own rounding;
    // this keeps a huge digit count from building a huge power of ten.
    if (divides_power_of_ten(boost::multiprecision::denominator(x.impl().v), digits)) return x;
    const rational p(integer(10).pow(digits));
    return round(x * p) / p;
}

}  // namespace velko

std::size_t std::hash<velko::integer>::operator()(const velko::integer& v) const {
    return velko::low_bits_of_magnitude(v.impl().v);
}

std::size_t std::hash<velko::rational>::operator()(const velko::rational& v) const {
    return velko::low_bits_of_magnitude(velko::truncated_quotient(v.impl().v));
}
