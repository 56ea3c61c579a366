// Calls: `$name`, `$name$(arguments)` and `$name$(arguments)$L(names)`.
//
// The callee sees the caller's variables by reference (all of them, or only
// those of the variable list) plus fresh argument Values, named "arg0",
// "arg1", ... or by the callee's parameter names, plus "self" for a method.
// A "func" runs its source in that call scope, a "cfunc" gets a copy of it,
// and a "scaffold" is instantiated: its origin runs and the names it binds
// become the members of a new object. Any other Value called gives
// "unspecified".
//
// The arguments and "self" of a function or class call are bound in one
// layer over the caller's scope, kept by the call site, one for each depth
// of recursion through it, and reused by its next call at that depth
// (Scope::bind_frame, Scope::KeptFrames): the body's lookups, cached under
// that layer, then hit from the second call on. A call counts as running
// at its site from its binding until its call scope is gone. An argument is evaluated into
// the room that layer kept from the last call (a plain number nothing else
// holds; Scope::KeptLayer::spare), else into a new heap Value.
//
// What a call site keeps besides (CompiledCall, compiled.h), and what voids
// it: the names its frame binds (FrameNames, in byte order with where
// each argument goes, and a stamp renewed each time), worked out for one
// callee parameter list, "self" or not and argument count, and worked out
// again when any of these differs; for `$L()`, whether the global scope binds one
// of those names, kept under the global scope's layout id (a name added to
// it changes the id, a binding replaced does not change which names it
// binds); the bodies run last, each used only for the very text it was
// compiled from, for a function and for a class's origin alike. A callee
// `(name -> "key")` is read from the object's members in place once the
// evaluator has made the key's Value, as the evaluator would read it;
// every other callee, and every case it does not cover, is evaluated.
//
// A built-in that only reads its arguments (native_args.h) is lent names
// and literals in place when no argument can run script code; whether the
// site's built-in is one is kept with the call text (last_builtin), asked
// again when the site calls another built-in. A site that lends a built-in
// its arguments has its texts decoded once for the evaluator's direct call
// (CompiledCall::direct) and notes the built-in lent them (direct_fn); the
// direct call checks its case on every call (direct_call, compiled.h).

#include <algorithm>
#include <deque>
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "interp/native_forms.h"
#include "interp/run.h"
#include "split/markers.h"
#include "split/splitter.h"
#include "value/native_args.h"
#include "value/convert.h"

namespace drav {

namespace {

// The parts of a call text between its "$" signs, after the leading one;
// two adjacent "$" give an empty part, a "$" at the very end none. Only a
// "$" outside parentheses, braces and quotes cuts: one inside belongs to
// the part it stands in, so a "$L" in an argument (a nested call with a
// variable list, a string) stays in the arguments.
std::vector<std::string_view> call_parts(std::string_view text) {
    std::vector<std::string_view> parts;
    text.remove_prefix(1);
    MarkerCount markers;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '$' && !markers.open()) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
        markers.step(text[i], i);
    }
    if (start < text.size()) parts.push_back(text.substr(start));
    return parts;
}

// Removes `front` characters from the start and one from the end.
std::string_view trim_section(std::string_view s, size_t front) {
    if (s.size() < front + 1) return std::string_view();
    return s.substr(front, s.size() - front - 1);
}

const std::string& parameter_name(const Value& callee, size_t i) {
    const std::vector<std::string>& names = callee.param_names();
    if (i < names.size()) return names[i];
    static const std::string first[] = {"arg0", "arg1", "arg2", "arg3", "arg4", "arg5", "arg6", "arg7"};
    if (i < std::size(first)) return first[i];
    // A deque keeps the names where they are as it grows.
    static std::deque<std::string> defaults;
    while (defaults.size() <= i) defaults.push_back("arg" + std::to_string(defaults.size()));
    return defaults[i];
}

// The compiled body of a function Value: its text without the braces.
std::shared_ptr<const CompiledBody> compile_function_body(const Value& f) {
    std::string_view t = f.text();
    return compile_body_cached(t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string_view());
}

// Arguments a built-in can be handed by position (see call_builtin).
constexpr size_t kArgumentsByPosition = 8;

// The evaluated arguments of one call: a few are held in place, more go
// to the heap.
class ArgumentValues {
public:
    void reserve(size_t n) {
        if (n > kInline) spilled_.reserve(n);
    }
    [[gnu::always_inline]] void push_back(ValueRef v) {
        if (count_ < kInline) inline_[count_] = std::move(v);
        else spilled_.push_back(std::move(v));
        ++count_;
    }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    ValueRef& operator[](size_t i) { return i < kInline ? inline_[i] : spilled_[i - kInline]; }
    // The Values one after another, while they are few enough to be held
    // in place; empty otherwise.
    std::span<ValueRef> in_place() { return count_ <= kInline ? std::span(inline_, count_) : std::span<ValueRef>(); }
    void pop_back() {
        --count_;
        (*this)[count_] = ValueRef();
        if (count_ >= kInline) spilled_.pop_back();
    }
    static constexpr size_t kInline = 6;

private:
    ValueRef inline_[kInline];
    std::vector<ValueRef> spilled_;
    size_t count_ = 0;
};

