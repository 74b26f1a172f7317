/*
 * velko.h: the C interface of the velko planner, the only way into its core.
 *
 * Handles. Every object crosses this interface as a handle: a struct of one
 * untyped pointer, `repr`, passed and returned by value. A handle whose
 * `repr` is NULL is the error value (or "no result"); test each returned
 * handle with its velko_<kind>_is_error function before passing it on.
 *   - velko_env and velko_expr hold the object itself. Expressions belong to
 *     their environment and are never freed one by one.
 *   - The boxed kinds (problem, type, param, fluent, constant, function_value,
 *     action, simulated_effect, instance, ttplan, ttplan_step, potplan,
 *     potplan_step, simulator, state) hold a box with one shared reference.
 *     Every call that returns one makes a new box, which the caller frees
 *     with the kind's destroy function; the object lives while any box or
 *     any owner inside the core holds it.
 *   - The iterator kinds hold a record with a copy of the elements walked
 *     that keeps the walked problem, action or plan alive; destroy frees
 *     the record and that reference.
 *   - velko_vector_expr, velko_interpretation and velko_classical_state are
 *     lent to a callback for the duration of that call only.
 * Destroying a handle whose `repr` is NULL does nothing. The environment
 * must be destroyed last, after every handle made from it.
 *
 * Errors. A function that fails stores a message, readable with
 * velko_get_last_error_message, and returns its error value: a NULL handle
 * or string, -1 for int results, -1.0 for double results, or 1 for the two
 * function-value setters. Messages of the core's errors read
 * "<Kind>: <message>". A successful call never clears the message: reset it
 * with velko_reset_error_message before a call to tell a failure from a
 * NULL result that only means "nothing" (no plan, end of an iterator).
 *
 * Strings. Printed forms (ANML, PDDL, plan texts, times) are fresh heap
 * copies the caller releases with free(). Names and warning texts point
 * into core objects and must not be freed. The version text is static.
 *
 * Numbers. Times, durations and delays are given and returned as exact
 * rational texts ("3", "7/2"), read with the plan reader's texts.
 * Integer and rational read-outs go through signed 64-bit
 * out-parameters, saturated to that range.
 *
 * Environments. Every object belongs to the environment it was made in
 * (a parameter to its type's, a step to its action's, a value table to the
 * one of the constant that holds it or of the first node it was given, a
 * simulated effect to its timing's). A
 * function given an environment and objects, or objects of two sources (a
 * plan and a step, a problem and a plan, a user type and a member, a held
 * value table and a node, a simulated effect's result list and a value),
 * refuses an object of another environment before it builds anything: it
 * returns its error value
 * with "InvalidParameterError: The <argument> belongs to another
 * environment". So no object ever refers to an environment other than its
 * own, and destroying one environment never frees what another one's
 * objects use. Equality and hash functions only compare.
 *
 * Plans. A plan made for a problem (by a planner, read from a plan file, or
 * converted from such a plan), each of its steps, and the actions and
 * objects read from those steps keep that problem alive: they may be used
 * after the problem's last handle is destroyed. Expressions read from a
 * step name the problem's objects, so print them while the step, its plan
 * or the problem is still held.
 *
 * Threads. Nothing here is guarded: the last error message and the log
 * settings are process-wide, so call in from one thread at a time.
 */
#ifndef VELKO_H
#define VELKO_H

#if defined(__GNUC__)
#define VELKO_API __attribute__((visibility("default")))
#else
#define VELKO_API
#endif

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ===================================================================== */
/* Handles and the last-error convention                                  */
/* ===================================================================== */

/* Held directly. */
typedef struct velko_env { void *repr; } velko_env;
typedef struct velko_expr { void *repr; } velko_expr;

/* Handle boxes. */
typedef struct velko_problem { void *repr; } velko_problem;
typedef struct velko_type { void *repr; } velko_type;
typedef struct velko_param { void *repr; } velko_param;
typedef struct velko_fluent { void *repr; } velko_fluent;
typedef struct velko_constant { void *repr; } velko_constant;
typedef struct velko_function_value { void *repr; } velko_function_value;
typedef struct velko_action { void *repr; } velko_action;
typedef struct velko_simulated_effect { void *repr; } velko_simulated_effect;
typedef struct velko_instance { void *repr; } velko_instance;
typedef struct velko_ttplan { void *repr; } velko_ttplan;
typedef struct velko_ttplan_step { void *repr; } velko_ttplan_step;
typedef struct velko_potplan { void *repr; } velko_potplan;
typedef struct velko_potplan_step { void *repr; } velko_potplan_step;
typedef struct velko_simulator { void *repr; } velko_simulator;
typedef struct velko_state { void *repr; } velko_state;

/* Iterators. */
typedef struct velko_action_iter { void *repr; } velko_action_iter;
typedef struct velko_fluent_iter { void *repr; } velko_fluent_iter;
typedef struct velko_constant_iter { void *repr; } velko_constant_iter;
typedef struct velko_instance_iter { void *repr; } velko_instance_iter;
typedef struct velko_param_iter { void *repr; } velko_param_iter;
typedef struct velko_expr_iter { void *repr; } velko_expr_iter;
typedef struct velko_ttplan_step_iter { void *repr; } velko_ttplan_step_iter;
typedef struct velko_potplan_step_iter { void *repr; } velko_potplan_step_iter;

/* Lent to a callback during one call; never destroyed by the client. */
typedef struct velko_vector_expr { void *repr; } velko_vector_expr;
typedef struct velko_interpretation { void *repr; } velko_interpretation;
typedef struct velko_classical_state { void *repr; } velko_classical_state;

/* A custom heuristic: the value of a search state, given the state, the
 * fluent index map of the search and the user data it was registered with. */
typedef double (*velko_heuristic_fn)(velko_classical_state state, velko_interpretation interpretation,
                                     void *user_data);

/* A simulated effect: given the state, the fluent index map and the argument
 * values of the ground action, appends one value per fluent reference of the
 * effect, in their order, to the (empty) result vector. */
typedef void (*velko_simulated_effect_fn)(velko_classical_state state, velko_interpretation interpretation,
                                          velko_vector_expr arguments, velko_vector_expr results,
                                          void *user_data);

/* Error tests: 1 when the handle's repr is NULL, else 0. They never fail and
 * never touch the last error message. velko_state_is_error also gives 1 for a
 * box that holds no state. */
VELKO_API int velko_env_is_error(velko_env env);
VELKO_API int velko_expr_is_error(velko_expr expr);
VELKO_API int velko_problem_is_error(velko_problem problem);
VELKO_API int velko_type_is_error(velko_type type);
VELKO_API int velko_param_is_error(velko_param param);
VELKO_API int velko_fluent_is_error(velko_fluent fluent);
VELKO_API int velko_constant_is_error(velko_constant constant);
VELKO_API int velko_function_value_is_error(velko_function_value value);
VELKO_API int velko_action_is_error(velko_action action);
VELKO_API int velko_simulated_effect_is_error(velko_simulated_effect effect);
VELKO_API int velko_instance_is_error(velko_instance instance);
VELKO_API int velko_ttplan_is_error(velko_ttplan plan);
VELKO_API int velko_ttplan_step_is_error(velko_ttplan_step step);
VELKO_API int velko_potplan_is_error(velko_potplan plan);
VELKO_API int velko_potplan_step_is_error(velko_potplan_step step);
VELKO_API int velko_simulator_is_error(velko_simulator simulator);
VELKO_API int velko_state_is_error(velko_state state);
VELKO_API int velko_action_iter_is_error(velko_action_iter iter);
VELKO_API int velko_fluent_iter_is_error(velko_fluent_iter iter);
VELKO_API int velko_constant_iter_is_error(velko_constant_iter iter);
VELKO_API int velko_instance_iter_is_error(velko_instance_iter iter);
VELKO_API int velko_param_iter_is_error(velko_param_iter iter);
VELKO_API int velko_expr_iter_is_error(velko_expr_iter iter);
VELKO_API int velko_ttplan_step_iter_is_error(velko_ttplan_step_iter iter);
VELKO_API int velko_potplan_step_iter_is_error(velko_potplan_step_iter iter);

/* Destroy functions: release the box's reference and free the box (boxed
 * kinds), or free the iterator record (never its container). They return 0
 * and never fail; a NULL repr does nothing. velko_env_destroy is declared
 * with the environment functions. */
VELKO_API int velko_problem_destroy(velko_problem problem);
VELKO_API int velko_type_destroy(velko_type type);
VELKO_API int velko_parameter_destroy(velko_param param);
VELKO_API int velko_fluent_destroy(velko_fluent fluent);
VELKO_API int velko_constant_destroy(velko_constant constant);
VELKO_API int velko_function_value_destroy(velko_function_value value);
VELKO_API int velko_action_destroy(velko_action action);
VELKO_API int velko_simulated_effect_destroy(velko_simulated_effect effect);
VELKO_API int velko_instance_destroy(velko_instance instance);
VELKO_API int velko_ttplan_destroy(velko_ttplan plan);
VELKO_API int velko_ttplan_step_destroy(velko_ttplan_step step);
VELKO_API int velko_potplan_destroy(velko_potplan plan);
VELKO_API int velko_potplan_step_destroy(velko_potplan_step step);
VELKO_API int velko_simulator_destroy(velko_simulator simulator);
VELKO_API int velko_state_destroy(velko_state state);
VELKO_API int velko_action_iter_destroy(velko_action_iter iter);
VELKO_API int velko_fluent_iter_destroy(velko_fluent_iter iter);
VELKO_API int velko_constant_iter_destroy(velko_constant_iter iter);
VELKO_API int velko_instance_iter_destroy(velko_instance_iter iter);
VELKO_API int velko_param_iter_destroy(velko_param_iter iter);
VELKO_API int velko_expr_iter_destroy(velko_expr_iter iter);
VELKO_API int velko_ttplan_step_iter_destroy(velko_ttplan_step_iter iter);
VELKO_API int velko_potplan_step_iter_destroy(velko_potplan_step_iter iter);

/* The message of the latest failure, or NULL when there was none since the
 * last reset. Owned by the interface: do not free it; it stays valid until
 * the next failure or reset. */
VELKO_API const char *velko_get_last_error_message(void);

/* Frees the stored message and sets it back to NULL. */
VELKO_API void velko_reset_error_message(void);

/* The static text "Velko v0.0.1"; do not free it. Never fails. */
VELKO_API char *velko_get_version(void);

/* ===================================================================== */
/* Environment, options, warnings and logging                             */
/* ===================================================================== */

