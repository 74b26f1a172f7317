// Shared set-up of the forward temporal planner tests: problems read from
// ANML text, planners built on them, and a look at what a planner compiled.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/action.h"
#include "model/compilers/basic_transformer.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
#include "model/problem.h"
#include "model/model_test_util.h"
#include "parsers/anml_parser.h"
#include "tp/ftp/ftp_planner.h"

namespace velko::tp::ftp::testing {

// Opens the compiled problem and the compiler list to the tests.
class InspectedFtpPlanner : public FtpPlanner {
public:
    using FtpPlanner::FtpPlanner;
    const std::shared_ptr<model::ProblemInstanceImpl>& compiled() const { return problem_; }
    const std::vector<std::shared_ptr<model::BasicTransformer>>& compilers() const { return transformers_; }
    std::shared_ptr<model::ActionImpl> action(const std::string& name) const { return problem_->actions().at(name); }
    // The search that follows a weak-equality search without a plan, on
    // its own (the option "weak-equality" set).
    std::shared_ptr<Plan> search_after_weak_equality() {
        initialize_heuristic();
        return _solve(false);
    }
    // The weak-equality search alone, without the search after it.
    std::shared_ptr<Plan> weak_equality_search() {
        initialize_heuristic();
        return _solve(true);
    }
};

class FtpTest : public ::testing::Test {
protected:
    std::shared_ptr<model::ProblemInstanceImpl> read(const std::string& text) {
        std::istringstream in(text);
        return AnmlParser(env).parse(in);
    }

    std::unique_ptr<InspectedFtpPlanner> planner(const std::string& text, TpPlanner::CustomHeuristic custom = {}) {
        return std::make_unique<InspectedFtpPlanner>(env, read(text), std::move(custom));
    }

    static std::string printed(Node* n) {
        std::ostringstream os;
        os << print_expression{n};
        return os.str();
    }

    static std::string printed(const Event& e) {
        std::ostringstream os;
        os << e;
        return os.str();
    }

    static std::vector<std::string> printed(const std::vector<Event*>& events) {
        std::vector<std::string> out;
        for (const Event* e : events) {
            out.push_back(printed(*e));
        }
        return out;
    }

    Environment env;
    model::ExpressionFactory& ef = env.get_expression_factory();
};

using model::testing::error_text;

}  // namespace velko::tp::ftp::testing
