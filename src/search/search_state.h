// SearchState: one state of a forward search. It holds one value node per
// ground fluent of the compiled problem (a slot), the path cost g and one f
// value per heuristic of the owning planner. A state does not know which
// fluent a slot stands for: the planner that owns the states builds a
// FluentIndexMap once (ground fluent reference -> slot, slots 0 to n - 1)
// and every accessor that names a fluent takes it.
//
// States are flat values: copied from their parent and changed in place,
// kept in hash sets and queues. Equality and hash look at the slots only,
// by node identity (interned nodes make that structural equality); g and f
// are the owner's bookkeeping. The value nodes belong to the environment.
//
// Every slot index is checked: a slot or f index beyond the state's size
// raises InternalError rather than touching memory outside the state.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "model/expressions/node.h"

namespace velko {

namespace model {
class ExpressionFactory;
}

using FluentIndexMap = std::unordered_map<Node*, unsigned long>;

class SearchState {
public:
    // n unset slots, g = 0 and m f values of 0.
    SearchState(std::size_t n, std::size_t m);

    // The value of a ground fluent reference. InternalError when the
    // reference is not in the map or its slot is unset.
    Node* value(const FluentIndexMap& indices, Node* reference) const;
    // Slot i as it is (null when unset).
    Node* value(std::size_t i) const {
        if (i >= values_.size()) throw_slot_out_of_range(i);
        return values_[i];
    }
    // Fills an unset slot; a slot that holds a value already is an error and
    // keeps its value.
    void set_value(const FluentIndexMap& indices, Node* reference, Node* value);
    // A start value: as set_value, except that a slot holding this very
    // value keeps it, as a problem may give one value twice. Two that differ
    // are refused with the problem before any state is built.
    void set_start_value(const FluentIndexMap& indices, Node* reference, Node* value);
    // Writes the slot whatever it holds: how actions and events change a
    // state.
    void override_value(const FluentIndexMap& indices, Node* reference, Node* value);
    // The same by slot, for callers that looked the slot up once.
    void override_slot(std::size_t i, Node* value) {
        if (i >= values_.size()) throw_slot_out_of_range(i);
        values_[i] = value;
    }
    const std::vector<Node*>& assignments() const { return values_; }

    // The conjunction of `reference == value` for every entry of the map, in
    // the map's order, and of `tag == tag` (the integer constant tag twice),
    // which tells the same state tagged differently apart.
    Node* as_expression(const FluentIndexMap& indices, model::ExpressionFactory& factory, int tag) const;

    // One f value per heuristic of the set-up the state was made under.
    std::size_t f_count() const { return f_.size(); }
    double f(std::size_t i) const { return f_[checked_f(i)]; }
    void set_f(double x, std::size_t i) { f_[checked_f(i)] = x; }
    // The same as set_f, for owners that hold the state as const (f is the
    // owner's bookkeeping, not part of the state's value).
    void override_f(double x, std::size_t i) const { f_[checked_f(i)] = x; }
    double g() const { return g_; }
    void set_g(double g) { g_ = g; }

    // One pass over the slots, combining node ids (0 for an unset slot).
    std::size_t hash() const;
    // Same number of slots holding the same nodes; g and f are ignored.
    bool operator==(const SearchState& other) const { return values_ == other.values_; }

protected:
    // Slots filled from `values` as they are (null for unset), g = 0 and m f
    // values of 0: a subclass that lends its states value vectors.
    SearchState(std::vector<Node*> values, std::size_t m);
    // For a subclass that keeps the values elsewhere while nobody reads them.
    std::vector<Node*>& mutable_assignments() { return values_; }

private:
    // The slot of a reference, checked against the map and the state's size.
    unsigned long slot(const FluentIndexMap& indices, Node* reference) const;
    std::size_t checked_f(std::size_t i) const {
        if (i >= f_.size()) throw_f_out_of_range(i);
        return i;
    }
    [[noreturn]] void throw_slot_out_of_range(std::size_t i) const;
    [[noreturn]] void throw_f_out_of_range(std::size_t i) const;

    std::vector<Node*> values_;
    double g_ = 0.0;
    mutable std::vector<double> f_;
};

}  // namespace velko