/* A new environment with every option at its default; free it with
 * velko_env_destroy after every other handle made from it.
 * What an environment keeps until it is destroyed: every expression node
 * made in it, by a maker, a reader, a compiler or a planner, whether a
 * handle still holds it or not, and of each fluent, constant, parameter or
 * object a node names, a small record (the whole record of a parameter)
 * once the object itself is gone. Everything else is given back with its
 * last handle. So each compiler call (velko_problem_flatten, _bound,
 * _intermediate_effects_compiler and the others), each reading and each
 * planning call leaves the nodes of what it made behind: a few kilobytes
 * per call for a small problem, never given back by destroying its result,
 * since the nodes name the result's own new fluents, parameters and objects.
 * A program that compiles or reads many problems in turn gives that memory
 * back by destroying the environment and going on in a new one.
 * Error: NULL handle. */
VELKO_API velko_env velko_env_new(void);

/* Frees the environment with every expression node. Objects held by other
 * handles are not freed: destroy those first. Returns 0 (also for a NULL
 * repr); -1 when the destruction fails. */
VELKO_API int velko_env_destroy(velko_env env);

/* The number of warnings recorded so far. Error: -1. */
VELKO_API int velko_env_get_warnings_num(velko_env env);

/* The warning at the index (from 0, in the order recorded). Owned by the
 * environment: do not free it; valid until it records another warning or is
 * destroyed. An index past the last warning gives NULL without a message.
 * Error: NULL. */
VELKO_API const char *velko_env_get_warning(velko_env env, unsigned int index);

/* Sets the process-wide log level, clamped to 0..5, and sends the log to
 * standard error. Returns 0; never fails. */
VELKO_API int velko_set_logging_level(int level);

/* Option setters. Each writes the option of its own kind named `name` and
 * returns 0; the value is stored unchecked (the planners check what they
 * read when planning starts: see the planning entry points). An unknown
 * name (or one of another kind) fails with "InvalidParameterError:
 * Undefined option <name>" and leaves every option unchanged. Error: -1. */

/* Any non-zero value is true. */
VELKO_API int velko_env_set_boolean_option(velko_env env, const char *name, int value);
VELKO_API int velko_env_set_integer_option(velko_env env, const char *name, int value);
/* The value is widened exactly to double: 0.7f is stored as
 * 0.699999988079071044921875. */
VELKO_API int velko_env_set_float_option(velko_env env, const char *name, float value);
/* Stores a copy of the text. */
VELKO_API int velko_env_set_string_option(velko_env env, const char *name, const char *value);
/* Stores copies of the first `count` texts, in order; a count of 0 or less
 * stores an empty list. */
VELKO_API int velko_env_set_vector_string_option(velko_env env, const char *name, char **values, int count);

/* ===================================================================== */
/* Problem functions                                                      */
/* ===================================================================== */

/* A problem of the given parts, with no label orderings and no metrics;
 * each array is followed by its count (0 or below: empty, not read). An
 * equal problem already held by the environment comes back instead.
 * Redefinitions and type errors fail. The problem must list every part its
 * parts use, so that its ANML text declares all it names: a fluent,
 * constant or object that an action (also one of a listed user type), a
 * constant's table or a statement uses, and a user type that an object, a
 * fluent, a constant, an action's parameter or a base names, must be one of
 * the given objects or be declared in a given user type (the very object:
 * another made under the same name does not count). The first missing one
 * fails with "InvalidParameterError: The <user> uses the <kind> '<name>',
 * which the problem does not list" (<user> as "action 'a'", "object
 * 'hall'", "problem's statement"; <kind> fluent, constant, object or type).
 * The ANML text names a type by its name alone, and a name declared inside
 * a user type is known only there and in the types declared inside it: a
 * type an object, a fluent, a constant, a parameter (also one of a forall),
 * a set type's element or a base names must be declared at the problem's
 * top, in the scope that uses it or in one around that scope (the bases of
 * a type are read in the scope that declares the type), and be the type
 * that name reads there (a type named "object" reads back anywhere, as the
 * root of the reader's types). Another fails with "InvalidParameterError: The
 * object 'hall' uses the type 'Room', which at the problem's top names
 * nothing: its ANML text would not read back" ("... which in the type
 * 'Place' names ..."; a name bound to another type there: "... names
 * another type: its ANML text would read that one").
 * A part listed at the problem's top has an empty scope path: another
 * fails with "InvalidParameterError: The action 'Room.tick' is listed at
 * the problem's top, but its scope path names the type 'Room'" (fluent,
 * constant alike). A part of a user type has the scope path of the types
 * that declare it, outermost first, as the text reads it back: another
 * (["X", "Room"] or ["Room", "Room"] for a part of a type 'Room' of the
 * top) fails with "InvalidParameterError: The fluent 'X.Room.lit' is
 * declared in the type 'Room', which is declared at the problem's top,
 * but its scope path is 'X.Room': make it with the scope path 'Room' (the
 * types it is declared in, outermost first)" ("..., which is declared in
 * the type 'Site', ..."; "... is empty ..."; action, constant alike).
 * A field's values print as `<object>.<name> := <value>;` at the top,
 * read in the object's own type: each object a field keeps a value for
 * must be listed, and be of the type that declares the field, or the
 * problem fails with "InvalidParameterError: The constant 'Room.size'
 * keeps a value for the object 'hall', which the problem does not list"
 * ("..., but the problem's object 'hall' is of the type 'Place', not
 * 'Room': its ANML text would read the value in that type"). The text
 * declares objects at its top alone, where a type declared inside another
 * names nothing, so a field of such a type keeps no value: "... keeps a
 * value for the object 'bay1', but the type 'Bay' that declares it is
 * declared in the type 'Site': the ANML text declares objects at the
 * problem's top, where that type names nothing, so its value would not
 * read back". And a part named by its bare name (not as the member
 * after a dot) must be the one its ANML text names there: in a user type
 * the type's own fluents and constants hide those of the enclosing scopes,
 * so "InvalidParameterError: The action 'Room.tick' reads the fluent 'lit'
 * by the name 'lit', which in the type 'Room' names another part: its ANML
 * text would read that one" (a name bound to nothing there: "... names
 * nothing: its ANML text would not read back"; at the top: "which at the
 * problem's top ...").
 * The text declares a user type in every scope that lists it, and the
 * reader makes one type of each declaration: a type listed in two scopes
 * (at the top and in a type, or in two types, at any depth) fails with
 * "InvalidParameterError: The type 'Room' is declared at the problem's top
 * and in the type 'Place': its ANML text would declare it twice, which
 * reads back as two types" ("... declared in the type 'Hall' and in the
 * type 'Place' ...").
 * A problem is taken as it stands: a user type may be given members after
 * the problem is made (velko_user_type_add_*), and a constant's table new
 * values. So every call that takes a problem handle (printing, dumping,
 * the PDDL texts and files, the compilers, the planners, the validator,
 * the plan reader, the simulator, the LTL export, the questions and the
 * getters) takes the problem as it is then, and fails with the same texts,
 * taking nothing, where these rules no longer hold. The rules are checked
 * once, and again only after something the problem holds has changed (a
 * user type's members or bases, a constant's table), so a call's cost
 * does not grow with the problem. Each expression is a statement: a
 * condition (boolean) or an effect, as is the statement a temporal
 * expression times and each statement of a forall's body; another (a time,
 * a number, an object) fails as the ANML reader refuses it, with
 * "TypeCheckingError: The expression 'end' should be boolean or void, but
 * it is float". The expressions keep the order given, whatever order
 * their nodes were made in: start values are read one after another in it,
 * each in the values given before it (`loc := a` given before `f(loc) :=
 * true` gives f(a) its value, given after it leaves loc unread there), as
 * the ANML text the problem prints reads them. Two problems that differ
 * only in that order are two problems. New box (velko_problem_destroy).
 * Error: NULL handle. */
VELKO_API velko_problem velko_problem_new(velko_env env, velko_action *actions, int action_count,
                                          velko_fluent *fluents, int fluent_count, velko_constant *constants,
                                          int constant_count, velko_instance *instances, int instance_count,
                                          velko_type *user_types, int user_type_count, velko_expr *expressions,
                                          int expression_count);
/* The problem of an ANML file. A file that cannot be read fails with
 * "InvalidParameterError: File '<path>' does not exist!", a folder with
 * "InvalidParameterError: File '<path>' is a folder, not a file"; reader
 * errors carry their kind. A constant of a user type takes its values per object
 * (`hall.big := true;`): a value without an object fails with
 * "InvalidParameterError: Found a value for the constant '<name>' of type
 * <type> without an object: a constant of a user type takes one value per
 * object, assigned as <object>.<name> := <value>". New box. Error: NULL
 * handle. */
VELKO_API velko_problem velko_parse_anml(velko_env env, const char *path);
/* The problem of a PDDL domain file and problem file, read as one text. A
 * file that cannot be read (the domain is tried first) fails with
 * "InvalidParameterError: Input file '<path>' does not exist!" and a
 * newline (a folder: "InvalidParameterError: Input file '<path>' is a
 * folder, not a file" and a newline); a file of nothing but blanks and
 * comments fails with
 * "ParserError: The PDDL file '<path>' is empty: it holds no definition".
 * Names take the form the ANML reader reads, so they differ from the
 * files' names: every name of the files (types, objects, predicates,
 * functions, actions, and parameters, each with "_param_" before the name
 * after its "?") has each '-' made '_' and, when it is then an ANML keyword,
 * a '_' appended (at-curb is at_curb, in is in_); a name that is then taken
 * by another name met before it, the domain file being read before the
 * problem file, gets "_2", "_3", ... appended (a predicate at-curb and a
 * later object at_curb are at_curb and at_curb_2); an action is then
 * "action_" and its name (move-car-to-car is action_move_car_to_car). The
 * problem, its ANML and PDDL texts and its plans all use these names
 * ("0: action_move_car_to_car(at_curb_2) [1]"), so the ANML text and the
 * plan texts read back; map them back to the files' names with this rule.
 * New box. Error: NULL handle. */
VELKO_API velko_problem velko_parse_pddl(velko_env env, const char *domain_path, const char *problem_path);

/* The ANML text declares every constant with its values. A constant whose
 * table gives it no value (made with velko_function_value_new and left
 * empty, or a field given no object) would print as a declaration the ANML
 * reader refuses, so both functions below fail with
 * "InvalidParameterError: The constant '<name>' has no value to print: the
 * ANML reader refuses a constant declared without one" (<name> after its
 * scope path, as "Room.size"); give the table a value first (the problem
 * holds the table itself, so a value given later counts).
 * The ANML text has no form for a simulated effect (a client's function):
 * an action with one is printed with its statements alone, without a word,
 * so the text reads back as another problem, in which that action changes
 * nothing of what its simulated effects wrote (`action a() { (duration :=
 * 1); };` for an action whose one effect is simulated: where the goal needs
 * that effect, the problem read back has no plan). */

