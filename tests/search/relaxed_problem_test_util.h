// Shared set-up of the max and landmark heuristic tests: ground actions
// written as expression lists, a fluent index map over a chosen list of
// references, and states given as values in that order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "search/classical_action.h"
#include "search/search_state.h"
#include "search_test_util.h"

namespace velko::search_testing {

class RelaxedProblemTest : public SearchTest {
protected:
    // Two more booleans d, e and an integer level in [0, 5].
    std::shared_ptr<model::FluentImpl> d = mf.make_fluent("d", boolean, {}, {});
    std::shared_ptr<model::FluentImpl> e = mf.make_fluent("e", boolean, {}, {});
    std::shared_ptr<model::FluentImpl> level = mf.make_fluent("level", mf.make_integer_type(0, 5), {}, {});

    FluentIndexMap indices;
    std::vector<Node*> slot_references;

    // The references in slot order.
    void slots(const std::vector<Node*>& references) {
        indices.clear();
        slot_references = references;
        for (std::size_t i = 0; i < references.size(); ++i) indices.emplace(references[i], i);
    }
    // A state with one value per slot, in slot order.
    SearchState state(const std::vector<Node*>& values) {
        SearchState s(values.size(), 1);
        for (std::size_t i = 0; i < values.size(); ++i) s.set_value(indices, slot_references[i], values[i]);
        return s;
    }
    ClassicalAction act(const std::string& name, const std::vector<Node*>& expressions,
                        const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>& sims = {}) {
        auto a = action(name, expressions, sims);
        return ClassicalAction(problem({a}), a);
    }
    Node* plus_one(Node* x) { return ef.make_plus(x, num(1)); }
};

}  // namespace velko::search_testing