// Splits the argument section, once per call text.
void split_arguments(const CompiledCall& call) {
    if (call.argument_lines) return;
    call.argument_lines = split_text(trim_section(call.argument_text, 2));
    for (std::string_view token : call.argument_lines->lines.front()) call.arguments.push_back(Token{token, {}, {}, {}, {}});
}

// The integer an argument of one token reads, an integer literal or a
// name bound to a plain integer: reading it runs nothing. False for any
// other argument.
[[gnu::always_inline]] inline bool integer_argument(const CompiledExpr& expr, const Scope& scope, int64_t& out) {
    if (!expr.single) return false;
    const ExprToken& t = expr.tokens[0];
    if (t.is_not) return false;
    if (t.kind == ExprToken::Kind::Integer) {
        if (t.odd.bound_now(t.text)) return false;
        out = t.value;
        return true;
    }
    if (t.kind != ExprToken::Kind::Name) return false;
    const Value* bound = scope.get(t.text, t.lookup);
    if (!bound || bound->type != Type::Integer || !bound->is_plain()) return false;
    out = bound->int_value();
    return true;
}

// Argument i of a call, evaluated in the caller's scope into a heap Value
// of its own: the room the call site's frame kept at that position from
// its last call (see Scope::KeptLayer::spare), taken once the argument is
// evaluated (which may call through this very site), or a new one.
ValueRef argument_value(const CompiledCall& call, size_t i, const Scope& scope) {
    const CompiledExpr& expr = expr_of(call.arguments[i]);
    // Where the argument's name stood in the frame of the last call (any
    // room would do, but that one is the name's own).
    const std::vector<uint8_t>& positions = call.frame_names.position;
    const size_t at = i < positions.size() ? positions[i] : i;
    // (Calls made while the arguments are evaluated end before they are
    // bound: this stays the layer of this call's depth.)
    const Scope::KeptLayer& frame = call.frames.current();
    int64_t n;
    if (integer_argument(expr, scope, n)) {
        // A plain integer written into a plain integer in place equals a
        // fresh one.
        ValueRef room = frame.free() ? frame.spare(at) : ValueRef();
        if (room && room->type == Type::Integer && room->is_plain()) {
            room->set_int(n);
            return room;
        }
        return make_value(Value::integer(n));
    }
    Value value = evaluate_compiled(expr, scope, true);
    // (A call from the site still running holds the layer: no room.)
    if (ValueRef room = frame.free() ? frame.spare(at) : ValueRef()) {
        *room = std::move(value);
        return room;
    }
    return make_value(std::move(value));
}

// Whether evaluating the arguments can run no script code. Splits the
// argument section and the first argument's group, which the call would
// do next anyway; later groups are not looked into (splitting them now
// could report an error earlier than the arguments before them).
bool arguments_are_quiet_now(const CompiledCall& call) {
    if (!call.has_arguments) return true;
    split_arguments(call);
    for (size_t k = 0; k < call.arguments.size(); ++k) {
        const std::string_view text = call.arguments[k].text;
        if (!text.empty() && (text[0] == '$' || text[0] == '{')) return false;
        if (!text.empty() && text[0] == '(' && k > 0) return false;
        const CompiledExpr& e = expr_of(call.arguments[k]);
        if (e.borrow_from != 0) return false;
        for (const ExprToken& t : e.tokens) {
            if (!t.text.empty() && (t.text[0] == '$' || t.text[0] == '(' || t.text[0] == '{')) return false;
        }
    }
    return true;
}

// The same, worked out once per call text.
[[gnu::noinline]] bool work_out_quiet(const CompiledCall& call) {
    const bool quiet = arguments_are_quiet_now(call);
    call.quiet = quiet ? CompiledCall::Quiet::Yes : CompiledCall::Quiet::No;
    return quiet;
}
inline bool arguments_are_quiet(const CompiledCall& call) {
    if (call.quiet != CompiledCall::Quiet::Unknown) [[likely]] return call.quiet == CompiledCall::Quiet::Yes;
    return work_out_quiet(call);
}

// Whether the callee is a built-in that reads its scope only through its
// arguments, called with its default argument names and no variable list:
// then its arguments need no names and no heap Values.
bool takes_plain_arguments(const CompiledCall& call, const Value& callee) {
    if (callee.type != Type::CFunc || !callee.native_fn() || callee.is_method || call.has_variable_list) return false;
    if (!callee.param_names().empty() || reads_scope(callee.native_fn())) return false;
    if (!call.has_arguments) return true;
    split_arguments(call);
    return call.arguments.size() <= kArgumentsByPosition;
}

