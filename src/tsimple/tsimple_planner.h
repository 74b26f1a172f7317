// TSimplePlanner: classical forward search on a ground compiled problem. A
// weighted best-first search ranks states by f = h * w + g * (1 - w) (by g
// without heuristic), detects duplicates over state values without ever
// reopening a state, and with a width k > 0 prunes every successor that
// brings no k-tuple of slot values not met before in the search (the IW
// planner's novelty). A goal state's path becomes a partial-order plan,
// ordered only where steps read and write the same fluents, and mapped
// back to the caller's problem.
//
// Construction does all the set-up (compiler chain, goals and landmarks,
// slot numbering, ground actions, heuristic); solve() runs once. Since the
// search sees only the states between whole steps, the set-up refuses
// problems with timed values, containment windows or conditions other
// than goals at the end (the landmark list, which the heuristics and the
// search still read, thus stays empty), and leaves out ground actions no step of
// which it could search or return validly: those whose own effect makes a
// condition of their own false at a later time, and those that write one
// fluent twice (other than once at the start and once at the end); a step of
// one that writes a fluent at two instants apart may be valid, and a search
// that finds no plan without it refuses by name. The planner owns its
// compiled problems, compilers, heuristic and novelty table, and lives for
// one planning call. Every state solve() makes is released when it
// returns, plan or not, error or not.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "search/classical_action.h"
#include "search/planner.h"
#include "search/search_state.h"
#include "tsimple/novelty_table.h"
#include "tsimple/own_timeline.h"
#include "tsimple/pipeline.h"

namespace velko {

struct Effect;
class ExpressionEvaluator;
class HAdd;
class Heuristic;
class POTPlan;

namespace model {
class ExpressionFreeVars;
class ExpressionSimplifier;
}  // namespace model

namespace tsimple {

class FlatActions;
class SearchState;
class SlotPool;

class TSimplePlanner : public Planner {
public:
    // A client's heuristic: the value of a state read through the map.
    using CustomHeuristic = std::function<double(const velko::SearchState*, const FluentIndexMap&)>;

    // `width` 0 switches novelty pruning off. A non-empty `custom` is the
    // heuristic; otherwise the option tsimple-heuristic names it. Refusals
    // and errors of the compilers and heuristics are thrown from here.
    // `outer`, when given, holds the compilers that made `problem` from the
    // caller's (the IW planner's): refusals name actions as the caller wrote
    // them through both chains.
    TSimplePlanner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem, std::size_t width,
                   CustomHeuristic custom, const TransformerList* outer = nullptr);
    ~TSimplePlanner() override;

    static constexpr const char* kName = "TSimple";
    std::string name() const override { return kName; }
    // A partial-order plan of the problem the planner was made for, or null
    // when the search runs out of states.
    std::shared_ptr<Plan> solve() override;

    // A new initial state: every initialised slot set, the landmarks and
    // goals true in it counted, g = 0, its key set. With a width, its tuples
    // are entered in the novelty table unless iw-disable-tuple-computation-
    // in-initial-states is set. (States made during the set-up have no key
    // and enter nothing.)
    std::unique_ptr<SearchState> initial_state();
    // The successor of `parent` by `action`, or null when the action is not
    // applicable, a numeric fluent would leave its bounds, an effect's
    // argument is out of bounds, or novelty pruning drops it. `evaluator`
    // must be bound to `parent`.
    std::unique_ptr<SearchState> apply(ClassicalAction& action, SearchState* parent, ExpressionEvaluator& evaluator);
    // Every goal holds (true without goals).
    bool check(const SearchState& state) const;
    // Every condition evaluates to true; a condition out of bounds counts as
    // false.
    bool is_applicable(ClassicalAction& action, ExpressionEvaluator& evaluator) const;
    // Enters tuples of the state in the novelty table (see add_tuples for
    // the answer): all of them when `value` is null, else those holding
    // (slot, value).
    bool add_all_tuple_combinations(SearchState* state, std::size_t k, std::size_t slot, Node* value);
    // The path to `goal` as a plan of the compiled problem: one durative
    // step per action, delay 0, ordered after the earlier steps it conflicts
    // with. The states' values are only read; one asleep is woken while a
    // step reads it and put back to sleep after.
    std::shared_ptr<POTPlan> build_plan(SearchState& goal);

