// Shared by the compilers that turn one assignment into a conjunction of
// assignments (one per set element or per instance).
#pragma once

#include <vector>

#include "model/expressions/expression_factory.h"
#include "model/expressions/node.h"

namespace velko::model {

// Appends `r` to `out`, split into one expression per assignment when it is
// a conjunction of assignments, each keeping r's interval; anything else
// stays whole.
inline void split_assignment(ExpressionFactory& ef, Node* r, std::vector<Node*>& out) {
    Node* interval = nullptr;
    Node* body = r;
    if (ef.is_temporal_expression(r)) {
        interval = r->child(0);
        body = r->child(1);
    }
    if (ef.is_and(body) && body->num_children > 0 && ef.is_assign(body->child(0))) {
        for (Node* c : body->children()) out.push_back(interval ? ef.make_temporal_expression(interval, c) : c);
    } else {
        out.push_back(r);
    }
}

}  // namespace velko::model
