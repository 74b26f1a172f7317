// The forward temporal planner: a best-first search over temporal states
// whose transitions perform one pending event instance or open a new
// instance of a ground action (or a set of actions that do not disturb each
// other). Each state carries a simple temporal network; a state whose
// network becomes inconsistent is dropped. The first goal state taken from
// a queue is replayed exactly and scheduled into a time-triggered plan,
// which is mapped back through the compilers.
//
// Everything the search works with is built once, in the constructor: the
// compiled problem (TpPlanner), the plan-level events and fluent slots, the
// events and duration tables of every action, and the openable action sets.
// The planner owns every event; states, paths and networks refer to events
// by pointer. The interpreter (event instance to network node) and the
// memo of event fluent sets grow during the search, so one planner serves
// one thread at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/numbers.h"
#include "model/action.h"
#include "plans/temporal_network.h"
#include "tp/event.h"
#include "tp/ftp/search_state.h"
#include "tp/tp_planner.h"

namespace velko {
class TimeTriggeredPlan;
namespace model {
class ExpressionFreeVars;
}
}  // namespace velko

namespace velko::tp::ftp {

using ActionPtr = std::shared_ptr<model::ActionImpl>;
using ActionSet = std::set<ActionPtr, model::ActionLt>;

class FtpPlanner : public TpPlanner {
public:
    using Interpreter = TNInterpreter<EventInstance>;
    using DurationBounds = std::pair<Bound<rational>, Bound<rational>>;

    FtpPlanner(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
               CustomHeuristic custom_heuristic, bool keep_every_action = false);
    ~FtpPlanner() override;

    static constexpr const char* kName = "FTP";
    std::string name() const override { return kName; }

    // The states expanded so far, over both searches of "weak-equality";
    // still readable when solve() ended by an exception.
    std::size_t expanded() const { return expanded_; }

    // A new initial state, or null when a condition at time 0 fails.
    template <typename N>
    std::unique_ptr<SearchState<N>> initial_state();

    // Successor functions. Each reads the parent only and returns a new
    // state or null (a silent refusal). With compute_heuristics the new
    // state's f values are set and a dead end gives null.
    template <typename N>
    std::unique_ptr<SearchState<N>> get_new_state(const SearchState<N>& s, const EventInstance& event_instance,
                                                  model::ExpressionFreeVars& fv, bool compute_heuristics);
    //
    // Where the state gives an action's length and a condition over an
    // interval from its start to its end holds a point at some lengths and
    // none at others (`[start + 3, end] g` with `duration >= len`), one
    // opening cannot ask it: opening `region` r of the action takes the
    // lengths between its r-th and (r+1)-th such threshold and asks exactly
    // the conditions that hold a point there. `kEveryLength` asks every
    // such condition and constrains no length beyond the step's bounds.
    static constexpr std::size_t kEveryLength = static_cast<std::size_t>(-1);
    template <typename N>
    std::unique_ptr<SearchState<N>> get_new_state(const SearchState<N>& s, const ActionPtr& action,
                                                  model::ExpressionFreeVars& fv, bool compute_heuristics,
                                                  std::size_t region = kEveryLength);
    // How many regions the search opens `action` in: 1 unless its length
    // is read in a state and crosses thresholds as above.
    std::size_t opening_regions(const ActionPtr& action) const {
        return has_length_thresholds_ ? opening_plan(action).thresholds.size() + 1 : 1;
    }
    std::unique_ptr<SearchState<double>> get_new_state(const SearchState<double>& s, const ActionSet& openable_set,
                                                       model::ExpressionFreeVars& fv, bool compute_heuristics);

    // Event application: the state (a copy made by the caller) comes back
    // with the event performed, or null when the event is refused.
    template <typename N>
    std::unique_ptr<SearchState<N>> check_and_apply(std::unique_ptr<SearchState<N>> state, Event* event);
    // True when the network forces two effects on a common fluent to the
    // same instant.
    template <typename N>
    bool to_prune_for_temporal_reason(const SearchState<N>& state, model::ExpressionFreeVars& fv);

