// The times of an action lie between its start and its end, for every length
// it may take: both readers and the C interface refuse one outside by name.
// A condition over an interval that holds no point asks nothing: every
// planner plans past it and the validator accepts those plans.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

// The three ways a test action states its length. length_text and the switch in the C interface
// test give each kind the same numbers, so one expected refusal serves both ways of making the
// action; a change to one needs the same change to the other.
enum class Length { fixed, uncertain, flexible };

// One row describes a single effect time in an action and what must come of it. The row holds no
// ANML text and no C handles, so the reader test and the C interface test each build their own
// form from it and share the expected reason.
struct OutsideCase {
    // An offset of n/d from the anchor, added (sign 1) or taken (-1).
    bool from_end;
    // Tested for being above 0, and read for nothing when n is 0, so rows at a bare anchor may
    // carry either sign.
    int sign;
    // The numerator, kept non-negative because the direction sits in sign. With 0 the time is the
    // bare anchor, with no plus or minus built around it.
    long n;
    long d;
    // The refusal hangs on the shortest length of this kind, which is 1 for all three: end - 2 is
    // refused for a length from 1 to 3 although it would lie inside a step of length 3.
    Length length;
    // The text between "in action a: " and the reason, or "" when taken.
    std::string refusal;
};

// Spells the offset as the refusals quote it: 2 over 1 gives "2", 3 over 2 gives "3/2". Nothing is
// reduced here, so a row must give its fraction in lowest terms or the quoted text would not
// match.
std::string offset_text(long n, long d) { return d == 1 ? std::to_string(n) : std::to_string(n) + "/" + std::to_string(d); }

// Builds the time both as ANML source and as the label of a trace. A row from the end with sign -1
// and offset 2 over 1 gives "end - 2"; an offset of 0 gives plain "end" or "start".
std::string time_text(const OutsideCase& c) {
    std::string t = c.from_end ? "end" : "start";
    if (c.n != 0) t += (c.sign > 0 ? " + " : " - ") + offset_text(c.n, c.d);
    return t;
}

// Fixed at 1, uncertain in [1, 3], flexible from 1 to 3.
std::string length_text(Length l) {
    // The numbers have to agree with the expressions built in the C interface test, since the
    // refusals in outside_cases are written for a shortest length of 1 in both.
    switch (l) {
        case Length::fixed:
            return "duration := 1";
        case Length::uncertain:
            return "duration :in [1, 3]";
        case Length::flexible:
            return "duration >= 1 and duration <= 3";
    }
    // Reached for no enumerator; it gives the function a return value on the path after the
    // switch.
    return "";
}

// Starts with a blank because it is appended straight after the closing bracket of the quoted
// interval. The wording must match the library's message letter for letter, as the tests compare
// whole strings.
const std::string kBefore = " lies before the action's start";
const std::string kAfter = " lies after the action's end";

// Built on the first call and then shared by reference between the two tests that walk it. The
// edge rows fix that both ends belong to the action: with length 1, start + 1 and end - 1 fall
// exactly on the end and the start and are taken.
const std::vector<OutsideCase>& outside_cases() {
    static const std::vector<OutsideCase> cases = {
        {false, -1, 1, 2, Length::fixed, "[start - 1/2]" + kBefore},
        {true, -1, 2, 1, Length::fixed, "[end - 2]" + kBefore},
        {true, 1, 1, 2, Length::fixed, "[end + 1/2]" + kAfter},
        {false, 1, 3, 2, Length::fixed, "[start + 3/2]" + kAfter},
        // Longer than the shortest length the action may take.
        {true, -1, 2, 1, Length::uncertain, "[end - 2]" + kBefore},
        {true, -1, 2, 1, Length::flexible, "[end - 2]" + kBefore},
        {false, 1, 2, 1, Length::uncertain, "[start + 2]" + kAfter},
        {false, 1, 2, 1, Length::flexible, "[start + 2]" + kAfter},
        {false, -1, 1, 2, Length::uncertain, "[start - 1/2]" + kBefore},
        {true, 1, 1, 2, Length::flexible, "[end + 1/2]" + kAfter},
        // At the edges.
        {false, 1, 0, 1, Length::fixed, ""},
        {true, 1, 0, 1, Length::fixed, ""},
        {true, -1, 1, 1, Length::fixed, ""},
        {false, 1, 1, 1, Length::fixed, ""},
        {true, -1, 1, 1, Length::uncertain, ""},
        {false, 1, 1, 1, Length::flexible, ""},
        {false, 1, 1, 2, Length::uncertain, ""},
    };
    return cases;
}

// Base of the tests that feed text or handles to the library and compare the error text. Its
// helpers go through scratch files because the ANML parser is given a file name, not the text
// itself.
class ActionTimesTest : public CapiTest {
protected:
    // Returns the name the readers are then called with. The tests pass the same few names again
    // and again, so a file has to be read before the next text is written under its name.
    std::string write(const std::string& name, const std::string& text) { return files.write(name, text); }

    // The problem, or "" with the reader's error in `error`.
    velko_problem read_anml(const std::string& text, std::string& error) {
        // Clears what an earlier call left behind, so that the text taken below can stem from this
        // parse alone.
        velko_reset_error_message();
        velko_problem p = velko_parse_anml(env, write("problem.anml", text).c_str());
        // On failure the error handle is still returned, so callers can test it with
        // velko_problem_is_error; it is not to be destroyed as a problem. On success the caller
        // owns the problem and has to destroy it.
        if (velko_problem_is_error(p)) {
            error = last_error();
            return p;
        }
        // The caller may pass a string that still holds an earlier error; emptying it keeps "" as
        // the sign of a text that reads.
        error.clear();
        return p;
    }

    // The reader's error on the text, or "" when it reads.
    std::string refusal(const std::string& text) {
        // For tests that care about the message and not the problem: a problem that does read is
        // destroyed at once, and the empty string is then compared with an empty expectation.
        std::string error;
        velko_problem p = read_anml(text, error);
        if (!velko_problem_is_error(p)) velko_problem_destroy(p);
        return error;
    }

    // Holds the files behind the names that write returns, so it has to live as long as the test
    // body that uses them.
    ScratchFiles files{"action_times_"};
};

std::string at_line(const std::string& refusal, int line) {
    return refusal.empty() ? "" : "ParserError: in action a: " + refusal + " at line " + std::to_string(line);
}

// Reads each row twice, with the length before the effect and after it. The second order shows
// that a time cannot be judged at the moment it is met, because the length that decides it may
// still follow.
TEST_F(ActionTimesTest, TheAnmlReaderRefusesATimeOutsideItsActionWithItsLine) {
    for (const OutsideCase& c : outside_cases()) {
        const std::string time = time_text(c);
        SCOPED_TRACE(time + " with " + length_text(c.length));
        EXPECT_EQ(refusal("fluent boolean g;\naction a() { " + length_text(c.length) + "; [" + time +
                          "] g := true; };\n[start] g := false; goal [end] g;\n"),
                  at_line(c.refusal, 2));
        // The length written after the time counts the same.
        EXPECT_EQ(refusal("fluent boolean g;\naction a() { [" + time + "] g := true; " + length_text(c.length) +
                          "; };\n[start] g := false; goal [end] g;\n"),
                  at_line(c.refusal, 2));
    }
}

