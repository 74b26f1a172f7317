/* Plans a problem with the forward temporal planner through the C interface
 * and prints the time-triggered plan, one step per line:
 * "<start>: <action>(<arguments>) [<duration>]". Times and durations are
 * exact, so the printed plan reads back as the plan that was found: a
 * decimal where the number has one (2.098), a fraction otherwise (1/3).
 *
 *     velko_example [--log-level N] [problem.anml | domain.pddl problem.pddl]
 *
 * Without a file it plans the rovers problem. --log-level N (0 to 5; 3 shows
 * the planner's progress lines, 4 and 5 more detail) sends the log to
 * standard error. Exit status: 0 with a plan, 2 when the problem has no plan
 * ("no plan" is printed), 1 when reading or planning fails (the error text
 * goes to standard error).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velko.h"

#ifndef VELKO_EXAMPLE_PROBLEM
#define VELKO_EXAMPLE_PROBLEM "rovers.anml"
#endif

static int usage(const char *program) {
    fprintf(stderr, "usage: %s [--log-level N] [problem.anml | domain.pddl problem.pddl]\n", program);
    return 1;
}

static int report_error(void) {
    const char *message = velko_get_last_error_message();
    fprintf(stderr, "%s\n", message != NULL ? message : "unknown error");
    return 1;
}

/* Divides the decimal digits in place by a small divisor (the result keeps
 * no leading zero but a lone "0"); the remainder. */
static unsigned divide_digits(char *digits, unsigned divisor) {
    unsigned rest = 0;
    size_t i;
    size_t j = 0;
    for (i = 0; digits[i] != '\0'; ++i) {
        const unsigned value = rest * 10 + (unsigned)(digits[i] - '0');
        const char quotient = (char)('0' + value / divisor);
        rest = value % divisor;
        if (j > 0 || quotient != '0' || digits[i + 1] == '\0') digits[j++] = quotient;
    }
    digits[j] = '\0';
    return rest;
}

/* Multiplies the decimal digits in place by 2 or 5; the buffer has room
 * for one more digit. */
static void multiply_digits(char *digits, unsigned factor) {
    size_t i = strlen(digits);
    unsigned carry = 0;
    while (i-- > 0) {
        const unsigned v = (unsigned)(digits[i] - '0') * factor + carry;
        digits[i] = (char)('0' + v % 10);
        carry = v / 10;
    }
    if (carry != 0) {
        memmove(digits + 1, digits, strlen(digits) + 1);
        digits[0] = (char)('0' + carry);
    }
}

/* Divides the digits by `factor` as long as it divides them; how often. */
static size_t remove_factor(char *digits, char *scratch, unsigned factor) {
    size_t count = 0;
    for (;;) {
        strcpy(scratch, digits);
        if (strcmp(scratch, "1") == 0 || divide_digits(scratch, factor) != 0) return count;
        strcpy(digits, scratch);
        ++count;
    }
}

/* Writes the exact number text of a plan time, [-]digits or
 * [-]digits/digits in lowest terms, as a decimal when the denominator has
 * no prime factor but 2 and 5 ("1049/500" as 2.098), else as it is: the
 * plan reader reads both exactly. 0 on success, 1 when memory runs out. */
static int write_exact(const char *number, size_t length) {
    const char *slash = memchr(number, '/', length);
    const int negative = length > 0 && number[0] == '-';
    const char *numerator = number + negative;
    size_t numerator_length;
    size_t denominator_length;
    size_t capacity;
    size_t twos;
    size_t fives;
    size_t places;
    size_t i;
    char *digits;
    char *denominator;
    char *scratch;

    if (slash == NULL) {
        fwrite(number, 1, length, stdout);
        return 0;
    }
    numerator_length = (size_t)(slash - numerator);
    denominator_length = length - (size_t)(slash + 1 - number);
    /* 10^k / d has at most k digits more than nothing, and k is at most
     * log2(d) < 4 digits per digit of d. */
    capacity = numerator_length + 4 * denominator_length + 3;
    digits = malloc(capacity);
    denominator = malloc(denominator_length + 1);
    scratch = malloc(denominator_length + 1);
    if (digits == NULL || denominator == NULL || scratch == NULL) {
        free(digits);
        free(denominator);
        free(scratch);
        return 1;
    }
    memcpy(denominator, slash + 1, denominator_length);
    denominator[denominator_length] = '\0';
    twos = remove_factor(denominator, scratch, 2);
    fives = remove_factor(denominator, scratch, 5);
    if (strcmp(denominator, "1") != 0) {
        fwrite(number, 1, length, stdout);
    } else {
        /* n/d = n * 2^(k - twos) * 5^(k - fives) / 10^k */
        places = twos > fives ? twos : fives;
        memcpy(digits, numerator, numerator_length);
        digits[numerator_length] = '\0';
        for (i = twos; i < places; ++i) multiply_digits(digits, 2);
        for (i = fives; i < places; ++i) multiply_digits(digits, 5);
        if (negative) putchar('-');
        if (strlen(digits) <= places) {
            putchar('0');
            putchar('.');
            for (i = strlen(digits); i < places; ++i) putchar('0');
            fputs(digits, stdout);
        } else {
            fwrite(digits, 1, strlen(digits) - places, stdout);
            putchar('.');
            fputs(digits + strlen(digits) - places, stdout);
        }
    }
    free(digits);
    free(denominator);
    free(scratch);
    return 0;
}

