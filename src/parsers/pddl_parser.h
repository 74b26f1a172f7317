// The PDDL reader. A domain and its problem are read as one text:
// ConcatIfStream opens the files in order and joins them into one stream,
// and PddlParser drives one run of the generated scanner (pddl_scanner.l)
// and parser (pddl_grammar.y) over it. The grammar's actions call the
// builder (pddl_builder.h), which fills the problem this driver holds. After
// the text is read the driver hands the problem to name resolution and
// completes the initial state under the closed-world assumption: every
// boolean ground fluent the text leaves unset at the start is false there.
//
// Ownership: during a parse the driver holds the problem being built, the
// scanner handle and a parse arena owning every intermediate value the
// grammar passes around; all of it is released when the parse ends, however
// it ends. Between parses the reader holds nothing but the (dead) scanner
// handle value.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iosfwd>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/env_object.h"
#include "parsers/anml_parser.h"  // ParseArena, flex_get_input

namespace velko {

struct Node;

namespace model {
class ProblemInstanceImpl;
}  // namespace model

class ConcatIfStream;

class PddlParser : public EnvObject {
public:
    explicit PddlParser(Environment& env);
    ~PddlParser() override;
    PddlParser(const PddlParser&) = delete;
    PddlParser& operator=(const PddlParser&) = delete;

    // Releases the problem; the scanner handle value is left as it is.
    void reset();

    // Reads the whole text and returns the resolved, closed-world problem.
    // Errors of the text are ParserError with " at line <n>" (the scanner's
    // unknown-character message has its own form); errors of the model and
    // of name resolution pass unchanged.
    std::shared_ptr<model::ProblemInstanceImpl> parse(std::istream& in);
    // The same over the joined files; a file that holds nothing but blanks
    // and comments is refused by name (ParserError "The PDDL file '<path>'
    // is empty: it holds no definition"), before any name is resolved: an
    // empty problem file would otherwise be read as a problem with no goal.
    std::shared_ptr<model::ProblemInstanceImpl> parse(ConcatIfStream& files);

    // ---- Called by the grammar's actions during parse() ----
    std::shared_ptr<model::ProblemInstanceImpl> result() const { return problem_; }
    [[noreturn]] void handle_error(const std::string& message);
    [[noreturn]] void raise_error(const std::string& message);
    // The assignments a PDDL effect or initial-state formula denotes: a
    // conjunction of (possibly timed) literals, negated literals and
    // equalities; anything else is "Found a malformed effect".
    std::vector<Node*> condition_to_effect(Node* expression);
    ParseArena& arena() { return arena_; }
    // The name the model gives a name of the text (a parameter's with its
    // "_param_" prefix): itself when the ANML reader reads it as a name,
    // otherwise with every character a name cannot hold ('-') made "_" and
    // a trailing "_" after an ANML keyword ("in" is "in_"), so that the
    // problem prints as ANML that reads back. Within one parse a text
    // always gets the same name, and two texts never share one: a later
    // text whose name is taken gets "_2", "_3", ... appended.
    const std::string& anml_name(const std::string& text);

    // No exception may leave the generated parser (its grown stack would
    // leak): the first error is parked here and the parser stops; parse()
    // rethrows it once the parser has cleaned up.
    void keep_error(std::exception_ptr error) {
        if (!pending_error_) pending_error_ = std::move(error);
    }
    bool has_pending_error() const { return static_cast<bool>(pending_error_); }

private:
    std::shared_ptr<model::ProblemInstanceImpl> parse(std::istream& in, const ConcatIfStream* files);
    std::shared_ptr<model::ProblemInstanceImpl> close_world(
        const std::shared_ptr<model::ProblemInstanceImpl>& resolved) const;

    void* scanner_ = nullptr;
    std::shared_ptr<model::ProblemInstanceImpl> problem_;
    std::unordered_map<std::string, std::string> anml_names_;  // text -> name
    std::unordered_set<std::string> taken_names_;
    ParseArena arena_;
    std::exception_ptr pending_error_;
};

// Reads the sources one after the other as one sequence of characters.
// When a source that delivered text does not end with a newline and another
// source follows, one newline is put in between: a trailing comment or name
// of the domain file must not run on into the problem file.
class ConcatStreamBuf : public std::streambuf {
public:
    explicit ConcatStreamBuf(std::vector<std::istream*>& inputs);
    ~ConcatStreamBuf() override;

    // Whether the source at `index` delivered a character that is neither
    // blank nor inside a ";" comment, as far as it has been read.
    bool delivered_text(std::size_t index) const { return has_text_[index]; }

protected:
    int_type underflow() override;

private:
    // Marks the current source as holding text if the first `count`
    // characters of the chunk have some.
    void note_text(std::size_t count);

    std::vector<std::streambuf*> sources_;
    std::uint64_t current_ = 0;
    // What the sources delivered last; a newline before anything was read,
    // so that an empty source asks for no separator.
    char last_ = '\n';
    std::vector<bool> has_text_;
    // Whether the source being read is inside a comment at the chunk's end.
    bool in_comment_ = false;
    std::array<char, 1024> chunk_{};
};

// Owns the input files (opened in the order of the paths) and the joined
// stream over them; the reader is given *stream_. A file that cannot be
// opened raises InvalidParameterError "Input file '<path>' does not exist!"
// and a newline; later paths are not tried and nothing opened leaks.
class ConcatIfStream {
public:
    explicit ConcatIfStream(std::vector<std::string> paths);
    virtual ~ConcatIfStream();
    ConcatIfStream(const ConcatIfStream&) = delete;
    ConcatIfStream& operator=(const ConcatIfStream&) = delete;

    // Once the stream has been read to its end: the first file that holds
    // nothing but blanks and comments, or nullptr.
    const std::string* empty_file() const;

private:
    std::vector<std::string> paths_;
    std::vector<std::unique_ptr<std::ifstream>> inputs_;
    std::unique_ptr<ConcatStreamBuf> buffer_;

public:
    // Declared after the buffer it reads from, so that it goes first.
    std::unique_ptr<std::istream> stream_;
};

}  // namespace velko