// Whether a function's call binds only the default argument names (or
// its parameter names, for a form that reads them), so that a native form
// of it can take its arguments by position.
bool takes_arguments_by_position(const CompiledCall& call, const Value& callee, const NativeForm& form) {
    if (callee.is_method || call.has_variable_list) return false;
    if (!callee.param_names().empty() && !form.by_name) return false;
    if (!call.has_arguments) return true;
    split_arguments(call);
    return call.arguments.size() <= kArgumentsByPosition;
}

// The arguments of such a call, evaluated in turn into Values of their own,
// or lent: Values kept elsewhere, handed over as they are.
class PlainArguments {
public:
    PlainArguments() = default;
    PlainArguments(const PlainArguments&) = delete;
    PlainArguments& operator=(const PlainArguments&) = delete;
    ~PlainArguments() {
        while (owned_ > 0) values()[--owned_].~Value();
    }
    void add(Value v) {
        pointers_[count_++] = ::new (static_cast<void*>(values() + owned_)) Value(std::move(v));
        ++owned_;
    }
    // Only for a callee that never changes its arguments.
    void lend(const Value& v) {
        lent_ |= 1u << count_;
        pointers_[count_++] = const_cast<Value*>(&v);
    }
    // Evaluates a call's arguments in turn, lending names and literals when
    // `lend` (the callee keeps its arguments, and none can run script code).
    void evaluate_all(const CompiledCall& call, const Scope& scope, bool lend) {
        if (!call.has_arguments) return;
        for (const Token& token : call.arguments) {
            const CompiledExpr& expr = expr_of(token);
            if (const Value* kept = lend ? value_in_place(expr, scope) : nullptr) this->lend(*kept);
            else add(evaluate_compiled(expr, scope, true));
        }
    }
    // Argument i as a Value of its own: taken, or a copy of a lent one.
    Value take(size_t i) { return lent_ & (1u << i) ? Value(*pointers_[i]) : std::move(*pointers_[i]); }
    Value* const* pointers() const { return pointers_; }
    size_t size() const { return count_; }

private:
    Value* values() { return reinterpret_cast<Value*>(storage_); }
    alignas(Value) unsigned char storage_[kArgumentsByPosition * sizeof(Value)];
    Value* pointers_[kArgumentsByPosition];
    size_t count_ = 0;
    size_t owned_ = 0;
    unsigned lent_ = 0;  // bit i: argument i is lent
};

// Whether the built-in may be lent its arguments (see native_args.h),
// worked out once per call site and built-in.
bool lends_arguments(const CompiledCall& call, BuiltinFunction fn) {
    if (call.last_builtin != fn) {
        call.last_builtin = fn;
        call.lends_arguments = keeps_arguments(fn);
    }
    return call.lends_arguments;
}

// Reads off the texts whether the call has the shape of the evaluator's
// short path (CompiledCall::direct): a plain name as callee and names and
// literals as arguments, every one compiled by now.
[[gnu::noinline]] void decode_direct(const CompiledCall& call) {
    call.direct = CompiledCall::Direct::No;
    const CompiledExpr& callee = expr_of(call.callee);
    if (!callee.single || callee.tokens[0].kind != ExprToken::Kind::Name || call.has_variable_list) return;
    const size_t count = call.has_arguments ? call.arguments.size() : 0;
    if (count > CompiledCall::kDirectArguments) return;
    for (size_t k = 0; k < count; ++k) {
        const CompiledExpr& argument = expr_of(call.arguments[k]);
        if (argument.shape != CompiledExpr::Shape::Operand) return;
        const ExprToken& t = argument.tokens[0];
        if (t.kind == ExprToken::Kind::Other && !is_quoted(t.text)) return;
        call.direct_arguments[k] = &t;
    }
    call.direct_count = static_cast<uint8_t>(count);
    call.direct = CompiledCall::Direct::Yes;
}

Value call_builtin(const CompiledCall& call, const Value& callee, const Scope& scope) {
    const BuiltinFunction fn = callee.native_fn();
    const bool keeps = lends_arguments(call, fn);
    // A name or a literal is lent in place when nothing evaluated before
    // the built-in runs can change it, and the built-in does not.
    const bool lend = keeps && arguments_are_quiet(call);
    PlainArguments arguments;
    arguments.evaluate_all(call, scope, lend);
    if (lend) {
        // The evaluator may call this built-in from here straight on.
        if (call.direct == CompiledCall::Direct::Unknown) [[unlikely]] decode_direct(call);
        call.direct_fn = fn;
    }
    Value result;
    if (keeps) {
        // It binds nothing and changes nothing: it reads the caller's scope
        // itself.
        NativeArgumentsScope during({&scope, arguments.pointers(), arguments.size()});
        fn(result, const_cast<Scope&>(scope));
        return result;
    }
    // The built-in gets a copy of the caller's scope and its arguments by
    // position only.
    Scope call_scope = scope;
    NativeArgumentsScope during({&call_scope, arguments.pointers(), arguments.size()});
    fn(result, call_scope);
    return result;
}

