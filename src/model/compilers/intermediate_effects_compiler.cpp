#include "model/compilers/intermediate_effects_compiler.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "core/error.h"
#include "core/hash.h"
#include "core/log.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/constant.h"
#include "model/compilers/flattener.h"
#include "model/compilers/forall_compiler.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/time_simplifier.h"
#include "model/expressions/substitution.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {

namespace {

// Where a bound of a timed expression lies within its action.
struct TimePoint {
    enum Where { START, END, AT } where = START;
    rational value;  // for AT only
};

// One expression of a split action, read once. A condition over an
// interval that holds no point asks nothing (EMPTY); a containment
// (CONTAINMENT) is kept only by an action that is not cut.
struct Piece {
    enum Role { UNTIMED, DURATION, EFFECT, CONDITION, EMPTY, CONTAINMENT } role = UNTIMED;
    Node* expression = nullptr;
    Node* inner = nullptr;  // the timed expression's body
    TimePoint lower;        // an effect's point, a condition's (first) bound
    TimePoint upper;        // a condition's second bound
    bool two_bounds = false;
    bool lower_closed = true;
    bool upper_closed = true;
};

// A part of a split action under construction: a segment or a junction,
// over its own copy of the split action's parameters.
struct Part {
    Part(Environment& env, const ActionImpl& action, std::string part_name)
        : name(std::move(part_name)), fresh(env, action) {
        for (const auto& p : fresh.parameters) {
            arguments.push_back(env.get_expression_factory().make_parameter_reference(p));
        }
    }
    Node* renamed(Node* e) const { return fresh.substitute(e); }

    std::string name;
    BasicTransformer::FreshParameters fresh;
    std::vector<Node*> arguments;  // references to the fresh parameters
    std::vector<Node*> expressions;
};

// The value of a numeric constant as an exact rational, or none.
std::optional<rational> number(const ExpressionFactory& ef, Node* n) {
    if (!is_numeric_constant(ef, n)) return std::nullopt;
    return to_rational(ef, n);
}

// The right-hand side of the action's duration assignment, bare or timed;
// null without one. A second one raises.
Node* duration_assignment(const ExpressionFactory& ef, const ActionImpl& action, bool refuse_second) {
    Node* found = nullptr;
    for (Node* e : action.expressions()) {
        Node* inner = ef.is_temporal_expression(e) ? e->child(1) : e;
        if (!ef.is_assign(inner) || !ef.is_duration_anchor(inner->child(0))) continue;
        if (found != nullptr && refuse_second) {
            throw InternalError("Found two different duration assignments for the same action!");
        }
        found = inner->child(1);
    }
    return found;
}

// The duration of a step of `action` over `arguments`: the action's duration
// with the arguments put in for its parameters, folded. None when the action
// has no duration assignment; a duration that still is no number (it depends
// on fluents) raises.
std::optional<rational> step_duration(Environment& env, const ActionImpl& action,
                                      const std::vector<Node*>& arguments) {
    ExpressionFactory& ef = env.get_expression_factory();
    Node* duration = duration_assignment(ef, action, false);
    if (duration == nullptr) return std::nullopt;
    std::unordered_map<Node*, Node*> bindings;
    const std::size_t n = std::min(arguments.size(), action.parameters().size());
    for (std::size_t i = 0; i < n; ++i) {
        bindings.emplace(ef.make_parameter_reference(action.parameters()[i]), arguments[i]);
    }
    Node* folded = TimeSimplifier(env)(ExpressionSubstituter(env, bindings, {}, false)(duration));
    if (auto value = number(ef, folded)) return value;
    InternalError e("Found a duration assignment forbidden: ");
    e.stream() << print_expression{folded};
    throw e;
}

}  // namespace

IntermediateEffectsCompiler::IntermediateEffectsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem,
                                                         rational epsilon, const Flattener* flattened_by)
    : BasicTransformer(problem), epsilon_(std::move(epsilon)), flattened_by_(flattened_by) {}

