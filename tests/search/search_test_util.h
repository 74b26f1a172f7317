// Shared set-up of the search tests: a small ground vocabulary (boolean,
// numeric and object fluents over the instances o1 and o2 of T) and makers
// of actions and problems over it.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/compilers/compiler_test_util.h"
#include "model/simulated_effect.h"

namespace velko::search_testing {

using model::testing::error_text;
using model::testing::text;
using model::testing::texts;

class SearchTest : public model::testing::CompilerTest {
protected:
    using Actions = std::vector<std::shared_ptr<model::ActionImpl>>;

    std::shared_ptr<model::BooleanTypeBase> boolean = mf.make_boolean_type();
    std::shared_ptr<model::IntegerTypeBase> integers = mf.make_integer_type();
    std::shared_ptr<model::UserTypeImpl> t = mf.make_user_type("T");
    std::shared_ptr<model::InstanceImpl> o1 = mf.make_instance("o1", t);
    std::shared_ptr<model::InstanceImpl> o2 = mf.make_instance("o2", t);
    // Boolean p, q, c; integer n; object loc: T; boolean at(x: T).
    std::shared_ptr<model::FluentImpl> p = mf.make_fluent("p", boolean, {}, {});
    std::shared_ptr<model::FluentImpl> q = mf.make_fluent("q", boolean, {}, {});
    std::shared_ptr<model::FluentImpl> c = mf.make_fluent("c", boolean, {}, {});
    std::shared_ptr<model::FluentImpl> n = mf.make_fluent("n", integers, {}, {});
    std::shared_ptr<model::FluentImpl> loc = mf.make_fluent("loc", t, {}, {});
    std::shared_ptr<model::FluentImpl> at = mf.make_fluent("at", boolean, {}, {param("x", t)});

    Node* ref(const std::shared_ptr<model::FluentImpl>& f, const std::vector<Node*>& args = {}) {
        return ef.make_fluent_reference(f, args);
    }
    using CompilerTest::ref;
    Node* assign(Node* target, Node* value) { return ef.make_assign(target, value); }

    std::shared_ptr<model::ActionImpl> action(
        const std::string& name, const std::vector<Node*>& expressions,
        const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>& simulated = {},
        const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters = {}) {
        return mf.make_action(name, {}, false, parameters, expressions, simulated);
    }
    std::shared_ptr<model::ProblemInstanceImpl> problem(const Actions& actions = {},
                                                        const std::vector<Node*>& expressions = {}) {
        return mf.make_problem_instance(actions, {p, q, c, n, loc, at}, {}, {o1, o2}, {t}, expressions, {}, {});
    }
    // A simulated effect at start that sets `fluents` to nothing in particular.
    std::shared_ptr<model::SimulatedEffectImpl> simulated(const std::vector<Node*>& fluents) {
        return std::make_shared<model::SimulatedEffectImpl>(
            ef.make_point_interval(ef.make_start_anchor()), fluents,
            [](const SearchState*, const std::unordered_map<Node*, unsigned long>&, const std::vector<Node*>&) {
                return std::vector<Node*>{};
            });
    }

    // Printed nodes of a set, sorted, so that tests need no iteration order.
    template <typename Set>
    static std::vector<std::string> sorted_texts(const Set& nodes) {
        std::vector<std::string> out;
        for (Node* node : nodes) out.push_back(text(node));
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace velko::search_testing
