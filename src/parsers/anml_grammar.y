/* ANML grammar. Every action is a one-line call into the builder
   (anml_builder.h); names are bound later by name resolution.

   Values on the parser stack are plain pointers into the driver's parse
   arena, which owns them: nothing here frees anything, and an error at any
   point leaks nothing. No exception may leave the generated parser (its
   grown stack would leak), so each action runs under BUILD, which parks an
   error in the driver and aborts; the driver rethrows it. */

%define api.pure full
%define api.prefix {velko_anml_parser_}
%define parse.error simple
%locations
%expect 0

%parse-param {void* scanner} {velko::AnmlParser* parser}
%lex-param {void* scanner}

%code requires {
#include <memory>
#include <string>
#include <vector>

#include "parsers/anml_builder.h"
}

%code provides {
int velko_anml_parser_lex(VELKO_ANML_PARSER_STYPE* value, VELKO_ANML_PARSER_LTYPE* location, void* scanner);
int velko_anml_parser_parse(void* scanner, velko::AnmlParser* parser);
}

%code {
#include <exception>

// The statement list is right-recursive, so the stack holds every
// statement of a text until its end: the default limit of 10000 entries
// would refuse a file of a few thousand statements. This limit lets texts
// of millions of statements through, at about 28 bytes per entry.
#define YYMAXDEPTH 10000000

#include "parsers/anml_parser.h"

namespace {

// The scanner's strings go to the arena as soon as they exist, and an error
// of the scanner (an unknown character) is parked like any other: the
// parser then sees a token it does not know and stops.
int next_token(VELKO_ANML_PARSER_STYPE* value, VELKO_ANML_PARSER_LTYPE* location, void* scanner,
               velko::AnmlParser* parser) {
    try {
        const int token = velko_anml_parser_lex(value, location, scanner);
        if (token == TK_IDENTIFIER || token == TK_NATURAL || token == TK_RATIONAL || token == TK_STRING) {
            parser->arena().adopt(value->str);
        }
        return token;
    } catch (...) {
        parser->keep_error(std::current_exception());
        // The error token: the parser stops without a message of its own.
        return VELKO_ANML_PARSER_error;
    }
}

void velko_anml_parser_error(VELKO_ANML_PARSER_LTYPE*, void*, velko::AnmlParser* parser, const char* message) {
    // A parked error (from the scanner or an action) is the real cause.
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
#define B (*parser)
#define BUILD(statement)                                  \
    do {                                                  \
        try {                                             \
            statement;                                    \
        } catch (...) {                                   \
            parser->keep_error(std::current_exception()); \
            YYABORT;                                      \
        }                                                 \
    } while (0)
}

%union {
    std::string* str;
    velko::Node* node;
    std::vector<velko::Node*>* nodes;
    bool boolean;
    std::shared_ptr<velko::model::UserTypeImpl>* user_type;
    velko::VelkoStatementSupport* class_stmt;
    std::vector<velko::VelkoStatementSupport*>* class_body;
    std::vector<std::shared_ptr<velko::model::UnresolvedType>>* bases;
    std::vector<std::shared_ptr<velko::model::InstanceImpl>>* instances;
    std::vector<std::string*>* identifiers;
    std::shared_ptr<velko::model::FluentImpl>* fluent;
    std::shared_ptr<velko::model::ConstantImpl>* constant;
    std::shared_ptr<velko::model::ActionImpl>* action;
    std::vector<velko::AnnotationItem*>* annotations;
    std::shared_ptr<velko::model::TypeBase>* type;
    std::vector<std::shared_ptr<velko::model::ParameterImpl>>* parameters;
}

/* Declared in this order so that they are numbered from 258 as the
   scanner's token table says. */
%token TK_EOF
%token <str> TK_IDENTIFIER TK_NATURAL TK_RATIONAL TK_STRING
%token TK_L_BRACE TK_R_BRACE TK_L_BRACKET TK_R_BRACKET TK_L_PARENTHESIS TK_R_PARENTHESIS
%token TK_ACTION TK_PROCESS TK_TYPE TK_INSTANCE TK_GOAL TK_CONTAINS
%token TK_ASSIGN TK_INCREASE TK_DECREASE TK_IN_ASSIGN
%token TK_COMMA TK_SEMI TK_DOT TK_COLON TK_FORALL TK_ANNOTATION
%token TK_SET TK_BOOLEAN TK_INTEGER TK_FLOAT TK_FLUENT TK_CONSTANT TK_WITH
%token TK_SQRT TK_MINUS TK_PLUS TK_TIMES TK_DIV
%token TK_IN TK_SUBSET TK_UNION TK_INTERSECTION TK_DIFFERENCE
%token TK_ALL TK_START TK_END TK_DURATION TK_TIME
%token TK_AND TK_OR TK_XOR TK_NOT TK_IMPLIES TK_FALSE TK_TRUE
%token TK_LE TK_GE TK_GT TK_LT TK_EQUALS TK_NOT_EQUALS

%type <user_type> type_decl
%type <class_stmt> class_stmt
%type <class_body> class_body
%type <bases> opt_inheritance_list
%type <instances> instance_decl
%type <identifiers> identifier_list
%type <fluent> fluent_decl
%type <constant> constant_decl
%type <action> action_decl
%type <annotations> annotation_list
%type <type> type_ref primitive_type
%type <parameters> parameter_list
%type <nodes> action_body expression_list expression_block_body expression_block
%type <boolean> boolean_const
%type <node> integer_const float_const timed_expression interval temporal_expression
%type <node> assignment_expression in_assignment_expression forall_expression fluent_ref
%type <node> expression boolean_expression xor_expression or_expression and_expression
%type <node> batom_expression arithmetic_expression times_expression arithmetic_atom_expression

%start anml_body

%%

anml_body
    : anml_stmt TK_SEMI anml_body
    | %empty
    ;

anml_stmt
    : type_decl                                      { BUILD(velko::anml::add_user_type(B, $1)); }
    | fluent_decl                                    { BUILD(velko::anml::add_fluent(B, $1, nullptr)); }
    | fluent_decl TK_ASSIGN expression               { BUILD(velko::anml::add_fluent(B, $1, $3)); }
    | constant_decl                                  { BUILD(velko::anml::add_constant(B, $1, nullptr)); }
    | constant_decl TK_ASSIGN expression             { BUILD(velko::anml::add_constant(B, $1, $3)); }
    | action_decl                                    { BUILD(velko::anml::add_action(B, $1)); }
    | timed_expression                               { BUILD(velko::anml::add_statement(B, $1)); }
    | expression_block                               { BUILD(velko::anml::add_statements(B, $1)); }
    | instance_decl                                  { BUILD(velko::anml::add_instances(B, $1)); }
    | goal_decl
    | TK_ANNOTATION TK_L_PARENTHESIS annotation_list TK_R_PARENTHESIS
                                                     { BUILD(velko::anml::annotate_problem(B, $3)); }
    ;

goal_decl
    : TK_GOAL timed_expression                       { BUILD(velko::anml::add_statement(B, $2)); }
    | TK_GOAL expression_block                       { BUILD(velko::anml::add_statements(B, $2)); }
    | TK_GOAL TK_L_BRACE goal_body TK_R_BRACE
    ;

goal_body
    : goal_body expression_block TK_SEMI             { BUILD(velko::anml::add_statements(B, $2)); }
    | goal_body timed_expression TK_SEMI             { BUILD(velko::anml::add_statement(B, $2)); }
    | expression_block TK_SEMI                       { BUILD(velko::anml::add_statements(B, $1)); }
    | timed_expression TK_SEMI                       { BUILD(velko::anml::add_statement(B, $1)); }
    ;

action_body
    : expression_block TK_SEMI action_body           { BUILD($$ = velko::anml::append_all(B, $3, $1)); }
    | timed_expression TK_SEMI action_body           { BUILD($$ = velko::anml::append(B, $3, $1)); }
    | in_assignment_expression TK_SEMI action_body   { BUILD($$ = velko::anml::append(B, $3, $1)); }
    | %empty                                         { BUILD($$ = velko::anml::new_list<velko::Node*>(B)); }
    ;

class_body
    : class_stmt TK_SEMI class_body                  { BUILD($$ = velko::anml::append(B, $3, $1)); }
    | %empty                                         { BUILD($$ = velko::anml::new_list<velko::VelkoStatementSupport*>(B)); }
    ;

class_stmt
    : type_decl                                      { BUILD($$ = velko::anml::member(B, $1)); }
    | fluent_decl                                    { BUILD($$ = velko::anml::member(B, $1)); }
    | constant_decl                                  { BUILD($$ = velko::anml::member(B, $1)); }
    | action_decl                                    { BUILD($$ = velko::anml::member(B, $1)); }
    ;

type_decl
    : TK_TYPE TK_IDENTIFIER opt_inheritance_list     { BUILD($$ = velko::anml::user_type(B, $2, $3, nullptr)); }
    | TK_TYPE TK_IDENTIFIER opt_inheritance_list TK_WITH TK_L_BRACE class_body TK_R_BRACE
                                                     { BUILD($$ = velko::anml::user_type(B, $2, $3, $6)); }
    ;

opt_inheritance_list
    : TK_LT TK_IDENTIFIER opt_inheritance_list       { BUILD($$ = velko::anml::add_base(B, $3, $2)); }
    | %empty                                         { BUILD($$ = velko::anml::new_list<std::shared_ptr<velko::model::UnresolvedType>>(B)); }
    ;

instance_decl
    : TK_INSTANCE type_ref identifier_list           { BUILD($$ = velko::anml::instances(B, $2, $3)); }
    ;

identifier_list
    : TK_IDENTIFIER                                  { BUILD($$ = velko::anml::append(B, velko::anml::new_list<std::string*>(B), $1)); }
    | TK_IDENTIFIER TK_COMMA identifier_list         { BUILD($$ = velko::anml::append(B, $3, $1)); }
    ;

fluent_decl
    : TK_FLUENT type_ref TK_IDENTIFIER               { BUILD($$ = velko::anml::fluent(B, $2, $3, nullptr)); }
    | TK_FLUENT type_ref TK_IDENTIFIER TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS
                                                     { BUILD($$ = velko::anml::fluent(B, $2, $3, $5)); }
    ;

constant_decl
    : TK_CONSTANT type_ref TK_IDENTIFIER             { BUILD($$ = velko::anml::constant(B, $2, $3, nullptr)); }
    | TK_CONSTANT type_ref TK_IDENTIFIER TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS
                                                     { BUILD($$ = velko::anml::constant(B, $2, $3, $5)); }
    ;

annotation_list
    : TK_STRING                                      { BUILD($$ = velko::anml::annotate(B, nullptr, $1)); }
    | expression                                     { BUILD($$ = velko::anml::annotate(B, nullptr, $1)); }
    | annotation_list TK_COMMA TK_STRING             { BUILD($$ = velko::anml::annotate(B, $1, $3)); }
    | annotation_list TK_COMMA expression            { BUILD($$ = velko::anml::annotate(B, $1, $3)); }
    ;

type_ref
    : primitive_type
    | TK_SET TK_L_PARENTHESIS type_ref TK_R_PARENTHESIS
                                                     { BUILD($$ = velko::anml::set_type(B, $3)); }
    | TK_IDENTIFIER                                  { BUILD($$ = velko::anml::named_type(B, $1)); }
    ;

primitive_type
    : TK_BOOLEAN                                     { BUILD($$ = velko::anml::boolean_type(B)); }
    | TK_INTEGER                                     { BUILD($$ = velko::anml::integer_type(B, nullptr, nullptr)); }
    | TK_INTEGER TK_L_BRACKET integer_const TK_COMMA integer_const TK_R_BRACKET
                                                     { BUILD($$ = velko::anml::integer_type(B, $3, $5)); }
    | TK_FLOAT                                       { BUILD($$ = velko::anml::rational_type(B, nullptr, nullptr)); }
    | TK_FLOAT TK_L_BRACKET float_const TK_COMMA float_const TK_R_BRACKET
                                                     { BUILD($$ = velko::anml::rational_type(B, $3, $5)); }
    ;

integer_const
    : TK_NATURAL                                     { BUILD($$ = velko::anml::integer_constant(B, *$1, false)); }
    | TK_MINUS TK_NATURAL                            { BUILD($$ = velko::anml::integer_constant(B, *$2, true)); }
    ;

float_const
    : integer_const
    | TK_RATIONAL                                    { BUILD($$ = velko::anml::rational_constant(B, *$1, false)); }
    | TK_MINUS TK_RATIONAL                           { BUILD($$ = velko::anml::rational_constant(B, *$2, true)); }
    ;

boolean_const
    : TK_TRUE                                        { $$ = true; }
    | TK_FALSE                                       { $$ = false; }
    ;

action_decl
    : TK_ACTION TK_IDENTIFIER TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS TK_L_BRACE action_body TK_R_BRACE
                                                     { BUILD($$ = velko::anml::action(B, $2, $4, nullptr, $7, false)); }
    | TK_ACTION TK_IDENTIFIER TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS TK_ANNOTATION TK_L_PARENTHESIS annotation_list TK_R_PARENTHESIS TK_L_BRACE action_body TK_R_BRACE
                                                     { BUILD($$ = velko::anml::action(B, $2, $4, $8, $11, false)); }
    | TK_PROCESS TK_IDENTIFIER TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS TK_L_BRACE action_body TK_R_BRACE
                                                     { BUILD($$ = velko::anml::action(B, $2, $4, nullptr, $7, true)); }
    ;

parameter_list
    : type_ref TK_IDENTIFIER                         { BUILD($$ = velko::anml::parameter(B, velko::anml::new_list<std::shared_ptr<velko::model::ParameterImpl>>(B), $1, $2)); }
    | type_ref TK_IDENTIFIER TK_COMMA parameter_list { BUILD($$ = velko::anml::parameter(B, $4, $1, $2)); }
    | %empty                                         { BUILD($$ = velko::anml::new_list<std::shared_ptr<velko::model::ParameterImpl>>(B)); }
    ;

expression_list
    : boolean_expression                             { BUILD($$ = velko::anml::append(B, velko::anml::new_list<velko::Node*>(B), $1)); }
    | TK_TIMES                                       { BUILD($$ = velko::anml::append(B, velko::anml::new_list<velko::Node*>(B), velko::anml::wildcard(B))); }
    | boolean_expression TK_COMMA expression_list    { BUILD($$ = velko::anml::append(B, $3, $1)); }
    ;

expression_block_body
    : expression TK_SEMI                             { BUILD($$ = velko::anml::append(B, velko::anml::new_list<velko::Node*>(B), $1)); }
    | expression TK_SEMI expression_block_body       { BUILD($$ = velko::anml::append(B, $3, $1)); }
    ;

expression_block
    : interval TK_L_BRACE expression_block_body TK_R_BRACE
                                                     { BUILD($$ = velko::anml::timed_block(B, $1, $3)); }
    ;

timed_expression
    : interval expression                            { BUILD($$ = velko::anml::ef(B).make_temporal_expression($1, $2)); }
    | expression
    ;

interval
    : TK_L_BRACKET temporal_expression TK_COMMA temporal_expression TK_R_BRACKET
                                                     { BUILD($$ = velko::anml::interval(B, $2, $4, true, true)); }
    | TK_L_BRACKET temporal_expression TK_COMMA temporal_expression TK_R_PARENTHESIS
                                                     { BUILD($$ = velko::anml::interval(B, $2, $4, true, false)); }
    | TK_L_PARENTHESIS temporal_expression TK_COMMA temporal_expression TK_R_BRACKET
                                                     { BUILD($$ = velko::anml::interval(B, $2, $4, false, true)); }
    | TK_L_PARENTHESIS temporal_expression TK_COMMA temporal_expression TK_R_PARENTHESIS
                                                     { BUILD($$ = velko::anml::interval(B, $2, $4, false, false)); }
    | TK_L_BRACKET TK_ALL TK_R_BRACKET               { BUILD($$ = velko::anml::all_interval(B, true)); }
    | TK_L_PARENTHESIS TK_ALL TK_R_PARENTHESIS       { BUILD($$ = velko::anml::all_interval(B, false)); }
    | TK_L_BRACKET temporal_expression TK_R_BRACKET  { BUILD($$ = velko::anml::point_interval(B, $2)); }
    | interval TK_CONTAINS                           { BUILD($$ = velko::anml::ef(B).make_contains($1, nullptr, "")); }
    | interval TK_CONTAINS TK_L_BRACKET arithmetic_expression TK_R_BRACKET
                                                     { BUILD($$ = velko::anml::ef(B).make_contains($1, $4, "")); }
    | interval TK_IDENTIFIER TK_COLON                { BUILD($$ = velko::anml::label(B, $1, $2)); }
    ;

temporal_expression
    : arithmetic_expression
    ;

assignment_expression
    : fluent_ref TK_ASSIGN expression                { BUILD($$ = velko::anml::ef(B).make_assign($1, $3)); }
    | fluent_ref TK_INCREASE expression              { BUILD($$ = velko::anml::ef(B).make_increase($1, $3)); }
    | fluent_ref TK_DECREASE expression              { BUILD($$ = velko::anml::ef(B).make_decrease($1, $3)); }
    | TK_DURATION TK_ASSIGN arithmetic_expression    { BUILD($$ = velko::anml::duration_assign(B, $3)); }
    ;

in_assignment_expression
    : TK_DURATION TK_IN_ASSIGN TK_L_BRACKET temporal_expression TK_COMMA temporal_expression TK_R_BRACKET
                                                     { BUILD($$ = velko::anml::duration_in(B, $4, $6)); }
    ;

forall_expression
    : TK_FORALL TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS TK_L_BRACE action_body TK_R_BRACE
                                                     { BUILD($$ = velko::anml::forall(B, $3, $6)); }
    ;

fluent_ref
    : TK_IDENTIFIER                                  { BUILD($$ = velko::anml::symbol(B, $1, nullptr)); }
    | fluent_ref TK_DOT TK_IDENTIFIER                { BUILD($$ = velko::anml::member_symbol(B, $1, $3, nullptr)); }
    | TK_IDENTIFIER TK_L_PARENTHESIS expression_list TK_R_PARENTHESIS
                                                     { BUILD($$ = velko::anml::symbol(B, $1, $3)); }
    | fluent_ref TK_DOT TK_IDENTIFIER TK_L_PARENTHESIS expression_list TK_R_PARENTHESIS
                                                     { BUILD($$ = velko::anml::member_symbol(B, $1, $3, $5)); }
    | TK_START TK_L_PARENTHESIS TK_IDENTIFIER TK_R_PARENTHESIS
                                                     { BUILD($$ = velko::anml::ef(B).make_label_reference(*$3)); }
    ;

expression
    : boolean_expression
    | assignment_expression
    | forall_expression
    ;

boolean_expression
    : xor_expression TK_IMPLIES boolean_expression   { BUILD($$ = velko::anml::ef(B).make_imply($1, $3)); }
    | xor_expression
    ;

xor_expression
    : or_expression TK_XOR xor_expression            { BUILD($$ = velko::anml::exclusive_or(B, $1, $3)); }
    | or_expression
    ;

or_expression
    : and_expression TK_OR or_expression             { BUILD($$ = velko::anml::ef(B).make_or($1, $3)); }
    | and_expression
    ;

and_expression
    : batom_expression TK_AND and_expression         { BUILD($$ = velko::anml::ef(B).make_and($1, $3)); }
    | batom_expression
    ;

batom_expression
    : TK_NOT batom_expression                        { BUILD($$ = velko::anml::ef(B).make_not($2)); }
    | arithmetic_expression TK_LT arithmetic_expression
                                                     { BUILD($$ = velko::anml::ef(B).make_lt($1, $3)); }
    | arithmetic_expression TK_LE arithmetic_expression
                                                     { BUILD($$ = velko::anml::ef(B).make_le($1, $3)); }
    | arithmetic_expression TK_GT arithmetic_expression
                                                     { BUILD($$ = velko::anml::ef(B).make_gt($1, $3)); }
    | arithmetic_expression TK_GE arithmetic_expression
                                                     { BUILD($$ = velko::anml::ef(B).make_ge($1, $3)); }
    | arithmetic_expression TK_EQUALS arithmetic_expression
                                                     { BUILD($$ = velko::anml::ef(B).make_equals($1, $3)); }
    | arithmetic_expression TK_NOT_EQUALS arithmetic_expression
                                                     { BUILD($$ = velko::anml::not_equals(B, $1, $3)); }
    | arithmetic_expression TK_IN arithmetic_expression
                                                     { BUILD($$ = velko::anml::ef(B).make_in($1, $3)); }
    | arithmetic_expression TK_SUBSET arithmetic_expression
                                                     { BUILD($$ = velko::anml::ef(B).make_subset($1, $3)); }
    | arithmetic_expression TK_UNION arithmetic_expression
                                                     { BUILD($$ = velko::anml::ef(B).make_union($1, $3)); }
    | arithmetic_expression TK_INTERSECTION arithmetic_expression
                                                     { BUILD($$ = velko::anml::ef(B).make_intersection($1, $3)); }
    | arithmetic_expression TK_DIFFERENCE arithmetic_expression
                                                     { BUILD($$ = velko::anml::ef(B).make_difference($1, $3)); }
    | arithmetic_expression
    ;

/* Left-recursive, so that "a - b - c" is "(a - b) - c" and "a / b * c" is
   "(a / b) * c", as arithmetic reads them. */
arithmetic_expression
    : arithmetic_expression TK_PLUS times_expression { BUILD($$ = velko::anml::ef(B).make_plus($1, $3)); }
    | arithmetic_expression TK_MINUS times_expression
                                                     { BUILD($$ = velko::anml::ef(B).make_minus($1, $3)); }
    | times_expression
    ;

times_expression
    : times_expression TK_TIMES arithmetic_atom_expression
                                                     { BUILD($$ = velko::anml::ef(B).make_times($1, $3)); }
    | times_expression TK_DIV arithmetic_atom_expression
                                                     { BUILD($$ = velko::anml::ef(B).make_div($1, $3)); }
    | arithmetic_atom_expression
    ;

arithmetic_atom_expression
    : float_const
    | boolean_const                                  { BUILD($$ = velko::anml::ef(B).make_boolean_constant($1)); }
    | fluent_ref
    | TK_MINUS fluent_ref                            { BUILD($$ = velko::anml::ef(B).make_unary_minus($2)); }
    | TK_START                                       { BUILD($$ = velko::anml::ef(B).make_start_anchor()); }
    | TK_END                                         { BUILD($$ = velko::anml::ef(B).make_end_anchor()); }
    | TK_DURATION                                    { BUILD($$ = velko::anml::ef(B).make_duration_anchor()); }
    | TK_TIME                                        { BUILD($$ = velko::anml::ef(B).make_time_anchor()); }
    | TK_L_PARENTHESIS expression TK_R_PARENTHESIS   { $$ = $2; }
    | TK_L_BRACE expression_list TK_R_BRACE          { BUILD($$ = velko::anml::set_constant(B, $2)); }
    | TK_L_BRACE TK_R_BRACE                          { BUILD($$ = velko::anml::set_constant(B, nullptr)); }
    | TK_SQRT TK_L_PARENTHESIS arithmetic_expression TK_COMMA arithmetic_expression TK_R_PARENTHESIS
                                                     { BUILD($$ = velko::anml::ef(B).make_sqrt($3, $5)); }
    ;

%%