IntermediateEffectsCompiler::~IntermediateEffectsCompiler() = default;

// The state of one computation: the shared walkers, the actions, linking
// fluents and initial values made so far.
class IntermediateEffectsCompiler::Splitter {
public:
    explicit Splitter(IntermediateEffectsCompiler& compiler)
        : c_(compiler),
          env_(compiler.input_->env_),
          ef_(env_.get_expression_factory()),
          mf_(*env_.get_model_factory()),
          fold_(env_) {}

    void add(const std::shared_ptr<ActionImpl>& action);

    std::vector<std::shared_ptr<ActionImpl>> actions;
    std::vector<std::shared_ptr<FluentImpl>> fluents;
    std::vector<Node*> initial_values;

private:
    std::vector<Piece> read(const ActionImpl& action, Node* duration, std::set<rational>& points) const;
    TimePoint time_point(const ActionImpl& action, Node* e, Node* bound, const std::optional<rational>& length,
                         std::set<rational>& points, const char* message) const;
    std::unique_ptr<Part> new_part(const std::shared_ptr<ActionImpl>& action, const char* text) const;
    std::shared_ptr<ActionImpl> make(const std::shared_ptr<ActionImpl>& action, const Part& part);
    void split(const std::shared_ptr<ActionImpl>& action, Node* duration, const std::vector<Piece>& pieces,
               const std::set<rational>& points);
    void distribute(const Piece& piece, Node* duration, const rational& previous, const rational& point,
                    bool first, bool last, Part& current, Part& next) const;
    [[noreturn]] void refuse_in(const char* message, const ActionImpl& action, Node* e,
                                const char* why = nullptr) const;

    Node* at(Node* anchor, Node* e) const { return ef_.make_temporal_expression(ef_.make_point_interval(anchor), e); }
    Node* over(bool lower_closed, bool upper_closed, Node* e) const {
        return ef_.make_temporal_expression(
            ef_.make_interval(ef_.make_start_anchor(), ef_.make_end_anchor(), lower_closed, upper_closed), e);
    }
    Node* duration_is(Node* value) const { return ef_.make_assign(ef_.make_duration_anchor(), value); }
    Node* linked(const std::shared_ptr<FluentImpl>& f, const Part& part) const {
        return ef_.make_fluent_reference(f, part.arguments);
    }

    IntermediateEffectsCompiler& c_;
    Environment& env_;
    ExpressionFactory& ef_;
    ModelFactory& mf_;
    // Folds times and durations, exactly.
    TimeSimplifier fold_;
};

// "<message> In action <name>: <expression>" and, when given, ": <why>",
// named as the caller of the flattener that made the input wrote them.
void IntermediateEffectsCompiler::Splitter::refuse_in(const char* message, const ActionImpl& action, Node* e,
                                                      const char* why) const {
    const Flattener* flattener = c_.flattened_by_;
    InternalError error(message);
    error.stream() << " In action " << (flattener != nullptr ? flattener->written_name(action.name()) : action.name())
                   << ": " << print_expression{flattener != nullptr ? flattener->written(e) : e};
    if (why != nullptr) error.stream() << ": " << why;
    throw error;
}

namespace {

// Where a bound lies from the action's start; none for the end of an
// action whose length is no number.
std::optional<rational> position(const TimePoint& p, const std::optional<rational>& length) {
    if (p.where == TimePoint::START) return rational(0);
    if (p.where == TimePoint::END) return length;
    return p.value;
}

}  // namespace

