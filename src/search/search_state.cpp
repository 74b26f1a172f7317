/*
 * Implements the slot access of a search state, its rendering as a formula and its hash. Access by
 * fluent goes through one lookup that checks both the map and the slot range, and the reading and
 * writing methods differ only in what they accept in the slot found. Failures raise InternalError
 * with the fluent or index in the message.
 */
#include "search/search_state.h"

#include <cstdint>
#include <utility>

#include "core/error.h"
#include "core/hash.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"

namespace velko {

namespace {

// Being noreturn, it lets callers use the iterator or value right after their check without
// another branch.
[[noreturn]] void throw_about_fluent(const char* message, Node* reference) {
    InternalError error(message);
    error.stream() << print_expression{reference};
    throw error;
}

}  // namespace

SearchState::SearchState(std::size_t n, std::size_t m) : values_(n, nullptr), f_(m, 0.0) {}

SearchState::SearchState(std::vector<Node*> values, std::size_t m) : values_(std::move(values)), f_(m, 0.0) {}

unsigned long SearchState::slot(const FluentIndexMap& indices, Node* reference) const {
    auto it = indices.find(reference);
    if (it == indices.end()) throw_about_fluent("Found an unexpected fluent: ", reference);
    // A map numbered for another state, or with a slot handed out twice,
    // must not reach memory beyond this state.
    if (it->second >= values_.size()) throw_about_fluent("Found a fluent beyond the state's slots: ", reference);
    return it->second;
}

Node* SearchState::value(const FluentIndexMap& indices, Node* reference) const {
    Node* v = values_[slot(indices, reference)];
    if (v == nullptr) throw_about_fluent("Found an uninitialized fluent: ", reference);
    return v;
}

void SearchState::set_value(const FluentIndexMap& indices, Node* reference, Node* value) {
    // The reference to the slot lets the check come before the write, so a refused call changes
    // nothing.
    Node*& v = values_[slot(indices, reference)];
    if (v != nullptr) throw_about_fluent("Found a double-initialization of fluent: ", reference);
    v = value;
}

void SearchState::set_start_value(const FluentIndexMap& indices, Node* reference, Node* value) {
    // Nodes are compared by identity. An unset slot differs from any real value and is filled; a
    // slot holding another value reaches set_value and raises there.
    if (values_[slot(indices, reference)] != value) set_value(indices, reference, value);
}

void SearchState::override_value(const FluentIndexMap& indices, Node* reference, Node* value) {
    // No check of the old or new value: a null written here makes the slot unset again, and the
    // next value() by fluent raises.
    values_[slot(indices, reference)] = value;
}

Node* SearchState::as_expression(const FluentIndexMap& indices, model::ExpressionFactory& factory, int tag) const {
    std::vector<Node*> equalities;
    // One extra place for the tag equality added after the loop.
    equalities.reserve(indices.size() + 1);
    for (const auto& [reference, index] : indices) {
        // An unset slot has no value to state; a null operand would corrupt
        // the formula.
        equalities.push_back(factory.make_equals(reference, value(indices, reference)));
    }
    Node* t = factory.make_integer_constant(integer(tag));
    equalities.push_back(factory.make_equals(t, t));
    return factory.make_and(equalities);
}

std::size_t SearchState::hash() const {
    std::uint64_t seed = 0;
    // Unset slots count as 0, and any clash this causes is settled by operator==, which compares
    // the pointers. Since g and f stay out, they may change while a state sits in a hash set; its
    // slots may not.
    for (const Node* v : values_) hash_combine(seed, v == nullptr ? 0 : v->id);
    return static_cast<std::size_t>(seed);
}

void SearchState::throw_slot_out_of_range(std::size_t i) const {
    InternalError error("Found a state slot out of range: ");
    error.stream() << i << " (the state has " << values_.size() << " slots)";
    throw error;
}

// The f count is fixed at construction, so this also catches an index meant for a set-up with more
// heuristics.
void SearchState::throw_f_out_of_range(std::size_t i) const {
    InternalError error("Found a heuristic value index out of range: ");
    error.stream() << i << " (the state has " << f_.size() << " values)";
    throw error;
}

}  // namespace velko