/* Writes the problem's ANML text and a newline to the file, replacing its
 * contents, and returns 0. The text is made first: a bad problem leaves the
 * file untouched. A file that cannot be opened fails with
 * "InvalidParameterError: Unable to open file '<path>' for writing!". Error:
 * -1. */
VELKO_API int velko_dump_anml(velko_problem problem, const char *path);
/* The problem's ANML text, a fresh copy the caller frees with free().
 * Error: NULL. */
VELKO_API char *velko_problem_get_anml(velko_problem problem);

/* Compilers: each returns the compiled problem in a new box and leaves the
 * given one unchanged; compiler errors carry their kind. Error: NULL
 * handle. velko_problem_ground grounds fluents and prunes actions only for
 * an argument equal to 1; a problem that is not flat (velko_problem_is_flat),
 * or one that reads a constant of a user type through an object (`x.lo`,
 * `u1.lo`, `x.w.lo`), fails with "InternalError: The grounding phase can be
 * only applied to flattened models!": velko_problem_flatten it first. */
VELKO_API velko_problem velko_problem_ground(velko_problem problem, int ground_fluents, int prune_actions);
VELKO_API velko_problem velko_problem_flatten(velko_problem problem);
/* Re-expresses a flat problem over the instances of the bounding problem,
 * matched with the problem's instances and types by name: the bounding
 * problem may be the problem itself or another reading of the same file,
 * with the same result. Instances that only the bounding problem has are
 * added but inert: each user type T gets the constant _is_active_T, false
 * for them (and by default: a type without instances of its own has a
 * value too), which every action requires at its start for each parameter of
 * type T, and every ground fluent over them starts at false, 0 or the
 * first instance of its type; the types of added instances that the problem
 * lacks are declared, so the result's ANML text reads back. An instance that only the problem has is
 * dropped; one that the problem's expressions, constant tables or metrics
 * name fails with "InvalidParameterError: The problem uses the instance
 * '<name>', which the bounding problem lacks", and one whose type names
 * differ between the two with "InvalidParameterError: The instance
 * '<name>' is of type <type> in the problem but of type <type> in the
 * bounding problem". A problem that holds the guards already (one this
 * call made) comes back as it is when the bounding problem adds no
 * instance; otherwise it fails with "InvalidParameterError: The problem is
 * bounded already (it holds the guard '_is_active_<type>'), and the
 * bounding problem has the instance '<name>', which it lacks: bound the
 * problem it was bounded from". A problem that names something else
 * _is_active_T fails with "InvalidParameterError: The problem already uses
 * the name '_is_active_T', which the bounder gives the guard of the type
 * T". A problem that is not flat fails with "InternalError:
 * The bounding phase can be only applied to flattened models!". */
VELKO_API velko_problem velko_problem_bound(velko_problem problem, velko_problem bounding_problem);
VELKO_API velko_problem velko_problem_usertype_fluents_compiler(velko_problem problem);
/* Fixes every uncertain duration at its upper end; fluents such actions
 * assign at their end get "_sigma" copies, and their conditions at `end`
 * (or `end - c`) hold from the earliest such time to the longest. Needs a
 * flat problem. Plans of the result cannot be mapped back through this
 * call. */
VELKO_API velko_problem velko_problem_temporal_uncertainty_compiler(velko_problem problem);
/* Splits every action with conditions or effects inside its interval into
 * segment actions joined by junction actions of twice the option
 * plan-epsilon (read from the problem's environment when called). The
 * plan-epsilon is read as plan text writes a time (decimal digits,
 * optionally "." or "/" and digits): another text ("1e-5", "0x10", "soon")
 * fails with "InvalidParameterError: Option plan-epsilon must be a decimal
 * such as 0.01 or a fraction such as 1/100, got '<value>'" (", which has a
 * zero denominator" added for "1/0"); a negative one with "Option
 * plan-epsilon must be a number not below 0, got '<value>'"; one below
 * 0.00001 (0 among them) with "Option plan-epsilon must be at least
 * 0.00001, got '<value>': the validator reads plan times to five decimal
 * places, so happenings kept apart by less share one instant". */
VELKO_API velko_problem velko_problem_intermediate_effects_compiler(velko_problem problem);

/* 1 when no user type directly in the problem declares user types, fluents
 * or actions (constants are allowed), else 0. Error: -1. */
VELKO_API int velko_problem_is_flat(velko_problem problem);
/* 1 when some action of the problem or of its user types has an uncertain
 * duration, else 0. Error: -1. */
VELKO_API int velko_problem_has_temporal_uncertainty(velko_problem problem);

/* New iterators (destroy with the iterator kind's destroy function) over
 * the problem's own actions, fluents and constants by name (not those of
 * user types), its instances by name (all, or those of the type and the
 * types derived from it, as the types are at the call, bases given since an
 * earlier call included), and its expressions in the order given to
 * velko_problem_new (a problem read from text: the text's order), the
 * order its ANML text prints them in and every planner, the validator and
 * the LTL export read its start values in. Error: NULL handle. */
VELKO_API velko_action_iter velko_problem_get_actions(velko_problem problem);
VELKO_API velko_fluent_iter velko_problem_get_fluents(velko_problem problem);
VELKO_API velko_constant_iter velko_problem_get_constants(velko_problem problem);
VELKO_API velko_instance_iter velko_problem_get_instances(velko_problem problem);
VELKO_API velko_instance_iter velko_problem_get_user_type_instances(velko_problem problem, velko_type type);
VELKO_API velko_expr_iter velko_problem_get_expressions(velko_problem problem);

/* ===================================================================== */
/* Iterators                                                              */
/* ===================================================================== */

/* Each next function hands out the element at the iterator's position as a
 * new handle (a new box the caller destroys; velko_expr_iter_next gives the
 * node itself) and moves one element on. At the end it returns a NULL handle
 * without a message, also on every later call. Orders: actions, fluents,
 * constants and instances by name; parameters in declaration order;
 * expressions in the order their nodes were made; time-triggered steps by
 * start time, then in the order added; partial-order steps in no set order.
 * An iterator walks the elements its object held when the getter made it:
 * the object may change during the walk (steps added to a plan, also by
 * another walker), and the walk hands out neither the elements added since
 * nor anything freed; a new getter call sees the change. An iterator keeps
 * the object it walks alive as long as it exists, so it may outlive the
 * handle it came from. Error: NULL handle. */
VELKO_API velko_action velko_action_iter_next(velko_action_iter iter);
VELKO_API velko_fluent velko_fluent_iter_next(velko_fluent_iter iter);
VELKO_API velko_constant velko_constant_iter_next(velko_constant_iter iter);
VELKO_API velko_instance velko_instance_iter_next(velko_instance_iter iter);
VELKO_API velko_param velko_param_iter_next(velko_param_iter iter);
VELKO_API velko_expr velko_expr_iter_next(velko_expr_iter iter);
VELKO_API velko_ttplan_step velko_ttplan_step_iter_next(velko_ttplan_step_iter iter);
VELKO_API velko_potplan_step velko_potplan_step_iter_next(velko_potplan_step_iter iter);

/* ===================================================================== */
/* Types                                                                  */
/* ===================================================================== */

/* Type makers. Each returns a new box (free it with velko_type_destroy).
 * Equal requests give the same type object in new boxes. Bounds are taken
 * as given, in any order; a float bound is converted exactly by its binary
 * value (0.1f gives 13421773/134217728), and a NaN or infinite one fails
 * with "InvalidParameterError: The rational type's lower bound inf is not
 * a finite number" (upper bound alike). Error: NULL handle. */
VELKO_API velko_type velko_boolean_type(velko_env env);
VELKO_API velko_type velko_integer_type(velko_env env);
VELKO_API velko_type velko_integer_type_lb(velko_env env, int lower);
VELKO_API velko_type velko_integer_type_ub(velko_env env, int upper);
VELKO_API velko_type velko_integer_type_lub(velko_env env, int lower, int upper);
VELKO_API velko_type velko_rational_type(velko_env env);
VELKO_API velko_type velko_rational_type_lb(velko_env env, float lower);
VELKO_API velko_type velko_rational_type_ub(velko_env env, float upper);
VELKO_API velko_type velko_rational_type_lub(velko_env env, float lower, float upper);
/* The live user type of that name made here (or by a compiler), or a new
 * empty one. The readers give each problem they read user types of its
 * own, which this call never hands out: after velko_parse_anml read a type
 * Room, velko_user_type_new(env, "Room") gives another type, and a problem
 * listing both fails with "RedefinitionError: Name 'Room' already defined
 * in this scope". Error: NULL handle. */
VELKO_API velko_type velko_user_type_new(velko_env env, const char *name);

/* User type scope and bases. The first handle must hold a user type.
 * Actions, fluents, constants and inner user types share one name space in
 * the scope: a name already used fails with "RedefinitionError: Name
 * '<name>' already defined in this scope" and enters nothing. An action,
 * fluent or constant added to a type must have been made with a scope
 * path that ends with the type's name (["Room"] for Room; the types it is
 * declared in, outermost first): another fails with
 * "InvalidParameterError: The action 'tick' is added to the type 'Room',
 * but its scope path is empty: make it with a scope path that ends with
 * 'Room'" ("... ends with '<name>'" for another path) and enters nothing.
 * In the type's ANML text a bare name reads the type's own fluent or
 * constant of that name first, so an action that reads another part by a
 * name the type gives one of its fluents or constants fails with
 * "InvalidParameterError: The action 'Room.tick' reads the fluent 'lit' by
 * the name 'lit', which in the type 'Room' names the type's own member:
 * its ANML text would read that one", and a fluent or constant given such
 * a name later with "InvalidParameterError: The fluent 'Room.lit' would
 * hide the fluent 'lit' that the action 'Room.tick' of the type 'Room'
 * reads by that name: its ANML text would read the new member"; both enter
 * nothing (read such a part through an object: velko_expr_make_scoping).
 * A type keeps alive every fluent, constant, object and action its actions
 * read, for as long as it lives. Members added after a problem listing the
 * type was made count for that problem from then on (velko_problem_new).
 * Return 0. Error: -1. */
