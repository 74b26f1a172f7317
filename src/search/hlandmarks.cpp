/*
 * Rates a state by counting landmarks, conditions found by working back from the goal, that are
 * still to be reached or are needed again. initialize() builds them once: it takes the goal's
 * predicates, asks first_achievers() which actions can first make each one true, and turns the
 * conditions of those actions into earlier landmarks, with orderings between them. free_actions()
 * and assume_holding() shape that search, so they come before it. Each evaluation then finds the
 * truth of every landmark, by compiled conditions or by evaluating expressions, and count()
 * extends the parent state's reached set and derives the value from it.
 */
#include "search/hlandmarks.h"

#include <algorithm>
#include <deque>

#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/simplifier.h"
#include "search/expression_evaluator_from_map.h"
#include "search/hmax.h"

namespace velko {

namespace {

// Compares node pointers among the children, whatever kind of node `disjunction` is, so callers
// check is_or() first.
bool is_disjunct_of(Node* predicate, Node* disjunction) {
    const auto d = disjunction->children();
    return std::find(d.begin(), d.end(), predicate) != d.end();
}

bool share_a_disjunct(Node* a, Node* b) {
    const auto d = a->children();
    return std::any_of(d.begin(), d.end(), [b](Node* p) { return is_disjunct_of(p, b); });
}

// A landmark's value in a state. One that divides by zero there does not
// hold: it is false, as the planners take such a condition.
Node* value_in(ExpressionEvaluatorFromMap& evaluator, Node* landmark, Node* no) {
    try {
        return evaluator(landmark);
    } catch (const model::DivisionByZero&) {
        return no;
    }
}

}  // namespace

// Members are initialised in declaration order, so actions_ must stay declared before relaxation_,
// which is built from it.
HLandmarks::HLandmarks(Environment& env, const FluentIndexMap& fluent_index_map, const GoalDnf& goals,
                       const std::vector<ClassicalAction>& actions)
    : Heuristic(env),
      fluent_index_map_(fluent_index_map),
      goals_(goals),
      actions_(actions),
      relaxation_(env, actions_) {}

HLandmarks::~HLandmarks() = default;

// The choice is kept by action position, as is_free(i) reads it back, and initialize() uses it
// both for the achievers and for free_landmarks_.
void HLandmarks::free_actions(const std::function<bool(const ClassicalAction&)>& free) {
    relaxation_.set_free(actions_, free);
}

// An empty function means that nothing is assumed: initialize() tests holding_ before it calls it.
void HLandmarks::assume_holding(const std::function<bool(Node*)>& holding) { holding_ = holding; }

// Groups predicates by their place in each disjunct, in the order the sets iterate: {a, b} and {a,
// c} iterated so give the columns {a} and {b, c}, hence the landmarks a and `b or c`. A shorter
// disjunct adds nothing to the later columns, and an empty DNF gives no landmark.
std::vector<Node*> HLandmarks::landmarks_from_dnf(const GoalDnf& dnf) const {
    model::ExpressionFactory& f = env_.get_expression_factory();
    std::vector<NodeSet> columns;
    for (const auto& disjunct : dnf) {
        std::size_t j = 0;
        for (Node* p : disjunct) {
            if (j == columns.size()) columns.emplace_back();
            columns[j++].insert(p);
        }
    }
    std::vector<Node*> result;
    result.reserve(columns.size());
    for (const NodeSet& column : columns) {
        result.push_back(column.size() == 1 ? *column.begin()
                                            : f.make_or(std::vector<Node*>(column.begin(), column.end())));
    }
    return result;
}

// Grows the sets of values each fluent may take, layer by layer from the initial values, until the
// landmark can be true; the achievers are the actions applicable in that last layer that add it or
// one of its disjuncts. As a side effect it records orderings from the landmark to those that
// cannot be true yet.
std::vector<ClassicalAction> HLandmarks::first_achievers(Node* landmark, const FluentValues& initial_values) {
    model::ExpressionFactory& f = env_.get_expression_factory();
    ValueSetTable values;
    for (const auto& [reference, value] : initial_values) values[reference].insert(value);
    std::vector<ClassicalAction> result;
    if (!values.empty()) {
        ValueSetRelaxation::Run run = relaxation_.start();
        // The actions that may be applied in the last layer: run.applicable,
        // or with free actions the free ones that may follow them in it too.
        const bool free = relaxation_.has_free();
        std::vector<std::size_t> with_free;
        // A reference, not a copy, so that the loop below sees the list as the latest layer left
        // it.
        const std::vector<std::size_t>& applicable = free ? with_free : run.applicable;
        relaxation_.add_free_values(actions_, values, run, false, false, &with_free);
        // Counted once the free values are in, so that a pass that finds the landmark possible,
        // and so adds nothing, meets an unchanged count and ends the loop.
        std::size_t previous = count_value_pairs(values);
        for (std::size_t layers = 0;; ++layers) {
            AllValuesEvaluator evaluator(env_, values);
            if (!velko::can_be_true(evaluator, landmark)) {
                // Past the cap nothing is known about what the landmark
                // needs first, so it gets no achiever and no ordering.
                if (layers == HMax::kMaxLayers) return result;
                // New values are collected apart and merged afterwards, so every action of a layer
                // is judged by the values of the layer before and not by its neighbours' effects.
                ValueSetTable added;
                relaxation_.layer(actions_, evaluator, added, run, false, false);
                relaxation_.merge(values, added, run);
                if (free) {
                    // Starts again from this layer's actions, which drops the free ones gathered
                    // for earlier layers.
                    with_free = run.applicable;
                    relaxation_.add_free_values(actions_, values, run, false, false, &with_free);
                }
            } else {
                // A free action found again in a later round of the layer is
                // one achiever.
                std::vector<char> met(free ? actions_.size() : 0, 0);
                for (std::size_t i : applicable) {
                    if (free && met[i] != 0) continue;
                    if (free) met[i] = 1;
                    const auto& adds = actions_[i].predicates_added(true);
                    if (!f.is_or(landmark)) {
                        if (adds.count(landmark) != 0) result.push_back(actions_[i]);
                        continue;
                    }
                    for (Node* d : landmark->children()) {
                        if (adds.count(d) != 0) result.push_back(actions_[i]);
                    }
                }
            }
            const std::size_t current = count_value_pairs(values);
            // No new pair means either that the landmark was possible in this pass or that the
            // values have stopped growing without it; the achievers are then empty.
            if (current == previous) break;
            previous = current;
        }
    }
    AllValuesEvaluator evaluator(env_, values);
    Node* yes = evaluator.true_constant();
    // The values are now those of the layer where the landmark first became possible. If p can be
    // true from layer 2 and m only from layer 3, m cannot be true here and {p, m} is recorded: p
    // comes first.
    for (Node* m : landmarks_) {
        if (evaluator(m).count(yes) == 0) orderings_.insert({landmark, m});
    }
    return result;
}

// Searches backwards from the goal through a queue of landmarks. goal_landmarks_, landmarks_ and
// orderings_ are not emptied first, so a second call would add to the results of the first.
void HLandmarks::initialize(FluentValues& initial_values) {
    model::ExpressionFactory& f = env_.get_expression_factory();
    Node* no = f.make_boolean_constant(false);
    ExpressionEvaluatorFromMap evaluator(env_, initial_values);
    std::deque<Node*> queue;
    auto held = [this](Node* m) { return holding_ && holding_(m); };
    for (Node* g : landmarks_from_dnf(goals_)) {
        if (held(g)) continue;
        goal_landmarks_.push_back(g);
        queue.push_back(g);
        landmarks_.insert(g);
    }
    while (!queue.empty()) {
        Node* l = queue.front();
        queue.pop_front();
        // A landmark dropped for one of its own disjuncts after it was
        // queued is none any more: what it needs first would only add
        // orderings before landmarks that no state can then reach.
        if (landmarks_.count(l) == 0) continue;
        // Only a landmark that is false at the start needs an achiever; one that holds already
        // asks for nothing before it.
        if (value_in(evaluator, l, no) != no) continue;
        GoalDnf conditions;
        for (const ClassicalAction& achiever : first_achievers(l, initial_values)) {
            const GoalDnf& condition = achiever.dnf_condition();
            if (!holding_) {
                conditions.insert(conditions.end(), condition.begin(), condition.end());
                continue;
            }
            // A predicate taken as holding asks nothing: left in, it would
            // stand in a column beside the predicates of other achievers.
            for (const auto& disjunct : condition) {
                auto& asked = conditions.emplace_back();
                for (Node* p : disjunct) {
                    if (!held(p)) asked.insert(p);
                }
            }
        }
        for (Node* h : landmarks_from_dnf(conditions)) {
            // A condition true at the start becomes neither a landmark nor the source of an
            // ordering.
            if (value_in(evaluator, h, no) != no || held(h)) continue;
            const bool h_or = f.is_or(h);
            bool is_new = true;
            bool stop = false;
            std::vector<Node*> weaker;
            for (Node* m : landmarks_) {
                const bool m_or = f.is_or(m);
                if (h == m) is_new = false;
                // With a already a landmark, `a or b` says nothing more, as reaching a reaches it
                // too. A disjunction that overlaps a known one, or is the same one, is dropped as
                // well, and gets no ordering.
                if ((h_or && m_or && share_a_disjunct(h, m)) || (h_or && !m_or && is_disjunct_of(m, h))) {
                    is_new = false;
                    stop = true;
                    break;
                }
                // The opposite case: h is a and the known landmark is `a or b`, so the more
                // specific h takes its place.
                if (!h_or && m_or && is_disjunct_of(h, m)) weaker.push_back(m);
            }
            // Collected first and erased here, since erasing inside the loop over landmarks_ would
            // invalidate its iterator. The orderings go too, or a landmark that is gone would
            // still count as a predecessor or successor.
            for (Node* m : weaker) {
                landmarks_.erase(m);
                for (Node* k : landmarks_) {
                    orderings_.erase({k, m});
                    orderings_.erase({m, k});
                }
            }
            if (is_new) {
                queue.push_back(h);
                landmarks_.insert(h);
            }
            // A single predicate that was a landmark already still gets this ordering, as it is
            // needed before l as well.
            if (!stop) orderings_.insert({h, l});
        }
    }
    // Both steps read the finished sets, so they follow the whole search.
    index_orderings();
    find_free_landmarks();
}

// Marks the landmarks that count() leaves out of the value: those a free action adds, or of which
// it adds one disjunct.
void HLandmarks::find_free_landmarks() {
    free_landmarks_.clear();
    if (!relaxation_.has_free()) return;
    model::ExpressionFactory& f = env_.get_expression_factory();
    // A free action that writes `not p` without asking p writes it where
    // it may hold already, as the hand-over of a chain of snaps writes
    // every position but the next false: it does not make it true.
    auto asks = [](const ClassicalAction& action, Node* p) {
        const GoalDnf& condition = action.dnf_condition();
        // all_of over no disjuncts would answer true, so an empty condition is ruled out first: it
        // asks for nothing.
        return !condition.empty() &&
               std::all_of(condition.begin(), condition.end(), [p](const auto& d) { return d.count(p) != 0; });
    };
    NodeSet added;
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        if (!relaxation_.is_free(i)) continue;
        for (Node* p : actions_[i].predicates_added(true)) {
            // A positive literal is taken as added in any case; `not p` only when every disjunct
            // of the action's condition contains p.
            if (!f.is_not(p) || asks(actions_[i], p->child(0))) added.insert(p);
        }
    }
    for (Node* m : landmarks_) {
        const auto d = m->children();
        if (added.count(m) != 0 ||
            (f.is_or(m) && std::any_of(d.begin(), d.end(), [&added](Node* p) { return added.count(p) != 0; }))) {
            free_landmarks_.insert(m);
        }
    }
}

