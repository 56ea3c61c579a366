// The expression evaluator: one token in, one Value out.
//
// A parenthesised token is opened, split into tokens and folded strictly
// from left to right: operand, operator, operand, operator, ... with no
// precedence. An operand is, in this order: a name bound in the scope, a
// quoted string, a call ("$"), a nested group, a brace block (run at once or
// kept as a "func"), or a number literal. There is no escape processing and
// no unary minus; a leading "not" negates.
//
// Operands never bind names in the caller's scope; the one construct that
// could (a brace block run at once) runs on a copy of it.
//
// Three shapes skip the fold (CompiledExpr::shape): one operand, a member
// read with a quoted key, and a pair of names or literals around an
// operator. They read their operands in place and compute what the fold
// would; when an operand is not there they hand the expression to the
// fold, which reads it afresh. A literal's Value is kept by its token
// (ExprToken::literal) and read only while no name of its very text is
// bound.

#include <cmath>
#include <optional>

#include "interp/error_context.h"
#include "interp/run.h"
#include "value/convert.h"

namespace drav {

namespace {

Value read_number(std::string_view token) {
    if (token.find('.') != std::string_view::npos) return Value::floating(read_float_text(std::string(token)));
    return Value::integer(read_integer_text(token));
}

// A literal that does not start with a digit may be a mistyped name; when
// it does not read as a number, the error report gets a hint.
[[gnu::noinline]] Value unusual_number_literal(std::string_view token, const Scope* visible = nullptr) {
    try {
        return read_number(token);
    } catch (const std::exception& error) {
        hint_not_a_number(error, token, visible);
        throw;
    }
}

Value number_literal(std::string_view token) {
    if (!token.empty() && token[0] >= '0' && token[0] <= '9') return read_number(token);
    return unusual_number_literal(token);
}

Value run_block(const CompiledBody& body, const Scope& scope) {
    Scope copy = scope;  // receives the block's rebindings, then dropped
    return run_body(body, &copy, nullptr, nullptr).block_result;
}

std::string_view inner_text(std::string_view token) {
    return token.size() >= 2 ? token.substr(1, token.size() - 2) : std::string_view();
}

// The negation of a lone first operand: only the integer payload flips.
void flip_payload(Value& v) { v.set_int(v.int_value() == 0 ? 1 : 0); }

// Whether splitting the text would give back the text as its one token:
// nothing in it ends a token or opens a marker.
bool is_single_token(std::string_view text) {
    return text.find_first_of(" \t\n\"'{(") == std::string_view::npos && text != "not";
}

[[noreturn]] void missing_operand(std::string_view text, std::string_view op) {
    script_error("expression (" + std::string(text) + "): operator \"" + std::string(op) +
                 "\" has no operand after it");
}

// A plain number, held without a Value.
struct Number {
    Type number = Type::Unspecified;  // Integer or Float: held in i or f
    int64_t i = 0;
    long double f = 0;
};

// An operand of the fold or a result so far: a plain number, a bound Value
// read in place (only while nothing later in the fold can change it), or a
// Value of its own.
struct Operand : Number {
    const Value* ref = nullptr;
    std::optional<Value> own;

    static Operand integer(int64_t v) {
        Operand o;
        o.number = Type::Integer;
        o.i = v;
        return o;
    }
    static Operand floating(long double v) {
        Operand o;
        o.number = Type::Float;
        o.f = v;
        return o;
    }
    static Operand of(Value v) {
        Operand o;
        o.own.emplace(std::move(v));
        return o;
    }