// Whether the kept source is of the text of `f`.
bool same_text(const Value& source, const Value& f) { return source.shares_text_with(f) || source.text() == f.text(); }

// The body the call site keeps for the text of `f` behind the first, moved
// to the front; null when it keeps none.
[[gnu::noinline]] const CompiledBody* kept_body_behind(const CompiledCall& call, const Value& f) {
    for (size_t i = 1; i < CompiledCall::kKeptBodies && call.bodies[i]; ++i) {
        if (same_text(call.body_sources[i], f)) {
            std::rotate(call.body_sources, call.body_sources + i, call.body_sources + i + 1);
            std::rotate(call.bodies, call.bodies + i, call.bodies + i + 1);
            return call.bodies[0].get();
        }
    }
    return nullptr;
}

// The body the call site keeps for the text of `f` (a function, or the
// origin of a class), now in front; null when it keeps none.
const CompiledBody* kept_body(const CompiledCall& call, const Value& f) {
    if (call.bodies[0] && same_text(call.body_sources[0], f)) return call.bodies[0].get();
    return call.bodies[0] ? kept_body_behind(call, f) : nullptr;
}

// Compiles the text of `f` (from the compiled-body cache, keyed by the
// text) and keeps it in front of the bodies the call site keeps.
[[gnu::noinline]] const std::shared_ptr<const CompiledBody>& compile_and_keep(const CompiledCall& call,
                                                                             const Value& f) {
    constexpr size_t last = CompiledCall::kKeptBodies - 1;
    std::rotate(call.body_sources, call.body_sources + last, call.body_sources + last + 1);
    std::rotate(call.bodies, call.bodies + last, call.bodies + last + 1);
    call.bodies[0] = compile_function_body(f);
    call.body_sources[0] = Value::string(std::string());
    call.body_sources[0].share_text_of(f);
    return call.bodies[0];
}

// The compiled body of a text in braces: the one the call site keeps for
// it, or compiled and kept.
std::shared_ptr<const CompiledBody> body_of_text(const CompiledCall& call, const Value& f) {
    return kept_body(call, f) ? call.bodies[0] : compile_and_keep(call, f);
}

// Runs a class's origin body and makes the object of the names it binds;
// the object's "origin" is the class's, taken before the body runs. Its
// functions become methods owned by the object's record, a heap Value made
// only for them and watched for the cycle it makes with them.
Value instantiate(const CompiledBody& body, const ValueRef& origin, Scope& call_scope) {
    Scope members;
    const bool has_origin = run_class_body(body, call_scope, origin, members);
    if (!has_origin) run_body(body, &call_scope, nullptr, &members);

    ValueRef record;
    members.visit_visible(
        [has_origin](const Scope::Entry& entry) {
            return entry.value->type == Type::Func && !(has_origin && entry.name == "origin");
        },
        [&record](const Scope::Entry& entry) {
            if (!record) record = make_value();
            entry.value->is_method = true;
            entry.value->set_owner(record);
        });
    if (!has_origin) members.bind("origin", origin);
    if (!record) {
        Value object;
        object.type = Type::Scaffold;
        object.members_mut() = std::move(members);
        return object;
    }
    record->type = Type::Scaffold;
    record->members_mut() = std::move(members);
    watch_record(record);
    return *record;
}

// A callee written `(name -> "key")`, read as the evaluator reads it once
// it has made the key's Value: the Value bound to the name, then its member
// of that key. Null when the callee is not of that form or the case is
// another (no such name, no such member, a name bound to the key's very
// text): the callee is then evaluated.
const ValueRef* member_callee(const Token& callee, const Scope& scope) {
    const std::vector<ExprToken>& t = expr_of(callee).tokens;
    if (t.size() != 3 || t[0].kind != ExprToken::Kind::Name || t[0].is_not || t[1].op != Op::Member || !t[2].literal ||
        t[2].odd.bound_now(t[2].text)) {
        return nullptr;
    }
    const Value* object = scope.get(t[0].text, t[0].lookup);
    if (!object || object->members().empty()) return nullptr;
    return object->members().find(t[2].literal->text(), t[2].lookup);
}

// Whether the call has a variable list that names nothing, `$L()`; worked
// out once per call text, when the call first needs its variable list.
bool isolated(const CompiledCall& call) {
    using Isolation = CompiledCall::Isolation;
    if (call.isolation != Isolation::Unknown) [[likely]] return call.isolation == Isolation::Isolated;
    if (!call.has_variable_list) return false;
    if (!call.variable_names) call.variable_names = split_text(call.variable_list);
    call.isolation = Isolation::Isolated;
    for (std::string_view name : call.variable_names->lines.front()) {
        if (!name.empty()) call.isolation = Isolation::Listed;
    }
    return call.isolation == Isolation::Isolated;
}

