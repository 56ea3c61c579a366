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
// layer over the caller's scope, kept by the call site and reused by its
// next call (Scope::bind_frame): the body's lookups, cached under that
// layer, then hit from the second call on.
//
// A built-in that only reads its arguments (native_args.h) is lent names
// and literals in place when no argument can run script code; whether the
// site's built-in is one is kept with the call text (last_builtin), asked
// again when the site calls another built-in.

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
    void push_back(ValueRef v) {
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

Value call_builtin(const CompiledCall& call, const Value& callee, const Scope& scope) {
    const BuiltinFunction fn = callee.native_fn();
    const bool keeps = lends_arguments(call, fn);
    // A name or a literal is lent in place when nothing evaluated before
    // the built-in runs can change it, and the built-in does not.
    PlainArguments arguments;
    arguments.evaluate_all(call, scope, keeps && arguments_are_quiet(call));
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

// The split form of a class's text is kept by the compiled-body cache, which
// is keyed by the text: instantiating the same class again splits nothing.
Value instantiate(Value& callee, const std::string& source, Scope& call_scope) {
    Scope members;
    auto body = compile_body_cached(source);
    run_body(*body, &call_scope, nullptr, &members);

    ValueRef record = make_value();
    for (const auto& entry : members) {
        if (entry.value->type == Type::Func) {
            entry.value->is_method = true;
            entry.value->set_owner(record);
        }
    }
    if (const ValueRef* origin = callee.members().find("origin")) members.bind("origin", *origin);
    record->type = Type::Scaffold;
    record->members_mut() = std::move(members);
    return *record;
}

// Whether the call has a variable list that names nothing, `$L()`.
bool isolated(const CompiledCall& call) {
    if (!call.has_variable_list) return false;
    if (!call.variable_names) call.variable_names = split_text(call.variable_list);
    for (std::string_view name : call.variable_names->lines.front()) {
        if (!name.empty()) return false;
    }
    return true;
}

// The call scope of a function or class: the caller's scope, or for
// `$L()` the global scope, with the arguments and "self" bound over it in
// the layer the call site keeps. False when the names are not distinct and
// in order (parameter names from setargmap may not be), or the call is not
// one of these.
bool bind_frame(const CompiledCall& call, const Value& callee, const Scope& scope, ArgumentValues& arguments,
                Scope& call_scope) {
    if (callee.type != Type::Func && callee.type != Type::Scaffold) return false;
    const bool over_globals = isolated(call);
    if (call.has_variable_list && !over_globals) return false;
    const bool self = callee.is_method && callee.owner();
    const size_t given = arguments.size();
    const size_t count = given + (self ? 1 : 0);
    if (count > ArgumentValues::kInline) return false;
    static const std::string self_name = "self";
    const std::string* names[ArgumentValues::kInline];
    for (size_t i = 0; i < count; ++i) {
        names[i] = i == given ? &self_name : &parameter_name(callee, i);
        if (i > 0 && Scope::compare_names(*names[i - 1], *names[i]) >= 0) return false;
    }
    if (self) arguments.push_back(callee.owner());
    if (call_scope.bind_frame(over_globals ? global_scope() : scope, call.frame, std::span(names, count),
                              arguments.in_place(), over_globals)) {
        return true;
    }
    if (self) arguments.pop_back();
    return false;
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
    const ValueRef* bound = callee_name ? scope.find(callee_name->text, callee_name->lookup) : nullptr;
    // A built-in taking plain arguments holds nothing that runs script code
    // (quiet arguments, a built-in that runs none): its bound Value itself
    // lasts the call.
    if (bound && (*bound)->type == Type::CFunc && arguments_are_quiet(call) && takes_plain_arguments(call, **bound)) {
        return call_builtin(call, **bound, scope);
    }
    Value callee_copy;
    ValueRef callee_keep;
    if (bound) {
        const Type type = (*bound)->type;
        if ((type == Type::Func || type == Type::CFunc) && arguments_are_quiet(call)) callee_keep = *bound;
        else callee_copy = **bound;
    } else {
        callee_copy = evaluate(call.callee, scope, true);
    }
    const Value& callee = callee_keep ? *callee_keep : callee_copy;
    if (takes_plain_arguments(call, callee)) return call_builtin(call, callee, scope);

    // A shipped function with a native form that reads only its arguments,
    // called with the default names, runs without a call scope.
    const NativeForm* form = nullptr;
    if (callee.type == Type::Func) {
        const bool same_body = call.last_body && (call.last_source.shares_text_with(callee) ||
                                                  call.last_source.text() == callee.text());
        form = native_form_for(callee.text(), same_body ? call.last_body.get() : nullptr);
        if (form && !same_body) {
            // Kept as the body run last, so the next call finds its form
            // without looking the text up (a shipped text splits cleanly).
            call.last_body = compile_function_body(callee);
            call.last_source = Value::string(std::string());
            call.last_source.share_text_of(callee);
            native_form_for(callee.text(), call.last_body.get());
        }
    }
    const bool by_position = form && form->by_position && takes_arguments_by_position(call, callee, *form);

    // Arguments first, each evaluated in the caller's scope in turn.
    ArgumentValues arguments;
    if (by_position) {
        PlainArguments plain;
        plain.evaluate_all(call, scope, form->keeps_arguments && arguments_are_quiet(call));
        // (The arguments may have replaced a built-in the body calls.)
        if (native_form_applies(*form)) {
            if (std::optional<Value> r = form->by_position(NativeCall{scope, plain.pointers(), plain.size(), &callee})) {
                return std::move(*r);
            }
        }
        // Declined: the body runs with these very Values.
        arguments.reserve(plain.size());
        for (size_t i = 0; i < plain.size(); ++i) arguments.push_back(make_value(plain.take(i)));
    } else if (call.has_arguments) {
        split_arguments(call);
        arguments.reserve(call.arguments.size());
        for (const Token& token : call.arguments) arguments.push_back(make_value(evaluate(token, scope, true)));
    }

    Scope call_scope;
    if (!bind_frame(call, callee, scope, arguments, call_scope)) {
        bind_by_name(call, callee, scope, arguments, call_scope);
    }

    switch (callee.type) {
        case Type::Func: {
            // Most call sites call the same function every time.
            std::shared_ptr<const CompiledBody> body;
            if (call.last_body && (call.last_source.shares_text_with(callee) ||
                                   call.last_source.text() == callee.text())) {
                body = call.last_body;
            } else {
                body = compile_function_body(callee);
                call.last_source = Value::string(std::string());
                call.last_source.share_text_of(callee);
                call.last_body = body;
            }
            // The one place a function's compiled body is about to run.
            if (form && !native_form_applies(*form)) form = nullptr;
            Value result;
            std::optional<Value> native;
            if (form && form->run) {
                native = form->run(call_scope);
            } else if (form && !by_position && (callee.param_names().empty() || form->by_name)) {
                // A variable list, a method or parameter names: the
                // arguments are found by name.
                native = form->by_position(NativeCall{call_scope, nullptr, 0, &callee});
            }
            if (native) result = std::move(*native);
            else result = run_body(*body, &call_scope, nullptr, nullptr).block_result;
            call_scope.clear();
            call.frame.drop_values();
            return result;
        }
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
            const Value* origin = callee.members().get("origin");
            if (!origin) script_error("cannot make an object: it has no \"origin\" member");
            std::string source = text_form(*origin);
            std::string body(source.size() >= 2 ? std::string_view(source).substr(1, source.size() - 2)
                                                 : std::string_view());
            Value object = instantiate(callee_copy, body, call_scope);
            call_scope.clear();
            call.frame.drop_values();
            return object;
        }
        default: return Value();
    }
}

}  // namespace drav
