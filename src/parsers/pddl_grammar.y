/* PDDL grammar: any sequence of domain and problem definitions, in any
   order. Every action is a one-line call into the builder (pddl_builder.h);
   names are bound later by name resolution.

   Values on the parser stack are plain pointers into the driver's parse
   arena, which owns them: nothing here frees anything, and an error at any
   point leaks nothing. No exception may leave the generated parser (its
   grown stack would leak), so each action runs under BUILD, which parks an
   error in the driver and aborts; the driver rethrows it. */

%define api.pure full
%define api.prefix {velko_pddl_parser_}
%define parse.error simple
%locations
%expect 0

%parse-param {void* scanner} {velko::PddlParser* parser}
%lex-param {void* scanner}

%code requires {
#include <memory>
#include <string>
#include <vector>

#include "parsers/pddl_builder.h"
}

%code provides {
int velko_pddl_parser_lex(VELKO_PDDL_PARSER_STYPE* value, VELKO_PDDL_PARSER_LTYPE* location, void* scanner);
int velko_pddl_parser_parse(void* scanner, velko::PddlParser* parser);
}

%code {
#include <exception>

// Every list is right-recursive, so the stack holds a whole list until its
// end: the default limit of 10000 entries would refuse a problem of a few
// thousand initial facts. This limit lets millions through.
#define YYMAXDEPTH 10000000

#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "parsers/pddl_parser.h"

namespace {

// The scanner's strings go to the arena as soon as they exist, and an error
// of the scanner (an unknown character) is parked like any other: the
// parser then sees the error token and stops without a message of its own.
int next_token(VELKO_PDDL_PARSER_STYPE* value, VELKO_PDDL_PARSER_LTYPE* location, void* scanner,
               velko::PddlParser* parser) {
    try {
        const int token = velko_pddl_parser_lex(value, location, scanner);
        if (token == TK_IDENTIFIER || token == TK_PARAMETER || token == TK_NATURAL || token == TK_RATIONAL) {
            parser->arena().adopt(value->str);
        }
        // A PDDL name may hold '-' or be an ANML keyword: the model takes
        // the name ANML reads, the same at every place the text has it.
        if (token == TK_IDENTIFIER || token == TK_PARAMETER) *value->str = parser->anml_name(*value->str);
        return token;
    } catch (...) {
        parser->keep_error(std::current_exception());
        return VELKO_PDDL_PARSER_error;
    }
}

void velko_pddl_parser_error(VELKO_PDDL_PARSER_LTYPE*, void*, velko::PddlParser* parser, const char* message) {
    if (parser->has_pending_error()) return;
    try {
        parser->handle_error(message);
    } catch (...) {
        parser->keep_error(std::current_exception());
    }
}

}  // namespace

#undef yylex
#define yylex(value, location, scanner) next_token(value, location, scanner, parser)
#define P (*parser)
#define EF (parser->env_.get_expression_factory())
#define BUILD(statement)                                  \
    do {                                                  \
        try {                                             \
            statement;                                    \
        } catch (...) {                                   \
            parser->keep_error(std::current_exception()); \
            YYABORT;                                      \
        }                                                 \
    } while (0)

using namespace velko::pddl;
}

%union {
    std::string* str;
    velko::Node* node;
    velko::pddl::NodeList* nodes;
    velko::pddl::NameList* names;
    velko::pddl::ParameterList* parameters;
    velko::pddl::TypeList* types;
    velko::pddl::TypedNameList* typed_names;
}

