#include "tp/tp_planner.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/configuration.h"
#include "core/error.h"
#include "core/log.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/compilers/contains_compiler.h"
#include "model/compilers/empty_conditions_compiler.h"
#include "model/compilers/flattener.h"
#include "model/compilers/forall_compiler.h"
#include "model/compilers/static_times_compiler.h"
#include "model/compilers/free_var_params_compiler.h"
#include "model/compilers/grounder.h"
#include "model/compilers/partial_order_compiler.h"
#include "model/compilers/set_compiler.h"
#include "model/compilers/start_values_compiler.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "model/compilers/uncertain_end_compiler.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/environment_options.h"
#include "model/expressions/free_vars.h"
#include "model/expressions/printer.h"
#include "model/fluent.h"
#include "model/problem.h"
#include "model/user_type.h"

namespace velko::tp {

namespace {

// An action of the compiled problem named as the caller wrote it, and its
// statement as written there.
using WrittenAction = std::function<std::string(const std::shared_ptr<model::ActionImpl>&, Node*)>;

// The contains compiler takes the problem's containments only; one inside
// an action has no event of this planner. One over a window that holds no
// point asks nothing, and the empty conditions compiler drops it. The
// refusal names the action and the containment as `written` gives them.
void refuse_containments_in_actions(const model::ProblemInstanceImpl& problem, const WrittenAction& written) {
    model::ExpressionFactory& f = problem.env_.get_expression_factory();
    for (const auto& [name, action] : problem.actions()) {
        for (Node* e : action->expressions()) {
            // An effect there is refused as an effect over a window.
            if (!f.is_temporal_expression(e) || !f.is_contains(e->child(0)) || f.is_assign(e->child(1))) continue;
            if (model::asks_nothing_at_any_length(f, e)) continue;
            const std::vector<Node*> statements(action->expressions().begin(), action->expressions().end());
            if (model::asks_at_no_length(f, statements, e)) continue;
            InternalError error("Found a containment inside an action, which is not supported: in action ");
            error.stream() << written(action, e);
            throw error;
        }
    }
}

}  // namespace

TpPlanner::TpPlanner(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                     CustomHeuristic custom_heuristic, bool keep_every_action)
    : Planner(env, problem), custom_heuristic(std::move(custom_heuristic)) {
    apply_transformers(keep_every_action);
    for (const auto& [name, action] : problem_->actions()) {
        actions.insert(action);
    }
}

TpPlanner::~TpPlanner() = default;

void TpPlanner::apply_transformers(bool keep_every_action) {
    auto run = [this](std::shared_ptr<model::BasicTransformer> compiler) {
        problem_ = compiler->get_result();
        transformers_.push_back(std::move(compiler));
    };
    model::refuse_what_no_action_takes(*problem_);
    if (model::needs_flattening(*problem_)) {
        if (custom_heuristic) {
            throw InternalError("Custom heuristic is not supported in non-flat problems!");
        }
        run(std::make_shared<model::Flattener>(problem_));
    }
    if (problem_->has_forall()) {
        run(std::make_shared<model::ForallCompiler>(problem_));
    }
    model::refuse_start_value_read_before_given(*problem_);
    if (model::has_start_value_to_read(*problem_)) {
        run(std::make_shared<model::StartValuesCompiler>(problem_));
    }
    // An action no plan can hold is left out before anything reads it: its
    // writes would otherwise reach the heuristic, its uncertain length the
    // compiled fluents of every other writer.
    if (!keep_every_action && model::has_unholdable_action(*problem_)) run(std::make_shared<model::HoldableActionsCompiler>(problem_));
    run(std::make_shared<model::FreeVarParamsCompiler>(problem_));
    if (model::has_value_in_time(*problem_)) {
        run(std::make_shared<model::StaticTimesCompiler>(problem_));
    }
    if (problem_->has_temporal_uncertainty()) {
        // An uncertain length is fixed at its greatest, and its earliest end is a
        // time of each step, which no event of this planner could read from a
        // state.
        model::refuse_uncertain_lengths_read_in_states("FTP planner", *problem_);
        model::refuse_uncertain_lengths_read_in_statements("FTP planner", *problem_);
        auto uncertainty = std::make_shared<model::TemporalUncertaintyCompiler>(problem_, model::EndWindows::guarded_lone);
        run(uncertainty);
        // The search places the plan's end at the longest lengths; a
        // statement timed from the end must hold wherever the end falls.
        if (model::has_statement_before_uncertain_end(*problem_)) {
            const rational spread = model::widest_length_range(*uncertainty, *problem_, "FTP planner");
            if (spread > rational(0)) {
                run(std::make_shared<model::UncertainEndCompiler>(problem_, spread, "FTP planner"));
            }
        }
    }
    if (!problem_->is_ground(true)) {
        const bool prune = !env_.get_configuration().get_boolean_value("disable-prune-actions");
        run(std::make_shared<model::Grounder>(problem_, false, prune));
        if (!problem_->is_ground(true)) {
            throw InternalError("Not able to ground the problem!");
        }
        // A time that reads a static value through a parameter
        // (`[start + len(r)]`) names one value only once the action is
        // ground.
        if (model::has_value_in_time(*problem_)) {
            run(std::make_shared<model::StaticTimesCompiler>(problem_));
        }
    }
    if (problem_->has_sets()) {
        if (custom_heuristic) {
            throw InternalError("Custom heuristic is not supported in problems with sets!");
        }
        run(std::make_shared<model::SetCompiler>(problem_));
    }
    if (problem_->has_contains()) {
        run(std::make_shared<model::ContainsCompiler>(problem_));
    }
    refuse_containments_in_actions(*problem_, [this](const std::shared_ptr<model::ActionImpl>& action, Node* e) {
        const auto [instance, source, arguments] = written_step(action);
        std::ostringstream text;
        text << written_action(action) << ": " << print_expression{model::written_containment(env_, *source, arguments, e)};
        return text.str();
    });
    model::refuse_times_moving_with_free_lengths("FTP planner", *problem_,
                                                 [this](const auto& action) { return written_action(action); });
    run(std::make_shared<model::EmptyConditionsCompiler>(problem_));
    run(std::make_shared<model::PartialOrderCompiler>(problem_));
    if (problem_->has_continuous_change()) {
        throw InternalError("Continuous change is not supported!");
    }
    if (problem_->has_processes()) {
        throw InternalError("Processes are not supported!");
    }
}

TpPlanner::AddedHappenings::AddedHappenings(Environment& env, const model::TemporalUncertaintyCompiler& uncertainty)
    : env_(&env), uncertainty_(&uncertainty) {}

bool TpPlanner::AddedHappenings::written_for_the_end(Node* reference) const {
    model::ExpressionFactory& f = env_->get_expression_factory();
    if (!f.is_fluent_reference(reference)) return false;
    const auto fluent = f.get_fluent_from_reference(reference);
    if (uncertainty_->sigma_fluents().count(fluent) != 0) return true;
    return std::any_of(uncertainty_->window_of().begin(), uncertainty_->window_of().end(),
                       [&fluent](const auto& entry) { return entry.second == fluent; });
}

std::vector<Node*> TpPlanner::AddedHappenings::parts(Node* node) const {
    model::ExpressionFactory& f = env_->get_expression_factory();
    std::vector<Node*> found;
    std::vector<Node*> todo{node};
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        if (f.is_and(n)) {
            todo.insert(todo.end(), n->children().begin(), n->children().end());
        } else {
            found.push_back(n);
        }
    }
    return found;
}