TimePoint IntermediateEffectsCompiler::Splitter::time_point(const ActionImpl& action, Node* e, Node* bound,
                                                            const std::optional<rational>& length,
                                                            std::set<rational>& points, const char* message) const {
    using A = TimeReading::Anchor;
    const std::optional<TimeReading> time = read_folded_time(ef_, bound);
    if (!time) refuse_in(message, action, e, "the time reads more than numbers and the action's start and end");
    if (time->anchor == A::start && time->offset == rational(0)) return {TimePoint::START, rational(0)};
    if (time->anchor == A::end && time->offset == rational(0)) return {TimePoint::END, rational(0)};
    // Time points are measured from the action's start; the end lies at the
    // duration, when that is a number.
    if (time->anchor == A::end && !length) {
        refuse_in(message, action, e, "the action has no fixed length, so a time measured from its end has no "
                                      "fixed place");
    }
    const rational value = time->anchor == A::end ? *length + time->offset : time->offset;
    points.insert(value);
    return {TimePoint::AT, value};
}

std::vector<Piece> IntermediateEffectsCompiler::Splitter::read(const ActionImpl& action, Node* duration,
                                                               std::set<rational>& points) const {
    const std::optional<rational> length =
        duration != nullptr ? number(ef_, fold_(duration)) : std::optional<rational>();

    std::vector<Piece> pieces;
    for (Node* e : action.expressions()) {
        Piece piece;
        piece.expression = e;
        if (!ef_.is_temporal_expression(e)) {
            piece.role = ef_.is_assign(e) && ef_.is_duration_anchor(e->child(0)) ? Piece::DURATION : Piece::UNTIMED;
            pieces.push_back(piece);
            continue;
        }
        Node* interval = e->child(0);
        piece.inner = e->child(1);
        if (ef_.is_contains(interval)) {
            // A window is no time point of the action: it cuts nothing.
            piece.role = Piece::CONTAINMENT;
            Node* window = interval->child(0);
            if (!is_at_anchor(ef_, window->child(0), TimeReading::Anchor::start) ||
                !is_at_anchor(ef_, window->child(window->num_children - 1), TimeReading::Anchor::end)) {
                refuse_in("Found a containment whose window lies inside its action, which is not supported.", action,
                          e);
            }
        } else if (ef_.is_assign(piece.inner) && ef_.is_duration_anchor(piece.inner->child(0))) {
            // A timed duration assignment fixes the duration like a bare one;
            // copied into a part it would contradict the part's own duration.
            piece.role = Piece::DURATION;
        } else if (ef_.is_assign(piece.inner) || ef_.is_increase(piece.inner) || ef_.is_decrease(piece.inner)) {
            // An increase is an effect too: placed at both sides of its time
            // point like a condition, it would be applied twice.
            piece.role = Piece::EFFECT;
            piece.lower = time_point(action, e, interval->child(0), length, points,
                                     "The value of the point interval of an intermediate effect must be a constant!");
        } else {
            const char* message = "The value of the bounds interval of an intermediate condition must be a constant!";
            piece.role = Piece::CONDITION;
            // The bounds cut the action only where the interval holds a point.
            std::set<rational> bounds;
            piece.lower = time_point(action, e, interval->child(0), length, bounds, message);
            piece.two_bounds = interval->num_children == 2;
            if (piece.two_bounds) {
                piece.upper = time_point(action, e, interval->child(1), length, bounds, message);
                piece.lower_closed = ef_.is_left_closed(interval);
                piece.upper_closed = ef_.is_right_closed(interval);
                const std::optional<rational> lower = position(piece.lower, length);
                const std::optional<rational> upper = position(piece.upper, length);
                const bool same_anchor = piece.lower.where == piece.upper.where && piece.lower.where != TimePoint::AT;
                if (same_anchor || (lower && upper && *lower == *upper)) {
                    // One point, or none when an end of it is left out.
                    piece.two_bounds = false;
                    piece.expression = at(interval->child(0), piece.inner);
                    if (!(piece.lower_closed && piece.upper_closed)) piece.role = Piece::EMPTY;
                } else if (lower && upper && holds_no_point(piece.lower_closed, piece.upper_closed, *lower, *upper)) {
                    piece.role = Piece::EMPTY;
                }
            }
            if (piece.role != Piece::EMPTY) points.insert(bounds.begin(), bounds.end());
        }
        pieces.push_back(piece);
    }
    return pieces;
}