    const Value& value() {
        if (ref) return *ref;
        if (!own) own.emplace(number == Type::Integer ? Value::integer(i) : Value::floating(f));
        return *own;
    }
    Value take() {
        if (ref) return *ref;
        if (own) return std::move(*own);
        return number == Type::Integer ? Value::integer(i) : Value::floating(f);
    }
    // Loads the numeric payload when the operand is an integer or a float.
    bool numeric() {
        if (number != Type::Unspecified) return true;
        const Value& v = ref ? *ref : *own;
        if (v.type == Type::Integer) {
            number = Type::Integer;
            i = v.int_value();
            return true;
        }
        if (v.type == Type::Float) {
            number = Type::Float;
            f = v.float_value();
            return true;
        }
        return false;
    }
};

long double as_long_double(const Number& n) { return n.number == Type::Float ? n.f : static_cast<long double>(n.i); }

Operand literal_operand(std::string_view token, const Scope& scope, bool run_blocks) {
    if (token.empty()) return Operand::of(number_literal(token));
    switch (token[0]) {
        case '"':
        case '\'':
            return Operand::of(Value::string(std::string(token.size() >= 2 ? token.substr(1, token.size() - 2) : "")));
        case '$': return Operand::of(call_value(token, scope));
        case '(': {
            NestingGuard depth;
            return Operand::of(evaluate_expression(token, scope, true));
        }
        case '{':
            if (run_blocks) {
                auto body = compile_body(inner_text(token));
                return Operand::of(run_block(*body, scope));
            }
            {
                Value f;
                f.type = Type::Func;
                f.set_text(std::string(token));
                return Operand::of(std::move(f));
            }
        default:
            if (token[0] < '0' || token[0] > '9') return Operand::of(unusual_number_literal(token, &scope));
            if (token.find('.') != std::string_view::npos) {
                return Operand::floating(read_float_text(std::string(token)));
            }
            return Operand::integer(read_integer_text(token));
    }
}

// A token is a variable first; only a token that no name can match skips
// the lookup. `bound` is whether the token may be a bound name, when known.
Operand read_operand(std::string_view token, const Scope& scope, bool run_blocks, bool may_borrow,
                     Scope::LookupCache* cache = nullptr, int bound = -1) {
    if (bound < 0 ? may_be_bound(token) : bound != 0) {
        if (const Value* bound = cache ? scope.get(token, *cache) : scope.get(token)) {
            Operand o;
            if (may_borrow) o.ref = bound;
            else o.own.emplace(*bound);
            return o;
        }
    }
    return literal_operand(token, scope, run_blocks);
}

Number integer_number(int64_t v) { return Number{Type::Integer, v, 0}; }
Number float_number(long double v) { return Number{Type::Float, 0, v}; }

// The operators on two plain numbers, exactly as apply_operator computes
// them on Values; false when the case is not one of these.
[[gnu::always_inline]] inline bool number_operator(const Number& l, const Number& r, Op op, Number& out) {
    const bool both_int = l.number == Type::Integer && r.number == Type::Integer;
    if (is_arithmetic(op)) {
        out = both_int ? integer_number(integer_arithmetic(op, l.i, r.i))
                       : float_number(float_arithmetic(op, as_long_double(l), as_long_double(r)));
        return true;
    }
    if (is_comparison(op)) {
        const bool t = both_int ? integer_comparison(op, l.i, r.i)
                                : float_comparison(op, as_long_double(l), as_long_double(r));
        out = integer_number(t ? 1 : 0);
        return true;
    }
    if ((op == Op::Or || op == Op::And) && both_int) {
        out = integer_number(integer_logic(op, l.i, r.i) ? 1 : 0);
        return true;
    }
    return false;
}

bool numeric_operator(Operand& l, Operand& r, Op op, Operand& out) {
    if (!is_number_operator(op) || !l.numeric() || !r.numeric()) return false;
    return number_operator(l, r, op, out);
}

// `object -> "name"` with a string key: the member is looked up through the
// key token's cache (an object's members are a Scope like any other), as
// apply_operator would find it.
bool member_in_place(Operand& object, Operand& key, const ExprToken& key_token, Operand& out) {
    const Value& k = key.value();
    if (k.type != Type::String && k.type != Type::Func) return false;
    const Scope& members = object.value().members();
    if (members.empty()) return false;
    const Value* found = members.get(k.text(), key_token.lookup);
    if (!found) return false;
    out = Operand::of(*found);
    return true;
}

bool is_text(const Value& v) { return v.type == Type::String || v.type == Type::Func; }

// `==` and `!=` on two texts, compared where they lie, as values_equal
// compares them: byte for byte.
bool text_equality(Operand& l, Operand& r, Op op, Operand& out) {
    if ((op != Op::Eq && op != Op::Ne) || l.number != Type::Unspecified || r.number != Type::Unspecified) return false;
    const Value& a = l.value();
    const Value& b = r.value();
    if (!is_text(a) || !is_text(b)) return false;
    out = Operand::integer((a.text() == b.text()) == (op == Op::Eq) ? 1 : 0);
    return true;
}

// `+` of two strings whose left one is a plain string of the fold's own
// (a result so far, say): the right text appended to it, which is the
// joined string the operator would build afresh.
bool append_in_place(Operand& l, Operand& r, Op op) {
    if (op != Op::Add || l.ref || !l.own || l.own->type != Type::String || !l.own->is_plain()) return false;
    const Value& right = r.value();
    if (right.type != Type::String) return false;
    l.own->text_mut() += right.text();
    return true;
}

Operand apply(Operand& l, Operand& r, const ExprToken& op, const ExprToken* right = nullptr) {
    Operand out;
    if (op.op == Op::Member) {
        if (right && member_in_place(l, r, *right, out)) return out;
    } else if (numeric_operator(l, r, op.op, out) || text_equality(l, r, op.op, out)) {
        return out;
    } else if (append_in_place(l, r, op.op)) {
        return std::move(l);
    }
    return Operand::of(apply_operator(l.value(), r.value(), op.text));
}

}  // namespace

Value evaluate_operand(std::string_view token, const Scope& scope, bool run_blocks) {
    return read_operand(token, scope, run_blocks, false).take();
}

Value evaluate_expression(std::string_view text, const Scope& scope, bool run_blocks) {
    std::string_view inner = text;
    if (!inner.empty() && inner[0] == '(') inner = inner.substr(1, inner.size() >= 2 ? inner.size() - 2 : 0);
    if (is_single_token(inner)) return evaluate_operand(inner, scope, run_blocks);
    auto expr = compile_expr(text);  // removes the parentheses itself
    return evaluate_compiled(*expr, scope, run_blocks);
}

namespace {

Operand group_operand(const CompiledExpr& group, const Scope& scope);

// A quoted string's Value, kept by its token.
const Value& quoted_literal(const ExprToken& t) {
    if (!t.literal) t.literal = std::make_unique<const Value>(Value::string(std::string(inner_text(t.text))));
    return *t.literal;
}

// The Value of one token when it is kept already, as read_token would read
// it: a bound name, or a literal (a Value of its own, kept by the token,
// unless a name of the literal's very text is bound).
const Value* token_in_place(const ExprToken& t, const Scope& scope) {
    if (t.kind == ExprToken::Kind::Name) return scope.get(t.text, t.lookup);
    const bool number = t.kind != ExprToken::Kind::Other;
    if (!number && (t.text.empty() || (t.text[0] != '"' && t.text[0] != '\''))) return nullptr;
    if (t.odd.bound_now(t.text)) {
        if (const Value* bound = scope.get(t.text, t.lookup)) return bound;
    }
    if (!number) return &quoted_literal(t);
    if (!t.literal) {
        t.literal = std::make_unique<const Value>(t.kind == ExprToken::Kind::Integer ? Value::integer(t.value)
                                                                                  : Value::floating(t.float_value));
    }
    return t.literal.get();
}

// Reads one token of a compiled expression, as read_operand would.
Operand read_token(const ExprToken& t, const Scope& scope, bool run_blocks, bool may_borrow) {
    switch (t.kind) {
        case ExprToken::Kind::Integer:
            if (!t.odd.bound_now(t.text)) return Operand::integer(t.value);
            return read_operand(t.text, scope, run_blocks, may_borrow, &t.lookup, 1);
        case ExprToken::Kind::Float:
            if (!t.odd.bound_now(t.text)) return Operand::floating(t.float_value);
            return read_operand(t.text, scope, run_blocks, may_borrow, &t.lookup, 1);
        case ExprToken::Kind::Name: return read_operand(t.text, scope, run_blocks, may_borrow, &t.lookup, 1);
        case ExprToken::Kind::Other: break;
    }
    const char c = t.text.empty() ? ' ' : t.text[0];
    const bool bound = t.odd.bound_now(t.text);
    if ((c == '"' || c == '\'') && !bound) {
        // Nothing can change the literal's Value: it is always read in place.
        Operand o;
        o.ref = &quoted_literal(t);
        return o;
    }
    if ((c != '(' && c != '{' && c != '$') || (bound && scope.get(t.text))) {
        return read_operand(t.text, scope, run_blocks, may_borrow, nullptr, bound ? 1 : 0);
    }
    if (c == '$') {
        if (!t.call) t.call = compile_call(t.text);
        return Operand::of(call_compiled(*t.call, scope));
    }
    if (c == '(') {
        NestingGuard depth;
        if (!t.group) t.group = compile_expr(t.text);
        return group_operand(*t.group, scope);
    }
    if (!run_blocks) return literal_operand(t.text, scope, run_blocks);
    if (!t.block) t.block = compile_body(inner_text(t.text));
    return Operand::of(run_block(*t.block, scope));
}

}  // namespace

namespace {

// Groups the number fold follows before it hands the expression over: a
// fold that hands over is redone by the general fold, whose groups try the
// number fold again, so a bounded depth keeps the repeated work linear.
constexpr int kNumberFoldDepth = 4;

bool fold_numbers(const CompiledExpr& expr, const Scope& scope, Number& out, int depth);
[[gnu::always_inline]] inline bool fold_two_integers(const CompiledExpr& expr, const Scope& scope, int64_t& out);
bool try_numbers(const CompiledExpr& expr);

// Whether some number literal of the expression is also a bound name (the
// number folds read them as literals), asked again only after a new name
// that does not start like a name was bound.
[[gnu::noinline]] bool literal_names_noted(const CompiledExpr& expr) {
    if (expr.odd_noted != g_odd_names_noted) {
        bool bound = false;
        for (const ExprToken& t : expr.tokens) {
            if (t.kind == ExprToken::Kind::Integer || t.kind == ExprToken::Kind::Float) bound = bound || t.odd.bound_now(t.text);
        }
        expr.odd_bound = bound;
        expr.odd_noted = g_odd_names_noted;
    }
    return expr.odd_bound;
}
inline bool literal_names_bound(const CompiledExpr& expr) { return g_odd_names_noted != 0 && literal_names_noted(expr); }

// A group as an operand of the number fold (see number_operand).
[[gnu::noinline]] bool number_group(const ExprToken& t, const Scope& scope, Number& out, int depth) {
    NestingGuard nesting;
    if (!t.group) t.group = compile_expr(t.text);
    const CompiledExpr& group = *t.group;
    // The commonest group, two integers and an operator, directly.
    int64_t r;
    if (group.tokens.size() == 3 && try_numbers(group) && fold_two_integers(group, scope, r)) {
        out = integer_number(r);
        return true;
    }
    return fold_numbers(group, scope, out, depth + 1);
}

// One operand of the number fold: a literal, a name bound to an integer or
// a float, or a group of those. Inline in the fold, with the commonest
// group, two integers and an operator, read directly; the group is counted
// against the nesting limit as number_group counts it: when one more level
// would be too many, number_group says so.
[[gnu::always_inline]] inline bool number_operand(const ExprToken& t, const Scope& scope, Number& out, int depth) {
    switch (t.kind) {
        case ExprToken::Kind::Integer: out = integer_number(t.value); return true;
        case ExprToken::Kind::Float: out = float_number(t.float_value); return true;
        case ExprToken::Kind::Name: {
            const Value* bound = scope.get(t.text, t.lookup);
            if (!bound) return false;
            if (bound->type == Type::Integer) {
                out = integer_number(bound->int_value());
                return true;
            }
            if (bound->type == Type::Float) {
                out = float_number(bound->float_value());
                return true;
            }
            return false;
        }
        case ExprToken::Kind::Other: break;
    }
    if (depth == kNumberFoldDepth) return false;
    const CompiledExpr* group = t.group.get();
    int64_t r;
    if (group && group->tokens.size() == 3 && detail::g_nesting < detail::g_max_nesting && try_numbers(*group)) {
        check_stack_room();
        if (fold_two_integers(*group, scope, r)) {
            out = integer_number(r);
            return true;
        }
    }
    return number_group(t, scope, out, depth);
}

// The fold of an expression made only of names, number literals and groups
// of those, on plain numbers: no operand records, no Values. It reads
// nothing that can run script code, so it hands over to the general fold,
// which then starts afresh, as soon as an operand is not an integer or a
// float or an operator is not one of the number operators.
bool fold_numbers(const CompiledExpr& expr, const Scope& scope, Number& out, int depth) {
    if (!expr.numbers_only || literal_names_bound(expr)) return false;
    const std::vector<ExprToken>& tokens = expr.tokens;
    Number result;
    if (!number_operand(tokens[0], scope, result, depth)) return false;
    for (size_t k = 1; k + 1 < tokens.size(); k += 2) {
        Number y;
        if (!number_operand(tokens[k + 1], scope, y, depth)) return false;
        Number folded;
        if (!number_operator(result, y, tokens[k].op, folded)) return false;
        result = folded;
    }
    out = result;
    return true;
}

// The commonest expression, `(a op b)` on two integers, computed as
// number_operator computes it, without Number records; false when the
// case is not this one (the number fold then starts afresh).
[[gnu::always_inline]] inline bool fold_two_integers(const CompiledExpr& expr, const Scope& scope, int64_t& out) {
    const ExprToken* t = expr.tokens.data();
    int64_t a, b;
    if (!integer_operand(t[0], scope, a) || !integer_operand(t[2], scope, b)) return false;
    // Each case with its operator known, so the shared rule folds to one
    // instruction or two.
    switch (t[1].op) {
        case Op::Add: out = integer_arithmetic(Op::Add, a, b); return true;
        case Op::Sub: out = integer_arithmetic(Op::Sub, a, b); return true;
        case Op::Mul: out = integer_arithmetic(Op::Mul, a, b); return true;
        case Op::Div: out = integer_arithmetic(Op::Div, a, b); return true;
        case Op::Gt: out = integer_comparison(Op::Gt, a, b); return true;
        case Op::Lt: out = integer_comparison(Op::Lt, a, b); return true;
        case Op::Ge: out = integer_comparison(Op::Ge, a, b); return true;
        case Op::Le: out = integer_comparison(Op::Le, a, b); return true;
        case Op::Eq: out = integer_comparison(Op::Eq, a, b); return true;
        case Op::Ne: out = integer_comparison(Op::Ne, a, b); return true;
        case Op::Or: out = integer_logic(Op::Or, a, b); return true;
        case Op::And: out = integer_logic(Op::And, a, b); return true;
        default: return false;
    }
}

// Whether the number fold may be tried at the top of an evaluation: at
// least one operator (a lone operand keeps every payload of its Value), and
// no name that could be read as a number literal.
bool try_numbers(const CompiledExpr& expr) {
    return expr.numbers_only && expr.tokens.size() >= 3 && !literal_names_bound(expr);
}

}  // namespace

namespace {

// The fold of a compiled expression, its result kept as an Operand: a
// number result needs no Value when only its truth is wanted.
[[gnu::always_inline]] inline Operand fold(const CompiledExpr& expr, const Scope& scope, bool run_blocks) {
    const std::vector<ExprToken>& tokens = expr.tokens;
    if (expr.single) return read_token(tokens[0], scope, run_blocks, false);
    const std::string_view text = expr.text;
    auto operand_at = [&](size_t k) { return read_token(tokens[k], scope, run_blocks, k >= expr.borrow_from); };

    Operand result = Operand::integer(0);
    const ExprToken* pending = nullptr;  // the operator between this pass and the last
    size_t pos = 0;
    bool first_pass = true;
    while (pos < tokens.size()) {
        bool negate = false;
        bool negate_operand = false;
        if (tokens[pos].is_not) {
            ++pos;
            if (first_pass) negate = true;
            else negate_operand = true;  // a later "not" negates the operand after it
            if (pos == tokens.size()) missing_operand(text, "not");
        }
        Operand x = operand_at(pos++);
        if (negate_operand) {
            const bool t = x.number == Type::Integer ? x.i != 0 : is_true(x.value());
            x = Operand::integer(t ? 0 : 1);
        }
        if (!first_pass) x = apply(result, x, *pending);
        first_pass = false;

        if (pos == tokens.size()) {
            if (negate) {
                Value v = x.take();
                flip_payload(v);
                return Operand::of(std::move(v));
            }
            return x;
        }
        const ExprToken& op = tokens[pos++];
        if (pos == tokens.size()) missing_operand(text, op.text);
        Operand y = operand_at(pos);
        result = apply(x, y, op, &tokens[pos]);
        ++pos;
        if (negate) {
            int64_t payload = result.number == Type::Integer ? result.i
                            : result.number == Type::Float && !result.ref && !result.own ? 0
                            : result.value().int_value();
            result = Operand::integer(payload <= 0 ? 1 : 0);
        }
        if (pos == tokens.size()) break;
        pending = &tokens[pos++];
    }
    return result;
}

}  // namespace

namespace {

// The Value of an expression of one operand, as the fold gives it: read in
// place and copied once, a call's result handed straight on, anything else
// through read_token.
Value operand_value(const ExprToken& t, const Scope& scope, bool run_blocks) {
    if (t.kind == ExprToken::Kind::Integer && !t.odd.bound_now(t.text)) return Value::integer(t.value);
    if (const Value* v = token_in_place(t, scope)) return *v;
    if (t.kind == ExprToken::Kind::Other && !t.text.empty() && t.text[0] == '$' && !t.odd.bound_now(t.text)) {
        if (!t.call) t.call = compile_call(t.text);
        return call_compiled(*t.call, scope);
    }
    return read_token(t, scope, run_blocks, false).take();
}

// `name -> "key"` when the name is bound to an object with that member:
// the member itself, as member_in_place finds it; null otherwise (the
// general fold then reads the expression afresh).
const Value* member_read(const CompiledExpr& expr, const Scope& scope) {
    const ExprToken& key = expr.tokens[2];
    if (key.odd.bound_now(key.text)) return nullptr;
    const Value* object = scope.get(expr.tokens[0].text, expr.tokens[0].lookup);
    if (!object) return nullptr;
    const Scope& members = object->members();
    if (members.empty()) return nullptr;
    return members.get(quoted_literal(key).text(), key.lookup);
}

// The plain number a Value holds, when it is an integer or a float.
bool number_of(const Value& v, Number& n) {
    if (v.type == Type::Integer) {
        n = integer_number(v.int_value());
        return true;
    }
    if (v.type == Type::Float) {
        n = float_number(v.float_value());
        return true;
    }
    return false;
}

// `a op b` with both operands read in place, computed as apply computes it:
// on plain numbers (the result left in `number`), two texts compared, else
// the operator on the Values themselves (the result left in `value`).
// False when an operand is not kept already (an unbound name: the general
// fold then reads the expression afresh and reports it).
bool fold_pair(const CompiledExpr& expr, const Scope& scope, Number& number, Value& value) {
    const Value* a = token_in_place(expr.tokens[0], scope);
    if (!a) return false;
    const Value* b = token_in_place(expr.tokens[2], scope);
    if (!b) return false;
    const Op op = expr.tokens[1].op;
    Number x, y;
    if (number_of(*a, x) && number_of(*b, y) && number_operator(x, y, op, number)) return true;
    if ((op == Op::Eq || op == Op::Ne) && is_text(*a) && is_text(*b)) {
        number = integer_number((a->text() == b->text()) == (op == Op::Eq) ? 1 : 0);
        return true;
    }
    value = apply_operator(*a, *b, expr.tokens[1].text);
    return true;
}

}  // namespace

const Value* token_value_in_place(const ExprToken& t, const Scope& scope) { return token_in_place(t, scope); }

const Value* value_in_place(const CompiledExpr& expr, const Scope& scope) {
    return expr.shape == CompiledExpr::Shape::Operand ? token_in_place(expr.tokens[0], scope) : nullptr;
}

namespace {

// The folds that need no operand records: the number folds, and a pair of
// plain operands. A number result is left in `n`, any other in `v`; false
// when none applies (the general fold then reads the expression afresh).
// `integers_tried`: the caller tried fold_two_integers already.
bool quick_fold(const CompiledExpr& expr, const Scope& scope, Number& n, std::optional<Value>& v,
                bool integers_tried = false) {
    if (try_numbers(expr)) {
        int64_t r;
        if (!integers_tried && expr.tokens.size() == 3 && fold_two_integers(expr, scope, r)) {
            n = integer_number(r);
            return true;
        }
        // (A pair of plain tokens is read by fold_pair, numbers or not.)
        if (expr.shape != CompiledExpr::Shape::Pair && fold_numbers(expr, scope, n, 0)) return true;
    }
    if (expr.shape != CompiledExpr::Shape::Pair) return false;
    Value value;
    if (!fold_pair(expr, scope, n, value)) return false;
    if (n.number == Type::Unspecified) v.emplace(std::move(value));
    return true;
}

Value number_value(const Number& n) { return n.number == Type::Integer ? Value::integer(n.i) : Value::floating(n.f); }

// A group read as an operand of the fold: a number result stays a plain
// number, the general fold's result is handed on as it is.
Operand group_operand(const CompiledExpr& group, const Scope& scope) {
    if (group.shape != CompiledExpr::Shape::General && group.shape != CompiledExpr::Shape::Pair) {
        return Operand::of(evaluate_compiled(group, scope, true));
    }
    Number n;
    std::optional<Value> v;
    if (!quick_fold(group, scope, n, v)) return fold(group, scope, true);
    if (v) return Operand::of(std::move(*v));
    Operand o;
    static_cast<Number&>(o) = n;
    return o;
}

// An expression of more than one operand: the number folds, a pair, or
// the general fold. Apart from the shapes read directly, so that those
// need none of its registers.
[[gnu::noinline]] Value evaluate_folded(const CompiledExpr& expr, const Scope& scope, bool run_blocks) {
    // The commonest case first, as directly as it goes.
    int64_t r;
    if (expr.tokens.size() == 3 && try_numbers(expr) && fold_two_integers(expr, scope, r)) return Value::integer(r);
    Number n;
    std::optional<Value> v;
    if (quick_fold(expr, scope, n, v, true)) return v ? std::move(*v) : number_value(n);
    return fold(expr, scope, run_blocks).take();
}

}  // namespace

Value evaluate_compiled(const CompiledExpr& expr, const Scope& scope, bool run_blocks) {
    switch (expr.shape) {
        case CompiledExpr::Shape::Operand: {
            const ExprToken& t = expr.tokens[0];
            if (t.kind == ExprToken::Kind::Integer && !t.odd.bound_now(t.text)) return Value::integer(t.value);
            return operand_value(t, scope, run_blocks);
        }
        case CompiledExpr::Shape::Call: {
            Value* arguments[CompiledCall::kDirectArguments];
            if (const CompiledCall* call = direct_call(expr, scope, arguments)) {
                return run_direct_call(*call, scope, arguments);
            }
            return operand_value(expr.tokens[0], scope, run_blocks);
        }
        case CompiledExpr::Shape::MemberRead:
            if (const Value* member = member_read(expr, scope)) return *member;
            break;
        case CompiledExpr::Shape::Pair:
        case CompiledExpr::Shape::General: break;
    }
    return evaluate_folded(expr, scope, run_blocks);
}

bool condition_holds(const Token& condition, const Scope& scope) {
    const CompiledExpr& expr = expr_of(condition);
    if (expr.shape == CompiledExpr::Shape::Operand) {
        if (const Value* v = token_in_place(expr.tokens[0], scope)) return is_true(*v);
        return is_true(operand_value(expr.tokens[0], scope, true));
    }
    if (expr.shape == CompiledExpr::Shape::Call) return is_true(evaluate_compiled(expr, scope, true));
    int64_t r;
    if (expr.tokens.size() == 3 && try_numbers(expr) && fold_two_integers(expr, scope, r)) return r != 0;
    Number n;
    std::optional<Value> v;
    if (quick_fold(expr, scope, n, v, true)) {
        if (v) return is_true(*v);
        return n.number == Type::Integer ? n.i != 0 : is_true(Value::floating(n.f));
    }
    Operand result = fold(expr, scope, true);
    if (result.number == Type::Integer) return result.i != 0;
    return is_true(result.value());
}

}  // namespace drav
