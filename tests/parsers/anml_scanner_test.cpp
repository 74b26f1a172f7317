// The ANML scanner on its own: token codes, token texts, line counting, the
// unknown-character error, the input function shared by the readers, and
// the model's rule for names, which must agree with the scanner.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "anml_grammar.hpp"
#include "core/error.h"
#include "model/names.h"
#include "parsers/anml_parser.h"

// Reentrant flex interface: init creates the scanner state behind the opaque handle, set_extra
// attaches a user pointer to it, and destroy frees it. The order is therefore init, set_extra, any
// number of reads, destroy.
int velko_anml_parser_lex_init(void** scanner);
void velko_anml_parser_set_extra(void* extra, void* scanner);
int velko_anml_parser_get_lineno(void* scanner);
int velko_anml_parser_lex_destroy(void* scanner);

namespace {

struct Token {
    int code;
    std::string text;  // only for identifiers, numbers and strings
    // Both fields count, so an expected token without text has to be written with "", which is
    // what next() fills in for such codes.
    bool operator==(const Token& o) const { return code == o.code && text == o.text; }
};

// GoogleTest prints tokens through this operator when a comparison fails; it is found because it
// sits in the same namespace as Token.
std::ostream& operator<<(std::ostream& os, const Token& t) { return os << t.code << " '" << t.text << "'"; }

// For these four codes next() reads value.str and takes ownership of the string. For other codes
// that field must not be touched, so a new token kind that carries text has to be added here too.
bool has_text(int code) { return code == TK_IDENTIFIER || code == TK_NATURAL || code == TK_RATIONAL || code == TK_STRING; }

// Owns one scanner over one text.
class Scanner {
public:
    // The scanner keeps only the address of in_ and reads from it during later next() calls. The
    // stream is therefore a copy held as a member, not a local or the caller's string.
    explicit Scanner(const std::string& text) : in_(text) {
        velko_anml_parser_lex_init(&handle_);
        velko_anml_parser_set_extra(&in_, handle_);
    }
    // Runs before the members are destroyed, so the stream still exists while the scanner is torn
    // down.
    ~Scanner() { velko_anml_parser_lex_destroy(handle_); }

    // Value and location are fresh and zeroed for each call, so nothing from the previous token
    // can show through.
    Token next() {
        VELKO_ANML_PARSER_STYPE value{};
        VELKO_ANML_PARSER_LTYPE location{};
        const int code = velko_anml_parser_lex(&value, &location, handle_);
        Token token{code, ""};
        if (has_text(code)) {
            // The scanner hands over a heap string with the token; the unique_ptr frees it once
            // the text has been copied.
            std::unique_ptr<std::string> text(value.str);
            token.text = *text;
        }
        return token;
    }

    // Every token up to the end of input (code 0), which is not included.
    std::vector<Token> all() {
        std::vector<Token> tokens;
        // A ParserError from next() leaves through here, and the tokens gathered so far are lost
        // with it.
        for (Token t = next(); t.code != 0; t = next()) tokens.push_back(t);
        return tokens;
    }

    int line() const { return velko_anml_parser_get_lineno(handle_); }

private:
    std::istringstream in_;
    void* handle_ = nullptr;
};

// The codes are literal numbers, running without a gap from 263 to 319. Inserting or reordering
// tokens in the grammar shifts them and fails here, which comparing with the TK_ names would not
// show.
TEST(AnmlScannerTest, FixedTokensHaveTheirCodes) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"{", 263},      {"}", 264},         {"[", 265},        {"]", 266},          {"(", 267},
        {")", 268},      {"action", 269},    {"process", 270},  {"type", 271},       {"instance", 272},
        {"goal", 273},   {"contains", 274},  {":=", 275},       {":+=", 276},        {":-=", 277},
        {":in", 278},    {",", 279},         {";", 280},        {".", 281},          {":", 282},
        {"forall", 283}, {"::", 284},        {"set", 285},      {"boolean", 286},    {"integer", 287},
        {"float", 288},  {"fluent", 289},    {"constant", 290}, {"with", 291},       {"sqrt", 292},
        {"-", 293},      {"+", 294},         {"*", 295},        {"/", 296},          {"in", 297},
        {"subset", 298}, {"union", 299},     {"intersection", 300}, {"\\", 301},     {"all", 302},
        {"start", 303},  {"end", 304},       {"duration", 305}, {"#t", 306},         {"and", 307},
        {"or", 308},     {"xor", 309},       {"not", 310},      {"implies", 311},    {"false", 312},
        {"true", 313},   {"<=", 314},        {">=", 315},       {">", 316},          {"<", 317},
        {"==", 318},     {"!=", 319},
    };
    for (const auto& [text, code] : cases) {
        Scanner scanner(text);
        EXPECT_EQ(scanner.next(), (Token{code, ""})) << text;
        // The end must follow at once, which proves the text was taken whole: ":in" is one token,
        // not ":" followed by "in".
        EXPECT_EQ(scanner.next().code, 0) << text;
    }
}