VELKO_API int velko_user_type_add_action(velko_type user_type, velko_action action);
/* The readers take a type named "object" for the root of every type, whose
 * objects have no fluents or constants of their own: a fluent (or a
 * constant) added to a type of that name fails with
 * "InvalidParameterError: The fluent 'object.lit' is added to the type
 * 'object', which the readers take for the root of every type, without
 * fluents or constants: its ANML text would not read back" and enters
 * nothing; its actions and inner types read back. */
VELKO_API int velko_user_type_add_fluent(velko_type user_type, velko_fluent fluent);
/* A constant of a user type takes one value per object: one with a value of
 * its own (made by velko_constant_new) fails with "InvalidParameterError:
 * The constant '<name>' has a value of its own, but a constant of a user
 * type takes one value per object (velko_constant_field_new)" and enters
 * nothing. */
VELKO_API int velko_user_type_add_constant(velko_type user_type, velko_constant constant);
/* The inner handle must hold a user type too. An inner type that is the
 * type itself, or that declares it (at any depth), gives -1 with
 * "InvalidParameterError: The type '<name>' contains itself" (the second
 * with " through its inner type '<inner>'") and enters nothing. */
VELKO_API int velko_user_type_add_user_type(velko_type user_type, velko_type inner);
/* The base must be a user type: the ANML text names a base by its name
 * alone, and only a user type's reads back there. Another type (boolean,
 * integer, float, a bounded one, a set type) gives -1 with
 * "InvalidParameterError: The type '<name>' cannot derive from the type
 * '<base>': a user type's base must be a user type" and adds nothing.
 * Adding one twice keeps it once. A base that is the type itself or
 * derives from it gives -1 with InvalidParameterError. */
VELKO_API int velko_user_type_add_base_type(velko_type user_type, velko_type base);

/* The type's name ("boolean", "integer [0, 10]", "float [1/2, infinity]",
 * a user type's name, ...). Owned by the type: do not free it.
 * Error: NULL. */
VELKO_API const char *velko_type_get_name(velko_type type);

/* Kind tests: 1 or 0. Error: -1. */
VELKO_API int velko_type_is_boolean(velko_type type);
VELKO_API int velko_type_is_integer(velko_type type);
VELKO_API int velko_type_is_rational(velko_type type);
VELKO_API int velko_type_is_user(velko_type type);
/* 1 when the values can be enumerated: booleans, user types, integer types
 * with both bounds, rational types with two equal bounds. Error: -1. */
VELKO_API int velko_type_is_finite_domain(velko_type type);
/* 1 when an integer or rational type has that bound; 0 for every other
 * type. Error: -1. */
VELKO_API int velko_type_has_lower_bound(velko_type type);
VELKO_API int velko_type_has_upper_bound(velko_type type);

/* Bound getters: write the bound and return 0. A type of another kind fails
 * with "InvalidParameterError: The given type is not an integer!" or "...
 * The given type is not an rational!", a missing bound with "InvalidParameterError: No lower bound
 * exists." (or upper). The out-parameters are written only on success.
 * Error: -1. */
VELKO_API int velko_type_get_integer_lower_bound(velko_type type, long *value);
VELKO_API int velko_type_get_integer_upper_bound(velko_type type, long *value);
/* The bound in lowest terms, with a positive denominator. */
VELKO_API int velko_type_get_rational_lower_bound(velko_type type, long *numerator, long *denominator);
VELKO_API int velko_type_get_rational_upper_bound(velko_type type, long *numerator, long *denominator);

/* The low 32 bits of the type object's address; equal types hash alike.
 * No error value and no message: a NULL handle or an empty box gives 0. */
VELKO_API unsigned int velko_type_get_hash(velko_type type);
/* 1 when both boxes hold the same type object, else 0. No error value and no
 * message: handles holding no type count as the same (absent) object. */
VELKO_API int velko_type_equality(velko_type a, velko_type b);

/* ===================================================================== */
/* Model objects                                                          */
/* ===================================================================== */

/* Lists are passed as a pointer and the count that follows it; a count of 0
 * or below is an empty list and the pointer is not read. Scope paths name
 * the user types the object is declared in (empty at the problem's top),
 * outermost first. A maker takes any names there, as the types may be
 * made and nested later; a user type checks the last one when it is given
 * the part, and a problem the whole path (velko_problem_new).
 * Objects hold their types weakly: keep a user type held (by a handle, a
 * problem or an enclosing user type) while its objects are used. */

/* Names. A name given to a maker (of a user type, object, parameter,
 * fluent, constant or action, an entry of a scope path, the label of a
 * containment) is what the ANML reader reads as a name: a letter or '_',
 * then letters, digits and '_', and no ANML keyword (start, end, duration,
 * type, and, ...). Any other is refused when the object is made, with
 * "InvalidParameterError: The <kind> name '<text>' is refused: <why>"
 * (characters that cannot be shown escaped, as '\n' or '\xC3'), so a
 * problem built here prints as ANML that reads back, and its plans print
 * as text the plan reader reads back. (The empty label is no label.) */

/* Makers. Each returns a new box the caller destroys with the kind's
 * destroy function. Fluents, constants, actions and objects equal to a live
 * one (same name, scope path, type object and parameter objects; constants
 * also the same values; actions also the same expression set, the same
 * process flag and the same simulated effect objects in the same order)
 * come back as that object; an action given other simulated effects is a
 * new one. Error: NULL handle. */
/* Always a new parameter. */
VELKO_API velko_param velko_parameter_new(const char *name, velko_type type);
VELKO_API velko_fluent velko_fluent_new(velko_env env, const char *name, velko_type type, const char **scope_path,
                                        int scope_path_count, velko_param *parameters, int parameter_count);
/* The value is the constant's own value table, shared with the handle;
 * from now on the table takes only nodes of env (see Function values). */
VELKO_API velko_constant velko_constant_new(velko_env env, const char *name, velko_type type,
                                            const char **scope_path, int scope_path_count, velko_param *parameters,
                                            int parameter_count, velko_function_value value);
/* A field of a user type: values[i] is its value in objects[i]; `objects`
 * is read for the same indices as `values`. Of two objects with one name,
 * the later value is kept. The scope path names the type that declares the
 * field, last, and each object must be of that type itself (the ANML
 * reader reads `<object>.<name>` in the object's own type, not in a base
 * of it), or the call fails with "InvalidParameterError: The constant
 * '<path.name>' keeps a value for the object '<object>' of the type
 * '<type>', but its scope path is empty: make it with a scope path that
 * ends with '<type>' and add it to that type" (or "... ends with '<last>',
 * which is not the object's type: ..."). Such a field is given to a
 * problem through velko_user_type_add_constant: listed at the problem's
 * top it is refused as every part with a scope path is. A problem takes
 * it only when it lists each of those objects, so only a field of a type
 * declared at the problem's top keeps values (velko_problem_new). */
VELKO_API velko_constant velko_constant_field_new(velko_env env, const char *name, velko_type type,
                                                  const char **scope_path, int scope_path_count,
                                                  velko_param *parameters, int parameter_count,
                                                  velko_instance *objects, velko_function_value *values,
                                                  int value_count);
/* Never a process. Expressions are the conditions, effects and duration
 * constraints; one given twice is kept once. A condition or an effect
 * given without a time is the same statement at the start, and is held so
 * (given `h := true`, the action holds `[start] h := true`, the one action
 * made with that), as is each statement of the body of a forall given
 * without a time; a duration constraint (one that reads the duration
 * anchor) stays as given. In an action the ANML reader
 * reads a name as the action's parameter first, so an action that uses a
 * fluent, constant or object named like one of its parameters fails with
 * "InvalidParameterError: The action '<name>' has a parameter named like
 * the <fluent|constant|object> '<name>' it uses: its ANML text would read
 * the parameter there", and one that uses a parameter neither its own nor
 * bound by a forall of its expressions with "InvalidParameterError: The
 * action '<name>' uses the parameter '<name>', which is none of its
 * own". An expression that is no statement fails as in velko_problem_new
 * ("TypeCheckingError: The expression '3' should be boolean or void, but
 * it is integer [3, 3]"). */
VELKO_API velko_action velko_action_new(velko_env env, const char *name, const char **scope_path,
                                        int scope_path_count, velko_param *parameters, int parameter_count,
                                        velko_expr *expressions, int expression_count,
                                        velko_simulated_effect *simulated_effects, int simulated_effect_count);
/* The type must be a user type; another type fails. */
VELKO_API velko_instance velko_instance_new(velko_env env, const char *name, velko_type user_type);
/* Always a new effect, of the environment of `timing`, a point interval
 * over the effect's time, the one instant of its action at which it
 * happens: `[start]`, `[end]`, `[start + c]`, `[end - c]` or `[c]` (c from
 * the start), with c a number not below 0 written with numbers alone
 * (`[start + 1/2]`, `[(end - 1) - 1/2]`; a division of integers is exact
 * there, as in any time). Any other timing fails with
 * "InvalidParameterError: A simulated effect is timed by a point interval
 * at start, end, start + c, end - c or c, with c a number not below 0, got
 * '<timing>'": a bare anchor, number, truth value or fluent, another
 * interval (`[start, end]`, printed `[all]`), `[duration]` (a length; the
 * end is `[end]`), a time that reads a constant or a fluent (`[start + k]`)
 * and one before the start or after the end at every length (`[start -
 * 1]`, `[end + 1]`). A point that lies outside the action for some length
 * its duration constraints allow is refused by velko_action_new as a
 * statement's is ("in action a: [start + 3] lies after the action's end").
 * A fluent reference of another environment fails
 * with "InvalidParameterError: The fluent reference belongs to another
 * environment", and a reference that is no fluent reference (a number, an
 * object, an anchor, a constant, "n + 1") with "InvalidParameterError: A
 * simulated effect assigns fluent references, got '<expression>'". The
 * arguments of a reference are read once the action's parameters take
 * their values: velko_action_new refuses an effect whose reference has an
 * argument that is a parameter not the action's own, as a statement's
 * ("... uses the parameter 'p', which is none of its own"), or any other
 * argument than the action's parameters, objects, numbers and truth values
 * ("InvalidParameterError: The action 'a' has a simulated effect that
 * assigns 'litp(loc)', whose argument 'loc' is none of the action's
 * parameters, no object and no number or truth value");
 * the callback (not NULL) is called with `user_data`, which the interface
 * never frees, while the effect lives, and must append exactly one value per
 * fluent reference, in their order: another number of values fails the
 * planning, simulation or validation call with an InternalError. */
