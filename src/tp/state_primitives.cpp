/*
 * Tests conditions and applies effects on a search state, each in a direct and a compiled form.
 * check() and apply() run the expression evaluator on every call. ConditionTests and EffectWrites
 * translate an expression at its first use into slot numbers and nodes, store the result under the
 * expression's id, and go back to check() or apply() when the compiled form does not fit. Effects
 * compute all their values before the first write, so a rejected effect leaves the state as it
 * was. Nodes are compared by address throughout, which relies on the factory giving equal
 * expressions the same node.
 */
#include "tp/state_primitives.h"

#include <algorithm>
#include <optional>

#include "core/error.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/parameter.h"
#include "model/expressions/printer.h"
#include "search/expression_evaluator.h"
#include "tp/search_state.h"

namespace velko::tp {

namespace {

// One assignment with its arguments and value already evaluated. It owns the fluent, whose type
// the bounds check still needs.
struct Assignment {
    std::shared_ptr<model::FluentImpl> fluent;
    Node* target;
    Node* value;
};

// Reads one assignment against the state before anything is written.
Assignment evaluate_assignment(model::ExpressionFactory& f, ExpressionEvaluator& evaluator, Node* assignment) {
    std::shared_ptr<Effect> effect = get_effect(f, assignment, nullptr);
    if (!effect) {
        throw_internal_with("Found an unknown effect kind: ", assignment);
    }
    Node* value = evaluator(effect->value);
    // Only a whole number may need its fluent's type; the fluent holds it
    // weakly, so it is locked only then.
    if (f.is_integer_constant(value)) value = model::value_of_type(f, value, *effect->fluent->type());
    std::vector<Node*> args;
    args.reserve(effect->args.size());
    for (Node* a : effect->args) {
        args.push_back(evaluator(a));
    }
    // The reference is rebuilt from evaluated arguments, so two targets written differently but
    // meaning the same ground fluent become one node. apply() depends on this to find duplicates.
    Node* target = f.make_fluent_reference(effect->fluent, args);
    return {effect->fluent, target, value};
}

}  // namespace

// Does not return; callers use it as the end of a failing branch.
void throw_internal_with(const char* text, Node* expression) {
    InternalError e(text);
    e.stream() << print_expression{expression};
    throw e;
}

bool check_bounds(Environment& env, const std::shared_ptr<model::FluentImpl>& fluent, Node* value) {
    return check_domain(env.get_expression_factory(), value, fluent->type());
}

// Returns false, with nothing written, when a value lies outside its fluent's type. The
// assignments of a conjunction act at once: with x = 1 and y = 2, assigning y to x and x to y
// collects 2 and 1 first and then swaps them.
bool apply(Environment& env, SearchState& state, Node* effect, const FluentIndexMap& index) {
    model::ExpressionFactory& f = env.get_expression_factory();
    ExpressionEvaluator evaluator(env, index, state);
    if (!f.is_and(effect)) {
        Assignment a = evaluate_assignment(f, evaluator, effect);
        if (!check_bounds(env, a.fluent, a.value)) {
            return false;
        }
        state.override_value(index, a.target, a.value);
        return true;
    }
    // Targets of one conjunction are few: a vector with a linear search
    // beats a hash map, and its order is the children's.
    std::vector<Assignment> pending;
    pending.reserve(effect->num_children);
    for (Node* child : effect->children()) {
        Assignment a = evaluate_assignment(f, evaluator, child);
        // Each value is checked before duplicates are merged, so an out-of-range value rejects the
        // whole effect even if a later assignment to the same target would have replaced it.
        if (!check_bounds(env, a.fluent, a.value)) {
            return false;
        }
        bool replaced = false;
        // The last value for a target wins but keeps the place of the first: assigning 1 and then
        // 2 to x leaves a single entry with 2.
        for (Assignment& p : pending) {
            if (p.target == a.target) {
                p.value = a.value;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            pending.push_back(std::move(a));
        }
    }
    for (const Assignment& a : pending) {
        state.override_value(index, a.target, a.value);
    }
    return true;
}

// A condition that does not evaluate to a boolean constant is an error, not a false condition.
bool check(Environment& env, const SearchState& state, Node* condition, const FluentIndexMap& index) {
    model::ExpressionFactory& f = env.get_expression_factory();
    ExpressionEvaluator evaluator(env, index, state);
    Node* result = evaluator(condition);
    if (!f.is_boolean_constant(result)) {
        throw_internal_with("A boolean constant was expected: ", result);
    }
    return f.get_boolean_constant(result);
}

ConditionTests::ConditionTests(Environment& env, const FluentIndexMap& index)
    : env_(env),
      index_(index),
      true_(env.get_expression_factory().make_boolean_constant(true)),
      false_(env.get_expression_factory().make_boolean_constant(false)) {}

ConditionTests::~ConditionTests() = default;

// Succeeds only if the reference always names the same slot: its arguments are instances within
// their parameters' types, and the index knows it. `slot` is written on success only. When this
// fails, compiled() leaves the conjunct to the evaluator.
bool ConditionTests::slot_of(Node* reference, unsigned long& slot) const {
    model::ExpressionFactory& f = env_.get_expression_factory();
    if (!f.is_fluent_reference(reference)) return false;
    if (reference->num_children != 0) {
        // The evaluator checks each argument against its parameter's type:
        // for a constant argument the answer is the same at every call.
        const auto& parameters = f.get_fluent_from_reference(reference)->parameters();
        for (std::size_t i = 0; i < reference->num_children; ++i) {
            Node* argument = reference->child(i);
            if (!f.is_instance_reference(argument) || i >= parameters.size() ||
                !check_domain(f, argument, parameters[i]->type())) {
                return false;
            }
        }
    }
    auto it = index_.find(reference);
    if (it == index_.end()) return false;
    slot = it->second;
    return true;
}

const ConditionTests::Test& ConditionTests::compiled(Node* condition) {
    // test_of_ holds the test's place plus one, so 0 can mean "not compiled yet"; the first test,
    // tests_[0], is stored as 1.
    if (condition->id < test_of_.size() && test_of_[condition->id] != 0) return tests_[test_of_[condition->id] - 1];
    model::ExpressionFactory& f = env_.get_expression_factory();
    // Both ranges begin at the current ends of the shared literals_ and rest_ vectors; the ends
    // are filled in once the conjuncts are sorted into them.
    Test test{static_cast<std::uint32_t>(literals_.size()), 0, static_cast<std::uint32_t>(rest_.size()), 0, false};
    std::vector<Node*> conjuncts;
    // Flattens nested conjunctions with an explicit stack. Children are pushed last to first so
    // that they are popped in written order: and(a, and(b, c)) yields a, b, c.
    std::vector<Node*> open{condition};
    while (!open.empty()) {
        Node* c = open.back();
        open.pop_back();
        if (f.is_and(c)) {
            for (std::size_t i = c->num_children; i-- > 0;) open.push_back(c->child(i));
        } else {
            conjuncts.push_back(c);
        }
    }
    for (Node* c : conjuncts) {
        if (c == true_) continue;
        // The remaining conjuncts are still compiled after a false one, so the test keeps looking
        // at their values and can still hand over to check().
        if (c == false_) {
            test.never = true;
            continue;
        }
        // Only one negation is stripped. A double negation fails both literal forms below and goes
        // to rest_ whole.
        const bool negated = f.is_not(c);
        Node* positive = negated ? c->child(0) : c;
        unsigned long slot = 0;
        if (slot_of(positive, slot)) {
            // A negated boolean fluent is stored as "expects false", so the negated flag is needed
            // for equalities only.
            literals_.push_back({slot, negated ? false_ : true_, false, true});
        } else if (f.is_equals(positive) && f.is_instance_reference(positive->child(1)) &&
                   slot_of(positive->child(0), slot)) {
            literals_.push_back({slot, positive->child(1), negated, false});
        } else {
            rest_.push_back(c);
        }
    }
    test.literal_end = static_cast<std::uint32_t>(literals_.size());
    test.rest_end = static_cast<std::uint32_t>(rest_.size());
    if (condition->id >= test_of_.size()) test_of_.resize(condition->id + 1, 0);
    tests_.push_back(test);
    // Recorded after the push_back, so the new size is exactly the place plus one that the lookup
    // at the top expects.
    test_of_[condition->id] = static_cast<std::uint32_t>(tests_.size());
    return tests_.back();
}

// Gives the compiled answer only while every value has the expected kind; otherwise check()
// evaluates the whole condition and its result or error counts. The loops do not stop once `holds`
// is false, because a later value may still require that.
bool ConditionTests::operator()(const SearchState& state, Node* condition) {
    const Test& test = compiled(condition);
    model::ExpressionFactory& f = env_.get_expression_factory();
    const std::vector<Node*>& values = state.assignments();
    bool holds = !test.never;
    for (std::uint32_t i = test.literal_begin; i < test.literal_end; ++i) {
        const Literal& literal = literals_[i];
        // A slot beyond the state's values is treated like one without a value.
        Node* v = literal.slot < values.size() ? values[literal.slot] : nullptr;
        if (v == nullptr) return check(env_, state, condition, index_);
        if (literal.boolean) {
            if (v != true_ && v != false_) return check(env_, state, condition, index_);
            holds = holds && v == literal.value;
        } else {
            if (!f.is_instance_reference(v)) return check(env_, state, condition, index_);
            // The comparison is flipped for a negated equality. For not(loc = b), a value of a
            // gives false != true, which holds; a value of b gives true != true, which does not.
            holds = holds && (v == literal.value) != literal.negated;
        }
    }
    // A condition made of literals alone ends here, without the cost of an evaluator.
    if (test.rest_begin == test.rest_end) return holds;
    try {
        ExpressionEvaluator evaluator(env_, index_, state);
        for (std::uint32_t i = test.rest_begin; i < test.rest_end; ++i) {
            Node* result = evaluator(rest_[i]);
            if (!f.is_boolean_constant(result)) return check(env_, state, condition, index_);
            holds = holds && f.get_boolean_constant(result);
        }
    } catch (const std::exception&) {
        // Repeats the whole condition through check(), so an error that reaches the caller is the
        // one check() raises.
        return check(env_, state, condition, index_);
    }
    return holds;
}

EffectWrites::EffectWrites(Environment& env, const FluentIndexMap& index) : env_(env), index_(index) {}

EffectWrites::~EffectWrites() = default;

// Turns each assignment into a write to a fixed slot. If one of them cannot be turned, the whole
// effect is marked as fallback; that mark is cached too, so the attempt is made once per effect.
const EffectWrites::Writes& EffectWrites::compiled(Node* effect) {
    if (effect->id < writes_of_.size() && writes_of_[effect->id] != 0) return effects_[writes_of_[effect->id] - 1];
    model::ExpressionFactory& f = env_.get_expression_factory();
    // Remembers where this effect's entries start. writes_ and fluents_ grow together, so the one
    // number is enough to cut both back.
    const std::size_t first = writes_.size();
    Writes compiled{static_cast<std::uint32_t>(first), 0, 0, false};
    std::vector<Node*> assignments;
    if (f.is_and(effect)) {
        assignments.assign(effect->children().begin(), effect->children().end());
    } else {
        assignments.push_back(effect);
    }
    try {
        for (Node* assignment : assignments) {
            std::shared_ptr<Effect> e = get_effect(f, assignment, nullptr);
            if (!e) {
                compiled.fallback = true;
                break;
            }
            bool ground = true;
            // An argument that is not already an instance could name a different slot in each
            // state, so no fixed slot can be stored for it.
            for (Node* a : e->args) ground = ground && f.is_instance_reference(a);
            if (!ground) {
                compiled.fallback = true;
                break;
            }
            auto it = index_.find(f.make_fluent_reference(e->fluent, e->args));
            if (it == index_.end()) {
                compiled.fallback = true;
                break;
            }
            // A constant comes out of the evaluator as it is, so its bounds
            // are the same at every application.
            const bool constant = f.is_constant(e->value) || f.is_instance_reference(e->value);
            // A constant outside its type is left to apply(), which makes the decision at each
            // application.
            if (constant && !check_bounds(env_, e->fluent, e->value)) {
                compiled.fallback = true;
                break;
            }
            writes_.push_back({it->second, e->value, e->fluent.get(), constant});
            // Keeps the highest slot plus one: writes to slots 3 and 7 need a state of at least 8
            // values.
            compiled.slots_needed = std::max<std::size_t>(compiled.slots_needed, it->second + 1);
            // The write holds only a raw pointer to the fluent; this shared pointer keeps it
            // alive.
            fluents_.push_back(e->fluent);
        }
    } catch (const std::exception&) {
        compiled.fallback = true;
    }
    if (compiled.fallback) {
        // Drops the writes collected before the failure, so a fallback effect has an empty range
        // and the two vectors stay equally long.
        writes_.resize(first);
        fluents_.resize(first);
    }
    compiled.end = static_cast<std::uint32_t>(writes_.size());
    if (effect->id >= writes_of_.size()) writes_of_.resize(effect->id + 1, 0);
    effects_.push_back(compiled);
    writes_of_[effect->id] = static_cast<std::uint32_t>(effects_.size());
    return effects_.back();
}

// Works in two passes, first computing all values from the unchanged state and then writing them.
// This keeps the simultaneous meaning of a conjunction and allows every early exit to happen
// before a write.
bool EffectWrites::operator()(SearchState& state, Node* effect) {
    const Writes compiled = this->compiled(effect);
    if (compiled.fallback) return apply(env_, state, effect, index_);
    // A state shorter than the index: apply()'s error.
    if (compiled.slots_needed > state.assignments().size()) return apply(env_, state, effect, index_);
    // values_ is a member so that its storage is reused from call to call; what the previous
    // effect left must be cleared first.
    values_.clear();
    std::optional<ExpressionEvaluator> evaluator;
    try {
        model::ExpressionFactory& f = env_.get_expression_factory();
        for (std::uint32_t i = compiled.begin; i < compiled.end; ++i) {
            const Write& w = writes_[i];
            Node* value = w.value;
            if (!w.constant) {
                // The evaluator is built at the first value that needs it, so an effect of
                // constants alone never pays for one.
                if (!evaluator) evaluator.emplace(env_, index_, state);
                // Locked once: the fluent holds its type weakly.
                const std::shared_ptr<model::TypeBase> type = w.fluent->type();
                value = model::value_of_type(f, (*evaluator)(w.value), *type);
                // Earlier values of this effect exist only in values_ at this point, so returning
                // false leaves the state untouched.
                if (!check_domain(f, value, type)) return false;
            }
            values_.push_back(value);
        }
    } catch (const std::exception&) {
        // Nothing has been written yet, so apply() starts from the same state and decides the
        // result or the error.
        return apply(env_, state, effect, index_);
    }
    // In the order of the conjunction, so the last of two writes to one
    // slot stays, as in apply().
    for (std::uint32_t i = compiled.begin; i < compiled.end; ++i) {
        // values_ starts at 0 for each effect while i runs over the shared writes_: with a range
        // beginning at 5, write 6 takes values_[1].
        state.override_slot(writes_[i].slot, values_[i - compiled.begin]);
    }
    return true;
}

}  // namespace velko::tp
