// The heuristic set-up of the temporal planners: the heuristics named by
// "ftp-heuristic", one per priority queue, built on the temporally aware
// relaxation of the compiled problem, and the actions the search may open,
// narrowed to those the relaxation finds reachable and useful.
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/configuration.h"
#include "model/compilers/grounder.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "model/compilers/temporally_aware_relaxer.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/dnf.h"
#include "model/expressions/free_vars.h"
#include "model/expressions/nnf.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/time_simplifier.h"
#include "model/problem.h"
#include "model/simulated_effect.h"
#include "search/classical_action.h"
#include "search/h_custom.h"
#include "tp/heuristics.h"
#include "tp/tp_planner.h"

namespace velko::tp {

namespace {

// The goal the relaxation must reach: the problem's conditions at the end,
// and every action back at its idle position.
std::vector<Node*> relaxed_goals(Environment& env, const model::ProblemInstanceImpl& relaxed,
                                 const ChainingTable& chains) {
    model::ExpressionFactory& f = env.get_expression_factory();
    model::ToNNF nnf(env);
    model::ExpressionSimplifier simplifier(env);
    auto normalise = [&](Node* e) { return simplifier(nnf(e)); };
    std::vector<Node*> goals;
    for (Node* e : relaxed.expressions()) {
        if (is_effect(f, e) || !f.is_temporal_expression(e)) {
            continue;
        }
        Node* interval = e->child(0);
        if (f.is_point_interval(interval) && f.is_end_anchor(interval->child(0))) {
            goals.push_back(normalise(e->child(1)));
        }
    }
    for (const ChainingTable::Chain& chain : chains.chains()) {
        for (std::size_t i = 0; i < chain.references.size(); ++i) {
            goals.push_back(normalise(i == 0 ? chain.references[i] : chain.negations[i]));
        }
    }
    return goals;
}

// The fluents of the problem's conditions that are not read at the end: the
// plan must meet them too, so their achievers are useful.
std::vector<std::shared_ptr<model::FluentImpl>> condition_fluents(Environment& env,
                                                                  const model::ProblemInstanceImpl& relaxed) {
    model::ExpressionFactory& f = env.get_expression_factory();
    model::ExpressionFreeVars reads(env);
    std::vector<std::shared_ptr<model::FluentImpl>> fluents;
    for (Node* e : relaxed.expressions()) {
        if (is_effect(f, e) || !f.is_temporal_expression(e)) continue;
        Node* interval = e->child(0);
        if (f.is_point_interval(interval) && f.is_end_anchor(interval->child(0))) continue;
        for (Node* r : reads(e->child(1))) {
            if (f.is_fluent_reference(r)) fluents.push_back(f.get_fluent_from_reference(r));
        }
    }
    return fluents;
}

// Per action, the fluents its length reads (`duration := len` with len
// changed by an effect): the relaxation drops lengths, yet an action may be
// applicable only once another has changed its length, so once the action
// is useful, their writers are useful too. So are the writers of what such
// an action's conditions over intervals read: the relaxation leaves out
// those that some lengths do not ask, which others still ask. An action
// that stays useless is never opened, and nothing reads its length. Nor
// does the relaxation see what a simulated effect reads, which may be any
// fluent: once an action with one is useful, every writer is.
using LengthFluents = std::unordered_map<const model::ActionImpl*, std::vector<std::shared_ptr<model::FluentImpl>>>;
LengthFluents length_fluents(Environment& env, const model::ProblemInstanceImpl& problem) {
    model::ExpressionFactory& f = env.get_expression_factory();
    model::ExpressionFreeVars reads(env);
    LengthFluents by_action;
    for (const auto& [name, action] : problem.actions()) {
        std::vector<std::shared_ptr<model::FluentImpl>> fluents;
        if (!action->simulated_effects().empty()) {
            for (const auto& [fluent_name, fluent] : problem.fluents()) fluents.push_back(fluent);
            by_action.emplace(action.get(), std::move(fluents));
            continue;
        }
        for (Node* e : action->expressions()) {
            Node* body = f.is_temporal_expression(e) ? e->child(1) : e;
            // Read as the planner reads lengths: the bounds on the
            // duration, `duration := len` among them.
            if (!model::is_duration_constraint(f, body)) continue;
            for (Node* r : reads(body)) {
                if (f.is_fluent_reference(r)) fluents.push_back(f.get_fluent_from_reference(r));
            }
        }
        if (fluents.empty()) continue;
        for (Node* e : action->expressions()) {
            if (!f.is_temporal_expression(e) || f.is_point_interval(e->child(0)) || f.is_assign(e->child(1)) ||
                model::is_duration_constraint(f, e->child(1))) {
                continue;
            }
            for (Node* r : reads(e->child(1))) {
                if (f.is_fluent_reference(r)) fluents.push_back(f.get_fluent_from_reference(r));
            }
        }
        by_action.emplace(action.get(), std::move(fluents));
    }
    return by_action;
}

// The actions whose every effect writes, as a constant, a length no step
// can take: a fluent read only as the upper bound of lengths
// (`duration := len`, `duration <= len`) given a negative value. Such a
// write only keeps the steps that read it from opening until another
// write, so no plan needs the action; the relaxation, which drops lengths,
// counts it as a writer of a length like any other.
std::unordered_set<const model::ActionImpl*> writers_of_no_length(Environment& env,
                                                                   const model::ProblemInstanceImpl& problem) {
    model::ExpressionFactory& f = env.get_expression_factory();
    auto body_of = [&f](Node* e) { return f.is_temporal_expression(e) ? e->child(1) : e; };
    // Fluents read anywhere but as the upper bound of a length.
    std::unordered_set<Node*> read;
    std::unordered_set<Node*> seen;
    std::vector<Node*> stack;
    auto walk = [&](Node* root) {
        stack.push_back(root);
        while (!stack.empty()) {
            Node* n = stack.back();
            stack.pop_back();
            if (!seen.insert(n).second) continue;
            if (f.is_assign(n) || f.is_increase(n) || f.is_decrease(n)) {
                stack.push_back(n->child(1));
                if (f.is_decrease(n) || f.is_increase(n)) stack.push_back(n->child(0));
                const auto& args = n->child(0)->children();
                stack.insert(stack.end(), args.begin(), args.end());
                continue;
            }
            if (f.is_fluent_reference(n)) read.insert(n);
            stack.insert(stack.end(), n->children().begin(), n->children().end());
        }
    };
    auto upper_bound = [&f](Node* c) -> Node* {
        const bool bounds_above = f.is_assign(c) || f.is_equals(c) || f.is_le(c) || f.is_lt(c);
        if (!bounds_above || c->children().size() != 2 || !f.is_duration_anchor(c->child(0)) ||
            !f.is_fluent_reference(c->child(1))) {
            return nullptr;
        }
        return c->child(1);
    };
    // A metric may read the value; a simulated effect may write anything.
    if (!problem.metrics().empty()) return {};
    std::unordered_set<Node*> bounds;
    for (const auto& [name, action] : problem.actions()) {
        if (!action->simulated_effects().empty()) return {};
        for (Node* e : action->expressions()) {
            Node* body = body_of(e);
            if (!model::is_duration_constraint(f, body)) {
                walk(e);
                continue;
            }
            std::vector<Node*> constraints{body};
            while (!constraints.empty()) {
                Node* c = constraints.back();
                constraints.pop_back();
                if (f.is_and(c)) {
                    constraints.insert(constraints.end(), c->children().begin(), c->children().end());
                } else if (Node* bound = upper_bound(c)) {
                    bounds.insert(bound);
                } else {
                    walk(c);
                }
            }
        }
    }
    for (Node* e : problem.expressions()) walk(e);
    auto negative = [&f](Node* v) { return model::is_numeric_constant(f, v) && model::to_rational(f, v) < rational(0); };
    std::unordered_set<const model::ActionImpl*> found;
    for (const auto& [name, action] : problem.actions()) {
        bool writes = false;
        bool only_no_length = true;
        for (Node* e : action->expressions()) {
            if (!is_effect(f, e)) continue;
            std::vector<Node*> effects{body_of(e)};
            while (!effects.empty() && only_no_length) {
                Node* n = effects.back();
                effects.pop_back();
                if (f.is_and(n)) {
                    effects.insert(effects.end(), n->children().begin(), n->children().end());
                    continue;
                }
                writes = true;
                only_no_length = f.is_assign(n) && n->children().size() == 2 && bounds.count(n->child(0)) != 0 &&
                                 read.count(n->child(0)) == 0 && negative(n->child(1));
            }
        }
        if (writes && only_no_length) found.insert(action.get());
    }
    return found;
}

// Whether leaving snaps out kept the useful actions as the whole relaxation
// gives them: a snap left out, useful there, would make the fluents read by
// its condition and by those of its action's other snaps (`left_out`)
// relevant. Nothing changes when each of them is relevant already: read by
// the goal (`subgoals`) or by the condition of a useful snap (`reads`).
bool relevance_unchanged(const std::unordered_set<const model::FluentImpl*>& left_out,
                         const std::vector<std::shared_ptr<model::FluentImpl>>& subgoals,
                         const std::unordered_map<const model::ActionImpl*, std::vector<const model::FluentImpl*>>& reads,
                         const HAdd::ActionSet& useful) {
    std::unordered_set<const model::FluentImpl*> relevant;
    for (const auto& fluent : subgoals) {
        relevant.insert(fluent.get());
    }
    for (const auto& action : useful) {
        auto found = reads.find(action.get());
        if (found != reads.end()) {
            relevant.insert(found->second.begin(), found->second.end());
        }
    }
    for (const model::FluentImpl* fluent : left_out) {
        if (relevant.count(fluent) == 0) {
            return false;
        }
    }
    return true;
}
}  // namespace

void TpPlanner::initialize_heuristic() {
    heuristics.clear();
    const auto& option = env_.get_configuration().get_vector_string_value("ftp-heuristic");
    const std::set<std::string> names(option.begin(), option.end());
    auto requested = [&names](const char* name) { return names.count(name) != 0; };

    if (custom_heuristic) {
        heuristics.push_back(std::make_shared<HCustom>(env_, fluent_index_map, custom_heuristic));
    }
    if (requested("blind")) {
        heuristics.push_back(nullptr);
    }
    if (requested("hsize")) {
        heuristics.push_back(std::make_shared<HSize>(env_));
    }
    const bool hadd = requested("hadd");
    const bool hff = requested("hff");
    const bool hmax = requested("hmax");
    const bool hlandmarks = requested("hlandmarks");
    if (!hadd && !hff && !hmax && !hlandmarks) {
        return;
    }

    // One initial state serves the literals that never hold and the pruning.
    std::unique_ptr<tp::SearchState> initial = _initial_state();
    // The landmark and max heuristics take the relaxation as it is, and so
    // does the relaxed-plan heuristic: its supporters' tie-breaks follow the
    // order of the relaxed actions, which a smaller relaxation changes.
    const std::size_t kept = heuristics.size();
    if (initial != nullptr && !hmax && !hlandmarks && !hff) {
        model::ExpressionFactory& f = env_.get_expression_factory();
        const NodeSet written = model::written_references(*problem_);
        Node* yes = f.make_boolean_constant(true);
        Node* no = f.make_boolean_constant(false);
        const tp::SearchState& state = *initial;
        auto never_holds = [&](Node* literal) {
            const bool negated = f.is_not(literal);
            Node* reference = negated ? literal->child(0) : literal;
            if (!f.is_fluent_reference(reference) || written.count(reference) != 0) {
                return false;
            }
            auto slot = fluent_index_map.find(reference);
            return slot != fluent_index_map.end() && state.value(slot->second) == (negated ? yes : no);
        };
        if (add_relaxation_heuristics(names, initial.get(), never_holds)) {
            return;
        }
        heuristics.resize(kept);
    }
    add_relaxation_heuristics(names, initial.get(), {});
}

std::function<bool(Node*)> TpPlanner::copy_reader() {
    const model::TemporalUncertaintyCompiler* uncertainty = nullptr;
    for (const auto& transformer : transformers_) {
        if (const auto* found = dynamic_cast<const model::TemporalUncertaintyCompiler*>(transformer.get())) {
            uncertainty = found;
        }
    }
    if (uncertainty == nullptr || uncertainty->sigma_fluents().empty()) return {};
    std::unordered_set<const model::FluentImpl*> copies;
    for (const auto& fluent : uncertainty->sigma_fluents()) copies.insert(fluent.get());
    auto walker = std::make_shared<model::ExpressionFreeVars>(env_);
    model::ExpressionFactory& f = env_.get_expression_factory();
    return [copies = std::move(copies), walker, &f](Node* predicate) {
        for (Node* r : (*walker)(predicate)) {
            if (f.is_fluent_reference(r) && copies.count(f.get_fluent_from_reference(r).get()) != 0) return true;
        }
        return false;
    };
}

std::unordered_set<const model::ActionImpl*> TpPlanner::free_snaps(const model::TemporallyAwareRelaxer& relaxer) const {
    std::unordered_set<const model::ActionImpl*> found;
    const AddedHappenings added = added_happenings();
    if (!added) return found;
    model::ExpressionFactory& f = env_.get_expression_factory();
    for (const auto& [action, snaps] : relaxer.get_new_action()) {
        std::unordered_set<Node*> chain;
        auto positions = relaxer.get_new_fluent().find(action);
        if (positions != relaxer.get_new_fluent().end()) {
            for (const auto& [k, reference] : positions->second) chain.insert(reference);
        }
        // A snap stands for the happenings of one time of its step: free
        // when each is one the compiler added. Its chain hand-over is the
        // relaxation's own.
        auto added_part = [&](Node* e, bool& some) {
            if (!f.is_temporal_expression(e)) return false;
            Node* body = e->child(1);
            if (f.is_assign(body)) {
                if (chain.count(body->child(0)) != 0) return true;
                some = true;
                return added.effect(body);
            }
            for (Node* c : added.parts(body)) {
                Node* literal = f.is_not(c) ? c->child(0) : c;
                if (chain.count(literal) != 0) continue;
                some = true;
                if (!added.condition(c)) return false;
            }
            return true;
        };
        for (const auto& snap : snaps) {
            if (!snap) continue;
            bool some = false;
            const auto& expressions = snap->expressions();
            if (std::all_of(expressions.begin(), expressions.end(), [&](Node* e) { return added_part(e, some); }) &&
                some) {
                found.insert(snap.get());
            }
        }
    }
    return found;
}

std::unordered_set<const model::ActionImpl*> TpPlanner::uncertain_actions() const {
    std::unordered_set<const model::ActionImpl*> found;
    const model::TemporalUncertaintyCompiler* uncertainty = nullptr;
    for (const auto& transformer : transformers_) {
        if (const auto* compiler = dynamic_cast<const model::TemporalUncertaintyCompiler*>(transformer.get())) {
            uncertainty = compiler;
        }
    }
    if (uncertainty == nullptr) return found;
    for (const auto& [name, action] : problem_->actions()) {
        const auto [instance, source, arguments] = written_step(action, uncertainty);
        auto from = uncertainty->source_action_of().find(source);
        if (from != uncertainty->source_action_of().end() && from->second.second) found.insert(action.get());
    }
    return found;
}

bool TpPlanner::add_relaxation_heuristics(const std::set<std::string>& names, const tp::SearchState* initial,
                                          const std::function<bool(Node*)>& never_holds) {
    auto requested = [&names](const char* name) { return names.count(name) != 0; };
    const bool hadd = requested("hadd");
    const bool hff = requested("hff");
    const bool hmax = requested("hmax");
    const bool hlandmarks = requested("hlandmarks");
    model::ExpressionFactory& f = env_.get_expression_factory();
    // The neighbour hand-over gives the additive heuristic the same costs
    // from far fewer effects; the landmark and max heuristics, which share
    // the relaxed actions, read every hand-over effect, and the relaxed-plan
    // heuristic's tie-breaks between supporters of equal cost would change.
    using HandOver = model::TemporallyAwareRelaxer::HandOver;
    // An action with a snap left out is pruned below; when the search starts
    // only the actions kept, such an action never runs.
    using LeftOutActions = model::TemporallyAwareRelaxer::LeftOutActions;
    model::TemporallyAwareRelaxer relaxer(
        problem_, hmax || hlandmarks || hff ? HandOver::every_fluent : HandOver::neighbours, never_holds,
        starts_only_kept_actions() && initial != nullptr ? LeftOutActions::never_run : LeftOutActions::may_run);
    std::shared_ptr<model::ProblemInstanceImpl> relaxed = relaxer.get_result();
    const ChainingFluents& chaining = relaxer.get_new_fluent();
    const ChainingTable chains(f, chaining);
    const std::vector<Node*> goals = relaxed_goals(env_, *relaxed, chains);
    std::vector<ClassicalAction> relaxed_actions;
    relaxed_actions.reserve(relaxed->actions().size());
    for (const auto& [name, action] : relaxed->actions()) {
        relaxed_actions.emplace_back(relaxed, action);
    }
    // The fluents each relaxed action's condition and effects read, as the
    // relevance search of the additive heuristic finds them: needed only to
    // check the snaps left out.
    const bool check_relevance = !relaxer.left_out_fluents().empty();
    std::unordered_map<const model::ActionImpl*, std::vector<const model::FluentImpl*>> reads;
    if (check_relevance) {
        model::ExpressionFreeVars walker(env_);
        for (const ClassicalAction& action : relaxed_actions) {
            std::vector<const model::FluentImpl*>& read = reads[action.action().get()];
            for (const auto& disjunct : action.dnf_condition()) {
                for (Node* p : disjunct) {
                    for (Node* r : walker(p)) {
                        if (f.is_fluent_reference(r)) {
                            read.push_back(f.get_fluent_from_reference(r).get());
                        }
                    }
                }
            }
            const std::vector<const model::FluentImpl*> by_effects = HAdd::effect_reads(walker, action);
            read.insert(read.end(), by_effects.begin(), by_effects.end());
        }
    }

    // The goal's DNF can be large: made once for the heuristics that use it.
    std::optional<model::DnfFormula> dnf;
    if (hadd || hff || hlandmarks) {
        dnf = model::ToDNF(env_)(f.make_and(goals));
    }

    // The snaps that stand only for happenings g counts nothing for are
    // free in every heuristic, whose values estimate what g still adds:
    // priced, they made a step of uncertain length dearer than a fixed one
    // with the same effect, however long the fixed one. Free, they tell the
    // search nothing of the steps that hold them: the relaxed-plan, max and
    // landmark heuristics take them free only where that choice can come,
    // where a step of uncertain length may run (below); the additive
    // heuristic always has.
    std::unordered_set<const model::ActionImpl*> free_in_g = free_snaps(relaxer);
    auto is_free = [&free_in_g](const ClassicalAction& a) { return free_in_g.count(a.action().get()) != 0; };
    // Whether some action of uncertain length has every snap reachable from
    // the initial state (and, where the pruning ran, was kept): beside one
    // that never runs, the fixed writers' checks of its windows were free
    // and every relaxed plan looked alike, and the search grew from a third
    // of a second to past thirty.
    const std::unordered_set<const model::ActionImpl*> uncertain =
        free_in_g.empty() ? std::unordered_set<const model::ActionImpl*>() : uncertain_actions();
    auto uncertain_may_run = [&](const HAdd::ActionSet& reachable) {
        const auto& parts = relaxer.get_new_action();
        for (const auto& [name, action] : problem_->actions()) {
            if (uncertain.count(action.get()) == 0) continue;
            auto found = parts.find(action);
            if (found == parts.end() || found->second.empty()) continue;
            if (std::all_of(found->second.begin(), found->second.end(),
                            [&reachable](const auto& part) { return part && reachable.count(part) != 0; })) {
                return true;
            }
        }
        return false;
    };
    std::optional<bool> free_elsewhere;
    std::shared_ptr<tp::HFF> relaxed_plan;
    // A predicate that reads a copy holds once the step's own pending write
    // of the copy comes (see copy_reader()).
    const std::function<bool(Node*)> reads_copy = copy_reader();
    if (hadd || hff) {
        // A number written only as constants (a length read in a state,
        // given by its setters) is reached through its writes: at a flat
        // cost 1, below the two happenings of a setter, every mix of
        // half-done steps that read such lengths looked cheaper than the
        // plan, and the search grew with their number.
        auto prepare = [&](tp::HAdd& h, bool free) {
            if (reads_copy) h.assume_holding(reads_copy);
            if (free && !free_in_g.empty()) h.free_actions(is_free);
            h.reach_comparisons_by_writes();
        };
        std::shared_ptr<tp::HAdd> pruning;
        if (hff) {
            // Its free snaps are given once the pruning is known.
            relaxed_plan = std::make_shared<tp::HFF>(env_, chaining, fluent_index_map, *dnf, relaxed_actions);
            prepare(*relaxed_plan, false);
            heuristics.push_back(relaxed_plan);
            pruning = relaxed_plan;
        }
        if (hadd) {
            // The ground records are large: the last heuristic that needs
            // them takes them over.
            std::vector<ClassicalAction> own;
            if (!hlandmarks && !hmax) {
                own = std::move(relaxed_actions);
            } else {
                own = relaxed_actions;
            }
            auto h = std::make_shared<tp::HAdd>(env_, chaining, fluent_index_map, *dnf, std::move(own));
            prepare(*h, true);
            heuristics.push_back(h);
            pruning = h;
        }
        if (initial != nullptr) {
            pruning->add_subgoals(condition_fluents(env_, *relaxed));
            (*pruning)(*initial, true);
            const auto& reachable = pruning->reachable();
            // Where a later end can help, every reachable action may be
            // needed only to move the end: none is dropped for reaching no
            // goal.
            const bool keep_useless = end_follows_latest_happening();
            // A snap left out (null) is never reachable: its action goes.
            const auto& parts = relaxer.get_new_action();
            HAdd::ActionSet useful;
            auto kept = [&](const std::shared_ptr<model::ActionImpl>& action) {
                auto found = parts.find(action);
                if (found == parts.end() || found->second.empty()) {
                    return false;
                }
                bool is_useful = keep_useless;
                bool all_reachable = true;
                for (const auto& part : found->second) {
                    is_useful = is_useful || (part && useful.count(part) != 0);
                    all_reachable = all_reachable && part && reachable.count(part) != 0;
                }
                return is_useful && all_reachable;
            };
            LengthFluents lengths = length_fluents(env_, *problem_);
            if (!keep_useless) {
                // The lengths of the actions kept make more actions useful,
                // whose lengths may make more useful in turn.
                for (useful = pruning->useful_actions();;) {
                    std::vector<std::shared_ptr<model::FluentImpl>> read;
                    for (const auto& [name, action] : problem_->actions()) {
                        auto found = lengths.find(action.get());
                        if (found != lengths.end() && kept(action)) {
                            read.insert(read.end(), found->second.begin(), found->second.end());
                            lengths.erase(found);
                        }
                    }
                    if (read.empty()) {
                        break;
                    }
                    pruning->add_subgoals(read);
                    useful = pruning->useful_actions();
                }
            }
            if (check_relevance && !keep_useless) {
                model::ExpressionFreeVars walker(env_);
                if (!relevance_unchanged(relaxer.left_out_fluents(), pruning->subgoals(walker), reads, useful)) {
                    return false;
                }
            }
            std::unordered_set<const model::ActionImpl*> no_length;
            if (!keep_useless) {
                no_length = writers_of_no_length(env_, *problem_);
            }
            actions.clear();
            for (const auto& [name, action] : problem_->actions()) {
                if (kept(action) && no_length.count(action.get()) == 0) {
                    actions.insert(action);
                }
            }
            if (!uncertain.empty()) {
                free_elsewhere = std::any_of(actions.begin(), actions.end(),
                                             [&uncertain](const auto& a) { return uncertain.count(a.get()) != 0; });
            }
        }
    }
    if (!uncertain.empty() && !free_elsewhere && initial != nullptr && (hff || hmax || hlandmarks)) {
        if (!dnf) dnf = model::ToDNF(env_)(f.make_and(goals));
        tp::HAdd reach(env_, chaining, fluent_index_map, *dnf, relaxed_actions);
        reach(*initial, true);
        free_elsewhere = uncertain_may_run(reach.reachable());
    }
    if (uncertain.empty() || (free_elsewhere && !*free_elsewhere)) free_in_g.clear();
    if (relaxed_plan && !free_in_g.empty()) relaxed_plan->free_actions(is_free);
    if (hlandmarks) {
        // Without an initial state the search ends at once: no landmarks
        // to compute.
        if (std::unique_ptr<tp::SearchState> s = _initial_state()) {
            heuristics.push_back(std::make_shared<tp::HLandmarks>(
                env_, chaining, fluent_index_map, *dnf, relaxed_actions, std::move(s),
                free_in_g.empty() ? std::function<bool(const ClassicalAction&)>() : is_free, reads_copy));
        }
    }
    if (hmax) {
        auto h = std::make_shared<tp::HMax>(env_, chaining, fluent_index_map, goals, relaxed_actions);
        if (!free_in_g.empty()) h->free_actions(is_free);
        heuristics.push_back(h);
    }
    return true;
}

}  // namespace velko::tp
