/* Plans a problem with the forward temporal planner through the C interface
 * and prints the time-triggered plan, one step per line:
 * "<start>: <action>(<arguments>) [<duration>]".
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

/* Plans the problem and prints the outcome; the exit status. */
static int plan_and_print(velko_problem problem) {
    velko_ttplan plan;
    char *text;

    velko_reset_error_message();
    plan = velko_do_ftp_planning(problem);
    if (velko_ttplan_is_error(plan)) {
        if (velko_get_last_error_message() != NULL) return report_error();
        printf("no plan\n");
        return 2;
    }
    text = velko_ttplan_get_string(plan);
    velko_ttplan_destroy(plan);
    if (text == NULL) return report_error();
    printf("%s", text);
    free(text);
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
        status = plan_and_print(problem);
        velko_problem_destroy(problem);
    }
    velko_env_destroy(env);
    return status;
}