    // Action opening. One ground action of the caller's runs one step at a
    // time: an action is not opened while a step of it (or of another
    // action compiled from the same ground action, see one_action) still
    // has events pending, and an opening starts epsilon or more after the
    // end of the action's step before it (follow_previous_step), which a
    // step whose last event lies inside it reaches only after its list is
    // gone.
    template <typename N>
    bool is_parallel_action(const SearchState<N>& state, const ActionPtr& action) const;
    template <typename N>
    void follow_previous_step(SearchState<N>& state, const EventInstance& start);
    // The end of the newest step of `action`'s ground action along the
    // path of `state`, if the path opened one.
    template <typename N>
    std::optional<EventInstance> previous_step_end(const SearchState<N>& state, const model::ActionImpl* action) const;
    template <typename N>
    bool is_applicable(const SearchState<N>& state, const ActionPtr& action) const;
    template <typename N>
    EventInstance add_action(SearchState<N>& state, const ActionPtr& action, std::size_t region = kEveryLength);

    // Ordering of a performed event instance, and of a new action instance,
    // against the path and the pending event instances.
    template <typename N>
    void add_temporal_constraints(SearchState<N>& state, const EventInstance& x, model::ExpressionFreeVars& fv);
    template <typename N>
    void add_temporal_constraints_in_action_opening(SearchState<N>& state, const EventInstance& start,
                                                    model::ExpressionFreeVars& fv);

    // Under "ftp-deordering-plan": x, an event instance of a step about to
    // be performed (or an opening), comes at least epsilon after the newest
    // event of another step that wrote a fluent x touches and, when x
    // writes, after every event of another step that read it at its own
    // instant since. The steps of every plan the search finds can then be
    // kept apart wherever they interfere, inner times included, as PDDL 2.1
    // wants.
    // Orders x after the newest performed instance of `state` and, when
    // that one is an unchained condition, after the instances before it up
    // to the newest one that is not.
    template <typename N>
    void order_after_path(SearchState<N>& state, const EventInstance& x);
    // Whether q, an unchained instance still to come, must follow x, just
    // performed or opened: one of them writes a fluent the other touches.
    bool waits_for_touch(const EventInstance& x, const EventInstance& q, model::ExpressionFreeVars& fv);
    template <typename N>
    void keep_steps_apart(SearchState<N>& state, const EventInstance& x, model::ExpressionFreeVars& fv);

    // Whether two actions have effects at the same start offset on a
    // common fluent.
    bool action_mutex_relation(const ActionPtr& a, const ActionPtr& b, model::ExpressionFreeVars& fv);

    // The memoised fluent set of an event; the reference lives as long as
    // the planner.
    const FluentSet& get_fluents(Event* event, model::ExpressionFreeVars& walker);

    // The plan of the caller's problem for a goal state; the state is only
    // read.
    std::shared_ptr<Plan> build_plan(const SearchState<double>& goal_state);
    // The plan of the compiled problem obtained by replaying `events`
    // exactly and taking the earliest schedule. A deordered replay whose
    // happenings cannot be kept apart is replayed again: under
    // "ftp-deordering-plan" with only its steps kept apart from each other,
    // otherwise with the regime the search used, `search_deordering`.
    std::shared_ptr<TimeTriggeredPlan> get_plan_from_event_list(const std::vector<Event*>& events,
                                                                bool search_deordering = false);

