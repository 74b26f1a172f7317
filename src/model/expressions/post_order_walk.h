// The bottom-up traversal shared by the memoising walkers of every node
// family (model expressions, SMT terms): an explicit stack, so that the depth
// of an expression never costs machine stack.
#pragma once

#include <utility>
#include <vector>

#include "model/expressions/node.h"

namespace velko {

// Calls visit(n) once for every node n below root (root included) for which
// done(n) is false when it is reached, children before their parent; visit
// must make done(n) true. Children go on the stack first to last, so the last
// child's subtree is visited first: walkers with side effects (errors,
// collections) see siblings right to left. The stack is local to the call,
// so visit may start a nested walk.
template <typename Done, typename Visit>
void post_order_walk(Node* root, const Done& done, const Visit& visit) {
    // The loop below would do the same, after allocating its stack.
    if (done(root)) return;
    // Each entry is a node and whether its children were pushed already.
    std::vector<std::pair<Node*, bool>> stack;
    stack.emplace_back(root, false);
    while (!stack.empty()) {
        auto [n, expanded] = stack.back();
        if (done(n)) {
            stack.pop_back();
            continue;
        }
        if (!expanded && n->num_children > 0) {
            stack.back().second = true;
            for (Node* c : n->children()) {
                stack.emplace_back(c, false);
            }
            continue;
        }
        visit(n);
        stack.pop_back();
    }
}

}  // namespace velko
