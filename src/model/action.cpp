/*
 * Answers questions about an action by scanning its expressions, and supplies the hash and
 * equality that compare whole actions. The scans go by node kind: a temporal expression has its
 * timing as child 0 and the timed statement as child 1, and a timing is judged by whether its ends
 * are bare anchors. Where numbers matter, in duration ranges and simulated effects, the ends are
 * read as an anchor plus an offset instead. The closing functions vet a simulated effect's timing
 * and extract its single time point.
 */
#include "model/action.h"

#include <exception>
#include <optional>
#include <sstream>
#include <string>

#include "core/error.h"
#include "core/hash.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/expression_payload.h"
#include "model/expressions/printer.h"
#include "model/expressions/time_simplifier.h"
#include "model/model_factory.h"
#include "model/names.h"

namespace velko::model {

namespace {

using K = ExpressionOperatorKind;

// Only the bare anchor node counts; a sum such as start + 1 has another kind.
bool is_start_or_end(const Node* n) {
    const K k = expression_kind(n);
    return k == K::START || k == K::END;
}

// The :in assignment an expression states, bare or timed; null otherwise.
Node* in_assign_of(Node* e) {
    if (expression_kind(e) == K::IN_ASSIGN) return e;
    if (expression_kind(e) == K::TEMPORAL_EXPRESSION && expression_kind(e->child(1)) == K::IN_ASSIGN) {
        return e->child(1);
    }
    return nullptr;
}

bool lower_end_at_anchor(const Node* timing) { return timing->num_children == 0 || is_start_or_end(timing->child(0)); }

// A timing with fewer than two children has no upper end of its own, so this test passes and the
// lower end alone decides.
bool upper_end_at_anchor(const Node* timing) { return timing->num_children < 2 || is_start_or_end(timing->child(1)); }

bool contains_kind(Environment& env, const ExpressionSet& expressions, K kind) {
    CheckContainsWalker walker(env, kind);
    for (Node* e : expressions) {
        if (walker(e)) return true;
    }
    return false;
}

}  // namespace

ActionImpl::ActionImpl(Environment& env, const std::string& name, std::vector<std::string> path, bool is_process)
    : EnvObject(env),
      ExpressionScope(env),
      factory_(env.get_model_factory()->get_shared_ptr()),
      name_(checked_name(name, "action")),
      path_(checked_path(std::move(path))),
      is_process_(is_process) {}

ActionImpl::~ActionImpl() {
    if (!registered_) return;
    // The lock fails once the factory is gone, and then there is no table to leave. Removal runs
    // in the destructor body, while the name, path and expressions still exist for a lookup to
    // read.
    if (auto factory = factory_.lock()) {
        try {
            factory->remove_action(this);
        } catch (...) {
            std::terminate();
        }
    }
}

// A duplicate throws before the push, so the list stays as it was.
void ActionImpl::add_parameter(std::shared_ptr<ParameterImpl> p) {
    for (const auto& q : parameters_) {
        if (q->name() == p->name()) {
            RedefinitionError e("Parameter '");
            e.stream() << p->name() << "' already defined for this action";
            throw e;
        }
    }
    parameters_.push_back(std::move(p));
}

bool holds_one_length(const ExpressionFactory& ef, Node* range) {
    // Identical end nodes settle it without reading them, so [p, p] holds one length even while
    // the value of p is unknown.
    if (range->num_children < 2 || range->child(0) == range->child(1)) return true;
    // Lengths are numbers, not nodes: [2, 2.0], [2, 4/2] and [k, 2.0] with
    // k a constant 2 hold one length, as [2, 2] does. Ends that cannot be
    // read yet (a parameter's value, a fluent) are a range.
    const std::optional<TimeReading> lower = read_folded_time(ef, range->child(0));
    const std::optional<TimeReading> upper = read_folded_time(ef, range->child(1));
    // Both ends must be readable and equal, and a reading tied to an anchor is a time rather than
    // a length.
    return lower && upper && lower->anchor == TimeReading::Anchor::none && *lower == *upper;
}

bool ActionImpl::is_temporally_uncertain(bool strict) const {
    for (Node* e : expressions_) {
        Node* in_assign = in_assign_of(e);
        if (in_assign == nullptr) continue;
        if (!strict) return true;
        // With strict, duration :in [2, 2.0] gives false and [1, 2] gives true; without it both
        // give true. Later :in constraints are not looked at.
        return !holds_one_length(env_.get_expression_factory(), in_assign->child(1));
    }
    return false;
}

bool ActionImpl::has_intermediate_effects() const {
    for (Node* e : expressions_) {
        if (expression_kind(e) != K::TEMPORAL_EXPRESSION) continue;
        const Node* timing = e->child(0);
        // Conditions count as well as effects. Whether an end is open or closed plays no part, so
        // (start, end] is not intermediate.
        if (!lower_end_at_anchor(timing) || !upper_end_at_anchor(timing)) return true;
    }
    return false;
}

std::unordered_set<Node*> ActionImpl::intermediate_expressions() const {
    std::unordered_set<Node*> result;
    for (Node* e : expressions_) {
        if (expression_kind(e) != K::TEMPORAL_EXPRESSION) continue;
        const Node* timing = e->child(0);
        // An assignment over an interval happens at its lower end only.
        const bool selected = expression_kind(e->child(1)) == K::ASSIGN
                                  ? !lower_end_at_anchor(timing)
                                  : !lower_end_at_anchor(timing) || !upper_end_at_anchor(timing);
        if (selected) result.insert(e);
    }
    return result;
}

bool ActionImpl::has_continuous_change() const { return contains_kind(env_, expressions_, K::TIME); }

bool ActionImpl::has_forall() const { return contains_kind(env_, expressions_, K::FORALL); }

// Equal actions must hash alike. Parameters enter by name although equality compares the objects,
// which is sound because the same object has the same name; the process flag and simulated effects
// are left out, which only costs collisions. Adding a parameter or an expression changes the hash,
// so an action must not change while a table keyed by it holds it.
std::uint64_t ActionHash::operator()(const ActionImpl* a) const {
    std::hash<std::string> string_hash;
    std::uint64_t h = string_hash(a->name());
    for (const auto& p : a->path()) hash_combine(h, string_hash(p));
    for (const auto& p : a->parameters()) hash_combine(h, string_hash(p->name()));
    for (Node* e : a->expressions()) hash_combine(h, std::hash<Node*>()(e));
    return h;
}

bool ActionEquality::operator()(const ActionImpl* a, const ActionImpl* b) const {
    // Simulated effects are compared as pointers in the order added, so the same effects in
    // another order make a different action.
    return a->name() == b->name() && a->path() == b->path() &&
           same_parameter_objects(a->parameters(), b->parameters()) && a->expressions() == b->expressions() &&
           a->is_process() == b->is_process() && a->simulated_effects() == b->simulated_effects();
}

Node* SimulatedEffectImpl::time_point(const ExpressionFactory& ef) const {
    // Null is tested first because the interval test and the message both need a node.
    if (timing == nullptr || !ef.is_point_interval(timing)) {
        InternalError e("A simulated effect is timed by no point interval: ");
        if (timing != nullptr) e.stream() << print_expression{timing};
        throw e;
    }
    return timing->child(0);
}

// An empty result means the timing is accepted; otherwise the result is the message to raise.
std::string simulated_timing_refusal(const ExpressionFactory& ef, Node* timing) {
    using A = TimeReading::Anchor;
    if (timing != nullptr && ef.is_point_interval(timing)) {
        // Numbers alone: every component reads such a time as written,
        // where a constant would be read at whatever value it has then.
        const std::optional<TimeReading> time = read_time(ef, timing->child(0));
        // This covers start + c and a plain number c alike. For the end anchor the sign turns
        // round: end - 1 reads as offset -1 and passes, while end + 1 and start - 1 are refused.
        if (time && time->anchor != A::end && time->offset >= rational(0)) return "";
        if (time && time->anchor == A::end && time->offset <= rational(0)) return "";
    }
    std::ostringstream text;
    text << "A simulated effect is timed by a point interval at start, end, start + c, end - c or c, with c a number "
            "not below 0, got '";
    if (timing != nullptr) text << print_expression{timing};
    text << "'";
    return text.str();
}

void require_simulated_timing(const ExpressionFactory& ef, Node* timing) {
    const std::string refusal = simulated_timing_refusal(ef, timing);
    if (!refusal.empty()) throw InvalidParameterError(refusal);
}

}  // namespace velko::model