    Interpreter interpreter;
    Event* start_plan_event = nullptr;
    Event* end_plan_event = nullptr;
    rational epsilon;
    // Whether a statement of the problem is timed before the plan's end:
    // the end then lies exactly one unit after the latest happening (see
    // last_before_end), instead of at least one unit and epsilon after
    // every step's end.
    bool end_follows_last = false;
    // Whether two timed values of the problem give one fluent different
    // values at one time: no state follows that time, so there is no
    // initial state to search from.
    bool timed_values_contradict = false;
    // What compiling away the containment windows added: the helper
    // fluents, the plan-level timed values that write only them and the
    // steps that meet the windows. None of them is a happening of the
    // caller's plan, so none places the plan's end; with end_follows_last
    // they may lie after it.
    std::unordered_set<Node*> window_fluents;
    std::unordered_set<const Event*> window_events;
    std::unordered_set<const model::ActionImpl*> window_actions;
    // The helpers of windows that open at a time from the end. Such a
    // window may lie before the plan's start, where the start values hold,
    // and its helper there with it: these alone need not follow the plan's
    // start. (A helper of a window from the start follows its opening value
    // anyway, and one of a window open from the start must not precede it.)
    std::unordered_set<const model::ActionImpl*> window_actions_from_end;
    // The helper fluents a timed value from the end raises: what tells
    // those helpers apart (read while the events are built).
    std::unordered_set<Node*> window_opened_from_end;
    // With end_follows_last, the checks that each window was met, in one
    // list of their own that waits for the helper steps.
    std::vector<Event*> global_final_events;
    // The problem's conditions timed before the end, from the end (with
    // both ends of an interval so timed): outside the deordering regime a
    // performed one follows only what it must (the effects and openings
    // performed before it, which it waited for), not the newest performed
    // instance, so that performing it after a step it does not touch does
    // not hold the end later than that step needs. Later instances still
    // follow it, and through it those before it. So are the helper values
    // of a containment window timed from the end and the happenings of its
    // helper step after the opening: a value follows what touches a fluent
    // it writes.
    std::unordered_set<const Event*> unchained_conditions;
    // Whether `e` is one of them; one test for every look-up on the search
    // path, which skips the hash where the problem has none.
    bool is_unchained(const Event* e) const {
        return !unchained_conditions.empty() && unchained_conditions.count(e) != 0;
    }
    std::unordered_map<Event*, FluentSet> event_fluents;
    std::unordered_map<ActionPtr, DurationBounds> duration_bounds;
    std::unordered_map<ActionPtr, std::vector<Node*>> duration_constraints;
    std::unordered_map<ActionPtr, std::vector<Event*>> action_events;
    std::unordered_map<ActionPtr, std::pair<Event*, Event*>> start_end_events;
    std::vector<Event*> global_start_events;
    std::vector<Event*> global_end_events;
    // Sets of actions opened together while "ftp-diamond" is 0 or more.
    std::vector<ActionSet> openable_sets;

    std::unique_ptr<tp::SearchState> _initial_state() override;

protected:
    std::shared_ptr<Plan> _solve(bool weak_equality) override;
    // False while "ftp-diamond" asks for openable sets: they are made from
    // every action, before the pruning.
    bool starts_only_kept_actions() const override;
    bool end_follows_latest_happening() const override { return end_follows_last; }

private:
    void build_global_events();
    void build_action_events();
    void build_openable_sets();

    Event* make_event(EventKind kind, Node* expression, ActionPtr action,
                      std::shared_ptr<model::SimulatedEffectImpl> simulated_effect, std::size_t pos,
                      bool is_start_durative, Event* start_time_point);

    // What opening an action does, worked out once per action: its start
    // conditions (is_applicable) and, for each of its events in list order,
    // where the event lies relative to the action's anchors.
    struct OpeningStep {
        Event* event;
        bool at_start;
        rational offset;
        double offset_double;
        // The opening event of a condition held from the very start: it
        // goes straight into the active conditions.
        bool activates;
        // The opening of a condition over an interval open at its lower
        // end: listed epsilon after its time.
        bool opens_after;
    };
    struct OpeningPlan {
        Node* start_condition = nullptr;
        std::vector<OpeningStep> steps;
        // The steps of an instance that lasts no time, where the end events
        // share the start's instant: conditions there are read before the
        // effects there, as at any instant. Empty when that is the order of
        // `steps` already.
        std::vector<OpeningStep> zero_length_steps;
        // Duration bounds that no state can change (fixed bounds, or
        // constraints that read no fluent), worked out once.
        bool constant_bounds = false;
        DurationBounds bounds;
        double lower_double = 0;
        double upper_double = -1;
        // Where the state gives the length: the conditions over an interval
        // from the start to the end (`[start + 3, end]`), which hold no
        // point at some lengths and ask nothing there. Empty otherwise.
        struct Span {
            Event* opening;
            Node* interval;
            rational from_start;
            rational before_end;
            // Its entry in `thresholds`; none for a span that holds a point
            // at every length.
            static constexpr std::size_t kNoThreshold = static_cast<std::size_t>(-1);
            std::size_t threshold = kNoThreshold;
        };
        std::vector<Span> spans;
        // The least lengths at which spans hold a point, ascending: a span
        // holds one from `length` on, or only beyond it when `strict`.
        struct Threshold {
            rational length;
            bool strict;
        };
        std::vector<Threshold> thresholds;
    };
    void build_opening_plan(const ActionPtr& action);