/* The last `c` in [begin, end), or NULL. */
static const char *last_of(const char *begin, const char *end, char c) {
    while (end > begin) {
        if (*--end == c) return end;
    }
    return NULL;
}

/* Writes the plan text, printed with the option rational-precision on, with
 * each step's start time (before the first ':') and duration (in the last
 * brackets) exact as write_exact gives them. 0 on success. */
static int write_plan(const char *text) {
    while (*text != '\0') {
        const char *end = strchr(text, '\n');
        const char *colon;
        const char *close;
        const char *open = NULL;
        if (end == NULL) end = text + strlen(text);
        colon = memchr(text, ':', (size_t)(end - text));
        close = last_of(text, end, ']');
        if (colon != NULL && close != NULL) open = last_of(colon, close, '[');
        if (colon == NULL) {
            fwrite(text, 1, (size_t)(end - text), stdout);
        } else if (write_exact(text, (size_t)(colon - text)) != 0) {
            return 1;
        } else if (open == NULL) {
            fwrite(colon, 1, (size_t)(end - colon), stdout);
        } else {
            fwrite(colon, 1, (size_t)(open + 1 - colon), stdout);
            if (write_exact(open + 1, (size_t)(close - open - 1)) != 0) return 1;
            fwrite(close, 1, (size_t)(end - close), stdout);
        }
        if (*end == '\0') break;
        putchar('\n');
        text = end + 1;
    }
    return 0;
}

/* Plans the problem and prints the outcome; the exit status. */
static int plan_and_print(velko_env env, velko_problem problem) {
    velko_ttplan plan;
    char *text;
    int status;

    velko_reset_error_message();
    plan = velko_do_ftp_planning(problem);
    if (velko_ttplan_is_error(plan)) {
        if (velko_get_last_error_message() != NULL) return report_error();
        printf("no plan\n");
        return 2;
    }
    /* The plan text rounds to two decimals by default, which would print a
     * duration of 2.098 as 2.1: a plan that no longer holds. */
    if (velko_env_set_boolean_option(env, "rational-precision", 1) != 0) {
        velko_ttplan_destroy(plan);
        return report_error();
    }
    text = velko_ttplan_get_string(plan);
    velko_ttplan_destroy(plan);
    if (text == NULL) return report_error();
    status = write_plan(text);
    free(text);
    if (status != 0) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    const char *files[2] = {NULL, NULL};
    int file_count = 0;
    int status;
    int i;
    velko_env env;
    velko_problem problem;

    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--log-level") == 0) {
            char *end = NULL;
            long level;
            if (i + 1 == argc) return usage(argv[0]);
            level = strtol(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0' || level < 0 || level > 5) return usage(argv[0]);
            velko_set_logging_level((int)level);
        } else if (argv[i][0] == '-' || file_count == 2) {
            return usage(argv[0]);
        } else {
            files[file_count++] = argv[i];
        }
    }
    if (file_count == 0) files[file_count++] = VELKO_EXAMPLE_PROBLEM;

    env = velko_env_new();
    if (velko_env_is_error(env)) return report_error();
    problem = file_count == 1 ? velko_parse_anml(env, files[0]) : velko_parse_pddl(env, files[0], files[1]);
    if (velko_problem_is_error(problem)) {
        status = report_error();
    } else {
        status = plan_and_print(env, problem);
        velko_problem_destroy(problem);
    }
    velko_env_destroy(env);
    return status;
}