VELKO_API velko_simulated_effect velko_simulated_effect_new(velko_expr timing, velko_expr *fluent_references,
                                                            int count, velko_simulated_effect_fn callback,
                                                            void *user_data);

/* Function values: a constant's table from argument tuples to values; the
 * empty tuple's entry is the default. Makers return a new box (destroy with
 * velko_function_value_destroy). Error: NULL handle. */
VELKO_API velko_function_value velko_function_value_new(void);
VELKO_API velko_function_value velko_function_value_new_default_value(velko_expr value);
/* Store or replace the value of a tuple, or the default. Return 0.
 * A table belongs to the environment of the constant that holds it
 * (velko_constant_new, velko_constant_field_new) or, when it is made empty,
 * of the first node a successful call gives it (a table made with a default
 * value: that value's); destroy it before that environment. From
 * then on, whichever handle it is reached through, an argument or value of
 * another environment fails with "InvalidParameterError: The argument
 * belongs to another environment" ("The value ..."), and a constant of
 * another environment is refused the table ("The value ..."). Once
 * constants hold the table, a value outside the type of one of them (a
 * Cell given 5/2 or true, a boolean 5/2, an integer [0, 4] 99) fails as the
 * ANML reader refuses the assignment: "TypeCheckingError: Found an constant
 * assign having non-compatible operands: (<constant>[(<arguments>)] :=
 * <value>)"; the two constant makers refuse such a value in the tables
 * they are given with the same text. A value given to a constant is read as
 * the reader reads it: folded once by the model's rule, a division of two
 * integers being their integer quotient, rounded toward zero, and kept
 * folded (the table then holds 1 where (3 / 2) was given, -3 for (7 / -2),
 * or 3 for (1 + 2)). So an integer constant given (3 / 2) holds 1, as the
 * reader's `constant integer k := (3 / 2);` does, and a float constant
 * given (3 / 2) holds 1 as well. What does not fold to a number, a truth value
 * or an object (a fluent, a parameter, the time, a constant without a value)
 * fails with "InvalidParameterError: Found a constant value that is not a
 * number, a truth value or an object: (<constant> := <value>)".
 * The arguments are checked alike, as the reader checks them, wherever an
 * entry meets a constant (given to a table constants hold, before or after
 * a problem holds them; a table given to either constant maker; and
 * velko_problem_new): each an object of exactly the type of its parameter
 * (not of a type deriving from it), or a number or truth value where the
 * parameter is of that kind, and no more of them than parameters (fewer
 * key every completion of the tuple, printed `c(a, *)`). An argument that
 * is no object, number or truth value (a parameter, a fluent, a sum) fails
 * with "InvalidParameterError: Found a constant argument that is not a
 * number, a truth value or an object: (big(p) := true)", any other that
 * does not fit with the reader's "TypeCheckingError: Found constant
 * assignment having non-compatible parameters: (big(hall) := true)". These
 * checks run in the makers and setters only, never on a planning call.
 * Error: 1, the table unchanged. */
VELKO_API int velko_function_value_add_assignment(velko_function_value value, velko_expr *arguments, int count,
                                                  velko_expr result);
VELKO_API int velko_function_value_set_default_value(velko_function_value value, velko_expr result);
/* Readers. A NULL handle without a message means "no value"; with one, a
 * failure. The lookup takes the exact tuple, else, when every argument is a
 * constant or an object reference, its longest prefix that has a value, the
 * default last. The j-th argument of the i-th entry walks the table in its
 * own order (fixed while unchanged), the default's entry included; i past
 * the last entry gives NULL without a message, j past the entry's tuple
 * fails. */
VELKO_API velko_expr velko_function_value_get_assignment(velko_function_value value, velko_expr *arguments,
                                                         int count);
VELKO_API velko_expr velko_function_value_get_default_value(velko_function_value value);
VELKO_API velko_expr velko_function_value_get_jth_param_of_ith_assignment(velko_function_value value,
                                                                          unsigned int i, unsigned int j);

/* Accessors for a simulated-effect callback, on the lists it was lent. A
 * lent handle whose repr is NULL fails like an empty box (here and in
 * velko_state_get_value).
 * Appends e to the result list and returns 0. The values become values of
 * the planner's or simulator's states: once an action holds the effect, a
 * value of another environment than the effect's fails with
 * "InvalidParameterError: The value belongs to another environment". An
 * object the problem being planned, simulated or validated does not list
 * (one made in the same environment) is refused where the planner, the
 * simulator or the validator reads the results: that call fails with
 * "InvalidParameterError: The value 'attic' is an object the problem does
 * not list"; so is a value that is none of the fluent's type (a fluent of
 * a user type takes objects of that type or of one deriving from it, a
 * boolean one true or false, a numeric one numbers): "InvalidParameterError:
 * The value 'r1', an object of the type 'Robot', given to the fluent
 * 'focus' is not of its type 'Room'". The argument list is read-only:
 * appending to it fails with "InvalidParameterError: The arguments of a
 * simulated effect are read-only". Nothing is appended on failure.
 * Error: -1. */
VELKO_API int velko_vector_add_expr(velko_vector_expr list, velko_expr e);
/* The element at the index (from 0); an index past the end fails.
 * Error: NULL handle. */
VELKO_API velko_expr velko_vector_get_expr(velko_vector_expr list, unsigned int index);
/* For a simulated-effect or heuristic callback: the value in the lent state
 * of a ground fluent reference, read through the lent fluent index map. A
 * reference the map does not hold fails with "InternalError: Found an
 * unexpected fluent: <reference>", one whose slot holds no value with
 * "InternalError: Found an uninitialized fluent: <reference>".
 * Error: NULL handle. */
VELKO_API velko_expr velko_state_get_value(velko_classical_state state, velko_interpretation interpretation,
                                           velko_expr fluent_reference);

/* Names, owned by the object: do not free them. Error: NULL. */
VELKO_API const char *velko_action_get_name(velko_action action);
VELKO_API const char *velko_fluent_get_name(velko_fluent fluent);
VELKO_API const char *velko_constant_get_name(velko_constant constant);
VELKO_API const char *velko_param_get_name(velko_param param);
VELKO_API const char *velko_instance_get_name(velko_instance instance);

/* The object's type in a new box; a user type released everywhere fails
 * with "InternalError: The type of the fluent '<name>' no longer exists:
 * everything that held it was released" (constant, parameter, object
 * alike; the name after its scope path). So does every other call that
 * reads such a type through the object: the ANML text of a fluent or a
 * constant with a parameter of that type, a reference to such a
 * parameter, a fluent, constant or action made with one, a problem listing
 * such an object.
 * Error: NULL handle. */
VELKO_API velko_type velko_fluent_get_type(velko_fluent fluent);
VELKO_API velko_type velko_constant_get_type(velko_constant constant);
VELKO_API velko_type velko_param_get_type(velko_param param);
VELKO_API velko_type velko_instance_get_type(velko_instance instance);

/* The constant's own value table in a new box, shared with the constant. A
 * field constant has none: the box then holds nothing and every use of it
 * fails. Error: NULL handle. */
VELKO_API velko_function_value velko_constant_get_value(velko_constant constant);

/* The number of parameters. Error: -1. */
VELKO_API int velko_fluent_get_arity(velko_fluent fluent);
VELKO_API int velko_constant_get_arity(velko_constant constant);

/* New iterators over the parameters in declaration order, or over the
 * action's expressions in the order their nodes were made; destroy them
 * with velko_param_iter_destroy or velko_expr_iter_destroy.
 * Error: NULL handle. */
VELKO_API velko_param_iter velko_fluent_get_parameters(velko_fluent fluent);
VELKO_API velko_param_iter velko_constant_get_parameters(velko_constant constant);
VELKO_API velko_param_iter velko_action_get_parameters(velko_action action);
VELKO_API velko_expr_iter velko_action_get_expressions(velko_action action);

/* The ANML declaration head ("at(robot r, location l)", or the name alone),
 * a fresh copy the caller frees with free(). Error: NULL. */
VELKO_API char *velko_fluent_get_anml(velko_fluent fluent);
VELKO_API char *velko_constant_get_anml(velko_constant constant);

/* 1 when the action's duration is uncertain (an in-assignment, also inside
 * a temporal expression), else 0. Error: -1. */
VELKO_API int velko_action_is_temporally_uncertain(velko_action action);

/* Hash: the low 32 bits of the object's address. Equality: 1 when both
 * handles hold the same object, else 0. No error value: the handles must
 * hold objects. */
VELKO_API unsigned int velko_param_get_hash(velko_param param);
VELKO_API unsigned int velko_fluent_get_hash(velko_fluent fluent);
VELKO_API unsigned int velko_constant_get_hash(velko_constant constant);
VELKO_API unsigned int velko_action_get_hash(velko_action action);
VELKO_API unsigned int velko_instance_get_hash(velko_instance instance);
VELKO_API int velko_param_equality(velko_param a, velko_param b);
VELKO_API int velko_fluent_equality(velko_fluent a, velko_fluent b);
VELKO_API int velko_constant_equality(velko_constant a, velko_constant b);
VELKO_API int velko_action_equality(velko_action a, velko_action b);
VELKO_API int velko_instance_equality(velko_instance a, velko_instance b);

/* ===================================================================== */
/* Expression makers                                                      */
/* ===================================================================== */

/* Every maker builds one node in the environment's expression store, type
 * checks it and returns it. Equal requests return the same node. Returned
 * expressions belong to the environment: never free them. A node that fails
 * its type check is not returned ("TypeCheckingError: ..."). Error: NULL
 * handle. */

/* Boolean connectives over boolean operands. */
VELKO_API velko_expr velko_expr_make_and(velko_env env, velko_expr a, velko_expr b);
VELKO_API velko_expr velko_expr_make_or(velko_env env, velko_expr a, velko_expr b);
VELKO_API velko_expr velko_expr_make_not(velko_env env, velko_expr a);
VELKO_API velko_expr velko_expr_make_imply(velko_env env, velko_expr a, velko_expr b);
VELKO_API velko_expr velko_expr_make_iff(velko_env env, velko_expr a, velko_expr b);

/* Comparisons: equality of comparable operands, order of numeric ones. */
VELKO_API velko_expr velko_expr_make_equals(velko_env env, velko_expr a, velko_expr b);
VELKO_API velko_expr velko_expr_make_lt(velko_env env, velko_expr a, velko_expr b);
VELKO_API velko_expr velko_expr_make_le(velko_env env, velko_expr a, velko_expr b);
VELKO_API velko_expr velko_expr_make_gt(velko_env env, velko_expr a, velko_expr b);
VELKO_API velko_expr velko_expr_make_ge(velko_env env, velko_expr a, velko_expr b);

