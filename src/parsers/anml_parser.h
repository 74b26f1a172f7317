// The ANML reader. AnmlParser drives one run of the generated scanner
// (anml_scanner.l) and parser (anml_grammar.y) over an input stream; the
// grammar's actions call the builder (anml_builder.h), which fills the
// problem this driver holds. After the text is read the driver adds the
// action-cost metric when the text asked for it and hands the problem to
// name resolution, whose result is what parse() returns.
//
// Ownership: during a parse the driver holds the problem being built, the
// scanner handle and a parse arena that owns every intermediate value the
// grammar passes around (token texts, lists, records). The arena is emptied
// when the parse ends, however it ends, so an error in the middle of a text
// leaks nothing. Between parses the reader is idle and holds nothing.
#pragma once

#include <exception>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/env_object.h"

namespace velko {

struct Node;

namespace model {
class ActionImpl;
class ConstantImpl;
class ProblemInstanceImpl;
class UserTypeImpl;
}  // namespace model

// Owns heap values for the length of one parse. Values never move, so the
// grammar may keep plain pointers to them on its stack.
class ParseArena {
public:
    ParseArena() = default;
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;

    template <typename T, typename... Args>
    T* make(Args&&... args) {
        auto holder = std::make_unique<Holder<T>>(std::forward<Args>(args)...);
        T* value = &holder->value;
        items_.push_back(std::move(holder));
        return value;
    }

    // Takes over a value allocated with new (the scanner's token texts).
    template <typename T>
    T* adopt(T* raw) {
        std::unique_ptr<T> owned(raw);
        items_.push_back(std::make_unique<Holder<std::unique_ptr<T>>>(std::move(owned)));
        return raw;
    }

    void clear() { items_.clear(); }
    std::size_t size() const { return items_.size(); }

private:
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <typename T>
    struct Holder : HolderBase {
        template <typename... Args>
        explicit Holder(Args&&... args) : value(std::forward<Args>(args)...) {}
        T value;
    };
    std::vector<std::unique_ptr<HolderBase>> items_;
};

class AnmlParser : public EnvObject {
public:
    using CostTable = std::unordered_map<std::shared_ptr<model::ActionImpl>, Node*>;

    explicit AnmlParser(Environment& env);
    ~AnmlParser() override;
    AnmlParser(const AnmlParser&) = delete;
    AnmlParser& operator=(const AnmlParser&) = delete;

    // Back to idle: no problem, no costs, no default cost.
    void reset();

    // Reads the whole text and returns the resolved problem. Errors of the
    // text are ParserError with " at line <n>"; errors of the model and of
    // name resolution pass unchanged.
    std::shared_ptr<model::ProblemInstanceImpl> parse(std::istream& in);

    // ---- Called by the grammar's actions during parse() ----
    std::shared_ptr<model::ProblemInstanceImpl> result() const { return problem_; }
    void do_minimize_cost() { minimize_cost_ = true; }
    CostTable& costs() { return costs_; }
    void set_default_cost(Node* cost) { default_cost_ = cost; }
    [[noreturn]] void handle_error(const std::string& message);
    [[noreturn]] void raise_error(const std::string& message);
    ParseArena& arena() { return arena_; }
    // The line of a constant's declaration, for a refusal of the constant
    // after the text is read (the first line, for one object declared twice).
    void note_declaration_line(const model::ConstantImpl* constant);
    // The line the scanner has reached (0 outside a parse).
    int current_line() const;
    // How deeply each user type of the text nests others (1: none).
    std::unordered_map<const model::UserTypeImpl*, int>& type_depths() { return type_depths_; }

    // The generated parser must not be left by an exception (its stack
    // would leak): it parks the first error here and stops; parse()
    // rethrows it once the parser has cleaned up.
    void keep_error(std::exception_ptr error) {
        if (!pending_error_) pending_error_ = std::move(error);
    }
    bool has_pending_error() const { return static_cast<bool>(pending_error_); }

private:
    void add_default_costs();

    void* scanner_ = nullptr;
    std::shared_ptr<model::ProblemInstanceImpl> problem_;
    bool minimize_cost_ = false;
    CostTable costs_;
    Node* default_cost_ = nullptr;
    ParseArena arena_;
    std::unordered_map<const model::UserTypeImpl*, int> type_depths_;
    std::unordered_map<const model::ConstantImpl*, int> constant_lines_;
    std::exception_ptr pending_error_;
};

// The input function of the reader scanners: stores up to `max_size`
// characters of `in` at `buffer` and returns how many; 0 at end of input.
// It waits for at most one character and takes whatever else the stream
// already holds.
int flex_get_input(std::istream* in, char* buffer, long max_size);

}  // namespace velko
