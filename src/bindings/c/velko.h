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
 *   - The iterator kinds hold a record that borrows its container; destroy
 *     frees the record only.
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
 * Numbers. Times, durations and delays cross as exact rational texts
 * ("3", "7/2"). Integer and rational read-outs go through signed 64-bit
 * out-parameters, saturated to that range.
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
 * destroyed. Error (also an index past the last warning): NULL. */
VELKO_API const char *velko_env_get_warning(velko_env env, unsigned int index);

/* Sets the process-wide log level, clamped to 0..5, and sends the log to
 * standard error. Returns 0; never fails. */
VELKO_API int velko_set_logging_level(int level);

/* Option setters. Each writes the option of its own kind named `name` and
 * returns 0; the value is stored unchecked. An unknown name (or one of
 * another kind) fails with "InvalidParameterError: Undefined option <name>"
 * and leaves every option unchanged. Error: -1. */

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

/* (not built yet) */

/* ===================================================================== */
/* Iterators                                                              */
/* ===================================================================== */

/* (not built yet) */

/* ===================================================================== */
/* Types                                                                  */
/* ===================================================================== */

/* Type makers. Each returns a new box (free it with velko_type_destroy).
 * Equal requests give the same type object in new boxes. Bounds are taken
 * as given, in any order; a float bound is converted exactly by its binary
 * value (0.1f gives 13421773/134217728), and a NaN or infinite one fails.
 * Error: NULL handle. */
VELKO_API velko_type velko_boolean_type(velko_env env);
VELKO_API velko_type velko_integer_type(velko_env env);
VELKO_API velko_type velko_integer_type_lb(velko_env env, int lower);
VELKO_API velko_type velko_integer_type_ub(velko_env env, int upper);
VELKO_API velko_type velko_integer_type_lub(velko_env env, int lower, int upper);
VELKO_API velko_type velko_rational_type(velko_env env);
VELKO_API velko_type velko_rational_type_lb(velko_env env, float lower);
VELKO_API velko_type velko_rational_type_ub(velko_env env, float upper);
VELKO_API velko_type velko_rational_type_lub(velko_env env, float lower, float upper);
/* The live user type of that name, or a new empty one. Error: NULL handle. */
VELKO_API velko_type velko_user_type_new(velko_env env, const char *name);

/* User type scope and bases. The first handle must hold a user type.
 * Actions, fluents, constants and inner user types share one name space in
 * the scope: a name already used fails with "RedefinitionError: Name
 * '<name>' already defined in this scope" and enters nothing. Return 0.
 * Error: -1. */
VELKO_API int velko_user_type_add_action(velko_type user_type, velko_action action);
VELKO_API int velko_user_type_add_fluent(velko_type user_type, velko_fluent fluent);
VELKO_API int velko_user_type_add_constant(velko_type user_type, velko_constant constant);
/* The inner handle must hold a user type too. */
VELKO_API int velko_user_type_add_user_type(velko_type user_type, velko_type inner);
/* Any type may be a base; adding one twice keeps it once. */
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
 * with "The given type is not an integer!" or "The given type is not an
 * rational!", a missing bound with "InvalidParameterError: No lower bound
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

/* (not built yet) */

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
 * "Divide by zero.". */
VELKO_API velko_expr velko_expr_make_rational_constant(velko_env env, long numerator, long denominator);
/* The exact binary value of the double (0.1 is not 1/10); NaN and infinities
 * fail. */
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
 * object released everywhere fails with "InternalError: Trying to lock an
 * expired weak_ptr!". Error: NULL handle. */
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

/* (not built yet) */

/* ===================================================================== */
/* Planning entry points and custom heuristics                            */
/* ===================================================================== */

/* (not built yet) */

/* ===================================================================== */
/* Simulator                                                              */
/* ===================================================================== */

/* (not built yet) */

/* ===================================================================== */
/* Problem export                                                         */
/* ===================================================================== */

/* (not built yet) */

#ifdef __cplusplus
} /* extern "C" */

/* Replaces the stored message with a copy of the text. The one function of
 * the interface with C++ linkage; C clients cannot call it. */
VELKO_API void velko_set_last_error_message(const char *message);
#endif

#endif /* VELKO_H */