bool TpPlanner::AddedHappenings::effect(Node* effects) const {
    if (uncertainty_ == nullptr) return false;
    model::ExpressionFactory& f = env_->get_expression_factory();
    const std::vector<Node*> assignments = parts(effects);
    return !assignments.empty() && std::all_of(assignments.begin(), assignments.end(), [&](Node* n) {
        return n->children().size() == 2 && (f.is_assign(n) || f.is_increase(n) || f.is_decrease(n)) &&
               written_for_the_end(n->child(0));
    });
}

bool TpPlanner::AddedHappenings::condition(Node* condition) const {
    if (uncertainty_ == nullptr) return false;
    model::ExpressionFreeVars reads(*env_);
    // A condition of the caller's that the compiler also stated over the
    // copies shares its event with them: that event is the caller's.
    const std::vector<Node*> conjuncts = parts(condition);
    return !conjuncts.empty() && std::all_of(conjuncts.begin(), conjuncts.end(), [&](Node* c) {
        const auto read = reads(c);
        return std::any_of(read.begin(), read.end(), [this](Node* r) { return written_for_the_end(r); });
    });
}

TpPlanner::AddedHappenings TpPlanner::added_happenings() const {
    const model::TemporalUncertaintyCompiler* uncertainty = nullptr;
    for (const auto& transformer : transformers_) {
        if (const auto* found = dynamic_cast<const model::TemporalUncertaintyCompiler*>(transformer.get())) {
            uncertainty = found;
        }
    }
    const bool end_widened = std::any_of(transformers_.begin(), transformers_.end(), [](const auto& transformer) {
        return dynamic_cast<const model::UncertainEndCompiler*>(transformer.get()) != nullptr;
    });
    if (uncertainty == nullptr || end_widened) return {};
    return AddedHappenings(env_, *uncertainty);
}

bool TpPlanner::set_heuristics(tp::SearchState& state) const {
    const double g = state.g();
    if (heuristics.empty()) {
        state.set_f(g, 0);
        return true;
    }
    for (std::size_t i = 0; i < heuristics.size(); ++i) {
        const std::shared_ptr<Heuristic>& h = heuristics[i];
        if (!h) {
            state.set_f(g, i);
            continue;
        }
        const double value = (*h)(state);
        if (value == Heuristic::DEAD_END) {
            return false;
        }
        const double w = h->weight();
        state.set_f(value * w + g * (1 - w), i);
    }
    return true;
}

std::shared_ptr<Plan> TpPlanner::solve() {
    check_ftp_heuristics(env_.get_configuration(), static_cast<bool>(custom_heuristic));
    check_weight(env_.get_configuration());
    initialize_heuristic();
    const bool weak_equality = env_.get_configuration().get_boolean_value("weak-equality");
    std::shared_ptr<Plan> plan = _solve(weak_equality);
    if (weak_equality && !plan) {
        VELKO_LOG(INFO) << "Weak Equality detected unsolvability. Resorting to tree-search!";
        plan = _solve(false);
    }
    return plan;
}

}  // namespace velko::tp
