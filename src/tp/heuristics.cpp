/*
 * Feeds temporal search states to the classical heuristics by turning running actions into values
 * of chaining fluents. ChainingTable converts an action's number of pending entries into a
 * position in its chain; the additive, landmark and value-set heuristics each own such a table and
 * lay the positions over what their classical base computes. An idle action stands at position 1,
 * so only the running actions have to be added to that default. State arguments are cast to the
 * temporal type without a check, so callers must pass states of that type.
 */
#include "tp/heuristics.h"

#include <algorithm>
#include <utility>

#include "core/error.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "tp/ftp/search_state.h"
#include "tp/search_state.h"

namespace velko::tp {

// ---------------------------------------------------------------------------
// Chaining table

ChainingTable::ChainingTable(model::ExpressionFactory& f, const ChainingFluents& fluents) {
    // Walked by action name, so everything built from the table has one
    // order from run to run.
    std::vector<const ChainingFluents::value_type*> entries;
    for (const auto& entry : fluents) {
        // Points into `fluents` itself, which stays unchanged for as long as these pointers are
        // used.
        entries.push_back(&entry);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->first->name() < b->first->name(); });
    for (const auto* entry : entries) {
        Chain chain;
        chain.references.resize(entry->second.size(), nullptr);
        chain.negations.resize(entry->second.size(), nullptr);
        for (const auto& [position, reference] : entry->second) {
            // The map's keys are distinct, so n entries that all lie in 1..n fill every slot and
            // leave no null reference behind. A gap is caught here as well: positions 1 and 3 give
            // a size of 2, and 3 is rejected.
            if (position == 0 || position > chain.references.size()) {
                InternalError e("Found a chaining position out of range for action ");
                e.stream() << entry->first->name() << ": " << position;
                throw e;
            }
            chain.references[position - 1] = reference;
            chain.negations[position - 1] = f.make_not(reference);
        }
        // Taken before the push_back, the size is the place this chain is about to get in chains_.
        index_[entry->first.get()] = chains_.size();
        literals_ += chain.references.size();
        chains_.push_back(std::move(chain));
    }
}

// The lookup goes by the action's address, so the state must name the very action objects the
// table was built from. The result refers into the table and lives no longer than it.
const ChainingTable::Chain& ChainingTable::of(const model::ActionImpl* action) const {
    auto it = index_.find(action);
    if (it == index_.end()) {
        InternalError e("Found no chaining fluents for action ");
        e.stream() << action->name();
        throw e;
    }
    return chains_[it->second];
}

// Fewer pending steps mean a later position. With a chain of 4, 4 pending steps give position 1
// and 1 pending step gives position 4; 0 or 5 throws, and so does any number for an empty chain.
std::size_t ChainingTable::position_of(const Chain& chain, std::size_t pending) {
    const std::size_t n = chain.references.size();
    if (pending == 0 || pending > n) {
        InternalError e("Found a number of pending chained steps out of range: ");
        e.stream() << pending << " of " << n;
        throw e;
    }
    return n - pending + 1;
}

Node* ChainingTable::position(const Chain& chain, std::size_t pending) {
    return chain.references[position_of(chain, pending) - 1];
}

// Works by pointer difference, so the argument must be the element of chains_ itself, as of()
// returns it; a copy of a chain would give a meaningless number.
std::size_t ChainingTable::index_of(const Chain& chain) const {
    return static_cast<std::size_t>(&chain - chains_.data());
}

namespace {

// Passes the chain through unchanged once it is known to have a position 1, so that it can be used
// inside an expression.
const ChainingTable::Chain& idle_check(const ChainingTable::Chain& chain) {
    if (chain.references.empty()) {
        throw InternalError("Found an action with no chaining fluents");
    }
    return chain;
}

}  // namespace

// ---------------------------------------------------------------------------
// Additive and relaxed plan

