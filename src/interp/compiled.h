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
// text, so once made it is kept with the token it belongs to.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "interp/arithmetic.h"
#include "interp/source_place.h"
#include "split/splitter.h"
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
    // list name.
    mutable Scope::HeadCache lookup;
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
};

struct CompiledBody {
    // The split; keeps the texts the tokens view.
    std::shared_ptr<const SplitText> split;
    std::vector<CompiledStatement> statements;  // one per line
    // Where the text came from (see source_place.h), and whether it is a
    // brace block of a statement rather than code of its own.
    SourcePlace place;
    bool block = false;
    // Whether no statement binds a name, as long as every plain assignment
    // target (`assigned`) is bound already: then the body can run inside
    // the run around it (see run_block_inline). No `end` without a value.
    bool may_run_inline = false;
    std::vector<const Token*> assigned;
    // The native form of the text when it is a shipped function's body
    // (see native_forms.h), looked up on the first call.
    mutable const NativeForm* native_form = nullptr;
    mutable bool native_form_checked = false;

    CompiledBody() = default;
    CompiledBody(const CompiledBody&) = delete;
    CompiledBody& operator=(const CompiledBody&) = delete;
    ~CompiledBody();
};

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
    // Whether evaluating the arguments can run script code, once known.
    enum class Quiet : uint8_t { Unknown, Yes, No };
    mutable Quiet quiet = Quiet::Unknown;
    // The function body run last through this call, and a Value sharing the
    // text it was compiled from (the same shared text means the same body).
    mutable Value last_source;
    mutable std::shared_ptr<const CompiledBody> last_body;
    // The built-in called last from here, and whether it may be lent its
    // arguments in place (see keeps_arguments in native_args.h).
    mutable BuiltinFunction last_builtin = nullptr;
    mutable bool lends_arguments = false;
    // The layer the call's arguments and "self" are bound in, reused by the
    // next call from here (see Scope::bind_frame).
    mutable Scope::KeptLayer frame;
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
    // one operand, `name -> "key"` with a quoted key, and `a op b` with
    // names or literals on both sides and an operator other than "->".
    enum class Shape : uint8_t { General, Operand, MemberRead, Pair };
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

// The lazily made forms of a token.
const CompiledBody& body_of(const Token& token);
const CompiledExpr& expr_of(const Token& token);

}  // namespace drav
