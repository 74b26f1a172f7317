/*
 * Builds SMT terms by pairing a payload, which says what a term is, with child nodes, and passing
 * both to one node store. Operators use fixed payloads held as members. Constants, variables and
 * function applications first find or create theirs in a table keyed by value, name or function
 * node, so equal requests reach the store with the same payload pointer. The readers go the other
 * way: they test a term's kind, then read the matching payload type.
 */
#include "smt/smt_factory.h"

#include <span>

#include "core/error.h"
#include "smt/msat_solver.h"

namespace velko::smt {

namespace {

// Used for the redefinition message only. A function sort carries its result's kind, so a function
// variable that returns a real is reported as "real".
const char* sort_word(int kind) {
    switch (kind) {
        case SmtType::BOOLEAN: return "boolean";
        case SmtType::REAL: return "real";
        case SmtType::INTEGER: return "integer";
        default: return "unknown";
    }
}

}  // namespace

SmtFactory::SmtFactory(Environment& env) : EnvObject(env) {}

// Members go in reverse order: sorts, payload tables and shared payloads
// first, the node store last.
SmtFactory::~SmtFactory() = default;

SmtType* SmtFactory::function_type(const std::vector<SmtType*>& args, SmtType* result) {
    // The sort takes its kind from `result`, which must not be null, and keeps `args` beside it.
    // Each sort is its own heap object, so pointers handed out earlier stay valid when the vector
    // grows.
    function_types_.push_back(std::make_unique<SmtType>(result->kind(), args));
    return function_types_.back().get();
}

// ---- Operators ----

Node* SmtFactory::make_list(Payload* p, const std::vector<Node*>& args) {
    return nm_.make_node(p, std::span<Node* const>(args.data(), args.size()));
}

// Operand order and nesting are part of a term's identity: AND(a, b) and AND(b, a) are two nodes,
// and so are AND(AND(a, b), c) and AND(a, b, c).
Node* SmtFactory::make_and(Node* a, Node* b) { return nm_.make_node(&and_, a, b); }
Node* SmtFactory::make_and(Node* a, Node* b, Node* c) { return nm_.make_node(&and_, a, b, c); }
Node* SmtFactory::make_and(Node* a, Node* b, Node* c, Node* d) { return nm_.make_node(&and_, a, b, c, d); }
Node* SmtFactory::make_and(const std::vector<Node*>& args) { return make_list(&and_, args); }
Node* SmtFactory::make_or(Node* a, Node* b) { return nm_.make_node(&or_, a, b); }
Node* SmtFactory::make_or(Node* a, Node* b, Node* c) { return nm_.make_node(&or_, a, b, c); }
Node* SmtFactory::make_or(Node* a, Node* b, Node* c, Node* d) { return nm_.make_node(&or_, a, b, c, d); }
Node* SmtFactory::make_or(const std::vector<Node*>& args) { return make_list(&or_, args); }
Node* SmtFactory::make_not(Node* a) { return nm_.make_node(&not_, a); }
Node* SmtFactory::make_imply(Node* a, Node* b) { return nm_.make_node(&imply_, a, b); }
Node* SmtFactory::make_iff(Node* a, Node* b) { return nm_.make_node(&iff_, a, b); }
Node* SmtFactory::make_equals(Node* a, Node* b) { return nm_.make_node(&equals_, a, b); }
Node* SmtFactory::make_lt(Node* a, Node* b) { return nm_.make_node(&lt_, a, b); }
Node* SmtFactory::make_le(Node* a, Node* b) { return nm_.make_node(&le_, a, b); }
Node* SmtFactory::make_gt(Node* a, Node* b) { return nm_.make_node(&gt_, a, b); }
Node* SmtFactory::make_ge(Node* a, Node* b) { return nm_.make_node(&ge_, a, b); }
Node* SmtFactory::make_times(Node* a, Node* b) { return nm_.make_node(&times_, a, b); }
Node* SmtFactory::make_plus(Node* a, Node* b) { return nm_.make_node(&plus_, a, b); }
Node* SmtFactory::make_plus(const std::vector<Node*>& args) { return make_list(&plus_, args); }
Node* SmtFactory::make_div(Node* a, Node* b) { return nm_.make_node(&div_, a, b); }
Node* SmtFactory::make_minus(Node* a, Node* b) { return nm_.make_node(&minus_, a, b); }
Node* SmtFactory::make_ite(Node* c, Node* t, Node* e) { return nm_.make_node(&ite_, c, t, e); }
// The factor is an integer constant even when x is a real term.
Node* SmtFactory::make_unary_minus(Node* x) { return make_times(x, make_integer_constant(integer(-1))); }

// ---- Leaves ----

Node* SmtFactory::make_boolean_constant(bool value) { return nm_.make_node(value ? &true_ : &false_); }

Node* SmtFactory::make_integer_constant(const integer& value) {
    auto* p = intern_payload(integers_, value, [&] { return std::make_unique<IntegerPayload>(value); });
    return nm_.make_node(p);
}

Node* SmtFactory::make_rational_constant(const rational& value) {
    auto* p = intern_payload(rationals_, value, [&] { return std::make_unique<RationalPayload>(value); });
    return nm_.make_node(p);
}

Node* SmtFactory::make_variable(const std::string& name, SmtType* type) {
    auto it = variables_.find(name);
    // Sorts are compared by address. Two function_type calls with equal arguments give two sorts,
    // so using the second for a known name throws. The throw comes before any insertion and leaves
    // the table unchanged.
    if (it != variables_.end() && it->second->type() != type) {
        RedefinitionError e("Variable '");
        e.stream() << name << "' already defined as " << sort_word(it->second->type()->kind());
        throw e;
    }
    if (it == variables_.end()) {
        it = variables_.emplace(name, std::make_unique<SymbolPayload>(name, type)).first;
    }
    return nm_.make_node(it->second.get());
}

Node* SmtFactory::make_fresh_variable(SmtType* type, const char* prefix) {
    const std::string stem = prefix == nullptr ? "__fv_" : prefix;
    for (;;) {
        // The counter advances on a taken name too. If "__fv_0" was already made by name and the
        // counter is 0, the loop skips it and returns "__fv_1".
        std::string name = stem + std::to_string(fresh_counter_++);
        // This test must come first: make_variable would hand back an existing variable of the
        // same sort instead of a new one.
        if (variables_.find(name) == variables_.end()) return make_variable(name, type);
    }
}

Node* SmtFactory::make_function_application(Node* function, const std::vector<Node*>& args) {
    // The payload is keyed by the function alone, so f(a) and f(b) share it and differ only in
    // their children. Neither the number nor the sorts of the arguments are compared with the
    // function's sort here.
    auto* p = intern_payload(applications_, function,
                             [&] { return std::make_unique<FunctionApplicationPayload>(function); });
    return make_list(p, args);
}

std::shared_ptr<MSatSolver> SmtFactory::make_smt_solver(bool optimize) {
    return std::make_shared<MSatSolver>(env_, *this, optimize);
}

// ---- Readers ----

const std::string& SmtFactory::get_variable_name(Node* n) const {
    // The kind test must precede the typed payload read, since the kind is what tells which
    // payload class the node carries.
    if (!is_variable(n)) throw InvalidParameterError("A variable was expected");
    return payload_of<SymbolPayload>(n).name();
}

SmtType* SmtFactory::get_variable_type(Node* n) const {
    if (!is_variable(n)) throw InvalidParameterError("A variable was expected");
    return payload_of<SymbolPayload>(n).type();
}

const rational& SmtFactory::get_rational_constant(Node* n) const {
    // An integer constant is refused here as well: the integer 2 is not read as the rational 2, so
    // callers that accept both must test the kind first.
    if (!is_rational_constant(n)) throw InvalidParameterError("A rational constant was expected");
    return payload_of<RationalPayload>(n).value();
}

const integer& SmtFactory::get_integer_constant(Node* n) const {
    if (!is_integer_constant(n)) throw InvalidParameterError("An integer constant was expected");
    return payload_of<IntegerPayload>(n).value();
}

Node* SmtFactory::get_applied_function(Node* n) const {
    if (!is_function_application(n)) throw InvalidParameterError("A function application was expected");
    // Gives back the function term itself; the arguments are read from the node's children.
    return payload_of<FunctionApplicationPayload>(n).function();
}

}  // namespace velko::smt