HAdd::HAdd(Environment& env, const ChainingFluents& chaining, const FluentIndexMap& fluent_index_map,
           const model::DnfFormula& goals, std::vector<ClassicalAction> actions)
    : velko::HAdd(env, fluent_index_map, goals, std::move(actions)),
      new_fluents(env.get_expression_factory(), chaining) {
    // The chaining literals cost 0 where they hold and are seeded by the
    // classical heuristic with the state's other starting costs.
    std::vector<std::pair<Node*, Node*>> positions;
    // Chains are handed over in the order of chains(), the same numbering moved_chains() uses
    // through index_of(). Reordering or skipping one here would make the two disagree.
    for (const ChainingTable::Chain& chain : new_fluents.chains()) {
        positions.clear();
        for (std::size_t i = 0; i < chain.references.size(); ++i) {
            positions.emplace_back(chain.references[i], chain.negations[i]);
        }
        add_chain(positions);
    }
}

HAdd::~HAdd() = default;

std::vector<std::shared_ptr<model::FluentImpl>> HAdd::subgoals(model::ExpressionFreeVars& walker) {
    model::ExpressionFactory& f = env_.get_expression_factory();
    std::set<model::FluentImpl*> chaining;
    for (const auto& chain : new_fluents.chains()) {
        for (Node* reference : chain.references) {
            chaining.insert(f.get_fluent_from_reference(reference).get());
        }
    }
    std::vector<std::shared_ptr<model::FluentImpl>> goals = velko::HAdd::subgoals(walker);
    goals.insert(goals.end(), extra_subgoals_.begin(), extra_subgoals_.end());
    // The filter runs after the extra subgoals are appended, so a chaining fluent passed to
    // add_subgoals() is dropped too. Fluents are compared by address, and duplicates among the
    // remaining ones are kept.
    goals.erase(std::remove_if(goals.begin(), goals.end(),
                               [&chaining](const auto& fluent) { return chaining.count(fluent.get()) != 0; }),
                goals.end());
    return goals;
}

// Calls accumulate: each appends to the earlier fluents, and they take effect at the next call of
// subgoals().
void HAdd::add_subgoals(const std::vector<std::shared_ptr<model::FluentImpl>>& fluents) {
    extra_subgoals_.insert(extra_subgoals_.end(), fluents.begin(), fluents.end());
}

// Appends one pair per running action, the chain's place counted from 0 and its position counted
// from 1. An action with 1 pending step on the third chain, of length 4, is reported as (2, 4).
void HAdd::moved_chains(const velko::SearchState& state, std::vector<std::pair<std::size_t, std::size_t>>& moved) {
    for (const auto& [action, pending] : SearchState::of(state).todo_sizes()) {
        const ChainingTable::Chain& chain = idle_check(new_fluents.of(action.get()));
        moved.emplace_back(new_fluents.index_of(chain), ChainingTable::position_of(chain, pending));
    }
}

HFF::~HFF() = default;

// The additive evaluation has to come first: relaxed_plan_cost() receives no state and works from
// what that evaluation left behind. At 0 or DEAD_END there is no relaxed plan to extract, so the
// value is returned as it is.
double HFF::operator()(const velko::SearchState& state) {
    const double h = velko::HAdd::operator()(state);
    if (h == 0 || h == DEAD_END) {
        return h;
    }
    return relaxed_plan_cost();
}

// ---------------------------------------------------------------------------
// Landmarks

HLandmarks::HLandmarks(Environment& env, const ChainingFluents& chaining, const FluentIndexMap& fluent_index_map,
                       const model::DnfFormula& goals, const std::vector<ClassicalAction>& actions,
                       std::unique_ptr<tp::SearchState> initial_state,
                       const std::function<bool(const ClassicalAction&)>& free,
                       const std::function<bool(Node*)>& holding)
    : velko::HLandmarks(env, fluent_index_map, goals, actions),
      new_fluents(env.get_expression_factory(), chaining),
      true_(env.get_expression_factory().make_boolean_constant(true)),
      false_(env.get_expression_factory().make_boolean_constant(false)) {
    // Both settings must be in place before initialize() computes the landmarks. An empty function
    // is skipped.
    if (free) free_actions(free);
    if (holding) assume_holding(holding);
    // The override of this class runs here, which needs new_fluents, true_ and false_; they are
    // already set by the initializer list. `initial_state` must not be null.
    FluentValues values = fluents_value(*initial_state);
    // The values are all that initialize() needs, so the state is released before the landmark
    // computation starts.
    initial_state.reset();
    initialize(values);
}

