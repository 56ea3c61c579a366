// The working state of one run of `run_statements`, shared by the executor
// and the keyword statements it dispatches to.
//
// A run works on copies of its caller's scopes: the working outer scope
// (the caller's outer scope with every global entry written over it) and
// the working local scope. Two views are derived from them whenever needed:
// the lookup view that expressions are evaluated against (outer entries win
// over local ones), and the block scope handed to compare, each and until
// bodies, which is the same view: a nested block sees exactly the bindings
// the statement before it saw. The lookup view is kept between statements:
// a binding through the Run goes into it as well, and only a working scope
// replaced as a whole voids it; Values changed in place are seen through
// it anyway, since it holds handles.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interp/arithmetic.h"
#include "interp/compiled.h"
#include "interp/interp.h"
#include "value/error.h"
#include "value/names.h"
#include "value/nesting.h"

namespace drav {

using Operands = std::span<const Token>;

class Run {
public:
    Run(const Scope* outer, const Scope* local);

    Scope outer;  // working outer scope
    Scope local;  // working local scope
    Value block_result = Value::integer(0);
    bool ended = false;    // the ended flag
    bool stopped = false;  // leave the statement loop now

    const Scope& lookup_view() {
        if (!view_valid_) [[unlikely]] build_view();
        return view_;
    }
    Scope block_scope();

    // The Value a name is bound to in its binding scope (outer, then
    // local, then the view for a name bound in the view alone), or null.
    const ValueRef* find(std::string_view name) const;
    // Binds the name in its binding scope: the outer scope if it holds the
    // name, otherwise the local scope. The lookup view, when built, gets
    // the same binding: outer entries win in it, so that is the view a
    // rebuild would give.
    // `alias` marks a second name for a list element (see Scope::Entry).
    void bind(std::string_view name, ValueRef value, bool alias = false);
    // The same for the target token of `index` and `where`, found through
    // the token's caches (`lookup` in the outer scope, `view_lookup` in the
    // view).
    // A binding that changes nothing (the name bound to this very Value
    // in both) is seen through the caches alone.
    void bind_target(const Token& target, const ValueRef& value, bool alias = false);
    // Writes `fresh` into the Value the name is bound to, which leaves
    // things as binding the name to a Value of its own made of `fresh`
    // would, when nothing else can reach that Value: its only handles are
    // the name's entries in its binding scope and in the view (found
    // through the caches), both in newest layers this run alone holds and
    // neither a second name for a list element, and it is no global
    // Value. False, with nothing done, otherwise.
    bool overwrite_unseen(std::string_view name, Scope::HeadCache& outer_cache, Scope::HeadCache& view_cache,
                          Value&& fresh);
    // Binds a name that neither working scope holds, in the local scope.
    void bind_new(std::string_view name, ValueRef value) {
        if (view_names_) return bind_view_new(name, std::move(value), false);
        local.bind(name, value);
        if (view_valid_) bind_view_new(name, std::move(value), false);
        ++changes;
    }
    // The layer a block body's run binds its first new name in, in the
    // view, kept by the block from one run to the next (see
    // run_block_kept); null for other runs.
    Scope::KeptLayer* block_layer = nullptr;
    // Rebinds a name of the working outer scope, as a round of `each` does
    // with "element"; not a change of the local scope. The entries are
    // found through the caches (in the outer scope, in the view) and
    // replaced where they lie.
    void rebind_outer(std::string_view name, ValueRef value, Scope::HeadCache& outer_cache,
                      Scope::HeadCache& view_cache);
    // While a compare body that binds new names runs inside this run
    // (run_block_inline), a name neither working scope binds is bound in
    // the view alone, its first one in the body's kept layer; the view is
    // given back as it was when the body ends, as the body's own run would
    // have dropped those names with its scopes.
    struct ViewNames {
        Scope view;
        bool was_open;
        Scope::KeptLayer* layer;
    };
    ViewNames open_view_names(Scope::KeptLayer& layer) {
        ViewNames saved{lookup_view(), view_names_, block_layer};
        view_names_ = true;
        block_layer = &layer;
        return saved;
    }
    void close_view_names(ViewNames& saved) {
        view_ = std::move(saved.view);
        view_valid_ = true;
        view_names_ = saved.was_open;
        block_layer = saved.layer;
    }
    // To be called after anything replaced `outer` or `local` as a whole.
    void scopes_changed() {
        view_valid_ = false;
        ++changes;
        ++replacements;
    }
    // How often names were added to the local scope or the scopes were
    // replaced. Rebinding a name of the outer scope does not count: a kept
    // round of `each` keeps such rebindings, and a kept round of `until`
    // undoes them (see keep_rounds).
    uint64_t changes = 0;
    // How often a working scope was replaced as a whole.
    uint64_t replacements = 0;