/* Numbered from 258 in this order, as the scanner's token table says. */
%token <str> TK_IDENTIFIER 258 TK_PARAMETER 259 TK_NATURAL 260 TK_RATIONAL 261
%token TK_L_PARENTHESIS 262 TK_R_PARENTHESIS 263 TK_MINUS 264 TK_PLUS 265 TK_TIMES 266 TK_DIV 267
%token TK_LE 268 TK_GE 269 TK_GT 270 TK_LT 271 TK_EQUALS 272
%token TK_REQUIREMENTS 273 TK_TYPING 274 TK_FLUENTS 275 TK_UNCONTROLLABLE_DURATIVE_ACTIONS 276
%token TK_DURATIVE_ACTIONS 277 TK_STRIPS 278 TK_EQUALITY 279 TK_NEGATIVE_PRECONDITIONS 280
%token TK_DEFINE 281 TK_DOMAIN 282 TK_PROBLEM 283 TK_EITHER 284 TK_TYPES 285 TK_PREDICATES 286
%token TK_FUNCTIONS 287 TK_UNCONTROLLABLE_DURATIVE_ACTION 288 TK_DURATIVE_ACTION 289 TK_PARAMETERS 290
%token TK_DURATION 291 TK_CONDITION 292 TK_EFFECT 293 TK_DURATION_ANCHOR 294 TK_DOMAIN_REF 295
%token TK_OBJECTS 296 TK_INIT 297 TK_GOAL 298 TK_METRIC 299 TK_MINIMIZE 300 TK_TOTAL_TIME 301
%token TK_AT_START 302 TK_AT_END 303 TK_OVER_ALL 304 TK_AT 305 TK_AND 306 TK_OR 307 TK_NOT 308
%token TK_IMPLIES 309 TK_FALSE 310 TK_TRUE 311 TK_CONSTANTS 312 TK_ASSIGN 313 TK_INCREASE 314 TK_DECREASE 315

%type <node> pddl_number pddl_expression pddl_optional_expression pddl_init_expression
%type <nodes> pddl_expression_list pddl_init_expression_list
%type <names> pddl_parameter_list
%type <parameters> pddl_formal_parameters_list
%type <types> pddl_either_list
%type <typed_names> pddl_typed_names_list

%start pddl_body

%%

pddl_body
    : TK_L_PARENTHESIS TK_DEFINE pddl_domain TK_R_PARENTHESIS pddl_body
    | TK_L_PARENTHESIS TK_DEFINE pddl_problem TK_R_PARENTHESIS pddl_body
    | %empty
    ;

pddl_domain
    : TK_L_PARENTHESIS TK_DOMAIN TK_IDENTIFIER TK_R_PARENTHESIS pddl_domain_body
    ;

pddl_domain_body
    : pddl_domain_element pddl_domain_body
    | %empty
    ;

pddl_domain_element
    : pddl_requirements
    | pddl_types
    | pddl_constants
    | pddl_predicates
    | pddl_functions
    | pddl_durative_action
    | pddl_uncontrollable_durative_action
    ;

pddl_requirements
    : TK_L_PARENTHESIS TK_REQUIREMENTS pddl_requirements_list TK_R_PARENTHESIS
    ;

pddl_requirements_list
    : TK_TYPING pddl_requirements_list
    | TK_FLUENTS pddl_requirements_list
    | TK_UNCONTROLLABLE_DURATIVE_ACTIONS pddl_requirements_list
    | TK_DURATIVE_ACTIONS pddl_requirements_list
    | TK_STRIPS pddl_requirements_list
    | TK_EQUALITY pddl_requirements_list
    | TK_NEGATIVE_PRECONDITIONS pddl_requirements_list
    | %empty
    ;

pddl_types
    : TK_L_PARENTHESIS TK_TYPES pddl_typed_names_list TK_R_PARENTHESIS { BUILD(declare_types(P, $3)); }
    ;

/* Objects the domain names, declared like the problem's objects. */
pddl_constants
    : TK_L_PARENTHESIS TK_CONSTANTS pddl_typed_names_list TK_R_PARENTHESIS { BUILD(declare_objects(P, $3)); }
    ;

pddl_predicates
    : TK_L_PARENTHESIS TK_PREDICATES pddl_predicate_decl_list TK_R_PARENTHESIS
    ;

pddl_predicate_decl_list
    : TK_L_PARENTHESIS TK_IDENTIFIER pddl_formal_parameters_list TK_R_PARENTHESIS pddl_predicate_decl_list
        { BUILD(declare_predicate(P, $2, $3)); }
    | %empty
    ;

pddl_functions
    : TK_L_PARENTHESIS TK_FUNCTIONS pddl_function_decl_list TK_R_PARENTHESIS
    ;

pddl_function_decl_list
    : TK_L_PARENTHESIS TK_IDENTIFIER pddl_formal_parameters_list TK_R_PARENTHESIS pddl_function_decl_list
        { BUILD(declare_function(P, $2, $3)); }
    | %empty
    ;

