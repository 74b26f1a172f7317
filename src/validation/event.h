// The timed events the plan validator simulates: conditions to check at a
// point or over an interval, effects to apply, and containment windows that
// must see their condition true at least once. Events are plain values kept
// in one vector per validation and sorted with event_cmp; the nodes they
// point to belong to the environment, a simulated effect is shared with the
// event's maker.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/numbers.h"

namespace velko {

struct Node;

namespace model {
struct SimulatedEffectImpl;
}

struct Event {
    Event(rational start, rational end, Node* expression, Node* fluent,
          std::shared_ptr<model::SimulatedEffectImpl> simulated_effect, bool lower_closed, bool is_effect,
          bool is_contains = false);

    // When the event happens; for an interval condition its lower bound.
    rational start;
    // The upper bound of an interval condition; `start` for anything else.
    // Whether the upper end is included is not kept: the simulation checks
    // the state before the effects of that time either way.
    rational end;
    // The condition, or the value an ordinary effect assigns; null for a
    // simulated effect.
    Node* expression;
    // The fluent reference an ordinary effect assigns; null otherwise.
    Node* fluent;
    std::shared_ptr<model::SimulatedEffectImpl> simulated_effect;
    // False only for an interval condition open at its lower end.
    bool lower_closed;
    bool is_effect;
    bool is_contains;
    // For a containment of some length, whether its window holds its upper
    // end: a stretch that reaches an end the window leaves out lies
    // outside it there. Read for nothing else.
    bool upper_closed{true};
    // The length of the closed stretch inside its window over which a
    // containment's condition must hold; 0 when one instant is enough.
    rational length{0};
    // While the simulation checks a containment of some length: since when
    // its condition has held without a break, when it holds now, and
    // whether it held at that time itself.
    std::optional<rational> held_since;
    bool held_since_included{false};
    // The line logged in place of the usual one when this point condition
    // is violated: for a step's duration constraint, the step, its length
    // and the constraint as written. Null for the usual line.
    std::shared_ptr<const std::string> violation;

    // For a containment of a step whose length is a range: its window and
    // its length at every length of the range (null otherwise). Such a
    // window must see its condition at every length the step may take, so
    // the simulation records the truth of the condition over the span of
    // all those windows (this event's `start` to `end`) and judges it when
    // the span is over.
    struct Span {
        rational shortest;
        rational longest;
        // At the shortest and at the longest length.
        rational lower[2];
        rational upper[2];
        rational length[2];
        bool lower_closed;
        bool upper_closed;
    };
    std::shared_ptr<const Span> span;
    // The truth of the condition read at each time the simulation met
    // inside the span, in time order.
    std::vector<std::pair<rational, bool>> samples;

    // For an effect that ends a window of possible instants of one effect
    // of a step whose length is a range: the window's earliest instant,
    // which writes the fluent's sigma copy, or its latest, which writes the
    // fluent itself. `step` tells the steps apart (`no_step` for an effect
    // of the problem); `window_latest` is where the window of an earliest
    // edge closes.
    enum class Edge { none, earliest, latest };
    static constexpr std::size_t no_step = static_cast<std::size_t>(-1);
    Edge edge{Edge::none};
    std::size_t step{no_step};
    rational window_latest{0};
};

// Strict weak order: by start; at one start, conditions open at their lower
// end, then the other conditions, then effects. Nothing else is compared.
bool event_cmp(const Event& a, const Event& b);

}  // namespace velko