std::unique_ptr<Part> IntermediateEffectsCompiler::Splitter::new_part(const std::shared_ptr<ActionImpl>& action,
                                                                      const char* text) const {
    return std::make_unique<Part>(env_, *action, text == nullptr ? action->name()
                                                                 : c_.get_action_fresh_name(action, text));
}

std::shared_ptr<ActionImpl> IntermediateEffectsCompiler::Splitter::make(const std::shared_ptr<ActionImpl>& action,
                                                                        const Part& part) {
    auto made = mf_.make_action(part.name, {}, action->is_process(), part.fresh.parameters, part.expressions, {});
    actions.push_back(made);
    return made;
}

void IntermediateEffectsCompiler::Splitter::add(const std::shared_ptr<ActionImpl>& action) {
    if (!action->simulated_effects().empty()) {
        throw InternalError("ICE compiler cannot be applied to problem with simulated effects");
    }
    Node* duration = duration_assignment(ef_, *action, true);
    std::set<rational> points;
    std::vector<Piece> pieces = read(*action, duration, points);
    if (!points.empty()) {
        for (const Piece& piece : pieces) {
            if (piece.role != Piece::CONTAINMENT) continue;
            refuse_in("Found a containment in an action cut at the times inside it, which is not supported.",
                      *action, piece.expression);
        }
        split(action, duration, pieces, points);
        return;
    }
    std::unique_ptr<Part> copy = new_part(action, nullptr);
    for (const Piece& piece : pieces) {
        if (piece.role != Piece::EMPTY) copy->expressions.push_back(copy->renamed(piece.expression));
    }
    c_.first_parts_.emplace(make(action, *copy), action);
}

void IntermediateEffectsCompiler::Splitter::split(const std::shared_ptr<ActionImpl>& action, Node* duration,
                                                  const std::vector<Piece>& pieces,
                                                  const std::set<rational>& points) {
    Node* yes = ef_.make_boolean_constant(true);
    Node* no = ef_.make_boolean_constant(false);
    Node* start = ef_.make_start_anchor();
    Node* end = ef_.make_end_anchor();
    const rational twice_epsilon = c_.epsilon_ + c_.epsilon_;

    std::unique_ptr<Part> current = new_part(action, "s");
    bool first = true;
    rational previous(0);
    std::size_t k = 0;
    for (const rational& point : points) {
        const bool last = ++k == points.size();
        std::unique_ptr<Part> junction = new_part(action, "c");
        std::unique_ptr<Part> next = new_part(action, "e");

        std::shared_ptr<FluentImpl> linking[3];
        const char* texts[3] = {"s", "c", "e"};
        for (int i = 0; i < 3; ++i) {
            linking[i] = mf_.make_fluent(c_.get_fluent_fresh_name(nullptr, texts[i]), mf_.make_boolean_type(), {},
                                         FreshParameters(env_, *action).parameters);
            c_.linking_fluents_.insert(linking[i]);
            fluents.push_back(linking[i]);
        }
        const auto& [end_reached, junction_open, start_reached] = linking;
        // Every ground application starts false: the planners need a start
        // value for each fluent they read, and one left unset would let a
        // segment start without the junction before it.
        // (Without parameters the forall has the one empty combination.)
        const FreshParameters bound(env_, *action);
        std::vector<Node*> references;
        for (const auto& p : bound.parameters) references.push_back(ef_.make_parameter_reference(p));
        std::vector<Node*> starts_false;
        for (const auto& f : linking) {
            starts_false.push_back(ef_.make_assign(ef_.make_fluent_reference(f, references), no));
        }
        Node* quantified = at(start, ef_.make_forall(bound.parameters, starts_false));
        for (Node* v : expand_forall(env_, c_.input_->instances(), quantified)) initial_values.push_back(v);

        current->expressions.push_back(at(end, ef_.make_assign(linked(end_reached, *current), yes)));
        current->expressions.push_back(at(end, linked(junction_open, *current)));

        junction->expressions = {
            duration_is(ef_.make_rational_constant(twice_epsilon)),
            at(start, ef_.make_assign(linked(junction_open, *junction), yes)),
            at(end, ef_.make_assign(linked(end_reached, *junction), no)),
            at(end, ef_.make_assign(linked(junction_open, *junction), no)),
            at(end, ef_.make_assign(linked(start_reached, *junction), no)),
            over(false, false, linked(junction_open, *junction)),
            at(end, ef_.make_and(linked(end_reached, *junction), linked(start_reached, *junction))),
        };
        c_.later_parts_.emplace(make(action, *junction), action);

        next->expressions.push_back(at(start, ef_.make_assign(linked(start_reached, *next), yes)));
        next->expressions.push_back(at(start, linked(junction_open, *next)));

        for (const Piece& piece : pieces) distribute(piece, duration, previous, point, first, last, *current, *next);

        (first ? c_.first_parts_ : c_.later_parts_).emplace(make(action, *current), action);
        current = std::move(next);
        previous = point;
        first = false;
    }
    c_.later_parts_.emplace(make(action, *current), action);
}