// From the ordering {a, b} come before_[b] = {a} and after_[a] = {b}. A landmark with nothing
// before it gets no entry, which count() takes as free to be reached.
void HLandmarks::index_orderings() {
    before_.clear();
    after_.clear();
    for (const auto& [first, second] : orderings_) {
        before_[second].push_back(first);
        after_[first].push_back(second);
    }
    goal_landmark_set_ = NodeSet(goal_landmarks_.begin(), goal_landmarks_.end());
}

bool HLandmarks::flat_ready() {
    // Tried a single time, even when it fails, with the landmarks known at that moment.
    // initialize() must have run: operator() looks up each landmark's program without testing that
    // there is one.
    if (!flat_tried_) {
        flat_tried_ = true;
        auto flat = std::make_unique<FlatConditions>(env_, fluent_index_map_);
        bool all = true;
        for (Node* m : landmarks_) {
            const std::size_t p = flat->compile(m);
            all = all && p != FlatConditions::kNone;
            programs_[m] = p;
        }
        if (all) flat_ = std::move(flat);
        // Indexed by program number but sized by landmark count, so it relies on compile()
        // numbering its programs from 0 without gaps.
        truth_.assign(landmarks_.size(), 0);
    }
    return flat_ != nullptr;
}

double HLandmarks::operator()(const SearchState& state) {
    if (flat_wanted_ && flat_ready()) {
        bool known = true;
        for (Node* m : landmarks_) {
            const std::size_t p = programs_.find(m)->second;
            truth_[p] = flat_->evaluate(p, state.assignments());
            known = known && truth_[p] != 0;
        }
        // A result of 0 leaves a landmark undecided, and a single one sends the whole state to the
        // slower evaluation below, which builds a table of all fluent values.
        if (known) {
            auto yes = [this](Node* m) { return truth_[programs_.find(m)->second] == FlatConditions::kMayBeTrue; };
            auto no = [this](Node* m) { return truth_[programs_.find(m)->second] == FlatConditions::kMayBeFalse; };
            return count(state, yes, no);
        }
    }
    model::ExpressionFactory& f = env_.get_expression_factory();
    Node* true_node = f.make_boolean_constant(true);
    Node* false_node = f.make_boolean_constant(false);
    const FluentValues values = fluents_value(state);
    ExpressionEvaluatorFromMap evaluator(env_, values);
    return count(
        state, [&](Node* m) { return value_in(evaluator, m, false_node) == true_node; },
        [&](Node* m) { return value_in(evaluator, m, false_node) == false_node; });
}

