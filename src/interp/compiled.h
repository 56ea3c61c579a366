// Compiled forms of statement lists and expressions.
//
// The splitter's TokenLines are the program; a compiled form is the same
// split with the work every run would repeat done once: empty tokens
// dropped, the keyword of each statement recognised, expression tokens
// classified (name, small integer literal, operator, "not", other) and the
// inner forms of bodies, groups and calls made when they are first needed.
//
// Inner forms are made lazily, at the moment the text would be split, so a
// body whose text has unbalanced markers still stops the process exactly
// when it first runs. A compiled form never changes what is made of its
// text, so once made it is kept with the token it belongs to; so are a
// statement's decoded shape and a body's trimmed range (nothing voids
// them). The lookup caches kept with tokens, statements and bodies follow
// the rules of Scope::LookupCache and HeadCache (value/scope.h); which of
// them a compare body run inside its parent's run looks its names up
// through follows whether its last run found new names
// (CompiledBody::binds_new_names). A call text's decoding for the direct
// call of a built-in (CompiledCall::direct) depends on its texts only; the
// built-in it was decoded with is replaced whenever the site lends another
// one its arguments, and every direct call checks that the callee's name
// still holds it, plain (direct_call).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "interp/arithmetic.h"
#include "interp/source_place.h"
#include "split/splitter.h"
#include "value/native_args.h"
#include "value/nesting.h"
#include "value/value.h"