// An interval is refused for a bound outside where it holds a point; where
// it holds none it asks nothing, so a bound outside there is taken.
TEST_F(ActionTimesTest, AnIntervalIsRefusedOnlyWhereItHoldsAPointOutside) {
    // With a length from 1 to 8, [start + 2, end - 1] holds a point from length 3 on, and there
    // start + 2 lies inside. At length 1 it would run from 2 to 0, so its bounds outside the
    // action count for nothing. The first two intervals do hold points, and one bound of each lies
    // outside at every length.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[start + 1/2, end + 1]", "[start + 1/2, end + 1]" + kAfter},
        {"[start - 1, end]", "[start - 1, end]" + kBefore},
        {"[start + 2, end - 1]", ""},
        {"(start + 1, end - 1)", ""},
    };
    for (const auto& [interval, expected] : cases) {
        SCOPED_TRACE(interval);
        // The line the action's text ends on.
        EXPECT_EQ(refusal("fluent boolean g;\naction a() {\n  duration >= 1 and duration <= 8;\n  " + interval +
                          " g;\n};\ngoal [end] g;\n"),
                  at_line(expected, 5));
    }
}

// A duration read from a fluent may be any length: only a time outside at
// every length is refused there, the rest is judged step by step.
TEST_F(ActionTimesTest, ALengthReadFromAFluentRefusesOnlyTimesOutsideAtEveryLength) {
    // The start value of len is 3, which puts end - 2 at 1 and start + 2 at 2, both inside. The
    // other two times lie outside whatever len is, so they are refused while the text is read and
    // the message has a line.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"start - 1/2", "[start - 1/2]" + kBefore},
        {"end + 1", "[end + 1]" + kAfter},
        {"end - 2", ""},
        {"start + 2", ""},
    };
    for (const auto& [time, expected] : cases) {
        SCOPED_TRACE(time);
        EXPECT_EQ(refusal("fluent boolean g; fluent integer [1, 9] len;\naction a() { duration := len; [" + time +
                          "] g := true; };\n[start] len := 3; goal [end] g;\n"),
                  at_line(expected, 2));
    }
}

// The same rows as in the reader test, built from expressions. The refusal has to come from
// velko_action_new itself, before any problem exists that could hold the action.
TEST_F(ActionTimesTest, TheCInterfaceRefusesATimeOutsideTheActionItMakes) {
    velko_type boolean = velko_boolean_type(env);
    velko_fluent g = velko_fluent_new(env, "g", boolean, nullptr, 0, nullptr, 0);
    ASSERT_FALSE(velko_fluent_is_error(g)) << last_error();
    // One reference to g and one duration anchor serve all rows; they are made once, outside the
    // loop, and used again in each action.
    velko_expr gref = velko_expr_make_fluent_reference(env, g, nullptr, 0);
    velko_expr d = velko_expr_make_duration_anchor(env);
    for (const OutsideCase& c : outside_cases()) {
        SCOPED_TRACE(time_text(c) + " with " + length_text(c.length));
        velko_expr anchor = c.from_end ? velko_expr_make_end_anchor(env) : velko_expr_make_start_anchor(env);
        // Stays the bare anchor when the offset is 0, so the edge rows test the anchor itself and
        // not a sum with 0.
        velko_expr time = anchor;
        if (c.n != 0) {
            // Whole offsets are made as integers and the rest as rationals, in step with
            // offset_text, since the refusal quotes the offset in that spelling.
            velko_expr offset = c.d == 1 ? integer(c.n) : rational(c.n, c.d);
            time = c.sign > 0 ? velko_expr_make_plus(env, anchor, offset) : velko_expr_make_minus(env, anchor, offset);
        }
        // The fixed length is the default, which is why its case in the switch has nothing to do;
        // the other two replace it.
        velko_expr length = velko_expr_make_assign(env, d, integer(1));
        switch (c.length) {
            case Length::fixed:
                break;
            case Length::uncertain:
                length = velko_expr_make_in_assign(env, d, velko_expr_make_closed_interval(env, integer(1), integer(3)));
                break;
            case Length::flexible:
                length = velko_expr_make_and(env, velko_expr_make_ge(env, d, integer(1)),
                                             velko_expr_make_le(env, d, integer(3)));
                break;
        }
        // An effect at a single point: the time goes in as a point interval, which the refusal
        // prints as one bracketed time such as [end - 2].
        velko_expr effect = velko_expr_make_temporal_expression(env, velko_expr_make_point_interval(env, time),
                                                                velko_expr_make_assign(env, gref, yes()));
        velko_expr expressions[] = {length, effect};
        // Without the reset, a row that is wrongly accepted could still show the message of the
        // row before it.
        velko_reset_error_message();
        velko_action a = velko_action_new(env, "a", nullptr, 0, nullptr, 0, expressions, 2, nullptr, 0);
        // An empty refusal marks a row that has to be taken. On that path a real action exists and
        // is destroyed; on the other there is an error handle, and what is compared is the
        // message.
        if (c.refusal.empty()) {
            EXPECT_FALSE(velko_action_is_error(a)) << last_error();
            velko_action_destroy(a);
        } else {
            EXPECT_TRUE(velko_action_is_error(a));
            // The reason is the same as the reader's, but the error kind differs and there is no
            // line, as the action was not made from a text.
            EXPECT_EQ(last_error(), "InvalidParameterError: in action a: " + c.refusal);
        }
    }
    // The fluent and its type are released after the loop because gref, which stands in each
    // effect, refers to the fluent.
    velko_fluent_destroy(g);
    velko_type_destroy(boolean);
}