HLandmarks::~HLandmarks() = default;

// Every chain is first set to idle, then the running actions overwrite theirs. For a chain of 4
// with 2 pending steps, position 3 becomes true and position 1 false, while 2 and 4 keep the false
// of the first pass.
HLandmarks::FluentValues HLandmarks::fluents_value(const velko::SearchState& state) const {
    FluentValues values = velko::HLandmarks::fluents_value(state);
    for (const ChainingTable::Chain& chain : new_fluents.chains()) {
        for (std::size_t i = 0; i < chain.references.size(); ++i) {
            values[chain.references[i]] = i == 0 ? true_ : false_;
        }
    }
    for (const auto& [action, pending] : SearchState::of(state).todo_sizes()) {
        const ChainingTable::Chain& chain = new_fluents.of(action.get());
        values[ChainingTable::position(chain, pending)] = true_;
        values[idle_check(chain).references[0]] = false_;
    }
    return values;
}

namespace {

// The cast is unchecked: the landmark heuristic works only with ftp states whose cost type is
// double. The reference points into the state and must not outlive it.
const std::shared_ptr<ftp::StatePath>& path_of(const velko::SearchState& state) {
    return static_cast<const ftp::SearchState<double>&>(SearchState::of(state)).path;
}

}  // namespace

bool HLandmarks::is_initial_state(const velko::SearchState& state) const { return path_of(state) == nullptr; }

// Looks up with find(), so asking for an unknown parent adds no entry. The initial state stores
// its set under the null key, where a state whose path has a null parent finds it. The shared
// empty set lets the method return a reference when there is no entry.
const HLandmarks::LandmarkSet& HLandmarks::parent_reached(const velko::SearchState& state) const {
    static const LandmarkSet none;
    const std::shared_ptr<ftp::StatePath>& path = path_of(state);
    auto it = reached.find(path ? path->parent() : nullptr);
    return it == reached.end() ? none : it->second;
}

// Stores a copy, replacing any earlier set for the same path. The key is a shared pointer, so each
// recorded path node stays alive as long as its entry does.
void HLandmarks::set_reached(const velko::SearchState& state, LandmarkSet& set) { reached[path_of(state)] = set; }

// ---------------------------------------------------------------------------
// Value sets

HMax::HMax(Environment& env, const ChainingFluents& chaining, const FluentIndexMap& fluent_index_map,
           const std::vector<Node*>& goals, const std::vector<ClassicalAction>& actions)
    : velko::HMax(env, fluent_index_map, goals, actions),
      new_fluents(env.get_expression_factory(), chaining),
      true_(env.get_expression_factory().make_boolean_constant(true)),
      false_(env.get_expression_factory().make_boolean_constant(false)) {}

HMax::~HMax() = default;

// Values are inserted rather than assigned, so a set can hold both truth values. For a chain of 4
// with 2 pending steps, position 3 gets false from the idle pass and true from the running action.
ValueSetTable HMax::initial_assignments(const velko::SearchState& state) {
    ValueSetTable values = velko::HMax::initial_assignments(state);
    for (const ChainingTable::Chain& chain : new_fluents.chains()) {
        for (std::size_t i = 0; i < chain.references.size(); ++i) {
            values[chain.references[i]].insert(i == 0 ? true_ : false_);
        }
    }
    for (const auto& [action, pending] : SearchState::of(state).todo_sizes()) {
        values[ChainingTable::position(new_fluents.of(action.get()), pending)].insert(true_);
    }
    return values;
}

// ---------------------------------------------------------------------------
// Size

HSize::HSize(Environment& env) : Heuristic(env) {}

HSize::~HSize() = default;

double HSize::operator()(const velko::SearchState& state) {
    return static_cast<double>(SearchState::of(state).open_actions());
}

}  // namespace velko::tp