/* Arithmetic over numeric operands. */
VELKO_API velko_expr velko_expr_make_times(velko_env env, velko_expr a, velko_expr b);
VELKO_API velko_expr velko_expr_make_plus(velko_env env, velko_expr a, velko_expr b);
VELKO_API velko_expr velko_expr_make_div(velko_env env, velko_expr a, velko_expr b);
VELKO_API velko_expr velko_expr_make_minus(velko_env env, velko_expr a, velko_expr b);

/* target := value. */
VELKO_API velko_expr velko_expr_make_assign(velko_env env, velko_expr target, velko_expr value);
/* The duration lies in the interval: the target must be the duration anchor
 * and the interval closed (or a point); otherwise "InternalError: Found an
 * :in assign having non-compatible operands: <interval>". */
VELKO_API velko_expr velko_expr_make_in_assign(velko_env env, velko_expr target, velko_expr interval);

/* Intervals over numeric bounds: (l, u), [l, u], (l, u], [l, u), [t]. */
VELKO_API velko_expr velko_expr_make_open_interval(velko_env env, velko_expr lower, velko_expr upper);
VELKO_API velko_expr velko_expr_make_closed_interval(velko_env env, velko_expr lower, velko_expr upper);
VELKO_API velko_expr velko_expr_make_left_open_interval(velko_env env, velko_expr lower, velko_expr upper);
VELKO_API velko_expr velko_expr_make_right_open_interval(velko_env env, velko_expr lower, velko_expr upper);
VELKO_API velko_expr velko_expr_make_point_interval(velko_env env, velko_expr time);

/* The expression over the interval (or containment window); the expression
 * must be boolean or a statement such as an assignment. */
VELKO_API velko_expr velko_expr_make_temporal_expression(velko_env env, velko_expr interval, velko_expr expression);

/* Containment windows over an interval, to stand as the first operand of a
 * temporal expression: plain, labelled, or with a numeric duration. */
VELKO_API velko_expr velko_expr_make_contains(velko_env env, velko_expr interval);
VELKO_API velko_expr velko_expr_make_contains_with_label(velko_env env, velko_expr interval, const char *label);
VELKO_API velko_expr velko_expr_make_contains_with_duration(velko_env env, velko_expr interval,
                                                            velko_expr duration);

/* object.member */
VELKO_API velko_expr velko_expr_make_scoping(velko_env env, velko_expr object, velko_expr member);

/* Anchors and constants. */
VELKO_API velko_expr velko_expr_make_start_anchor(velko_env env);
VELKO_API velko_expr velko_expr_make_end_anchor(velko_env env);
VELKO_API velko_expr velko_expr_make_duration_anchor(velko_env env);
VELKO_API velko_expr velko_expr_make_true(velko_env env);
VELKO_API velko_expr velko_expr_make_false(velko_env env);
VELKO_API velko_expr velko_expr_make_integer_constant(velko_env env, long value);
/* The exact quotient in lowest terms; a zero denominator fails with
 * "InvalidParameterError: The rational constant 1/0 has a zero
 * denominator", whatever the environment. */
VELKO_API velko_expr velko_expr_make_rational_constant(velko_env env, long numerator, long denominator);
/* The exact binary value of the double (0.1 is not 1/10); NaN and infinities
 * fail with "InvalidParameterError: The rational constant inf is not a
 * finite number". */
VELKO_API velko_expr velko_expr_make_rational_constant_from_float(velko_env env, double value);

/* References to model objects; the node refers to the object weakly. Fluent
 * and constant references take one argument per parameter, each of a type
 * assignable to its parameter's; `arguments` is read only when count > 0. */
VELKO_API velko_expr velko_expr_make_fluent_reference(velko_env env, velko_fluent fluent, velko_expr *arguments,
                                                      unsigned int count);
VELKO_API velko_expr velko_expr_make_constant_reference(velko_env env, velko_constant constant,
                                                        velko_expr *arguments, unsigned int count);
VELKO_API velko_expr velko_expr_make_parameter_reference(velko_env env, velko_param param);
VELKO_API velko_expr velko_expr_make_instance_reference(velko_env env, velko_instance instance);

/* ===================================================================== */
/* Expression tests and readers                                           */
/* ===================================================================== */

/* Kind tests: 1 when the expression is of the kind, else 0. The environment
 * must be the one the expression was made in. Error: -1. */