// The names a call of `callee` with `given` arguments binds, worked out
// afresh into the call site's record.
[[gnu::noinline]] FrameNames& work_out_frame_names(const CompiledCall& call, const Value& callee, size_t given,
                                                   bool self) {
    FrameNames& f = call.frame_names;
    f.known = true;
    f.given = given;
    f.self = self;
    f.params = callee.param_names();
    f.names.clear();
    f.stamp = Scope::new_names_stamp();
    f.globals_id = 0;
    static const std::string self_name = "self";
    for (size_t i = 0; i < given; ++i) {
        // Parameter names point into the record's own copy of the list.
        f.names.push_back(i < f.params.size() ? &f.params[i] : &parameter_name(callee, i));
    }
    if (self) f.names.push_back(&self_name);
    f.ordered = true;
    for (size_t i = 1; i < f.names.size(); ++i) {
        if (Scope::compare_names(*f.names[i - 1], *f.names[i]) >= 0) f.ordered = false;
    }
    // The names in byte order, and where each one of binding order went.
    const size_t n = f.names.size();
    std::vector<size_t> by_name(n);
    for (size_t i = 0; i < n; ++i) by_name[i] = i;
    std::stable_sort(by_name.begin(), by_name.end(),
                     [&f](size_t a, size_t b) { return Scope::compare_names(*f.names[a], *f.names[b]) < 0; });
    std::vector<const std::string*> sorted(n);
    f.position.assign(n, 0);
    for (size_t k = 0; k < n; ++k) {
        sorted[k] = f.names[by_name[k]];
        f.position[by_name[k]] = static_cast<uint8_t>(k < 255 ? k : 255);
    }
    f.names = std::move(sorted);
    f.distinct = n < 255;
    for (size_t k = 1; k < n; ++k) {
        if (*f.names[k - 1] == *f.names[k]) f.distinct = false;
    }
    return f;
}
// The same, from the call site's record when it was worked out for the
// same parameter list.
[[gnu::always_inline]] inline FrameNames& frame_names(const CompiledCall& call, const Value& callee, size_t given) {
    FrameNames& f = call.frame_names;
    const bool self = callee.is_method && callee.owner();
    if (f.known && f.given == given && f.self == self) {
        const std::vector<std::string>& params = callee.param_names();
        if (params.empty() ? f.params.empty() : f.params == params) return f;
    }
    return work_out_frame_names(call, callee, given, self);
}

// Whether the global scope binds none of the frame's names, kept under
// the global scope's layout.
bool globals_lack(FrameNames& f, const Scope& globals) {
    const uint64_t id = globals.layout_id();
    if (id == 0 || id != f.globals_id) {
        f.free_of_globals = true;
        for (const std::string* name : f.names) {
            if (globals.find(*name)) f.free_of_globals = false;
        }
        f.globals_id = id;
    }
    return f.free_of_globals;
}

// Scope::bind_frame for names whose binding order is not byte order: the
// Values go in the order of the names, and back when it declines.
[[gnu::noinline]] bool bind_sorted(const CompiledCall& call, const FrameNames& f, const Scope& base,
                                   ArgumentValues& arguments, Scope& call_scope, bool over_globals, bool lacks) {
    ValueRef sorted[ArgumentValues::kInline];
    const size_t n = f.names.size();
    for (size_t i = 0; i < n; ++i) sorted[f.position[i]] = std::move(arguments[i]);
    if (call_scope.bind_frame(base, call.frames.current(), f.names, std::span(sorted, n), over_globals, lacks, f.stamp)) {
        return true;
    }
    for (size_t i = 0; i < n; ++i) arguments[i] = std::move(sorted[f.position[i]]);
    return false;
}

// The call scope of a function or class: the caller's scope, or for
// `$L()` the global scope, with the arguments and "self" bound over it in
// the layer the call site keeps. False when the names are not distinct and
// in order (parameter names from setargmap may not be), or the call is not
// one of these.
[[gnu::always_inline]] inline bool bind_frame(const CompiledCall& call, const Value& callee, const Scope& scope,
                                              ArgumentValues& arguments, Scope& call_scope) {
    if (callee.type != Type::Func && callee.type != Type::Scaffold) return false;
    const bool over_globals = isolated(call);
    if (call.has_variable_list && !over_globals) return false;
    const size_t given = arguments.size();
    FrameNames& f = frame_names(call, callee, given);
    if (!f.distinct || f.names.size() > ArgumentValues::kInline) return false;
    if (f.self) arguments.push_back(callee.owner());
    const Scope& base = over_globals ? global_scope() : scope;
    const bool lacks = over_globals && globals_lack(f, base);
    const bool bound = f.ordered ? call_scope.bind_frame(base, call.frames.current(), f.names, arguments.in_place(), over_globals,
                                                         lacks, f.stamp)
                                 : bind_sorted(call, f, base, arguments, call_scope, over_globals, lacks);
    if (!bound && f.self) arguments.pop_back();
    return bound;
}