    const std::shared_ptr<model::ProblemInstanceImpl>& problem() const { return problem_; }
    const std::vector<Node*>& goals() const { return goals_; }
    const std::vector<Node*>& landmarks() const { return landmarks_; }
    const std::vector<ClassicalAction>& actions() const { return actions_; }
    const FluentIndexMap& fluent_index_map() const { return fluent_index_map_; }
    // Null for blind search.
    const std::shared_ptr<Heuristic>& heuristic() const { return heuristic_; }
    const NoveltyTable& tuples() const { return *tuples_; }
    // The states the last solve() expanded (so far, when it ended by an
    // exception).
    std::size_t expanded() const { return expanded_; }
    // The next solve() searches with novelty width `width` from an empty
    // novelty table; the rest of the set-up (compiled problem, slots,
    // actions, heuristic) serves it as it is. The IW planner runs its widths
    // through one planner this way.
    void set_width(std::size_t width);
    std::size_t width() const { return width_; }
    // The set-up leaves out every ground action that writes a fluent twice
    // other than at its start and its end; where those writes lie apart a
    // step of it may be valid. After a search without a plan, InternalError
    // naming the first such action as the caller wrote it and the fluent;
    // nothing when there is none. solve() calls it without a width.
    void refuse_unsearched() const;

private:
    void read_goals_and_landmarks();
    void number_slots();
    void choose_heuristic(const CustomHeuristic& custom);
    // The ground reference an initial value or timed effect sets, its
    // arguments walked by `walker`; a time other than the start (or one
    // that folds exactly to 0) is refused.
    Node* initial_reference(model::ExpressionSimplifier& walker, const Effect& effect) const;
    // The duration of a step of `action` taken in `before`, as a rational
    // constant; the references it depends on are added to `reads`. A
    // flexible duration gets the length the set-up chose.
    Node* step_duration(const std::shared_ptr<model::ActionImpl>& action, const SearchState& before,
                        model::ExpressionFreeVars& free_vars, std::unordered_set<Node*>& reads);
    // The length a step of an action with `times` takes in the state
    // `evaluator` reads; InternalError, naming the action, when it is no
    // number.
    rational step_length(const StepTimes& times, const ClassicalAction& action, ExpressionEvaluator& evaluator) const;
    // Whether the conditions of `action` marked in `asked` hold, out of
    // bounds counting as false.
    bool asked_conditions_hold(const ClassicalAction& action, const std::vector<char>& asked,
                               ExpressionEvaluator& evaluator) const;
    // Keeps the actions that the relaxation reaches from the initial state
    // and that change a fluent the goal depends on; `rated`, when given,
    // holds position for position the copies of the actions the heuristic
    // rates.
    void prune_actions(HAdd& heuristic, const std::vector<ClassicalAction>* rated);
    // The position of `action` in the planner's own list, when it is there
    // and flat tables are built.
    std::optional<std::size_t> flat_index(const ClassicalAction& action) const;
    // The action and its arguments as the caller wrote them, for messages.
    std::string as_written(const std::shared_ptr<model::ActionImpl>& action) const;
    // That action of the caller's problem, with the object and the arguments.
    model::BasicTransformer::StepTarget written_target(const std::shared_ptr<model::ActionImpl>& action) const;
    // The ground action a search action stands for (itself unless the
    // set-up left some of its conditions out).
    const std::shared_ptr<model::ActionImpl>& planned_action(const std::shared_ptr<model::ActionImpl>& action) const;
    // How many goals evaluate to true.
    std::size_t true_goals(ExpressionEvaluator& evaluator) const;
    // Finds the slots that can change in a search, once, for the novelty
    // table and the state keys.
    void find_changing_slots();
    // Sets the key of `state` (see SearchState::set_key) from its values.
    void set_key(SearchState& state);
    // InternalError unless `slot` is among the slots some action may write:
    // a key leaves the others out.
    void check_changing(std::size_t slot);

    std::vector<Node*> goals_;
    std::vector<Node*> landmarks_;
    std::vector<ClassicalAction> actions_;
    FluentIndexMap fluent_index_map_;
    std::shared_ptr<Heuristic> heuristic_;
    std::unique_ptr<NoveltyTable> tuples_ = std::make_unique<NoveltyTable>();
    std::size_t width_;
    const TransformerList* outer_;
    // Search actions made without the conditions their own effects keep,
    // to the ground actions of the problem they stand for.
    std::unordered_map<const model::ActionImpl*, std::shared_ptr<model::ActionImpl>> planned_;
    // The ground actions left out that refuse_unsearched names, each with a
    // fluent it writes at two instants, in the problem's order.
    std::vector<std::pair<std::shared_ptr<model::ActionImpl>, Node*>> unsearched_;
    // The search actions whose steps take a length read in the state
    // before them, with the times a step must hold at that length.
    std::unordered_map<const model::ActionImpl*, StepTimes> step_times_;
    // The search actions with a simulated effect timed after effects of
    // their own: per simulated effect, in order, those own effects. Its
    // function reads the state before the step with them written, as at
    // its time in the plan.
    std::unordered_map<const model::ActionImpl*, std::vector<std::vector<std::shared_ptr<Effect>>>>
        simulated_after_own_;
    // Which conditions of such a step ask something at its length, reused
    // from one successor to the next.
    std::vector<char> asked_;
    std::size_t expanded_ = 0;
    // The slots an action changed, reused from one successor to the next.
    std::vector<unsigned long> changed_;
    // The slots some action not ruled out from the start may write,
    // ascending, and each slot's position among them (kNotChanging for the
    // others), found at the end of the set-up (split_ tells when).
    // changing_values_ is the buffer the novelty test reads a state's
    // changing slots into.
    static constexpr std::size_t kNotChanging = static_cast<std::size_t>(-1);
    std::vector<std::size_t> changing_slots_;
    std::vector<std::size_t> changing_position_;
    std::vector<Node*> changing_values_;
    bool split_ = false;
    // The initial values of every slot, held once for all the states of the
    // searches (see SlotPool); made with the changing slots.
    std::shared_ptr<SlotPool> pool_;
    // The actions, goals and landmarks over the slots, built after the
    // heuristic (the hadd and hff set-up prunes the actions first).
    std::unique_ptr<FlatActions> flat_;
};

}  // namespace tsimple
}  // namespace velko