void IntermediateEffectsCompiler::Splitter::distribute(const Piece& piece, Node* duration, const rational& previous,
                                                       const rational& point, bool first, bool last, Part& current,
                                                       Part& next) const {
    Node* start = ef_.make_start_anchor();
    Node* end = ef_.make_end_anchor();
    const TimePoint& lower = piece.lower;
    const TimePoint& upper = piece.upper;
    if (piece.role == Piece::UNTIMED || piece.role == Piece::EMPTY) return;
    if (piece.role == Piece::DURATION) {
        current.expressions.push_back(duration_is(ef_.make_rational_constant(point - previous)));
        if (last) {
            Node* rest = ef_.make_minus(duration, ef_.make_rational_constant(point));
            next.expressions.push_back(duration_is(fold_(next.renamed(rest))));
        }
        return;
    }
    if (piece.role == Piece::EFFECT || !piece.two_bounds) {
        if (lower.where == TimePoint::START) {
            if (first) current.expressions.push_back(current.renamed(piece.expression));
        } else if (lower.where == TimePoint::END) {
            if (last) next.expressions.push_back(next.renamed(piece.expression));
        } else if (lower.value == point) {
            // An effect at the cut happens as the segment after it starts; a
            // condition there must hold on both sides of the cut.
            if (piece.role == Piece::CONDITION) current.expressions.push_back(at(end, current.renamed(piece.inner)));
            next.expressions.push_back(at(start, next.renamed(piece.inner)));
        }
        return;
    }
    if (lower.where == TimePoint::END || upper.where == TimePoint::START) return;
    if (lower.where == TimePoint::START && upper.where == TimePoint::END) {
        current.expressions.push_back(current.renamed(piece.expression));
        if (last) next.expressions.push_back(next.renamed(piece.expression));
        return;
    }
    // A segment inside the interval requires the condition over all of it;
    // where the interval ends together with the segment, its openness there
    // is kept.
    auto place = [&](Part& part, bool lower_closed, bool upper_closed) {
        part.expressions.push_back(over(lower_closed, upper_closed, part.renamed(piece.inner)));
    };
    const bool ends_here = upper.where == TimePoint::AT && upper.value == point;
    if (lower.where == TimePoint::START) {
        // The current segment ends at `point`, within the interval.
        if (upper.value >= point) {
            place(current, first ? piece.lower_closed : true, ends_here ? piece.upper_closed : true);
        }
    } else if (upper.where == TimePoint::END) {
        // The next segment starts at `point`, within the interval.
        if (lower.value <= point) {
            place(next, lower.value == point ? piece.lower_closed : true, last ? piece.upper_closed : true);
        }
    } else if (lower.value <= previous && upper.value >= point) {
        place(current, lower.value == previous ? piece.lower_closed : true, ends_here ? piece.upper_closed : true);
    }
}