    // Brings the keys the queues order states of equal price by (horizon,
    // reached, starts, the problem's happenings and lists; see SearchState)
    // up to date for a successor of `parent`, or for the initial state
    // (null): the happenings performed since `parent`, the ends of the steps
    // opened since, the last pending happening of each todo list (a list's
    // order is the order of its times) and the starts of the path's steps.
    // The problem's own happenings are no steps; the helpers of containment
    // windows bound no plan's end and start no step.
    void note_horizon(SearchState<double>& next, const SearchState<double>* parent);
    // The time of the problem's last value or condition at a fixed time
    // (0 without any), set as a search starts: how far `reached` counts.
    double last_timed_value_ = 0;
    // The problem's values at a fixed time that bound a plan's end, set as
    // a search starts: those that write a fluent one of the problem's own
    // conditions reads (a goal, a timed condition, the check that a window
    // was met). The goals are read after every value, yet one that changes
    // nothing they read asks no step to end after it; nor does a condition
    // at a fixed time, which a step that ends before it serves.
    std::unordered_set<const Event*> bounding_values_;
    void find_bounding_values(model::ExpressionFreeVars& walker);

    // The key under which the search after a weak-equality search without
    // a plan recognises a state it has seen (see StateKey).
    StateKey state_key(std::shared_ptr<const SearchState<double>> state);
    // The ends of the newest steps of ground actions along the path of
    // `state` that a later opening of the action, following it, may still
    // wait for: those the network does not put an epsilon before the
    // newest happening of a chained path, and those of running steps whose
    // last pending event is not at the end. For the key: the end of a step
    // whose list is gone is no happening still to come, yet it bounds the
    // next step of its action.
    std::vector<EventInstance> step_ends_ahead(const SearchState<double>& state);

    // The replay of `events` from the initial state, up to the state with
    // nothing pending.
    std::unique_ptr<SearchState<rational>> replay(const std::vector<Event*>& events, model::ExpressionFreeVars& fv);
    // While replaying: an opening then follows only the problem's timed
    // statements that touch a fluent of its action (see
    // order_replayed_opening), not every one the path performed before it.
    bool replaying_ = false;
    // The order of an opening after the path in the replay, without the
    // deordering constraints: after the newest instance and, epsilon later,
    // the newest effect, skipping the problem's statements at fixed times
    // that share no fluent with the action (a timed value happens at its
    // time wherever the step lies), and after every one that does share
    // one. False where the action's length may read the state: the opening
    // then follows the path as in the search.
    bool order_replayed_opening(SearchState<rational>& state, const EventInstance& start,
                                model::ExpressionFreeVars& fv);
    // Puts every happening of one action instance that touches a fluent
    // another instance wrote before it (or that writes one another instance
    // touched before it, in the replayed order) at least epsilon after that
    // one. The deordering constraints let such happenings share an instant,
    // which a PDDL reading of the plan does not allow.
    void separate_interfering_happenings(SearchState<rational>& state, model::ExpressionFreeVars& fv);
    // The plan's end lies one unit after its latest happening: the start of
    // the plan, a step's end or a timed value of the problem. The performed
    // instance of `state` that the network lets be that happening, if any.
    template <typename N>
    std::optional<EventInstance> last_before_end(const SearchState<N>& state);
    // Calls `visit` on each performed instance of `state` that the network
    // still lets be the happening a unit before the plan's end, newest
    // first, until `visit` answers true; the plan's start comes last.
    template <typename N, typename Visit>
    void each_possible_last(const SearchState<N>& state, Visit&& visit);
    const OpeningPlan& opening_plan(const ActionPtr& action) const { return opening_plans_.at(action.get()); }
    std::unordered_map<const model::ActionImpl*, OpeningPlan> opening_plans_;
    // Some action has thresholds: the search opens it region by region.
    bool has_length_thresholds_ = false;
    // The region in which the search opened the action whose start is
    // `events[start]`: the one that asks the spans whose openings the
    // instance performed before the action's next start.
    std::size_t region_of_opening(const std::vector<Event*>& events, std::size_t start) const;

