/*
 * Estimates what reaching the goals costs: a disjunct costs the sum of its predicates, a condition
 * its cheapest disjunct, and an action hands that plus its own cost to what it adds. The
 * constructor numbers the predicates and lays out flat tables. Each evaluation seeds starting
 * costs, afresh or as changes against the first state evaluated, and propagate() lowers costs
 * layer by layer until nothing improves. The supporters it leaves feed relaxed_plan_cost(). Calls
 * that alter the tables, such as add_chain() or assume_holding(), must come before the first
 * evaluation, which derives its reference data from them.
 */
#include "search/h_add.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "model/action.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/free_vars.h"
#include "model/expressions/simplifier.h"
#include "model/simulated_effect.h"
#include "search/expression_evaluator.h"

namespace velko {

namespace {

// Whether a condition read from the state holds there; one that divides by
// zero in it does not.
bool holds(const model::ExpressionFactory& ef, ExpressionEvaluator& evaluator, Node* condition) {
    // Only a division by zero counts as not holding; other exceptions of the evaluator pass on to
    // the caller.
    try {
        return ef.get_boolean_constant(evaluator(condition));
    } catch (const model::DivisionByZero&) {
        return false;
    }
}

// No entry in a cost table. Costs are finite sums of action costs.
constexpr double kNoCost = std::numeric_limits<double>::infinity();
// Sums of whole numbers below 2^52 are exact in doubles, whatever their
// order.
constexpr double kExactWhole = 4503599627370496.0;

// The cheapest-disjunct rule over any representation of a DNF: `cost_of`
// gives a predicate's cost, kNoCost when it has none.
template <typename Dnf, typename CostOf>
std::pair<std::size_t, double> cheapest_disjunct(const Dnf& dnf, CostOf cost_of) {
    // A DNF without disjuncts stands for no condition and costs nothing. This differs from one
    // whose disjuncts all lack a cost, which gives -1.0.
    if (dnf.empty()) return {0, 0.0};
    std::size_t best_index = 0;
    double best = -1.0;
    for (std::size_t i = 0; i < dnf.size(); ++i) {
        double sum = 0.0;
        bool known = true;
        for (const auto& p : dnf[i]) {
            const double c = cost_of(p);
            if (c == kNoCost) {
                known = false;
                break;
            }
            sum += c;
        }
        // A sum of exactly -1.0 could not be told from the marker for no result, so it is passed
        // over.
        if (!known || sum == -1.0) continue;
        // The strict comparison keeps the first disjunct on a tie. With p = 2, q = 3 and r = 4,
        // the disjuncts {p, q} and {r} cost 5 and 4, so the result is {1, 4.0}.
        if (best == -1.0 || best > sum) {
            best = sum;
            best_index = i;
        }
    }
    return {best_index, best};
}

// A comparison of one number with a constant, read as the values of the
// number for which it holds.
struct Comparison {
    Node* number;
    model::ExpressionOperatorKind kind;
    rational constant;
    // The constant stands on the left.
    bool reversed;
    bool negated;

