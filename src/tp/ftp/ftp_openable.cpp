// Compression of action opening: the sets of actions that one successor
// opens together when "ftp-diamond" is 0 or more, built once from a
// pairwise mutex relation over the effects at the actions' start.
#include <deque>
#include <map>

#include "core/configuration.h"
#include "core/log.h"
#include "model/compilers/duration_bounds.h"
#include "model/environment.h"
#include "model/expressions/free_vars.h"
#include "model/expressions/printer.h"
#include "model/simulated_effect.h"
#include "tp/ftp/ftp_planner.h"

namespace velko::tp::ftp {

namespace {

// The lower end of an event's interval; a simulated effect has the point
// of its own interval.
Node* lower_time_point(const model::ExpressionFactory& f, const Event& e) {
    if (e.kind() == EventKind::SIMULATED_EFFECT) {
        return e.simulated_effect()->time_point(f);
    }
    // A statement keeps its interval as child 0 and its body as child 1, so this is the first
    // child of the interval. A simulated effect has to branch off above, before its expression is
    // touched.
    return e.expression()->child(0)->child(0);
}

}  // namespace

// Walks both event lists side by side like a merge, moving on whichever event lies earlier, so it
// counts on lists in ascending order of start offset. With effects of a on x at start and on y at
// start + 2, and one effect of b on y at start + 2, the first step passes a's effect at 0, then
// the two at 2 meet and share y: mutex.
bool FtpPlanner::action_mutex_relation(const ActionPtr& a, const ActionPtr& b, model::ExpressionFreeVars& fv) {
    model::ExpressionFactory& f = env_.get_expression_factory();
    VELKO_LOG(DEBUG) << "   -> Comparing actions " << a->name() << " and " << b->name();
    const std::vector<Event*>& ea = action_events.at(a);
    const std::vector<Event*>& eb = action_events.at(b);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < ea.size() && j < eb.size()) {
        const auto [a_at_start, a_offset] = timing(f, lower_time_point(f, *ea[i]));
        const auto [b_at_start, b_offset] = timing(f, lower_time_point(f, *eb[j]));
        // An offset from the action's end cannot be compared with one from its start while the
        // length is open, so such events are stepped over, in both lists at once if need be.
        if (!a_at_start || !b_at_start) {
            i += a_at_start ? 0 : 1;
            j += b_at_start ? 0 : 1;
            continue;
        }
        if (a_offset != b_offset) {
            (a_offset < b_offset ? i : j) += 1;
            continue;
        }
        // A lone simulated effect is an effect too, touching every fluent.
        if (ea[i]->is_effect() && eb[j]->is_effect()) {
            // Asking for the second set may add to the memo, yet the first reference stays good,
            // since a memoised set lives as long as the planner.
            const FluentSet& fa = get_fluents(ea[i], fv);
            const FluentSet& fb = get_fluents(eb[j], fv);
            for (Node* fluent : fa) {
                if (fb.count(fluent) != 0) {
                    VELKO_LOG(DEBUG) << "     -> They are mutex because of " << print_expression{fluent}
                                     << " is affected at time [" << print_expression{lower_time_point(f, *ea[i])}
                                     << "]";
                    return true;
                }
            }
        }
        ++i;
        ++j;
    }
    VELKO_LOG(DEBUG) << "   -> They are NOT mutex!";
    return false;
}

// The sign test has to agree with the early return of build_openable_sets: at -1 no set is built
// and this is true, at 0 the sets are built and this is false.
bool FtpPlanner::starts_only_kept_actions() const {
    return env_.get_configuration().get_integer_value("ftp-diamond") < 0;
}

void FtpPlanner::build_openable_sets() {
    const long diamond = env_.get_configuration().get_integer_value("ftp-diamond");
    if (diamond < 0) {
        return;
    }
    VELKO_LOG(INFO) << " -> FTP Diamond is enabled!";
    model::ExpressionFreeVars fv(env_);
    std::vector<ActionPtr> all(actions.begin(), actions.end());
    std::deque<std::pair<ActionSet, std::size_t>> work;
    // Each entry pairs a set with the index of the first action that may still join it.
    for (std::size_t k = 0; k < all.size(); ++k) {
        work.emplace_back(ActionSet{all[k]}, k + 1);
    }
    // 0 means no limit on the size of a set.
    const std::size_t limit = static_cast<std::size_t>(diamond) - 1;
    std::map<std::pair<const model::ActionImpl*, const model::ActionImpl*>, bool> mutex_cache;
    while (!work.empty()) {
        auto [set, next] = std::move(work.back());
        work.pop_back();
        openable_sets.push_back(set);
        // A setting of 0 wraps round to the largest size_t here, which no set exceeds. Otherwise
        // the setting is the largest set size: with 2 the limit is 1, so a single action still
        // grows into pairs and a pair is kept but not extended.
        if (set.size() > limit) {
            continue;
        }
        // Only later actions join, so a set is reached along one path and never listed twice.
        // Three actions A, B, C without a mutex give 7 sets: three singles, three pairs and the
        // triple.
        for (std::size_t x = next; x < all.size(); ++x) {
            const ActionPtr& candidate = all[x];
            bool mutex = false;
            for (const ActionPtr& member : set) {
                // A member always comes before the candidate in `all`, so a pair is looked up in
                // one order only and compared at most once.
                auto key = std::make_pair(member.get(), candidate.get());
                auto cached = mutex_cache.find(key);
                if (cached == mutex_cache.end()) {
                    cached = mutex_cache.emplace(key, action_mutex_relation(member, candidate, fv)).first;
                }
                if (cached->second) {
                    mutex = true;
                    break;
                }
            }
            if (!mutex) {
                ActionSet bigger = set;
                bigger.insert(candidate);
                work.emplace_back(std::move(bigger), x + 1);
            }
        }
    }
    VELKO_LOG(INFO) << " -> The compressed branching factor for action opening will be " << openable_sets.size()
                    << ".";
}

}  // namespace velko::tp::ftp
