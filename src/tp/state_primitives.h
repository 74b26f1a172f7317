// The three operations through which the temporal planners read and change
// the fluent values of a state: test a condition, perform an effect, and
// test a value against the declared range of its fluent. They keep nothing
// between calls; each builds a fresh evaluator on the state it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/expressions/node.h"
#include "search/search_state.h"

namespace velko {
class Environment;
namespace model {
class FluentImpl;
}
}  // namespace velko

namespace velko::tp {

class SearchState;

// Whether `value` may be stored into `fluent`: always for non-numeric
// fluents; inside the inclusive bounds of an integer or rational type.
// A numeric fluent given a non-constant value raises the factory's
// InvalidParameterError.
bool check_bounds(Environment& env, const std::shared_ptr<model::FluentImpl>& fluent, Node* value);

// Performs one assignment or a conjunction of assignments on the state.
// A conjunction is simultaneous: every value and target is computed before
// the first write. False when a value breaks its fluent's bounds; the state
// is then unchanged.
bool apply(Environment& env, SearchState& state, Node* effect, const FluentIndexMap& index);

// The truth value of the condition in the state; InternalError "A boolean
// constant was expected: " and the evaluated expression when it does not
// fold to true or false.
bool check(Environment& env, const SearchState& state, Node* condition, const FluentIndexMap& index);

// check() for the conditions of a planner's events and actions, each
// compiled on first use into tests of slots: every conjunct that is a ground
// fluent reference, its negation, or its equality (or inequality) with an
// instance is read straight from its slot; the other conjuncts go through
// one evaluator. Whenever a slot holds something such a test does not
// expect (unset, not a boolean, not an instance), or another conjunct does
// not fold or raises, the whole condition goes through check(), so the
// result and any error are check()'s. Holds the environment and the index
// by reference; the index must not change after the first call. One thread
// at a time.
class ConditionTests {
public:
    ConditionTests(Environment& env, const FluentIndexMap& index);
    ~ConditionTests();
    ConditionTests(const ConditionTests&) = delete;
    ConditionTests& operator=(const ConditionTests&) = delete;

    bool operator()(const SearchState& state, Node* condition);

private:
    // The slot holds `value` (or, with `negated`, another value of the
    // same kind); `boolean`: true or false is expected in the slot, else
    // an instance.
    struct Literal {
        unsigned long slot;
        Node* value;
        bool negated;
        bool boolean;
    };
    // A compiled condition: literals [literal_begin, literal_end), other
    // conjuncts [rest_begin, rest_end); `never` for a conjunct false.
    struct Test {
        std::uint32_t literal_begin;
        std::uint32_t literal_end;
        std::uint32_t rest_begin;
        std::uint32_t rest_end;
        bool never;
    };
    const Test& compiled(Node* condition);
    // The slot of a ground reference whose arguments are instances within
    // their parameters' types, or false.
    bool slot_of(Node* reference, unsigned long& slot) const;

    Environment& env_;
    const FluentIndexMap& index_;
    Node* true_;
    Node* false_;
    // By node id: 1 + the place of the condition's test, 0 when not
    // compiled yet.
    std::vector<std::uint32_t> test_of_;
    std::vector<Test> tests_;
    std::vector<Literal> literals_;
    std::vector<Node*> rest_;
};

// apply() for the effects of a planner's events, each compiled on first
// use into writes of slots: every assignment whose target is a ground
// reference with instance arguments gets its slot once; a constant value
// within its fluent's bounds is stored as it is, any other value goes
// through one evaluator on the state before the first write (the same
// instant rule of apply()). An effect with anything else (an unknown kind,
// a target outside the index, a constant out of bounds), or a value that
// raises, goes through apply(), so the result and any error are apply()'s.
// Holds the environment and the index by reference; the index must not
// change after the first call. One thread at a time.
class EffectWrites {
public:
    EffectWrites(Environment& env, const FluentIndexMap& index);
    ~EffectWrites();
    EffectWrites(const EffectWrites&) = delete;
    EffectWrites& operator=(const EffectWrites&) = delete;

    bool operator()(SearchState& state, Node* effect);

private:
    // `value` is written to `slot`; unless `constant`, `value` is the
    // expression to evaluate and `fluent` the one whose bounds it must
    // keep.
    struct Write {
        unsigned long slot;
        Node* value;
        model::FluentImpl* fluent;
        bool constant;
    };
    // Writes [begin, end), in the order of the conjunction, into slots
    // below `slots_needed`; `fallback` when the effect goes through apply().
    struct Writes {
        std::uint32_t begin;
        std::uint32_t end;
        std::size_t slots_needed;
        bool fallback;
    };
    const Writes& compiled(Node* effect);

    Environment& env_;
    const FluentIndexMap& index_;
    // By node id: 1 + the place of the effect's writes, 0 when not
    // compiled yet.
    std::vector<std::uint32_t> writes_of_;
    std::vector<Writes> effects_;
    std::vector<Write> writes_;
    // The fluents of `writes_`, kept alive for the bounds test.
    std::vector<std::shared_ptr<model::FluentImpl>> fluents_;
    // The values of one application, all read before the first write.
    std::vector<Node*> values_;
};

// InternalError whose message is `text` followed by the printed
// expression.
[[noreturn]] void throw_internal_with(const char* text, Node* expression);

}  // namespace velko::tp