    // Puts the value on the side where the number stood. For `3 < x` the constant is on the left,
    // so the value 5 is tested as 3 < 5 and holds.
    bool holds(const rational& value) const {
        const rational& left = reversed ? constant : value;
        const rational& right = reversed ? value : constant;
        bool result = false;
        switch (kind) {
            case model::ExpressionOperatorKind::EQUALS: result = left == right; break;
            case model::ExpressionOperatorKind::LT: result = left < right; break;
            case model::ExpressionOperatorKind::LE: result = left <= right; break;
            case model::ExpressionOperatorKind::GT: result = left > right; break;
            case model::ExpressionOperatorKind::GE: result = left >= right; break;
            default: break;
        }
        return result != negated;
    }
};

// Takes off at most one negation and accepts a fluent reference on one side and a numeric constant
// on the other. `not (5 <= x)` becomes number x, kind LE, constant 5, reversed and negated: for x
// = 4 the test 5 <= 4 is false, and the negation makes it hold. Two constants or two references
// give nothing.
std::optional<Comparison> read_comparison(model::ExpressionFactory& ef, Node* p) {
    const bool negated = ef.is_not(p);
    if (negated) p = p->child(0);
    if (!(ef.is_equals(p) || ef.is_lt(p) || ef.is_le(p) || ef.is_gt(p) || ef.is_ge(p)) || p->children().size() != 2) {
        return std::nullopt;
    }
    Node* left = p->child(0);
    Node* right = p->child(1);
    const bool reversed = model::is_numeric_constant(ef, left);
    Node* number = reversed ? right : left;
    Node* constant = reversed ? left : right;
    if (!ef.is_fluent_reference(number) || !model::is_numeric_constant(ef, constant)) return std::nullopt;
    return Comparison{number, ef.kind(p), model::to_rational(ef, constant), reversed, negated};
}

// A fluent reference, its negation, or `fluent reference == instance`, over
// that one fluent reference: the literals a state's slots give costs to.
bool is_slot_literal(model::ExpressionFactory& ef, model::ExpressionFreeVars& free_vars, Node* p) {
    // The shape first: collecting the free variables builds a set per node.
    const bool shape = ef.is_fluent_reference(p) || (ef.is_not(p) && ef.is_fluent_reference(p->child(0))) ||
                       (ef.is_equals(p) && ef.is_fluent_reference(p->child(0)) &&
                        ef.is_instance_reference(p->child(1)));
    return shape && free_vars(p).size() <= 1;
}

}  // namespace

// Numbers every predicate that a condition, an addition or a goal names before any table is sized
// by that count. A node first made later, such as an equality met in a state, gets no number and
// so plays no part in the costs. The condition, consumer and goal tables refer to actions and
// predicates by position, so the actions must not be reordered afterwards.
HAdd::HAdd(Environment& env, const FluentIndexMap& fluent_index_map, const model::DnfFormula& goals,
           std::vector<ClassicalAction> actions)
    : Heuristic(env), goals_(goals), fluent_index_map_(fluent_index_map), actions_(std::move(actions)) {
    model::ExpressionFactory& ef = env.get_expression_factory();
    model::ExpressionFreeVars free_vars(env);
    // Each distinct predicate is looked at once: a grounding repeats the
    // same literals over many actions.
    NodeSet evaluated_seen;
    // What lands in evaluated_ needs an expression evaluation in each state; the other literals
    // get their cost straight from the slot values.
    auto note_evaluated = [&](Node* p) {
        if (evaluated_seen.insert(p).second && !is_slot_literal(ef, free_vars, p)) evaluated_.push_back(p);
    };

    // Predicate -> positions of the actions whose condition lists it (an
    // action without condition atoms under its condition node), in action
    // order: laid out flat below.
    std::vector<std::vector<Id>> consumers;
    numbered_.resize(actions_.size());
    added_begin_.reserve(actions_.size() + 1);
    for (Id a = 0; a < actions_.size(); ++a) {
        ClassicalAction& action = actions_[a];
        const std::vector<Node*>& atoms = action.predicates_conditions();
        auto consume = [&](Node* p) {
            const Id id = number(p);
            if (id >= consumers.size()) consumers.resize(id + 1);
            std::vector<Id>& list = consumers[id];
            // Actions are visited in ascending order, so a repeat of this action can only be the
            // last entry.
            if (list.empty() || list.back() != a) list.push_back(a);
        };
        // An action without atoms is filed under its condition node. For a condition that is the
        // constant true, this is how it gets into unconditioned_ below.
        if (atoms.empty()) consume(action.condition());
        for (Node* p : atoms) {
            consume(p);
            note_evaluated(p);
        }
        // Costs are read through the literals of the condition's normal
        // form, which differ from the atoms above when a negation stands
        // over a conjunction or disjunction (not (a and b) has the atom
        // itself but the literals not a, not b). Such a literal must wake
        // the action when its cost falls and be valued in the state, or the
        // action is never reached and a solvable state looks like a dead
        // end.
        NumberedAction& numbered = numbered_[a];
        for (const auto& disjunct : action.dnf_condition()) {
            std::vector<Id>& ids = numbered.disjuncts.emplace_back();
            for (Node* p : disjunct) {
                ids.push_back(number(p));
                consume(p);
                note_evaluated(p);
            }
        }
        // Range a of added_ids_ runs from added_begin_[a] up to added_begin_[a + 1]. If action 0
        // adds 4 and 7 and action 1 adds 5, the ids are {4, 7, 5} and the begins {0, 2, 3}; the
        // closing entry after the loop ends the last range. The other flat tables have the same
        // layout.
        added_begin_.push_back(static_cast<std::uint32_t>(added_ids_.size()));
        for (Node* q : action.predicates_added(false)) added_ids_.push_back(number(q));
    }
    added_begin_.push_back(static_cast<std::uint32_t>(added_ids_.size()));
    for (const auto& disjunct : goals_) {
        std::vector<Id>& ids = numbered_goals_.emplace_back();
        for (Node* p : disjunct) {
            ids.push_back(number(p));
            note_evaluated(p);
        }
    }
    const Id always = id_of(ef.make_boolean_constant(true));
    // Predicates that are only added or only named by goals have no list yet; they need an empty
    // one so that each predicate has a range.
    consumers.resize(predicates_.size());
    if (always != kNoId) unconditioned_ = consumers[always];
    flatten(consumers);

    const std::size_t n = predicates_.size();
    // A predicate's rank is its place in the seeding order of seed_costs(): slots first, then
    // evaluated_, then chain literals. seed_changes() sorts by it, so its first layer visits the
    // actions in the order a full seeding would.
    rank_.assign(n, kNoRank);
    index_goals();
    action_cost_.reserve(actions_.size());
    for (const ClassicalAction& action : actions_) action_cost_.push_back(action.cost());
    // Two shortcuts rest on this. goal_by_changes() needs sums that are exact in any order, and
    // propagate() leaves out additions that already cost 0, which is right only if no action cost
    // is negative. One fractional, negative or too large cost turns both off.
    whole_costs_ = std::all_of(actions_.begin(), actions_.end(), [](const ClassicalAction& action) {
        return action.cost() >= 0.0 && action.cost() == std::floor(action.cost()) && action.cost() < 1048576.0;
    });
    slots_.reserve(fluent_index_map_.size());
    for (const auto& [reference, index] : fluent_index_map_) {
        Node* negation = ef.make_not(reference);
        slots_.push_back(Slot{reference, index, negation, {}, id_of(reference), id_of(negation), {}});
        slot_index_.push_back(index);
        const auto rank = static_cast<std::uint32_t>(slots_.size() - 1);
        // Both literals share the slot's rank, as a state gives a cost to at most one of them
        // through the slot.
        for (Id id : {slots_.back().reference_id, slots_.back().negation_id}) {
            if (id != kNoId) rank_[id] = rank;
        }
    }
    for (std::size_t j = 0; j < evaluated_.size(); ++j) {
        rank_[id_of(evaluated_[j])] = static_cast<std::uint32_t>(slots_.size() + j);
    }
    unconditioned_flag_.assign(actions_.size(), 0);
    for (Id a : unconditioned_) unconditioned_flag_[a] = 1;
    // Turns the consumer lists round, so that first_layer_rank() can go through the predicates of
    // one action.
    std::vector<std::vector<Id>> consumed(actions_.size());
    for (Id p = 0; p < consumers.size(); ++p) {
        for (Id a : consumers[p]) consumed[a].push_back(p);
    }
    consumed_begin_.reserve(actions_.size() + 1);
    for (const std::vector<Id>& list : consumed) {
        consumed_begin_.push_back(static_cast<std::uint32_t>(consumed_ids_.size()));
        consumed_ids_.insert(consumed_ids_.end(), list.begin(), list.end());
    }
    consumed_begin_.push_back(static_cast<std::uint32_t>(consumed_ids_.size()));
    action_mark_.assign(actions_.size(), 0);

    cost_.assign(n, kNoCost);
    // Between layers every entry here is kNoCost. propagate() relies on that to see whether a
    // predicate has already improved in the current layer, and resets what it used.
    next_.assign(n, kNoCost);
    supporter_action_.assign(n, -1);
    supporter_disjunct_.assign(n, 0);
    fact_mark_.assign(n, 0);
    pending_mark_.assign(actions_.size(), 0);
    dirty_.assign(actions_.size(), 0);
    index_adders();
}

void HAdd::index_goals() {
    // Goal disjunct d names predicate p when d stands in p's range of
    // goal_ids_.
    const std::size_t n = predicates_.size();
    std::vector<std::vector<std::uint32_t>> in_goal(n);
    for (std::size_t d = 0; d < numbered_goals_.size(); ++d) {
        for (Id p : numbered_goals_[d]) {
            if (in_goal[p].empty() || in_goal[p].back() != d) in_goal[p].push_back(static_cast<std::uint32_t>(d));
        }
    }
    // Cleared first because assume_holding() runs this again after it has shortened the goal
    // disjuncts.
    goal_begin_.clear();
    goal_ids_.clear();
    goal_begin_.reserve(n + 1);
    for (const auto& list : in_goal) {
        goal_begin_.push_back(static_cast<std::uint32_t>(goal_ids_.size()));
        goal_ids_.insert(goal_ids_.end(), list.begin(), list.end());
    }
    goal_begin_.push_back(static_cast<std::uint32_t>(goal_ids_.size()));
}

// Lists for each predicate the actions that add it, the reverse of added_ids_. unzeroed() reads
// it, so it has to be rebuilt whenever the added lists change.
void HAdd::index_adders() {
    std::vector<std::vector<Id>> adders(predicates_.size());
    for (Id a = 0; a < actions_.size(); ++a) {
        for (std::uint32_t i = added_begin_[a]; i < added_begin_[a + 1]; ++i) {
            std::vector<Id>& list = adders[added_ids_[i]];
            if (list.empty() || list.back() != a) list.push_back(a);
        }
    }
    adders_begin_.clear();
    adders_ids_.clear();
    adders_begin_.reserve(adders.size() + 1);
    for (const std::vector<Id>& list : adders) {
        adders_begin_.push_back(static_cast<std::uint32_t>(adders_ids_.size()));
        adders_ids_.insert(adders_ids_.end(), list.begin(), list.end());
    }
    adders_begin_.push_back(static_cast<std::uint32_t>(adders_ids_.size()));
}

HAdd::~HAdd() = default;

// Gives the predicate the next free number on first sight and returns the same one afterwards.
// id_by_node_ is indexed by node id and may have gaps, while the numbers returned are dense and
// index the cost tables.
HAdd::Id HAdd::number(Node* predicate) {
    if (predicate->id >= id_by_node_.size()) id_by_node_.resize(predicate->id + 1, kNoId);
    Id& id = id_by_node_[predicate->id];
    if (id == kNoId) {
        id = static_cast<Id>(predicates_.size());
        predicates_.push_back(predicate);
    }
    return id;
}

// Returns the position of the value in slot.equalities; equality_ids holds the number of the same
// node at the same position, or kNoId when no condition, addition or goal names it. The slot must
// be an element of slots_, as its rank is worked out from its address.
std::size_t HAdd::equality(Slot& slot, Node* instance) {
    for (std::size_t i = 0; i < slot.equalities.size(); ++i) {
        if (slot.equalities[i].first == instance) return i;
    }
    // Made the first time an evaluation meets the value, as the node store
    // numbers nodes in the order they are made.
    Node* node = env_.get_expression_factory().make_equals(slot.reference, instance);
    slot.equalities.emplace_back(instance, node);
    const Id id = id_of(node);
    slot.equality_ids.push_back(id);
    if (id != kNoId && rank_[id] == kNoRank) rank_[id] = static_cast<std::uint32_t>(&slot - slots_.data());
    return slot.equalities.size() - 1;
}

// Finds the one literal that a slot's value makes true: the reference for true, its negation for
// false, the equality for an instance. An unset slot or a number gives kNoId, and so does a
// literal that was not numbered.
HAdd::Id HAdd::slot_literal(Slot& slot, Node* value) {
    model::ExpressionFactory& ef = env_.get_expression_factory();
    if (value == ef.make_boolean_constant(true)) return slot.reference_id;
    if (value == ef.make_boolean_constant(false)) return slot.negation_id;
    if (value != nullptr && ef.is_instance_reference(value)) return slot.equality_ids[equality(slot, value)];
    return kNoId;
}

// Only action_cost_ changes, so the reference data stays valid. whole_costs_ does too, because 0
// is a whole number.
void HAdd::free_actions(const std::function<bool(const ClassicalAction&)>& free) {
    for (std::size_t a = 0; a < actions_.size(); ++a) {
        if (free(actions_[a])) action_cost_[a] = 0.0;
    }
}

// Makes a comparison such as `x == 3` reachable only through writes that satisfy it, when each
// write to x gives a constant. If one action sets x to 3 and another to 5, only the first becomes
// an adder of the comparison. In a state where it fails, evaluated_cost() then gives it no cost
// instead of 1. It reads assumed_, so assume_holding() has to run first where both are used.
void HAdd::reach_comparisons_by_writes() {
    model::ExpressionFactory& ef = env_.get_expression_factory();
    std::vector<std::optional<Comparison>> comparisons(evaluated_.size());
    // The compared numbers, each a slot of the state, by fluent.
    std::unordered_map<const model::FluentImpl*, NodeSet> numbers;
    for (std::size_t j = 0; j < evaluated_.size(); ++j) {
        // A comparison assumed to hold costs 0 in every state, so it needs no adders.
        if (j < assumed_.size() && assumed_[j] != 0) continue;
        comparisons[j] = read_comparison(ef, evaluated_[j]);
        if (comparisons[j] && fluent_index_map_.count(comparisons[j]->number) == 0) comparisons[j].reset();
        if (comparisons[j]) {
            numbers[ef.get_fluent_from_reference(comparisons[j]->number).get()].insert(comparisons[j]->number);
        }
    }
    if (numbers.empty()) return;
    // Each compared number's writes of a constant, and the numbers written
    // otherwise. A write whose target is no slot (`v(9 / z) := 1`) picks
    // its reference in the state: it may write every number of its fluent.
    std::unordered_map<Node*, std::vector<std::pair<Id, rational>>> constant_writes;
    NodeSet written_otherwise;
    // Sorts one write into the two groups. One unknown write is enough to keep a number out of the
    // treatment below, since its comparisons could then come true by a value that is not known
    // here.
    auto written = [&](Id a, Node* reference, Node* value) {
        auto compared = numbers.find(ef.get_fluent_from_reference(reference).get());
        if (compared == numbers.end()) return;
        if (fluent_index_map_.count(reference) == 0) {
            written_otherwise.insert(compared->second.begin(), compared->second.end());
        } else if (compared->second.count(reference) == 0) {
            return;
        } else if (value != nullptr && model::is_numeric_constant(ef, value)) {
            constant_writes[reference].emplace_back(a, model::to_rational(ef, value));
        } else {
            written_otherwise.insert(reference);
        }
    };
    for (Id a = 0; a < actions_.size(); ++a) {
        for (const auto& [reference, effect] : actions_[a].effects()) written(a, reference, effect->value);
        for (const auto& simulated : actions_[a].simulated_effects()) {
            // The value of a simulated effect is computed, so null sends it to the numbers written
            // otherwise.
            for (Node* reference : simulated->fluents) written(a, reference, nullptr);
        }
    }
    reached_.assign(evaluated_.size(), 0);
    std::vector<std::vector<Id>> added(actions_.size());
    bool any = false;
    for (std::size_t j = 0; j < evaluated_.size(); ++j) {
        const std::optional<Comparison>& comparison = comparisons[j];
        if (!comparison || written_otherwise.count(comparison->number) != 0) continue;
        reached_[j] = 1;
        any = true;
        auto writes = constant_writes.find(comparison->number);
        // No action writes this number, so the comparison gets no adder. Where it fails in the
        // state it stays unreachable.
        if (writes == constant_writes.end()) continue;
        for (const auto& [a, value] : writes->second) {
            if (comparison->holds(value)) added[a].push_back(id_of(evaluated_[j]));
        }
    }
    // The rebuild below would only copy the same lists, so it is left out.
    if (!any) return;
    std::vector<std::uint32_t> begin;
    std::vector<Id> ids;
    begin.reserve(actions_.size() + 1);
    for (Id a = 0; a < actions_.size(); ++a) {
        begin.push_back(static_cast<std::uint32_t>(ids.size()));
        // The ranges lie back to back in one array, so more entries for one action shift all that
        // follow. The table is therefore written anew, each action's old additions first, and
        // index_adders() then brings the reverse table in line.
        ids.insert(ids.end(), added_ids_.begin() + added_begin_[a], added_ids_.begin() + added_begin_[a + 1]);
        ids.insert(ids.end(), added[a].begin(), added[a].end());
    }
    begin.push_back(static_cast<std::uint32_t>(ids.size()));
    added_begin_ = std::move(begin);
    added_ids_ = std::move(ids);
    index_adders();
}

// Predicates in evaluated_ stay in the tables and cost 0 through assumed_. The remaining ones are
// taken out of the conditions and goals altogether. The consumer lists keep the removed literals,
// which at worst wakes an action once more than needed.
void HAdd::assume_holding(const std::function<bool(Node*)>& holding) {
    assumed_.assign(evaluated_.size(), 0);
    for (std::size_t j = 0; j < evaluated_.size(); ++j) {
        assumed_[j] = holding(evaluated_[j]) ? 1 : 0;
    }
    // A literal of one slot taken as holding leaves every condition and goal
    // disjunct: it costs nothing wherever it stands, whatever the state. An
    // action with a disjunct such literals alone made is looked at in every
    // layer, as one without a condition is: nothing else would wake it.
    // Every condition or goal predicate not valued in the state is one.
    std::vector<char> holds(predicates_.size(), 1);
    for (Node* p : evaluated_) holds[id_of(p)] = 0;
    bool any = false;
    for (Id p = 0; p < predicates_.size(); ++p) {
        if (holds[p] != 0) holds[p] = holding(predicates_[p]) ? 1 : 0;
        any = any || holds[p] != 0;
    }
    if (!any) return;
    auto keep = [&holds](std::vector<Id>& ids) {
        ids.erase(std::remove_if(ids.begin(), ids.end(), [&holds](Id id) { return holds[id] != 0; }), ids.end());
        return ids.empty();
    };
    for (Id a = 0; a < numbered_.size(); ++a) {
        bool emptied = false;
        // keep() stands on the left of the `||` so that it runs for each disjunct. The other way
        // round, the first emptied disjunct would stop the later ones from being shortened.
        for (std::vector<Id>& disjunct : numbered_[a].disjuncts) emptied = keep(disjunct) || emptied;
        if (emptied && unconditioned_flag_[a] == 0) {
            unconditioned_flag_[a] = 1;
            unconditioned_.push_back(a);
        }
    }
    // A goal disjunct emptied here costs 0, which makes it the cheapest in any state unless costs
    // are negative.
    for (std::vector<Id>& disjunct : numbered_goals_) keep(disjunct);
    // lay_out_conditions() appends, so the old tables have to go first.
    action_disjuncts_.clear();
    disjunct_begin_.clear();
    condition_ids_.clear();
    lay_out_conditions();
    index_goals();
}

// Gives 0 for a predicate that is assumed or holds, otherwise 1, or no cost at all for a
// comparison that only writes can reach. The size tests cover the case where assumed_ or reached_
// was never filled.
double HAdd::evaluated_cost(const model::ExpressionFactory& ef, ExpressionEvaluator& evaluator, std::size_t j) const {
    if (j < assumed_.size() && assumed_[j] != 0) return 0.0;
    if (holds(ef, evaluator, evaluated_[j])) return 0.0;
    return j < reached_.size() && reached_[j] != 0 ? kNoCost : 1.0;
}

// Hands every starting cost to a sink, so that the table by node and the table by number come from
// the same rules. The order of the three parts is the one that rank_ records and has to change
// together with it.
void HAdd::seed_costs(const SearchState& state, ExpressionEvaluator& evaluator, CostSink& sink) {
    model::ExpressionFactory& ef = env_.get_expression_factory();
    Node* yes = ef.make_boolean_constant(true);
    Node* no = ef.make_boolean_constant(false);
    for (Slot& slot : slots_) {
        Node* v = state.value(slot.index);
        if (v == yes) {
            sink.set(slot.reference, 0.0);
        } else if (v == no) {
            sink.set(slot.negation, 0.0);
        } else if (v != nullptr && ef.is_instance_reference(v)) {
            sink.set(slot.equalities[equality(slot, v)].second, 0.0);
        }
    }
    for (std::size_t j = 0; j < evaluated_.size(); ++j) {
        const double c = evaluated_cost(ef, evaluator, j);
        if (c != kNoCost) sink.set(evaluated_[j], c);
    }
    std::vector<std::pair<std::size_t, std::size_t>> moved;
    moved_chains(state, moved);
    // A chain that moved_chains() does not mention rests at its first position. Positions count
    // from 1.
    std::vector<std::size_t> at(chain_begin_.size() - 1, 1);
    for (const auto& [chain, position] : moved) at[chain] = position;
    for (std::size_t c = 0; c < at.size(); ++c) {
        // For a chain whose literals start at 4, position 3 gives index 4 + 3 - 1 = 6. That
        // literal's reference gets cost 0, and at the chain's other positions the negation does.
        const std::size_t held = chain_begin_[c] + at[c] - 1;
        for (std::size_t i = chain_begin_[c]; i < chain_begin_[c + 1]; ++i) {
            const ChainLiteral& literal = chain_literals_[i];
            if (i == held) {
                // A cost already set from a slot or an evaluation takes precedence over the
                // chain's.
                sink.set_if_absent(literal.reference, literal.reference_id, 0.0);
            } else {
                sink.set_if_absent(literal.negation, literal.negation_id, 0.0);
            }
        }
    }
}

// Appends one chain, whose first position is its resting place. The ranks go on from the evaluated
// predicates, so slots_ and evaluated_ must be complete by now.
void HAdd::add_chain(const std::vector<std::pair<Node*, Node*>>& positions) {
    for (const auto& [reference, negation] : positions) {
        const Id reference_id = id_of(reference);
        const Id negation_id = id_of(negation);
        for (Id id : {reference_id, negation_id}) {
            if (id == kNoId) continue;
            // The literal already gets its cost from elsewhere. Keeping costs as changes needs a
            // single source for each, so evaluations fall back to a full seeding.
            if (rank_[id] != kNoRank) by_changes_ = false;
            rank_[id] = static_cast<std::uint32_t>(slots_.size() + evaluated_.size() + chain_literals_.size());
        }
        chain_literals_.push_back({reference, negation, reference_id, negation_id});
    }
    chain_begin_.push_back(chain_literals_.size());
}

// Reports no moves, so every chain counts as resting at position 1.
void HAdd::moved_chains(const SearchState&, std::vector<std::pair<std::size_t, std::size_t>>&) {}

// Returns the starting costs by node, including those of predicates that no action or goal names.
HAdd::CostTable HAdd::initial_predicates_cost(const SearchState& state, ExpressionEvaluator& evaluator) {
    class TableSink : public CostSink {
    public:
        void set(Node* predicate, double cost) override { table[predicate] = cost; }
        void set_if_absent(Node* predicate, PredicateId, double cost) override { table.try_emplace(predicate, cost); }
        CostTable table;
    } sink;
    seed_costs(state, evaluator, sink);
    // The table is a member of the sink, which a plain return would copy.
    return std::move(sink.table);
}

// Applies the rule of the numbered tables to a table by node; a predicate missing from it has no
// cost.
std::pair<std::size_t, double> HAdd::cost(const CostTable& costs, const model::DnfFormula& dnf) {
    return cheapest_disjunct(dnf, [&](Node* p) {
        auto it = costs.find(p);
        return it == costs.end() ? kNoCost : it->second;
    });
}

double HAdd::operator()(const SearchState& state) { return (*this)(state, false); }

// Returns -1.0 when no goal disjunct can be reached and 0 when there are no goals, in which case
// the tables keep what the last evaluation left. With `collect` set, the actions found reachable
// are gathered in reachable_.
double HAdd::operator()(const SearchState& state, bool collect) {
    if (goals_.empty()) return 0.0;
    ++evaluation_;
    if (by_changes_) {
        // The first state becomes the reference. It still goes through seed_changes(), which moves
        // its chains and builds its first layer.
        if (!have_reference_) take_reference(state);
        seed_changes(state);
    } else {
        seed_all(state);
    }
    propagate(collect, by_changes_);
    // When the running sums cannot be trusted to be exact, the goal is added up in full below.
    if (by_changes_ && goal_by_changes()) return goal_cost_;
    auto [index, h] = cheapest_disjunct(numbered_goals_, [this](Id p) { return cost_[p]; });
    best_goal_ = index;
    return h;
}

// Starts from the reference state's sum and number of missing predicates for each goal disjunct,
// and corrects them for the predicates touched since. If {p, q} had p at 0 and q missing, it
// starts with one missing and sum 0; once q costs 4, nothing is missing and the sum is 4. Returns
// false when exactness is in doubt.
bool HAdd::goal_by_changes() {
    // Every cost is a whole number (action costs are, and so are the
    // starting costs), so below kExactWhole sums equal those
    // cheapest_disjunct() adds up in its own order.
    if (!whole_costs_ || !reference_goal_exact_) return false;
    goal_missing_ = reference_goal_missing_;
    goal_sum_ = reference_goal_sum_;
    const std::uint64_t stamp = ++round_;
    for (Id p : touched_) {
        // touched_ may list a predicate more than once, and a second correction would count it
        // twice. Predicates that no goal names are skipped at once.
        if (goal_begin_[p] == goal_begin_[p + 1] || fact_mark_[p] == stamp) continue;
        fact_mark_[p] = stamp;
        const double before = reference_cost_[p];
        const double now = cost_[p];
        if (now == before) continue;
        if (now != kNoCost && now >= kExactWhole) return false;
        for (std::uint32_t i = goal_begin_[p]; i < goal_begin_[p + 1]; ++i) {
            const std::uint32_t d = goal_ids_[i];
            if (before == kNoCost) {
                --goal_missing_[d];
            } else {
                goal_sum_[d] -= before;
            }
            if (now == kNoCost) {
                ++goal_missing_[d];
            } else {
                goal_sum_[d] += now;
            }
        }
    }
    std::size_t best_index = 0;
    double best = -1.0;
    for (std::size_t d = 0; d < goal_sum_.size(); ++d) {
        if (goal_missing_[d] != 0) continue;
        if (goal_sum_[d] >= kExactWhole) return false;
        // Ties go to the first disjunct, as in cheapest_disjunct(), so both ways choose the same
        // best_goal_.
        if (best == -1.0 || best > goal_sum_[d]) {
            best = goal_sum_[d];
            best_index = d;
        }
    }
    best_goal_ = best_index;
    goal_cost_ = best;
    return true;
}

// Prepares an evaluation without the reference state: it resets every cost and supporter, then
// puts the seeded predicates in frontier_, from which propagate() builds the first layer.
void HAdd::seed_all(const SearchState& state) {
    std::fill(cost_.begin(), cost_.end(), kNoCost);
    std::fill(supporter_action_.begin(), supporter_action_.end(), -1);
    frontier_.clear();
    // The starting costs go straight into cost_. A predicate no action
    // reads or adds and no goal names plays no part in the relaxation. A
    // predicate set twice may stand twice in the frontier, which only
    // enqueues its consumers again in the same round.
    class VectorSink : public CostSink {
    public:
        explicit VectorSink(HAdd& h) : h_(h) {}
        void set(Node* predicate, double cost) override {
            const Id id = h_.id_of(predicate);
            if (id != kNoId) put(id, cost);
        }
        void set_if_absent(Node*, PredicateId id, double cost) override {
            if (id != kNoId && h_.cost_[id] == kNoCost) put(id, cost);
        }

    private:
        void put(Id id, double cost) {
            h_.cost_[id] = cost;
            if (cost == 0.0 || cost == 1.0) h_.frontier_.push_back(id);
        }
        HAdd& h_;
    } sink(*this);
    ExpressionEvaluator evaluator(env_, fluent_index_map_, state);
    seed_costs(state, evaluator, sink);
}

// Stores all that later evaluations take over from the first state: slot values and literals,
// starting costs, goal sums, shortened added lists and the first layer. It runs once, so changes
// to the condition, added or chain tables after it would not reach this data.
void HAdd::take_reference(const SearchState& state) {
    std::fill(cost_.begin(), cost_.end(), kNoCost);
    std::fill(supporter_action_.begin(), supporter_action_.end(), -1);
    touched_.clear();
    {
        ExpressionEvaluator evaluator(env_, fluent_index_map_, state);
        reference_values_.assign(slots_.size(), nullptr);
        reference_literals_.assign(slots_.size(), kNoId);
        for (std::size_t s = 0; s < slots_.size(); ++s) {
            Node* v = state.value(slots_[s].index);
            reference_values_[s] = v;
            reference_literals_[s] = slot_literal(slots_[s], v);
            if (reference_literals_[s] != kNoId) cost_[reference_literals_[s]] = 0.0;
        }
        model::ExpressionFactory& ef = env_.get_expression_factory();
        for (std::size_t j = 0; j < evaluated_.size(); ++j) cost_[id_of(evaluated_[j])] = evaluated_cost(ef, evaluator, j);
        // Every chain at rest, whatever runs in `state`: seed_changes()
        // moves each state's chains from there. No chain literal is a slot's
        // (by_changes_), so none has a cost yet.
        for (std::size_t c = 0; c + 1 < chain_begin_.size(); ++c) {
            for (std::size_t i = chain_begin_[c]; i < chain_begin_[c + 1]; ++i) {
                const ChainLiteral& literal = chain_literals_[i];
                const Id id = i == chain_begin_[c] ? literal.reference_id : literal.negation_id;
                if (id != kNoId) cost_[id] = 0.0;
            }
        }
    }
    reference_cost_ = cost_;
    reference_goal_missing_.assign(numbered_goals_.size(), 0);
    reference_goal_sum_.assign(numbered_goals_.size(), 0.0);
    reference_goal_exact_ = true;
    for (std::size_t d = 0; d < numbered_goals_.size(); ++d) {
        for (Id p : numbered_goals_[d]) {
            if (cost_[p] == kNoCost) {
                ++reference_goal_missing_[d];
            } else {
                reference_goal_sum_[d] += cost_[p];
            }
        }
        // Starting costs are 0 or 1; a goal this long is not met.
        if (reference_goal_sum_[d] >= kExactWhole) reference_goal_exact_ = false;
    }
    added_rest_begin_.clear();
    added_rest_ids_.clear();
    for (Id a = 0; a < actions_.size(); ++a) {
        added_rest_begin_.push_back(static_cast<std::uint32_t>(added_rest_ids_.size()));
        for (std::uint32_t i = added_begin_[a]; i < added_begin_[a + 1]; ++i) {
            // Keeps only the additions that could still get cheaper. If an action adds 4 and 7,
            // and 4 already costs 0 here, its shortened list is {7}.
            if (cost_[added_ids_[i]] != 0.0) added_rest_ids_.push_back(added_ids_[i]);
        }
    }
    added_rest_begin_.push_back(static_cast<std::uint32_t>(added_rest_ids_.size()));
    reference_layer_.clear();
    for (Id a = 0; a < actions_.size(); ++a) {
        // These actions are put at the front of each first layer by seed_changes() and must not be
        // listed twice.
        if (unconditioned_flag_[a] != 0) continue;
        const std::uint32_t rank = first_layer_rank(a);
        // The rank goes into the upper 32 bits and the action into the lower ones, so plain
        // sorting orders by rank and then by action. A cast to Id gets the action back.
        if (rank != kNoRank) reference_layer_.push_back(static_cast<std::uint64_t>(rank) << 32 | a);
    }
    std::sort(reference_layer_.begin(), reference_layer_.end());
    have_reference_ = true;
}

// Tells where the action stands in the first layer: at the lowest rank among the predicates it
// consumes that have a cost, since that one would have woken it first. The result is kNoRank when
// no disjunct has all its costs, as the action could not fire in that layer anyway.
std::uint32_t HAdd::first_layer_rank(Id a) const {
    const double* cost = cost_.data();
    bool fires = action_disjuncts_[a] == action_disjuncts_[a + 1];
    for (std::uint32_t d = action_disjuncts_[a]; !fires && d < action_disjuncts_[a + 1]; ++d) {
        fires = std::all_of(condition_ids_.begin() + disjunct_begin_[d], condition_ids_.begin() + disjunct_begin_[d + 1],
                            [cost](Id p) { return cost[p] != kNoCost; });
    }
    if (!fires) return kNoRank;
    std::uint32_t rank = kNoRank;
    for (std::uint32_t i = consumed_begin_[a]; i < consumed_begin_[a + 1]; ++i) {
        const Id p = consumed_ids_[i];
        if (cost[p] != kNoCost) rank = std::min(rank, rank_[p]);
    }
    return rank;
}

// Notes the predicate twice over: touched_ lets the next evaluation undo the change, and reseeded_
// has its consumers placed anew in the first layer.
void HAdd::seed_put(Id id, double cost) {
    cost_[id] = cost;
    touched_.push_back(id);
    reseeded_.push_back(id);
}

void HAdd::seed_drop(Id id) {
    cost_[id] = kNoCost;
    touched_.push_back(id);
    reseeded_.push_back(id);
    unzeroed(id);
}

// The shortened lists leave out predicates that cost 0 in the reference state. When one of them no
// longer does, its adders are marked so that propagate() uses their full lists. The mark is the
// evaluation's number, so it lapses without being cleared.
void HAdd::unzeroed(Id id) {
    if (reference_cost_[id] != 0.0) return;
    for (std::uint32_t i = adders_begin_[id]; i < adders_begin_[id + 1]; ++i) dirty_[adders_ids_[i]] = evaluation_;
}

// Brings the tables from the last evaluated state back to the reference and then on to this state,
// at a cost that follows the differences and not the number of predicates. It ends with the first
// layer ready in pending_.
void HAdd::seed_changes(const SearchState& state) {
    // touched_ names every predicate whose cost the last evaluation changed, in seeding or in
    // propagate(), so this undoes it completely.
    for (Id id : touched_) {
        cost_[id] = reference_cost_[id];
        supporter_action_[id] = -1;
    }
    touched_.clear();
    reseeded_.clear();
    {
        ExpressionEvaluator evaluator(env_, fluent_index_map_, state);
        const std::vector<Node*>& values = state.assignments();
        const unsigned long* slot_index = slot_index_.data();
        Node* const* reference = reference_values_.data();
        for (std::size_t s = 0; s < slot_index_.size(); ++s) {
            const unsigned long i = slot_index[s];
            // Reads the array directly and falls back on value() only for a slot beyond its end.
            Node* v = i < values.size() ? values[i] : state.value(i);
            if (v == reference[s]) continue;
            const Id literal = slot_literal(slots_[s], v);
            const Id before = reference_literals_[s];
            // Different values can have the same literal: two numbers both give kNoId, and then no
            // cost changes.
            if (literal == before) continue;
            if (before != kNoId) seed_drop(before);
            if (literal != kNoId) seed_put(literal, 0.0);
        }
        model::ExpressionFactory& ef = env_.get_expression_factory();
        for (std::size_t j = 0; j < evaluated_.size(); ++j) {
            const Id id = id_of(evaluated_[j]);
            const double c = evaluated_cost(ef, evaluator, j);
            if (c == cost_[id]) continue;
            // A comparison reached by writes has a starting cost or none,
            // which changes the first layer as a slot's literal does.
            if (c == kNoCost) {
                seed_drop(id);
                continue;
            }
            if (cost_[id] == kNoCost) {
                seed_put(id, c);
                continue;
            }
            // The others are always seeded: only the cost may change, not
            // the first layer.
            cost_[id] = c;
            touched_.push_back(id);
            unzeroed(id);
        }
    }
    moved_.clear();
    moved_chains(state, moved_);
    for (const auto& [chain, position] : moved_) {
        // Position 1 is the resting place, which the reference costs already describe.
        if (position == 1) continue;
        // Four literals change when a chain moves. With literals from index 4 and position 3, the
        // reference at 4 loses its cost and its negation gets 0, while at index 6 it is the other
        // way round. The positions between keep their negations at 0.
        const ChainLiteral& rest = chain_literals_[chain_begin_[chain]];
        const ChainLiteral& held = chain_literals_[chain_begin_[chain] + position - 1];
        if (rest.reference_id != kNoId) seed_drop(rest.reference_id);
        if (rest.negation_id != kNoId) seed_put(rest.negation_id, 0.0);
        if (held.negation_id != kNoId) seed_drop(held.negation_id);
        if (held.reference_id != kNoId) seed_put(held.reference_id, 0.0);
    }

    // The first layer: the reference state's, with the consumers of the
    // changed seeds placed anew.
    pending_.assign(unconditioned_.begin(), unconditioned_.end());
    if (reseeded_.empty()) {
        for (std::uint64_t entry : reference_layer_) pending_.push_back(static_cast<Id>(entry));
        return;
    }
    const std::uint64_t stamp = ++round_;
    changed_layer_.clear();
    for (Id p : reseeded_) {
        for (std::uint32_t i = consumer_begin_[p]; i < consumer_begin_[p + 1]; ++i) {
            const Id a = consumer_ids_[i];
            // An action that several changed seeds wake is placed once; unconditioned ones already
            // stand at the front of pending_.
            if (action_mark_[a] == stamp || unconditioned_flag_[a] != 0) continue;
            action_mark_[a] = stamp;
            // An action that can no longer fire gets no entry here, but it is marked already, so
            // the merge below drops its old entry too.
            const std::uint32_t rank = first_layer_rank(a);
            if (rank != kNoRank) changed_layer_.push_back(static_cast<std::uint64_t>(rank) << 32 | a);
        }
    }
    std::sort(changed_layer_.begin(), changed_layer_.end());
    auto changed = changed_layer_.begin();
    // Merges two sorted lists and skips the old entries of marked actions. With old entries (0,
    // 4), (2, 6), (5, 9) as rank and action, and action 6 now at rank 7, the order becomes 4, 9,
    // 6.
    for (std::uint64_t entry : reference_layer_) {
        const auto a = static_cast<Id>(entry);
        if (action_mark_[a] == stamp) continue;
        for (; changed != changed_layer_.end() && *changed < entry; ++changed) pending_.push_back(static_cast<Id>(*changed));
        pending_.push_back(a);
    }
    for (; changed != changed_layer_.end(); ++changed) pending_.push_back(static_cast<Id>(*changed));
}

// Two levels of ranges: actions to disjuncts, and disjuncts to predicates. An action with {3, 5}
// and {7}, followed by one without disjuncts, gives action_disjuncts_ {0, 2, 2}, disjunct_begin_
// {0, 2, 3} and condition_ids_ {3, 5, 7}. It appends, so the three tables must be empty before the
// call.
void HAdd::lay_out_conditions() {
    auto offset = [](std::size_t n) { return static_cast<std::uint32_t>(n); };
    action_disjuncts_.reserve(numbered_.size() + 1);
    for (const NumberedAction& action : numbered_) {
        action_disjuncts_.push_back(offset(disjunct_begin_.size()));
        for (const std::vector<Id>& disjunct : action.disjuncts) {
            disjunct_begin_.push_back(offset(condition_ids_.size()));
            condition_ids_.insert(condition_ids_.end(), disjunct.begin(), disjunct.end());
        }
    }
    action_disjuncts_.push_back(offset(disjunct_begin_.size()));
    disjunct_begin_.push_back(offset(condition_ids_.size()));
}

// Lays out the conditions and then the consumer lists, one range for each predicate. The consumer
// ranges let propagate() find the actions to wake when a predicate's cost falls.
void HAdd::flatten(const std::vector<std::vector<Id>>& consumers) {
    auto offset = [](std::size_t n) { return static_cast<std::uint32_t>(n); };
    lay_out_conditions();
    consumer_begin_.reserve(consumers.size() + 1);
    for (const std::vector<Id>& list : consumers) {
        consumer_begin_.push_back(offset(consumer_ids_.size()));
        consumer_ids_.insert(consumer_ids_.end(), list.begin(), list.end());
    }
    consumer_begin_.push_back(offset(consumer_ids_.size()));
}

namespace {

// One action's condition in the flat tables, read as a DNF by
// cheapest_disjunct().
class FlatDnf {
public:
    // `begins` points at the action's first disjunct, but the offsets stored there count from the
    // start of the whole id table. The last disjunct reads one entry past its own, so the closing
    // entry must be present.
    FlatDnf(const std::uint32_t* begins, std::size_t size, const std::uint32_t* ids)
        : begins_(begins), size_(size), ids_(ids) {}
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    std::span<const std::uint32_t> operator[](std::size_t i) const {
        return {ids_ + begins_[i], ids_ + begins_[i + 1]};
    }

private:
    const std::uint32_t* begins_;
    std::size_t size_;
    const std::uint32_t* ids_;
};

}  // namespace

// Runs layers until one improves nothing. With `first_layer_ready` set it takes the first layer
// from pending_ as seed_changes() left it; otherwise, and for each later layer, it wakes the
// consumers of the predicates in frontier_ and the unconditioned actions.
void HAdd::propagate(bool collect, bool first_layer_ready) {
    const double* cost = cost_.data();
    double* next = next_.data();
    std::uint64_t* pending_mark = pending_mark_.data();
    const std::uint32_t* consumer_begin = consumer_begin_.data();
    const Id* consumer_ids = consumer_ids_.data();
    const std::uint32_t* action_disjuncts = action_disjuncts_.data();
    const std::uint32_t* disjunct_begin = disjunct_begin_.data();
    const Id* condition_ids = condition_ids_.data();
    const std::uint32_t* added_begin = added_begin_.data();
    const Id* added_ids = added_ids_.data();
    const std::uint64_t evaluation = evaluation_;
    // The shortened added lists exist only against the reference state, and leaving out zeros is
    // sound only when no action cost is negative.
    const bool skip_zero = first_layer_ready && whole_costs_;
    const std::uint64_t* dirty = dirty_.data();
    const std::uint32_t* added_rest_begin = added_rest_begin_.data();
    const Id* added_rest_ids = added_rest_ids_.data();
    while (true) {
        const std::uint64_t round = ++round_;
        if (!first_layer_ready) {
            pending_.clear();
            auto enqueue = [&](Id a) {
                if (pending_mark[a] == round) return;
                pending_mark[a] = round;
                pending_.push_back(a);
            };
            for (Id a : unconditioned_) enqueue(a);
            for (Id p : frontier_) {
                for (std::uint32_t i = consumer_begin[p]; i < consumer_begin[p + 1]; ++i) enqueue(consumer_ids[i]);
            }
        }
        first_layer_ready = false;
        // The old frontier has been turned into pending_ by now; from here on it collects what
        // this layer improves.
        frontier_.clear();

        // Every action of a layer sees the costs of the previous layer; its
        // improvements compete only with those of the same layer (next_).
        for (Id a : pending_) {
            const FlatDnf condition(disjunct_begin + action_disjuncts[a], action_disjuncts[a + 1] - action_disjuncts[a],
                                    condition_ids);
            auto [disjunct, c] = cheapest_disjunct(condition, [cost](Id p) { return cost[p]; });
            // No disjunct has all its predicates reached yet. A later improvement of one of them
            // wakes the action again.
            if (c == -1.0) continue;
            if (collect) reachable_.insert(actions_[a].action());
            const double reached = action_cost_[a] + c;
            // Past the added predicates that cost 0 in the reference state
            // and still do in this one: nothing lowers them.
            const bool all = !skip_zero || dirty[a] == evaluation;
            const std::uint32_t* begin = all ? added_begin : added_rest_begin;
            const Id* ids = all ? added_ids : added_rest_ids;
            for (std::uint32_t i = begin[a]; i < begin[a + 1]; ++i) {
                const Id q = ids[i];
                // An entry in next is below the cost it replaces, and a
                // missing one is infinite: one comparison decides.
                if (!(reached < std::min(next[q], cost[q]))) continue;
                // The first improvement of q in this layer lists it once, while a better one only
                // overwrites it. If q costs 9 and two actions reach it at 6 and then 5, next goes
                // to 6 and then 5, and the second action stays as supporter.
                if (next[q] == kNoCost) improved_.push_back(q);
                next[q] = reached;
                supporter_action_[q] = a;
                supporter_disjunct_[q] = disjunct;
                frontier_.push_back(q);
            }
        }
        // Costs are written only after all actions of the layer have run, so the order of the
        // actions cannot let one see another's new cost.
        for (Id q : improved_) {
            cost_[q] = next[q];
            next[q] = kNoCost;
        }
        // Recorded so that the next seed_changes() can put costs and supporters back.
        if (by_changes_) touched_.insert(touched_.end(), improved_.begin(), improved_.end());
        improved_.clear();
        if (frontier_.empty()) return;
    }
}

// Gives the action that last lowered the predicate's cost and the position of the disjunct it
// used. The pointer is null for a predicate that was not numbered, was never reached, or kept its
// starting cost.
std::pair<const ClassicalAction*, std::size_t> HAdd::supporter(Node* predicate) const {
    const Id id = id_of(predicate);
    if (id == kNoId || supporter_action_[id] < 0) return {nullptr, 0};
    return {&actions_[supporter_action_[id]], supporter_disjunct_[id]};
}

// Adds up the actions of a relaxed plan, following supporters back from the goal disjunct that the
// last evaluation chose. An action counts once, unlike in the estimate: if one action of cost 3
// and no condition adds both goals, the estimate is 6 and this gives 3. It depends on the
// supporters and best_goal_ of that evaluation.
double HAdd::relaxed_plan_cost() {
    if (numbered_goals_.empty()) return 0.0;
    ++round_;
    double total = 0.0;
    // frontier_ serves as the stack of open predicates.
    frontier_.assign(numbered_goals_[best_goal_].begin(), numbered_goals_[best_goal_].end());
    while (!frontier_.empty()) {
        const Id p = frontier_.back();
        frontier_.pop_back();
        // A predicate needed in several places is opened once, which also ends the walk if
        // supporters lead back to it.
        if (fact_mark_[p] == round_) continue;
        fact_mark_[p] = round_;
        // Without a supporter the predicate kept its starting cost. Nothing is added for it, even
        // where that cost was 1.
        if (supporter_action_[p] < 0) continue;
        const auto a = static_cast<Id>(supporter_action_[p]);
        if (pending_mark_[a] != round_) {
            pending_mark_[a] = round_;
            total += action_cost_[a];
        }
        const Disjuncts& disjuncts = numbered_[a].disjuncts;
        if (!disjuncts.empty()) {
            // Only the disjunct that gave the supporter its cost is opened, not the whole
            // condition.
            const std::vector<Id>& needed = disjuncts[supporter_disjunct_[p]];
            frontier_.insert(frontier_.end(), needed.begin(), needed.end());
        }
    }
    return total;
}

// Lists the fluents that the goals mention, read from goals_ and not from the disjuncts shortened
// by assume_holding(). A fluent may appear more than once.
std::vector<std::shared_ptr<model::FluentImpl>> HAdd::subgoals(model::ExpressionFreeVars& walker) {
    model::ExpressionFactory& ef = env_.get_expression_factory();
    std::vector<std::shared_ptr<model::FluentImpl>> fluents;
    for (const auto& disjunct : goals_) {
        for (Node* p : disjunct) {
            for (Node* r : walker(p)) {
                if (ef.is_fluent_reference(r)) fluents.push_back(ef.get_fluent_from_reference(r));
            }
        }
    }
    return fluents;
}

// Covers the assigned values and the arguments of the targets, since both decide what an effect
// writes in a given state. The conditions are not included; useful_actions() adds them separately.
std::vector<const model::FluentImpl*> HAdd::effect_reads(model::ExpressionFreeVars& walker,
                                                         const ClassicalAction& action) {
    model::ExpressionFactory& ef = walker.env_.get_expression_factory();
    std::vector<const model::FluentImpl*> fluents;
    auto add = [&](Node* read) {
        for (Node* r : walker(read)) {
            if (ef.is_fluent_reference(r)) fluents.push_back(ef.get_fluent_from_reference(r).get());
        }
    };
    for (const auto& [reference, effect] : action.effects()) {
        add(effect->value);
        for (Node* argument : effect->args) add(argument);
    }
    return fluents;
}

// Searches backwards from the goals over model fluents: an action that changes a wanted fluent is
// useful, and the fluents it reads become wanted in turn. If the goal reads g, and an action that
// writes g has a condition on k, the actions that change k are useful too. Literals removed by
// assume_holding() no longer count among the conditions.
HAdd::ActionSet HAdd::useful_actions() {
    model::ExpressionFactory& ef = env_.get_expression_factory();
    model::ExpressionFreeVars walker(env_);

    // Model fluents are numbered as they are met; `changers` holds, per
    // number, the actions that change the fluent through an effect or a
    // simulated effect on any ground reference of it. A grounded problem
    // has many actions over few model fluents, so the search below works on
    // numbers and flags, not on sets of pointers.
    std::unordered_map<const model::FluentImpl*, std::size_t> fluent_ids;
    std::vector<std::vector<Id>> changers;
    auto fluent_id = [&](const model::FluentImpl* f) {
        auto [it, fresh] = fluent_ids.try_emplace(f, changers.size());
        if (fresh) changers.emplace_back();
        return it->second;
    };
    std::vector<std::size_t> changed;
    for (Id a = 0; a < actions_.size(); ++a) {
        changed.clear();
        for (const auto& [reference, effect] : actions_[a].effects()) changed.push_back(fluent_id(effect->fluent.get()));
        for (const auto& se : actions_[a].simulated_effects()) {
            for (Node* r : se->fluents) changed.push_back(fluent_id(ef.get_fluent_from_reference(r).get()));
        }
        // Several effects on one fluent would list the action repeatedly; sorting brings the
        // repeats together for unique().
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        for (std::size_t f : changed) changers[f].push_back(a);
    }

    std::vector<char> queued;
    std::vector<std::size_t> queue;
    auto enqueue_id = [&](std::size_t f) {
        // Goals and conditions may name fluents that no action changes. They get a number only
        // now, so the flags have to keep up with changers.
        if (queued.size() < changers.size()) queued.resize(changers.size(), 0);
        if (queued[f] != 0) return;
        queued[f] = 1;
        queue.push_back(f);
    };
    auto enqueue = [&](const model::FluentImpl* fluent) { enqueue_id(fluent_id(fluent)); };
    for (const auto& fluent : subgoals(walker)) enqueue(fluent.get());

    // The fluents each condition predicate reads, found once per predicate.
    std::vector<std::vector<const model::FluentImpl*>> reads(predicates_.size());
    std::vector<char> read_known(predicates_.size(), 0);
    std::vector<char> is_useful(actions_.size(), 0);
    ActionSet useful;
    // The queue grows while it is read, so the loop goes by position. Each fluent enters it at
    // most once, which ends the search.
    for (std::size_t next = 0; next < queue.size(); ++next) {
        // Copied: enqueue() may grow `changers`.
        const std::vector<Id> candidates = changers[queue[next]];
        for (Id a : candidates) {
            if (is_useful[a] != 0) continue;
            is_useful[a] = 1;
            useful.insert(actions_[a].action());
            // What a useful action writes depends on what its values read:
            // `y := 9 / z` reaches the goal `y == 3` only once z is changed.
            for (const model::FluentImpl* g : effect_reads(walker, actions_[a])) enqueue(g);
            // A simulated effect's function may read any fluent, and every
            // fluent some action changes is numbered by now.
            if (!actions_[a].simulated_effects().empty()) {
                for (std::size_t g = 0, n = changers.size(); g < n; ++g) enqueue_id(g);
            }
            for (const auto& disjunct : numbered_[a].disjuncts) {
                for (Id p : disjunct) {
                    // Many actions share the same predicates, so the walk over a predicate's
                    // expression is done once and its fluents are kept.
                    if (read_known[p] == 0) {
                        read_known[p] = 1;
                        for (Node* r : walker(predicates_[p])) {
                            if (ef.is_fluent_reference(r)) reads[p].push_back(ef.get_fluent_from_reference(r).get());
                        }
                    }
                    for (const model::FluentImpl* g : reads[p]) enqueue(g);
                }
            }
        }
    }
    return useful;
}

}  // namespace velko