VELKO_API int velko_expr_is_and(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_or(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_not(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_imply(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_equals(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_iff(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_lt(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_le(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_gt(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_ge(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_times(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_plus(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_div(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_minus(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_assign(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_in_assign(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_open_interval(velko_env env, velko_expr expr);
/* Point intervals are closed intervals too. */
VELKO_API int velko_expr_is_closed_interval(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_left_open_interval(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_right_open_interval(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_point_interval(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_temporal_expression(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_contains(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_start_anchor(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_end_anchor(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_duration_anchor(velko_env env, velko_expr expr);
/* true or false. */
VELKO_API int velko_expr_is_boolean_constant(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_rational_constant(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_integer_constant(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_fluent_reference(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_constant_reference(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_parameter_reference(velko_env env, velko_expr expr);
VELKO_API int velko_expr_is_instance_reference(velko_env env, velko_expr expr);

/* The object a reference names, in a new box that the caller frees with
 * velko_fluent_destroy, velko_constant_destroy, velko_parameter_destroy or
 * velko_instance_destroy. Another kind of expression fails with
 * "InvalidParameterError: A fluent reference was expected" (and alike); an
 * object released everywhere fails with "InternalError: The fluent 'f'
 * that the expression names no longer exists: everything that held it was
 * released" (constant, parameter, object alike; the name after its scope
 * path), as does every other call that reads such an expression.
 * Error: NULL handle. */
VELKO_API velko_fluent velko_expr_get_fluent(velko_env env, velko_expr expr);
VELKO_API velko_constant velko_expr_get_constant(velko_env env, velko_expr expr);
VELKO_API velko_param velko_expr_get_parameter(velko_env env, velko_expr expr);
VELKO_API velko_instance velko_expr_get_instance(velko_env env, velko_expr expr);

/* 1 for true, 0 for false. Error: -1. */
VELKO_API int velko_expr_get_boolean_constant(velko_env env, velko_expr expr);
/* Writes the rational constant in lowest terms (positive denominator) and
 * returns 0; an integer constant is refused. Error: -1, nothing written. */
VELKO_API int velko_expr_get_rational_constant(velko_env env, velko_expr expr, long *numerator,
                                               long *denominator);
/* Writes the integer constant and returns 0. Error: -1, nothing written. */
VELKO_API int velko_expr_get_integer_constant(velko_env env, velko_expr expr, long *value);

/* The expression's ANML text, a fresh copy the caller frees with free().
 * Error: NULL. */
VELKO_API char *velko_expr_get_anml(velko_expr expr);
/* The low 32 bits of the node's address (0 for a NULL handle); equal
 * expressions hash alike. Never fails. */
VELKO_API unsigned int velko_expr_get_hash(velko_expr expr);
/* 1 when both handles hold the same node, else 0. Never fails. */
VELKO_API int velko_expr_equality(velko_expr a, velko_expr b);
/* The number of children. Error: -1. */
VELKO_API int velko_expr_get_arity(velko_expr expr);
/* The child at the index, counted from 0 in the order given to the maker;
 * an index not below the arity fails. Error: NULL handle. */
VELKO_API velko_expr velko_expr_get_child(velko_expr expr, unsigned int index);

/* ===================================================================== */
/* Plans                                                                  */
/* ===================================================================== */

/* Times, durations and delays given are exact texts read as the plan reader
 * reads the times of a line, with its texts: decimal digits, optionally
 * followed by "/" and digits ("3", "7/2", "010" is 10; "-1" gives "The start
 * time -1 is negative", "0x10" "... is not a number written as digits,
 * ..."); a decimal ("1.5") gives "The start time '1.5' is not an integer or
 * a fraction". Returned ones are exact rational texts ("3", "3/2").
 * Returned texts are fresh copies the caller frees with free();
 * returned handles are new boxes, expressions excepted. Plans made here
 * belong to the environment, which must outlive them. A plan and each of its
 * steps keep alive what the steps refer to (the action, the object it is
 * applied on, the objects, fluents and constants named in the arguments and
 * the post-condition, and their types), so a plan stays usable after every
 * other handle to them is destroyed. */

/* A time-triggered plan read from a plan file against the problem; a line
 * without a bracketed duration is a step without one. A file that cannot be
 * read fails with "InvalidParameterError: File '<path>' does not exist!", a
 * folder with "InvalidParameterError: File '<path>' is a folder, not a
 * file"; reader errors carry their kind, why and line ("ParserError: The start
 * time -5 is negative at line 1"). A step of an action declared in a user
 * type names the object it acts on ("hall.switch_on()"). Error: NULL
 * handle. */
VELKO_API velko_ttplan velko_parse_ttplan(velko_problem problem, const char *path);
/* An empty time-triggered plan. Error: NULL handle. */
VELKO_API velko_ttplan velko_ttplan_new(velko_env env);
/* The number of steps. Error: -1. */
VELKO_API int velko_ttplan_get_size(velko_ttplan plan);
/* The plan text: one line per step, "<time>: [<object>.]<action>(<args>)
 * [<duration>]" (the bracketed duration left out for a step without one),
 * times rounded to two decimals, or to as many as the option plan-epsilon
 * needs when it is below 0.01 (all the places of a decimal epsilon: 0.001
 * gives three, 0.00001 five; else the fewest whose unit is not above it),
 * so that steps it keeps apart print apart, and written as decimals, never
 * with an exponent ("123456.79"), unless the option rational-precision is on
 * (then exact: "1/3"); the plan reader reads the text back. Rounding reads
 * plan-epsilon: one the planners refuse fails the call with their text.
 * Error: NULL. */
VELKO_API char *velko_ttplan_get_string(velko_ttplan plan);
/* A new iterator over the steps by start time, then in the order added.
 * Error: NULL handle. */
VELKO_API velko_ttplan_step_iter velko_ttplan_get_steps(velko_ttplan plan);
/* A new step with a duration and no object, in no plan yet; `parameters`
 * holds `count` argument expressions; the post-condition must be an
 * expression. The start time and duration are read as the plan reader
 * reads them, with its texts: "InvalidParameterError: The start time -1 is
 * negative", "... -0 has a minus sign", "... 1/0 has a zero denominator",
 * "... '0x10' is not a number written as digits, optionally followed by '.'
 * or '/' and digits" ("The start time is not a number" for ""), the
 * duration alike ("The duration -3 is negative"). Error: NULL handle. */
VELKO_API velko_ttplan_step velko_ttplan_step_new(const char *start_time, velko_action action,
                                                  velko_expr *parameters, unsigned int count,
                                                  const char *duration, velko_expr post_condition);
/* The same, applied on an object. */
VELKO_API velko_ttplan_step velko_ttplan_step_new_object_action(const char *start_time, velko_action action,
                                                                velko_expr *parameters, unsigned int count,
                                                                const char *duration, velko_expr post_condition,
                                                                velko_instance instance);
/* Adds the step under its start time (a step added twice is held twice).
 * Returns 0. Error: -1, the plan unchanged. */
VELKO_API int velko_ttplan_add_step(velko_ttplan plan, velko_ttplan_step step);
/* Step readers. Texts: error NULL. The duration of a step without one is
 * "0". */
VELKO_API char *velko_ttplan_step_get_start_time(velko_ttplan_step step);
VELKO_API char *velko_ttplan_step_get_duration(velko_ttplan_step step);
/* New box. Error: NULL handle. */
VELKO_API velko_action velko_ttplan_step_get_action(velko_ttplan_step step);
/* Error: -1. */
VELKO_API int velko_ttplan_step_get_num_parameters(velko_ttplan_step step);
/* The argument at the index (from 0); an index not below the number of
 * arguments fails. Error: NULL handle. */
VELKO_API velko_expr velko_ttplan_step_get_parameter(velko_ttplan_step step, unsigned int index);
/* NULL without a message when the step has none. Error: NULL handle. */
VELKO_API velko_expr velko_ttplan_step_get_post_condition(velko_ttplan_step step);
/* New box; it holds no object (and every use of it fails) when the step's
 * action is not applied on one. Error: NULL handle. */
VELKO_API velko_instance velko_ttplan_step_get_instance(velko_ttplan_step step);
/* Whether the plan is valid for the problem, checked by simulating it on
 * the validator's own compiled copy of the problem: 1 valid, 0 not valid
 * (the reason is logged at level DEBUG), also when the plan reads a fluent
 * or a constant where it has no value (the line names it). Error: -1, also
 * when the problem is refused (continuous change, processes) or cannot be
 * evaluated, when the plan is of another environment, when a step applies
 * an action that is not the problem's ("InvalidParameterError: The step at
 * <time> applies the action '<name>', which is not an action of the
 * problem"), and when a step does not give its action what it takes ("...
 * without the object that performs it", "... on an object, but no object
 * performs it", "... to <n> arguments; it takes <m>"). */
VELKO_API int velko_ttplan_validate(velko_problem problem, velko_ttplan plan);

/* An empty partial-order plan. Error: NULL handle. */
VELKO_API velko_potplan velko_potplan_new(velko_env env);
/* The number of steps. Error: -1. */
VELKO_API int velko_potplan_get_size(velko_potplan plan);
/* "Steps to execute:", one line per step, "Subject to:", one line per step
 * with predecessors. Error: NULL. */
VELKO_API char *velko_potplan_get_string(velko_potplan plan);
/* New iterators over the plan's steps, or over the predecessors of one of
 * its steps (a step of another plan fails with "InternalError: Trying to
 * access precedences of a non-existing step!"), by ascending step id.
 * Error: NULL handle. */
VELKO_API velko_potplan_step_iter velko_potplan_get_steps(velko_potplan plan);
VELKO_API velko_potplan_step_iter velko_potplan_get_predecessors(velko_potplan plan, velko_potplan_step step);
/* Adds a step with a duration (and the object, in the second form) and the
 * next id (1 for the first), and returns it in a new box shared with the
 * plan. The delay and duration are read as a time-triggered step's start
 * time and duration ("InvalidParameterError: The delay -1 is negative",
 * "... '3/-2' is not a number ..."). Error: NULL handle, the plan
 * unchanged. */
VELKO_API velko_potplan_step velko_potplan_add_step(velko_potplan plan, const char *delay, velko_action action,
                                                    velko_expr *parameters, unsigned int count,
                                                    const char *duration, velko_expr post_condition);
VELKO_API velko_potplan_step velko_potplan_add_step_object_action(velko_potplan plan, const char *delay,
                                                                  velko_action action, velko_expr *parameters,
                                                                  unsigned int count, const char *duration,
                                                                  velko_expr post_condition,
                                                                  velko_instance instance);
/* Step readers, as for time-triggered steps. */
VELKO_API char *velko_potplan_step_get_delay_time(velko_potplan_step step);
/* The step's id. No error value and no message: the handle must hold a
 * step (an empty one gives -1). */
VELKO_API long velko_potplan_step_get_id(velko_potplan_step step);
VELKO_API char *velko_potplan_step_get_duration(velko_potplan_step step);
VELKO_API velko_action velko_potplan_step_get_action(velko_potplan_step step);
VELKO_API int velko_potplan_step_get_num_parameters(velko_potplan_step step);
VELKO_API velko_expr velko_potplan_step_get_parameter(velko_potplan_step step, unsigned int index);
VELKO_API velko_expr velko_potplan_step_get_post_condition(velko_potplan_step step);
VELKO_API velko_instance velko_potplan_step_get_instance(velko_potplan_step step);

/* Conversions into a new plan. A time-triggered plan becomes unordered
 * steps delayed by their start times (ids following plan order); a
 * partial-order plan is scheduled at its earliest times, steps separated by
 * the option plan-epsilon (no number or below 0.00001: refused as for
 * velko_problem_intermediate_effects_compiler). Error: NULL handle. */
VELKO_API velko_potplan velko_potplan_from_ttplan(velko_ttplan plan);
VELKO_API velko_ttplan velko_ttplan_from_potplan(velko_potplan plan);

/* ===================================================================== */
/* Planning entry points and custom heuristics                            */
/* ===================================================================== */

/* Each call builds its planner on the problem (in the problem's own
 * environment, whose options it reads), solves once and destroys the
 * planner before returning. The plan, in a new box, is a plan of the problem
 * given, not of a compiled copy. A search that ends without a plan returns a
 * NULL handle and leaves the last error message untouched: reset the
 * message first to tell "no plan" from a failure. Refusals of the planner
 * ("Not able to ground the problem!", "Continuous change is not
 * supported!", "Processes are not supported!", ...) fail the call.
 * Options are checked when planning starts, before any search (and before
 * any callback call): a value that could only give a search without
 * guidance or without end fails with an InvalidParameterError that names
 * the option and the value:
 *   - weight (tsimple, IW, forward planner): NaN, infinite or below 0 gives
 *     "Option weight must be a finite number not below 0, got <value>";
 *   - plan-epsilon (forward planner): read as plan text writes a time;
 *     another text gives "Option plan-epsilon must be a decimal such as
 *     0.01 or a fraction such as 1/100, got '<value>'", a negative number
 *     "Option plan-epsilon must be a number not below 0, got '<value>'", a
 *     number below 0.00001 (0 among them) "Option plan-epsilon must be at
 *     least 0.00001, got '<value>': the validator reads plan times to five
 *     decimal places, so happenings kept apart by less share one instant";
 *   - tsimple-heuristic (tsimple without a callback, IW) and each name of
 *     ftp-heuristic (forward planner) must be one of the names listed
 *     below: another gives "Unknown heuristic '<name>' in option <option>
 *     (known: <names>)".
 * Memory running out fails the call with "InternalError: Memory ran out in
 * <planner> after <n> expanded states" (FTP, TSimple, IW; "... in SMT
 * Planner while planning"), or "... while compiling the problem" before
 * the search; the planner's memory is released and the environment stays
 * usable.
 * Error: NULL handle. */

/* Solves the problem with the bounded-horizon SMT planner, trying the
 * horizons 2 .. horizon - 1; the horizon is first written into the option
 * smt-max-horizon of the problem's environment, where it stays. The plan is
 * one of the problem given; a new handle, freed with velko_ttplan_destroy.
 * A problem with a simulated effect (in an action of the problem or of a
 * user type) fails with "InternalError: Simulated effects are not
 * supported!": the encoding cannot run the effect's function.
 * No plan: NULL without a message. Error: NULL. */
VELKO_API velko_ttplan velko_do_smt_planning(velko_problem problem, long horizon);
/* The tsimple planner: weighted best-first search with the heuristic named
 * by the option tsimple-heuristic ("hmax", "hadd", "hff", "hlandmarks" or
 * "blind"). A partial-order plan. A problem with a timed effect
 * after its start fails with "InternalError: Search planner does not
 * support TILs!", one with a containment window with "InternalError: Search
 * planner does not support containment windows: " and the window, one with
 * an action's containment condition that asks for a length with
 * "InternalError: Search planner does not support containment conditions
 * with a length: in action <action> condition <condition>". */
VELKO_API velko_potplan velko_do_tsimple_planning(velko_problem problem);
/* The same with the callback in place of tsimple-heuristic. The callback
 * (not NULL) is called during this call only, once per evaluated state,
 * with that state, the fluent index map to read it with
 * (velko_state_get_value) and `user_data`, which the interface never
 * touches. A successor state rated below 0 is discarded (the initial state
 * never is); any other value v makes the state's priority v*w + g*(1-w), w
 * being the option weight. A problem that must be flattened fails with
 * "InternalError: Custom heuristic is not supported in non-flat problems!",
 * one with set types with "InternalError: Custom heuristic is not supported
 * in problems with sets!", before any callback call. */
VELKO_API velko_potplan velko_do_tsimple_planning_with_custom_heuristic(velko_problem problem,
                                                                       velko_heuristic_fn callback, void *user_data);
/* Iterated width: tsimple searches with novelty widths 1, 2, ... up to the
 * widest state (one value per ground fluent), each with the heuristic of tsimple-heuristic;
 * the first plan found, as a partial-order plan. */
VELKO_API velko_potplan velko_do_iw_planning(velko_problem problem);

/* The forward temporal planner, with the heuristics named by the option
 * ftp-heuristic, one queue each: "hadd", "hff", "hmax", "hlandmarks",
 * "hsize" and "blind" (none: the queue orders by g alone); the learned
 * "rlvalue" and "rldistance" guide only the simulator. Either of these
 * without a model file in the option rlftp-model fails with
 * "InvalidParameterError: Heuristic '<name>' in option ftp-heuristic needs
 * a model file in option rlftp-model, which is empty". An empty list fails
 * with
 * "InvalidParameterError: Option ftp-heuristic names no heuristic the
 * forward planner searches with, got [] (blind searches without
 * one)", unless a callback is given. */
VELKO_API velko_ttplan velko_do_ftp_planning(velko_problem problem);
/* The same with the callback as the first heuristic, before those of
 * ftp-heuristic. The callback (not NULL) is called during this call only,
 * once per evaluated state, with that state, the fluent index map to read it
 * with (velko_state_get_value) and `user_data`, which the interface never
 * touches. Its value passes unchanged: exactly -1.0 discards the state; any
 * other value v makes the state's priority v*w + g*(1-w) in its queue, w
 * being the option weight. A problem that must be flattened fails with
 * "InternalError: Custom heuristic is not supported in non-flat problems!",
 * one with set types with "InternalError: Custom heuristic is not supported
 * in problems with sets!", before any callback call. */
VELKO_API velko_ttplan velko_do_ftp_planning_with_custom_heuristic(velko_problem problem, velko_heuristic_fn callback,
                                                                   void *user_data);

/* ===================================================================== */
/* Simulator                                                              */
/* ===================================================================== */

/* The reinforcement-learning simulator: the forward temporal planner's
 * search space, one transition at a time. States are velko_state handles
 * (free each with velko_state_destroy); a state handle must only be given
 * to the simulator that made it: every function below that takes a
 * simulator and a state fails with its error value and "InvalidParameterError:
 * The state was not made by this simulator" for a state of another
 * simulator, also of one already destroyed. The environment and the problem
 * must outlive the simulator.
 *
 * Transition index: below the number of ground actions A it names an
 * action (the next event of its open instance, or a new opening); from A
 * on it names the state's pending event list (index - A).
 *
 * The state vector holds, each part only when switched on at creation, in
 * this order: fluents, actions, is-applicable, was-applied,
 * will-be-applicable, constants, goals, temporal network, makespan,
 * heuristic. No value in it is NaN or infinite. */

/* A new simulator on the problem. The ten switches come in the order
 * fluents, actions, is-applicable, was-applied, will-be-applicable,
 * constants, goals, temporal network, heuristic, makespan; a switch is on
 * only when it equals 1. A negative maximum plan size or cache capacity
 * becomes a very large one. Freed with velko_simulator_destroy. Error:
 * NULL (what the forward planner refuses, a numeric fluent or constant
 * type without both bounds, or a problem of another environment). */
VELKO_API velko_simulator velko_new_simulator(velko_env env, velko_problem problem, int max_plan_size,
                                              int use_fluents, int use_actions, int use_is_applicable,
                                              int use_was_applied, int use_will_be_applicable, int use_constants,
                                              int use_goals, int use_tn, int use_heuristic, int use_makespan,
                                              int cache_capacity);
/* Installs the heuristics named by ftp-heuristic afresh (a learned one
 * loads its model file from rlftp-model) and returns a new initial state
 * (g 0, heuristic value 0). The simulator reads the two options only here
 * and in velko_simulator_get_memory_from_a_ftp_run: states made before
 * keep the heuristic values of the heuristics they were made under (see
 * velko_do_step). NULL without a message when the initial
 * situation violates a condition. Error: NULL (a model file that cannot be
 * read or fails its own test cases among them: "InvalidParameterError:
 * Model file '<path>' cannot be opened", "... is a folder, not a file",
 * "... is malformed: <why>", "... fails its test <k>: ..."). */
VELKO_API velko_state velko_get_initial_state(velko_simulator simulator);
/* The successor of the state for the index; with `evaluate` 1 the
 * heuristics rate it and a dead end has no successor. Successors are
 * cached by (state object, index): a repeated step returns the successor
 * first computed, whatever `evaluate` says. No successor: NULL without a
 * message. Error: NULL (an index beyond the actions and the state's lists
 * fails with "InvalidParameterError: The transition index <i> is out of
 * range: there are <A> actions and <P> pending event lists in the state,
 * <A+P> indices in all"; with `evaluate` 1, a
 * state made before the heuristics were installed afresh as another number
 * of heuristics fails with "InvalidParameterError: Option ftp-heuristic
 * changed since the state was made: it holds <n> heuristic values, the
 * simulator now computes <m>": step such a state with `evaluate` 0, or
 * states made since; a learned heuristic
 * whose model does not take the state vector's size, or gives more than
 * one value, fails with its text). */
VELKO_API velko_state velko_do_step(velko_simulator simulator, velko_state state, unsigned int index, int evaluate);
/* The fluent slot of a printed ground fluent reference, and the grounding
 * index of a printed ground constant reference. Error: -1 ("InternalError:
 * Found an unknown fluent: <name>" / "... unknown constant: <name>"). */
VELKO_API int velko_simulator_get_goal_index(velko_simulator simulator, const char *name);
VELKO_API int velko_simulator_get_constant_index(velko_simulator simulator, const char *name);
/* The sizes of the parts of the state vector (0 for a part switched off)
 * and its whole length. The fluent and goal parts count the fluent slots,
 * so velko_get_state_size is the length of every vector. Error: -1. */
VELKO_API int velko_get_fluent_number(velko_simulator simulator);
VELKO_API int velko_get_action_number(velko_simulator simulator);
VELKO_API int velko_get_is_applicable_number(velko_simulator simulator);
VELKO_API int velko_get_was_applied_number(velko_simulator simulator);
VELKO_API int velko_get_will_be_applicable_number(velko_simulator simulator);
VELKO_API int velko_get_constant_number(velko_simulator simulator);
VELKO_API int velko_get_goal_number(velko_simulator simulator);
VELKO_API int velko_get_tn_vec_size(velko_simulator simulator);
VELKO_API int velko_get_state_size(velko_simulator simulator);
/* The state vector as a new array of velko_get_state_size floats, released
 * by the caller with free(). `count` is not read:
 * the array always has the vector's own length. Error: NULL. */
VELKO_API float *velko_get_state_values(velko_simulator simulator, velko_state state, size_t count);
/* 1 when the state is a goal state or its depth has reached the maximum
 * plan size, else 0. Error: -1. */
VELKO_API int velko_simulation_done(velko_simulator simulator, velko_state state);
/* 1 when the state has no pending event and no condition in force, else
 * 0. Error: -1. */
VELKO_API int velko_state_goal_eval(velko_state state);
/* The reward of the transition: 1.0 into a goal state, otherwise the
 * subgoal reward the option subgoals-reward selects. Error: -1.0. */
VELKO_API double velko_simulation_reward(velko_simulator simulator, velko_state previous, velko_state next);
/* The state's first f value. Error: -1.0. */
VELKO_API double velko_get_heuristic_value(velko_simulator simulator, velko_state state);
/* Whether the indexed action's start conditions hold in the state, whether
 * some condition of it is the constant false, and whether it is open in the
 * state. For an index at or above A: 1, 0 and 1. Error: -1. */
VELKO_API int velko_simulation_is_action_applicable(velko_simulator simulator, velko_state state, unsigned int index);
VELKO_API int velko_simulation_is_action_never_applicable(velko_simulator simulator, unsigned int index);
VELKO_API int velko_simulation_is_action_running(velko_simulator simulator, velko_state state, unsigned int index);
/* Forgets the goals already rewarded; states and the cache stay. 0; error:
 * -1. */
VELKO_API int velko_simulator_reset(velko_simulator simulator);
/* Runs a best-first search over the simulator's space that records, per
 * expanded state, its vector and its transitions (value 1 into a goal, else
 * 0, and the successor's vector), and returns the memory text: the entries
 * above the goals found, "|", then every other entry; one line per entry,
 * "[v,...];" then "value:[v,...];" per transition. The run stops when
 * goal_limit goals were found or when the expansion_limit-th state is taken
 * (0: no limit), so a goal_limit of 0 gives "|". A fresh copy the caller
 * frees with free(). Error: NULL. */
VELKO_API char *velko_simulator_get_memory_from_a_ftp_run(velko_simulator simulator, size_t expansion_limit,
                                                          size_t goal_limit);

/* ===================================================================== */
/* Problem export                                                         */
/* ===================================================================== */

/* The SMV model with its LTL property (LTLSPEC) that encodes the problem
 * (its own compiled copy: flattened, without quantifiers or uncertain durations,
 * ground, without sets, as needed), a fresh copy the caller frees with
 * free(). Refusals carry their kind (continuous change and processes
 * "InternalError: ...", fluent types, containment conditions, untimed
 * conditions of the problem and expressions SMV cannot say, such as
 * "LtlEncoderError: Increase and decrease effects are not supported, as the
 * SMV model states each effect as the value its fluent takes: (e :+= 1)",
 * "LtlEncoderError: ..."; an action with a simulated effect, "LtlEncoderError:
 * The action 'a' has a simulated effect, which is not supported: the SMV
 * model cannot compute the values a client's function gives"); a start
 * value that reads a fluent given no value before it fails as the planners
 * fail it ("InternalError: Found an uninitialized fluent: n"). A text partly
 * written when the error came is discarded. Error: NULL. */
VELKO_API char *velko_problem_get_ltl(velko_problem problem);

/* The PDDL texts are those of a problem compiled for PDDL (flat, without
 * intermediate conditions and effects, without set types), with the domain
 * "pddldomain" and the problem "pddlproblem". Forms PDDL cannot express
 * fail with "InternalError: " and the refusal, an action with a simulated
 * effect among them ("InternalError: The action 'a' has a simulated effect:
 * PDDL has no form for a client's function"); a start value that reads a
 * fluent given no value before it fails as the planners fail it
 * ("InternalError: Found an uninitialized fluent: n"); compiler errors carry
 * their kind. */

/* Writes the PDDL domain to the first file and the PDDL problem to the
 * second, replacing their contents, and returns 0. Both texts are made and
 * both files opened before either is written: a refused problem or a file
 * that cannot be opened leaves existing files as they were. A file that
 * cannot be opened (the domain's is tried first) fails with
 * "InvalidParameterError: Unable to open file '<path>' for writing!". Error:
 * -1. */
VELKO_API int velko_dump_pddl(velko_problem problem, const char *domain_path, const char *problem_path);
/* "Domain:", a newline, the domain text, a newline, "Problem:", a newline,
 * the problem text and a newline: a fresh copy the caller frees with
 * free(). Error: NULL. */
VELKO_API char *velko_problem_get_pddl(velko_problem problem);

#ifdef __cplusplus
} /* extern "C" */

/* Replaces the stored message with a copy of the text. The one function of
 * the interface with C++ linkage; C clients cannot call it. */
VELKO_API void velko_set_last_error_message(const char *message);
#endif

#endif /* VELKO_H */
