#include "parsers/pddl_parser.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "core/error.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/names.h"
#include "model/problem.h"
#include "model/user_type.h"
#include "parsers/name_resolution.h"

// The generated scanner's entry points (pddl_scanner.l) and the generated
// parser's (pddl_grammar.y).
int velko_pddl_parser_lex_init(void** scanner);
void velko_pddl_parser_set_extra(void* extra, void* scanner);
int velko_pddl_parser_get_lineno(void* scanner);
int velko_pddl_parser_lex_destroy(void* scanner);
int velko_pddl_parser_parse(void* scanner, velko::PddlParser* parser);

namespace velko {

namespace {

// Ends whatever a parse leaves behind, however it ends: the scanner (its
// buffers) and the arena (every value the grammar passed around). The
// handle is cleared too: an error raised after the parse must not ask a
// destroyed scanner for its line.
class ParseCleanup {
public:
    ParseCleanup(void*& scanner, ParseArena& arena) : scanner_(scanner), arena_(arena) {}
    ParseCleanup(const ParseCleanup&) = delete;
    ParseCleanup& operator=(const ParseCleanup&) = delete;
    ~ParseCleanup() {
        arena_.clear();
        velko_pddl_parser_lex_destroy(scanner_);
        scanner_ = nullptr;
    }

private:
    void*& scanner_;
    ParseArena& arena_;
};

}  // namespace

PddlParser::PddlParser(Environment& env) : EnvObject(env) {}

PddlParser::~PddlParser() = default;

void PddlParser::reset() {
    problem_.reset();
    anml_names_.clear();
    taken_names_.clear();
}

const std::string& PddlParser::anml_name(const std::string& text) {
    const auto known = anml_names_.find(text);
    if (known != anml_names_.end()) return known->second;
    const std::string name = model::as_name(text);
    std::string unique = name;
    for (int n = 2; taken_names_.count(unique) != 0; ++n) unique = name + "_" + std::to_string(n);
    taken_names_.insert(unique);
    return anml_names_.emplace(text, std::move(unique)).first->second;
}

void PddlParser::handle_error(const std::string& message) { raise_error(message); }

void PddlParser::raise_error(const std::string& message) {
    ParserError error(message);
    if (scanner_ != nullptr) error.stream() << " at line " << velko_pddl_parser_get_lineno(scanner_);
    throw error;
}

std::shared_ptr<model::ProblemInstanceImpl> PddlParser::parse(std::istream& in) { return parse(in, nullptr); }

std::shared_ptr<model::ProblemInstanceImpl> PddlParser::parse(ConcatIfStream& files) {
    return parse(*files.stream_, &files);
}

std::shared_ptr<model::ProblemInstanceImpl> PddlParser::parse(std::istream& in, const ConcatIfStream* files) {
    reset();
    pending_error_ = nullptr;
    arena_.clear();
    problem_ = std::make_shared<model::ProblemInstanceImpl>(env_);

    void* scanner = nullptr;
    if (velko_pddl_parser_lex_init(&scanner) != 0) throw ParserError("Could not create the PDDL scanner");
    // From here on raise_error appends line numbers of this scanner.
    scanner_ = scanner;
    ParseCleanup cleanup(scanner_, arena_);
    velko_pddl_parser_set_extra(&in, scanner_);

    const int status = velko_pddl_parser_parse(scanner_, this);
    if (pending_error_) {
        std::exception_ptr error = std::exchange(pending_error_, nullptr);
        std::rethrow_exception(error);
    }
    // Every way of failing parks an error first; this is a safety net.
    if (status != 0) raise_error("syntax error");
    // A read error ends the input early: the text seen is not the text.
    if (in.bad()) throw ParserError("The PDDL input could not be read to its end");
    if (files != nullptr) {
        if (const std::string* empty = files->empty_file()) {
            ParserError error("The PDDL file '");
            error.stream() << *empty << "' is empty: it holds no definition";
            throw error;
        }
    }

    NameResolver resolver(env_);
    std::shared_ptr<model::ProblemInstanceImpl> resolved = resolver(problem_);
    problem_.reset();
    std::shared_ptr<model::ProblemInstanceImpl> closed = close_world(resolved);
    // A duration read from a static function is known once the start is.
    model::refuse_what_no_action_takes(*closed);
    return closed;
}

std::shared_ptr<model::ProblemInstanceImpl> PddlParser::close_world(
    const std::shared_ptr<model::ProblemInstanceImpl>& resolved) const {
    auto& ef = env_.get_expression_factory();

    std::vector<std::shared_ptr<model::ActionImpl>> actions;
    for (const auto& entry : resolved->actions()) actions.push_back(entry.second);
    std::vector<std::shared_ptr<model::FluentImpl>> fluents;
    for (const auto& entry : resolved->fluents()) fluents.push_back(entry.second);
    std::vector<std::shared_ptr<model::ConstantImpl>> constants;
    for (const auto& entry : resolved->constants()) constants.push_back(entry.second);
    std::vector<std::shared_ptr<model::InstanceImpl>> instances;
    for (const auto& entry : resolved->instances()) instances.push_back(entry.second);
    std::vector<std::shared_ptr<model::UserTypeImpl>> user_types;
    for (const auto& entry : resolved->user_types()) user_types.push_back(entry.second);

    // Only assignments at the start count: a fluent set by a timed initial
    // literal alone is still false until then. One at time 0 is a start
    // value to every component, as `[0]` is in ANML: a false added beside
    // it would be a second start value that differs.
    Node* start = ef.make_point_interval(ef.make_start_anchor());
    auto at_start = [&](Node* interval) {
        if (interval == start) return true;
        if (!ef.is_point_interval(interval)) return false;
        Node* time = interval->child(0);
        return (ef.is_integer_constant(time) || ef.is_rational_constant(time)) && ef.is_zero(time);
    };
    std::vector<Node*> expressions;
    std::unordered_set<Node*> initialised;
    for (Node* expression : resolved->expressions()) {
        expressions.push_back(expression);
        if (ef.is_temporal_expression(expression) && at_start(expression->child(0)) &&
            ef.is_assign(expression->child(1))) {
            initialised.insert(expression->child(1)->child(0));
        }
    }
    Node* no = ef.make_boolean_constant(false);
    for (Node* fluent : resolved->all_ground_fluents(true)) {
        if (initialised.count(fluent) == 0) {
            expressions.push_back(ef.make_temporal_expression(start, ef.make_assign(fluent, no)));
        }
    }
    return env_.get_model_factory()->make_problem_instance(actions, fluents, constants, instances, user_types,
                                                           expressions, {}, {});
}

std::vector<Node*> PddlParser::condition_to_effect(Node* expression) {
    auto& ef = env_.get_expression_factory();
    // Iterative, so that deep nesting costs no stack. Each pending formula
    // carries the timings it sits under (an index into `timings`, innermost
    // last), with which its assignments are wrapped, innermost first.
    struct Timing {
        Node* interval;
        std::size_t outer;  // kNone at the outermost
    };
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<Timing> timings;
    std::vector<std::pair<Node*, std::size_t>> work{{expression, kNone}};
    std::vector<Node*> result;

    auto emit = [&](Node* assignment, std::size_t timing) {
        for (std::size_t t = timing; t != kNone; t = timings[t].outer) {
            assignment = ef.make_temporal_expression(timings[t].interval, assignment);
        }
        result.push_back(assignment);
    };
    auto is_target = [&](Node* n) { return ef.is_fluent_reference(n) || ef.is_unresolved_symbol(n); };

    while (!work.empty()) {
        const auto [n, timing] = work.back();
        work.pop_back();
        if (ef.is_and(n)) {
            for (Node* child : n->children()) work.emplace_back(child, timing);
        } else if (ef.is_temporal_expression(n)) {
            timings.push_back(Timing{n->child(0), timing});
            work.emplace_back(n->child(1), timings.size() - 1);
        } else if (ef.is_not(n)) {
            if (!is_target(n->child(0))) raise_error("Found a malformed effect");
            emit(ef.make_assign(n->child(0), ef.make_boolean_constant(false)), timing);
        } else if (ef.is_equals(n)) {
            if (!is_target(n->child(0))) raise_error("Found a malformed effect");
            emit(ef.make_assign(n->child(0), n->child(1)), timing);
        } else if (ef.is_assign(n) || ef.is_increase(n) || ef.is_decrease(n)) {
            if (!is_target(n->child(0))) raise_error("Found a malformed effect");
            emit(n, timing);
        } else if (is_target(n)) {
            emit(ef.make_assign(n, ef.make_boolean_constant(true)), timing);
        } else {
            raise_error("Found a malformed effect");
        }
    }
    return result;
}

ConcatStreamBuf::ConcatStreamBuf(std::vector<std::istream*>& inputs) {
    for (std::istream* input : inputs) sources_.push_back(input->rdbuf());
    has_text_.assign(sources_.size(), false);
    setg(chunk_.data(), chunk_.data(), chunk_.data());
}

ConcatStreamBuf::~ConcatStreamBuf() = default;

ConcatStreamBuf::int_type ConcatStreamBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    while (current_ < sources_.size()) {
        const auto room = static_cast<std::streamsize>(chunk_.size());
        const std::streamsize got = sources_[current_]->sgetn(chunk_.data(), room);
        if (got > 0) {
            last_ = chunk_[static_cast<std::size_t>(got) - 1];
            if (!has_text_[current_]) note_text(static_cast<std::size_t>(got));
            setg(chunk_.data(), chunk_.data(), chunk_.data() + got);
            return traits_type::to_int_type(chunk_[0]);
        }
        ++current_;
        in_comment_ = false;
        if (last_ != '\n' && current_ < sources_.size()) {
            last_ = '\n';
            chunk_[0] = '\n';
            setg(chunk_.data(), chunk_.data(), chunk_.data() + 1);
            return traits_type::to_int_type(chunk_[0]);
        }
    }
    setg(chunk_.data(), chunk_.data(), chunk_.data());
    return traits_type::eof();
}