// A time or a length that reads a constant or a static value is judged by
// the value the reader knows once names are resolved, with the text every
// component gives; what numbers alone show keeps its line. The anchor may
// stand on either side of a comparison, and a member action of a type is
// judged as any other.
TEST_F(ActionTimesTest, TheAnmlReaderJudgesTimesAndLengthsByTheValuesItKnows) {
    const std::string head =
        "constant integer k := 3; constant integer two := 2;\n"
        "fluent boolean g; fluent boolean done; fluent float [0, 9] len;\n";
    const std::string tail = "[start] g := true; [start] done := false; [start] len := 0.5; goal [end] done;\n";
    // Closes the body with the effect that reaches the goal, so that a case has to write no more
    // than the statement it is about.
    auto action = [&](const std::string& body) {
        return head + "action a() { " + body + " [end] done := true; };\n" + tail;
    };
    // Prefix of the refusals that depend on a named value. They carry no line, unlike those that
    // the numbers in the text show by themselves, for which at_line or a spelled-out ParserError
    // is used.
    const std::string refused = "InvalidParameterError: in action a: ";
    // A type R with a member fluent m no effect writes and the member action
    // a, objects r and s, and the start values given.
    auto member = [&](const std::string& values, const std::string& body) {
        // Gives the part after head, so the caller puts head in front. There are two objects
        // because the action is judged for both: with duration 2, r.m at 1 and s.m at 3, [start +
        // m] is refused on account of s alone, while 1 and 2 are both taken.
        return "type R with { fluent integer m; action a() { " + body + " }; };\ninstance R r, s;\n" + values +
               "\n" + tail;
    };
    // Pairs of a whole text and its error, "" when it must read. Lengths count at their shortest
    // where that is the hard case: with :in [1, k] and k at 3, start + 3/2 is refused since the
    // step may last 1; with a duration from 1 to 5, a containment lasting duration - 3 would last
    // -2. Division of integers gives a whole quotient, so 4 / (1 / 2) divides by 0. Where an
    // effect changes the fluent, as dl goes from 2 to 5, no verdict is given while reading.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {action("duration := 2; [start + k] g;"), refused + "[start + k] lies after the action's end"},
        {action("duration := 2; [end - k] g := true;"), refused + "[end - k] lies before the action's start"},
        {action("duration := len; [start + 1] g;"), refused + "[start + 1] lies after the action's end"},
        {action("duration := two; [start + k] g;"), refused + "[start + k] lies after the action's end"},
        {action("duration :in [1, k]; [start + 1] g;"), ""},
        {action("duration :in [1, k]; [start + k] g;"), refused + "[start + k] lies after the action's end"},
        {action("duration :in [1, k]; [start + 3/2] g;"), refused + "[start + 3/2] lies after the action's end"},
        {action("2 == duration; [start + 3] g;"), at_line("[start + 3]" + kAfter, 3)},
        {action("3 > duration; [start + 3] g;"), at_line("[start + 3]" + kAfter, 3)},
        {action("duration := 2; [start + len] g;"), ""},
        // A start value that divides integers holds their quotient: 0 here.
        {head + "action a() { duration := 1/4; [start + len] g; [end] done := true; };\n"
                "[start] g := true; [start] done := false; [start] len := 1/2; goal [end] done;\n",
         ""},
        {head + "type R with { action a() { duration := 2; [start + k] g; }; };\ninstance R r;\n" + tail,
         refused + "[start + k] lies after the action's end"},
        // A member action reads static values of the problem and of its
        // object, and constants of its object, each object by its own.
        {head + "type R with { action a() { duration := 1/4; [start + len] g; }; };\ninstance R r;\n" + tail,
         refused + "[start + len] lies after the action's end"},
        {head + "type R with { action a() { duration := len - 1; }; };\ninstance R r;\n" + tail,
         refused + "the duration len - 1 is negative"},
        {head + member("[start] r.m := 3;", "duration := 2; [start + m] g;"),
         refused + "[start + m] lies after the action's end"},
        {head + member("[start] r.m := 1; [start] s.m := 3;", "duration := 2; [start + m] g;"),
         refused + "[start + m] lies after the action's end"},
        {head + member("[start] r.m := 1; [start] s.m := 2;", "duration := 2; [start + m] g;"), ""},
        {head + member("[start] r.m := 2; [start] s.m := 1;", "duration :in [m, 1];"),
         refused + "the duration [m, 1] holds no length"},
        {head + "type R with { constant integer c; action a() { duration := 2; [end - c] g; }; };\n"
                "instance R r;\nr.c := 3;\n" + tail,
         refused + "[end - c] lies before the action's start"},
        {head + "type R with { constant integer c; action a() { duration := 2; [end - c] g; }; };\n"
                "instance R r;\nr.c := 1;\n" + tail,
         ""},
        {head + "type R;\nfluent integer n(R x);\ninstance R r, s;\n[start] n(r) := 1; [start] n(s) := 3;\n"
                "action a(R x) { duration := 2; [start + n(x)] g; };\n" + tail,
         refused + "[start + n(x)] lies after the action's end"},
        // Lengths no step can take.
        {action("duration := -1/2;"), "ParserError: in action a: the duration -1/2 is negative at line 3"},
        {action("duration :in [1, 1/4];"), "ParserError: in action a: the duration [1, 1/4] holds no length at line 3"},
        {action("duration >= 3 and duration <= 1;"),
         "ParserError: in action a: the duration [3, 1] holds no length at line 3"},
        {action("duration > 1 and 1 >= duration;"),
         "ParserError: in action a: the duration (1, 1] holds no length at line 3"},
        {action("duration :in [k, 1];"), refused + "the duration [k, 1] holds no length"},
        {action("duration := two - k;"), refused + "the duration two - k is negative"},
        {action("duration :in [0, 1];"), ""},
        // An interval that holds no point asks nothing, wherever it lies.
        {action("duration := 2; [start - 1, start - 1) g;"), ""},
        {action("duration := 2; [end + 1, end + 1) g;"), ""},
        {action("duration := 2; (start + k, start + k) g;"), ""},
        {action("duration := 2; (start, start) contains g;"), ""},
        {action("duration := 2; [start + k, end + 1) g;"), ""},
        // A start value is one however it is given: by a forall, timed or
        // not, over one type or several, untimed, or at 0.
        {head + "type R;\ninstance R r1, r2;\nfluent integer v(R r);\n[start] forall (R r) { v(r) := 3; };\n" +
             "action a() { duration := 1; [start + v(r1)] g; };\n" + tail,
         refused + "[start + v(r1)] lies after the action's end"},
        {head + "type R;\ninstance R r1, r2;\nfluent integer v(R r);\nforall (R r) { [start] v(r) := -1; };\n" +
             "action a() { duration := v(r1); };\n" + tail,
         refused + "the duration v(r1) is negative"},
        {head + "type R; type S;\ninstance R r1; instance S s1;\nfluent integer v(R r, S s);\n" +
             "[start] forall (R r, S s) { v(r, s) := 3; };\naction a() { duration := 1; [end - v(r1, s1)] g; };\n" +
             tail,
         refused + "[end - v(r1, s1)] lies before the action's start"},
        {head + "fluent integer n;\nn := 3;\naction a() { duration := 1; [start + n] g; };\n" + tail,
         refused + "[start + n] lies after the action's end"},
        {head + "fluent integer n;\n[0] n := 3;\naction a() { duration := 1; [start + n] g; };\n" + tail,
         refused + "[start + n] lies after the action's end"},
        // The problem's statements are timed from the plan's start on; a
        // window holding no point asks nothing, wherever it lies.
        {action("duration := 1;") + "[-1] g := true;\n", "ParserError: in the problem: [-1] lies before the plan's start at line 5"},
        {action("duration := 1;") + "[start - 1/2] g;\n",
         "ParserError: in the problem: [start - 1/2] lies before the plan's start at line 5"},
        {action("duration := 1;") + "[-1, 5] g;\n", "ParserError: in the problem: [-1, 5] lies before the plan's start at line 5"},
        {action("duration := 1;") + "(-1, end] g;\n",
         "ParserError: in the problem: (-1, end] lies before the plan's start at line 5"},
        {action("duration := 1;") + "[k - 4] g := true;\n", "InvalidParameterError: in the problem: [k - 4] lies before the plan's start"},
        {action("duration := 1;") + "[two - k, 5] contains g;\n",
         "InvalidParameterError: in the problem: [two - k, 5] lies before the plan's start"},
        {action("duration := 1;") + "[-1, -1) g;\n", ""},
        {action("duration := 1;") + "[0, 5] g;\n", ""},
        // A containment lasts no less than nothing.
        {action("duration := 1;") + "[0, 10] contains [-1] g;\n",
         "ParserError: in the problem: the length -1 of the containment [0, 10] is negative at line 5"},
        {action("duration := 1;") + "[0, 10] contains [two - k] g;\n",
         "InvalidParameterError: in the problem: the length two - k of the containment [0, 10] is negative"},
        {action("duration := 2; [start, end] contains [-1/2] g;"),
         "ParserError: in action a: the length -1/2 of the containment [start, end] is negative at line 3"},
        {action("duration := 2; [start, end] contains [two - k] g;"),
         refused + "the length two - k of the containment [start, end] is negative"},
        // A length that reads the duration is read at the lengths the action
        // may take; one read from a fluent effects change is left to each step.
        {action("duration := 2; [start, end] contains [duration - 3] g;"),
         "ParserError: in action a: the length duration - 3 of the containment [start, end] is negative at line 3"},
        {action("duration >= 1 and duration <= 5; [start, end] contains [duration - 3] g;"),
         "ParserError: in action a: the length duration - 3 of the containment [start, end] is negative at line 3"},
        {action("duration := two; [start, end] contains [duration - 3] g;"),
         refused + "the length duration - 3 of the containment [start, end] is negative"},
        {head + "fluent integer sl;\n[start] sl := 2;\n"
                "action a() { duration := sl; [start, end] contains [duration - 3] g; [end] done := true; };\n" + tail,
         refused + "the length duration - 3 of the containment [start, end] is negative"},
        {action("duration := 4; [start, end] contains [duration - 3] g;"), ""},
        {head + "fluent integer dl;\n[start] dl := 2;\naction w() { duration := 1; [end] dl := 5; };\n"
                "action a() { duration := dl; [start, end] contains [duration - 3] g; [end] done := true; };\n" + tail,
         ""},
        // A division by 0, in a time, a length or a value.
        {action("duration := 1/0;"), "ParserError: in action a: 1/0 divides by zero at line 3"},
        {action("duration := 1; [end] len := 4 / (2 - 2);"), "ParserError: in action a: 4 / (2 - 2) divides by zero at line 3"},
        {action("duration := 1; [end] len := 4 / 0;"), "ParserError: in action a: 4/0 divides by zero at line 3"},
        {action("duration := 1; [end] len := 4 / (1 / 2);"),
         "ParserError: in action a: 4 / (1/2) divides by zero at line 3"},
        // Judged before names are resolved: a name is shown as written.
        {action("duration := 1; [end] len := k / 0;"), "ParserError: in action a: k / 0 divides by zero at line 3"},
        {action("duration := 1; [end] len := (k + 1) / 0;"),
         "ParserError: in action a: (k + 1) / 0 divides by zero at line 3"},
        {action("duration := 1; [end] len := 4 / (two - 2) + k / (1 - 1);"),
         "ParserError: in action a: k / (1 - 1) divides by zero at line 3"},
        {action("duration := 1;") + "[start] len := k / 0;\n",
         "ParserError: in the problem: k / 0 divides by zero at line 5"},
        {action("duration := 1/(k - 3);"), refused + "1 / (k - 3) divides by zero"},
        {action("duration := 1; [end] len := len / (k - 3);"), refused + "len / (k - 3) divides by zero"},
        {head + "fluent integer z;\n[start] z := 0;\naction a() { duration := 1; [start] g := len / z > 0; };\n" + tail,
         refused + "len / z divides by zero"},
        {head + "type R;\ninstance R r1, r2;\nconstant integer c(R r);\nc(r1) := 1; c(r2) := 0;\n" +
             "action a(R r) { duration := 1; [end] len := 1.0 / c(r); };\n" + tail,
         refused + "1 / c(r) divides by zero"},
        {action("duration := 1;") + "[1/0] g;\n", "ParserError: in the problem: 1/0 divides by zero at line 5"},
        {action("duration := 1;") + "[start] len := 1 / (k - 3);\n",
         "InvalidParameterError: in the problem: 1 / (k - 3) divides by zero"},
    };
    // The whole text is the trace, as the cases have no names of their own and many differ by a
    // single number.
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(refusal(text), expected);
    }
}

