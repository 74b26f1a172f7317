/*
 * Compiles ground boolean conditions into postfix programs and runs them on a stack of two-bit
 * masks that say whether a condition may be true, may be false, or both. A fact is a numbered pair
 * of slot and value; compile refuses with kNone any expression it cannot express over slots and
 * facts. The evaluate overloads run the same program over a state's values, over a state with some
 * slots left open, or over a bitset of facts, and differ only in how a leaf gets its mask. All
 * runs share one scratch stack, so runs on one object must not overlap.
 */
#include "search/flat_conditions.h"

#include <algorithm>

#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/fluent.h"
#include "model/parameter.h"
#include "model/types.h"
#include "search/expression_evaluator.h"

namespace velko {

namespace {

constexpr std::uint8_t kTrue = FlatConditions::kMayBeTrue;
constexpr std::uint8_t kFalse = FlatConditions::kMayBeFalse;

// Facts are packed 64 to a word: fact 70 is bit 6 of word 1. The caller's vector must reach the
// word of every fact a program names.
bool has(const std::vector<std::uint64_t>& bits, std::size_t f) { return (bits[f >> 6] >> (f & 63)) & 1U; }

}  // namespace

FlatConditions::FlatConditions(Environment& env, const FluentIndexMap& slots)
    : env_(env),
      slots_(slots),
      true_(env.get_expression_factory().make_boolean_constant(true)),
      false_(env.get_expression_factory().make_boolean_constant(false)) {
    model::ExpressionFactory& f = env.get_expression_factory();
    std::size_t n = 0;
    // One past the highest slot, so gaps in the numbering are harmless.
    for (const auto& [reference, slot] : slots) n = std::max<std::size_t>(n, slot + 1);
    slot_values_.resize(n);
    boolean_.assign(n, 0);
    for (const auto& [reference, slot] : slots) {
        if (!f.is_fluent_reference(reference)) continue;
        if (f.get_fluent_from_reference(reference)->type()->is_boolean()) boolean_[slot] = 1;
    }
    // The two values of every boolean slot come first, true before false.
    for (std::size_t s = 0; s < n; ++s) {
        if (boolean_[s] == 0) continue;
        // If slots 0 and 2 are the boolean ones, slot 0 gets facts 0 and 1, and slot 2 gets facts
        // 2 and 3.
        fact(s, true_);
        fact(s, false_);
    }
}

// Finds the pair's id or assigns the next one. Ids never change, but compiling another condition
// can add new ones, so a bitset sized earlier may then be too short.
std::size_t FlatConditions::fact(std::size_t slot, Node* value) {
    auto& known = slot_values_[slot];
    for (const auto& [v, id] : known) {
        if (v == value) return id;
    }
    // The constructor registers both truth values, so a later miss on a boolean slot means a value
    // it cannot hold.
    if (boolean_[slot] != 0 && value != true_ && value != false_) return kNone;
    known.emplace_back(value, static_cast<std::uint32_t>(fact_slot_.size()));
    fact_slot_.push_back(static_cast<std::uint32_t>(slot));
    return fact_slot_.size() - 1;
}

std::size_t FlatConditions::slot_of(Node* reference) const {
    model::ExpressionFactory& f = env_.get_expression_factory();
    if (!f.is_fluent_reference(reference)) return kNone;
    auto it = slots_.find(reference);
    if (it == slots_.end()) return kNone;
    const auto& parameters = f.get_fluent_from_reference(reference)->parameters();
    const auto args = reference->children();
    if (args.size() != parameters.size()) return kNone;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An argument that still needs evaluation could name a different slot in each state, while
        // a program fixes its slots when compiled.
        if (!f.is_constant(args[i]) && !f.is_instance_reference(args[i])) return kNone;
        // ExpressionEvaluator raises OutOfBoundsValue for such an argument; a program has no means
        // to raise it, so the reference is refused.
        if (!check_domain(f, args[i], parameters[i]->type())) return kNone;
    }
    return it->second;
}

std::size_t FlatConditions::compile(Node* expression) {
    std::vector<Op> ops;
    std::vector<std::uint32_t> reads;
    // A refused expression leaves no program behind, though facts numbered on the way stay.
    if (!emit(expression, ops, reads)) return kNone;
    std::sort(reads.begin(), reads.end());
    reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
    // Each operation pushes at most one mask, so the operation count bounds the stack depth and
    // run never has to grow it.
    stack_.resize(std::max(stack_.size(), ops.size()));
    programs_.push_back(std::move(ops));
    reads_.push_back(std::move(reads));
    return programs_.size() - 1;
}