// The longest match wins, so "startx" is one identifier although it begins with a keyword, and
// "1.5.2" gives 1.5, a dot and 2. A rational needs digits on both sides of its dot, so "1." and
// ".5" each fall into two tokens. Strings lose their outer quotes but keep backslashes as written.
TEST(AnmlScannerTest, CutsTextIntoTokens) {
    const int id = TK_IDENTIFIER, nat = TK_NATURAL, rat = TK_RATIONAL, str = TK_STRING;
    const std::vector<std::pair<std::string, std::vector<Token>>> cases = {
        {"startx", {{id, "startx"}}},
        {"start x", {{TK_START, ""}, {id, "x"}}},
        {"int inX ending True _a1", {{id, "int"}, {id, "inX"}, {id, "ending"}, {id, "True"}, {id, "_a1"}}},
        {"x:=1", {{id, "x"}, {TK_ASSIGN, ""}, {nat, "1"}}},
        {"a - -1", {{id, "a"}, {TK_MINUS, ""}, {TK_MINUS, ""}, {nat, "1"}}},
        {"007 0.5 12.345 01.50", {{nat, "007"}, {rat, "0.5"}, {rat, "12.345"}, {rat, "01.50"}}},
        {"1.", {{nat, "1"}, {TK_DOT, ""}}},
        {".5", {{TK_DOT, ""}, {nat, "5"}}},
        {"1.5.2", {{rat, "1.5"}, {TK_DOT, ""}, {nat, "2"}}},
        {"1e5", {{nat, "1"}, {id, "e5"}}},
        {"3/4", {{nat, "3"}, {TK_DIV, ""}, {nat, "4"}}},
        {":inx", {{TK_IN_ASSIGN, ""}, {id, "x"}}},
        {":::", {{TK_ANNOTATION, ""}, {TK_COLON, ""}}},
        {":+", {{TK_COLON, ""}, {TK_PLUS, ""}}},
        {"a.b", {{id, "a"}, {TK_DOT, ""}, {id, "b"}}},
        {"/*", {{TK_DIV, ""}, {TK_TIMES, ""}}},
        {"\"a\\\"b\"", {{str, "a\\\"b"}}},
        {"\"\" \"two\nlines\"", {{str, ""}, {str, "two\nlines"}}},
        {"a\t//x ; y\r\nb", {{id, "a"}, {id, "b"}}},
        {"#t", {{TK_TIME, ""}}},
        {"123456789012345678901234567890", {{nat, "123456789012345678901234567890"}}},
    };
    for (const auto& [text, expected] : cases) {
        Scanner scanner(text);
        EXPECT_EQ(scanner.all(), expected) << text;
    }
}

TEST(AnmlScannerTest, CountsNewlinesOnlyIncludingThoseInStrings) {
    Scanner scanner("a\n\"x\ny\"\r\n// c\nb");
    EXPECT_EQ(scanner.line(), 0);  // no input buffer yet
    EXPECT_EQ(scanner.next().text, "a");
    EXPECT_EQ(scanner.line(), 1);
    EXPECT_EQ(scanner.next().code, TK_STRING);
    EXPECT_EQ(scanner.line(), 3);
    EXPECT_EQ(scanner.next().text, "b");
    EXPECT_EQ(scanner.line(), 5);

    Scanner crlf("// comment\r\nx");
    EXPECT_EQ(crlf.all(), (std::vector<Token>{{TK_IDENTIFIER, "x"}}));
    EXPECT_EQ(crlf.line(), 2);
}