// Argument i of a call evaluated into slot `at` of the call site's frame,
// which frame_ready found ready: in place when nothing else holds the
// slot's Value, else into a new heap Value put there.
[[gnu::noinline]] void evaluate_into(Scope::KeptLayer& frame, const CompiledExpr& expr, Value* slot, size_t at,
                                     const Scope& scope) {
    Value value = evaluate_compiled(expr, scope, true);
    if (slot) {
        *slot = std::move(value);
    } else {
        frame.put(at, make_value(std::move(value)));
    }
}
void write_argument(const CompiledCall& call, Scope::KeptLayer& frame, size_t i, size_t at, const Scope& scope) {
    const CompiledExpr& expr = expr_of(call.arguments[i]);
    Value* slot = frame.slot(at);
    int64_t n;
    if (slot && slot->type == Type::Integer && slot->is_plain() && integer_argument(expr, scope, n)) {
        // A plain integer written into a plain integer in place equals a
        // fresh one.
        slot->set_int(n);
        return;
    }
    evaluate_into(frame, expr, slot, at, scope);
}

// The call scope of a function or class call whose arguments cannot run
// script code, when the call site's frame is ready for this call (the same
// names over the same layer as the last call, and free): the arguments are
// evaluated straight into the frame's slots, "self" put in its own, and the
// frame bound as it stands. False, with nothing done, otherwise.
bool bind_in_slots(const CompiledCall& call, const Value& callee, const Scope& scope, Scope& call_scope) {
    Scope::KeptLayer& frame = call.frames.current();
    if (!frame.free() || (callee.type != Type::Func && callee.type != Type::Scaffold) ||
        !arguments_are_quiet(call)) {
        return false;
    }
    // (A variable list not looked at yet is split after the arguments ran,
    // as the first call does.)
    if (call.has_variable_list && call.isolation == CompiledCall::Isolation::Unknown) return false;
    const bool over_globals = isolated(call);
    if (call.has_variable_list && !over_globals) return false;
    if (call.has_arguments) split_arguments(call);
    const size_t given = call.has_arguments ? call.arguments.size() : 0;
    FrameNames& f = frame_names(call, callee, given);
    const Scope& base = over_globals ? global_scope() : scope;
    if (!f.distinct || f.names.size() > ArgumentValues::kInline ||
        !Scope::frame_ready(base, frame, f.stamp, f.names.size())) {
        return false;
    }
    // Nothing here runs script code: the frame stays ready.
    for (size_t i = 0; i < given; ++i) write_argument(call, frame, i, f.position[i], scope);
    if (f.self) {
        const size_t at = f.position[given];
        const ValueRef& owner = callee.owner();
        if (!frame.slot_holds(at, owner)) frame.put(at, owner);
    }
    call_scope.bind_ready_frame(base, frame, f.names, over_globals, over_globals && globals_lack(f, base));
    return true;
}

// The call scope built by binding each name in turn.
void bind_by_name(const CompiledCall& call, const Value& callee, const Scope& scope, ArgumentValues& arguments,
                  Scope& call_scope) {
    if (call.has_variable_list) {
        if (!call.variable_names) call.variable_names = split_text(call.variable_list);
        for (std::string_view name : call.variable_names->lines.front()) {
            if (name.empty()) continue;
            const ValueRef* visible = scope.find(name);
            if (!visible) {
                script_error("call " + std::string(call.text) + ": the variable list names " + std::string(name) +
                             ", which is not visible here");
            }
            call_scope.bind(name, *visible);
        }
    } else {
        call_scope = scope;
    }
    if (arguments.size() <= 4) {
        for (size_t i = 0; i < arguments.size(); ++i) {
            call_scope.bind(parameter_name(callee, i), std::move(arguments[i]));
        }
    } else {
        // Many arguments are bound in one merge rather than one by one.
        Scope::Entries bound;
        bound.reserve(arguments.size());
        for (size_t i = 0; i < arguments.size(); ++i) {
            bound.push_back({parameter_name(callee, i), std::move(arguments[i])});
        }
        call_scope.bind_all(std::move(bound));
    }
    if (callee.is_method && callee.owner()) call_scope.bind("self", callee.owner());
}

// The arguments of a call, each evaluated in the caller's scope in turn.
void evaluate_arguments(const CompiledCall& call, const Scope& scope, ArgumentValues& arguments) {
    if (!call.has_arguments) return;
    split_arguments(call);
    arguments.reserve(call.arguments.size());
    for (size_t i = 0; i < call.arguments.size(); ++i) arguments.push_back(argument_value(call, i, scope));
}

// The call scope: the arguments and "self" bound in the call site's frame
// when they can be, else one by one.
void bind_call_scope(const CompiledCall& call, const Value& callee, const Scope& scope, ArgumentValues& arguments,
                     Scope& call_scope) {
    if (!bind_frame(call, callee, scope, arguments, call_scope)) {
        bind_by_name(call, callee, scope, arguments, call_scope);
    }
}