    // Makes the run remember the bindings of the outer scope its rounds
    // replace, for undo_round_rebinds.
    void keep_rounds() { undo_rebinds_ = true; }
    // Puts back every outer binding replaced since the last call, in the
    // outer scope and the view. The entries are replaced where they lie, so
    // a round's lookups are found where the last round found them.
    void undo_round_rebinds() {
        if (replaced_live_ != 0) put_back_replaced();
    }
    // Whether outer bindings replaced by a round still wait to be put back.
    bool rebinds_pending() const { return replaced_live_ != 0; }
    // Whether every name whose outer binding the round replaced is one of
    // `names`.
    bool rebinds_among(std::span<const std::string_view> names) const;
    // Notes that the round's put-back is left to the next round; whether
    // no binding was replaced since, other than those the notes hold
    // (a binding replaced for the first time adds a note).
    void leave_rebinds() { left_live_ = replaced_live_; }
    bool rebinds_left_as_before() const { return replaced_live_ == left_live_; }
    // Notes that the round's put-back could not be left to the next; a
    // round that replaced as many bindings is put back without asking
    // again (putting back is always right).
    void refuse_rebinds() { refused_live_ = replaced_live_; }
    bool rebinds_refused_before() const { return replaced_live_ == refused_live_; }

    // Records the result of a body that ended in this run.
    void take_ended_body(RunResult& body) {
        block_result = std::move(body.block_result);
        ended = true;
    }

private:
    Scope view_;
    bool view_valid_ = false;
    bool undo_rebinds_ = false;
    bool view_names_ = false;  // see open_view_names
    void build_view();
    // Binds a name the working scopes did not hold in the view.
    void bind_view_new(std::string_view name, ValueRef value, bool alias) {
        if (block_layer) {
            // The first new name only: the view's newest layer is its own
            // after that.
            view_.bind_kept(name, std::move(value), alias, *std::exchange(block_layer, nullptr));
        } else {
            view_.bind(name, std::move(value), alias);
        }
    }
    void put_back_replaced();
    // Binds as `bind` does, `old` being the name's entry in the outer
    // scope (or null); `view_cache`, when given, finds it in the view.
    void bind_at(std::string_view name, const Scope::Entry* old, ValueRef value, bool alias,
                 Scope::HeadCache* view_cache);
    // The outer bindings this round replaced, first binding of each name,
    // with where the name's entry lay in the outer scope after.
    struct Replaced {
        Scope::Entry old;
        const Scope::Entry* at;
        // Where the name's entry lay in the view after (null: not known).
        const Scope::Entry* view_at = nullptr;
    };
    // The first replaced_live_ are this round's; the rest hold only their
    // names' room, for the next rounds.
    std::vector<Replaced> replaced_;
    size_t replaced_live_ = 0;
    // replaced_live_ when the put-back was last left to the next round;
    // 0 when it was not.
    size_t left_live_ = 0;
    // replaced_live_ when the put-back was last refused that.
    size_t refused_live_ = 0;
};

// Runs `lines` on a copy of `outer` (with the globals over it) and
// `local`; `outer_out` and `local`, when given, receive the working scopes
// at the end.
RunResult run_body(const CompiledBody& body, const Scope* outer, Scope* outer_out, Scope* local);

// Runs the body of a called function in its call scope and gives its
// result, as run_body(body, &scope, nullptr, nullptr) would. A body made of
// `compare (condition) { end value }` whose block is compiled already and
// call statements, ending with an `end` or a call, over a scope holding
// every global entry unchanged is evaluated in the scope itself, with no
// Run: such a run binds nothing (a call binds nothing in the run that
// makes it), so its view is the scope as it stands, and it runs each such
// block inside itself (run_block_inline). Any other body gets a Run of its
// own (run_call_run).
Value run_call_body_checked(const CompiledBody& body, const Scope& scope);
Value run_call_run(const CompiledBody& body, const Scope& scope);
inline Value run_call_body(const CompiledBody& body, const Scope& scope) {
    // A body of another shape, known from an earlier call, goes straight
    // to its Run.
    if (body.call_shape == CompiledBody::CallShape::General) return run_call_run(body, scope);
    return run_call_body_checked(body, scope);
}

// Runs the origin body of a class over its call scope into the empty
// `members`, as run_body(body, &scope, nullptr, &members) would, and then
// binds "origin" to `origin` there, when every statement is `name =
// literal` of a name the scope does not bind and the scope holds every
// global entry unchanged: then no Run is needed. False, with nothing run
// or bound, otherwise.
bool run_class_body(const CompiledBody& body, const Scope& scope, const ValueRef& origin, Scope& members);

// Runs one round of an `until` body, as run_body(body, &loop, &loop, &loop)
// would. The round's Run is kept in `kept` for the next round while no
// round binds a name: the next round would start from the very same
// scopes. A round that binds writes its local scope back to `loop` and
// drops the Run. True when the round ended: its block result is then in
// the kept Run.
bool run_loop_round(const CompiledBody& body, Scope& loop, std::optional<Run>& kept);

// Runs one round of an `each` body with `element` bound to the Value, as
// run_body(body, &block, &block, nullptr) would after binding it in
// `block`. The round's Run is kept for the next round while no round binds
// a name other than `element`.
// `caches` are kept by the loop for the rounds' rebindings of "element".
struct ElementCaches {
    Scope::HeadCache outer;
    Scope::HeadCache view;
};
RunResult run_each_round(const CompiledBody& body, Scope& block, ValueRef element, std::optional<Run>& kept,
                         ElementCaches& caches);
// The same with `element` a new one-character string, written into the
// element of the kept Run where nothing else can reach it
// (Run::overwrite_unseen).
RunResult run_each_character(const CompiledBody& body, Scope& block, char character, std::optional<Run>& kept,
                             ElementCaches& caches);

// Runs a block body (of compare) inside the run around it, when that is
// what a run of its own would do: the body binds nothing (every name it
// assigns, and every target of its `index` and `where`, is bound already),
// the view holds every global entry unchanged (a run of its own would
// write them over it) and the run has not ended. The bindings the targets
// of `index` and `where` had are put back when the body ends, as the
// body's own run would have dropped its rebindings. False, with nothing
// run, otherwise.
bool run_block_inline(Run& run, const CompiledBody& body);

// Runs a compare body as run_body(body, &view, nullptr, nullptr) would,
// with the first new name the body binds bound in the view in the body's
// kept layer (Scope::bind_kept): the lookups in the body hit from its
// second run on. The layer lets go of its Values when the run ends.
RunResult run_block_kept(const CompiledBody& body, const Scope& view);

// Runs the text of an exec (or also) inside the run around it, when that
// is what a run of its own on the run's working scopes would do: the body
// may run so (CompiledBody::may_exec_inline), the run has not ended and
// its outer scope and view hold every global entry unchanged. Its
// statements bind through the Run as the run's own would: a name bound
// already is rebound or changed in place, and the kept state of the run
// (its view, a kept loop round) stays; a new name is a change of the local
// scope (`changes`). False, with nothing run, otherwise.
bool run_exec_inline(Run& run, const CompiledBody& body);

// Evaluates an expression token through its compiled form.
Value evaluate_compiled(const CompiledExpr& expr, const Scope& scope, bool run_blocks);
inline Value evaluate(const Token& token, const Scope& scope, bool run_blocks) {
    return evaluate_compiled(expr_of(token), scope, run_blocks);
}

// The operand at position i, or an orderly error naming the statement.
inline const Token& operand(Operands ops, size_t i, const char* statement, const char* what) {
    if (i >= ops.size()) script_error(std::string(statement) + ": missing " + what);
    return ops[i];
}

// The truth rule of conditions: the integer form is not 0.
bool is_true(const Value& v);
// The truth of a condition token, evaluated (blocks run) without building
// a Value when the result is an integer.
bool condition_holds(const Token& condition, const Scope& scope);

// The condition of compare, until and the bodies run without a Run. The
// commonest one, a comparison of two integer operands (`(i < n)`), is
// decided here; any other, or any while a literal could be a bound name,
// goes to condition_holds.
[[gnu::always_inline]] inline bool condition_true(const Token& condition, const Scope& scope) {
    const CompiledExpr& expr = expr_of(condition);
    if (expr.tokens.size() == 3 && expr.numbers_only && g_odd_names_noted == 0 && is_comparison(expr.tokens[1].op)) {
        int64_t a, b;
        if (integer_operand(expr.tokens[0], scope, a) && integer_operand(expr.tokens[2], scope, b)) {
            return integer_comparison(expr.tokens[1].op, a, b);
        }
    }
    return condition_holds(condition, scope);
}

void statement_compare(Run& run, Operands ops);
void statement_each(Run& run, Operands ops);
void statement_until(Run& run, Operands ops);
void statement_list(Run& run, Operands ops);
void statement_add(Run& run, Operands ops);
void statement_index(Run& run, Operands ops);
void statement_where(Run& run, Operands ops);
void statement_remove(Run& run, Operands ops);
void statement_exec(Run& run, Operands ops);
void statement_also(Run& run, Operands ops);
void statement_class(Run& run, Operands ops);
void statement_delete(Run& run, Operands ops);

}  // namespace drav