void IntermediateEffectsCompiler::do_computation() {
    const ProblemInstanceImpl& input = *input_;
    require_flat(input, "The compile away intermediate effects phase can be only applied to flattened models!");
    if (!input.metrics().empty()) throw InternalError("The intermediate effects compiler does not support metrics");
    VELKO_LOG(DEBUG) << "Intermediate effects compiler started!";

    for (const auto& [name, f] : input.fluents()) get_fluent_fresh_name(f, nullptr);
    for (const auto& [name, a] : input.actions()) get_action_fresh_name(a, nullptr);

    // The input's fluents, constants, instances and user types pass on as
    // they are (input_with below).
    VELKO_LOG(DEBUG) << "--> Re-introduce the top-level types, instances, fluents and constants";

    VELKO_LOG(DEBUG) << "--> Re-introduce the actions compiling away the intermediate effects";
    Splitter splitter(*this);
    for (const auto& [name, a] : input.actions()) splitter.add(a);

    VELKO_LOG(DEBUG) << "--> Re-introduce all the expressions";
    std::vector<Node*> expressions = splitter.initial_values;
    expressions.insert(expressions.end(), input.expressions().begin(), input.expressions().end());
    result_ = input_with(splitter.actions, {}, splitter.fluents, expressions);
    VELKO_LOG(DEBUG) << "Intermediate effects compiling completed!";
}

// The base name itself when it is free, else the first free one of base
// followed by the counter.
const std::string& IntermediateEffectsCompiler::base_or_fresh_name(const std::string& base, int& counter,
                                                                   std::unordered_set<std::string>& taken) {
    if (taken.count(base) == 0) return *taken.insert(base).first;
    return fresh_name(base, counter, taken);
}

const std::string& IntermediateEffectsCompiler::get_fluent_fresh_name(const std::shared_ptr<FluentImpl>& fluent,
                                                                      const char* text) {
    return base_or_fresh_name(text != nullptr ? std::string("f_") + text : fluent->name(), fluent_name_counter_,
                              fluent_names_);
}

const std::string& IntermediateEffectsCompiler::get_action_fresh_name(const std::shared_ptr<ActionImpl>& action,
                                                                      const char* text) {
    return base_or_fresh_name(text != nullptr ? action->name() + "_" + text : action->name(), action_name_counter_,
                              action_names_);
}

// Plans.

Node* IntermediateEffectsCompiler::drop_linking_fluents(Node* post_condition) const {
    ExpressionFactory& ef = input_->env_.get_expression_factory();
    return drop_conjuncts(ef, post_condition, [&](Node* subject) {
        return linking_fluents_.count(ef.get_fluent_from_reference(subject)) != 0;
    });
}

std::shared_ptr<Plan> IntermediateEffectsCompiler::map_back(std::shared_ptr<Plan> plan) const {
    if (auto pot = std::dynamic_pointer_cast<POTPlan>(plan)) return map_back_pot(*pot);
    if (auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan)) return map_back_tt(*tt);
    throw_unknown_plan_kind("intermediate effects compiler");
}

std::shared_ptr<Plan> IntermediateEffectsCompiler::map_back_tt(const TimeTriggeredPlan& plan) const {
    auto result = std::make_shared<TimeTriggeredPlan>(plan.env_);
    for (const auto& [start, steps] : plan.steps) {
        for (const auto& s : steps) {
            auto first = first_parts_.find(s->action);
            if (first == first_parts_.end()) {
                // A step of an action the compiler never made would vanish
                // without a trace.
                if (later_parts_.count(s->action) == 0) throw_unknown_action("intermediate effects compiler");
                continue;
            }
            const std::shared_ptr<ActionImpl>& action = first->second;
            const rational duration = step_duration(plan.env_, *action, s->parameters).value_or(rational(0));
            result->add_step(std::make_shared<TimeTriggeredStep>(start, action, s->parameters, duration,
                                                                 drop_linking_fluents(s->post_condition), nullptr));
        }
    }
    return result;
}