// The C interface refuses what numbers show where the action is made, and
// a range of one length prints as a text that reads back.
TEST_F(ActionTimesTest, TheCInterfaceRefusesLengthsNoStepCanTake) {
    // The first half makes actions that have to fail, the second a complete problem whose action
    // has a range holding a single length and which must survive being printed and read again.
    velko_expr d = velko_expr_make_duration_anchor(env);
    // Makes an action with a length and no other statement, so that a failure can come from
    // nothing but the length. The reset keeps the message of one case out of the next.
    auto make = [&](velko_expr length) {
        velko_expr expressions[] = {length};
        velko_reset_error_message();
        return velko_action_new(env, "a", nullptr, 0, nullptr, 0, expressions, 1, nullptr, 0);
    };
    // One case for each way of giving a length: an assignment below 0, a closed range from 1 down
    // to 1/4, and two comparisons that ask for at least 3 and at most 1. The last is reported as
    // the interval [3, 1], although no interval was written.
    const std::vector<std::pair<velko_expr, std::string>> refused = {
        {velko_expr_make_assign(env, d, rational(-1, 2)), "the duration -1/2 is negative"},
        {velko_expr_make_in_assign(env, d, velko_expr_make_closed_interval(env, integer(1), rational(1, 4))),
         "the duration [1, 1/4] holds no length"},
        {velko_expr_make_and(env, velko_expr_make_ge(env, d, integer(3)), velko_expr_make_le(env, d, integer(1))),
         "the duration [3, 1] holds no length"},
    };
    for (const auto& [length, expected] : refused) {
        SCOPED_TRACE(expected);
        // The handle is not kept, because an error is the expected outcome; the message is then
        // read before the next call to make clears it.
        EXPECT_TRUE(velko_action_is_error(make(length)));
        EXPECT_EQ(last_error(), "InvalidParameterError: in action a: " + expected);
    }

    velko_type boolean = velko_boolean_type(env);
    // done is false at the start and a goal at the end, and the action's end effect is its one
    // source, which makes a small but complete problem around the range.
    velko_fluent done = velko_fluent_new(env, "done", boolean, nullptr, 0, nullptr, 0);
    velko_expr done_ref = velko_expr_make_fluent_reference(env, done, nullptr, 0);
    velko_expr start = velko_expr_make_point_interval(env, velko_expr_make_start_anchor(env));
    velko_expr end = velko_expr_make_point_interval(env, velko_expr_make_end_anchor(env));
    // The range after `duration :in` is a point interval here, with 1/4 as its sole length, where
    // the cases above use a closed interval with two bounds.
    velko_expr body[] = {velko_expr_make_in_assign(env, d, velko_expr_make_point_interval(env, rational(1, 4))),
                         velko_expr_make_temporal_expression(env, end, velko_expr_make_assign(env, done_ref, yes()))};
    velko_action a = velko_action_new(env, "a", nullptr, 0, nullptr, 0, body, 2, nullptr, 0);
    ASSERT_FALSE(velko_action_is_error(a)) << last_error();
    // A start value and a goal: a temporal expression around an assignment sets the fluent, while
    // one around the plain reference asks for it.
    velko_expr statements[] = {velko_expr_make_temporal_expression(env, start, velko_expr_make_assign(env, done_ref, no())),
                               velko_expr_make_temporal_expression(env, end, done_ref)};
    velko_fluent fluents[] = {done};
    velko_action actions[] = {a};
    // The lists go in as pointer and count pairs, so a count has to be changed together with its
    // array; a null pointer with 0 stands for an empty list.
    velko_problem p = velko_problem_new(env, actions, 1, fluents, 1, nullptr, 0, nullptr, 0, nullptr, 0, statements, 2);
    ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
    // The text is kept in a string of its own so that it can be shown if reading it back fails.
    const std::string text = take(velko_problem_get_anml(p));
    std::string error;
    // Read in the same environment while the first problem, its action and its fluent are still
    // alive. An empty error is the whole check; the two problems are not compared.
    velko_problem back = read_anml(text, error);
    EXPECT_EQ(error, "") << text;
    if (!velko_problem_is_error(back)) velko_problem_destroy(back);
    velko_problem_destroy(p);
    velko_action_destroy(a);
    velko_fluent_destroy(done);
    velko_type_destroy(boolean);
}