    // Where the caller's problem gave some action's length as a range: the
    // actions whose steps weak equality tells apart, those of such a length
    // and those that keep more than one event pending from their opening
    // (a time inside the step, or an end the compiler split). Empty
    // otherwise.
    void find_steps_told_apart();
    std::unordered_set<const model::ActionImpl*> steps_told_apart_;
    // Actions that ask and do alike: the same statements, simulated effects
    // and tables, as the groundings of a lifted action that differ only in
    // arguments nothing reads. Each such action of `actions` -> the number
    // of its kind; actions alone of their kind are left out. Two states that
    // differ only in which action of a kind runs are one state renamed, and
    // so are their continuations: of a kind, the search opens only the
    // first action that is not running. Opened each, a kind of 27 groundings
    // made every state that ran one 27 states, and every mix of them.
    void find_alike_actions();
    std::unordered_map<const model::ActionImpl*, std::size_t> kind_of_;
    std::size_t kinds_ = 0;
    // Of each kind, the action an expansion of `state` opens (null where
    // all of them run): the first whose ground action ran no step along the
    // path, or whose newest step ends by the path's newest happening (in the
    // earliest schedule); failing that, the one whose newest step ends
    // first. A step whose last event lies inside it runs on after its list
    // is gone, and the next step of its action starts only after it ends
    // (see follow_previous_step), so the first not running may not start
    // where another of its kind can: a problem that needs two steps of a
    // kind to overlap is planned with two of them.
    void choose_alike(const SearchState<double>& state, std::vector<const model::ActionImpl*>& chosen);
    // The actions of a kind whose effects assign only constants: a second
    // step of one beside another with the same events pending changes no
    // value the first does not change, only times, which weak equality does
    // not compare (see SearchStateEquality).
    std::unordered_set<const model::ActionImpl*> repeat_nothing_;
    // The events of the actions of a kind under the names of the first
    // one's: the key of the search after weak equality (see state_key)
    // reads a state by them, so that two states that differ only in which
    // actions of a kind run, or ran, are one situation renamed. Keyed by
    // their own events, a search without a plan went through every
    // grounding that could run in each place, and every mix of them, even
    // though only the first is opened each time.
    std::unordered_map<const Event*, Event*> alike_event_;
    void name_events_alike(const ActionPtr& action, const ActionPtr& first);
    Event* alike_event(Event* e) const {
        if (alike_event_.empty()) return e;
        const auto it = alike_event_.find(e);
        return it == alike_event_.end() ? e : it->second;
    }

    // The compiled actions that stand for one ground action of the
    // caller's (copies of an action over ranges of its length, the
    // replacements of one of uncertain length), each -> the first of them;
    // an action that alone stands for its ground action is left out. Their
    // steps are steps of one action: none runs beside another.
    void find_one_actions();
    std::unordered_map<const model::ActionImpl*, const model::ActionImpl*> one_action_;
    const model::ActionImpl* one_action(const model::ActionImpl* action) const {
        if (one_action_.empty()) return action;
        const auto it = one_action_.find(action);
        return it == one_action_.end() ? action : it->second;
    }

    // The events that compiling away an uncertain length added to its
    // action's steps (see AddedHappenings): performing one adds nothing to
    // g.
    std::unordered_set<const Event*> free_events_;
    void find_free_events(const ActionPtr& action, const AddedHappenings& added);

    // Every event the planner made; the tables above point into it.
    std::vector<std::unique_ptr<Event>> owned_events_;

    // The conditions of events and actions as tests of slots, compiled as
    // the search first meets them (hence mutable: is_applicable is const).
    mutable ConditionTests condition_tests_;
    // The same for the effects of events, written as slots.
    EffectWrites effect_writes_;

    std::size_t expanded_ = 0;
};

}  // namespace velko::tp::ftp