namespace drav {

struct CompiledBody;
struct CompiledExpr;
struct CompiledCall;
struct NativeForm;

// A token of a statement with the forms made of it on demand.
struct Token {
    std::string_view text;
    // The text without its first and last character, split, as a body.
    mutable std::shared_ptr<const CompiledBody> body;
    // The token as an expression.
    mutable std::shared_ptr<const CompiledExpr> expr;
    // The token as a call statement.
    mutable std::shared_ptr<const CompiledCall> call;
    // Where the token's name was last found, as an assignment target or a
    // list name; for the target of `index` and `where`, in the working
    // outer scope of the run.
    mutable Scope::HeadCache lookup;
    // Where the target of `index` and `where` was last found in the run's
    // lookup view.
    mutable Scope::HeadCache view_lookup = {};
};

enum class Keyword : uint8_t {
    None,  // a call or an assignment
    End,
    Compare,
    Each,
    Until,
    List,
    Add,
    Index,
    Where,
    Remove,
    Exec,
    Also,
    Class,
    Delete,
};

// The statement keywords' names, in the order they are tested.
std::vector<std::string_view> keyword_names();

struct CompiledStatement {
    Keyword keyword = Keyword::None;
    // The non-empty tokens after the keyword; every non-empty token when
    // there is no keyword (none at all for an empty statement).
    std::vector<Token> tokens;
    // For an assignment whose operator has more than one character: the
    // arithmetic operator its first character names, or Other.
    Op compound = Op::Other;
    // The shape of an assignment or call, decoded after its first run (its
    // expression is compiled by then): a few common shapes take a short
    // path in the executor, which hands over to the general one whenever
    // it cannot prove its case. The decoding only looks at the texts, so
    // nothing voids it.
    enum class Shape : uint8_t {
        Unknown,   // not run yet
        Empty,     // no tokens at all: set when compiled
        General,
        Call,      // `$...`
        Step,      // `name += 5`: a name, an arithmetic compound operator, an integer literal
        StepName,  // `name += other`: the same with a name
        CopyName,  // `name = other`
        CopyMember,  // `(name member) = other`
        Assign,    // `name = expression`: any expression but a single name
    };
    mutable Shape shape = Shape::Unknown;
    // Where the second name of a member path target (`(o n) = ...`) was
    // last found, in the members of the object the first one names.
    mutable Scope::HeadCache member_lookup;
};

struct CompiledBody {
    // The split; keeps the texts the tokens view.
    std::shared_ptr<const SplitText> split;
    std::vector<CompiledStatement> statements;  // one per line
    // The statements without the empty ones at the start and at the end (a
    // body written over several lines begins and ends with one).
    const CompiledStatement* trimmed_begin = nullptr;
    const CompiledStatement* trimmed_end = nullptr;
    // Where the text came from (see source_place.h), and whether it is a
    // brace block of a statement rather than code of its own.
    SourcePlace place;
    bool block = false;
    // Whether no statement binds a name, as long as every plain assignment
    // target (`assigned`) and every target of `index` and `where`
    // (`rebound`) is bound already: then the body can run inside the run
    // around it (see run_block_inline). No `end` without a value.
    bool may_run_inline = false;
    std::vector<const Token*> assigned;
    std::vector<const Token*> rebound;
    // Whether the last run inside the run around it found names of those
    // the view did not bind (see run_block_inline): new names, bound in
    // the view alone while the body runs. Then the body looks those names
    // up in the view around it through `around_lookups` (`rebound` first,
    // then `assigned`), and the new ones in its own view at its end
    // through `end_lookups` (the rules of Scope::LookupCache and
    // HeadCache); the tokens' own caches serve the body's view while it
    // runs. Otherwise the tokens' caches serve both, the same view.
    mutable bool binds_new_names = false;
    mutable std::vector<Scope::LookupCache> around_lookups;
    mutable std::vector<Scope::HeadCache> end_lookups;
    // The targets of the `index` and `where` statements the body begins
    // with, as long as no name those statements read is one of them and
    // their expressions cannot run code (names, number literals and number
    // operators only). Worked out after the body's first round, when those
    // expressions are compiled (see run_loop_round); nothing voids it.
    mutable std::vector<std::string_view> leading_rebinds;
    mutable bool leading_rebinds_known = false;
    // The layer a run of the body as a compare block binds its first new
    // name in, kept for the next run (see run_block_kept).
    mutable Scope::KeptLayer block_layer;
    // Whether the body, given to exec or also, may run as statements of
    // the run around it (see run_exec_inline): no statement ends a run (no
    // `end`) or runs statements of its own (no compare, each, until, exec,
    // also or class). Made with the body from its keywords; nothing voids it.
    bool may_exec_inline = false;
    // The native form of the text when it is a shipped function's body
    // (see native_forms.h), looked up on the first call.
    mutable const NativeForm* native_form = nullptr;
    mutable bool native_form_checked = false;
    // Whether the statements have the shape of a body run without a Run
    // (see run_call_body), read off their keywords on the first call; a
    // body of that shape is still checked on every call.
    // (Straight: the same with no compare statement, so no block to look at.)
    enum class CallShape : uint8_t { Unknown, General, EndsAtOnce, Straight };
    mutable CallShape call_shape = CallShape::Unknown;

    // For a class body whose statements all bind a literal to a name
    // other than "origin" (see run_class_body): the names of the members
    // its objects get, "origin" among them, and the position of each
    // statement's target among them, and the function each block literal
    // reads as while no name of its text is bound. Worked out from the
    // texts on the first instantiation; nothing voids it. Besides, the layout id of the
    // last call scope found to bind none of the targets: a Scope of that
    // layout id binds the same names (a name bound changes the id).
    struct ClassMembers {
        Scope::NameSet names;
        // One per statement, empty ones too: the target's position, and
        // the function a block literal reads as (its text, shared by every
        // object), "unspecified" for other literals.
        struct Target {
            uint32_t slot = 0;
            Value function;
        };
        std::vector<Target> targets;
        uint32_t origin_slot = 0;
        mutable uint64_t unbound_under = 0;
    };
    enum class ClassShape : uint8_t { Unknown, General, Literals };
    mutable ClassShape class_shape = ClassShape::Unknown;
    mutable std::unique_ptr<const ClassMembers> class_members;