// A statement the C interface's maker is given without a time is the same
// statement at the start: the action is the one made with it at the start,
// beside every kind of length, and every planner plans it, each plan
// validating (the forward planner passed over it, planning a step that
// never met an untimed condition or never made an untimed effect).
TEST_F(ActionTimesTest, TheCInterfaceMakesAnUntimedStatementOneAtTheStart) {
    velko_type boolean = velko_boolean_type(env);
    // Bounds n to 0 up to 5. It starts at 0 and the action under test adds 1, so one step leaves
    // it well inside the range and the bounds decide nothing here.
    velko_type number = velko_integer_type_lub(env, 0, 5);
    // The order matters: the references below are taken by index, and the array is passed on whole
    // to velko_problem_new with a count of 5.
    velko_fluent fluents[] = {velko_fluent_new(env, "g", boolean, nullptr, 0, nullptr, 0),
                              velko_fluent_new(env, "h", boolean, nullptr, 0, nullptr, 0),
                              velko_fluent_new(env, "p", boolean, nullptr, 0, nullptr, 0),
                              velko_fluent_new(env, "q", boolean, nullptr, 0, nullptr, 0),
                              velko_fluent_new(env, "n", number, nullptr, 0, nullptr, 0)};
    velko_expr g = velko_expr_make_fluent_reference(env, fluents[0], nullptr, 0);
    velko_expr h = velko_expr_make_fluent_reference(env, fluents[1], nullptr, 0);
    velko_expr p = velko_expr_make_fluent_reference(env, fluents[2], nullptr, 0);
    velko_expr q = velko_expr_make_fluent_reference(env, fluents[3], nullptr, 0);
    velko_expr n = velko_expr_make_fluent_reference(env, fluents[4], nullptr, 0);
    velko_expr d = velko_expr_make_duration_anchor(env);
    // Wraps a condition or an effect at a single time. at_start and at_end build on it, and
    // at_start gives the timed twin that the untimed statement is compared with.
    auto at = [&](velko_expr time, velko_expr what) {
        return velko_expr_make_temporal_expression(env, velko_expr_make_point_interval(env, time), what);
    };
    auto at_start = [&](velko_expr what) { return at(velko_expr_make_start_anchor(env), what); };
    auto at_end = [&](velko_expr what) { return at(velko_expr_make_end_anchor(env), what); };
    // mk() makes p, which the condition form needs first.
    velko_expr mk_body[] = {velko_expr_make_assign(env, d, integer(1)), at_end(velko_expr_make_assign(env, p, yes()))};
    // Made once and used in the problem of each combination, so it is destroyed after the loops
    // and not inside them.
    velko_action mk = velko_action_new(env, "mk", nullptr, 0, nullptr, 0, mk_body, 2, nullptr, 0);
    ASSERT_FALSE(velko_action_is_error(mk)) << last_error();
    // The statements given without a time: an effect on h, a condition on p, and an effect that
    // reads the fluent it writes. The last shows whether the effect is applied once, as n has to
    // go from 0 to 1.
    const std::vector<std::pair<std::string, velko_expr>> forms = {
        {"effect", velko_expr_make_assign(env, h, yes())},
        {"condition", p},
        {"number", velko_expr_make_assign(env, n, velko_expr_make_plus(env, n, integer(1)))},
    };
    // What stands beside the untimed statement. The last entry has a fixed length of 2 and an
    // effect at start + 1, strictly between the ends, so the action has a time to handle besides
    // its start and its end.
    const std::vector<std::pair<std::string, std::vector<velko_expr>>> lengths = {
        {"fixed", {velko_expr_make_assign(env, d, integer(2))}},
        {"uncertain", {velko_expr_make_in_assign(env, d, velko_expr_make_closed_interval(env, integer(1), integer(2)))}},
        {"flexible", {velko_expr_make_and(env, velko_expr_make_ge(env, d, integer(1)), velko_expr_make_le(env, d, integer(3)))}},
        {"inner times",
         {velko_expr_make_assign(env, d, integer(2)),
          at(velko_expr_make_plus(env, velko_expr_make_start_anchor(env), integer(1)), velko_expr_make_assign(env, q, yes()))}},
    };
    // The last of the seven slots is a placeholder that holds the goal belonging to the form; it
    // is overwritten in each round before the problem is made.
    velko_expr statements[] = {
        at_start(velko_expr_make_assign(env, g, no())), at_start(velko_expr_make_assign(env, h, no())),
        at_start(velko_expr_make_assign(env, p, no())), at_start(velko_expr_make_assign(env, q, no())),
        at_start(velko_expr_make_assign(env, n, integer(0))), at_end(g), at_end(yes()),
    };
    for (const auto& [form, untimed] : forms) {
        for (const auto& [length, written] : lengths) {
            SCOPED_TRACE(form + " beside a " + length + " length");
            // A copy, because the entry in lengths is used again for the next form and must not
            // gather the statements of this one.
            std::vector<velko_expr> body = written;
            body.push_back(at_end(velko_expr_make_assign(env, g, yes())));
            // Copied before the untimed statement goes in, so the two bodies are the same up to
            // their last entry: there one has the bare statement and the other the same statement
            // at the start.
            std::vector<velko_expr> timed = body;
            body.push_back(untimed);
            timed.push_back(at_start(untimed));
            velko_reset_error_message();
            velko_action a = velko_action_new(env, "a", nullptr, 0, nullptr, 0, body.data(), static_cast<int>(body.size()),
                                              nullptr, 0);
            ASSERT_FALSE(velko_action_is_error(a)) << last_error();
            velko_action same = velko_action_new(env, "a", nullptr, 0, nullptr, 0, timed.data(),
                                                 static_cast<int>(timed.size()), nullptr, 0);
            // Compares the actions themselves, before any planner runs, so a mismatch here tells a
            // fault in making the action from one in planning it.
            EXPECT_EQ(velko_action_equality(a, same), 1);
            velko_action_destroy(same);
            // The goal asks for what the effect and the number make.
            statements[6] = form == "effect"   ? at_end(h)
                            : form == "number" ? at_end(velko_expr_make_equals(env, n, integer(1)))
                                               : at_end(yes());
            // mk is offered in all forms although the condition form is the one that needs it; a
            // plan for the others can do without it.
            velko_action actions[] = {mk, a};
            velko_problem problem = velko_problem_new(env, actions, 2, fluents, 5, nullptr, 0, nullptr, 0, nullptr, 0,
                                                      statements, 7);
            ASSERT_FALSE(velko_problem_is_error(problem)) << last_error();
            // These two planners return timed plans directly, while the two below return another
            // kind of plan that is first turned into a timed one. All four end up in one list so
            // that the checks are written once.
            std::vector<std::pair<std::string, velko_ttplan>> plans = {{"ftp", velko_do_ftp_planning(problem)},
                                                                      {"smt", velko_do_smt_planning(problem, 12)}};
            for (auto planner : {&velko_do_tsimple_planning, &velko_do_iw_planning}) {
                velko_potplan plan = planner(problem);
                // The planners are told apart by comparing function pointers, since the loop
                // variable carries no name to show in a failure.
                const std::string name = planner == &velko_do_iw_planning ? "iw" : "tsimple";
                ASSERT_FALSE(velko_potplan_is_error(plan)) << name << ": " << last_error();
                // The timed plan stays in use after its source is destroyed on the next line; it
                // is released later, with the others in the list.
                plans.emplace_back(name, velko_ttplan_from_potplan(plan));
                velko_potplan_destroy(plan);
            }
            for (const auto& [name, plan] : plans) {
                // The handles are tested here and not where the plans are made, so a failure of
                // any planner is reported under its name.
                ASSERT_FALSE(velko_ttplan_is_error(plan)) << name << ": " << last_error();
                const std::string text = take(velko_ttplan_get_string(plan));
                // The validator answers 1 for a valid plan and 0 for an invalid one, and -1 when
                // it raises; comparing with 1 keeps a raised error from passing as true.
                EXPECT_EQ(velko_ttplan_validate(problem, plan), 1) << name << "\n" << text;
                // p is false at the start and mk is the one action that makes it true. A plan for
                // this form without mk() would mean that the untimed condition was passed over.
                if (form == "condition") {
                    EXPECT_NE(text.find("mk()"), std::string::npos) << name << "\n" << text;
                }
                velko_ttplan_destroy(plan);
            }
            // Released before the action, as the problem was made from it; the fluents and mk live
            // on for the next round.
            velko_problem_destroy(problem);
            velko_action_destroy(a);
        }
    }
    // The shared handles go last: the action, then the fluents it refers to, then the types of the
    // fluents.
    velko_action_destroy(mk);
    for (velko_fluent f : fluents) velko_fluent_destroy(f);
    velko_type_destroy(number);
    velko_type_destroy(boolean);
}