pddl_formal_parameters_list
    : pddl_parameter_list TK_MINUS TK_IDENTIFIER pddl_formal_parameters_list
        { BUILD($$ = add_parameter_group(P, $4, $1, $3)); }
    | pddl_parameter_list TK_MINUS TK_L_PARENTHESIS TK_EITHER pddl_either_list TK_R_PARENTHESIS
      pddl_formal_parameters_list
        { BUILD($$ = add_either_parameter_group(P, $7, $1, $5)); }
    | %empty { BUILD($$ = new_parameter_list(P)); }
    ;

pddl_parameter_list
    : TK_PARAMETER { BUILD($$ = new_name_list(P, $1)); }
    | TK_PARAMETER pddl_parameter_list { BUILD($$ = append_name($2, $1)); }
    ;

pddl_durative_action
    : TK_L_PARENTHESIS TK_DURATIVE_ACTION TK_IDENTIFIER TK_PARAMETERS TK_L_PARENTHESIS pddl_formal_parameters_list
      TK_R_PARENTHESIS TK_DURATION pddl_optional_expression TK_CONDITION pddl_optional_expression
      TK_EFFECT pddl_optional_expression TK_R_PARENTHESIS
        { BUILD(declare_action(P, $3, $6, $9, $11, $13, false)); }
    ;

pddl_uncontrollable_durative_action
    : TK_L_PARENTHESIS TK_UNCONTROLLABLE_DURATIVE_ACTION TK_IDENTIFIER TK_PARAMETERS TK_L_PARENTHESIS
      pddl_formal_parameters_list TK_R_PARENTHESIS TK_DURATION pddl_optional_expression
      TK_CONDITION pddl_optional_expression TK_EFFECT pddl_optional_expression TK_R_PARENTHESIS
        { BUILD(declare_action(P, $3, $6, $9, $11, $13, true)); }
    ;

/* A duration, condition or effect may be left empty as "()". */
pddl_optional_expression
    : pddl_expression { $$ = $1; }
    | TK_L_PARENTHESIS TK_R_PARENTHESIS { BUILD($$ = empty_conjunction(P)); }
    ;

pddl_number
    : TK_RATIONAL { BUILD($$ = decimal(P, $1)); }
    | TK_NATURAL { BUILD($$ = natural(P, $1)); }
    ;

pddl_expression
    : TK_L_PARENTHESIS TK_AND pddl_expression_list TK_R_PARENTHESIS { BUILD($$ = conjunction(P, $3)); }
    | TK_L_PARENTHESIS TK_OR pddl_expression_list TK_R_PARENTHESIS { BUILD($$ = disjunction(P, $3)); }
    | TK_L_PARENTHESIS TK_NOT pddl_expression TK_R_PARENTHESIS { BUILD($$ = EF.make_not($3)); }
    | TK_L_PARENTHESIS TK_AT_START pddl_expression TK_R_PARENTHESIS { BUILD($$ = at_start(P, $3)); }
    | TK_L_PARENTHESIS TK_AT_END pddl_expression TK_R_PARENTHESIS { BUILD($$ = at_end(P, $3)); }
    | TK_L_PARENTHESIS TK_OVER_ALL pddl_expression TK_R_PARENTHESIS { BUILD($$ = over_all(P, $3)); }
    | TK_L_PARENTHESIS TK_EQUALS pddl_expression pddl_expression TK_R_PARENTHESIS
        { BUILD($$ = EF.make_equals($3, $4)); }
    | TK_L_PARENTHESIS TK_LE pddl_expression pddl_expression TK_R_PARENTHESIS { BUILD($$ = EF.make_le($3, $4)); }
    | TK_L_PARENTHESIS TK_GE pddl_expression pddl_expression TK_R_PARENTHESIS { BUILD($$ = EF.make_ge($3, $4)); }
    | TK_L_PARENTHESIS TK_LT pddl_expression pddl_expression TK_R_PARENTHESIS { BUILD($$ = EF.make_lt($3, $4)); }
    | TK_L_PARENTHESIS TK_GT pddl_expression pddl_expression TK_R_PARENTHESIS { BUILD($$ = EF.make_gt($3, $4)); }
    | TK_L_PARENTHESIS TK_PLUS pddl_expression_list TK_R_PARENTHESIS { BUILD($$ = sum(P, $3)); }
    | TK_L_PARENTHESIS TK_TIMES pddl_expression_list TK_R_PARENTHESIS { BUILD($$ = product(P, $3)); }
    | TK_L_PARENTHESIS TK_MINUS pddl_expression pddl_expression TK_R_PARENTHESIS
        { BUILD($$ = EF.make_minus($3, $4)); }
    | TK_L_PARENTHESIS TK_DIV pddl_expression pddl_expression TK_R_PARENTHESIS { BUILD($$ = EF.make_div($3, $4)); }
    | TK_L_PARENTHESIS TK_ASSIGN pddl_expression pddl_expression TK_R_PARENTHESIS
        { BUILD($$ = EF.make_assign($3, $4)); }
    | TK_L_PARENTHESIS TK_INCREASE pddl_expression pddl_expression TK_R_PARENTHESIS
        { BUILD($$ = EF.make_increase($3, $4)); }
    | TK_L_PARENTHESIS TK_DECREASE pddl_expression pddl_expression TK_R_PARENTHESIS
        { BUILD($$ = EF.make_decrease($3, $4)); }
    | TK_TRUE { BUILD($$ = EF.make_boolean_constant(true)); }
    | TK_FALSE { BUILD($$ = EF.make_boolean_constant(false)); }
    | TK_PARAMETER { BUILD($$ = symbol(P, $1)); }
    | TK_IDENTIFIER { BUILD($$ = symbol(P, $1)); }
    | TK_DURATION_ANCHOR { BUILD($$ = EF.make_duration_anchor()); }
    | pddl_number { $$ = $1; }
    | TK_L_PARENTHESIS TK_IDENTIFIER pddl_expression_list TK_R_PARENTHESIS { BUILD($$ = application(P, $2, $3)); }
    ;

