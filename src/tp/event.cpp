/*
 * Answers questions about a single planner event from its kind, its expression and its simulated
 * effect. The interval of a condition or effect is child 0 of its temporal expression, and every
 * query about time or openness reads it there. The two halves of a condition over an interval are
 * built on one expression, so only the start flag tells which end a half stands for. Nothing is
 * cached: each call reads the expression again.
 */
#include "tp/event.h"

#include <ostream>

#include "model/action.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/free_vars.h"
#include "model/expressions/printer.h"
#include "model/simulated_effect.h"

namespace velko::tp {

Event::Event()
    : kind_(EventKind::START_PLAN),
      expression_(nullptr),
      pos_(0),
      is_start_durative_(false),
      start_time_point_(nullptr) {}

Event::Event(EventKind kind, Node* expression, std::shared_ptr<model::ActionImpl> action,
             std::shared_ptr<model::SimulatedEffectImpl> simulated_effect, std::size_t pos, bool is_start_durative,
             Event* start_time_point)
    : kind_(kind),
      expression_(expression),
      action_(std::move(action)),
      simulated_effect_(std::move(simulated_effect)),
      pos_(pos),
      is_start_durative_(is_start_durative),
      start_time_point_(start_time_point) {}

// True for the opening and the closing half alike. The kind is tested first because other kinds
// may carry a null expression; a condition must have one.
bool Event::is_durative_condition(model::ExpressionFactory& f) const {
    return kind_ == EventKind::CONDITION && !f.is_point_interval(expression_->child(0));
}

bool Event::is_left_open_condition(model::ExpressionFactory& f) const {
    if (kind_ != EventKind::CONDITION) {
        return false;
    }
    Node* interval = expression_->child(0);
    // An interval open at both ends counts here and in the right-open test as well.
    return f.is_left_open_interval(interval) || f.is_open_interval(interval);
}

bool Event::is_right_open_condition(model::ExpressionFactory& f) const {
    if (kind_ != EventKind::CONDITION) {
        return false;
    }
    Node* interval = expression_->child(0);
    return f.is_right_open_interval(interval) || f.is_open_interval(interval);
}

FluentSet Event::fluent(model::ExpressionFactory& f, model::ExpressionFreeVars& walker) const {
    FluentSet result;
    if (expression_ != nullptr) {
        for (Node* n : walker(expression_)) {
            if (f.is_fluent_reference(n)) {
                result.insert(n);
            }
        }
    }
    // Not an alternative to the expression: an effect event may carry both, and the set then holds
    // the union, without duplicates.
    if (simulated_effect_) {
        result.insert(simulated_effect_->fluents.begin(), simulated_effect_->fluents.end());
    }
    return result;
}

Node* Event::time_point(model::ExpressionFactory& f) const {
    // Must precede the null test below, since a lone simulated effect is made without an
    // expression.
    if (kind_ == EventKind::SIMULATED_EFFECT) {
        // Read on the search path: the shape was checked where the event
        // was made (the planner's events read it through time_point).
        return simulated_effect_->timing->child(0);
    }
    if (expression_ == nullptr || !f.is_temporal_expression(expression_)) {
        return nullptr;
    }
    Node* interval = expression_->child(0);
    // For a condition over `[start, end - 3]` the opening half gives `start` and the closing half
    // `end - 3`. Point conditions also have the flag unset, hence the interval test.
    if (kind_ == EventKind::CONDITION && !is_start_durative_ && !f.is_point_interval(interval)) {
        return interval->child(1);
    }
    return interval->child(0);
}

std::ostream& operator<<(std::ostream& os, const EventKind& kind) {
    switch (kind) {
        case EventKind::START_PLAN: return os << "START_PLAN";
        case EventKind::END_PLAN: return os << "END_PLAN";
        case EventKind::START_ACTION: return os << "START_ACTION";
        case EventKind::END_ACTION: return os << "END_ACTION";
        case EventKind::CONDITION: return os << "CONDITION";
        case EventKind::EFFECT: return os << "EFFECT";
        case EventKind::SIMULATED_EFFECT: break;
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const Event& event) {
    os << "(" << event.kind();
    if (event.expression() != nullptr) {
        os << ", " << print_expression{event.expression()};
    }
    if (event.action()) {
        os << ", " << event.action()->name();
    }
    // Tells apart two halves that otherwise print the same.
    if (event.is_start_durative()) {
        os << ", start";
    }
    return os << ")";
}

}  // namespace velko::tp