// PDDL writes no time but an action's start and end: every length and form
// of its durations reads.
TEST_F(ActionTimesTest, ThePddlReaderTakesTheStartAndEndOfEveryLength) {
    // One fixed length and one flexible range, the latter with the same bounds of 1 and 3 as in
    // length_text.
    for (const std::string duration : {"(= ?duration 1)", "(and (>= ?duration 1) (<= ?duration 3))"}) {
        SCOPED_TRACE(duration);
        // The action has a condition at the start, one over its whole length and one at the end,
        // and effects at both ends, so all the times the form offers are read in one go.
        const std::string domain = write("domain.pddl",
                                         "(define (domain d) (:requirements :durative-actions) (:predicates (g) (h))\n"
                                         "(:durative-action a :parameters () :duration " +
                                             duration +
                                             "\n :condition (and (at start (h)) (over all (h)) (at end (h)))\n"
                                             " :effect (and (at start (not (g))) (at end (g)))))\n");
        const std::string problem = write("problem.pddl",
                                          "(define (problem p) (:domain d) (:init (h)) (:goal (g)))\n");
        // Reading without an error is the whole claim; no plan is asked for.
        velko_problem p = velko_parse_pddl(env, domain.c_str(), problem.c_str());
        EXPECT_FALSE(velko_problem_is_error(p)) << last_error();
        if (!velko_problem_is_error(p)) velko_problem_destroy(p);
    }
}

// A condition over an interval that holds no point for the action's length.
struct EmptyCase {
    // Placed as it stands before the condition g, so it may end in "contains" to turn the
    // condition into a containment.
    std::string interval;
    // Whether it holds no point at length 2 (else it holds one, and g,
    // false throughout, leaves no plan).
    bool empty;
};

// Adds a problem in which an interval decides alone whether a plan exists, and ways to check that
// through the planners and through a plan written by hand.
class EmptyIntervalTest : public ActionTimesTest {
protected:
    // No effect makes g true, so the action can be applied just when its condition asks nothing,
    // and the goal done needs the action. Finding a plan is thereby the same as finding the
    // interval empty. A text that fails to read is reported here, but callers still have to test
    // the handle.
    velko_problem read_problem(const std::string& interval, const std::string& duration = "duration := 2;") {
        std::string error;
        velko_problem p = read_anml("fluent boolean g; fluent boolean done;\n"
                                    "action a() { " + duration + " " +
                                        interval +
                                        " g; [end] done := true; };\n"
                                        "[start] g := false; [start] done := false; goal [end] done;\n",
                                    error);
        EXPECT_EQ(error, "");
        return p;
    }
    // Every planner plans `p`, each plan validating, or none does.
    void expect_every_planner(velko_problem p, bool plans_found) {
        // (planner, its plan as timed steps, or none).
        std::vector<std::pair<std::string, std::optional<velko_ttplan>>> plans;
        // Needed for the last check of this function, which asserts that no planner left a
        // message.
        velko_reset_error_message();
        // Files a plan under its planner's name and turns an error handle into an empty optional,
        // so that finding no plan can be compared with what the caller expects.
        auto timed = [&](const std::string& name, velko_ttplan plan) {
            if (velko_ttplan_is_error(plan)) {
                plans.emplace_back(name, std::nullopt);
            } else {
                plans.emplace_back(name, plan);
            }
        };
        timed("ftp", velko_do_ftp_planning(p));
        // An action of uncertain length takes the SMT planner a horizon of 6.
        timed("smt", velko_do_smt_planning(p, 6));
        // These planners have a result type of their own, so a failure is recorded here already; a
        // plan that was found is converted and takes the same path as the other two.
        for (auto planner : {&velko_do_tsimple_planning, &velko_do_iw_planning}) {
            velko_potplan plan = planner(p);
            const std::string name = planner == &velko_do_iw_planning ? "iw" : "tsimple";
            if (velko_potplan_is_error(plan)) {
                plans.emplace_back(name, std::nullopt);
                continue;
            }
            timed(name, velko_ttplan_from_potplan(plan));
            // The converted plan is kept in the list, so its source can go at once.
            velko_potplan_destroy(plan);
        }
        // All planners have run by now, which lets one that differs from the rest be reported
        // without hiding the results of the others.
        for (const auto& [name, plan] : plans) {
            SCOPED_TRACE(name);
                EXPECT_EQ(plan.has_value(), plans_found);
            if (!plan) continue;
            // The plan's text is added to the message and is needed when the validator says
            // anything but 1; the plan is destroyed after that.
            EXPECT_EQ(velko_ttplan_validate(p, *plan), 1) << take(velko_ttplan_get_string(*plan));
            velko_ttplan_destroy(*plan);
        }
        // Finding no plan is an outcome and not a failure: the planners return an error handle
        // then, but must leave no message. A refusal or an internal error would show up here.
        EXPECT_EQ(last_error(), "<none>");
    }
    // Reads a plan written by hand for p and returns the validator's number unchanged, so that a
    // test can tell a rejected plan, 0, from a raised error, -1.
    int verdict(velko_problem p, const std::string& text) {
        velko_ttplan plan = velko_parse_ttplan(p, write("plan.txt", text).c_str());
        EXPECT_FALSE(velko_ttplan_is_error(plan)) << last_error();
        const int v = velko_ttplan_validate(p, plan);
        velko_ttplan_destroy(plan);
        return v;
    }
};

// Worked at length 2, start + 1 and end - 1 both fall on 1. With either bracket open there is no
// point left, while the closed [1, 1] holds the time 1 and is the one entry that leaves no plan.
const std::vector<EmptyCase>& empty_cases() {
    static const std::vector<EmptyCase> cases = {
        {"[start + 1, end - 1)", true},
        {"(start + 1, end - 1]", true},
        {"(start + 1, end - 1)", true},
        {"[start, start)", true},
        {"[start - 1, start - 1)", true},
        {"[end + 1, end + 1)", true},
        {"[start + 1, end - 1]", false},
    };
    return cases;
}

// Uses a plan written by hand, so the validator is tested by itself, whatever the planners do with
// the same intervals.
TEST_F(EmptyIntervalTest, TheValidatorAsksNothingOverAnIntervalWithoutPoints) {
    for (const EmptyCase& c : empty_cases()) {
        SCOPED_TRACE(c.interval);
        velko_problem p = read_problem(c.interval);
        ASSERT_FALSE(velko_problem_is_error(p));
        // The length in the plan has to be the action's fixed 2. The goal is reached in all cases,
        // so a 0 comes from the condition on g.
        EXPECT_EQ(verdict(p, "0: a() [2]\n"), c.empty ? 1 : 0);
        velko_problem_destroy(p);
    }
}

// Complements the test above: a planner that asked for g over an empty interval would find no
// plan, and one that ignored the closed interval would find a plan that must not exist.
TEST_F(EmptyIntervalTest, EveryPlannerPlansPastAnIntervalWithoutPointsAndItsPlanValidates) {
    for (const EmptyCase& c : empty_cases()) {
        SCOPED_TRACE(c.interval);
        velko_problem p = read_problem(c.interval);
        ASSERT_FALSE(velko_problem_is_error(p));
        // Where the interval holds a point, g never holds: no plan.
        expect_every_planner(p, c.empty);
        velko_problem_destroy(p);
    }
}

// In an action of uncertain length, an interval that holds no point at any
// length asks nothing either: it is not moved to the earliest end, where it
// would hold one.
TEST_F(EmptyIntervalTest, AnUncertainLengthKeepsAnIntervalWithoutPointsEmpty) {
    // All three are empty at lengths 1 and 2 alike, because their bounds coincide and at least one
    // is open. The last one is a containment, so both kinds of condition are covered.
    for (const std::string interval : {"[end + 1, end + 1)", "[start - 1, start - 1)", "(start, start) contains"}) {
        SCOPED_TRACE(interval);
        velko_problem p = read_problem(interval, "duration :in [1, 2];");
        ASSERT_FALSE(velko_problem_is_error(p));
        expect_every_planner(p, true);
        velko_problem_destroy(p);
    }
}