pddl_expression_list
    : pddl_expression pddl_expression_list { BUILD($$ = append_node($2, $1)); }
    | %empty { BUILD($$ = new_node_list(P)); }
    ;

pddl_init_expression_list
    : pddl_init_expression pddl_init_expression_list { BUILD($$ = append_node($2, $1)); }
    | %empty { BUILD($$ = new_node_list(P)); }
    ;

pddl_init_expression
    : pddl_expression { $$ = $1; }
    | TK_L_PARENTHESIS TK_AT pddl_number pddl_expression TK_R_PARENTHESIS { BUILD($$ = at_time(P, $3, $4)); }
    ;

pddl_problem
    : TK_L_PARENTHESIS TK_PROBLEM TK_IDENTIFIER TK_R_PARENTHESIS pddl_problem_body
    ;

pddl_problem_body
    : pddl_problem_element pddl_problem_body
    | %empty
    ;

pddl_problem_element
    : pddl_domain_ref
    | pddl_objects
    | pddl_init
    | pddl_goal
    | pddl_metric
    ;

pddl_domain_ref
    : TK_L_PARENTHESIS TK_DOMAIN_REF TK_IDENTIFIER TK_R_PARENTHESIS
    ;

pddl_objects
    : TK_L_PARENTHESIS TK_OBJECTS pddl_typed_names_list TK_R_PARENTHESIS { BUILD(declare_objects(P, $3)); }
    ;

pddl_either_list
    : TK_IDENTIFIER pddl_either_list { BUILD($$ = append_either_member(P, $2, $1)); }
    | %empty { BUILD($$ = new_type_list(P)); }
    ;

pddl_typed_names_list
    : TK_IDENTIFIER pddl_typed_names_list { BUILD($$ = append_typed_name($2, $1)); }
    | TK_MINUS TK_IDENTIFIER pddl_typed_names_list { BUILD($$ = append_type_marker(P, $3, $2)); }
    | %empty { BUILD($$ = new_typed_name_list(P)); }
    ;

pddl_init
    : TK_L_PARENTHESIS TK_INIT pddl_init_expression_list TK_R_PARENTHESIS { BUILD(add_init(P, $3)); }
    ;

pddl_goal
    : TK_L_PARENTHESIS TK_GOAL pddl_expression TK_R_PARENTHESIS { BUILD(add_goal(P, $3)); }
    ;

pddl_metric
    : TK_L_PARENTHESIS TK_METRIC TK_MINIMIZE TK_L_PARENTHESIS TK_TOTAL_TIME TK_R_PARENTHESIS TK_R_PARENTHESIS
    ;

%%
