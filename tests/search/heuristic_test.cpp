// The heuristic interface: the weight option read on every call, and the
// custom heuristic handing states to a client function.
#include "search/heuristic.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "search/h_custom.h"
#include "search_test_util.h"

namespace velko {
namespace {

class HeuristicTest : public search_testing::SearchTest {};

// The least heuristic there is: a fixed value.
class Constant : public Heuristic {
public:
    Constant(Environment& env, double value) : Heuristic(env), value_(value) {}
    double operator()(const SearchState&) override { return value_; }

private:
    double value_;
};

TEST_F(HeuristicTest, WeightFollowsTheOptionAtEveryCall) {
    Constant h(env, 2.0);
    EXPECT_EQ(h.weight(), 0.5);
    for (double w : {1.0, 0.0, 0.25}) {
        env.get_configuration().set_value("weight", w);
        EXPECT_EQ(h.weight(), w);
    }
    EXPECT_EQ(Heuristic::DEAD_END, -1.0);
}

TEST_F(HeuristicTest, CustomHeuristicReadsTheStateThroughItsOwnMap) {
    const SearchState* seen = nullptr;
    auto indices = std::make_unique<FluentIndexMap>(FluentIndexMap{{ref(n), 0}});
    HCustom h(env, *indices, [&](const SearchState* state, const FluentIndexMap& map) {
        seen = state;
        return static_cast<double>(static_cast<long>(ef.get_integer_constant(state->value(map, ref(n)))));
    });
    // The heuristic copied the map: the caller's may go.
    indices.reset();
    SearchState s(1, 1);
    s.set_value({{ref(n), 0}}, ref(n), num(4));
    EXPECT_EQ(h(s), 4.0);
    EXPECT_EQ(seen, &s);
}

TEST_F(HeuristicTest, CustomHeuristicPassesValuesAndErrorsThrough) {
    SearchState s(0, 1);
    for (double value : {-1.0, -2.5, 0.0, 1e9}) {
        HCustom h(env, {}, [value](const SearchState*, const FluentIndexMap&) { return value; });
        EXPECT_EQ(h(s), value);
    }
    HCustom failing(env, {}, [](const SearchState*, const FluentIndexMap&) -> double {
        throw std::runtime_error("client failed");
    });
    EXPECT_THROW(failing(s), std::runtime_error);
    HCustom empty(env, {}, nullptr);
    EXPECT_THROW(empty(s), std::bad_function_call);
}

}  // namespace
}  // namespace velko
