#include "parsers/anml_parser.h"

#include <istream>

#include "core/error.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/metric.h"
#include "model/problem.h"
#include "model/user_type.h"
#include "parsers/name_resolution.h"

// The generated scanner's entry points (anml_scanner.l) and the generated
// parser's (anml_grammar.y).
int velko_anml_parser_lex_init(void** scanner);
void velko_anml_parser_set_extra(void* extra, void* scanner);
int velko_anml_parser_get_lineno(void* scanner);
int velko_anml_parser_lex_destroy(void* scanner);
int velko_anml_parser_parse(void* scanner, velko::AnmlParser* parser);

namespace velko {

namespace {

// Ends whatever a parse leaves behind, however it ends: the scanner (its
// buffers) and the arena (every value the grammar passed around).
class ParseCleanup {
public:
    ParseCleanup(void*& scanner, ParseArena& arena, std::unordered_map<const model::UserTypeImpl*, int>& depths)
        : scanner_(scanner), arena_(arena), depths_(depths) {}
    ParseCleanup(const ParseCleanup&) = delete;
    ParseCleanup& operator=(const ParseCleanup&) = delete;
    ~ParseCleanup() {
        arena_.clear();
        depths_.clear();
        if (scanner_ != nullptr) {
            velko_anml_parser_lex_destroy(scanner_);
            scanner_ = nullptr;
        }
    }

private:
    void*& scanner_;
    ParseArena& arena_;
    std::unordered_map<const model::UserTypeImpl*, int>& depths_;
};

// The declaration line of every constant of the scope, nested types
// included, under the name name resolution gives it: the enclosing type
// names and the constant's own, joined by ".".
void collect_constant_lines(const model::TypeScope& scope, const std::string& prefix,
                            const std::unordered_map<const model::ConstantImpl*, int>& lines,
                            std::unordered_map<std::string, int>& out) {
    for (const auto& [name, constant] : scope.constants()) {
        if (auto it = lines.find(constant.get()); it != lines.end()) out.emplace(prefix + name, it->second);
    }
    for (const auto& [name, type] : scope.user_types()) collect_constant_lines(*type, prefix + name + ".", lines, out);
}

// The actions declared in a user type's scope, nested types included.
template <typename Visit>
void for_each_member_action(const model::TypeScope& scope, const Visit& visit) {
    for (const auto& entry : scope.user_types()) {
        for (const auto& action : entry.second->actions()) visit(action.second);
        for_each_member_action(*entry.second, visit);
    }
}

}  // namespace

AnmlParser::AnmlParser(Environment& env) : EnvObject(env) { reset(); }

AnmlParser::~AnmlParser() = default;

void AnmlParser::reset() {
    problem_.reset();
    minimize_cost_ = false;
    costs_.clear();
    default_cost_ = nullptr;
}

void AnmlParser::handle_error(const std::string& message) { raise_error(message); }

void AnmlParser::raise_error(const std::string& message) {
    ParserError error(message);
    if (scanner_ != nullptr) error.stream() << " at line " << velko_anml_parser_get_lineno(scanner_);
    throw error;
}

int AnmlParser::current_line() const { return scanner_ != nullptr ? velko_anml_parser_get_lineno(scanner_) : 0; }

void AnmlParser::note_declaration_line(const model::ConstantImpl* constant) {
    if (scanner_ != nullptr) constant_lines_.try_emplace(constant, velko_anml_parser_get_lineno(scanner_));
}

void AnmlParser::add_default_costs() {
    for (const auto& entry : problem_->actions()) costs_.emplace(entry.second, default_cost_);
    // Name resolution looks every action up in the cost table, also those
    // declared inside user types; without an entry of their own they would
    // make it fail.
    for_each_member_action(*problem_, [this](const std::shared_ptr<model::ActionImpl>& action) {
        costs_.emplace(action, default_cost_);
    });
    auto metric = std::make_shared<model::MinimizeActionCost>();
    metric->costs = costs_;
    problem_->add_metric(metric);
}

std::shared_ptr<model::ProblemInstanceImpl> AnmlParser::parse(std::istream& in) {
    // A stream that failed to open would read as an empty, valid text.
    if (in.fail()) throw ParserError("The ANML input cannot be read");
    reset();
    pending_error_ = nullptr;
    arena_.clear();
    type_depths_.clear();
    constant_lines_.clear();
    problem_ = std::make_shared<model::ProblemInstanceImpl>(env_);

    std::shared_ptr<model::ProblemInstanceImpl> parsed;
    std::unordered_map<std::string, int> constant_lines;
    {
        ParseCleanup cleanup(scanner_, arena_, type_depths_);
        void* scanner = nullptr;
        if (velko_anml_parser_lex_init(&scanner) != 0) throw ParserError("Could not create the ANML scanner");
        scanner_ = scanner;
        velko_anml_parser_set_extra(&in, scanner_);

        const int status = velko_anml_parser_parse(scanner_, this);
        if (pending_error_) {
            std::exception_ptr error = pending_error_;
            pending_error_ = nullptr;
            std::rethrow_exception(error);
        }
        // Every way of failing parks an error first; this is a safety net.
        if (status != 0) raise_error("syntax error");
        // A read error ends the input early: the text seen is not the text.
        if (in.bad()) throw ParserError("The ANML input could not be read to its end");

        if (minimize_cost_) add_default_costs();
        collect_constant_lines(*problem_, "", constant_lines_, constant_lines);
        constant_lines_.clear();
        parsed = problem_;
        reset();
    }

    NameResolver resolver(env_);
    resolver.set_constant_lines(std::move(constant_lines));
    std::shared_ptr<model::ProblemInstanceImpl> resolved = resolver(parsed);
    // Once names are resolved the values of constants and static fluents
    // are known: a time or a length that reads them is judged here too.
    model::refuse_what_no_action_takes(*resolved);
    return resolved;
}

int flex_get_input(std::istream* in, char* buffer, long max_size) {
    // Loop form of "wait for one character, then take what is buffered".
    long stored = 0;
    while (stored < max_size) {
        const std::streamsize got = in->readsome(buffer + stored, max_size - stored);
        if (got > 0 || in->eof()) return static_cast<int>(stored + got);
        const int c = in->get();
        if (in->fail() || in->bad()) return static_cast<int>(stored);
        buffer[stored++] = static_cast<char>(c);
    }
    return static_cast<int>(stored);
}

}  // namespace velko
