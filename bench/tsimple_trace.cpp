// velko_tsimple_trace: the tsimple search written out step by step, for
// telling two builds apart. It runs the planner's own successor function,
// goal test and heuristic in the order of its search loop (best first on f,
// duplicates dropped before the heuristic, no reopening) and prints one line
// per expansion: the expansion number, g, f and a digest of the state's
// values, then the heuristic value of every successor it keeps. Two builds
// that search identically print identical traces, so a diff of two traces
// shows the first state where they part.
//
//   velko_tsimple_trace DOMAIN PROBLEM [EXPANSIONS] [HEURISTIC] [WIDTH]
//
// EXPANSIONS (default 2000) bounds the trace; HEURISTIC sets
// tsimple-heuristic (default hmax); WIDTH (default 0) is the novelty width.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/configuration.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
#include "model/problem.h"
#include "parsers/pddl_parser.h"
#include "search/classical_action.h"
#include "search/expression_evaluator.h"
#include "search/heuristic.h"
#include "tsimple/open_list.h"
#include "tsimple/search_state.h"
#include "tsimple/tsimple_planner.h"

namespace {

using velko::tsimple::SearchState;

// A digest of the printed values, slot by slot: node ids may differ between
// builds, printed constants do not.
std::uint64_t digest(const SearchState& state) {
    std::uint64_t h = 1469598103934665603ULL;
    for (velko::Node* v : state.assignments()) {
        std::ostringstream text;
        text << velko::print_expression{v};
        for (char c : text.str() + ";") h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: velko_tsimple_trace DOMAIN PROBLEM [EXPANSIONS] [HEURISTIC] [WIDTH]\n";
        return 1;
    }
    const std::size_t limit = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 2000;
    const std::string heuristic = argc > 4 ? argv[4] : "hmax";
    const std::size_t width = argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 0;

    velko::Environment env;
    env.get_configuration().set_value("tsimple-heuristic", heuristic);
    velko::ConcatIfStream files({argv[1], argv[2]});
    auto problem = velko::PddlParser(env).parse(*files.stream_);
    velko::tsimple::TSimplePlanner planner(env, problem, width, {});
    // The planner's own list: apply() takes its actions by reference and
    // may know them by position.
    auto& actions = const_cast<std::vector<velko::ClassicalAction>&>(planner.actions());
    const auto& h = planner.heuristic();

    using StateSet = std::unordered_set<SearchState*, velko::tsimple::SSHasher, velko::tsimple::SSEquality>;
    std::vector<std::unique_ptr<SearchState>> owned;
    velko::tsimple::OpenList open;
    StateSet open_set;
    StateSet closed;
    std::unique_ptr<SearchState> initial = planner.initial_state();
    const double w = h ? h->weight() : 0.0;
    const double h0 = h ? (*h)(*initial) : 0.0;
    initial->set_f(h0 * w, 0);
    std::cout << "actions " << actions.size() << " slots " << planner.fluent_index_map().size() << " goals "
              << planner.goals().size() << "\n";
    std::cout << "initial h=" << h0 << "\n";
    open.push(initial.get());
    open_set.insert(initial.get());
    owned.push_back(std::move(initial));

    std::size_t expanded = 0;
    while (!open.empty() && expanded < limit) {
        SearchState* state = open.pop();
        open_set.erase(state);
        if (closed.count(state) != 0) continue;
        closed.insert(state);
        ++expanded;
        std::cout << "E " << expanded << " g=" << state->g() << " f=" << state->f(0) << " s=" << std::hex
                  << digest(*state) << std::dec << " goals=" << state->achieved_goals() << "\n";
        if (planner.check(*state)) {
            std::cout << "goal\n";
            break;
        }
        velko::ExpressionEvaluator evaluator(env, planner.fluent_index_map(), *state);
        for (velko::ClassicalAction& action : actions) {
            std::unique_ptr<SearchState> successor = planner.apply(action, state, evaluator);
            if (!successor) continue;
            if (closed.count(successor.get()) != 0 || open_set.count(successor.get()) != 0) continue;
            const double value = h ? (*h)(*successor) : 0.0;
            std::cout << "  " << action.action()->name() << " h=" << value << "\n";
            if (!(value >= 0.0)) continue;
            successor->set_f(value * w + successor->g() * (1 - w), 0);
            open.push(successor.get());
            open_set.insert(successor.get());
            owned.push_back(std::move(successor));
        }
    }
    std::cout << "expanded " << expanded << "\n";
    return 0;
}