void evaluate_and_bind(const CompiledCall& call, const Value& callee, const Scope& scope,
                                         ArgumentValues& arguments, Scope& call_scope) {
    evaluate_arguments(call, scope, arguments);
    bind_call_scope(call, callee, scope, arguments, call_scope);
}

// The same for a call whose arguments are still to be evaluated: into the
// slots of the call site's frame when they can be (bind_in_slots), else in
// turn.
void bind_arguments(const CompiledCall& call, const Value& callee, const Scope& scope, ArgumentValues& arguments,
                    Scope& call_scope) {
    if (bind_in_slots(call, callee, scope, call_scope)) return;
    evaluate_and_bind(call, callee, scope, arguments, call_scope);
}

// The front of a call of a shipped function whose native form takes its
// arguments by position: they are evaluated into plain Values and handed
// to it. Declined, the Values go to `arguments` for the body.
[[gnu::noinline]] std::optional<Value> call_by_position(const CompiledCall& call, const Value& callee,
                                                        const Scope& scope, const NativeForm& form,
                                                        ArgumentValues& arguments) {
    PlainArguments plain;
    plain.evaluate_all(call, scope, form.keeps_arguments && arguments_are_quiet(call));
    // (The arguments may have replaced a built-in the body calls.)
    if (native_form_applies(form)) {
        if (std::optional<Value> r = form.by_position(NativeCall{scope, plain.pointers(), plain.size(), &callee})) {
            return r;
        }
    }
    // Declined: the body runs with these very Values.
    arguments.reserve(plain.size());
    for (size_t i = 0; i < plain.size(); ++i) arguments.push_back(make_value(plain.take(i)));
    return std::nullopt;
}

// The native form of a function about to run its body in the call scope,
// when it has one that still applies: its result, or none to run the body.
[[gnu::noinline]] std::optional<Value> run_native_form(const NativeForm& form, const Value& callee,
                                                       bool by_position, Scope& call_scope) {
    // The one place a function's compiled body is about to run.
    if (!native_form_applies(form)) return std::nullopt;
    if (form.run) return form.run(call_scope);
    if (!by_position && (callee.param_names().empty() || form.by_name)) {
        // A variable list, a method or parameter names: the arguments are
        // found by name.
        return form.by_position(NativeCall{call_scope, nullptr, 0, &callee});
    }
    return std::nullopt;
}

// A call of a function: its arguments and "self" bound over the caller's
// scope (see bind_call_scope), its body run in that call scope. A shipped
// function with a native form that reads only its arguments, called with
// the default names, runs without a call scope.
Value call_function(const CompiledCall& call, const Value& callee, const Scope& scope) {
    const CompiledBody* known = kept_body(call, callee);
    const NativeForm* form = nullptr;
    bool by_position = false;
    ArgumentValues arguments;
    // A body already known to have no native form needs no look-up.
    if (!known || !known->native_form_checked || known->native_form) [[unlikely]] {
        form = native_form_for(callee.text(), known);
        if (form && !known) {
            // Kept by the call site, so the next call finds its form
            // without looking the text up (a shipped text splits cleanly).
            native_form_for(callee.text(), body_of_text(call, callee).get());
        }
        by_position = form && form->by_position && takes_arguments_by_position(call, callee, *form);
        if (by_position) {
            if (std::optional<Value> r = call_by_position(call, callee, scope, *form, arguments)) return std::move(*r);
        }
    }
    // The call counts as running through the site once it is bound, until
    // its call scope is gone.
    Scope::KeptLayer& frame = call.frames.current();
    std::optional<Scope::KeptFrames::Running> running;
    Scope call_scope;
    if (by_position) {
        bind_call_scope(call, callee, scope, arguments, call_scope);
    } else {
        bind_arguments(call, callee, scope, arguments, call_scope);
    }
    running.emplace(call.frames, frame);
    // Arguments that ran no script code left the bodies the site keeps as
    // they were: the one found first is still in front.
    std::shared_ptr<const CompiledBody> body =
        known && arguments_are_quiet(call) ? call.bodies[0] : body_of_text(call, callee);
    std::optional<Value> native;
    if (form) [[unlikely]] native = run_native_form(*form, callee, by_position, call_scope);
    return native ? std::move(*native) : run_call_body(*body, call_scope);
}

}  // namespace