// A containment window that holds no point asks nothing either: every
// planner plans past it and the validator takes those plans.
TEST_F(EmptyIntervalTest, AContainmentWindowWithoutPointsAsksNothing) {
    // A containment asks for g at some time in its window. g is false throughout, so the closed
    // window at start + 1, which holds one point, cannot be satisfied, while the empty ones ask
    // for nothing.
    for (const EmptyCase& c : std::vector<EmptyCase>{{"(start, start) contains", true},
                                                     {"(start + 1, start + 1) contains", true},
                                                     {"[end + 1, end + 1) contains", true},
                                                     {"[start - 1, start - 1) contains", true},
                                                     {"[start + 1, start + 1] contains", false}}) {
        SCOPED_TRACE(c.interval);
        velko_problem p = read_problem(c.interval);
        ASSERT_FALSE(velko_problem_is_error(p));
        // Checked by hand first, as the planners' verdicts below are measured against the same
        // flag.
        EXPECT_EQ(verdict(p, "0: a() [2]\n"), c.empty ? 1 : 0);
        // The forward planner refuses a containment that asks something
        // inside an action: no plan either way.
        for (auto planner : {+[](velko_problem q) { return velko_do_ftp_planning(q); },
                             +[](velko_problem q) { return velko_do_smt_planning(q, 5); }}) {
            velko_ttplan plan = planner(p);
            // An error is expected exactly where the window holds a point. Unlike
            // expect_every_planner, no claim is made here about the message, since one planner
            // refuses such a window outright.
            EXPECT_EQ(velko_ttplan_is_error(plan), !c.empty) << last_error();
            // Drops that message so that it cannot be printed with the failure of a later planner;
            // it comes after the check above because that check shows it.
            velko_reset_error_message();
            if (velko_ttplan_is_error(plan)) continue;
            EXPECT_EQ(velko_ttplan_validate(p, plan), 1) << take(velko_ttplan_get_string(plan));
            velko_ttplan_destroy(plan);
        }
        // The same expectation for the planners with the other plan type; their plans are
        // converted before the validator sees them.
        for (auto planner : {&velko_do_tsimple_planning, &velko_do_iw_planning}) {
            velko_potplan plan = planner(p);
            EXPECT_EQ(velko_potplan_is_error(plan), !c.empty) << last_error();
            velko_reset_error_message();
            if (velko_potplan_is_error(plan)) continue;
            velko_ttplan timed = velko_ttplan_from_potplan(plan);
            EXPECT_EQ(velko_ttplan_validate(p, timed), 1);
            velko_ttplan_destroy(timed);
            velko_potplan_destroy(plan);
        }
        velko_problem_destroy(p);
    }
}

// At a length the action may choose, the same interval may hold a point or
// none: below 2, (start + 1, end - 1) asks nothing.
TEST_F(EmptyIntervalTest, AFlexibleLengthAsksOnlyWhereTheIntervalHoldsAPoint) {
    // The length is left to the plan, so emptiness cannot be decided once for the action; it has
    // to be judged for the length of each step.
    std::string error;
    velko_problem p = read_anml("fluent boolean g; fluent boolean done;\n"
                                "action a() { duration >= 1 and duration <= 3; (start + 1, end - 1) g;"
                                " [end] done := true; };\n"
                                "[start] g := false; [start] done := false; goal [end] done;\n",
                                error);
    ASSERT_EQ(error, "");
    // At 3/2 the interval would run from 1 to 1/2, and at 2 from 1 to 1 with both ends open: no
    // point in either. At 5/2 it runs from 1 to 3/2 and holds points where g is false, so that
    // plan is rejected.
    EXPECT_EQ(verdict(p, "0: a() [3/2]\n"), 1);
    EXPECT_EQ(verdict(p, "0: a() [2]\n"), 1);
    EXPECT_EQ(verdict(p, "0: a() [5/2]\n"), 0);
    // As g is false throughout, a valid plan has to give the action a length of at most 2. The
    // validator's answer of 1 therefore shows that the planner chose one.
    velko_ttplan ftp = velko_do_ftp_planning(p);
    ASSERT_FALSE(velko_ttplan_is_error(ftp)) << last_error();
    EXPECT_EQ(velko_ttplan_validate(p, ftp), 1);
    velko_ttplan_destroy(ftp);
    velko_ttplan smt = velko_do_smt_planning(p, 5);
    ASSERT_FALSE(velko_ttplan_is_error(smt)) << last_error();
    EXPECT_EQ(velko_ttplan_validate(p, smt), 1);
    velko_ttplan_destroy(smt);
    // Here a missing plan fails the test outright, because the range does contain lengths at which
    // the interval is empty.
    for (auto planner : {&velko_do_tsimple_planning, &velko_do_iw_planning}) {
        velko_potplan plan = planner(p);
        ASSERT_FALSE(velko_potplan_is_error(plan)) << last_error();
        velko_ttplan timed = velko_ttplan_from_potplan(plan);
        EXPECT_EQ(velko_ttplan_validate(p, timed), 1);
        velko_ttplan_destroy(timed);
        velko_potplan_destroy(plan);
    }
    velko_problem_destroy(p);
}