void ConcatStreamBuf::note_text(std::size_t count) {
    // The scanner's blanks and comments: a comment runs to the end of its
    // line, which a carriage return ends too.
    for (std::size_t i = 0; i < count; ++i) {
        const char c = chunk_[i];
        if (in_comment_) {
            in_comment_ = c != '\n' && c != '\r';
        } else if (c == ';') {
            in_comment_ = true;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            has_text_[current_] = true;
            return;
        }
    }
}

ConcatIfStream::ConcatIfStream(std::vector<std::string> paths) : paths_(std::move(paths)) {
    // The files opened so far are owned already, so a missing later file
    // leaks nothing.
    for (const std::string& path : paths_) {
        // A folder opens as a stream, and its first read fails with a text
        // that names neither the folder nor its role.
        std::error_code ignored;
        if (std::filesystem::is_directory(path, ignored)) {
            InvalidParameterError error("Input file '");
            error.stream() << path << "' is a folder, not a file\n";
            throw error;
        }
        auto input = std::make_unique<std::ifstream>(path, std::ios::in | std::ios::binary);
        if (!input->is_open()) {
            InvalidParameterError error("Input file '");
            error.stream() << path << "' does not exist!\n";
            throw error;
        }
        inputs_.push_back(std::move(input));
    }
    std::vector<std::istream*> streams;
    for (const auto& input : inputs_) streams.push_back(input.get());
    buffer_ = std::make_unique<ConcatStreamBuf>(streams);
    stream_ = std::make_unique<std::istream>(buffer_.get());
}

ConcatIfStream::~ConcatIfStream() = default;

const std::string* ConcatIfStream::empty_file() const {
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        if (!buffer_->delivered_text(i)) return &paths_[i];
    }
    return nullptr;
}

}  // namespace velko