std::shared_ptr<const CompiledCall> compile_call(std::string_view call_text) {
    auto call = std::make_shared<CompiledCall>();
    call->source = source_containing(call_text);
    if (!call->source) call->own_text = std::string(call_text);
    call->text = call->source ? call_text : std::string_view(call->own_text);
    const std::string_view rest = call->text.substr(1);
    // Without a variable list, the callee is the text up to the next "$"
    // and the argument section the rest (a "$" at its very end makes no
    // part): no need to look through the calls nested in it, which would
    // make each level of a deep nest of calls scan all levels below it.
    // The same holds when the callee before that "$" is closed: a "$"
    // inside its parentheses or quotes does not cut (see call_parts).
    const bool lists = call->source ? call->source->index().has_variable_list_mark(rest)
                                    : rest.find("$L") != std::string_view::npos;
    const size_t sign = rest.find('$');
    if (!lists && (sign == std::string_view::npos || !count_markers(rest.substr(0, sign)).open())) {
        if (rest.empty()) return call;
        call->names_callee = true;
        call->callee.text = rest.substr(0, sign);
        if (sign == std::string_view::npos || sign + 1 == rest.size()) return call;
        call->has_arguments = true;
        call->argument_text = rest.substr(sign, rest.size() - sign - (rest.back() == '$' ? 1 : 0));
        return call;
    }
    std::vector<std::string_view> parts = call_parts(call->text);
    if (parts.empty()) return call;
    call->names_callee = true;
    call->callee.text = parts[0];
    // The argument section is made of every later part that does not begin
    // with "L", each with its "$" put back; the first "L" part is the
    // variable list.
    for (size_t i = 1; i < parts.size(); ++i) {
        if (!parts[i].empty() && parts[i][0] == 'L') {
            if (!call->has_variable_list) call->variable_list = trim_section(parts[i], 2);
            call->has_variable_list = true;
            continue;
        }
        call->has_arguments = true;
        call->own_arguments += '$';
        call->own_arguments += parts[i];
    }
    call->argument_text = call->own_arguments;
    return call;
}

Value call_value(std::string_view call_text, const Scope& scope) {
    auto call = compile_call(call_text);
    return call_compiled(*call, scope);
}

Value call_compiled(const CompiledCall& call, const Scope& scope) {
    // Calls nested in arguments recurse without a run around each.
    check_stack_room();
    if (!call.names_callee) {
        script_error("call \"" + std::string(call.text) + "\" names nothing to call");
    }
    // The callee is read first and kept as it was, whatever the arguments
    // then do. A function or built-in named by a bound name is read in place when no
    // argument can run script code (names, literals, and a first argument
    // that is a group of those): then nothing can change it before it runs.
    const ExprToken* callee_name = nullptr;
    if (const CompiledExpr& e = expr_of(call.callee); e.single && e.tokens[0].kind == ExprToken::Kind::Name) {
        callee_name = &e.tokens[0];
    }
    const ValueRef* bound =
        callee_name ? scope.find(callee_name->text, callee_name->lookup) : member_callee(call.callee, scope);
    // A built-in taking plain arguments holds nothing that runs script code
    // (quiet arguments, a built-in that runs none): its bound Value itself
    // lasts the call.
    if (bound && (*bound)->type == Type::CFunc && arguments_are_quiet(call) && takes_plain_arguments(call, **bound)) {
        return call_builtin(call, **bound, scope);
    }
    std::optional<Value> callee_copy;
    ValueRef callee_keep;
    if (bound) {
        // (A class is read in place too: its origin is taken before its
        // body runs, as from a copy.)
        const Type type = (*bound)->type;
        if ((type == Type::Func || type == Type::CFunc || type == Type::Scaffold) && arguments_are_quiet(call)) {
            callee_keep = *bound;
        } else {
            callee_copy.emplace(**bound);
        }
    } else {
        callee_copy.emplace(evaluate(call.callee, scope, true));
    }
    const Value& callee = callee_keep ? *callee_keep : *callee_copy;
    if (callee.type == Type::Func) return call_function(call, callee, scope);
    if (takes_plain_arguments(call, callee)) return call_builtin(call, callee, scope);

    ArgumentValues arguments;
    Scope::KeptLayer& frame = call.frames.current();
    std::optional<Scope::KeptFrames::Running> running;
    Scope call_scope;
    bind_arguments(call, callee, scope, arguments, call_scope);
    running.emplace(call.frames, frame);
    switch (callee.type) {
        case Type::CFunc: {
            // Its arguments are bound by name; none are handed over by
            // position (a built-in running inside must not see another's).
            Value result;
            if (!callee.native_fn()) return result;
            NativeArgumentsScope during(NativeArguments{});
            callee.native_fn()(result, call_scope);
            return result;
        }
        case Type::Scaffold: {
            const ValueRef* found = callee.members().find("origin");
            if (!found) script_error("cannot make an object: it has no \"origin\" member");
            const ValueRef origin = *found;
            std::shared_ptr<const CompiledBody> body;
            if (origin->type == Type::Func || origin->type == Type::String) {
                // Their text form is their text.
                body = body_of_text(call, *origin);
            } else {
                const std::string source = text_form(*origin);
                body = compile_body_cached(source.size() >= 2 ? std::string_view(source).substr(1, source.size() - 2)
                                                              : std::string_view());
            }
            return instantiate(*body, origin, call_scope);
        }
        default: return Value();
    }
}

}  // namespace drav