// Emits operands before their connective: `a and not b` becomes a, b, NOT, AND over 2. After a
// false return the output vectors may be partly filled and must be dropped.
bool FlatConditions::emit(Node* e, std::vector<Op>& ops, std::vector<std::uint32_t>& reads) {
    model::ExpressionFactory& f = env_.get_expression_factory();
    if (e == true_ || e == false_) {
        ops.push_back({Kind::CONSTANT, e == true_ ? kTrue : kFalse, 0, 0, 0, nullptr});
        return true;
    }
    if (f.is_fluent_reference(e)) {
        const std::size_t slot = slot_of(e);
        if (slot == kNone || boolean_[slot] == 0) return false;
        const auto s = static_cast<std::uint32_t>(slot);
        ops.push_back({Kind::LITERAL, 0, s, static_cast<std::uint32_t>(fact(slot, true_)),
                       static_cast<std::uint32_t>(fact(slot, false_)), nullptr});
        reads.push_back(s);
        return true;
    }
    if (f.is_equals(e)) {
        Node* reference = e->child(0);
        Node* value = e->child(1);
        // Accepts `instance == fluent` as well. An equality between two fluents fails the plain
        // value test below.
        if (!f.is_fluent_reference(reference)) std::swap(reference, value);
        // Integers and rationals compare by value across the two kinds, so
        // only instances and truth values compare as nodes.
        const bool plain_value = f.is_instance_reference(value) || f.is_boolean_constant(value);
        if (!f.is_fluent_reference(reference) || !plain_value) return false;
        const std::size_t slot = slot_of(reference);
        if (slot == kNone) return false;
        const std::size_t id = fact(slot, value);
        // A boolean slot never holds an instance: the comparison is false.
        if (id == kNone) return false;
        ops.push_back({Kind::EQUALS, 0, static_cast<std::uint32_t>(slot), static_cast<std::uint32_t>(id), 0, value});
        reads.push_back(static_cast<std::uint32_t>(slot));
        return true;
    }
    const bool is_and = f.is_and(e);
    if (is_and || f.is_or(e) || f.is_not(e)) {
        const auto children = e->children();
        if (f.is_not(e) && children.size() != 1) return false;
        for (Node* c : children) {
            if (!emit(c, ops, reads)) return false;
        }
        const Kind kind = f.is_not(e) ? Kind::NOT : is_and ? Kind::AND : Kind::OR;
        // For a connective `other` holds the operand count; for a LITERAL it holds the id of the
        // false fact.
        ops.push_back({kind, 0, 0, 0, static_cast<std::uint32_t>(children.size()), nullptr});
        return true;
    }
    return false;
}

template <typename Leaf>
std::uint8_t FlatConditions::run(std::size_t program, Leaf leaf) const {
    std::size_t top = 0;
    for (const Op& op : programs_[program]) {
        switch (op.kind) {
            case Kind::CONSTANT: stack_[top++] = op.mask; break;
            case Kind::LITERAL:
            case Kind::EQUALS: {
                const int m = leaf(op);
                // One unreadable leaf makes the whole result 0, even where another operand alone
                // would decide it.
                if (m < 0) return 0;
                stack_[top++] = static_cast<std::uint8_t>(m);
                break;
            }
            case Kind::NOT: {
                const std::uint8_t m = stack_[top - 1];
                // Swaps the two bits, so a mask holding both, or neither, stays as it is.
                const int swapped = ((m & kTrue) != 0 ? kFalse : 0) | ((m & kFalse) != 0 ? kTrue : 0);
                stack_[top - 1] = static_cast<std::uint8_t>(swapped);
                break;
            }
            case Kind::AND:
            case Kind::OR: {
                // An operand without the non-absorbing value decides; else
                // the result is that value, joined by the other one when
                // some operand may take it.
                const std::uint8_t keep = op.kind == Kind::AND ? kTrue : kFalse;
                const std::uint8_t other = keep == kTrue ? kFalse : kTrue;
                bool decided = false;
                bool mixed = false;
                for (std::size_t i = top - op.other; i < top; ++i) {
                    if ((stack_[i] & keep) == 0) decided = true;
                    if ((stack_[i] & other) != 0) mixed = true;
                }
                top -= op.other;
                // Operands are treated as independent: with p open, `p and not p` yields both bits
                // although it can never hold. With no operands the result is `keep`, so an empty
                // AND is true and an empty OR false.
                stack_[top++] = decided ? other : mixed ? static_cast<std::uint8_t>(kTrue | kFalse) : keep;
                break;
            }
        }
    }
    return stack_[0];
}

// Returns -1 when the slot has no value or a boolean literal finds something other than a truth
// value.
int FlatConditions::in_state(const Op& op, const std::vector<Node*>& values) const {
    Node* v = op.slot < values.size() ? values[op.slot] : nullptr;
    if (v == nullptr) return -1;
    if (op.kind == Kind::EQUALS) return v == op.value ? kTrue : kFalse;
    if (v == true_) return kTrue;
    if (v == false_) return kFalse;
    return -1;
}

std::uint8_t FlatConditions::evaluate(std::size_t program, const std::vector<Node*>& values) const {
    return run(program, [&](const Op& op) { return in_state(op, values); });
}

std::uint8_t FlatConditions::evaluate(std::size_t program, const std::vector<Node*>& values,
                                      const std::vector<char>& open) const {
    // The open flag is tested first, so an open slot's value is never read and may be null. `open`
    // needs an entry for every slot the program reads.
    return run(program, [&](const Op& op) { return open[op.slot] != 0 ? kTrue | kFalse : in_state(op, values); });
}

std::uint8_t FlatConditions::evaluate(std::size_t program, const std::vector<std::uint64_t>& facts,
                                      const std::vector<std::uint32_t>& count) const {
    return run(program, [&](const Op& op) -> int {
        if (op.kind == Kind::EQUALS) {
            const bool equal = has(facts, op.fact);
            // `count` is the number of values the slot may take. The comparison may fail if one of
            // them differs: with a and b possible, `== a` gives both bits; with a alone, only
            // true.
            return (equal ? kTrue : 0) | (count[op.slot] > (equal ? 1U : 0U) ? kFalse : 0);
        }
        // Neither fact present gives 0, which does not stop the run: a connective above takes it
        // as an operand lacking the value it needs, so an AND becomes false.
        return (has(facts, op.fact) ? kTrue : 0) | (has(facts, op.other) ? kFalse : 0);
    });
}

}  // namespace velko
