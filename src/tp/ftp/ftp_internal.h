// Helpers shared by the source files of the forward temporal planner; not
// part of its interface.
#pragma once

#include <sstream>
#include <string>
#include <type_traits>

#include "core/numbers.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "tp/event.h"

namespace velko::tp::ftp::detail {

// The printed text of an expression: the key of the orders that must not
// depend on node addresses, and the names simulator clients look up.
inline std::string printed(Node* n) {
    std::ostringstream os;
    os << print_expression{n};
    return os.str();
}

// A bound or offset in the number type of a network: exact in a rational
// network, the nearest double in a double one.
template <typename N>
N to_number(const rational& r) {
    if constexpr (std::is_same_v<N, rational>) {
        return r;
    } else {
        return static_cast<double>(r);
    }
}

// Whether the event reads its fluents at its own instant: a start reads its
// start conditions; a condition over an interval open at that end reads
// them only inside it.
inline bool reads_at_its_instant(model::ExpressionFactory& f, const Event* e) {
    switch (e->kind()) {
        case EventKind::START_ACTION:
            return true;
        case EventKind::CONDITION:
            if (e->is_closing_condition()) {
                return !e->is_right_open_condition(f);
            }
            return !(e->is_start_durative() && e->is_left_open_condition(f));
        default:
            return false;
    }
}

}  // namespace velko::tp::ftp::detail
