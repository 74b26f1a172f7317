/*
 * Builds events, leaving the fields for containment lengths, spans and uncertain instants at their
 * defaults for the maker to set, and orders them by time.
 */
#include "validation/event.h"

#include <utility>

#include "model/simulated_effect.h"

namespace velko {

Event::Event(rational start, rational end, Node* expression, Node* fluent,
             std::shared_ptr<model::SimulatedEffectImpl> simulated_effect, bool lower_closed, bool is_effect,
             bool is_contains)
    : start(std::move(start)),
      end(std::move(end)),
      expression(expression),
      fluent(fluent),
      simulated_effect(std::move(simulated_effect)),
      lower_closed(lower_closed),
      is_effect(is_effect),
      is_contains(is_contains) {}

bool event_cmp(const Event& a, const Event& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.lower_closed != b.lower_closed) return !a.lower_closed;
    // Events alike in all three keys compare false both ways, so std::sort may leave them in
    // either order.
    return !a.is_effect && b.is_effect;
}

}  // namespace velko