namespace {

// A run of one input action in a partial-order plan: its action and the
// arguments all of its parts share.
struct Run {
    const ActionImpl* action;
    const std::vector<Node*>* arguments;
};
struct RunHash {
    std::size_t operator()(const Run& r) const {
        std::uint64_t h = std::hash<const ActionImpl*>()(r.action);
        for (Node* a : *r.arguments) hash_combine(h, std::hash<Node*>()(a));
        return h;
    }
};
struct RunEquality {
    bool operator()(const Run& a, const Run& b) const { return a.action == b.action && *a.arguments == *b.arguments; }
};

}  // namespace

std::shared_ptr<Plan> IntermediateEffectsCompiler::map_back_pot(const POTPlan& plan) const {
    auto result = std::make_shared<POTPlan>(plan.env_);
    // Steps by id, so that the new plan numbers its steps in the old order.
    const std::vector<POTPlan::StepPtr> steps = plan.steps_by_id();

    std::unordered_map<POTPlan::StepPtr, POTPlan::StepPtr> step_image;
    // The parts of one ground action share its arguments; a later part goes
    // with the step last made for the first part over the same arguments.
    std::unordered_map<Run, POTPlan::StepPtr, RunHash, RunEquality> run_image;
    for (const POTPlan::StepPtr& s : steps) {
        auto first = first_parts_.find(s->action);
        if (first == first_parts_.end()) continue;
        const std::shared_ptr<ActionImpl>& action = first->second;
        Node* post_condition = drop_linking_fluents(s->post_condition);
        std::optional<rational> duration = step_duration(plan.env_, *action, s->parameters);
        POTPlan::StepPtr image =
            duration ? result->add_step(s->delay_time, action, s->parameters, *duration, post_condition, nullptr)
                     : result->add_step(s->delay_time, action, s->parameters, post_condition, nullptr);
        step_image.emplace(s, image);
        run_image[Run{action.get(), &s->parameters}] = image;
    }

    // The new step standing for `s`, null when there is none; `known` tells
    // whether s's action came from this compiler at all.
    auto image_of = [&](const POTPlan::StepPtr& s, bool& known) -> POTPlan::StepPtr {
        known = true;
        if (auto it = step_image.find(s); it != step_image.end()) return it->second;
        auto later = later_parts_.find(s->action);
        if (later == later_parts_.end()) {
            known = false;
            return nullptr;
        }
        auto run = run_image.find(Run{later->second.get(), &s->parameters});
        return run == run_image.end() ? nullptr : run->second;
    };
    for (const POTPlan::StepPtr& s : steps) {
        bool known = false;
        POTPlan::StepPtr image = image_of(s, known);
        if (!known) throw_unknown_action("intermediate effects compiler");
        for (const POTPlan::StepPtr& q : plan.predecessors(s)) {
            POTPlan::StepPtr before = image_of(q, known);
            if (known && before != image) result->add_precedence(before, image);
        }
    }
    return result;
}

BasicTransformer::StepTarget IntermediateEffectsCompiler::map_back(std::shared_ptr<InstanceImpl> /*instance*/,
                                                                   std::shared_ptr<ActionImpl> /*action*/,
                                                                   std::vector<Node*> /*arguments*/) const {
    throw InternalError("Not supported!");
}

std::vector<BasicTransformer::ForwardStepTarget> IntermediateEffectsCompiler::map_forward(
    std::shared_ptr<InstanceImpl> /*instance*/, std::shared_ptr<ActionImpl> /*action*/,
    std::vector<Node*> /*arguments*/) const {
    throw InternalError("Not supported!");
}

std::shared_ptr<TimeTriggeredPlan> IntermediateEffectsCompiler::map_forward(
    std::shared_ptr<TimeTriggeredPlan> /*plan*/) const {
    throw InternalError("Not supported!");
}

}  // namespace velko::model