    CompiledBody() = default;
    CompiledBody(const CompiledBody&) = delete;
    CompiledBody& operator=(const CompiledBody&) = delete;
    ~CompiledBody();
};

// Whether a token is a quoted string literal.
inline bool is_quoted(std::string_view text) { return !text.empty() && (text[0] == '"' || text[0] == '\''); }

// A token of an expression.
struct ExprToken {
    enum class Kind : uint8_t {
        Name,     // starts with a letter or "_": looked up, else read as a literal
        Integer,  // digits that read as a 32-bit integer: `value`
        Float,    // a number literal with a ".", read once: `float_value`
        Other,    // strings, calls, groups, blocks and other literals
    };
    std::string_view text;
    Kind kind = Kind::Other;
    Op op = Op::Other;  // the token read as an operator
    bool is_not = false;
    int64_t value = 0;
    long double float_value = 0;
    // A group's expression, a block's body or a call, made on first use.
    mutable std::shared_ptr<const CompiledExpr> group;
    mutable std::shared_ptr<const CompiledBody> block;
    mutable std::shared_ptr<const CompiledCall> call;
    // Where the token's name was last found.
    mutable Scope::LookupCache lookup;
    // Whether a name of the token's very text was ever bound (names.h).
    mutable OddNameFact odd;
    // A quoted string's or a number literal's Value, made on first use;
    // copies share its text.
    mutable std::unique_ptr<const Value> literal;
};

// The names one call site binds in its frame, in binding order: the
// argument names of the callee (its parameter names, then "argN") and
// "self" for a method. Worked out once per call site and parameter list,
// since most sites call one function every time; `params` is the list it
// was worked out for, a copy, so a later callee's list is compared by
// content. `names` are in byte order, as a frame layer holds them;
// `position[i]` is where the i-th name in binding order stands among them.
// `distinct`: no name comes twice (parameter names from setargmap may), as
// a frame layer needs; `ordered`: binding order is byte order already.
struct FrameNames {
    bool known = false;
    bool self = false;
    bool distinct = false;
    bool ordered = false;
    size_t given = 0;
    std::vector<std::string> params;
    std::vector<const std::string*> names;
    std::vector<uint8_t> position;
    // Given anew each time the names are worked out (Scope::bind_frame).
    uint64_t stamp = 0;
    // For a call with `$L()`: whether no name of the frame is bound in the
    // global scope, as found under the global scope's newest layer id
    // (0: not known). A layer keeps its id while no name is added to it.
    uint64_t globals_id = 0;
    bool free_of_globals = false;
};

// A call text cut into its parts: the callee, the argument section and the
// variable list. The sections are split when the call first needs them, in
// the order the call needs them. Made once and never moved (the views
// point into the call itself).
struct CompiledCall {
    // The whole call text; the views below point into it. A call written
    // in a text split before views that text (kept by `source`), any other
    // call holds its own copy.
    std::string_view text;
    std::shared_ptr<const SourceText> source;
    std::string own_text;
    bool names_callee = false;
    Token callee;
    bool has_arguments = false;
    bool has_variable_list = false;
    // The argument section, "$" signs put back: a part of `text` unless
    // a variable list stood among the arguments.
    std::string_view argument_text;
    std::string own_arguments;
    std::string_view variable_list;  // inside the parentheses of the "L" part
    mutable std::shared_ptr<const SplitText> argument_lines;
    mutable std::vector<Token> arguments;  // every token, empty ones included
    mutable std::shared_ptr<const SplitText> variable_names;
    // Whether the variable list names nothing, `$L()`, once known.
    enum class Isolation : uint8_t { Unknown, Isolated, Listed };
    mutable Isolation isolation = Isolation::Unknown;
    // Whether evaluating the arguments can run script code, once known.
    enum class Quiet : uint8_t { Unknown, Yes, No };
    mutable Quiet quiet = Quiet::Unknown;
    // The bodies run last through this call, most recent first, each with
    // a Value sharing the text it was compiled from (the same shared text
    // means the same body): a site that calls a few functions by turns, as
    // a method of objects of a few classes, finds each of them here.
    static constexpr size_t kKeptBodies = 4;
    mutable Value body_sources[kKeptBodies];
    mutable std::shared_ptr<const CompiledBody> bodies[kKeptBodies];
    // The built-in called last from here, and whether it may be lent its
    // arguments in place (see keeps_arguments in native_args.h).
    mutable BuiltinFunction last_builtin = nullptr;
    mutable bool lends_arguments = false;
    // The call decoded as one of a built-in lent its arguments, for the
    // evaluator's short path (CompiledExpr::Shape::Call): `$name$(a b ...)`
    // with a plain name as callee, no variable list and at most
    // kDirectArguments names and literals as arguments, decoded from the
    // texts when a call from here first lends a built-in its arguments
    // (call_builtin). `direct_fn` is the built-in lent them last; every
    // call checks that the name still holds it, unchanged.
    static constexpr size_t kDirectArguments = 8;
    enum class Direct : uint8_t { Unknown, No, Yes };
    mutable Direct direct = Direct::Unknown;
    mutable uint8_t direct_count = 0;
    mutable BuiltinFunction direct_fn = nullptr;
    mutable const ExprToken* direct_arguments[kDirectArguments] = {};
    // The layers the call's arguments and "self" are bound in, one for each
    // depth of recursion through here, each reused by the next call from
    // here at its depth (see Scope::bind_frame, Scope::KeptFrames).
    mutable Scope::KeptFrames frames;
    mutable FrameNames frame_names;
};

std::shared_ptr<const CompiledCall> compile_call(std::string_view text);
// Calls through a compiled call text (see call_value).
Value call_compiled(const CompiledCall& call, const Scope& scope);

struct CompiledExpr {
    std::string_view text;  // without the enclosing parentheses
    std::shared_ptr<const SplitText> split;  // keeps the token texts
    std::vector<ExprToken> tokens;
    // Operands from this position on may be read in place: no later token
    // can run script code.
    size_t borrow_from = 0;
    bool single = false;  // the text is one token
    // Operands and operators alternate, every operand a name, a number
    // literal or a group, every operator a number operator, no "not".
    bool numbers_only = false;
    // The shapes read without the general fold (see evaluate_compiled):
    // one operand, one call (`$...`), `name -> "key"` with a quoted key,
    // and `a op b` with names or literals on both sides and an operator
    // other than "->".
    enum class Shape : uint8_t { General, Operand, Call, MemberRead, Pair };
    Shape shape = Shape::General;
    // Whether a number literal of the expression is a bound name, as found
    // when g_odd_names_noted was `odd_noted`.
    mutable uint64_t odd_noted = 0;
    mutable bool odd_bound = false;
};

// Compiles statements already split. A placed body is checked for lines
// that certainly do not do what they look like (src/interp/warnings.cpp).
std::shared_ptr<const CompiledBody> compile_lines(std::shared_ptr<const SplitText> split,
                                                  SourcePlace place = {}, bool block = false);
// Splits (as a part of the text it lies in, or through the split cache)
// and compiles a statement list.
std::shared_ptr<const CompiledBody> compile_body(std::string_view text);
// The same, remembered per text (function bodies, class sources, exec,
// also). A text compiled first gets the place it was first written at, or
// the run-time origin; with a `place`, a body remembered from another
// origin is not used.
std::shared_ptr<const CompiledBody> compile_body_cached(std::string_view text, const SourcePlace* place = nullptr);

// Placing bodies (src/interp/source_place.cpp): a text compiled with its
// place (a refused split is noted for the report), the body of a block
// token with the token's place, and the place where a function's or
// class's text was first written.
std::shared_ptr<const CompiledBody> compile_placed(std::string_view text, SourcePlace place, bool block = false);
std::shared_ptr<const CompiledBody> compile_block(const Token& token, std::string_view text);
SourcePlace place_of_text(std::string_view text);
// Called as a placed body is made and as it goes.
void body_placed(const CompiledBody& body);
void body_released(const CompiledBody& body);
// Compiles an expression token; the texts it views must outlive the form.
std::shared_ptr<const CompiledExpr> compile_expr(std::string_view text);

// The Value an expression gives when it is one kept already: a bound name
// or a literal read in place. Null when it has to be computed; looking
// never runs script code.
const Value* value_in_place(const CompiledExpr& expr, const Scope& scope);

// The same for one token: a bound name, or a literal's kept Value.
const Value* token_value_in_place(const ExprToken& t, const Scope& scope);

// An expression of the shape Call whose call is decoded as one of a
// built-in lent its arguments (CompiledCall::direct), checked as
// call_compiled would find its case: the callee's name still holds that
// very built-in, with no parameter names (setargmap) and not as a method,
// and every argument is kept already (a bound name, a literal), each put
// in `arguments` in turn. Then the call, to be run by run_direct_call;
// null when any of this does not hold, and the general call runs (and
// reports what there is to report). Looking runs nothing.
[[gnu::always_inline]] inline const CompiledCall* direct_call(const CompiledExpr& expr, const Scope& scope,
                                                              Value** arguments) {
    const ExprToken& t = expr.tokens[0];
    const CompiledCall* call = t.call.get();
    if (!call || call->direct != CompiledCall::Direct::Yes) return nullptr;
    if (g_odd_names_noted != 0 && t.odd.bound_now(t.text)) [[unlikely]] return nullptr;
    check_stack_room();
    const ExprToken& name = call->callee.expr->tokens[0];
    const Value* callee = scope.get(name.text, name.lookup);
    if (!callee || callee->type != Type::CFunc || callee->native_fn() != call->direct_fn || callee->is_method ||
        !callee->param_names().empty()) {
        return nullptr;
    }
    for (size_t k = 0; k < call->direct_count; ++k) {
        const ExprToken& a = *call->direct_arguments[k];
        const Value* v = a.kind == ExprToken::Kind::Name ? scope.get(a.text, a.lookup) : token_value_in_place(a, scope);
        if (!v) return nullptr;
        arguments[k] = const_cast<Value*>(v);
    }
    return call;
}

// Runs such a call as call_builtin runs a built-in lent its arguments: in
// the caller's scope itself, the arguments handed over by position. Runs
// no script code.
inline Value run_direct_call(const CompiledCall& call, const Scope& scope, Value* const* arguments) {
    Value result;
    NativeArgumentsScope during({&scope, arguments, call.direct_count});
    call.direct_fn(result, const_cast<Scope&>(scope));
    return result;
}

// The Value a one-name expression reads: the name's Value when it is bound,
// else null (the evaluation then reads the name as a literal). The same
// Value an evaluation would copy, without the evaluation.
inline const Value* bound_single_name(const CompiledExpr& expr, const Scope& scope) {
    if (!expr.single || expr.tokens[0].kind != ExprToken::Kind::Name) return nullptr;
    const ExprToken& name = expr.tokens[0];
    return scope.get(name.text, name.lookup);
}

// An operand of the integer folds: an integer literal, or a name bound to
// an integer; false for any other token. The caller has checked that no
// literal of the expression is a bound name.
[[gnu::always_inline]] inline bool integer_operand(const ExprToken& t, const Scope& scope, int64_t& out) {
    if (t.kind == ExprToken::Kind::Integer) {
        out = t.value;
        return true;
    }
    if (t.kind != ExprToken::Kind::Name) return false;
    const Value* bound = scope.get(t.text, t.lookup);
    if (!bound || bound->type != Type::Integer) return false;
    out = bound->int_value();
    return true;
}

// The lazily made forms of a token.
const CompiledBody& make_body(const Token& token);
const CompiledExpr& make_expr(const Token& token);
inline const CompiledBody& body_of(const Token& token) {
    if (!token.body) [[unlikely]] return make_body(token);
    return *token.body;
}
inline const CompiledExpr& expr_of(const Token& token) {
    if (!token.expr) [[unlikely]] return make_expr(token);
    return *token.expr;
}

}  // namespace drav