// Extends the parent's reached set, stores it for the state, then adds one for each landmark not
// reached and one for each reached landmark that is false now but needed again. With a before b
// before goal g, a state that has reached a and b but made a false scores 1, for g alone; an
// ordering from a to g would make it 2. The result is a count, never DEAD_END.
template <typename Yes, typename No>
double HLandmarks::count(const SearchState& state, Yes yes, No no) {
    auto predecessors = [this](Node* m) -> const std::vector<Node*>* {
        auto it = before_.find(m);
        return it == before_.end() ? nullptr : &it->second;
    };

    LandmarkSet reached;
    if (is_initial_state(state)) {
        for (Node* m : landmarks_) {
            // There is no parent to look at here, so a landmark with another ordered before it is
            // not reached yet, even if it holds.
            if (yes(m) && predecessors(m) == nullptr) reached.insert(m);
        }
    } else {
        const LandmarkSet& parent = parent_reached(state);
        reached = parent;
        for (Node* m : landmarks_) {
            if (!yes(m)) continue;
            const std::vector<Node*>* before = predecessors(m);
            if (before == nullptr ||
                std::all_of(before->begin(), before->end(), [&](Node* k) { return parent.count(k) != 0; })) {
                reached.insert(m);
            }
        }
    }
    set_reached(state, reached);

    // A landmark a free action achieves costs nothing, as that action does.
    auto priced = [this](Node* m) { return free_landmarks_.empty() || free_landmarks_.count(m) == 0; };
    std::size_t n = 0;
    for (Node* m : landmarks_) n += reached.count(m) == 0 && priced(m) ? 1 : 0;
    for (Node* m : reached) {
        if (!no(m) || !priced(m)) continue;
        auto it = after_.find(m);
        const bool needed_later =
            it != after_.end() &&
            std::any_of(it->second.begin(), it->second.end(), [&](Node* k) { return reached.count(k) == 0; });
        // A false goal landmark counts whatever is ordered after it, since the goal asks for it at
        // the end; meeting both tests still adds one.
        if (needed_later || goal_landmark_set_.count(m) != 0) ++n;
    }
    return static_cast<double>(n);
}

HLandmarks::FluentValues HLandmarks::fluents_value(const SearchState& state) const {
    FluentValues values;
    values.reserve(fluent_index_map_.size());
    for (const auto& [reference, slot] : fluent_index_map_) {
        values[reference] = state.value(fluent_index_map_, reference);
    }
    return values;
}

bool HLandmarks::can_be_true(AllValuesEvaluator& evaluator, Node* expression) const {
    return velko::can_be_true(evaluator, expression);
}

// Judges each predicate on its own: where p may be true or false, a disjunct holding p and `not p`
// passes. An empty DNF gives false, an empty disjunct true.
bool HLandmarks::can_be_true(AllValuesEvaluator& evaluator, const GoalDnf& dnf) const {
    return std::any_of(dnf.begin(), dnf.end(), [&](const std::unordered_set<Node*>& disjunct) {
        return std::all_of(disjunct.begin(), disjunct.end(),
                           [&](Node* p) { return velko::can_be_true(evaluator, p); });
    });
}

std::size_t HLandmarks::get_num_assignments(const ValueSetTable& values) const { return count_value_pairs(values); }

}  // namespace velko
