// Conditions compiled once into flat programs over state slots, so that the
// search and the value-set relaxation can test them per state without an
// expression walk, a memo or an allocation.
//
// Only the plain forms that classical problems are made of compile: boolean
// constants, conjunctions, disjunctions and negations over ground boolean
// fluent references with value arguments, and equalities of such a
// reference (of any type) with an instance or a boolean constant. A
// reference must have a slot in the fluent index map. Anything else (numeric
// comparisons, nested references, sets) makes compile() say no, and the
// caller keeps its expression walk for that condition.
//
// A program is evaluated into a two-bit set of the truth values the
// condition may take: kMayBeTrue and kMayBeFalse. A leaf tells it from the
// values its slot may hold; the connectives combine the leaves exactly as
// the possible-values evaluator combines value sets (and, or and not over
// sets of booleans, an empty set included), so one program serves both a
// single state (every slot has one value) and the relaxation (every slot
// has a set).
//
// Facts: every (slot, value) pair that a program or an effect mentions gets
// a dense number, so sets of values become bitsets. Values met later (in a
// state) are numbered on first sight. FlatConditions owns the numbering and
// the programs; it refers to the fluent index map, which must outlive it
// unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/expressions/node.h"
#include "search/search_state.h"

namespace velko {

class Environment;

class FlatConditions {
public:
    static constexpr std::uint8_t kMayBeTrue = 1;
    static constexpr std::uint8_t kMayBeFalse = 2;

    FlatConditions(Environment& env, const FluentIndexMap& slots);

    // A program's position, or kNone when the expression falls outside the
    // flat forms.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t compile(Node* expression);

    // The fact number of `value` in `slot`, numbered on first sight. kNone
    // when a boolean slot is given a value that is no boolean constant.
    std::size_t fact(std::size_t slot, Node* value);
    std::size_t num_facts() const { return fact_slot_.size(); }
    std::size_t fact_slot(std::size_t f) const { return fact_slot_[f]; }
    std::size_t num_slots() const { return slot_values_.size(); }
    // Whether the slot's fluent is boolean.
    bool boolean_slot(std::size_t slot) const { return boolean_[slot] != 0; }
    // The slot of a ground reference with value arguments in the bounds of
    // its fluent's parameters, or kNone.
    std::size_t slot_of(Node* reference) const;

    // The slots a program reads, each once.
    const std::vector<std::uint32_t>& reads(std::size_t program) const { return reads_[program]; }

    // The truth values under a state; 0 (never a result otherwise) when a
    // slot it reads is unset or holds a value its leaf does not expect (a
    // boolean slot with no boolean value), so that the caller walks the
    // expression instead and meets its errors.
    std::uint8_t evaluate(std::size_t program, const std::vector<Node*>& values) const;
    // The same, with every slot marked in `open` free to take any of its
    // values: a result without kMayBeTrue holds whatever those slots hold.
    std::uint8_t evaluate(std::size_t program, const std::vector<Node*>& values, const std::vector<char>& open) const;
    // The truth values under sets of facts: `facts` holds a bit per fact,
    // `count` the number of values of every slot (never 0 for a slot a
    // program reads).
    std::uint8_t evaluate(std::size_t program, const std::vector<std::uint64_t>& has,
                          const std::vector<std::uint32_t>& count) const;

private:
    enum class Kind : std::uint8_t { CONSTANT, LITERAL, EQUALS, NOT, AND, OR };
    struct Op {
        Kind kind;
        std::uint8_t mask;    // CONSTANT
        std::uint32_t slot;   // LITERAL, EQUALS
        std::uint32_t fact;   // LITERAL: the true fact; EQUALS: the compared value's
        std::uint32_t other;  // LITERAL: the false fact; AND, OR: operand count
        Node* value;          // EQUALS: the compared value
    };

    bool emit(Node* e, std::vector<Op>& ops, std::vector<std::uint32_t>& reads);
    template <typename Leaf>
    std::uint8_t run(std::size_t program, Leaf leaf) const;
    // A leaf's truth values in a state; -1 for a value it does not expect.
    int in_state(const Op& op, const std::vector<Node*>& values) const;

    Environment& env_;
    const FluentIndexMap& slots_;
    Node* true_;
    Node* false_;
    std::vector<std::vector<Op>> programs_;
    std::vector<std::vector<std::uint32_t>> reads_;
    // Per slot: its values met so far with their fact numbers.
    std::vector<std::vector<std::pair<Node*, std::uint32_t>>> slot_values_;
    std::vector<char> boolean_;
    std::vector<std::uint32_t> fact_slot_;
    mutable std::vector<std::uint8_t> stack_;
};

}  // namespace velko
