// Events of the temporal planners: instantaneous happenings, one time point
// each. The start and end of the plan, the start and end of an action
// instance, the test of a condition, the performing of assignments and the
// running of a simulated effect are each one event.
//
// Ownership and lifetime: the planner makes every event once, in its
// constructor, owns it and deletes it in its destructor. States, paths,
// networks and memos refer to events by plain pointer and never copy them;
// an occurrence of an event in a plan is an event instance, the pair
// (event, instance number).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <set>
#include <utility>

#include "model/expressions/node.h"

namespace velko::model {
class ActionImpl;
class ExpressionFactory;
class ExpressionFreeVars;
struct SimulatedEffectImpl;
}  // namespace velko::model

namespace velko::tp {

enum class EventKind {
    START_PLAN = 0,
    END_PLAN = 1,
    START_ACTION = 2,
    END_ACTION = 3,
    CONDITION = 4,
    EFFECT = 5,
    SIMULATED_EFFECT = 6,
};

// Fluent sets of events. Ordered by node id, so every walk over one is the
// same from run to run.
using FluentSet = std::set<Node*, model::ExpressionLt>;

class Event {
public:
    Event();
    Event(EventKind kind, Node* expression, std::shared_ptr<model::ActionImpl> action,
          std::shared_ptr<model::SimulatedEffectImpl> simulated_effect, std::size_t pos, bool is_start_durative,
          Event* start_time_point);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    const EventKind& kind() const { return kind_; }
    // For CONDITION and EFFECT a temporal expression (interval, body); for
    // START_ACTION the start conditions at the start anchor, or null.
    Node* expression() const { return expression_; }
    std::shared_ptr<model::ActionImpl> action() const { return action_; }
    std::shared_ptr<model::SimulatedEffectImpl> simulated_effect() const { return simulated_effect_; }
    std::size_t pos() const { return pos_; }
    bool is_start_durative() const { return is_start_durative_; }
    Event* start_time_point() const { return start_time_point_; }

    // Effects and lone simulated effects: what the constraint code calls an
    // effect instance.
    bool is_effect() const { return kind_ == EventKind::EFFECT || kind_ == EventKind::SIMULATED_EFFECT; }
    // The closing half of a condition over an interval.
    bool is_closing_condition() const { return start_time_point_ != nullptr; }

    // The three answer false for every kind but CONDITION without looking
    // at the expression.
    bool is_durative_condition(model::ExpressionFactory& f) const;
    bool is_left_open_condition(model::ExpressionFactory& f) const;
    bool is_right_open_condition(model::ExpressionFactory& f) const;

    // The ground fluent references the event reads or writes: those of its
    // expression and those its simulated effect sets. The walker's memo
    // serves many events.
    FluentSet fluent(model::ExpressionFactory& f, model::ExpressionFreeVars& walker) const;

    // The node that places the event in time: the point of a simulated
    // effect's interval; the upper end of a closing condition's interval;
    // the lower end of the interval otherwise. Null for the anchors and for
    // a start event. Nodes are interned, so equal points are one pointer.
    Node* time_point(model::ExpressionFactory& f) const;

private:
    EventKind kind_;
    Node* expression_;
    std::shared_ptr<model::ActionImpl> action_;
    std::shared_ptr<model::SimulatedEffectImpl> simulated_effect_;
    std::size_t pos_;
    bool is_start_durative_;
    Event* start_time_point_;
};

// One occurrence of an event; the plan anchors always have number 0.
using EventInstance = std::pair<Event*, std::size_t>;

std::ostream& operator<<(std::ostream& os, const EventKind& kind);
std::ostream& operator<<(std::ostream& os, const Event& event);

}  // namespace velko::tp