// A problem read while its constant k is 1, then planned with k set to the
// case's value: every component refuses it by the value k has then, with one
// text, whether k reaches the time through a start value given by a forall,
// a time of the problem, a containment's length or a divisor.
TEST_F(ActionTimesTest, EveryComponentRefusesWhatAConstantSetLateShows) {
    // v takes its start value from k for both objects, so changing k later changes v(r1) and v(r2)
    // too. With k at 1 all the cases below are sound, which lets the texts be read first.
    const std::string head =
        "constant integer k := 1;\ntype R;\ninstance R r1, r2;\nfluent integer v(R r);\n"
        "fluent boolean g; fluent boolean h; fluent integer x;\n"
        "[start] forall (R r) { v(r) := k; };\n[start] g := false; [start] h := false; [start] x := 1;\n";
    // The refusals carry no line: k gets its refused value after the text was read.
    const std::string in_a = "InvalidParameterError: in action a: ";
    const std::string in_problem = "InvalidParameterError: in the problem: ";
    struct LateCase {
        std::string text;
        // Set as the default value of k once the problem is read; the text itself goes on saying
        // 1.
        long k;
        std::string refusal;
    };
    // Values worked through the texts: with k at 3, start + v(r1) is at 3 in an action of length
    // 1; with k at -2, the time k + 1 is -1, before the plan's start; with k at 0, both 4 / k and
    // 2 / v(r2) divide by 0.
    const std::vector<LateCase> cases = {
        {"action a() { duration := 1; [start + v(r1)] h := true; };\n[end] h;\n", 3,
         in_a + "[start + v(r1)] lies after the action's end"},
        {"action a() { duration := v(r1); [end] h := true; };\n[end] h;\n", -1, in_a + "the duration v(r1) is negative"},
        {"action a() { duration := 1; [end] h := true; };\n[end] h;\n[k + 1] g := true;\n", -2,
         in_problem + "[k + 1] lies before the plan's start"},
        {"action a() { duration := 1; [end] h := true; };\n[end] h;\n[0, 10] contains [k] h;\n", -1,
         in_problem + "the length k of the containment [0, 10] is negative"},
        {"action a() { duration := 2; [start, end] contains [k] g; [end] h := true; };\n[end] h;\n", -1,
         in_a + "the length k of the containment [start, end] is negative"},
        {"action a() { duration := 1; [end] x := 4 / k; [end] h := true; };\n[end] h;\n", 0,
         in_a + "4 / k divides by zero"},
        {"action a() { duration := 2 / v(r2); [end] h := true; };\n[end] h;\n", 0, in_a + "2 / v(r2) divides by zero"},
    };
    for (const LateCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        velko_problem p = read_anml(head + c.text, error);
        // Reading has to succeed, as k is still 1 here; a refusal at this point would mean that
        // the case does not test a late value.
        ASSERT_FALSE(velko_problem_is_error(p)) << error;
        // k is the one constant declared in head, so the first one the iterator gives is k. A
        // second constant placed before it would break this step.
        velko_constant_iter constants = velko_problem_get_constants(p);
        velko_constant k = velko_constant_iter_next(constants);
        ASSERT_FALSE(velko_constant_is_error(k)) << last_error();
        // The value is changed through this table and not by a call on the problem, and the checks
        // below rely on the change reaching p. The handles for the table, the constant and the
        // iterator are released before p is used again.
        velko_function_value table = velko_constant_get_value(k);
        ASSERT_EQ(velko_function_value_set_default_value(table, integer(c.k)), 0) << last_error();
        velko_function_value_destroy(table);
        velko_constant_destroy(k);
        velko_constant_iter_destroy(constants);
        velko_reset_error_message();

        // Gives the message of a failed call and clears it, so the next component cannot pass on
        // this one's text. A call that succeeds gives "", which differs from each expected
        // refusal, so a component that lets the value through fails the test.
        auto refusal = [](bool failed) {
            std::string text = failed ? last_error() : "";
            velko_reset_error_message();
            return text;
        };
        velko_ttplan plan = velko_do_ftp_planning(p);
        EXPECT_EQ(refusal(velko_ttplan_is_error(plan)), c.refusal) << "ftp";
        // Expected to have nothing to do; it releases a plan that should not have been found. The
        // same guard follows the other calls below.
        if (!velko_ttplan_is_error(plan)) velko_ttplan_destroy(plan);
        plan = velko_do_smt_planning(p, 5);
        EXPECT_EQ(refusal(velko_ttplan_is_error(plan)), c.refusal) << "smt";
        if (!velko_ttplan_is_error(plan)) velko_ttplan_destroy(plan);
        // Both planners must refuse with the same text as the ones above, although their result
        // has another type and needs its own error test.
        for (auto planner : {&velko_do_tsimple_planning, &velko_do_iw_planning}) {
            velko_potplan po = planner(p);
            EXPECT_EQ(refusal(velko_potplan_is_error(po)), c.refusal) << "tsimple or iw";
            if (!velko_potplan_is_error(po)) velko_potplan_destroy(po);
        }
        // Two components may refuse here: the plan reader, if it checks the problem on its own, or
        // else the validator. Whichever does has to give the same text, so the test does not
        // settle which it is.
        velko_ttplan hand = velko_parse_ttplan(p, write("plan.txt", "0: a() [1]\n").c_str());
        if (velko_ttplan_is_error(hand)) {
            EXPECT_EQ(refusal(true), c.refusal) << "plan reader";
        } else {
            // The refusal has to be a raised error, -1, and not the 0 of an invalid plan: the
            // problem itself is at fault, not the plan.
            EXPECT_EQ(refusal(velko_ttplan_validate(p, hand) == -1), c.refusal) << "validator";
            velko_ttplan_destroy(hand);
        }
        // The two writers signal failure with a null pointer and not with an error handle, so the
        // text is taken just when there is one.
        char* pddl = velko_problem_get_pddl(p);
        EXPECT_EQ(refusal(pddl == nullptr), c.refusal) << "pddl";
        if (pddl != nullptr) take(pddl);
        char* ltl = velko_problem_get_ltl(p);
        EXPECT_EQ(refusal(ltl == nullptr), c.refusal) << "ltl";
        if (ltl != nullptr) take(ltl);
        // The last component to be asked. It makes a new problem, which would have to be destroyed
        // apart from p.
        velko_problem ground = velko_problem_ground(p, 0, 0);
        EXPECT_EQ(refusal(velko_problem_is_error(ground)), c.refusal) << "grounder";
        if (!velko_problem_is_error(ground)) velko_problem_destroy(ground);
        velko_problem_destroy(p);
    }
}

// A divisor only a state makes 0: a step that divides by zero where it
// would apply is not applicable there. The planners search on (or find no
// plan) without failing, and the validator rejects a plan that applies one.
TEST_F(ActionTimesTest, ADivisorAStateMakesZeroLeavesTheStepNotApplicableThere) {
    // A division in an effect at the end, in a condition at the start and in an effect at the
    // start. z is 0 until w has run, so the problem itself is sound and the division fails in some
    // states only.
    const std::vector<std::string> reads = {"[end] x := 4 / z;", "[start] x / z >= 0;", "[start] x := 4 / z;"};
    for (const std::string& read : reads) {
        SCOPED_TRACE(read);
        std::string error;
        // w is the one way to make z other than 0, and h needs a, so a plan has to apply w first
        // and then a.
        velko_problem p = read_anml("fluent boolean h; fluent integer x; fluent integer z;\n"
                                    "action a() { duration := 1; " + read + " [end] h := true; };\n"
                                    "action w() { duration := 1; [end] z := 2; };\n"
                                    "[start] h := false; [start] x := 0; [start] z := 0; [end] h;\n",
                                    error);
        ASSERT_FALSE(velko_problem_is_error(p)) << error;
        // The plan is read against the current p; the number is passed on as it is, so that a
        // raised error, -1, would not be mistaken for the 0 expected below.
        auto verdict = [&](const std::string& text) {
            velko_ttplan plan = velko_parse_ttplan(p, write("plan.txt", text).c_str());
            EXPECT_FALSE(velko_ttplan_is_error(plan)) << last_error();
            const int v = velko_ttplan_validate(p, plan);
            velko_ttplan_destroy(plan);
            return v;
        };
        // a alone divides by 0 and is rejected as a plan, with no error raised. In the second plan
        // w sets z to 2 at time 1 and a starts at 1.01, after that effect: 4 / z is 2, and x / z
        // is 0, which meets >= 0.
        EXPECT_EQ(verdict("0: a() [1]\n"), 0);
        EXPECT_EQ(verdict("0: w() [1]\n1.01: a() [1]\n"), 1);
        // The message is examined below when the forward planner finds no plan, so it must not be
        // left over from the plans checked above.
        velko_reset_error_message();
        velko_ttplan ftp = velko_do_ftp_planning(p);
        // Both outcomes are accepted for this planner: no plan, if it leaves no message, or a plan
        // that validates. A message would show that the division ended the search.
        if (velko_ttplan_is_error(ftp)) {
            EXPECT_EQ(last_error(), "<none>");
        } else {
            EXPECT_EQ(velko_ttplan_validate(p, ftp), 1);
            velko_ttplan_destroy(ftp);
        }
        // These two planners have to find a plan, unlike the one above.
        for (auto planner : {&velko_do_tsimple_planning, &velko_do_iw_planning}) {
            velko_potplan plan = planner(p);
            ASSERT_FALSE(velko_potplan_is_error(plan)) << last_error();
            velko_ttplan timed = velko_ttplan_from_potplan(plan);
            // The whole text is compared, which fixes both the order of the steps and the gap of
            // 0.01 that the conversion leaves between the end of w at 1 and the start of a.
            EXPECT_EQ(take(velko_ttplan_get_string(timed)), "0: w() [1]\n1.01: a() [1]\n");
            EXPECT_EQ(velko_ttplan_validate(p, timed), 1);
            velko_ttplan_destroy(timed);
            velko_potplan_destroy(plan);
        }
        velko_problem_destroy(p);
    }
}

}  // namespace
}  // namespace velko_capi_test