TEST(AnmlScannerTest, ReportsCharactersThatStartNoToken) {
    // The second column is the character as the message shows it: a zero byte appears as a
    // backslash and 0, a two-byte letter by its first byte alone, and an unclosed string by its
    // opening quote.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"$", "$"},   {"?", "?"},   {"@", "@"},   {"'", "'"},   {"^", "^"},      {"`", "`"},
        {"|", "|"},   {"~", "~"},   {"=", "="},   {"!", "!"},   {"# t", "#"},    {"\f", "\f"},
        {std::string("p\0q", 3), "\\0"}, {"\x01", "\x01"}, {"\x7f", "\x7f"}, {"\xc3\xa9", "\xc3"}, {"x \"never closed", "\""},
    };
    for (const auto& [text, bad] : cases) {
        Scanner scanner("\n\n" + text);
        try {
            // Reads to the end, not just one token, because some cases have a valid token before
            // the bad character, such as the "p" before the zero byte.
            scanner.all();
            ADD_FAILURE() << "no error for " << text;
        } catch (const velko::ParserError& e) {
            EXPECT_EQ(std::string(e.what()), "ParserError: Unknown character '" + bad + "' at line3") << text;
        }
    }
}

// The model's rule for names (model/names.h) is this scanner's: the words
// its source gives tokens of their own are the rule's keywords, and a text
// is a name for the rule exactly when it scans as one identifier.
TEST(AnmlScannerTest, NamesOfTheModelAreItsIdentifiers) {
    std::ifstream source(VELKO_TEST_DATA_DIR "/../../src/parsers/anml_scanner.l");
    ASSERT_TRUE(source.is_open());
    // Picks rule lines that open with a quoted lower-case word followed by white space. Rules for
    // symbols such as ":=" or "#t" do not match and stay out of the comparison.
    const std::regex keyword_rule("^\"([a-z]+)\"\\s.*");
    std::set<std::string> scanner_words;
    for (std::string line; std::getline(source, line);) {
        std::smatch match;
        if (std::regex_match(line, match, keyword_rule)) scanner_words.insert(match[1]);
    }
    const auto keywords = velko::model::anml_keywords();
    EXPECT_EQ(scanner_words, std::set<std::string>(keywords.begin(), keywords.end()));

    std::vector<std::string> texts = {"a", "_", "_a1", "startx", "in_", "True", "object", "x9",
                                      "", "a b", "a-b", "1a", "a.b", "x;y", "a\nb", "lit(", "a\"b", "\xc3\xa9"};
    // The keywords join the texts as names that must be refused, since each scans as its own token
    // and not as an identifier.
    texts.insert(texts.end(), keywords.begin(), keywords.end());
    for (const std::string& text : texts) {
        std::vector<Token> tokens;
        try {
            // If scanning throws, the assignment does not happen and tokens stays empty, so a
            // scanner error counts as "not one identifier", just like the empty text.
            tokens = Scanner(text).all();
        } catch (const velko::ParserError&) {
        }
        const bool one_identifier = tokens == std::vector<Token>{{TK_IDENTIFIER, text}};
        EXPECT_EQ(velko::model::name_fault(text).empty(), one_identifier) << text;
    }
}

// A stream that hands out at most one character per buffer refill and
// reports nothing as available, like a slow pipe.
class TrickleBuf : public std::streambuf {
public:
    explicit TrickleBuf(std::string text) : text_(std::move(text)) {}

protected:
    // The get area covers just current_, so the stream must come back here for every character:
    // "xyz" takes three refills, and the fourth call reports the end.
    int_type underflow() override {
        if (pos_ >= text_.size()) return traits_type::eof();
        current_ = text_[pos_++];
        setg(&current_, &current_, &current_ + 1);
        return traits_type::to_int_type(current_);
    }
    std::streamsize showmanyc() override { return 0; }

private:
    std::string text_;
    std::size_t pos_ = 0;
    // A member, because the get area still points at it after underflow() has returned.
    char current_ = 0;
};

TEST(AnmlScannerTest, InputFunctionTakesWhatIsBufferedAndEndsWithZero) {
    char buffer[16];
    std::istringstream in("abcdef");
    // A request for no characters returns 0 without consuming any; the next call still starts at
    // "a".
    EXPECT_EQ(velko::flex_get_input(&in, buffer, 0), 0);
    EXPECT_EQ(velko::flex_get_input(&in, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(velko::flex_get_input(&in, buffer, 16), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(velko::flex_get_input(&in, buffer, 16), 0);
    EXPECT_EQ(velko::flex_get_input(&in, buffer, 16), 0);

    TrickleBuf trickle("xyz");
    std::istream slow(&trickle);
    // One call has to carry on across three refills; stopping at the first empty buffer would
    // return 1.
    EXPECT_EQ(velko::flex_get_input(&slow, buffer, 16), 3);
    EXPECT_EQ(std::string(buffer, 3), "xyz");
    EXPECT_EQ(velko::flex_get_input(&slow, buffer, 16), 0);
}

}  // namespace
