// Exact arbitrary-precision numbers: every constant, bound, time and duration
// of the model is one of these. Both classes hide the multiprecision library
// behind an owning pointer so that this header stays light; copies are deep.
//
// Conversions to built-in types are explicit: implicit ones would make mixed
// expressions such as `x == 5` ambiguous.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace velko {

class integer {
public:
    struct integer_impl;

    integer();
    integer(int v);
    integer(long v);
    integer(unsigned long v);
    explicit integer(std::string text);
    explicit integer(integer_impl* impl);  // adopts impl
    integer(const integer& other);
    integer& operator=(const integer& other);
    ~integer();

    integer& operator+=(const integer& o);
    integer& operator-=(const integer& o);
    integer& operator*=(const integer& o);
    integer& operator/=(const integer& o);  // truncates toward zero

    integer operator+(const integer& o) const;
    integer operator-(const integer& o) const;
    integer operator*(const integer& o) const;
    integer operator/(const integer& o) const;
    integer operator-() const;

    integer& operator++();
    integer& operator--();
    integer operator++(int);
    integer operator--(int);

    bool operator<(const integer& o) const;
    bool operator>(const integer& o) const;
    bool operator<=(const integer& o) const;
    bool operator>=(const integer& o) const;
    bool operator==(const integer& o) const;
    bool operator!=(const integer& o) const;

    integer pow(unsigned long e) const;
    std::string str() const;

    explicit operator double() const;
    explicit operator float() const;
    explicit operator int() const;            // saturates
    explicit operator long() const;           // saturates
    explicit operator unsigned long() const;  // low 64 bits; negative raises std::range_error

    const integer_impl& impl() const { return *impl_; }

private:
    std::unique_ptr<integer_impl> impl_;
};

std::ostream& operator<<(std::ostream& os, const integer& v);
std::istream& operator>>(std::istream& is, integer& v);

class rational {
public:
    struct rational_impl;

    rational();
    rational(int v);
    rational(long v);
    rational(unsigned long v);
    explicit rational(double v);  // the exact binary value
    explicit rational(std::string text);
    explicit rational(const char* text);
    rational(const integer& n);
    rational(const integer& n, const integer& d);
    explicit rational(rational_impl* impl);  // adopts impl
    rational(const rational& other);
    rational& operator=(const rational& other);
    ~rational();

    rational& operator+=(const rational& o);
    rational& operator-=(const rational& o);
    rational& operator*=(const rational& o);
    rational& operator/=(const rational& o);

    rational operator+(const rational& o) const;
    rational operator-(const rational& o) const;
    rational operator*(const rational& o) const;
    rational operator/(const rational& o) const;
    rational operator-() const;

    rational& operator++();
    rational& operator--();
    rational operator++(int);
    rational operator--(int);

    bool operator<(const rational& o) const;
    bool operator>(const rational& o) const;
    bool operator<=(const rational& o) const;
    bool operator>=(const rational& o) const;
    bool operator==(const rational& o) const;
    bool operator!=(const rational& o) const;

    integer numerator() const;
    integer denominator() const;
    std::string str() const;

    explicit operator double() const;
    explicit operator float() const;
    explicit operator int() const;            // truncates, then saturates
    explicit operator long() const;           // truncates, then saturates
    explicit operator unsigned long() const;  // truncates; negative raises std::range_error

    const rational_impl& impl() const { return *impl_; }

private:
    std::unique_ptr<rational_impl> impl_;
};

std::ostream& operator<<(std::ostream& os, const rational& v);
std::istream& operator>>(std::istream& is, rational& v);

// Exact reading of decimal notation ("2.25", ".5", "3/4", "12"); a leading
// "-" negates the whole value.
rational rational_from_string(std::string text);

// The least integer not below x.
integer ceil(const rational& x);
// x rounded to the nearest integer, halves upward.
rational round(const rational& x);
// x rounded to `digits` decimal places.
rational round(const rational& x, unsigned long digits);

}  // namespace velko

template <>
struct std::hash<velko::integer> {
    std::size_t operator()(const velko::integer& v) const;
};

template <>
struct std::hash<velko::rational> {
    std::size_t operator()(const velko::rational& v) const;
};
